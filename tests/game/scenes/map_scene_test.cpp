// The level-select map: the level buttons fed from the progress, the
// "LevelIndex" clamp, the hint window's stars, the first-passed level and
// its map tutorial, the developer keys and Shift-click, the tutorial's
// request to show or hide the buttons, Esc, and scrolling stopped when the
// cursor leaves the window.
#include "game/scenes/map_scene.h"

#include "engine/audio/sound_cue.h"
#include "engine/audio/sound_manager.h"
#include "engine/device/cursor_control.h"
#include "engine/platform/test_control.h"
#include "engine/platform/win_messages.h"
#include "engine/scene/node_state.h"
#include "engine/scene/scene_manager.h"
#include "game/base/profile_keys.h"
#include "game/config/global_config.h"
#include "game/nodes/scroll_node.h"
#include "game/scenes/intro_scene.h"
#include "game/tutorial/tutorial_controller.h"
#include "tests/game/scenes/front_end_rig.h"
#include "tests/support/log_capture.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/scripted_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace game {
namespace {

// The markers drawn in the scene file, which is not the number of levels: the map binds only as
// many as the configuration allows.
constexpr u32 kButtons = 10;

// One node as XML. The properties go inside the Properties block beside the name, and the inner
// nodes follow it. Nothing is escaped, so names must be plain text.
std::string named(const char* type, const char* name, const std::string& inner = std::string(),
                  const std::string& properties = std::string()) {
    return std::string("<SceneNode Type=\"") + type + "\"><Properties><string Name=\"Name\" Value=\"" + name +
           "\"/>" + properties + "</Properties>" + inner + "</SceneNode>\n";
}

// A state that stays current for ten minutes.
std::string lastingState(const char* name) {
    // Both key frames hold the same value, so the animator changes nothing and only keeps the
    // state running. starState() reads the current state after the event and needs it still there.
    return std::string("<State Name=\"") + name +
           "\"><Animator Type=\"KeyFrame\"><Properties><bool Name=\"DebugDataVisible\" Value=\"false\"/>"
           "</Properties><KeyFrame t=\"0\" Value0=\"false\"/><KeyFrame t=\"600000\" Value0=\"false\"/>"
           "</Animator></State>";
}

// Has just the two states a star can be lit with. "None" is not among them, so a star that is
// given it does not become gold or silver.
std::string star(const char* name) {
    return std::string("<SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"") + name +
           "\"/></Properties><States>" + lastingState("Gold") + lastingState("Silver") + "</States></SceneNode>\n";
}

// The node names and their nesting are what the map binds to on loading, and the sizes here return
// as numbers in the hint checks.
std::string mapScene() {
    std::string buttons;
    for (u32 i = 0; i < kButtons; ++i) {
        // Marker i stands at x = 100 * i, so marker 3 is at 300. The hint check relies on this
        // spacing.
        buttons += "<SceneNode Type=\"GMapLocationButton\"><Properties><vector3d Name=\"Position\" Value=\"" +
                   std::to_string(100 * i) + ", 300, 0\"/></Properties>" +
                   named("ControlNode", "LevelMarker", named("BaseNode", "HintPosition")) + "</SceneNode>\n";
    }
    // The widths 90 for "Stars" and 20 for "Arrow" are used again where the centring is checked;
    // change them together.
    const std::string hint = named(
        "BaseNode", "Hint1",
        named("BaseNode", "Stars", star("Star1") + star("Star2") + star("Star3"),
              "<vector3d Name=\"Bounds\" Value=\"90, 30, 0\"/>") +
            named("BaseNode", "Bg") + named("TextNode", "Text") +
            named("BaseNode", "Arrow", "", "<vector3d Name=\"Bounds\" Value=\"20, 10, 0\"/>"));
    // The scrolled content is 3000 wide in a window of 1024, which leaves 3000 - 1024 = 1976 to
    // scroll.
    return "<SceneNode Type=\"GMapScene\">" +
           named("SceneNode", "Scene",
                 named("ControlNode", "Map",
                       named("ControlNode", "Inner", named("ControlNode", "LocationButtons", buttons) +
                                                      named("BaseNode", "HintHolder", hint))) +
                     named("GScrollNode", "SettingsScroller",
                           named("BaseNode", "Scroller", "", "<vector3d Name=\"Bounds\" Value=\"3000, 768, 0\"/>"),
                           "<vector3d Name=\"Bounds\" Value=\"1024, 768, 0\"/>") +
                     named("ButtonNode", "LeftScrollButton") + named("ButtonNode", "RightScrollButton") +
                     named("ButtonNode", "PlayButton")) +
           "</SceneNode>";
}

class MapRig {
public:
    // Writes files only. Tests set maxLevelIndex and missingLevels between this and enter(), which
    // is where both are read.
    MapRig() {
        fixture.write("scenes/MapNewScene.kscn", mapScene());
        fixture.write("scenes/IntroScene.kscn", R"(<SceneNode Type="GIntroScene"></SceneNode>)");
        // Scripts are named by level number, one more than the index: Level4.xml belongs to index
        // 3 and Level2.xml to index 1. They are empty, so a tutorial ends as soon as it has
        // started.
        fixture.write("scenes/MapNew/Tutorial/Level4.xml", "<Tutorial></Tutorial>");
        fixture.write("scenes/MapNew/Tutorial/Level2.xml", "<Tutorial></Tutorial>");
    }
    // Lets go of the recorders first, then the map and the scene below it, all while the fixture
    // still exists.
    ~MapRig() {
        recorders.clear();
        starsRecorder = nullptr;
        map = nullptr;
        below = nullptr;
    }

    // A player with this progress, and the map entered from a scene below.
    void enter(s32 maxUnlocked, s32 levelIndex, s32 firstPassed, const char* adventure = "", const char* heroic = "",
               const char* stages = "") {
        // The order matters: the application must be running before its configuration can be
        // changed, and the profile must be filled before the map is opened, because the map reads
        // the progress on entry.
        fixture.start();
        test::useTutorialWindow(fixture.ui());
        GGlobalConfig* config = fixture.app()->globalConfig();
        config->maxLevelIndex = maxLevelIndex;
        // Ten counts are given by hand and the rest are filled up with 3. With maxLevelIndex = 29
        // that makes 30 entries, 20 of them filled in.
        config->stageCounts.clear();
        // Level 4's four stages are more than the hint's stars show.
        for (s32 count : {3, 2, 1, 4, 3, 2, 1, 3, 3, 3}) config->stageCounts.push_back(count);
        while (static_cast<s32>(config->stageCounts.size()) <= maxLevelIndex) config->stageCounts.push_back(3);
        // A count of 0 stands for a level whose files were not found. The index must lie inside
        // the list built above.
        for (s32 missing : missingLevels) config->stageCounts[static_cast<u32>(missing)] = 0;
        player = test::activatePlayer("Ada");
        player->setInt(ProfileKey::MaxUnlockedLevelIndex, maxUnlocked);
        player->setInt(ProfileKey::LevelIndex, levelIndex);
        player->setInt(ProfileKey::FirstPassedLevelNum, firstPassed);
        player->setText(ProfileKey::LevelsRanksAdventure, adventure);
        player->setText(ProfileKey::LevelsRanksHeroic, heroic);
        player->setText(ProfileKey::LevelsStages, stages);
        // Set so that the map has something to clear; a flag already false would prove nothing.
        player->setBool(ProfileKey::IsLevelLastScene, true);
        map = fixture.load<GMapScene>("scenes/MapNewScene.kscn");
        ASSERT_TRUE(map);
        // Markers are bound up to the smaller of the two limits: min(10, 29 + 1) = 10, or 2 when
        // maxLevelIndex is 1.
        ASSERT_EQ(map->buttonCount(), std::min<u32>(kButtons, static_cast<u32>(maxLevelIndex + 1)));
        for (u32 k = 0; k < map->buttonCount(); ++k) {
            // Attached after loading but before the map is opened, so the states given on entry
            // are caught as well.
            recorders.push_back(makeRef<test::StateRecorder>(ResourceKey(), map->buttonAt(k)));
        }
        BaseNode* stars = map->hint()->findChild(NameId("Stars"), 1);
        starsRecorder = makeRef<test::StateRecorder>(ResourceKey(), stars);
        below = makeRef<GBaseSceneNode>(fixture.key());
        // The map opens over another scene, which is kept in a member so that it lives as long as
        // the map does.
        ASSERT_TRUE(fixture.openOver(below.get(), map.get(), false));
    }

    // The last of the three progress states a button's children were given.
    std::string progressState(u32 k) const {
        // Medals, hover and selection are recorded in the same list, so it is filtered. The last
        // match wins, and "-" means that none was ever given.
        std::string found = "-";
        for (const std::string& state : recorders[k]->entered) {
            if (state == "Locked" || state == "Passed" || state == "FirstPassed") found = state;
        }
        return found;
    }
    GMapLocationButton* button(u32 k) const { return map->buttonAt(k); }
    // Reads the state a star is in now, not its history. "-" means it is in none.
    std::string starState(const char* name) const {
        BaseNode* node = map->hint()->findChild(NameId("Stars"), 1)->findChild(NameId(name), 1);
        NodeState* state = node->getCurrentState();
        return state ? state->getName().c_str() : "-";
    }

    // The game's last level, as the global configuration names it.
    s32 maxLevelIndex = 29;
    // Levels whose configuration the game did not find (no stage counted).
    std::vector<s32> missingLevels;
    // Declared before the handles below it, so it outlives them when the rig is destroyed.
    test::SceneFixture fixture;
    // A plain pointer to the active player's settings, null until enter() has run.
    ParameterSet* player = nullptr;
    RefHandle<GBaseSceneNode> below;
    RefHandle<GMapScene> map;
    std::vector<RefHandle<test::StateRecorder>> recorders;
    RefHandle<test::StateRecorder> starsRecorder;
};

// Here -1 says that no level is passed yet, and the negative first-passed number that none was
// passed just now.
TEST(MapSceneTest, BindsItsPartsAndClearsTheLastSceneFlag) {
    MapRig rig;
    rig.enter(-1, 0, -10);
    EXPECT_NE(rig.map->scroller(), nullptr);
    EXPECT_NE(rig.map->hint(), nullptr);
    EXPECT_FALSE(rig.map->hint()->isVisible());
    EXPECT_FALSE(rig.player->getBool(ProfileKey::IsLevelLastScene));
    // The captions are the level numbers.
    EXPECT_EQ(rig.button(0)->getText(), stringw(u"1"));
    // The caption is the index plus one, so index 9 reads "10".
    EXPECT_EQ(rig.button(9)->getText(), stringw(u"10"));
}

// Levels up to maxUnlocked are passed and the next one is open. With 4, levels 0 to 4 show as
// passed, 5 is open and 6 onwards are hidden. With -1 only level 0 is open.
TEST(MapSceneTest, FeedsTheButtonsFromTheProgress) {
    struct Case {
        const char* what;
        s32 maxUnlocked, levelIndex, firstPassed;
        // Per level: 'P' passed, 'L' locked but open, 'F' first passed, 'h' hidden.
        const char* looks;
    };
    const Case cases[] = {
        {"a new player", -1, 0, -10, "Lhhhhhhhhh"},
        {"five levels passed", 4, 2, -10, "PPPPPLhhhh"},
        {"level 3 just passed", 3, 4, 3, "PPPFLhhhhh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapRig rig;
        rig.enter(c.maxUnlocked, c.levelIndex, c.firstPassed);
        for (u32 k = 0; k < kButtons; ++k) {
            SCOPED_TRACE(k);
            const char look = c.looks[k];
            GMapLocationButton* button = rig.button(k);
            EXPECT_EQ(button->isVisible(), look != 'h');
            EXPECT_EQ(button->isAvailable(), look != 'h');
            // A hidden button is still given "Locked", so 'h' expects that state too.
            const char* state = look == 'P' ? "Passed" : look == 'F' ? "FirstPassed" : "Locked";
            EXPECT_EQ(rig.progressState(k), state);
            // The selected level, or the next one after a first pass.
            EXPECT_EQ(button->isSelected(), static_cast<s32>(k) == (c.firstPassed >= 0 ? c.firstPassed + 1
                                                                                        : c.levelIndex));
        }
    }
}

// The medal is the higher rank of the two lists, 2 for gold and 1 for silver. Level 0 has max(1,
// 2) = 2 and level 2 has max(0, 1) = 1. The heroic list ends before level 4, which is left with
// the adventure rank 0.
TEST(MapSceneTest, MedalsAreTheBetterOfBothModesAndTheHeroicBadgeFollowsItsRank) {
    MapRig rig;
    rig.enter(4, 0, -10, "1;2;0;1;0", "2;0;1;0");
    EXPECT_TRUE(rig.button(0)->isGold());
    EXPECT_TRUE(rig.button(1)->isGold());
    EXPECT_FALSE(rig.button(2)->isGold());
    EXPECT_TRUE(rig.button(2)->isSilver());
    EXPECT_TRUE(rig.button(3)->isSilver());
    // Lists shorter than the buttons count as no rank.
    EXPECT_FALSE(rig.button(4)->isGold());
    EXPECT_FALSE(rig.button(4)->isSilver());
    // Level 0 is also the selected one, hence the "Pressed" form. Level 3 is not, and shows the
    // plain medal.
    EXPECT_EQ(rig.button(0)->markerState().str(), stringc("GoldPressed"));
    EXPECT_EQ(rig.button(3)->markerState().str(), stringc("Silver"));
}

TEST(MapSceneTest, ALevelJustPassedPlaysItsMapTutorialOnce) {
    MapRig rig;
    rig.enter(3, 4, 3);
    // Level 3 was just passed, so the next one is selected. It has no medal and shows the default
    // look.
    EXPECT_EQ(rig.button(4)->markerState().str(), stringc("DefaultPressed"));
    // Long enough for the map to start the script for index 3 and to see it end. Until then the
    // first-passed number stays in the profile.
    rig.fixture.run(400);
    // The script "Level4.xml" was there: the tutorial started and, as it
    // ends at once, was stopped again.
    EXPECT_EQ(rig.player->getInt(ProfileKey::FirstPassedLevelNum), GMapScene::kNoFirstPassed);
    EXPECT_FALSE(rig.player->getBool(ProfileKey::PlayFirstLevel));
    // The controller is dropped once the tutorial is over, but the "TutorialHolder" node stays.
    // The scene file has no such node, so finding it shows that the tutorial was really started.
    EXPECT_EQ(rig.map->tutorial(), nullptr);
    EXPECT_NE(rig.map->findChild(NameId("Scene"), 1)->findChild(NameId("TutorialHolder"), 1), nullptr);
}

// The limit is the configuration's last level, 29, not the last marker drawn. The corrected value
// is written back to the profile.
TEST(MapSceneTest, ALevelIndexBeyondTheLastLevelIsClampedAndStored) {
    MapRig rig;
    rig.enter(29, 35, -10);
    EXPECT_EQ(rig.player->getInt(ProfileKey::LevelIndex), 29);
    // A negative one selects nothing.
    MapRig other;
    other.enter(2, -1, -10);
    for (u32 k = 0; k < kButtons; ++k) EXPECT_FALSE(other.button(k)->isSelected()) << k;
}

// Bit n of a level's mask lights star n + 1. Mask 5 is binary 101, so stars 1 and 3 are gold; mask
// 2 lights star 2 and mask 1 star 1. The stars that are not lit turn silver, even those beyond the
// level's stage count.
TEST(MapSceneTest, TheHintShowsTheStagesAndWhichWereFinishedInTime) {
    struct Case {
        u32 level;
        const char* starsState;
        const char* stars[3];
    };
    // Level 2 has one stage, level 1 two, level 0 three; masks "5;2;1".
    for (const Case& c : {Case{1, "Star2", {"Silver", "Gold", "Silver"}},
                          Case{0, "Star3", {"Gold", "Silver", "Gold"}}, Case{2, "Star1", {"Gold", "Silver", "Silver"}},
                          Case{3, "Star0", {"-", "-", "-"}}}) {
        SCOPED_TRACE(c.level);
        MapRig rig;
        // With levels up to 5 passed, all four hovered levels are open. The list has three masks,
        // so level 3 has none.
        rig.enter(5, 0, -10, "", "", "5;2;1");
        RefHandle<CEventSceneControlHoverGained> hover = makeRef<CEventSceneControlHoverGained>(nullptr, rig.button(c.level));
        EXPECT_TRUE(rig.map->handleEvent(hover.get()));
        BaseNode* hint = rig.map->hint();
        EXPECT_TRUE(hint->isVisible());
        EXPECT_EQ(hint->getPosition().Z, GMapScene::kOverlayDepth);
        const std::vector<std::string>& stars = rig.starsRecorder->entered;
        ASSERT_FALSE(stars.empty());
        // The state for the stage count comes first. The hint has three stars, so level 3 with its
        // four stages falls back to "Star0".
        EXPECT_EQ(stars.front(), c.starsState);
        // Beyond the list: "None" for all three.
        if (c.level == 3) {
            // With no mask the last state given is "None", so the stars never turn gold or silver
            // and read "-" below.
            EXPECT_EQ(stars.back(), "None");
        }
        EXPECT_EQ(rig.starState("Star1"), c.stars[0]);
        EXPECT_EQ(rig.starState("Star2"), c.stars[1]);
        EXPECT_EQ(rig.starState("Star3"), c.stars[2]);
        TextNode* text = static_cast<TextNode*>(hint->findChild(NameId("Text"), 1));
        // The text is the key of a dictionary entry, numbered from one: level 0 asks for
        // "%Level_1%".
        EXPECT_EQ(text->getText(), stringw(u"%Level_") + stringw(std::to_string(c.level + 1).c_str()) + u"%");
        // The arrow and the stars in the middle of the window.
        const f32 width = text->getBounds().X;
        EXPECT_FLOAT_EQ(hint->findChild(NameId("Arrow"), 1)->getPosition().X, (width - 20.0f) * 0.5f);
        EXPECT_FLOAT_EQ(hint->findChild(NameId("Stars"), 1)->getPosition().X, (width - 90.0f) * 0.5f);
        // The arrow's middle points at the button's hint position.
        EXPECT_FLOAT_EQ(hint->getPosition().X + (width - 20.0f) * 0.5f + 10.0f, 100.0f * static_cast<f32>(c.level));
    }
}

TEST(MapSceneTest, DeveloperUnlocksTheNextLevel) {
    MapRig rig;
    // A global flag, so it must be false again by the end or later tests would run in developer
    // mode.
    developerMode = true;
    rig.enter(2, 0, -10);
    RefHandle<CEventInputKeyUp> key = test::keyUp('U');
    EXPECT_TRUE(rig.map->handleEvent(key.get()));
    // The highest passed level moves from 2 to 3 and the selection to the one after it, 4. The
    // buttons follow at once, without entering the map again.
    EXPECT_EQ(rig.player->getInt(ProfileKey::MaxUnlockedLevelIndex), 3);
    EXPECT_EQ(rig.player->getInt(ProfileKey::LevelIndex), 4);
    EXPECT_EQ(rig.progressState(3), "FirstPassed");
    EXPECT_EQ(rig.progressState(4), "Locked");
    EXPECT_EQ(rig.button(4)->markerState().str(), stringc("DefaultPressed"));
    EXPECT_TRUE(rig.button(4)->isSelected());
    EXPECT_FALSE(rig.button(0)->isSelected());
    // Without the developer flag the key does nothing.
    developerMode = false;
    // The same key event is now reported as unhandled and the progress stays as the first press
    // left it.
    EXPECT_FALSE(rig.map->handleEvent(key.get()));
    EXPECT_EQ(rig.player->getInt(ProfileKey::MaxUnlockedLevelIndex), 3);
}

// A click selects the level in all four cases. The tutorial needs both the developer flag and
// Shift, and neither alone starts it.
TEST(MapSceneTest, AClickSelectsALevelAndShiftClickStartsItsTutorialForTheDeveloper) {
    struct Case {
        bool developer;
        bool shift;
        bool tutorial;
    };
    for (const Case& c : {Case{false, false, false}, Case{false, true, false}, Case{true, false, false},
                          Case{true, true, true}}) {
        SCOPED_TRACE(std::to_string(c.developer) + std::to_string(c.shift));
        MapRig rig;
        rig.enter(4, 0, -10);
        developerMode = c.developer;
        // The Shift state is set through the platform's test control, since the click event does
        // not carry it here. It is released straight after the event so that it cannot reach the
        // next case.
        platform::setAsyncKeyState(VK_SHIFT, c.shift);
        RefHandle<CEventSceneControlClicked> click = test::clicked(rig.button(1));
        EXPECT_TRUE(rig.map->handleEvent(click.get()));
        platform::setAsyncKeyState(VK_SHIFT, false);
        developerMode = false;
        EXPECT_EQ(rig.player->getInt(ProfileKey::LevelIndex), 1);
        EXPECT_TRUE(rig.button(1)->isSelected());
        EXPECT_FALSE(rig.button(0)->isSelected());
        // "Level2.xml" exists: the developer's Shift-click runs it.
        EXPECT_EQ(rig.map->tutorial() != nullptr, c.tutorial);
        if (c.tutorial) {
            // Checked before any time is run: the empty script ends during the run below, and the
            // controller is then dropped.
            EXPECT_TRUE(rig.map->tutorial()->isStarted());
            rig.fixture.run(100);
            EXPECT_EQ(rig.map->tutorial(), nullptr);
        }
    }
}

// A map drawn for more levels than the game has: the markers beyond the
// configured levels are neither shown nor live, whatever the profile says.
TEST(MapSceneTest, MarkersBeyondTheConfiguredLevelsAreHiddenAndDoNothing) {
    MapRig rig;
    // Two levels against ten drawn markers. The progress of 8 would open all ten, so only the
    // configuration can be what hides the others.
    rig.maxLevelIndex = 1;
    rig.enter(8, 0, -10, "", "", "5;2;1");
    ASSERT_EQ(rig.map->buttonCount(), 2u);
    // buttonAt() reaches only the bound buttons, so the spare markers are fetched from their
    // holder. Their order in the scene file is the level order.
    BaseNode* holder = rig.map->findChild(NameId("LocationButtons"), 5);
    ASSERT_NE(holder, nullptr);
    const array<BaseNode*>& markers = holder->getChildren();
    ASSERT_EQ(markers.size(), kButtons);
    for (u32 k = 0; k < kButtons; ++k) {
        SCOPED_TRACE(k);
        auto* marker = static_cast<GMapLocationButton*>(markers[k]);
        EXPECT_EQ(marker->isVisible(), k < 2);
        // Hiding alone is not enough: a spare marker must be disabled as well, so that it takes no
        // input.
        EXPECT_EQ(marker->isEnabled(), k < 2);
    }
    auto* spare = static_cast<GMapLocationButton*>(markers[5]);
    // Hovered, it shows no hint; clicked, it keeps the chosen level chosen.
    RefHandle<CEventSceneControlHoverGained> hover = makeRef<CEventSceneControlHoverGained>(nullptr, spare);
    (void)rig.map->handleEvent(hover.get());
    // The events above are handed straight to the map, past the disabled marker, so the map itself
    // has to refuse them.
    EXPECT_FALSE(rig.map->hint()->isVisible());
    RefHandle<CEventSceneControlClicked> click = test::clicked(spare);
    (void)rig.map->handleEvent(click.get());
    EXPECT_EQ(rig.player->getInt(ProfileKey::LevelIndex), 0);
    EXPECT_TRUE(rig.button(0)->isSelected());
    EXPECT_FALSE(spare->isSelected());
}

// The configuration names more levels than the content holds: a marker
// whose level has no files is not offered, even once the progress opens it;
// a choice of it falls back to the last level there is, and the play button
// refuses it with a log line instead of loading a level that is not there.
TEST(MapSceneTest, AMarkerWhoseLevelHasNoFilesIsNotOffered) {
    MapRig rig;
    // Level 1 was just passed, which would open and select level 2. With its stage count at 0 the
    // choice falls back to level 1, and that is what the profile must hold afterwards.
    rig.missingLevels = {2, 3, 4};
    // Starts before the map is entered, so the later check that nothing was refused covers the
    // entry as well.
    kyr::test::LogCapture log;
    rig.enter(1, 2, 1);
    for (u32 k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rig.button(k)->isVisible(), k < 2);
        EXPECT_EQ(rig.button(k)->isAvailable(), k < 2);
    }
    EXPECT_EQ(rig.player->getInt(ProfileKey::LevelIndex), 1);
    EXPECT_TRUE(rig.button(1)->isSelected());
    EXPECT_FALSE(log.contains("offers no level"));
    // Written straight into the profile to get past the buttons, which would not offer this level.
    // Index 3 appears as "level 4" in the log.
    rig.player->setInt(ProfileKey::LevelIndex, 3);
    RefHandle<CEventSceneControlClicked> play = test::clicked(static_cast<ControlNode*>(rig.map->findChild(NameId("PlayButton"), 5)));
    // The click counts as handled although the play request is refused.
    EXPECT_TRUE(rig.map->handleEvent(play.get()));
    EXPECT_TRUE(log.contains("The map offers no level 4"));
    // Gives a scene change time to happen, so that finding the map still active means none was
    // started.
    rig.fixture.run(400);
    EXPECT_EQ(rig.fixture.ui()->getActiveScene(), rig.map.get());
}

TEST(MapSceneTest, TheTutorialShowsOrHidesTheButtons) {
    MapRig rig;
    rig.enter(4, 0, -10);
    // Added as a child of the map itself, because the states are given to the map's children. It
    // is taken out again at the end, before the rig goes.
    RefHandle<test::StateRecorder> child = makeRef<test::StateRecorder>(ResourceKey(), rig.map.get());
    for (bool show : {false, true}) {
        RefHandle<GEventTutorialHintShown> shown = makeRef<GEventTutorialHintShown>(show);
        EXPECT_TRUE(rig.map->handleEvent(shown.get()));
        EXPECT_EQ(child->last(), show ? "ShowButtons" : "HideButtons");
    }
    (void)rig.map->removeChild(child.get());
}

// Run with and without developer mode, since that mode adds keys of its own and Esc must do the
// same in both.
TEST(MapSceneTest, EscapeGoesToTheMainMenuThroughTheLoadingScene) {
    for (bool developer : {false, true}) {
        MapRig rig;
        rig.enter(4, 0, -10);
        developerMode = developer;
        RefHandle<CEventInputKeyUp> esc = test::keyUp(27);
        EXPECT_TRUE(rig.map->handleEvent(esc.get()));
        developerMode = false;
        // Read right after the key, with no time run in between: the loading scene takes over
        // during the event itself.
        SceneNode* active = rig.fixture.ui()->getActiveScene();
        ASSERT_NE(active, nullptr);
        EXPECT_TRUE(active->isKindOf(GameTypeId::IntroScene));
    }
}

TEST(MapSceneTest, WithoutAPlayerClicksAreNotHandled) {
    MapRig rig;
    rig.enter(4, 0, -10);
    // Taken away only after the map has been entered, so the buttons are bound and only the click
    // has to cope without a profile.
    test::profiles()->activeProfile = nullptr;
    RefHandle<CEventSceneControlClicked> click = test::clicked(rig.button(1));
    EXPECT_FALSE(rig.map->handleEvent(click.get()));
    EXPECT_FALSE(rig.button(1)->isSelected());
}

TEST(MapSceneTest, ScrollingStopsWhenTheCursorLeavesTheWindow) {
    MapRig rig;
    rig.enter(4, 0, -10);
    GScrollNode* scroll = rig.map->scroller();
    ButtonNode* left = static_cast<ButtonNode*>(rig.map->findChild(NameId("Scene"), 1)->findChild(NameId("LeftScrollButton"), 1));
    RefHandle<CEventSceneControlHoverGained> hover = makeRef<CEventSceneControlHoverGained>(nullptr, left);
    // The hover starts the scrolling but is reported as unhandled, so others can still react to
    // it.
    EXPECT_FALSE(rig.map->handleEvent(hover.get()));
    EXPECT_EQ(scroll->getScrollState(), ScrollState::LeftButton);
    // A timer step alone must not stop the scrolling; this is the comparison for the step taken
    // after the cursor has moved.
    rig.map->onTimer(30);
    EXPECT_EQ(scroll->getScrollState(), ScrollState::LeftButton);
    // x = -5 lies left of the window. The map notices it only in its timer step, as no hover-lost
    // event is sent here.
    rig.fixture.context().device()->getCursorControl()->setPosition(IntPoint{-5, 100});
    rig.map->onTimer(30);
    EXPECT_NE(scroll->getScrollState(), ScrollState::LeftButton);
}

// The volume a sound group is fading to (its volume when no fade runs).
f32 volumeTarget(GGameApp* app, s32 group) {
    // A fade ends at its start volume plus its change, so the target can be checked at once
    // without waiting for the fade to finish.
    for (const VolumeFade& fade : app->fades()) {
        if (fade.group == group) return fade.startVolume + fade.change;
    }
    return getDevice()->getSoundManager()->getGroupVolume(group);
}

// Volumes are stored as percentages and multiplied by the throttle: 80% * 0.5 = 0.4 for effects in
// group 0 and 60% * 0.25 = 0.15 for music in group 1. Speech plays in group 3.
TEST(MapSceneTest, SpeechTurnsEffectsAndMusicDownWhileItPlays) {
    MapRig rig;
    rig.enter(4, 0, -10);
    rig.player->setBool(ProfileKey::SoundOn, true);
    rig.player->setBool(ProfileKey::MusicOn, true);
    rig.player->setFloat(ProfileKey::SoundVolume, 80.0f);
    rig.player->setFloat(ProfileKey::MusicVolume, 60.0f);
    GGlobalConfig* config = rig.fixture.app()->globalConfig();
    config->questDialogueSoundsThrottleValue = 0.5f;
    config->questDialogueMusicThrottleValue = 0.25f;
    SoundManager* sounds = getDevice()->getSoundManager();
    RefHandle<SoundCue> speech = makeRef<SoundCue>(NameId("Speech"));
    speech->setGroup(3);
    // A sound that plays until it is told to finish, so the test decides when the speech ends.
    RefHandle<kyr::test::ScriptedSound> voice = makeRef<kyr::test::ScriptedSound>(nullptr);
    speech->addVariant(voice.get());
    ASSERT_TRUE(sounds->addCue(speech.get()));
    // The last speech state is static and outlives a map. The reset makes the next poll see the
    // start of speech as a change.
    GMapScene::resetSpeechState();
    SoundCue* playing = sounds->playCue(NameId("Speech"), false, 0);
    ASSERT_NE(playing, nullptr);
    ASSERT_TRUE(sounds->isGroupPlaying(3));
    rig.map->pollSpeech();
    EXPECT_TRUE(GMapScene::lastSpeechState());
    EXPECT_FLOAT_EQ(volumeTarget(rig.fixture.app(), 0), 0.4f);
    EXPECT_FLOAT_EQ(volumeTarget(rig.fixture.app(), 1), 0.15f);
    // The speech over, the volumes come back.
    static_cast<kyr::test::ScriptedSound*>(playing->getCurrentSource())->finish();
    // The sound manager has to run before the group stops counting as playing; only then can the
    // poll see the change.
    rig.fixture.run(100);
    ASSERT_FALSE(sounds->isGroupPlaying(3));
    rig.map->pollSpeech();
    EXPECT_FALSE(GMapScene::lastSpeechState());
    // The targets return to the player's own settings, 80 and 60 percent, with no throttle left in
    // them.
    EXPECT_FLOAT_EQ(volumeTarget(rig.fixture.app(), 0), 0.8f);
    EXPECT_FLOAT_EQ(volumeTarget(rig.fixture.app(), 1), 0.6f);
}

}  // namespace
}  // namespace game
