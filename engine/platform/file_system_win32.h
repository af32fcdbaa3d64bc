// The file system with this system's rules: existence by file search (files
// and folders, with wildcards) and the user, common and cache data folders,
// made on first use under the XDG base directories.
#pragma once

#include "engine/core/file_system.h"

namespace kyr {

class CFileSystemWin32 : public CFileSystem {
public:
    CFileSystemWin32() = default;

    bool existFile(const stringw& path, bool checkArchives) override;
    // Unless set: data home / publisher [/ studio] / title.
    stringw getUserDataFolder() override;
    // Unless set: data home / publisher / "Common" / title.
    stringw getCommonDataFolder() override;
    // Unless set: cache home / publisher [/ studio] / title.
    stringw getCacheFolder() override;

protected:
    ~CFileSystemWin32() override = default;

private:
    // Appends "/" + component to path and makes that folder when missing.
    void descend(stringw& path, const stringw& component);
    // special folder / publisher [/ studio] / title, made as needed; empty
    // when the special folder is unknown.
    stringw titleFolderUnder(s32 csidl);
};

}  // namespace kyr
