// Progress bars: the clamped value and range with the updateBar calls they
// make, the stock bar's knob moved or stretched along its sliding area, its
// parts found among its own children before its template's, and the
// reflected values.
#include "engine/nodes/progress_bar_node.h"
#include "tests/nodes/control_rig.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kyr {
namespace {

using test::named;

// Counts the calls that ask it to show its value.
class CountingBar : public BaseProgressBarNode {
public:
    using BaseProgressBarNode::BaseProgressBarNode;
    // Overrides the hook that the base setters call, so the count tells how often a setter asked
    // for the bar to be shown again.
    void updateBar() override { ++updates; }
    int updates = 0;

protected:
    // With a protected destructor, a bar can't stand on the stack or be deleted by the test; it
    // lives and dies through its RefHandle.
    ~CountingBar() override = default;
};

// A row runs one action on a new bar, whose defaults are 0 to 100 with value 50, and then compares
// the stored range, the value and the number of updateBar calls.
TEST(BaseProgressBarNode, SettersClampAndShowWhileReadingStoresAsIs) {
    struct Case {
        const char* what;
        std::function<void(BaseProgressBarNode&)> run;
        f32 minimum, maximum, value;
        int updates;
    };
    // A bound that meets or crosses the opposite one is refused with no update: setMinValue(100)
    // leaves 0, 100, 50. An accepted bound drags the value along in a single update:
    // setMinValue(70) lifts 50 to 70. Through the property table, an integer given to the float
    // "Value" arrives as 0, not 30, and still counts as one set.
    const Case cases[] = {
        {"value above", [](BaseProgressBarNode& b) { b.setValue(150); }, 0, 100, 100, 1},
        {"value below", [](BaseProgressBarNode& b) { b.setValue(-1); }, 0, 100, 0, 1},
        {"min at max", [](BaseProgressBarNode& b) { b.setMinValue(100); }, 0, 100, 50, 0},
        {"min above value", [](BaseProgressBarNode& b) { b.setMinValue(70); }, 70, 100, 70, 1},
        {"max below value", [](BaseProgressBarNode& b) { b.setMaxValue(20); }, 0, 20, 20, 1},
        {"max at min", [](BaseProgressBarNode& b) { b.setMaxValue(0); }, 0, 100, 50, 0},
        {"table", [](BaseProgressBarNode& b) { b.setProperty("Value", CPropertyDataFloat::create(300)); }, 0, 100,
         100, 1},
        {"table, wrong type", [](BaseProgressBarNode& b) { b.setProperty("Value", CPropertyDataInt::create(30)); }, 0,
         100, 0, 1},
        {"read",
         [](BaseProgressBarNode& b) {
             // Reading neither orders the bounds nor clamps: the minimum 200 ends above the
             // untouched maximum 100, the value -4 lies below both, and updateBar isn't called.
             RefHandle<PropertySet> set = makeRef<PropertySet>();
             set->add("MinValue", CPropertyDataFloat::create(200));
             set->add("Value", CPropertyDataFloat::create(-4));
             b.readProperties(*set);
         },
         200, 100, -4, 0},
    };
    for (const Case& c : cases) {
        // A new bar for each row starts the update count at zero and keeps one row's range out of
        // the next.
        RefHandle<CountingBar> bar = named<CountingBar>("Bar");
        c.run(*bar);
        EXPECT_EQ(bar->getMinValue(), c.minimum) << c.what;
        EXPECT_EQ(bar->getMaxValue(), c.maximum) << c.what;
        EXPECT_EQ(bar->getValue(), c.value) << c.what;
        EXPECT_EQ(bar->updates, c.updates) << c.what;
    }

    RefHandle<BaseProgressBarNode> plain = named<BaseProgressBarNode>("Plain");
    EXPECT_EQ(plain->clone(nullptr), nullptr) << "the base class makes no copies";
    EXPECT_EQ(plain->typeId(), NodeTypeId::BaseProgressBar);
}

// The area is 100 long from 5 and the knob 10 long. A moving knob starts at 5 + (100 - 10) *
// fraction, so it never leaves the area; a stretched one (type 1) stays at 5 and gets the length
// 100 * fraction.
TEST(ProgressBarNode, MovesOrStretchesTheKnobAlongTheArea) {
    struct Case {
        bool vertical;
        s32 knobType;
        f32 minimum, maximum, value;
        vector3d position;
        vector3d bounds;
    };
    // Value 33 moves the knob to 5 + 90 * 0.33 = 34.7, and type 3 at value 25 to 5 + 22.5 = 27.5.
    // Type 1 at value 25 gives a length of 25. For the range 10 to 10 the fraction counts as 0, so
    // nothing is divided by the empty range.
    const Case cases[] = {
        {false, 0, 0, 100, 50, {50, 2, 4}, {10, 10, 7}},
        {false, 0, 0, 100, 0, {5, 2, 4}, {10, 10, 7}},
        {false, 0, 0, 100, 100, {95, 2, 4}, {10, 10, 7}},
        {false, 0, 0, 100, 33, {34.7f, 2, 4}, {10, 10, 7}},  // not rounded
        {false, 1, 0, 100, 25, {5, 2, 4}, {25, 10, 7}},
        {false, 3, 0, 100, 25, {27.5f, 2, 4}, {10, 10, 7}},  // any other type moves
        {false, 0, 10, 10, 10, {5, 2, 4}, {10, 10, 7}},      // an empty range shows the start
        {false, 1, 10, 10, 10, {5, 2, 4}, {0, 10, 7}},
        {true, 0, 0, 100, 50, {0, 50, 4}, {10, 10, 7}},
        {true, 1, 0, 100, 25, {0, 5, 4}, {10, 25, 7}},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.vertical ? "vertical" : "horizontal") + " type " +
                                  std::to_string(c.knobType) + " value " + std::to_string(c.value);
        RefHandle<ProgressBarNode> bar = named<ProgressBarNode>("Bar");
        RefHandle<BaseNode> area = named<BaseNode>("SlidingArea", bar.get());
        area->setPosition(c.vertical ? vector3d(0, 5, 0) : vector3d(5, 0, 0));
        area->setBounds(c.vertical ? vector3d(10, 100, 0) : vector3d(100, 10, 0));
        RefHandle<BaseNode> knob = named<BaseNode>("Knob", bar.get());
        // The depth 4, the thickness 7 and the offset 2 across a horizontal bar are values the
        // placing can't produce, so finding them unchanged shows that the bar touches just the
        // axis it runs along.
        knob->setPosition(c.vertical ? vector3d(0, 0, 4) : vector3d(0, 2, 4));
        knob->setBounds({10, 10, 7});
        // This bar is in no scene, so the test calls afterLoad itself, once both children exist to
        // be found by name.
        bar->afterLoad();
        ASSERT_EQ(bar->getKnob(), knob.get()) << label;
        bar->setKnobType(c.knobType);
        // The range goes in by reading, because the setters refuse equal bounds and the rows with
        // 10 to 10 could not be set up through them.
        RefHandle<PropertySet> range = makeRef<PropertySet>();
        range->add("MinValue", CPropertyDataFloat::create(c.minimum));
        range->add("MaxValue", CPropertyDataFloat::create(c.maximum));
        bar->readProperties(*range);
        // Setting the value comes last, so the knob is placed with the row's knob type and range
        // already in force.
        bar->setValue(c.value);
        EXPECT_FLOAT_EQ(knob->getPosition().X, c.position.X) << label;
        EXPECT_FLOAT_EQ(knob->getPosition().Y, c.position.Y) << label;
        EXPECT_EQ(knob->getPosition().Z, c.position.Z) << label;
        EXPECT_EQ(knob->getBounds(), c.bounds) << label;
        // A knob that was moved or resized must be marked dirty, or its old transform would stay
        // in use.
        EXPECT_TRUE(knob->isTransformDirty()) << label;
    }
}

// The template offers both a sliding area and a knob, the bar itself just a knob. So the knob must
// come from the bar and the area from the template, and the two must still work together.
TEST(ProgressBarNode, PrefersItsOwnPartsToItsTemplatesAndRoundTrips) {
    test::TemplateRig rig;
    RefHandle<BaseNode> look = rig.addTemplate("Bar");
    named<BaseNode>("SlidingArea", look.get())->setBounds({200, 10, 0});
    (void)named<BaseNode>("Knob", look.get());
    RefHandle<ProgressBarNode> bar = named<ProgressBarNode>("Bar", rig.scene.get());
    RefHandle<BaseNode> ownKnob = named<BaseNode>("Knob", bar.get());
    ownKnob->setBounds({20, 10, 0});
    bar->setTemplateName(NameId("Bar"));
    rig.enter();
    EXPECT_EQ(bar->getKnob(), ownKnob.get());
    ASSERT_NE(bar->getSlidingArea(), nullptr);
    EXPECT_EQ(bar->getSlidingArea()->getParent(), bar->getTemplateRoot());
    // The area is 200 long and the bar's own knob 20, so the default value 50 gives (200 - 20) *
    // 0.5 = 90, and value 100 gives 180.
    EXPECT_FLOAT_EQ(ownKnob->getPosition().X, 90) << "placed at the template's application";
    bar->setValue(100);
    EXPECT_FLOAT_EQ(ownKnob->getPosition().X, 180);

    // Taken out of the bar, the knob stays a valid node the bar still holds.
    EXPECT_TRUE(bar->removeChild(ownKnob.get()));
    // With the parent's link and the test's handle both gone, the bar's own reference is what
    // keeps the knob alive for the next placement.
    ownKnob = nullptr;
    bar->setValue(0);
    EXPECT_FLOAT_EQ(bar->getKnob()->getPosition().X, 0);

    RefHandle<PropertySet> defaults = makeRef<PropertySet>();
    named<ProgressBarNode>("Fresh")->writeProperties(*defaults);
    // A negative index means the key is absent: values still at their defaults are not written.
    for (const char* name : {"MinValue", "MaxValue", "Value", "KnobType"}) EXPECT_LT(defaults->indexOf(name), 0);
    bar->setMinValue(-5);
    bar->setValue(7.5f);
    bar->setProperty("KnobType", CPropertyDataInt::create(1));
    EXPECT_EQ(bar->getKnobType(), 1);
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    bar->writeProperties(*set);
    // The same state is carried over in two ways, by writing and reading and by cloning. The
    // maximum was never changed, so it isn't in the set, and the reading bar's 100 is its own
    // default.
    RefHandle<ProgressBarNode> read = named<ProgressBarNode>("Read");
    read->readProperties(*set);
    RefHandle<BaseNode> copy = bar->clone(nullptr);
    for (const ProgressBarNode* b : {read.get(), static_cast<ProgressBarNode*>(copy.get())}) {
        EXPECT_EQ(b->getMinValue(), -5);
        EXPECT_EQ(b->getMaxValue(), 100);
        EXPECT_EQ(b->getValue(), 7.5f);
        EXPECT_EQ(b->getKnobType(), 1);
    }
}

}  // namespace
}  // namespace kyr
