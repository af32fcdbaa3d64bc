// Typed property values: the reference-counted holders behind every
// reflected property, property-set entry and animated value, with their text
// and XML forms, equality and interpolation, and the registry that makes an
// empty value from its type name.
#pragma once

#include "engine/core/array.h"
#include "engine/core/color.h"
#include "engine/core/core_ids.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/rect.h"
#include "engine/core/ref_counted.h"
#include "engine/core/resource.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"

#include <vector>

namespace kyr {

class PropertySet;
class XmlReader;
class XmlWriter;
class FilePathResource;

// The interface of every property value. `interpolate` and friends take
// `this` as the start value (t = 0), `to` as the end value (t = 1) and write
// the result into `target`; they answer whether target was written (some
// types: whether it changed). Values of another type than this one's are
// never written and give false.
class CPropertyData : public virtual RefCounted {
public:
    // The XML element name and registry key.
    [[nodiscard]] virtual const stringw& typeName() const = 0;
    [[nodiscard]] virtual const stringw& className() const = 0;
    [[nodiscard]] virtual u32 typeId() const = 0;
    // True for the value's own type id and for 0.
    [[nodiscard]] virtual bool isKindOf(u32 id) const = 0;
    [[nodiscard]] virtual RefHandle<CPropertyData> clone() const = 0;
    [[nodiscard]] virtual stringw toStringW() const = 0;
    [[nodiscard]] virtual stringc toString() const = 0;
    virtual void fromString(const stringc& text) = 0;
    virtual void fromStringW(const stringw& text) = 0;
    // Values of different type ids are never equal.
    [[nodiscard]] virtual bool equals(const CPropertyData& other) const = 0;
    virtual bool interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t, u32 easingType) const = 0;
    virtual bool interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const = 0;
    virtual void prepareInterpolation(const CPropertyData& to) = 0;
    // Reads the value from the reader's current element.
    virtual void readXml(XmlReader& reader) = 0;
    // Writes the value's element under the entry name.
    virtual void writeXml(XmlWriter& writer, const stringc& name) const = 0;

protected:
    CPropertyData() = default;
    CPropertyData(const CPropertyData&) = default;
    ~CPropertyData() override = default;
};

// Shared shape of the value classes: the static names and id of class D,
// and the plain reading and writing of one "Value" attribute.
template <class D, u32 Id>
class PropertyDataBase : public CPropertyData {
public:
    static constexpr u32 kTypeId = Id;

    const stringw& typeName() const override;
    const stringw& className() const override;
    u32 typeId() const override { return Id; }
    bool isKindOf(u32 id) const override { return id == Id || id == kPropertyTypeAny; }
    RefHandle<CPropertyData> clone() const override {
        return RefHandle<CPropertyData>::adopt(new D(static_cast<const D&>(*this)));
    }
    void readXml(XmlReader& reader) override;
    void writeXml(XmlWriter& writer, const stringc& name) const override;

protected:
    PropertyDataBase() = default;
    PropertyDataBase(const PropertyDataBase&) = default;
    ~PropertyDataBase() override = default;
};

// The plain value classes: one `value` of type T, compared with ==, whose
// stringw text is its widened 8-bit text and whose eased interpolation is
// the plain one unless the class says otherwise.
template <class D, u32 Id, class T>
class PropertyDataValue : public PropertyDataBase<D, Id> {
public:
    [[nodiscard]] static RefHandle<CPropertyData> create(const T& v) {
        return RefHandle<CPropertyData>::adopt(new D(v));
    }

    stringw toStringW() const override;
    bool equals(const CPropertyData& other) const override;
    bool interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t, u32 easingType) const override;
    void prepareInterpolation(const CPropertyData&) override {}

    T value;

protected:
    explicit PropertyDataValue(const T& v) : value(v) {}
    PropertyDataValue(const PropertyDataValue&) = default;
    ~PropertyDataValue() override = default;
};

// --- Plain values -----------------------------------------------------------

class CPropertyDataInt : public PropertyDataValue<CPropertyDataInt, kPropertyTypeInt, s32> {
public:
    explicit CPropertyDataInt(s32 v = 0) : PropertyDataValue(v) {}

    stringc toString() const override;
    void fromString(const stringc& text) override;
    void fromStringW(const stringw& text) override;
    bool interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t, u32 easingType) const override;
    bool interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const override;
};

// One byte, 0 or 1.
class CPropertyDataBool : public PropertyDataValue<CPropertyDataBool, kPropertyTypeBool, u8> {
public:
    explicit CPropertyDataBool(bool v = false) : PropertyDataValue(v ? 1 : 0) {}
    [[nodiscard]] static RefHandle<CPropertyData> create(bool v);

    stringc toString() const override;
    void fromString(const stringc& text) override;
    void fromStringW(const stringw& text) override;
    bool interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const override;

    [[nodiscard]] bool get() const { return value != 0; }
};

class CPropertyDataFloat : public PropertyDataValue<CPropertyDataFloat, kPropertyTypeFloat, f32> {
public:
    explicit CPropertyDataFloat(f32 v = 0.0f) : PropertyDataValue(v) {}

    stringc toString() const override;
    void fromString(const stringc& text) override;
    void fromStringW(const stringw& text) override;
    bool interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t, u32 easingType) const override;
    bool interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const override;
};

class CPropertyDataColor : public PropertyDataValue<CPropertyDataColor, kPropertyTypeColor, color> {
public:
    explicit CPropertyDataColor(const color& v = color()) : PropertyDataValue(v) {}

    stringc toString() const override;
    void fromString(const stringc& text) override;
    void fromStringW(const stringw& text) override;
    bool interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const override;
};

class CPropertyDataColorf : public PropertyDataValue<CPropertyDataColorf, kPropertyTypeColorf, colorf> {
public:
    CPropertyDataColorf() : PropertyDataValue(colorf{0.0f, 0.0f, 0.0f, 0.0f}) {}
    explicit CPropertyDataColorf(const colorf& v) : PropertyDataValue(v) {}

    stringc toString() const override;
    void fromString(const stringc& text) override;
    void fromStringW(const stringw& text) override;
    bool interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const override;
};

class CPropertyDataVector2d : public PropertyDataValue<CPropertyDataVector2d, kPropertyTypeVector2d, vector2d> {
public:
    CPropertyDataVector2d() : PropertyDataValue(vector2d{0.0f, 0.0f}) {}
    explicit CPropertyDataVector2d(const vector2d& v) : PropertyDataValue(v) {}

    stringc toString() const override;
    void fromString(const stringc& text) override;
    void fromStringW(const stringw& text) override;
    bool interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t, u32 easingType) const override;
    bool interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const override;
};

class CPropertyDataVector3d : public PropertyDataValue<CPropertyDataVector3d, kPropertyTypeVector3d, vector3d> {
public:
    CPropertyDataVector3d() : PropertyDataValue(vector3d{0.0f, 0.0f, 0.0f}) {}
    explicit CPropertyDataVector3d(const vector3d& v) : PropertyDataValue(v) {}

    stringc toString() const override;
    void fromString(const stringc& text) override;
    void fromStringW(const stringw& text) override;
    // Every component within 1e-6.
    bool equals(const CPropertyData& other) const override;
    bool interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t, u32 easingType) const override;
    bool interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const override;
};

class CPropertyDataRect : public PropertyDataValue<CPropertyDataRect, kPropertyTypeRect, rect> {
public:
    CPropertyDataRect() : PropertyDataValue(rect{0.0f, 0.0f, 0.0f, 0.0f}) {}
    explicit CPropertyDataRect(const rect& v) : PropertyDataValue(v) {}

    stringc toString() const override;
    void fromString(const stringc& text) override;
    void fromStringW(const stringw& text) override;
    bool interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const override;
};

class CPropertyDataString : public PropertyDataValue<CPropertyDataString, kPropertyTypeString, stringc> {
public:
    CPropertyDataString() : PropertyDataValue(stringc()) {}
    explicit CPropertyDataString(const stringc& v) : PropertyDataValue(v) {}
    // Holds the name's text.
    [[nodiscard]] static RefHandle<CPropertyData> createFromNameId(NameId id);

    stringc toString() const override;
    void fromString(const stringc& text) override;
    void fromStringW(const stringw& text) override;
    bool interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const override;
};

class CPropertyDataStringW : public PropertyDataValue<CPropertyDataStringW, kPropertyTypeStringW, stringw> {
public:
    CPropertyDataStringW() : PropertyDataValue(stringw()) {}
    explicit CPropertyDataStringW(const stringw& v) : PropertyDataValue(v) {}

    stringw toStringW() const override;
    stringc toString() const override;
    void fromString(const stringc& text) override;
    void fromStringW(const stringw& text) override;
    bool interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const override;
};

// A list of texts. Its text form is empty; its XML nests one "stringw"
// element per entry.
class CPropertyDataStringWArray : public PropertyDataBase<CPropertyDataStringWArray, kPropertyTypeStringWArray> {
public:
    CPropertyDataStringWArray() = default;
    // A new value holding a copy of the strings.
    [[nodiscard]] static RefHandle<CPropertyData> create(const array<stringw>& strings);

    stringw toStringW() const override;
    stringc toString() const override;
    void fromString(const stringc&) override {}
    void fromStringW(const stringw&) override {}
    bool equals(const CPropertyData& other) const override;
    bool interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t, u32 easingType) const override;
    bool interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const override;
    void prepareInterpolation(const CPropertyData&) override {}
    void readXml(XmlReader& reader) override;
    void writeXml(XmlWriter& writer, const stringc& name) const override;

    array<stringw> value;
};

// A nested property set (or none). Its text form is empty; its XML nests the
// set's values.
class CPropertyDataProperties : public PropertyDataBase<CPropertyDataProperties, kPropertyTypeProperties> {
public:
    CPropertyDataProperties();
    explicit CPropertyDataProperties(const RefHandle<PropertySet>& set);
    // Clones the nested set in depth.
    CPropertyDataProperties(const CPropertyDataProperties& other);
    // A new value holding the set itself (not a copy).
    [[nodiscard]] static RefHandle<CPropertyData> create(const RefHandle<PropertySet>& set);

    stringw toStringW() const override;
    stringc toString() const override;
    void fromString(const stringc&) override {}
    void fromStringW(const stringw&) override {}
    // The same nested set object.
    bool equals(const CPropertyData& other) const override;
    bool interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t, u32 easingType) const override;
    bool interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const override;
    void prepareInterpolation(const CPropertyData&) override {}
    void readXml(XmlReader& reader) override;
    void writeXml(XmlWriter& writer, const stringc& name) const override;

    ~CPropertyDataProperties() override;

    RefHandle<PropertySet> value;
};

// --- Content-holding values --------------------------------------------------
// Each knows the content manager it loads through (never held; may be null)
// and holds its content with one reference. Equality is identity.

// An atlas texture, stepped through its numbered frames when interpolated.
class CPropertyDataAtlasTexture : public PropertyDataBase<CPropertyDataAtlasTexture, kPropertyTypeAtlasTexture> {
public:
    explicit CPropertyDataAtlasTexture(ContentLookup* owner = nullptr) : owner_(owner) {}
    // Takes the owner from the texture's key.
    explicit CPropertyDataAtlasTexture(const RefHandle<FramedTexture>& texture);

    stringw toStringW() const override;
    stringc toString() const override;
    void fromString(const stringc& text) override;
    void fromStringW(const stringw& text) override;
    bool equals(const CPropertyData& other) const override;
    bool interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t, u32 easingType) const override;
    bool interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const override;
    void prepareInterpolation(const CPropertyData& to) override;

    [[nodiscard]] FramedTexture* getTexture() const { return texture_.get(); }
    [[nodiscard]] ContentLookup* getOwner() const { return owner_; }
    [[nodiscard]] const array<RefHandle<FramedTexture>>& getFrames() const { return frames_; }
    // Holds texture (or nothing); a texture brings its key's owner along.
    void setTexture(const RefHandle<FramedTexture>& texture);

private:
    RefHandle<FramedTexture> fetchFrame(s32 frame) const;

    RefHandle<FramedTexture> texture_;
    // Filled by prepareInterpolation: entry k is frame (start + k * step).
    array<RefHandle<FramedTexture>> frames_;
    ContentLookup* owner_;
};

// A file path, carried as a FilePathResource.
class CPropertyDataFilePath : public PropertyDataBase<CPropertyDataFilePath, kPropertyTypeFilePath> {
public:
    explicit CPropertyDataFilePath(ContentLookup* owner = nullptr) : owner_(owner) {}
    explicit CPropertyDataFilePath(const RefHandle<Resource>& path);

    stringw toStringW() const override;
    stringc toString() const override;
    void fromString(const stringc& text) override;
    void fromStringW(const stringw& text) override;
    bool equals(const CPropertyData& other) const override;
    bool interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t, u32 easingType) const override;
    bool interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const override;
    void prepareInterpolation(const CPropertyData&) override {}

    [[nodiscard]] Resource* getResource() const { return resource_.get(); }
    [[nodiscard]] ContentLookup* getOwner() const { return owner_; }
    void setResource(const RefHandle<Resource>& resource);

private:
    RefHandle<Resource> resource_;
    ContentLookup* owner_;
};

// A font ('font' content) or a sound ('isnd' content): loaded by name through
// the value's own owner.
template <class D, u32 Id, u32 ContentCode>
class PropertyDataContent : public PropertyDataBase<D, Id> {
public:
    explicit PropertyDataContent(ContentLookup* owner = nullptr) : owner_(owner) {}
    explicit PropertyDataContent(const RefHandle<Resource>& content);

    stringw toStringW() const override;
    stringc toString() const override;
    void fromString(const stringc& text) override;
    // Empty text clears the content.
    void fromStringW(const stringw& text) override;
    bool equals(const CPropertyData& other) const override;
    bool interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t, u32 easingType) const override;
    bool interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const override;
    void prepareInterpolation(const CPropertyData&) override {}

    [[nodiscard]] Resource* getResource() const { return resource_.get(); }
    [[nodiscard]] ContentLookup* getOwner() const { return owner_; }
    void setResource(const RefHandle<Resource>& resource);

protected:
    ~PropertyDataContent() override = default;

private:
    RefHandle<Resource> resource_;
    ContentLookup* owner_;
};

class CPropertyDataFont : public PropertyDataContent<CPropertyDataFont, kPropertyTypeFont, kContentFont> {
public:
    using PropertyDataContent::PropertyDataContent;
};

class CPropertyDataSound : public PropertyDataContent<CPropertyDataSound, kPropertyTypeSound, kContentSound> {
public:
    using PropertyDataContent::PropertyDataContent;
};

// --- Makers and text helpers ---------------------------------------------------

[[nodiscard]] RefHandle<CPropertyData> makeStringWProperty(const stringw& text);

// Text of a value; the empty text for a null handle.
[[nodiscard]] stringc propertyValueToStringc(const RefHandle<CPropertyData>& value);
[[nodiscard]] stringw propertyValueToStringW(const RefHandle<CPropertyData>& value);
[[nodiscard]] stringw getStringWProperty(const RefHandle<CPropertyData>& value);
// A copy of the strings of a "stringwArray" value; empty for any other.
[[nodiscard]] array<stringw> propertyValueToStringWArray(const RefHandle<CPropertyData>& value);
// Interns the 8-bit text: a null handle or empty text gives the empty name.
[[nodiscard]] NameId propertyValueToNameId(const RefHandle<CPropertyData>& value);

// --- Registry -----------------------------------------------------------------

// Makes an empty value from its type name, the way property-set XML is read.
class CPropertyTypeRegistry {
public:
    // The owner reaches the content-holding types only.
    using Factory = RefHandle<CPropertyData> (*)(ContentLookup* owner);

    // Registers the sixteen stock types.
    CPropertyTypeRegistry();

    // A new value of that type (exact, case-sensitive name) with one
    // reference, or null when the name is not registered.
    [[nodiscard]] RefHandle<CPropertyData> create(const stringw& typeName, ContentLookup* owner) const;
    // A name already registered keeps its first factory; answers whether the
    // name was added.
    bool registerType(const stringw& typeName, Factory factory);

private:
    struct Entry {
        u32 hash;
        stringw name;
        Factory factory;
    };
    // Few, in registration order; found through a small open-addressing
    // table of positions + 1 by the hash of the name, then the name.
    static constexpr u32 kTableSize = 64;
    std::vector<Entry> factories_;
    std::vector<u8> table_ = std::vector<u8>(kTableSize, 0);
};

// The process-wide registry, built on first use; property sets read through
// it. resetPropertyTypeRegistry puts it back to the sixteen stock types.
[[nodiscard]] CPropertyTypeRegistry& getPropertyTypeRegistry();
void resetPropertyTypeRegistry();

}  // namespace kyr
