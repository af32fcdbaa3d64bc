// The credits: the way back by Esc, Enter or "BackButton", and by the end
// of the pages when the main menu opened them.
#include "game/scenes/credits_scene.h"

#include "game/scenes/main_menu_scene.h"
#include "tests/game/scenes/front_end_rig.h"
#include "tests/support/scene_fixture.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Opens a small credits scene over an opener, feeds it keys, clicks or finished page states, and
// checks whether the opener becomes active again. CreditsRig holds one such setup: it writes this
// scene text to a file, starts the fixture, creates the opener with a recorder on it, and opens
// the credits last. Since a successful return ends the visit, each case builds a rig of its own.
const char* const kCreditsScene = R"(<SceneNode Type="GCreditsScene">
  <SceneNode Type="SceneNode"><Properties><string Name="Name" Value="Scene"/></Properties>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="BackButton"/></Properties></SceneNode>
  </SceneNode>
  <SceneNode Type="BaseNode"><Properties><string Name="Name" Value="CreditsPages"/></Properties></SceneNode>
</SceneNode>)";

class CreditsRig {
public:
    explicit CreditsRig(bool fromMainMenu) {
        fixture.write("scenes/CreditsScene.kscn", kCreditsScene);
        fixture.start();
        // The first branch is converted explicitly because the two makeRef calls give handles of
        // different types, and the conditional needs a common one.
        opener = fromMainMenu ? RefHandle<GBaseSceneNode>(makeRef<GMainMenuScene>(fixture.key()))
                              : makeRef<GBaseSceneNode>(fixture.key());
        recorder = makeRef<test::StateRecorder>(ResourceKey(), opener.get());
        recorder->ignoreControlLooks = true;
        credits = fixture.openOver<GCreditsScene>(opener.get(), "scenes/CreditsScene.kscn", NameId("NavFromSlide"),
                                                  NameId("NavTo"));
    }
    // Releases the scenes while the fixture still exists, with the recorder going before the
    // opener it was made for.
    ~CreditsRig() {
        credits = nullptr;
        recorder = nullptr;
        opener = nullptr;
    }
    // Sends the credits the event that a node finished a state and returns whether it was handled.
    // If no child has that name, the credits scene itself is the source, which is what happens for
    // "Other".
    bool pagesEnd(const char* node, const char* state) {
        BaseNode* pages = credits->findChild(NameId(node), 1);
        RefHandle<CEventSceneNodeStateFinished> finished = makeRef<CEventSceneNodeStateFinished>(
            pages ? pages : credits.get(), NameId(state));
        return credits->handleEvent(finished.get());
    }
    [[nodiscard]] bool returned() const { return fixture.ui()->getActiveScene() == opener.get(); }

    // Declared first so that it is destroyed last, after the handles below.
    test::SceneFixture fixture;
    RefHandle<GBaseSceneNode> opener;
    RefHandle<test::StateRecorder> recorder;
    RefHandle<GCreditsScene> credits;
};

TEST(CreditsSceneTest, EscEnterAndBackButtonReturnWithTheSlide) {
    // The 0 is no key but stands for a click on "BackButton".
    for (u32 key : {27u, 13u, 0u}) {
        SCOPED_TRACE(key);
        CreditsRig rig(false);
        if (key == 0) {
            ControlNode* back =
                static_cast<ControlNode*>(rig.credits->findChild(NameId("Scene"), 1)->findChild(NameId("BackButton"), 1));
            RefHandle<CEventSceneControlClicked> click = test::clicked(back);
            EXPECT_TRUE(rig.credits->handleEvent(click.get()));
        } else {
            RefHandle<CEventInputKeyUp> event = test::keyUp(key);
            EXPECT_TRUE(rig.credits->handleEvent(event.get()));
        }
        EXPECT_TRUE(rig.returned());
        // The opener was left with "NavFromSlide", so the way back must put it in the matching
        // slide state and not just make it active.
        EXPECT_EQ(rig.recorder->last(), "NavBackToSlide");
    }
    CreditsRig rig(false);
    RefHandle<CEventInputKeyUp> other = test::keyUp(65);
    EXPECT_FALSE(rig.credits->handleEvent(other.get()));
}

TEST(CreditsSceneTest, TheEndOfThePagesReturnsOnlyToTheMainMenu) {
    struct Case {
        bool fromMainMenu;
        const char* node;
        const char* state;
        bool returns;
    };
    // Only the first case returns. Each of the others changes one thing from it, in turn the
    // opener, the finished state and the node, so each condition is shown to be needed by itself.
    for (const Case& c : {Case{true, "CreditsPages", "CreditsEnd", true}, Case{false, "CreditsPages", "CreditsEnd", false},
                          Case{true, "CreditsPages", "Page2", false}, Case{true, "Other", "CreditsEnd", false}}) {
        SCOPED_TRACE(std::string(c.node) + " " + c.state + (c.fromMainMenu ? " menu" : " options"));
        CreditsRig rig(c.fromMainMenu);
        // An end of pages that does not lead back must also be reported as unhandled, so both
        // checks share one expected value.
        EXPECT_EQ(rig.pagesEnd(c.node, c.state), c.returns);
        EXPECT_EQ(rig.returned(), c.returns);
    }
}

}  // namespace
}  // namespace game
