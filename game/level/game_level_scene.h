// game/level (over nodes): the level world, its map objects, tasks, paths and stock.
// The scene node that holds one level's world: the map with its buildings,
// on-road locations, major offices, stagecoach, cargos and effects. Its
// state lies in its parts: the layout of its places, the paths, the stock
// and history, the stage clock, the micro-tutorial hints and the requests;
// the scene binds them to its tree, answers the events (the requests' go to
// the requests part) and ticks every 20 ms.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/vector.h"
#include "engine/device/timer_manager.h"
#include "engine/scene/node_class.h"
#include "engine/scene/scene_node.h"
#include "game/base/game_ids.h"
#include "game/config/level_description.h"
#include "game/level/level_craft_view.h"
#include "game/level/level_layout.h"
#include "game/level/level_paths.h"
#include "game/level/level_requests.h"
#include "game/level/level_stock.h"
#include "game/level/micro_tutorial_hints.h"
#include "game/level/stage_clock.h"
#include "game/rules/history_record.h"
#include "game/rules/objective_owner.h"

namespace game {

using namespace ::kyr;

class GBuildingNode;
class GDilizhansNode;
class GLevelObjective;
class GMajorOfficeNode;
class GOnRoadLocationNode;
class GEventBuildingCompleted;
class GEventBuildingRepaired;
class GEventFirePutOut;
class GEventGroupActivated;
class GEventObjectiveComplete;
class GEventOnRoadLocationCompleted;
class GEventPauseRequest;
class GEventStageActivated;
class GEventStageComplete;
class GEventStageGroupStarted;
class ObjectsConfiguration;

class GGameLevelScene : public SceneNode, public TimerClient, public GObjectiveOwner {
    KYR_NODE_CLASS(GGameLevelScene, SceneNode, GameTypeId::GameLevelScene, "GGameLevelScene")
    KYR_EVENT_MAP(GGameLevelScene, ControlNode)

public:
    static constexpr u32 kTickIntervalMs = 20;
    // The developer overlays lie over everything else.
    static constexpr f32 kOverlayDepth = 10000.0f;
    // Developer keys (virtual-key numbers).
    static constexpr u32 kGridOverlayKey = 0x70;   // F1
    static constexpr u32 kPlaceOverlayKey = 0x73;  // F4

    GGameLevelScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // ---- The parts ----
    [[nodiscard]] GLevelLayout& layout() { return layout_; }
    [[nodiscard]] GLevelPaths& paths() { return paths_; }
    [[nodiscard]] GStageClock& clock() { return clock_; }
    [[nodiscard]] GLevelStock& stock() { return stock_; }
    [[nodiscard]] const GLevelStock& stock() const { return stock_; }
    [[nodiscard]] GMicroTutorialHints& hints() { return hints_; }
    [[nodiscard]] GLevelRequests& requests() { return requests_; }
    // What the inventory, the craft window, the hints and the micro-tutorial
    // overlays read of the level.
    [[nodiscard]] GCraftLevelView* craftView() { return &craftView_; }

    // ---- Node operations ----
    void collectRenderItems(array<RenderItem>& list) override;
    void render(IGraphicsDriver* driver) override;
    // Binds the level's children (BindLevelChildren).
    void afterLoad() override;
    void setDefaultFocus() override {}
    bool onKeyUp(CEventInputKeyUp* event) override;
    bool onTimer(u32 elapsedMs) override;

    // ---- Event handlers (the requests part answers the requests, the
    // clock the time stop) ----
    virtual bool onNavigationFinished(CEventSceneNavigationFinished* event);
    virtual bool onNavigationStarted(CEventSceneNavigationStarted* event);
    // Clicks starting, hover, focus and the game events the level only
    // lets pass.
    virtual bool onIgnoredEvent(CEvent*) { return false; }
    virtual bool onClicked(CEvent* event);
    virtual bool onObjectivesChecked(CEvent* event);
    virtual bool onStageActivated(GEventStageActivated* event);
    virtual bool onStageGroupStarted(GEventStageGroupStarted* event);
    virtual bool onStageComplete(GEventStageComplete* event);
    virtual bool onGroupActivated(GEventGroupActivated* event);
    virtual bool onGroupComplete(CEvent* event);
    virtual bool onObjectiveComplete(GEventObjectiveComplete* event);
    virtual bool onProductionStart(CEvent* event);
    virtual bool onBuildingCompleted(GEventBuildingCompleted* event);
    virtual bool onLocationCompleted(GEventOnRoadLocationCompleted* event);
    virtual bool onBuildingRepaired(GEventBuildingRepaired* event);
    virtual bool onFirePutOut(GEventFirePutOut* event);
    virtual bool onStagecoachArrived(CEvent* event);
    virtual bool onOfficeCompressed(CEvent* event);
    virtual bool onPauseRequest(GEventPauseRequest* event);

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
    void setPaused(bool paused) { clock_.setPaused(paused); }
    [[nodiscard]] bool isPaused() const { return clock_.isPaused(); }
    void setRunning(bool run);
    void setRandomEventsSuspended(bool suspended);
    void endStage(bool ended);
    // Checks the level objective (forced when force is not 0); 1 when it
    // is met.
    s32 updateLevelObjective(s32 force);
    void postAvailabilityChanged();

    // ---- Paths ----
    // The path marks from the scene's "PathPoint" template.
    void showPathPoints(const array<vector2d>& points, NameId state, const array<BaseNode*>& occluders, bool reset);

    // ---- Stock ----
    // The stock changes, the level and the game-play scene hear of it.
    void addResource(NameId name, s32 n);
    void addResources(const map<NameId, s32>& amounts);
    void removeResources(const map<NameId, s32>& amounts);

    // ---- What the objectives read (GObjectiveOwner) ----
    [[nodiscard]] EventReceiver* objectiveEventSink() override { return this; }
    [[nodiscard]] EventReceiver* objectiveSceneNode() override;
    [[nodiscard]] CTimerManager* requestTimerManager() override { return owningTimerManager(); }
    [[nodiscard]] s32 getStock(NameId name) const override { return stock_.amount(name); }
    [[nodiscard]] const array<HistoryRecord>& getHistory() const override { return stock_.history(); }
    [[nodiscard]] const map<NameId, s32>& getCollectedItemCounts() const override { return stock_.craftedCounts(); }
    [[nodiscard]] bool hasMajorOffice() const override { return layout_.currentMajorOffice() != nullptr; }
    [[nodiscard]] s32 levelWorkerCount() const override;
    [[nodiscard]] bool allWorkersHome() const override;
    [[nodiscard]] bool isStageEndRequested() const override { return clock_.isStageEnded(); }
    [[nodiscard]] bool isStagecoachArrived() const override { return clock_.isInputEnabled(); }
    [[nodiscard]] bool isMajorOfficeCompressed() const override { return clock_.isOfficeCompressed(); }
    [[nodiscard]] bool isStagecoachLeft() const override { return clock_.hasNoStagecoach(); }
    [[nodiscard]] bool isBuildTaskRunning() const override { return clock_.isBuildingInProgress(); }
    [[nodiscard]] bool isObjectiveTutorialFinished() const override { return clock_.isTutorialStopped(); }

    // ---- What the places, characters, tasks and the game-play scene read ----
    [[nodiscard]] GMajorOfficeNode* currentMajorOffice() const { return layout_.currentMajorOffice(); }
    [[nodiscard]] LevelDescription* levelDescription() const { return levelDescription_.get(); }
    [[nodiscard]] ObjectsConfiguration* objectsConfiguration() const { return objectsConfiguration_.get(); }
    [[nodiscard]] GLevelObjective* levelObjective() const { return levelObjective_.get(); }
    [[nodiscard]] BaseNode* worldRoot() const { return worldRoot_; }
    [[nodiscard]] BaseNode* effectsLayer() const { return effectsLayer_; }
    [[nodiscard]] GDilizhansNode* stagecoach() const { return stagecoach_; }
    [[nodiscard]] bool stagecoachSpawned() const { return stagecoachSpawned_; }
    [[nodiscard]] s32 levelNumber() const { return levelNumber_; }
    [[nodiscard]] bool isLevelLastScene() const { return isLevelLastScene_; }

protected:
    ~GGameLevelScene() override;

    void copyOwnFields(const GGameLevelScene&) {}

    // The timer manager of the scene that owns the level (its own when it
    // owns itself).
    [[nodiscard]] CTimerManager* owningTimerManager() const;

    RefHandle<LevelDescription> levelDescription_;
    RefHandle<ObjectsConfiguration> objectsConfiguration_;
    RefHandle<GLevelObjective> levelObjective_;
    GLevelLayout layout_;
    GLevelPaths paths_{layout_};
    GStageClock clock_;
    GLevelStock stock_{layout_, paths_, levelDescription_};
    GMicroTutorialHints hints_;
    GLevelRequests requests_{*this, layout_, clock_};
    GLevelCraftView craftView_{*this};
    BaseNode* worldRoot_ = nullptr;
    BaseNode* effectsLayer_ = nullptr;
    bool gridOverlayVisible_ = false;
    bool placeOverlayVisible_ = false;
    s32 levelNumber_ = 0;
    bool isLevelLastScene_ = false;
    bool lastSceneFlagTaken_ = false;
    GDilizhansNode* stagecoach_ = nullptr;
    bool stagecoachSpawned_ = false;
};

}  // namespace game
