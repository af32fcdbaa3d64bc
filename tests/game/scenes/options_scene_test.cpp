// The options: each toggle shows its setting, flips it, saves it and
// applies it; the full-screen toggle on a desktop too low for a window; the
// sliders; the tutorial warning during a level; the way back per opener and
// the state named after the opener.
#include "game/scenes/options_scene.h"

#include "engine/audio/sound_manager.h"
#include "engine/platform/test_control.h"
#include "game/base/profile_keys.h"
#include "game/play/game_play_scene.h"
#include "game/scenes/main_menu_scene.h"
#include "tests/game/scenes/front_end_rig.h"
#include "tests/support/scene_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace game {
namespace {

// Both sliders go up to 100, matching volumes kept as percentages. The buttons have neither
// template nor text, so the look a test finds on a toggle was given to it by the options scene.
const char* const kOptionsScene = R"(<SceneNode Type="GOptionsScene">
  <SceneNode Type="SceneNode"><Properties><string Name="Name" Value="Scene"/></Properties>
    <SceneNode Type="SliderNode"><Properties><string Name="Name" Value="SoundSlider"/><float Name="MaxValue" Value="100"/></Properties></SceneNode>
    <SceneNode Type="SliderNode"><Properties><string Name="Name" Value="MusicSlider"/><float Name="MaxValue" Value="100"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="MuteSoundButton"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="MuteMusicButton"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="FullscreenButton"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="CursorButton"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="TutorialButton"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="AutoWideButton"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="BackButton"/></Properties></SceneNode>
  </SceneNode>
</SceneNode>)";

// The volume a sound group is fading to (its volume when no fade runs).
f32 volumeTarget(GGameApp* app, s32 group) {
    // A change of volume may run as a fade, and the group's volume then lags behind. The end of
    // the fade is its start plus its change: from 0.4 with a change of -0.4 it is 0, even if the
    // group is still audible.
    for (const VolumeFade& fade : app->fades()) {
        if (fade.group == group) return fade.startVolume + fade.change;
    }
    return getDevice()->getSoundManager()->getGroupVolume(group);
}

// Builds the options scene over an opener and, if wanted, a further scene below that. Set
// applyVideoMode first, call begin() if the test needs the fixture's key for scenes of its own,
// then open(). The handles must go before the fixture, which the destructor sees to.
class OptionsRig {
public:
    // A desktop of that size; the opener is a scene of that name below.
    explicit OptionsRig(s32 desktopHeight = 1080, s32 desktopBits = 32) {
        // Captured by value, because the function is kept in the fixture and outlives the
        // constructor's parameters.
        fixture.beforeApp = [desktopHeight, desktopBits] {
            platform::setDisplayModes({{1920, desktopHeight, desktopBits, 60}}, {1920, desktopHeight, desktopBits, 60});
        };
        fixture.write("scenes/OptionsScene.kscn", kOptionsScene);
        // The folder the profiles are saved in.
        fixture.write("user/.keep", "");
    }
    ~OptionsRig() {
        // Released from the top scene down to the lowest.
        options = nullptr;
        recorder = nullptr;
        opener = nullptr;
        below = nullptr;
        // The display modes belong to the platform and not to the rig, so they are cleared to keep
        // this desktop out of the next test.
        platform::setDisplayModes({}, {});
    }

    // The fixture and the player; open() calls it when a test has not.
    void begin() {
        // Lets a test call begin() early, to create scenes with the fixture's key, and still use
        // open(), which calls it again.
        if (started) return;
        started = true;
        fixture.start();
        // Toggles show their state through the template they carry, and the red one reads as off.
        // The third template is for the warning boxes.
        test::useTemplates(fixture.ui(), {"Options_OnOffButtonGreen", "Options_OnOffButtonRed", "MessageBox1Button"});
        player = test::activatePlayer("Ada");
    }

    void open(const std::function<void(ParameterSet&)>& settings, RefHandle<GBaseSceneNode> openerScene = {},
              RefHandle<GBaseSceneNode> belowOpener = {}) {
        begin();
        // Written before the callback runs, so a test can override the volumes but need not
        // mention them.
        player->setFloat(ProfileKey::SoundVolume, 40.0f);
        player->setFloat(ProfileKey::MusicVolume, 60.0f);
        settings(*player);
        // As choosing a player does: the screen follows the player's setting.
        if (applyVideoMode) fixture.app()->applyPlayerVideoMode();
        below = belowOpener;
        // A plain scene stands in when the test does not care who opened the options.
        opener = openerScene ? openerScene : makeRef<GBaseSceneNode>(fixture.key());
        // Every opener gets this name, whatever its type. Where the options behave differently per
        // opener, it is therefore the type that decides and not the name.
        opener->setName(NameId("MainMenuScene"));
        // Hangs below the opener to note the states it is put into, which the test of the way back
        // reads.
        recorder = makeRef<test::StateRecorder>(ResourceKey(), opener.get());
        recorder->ignoreControlLooks = true;
        // With a scene below, the opener is opened over it; otherwise it becomes the root.
        if (below) {
            ASSERT_TRUE(fixture.openOver(below.get(), opener.get()));
        } else {
            ASSERT_TRUE(fixture.ui()->setRootScene(opener.get()));
        }
        fixture.run(50);
        options = fixture.openOver<GOptionsScene>(opener.get(), "scenes/OptionsScene.kscn");
        // Leaves only open() on failure, so options stays empty for the test that called it.
        ASSERT_TRUE(options);
    }

    // Hands the click straight to the options scene and returns whether it was used up: false for
    // the toggles tested here, true for the Back button.
    bool click(ControlNode* control) {
        RefHandle<CEventSceneControlClicked> event = test::clicked(control);
        return options->handleEvent(event.get());
    }

    test::SceneFixture fixture;
    // Read inside open(), so it has to be changed before that call.
    bool applyVideoMode = true;
    bool started = false;
    // A bare pointer that the rig does not own; null until begin() has run.
    ParameterSet* player = nullptr;
    RefHandle<GBaseSceneNode> below;
    RefHandle<GBaseSceneNode> opener;
    RefHandle<test::StateRecorder> recorder;
    RefHandle<GOptionsScene> options;
};

// Runs every setting from both start values, each time in a fresh rig, and follows the new value
// to the toggle, the player, the saved file and, where there is something to ask, the application.
TEST(OptionsSceneTest, EachToggleShowsFlipsSavesAndAppliesItsSetting) {
    // toggle is a pointer to the accessor that finds the button. applied is empty for settings
    // whose effect is not checked on the application.
    struct Case {
        const char* key;
        ButtonNode* (GOptionsScene::*toggle)() const;
        // What the application made of the value.
        std::function<bool(GGameApp*)> applied;
    };
    // Sound covers the groups 0 and 2, music the group 1. Wide screen is recognised by a width
    // above 1024, for which the rig's desktop of 1920 leaves room.
    const Case cases[] = {
        {ProfileKey::SoundOn, &GOptionsScene::soundToggle,
         [](GGameApp* app) { return volumeTarget(app, 0) > 0.0f && volumeTarget(app, 2) > 0.0f; }},
        {ProfileKey::MusicOn, &GOptionsScene::musicToggle, [](GGameApp* app) { return volumeTarget(app, 1) > 0.0f; }},
        {ProfileKey::FullScreen, &GOptionsScene::fullScreenToggle,
         [](GGameApp* app) { return app->creationRecord().fullscreen != 0; }},
        {ProfileKey::WindowsCursor, &GOptionsScene::cursorToggle, nullptr},
        {ProfileKey::ShowTutorialOn, &GOptionsScene::tutorialToggle, nullptr},
        {ProfileKey::AutoWideMode, &GOptionsScene::wideScreenToggle,
         [](GGameApp* app) { return app->screenSize().width > 1024; }},
    };
    for (const Case& c : cases) {
        for (bool initial : {false, true}) {
            SCOPED_TRACE(std::string(c.key) + (initial ? " on" : " off"));
            OptionsRig rig;
            rig.open([&](ParameterSet& player) {
                // Everything is switched on first, so that the setting under test is the only one
                // that varies.
                for (const char* key : {ProfileKey::SoundOn, ProfileKey::MusicOn, ProfileKey::FullScreen,
                                        ProfileKey::WindowsCursor, ProfileKey::ShowTutorialOn,
                                        ProfileKey::AutoWideMode}) {
                    player.setBool(key, true);
                }
                // Has to follow the loop, which sets this key to true as well.
                player.setBool(c.key, initial);
            });
            // The raw pointer is needed for the access through a member pointer, and the outer
            // brackets because a call binds more tightly than that access.
            ButtonNode* toggle = (rig.options.get()->*c.toggle)();
            ASSERT_NE(toggle, nullptr);
            EXPECT_EQ(GOptionsScene::isToggleOn(toggle), initial);
            EXPECT_EQ(toggle->getText(), stringw(initial ? u"%Options_On%" : u"%Options_Off%"));
            // The toggle flips although the event is reported as not handled.
            EXPECT_FALSE(rig.click(toggle));
            EXPECT_EQ(GOptionsScene::isToggleOn(toggle), !initial);
            EXPECT_EQ(rig.player->getBool(c.key), !initial);
            // Checks the saved profile apart from the one in memory, so a toggle that forgets to
            // save is noticed.
            RefHandle<ParameterSet> saved = test::savedPlayer("Ada");
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->getBool(c.key), !initial);
            if (c.applied) {
                EXPECT_EQ(c.applied(rig.fixture.app()), !initial);
            }
            // No warning outside a level.
            EXPECT_EQ(test::shownMessageBox(rig.fixture.ui()), nullptr);
        }
    }
}

// The limit lies between 850 and 851 pixels. Up to 850 the toggle stays on and a click only brings
// up the warning; from 851 it follows the setting and can be switched both ways.
TEST(OptionsSceneTest, ADesktopOf850PixelsKeepsFullScreenAndRefusesAWindow) {
    // shown is the toggle before the click and afterClick the one after it; refused says whether
    // the warning appears.
    struct Case {
        s32 desktopHeight;
        bool fullScreen;
        bool shown;
        bool afterClick;
        bool refused;
    };
    // At 850 with the setting on window, the toggle still shows on and stays on after the click.
    // At 851 the same setting shows off and the click turns it on.
    const Case cases[] = {
        {850, false, true, true, true},
        {850, true, true, true, true},
        {768, false, true, true, true},
        {851, false, false, true, false},
        {851, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.desktopHeight) + (c.fullScreen ? " full" : " window"));
        OptionsRig rig(c.desktopHeight);
        rig.open([&](ParameterSet& player) { player.setBool(ProfileKey::FullScreen, c.fullScreen); });
        ButtonNode* toggle = rig.options->fullScreenToggle();
        EXPECT_EQ(GOptionsScene::isToggleOn(toggle), c.shown);
        (void)rig.click(toggle);
        EXPECT_EQ(GOptionsScene::isToggleOn(toggle), c.afterClick);
        MessageBoxNode* box = test::shownMessageBox(rig.fixture.ui());
        EXPECT_EQ(box != nullptr, c.refused);
        if (box) {
            EXPECT_EQ(box->getBodyText(), stringw(u"%Options_CantGoWindow%"));
            EXPECT_EQ(box->getTitleText(), stringw(u"%Warning%"));
            // A refused click leaves the player's setting alone. With 850 and a setting of window
            // it stays false, although the toggle shows on.
            EXPECT_EQ(rig.player->getBool(ProfileKey::FullScreen), c.fullScreen);
        } else {
            // An accepted click is stored, so setting and toggle agree.
            EXPECT_EQ(rig.player->getBool(ProfileKey::FullScreen), c.afterClick);
        }
    }
}

// A player made active without its screen setting applied (Esc in the
// player list): the toggle shows the screen the game runs, here and after
// Alt+Enter.
TEST(OptionsSceneTest, TheFullScreenToggleShowsTheScreenAsItRuns) {
    for (bool setting : {false, true}) {
        SCOPED_TRACE(setting ? "the setting says full screen" : "the setting says window");
        OptionsRig rig;
        // Must be set before open(), which would otherwise bring the screen in line with the
        // setting.
        rig.applyVideoMode = false;
        rig.open([&](ParameterSet& player) { player.setBool(ProfileKey::FullScreen, setting); });
        // The expected value is taken from the application, as the setting has not been applied
        // and may say something else.
        const bool running = rig.fixture.app()->creationRecord().fullscreen != 0;
        ButtonNode* toggle = rig.options->fullScreenToggle();
        EXPECT_EQ(GOptionsScene::isToggleOn(toggle), running);
        // The last flag marks Alt; without it this would be a plain Enter.
        RefHandle<CEventInputKeyDown> altEnter = makeRef<CEventInputKeyDown>(13, 13, false, false, false, true);
        // The application switches the screen but does not use the event up, so it can go on to
        // the options scene. The test passes it on by hand in that order, since the toggle can
        // only show the new screen after the switch.
        ASSERT_FALSE(rig.fixture.app()->handleEvent(altEnter.get()));
        (void)rig.options->handleEvent(altEnter.get());
        EXPECT_EQ(rig.fixture.app()->creationRecord().fullscreen != 0, !running);
        EXPECT_EQ(GOptionsScene::isToggleOn(toggle), !running);
    }
}

// The setting is on, yet the toggle shows off, because what counts is the desktop's colour depth.
// The click changes neither the toggle nor the setting.
TEST(OptionsSceneTest, ACursorToggleOnADesktopOf16BitsShowsOffAndDoesNotReact) {
    OptionsRig rig(1080, 16);
    rig.open([](ParameterSet& player) { player.setBool(ProfileKey::WindowsCursor, true); });
    ButtonNode* toggle = rig.options->cursorToggle();
    EXPECT_FALSE(GOptionsScene::isToggleOn(toggle));
    (void)rig.click(toggle);
    EXPECT_FALSE(GOptionsScene::isToggleOn(toggle));
    // The player's choice is kept, even though this desktop cannot follow it.
    EXPECT_TRUE(rig.player->getBool(ProfileKey::WindowsCursor));
}

// Applying and saving are separate: each step reaches the player and the sound group at once,
// while the file is written only after a pause or on the way back.
TEST(OptionsSceneTest, SlidersApplyEveryStepAtOnceAndSaveOnceTheSliderRests) {
    OptionsRig rig;
    rig.open([](ParameterSet& player) {
        player.setBool(ProfileKey::SoundOn, true);
        player.setBool(ProfileKey::MusicOn, true);
    });
    SliderNode* sound = rig.options->soundSlider();
    SliderNode* music = rig.options->musicSlider();
    EXPECT_FLOAT_EQ(sound->getValue(), 40.0f);
    EXPECT_FLOAT_EQ(music->getValue(), 60.0f);
    // Puts the 40 into the file first, so that the drag below has a known saved value to be
    // compared with.
    ASSERT_TRUE(rig.player->save());
    // Sets the value and then sends the change event by hand to the options scene, which leaves it
    // unhandled.
    auto step = [&rig](SliderNode* slider, f32 value) {
        slider->setValue(value);
        RefHandle<CEventSceneControlValueChanged> changed = makeRef<CEventSceneControlValueChanged>(slider);
        EXPECT_FALSE(rig.options->handleEvent(changed.get()));
    };
    // A drag: a step every frame, each heard at once, none written yet.
    for (int k = 1; k <= 30; ++k) {
        // Thirty steps take the volume from 41 to 70, with 20 ms after each, so the drag lasts 600
        // ms.
        const f32 value = 40.0f + static_cast<f32>(k);
        step(sound, value);
        EXPECT_FLOAT_EQ(rig.player->getFloat(ProfileKey::SoundVolume), value);
        // The setting is a percentage and the group's volume a fraction: 41 becomes 0.41.
        EXPECT_FLOAT_EQ(volumeTarget(rig.fixture.app(), 0), value * 0.01f);
        rig.fixture.run(20);
        // The file must still hold the old 40 at every step. An ASSERT, so the loop stops at the
        // first step that was saved too early and names it.
        ASSERT_FLOAT_EQ(test::savedPlayer("Ada")->getFloat(ProfileKey::SoundVolume), 40.0f) << k;
    }
    EXPECT_TRUE(rig.options->isVolumeSavePending());
    // The slider rests: the last value is written.
    rig.fixture.run(GOptionsScene::kVolumeSaveDelayMs + 100);
    // The delay has passed without a further step, so the save is done and no longer pending.
    EXPECT_FALSE(rig.options->isVolumeSavePending());
    EXPECT_FLOAT_EQ(test::savedPlayer("Ada")->getFloat(ProfileKey::SoundVolume), 70.0f);

    // Left at once after a step: the way back writes it.
    step(music, 25.0f);
    EXPECT_FLOAT_EQ(volumeTarget(rig.fixture.app(), 1), 0.25f);
    // No time passes between the step and Esc, so the delay cannot have run out: the 25 in the
    // file can only come from leaving the scene.
    EXPECT_TRUE(rig.options->handleEvent(test::keyUp(27).get()));
    EXPECT_FLOAT_EQ(test::savedPlayer("Ada")->getFloat(ProfileKey::MusicVolume), 25.0f);
}

// The setting starts as off, so the click switches it on. The warning depends on a level lying
// below the opener, not on the opener itself.
TEST(OptionsSceneTest, SwitchingTheTutorialOnDuringALevelWarnsThatItNeedsARestart) {
    for (bool inLevel : {false, true}) {
        SCOPED_TRACE(inLevel);
        OptionsRig rig;
        // Needed this early because the level is created with the fixture's key.
        rig.begin();
        RefHandle<GBaseSceneNode> level;
        // Otherwise the handle stays empty and open() makes the opener the root.
        if (inLevel) level = makeRef<GGamePlayScene>(rig.fixture.key());
        // Over a level the opener is the in-game menu.
        rig.open([](ParameterSet& player) { player.setBool(ProfileKey::ShowTutorialOn, false); }, {}, level);
        EXPECT_FALSE(rig.click(rig.options->tutorialToggle()));
        MessageBoxNode* box = test::shownMessageBox(rig.fixture.ui());
        EXPECT_EQ(box != nullptr, inLevel);
        if (box) {
            EXPECT_EQ(box->getBodyText(), stringw(u"%WarningTutorialRestart%"));
        }
    }
}

// Coming back puts the opener into a state chosen by its type: the main menu slides in, another
// scene gets the plain one. Esc, Enter and the Back button must all lead there.
TEST(OptionsSceneTest, EntryShowsTheOpenersStateAndBackFollowsTheOpener) {
    // A key of 0 stands for a click on the Back button instead of a key.
    struct Case {
        bool mainMenu;
        u32 key;
        const char* backState;
    };
    for (const Case& c : {Case{true, 27, "NavBackToSlide"}, Case{false, 27, "NavBackTo"}, Case{true, 13, "NavBackToSlide"},
                          Case{false, 0, "NavBackTo"}}) {
        SCOPED_TRACE(std::string(c.mainMenu ? "menu " : "other ") + std::to_string(c.key));
        OptionsRig rig;
        rig.begin();
        RefHandle<GBaseSceneNode> opener;
        // Left empty for the other case, where open() creates a plain scene under the same name.
        if (c.mainMenu) opener = makeRef<GMainMenuScene>(rig.fixture.key());
        rig.open([](ParameterSet&) {}, opener);
        // The scene file may lay itself out per opener: the state has the
        // opener's name.
        RefHandle<test::StateRecorder> own = makeRef<test::StateRecorder>(ResourceKey(), rig.options.get());
        RefHandle<CEventSceneNavigationStarted> again =
            makeRef<CEventSceneNavigationStarted>(rig.opener.get(), rig.options.get(), true);
        EXPECT_TRUE(rig.options->handleEvent(again.get()));
        // Taken from the opener's name, so it is the same for both types of opener.
        EXPECT_EQ(own->last(), "MainMenuScene");
        (void)rig.options->removeChild(own.get());
        if (c.key != 0) {
            RefHandle<CEventInputKeyUp> key = test::keyUp(c.key);
            EXPECT_TRUE(rig.options->handleEvent(key.get()));
        } else {
            ControlNode* back =
                static_cast<ControlNode*>(rig.options->findChild(NameId("Scene"), 1)->findChild(NameId("BackButton"), 1));
            EXPECT_TRUE(rig.click(back));
        }
        // This recorder hangs below the opener, so it shows the state the options scene set there
        // and not one of its own.
        EXPECT_EQ(rig.recorder->last(), c.backState);
        EXPECT_EQ(rig.fixture.ui()->getActiveScene(), rig.opener.get());
    }
}

// Without an active profile there is no setting to show, so entering the scene must leave the
// toggles as they are.
TEST(OptionsSceneTest, WithoutAPlayerNothingIsShown) {
    OptionsRig rig;
    rig.open([](ParameterSet& player) { player.setBool(ProfileKey::SoundOn, true); });
    // Taken away only after open(), which needs the player to write its settings.
    test::profiles()->activeProfile = nullptr;
    RefHandle<CEventSceneNavigationStarted> again =
        makeRef<CEventSceneNavigationStarted>(rig.opener.get(), rig.options.get(), true);
    // Set by hand to off although sound was switched on. If the entry below still refreshed the
    // toggle from the setting, it would turn on again and the last check would fail.
    rig.options->soundToggle()->setTemplateName(NameId("Options_OnOffButtonRed"));
    EXPECT_TRUE(rig.options->handleEvent(again.get()));
    EXPECT_FALSE(GOptionsScene::isToggleOn(rig.options->soundToggle()));
}

}  // namespace
}  // namespace game
