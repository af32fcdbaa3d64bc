// Looking for the game's content in the places a Linux game is found in.
#include "game/app/content_search.h"

#include "engine/core/archive_kca.h"
#include "engine/core/file_system.h"
#include "engine/core/text_convert.h"
#include "engine/platform/crash_services.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef KYR_BUILD_CONTENT_FROM_PROGRAM
// Lists the folders that may hold the content, tests them in order for the first scene, and words
// the message for when none has it. currentContentSearch gathers the process's own state into a
// ContentSearchInput; contentPlaces turns that into tidy paths without touching the disk, and
// findContent then tests each one. The two paths defined here start from the program's folder and
// apply when the build sets none.
#define KYR_BUILD_CONTENT_FROM_PROGRAM "../../content/play"
#endif
#ifndef KYR_INSTALLED_CONTENT_FROM_PROGRAM
#define KYR_INSTALLED_CONTENT_FROM_PROGRAM "../share/kyr"
#endif

namespace game {

using namespace ::kyr;

namespace {

namespace fs = std::filesystem;

// What XDG says $XDG_DATA_DIRS stands for when it is unset or empty.
constexpr const char* kDefaultDataDirs = "/usr/local/share:/usr/share";

bool isFile(const fs::path& path) {
    // With an error_code the call does not throw: a path that is missing or cannot be examined
    // simply counts as no file.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// An absolute, tidy form for the list the player reads; the folder itself
// need not exist.
std::string tidy(const fs::path& path, const std::string& base) {
    fs::path full = path.is_absolute() || base.empty() ? path : fs::path(base) / path;
    // Works on the text alone and follows no symbolic links: "/opt/kyr/bin/../share/kyr" becomes
    // "/opt/kyr/share/kyr". With the trailing slashes cut below, equal places compare equal as
    // strings.
    full = full.lexically_normal();
    std::string text = full.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool archiveHoldsFirstScene(const std::string& path, const stringc& password) {
    // A file system of its own, so that trying an archive mounts nothing in the game's. The reader
    // is used only while this handle lives.
    RefHandle<CFileSystem> files = makeRef<CFileSystem>();
    IVirtualFilesReader* reader = files->addArchive(fromUtf8(path.c_str()), password);
    return reader && reader->findFile(stringw(kFirstScenePath)) >= 0;
}

}  // namespace

ContentSearchInput currentContentSearch(const std::string& contentRoot, const std::string& contentFolder) {
    ContentSearchInput input;
    input.contentRoot = contentRoot;
    input.contentFolder = contentFolder;
    std::error_code error;
    // On failure the path is empty, and contentPlaces then leaves the working folder out.
    input.workingFolder = fs::current_path(error).string();
    c8 program[4096];
    const u32 length = GetModuleFileNameA(nullptr, program, sizeof(program));
    // A length equal to the buffer's size means the path was cut short. The program folder then
    // stays empty rather than wrong.
    if (length > 0 && length < sizeof(program)) {
        input.programFolder = fs::path(std::string(program, length)).parent_path().string();
    }
    input.buildContentFromProgram = KYR_BUILD_CONTENT_FROM_PROGRAM;
    input.installedContentFromProgram = KYR_INSTALLED_CONTENT_FROM_PROGRAM;
    if (const char* dirs = std::getenv("XDG_DATA_DIRS")) input.xdgDataDirs = dirs;
    return input;
}

std::vector<ContentPlace> contentPlaces(const ContentSearchInput& input) {
    std::vector<ContentPlace> places;
    const auto add = [&places, &input](const fs::path& folder, const char* reason) {
        const std::string text = tidy(folder, input.workingFolder);
        for (const ContentPlace& place : places) {
            // The first reason stands: when --content names the working folder, the place is
            // listed once, as "--content".
            if (place.folder == text) return;
        }
        places.push_back({text, reason});
    };
    if (!input.contentFolder.empty()) add(input.contentFolder, "--content");
    if (!input.workingFolder.empty()) add(input.workingFolder, "working folder");
    // Without this test the two relative paths would be taken from the working folder.
    if (!input.programFolder.empty()) {
        add(fs::path(input.programFolder) / input.buildContentFromProgram, "build tree beside the program");
        add(fs::path(input.programFolder) / input.installedContentFromProgram, "installed data folder");
    }
    const std::string dirs = input.xdgDataDirs.empty() ? kDefaultDataDirs : input.xdgDataDirs;
    size_t start = 0;
    // For "/a:/b" the passes start at 0 and 3, adding "/a/kyr" and "/b/kyr"; start is then 6, past
    // the size of 5, and the loop ends. Empty entries, as in "/a::/b", are skipped.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        // XDG allows only absolute folders here.
        if (!dir.empty() && dir[0] == '/') add(fs::path(dir) / "kyr", "$XDG_DATA_DIRS");
        start = end + 1;
    }
    return places;
}

bool folderHoldsContent(const std::string& folder) {
    const fs::path base(folder);
    // The unpacked tree is tried first, which spares opening the archive when the scene lies there
    // as a plain file.
    if (isFile(base / "assets" / kFirstScenePath)) return true;
    const fs::path archive = base / "assets.kca";
    return isFile(archive) && archiveHoldsFirstScene(archive.string(), getContentArchivePassword());
}

bool rootHoldsContent(const std::string& root) {
    if (root.empty()) return false;
    const fs::path path(root);
    // A root is itself the content tree, so the scene is looked for directly in it, with no
    // "assets" between.
    if (isFolder(path)) return isFile(path / kFirstScenePath);
    return isFile(path) && archiveHoldsFirstScene(root, stringc());
}

ContentChoice findContent(const ContentSearchInput& input) {
    ContentChoice choice;
    // A root that holds the scene does not end the search: a data folder is still looked for, and
    // the root's answer counts only when none is found.
    const bool rootHolds = rootHoldsContent(input.contentRoot);
    if (!input.contentRoot.empty()) {
        choice.looked.push_back({tidy(input.contentRoot, input.workingFolder), "first argument"});
    }
    for (const ContentPlace& place : contentPlaces(input)) {
        // Recorded before the test, so the list also names the folder that was chosen.
        choice.looked.push_back(place);
        if (folderHoldsContent(place.folder)) {
            choice.found = true;
            choice.dataFolder = place.folder;
            return choice;
        }
    }
    // Here dataFolder is still empty, which together with found tells the caller that the root
    // alone suffices.
    choice.found = rootHolds;
    return choice;
}

std::string contentNotFoundMessage(const ContentChoice& choice) {
    std::string text = "kyr: the game's content (assets.kca or assets/";
    text += " holding ";
    text += kFirstScenePath;
    text += ") is in none of these places:\n";
    for (const ContentPlace& place : choice.looked) {
        text += "  " + place.folder + "  (" + place.reason + ")\n";
        // An archive that is there but does not open is named apart: the
        // player has the file and needs to know it is damaged.
        const fs::path archive = fs::path(place.folder) / "assets.kca";
        if (isFile(archive)) text += "    " + archive.string() + " is there but damaged\n";
    }
    text += "Install the game, or name the folder that holds its content with --content DIR.\n";
    return text;
}

}  // namespace game
