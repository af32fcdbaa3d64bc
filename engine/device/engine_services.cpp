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

DictionaryMaker& dictionaryMaker() {
    static DictionaryMaker maker = nullptr;
    return maker;
}
}  // namespace

EngineServices::EngineServices()
    : propertyTypes_(&kyr::getPropertyTypeRegistry()), random_(makeRef<RandomGenerator>()),
      imageLoaders_(makeRef<CImageLoaderManager>()),
      namedObjects_(makeRef<CNamedObjectRegistry>()) {}

EngineServices::~EngineServices() {
    dictionary_ = DictionaryHolder();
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

CDictionary* EngineServices::getDictionary() const {
    if (!dictionary_.dictionary) {
        if (DictionaryMaker maker = dictionaryMaker()) {
            DictionaryHolder made = maker();
            if (made.reference && made.dictionary) dictionary_ = std::move(made);
        }
    }
    return dictionary_.dictionary;
}

void setEmitterTypeRegistryMaker(EmitterTypeRegistryMaker maker) { emitterTypeRegistryMaker() = maker; }

void setDictionaryMaker(DictionaryMaker maker) { dictionaryMaker() = maker; }

EngineServices& getServices() {
    std::unique_ptr<EngineServices>& services = instance();
    if (!services) services = std::make_unique<EngineServices>();
    return *services;
}

namespace test {
void resetServices() { instance() = std::make_unique<EngineServices>(); }
}  // namespace test

}  // namespace kyr
