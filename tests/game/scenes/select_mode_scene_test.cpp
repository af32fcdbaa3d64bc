// The mode selection: the pair of switches, the stored and saved mode, the
// texts under the cursor and the way back.
#include "game/scenes/select_mode_scene.h"

#include "game/base/profile_keys.h"
#include "game/scenes/options_scene.h"
#include "tests/game/scenes/front_end_rig.h"
#include "tests/support/scene_fixture.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Exercises the mode selection scene by handing it clicks, hover events and key releases directly
// and reading back what changed. Each test builds a ModeRig, which writes this layout to the
// fixture, activates a player and opens the scene over a plain map scene. The chosen mode lives in
// the player's HeroicMode flag, so the tests compare the switches and the description with that
// flag, and the flag with the saved copy. Leaving is judged by the active scene and by the states
// a recorder saw on the map.
const char* const kModeScene = R"(<SceneNode Type="GSelectModeScene">
  <SceneNode Type="SceneNode"><Properties><string Name="Name" Value="Scene"/></Properties>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="AdventureModeButton"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="HeroicModeButton"/></Properties></SceneNode>
    <SceneNode Type="TextNode"><Properties><string Name="Name" Value="TextDescription"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="OkButton"/></Properties></SceneNode>
  </SceneNode>
</SceneNode>)";

class ModeRig {
public:
    // The layout has to be written before the fixture starts, and the flag has to be set before
    // the scene opens, because the tests read the switches straight after construction.
    explicit ModeRig(bool heroic) {
        fixture.write("scenes/SelectModeScene.kscn", kModeScene);
        fixture.write("user/.keep", "");
        fixture.start();
        test::useTemplates(fixture.ui(), {"Options_OnOffButtonGreen", "Options_OnOffButtonRed"});
        player = test::activatePlayer("Ada");
        player->setBool(ProfileKey::HeroicMode, heroic);
        map = makeRef<GBaseSceneNode>(fixture.key());
        map->setName(NameId("MapScene"));
        recorder = makeRef<test::StateRecorder>(ResourceKey(), map.get());
        recorder->ignoreControlLooks = true;
        EXPECT_TRUE(fixture.ui()->setRootScene(map.get()));
        fixture.run(50);
        // States the map entered while it became the root scene are dropped here, so the recorder
        // holds only what opening and leaving the selection cause.
        recorder->entered.clear();
        // The map has no state called "NoSuchState". The leaving test expects to find this very
        // name among the recorded states.
        mode = fixture.openOver<GSelectModeScene>(map.get(), "scenes/SelectModeScene.kscn", NameId("NoSuchState"),
                                                  NameId("NavToSlide"));
    }
    // Releases from the top down: the selection, the recorder that was built on the map, then the
    // map. The fixture is the first member, so it is destroyed after them.
    ~ModeRig() {
        mode = nullptr;
        recorder = nullptr;
        map = nullptr;
    }
    // Passes on the scene's own answer: a click on either mode button gives false, a click on OK
    // gives true.
    bool click(ControlNode* control) {
        RefHandle<CEventSceneControlClicked> event = test::clicked(control);
        return mode->handleEvent(event.get());
    }
    // The text comes back unexpanded, so tests compare it with references such as
    // "%HeroicModeDesc%".
    [[nodiscard]] std::string description() const { return kyr::toUtf8(mode->description()->getText()); }

    test::SceneFixture fixture;
    ParameterSet* player = nullptr;
    RefHandle<GBaseSceneNode> map;
    RefHandle<test::StateRecorder> recorder;
    RefHandle<GSelectModeScene> mode;
};

TEST(SelectModeSceneTest, TheButtonsShowTheStoredModeAndSwitchAsAPair) {
    // Both starting modes are needed to see each button switch on and off. With heroic false,
    // clicking adventure leaves the flag false, then clicking heroic makes it true and turns
    // adventure off.
    for (bool heroic : {false, true}) {
        SCOPED_TRACE(heroic);
        ModeRig rig(heroic);
        ButtonNode* adventure = rig.mode->adventureButton();
        ButtonNode* hero = rig.mode->heroicButton();
        EXPECT_EQ(GOptionsScene::isToggleOn(hero), heroic);
        EXPECT_EQ(GOptionsScene::isToggleOn(adventure), !heroic);
        EXPECT_EQ(hero->getText(), stringw(heroic ? u"%Options_On%" : u"%Options_Off%"));
        EXPECT_EQ(rig.description(), heroic ? "%HeroicModeDesc%" : "%AdventureModeDesc%");
        // The mode that is on already: nothing changes.
        EXPECT_FALSE(rig.click(heroic ? hero : adventure));
        EXPECT_EQ(rig.player->getBool(ProfileKey::HeroicMode), heroic);
        // The other one: switched and saved.
        EXPECT_FALSE(rig.click(heroic ? adventure : hero));
        EXPECT_EQ(rig.player->getBool(ProfileKey::HeroicMode), !heroic);
        // Checked apart from the live player above, since a flag changed only in memory would pass
        // that check.
        EXPECT_EQ(test::savedPlayer("Ada")->getBool(ProfileKey::HeroicMode), !heroic);
        EXPECT_EQ(GOptionsScene::isToggleOn(hero), !heroic);
        EXPECT_EQ(GOptionsScene::isToggleOn(adventure), heroic);
    }
}

TEST(SelectModeSceneTest, TheTextExplainsTheHoveredModeThenTheCurrentOne) {
    ModeRig rig(true);
    // The stored mode is heroic, so the adventure text can only come from the hover.
    RefHandle<CEventSceneControlHoverGained> over =
        makeRef<CEventSceneControlHoverGained>(nullptr, rig.mode->adventureButton());
    EXPECT_FALSE(rig.mode->handleEvent(over.get()));
    EXPECT_EQ(rig.description(), "%AdventureModeDesc%");
    // Once the cursor leaves, the text must fall back to the stored mode and not keep the last
    // hovered one.
    RefHandle<CEventSceneControlHoverLost> away = makeRef<CEventSceneControlHoverLost>(rig.mode->adventureButton(), nullptr);
    EXPECT_FALSE(rig.mode->handleEvent(away.get()));
    EXPECT_EQ(rig.description(), "%HeroicModeDesc%");
    // A lost hover that names no control gives true where the hovers above give false, so the
    // handler has to accept a null control.
    RefHandle<CEventSceneControlHoverLost> nothing = makeRef<CEventSceneControlHoverLost>(nullptr, nullptr);
    EXPECT_TRUE(rig.mode->handleEvent(nothing.get()));
}

TEST(SelectModeSceneTest, OkEscAndEnterLeaveTheMapAsItWas) {
    // Here 0 means a click on the OK button; 27 is Esc and 13 is Enter.
    for (u32 key : {0u, 27u, 13u}) {
        SCOPED_TRACE(key);
        ModeRig rig(false);
        if (key == 0) {
            // The cast relies on the layout above, where OkButton is a ButtonNode.
            ControlNode* ok =
                static_cast<ControlNode*>(rig.mode->findChild(NameId("Scene"), 1)->findChild(NameId("OkButton"), 1));
            EXPECT_TRUE(rig.click(ok));
        } else {
            RefHandle<CEventInputKeyUp> event = test::keyUp(key);
            EXPECT_TRUE(rig.mode->handleEvent(event.get()));
        }
        rig.fixture.run(50);
        EXPECT_EQ(rig.fixture.ui()->getActiveScene(), rig.map.get());
        // The map was asked for no navigation state but one it does not have
        // (its layout state for the screen's shape aside).
        for (const std::string& state : rig.recorder->entered) {
            // Searching from position 0 can match only at the start of the string, which makes
            // this a prefix test.
            if (state.rfind("Ratio_", 0) != 0) {
                EXPECT_EQ(state, "NoSuchState");
            }
        }
    }
}

}  // namespace
}  // namespace game
