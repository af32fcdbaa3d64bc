// The ellipse movable node: its start angle, its timer step and its
// property exchange.
#include "game/nodes/ellipse_movable_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/property_table.h"
#include "engine/core/random.h"
#include "engine/device/engine_services.h"
#include "engine/scene/scene_keys.h"
#include "game/nodes/node_numbers.h"
#include "game/nodes/node_services.h"

#include <cmath>
#include <numbers>

namespace game {

namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;
constexpr f32 kTurn = 2.0f * kPi;

// A whole number in [low, high] from the engine's generator; an empty range
// gives low without a draw. Bounds below zero draw as well as others.
s32 drawInRange(s32 low, s32 high) {
    if (low > high) return low;
    const u32 span = static_cast<u32>(static_cast<s64>(high) - static_cast<s64>(low));
    const u32 offset = getServices().getRandomGenerator()->randRange(0, span);
    return static_cast<s32>(static_cast<s64>(low) + offset);
}

}  // namespace

GEllipseMovableNode::GEllipseMovableNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager) {
    interval = kTimerInterval;
}

GEllipseMovableNode::~GEllipseMovableNode() { setTimerManager(nullptr); }

// Against the class's own defaults, so that every saved value, zeros
// included, reads back as it was.
const SceneKeyList& GEllipseMovableNode::sceneKeys() {
    using N = GEllipseMovableNode;
    static const SceneKeyList keys = {
        sceneKey<"EllipseSizeX", &N::ellipseSizeX_, &N::setEllipseSizeX>(kDefaultEllipseSize),
        sceneKey<"EllipseSizeY", &N::ellipseSizeY_, &N::setEllipseSizeY>(kDefaultEllipseSize),
        sceneKey<"AngularVelocity", &N::angularVelocity_, &N::setAngularVelocity>(kDefaultAngularVelocity),
        sceneKey<"InitialAngleMin", &N::initialAngleMin_, &N::setInitialAngleMin>(),
        sceneKey<"InitialAngleMax", &N::initialAngleMax_, &N::setInitialAngleMax>(),
    };
    return keys;
}

void GEllipseMovableNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void GEllipseMovableNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    writeSceneKeys(*this, sceneKeys(), set);
}

void GEllipseMovableNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    readOwnProperties(set);
    angle_ = static_cast<f32>(drawInRange(initialAngleMin_, initialAngleMax_));
}

void GEllipseMovableNode::copyOwnFields(const GEllipseMovableNode& source) {
    angle_ = source.angle_;
    copySceneKeys(*this, sceneKeys(), source);
}

void GEllipseMovableNode::collectRenderItems(array<RenderItem>& list) {
    BaseNode::collectRenderItems(list);
    if (!getTimerManager()) {
        if (CTimerManager* timers = sceneTimerManager(this)) setTimerManager(timers);
    }
}

bool GEllipseMovableNode::onTimer(u32 elapsedMs) {
    // Out of its scene it stops: the timer manager holds its clients, and a
    // mover left turning would keep itself, its children and their pictures.
    if (!getScene()) return false;
    angle_ += static_cast<f32>(elapsedMs) * 0.001f * static_cast<f32>(angularVelocity_) * kPi / 180.0f;
    angle_ = reduceAngle(angle_, kTurn);
    const f32 x = std::cos(angle_) * static_cast<f32>(ellipseSizeX_);
    const f32 y = std::sin(angle_) * static_cast<f32>(ellipseSizeY_);
    for (const RefHandle<BaseNode>& child : snapshotChildren()) {
        child->setPosition(vector3d(x, y, child->getPosition().Z));
    }
    return true;
}

}  // namespace game
