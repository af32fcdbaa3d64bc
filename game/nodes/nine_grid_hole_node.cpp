// The darkening with a hole: the hole's corners in the nine-grid, the
// inverted hit test, the mouse handling with its enter and leave events, and
// the property exchange.
#include "game/nodes/nine_grid_hole_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/property_table.h"
#include "engine/scene/scene_keys.h"
#include "game/base/game_events.h"

namespace game {

namespace {

// Presses on a darkening tinted this transparent, or more, pass through.
constexpr u32 kHitAlphaThreshold = 20;

// Caps each axis on its own and only from above. A negative shift passes through and moves that
// edge of the hit area outwards, beyond the drawn hole.
vector2d limitShift(const vector2d& shift) {
    return vector2d(shift.X > GNineGridHoleNode::kMaxHitShift ? GNineGridHoleNode::kMaxHitShift : shift.X,
                    shift.Y > GNineGridHoleNode::kMaxHitShift ? GNineGridHoleNode::kMaxHitShift : shift.Y);
}

}  // namespace

GNineGridHoleNode::GNineGridHoleNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : NineGridSpriteNode(key, parent, sceneManager) {
    // Adds the mouse to the categories the base class has already set, hence the |= and not an
    // assignment.
    categoryMask |= EventCategory::Mouse;
}

GNineGridHoleNode::~GNineGridHoleNode() = default;

// ---- Reflection ----

// The file's values are taken as they are: the limit of the hit shifts
// belongs to the setters.
const SceneKeyList& GNineGridHoleNode::sceneKeys() {
    using N = GNineGridHoleNode;
    static const SceneKeyList keys = {
        sceneKey<"HoleTopLeft", &N::holeTopLeft_, &N::setHoleTopLeft>(),
        sceneKey<"HoleBottomRight", &N::holeBottomRight_, &N::setHoleBottomRight>(),
        sceneKey<"HitShiftTopLeft", &N::hitShiftTopLeft_, &N::setHitShiftTopLeft>(),
        sceneKey<"HitShiftBottomRight", &N::hitShiftBottomRight_, &N::setHitShiftBottomRight>(),
    };
    return keys;
}

void GNineGridHoleNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void GNineGridHoleNode::writeProperties(PropertySet& set) const {
    NineGridSpriteNode::writeProperties(set);
    writeSceneKeys(*this, sceneKeys(), set);
}

void GNineGridHoleNode::readProperties(const PropertySet& set) {
    NineGridSpriteNode::readProperties(set);
    readSceneKeys(*this, sceneKeys(), set);
    // The scene keys are stored without going through the setters, so the grid has to be marked
    // here or it would keep the corners from before the read.
    markGridDirty();
}

void GNineGridHoleNode::copyOwnFields(const GNineGridHoleNode& source) {
    copySceneKeys(*this, sceneKeys(), source);
    // Needed for the same reason as in readProperties: the copied corners did not pass through the
    // setters.
    markGridDirty();
}

// ---- The hole ----

void GNineGridHoleNode::setHoleTopLeft(const vector2d& corner) {
    // Setting the same corner again costs no new grid layout.
    if (corner == holeTopLeft_) return;
    holeTopLeft_ = corner;
    markGridDirty();
}

void GNineGridHoleNode::setHoleBottomRight(const vector2d& corner) {
    if (corner == holeBottomRight_) return;
    holeBottomRight_ = corner;
    markGridDirty();
}

// The grid is not marked dirty, because the shifts only matter to hitSelf and never change what is
// drawn.
void GNineGridHoleNode::setHitShiftTopLeft(const vector2d& shift) { hitShiftTopLeft_ = limitShift(shift); }

void GNineGridHoleNode::setHitShiftBottomRight(const vector2d& shift) { hitShiftBottomRight_ = limitShift(shift); }

// Puts the two inner grid points on the hole's corners, so that the centre cell is the hole. The
// two outer points stay as they were passed in.
void GNineGridHoleNode::onGridLayout(vector2d&, vector2d& p1, vector2d& p2, vector2d&) {
    p1 = holeTopLeft_;
    p2 = holeBottomRight_;
}

// Answers true for the darkening and false inside the hole. The node's Bounds are not consulted,
// so a point far outside them counts as darkening too.
bool GNineGridHoleNode::hitSelf(const vector2d& point) const {
    if (!canBeHit_ || !visible_ || tintColor_.getAlpha() <= kHitAlphaThreshold || !hasDrawableTexture()) return false;
    matrix4 inverse;
    if (!worldMatrix_.getInverse2D(inverse)) return false;
    vector2d local = point;
    inverse.transformVect2D(local);
    const f32 w = holeBottomRight_.X - holeTopLeft_.X;
    const f32 h = holeBottomRight_.Y - holeTopLeft_.Y;
    // The shifts are percentages of the hole's size and move the edges inwards. For a hole from X
    // 100 to 300 with 10 on both sides, left is 120 and right is 280, so a point at 110 still hits
    // the darkening. When both shifts of an axis add up to 100 or more, no point is inside and
    // everything hits.
    const f32 left = holeTopLeft_.X + w * hitShiftTopLeft_.X / 100.0f;
    const f32 top = holeTopLeft_.Y + h * hitShiftTopLeft_.Y / 100.0f;
    const f32 right = holeBottomRight_.X - w * hitShiftBottomRight_.X / 100.0f;
    const f32 bottom = holeBottomRight_.Y - h * hitShiftBottomRight_.Y / 100.0f;
    // Written as the negation of "strictly inside", so that a point that is
    // not a number counts as darkening too.
    return !(local.X > left && local.Y > top && local.X < right && local.Y < bottom);
}

// ---- Mouse ----

const EventMap& GNineGridHoleNode::getEventMap() {
    // Built once, on the first call, from the base class's map, so the events handled there stay
    // handled.
    static const EventMap eventMap = extendEventMap(
        NineGridSpriteNode::getEventMap(),
        {
            {EventId::InputMouseMove, &eventHandler<&GNineGridHoleNode::onMouseMove>},
            {EventId::InputMouseLeftDown, &eventHandler<&GNineGridHoleNode::onLeftDown>},
            {EventId::InputMouseLeftUp, &eventHandler<&GNineGridHoleNode::onLeftUp>},
        });
    return eventMap;
}

bool GNineGridHoleNode::isOverDarkening(s32 x, s32 y) {
    // The two flags are cheap to test and spare the search through hitTest.
    return visible_ && canBeHit_ && hitTest(vector2d(static_cast<f32>(x), static_cast<f32>(y))) != nullptr;
}

bool GNineGridHoleNode::onMouseMove(CEventInputMouseMove* event) {
    if (isOverDarkening(event->x, event->y)) {
        // inside_ remembers the last known side, so the entered event is posted once per crossing
        // and not for each move over the darkening.
        if (!inside_) {
            RefHandle<CEvent> entered = makeRef<GEventHoleDarkeningEntered>(this);
            postEvent(this, RouteMode::SelfThenUp, entered.get());
            inside_ = true;
        }
        // Moves over the darkening are reported as handled even when nothing is posted; those over
        // the hole return false below.
        return true;
    }
    // Leaving is noticed only when a move arrives. If the node is hidden under a resting pointer,
    // the left event waits for the next move that reaches this handler.
    if (inside_) {
        RefHandle<CEvent> left = makeRef<GEventHoleDarkeningLeft>(this);
        postEvent(this, RouteMode::SelfThenUp, left.get());
        inside_ = false;
    }
    return false;
}

// Presses and releases are claimed over the darkening and declined over the hole, which is what
// lets a click reach the object shown through it. Neither touches inside_.
bool GNineGridHoleNode::onLeftDown(CEventInputMouseLeftDown* event) { return isOverDarkening(event->x, event->y); }

bool GNineGridHoleNode::onLeftUp(CEventInputMouseLeftUp* event) { return isOverDarkening(event->x, event->y); }

}  // namespace game
