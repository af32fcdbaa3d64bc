// Property values: the type registry, text forms of every type, XML elements,
// equality, interpolation and the content-holding values.
#include "engine/core/property_data.h"

#include "engine/core/file_path_resource.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "tests/support/fake_content.h"
#include "tests/support/log_capture.h"
#include "tests/support/xml_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr {
namespace {

// Builds values by type name, feeds them text or XML and compares what they write back, so most
// checks rest on the text forms. Table-driven tests name the current row in a trace, which makes a
// failing row easy to find. Interpolation is called on the start value and given the end, a
// separate target and t. The target begins with a recognisable value, so a write that should not
// happen shows up beside the returned flag. Content values run against a fake content store that
// records lookups, so the tests can tell a fetch from a reuse.
std::string utf8(const stringw& text) { return toUtf8(text); }
stringw wide(const char* text) { return fromUtf8(text); }

// Gives an empty handle when the registry does not know the name. The exact-name test relies on
// this; other callers must pass a known type before they dereference the result.
RefHandle<CPropertyData> make(const char* type, ContentLookup* owner = nullptr) {
    return getPropertyTypeRegistry().create(wide(type), owner);
}

// A value of the type read from text.
RefHandle<CPropertyData> parsed(const char* type, const char* text, ContentLookup* owner = nullptr) {
    // An unknown type comes back as the empty handle instead of crashing here. A caller that
    // dereferences the result directly must therefore name a registered type.
    RefHandle<CPropertyData> v = make(type, owner);
    if (v) v->fromString(stringc(text));
    return v;
}

TEST(PropertyTypeRegistry, KnowsTheSixteenTypesByExactName) {
    struct Row {
        const char* type;
        const char* className;
    };
    // In type id order, 1 to 16.
    const Row rows[] = {
        {"int", "CPropertyDataInt"},           {"bool", "CPropertyDataBool"},
        {"float", "CPropertyDataFloat"},       {"color", "CPropertyDataColor"},
        {"colorf", "CPropertyDataColorf"},     {"vector2d", "CPropertyDataVector2d"},
        {"vector3d", "CPropertyDataVector3d"}, {"rect", "CPropertyDataRect"},
        {"string", "CPropertyDataString"},     {"stringw", "CPropertyDataStringW"},
        {"stringwArray", "CPropertyDataStringWArray"}, {"properties", "CPropertyDataProperties"},
        {"atlasTexture", "CPropertyDataAtlasTexture"}, {"filePath", "CPropertyDataFilePath"},
        {"font", "CPropertyDataFont"},         {"sound", "CPropertyDataSound"},
    };
    // Ids start at 1 because 0 is the kind that all values answer to, as the isKindOf(0) check
    // below shows. The rows must stay in id order, since the id is counted and not stored in the
    // table.
    u32 id = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        RefHandle<CPropertyData> v = make(row.type);
        ASSERT_TRUE(v);
        // The handle must hold the only reference. A factory that kept or added one would show 2
        // here, and the value would then outlive its last handle.
        EXPECT_EQ(v->getReferenceCount(), 1);
        EXPECT_EQ(utf8(v->typeName()), row.type);
        EXPECT_EQ(utf8(v->className()), row.className);
        EXPECT_EQ(v->typeId(), id);
        EXPECT_TRUE(v->isKindOf(0));
        EXPECT_TRUE(v->isKindOf(id));
        // Asks for an id that is surely not the row's own: 2 for the int row and 1 for the others.
        // 17 below lies one past the last id.
        EXPECT_FALSE(v->isKindOf(id == 1 ? 2 : 1));
        EXPECT_FALSE(v->isKindOf(17));
        // A clone is a new value of the same class and content.
        RefHandle<CPropertyData> copy = v->clone();
        ASSERT_TRUE(copy);
        // The clone must be a separate object with a count of its own, or changing one value would
        // change the other.
        EXPECT_NE(copy.get(), v.get());
        EXPECT_EQ(copy->typeId(), id);
        EXPECT_EQ(copy->getReferenceCount(), 1);
        ++id;
    }
    // The names differ from real ones only by case, length or a trailing blank, so a lookup that
    // trims or ignores case would fail here.
    for (const char* unknown : {"Int", "integer", "", "int ", "Properties"}) {
        EXPECT_FALSE(make(unknown)) << unknown;
    }
}

// Uses a registry of its own, so the extra "seven" type does not reach the shared one that the
// other tests read. A newly constructed registry already knows the built-in types, which is why
// "int" is taken from the start.
TEST(PropertyTypeRegistry, FirstFactoryWinsAndOwnerReachesContentTypes) {
    CPropertyTypeRegistry registry;
    const auto makeFloat = [](ContentLookup*) { return CPropertyDataFloat::create(7.0f); };
    EXPECT_FALSE(registry.registerType(u"int", makeFloat));
    // A float factory was just offered under this name. Getting the int id back shows that the
    // refused registration did not replace the first one.
    EXPECT_EQ(registry.create(u"int", nullptr)->typeId(), kPropertyTypeInt);
    EXPECT_TRUE(registry.registerType(u"seven", makeFloat));
    EXPECT_EQ(registry.create(u"seven", nullptr)->toString(), "7");

    test::FakeContent content;
    for (const char* type : {"atlasTexture", "filePath"}) {
        SCOPED_TRACE(type);
        RefHandle<CPropertyData> v = registry.create(wide(type), &content);
        // The first letter picks the cast, because the two classes are reached through different
        // static types. Another type added to the loop needs its own branch, or static_cast would
        // view the object as the wrong class.
        ContentLookup* owner = type[0] == 'a' ? static_cast<CPropertyDataAtlasTexture&>(*v).getOwner()
                                              : static_cast<CPropertyDataFilePath&>(*v).getOwner();
        EXPECT_EQ(owner, &content);
    }
    // The temporary handle lives until the end of the full expression, so the value still exists
    // when its owner is read. Keeping the reference for a later statement would leave it dangling.
    EXPECT_EQ(static_cast<CPropertyDataFont&>(*registry.create(u"font", &content)).getOwner(), &content);
    EXPECT_EQ(static_cast<CPropertyDataSound&>(*registry.create(u"sound", &content)).getOwner(), &content);
}

// Every type's text read through both widths and written back.
TEST(PropertyData, TextForms) {
    // The text column is the normalised form, not an echo of the input. "  12abc" gives 12,
    // because blanks are skipped and reading stops at the first letter.
    struct Row {
        const char* type;
        const char* input;
        const char* text;
    };
    // Out-of-range numbers clamp and do not wrap: 99999999999 becomes 2147483647 and 1FFFFFFFF
    // becomes ffffffff. "0xff" stops at the x and gives zero. Vectors pass over characters that
    // cannot start a number, a leading point included, so ".5" gives 5 and not 0.5; absent
    // components are 0.
    const Row rows[] = {
        {"int", "42", "42"},
        {"int", "-7", "-7"},
        {"int", "  12abc", "12"},
        {"int", "+5", "5"},
        {"int", "abc", "0"},
        {"int", "99999999999", "2147483647"},
        {"bool", "true", "true"},
        {"bool", "True", "false"},
        {"bool", "1", "false"},
        {"bool", "true ", "false"},
        {"bool", "", "false"},
        {"float", "2.5", "2.5"},
        {"float", "3.0", "3"},
        {"float", "0", "0"},
        {"float", "-0.25", "-0.25"},
        {"float", "1.5e3", "1500"},
        {"float", "x", "0"},
        {"color", "ff00ff00", "ff00ff00"},
        {"color", "FF", "000000ff"},
        {"color", "0xff", "00000000"},
        {"color", "1FFFFFFFF", "ffffffff"},
        {"colorf", "1;0.5;0;1", "1;0.5;0;1"},
        {"colorf", "0.25", "0.25;0;0;0"},
        {"colorf", "", "0;0;0;0"},
        {"vector2d", "10, -4.5", "10;-4.5"},
        {"vector2d", "7", "7;0"},
        {"vector2d", "", "0;0"},
        {"vector2d", "(1; 2)", "1;2"},
        {"vector2d", ".5", "5;0"},
        {"vector3d", "10 -2.5", "10;-2.5;0"},
        {"vector3d", "1;2;3", "1;2;3"},
        {"rect", "1;2;3;4", "1;2;3;4"},
        {"rect", "-1,-2", "-1;-2;0;0"},
        {"string", "Walk Left", "Walk Left"},
        {"string", "", ""},
        {"stringw", "a;b", "a;b"},
        {"stringwArray", "abc", ""},
        {"properties", "abc", ""},
        // Content-holding values without an owner load nothing.
        {"atlasTexture", "a.png", ""},
        {"filePath", "a.txt", ""},
        {"font", "f.xml", ""},
        {"sound", "s.ogg", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " '" + row.input + "'");
        RefHandle<CPropertyData> narrowRead = make(row.type);
        RefHandle<CPropertyData> wideRead = make(row.type);
        ASSERT_TRUE(narrowRead);
        // The same input goes to two separate values, one per character width, so that a
        // difference between the narrow and the wide parser shows up as a different text.
        narrowRead->fromString(stringc(row.input));
        wideRead->fromStringW(wide(row.input));
        EXPECT_EQ(std::string(narrowRead->toString().c_str()), row.text);
        EXPECT_EQ(utf8(narrowRead->toStringW()), row.text);
        EXPECT_EQ(std::string(wideRead->toString().c_str()), row.text);
        // The written text reads back to an equal value.
        RefHandle<CPropertyData> again = make(row.type);
        again->fromString(narrowRead->toString());
        // Covers the ids below the string list, int to stringw, whose text carries their content.
        // The list, the nested set and the content values in this table write empty text, so
        // reading that back proves nothing about equality.
        if (narrowRead->typeId() < kPropertyTypeStringWArray) {
            EXPECT_TRUE(again->equals(*narrowRead));
        }
    }
}

// Numbers and flags are read from the characters themselves: a letter above
// 0x7F is never a digit, whatever its low byte (U+0431 ends in '1', U+0435
// in '5', U+0174 in 't'), and leading blanks are skipped for every type.
TEST(PropertyData, NumberTextReadsItsOwnCharactersAfterLeadingBlanks) {
    struct Row {
        const char* type;
        const char* input;
        const char* text;
    };
    const Row rows[] = {
        {"int", "5\u0431", "5"},
        {"int", "\u0431", "0"},
        {"float", "2.5\u0435", "2.5"},
        {"float", "1\u0435" "3", "1"},
        {"bool", "\u0174rue", "false"},
        {"bool", "\u0174", "false"},
        {"color", "f\u0431", "0000000f"},
        {"int", " 12", "12"},
        {"float", " 1.5", "1.5"},
        {"float", "\t-0.5", "-0.5"},
        {"bool", " true", "true"},
        {"bool", "\ttrue", "true"},
        {"color", " ff00ff00", "ff00ff00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " '" + row.input + "'");
        RefHandle<CPropertyData> wideRead = make(row.type);
        RefHandle<CPropertyData> narrowRead = make(row.type);
        ASSERT_TRUE(wideRead);
        wideRead->fromStringW(wide(row.input));
        // The narrow form sees the UTF-8 bytes of those letters. They are all 0x80 or above, so
        // they end the number too and both widths must agree.
        narrowRead->fromString(stringc(row.input));
        EXPECT_EQ(std::string(wideRead->toString().c_str()), row.text);
        EXPECT_EQ(std::string(narrowRead->toString().c_str()), row.text);
    }
}

TEST(PropertyData, ColourTextHoldsArgbInLowerCaseHex) {
    // Alpha comes first in the constructor as well as in the text: 255, 0, 255, 0 is written as
    // ff, 00, ff, 00.
    RefHandle<CPropertyData> green = CPropertyDataColor::create(color(255, 0, 255, 0));
    EXPECT_EQ(green->toString(), "ff00ff00");
    // Leading zeros are kept, so the text has eight digits even when alpha is small. Upper and
    // lower case are both accepted on reading, as the mixed text below shows.
    EXPECT_EQ(CPropertyDataColor::create(color(0x01020304u))->toString(), "01020304");
    RefHandle<CPropertyData> c = parsed("color", "80FFa0B0");
    EXPECT_EQ(static_cast<CPropertyDataColor&>(*c).value.value, 0x80FFA0B0u);
}

TEST(PropertyData, Equality) {
    struct Row {
        const char* type;
        const char* a;
        const char* b;
        bool equal;
    };
    // The near-miss numbers are chosen to survive rounding to f32. Neighbouring floats near 2 lie
    // about 2.4e-7 apart, so 2.000001 stays different from 2. Near 3, the value 3.0000005 is
    // stored about 4.8e-7 away, which is inside the vector3d tolerance, while 3.00001 is outside
    // it.
    const Row rows[] = {
        {"int", "3", "3", true},
        {"int", "3", "4", false},
        {"float", "0.5", "0.5", true},
        {"float", "0.5", "0.500001", false},
        {"vector2d", "1;2", "1;2.000001", false},
        // vector3d alone compares within 1e-6.
        {"vector3d", "1;2;3", "1;2;3.0000005", true},
        {"vector3d", "1;2;3", "1;2;3.00001", false},
        {"string", "ab", "ab", true},
        {"string", "ab", "Ab", false},
        {"stringw", "ab", "abc", false},
        {"rect", "1;2;3;4", "1;2;3;4", true},
        {"colorf", "1;1;1;1", "1;1;1;0.5", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.a + " / " + row.b);
        RefHandle<CPropertyData> a = make(row.type);
        RefHandle<CPropertyData> b = make(row.type);
        a->fromString(stringc(row.a));
        b->fromString(stringc(row.b));
        EXPECT_EQ(a->equals(*b), row.equal);
        // Asked in both directions, because the comparison runs on the left-hand value and must
        // not depend on which side that is.
        EXPECT_EQ(b->equals(*a), row.equal);
    }
    // Different types are never equal, even with the same text.
    EXPECT_FALSE(parsed("int", "1")->equals(*parsed("float", "1")));
    EXPECT_FALSE(parsed("string", "a")->equals(*parsed("stringw", "a")));

    // Lists are filled directly, since reading plain text into one leaves it empty, as the text
    // table shows.
    CPropertyDataStringWArray list;
    CPropertyDataStringWArray other;
    list.value.push_back(u"a");
    other.value.push_back(u"a");
    EXPECT_TRUE(list.equals(other));
    other.value.push_back(u"b");
    EXPECT_FALSE(list.equals(other));

    // Nested sets compare by identity, not content.
    auto nested = makeRef<PropertySet>();
    CPropertyDataProperties p1(nested);
    CPropertyDataProperties p2(nested);
    // This set is as empty as the first one, so a comparison by content would wrongly call p1 and
    // p3 equal.
    CPropertyDataProperties p3(makeRef<PropertySet>());
    EXPECT_TRUE(p1.equals(p2));
    EXPECT_FALSE(p1.equals(p3));
}

TEST(PropertyData, Interpolation) {
    struct Row {
        const char* type;
        const char* from;
        const char* to;
        // The target starts with a value other than the expected result wherever a write matters.
        // For strings it stays "c" below t = 1, which shows that nothing was written.
        const char* target;
        f32 t;
        const char* result;
        // The expected return value. For bool it depends on what the target held: at 0.999 the
        // result is false, which changes a true target but not a false one.
        bool written;
    };
    // Halfway from 0 to -3 is -1.5 and gives -1, where rounding down would give -2. The widest int
    // row has a difference of 4294967294, which does not fit a signed 32-bit number, so the step
    // cannot be computed in plain s32. Colour channels truncate as well: half of 255 is 127.5,
    // written as 7f.
    const Row rows[] = {
        // The integer step truncates toward zero.
        {"int", "0", "10", "5", 0.99f, "9", true},
        {"int", "0", "-3", "5", 0.5f, "-1", true},
        {"int", "-2147483647", "2147483647", "0", 1.0f, "2147483647", true},
        {"float", "0", "10", "1", 0.25f, "2.5", true},
        {"vector2d", "0;0", "10;-4", "1;1", 0.5f, "5;-2", true},
        {"vector3d", "0;0;2", "10;-4;4", "1;1;1", 0.5f, "5;-2;3", true},
        {"rect", "0;0;10;10", "10;10;30;30", "0;0;0;0", 0.5f, "5;5;20;20", true},
        {"color", "ffff0000", "000000ff", "0", 0.5f, "7f7f007f", true},
        // bool: only t exactly 1 gives the end value; the answer is whether it changed.
        {"bool", "false", "true", "true", 0.999f, "false", true},
        {"bool", "false", "true", "false", 0.999f, "false", false},
        {"bool", "false", "true", "false", 1.0f, "true", true},
        {"string", "a", "b", "c", 0.999f, "c", false},
        {"string", "a", "b", "c", 1.0f, "b", true},
        {"stringw", "a", "b", "c", 0.5f, "c", false},
        {"stringw", "a", "b", "c", 2.0f, "b", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.from + " -> " + row.to + " at " + std::to_string(row.t));
        RefHandle<CPropertyData> from = parsed(row.type, row.from);
        RefHandle<CPropertyData> to = parsed(row.type, row.to);
        RefHandle<CPropertyData> target = parsed(row.type, row.target);
        from->prepareInterpolation(*to);
        // The flag and the target are checked together; either alone could be right while the
        // other is wrong.
        EXPECT_EQ(from->interpolate(*to, *target, row.t), row.written);
        EXPECT_EQ(std::string(target->toString().c_str()), row.result);
        // Without a curve of its own the eased form is the plain one.
        if (row.type != std::string("int") && row.type != std::string("float") &&
            row.type != std::string("vector2d") && row.type != std::string("vector3d")) {
            // Needs a fresh target, because the first call may already have written the old one
            // and bool would then report no change.
            RefHandle<CPropertyData> eased = parsed(row.type, row.target);
            // The easing number 99 lies outside the curve table, as the eased float test shows.
            // Getting the plain result anyway proves that these types ignore the curve.
            EXPECT_EQ(from->interpolateEased(*to, *eased, row.t, 99), row.written);
            EXPECT_TRUE(eased->equals(*target));
        }
    }

    // colorf reaches both end colours exactly.
    const colorf a(0.1f, 0.2f, 0.3f, 0.4f);
    // Several of these decimals have no exact binary form, so stepping by the difference, a + (b -
    // a), may miss b by a rounding error. The checks below compare the ends exactly, not within a
    // tolerance.
    const colorf b(0.7f, 0.9f, 0.35f, 1.0f);
    RefHandle<CPropertyData> from = CPropertyDataColorf::create(a);
    RefHandle<CPropertyData> to = CPropertyDataColorf::create(b);
    RefHandle<CPropertyData> target = CPropertyDataColorf::create(colorf());
    EXPECT_TRUE(from->interpolate(*to, *target, 0.0f));
    EXPECT_EQ(static_cast<CPropertyDataColorf&>(*target).value, a);
    EXPECT_TRUE(from->interpolate(*to, *target, 1.0f));
    EXPECT_EQ(static_cast<CPropertyDataColorf&>(*target).value, b);

    // A string list is copied whole at the end.
    CPropertyDataStringWArray l1, l2, l3;
    // Only the end list has an entry, so the target's size tells whether the copy took place.
    l2.value.push_back(u"x");
    EXPECT_FALSE(l1.interpolate(l2, l3, 0.9f));
    EXPECT_EQ(l3.value.size(), 0u);
    EXPECT_TRUE(l1.interpolate(l2, l3, 1.0f));
    EXPECT_TRUE(l3.equals(l2));

    // Nested sets and file paths are never interpolated.
    CPropertyDataProperties p1(makeRef<PropertySet>()), p2(makeRef<PropertySet>()), p3;
    // Even t = 1, where the string types take the end value, leaves the target without a set.
    EXPECT_FALSE(p1.interpolate(p2, p3, 1.0f));
    EXPECT_FALSE(p3.value);
}

TEST(PropertyData, EasedInterpolation) {
    struct Row {
        const char* type;
        // Curve 0 leaves t as it is and curve 1 squares it. At 0.5 curve 1 gives 0.25, so a step
        // to 10;-4 ends at 2.5;-1.
        u32 easing;
        f32 t;
        const char* result;
        // Separates the two answers to an unknown curve: int and float write their start value and
        // return true, while the vectors keep the target and return false.
        bool written;
    };
    // From 0 (0;0) towards 10 (10;-4), target starting at 5 (1;1).
    const Row rows[] = {
        {"int", 0, 0.99f, "9", true},
        // Quad in at 0.5 gives 2.5, truncated.
        {"int", 1, 0.5f, "2", true},
        {"float", 1, 0.5f, "2.5", true},
        // A curve beyond the table gives the start value...
        {"int", 31, 0.5f, "0", true},
        {"float", 99, 0.5f, "0", true},
        // ...or leaves vectors alone.
        {"vector2d", 31, 0.5f, "1;1", false},
        {"vector3d", 0xFFFFFFFFu, 0.5f, "1;1;1", false},
        {"vector2d", 1, 0.5f, "2.5;-1", true},
        {"vector3d", 0, 1.0f, "10;-4;0", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " easing " + std::to_string(row.easing));
        // Vector rows share one three-part text. A vector2d reads the first two numbers and leaves
        // the third, so "1;1;1" starts it at 1;1.
        const bool vector = row.type[0] == 'v';
        RefHandle<CPropertyData> from = parsed(row.type, vector ? "0;0;0" : "0");
        RefHandle<CPropertyData> to = parsed(row.type, vector ? "10;-4;0" : "10");
        RefHandle<CPropertyData> target = parsed(row.type, vector ? "1;1;1" : "5");
        EXPECT_EQ(from->interpolateEased(*to, *target, row.t, row.easing), row.written);
        EXPECT_EQ(std::string(target->toString().c_str()), row.result);
    }
}

// Values of another type (an animator fed from a content file) are never
// written through.
TEST(PropertyData, InterpolatingMismatchedTypesWritesNothing) {
    RefHandle<CPropertyData> from = parsed("int", "0");
    RefHandle<CPropertyData> wrongEnd = parsed("float", "10");
    RefHandle<CPropertyData> target = parsed("int", "5");
    // The int start value must check the end's type before it reads it; reading a float object as
    // an int class would be undefined. The target keeps its 5 through both calls.
    EXPECT_FALSE(from->interpolate(*wrongEnd, *target, 0.5f));
    EXPECT_FALSE(from->interpolateEased(*wrongEnd, *target, 0.5f, 1));
    EXPECT_EQ(target->toString(), "5");
    RefHandle<CPropertyData> wrongTarget = parsed("string", "x");
    // Here the end matches and only the target has the wrong type, so the target needs a check of
    // its own. t = 1 is used because that is where a string could be written.
    EXPECT_FALSE(from->interpolate(*parsed("int", "10"), *wrongTarget, 1.0f));
    EXPECT_EQ(wrongTarget->toString(), "x");
}

TEST(PropertyData, XmlElements) {
    struct Row {
        const char* type;
        const char* value;
        const char* name;
        const char* xml;
    };
    // A newline is written as a character reference because an XML parser turns a literal one
    // inside an attribute into a space. Without that, the stringw row would not read back equal.
    const Row rows[] = {
        {"int", "42", "Count", "<int Name=\"Count\" Value=\"42\" />"},
        {"float", "2.5", "Speed", "<float Name=\"Speed\" Value=\"2.5\" />"},
        {"bool", "true", "Visible", "<bool Name=\"Visible\" Value=\"true\" />"},
        {"color", "ff00ff00", "Tint", "<color Name=\"Tint\" Value=\"ff00ff00\" />"},
        {"vector3d", "1;2;3", "Position", "<vector3d Name=\"Position\" Value=\"1;2;3\" />"},
        {"string", "a<b>&\"c\"", "Label", "<string Name=\"Label\" Value=\"a&lt;b&gt;&amp;&quot;c&quot;\" />"},
        {"stringw", "two\nlines", "Text", "<stringw Name=\"Text\" Value=\"two&#xA;lines\" />"},
        // Content without an owner has no name to write.
        {"font", "", "Font", "<font Name=\"Font\" Value=\"\" />"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        RefHandle<CPropertyData> v = parsed(row.type, row.value);
        test::XmlBuffer buffer;
        v->writeXml(buffer.writer(), stringc(row.name));
        EXPECT_EQ(buffer.text(), row.xml);

        RefHandle<XmlReader> reader = buffer.reader();
        // readXml works on the node the reader stands on, so the reader must first be moved to the
        // element. The same step comes before the other readXml calls in these tests.
        ASSERT_TRUE(test::readToElement(*reader));
        RefHandle<CPropertyData> back = make(row.type);
        back->readXml(*reader);
        EXPECT_TRUE(back->equals(*v));
    }

    // An absent "Value" reads as empty text.
    RefHandle<XmlReader> reader = test::xmlReaderFor("<int Name=\"a\" />");
    ASSERT_TRUE(test::readToElement(*reader));
    // Starts at 9, so a read that skipped the absent attribute would leave 9 behind. Empty text
    // parses to 0.
    RefHandle<CPropertyData> v = parsed("int", "9");
    v->readXml(*reader);
    EXPECT_EQ(v->toString(), "0");
}

TEST(PropertyData, StringListXml) {
    CPropertyDataStringWArray list;
    list.value.push_back(u"first");
    list.value.push_back(u"a \"quoted\" <one>");
    list.value.push_back(u"");
    test::XmlBuffer buffer;
    // A list has no single Value. It becomes an element with one stringw child per entry, and
    // empty strings keep a child too, so the count survives the round trip.
    list.writeXml(buffer.writer(), "Lines");
    EXPECT_EQ(buffer.text(),
              "<stringwArray Name=\"Lines\">\r\n"
              "\t<stringw Value=\"first\" />\r\n"
              "\t<stringw Value=\"a &quot;quoted&quot; &lt;one&gt;\" />\r\n"
              "\t<stringw Value=\"\" />\r\n"
              "</stringwArray>");

    CPropertyDataStringWArray back;
    // Reading must replace the old entries and not append to them; a leftover would make the lists
    // unequal.
    back.value.push_back(u"stale");
    RefHandle<XmlReader> reader = buffer.reader();
    ASSERT_TRUE(test::readToElement(*reader));
    back.readXml(*reader);
    EXPECT_TRUE(back.equals(list));

    // Any first attribute carries an entry; other elements are passed over;
    // reading stops at the list's end element.
    reader = test::xmlReaderFor(
        "<stringwArray Name=\"L\"><stringw Text=\"x\" Value=\"y\"/><other Value=\"z\"/><stringw Value=\"w\"/>"
        "</stringwArray><int Name=\"after\" Value=\"1\"/>");
    ASSERT_TRUE(test::readToElement(*reader));
    back.readXml(*reader);
    // The first child gives x from its Text attribute, although Value follows it. The element
    // called other adds nothing, which leaves x and w.
    ASSERT_EQ(back.value.size(), 2u);
    EXPECT_EQ(utf8(back.value[0]), "x");
    EXPECT_EQ(utf8(back.value[1]), "w");
    // Moving on must land on the int after the list. Had the list read past its end tag, this
    // element would already be gone.
    ASSERT_TRUE(test::readToElement(*reader));
    EXPECT_EQ(utf8(reader->getNodeName()), "int");

    // An empty element empties the list and reads nothing more.
    reader = test::xmlReaderFor("<stringwArray Name=\"L\" /><stringw Value=\"q\"/>");
    ASSERT_TRUE(test::readToElement(*reader));
    // A self-closing element has no end tag, so a loop waiting for one would run on and take "q"
    // as an entry. The list still holds two entries from the read above, which shows that it is
    // emptied.
    back.readXml(*reader);
    EXPECT_EQ(back.value.size(), 0u);
    ASSERT_TRUE(test::readToElement(*reader));
    EXPECT_EQ(utf8(reader->getNodeName()), "stringw");
}

TEST(PropertyData, NestedSetXml) {
    // Without a nested set nothing at all is written.
    CPropertyDataProperties none;
    test::XmlBuffer empty;
    none.writeXml(empty.writer(), "Inner");
    // An empty buffer means not even an empty element is left behind, so a reader of that text
    // finds no property called Inner.
    EXPECT_EQ(empty.text(), "");

    auto inner = makeRef<PropertySet>();
    inner->setInt("A", 1);
    CPropertyDataProperties value(inner);
    test::XmlBuffer buffer;
    value.writeXml(buffer.writer(), "Inner");
    EXPECT_EQ(buffer.text(),
              "<properties Name=\"Inner\">\r\n"
              "\t<int Name=\"A\" Value=\"1\" />\r\n"
              "</properties>");

    CPropertyDataProperties back;
    RefHandle<XmlReader> reader = buffer.reader();
    ASSERT_TRUE(test::readToElement(*reader));
    // The value starts without a set, so reading has to make one and fill it. The checks below
    // show that this new set has no owner.
    back.readXml(*reader);
    ASSERT_TRUE(back.value);
    EXPECT_EQ(back.value->getOwner(), nullptr);
    EXPECT_EQ(back.value->getCount(), 1u);
    EXPECT_EQ(back.value->getInt("A"), 1);
}

// A small content world: a texture strip walk0003.png ... walk0007.png in the
// folder "anim/", a font and a sound.
class ContentValues : public ::testing::Test {
protected:
    ContentValues() : content("anim/") {
        // The array is indexed by frame number, so slots 3 to 7 are filled and 0 to 2 stay null.
        // Passing -1 below makes a texture that has no frame number.
        for (s32 frame = 3; frame <= 7; ++frame) frames[frame] = content.addTexture("anim/walk", frame, ".png");
        still = content.addTexture("anim/still", -1, ".png");
        font = content.addResource(kContentFont, "anim/big.xml");
        sound = content.addResource(kContentSound, "anim/step.ogg");
    }

    // Names are given without the folder, as the content store resolves them against "anim/".
    // Making a value this way also adds a lookup to the record, so tests that count lookups clear
    // it afterwards.
    RefHandle<CPropertyDataAtlasTexture> texture(const char* name) {
        auto v = makeRef<CPropertyDataAtlasTexture>(&content);
        v->fromString(stringc(name));
        return v;
    }

    // Values keep a plain pointer to this object as their owner. Values made in a test body are
    // destroyed before the fixture, so the pointer stays valid for them.
    test::FakeContent content;
    // These pointers are borrowed. The content store holds one reference to the textures it added,
    // so a count of 1 means that no value uses the texture.
    test::FakeTexture* frames[8] = {};
    test::FakeTexture* still = nullptr;
    test::FakeResource* font = nullptr;
    test::FakeResource* sound = nullptr;
};

TEST_F(ContentValues, LoadAndNameThroughTheOwner) {
    auto atlas = texture("walk0003.png");
    EXPECT_EQ(atlas->getTexture(), frames[3]);
    ASSERT_EQ(content.lookups().size(), 1u);
    EXPECT_EQ(content.lookups()[0].type, kContentAtlasTexture);
    EXPECT_TRUE(content.lookups()[0].relative);
    // Named relative to the owner's current folder.
    EXPECT_EQ(atlas->toString(), "walk0003.png");
    // One reference belongs to the content store and one to the value.
    EXPECT_EQ(frames[3]->getReferenceCount(), 2);

    // Empty text keeps the texture; a missing one leaves the value empty.
    atlas->fromString("");
    EXPECT_EQ(atlas->getTexture(), frames[3]);
    atlas->fromString("missing.png");
    EXPECT_EQ(atlas->getTexture(), nullptr);
    EXPECT_EQ(atlas->getOwner(), &content);
    // The failed lookup must also release the old texture, which brings the count back to the
    // store's single reference.
    EXPECT_EQ(frames[3]->getReferenceCount(), 1);

    CPropertyDataFont f(&content);
    f.fromString("big.xml");
    EXPECT_EQ(f.getResource(), font);
    EXPECT_EQ(f.toString(), "big.xml");
    EXPECT_EQ(content.lookups().back().type, kContentFont);
    // Unlike a texture, a font read from empty text becomes empty.
    f.fromString("");
    EXPECT_EQ(f.getResource(), nullptr);

    CPropertyDataSound s(&content);
    s.fromStringW(u"step.ogg");
    EXPECT_EQ(s.getResource(), sound);
    EXPECT_EQ(content.lookups().back().type, kContentSound);

    // A value made from a resource takes the owner from its key.
    CPropertyDataFont fromResource(RefHandle<Resource>::share(font));
    EXPECT_EQ(fromResource.getOwner(), &content);
    // f became empty when it read empty text, so the two differ now and match only once f is given
    // the same font.
    EXPECT_FALSE(fromResource.equals(f));
    f.setResource(RefHandle<Resource>::share(font));
    EXPECT_TRUE(fromResource.equals(f));
}

TEST_F(ContentValues, FilePathsAreMadeNotLoaded) {
    CPropertyDataFilePath path(&content);
    path.fromString("");
    EXPECT_EQ(path.getResource(), nullptr);
    path.fromString("level1.dat");
    ASSERT_NE(path.getResource(), nullptr);
    // The file was not added to the store, yet the value has a resource: the path object is built
    // from the text without asking for content.
    EXPECT_TRUE(content.lookups().empty());
    auto* resource = static_cast<FilePathResource*>(path.getResource());
    EXPECT_EQ(resource->contentType(), fourcc("fpth"));
    EXPECT_EQ(resource->getContentFlags(), 2u);
    // The resource keeps the full path with the current folder in front, and toString below takes
    // that folder off again. Text therefore stays relative while the resource does not.
    EXPECT_EQ(utf8(resource->getPath()), "anim/level1.dat");
    EXPECT_EQ(contentOwner(resource->getResourceKey()), &content);
    EXPECT_FALSE(resource->clone());
    EXPECT_EQ(path.toString(), "level1.dat");

    // A clone shares the path; it is never interpolated.
    RefHandle<CPropertyData> copy = path.clone();
    // The resource refuses to be cloned, as checked above, so the copied value has to share it.
    EXPECT_TRUE(copy->equals(path));
    CPropertyDataFilePath target(&content);
    EXPECT_FALSE(path.interpolate(*copy, target, 1.0f));
    EXPECT_EQ(target.getResource(), nullptr);

    // Without an owner the text is ignored.
    CPropertyDataFilePath orphan;
    orphan.fromString("x.dat");
    EXPECT_EQ(orphan.getResource(), nullptr);
}

TEST_F(ContentValues, ClonesShareContentAndKeepTheOwner) {
    CPropertyDataSound empty(&content);
    RefHandle<CPropertyData> emptyCopy = empty.clone();
    // An empty value has no resource key from which the owner could be taken, so clone must carry
    // the owner across itself.
    EXPECT_EQ(static_cast<CPropertyDataSound&>(*emptyCopy).getOwner(), &content);

    auto from = texture("walk0003.png");
    auto to = texture("walk0007.png");
    from->prepareInterpolation(*to);
    ASSERT_EQ(from->getFrames().size(), 5u);
    // Taken after the preparation, so it already includes the reference held by the prepared list.
    // The clone copies that list and adds exactly one more, which goes away with the clone.
    const s32 before = frames[5]->getReferenceCount();
    RefHandle<CPropertyData> copy = from->clone();
    auto& texCopy = static_cast<CPropertyDataAtlasTexture&>(*copy);
    EXPECT_EQ(texCopy.getTexture(), frames[3]);
    EXPECT_EQ(texCopy.getFrames().size(), 5u);
    EXPECT_EQ(frames[5]->getReferenceCount(), before + 1);
    EXPECT_TRUE(copy->equals(*from));
    copy = nullptr;
    EXPECT_EQ(frames[5]->getReferenceCount(), before);
}

TEST_F(ContentValues, AtlasFramesStepBetweenNumberedTextures) {
    auto from = texture("walk0003.png");
    auto to = texture("walk0007.png");
    from->prepareInterpolation(*to);
    // Entry k is frame 3 + k, fetched by full name, not relative.
    ASSERT_EQ(from->getFrames().size(), 5u);
    for (u32 k = 0; k < 5; ++k) EXPECT_EQ(from->getFrames()[k].get(), frames[3 + k]) << k;
    EXPECT_EQ(content.lookups().back().name, "anim/walk0007.png");
    EXPECT_FALSE(content.lookups().back().relative);

    struct Row {
        f32 t;
        s32 frame;
        bool changed;
    };
    // The frame is 3 + 4t, truncated: 0.74 gives 5.96 and so 5, 0.75 gives 6, and 0.99 still gives
    // 6. The rows share one target, so their order matters; the second one reports no change
    // because frame 5 is already there.
    const Row rows[] = {{0.5f, 5, true}, {0.5f, 5, false}, {0.0f, 3, true}, {0.74f, 5, true},
                        {0.75f, 6, true}, {1.0f, 7, true}, {0.99f, 6, true}};
    CPropertyDataAtlasTexture target(&content);
    // Drops the lookups made while loading and preparing, so the check after the loop covers only
    // the steps themselves.
    content.clearLookups();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.t);
        EXPECT_EQ(from->interpolate(*to, target, row.t), row.changed);
        EXPECT_EQ(target.getTexture(), frames[row.frame]);
    }
    // All from the prepared list.
    EXPECT_TRUE(content.lookups().empty());

    // Backwards, and without a prepared list: fetched by name on the way.
    auto back = texture("walk0007.png");
    content.clearLookups();
    // Frame 7 towards 3 at 0.5 gives 5. The target still holds frame 6 from the last row, so this
    // counts as a change.
    EXPECT_TRUE(back->interpolate(*from, target, 0.5f));
    EXPECT_EQ(target.getTexture(), frames[5]);
    ASSERT_EQ(content.lookups().size(), 1u);
    // The name is put together from the stem, the number padded to four digits and the extension.
    // It already contains the folder, so it must not be looked up as relative.
    EXPECT_EQ(content.lookups()[0].name, "anim/walk0005.png");
    EXPECT_FALSE(content.lookups()[0].relative);
    // The target already holds frame 5, so the same step now reports no change.
    EXPECT_FALSE(back->interpolate(*from, target, 0.5f));

    // Equal frames prepare an empty list.
    auto same = texture("walk0003.png");
    same->prepareInterpolation(*texture("walk0003.png"));
    EXPECT_EQ(same->getFrames().size(), 0u);

    // A texture without a frame number is not stepped.
    auto plain = texture("still.png");
    plain->prepareInterpolation(*to);
    EXPECT_EQ(plain->getFrames().size(), 0u);
    // Only one side has a frame number, so there is nothing to count through. The start texture
    // stands until t reaches 1, then the end texture takes over.
    EXPECT_TRUE(plain->interpolate(*to, target, 0.5f));
    EXPECT_EQ(target.getTexture(), still);
    EXPECT_TRUE(plain->interpolate(*to, target, 1.0f));
    EXPECT_EQ(target.getTexture(), frames[7]);

    // A missing frame on the way empties the target.
    auto gap = texture("walk0003.png");
    // Built from a texture and not from text, with frame number 13. Frames 8 to 12 are not in the
    // store.
    auto far = makeRef<CPropertyDataAtlasTexture>(RefHandle<FramedTexture>::share(
        content.add(kContentAtlasTexture, "anim/walk0013.png",
                    makeRef<test::FakeTexture>(&content, u"anim/walk0013.png", 13, u"anim/walk", u".png"))));
    // 3 to 13 at 0.5 asks for frame 8, which cannot be found. The target loses the frame 7 it
    // held, and this counts as a change.
    EXPECT_TRUE(gap->interpolate(*far, target, 0.5f));
    EXPECT_EQ(target.getTexture(), nullptr);
    EXPECT_EQ(content.lookups().back().name, "anim/walk0008.png");
}

TEST_F(ContentValues, FontAndSoundSwitchAtTheEnd) {
    auto other = content.addResource(kContentFont, "anim/small.xml");
    CPropertyDataFont from(RefHandle<Resource>::share(font));
    CPropertyDataFont to(RefHandle<Resource>::share(other));
    CPropertyDataFont target(&content);
    // Unlike a string, which leaves the target alone below t = 1, a font writes its start value.
    // The empty target takes it here, and the call at 0.6 returns false because the font is
    // already there.
    EXPECT_TRUE(from.interpolate(to, target, 0.3f));
    EXPECT_EQ(target.getResource(), font);
    EXPECT_FALSE(from.interpolate(to, target, 0.6f));
    EXPECT_TRUE(from.interpolateEased(to, target, 1.0f, 5));
    EXPECT_EQ(target.getResource(), other);
}

TEST_F(ContentValues, MissingContentIsNotLogged) {
    // Must exist before the reads below, or their messages would not be captured and the final
    // check would prove nothing.
    test::LogCapture log;
    CPropertyDataSound s(&content);
    s.fromString("nothing.ogg");
    auto atlas = texture("nothing.png");
    EXPECT_EQ(s.getResource(), nullptr);
    EXPECT_EQ(atlas->getTexture(), nullptr);
    EXPECT_TRUE(log.entries().empty());
}

TEST(PropertyData, MakersAndTextHelpers) {
    RefHandle<CPropertyData> v = CPropertyDataInt::create(3);
    EXPECT_EQ(v->getReferenceCount(), 1);
    EXPECT_EQ(CPropertyDataBool::create(true)->toString(), "true");
    EXPECT_EQ(CPropertyDataVector2d::create(vector2d(1.5f, -2.0f))->toString(), "1.5;-2");
    // 0.1f is written in its short form, not as the digits of the nearest binary value, which
    // would be about 0.100000001.
    EXPECT_EQ(CPropertyDataVector3d::create(vector3d(0.0f, 0.1f, 100.0f))->toString(), "0;0.1;100");
    EXPECT_EQ(CPropertyDataString::createFromNameId(NameId(stringc("Walk")))->toString(), "Walk");
    EXPECT_EQ(CPropertyDataString::createFromNameId(NameId())->toString(), "");
    RefHandle<CPropertyData> w = makeStringWProperty(u"h\u00e9");
    EXPECT_EQ(utf8(w->toStringW()), "h\u00e9");
    EXPECT_EQ(w->typeId(), kPropertyTypeStringW);

    // An empty handle is accepted by the text helpers and gives empty text or an empty name, so
    // their callers need no null check first.
    const RefHandle<CPropertyData> none;
    EXPECT_EQ(propertyValueToStringc(none), "");
    EXPECT_EQ(utf8(propertyValueToStringW(none)), "");
    EXPECT_EQ(utf8(getStringWProperty(none)), "");
    EXPECT_TRUE(propertyValueToNameId(none).empty());
    EXPECT_TRUE(propertyValueToNameId(CPropertyDataString::create("")).empty());
    // The name comes from the value's text form, so non-string types work too: the int 12 becomes
    // the name "12". Empty text gives an empty name, the same as having no value.
    EXPECT_EQ(propertyValueToNameId(CPropertyDataInt::create(12)), NameId(stringc("12")));
    EXPECT_EQ(utf8(propertyValueToStringW(CPropertyDataFloat::create(0.5f))), "0.5");
}

}  // namespace
}  // namespace kyr
