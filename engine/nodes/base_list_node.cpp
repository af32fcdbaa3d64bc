// The list base: settings and items, the element container, the bound
// template parts and the routing of input to them.
#include "engine/nodes/base_list_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/scene_keys.h"

namespace kyr {

namespace {

// The element container: a plain node that is never written to a scene
// file and never copied with its list, since every list makes its own and
// fills it from its template.
class ElementContainer : public BaseNode {
public:
    using BaseNode::BaseNode;

    RefHandle<BaseNode> cloneNode(BaseNode*, BaseNode*) const override { return nullptr; }
    void writeXml(XmlWriter*) const override {}

protected:
    ~ElementContainer() override = default;
};

}  // namespace

// The base gets a null parent here, because the list joins its real parent only in the last line
// of the body.
BaseListNode::BaseListNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ControlNode(key, nullptr, sceneManager) {
    container_ = makeRef<ElementContainer>(ResourceKey(resourceKey_.owner, stringw()), this, nullptr);
    // Joining comes last, so the container already exists when the parent first sees the list. A
    // derived list's constructor has not run yet, so virtual calls made from here reach this
    // class's versions.
    if (parent) parent->addChild(this);
}

BaseListNode::~BaseListNode() {
    releaseParts();
    items_.clear();
}

// Drops only the handles to the template parts; the container, its elements and the items stay.
// applyTemplate relies on this to leave a part null when the new template lacks it, instead of
// keeping the old one.
void BaseListNode::releaseParts() {
    elementTemplate_ = nullptr;
    prevButton_ = nullptr;
    nextButton_ = nullptr;
    slider_ = nullptr;
}

// ---- Reflection ----

// Read through the reflected table (readOwnProperties). The selected item
// stays by hand: the list class reflects it, clamped against its items.
const SceneKeyList& BaseListNode::sceneKeys() {
    // Built once on first use and shared by declaring, writing and copying, so a setting listed
    // here takes part in all three.
    static const SceneKeyList keys = {
        sceneKey<"Circular", &BaseListNode::circular_, &BaseListNode::setCircular>(true),
        sceneKey<"Orientation", &BaseListNode::orientation_, &BaseListNode::setOrientation>(ListOrientation::Vertical),
        sceneKey<"IsSelectWhileListingOn", &BaseListNode::selectWhileListing_, &BaseListNode::setSelectWhileListing>(),
    };
    return keys;
}

void BaseListNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void BaseListNode::writeProperties(PropertySet& set) const {
    ControlNode::writeProperties(set);
    // Item 0 leaves no entry, which matches the field's initial value.
    if (selectedItem_ != 0) set.add("SelectedItem", CPropertyDataInt::create(selectedItem_));
    writeSceneKeys(*this, sceneKeys(), set);
}

void BaseListNode::readProperties(const PropertySet& set) {
    ControlNode::readProperties(set);
    readOwnProperties(set);
}

void BaseListNode::setOrientation(s32 orientation) {
    // Values 0 to 3 are kept; 4 or -1, for instance, becomes 0, the vertical layout.
    orientation_ = orientation >= 0 && orientation < ListOrientation::kCount ? orientation : 0;
    // Virtual, and called even when the orientation is unchanged.
    buildElements();
}

// ---- Copies ----

void BaseListNode::copyOwnFields(const BaseListNode& source) {
    const BaseListNode* list = &source;
    // Taken as it is, without a check against the item count.
    selectedItem_ = list->selectedItem_;
    copySceneKeys(*this, sceneKeys(), source);
    // Items are appended: a list holding 2 that copies from one with 3 ends with 5. Each record is
    // new, but its attachment and userData handles refer to the same objects as the source's.
    for (const std::unique_ptr<ListItem>& item : list->items_) items_.push_back(std::make_unique<ListItem>(*item));
}

// ---- Items ----

ListItem* BaseListNode::getItem(s32 index) const {
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return nullptr;
    // The list keeps ownership. Each record has its own allocation, so the pointer survives growth
    // of the vector but not removal of the item.
    return items_[static_cast<size_t>(index)].get();
}

NameId BaseListNode::getItemTemplateName(s32 index) const {
    const ListItem* item = getItem(index);
    return item ? item->templateName : NameId();
}

bool BaseListNode::isItemChecked(s32 index) const {
    const ListItem* item = getItem(index);
    return item && item->checked;
}

bool BaseListNode::isItemEnabled(s32 index) const {
    const ListItem* item = getItem(index);
    // An index outside the items reads as disabled, although a new record starts enabled.
    return item && item->enabled;
}

RefCounted* BaseListNode::getItemData(s32 index) const {
    const ListItem* item = getItem(index);
    return item ? item->userData.get() : nullptr;
}

// ---- Template and parts ----

void BaseListNode::applyTemplate() {
    // Without a scene manager nothing changes, and parts bound earlier stay bound.
    if (!sceneManager_) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    ControlNode::applyTemplate();
    // Runs after the base has applied its template, so the old parts stay referenced until then.
    releaseParts();
    RefHandle<ControlNode> root = templateRoot_;
    if (!root) return;
    elementTemplate_ = RefHandle<BaseNode>::share(root->findChild(NameId("Element"), 1));
    prevButton_ = RefHandle<BaseNode>::share(root->findChild(NameId("PrevButton"), 1));
    nextButton_ = RefHandle<BaseNode>::share(root->findChild(NameId("NextButton"), 1));
    BaseNode* slider = root->findChild(NameId("Slider"), 1);
    // The kind is checked before the cast; a part with this name but of another kind leaves
    // slider_ null.
    if (slider && slider->isKindOf(NodeTypeId::Slider)) slider_ = RefHandle<SliderNode>::share(static_cast<SliderNode*>(slider));
    if (elementTemplate_) {
        // Only a prototype: the element nodes are its copies.
        elementTemplate_->setVisible(false);
        elementTemplate_->setCanBeHit(false);
    }
}

bool BaseListNode::holdsTemplateCopy(const BaseNode* node) const {
    if (ControlNode::holdsTemplateCopy(node)) return true;
    // Walks up from the node itself, so the container and anything at any depth below it count. A
    // label inside an element is found by label, element, container.
    for (const BaseNode* p = node; p && container_; p = p->getParent()) {
        if (p == container_.get()) return true;
    }
    return false;
}

s32 BaseListNode::slotOfElement(const BaseNode* node) const {
    // Only direct children of the container have a slot; a node deeper inside an element gives -1.
    if (!node || !container_ || node->getParent() != container_.get()) return -1;
    const array<BaseNode*>& elements = container_->getChildren();
    for (u32 i = 0; i < elements.size(); ++i) {
        if (elements[i] == node) return static_cast<s32>(i);
    }
    return -1;
}

// ---- Events and drawing ----

void BaseListNode::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    ControlNode::collectRenderItems(list);
}

bool BaseListNode::onKeyDown(CEventInputKeyDown* event) { return ControlNode::onKeyDown(event); }

const EventMap& BaseListNode::getEventMap() {
    // The handlers named here are virtual, so a concrete list overrides them without needing map
    // entries of its own.
    static const EventMap eventMap =
        extendEventMap(ControlNode::getEventMap(),
                       {
                           {EventId::SceneControlClickStarted, &eventHandler<&BaseListNode::onClickStarted>},
                           {EventId::SceneControlClicked, &eventHandler<&BaseListNode::onClicked>},
                           {EventId::SceneControlHoverGained, &eventHandler<&BaseListNode::onHoverGained>},
                           {EventId::SceneControlHoverLost, &eventHandler<&BaseListNode::onHoverLost>},
                           {EventId::SceneControlValueChanged, &eventHandler<&BaseListNode::onValueChanged>},
                           {EventId::InputMouseWheel, &eventHandler<&BaseListNode::onMouseWheel>},
                       });
    return eventMap;
}

bool BaseListNode::routeToChildren(u32 mode, CEvent* event) {
    // The parts are the control's too: input stays out of them while the
    // list is hidden, unhittable or disabled.
    if (event->isKindOf(EventId::Input) && (!visible_ || !canBeHit_ || !enabled_)) return false;
    // The first receiver to return true ends the routing, so the order of these calls decides who
    // gets the event.
    if (ControlNode::routeToChildren(mode, event)) return true;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    RefHandle<CEvent> keepEvent = detail::holdWhileDelivering(event);
    // Held across the calls: a handler may apply the template again.
    const RefHandle<BaseNode> prev = prevButton_;
    const RefHandle<BaseNode> next = nextButton_;
    const RefHandle<SliderNode> slider = slider_;
    if (prev && prev->route(mode, event)) return true;
    if (next && next->route(mode, event)) return true;
    if (slider && !event->isKindOf(EventId::InputKeyboard) && slider->route(mode, event)) return true;
    if (!container_) return false;
    // A handler may rebuild the elements, so the loop runs over a copy whose handles keep each
    // node alive.
    std::vector<RefHandle<BaseNode>> elements;
    for (BaseNode* element : container_->getChildren()) elements.push_back(RefHandle<BaseNode>::share(element));
    for (const RefHandle<BaseNode>& element : elements) {
        // Skips elements that left during the loop. If the first of three removes the second and
        // returns false, the third is still asked; one added meanwhile does not see this event.
        if (element->getParent() == container_.get() && element->route(mode, event)) return true;
    }
    return false;
}

}  // namespace kyr
