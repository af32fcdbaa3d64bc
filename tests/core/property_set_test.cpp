// Property sets: entries by name and position, duplicates, cloning in depth,
// typed accessors, and the XML form of every value type.
#include "engine/core/property_set.h"

#include "engine/core/file_path_resource.h"
#include "engine/core/text_convert.h"
#include "tests/support/fake_content.h"
#include "tests/support/log_capture.h"
#include "tests/support/xml_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr {
namespace {

// Drives a PropertySet through its public calls and compares the outcome with exact XML text,
// entry counts and object addresses. Sets are written through written and read through readSet,
// while names flattens the entry order into one string that a single comparison can check. A
// reader has to stand on the set's own element before readXml runs; readSet does that step, and
// tests that call readXml directly do it themselves. Where content names must resolve, a
// FakeContent acts as the owner. The type registry is shared by the whole process, so the test
// that registers a type also resets it.
std::string utf8(const stringw& text) { return toUtf8(text); }

// A failed write is recorded as a test failure here, but whatever text was produced is still
// returned. The declaration line is left out, and an empty element name makes the wrapper
// "Properties".
std::string written(const PropertySet& set, bool wrap = true, const stringw& element = stringw()) {
    test::XmlBuffer buffer;
    EXPECT_TRUE(set.writeXml(buffer.writerPointer(), false, element, wrap));
    return buffer.text();
}

// Reads a set from a document whose first element is the set's element.
RefHandle<PropertySet> readSet(const std::string& document, ContentLookup* owner = nullptr, bool* ok = nullptr) {
    auto set = makeRef<PropertySet>(owner);
    RefHandle<XmlReader> reader = test::xmlReaderFor(document);
    // The fatal ASSERT macros need a function returning void, so this helper can only use EXPECT
    // and carries on after a failure.
    EXPECT_TRUE(test::readToElement(*reader));
    const bool result = set->readXml(reader.get(), true, stringw());
    // The result is handed out rather than checked, because some callers expect the read to fail.
    // Callers that pass no ok pointer notice a failure only through the contents of the set.
    if (ok) *ok = result;
    return set;
}

// Entries without a value are listed too, and duplicates appear once per entry. An empty set gives
// an empty string.
std::string names(const PropertySet& set) {
    std::string out;
    for (u32 i = 0; i < set.getCount(); ++i) {
        if (i) out += ",";
        out += set.getName(i).c_str();
    }
    return out;
}

TEST(PropertySet, EntriesByNameAndPosition) {
    auto set = makeRef<PropertySet>();
    RefHandle<CPropertyData> three = CPropertyDataInt::create(3);
    set->add("Speed", three);
    // One reference belongs to the local handle and one to the set, which shows that add keeps the
    // object itself and not a copy.
    EXPECT_EQ(three->getReferenceCount(), 2);
    set->set("Label", CPropertyDataString::create("go"));
    // A null value still takes a position and counts as an entry.
    set->add("Empty", nullptr);
    EXPECT_EQ(names(*set), "Speed,Label,Empty");
    EXPECT_EQ(set->indexOf("Label"), 1);
    EXPECT_EQ(set->indexOf("label"), -1);
    EXPECT_EQ(set->get("Speed").get(), three.get());
    // A null result does not tell an entry without a value from a missing name; both of these
    // lines get the same answer.
    EXPECT_FALSE(set->get("Empty"));
    EXPECT_FALSE(set->get("Absent"));

    EXPECT_EQ(set->valueAt(0).get(), three.get());
    EXPECT_FALSE(set->valueAt(3));
    // This is what the -1 of indexOf becomes when converted to u32, so a failed lookup passed
    // straight on gives null instead of reading out of range.
    EXPECT_FALSE(set->valueAt(0xFFFFFFFFu));
    set->setValueAt(2, CPropertyDataBool::create(true));
    // Position 3 is one past the last entry. The call is ignored and appends nothing, so the count
    // below stays at 3.
    set->setValueAt(3, CPropertyDataBool::create(true));
    EXPECT_EQ(set->getCount(), 3u);
    EXPECT_TRUE(set->getBool("Empty"));

    // set replaces the value in place, releasing the old one.
    set->set("Speed", CPropertyDataInt::create(4));
    EXPECT_EQ(three->getReferenceCount(), 1);
    EXPECT_EQ(set->getInt("Speed"), 4);
    EXPECT_EQ(set->getCount(), 3u);
}

TEST(PropertySet, DuplicateNamesKeepBothEntries) {
    auto set = makeRef<PropertySet>();
    set->add("A", CPropertyDataInt::create(1));
    set->add("B", CPropertyDataInt::create(2));
    set->add("A", CPropertyDataInt::create(3));
    EXPECT_EQ(set->getCount(), 3u);
    // The name stands at positions 0 and 2, and lookup answers with the later one.
    EXPECT_EQ(set->indexOf("A"), 2);
    EXPECT_EQ(set->getInt("A"), 3);
    // set reaches the later entry only.
    set->set("A", CPropertyDataInt::create(30));
    EXPECT_EQ(set->valueAt(0)->toString(), "1");
    EXPECT_EQ(set->valueAt(2)->toString(), "30");
    // Both are written, in order; both come back, the later one found.
    const std::string xml = written(*set);
    EXPECT_EQ(xml,
              "<Properties>\r\n"
              "\t<int Name=\"A\" Value=\"1\" />\r\n"
              "\t<int Name=\"B\" Value=\"2\" />\r\n"
              "\t<int Name=\"A\" Value=\"30\" />\r\n"
              "</Properties>\r\n");
    // Reading has to append entries. If it replaced by name, the second "A" would overwrite the
    // first and the names would come back as "A,B".
    RefHandle<PropertySet> back = readSet(xml);
    EXPECT_EQ(names(*back), "A,B,A");
    EXPECT_EQ(back->indexOf("A"), 2);
    EXPECT_EQ(back->getInt("A"), 30);
}

// Names are found by hash: sets small enough to be searched entry by entry
// and sets large enough for the hash table give the same answers, the later
// of two entries of a name winning, also across a clone and after the set
// was emptied and filled again.
TEST(PropertySet, LookupsAgreeAtEverySize) {
    // The second entries raise the totals to 4, 22, 23, 54 and 400, so the sets cover both small
    // and large sizes.
    for (u32 count : {3u, 16u, 17u, 40u, 300u}) {
        SCOPED_TRACE(count);
        auto set = makeRef<PropertySet>();
        for (int round = 0; round < 2; ++round) {
            // In the second round this empties a filled set. A name index that kept positions from
            // the first round would give wrong answers in the checks below.
            set->removeAllEntries();
            EXPECT_EQ(set->getCount(), 0u);
            for (u32 i = 0; i < count; ++i) {
                set->add(stringc("key") + stringc(static_cast<s32>(i)), CPropertyDataInt::create(static_cast<s32>(i)));
            }
            // A second entry for every third name.
            for (u32 i = 0; i < count; i += 3) {
                // These come after all the first entries, so the pair for i lies at positions i
                // and count + i / 3. With count 40, "key6" is at 6 and 42, and the lookup must
                // give 1006.
                set->add(stringc("key") + stringc(static_cast<s32>(i)), CPropertyDataInt::create(1000 + static_cast<s32>(i)));
            }
            // The copy is taken before set() changes "key0" further down, which is why it must
            // still answer 1000 there.
            RefHandle<PropertySet> copy = set->clone();
            for (const PropertySet* s : {set.get(), copy.get()}) {
                for (u32 i = 0; i < count; ++i) {
                    const stringc name = stringc("key") + stringc(static_cast<s32>(i));
                    const s32 expected = i % 3 == 0 ? static_cast<s32>(1000 + i) : static_cast<s32>(i);
                    ASSERT_EQ(s->getInt(name), expected) << name.c_str();
                    // The C string and stringc forms of the lookup must agree on the position.
                    ASSERT_EQ(s->indexOf(name.c_str()), s->indexOf(name));
                    // Maps the found position back to its name, so an index pointing at a wrong
                    // entry is caught even if the values happened to match.
                    ASSERT_EQ(s->getName(static_cast<u32>(s->indexOf(name))), name);
                }
                // Near misses: the empty name, a mere prefix, another case, a trailing space, and
                // a number beyond the largest set.
                for (const char* absent : {"", "key", "Key0", "key0 ", "key99999"}) {
                    EXPECT_EQ(s->indexOf(absent), -1) << absent;
                    EXPECT_FALSE(s->get(absent)) << absent;
                }
            }
            // set() replaces the winning entry in place.
            set->set("key0", CPropertyDataInt::create(-1));
            EXPECT_EQ(set->getInt("key0"), -1);
            EXPECT_EQ(copy->getInt("key0"), 1000);
        }
    }
}

TEST(PropertySet, TypedAccessorsCheckTheKind) {
    auto set = makeRef<PropertySet>();
    set->setInt("Count", 5);
    set->setBool("On", true);
    set->setStringW("Title", u"Caf\u00e9");
    set->set("Ratio", CPropertyDataFloat::create(0.5f));
    struct Row {
        const char* name;
        bool asBool;
        s32 asInt;
        const char* text;
    };
    // Typed reads do not convert: true read as an int gives 0, not 1, and 5 read as a bool gives
    // false. Text reads do convert any of these values, and the wide title comes back with its
    // accented letter as the single byte E9, not as UTF-8.
    const Row rows[] = {
        {"Count", false, 5, "5"},
        {"On", true, 0, "true"},
        {"Ratio", false, 0, "0.5"},
        {"Title", false, 0, "Caf\xe9"},
        {"Absent", false, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(set->getBool(row.name), row.asBool);
        EXPECT_EQ(set->getInt(row.name), row.asInt);
        EXPECT_EQ(std::string(set->getText(row.name).c_str()), row.text);
    }
    // Reading the title as narrow text leaves the stored value as wide text.
    EXPECT_EQ(set->get("Title")->typeId(), kPropertyTypeStringW);
}

TEST(PropertySet, WritingTheWrapperAndItsAbsence) {
    auto set = makeRef<PropertySet>();
    // An empty set is written as a pair of tags and not as one self-closing element. Reading
    // accepts both forms.
    EXPECT_EQ(written(*set), "<Properties>\r\n</Properties>\r\n");
    EXPECT_EQ(written(*set, true, u"Template"), "<Template>\r\n</Template>\r\n");
    // Without the wrapper an empty set leaves no output at all, and the write still counts as
    // successful.
    EXPECT_EQ(written(*set, false), "");

    set->setInt("Speed", 3);
    set->add("Ghost", nullptr);
    // "Ghost" has no value and so leaves no trace in the XML. The entry has no tab because there
    // is no element around it.
    EXPECT_EQ(written(*set, false), "<int Name=\"Speed\" Value=\"3\" />\r\n");
    EXPECT_FALSE(set->writeXml(nullptr, true, stringw(), true));

    test::XmlBuffer buffer;
    EXPECT_TRUE(set->writeXml(buffer.writerPointer(), true, stringw(), true));
    EXPECT_EQ(buffer.text(),
              "<?xml version=\"1.0\"?>\r\n<Properties>\r\n\t<int Name=\"Speed\" Value=\"3\" />\r\n</Properties>\r\n");

    // Room for the header and the opening tag only: the failed write is the
    // caller's answer.
    test::LogCapture log;
    // A file of fixed size that cannot hold the whole document, so the write has to fail partway
    // through.
    auto small = RefHandle<IOutputFile>::adopt(new MemoryFile(new u8[80], 80, u"small.xml", true));
    auto writer = RefHandle<XmlWriter>::adopt(createXmlWriterFromFile(small.get()));
    EXPECT_FALSE(set->writeXml(writer.get(), true, stringw(), true));
    EXPECT_TRUE(log.hasLine("ERR: Could not write XML file: small.xml"));
}

TEST(PropertySet, ReadingEntries) {
    // The names and rewritten fields differ where an entry was kept without a value: the widget
    // row lists "W,N" but writes back only N.
    struct Row {
        const char* document;
        bool ok;
        const char* names;
        const char* rewritten;  // the set written back without a wrapper
    };
    // Attribute names are case sensitive, so the bool with a lower-case "name" counts as having no
    // name and is dropped. A dropped entry does not make the read fail.
    const Row rows[] = {
        {"<Properties />", true, "", ""},
        {"<Properties></Properties>", true, "", ""},
        {"<Properties><int Name=\"Speed\" Value=\"3\"/></Properties>", true, "Speed",
         "<int Name=\"Speed\" Value=\"3\" />\r\n"},
        // An unknown type keeps its name without a value, and is not written.
        {"<Properties><widget Name=\"W\" Value=\"1\"/><int Name=\"N\" Value=\"2\"/></Properties>", true, "W,N",
         "<int Name=\"N\" Value=\"2\" />\r\n"},
        // Without a name, or with an empty one, nothing is added.
        {"<Properties><int Value=\"1\"/><int Name=\"\" Value=\"2\"/><bool name=\"x\" Value=\"true\"/></Properties>",
         true, "", ""},
        // Text, comments and stray end elements are passed over; the set's
        // end element ends the reading.
        {"<Properties>text<!-- c --></int><float Name=\"F\" Value=\"1.5\"></float></Properties>"
         "<int Name=\"After\" Value=\"1\"/>",
         true, "F", "<float Name=\"F\" Value=\"1.5\" />\r\n"},
        // Another element name fails and leaves the set empty.
        {"<Settings><int Name=\"A\" Value=\"1\"/></Settings>", false, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.document);
        bool ok = false;
        RefHandle<PropertySet> set = readSet(row.document, nullptr, &ok);
        EXPECT_EQ(ok, row.ok);
        EXPECT_EQ(names(*set), row.names);
        // Writing without the wrapper leaves only the entries to compare, so a set left empty by a
        // failed read gives an empty string.
        EXPECT_EQ(written(*set, false), row.rewritten);
    }

    // Reading replaces what the set held, even when the read fails.
    auto set = makeRef<PropertySet>();
    set->setInt("Old", 1);
    RefHandle<XmlReader> reader = test::xmlReaderFor("<Other />");
    ASSERT_TRUE(test::readToElement(*reader));
    EXPECT_FALSE(set->readXml(reader.get(), true, stringw()));
    EXPECT_EQ(set->getCount(), 0u);
    // The old name must be gone from lookup as well as from the count.
    EXPECT_EQ(set->indexOf("Old"), -1);
    // Without the name test any element is taken.
    set->setInt("Old", 1);
    reader = test::xmlReaderFor("<Other><int Name=\"New\" Value=\"2\"/></Other>");
    ASSERT_TRUE(test::readToElement(*reader));
    EXPECT_TRUE(set->readXml(reader.get(), false, u"Other"));
    EXPECT_EQ(names(*set), "New");
    EXPECT_FALSE(set->readXml(nullptr, false, stringw()));
}

// Types registered with the process registry are read like the stock ones.
TEST(PropertySet, ReadsRegisteredTypes) {
    const std::string document = "<Properties><percent Name=\"P\" Value=\"50\"/></Properties>";
    // Before registration the entry is read without a value, which get reports as null.
    EXPECT_FALSE(readSet(document)->get("P"));
    // The creator is given the set's owner, which this type has no use for. It makes an ordinary
    // float, so "50" is parsed and printed by the float value.
    EXPECT_TRUE(getPropertyTypeRegistry().registerType(u"percent", [](ContentLookup*) {
        return CPropertyDataFloat::create(0.0f);
    }));
    RefHandle<PropertySet> set = readSet(document);
    ASSERT_TRUE(set->get("P"));
    EXPECT_EQ(set->getText("P"), "50");
    // The registry outlives this test, so "percent" would stay known to later tests without the
    // reset. The last check shows that the stock types are still there afterwards.
    resetPropertyTypeRegistry();
    EXPECT_FALSE(readSet(document)->get("P"));
    EXPECT_TRUE(readSet("<Properties><int Name=\"I\" Value=\"1\"/></Properties>")->get("I"));
}

// One value of every type, written and read back through the same owner.
TEST(PropertySet, EveryTypeSurvivesItsXmlForm) {
    // The prefix is the folder that content names are relative to: the row "title.xml" finds
    // "ui/title.xml".
    test::FakeContent content("ui/");
    // In the rows this texture is "button0002.png": its base name, the number padded to four
    // digits, and the extension.
    content.addTexture("ui/button", 2, ".png");
    content.addResource(kContentFont, "ui/title.xml");
    content.addResource(kContentSound, "ui/click.wav");

    auto set = makeRef<PropertySet>(&content);
    struct Row {
        const char* type;
        const char* name;
        const char* text;
    };
    // Each text must already be in the form its value prints, since it is compared unchanged after
    // parsing. The string rows hold markup characters, quotes and a line break, so they come back
    // intact only if the XML escapes them.
    const Row rows[] = {
        {"int", "Count", "-42"},
        {"bool", "Visible", "true"},
        {"float", "Speed", "2.125"},
        {"color", "Tint", "80ff0010"},
        {"colorf", "Glow", "0.5;0.25;1;0.75"},
        {"vector2d", "Size", "640;-480.5"},
        {"vector3d", "Position", "1;2;-3"},
        {"rect", "Bounds", "0;0;32;16"},
        {"string", "State", "Open & <shut>"},
        {"stringw", "Caption", "Line one\nline \"two\""},
        {"atlasTexture", "Image", "button0002.png"},
        {"filePath", "Level", "levels/one.dat"},
        {"font", "Font", "title.xml"},
        {"sound", "Click", "click.wav"},
    };
    for (const Row& row : rows) {
        RefHandle<CPropertyData> v = getPropertyTypeRegistry().create(fromUtf8(row.type), &content);
        v->fromStringW(fromUtf8(row.text));
        // Guards the comparison after the round trip. A value that failed to parse or to find its
        // content could otherwise match an equally empty one read back.
        ASSERT_EQ(utf8(v->toStringW()), row.text) << row.type;
        set->add(stringc(row.name), v);
    }
    auto list = makeRef<CPropertyDataStringWArray>();
    list->value.push_back(u"one");
    list->value.push_back(u"t\u00e9o");
    set->add("Lines", RefHandle<CPropertyData>(list));
    auto inner = makeRef<PropertySet>();
    inner->setInt("Depth", 1);
    auto innermost = makeRef<PropertySet>();
    innermost->setStringW("Leaf", u"x");
    inner->add("Deeper", RefHandle<CPropertyData>(makeRef<CPropertyDataProperties>(innermost)));
    set->add("Nested", RefHandle<CPropertyData>(makeRef<CPropertyDataProperties>(inner)));
    // Placed after the nested set on purpose: it is read back only if the inner end element closes
    // the inner set and not the outer one.
    set->setInt("Last", 7);

    test::XmlBuffer buffer;
    ASSERT_TRUE(set->writeXml(buffer.writerPointer(), true, stringw(), true));
    const std::string xml = buffer.text();
    EXPECT_NE(xml.find("\t<int Name=\"Count\" Value=\"-42\" />\r\n"), std::string::npos) << xml;
    // Array elements carry a value but no name, and they are indented one tab deeper than their
    // entry.
    EXPECT_NE(xml.find("\t<stringwArray Name=\"Lines\">\r\n\t\t<stringw Value=\"one\" />\r\n"), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("\t<properties Name=\"Nested\">\r\n\t\t<int Name=\"Depth\" Value=\"1\" />\r\n"
                       "\t\t<properties Name=\"Deeper\">\r\n\t\t\t<stringw Name=\"Leaf\" Value=\"x\" />\r\n"
                       "\t\t</properties>\r\n\t</properties>\r\n"),
              std::string::npos)
        << xml;

    RefHandle<XmlReader> reader = buffer.reader();
    ASSERT_TRUE(test::readToElement(*reader));
    auto back = makeRef<PropertySet>(&content);
    ASSERT_TRUE(back->readXml(reader.get(), true, stringw()));
    // The loop below pairs entries by position, so it makes sense only if names and order agree.
    ASSERT_EQ(names(*back), names(*set));
    for (u32 i = 0; i < set->getCount(); ++i) {
        SCOPED_TRACE(set->getName(i).c_str());
        RefHandle<CPropertyData> original = set->valueAt(i);
        RefHandle<CPropertyData> read = back->valueAt(i);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->typeId(), original->typeId());
        EXPECT_EQ(utf8(read->toStringW()), utf8(original->toStringW()));
        // Plain values compare equal; shared content is the very same object;
        // nested sets are new sets.
        if (original->typeId() != kPropertyTypeFilePath && original->typeId() != kPropertyTypeProperties) {
            EXPECT_TRUE(read->equals(*original));
        }
    }
    // A file path is made afresh under the same absolute path.
    EXPECT_EQ(utf8(static_cast<FilePathResource&>(
                       *static_cast<CPropertyDataFilePath&>(*back->get("Level")).getResource())
                       .getPath()),
              "ui/levels/one.dat");
    // A static_cast checks nothing at run time, so this relies on the loop above having compared
    // the type ids.
    auto& nestedBack = static_cast<CPropertyDataProperties&>(*back->get("Nested"));
    ASSERT_TRUE(nestedBack.value);
    EXPECT_EQ(nestedBack.value->getInt("Depth"), 1);
    auto& deeperBack = static_cast<CPropertyDataProperties&>(*nestedBack.value->get("Deeper"));
    ASSERT_TRUE(deeperBack.value);
    EXPECT_EQ(deeperBack.value->getText("Leaf"), "x");
    EXPECT_EQ(back->getInt("Last"), 7);
}

// Nested sets have no owner: content named inside them loads nothing.
TEST(PropertySet, NestedSetsLoadNoContent) {
    test::FakeContent content;
    content.addResource(kContentFont, "title.xml");
    RefHandle<PropertySet> set = readSet(
        "<Properties><font Name=\"Outer\" Value=\"title.xml\"/>"
        "<properties Name=\"Inner\"><font Name=\"F\" Value=\"title.xml\"/></properties></Properties>",
        &content);
    ASSERT_EQ(names(*set), "Outer,Inner");
    EXPECT_EQ(set->getText("Outer"), "title.xml");
    auto& inner = static_cast<CPropertyDataProperties&>(*set->get("Inner"));
    ASSERT_TRUE(inner.value);
    // The outer set was read with an owner, but the inner one is not given it.
    EXPECT_EQ(inner.value->getOwner(), nullptr);
    // The font entry itself exists with a value. Only its content is missing, so its text is empty
    // instead of "title.xml".
    ASSERT_TRUE(inner.value->get("F"));
    EXPECT_EQ(inner.value->getText("F"), "");
}

// A hostile file nesting sets far deeper than any scene does: reading stays
// bounded (the reader stops the document at its nesting limit) and the sets
// read so far clone and release cleanly.
TEST(PropertySet, DeeplyNestedSetsAreReadSafely) {
    std::string document = "<Properties>";
    const int depth = 20000;
    for (int i = 0; i < depth; ++i) document += "<properties Name=\"p\">";
    document += "<int Name=\"Leaf\" Value=\"1\"/>";
    for (int i = 0; i < depth; ++i) document += "</properties>";
    document += "</Properties>";
    test::LogCapture log;
    bool ok = false;
    RefHandle<PropertySet> set = readSet(document, nullptr, &ok);
    // Stopping at the nesting limit still counts as a successful read, so callers cannot tell from
    // the result that the document was cut short.
    EXPECT_TRUE(ok);
    ASSERT_EQ(names(*set), "p");
    u32 levels = 0;
    // Counts the sets that hold a "p" by walking down in a loop, so the test itself uses no
    // recursion. The walk ends at a set without "p" or at a nested value without a set.
    for (RefHandle<PropertySet> level = set; level && level->get("p"); ++levels) {
        level = static_cast<CPropertyDataProperties&>(*level->get("p")).value;
    }
    // Only a range is checked, so the limit may change as long as more than 10 levels are read and
    // fewer than all 20000.
    EXPECT_GT(levels, 10u);
    EXPECT_LT(levels, static_cast<u32>(depth));
    RefHandle<PropertySet> copy = set->clone();
    EXPECT_EQ(names(*copy), "p");
}

TEST(PropertySet, CloneIsIndependentInDepth) {
    test::FakeContent content;
    auto source = makeRef<PropertySet>(&content);
    source->setInt("A", 1);
    source->add("Ghost", nullptr);
    auto inner = makeRef<PropertySet>();
    inner->setInt("Depth", 1);
    auto innermost = makeRef<PropertySet>();
    innermost->setInt("Leaf", 10);
    inner->add("Deeper", RefHandle<CPropertyData>(makeRef<CPropertyDataProperties>(innermost)));
    source->add("Nested", RefHandle<CPropertyData>(makeRef<CPropertyDataProperties>(inner)));
    source->add("A", CPropertyDataInt::create(2));

    RefHandle<PropertySet> copy = source->clone();
    EXPECT_EQ(copy->getReferenceCount(), 1);
    // The owner is not cloned; both sets point to the same one.
    EXPECT_EQ(copy->getOwner(), &content);
    EXPECT_EQ(names(*copy), "A,Ghost,Nested,A");
    EXPECT_EQ(copy->indexOf("A"), 3);
    EXPECT_FALSE(copy->valueAt(1));
    EXPECT_NE(copy->valueAt(0).get(), source->valueAt(0).get());

    // Change everything in the copy, at every depth.
    copy->set("A", CPropertyDataInt::create(20));
    // Writes into the value object itself, going round the set. If the clone shared its values,
    // the first "A" of the source would change from 1 to 100.
    static_cast<CPropertyDataInt&>(*copy->valueAt(0)).value = 100;
    auto& nestedCopy = static_cast<CPropertyDataProperties&>(*copy->get("Nested"));
    ASSERT_TRUE(nestedCopy.value);
    EXPECT_NE(nestedCopy.value.get(), inner.get());
    nestedCopy.value->setInt("Depth", 2);
    // Adds an entry where the line before replaces one, so a shared entry list would show up as
    // well as a shared value.
    nestedCopy.value->setInt("Added", 1);
    auto& deeperCopy = static_cast<CPropertyDataProperties&>(*nestedCopy.value->get("Deeper"));
    ASSERT_TRUE(deeperCopy.value);
    EXPECT_NE(deeperCopy.value.get(), innermost.get());
    deeperCopy.value->setInt("Leaf", 11);

    EXPECT_EQ(source->valueAt(0)->toString(), "1");
    EXPECT_EQ(source->getInt("A"), 2);
    EXPECT_EQ(inner->getInt("Depth"), 1);
    EXPECT_EQ(inner->indexOf("Added"), -1);
    EXPECT_EQ(innermost->getInt("Leaf"), 10);
    // And the other way round.
    innermost->setInt("Leaf", 12);
    EXPECT_EQ(deeperCopy.value->getInt("Leaf"), 11);
}

}  // namespace
}  // namespace kyr
