// The random events of a level or an objective group: a list of request
// generators read from a "RandomEvents" element. Only what the level
// description needs is here so far: reading consumes the element, keeping
// no generators.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/xml_reader.h"

namespace game {

using namespace ::kyr;

class RandomEvents : public virtual RefCounted {
public:
    RandomEvents() = default;

    // Consumes the "RandomEvents" element the reader stands on, up to its
    // end tag (at once for an empty element). True when its end was met.
    bool readXml(XmlReader& reader) {
        if (reader.getNodeType() != XmlNodeType::Element || reader.isEmptyElement()) return true;
        while (reader.read()) {
            if (reader.getNodeType() == XmlNodeType::ElementEnd && reader.getNodeName() == u"RandomEvents") {
                return true;
            }
        }
        return false;
    }

protected:
    ~RandomEvents() override = default;
};

}  // namespace game
