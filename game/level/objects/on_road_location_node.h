// An on-road location: a place on the level's road that the player sends
// workers to. A pile of materials, gold, stone or food to collect, an
// obstacle to clear, a place that wants quest items before it is built, a
// place that hands out new workers, the craft gnome's workshop. It keeps
// what a building place offers and adds its scene-file attributes and a
// state machine of thirteen states, one step each. Its state sits in four
// parts: the yield (what it gives, the drops and resource piles of its work
// cycles), the work cycle, the lock and appearance (respawn, fade-out,
// tutorials and quest hint) and crafting.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/string_types.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/on_road_appearance_part.h"
#include "game/level/objects/on_road_crafting_part.h"
#include "game/level/objects/on_road_work_cycle.h"
#include "game/level/objects/on_road_yield_part.h"
#include "game/nodes/craft_level_view.h"

namespace game {

using namespace ::kyr;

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
    // How many states there are; the tick has one step for each.
    kCount = 13,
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
    static constexpr s32 kDefaultLockTimeOnAppear = GOnRoadAppearance::kDefaultLockTimeOnAppear;
    static constexpr s32 kDefaultQuestCharacterTime = GOnRoadAppearance::kDefaultQuestCharacterTime;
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

    // ---- Queries ----
    [[nodiscard]] bool isResourcePile() const;
    [[nodiscard]] bool isPersonageWork() const;
    [[nodiscard]] virtual bool offersCharacter(NameId kind) const { return yield_.hasWorkerName(kind); }
    // The visual root: the template root, or the location itself.
    [[nodiscard]] BaseNode* visualRoot() const;
    // Sets the speed of the key frames of the building look (the last
    // building-state name) on the visual root's children so that one pass
    // takes the given time.
    void stretchBuildingAnimation(s32 totalMs);

    // ---- Parts ----
    // What it gives and what its build costs on top of the configuration.
    [[nodiscard]] GOnRoadYield& yield() { return yield_; }
    [[nodiscard]] const GOnRoadYield& yield() const { return yield_; }
    // The running work, its building states and worker kinds.
    [[nodiscard]] GOnRoadWorkCycle& workCycle() { return work_; }
    [[nodiscard]] const GOnRoadWorkCycle& workCycle() const { return work_; }
    // The lock, the looks' timers, the tutorials and the quest hint.
    [[nodiscard]] GOnRoadAppearance& appearance() { return appearance_; }
    [[nodiscard]] const GOnRoadAppearance& appearance() const { return appearance_; }
    [[nodiscard]] GOnRoadCrafting& crafting() { return craft_; }
    [[nodiscard]] const GOnRoadCrafting& crafting() const { return craft_; }
    [[nodiscard]] array<NameId>& craftableItems() override { return craft_.craftableItems; }

    [[nodiscard]] s32 onRoadState() const { return onRoadState_; }
    void setOnRoadState(s32 state) { onRoadState_ = state; }

protected:
    // The tick's step of each state (on_road_work.cpp).
    struct StateSteps;

    ~GOnRoadLocationNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const GOnRoadLocationNode& source);

    // One drop of the work cycle when spawn mode drops at this step.
    void dropIfDue(s32 left);
    // The work cycle's tick (state 3).
    void workStep(s32 elapsedMs);

    s32 onRoadState_ = OnRoadState::Available;
    GOnRoadYield yield_;
    GOnRoadWorkCycle work_;
    GOnRoadAppearance appearance_;
    GOnRoadCrafting craft_;
};

}  // namespace game
