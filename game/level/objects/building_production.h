// What a producing building makes: its cycle on the building's 50 ms timer,
// the progress plate over it, the piles of a cycle prepared halfway and
// dropped in steps along the spawn spline, and the random resources placed
// beside it. The building owns one and forwards its timer to it.
#pragma once

#include "engine/core/array.h"
#include "engine/core/string_types.h"
#include "engine/core/vector.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/text_lists.h"

namespace kyr {
class BaseProgressBarNode;
class ControlNode;
class TextNode;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GBuildingNode;
class GOnRoadLocationNode;
struct RandomResourceInfo;

// A state to play and how long it lasts.
struct TimedState {
    NameId state;
    s32 durationMs = 0;
};

// The production progress plate of a building: its "ProduceProgressBar"
// node with the amount text and the pie bar.
class ResourcePlate {
public:
    // Drops the old links; binds node's "Amount" text and "ProgressBar"
    // (type 2032) from its template root, resets them and hides the node.
    void bind(ControlNode* node);
    // The text shows the amount, or nothing for 0.
    void setAmount(s32 amount);
    // Draws the resource and amount from the ranges (the last resource with
    // a positive maximum stays).
    void roll(const RandomResourceInfo& info);
    void setEnabled(bool on);
    // The bar's value (0 .. 1).
    void setProgress(f32 value);

    [[nodiscard]] NameId resource() const { return resource_; }
    [[nodiscard]] s32 amount() const { return amount_; }
    [[nodiscard]] ControlNode* node() const;
    [[nodiscard]] TextNode* amountText() const;
    [[nodiscard]] BaseProgressBarNode* bar() const;

private:
    NameId resource_;
    s32 amount_ = 0;
    WeakNodeRef node_;
    BaseNodeRef amountText_;
    BaseNodeRef bar_;
};

// A draw from a range read from content: its ends ordered (a negative end
// counts as 0); equal ends give that value without a draw.
[[nodiscard]] s32 drawRange(const IntRange& range);

class BuildingProduction {
public:
    static constexpr s32 kRewindIntervalMs = 100;
    // Distinct spline points a production cycle may drop at (0, 0.1 ... 1).
    static constexpr s32 kDropPointCount = 11;

    explicit BuildingProduction(GBuildingNode& building);
    ~BuildingProduction();
    BuildingProduction(const BuildingProduction&) = delete;
    BuildingProduction& operator=(const BuildingProduction&) = delete;

    // A new configuration with a cycle: its time and the plate's resource
    // are drawn from the ranges.
    void configure(const RandomResourceInfo& info);
    // The template root's "ProduceProgressBar" (a building without a root
    // keeps the plate it has).
    void bindPlate(ControlNode* root);
    void bindSpawnSpline(BaseNode* spline) { spawnSpline_ = spline; }
    // Lets go of every pile, on the road and of the cycle.
    void dropAllPiles();

    // Visible, configured at level 1 or more and idle.
    [[nodiscard]] bool canProduce() const;
    [[nodiscard]] bool isReadyForRandomResource() const;
    // One step of the cycle and the collection of finished piles.
    void tick(s32 elapsedMs);
    void setElapsed(s32 ms);
    void computeDropPositions();
    // The cycle's piles: the first resource with a positive maximum, its
    // amount drawn and shared out, the last pile taking the remainder.
    void spawnCyclePiles(const RandomResourceInfo& info);
    GOnRoadLocationNode* createPile(NameId resource, s32 amount);
    // The last pile of the cycle goes to the road at the drop position.
    void dropPile(s32 index);
    void dropStep();
    GOnRoadLocationNode* dropPileNow(NameId resource, s32 amount, s32 index);
    bool placeRandomResource(GOnRoadLocationNode* pile, s32 flag, f32 t);
    [[nodiscard]] TimedState jumpRotateState() const;
    void collectFinishedPiles();

    [[nodiscard]] s32 elapsed() const { return elapsed_; }
    [[nodiscard]] s32 time() const { return time_; }
    [[nodiscard]] const array<GOnRoadLocationNode*>& piles() const { return piles_; }
    [[nodiscard]] const array<GOnRoadLocationNode*>& cyclePiles() const { return cyclePiles_; }
    [[nodiscard]] const array<vector3d>& dropPositions() const { return dropPositions_; }
    [[nodiscard]] ResourcePlate& plate() { return plate_; }
    [[nodiscard]] BaseNode* spawnSpline() const { return spawnSpline_.get(); }
    [[nodiscard]] bool isRewinding() const { return rewinding_; }
    [[nodiscard]] bool isShown() const { return shown_; }
    [[nodiscard]] NameId producedResource() const { return producedResource_; }

private:
    // The flight and states of a pile leaving the building's centre for
    // the road.
    void launchPile(GOnRoadLocationNode* pile);
    // A pile of the resource's pile configuration under the level's
    // "OnRoadLocations", holding amount; null without a configuration.
    GOnRoadLocationNode* makePile(NameId resource, s32 amount);
    void positionPile(GOnRoadLocationNode* pile, s32 index);
    // A pile put where it lies: told of the scene manager it is under, its
    // world transform brought up to date, and its arrival positions mapped
    // into the level's world, where its collectors walk.
    void settleInWorld(GOnRoadLocationNode* pile);

    GBuildingNode& building_;
    bool shown_ = false;
    s32 elapsed_ = 0;
    s32 time_ = 0;
    array<GOnRoadLocationNode*> piles_;
    ResourcePlate plate_;
    BaseNodeRef spawnSpline_;
    array<vector3d> dropPositions_;
    s32 rewindElapsed_ = 0;
    s32 rewindInterval_ = kRewindIntervalMs;
    NameId producedResource_;
    s32 dropStepIndex_ = 0;
    bool rewinding_ = false;
    s32 dropsDone_ = 0;
    array<GOnRoadLocationNode*> cyclePiles_;
    bool halfTimePending_ = true;
};

}  // namespace game
