// The tutorial controller through the kept templates and scripts on the
// hand-stepped clock: what it builds, the end of a script (4142 up and down
// the level), the clicks it lets through or swallows and the miss cue,
// skipping, stopping and destruction, the voice and reading time, and the
// requests its hints make of a real level scene.
#include "engine/core/random.h"
#include "engine/device/engine_services.h"
#include "game/config/global_config.h"
#include "game/nodes/dialog_node.h"
#include "game/nodes/nine_grid_hole_node.h"
#include "tests/game/tutorial/tutorial_rig.h"

#include <gtest/gtest.h>

namespace game::test {
namespace {

class TutorialControllerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig_.start()); }

    GDialogNode* window(TutorialController* c, const char* name) { return c->window(NameId(name)); }
    BaseNode* skipButton(TutorialController* c) { return part(window(c, "TutorialWindow"), {"SkipButton"}); }
    std::vector<std::string> childNames(BaseNode* node) {
        std::vector<std::string> names;
        for (BaseNode* child : node->getChildren()) {
            names.push_back(child->getName().empty() ? "-" : child->getName().str().c_str());
        }
        return names;
    }

    TutorialRig rig_;
};

TEST_F(TutorialControllerTest, BuildsItsWindowsHoleAndLayersFromTheTemplates) {
    rig_.makeLevel();
    const std::vector<std::string> before = childNames(rig_.uiParent());
    RefHandle<TutorialController> c = rig_.controller("Board.xml");
    EXPECT_EQ(c->categoryMask, 108u);
    EXPECT_EQ(rig_.cues().take(), (std::vector<std::string>{"Dialogues"}));
    // The four windows, hidden, in the "Scene" node; the arrow layer above
    // them; the darkening just below the game menu, hidden until a hint
    // asks for it; the guideline in the level's hint layer.
    for (const char* name :
         {"TutorialWindow", "TutorialWindowQuest", "TutorialWindowSmall", "TutorialWindowQuestSmall"}) {
        SCOPED_TRACE(name);
        GDialogNode* w = window(c.get(), name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->getParent(), rig_.uiParent());
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->getSkipButton()->getText(), stringw(u"%GamePlay_SkipTutorialBtn%"));
        EXPECT_TRUE(w->getSkipButton()->isEnabled());
        EXPECT_FALSE(w->isWrittenToFiles());
    }
    EXPECT_EQ(c->arrowLayer()->getParent(), rig_.uiParent());
    EXPECT_EQ(c->arrowLayer()->getPosition(), vector3d(0, 0, 2000));
    ASSERT_NE(c->hole(), nullptr);
    EXPECT_FALSE(c->hole()->isVisible());
    const std::vector<std::string> after = childNames(rig_.uiParent());
    const auto menu = std::find(after.begin(), after.end(), "GameMenu");
    ASSERT_NE(menu, after.begin());
    EXPECT_EQ(*(menu - 1), "TutorialHole");
    ASSERT_NE(c->highlight()->guideline(), nullptr);
    EXPECT_EQ(c->highlight()->guideline()->getParent(), rig_.node("HintLayer"));
    EXPECT_EQ(c->script()->hintCount(), 2u);

    // Gone with the controller: windows, layer, hole and the guideline.
    rig_.uiParent()->removePreHandler(c.get());
    c = nullptr;
    EXPECT_EQ(childNames(rig_.uiParent()), before);
    EXPECT_TRUE(rig_.node("HintLayer")->getChildren().empty());
}

TEST_F(TutorialControllerTest, TheGuidelineHangsUnderAPlainHintLayerAndFallsBackOnlyWithoutOne) {
    GGameLevelScene* level = rig_.makeLevel();
    // The game-play scene's "HintNode" as a plain container, not a control.
    RefHandle<BaseNode> plain = makeRef<BaseNode>(ResourceKey(), rig_.uiParent());
    plain->setName(NameId("PlainHintLayer"));
    level->hints().setHintLayer(plain.get());
    ASSERT_EQ(level->hints().hintLayer(), plain.get());
    {
        RefHandle<TutorialController> c = rig_.controller("Board.xml");
        ASSERT_NE(c->highlight()->guideline(), nullptr);
        EXPECT_EQ(c->highlight()->guideline()->getParent(), plain.get());
        rig_.uiParent()->removePreHandler(c.get());
    }
    EXPECT_TRUE(plain->getChildren().empty());
    // The level forgets a layer that goes; a controller then uses its own
    // parent.
    (void)rig_.uiParent()->removeChild(plain.get());
    plain = nullptr;
    EXPECT_EQ(level->hints().hintLayer(), nullptr);
    RefHandle<TutorialController> c = rig_.controller("Board.xml");
    ASSERT_NE(c->highlight()->guideline(), nullptr);
    EXPECT_EQ(c->highlight()->guideline()->getParent(), rig_.uiParent());
    rig_.uiParent()->removePreHandler(c.get());
}

TEST_F(TutorialControllerTest, WithoutTemplatesItHasNoScriptAndEndsAtOnce) {
    RefHandle<TemplateCollectionNode> empty = makeRef<TemplateCollectionNode>(ResourceKey());
    RefHandle<TutorialController> c =
        makeRef<TutorialController>(rig_.uiParent(), empty.get(), nullptr, nullptr, nullptr);
    RefHandle<XmlReader> reader = rig_.script("Board.xml");
    c->load(reader.get(), nullptr);
    EXPECT_EQ(c->script(), nullptr);
    EXPECT_EQ(c->hole(), nullptr);
    EXPECT_EQ(c->highlight(), nullptr);
    c->start(0);
    EXPECT_FALSE(c->isStarted());
    EXPECT_FALSE(c->update(20));
    // Without a parent nothing is built either.
    RefHandle<TutorialController> orphan =
        makeRef<TutorialController>(nullptr, rig_.templates(), nullptr, nullptr, nullptr);
    EXPECT_EQ(orphan->script(), nullptr);
    EXPECT_FALSE(orphan->handleEvent(makeRef<CEventSceneControlClicked>(rig_.control("Board")).get()));
}

TEST_F(TutorialControllerTest, AScriptWhoseHintsAreAllCompleteEndsDuringStart) {
    rig_.makeLevel();
    rig_.completeObjective("FirstGoal");
    RefHandle<GameEventLog> shown = makeRef<GameEventLog>();
    RefHandle<TutorialController> c = rig_.controller("AllComplete.xml", nullptr, shown.get());
    (void)rig_.cues().take();
    c->start(0);
    // Every hint visited is announced, the passed-over ones too.
    EXPECT_EQ(shown->take(), (std::vector<std::string>{"4148 -", "4148 map", "4148 -"}));
    // The end travels up from the level and down into it.
    EXPECT_EQ(rig_.above->take(), (std::vector<std::string>{"4142"}));
    EXPECT_EQ(rig_.below->take(), (std::vector<std::string>{"4142"}));
    for (const char* name :
         {"TutorialWindow", "TutorialWindowQuest", "TutorialWindowSmall", "TutorialWindowQuestSmall"}) {
        EXPECT_FALSE(window(c.get(), name)->isVisible()) << name;
    }
    EXPECT_TRUE(rig_.cues().take().empty());
    // Its next tick takes the windows away.
    RefHandle<BaseNode> layer = RefHandle<BaseNode>::share(c->arrowLayer());
    EXPECT_FALSE(c->update(20));
    EXPECT_EQ(layer->getParent(), nullptr);
    EXPECT_EQ(c->window(NameId("TutorialWindow")), nullptr);
    c->stop();
    EXPECT_TRUE(rig_.above->take().empty());

    // Without a level scene nothing is posted.
    RefHandle<TutorialController> alone = makeRef<TutorialController>(rig_.uiParent(), rig_.templates(), nullptr,
                                                                      nullptr, nullptr);
    RefHandle<XmlReader> reader = rig_.script("AllComplete.xml");
    alone->load(reader.get(), nullptr);
    alone->start(0);
    // The objective hint waits without a level: it is shown.
    EXPECT_TRUE(alone->window(NameId("TutorialWindow"))->isVisible());
    EXPECT_TRUE(rig_.above->take().empty());
    alone->stop();
}

TEST_F(TutorialControllerTest, MenuAndHelpAlwaysWorkAndAnUnansweredClickSoundsOnce) {
    RefHandle<TutorialController> c = rig_.controller("Board.xml");
    c->start(0);
    (void)rig_.cues().take();
    // The game menu is not the board: swallowed, and 70 ms later the miss.
    EXPECT_TRUE(rig_.click(rig_.control("GameMenu")));
    EXPECT_TRUE(c->update(50));
    EXPECT_EQ(rig_.cues().count("ButtonMissed"), 0u);
    EXPECT_TRUE(c->update(20));
    EXPECT_EQ(rig_.cues().count("ButtonMissed"), 1u);
    EXPECT_TRUE(c->update(200));
    EXPECT_EQ(rig_.cues().take(), (std::vector<std::string>{"ButtonMissed"}));
    // Menu and help are never swallowed and arm nothing.
    for (const char* name : {"MenuButton", "HelpButton"}) {
        EXPECT_FALSE(rig_.click(rig_.control(name))) << name;
        EXPECT_TRUE(c->update(100));
    }
    EXPECT_EQ(c->missCountdown(), 0);
    EXPECT_TRUE(rig_.cues().take().empty());
    // A second unanswered click sounds once more (once the first cue is
    // over: the miss never restarts a miss still playing).
    ASSERT_TRUE(rig_.cues().finish("ButtonMissed"));
    rig_.step(10);
    EXPECT_TRUE(rig_.click(rig_.control("GameMenu")));
    EXPECT_TRUE(c->update(70));
    EXPECT_TRUE(c->update(70));
    EXPECT_EQ(rig_.cues().take(), (std::vector<std::string>{"ButtonMissed"}));
    // The board passes and completes the hint before the miss comes.
    EXPECT_FALSE(rig_.click(rig_.control("Board")));
    EXPECT_TRUE(c->update(20));
    EXPECT_EQ(c->hintIndex(), 1);
    EXPECT_TRUE(c->update(100));
    EXPECT_EQ(rig_.cues().count("ButtonMissed"), 0u);
    // Mouse moves are nobody's business.
    EXPECT_FALSE(c->handleEvent(makeRef<CEventInputMouseMove>(5, 5).get()));
    // The second hint takes any click, menu and help still excepted.
    EXPECT_FALSE(rig_.click(rig_.control("HelpButton")));
    EXPECT_TRUE(c->update(20));
    EXPECT_EQ(c->hintIndex(), 1);
    EXPECT_TRUE(rig_.click(rig_.control("Board")));
    EXPECT_TRUE(c->update(20));
    EXPECT_FALSE(c->update(20));
}

TEST_F(TutorialControllerTest, TheSkipButtonEndsAHintUnlessTheScriptIsLocked) {
    RefHandle<TutorialController> c = rig_.controller("Board.xml");
    c->start(0);
    (void)rig_.cues().take();
    auto* skip = static_cast<ControlNode*>(skipButton(c.get()));
    ASSERT_NE(skip, nullptr);
    EXPECT_TRUE(skip->isVisible());
    EXPECT_TRUE(rig_.click(skip));
    EXPECT_TRUE(c->isSkipRequested());
    EXPECT_TRUE(c->update(80));
    EXPECT_EQ(c->hintIndex(), 1);
    EXPECT_FALSE(c->isSkipRequested());
    EXPECT_EQ(rig_.cues().count("ButtonMissed"), 0u);

    RefHandle<TutorialController> locked = rig_.controller("LockedBoard.xml");
    locked->start(0);
    auto* lockedSkip = static_cast<ControlNode*>(skipButton(locked.get()));
    EXPECT_FALSE(lockedSkip->isVisible());
    (void)rig_.cues().take();
    locked->handleEvent(makeRef<CEventSceneControlClicked>(lockedSkip).get());
    EXPECT_FALSE(locked->isSkipRequested());
    EXPECT_TRUE(locked->update(80));
    EXPECT_EQ(locked->hintIndex(), 0);
    EXPECT_EQ(rig_.cues().take(), (std::vector<std::string>{"ButtonMissed"}));
    locked->stop();
    c->stop();
}

TEST_F(TutorialControllerTest, SkippingTipsEndsTheHintAndPassesOverLaterTips) {
    RefHandle<TutorialController> c = rig_.controller("Tips.xml");
    c->start(0);
    EXPECT_TRUE(c->update(20));
    EXPECT_EQ(c->hintIndex(), 0);
    c->skipTips();
    EXPECT_TRUE(c->update(20));
    EXPECT_EQ(c->hintIndex(), 2) << "the tip after it is passed over";
    EXPECT_TRUE(c->update(20));
    EXPECT_EQ(c->hintIndex(), 4);
    EXPECT_FALSE(c->update(20));
}

TEST_F(TutorialControllerTest, AStoppedControllerEndsQuietlyAndAForgottenOneLeavesNoListener) {
    rig_.makeLevel();
    RefHandle<TutorialController> c = rig_.controller("Board.xml");
    c->start(0);
    EXPECT_TRUE(window(c.get(), "TutorialWindow")->isVisible());
    c->stop();
    EXPECT_TRUE(c->isStopped());
    EXPECT_FALSE(c->update(20));
    EXPECT_FALSE(c->update(20));
    EXPECT_EQ(c->window(NameId("TutorialWindow")), nullptr);
    EXPECT_TRUE(rig_.above->take().empty()) << "stopping posts no end";
    EXPECT_TRUE(rig_.below->take().empty());

    // An owner that never stops its controller: the device must not call
    // it once it is gone (the sanitizer sees a call into freed memory).
    RefHandle<TutorialController> forgotten = rig_.controller("Board.xml");
    forgotten->start(0);
    rig_.uiParent()->removePreHandler(forgotten.get());
    forgotten = nullptr;
    RefHandle<CEvent> move = makeRef<CEventInputMouseMove>(10, 10);
    (void)rig_.context()->device()->postEvent(move.get());
    RefHandle<CEvent> click = makeRef<CEventSceneControlClicked>(rig_.control("Board"));
    (void)rig_.context()->device()->postEvent(click.get());
    rig_.run(100);
    // A controller that is stopped twice, or never started, is fine too.
    c->stop();
    RefHandle<TutorialController> idle = rig_.controller("Board.xml");
    idle->stop();
}

TEST_F(TutorialControllerTest, OnTheUiTimerTheOwnerSeesTheEndAndTheWindowsGo) {
    rig_.makeLevel();
    RefHandle<TutorialController> c = rig_.controller("Board.xml");
    c->start(0);
    rig_.drive(c.get());
    rig_.run(100);
    EXPECT_EQ(c->hintIndex(), 0);
    EXPECT_FALSE(rig_.click(rig_.control("Board")));
    rig_.run(40);
    EXPECT_EQ(c->hintIndex(), 1);
    EXPECT_TRUE(rig_.click(rig_.control("Board")));
    rig_.run(20);
    EXPECT_EQ(rig_.above->take(), (std::vector<std::string>{"4142"}));
    rig_.run(40);
    EXPECT_TRUE(c->isStopped());
    EXPECT_EQ(c->window(NameId("TutorialWindow")), nullptr);
}

TEST_F(TutorialControllerTest, AVoicedHintEndsItsStopDelayAfterTheVoiceAndAWaitingOneWaits) {
    RefHandle<TutorialController> c = rig_.controller("Voice.xml");
    c->voiceEnabled = true;
    c->autoAdvance = true;
    c->start(0);
    (void)rig_.cues().take();
    const GGlobalConfig& config = tutorialGlobalConfig();
    ASSERT_EQ(config.speechSoundStartDelay, 200);
    ASSERT_EQ(config.speechSoundStopDelay, 500);
    // The voice starts 200 ms after the window; the key's percent signs go.
    EXPECT_EQ(c->pendingVoice(), stringw(u"%Hint_Voice%"));
    EXPECT_TRUE(c->update(190));
    EXPECT_TRUE(rig_.cues().take().empty());
    EXPECT_TRUE(c->update(10));
    EXPECT_EQ(rig_.cues().take(), (std::vector<std::string>{"Hint_Voice"}));
    ASSERT_NE(c->voiceCue(), nullptr);
    EXPECT_EQ(c->displayCountdown(), -1);
    // The voice plays on as long as it likes.
    EXPECT_TRUE(c->update(5000));
    EXPECT_EQ(c->hintIndex(), 0);
    // Its end comes back through the device; the hint ends 500 ms later.
    ASSERT_TRUE(rig_.cues().finish("Hint_Voice"));
    rig_.step(10);
    EXPECT_EQ(c->voiceStopCountdown(), 500);
    EXPECT_TRUE(c->update(490));
    EXPECT_EQ(c->hintIndex(), 0);
    EXPECT_TRUE(c->update(10));
    EXPECT_EQ(c->hintIndex(), 1);

    // The same voice on a hint that waits for the board: it waits.
    EXPECT_TRUE(c->update(200));
    ASSERT_TRUE(rig_.cues().finish("Hint_Voice"));
    rig_.step(10);
    EXPECT_TRUE(c->update(2000));
    EXPECT_TRUE(c->isTextDone());
    EXPECT_EQ(c->hintIndex(), 1);
    EXPECT_FALSE(rig_.click(rig_.control("Board")));
    EXPECT_TRUE(c->update(20));
    EXPECT_EQ(c->hintIndex(), 2);

    // No cue for this text: its reading time (57 characters, 4 s at least)
    // counts from the tick at which the voice was due, that tick included.
    (void)rig_.cues().take();
    EXPECT_TRUE(c->update(200));
    EXPECT_TRUE(rig_.cues().take().empty());
    EXPECT_EQ(c->voiceCue(), nullptr);
    EXPECT_EQ(c->displayCountdown(), 4000 - 200);
    EXPECT_TRUE(c->update(3790));
    EXPECT_EQ(c->hintIndex(), 2);
    EXPECT_TRUE(c->update(10));
    EXPECT_FALSE(c->update(20));
}

TEST_F(TutorialControllerTest, WithoutVoiceAutoAdvanceNeverEndsAHint) {
    RefHandle<TutorialController> c = rig_.controller("Voice.xml");
    c->autoAdvance = true;
    c->start(0);
    EXPECT_EQ(c->voiceStartCountdown(), -1);
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(c->update(200));
    EXPECT_FALSE(c->isTextDone());
    EXPECT_EQ(c->hintIndex(), 0);
    c->stop();
}

TEST_F(TutorialControllerTest, DelaysOfNothingStillRunOutAndAHintBeforeTheFirstIsTheFirst) {
    // A configuration that gives no delay: the voice starts, and the hint
    // ends, at the next tick rather than never.
    GGlobalConfig* config = rig_.context()->app()->globalConfig();
    config->speechSoundStartDelay = 0;
    config->speechSoundStopDelay = -5;
    RefHandle<TutorialController> c = rig_.controller("Voice.xml");
    c->voiceEnabled = true;
    c->autoAdvance = true;
    c->start(-3);
    EXPECT_EQ(c->hintIndex(), 0);
    (void)rig_.cues().take();
    EXPECT_TRUE(c->update(10));
    EXPECT_EQ(rig_.cues().take(), (std::vector<std::string>{"Hint_Voice"}));
    ASSERT_TRUE(rig_.cues().finish("Hint_Voice"));
    rig_.step(10);
    EXPECT_EQ(c->voiceStopCountdown(), 1);
    EXPECT_TRUE(c->update(10));
    EXPECT_EQ(c->hintIndex(), 1);
    c->stop();
    // A first hint past the last ends the script at once.
    RefHandle<TutorialController> late = rig_.controller("Board.xml");
    late->start(9);
    EXPECT_FALSE(late->window(NameId("TutorialWindow"))->isVisible());
    EXPECT_FALSE(late->update(20));
    late->stop();
}

TEST_F(TutorialControllerTest, EachControllerHearsTheEndOfItsOwnVoiceOnly) {
    RefHandle<TutorialController> first = rig_.controller("Voice.xml");
    RefHandle<TutorialController> second = rig_.controller("Voice.xml");
    for (TutorialController* c : {first.get(), second.get()}) {
        c->voiceEnabled = true;
        c->autoAdvance = true;
        c->start(0);
        EXPECT_TRUE(c->update(200));
        ASSERT_NE(c->voiceCue(), nullptr);
    }
    ASSERT_NE(first->voiceCue(), second->voiceCue());
    // Whichever of the two the device asks first, each gets its own end.
    ASSERT_TRUE(rig_.cues().finish("Hint_Voice"));
    rig_.step(10);
    ASSERT_TRUE(rig_.cues().finish("Hint_Voice"));
    rig_.step(10);
    EXPECT_EQ(first->voiceStopCountdown(), 500);
    EXPECT_EQ(second->voiceStopCountdown(), 500);
    // A cue that is nobody's voice is left to the other listeners.
    RefHandle<SoundCue> stranger = makeRef<SoundCue>(NameId("Stranger"));
    EXPECT_FALSE(first->handleEvent(makeRef<CEventSoundCueFinished>(stranger.get()).get()));
    EXPECT_TRUE(first->handleEvent(makeRef<CEventSoundCueFinished>(first->voiceCue()).get()));
    first->stop();
    second->stop();
}

TEST_F(TutorialControllerTest, AVoiceKeyBetweenPercentSignsNamesItsCue) {
    rig_.cues().add("%X");
    const struct {
        const char* text;
        const char* cue;
    } cases[] = {{"%Hint_Voice%", "Hint_Voice"}, {"%X", "%X"}, {"Hint_Voice", "Hint_Voice"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        RefHandle<TutorialController> c =
            makeRef<TutorialController>(rig_.uiParent(), rig_.templates(), nullptr, nullptr, nullptr);
        c->loadCodedHint(fromUtf8(k.text), nullptr);
        c->voiceEnabled = true;
        c->start(0);
        EXPECT_TRUE(window(c.get(), "TutorialWindowSmall")->isVisible());
        (void)rig_.cues().take();
        EXPECT_TRUE(c->update(200));
        EXPECT_EQ(rig_.cues().take(), (std::vector<std::string>{k.cue}));
        // The voice goes with its controller.
        c->stop();
        c = nullptr;
        rig_.step(400);
        EXPECT_FALSE(rig_.sounds()->isCuePlaying(NameId(k.cue)));
    }
}

TEST_F(TutorialControllerTest, AHintsRequestsPauseAndResumeARealLevel) {
    GGameLevelScene* level = rig_.makeLevel();
    RefHandle<GameEventLog> heard = makeRef<GameEventLog>();
    level->addPreHandler(heard.get());
    RefHandle<TutorialController> c = rig_.controller("Requests.xml");
    c->start(0);
    // Paused while the first window waits for its click.
    EXPECT_EQ(heard->take(), (std::vector<std::string>{"4134 true"}));
    EXPECT_TRUE(level->isPaused());
    EXPECT_TRUE(c->update(500));
    EXPECT_TRUE(level->isPaused());
    EXPECT_TRUE(rig_.click(rig_.control("Board")));
    EXPECT_TRUE(c->update(20));
    // Resumed when the hint ends; the next asks for a resume itself.
    EXPECT_EQ(heard->take(), (std::vector<std::string>{"4134 false", "4134 false"}));
    EXPECT_FALSE(level->isPaused());
    // Its modifier comes when it ends, at 1.0 without a value; the next hint
    // stops the clock, and its broken building goes out at its first tick,
    // which ends it.
    EXPECT_TRUE(rig_.click(rig_.control("Board")));
    EXPECT_TRUE(c->update(20));
    EXPECT_EQ(heard->take(), (std::vector<std::string>{"4137 1 BuildTimeM", "4135 true"}));
    EXPECT_TRUE(level->clock().isClockStopped());
    EXPECT_TRUE(c->update(20));
    EXPECT_EQ(heard->take(), (std::vector<std::string>{"4131"}));
    EXPECT_EQ(c->hintIndex(), 3);
    EXPECT_TRUE(c->update(20));
    EXPECT_EQ(heard->take(), (std::vector<std::string>{"4141", "4137 0.5 OnRoadTimeM", "4135 false"}));
    EXPECT_FALSE(level->clock().isClockStopped());
    // A clock stop alone waits for ever.
    EXPECT_TRUE(c->update(10000));
    EXPECT_EQ(c->hintIndex(), 4);
    EXPECT_TRUE(heard->take().empty());
    c->stop();
}

}  // namespace
}  // namespace game::test
