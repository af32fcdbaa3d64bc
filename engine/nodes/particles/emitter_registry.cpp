// The emitter type registry and its place in the engine services.
#include "engine/nodes/particles/emitter_registry.h"

#include "engine/device/engine_services.h"

namespace kyr {

namespace {

// Maps emitter type names to functions that make an empty emitter of that class under a given key.
// The constructor enters the point and rectangle emitters, and the accessor at the end hands out
// the registry held by the engine services.
template <class T>
RefHandle<BaseEmitter> createEmitterOf(const ResourceKey& key) {
    return RefHandle<BaseEmitter>(makeRef<T>(key));
}

RefHandle<RefCounted> makeRegistry() { return RefHandle<RefCounted>(makeRef<CEmitterTypeRegistry>()); }

}  // namespace

CEmitterTypeRegistry::CEmitterTypeRegistry() {
    registerType(stringw(u"PointEmitter"), &createEmitterOf<PointEmitter>);
    registerType(stringw(u"RectangleEmitter"), &createEmitterOf<RectangleEmitter>);
}

void CEmitterTypeRegistry::registerType(const stringw& name, EmitterFactory factory) {
    if (!factory) return;
    factories_.insert(name, factory);
}

RefHandle<BaseEmitter> CEmitterTypeRegistry::create(const stringw& name, const ResourceKey& key) const {
    const auto entry = factories_.find(name);
    if (entry.atEnd()) return nullptr;
    return entry->value(key);
}

CEmitterTypeRegistry& getEmitterTypeRegistry() {
    // The static's initialiser sets the maker once, on the first call, before the services are
    // asked for the registry.
    static const bool installed = (setEmitterTypeRegistryMaker(&makeRegistry), true);
    (void)installed;
    return *dynamic_cast<CEmitterTypeRegistry*>(getServices().getEmitterTypeRegistry());
}

}  // namespace kyr
