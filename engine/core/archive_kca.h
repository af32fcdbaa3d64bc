// The engine's own content archive ("kca"): a plain 16-byte header, then
// entry data and a directory, every byte after the header XOR-ed with the
// password by its position in the file.
#pragma once

#include "engine/core/array.h"
#include "engine/core/file_system.h"

namespace kyr {

// The password content archives are written and read with unless the game
// sets another. It is a setting: it is never logged.
inline constexpr const c8* kDefaultContentArchivePassword =
    "KYR content archive key 7c1e94b2d5a0f368 / assets scramble v1";

// The process-wide content-archive password setting; starts at the default.
[[nodiscard]] const stringc& getContentArchivePassword();
void setContentArchivePassword(const stringc& password);

struct KcaEntry : ArchiveEntry {
    stringw name;
    u32 dataOffset = 0;
    u32 dataSize = 0;

    bool operator<(const KcaEntry& other) const { return name < other.name; }
};

// XORs count bytes that lie at file offset `offset` with the password, as
// the format scrambles them (the header's bytes stay as they are). Its own
// inverse: archive writers use it too.
void scrambleContentArchiveBytes(u8* bytes, u32 count, u64 offset, const stringc& password);

class CVirtualFilesReaderKca : public IVirtualFilesReader {
public:
    CVirtualFilesReaderKca(IInputFile* file, const stringc& password);

    const stringw& getArchiveName() const override { return name_; }
    const stringc& getArchiveType() const override { return type_; }
    u32 getFileCount() const override { return directory_.size(); }
    RefHandle<IInputFile> openFileByIndex(u32 index) override;
    RefHandle<IInputFile> openFileByName(const stringw& name) override;
    s32 findFile(const stringw& name) override;
    const ArchiveEntry* getFileInfo(u32 index) const override;
    void setPathPrefix(const stringw&) override {}

protected:
    ~CVirtualFilesReaderKca() override = default;

private:
    void readDirectory();

    array<KcaEntry> directory_;
    stringc password_;
    stringc type_;
    stringw name_;
    RefHandle<IInputFile> file_;
};

class CArchiveLoaderKca : public CArchiveFileLoader {
public:
    explicit CArchiveLoaderKca(CFileSystem* fileSystem) : CArchiveFileLoader(fileSystem) {}

    bool canLoadFile(IInputFile* file) override;
    bool canLoadPath(const stringw& path) const override;
    RefHandle<IVirtualFilesReader> createFromFile(IInputFile* file, const stringc& password) override;

protected:
    ~CArchiveLoaderKca() override = default;
};

}  // namespace kyr
