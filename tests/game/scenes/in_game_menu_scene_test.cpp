// The in-game menu: its title, resuming, the confirmations of restarting
// and leaving, and what each confirmed choice does with the world.
#include "game/scenes/in_game_menu_scene.h"

#include "engine/device/timer_manager.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/dictionary.h"
#include "engine/device/engine_services.h"
#include "game/base/profile_keys.h"
#include "game/play/game_play_scene.h"
#include "game/scenes/intro_scene.h"
#include "tests/game/scenes/front_end_rig.h"
#include "tests/support/scene_fixture.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// The smallest menu the tests need: a holder named "Scene" with the title and the four buttons
// under it. MenuRig::button() and the title test find these nodes by name, so a name changed here
// must change there too.
const char* const kMenuScene = R"(<SceneNode Type="GInGameMenuScene">
  <SceneNode Type="SceneNode"><Properties><string Name="Name" Value="Scene"/></Properties>
    <SceneNode Type="TextNode"><Properties><string Name="Name" Value="Lvl"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="ResumeButton"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="RestartButton"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="MainMenuButton"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="ReturnToMapButton"/></Properties></SceneNode>
  </SceneNode>
</SceneNode>)";

// Holds a stack of three scenes, with the menu active and the world's clock stopped. A choice may
// tear the stack down, so each test, and each pass of a loop in a test, builds a rig of its own.
class MenuRig {
public:
    // The scene files are written before the fixture starts, and the dictionary text and the
    // player's level are set before the menu is opened, because the menu makes its title from
    // them.
    MenuRig() {
        fixture.write("scenes/InGameMenuScene.kscn", kMenuScene);
        fixture.write("scenes/IntroScene.kscn", R"(<SceneNode Type="GIntroScene"></SceneNode>)");
        fixture.start();
        test::useTemplates(fixture.ui(), {"MessageBox2Buttons"});
        getServices().getDictionary()->setText("GamePlay_LEVEL", stringw(u"LEVEL "));
        player = test::activatePlayer("Ada");
        // The stored index counts from zero, so 6 is the level shown to the player as 7.
        player->setInt(ProfileKey::LevelIndex, 6);
        // The loading scene, the level over it, the menu over the level.
        loading = makeRef<GBaseSceneNode>(fixture.key());
        level = makeRef<GGamePlayScene>(fixture.key());
        EXPECT_TRUE(fixture.openOver(loading.get(), level.get(), false));
        fixture.run(50);
        menu = fixture.openOver<GInGameMenuScene>(level.get(), "scenes/InGameMenuScene.kscn");
        // As the game-play scene leaves the world when the menu opens.
        fixture.app()->worldTimers()->setRunning(false);
    }
    // Lets the scenes go from the top of the stack down while the fixture is still alive, since
    // members are destroyed only after this body has run.
    ~MenuRig() {
        menu = nullptr;
        level = nullptr;
        loading = nullptr;
    }
    // Goes through the "Scene" holder to the named node. Both lookups are used unchecked, so the
    // name must be one of those in kMenuScene.
    ControlNode* button(const char* name) const {
        return static_cast<ControlNode*>(menu->findChild(NameId("Scene"), 1)->findChild(NameId(name), 1));
    }
    // Clicks the button and answers its box.
    void choose(const char* name, u32 answer) {
        // The click only opens the question: the menu keeps the clicked button as its pending
        // control until the box is answered. An answer of 0 confirms and 1 declines, and either
        // one clears the pending control.
        RefHandle<CEventSceneControlClicked> click = test::clicked(button(name));
        EXPECT_TRUE(menu->handleEvent(click.get()));
        EXPECT_EQ(menu->pendingControl(), button(name));
        MessageBoxNode* box = test::shownMessageBox(fixture.ui());
        // The ASSERT macro returns from this helper alone, which is why the helper must return
        // void. The test that called it carries on with its own checks.
        ASSERT_NE(box, nullptr);
        // The name is wrapped in std::string so that the characters are compared and not the
        // pointers. Only restarting has its own question; the main menu and the map share the
        // other one.
        EXPECT_EQ(box->getBodyText(), stringw(std::string(name) == "RestartButton" ? u"%RestartConfirmationRemoveProgress%"
                                                                                  : u"%QuitConfirmationRemoveProgress%"));
        fixture.run(50);
        EXPECT_TRUE(test::answerMessageBox(fixture.ui(), answer));
        fixture.run(50);
        EXPECT_EQ(menu->pendingControl(), nullptr);
    }
    // Asks for the kind of the active scene, not for a certain object. The rig's own loading
    // member is a plain GBaseSceneNode, so going back to it gives false here, and only a real
    // intro scene gives true.
    [[nodiscard]] bool inLoadingScene() const {
        SceneNode* active = fixture.ui()->getActiveScene();
        return active && active->isKindOf(GameTypeId::IntroScene);
    }

    // Declared first and so destroyed last, after the handles to the scenes that live in it.
    test::SceneFixture fixture;
    ParameterSet* player = nullptr;
    RefHandle<GBaseSceneNode> loading;
    RefHandle<GGamePlayScene> level;
    RefHandle<GInGameMenuScene> menu;
};

TEST(InGameMenuSceneTest, TheTitleIsTheLevelNumberAfterTheDictionaryText) {
    MenuRig rig;
    TextNode* title = static_cast<TextNode*>(rig.menu->findChild(NameId("Scene"), 1)->findChild(NameId("Lvl"), 1));
    EXPECT_EQ(title->getText(), stringw(u"LEVEL 7"));
}

TEST(InGameMenuSceneTest, ResumeEscAndEnterGoBackToTheLevel) {
    // Key 0 stands for a click on the resume button; 27 is Esc and 13 is Enter. All three must end
    // in the same place.
    for (u32 key : {0u, 27u, 13u}) {
        SCOPED_TRACE(key);
        MenuRig rig;
        if (key == 0) {
            RefHandle<CEventSceneControlClicked> click = test::clicked(rig.button("ResumeButton"));
            EXPECT_TRUE(rig.menu->handleEvent(click.get()));
        } else {
            RefHandle<CEventInputKeyUp> event = test::keyUp(key);
            EXPECT_TRUE(rig.menu->handleEvent(event.get()));
        }
        // No time is run before this check: the level is active again as soon as the event has
        // been handled.
        EXPECT_EQ(rig.fixture.ui()->getActiveScene(), rig.level.get());
    }
}

TEST(InGameMenuSceneTest, NoLeavesTheMenuAsItWas) {
    for (const char* name : {"RestartButton", "MainMenuButton", "ReturnToMapButton"}) {
        SCOPED_TRACE(name);
        MenuRig rig;
        // Answer 1 is No, so the menu must still be on top and the world's clock still stopped.
        rig.choose(name, 1);
        rig.fixture.run(50);
        EXPECT_EQ(rig.fixture.ui()->getActiveScene(), rig.menu.get());
        EXPECT_FALSE(rig.fixture.app()->worldTimers()->isRunning());
    }
}

TEST(InGameMenuSceneTest, ConfirmedChoicesLeaveTheLevel) {
    struct Case {
        const char* button;
        bool loadingScene;    // a fresh loading scene replaced the stack
        bool worldRunning;    // the world's clock runs again
    };
    // Leaving for the map is the odd one out: it opens a fresh loading scene as the main menu
    // does, but leaves the world's clock stopped.
    for (const Case& c : {Case{"MainMenuButton", true, true}, Case{"ReturnToMapButton", true, false},
                          Case{"RestartButton", false, true}}) {
        SCOPED_TRACE(c.button);
        MenuRig rig;
        rig.choose(c.button, 0);
        rig.fixture.run(50);
        EXPECT_EQ(rig.inLoadingScene(), c.loadingScene);
        EXPECT_EQ(rig.fixture.app()->worldTimers()->isRunning(), c.worldRunning);
        // Restart goes past the level to the loading scene under it.
        if (!c.loadingScene) {
            // The same object the rig put at the bottom of the stack, not a new loading scene.
            // Stopping at the level, one scene higher, would fail here.
            EXPECT_EQ(rig.fixture.ui()->getActiveScene(), rig.loading.get());
        }
    }
}

}  // namespace
}  // namespace game
