// The emitter type registry: makes particle emitters by the class name that
// a "ParticleEmitter" element carries in its "Type". The engine services
// hold the one instance.
#pragma once

#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/nodes/particles/base_emitter.h"

namespace kyr {

// A new emitter under the key, one reference for the caller.
using EmitterFactory = RefHandle<BaseEmitter> (*)(const ResourceKey& key);

class CEmitterTypeRegistry : public virtual RefCounted {
public:
    // Registers "PointEmitter", then "RectangleEmitter".
    CEmitterTypeRegistry();

    CEmitterTypeRegistry(const CEmitterTypeRegistry&) = delete;
    CEmitterTypeRegistry& operator=(const CEmitterTypeRegistry&) = delete;

    // The first factory of a name stays.
    void registerType(const stringw& name, EmitterFactory factory);
    // Null for a name without factory ("BaseEmitter" has none).
    [[nodiscard]] RefHandle<BaseEmitter> create(const stringw& name, const ResourceKey& key) const;

protected:
    ~CEmitterTypeRegistry() override = default;

private:
    map<stringw, EmitterFactory> factories_;
};

// The engine services' registry (made there on first use).
[[nodiscard]] CEmitterTypeRegistry& getEmitterTypeRegistry();

}  // namespace kyr
