// Existence tests and data folders of the file system on this system.
#include "engine/platform/file_system_win32.h"

#include "engine/platform/platform_files.h"

namespace kyr {

bool CFileSystemWin32::existFile(const stringw& path, bool checkArchives) {
    if (checkArchives) {
        for (u32 i = 0; i < getArchiveCount(); ++i) {
            if (getArchive(i)->findFile(path) >= 0) {
                return true;
            }
        }
    }
    FindFileData data;
    FindHandle handle = FindFirstFileW(path, &data);
    if (!handle) {
        return false;
    }
    FindClose(handle);
    return true;
}

void CFileSystemWin32::descend(stringw& path, const stringw& component) {
    path = path + u"/" + component;
    if (!existFile(path, false)) {
        // A failure shows later, when a file in the folder cannot be opened.
        (void)CreateDirectoryW(path);
    }
}

stringw CFileSystemWin32::titleFolderUnder(s32 csidl) {
    stringw path;
    if (!SHGetFolderPathW(csidl, path)) {
        return stringw();
    }
    descend(path, getSettingText("PublisherName"));
    const stringw studio = getSettingText("StudioName");
    if (!studio.empty()) {
        descend(path, studio);
    }
    descend(path, getSettingText("TitleName"));
    return path;
}

stringw CFileSystemWin32::getUserDataFolder() {
    return userDataFolder_.empty() ? titleFolderUnder(CSIDL_APPDATA) : userDataFolder_;
}

stringw CFileSystemWin32::getCommonDataFolder() {
    if (!commonDataFolder_.empty()) {
        return commonDataFolder_;
    }
    stringw path;
    if (!SHGetFolderPathW(CSIDL_COMMON_APPDATA, path)) {
        return stringw();
    }
    // Shared by every player of this user; it is given no wider access.
    descend(path, getSettingText("PublisherName"));
    descend(path, stringw("Common"));
    descend(path, getSettingText("TitleName"));
    return path;
}

stringw CFileSystemWin32::getCacheFolder() {
    return cacheFolder_.empty() ? titleFolderUnder(CSIDL_INTERNET_CACHE) : cacheFolder_;
}

}  // namespace kyr
