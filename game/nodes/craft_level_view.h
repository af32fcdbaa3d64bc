// What the inventory strip and the craft window read and change of the
// level world, beyond what GLevelSceneView already gives the node classes:
// the inventory, the stock operations a craft makes, the level's
// "CollectedItem" entries and collected-items counts, the level's event
// receiver, and the crafting location with the on-road location's crafting
// calls. The level scene implements GCraftLevelView in place of
// GLevelSceneView (it is one), the on-road location implements
// GCraftLocationView; the node classes never include the level's classes.
// Where the level's own classes already have one of these calls, the
// signature is theirs.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/types.h"
#include "game/config/level_description.h"
#include "game/nodes/level_scene_view.h"

namespace kyr {
class BaseNode;
class EventReceiver;
}  // namespace kyr

namespace game {

using namespace ::kyr;

// The on-road location that crafts: the craft gnome's place.
class GCraftLocationView {
public:
    // The location's own node (its name and visibility are read from it).
    [[nodiscard]] virtual BaseNode* locationNode() = 0;
    // The location's resources map: what its crafting offers.
    [[nodiscard]] virtual map<NameId, s32>& resources() = 0;
    // Subtracts every entry of the map from the resources map.
    virtual void takeResources(const map<NameId, s32>& amounts) = 0;
    // Sets the state on the location's children unless that would interrupt
    // "Craft" or repeat the last state it played (unless forced).
    virtual void playStateOnce(NameId state, bool force) = 0;
    // The items the location can craft now; the craft window sets it.
    [[nodiscard]] virtual array<NameId>& craftableItems() = 0;
    // Starts crafting amount of item; false while it crafts another, which
    // keeps its turn.
    virtual bool startCraft(NameId item, s32 amount) = 0;

protected:
    ~GCraftLocationView() = default;
};

class GCraftLevelView : public GLevelSceneView {
public:
    // ---- The inventory ----
    // The stock entries with a positive amount, without the basic resources
    // and, unless withCharacters is set, without the level's character kinds.
    virtual void getInventory(map<NameId, s32>& out, bool withCharacters) const = 0;

    // ---- The stock ----
    // Every entry of the cost is covered (character kinds by the office's
    // available workers, the rest by the stock).
    [[nodiscard]] virtual bool hasResources(const map<NameId, s32>& cost) const = 0;
    // Takes every entry from the stock, then posts 4111 and 4110.
    virtual void removeResources(const map<NameId, s32>& amounts) = 0;

    // ---- Crafting ----
    // The level description's "CollectedItem" entry of the item, or null.
    [[nodiscard]] virtual const CollectedItem* findCollectedItem(NameId item) const = 0;
    // The level's collected-items count of the item grows by amount (the
    // "CraftItem" objectives read it).
    virtual void addCollectedItemCount(NameId item, s32 amount) = 0;
    // Lets the level objective check itself (force 0: when something
    // changed).
    virtual s32 updateLevelObjective(s32 force) = 0;
    // Among the level's on-road locations (its list, then its groups of
    // locations) the first whose node name is the level's craft gnome
    // location name; null when there is none.
    [[nodiscard]] virtual GCraftLocationView* findCraftLocation() const = 0;
    // The level scene's own event receiver: requests the window posts (4134)
    // are offered to it, then routed up from it.
    [[nodiscard]] virtual EventReceiver* levelEventReceiver() = 0;

protected:
    ~GCraftLevelView() = default;
};

}  // namespace game
