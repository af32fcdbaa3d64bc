// The value rules of the objectives' and random events' XML attributes:
// names narrowed to 8 bits and interned, ';' lists of names, and flags that
// change only on their exact texts "true" or "false".
#pragma once

#include "engine/core/array.h"
#include "engine/core/name_id.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

namespace kyr {
class XmlReader;
}  // namespace kyr

namespace game::objective_xml {

using namespace ::kyr;

// The low byte of each character.
[[nodiscard]] stringc narrow(const stringw& text);
// The attribute narrowed and interned; the empty name when absent or empty.
[[nodiscard]] NameId readName(const XmlReader& reader, const c16* attribute);
// The attribute narrowed, split at ';', each piece trimmed and interned;
// empty pieces are dropped.
[[nodiscard]] array<NameId> readNameList(const XmlReader& reader, const c16* attribute);
// True only when the text is exactly "true".
[[nodiscard]] bool readFlagTrue(const XmlReader& reader, const c16* attribute);
// False only when the text is exactly "false".
[[nodiscard]] bool readFlagFalse(const XmlReader& reader, const c16* attribute);

// The reader stands on a start tag of that name.
[[nodiscard]] bool atElement(const XmlReader& reader, const c16* name);
// The reader stands on an end tag of that name.
[[nodiscard]] bool atEndOf(const XmlReader& reader, const c16* name);

}  // namespace game::objective_xml
