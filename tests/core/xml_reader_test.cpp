// The XML reader: encodings, node shapes, entities, attribute getters, and
// documents built to break it.
#include "engine/core/xml_reader.h"

#include "engine/core/file_objects.h"
#include "engine/core/text_convert.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kyr {
namespace {

RefHandle<XmlReader> readerFor(const std::string& bytes) {
    // The spare byte is left unset and lies outside the size given to the file, so it is no part
    // of the document.
    auto* data = new u8[bytes.size() + 1];
    std::memcpy(data, bytes.data(), bytes.size());
    // The name turns up again in the log lines expected further down. The handle is local to this
    // helper while callers go on reading afterwards, so a reader may not count on the caller
    // keeping the file alive.
    auto file = RefHandle<IInputFile>::adopt(
        new MemoryFile(data, static_cast<s32>(bytes.size()), u"test.xml", true));
    return RefHandle<XmlReader>::adopt(createXmlReaderFromFile(file.get()));
}

std::string utf8(const stringw& text) { return toUtf8(text); }

// One line per node, so that a whole document compares in one expectation:
// "<name a=v/>" for an element (the '/' when it is empty), "</name>", "T:text",
// "C:comment", "D:cdata", "?" for a declaration.
std::string describe(XmlReader& reader, u32 maxNodes = 1000) {
    std::string out;
    // The count is tested before read(), so reaching the limit consumes no further node. It also
    // ends the loop for a reader that would never finish.
    for (u32 n = 0; n < maxNodes && reader.read(); ++n) {
        switch (reader.getNodeType()) {
            case XmlNodeType::Element:
                out += "<" + utf8(reader.getNodeName());
                for (s32 i = 0; i < reader.getAttributeCount(); ++i) {
                    out += " " + utf8(reader.getAttributeName(i)) + "=" + utf8(reader.getAttributeValue(i));
                }
                out += reader.isEmptyElement() ? "/>" : ">";
                break;
            case XmlNodeType::ElementEnd: out += "</" + utf8(reader.getNodeName()) + ">"; break;
            case XmlNodeType::Text: out += "T:" + utf8(reader.getNodeName()); break;
            case XmlNodeType::Comment: out += "C:" + utf8(reader.getNodeName()); break;
            case XmlNodeType::Cdata: out += "D:" + utf8(reader.getNodeName()); break;
            // The name is left out because on a declaration the reader still reports the name of
            // the node before it.
            case XmlNodeType::Declaration: out += "?"; break;
            // Printed so that a successful read() without a node type shows up as a mismatch
            // instead of vanishing.
            case XmlNodeType::None: out += "none"; break;
        }
        out += "\n";
    }
    return out;
}

std::string describe(const std::string& bytes) {
    auto reader = readerFor(bytes);
    return describe(*reader);
}

// Encoders for the same text in every form the reader takes.
std::string encodeUtf8(const std::u16string& text) {
    return toUtf8(stringw(text.c_str()));
}
// Writes each 16-bit unit as width bytes. Surrogate pairs are not joined, so with width 4 the text
// must stay within U+FFFF.
std::string encodeUnits(const std::u16string& text, u32 width, bool bigEndian, bool mark) {
    std::string out;
    // The mark is added as an ordinary unit and so gets the same byte order as the text: FF FE for
    // little endian at width 2, FE FF for big endian.
    std::u16string all = mark ? u"\xFEFF" + text : text;
    for (c16 c : all) {
        for (u32 i = 0; i < width; ++i) {
            // For width 4 the big-endian shifts run 24, 16, 8, 0 and turn 0x00E9 into 00 00 00 E9;
            // the little-endian ones run the other way and give E9 00 00 00.
            const u32 shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
            out.push_back(static_cast<char>((static_cast<u32>(c) >> shift) & 0xFF));
        }
    }
    return out;
}

TEST(XmlReader, EveryEncodingGivesTheSameNodes) {
    const std::u16string document =
        u"<?xml version=\"1.0\"?>\r\n"
        u"<scene name=\"Caf\u00e9\" w='3'>\n"
        u"    <node id=\"1\" label=\"a &amp; b\"/>\n"
        u"<!-- note -->"
        u"<![CDATA[x<y]]>"
        u"\u00e9t\u00e9 &lt;&gt;"
        u"</scene>\n";
    // Whitespace is what differs from the source: the line breaks after the declaration, after the
    // node element and at the end give no text node, but the break with its four-space indent
    // does. The accented letters sit in narrow literals and match only if the compiler encodes
    // those as UTF-8, which is what describe() returns.
    const std::string nodes =
        "?\n"
        "<scene name=Caf\u00e9 w=3>\n"
        "T:\n    \n"
        "<node id=1 label=a & b/>\n"
        "C: note \n"
        "D:x<y\n"
        "T:\u00e9t\u00e9 <>\n"
        "</scene>\n";

    struct Case {
        const char* encoding;
        std::string bytes;
    };
    std::string latin1;
    // Works because every character of the document is below 0x100. The lone E9 bytes are followed
    // by ASCII, so the result is not valid UTF-8 and has to be recognised as one byte per
    // character.
    for (c16 c : document) latin1.push_back(static_cast<char>(c));
    const Case cases[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBF" + encodeUtf8(document)},
        {"UTF-8 without mark", encodeUtf8(document)},
        {"UTF-16 LE", encodeUnits(document, 2, false, true)},
        {"UTF-16 BE", encodeUnits(document, 2, true, true)},
        {"UTF-32 LE", encodeUnits(document, 4, false, true)},
        {"UTF-32 BE", encodeUnits(document, 4, true, true)},
        {"one byte per character", latin1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(c.bytes), nodes) << c.encoding;
    }
}

// UTF-16 in the machine's byte order is read in place: the text still ends
// at the first zero unit, an odd last byte is no character, and a
// declaration still reports the name of the node before it, be that text or
// an element.
TEST(XmlReader, Utf16InPlaceEndsWhereTheConversionDid) {
    // Serves as the complete document to which two of the rows append bytes that must have no
    // effect. Zero bytes are added with an explicit length, since a string built from a bare
    // literal would stop at the first one.
    const std::string marked = encodeUnits(u"<a>x</a>", 2, false, true);
    struct Case {
        const char* what;
        std::string bytes;
        const char* nodes;
    } cases[] = {
        {"odd last byte", marked + "Z", "<a>\nT:x\n</a>\n"},
        {"zero unit inside", marked + std::string("\0\0", 2) + encodeUnits(u"<b/>", 2, false, false),
         "<a>\nT:x\n</a>\n"},
        {"mark alone", encodeUnits(u"", 2, false, true), ""},
        {"mark and a zero", encodeUnits(u"", 2, false, true) + std::string("\0\0<\0", 4), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(c.bytes), c.nodes) << c.what;
    }

    auto reader = readerFor(encodeUnits(u"<a>   <?p?>text<b><?q?>", 2, false, true));
    // The first entry of each pair only labels a failure; the second is the expected name. The
    // blanks between <a> and <?p?> form a text node, so the first declaration reports three
    // spaces, while the second follows <b> and reports "b".
    const char* expected[][2] = {{"a", "a"}, {"text", "   "}, {"decl", "   "}, {"text", "text"},
                                 {"element", "b"}, {"decl", "b"}};
    for (const auto& step : expected) {
        ASSERT_TRUE(reader->read()) << step[0];
        EXPECT_EQ(utf8(reader->getNodeName()), step[1]) << step[0];
        // getNodeData() must agree with getNodeName() at every step, the declarations included.
        EXPECT_EQ(utf8(reader->getNodeData()), step[1]) << step[0];
    }
    // A text node passed over without its text asked for still lends it to
    // the declaration after it, entities decoded.
    auto skipping = readerFor(encodeUnits(u"<a>x &amp; y<?p?>", 2, false, true));
    ASSERT_TRUE(skipping->read());
    ASSERT_TRUE(skipping->read());
    // Asks for the type alone. Calling getNodeName() here would fetch the text early and defeat
    // the point of this part.
    EXPECT_EQ(skipping->getNodeType(), XmlNodeType::Text);
    ASSERT_TRUE(skipping->read());
    EXPECT_EQ(skipping->getNodeType(), XmlNodeType::Declaration);
    EXPECT_EQ(utf8(skipping->getNodeName()), "x & y");
}

TEST(XmlReader, ByteValuesAndMalformedUtf8) {
    struct Case {
        const char* what;
        std::string bytes;  // placed between <a> and </a>
        bool mark;
        std::u16string text;
    };
    // With a mark, malformed bytes become one '?' each, except that a cut-off valid beginning such
    // as E2 82 gives a single one. Without a mark, a malformed byte makes the reader take the
    // document as one byte per character, so E9 is read as the letter U+00E9. Even a valid
    // four-byte form ends as '?' here, although the reference &#x1F600; yields a surrogate pair in
    // the entity test.
    const Case cases[] = {
        {"two-byte form", "\xC3\xA9", true, u"\u00e9"},
        {"three-byte form", "\xE2\x82\xAC", true, u"\u20ac"},
        {"unmarked lone E9 is one byte per character", "\xE9", false, u"\u00e9"},
        {"unmarked valid UTF-8", "\xC3\xA9", false, u"\u00e9"},
        {"four-byte form is one '?'", "\xF0\x9F\x98\x80", true, u"?"},
        {"overlong '<'", "\xC0\xBC", true, u"??"},
        {"overlong three-byte '<'", "\xE0\x80\xBC", true, u"???"},
        {"encoded surrogate", "\xED\xA0\x80", true, u"???"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", true, u"????"},
        {"stray continuation", "x\x80y", true, u"x?y"},
        {"cut-off sequence before ASCII", "\xE2\x82x", true, u"?x"},
        {"invalid lead bytes", "\xF8\xFF", true, u"??"},
    };
    for (const Case& c : cases) {
        // The bytes sit inside an element, so the first read() gives <a> and the second the text
        // under test.
        auto reader = readerFor((c.mark ? "\xEF\xBB\xBF" : "") + ("<a>" + c.bytes + "</a>"));
        ASSERT_TRUE(reader->read()) << c.what;
        ASSERT_TRUE(reader->read()) << c.what;
        EXPECT_EQ(std::u16string(reader->getNodeName().c_str()), c.text) << c.what;
    }
}

TEST(XmlReader, WhitespaceRunsAndTextNodes) {
    // A lone line break between tags is dropped in either form, while three spaces, or a break
    // with an indent, make a text node. Blanks next to other characters are kept as well. The name
    // of an end tag is everything up to the '>', which is why "</a >" keeps its space.
    const struct {
        const char* document;
        const char* nodes;
    } cases[] = {
        {"<a>\n</a>", "<a>\n</a>\n"},
        {"<a>\r\n</a>", "<a>\n</a>\n"},
        {"<a>\n    </a>", "<a>\nT:\n    \n</a>\n"},
        {"<a>   </a>", "<a>\nT:   \n</a>\n"},
        {"<a> x</a>", "<a>\nT: x\n</a>\n"},
        {"<a>x</a >", "<a>\nT:x\n</a >\n"},
        {"<a></a>", "<a>\n</a>\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(c.document), c.nodes) << c.document;
    }
}

TEST(XmlReader, QuotesAndEmptyElements) {
    // A value runs to the same quote that opened it, so the other kind may appear inside. Blanks,
    // tabs and line breaks may surround the attributes and the '='. An empty value still counts as
    // an attribute.
    const struct {
        const char* document;
        const char* nodes;
    } cases[] = {
        {"<a x='1' y=\"2\"/>", "<a x=1 y=2/>\n"},
        {"<a x = '1'  y=\"2\" />", "<a x=1 y=2/>\n"},
        {"<br/>", "<br/>\n"},
        {"<a q='say \"hi\"' r=\"it's\"></a>", "<a q=say \"hi\" r=it's>\n</a>\n"},
        {"<a\tx='1'\ny='2'\r\n>t</a>", "<a x=1 y=2>\nT:t\n</a>\n"},
        {"<a x=''/>", "<a x=/>\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(c.document), c.nodes) << c.document;
    }
}

TEST(XmlReader, EntitiesAreDecodedOnceAndOnlyKnownOnes) {
    // A reference is replaced only if it is complete and known; otherwise its characters stay as
    // they are. The output is not scanned again, so "&amp;lt;" ends as "&lt;". Numbers that name
    // no character give '?'. The twenty nines exceed even 64 bits, so a sum that wrapped around
    // could land on some valid character instead.
    const struct {
        const char* what;
        const char* raw;
        std::u16string decoded;
    } cases[] = {
        {"stock", "&lt;&amp;&gt;&quot;&apos;", u"<&>\"'"},
        {"line break references", "a&#xA;b&#xD;", u"a\nb\r"},
        {"single pass", "&amp;lt;", u"&lt;"},
        {"decimal and hex references", "&#65;&#x42;&#x1F600;", u"AB\U0001F600"},
        {"unknown entity stays", "&nbsp;&e;", u"&nbsp;&e;"},
        {"bare ampersands stay", "a & b &", u"a & b &"},
        {"references without digits or ';' stay", "&#;&#x;&#12", u"&#;&#x;&#12"},
        {"outside Unicode", "&#x110000;&#99999999999999999999;", u"??"},
        {"surrogate and zero references", "&#xD800;&#0;", u"??"},
        {"cut short at the end", "&am", u"&am"},
    };
    for (const auto& c : cases) {
        // The same raw text serves as attribute value and as node text, so both must decode alike.
        // It may not contain a plain double quote, which would end the attribute.
        const std::string document = std::string("<a v=\"") + c.raw + "\">" + c.raw + "</a>";
        auto reader = readerFor(document);
        ASSERT_TRUE(reader->read()) << c.what;
        EXPECT_EQ(std::u16string(reader->getAttributeValue(u"v").c_str()), c.decoded) << c.what;
        ASSERT_TRUE(reader->read()) << c.what;
        EXPECT_EQ(std::u16string(reader->getNodeName().c_str()), c.decoded) << c.what;
    }
}

TEST(XmlReader, NamesAndCommentsAreNotDecoded) {
    // An ampersand in an element name, an attribute name or a comment is kept as written; just
    // attribute values and text are decoded.
    EXPECT_EQ(describe("<a&amp; b&lt;='1'><!--&amp;--></a&amp;>"),
              "<a&amp; b&lt;=1>\nC:&amp;\n</a&amp;>\n");
}

TEST(XmlReader, MarkupShapes) {
    // The DOCTYPE comes out as a comment node, and the two characters after "<!" and the two
    // before the final '>' are cut as if they were the dashes of a comment. Its inner '<' and '>'
    // are paired off, so the '>' of the ENTITY does not end the node. CDATA content is not
    // decoded: its &amp; stays.
    const struct {
        const char* document;
        const char* nodes;
    } cases[] = {
        // A declaration with an internal subset is one node, and the entity
        // it declares is never expanded.
        {"<!DOCTYPE x [<!ENTITY e 'boom'>]><x>&e;</x>", "C:CTYPE x [<!ENTITY e 'boom'\n<x>\nT:&e;\n</x>\n"},
        {"<a><!-- x < y > z --></a>", "<a>\nC: x < y > z \n</a>\n"},
        {"<a><!----></a>", "<a>\nC:\n</a>\n"},
        {"<a><![CDATA[]]></a>", "<a>\nD:\n</a>\n"},
        {"<a><![CDATA[ <b>&amp; ]]></a>", "<a>\nD: <b>&amp; \n</a>\n"},
        {"<?xml version='1.0'?><?pi x?><a/>", "?\n?\n<a/>\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(c.document), c.nodes) << c.document;
    }
}

TEST(XmlReader, TheLastNodeIsNotRepeated) {
    // Characters after the last tag, blanks or not, give no node.
    const struct {
        const char* document;
        const char* nodes;
    } cases[] = {
        {"<a></a>\r\n", "<a>\n</a>\n"},
        {"<a/>trailing text", "<a/>\n"},
        {"<a/>\n\n\n\n", "<a/>\n"},
        {"<a/>", "<a/>\n"},
    };
    for (const auto& c : cases) {
        auto reader = readerFor(c.document);
        EXPECT_EQ(describe(*reader), c.nodes) << c.document;
        // Reading past the end must keep failing instead of delivering the last node again.
        EXPECT_FALSE(reader->read()) << c.document;
    }
}

TEST(XmlReader, AttributeGetters) {
    // The index-based checks below depend on this order: name is 0, n is 1, huge is 3, f is 6 and
    // e is 7, so 8 is the first index out of range.
    auto reader = readerFor(
        "<a name='x' n='42' big='-9223372036854775808' huge='99999999999999999999' "
        "low='-99999999999999999999' plus='+12x' f='1.5e3' e=''/>");
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->getAttributeCount(), 8);
    EXPECT_EQ(reader->getAttributeList().size(), 8u);

    EXPECT_EQ(utf8(reader->getAttributeValue(u"name")), "x");
    // Names are compared with case, so "Name" does not find name.
    EXPECT_TRUE(reader->getAttributeValue(u"Name").empty());
    EXPECT_TRUE(reader->getAttributeValue(u"").empty());
    // The cast selects the overload that takes a name pointer; a null name finds nothing.
    EXPECT_TRUE(reader->getAttributeValue(static_cast<const c16*>(nullptr)).empty());
    EXPECT_TRUE(reader->getAttributeValue(8).empty());
    EXPECT_TRUE(reader->getAttributeName(-1).empty());
    EXPECT_EQ(utf8(reader->getAttributeName(1)), "n");

    EXPECT_EQ(reader->getAttributeValueAsInt(u"n", 7), 42);
    EXPECT_EQ(reader->getAttributeValueAsInt(u"missing", 7), 7);
    EXPECT_EQ(reader->getAttributeValueAsInt(1, 7), 42);
    EXPECT_EQ(reader->getAttributeValueAsInt(99, 7), 7);
    // The default stands in for a missing attribute only. One that is present but empty is parsed
    // and gives 0.
    EXPECT_EQ(reader->getAttributeValueAsInt(u"e", 7), 0);

    // Values beyond 64 bits saturate at the nearer limit, and the exact minimum is still read
    // correctly. Parsing stops at the first character that is no digit, so "+12x" gives 12.
    const struct {
        const c16* name;
        s64 value;
    } int64s[] = {
        {u"n", 42},
        {u"big", std::numeric_limits<s64>::min()},
        {u"huge", std::numeric_limits<s64>::max()},
        {u"low", std::numeric_limits<s64>::min()},
        {u"plus", 12},
        {u"missing", -5},
    };
    for (const auto& c : int64s) {
        EXPECT_EQ(reader->getAttributeValueAsInt64(c.name, -5), c.value) << utf8(stringw(c.name));
    }
    EXPECT_EQ(reader->getAttributeValueAsInt64(3, -5), std::numeric_limits<s64>::max());
    EXPECT_EQ(reader->getAttributeValueAsInt64(-1, -5), -5);

    EXPECT_EQ(reader->getAttributeValueAsFloat(u"f", 2.0f), 1500.0f);
    EXPECT_EQ(reader->getAttributeValueAsFloat(u"missing", 2.0f), 2.0f);
    EXPECT_EQ(reader->getAttributeValueAsFloat(6, 2.0f), 1500.0f);
    EXPECT_EQ(reader->getAttributeValueAsFloat(8, 2.0f), 2.0f);
}

TEST(XmlReader, AttributesBelongToTheCurrentElementOnly) {
    // The attribute counts fall from three to one to none, which would expose entries left over
    // from an earlier element.
    auto reader = readerFor("<a x='1' y='2' z='3'><b w='long attribute value'/></a><c/>");
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->getAttributeCount(), 3);
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->getAttributeCount(), 1);
    EXPECT_EQ(reader->getAttributeList().size(), 1u);
    EXPECT_TRUE(reader->getAttributeValue(u"x").empty());
    EXPECT_EQ(utf8(reader->getAttributeValue(u"w")), "long attribute value");
    ASSERT_TRUE(reader->read());
    // An empty element has no end node of its own, so the node after <b/> is already </a>.
    EXPECT_EQ(reader->getNodeType(), XmlNodeType::ElementEnd);
    EXPECT_EQ(reader->getAttributeCount(), 0);
    // Index 0 was valid for the previous element; on an end tag it falls back to the default.
    EXPECT_EQ(reader->getAttributeValueAsInt(0, 9), 9);
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->getAttributeCount(), 0);
    EXPECT_EQ(reader->getAttributeList().size(), 0u);
}

TEST(XmlReader, AddedEntitiesApplyToEveryReader) {
    // The table is shared by all readers, so the count below holds only from a known starting
    // state.
    XmlReader::resetEntityTable();
    auto first = readerFor("<a/>");
    EXPECT_EQ(first->getEntityTable().size(), 7u);
    {
        test::LogCapture log;
        // An entry is the replacement character followed by the name with its ';'. A single
        // character leaves no name, and the table answers with a warning.
        first->addEntity(stringw(u"x"));
        EXPECT_TRUE(log.contains("WRN: "));
    }
    // The escape takes the four digits 00a0, so the name begins at the n. The entity is added
    // through one reader and then used by another, which describe() creates afresh.
    first->addEntity(stringw(u"\u00a0nbsp;"));
    EXPECT_EQ(describe("<a>1&nbsp;2</a>"), "<a>\nT:1\u00a02\n</a>\n");
    // Restores the table for the tests that follow: the entity test expects &nbsp; to stay
    // undecoded. The next line proves that the addition is gone.
    XmlReader::resetEntityTable();
    EXPECT_EQ(describe("<a>1&nbsp;2</a>"), "<a>\nT:1&nbsp;2\n</a>\n");
}

// An input file that claims a size it never delivers.
class HollowFile : public IInputFile {
public:
    explicit HollowFile(s32 size) : size_(size) {}
    // Zero bytes delivered, whatever is asked for, while getSize() keeps reporting the claimed
    // size.
    s32 read(void*, s32) override { return 0; }
    bool seek(s32, bool) override { return false; }
    s32 getSize() const override { return size_; }
    s32 getPos() const override { return 0; }
    const stringw& getFileName() const override { return name_; }

private:
    s32 size_;
    // Appears in the message for the size limit.
    stringw name_{u"hollow.xml"};
};

TEST(XmlReader, UnreadableFilesGiveAReaderThatReadsNothing) {
    // Just a missing file gives no reader. A file that cannot be read gives a reader without
    // nodes, so callers can go on to read() in either of the cases below.
    EXPECT_EQ(createXmlReaderFromFile(nullptr), nullptr);
    const struct {
        const char* what;
        s32 size;
        const char* log;
    } cases[] = {
        {"empty", 0, nullptr},
        {"nothing delivered", 100, nullptr},
        {"over the size limit", std::numeric_limits<s32>::max(), "ERR: XML file too large to read: hollow.xml"},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        auto file = RefHandle<IInputFile>::adopt(new HollowFile(c.size));
        auto reader = RefHandle<XmlReader>::adopt(createXmlReaderFromFile(file.get()));
        ASSERT_TRUE(reader) << c.what;
        EXPECT_FALSE(reader->read()) << c.what;
        EXPECT_EQ(reader->getNodeType(), XmlNodeType::None) << c.what;
        if (c.log) {
            EXPECT_TRUE(log.hasLine(c.log)) << c.what;
            // The size limit must be reported once and without a second message about failed
            // reading.
            EXPECT_EQ(log.entries().size(), 1u) << c.what;
        } else {
            EXPECT_TRUE(log.entries().empty()) << c.what;
        }
    }
    // A mark with nothing behind it, and text in which no tag ever starts, both end at the first
    // read().
    for (const char* bytes : {"\xEF\xBB\xBF", "\xFF\xFE", "text without tags"}) {
        EXPECT_FALSE(readerFor(bytes)->read());
    }
}

TEST(XmlReader, HostileDocuments) {
    // The depth is far above the limit, so the reader must stop with an error at
    // kMaxXmlNestingDepth elements.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    for (int i = 0; i < 100000; ++i) deep += "</a>";

    std::string entities = "<a v='";
    std::string references;
    // Contains no single quote, because the string is also placed inside an attribute quoted that
    // way. Each round ends in a bare '&' that runs straight into the next reference.
    for (int i = 0; i < 20000; ++i) references += "&amp;&lt;&e;&#x110000;&#99999999999;&#;&";
    entities += references + "'>" + references + "</a>";

    std::string attributes = "<a";
    // The <= is deliberate: it writes one attribute more than the limit allows. The numbered names
    // keep them distinct.
    for (u32 i = 0; i <= kMaxXmlAttributesPerElement; ++i) attributes += " a" + std::to_string(i) + "=''";
    attributes += "/>";

    std::string garbage;
    // A fixed seed and wrapping unsigned arithmetic give the same characters in each run.
    u32 seed = 12345;
    for (int i = 0; i < 65536; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The alphabet has sixteen characters, so the index never reaches the terminating zero,
        // which would end the document early. The top byte is used because the low bits of such a
        // generator repeat after short periods.
        garbage.push_back(static_cast<char>("<>/!?[]='\"& a\x80\xC3\xFF"[(seed >> 24) % 16]));
    }

    // A document that ends while an element is open was cut off: one warning.
    const char* const kCutOff = "WRN: XML text ends inside an element: test.xml";
    // The explicit lengths matter where the bytes contain zeros, and some cut a unit in half: in
    // the attribute case 13 bytes leave the quote incomplete, so the text ends after '='. In the
    // UTF-32 case the last two bytes form no unit and are ignored. "<a></a" is clean because the
    // unfinished end tag still counts as closing the element, while "<a><b></b><c/>" leaves a open
    // after four nodes and is warned about.
    const struct {
        const char* what;
        std::string bytes;
        u32 nodes;        // nodes read before read() fails
        const char* log;  // the logged failure, or null for a clean result
    } cases[] = {
        {"nested 100000 deep", deep, kMaxXmlNestingDepth, "ERR: XML elements nested too deeply: test.xml"},
        {"document of entity references", entities, 3, nullptr},
        {"too many attributes", attributes, 0, "ERR: XML element has too many attributes: test.xml"},
        {"lone surrogate in UTF-16", std::string("\xFF\xFE<\0a\0>\0\x00\xD8<\0/\0a\0>\0", 18), 3, nullptr},
        {"lone surrogate in UTF-8", "\xEF\xBB\xBF<a>\xED\xA0\x80</a>", 3, nullptr},
        {"truncated UTF-16 with an odd byte count", std::string("\xFF\xFE<\0a\0>\0x\0<\0b", 13), 2,
         "WRN: XML text ends inside a tag: test.xml"},
        {"UTF-16 cut inside an attribute", std::string("\xFF\xFE<\0a\0 \0x\0=\0'\0", 13), 0,
         "WRN: XML text ends inside a tag: test.xml"},
        {"UTF-32 with a cut-off unit", std::string("\xFF\xFE\0\0<\0\0\0a\0\0\0/\0\0\0>\0\0\0<\0", 22), 1, nullptr},
        {"unterminated comment", "<a><!-- open", 2, kCutOff},
        {"unterminated CDATA", "<a><![CDATA[ open", 2, kCutOff},
        {"cut-off CDATA marker", "<a><![CD", 2, kCutOff},
        {"unterminated declaration", "<a><?xml", 2, kCutOff},
        {"unterminated end tag", "<a></a", 2, nullptr},
        {"cut off after a child", "<a><b></b><c/>", 4, kCutOff},
        {"missing closing quote", "<a x='1>text</a>", 0, "WRN: XML text ends inside a tag: test.xml"},
        {"embedded zero ends the document", std::string("<a/>\0<b/>", 9), 1, nullptr},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        auto reader = readerFor(c.bytes);
        // Counting runs to at most one node over the expected number. That is enough to prove a
        // surplus, and it keeps a reader that never ends from hanging the test.
        u32 nodes = 0;
        while (nodes <= c.nodes && reader->read()) ++nodes;
        EXPECT_EQ(nodes, c.nodes) << c.what;
        // A reader that has failed or reached its end must not start again.
        EXPECT_FALSE(reader->read()) << c.what;
        if (c.log) {
            EXPECT_TRUE(log.hasLine(c.log)) << c.what;
        } else {
            // An input that counts as clean has to leave the log empty, so a needless warning
            // fails the test too.
            EXPECT_TRUE(log.entries().empty()) << c.what;
        }
    }

    // The random soup: whatever it reads as, it ends, within one node per character.
    test::LogCapture log;
    auto reader = readerFor(garbage);
    // Since every node uses up at least one character, the count can never exceed the length of
    // the text; a reader that stood still would pass that bound and fail.
    u32 nodes = 0;
    while (reader->read()) ASSERT_LE(++nodes, garbage.size());
}

TEST(XmlReader, HostileTextIsKeptVerbatim) {
    // A lone surrogate in UTF-16 passes through as the unit it is.
    auto reader = readerFor(std::string("\xFF\xFE<\0a\0>\0\x00\xD8<\0/\0a\0>\0", 18));
    ASSERT_TRUE(reader->read());
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(std::u16string(reader->getNodeName().c_str()), std::u16string(1, u'\xD800'));

    // The reference soup decodes to bounded, predictable text.
    auto entities = readerFor("<a>&amp;&lt;&e;&#x110000;&#99999999999;&#;&</a>");
    ASSERT_TRUE(entities->read());
    ASSERT_TRUE(entities->read());
    // Piece by piece: &amp; and &lt; become '&' and '<', the unknown &e; stays, the two numbers
    // beyond Unicode give '?' each, and "&#;" and the bare '&' stay as they are.
    EXPECT_EQ(utf8(entities->getNodeName()), "&<&e;??&#;&");
}

}  // namespace
}  // namespace kyr
