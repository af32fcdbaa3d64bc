// Property sets: named values in insertion order, and their XML form.
#include "engine/core/property_set.h"

#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"

#include <cstring>

namespace kyr {

namespace {

// Keeps named values in the order they were added and finds them by name, the later of two equal
// names winning. A lookup first tests a 64-bit mask of name hashes, then scans a small set from
// its end or probes a hash table of positions in a larger one. New entries are appended blank,
// given their name and hash, and only then indexed; the table and the mask describe the entries,
// so the three are emptied together. Reading XML appends through the same steps, and the typed
// setters and getters are thin layers over set and get.
const stringw& defaultElementName() {
    static const stringw name(u"Properties");
    return name;
}

}  // namespace

PropertySet::~PropertySet() { clear(); }

void PropertySet::clear() {
    // From the end, which keeps the entries' block for the next fill.
    while (!entries_.empty()) entries_.erase(entries_.size() - 1);
    // An empty table also sends lookups back to the linear scan until the set outgrows it again.
    table_.clear();
    // Several names may share a bit (hashes 5 and 69 both use bit 5), so bits are dropped only
    // here, where no name is left.
    nameBits_ = 0;
}

// The size before the push is the new entry's position. Lookups by name can't be relied on for the
// entry until the caller has set its name and hash and called indexAppended.
u32 PropertySet::appendEntry() {
    static const PropertyEntry empty;
    const u32 position = entries_.size();
    entries_.push_back(empty);
    return position;
}

void PropertySet::add(const stringc& name, const RefHandle<CPropertyData>& value) {
    // Filled in place: the entry's texts are copied once.
    const u32 position = appendEntry();
    // Taken after the append, so that it can't refer to a place the array has left while growing.
    PropertyEntry& entry = entries_[position];
    entry.name = name;
    entry.value = value;
    entry.hash = hashText(name.c_str(), name.size());
    indexAppended(position);
}

// Needs the entry's name and hash in place, and positions handed over in rising order. The 17th
// entry builds the first table, with 64 slots. The 33rd needs 66, more than 64, so the table is
// rebuilt with 128; at most half the slots are ever taken.
void PropertySet::indexAppended(u32 position) {
    nameBits_ |= u64{1} << (entries_[position].hash & 63);
    // The later entry wins the name, also over an earlier one.
    if (!table_.empty()) {
        if ((static_cast<size_t>(position) + 1) * 2 > table_.size()) {
            rebuildTable();
        } else {
            indexEntry(position);
        }
    } else if (position + 1 > kLinearLookupLimit) {
        rebuildTable();
    }
}

void PropertySet::indexEntry(u32 position) {
    // The table size is a power of two, so the mask stands in for a modulo: with 64 slots, hash 70
    // starts at slot 6.
    const u32 mask = static_cast<u32>(table_.size() - 1);
    const u32 hash = entries_[position].hash;
    const stringc& name = entries_[position].name;
    u32 slot = hash & mask;
    // Ends at a free slot or at the slot this name already has. The free half of the table
    // guarantees an end. Taking over the name's own slot makes the later entry win and keeps one
    // slot per name.
    while (table_[slot] != 0) {
        const u32 other = static_cast<u32>(table_[slot] - 1);
        if (entries_[other].hash == hash && entries_[other].name == name) break;
        slot = (slot + 1) & mask;
    }
    // Stored as position + 1, because 0 marks a free slot; position 0 is kept as 1.
    table_[slot] = static_cast<s32>(position + 1);
}

void PropertySet::rebuildTable() {
    // Doubles from 64 until two slots per entry and two more fit: 33 entries ask for 68 and get
    // 128. Sizes must stay powers of two for the masks in indexEntry and findEntry.
    size_t size = 64;
    while (size < static_cast<size_t>(entries_.size()) * 2 + 2) size *= 2;
    table_.assign(size, 0);
    // In rising order, so that the last entry of a repeated name is the one left in its slot.
    for (u32 i = 0; i < entries_.size(); ++i) indexEntry(i);
}

void PropertySet::set(const stringc& name, const RefHandle<CPropertyData>& value) {
    const s32 position = indexOf(name);
    if (position < 0) {
        add(name, value);
        return;
    }
    // The name and its hash don't change, so the index needs no update. Where a name occurs twice,
    // only the later entry gets the new value.
    entries_[static_cast<u32>(position)].value = value;
}

RefHandle<CPropertyData> PropertySet::get(const stringc& name) const {
    const s32 position = indexOf(name);
    return position < 0 ? RefHandle<CPropertyData>() : entries_[static_cast<u32>(position)].value;
}

// Reached when the name's bit is set, which may be due to another name, so a miss is still normal
// here. The hash must come from hashText, as the stored ones do.
s32 PropertySet::findEntry(const c8* name, u32 length, u32 hash) const {
    const auto matches = [&](u32 i) {
        const PropertyEntry& entry = entries_[i];
        // Hash and length are compared first; equal lengths also keep memcmp within the stored
        // name.
        return entry.hash == hash && entry.name.size() == length &&
               std::memcmp(entry.name.c_str(), name, length) == 0;
    };
    if (table_.empty()) {
        // From the end: the later of two entries of a name wins.
        for (u32 i = entries_.size(); i-- > 0;) {
            if (matches(i)) return static_cast<s32>(i);
        }
        return -1;
    }
    const u32 mask = static_cast<u32>(table_.size() - 1);
    // Must probe in the same order as indexEntry. The first free slot proves the name absent,
    // which holds because slots are never freed one at a time.
    for (u32 slot = hash & mask; table_[slot] != 0; slot = (slot + 1) & mask) {
        const u32 i = static_cast<u32>(table_[slot] - 1);
        if (matches(i)) return static_cast<s32>(i);
    }
    return -1;
}

// The reference points into the set's own entry, so it must not be used after the set is cleared.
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
        // The hash is taken over rather than worked out again, and an entry without a value stays
        // one, so that positions match the source's.
        copy->entries_.push_back(PropertyEntry{entry.name, entry.value ? entry.value->clone() : nullptr, entry.hash});
    }
    // The table holds positions, not pointers, so a plain copy fits entries that were cloned in
    // the same order.
    copy->table_ = table_;
    copy->nameBits_ = nameBits_;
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
        // There is no value to supply an element, so a name read from an unknown type isn't
        // written back.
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

// The reader must already stand on the set's opening element, since its name and emptiness are
// looked at before the first read.
bool PropertySet::readXml(XmlReader* reader, bool nameTest, const stringw& elementName) {
    if (!reader) return false;
    // Emptied before any test: a failed read leaves an empty set.
    clear();
    // Needed even without nameTest: the loop below recognises its end by this name.
    const stringw& element = elementName.empty() ? defaultElementName() : elementName;
    if (nameTest && !(reader->getNodeName() == element)) return false;
    // An empty element has no closing tag; the loop would run on into what follows it.
    if (reader->isEmptyElement()) return true;
    while (reader->read()) {
        const XmlNodeType type = reader->getNodeType();
        if (type == XmlNodeType::Element) {
            // A container must consume its own closing tag, as this method does, or a nested set
            // of the same element name would end the outer one early.
            readEntry(*reader);
        } else if (type == XmlNodeType::ElementEnd && reader->getNodeName() == element) {
            break;
        }
    }
    return true;
}

void PropertySet::readEntry(XmlReader& reader) {
    // Created before the name is looked at, so that a nameless container can still consume its
    // children; the value is then dropped.
    RefHandle<CPropertyData> value = getPropertyTypeRegistry().create(reader.getNodeName(), owner_);
    const stringw& wideName = reader.getAttributeValue(u"Name");
    if (wideName.empty()) {
        // Containers read their own child elements here.
        if (value) value->readXml(reader);
        return;
    }
    // The entry is made in place and takes the name straight from the
    // attribute, before a container's child elements replace it.
    const u32 position = appendEntry();
    PropertyEntry& entry = entries_[position];
    entry.name.assign(wideName.c_str(), wideName.size());
    entry.hash = hashText(entry.name.c_str(), entry.name.size());
    if (value) value->readXml(reader);
    // An unknown type still takes its name, as an entry without a value.
    entries_[position].value = std::move(value);
    // Last, when name and hash are set; indexing sooner would file the entry under the blank hash.
    indexAppended(position);
}

// Like the other setters, replaces whatever the name held, whatever its type; a getter for the
// former type then gives its zero value.
void PropertySet::setBool(const stringc& name, bool value) { set(name, CPropertyDataBool::create(value)); }

bool PropertySet::getBool(const stringc& name) const {
    // The handle keeps the value alive while typed points into it.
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

// Without a type test, unlike getBool, getInt and getFloat: the conversion gets whatever is
// stored, or a null handle for an absent name.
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
