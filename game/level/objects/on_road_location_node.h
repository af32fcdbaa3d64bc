// An on-road place: a resource pile, a site to build or work on, the craft
// gnome's place. The level scene and the buildings call the operations
// below; the location's own work cycles, appearance and crafting build on
// them.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/string_types.h"
#include "game/level/objects/building_node.h"

namespace game {

using namespace ::kyr;

// The on-road states the level reads.
namespace OnRoadState {
enum : s32 { Open = 0, Closed = 1, Finished = 7, Available = Closed };
}  // namespace OnRoadState

class GOnRoadLocationNode : public GBuildingNode {
    KYR_NODE_CLASS(GOnRoadLocationNode, GBuildingNode, GameTypeId::OnRoadLocationNode, "GOnRoadLocationNode")

public:
    GOnRoadLocationNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // Nothing for the craft gnome or a location without resources; else the
    // plate of its first resource.
    void showProducePlate(bool keep, bool bright) override;

    // Shows the location in place at once, without a flight.
    virtual void appear();
    // A resource pile hands its resources to the level's stock and is done.
    virtual void collect();
    // Finishes the location; with post set it reports 4121 to the level.
    virtual void complete(bool post);
    [[nodiscard]] virtual s32 buildWorkerCount(const GBuildingConfig* config = nullptr) const;
    [[nodiscard]] virtual NameId buildWorkerKind() const;
    [[nodiscard]] virtual bool craftTargetValid() const;
    virtual void fullCost(map<NameId, s32>& out) const;
    virtual void workCost(map<NameId, s32>& out, bool flag) const;
    [[nodiscard]] virtual bool offersCharacter(NameId kind) const;
    virtual void playDropState(const TimedState& state);
    virtual void showReachable(bool reachable);
    virtual void startDropFlight(const vector3d& from, const vector3d& to, s32 durationMs);

    [[nodiscard]] bool isResourcePile() const;

    // What the game-play scene's clicks and hints call; a location that
    // starts no order and shows no tutorial until it is built.
    bool startWork();
    bool startBuild(NameId workerKind = NameId());
    void cycleYield(map<NameId, s32>& out) const;
    [[nodiscard]] bool isPersonageWork() const;
    [[nodiscard]] bool hasTutorialToShow(bool includeCommon) const;
    [[nodiscard]] BaseNode* visualRoot() const;
    void takeResources(const map<NameId, s32>& amounts) { removeResources(amounts); }
    [[nodiscard]] const stringw& getTutorialFileName() const { return tutorialFileName_; }
    [[nodiscard]] const stringw& getCommonTutorialFileName() const { return commonTutorialFileName_; }
    [[nodiscard]] const stringw& getHintReplica() const { return hintReplica_; }
    [[nodiscard]] bool getSpawnResource() const { return false; }
    [[nodiscard]] bool getPickUp() const { return pileFromBuilding_; }
    [[nodiscard]] bool tutorialShown() const { return false; }
    [[nodiscard]] NameId personageKind() const { return personageKind_; }
    void setPersonageKind(NameId kind) { personageKind_ = kind; }
    [[nodiscard]] bool hideUnreachableAfterBuild() const { return hideUnreachableAfterBuild_; }
    void setHideUnreachableAfterBuild(bool hide) { hideUnreachableAfterBuild_ = hide; }
    [[nodiscard]] s32 onRoadState() const { return onRoadState_; }
    void setOnRoadState(s32 state) { onRoadState_ = state; }
    [[nodiscard]] bool isPileFromBuilding() const { return pileFromBuilding_; }
    void setPileFromBuilding(bool pile) { pileFromBuilding_ = pile; }
    [[nodiscard]] array<vector2d>& blockPoints() { return blockPoints_; }
    [[nodiscard]] const array<vector2d>& blockPoints() const { return blockPoints_; }
    [[nodiscard]] NameId craftTarget() const { return craftTarget_; }
    void setCraftTarget(NameId item) { craftTarget_ = item; }
    [[nodiscard]] array<NameId>& craftableItems() { return craftableItems_; }
    [[nodiscard]] array<NameId>& personages() { return personages_; }
    [[nodiscard]] const stringw& firstTutorialFileName() const { return firstTutorialFileName_; }
    void setFirstTutorialFileName(const stringw& name) { firstTutorialFileName_ = name; }
    [[nodiscard]] bool firstTutorialDone() const { return firstTutorialDone_; }
    void setFirstTutorialDone(bool done) { firstTutorialDone_ = done; }
    [[nodiscard]] bool onlyShowTutorial() const { return onlyShowTutorial_; }
    void setOnlyShowTutorial(bool only) { onlyShowTutorial_ = only; }
    [[nodiscard]] const stringw& objectsToHide() const { return objectsToHide_; }
    void setObjectsToHide(const stringw& names) { objectsToHide_ = names; }
    [[nodiscard]] const stringw& appearGroupName() const { return appearGroupName_; }
    void setAppearGroupName(const stringw& names) { appearGroupName_ = names; }
    [[nodiscard]] const stringw& managedOnRoad() const { return managedOnRoad_; }
    void setManagedOnRoad(const stringw& name) { managedOnRoad_ = name; }
    [[nodiscard]] bool lockRoadForManaged() const { return lockRoadForManaged_; }
    void setLockRoadForManaged(bool lock) { lockRoadForManaged_ = lock; }
    [[nodiscard]] bool isShownReachable() const { return shownReachable_; }
    [[nodiscard]] s32 collectedAmount() const { return collectedAmount_; }

protected:
    ~GOnRoadLocationNode() override = default;

    s32 onRoadState_ = OnRoadState::Open;
    bool pileFromBuilding_ = false;
    bool hideUnreachableAfterBuild_ = false;
    bool shownReachable_ = false;
    array<vector2d> blockPoints_;
    NameId craftTarget_;
    array<NameId> craftableItems_;
    array<NameId> personages_;
    stringw firstTutorialFileName_;
    bool firstTutorialDone_ = false;
    bool onlyShowTutorial_ = false;
    stringw objectsToHide_;
    stringw appearGroupName_;
    stringw managedOnRoad_;
    bool lockRoadForManaged_ = false;
    s32 collectedAmount_ = 0;
    stringw tutorialFileName_;
    stringw commonTutorialFileName_;
    stringw hintReplica_;
    NameId personageKind_;
};

}  // namespace game
