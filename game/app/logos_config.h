// The list of logos the logos scene shows, from "logos/Logos.xml".
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/types.h"

namespace kyr {
class XmlReader;
}

namespace game {

using namespace ::kyr;

class GLogosConfig : public virtual RefCounted {
public:
    GLogosConfig() = default;

    void load(XmlReader& reader);

protected:
    ~GLogosConfig() override = default;
};

}  // namespace game
