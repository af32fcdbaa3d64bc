// The slider: the knob placed and sized for each knob type along a
// horizontal or vertical track, the range setters, keys, pointer drags and
// the step buttons with their event 68, and the reflected values.
#include "engine/nodes/button_node.h"
#include "engine/nodes/slider_node.h"
#include "tests/nodes/control_rig.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kyr {
namespace {

using test::HitBox;
using test::named;
using test::TemplateRig;

// Templates: "Track", a horizontal sliding area 200 long from x 10 with a
// 20 x 20 button knob at depth 3, a previous button left of it and a next
// button right of it; "Column", the same standing up from y 10; "Bare",
// nothing.
struct SliderRig : TemplateRig {
    // The base rig is constructed before this member, so its scene already exists when the slider
    // is made a child of it.
    RefHandle<SliderNode> slider = named<SliderNode>("Slider", scene.get());

    // Builds the templates first, then names one on the slider and enters the scene, so that the
    // name can be resolved and the parts are in place when a test starts.
    explicit SliderRig(const char* templateName = "Track") {
        for (bool vertical : {false, true}) {
            RefHandle<BaseNode> track = addTemplate(vertical ? "Column" : "Track");
            RefHandle<HitBox> area = named<HitBox>("SlidingArea", track.get());
            area->setPosition(vertical ? vector3d(0, 10, 0) : vector3d(10, 0, 0));
            area->setBounds(vertical ? vector3d(20, 200, 0) : vector3d(200, 20, 0));
            RefHandle<ButtonNode> knob = named<ButtonNode>("Knob", track.get());
            knob->setPosition({0, 0, 3});
            knob->setBounds({20, 20, 0});
            // The button gets its clickable surface from this child box. The faces of the step
            // buttons work the same way.
            named<HitBox>("Face", knob.get())->setBounds({20, 20, 0});
            RefHandle<ButtonNode> prev = named<ButtonNode>("PrevButton", track.get());
            prev->setPosition(vertical ? vector3d(0, -30, 0) : vector3d(-30, 0, 0));
            named<HitBox>("Face", prev.get())->setBounds({20, 20, 0});
            RefHandle<ButtonNode> next = named<ButtonNode>("NextButton", track.get());
            next->setPosition(vertical ? vector3d(0, 220, 0) : vector3d(220, 0, 0));
            named<HitBox>("Face", next.get())->setBounds({20, 20, 0});
        }
        (void)addTemplate("Bare");
        // The slider's offset of 100 turns local places into screen ones: the horizontal track
        // covers x 110 to 310, the previous button 70 to 90 and the next button 320 to 340.
        slider->setPosition({100, 100, 0});
        slider->setTemplateName(NameId(templateName));
        enter();
        // The watch starts after the scene is entered and covers just the value event, so the
        // counts hold nothing else.
        watch(manager.get(), {EventId::SceneControlValueChanged});
    }

    // The events 68 that the next update delivers.
    size_t changes() {
        // Posted events wait for an update, so one is run before counting. Taking them empties the
        // list, and the next call counts just what came later.
        step(1);
        return take().size();
    }
};

// A row sets type, page and value on a new slider and compares the knob's place and size. The
// length free for the knob is the track's length less the knob's, and the value is measured
// against the range less the page.
TEST(SliderNode, PlacesAndSizesTheKnobForEachKnobType) {
    struct Case {
        const char* templateName;
        s32 knobType;
        f32 pageSize;
        f32 value;
        vector3d position;
        vector3d bounds;
    };
    // Value 50 gives 10 + 180 * 50 / 100 = 100; with a page of 50, value 25 gives 10 + 180 * 25 /
    // 50 = 100 too. Type 1 stretches from the start: 200 * 0.25 = 50. Type 2 with page 50 is 200 *
    // 50 / 100 = 100 long and starts at 10 + 100 = 110 for the last page. Type 7 leaves the knob
    // at 100, where the default value 50 had put it.
    const Case cases[] = {
        {"Track", 0, 0, 50, {100, 0, 3}, {20, 20, 0}},
        {"Track", 0, 0, 25.3f, {56, 0, 3}, {20, 20, 0}},   // 55.54, rounded
        {"Track", 0, 100, 70, {10, 0, 3}, {20, 20, 0}},    // the page shows everything
        {"Track", 0, 50, 25, {100, 0, 3}, {20, 20, 0}},
        {"Track", 1, 0, 25, {10, 0, 3}, {50, 20, 0}},
        {"Track", 2, 1, 0, {10, 0, 3}, {25, 20, 0}},       // 2 long by the page, at least 25
        {"Track", 2, 50, 50, {110, 0, 3}, {100, 20, 0}},
        {"Track", 7, 0, 80, {100, 0, 3}, {20, 20, 0}},     // unknown type: the knob stays
        {"Column", 0, 0, 100, {0, 190, 3}, {20, 20, 0}},
        {"Column", 1, 0, 50, {0, 10, 3}, {20, 100, 0}},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.templateName) + " type " + std::to_string(c.knobType) + " value " +
                                  std::to_string(c.value);
        SliderRig rig(c.templateName);
        BaseNode* knob = rig.slider->getKnob();
        ASSERT_NE(knob, nullptr) << label;
        ASSERT_NE(rig.slider->getSlidingArea(), nullptr) << label;
        rig.slider->setKnobType(c.knobType);
        rig.slider->setPageSize(c.pageSize);
        // The value is set last, so the final placement already uses the row's knob type and page.
        rig.slider->setValue(c.value);
        EXPECT_EQ(knob->getPosition(), c.position) << label;
        EXPECT_EQ(knob->getBounds(), c.bounds) << label;
        EXPECT_EQ(rig.changes(), 0u) << label << ": setters post nothing";
    }
}

// These sliders have no scene, template or knob, so the setters must also work with no parts to
// place. The second half sends changed values through writing, reading and cloning.
TEST(SliderNode, RangeSettersKeepTheValueInsideAndReadingStoresAsIs) {
    struct Case {
        const char* what;
        std::function<void(SliderNode&)> run;
        f32 minimum, maximum, value;
    };
    // A new bound is taken only if the minimum stays below the maximum; otherwise the range and
    // the value stay as they were. An accepted bound pulls the value in, as setMaxValue(20) turns
    // 50 into 20. An integer given to the float "MaxValue" changes nothing.
    const Case cases[] = {
        {"min above max", [](SliderNode& s) { s.setMinValue(150); }, 0, 100, 50},
        {"min equal to max", [](SliderNode& s) { s.setMinValue(100); }, 0, 100, 50},
        {"min above value", [](SliderNode& s) { s.setMinValue(60); }, 60, 100, 60},
        {"max below value", [](SliderNode& s) { s.setMaxValue(20); }, 0, 20, 20},
        {"max below min", [](SliderNode& s) { s.setMaxValue(-1); }, 0, 100, 50},
        {"value above", [](SliderNode& s) { s.setValue(500); }, 0, 100, 100},
        {"value below", [](SliderNode& s) { s.setValue(-5); }, 0, 100, 0},
        {"through the table", [](SliderNode& s) { s.setProperty("Value", CPropertyDataFloat::create(120)); }, 0, 100,
         100},
        {"wrong type", [](SliderNode& s) { s.setProperty("MaxValue", CPropertyDataInt::create(20)); }, 0, 100, 50},
        {"read unclamped",
         [](SliderNode& s) {
             RefHandle<PropertySet> set = makeRef<PropertySet>();
             // The set has no "MaxValue", so the maximum stays 100 and the value 500 is kept above
             // it.
             set->add("MinValue", CPropertyDataFloat::create(10));
             set->add("Value", CPropertyDataFloat::create(500));
             s.readProperties(*set);
         },
         10, 100, 500},
    };
    for (const Case& c : cases) {
        RefHandle<SliderNode> slider = named<SliderNode>("Slider");
        c.run(*slider);
        EXPECT_EQ(slider->getMinValue(), c.minimum) << c.what;
        EXPECT_EQ(slider->getMaxValue(), c.maximum) << c.what;
        EXPECT_EQ(slider->getValue(), c.value) << c.what;
    }

    RefHandle<SliderNode> source = named<SliderNode>("Source");
    RefHandle<PropertySet> defaults = makeRef<PropertySet>();
    source->writeProperties(*defaults);
    // These five keys are left out while they hold their defaults, so the changed values below are
    // what puts them into the second set.
    for (const char* name : {"MinValue", "MaxValue", "Value", "DeltaValue", "KnobType"}) {
        EXPECT_LT(defaults->indexOf(name), 0) << name;
    }
    // The order matters to the value: the new maximum 10 first pulls the default 50 down to 10,
    // and setValue then puts it at 2.5, inside -10 to 10.
    source->setMinValue(-10);
    source->setMaxValue(10);
    source->setValue(2.5f);
    source->setDeltaValue(0.5f);
    source->setKnobType(2);
    // A page other than 0 is set on purpose, so that the 0 found in the read slider and in the
    // copy shows it was not carried over.
    source->setPageSize(4);
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    source->writeProperties(*set);
    RefHandle<SliderNode> read = named<SliderNode>("Read");
    read->readProperties(*set);
    RefHandle<BaseNode> copy = source->clone(nullptr);
    for (SliderNode* s : {read.get(), static_cast<SliderNode*>(copy.get())}) {
        EXPECT_EQ(s->getMinValue(), -10);
        EXPECT_EQ(s->getMaxValue(), 10);
        EXPECT_EQ(s->getValue(), 2.5f);
        EXPECT_EQ(s->getDeltaValue(), 0.5f);
        EXPECT_EQ(s->getKnobType(), 2);
        EXPECT_EQ(s->getPageSize(), 0) << "the page size is no property and is not copied";
    }
}

// Being handled and reporting a change are separate results: a key that belongs to the track is
// taken even at the end of the range, but an event is posted only if the value moved.
TEST(SliderNode, KeysStepAlongTheTrackAndReportOnlyChanges) {
    struct Case {
        const char* templateName;
        u32 key;
        f32 start;
        f32 value;
        bool handled;
        size_t events;
    };
    // A step is 5 by default, so Left from 2 reaches -3 and is clamped to 0. On the upright track
    // Up raises the value, which carries the knob toward greater y. Without a sliding area the
    // arrows have no axis to follow and are left unhandled, while Home needs just the range and
    // still works.
    const Case cases[] = {
        {"Track", 39, 50, 55, true, 1},   // Right
        {"Track", 37, 50, 45, true, 1},   // Left
        {"Track", 37, 2, 0, true, 1},     // clamped at the minimum
        {"Track", 39, 100, 100, true, 0}, // already at the maximum
        {"Track", 38, 50, 50, false, 0},  // Up crosses a horizontal track
        {"Track", 36, 0, 0, true, 0},     // Home at the minimum
        {"Track", 35, 50, 100, true, 1},  // End
        {"Track", 65, 50, 50, false, 0},
        {"Column", 38, 50, 55, true, 1},  // Up
        {"Column", 40, 50, 45, true, 1},  // Down
        {"Column", 37, 50, 50, false, 0},
        {"Column", 39, 50, 50, false, 0},
        {"Bare", 39, 50, 50, false, 0},   // no track, no direction
        {"Bare", 36, 50, 0, true, 1},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.templateName) + " key " + std::to_string(c.key);
        SliderRig rig(c.templateName);
        // The start value is set and the event list emptied before the key, so the count below
        // belongs to the key alone.
        rig.slider->setValue(c.start);
        (void)rig.changes();
        RefHandle<CEvent> key = makeRef<CEventInputKeyDown>(u16{0}, c.key, false, false, false, false);
        // The key goes straight to the slider, so its own answer, handled or not, can be compared.
        EXPECT_EQ(rig.slider->handleEvent(key.get()), c.handled) << label;
        EXPECT_EQ(rig.slider->getValue(), c.value) << label;
        EXPECT_EQ(rig.changes(), c.events) << label;
    }
}

// The steps share one rig and run in order, each starting from the value and pointer state the one
// before it left, so a row can't be moved or dropped on its own.
TEST(SliderNode, PointerAndStepButtonsSetTheValue) {
    SliderRig rig;
    // The track spans x 110 to 310 on screen; the knob is 20 wide.
    struct Step {
        const char* what;
        std::function<void()> run;
        f32 value;
        size_t events;
    };
    // The three helpers send pointer events through the rig in screen coordinates, as real input
    // would come, so hit testing and the drag state take part.
    auto down = [&](s32 x, s32 y) { (void)rig.input(makeRef<CEventInputMouseLeftDown>(x, y)); };
    auto move = [&](s32 x, s32 y) { (void)rig.input(makeRef<CEventInputMouseMove>(x, y)); };
    auto up = [&](s32 x, s32 y) { (void)rig.input(makeRef<CEventInputMouseLeftUp>(x, y)); };
    // The knob centers on the pointer, so the value is 100 * (x - 110 - 10) / 180: x 215 gives 100
    // * 95 / 180, and x 160 gives 100 * 40 / 180, about 22.2. The buttons then step by 5, down to
    // 17.2 and, after two clicks, up to 27.2. At x 111 the formula falls below 0 and is clamped.
    const std::vector<Step> steps = {
        {"press on the knob", [&] { down(215, 110); }, 100.0f * 95 / 180, 1},
        {"drag to the far end", [&] { move(300, 110); }, 100, 1},
        {"drag off the slider", [&] { move(400, 110); }, 100, 0},
        {"drag back", [&] { move(160, 110); }, 100.0f * 40 / 180, 1},
        {"release", [&] { up(160, 110); }, 100.0f * 40 / 180, 0},
        {"move without a press", [&] { move(250, 110); }, 100.0f * 40 / 180, 0},
        {"previous button", [&] { rig.clickAt(80, 110); }, 100.0f * 40 / 180 - 5, 1},
        {"next button twice", [&] {
             // The update between the two clicks already delivers the first event, but nothing
             // takes it there, so the count after the step is 2.
             rig.clickAt(330, 110);
             rig.step(1);
             rig.clickAt(330, 110);
         }, 100.0f * 40 / 180 + 5, 2},
        {"press at the track's start", [&] { down(111, 110); }, 0, 1},
        {"previous button at the minimum", [&] {
             // The press of the row before is still held, so it is released before the button is
             // clicked.
             up(111, 110);
             rig.step(1);
             rig.clickAt(80, 110);
         }, 0, 0},
    };
    for (const Step& s : steps) {
        s.run();
        // Counting runs an update, so the value below is read after anything the step left pending
        // has been delivered.
        EXPECT_EQ(rig.changes(), s.events) << s.what;
        EXPECT_FLOAT_EQ(rig.slider->getValue(), s.value) << s.what;
    }

    // Points outside the sliding area are ignored; its far edge is inside.
    rig.slider->setValueFromPoint({311, 110});
    // x 311 is one past the track's end; had it been accepted, the value would have jumped to 100
    // instead of staying 0.
    EXPECT_FLOAT_EQ(rig.slider->getValue(), 0);
    rig.slider->setValueFromPoint({310, 110});
    EXPECT_FLOAT_EQ(rig.slider->getValue(), 100);
    // y 121 lies below the track, which ends at 120. Taken as a press it would give 100 * 80 /
    // 180, about 44, so the unchanged 100 shows that the point was ignored.
    rig.slider->setValueFromPoint({200, 121});
    EXPECT_FLOAT_EQ(rig.slider->getValue(), 100);
}

// With a page the largest value a drag can reach is the maximum less the page, such as 12 - 5 = 7.
// Dragging and drawing must agree on that end, or the knob would stop short of the track's end or
// run past it.
TEST(SliderNode, WithAPageTheValueFollowsTheKnobToTheTracksEndAndTheKnobStaysOnIt) {
    struct Case {
        const char* what;
        s32 knobType;
        f32 maximum;
        f32 pageSize;
    };
    // The page-sized knob is 200 * 5 / 12, about 83, long in the second row. In the third it would
    // be 200 / 100 = 2 long and is held at 25, so the length free for dragging must be taken from
    // the real knob, not from the page.
    const Case cases[] = {
        {"a moving knob over 12 lines, 5 to a page", SliderKnobType::Moving, 12, 5},
        {"a page-sized knob over 12 lines, 5 to a page", SliderKnobType::PageSized, 12, 5},
        {"a page-sized knob held at its least length", SliderKnobType::PageSized, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SliderRig rig;
        rig.slider->setKnobType(c.knobType);
        rig.slider->setMaxValue(c.maximum);
        rig.slider->setPageSize(c.pageSize);
        rig.slider->setValue(0);
        // Points are given in screen coordinates, so the world transforms must be current before
        // the first one is turned into a value.
        rig.manager->updateWorldTransform();
        const f32 lastPage = c.maximum - c.pageSize;
        BaseNode* knob = rig.slider->getKnob();
        ASSERT_NE(knob, nullptr);

        // A drag over the whole track, a pixel at a time (x 110 to 310): the
        // value never goes back, never jumps by more than a pixel's worth
        // and ends where the last page starts.
        f32 before = 0.0f;
        // This bound is looser than a real step: a moving knob covers 7 values in 180 pixels,
        // about 0.04 a pixel against 0.12 allowed, and the held knob 99 values in 175, about 0.57
        // against 1. A jump at either end still breaks it.
        const f32 perPixel = c.maximum / 100.0f;
        for (s32 x = 110; x <= 310; ++x) {
            rig.slider->setValueFromPoint({static_cast<f32>(x), 110});
            const f32 value = rig.slider->getValue();
            EXPECT_GE(value, before) << x;
            EXPECT_LE(value - before, perPixel) << x;
            // The small allowance covers float rounding.
            EXPECT_LE(value, lastPage + 1e-4f) << x;
            before = value;
        }
        EXPECT_NEAR(before, lastPage, 1e-4f);

        // Whatever the value, the knob is drawn inside the track (x 10 to
        // 210 in the slider's space), and at the last page it reaches the end.
        for (f32 value = 0.0f; value <= c.maximum; value += c.maximum / 48.0f) {
            // The loop goes on past the start of the last page up to the full maximum, where the
            // knob must stay at the end and not be pushed off the track.
            rig.slider->setValue(value);
            const f32 left = knob->getPosition().X;
            const f32 right = left + knob->getBounds().X;
            EXPECT_GE(left, 10.0f) << value;
            EXPECT_LE(right, 210.0f) << value;
        }
        rig.slider->setValue(lastPage);
        // The comparison is exact: with a length such as 83.33, position and size must be rounded
        // so that together they still meet 210, with no gap.
        EXPECT_EQ(knob->getPosition().X + knob->getBounds().X, 210.0f);
    }
}

}  // namespace
}  // namespace kyr
