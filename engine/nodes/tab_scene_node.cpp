// The tab scene: binding the numbered tabs and their buttons, the switch with
// its transition state and events, input held back while it plays, and the
// active tab drawn over the others.
#include "engine/nodes/tab_scene_node.h"

#include "engine/core/logger.h"
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/scene/scene_keys.h"

#include <vector>

namespace kyr {

namespace {

// "TabsCount" comes from scene files; binding is a search per tab, so a
// count beyond any real scene's is cut here rather than left to run on.
constexpr s32 kMaxTabs = 256;

// Unchecked downcast: only accessors listed in this class's own key table may use it, since the
// object must really be a TabSceneNode.
TabSceneNode& self(Reflected& object) { return static_cast<TabSceneNode&>(object); }

// Through the table the tab is entered at once, unless it is the active one.
void setActive(Reflected& o, const RefHandle<CPropertyData>& v) {
    // Unlike a file read, which only stores the number, this runs the whole switch, so the tabs
    // must already be bound or setActiveTab finds no node and returns.
    self(o).setActiveTab(propertyToInt(v, self(o).classNameA().c_str(), "ActiveTabIndex"), false);
}

const NameId& defaultState() {
    static const NameId name("Default");
    return name;
}

// "1To2" for a switch from the first tab to the second.
NameId switchStateName(s32 fromIndex, s32 toIndex) {
    // Indexes are 0-based but state names count from 1: a switch from index 0 to index 2 gives
    // "1To3".
    return NameId(stringc(fromIndex + 1) + "To" + stringc(toIndex + 1));
}

// Accepts null because bindTabs keeps a null entry for a button it did not find.
void showNode(BaseNode* node, bool visible) {
    if (node) node->setVisible(visible);
}

}  // namespace

TabSceneNode::TabSceneNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : SceneNode(key, parent, sceneManager) {}

TabSceneNode::~TabSceneNode() {
    tabs_.clear();
    buttons_.clear();
}

// ---- Reflection ----

// Read and copied as stored; the reflected active tab switches tabs.
const SceneKeyList& TabSceneNode::sceneKeys() {
    // The count comes before the active index because setActiveTab checks the index against
    // tabsCount_. An index of -1 means no tab is active.
    static const SceneKeyList keys = {
        sceneKey<"TabsCount", &TabSceneNode::tabsCount_>(),
        sceneKey<"ActiveTabIndex", &TabSceneNode::activeTab_, &setActive>(-1),
        sceneKey<"HideTabButtonOnSelect", &TabSceneNode::hideTabButtonOnSelect_>(),
    };
    return keys;
}

void TabSceneNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void TabSceneNode::writeProperties(PropertySet& set) const {
    SceneNode::writeProperties(set);
    writeSceneKeys(*this, sceneKeys(), set);
}

void TabSceneNode::readProperties(const PropertySet& set) {
    SceneNode::readProperties(set);
    readSceneKeys(*this, sceneKeys(), set);
}

// Copies just the three keyed values. The bound handles, draw slots and running switch stay out,
// as they refer to the source's own children.
void TabSceneNode::copyOwnFields(const TabSceneNode& source) { copySceneKeys(*this, sceneKeys(), source); }

void TabSceneNode::afterLoad() { bindTabs(); }

// Compares by identity. The -1 for null or a node that is not a direct child never matches a
// position in collectRenderItems, so nothing is drawn at such a slot.
s32 TabSceneNode::childIndex(const BaseNode* node) const {
    if (!node) return -1;
    for (u32 i = 0; i < children_.size(); ++i) {
        if (children_[i] == node) return static_cast<s32>(i);
    }
    return -1;
}

// Rebuilds both lists from scratch and leaves the active index and any running switch as they are.
// A zero or negative count leaves the lists empty.
void TabSceneNode::bindTabs() {
    tabs_.clear();
    buttons_.clear();
    BaseNode* lastTab = nullptr;
    BaseNode* lastButton = nullptr;
    // The cut applies to this local only; tabsCount_ keeps its value. With a count of 300, index
    // 280 passes setActiveTab's range check, but tabAt gives null and the switch is dropped.
    s32 count = tabsCount_;
    if (count > kMaxTabs) {
        getLogger()->writeString(stringc("TabSceneNode: TabsCount ") + stringc(count) + " is above " +
                                     stringc(kMaxTabs) + "; only the first " + stringc(kMaxTabs) + " tabs are bound",
                                 2);
        count = kMaxTabs;
    }
    for (s32 i = 1; i <= count; ++i) {
        const stringc number(i);
        BaseNode* tab = findChild(NameId(stringc("Tab") + number), 1);
        BaseNode* button = findChild(NameId(stringc("Tab") + number + "Button"), 1);
        // Null is pushed as well, so entry i of both lists always belongs to tab i + 1.
        tabs_.push_back(RefHandle<BaseNode>::share(tab));
        buttons_.push_back(RefHandle<BaseNode>::share(button));
        if (tab) lastTab = tab;
        if (button) lastButton = button;
    }
    tabDrawSlot_ = -1;
    buttonDrawSlot_ = -1;
    if (!tabs_.empty() && !buttons_.empty() && !children_.empty()) {
        // The slot is the child position of the highest-numbered tab found, not the highest
        // position. For children Tab1, Tab2, Tab1Button, Tab2Button the slots are 1 and 3.
        tabDrawSlot_ = childIndex(lastTab);
        buttonDrawSlot_ = childIndex(lastButton);
    }
}

// Takes any index, including the -1 of "no tab", and returns null outside the list. No reference
// is added, so callers that run handlers take a handle first.
BaseNode* TabSceneNode::tabAt(s32 index) const {
    return index >= 0 && static_cast<u32>(index) < tabs_.size() ? tabs_[static_cast<u32>(index)].get() : nullptr;
}

BaseNode* TabSceneNode::buttonAt(s32 index) const {
    return index >= 0 && static_cast<u32>(index) < buttons_.size() ? buttons_[static_cast<u32>(index)].get()
                                                                      : nullptr;
}

// ---- Switching ----

void TabSceneNode::setActiveTab(s32 index, bool force) {
    if (index < 0 || index >= tabsCount_) return;
    if (!force && index == activeTab_) return;
    // A tab that was not found cannot be shown: the switch does not happen.
    RefHandle<BaseNode> entering = RefHandle<BaseNode>::share(tabAt(index));
    // Tested before anything is changed, so a refused switch leaves the indexes, states and
    // visibility untouched.
    if (!entering) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);

    // Must come before the indexes move: they still name the pair of the last switch, which may be
    // playing if this one interrupts it.
    if (RefHandle<BaseNode> previous = RefHandle<BaseNode>::share(tabAt(previousTab_))) previous->stopAllStates(false);
    if (RefHandle<BaseNode> current = RefHandle<BaseNode>::share(tabAt(activeTab_))) current->stopAllStates(false);

    const s32 oldIndex = activeTab_;
    RefHandle<BaseNode> leaving = RefHandle<BaseNode>::share(tabAt(oldIndex));
    previousTab_ = oldIndex;
    activeTab_ = index;
    // Forced re-entry of the active tab has nothing to leave, so it takes the settling path below,
    // as does the first entry from -1.
    if (index == oldIndex) {
        previousTab_ = -1;
        leaving = nullptr;
    }

    RefHandle<CEvent> change = makeRef<CEventSceneTabChange>(leaving.get(), entering.get());
    if (leaving) (void)leaving->handleEvent(change.get());
    (void)entering->handleEvent(change.get());
    RefHandle<CEvent> started = makeRef<CEventSceneTabChangeStarted>(leaving.get(), entering.get());
    if (leaving) postEvent(leaving.get(), RouteMode::SelfThenUp, started.get());
    postEvent(entering.get(), RouteMode::SelfThenUp, started.get());

    // The entering tab is shown before its state starts; the leaving one stays visible until it
    // reports its own finish, so both can be seen during the switch.
    entering->setVisible(true);
    if (hideTabButtonOnSelect_) showNode(buttonAt(index), false);

    if (leaving) {
        // One report is expected from each tab. The count and the name are set before the states
        // start, so a report arriving inside setChildrenState is already recognised.
        pending_ = 2;
        transitionState_ = switchStateName(previousTab_, index);
        if (hideTabButtonOnSelect_) showNode(buttonAt(previousTab_), true);
        // A copy, because onChildrenStateFinished can clear the member while these two calls are
        // still under way.
        const NameId state = transitionState_;
        leaving->setChildrenState(state, nullptr, 1);
        entering->setChildrenState(state, nullptr, 1);
        return;
    }

    // All tabs get the default state below, but only the entering tab's report is counted:
    // previousTab_ names no tab here.
    pending_ = 1;
    transitionState_ = defaultState();
    std::vector<RefHandle<BaseNode>> tabs;
    for (u32 i = 0; i < tabs_.size(); ++i) tabs.push_back(tabs_[i]);
    for (u32 i = 0; i < tabs.size(); ++i) {
        if (tabs[i] && tabs[i] != entering) tabs[i]->setVisible(false);
    }
    if (hideTabButtonOnSelect_) {
        for (u32 i = 0; i < buttons_.size(); ++i) showNode(buttons_[i].get(), static_cast<s32>(i) != index);
    }
    for (const RefHandle<BaseNode>& tab : tabs) {
        if (tab) tab->setChildrenState(defaultState(), nullptr, 1);
    }
}

bool TabSceneNode::onChildrenStateFinished(CEventSceneChildrenStateFinished* event) {
    BaseNode* node = event->node;
    BaseNode* previous = tabAt(previousTab_);
    BaseNode* active = tabAt(activeTab_);
    // The name test drops late reports from an interrupted switch. If "1To2" gives way to "2To3",
    // tab 2 is still one of the pair, but its "1To2" report does not lower the count.
    const bool ours = pending_ > 0 && node && node->getParent() == this && !transitionState_.empty() &&
                      event->name == transitionState_ && (node == previous || node == active);
    if (!ours) return SceneNode::onChildrenStateFinished(event);
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    --pending_;
    if (node == previous) node->setVisible(false);
    if (pending_ == 0) {
        RefHandle<BaseNode> leaving = RefHandle<BaseNode>::share(previous);
        RefHandle<BaseNode> entering = RefHandle<BaseNode>::share(active);
        RefHandle<CEvent> finished = makeRef<CEventSceneTabChangeFinished>(leaving.get(), entering.get());
        if (leaving) postEvent(leaving.get(), RouteMode::SelfThenUp, finished.get());
        if (entering) postEvent(entering.get(), RouteMode::SelfThenUp, finished.get());
        transitionState_ = NameId();
    }
    return true;
}

bool TabSceneNode::onTabClickStarted(CEventSceneControlClickStarted*) { return false; }

bool TabSceneNode::onTabButtonClicked(CEventSceneControlClicked* event) {
    BaseNode* clicked = event->control;
    if (!clicked) return false;
    for (u32 i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i].get() == clicked) {
            // The button's position is the tab's index. Unforced, so clicking the active tab's
            // button does nothing.
            setActiveTab(static_cast<s32>(i), false);
            break;
        }
    }
    return false;
}

bool TabSceneNode::onSceneAttached(CEventSceneAttached* event) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    (void)SceneNode::onSceneAttached(event);
    // Forced because activeTab_ already holds the index read from the file, and an unforced call
    // would take it as entered. With -1 the range check returns at once.
    setActiveTab(activeTab_, true);
    return false;
}

// ---- Events and drawing ----

const EventMap& TabSceneNode::getEventMap() {
    static const EventMap eventMap =
        extendEventMap(ControlNode::getEventMap(),
                       {
                           {EventId::SceneControlClickStarted, &eventHandler<&TabSceneNode::onTabClickStarted>},
                           {EventId::SceneControlClicked, &eventHandler<&TabSceneNode::onTabButtonClicked>},
                       });
    return eventMap;
}

bool TabSceneNode::routeToChildren(u32 mode, CEvent* event) {
    // Only input is restricted; other events reach the children as usual, even during a switch.
    if (!event->isKindOf(EventId::Input)) return SceneNode::routeToChildren(mode, event);
    if (pending_ > 0) return false;
    if (!visible_ || !canBeHit_ || !enabled_) return false;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    std::vector<RefHandle<BaseNode>> order;
    const RefHandle<BaseNode> active = RefHandle<BaseNode>::share(tabAt(activeTab_));
    const RefHandle<BaseNode> activeButton = RefHandle<BaseNode>::share(buttonAt(activeTab_));
    if (active) order.push_back(active);
    if (activeButton) order.push_back(activeButton);
    // The remaining buttons follow the active pair, so the active tab has first claim on input.
    // Inactive tabs are never added, and the first node to return true ends the search.
    for (u32 i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i] && buttons_[i] != activeButton) order.push_back(buttons_[i]);
    }
    for (const RefHandle<BaseNode>& node : order) {
        // A node that left the scene meanwhile is passed over.
        if (node->getParent() != this) continue;
        if (routeToRelative(node.get(), RouteMode::ChildrenThenSelf, event)) return true;
    }
    return false;
}

void TabSceneNode::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    // With clipping on, the base class collects the children and the draw slots are not used.
    if (childrenClipped_) {
        ControlNode::collectRenderItems(list);
        return;
    }
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    updateIfDirty();
    if (RefHandle<ControlNode> root = templateRoot_) root->collectRenderItems(list);
    const RefHandle<BaseNode> active = RefHandle<BaseNode>::share(tabAt(activeTab_));
    const RefHandle<BaseNode> activeButton = RefHandle<BaseNode>::share(buttonAt(activeTab_));
    const std::vector<RefHandle<BaseNode>> children = snapshotChildren();
    for (u32 i = 0; i < children.size(); ++i) {
        const RefHandle<BaseNode>& child = children[i];
        // The active pair is skipped at its own place and collected right after the child at its
        // slot. With children Tab1, Tab2, Tab1Button, Tab2Button and Tab1 active, the order
        // becomes Tab2, Tab1, Tab2Button, Tab1Button.
        if (child != active && child != activeButton) child->collectRenderItems(list);
        if (active && static_cast<s32>(i) == tabDrawSlot_) active->collectRenderItems(list);
        if (activeButton && static_cast<s32>(i) == buttonDrawSlot_) activeButton->collectRenderItems(list);
    }
}

}  // namespace kyr
