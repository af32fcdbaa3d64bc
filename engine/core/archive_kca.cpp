// The content-archive reader and loader.
#include "engine/core/archive_kca.h"

#include "engine/core/logger.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kyr {

namespace {

// Reads a content archive by loading its whole directory up front and its entries on demand. The
// loader matches the magic and builds a reader, whose constructor reads the directory, descrambles
// each record and sorts the list by name so that lookups can search it by halves. Opening an entry
// copies its bytes into memory and descrambles them there. The reads share one archive file, so
// each run of them starts with its own seek, and descrambling depends on knowing the absolute file
// position of the bytes.
constexpr u32 kHeaderSize = 16;
constexpr u8 kMagic[4] = {'K', 'C', 'A', 0};
// A directory record is at least its name length and its two numbers.
constexpr u32 kMinRecordSize = 2 + 4 + 4;

u32 le32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

// A function-local static is built on first use, so the setting is ready even when another file's
// static initialiser asks for it.
stringc& passwordSetting() {
    static stringc password(kDefaultContentArchivePassword);
    return password;
}

}  // namespace

const stringc& getContentArchivePassword() { return passwordSetting(); }

// Readers copy the password when they are built, so a change here does not reach archives already
// open.
void setContentArchivePassword(const stringc& password) { passwordSetting() = password; }

void scrambleContentArchiveBytes(u8* bytes, u32 count, u64 offset, const stringc& password) {
    const u32 length = password.size();
    if (length == 0) {
        return;
    }
    // A range that starts inside the header skips ahead to its end: offset 14 with count 5 leaves
    // two bytes alone and starts at i = 2 with key 0.
    u32 i = 0;
    // The header is never scrambled.
    while (i < count && offset + i < kHeaderSize) {
        ++i;
    }
    if (i == count) {
        return;
    }
    // The password starts at the first byte after the header. With a password of 10 characters,
    // file offset 30 gives (30 - 16) % 10 = 4.
    u32 key = static_cast<u32>((offset + i - kHeaderSize) % length);
    const c8* text = password.c_str();
    // Whole entries are descrambled eight bytes at a time against the
    // password repeated past its end, so that the eight key bytes at any
    // position are one load.
    constexpr u32 kWord = 8;
    // The length test keeps the single subtraction below sufficient: with at least 8 characters,
    // key + 8 stays under twice the length. Short ranges skip the table, which would cost more
    // than it saves.
    if (count - i >= 4 * kWord && length >= kWord) {
        std::vector<u8> repeated(length + kWord);
        for (u32 k = 0; k < repeated.size(); ++k) repeated[k] = static_cast<u8>(text[k % length]);
        for (; count - i >= kWord; i += kWord) {
            u64 word;
            u64 mask;
            std::memcpy(&word, bytes + i, kWord);
            // For a length of 10 the table holds 18 bytes, so even key 9 loads bytes 9 to 16. XOR
            // works byte by byte, so the machine's byte order does not matter.
            std::memcpy(&mask, repeated.data() + key, kWord);
            word ^= mask;
            std::memcpy(bytes + i, &word, kWord);
            key += kWord;
            if (key >= length) key -= length;
        }
    }
    // Finishes the last 0 to 7 bytes after the wide loop, or does the whole range when that loop
    // was skipped; key carries on from either.
    for (; i < count; ++i) {
        bytes[i] ^= static_cast<u8>(text[key]);
        if (++key == length) {
            key = 0;
        }
    }
}

CVirtualFilesReaderKca::CVirtualFilesReaderKca(IInputFile* file, const stringc& password)
    : password_(password), type_("kca"), file_(RefHandle<IInputFile>::share(file)) {
    if (!file_) {
        return;
    }
    // Set before the directory is read, because the damage message names the archive.
    name_ = toForwardSlashes(file_->getFileName());
    readDirectory();
    // findFile's binary search needs this order, so an index is a position in the sorted list, not
    // in the stored directory.
    directory_.sort();
}

void CVirtualFilesReaderKca::readDirectory() {
    u8 header[kHeaderSize] = {};
    // A short header or a wrong magic leaves the listing empty without logging anything.
    if (file_->read(header, kHeaderSize) != static_cast<s32>(kHeaderSize) ||
        header[0] != kMagic[0] || header[1] != kMagic[1] || header[2] != kMagic[2] ||
        header[3] != kMagic[3]) {
        return;
    }
    // What was listed goes with the damage: a half directory is no listing.
    const auto damaged = [this] {
        directory_.clear();
        getLogger()->write(stringw("Content archive has a damaged directory: ") + name_, 3);
    };
    const u32 directoryOffset = le32(header + 4);
    const u32 count = le32(header + 8);
    const u64 archiveSize = static_cast<u64>(file_->getSize());
    // Every record takes at least its fixed part, so a count the rest of the
    // file cannot hold is damage, found before anything is read.
    if (directoryOffset > archiveSize ||
        static_cast<u64>(count) * kMinRecordSize > archiveSize - directoryOffset ||
        !file_->seek(static_cast<s32>(directoryOffset), false)) {
        damaged();
        return;
    }
    // Follows the file position by hand, since the descrambling key for each piece comes from
    // where it lies in the file.
    u64 cursor = directoryOffset;
    std::vector<u8> record;
    for (u32 k = 0; k < count; ++k) {
        u8 lengthBytes[2];
        if (file_->read(lengthBytes, 2) != 2) {
            damaged();
            return;
        }
        scrambleContentArchiveBytes(lengthBytes, 2, cursor, password_);
        cursor += 2;
        const u32 nameLength = static_cast<u32>(lengthBytes[0] | (lengthBytes[1] << 8));
        // The name is followed by two 4-byte numbers, so a 5-character name makes this read 13
        // bytes.
        record.resize(nameLength + 8);
        if (file_->read(record.data(), static_cast<s32>(record.size())) !=
            static_cast<s32>(record.size())) {
            damaged();
            return;
        }
        scrambleContentArchiveBytes(record.data(), static_cast<u32>(record.size()), cursor, password_);
        cursor += record.size();
        KcaEntry entry;
        // One byte per character, each taken as the character of that value.
        for (u32 i = 0; i < nameLength; ++i) {
            const c16 c[2] = {static_cast<c16>(record[i]), 0};
            entry.name.append(c);
        }
        entry.dataOffset = le32(record.data() + nameLength);
        entry.dataSize = le32(record.data() + nameLength + 4);
        directory_.push_back(entry);
    }
}

s32 CVirtualFilesReaderKca::findFile(const stringw& name) {
    if (directory_.empty()) {
        return -1;
    }
    // Entries compare by name alone, so the probe needs no offset or size.
    KcaEntry probe;
    probe.name = name;
    return directory_.binarySearch(probe);
}

RefHandle<IInputFile> CVirtualFilesReaderKca::openFileByName(const stringw& name) {
    const s32 index = findFile(name);
    return index < 0 ? nullptr : openFileByIndex(static_cast<u32>(index));
}

const ArchiveEntry* CVirtualFilesReaderKca::getFileInfo(u32 index) const {
    return index < directory_.size() ? &directory_[index] : nullptr;
}

RefHandle<IInputFile> CVirtualFilesReaderKca::openFileByIndex(u32 index) {
    if (index >= directory_.size() || !file_) {
        return nullptr;
    }
    const KcaEntry& entry = directory_[index];
    // An empty entry is still listed and found by name, but opening it gives null.
    if (entry.dataSize == 0) {
        return nullptr;
    }
    // Computed wide: an offset near 4 GiB plus a size must not wrap round
    // to a small, harmless-looking end.
    const u64 end = static_cast<u64>(entry.dataOffset) + entry.dataSize;
    if (end > static_cast<u64>(file_->getSize())) {
        getLogger()->write(stringw("Content archive entry lies outside the archive: ") + entry.name, 3);
        return nullptr;
    }
    u8* data = new (std::nothrow) u8[entry.dataSize];
    if (!data) {
        getLogger()->write(stringw("Not enough memory to open content archive entry: ") + entry.name, 3);
        return nullptr;
    }
    const s32 size = static_cast<s32>(entry.dataSize);
    if (!file_->seek(static_cast<s32>(entry.dataOffset), false) || file_->read(data, size) != size) {
        delete[] data;
        getLogger()->write(stringw("Content archive entry could not be read: ") + entry.name, 3);
        return nullptr;
    }
    // The key position is the entry's place in the archive, not zero, so this offset must match
    // the one read from.
    scrambleContentArchiveBytes(data, entry.dataSize, entry.dataOffset, password_);
    return makeRef<MemoryFile>(data, size, entry.name, true);
}

// --- Loader -----------------------------------------------------------------

bool CArchiveLoaderKca::canLoadFile(IInputFile* file) {
    if (!file || !file->seek(0, false)) {
        return false;
    }
    u8 header[kHeaderSize] = {};
    const s32 got = file->read(header, kHeaderSize);
    (void)file->seek(0, false);
    // Four bytes are enough to match here, while the reader itself wants the full header.
    return got >= 4 && header[0] == kMagic[0] && header[1] == kMagic[1] && header[2] == kMagic[2] &&
           header[3] == kMagic[3];
}

bool CArchiveLoaderKca::canLoadPath(const stringw& path) const {
    return getExtension(path).equalsIgnoreCase(stringw("kca"));
}

RefHandle<IVirtualFilesReader> CArchiveLoaderKca::createFromFile(IInputFile* file,
                                                                 const stringc& password) {
    if (!file || !file->seek(0, false)) {
        return nullptr;
    }
    // A reader comes back even when the directory is damaged; it then lists no files.
    return makeRef<CVirtualFilesReaderKca>(file, password);
}

}  // namespace kyr
