// The scene manager: the event queue's order, navigation forward and back
// with timed transitions, input held back during a transition, retiring
// scenes safely from inside their own callbacks, and one frame drawn into
// the recording driver.
#include "engine/device/cursor_control.h"
#include "engine/platform/cursor_services.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_node.h"
#include "tests/scene/scene_rig.h"
#include "tests/support/log_capture.h"
#include "tests/support/manual_clock.h"
#include "tests/support/recording_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace kyr {
namespace {

using test::addStates;
using test::HitBox;
using test::named;
using test::nameOf;
using test::SceneRig;

// ---- The queue ----

class TagEvent : public EventKind<EventId::GameFirst, CEvent> {
public:
    // The Game category must match the one TagSink registers with, since the sink is offered
    // events by category.
    explicit TagEvent(int tag_) : EventKind(EventCategory::Game), tag(tag_) {}
    int tag;
};

// Notes the tags it is handed; a tag listed in `reactions` makes it post
// further tags while it is being delivered.
class TagSink : public EventReceiver {
public:
    // Both pointers are borrowed: the tests declare the manager's rig and the log before the sink,
    // so they outlive it.
    TagSink(SceneManager* manager_, std::vector<int>* log_) : EventReceiver(EventCategory::Game), manager(manager_), log(log_) {}

    // The cast below is unchecked. It relies on each Game event sent to this sink being a
    // TagEvent, so a test that posts another Game event here needs a type check first.
    bool handleEvent(CEvent* event) override {
        const int tag = static_cast<TagEvent*>(event)->tag;
        // Logged before the reactions are posted, so the log shows delivery order even when a
        // delivery causes further ones.
        log->push_back(tag);
        for (const auto& [on, posts] : reactions) {
            if (on != tag) continue;
            // Posts go out in list order. With {10, 11}, 10 is queued first and 11 second; each
            // goes to the front of what still waits, so 11 is delivered before 10.
            for (int next : posts) manager->queueEvent(this, RouteMode::Self, makeRef<TagEvent>(next).get());
        }
        return true;
    }

    // Needed because a reaction posts back into the same queue that is delivering the current
    // event.
    SceneManager* manager;
    std::vector<int>* log;
    std::vector<std::pair<int, std::vector<int>>> reactions;

protected:
    ~TagSink() override = default;
};

// Outside delivery a post goes to the back of the queue; during delivery it goes to the front. The
// third case traces both: 1 is delivered with 2 waiting, its handler posts 10 then 11, leaving 11,
// 10, 2; delivering 11 posts 20 in front, leaving 20, 10, 2. The log ends as 1, 11, 20, 10, 2.
TEST(SceneManagerQueue, FirstInFirstOutBetweenTicksAndPostsDuringDeliveryGoNext) {
    struct Case {
        const char* name;
        std::vector<int> posted;
        std::vector<std::pair<int, std::vector<int>>> reactions;
        std::vector<int> delivered;
    };
    const std::vector<Case> cases = {
        {"outside delivery the queue is FIFO", {1, 2, 3}, {}, {1, 2, 3}},
        {"two posts from one handler come next, the last first", {1, 2, 3}, {{1, {10, 11}}}, {1, 11, 10, 2, 3}},
        {"posts from a handler of a posted event nest the same way",
         {1, 2},
         {{1, {10, 11}}, {11, {20}}},
         {1, 11, 20, 10, 2}},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case, so that no queued event carries over into the next log or
        // count.
        SceneRig rig;
        std::vector<int> log;
        RefHandle<TagSink> sink = makeRef<TagSink>(rig.manager.get(), &log);
        sink->reactions = c.reactions;
        // The event's handle is a temporary that dies with this statement, so the queue has to
        // hold a reference of its own until the tick.
        for (int tag : c.posted) rig.manager->queueEvent(sink.get(), RouteMode::Self, makeRef<TagEvent>(tag).get());
        EXPECT_TRUE(log.empty()) << c.name << ": nothing before the tick";
        rig.step(1);
        EXPECT_EQ(log, c.delivered) << c.name;
        EXPECT_EQ(rig.manager->getQueuedEventCount(), 0u) << c.name;
    }
}

// A queued event must keep its target alive. The test takes away each other owner of the node,
// then checks that the event still arrives and that the node goes right after.
TEST(SceneManagerQueue, ANodeReleasedWhileItsEventWaitsIsHeldUntilDelivered) {
    SceneRig rig;
    RefHandle<SceneNode> scene = named<SceneNode>("Scene");
    ASSERT_TRUE(rig.manager->setRootScene(scene.get()));
    // Drains what entering the root scene queued, so that the count of 1 further down is the tag
    // event alone.
    rig.step(1);
    RefHandle<ControlNode> doomed = named<ControlNode>("Doomed", scene.get());
    std::vector<int> log;
    RefHandle<TagSink> sink = makeRef<TagSink>(rig.manager.get(), &log);
    doomed->addPreHandler(sink.get());
    // A weak reference does not keep the node alive and reads false once the node is destroyed,
    // which lets the test observe its lifetime.
    WeakNodeRef watch(doomed.get());
    doomed->postEvent(doomed.get(), RouteMode::SelfThenUp, makeRef<TagEvent>(7).get());
    ASSERT_EQ(rig.manager->getQueuedEventCount(), 1u);
    // Together with the reset on the next line this removes the parent's and the test's ownership.
    // Only the waiting event can hold the node from here on.
    ASSERT_TRUE(scene->removeChild(doomed.get()));
    doomed = nullptr;
    EXPECT_TRUE(watch) << "the queue holds the node";
    rig.step(1);
    EXPECT_EQ(log, std::vector<int>{7});
    EXPECT_FALSE(watch) << "released once delivered";
}

// ---- Navigation ----

// Three scenes whose "Panel" plays every transition state for 100 ms, each
// with a button to click. Journals: the navigation events each scene is
// offered, and the transition halves reaching the manager.
struct NavRig : SceneRig {
    // A second owner beside the manager. A test that wants to see a scene destroyed must null its
    // entry here, and may then use raw pointers only while a weak reference still reads true.
    std::vector<RefHandle<SceneNode>> scenes;

    NavRig() {
        for (const char* name : {"A", "B", "C"}) {
            RefHandle<SceneNode> scene = named<SceneNode>(name);
            scene->setBounds({800, 600, 0});
            RefHandle<HitBox> panel = named<HitBox>("Panel", scene.get());
            // Entering forward plays NavTo and leaving forward NavFrom; going back plays
            // NavBackFrom on the scene left and NavBackTo on the one returned to. At 100 ms each,
            // a step of 120 runs past the end and a step of 30 stops midway.
            addStates(panel.get(), {"NavTo", "NavFrom", "NavBackFrom", "NavBackTo"}, 100);
            RefHandle<ControlNode> button = named<ControlNode>("Button", scene.get());
            RefHandle<HitBox> face = named<HitBox>("Face", button.get());
            // Gives the button an area that covers the point (10, 10) at which click() presses.
            face->setBounds({50, 50, 0});
            // Journal lines read as receiver, event number, then source and target of the
            // navigation with "-" for none: "A 45 ->A" is A entered from nothing, "A 45 A>-" is A
            // left for nothing.
            watch(scene.get(), {EventId::SceneNavigation, EventId::SceneNavigationFinished,
                                EventId::SceneNavigationStarted, EventId::SceneMessageBoxClosed});
            scenes.push_back(scene);
        }
        // The manager hears the end of each half, journalled with scene and state as in "Manager
        // 84 A:NavTo".
        watch(manager.get(), {EventId::SceneChildrenStateFinished});
    }

    SceneNode* scene(size_t i) const { return scenes[i].get(); }
    // The cast is unchecked and holds because the constructor makes each child named "Button" a
    // ControlNode.
    ControlNode* button(size_t i) const {
        return static_cast<ControlNode*>(scenes[i]->findChild(NameId("Button"), 1));
    }
    // The journal without the visual states of focus and hover, sorted when
    // the order between scenes is not fixed.
    std::vector<std::string> journal(bool sorted = false) {
        // Taking the journal also empties it, so each call returns just the lines added since the
        // last one. Tests call it with the result discarded to start from a clean slate.
        std::vector<std::string> out;
        for (const std::string& line : take()) {
            const size_t colon = line.find(':');
            // Keeps lines without a colon, such as "A 45 A>B", and those whose state begins with
            // "Nav", such as "Manager 84 B:NavTo". A finished state with another name is dropped.
            if (colon == std::string::npos || line.compare(colon + 1, 3, "Nav") == 0) out.push_back(line);
        }
        if (sorted) std::sort(out.begin(), out.end());
        return out;
    }
    // Tells whether a press reached the scene's button. The results of the input calls are
    // ignored; the button's own state is the evidence.
    bool click(size_t i) {
        (void)input(makeRef<CEventInputMouseLeftDown>(10, 10));
        // Has to be read between down and up, because the release ends the pressed state. The up
        // event is sent in either case, leaving the button ready for the next click.
        const bool pressed = button(i)->isPressed();
        (void)input(makeRef<CEventInputMouseLeftUp>(10, 10));
        return pressed;
    }
};

// Walks one full round trip, A to B and back to A, and checks at each stage the events,
// visibility, timers, focus and input. The stages build on each other, so a step moved or removed
// changes the expectations after it.
TEST(SceneManagerNavigation, ForwardAndBackPlayBothHalvesAndHoldInputMeanwhile) {
    NavRig rig;
    SceneNode* a = rig.scene(0);
    SceneNode* b = rig.scene(1);

    ASSERT_TRUE(rig.manager->setRootScene(a));
    // These two lines are there before the first tick: the start of a navigation is announced
    // inside the call, while its end needs ticks.
    EXPECT_EQ(rig.journal(), (std::vector<std::string>{"A 45 ->A", "A 47 ->A"}));
    EXPECT_EQ(rig.manager->getActiveScene(), a);
    EXPECT_TRUE(rig.manager->isInTransition(a));
    EXPECT_FALSE(rig.click(0)) << "no input while the root scene enters";
    rig.step(120);
    EXPECT_EQ(rig.journal(), std::vector<std::string>{"Manager 84 A:NavTo"});
    rig.step(1);
    EXPECT_EQ(rig.journal(), std::vector<std::string>{"A 46 ->A"});
    EXPECT_FALSE(rig.manager->isInTransition(a));
    EXPECT_TRUE(a->isFocused());
    EXPECT_TRUE(rig.click(0)) << "input reaches the entered scene";

    ASSERT_TRUE(a->navigate(b, false));
    // Going forward, the scene left hears both its events before the entered one hears its first.
    // Going back, further down, the two alternate. Neither journal is sorted, so both orders are
    // checked.
    EXPECT_EQ(rig.journal(), (std::vector<std::string>{"A 45 A>B", "A 47 A>B", "B 45 A>B", "B 47 A>B"}));
    EXPECT_EQ(rig.manager->getActiveScene(), b);
    EXPECT_EQ(b->getPreviousScene(), a);
    EXPECT_EQ(rig.manager->getChildren()[1], b) << "entered right after the scene it came from";
    EXPECT_EQ(rig.manager->getTransitions().size(), 2u) << "one record per half";
    EXPECT_FALSE(rig.manager->navigate(a, b)) << "the target is still entering";
    EXPECT_FALSE(rig.click(1)) << "no input during the transition";
    rig.step(120);
    EXPECT_EQ(rig.journal(true), (std::vector<std::string>{"Manager 84 A:NavFrom", "Manager 84 B:NavTo"}));
    rig.step(1);
    EXPECT_EQ(rig.journal(true), (std::vector<std::string>{"A 46 A>B", "B 46 A>B"}));
    // A scene left by going forward stays with the manager, hidden and with its timers stopped, so
    // that back() can return to it. A scene left by going back is retired instead.
    EXPECT_FALSE(a->isVisible()) << "left behind, hidden";
    EXPECT_FALSE(a->getTimerManager()->isRunning()) << "and stopped";
    EXPECT_TRUE(b->isFocused());
    EXPECT_TRUE(rig.click(1));

    // The argument counts the scenes to skip, so 0 returns to the direct predecessor and 1 would
    // go to the one before that.
    ASSERT_TRUE(b->back(0));
    EXPECT_EQ(rig.journal(), (std::vector<std::string>{"B 45 B>A", "A 45 B>A", "B 47 B>A", "A 47 B>A"}));
    // Visible and running again within the call, since A must play NavBackTo during the
    // transition.
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(a->getTimerManager()->isRunning());
    EXPECT_EQ(rig.manager->getActiveScene(), a);
    // Taken before the rig gives up its handle. After the next line only the manager side keeps B
    // alive, and the raw pointer b must not be used once this reads false.
    WeakNodeRef leaving(b);
    rig.scenes[1] = nullptr;
    EXPECT_FALSE(rig.click(0));
    rig.step(120);
    EXPECT_EQ(rig.journal(true), (std::vector<std::string>{"Manager 84 A:NavBackTo", "Manager 84 B:NavBackFrom"}));
    EXPECT_TRUE(leaving) << "retired, not yet dropped";
    rig.step(1);
    EXPECT_EQ(rig.journal(true), (std::vector<std::string>{"A 46 B>A", "B 46 B>A"}));
    EXPECT_FALSE(leaving) << "dropped at the end of the delivery";
    EXPECT_EQ(rig.manager->getChildren().size(), 1u);
    // B's timer manager went with B. Had the scene been dropped but its timers left behind, this
    // count would be 2 and the device's listener count 3.
    EXPECT_EQ(rig.manager->getSceneTimerCount(), 1u);
    EXPECT_EQ(rig.device->getListenerCount(), 2u) << "the queue's timers and A's";
    EXPECT_TRUE(rig.click(0));
}

// Navigating on from a scene that is still entering is allowed, unlike navigating to one. The
// running halves are finished on the spot instead of playing alongside the new ones.
TEST(SceneManagerNavigation, NavigatingOnFromAnEnteringSceneCutsItsEntryShort) {
    NavRig rig;
    SceneNode* a = rig.scene(0);
    SceneNode* b = rig.scene(1);
    SceneNode* c = rig.scene(2);
    ASSERT_TRUE(rig.manager->setRootScene(a));
    rig.step(120);
    rig.step(1);
    ASSERT_TRUE(rig.manager->navigate(a, b));
    // Leaves A's exit and B's entry 30 ms into their 100 ms, so both are still open when the next
    // navigation starts.
    rig.step(30);
    (void)rig.journal();
    ASSERT_TRUE(rig.manager->navigate(b, c));
    EXPECT_EQ(rig.journal(true), (std::vector<std::string>{"B 45 B>C", "B 47 B>C", "C 45 B>C", "C 47 B>C",
                                                           "Manager 84 A:NavFrom", "Manager 84 B:NavTo"}))
        << "B's entry and A's exit end at once";
    // Two records, not four: those of A to B are gone before B to C adds its own.
    EXPECT_EQ(rig.manager->getTransitions().size(), 2u);
    rig.step(120);
    rig.step(1);
    EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(rig.manager->getActiveScene(), c);
    EXPECT_TRUE(rig.manager->getTransitions().empty());
}

// Skipping a scene on the way back must free it without playing a transition for it, while the
// scene being left still plays its exit. The chain here is A, B, C, and back(1) from C lands on A.
TEST(SceneManagerNavigation, BackTwoStepsRetiresTheSceneBetweenAtOnce) {
    NavRig rig;
    SceneNode* a = rig.scene(0);
    ASSERT_TRUE(rig.manager->setRootScene(a));
    rig.step(120);
    ASSERT_TRUE(rig.manager->navigate(a, rig.scene(1)));
    rig.step(120);
    ASSERT_TRUE(rig.manager->navigate(rig.scene(1), rig.scene(2)));
    rig.step(120);
    rig.step(1);
    WeakNodeRef between(rig.scene(1));
    WeakNodeRef top(rig.scene(2));
    // Stays valid after the rig's handle is cleared, as long as C plays its exit; it is last used
    // before the final two steps.
    SceneNode* c = rig.scene(2);
    rig.scenes[1] = nullptr;
    rig.scenes[2] = nullptr;

    // The refused call has to leave the chain as it was, since the next call walks the same chain
    // successfully.
    EXPECT_FALSE(c->back(5)) << "more steps than the chain holds";
    ASSERT_TRUE(c->back(1));
    EXPECT_EQ(rig.manager->getRetiredSceneCount(), 1u) << "B at once";
    // B is taken out of the chain at once, so C's predecessor is already A although B itself still
    // waits to be dropped.
    EXPECT_EQ(c->getPreviousScene(), a);
    rig.step(1);
    EXPECT_FALSE(between) << "B dropped at the first delivery";
    EXPECT_TRUE(top) << "C still plays NavBackFrom";
    rig.step(120);
    rig.step(1);
    EXPECT_FALSE(top);
    EXPECT_EQ(rig.manager->getActiveScene(), a);
    EXPECT_TRUE(a->isVisible());
}

// Removing the root plays no exit state: the active scene is null immediately and a single 1 ms
// tick is enough to release the old one. The rig still holds A, which makes it possible to ask A
// for its timer manager afterwards.
TEST(SceneManagerNavigation, ARootOfNothingEmptiesTheManagerAtTheNextDelivery) {
    NavRig rig;
    ASSERT_TRUE(rig.manager->setRootScene(rig.scene(0)));
    rig.step(120);
    rig.step(1);
    (void)rig.journal();
    ASSERT_TRUE(rig.manager->setRootScene(nullptr));
    EXPECT_EQ(rig.journal(), (std::vector<std::string>{"A 45 A>-", "A 47 A>-"}));
    EXPECT_EQ(rig.manager->getActiveScene(), nullptr);
    EXPECT_EQ(rig.manager->getChildren().size(), 1u) << "kept until the delivery";
    rig.step(1);
    EXPECT_TRUE(rig.manager->getChildren().empty());
    EXPECT_EQ(rig.manager->getSceneTimerCount(), 0u);
    // The remaining listener is the queue's timer manager; the scene's own has left the device.
    EXPECT_EQ(rig.device->getListenerCount(), 1u);
    EXPECT_EQ(rig.scene(0)->getTimerManager(), nullptr) << "the scene keeps no pointer to a released manager";
    EXPECT_FALSE(rig.input(makeRef<CEventInputMouseLeftDown>(10, 10)));
}

// The scene that is already the root, set again, is refused with a log
// line: retired with the others it would leave the manager empty and deaf.
TEST(SceneManagerNavigation, TheSameRootSetTwiceIsRefusedAndKeepsTheScene) {
    NavRig rig;
    SceneNode* a = rig.scene(0);
    ASSERT_TRUE(rig.manager->setRootScene(a));
    rig.step(120);
    rig.step(1);
    // Shows that input works before the refused call, so that the same click afterwards proves
    // nothing was lost.
    ASSERT_TRUE(rig.click(0));
    (void)rig.journal();
    test::LogCapture log;
    EXPECT_FALSE(rig.manager->setRootScene(a));
    EXPECT_TRUE(log.hasLine(
        "WRN: Refused to set a scene the scene manager already holds as its root scene: A"));
    EXPECT_TRUE(rig.journal().empty()) << "the scene heard of no navigation";
    // Two steps give a wrongly retired scene the delivery at which it would be dropped, and more
    // time than any transition state takes.
    rig.step(1);
    rig.step(120);
    ASSERT_EQ(rig.manager->getChildren().size(), 1u);
    EXPECT_EQ(rig.manager->getActiveScene(), a);
    EXPECT_EQ(rig.manager->getRetiredSceneCount(), 0u);
    EXPECT_TRUE(rig.click(0)) << "input still reaches it";

    // A scene it holds but does not show is refused alike.
    ASSERT_TRUE(rig.manager->navigate(a, rig.scene(1)));
    rig.step(120);
    rig.step(1);
    EXPECT_FALSE(rig.manager->setRootScene(a));
    // A retired scene goes at a delivery, so the child count means something only after this tick.
    rig.step(1);
    EXPECT_EQ(rig.manager->getChildren().size(), 2u);
    EXPECT_EQ(rig.manager->getActiveScene(), rig.scene(1));
}

// Removes the source scene during its exit. The target keeps no strong hold on its predecessor, so
// it must cope with the predecessor vanishing: the entry still completes, input returns, and
// back() has nowhere to go.
TEST(SceneManagerNavigation, ASceneThatDiesIsNoLongerReachedAsPreviousScene) {
    NavRig rig;
    SceneNode* a = rig.scene(0);
    SceneNode* b = rig.scene(1);
    ASSERT_TRUE(rig.manager->setRootScene(a));
    rig.step(120);
    rig.step(1);
    ASSERT_TRUE(rig.manager->navigate(a, b));
    // The scene left behind goes while its exit still plays; what the queue
    // holds for it goes with the next delivery.
    WeakNodeRef gone(a);
    rig.scenes[0] = nullptr;
    // The last valid use of the raw pointer a. The manager's reference keeps the scene alive up to
    // this call, and the next delivery releases the rest.
    ASSERT_TRUE(rig.manager->removeChild(a));
    rig.step(1);
    ASSERT_FALSE(gone);
    EXPECT_EQ(b->getPreviousScene(), nullptr);
    rig.step(120);
    rig.step(1);
    const std::vector<std::string> lines = rig.journal();
    // Searched for rather than compared whole, because the journal was not emptied since the
    // navigation began and holds its earlier lines too.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "B 46 ->B"), lines.end())
        << "the entry ends with the dead scene read as null";
    EXPECT_FALSE(rig.manager->isInTransition(b)) << "the exit that can never end does not hold the scene";
    EXPECT_TRUE(rig.click(1));
    EXPECT_FALSE(b->back(0));
}

// ---- Retiring a scene from inside its own callbacks ----

// Runs `action` once when offered an event of type `on`.
class Trigger : public EventReceiver {
public:
    // All category bits are set, so events of each category are offered and the type alone
    // decides.
    Trigger(u32 on_, std::function<void()> action_) : EventReceiver(0xFFFFFFFFu), on(on_), action(std::move(action_)) {}
    bool handleEvent(CEvent* event) override {
        if (event->typeId() == on && action) {
            // The action is moved out and the member cleared before it runs, because the action
            // may deliver events itself and bring a matching one back here. The explicit null is
            // needed: a moved-from std::function is left in an unspecified state.
            auto run = std::move(action);
            action = nullptr;
            run();
        }
        // The trigger only observes and reports the event as not handled, even when its action has
        // run.
        return false;
    }
    u32 on;
    std::function<void()> action;

protected:
    ~Trigger() override = default;
};

// The scene's handler replaces the scene it belongs to. The manager must keep the old scene until
// the outermost delivery has ended, even if the handler asks for a nested delivery and an explicit
// drop.
TEST(SceneManagerRetiring, AReplacedSceneOutlivesTheHandlerThatReplacedIt) {
    SceneRig rig;
    RefHandle<SceneNode> first = named<SceneNode>("First");
    RefHandle<SceneNode> second = named<SceneNode>("Second");
    SceneNode* raw = first.get();
    WeakNodeRef watch(raw);
    bool aliveInside = false;
    std::string nameInside;
    // A failing ASSERT inside the lambda leaves only the lambda, so the checks after the tick run
    // regardless. They then fail too, since aliveInside keeps its initial false.
    RefHandle<Trigger> trigger = makeRef<Trigger>(EventId::SceneNavigationFinished, [&] {
        ASSERT_TRUE(rig.manager->setRootScene(second.get()));
        rig.manager->deliverQueuedEvents();  // a nested delivery must not drop the scene yet
        rig.manager->dropRetiredScenes();    // nor may an explicit drop while its handler runs
        aliveInside = static_cast<bool>(watch);
        // Reads through the raw pointer on purpose, to touch the node's memory after both attempts
        // to drop it. The name is copied, so the comparison below does not depend on the node.
        nameInside = raw->getName().str().c_str();
    });
    first->addPreHandler(trigger.get());
    ASSERT_TRUE(rig.manager->setRootScene(first.get()));
    // From here the test has no strong handle, and the manager decides alone how long the scene
    // lives.
    first = nullptr;
    rig.step(1);
    EXPECT_TRUE(aliveInside);
    EXPECT_EQ(nameInside, "First");
    EXPECT_FALSE(watch) << "gone once the delivery is over";
    EXPECT_EQ(rig.manager->getActiveScene(), second.get());
}

// Here the scene retires during its own timer tick, outside event delivery. In the test before,
// the delivery in progress dropped the scene at its end within one step; this case takes a second
// step.
TEST(SceneManagerRetiring, ASceneRemovedFromItsOwnTimerCallbackGoesAtTheNextDelivery) {
    SceneRig rig;
    RefHandle<SceneNode> first = named<SceneNode>("First");
    ASSERT_TRUE(rig.manager->setRootScene(first.get()));
    rig.step(1);
    SceneNode* raw = first.get();
    WeakNodeRef watch(raw);
    RefHandle<test::RecordingTimerClient> client = makeRef<test::RecordingTimerClient>();
    bool visibleInside = false;
    client->onCall = [&](u32) {
        EXPECT_TRUE(rig.manager->setRootScene(nullptr));
        // Runs while the scene's timer manager is still ticking this client, so destroying the
        // scene inside setRootScene would leave both this read and the tick working on freed
        // memory.
        visibleInside = raw->isVisible();
        return false;
    };
    raw->getTimerManager()->addClient(client.get());
    first = nullptr;
    rig.step(1);
    EXPECT_TRUE(visibleInside);
    EXPECT_TRUE(watch) << "retired during its timer's tick, dropped later";
    rig.step(1);
    EXPECT_FALSE(watch);
}

// The factory table is global. It is emptied first so the null result does not depend on earlier
// tests, and emptied again after use so later tests find nothing registered.
TEST(SceneManagerDevice, TheDeviceMakesManagersOverItselfOnceRegistered) {
    RefHandle<EngineDevice> device = makeRef<EngineDevice>(DeviceCreationRecord());
    deviceFactories().sceneManager = nullptr;
    EXPECT_EQ(device->createSceneManager(), nullptr);
    registerSceneManagerFactory();
    // createSceneManager returns a raw pointer that already carries a reference. adopt() takes
    // that one over without adding another, which is why the count below is 1.
    RefHandle<SceneManager> manager = RefHandle<SceneManager>::adopt(device->createSceneManager());
    deviceFactories().sceneManager = nullptr;
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->getDevice(), device.get());
    EXPECT_EQ(manager->getReferenceCount(), 1);
    EXPECT_EQ(manager->getResourceKey(), ResourceKey(nullptr, stringw()));
    EXPECT_EQ(manager->categoryMask, 0x10AFu);
    RefHandle<SceneNode> scene = named<SceneNode>("Scene");
    ASSERT_TRUE(manager->setRootScene(scene.get()));
    // One listener, not two as in the rig: this manager was given no timer manager for its queue.
    EXPECT_EQ(device->getListenerCount(), 1u) << "the scene's timer manager listens to the device";
    // The only reference goes, so the manager is destroyed while the scene lives on. The scene's
    // link to its timer manager has to be cleared, or it would dangle.
    manager = nullptr;
    EXPECT_EQ(device->getListenerCount(), 0u) << "and leaves with the manager";
    EXPECT_EQ(scene->getTimerManager(), nullptr);
}

// The using declaration makes the inherited setCursorControl public, so the test can install a
// cursor control of its own.
class CursorDevice : public EngineDevice {
public:
    CursorDevice() : EngineDevice(DeviceCreationRecord()) {}
    using EngineDevice::setCursorControl;

protected:
    ~CursorDevice() override = default;
};

// A cursor that does not move sends no move event, so a scene that appears beneath it must be told
// where it rests. Otherwise the button would show no hover until the next movement.
TEST(SceneManagerDevice, AnEnteredSceneHearsWhereTheCursorRests) {
    // The cursor state is shared by the process; it is reset before and after so that the position
    // set here does not reach other tests.
    platform::resetCursorState();
    RefHandle<CursorDevice> device = makeRef<CursorDevice>();
    device->setCursorControl(makeRef<CCursorControl>(WindowHandle{7}));
    // The button sits at (100, 100) with a 50 by 50 face, so (120, 120) lies inside it.
    device->getCursorControl()->setPosition(IntPoint{120, 120});
    RefHandle<CTimerManager> queueTimers = makeRef<CTimerManager>();
    RefHandle<SceneManager> manager = makeRef<SceneManager>(test::plainKey(), device.get());
    manager->setTimerManager(queueTimers.get());
    RefHandle<SceneNode> scene = named<SceneNode>("Scene");
    RefHandle<ControlNode> button = named<ControlNode>("Button", scene.get());
    button->setPosition({100, 100, 0});
    named<HitBox>("Face", button.get())->setBounds({50, 50, 0});
    ASSERT_TRUE(manager->setRootScene(scene.get()));
    // Brings the button's world position up to date before the hit test. The hover check after it
    // shows that this alone changes nothing.
    manager->updateWorldTransform();
    EXPECT_FALSE(button->isHovered());
    // Ticks the queue by hand, as this timer manager is driven by the test. The scene has no
    // transition states, so its entry is over at the first delivery.
    queueTimers->tick(1);
    EXPECT_TRUE(button->isHovered()) << "the control under the resting cursor gains hover";
    manager->setTimerManager(nullptr);
    platform::resetCursorState();
}

// ---- Drawing ----

// Adds one quad whose colour is its number and notes the scissor state.
class DrawItem : public BaseNode {
public:
    DrawItem(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager) : BaseNode(key, parent, sceneManager) {}

    // Adds this node alone and does not descend, so children placed under a DrawItem would not be
    // drawn.
    void collectRenderItems(array<RenderItem>& list) override {
        if (!isVisible()) return;
        // Must come before the depth is read, or the frame would be sorted by the node's old
        // position.
        updateIfDirty();
        list.push_back(RenderItem{this, 0, getWorldDepth()});
    }
    void render(IGraphicsDriver* driver) override {
        QuadRecord quad;
        quad.material = &sharedMaterial();
        // The number survives as a colour in the recorded vertices, which lets a test tell whose
        // quad opened a draw.
        for (DriverVertex& v : quad.vertices) v.colour = color(number);
        driver->getQuadBatch()->addQuad(quad);
        // Read at the moment of drawing, so the log shows the scissor each item was drawn under,
        // not the state before or after the frame.
        const IntRect r = driver->getScissorRect();
        log->push_back(nameOf(this) + (driver->isScissorEnabled() ? " clipped " + std::to_string(r.x0) + "," +
                                                                          std::to_string(r.y0) + "," +
                                                                          std::to_string(r.x1) + "," +
                                                                          std::to_string(r.y1)
                                                                    : ""));
    }

    // One material shared by all items, because quads can join in a batch only if their materials
    // agree. Being static, it also outlives the pointers that quads keep to it.
    static const Material& sharedMaterial() {
        static const Material material;
        return material;
    }

    u32 number = 0;
    // Borrowed, and used without a check in render(), so it must be set before the node's first
    // frame.
    std::vector<std::string>* log = nullptr;

protected:
    ~DrawItem() override = default;
};

// Checks one frame from two sides: the items' own log gives the order, and the driver's record
// gives the batching and the scissor. The box at depth 2 splits the frame, since its children need
// a different scissor.
TEST(SceneManagerRendering, AFrameDrawsItemsInDepthOrderInOneBatchWithTheScissorRestored) {
    SceneRig rig;
    rig.manager->setDepthSortEnabled(true);
    RefHandle<test::RecordingDriver> driver = makeRef<test::RecordingDriver>();
    RefHandle<SceneNode> scene = named<SceneNode>("Scene");
    std::vector<std::string> drawn;
    // Depths with ties, in child order: the ties keep their child order
    // (the engine's heap sort alone would not).
    struct Item {
        const char* name;
        f32 depth;
    };
    // Sorted by depth with ties in child order, these give b, d, g at 1, then e at 3, then a, c, f
    // at 5. The box added below falls between g and e.
    const std::vector<Item> items = {{"a", 5}, {"b", 1}, {"c", 5}, {"d", 1}, {"e", 3}, {"f", 5}, {"g", 1}};
    u32 number = 1;
    for (const Item& item : items) {
        RefHandle<DrawItem> node = named<DrawItem>(item.name, scene.get());
        node->setPosition({0, 0, item.depth});
        // Numbers run on across both loops: a to g take 1 to 7, then x takes 8 and y 9.
        node->number = number++;
        node->log = &drawn;
    }
    // A clipped control at depth 2 drawing its two children inside its
    // rectangle.
    RefHandle<ControlNode> box = named<ControlNode>("box", scene.get());
    // Position (10, 20) plus size (30, 40) gives the clip rectangle 10,20,40,60 that the log and
    // the driver record must show.
    box->setPosition({10, 20, 2});
    box->setBounds({30, 40, 0});
    box->setChildrenClipped(true);
    for (const char* name : {"x", "y"}) {
        RefHandle<DrawItem> node = named<DrawItem>(name, box.get());
        node->setPosition({0, 0, 0});
        node->number = number++;
        node->log = &drawn;
    }
    ASSERT_TRUE(rig.manager->setRootScene(scene.get()));
    rig.step(1);

    // By depth, ties in child order; the box's two children at equal depth
    // in their order too.
    const std::vector<std::string> expected = {
        "b", "d", "g", "x clipped 10,20,40,60", "y clipped 10,20,40,60", "e", "a", "c", "f"};
    // The heap sort alone would have told the ties apart otherwise.
    array<RenderItem> heap;
    // Feeds the plain heap sort the same nodes and depths in the same child order, so the two
    // results differ only by how ties are treated.
    for (BaseNode* node : scene->getChildren()) heap.push_back(RenderItem{node, 0, node->getPosition().Z});
    heap.sort();
    std::vector<std::string> heapOrder;
    for (const RenderItem& item : heap) heapOrder.push_back(nameOf(item.node));
    // Guards the test data: if someone edits the depths so that the heap sort happens to keep the
    // ties in order, the main check would no longer prove stability, and this line fails.
    ASSERT_NE(heapOrder, (std::vector<std::string>{"b", "d", "g", "box", "e", "a", "c", "f"}))
        << "the case must tell the heap sort from a stable one";
    // The number of x, the first child drawn inside the box.
    const u32 firstInner = 8u;

    // A known rectangle with the scissor off, different from the box's on both counts, so that the
    // restore checks after the frame can fail. The record is cleared last, leaving only this
    // frame's draws.
    driver->setScissorRect(IntRect{0, 0, 800, 600});
    driver->enableScissor(false);
    driver->clearRecord();
    rig.manager->render(driver.get());
    EXPECT_EQ(drawn, expected);

    // Three draws: the items before the clipped control, its children under
    // the scissor, the items after it.
    const std::vector<test::RecordedDraw>& draws = driver->draws();
    // At four vertices a quad, the draws hold b, d, g (12), x and y (8), and e, a, c, f (16). A
    // fourth draw would mean that a batch was broken without need.
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_FALSE(draws[0].scissorEnabled);
    EXPECT_EQ(draws[0].vertexCount, 12u);
    EXPECT_TRUE(draws[1].scissorEnabled);
    EXPECT_EQ(draws[1].scissor, (IntRect{10, 20, 40, 60}));
    EXPECT_EQ(draws[1].vertexCount, 8u);
    EXPECT_EQ(draws[1].vertices[0].colour.value, firstInner);
    EXPECT_FALSE(draws[2].scissorEnabled);
    EXPECT_EQ(draws[2].vertexCount, 16u);
    EXPECT_EQ(driver->getScissorRect(), (IntRect{0, 0, 800, 600}));
    EXPECT_FALSE(driver->isScissorEnabled());
    // Emptied after the frame so no node pointer lingers in the list, while the storage stays for
    // the next frame.
    EXPECT_TRUE(rig.manager->getRenderList().empty());
    EXPECT_GT(rig.manager->getRenderList().allocatedSize(), 0u) << "the list keeps its storage";

    // Without sorting, child order.
    rig.manager->setDepthSortEnabled(false);
    // Starts a second frame with the same scene. The box was added last, so without sorting its
    // children come after g.
    drawn.clear();
    rig.manager->render(driver.get());
    EXPECT_EQ(drawn, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "x clipped 10,20,40,60",
                                               "y clipped 10,20,40,60"}))
        << "children in order, the box's too";
}

// Nodes of equal depth are drawn in tree order, in the scene and inside a
// clipped control alike: a label after its background stays above it.
TEST(SceneManagerRendering, EqualDepthsKeepTheirTreeOrder) {
    SceneRig rig;
    rig.manager->setDepthSortEnabled(true);
    RefHandle<test::RecordingDriver> driver = makeRef<test::RecordingDriver>();
    RefHandle<SceneNode> scene = named<SceneNode>("Scene");
    std::vector<std::string> drawn;
    // The local handle ends with the lambda; the parent given to named() keeps the node. The
    // number stays 0, as this test looks only at the order.
    auto item = [&drawn](const char* name, BaseNode* parent, f32 depth) {
        RefHandle<DrawItem> node = named<DrawItem>(name, parent);
        node->setPosition({0, 0, depth});
        node->log = &drawn;
    };
    item("background", scene.get(), 1);
    item("label", scene.get(), 1);
    item("icon", scene.get(), 1);
    // Added last but with the lowest depth, so it must be drawn first. This shows that sorting is
    // on and that the ties do not keep their order merely because nothing was sorted.
    item("front", scene.get(), 0);
    RefHandle<ControlNode> box = named<ControlNode>("box", scene.get());
    box->setPosition({0, 0, 2});
    box->setBounds({10, 10, 0});
    box->setChildrenClipped(true);
    // Three equal depths inside the box check that its own children are ordered by the same rule
    // as the scene's.
    for (const char* name : {"p", "q", "r"}) item(name, box.get(), 0);
    ASSERT_TRUE(rig.manager->setRootScene(scene.get()));
    rig.step(1);
    rig.manager->render(driver.get());
    EXPECT_EQ(drawn, (std::vector<std::string>{"front", "background", "label", "icon", "p clipped 0,0,10,10",
                                               "q clipped 0,0,10,10", "r clipped 0,0,10,10"}));
}

}  // namespace
}  // namespace kyr
