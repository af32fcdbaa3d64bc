// The major office: the building that owns the level's workers and
// characters by kind, sends them out to places (dispatchWorkers, the one way
// a worker leaves it), takes them back with what they carry and shows the
// income plates of it, passes its workers to the next office when the camp
// moves, and starts the upgrade, repair and capture orders on buildings.
//
// As a building it keeps two worker lists of its own: the workers present
// are the workers at home, the workers on their way to it are the workers
// walking home.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/vector.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/config_xml.h"
#include "game/level/objects/building_node.h"

namespace game {

using namespace ::kyr;

class WorkerSpeedSpreader;

// A plate of what a worker brought home, waiting to be shown over the
// office. A resource plate ("Materials", "Gold", "Workers", "Stone", "Food")
// is not a quest plate; any other kind (an item, a quest object) is.
struct IncomePlate {
    NameId kind;
    s32 amount = 0;
    bool shown = false;
    bool quest = false;
};

// Where a character kind stands at the office: an arrival marker of its
// template, as the template places it and as it stands in the level.
struct ArrivalPosition {
    vector2d position;
    vector2d templatePosition;
    BaseNodeRef marker;
};

// The walker kinds the game knows by name: the main workers, the player and
// the two personages an office shows beside itself, and the stagecoach.
[[nodiscard]] NameTable workerKindNames();

class GMajorOfficeNode : public GBuildingNode {
    KYR_NODE_CLASS(GMajorOfficeNode, GBuildingNode, GameTypeId::MajorOfficeNode, "GMajorOfficeNode")
    KYR_EVENT_MAP(GMajorOfficeNode, GBuildingNode)

public:
    // A distance that stands for "no path" when walkers are weighed against
    // the office.
    static constexpr s32 kNoPathDistance = 100000;

    GMajorOfficeNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // ---- Node operations ----
    void afterLoad() override {}
    void applyTemplate() override;
    bool onChildrenStateFinished(CEventSceneChildrenStateFinished* event) override;
    bool onTimer(u32 elapsedMs) override;
    // Frees every worker at home and walking home; handled.
    virtual bool onDilizhansArrived(CEvent* event);

    // ---- Building operations ----
    // The office always has its door: its first arrival position, or the
    // bottom middle of its bounds; it is never tested against the path grid.
    void updateArrivalPoint() override;
    // The arrival marker of the kind ("PlayerArrivalPosition",
    // "TrollArrivalPosition", "WizardArrivalPosition") when the template
    // has one, else the building's own choice.
    [[nodiscard]] vector2d arrivalPointFor(NameId kind, s32 index) override;
    // The building's conversion, then the arrival markers' likewise.
    void moveMarkers(BaseNode* grid, BaseNode* target) override;
    // A worker comes home: its plates, its load into the stock, its
    // character shown, the building's arrival, the level told.
    void workerArrived(GWorkerNode* worker) override;
    void workerLeft(GWorkerNode* worker) override;

    // ---- Dispatch ----
    // Sends count workers of the place's worker kind to the place: first
    // available walkers home that are no farther from it than the office
    // (nearest first), then workers at home (the last to arrive first),
    // then the remaining walkers. With carryCost they take the cost with
    // them, split evenly (the first takes the remainder) and taken from the
    // stock; entries naming a worker kind the office owns are neither
    // checked nor carried; with materialsOnly, only materials and items
    // whose amounts show are carried. False, with nothing changed, when the
    // place is missing or has no door, count is 0 or less, too few workers
    // are available, or the stock lacks a cost entry. Posts 4113.
    [[nodiscard]] bool dispatchWorkers(GBuildingNode* place, const map<NameId, s32>& cost, s32 count, bool materialsOnly,
                                       bool carryCost);

    // ---- Counts ----
    // Available (not busy, carrying nothing) workers of the kind at home
    // plus those walking home.
    [[nodiscard]] virtual s32 availableWorkers(NameId kind) const;
    // The same for the level's main worker kind; 0 without one.
    [[nodiscard]] virtual s32 availableMainWorkers() const;
    [[nodiscard]] s32 availableWalkingHome(NameId kind) const;
    // Available workers of the kind at home.
    [[nodiscard]] virtual s32 charactersAtHome(NameId kind) const;
    [[nodiscard]] virtual bool hasWorkerKind(NameId kind) const;
    // Workers of the kind the office owns.
    [[nodiscard]] virtual s32 workerCount(NameId kind) const;
    // Owned workers of the level's main kind; 0 without one.
    [[nodiscard]] s32 levelWorkerCount() const;
    // For every owned kind, every worker is at home (true with none).
    [[nodiscard]] virtual bool allWorkersHome() const;
    [[nodiscard]] static bool isAvailable(const GWorkerNode* worker);

    // ---- Workers ----
    // n new workers of the kind, at home in the office.
    void addWorkers(NameId kind, s32 n);
    // n workers of the level's worker kind.
    virtual void addLevelWorkers(s32 n);
    // Workers of every "InitPersonages" kind, then one of the player kind.
    virtual void addInitialPersonages();
    // Tops the office's "Worker1" workers up to as many as the previous
    // office owns, counting the available ones at home or walking home.
    virtual void takeWorkersFrom(GMajorOfficeNode* previous);
    // Joins the office's list and speed spreader; the office becomes its
    // home. Null does nothing.
    virtual void adoptWorker(GWorkerNode* worker);
    // Sends every worker of the kind at home to the destination, which
    // becomes their owner when it is an office; they walk with the
    // stagecoach's speeds until restoreWorkerRecords.
    virtual void transferWorkers(GBuildingNode* toOffice, NameId kind);
    virtual void restoreWorkerRecords();
    // Moves the last n "Worker1" workers at home out of the office while it
    // is upgraded itself (nothing unless n are at home), and back.
    void takeUpgradeWorkers(s32 n);
    void returnUpgradeWorkers();
    // Shows or hides the character node of a kind ("Player", "Troll",
    // "Wizard" under "CharacterContainer").
    void showCharacter(NameId kind, bool visible);
    // The characters at the office play "Joy" (true) or "Stand".
    virtual void showCompressState(bool joy);
    // Queues the plates of what a worker brought home.
    void queueIncomePlates(const map<NameId, s32>& carried);
    // "available at home / owned" of the main kind into the counter texts.
    virtual void refreshWorkerCounter();

    // ---- Orders ----
    [[nodiscard]] virtual bool isUpgradeAllowed(GBuildingNode* building, GBuildingConfig* next) const;
    [[nodiscard]] bool canAffordUpgrade(GBuildingNode* building, GBuildingConfig* config) const;
    [[nodiscard]] bool canStartUpgrade(GBuildingNode* building, GBuildingConfig* config) const;
    // Builds config on the building through a building task; false, with
    // the building, the stock and the workers as they were, when a
    // precondition fails or the workers cannot be dispatched.
    [[nodiscard]] bool startUpgrade(GBuildingNode* building, GBuildingConfig* config);
    [[nodiscard]] bool canRepair(GBuildingNode* building, GBuildingConfig* config) const;
    // Repairs a broken building or puts out a burning one; false as
    // startUpgrade.
    [[nodiscard]] bool startRepair(GBuildingNode* building);
    // Captures a foreign building; false as startUpgrade.
    [[nodiscard]] bool startCapture(GBuildingNode* building);

    // ---- Fields ----
    [[nodiscard]] bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded) { expanded_ = expanded; }
    [[nodiscard]] bool isCompressAllowed() const { return compressAllowed_; }
    void setCompressAllowed(bool allowed) { compressAllowed_ = allowed; }
    [[nodiscard]] bool isArrivalPending() const { return arrivalPending_; }
    void setArrivalPending(bool pending) { arrivalPending_ = pending; }
    [[nodiscard]] bool charactersJoy() const { return compressShown_; }
    [[nodiscard]] const map<NameId, array<GWorkerNode*>>& workerLists() const { return workers_; }
    [[nodiscard]] const array<GWorkerNode*>& upgradeWorkers() const { return upgradeWorkers_; }
    [[nodiscard]] const array<IncomePlate>& incomePlates() const { return incomePlates_; }
    [[nodiscard]] bool isIncomeBurstPending() const { return incomeBurstPending_; }
    [[nodiscard]] bool isIncomeBurstQuest() const { return incomeBurstIsQuest_; }
    [[nodiscard]] const map<NameId, ArrivalPosition>& characterArrivals() const { return arrivals_; }
    [[nodiscard]] TextNode* workersText() const;
    [[nodiscard]] TextNode* workersAnimationText() const;
    [[nodiscard]] TextNode* incomeText() const;
    [[nodiscard]] BaseNode* characterContainer() const { return characterContainer_.get(); }
    [[nodiscard]] WorkerSpeedSpreader* speedSpreader() const;

protected:
    ~GMajorOfficeNode() override;

    // Shows the first plate of the queue.
    void showFirstPlate();
    // The character node of a kind, or null.
    [[nodiscard]] BaseNode* characterNode(NameId kind) const;
    // The main worker kind of the level; empty without one.
    [[nodiscard]] NameId mainKind() const;

    map<NameId, array<GWorkerNode*>> workers_;
    RefHandle<WorkerSpeedSpreader> spreader_;
    bool expanded_ = false;
    bool compressAllowed_ = false;
    bool arrivalPending_ = false;
    // The characters at the office play "Joy".
    bool compressShown_ = false;
    // The worker limit was reported; a level says it once.
    bool workerLimitWarned_ = false;
    array<GWorkerNode*> upgradeWorkers_;
    BaseNodeRef workersText_;
    BaseNodeRef workersAnimationText_;
    BaseNodeRef incomeText_;
    BaseNodeRef characterContainer_;
    map<NameId, ArrivalPosition> arrivals_;
    array<IncomePlate> incomePlates_;
    bool incomeBurstPending_ = false;
    bool incomeBurstIsQuest_ = false;
};

// The node as a major office (kind 2064), or null.
[[nodiscard]] GMajorOfficeNode* asMajorOffice(BaseNode* node);

}  // namespace game
