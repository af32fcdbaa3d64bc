// The quit confirmation, the notice scene and the main menu, with what it
// tells of damaged profile files on its first arrival.
#include "game/scenes/main_menu_scene.h"

#include "engine/core/file_system.h"
#include "engine/scene/profile_manager.h"
#include "game/base/player_notices.h"
#include "game/play/game_play_scene.h"
#include "game/scenes/logos_scene.h"
#include "game/scenes/intro_scene.h"
#include "game/scenes/quit_confirmation_scene.h"
#include "tests/game/scenes/front_end_rig.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace game {
namespace {

// The names carry the lookup: infoText finds Scene from the root and InfoText from Scene, so
// renaming either makes it return "-". InfoText has no text of its own here, so whatever a test
// reads from it was put there by the scene's code.
const char* const kQuitScene = R"(<SceneNode Type="GQuitConfirmationScene">
  <SceneNode Type="SceneNode"><Properties><string Name="Name" Value="Scene"/></Properties>
    <SceneNode Type="TextNode"><Properties><string Name="Name" Value="InfoText"/></Properties></SceneNode>
  </SceneNode>
</SceneNode>)";

// Gives "-" when either node is missing, so a scene that was built wrongly shows up as a failed
// comparison and not as a crash. The cast is unchecked: the node named InfoText must be a
// TextNode, and quit itself must not be null.
std::string infoText(SceneNode* quit) {
    BaseNode* scene = quit->findChild(NameId("Scene"), 1);
    TextNode* text = scene ? static_cast<TextNode*>(scene->findChild(NameId("InfoText"), 1)) : nullptr;
    return text ? toUtf8(text->getText()) : "-";
}

// Returns a bare new event that the caller has to take over at once. The tests use 27 for Esc, 13
// for Enter and 65 as a key that no scene here reacts to; the four flags stay false, so it is the
// plain key.
CEventInputKeyUp* keyUp(u32 key) { return new CEventInputKeyUp(0, key, false, false, false, false); }

// The wording depends on the type of the scene below: over a GGamePlayScene the confirmation also
// warns about losing progress. Each case gets a fixture of its own, so no open scene carries over
// into the next.
TEST(QuitConfirmationTest, WarnsOverALevelAndAnswersKeys) {
    // The expected text is the bare key between percent signs, since the test writes no dictionary
    // that could translate it.
    struct Case {
        bool level;
        const char* text;
    };
    for (const Case& c : {Case{false, "%QuitConfirmation%"}, Case{true, "%QuitConfirmationRemoveProgress%"}}) {
        SCOPED_TRACE(c.text);
        test::SceneFixture fixture;
        fixture.write("scenes/QuitConfirmationScene.kscn", kQuitScene);
        fixture.start();
        // The level is converted to the base handle so that both arms of the choice have one type.
        // The handle must outlive the confirmation, as it is compared with the active scene at the
        // end.
        RefHandle<GBaseSceneNode> below = c.level ? RefHandle<GBaseSceneNode>(makeRef<GGamePlayScene>(fixture.key()))
                                                  : makeRef<GBaseSceneNode>(fixture.key());
        RefHandle<SceneNode> quit = fixture.openOver<SceneNode>(below.get(), "scenes/QuitConfirmationScene.kscn",
                                                                NameId("NoTransTo"), NameId("NavTo"), 0);
        ASSERT_TRUE(quit);
        EXPECT_EQ(infoText(quit.get()), c.text);
        fixture.run(50);
        // Esc goes back to the scene below.
        RefHandle<CEventInputKeyUp> esc = RefHandle<CEventInputKeyUp>::adopt(keyUp(27));
        // True means that the scene used the key up. The next check compares pointers: the very
        // scene that was below must be active again, not a newly loaded copy.
        EXPECT_TRUE(quit->handleEvent(esc.get()));
        EXPECT_EQ(fixture.ui()->getActiveScene(), below.get());
    }
}

// The closing of the device is observed through the log line it leaves, so the test can go on
// afterwards and send a second key.
TEST(QuitConfirmationTest, EnterOrYesClosesTheDevice) {
    test::SceneFixture fixture;
    fixture.write("scenes/QuitConfirmationScene.kscn", kQuitScene);
    fixture.start();
    RefHandle<GBaseSceneNode> below = makeRef<GBaseSceneNode>(fixture.key());
    RefHandle<SceneNode> quit =
        fixture.openOver<SceneNode>(below.get(), "scenes/QuitConfirmationScene.kscn", NameId(), NameId(), 0);
    ASSERT_TRUE(quit);
    // Started only after the confirmation is open, so the line found below can only come from the
    // key.
    kyr::test::LogCapture log;
    RefHandle<CEventInputKeyUp> enter = RefHandle<CEventInputKeyUp>::adopt(keyUp(13));
    EXPECT_TRUE(quit->handleEvent(enter.get()));
    EXPECT_TRUE(log.hasLine("INF: closeDevice() was called"));
    // A key without a meaning here is reported as not handled.
    RefHandle<CEventInputKeyUp> other = RefHandle<CEventInputKeyUp>::adopt(keyUp(65));
    EXPECT_FALSE(quit->handleEvent(other.get()));
}

// This scene is built in code without a scene file and made the root. Unlike the quit confirmation
// it leaves Esc unhandled, and a click is judged by the name of the control it came from.
TEST(BetaMessageTest, OnlyYesQuits) {
    test::SceneFixture fixture;
    fixture.start();
    RefHandle<GBetaMessageScene> beta = makeRef<GBetaMessageScene>(ResourceKey());
    ASSERT_TRUE(fixture.ui()->setRootScene(beta.get()));
    RefHandle<CEventInputKeyUp> esc = RefHandle<CEventInputKeyUp>::adopt(keyUp(27));
    EXPECT_FALSE(beta->handleEvent(esc.get()));
    // The two controls differ in nothing but their names, so the name alone must decide between
    // them.
    RefHandle<ControlNode> no = makeRef<ControlNode>(ResourceKey(), beta.get());
    no->setName(NameId("NoButton"));
    RefHandle<ControlNode> yes = makeRef<ControlNode>(ResourceKey(), beta.get());
    yes->setName(NameId("YesButton"));
    // The click on No is judged by its return value, the one on Yes also by the log line.
    kyr::test::LogCapture log;
    RefHandle<CEventSceneControlClicked> clickNo = makeRef<CEventSceneControlClicked>(no.get());
    EXPECT_FALSE(beta->handleEvent(clickNo.get()));
    RefHandle<CEventSceneControlClicked> clickYes = makeRef<CEventSceneControlClicked>(yes.get());
    EXPECT_TRUE(beta->handleEvent(clickYes.get()));
    EXPECT_TRUE(log.hasLine("INF: closeDevice() was called"));
}

// The layer has two pieces, each 600 wide, the second placed at 600, so together they cover 0 to
// 1200 without a gap. The plain BaseNode after the layer is there to be skipped: layers() must
// count one, not two. WelcomeText starts without text, so the greeting has to come from the menu.
const char* const kMainMenu = R"(<SceneNode Type="GMainMenuScene">
  <SceneNode Type="BaseNode"><Properties><string Name="Name" Value="Scene_bubl"/></Properties>
    <SceneNode Type="TextNode"><Properties><string Name="Name" Value="WelcomeText"/></Properties></SceneNode>
  </SceneNode>
  <SceneNode Type="SceneNode"><Properties><string Name="Name" Value="BgScene"/></Properties>
    <SceneNode Type="BaseNode"><Properties><string Name="Name" Value="ParallaxLayers"/></Properties>
      <SceneNode Type="GParallaxLayerNode"><Properties><vector2d Name="VelocityRatio" Value="0.5, 0"/></Properties>
        <SceneNode Type="BaseNode"><Properties><vector3d Name="Bounds" Value="600, 100, 0"/></Properties></SceneNode>
        <SceneNode Type="BaseNode"><Properties><vector3d Name="Position" Value="600, 0, 0"/>
          <vector3d Name="Bounds" Value="600, 100, 0"/></Properties></SceneNode>
      </SceneNode>
      <SceneNode Type="BaseNode"/>
    </SceneNode>
  </SceneNode>
</SceneNode>)";

// Sets up a main menu in two stages. The constructor only writes files, so a test can still
// replace the dictionary, add profile files or set afterStart; enter() then starts the fixture and
// opens the menu. Call enter() before using menu_ or welcome().
class MenuRig {
public:
    MenuRig() {
        fixture_.write("scenes/MainMenuScene.kscn", kMainMenu);
        fixture_.write("scenes/QuitConfirmationScene.kscn", kQuitScene);
        // New Game leads to the intro scene, so this file must exist for that test to arrive
        // anywhere.
        fixture_.write("scenes/IntroScene.kscn", R"(<SceneNode Type="GIntroScene"></SceneNode>)");
        // The menu replaces #p with the player's name; without a player nothing is left in its
        // place.
        fixture_.write("strings/Dictionary.xml", R"(<texts><phrase tag="MainMenu_WelcomeTxt" text="Hello, #p!"/></texts>)");
    }

    // The order matters: afterStart needs the running fixture, and the dictionary and profiles
    // must be ready before the menu opens, because it composes its greeting on arrival. A failed
    // ASSERT_TRUE leaves only this function, so the test itself goes on with an empty menu_.
    void enter() {
        fixture_.start();
        // Calling an empty std::function throws, and most tests leave this one unset.
        if (afterStart) afterStart();
        fixture_.app()->loadConfigurations();
        // This scene is created just for its loading method and never shown. The dictionary
        // outlives it: menus opened after enter() has returned are still translated.
        RefHandle<GLogosScene> dictionaryLoader = makeRef<GLogosScene>(ResourceKey());
        dictionaryLoader->loadDictionaryAndTitle();
        RefHandle<GBaseSceneNode> below = makeRef<GBaseSceneNode>(fixture_.key());
        menu_ = fixture_.openOver<GMainMenuScene>(below.get(), "scenes/MainMenuScene.kscn", NameId(), NameId(), 0);
        ASSERT_TRUE(menu_);
        below_ = below;
    }

    // Nothing is checked for null, so enter() must have succeeded and the menu file must contain
    // both nodes.
    std::string welcome() const {
        BaseNode* bubble = menu_->findChild(NameId("Scene_bubl"), 1);
        return toUtf8(static_cast<TextNode*>(bubble->findChild(NameId("WelcomeText"), 1))->getText());
    }

    ProfileManager* profiles() { return fixture_.context().device()->getProfileManager(); }

    test::SceneFixture fixture_;
    // Runs once the fixture is up, before the menu is entered.
    std::function<void()> afterStart;
    // Held before the fixture goes.
    ~MenuRig() {
        // The menu is released before the scene it was opened over.
        menu_ = nullptr;
        below_ = nullptr;
    }
    RefHandle<GBaseSceneNode> below_;
    RefHandle<GMainMenuScene> menu_;
};

// With no active player the greeting has an empty name and the menu tries to open the player
// scenes. Those files are not written, so the attempt is seen as an error line while the menu
// stays in front.
TEST(MainMenuTest, ScrollsItsLayersAndWithoutAPlayerOpensPlayerCreation) {
    // Begun before the rig, so that it also catches what is logged while the menu is being
    // entered.
    kyr::test::LogCapture log;
    MenuRig rig;
    rig.enter();
    auto& menu_ = rig.menu_;
    auto& fixture_ = rig.fixture_;
    auto welcome = [&] { return rig.welcome(); };
    // An ASSERT, because layers()[0] is used below.
    ASSERT_EQ(menu_->layers().size(), 1u);
    EXPECT_EQ(welcome(), "Hello, !");
    EXPECT_TRUE(menu_->backgroundTimers()->isRunning());
    GParallaxLayerNode* layer = menu_->layers()[0];
    const f32 before = layer->pieces()[0]->getPosition().X;
    // 300 ms in steps of 30 are ten ticks, at 0.5 each 5 pixels to the left. The tolerance of 1
    // pixel allows for two ticks more or fewer.
    fixture_.run(300, 30);
    // Half a pixel per 30 ms tick.
    EXPECT_NEAR(before - layer->pieces()[0]->getPosition().X, 0.5f * 300.0f / 30.0f, 1.0f);
    // The player scenes are not there: each navigation fails with a line.
    EXPECT_TRUE(log.hasLine("ERR: Unable to open scene: scenes/SelectPlayerScene.kscn"));
    // A failed navigation must not take the menu away.
    EXPECT_EQ(fixture_.ui()->getActiveScene(), menu_.get());
}

// The menu is not a level, so the confirmation shows the plain question. Once it covers the menu,
// the background timers must stand still.
TEST(MainMenuTest, EscOpensTheQuitConfirmationAndStopsTheBackground) {
    MenuRig rig;
    rig.enter();
    auto& menu_ = rig.menu_;
    auto& fixture_ = rig.fixture_;
    fixture_.run(100);
    RefHandle<CEventInputKeyUp> esc = RefHandle<CEventInputKeyUp>::adopt(keyUp(27));
    EXPECT_TRUE(menu_->handleEvent(esc.get()));
    SceneNode* active = fixture_.ui()->getActiveScene();
    ASSERT_NE(active, nullptr);
    EXPECT_TRUE(active->isKindOf(GameTypeId::QuitConfirmationScene));
    EXPECT_EQ(infoText(active), "%QuitConfirmation%");
    EXPECT_FALSE(menu_->backgroundTimers()->isRunning());
    // Sent straight to the menu, although the confirmation is now the active scene.
    RefHandle<CEventInputKeyUp> other = RefHandle<CEventInputKeyUp>::adopt(keyUp(65));
    EXPECT_FALSE(menu_->handleEvent(other.get()));
}

TEST(MainMenuTest, NewGameStartsTheFirstLevelOrTheMap) {
    // mode and levelIndex are what the test expects after the click. Without a player there is no
    // profile to read, so levelIndex is not checked and its -1 has no effect.
    struct Case {
        bool player;
        bool playFirst;
        s32 maxUnlocked;
        s32 mode;
        s32 levelIndex;
    };
    // With PlayFirstLevel set and nothing unlocked (-1) the level index 7 is reset to 0 and that
    // level starts. With 3 unlocked the level also starts, but 7 is kept. Without PlayFirstLevel,
    // or without a player, the way leads to the map.
    for (const Case& c : {Case{false, false, 0, LoadingMode::Map, -1}, Case{true, true, -1, LoadingMode::Level, 0},
                          Case{true, true, 3, LoadingMode::Level, 7}, Case{true, false, 3, LoadingMode::Map, 7}}) {
        SCOPED_TRACE(testing::Message() << c.player << c.playFirst << c.maxUnlocked);
        MenuRig rig;
        rig.enter();
        ProfileManager* profiles = rig.profiles();
        // The player is added after the menu was entered, so the click must read the profile as it
        // is at that moment.
        if (c.player) {
            ASSERT_TRUE(profiles->addProfile(stringw(u"Ann")));
            ASSERT_TRUE(profiles->selectProfile(0));
            profiles->activeProfile->setBool("PlayFirstLevel", c.playFirst);
            profiles->activeProfile->setInt("MaxUnlockedLevelIndex", c.maxUnlocked);
            // A start value other than 0, which shows whether the click reset the index or left it
            // alone.
            profiles->activeProfile->setInt("LevelIndex", 7);
        }
        // The menu file has no such button; a control with the right name is enough for the click
        // to be recognised.
        RefHandle<ControlNode> button = makeRef<ControlNode>(ResourceKey(), rig.menu_.get());
        button->setName(NameId("NewGameButton"));
        RefHandle<CEventSceneControlClicked> click = makeRef<CEventSceneControlClicked>(button.get());
        EXPECT_TRUE(rig.menu_->handleEvent(click.get()));
        const std::vector<BaseNode*> live = rig.fixture_.liveScenes();
        // Only the intro may be left: neither the menu nor the scene below it counts as live any
        // more.
        ASSERT_EQ(live.size(), 1u);
        ASSERT_TRUE(live[0]->isKindOf(GameTypeId::IntroScene));
        EXPECT_EQ(static_cast<GIntroScene*>(live[0])->mode(), c.mode);
        if (c.player) {
            EXPECT_EQ(profiles->activeProfile->getInt("LevelIndex"), c.levelIndex);
        }
    }
}

// The menu from enter() arrived without a player, so the test empties the root, adds Ann and loads
// a second menu, whose arrival composes the greeting anew.
TEST(MainMenuTest, GreetsThePlayerByName) {
    MenuRig rig;
    rig.enter();
    auto& fixture_ = rig.fixture_;
    auto profiles = [&] { return rig.profiles(); };
    (void)fixture_.ui()->setRootScene(nullptr);
    ASSERT_TRUE(profiles()->addProfile(stringw(u"Ann")));
    ASSERT_TRUE(profiles()->selectProfile(0));
    RefHandle<GMainMenuScene> menu = fixture_.load<GMainMenuScene>("scenes/MainMenuScene.kscn");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(fixture_.ui()->setRootScene(menu.get()));
    // welcome() reads rig.menu_, so it has to point to the new menu.
    rig.menu_ = menu;
    EXPECT_EQ(rig.welcome(), "Hello, Ann!");
    // Started this late so that it cannot hold lines from the first menu, which had no player.
    kyr::test::LogCapture log;
    fixture_.run(100);
    // With a player nothing more opens.
    EXPECT_FALSE(log.contains("SelectPlayerScene"));
}

// Profile files saved by a manager of the game's key, and one of them
// damaged by a flipped byte in its check value.
void saveDamagedProfiles(const kyr::test::TempDir& folder, bool withPlayer, const char* damagedFile) {
    // The folder names are also the values a case passes as damagedFile, from which the path of
    // the file to damage is built.
    std::filesystem::create_directories(folder.path() / "user");
    std::filesystem::create_directories(folder.path() / "common");
    // A file system and manager apart from the fixture's, so the files can be on disk before the
    // game starts and reads them.
    RefHandle<CFileSystem> files = makeRef<CFileSystem>();
    files->setUserDataFolder(kyr::fromUtf8(folder.file("user").c_str()));
    files->setCommonDataFolder(kyr::fromUtf8(folder.file("common").c_str()));
    RefHandle<ProfileManager> writer = makeRef<ProfileManager>(files.get());
    // The reading side sets the same key before it loads, so the flipped byte is the only thing
    // that keeps a file from being read as it was saved.
    writer->scrambleKey = getProfileScrambleKey();
    writer->globalProfile->setInt("VideoDriver", 2);
    if (withPlayer) {
        EXPECT_TRUE(writer->addProfile(stringw(u"Ann")));
        EXPECT_TRUE(writer->selectProfile(0));
    }
    EXPECT_TRUE(writer->saveUser());
    EXPECT_TRUE(writer->saveCommon());
    if (!*damagedFile) return;
    const std::filesystem::path path = folder.path() / damagedFile / "profile.dat";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream read;
    // Read in binary mode and whole, so that the bytes written back differ in nothing but the one
    // changed below.
    read << in.rdbuf();
    std::string bytes = read.str();
    // Exclusive or with 1 flips the lowest bit, so the byte is sure to change (0x10 becomes 0x11)
    // while the length stays. back() needs a file that is not empty.
    bytes.back() = static_cast<char>(bytes.back() ^ 0x01);
    // The unnamed stream closes at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Each case writes its profile files, enters the menu, reads the box, closes it with Enter and
// then enters the menu again. Player creation has to wait for the box and follows only when no
// player exists.
TEST(MainMenuTest, TellsOnceWhatWasRecoveredFromDamagedProfilesWithOrWithoutAPlayer) {
    const struct {
        const char* what;
        const char* damagedFile;  // "" for none
        bool withPlayer;
        const char* told;         // "" for no box
        bool playerCreation;      // opened once the box is closed
    } cases[] = {
        {"user file, a player", "user", true, "Repaired: Ann.", false},
        {"common file, a player", "common", true, "Settings reset.", false},
        {"user file, no player", "user", false, "Damaged.", true},
        {"nothing damaged", "", true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // What has been told is remembered across menus, so without this reset one case could
        // silence the next.
        resetNotices();
        kyr::test::LogCapture log;
        MenuRig rig;
        // Must come before enter(), as the files are loaded in afterStart.
        saveDamagedProfiles(rig.fixture_.folder(), c.withPlayer, c.damagedFile);
        // Replaces the dictionary from the rig's constructor and adds the phrases for the boxes.
        // #p becomes the player's name: "Repaired: #p." turns into "Repaired: Ann."
        rig.fixture_.write("strings/Dictionary.xml", R"(<texts><phrase tag="MainMenu_WelcomeTxt" text="Hello, #p!"/>
          <phrase tag="ProfilesRepaired" text="Repaired: #p."/><phrase tag="ProfilesDamaged" text="Damaged."/>
          <phrase tag="CommonProfileDamaged" text="Settings reset."/></texts>)");
        // Present, so that the only box is the one about the profiles.
        rig.fixture_.write("levels/common/GlobalConfig.xml", "<GlobalConfig></GlobalConfig>");
        rig.afterStart = [&rig] {
            test::useTemplates(rig.fixture_.ui(), {"MessageBox1Button"});
            ProfileManager* profiles = rig.profiles();
            // Set before load(), which needs the key the files were written with.
            profiles->scrambleKey = getProfileScrambleKey();
            (void)profiles->load();
        };
        rig.enter();
        rig.fixture_.run(300);
        SceneNode* active = rig.fixture_.ui()->getActiveScene();
        // With nothing damaged the menu itself must be active. On failure the message names the
        // class of the scene in the way and, if it is a box, its text.
        if (!*c.told) {
            EXPECT_EQ(active, rig.menu_.get()) << (active ? toUtf8(active->className()) : "-") << " "
                                               << (active && active->isKindOf(NodeTypeId::MessageBox)
                                                       ? toUtf8(static_cast<MessageBoxNode*>(active)->getBodyText())
                                                       : "");
            // There is no box to close, so the rest does not apply to this case.
            continue;
        }
        ASSERT_TRUE(active && active->isKindOf(NodeTypeId::MessageBox));
        EXPECT_EQ(toUtf8(static_cast<MessageBoxNode*>(active)->getBodyText()), std::string(c.told));
        EXPECT_FALSE(log.contains("SelectPlayerScene")) << "the box comes first";
        (void)active->handleEvent(std::unique_ptr<CEventInputKeyUp>(keyUp(13)).get());
        rig.fixture_.run(300);
        // The scene file does not exist, but the failed attempt names it in the log, which is
        // enough to show that player creation was tried.
        EXPECT_EQ(log.contains("SelectPlayerScene"), c.playerCreation);
        // Told once a run: the menu entered again says nothing.
        RefHandle<GMainMenuScene> again = RefHandle<GMainMenuScene>::share(static_cast<GMainMenuScene*>(
            rig.below_->navigateToFile(stringw(u"scenes/MainMenuScene.kscn"), true)));
        rig.fixture_.run(300);
        SceneNode* after = rig.fixture_.ui()->getActiveScene();
        // Compares the text too, since only a repeat of the same notice counts here.
        const bool toldAgain = after && after->isKindOf(NodeTypeId::MessageBox) &&
                               toUtf8(static_cast<MessageBoxNode*>(after)->getBodyText()) == c.told;
        EXPECT_FALSE(toldAgain);
    }
}

}  // namespace
}  // namespace game
