// The file side of the platform layer: the file search, folder creation and
// special folders, shaped as the file system calls them, on POSIX.
//
// Implements: FindFirstFileW/FindClose as an existence search (files and
// folders, '*' and '?' as wildcards in the last component; FindNextFile is
// not provided); CreateDirectoryW, whose folders are never writable for other
// users; SHGetFolderPathW for the application-data, common application-data
// and cache folders, which follow the XDG base directories. Paths are UTF-16
// here and UTF-8 towards the system; '\' is taken as '/'.
#pragma once

#include "engine/core/string_types.h"
#include "engine/core/types.h"

namespace kyr {

// The special folders SHGetFolderPathW knows.
inline constexpr s32 CSIDL_APPDATA = 0x001A;         // $XDG_DATA_HOME, else ~/.local/share
inline constexpr s32 CSIDL_INTERNET_CACHE = 0x0020;  // $XDG_CACHE_HOME, else ~/.cache
inline constexpr s32 CSIDL_COMMON_APPDATA = 0x0023;  // as CSIDL_APPDATA: per-user on this system

struct FindFileData {
    stringw fileName;  // the first match's name, without its folder
    bool isDirectory = false;
};

struct FindState;
using FindHandle = FindState*;

// The first file or folder matching pattern, or null when nothing matches
// (or the folder cannot be read). A found handle is closed with FindClose.
[[nodiscard]] FindHandle FindFirstFileW(const stringw& pattern, FindFileData* data);
bool FindClose(FindHandle handle);

// Creates one folder (its parent must exist); false when it could not be made
// or already exists.
bool CreateDirectoryW(const stringw& path);

// The special folder's path without a trailing separator, made when missing;
// false (and path empty) when the system gives none.
[[nodiscard]] bool SHGetFolderPathW(s32 csidl, stringw& path);

// The program's own folder under the XDG state home, where logs and crash
// reports belong: $XDG_STATE_HOME/name, else ~/.local/state/name, made
// (private to the user) when missing. False, and path empty, when there is
// no home to put it in or it cannot be made.
[[nodiscard]] bool getStateFolder(const c8* name, stringw& path);

}  // namespace kyr
