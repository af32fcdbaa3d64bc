// Small readers shared by the game's configuration files: walking the nodes
// of a container element up to its end tag, skipping an element whole, and
// the attribute conversions every configuration uses. A container written as
// an empty-element tag ("<Stage/>") has no end tag: the walks return at once
// on it instead of reading on through the rest of the file.
#pragma once

#include "engine/core/name_id.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/xml_reader.h"

namespace game {

using namespace ::kyr;

// The name id of a wide text's 8-bit form (each character keeps its low byte).
[[nodiscard]] inline NameId nameOf(const stringw& text) { return NameId(stringc(text.c_str())); }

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

[[nodiscard]] inline NameId attributeName(const XmlReader& reader, const c16* name) {
    return nameOf(reader.getAttributeValue(name));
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

}  // namespace game
