// The moving spline: its runs, its timer step and its property exchange.
#include "game/nodes/spline_movable_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/property_table.h"
#include "engine/core/random.h"
#include "engine/device/engine_services.h"
#include "engine/scene/scene_keys.h"
#include "game/base/game_names.h"
#include "game/nodes/node_numbers.h"
#include "game/nodes/node_services.h"

#include <cmath>
#include <numbers>

namespace game {

namespace {

// The direction of d in degrees, in [0, 360).
f32 directionDegrees(const vector2d& d) {
    // The axes are answered without atan2, which gives exact right angles and a defined result,
    // 90, for a zero vector.
    if (d.X == 0.0f) return d.Y >= 0.0f ? 90.0f : 270.0f;
    if (d.Y == 0.0f) return d.X > 0.0f ? 0.0f : 180.0f;
    f32 a = std::atan2(d.Y, d.X) * 180.0f / std::numbers::pi_v<f32>;
    // atan2 gives -180 to 180, so (1, -1) comes out as -45 and is turned into 315.
    if (a < 0.0f) a += 360.0f;
    return a;
}

}  // namespace

GSplineMovableNode::GSplineMovableNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GSplineNode(key, parent, sceneManager) {
    interval = kTimerInterval;
}

// Leaves the timer manager first, so that it does not keep a client that is gone.
GSplineMovableNode::~GSplineMovableNode() { setTimerManager(nullptr); }

// Read and copied as stored. The start delay stays by hand: only a
// positive one is written (none or a negative one both mean "at once").
const SceneKeyList& GSplineMovableNode::sceneKeys() {
    using N = GSplineMovableNode;
    static const SceneKeyList keys = {
        sceneKey<"AlignByTangent", &N::alignByTangent_, &N::setAlignByTangent>(),
        sceneKey<"Looped", &N::looped_, &N::setLooped>(),
        sceneKey<"TimeShift", &N::timeShift_, &N::setTimeShift>(),
        sceneKey<"MovingTime", &N::movingTime_, &N::setMovingTime>(kDefaultMovingTime),
    };
    return keys;
}

void GSplineMovableNode::declareProperties(PropertyTable& table) {
    using N = GSplineMovableNode;
    addSceneKeyProperties(table, {sceneKeys(), 0, 2});
    addProperty<"Paused", &N::setPaused, &N::getPaused>(table);
    addSceneKeyProperties(table, {sceneKeys(), 2, 3});
    addProperty<"StartDelay", &N::setStartDelay, &N::getStartDelay>(table);
    addSceneKeyProperties(table, {sceneKeys(), 3, 4});
    addProperty<"Start", &N::setStart, &N::isMoving>(table);
}

void GSplineMovableNode::writeProperties(PropertySet& set) const {
    GSplineNode::writeProperties(set);
    writeSceneKeys(*this, {sceneKeys(), 0, 3}, set);
    if (startDelay_ > 0) set.add("StartDelay", CPropertyDataInt::create(startDelay_));
    writeSceneKeys(*this, {sceneKeys(), 3, 4}, set);
}

void GSplineMovableNode::readProperties(const PropertySet& set) {
    GSplineNode::readProperties(set);
    readSceneKeys(*this, sceneKeys(), set);
    if (set.indexOf("StartDelay") >= 0) {
        startDelay_ = propertyToInt(set.get("StartDelay"), kNodeClassName, "StartDelay");
    }
}

void GSplineMovableNode::copyOwnFields(const GSplineMovableNode& source) {
    copySceneKeys(*this, sceneKeys(), source);
    paused_ = source.paused_;
    startDelay_ = source.startDelay_;
}

void GSplineMovableNode::setStart(bool start) {
    if (start) {
        beginMove(true);
    } else {
        endMove();
    }
}

void GSplineMovableNode::beginMove(bool withDelay) {
    // Cleared first, so that a start outside a scene leaves the node not moving.
    moving_ = false;
    if (timeShift_ >= 0) {
        time_ = timeShift_;
    } else {
        const u32 r = getServices().getRandomGenerator()->next();
        // Dividing by 2^32 maps the 32-bit number to [0, 1), so the start falls before the end of
        // the run: 2147483648 with a moving time of 3000 gives 1500.
        time_ = truncToInt(static_cast<f64>(movingTime_) * (static_cast<f64>(r) / 4294967296.0));
    }
    delayLeft_ = withDelay ? startDelay_ : 0;
    if (!getScene()) return;
    setTimerManager(sceneTimerManager(this));
    moving_ = true;
    // Sent when the run is set up, before any start delay has passed.
    setChildrenState(names::nodes::MoveBegin(), nullptr, 1);
}

void GSplineMovableNode::endMove() {
    moving_ = false;
    time_ = 0;
    delayLeft_ = 0;
    setTimerManager(nullptr);
    setChildrenState(names::nodes::MoveEnd(), nullptr, 1);
}

bool GSplineMovableNode::onTimer(u32 elapsedMs) {
    // Out of its scene the run ends: the timer manager holds its clients, and
    // a looped run left going would keep the node and its children for good.
    if (!getScene()) {
        moving_ = false;
        return false;
    }
    // Pausing holds back the start delay as well as the run, since neither is counted below.
    if (paused_) return true;
    const s32 elapsed = truncToInt(elapsedMs);
    if (delayLeft_ > 0) {
        // The overshoot is not carried into the run: a delay of 100 with 30 ms ticks goes 70, 40,
        // 10, -20, and the fifth tick is the first to place the children.
        delayLeft_ -= elapsed;
        return true;
    }
    // Cuts the last step to the end, so 3010 of 3000 places the children exactly at t = 1. It also
    // covers a time shift longer than the run.
    if (time_ > movingTime_) time_ = movingTime_;
    // A run of no length (or less) is over at once, its children at the end
    // of the curve rather than at 0 / 0.
    const f32 t = movingTime_ > 0 ? static_cast<f32>(time_) / static_cast<f32>(movingTime_) : 1.0f;
    const vector2d p = spline().pointAt(t);
    const bool align = alignByTangent_;
    // The quarter turn makes a child at rotation 0 face along a curve direction of 270 degrees.
    // The sum is not wrapped: a direction of 315 gives 405.
    const f32 rotation = align ? directionDegrees(spline().derivativeAt(t)) + 90.0f : 0.0f;
    // Goes over a snapshot, so changes to the child list during the calls do not disturb the loop.
    // All children get the same point, replacing positions of their own.
    for (const RefHandle<BaseNode>& child : snapshotChildren()) {
        child->setPosition(vector3d(p.X, p.Y, 0.0f));
        if (align) {
            const vector3d& r = child->getRotation();
            child->setRotation(vector3d(r.X, r.Y, rotation));
        }
    }
    if (time_ >= movingTime_) {
        if (looped_) {
            // Loops start without the delay, but again from the time shift or a new random point.
            beginMove(false);
        } else {
            endMove();
        }
    }
    // Advanced after placing, so the first tick of a run shows its start time and not a point one
    // tick further on.
    time_ += elapsed;
    return true;
}

}  // namespace game
