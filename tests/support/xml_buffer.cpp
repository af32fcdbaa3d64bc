// An in-memory XML document for tests.
#include "tests/support/xml_buffer.h"

#include "engine/core/string_types.h"
#include "engine/core/text_convert.h"

#include <cstring>
#include <vector>

namespace kyr::test {

namespace {

RefHandle<XmlReader> readerOver(const u8* bytes, size_t size) {
    auto* data = new u8[size + 1];
    if (size) std::memcpy(data, bytes, size);
    auto file = RefHandle<IInputFile>::adopt(new MemoryFile(data, static_cast<s32>(size), u"buffer.xml", true));
    return RefHandle<XmlReader>::adopt(createXmlReaderFromFile(file.get()));
}

}  // namespace

XmlBuffer::XmlBuffer()
    : file_(RefHandle<CVirtualFile>::adopt(new CVirtualFile(u"buffer.xml", 256))),
      writer_(RefHandle<XmlWriter>::adopt(createXmlWriterFromFile(file_.get()))) {}

std::string XmlBuffer::text() const {
    const s32 size = file_->getSize();
    std::vector<u8> bytes(static_cast<size_t>(size));
    const s32 position = file_->getPos();
    if (!file_->seek(0) || (size > 0 && file_->read(bytes.data(), size) != size)) return {};
    (void)file_->seek(position);
    stringw wide;
    size_t start = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE ? 2 : 0;
    std::u16string units;
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<c16>(bytes[i] | (bytes[i + 1] << 8)));
    }
    wide.assign(units.c_str(), static_cast<u32>(units.size()));
    return toUtf8(wide);
}

RefHandle<XmlReader> XmlBuffer::reader() const {
    const s32 size = file_->getSize();
    std::vector<u8> bytes(static_cast<size_t>(size));
    const s32 position = file_->getPos();
    if (!file_->seek(0) || (size > 0 && file_->read(bytes.data(), size) != size)) return nullptr;
    (void)file_->seek(position);
    // Without the header the writer writes no byte-order mark: give the
    // reader one, so that it takes the bytes as UTF-16.
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) bytes.insert(bytes.begin(), {0xFF, 0xFE});
    return readerOver(bytes.data(), bytes.size());
}

RefHandle<XmlReader> xmlReaderFor(const std::string& utf8Document) {
    // With a mark, so that the reader takes the bytes as UTF-8 whatever they hold.
    std::string bytes = "\xEF\xBB\xBF" + utf8Document;
    return readerOver(reinterpret_cast<const u8*>(bytes.data()), bytes.size());
}

bool readToElement(XmlReader& reader) {
    while (reader.read()) {
        if (reader.getNodeType() == XmlNodeType::Element) return true;
    }
    return false;
}

}  // namespace kyr::test
