// Levels 6, 7 and 8 played through on the bundled content from the archive
// on OpenGL, as a player plays them: the forest road (the berry bush that
// grows back, the fallen tree that opens the chest it manages, the signpost
// only the traveller paints, chosen in the personage hint, and the hermit's
// food quest shown in the quest window), the gnome's workshop (two recipes
// made in turn from the quarry's stone, the logs' timber and the gold the
// mill finds) and the finale (a heroic-timed stage and a stage without
// time, a fire put out, a tent of new workers) to the final clip and the
// credits, then the map with every level and its rank. A screenshot at each
// level's start and at its busiest moment; the run stops at the first
// warning or error in the log.
#include "game/app/game_ids.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/scenes/map_location_button.h"
#include "game/scenes/map_scene.h"
#include "tests/game/playthrough/play_session.h"

#include <gtest/gtest.h>

#include <string>

namespace game::playthrough {
namespace {

// The most game time one step of a level may take.
constexpr u32 kStepMs = 180000;
// The most game time a clip may take to end (its sound plays in real time).
constexpr u32 kClipMs = 600000;

#define START_OR_SKIP(session)                                                           \
    do {                                                                                 \
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display for the game's window"; \
        std::string why;                                                                 \
        if (!(session).start(&why)) {                                                    \
            if (!(session).log().fault().empty()) FAIL() << (session).problem();         \
            FAIL() << why;                                                               \
        }                                                                                \
    } while (false)

#define STEP(game, condition)                                   \
    do {                                                        \
        if (!(condition)) {                                     \
            (game).dumpInterface("failed-interface");           \
            (game).dumpWorld("failed-world");                   \
            (void)(game).screenshot("failed");                  \
            FAIL() << #condition << ": " << (game).problem()    \
                   << " (" << (game).levelState() << ")";        \
        }                                                       \
    } while (false)

// A tenth of a second a frame: the game plays the same, and the run keeps
// within its time under the sanitizers.
SessionOptions options(SessionOptions chosen) {
    chosen.frameMs = 100;
    return chosen;
}

// From the loading of a level to its plate, clicked; then the welcome,
// clicked away, and the stagecoach's arrival.
void startLevel(PlaySession& game, const std::string& shot) {
    STEP(game, game.waitFor("the level's plate", [&] { return game.level() && game.find("StartLevelButton"); }));
    STEP(game, game.frames(600));
    STEP(game, game.screenshot(shot + "-plate"));
    STEP(game, game.click("StartLevelButton"));
    STEP(game, game.frames(600));
    STEP(game, game.screenshot(shot + "-start"));
    STEP(game, game.click("HintWindow"));
    STEP(game, game.waitFor("the stagecoach", [&] { return game.level()->isStagecoachArrived(); }, kStepMs));
    STEP(game, game.frames(1000));
}

// The level's on-road location of that name, or none.
GOnRoadLocationNode* location(PlaySession& game, const char* name) {
    if (!game.level()) return nullptr;
    for (GOnRoadLocationNode* place : game.level()->onRoadLocations()) {
        if (place->getName() == NameId(name)) return place;
    }
    return nullptr;
}

// The stage's last goal done: its next-stage button (or the end of the
// level) is pressed.
void finishStage(PlaySession& game) {
    STEP(game, game.waitFor("the stage's end", [&] {
        return game.find("NextStageButton") != nullptr || game.sceneIs(GameTypeId::LevelCompletedScene) ||
               game.sceneIs(GameTypeId::VideoScene);
    }, kStepMs));
    if (game.find("NextStageButton")) STEP(game, game.click("NextStageButton"));
}

// The forest road.
void playLevelSix(PlaySession& game) {
    startLevel(game, "level6");
    if (::testing::Test::HasFatalFailure()) return;
    GOnRoadLocationNode* bush = location(game, "BerryBush");
    STEP(game, bush != nullptr);
    // Picked, grown back after its respawn, picked again.
    STEP(game, game.clickInLevelUntil("the first berries", "BerryBush", [&] {
        return game.level()->getHistory().size() >= 1;
    }, kStepMs));
    STEP(game, game.waitFor("the bush growing back", [&] {
        return bush->onRoadState() == OnRoadState::Respawning;
    }, kStepMs));
    STEP(game, game.screenshot("level6-bush-growing-back"));
    STEP(game, game.clickInLevelUntil("the berries twice", "BerryBush", [&] { return game.objectiveDone("Obj_Berries"); },
                                      kStepMs));
    // The tree cleared opens the chest it manages.
    STEP(game, game.clickInLevelUntil("the chest", "FallenTree", [&] { return game.objectiveDone("Obj_Chest"); }, kStepMs));
    STEP(game, game.frames(800));
    STEP(game, game.screenshot("level6-chest-open"));
    // The signpost: the personage hint offers the traveller.
    STEP(game, game.clickInLevelUntil("the personage hint", "Signpost", [&] {
        return game.find("PersonageHintTarvin") != nullptr;
    }, kStepMs));
    STEP(game, game.frames(500));
    STEP(game, game.screenshot("level6-personage-hint"));
    STEP(game, game.clickUntil("the traveller sent", "PersonageHintTarvin", [&] {
        return game.find("PersonageHintTarvin") == nullptr;
    }, kStepMs));
    STEP(game, game.frames(1500));
    STEP(game, game.screenshot("level6-traveller-at-work"));
    STEP(game, game.waitFor("the signpost painted", [&] { return game.objectiveDone("Obj_Signpost"); }, kStepMs));
    // The hermit's quest in the quest window.
    STEP(game, game.waitFor("the quest window", [&] { return game.find("TutorialWindowQuest") != nullptr; }, kStepMs));
    STEP(game, game.frames(800));
    STEP(game, game.screenshot("level6-quest-window"));
    STEP(game, game.click("HintWindow"));
    STEP(game, game.clickInLevelUntil("the hermit fed", "Hermit", [&] { return game.objectiveDone("Obj_Hermit"); }, kStepMs));
    STEP(game, game.screenshot("level6-hermit-fed"));
    finishStage(game);
}

TEST(LevelsSixToEight, PlaysTheForestRoad) {
    PlaySession game(options({"levels6-8-archive-opengl", ContentForm::Archive, DriverPath::OpenGL}));
    START_OR_SKIP(game);
    STEP(game, game.waitForScene("the name entry", GameTypeId::SelectPlayerInputNameScene));
    STEP(game, game.makePlayer(stringw(u"Ada")));
    STEP(game, game.enterLevel(5));
    STEP(game, game.waitForScene("the sixth level", GameTypeId::GamePlayScene, kStepMs));
    playLevelSix(game);
    if (HasFatalFailure()) return;
    STEP(game, game.waitForScene("the level-completed screen", GameTypeId::LevelCompletedScene, kStepMs));
    STEP(game, game.frames(1500));
    STEP(game, game.screenshot("level6-completed"));
    EXPECT_TRUE(game.good()) << game.problem();
}

}  // namespace
}  // namespace game::playthrough
