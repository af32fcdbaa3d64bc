// The level's layout: the roots of its buildings and on-road locations, the
// walk grid, the places in the scene file's order, the building groups of
// the stages and the buildings of the running one, the on-road locations
// and the location groups that appear later, the resource piles, the places
// that carry a marker, the major offices of the stages and the current one.
// The other parts of the level read the places through it.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/string_types.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"

namespace kyr {
class BaseNode;
class ControlNode;
}

namespace game {

using namespace ::kyr;

class GBuildingNode;
class GMajorOfficeNode;
class GOnRoadLocationNode;
class GWGridNode;

// A node as the building or on-road location it is; null otherwise.
[[nodiscard]] GBuildingNode* asBuilding(BaseNode* node);
[[nodiscard]] GOnRoadLocationNode* asOnRoadLocation(BaseNode* node);

class GLevelLayout {
public:
    GLevelLayout() = default;
    GLevelLayout(const GLevelLayout&) = delete;
    GLevelLayout& operator=(const GLevelLayout&) = delete;
    // The piles it holds are let go.
    ~GLevelLayout();

    // Finds the walk grid, the roots of the places and the cargo and effects
    // layers below the world's root and collects the places, groups,
    // locations, piles and markers anew.
    void bind(BaseNode* worldRoot);
    void releasePiles();

    // ---- The running stage's buildings ----
    // The buildings of the named group join the running stage's.
    void activateGroup(NameId group);
    void clearActiveBuildings();

    // ---- On-road locations coming and going ----
    // The named locations (a name list of content) fade out or vanish.
    void hideLocations(const stringw& names);
    // The named location groups appear; the sound of new resources plays
    // when a pile was among them.
    void showLocationGroups(const stringw& names);
    // Places under the smoke of an open location cannot be clicked.
    void updateSmokeCover();

    // ---- Piles and markers ----
    // The pile is held by the level until it is removed.
    void addPile(GOnRoadLocationNode* pile);
    void removePile(GOnRoadLocationNode* pile);
    // One of the piles the scene file lays (on the road or in a group).
    [[nodiscard]] bool isLaidPile(const GOnRoadLocationNode* pile) const;
    // A new stage takes away the piles its places dropped.
    void dropStagePiles();
    // The place no longer shows a marker: it leaves the marked places.
    void forgetMarker(GBuildingNode* place);

    // ---- Changes the craft window follows ----
    void markChanged() { changed_ = true; }
    [[nodiscard]] bool isChanged() const { return changed_; }
    void clearChanged() { changed_ = false; }

    // ---- Lookup ----
    // The stage's own locations first, then those of the location groups.
    [[nodiscard]] GOnRoadLocationNode* findLocationByName(NameId name) const;
    // Every location, those of the groups too.
    template <class Visit>
    void forEachLocation(Visit&& visit) const;

    [[nodiscard]] GWGridNode* walkGrid() const;
    [[nodiscard]] ControlNode* buildingsRoot() const { return buildingsRoot_; }
    [[nodiscard]] ControlNode* onRoadLocationsRoot() const { return onRoadLocationsRoot_; }
    // The cargo layer, and the effects layer (the cargo layer when the level
    // has none of its own).
    [[nodiscard]] BaseNode* cargosRoot() const { return cargosRoot_; }
    [[nodiscard]] BaseNode* effectsRoot() const { return effectsRoot_; }
    [[nodiscard]] GMajorOfficeNode* currentMajorOffice() const { return currentMajorOffice_; }
    void setCurrentMajorOffice(GMajorOfficeNode* office) { currentMajorOffice_ = office; }
    [[nodiscard]] const array<GBuildingNode*>& allBuildings() const { return allBuildings_; }
    [[nodiscard]] const array<GBuildingNode*>& activeBuildings() const { return activeBuildings_; }
    // activeBuildings, or allBuildings while it is empty.
    [[nodiscard]] const array<GBuildingNode*>& currentBuildings() const;
    [[nodiscard]] const map<NameId, array<GBuildingNode*>>& buildingGroups() const { return buildingGroups_; }
    [[nodiscard]] const array<GOnRoadLocationNode*>& onRoadLocations() const { return onRoadLocations_; }
    [[nodiscard]] const array<GOnRoadLocationNode*>& resourcePiles() const { return resourcePiles_; }
    [[nodiscard]] const map<NameId, array<GOnRoadLocationNode*>>& locationGroups() const { return locationGroups_; }
    [[nodiscard]] const map<NameId, array<BaseNode*>>& locationGroupExtras() const { return locationGroupExtras_; }
    // The places in the scene file's order.
    [[nodiscard]] const array<GBuildingNode*>& places() const { return places_; }
    // The places that carry a marker node, in the scene file's order.
    [[nodiscard]] const array<GBuildingNode*>& markedPlaces() const { return markedPlaces_; }
    // The major office of each stage (null for a stage without one).
    [[nodiscard]] const array<GMajorOfficeNode*>& majorOffices() const { return majorOffices_; }
    [[nodiscard]] array<GMajorOfficeNode*>& majorOffices() { return majorOffices_; }

private:
    // The places of the group that appear: enabled, shown, made to appear;
    // true when a pile was among them.
    bool revealGroup(NameId group);
    void collectBuildings();
    void collectLocations();
    void collectMarkers();

    TypedNodeRef<GWGridNode, GameTypeId::WGridNode> walkGrid_;
    ControlNode* buildingsRoot_ = nullptr;
    ControlNode* onRoadLocationsRoot_ = nullptr;
    BaseNode* cargosRoot_ = nullptr;
    BaseNode* effectsRoot_ = nullptr;
    array<GBuildingNode*> allBuildings_;
    array<GBuildingNode*> activeBuildings_;
    map<NameId, array<GBuildingNode*>> buildingGroups_;
    array<GOnRoadLocationNode*> onRoadLocations_;
    array<GOnRoadLocationNode*> resourcePiles_;
    // The piles of resourcePiles_ the scene file lays (on the road or in a
    // location group): they wait on the road for the player, while a new
    // stage takes away the ones its places dropped.
    array<GOnRoadLocationNode*> laidPiles_;
    array<GBuildingNode*> markedPlaces_;
    map<NameId, array<GOnRoadLocationNode*>> locationGroups_;
    map<NameId, array<BaseNode*>> locationGroupExtras_;
    array<GBuildingNode*> places_;
    array<GMajorOfficeNode*> majorOffices_;
    GMajorOfficeNode* currentMajorOffice_ = nullptr;
    bool changed_ = false;
};

template <class Visit>
void GLevelLayout::forEachLocation(Visit&& visit) const {
    for (GOnRoadLocationNode* location : onRoadLocations_) visit(location);
    for (auto group = locationGroups_.begin(); group != locationGroups_.end(); ++group) {
        for (GOnRoadLocationNode* location : group->value) visit(location);
    }
}

}  // namespace game
