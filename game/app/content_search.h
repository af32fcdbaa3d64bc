// Where the game's content is found, wherever the game is started from.
//
// The content lives in a data folder that holds the packed tree
// "assets.kca" or the unpacked tree "assets/" (the developer dictionaries
// lie beside them, or one folder up in the build tree). The data folder is
// the first of these that holds the first scene: the --content folder, the
// working folder, the build tree's content folder beside the program, the
// installed data folder beside the program's bin folder, then share/kyr
// under each folder of $XDG_DATA_DIRS. The first positional argument stays
// an extra root mounted before them; a root that holds the whole game by
// itself needs no data folder.
#pragma once

#include <string>
#include <vector>

namespace game {

// The scene every start-up loads first: a place holds the content when this
// file is in it.
inline constexpr const char* kFirstScenePath = "scenes/LogosScene.kscn";

struct ContentPlace {
    std::string folder;
    // Why it was looked in, for the message that lists the places.
    std::string reason;
};

struct ContentSearchInput {
    std::string contentRoot;    // the positional argument, may be empty
    std::string contentFolder;  // --content, may be empty
    std::string workingFolder;
    std::string programFolder;  // the folder of the running program, may be empty
    // From the program's folder to the build tree's content folder and to
    // the installed data folder.
    std::string buildContentFromProgram;
    std::string installedContentFromProgram;
    // $XDG_DATA_DIRS; unset or empty means "/usr/local/share:/usr/share".
    std::string xdgDataDirs;
};

// The input as this process has it: its working folder, its program's
// folder, the environment and the layout the build was configured with.
[[nodiscard]] ContentSearchInput currentContentSearch(const std::string& contentRoot,
                                                      const std::string& contentFolder);

// The data folders to try, in order, without repeats.
[[nodiscard]] std::vector<ContentPlace> contentPlaces(const ContentSearchInput& input);

// Whether folder/assets/ or folder/assets.kca (opened with the content
// archive's password) holds the first scene.
[[nodiscard]] bool folderHoldsContent(const std::string& folder);
// Whether the root, mounted as the first argument is (a folder or an
// archive without password), holds the first scene by itself.
[[nodiscard]] bool rootHoldsContent(const std::string& root);

struct ContentChoice {
    bool found = false;
    // The data folder chosen; empty when the root alone holds the game.
    std::string dataFolder;
    // Every place looked in, in order, the root included.
    std::vector<ContentPlace> looked;
};

[[nodiscard]] ContentChoice findContent(const ContentSearchInput& input);

// The message for standard error when nothing was found.
[[nodiscard]] std::string contentNotFoundMessage(const ContentChoice& choice);

}  // namespace game
