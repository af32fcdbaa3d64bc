// An on-road location: a place on the level's road that the player sends
// workers to. A pile of materials, gold, stone or food to collect, an
// obstacle to clear, a place that wants quest items before it is built, a
// place that hands out new workers, the craft gnome's workshop. It keeps
// what a building place offers and adds its scene-file attributes, a state
// machine of thirteen states, work cycles with their drops and resource
// piles, its appearance and respawn, the fade-out after it is done, its
// tutorials and quest hint, and crafting.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/string_types.h"
#include "engine/scene/typed_node_ref.h"
#include "game/level/objects/building_node.h"
#include "game/nodes/craft_level_view.h"

namespace kyr {
class BaseProgressBarNode;
}

namespace game {

using namespace ::kyr;

struct PersonageBuildEntry;

// The on-road states.
namespace OnRoadState {
enum : s32 {
    Locked = 0,        // locked for a moment after appearing
    Available = 1,     // waits for an order
    WorkOrdered = 2,   // the workers of a work order are on their way
    Working = 3,       // a work cycle runs
    Unused = 4,        // never entered
    Finishing = 5,     // the completion comes on the next tick
    Respawning = 6,    // waits to come back (infinite mode)
    Built = 7,         // done; the fade-out runs in it
    BuildOrdered = 8,  // the workers of a build order are on their way
    BuildStarting = 9,
    Building = 10,
    BuildDone = 11,
    CycleDone = 12,
    // The names the level world reads them by.
    Open = Locked,
    Closed = Available,
    Finished = Built,
};
}  // namespace OnRoadState

// The craft window reaches the craft gnome's place through GCraftLocationView.
class GOnRoadLocationNode : public GBuildingNode, public GCraftLocationView {
    KYR_NODE_CLASS(GOnRoadLocationNode, GBuildingNode, GameTypeId::OnRoadLocationNode, "GOnRoadLocationNode")
    KYR_EVENT_MAP(GOnRoadLocationNode, GBuildingNode)

public:
    // The lock after appearing when the scene file names none.
    static constexpr s32 kDefaultLockTimeOnAppear = 0;
    static constexpr s32 kDefaultQuestCharacterTime = 3000;
    // The work cue stops this long before the work ends when the
    // configuration names no cue of its own.
    static constexpr s32 kCueStopAheadMs = 600;

    GOnRoadLocationNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // ---- Node operations ----
    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;
    void afterLoad() override {}
    bool onChildStateFinished(CEventSceneNodeStateFinished* event) override;
    // Binds the bars and the quest hint and collects the unwalkable points.
    void applyTemplate() override;
    void showPressState() override;
    void showPressedState() override;
    void showHoverState() override;
    bool onMouseUp(CEventInputMouseLeftUp* event) override;
    bool onTimer(u32 elapsedMs) override;
    // The location has no produce-plate timer of its own.
    bool onHoverGained(CEvent*) override { return false; }
    bool onHoverLost(CEvent*) override { return false; }
    bool onAvailabilityChanged(CEvent*) override { return false; }
    // In states 9 and 10 the build is done; not handled, so that others
    // hear it too.
    virtual bool onTutorialFinished(CEvent* event);

    // ---- Building operations ----
    // The base's, then the four yields from the location or, when it names
    // none, from the configuration; the map is saved for a respawn.
    void setConfig(GBuildingConfig* config) override;
    // The personage that works it, else its own build worker, else the
    // building's.
    [[nodiscard]] NameId workerKind() const override;
    // The configuration's build cost with the location's own "Build..."
    // amounts, build workers and quest items set over it.
    [[nodiscard]] map<NameId, s32> buildCost(const GBuildingConfig* config = nullptr) const override;
    [[nodiscard]] s32 buildWorkers(const GBuildingConfig* config = nullptr) const override;
    [[nodiscard]] stringc workStatePostfix() const override;
    [[nodiscard]] s32 containerCount() const override;
    [[nodiscard]] s32 dropCount() const override;
    [[nodiscard]] stringw displayName() const override;
    // The base's reset, then a fresh building-state list and state 1.
    void reset() override;
    // The first worker to arrive takes the whole yield home.
    void workerArrived(GWorkerNode* worker) override;
    // Subtract from the resources map; an emptied pick-up pile is done.
    void removeResources(const map<NameId, s32>& amounts) override;
    void removeResource(NameId name, s32 amount) override;
    // The base's conversion, then the unwalkable points into the grid's
    // space, where the level blocks its cells.
    void moveMarkers(BaseNode* grid, BaseNode* target) override;
    void showProducePlate(bool keep, bool bright) override;
    void takeResources(const map<NameId, s32>& amounts) override { removeResources(amounts); }
    void takeResource(NameId name, s32 amount) { removeResource(name, amount); }

    // ---- Costs ----
    // buildCost of the own configuration.
    virtual void workCost(map<NameId, s32>& out, bool flag) const;
    // The work's whole cost: buildCost with the worker kind's workers.
    virtual void fullCost(map<NameId, s32>& out) const;
    [[nodiscard]] virtual s32 buildWorkerCount(const GBuildingConfig* config = nullptr) const { return buildWorkers(config); }
    [[nodiscard]] virtual NameId buildWorkerKind() const { return workerKind(); }
    [[nodiscard]] bool hasBuildCost() const;
    // What the next work cycle yields.
    void cycleYield(map<NameId, s32>& out) const;

    // ---- Orders ----
    // A work order (state 1 and reachable only); false when nothing was
    // dispatched. Posts 4110 either way once it ran.
    bool startWork();
    // A build order with the given worker kind (empty: the location's). A
    // first tutorial that is still to show makes it a free demonstration;
    // with a common tutorial and no means, the click plays that tutorial
    // or the click cue, in turns.
    bool startBuild(NameId workerKind = NameId());

    // ---- Yield, piles and completion ----
    // One drop of a work cycle in spawn mode.
    virtual void dropContainers();
    // count piles sharing total, numbered from counter on.
    array<GOnRoadLocationNode*> spawnPiles(NameId kind, s32 count, s32 total, s32& counter);
    // The piles of what is left: a cycle's share, or everything.
    void spawnRemaining(bool perCycle);
    // The end of the location; with post it reports 4121 to the level.
    virtual void complete(bool post);
    // A resource pile puts itself into the stock and is done (the automatic
    // pick-up, also at a stage's end).
    virtual void collect();
    // Pays the quest items of the item (and build costs the stock exceeds);
    // true when no quest item is wanted any more.
    bool payQuestItems(NameId item);

    // ---- Appearance ----
    // Comes into play in place: a random variant look, locked a moment.
    virtual void appear();
    // A dropped pile flies to its place playing the state, locked a moment.
    virtual void playDropState(const TimedState& state);
    // The flight of a dropped pile: a state "AppearMove" moving it.
    virtual void startDropFlight(const vector3d& from, const vector3d& to, s32 durationMs);
    // The first-on-road marker: "FirstOnRoad" or "FirstOnRoadOff".
    virtual void showReachable(bool reachable);
    void respawn();
    void showQuestHint();
    void refreshQuestHint();

    // ---- Crafting ----
    // Starts crafting amount of item; refused (false) while crafting.
    bool startCraft(NameId item, s32 amount) override;
    // Sets a state on the children unless it would interrupt "Craft" or
    // repeat the last one (unless forced).
    void playStateOnce(NameId state, bool force) override;
    [[nodiscard]] BaseNode* locationNode() override { return this; }
    using GBuildingNode::resources;
    [[nodiscard]] map<NameId, s32>& resources() override { return resources_; }
    // The wanted item is among the craftable items.
    [[nodiscard]] virtual bool craftTargetValid() const;

    // ---- Queries ----
    [[nodiscard]] bool isResourcePile() const;
    [[nodiscard]] bool isPersonageWork() const;
    [[nodiscard]] bool hasTutorialToShow(bool includeCommon) const;
    [[nodiscard]] bool hasResource(NameId name) const;
    [[nodiscard]] bool hasWorkerName(NameId name) const;
    [[nodiscard]] virtual bool offersCharacter(NameId kind) const { return hasWorkerName(kind); }
    // The visual root: the template root, or the location itself.
    [[nodiscard]] BaseNode* visualRoot() const;
    // Sets the speed of the key frames of the building look (the last
    // building-state name) on the visual root's children so that one pass
    // takes the given time.
    void stretchBuildingAnimation(s32 totalMs);

    // ---- Scene-file attributes (the reflected properties) ----
    [[nodiscard]] s32 getBuildMaterials() const { return buildMaterials_; }
    void setBuildMaterials(s32 v) { buildMaterials_ = v; }
    [[nodiscard]] s32 getBuildGold() const { return buildGold_; }
    void setBuildGold(s32 v) { buildGold_ = v; }
    [[nodiscard]] s32 getBuildStone() const { return buildStone_; }
    void setBuildStone(s32 v) { buildStone_ = v; }
    [[nodiscard]] s32 getBuildFood() const { return buildFood_; }
    void setBuildFood(s32 v) { buildFood_ = v; }
    [[nodiscard]] s32 getBuildWorkers() const { return buildWorkers_; }
    void setBuildWorkers(s32 v) { buildWorkers_ = v; }
    [[nodiscard]] const stringw& getBuildWorkerName() const { return buildWorkerName_; }
    void setBuildWorkerName(const stringw& v) { buildWorkerName_ = v; }
    [[nodiscard]] const stringw& getBuildQuest() const { return buildQuestText_; }
    void setBuildQuest(const stringw& v) { buildQuestText_ = v; }
    [[nodiscard]] s32 getMaterials() const { return yieldMaterials_; }
    void setMaterials(s32 v) { yieldMaterials_ = v; }
    [[nodiscard]] s32 getGold() const { return yieldGold_; }
    void setGold(s32 v) { yieldGold_ = v; }
    [[nodiscard]] s32 getStone() const { return yieldStone_; }
    void setStone(s32 v) { yieldStone_ = v; }
    [[nodiscard]] s32 getFood() const { return yieldFood_; }
    void setFood(s32 v) { yieldFood_ = v; }
    [[nodiscard]] const stringw& getWorkers() const { return workersText_; }
    void setWorkers(const stringw& v) { workersText_ = v; }
    [[nodiscard]] const stringw& getQuest() const { return questText_; }
    void setQuest(const stringw& v) { questText_ = v; }
    [[nodiscard]] s32 getQuestCharacterTime() const { return questCharacterTime_; }
    void setQuestCharacterTime(s32 v) { questCharacterTime_ = v; }
    [[nodiscard]] const stringc& getBuildingStateName() const { return buildingStateName_; }
    void setBuildingStateName(const stringc& v) { buildingStateName_ = v; }
    [[nodiscard]] const stringc& getBuiltStateName() const { return builtStateName_; }
    void setBuiltStateName(const stringc& v) { builtStateName_ = v; }
    [[nodiscard]] s32 getLockTimeOnAppear() const { return lockTimeOnAppear_; }
    void setLockTimeOnAppear(s32 v) { lockTimeOnAppear_ = v; }
    [[nodiscard]] const stringw& firstTutorialFileName() const { return firstTutorialFileName_; }
    void setFirstTutorialFileName(const stringw& name) { firstTutorialFileName_ = name; }
    [[nodiscard]] const stringw& getTutorialFileName() const { return tutorialFileName_; }
    void setTutorialFileName(const stringw& v) { tutorialFileName_ = v; }
    [[nodiscard]] const stringw& getCommonTutorialFileName() const { return commonTutorialFileName_; }
    void setCommonTutorialFileName(const stringw& v) { commonTutorialFileName_ = v; }
    [[nodiscard]] const stringw& getHintReplica() const { return hintReplica_; }
    void setHintReplica(const stringw& v) { hintReplica_ = v; }
    [[nodiscard]] const stringw& getDisplayName() const { return ownDisplayName_; }
    void setDisplayName(const stringw& v) { ownDisplayName_ = v; }
    [[nodiscard]] const stringw& appearGroupName() const { return appearGroupName_; }
    void setAppearGroupName(const stringw& names) { appearGroupName_ = names; }
    [[nodiscard]] const stringw& objectsToHide() const { return objectsToHide_; }
    void setObjectsToHide(const stringw& names) { objectsToHide_ = names; }
    [[nodiscard]] bool hideUnreachableAfterBuild() const { return hideUnreachableAfterBuild_; }
    void setHideUnreachableAfterBuild(bool hide) { hideUnreachableAfterBuild_ = hide; }
    [[nodiscard]] bool getSpawnResource() const { return spawnResource_; }
    void setSpawnResource(bool v) { spawnResource_ = v; }
    [[nodiscard]] bool getPickUp() const { return pickUp_; }
    void setPickUp(bool v) { pickUp_ = v; }
    [[nodiscard]] s32 getContainerCount() const { return containerCount_; }
    void setContainerCount(s32 v) { containerCount_ = v; }
    [[nodiscard]] s32 getDropCount() const { return dropCount_; }
    void setDropCount(s32 v) { dropCount_ = v; }
    [[nodiscard]] const stringw& managedOnRoad() const { return managedOnRoad_; }
    void setManagedOnRoad(const stringw& name) { managedOnRoad_ = name; }
    [[nodiscard]] bool lockRoadForManaged() const { return lockRoadForManaged_; }
    void setLockRoadForManaged(bool lock) { lockRoadForManaged_ = lock; }
    [[nodiscard]] bool getDifferentWorkStates() const { return differentWorkStates_; }
    void setDifferentWorkStates(bool v) { differentWorkStates_ = v; }
    [[nodiscard]] const stringc& getWorkStatePostfix() const { return workStatePostfix_; }
    void setWorkStatePostfix(const stringc& v) { workStatePostfix_ = v; }
    [[nodiscard]] s32 getDifferentBuildTime() const { return differentBuildTime_; }
    void setDifferentBuildTime(s32 v) { differentBuildTime_ = v; }
    [[nodiscard]] bool onlyShowTutorial() const { return onlyShowTutorial_; }
    void setOnlyShowTutorial(bool only) { onlyShowTutorial_ = only; }
    [[nodiscard]] bool getInfiniteMode() const { return infiniteMode_; }
    void setInfiniteMode(bool v) { infiniteMode_ = v; }
    [[nodiscard]] bool getSendBuildStateOnLevel() const { return sendBuildStateOnLevel_; }
    void setSendBuildStateOnLevel(bool v) { sendBuildStateOnLevel_ = v; }
    [[nodiscard]] bool getAltAnimAndDropValue() const { return altAnimAndDropValue_; }
    void setAltAnimAndDropValue(bool v) { altAnimAndDropValue_ = v; }

    // ---- Other fields ----
    [[nodiscard]] s32 onRoadState() const { return onRoadState_; }
    void setOnRoadState(s32 state) { onRoadState_ = state; }
    // A pile a building dropped is a pick-up pile.
    [[nodiscard]] bool isPileFromBuilding() const { return pickUp_; }
    void setPileFromBuilding(bool pile) { pickUp_ = pile; }
    // The unwalkable points, in the walk grid's space once converted.
    [[nodiscard]] array<vector2d>& blockPoints() { return blockPoints_; }
    [[nodiscard]] const array<vector2d>& blockPoints() const { return blockPoints_; }
    // The item the level's deficit highlighting looks for.
    [[nodiscard]] NameId craftTarget() const { return craftTarget_; }
    void setCraftTarget(NameId item) { craftTarget_ = item; }
    [[nodiscard]] array<NameId>& craftableItems() override { return craftableItems_; }
    [[nodiscard]] const array<NameId>& craftableItems() const { return craftableItems_; }
    // The kinds of the new workers the location hands out.
    [[nodiscard]] array<NameId>& personages() { return workerNames_; }
    [[nodiscard]] const array<NameId>& workerNames() const { return workerNames_; }
    [[nodiscard]] const array<NameId>& buildQuestItems() const { return buildQuestItems_; }
    [[nodiscard]] NameId buildWorkerKindField() const { return buildWorkerKind_; }
    [[nodiscard]] NameId previousWorkerKind() const { return previousWorkerKind_; }
    [[nodiscard]] const array<NameId>& buildingStates() const { return buildingStates_; }
    [[nodiscard]] bool firstTutorialDone() const { return firstTutorialShown_; }
    void setFirstTutorialDone(bool done) { firstTutorialShown_ = done; }
    [[nodiscard]] bool tutorialShown() const { return tutorialShown_; }
    void setTutorialShown(bool shown) { tutorialShown_ = shown; }
    [[nodiscard]] bool isShownReachable() const { return shownReachable_; }
    [[nodiscard]] s32 collectedAmount() const { return shownAmount_; }
    [[nodiscard]] NameId personageKind() const { return personageKind_; }
    void setPersonageKind(NameId kind) { personageKind_ = kind; }
    [[nodiscard]] s32 workersNeeded() const { return workersNeeded_; }
    [[nodiscard]] const map<NameId, s32>& resourcesAtWorkStart() const { return resourcesAtWorkStart_; }
    [[nodiscard]] const map<NameId, s32>& savedResources() const { return savedResources_; }
    [[nodiscard]] s32 workProgress() const { return workProgress_; }
    [[nodiscard]] s32 workTotal() const { return workTotal_; }
    [[nodiscard]] bool isSpawnMode() const { return spawnMode_; }
    [[nodiscard]] s32 cycleAmount() const { return cycleAmount_; }
    [[nodiscard]] s32 amountPerContainer() const { return amountPerContainer_; }
    [[nodiscard]] s32 containersLeft() const { return containersLeft_; }
    [[nodiscard]] s32 containersPerDrop() const { return containersPerDrop_; }
    [[nodiscard]] s32 dropsDone() const { return dropsDoneCount_; }
    [[nodiscard]] const array<NameId>& actionStates() const { return actionStates_; }
    [[nodiscard]] bool isHidden() const { return hidden_; }
    [[nodiscard]] bool isActivatePending() const { return activatePending_; }
    [[nodiscard]] bool isCrafting() const { return crafting_; }
    [[nodiscard]] s32 craftTimeLeft() const { return craftTimeLeft_; }
    [[nodiscard]] NameId craftedItem() const { return craftedItem_; }
    [[nodiscard]] NameId lastPlayedState() const { return lastPlayedState_; }
    [[nodiscard]] bool commonTutorialToggle() const { return commonTutorialToggle_; }
    [[nodiscard]] BaseProgressBarNode* progressBar() const;
    [[nodiscard]] BaseProgressBarNode* respawnBar() const;
    [[nodiscard]] BaseProgressBarNode* craftBar() const;
    [[nodiscard]] BaseNode* questHint() const { return questHint_.get(); }

protected:
    ~GOnRoadLocationNode() override;

    static void declareProperties(PropertyTable& table);
    void copyOwnFields(const GOnRoadLocationNode& source);

    // The building-state list from the names of "BuildingStateName",
    // appended last first.
    void appendBuildingStates();
    // The action states of the visual root's children, by name id.
    void collectActionStates();
    // One drop of the work cycle when spawn mode drops at this step.
    void dropIfDue(s32 left);
    // The work cycle's tick (state 3).
    void workStep(s32 elapsedMs);
    void craftStep(s32 elapsedMs);
    void fadeStep(s32 elapsedMs);
    // The positive entry spawn mode shares out (the first with an amount
    // above 0), or empty.
    [[nodiscard]] NameId spawnKind() const;
    // Some entry of the resources map is above 0.
    [[nodiscard]] bool hasAnyPositive() const;
    // The personage entry of the configuration for the personage kind.
    [[nodiscard]] const PersonageBuildEntry* personageEntry() const;
    // The template name (or node name) followed by a random 1, 2 or 3.
    [[nodiscard]] NameId variantState() const;
    void bindBar(TypedNodeRef<BaseProgressBarNode, NodeTypeId::BaseProgressBar>& bar, NameId name, bool mirror);

    s32 onRoadState_ = OnRoadState::Available;
    s32 workersNeeded_ = 0;
    array<vector2d> blockPoints_;
    // The unwalkable points as the template places them.
    array<vector2d> templateBlockPoints_;
    map<NameId, s32> resourcesAtWorkStart_;
    map<NameId, s32> savedResources_;
    s32 appearLockTimer_ = 0;
    s32 autoPickUpTimer_ = 0;
    s32 workProgress_ = 0;
    s32 workTotal_ = 0;
    s32 respawnTimer_ = 0;
    bool shownReachable_ = false;
    s32 buildMaterials_ = -1;
    s32 buildGold_ = -1;
    s32 buildStone_ = -1;
    s32 buildFood_ = -1;
    s32 buildWorkers_ = -1;
    array<NameId> buildQuestItems_;
    s32 yieldMaterials_ = -1;
    s32 yieldGold_ = -1;
    s32 yieldStone_ = -1;
    s32 yieldFood_ = -1;
    stringw buildQuestText_;
    NameId previousWorkerKind_;
    NameId buildWorkerKind_;
    stringw buildWorkerName_;
    stringw questText_;
    array<NameId> workerNames_;
    stringw workersText_;
    s32 questCharacterTime_ = kDefaultQuestCharacterTime;
    TypedNodeRef<BaseProgressBarNode, NodeTypeId::BaseProgressBar> progressBar_;
    TypedNodeRef<BaseProgressBarNode, NodeTypeId::BaseProgressBar> respawnBar_;
    stringc buildingStateName_;
    stringc builtStateName_;
    array<NameId> buildingStates_;
    s32 lockTimeOnAppear_ = kDefaultLockTimeOnAppear;
    stringw firstTutorialFileName_;
    stringw tutorialFileName_;
    stringw commonTutorialFileName_;
    stringw appearGroupName_;
    stringw objectsToHide_;
    bool hideUnreachableAfterBuild_ = true;
    bool spawnResource_ = false;
    bool pickUp_ = false;
    s32 containerCount_ = -1;
    s32 dropCount_ = -1;
    stringw hintReplica_;
    stringw ownDisplayName_;
    BaseNodeRef questHint_;
    bool firstTutorialShown_ = false;
    bool tutorialShown_ = false;
    stringw managedOnRoad_;
    bool lockRoadForManaged_ = false;
    stringc workStatePostfix_;
    bool differentWorkStates_ = false;
    s32 differentBuildTime_ = -1;
    s32 shownAmount_ = -1;
    bool spawnMode_ = false;
    s32 actionDuration_ = 0;
    s32 actionTimer_ = 0;
    s32 loopEnd_ = 0;
    s32 cycleAmount_ = 0;
    s32 amountPerContainer_ = 0;
    s32 containersLeft_ = 0;
    s32 containersPerDrop_ = 0;
    s32 pilesSpawned_ = 0;
    bool onlyShowTutorial_ = false;
    bool infiniteMode_ = false;
    s32 hideDelay_ = 0;
    s32 fadeTimeLeft_ = 0;
    bool hidden_ = false;
    s32 activateDelay_ = -1;
    bool activatePending_ = false;
    bool crafting_ = false;
    s32 craftTimeLeft_ = 0;
    NameId craftedItem_;
    s32 craftedAmount_ = 0;
    TypedNodeRef<BaseProgressBarNode, NodeTypeId::BaseProgressBar> craftBar_;
    array<NameId> craftableItems_;
    NameId craftTarget_;
    NameId lastPlayedState_;
    bool sendBuildStateOnLevel_ = false;
    bool altAnimAndDropValue_ = false;
    array<NameId> actionStates_;
    s32 actionIndex_ = 0;
    s32 dropsDoneCount_ = 0;
    s32 loopIndex_ = 0;
    bool actionRunning_ = true;
    bool commonTutorialToggle_ = true;
    // The personage that works the location (the game-play scene chooses it).
    NameId personageKind_;
    // The entry spawn mode shares out this cycle.
    NameId spawnKind_;
};

}  // namespace game
