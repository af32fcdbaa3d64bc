// The list in a live scene: index arithmetic, scrolling and wrapping shown
// in the element slots, selection by code and by keys, grid layouts, clicks
// on elements, their children and the buttons, hover, the slider, routing
// into the template parts, properties and copies.
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/nodes/button_node.h"
#include "engine/nodes/check_box_node.h"
#include "engine/nodes/list_node.h"
#include "engine/nodes/slider_node.h"
#include "engine/nodes/text_node.h"
#include "tests/nodes/entry_rig.h"
#include "tests/support/log_capture.h"
#include "tests/support/xml_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr {
namespace {

using test::EntryRig;
using test::named;
using test::nameOf;
using test::narrow;
using test::widen;

// Writes the list events (and value changes) that reach the scene:
// "69:index", "70:index:name", "71:index:checked", "72:index", "73:index",
// "68:control".
class ListEvents : public EventReceiver {
public:
    // Keeps the bare pointer, so the vector must outlive every event delivered to this receiver.
    // Null is acceptable as long as none of the recorded event kinds arrives, as in the copy test,
    // where the object serves as mere user data.
    explicit ListEvents(std::vector<std::string>* lines_) : EventReceiver(0xFFFFFFFFu), lines(lines_) {}

    // Returns false for every event, recorded or not, so that listening does not consume the event
    // and change what the rest of the scene sees.
    bool handleEvent(CEvent* event) override {
        const std::string id = std::to_string(event->typeId());
        switch (event->typeId()) {
            case EventId::SceneControlValueChanged:
                lines->push_back(id + ":" + nameOf(static_cast<CEventSceneControlValueChanged*>(event)->control));
                break;
            case EventId::SceneListSelectionChanged:
                lines->push_back(id + ":" + std::to_string(static_cast<CEventSceneListSelectionChanged*>(event)->index));
                break;
            case EventId::SceneListItemClicked: {
                auto* e = static_cast<CEventSceneListItemClicked*>(event);
                // The index is that of the item, while the name is that of the clicked node. With
                // top item 1, a click on slot 2 therefore reads "70:3:Element2".
                lines->push_back(id + ":" + std::to_string(e->index) + ":" + e->element.str().c_str());
                break;
            }
            case EventId::SceneListItemChecked: {
                auto* e = static_cast<CEventSceneListItemChecked*>(event);
                lines->push_back(id + ":" + std::to_string(e->index) + ":" + (e->checked ? "1" : "0"));
                break;
            }
            case EventId::SceneListItemHovered:
                lines->push_back(id + ":" + std::to_string(static_cast<CEventSceneListItemHovered*>(event)->index));
                break;
            case EventId::SceneListItemUnhovered:
                lines->push_back(id + ":" + std::to_string(static_cast<CEventSceneListItemUnhovered*>(event)->index));
                break;
            default: break;
        }
        return false;
    }

    std::vector<std::string>* lines;

protected:
    ~ListEvents() override = default;
};

// An aggregate whose first field is circular, so ListShape{false} changes that alone and keeps the
// rest; moving the field would silently change many tests. The default sizes give 200 / 40 = 5
// slots in one column, which the expected texts rely on.
struct ListShape {
    bool circular = true;
    s32 orientation = ListOrientation::Vertical;
    vector2d listSize{100, 200};
    vector2d elementSize{100, 40};
    // When false, the template's "Slider" child is a plain control, to check that the list goes by
    // the kind of the node and not just by its name.
    bool realSlider = true;
};

// A list "Players" whose template "List" has an element (a control with a
// "Text", a "CheckBox" and a button "Go"), previous and next buttons and a
// slider.
struct ListRig : EntryRig {
    RefHandle<ListNode> list;
    std::vector<std::string> events;
    // Holds the address of the events vector declared above it, which also means a ListRig cannot
    // be moved without leaving the recorder pointing at the old place.
    RefHandle<ListEvents> recorder = makeRef<ListEvents>(&events);

    // The order matters: the template gets its parts and the list its template name before enter()
    // registers the templates and makes the scene the root. The recorder is attached last, so
    // events delivered while entering are not in the first takeEvents().
    explicit ListRig(const ListShape& shape = ListShape()) {
        BaseNode* root = addTemplate("List", shape.listSize.X, shape.listSize.Y);
        RefHandle<ControlNode> element = named<ControlNode>("Element", root);
        element->setBounds({shape.elementSize.X, shape.elementSize.Y, 0});
        (void)named<TextNode>("Text", element.get());
        (void)named<CheckBoxNode>("CheckBox", element.get());
        (void)named<ButtonNode>("Go", element.get());
        (void)named<ButtonNode>("PrevButton", root);
        (void)named<ButtonNode>("NextButton", root);
        if (shape.realSlider) {
            (void)named<SliderNode>("Slider", root);
        } else {
            (void)named<ControlNode>("Slider", root);
        }
        list = named<ListNode>("Players", scene.get());
        list->setBounds({shape.listSize.X, shape.listSize.Y, 0});
        list->setCircular(shape.circular);
        list->setOrientation(shape.orientation);
        list->setTemplateName(NameId("List"));
        enter();
        scene->addPreHandler(recorder.get());
    }

    // count items, item i showing "i"; the events this causes are dropped.
    void fill(s32 count) {
        // The count comes first because setItemString gives null for an index outside the items.
        // updateElements then brings the new texts into the slots, where shown() reads them.
        list->setItemsCount(count);
        for (s32 i = 0; i < count; ++i) (void)list->setItemString(i, 0, widen(std::to_string(i)));
        list->updateElements();
        (void)takeEvents();
    }
    // Events are queued, so the step has to come before reading. The swap hands over what has
    // arrived and leaves the vector empty, so each call returns just the events since the previous
    // one.
    std::vector<std::string> takeEvents() {
        step(1);
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
    // What each element slot shows: its text, "-" when hidden.
    std::string shown() const {
        std::string out;
        for (s32 c = 0; c < list->getElementCount(); ++c) {
            BaseNode* element = list->getElementNode(c);
            auto* text = static_cast<TextNode*>(element->findChild(NameId("Text"), 1));
            if (!out.empty()) out += " ";
            // A visible slot without a "Text" child also reads "-". Four items in five slots give
            // "0 1 2 3 -".
            out += element->isVisible() && text ? narrow(text->getText()) : "-";
        }
        return out;
    }
    // An unchecked cast: the node must really be a control. Null stays null, so a part that was
    // not found can still be caught by the caller's null check.
    ControlNode* control(BaseNode* node) const { return static_cast<ControlNode*>(node); }
    // The slot must exist, since its node is used without a check; a child name that is not found
    // gives null.
    ControlNode* childOf(s32 slot, const char* name) const {
        return control(list->getElementNode(slot)->findChild(NameId(name), 1));
    }
    // Hands the event straight to the list, without the queue, the routing or the pointer. The
    // result is whether the list handled it, and no focus moves as it would with a real click, so
    // tests that need focus must set it themselves.
    bool click(ControlNode* sender) {
        RefHandle<CEvent> clicked = makeRef<CEventSceneControlClicked>(sender);
        return list->handleEvent(clicked.get());
    }
};

// A circular list wraps by whole rounds of 12: -13 + 24 = 11 and 25 - 24 = 1, for an item and for
// the top alike. A plain list clamps an item to 0..11 but the top to 0..7, because 12 - 5 = 7 is
// the last top that still fills all five slots; hence index 9 stays 9 as an item and becomes 7 as
// a top.
TEST(ListNode, IndexArithmeticWrapsOrClamps) {
    struct Case {
        bool circular;
        s32 index;
        s32 clamped;
        s32 top;
    };
    // 12 items in 5 slots.
    const Case cases[] = {
        {true, 5, 5, 5},    {true, -1, 11, 11}, {true, -12, 0, 0},  {true, -13, 11, 11},
        {true, 12, 0, 0},   {true, 25, 1, 1},   {false, 5, 5, 5},   {false, -1, 0, 0},
        {false, -13, 0, 0}, {false, 12, 11, 7}, {false, 9, 9, 7},   {false, 7, 7, 7},
    };
    for (const Case& c : cases) {
        ListRig rig(ListShape{c.circular});
        rig.fill(12);
        EXPECT_EQ(rig.list->clampIndex(c.index), c.clamped) << c.circular << " " << c.index;
        EXPECT_EQ(rig.list->clampTopItem(c.index), c.top) << c.circular << " " << c.index;
    }

    ListRig rig;
    EXPECT_EQ(rig.list->getElementCount(), 5);
    // With no items the result is 0 although item 0 does not exist, so a caller still has to check
    // the count before using it.
    EXPECT_EQ(rig.list->clampIndex(3), 0) << "no items";
    rig.fill(12);
    rig.list->setTopItem(10);
    // Shown: 10 11 0 1 2.
    const s32 slots[][2] = {{10, 0}, {11, 1}, {0, 2}, {2, 4}, {3, -1}, {9, -1}};
    // The slot is the distance from the top, counted round the end: item 0 gives 0 - 10 + 12 = 2.
    // Item 3 would be at distance 5 and item 9 at distance 11, both past the last slot, so they
    // give -1.
    for (const auto& s : slots) EXPECT_EQ(rig.list->elementSlotOfItem(s[0]), s[1]) << s[0];

    rig.list->setItemsCount(1 << 30);
    EXPECT_EQ(rig.list->getItemCount(), ListNode::kMaxItemCount) << "a scene file cannot ask for unbounded items";
    // A negative count becomes 0 and leaves an empty list.
    rig.list->setItemsCount(-5);
    EXPECT_EQ(rig.list->getItemCount(), 0);
}

// A plain list disables a button when there is nothing further in its direction: previous at top
// 0, next at top 7, and both when it is empty. A circular list keeps both enabled, even when its 4
// items all fit; in that case a requested top of 2 goes back to 0, and the spare slot is hidden
// instead of repeating an item.
TEST(ListNode, ScrollingShowsTheItemsFromTheTop) {
    struct Case {
        const char* name;
        bool circular;
        s32 count;
        s32 requested;
        s32 top;
        const char* shown;
        bool prevEnabled;
        bool nextEnabled;
    };
    const Case cases[] = {
        {"start", false, 12, 0, 0, "0 1 2 3 4", false, true},
        {"middle", false, 12, 3, 3, "3 4 5 6 7", true, true},
        {"clamped to the last page", false, 12, 9, 7, "7 8 9 10 11", true, false},
        {"clamped to the start", false, 12, -3, 0, "0 1 2 3 4", false, true},
        {"wrapping past the end", true, 12, 10, 10, "10 11 0 1 2", true, true},
        {"wrapping the top itself", true, 12, 13, 1, "1 2 3 4 5", true, true},
        {"fewer items than slots", true, 4, 2, 0, "0 1 2 3 -", true, true},
        {"no items", false, 0, 3, 0, "- - - - -", false, false},
    };
    for (const Case& c : cases) {
        ListRig rig(ListShape{c.circular});
        rig.fill(c.count);
        // The requested top goes in unclamped, so the expected top shows what setTopItem itself
        // does with it: 13 wraps to 1 in a circular list, and 9 stops at 7 in a plain one.
        rig.list->setTopItem(c.requested);
        EXPECT_EQ(rig.list->getTopItem(), c.top) << c.name;
        EXPECT_EQ(rig.shown(), c.shown) << c.name;
        EXPECT_EQ(rig.control(rig.list->getPrevButton())->isEnabled(), c.prevEnabled) << c.name;
        EXPECT_EQ(rig.control(rig.list->getNextButton())->isEnabled(), c.nextEnabled) << c.name;
    }
}

// An item outside the slots is scrolled to the top position if the list allows it: going down from
// 4 to 5 makes 5 the top, not 1, while selecting 9 in a plain list stops at top 7. Event 69 comes
// with a real change, so -1 clamped to the already selected 0 reports nothing. A key that cannot
// move the selection is left unhandled, for others to use.
TEST(ListNode, SelectionByCodeAndByKeys) {
    enum Action { Select, Key };
    struct Case {
        const char* name;
        bool circular;
        s32 from;
        Action action;
        s32 value;  // the index to select, or the virtual key
        s32 selected;
        s32 top;
        bool handled;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"-1 wraps to the last item and scrolls to it", true, 0, Select, -1, 11, 11, true, {"69:11"}},
        {"-1 clamps to the first item", false, 0, Select, -1, 0, 0, true, {}},
        {"an item past the slots scrolls into view", false, 0, Select, 9, 9, 7, true, {"69:9"}},
        {"down inside the slots", false, 2, Key, 40, 3, 0, true, {"69:3"}},
        {"down past the slots scrolls", false, 4, Key, 40, 5, 5, true, {"69:5"}},
        {"down at the end is passed on", false, 11, Key, 40, 11, 7, false, {}},
        {"up at the start is passed on", false, 0, Key, 38, 0, 0, false, {}},
        {"down at the end wraps into a shown slot", true, 11, Key, 40, 0, 11, true, {"69:0"}},
        {"left means nothing to a vertical list", false, 3, Key, 37, 3, 0, false, {}},
    };
    for (const Case& c : cases) {
        ListRig rig(ListShape{c.circular});
        rig.fill(12);
        // The starting selection scrolls too, so it also decides the starting top. From item 11 a
        // plain list starts at top 7 but a circular one at 11, showing 11 0 1 2 3; that is why
        // stepping down to 0 leaves the circular top where it is.
        rig.list->setSelectedItem(c.from, true);
        (void)rig.takeEvents();
        // Selecting by code has no handled result, so this stays true to match the table in those
        // cases.
        bool handled = true;
        if (c.action == Select) {
            rig.list->setSelectedItem(c.value, true);
        } else {
            RefHandle<CEvent> key = makeRef<CEventInputKeyDown>(0, static_cast<u32>(c.value), false, false, false, false);
            handled = rig.list->handleEvent(key.get());
        }
        EXPECT_EQ(handled, c.handled) << c.name;
        EXPECT_EQ(rig.list->getSelectedItem(), c.selected) << c.name;
        EXPECT_EQ(rig.list->getTopItem(), c.top) << c.name;
        EXPECT_EQ(rig.takeEvents(), c.events) << c.name;
    }
}

// By column, slots run down first, so with 2 rows left and right move by 2 and up and down by 1:
// from 3 to 1, 5, 2 and 4. By row, slots run across first, so with 4 columns left and right move
// by 1 and up and down by 4: from 5 to 4, 6, 1 and 9.
TEST(ListNode, GridsLayOutTheirSlotsAndStepByLines) {
    struct Case {
        s32 orientation;
        std::vector<vector3d> positions;  // slots 0, 1, 2, 4, 7
        s32 from;
        s32 left, up, right, down;
    };
    // 200 x 80 of 50 x 40 elements: 4 columns, 2 rows.
    const Case cases[] = {
        {ListOrientation::GridByColumn, {{0, 0, 0}, {0, 40, 0}, {50, 0, 0}, {100, 0, 0}, {150, 40, 0}}, 3, 1, 2, 5, 4},
        {ListOrientation::GridByRow, {{0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {0, 40, 0}, {150, 40, 0}}, 5, 4, 1, 6, 9},
    };
    for (const Case& c : cases) {
        ListShape shape;
        shape.circular = false;
        shape.orientation = c.orientation;
        shape.listSize = {200, 80};
        shape.elementSize = {50, 40};
        ListRig rig(shape);
        EXPECT_EQ(rig.list->getColumns(), 4) << c.orientation;
        EXPECT_EQ(rig.list->getRows(), 2) << c.orientation;
        // Stops the test here if the count is wrong, because the loop below asks for slots up to
        // 7.
        ASSERT_EQ(rig.list->getElementCount(), 8) << c.orientation;
        const s32 slots[] = {0, 1, 2, 4, 7};
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(rig.list->getElementNode(slots[i])->getPosition(), c.positions[i]) << c.orientation << " " << slots[i];
        }
        // Twenty items are more than the eight slots, so the step from 5 down to 9 has an item to
        // land on although no slot shows it at first.
        rig.fill(20);
        const std::pair<u32, s32> steps[] = {{37, c.left}, {38, c.up}, {39, c.right}, {40, c.down}};
        for (const auto& [key, selected] : steps) {
            // Puts the selection back before each key, so the four steps are measured from the
            // same item and do not build on one another.
            rig.list->setSelectedItem(c.from, true);
            RefHandle<CEvent> press = makeRef<CEventInputKeyDown>(0, key, false, false, false, false);
            EXPECT_TRUE(rig.list->handleEvent(press.get())) << c.orientation << " " << key;
            EXPECT_EQ(rig.list->getSelectedItem(), selected) << c.orientation << " " << key;
        }
    }

    // A vertical list keeps one column and gaps after the separation slot.
    ListRig rig;
    // The separator is a share of the element height: 0.5 * 40 = 20. Slots 0 and 1 stay at 0 and
    // 40, and every slot after the separation index moves down by 20, so slot 2 is at 100 instead
    // of 80. The slot count stays 5 although the last one now ends at 220, below the 200 of the
    // list.
    rig.list->setSeparationItemIndex(1);
    rig.list->setSeparatorWidth(0.5f);
    rig.list->layoutElements();
    std::vector<f32> ys;
    for (s32 c = 0; c < rig.list->getElementCount(); ++c) ys.push_back(rig.list->getElementNode(c)->getPosition().Y);
    EXPECT_EQ(ys, (std::vector<f32>{0, 40, 100, 140, 180}));
}

// The fixed direction of a simple list has one line and the other holds as many whole elements as
// fit, such as 250 / 50 = 5 columns. An element size of zero must not be divided by; it gives no
// rows and therefore no slots. The last case would ask for 100000 x 100000 slots, so the grid is
// cut to kMaxElementSlots in all.
TEST(ListNode, TheElementGridFitsTheListAndStaysBounded) {
    struct Case {
        const char* name;
        s32 orientation;
        vector2d listSize;
        vector2d elementSize;
        s32 columns, rows;
    };
    const Case cases[] = {
        {"vertical", ListOrientation::Vertical, {100, 200}, {100, 40}, 1, 5},
        {"horizontal", ListOrientation::Horizontal, {250, 40}, {50, 40}, 5, 1},
        {"elements without size", ListOrientation::Vertical, {100, 200}, {0, 0}, 1, 0},
        {"a grid of elements without size", ListOrientation::GridByColumn, {100, 200}, {0, 0}, 0, 0},
        {"a grid of tiny elements", ListOrientation::GridByRow, {1e5f, 1e5f}, {1, 1}, ListNode::kMaxElementSlots, 1},
    };
    for (const Case& c : cases) {
        ListShape shape;
        shape.orientation = c.orientation;
        shape.listSize = c.listSize;
        shape.elementSize = c.elementSize;
        ListRig rig(shape);
        EXPECT_EQ(rig.list->getColumns(), c.columns) << c.name;
        EXPECT_EQ(rig.list->getRows(), c.rows) << c.name;
        EXPECT_EQ(rig.list->getElementCount(), c.columns * c.rows) << c.name;
        // Also run for the lists without slots, where filling and refreshing have nothing to write
        // to and the top must still come out as 0.
        rig.fill(3);
        EXPECT_EQ(rig.list->getTopItem(), 0) << c.name;
    }
}

// The top is 1 in each case, so slot s shows item s + 1, and a mix-up of slot and item numbers
// shows: slot 2 selects item 3. A click on an element or its child reports 70 and then 68, without
// 69. A check box reports 71 alone and leaves the selection at 0. Next moves the top from 1 to 2,
// and with selection while listing it also selects item 2.
TEST(ListNode, ClicksSelectCheckAndScroll) {
    enum Sender { ElementSlot, GoChild, CheckBoxChild, Next, Prev, Stranger };
    struct Case {
        const char* name;
        bool selectWhileListing;
        Sender sender;
        s32 slot;
        bool handled;
        s32 selected;
        s32 top;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"an element selects its item without 69", false, ElementSlot, 2, true, 3, 1, {"70:3:Element2", "68:Players"}},
        {"a child of an element names itself", false, GoChild, 3, true, 4, 1, {"70:4:Go", "68:Players"}},
        {"a check box checks its item", false, CheckBoxChild, 1, true, 0, 1, {"71:2:1"}},
        {"next scrolls by one", false, Next, 0, true, 0, 2, {"68:Players"}},
        {"prev scrolls back", false, Prev, 0, true, 0, 0, {"68:Players"}},
        {"next selects while listing", true, Next, 0, true, 2, 2, {"69:2", "68:Players"}},
        {"another control is not the list's", false, Stranger, 0, false, 0, 1, {}},
    };
    for (const Case& c : cases) {
        ListRig rig(ListShape{false});
        rig.fill(12);
        rig.list->setTopItem(1);
        rig.list->setSelectWhileListing(c.selectWhileListing);
        (void)rig.takeEvents();
        ControlNode* sender = nullptr;
        RefHandle<ControlNode> stranger = named<ControlNode>("Stranger", rig.scene.get());
        switch (c.sender) {
            case ElementSlot: sender = rig.control(rig.list->getElementNode(c.slot)); break;
            case GoChild: sender = rig.childOf(c.slot, "Go"); break;
            case CheckBoxChild:
                sender = rig.childOf(c.slot, "CheckBox");
                // The click event carries just its sender, so the box has to be in its new state
                // before the click is reported, as the expected "71:2:1" shows.
                static_cast<CheckBoxNode*>(sender)->setChecked(true);
                break;
            case Next: sender = rig.control(rig.list->getNextButton()); break;
            case Prev: sender = rig.control(rig.list->getPrevButton()); break;
            case Stranger: sender = stranger.get(); break;
        }
        ASSERT_NE(sender, nullptr) << c.name;
        EXPECT_EQ(rig.click(sender), c.handled) << c.name;
        EXPECT_EQ(rig.list->getSelectedItem(), c.selected) << c.name;
        EXPECT_EQ(rig.list->getTopItem(), c.top) << c.name;
        EXPECT_EQ(rig.takeEvents(), c.events) << c.name;
        if (c.sender == CheckBoxChild) {
            EXPECT_TRUE(rig.list->isItemChecked(2));
            // Scrolling by one moves item 2 from slot 1 to slot 0. Slot 1 now shows item 3, yet
            // its box is the very one that was checked above, so the refresh has to clear it as
            // well as set the box of slot 0.
            rig.list->setTopItem(2);
            EXPECT_TRUE(static_cast<CheckBoxNode*>(rig.childOf(0, "CheckBox"))->isChecked()) << "shown on refresh";
            EXPECT_FALSE(static_cast<CheckBoxNode*>(rig.childOf(1, "CheckBox"))->isChecked());
        }
    }

    // Click starts: the list swallows an element's, not a button's.
    ListRig rig;
    rig.fill(12);
    RefHandle<CEvent> fromElement = makeRef<CEventSceneControlClickStarted>(rig.control(rig.list->getElementNode(0)));
    RefHandle<CEvent> fromButton = makeRef<CEventSceneControlClickStarted>(rig.control(rig.list->getNextButton()));
    EXPECT_TRUE(rig.list->handleEvent(fromElement.get()));
    EXPECT_FALSE(rig.list->handleEvent(fromButton.get()));
}

// A child of an element slot that keeps the last look the slot gave it.
class LookRecorder : public BaseNode {
public:
    LookRecorder(const ResourceKey& key, BaseNode* parent) : BaseNode(key, parent) {}
    // Notes the name before passing the call on, so the base behaves as usual. The fallback is not
    // recorded, so a look reached through a fallback appears under whatever name the slot passes
    // down.
    void setState(NameId name, StateFallback fallback, NameId reportName) override {
        look = name.str().c_str();
        BaseNode::setState(name, fallback, reportName);
    }
    // The dash marks a recorder that has not been given any look yet, which keeps it apart from
    // one that was set to a named look.
    std::string look = "-";

protected:
    ~LookRecorder() override = default;
};

// However the selection moves (a click on a row, code, a scroll), the row
// that had the selected look loses it: one row alone looks selected.
TEST(ListNode, OneRowAloneLooksSelected) {
    enum Move { ClickRow, SelectByCode, Scroll };
    struct Case {
        // The rig is a plain list at top 0, so slot and item numbers agree until the Scroll case.
        // There the slots show items 3 to 7, and slot 1, which had the selected look for item 1,
        // now shows item 4 and must have lost it.
        const char* name;
        Move move;
        s32 value;  // the slot clicked, the item selected or the new top
        const char* looks;  // per slot: 'F' the list's selected look, '.' any other
    };
    const Case cases[] = {
        {"a click on another row", ClickRow, 3, "....."},
        {"a click on a child of another row", ClickRow, 2, "....."},
        {"another item chosen by code", SelectByCode, 4, "....F"},
        {"the selected row scrolled out of view", Scroll, 3, "....."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListRig rig(ListShape{false});
        rig.fill(12);
        std::vector<RefHandle<LookRecorder>> looks;
        for (s32 slot = 0; slot < rig.list->getElementCount(); ++slot) {
            // The recorders are added after the slots were built, so they have seen no look so
            // far. The updateElements call below is what passes the looks down to them.
            looks.push_back(makeRef<LookRecorder>(ResourceKey(), rig.list->getElementNode(slot)));
        }
        ASSERT_EQ(looks.size(), 5u);
        rig.list->setSelectedItem(1, true);
        rig.list->updateElements();
        // Makes sure the selected look was there to begin with; otherwise the cases that expect
        // five dots would pass without testing that it is taken away.
        ASSERT_EQ(looks[1]->look, "Focus");
        switch (c.move) {
            case ClickRow: {
                // As the pointer does: the row takes the focus, then clicks.
                ControlNode* sender = c.value == 2 ? rig.childOf(2, "Go") : rig.control(rig.list->getElementNode(c.value));
                ControlNode* row = rig.control(rig.list->getElementNode(c.value));
                row->setFocus(true);
                EXPECT_TRUE(rig.click(sender));
                break;
            }
            case SelectByCode:
                rig.list->setSelectedItem(c.value, true);
                rig.list->updateElements();
                break;
            case Scroll: rig.list->setTopItem(c.value); break;
        }
        (void)rig.takeEvents();
        if (c.move == ClickRow) {
            EXPECT_EQ(rig.list->getSelectedItem(), c.value);
        }
        std::string shown;
        std::string names;
        // The look the list gives the selected row ("Focus", no fallback).
        // A row that takes the focus itself enters its own look, which a
        // plain child records by its fallback "Normal".
        for (const RefHandle<LookRecorder>& recorder : looks) {
            shown += recorder->look == "Focus" ? 'F' : '.';
            names += recorder->look + " ";
        }
        EXPECT_EQ(shown, c.looks) << names;
    }
}

// With top 10 of 12 the slots show 10 11 0 1 2, so hovering slot 2 reports item 0 and leaving slot
// 4 reports item 2. The button's hover is not the list's and is left unhandled.
TEST(ListNode, HoverReportsTheItemUnderTheElement) {
    ListRig rig;
    rig.fill(12);
    rig.list->setTopItem(10);
    (void)rig.takeEvents();
    ControlNode* slot2 = rig.control(rig.list->getElementNode(2));
    ControlNode* slot4 = rig.control(rig.list->getElementNode(4));
    RefHandle<CEvent> gained = makeRef<CEventSceneControlHoverGained>(nullptr, slot2);
    RefHandle<CEvent> lost = makeRef<CEventSceneControlHoverLost>(slot4, nullptr);
    RefHandle<CEvent> other = makeRef<CEventSceneControlHoverGained>(nullptr, rig.control(rig.list->getNextButton()));
    EXPECT_TRUE(rig.list->handleEvent(gained.get()));
    EXPECT_TRUE(rig.list->handleEvent(lost.get()));
    EXPECT_FALSE(rig.list->handleEvent(other.get()));
    EXPECT_EQ(rig.takeEvents(), (std::vector<std::string>{"72:0", "73:2"}));

    rig.fill(0);
    // The event still counts as handled because it comes from an element of the list, even though
    // no item stands behind it.
    EXPECT_TRUE(rig.list->handleEvent(gained.get()));
    EXPECT_TRUE(rig.takeEvents().empty()) << "no items, nothing to report";
}

// The slider's range is the item count, 0 to 12, with a page size of 5, so its values go beyond
// the last valid top of 7. The list has to clamp what it reads: 11 becomes 7. Fractions are cut,
// not rounded, so 6.7 gives top 6.
TEST(ListNode, TheSliderFollowsAndMovesTheTop) {
    ListRig rig(ListShape{false});
    rig.fill(12);
    SliderNode* slider = rig.list->getSlider();
    ASSERT_NE(slider, nullptr);
    rig.list->setTopItem(4);
    EXPECT_EQ(slider->getMinValue(), 0.0f);
    EXPECT_EQ(slider->getMaxValue(), 12.0f);
    EXPECT_EQ(slider->getValue(), 4.0f);
    EXPECT_EQ(slider->getPageSize(), 5.0f);

    slider->setValue(6.7f);
    // The event names the slider but holds no value, so the same object can be sent again after
    // the next setValue. Each send is needed, because the test hands the change to the list itself
    // instead of waiting for the queue.
    RefHandle<CEvent> moved = makeRef<CEventSceneControlValueChanged>(slider);
    EXPECT_TRUE(rig.list->handleEvent(moved.get()));
    EXPECT_EQ(rig.list->getTopItem(), 6);
    slider->setValue(11.0f);
    EXPECT_TRUE(rig.list->handleEvent(moved.get()));
    EXPECT_EQ(rig.list->getTopItem(), 7) << "clamped like any top";
    RefHandle<CEvent> fromOther = makeRef<CEventSceneControlValueChanged>(rig.control(rig.list->getNextButton()));
    EXPECT_FALSE(rig.list->handleEvent(fromOther.get()));

    ListShape plain;
    plain.realSlider = false;
    ListRig withoutSlider(plain);
    EXPECT_EQ(withoutSlider.list->getSlider(), nullptr) << "a \"Slider\" that is no slider is not bound";
}

TEST(ListNode, TheBarOfACircularListEndsAtTheLastPageAndKeepsItsKnobOnTheTrack) {
    // The list's slider gets a template of its own: a track standing 200
    // high at x 100 of the list, and a page-sized knob.
    ListRig rig;
    // This template is added after the rig has entered the scene, so the collection's afterLoad
    // has to run again before the slider can ask for "Bar" by name.
    BaseNode* bar = rig.addTemplate("Bar", 20, 200);
    RefHandle<BaseNode> area = named<BaseNode>("SlidingArea", bar);
    area->setBounds({20, 200, 0});
    named<BaseNode>("Knob", bar)->setBounds({20, 20, 0});
    rig.collection->afterLoad();
    SliderNode* slider = rig.list->getSlider();
    ASSERT_NE(slider, nullptr);
    slider->setPosition({100, 0, 0});
    slider->setKnobType(SliderKnobType::PageSized);
    slider->setTemplateName(NameId("Bar"));
    rig.fill(12);
    ASSERT_NE(slider->getKnob(), nullptr);
    BaseNode* knob = slider->getKnob();
    // Checks both ends of the knob, its top edge against 0 and its lower edge against the track
    // height of 200. Looking at the position alone would miss a long knob that hangs out at the
    // bottom.
    auto knobOnTrack = [&](const char* when) {
        EXPECT_GE(knob->getPosition().Y, 0.0f) << when;
        EXPECT_LE(knob->getPosition().Y + knob->getBounds().Y, 200.0f) << when;
    };
    RefHandle<CEvent> moved = makeRef<CEventSceneControlValueChanged>(slider);

    // Dragging the bar down to its end shows the last page, not the top.
    rig.manager->updateWorldTransform();
    // Points are given in world coordinates, which is why the transform is updated first. The bar
    // covers x 100 to 120, so x 110 is its middle, and y runs the whole track in steps of 10, both
    // ends included.
    for (s32 y = 0; y <= 200; y += 10) {
        slider->setValueFromPoint({110, static_cast<f32>(y)});
        EXPECT_TRUE(rig.list->handleEvent(moved.get()));
        // The list is circular and would accept any top by code, but a top taken from the slider
        // must stop at 12 - 5 = 7.
        EXPECT_LE(rig.list->getTopItem(), 7) << y;
        knobOnTrack("dragging");
    }
    EXPECT_EQ(rig.list->getTopItem(), 7);
    EXPECT_EQ(rig.shown(), "7 8 9 10 11");

    // A value past the last page (the slider's End key or its next button)
    // keeps the last page too.
    slider->setValue(slider->getMaxValue());
    EXPECT_TRUE(rig.list->handleEvent(moved.get()));
    EXPECT_EQ(rig.shown(), "7 8 9 10 11");
    knobOnTrack("at the maximum");

    // A circular list scrolled by code past its last page: the knob waits
    // at the track's end.
    rig.list->setTopItem(10);
    EXPECT_EQ(rig.shown(), "10 11 0 1 2");
    knobOnTrack("wrapped round");
}

// One whole notch moves the top by one item. For -5, -5, -1 a plain list goes from 0 to 5, then to
// 7 instead of 10, then stays, which makes two changes from three turns. In a circular list +1
// goes from 0 to -1, which wraps to 11, and half a notch is cut to no step.
TEST(ListNode, TheWheelOverTheListScrollsItAPageStepANotch) {
    struct Case {
        const char* what;
        bool circular;
        std::vector<f32> notches;
        const char* shown;
        size_t changes;
    };
    // Away from the player (+1) goes back, as the previous button does.
    const Case cases[] = {
        {"towards the player scrolls on", false, {-1, -1}, "2 3 4 5 6", 2},
        {"a plain list stops at its end", false, {-5, -5, -1}, "7 8 9 10 11", 2},
        {"a plain list stops at its top", false, {1}, "0 1 2 3 4", 0},
        {"a circular list wraps round", true, {1}, "11 0 1 2 3", 1},
        {"part of a notch scrolls nothing", false, {-0.5f}, "0 1 2 3 4", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListRig rig(ListShape{c.circular});
        rig.fill(12);
        // Gives the list something to hit at 50, 100, the point the wheel events use. The
        // transform has to be updated after the box is added, before that point is tested.
        named<test::HitBox>("Back", rig.list.get())->setBounds({100, 200, 0});
        rig.manager->updateWorldTransform();
        for (f32 notch : c.notches) {
            RefHandle<CEvent> wheel = makeRef<CEventInputMouseWheel>(50, 100, 0u, notch);
            // Handled even when nothing moves, at an end or for part of a notch, so a wheel turned
            // over the list is not passed on to whatever lies behind it.
            EXPECT_TRUE(rig.list->handleEvent(wheel.get()));
        }
        EXPECT_EQ(rig.shown(), c.shown);
        size_t changes = 0;
        // rfind with position 0 tests for the prefix "68:", so other events that come with the
        // scrolling are not counted.
        for (const std::string& line : rig.takeEvents()) changes += line.rfind("68:", 0) == 0 ? 1 : 0;
        EXPECT_EQ(changes, c.changes);
    }
    ListRig rig;
    rig.fill(12);
    RefHandle<CEvent> outside = makeRef<CEventInputMouseWheel>(500, 500, 0u, -1.0f);
    EXPECT_FALSE(rig.list->handleEvent(outside.get())) << "a wheel turned elsewhere is not the list's";
    EXPECT_EQ(rig.shown(), "0 1 2 3 4");
}

// The order of the journal is the order in which the parts are asked: buttons, slider, then
// elements by slot. The slider gets the mouse move but is left out for the key press. No part
// handles either event, so each one travels the whole way and routing returns false.
TEST(ListNode, RoutingReachesTheButtonsAndSliderBeforeTheElements) {
    ListRig rig;
    rig.fill(12);
    const std::vector<u32> ids = {EventId::InputMouseMove, EventId::InputKeyDown};
    for (BaseNode* part : {rig.list->getPrevButton(), rig.list->getNextButton(), static_cast<BaseNode*>(rig.list->getSlider())}) {
        rig.watch(part, ids);
    }
    for (s32 c = 0; c < rig.list->getElementCount(); ++c) rig.watch(rig.list->getElementNode(c), ids);

    RefHandle<CEvent> move = makeRef<CEventInputMouseMove>(-500, -500);
    EXPECT_FALSE(rig.list->routeToChildren(RouteMode::SelfThenChildren, move.get()));
    EXPECT_EQ(rig.take(), (std::vector<std::string>{"PrevButton 26", "NextButton 26", "Slider 26", "Element0 26",
                                                    "Element1 26", "Element2 26", "Element3 26", "Element4 26"}));
    RefHandle<CEvent> key = makeRef<CEventInputKeyDown>(0, 65, false, false, false, false);
    EXPECT_FALSE(rig.list->routeToChildren(RouteMode::SelfThenChildren, key.get()));
    EXPECT_EQ(rig.take(), (std::vector<std::string>{"PrevButton 37", "NextButton 37", "Element0 37", "Element1 37",
                                                    "Element2 37", "Element3 37", "Element4 37"}));

    rig.list->setVisible(false);
    EXPECT_FALSE(rig.list->routeToChildren(RouteMode::SelfThenChildren, move.get()));
    EXPECT_TRUE(rig.take().empty()) << "no input into a hidden list's parts";
}

TEST(ListNode, AnElementThatIsAListOfTheSameTemplateGetsNoTemplateOfItsOwn) {
    struct Case {
        const char* name;
        // Template i's element is a list asking for template asks[i].
        std::vector<const char*> templates;
        std::vector<const char*> asks;
    };
    const Case cases[] = {
        {"the element asks for the list's own template", {"Tree"}, {"Tree"}},
        {"two templates whose elements ask for each other", {"Odd", "Even"}, {"Even", "Odd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created before the rig, so that it is listening when the templates are applied and the
        // refusal is logged.
        test::LogCapture log;
        EntryRig rig;
        for (size_t i = 0; i < c.templates.size(); ++i) {
            BaseNode* root = rig.addTemplate(c.templates[i], 100, 80);
            RefHandle<ListNode> element = named<ListNode>("Element", root);
            element->setBounds({100, 40, 0});
            element->setTemplateName(NameId(c.asks[i]));
        }
        RefHandle<ListNode> list = named<ListNode>("Outer", rig.scene.get());
        list->setBounds({100, 80, 0});
        list->setTemplateName(NameId(c.templates[0]));
        rig.enter();
        rig.step(1);
        // The 80 high list holds two 40 high elements. Reaching this line at all already shows
        // that building the copies came to an end.
        ASSERT_EQ(list->getElementCount(), 2);
        EXPECT_TRUE(log.contains("asks for itself through its own controls"));
        // Somewhere down the copies one list is refused its template and so
        // has no elements of its own: the nesting ends.
        s32 depth = 0;
        // Follows slot 0 down and counts the lists. For "Tree" that is the outer list and its
        // element, which is refused the template and has no slots: depth 2. For "Odd" and "Even"
        // the element of the element is the first to repeat a template: depth 3. Both are the
        // number of templates plus one.
        for (BaseNode* node = list.get(); node && node->isKindOf(NodeTypeId::List); ++depth) {
            auto* inner = static_cast<ListNode*>(node);
            node = inner->getElementCount() > 0 ? inner->getElementNode(0) : nullptr;
        }
        EXPECT_LE(depth, static_cast<s32>(c.templates.size()) + 1);
    }
}

TEST(ListNode, PropertiesRoundTripWithTheSelectionInsideTheItems) {
    ListRig source(ListShape{false});
    source.fill(12);
    source.list->setSelectedItem(9, true);
    source.list->setSeparationItemIndex(2);
    source.list->setSeparatorWidth(0.5f);
    source.list->setSelectWhileListing(true);
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    source.list->writeProperties(*set);
    for (const char* name : {"SelectedItem", "TopItem", "ItemsCount", "Circular", "IsSelectWhileListingOn", "Strings",
                             "SeparationItemIndex", "SeparatorWidth"}) {
        EXPECT_GE(set->indexOf(name), 0) << name;
    }
    // The source keeps the default orientation, and a property at its default is not written. The
    // properties checked above were all moved away from theirs or filled.
    EXPECT_LT(set->indexOf("Orientation"), 0);
    u32 selectedCount = 0;
    for (u32 i = 0; i < set->getCount(); ++i) selectedCount += set->getName(i) == stringc("SelectedItem") ? 1 : 0;
    EXPECT_EQ(selectedCount, 1u) << "written once, in the base's place";
    // The order in the set is also the order of reading, so the selection is applied before the
    // top.
    EXPECT_LT(set->indexOf("SelectedItem"), set->indexOf("TopItem"));

    // The target starts circular and empty, and both must be replaced. An index clamped against an
    // empty list becomes 0, so the 9 has to survive until the 12 items are there.
    ListRig target;
    target.list->readProperties(*set);
    EXPECT_FALSE(target.list->isCircular());
    EXPECT_EQ(target.list->getItemCount(), 12);
    EXPECT_EQ(target.list->getSelectedItem(), 9);
    EXPECT_EQ(target.list->getTopItem(), 7);
    EXPECT_EQ(target.shown(), "7 8 9 10 11");
    EXPECT_EQ(target.list->getSeparationItemIndex(), 2);
    EXPECT_EQ(target.list->getSeparatorWidth(), 0.5f);
    EXPECT_TRUE(target.list->isSelectWhileListing());

    RefHandle<ListNode> plain = named<ListNode>("Plain");
    RefHandle<PropertySet> defaults = makeRef<PropertySet>();
    plain->writeProperties(*defaults);
    for (const char* name : {"SelectedItem", "TopItem", "ItemsCount", "Circular", "Orientation", "IsSelectWhileListingOn",
                             "Strings", "SeparationItemIndex", "SeparatorWidth"}) {
        EXPECT_LT(defaults->indexOf(name), 0) << name << " is at its default";
    }
    for (u32 id : {15u, 14u, 6u, 0u}) EXPECT_TRUE(plain->isKindOf(id)) << id;
    EXPECT_EQ(narrow(plain->className()), "ListNode");

    // Orientations beyond the known range, 4 and -1, end up as 0. A value of the wrong type is not
    // converted but reads as zero: the string "2" gives orientation 0, and the integer 1 turns
    // Circular off although its default is on.
    struct Case {
        const char* name;
        RefHandle<CPropertyData> value;
        s32 orientation;
        bool circular;
    };
    const Case cases[] = {
        {"Orientation", CPropertyDataInt::create(3), 3, true},
        {"Orientation", CPropertyDataInt::create(4), 0, true},
        {"Orientation", CPropertyDataInt::create(-1), 0, true},
        {"Orientation", CPropertyDataString::create(stringc("2")), 0, true},
        {"Circular", CPropertyDataInt::create(1), 0, false},
    };
    for (const Case& c : cases) {
        RefHandle<ListNode> node = named<ListNode>("Table");
        node->setProperty(c.name, c.value);
        EXPECT_EQ(node->getOrientation(), c.orientation) << c.name;
        EXPECT_EQ(node->isCircular(), c.circular) << c.name;
    }
}

TEST(ListNode, ACopyTakesTheItemsAndMakesItsOwnContainer) {
    ListRig rig(ListShape{false});
    rig.fill(12);
    rig.list->setTopItem(3);
    // Any reference-counted object will do as user data. This one is not attached to a node, so
    // its null line vector is not touched.
    RefHandle<RefCounted> data = makeRef<ListEvents>(nullptr);
    rig.list->getItem(4)->userData = data;
    rig.list->getItem(4)->checked = true;
    rig.list->getItem(5)->enabled = false;

    // Cloned without a parent, so everything checked below must have come from the source list
    // itself.
    RefHandle<BaseNode> copy = rig.list->clone(nullptr, nullptr);
    ASSERT_TRUE(copy && copy->isKindOf(NodeTypeId::List));
    auto* list = static_cast<ListNode*>(copy.get());
    EXPECT_EQ(list->getItemCount(), 12);
    EXPECT_EQ(narrow(list->getItemString(11, 0)), "11");
    EXPECT_EQ(list->getTopItem(), 3);
    EXPECT_FALSE(list->isCircular());
    // The user data is shared, not duplicated: both lists refer to the same object, so a change
    // made through one is seen through the other.
    EXPECT_EQ(list->getItemData(4), data.get());
    EXPECT_TRUE(list->isItemChecked(4));
    EXPECT_FALSE(list->isItemEnabled(5));
    EXPECT_EQ(list->getChildren().size(), 1u) << "one element container, its own";
    EXPECT_NE(list->getElementContainer(), rig.list->getElementContainer());

    // Queries outside the items.
    EXPECT_EQ(list->getItemData(12), nullptr);
    EXPECT_FALSE(list->isItemEnabled(-1));
    EXPECT_TRUE(list->getItemTemplateName(40).empty());
    EXPECT_EQ(list->setItemString(12, 0, widen("x")), nullptr);
    EXPECT_EQ(list->setItemString(0, -1, widen("x")), nullptr);
    EXPECT_EQ(list->getItemString(3, 7), stringw());
}

TEST(ListNode, ASceneFileHoldsTheListsOwnChildrenButNoElements) {
    ListRig rig;
    rig.fill(12);
    // Makes sure the slots exist before writing; without them the missing "Element0" below would
    // prove nothing.
    ASSERT_EQ(rig.list->getElementCount(), 5);
    (void)named<BaseNode>("Decoration", rig.list.get());
    test::XmlBuffer buffer;
    rig.list->writeXml(buffer.writerPointer());
    const std::string text = buffer.text();
    size_t nodes = 0;
    // Each search starts one character after the last match, so every opening tag is counted once.
    // The two expected are the list itself and "Decoration"; an element slot or its container
    // written by mistake would raise the count.
    for (size_t at = text.find("<SceneNode"); at != std::string::npos; at = text.find("<SceneNode", at + 1)) ++nodes;
    EXPECT_EQ(nodes, 2u) << text;
    EXPECT_NE(text.find("Decoration"), std::string::npos);
    EXPECT_EQ(text.find("Element0"), std::string::npos);
}

}  // namespace
}  // namespace kyr
