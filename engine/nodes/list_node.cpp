// The list control: index arithmetic over a wrapping or clamped range, the
// element grid cloned from the template, filling the elements from the
// items, and the keys, clicks, hover and slider moves that scroll and
// select.
#include "engine/nodes/list_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/nodes/check_box_node.h"
#include "engine/nodes/slider_node.h"
#include "engine/nodes/sprite_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/image_texture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kyr {

namespace {

// A function-local static, so getItemString can return a reference that outlives the call when the
// row or column does not exist.
const stringw& emptyText() {
    static const stringw text;
    return text;
}

// The cast is unchecked: the object must be a ListNode, which holds for accessors registered in
// ListNode::declareProperties.
ListNode& self(Reflected& object) { return static_cast<ListNode&>(object); }
const ListNode& self(const Reflected& object) { return static_cast<const ListNode&>(object); }

// A selection set through the table scrolls into view.
void setSelected(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setSelectedItem(propertyToInt(v, self(o).classNameA().c_str(), "SelectedItem"), true);
}
RefHandle<CPropertyData> getSelected(const Reflected& o) { return CPropertyDataInt::create(self(o).getSelectedItem()); }

// How many parts of `part` fit into `total`; none for a part without size.
s32 fitCount(f32 total, f32 part, s32 most) {
    // The negated comparisons also turn a NaN size into 0. A total of 100 with parts of 30 gives
    // 3.
    if (!(part > 0.0f) || !(total > 0.0f)) return 0;
    const f32 fit = std::trunc(total / part);
    // The cap is compared as a float before the cast, because converting a quotient too large for
    // s32 would be undefined.
    return fit >= static_cast<f32>(most) ? most : static_cast<s32>(fit);
}

}  // namespace

// The base gets no parent; the node attaches itself in the body instead. By then its own fields
// exist, and a virtual call made on it while it is being attached reaches ListNode's overrides,
// which it would not from the base constructor.
ListNode::ListNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseListNode(key, nullptr, sceneManager) {
    if (parent) parent->addChild(this);
}

// ---- Reflection ----

void ListNode::declareProperties(PropertyTable& table) {
    // SelectedItem goes through free functions because its setter takes a second argument, the
    // scroll flag, which the table cannot supply.
    table.add("SelectedItem", &setSelected, &getSelected);
    addProperty<"TopItem", &ListNode::setTopItem, &ListNode::getTopItem>(table);
    addProperty<"ItemsCount", &ListNode::setItemsCount, &ListNode::getItemCount>(table);
    addProperty<"Strings", &ListNode::setStrings, &ListNode::getStrings>(table);
    addProperty<"SeparationItemIndex", &ListNode::setSeparationItemIndex, &ListNode::getSeparationItemIndex>(table);
    addProperty<"SeparatorWidth", &ListNode::setSeparatorWidth, &ListNode::getSeparatorWidth>(table);
}

// Values equal to the ones tested here are left out, so a name missing from the set stands for
// that value. Of each item this override stores the first text column; further columns, images and
// the checked and enabled flags are not added.
void ListNode::writeProperties(PropertySet& set) const {
    BaseListNode::writeProperties(set);
    // set() keeps a name the base already wrote in its first place.
    if (selectedItem_ != 0) set.set("SelectedItem", CPropertyDataInt::create(selectedItem_));
    if (topItem_ != 0) set.set("TopItem", CPropertyDataInt::create(topItem_));
    if (!items_.empty()) set.set("ItemsCount", CPropertyDataInt::create(getItemCount()));
    if (!circular_) set.set("Circular", CPropertyDataBool::create(false));
    if (orientation_ != 0) set.set("Orientation", CPropertyDataInt::create(orientation_));
    if (selectWhileListing_) set.set("IsSelectWhileListingOn", CPropertyDataBool::create(true));
    if (!items_.empty()) set.set("Strings", CPropertyDataStringWArray::create(getStrings()));
    if (separationIndex_ >= 0) set.set("SeparationItemIndex", CPropertyDataInt::create(separationIndex_));
    if (std::fabs(separatorWidth_) > 1e-6f) set.set("SeparatorWidth", CPropertyDataFloat::create(separatorWidth_));
}

void ListNode::readProperties(const PropertySet& set) {
    BaseListNode::readProperties(set);
    // The item count comes before the selection and the top item, so that
    // they are clamped against the stored items.
    static const c8* const kOrder[] = {"Circular",     "Orientation", "IsSelectWhileListingOn",
                                       "ItemsCount",   "SelectedItem", "TopItem",
                                       "Strings",      "SeparationItemIndex", "SeparatorWidth"};
    // TopItem follows SelectedItem because setting the selection may itself scroll, and the stored
    // top has to be applied after that. Strings follows ItemsCount and resizes the list to its own
    // length. Names absent from the set leave their fields as they are.
    for (const c8* name : kOrder) {
        if (set.indexOf(name) >= 0) setProperty(name, set.get(name));
    }
}

// ---- Copies ----

void ListNode::copyOwnFields(const ListNode& source) {
    topItem_ = source.topItem_;
    separationIndex_ = source.separationIndex_;
    separatorWidth_ = source.separatorWidth_;
}

// ---- Index arithmetic ----

s32 ListNode::clampIndex(s32 index) const {
    const s32 count = getItemCount();
    if (count == 0) return 0;
    if (index >= 0 && index < count) return index;
    if (index >= count) return circular_ ? index % count : count - 1;
    if (!circular_) return 0;
    // A multiple of the count below 0 wraps to 0, not to the count.
    const s32 wrapped = count + index % count;
    return wrapped == count ? 0 : wrapped;
}

// A line is the unit of scrolling: one item in a plain list, a column of rows_ items in
// GridByColumn, a row of columns_ items in GridByRow. A partly filled last line counts as a whole
// one, so 11 items at 3 per line make 4 lines.
ListPageMetrics ListNode::getPageMetrics() const {
    ListPageMetrics m;
    switch (orientation_) {
        case ListOrientation::Horizontal: m.itemsPerLine = 1; m.visibleLines = columns_; break;
        case ListOrientation::GridByColumn: m.itemsPerLine = rows_; m.visibleLines = columns_; break;
        case ListOrientation::GridByRow: m.itemsPerLine = columns_; m.visibleLines = rows_; break;
        default: m.itemsPerLine = 1; m.visibleLines = rows_; break;
    }
    const s32 count = getItemCount();
    // A grid without slots has no lines to divide the items into.
    if (m.itemsPerLine > 0) m.lines = count / m.itemsPerLine + (count % m.itemsPerLine != 0 ? 1 : 0);
    return m;
}

// A circular list may start at any item; a clamped one stops where the last page fills the view. A
// top already in range is returned unchanged, even in the middle of a grid line.
s32 ListNode::clampTopItem(s32 top) const {
    if (circular_) return clampIndex(top);
    const ListPageMetrics m = getPageMetrics();
    if (getItemCount() == 0 || rows_ * columns_ == 0 || top < 0) return 0;
    // 11 items in 3 columns and 2 visible rows make 4 lines, so the last top is (4 - 2) * 3 = 6.
    // With fewer lines than the view holds, this is negative and 0 is used instead.
    const s32 last = (m.lines - m.visibleLines) * m.itemsPerLine;
    return top < (last > 0 ? last : 0) ? top : (last > 0 ? last : 0);
}

// The inverse of the top-plus-slot mapping in updateElements. The result may be negative or past
// the last slot for an item scrolled out of view, so callers must check it against
// getElementCount.
s32 ListNode::elementSlotOfItem(s32 item) const {
    const s32 count = getItemCount();
    if (count == 0) return -1;
    const s32 n = getElementCount();
    if (topItem_ + n < count || (topItem_ <= item && item < count)) return item - topItem_;
    if (!circular_ || item < 0) return -1;
    // The window reaches the end of the items, and w is how many it shows from the start again.
    // With 10 items, 4 slots and top 8 the slots show 8, 9, 0, 1; w is 2, so item 1 is in slot 1 +
    // 4 - 2 = 3 and item 5 is in none.
    const s32 w = (topItem_ + n) % count;
    return item < w ? item + n - w : -1;
}

// ---- Selection, scrolling, items ----

void ListNode::setSelectedItem(s32 index, bool scrollIntoView) {
    // Focus changes and posted events can run handlers that drop the list's last reference; the
    // handle keeps the fields valid until the method returns.
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    const s32 before = selectedItem_;
    selectedItem_ = clampIndex(index);
    const s32 slot = elementSlotOfItem(selectedItem_);
    releaseFocusLook(slot);
    if (slot >= 0 && slot < getElementCount()) {
        BaseNode* element = getElementNode(slot);
        // The element gets the real focus only while the list itself is focused, so changing the
        // selection from code does not pull the focus into the list.
        if (focused_ && element && element->isKindOf(NodeTypeId::Control)) {
            RefHandle<ControlNode> control = RefHandle<ControlNode>::share(static_cast<ControlNode*>(element));
            if (!control->isFocused()) control->setFocus(true);
        }
    } else {
        if (RefHandle<ControlNode> child = RefHandle<ControlNode>::share(getFocusedChild())) child->setFocus(false);
        // setTopItem calls back into this method with scrolling off, so the recursion ends there.
        // The nested call finds the selection already clamped, so the change is reported once, by
        // the outer call.
        if (scrollIntoView) setTopItem(selectedItem_);
    }
    if (selectedItem_ != before) {
        postEventToParent(RouteMode::SelfThenUp, makeRef<CEventSceneListSelectionChanged>(this, selectedItem_).get());
    }
}

// Order matters: the elements are refilled for the new top first, then the selection is applied
// again so that focus lands on the slot now showing the selected item.
void ListNode::setTopItem(s32 top) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    topItem_ = clampTopItem(top);
    // When every item has a slot there is nothing to scroll. A circular list needs this too, since
    // clampTopItem would accept any item as its top.
    if (getElementCount() >= getItemCount()) topItem_ = 0;
    updateElements();
    setSelectedItem(selectedItem_, false);
    updateSlider();
}

// Items are added and removed at the end, so those that stay keep their texts, images and flags.
// The top and the selection are then clamped to the new count, which may report a selection
// change.
void ListNode::setItemsCount(s32 count) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    if (count < 0) count = 0;
    if (count > kMaxItemCount) count = kMaxItemCount;
    while (static_cast<s32>(items_.size()) < count) items_.push_back(std::make_unique<ListItem>());
    while (static_cast<s32>(items_.size()) > count) items_.pop_back();
    topItem_ = clampTopItem(topItem_);
    if (getElementCount() >= getItemCount()) topItem_ = 0;
    updateElements();
    setSelectedItem(selectedItem_, false);
    updateSlider();
}

// Changes the stored item but not the element showing it; updateElements must run before the text
// appears. Columns skipped over are filled with empty strings: writing column 2 of a fresh item
// creates columns 0 to 2. The returned pointer leads into the item's own strings, so do not keep
// it across changes to them.
stringw* ListNode::setItemString(s32 item, s32 column, const stringw& text) {
    ListItem* record = getItem(item);
    if (!record || column < 0) return nullptr;
    while (record->strings.size() <= static_cast<u32>(column)) record->strings.push_back(stringw());
    record->strings[static_cast<u32>(column)] = text;
    return &record->strings[static_cast<u32>(column)];
}

const stringw& ListNode::getItemString(s32 item, s32 column) const {
    const ListItem* record = getItem(item);
    if (!record || column < 0 || static_cast<u32>(column) >= record->strings.size()) return emptyText();
    return record->strings[static_cast<u32>(column)];
}

array<stringw> ListNode::getStrings() const {
    array<stringw> strings;
    for (s32 i = 0; i < getItemCount(); ++i) strings.push_back(getItemString(i, 0));
    return strings;
}

void ListNode::setStrings(const array<stringw>& strings) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    // Copied first because setItemsCount can run handlers, and the caller's array might change
    // under them.
    const array<stringw> copy = strings;
    setItemsCount(static_cast<s32>(copy.size()));
    // The loop runs over the items rather than the strings because setItemsCount caps the count.
    // Only column 0 is written; other columns of surviving items stay.
    for (s32 i = 0; i < getItemCount(); ++i) (void)setItemString(i, 0, copy[static_cast<u32>(i)]);
    // setItemsCount filled the elements before the new strings were stored, so they are filled
    // again.
    updateElements();
}

// ---- Elements ----

s32 ListNode::getElementCount() const { return container_ ? static_cast<s32>(container_->getChildren().size()) : 0; }

BaseNode* ListNode::getElementNode(s32 slot) const {
    if (slot < 0 || slot >= getElementCount()) return nullptr;
    return container_->getChildren()[static_cast<u32>(slot)];
}

// Measured on the template rather than on a clone, so it is available before the elements exist.
// Without a template the zero size makes fitCount return 0.
vector2d ListNode::getElementSize() const {
    if (!elementTemplate_) return vector2d(0.0f, 0.0f);
    const vector3d& bounds = elementTemplate_->getBounds();
    return vector2d(bounds.X, bounds.Y);
}

// The base call comes first, and the element template is tested after it. The columns are then
// found before elements are built and filled, because updateElements relies on their child
// indices.
void ListNode::applyTemplate() {
    if (!sceneManager_) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    BaseListNode::applyTemplate();
    if (!elementTemplate_) return;
    findColumns();
    buildElements();
    updateElements();
}

// Records child indices, not pointers, so that they can be applied to each clone. For children
// Text, Image, Text the text columns are 0 and 2 and the image column is 1: an item's second
// string then goes to child 2.
void ListNode::findColumns() {
    textColumns_.clear();
    imageColumns_.clear();
    if (!elementTemplate_) return;
    const NameId text("Text");
    const NameId image("Image");
    const array<BaseNode*>& children = elementTemplate_->getChildren();
    for (u32 i = 0; i < children.size(); ++i) {
        if (children[i]->getName() == text && children[i]->isKindOf(NodeTypeId::Text)) textColumns_.push_back(i);
        if (children[i]->getName() == image && children[i]->isKindOf(NodeTypeId::Sprite)) imageColumns_.push_back(i);
    }
}

// Bounds of 100 by 90 with elements of 30 by 20 give 3 columns and 4 rows. A plain list forces its
// cross direction to 1, so an element wider than a vertical list still gets a column.
void ListNode::computeGrid() {
    const vector2d size = getElementSize();
    columns_ = fitCount(bounds_.X, size.X, kMaxElementSlots);
    rows_ = fitCount(bounds_.Y, size.Y, kMaxElementSlots);
    if (orientation_ == ListOrientation::Vertical) columns_ = 1;
    if (orientation_ == ListOrientation::Horizontal) rows_ = 1;
    // Both counts can be within the limit while their product is not; rows are given up until the
    // grid fits.
    if (columns_ > 0 && rows_ * columns_ > kMaxElementSlots) rows_ = kMaxElementSlots / columns_;
}

void ListNode::buildElements() {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    computeGrid();
    if (!container_) return;
    RefHandle<BaseNode> container = container_;
    // Old elements go first, or a second build would add its slots after them and shift every slot
    // index.
    container->removeAllChildren();
    if (RefHandle<BaseNode> prototype = elementTemplate_) {
        const s32 slots = rows_ * columns_;
        for (s32 i = 0; i < slots; ++i) {
            RefHandle<BaseNode> element = prototype->clone(container.get(), sceneManager_);
            // A failed clone is skipped, so there may be fewer elements than rows times columns;
            // layoutElements checks for that.
            if (!element) continue;
            element->setName(NameId(concat(stringc("Element"), stringc(i))));
            element->setVisible(true);
            element->setCanBeHit(true);
        }
    }
    layoutElements();
}

void ListNode::layoutElements() {
    const s32 n = getElementCount();
    const vector2d size = getElementSize();
    auto place = [this](s32 slot, f32 x, f32 y) {
        if (BaseNode* element = getElementNode(slot)) element->setPosition(vector3d(x, y, 0.0f));
    };
    switch (orientation_) {
        case ListOrientation::Vertical:
        case ListOrientation::Horizontal: {
            const bool vertical = orientation_ == ListOrientation::Vertical;
            const s32 slots = vertical ? rows_ : columns_;
            // With a slot missing, the elements stay where they are rather than being laid out in
            // part.
            if (n < slots) return;
            const f32 step = vertical ? size.Y : size.X;
            f32 at = 0.0f;
            for (s32 i = 0; i < slots; ++i) {
                if (vertical) {
                    place(i, 0.0f, at);
                } else {
                    place(i, at, 0.0f);
                }
                at += step;
                // The gap belongs to a slot, not to an item, so it stays in place while the items
                // scroll. Its width is a fraction of the step: with step 20, index 1 and width 0.5
                // the slots lie at 0, 20, 50 and 70.
                if (i == separationIndex_) at += separatorWidth_ * step;
            }
            break;
        }
        case ListOrientation::GridByColumn:
            if (n < rows_ * columns_) return;
            for (s32 i = 0; i < columns_; ++i) {
                // Slots run down each column first: with 3 rows, slot 4 is column 1, row 1.
                for (s32 j = 0; j < rows_; ++j) place(j + i * rows_, static_cast<f32>(i) * size.X, static_cast<f32>(j) * size.Y);
            }
            break;
        case ListOrientation::GridByRow:
            if (n < rows_ * columns_) return;
            for (s32 i = 0; i < rows_; ++i) {
                for (s32 j = 0; j < columns_; ++j) {
                    // Slots run along each row first: with 4 columns, slot 6 is row 1, column 2.
                    place(j + i * columns_, static_cast<f32>(j) * size.X, static_cast<f32>(i) * size.Y);
                }
            }
            break;
        default: break;
    }
}

// Shows the items from topItem_ on in the fixed set of elements. Elements are reused for different
// items, so each property is written even when the item has no value for it; otherwise a row would
// keep the text or picture of the item it showed before.
void ListNode::updateElements() {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    const s32 count = getItemCount();
    const s32 n = getElementCount();
    const s32 selectedSlot = elementSlotOfItem(selectedItem_);
    std::vector<RefHandle<BaseNode>> elements;
    // Handles to all elements are taken up front, so that each stays alive through the loop even
    // if a call made in it removes elements from the container.
    for (s32 c = 0; c < n; ++c) elements.push_back(RefHandle<BaseNode>::share(getElementNode(c)));
    releaseFocusLook(selectedSlot);
    const NameId focus("Focus");
    const NameId checkBoxName("CheckBox");
    for (s32 c = 0; c < n; ++c) {
        BaseNode* element = elements[static_cast<size_t>(c)].get();
        s32 e = topItem_ + c;
        if (e >= count) {
            // Wrapping needs more items than slots, or the same item would appear twice. With 10
            // items, 4 slots and top 8, slot 2 computes 10 and shows item 0; in a clamped list a
            // slot past the end is hidden.
            if (circular_ && count > n) {
                e %= count;
            } else {
                element->setVisible(false);
                continue;
            }
        }
        const ListItem* item = getItem(e);
        if (!item) {
            element->setVisible(false);
            continue;
        }
        element->setVisible(true);
        const bool isControl = element->isKindOf(NodeTypeId::Control);
        // Set before the children are looked up, so the code below works on whatever children the
        // element has under this template name.
        if (isControl) static_cast<ControlNode*>(element)->setTemplateName(item->templateName);
        const array<BaseNode*>& children = element->getChildren();
        for (u32 f = 0; f < textColumns_.size(); ++f) {
            const u32 index = textColumns_[f];
            // The indices come from the list's element template; an element with another template
            // may have fewer children or other kinds at these places, so both are checked before
            // the cast.
            if (index >= children.size() || !children[index]->isKindOf(NodeTypeId::Text)) continue;
            auto* text = static_cast<TextNode*>(children[index]);
            text->setText(f < item->strings.size() ? item->strings[f] : emptyText());
            text->setWordWrap(text->getWordWrap());
        }
        for (u32 i = 0; i < imageColumns_.size(); ++i) {
            const u32 index = imageColumns_[i];
            if (index >= children.size() || !children[index]->isKindOf(NodeTypeId::Sprite)) continue;
            static_cast<SpriteNode*>(children[index])->setAtlasTexture(i < item->images.size() ? item->images[i].get() : nullptr);
        }
        if (isControl) static_cast<ControlNode*>(element)->setEnabled(item->enabled);
        // The focus look comes after the template name and enabled state, so it is put on the
        // element as they leave it. The slot is remembered so that releaseFocusLook can undo it.
        if (c == selectedSlot) {
            element->setChildrenState(focus, nullptr, 1);
            focusLookSlot_ = c;
        }
        BaseNode* box = element->findChild(checkBoxName, 1);
        if (box && box->isKindOf(NodeTypeId::CheckBox)) static_cast<CheckBoxNode*>(box)->setChecked(item->checked);
    }
    layoutElements();
    updateSlider();
    updateNavButtons();
}

// Takes the focus look off the slot that last got it, unless that slot is the selected one now.
void ListNode::releaseFocusLook(s32 selectedSlot) {
    const s32 slot = focusLookSlot_;
    if (slot < 0 || slot == selectedSlot) return;
    // Cleared before the element is touched, so a nested call finds nothing left to release. The
    // remembered slot may also be gone after a rebuild, hence the range check.
    focusLookSlot_ = -1;
    if (slot >= getElementCount()) return;
    RefHandle<BaseNode> element = RefHandle<BaseNode>::share(getElementNode(slot));
    if (!element) return;
    if (element->isKindOf(NodeTypeId::Control)) {
        // A control shows its own focus, hover and press again.
        static_cast<ControlNode*>(element.get())->refreshVisualState();
    } else {
        element->setChildrenState(NameId("Normal"), nullptr, 1);
    }
}

// The slider counts lines, not items. For 11 items, 3 per line, 2 visible lines and top 6 it gets
// maximum 4, value 2 and page size 2. With no slots or no items it is left as it was, which also
// avoids dividing by zero.
void ListNode::updateSlider() {
    RefHandle<SliderNode> slider = slider_;
    if (!slider) return;
    const ListPageMetrics m = getPageMetrics();
    if (m.visibleLines == 0 || m.itemsPerLine == 0 || m.lines == 0) return;
    slider->setMinValue(0.0f);
    slider->setMaxValue(static_cast<f32>(m.lines));
    slider->setValue(static_cast<f32>(topItem_ / m.itemsPerLine));
    slider->setPageSize(static_cast<f32>(m.visibleLines));
}

void ListNode::updateNavButtons() {
    // A circular list has no end to stop at, so its buttons are left alone.
    if (circular_) return;
    if (prevButton_ && prevButton_->isKindOf(NodeTypeId::Control)) {
        RefHandle<ControlNode>::share(static_cast<ControlNode*>(prevButton_.get()))->setEnabled(topItem_ != 0);
    }
    if (nextButton_ && nextButton_->isKindOf(NodeTypeId::Control)) {
        // Asks clampTopItem whether one step further would move the view: with 10 items and 4
        // slots, top 5 can become 6, but 7 is clamped back to 6 and the button is disabled.
        RefHandle<ControlNode>::share(static_cast<ControlNode*>(nextButton_.get()))
            ->setEnabled(clampTopItem(topItem_ + 1) != topItem_);
    }
}

// Selecting the current item again hands the focus to its element, or scrolls to it when it is out
// of view.
void ListNode::setDefaultFocus() { setSelectedItem(selectedItem_, true); }

// ---- Input ----

bool ListNode::onKeyDown(CEventInputKeyDown* event) {
    s32 step = 0;
    const u32 key = event->virtualKey;
    switch (orientation_) {
        case ListOrientation::Vertical:
            step = key == NavigationKey::Up ? -1 : key == NavigationKey::Down ? 1 : 0;
            break;
        case ListOrientation::Horizontal:
            step = key == NavigationKey::Left ? -1 : key == NavigationKey::Right ? 1 : 0;
            break;
        case ListOrientation::GridByColumn:
            // A column holds rows_ items, so moving sideways by one column is a step of rows_.
            step = key == NavigationKey::Left    ? -rows_
                   : key == NavigationKey::Up    ? -1
                   : key == NavigationKey::Right ? rows_
                   : key == NavigationKey::Down  ? 1
                                                 : 0;
            break;
        case ListOrientation::GridByRow:
            step = key == NavigationKey::Left    ? -1
                   : key == NavigationKey::Up    ? -columns_
                   : key == NavigationKey::Right ? 1
                   : key == NavigationKey::Down  ? columns_
                                                 : 0;
            break;
        default: break;
    }
    if (step != 0) {
        // At the end of a clamped list the index does not change and the key goes on to the
        // control's handling. With 10 items and 3 rows in GridByColumn, Right from item 8 gives
        // 11: a clamped list selects 9, a circular one 1.
        const s32 next = clampIndex(selectedItem_ + step);
        if (next != selectedItem_) {
            setSelectedItem(next, true);
            return true;
        }
    }
    return ControlNode::onKeyDown(event);
}

bool ListNode::onClickStarted(CEventSceneControlClickStarted* event) {
    BaseNode* sender = event->control;
    if (!sender || sender == prevButton_.get() || sender == nextButton_.get()) return false;
    return slotOfElement(sender) >= 0;
}

// One line of a grid or one item of a plain list, not a whole page; the buttons and each wheel
// notch move by it.
s32 ListNode::pageStep() const {
    if (orientation_ == ListOrientation::GridByColumn) return rows_;
    if (orientation_ == ListOrientation::GridByRow) return columns_;
    return 1;
}

void ListNode::listTo(s32 top) {
    if (selectWhileListing_) {
        setTopItem(top);
        // The requested top is selected, not topItem_, which setTopItem may have set to 0. In a
        // circular list of 3 items with 5 slots, the next button asks for 1: the view stays, but
        // the selection moves to 1.
        setSelectedItem(top, false);
    } else {
        setTopItem(top);
    }
}

void ListNode::clickElement(s32 slot, NameId clickedName) {
    const s32 item = clampIndex(topItem_ + slot);
    // clampIndex gives 0 for an empty list, and this check catches that case.
    if (item >= getItemCount()) return;
    // Assigned directly rather than through setSelectedItem, so a click posts no selection-changed
    // event. The item-clicked event below is posted even when the item was selected already.
    selectedItem_ = item;
    // The clicked element has the focus itself; the look given to the row
    // selected before goes, and so does the focus of any other row (the
    // list, taking the focus for the click, may have handed it to the row
    // selected before).
    releaseFocusLook(slot);
    focusLookSlot_ = slot;
    for (s32 other = 0; other < getElementCount(); ++other) {
        BaseNode* element = other == slot ? nullptr : getElementNode(other);
        if (!element || !element->isKindOf(NodeTypeId::Control)) continue;
        RefHandle<ControlNode> control = RefHandle<ControlNode>::share(static_cast<ControlNode*>(element));
        if (control->isFocused()) control->setFocus(false);
    }
    postEventToParent(RouteMode::SelfThenUp, makeRef<CEventSceneListItemClicked>(this, item, clickedName).get());
}

// The sender is matched in turn against the two buttons, the elements and the direct children of
// elements; anything else is left unhandled. A click on a child counts as a click on its row but
// passes on the child's own name.
bool ListNode::onClicked(CEventSceneControlClicked* event) {
    ControlNode* sender = event->control;
    if (!sender) return false;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    const s32 selectedBefore = selectedItem_;
    const s32 topBefore = topItem_;
    if (sender == prevButton_.get()) {
        listTo(clampTopItem(topItem_ - pageStep()));
    } else if (sender == nextButton_.get()) {
        listTo(clampTopItem(topItem_ + pageStep()));
    } else if (const s32 slot = slotOfElement(sender); slot >= 0) {
        clickElement(slot, sender->getName());
    } else if (const s32 parentSlot = slotOfElement(sender->getParent()); parentSlot >= 0) {
        if (sender->isKindOf(NodeTypeId::CheckBox) && sender->getName() == NameId("CheckBox")) {
            const s32 item = clampIndex(topItem_ + parentSlot);
            if (ListItem* record = getItem(item)) {
                // The box's state is stored in the item, from which updateElements restores it
                // when the row is filled again. Ticking a box does not select its row.
                record->checked = static_cast<CheckBoxNode*>(sender)->isChecked();
                postEventToParent(RouteMode::SelfThenUp,
                                  makeRef<CEventSceneListItemChecked>(this, item, record->checked).get());
            }
        } else {
            clickElement(parentSlot, sender->getName());
        }
    } else {
        return false;
    }
    if (selectedItem_ != selectedBefore || topItem_ != topBefore) {
        postEventToParent(RouteMode::SelfThenUp, makeRef<CEventSceneControlValueChanged>(this).get());
    }
    return true;
}

bool ListNode::onMouseWheel(CEventInputMouseWheel* event) {
    if (!enabled_ || !visible_ || !hitsPoint(event->x, event->y)) return false;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    // Whole notches only; a bound keeps a wild delta from a driver in range.
    const f32 notches = std::trunc(std::max(-kMaxWheelNotches, std::min(kMaxWheelNotches, event->delta)));
    // A fraction of a notch is used up without scrolling and is not carried over to the next
    // event.
    if (notches == 0.0f || !std::isfinite(notches)) return true;
    const s32 topBefore = topItem_;
    const s32 selectedBefore = selectedItem_;
    // A positive delta moves towards the start: 2 notches in a grid of 3 columns by rows lower the
    // top by 6.
    listTo(clampTopItem(topItem_ - static_cast<s32>(notches) * pageStep()));
    if (selectedItem_ != selectedBefore || topItem_ != topBefore) {
        postEventToParent(RouteMode::SelfThenUp, makeRef<CEventSceneControlValueChanged>(this).get());
    }
    return true;
}

bool ListNode::onHoverGained(CEventSceneControlHoverGained* event) {
    const s32 slot = slotOfElement(event->newControl);
    if (slot < 0) return false;
    // An empty list still handles the event but has no item to report.
    if (getItemCount() > 0) {
        postEventToParent(RouteMode::SelfThenUp,
                          makeRef<CEventSceneListItemHovered>(this, clampIndex(topItem_ + slot)).get());
    }
    return true;
}

// The item is worked out from the top item at the time of this event.
bool ListNode::onHoverLost(CEventSceneControlHoverLost* event) {
    const s32 slot = slotOfElement(event->oldControl);
    if (slot < 0) return false;
    if (getItemCount() > 0) {
        postEventToParent(RouteMode::SelfThenUp,
                          makeRef<CEventSceneListItemUnhovered>(this, clampIndex(topItem_ + slot)).get());
    }
    return true;
}

bool ListNode::onValueChanged(CEventSceneControlValueChanged* event) {
    if (!slider_ || event->control != slider_.get()) return false;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    const ListPageMetrics m = getPageMetrics();
    const f32 value = std::trunc(slider_->getValue());
    s32 line = value >= 0.0f && value < static_cast<f32>(kMaxItemCount) ? static_cast<s32>(value) : 0;
    // The bar's end is the last page: a circular list would otherwise take
    // a line past it round to the top.
    line = std::min(line, std::max(0, m.lines - m.visibleLines));
    listTo(line * m.itemsPerLine);
    return true;
}

}  // namespace kyr
