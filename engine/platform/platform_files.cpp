// POSIX side of the file search, folder creation and special folders.
#include "engine/platform/platform_files.h"

#include "engine/core/text_convert.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kyr {

// A search in progress. Only the first match is ever asked for, and the
// caller has it already, so there is nothing to keep.
struct FindState {};

namespace {

// Folders the layer makes are private to the user.
constexpr mode_t kFolderMode = 0700;

// Replacing byte by byte is enough in UTF-8, where the value of '\\' never occurs inside a longer
// character.
std::string systemPath(const stringw& path) {
    std::string text = toUtf8(path);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

// HOME wins over the user database, and either counts only as an absolute path. An empty result
// means no home, which baseFolder passes on.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        // pw_dir points into buffer, so it is copied into the returned string before buffer goes
        // away.
        return found->pw_dir;
    }
    return std::string();
}

// An XDG variable counts only when it holds an absolute path.
std::string baseFolder(const char* variable, const char* fallbackUnderHome) {
    if (const char* value = std::getenv(variable); value && value[0] == '/') {
        return value;
    }
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/" + fallbackUnderHome;
}

// mkdir -p with private folders; true when the folder exists afterwards.
bool makeFolders(const std::string& path) {
    struct stat info {};
    // Ends the recursion at the deepest part that exists. A plain file in that place makes the
    // whole call fail.
    if (stat(path.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    const size_t slash = path.find_last_of('/');
    // Parents come first: for "/a/b" this makes "/a", whose only slash is at 0, so the recursion
    // stops before the root.
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash))) {
        return false;
    }
    // The second stat covers a folder that someone else created between the first check and mkdir.
    return mkdir(path.c_str(), kFolderMode) == 0 || (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

// '*' matches any run of characters (none included), '?' any one; every
// other character only itself, as the Win32 search matches names.
bool wildcardMatch(const std::string& pattern, const std::string& name) {
    // star remembers the last '*' and resume the place in name where its run ends. On a mismatch
    // the run grows by one and matching restarts after the star: "*ab" on "aab" fails at the
    // second 'a', resumes at 1 and then matches.
    size_t p = 0, n = 0, star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so what remains of the pattern may only be stars, each matching
    // nothing.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

FindHandle FindFirstFileW(const stringw& pattern, FindFileData* data) {
    std::string text = systemPath(pattern);
    // "saves/" is searched as "saves", since the last component would otherwise be empty; the size
    // check keeps "/" itself.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    if (text.empty()) {
        return nullptr;
    }
    const size_t slash = text.find_last_of('/');
    // "a.txt" is looked for in ".", "/a.txt" in "/", and "x/a.txt" in "x".
    const std::string folder =
        slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : text.substr(0, slash));
    const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);

    std::string match;
    bool isDirectory = false;
    // Without wildcards a single stat answers, and it follows links, so a link to a missing target
    // is not found.
    if (name.find_first_of("*?") == std::string::npos) {
        struct stat info {};
        if (stat(text.c_str(), &info) != 0) {
            return nullptr;
        }
        match = name;
        isDirectory = S_ISDIR(info.st_mode);
    } else {
        DIR* dir = opendir(folder.c_str());
        if (!dir) {
            return nullptr;
        }
        // Takes the first match in the order readdir gives, which is not sorted.
        while (dirent* entry = readdir(dir)) {
            const std::string candidate = entry->d_name;
            if (candidate == "." || candidate == "..") {
                continue;
            }
            if (wildcardMatch(name, candidate)) {
                match = candidate;
                struct stat info {};
                isDirectory = stat((folder + "/" + candidate).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
                break;
            }
        }
        closedir(dir);
        // Directory entries never have empty names, so an empty match means that nothing fitted.
        if (match.empty()) {
            return nullptr;
        }
    }
    if (data) {
        data->fileName = fromUtf8(match.c_str());
        data->isDirectory = isDirectory;
    }
    // The object only makes the handle non-null; the caller owns it until FindClose deletes it.
    return new FindState;
}

bool FindClose(FindHandle handle) {
    if (!handle) {
        return false;
    }
    delete handle;
    return true;
}

bool CreateDirectoryW(const stringw& path) {
    const std::string text = systemPath(path);
    return !text.empty() && mkdir(text.c_str(), kFolderMode) == 0;
}

bool SHGetFolderPathW(s32 csidl, stringw& path) {
    // Cleared first, so every failing return below leaves path empty.
    path = stringw();
    std::string folder;
    switch (csidl) {
        case CSIDL_APPDATA:
        case CSIDL_COMMON_APPDATA:
            folder = baseFolder("XDG_DATA_HOME", ".local/share");
            break;
        case CSIDL_INTERNET_CACHE:
            folder = baseFolder("XDG_CACHE_HOME", ".cache");
            break;
        default:
            return false;
    }
    // Trims slashes from a variable such as "/data/", because callers append their own separator.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder.empty() || !makeFolders(folder)) {
        return false;
    }
    path = fromUtf8(folder.c_str());
    return true;
}

bool getStateFolder(const c8* name, stringw& path) {
    path = stringw();
    std::string folder = baseFolder("XDG_STATE_HOME", ".local/state");
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    // Without a name the result would be the state home shared by all programs, so it is refused
    // before any folder is made.
    if (folder.empty() || !name || !name[0]) {
        return false;
    }
    folder += "/";
    folder += name;
    if (!makeFolders(folder)) {
        return false;
    }
    path = fromUtf8(folder.c_str());
    return true;
}

}  // namespace kyr
