// Levels 6, 7 and 8 played through on the bundled content from the archive
// on OpenGL, as a player plays them: the forest road (the berry bush that
// grows back, the fallen tree that opens the chest it manages and the glade
// behind it, the hermit's food quest shown in the quest window, and the
// signpost only the traveller paints, chosen in the personage hint, at its
// own cost and with its own tutorial), the gnome's workshop (two recipes
// made in turn from the quarry's stone, the logs' timber and the gold by the
// mill) and the finale (a heroic-timed stage and a stage without time, a
// fire put out, the quarry's one-shot dust, the camp's notice board, a tent
// of new workers shown first for free) to the final clip and the credits,
// then the map with every level and its rank. A screenshot at each
// level's start and at its busiest moment; the run stops at the first
// warning or error in the log.
#include "game/base/game_ids.h"
#include "game/config/building_config.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/scenes/map_location_button.h"
#include "game/scenes/map_scene.h"
#include "tests/game/playthrough/play_session.h"
#include "tests/game/playthrough/play_steps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace game::playthrough {
namespace {

// A tenth of a second a frame: the game plays the same, and the run keeps
// within its time under the sanitizers.
SessionOptions options(SessionOptions chosen) {
    chosen.frameMs = 100;
    return chosen;
}

// The run's screenshots carry its language in their names.
std::string language(PlaySession& game) { return game.folder().filename().string().find("russian") != std::string::npos ? "-ru" : ""; }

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
    for (GOnRoadLocationNode* place : game.level()->layout().onRoadLocations()) {
        if (place->getName() == NameId(name)) return place;
    }
    return nullptr;
}

// Every shown node of that name under the node, depth first.
void findAllShown(BaseNode* node, NameId name, std::vector<BaseNode*>& out) {
    if (!node || !node->isVisible()) return;
    if (node->getName() == name) out.push_back(node);
    for (BaseNode* child : node->getChildren()) findAllShown(child, name, out);
    if (node->isKindOf(NodeTypeId::Control)) {
        if (BaseNode* root = static_cast<ControlNode*>(node)->getTemplateRoot()) findAllShown(root, name, out);
    }
}

// The stage's last goal done: hints that wait for a click are clicked away
// until its next-stage button (or the end of the level) comes, which is
// pressed.
void finishStage(PlaySession& game) {
    STEP(game, game.waitFor("the stage's end", [&] {
        if (game.find("NextStageButton") != nullptr || game.sceneIs(GameTypeId::LevelCompletedScene) ||
            game.sceneIs(GameTypeId::VideoScene)) {
            return true;
        }
        if (game.find("HintWindow")) (void)game.click("HintWindow");
        (void)game.frames(900);
        return false;
    }, kStepMs));
    if (game.find("NextStageButton")) STEP(game, game.click("NextStageButton"));
}

// Resource piles on the road clicked, a worker sent for each, until the
// stock holds that much of the resource.
bool collectPiles(PlaySession& game, const char* resource, s32 amount) {
    const NameId name(resource);
    return game.waitFor(std::string("the piles of ") + resource, [&] {
        if (game.level()->getStock(name) >= amount) return true;
        for (GOnRoadLocationNode* pile : game.level()->layout().resourcePiles()) {
            if (pile->isVisible() && !game.clickNode(pile, "a pile")) return false;
        }
        return game.frames(1000) && game.level()->getStock(name) >= amount;
    }, kStepMs);
}

// Once the stock holds a recipe's ingredients (the gnome's window pauses
// the level, so nothing is carried home while it is open), the window is
// opened and each of its recipes pressed in turn until the objective holds.
bool craftUntil(PlaySession& game, const std::string& what, const std::map<std::string, s32>& ingredients,
                const std::function<bool()>& done) {
    for (const auto& [resource, amount] : ingredients) {
        if (!collectPiles(game, resource.c_str(), amount)) return false;
    }
    u32 turn = 0;
    return game.waitFor(what, [&] {
        if (done()) return true;
        if (BaseNode* window = game.find("CraftWindow")) {
            std::vector<BaseNode*> buttons;
            findAllShown(window, NameId("CraftButton"), buttons);
            if (!buttons.empty() && !game.clickNode(buttons[turn++ % buttons.size()], "a recipe")) return false;
        } else if (!game.clickInLevel("CraftGnome")) {
            return false;
        }
        return game.frames(1200) && done();
    }, kStepMs);
}

// The level-completed screen, then the map with the next level chosen.
void goToTheMap(PlaySession& game, const std::string& shot) {
    STEP(game, game.waitForScene("the level-completed screen", GameTypeId::LevelCompletedScene, kStepMs));
    STEP(game, game.frames(1500));
    STEP(game, game.screenshot(shot + "-completed"));
    STEP(game, game.clickUntil("the map", "OkButton", [&] { return game.sceneIs(GameTypeId::MapScene); }, 60000));
    STEP(game, game.frames(1000));
}

// The forest road: the berry bush picked, grown back and picked again; the
// fallen tree cleared, which opens the chest it manages; the signpost
// painted by the traveller, chosen in the personage hint; the hermit's quest
// in the quest window, and the food brought to him.
void playLevelSix(PlaySession& game) {
    const std::string ru = language(game);
    startLevel(game, "level6" + ru);
    if (::testing::Test::HasFatalFailure()) return;
    GOnRoadLocationNode* bush = location(game, "BerryBush");
    STEP(game, bush != nullptr);
    STEP(game, game.clickInLevelUntil("the first berries", "BerryBush", [&] {
        return game.level()->getHistory().size() >= 1;
    }, kStepMs));
    STEP(game, game.waitFor("the bush growing back", [&] {
        return bush->onRoadState() == OnRoadState::Respawning;
    }, kStepMs));
    STEP(game, game.screenshot("level6" + ru + "-bush-growing-back"));
    STEP(game, game.clickInLevelUntil("the berries twice", "BerryBush", [&] { return game.objectiveDone("Obj_Berries"); },
                                      kStepMs));
    GOnRoadLocationNode* chest = location(game, "Chest");
    STEP(game, chest != nullptr);
    EXPECT_FALSE(chest->isEnabled());
    STEP(game, game.clickInLevelUntil("the chest", "FallenTree", [&] { return game.objectiveDone("Obj_Chest"); }, kStepMs));
    EXPECT_EQ(chest->onRoadState(), OnRoadState::Built);
    STEP(game, game.frames(800));
    STEP(game, game.screenshot("level6" + ru + "-chest-open"));
    // The cleared tree opened the glade, whose mushrooms are four food.
    const s32 foodBeforeGlade = game.level()->getStock(NameId("Food"));
    STEP(game, collectPiles(game, "Food", foodBeforeGlade + 4));
    STEP(game, game.waitFor("the quest window", [&] { return game.find("TutorialWindowQuest") != nullptr; }, kStepMs));
    STEP(game, game.frames(800));
    STEP(game, game.screenshot("level6" + ru + "-quest-window"));
    STEP(game, game.click("TutorialWindowQuest"));
    const s32 food = game.level()->getStock(NameId("Food"));
    STEP(game, game.clickInLevelUntil("the hermit fed", "Hermit", [&] { return game.objectiveDone("Obj_Hermit"); }, kStepMs));
    EXPECT_LE(game.level()->getStock(NameId("Food")), food - 5);
    STEP(game, game.frames(300));
    STEP(game, game.screenshot("level6" + ru + "-hermit-fed"));
    // The paint is the signpost's own cost: four gold and three food.
    GOnRoadLocationNode* sign = location(game, "Signpost");
    STEP(game, sign != nullptr);
    const map<NameId, s32> paint = sign->buildCost();
    auto amount = [&paint](const char* name) {
        auto it = paint.find(NameId(name));
        return it.atEnd() ? 0 : it->value;
    };
    EXPECT_EQ(amount("Gold"), 4);
    EXPECT_EQ(amount("Food"), 3);
    const s32 goldBeforeSign = game.level()->getStock(NameId("Gold"));
    STEP(game, game.clickInLevelUntil("the personage hint", "Signpost", [&] {
        return game.find("PersonageHintTarvin") != nullptr;
    }, kStepMs));
    STEP(game, game.frames(500));
    STEP(game, game.screenshot("level6" + ru + "-personage-hint"));
    STEP(game, game.clickUntil("the traveller sent", "PersonageHintTarvin", [&] {
        return game.find("PersonageHintTarvin") == nullptr;
    }, kStepMs));
    EXPECT_EQ(game.level()->getStock(NameId("Gold")), goldBeforeSign - 4);
    // The busiest moment: the traveller painting, the workers on the road.
    STEP(game, game.frames(1500));
    STEP(game, game.screenshot("level6" + ru + "-busiest"));
    // The signpost's own tutorial comes with the traveller, and the painting
    // waits for it to be read.
    STEP(game, game.waitFor("the signpost's tutorial", [&] {
        return sign->onRoadState() == OnRoadState::Building && sign->workCycle().progress > sign->workCycle().total;
    }, kStepMs));
    STEP(game, game.frames(800));
    EXPECT_EQ(sign->onRoadState(), OnRoadState::Building);
    STEP(game, game.screenshot("level6" + ru + "-signpost-tutorial"));
    STEP(game, game.waitFor("the signpost painted", [&] {
        if (game.find("HintWindow")) (void)game.click("HintWindow");
        return game.frames(500) && game.objectiveDone("Obj_Signpost");
    }, kStepMs));
    EXPECT_TRUE(sign->appearance().tutorialShown);
    finishStage(game);
}

// The gnome's workshop: the quarry's stone and the logs' timber, then the
// gnome's two recipes, the lantern with the gold that lies by the mill.
void playLevelSeven(PlaySession& game) {
    const std::string ru = language(game);
    startLevel(game, "level7" + ru);
    if (::testing::Test::HasFatalFailure()) return;
    // The gnome's apprentice stands where the scene placed him.
    EXPECT_NE(game.findInLevel("Apprentice"), nullptr);
    STEP(game, game.clickInLevelUntil("the quarry dug", "Quarry", [&] { return game.objectiveDone("Obj_Quarry"); }, kStepMs));
    STEP(game, collectPiles(game, "Stone", 6));
    STEP(game, game.clickInLevelUntil("the timber", "Logs", [&] { return game.objectiveDone("Obj_Timber"); }, kStepMs));
    STEP(game, collectPiles(game, "Materials", 3));
    STEP(game, game.clickInLevelUntil("the craft window", "CraftGnome", [&] { return game.find("CraftWindow") != nullptr; },
                                      kStepMs));
    STEP(game, game.frames(800));
    STEP(game, game.screenshot("level7" + ru + "-two-recipes"));
    STEP(game, craftUntil(game, "the rope", {{"Stone", 4}, {"Materials", 3}},
                          [&] { return game.objectiveDone("Obj_CraftRope"); }));
    // The gold by the mill, which the advisor points at while the clock
    // stands.
    STEP(game, game.frames(1500));
    STEP(game, game.screenshot("level7" + ru + "-busiest"));
    if (game.find("HintWindow")) STEP(game, game.click("HintWindow"));
    STEP(game, craftUntil(game, "the lantern", {{"Gold", 6}, {"Stone", 2}},
                          [&] { return game.objectiveDone("Obj_CraftLantern"); }));
    STEP(game, game.screenshot("level7" + ru + "-lantern-made"));
    finishStage(game);
}

// The finale: the first stage on its clock (the berry bush again, the mill
// on fire put out, the rain), the second without time (the gnome's rope
// from the stage's own stone and the quarry's, the tent's workers), to the
// final clip.
void playLevelEight(PlaySession& game) {
    const std::string ru = language(game);
    startLevel(game, "level8" + ru);
    if (::testing::Test::HasFatalFailure()) return;
    STEP(game, game.clickInLevelUntil("the berries twice", "BerryBush", [&] { return game.objectiveDone("Obj_Berries"); },
                                      kStepMs));
    GBuildingNode* mill = nullptr;
    for (GBuildingNode* building : game.level()->layout().currentBuildings()) {
        if (building->getName() == NameId("Mill")) mill = building;
    }
    STEP(game, mill != nullptr);
    STEP(game, game.waitFor("the mill on fire", [&] { return mill->state() == BuildingState::Burning; }, kStepMs));
    STEP(game, game.frames(1000));
    STEP(game, game.screenshot("level8" + ru + "-mill-on-fire"));
    STEP(game, game.clickInLevelUntil("the fire put out", "Mill", [&] { return game.objectiveDone("Obj_PutOutMill"); },
                                      kStepMs));
    STEP(game, game.frames(800));
    STEP(game, game.screenshot("level8" + ru + "-rain"));
    finishStage(game);
    if (::testing::Test::HasFatalFailure()) return;
    STEP(game, game.waitFor("the second stage", [&] { return game.level()->clock().stageIndex() == 1; }, kStepMs));
    STEP(game, game.waitFor("the second stage's stagecoach", [&] { return game.level()->isStagecoachArrived(); }, kStepMs));
    STEP(game, game.waitFor("the second stage's press-click prompt", [&] { return game.find("PressClickNode") != nullptr; },
                            kStepMs));
    STEP(game, game.screenshot("level8" + ru + "-stage2-prompt"));
    STEP(game, game.clickInLevel("Quarry"));
    STEP(game, game.waitFor("the prompt closed", [&] { return game.find("PressClickNode") == nullptr; }));
    // The stage has no time: its bar says so.
    EXPECT_TRUE(game.level()->clock().isStageWithoutTime());
    STEP(game, game.clickInLevelUntil("the quarry dug", "Quarry", [&] {
        return game.level()->getHistory().size() >= 1 || !game.level()->layout().resourcePiles().empty();
    }, kStepMs));
    // The quarry dug out raises a puff of dust that goes by itself.
    GOnRoadLocationNode* quarry = location(game, "Quarry");
    STEP(game, quarry != nullptr);
    EXPECT_NE(game.findInLevel("QuarryPuff"), nullptr);
    STEP(game, game.waitFor("the quarry dug out", [&] {
        return quarry->onRoadState() == OnRoadState::Built || game.findInLevel("QuarryPuff") == nullptr;
    }, kStepMs, 100));
    STEP(game, game.frames(300));
    STEP(game, game.screenshot("level8" + ru + "-quarry-dust"));
    STEP(game, game.waitFor("the dust gone", [&] { return game.findInLevel("QuarryPuff") == nullptr; }, kStepMs));
    STEP(game, game.frames(1500));
    STEP(game, game.screenshot("level8" + ru + "-busiest"));
    STEP(game, craftUntil(game, "the rope", {{"Stone", 6}, {"Materials", 5}},
                          [&] { return game.objectiveDone("Obj_CraftRope"); }));
    // The tent's hearth is its own cost: two stone.
    STEP(game, collectPiles(game, "Stone", 2));
    // The camp's notice board is only read: its click shows the notice (the
    // next one answers with the click alone); the tent that stands takes it
    // away.
    GOnRoadLocationNode* board = location(game, "NoticeBoard");
    STEP(game, board != nullptr);
    STEP(game, game.clickInLevelUntil("the notice", "NoticeBoard", [&] { return !board->appearance().commonTutorialToggle; },
                                      kStepMs));
    STEP(game, game.frames(800));
    STEP(game, game.screenshot("level8" + ru + "-notice"));
    EXPECT_EQ(board->onRoadState(), OnRoadState::Available);
    STEP(game, game.waitFor("the notice read", [&] {
        if (game.find("HintWindow")) (void)game.click("HintWindow");
        return game.frames(500) && !game.find("HintWindow");
    }, kStepMs));
    // The tent's first click is the traveller's free demonstration with the
    // tent's own tutorial; the build holds until it has been read, and the
    // tent is then pitched for good, paid, by the next order.
    GOnRoadLocationNode* tent = location(game, "Tent");
    STEP(game, tent != nullptr);
    STEP(game, game.clickInLevelUntil("the tent's demonstration", "Tent", [&] {
        return tent->onRoadState() != OnRoadState::Available;
    }, kStepMs));
    STEP(game, game.waitFor("the tent's tutorial", [&] {
        return tent->onRoadState() == OnRoadState::Building && tent->workCycle().progress > tent->workCycle().total;
    }, kStepMs));
    STEP(game, game.frames(800));
    STEP(game, game.screenshot("level8" + ru + "-tent-tutorial"));
    STEP(game, game.waitFor("the demonstration over", [&] {
        if (game.find("HintWindow")) (void)game.click("HintWindow");
        return game.frames(500) && tent->appearance().firstTutorialShown;
    }, kStepMs));
    // In the last level the office can be enlarged: its own worker raises
    // it for five gold, and it houses one more worker after.
    GMajorOfficeNode* office = game.level()->currentMajorOffice();
    STEP(game, office != nullptr);
    const s32 workersBefore = office->workerCount(NameId("Worker1"));
    STEP(game, game.clickInLevelUntil("the office's enlargement", "Office2", [&] {
        return office->state() == BuildingState::Busy || (office->config() && office->config()->name() == NameId("MajorOffice2"));
    }, kStepMs));
    STEP(game, game.waitFor("the office's workers back", [&] {
        return office->state() == BuildingState::Idle && office->config() &&
               office->config()->name() == NameId("MajorOffice2") &&
               office->availableWorkers(NameId("Worker1")) == office->workerCount(NameId("Worker1"));
    }, kStepMs));
    EXPECT_EQ(office->workerCount(NameId("Worker1")), workersBefore + 1);
    STEP(game, game.frames(500));
    STEP(game, game.screenshot("level8" + ru + "-office-enlarged"));
    EXPECT_FALSE(game.objectiveDone("Obj_Workers"));
    STEP(game, game.clickInLevelUntil("the tent's workers", "Tent", [&] { return game.objectiveDone("Obj_Workers"); },
                                      kStepMs));
    STEP(game, game.screenshot("level8" + ru + "-stage2-done"));
    EXPECT_FALSE(board->isEnabled());
    STEP(game, game.waitFor("the final clip", [&] {
        if (game.find("NextStageButton")) (void)game.click("NextStageButton");
        return game.sceneIs(GameTypeId::VideoScene);
    }, kStepMs));
}

// The run's language: the Russian dictionary is the developer switch's
// second; the runs in Russian are made on request (they take as long as the
// English ones and show the same play).
bool chooseLanguage(PlaySession& game, bool russian) {
    if (!russian) return true;
    if (!game.frames(1000)) return false;
    game.app()->switchLanguage();
    return true;
}

#define SKIP_UNLESS_ASKED(russian)                                                                  \
    if ((russian) && !std::getenv("KYR_PLAYTHROUGH_RUSSIAN"))                                        \
    GTEST_SKIP() << "the Russian runs are made with KYR_PLAYTHROUGH_RUSSIAN=1"

class LevelsSixToEight : public ::testing::TestWithParam<bool> {};

// Level 6 from the map, through its level-completed screen back to the map,
// which offers level 7. (Levels 6 and 7 are two runs, each within the time
// one run may take under the sanitizers.)
TEST_P(LevelsSixToEight, PlaysTheForestRoadToTheMap) {
    const bool russian = GetParam();
    SKIP_UNLESS_ASKED(russian);
    SessionOptions chosen{russian ? "level6-archive-opengl-russian" : "level6-archive-opengl", ContentForm::Archive,
                          DriverPath::OpenGL};
    chosen.completedLevels = 5;
    PlaySession game(options(chosen));
    START_OR_SKIP(game);
    STEP(game, chooseLanguage(game, russian));
    STEP(game, game.goToTheMapFromTheStart());
    STEP(game, game.frames(1000));
    STEP(game, game.screenshot("map-level6-open"));
    STEP(game, game.click("PlayButton"));
    STEP(game, game.waitForScene("the sixth level", GameTypeId::GamePlayScene, kStepMs));
    playLevelSix(game);
    if (HasFatalFailure()) return;
    goToTheMap(game, "level6" + language(game));
    if (HasFatalFailure()) return;
    STEP(game, game.screenshot("map-level7-open"));
    auto* map = static_cast<GMapScene*>(game.activeScene());
    STEP(game, map->buttonCount() > 6u && map->buttonAt(6)->isAvailable() && map->buttonAt(6)->isSelected());
    EXPECT_TRUE(game.good()) << game.problem();
}

// Level 7 from the map for a player who passed level 6, back to the map,
// which offers level 8.
TEST_P(LevelsSixToEight, PlaysTheWorkshopToTheMap) {
    const bool russian = GetParam();
    SKIP_UNLESS_ASKED(russian);
    SessionOptions chosen{russian ? "level7-archive-opengl-russian" : "level7-archive-opengl", ContentForm::Archive,
                          DriverPath::OpenGL};
    chosen.completedLevels = 6;
    PlaySession game(options(chosen));
    START_OR_SKIP(game);
    STEP(game, chooseLanguage(game, russian));
    STEP(game, game.goToTheMapFromTheStart());
    STEP(game, game.frames(1000));
    auto* map = static_cast<GMapScene*>(game.activeScene());
    STEP(game, map->buttonCount() > 6u && map->buttonAt(6)->isAvailable() && map->buttonAt(6)->isSelected());
    STEP(game, game.click("PlayButton"));
    STEP(game, game.waitForScene("the seventh level", GameTypeId::GamePlayScene, kStepMs));
    playLevelSeven(game);
    if (HasFatalFailure()) return;
    goToTheMap(game, "level7" + language(game));
    if (HasFatalFailure()) return;
    STEP(game, game.screenshot("map-level8-open"));
    EXPECT_TRUE(game.good()) << game.problem();
}

// The last level from the map to the final clip, the credits over the main
// menu, and back to the map, which shows all eight levels with their ranks.
TEST_P(LevelsSixToEight, PlaysTheFinaleToTheCreditsAndTheMap) {
    const bool russian = GetParam();
    SKIP_UNLESS_ASKED(russian);
    SessionOptions chosen{russian ? "level8-archive-opengl-russian" : "level8-archive-opengl", ContentForm::Archive,
                          DriverPath::OpenGL};
    chosen.completedLevels = 7;
    PlaySession game(options(chosen));
    START_OR_SKIP(game);
    STEP(game, chooseLanguage(game, russian));
    STEP(game, game.goToTheMapFromTheStart());
    STEP(game, game.frames(1000));
    STEP(game, game.click("PlayButton"));
    STEP(game, game.waitForScene("the last level", GameTypeId::GamePlayScene, kStepMs));
    playLevelEight(game);
    if (HasFatalFailure()) return;
    STEP(game, game.frames(2400));
    STEP(game, game.screenshot("final-clip"));
    STEP(game, game.waitForScene("the main menu after the final clip", GameTypeId::MainMenuScene, kClipMs));
    STEP(game, game.waitForScene("the final credits", GameTypeId::CreditsScene, 20000));
    STEP(game, game.frames(1500));
    STEP(game, game.screenshot("final-credits"));
    STEP(game, game.click("BackButton"));
    STEP(game, game.waitForScene("the main menu after the credits", GameTypeId::MainMenuScene, 20000));
    // The profile: every level passed, the last one too.
    ParameterSet* player = game.player();
    STEP(game, player != nullptr);
    EXPECT_EQ(player->getInt(ProfileKey::MaxUnlockedLevelIndex), 7);
    STEP(game, game.frames(400));
    STEP(game, game.click("NewGameButton"));
    STEP(game, game.waitForScene("the map after the game", GameTypeId::MapScene));
    auto* map = static_cast<GMapScene*>(game.activeScene());
    STEP(game, game.frames(1500));
    STEP(game, game.screenshot("map-all-eight-levels"));
    STEP(game, map->buttonCount() >= 8u);
    // Every level there is is open; a level whose files this tree lacks has
    // no marker to offer.
    for (u32 i = 0; i < 8; ++i) {
        const bool present = std::filesystem::exists(contentTree() / "assets" / "levels" /
                                                     ("level" + std::to_string(i + 1)) / "LevelConfiguration.xml");
        if (present) {
            EXPECT_TRUE(map->buttonAt(i)->isAvailable()) << "level " << i + 1;
        }
    }
    const std::string ranks(player->getText(ProfileKey::LevelsRanksAdventure).c_str());
    std::ofstream(game.folder() / "results.txt") << "MaxUnlockedLevelIndex " << player->getInt(ProfileKey::MaxUnlockedLevelIndex)
                                                  << "\nLevelsRanksAdventure " << ranks << "\nLevelsStages "
                                                  << player->getText(ProfileKey::LevelsStages).c_str() << "\n";
    EXPECT_TRUE(game.good()) << game.problem();
}

INSTANTIATE_TEST_SUITE_P(Languages, LevelsSixToEight, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Russian" : "English"; });

}  // namespace
}  // namespace game::playthrough
