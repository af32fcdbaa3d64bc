// The game's tuning from "levels/common/GlobalConfig.xml".
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/types.h"

namespace kyr {
class XmlReader;
}

namespace game {

using namespace ::kyr;

class GGlobalConfig : public virtual RefCounted {
public:
    GGlobalConfig() = default;

    // Reads the configuration document; values it lacks keep their defaults.
    void load(XmlReader& reader);

protected:
    ~GGlobalConfig() override = default;
};

}  // namespace game
