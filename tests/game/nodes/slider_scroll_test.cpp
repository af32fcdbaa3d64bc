// The discrete slider and the scroll view from scene files: presses and
// drags on the slider's track with its levels, looks and knob; button
// scrolling, flings and drags of the scroll view on the scene's hand-stepped
// timer.
#include "tests/game/nodes/widgets_rig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace game::test {
namespace {

// The slider's template: a hittable 220 x 20 background, the 200-wide track
// from x 10, a 10-wide knob and the two step buttons.
const char* const kSliderTemplates =
    "<SceneNode Type=\"TemplateCollectionNode\">\n"
    " <Uses><AtlasTextureCollection Value=\"art/icons.xml\"/></Uses>\n"
    " <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"SliderTemplate\"/></Properties>\n"
    "  <SceneNode Type=\"SpriteNode\"><Properties>\n"
    "    <string Name=\"Name\" Value=\"Bg\"/>\n"
    "    <int Name=\"ImageStretchX\" Value=\"1\"/><int Name=\"ImageStretchY\" Value=\"1\"/>\n"
    "    <vector3d Name=\"Bounds\" Value=\"220, 20, 0\"/>\n"
    "    <atlasTexture Name=\"AtlasTexture\" Value=\"frame.png\"/>\n"
    "  </Properties></SceneNode>\n"
    "  <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"SlidingArea\"/>\n"
    "    <vector3d Name=\"Position\" Value=\"10, 0, 0\"/><vector3d Name=\"Bounds\" Value=\"200, 20, 0\"/>\n"
    "  </Properties></SceneNode>\n"
    "  <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Knob\"/>\n"
    "    <vector3d Name=\"Bounds\" Value=\"10, 20, 0\"/></Properties></SceneNode>\n"
    "  <SceneNode Type=\"ControlNode\"><Properties><string Name=\"Name\" Value=\"PrevButton\"/></Properties></SceneNode>\n"
    "  <SceneNode Type=\"ControlNode\"><Properties><string Name=\"Name\" Value=\"NextButton\"/></Properties></SceneNode>\n"
    " </SceneNode>\n"
    "</SceneNode>\n";

const char* const kWidgetsScene =
    "<SceneNode Type=\"SceneNode\"><Properties><string Name=\"Name\" Value=\"Widgets\"/></Properties>\n"
    " <SceneNode Type=\"GDiscreteSliderNode\"><Properties>\n"
    "   <string Name=\"Name\" Value=\"Volume\"/>\n"
    "   <string Name=\"TemplateName\" Value=\"SliderTemplate\"/>\n"
    "   <vector3d Name=\"Position\" Value=\"100, 100, 0\"/>\n"
    "   <vector3d Name=\"Bounds\" Value=\"220, 20, 0\"/>\n"
    " </Properties></SceneNode>\n"
    " <SceneNode Type=\"GScrollNode\"><Properties>\n"
    "   <string Name=\"Name\" Value=\"Map\"/>\n"
    "   <vector3d Name=\"Position\" Value=\"0, 300, 0\"/>\n"
    "   <vector3d Name=\"Bounds\" Value=\"300, 100, 0\"/>\n"
    " </Properties>\n"
    "  <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Scroller\"/>\n"
    "    <vector3d Name=\"Position\" Value=\"-500, 0, 0\"/><vector3d Name=\"Bounds\" Value=\"1000, 100, 0\"/>\n"
    "  </Properties></SceneNode>\n"
    " </SceneNode>\n"
    " <SceneNode Type=\"GScrollNode\"><Properties>\n"
    "   <string Name=\"Name\" Value=\"Bare\"/>\n"
    "   <vector3d Name=\"Bounds\" Value=\"300, 100, 0\"/>\n"
    " </Properties></SceneNode>\n"
    "</SceneNode>\n";

struct WidgetsRig : NodesRig {
    RefHandle<SceneNode> scene;
    GDiscreteSliderNode* slider = nullptr;
    GScrollNode* scroll = nullptr;
    RefHandle<EventLog> events = makeRef<EventLog>();
    RefHandle<StateLog> looks = makeRef<StateLog>();

    bool begin() {
        writeIconAtlas(dir);
        dir.write("templates.kscn", kSliderTemplates);
        dir.write("widgets.kscn", kWidgetsScene);
        if (!start()) return false;
        registerGameTestClasses();
        if (!useTemplates("templates.kscn")) return false;
        scene = enter("widgets.kscn");
        if (!scene) return false;
        scene->addPreHandler(events.get());
        slider = dynamic_cast<GDiscreteSliderNode*>(scene->findChild(NameId("Volume"), -1));
        scroll = dynamic_cast<GScrollNode*>(scene->findChild(NameId("Map"), -1));
        if (!slider || !scroll || !slider->getTemplateRoot()) return false;
        slider->getTemplateRoot()->addPreHandler(looks.get());
        return true;
    }

    // A press, moves and a release at track positions (x along the track,
    // y across it), screen coordinates worked out from the slider's place.
    bool press(f32 trackX, f32 trackY = 10.0f) {
        scene->updateIfDirty();
        RefHandle<CEvent> e = makeRef<CEventInputMouseLeftDown>(screenX(trackX), screenY(trackY));
        return slider->handleEvent(e.get());
    }
    void move(f32 trackX, f32 trackY = 10.0f) {
        scene->updateIfDirty();
        RefHandle<CEvent> e = makeRef<CEventInputMouseMove>(screenX(trackX), screenY(trackY));
        (void)slider->handleEvent(e.get());
    }
    void release(f32 trackX = 0.0f) {
        RefHandle<CEvent> e = makeRef<CEventInputMouseLeftUp>(screenX(trackX), screenY(10.0f));
        (void)slider->handleEvent(e.get());
    }
    static s32 screenX(f32 trackX) { return static_cast<s32>(std::lround(110.0f + trackX)); }
    static s32 screenY(f32 trackY) { return static_cast<s32>(std::lround(100.0f + trackY)); }

    // Mouse input on its way down through the scroll view, children first
    // as the scene manager routes it.
    void routeToScroll(const RefHandle<CEvent>& event) {
        scene->updateIfDirty();
        (void)scroll->route(RouteMode::ChildrenThenSelf, event.get());
    }
    f32 scrollerX() const { return scroll->getScroller()->getPosition().X; }
};

TEST(DiscreteSliderTest, PressesSnapToSixLevelsOfTheRange) {
    WidgetsRig rig;
    ASSERT_TRUE(rig.begin());
    // Before any interaction: 50, "State1", the knob shown.
    EXPECT_EQ(rig.slider->getValue(), 50.0f);
    rig.slider->setValue(50.0f);
    EXPECT_EQ(rig.looks->last("SlidingArea"), "State1");
    EXPECT_TRUE(rig.slider->getKnob()->isVisible());
    struct Case {
        f32 x;
        f32 value;
        const char* look;
    };
    const Case cases[] = {{0, 20, "State0"},   {38, 20, "State0"},  {39, 40, "State1"}, {100, 60, "State2"},
                          {157, 80, "State3"}, {158, 100, "State4"}, {200, 100, "State4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        rig.slider->setValue(50.0f);
        (void)rig.events->ids.clear();
        EXPECT_TRUE(rig.press(c.x));
        EXPECT_FLOAT_EQ(rig.slider->getValue(), c.value);
        EXPECT_EQ(rig.looks->last("Knob"), c.look);
        EXPECT_TRUE(rig.slider->getKnob()->isVisible());
        // The previous button cannot be hit while the press lasts.
        EXPECT_FALSE(rig.slider->getPrevButton()->getCanBeHit());
        rig.release(c.x);
        EXPECT_TRUE(rig.slider->getPrevButton()->getCanBeHit());
        rig.step(20);
        EXPECT_EQ(rig.events->count(EventId::SceneControlValueChanged), 1u);
    }
    // The knob's place: the level's fifth of the track, one unit on in the
    // first half.
    rig.slider->setValue(20.0f);
    EXPECT_EQ(rig.slider->getKnob()->getPosition().X, 17.0f);
    rig.slider->setValue(100.0f);
    EXPECT_EQ(rig.slider->getKnob()->getPosition().X, 200.0f);
    // Set in code: 0 hides the knob, 0.01 shows it.
    rig.slider->setValue(0.0f);
    EXPECT_FALSE(rig.slider->getKnob()->isVisible());
    EXPECT_EQ(rig.looks->last("Knob"), "State0");
    rig.slider->setValue(0.01f);
    EXPECT_TRUE(rig.slider->getKnob()->isVisible());
}

TEST(DiscreteSliderTest, OnlyADragFromTheTrackReachesTheLowestLevel) {
    WidgetsRig rig;
    ASSERT_TRUE(rig.begin());
    // A press left of the track does nothing (it still hits the slider).
    rig.slider->setValue(60.0f);
    EXPECT_TRUE(rig.press(-5.0f));
    EXPECT_FALSE(rig.slider->isDragging());
    EXPECT_EQ(rig.slider->getValue(), 60.0f);
    rig.release();
    // From inside the track, a drag further left than a thousandth of its
    // length gives 0 and hides the knob.
    EXPECT_TRUE(rig.press(50.0f));
    EXPECT_TRUE(rig.slider->isDragging());
    EXPECT_EQ(rig.slider->getValue(), 40.0f);
    rig.move(-1.0f);
    EXPECT_EQ(rig.slider->getValue(), 0.0f);
    EXPECT_FALSE(rig.slider->getKnob()->isVisible());
    // Beyond the right end, above or below the track: ignored while
    // dragging too.
    rig.move(100.0f);
    EXPECT_FLOAT_EQ(rig.slider->getValue(), 60.0f);
    rig.move(205.0f);
    rig.move(100.0f, -0.5f);
    rig.move(100.0f, 20.5f);
    EXPECT_FLOAT_EQ(rig.slider->getValue(), 60.0f);
    rig.release();
    EXPECT_FALSE(rig.slider->isDragging());
}

// ---- The scroll view ----

TEST(ScrollNodeTest, AHeldButtonSpeedsUpToTheMaximumAndAReleaseGlidesToAStop) {
    WidgetsRig rig;
    ASSERT_TRUE(rig.begin());
    rig.scroll->startScrollLeft();
    EXPECT_EQ(rig.scroll->getScrollState(), ScrollState::LeftButton);
    rig.run(1500, 30);
    // 150 px/s^2 reaches 200 px/s after 1.33 s; then it scrolls at 200.
    EXPECT_EQ(rig.scroll->getVelocity(), 200.0f);
    EXPECT_EQ(rig.scroll->getAcceleration(), 0.0f);
    const f32 atRelease = rig.scrollerX();
    rig.scroll->stopScroll();
    EXPECT_EQ(rig.scroll->getScrollState(), ScrollState::SlowingLeft);
    EXPECT_EQ(rig.scroll->getAcceleration(), -150.0f);
    u32 ms = 0;
    while (rig.scroll->getScrollState() != ScrollState::Idle && ms < 5000) {
        rig.step(30);
        ms += 30;
    }
    EXPECT_EQ(rig.scroll->getScrollState(), ScrollState::Idle);
    EXPECT_NEAR(static_cast<f32>(ms), 1333.0f, 70.0f);
    // About v^2 / 2a = 133 px on, at a whole pixel.
    EXPECT_NEAR(rig.scrollerX() - atRelease, 133.0f, 5.0f);
    EXPECT_EQ(rig.scrollerX(), std::floor(rig.scrollerX()));

    // A button let go at 15 px/s stops at once.
    rig.scroll->startScrollRight();
    rig.run(90, 30);
    EXPECT_NEAR(rig.scroll->getVelocity(), -13.5f, 0.01f);
    rig.scroll->stopScroll();
    EXPECT_EQ(rig.scroll->getScrollState(), ScrollState::Idle);
    EXPECT_EQ(rig.scroll->getVelocity(), 0.0f);
}

TEST(ScrollNodeTest, ADragFlingsByItsLastTwoMovesAndStopsAtTheEnds) {
    WidgetsRig rig;
    ASSERT_TRUE(rig.begin());
    auto down = [&](s32 x) { rig.routeToScroll(makeRef<CEventInputMouseLeftDown>(x, 350)); };
    auto move = [&](s32 x) { rig.routeToScroll(makeRef<CEventInputMouseMove>(x, 350)); };
    auto up = [&](s32 x) { rig.routeToScroll(makeRef<CEventInputMouseLeftUp>(x, 350)); };

    down(100);
    EXPECT_EQ(rig.scroll->getScrollState(), ScrollState::Dragging);
    move(110);
    EXPECT_EQ(rig.scrollerX(), -490.0f);
    move(130);
    move(150);
    up(150);
    // The last two moves covered 40 px: 120 px/s, slowing at 150 px/s^2.
    EXPECT_EQ(rig.scroll->getVelocity(), 120.0f);
    EXPECT_EQ(rig.scroll->getScrollState(), ScrollState::SlowingRight);
    const f32 released = rig.scrollerX();
    rig.run(1200, 30);
    EXPECT_EQ(rig.scroll->getScrollState(), ScrollState::Idle);
    EXPECT_NEAR(rig.scrollerX() - released, 48.0f, 4.0f);
    EXPECT_EQ(rig.scrollerX(), std::floor(rig.scrollerX()));

    // Moves of 3 px (9 px/s) do not fling.
    down(200);
    move(201);
    move(202);
    move(203);
    up(203);
    EXPECT_EQ(rig.scroll->getScrollState(), ScrollState::Idle);
    EXPECT_EQ(rig.scroll->getVelocity(), 0.0f);

    // Dragged past the left end the scroller stays at 0, and dragging back
    // moves it at once.
    down(100);
    move(1200);
    EXPECT_EQ(rig.scrollerX(), 0.0f);
    move(1190);
    EXPECT_EQ(rig.scrollerX(), -10.0f);
    // And at the right end: W - w = -700.
    move(-2000);
    EXPECT_EQ(rig.scrollerX(), -700.0f);
    move(-1990);
    EXPECT_EQ(rig.scrollerX(), -690.0f);
    up(-1990);
    // That release flung it towards the right end, where it stops.
    EXPECT_EQ(rig.scroll->getScrollState(), ScrollState::SlowingLeft);
    rig.run(300, 30);
    EXPECT_EQ(rig.scroll->getScrollState(), ScrollState::Idle);
    EXPECT_EQ(rig.scrollerX(), -700.0f);

    // A button scroll into an end stops there.
    rig.scroll->scrollBy(660.0f);
    EXPECT_EQ(rig.scrollerX(), -40.0f);
    rig.scroll->startScrollLeft();
    rig.run(1500, 30);
    EXPECT_EQ(rig.scrollerX(), 0.0f);
    EXPECT_EQ(rig.scroll->getScrollState(), ScrollState::Idle);
}

TEST(ScrollNodeTest, ScrollByKeepsToTheRangeAndANarrowScrollerSitsAtItsEnd) {
    WidgetsRig rig;
    ASSERT_TRUE(rig.begin());
    rig.scroll->scrollBy(100.4f);
    EXPECT_EQ(rig.scrollerX(), -400.0f);
    rig.scroll->scrollBy(1000.0f);
    EXPECT_EQ(rig.scrollerX(), 0.0f);
    rig.scroll->scrollBy(-5000.0f);
    EXPECT_EQ(rig.scrollerX(), -700.0f);
    // With a scroller narrower than the node, every clamp ends at W - w.
    rig.scroll->getScroller()->setBounds(vector3d(200.0f, 100.0f, 0.0f));
    rig.scroll->scrollBy(-5.0f);
    EXPECT_EQ(rig.scrollerX(), 100.0f);
    // Without a scroller only the state changes.
    auto* bare = dynamic_cast<GScrollNode*>(rig.scene->findChild(NameId("Bare"), -1));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->getScroller(), nullptr);
    bare->scrollBy(50.0f);
    bare->startScrollRight();
    EXPECT_EQ(bare->getScrollState(), ScrollState::RightButton);
    rig.run(300, 30);
    EXPECT_EQ(bare->getVelocity(), 0.0f);
}

}  // namespace
}  // namespace game::test
