// An ordered bag of named, typed property values with an index by name, and
// the XML form in which node properties, animator values, nested sets,
// settings and profile parameters are stored.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/property_data.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/text_hash.h"
#include "engine/core/types.h"

#include <vector>

namespace kyr {

class ContentLookup;
class XmlReader;
class XmlWriter;


struct PropertyEntry {
    stringc name;
    // May be null: an entry read from an element of an unknown type.
    RefHandle<CPropertyData> value;
    // hashText of the name, which lookups compare first.
    u32 hash = 0;
};

// Entries are only ever appended (or the set emptied as a whole), so a
// position stays valid while the set lives. A name added twice gives two
// entries; lookups by name find the later one.
class PropertySet : public virtual RefCounted {
public:
    // The owner is handed to the content-holding values created while reading
    // XML; it is not held and may be null.
    explicit PropertySet(ContentLookup* owner = nullptr) : owner_(owner) {}
    ~PropertySet() override;

    PropertySet(const PropertySet&) = delete;
    PropertySet& operator=(const PropertySet&) = delete;

    [[nodiscard]] ContentLookup* getOwner() const { return owner_; }

    // Appends a new entry; the name now finds it, also when it was present.
    void add(const stringc& name, const RefHandle<CPropertyData>& value);
    // Replaces the value under the name, or adds the name.
    void set(const stringc& name, const RefHandle<CPropertyData>& value);
    // The value under the name; null when absent or the entry has none.
    [[nodiscard]] RefHandle<CPropertyData> get(const stringc& name) const;
    // Inline, as indexOf is.
    [[nodiscard]] RefHandle<CPropertyData> get(const c8* name) const {
        const s32 position = indexOf(name);
        return position < 0 ? RefHandle<CPropertyData>() : valueAt(static_cast<u32>(position));
    }
    // The position the name finds, or -1.
    [[nodiscard]] s32 indexOf(const stringc& name) const {
        return indexOf(name.c_str(), name.size(), hashText(name.c_str(), name.size()));
    }
    // Inline, so that the length and hash of a literal name are worked out
    // when the program is built.
    [[nodiscard]] s32 indexOf(const c8* name) const {
        if (!name) return -1;
        const u32 length = static_cast<u32>(__builtin_strlen(name));
        return indexOf(name, length, hashText(name, length));
    }
    // With the name's length and its hashText. Inline up to the test of
    // the name bits, which answers most lookups of absent names.
    [[nodiscard]] s32 indexOf(const c8* name, u32 length, u32 hash) const {
        if (!(nameBits_ & (u64{1} << (hash & 63)))) return -1;
        return findEntry(name, length, hash);
    }

    [[nodiscard]] u32 getCount() const { return entries_.size(); }
    // The name at a position inside the set.
    [[nodiscard]] const stringc& getName(u32 index) const;
    // Null at or beyond the count.
    [[nodiscard]] RefHandle<CPropertyData> valueAt(u32 index) const;
    // Ignored at or beyond the count.
    void setValueAt(u32 index, const RefHandle<CPropertyData>& value);

    // The same owner, names and order, every value cloned (nested sets in
    // depth).
    [[nodiscard]] RefHandle<PropertySet> clone() const;

    // Writes every entry that has a value, optionally after the XML header
    // and inside an element (elementName, or "Properties" when empty).
    // False only without a writer.
    bool writeXml(XmlWriter* writer, bool header, const stringw& elementName, bool wrap) const;
    // Removes every entry (releasing the values) but keeps the storage, for
    // a set that is filled again and again.
    void removeAllEntries() { clear(); }

    // Replaces the content with the entries of the reader's current element
    // (elementName, or "Properties" when empty). False without a reader, or
    // when nameTest is set and the current element has another name; the set
    // is empty then.
    bool readXml(XmlReader* reader, bool nameTest, const stringw& elementName);

    void setBool(const stringc& name, bool value);
    // False unless a "bool" value is stored under the name.
    [[nodiscard]] bool getBool(const stringc& name) const;
    void setInt(const stringc& name, s32 value);
    // 0 unless an "int" value is stored under the name.
    [[nodiscard]] s32 getInt(const stringc& name) const;
    // The value's 8-bit text, or empty text.
    [[nodiscard]] stringc getText(const stringc& name) const;
    void setStringW(const stringc& name, const stringw& value);
    // The value's 16-bit text, or empty text.
    [[nodiscard]] stringw getTextW(const stringc& name) const;
    void setFloat(const stringc& name, f32 value);
    // 0 unless a "float" value is stored under the name.
    [[nodiscard]] f32 getFloat(const stringc& name) const;
    void setColor(const stringc& name, color value);
    void setVector2d(const stringc& name, const vector2d& value);
    // An 8-bit "string" value.
    void setText(const stringc& name, const stringc& value);
    void setAtlasTexture(const stringc& name, const RefHandle<FramedTexture>& texture);
    void setFont(const stringc& name, const RefHandle<Resource>& font);
    // A "properties" value holding the set itself.
    void setProperties(const stringc& name, const RefHandle<PropertySet>& set);
    // A "stringwArray" value holding a copy of the strings.
    void setStringWArray(const stringc& name, const array<stringw>& strings);

protected:
    void clear();

private:
    // Sets up to this size are searched entry by entry, by hash first;
    // larger ones through the hash table.
    static constexpr u32 kLinearLookupLimit = 16;

    void readEntry(XmlReader& reader);
    // indexOf past the name bits.
    [[nodiscard]] s32 findEntry(const c8* name, u32 length, u32 hash) const;
    // Appends an empty entry; its position.
    u32 appendEntry();
    // Indexes the entry just appended at position, its name and hash set.
    void indexAppended(u32 position);
    // Points the name's slot of the table at position (the later entry wins).
    void indexEntry(u32 position);
    void rebuildTable();

    ContentLookup* owner_;
    array<PropertyEntry> entries_;
    // Open addressing, at most half full: position + 1 of the latest entry
    // of each name, 0 for a free slot. Empty while the set is small.
    std::vector<s32> table_;
    // Bit (hash mod 64) of every name in the set: most names asked for are
    // absent, and a clear bit answers at once.
    u64 nameBits_ = 0;
};

}  // namespace kyr
