// The process-wide registry holder.
#include "engine/device/engine_services.h"

#include <memory>
#include <utility>

namespace kyr {
namespace {
// Builds the engine's registries and hands them out from one instance made on first use. Some are
// created directly; the others come from installed maker functions, tried in the constructor and
// again on each request while still missing, so a maker may arrive after the instance exists. The
// maker slots live outside the instance, so a replacement instance uses the same makers.
std::unique_ptr<EngineServices>& instance() {
    static std::unique_ptr<EngineServices> services;
    return services;
}

DictionaryMaker& dictionaryMaker() {
    static DictionaryMaker maker = nullptr;
    return maker;
}

NodeFactoryMaker& nodeFactoryMaker() {
    static NodeFactoryMaker maker = nullptr;
    return maker;
}

EmitterTypeRegistryMaker& emitterTypeRegistryMaker() {
    static EmitterTypeRegistryMaker maker = nullptr;
    return maker;
}

SoundLoaderManagerMaker& soundLoaderManagerMaker() {
    static SoundLoaderManagerMaker maker = nullptr;
    return maker;
}

// Makes the held registry when it is missing and the maker is installed;
// a maker that hands back nothing leaves it missing.
template <class T>
T* makeOnce(ServiceHolder<T>& held, ServiceHolder<T> (*maker)()) {
    // A registry already held stays even if another maker is installed later.
    if (!held.object && maker) {
        ServiceHolder<T> made = maker();
        if (made.reference && made.object) held = std::move(made);
    }
    return held.object;
}
}  // namespace

// The property type registry is only pointed to, so the destructor does not release it. The
// getters are called for their side effect of making what they can already.
EngineServices::EngineServices() : propertyTypes_(&kyr::getPropertyTypeRegistry()) {
    (void)getSoundLoaderManager();
    (void)getDictionary();
    namedObjects_ = makeRef<CNamedObjectRegistry>();
    imageLoaders_ = makeRef<CImageLoaderManager>();
    (void)getNodeFactory();
    (void)getEmitterTypeRegistry();
    random_ = makeRef<RandomGenerator>();
}

EngineServices::~EngineServices() {
    soundLoaders_ = SoundLoaderManagerHolder();
    dictionary_ = DictionaryHolder();
    namedObjects_ = nullptr;
    imageLoaders_ = nullptr;
    nodeFactory_ = NodeFactoryHolder();
    emitterTypes_ = nullptr;
    random_ = nullptr;
}

CDictionary* EngineServices::getDictionary() const { return makeOnce(dictionary_, dictionaryMaker()); }

NodeFactory* EngineServices::getNodeFactory() const { return makeOnce(nodeFactory_, nodeFactoryMaker()); }

RefCounted* EngineServices::getEmitterTypeRegistry() const {
    if (!emitterTypes_) {
        // This registry is held by a plain RefHandle, which makeOnce does not take, so the same
        // make-when-missing rule is written out here.
        if (EmitterTypeRegistryMaker maker = emitterTypeRegistryMaker()) emitterTypes_ = maker();
    }
    return emitterTypes_.get();
}

CSoundLoaderManager* EngineServices::getSoundLoaderManager() const {
    return makeOnce(soundLoaders_, soundLoaderManagerMaker());
}

void setDictionaryMaker(DictionaryMaker maker) { dictionaryMaker() = maker; }

void setNodeFactoryMaker(NodeFactoryMaker maker) { nodeFactoryMaker() = maker; }

void setEmitterTypeRegistryMaker(EmitterTypeRegistryMaker maker) { emitterTypeRegistryMaker() = maker; }

void setSoundLoaderManagerMaker(SoundLoaderManagerMaker maker) { soundLoaderManagerMaker() = maker; }

EngineServices& getServices() {
    std::unique_ptr<EngineServices>& services = instance();
    if (!services) services = std::make_unique<EngineServices>();
    return *services;
}

namespace test {
// The new instance is complete before the old one is destroyed. References from an earlier
// getServices call are invalid afterwards and must be fetched again.
void resetServices() { instance() = std::make_unique<EngineServices>(); }
}  // namespace test

}  // namespace kyr
