// Zip archives mounted as read-only file trees: the loader that recognises
// them by extension or content, and the reader that lists the entries and
// hands them out (stored entries as windows onto the archive, deflated ones
// inflated into memory).
#pragma once

#include "engine/core/array.h"
#include "engine/core/file_system.h"

struct libdeflate_decompressor;

namespace kyr {

// The 30-byte local file header as it was read (for an entry listed from the
// central directory, the sizes and checksum are the directory's).
struct ZipLocalHeader {
    u32 signature = 0;
    u16 versionNeeded = 0;
    u16 flags = 0;
    u16 compressionMethod = 0;
    u16 modificationTime = 0;
    u16 modificationDate = 0;
    u32 crc32 = 0;
    u32 compressedSize = 0;
    u32 uncompressedSize = 0;
    u16 fileNameLength = 0;
    u16 extraFieldLength = 0;
};

struct ZipEntry : ArchiveEntry {
    stringw simpleFileName;  // the lookup name: the full name in the archive
    stringw path;            // up to and including the last '/'
    stringw zipFileName;     // the full name in the archive
    u32 dataOffset = 0;      // where the stored bytes begin
    ZipLocalHeader header;

    bool operator<(const ZipEntry& other) const { return simpleFileName < other.simpleFileName; }
};

class CVirtualFilesReaderZip : public IVirtualFilesReader {
public:
    // Reads the directory of file (positioned at 0); a null file gives an
    // empty reader, which is what a folder mount starts from.
    explicit CVirtualFilesReaderZip(IInputFile* file);

    const stringw& getArchiveName() const override { return name_; }
    const stringc& getArchiveType() const override { return type_; }
    u32 getFileCount() const override { return entries_.size(); }
    RefHandle<IInputFile> openFileByIndex(u32 index) override;
    RefHandle<IInputFile> openFileByName(const stringw& name) override;
    s32 findFile(const stringw& name) override;
    const ArchiveEntry* getFileInfo(u32 index) const override;
    void setPathPrefix(const stringw& prefix) override { pathPrefix_ = prefix; }

protected:
    ~CVirtualFilesReaderZip() override;

    RefHandle<IInputFile> file_;
    array<ZipEntry> entries_;
    stringc type_;
    stringw name_;
    stringw pathPrefix_;

private:
    // The forward scan over the local headers.
    void scanLocalHeaders();
    // The listing from the central directory, for archives whose local
    // headers do not carry the sizes; false when it cannot be read.
    [[nodiscard]] bool readCentralDirectory();
    // Appends an entry unless its name would reach outside the archive's root.
    void addEntry(array<ZipEntry>& to, const c8* nameBytes, u16 nameLength,
                  const ZipLocalHeader& header, u32 dataOffset);
    RefHandle<IInputFile> inflateEntry(const ZipEntry& entry);
    [[nodiscard]] bool storedCrcMatches(const ZipEntry& entry);

    // Made on the first deflated entry and kept for the next ones.
    libdeflate_decompressor* decompressor_ = nullptr;
};

class CArchiveLoaderZip : public CArchiveFileLoader {
public:
    explicit CArchiveLoaderZip(CFileSystem* fileSystem) : CArchiveFileLoader(fileSystem) {}

    bool canLoadFile(IInputFile* file) override;
    bool canLoadPath(const stringw& path) const override;
    RefHandle<IVirtualFilesReader> createFromFile(IInputFile* file, const stringc& password) override;

protected:
    ~CArchiveLoaderZip() override = default;
};

}  // namespace kyr
