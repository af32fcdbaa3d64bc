// The process-wide registry holder.
#include "engine/device/engine_services.h"

#include <memory>

namespace kyr {
namespace {
std::unique_ptr<EngineServices>& instance() {
    static std::unique_ptr<EngineServices> services;
    return services;
}

EmitterTypeRegistryMaker& emitterTypeRegistryMaker() {
    static EmitterTypeRegistryMaker maker = nullptr;
    return maker;
}
}  // namespace

EngineServices::EngineServices()
    : propertyTypes_(&kyr::getPropertyTypeRegistry()), random_(makeRef<RandomGenerator>()),
      imageLoaders_(makeRef<CImageLoaderManager>()),
      namedObjects_(makeRef<CNamedObjectRegistry>()) {}

EngineServices::~EngineServices() {
    emitterTypes_ = nullptr;
    namedObjects_ = nullptr;
    imageLoaders_ = nullptr;
    random_ = nullptr;
}

RefCounted* EngineServices::getEmitterTypeRegistry() const {
    if (!emitterTypes_) {
        if (EmitterTypeRegistryMaker maker = emitterTypeRegistryMaker()) emitterTypes_ = maker();
    }
    return emitterTypes_.get();
}

void setEmitterTypeRegistryMaker(EmitterTypeRegistryMaker maker) { emitterTypeRegistryMaker() = maker; }

EngineServices& getServices() {
    std::unique_ptr<EngineServices>& services = instance();
    if (!services) services = std::make_unique<EngineServices>();
    return *services;
}

namespace test {
void resetServices() { instance() = std::make_unique<EngineServices>(); }
}  // namespace test

}  // namespace kyr
