// A folder on disk mounted as an archive: every lookup opens the disk file
// under the folder anew, and names that would leave the folder are refused.
#pragma once

#include "engine/core/archive_zip.h"

namespace kyr {

// A disk file under a mounted folder that answers the name it was asked
// for, relative to the mount, rather than its full path.
class FolderReadFile : public DiskReadFile {
public:
    FolderReadFile(const stringw& fullPath, const stringw& name) : DiskReadFile(fullPath, name) {}

protected:
    ~FolderReadFile() override = default;
};

class CVirtualFilesReaderFolder : public CVirtualFilesReaderZip {
public:
    // root: the folder's absolute path.
    explicit CVirtualFilesReaderFolder(const stringw& root);

    RefHandle<IInputFile> openFileByName(const stringw& name) override;
    // 1 when the file opens (a "found" mark, not an index), else -1.
    s32 findFile(const stringw& name) override;
    RefHandle<IInputFile> openFileByIndex(u32) override { return nullptr; }
    const ArchiveEntry* getFileInfo(u32) const override { return nullptr; }

    [[nodiscard]] const stringw& getRoot() const { return root_; }

protected:
    ~CVirtualFilesReaderFolder() override = default;

private:
    stringw root_;  // '/' separators, always ending in '/'
};

class CArchiveLoaderFolder : public IVirtualFilesLoader {
public:
    explicit CArchiveLoaderFolder(CFileSystem* fileSystem) : fileSystem_(fileSystem) {}

    bool canLoadFile(IInputFile*) override { return false; }
    // A path without an extension.
    bool canLoadPath(const stringw& path) const override;
    RefHandle<IVirtualFilesReader> createFromFile(IInputFile*, const stringc&) override { return nullptr; }
    // Mounts path when it is an existing folder; the password is ignored.
    RefHandle<IVirtualFilesReader> createFromPath(const stringw& path, const stringc& password) override;

protected:
    ~CArchiveLoaderFolder() override = default;

private:
    CFileSystem* fileSystem_;  // the owner; not counted
};

}  // namespace kyr
