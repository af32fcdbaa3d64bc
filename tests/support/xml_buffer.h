// An XML document in memory for tests: written through an XmlWriter, read
// back as UTF-8 text or through a fresh XmlReader.
#pragma once

#include "engine/core/file_objects.h"
#include "engine/core/ref_counted.h"
#include "engine/core/types.h"
#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"

#include <string>

namespace kyr::test {

class XmlBuffer {
public:
    XmlBuffer();

    XmlWriter& writer() { return *writer_; }
    XmlWriter* writerPointer() { return writer_.get(); }
    // What was written so far, the byte-order mark left out, as UTF-8 (the
    // writer writes UTF-16 little-endian).
    [[nodiscard]] std::string text() const;
    // A reader over what was written so far, before its first node.
    [[nodiscard]] RefHandle<XmlReader> reader() const;

private:
    RefHandle<CVirtualFile> file_;
    RefHandle<XmlWriter> writer_;
};

// A reader over a UTF-8 document, before its first node.
[[nodiscard]] RefHandle<XmlReader> xmlReaderFor(const std::string& utf8Document);

// Reads up to the next element (start tag); false when the document ends first.
[[nodiscard]] bool readToElement(XmlReader& reader);

}  // namespace kyr::test
