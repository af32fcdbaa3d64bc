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
#include "engine/device/device_win32.h"
#include "engine/device/engine_device.h"
#include "engine/device/instance_guard.h"
#include "engine/nodes/message_box_node.h"
#include "engine/platform/shell_services.h"
#include "engine/platform/test_control.h"
#include "engine/platform/window_system.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/video/graphics_driver.h"
#include "game/app/game_app.h"
#include "game/app/game_ids.h"
#include "game/app/game_main.h"
#include "game/app/player_notices.h"
#include "game/app/profile_keys.h"
#include "game/scenes/intro_scene.h"
#include "game/scenes/map_scene.h"
#include "tests/support/engine_start.h"
#include "tests/support/image_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace game {
namespace {

namespace fs = std::filesystem;

constexpr u32 kFrameMs = 20;
constexpr s32 kKeyEnter = SDLK_RETURN;

fs::path contentTree() { return fs::path(KYR_BINARY_DIR) / ".." / ".." / ".." / "content"; }

fs::path pictureFolder() {
    const char* chosen = std::getenv("KYR_TOUR_OUT");
    return chosen && *chosen ? fs::path(chosen) : fs::path(KYR_BINARY_DIR) / "failure-screens";
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The game started from playFolder as its program starts it, one frame per
// 20 ms step of a hand-stepped clock.
class GameRun {
public:
    GameRun(const fs::path& dataFolder, const fs::path& playFolder) {
        setenv("XDG_DATA_HOME", dataFolder.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dataFolder.c_str(), 1);
        previousFolder_ = fs::current_path();
        fs::current_path(playFolder);
        platform::setManualClock(true);
        registerEngineParts();
        app_ = RefHandle<GGameApp>::adopt(new GGameApp());
        started_ = app_->init(stringw());
        if (!started_) return;
        EngineDevice* device = getDevice();
        device->runWhenInactive = true;
        window_ = static_cast<CDeviceWin32*>(device)->getWindow();
        platform::injectWindowEvent(window_, SDL_WINDOWEVENT_FOCUS_GAINED);
    }
    ~GameRun() {
        if (app_ && started_) {
            getDevice()->closeDevice();
            for (int k = 0; k < 100 && app_->runOnce(); ++k) {
            }
        }
        app_ = nullptr;
        releaseDevice();
        kyr::test::resetEngineParts();
        platform::resetWindowSystem();
        platform::setManualClock(false);
        developerMode = false;
        archiveMounted = false;
        GIntroScene::resetFirstMenuLoad();
        GMapScene::resetSpeechState();
        resetNotices();
        fs::current_path(previousFolder_);
    }

    [[nodiscard]] bool started() const { return started_; }
    [[nodiscard]] SceneNode* active() const { return app_->uiScene()->getActiveScene(); }
    [[nodiscard]] ProfileManager* profiles() const { return getDevice()->getProfileManager(); }

    void frames(u32 ms) {
        for (u32 t = 0; t < ms; t += kFrameMs) {
            platform::advanceClock(kFrameMs);
            for (int k = 0; k < 6; ++k) {
                if (!app_->runOnce()) return;
            }
        }
    }
    // Frames until the active scene is of kind, at most ms of game time.
    bool until(u32 kind, u32 ms) {
        for (u32 t = 0; t < ms; t += 100) {
            SceneNode* scene = active();
            if (scene && scene->isKindOf(kind) && !app_->uiScene()->isInTransition(scene)) return true;
            frames(100);
        }
        return false;
    }
    void key(s32 sdlKey) {
        platform::injectKey(window_, sdlKey, true);
        frames(40);
        platform::injectKey(window_, sdlKey, false);
        frames(600);
    }
    bool picture(const std::string& name) {
        frames(20);
        IGraphicsDriver* driver = getDevice()->getVideoDriver();
        RefHandle<Image> image = RefHandle<Image>::adopt(driver ? driver->takeScreenshot() : nullptr);
        if (!image) return false;
        const std::string bytes = kyr::test::encodePng(image.get());
        fs::create_directories(pictureFolder());
        writeBytes(pictureFolder() / (name + ".png"), bytes);
        return !bytes.empty();
    }
    // The body text of the box up now, or "-" without one.
    [[nodiscard]] std::string boxBody() const {
        SceneNode* scene = active();
        if (!scene || !scene->isKindOf(NodeTypeId::MessageBox)) return "-";
        return toUtf8(static_cast<MessageBoxNode*>(scene)->getBodyText());
    }
    [[nodiscard]] fs::path userProfile() const {
        return fs::path(toUtf8(profiles()->fileSystem->getUserDataFolder())) / "profile.dat";
    }

private:
    RefHandle<GGameApp> app_;
    WindowHandle window_ = kNoWindow;
    bool started_ = false;
    fs::path previousFolder_;
};

class FailureScreens : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(contentTree() / "play" / "assets.kca")) {
            GTEST_SKIP() << "the content tree is not built (ninja kyr_content): " << contentTree();
        }
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display for the game's window";
        if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            GTEST_SKIP() << "no video for the game's window: " << SDL_GetError();
        }
        resetNotices();
    }
    fs::path playFolder() const { return contentTree() / "play"; }

    kyr::test::TempDir data_;
};

// One flipped byte in the check value: the player is kept, told in a box
// over the menu, and Enter closes it. Then every save fails for want of
// room: told once, and the file on disk stays what was saved.
TEST_F(FailureScreens, ADamagedProfileIsToldOverTheMenuAndAFullDiskOnceARun) {
    {
        GameRun first(data_.path(), playFolder());
        ASSERT_TRUE(first.started());
        ProfileManager* profiles = first.profiles();
        ASSERT_TRUE(profiles->addProfile(stringw(u"Ann")));
        ASSERT_TRUE(profiles->selectProfile(0));
        profiles->activeProfile->setInt(ProfileKey::MaxUnlockedLevelIndex, 0);
        ASSERT_TRUE(profiles->saveUser());
        const fs::path file = first.userProfile();
        std::string bytes = readBytes(file);
        ASSERT_GT(bytes.size(), 4u);
        bytes.back() = static_cast<char>(bytes.back() ^ 0x01);
        writeBytes(file, bytes);
    }
    kyr::test::LogCapture log;
    GameRun run(data_.path(), playFolder());
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.profiles()->getProfileCount(), 1u) << "the player is kept";
    EXPECT_TRUE(fs::exists(run.userProfile().string() + ".damaged"));
    ASSERT_TRUE(run.until(NodeTypeId::MessageBox, 15000)) << "no box came";
    EXPECT_NE(run.boxBody().find("Ann"), std::string::npos) << run.boxBody();
    SceneNode* below = static_cast<SceneNode*>(run.active())->getPreviousScene();
    ASSERT_TRUE(below && below->isKindOf(GameTypeId::MainMenuScene));
    EXPECT_TRUE(run.picture("message-box-over-main-menu"));
    run.key(kKeyEnter);
    EXPECT_TRUE(run.active()->isKindOf(GameTypeId::MainMenuScene)) << "Enter closes the box";
    // Re-saved at the start: the next start finds a sound file.
    const std::string saved = readBytes(run.userProfile());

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
    EXPECT_EQ(readBytes(run.userProfile()), saved) << "nothing already saved is lost";
    EXPECT_TRUE(log.contains("Could not save the profile file"));
    EXPECT_TRUE(log.contains("the disk is full"));
    ASSERT_TRUE(run.until(NodeTypeId::MessageBox, 3000));
    EXPECT_EQ(run.boxBody(), "Your progress could not be saved: the disk is full");
    EXPECT_TRUE(run.picture("save-failed-over-main-menu"));
    run.key(kKeyEnter);
    EXPECT_TRUE(run.active()->isKindOf(GameTypeId::MainMenuScene));

    // Failing again is not told again.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    setHeroicMode(true);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    run.frames(500);
    EXPECT_TRUE(run.active()->isKindOf(GameTypeId::MainMenuScene)) << "told once a run";
    EXPECT_EQ(readBytes(run.userProfile()), saved);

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
    GameRun run(data_.path(), play.path());
    ASSERT_TRUE(run.started());
    EXPECT_TRUE(log.contains("levels/common/GlobalConfig.xml"));
    ASSERT_TRUE(run.until(NodeTypeId::MessageBox, 15000)) << "no box came";
    EXPECT_NE(run.boxBody().find("levels/common/GlobalConfig.xml"), std::string::npos) << run.boxBody();
    EXPECT_TRUE(run.picture("missing-global-config"));
    run.key(kKeyEnter);
    EXPECT_FALSE(run.active()->isKindOf(NodeTypeId::MessageBox));
}

}  // namespace
}  // namespace game
