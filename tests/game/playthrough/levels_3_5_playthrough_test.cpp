// Levels 3, 4 and 5 played as a player plays them, from the archive on
// OpenGL: a player who passed the levels before goes from the main menu to
// the map and plays the third level (building on an empty place, a fire put
// out) and the fourth (the troll's and the wizard's work, the office folding
// up and unfolding between its stages), each to its level-completed screen
// and back to the map; in a second run the fifth (a stage with a heroic
// time in heroic play, a stage that forbids an upgrade, a stage without time
// in adventure play with its own starting stock and pre-start state). The
// third level is played once more on the software Direct3D 9 device. The
// pictures at each level's start and at its busiest moments are kept in
// English and in Russian. The screenshots, the log and the profiles of each
// run stay in <build>/playthrough/<run>/.
#include "game/app/game_app.h"
#include "game/base/game_ids.h"
#include "game/base/profile_keys.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/tasks/game_task.h"
#include "game/scenes/map_location_button.h"
#include "game/scenes/map_scene.h"
#include "tests/game/playthrough/play_session.h"
#include "tests/game/playthrough/play_steps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace game::playthrough {
namespace {

// A tenth of a second a frame: the game plays the same, and a run stays
// within a few minutes under the sanitizers. The player has passed the
// levels before the one the run begins with.
SessionOptions options(SessionOptions chosen, int completedLevels) {
    chosen.frameMs = 100;
    chosen.completedLevels = completedLevels;
    return chosen;
}

// The place of that name in the level being played, or null.
GBuildingNode* place(PlaySession& game, std::string_view name) {
    BaseNode* node = game.findInLevel(name);
    return node && node->isKindOf(GameTypeId::BuildingNode) ? static_cast<GBuildingNode*>(node) : nullptr;
}

bool historyHas(PlaySession& game, s32 action, std::string_view placeName) {
    const NameId wanted = NameId(stringc(std::string(placeName).c_str()));
    for (const HistoryRecord& record : game.level()->getHistory()) {
        if (record.action == action && record.placeName == wanted) return true;
    }
    return false;
}

// A picture of what the player sees now, in English and in Russian: the
// developer language switch loads the Russian dictionary over the texts on
// the screen, and back.
void screenshotInBothLanguages(PlaySession& game, const std::string& shot) {
    STEP(game, game.screenshot(shot));
    game.app()->switchLanguage();
    STEP(game, game.frames(200));
    STEP(game, game.screenshot(shot + "-ru"));
    game.app()->switchLanguage();
    STEP(game, game.frames(200));
}

// The map with the level of that index chosen and ready, the levels before
// it open; its play button clicked.
void playFromTheMap(PlaySession& game, u32 index, const std::string& shot) {
    STEP(game, game.waitForScene("the map", GameTypeId::MapScene));
    auto* map = static_cast<GMapScene*>(game.activeScene());
    STEP(game, game.waitFor("the map's tutorial", [&] { return map->tutorial() == nullptr; }));
    STEP(game, game.frames(600));
    STEP(game, game.screenshot(shot));
    ASSERT_EQ(map->buttonCount(), 8u);
    for (u32 k = 0; k <= index; ++k) EXPECT_TRUE(map->buttonAt(k)->isAvailable()) << k;
    EXPECT_TRUE(map->buttonAt(index)->isSelected());
    STEP(game, game.click("PlayButton"));
    STEP(game, game.waitForScene("the level's game-play screen", GameTypeId::GamePlayScene));
}

// From the level-completed screen back to the map.
void backToTheMap(PlaySession& game) {
    STEP(game, game.clickUntil("the map", "OkButton", [&] { return game.sceneIs(GameTypeId::MapScene); }, 60000));
}

// From the loading of a level to its plate, clicked; the welcome hint
// clicked away; the stagecoach arrived.
void startLevel(PlaySession& game, const std::string& shot) {
    STEP(game, game.waitFor("the level's plate", [&] { return game.level() && game.find("StartLevelButton"); }));
    STEP(game, game.frames(600));
    STEP(game, game.screenshot(shot + "-plate"));
    STEP(game, game.click("StartLevelButton"));
    STEP(game, game.frames(600));
    STEP(game, game.screenshot(shot + "-welcome"));
    STEP(game, game.click("HintWindow"));
    STEP(game, game.waitFor("the stagecoach", [&] { return game.level()->isStagecoachArrived(); }, kStepMs));
    STEP(game, game.frames(1000));
    screenshotInBothLanguages(game, shot + "-start");
}

// The stage's goals done, the next-stage button pressed until the level is
// over; then the level-completed screen.
void finishLevel(PlaySession& game, const std::string& shot) {
    STEP(game, game.waitFor("the level-completed screen", [&] {
        if (game.find("NextStageButton")) (void)game.click("NextStageButton");
        return game.sceneIs(GameTypeId::LevelCompletedScene);
    }, kStepMs));
    STEP(game, game.frames(1500));
    STEP(game, game.screenshot(shot + "-completed"));
}

// The third level: the logs cleared for timber, a mill built on the empty
// place, the barn's fire put out.
void playLevelThree(PlaySession& game) {
    startLevel(game, "level3");
    if (::testing::Test::HasFatalFailure()) return;
    STEP(game, game.clickInLevelUntil("the logs cleared", "Logs",
                                      [&] { return historyHas(game, HistoryAction::TakeOnRoadMaterials, "Logs"); }, kStepMs));
    // An empty place is taken over first, then built on: one click for
    // each, each made again until the office takes the order.
    STEP(game, game.clickInLevelUntil("the empty place taken over", "Place1", [&] {
        GBuildingNode* site = place(game, "Place1");
        return site && site->state() == BuildingState::Idle;
    }, kStepMs));
    STEP(game, game.clickInLevelUntil("the mill started on the place", "Place1", [&] {
        GBuildingNode* site = place(game, "Place1");
        return game.objectiveDone("Obj_BuildMill") || (site && site->currentTask() != nullptr);
    }, kStepMs));
    STEP(game, game.frames(2500));
    screenshotInBothLanguages(game, "level3-building-on-the-place");
    STEP(game, game.waitFor("the mill built", [&] { return game.objectiveDone("Obj_BuildMill"); }, kStepMs));
    // The barn burns by now, or soon.
    STEP(game, game.waitFor("the barn on fire", [&] {
        GBuildingNode* barn = place(game, "Barn");
        return barn && barn->state() == BuildingState::Burning;
    }, kStepMs));
    STEP(game, game.frames(800));
    screenshotInBothLanguages(game, "level3-barn-on-fire");
    STEP(game, game.clickInLevelUntil("the fire put out", "Barn", [&] {
        GBuildingNode* barn = place(game, "Barn");
        return game.objectiveDone("Obj_PutOutFire") || (barn && barn->currentTask() != nullptr);
    }, kStepMs));
    STEP(game, game.frames(1200));
    STEP(game, game.screenshot("level3-putting-out-the-fire"));
    STEP(game, game.waitFor("the fire put out", [&] { return game.objectiveDone("Obj_PutOutFire"); }, kStepMs));
    finishLevel(game, "level3");
}

// Clicks the place until its work has begun, keeps a picture of the
// worker on the way after a while, then waits for the goal.
void clickForGoal(PlaySession& game, const std::string& what, std::string_view name, std::string_view goal,
                  const std::string& shot = std::string()) {
    STEP(game, game.clickInLevelUntil(what, name, [&] {
        auto* location = static_cast<GOnRoadLocationNode*>(game.findInLevel(name));
        return game.objectiveDone(goal) || !location || location->onRoadState() != OnRoadState::Available;
    }, kStepMs));
    if (!shot.empty()) {
        STEP(game, game.frames(2500));
        screenshotInBothLanguages(game, shot);
    }
    STEP(game, game.waitFor(what, [&] { return game.objectiveDone(goal); }, kStepMs));
}

// The fourth level: the companions' message box with its quest window, the
// troll's boulder and the wizard's gate; the office folds up, the camp moves
// east, where the office unfolds; the second boulder and the barn repaired.
void playLevelFour(PlaySession& game) {
    startLevel(game, "level4");
    if (::testing::Test::HasFatalFailure()) return;
    STEP(game, game.waitFor("the companions' quest window", [&] { return game.find("TutorialWindowQuest") != nullptr; },
                            kStepMs));
    STEP(game, game.frames(600));
    STEP(game, game.screenshot("level4-companions"));
    STEP(game, game.click("HintWindow"));
    STEP(game, game.frames(1500));
    STEP(game, game.click("HintWindow"));
    STEP(game, game.frames(400));
    clickForGoal(game, "the troll's boulder", "Boulder", "Obj_MoveBoulder", "level4-troll-at-work");
    clickForGoal(game, "the wizard's gate", "SealedGate", "Obj_OpenGate");
    STEP(game, game.waitFor("the first stage's goals",
                            [&] { return game.objectiveDone("Obj_MoveBoulder") && game.objectiveDone("Obj_OpenGate"); },
                            kStepMs));
    STEP(game, game.waitFor("the next-stage button", [&] { return game.find("NextStageButton") != nullptr; }, kStepMs));
    STEP(game, game.click("NextStageButton"));
    STEP(game, game.frames(1200));
    STEP(game, game.screenshot("level4-office-folding"));
    STEP(game, game.waitFor("the second stage", [&] { return game.level()->clock().stageIndex() == 1; }, kStepMs));
    STEP(game, game.waitFor("the second stage's stagecoach", [&] { return game.level()->isStagecoachArrived(); },
                            kStepMs));
    STEP(game, game.frames(1500));
    STEP(game, game.screenshot("level4-east-camp"));
    STEP(game, game.waitFor("the stage's opening hints", [&] {
        if (game.find("PressClickNode")) (void)game.clickInLevel("Office2");
        return game.find("PressClickNode") == nullptr && !game.level()->clock().isClockHeld();
    }, kStepMs));
    clickForGoal(game, "the second boulder", "Boulder2", "Obj_MoveBoulder2");
    STEP(game, game.waitFor("the barn broken", [&] {
        GBuildingNode* barn = place(game, "Barn");
        return game.objectiveDone("Obj_RepairBarn") || (barn && barn->state() == BuildingState::Broken);
    }, kStepMs));
    STEP(game, game.clickInLevelUntil("the barn repaired", "Barn", [&] { return game.objectiveDone("Obj_RepairBarn"); },
                                      kStepMs));
    finishLevel(game, "level4");
}

// The fifth level in heroic play: the first stage's time is its heroic one;
// its mill may not be upgraded; the logs cleared and the bakery repaired.
// The second stage, without time in adventure play, has its heroic time
// here, its own starting stock and its logs in their pre-start state; the
// mill upgraded and the logs cleared.
void playLevelFive(PlaySession& game) {
    startLevel(game, "level5");
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(game.level()->clock().stageTimeLimit(), 150000);
    EXPECT_EQ(game.level()->getStock(NameId("Gold")), 30);
    EXPECT_EQ(game.level()->getStock(NameId("Materials")), 20);
    GBuildingNode* mill = place(game, "Mill");
    ASSERT_NE(mill, nullptr);
    EXPECT_FALSE(mill->canUpgrade());
    // The mill stands without an owner: the first click takes it over
    // (its capture costs 20 gold) and ends the hint that says so.
    EXPECT_EQ(mill->state(), BuildingState::Foreign);
    screenshotInBothLanguages(game, "level5-mill-without-owner");
    STEP(game, game.clickInLevelUntil("the mill taken over", "Mill", [&] { return mill->state() == BuildingState::Idle; },
                                      kStepMs));
    EXPECT_EQ(game.level()->getStock(NameId("Gold")), 10);
    STEP(game, game.frames(600));
    clickForGoal(game, "the logs cleared", "Logs", "Obj_ClearLogs");
    if (::testing::Test::HasFatalFailure()) return;
    STEP(game, game.waitFor("the bakery broken", [&] {
        GBuildingNode* bakery = place(game, "Bakery");
        return game.objectiveDone("Obj_RepairBakery") || (bakery && bakery->state() == BuildingState::Broken);
    }, kStepMs));
    STEP(game, game.frames(500));
    STEP(game, game.screenshot("level5-bakery-broken"));
    STEP(game, game.clickInLevelUntil("the bakery repaired", "Bakery", [&] { return game.objectiveDone("Obj_RepairBakery"); },
                                      kStepMs));
    EXPECT_FALSE(mill->canUpgrade());
    STEP(game, game.waitFor("the next-stage button", [&] { return game.find("NextStageButton") != nullptr; }, kStepMs));
    STEP(game, game.click("NextStageButton"));
    STEP(game, game.waitFor("the second stage", [&] { return game.level()->clock().stageIndex() == 1; }, kStepMs));
    STEP(game, game.waitFor("the second stage's stagecoach", [&] { return game.level()->isStagecoachArrived(); },
                            kStepMs));
    STEP(game, game.waitFor("the stage's opening hints", [&] {
        if (game.find("PressClickNode")) (void)game.clickInLevel("Office2");
        return game.find("PressClickNode") == nullptr && !game.level()->clock().isClockHeld();
    }, kStepMs));
    EXPECT_EQ(game.level()->clock().stageTimeLimit(), 200000);
    EXPECT_EQ(game.level()->getStock(NameId("Gold")), 40);
    EXPECT_EQ(game.level()->getStock(NameId("Materials")), 40);
    EXPECT_TRUE(mill->canUpgrade());
    EXPECT_EQ(mill->state(), BuildingState::Idle);
    STEP(game, game.clickInLevelUntil("the mill upgrade started", "Mill", [&] {
        return game.objectiveDone("Obj_UpgradeMill") || mill->currentTask() != nullptr;
    }, kStepMs));
    STEP(game, mill->currentTask() == nullptr || mill->currentTask()->className() == stringw(u"GGameTaskBuilding"));
    STEP(game, game.frames(2500));
    screenshotInBothLanguages(game, "level5-mill-upgrade");
    // The mill is the player's since the first stage: the first order is
    // the upgrade, and it ends with the mill upgraded.
    STEP(game, game.waitFor("the mill upgraded", [&] { return game.objectiveDone("Obj_UpgradeMill"); }, kStepMs));
    // The eastern logs come with the next goal, and take orders once they
    // have appeared.
    STEP(game, game.waitFor("the eastern logs", [&] {
        auto* logs = static_cast<GOnRoadLocationNode*>(game.findInLevel("Logs2"));
        return logs && logs->isVisible() && logs->onRoadState() == OnRoadState::Available;
    }, kStepMs));
    clickForGoal(game, "the eastern logs cleared", "Logs2", "Obj_ClearLogs2");
    if (::testing::Test::HasFatalFailure()) return;
    finishLevel(game, "level5");
}

// Levels 3 and 4 from the map, each to its end and back to the map.
TEST(LevelsThreeToFive, PlaysTheThirdAndFourthLevelsThroughTheMapFromTheArchive) {
    PlaySession game(options({"levels-3-4-archive-opengl", ContentForm::Archive, DriverPath::OpenGL}, 2));
    START_OR_SKIP(game);
    EXPECT_TRUE(archiveMounted);
    STEP(game, game.goToTheMapFromTheStart());
    playFromTheMap(game, 2, "map-level3-chosen");
    if (HasFatalFailure()) return;
    playLevelThree(game);
    if (HasFatalFailure()) return;
    backToTheMap(game);
    if (HasFatalFailure()) return;
    playFromTheMap(game, 3, "map-level4-chosen");
    if (HasFatalFailure()) return;
    playLevelFour(game);
    if (HasFatalFailure()) return;
    backToTheMap(game);
    if (HasFatalFailure()) return;
    auto* map = static_cast<GMapScene*>(game.activeScene());
    STEP(game, game.waitFor("the map's tutorial", [&] { return map->tutorial() == nullptr; }));
    STEP(game, game.frames(600));
    STEP(game, game.screenshot("map-level5-open"));
    ASSERT_EQ(map->buttonCount(), 8u);
    EXPECT_TRUE(map->buttonAt(4)->isAvailable());
    EXPECT_TRUE(map->buttonAt(4)->isSelected());
    EXPECT_EQ(game.player()->getInt(ProfileKey::MaxUnlockedLevelIndex), 3);
    const std::string ranks(game.player()->getText(ProfileKey::LevelsRanksAdventure).c_str());
    std::ofstream(game.folder() / "results.txt") << "LevelsRanksAdventure " << ranks << "\nLevelsStages "
                                                  << game.player()->getText(ProfileKey::LevelsStages).c_str() << "\n";
    EXPECT_TRUE(game.good()) << game.problem();
}

// Level 5 from the map in heroic play, to its end and back to the map.
TEST(LevelsThreeToFive, PlaysTheFifthLevelInHeroicPlayThroughTheMapFromTheArchive) {
    PlaySession game(options({"level-5-heroic-archive-opengl", ContentForm::Archive, DriverPath::OpenGL}, 4));
    START_OR_SKIP(game);
    STEP(game, game.waitForScene("the main menu", GameTypeId::MainMenuScene));
    setHeroicMode(true);
    STEP(game, game.goToTheMapFromTheStart());
    playFromTheMap(game, 4, "map-level5-chosen");
    if (HasFatalFailure()) return;
    playLevelFive(game);
    if (HasFatalFailure()) return;
    backToTheMap(game);
    if (HasFatalFailure()) return;
    STEP(game, game.frames(1500));
    STEP(game, game.screenshot("map-after-level5"));
    EXPECT_EQ(game.player()->getInt(ProfileKey::MaxUnlockedLevelIndex), 4);
    std::ofstream(game.folder() / "results.txt")
        << "LevelsRanksHeroic " << game.player()->getText(ProfileKey::LevelsRanksHeroic).c_str()
        << "\nLevelsRanksAdventure " << game.player()->getText(ProfileKey::LevelsRanksAdventure).c_str() << "\n";
    EXPECT_TRUE(game.good()) << game.problem();
}

// Level 3 on the software Direct3D 9 device, from the map to its end.
TEST(LevelsThreeToFive, PlaysTheThirdLevelOnDirect3D9) {
    PlaySession game(options({"level-3-archive-direct3d9", ContentForm::Archive, DriverPath::Direct3D9}, 2));
    START_OR_SKIP(game);
    STEP(game, game.goToTheMapFromTheStart());
    playFromTheMap(game, 2, "map-level3-chosen");
    if (HasFatalFailure()) return;
    playLevelThree(game);
    if (HasFatalFailure()) return;
    backToTheMap(game);
    EXPECT_TRUE(game.good()) << game.problem();
}

}  // namespace
}  // namespace game::playthrough
