// The game played through on its bundled content as a player plays it:
// start-up with the logos and the loading scene, a first player named by
// name entry, the main menu, whose new game takes a first player straight
// to the intro clip and the first level; the level with its tutorial
// through both its stages to the level-completed screen, the profile's
// results and the map with level 2 open; the second level and the map
// again, with the third level open once it is there. On the loose folder
// and on "assets.kca", on OpenGL and on the software Direct3D 9 device.
// Every control is found by name in the live scene tree and clicked at the
// centre of its rectangle on the screen. The screenshots, the log and the
// profiles of each run stay in <build>/playthrough/<run>/.
#include "game/base/game_ids.h"
#include "game/config/global_config.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/scenes/map_location_button.h"
#include "game/scenes/map_scene.h"
#include "game/scenes/video_scene.h"
#include "tests/game/playthrough/play_session.h"
#include "tests/game/playthrough/play_steps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace game::playthrough {
namespace {

// The most game time a clip may take to end. A clip keeps to its sound,
// which plays in real time, while the runs step the clock by a tenth of a
// second a frame: a run whose frames take less than that waits for the
// sound over more frames than the clip's length.

// The runs step the clock by a tenth of a second a frame: the game plays
// the same, and a run takes a few minutes under the sanitizers.
SessionOptions options(SessionOptions chosen) {
    chosen.frameMs = 100;
    return chosen;
}

// Logos and the first loading, to the name entry of a first start, where a
// player is named; then the main menu. A screenshot of each.
void playFirstStart(PlaySession& game) {
    STEP(game, game.waitForScene("the logos", GameTypeId::LogosScene, 5000));
    STEP(game, game.frames(1200));
    STEP(game, game.screenshot("logos"));
    STEP(game, game.waitFor("the loading scene",
                            [&] { return game.activeScene() && game.activeScene()->isKindOf(GameTypeId::IntroScene); }));
    STEP(game, game.screenshot("loading"));
    STEP(game, game.waitForScene("the name entry", GameTypeId::SelectPlayerInputNameScene));
    STEP(game, game.frames(400));
    STEP(game, game.screenshot("name-entry"));
    // The field offers a name; the player's own replaces it.
    STEP(game, game.click("NameEdit"));
    for (int k = 0; k < 16; ++k) STEP(game, game.pressKey(SDLK_BACKSPACE));
    STEP(game, game.typeText(u"Ada"));
    STEP(game, game.frames(200));
    STEP(game, game.screenshot("name-typed"));
    STEP(game, game.click("OkButton"));
    STEP(game, game.waitForScene("the main menu", GameTypeId::MainMenuScene));
    ASSERT_NE(game.player(), nullptr);
    EXPECT_EQ(toUtf8(game.player()->name), "Ada");
    STEP(game, game.frames(400));
    STEP(game, game.screenshot("main-menu"));
}

// From the loading of a level to its plate: a screenshot of the plate, the
// plate's button clicked, the level running.
void startLevel(PlaySession& game, const std::string& shot) {
    STEP(game, game.waitFor("the level's plate", [&] { return game.level() && game.find("StartLevelButton"); }));
    STEP(game, game.frames(600));
    STEP(game, game.screenshot(shot + "-plate"));
    STEP(game, game.click("StartLevelButton"));
    STEP(game, game.frames(600));
}

// The first level with its tutorial, from the main menu of a first player:
// the intro clip over the level, then both stages played by clicks to the
// level-completed screen.
void playLevelOne(PlaySession& game) {
    STEP(game, game.click("NewGameButton"));
    STEP(game, game.waitForScene("the intro clip", GameTypeId::VideoScene));
    STEP(game, game.frames(2400));
    STEP(game, game.screenshot("intro-clip"));
    // The clip plays to its end, then the level's own screen is back.
    STEP(game, game.waitForScene("the game-play screen after the clip", GameTypeId::GamePlayScene, kClipMs));
    startLevel(game, "level1");
    // The welcome waits for a click anywhere.
    STEP(game, game.screenshot("level1-welcome"));
    STEP(game, game.click("HintWindow"));
    STEP(game, game.waitFor("the stagecoach", [&] { return game.level()->isStagecoachArrived(); }));
    STEP(game, game.frames(1000));
    STEP(game, game.screenshot("level1-stagecoach"));
    // The tutorial shows the logs through a hole: the workers clear them.
    STEP(game, game.waitFor("the logs' hint", [&] { return game.findInLevel("Logs") != nullptr; }));
    STEP(game, game.screenshot("level1-logs-hint"));
    STEP(game, game.clickInLevelUntil("the logs cleared", "Logs", [&] {
        return game.objectiveDone("Obj_ClearLogs") || !game.level()->getHistory().empty();
    }, kStepMs));
    STEP(game, game.frames(2000));
    STEP(game, game.screenshot("level1-workers-at-logs"));
    STEP(game, game.waitFor("the logs cleared", [&] { return game.objectiveDone("Obj_ClearLogs"); }, kStepMs));
    // Then the mill, upgraded.
    STEP(game, game.frames(1500));
    STEP(game, game.screenshot("level1-mill-hint"));
    STEP(game, game.clickInLevelUntil("the mill upgraded", "Mill", [&] { return game.objectiveDone("Obj_UpgradeMill"); }, kStepMs));
    // The stage is complete: its tutorial shows the next-stage button.
    STEP(game, game.waitFor("the next-stage button", [&] { return game.find("NextStageButton") != nullptr; }));
    STEP(game, game.frames(1500));
    STEP(game, game.screenshot("level1-stage1-complete"));
    STEP(game, game.click("NextStageButton"));
    // Stage 2: the camp moves east; the barn breaks and is repaired, then the
    // tent brings two more workers.
    STEP(game, game.waitFor("the second stage", [&] { return game.level()->clock().stageIndex() == 1; }, kStepMs));
    STEP(game, game.frames(1000));
    STEP(game, game.screenshot("level1-stage2-camp"));
    STEP(game, game.waitFor("the second stage's stagecoach", [&] { return game.level()->isStagecoachArrived(); },
                            kStepMs));
    // The stage's opening hint ends and brings up its press-to-continue
    // plate; the first click in the level closes it, starts the clock (the
    // pause plate goes) and the production of the stage's buildings.
    STEP(game, game.waitFor("the second stage's press-click prompt",
                            [&] { return game.find("PressClickNode") != nullptr; }, kStepMs));
    STEP(game, game.frames(500));
    STEP(game, game.screenshot("level1-stage2-prompt"));
    EXPECT_TRUE(game.level()->clock().isClockHeld());
    STEP(game, game.clickInLevel("Barn"));
    STEP(game, game.waitFor("the prompt closed", [&] { return game.find("PressClickNode") == nullptr; }));
    EXPECT_FALSE(game.level()->clock().isClockHeld());
    const s32 elapsedAtClick = game.level()->clock().stageElapsed();
    STEP(game, game.frames(2000));
    EXPECT_GT(game.level()->clock().stageElapsed(), elapsedAtClick);
    STEP(game, game.screenshot("level1-stage2"));
    STEP(game, game.clickInLevelUntil("the barn repaired", "Barn", [&] { return game.objectiveDone("Obj_RepairBarn"); }, kStepMs));
    STEP(game, game.frames(1000));
    STEP(game, game.screenshot("level1-barn-repaired"));
    // The camp's tent comes with the second group.
    STEP(game, game.clickInLevelUntil("the tent's workers", "Tent", [&] { return game.objectiveDone("Obj_Workers"); }, kStepMs));
    STEP(game, game.screenshot("level1-stage2-done"));
    STEP(game, game.waitFor("the last next-stage button", [&] {
        return game.find("NextStageButton") != nullptr || game.sceneIs(GameTypeId::LevelCompletedScene);
    }));
    if (game.find("NextStageButton")) STEP(game, game.click("NextStageButton"));
    STEP(game, game.waitForScene("the level-completed screen", GameTypeId::LevelCompletedScene));
    STEP(game, game.frames(1500));
    STEP(game, game.screenshot("level1-completed"));
}

// The profile holds the first level's results.
void expectLevelOneResults(PlaySession& game) {
    ParameterSet* player = game.player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getInt(ProfileKey::MaxUnlockedLevelIndex), 0);
    EXPECT_EQ(player->getInt(ProfileKey::LevelIndex), 1);
    // The seeded run plays both stages in time, for the best rank.
    const std::string stages(player->getText(ProfileKey::LevelsStages).c_str());
    const std::string ranks(player->getText(ProfileKey::LevelsRanksAdventure).c_str());
    EXPECT_EQ(stages, "3");
    EXPECT_EQ(ranks, "2");
    std::ofstream(game.folder() / "level1-results.txt") << "MaxUnlockedLevelIndex " << player->getInt(ProfileKey::MaxUnlockedLevelIndex)
                                                         << "\nLevelIndex " << player->getInt(ProfileKey::LevelIndex)
                                                         << "\nLevelsRanksAdventure " << ranks << "\nLevelsStages " << stages << "\n";
}

// From the level-completed screen to the map, where level 2 is open and
// chosen once the map's tutorial has spoken.
void goToTheMap(PlaySession& game) {
    // The button takes clicks once the verdict's commentary is over.
    STEP(game, game.clickUntil("the map", "OkButton", [&] { return game.sceneIs(GameTypeId::MapScene); }, 60000));
    auto* map = static_cast<GMapScene*>(game.activeScene());
    STEP(game, game.frames(1000));
    STEP(game, game.screenshot("map-tutorial"));
    STEP(game, game.waitFor("the map's tutorial", [&] { return map->tutorial() == nullptr; }));
    STEP(game, game.frames(600));
    STEP(game, game.screenshot("map-level2-open"));
    ASSERT_GT(map->buttonCount(), 1u);
    EXPECT_TRUE(map->buttonAt(0)->isAvailable());
    EXPECT_TRUE(map->buttonAt(1)->isAvailable());
    EXPECT_TRUE(map->buttonAt(1)->isSelected());
}

// The second level from the map to its level-completed screen.
void playLevelTwo(PlaySession& game) {
    STEP(game, game.click("PlayButton"));
    STEP(game, game.waitForScene("the second level", GameTypeId::GamePlayScene));
    startLevel(game, "level2");
    STEP(game, game.screenshot("level2-welcome"));
    STEP(game, game.click("HintWindow"));
    STEP(game, game.waitFor("the stagecoach", [&] { return game.level()->isStagecoachArrived(); }));
    STEP(game, game.frames(1000));
    STEP(game, game.screenshot("level2-quarry-hint"));
    STEP(game, game.clickInLevelUntil("the quarry dug", "Quarry", [&] { return game.objectiveDone("Obj_Quarry"); }, kStepMs));
    STEP(game, game.frames(1000));
    STEP(game, game.screenshot("level2-piles"));
    // The stone lies on the road as piles: each clicked, a worker brings it
    // in, until the rope's six are in stock.
    const NameId stone("Stone");
    STEP(game, game.waitFor("the quarry's stone", [&] {
        if (game.level()->getStock(stone) >= 6) return true;
        for (GOnRoadLocationNode* pile : game.level()->layout().resourcePiles()) {
            if (pile->isVisible() && !game.clickNode(pile, "a pile")) return false;
        }
        return game.frames(1000) && game.level()->getStock(stone) >= 6;
    }, kStepMs));
    STEP(game, game.clickInLevelUntil("the craft window", "CraftGnome", [&] { return game.find("CraftWindow") != nullptr; },
                                      kStepMs));
    STEP(game, game.frames(800));
    STEP(game, game.screenshot("level2-craft-window"));
    STEP(game, game.clickUntil("the rope made", "CraftButton", [&] { return game.objectiveDone("Obj_CraftRope"); }, kStepMs));
    STEP(game, game.screenshot("level2-rope-made"));
    STEP(game, game.waitFor("the level-completed screen", [&] {
        if (game.find("NextStageButton")) (void)game.click("NextStageButton");
        return game.sceneIs(GameTypeId::LevelCompletedScene);
    }));
    STEP(game, game.frames(1500));
    STEP(game, game.screenshot("level2-completed"));
}

// The map after the second level: both levels passed at the best rank; the
// third is chosen when its files are there, else the map keeps to the
// second and offers nothing further.
void backToTheMapAfterLevelTwo(PlaySession& game) {
    ParameterSet* player = game.player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getInt(ProfileKey::MaxUnlockedLevelIndex), 1);
    EXPECT_EQ(std::string(player->getText(ProfileKey::LevelsRanksAdventure).c_str()), "2;2");
    STEP(game, game.clickUntil("the map", "OkButton", [&] { return game.sceneIs(GameTypeId::MapScene); }, 60000));
    auto* map = static_cast<GMapScene*>(game.activeScene());
    STEP(game, game.waitFor("the map's tutorial", [&] { return map->tutorial() == nullptr; }));
    STEP(game, game.frames(600));
    STEP(game, game.screenshot("map-after-level2"));
    ASSERT_EQ(map->buttonCount(), 8u);
    EXPECT_TRUE(map->buttonAt(0)->isGold());
    EXPECT_TRUE(map->buttonAt(1)->isGold());
    const bool third = game.app()->globalConfig()->stageCount(2) > 0;
    EXPECT_EQ(map->buttonAt(2)->isAvailable(), third);
    EXPECT_EQ(map->buttonAt(third ? 2 : 1)->isSelected(), true);
    for (u32 k = 3; k < map->buttonCount(); ++k) EXPECT_FALSE(map->buttonAt(k)->isAvailable()) << k;
}

TEST(Playthrough, PlaysTheFirstLevelFromAFirstStartOnTheLooseFolder) {
    PlaySession game(options({"loose-opengl", ContentForm::LooseFolder, DriverPath::OpenGL}));
    START_OR_SKIP(game);
    playFirstStart(game);
    if (HasFatalFailure()) return;
    playLevelOne(game);
    if (HasFatalFailure()) return;
    expectLevelOneResults(game);
    goToTheMap(game);
    EXPECT_TRUE(game.good()) << game.problem();
}

TEST(Playthrough, PlaysBothLevelsToTheMapFromTheArchive) {
    PlaySession game(options({"archive-opengl", ContentForm::Archive, DriverPath::OpenGL}));
    START_OR_SKIP(game);
    EXPECT_TRUE(archiveMounted);
    playFirstStart(game);
    if (HasFatalFailure()) return;
    playLevelOne(game);
    if (HasFatalFailure()) return;
    expectLevelOneResults(game);
    goToTheMap(game);
    if (HasFatalFailure()) return;
    playLevelTwo(game);
    if (HasFatalFailure()) return;
    backToTheMapAfterLevelTwo(game);
    EXPECT_TRUE(game.good()) << game.problem();
}

// A run that starts further on: the player has passed level 1, the main
// menu's new game leads to the map with level 2 chosen and ready.
TEST(Playthrough, StartsWithAPlayerWhoPassedTheFirstLevel) {
    SessionOptions chosen = options({"archive-from-level2", ContentForm::Archive, DriverPath::OpenGL});
    chosen.completedLevels = 1;
    PlaySession game(chosen);
    START_OR_SKIP(game);
    STEP(game, game.goToTheMapFromTheStart());
    auto* map = static_cast<GMapScene*>(game.activeScene());
    STEP(game, game.frames(600));
    STEP(game, game.screenshot("map-level2-chosen"));
    EXPECT_EQ(map->tutorial(), nullptr);
    ASSERT_EQ(map->buttonCount(), 8u);
    EXPECT_TRUE(map->buttonAt(0)->isGold());
    EXPECT_TRUE(map->buttonAt(1)->isAvailable());
    EXPECT_TRUE(map->buttonAt(1)->isSelected());
    EXPECT_FALSE(map->buttonAt(2)->isAvailable() && game.app()->globalConfig()->stageCount(2) == 0);
    STEP(game, game.click("PlayButton"));
    STEP(game, game.waitFor("the second level's plate", [&] { return game.level() && game.find("StartLevelButton"); }));
    EXPECT_EQ(game.player()->getInt(ProfileKey::LevelIndex), 1);
    EXPECT_TRUE(game.good()) << game.problem();
}

TEST(Playthrough, PlaysTheFirstLevelOnDirect3D9) {
    PlaySession game(options({"archive-direct3d9", ContentForm::Archive, DriverPath::Direct3D9}));
    START_OR_SKIP(game);
    playFirstStart(game);
    if (HasFatalFailure()) return;
    playLevelOne(game);
    if (HasFatalFailure()) return;
    expectLevelOneResults(game);
    goToTheMap(game);
    EXPECT_TRUE(game.good()) << game.problem();
}

}  // namespace
}  // namespace game::playthrough
