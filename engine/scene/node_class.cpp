// The shared body of the node classes' typed property reading.
#include "engine/scene/node_class.h"

#include "engine/core/property_set.h"

namespace kyr {

void readTableProperties(Reflected& object, const PropertySet& set, const PropertyTable& table, u32 firstOwnEntry) {
    for (u32 i = firstOwnEntry; i < table.size(); ++i) {
        const PropertyDescriptor& entry = table[i];
        if (!entry.setter || set.indexOf(entry.name) < 0) continue;
        entry.setter(object, set.get(entry.name));
    }
}

}  // namespace kyr
