// Where the game looks for its content: the order of the places, which of
// them holds the game, and the message that lists them when none does.
#include "game/app/content_search.h"

#include "engine/core/archive_kca.h"
#include "tests/support/archive_builder.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Checks the content search at two levels: contentPlaces as a list of paths under a made-up base,
// and findContent against folders and archives written into a temporary tree. Both start from
// inputAt, which leaves contentRoot and contentFolder empty, and a case then overrides the fields
// it is about. The results compared are the folders in order, the chosen data folder and the
// places recorded in looked, which contentNotFoundMessage turns into text. A tree has to be filled
// before findContent runs on it.
std::vector<std::string> foldersOf(const std::vector<ContentPlace>& places) {
    std::vector<std::string> folders;
    for (const ContentPlace& place : places) folders.push_back(place.folder);
    return folders;
}

// The two paths from the program are relative to prefix/bin: "../../content/play" leads to
// base/content/play and "../share/kyr" to base/prefix/share/kyr. A test that moves programFolder
// has to check that both still lead where it expects.
ContentSearchInput inputAt(const std::string& base) {
    ContentSearchInput input;
    input.workingFolder = base + "/here";
    input.programFolder = base + "/prefix/bin";
    input.buildContentFromProgram = "../../content/play";
    input.installedContentFromProgram = "../share/kyr";
    input.xdgDataDirs = base + "/xdg1:" + base + "/xdg2";
    return input;
}

TEST(ContentSearchTest, PlacesComeInTheirOrderWithoutRepeats) {
    struct Case {
        const char* what;
        std::string contentFolder;
        std::string xdg;
        std::vector<std::string> expected;
    };
    // In the second case "../here/" taken from /b/here comes back to /b/here, and /b/prefix/share
    // with kyr added is the installed folder again, so six candidates leave four.
    const Case cases[] = {
        {"all of them", "/opt/game", "/x:/y",
         {"/opt/game", "/b/here", "/b/content/play", "/b/prefix/share/kyr", "/x/kyr", "/y/kyr"}},
        // A relative --content is the working folder's; the same folder twice
        // is looked in once.
        {"relative and repeated", "../here/", "/b/prefix/share:/y/",
         {"/b/here", "/b/content/play", "/b/prefix/share/kyr", "/y/kyr"}},
        // XDG's default, and its rule that relative entries do not count.
        {"default data dirs", "", "", {"/b/here", "/b/content/play", "/b/prefix/share/kyr", "/usr/local/share/kyr",
                                       "/usr/share/kyr"}},
        {"relative data dirs ignored", "", "rel/share::/z",
         {"/b/here", "/b/content/play", "/b/prefix/share/kyr", "/z/kyr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContentSearchInput input = inputAt("/b");
        input.contentFolder = c.contentFolder;
        // Assigned even when empty: the default data folders appear only if the list from inputAt
        // is really cleared.
        input.xdgDataDirs = c.xdg;
        EXPECT_EQ(foldersOf(contentPlaces(input)), c.expected);
    }
    // Without a known program folder, the two places found from it drop out.
    ContentSearchInput input = inputAt("/b");
    // Both paths relative to the program stay set, so the empty program folder alone is what drops
    // their places.
    input.programFolder.clear();
    input.xdgDataDirs = "/x";
    EXPECT_EQ(foldersOf(contentPlaces(input)), (std::vector<std::string>{"/b/here", "/x/kyr"}));
}

// Content layouts under one temporary folder. Folder names are relative to base(), and the writing
// methods are const because they change the disk, not the object.
class ContentTree {
public:
    std::string base() const { return dir_.path().string(); }
    // Without the scene the archive is still a valid one with a file in it, which separates "the
    // archive opens" from "the archive holds the game".
    void packed(const std::string& folder, bool withScene = true) const {
        std::vector<kyr::test::KcaEntrySpec> entries{{"logos/Logos.xml", "<Logos/>"}};
        if (withScene) entries.push_back({kFirstScenePath, "<Scene/>"});
        // The password comes from the game's own function, so the archive stays readable to the
        // search if that password changes.
        dir_.write(folder + "/assets.kca", kyr::test::buildKca(entries, kyr::getContentArchivePassword().c_str()));
    }
    void unpacked(const std::string& folder) const { dir_.write(folder + "/assets/" + kFirstScenePath, "<Scene/>"); }
    void file(const std::string& name, const std::string& bytes) const { dir_.write(name, bytes); }

private:
    kyr::test::TempDir dir_;
};

TEST(ContentSearchTest, TheFirstPlaceThatHoldsTheFirstSceneWins) {
    struct Case {
        const char* what;
        std::vector<std::string> packedIn;
        std::vector<std::string> unpackedIn;
        std::string expected;  // relative to the tree; empty: nothing found
    };
    // Where a case fills two folders, the second is one that must lose, so a wrong order shows up
    // as a wrong folder and not as a failed search.
    const Case cases[] = {
        {"working folder", {"here", "prefix/share/kyr"}, {}, "here"},
        {"build tree", {"content/play", "prefix/share/kyr"}, {}, "content/play"},
        {"installed", {"prefix/share/kyr", "xdg1/kyr"}, {}, "prefix/share/kyr"},
        {"second data dir", {"xdg2/kyr"}, {}, "xdg2/kyr"},
        {"unpacked tree counts", {"xdg2/kyr"}, {"xdg1/kyr"}, "xdg1/kyr"},
        {"--content first", {"here", "opt"}, {}, "opt"},
        {"nowhere", {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContentTree tree;
        for (const std::string& folder : c.packedIn) tree.packed(folder);
        for (const std::string& folder : c.unpackedIn) tree.unpacked(folder);
        ContentSearchInput input = inputAt(tree.base());
        // The program sits two folders deeper, so the build tree's content
        // folder lies inside the test's tree.
        input.programFolder = tree.base() + "/build/game";
        // Has to change together with programFolder: from build/game the "../share/kyr" of inputAt
        // would lead to build/share/kyr, which no case fills.
        input.installedContentFromProgram = "../../prefix/share/kyr";
        // The case is recognised by its label; under another label contentFolder would stay empty
        // and "here" would win.
        if (std::string(c.what) == "--content first") input.contentFolder = tree.base() + "/opt";
        const ContentChoice choice = findContent(input);
        EXPECT_EQ(choice.found, !c.expected.empty());
        EXPECT_EQ(choice.dataFolder, c.expected.empty() ? "" : tree.base() + "/" + c.expected);
    }
}

TEST(ContentSearchTest, PlacesWithoutTheFirstSceneArePassedOver) {
    ContentTree tree;
    // An archive without the first scene, one that is not an archive at all,
    // an empty assets folder: none of them is the game.
    tree.packed("here", false);
    tree.file("content/play/assets.kca", "not an archive");
    // Writing a file is what brings the assets folder into being; the scene is still not in it.
    tree.file("prefix/share/kyr/assets/readme.txt", "");
    tree.packed("xdg2/kyr");
    ContentSearchInput input = inputAt(tree.base());
    input.programFolder = tree.base() + "/build/game";
    input.installedContentFromProgram = "../../prefix/share/kyr";
    kyr::test::LogCapture log;
    const ContentChoice choice = findContent(input);
    EXPECT_TRUE(choice.found);
    EXPECT_EQ(choice.dataFolder, tree.base() + "/xdg2/kyr");
    // Working folder, build tree, installed folder, xdg1 and xdg2. The missing xdg1/kyr counts
    // too, while the empty contentFolder adds nothing.
    EXPECT_EQ(choice.looked.size(), 5u);
}

TEST(ContentSearchTest, ARootThatHoldsTheGameNeedsNoDataFolder) {
    ContentTree tree;
    tree.unpacked("mod");
    struct Case {
        std::string root;
        bool found;
    };
    // The root is looked in directly: the scene lies under mod/assets, so that folder is found,
    // while mod itself is not, although it would do as a data folder.
    for (const Case& c : {Case{tree.base() + "/mod/assets", true}, Case{tree.base() + "/mod", false},
                          Case{tree.base() + "/missing", false}}) {
        SCOPED_TRACE(c.root);
        ContentSearchInput input = inputAt(tree.base());
        input.contentRoot = c.root;
        const ContentChoice choice = findContent(input);
        EXPECT_EQ(choice.found, c.found);
        // Holds in all three cases: a good root needs no data folder, and for the other two no
        // place in the tree holds the game.
        EXPECT_TRUE(choice.dataFolder.empty());
        ASSERT_FALSE(choice.looked.empty());
        EXPECT_EQ(choice.looked.front().folder, c.root);
        EXPECT_EQ(choice.looked.front().reason, "first argument");
    }
}

TEST(ContentSearchTest, TheMessageListsEveryPlaceLookedIn) {
    ContentTree tree;
    ContentSearchInput input = inputAt(tree.base());
    // A relative root is taken from the working folder, so the message must show it as
    // base/here/extra.zip; the absolute contentFolder below is shown as given.
    input.contentRoot = "extra.zip";
    input.contentFolder = "/nowhere";
    const ContentChoice choice = findContent(input);
    ASSERT_FALSE(choice.found);
    const std::string message = contentNotFoundMessage(choice);
    const std::string base = tree.base();
    for (const std::string& line :
         {"  " + base + "/here/extra.zip  (first argument)\n", std::string("  /nowhere  (--content)\n"),
          "  " + base + "/here  (working folder)\n", "  " + base + "/prefix/share/kyr  (installed data folder)\n",
          "  " + base + "/xdg1/kyr  ($XDG_DATA_DIRS)\n", "  " + base + "/xdg2/kyr  ($XDG_DATA_DIRS)\n"}) {
        EXPECT_NE(message.find(line), std::string::npos) << line << "in:\n" << message;
    }
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(message.rfind("kyr: ", 0), 0u);
}

}  // namespace
}  // namespace game
