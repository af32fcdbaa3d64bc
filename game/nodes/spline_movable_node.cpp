// The moving spline: its runs, its timer step and its property exchange.
#include "game/nodes/spline_movable_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/property_table.h"
#include "engine/core/random.h"
#include "engine/device/engine_services.h"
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

void GSplineMovableNode::declareProperties(PropertyTable& table) {
    using N = GSplineMovableNode;
    addProperty<"AlignByTangent", &N::setAlignByTangent, &N::getAlignByTangent>(table);
    addProperty<"Looped", &N::setLooped, &N::getLooped>(table);
    addProperty<"Paused", &N::setPaused, &N::getPaused>(table);
    addProperty<"TimeShift", &N::setTimeShift, &N::getTimeShift>(table);
    addProperty<"StartDelay", &N::setStartDelay, &N::getStartDelay>(table);
    addProperty<"MovingTime", &N::setMovingTime, &N::getMovingTime>(table);
    // Writing this property acts at once, starting or ending a run, while reading it tells whether
    // a run is going.
    addProperty<"Start", &N::setStart, &N::isMoving>(table);
}

void GSplineMovableNode::writeProperties(PropertySet& set) const {
    GSplineNode::writeProperties(set);
    // Values equal to the defaults are left out, so a MovingTime of 3000 is not written. A
    // negative TimeShift is, as it asks for a random start.
    if (alignByTangent_) set.add("AlignByTangent", CPropertyDataBool::create(true));
    if (looped_) set.add("Looped", CPropertyDataBool::create(true));
    if (timeShift_ != 0) set.add("TimeShift", CPropertyDataInt::create(timeShift_));
    if (startDelay_ > 0) set.add("StartDelay", CPropertyDataInt::create(startDelay_));
    if (movingTime_ != kDefaultMovingTime) set.add("MovingTime", CPropertyDataInt::create(movingTime_));
}

void GSplineMovableNode::readProperties(const PropertySet& set) {
    GSplineNode::readProperties(set);
    // A missing key leaves its field as it stands rather than setting the default again.
    auto has = [&set](const c8* name) { return set.indexOf(name) >= 0; };
    auto boolOf = [&set](const c8* name) { return propertyToBool(set.get(name), kNodeClassName, name); };
    auto intOf = [&set](const c8* name) { return propertyToInt(set.get(name), kNodeClassName, name); };
    if (has("AlignByTangent")) alignByTangent_ = boolOf("AlignByTangent");
    if (has("Looped")) looped_ = boolOf("Looped");
    if (has("TimeShift")) timeShift_ = intOf("TimeShift");
    if (has("StartDelay")) startDelay_ = intOf("StartDelay");
    if (has("MovingTime")) movingTime_ = intOf("MovingTime");
}

void GSplineMovableNode::copyOwnFields(const GSplineMovableNode& source) {
    // The run itself (moving_, time_, delayLeft_) is not copied, so a copy of a moving node has to
    // be started on its own. Paused is copied although it is not saved.
    alignByTangent_ = source.alignByTangent_;
    looped_ = source.looped_;
    paused_ = source.paused_;
    timeShift_ = source.timeShift_;
    startDelay_ = source.startDelay_;
    movingTime_ = source.movingTime_;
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
