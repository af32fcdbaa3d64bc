// The objects configuration: buildings, workers and worker state times, from
// "levels/common/BuildingsConfiguration.xml", "WorkersConfiguration.xml" and
// "WorkersStateTimes.xml".
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/types.h"

namespace kyr {
class XmlReader;
}

namespace game {

using namespace ::kyr;

class ObjectsConfiguration : public virtual RefCounted {
public:
    ObjectsConfiguration() = default;

    // Forgets everything read so far.
    void clear();
    // Reads one of the three configuration documents.
    void load(XmlReader& reader);

protected:
    ~ObjectsConfiguration() override = default;
};

}  // namespace game
