// Attribute value rules shared by the objective and random-event readers.
#include "game/play/objectives/objective_xml.h"

#include "engine/core/xml_reader.h"

namespace game::objective_xml {

// The length is passed along, so the copy does not depend on a terminator. Characters that differ
// only above the low byte become equal: U+0141 turns into 0x41, "A".
stringc narrow(const stringw& text) {
    stringc narrowed;
    narrowed.assign(text.c_str(), text.size());
    return narrowed;
}

NameId readName(const XmlReader& reader, const c16* attribute) {
    return NameId(narrow(reader.getAttributeValue(attribute)));
}

array<NameId> readNameList(const XmlReader& reader, const c16* attribute) {
    return splitNames(narrow(reader.getAttributeValue(attribute)), true);
}

// The comparison is case-sensitive: "True" and "1" count as false here.
bool readFlagTrue(const XmlReader& reader, const c16* attribute) {
    return reader.getAttributeValue(attribute) == u"true";
}

// Suits flags that are on by default: "False" and "0" leave them on.
bool readFlagFalse(const XmlReader& reader, const c16* attribute) {
    return !(reader.getAttributeValue(attribute) == u"false");
}

bool atElement(const XmlReader& reader, const c16* name) {
    return reader.getNodeType() == XmlNodeType::Element && reader.getNodeName() == name;
}

// An empty element has no end tag, so a loop waiting for this must test for that case first.
bool atEndOf(const XmlReader& reader, const c16* name) {
    return reader.getNodeType() == XmlNodeType::ElementEnd && reader.getNodeName() == name;
}

}  // namespace game::objective_xml
