// game/level (over nodes): the level world, its map objects, tasks, paths and stock.
// The scene node that holds one level's world: the map with its buildings,
// on-road locations, major offices, stagecoach, cargos and effects; the path
// grid and its queries; the stock, the history and the highlighting of the
// places that could cover a deficit; the stage clock, the pause and input
// flags and the event handling; the requests of the random events and the
// tutorial; the micro-tutorial hints. It ticks every 20 ms.
#pragma once

#include "engine/core/array.h"
#include "engine/core/list.h"
#include "engine/core/map.h"
#include "engine/core/vector.h"
#include "engine/device/timer_manager.h"
#include "engine/scene/node_class.h"
#include "engine/scene/scene_node.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"
#include "game/config/level_description.h"
#include "game/level/path_grid.h"
#include "game/nodes/craft_level_view.h"
#include "game/rules/history_record.h"
#include "game/rules/objective_owner.h"

#include <functional>

namespace kyr {
class PolygonNode;
}

namespace game {

using namespace ::kyr;

class GBuildingNode;
class GDilizhansNode;
class GLevelObjective;
class GMajorOfficeNode;
class GMultipleHolesNode;
class GOnRoadLocationNode;
class GWGridNode;
class GEventBrokenBuildingRequest;
class GEventBuildingCompleted;
class GEventBuildingRepaired;
class GEventBuildingsQuery;
class GEventFireBuildingRequest;
class GEventFirePutOut;
class GEventGroupActivated;
class GEventLevelModifierRequest;
class GEventObjectiveComplete;
class GEventOnRoadLocationCompleted;
class GEventPauseRequest;
class GEventResourcesRequest;
class GEventStageActivated;
class GEventStageComplete;
class GEventStageGroupStarted;
class GEventTimeStopRequest;
class LevelModifier;
class ObjectsConfiguration;
class RandomEvents;

// A place waiting for its deficit highlight, and when it comes (its rank).
struct HighlightEntry {
    GBuildingNode* place = nullptr;
    s32 rank = 0;
    bool operator<(const HighlightEntry& other) const { return rank > other.rank; }
};

class GGameLevelScene : public SceneNode, public TimerClient, public GObjectiveOwner, public GCraftLevelView {
    KYR_NODE_CLASS(GGameLevelScene, SceneNode, GameTypeId::GameLevelScene, "GGameLevelScene")
    KYR_EVENT_MAP(GGameLevelScene, ControlNode)

public:
    static constexpr u32 kTickIntervalMs = 20;
    // The developer overlays lie over everything else.
    static constexpr f32 kOverlayDepth = 10000.0f;
    // Developer keys (virtual-key numbers).
    static constexpr u32 kGridOverlayKey = 0x70;   // F1
    static constexpr u32 kPlaceOverlayKey = 0x73;  // F4
    // The path marks lie this far above the ground they mark.
    static constexpr f32 kPathPointDepthOffset = 100.0f;
    // A building must have rested this long before it can break or burn.
    static constexpr s32 kMinIdleForAccidentMs = 10000;
    // The random-event generators are advanced this much when they start.
    static constexpr s32 kGeneratorFirstTickMs = 300;
    // The office's way out, asked for a worker of this kind.
    static constexpr s32 kNoArrivalIndex = -1;

    GGameLevelScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // ---- Node operations ----
    void collectRenderItems(array<RenderItem>& list) override;
    void render(IGraphicsDriver* driver) override;
    // Binds the level's children (BindLevelChildren).
    void afterLoad() override;
    void setDefaultFocus() override {}
    bool onKeyUp(CEventInputKeyUp* event) override;
    bool onTimer(u32 elapsedMs) override;

    // ---- Event handlers ----
    virtual bool onNavigationFinished(CEventSceneNavigationFinished* event);
    virtual bool onNavigationStarted(CEventSceneNavigationStarted* event);
    virtual bool onClickStarted(CEvent*) { return false; }
    virtual bool onClicked(CEvent* event);
    virtual bool onHoverGained(CEvent*) { return false; }
    virtual bool onHoverLost(CEvent*) { return false; }
    virtual bool onFocusGained(CEvent*) { return false; }
    virtual bool onFocusLost(CEvent*) { return false; }
    virtual bool onObjectivesChecked(CEvent* event);
    virtual bool onStageActivated(GEventStageActivated* event);
    virtual bool onStageGroupStarted(GEventStageGroupStarted* event);
    virtual bool onStageComplete(GEventStageComplete* event);
    virtual bool onGroupActivated(GEventGroupActivated* event);
    virtual bool onGroupComplete(CEvent* event);
    virtual bool onIgnoredGameEvent(CEvent*) { return false; }
    virtual bool onObjectiveComplete(GEventObjectiveComplete* event);
    virtual bool onProductionStart(CEvent* event);
    virtual bool onBuildingCompleted(GEventBuildingCompleted* event);
    virtual bool onLocationCompleted(GEventOnRoadLocationCompleted* event);
    virtual bool onBuildingRepaired(GEventBuildingRepaired* event);
    virtual bool onFirePutOut(GEventFirePutOut* event);
    virtual bool onStagecoachArrived(CEvent* event);
    virtual bool onOfficeCompressed(CEvent* event);
    virtual bool onBrokenBuildingRequest(GEventBrokenBuildingRequest* event);
    virtual bool onResourcesRequest(GEventResourcesRequest* event);
    virtual bool onPauseRequest(GEventPauseRequest* event);
    virtual bool onTimeStopRequest(GEventTimeStopRequest* event);
    virtual bool onLevelModifierRequest(GEventLevelModifierRequest* event);
    virtual bool onBuildingsQuery(GEventBuildingsQuery* event);
    virtual bool onFireBuildingRequest(GEventFireBuildingRequest* event);

    // ---- Set-up by the game-play scene ----
    void setObjectsConfiguration(ObjectsConfiguration* configuration);
    void validateBuildingPlaces(LevelDescription* description);
    void setLevelObjective(GLevelObjective* objective);
    void activateBuildingGroups();
    void startLevelObjective();
    // True when a stagecoach was made; false when the stage goes on without
    // one (no office in the group, no destination point).
    bool spawnStagecoach(NameId group);

    // ---- Flags and clock ----
    void setPaused(bool paused);
    void setRunning(bool run);
    void setRandomEventsSuspended(bool suspended);
    void endStage(bool ended);
    s32 updateLevelObjective(s32 force) override;
    void postAvailabilityChanged();
    void applyLevelModifiers();
    [[nodiscard]] s32 getLevelTotalTime() const;
    [[nodiscard]] const array<s32>* getStageTimes() const;

    // ---- Paths ----
    void rebuildPathGrid();
    bool findPath(const vector2d& start, const vector2d& goal, array<vector2d>& out, bool smooth);
    [[nodiscard]] s32 pathLength(const vector2d& from, const vector2d& to);
    GOnRoadLocationNode* findImpendingLocation(GBuildingNode* place);
    bool getImpendingPathPoints(array<vector2d>& fromBlocker, array<vector2d>& toBlocker);
    void showPathPoints(const array<vector2d>& points, NameId state, const array<BaseNode*>& occluders, bool reset);
    void hidePathPoints();
    // The cells of the walk grid's path between the cells of two world
    // points; false when there is none.
    bool findCellPath(const vector2d& from, const vector2d& to, CellPath& cells, bool smooth);
    // The cell of a world point, and a cell's world point.
    void worldToCell(const vector2d& point, s32& column, s32& row) const;
    void gridLocalToCell(const vector2d& point, s32& column, s32& row) const;
    [[nodiscard]] vector2d cellToWorld(s32 column, s32 row) const;

    // ---- Hover feedback ----
    void updateHoverGlows();
    [[nodiscard]] PolygonNode* findHoverGlowBorder(GBuildingNode* building) const;
    [[nodiscard]] bool isBrokenOrBurning(GBuildingNode* building) const;
    [[nodiscard]] GBuildingNode* findPlaceByName(NameId name) const;

    // ---- Stock ----
    void addResourcePile(GOnRoadLocationNode* pile);
    void removeResourcePile(GOnRoadLocationNode* pile);
    // The places that carry a marker node, in the scene file's order.
    [[nodiscard]] const array<GBuildingNode*>& markedPlaces() const { return markedPlaces_; }
    // The place no longer shows a marker: it leaves the marked places.
    void forgetMarker(GBuildingNode* place);
    [[nodiscard]] bool hasStock(NameId name, s32 n) const override;
    [[nodiscard]] bool hasResources(const map<NameId, s32>& cost) const override;
    [[nodiscard]] bool hasWorkers(NameId kind, s32 n) const override;
    [[nodiscard]] bool canStartWork(GOnRoadLocationNode* place) const;
    void addResource(NameId name, s32 n);
    void addResources(const map<NameId, s32>& amounts);
    void removeResources(const map<NameId, s32>& amounts) override;
    void getInventory(map<NameId, s32>& out, bool withCharacters) const override;
    void highlightDeficitSources(const map<NameId, s32>& cost);
    [[nodiscard]] static bool isMaterialResource(NameId name);
    [[nodiscard]] bool isCharacterResource(NameId name) const override;
    void addShownProducePlate(GBuildingNode* building);
    void removeShownProducePlate(GBuildingNode* building);
    void appendHistory(s32 action, NameId buildingType, NameId place, s32 amount);

    // ---- Micro-tutorial ----
    void showMicroTutorial(NameId id, s32 delayMs);
    void hideMicroTutorial(bool force);

    // ---- What the objectives read (GObjectiveOwner) ----
    [[nodiscard]] EventReceiver* objectiveEventSink() override { return this; }
    [[nodiscard]] EventReceiver* objectiveSceneNode() override;
    [[nodiscard]] CTimerManager* requestTimerManager() override { return owningTimerManager(); }
    [[nodiscard]] s32 getStock(NameId name) const override;
    [[nodiscard]] const array<HistoryRecord>& getHistory() const override { return history_; }
    [[nodiscard]] const map<NameId, s32>& getCollectedItemCounts() const override { return craftedCounts_; }
    [[nodiscard]] bool hasMajorOffice() const override { return currentMajorOffice_ != nullptr; }
    [[nodiscard]] s32 levelWorkerCount() const override;
    [[nodiscard]] bool allWorkersHome() const override;
    [[nodiscard]] bool isStageEndRequested() const override { return stageEnded_; }
    [[nodiscard]] bool isStagecoachArrived() const override { return inputEnabled_; }
    [[nodiscard]] bool isMajorOfficeCompressed() const override { return officeCompressed_; }
    [[nodiscard]] bool isStagecoachLeft() const override { return noStagecoach_; }
    [[nodiscard]] bool isBuildTaskRunning() const override { return buildingInProgress; }
    [[nodiscard]] bool isObjectiveTutorialFinished() const override { return tutorialStopped; }

    // ---- What the game's node classes read (GLevelSceneView) ----
    [[nodiscard]] s32 availableWorkers(NameId kind) const override;
    [[nodiscard]] bool hasWorkerKind(NameId kind) const override;
    [[nodiscard]] bool isAmountVisible(NameId name) const override;
    [[nodiscard]] array<BaseNode*> getOnRoadLocations() const override;
    [[nodiscard]] s32 getBuildingState(const BaseNode* place) const override;

    // ---- What the inventory and the craft window read (GCraftLevelView) ----
    [[nodiscard]] const CollectedItem* findCollectedItem(NameId item) const override;
    void addCollectedItemCount(NameId item, s32 amount) override;
    [[nodiscard]] GCraftLocationView* findCraftLocation() const override;
    [[nodiscard]] EventReceiver* levelEventReceiver() override { return this; }
    // The level's crafting location as the on-road location it is.
    [[nodiscard]] GOnRoadLocationNode* craftLocation() const;
    [[nodiscard]] GOnRoadLocationNode* findLocationByName(NameId name) const;

    // ---- Names and casts ----
    [[nodiscard]] static NameId userStageCompleteObjectiveName();
    [[nodiscard]] static NameId appearStateName();
    [[nodiscard]] static NameId buildingPlaceName();
    [[nodiscard]] static NameId smokeName();
    [[nodiscard]] static ControlNode* asControlNode(BaseNode* node);
    [[nodiscard]] static GBuildingNode* asBuilding(BaseNode* node);
    [[nodiscard]] static GOnRoadLocationNode* asOnRoadLocation(BaseNode* node);
    [[nodiscard]] static BaseNode* parentOf(BaseNode* node);

    // ---- What the places, characters, tasks and the game-play scene read ----
    [[nodiscard]] GMajorOfficeNode* currentMajorOffice() const { return currentMajorOffice_; }
    void setCurrentMajorOffice(GMajorOfficeNode* office) { currentMajorOffice_ = office; }
    [[nodiscard]] LevelDescription* levelDescription() const { return levelDescription_.get(); }
    [[nodiscard]] ObjectsConfiguration* objectsConfiguration() const { return objectsConfiguration_.get(); }
    [[nodiscard]] GLevelObjective* levelObjective() const { return levelObjective_.get(); }
    [[nodiscard]] GWGridNode* walkGrid() const;
    [[nodiscard]] BaseNode* worldRoot() const { return worldRoot_; }
    [[nodiscard]] BaseNode* cargosRoot() const { return cargosRoot_; }
    [[nodiscard]] BaseNode* effectsRoot() const { return effectsRoot_; }
    [[nodiscard]] BaseNode* effectsLayer() const { return effectsLayer_; }
    [[nodiscard]] BaseNode* pathPointLayer() const { return pathPointLayer_; }
    [[nodiscard]] ControlNode* buildingsRoot() const { return buildingsRoot_; }
    [[nodiscard]] ControlNode* onRoadLocationsRoot() const { return onRoadLocationsRoot_; }
    [[nodiscard]] BaseNode* microTutorialRoot() const { return microTutorialRoot_; }
    [[nodiscard]] GDilizhansNode* stagecoach() const { return stagecoach_; }
    [[nodiscard]] bool stagecoachSpawned() const { return stagecoachSpawned_; }
    [[nodiscard]] const PathGrid& pathGrid() const { return pathGrid_; }
    [[nodiscard]] PathGrid& pathGrid() { return pathGrid_; }
    [[nodiscard]] const array<GBuildingNode*>& allBuildings() const { return allBuildings_; }
    [[nodiscard]] const array<GBuildingNode*>& activeBuildings() const { return activeBuildings_; }
    // activeBuildings, or allBuildings while it is empty.
    [[nodiscard]] const array<GBuildingNode*>& currentBuildings() const;
    [[nodiscard]] const map<NameId, array<GBuildingNode*>>& buildingGroups() const { return buildingGroups_; }
    [[nodiscard]] const array<GOnRoadLocationNode*>& onRoadLocations() const { return onRoadLocations_; }
    [[nodiscard]] const array<GOnRoadLocationNode*>& resourcePiles() const { return resourcePiles_; }
    [[nodiscard]] const map<NameId, array<GOnRoadLocationNode*>>& locationGroups() const { return locationGroups_; }
    [[nodiscard]] const map<NameId, array<BaseNode*>>& locationGroupExtras() const { return locationGroupExtras_; }
    [[nodiscard]] const array<GBuildingNode*>& places() const { return places_; }
    [[nodiscard]] const array<GMajorOfficeNode*>& majorOffices() const { return majorOffices_; }
    [[nodiscard]] const map<NameId, s32>& stock() const { return stock_; }
    [[nodiscard]] const array<HistoryRecord>& history() const { return history_; }
    [[nodiscard]] array<HistoryRecord>& history() { return history_; }
    [[nodiscard]] map<NameId, s32>& craftedCounts() { return craftedCounts_; }
    [[nodiscard]] const array<NameId>& completedObjectives() const { return completedObjectives_; }
    [[nodiscard]] const map<NameId, CollectedItem>& collectedItems() const { return collectedItems_; }
    [[nodiscard]] const array<NameId>& groupNames() const { return groupNames_; }
    [[nodiscard]] const array<bool>& stageResults() const { return stageResults_; }
    [[nodiscard]] const array<HighlightEntry>& highlightQueue() const { return highlightQueue_; }
    [[nodiscard]] bool highlightSetsState() const { return highlightSetsState_; }
    [[nodiscard]] bool highlightRunning() const { return highlightRunning_; }
    [[nodiscard]] s32 highlightElapsed() const { return highlightElapsed_; }
    [[nodiscard]] const list<GBuildingNode*>& shownProducePlates() const { return shownProducePlates_; }
    [[nodiscard]] const array<vector2d>& pathPoints() const { return pathPoints_; }
    [[nodiscard]] GOnRoadLocationNode* impendingLocation() const { return impendingLocation_; }
    [[nodiscard]] const CellPath& impendingPath() const { return impendingPath_; }
    [[nodiscard]] s32 impendingIndex() const { return impendingIndex_; }
    [[nodiscard]] GMultipleHolesNode* shownHint() const { return shownHint_; }
    [[nodiscard]] NameId shownHintId() const { return shownHintId_; }
    [[nodiscard]] NameId pendingHintId() const { return pendingHintId_; }
    [[nodiscard]] s32 hintShowCountdown() const { return hintShowCountdown_; }
    [[nodiscard]] s32 hintHideCountdown() const { return hintHideCountdown_; }

    [[nodiscard]] s32 levelNumber() const { return levelNumber_; }
    [[nodiscard]] bool isPaused() const { return paused_; }
    [[nodiscard]] bool isClockHeld() const { return clockHeld_; }
    [[nodiscard]] bool isPauseLocked() const { return pauseLocked_; }
    [[nodiscard]] bool isClockStopped() const { return clockStopped_; }
    [[nodiscard]] bool isInputEnabled() const { return inputEnabled_; }
    void setInputEnabled(bool enabled) { inputEnabled_ = enabled; }
    [[nodiscard]] bool isStageEnded() const { return stageEnded_; }
    [[nodiscard]] bool isStageStarted() const { return stageStarted_; }
    [[nodiscard]] bool isCompletionPhase() const { return completionPhase_; }
    [[nodiscard]] bool isOfficeCompressed() const { return officeCompressed_; }
    [[nodiscard]] bool hasNoStagecoach() const { return noStagecoach_; }
    void setNoStagecoach(bool none) { noStagecoach_ = none; }
    [[nodiscard]] bool isLevelLastScene() const { return isLevelLastScene_; }
    [[nodiscard]] bool stageShowsOffice() const { return stageShowsOffice_; }
    [[nodiscard]] bool stageCompressesOffice() const { return stageCompressesOffice_; }
    [[nodiscard]] bool isGridOverlayVisible() const { return gridOverlayVisible_; }
    [[nodiscard]] bool isPlaceOverlayVisible() const { return placeOverlayVisible_; }
    [[nodiscard]] s32 stageIndex() const { return stageIndex_; }
    [[nodiscard]] s32 stageTimeLimit() const { return stageTimeLimit_; }
    [[nodiscard]] bool isStageWithoutTime() const { return stageWithoutTime_; }
    [[nodiscard]] s32 stageElapsed() const { return stageElapsed_; }
    [[nodiscard]] s32 stageInTime() const { return stageInTime_; }
    // The game-play scene's time bar shows stageInTime; a stage finished in
    // time adds what it had left.
    void addTimeProgress(s32 ms) { stageInTime_ += ms; }
    [[nodiscard]] s32 totalTime() const { return totalTime_; }
    [[nodiscard]] s32 activeGroupIndex() const { return activeGroupIndex_; }
    [[nodiscard]] NameId stagePlaceName() const { return stagePlaceName_; }
    [[nodiscard]] const array<NameId>& stageNameList() const { return stageNameList_; }
    [[nodiscard]] GBuildingNode* stagePlace() const { return stagePlace_; }

    // Read and written by the game-play scene and the tasks.
    bool placesChanged = false;
    bool buildingInProgress = false;
    bool tutorialStopped = false;
    bool pathPointsHidePending = false;
    GBuildingNode* hoveredBuilding = nullptr;
    // The game-play scene's hint layer ("HintNode"), a plain container the
    // tutorial hangs its guideline under: any node, not only a control.
    BaseNodeRef hintNode;
    // Plays a tutorial file of the level folder for a subject (an on-road
    // location's configuration name); the game-play scene sets it, and
    // without it nothing is played.
    std::function<void(const stringw& file, NameId subject)> playLevelTutorial;

protected:
    ~GGameLevelScene() override;

    void copyOwnFields(const GGameLevelScene&) {}

    // The timer manager of the scene that owns the level (its own when it
    // owns itself).
    [[nodiscard]] CTimerManager* owningTimerManager() const;
    // Reads "IsLevelLastScene" and sets it in the active player's set; once
    // per level instance, at its first navigation start.
    void takeLastSceneFlag();
    void bindLevelChildren();
    // A place leaves or joins the level's lists.
    void removePlace(GBuildingNode* place);
    void setOfficeLook(GMajorOfficeNode* office, bool expanded);
    void hideLocations(const stringw& names);
    void showLocationGroups(const stringw& names);
    void updateSmokeCover();
    void startGenerators(RandomEvents* events);
    // Broken (2) or burning (3) at a random eligible building.
    void breakRandomBuilding(const array<NameId>& types, const array<NameId>& placeNames, s32 state);
    [[nodiscard]] bool passesRequestFilter(GBuildingNode* building, const array<NameId>& types,
                                           const array<NameId>& placeNames) const;
    // On-road locations get cost on their block points (not resource piles).
    void setBlockCost(GOnRoadLocationNode* location, u8 cost);
    void renderGridOverlay(IGraphicsDriver* driver);
    void renderPlaceOverlay(IGraphicsDriver* driver);
    void stepHighlights(s32 elapsedMs);

    BaseNode* pathPointLayer_ = nullptr;
    array<vector2d> pathPoints_;
    map<NameId, RefHandle<LevelModifier>> levelModifierRequests_;
    map<NameId, CollectedItem> collectedItems_;
    ControlNode* buildingsRoot_ = nullptr;
    ControlNode* onRoadLocationsRoot_ = nullptr;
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
    BaseNode* effectsLayer_ = nullptr;
    BaseNode* cargosRoot_ = nullptr;
    BaseNode* effectsRoot_ = nullptr;
    RefHandle<LevelDescription> levelDescription_;
    RefHandle<ObjectsConfiguration> objectsConfiguration_;
    bool paused_ = false;
    bool clockHeld_ = true;
    bool pauseLocked_ = false;
    bool clockStopped_ = false;
    array<bool> stageResults_;
    s32 totalTime_ = 0;
    array<HistoryRecord> history_;
    map<NameId, s32> craftedCounts_;
    array<NameId> completedObjectives_;
    bool gridOverlayVisible_ = false;
    bool placeOverlayVisible_ = false;
    PathGrid pathGrid_;
    TypedNodeRef<GWGridNode, GameTypeId::WGridNode> walkGrid_;
    BaseNode* worldRoot_ = nullptr;
    s32 levelNumber_ = 0;
    map<NameId, s32> stock_;
    RefHandle<GLevelObjective> levelObjective_;
    s32 stageIndex_ = -1;
    s32 stageTimeLimit_ = 0;
    bool stageWithoutTime_ = false;
    s32 stageElapsed_ = 0;
    s32 activeGroupIndex_ = -1;
    s32 stageInTime_ = 0;
    NameId stagePlaceName_;
    array<NameId> stageNameList_;
    GBuildingNode* stagePlace_ = nullptr;
    bool stageShowsOffice_ = true;
    bool stageCompressesOffice_ = true;
    bool stageStarted_ = false;
    // The running stage has been set up by its first start signal; later
    // signals of the same stage leave its stock, piles and end request.
    bool stageSetUp_ = false;
    bool stageEnded_ = false;
    bool completionPhase_ = false;
    bool inputEnabled_ = false;
    bool officeCompressed_ = false;
    bool noStagecoach_ = false;
    bool isLevelLastScene_ = false;
    bool lastSceneFlagTaken_ = false;
    bool spacingWarned_ = false;
    GOnRoadLocationNode* impendingLocation_ = nullptr;
    array<NameId> groupNames_;
    CellPath impendingPath_;
    s32 impendingIndex_ = -1;
    BaseNode* microTutorialRoot_ = nullptr;
    GMultipleHolesNode* shownHint_ = nullptr;
    NameId pendingHintId_;
    NameId shownHintId_;
    s32 hintShowCountdown_ = 0;
    s32 hintHideCountdown_ = 0;
    array<HighlightEntry> highlightQueue_;
    bool highlightSetsState_ = false;
    bool highlightRunning_ = false;
    s32 highlightElapsed_ = 0;
    GDilizhansNode* stagecoach_ = nullptr;
    bool stagecoachSpawned_ = false;
    list<GBuildingNode*> shownProducePlates_;
};

}  // namespace game
