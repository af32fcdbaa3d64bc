// The XML writer: exact bytes, escaping that the reader undoes, attribute
// pairs, and write failures reaching the caller.
#include "engine/core/xml_writer.h"

#include "engine/core/file_objects.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr {
namespace {

// Checks what the XML writer puts in a file, byte for byte and through the project's own reader.
// Output pairs a growing file in memory with a writer on it. A test drives the writer, then calls
// bytes() to compare the raw UTF-16 or reader() to parse the same file again. Both helpers rewind
// the one position that the writer also uses, so they belong after the last write. The failure and
// lifetime tests build their own files, because they need a file that is too small, none at all,
// or a visible reference count.
struct Output {
    // The 64 is not the starting size: a case in AttributePairs that writes nothing expects zero
    // bytes. The nested document also runs well past it, so the file has to grow.
    RefHandle<CVirtualFile> file = RefHandle<CVirtualFile>::adopt(new CVirtualFile(u"out.xml", 64));
    // Must stay declared after file, since members are initialised in declaration order and this
    // one uses file.get().
    RefHandle<XmlWriter> writer = RefHandle<XmlWriter>::adopt(createXmlWriterFromFile(file.get()));

    std::string bytes() {
        std::string out(static_cast<std::size_t>(file->getSize()), '\0');
        EXPECT_TRUE(file->seek(0));
        EXPECT_EQ(file->read(out.data(), file->getSize()), file->getSize());
        return out;
    }
    RefHandle<XmlReader> reader() {
        EXPECT_TRUE(file->seek(0));
        return RefHandle<XmlReader>::adopt(createXmlReaderFromFile(file.get()));
    }
};

// The UTF-16 little-endian bytes of text, with the byte-order mark first when asked.
std::string utf16le(const std::u16string& text, bool mark) {
    // Built by hand rather than with the engine's text conversion, so a mistake there cannot hide
    // in the expected bytes too. The euro sign, 0x20AC, becomes AC 20.
    std::string out = mark ? "\xFF\xFE" : "";
    for (c16 c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

TEST(XmlWriter, SmallDocumentBytes) {
    Output out;
    out.writer->writeXmlHeader();
    out.writer->writeElement(u"a", true);
    out.writer->writeLineBreak();
    // The mark is expected here because the header is written. AttributePairs writes elements
    // without a header and expects none.
    EXPECT_EQ(out.bytes(), utf16le(u"<?xml version=\"1.0\"?>\r\n<a />\r\n", true));
    EXPECT_FALSE(out.writer->hasWriteError());
}

TEST(XmlWriter, NestedDocumentBytes) {
    Output out;
    XmlWriter& w = *out.writer;
    w.writeXmlHeader();
    w.writeElement(u"Profiles", false);
    w.writeLineBreak();
    // The ampersand must come out as an entity and the line feed as the numeric reference &#xA;,
    // so no raw line break stands inside the attribute.
    w.writeElement(u"Profile", false, u"Name", u"A&B\n");
    w.writeLineBreak();
    w.writeElement(u"int", true, u"Name", u"Level", u"Value", u"3");
    w.writeLineBreak();
    // Comments get no indentation: the expected text has this one at the start of its line, though
    // its sibling elements carry two tabs.
    w.writeComment(u"c<");
    w.writeLineBreak();
    w.writeElement(u"Title", false);
    w.writeText(u"x<y");
    // No line break comes between the text and this tag, so it must follow directly with no tabs.
    // The closing tag of Profile does come after a break and gets one tab.
    w.writeClosingTag(u"Title");
    w.writeLineBreak();
    w.writeClosingTag(u"Profile");
    w.writeLineBreak();
    w.writeClosingTag(u"Profiles");
    w.writeLineBreak();
    EXPECT_EQ(out.bytes(), utf16le(u"<?xml version=\"1.0\"?>\r\n"
                                   u"<Profiles>\r\n"
                                   u"\t<Profile Name=\"A&amp;B&#xA;\">\r\n"
                                   u"\t\t<int Name=\"Level\" Value=\"3\" />\r\n"
                                   u"<!--c&lt;-->\r\n"
                                   u"\t\t<Title>x&lt;y</Title>\r\n"
                                   u"\t</Profile>\r\n"
                                   u"</Profiles>\r\n",
                                   true));
}

TEST(XmlWriter, WhatItWritesReadsBack) {
    const std::u16string tricky = u"&<>\"'\r\n \u00e9\u20ac\xD800 end";
    Output out;
    out.writer->writeXmlHeader();
    out.writer->writeElement(u"a", false, u"v", tricky.c_str());
    out.writer->writeText(tricky.c_str());
    out.writer->writeClosingTag(u"a");

    auto reader = out.reader();
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->getNodeType(), XmlNodeType::Declaration);
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(std::u16string(reader->getAttributeValue(u"v").c_str()), tricky);
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->getNodeType(), XmlNodeType::Text);
    // The reader hands out the content of a text node through getNodeName().
    EXPECT_EQ(std::u16string(reader->getNodeName().c_str()), tricky);
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->getNodeType(), XmlNodeType::ElementEnd);
    EXPECT_FALSE(reader->read());
}

TEST(XmlWriter, AttributePairs) {
    array<stringw> names;
    array<stringw> values;
    for (const c16* n : {u"p", u"q", u"r"}) names.push_back(stringw(n));
    // One value fewer than there are names, so that r has no partner in the case with arrays of
    // different lengths.
    for (const c16* v : {u"1", u"2"}) values.push_back(stringw(v));

    const struct {
        const char* what;
        // A plain function pointer takes only lambdas without captures, which is why the arrays
        // come in as parameters.
        void (*write)(XmlWriter&, const array<stringw>&, const array<stringw>&);
        std::u16string text;
    } cases[] = {
        {"five pairs, the third value null",
         [](XmlWriter& w, const array<stringw>&, const array<stringw>&) {
             // A null value drops its own pair only; d and e after it must still be written.
             w.writeElement(u"e", true, u"a", u"1", u"b", u"2", u"c", nullptr, u"d", u"4", u"e", u"5");
         },
         u"<e a=\"1\" b=\"2\" d=\"4\" e=\"5\" />"},
        {"a null name is left out",
         [](XmlWriter& w, const array<stringw>&, const array<stringw>&) {
             w.writeElement(u"e", true, nullptr, u"1", u"b", u"2");
         },
         u"<e b=\"2\" />"},
        {"arrays up to the shorter count",
         [](XmlWriter& w, const array<stringw>& n, const array<stringw>& v) { w.writeElement(u"e", false, n, v); },
         u"<e p=\"1\" q=\"2\">"},
        {"empty arrays",
         [](XmlWriter& w, const array<stringw>&, const array<stringw>&) {
             w.writeElement(u"e", true, array<stringw>(), array<stringw>());
         },
         u"<e />"},
        {"null name and null texts write nothing",
         [](XmlWriter& w, const array<stringw>& n, const array<stringw>& v) {
             w.writeElement(nullptr, true, u"a", u"1");
             w.writeElement(nullptr, false, n, v);
             w.writeText(nullptr);
             w.writeComment(nullptr);
             w.writeClosingTag(nullptr);
         },
         u""},
    };
    for (const auto& c : cases) {
        // A new file and writer for each case, so no bytes or nesting depth carry over from the
        // one before.
        Output out;
        c.write(*out.writer, names, values);
        EXPECT_EQ(out.bytes(), utf16le(c.text, false)) << c.what;
    }
}

TEST(XmlWriter, WriteFailuresReachTheCaller) {
    {
        // Room for the mark and a few characters only.
        test::LogCapture log;
        auto* data = new u8[16];
        auto file = RefHandle<IOutputFile>::adopt(new MemoryFile(data, 16, u"small.xml", true));
        auto writer = RefHandle<XmlWriter>::adopt(createXmlWriterFromFile(file.get()));
        // The mark takes 2 of the 16 bytes and leaves room for 7 characters, while the header's
        // declaration alone has 21.
        writer->writeXmlHeader();
        writer->writeElement(u"a", true);
        EXPECT_TRUE(writer->hasWriteError());
        EXPECT_TRUE(log.hasLine("ERR: Could not write XML file: small.xml"));
        // An element follows the failed header, yet the log must hold a single line: the failure
        // is reported once, not per call.
        EXPECT_EQ(log.entries().size(), 1u);
    }
    {
        // Without a file nothing is written, and nothing counts as saved.
        auto writer = RefHandle<XmlWriter>::adopt(createXmlWriterFromFile(nullptr));
        writer->writeXmlHeader();
        writer->writeElement(u"a", false, u"x", u"1");
        writer->writeText(u"t");
        writer->writeClosingTag(u"a");
        writer->writeLineBreak();
        EXPECT_TRUE(writer->hasWriteError());
    }
}

TEST(XmlWriter, HoldsItsFile) {
    auto file = RefHandle<CVirtualFile>::adopt(new CVirtualFile(u"out.xml", 64));
    auto writer = RefHandle<XmlWriter>::adopt(createXmlWriterFromFile(file.get()));
    // One reference is the test's handle, the other the writer's. Dropping the writer must give
    // back exactly its own.
    EXPECT_EQ(file->getReferenceCount(), 2);
    writer = nullptr;
    EXPECT_EQ(file->getReferenceCount(), 1);
}

}  // namespace
}  // namespace kyr
