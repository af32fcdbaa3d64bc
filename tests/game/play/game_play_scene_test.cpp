// The game-play scene from its files: the HUD it binds, the refusals of
// loadLevel, what a level loads into it, the world scene manager under
// "Scene" and the time bar on a forward entry only, and one frame of the
// level drawn once.
#include "engine/nodes/text_node.h"
#include "engine/scene/node_state.h"
#include "game/base/node_binding.h"
#include "game/base/player_notices.h"
#include "game/level/objects/on_road_location_node.h"
#include "tests/game/play/play_rig.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_driver.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace game::test {
namespace {

stringw textOf(BaseNode* node) {
    return node && node->isKindOf(NodeTypeId::Text) ? static_cast<TextNode*>(node)->getText() : stringw();
}

NameId stateOf(const BaseNode* node) {
    const NodeState* state = node ? node->getCurrentState() : nullptr;
    return state ? state->getNameId() : NameId();
}

TEST(GamePlaySceneTest, BindsEveryPartOfTheHud) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    RefHandle<GGamePlayScene> scene = rig.loadScene();
    ASSERT_TRUE(scene);
    EXPECT_NE(scene->gameMenu(), nullptr);
    EXPECT_NE(scene->hintLayer(), nullptr);
    EXPECT_NE(scene->hints().gameHint(), nullptr);
    ASSERT_NE(scene->hints().personageHint(), nullptr);
    EXPECT_FALSE(scene->hints().personageHint()->getCanBeHit());
    EXPECT_NE(scene->hints().inventoryHint(), nullptr);
    EXPECT_NE(scene->nextStageButton(), nullptr);
    EXPECT_NE(scene->hints().menuButton(), nullptr);
    EXPECT_NE(scene->timeBar().pauseText(), nullptr);
    EXPECT_NE(scene->startLevelButton(), nullptr);
    ASSERT_NE(scene->tutorials().pressClickPrompt(), nullptr);
    EXPECT_FALSE(scene->tutorials().pressClickPrompt()->isVisible());
    EXPECT_NE(scene->timeBar().node(), nullptr);
    EXPECT_NE(scene->timeBar().bar(), nullptr);
    EXPECT_NE(scene->inventory(), nullptr);
    EXPECT_NE(scene->craftWindow(), nullptr);
    ASSERT_NE(scene->goalsPanel(), nullptr);
    ASSERT_EQ(scene->getPostHandlers().size(), 1u);
    EXPECT_EQ(scene->getPostHandlers()[0], scene->goalsPanel());
    EXPECT_EQ(scene->goalsPanel()->freeNodes().size(), GGoalsPanel::kBoxCount);
    ASSERT_NE(scene->resourcesPanel(), nullptr);
    // A child without "Bg" and "Text" is no counter.
    EXPECT_EQ(scene->resourcesPanel()->counters().size(), 3u);

    // Of two markers with one name, the later one in depth-first order wins.
    auto marker = scene->tutorials().markers().find(NameId("OfficeMarker"));
    ASSERT_FALSE(marker.atEnd());
    ASSERT_NE(marker->value->getParent(), nullptr);
    EXPECT_EQ(marker->value->getParent()->getName(), NameId("Deeper"));
}

// A renamed time bar must not vanish silently: the bundled HUD scene with
// "TimeProgressBar" renamed still loads, the bar is left unbound, and one
// warning names the file and the path. The HUD as bundled binds cleanly.
TEST(GamePlaySceneTest, AHudSceneLackingARequiredNodeWarnsOnceNamingTheFileAndThePath) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    std::ifstream in(std::string(KYR_SOURCE_DIR) + "/content/assets/scenes/GamePlayScene.kscn", std::ios::binary);
    const std::string bundled((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string renamed = bundled;
    const std::string barName = "Value=\"TimeProgressBar\"";
    const size_t at = renamed.find(barName);
    ASSERT_NE(at, std::string::npos);
    renamed.replace(at, barName.size(), "Value=\"TimeBar\"");
    rig.dir().write("scenes/BundledHud.kscn", bundled);
    rig.dir().write("scenes/BundledHudRenamedBar.kscn", renamed);

    resetNodeBindingWarnings();
    kyr::test::LogCapture log;
    // The fixture's content lacks pictures and dictionary keys the bundled
    // scene asks for; those lines are no binding's.
    const auto bindingWarnings = [&log] {
        std::vector<std::string> lines;
        for (const auto& entry : log.entries()) {
            const std::string& line = entry.line;
            if (entry.level < 2 || line.find("Scene file") == std::string::npos) continue;
            if (line.find(" has no node ") != std::string::npos || line.find("\": node ") != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    };
    RefHandle<GGamePlayScene> whole = rig.loadScene(u"scenes/BundledHud.kscn");
    ASSERT_TRUE(whole);
    EXPECT_NE(whole->timeBar().bar(), nullptr);
    EXPECT_TRUE(bindingWarnings().empty()) << ::testing::PrintToString(bindingWarnings());

    log.clear();
    RefHandle<GGamePlayScene> scene = rig.loadScene(u"scenes/BundledHudRenamedBar.kscn");
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->timeBar().bar(), nullptr);
    EXPECT_NE(scene->timeBar().node(), nullptr);
    EXPECT_NE(scene->inventory(), nullptr);
    const std::vector<std::string> warnings = bindingWarnings();
    ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
    EXPECT_EQ(warnings[0],
              "WRN: Scene file \"scenes/BundledHudRenamedBar.kscn\" has no node "
              "\"Scene/GameMenu/UpperPanel/TimeNode/TimeProgressBar\"");

    // Told once: the same file again adds no line.
    log.clear();
    ASSERT_TRUE(rig.loadScene(u"scenes/BundledHudRenamedBar.kscn"));
    EXPECT_TRUE(bindingWarnings().empty());
    resetNodeBindingWarnings();
}

TEST(GamePlaySceneTest, LoadLevelRefusesWhatItCannotHost) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    RefHandle<GGameLevelScene> level = rig.loadLevelScene();
    ASSERT_TRUE(level);
    RefHandle<GGamePlayScene> scene = rig.loadScene();
    RefHandle<GGamePlayScene> sceneless = rig.loadScene(u"scenes/GamePlaySceneWithoutScene.kscn");
    ASSERT_TRUE(scene);
    ASSERT_TRUE(sceneless);
    EXPECT_FALSE(scene->loadLevel(stringw(), level.get()));
    EXPECT_FALSE(scene->loadLevel(stringw(kLevelFolder), nullptr));
    EXPECT_FALSE(sceneless->loadLevel(stringw(kLevelFolder), level.get()));
    EXPECT_EQ(rig.world()->getActiveScene(), nullptr);

    // Without a player nothing can be stored at the end: no level either.
    rig.context().device()->getProfileManager()->removeProfile(0);
    EXPECT_FALSE(scene->loadLevel(stringw(kLevelFolder), level.get()));
    EXPECT_EQ(scene->levelScene(), nullptr);
}

TEST(GamePlaySceneTest, LoadLevelWithoutAConfigurationLogsOnceAndLeavesTheWorld) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    RefHandle<GGameLevelScene> level = rig.loadLevelScene();
    RefHandle<GGamePlayScene> scene = rig.loadScene();
    ASSERT_TRUE(level && scene);
    RefHandle<SceneNode> before = makeRef<SceneNode>(ResourceKey());
    ASSERT_TRUE(rig.world()->setRootScene(before.get()));

    kyr::test::LogCapture log;
    EXPECT_FALSE(scene->loadLevel(stringw(u"levels/nowhere/"), level.get()));
    ASSERT_EQ(log.lines().size(), 1u);
    // The file itself is named, and the roots it was looked for in.
    const std::string named =
        "ERR: Unable to find configuration for the level: levels/nowhere/LevelConfiguration.xml (looked for in ";
    EXPECT_EQ(log.lines()[0].rfind(named, 0), 0u) << log.lines()[0];
    EXPECT_EQ(rig.world()->getActiveScene(), before.get());
    EXPECT_EQ(scene->levelScene(), nullptr);
}

TEST(GamePlaySceneTest, LoadLevelSetsUpTheLevelAndTheHud) {
    // Level index 11 is level 12.
    PlayRig rig(11);
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.loadAll());
    GGamePlayScene* scene = rig.scene.get();
    GGameLevelScene* level = rig.level.get();

    EXPECT_EQ(scene->levelScene(), level);
    EXPECT_EQ(scene->levelFolder(), stringw(kLevelFolder));
    EXPECT_EQ(rig.world()->getActiveScene(), level);
    EXPECT_EQ(level->hints().hintLayer(), scene->hintLayer());
    EXPECT_EQ(level->objectsConfiguration(), rig.app()->objectsConfig());
    ASSERT_NE(level->levelObjective(), nullptr);
    EXPECT_EQ(level->levelObjective()->stageCount(), 2u);
    EXPECT_FALSE(level->isPaused());
    EXPECT_EQ(scene->goalsPanel()->levelScene(), level);
    EXPECT_EQ(scene->resourcesPanel()->levelScene(), level);
    EXPECT_TRUE(level->hints().hasTutorialPlayer());

    // The level's own tutorial waits in slot 1 until the level starts,
    // hooked into the scene, the level and every place.
    TutorialController* tutorial = scene->tutorials().slot(1);
    ASSERT_NE(tutorial, nullptr);
    EXPECT_FALSE(tutorial->isStarted());
    EXPECT_TRUE(tutorial->voiceEnabled);
    EXPECT_TRUE(tutorial->autoAdvance);
    auto hooked = [tutorial](const EventReceiver* receiver) {
        for (EventReceiver* handler : receiver->getPreHandlers()) {
            if (handler == static_cast<EventReceiver*>(tutorial)) return true;
        }
        return false;
    };
    EXPECT_TRUE(hooked(scene));
    EXPECT_TRUE(hooked(level));
    EXPECT_FALSE(level->layout().places().empty());
    for (GBuildingNode* place : level->layout().places()) EXPECT_TRUE(hooked(place));
    EXPECT_TRUE(hooked(scene->craftWindow()));

    // Its own tutorial window, hidden in front of the HUD, without its skip
    // button.
    BaseNode* window = scene->tutorials().tutorialWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->getPosition().Z, GTutorialSlots::kTutorialWindowDepth);
    ASSERT_NE(window->findChild(NameId("SkipTutorialButton"), -1), nullptr);
    EXPECT_FALSE(window->findChild(NameId("SkipTutorialButton"), -1)->isVisible());

    // The title plate: level 12 starts at "12.1", with a clock.
    BaseNode* start = scene->startLevelButton();
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->isVisible());
    EXPECT_EQ(textOf(start->findChild(NameId("TextLevel"), -1)), stringw(u"Level 12.1"));
    EXPECT_EQ(stateOf(start->findChild(NameId("Clock"), 1)), NameId("TimeOn"));
    EXPECT_TRUE(scene->timeBar().node()->isVisible());
}

TEST(GamePlaySceneTest, AForwardEntryHangsTheWorldUnderSceneAndLaysOutTheTimeBar) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.loadAll());
    rig.enter();
    GGamePlayScene* scene = rig.scene.get();
    BaseNode* sceneNode = scene->findChild(NameId("Scene"), 1);
    ASSERT_NE(sceneNode, nullptr);
    ASSERT_FALSE(sceneNode->getChildren().empty());
    EXPECT_EQ(sceneNode->getChildren()[0], rig.world());
    EXPECT_EQ(rig.level->getSceneManager(), rig.world());
    EXPECT_TRUE(scene->isEntered());
    EXPECT_EQ(scene->startState(), LevelStartState::WaitingForClick);
    EXPECT_EQ(scene->music().cue(), NameId("GameMusicSetting2"));

    // Stages of 60 s and 120 s: shares of 1/3 and 2/3 of 180 s.
    GProgressBarWithCheckpointsNode* bar = scene->timeBar().bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getMaxValue(), 180.0f);
    ASSERT_EQ(bar->fractions.size(), 2u);
    EXPECT_FLOAT_EQ(bar->fractions[0], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(bar->fractions[1], 2.0f / 3.0f);
    EXPECT_EQ(bar->checkpoints().size(), 2u);
    EXPECT_EQ(bar->getValue(), 0.0f);
    EXPECT_EQ(scene->worldAttachCount(), 1);
    EXPECT_EQ(scene->timeBar().layoutCount(), 1);
}

TEST(GamePlaySceneTest, BackFromTheInGameMenuNeitherReattachesNorRelaysNorRestarts) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    kyr::test::ScriptedSound* music = rig.countCue("GameMusicSetting2", 1);
    ASSERT_NE(music, nullptr);
    ASSERT_TRUE(rig.start());
    GGamePlayScene* scene = rig.scene.get();
    EXPECT_EQ(music->plays, 1);
    EXPECT_EQ(scene->startState(), LevelStartState::Running);

    scene->openInGameMenu();
    rig.context().step(20);
    SceneNode* menu = rig.ui()->getActiveScene();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu, scene);
    EXPECT_FALSE(scene->isEntered());
    // The level's clock stops behind the menu, and the tick does nothing.
    EXPECT_FALSE(rig.level->SceneNode::getTimerManager()->isRunning());
    EXPECT_TRUE(scene->updateGamePlay(20));

    ASSERT_TRUE(menu->back(0));
    rig.context().step(20);
    EXPECT_EQ(rig.ui()->getActiveScene(), scene);
    EXPECT_TRUE(scene->isEntered());
    EXPECT_EQ(scene->worldAttachCount(), 1);
    EXPECT_EQ(scene->timeBar().layoutCount(), 1);
    EXPECT_EQ(scene->findChild(NameId("Scene"), 1)->getChildren()[0], rig.world());
    EXPECT_EQ(scene->startState(), LevelStartState::Running);
    EXPECT_TRUE(rig.level->SceneNode::getTimerManager()->isRunning());
    // The music is asked for again, and left playing.
    EXPECT_EQ(music->plays, 1);
    EXPECT_EQ(music->state, SoundState::Playing);
}

TEST(GamePlaySceneTest, OneFrameDrawsEachLevelSpriteOnce) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    kyr::test::RecordingDriver* driver = rig.driver();
    ASSERT_TRUE(rig.loadAll());
    rig.enter();
    driver->clearRecord();
    rig.ui()->render(driver);

    // Each ground sprite has a colour of its own: its quad's four corners.
    auto corners = [&driver](u32 argb) {
        u32 count = 0;
        for (const kyr::test::RecordedDraw& draw : driver->draws()) {
            for (const DriverVertex& vertex : draw.vertices) {
                if (vertex.colour.value == argb) ++count;
            }
        }
        return count;
    };
    EXPECT_EQ(corners(0xFF102030u), 4u);
    EXPECT_EQ(corners(0xFF405060u), 4u);
}

// A location naming a tutorial file that is not there plays without it (a
// build waits for its tutorial, so the level would stand still); the file
// is named in the log and for the player, and one that is there stays.
TEST(GamePlaySceneTest, ALocationsMissingTutorialFileIsDroppedAndNamed) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    rig.dir().write("levels/level1/SiteThere.xml", "<Tutorial></Tutorial>");
    RefHandle<GGamePlayScene> scene = rig.loadScene();
    RefHandle<GGameLevelScene> level = rig.loadLevelScene();
    ASSERT_TRUE(scene && level);
    GOnRoadLocationNode* site = level->layout().findLocationByName(NameId("Site"));
    ASSERT_NE(site, nullptr);
    site->appearance().firstTutorialFileName = stringw(u"SiteMissing.xml");
    site->appearance().tutorialFileName = stringw(u"SiteThere.xml");
    resetNotices();
    kyr::test::LogCapture log;
    ASSERT_TRUE(scene->loadLevel(stringw(kLevelFolder), level.get()));
    EXPECT_TRUE(site->appearance().firstTutorialFileName.empty());
    EXPECT_EQ(toUtf8(site->appearance().tutorialFileName), "SiteThere.xml");
    EXPECT_TRUE(log.contains("levels/level1/SiteMissing.xml"));
    EXPECT_EQ(pendingNoticeCount(), 1u);
    resetNotices();
}

}  // namespace
}  // namespace game::test
