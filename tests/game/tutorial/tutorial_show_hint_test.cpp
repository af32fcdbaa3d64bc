// Putting hints on the screen through the kept templates: which windows
// show and what they show, the window cue only for windows that become
// visible, one darkening, the arrows from the angle table, the hole at a
// marker or a position, and the text chosen by the seeded generator.
#include "engine/core/random.h"
#include "engine/device/engine_services.h"
#include "game/nodes/dialog_node.h"
#include "game/nodes/nine_grid_hole_node.h"
#include "tests/game/tutorial/tutorial_rig.h"

#include <gtest/gtest.h>

#include <set>

namespace game::test {
namespace {

class ShowHintTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig_.start()); }

    RefHandle<TutorialController> begin(const char* script) {
        RefHandle<TutorialController> c = rig_.controller(script);
        map<NameId, BaseNode*> markers;
        markers.insert(NameId("Place"), rig_.node("Place"));
        c->setMarkers(markers);
        return c;
    }
    // The next hint, through a click its "MouseClick" takes.
    void next(TutorialController* c) {
        EXPECT_TRUE(rig_.click(rig_.control("Board")));
        EXPECT_TRUE(c->update(20));
    }

    // What a window shows: "-" hidden, else "shown", then the parts.
    std::string look(TutorialController* c, const char* name) {
        GDialogNode* w = c->window(NameId(name));
        if (!w->isVisible()) return "-";
        std::string out = "shown";
        if (w->getHeroImage()->isVisible()) out += " hero";
        if (w->getCharacter()->isVisible()) out += " character";
        if (w->getDarkening()->isVisible()) out += " dark";
        TextNode* text = w->getWindowText();
        if (text->isVisible()) out += " text=" + toUtf8(text->getText());
        if (w->getSkipButton()->isVisible()) out += " skip";
        // The window's second skip control, the one the script's skip uses.
        BaseNode* scriptSkip = w->findChild(NameId("SkipButton"), 1);
        if (scriptSkip && scriptSkip->isVisible()) out += " script-skip";
        return out;
    }
    std::vector<std::string> states(TutorialController* c, const char* window, const char* partName) {
        return static_cast<StateLogNode*>(part(c->window(NameId(window)), {partName}))->take();
    }
    void forget(TutorialController* c) {
        for (const char* w :
             {"TutorialWindow", "TutorialWindowQuest", "TutorialWindowSmall", "TutorialWindowQuestSmall"}) {
            (void)states(c, w, "Character");
            (void)states(c, w, "HintWindow");
        }
        (void)rig_.cues().take();
    }

    TutorialRig rig_;
};

using Lines = std::vector<std::string>;

TEST_F(ShowHintTest, WindowsShowWhatTheHintAsksAndSoundOnlyWhenTheyAppear) {
    RefHandle<TutorialController> c = begin("Windows.xml");
    c->defaultCharacterState = NameId("Elder");
    c->voiceEnabled = true;
    forget(c.get());
    c->start(0);
    // A text: the normal window with the hero, at the right, entered with
    // its cue and "NavTo"; the quest window has nothing to show. One skip
    // control: the script's, not a second "Skip" beside it.
    EXPECT_EQ(look(c.get(), "TutorialWindow"), "shown hero text=%Hint_Welcome% script-skip");
    EXPECT_EQ(look(c.get(), "TutorialWindowQuest"), "-");
    EXPECT_EQ(currentState(c->window(NameId("TutorialWindow"))), "NavTo");
    EXPECT_EQ(states(c.get(), "TutorialWindow", "HintWindow"), (Lines{"ShowPressMsg", "QuestTarvin", "Right", "Show"}));
    EXPECT_EQ(states(c.get(), "TutorialWindow", "Character"), (Lines{"ShowPressMsg", "Right", "Show"}));
    EXPECT_EQ(rig_.cues().take(), (Lines{"TutorialWindow"}));
    EXPECT_EQ(c->pendingVoice(), stringw(u"%Hint_Welcome%"));
    EXPECT_FALSE(c->isSmallWindow());
    EXPECT_FALSE(c->isHoleShown());
    forget(c.get());

    // A quest text alone: the normal window goes, the quest window comes
    // with the owner's character state, at the left.
    next(c.get());
    EXPECT_EQ(look(c.get(), "TutorialWindow"), "-");
    // A quest window leaves its hero and character as its template has them.
    EXPECT_EQ(look(c.get(), "TutorialWindowQuest"), "shown hero character text=%Hint_Quest% script-skip");
    EXPECT_EQ(states(c.get(), "TutorialWindowQuest", "Character"), (Lines{"ShowPressMsg", "Elder", "Left", "Show"}));
    EXPECT_EQ(states(c.get(), "TutorialWindowQuest", "HintWindow"), (Lines{"ShowPressMsg", "Elder", "Left", "Show"}));
    EXPECT_EQ(rig_.cues().take(), (Lines{"TutorialWindow"}));
    forget(c.get());

    // No texts, but the advisor and the quest asked for: both windows,
    // without text or skip button; only the first is darkened; the quest
    // window, already shown, makes no sound.
    next(c.get());
    EXPECT_EQ(look(c.get(), "TutorialWindow"), "shown hero dark script-skip");
    EXPECT_EQ(look(c.get(), "TutorialWindowQuest"), "shown hero character script-skip");
    EXPECT_EQ(states(c.get(), "TutorialWindow", "HintWindow"), (Lines{"HidePressMsg", "QuestTarvin", "Right", "Hide"}));
    EXPECT_EQ(states(c.get(), "TutorialWindowQuest", "HintWindow"), (Lines{"HidePressMsg", "Wizard", "Left", "Hide"}));
    EXPECT_EQ(rig_.cues().take(), (Lines{"TutorialWindow"}));
    EXPECT_EQ(c->pendingVoice(), stringw());
    forget(c.get());

    // To the small pair: the large one hides, both small windows sound;
    // the quest window's text is the one voiced.
    next(c.get());
    EXPECT_EQ(look(c.get(), "TutorialWindow"), "-");
    EXPECT_EQ(look(c.get(), "TutorialWindowQuest"), "-");
    EXPECT_EQ(look(c.get(), "TutorialWindowSmall"), "shown hero dark text=%Hint_Welcome% script-skip");
    EXPECT_EQ(look(c.get(), "TutorialWindowQuestSmall"), "shown hero character text=%Hint_Quest% script-skip");
    EXPECT_EQ(rig_.cues().take(), (Lines{"TutorialWindow", "TutorialWindow"}));
    EXPECT_EQ(c->pendingVoice(), stringw(u"%Hint_Quest%"));
    EXPECT_TRUE(c->isSmallWindow());
    forget(c.get());

    // A second small hint: the speaking character instead of the hero, at
    // the left; the window stays, so no cue.
    next(c.get());
    EXPECT_EQ(look(c.get(), "TutorialWindowSmall"), "shown character text=%Hint_Build% script-skip");
    EXPECT_EQ(look(c.get(), "TutorialWindowQuestSmall"), "-");
    EXPECT_EQ(states(c.get(), "TutorialWindowSmall", "HintWindow"), (Lines{"ShowPressMsg", "Troll", "Left", "Show"}));
    EXPECT_EQ(states(c.get(), "TutorialWindowSmall", "Character"), (Lines{"ShowPressMsg", "Left", "Show"}));
    EXPECT_TRUE(rig_.cues().take().empty());

    // Neither text, advisor nor speaker: nothing shows.
    next(c.get());
    EXPECT_EQ(look(c.get(), "TutorialWindowSmall"), "-");
    EXPECT_EQ(look(c.get(), "TutorialWindowQuestSmall"), "-");
    EXPECT_TRUE(c->isSmallWindow());
    next(c.get());
    EXPECT_FALSE(c->update(20));
}

TEST_F(ShowHintTest, WithoutTheSkipButtonSettingAFilledWindowHidesIt) {
    RefHandle<TutorialController> c = begin("Windows.xml");
    c->skipButtonVisible = false;
    c->setSkipEnabled(false);
    c->setSkipButtonText(stringw(u"%GamePlay_TutorialClickToContinue%"));
    c->start(0);
    GDialogNode* w = c->window(NameId("TutorialWindow"));
    EXPECT_EQ(look(c.get(), "TutorialWindow"), "shown hero text=%Hint_Welcome% script-skip");
    EXPECT_FALSE(w->getSkipButton()->isEnabled());
    EXPECT_EQ(w->getSkipButton()->getText(), stringw(u"%GamePlay_TutorialClickToContinue%"));
    c->stop();
}

TEST_F(ShowHintTest, ArrowsTakeTheirTurnFromTheAngleTable) {
    RefHandle<TutorialController> c = begin("Arrows.xml");
    c->start(0);
    BaseNode* layer = c->arrowLayer();
    ASSERT_EQ(layer->getChildren().size(), 5u);
    const struct {
        f32 childTurn;  // the turn of the state entered on the arrow's part
        f32 turn;       // the arrow's own turn
        vector3d position;
    } expected[] = {
        {90, 0, {100, 60, 3}},    // 92: up, shifted along y, the template's turn kept
        {0, 45, {110, 50, 3}},    // 45: left, turned by 45 and shifted along x
        {180, 0, {195, 110, 0}},  // at the marker's centre, right, shifted back along x
        {270, 0, {0, -4, 0}},     // a marker the map does not hold: the origin; -90 is 270
        {0, 358, {10, 20, 0}},    // -2 is 358, which no direction takes
    };
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        BaseNode* arrow = layer->getChildren()[static_cast<u32>(i)];
        EXPECT_TRUE(arrow->isVisible());
        EXPECT_EQ(arrow->getPosition(), expected[i].position);
        EXPECT_EQ(arrow->getRotation(), vector3d(0, 0, expected[i].turn));
        EXPECT_EQ(part(arrow, {"Arrow"})->getRotation(), vector3d(0, 0, expected[i].childTurn));
    }
    // The next hint's arrows replace them: it has none.
    next(c.get());
    EXPECT_TRUE(layer->getChildren().empty());
    c->stop();
}

TEST_F(ShowHintTest, TheHoleGoesToItsMarkerOrPositionOrAway) {
    RefHandle<TutorialController> c = begin("Holes.xml");
    c->start(0);
    GNineGridHoleNode* hole = c->hole();
    BaseNode* guideline = c->highlight()->guideline();
    // Round, at the marked place, easing there; the guideline shows at once.
    EXPECT_TRUE(c->isHoleShown());
    EXPECT_TRUE(hole->isVisible());
    EXPECT_TRUE(guideline->isVisible());
    EXPECT_EQ(c->highlight()->lastShape(), TutorialHighlight::Circle);
    EXPECT_TRUE(c->highlight()->isAnimating());
    EXPECT_EQ(c->highlight()->targetTopLeft(), vector2d(170, 80));
    EXPECT_EQ(c->highlight()->targetBottomRight(), vector2d(230, 140));
    EXPECT_EQ(toUtf8(static_cast<TextNode*>(part(guideline, {"Text"}))->getText()), "Just here");
    // A rectangle at its position: a new shape jumps.
    next(c.get());
    EXPECT_TRUE(c->isHoleShown());
    EXPECT_FALSE(c->highlight()->isAnimating());
    EXPECT_EQ(hole->getHoleTopLeft(), vector2d(40, 80));
    EXPECT_EQ(hole->getHoleBottomRight(), vector2d(160, 120));
    // No hole: the darkening goes with it.
    next(c.get());
    EXPECT_FALSE(c->isHoleShown());
    EXPECT_FALSE(hole->isVisible());
    EXPECT_FALSE(guideline->isVisible());
    EXPECT_EQ(hole->getHoleBottomRight(), vector2d(0, 0));
    c->stop();
}

TEST_F(ShowHintTest, TheTextIsChosenByTheSeededGeneratorAndLongOnesSitTighter) {
    auto shownWith = [this](u32 seed) {
        RefHandle<TutorialController> c = begin("Texts.xml");
        getServices().getRandomGenerator()->seed(seed);
        c->start(0);
        const std::string text = toUtf8(c->window(NameId("TutorialWindow"))->getWindowText()->getText());
        c->stop();
        (void)c->update(20);
        return text;
    };
    const char* const texts[] = {"one", "two", "three", "four", "five"};
    std::set<std::string> seen;
    for (u32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        RefHandle<RandomGenerator> expected = makeRef<RandomGenerator>();
        expected->seed(seed);
        const std::string first = shownWith(seed);
        EXPECT_EQ(first, texts[expected->next() % 5]);
        EXPECT_EQ(shownWith(seed), first);
        seen.insert(first);
    }
    EXPECT_GT(seen.size(), 1u);

    RefHandle<TutorialController> c = begin("Texts.xml");
    c->start(0);
    TextNode* text = c->window(NameId("TutorialWindow"))->getWindowText();
    EXPECT_EQ(text->getKerning(), vector2d(0, 0));
    next(c.get());
    EXPECT_GT(text->getLineCount(), 6u);
    EXPECT_EQ(text->getKerning(), vector2d(0, -3));
    next(c.get());
    EXPECT_EQ(text->getKerning(), vector2d(0, 0));
    c->stop();
}

}  // namespace
}  // namespace game::test
