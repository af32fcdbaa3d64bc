// The XML writer: escaping, indentation and the checked writes to its file.
#include "engine/core/xml_writer.h"

#include "engine/core/file_objects.h"
#include "engine/core/logger.h"

namespace kyr {

namespace {

// One write call hands at most this many bytes to the file, whose counts are
// signed 32-bit.
constexpr std::size_t kMaxWriteChunk = 1u << 30;

// The escapes, in the order the reader's entity table lists them.
const c16* escapeFor(c16 c) {
    // A null result tells putEscaped that the character can go out as it stands.
    switch (c) {
        case u'&': return u"&amp;";
        case u'<': return u"&lt;";
        case u'>': return u"&gt;";
        case u'"': return u"&quot;";
        case u'\'': return u"&apos;";
        // An XML parser folds a literal carriage return and line feed into one line feed, and
        // turns line breaks inside attribute values into spaces. Character references keep both
        // characters apart from that.
        case u'\r': return u"&#xD;";
        case u'\n': return u"&#xA;";
        default: return nullptr;
    }
}

}  // namespace

XmlWriter::XmlWriter(IOutputFile* file) : file_(RefHandle<IOutputFile>::share(file)) {}

// Nothing is left to flush here: each public write ends with its own flush, so pending_ is empty
// between calls.
XmlWriter::~XmlWriter() = default;

bool XmlWriter::hasWriteError() const { return failed_ || !file_; }

void XmlWriter::put(c16 c) {
    // Low byte first gives little-endian order: u'<' (0x003C) becomes 3C 00, and the mark 0xFEFF
    // becomes FF FE.
    pending_.push_back(static_cast<char>(c & 0xFF));
    pending_.push_back(static_cast<char>(c >> 8));
}

void XmlWriter::put(const c16* text) {
    for (; *text; ++text) put(*text);
}

void XmlWriter::putEscaped(const c16* text) {
    for (; *text; ++text) {
        if (const c16* escape = escapeFor(*text)) {
            // The escape goes through the plain put, so its own ampersand is not escaped a second
            // time.
            put(escape);
        } else {
            put(*text);
        }
    }
}

void XmlWriter::putTabs() {
    for (s32 i = 0; i < tabs_; ++i) put(u'\t');
}

void XmlWriter::flush() {
    if (pending_.empty()) return;
    if (file_ && !failed_) {
        std::size_t done = 0;
        // With 1.5 GiB pending, the first pass writes 1 GiB and the second the remaining half.
        while (done < pending_.size()) {
            const std::size_t left = pending_.size() - done;
            const auto count = static_cast<s32>(left < kMaxWriteChunk ? left : kMaxWriteChunk);
            const s32 written = file_->write(pending_.data() + done, count);
            // A short count and an error value are treated alike. failed_ is not reset anywhere,
            // so one failure ends all writing by this writer.
            if (written != count) {
                failed_ = true;
                getLogger()->write(u"Could not write XML file: " + file_->getFileName(), 3);
                break;
            }
            done += static_cast<std::size_t>(count);
        }
    }
    // Reached after a failed write as well, so the bytes of a lost operation neither pile up nor
    // slip out with a later one.
    pending_.clear();
}

void XmlWriter::writeXmlHeader() {
    if (!file_) return;
    put(u'\xFEFF');
    put(u"<?xml version=\"1.0\"?>\r\n");
    flush();
    textWrittenLast_ = false;
}

void XmlWriter::beginElement(const c16* name) {
    putTabs();
    put(u'<');
    put(name);
}

void XmlWriter::putAttribute(const c16* name, const c16* value) {
    put(u' ');
    put(name);
    put(u"=\"");
    // Only the value is escaped. The name goes out as given, so it must already be a valid XML
    // name.
    putEscaped(value);
    put(u'"');
}

void XmlWriter::endElement(bool empty) {
    if (empty) {
        put(u" />");
    } else {
        put(u'>');
        // An empty element is complete here and takes no closing tag, so only an open one deepens
        // the indentation.
        ++tabs_;
    }
    flush();
    textWrittenLast_ = false;
}

void XmlWriter::writeElement(const c16* name, bool empty, const array<stringw>& attributeNames,
                             const array<stringw>& attributeValues) {
    if (!name || !file_) return;
    beginElement(name);
    const u32 count = attributeNames.size() < attributeValues.size() ? attributeNames.size()
                                                                     : attributeValues.size();
    for (u32 i = 0; i < count; ++i) {
        putAttribute(attributeNames[i].c_str(), attributeValues[i].c_str());
    }
    endElement(empty);
}

void XmlWriter::writeElement(const c16* name, bool empty, const c16* name1, const c16* value1,
                             const c16* name2, const c16* value2, const c16* name3,
                             const c16* value3, const c16* name4, const c16* value4,
                             const c16* name5, const c16* value5) {
    if (!name || !file_) return;
    beginElement(name);
    const c16* const pairs[5][2] = {
        {name1, value1}, {name2, value2}, {name3, value3}, {name4, value4}, {name5, value5}};
    for (const auto& pair : pairs) {
        // A gap does not end the list: with the second pair null, the third is still written.
        if (pair[0] && pair[1]) putAttribute(pair[0], pair[1]);
    }
    endElement(empty);
}

void XmlWriter::writeComment(const c16* text) {
    if (!text || !file_) return;
    put(u"<!--");
    putEscaped(text);
    put(u"-->");
    flush();
    textWrittenLast_ = true;
}

void XmlWriter::writeClosingTag(const c16* name) {
    if (!name || !file_) return;
    // The depth drops before the tabs are put, so the closing tag lines up with its start tag: an
    // element opened at depth 1 leaves tabs_ at 2 and closes with one tab.
    --tabs_;
    // Tabs straight after text would become part of the element's content when the document is
    // read back.
    if (tabs_ > 0 && !textWrittenLast_) putTabs();
    put(u"</");
    put(name);
    put(u'>');
    flush();
    textWrittenLast_ = false;
}

void XmlWriter::writeText(const c16* text) {
    if (!text || !file_) return;
    putEscaped(text);
    flush();
    textWrittenLast_ = true;
}

void XmlWriter::writeLineBreak() {
    if (!file_) return;
    put(u"\r\n");
    flush();
}

XmlWriter* createXmlWriterFromFile(IOutputFile* file) { return new XmlWriter(file); }

}  // namespace kyr
