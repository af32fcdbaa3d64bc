// The engine's event classes: type ids, categories, kind chains and payloads.
#include "engine/core/engine_events.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kyr {
namespace {

// One row of the table below: what an event class must report, and a way to build an instance of
// it.
struct EventCase {
    u32 id;
    u32 category;
    std::set<u32> kinds;  // besides its own id and 0
    // Returns a new event whose first reference belongs to the caller, so the result has to be
    // adopted by a handle.
    std::function<CEvent*()> make;
};

// E is named by the caller and the argument types are deduced, which is why the table passes typed
// values and typed null pointers.
template <class E, class... Args>
std::function<CEvent*()> maker(Args... args) {
    // The arguments are captured by value, so the function can outlive this call and build a fresh
    // event each time a test runs through the table.
    return [=] { return new E(args...); };
}

// One row per event class: id, category, the kinds above it, and a maker. Row 46 with {45, 8}
// means that the event answers to 46, 45, 8 and 0. A new event class needs its row here to be
// covered by the tests that walk the table.
const std::vector<EventCase>& catalogue() {
    // Null is enough for the payloads, since the tests that walk the table look at ids,
    // categories, kinds and names but not at what an event carries.
    ControlNode* const ctl = nullptr;
    SceneNode* const scene = nullptr;
    BaseNode* const node = nullptr;
    BaseListNode* const list = nullptr;
    // Built on the first call and shared by the tests afterwards; the null pointers above are
    // copied into the makers.
    static const std::vector<EventCase> cases = {
        {11, 1, {1}, maker<CEventDeviceVideoDriverDestroyed>()},
        {12, 1, {1}, maker<CEventDeviceVideoDriverCreated>(static_cast<IGraphicsDriver*>(nullptr))},
        {13, 1, {1}, maker<CEventDeviceAudioDriverDestroyed>()},
        {14, 1, {1}, maker<CEventDeviceAudioDriverCreated>(static_cast<IAudioDriver*>(nullptr))},
        {15, 1, {1}, maker<CEventDeviceDisplayChanged>(32, 800, 600)},
        {16, 1, {1}, maker<CEventDeviceWindowResized>(800, 600)},
        {19, 2, {2}, maker<CEventSystemFlowUpdate>(16u)},
        {20, 2, {2}, maker<CEventSystemFlowRender>()},
        {22, 2, {2}, maker<CEventSystemWindowFocus>(true)},
        {23, 2, {2}, maker<CEventSystemApplicationActivate>(true)},
        {24, 2, {2}, maker<CEventSystemFlowCloseRequest>()},
        {25, 2, {2}, maker<CEventSystemFlowWindowDestroyed>()},
        {26, 8, {5, 3}, maker<CEventInputMouseMove>(1, 2, 0u)},
        {27, 8, {5, 3}, maker<CEventInputMouseLeftDown>(1, 2, 0u)},
        {28, 8, {5, 3}, maker<CEventInputMouseRightDown>(1, 2, 0u)},
        {29, 8, {5, 3}, maker<CEventInputMouseMiddleDown>(1, 2, 0u)},
        {30, 8, {5, 3}, maker<CEventInputMouseLeftUp>(1, 2, 0u)},
        {31, 8, {5, 3}, maker<CEventInputMouseRightUp>(1, 2, 0u)},
        {32, 8, {5, 3}, maker<CEventInputMouseMiddleUp>(1, 2, 0u)},
        {36, 8, {5, 3}, maker<CEventInputMouseWheel>(1, 2, 0u, 1.5f)},
        {37, 4, {4, 3}, maker<CEventInputKeyDown>(u16{'a'}, 65u, false, false, false, false)},
        {38, 4, {4, 3}, maker<CEventInputKeyUp>(u16{'a'}, 65u, false, false, false, false)},
        {42, 32, {8}, maker<CEventSceneAttached>(static_cast<SceneManager*>(nullptr))},
        {43, 32, {8}, maker<CEventSceneTemplatesChanged>(static_cast<TemplateCollectionNode*>(nullptr))},
        {44, 32, {8}, maker<CEventSceneLanguageChanged>(0u)},
        {45, 32, {8}, maker<CEventSceneNavigation>(scene, scene, true)},
        {46, 32, {45, 8}, maker<CEventSceneNavigationFinished>(scene, scene, u8{1}, u8{0})},
        {47, 32, {45, 8}, maker<CEventSceneNavigationStarted>(scene, scene, true)},
        {48, 32, {8}, maker<CEventSceneMessageBoxClosed>(1u)},
        {49, 32, {8}, maker<CEventSceneTabChange>(node, node)},
        {50, 32, {49, 8}, maker<CEventSceneTabChangeFinished>(node, node)},
        {51, 32, {49, 8}, maker<CEventSceneTabChangeStarted>(node, node)},
        {53, 32, {52, 8}, maker<CEventSceneControlPressed>(ctl, ctl)},
        {55, 32, {54, 8}, maker<CEventSceneControlReleased>(ctl, ctl)},
        {56, 32, {8}, maker<CEventSceneControlHover>(ctl, ctl)},
        {57, 32, {56, 8}, maker<CEventSceneControlHoverGained>(ctl, ctl)},
        {58, 32, {8}, maker<CEventSceneControlUnhover>(ctl, ctl)},
        {59, 32, {58, 8}, maker<CEventSceneControlHoverLost>(ctl, ctl)},
        {60, 32, {8}, maker<CEventSceneControlFocus>(ctl, ctl)},
        {61, 32, {60, 8}, maker<CEventSceneControlFocusGained>(ctl, ctl)},
        {62, 32, {8}, maker<CEventSceneControlKillFocus>(ctl, ctl)},
        {63, 32, {62, 8}, maker<CEventSceneControlFocusLost>(ctl, ctl)},
        {65, 32, {64, 8}, maker<CEventSceneControlClickStarted>(ctl)},
        {66, 32, {8}, maker<CEventSceneControlActivate>(ctl)},
        {67, 32, {66, 8}, maker<CEventSceneControlClicked>(ctl)},
        {68, 32, {8}, maker<CEventSceneControlValueChanged>(ctl)},
        {69, 32, {8}, maker<CEventSceneListSelectionChanged>(list, 3)},
        {70, 32, {8}, maker<CEventSceneListItemClicked>(list, 3, NameId())},
        {71, 32, {8}, maker<CEventSceneListItemChecked>(list, 3, true)},
        {72, 32, {8}, maker<CEventSceneListItemHovered>(list, 3)},
        {73, 32, {8}, maker<CEventSceneListItemUnhovered>(list, 3)},
        {75, 32, {8}, maker<CEventSceneAnimatorFinished>(static_cast<Base*>(nullptr), 5u, u8{0})},
        {76, 32, {8}, maker<CEventSceneNodeStateStarted>(static_cast<NodeState*>(nullptr), NameId())},
        {77, 32, {8}, maker<CEventSceneNodeStateEnded>(static_cast<NodeState*>(nullptr), NameId(), false)},
        {78, 32, {8}, maker<CEventSceneNodeStateMissing>(node, NameId())},
        {80, 32, {8}, maker<CEventSceneNodeStateFinished>(node, NameId())},
        {82, 32, {8}, maker<CEventSceneChildrenStateStarted>(node, NameId())},
        {84, 32, {8}, maker<CEventSceneChildrenStateFinished>(node, NameId())},
        {88, 64, {9}, maker<CEventSoundCueFinished>(static_cast<SoundCue*>(nullptr))},
    };
    return cases;
}

TEST(EngineEvents, EveryEventHasItsIdCategoryAndKinds) {
    // Every event class reports this same text, so the name cannot tell events apart; typeId can.
    const stringw expectedName(u"#thisClassName");
    for (const EventCase& k : catalogue()) {
        // adopt takes over the reference the new event starts with instead of adding one, which is
        // why the count must read 1 here. A handle that added its own would leave 2, and the event
        // would never be freed.
        RefHandle<CEvent> event = RefHandle<CEvent>::adopt(k.make());
        EXPECT_EQ(event->getReferenceCount(), 1) << k.id;
        EXPECT_EQ(event->typeId(), k.id);
        EXPECT_EQ(event->category, k.category) << k.id;
        std::set<u32> kinds = k.kinds;
        // The table leaves out the two kinds that hold for every event, its own id and the root
        // kind 0, so they are added before the comparison.
        kinds.insert(k.id);
        kinds.insert(0);
        // The range covers all ids in the table, the highest being 88, and checks both ways: a
        // missing kind fails, and so does one that should not be there.
        for (u32 probe = 0; probe <= 100; ++probe) {
            EXPECT_EQ(event->isKindOf(probe), kinds.count(probe) == 1) << "event " << k.id << " kind " << probe;
        }
        // An id far outside the range must be refused as well, not reported as a match.
        EXPECT_FALSE(event->isKindOf(4096)) << k.id;
        EXPECT_TRUE(event->className() == expectedName) << k.id;
    }
}

// Spells out two chains of four kinds: 57 goes up through 56 and 8 to 0, and 67 through 66 and 8
// to 0.
TEST(EngineEvents, KindChainsOfHoverGainedAndClicked) {
    struct Case {
        // A plain pointer that owns nothing; the handles hover and clicked must stay alive while
        // the cases are used.
        CEvent* event;
        std::vector<u32> yes;
    };
    RefHandle<CEvent> hover = makeRef<CEventSceneControlHoverGained>(nullptr, nullptr);
    RefHandle<CEvent> clicked = makeRef<CEventSceneControlClicked>(nullptr);
    const Case cases[] = {{hover.get(), {57, 56, 8, 0}}, {clicked.get(), {67, 66, 8, 0}}};
    for (const Case& k : cases) {
        u32 count = 0;
        // Counting the matches over a wide range and then testing the listed ids proves the set
        // exactly: four matches in total, and all four are the expected ones.
        for (u32 probe = 0; probe < 5000; ++probe) count += k.event->isKindOf(probe) ? 1 : 0;
        EXPECT_EQ(count, k.yes.size());
        for (u32 id : k.yes) EXPECT_TRUE(k.event->isKindOf(id)) << id;
    }
}

// The input kind sits above the mouse kind 5 and the keyboard kind 4, so it has to agree with the
// category: true for the rows of categories 8 and 4, false for device, system, scene and sound
// events.
TEST(EngineEvents, InputKindCoversMouseAndKeyboardOnly) {
    for (const EventCase& k : catalogue()) {
        RefHandle<CEvent> event = RefHandle<CEvent>::adopt(k.make());
        bool input = k.category == EventCategory::Mouse || k.category == EventCategory::Keyboard;
        EXPECT_EQ(event->isKindOf(EventId::Input), input) << k.id;
    }
}

TEST(EngineEvents, PayloadsFollowTheConstructorOrder) {
    // Made-up addresses that are only compared, never followed. This works as long as the event
    // constructors just store their pointers. They differ from one another so that swapped
    // arguments are noticed.
    auto* ctlA = reinterpret_cast<ControlNode*>(0x1000);
    auto* ctlB = reinterpret_cast<ControlNode*>(0x2000);
    auto* sceneA = reinterpret_cast<SceneNode*>(0x3000);
    auto* sceneB = reinterpret_cast<SceneNode*>(0x4000);

    // The four flags arrive in the order shift, control, reserved, alt. Only the outer two are
    // set, so a value that slips into the middle pair is caught.
    CEventInputKeyDown key(u16{'x'}, 88u, true, false, false, true);
    EXPECT_EQ(key.character, u'x');
    EXPECT_EQ(key.virtualKey, 88u);
    EXPECT_TRUE(key.shift);
    EXPECT_FALSE(key.control);
    EXPECT_FALSE(key.reserved);
    EXPECT_TRUE(key.alt);

    // Negative values for x and delta make sure that both keep their sign.
    CEventInputMouseWheel wheel(-3, 7, 0u, -120.0f);
    EXPECT_EQ(wheel.x, -3);
    EXPECT_EQ(wheel.y, 7);
    EXPECT_EQ(wheel.flags, 0u);
    EXPECT_EQ(wheel.delta, -120.0f);
    // Without a third argument the flags default to 0.
    CEventInputMouseLeftDown down(4, 5);
    EXPECT_EQ(down.flags, 0u);

    // The colour depth comes first, before width and height; three different numbers reveal any
    // mix-up.
    CEventDeviceDisplayChanged display(16, 1024, 768);
    EXPECT_EQ(display.bits, 16);
    EXPECT_EQ(display.width, 1024);
    EXPECT_EQ(display.height, 768);

    // The source scene comes before the target. keep and overlay are of the same type, so they get
    // different values to tell them apart.
    CEventSceneNavigationFinished finished(sceneA, sceneB, u8{1}, u8{0});
    EXPECT_EQ(finished.from, sceneA);
    EXPECT_EQ(finished.to, sceneB);
    EXPECT_EQ(finished.keep, 1);
    EXPECT_EQ(finished.overlay, 0);
    // The scenes are passed the other way round than above, so a field tied to a fixed argument
    // value would not pass.
    CEventSceneNavigationStarted started(sceneB, sceneA, false);
    EXPECT_EQ(started.from, sceneB);
    EXPECT_EQ(started.to, sceneA);
    EXPECT_FALSE(started.flag);

    // The old control comes first and the new one second. Either may be null, here when focus goes
    // to no control and below when there was none hovered before.
    CEventSceneControlFocusLost lost(ctlA, nullptr);
    EXPECT_EQ(lost.oldControl, ctlA);
    EXPECT_EQ(lost.newControl, nullptr);
    CEventSceneControlHoverGained gained(nullptr, ctlB);
    EXPECT_EQ(gained.newControl, ctlB);
    CEventSceneControlClicked clicked(ctlA);
    EXPECT_EQ(clicked.control, ctlA);

    // The same name serves two events and is compared by value with the one each of them stored.
    NameId element(stringc("Slot"));
    CEventSceneListItemClicked item(nullptr, 4, element);
    EXPECT_EQ(item.index, 4);
    EXPECT_TRUE(item.element == element);

    CEventSceneNodeStateEnded ended(nullptr, element, true);
    EXPECT_TRUE(ended.name == element);
    EXPECT_TRUE(ended.interrupted);

    CEventSceneAnimatorFinished animator(nullptr, 250u, u8{1});
    EXPECT_EQ(animator.timeInKeyMs, 250u);
    EXPECT_EQ(animator.looped, 1);

    // Built without an argument, the event carries the value 0.
    EXPECT_EQ(CEventSceneLanguageChanged().value, 0u);
}

}  // namespace
}  // namespace kyr
