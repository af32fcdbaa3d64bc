// The game itself on its bundled content tree, started as the program starts
// it and played through the platform layer's input injection: a first start
// without a profile and a name typed, the greeting, options changed and still
// set after a restart, the credits, a player made and deleted, the map of a
// prepared profile with its hint and mode selection, both clips, the in-game
// menu over a prepared level and the level-completed screen; once in English
// and once in Russian. Every screen is kept as a picture, and no line about
// missing content may be logged.
//
// It needs the built content tree (the kyr_content target) and an X display;
// tools/front_end_tour.sh builds the one and runs it under Xvfb.
#include "engine/core/file_system.h"
#include "engine/core/matrix4.h"
#include "engine/core/text_convert.h"
#include "engine/device/device_win32.h"
#include "engine/device/engine_device.h"
#include "engine/platform/test_control.h"
#include "engine/platform/time_services.h"
#include "engine/platform/window_system.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"
#include "engine/video/graphics_driver.h"
#include "game/app/game_app.h"
#include "game/app/game_main.h"
#include "game/base/profile_keys.h"
#include "game/level/game_level_scene.h"
#include "game/play/game_play_scene.h"
#include "game/rules/level_objective.h"
#include "game/scenes/intro_scene.h"
#include "game/scenes/level_completed_scene.h"
#include "game/scenes/map_scene.h"
#include "game/scenes/video_scene.h"
#include "game/tutorial/tutorial_controller.h"
#include "tests/game/scenes/game_run.h"
#include "tests/game/scenes/won_level.h"
#include "tests/support/engine_start.h"
#include "tests/support/image_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace game {
namespace {

namespace fs = std::filesystem;
using test::centreOf;
using test::contentTree;
using test::GameRun;
using test::pictureFolder;
using test::readText;

// The prepared content root given on the command line: thirty levels with
// their stage counts (the global configuration names them), and the
// picture of a level for the game-play scene to stand for it.
void prepareLevels(const kyr::test::TempDir& root) {
    std::string config = readText(contentTree() / "assets" / "levels" / "common" / "GlobalConfig.xml");
    // Whatever number of levels the bundled configuration names.
    const std::string key = "<MaxLevelIndex Value=\"";
    const size_t at = config.find(key);
    const size_t end = at == std::string::npos ? at : config.find("\"/>", at + key.size());
    if (end != std::string::npos) config.replace(at, end + 3 - at, "<MaxLevelIndex Value=\"29\"/>");
    root.write("levels/common/GlobalConfig.xml", config);
    for (int level = 1; level <= 30; ++level) {
        std::string stages;
        for (int k = 0; k <= level % 3; ++k) stages += "<Stage Time=\"60\" TimeHeroic=\"40\"></Stage>";
        root.write("levels/level" + std::to_string(level) + "/LevelConfiguration.xml",
                   "<Level><Objectives>" + stages + "</Objectives></Level>");
    }
    root.write("levels/level1/TourLevel.kscn", R"(<SceneNode Type="GGamePlayScene">
  <Properties><string Name="Name" Value="GamePlayScene"/><vector3d Name="Bounds" Value="1024, 768, 0"/></Properties>
  <SceneNode Type="SpriteNode"><Properties><string Name="Name" Value="Level"/><vector3d Name="Bounds" Value="1024, 768, 0"/>
    <int Name="ImageStretchX" Value="1"/><int Name="ImageStretchY" Value="1"/>
    <atlasTexture Name="AtlasTexture" Value="../../scenes/Loading/Load_BG1.jpg"/></Properties></SceneNode>
</SceneNode>)");
}

// The lines of the run that tell of content the game asked for and did
// not find, or of scene files it could not use.
std::vector<std::string> contentComplaints(const kyr::test::LogCapture& log) {
    std::vector<std::string> found;
    for (const kyr::test::LogCapture::Entry& entry : log.entries()) {
        const std::string& line = entry.line;
        if (entry.level < 2) continue;
        for (const char* sign : {"Missing file", "Unable to", "template", "Template", "no mouse", "cut off",
                                 "unknown", "No message box", "not found", "Scene file"}) {
            if (line.find(sign) != std::string::npos) {
                found.push_back(line);
                break;
            }
        }
    }
    return found;
}

void keepLog(const kyr::test::LogCapture& log, const std::string& name) {
    fs::create_directories(pictureFolder());
    std::ofstream out(pictureFolder() / (name + ".log"));
    for (const std::string& line : log.lines()) out << line << "\n";
}

struct Language {
    const char* prefix;
    bool russian;
    std::u16string name;
    std::u16string second;
};

class FrontEndTour : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override {
        if (const std::string lacking = test::whatARunLacks(); !lacking.empty()) GTEST_SKIP() << lacking;
        prepareLevels(root_);
    }

    std::string shotName(const char* step) const { return std::string(GetParam().prefix) + "-" + step; }

    kyr::test::TempDir data_;
    kyr::test::TempDir root_;
};

TEST_P(FrontEndTour, EveryFrontEndScreenFromAFirstStartToALevelWon) {
    const Language& language = GetParam();
    kyr::test::LogCapture log;
    struct KeepLog {
        const kyr::test::LogCapture& log;
        std::string name;
        ~KeepLog() { keepLog(log, name); }
    } keep{log, shotName("log")};
    {
        GameRun run(data_.path(), root_.path());
        ASSERT_TRUE(run.started());
        // The logos, the loading scene, and the menu asks a first player's
        // name over the empty player list. The other language comes in as
        // soon as the logos have read the dictionary.
        run.frames(1500);
        if (language.russian) run.app()->switchLanguage();
        run.frames(7500);
        ASSERT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::SelectPlayerInputNameScene));
        EXPECT_TRUE(run.picture(shotName("01-first-start-name-entry")));
        run.click(512, 340, 200);
        for (int k = 0; k < 12; ++k) run.key(SDLK_BACKSPACE, 20);
        run.type(language.name + u" %OkBtn% #p");
        EXPECT_TRUE(run.picture(shotName("02-name-typed")));
        run.key(SDLK_RETURN, 900);
        ASSERT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::MainMenuScene));
        ASSERT_NE(run.player(), nullptr);
        EXPECT_EQ(kyr::toUtf8(run.player()->name), kyr::toUtf8(stringw((language.name + u" %OkBtn% #p").c_str())));
        EXPECT_TRUE(run.picture(shotName("03-main-menu-greeting")));
        // Options: sounds off, the sound volume up, the credits.
        run.click(512, 544, 900);
        ASSERT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::OptionsScene));
        EXPECT_TRUE(run.picture(shotName("04-options")));
        run.click(660, 296);
        run.drag(500 + 198 * 0.4f + 16, 188, 700, 188);
        EXPECT_FALSE(run.player()->getBool(ProfileKey::SoundOn));
        EXPECT_GT(run.player()->getFloat(ProfileKey::SoundVolume), 60.0f);
        EXPECT_TRUE(run.picture(shotName("05-options-changed")));
        run.click(392, 636, 900);
        ASSERT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::CreditsScene));
        EXPECT_TRUE(run.picture(shotName("06-credits")));
        run.frames(4600);
        EXPECT_TRUE(run.picture(shotName("07-credits-second-page")));
        run.key(SDLK_ESCAPE, 900);
        run.key(SDLK_ESCAPE, 900);
        ASSERT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::MainMenuScene));
        // Quit: Esc asks, Enter ends the game.
        run.key(SDLK_ESCAPE, 900);
        EXPECT_TRUE(run.picture(shotName("08-quit-confirmation")));
        run.key(SDLK_RETURN, 500);
        EXPECT_TRUE(run.ended());
    }
    {
        GameRun run(data_.path(), root_.path());
        ASSERT_TRUE(run.started());
        run.frames(1500);
        if (language.russian) run.app()->switchLanguage();
        run.frames(7500);
        ASSERT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::MainMenuScene));
        EXPECT_TRUE(run.picture(shotName("09-main-menu-after-restart")));
        // The options kept.
        ASSERT_NE(run.player(), nullptr);
        EXPECT_FALSE(run.player()->getBool(ProfileKey::SoundOn));
        EXPECT_GT(run.player()->getFloat(ProfileKey::SoundVolume), 60.0f);
        run.click(512, 544, 900);
        EXPECT_TRUE(run.picture(shotName("10-options-after-restart")));
        run.key(SDLK_ESCAPE, 900);
        // Another player made, then deleted.
        run.click(512, 460, 900);
        ASSERT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::SelectPlayerScene));
        EXPECT_TRUE(run.picture(shotName("11-player-list")));
        run.click(392, 568, 900);
        run.click(512, 340, 200);
        for (int k = 0; k < 12; ++k) run.key(SDLK_BACKSPACE, 20);
        run.type(language.second);
        run.key(SDLK_RETURN, 900);
        ASSERT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::SelectPlayerScene));
        EXPECT_EQ(getDevice()->getProfileManager()->getProfileCount(), 2u);
        EXPECT_TRUE(run.picture(shotName("12-player-list-new-player")));
        run.click(632, 568, 900);
        EXPECT_TRUE(run.picture(shotName("13-delete-confirmation")));
        // "Yes", the first button of the box.
        run.click(402, 488, 900);
        EXPECT_EQ(getDevice()->getProfileManager()->getProfileCount(), 1u);
        EXPECT_TRUE(run.picture(shotName("14-player-list-after-delete")));
        run.click(512, 644, 900);
        ASSERT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::MainMenuScene));
        EXPECT_TRUE(run.picture(shotName("15-main-menu")));
        // A prepared profile: six levels passed with medals, level 1 just
        // passed for the first time.
        ParameterSet* player = run.player();
        ASSERT_NE(player, nullptr);
        player->setInt(ProfileKey::MaxUnlockedLevelIndex, 5);
        player->setInt(ProfileKey::LevelIndex, 6);
        player->setInt(ProfileKey::FirstPassedLevelNum, 0);
        player->setBool(ProfileKey::PlayFirstLevel, false);
        player->setText(ProfileKey::LevelsRanksAdventure, "2;1;2;0;1;1");
        player->setText(ProfileKey::LevelsRanksHeroic, "0;2;1;0;0;2");
        player->setText(ProfileKey::LevelsStages, "3;1;7;0;5;2");
        ASSERT_TRUE(player->save());
        run.click(512, 376, 3000);
        ASSERT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::MapScene));
        EXPECT_EQ(player->getInt(ProfileKey::FirstPassedLevelNum), GMapScene::kNoFirstPassed);
        auto* map = static_cast<GMapScene*>(run.active());
        // Level 1 was just passed: its map tutorial speaks two hints, each
        // going on by itself once read, the second with the map's buttons.
        EXPECT_NE(map->tutorial(), nullptr);
        EXPECT_TRUE(run.picture(shotName("16-map-tutorial")));
        // The second hint, once the first has been read; the picture is
        // taken while it shows.
        for (u32 t = 0; t < 10000 && map->tutorial() && map->tutorial()->hintIndex() < 1; t += 100) run.frames(100);
        ASSERT_NE(map->tutorial(), nullptr);
        EXPECT_EQ(map->tutorial()->hintIndex(), 1);
        run.frames(300);
        EXPECT_TRUE(run.picture(shotName("17-map-tutorial-second-hint")));
        run.frames(9000);
        EXPECT_EQ(map->tutorial(), nullptr);
        EXPECT_TRUE(run.picture(shotName("18-map")));
        // The hint over level 5 (its three stages, the first and the last
        // finished in time).
        ASSERT_GT(map->buttonCount(), 6u);
        const vector3d fifth = centreOf(map, 4);
        run.move(fifth.X, fifth.Y, 500);
        EXPECT_TRUE(map->hint()->isVisible());
        EXPECT_TRUE(run.picture(shotName("19-map-hint")));
        // A level chosen.
        const vector3d sixth = centreOf(map, 5);
        run.click(sixth.X, sixth.Y, 400);
        EXPECT_EQ(player->getInt(ProfileKey::LevelIndex), 5);
        EXPECT_TRUE(map->buttonAt(5)->isSelected());
        EXPECT_TRUE(run.picture(shotName("20-map-level-chosen")));
        // Scrolled to the right by the arrow, where the levels to come are
        // still hidden.
        run.move(996, 356, 2500);
        EXPECT_TRUE(run.picture(shotName("21-map-scrolled")));
        run.move(512, 600, 300);
        // The mode selection, switched to heroic.
        run.click(512, 724, 900);
        ASSERT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::SelectModeScene));
        EXPECT_TRUE(run.picture(shotName("22-mode-selection")));
        run.click(670, 336, 300);
        EXPECT_TRUE(player->getBool(ProfileKey::HeroicMode));
        EXPECT_TRUE(run.picture(shotName("23-mode-heroic")));
        run.key(SDLK_RETURN, 900);
        ASSERT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::MapScene));
        // Both clips over the map: the intro skipped with Esc, the final clip
        // played to its end; each comes back to the map.
        ASSERT_TRUE(run.playClip(true));
        run.frames(2500);
        EXPECT_TRUE(run.picture(shotName("24-video-intro")));
        run.key(SDLK_ESCAPE, 900);
        EXPECT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::MapScene));
        ASSERT_TRUE(run.playClip(false));
        run.frames(1800);
        EXPECT_TRUE(run.picture(shotName("25-video-final")));
        run.frames(6000);
        EXPECT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::MapScene));
        // A prepared level, and its in-game menu. As the loading scene does,
        // the scenes left are retired before the level gets the templates
        // of the screens over it: kept below, the map's controls would take
        // templates the level's collection does not have.
        RefHandle<Resource> loaded =
            run.app()->content()->get(kContentSceneNode, stringw(u"levels/level1/TourLevel.kscn"), true);
        auto* level = dynamic_cast<GGamePlayScene*>(loaded.get());
        ASSERT_NE(level, nullptr);
        RefHandle<GGamePlayScene> levelScene = RefHandle<GGamePlayScene>::share(level);
        loaded = nullptr;
        ASSERT_TRUE(run.active()->navigate(levelScene.get(), false));
        run.frames(600);
        for (BaseNode* scene : run.ui()->getChildren()) {
            if (scene != levelScene.get()) run.ui()->retireScene(scene);
        }
        run.frames(100);
        RefHandle<Resource> templates =
            run.app()->content()->get(kContentSceneNode, stringw(u"scenes/TemplateCollection.kscn"), true);
        ASSERT_TRUE(templates && dynamic_cast<TemplateCollectionNode*>(templates.get()));
        run.ui()->setTemplateCollection(static_cast<TemplateCollectionNode*>(templates.get()));
        player->setInt(ProfileKey::LevelIndex, 0);
        ASSERT_NE(levelScene->navigateToFile(stringw(u"scenes/InGameMenuScene.kscn"), true), nullptr);
        run.frames(600);
        EXPECT_TRUE(run.picture(shotName("26-in-game-menu")));
        run.click(512, 374, 900);
        ASSERT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::OptionsScene));
        EXPECT_TRUE(run.picture(shotName("27-options-over-a-level")));
        run.click(660, 488, 600);
        EXPECT_TRUE(run.picture(shotName("28-tutorial-warning")));
        run.click(512, 488, 600);
        run.key(SDLK_ESCAPE, 900);
        run.click(512, 290, 900);
        EXPECT_TRUE(run.picture(shotName("29-restart-confirmation")));
        // "No", the second button.
        run.click(622, 488, 900);
        ASSERT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::InGameMenuScene));
        run.key(SDLK_ESCAPE, 900);
        EXPECT_EQ(run.active(), levelScene.get());
        // The level won: three stages, the second out of time.
        test::WonLevel won = test::makeWonLevel(run.app()->content());
        ASSERT_NE(won.screen, nullptr);
        GLevelCompletedScene* completed = won.screen.get();
        ASSERT_TRUE(levelScene->navigate(completed, true));
        // The verdict's commentary speaks over the bar, and goes once read.
        run.frames(900);
        EXPECT_NE(completed->commentary(), nullptr);
        EXPECT_TRUE(run.picture(shotName("30-level-completed-with-its-commentary")));
        run.frames(8000);
        EXPECT_EQ(completed->commentary(), nullptr);
        EXPECT_EQ(completed->passedSoFar(), 2);
        EXPECT_TRUE(completed->okButton()->isEnabled());
        EXPECT_TRUE(run.picture(shotName("31-level-completed")));
        run.click(512, 604, 4000);
        ASSERT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::MapScene));
        EXPECT_TRUE(run.picture(shotName("32-map-after-the-level")));
        won = test::WonLevel();
        levelScene = nullptr;
        // Esc leads to the main menu, where Esc and Enter quit.
        run.key(SDLK_ESCAPE, 4000);
        ASSERT_TRUE(run.active() && run.active()->isKindOf(GameTypeId::MainMenuScene));
        run.key(SDLK_ESCAPE, 900);
        run.key(SDLK_RETURN, 500);
        EXPECT_TRUE(run.ended());
    }
    const std::vector<std::string> complaints = contentComplaints(log);
    std::string all;
    for (const std::string& line : complaints) all += line + "\n";
    EXPECT_TRUE(complaints.empty()) << all;
}

INSTANTIATE_TEST_SUITE_P(Languages, FrontEndTour,
                         ::testing::Values(Language{"en", false, u"Ada", u"Bob"},
                                           Language{"ru", true, u"Ада", u"Борис"}),
                         [](const ::testing::TestParamInfo<Language>& info) {
                             return std::string(info.param.russian ? "Russian" : "English");
                         });

}  // namespace
}  // namespace game
