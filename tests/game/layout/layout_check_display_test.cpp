// The layout check: the real game on its bundled content, in a window of
// the 4:3 size and one of the wide size, in English and in Russian, taken
// to every scene file (with the template collection the game gives it) and
// to the hints, commentaries and boxes those scenes open. At each stop the
// live tree is walked with the rules of layout_rules.h and a picture is
// kept (<build>/layout-check/<run>/screens). A finding names the scene
// file, the node's path and the rectangles.
#include "engine/core/text_convert.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/video/graphics_driver.h"
#include "game/app/game_app.h"
#include "game/base/game_events.h"
#include "game/base/profile_keys.h"
#include "game/level/game_level_scene.h"
#include "game/nodes/base_scene_node.h"
#include "game/play/game_play_scene.h"
#include "game/rules/level_objective.h"
#include "game/scenes/level_completed_scene.h"
#include "game/scenes/map_scene.h"
#include "game/scenes/video_scene.h"
#include "game/tutorial/tutorial_controller.h"
#include "tests/game/layout/layout_rules.h"
#include "tests/game/playthrough/play_session.h"
#include "tests/game/scenes/won_level.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace game {
namespace {

namespace fs = std::filesystem;
using layout::Allowance;

// A step of the walk that stops it when it failed fatally.
#define STEP(call)                       \
    do {                                 \
        call;                            \
        if (HasFatalFailure()) return;   \
    } while (false)
using layout::Box;
using playthrough::PlaySession;

fs::path sourceContent() { return fs::path(KYR_SOURCE_DIR) / "content" / "assets"; }

// Every scene file of the content set, as the game names it
// ("scenes/OptionsScene.kscn"), templates and collections included.
std::vector<std::string> sceneFiles() {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(sourceContent())) {
        if (entry.path().extension() == ".kscn") files.push_back(fs::relative(entry.path(), sourceContent()).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<Allowance> allAllowances() {
    std::vector<Allowance> all;
    for (const std::string& file : sceneFiles()) {
        std::vector<Allowance> some = layout::readAllowances(sourceContent() / file, file);
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

struct ScreenSetup {
    const char* name;
    bool russian;
    bool wide;
    s32 width;
};

void PrintTo(const ScreenSetup& setup, std::ostream* out) { *out << setup.name; }

class LayoutCheck : public ::testing::TestWithParam<ScreenSetup> {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display for the game's window";
        if (!fs::exists(playthrough::contentTree() / "play" / "assets.kca")) {
            GTEST_SKIP() << "the content tree is not built (ninja kyr_content)";
        }
        allowances_ = allAllowances();
    }

    // The visible part of the screen: the window less the letterbox bars.
    [[nodiscard]] Box visibleScreen(GGameApp* app) const {
        const Dimension2D size = app->uiScene() ? getDevice()->getVideoDriver()->getScreenSize() : Dimension2D{};
        const f32 w = static_cast<f32>(size.width);
        const f32 h = static_cast<f32>(size.height);
        const IntRect& a = app->barLeftTop();
        const IntRect& b = app->barRightBottom();
        if (a.y2 >= static_cast<s32>(size.height)) {
            return {std::max(0.0f, static_cast<f32>(a.x2)), 0.0f, std::min(w, static_cast<f32>(b.x1)), h};
        }
        return {0.0f, std::max(0.0f, static_cast<f32>(a.y2)), w, std::min(h, static_cast<f32>(b.y1))};
    }

    // Checks the active scene, keeps its picture, and notes the file as
    // visited.
    void stop(PlaySession& session, const std::string& file, const std::string& what) {
        ASSERT_TRUE(session.good()) << session.problem();
        SceneNode* scene = session.activeScene();
        ASSERT_NE(scene, nullptr) << file;
        const std::string picture = fs::path(file).stem().string() + (what.empty() ? "" : "-" + what);
        EXPECT_TRUE(session.screenshot(picture));
        layout::LayoutCheck check(visibleScreen(session.app()), allowances_);
        check.check(scene);
        for (const layout::Finding& finding : check.findings()) {
            findings_.insert(file + (what.empty() ? "" : " (" + what + ")") + ": " + finding.rule + ": " +
                             finding.node + ": " + finding.detail);
        }
        visited_.insert(file);
    }

    // Opens the scene file over the active scene, checks it, goes back.
    void over(PlaySession& session, const std::string& file, u32 typeId, u32 settleMs = 1500) {
        SceneNode* under = session.activeScene();
        ASSERT_NE(under, nullptr);
        ASSERT_NE(under->navigateToFile(kyr::fromUtf8(file.c_str()), true), nullptr) << file;
        ASSERT_TRUE(session.waitForScene(file, typeId, 20000)) << session.problem();
        ASSERT_TRUE(session.frames(settleMs));
        stop(session, file, "");
        // Esc leaves each of these as a player leaves it.
        ASSERT_TRUE(session.pressKey(SDLK_ESCAPE));
        ASSERT_TRUE(session.waitFor("back from " + file, [&] { return session.activeScene() == under; }, 20000));
        ASSERT_TRUE(session.frames(400));
    }

    // The goals row lies between the resource counters and the time bar's
    // clock, in the HUD's upper bar.
    void checkGoalsRow(PlaySession& session, const std::string& what) {
        SceneNode* scene = session.activeScene();
        BaseNode* goals = scene ? scene->findChild(NameId("GoalsNode"), -1) : nullptr;
        BaseNode* resources = scene ? scene->findChild(NameId("ResourcesPanel"), -1) : nullptr;
        BaseNode* clock = scene ? scene->findChild(NameId("Clock"), -1) : nullptr;
        BaseNode* bar = scene ? scene->findChild(NameId("Bar"), -1) : nullptr;
        ASSERT_TRUE(goals && resources && clock && bar) << what;
        const Box row = layout::LayoutCheck::drawnExtent(goals);
        goalsSeen_ += row.empty() ? 0 : 1;
        if (row.empty()) return;
        const Box counters = layout::LayoutCheck::drawnExtent(resources);
        const Box clockBox = layout::screenBox(clock);
        const Box barBox = layout::screenBox(bar);
        // The boxes' pointers may hang below the bar; the row starts in it.
        if (row.x1 < counters.x2 || row.x2 > clockBox.x1 || row.y1 < barBox.y1 || row.y1 > barBox.y2) {
            findings_.insert("scenes/GamePlayScene.kscn (" + what + "): goals: GoalsNode's row " + row.text() +
                             " meets the counters " + counters.text() + " or the clock " + clockBox.text() +
                             " or starts outside the bar " + barBox.text());
        }
    }

    bool load(PlaySession& session, s32 mode, u32 typeId, const std::string& what) {
        SceneNode* scene = session.activeScene();
        if (!scene || !scene->isKindOf(GameTypeId::BaseScene)) return false;
        if (!static_cast<GBaseSceneNode*>(scene)->goToLoadingScene(mode, stringw(), false)) return false;
        return session.waitForScene(what, typeId, 120000);
    }

    std::vector<Allowance> allowances_;
    std::set<std::string> findings_;
    std::set<std::string> visited_;
    int goalsSeen_ = 0;
};

TEST_P(LayoutCheck, EverySceneFitsItsBoxesPanelsAndTheScreen) {
    const ScreenSetup& setup = GetParam();
    playthrough::SessionOptions options;
    options.runName = std::string("../layout-check/") + setup.name;
    // The packed content, as the game ships, with the developer
    // dictionaries beside it that the language switch reads.
    options.content = playthrough::ContentForm::Archive;
    PlaySession session(options);
    std::string why;
    ASSERT_TRUE(session.start(&why)) << why;
    GGameApp* app = session.app();

    // The logos, in the full-screen start a first start makes.
    ASSERT_TRUE(session.frames(1000));
    if (setup.russian) app->switchLanguage();
    STEP(stop(session, "scenes/LogosScene.kscn", ""));
    ASSERT_TRUE(session.waitForScene("the name entry", GameTypeId::SelectPlayerInputNameScene, 60000))
        << session.problem();

    // A player, and the window of the size under test.
    ASSERT_TRUE(session.makePlayer(setup.russian ? stringw(u"Ада") : stringw(u"Ada")));
    ParameterSet* player = session.player();
    player->setBool(ProfileKey::FullScreen, false);
    player->setBool(ProfileKey::AutoWideMode, setup.wide);
    ASSERT_TRUE(player->save());
    app->applyPlayerVideoMode();
    ASSERT_TRUE(session.frames(600));
    const Dimension2D size = getDevice()->getVideoDriver()->getScreenSize();
    ASSERT_EQ(static_cast<s32>(size.width), setup.width);
    ASSERT_EQ(size.height, 768u);
    STEP(stop(session, "scenes/SelectPlayerInputNameScene.kscn", "first-start"));

    // The main menu and the dialogs over it.
    ASSERT_TRUE(load(session, LoadingMode::MainMenu, GameTypeId::MainMenuScene, "the main menu")) << session.problem();
    ASSERT_TRUE(session.frames(2500));
    STEP(stop(session, "scenes/MainMenuScene.kscn", ""));
    STEP(over(session, "scenes/OptionsScene.kscn", GameTypeId::OptionsScene));
    STEP(over(session, "scenes/CreditsScene.kscn", GameTypeId::CreditsScene));
    STEP(over(session, "scenes/SelectPlayerScene.kscn", GameTypeId::SelectPlayerScene));
    STEP(over(session, "scenes/SelectPlayerInputNameScene.kscn", GameTypeId::SelectPlayerInputNameScene));
    STEP(over(session, "scenes/QuitConfirmationScene.kscn", GameTypeId::QuitConfirmationScene));

    // The map with its tutorial (level 1 just passed), then without, the
    // mode selection and a clip over it. The loading scene on the way.
    player->setInt(ProfileKey::MaxUnlockedLevelIndex, 0);
    player->setInt(ProfileKey::LevelIndex, 1);
    player->setInt(ProfileKey::FirstPassedLevelNum, 0);
    player->setBool(ProfileKey::PlayFirstLevel, false);
    ASSERT_TRUE(player->save());
    {
        SceneNode* scene = session.activeScene();
        ASSERT_TRUE(static_cast<GBaseSceneNode*>(scene)->goToLoadingScene(LoadingMode::Map, stringw(), false));
        ASSERT_TRUE(session.waitForScene("the loading scene", GameTypeId::IntroScene, 20000)) << session.problem();
        STEP(stop(session, "scenes/IntroScene.kscn", ""));
        ASSERT_TRUE(session.waitForScene("the map", GameTypeId::MapScene, 120000)) << session.problem();
    }
    auto* map = static_cast<GMapScene*>(session.activeScene());
    ASSERT_TRUE(session.frames(1500));
    STEP(stop(session, "scenes/MapNewScene.kscn", "tutorial"));
    ASSERT_TRUE(session.waitFor("the map tutorial's end", [&] { return map->tutorial() == nullptr; }, 60000));
    ASSERT_TRUE(session.frames(500));
    STEP(stop(session, "scenes/MapNewScene.kscn", ""));
    STEP(over(session, "scenes/SelectModeScene.kscn", GameTypeId::SelectModeScene));
    {
        RefHandle<Resource> loaded = app->content()->get(kContentSceneNode, stringw(u"scenes/VideoScene.kscn"), true);
        auto* video = dynamic_cast<GVideoScene*>(loaded.get());
        ASSERT_TRUE(video && video->prepareClip1());
        ASSERT_TRUE(session.activeScene()->navigate(video, true));
        ASSERT_TRUE(session.frames(2000));
        STEP(stop(session, "scenes/VideoScene.kscn", ""));
        ASSERT_TRUE(session.pressKey(SDLK_ESCAPE));
        ASSERT_TRUE(session.waitForScene("the map again", GameTypeId::MapScene, 20000)) << session.problem();
    }

    // Each level with its HUD and first hint, the boxes over it, and a
    // level won with its commentary.
    for (s32 level : {0, 1}) {
        ASSERT_TRUE(session.enterLevel(level)) << session.problem();
        ASSERT_TRUE(session.waitForScene("the level", GameTypeId::GamePlayScene, 180000)) << session.problem();
        ASSERT_TRUE(session.frames(4000));
        const std::string what = "level" + std::to_string(level + 1);
        STEP(stop(session, "scenes/GamePlayScene.kscn", what));
        // Begun: the goals come in and the first hint shows.
        {
            const Dimension2D screenSize = getDevice()->getVideoDriver()->getScreenSize();
            ASSERT_TRUE(session.clickAt(static_cast<s32>(screenSize.width / 2), static_cast<s32>(screenSize.height / 2)));
        }
        ASSERT_TRUE(session.frames(8000));
        STEP(stop(session, "scenes/GamePlayScene.kscn", what + "-playing"));
        STEP(checkGoalsRow(session, what + "-playing"));
        if (level == 1) continue;
        STEP(over(session, "scenes/InGameMenuScene.kscn", GameTypeId::InGameMenuScene));
        STEP(over(session, "scenes/OptionsScene.kscn", GameTypeId::OptionsScene));
        STEP(over(session, "scenes/QuitConfirmationScene.kscn", GameTypeId::QuitConfirmationScene));

        test::WonLevel won = test::makeWonLevel(app->content());
        ASSERT_NE(won.screen, nullptr);
        GLevelCompletedScene* completed = won.screen.get();
        SceneNode* levelScene = session.activeScene();
        ASSERT_TRUE(levelScene->navigate(completed, true));
        ASSERT_TRUE(session.frames(1500));
        ASSERT_NE(completed->commentary(), nullptr);
        STEP(stop(session, "scenes/LevelCompletedScene.kscn", "commentary"));
        // The commentary waits for its voice or a click; a click it gets.
        {
            const Dimension2D screenSize = getDevice()->getVideoDriver()->getScreenSize();
            ASSERT_TRUE(session.clickAt(static_cast<s32>(screenSize.width / 2), static_cast<s32>(screenSize.height / 2)));
        }
        ASSERT_TRUE(session.waitFor("the commentary's end", [&] { return completed->commentary() == nullptr; }, 30000));
        ASSERT_TRUE(session.frames(500));
        STEP(stop(session, "scenes/LevelCompletedScene.kscn", ""));
        // Back to the map, which enters the next level.
        ASSERT_TRUE(load(session, LoadingMode::Map, GameTypeId::MapScene, "the map after the level")) << session.problem();
        won = test::WonLevel();
    }

    // Every scene file of the set was visited (the templates and
    // collections come with the scenes that use them).
    for (const std::string& file : sceneFiles()) {
        if (file.rfind("scenes/", 0) != 0 || file.find('/', 7) != std::string::npos) continue;
        if (file.find("TemplateCollection") != std::string::npos) continue;
        EXPECT_TRUE(visited_.count(file)) << file << " was not visited";
    }
    EXPECT_GT(goalsSeen_, 0) << "no goals were shown in either level";
    std::string all;
    for (const std::string& line : findings_) all += line + "\n";
    EXPECT_TRUE(findings_.empty()) << findings_.size() << " layout findings:\n" << all;
}

INSTANTIATE_TEST_SUITE_P(Screens, LayoutCheck,
                         ::testing::Values(ScreenSetup{"english-1024x768", false, false, 1024},
                                           ScreenSetup{"english-1228x768", false, true, 1228},
                                           ScreenSetup{"russian-1024x768", true, false, 1024},
                                           ScreenSetup{"russian-1228x768", true, true, 1228}),
                         [](const ::testing::TestParamInfo<ScreenSetup>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace game
