// Property sets: named values in insertion order, and their XML form.
#include "engine/core/property_set.h"

#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"

namespace kyr {

namespace {

const stringw& defaultElementName() {
    static const stringw name(u"Properties");
    return name;
}

}  // namespace

PropertySet::~PropertySet() { clear(); }

void PropertySet::clear() {
    entries_.clear();
    index_.clear();
}

void PropertySet::add(const stringc& name, const RefHandle<CPropertyData>& value) {
    const s32 position = static_cast<s32>(entries_.size());
    entries_.push_back(PropertyEntry{name, value});
    // The later entry wins the name, also over an earlier one.
    index_[name] = position;
}

void PropertySet::set(const stringc& name, const RefHandle<CPropertyData>& value) {
    const s32 position = indexOf(name);
    if (position < 0) {
        add(name, value);
        return;
    }
    entries_[static_cast<u32>(position)].value = value;
}

RefHandle<CPropertyData> PropertySet::get(const stringc& name) const {
    const s32 position = indexOf(name);
    return position < 0 ? RefHandle<CPropertyData>() : entries_[static_cast<u32>(position)].value;
}

s32 PropertySet::indexOf(const stringc& name) const {
    auto it = index_.find(name);
    return it.atEnd() ? -1 : it.getValue();
}

const stringc& PropertySet::getName(u32 index) const {
    return index < entries_.size() ? entries_[index].name : stringc::emptyString();
}

RefHandle<CPropertyData> PropertySet::valueAt(u32 index) const {
    return index < entries_.size() ? entries_[index].value : RefHandle<CPropertyData>();
}

void PropertySet::setValueAt(u32 index, const RefHandle<CPropertyData>& value) {
    if (index < entries_.size()) entries_[index].value = value;
}

RefHandle<PropertySet> PropertySet::clone() const {
    RefHandle<PropertySet> copy = makeRef<PropertySet>(owner_);
    for (const PropertyEntry& entry : entries_) {
        copy->entries_.push_back(PropertyEntry{entry.name, entry.value ? entry.value->clone() : nullptr});
    }
    copy->index_ = index_;
    return copy;
}

bool PropertySet::writeXml(XmlWriter* writer, bool header, const stringw& elementName, bool wrap) const {
    if (!writer) return false;
    if (header) writer->writeXmlHeader();
    const stringw& element = elementName.empty() ? defaultElementName() : elementName;
    if (wrap) {
        writer->writeElement(element.c_str(), false);
        writer->writeLineBreak();
    }
    for (const PropertyEntry& entry : entries_) {
        if (!entry.value) continue;
        entry.value->writeXml(*writer, entry.name);
        writer->writeLineBreak();
    }
    if (wrap) {
        writer->writeClosingTag(element.c_str());
        writer->writeLineBreak();
    }
    // A short write leaves a document that reads back as less than was set.
    return !writer->hasWriteError();
}

bool PropertySet::readXml(XmlReader* reader, bool nameTest, const stringw& elementName) {
    if (!reader) return false;
    // Emptied before any test: a failed read leaves an empty set.
    clear();
    const stringw& element = elementName.empty() ? defaultElementName() : elementName;
    if (nameTest && !(reader->getNodeName() == element)) return false;
    if (reader->isEmptyElement()) return true;
    while (reader->read()) {
        const XmlNodeType type = reader->getNodeType();
        if (type == XmlNodeType::Element) {
            readEntry(*reader);
        } else if (type == XmlNodeType::ElementEnd && reader->getNodeName() == element) {
            break;
        }
    }
    return true;
}

void PropertySet::readEntry(XmlReader& reader) {
    RefHandle<CPropertyData> value = getPropertyTypeRegistry().create(reader.getNodeName(), owner_);
    const stringc name(reader.getAttributeValue(u"Name").c_str());
    // Containers read their own child elements here.
    if (value) value->readXml(reader);
    if (name.empty()) return;
    // An unknown type still takes its name, as an entry without a value.
    add(name, value);
}

void PropertySet::setBool(const stringc& name, bool value) { set(name, CPropertyDataBool::create(value)); }

bool PropertySet::getBool(const stringc& name) const {
    RefHandle<CPropertyData> value = get(name);
    if (!value || !value->isKindOf(kPropertyTypeBool)) return false;
    const auto* typed = dynamic_cast<const CPropertyDataBool*>(value.get());
    return typed && typed->value != 0;
}

void PropertySet::setInt(const stringc& name, s32 value) { set(name, CPropertyDataInt::create(value)); }

s32 PropertySet::getInt(const stringc& name) const {
    RefHandle<CPropertyData> value = get(name);
    if (!value || !value->isKindOf(kPropertyTypeInt)) return 0;
    const auto* typed = dynamic_cast<const CPropertyDataInt*>(value.get());
    return typed ? typed->value : 0;
}

stringc PropertySet::getText(const stringc& name) const { return propertyValueToStringc(get(name)); }

void PropertySet::setStringW(const stringc& name, const stringw& value) { set(name, makeStringWProperty(value)); }

stringw PropertySet::getTextW(const stringc& name) const { return propertyValueToStringW(get(name)); }

void PropertySet::setFloat(const stringc& name, f32 value) { set(name, CPropertyDataFloat::create(value)); }

f32 PropertySet::getFloat(const stringc& name) const {
    RefHandle<CPropertyData> value = get(name);
    if (!value || !value->isKindOf(kPropertyTypeFloat)) return 0.0f;
    const auto* typed = dynamic_cast<const CPropertyDataFloat*>(value.get());
    return typed ? typed->value : 0.0f;
}

void PropertySet::setColor(const stringc& name, color value) { set(name, CPropertyDataColor::create(value)); }

void PropertySet::setVector2d(const stringc& name, const vector2d& value) {
    set(name, CPropertyDataVector2d::create(value));
}

void PropertySet::setText(const stringc& name, const stringc& value) { set(name, CPropertyDataString::create(value)); }

void PropertySet::setAtlasTexture(const stringc& name, const RefHandle<FramedTexture>& texture) {
    set(name, RefHandle<CPropertyData>::adopt(new CPropertyDataAtlasTexture(texture)));
}

void PropertySet::setFont(const stringc& name, const RefHandle<Resource>& font) {
    set(name, RefHandle<CPropertyData>::adopt(new CPropertyDataFont(font)));
}

void PropertySet::setProperties(const stringc& name, const RefHandle<PropertySet>& nested) {
    set(name, CPropertyDataProperties::create(nested));
}

void PropertySet::setStringWArray(const stringc& name, const array<stringw>& strings) {
    set(name, CPropertyDataStringWArray::create(strings));
}

}  // namespace kyr
