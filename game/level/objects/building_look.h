// What a building shows over itself: the state icon (build, upgrade, repair,
// put out, capture, enabled when the player can pay), the star plate of its
// level, the produce plate of what it yields with its disappear timer, the
// marker that points the player at it, and the hover state its cost gives.
#pragma once

#include "engine/core/string_types.h"
#include "engine/scene/typed_node_ref.h"

namespace kyr {
class ControlNode;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GBuildingNode;

class BuildingLook {
public:
    explicit BuildingLook(GBuildingNode& building);
    ~BuildingLook();
    BuildingLook(const BuildingLook&) = delete;
    BuildingLook& operator=(const BuildingLook&) = delete;

    // Before a new template: the plates it held go.
    void unbindPlates();
    // The template root's "StarIcons".
    void bindStarPlate(ControlNode* root);
    // The template's "ProducePlate" (its template root when it has one),
    // else a copy of the collection's under root; hidden.
    void bindProducePlate(ControlNode* root);
    // The template's "BuildStateIcon", else the building's own, else a copy
    // of the collection's under the building (kept across templates).
    void bindStateIcon();
    void refreshStateIcon();
    // The star plate of level (-1: the configuration's), "BuyStar" when
    // bought raised it.
    void refreshStarPlate(s32 level, bool bought);
    void showResourcePlate(NameId resource, s32 amount, bool keep, bool bright);
    void showProducePlate(bool keep, bool bright);
    void hideProducePlate(bool atOnce);
    void startPlateTimer();
    void stopPlateTimer() { plateTimer_ = -1; }
    // The plate disappears once its timer runs out.
    void tickPlateTimer(s32 elapsedMs);
    // The hover state for the building's state and what its work costs;
    // none while the level is paused or the building is not hovered.
    [[nodiscard]] NameId hoverStateName() const;

    [[nodiscard]] s32 plateTimer() const { return plateTimer_; }
    [[nodiscard]] BaseNode* producePlate() const { return producePlate_.get(); }
    [[nodiscard]] BaseNode* starPlate() const { return starPlate_.get(); }
    [[nodiscard]] BaseNode* stateIcon() const { return stateIcon_.get(); }
    // The marker node that points the player at the place (a child of its
    // own the level finds when it binds its places); null without one.
    [[nodiscard]] BaseNode* markerNode() const { return markerNode_.get(); }
    void setMarkerNode(BaseNode* marker) { markerNode_ = marker; }

private:
    GBuildingNode& building_;
    BaseNodeRef stateIcon_;
    NameId stateIconState_;
    BaseNodeRef starPlate_;
    NameId starPlateState_;
    BaseNodeRef producePlate_;
    s32 plateTimer_ = -1;
    BaseNodeRef markerNode_;
};

}  // namespace game
