// The inventory strip: its slots, the refresh from the level's inventory,
// the removal animations and the three game events.
#include "game/nodes/inventory_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/scene_keys.h"
#include "engine/scene/template_collection_node.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/config/game_services.h"
#include "game/config/objects_configuration.h"
#include "game/nodes/craft_level_view.h"
#include "game/nodes/runtime_children.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

bool isBasicResource(NameId name) {
    // onStockChanged uses this to pass over changes that cannot alter the strip.
    return name == names::Materials() || name == names::Gold() || name == names::Workers() ||
           name == names::Stone() || name == names::Food();
}

// An item without a building entry, or a call before the services exist, counts as having no
// visible amount.
bool showsAmount(NameId item) {
    GameServices* app = theApp();
    ObjectsConfiguration* objects = app ? app->objectsConfig() : nullptr;
    GBuildingConfig* building = objects ? objects->findBuilding(item) : nullptr;
    return building && building->amountVisible();
}

stringw decimal(s32 n) {
    stringw text;
    text.appendInt(n);
    return text;
}

}  // namespace

GInventoryNode::GInventoryNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ControlNode(key, parent, sceneManager) {
    // StockChanged, which drives the refresh, is a game event.
    categoryMask |= EventCategory::Game;
}

GInventoryNode::~GInventoryNode() = default;

// ---- Reflection and copies ----

// The item count is read through its setter, which builds the slots; the
// copy stays by hand, as it drops the source's slots first.
const SceneKeyList& GInventoryNode::sceneKeys() {
    static const SceneKeyList keys = {
        sceneKey<"MaxItemCount", &GInventoryNode::maxItemCount_, &GInventoryNode::setMaxItemCount>().readThroughSetter(),
        sceneKey<"ItemTemplate", &GInventoryNode::itemTemplate_, &GInventoryNode::setItemTemplate>(),
    };
    return keys;
}

void GInventoryNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void GInventoryNode::writeProperties(PropertySet& set) const {
    ControlNode::writeProperties(set);
    writeSceneKeys(*this, sceneKeys(), set);
}

void GInventoryNode::readProperties(const PropertySet& set) {
    ControlNode::readProperties(set);
    readSceneKeys(*this, sceneKeys(), set);
}

void GInventoryNode::copyOwnFields(const GInventoryNode& source) {
    // The copy builds its own slots.
    dropRuntimeChildren(this);
    // These are raw pointers to the children just dropped. Left in place, they would also make
    // setMaxItemCount count slots that are gone.
    slots_.clear();
    // The template name has to be set before the count, because setMaxItemCount builds nothing
    // while it is empty.
    itemTemplate_ = source.itemTemplate_;
    setMaxItemCount(source.maxItemCount_);
}

// ---- Slots ----

void GInventoryNode::applyTemplate() {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    ControlNode::applyTemplate();
    // Builds slots for a count that was stored before a template could be found: with 5 stored and
    // no slots yet, five are made here. When the numbers agree, the existing slots are left alone.
    if (static_cast<u32>(maxItemCount_) != slots_.size()) setMaxItemCount(maxItemCount_);
}

void GInventoryNode::setMaxItemCount(s32 count) {
    // The clamped count is stored ahead of the early returns below, so applyTemplate can still act
    // on it later. A negative count becomes 0, which also keeps the cast to u32 valid.
    maxItemCount_ = std::clamp(count, 0, kMaxSlots);
    TemplateCollectionNode* collection = templateCollection();
    if (!collection || itemTemplate_.empty()) return;
    BaseNode* source = collection->findTemplate(itemTemplate_);
    if (!source) return;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    const u32 n = static_cast<u32>(maxItemCount_);
    const u32 c = slots_.size();
    if (n > c) {
        // Filling an empty strip with n = 5 gives depths 6, 5, 4, 3, 2 from the first slot to the
        // last. Each slot starts where the height of the one before it ends.
        f32 depth = static_cast<f32>(n + 1);
        f32 y = 0.0f;
        for (u32 i = c; i < n; ++i) {
            RefHandle<BaseNode> slot = source->clone(this);
            // A failed copy leaves fewer slots than maxItemCount_, so the next applyTemplate tries
            // again.
            if (!slot) break;
            markRuntimeOnly(slot.get());
            // A slot whose root is a plain node would keep the pointer from
            // the controls inside it (its "Icon"): plain nodes pass no mouse
            // events on.
            slot->categoryMask |= EventCategory::Mouse;
            slot->setPosition(vector3d(0.0f, y, depth));
            // A new slot stays hidden until refreshItems has an item for it.
            slot->setVisible(false);
            slots_.push_back(slot.get());
            y += slot->getBounds().Y;
            depth -= 1.0f;
        }
    } else {
        while (slots_.size() > n) {
            // The child list holds the slot, so this reference keeps it alive while it is
            // unparented. Trimming from the end leaves the items in the remaining slots where they
            // are.
            RefHandle<BaseNode> slot = RefHandle<BaseNode>::share(slots_[slots_.size() - 1]);
            slots_.erase(slots_.size() - 1);
            slot->setParent(nullptr);
        }
    }
}

void GInventoryNode::centreIcon(BaseNode* slot) const {
    BaseNode* icon = slot->findChild(names::nodes::Icon(), 1);
    if (!icon || !icon->isKindOf(NodeTypeId::Control)) return;
    const f32 w = icon->getBounds().X;
    f32 b = 0.0f;
    if (ControlNode* root = static_cast<ControlNode*>(icon)->getTemplateRoot()) {
        if (BaseNode* bg = root->findChild(names::nodes::Bg(), 1)) b = bg->getBounds().X;
    }
    // Rounds half the width difference to a whole pixel. An icon 80 wide with a "Bg" 60 wide gives
    // floor(40 - 30 + 0.5) = 10, so the pivot is -10. Without a "Bg" b stays 0 and the pivot is
    // -40.
    icon->setPivotPoint(vector2d(-std::floor(w / 2.0f - b / 2.0f + 0.5f), 0.0f));
}

void GInventoryNode::setAmountText(BaseNode* slot, s32 amount) const {
    BaseNode* text = slot->findChild(names::nodes::TextCount(), 2);
    if (text && text->isKindOf(NodeTypeId::Text)) static_cast<TextNode*>(text)->setText(decimal(amount));
}

bool GInventoryNode::isPendingRemoval(NameId key) const {
    for (const InventoryItem& pending : pendingRemovals_) {
        if (pending.key == key) return true;
    }
    return false;
}

// ---- The refresh ----

void GInventoryNode::refreshItems() {
    if (!level_) return;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    map<NameId, s32> current;
    level_->getInventory(current, false);
    array<NameId> removed;
    map<NameId, s32> added;
    for (auto it = previousInventory_.getIterator(); !it.atEnd(); ++it) {
        if (current.find(it.getKey()).atEnd()) removed.push_back(it.getKey());
    }
    for (auto it = current.getIterator(); !it.atEnd(); ++it) {
        if (previousInventory_.find(it.getKey()).atEnd()) added.insert(it.getKey(), it.getValue());
    }
    // The snapshot is replaced after both differences are taken; sooner, removed and added would
    // come out empty.
    previousInventory_ = current;

    for (NameId key : removed) {
        for (u32 i = 0; i < items_.size(); ++i) {
            if (!(items_[i].key == key)) continue;
            if (i < slots_.size()) {
                slots_[i]->setChildrenState(names::nodes::RemoveItem(), nullptr, 1);
                // Inserted at the front, so the oldest removal is at the back, where
                // onChildStateFinished takes it.
                pendingRemovals_.insert(items_[i], 0);
            } else {
                // No slot shows it: it goes at once, so that it neither keeps
                // its old amount nor comes back as a second entry.
                items_.erase(i);
            }
            break;
        }
    }
    for (auto it = added.getIterator(); !it.atEnd(); ++it) items_.push_back(InventoryItem{it.getKey(), it.getValue()});

    for (u32 i = 0; i < slots_.size(); ++i) {
        RefHandle<BaseNode> slot = RefHandle<BaseNode>::share(slots_[i]);
        // Slots beyond the item list are emptied, including one freed by a finished removal.
        if (i >= items_.size()) {
            slot->setChildrenState(names::nodes::Hide(), nullptr, 1);
            slot->setVisible(false);
            continue;
        }
        InventoryItem& item = items_[i];
        // The slot is still playing its removal, and the Show and item states below would disturb
        // it.
        if (isPendingRemoval(item.key)) continue;
        // A copy of the key stays usable even if items_ changes while states are being set, when
        // the reference might not.
        const NameId key = item.key;
        slot->setChildrenState(names::nodes::Show(), nullptr, 1);
        slot->setChildrenState(key, nullptr, 2);
        slot->setVisible(true);
        centreIcon(slot.get());
        auto now = current.find(key);
        // Going from 3 to 5 plays AddAmount, from 5 to 2 RemoveAmount. An item added in this
        // refresh already carries the current amount, so it plays neither and gets AddItem below.
        if (!now.atEnd() && now.getValue() != items_[i].amount) {
            const bool more = items_[i].amount < now.getValue();
            items_[i].amount = now.getValue();
            slot->setChildrenState(more ? names::nodes::AddAmount() : names::nodes::RemoveAmount(), nullptr, 1);
        }
        if (i < items_.size() && showsAmount(key)) {
            setAmountText(slot.get(), items_[i].amount);
            slot->setChildrenState(names::nodes::AmountVisible(), nullptr, 1);
        } else {
            slot->setChildrenState(names::nodes::AmountNotVisible(), nullptr, 1);
        }
        if (!added.find(key).atEnd()) slot->setChildrenState(names::nodes::AddItem(), nullptr, 1);
    }
}

// ---- Events ----

const EventMap& GInventoryNode::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        ControlNode::getEventMap(),
        {
            {GameEventId::StockChanged, &eventHandler<&GInventoryNode::onStockChanged>},
            {EventId::SceneControlHoverGained, &eventHandler<&GInventoryNode::onSlotHovered>},
            {EventId::SceneControlHoverLost, &eventHandler<&GInventoryNode::onSlotUnhovered>},
            {EventId::SceneControlClicked, &eventHandler<&GInventoryNode::onClicked>},
        });
    return eventMap;
}

bool GInventoryNode::onStockChanged(GEventStockChanged* event) {
    if (!level_ || !event) return true;
    for (auto it = event->changes.getIterator(); !it.atEnd(); ++it) {
        const NameId key = it.getKey();
        // One item change is enough, since refreshItems reads the whole inventory again. A change
        // of Gold and Food alone causes no refresh.
        if (!level_->isCharacterResource(key) && !isBasicResource(key)) {
            refreshItems();
            break;
        }
    }
    return true;
}

bool GInventoryNode::onSlotHovered(CEventSceneControlHoverGained* event) {
    // A slot whose root is a plain node is never hovered itself: the control
    // inside it (its "Icon") is. Hovering anything inside a slot counts as
    // hovering that slot.
    for (BaseNode* hovered = event ? event->newControl : nullptr; hovered && hovered != this;
         hovered = hovered->getParent()) {
        for (u32 i = 0; i < slots_.size(); ++i) {
            if (slots_[i] != hovered) continue;
            // A slot without an item ends the search without an event.
            if (i < items_.size()) {
                RefHandle<CEvent> posted = makeRef<GEventInventoryItemHovered>(hovered, items_[i].key);
                postEventToParent(RouteMode::SelfThenUp, posted.get());
            }
            return true;
        }
    }
    return true;
}

bool GInventoryNode::onSlotUnhovered(CEventSceneControlHoverLost*) {
    // Carries no item key, so the receiver learns just that the hover ended.
    RefHandle<CEvent> posted = makeRef<GEventInventoryItemUnhovered>();
    postEventToParent(RouteMode::SelfThenUp, posted.get());
    return true;
}

bool GInventoryNode::onClicked(CEventSceneControlClicked*) {
    RefHandle<CEvent> posted = makeRef<GEventInventoryClicked>();
    postEventToParent(RouteMode::SelfThenUp, posted.get());
    return true;
}

bool GInventoryNode::onChildStateFinished(CEventSceneNodeStateFinished* event) {
    // Both the node and the finished state must be named RemoveDelay; other finished states go
    // straight to the base class. The event does not say which item it belongs to, so removals are
    // completed in the order they began.
    if (event && event->node && event->node->getName() == names::nodes::RemoveDelay() &&
        event->name == names::nodes::RemoveDelay() && !pendingRemovals_.empty()) {
        RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
        // The oldest pending removal goes even when its item is no longer
        // listed, so that a stale entry cannot hold its key's slot forever.
        const NameId key = pendingRemovals_[pendingRemovals_.size() - 1].key;
        pendingRemovals_.erase(pendingRemovals_.size() - 1);
        for (u32 i = 0; i < items_.size(); ++i) {
            if (!(items_[i].key == key)) continue;
            const u32 last = items_.size() - 1;
            // The last item fills the gap, so the others keep their slots: removing B from A, B,
            // C, D leaves A, D, C. The list therefore does not keep the order of arrival.
            if (i != last) items_[i] = items_[last];
            items_.erase(last);
            break;
        }
        // Needed after the erase, because the freed slot may now stand for another item and the
        // last used slot may have none.
        refreshItems();
    }
    return ControlNode::onChildStateFinished(event);
}

}  // namespace game
