// The game-play HUD's column of collected items: the level's inventory (the
// stock entries with a positive amount that are neither basic resources nor
// characters) in a fixed number of slots cloned from a template, with items
// arriving, leaving and changing amount shown through named states, and
// hovers and clicks inside it turned into game events 4143, 4144 and 4145.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/scene/control_node.h"
#include "engine/scene/node_class.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GCraftLevelView;
class GEventStockChanged;

struct InventoryItem {
    NameId key;  // the stock entry's name: the item
    s32 amount = 0;
};

class GInventoryNode : public ControlNode {
    KYR_NODE_CLASS(GInventoryNode, ControlNode, GameTypeId::InventoryNode, "GInventoryNode")
    KYR_EVENT_MAP(GInventoryNode, ControlNode)

public:
    // "MaxItemCount" comes from scene files: slots beyond this many are not
    // made (each is a whole template copy).
    static constexpr s32 kMaxSlots = 64;

    GInventoryNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;
    void applyTemplate() override;
    bool onChildStateFinished(CEventSceneNodeStateFinished* event) override;

    // Not owned; no refresh.
    void setLevelScene(GCraftLevelView* level) { level_ = level; }
    [[nodiscard]] GCraftLevelView* getLevelScene() const { return level_; }
    // Held to 0..64; builds or trims the slots once the inventory is in a
    // scene manager with templates and has an item template.
    void setMaxItemCount(s32 count);
    [[nodiscard]] s32 getMaxItemCount() const { return maxItemCount_; }
    void setItemTemplate(NameId name) { itemTemplate_ = name; }
    [[nodiscard]] NameId getItemTemplate() const { return itemTemplate_; }

    virtual bool onStockChanged(GEventStockChanged* event);
    virtual bool onSlotHovered(CEventSceneControlHoverGained* event);
    virtual bool onSlotUnhovered(CEventSceneControlHoverLost* event);
    virtual bool onClicked(CEventSceneControlClicked* event);

    [[nodiscard]] const array<InventoryItem>& items() const { return items_; }
    [[nodiscard]] const array<BaseNode*>& slots() const { return slots_; }
    [[nodiscard]] const array<InventoryItem>& pendingRemovals() const { return pendingRemovals_; }

protected:
    ~GInventoryNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const GInventoryNode& source);

private:
    void refreshItems();
    void centreIcon(BaseNode* slot) const;
    void setAmountText(BaseNode* slot, s32 amount) const;
    [[nodiscard]] bool isPendingRemoval(NameId key) const;

    GCraftLevelView* level_ = nullptr;
    NameId itemTemplate_;
    s32 maxItemCount_ = 0;
    map<NameId, s32> previousInventory_;
    array<InventoryItem> items_;
    array<BaseNode*> slots_;  // children; the child list holds them
    array<InventoryItem> pendingRemovals_;  // newest first
};

}  // namespace game
