// The process-wide name registries and name-list splitting.
#include "engine/core/name_id.h"

#include "engine/core/text_convert.h"

namespace kyr {

// Keeps the 8-bit and 16-bit registries as function-local statics, and turns a name list into ids
// through the 8-bit one.
NameRegistry& nameRegistry() {
    static NameRegistry registry;
    return registry;
}

NameRegistryW& nameRegistryW() {
    static NameRegistryW registry;
    return registry;
}

array<NameId> splitNames(const stringc& text, bool skipEmpty) {
    array<NameId> names;
    if (text.empty()) {
        return names;
    }
    array<stringc> pieces = splitString(text, ';');
    for (u32 i = 0; i < pieces.size(); ++i) {
        stringc& piece = pieces[i];
        piece.trim();
        // Tested after the trim, so a piece of blanks counts as empty too.
        if (piece.empty() && skipEmpty) {
            continue;
        }
        names.push_back(NameId(piece));
    }
    return names;
}

}  // namespace kyr
