// The zip reader. Every size and offset read from the archive is checked
// against the archive's own size before anything is allocated or read, and
// every handed-out entry has its checksum verified. A deflated entry is
// inflated whole into a buffer of its known size, which libdeflate does much
// faster than a stream inflater; its checksum is libdeflate's too.
#include "engine/core/archive_zip.h"

#include "engine/core/logger.h"

#include <libdeflate.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <vector>

namespace kyr {

namespace {

constexpr u32 kLocalHeaderSignature = 0x04034B50;    // "PK\3\4"
constexpr u32 kCentralHeaderSignature = 0x02014B50;  // "PK\1\2"
constexpr u32 kEndRecordSignature = 0x06054B50;      // "PK\5\6"
constexpr u32 kLocalHeaderSize = 30;
constexpr u32 kCentralHeaderSize = 46;
constexpr u32 kEndRecordSize = 22;
constexpr u32 kZip64LocatorSignature = 0x07064B50;    // "PK\6\7"
constexpr u32 kZip64EndRecordSignature = 0x06064B50;  // "PK\6\6"
constexpr u32 kZip64LocatorSize = 20;
constexpr u32 kZip64EndRecordSize = 56;
constexpr u32 kMaxCommentSize = 0xFFFF;
// General-purpose flags: the entry is encrypted; its sizes and checksum
// follow the data instead.
constexpr u16 kFlagEncrypted = 0x0001;
constexpr u16 kFlagDataDescriptor = 0x0008;
// A 32-bit size or offset of this value says the true one is in a zip64
// extra field.
constexpr u32 kZip64Marker = 0xFFFFFFFF;
constexpr u16 kZip64ExtraId = 0x0001;
constexpr u16 kMethodStored = 0;
constexpr u16 kMethodDeflated = 8;
// Deflate cannot expand data by more than this factor; an entry declaring
// more is damaged or hostile and is refused before its buffer is taken.
constexpr u64 kMaxDeflateRatio = 1032;
constexpr u64 kDeflateRatioSlack = 1024;
// Read size while checking a stored entry's checksum.
constexpr s32 kCrcChunkSize = 64 * 1024;

u16 le16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
u32 le32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

u64 le64(const u8* p) { return static_cast<u64>(le32(p)) | (static_cast<u64>(le32(p + 4)) << 32); }

ZipLocalHeader parseLocalHeader(const u8* raw) {
    ZipLocalHeader h;
    h.signature = le32(raw);
    h.versionNeeded = le16(raw + 4);
    h.flags = le16(raw + 6);
    h.compressionMethod = le16(raw + 8);
    h.modificationTime = le16(raw + 10);
    h.modificationDate = le16(raw + 12);
    h.crc32 = le32(raw + 14);
    h.compressedSize = le32(raw + 18);
    h.uncompressedSize = le32(raw + 22);
    h.fileNameLength = le16(raw + 26);
    h.extraFieldLength = le16(raw + 28);
    return h;
}

// Reads exactly count bytes at offset; false on a failed seek or short read.
bool readAt(IInputFile* file, s64 offset, void* buffer, s32 count) {
    if (offset < 0 || offset > INT_MAX || !file->seek(static_cast<s32>(offset), false)) {
        return false;
    }
    return file->read(buffer, count) == count;
}

void logError(const c8* what, const stringw& name) {
    getLogger()->write(stringw(what) + name, 3);
}

// Takes each of the three values that holds the zip64 marker from the zip64
// extra field among the size bytes of extra fields at extra, in the field's
// order. A value the field does not give keeps the marker, and a value too
// wide for 32 bits becomes the marker: both are then refused by the checks
// every size and offset meets (past the end of the archive, or larger than
// deflate can give).
void applyZip64Values(const u8* extra, u32 size, u32& uncompressedSize, u32& compressedSize,
                      u32& headerOffset) {
    u32* const marked[] = {&uncompressedSize, &compressedSize, &headerOffset};
    bool any = false;
    for (u32* value : marked) any |= *value == kZip64Marker;
    u32 at = 0;
    while (any && size - at >= 4) {
        const u16 id = le16(extra + at);
        const u32 length = le16(extra + at + 2);
        at += 4;
        if (length > size - at) return;
        if (id == kZip64ExtraId) {
            u32 used = 0;
            for (u32* value : marked) {
                if (*value != kZip64Marker) continue;
                if (length - used < 8) return;
                const u64 wide = le64(extra + at + used);
                *value = wide >= kZip64Marker ? kZip64Marker : static_cast<u32>(wide);
                used += 8;
            }
            return;
        }
        at += length;
    }
}

}  // namespace

CVirtualFilesReaderZip::CVirtualFilesReaderZip(IInputFile* file)
    : file_(RefHandle<IInputFile>::share(file)), type_("zip") {
    if (!file_) {
        return;
    }
    name_ = toForwardSlashes(file_->getFileName());
    scanLocalHeaders();
    entries_.sort();
}

CVirtualFilesReaderZip::~CVirtualFilesReaderZip() {
    if (decompressor_) libdeflate_free_decompressor(decompressor_);
}

void CVirtualFilesReaderZip::addEntry(array<ZipEntry>& to, const c8* nameBytes, u16 nameLength,
                                      const ZipLocalHeader& header, u32 dataOffset) {
    ZipEntry entry;
    entry.zipFileName.assign(nameBytes, nameLength);
    if (!isNameInsideRoot(entry.zipFileName)) {
        getLogger()->write(stringw("Refused a zip entry named outside the archive: ") +
                               entry.zipFileName + u" in " + name_,
                           2);
        return;
    }
    entry.simpleFileName = entry.zipFileName;
    const s32 slash = entry.zipFileName.findLast(u'/');
    if (slash >= 0) {
        entry.path = entry.zipFileName.subString(0, slash + 1);
    }
    entry.dataOffset = dataOffset;
    entry.header = header;
    to.push_back(entry);
}

void CVirtualFilesReaderZip::scanLocalHeaders() {
    const s64 archiveSize = file_->getSize();
    s64 pos = 0;
    std::vector<c8> nameBytes;
    for (;;) {
        u8 raw[kLocalHeaderSize] = {};
        if (!file_->seek(static_cast<s32>(pos), false)) {
            break;
        }
        // A short read leaves the rest zero, and so no signature.
        (void)file_->read(raw, kLocalHeaderSize);
        const ZipLocalHeader header = parseLocalHeader(raw);
        if (header.signature != kLocalHeaderSignature) {
            // Normally the central directory: the listing is complete.
            return;
        }
        if (header.flags & kFlagDataDescriptor) {
            // The sizes follow the data, so the next header cannot be found
            // from here; the central directory lists every entry instead.
            if (!readCentralDirectory()) {
                getLogger()->write(
                    stringw("Zip entries after one with a data descriptor are missing; the central "
                            "directory is unreadable in: ") +
                        name_,
                    3);
            }
            return;
        }
        if (header.compressedSize == kZip64Marker || header.uncompressedSize == kZip64Marker) {
            // Sizes kept in a zip64 extra field, as the zip tool writes them
            // for a stream it packs: the central directory has them in a
            // form the listing can take.
            if (!readCentralDirectory()) {
                getLogger()->write(
                    stringw("Zip entries after one with zip64 sizes are missing; the central "
                            "directory is unreadable in: ") +
                        name_,
                    3);
            }
            return;
        }
        const s64 dataOffset =
            pos + kLocalHeaderSize + header.fileNameLength + header.extraFieldLength;
        const s64 dataEnd = dataOffset + header.compressedSize;
        if (dataEnd > archiveSize) {
            logError("Zip entry runs past the end of the archive: ", name_);
            return;
        }
        nameBytes.resize(header.fileNameLength);
        if (header.fileNameLength > 0 &&
            file_->read(nameBytes.data(), header.fileNameLength) != header.fileNameLength) {
            return;
        }
        addEntry(entries_, nameBytes.data(), header.fileNameLength, header,
                 static_cast<u32>(dataOffset));
        pos = dataEnd;
    }
}

bool CVirtualFilesReaderZip::readCentralDirectory() {
    const s64 archiveSize = file_->getSize();
    if (archiveSize < kEndRecordSize) {
        return false;
    }
    // The end record sits in the last 22 bytes plus at most a comment.
    const s64 tailSize = std::min<s64>(archiveSize, kEndRecordSize + kMaxCommentSize);
    std::vector<u8> tail(static_cast<size_t>(tailSize));
    if (!readAt(file_.get(), archiveSize - tailSize, tail.data(), static_cast<s32>(tailSize))) {
        return false;
    }
    s64 endAt = -1;
    for (s64 i = tailSize - kEndRecordSize; i >= 0; --i) {
        if (le32(&tail[static_cast<size_t>(i)]) == kEndRecordSignature) {
            endAt = i;
            break;
        }
    }
    if (endAt < 0) {
        return false;
    }
    const u8* end = &tail[static_cast<size_t>(endAt)];
    u32 total = le16(end + 10);
    u32 directorySize = le32(end + 12);
    u32 directoryOffset = le32(end + 16);
    s64 endRecordOffset = archiveSize - tailSize + endAt;
    if (total == 0xFFFF || directorySize == kZip64Marker || directoryOffset == kZip64Marker) {
        // The true values are in the zip64 end record, which a locator just
        // before this record points at.
        u8 locator[kZip64LocatorSize];
        u8 record[kZip64EndRecordSize];
        if (endRecordOffset < kZip64LocatorSize ||
            !readAt(file_.get(), endRecordOffset - kZip64LocatorSize, locator, kZip64LocatorSize) ||
            le32(locator) != kZip64LocatorSignature) {
            logError("Zip central directory lies outside the archive: ", name_);
            return false;
        }
        const u64 recordOffset = le64(locator + 8);
        if (static_cast<u64>(endRecordOffset) < kZip64EndRecordSize ||
            recordOffset > static_cast<u64>(endRecordOffset) - kZip64EndRecordSize ||
            !readAt(file_.get(), static_cast<s64>(recordOffset), record, kZip64EndRecordSize) ||
            le32(record) != kZip64EndRecordSignature || le64(record + 32) > 0xFFFFFFFFu ||
            le64(record + 40) > 0xFFFFFFFFu || le64(record + 48) > 0xFFFFFFFFu) {
            logError("Zip central directory lies outside the archive: ", name_);
            return false;
        }
        total = static_cast<u32>(le64(record + 32));
        directorySize = static_cast<u32>(le64(record + 40));
        directoryOffset = static_cast<u32>(le64(record + 48));
        endRecordOffset = static_cast<s64>(recordOffset);
    }
    if (static_cast<s64>(directoryOffset) + directorySize > endRecordOffset ||
        static_cast<u64>(total) * kCentralHeaderSize > directorySize) {
        logError("Zip central directory lies outside the archive: ", name_);
        return false;
    }
    std::vector<u8> directory(directorySize);
    if (directorySize > 0 &&
        !readAt(file_.get(), directoryOffset, directory.data(), static_cast<s32>(directorySize))) {
        return false;
    }

    struct Range {
        s64 begin;
        s64 end;
        u32 index;  // into listed
    };
    array<ZipEntry> listed;
    std::vector<Range> ranges;
    size_t p = 0;
    for (u32 k = 0; k < total; ++k) {
        if (p + kCentralHeaderSize > directory.size() ||
            le32(&directory[p]) != kCentralHeaderSignature) {
            logError("Zip central directory is damaged in: ", name_);
            return false;
        }
        const u8* c = &directory[p];
        const u16 nameLength = le16(c + 28);
        const size_t recordSize =
            kCentralHeaderSize + static_cast<size_t>(nameLength) + le16(c + 30) + le16(c + 32);
        if (p + recordSize > directory.size()) {
            logError("Zip central directory is damaged in: ", name_);
            return false;
        }
        const c8* nameBytes = reinterpret_cast<const c8*>(c + kCentralHeaderSize);
        u32 compressedSize = le32(c + 20);
        u32 uncompressedSize = le32(c + 24);
        u32 headerOffset = le32(c + 42);
        applyZip64Values(c + kCentralHeaderSize + nameLength, le16(c + 30), uncompressedSize,
                         compressedSize, headerOffset);
        p += recordSize;

        u8 raw[kLocalHeaderSize];
        ZipLocalHeader header;
        if (static_cast<s64>(headerOffset) + kLocalHeaderSize > archiveSize ||
            !readAt(file_.get(), headerOffset, raw, kLocalHeaderSize) ||
            (header = parseLocalHeader(raw)).signature != kLocalHeaderSignature) {
            stringw name;
            name.assign(nameBytes, nameLength);
            logError("Zip entry has no local header: ", name);
            continue;
        }
        // The directory's sizes and checksum are the ones to trust.
        header.flags = le16(c + 8);
        header.compressionMethod = le16(c + 10);
        header.crc32 = le32(c + 16);
        header.compressedSize = compressedSize;
        header.uncompressedSize = uncompressedSize;
        const s64 dataOffset =
            static_cast<s64>(headerOffset) + kLocalHeaderSize + header.fileNameLength +
            header.extraFieldLength;
        const s64 dataEnd = dataOffset + header.compressedSize;
        if (dataEnd > archiveSize) {
            stringw name;
            name.assign(nameBytes, nameLength);
            logError("Zip entry runs past the end of the archive: ", name);
            continue;
        }
        const u32 before = listed.size();
        addEntry(listed, nameBytes, nameLength, header, static_cast<u32>(dataOffset));
        if (listed.size() > before) {
            ranges.push_back({headerOffset, dataEnd, before});
        }
    }

    // Entries sharing bytes (one stream reachable under many names) are
    // refused: each byte of the archive belongs to at most one entry.
    // Stable, so that of two entries starting at the same byte the one the
    // directory lists first is kept.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const Range& a, const Range& b) { return a.begin < b.begin; });
    array<ZipEntry> accepted;
    s64 reached = 0;
    for (const Range& r : ranges) {
        if (r.begin < reached) {
            logError("Zip entry overlaps another entry: ", listed[r.index].zipFileName);
            continue;
        }
        reached = r.end;
        accepted.push_back(listed[r.index]);
    }
    entries_ = accepted;
    return true;
}

RefHandle<IInputFile> CVirtualFilesReaderZip::openFileByName(const stringw& name) {
    s32 index;
    if (!pathPrefix_.empty() && name.subString(0, static_cast<s32>(pathPrefix_.size())) == pathPrefix_) {
        index = findFile(name);
    } else if (!pathPrefix_.empty()) {
        index = findFile(pathPrefix_ + name);
    } else {
        index = findFile(name);
    }
    if (index < 0) {
        return nullptr;
    }
    return openFileByIndex(static_cast<u32>(index));
}

s32 CVirtualFilesReaderZip::findFile(const stringw& name) {
    if (entries_.empty()) {
        return -1;
    }
    ZipEntry probe;
    probe.simpleFileName = name;
    return entries_.binarySearch(probe);
}

const ArchiveEntry* CVirtualFilesReaderZip::getFileInfo(u32 index) const {
    return index < entries_.size() ? &entries_[index] : nullptr;
}

RefHandle<IInputFile> CVirtualFilesReaderZip::openFileByIndex(u32 index) {
    if (index >= entries_.size() || !file_) {
        return nullptr;
    }
    const ZipEntry& entry = entries_[index];
    if (entry.header.flags & kFlagEncrypted) {
        // Refused for what it is, before its scrambled bytes fail the CRC.
        logError("Zip entry is encrypted, which the reader does not support: ", entry.zipFileName);
        return nullptr;
    }
    switch (entry.header.compressionMethod) {
        case kMethodStored:
            if (!storedCrcMatches(entry)) {
                return nullptr;
            }
            return makeRef<SubrangeReadFile>(entry.simpleFileName, file_.get(),
                                             static_cast<s32>(entry.dataOffset),
                                             static_cast<s32>(entry.header.compressedSize));
        case kMethodDeflated:
            return inflateEntry(entry);
        default:
            getLogger()->writeString(
                stringc("File has unsupported compression method: ") + stringc(entry.zipFileName.c_str()),
                3);
            return nullptr;
    }
}

bool CVirtualFilesReaderZip::storedCrcMatches(const ZipEntry& entry) {
    std::unique_ptr<u8[]> chunk(new (std::nothrow) u8[kCrcChunkSize]);
    if (!chunk) {
        logError("Not enough memory to check zip entry: ", entry.zipFileName);
        return false;
    }
    u32 crc = 0;
    s64 offset = entry.dataOffset;
    s64 left = entry.header.compressedSize;
    while (left > 0) {
        const s32 n = static_cast<s32>(std::min<s64>(left, kCrcChunkSize));
        if (!readAt(file_.get(), offset, chunk.get(), n)) {
            logError("Zip entry could not be read: ", entry.zipFileName);
            return false;
        }
        crc = libdeflate_crc32(crc, chunk.get(), static_cast<size_t>(n));
        offset += n;
        left -= n;
    }
    if (crc != entry.header.crc32) {
        logError("Zip entry fails its CRC check: ", entry.zipFileName);
        return false;
    }
    return true;
}

RefHandle<IInputFile> CVirtualFilesReaderZip::inflateEntry(const ZipEntry& entry) {
    const u32 packedSize = entry.header.compressedSize;
    const u32 size = entry.header.uncompressedSize;
    if (size > static_cast<u32>(INT_MAX - 1) ||
        size > packedSize * kMaxDeflateRatio + kDeflateRatioSlack) {
        logError("Zip entry declares an impossible size: ", entry.zipFileName);
        return nullptr;
    }
    if (!decompressor_) decompressor_ = libdeflate_alloc_decompressor();
    // Left uninitialised: a successful inflate writes every byte.
    std::unique_ptr<u8[]> out(new (std::nothrow) u8[size > 0 ? size : 1]);
    std::unique_ptr<u8[]> in(new (std::nothrow) u8[packedSize > 0 ? packedSize : 1]);
    if (!out || !in || !decompressor_) {
        logError("Not enough memory to inflate zip entry: ", entry.zipFileName);
        return nullptr;
    }
    if (packedSize > 0 &&
        !readAt(file_.get(), entry.dataOffset, in.get(), static_cast<s32>(packedSize))) {
        logError("Zip entry could not be read: ", entry.zipFileName);
        return nullptr;
    }
    // Raw deflate: zip entries carry neither a zlib nor a gzip header. With
    // no room for the actual size, anything but exactly the declared size
    // (a stream that ends early or yields more) is a failure.
    const libdeflate_result result =
        libdeflate_deflate_decompress(decompressor_, in.get(), packedSize, out.get(), size, nullptr);
    in.reset();
    if (result != LIBDEFLATE_SUCCESS) {
        logError("Zip entry holds damaged compressed data: ", entry.zipFileName);
        return nullptr;
    }
    if (libdeflate_crc32(0, out.get(), size) != entry.header.crc32) {
        logError("Zip entry fails its CRC check: ", entry.zipFileName);
        return nullptr;
    }
    return makeRef<MemoryFile>(out.release(), static_cast<s32>(size), entry.zipFileName, true);
}

// --- Loader -----------------------------------------------------------------

bool CArchiveLoaderZip::canLoadFile(IInputFile* file) {
    if (!file) {
        return false;
    }
    u8 raw[4] = {};
    return file->read(raw, 4) == 4 && le32(raw) == kLocalHeaderSignature;
}

bool CArchiveLoaderZip::canLoadPath(const stringw& path) const {
    const stringw extension = getExtension(path);
    return extension.equalsIgnoreCase(stringw("zip")) || extension.equalsIgnoreCase(stringw("pk3"));
}

RefHandle<IVirtualFilesReader> CArchiveLoaderZip::createFromFile(IInputFile* file, const stringc&) {
    if (!file || !file->seek(0, false)) {
        return nullptr;
    }
    return makeRef<CVirtualFilesReaderZip>(file);
}

}  // namespace kyr
