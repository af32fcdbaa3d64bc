// The sixteen property value classes: text forms, equality, interpolation and
// XML, and the registry of type names.
#include "engine/core/property_data.h"

#include "engine/core/easing.h"
#include "engine/core/file_path_resource.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/core/text_hash.h"
#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace kyr {

namespace {

// Property values convert to and from text, compare, blend and pass through XML by way of shared
// templates, with each class supplying what differs. Values that fit in one string go to XML
// through toStringW and fromStringW, while string arrays and nested sets write child elements. A
// blend reads this value as its start, checks the types of the end and the target, and reports
// through its result whether the target was set. Atlas textures, paths, fonts and sounds resolve
// names through an owner taken from the resource they hold or given at construction. The registry
// builds a value of any registered type from its name.
struct PropertyTypeNames {
    const c8* typeName;
    const c8* className;
};

// Indexed by type id.
constexpr PropertyTypeNames kPropertyTypeNames[] = {
    {"", ""},
    {"int", "CPropertyDataInt"},
    {"bool", "CPropertyDataBool"},
    {"float", "CPropertyDataFloat"},
    {"color", "CPropertyDataColor"},
    {"colorf", "CPropertyDataColorf"},
    {"vector2d", "CPropertyDataVector2d"},
    {"vector3d", "CPropertyDataVector3d"},
    {"rect", "CPropertyDataRect"},
    {"string", "CPropertyDataString"},
    {"stringw", "CPropertyDataStringW"},
    {"stringwArray", "CPropertyDataStringWArray"},
    {"properties", "CPropertyDataProperties"},
    {"atlasTexture", "CPropertyDataAtlasTexture"},
    {"filePath", "CPropertyDataFilePath"},
    {"font", "CPropertyDataFont"},
    {"sound", "CPropertyDataSound"},
};

// writeXml writes both attributes, but the shared readXml looks up just the value, so a value
// object does not learn its own name from the file.
const c16 kNameAttribute[] = u"Name";
const c16 kValueAttribute[] = u"Value";

// The value of another value of the same class, or null when the type differs
// (values come from content files, so a mismatch must not be trusted away).
template <class D>
const D* sameType(const CPropertyData& other) {
    // The id test settles most mismatches without the cost of a dynamic_cast. The cast then guards
    // against an object that reports the right id but is of another class.
    return other.typeId() == D::kTypeId ? dynamic_cast<const D*>(&other) : nullptr;
}
template <class D>
D* sameType(CPropertyData& other) {
    return other.typeId() == D::kTypeId ? dynamic_cast<D*>(&other) : nullptr;
}

// Values that do not blend take the end value once t reaches 1.
template <class D>
bool stepToEnd(const CPropertyData& to, CPropertyData& target, f32 t) {
    const D* end = sameType<D>(to);
    D* out = sameType<D>(target);
    // Below t = 1 the target is left as it was, not set to the start value: t = 0.99 returns false
    // and writes nothing. From t = 1 on the result is true even if the target already held the end
    // value.
    if (!end || !out || t < 1.0f) return false;
    out->value = end->value;
    return true;
}

// Both conversions hand over a bare pointer, so a text with a zero unit inside ends there.
stringw widen(const stringc& text) { return stringw(text.c_str()); }
stringc narrow(const stringw& text) { return stringc(text.c_str()); }

// An s32 from a float, saturated: interpolating between extreme ints must not
// overflow the conversion.
s32 truncToInt(f64 value) {
    // A NaN is the one value that differs from itself; it becomes 0. The limits are compared as
    // f64, which holds both exactly, because casting a float outside the s32 range is undefined.
    // 3e9 gives 2147483647, and -2.7 gives -2.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<s32>::max();
    if (value <= -2147483648.0) return std::numeric_limits<s32>::min();
    return static_cast<s32>(value);
}

template <class C>
bool isBlank(C c) {
    // Exactly these four characters are blanks, in either character width. A no-break space, for
    // example, is not skipped.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

template <class C>
bool isDigit(C c) {
    return c >= '0' && c <= '9';
}

// Number and flag text skips leading blanks whatever the type.
template <class C>
const C* skipBlanks(const C* text) {
    while (isBlank(*text)) ++text;
    // The terminating zero is not a blank, so the loop stops at the end of the text, and a text of
    // blanks alone gives the empty string. The pointer itself must not be null.
    return text;
}

// Numbers and flags are read from the 16-bit units themselves: narrowing first
// would cut a letter such as U+0435 to its low byte, '5'.
bool isTrueText(const c16* text) {
    static constexpr c16 kTrue[] = u"true";
    for (u32 i = 0; i < 4; ++i) {
        // A short text fails at its terminating zero, so nothing is read beyond it: "tr" stops at
        // i = 2.
        if (text[i] != kTrue[i]) return false;
    }
    // The text must end right here, so "true " with a trailing blank and "trueish" are both false,
    // as is "TRUE" by the loop above.
    return text[4] == 0;
}

// The two overloads give both parsers one name, so that readNumbers can be a single template over
// the character width.
const c8* parseFloatOf(const c8* text, f32* out) { return parseFloat(text, out); }
const c16* parseFloatOf(const c16* text, f32* out) { return parseFloatW(text, out); }

// Reads count numbers: each begins at a '-' or a digit (anything before it is
// skipped); numbers not found stay 0.
template <class C>
void readNumbers(const C* text, f32* out, u32 count) {
    // Clearing first means that every early return leaves valid numbers. "1;2" read with count 4
    // gives 1, 2, 0, 0.
    for (u32 i = 0; i < count; ++i) out[i] = 0.0f;
    if (!text) return;
    for (u32 i = 0; i < count; ++i) {
        while (*text && *text != '-' && !isDigit(*text)) ++text;
        if (!*text) return;
        const C* end = parseFloatOf(text, &out[i]);
        // parseFloat always consumes at least the leading '-' or digit.
        text = end && end > text ? end : text + 1;
    }
}

template <class V, class C>
V fromFourNumbers(const C* text) {
    // Element order is the contract with toString: R, G, B, A for colorf and x1, y1, x2, y2 for
    // rect. Change one side and saved texts come back with their parts swapped.
    f32 c[4];
    readNumbers(text, c, 4);
    return V(c[0], c[1], c[2], c[3]);
}

// Numbers joined by ';', each in the engine's float text.
stringc joinNumbers(const f32* values, u32 count) {
    stringc text;
    for (u32 i = 0; i < count; ++i) {
        // The separator goes between numbers, with none at the end. readNumbers passes over it
        // because ';' is neither '-' nor a digit, so it needs no splitting step.
        if (i > 0) text.append(";");
        text.append(stringc(values[i]));
    }
    return text;
}

// base + "%04d"(frame) + extension: the name of a numbered atlas frame.
stringw frameName(const FramedTexture& texture, s32 frame) {
    // Four digits is a minimum width: base "run", frame 7 and extension ".png" give "run0007.png",
    // while frame 12345 keeps its five digits. The buffer holds seven characters and the
    // terminator, so frame numbers up to 9999999 fit.
    c8 digits[8];
    std::snprintf(digits, sizeof(digits), "%04d", static_cast<int>(frame));
    return texture.getBaseName() + digits + texture.getExtension();
}

// The text of a content's key name, relative to the owner's directory when
// an owner is known.
stringw contentName(const Resource* content, ContentLookup* owner) {
    // No content gives an empty text. Without an owner the name is returned as the key holds it,
    // since there is no directory to make it relative to.
    if (!content) return stringw();
    const stringw& name = content->getResourceKey().name();
    return owner ? owner->relativePath(name) : name;
}

}  // namespace

// --- Shared shape ---------------------------------------------------------------

template <class D, u32 Id>
const stringw& PropertyDataBase<D, Id>::typeName() const {
    // Each instantiation has its own static, built on the first call, so the returned reference
    // stays valid and later calls convert nothing. Id indexes kPropertyTypeNames directly: rows
    // must stay in type id order, and a new id needs its row.
    static const stringw name(kPropertyTypeNames[Id].typeName);
    return name;
}

template <class D, u32 Id>
const stringw& PropertyDataBase<D, Id>::className() const {
    static const stringw name(kPropertyTypeNames[Id].className);
    return name;
}

template <class D, u32 Id>
void PropertyDataBase<D, Id>::readXml(XmlReader& reader) {
    // Goes through the class's own fromStringW, so the rules for blanks, missing numbers and
    // missing owners are the same for XML as for plain text. The reader must stand on the value's
    // element.
    this->fromStringW(reader.getAttributeValue(kValueAttribute));
}

template <class D, u32 Id>
void PropertyDataBase<D, Id>::writeXml(XmlWriter& writer, const stringc& name) const {
    const stringw wideName = widen(name);
    const stringw text = this->toStringW();
    // The true flag writes a complete element without children; the classes with children pass
    // false and add a closing tag. An int of 5 named "count" becomes an int element with Name
    // "count" and Value "5".
    writer.writeElement(typeName().c_str(), true, kNameAttribute, wideName.c_str(), kValueAttribute, text.c_str());
}

// The template bodies are in this source file, so other source files can link only against the
// instantiations listed here. A new value class needs its own line, and one in the list below if
// it uses PropertyDataValue.
template class PropertyDataBase<CPropertyDataInt, kPropertyTypeInt>;
template class PropertyDataBase<CPropertyDataBool, kPropertyTypeBool>;
template class PropertyDataBase<CPropertyDataFloat, kPropertyTypeFloat>;
template class PropertyDataBase<CPropertyDataColor, kPropertyTypeColor>;
template class PropertyDataBase<CPropertyDataColorf, kPropertyTypeColorf>;
template class PropertyDataBase<CPropertyDataVector2d, kPropertyTypeVector2d>;
template class PropertyDataBase<CPropertyDataVector3d, kPropertyTypeVector3d>;
template class PropertyDataBase<CPropertyDataRect, kPropertyTypeRect>;
template class PropertyDataBase<CPropertyDataString, kPropertyTypeString>;
template class PropertyDataBase<CPropertyDataStringW, kPropertyTypeStringW>;
template class PropertyDataBase<CPropertyDataStringWArray, kPropertyTypeStringWArray>;
template class PropertyDataBase<CPropertyDataProperties, kPropertyTypeProperties>;
template class PropertyDataBase<CPropertyDataAtlasTexture, kPropertyTypeAtlasTexture>;
template class PropertyDataBase<CPropertyDataFilePath, kPropertyTypeFilePath>;
template class PropertyDataBase<CPropertyDataFont, kPropertyTypeFont>;
template class PropertyDataBase<CPropertyDataSound, kPropertyTypeSound>;

template <class D, u32 Id, class T>
stringw PropertyDataValue<D, Id, T>::toStringW() const {
    // The default wide text is the 8-bit text widened, which suits numbers and flags. A class
    // whose value holds 16-bit characters must override this, or they would be lost on the way.
    return widen(this->toString());
}

template <class D, u32 Id, class T>
bool PropertyDataValue<D, Id, T>::equals(const CPropertyData& other) const {
    const D* o = sameType<D>(other);
    // An exact comparison with the value's own ==, and false for a value of another class.
    return o && o->value == value;
}

template <class D, u32 Id, class T>
bool PropertyDataValue<D, Id, T>::interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t,
                                                   u32) const {
    // The easing type is dropped here, so a class that does not override this method blends by its
    // plain interpolate whatever easing is asked for.
    return this->interpolate(to, target, t);
}

template class PropertyDataValue<CPropertyDataInt, kPropertyTypeInt, s32>;
template class PropertyDataValue<CPropertyDataBool, kPropertyTypeBool, u8>;
template class PropertyDataValue<CPropertyDataFloat, kPropertyTypeFloat, f32>;
template class PropertyDataValue<CPropertyDataColor, kPropertyTypeColor, color>;
template class PropertyDataValue<CPropertyDataColorf, kPropertyTypeColorf, colorf>;
template class PropertyDataValue<CPropertyDataVector2d, kPropertyTypeVector2d, vector2d>;
template class PropertyDataValue<CPropertyDataVector3d, kPropertyTypeVector3d, vector3d>;
template class PropertyDataValue<CPropertyDataRect, kPropertyTypeRect, rect>;
template class PropertyDataValue<CPropertyDataString, kPropertyTypeString, stringc>;
template class PropertyDataValue<CPropertyDataStringW, kPropertyTypeStringW, stringw>;

// --- int --------------------------------------------------------------------------

stringc CPropertyDataInt::toString() const { return stringc(value); }
void CPropertyDataInt::fromString(const stringc& text) { value = parseInt(skipBlanks(text.c_str())); }
void CPropertyDataInt::fromStringW(const stringw& text) { value = parseIntW(skipBlanks(text.c_str())); }
bool CPropertyDataInt::interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const {
    const auto* end = sameType<CPropertyDataInt>(to);
    auto* out = sameType<CPropertyDataInt>(target);
    if (!end || !out) return false;
    // The difference is taken exactly, multiplied as a float, then truncated.
    const f32 step = static_cast<f32>(static_cast<s64>(end->value) - value) * t;
    // The step is truncated towards zero before it is added, so both directions lag towards the
    // start. From 10 to 15 at t = 0.5 the step 2.5 becomes 2, giving 12; from 10 to 5 it becomes
    // -2, giving 8.
    out->value = truncToInt(static_cast<f64>(value) + std::trunc(static_cast<f64>(step)));
    return true;
}
bool CPropertyDataInt::interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t, u32 easingType) const {
    const auto* end = sameType<CPropertyDataInt>(to);
    auto* out = sameType<CPropertyDataInt>(target);
    if (!end || !out) return false;
    // The s64 subtraction keeps extreme ends from overflowing: from -2147483648 to 2147483647 the
    // difference does not fit in an s32.
    const f32 delta = static_cast<f32>(static_cast<s64>(end->value) - value);
    // Here the eased sum is truncated, not the step as in interpolate, so the two can differ by
    // one for negative values. The start passes through f32, which holds every whole number
    // exactly only up to 16777216.
    out->value = truncToInt(evaluateEasing(easingType, t, static_cast<f32>(value), delta));
    return true;
}

// --- bool -------------------------------------------------------------------------

RefHandle<CPropertyData> CPropertyDataBool::create(bool v) { return RefHandle<CPropertyData>::adopt(new CPropertyDataBool(v)); }
stringc CPropertyDataBool::toString() const { return stringc(value ? "true" : "false"); }
// After leading blanks the rest of the text must be exactly "true". Anything else, such as "1",
// "True" or an empty text, gives false.
void CPropertyDataBool::fromString(const stringc& text) { value = stringc(skipBlanks(text.c_str())) == "true" ? 1 : 0; }
void CPropertyDataBool::fromStringW(const stringw& text) { value = isTrueText(skipBlanks(text.c_str())) ? 1 : 0; }
bool CPropertyDataBool::interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const {
    const auto* end = sameType<CPropertyDataBool>(to);
    auto* out = sameType<CPropertyDataBool>(target);
    if (!end || !out) return false;
    // A flag has no middle, so the start value holds until t is exactly 1.
    const u8 next = t == 1.0f ? end->value : value;
    // Reports whether the target really changed, so repeated calls during a blend return false.
    // The numeric classes return true each time they write.
    const bool changed = out->value != next;
    out->value = next;
    return changed;
}

// --- float ------------------------------------------------------------------------

stringc CPropertyDataFloat::toString() const { return stringc(value); }
// The end position that the parser returns is not used, so text after the number is ignored.
void CPropertyDataFloat::fromString(const stringc& text) { parseFloat(skipBlanks(text.c_str()), &value); }
void CPropertyDataFloat::fromStringW(const stringw& text) { parseFloatW(skipBlanks(text.c_str()), &value); }
bool CPropertyDataFloat::interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const {
    const auto* end = sameType<CPropertyDataFloat>(to);
    auto* out = sameType<CPropertyDataFloat>(target);
    if (!end || !out) return false;
    // t is not clamped: from 2 to 4, t = 1.5 gives 5. At t = 1 the result may miss the end by a
    // rounding step, since the difference is itself rounded.
    out->value = value + (end->value - value) * t;
    return true;
}
bool CPropertyDataFloat::interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t, u32 easingType) const {
    const auto* end = sameType<CPropertyDataFloat>(to);
    auto* out = sameType<CPropertyDataFloat>(target);
    if (!end || !out) return false;
    // Easing takes the start and the change, not the end: a blend from 2 to 6 passes 2 and 4.
    out->value = evaluateEasing(easingType, t, value, end->value - value);
    return true;
}

// --- color ------------------------------------------------------------------------

stringc CPropertyDataColor::toString() const { return stringc::fromHex32(value.value); }
// Reads hexadecimal digits, matching the fromHex32 text that toString writes, so a decimal number
// here would give a different colour.
void CPropertyDataColor::fromString(const stringc& text) { value = color(parseHex(skipBlanks(text.c_str()))); }
void CPropertyDataColor::fromStringW(const stringw& text) { value = color(parseHexW(skipBlanks(text.c_str()))); }
bool CPropertyDataColor::interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const {
    const auto* end = sameType<CPropertyDataColor>(to);
    auto* out = sameType<CPropertyDataColor>(target);
    if (!end || !out) return false;
    // The end colour is the receiver and the start colour the argument, the reverse of the order
    // in the other classes. Swapping them would run the blend backwards.
    out->value = end->value.getInterpolated(value, t);
    return true;
}

// --- colorf -----------------------------------------------------------------------

stringc CPropertyDataColorf::toString() const {
    const f32 channels[4] = {value.R, value.G, value.B, value.A};
    return joinNumbers(channels, 4);
}
void CPropertyDataColorf::fromString(const stringc& text) { value = fromFourNumbers<colorf>(text.c_str()); }
void CPropertyDataColorf::fromStringW(const stringw& text) { value = fromFourNumbers<colorf>(text.c_str()); }
bool CPropertyDataColorf::interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const {
    const auto* end = sameType<CPropertyDataColorf>(to);
    auto* out = sameType<CPropertyDataColorf>(target);
    if (!end || !out) return false;
    // Weighted form, so that t = 0 and t = 1 give the end colours exactly.
    const f32 s = 1.0f - t;
    const colorf& a = value;
    const colorf& b = end->value;
    // For red from 0.2 to 0.6 at t = 0.25 this is 0.6 * 0.25 + 0.2 * 0.75 = 0.3. Alpha is blended
    // like the other channels and does not weight them.
    out->value = colorf(b.R * t + a.R * s, b.G * t + a.G * s, b.B * t + a.B * s, b.A * t + a.A * s);
    return true;
}

// --- vector2d ---------------------------------------------------------------------

stringc CPropertyDataVector2d::toString() const {
    const f32 c[2] = {value.X, value.Y};
    return joinNumbers(c, 2);
}
void CPropertyDataVector2d::fromString(const stringc& text) { value = vector2d::fromStringc(text); }
void CPropertyDataVector2d::fromStringW(const stringw& text) { value = vector2d::fromStringw(text); }
bool CPropertyDataVector2d::interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const {
    const auto* end = sameType<CPropertyDataVector2d>(to);
    auto* out = sameType<CPropertyDataVector2d>(target);
    if (!end || !out) return false;
    out->value = vector2d(value.X + (end->value.X - value.X) * t, value.Y + (end->value.Y - value.Y) * t);
    return true;
}
bool CPropertyDataVector2d::interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t,
                                             u32 easingType) const {
    const auto* end = sameType<CPropertyDataVector2d>(to);
    auto* out = sameType<CPropertyDataVector2d>(target);
    // Looked up once and used for both axes. A null function makes the call return false with the
    // target untouched, so the caller can't take it for a finished blend.
    const EasingFunction ease = easingFunction(easingType);
    if (!end || !out || !ease) return false;
    out->value = vector2d(ease(t, value.X, end->value.X - value.X), ease(t, value.Y, end->value.Y - value.Y));
    return true;
}

// --- vector3d ---------------------------------------------------------------------

stringc CPropertyDataVector3d::toString() const {
    const f32 c[3] = {value.X, value.Y, value.Z};
    return joinNumbers(c, 3);
}
void CPropertyDataVector3d::fromString(const stringc& text) { value = vector3d::fromStringc(text); }
void CPropertyDataVector3d::fromStringW(const stringw& text) { value = vector3d::fromStringw(text); }
bool CPropertyDataVector3d::equals(const CPropertyData& other) const {
    const auto* o = sameType<CPropertyDataVector3d>(other);
    // Allows a tolerance of 1e-6 where the shared equals wants identical numbers, so vectors that
    // differ by tiny rounding still count as equal.
    return o && value.equals(o->value, 1e-6f);
}
bool CPropertyDataVector3d::interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const {
    const auto* end = sameType<CPropertyDataVector3d>(to);
    auto* out = sameType<CPropertyDataVector3d>(target);
    if (!end || !out) return false;
    const vector3d& a = value;
    const vector3d& b = end->value;
    // The new vector is complete before it is assigned, so the target may be this value or the end
    // value itself. a and b refer to live values, and writing axis by axis would lose that.
    out->value = vector3d(a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t);
    return true;
}
bool CPropertyDataVector3d::interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t,
                                             u32 easingType) const {
    const auto* end = sameType<CPropertyDataVector3d>(to);
    auto* out = sameType<CPropertyDataVector3d>(target);
    const EasingFunction ease = easingFunction(easingType);
    if (!end || !out || !ease) return false;
    const vector3d& a = value;
    const vector3d& b = end->value;
    out->value = vector3d(ease(t, a.X, b.X - a.X), ease(t, a.Y, b.Y - a.Y), ease(t, a.Z, b.Z - a.Z));
    return true;
}

// --- rect -------------------------------------------------------------------------

stringc CPropertyDataRect::toString() const {
    const f32 c[4] = {value.x1, value.y1, value.x2, value.y2};
    return joinNumbers(c, 4);
}
void CPropertyDataRect::fromString(const stringc& text) { value = fromFourNumbers<rect>(text.c_str()); }
void CPropertyDataRect::fromStringW(const stringw& text) { value = fromFourNumbers<rect>(text.c_str()); }
bool CPropertyDataRect::interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const {
    const auto* end = sameType<CPropertyDataRect>(to);
    auto* out = sameType<CPropertyDataRect>(target);
    if (!end || !out) return false;
    const rect& a = value;
    const rect& b = end->value;
    // Each edge moves on its own, so position and size blend together: widths of 10 and 20 give 15
    // at t = 0.5. With t between 0 and 1, edges that are in order at both ends stay in order,
    // rounding aside.
    out->value = rect(a.x1 + (b.x1 - a.x1) * t, a.y1 + (b.y1 - a.y1) * t, a.x2 + (b.x2 - a.x2) * t,
                      a.y2 + (b.y2 - a.y2) * t);
    return true;
}

// --- string -----------------------------------------------------------------------

RefHandle<CPropertyData> CPropertyDataString::createFromNameId(NameId id) { return create(id.str()); }
stringc CPropertyDataString::toString() const { return value; }
void CPropertyDataString::fromString(const stringc& text) { value = text; }
// The text is stored in 8 bits, so characters that need 16 do not survive. CPropertyDataStringW
// keeps them.
void CPropertyDataString::fromStringW(const stringw& text) { value = narrow(text); }
bool CPropertyDataString::interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const {
    return stepToEnd<CPropertyDataString>(to, target, t);
}

// --- stringw ----------------------------------------------------------------------

RefHandle<CPropertyData> makeStringWProperty(const stringw& text) {
    // Objects fresh from new are wrapped with adopt, while pointers borrowed from another handle
    // are wrapped with share. Keep to that split in new code, or the reference count will no
    // longer match the handles.
    return RefHandle<CPropertyData>::adopt(new CPropertyDataStringW(text));
}
stringc CPropertyDataStringW::toString() const { return narrow(value); }
// Returns the value directly. The inherited version would go through toString and so through 8
// bits.
stringw CPropertyDataStringW::toStringW() const { return value; }
void CPropertyDataStringW::fromString(const stringc& text) { value = widen(text); }
void CPropertyDataStringW::fromStringW(const stringw& text) { value = text; }
bool CPropertyDataStringW::interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const {
    return stepToEnd<CPropertyDataStringW>(to, target, t);
}

// --- stringwArray -------------------------------------------------------------------

stringc CPropertyDataStringWArray::toString() const { return stringc(); }
RefHandle<CPropertyData> CPropertyDataStringWArray::create(const array<stringw>& strings) {
    auto* made = new CPropertyDataStringWArray();
    made->value = strings;
    return RefHandle<CPropertyData>::adopt(made);
}
// Both text forms are empty, so an array can't be carried by the single value attribute. Its
// entries are kept through readXml and writeXml alone.
stringw CPropertyDataStringWArray::toStringW() const { return stringw(); }
bool CPropertyDataStringWArray::equals(const CPropertyData& other) const {
    const auto* o = sameType<CPropertyDataStringWArray>(other);
    // The size test comes first because the loop indexes both arrays by this array's size. Order
    // counts: the same entries in another order are not equal.
    if (!o || o->value.size() != value.size()) return false;
    for (u32 i = 0; i < value.size(); ++i) {
        if (!(o->value[i] == value[i])) return false;
    }
    return true;
}
bool CPropertyDataStringWArray::interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const {
    return stepToEnd<CPropertyDataStringWArray>(to, target, t);
}
bool CPropertyDataStringWArray::interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t,
                                                 u32) const {
    return interpolate(to, target, t);
}
void CPropertyDataStringWArray::readXml(XmlReader& reader) {
    // Cleared first, so that reading replaces the old entries and an empty element gives an empty
    // array.
    value.clear();
    // An empty element has no end tag of its own. Reading on would swallow the elements after it
    // while looking for one.
    if (reader.isEmptyElement()) return;
    static const stringw kEntry(u"stringw");
    // Ends at this element's end tag, where the reader is left standing, or when the document runs
    // out, in which case the entries read so far are kept. Other elements on the way are ignored.
    while (reader.read()) {
        const XmlNodeType type = reader.getNodeType();
        if (type == XmlNodeType::Element && reader.getNodeName() == kEntry) {
            // Whatever the first attribute is called, it carries the entry.
            value.push_back(reader.getAttributeValue(static_cast<s32>(0)));
        } else if (type == XmlNodeType::ElementEnd && reader.getNodeName() == typeName()) {
            return;
        }
    }
}
void CPropertyDataStringWArray::writeXml(XmlWriter& writer, const stringc& name) const {
    const stringw wideName = widen(name);
    // Passing false leaves the element open for the entries, so the closing tag at the end must be
    // written on every path, also for an array without entries.
    writer.writeElement(typeName().c_str(), false, kNameAttribute, wideName.c_str());
    writer.writeLineBreak();
    for (const stringw& entry : value) {
        writer.writeElement(u"stringw", true, kValueAttribute, entry.c_str());
        writer.writeLineBreak();
    }
    writer.writeClosingTag(typeName().c_str());
}

// --- properties ---------------------------------------------------------------------

CPropertyDataProperties::CPropertyDataProperties() = default;
// Shares the given set instead of copying it: later changes made through either handle are seen by
// both. The copy constructor below clones.
CPropertyDataProperties::CPropertyDataProperties(const RefHandle<PropertySet>& set) : value(set) {}
RefHandle<CPropertyData> CPropertyDataProperties::create(const RefHandle<PropertySet>& set) {
    return RefHandle<CPropertyData>::adopt(new CPropertyDataProperties(set));
}
// The copy gets its own set, so editing it leaves the original alone; a null set stays null.
// RefCounted is constructed afresh because a new object must not inherit the reference count of
// the one it was copied from.
CPropertyDataProperties::CPropertyDataProperties(const CPropertyDataProperties& other)
    : RefCounted(), PropertyDataBase(other), value(other.value ? other.value->clone() : RefHandle<PropertySet>()) {}
CPropertyDataProperties::~CPropertyDataProperties() = default;
stringc CPropertyDataProperties::toString() const { return stringc(); }
stringw CPropertyDataProperties::toStringW() const { return stringw(); }
bool CPropertyDataProperties::equals(const CPropertyData& other) const {
    const auto* o = sameType<CPropertyDataProperties>(other);
    // Compares which set is held, not what is in it. Two sets with the same content are unequal,
    // so a copy that cloned its set differs from its original, while two values without a set are
    // equal.
    return o && o->value.get() == value.get();
}
// Nested sets do not blend, not even at t = 1: the target is left as it was and the result is
// false.
bool CPropertyDataProperties::interpolate(const CPropertyData&, CPropertyData&, f32) const { return false; }
bool CPropertyDataProperties::interpolateEased(const CPropertyData&, CPropertyData&, f32, u32) const { return false; }
// A set that is already there is read into, not replaced, so every other holder of it sees the
// result.
void CPropertyDataProperties::readXml(XmlReader& reader) {
    // A nested set has no owner: content-holding values inside it load nothing.
    if (!value) value = makeRef<PropertySet>();
    (void)value->readXml(&reader, true, typeName());
}
void CPropertyDataProperties::writeXml(XmlWriter& writer, const stringc& name) const {
    // Without a set no element is written at all, which differs from a set without values, whose
    // opening and closing tags still appear.
    if (!value) return;
    const stringw wideName = widen(name);
    writer.writeElement(typeName().c_str(), false, kNameAttribute, wideName.c_str());
    writer.writeLineBreak();
    (void)value->writeXml(&writer, false, typeName(), false);
    writer.writeClosingTag(typeName().c_str());
}

// --- atlasTexture -------------------------------------------------------------------

CPropertyDataAtlasTexture::CPropertyDataAtlasTexture(const RefHandle<FramedTexture>& texture) : owner_(nullptr) {
    setTexture(texture);
}
void CPropertyDataAtlasTexture::setTexture(const RefHandle<FramedTexture>& texture) {
    texture_ = texture;
    // A null texture keeps the previous owner, so a value that has been cleared can still load a
    // texture by name later.
    if (texture_) owner_ = contentOwner(texture_->getResourceKey());
}
stringw CPropertyDataAtlasTexture::toStringW() const {
    return texture_ ? contentName(texture_.get(), contentOwner(texture_->getResourceKey())) : stringw();
}
stringc CPropertyDataAtlasTexture::toString() const { return narrow(toStringW()); }
void CPropertyDataAtlasTexture::fromString(const stringc& text) { fromStringW(widen(text)); }
void CPropertyDataAtlasTexture::fromStringW(const stringw& text) {
    // Without an owner there is nobody to ask, and an empty name is ignored, so the current
    // texture stays. Fonts and sounds differ: there an empty name clears the value.
    if (!owner_ || text.empty()) return;
    RefHandle<Resource> found = owner_->get(kContentAtlasTexture, text, true);
    // A resource of another class fails the cast and clears the texture, just as a name that is
    // not found does. found must live until share has made its own handle from the bare pointer.
    setTexture(RefHandle<FramedTexture>::share(dynamic_cast<FramedTexture*>(found.get())));
}
bool CPropertyDataAtlasTexture::equals(const CPropertyData& other) const {
    const auto* o = sameType<CPropertyDataAtlasTexture>(other);
    return o && o->texture_.get() == texture_.get();
}
RefHandle<FramedTexture> CPropertyDataAtlasTexture::fetchFrame(s32 frame) const {
    // texture_ must not be null here; both callers check it before they call.
    ContentLookup* owner = contentOwner(texture_->getResourceKey());
    if (!owner) return nullptr;
    RefHandle<Resource> found = owner->get(kContentAtlasTexture, frameName(*texture_, frame), false);
    return RefHandle<FramedTexture>::share(dynamic_cast<FramedTexture*>(found.get()));
}
void CPropertyDataAtlasTexture::prepareInterpolation(const CPropertyData& to) {
    const auto* end = sameType<CPropertyDataAtlasTexture>(to);
    if (!end || !texture_ || !end->texture_) return;
    // Numbers the frames by distance from the start, so interpolate can index by steps in either
    // direction: 3 to 6 stores 3, 4, 5, 6 and 6 to 3 stores 6, 5, 4, 3. A frame number of -1 on
    // either side means there is no sequence to prepare.
    const s32 first = texture_->getFrameNumber();
    const s32 last = end->texture_->getFrameNumber();
    if (first == -1 || last == -1) return;
    frames_.clear();
    if (first == last) return;
    const s32 step = last > first ? 1 : -1;
    for (s32 n = first;; n += step) {
        // A frame that can't be fetched is stored as null, not skipped, since a gap would shift
        // the index of each later frame.
        frames_.push_back(fetchFrame(n));
        // Tested after the push so that the last frame is included. A step of 1 or -1 towards last
        // is sure to meet it.
        if (n == last) break;
    }
}
bool CPropertyDataAtlasTexture::interpolate(const CPropertyData& to, CPropertyData& target, f32 t) const {
    const auto* end = sameType<CPropertyDataAtlasTexture>(to);
    auto* out = sameType<CPropertyDataAtlasTexture>(target);
    if (!end || !out) return false;
    // The fallback without numbered frames: the start texture until t reaches 1, then the end
    // texture.
    RefHandle<FramedTexture> candidate = t >= 1.0f ? end->texture_ : texture_;
    if (t < 1.0f && texture_ && end->texture_ && texture_->getFrameNumber() != -1 &&
        end->texture_->getFrameNumber() != -1) {
        const s32 first = texture_->getFrameNumber();
        // Truncation keeps each frame until the next is fully reached. From 3 to 6 at t = 0.5, 1.5
        // becomes 1 and picks frame 4; from 6 to 3, -1.5 becomes -1 and picks frame 5. The last
        // frame is left to t = 1.
        const s32 d = truncToInt(static_cast<f64>(t * static_cast<f32>(end->texture_->getFrameNumber() - first)));
        // Widened to s64 before the sign is turned, because the lowest s32 has no positive
        // counterpart.
        const u32 index = static_cast<u32>(d < 0 ? -static_cast<s64>(d) : d);
        // A list that is too short or a null entry falls through to fetching the frame by name, so
        // blending also works without prepareInterpolation, at the price of a lookup per call.
        if (index < frames_.size() && frames_[index]) {
            candidate = frames_[index];
        } else if (contentOwner(texture_->getResourceKey())) {
            RefHandle<FramedTexture> fetched = fetchFrame(first + d);
            if (fetched.get() == out->texture_.get()) return false;
            out->setTexture(fetched);
            return true;
        }
    }
    // Setting the texture the target already has would change nothing, so false tells the caller
    // that there is nothing to update.
    if (candidate.get() == out->texture_.get()) return false;
    out->setTexture(candidate);
    return true;
}
bool CPropertyDataAtlasTexture::interpolateEased(const CPropertyData& to, CPropertyData& target, f32 t, u32) const {
    return interpolate(to, target, t);
}

// --- filePath -----------------------------------------------------------------------

CPropertyDataFilePath::CPropertyDataFilePath(const RefHandle<Resource>& path) : owner_(nullptr) { setResource(path); }
void CPropertyDataFilePath::setResource(const RefHandle<Resource>& resource) {
    resource_ = resource;
    if (resource_) owner_ = contentOwner(resource_->getResourceKey());
}
stringw CPropertyDataFilePath::toStringW() const {
    return resource_ ? contentName(resource_.get(), contentOwner(resource_->getResourceKey())) : stringw();
}
stringc CPropertyDataFilePath::toString() const { return narrow(toStringW()); }
void CPropertyDataFilePath::fromString(const stringc& text) { fromStringW(widen(text)); }
void CPropertyDataFilePath::fromStringW(const stringw& text) {
    if (!owner_ || text.empty()) return;
    // The path is made absolute for the key, and toStringW makes it relative again. Unlike
    // textures, fonts and sounds, the resource is created here and not requested from the owner,
    // so each call makes a new one.
    const ResourceKey key = makeContentKey(owner_, owner_->absolutePath(text));
    setResource(RefHandle<Resource>::adopt(new FilePathResource(key)));
}
bool CPropertyDataFilePath::equals(const CPropertyData& other) const {
    const auto* o = sameType<CPropertyDataFilePath>(other);
    // Compares the resource objects, not their paths. As fromStringW makes a new object each time,
    // two values read from the same text are unequal.
    return o && o->resource_.get() == resource_.get();
}
bool CPropertyDataFilePath::interpolate(const CPropertyData&, CPropertyData&, f32) const { return false; }
bool CPropertyDataFilePath::interpolateEased(const CPropertyData&, CPropertyData&, f32, u32) const { return false; }

// --- font and sound -----------------------------------------------------------------

template <class D, u32 Id, u32 ContentCode>
PropertyDataContent<D, Id, ContentCode>::PropertyDataContent(const RefHandle<Resource>& content) : owner_(nullptr) {
    setResource(content);
}
template <class D, u32 Id, u32 ContentCode>
void PropertyDataContent<D, Id, ContentCode>::setResource(const RefHandle<Resource>& resource) {
    resource_ = resource;
    // As with textures, clearing the resource keeps the owner, which fromStringW needs for the
    // next lookup.
    if (resource_) owner_ = contentOwner(resource_->getResourceKey());
}
template <class D, u32 Id, u32 ContentCode>
stringw PropertyDataContent<D, Id, ContentCode>::toStringW() const {
    return contentName(resource_.get(), owner_);
}
template <class D, u32 Id, u32 ContentCode>
stringc PropertyDataContent<D, Id, ContentCode>::toString() const {
    return narrow(toStringW());
}
template <class D, u32 Id, u32 ContentCode>
void PropertyDataContent<D, Id, ContentCode>::fromString(const stringc& text) {
    fromStringW(widen(text));
}
template <class D, u32 Id, u32 ContentCode>
void PropertyDataContent<D, Id, ContentCode>::fromStringW(const stringw& text) {
    // Without an owner the text is ignored and the current resource stays, even when the text is
    // empty.
    if (!owner_) return;
    // An empty name finds nothing, which clears the value.
    setResource(text.empty() ? RefHandle<Resource>() : owner_->get(ContentCode, text, true));
}
template <class D, u32 Id, u32 ContentCode>
bool PropertyDataContent<D, Id, ContentCode>::equals(const CPropertyData& other) const {
    const D* o = sameType<D>(other);
    return o && o->getResource() == resource_.get();
}
template <class D, u32 Id, u32 ContentCode>
bool PropertyDataContent<D, Id, ContentCode>::interpolate(const CPropertyData& to, CPropertyData& target,
                                                           f32 t) const {
    const D* end = sameType<D>(to);
    D* out = sameType<D>(target);
    if (!end || !out) return false;
    // Content has no state in between, so the start resource is used for the whole blend and the
    // end resource from t = 1 on.
    Resource* chosen = t >= 1.0f ? end->getResource() : resource_.get();
    if (chosen == out->getResource()) return false;
    // chosen is a bare pointer that this value or the end value still holds, so the target needs a
    // reference of its own.
    out->setResource(RefHandle<Resource>::share(chosen));
    return true;
}
template <class D, u32 Id, u32 ContentCode>
bool PropertyDataContent<D, Id, ContentCode>::interpolateEased(const CPropertyData& to, CPropertyData& target,
                                                                f32 t, u32) const {
    return interpolate(to, target, t);
}

// The content code is what tells the two classes apart in a lookup: fromStringW passes it to the
// owner with the name.
template class PropertyDataContent<CPropertyDataFont, kPropertyTypeFont, kContentFont>;
template class PropertyDataContent<CPropertyDataSound, kPropertyTypeSound, kContentSound>;

// --- Text helpers -------------------------------------------------------------------

stringc propertyValueToStringc(const RefHandle<CPropertyData>& value) {
    return value ? value->toString() : stringc();
}
stringw propertyValueToStringW(const RefHandle<CPropertyData>& value) {
    return value ? value->toStringW() : stringw();
}
stringw getStringWProperty(const RefHandle<CPropertyData>& value) { return propertyValueToStringW(value); }
array<stringw> propertyValueToStringWArray(const RefHandle<CPropertyData>& value) {
    // There is no conversion from other types: a plain string gives an empty array, not an array
    // with one entry. Callers can't tell that from an array that is really empty.
    if (!value || !value->isKindOf(kPropertyTypeStringWArray)) return array<stringw>();
    const auto* typed = dynamic_cast<const CPropertyDataStringWArray*>(value.get());
    return typed ? typed->value : array<stringw>();
}

NameId propertyValueToNameId(const RefHandle<CPropertyData>& value) {
    // Names are mostly stored as 8-bit strings: interned from the value's
    // own text, without a copy.
    if (value && value->isKindOf(kPropertyTypeString)) {
        if (const auto* text = dynamic_cast<const CPropertyDataString*>(value.get())) return NameId(text->value);
    }
    // Other types are interned by their 8-bit text. A null value gives an empty text and so the
    // empty name.
    return NameId(propertyValueToStringc(value));
}

// --- Registry -----------------------------------------------------------------------

namespace {

// The owner is ignored, but the parameter has to stay so that the function fits the registry's
// Factory type.
template <class D>
RefHandle<CPropertyData> makePlain(ContentLookup*) {
    return RefHandle<CPropertyData>::adopt(new D());
}
// The owner is passed in at construction because such a value has no resource yet to take one
// from, and without an owner its fromStringW does nothing.
template <class D>
RefHandle<CPropertyData> makeOwned(ContentLookup* owner) {
    return RefHandle<CPropertyData>::adopt(new D(owner));
}

}  // namespace

// These names must match the type names in kPropertyTypeNames, which writeXml uses as element
// names; otherwise a written type could not be created again by its name.
CPropertyTypeRegistry::CPropertyTypeRegistry() {
    registerType(u"bool", &makePlain<CPropertyDataBool>);
    registerType(u"int", &makePlain<CPropertyDataInt>);
    registerType(u"float", &makePlain<CPropertyDataFloat>);
    registerType(u"color", &makePlain<CPropertyDataColor>);
    registerType(u"colorf", &makePlain<CPropertyDataColorf>);
    registerType(u"vector2d", &makePlain<CPropertyDataVector2d>);
    registerType(u"vector3d", &makePlain<CPropertyDataVector3d>);
    registerType(u"rect", &makePlain<CPropertyDataRect>);
    registerType(u"string", &makePlain<CPropertyDataString>);
    registerType(u"stringw", &makePlain<CPropertyDataStringW>);
    registerType(u"stringwArray", &makePlain<CPropertyDataStringWArray>);
    registerType(u"font", &makeOwned<CPropertyDataFont>);
    registerType(u"atlasTexture", &makeOwned<CPropertyDataAtlasTexture>);
    registerType(u"filePath", &makeOwned<CPropertyDataFilePath>);
    registerType(u"sound", &makeOwned<CPropertyDataSound>);
    registerType(u"properties", &makePlain<CPropertyDataProperties>);
}

RefHandle<CPropertyData> CPropertyTypeRegistry::create(const stringw& typeName, ContentLookup* owner) const {
    const u32 hash = hashText(typeName.c_str(), typeName.size());
    // This must be the same condition as in registerType. While it holds, every registered type is
    // in the table; once it fails, newer types are in the list alone.
    if (factories_.size() * 2 < kTableSize) {
        // Slots hold the list position plus one, so that 0 can mean free: the third type is stored
        // as 3 and found at factories_[2]. More than half of the slots are free, so the probe is
        // sure to end.
        for (u32 slot = hash % kTableSize; table_[slot] != 0; slot = (slot + 1) % kTableSize) {
            const Entry& entry = factories_[table_[slot] - 1u];
            if (entry.hash == hash && entry.name == typeName) return entry.factory(owner);
        }
        // A free slot ends the probe chain, which proves the name unknown. The result is then a
        // null handle that the caller has to check.
        return RefHandle<CPropertyData>();
    }
    for (const Entry& entry : factories_) {
        if (entry.hash == hash && entry.name == typeName) return entry.factory(owner);
    }
    return RefHandle<CPropertyData>();
}

bool CPropertyTypeRegistry::registerType(const stringw& typeName, Factory factory) {
    if (!factory) return false;
    const u32 hash = hashText(typeName.c_str(), typeName.size());
    for (const Entry& entry : factories_) {
        // The first registration of a name wins; a second is refused and changes nothing, so a
        // built-in type can't be replaced this way.
        if (entry.hash == hash && entry.name == typeName) return false;
    }
    factories_.push_back(Entry{hash, typeName, factory});
    // The table serves while it is at most half full; past that, the list
    // is searched as it is.
    if (factories_.size() * 2 < kTableSize) {
        u32 slot = hash % kTableSize;
        while (table_[slot] != 0) slot = (slot + 1) % kTableSize;
        // The size after the push is the new entry's position plus one, as create expects. It fits
        // in a u8 as long as kTableSize is at most 512, since at most 255 entries then pass the
        // test above.
        table_[slot] = static_cast<u8>(factories_.size());
    }
    return true;
}

CPropertyTypeRegistry& getPropertyTypeRegistry() {
    static CPropertyTypeRegistry registry;
    return registry;
}

// Assigns into the existing object, so references from getPropertyTypeRegistry stay valid. Types
// registered later are dropped, and the built-in ones are registered again by the constructor.
void resetPropertyTypeRegistry() { getPropertyTypeRegistry() = CPropertyTypeRegistry(); }

}  // namespace kyr
