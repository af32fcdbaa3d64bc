// The platform file system: existence by search (folders and wildcards)
// and the data folders made under the XDG base directories.
#include "engine/platform/file_system_win32.h"

#include "engine/core/text_convert.h"
#include "engine/platform/platform_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kyr {
namespace {

// Points HOME and the XDG variables into a temporary directory, so the folders the platform layer
// picks and makes can be compared with known paths. ScopedEnv changes one variable and puts it
// back on leaving scope, so the cases do not affect each other. The folder getters are then
// called, the paths compared, and the created folders checked on disk for type and mode. The
// search test writes a small tree and tries names and patterns against it, first through
// FindFirstFileW and then through existFile.
stringw w(const std::string& text) { return fromUtf8(text.c_str()); }

// Sets an environment variable for the test and restores it afterwards.
class ScopedEnv {
public:
    // Reads the old value before changing anything. A null value removes the variable, which is a
    // different case from setting it to an empty string.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string, because the pointer getenv returns may no longer hold the old text
        // once setenv runs.
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // The optional keeps "was unset" apart from "was empty", so a variable that did not exist
        // is removed again rather than left behind empty.
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> previous_;
};

// Logs and crash reports: $XDG_STATE_HOME/<name>, else ~/.local/state/<name>,
// made private when missing; a relative XDG value does not count.
TEST(PlatformFilesTest, StateFolderFollowsXdgStateHome) {
    test::TempDir dir;
    const std::string home = dir.file("home");
    const std::string state = dir.file("state");
    const std::string stateWithSlash = state + "/";
    struct Case {
        const char* stateHome;
        std::string expected;
    };
    // A trailing slash must not double the separator, and an unset, empty or relative value must
    // all lead to the folder under HOME.
    const Case cases[] = {
        {state.c_str(), state + "/kyr"},
        {stateWithSlash.c_str(), state + "/kyr"},
        {nullptr, home + "/.local/state/kyr"},
        {"", home + "/.local/state/kyr"},
        {"relative/state", home + "/.local/state/kyr"},
    };
    ScopedEnv homeVariable("HOME", home.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stateHome ? c.stateHome : "(unset)");
        // Lives for one pass of the loop, so each case starts from the variable's original state.
        ScopedEnv variable("XDG_STATE_HOME", c.stateHome);
        stringw path;
        ASSERT_TRUE(getStateFolder("kyr", path));
        EXPECT_EQ(toUtf8(path), c.expected);
        struct stat info {};
        ASSERT_EQ(stat(c.expected.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask covers the group and other bits: mode 0700 leaves 0, while 0755 would leave
        // 0055 and fail.
        EXPECT_EQ(info.st_mode & 0077, 0u);
    }
    ScopedEnv variable("XDG_STATE_HOME", state.c_str());
    stringw path;
    // With an empty name the path would be the shared state folder itself, so the call fails and
    // the path ends up empty.
    EXPECT_FALSE(getStateFolder("", path));
    EXPECT_TRUE(path.empty());
    // A file where the folder should be.
    dir.write("state/taken", "");
    EXPECT_FALSE(getStateFolder("taken", path));
}

TEST(PlatformFilesTest, FindFirstFileFindsFilesFoldersAndWildcards) {
    test::TempDir dir;
    dir.write("levels/level1/Level.kscn", "x");
    dir.write("profile.dat", "p");
    dir.write("[odd].txt", "o");
    // Brackets are ordinary characters here: as a character class, "[odd].txt" would match "o.txt"
    // but not the file of that name. A backslash works as a separator, and a trailing slash still
    // finds the folder.
    const struct {
        const char* pattern;
        bool found;
    } cases[] = {
        {"profile.dat", true},   {"levels", true},        {"levels/", true},
        {"levels\\level1", true}, {"prof*.dat", true},    {"profile.d?t", true},
        {"*", true},             {"levels/*/Level.kscn", false},  // wildcards only in the last part
        {"missing", false},      {"p*.txt", false},       {"[odd].txt", true},
        {"[o]dd].txt", false},   {"?odd?.txt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        FindFileData data;
        FindHandle handle = FindFirstFileW(w(dir.file(c.pattern)), &data);
        EXPECT_EQ(handle != nullptr, c.found);
        // A failed search gives a null handle, so there is something to close only after a match.
        if (handle) {
            EXPECT_TRUE(FindClose(handle));
        }
    }
    FindFileData data;
    FindHandle folder = FindFirstFileW(w(dir.file("lev*")), &data);
    ASSERT_NE(folder, nullptr);
    // The result carries the bare name of the match, without the directory that was searched.
    EXPECT_EQ(data.fileName, stringw("levels"));
    EXPECT_TRUE(data.isDirectory);
    FindClose(folder);

    auto fs = makeRef<CFileSystemWin32>();
    // existFile answers through the same kind of search, so a folder and a wildcard count as
    // existing too.
    EXPECT_TRUE(fs->existFile(w(dir.file("levels")), false));
    EXPECT_TRUE(fs->existFile(w(dir.file("*.dat")), false));
    EXPECT_FALSE(fs->existFile(w(dir.file("none.dat")), false));
}

// Uses EXPECT because ASSERT needs a function returning void. If stat fails, the zeroed struct
// gives mode 0, and the caller's S_ISDIR check fails as well.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

TEST(FileSystemWin32Test, DataFoldersFollowTheSettingsUnderXdgFolders) {
    test::TempDir dir;
    const std::string data = dir.file("data");
    const std::string cache = dir.file("cache");
    ScopedEnv dataHome("XDG_DATA_HOME", data.c_str());
    ScopedEnv cacheHome("XDG_CACHE_HOME", cache.c_str());
    auto fs = makeRef<CFileSystemWin32>();
    std::string studio = "Studio";
    // The studio name is captured by reference, so clearing the string later changes what the file
    // system is told without setting a new source.
    fs->setSettingsSource([&](const c8* name) {
        const std::string key = name;
        if (key == "PublisherName") return stringw("Pub");
        if (key == "StudioName") return w(studio);
        if (key == "TitleName") return stringw("Title");
        return stringw();
    });

    EXPECT_EQ(toUtf8(fs->getUserDataFolder()), data + "/Pub/Studio/Title");
    // The common folder has the fixed part "Common" where the user folder has the studio name.
    EXPECT_EQ(toUtf8(fs->getCommonDataFolder()), data + "/Pub/Common/Title");
    EXPECT_EQ(toUtf8(fs->getCacheFolder()), cache + "/Pub/Studio/Title");
    studio.clear();
    // An empty studio name drops its whole part instead of leaving a double slash. It also shows
    // that the path is worked out again on a later call.
    EXPECT_EQ(toUtf8(fs->getUserDataFolder()), data + "/Pub/Title");
    EXPECT_EQ(toUtf8(fs->getCacheFolder()), cache + "/Pub/Title");

    // These folders exist only because the getters above were called; asking for a path also
    // creates it.
    for (const std::string& folder : {data + "/Pub/Studio/Title", data + "/Pub/Title",
                                      data + "/Pub/Common/Title", cache + "/Pub/Title"}) {
        SCOPED_TRACE(folder);
        const mode_t mode = modeOf(folder);
        EXPECT_TRUE(S_ISDIR(mode));
        // Nothing the engine makes is writable for other users.
        EXPECT_EQ(mode & (S_IWGRP | S_IWOTH), 0u);
    }

    // What was set is answered as it is, and nothing is made for it.
    fs->setUserDataFolder(w(dir.file("mine")));
    fs->setCommonDataFolder(w(dir.file("ours")));
    fs->setCacheFolder(w(dir.file("tmp")));
    EXPECT_EQ(toUtf8(fs->getUserDataFolder()), dir.file("mine"));
    EXPECT_EQ(toUtf8(fs->getCommonDataFolder()), dir.file("ours"));
    EXPECT_EQ(toUtf8(fs->getCacheFolder()), dir.file("tmp"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("mine")));
}

TEST(FileSystemWin32Test, FallsBackToTheHomeFolderWhenXdgFoldersAreUnsetOrRelative) {
    test::TempDir dir;
    ScopedEnv home("HOME", dir.path().c_str());
    ScopedEnv dataHome("XDG_DATA_HOME", "relative/ignored");
    ScopedEnv cacheHome("XDG_CACHE_HOME", nullptr);
    auto fs = makeRef<CFileSystemWin32>();
    // Every name but the title answers "P", so publisher and studio give the "/P/P/T" tail
    // expected below.
    fs->setSettingsSource([](const c8* name) {
        return std::string(name) == "TitleName" ? stringw("T") : stringw("P");
    });
    EXPECT_EQ(toUtf8(fs->getUserDataFolder()), dir.file(".local/share") + "/P/P/T");
    EXPECT_EQ(toUtf8(fs->getCacheFolder()), dir.file(".cache") + "/P/P/T");
    // The temporary home starts without .local, so the missing parent folders must be created as
    // well.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file(".local/share/P/P/T")));
}

}  // namespace
}  // namespace kyr
