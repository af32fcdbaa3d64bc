// The major office: the building that owns the level's workers by kind,
// sends them out, takes them back and passes them to the next office. The
// level scene, the buildings, the workers and the stagecoach call the
// operations below.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "game/level/objects/building_node.h"

namespace game {

using namespace ::kyr;

class WorkerSpeedSpreader;

class GMajorOfficeNode : public GBuildingNode {
    KYR_NODE_CLASS(GMajorOfficeNode, GBuildingNode, GameTypeId::MajorOfficeNode, "GMajorOfficeNode")

public:
    GMajorOfficeNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // The arrival child of the kind when the office has one, else the
    // building's own choice.
    [[nodiscard]] vector2d arrivalPointFor(NameId kind, s32 index) override;

    // Workers of every "InitPersonages" kind, then one of the player kind.
    virtual void addInitialPersonages();
    // n workers of the level's worker kind.
    virtual void addLevelWorkers(s32 n);
    // Joins the office's list and speed spreader; the office becomes its
    // home. Null does nothing.
    virtual void adoptWorker(GWorkerNode* worker);
    // Characters of the kind at home in the office.
    [[nodiscard]] virtual s32 charactersAtHome(NameId kind) const;
    // Workers of the kind at home or walking home and not busy.
    [[nodiscard]] virtual s32 availableWorkers(NameId kind) const;
    [[nodiscard]] virtual bool hasWorkerKind(NameId kind) const;
    [[nodiscard]] virtual s32 workerCount(NameId kind) const;
    // Every worker of every kind is at home.
    [[nodiscard]] virtual bool allWorkersHome() const;
    [[nodiscard]] virtual bool isUpgradeAllowed(GBuildingNode* building, GBuildingConfig* next) const;
    // The orders the click handler asks for; refused (false) until the
    // office is built.
    [[nodiscard]] bool canStartUpgrade(GBuildingNode* building, GBuildingConfig* config) const;
    [[nodiscard]] bool startUpgrade(GBuildingNode* building, GBuildingConfig* config);
    [[nodiscard]] bool startRepair(GBuildingNode* building);
    [[nodiscard]] bool startCapture(GBuildingNode* building);
    virtual void refreshWorkerCounter();
    virtual void restoreWorkerRecords();
    virtual void showCompressState(bool compress);
    virtual void takeWorkersFrom(GMajorOfficeNode* previous);
    virtual void transferWorkers(GBuildingNode* toOffice, NameId kind);

    [[nodiscard]] bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded) { expanded_ = expanded; }
    [[nodiscard]] bool isCompressAllowed() const { return compressAllowed_; }
    void setCompressAllowed(bool allowed) { compressAllowed_ = allowed; }
    [[nodiscard]] bool isArrivalPending() const { return arrivalPending_; }
    void setArrivalPending(bool pending) { arrivalPending_ = pending; }
    [[nodiscard]] const map<NameId, array<GWorkerNode*>>& workerLists() const { return workers_; }
    [[nodiscard]] WorkerSpeedSpreader* speedSpreader() const;

protected:
    ~GMajorOfficeNode() override;

    map<NameId, array<GWorkerNode*>> workers_;
    RefHandle<WorkerSpeedSpreader> spreader_;
    bool expanded_ = false;
    bool compressAllowed_ = false;
    bool arrivalPending_ = false;
    bool compressShown_ = false;
};

// The node as a major office (kind 2064), or null.
[[nodiscard]] GMajorOfficeNode* asMajorOffice(BaseNode* node);

}  // namespace game
