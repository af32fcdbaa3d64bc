// What the player sees when something fails, on the game's bundled content,
// started as the program starts it: a damaged profile told in a box drawn
// over the main menu and closed with Enter; a save into a full folder told
// once a run, costing nothing already saved; a missing or damaged content
// archive named in the platform's box and the one error line; a missing
// "GlobalConfig.xml" named on screen and in the log.
//
// It needs the built content tree (the kyr_content target) and an X display.
#include "engine/core/file_system.h"
#include "engine/core/text_convert.h"
#include "engine/device/engine_device.h"
#include "engine/device/instance_guard.h"
#include "engine/nodes/message_box_node.h"
#include "engine/platform/shell_services.h"
#include "engine/platform/test_control.h"
#include "engine/platform/window_system.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "game/app/game_app.h"
#include "game/app/game_main.h"
#include "game/base/game_ids.h"
#include "game/base/player_notices.h"
#include "game/base/profile_keys.h"
#include "tests/game/scenes/game_run.h"
#include "tests/support/engine_start.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace game {
namespace {

namespace fs = std::filesystem;
using test::contentTree;
using test::GameRun;
using test::readText;
using test::writeBytes;

constexpr s32 kKeyEnter = SDLK_RETURN;

fs::path shots() { return test::pictureFolder("failure-screens"); }

class FailureScreens : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string lacking = test::whatARunLacks(); !lacking.empty()) GTEST_SKIP() << lacking;
        resetNotices();
    }

    kyr::test::TempDir data_;
};

// One flipped byte in the check value: the player is kept, told in a box
// over the menu, and Enter closes it. Then every save fails for want of
// room: told once, and the file on disk stays what was saved.
TEST_F(FailureScreens, ADamagedProfileIsToldOverTheMenuAndAFullDiskOnceARun) {
    {
        GameRun first(data_.path(), fs::path());
        ASSERT_TRUE(first.started());
        ProfileManager* profiles = first.profiles();
        ASSERT_TRUE(profiles->addProfile(stringw(u"Ann")));
        ASSERT_TRUE(profiles->selectProfile(0));
        profiles->activeProfile->setInt(ProfileKey::MaxUnlockedLevelIndex, 0);
        ASSERT_TRUE(profiles->saveUser());
        const fs::path file = first.userProfile();
        std::string bytes = readText(file);
        ASSERT_GT(bytes.size(), 4u);
        bytes.back() = static_cast<char>(bytes.back() ^ 0x01);
        writeBytes(file, bytes);
    }
    kyr::test::LogCapture log;
    GameRun run(data_.path(), fs::path());
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.profiles()->getProfileCount(), 1u) << "the player is kept";
    EXPECT_TRUE(fs::exists(run.userProfile().string() + ".damaged"));
    ASSERT_TRUE(run.until(NodeTypeId::MessageBox, 15000)) << "no box came";
    EXPECT_NE(run.boxBody().find("Ann"), std::string::npos) << run.boxBody();
    SceneNode* below = static_cast<SceneNode*>(run.active())->getPreviousScene();
    ASSERT_TRUE(below && below->isKindOf(GameTypeId::MainMenuScene));
    EXPECT_TRUE(run.picture("message-box-over-main-menu", shots()));
    run.key(kKeyEnter);
    EXPECT_TRUE(run.active()->isKindOf(GameTypeId::MainMenuScene)) << "Enter closes the box";
    // Re-saved at the start: the next start finds a sound file.
    const std::string saved = readText(run.userProfile());

    // No room left for the profile: each save fails; the first is told.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    struct rlimit small = limit;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    setHeroicMode(true);
    run.frames(200);
    setHeroicMode(false);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_EQ(readText(run.userProfile()), saved) << "nothing already saved is lost";
    EXPECT_TRUE(log.contains("Could not save the profile file"));
    EXPECT_TRUE(log.contains("the disk is full"));
    ASSERT_TRUE(run.until(NodeTypeId::MessageBox, 3000));
    EXPECT_EQ(run.boxBody(), "Your progress could not be saved: the disk is full");
    EXPECT_TRUE(run.picture("save-failed-over-main-menu", shots()));
    run.key(kKeyEnter);
    EXPECT_TRUE(run.active()->isKindOf(GameTypeId::MainMenuScene));

    // Failing again is not told again.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    setHeroicMode(true);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    run.frames(500);
    EXPECT_TRUE(run.active()->isKindOf(GameTypeId::MainMenuScene)) << "told once a run";
    EXPECT_EQ(readText(run.userProfile()), saved);

    // With room again, the next save writes what the failed ones could not.
    run.profiles()->activeProfile->setInt(ProfileKey::MaxUnlockedLevelIndex, 1);
    ASSERT_TRUE(run.profiles()->activeProfile->save());
    RefHandle<ProfileManager> reread = makeRef<ProfileManager>(run.profiles()->fileSystem);
    reread->scrambleKey = run.profiles()->scrambleKey;
    ASSERT_TRUE(reread->loadUser());
    EXPECT_TRUE(reread->isIntact());
    ASSERT_EQ(reread->getProfileCount(), 1u);
    EXPECT_TRUE(reread->profileAt(0)->getBool(ProfileKey::HeroicMode)) << "the change whose save failed";
    EXPECT_EQ(reread->profileAt(0)->getInt(ProfileKey::MaxUnlockedLevelIndex), 1);
}

TEST_F(FailureScreens, AMissingOrDamagedArchiveIsNamedInThePlatformsBoxAndOneErrorLine) {
    const struct {
        const char* what;
        bool damaged;
        const char* says;
    } cases[] = {
        {"missing", false, "is in none of these places:\n  "},
        {"damaged", true, "/assets.kca is there but damaged\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kyr::test::TempDir play;
        if (c.damaged) play.write("assets.kca", std::string(4096, '\x37'));
        platform::answerMessageBoxes(IDOK);
        const u32 boxesBefore = platform::getMessageBoxCount();
        kyr::test::LogCapture log;
        const fs::path previous = fs::current_path();
        fs::current_path(play.path());
        setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", data_.path().c_str(), 1);
        // An installed copy of the game elsewhere on the machine is no root here.
        const std::string noData = (data_.path() / "no-data").string();
        setenv("XDG_DATA_DIRS", noData.c_str(), 1);
        int result = 0;
        {
            InstanceGuard guard(kInstanceBlockName);
            result = gameMain(guard, CommandLine{});
        }
        unsetenv("XDG_DATA_DIRS");
        kyr::test::resetEngineParts();
        platform::resetWindowSystem();
        resetNotices();
        fs::current_path(previous);
        platform::answerMessageBoxes(0);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(platform::getMessageBoxCount(), boxesBefore + 1);
        const std::string box = platform::getLastMessageBoxText();
        EXPECT_NE(box.find(c.says), std::string::npos) << box;
        // One error line tells of the content (the drivers the start tried
        // first may have said their own).
        u32 errors = 0;
        for (const kyr::test::LogCapture::Entry& entry : log.entries()) {
            if (entry.level >= 3 && (entry.line.find("content") != std::string::npos ||
                                     entry.line.find("assets") != std::string::npos)) {
                ++errors;
            }
        }
        EXPECT_EQ(errors, 1u) << "one error line about the content";
        EXPECT_TRUE(log.contains("Game content not found"));
        EXPECT_NE(box.find(play.path().string() + "  (working folder)"), std::string::npos) << box;
        EXPECT_FALSE(log.contains("CursorFullScreen")) << "the archive is named, not the first file asked of it";
    }
}

// The unpacked content tree, linked file by file into a folder of its own
// except the files left out.
void linkTreeWithout(const fs::path& from, const fs::path& to, const std::vector<std::string>& leftOut) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
        const fs::path relative = fs::relative(entry.path(), from);
        if (entry.is_directory()) {
            fs::create_directories(to / relative);
            continue;
        }
        bool skip = false;
        for (const std::string& name : leftOut) skip = skip || relative.generic_string() == name;
        if (!skip) fs::create_symlink(fs::absolute(entry.path()), to / relative);
    }
}

TEST_F(FailureScreens, AMissingGlobalConfigurationIsNamedOnScreenAndInTheLog) {
    kyr::test::TempDir play;
    linkTreeWithout(contentTree() / "assets", play.path() / "assets", {"levels/common/GlobalConfig.xml"});
    kyr::test::LogCapture log;
    GameRun run(data_.path(), fs::path(), play.path());
    ASSERT_TRUE(run.started());
    EXPECT_TRUE(log.contains("levels/common/GlobalConfig.xml"));
    ASSERT_TRUE(run.until(NodeTypeId::MessageBox, 15000)) << "no box came";
    EXPECT_NE(run.boxBody().find("levels/common/GlobalConfig.xml"), std::string::npos) << run.boxBody();
    EXPECT_TRUE(run.picture("missing-global-config", shots()));
    run.key(kKeyEnter);
    EXPECT_FALSE(run.active()->isKindOf(NodeTypeId::MessageBox));
}

}  // namespace
}  // namespace game
