// The process-wide registry holder.
#include "engine/device/engine_services.h"

#include <memory>

namespace kyr {
namespace {
std::unique_ptr<EngineServices>& instance() {
    static std::unique_ptr<EngineServices> services;
    return services;
}
}  // namespace

EngineServices::EngineServices()
    : propertyTypes_(&kyr::getPropertyTypeRegistry()), random_(makeRef<RandomGenerator>()),
      imageLoaders_(makeRef<CImageLoaderManager>()),
      namedObjects_(makeRef<CNamedObjectRegistry>()) {}

EngineServices::~EngineServices() {
    namedObjects_ = nullptr;
    imageLoaders_ = nullptr;
    random_ = nullptr;
}

EngineServices& getServices() {
    std::unique_ptr<EngineServices>& services = instance();
    if (!services) services = std::make_unique<EngineServices>();
    return *services;
}

namespace test {
void resetServices() { instance() = std::make_unique<EngineServices>(); }
}  // namespace test

}  // namespace kyr
