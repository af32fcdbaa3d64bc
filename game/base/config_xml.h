// Small readers shared by the game's XML files (configurations, objectives,
// random events, tutorial scripts): walking the nodes of a container element
// up to its end tag, skipping an element whole, and the attribute
// conversions they all use. A container written as an empty-element tag
// ("<Stage/>") has no end tag: the walks return at once on it instead of
// reading on through the rest of the file.
#pragma once

#include "engine/core/array.h"
#include "engine/core/name_id.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/xml_reader.h"
#include "game/base/text_lists.h"

namespace game {

using namespace ::kyr;

[[nodiscard]] inline bool isElement(const XmlReader& reader, const c16* name) {
    return reader.getNodeType() == XmlNodeType::Element && reader.getNodeName() == name;
}

[[nodiscard]] inline bool isElementEnd(const XmlReader& reader, const c16* name) {
    return reader.getNodeType() == XmlNodeType::ElementEnd && reader.getNodeName() == name;
}

// True exactly when the attribute is the text "true".
[[nodiscard]] inline bool attributeIsTrue(const XmlReader& reader, const c16* name) {
    return reader.getAttributeValue(name) == u"true";
}

// False only when the attribute is the text "false".
[[nodiscard]] inline bool attributeIsNotFalse(const XmlReader& reader, const c16* name) {
    return !(reader.getAttributeValue(name) == u"false");
}

// The attribute narrowed and interned; the empty name when absent or empty.
[[nodiscard]] inline NameId attributeName(const XmlReader& reader, const c16* name) {
    return nameOf(reader.getAttributeValue(name));
}

// The attribute narrowed, split at ';', each piece trimmed and interned;
// empty pieces are dropped.
[[nodiscard]] inline array<NameId> attributeNames(const XmlReader& reader, const c16* name) {
    return splitNames(narrowText(reader.getAttributeValue(name)), true);
}

// Reads on from the reader's current node, which is the start of the
// container `name`, and calls visit(reader) at every element start until
// the first end element named `name`. True when that end was met (at once
// for an empty-element container), false when the document ended first.
template <class Visit>
bool readChildrenUntilEnd(XmlReader& reader, const c16* name, Visit&& visit) {
    if (reader.getNodeType() == XmlNodeType::Element && reader.isEmptyElement() && reader.getNodeName() == name) {
        return true;
    }
    while (reader.read()) {
        if (reader.getNodeType() == XmlNodeType::Element) {
            visit(reader);
        } else if (isElementEnd(reader, name)) {
            return true;
        }
    }
    return false;
}

// Skips the element whose start the reader stands on, with everything
// inside it, up to its matching end tag. True when the end was met (at once
// for an empty element), false when the document ended first.
inline bool skipElement(XmlReader& reader) {
    if (reader.getNodeType() != XmlNodeType::Element || reader.isEmptyElement()) return true;
    u32 depth = 1;
    while (reader.read()) {
        if (reader.getNodeType() == XmlNodeType::Element) {
            if (!reader.isEmptyElement()) ++depth;
        } else if (reader.getNodeType() == XmlNodeType::ElementEnd) {
            if (--depth == 0) return true;
        }
    }
    return false;
}

// A reader's table of the names it accepts, in the order of the reader's
// own enumeration; the coverage check of the content set lists the same
// table, so what a reader accepts and what is checked cannot part.
struct NameTable {
    const c16* const* names;
    u32 count;

    template <u32 N>
    constexpr NameTable(const c16* const (&list)[N]) : names(list), count(N) {}

    // The index of the name (exact length and characters), or -1.
    [[nodiscard]] s32 indexOf(const stringw& text) const {
        for (u32 i = 0; i < count; ++i) {
            if (text == names[i]) return static_cast<s32>(i);
        }
        return -1;
    }
};

}  // namespace game
