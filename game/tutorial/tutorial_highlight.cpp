// The highlight's hole shapes, placement, easing and guideline layout.
#include "game/tutorial/tutorial_highlight.h"

#include "engine/core/matrix4.h"
#include "engine/nodes/nine_grid_sprite_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/base_node.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/scene_ids.h"
#include "engine/scene/scene_node.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/nodes/nine_grid_hole_node.h"
#include "game/tutorial/tutorial_cues.h"

#include <cmath>

namespace game {

namespace {

namespace tn = names::tutorial;

// A null node is passed over, so callers can hand in nodes that may be missing without a check of
// their own.
void enter(BaseNode* node, NameId state) {
    if (node) node->setState(state, nullptr, NameId());
}

// start is the value at t = 0 and delta the whole way to go, so t runs from 0 to 1. Without a
// curve function the way is linear: start 10, delta 40 and t 0.25 give 20.
f32 ease(EasingFunction f, f32 t, f32 start, f32 delta) { return f ? f(t, start, delta) : start + delta * t; }

}  // namespace

TutorialHighlight::TutorialHighlight(GNineGridHoleNode* hole, BaseNode* guideline, BaseNode* guideParent,
                                     const vector2d& offset)
    : hole_(RefHandle<GNineGridHoleNode>::share(hole)),
      guideline_(RefHandle<BaseNode>::share(guideline)),
      guideParent_(RefHandle<BaseNode>::share(guideParent)),
      offset_(offset) {
    // Set before the client joins any timer manager, which first happens in place().
    interval = kTimerIntervalMs;
    if (hole_) hole_->setVisible(false);
    if (guideline_) guideline_->setVisible(false);
    (void)bindNodes(guideline_.get(), {
                                          {guidelineText_, {tn::Text()}, NodeNeed::Required},
                                          // Only a nine-grid background is stretched to the text.
                                          {guidelineBg_, {tn::Bg()}, NodeNeed::Optional},
                                      });
}

TutorialHighlight::~TutorialHighlight() { release(); }

// May run twice, as when the destructor follows an explicit call: the null checks leave the second
// pass nothing to hide.
void TutorialHighlight::release() {
    // The animation ends first, so no tick is due on nodes that are being let go. The nodes are
    // hidden before the references are dropped, because others may keep them in the scene.
    stopAnimation();
    if (hole_) hole_->setVisible(false);
    if (guideline_) guideline_->setVisible(false);
    hole_ = nullptr;
    guideline_ = nullptr;
    guideParent_ = nullptr;
}

void TutorialHighlight::show(const vector2d& centre, const vector2d& size, bool isBorder, const stringw& text,
                             const vector2d& anchor, bool animate) {
    if (!hole_) return;
    // Stored before the steps below, since placeGuideline(), chooseCircle() and place() read size
    // and centre from the members.
    size_ = size;
    centre_ = centre;
    (void)playTutorialCue(tn::TutorialCue(), false);
    // The guideline is laid out now but stays hidden until finishPlacement(), so an eased hole
    // arrives before its text appears.
    if (guideline_ && guideParent_) placeGuideline(text, anchor);

    enter(hole_.get(), isBorder ? tn::Border() : tn::NoBorder());
    s32 shape = Rectangle;
    // Sides of 120 and 105 differ by 15 and give a circle; 120 and 100 differ by exactly 20 and
    // give a rectangle.
    if (std::fabs(size.X - size.Y) < kCircleTolerance) {
        chooseCircle();
        shape = Circle;
    } else {
        enter(hole_.get(), tn::Rect());
    }
    // A new shape jumps into place: the old corners mean nothing for it.
    if (lastShape_ != None && lastShape_ != shape) {
        // This Hide lasts only within the call: place() without animation goes straight to
        // finishPlacement(), which enters Show again.
        enter(hole_.get(), tn::Hide());
        animate = false;
    } else {
        enter(hole_.get(), tn::Show());
    }
    // Updated only after the comparison above. It is None until the first show, so the first hole
    // may ease as well.
    lastShape_ = shape;
    place(animate);
}

// The position is worked out in the coordinates of the hole's parent, taken to world space,
// brought into the guideline parent's space and there kept within that parent's width.
void TutorialHighlight::placeGuideline(const stringw& text, vector2d anchor) {
    BaseNode* guideline = guideline_.get();
    guideline->setVisible(false);
    // Kept in a member because finishPlacement() may need it only many ticks later.
    showGuideline_ = !text.empty();
    // (0, 0) stands for no anchor and becomes the middle of the hole's lower edge: centre (200,
    // 150) and size (100, 60) give (200, 180).
    if (anchor == vector2d(0.0f, 0.0f)) anchor = vector2d(centre_.X, centre_.Y + size_.Y * 0.5f);

    // Stays 0 unless both label and background are there; the guideline is then placed and clamped
    // as a point.
    f32 width = 0.0f;
    if (TextNode* label = guidelineText_.get()) {
        // The text has to be set before its widest line is measured. With a line of 180, the text
        // at x 12 and the background at x 0, the width becomes 180 + 2 * 12 = 204.
        label->setText(text);
        if (NineGridSpriteNode* bg = guidelineBg_.get()) {
            // Equal margins on both sides of the text.
            width = label->getWidestLine() + 2.0f * (label->getPosition().X - bg->getPosition().X);
            const vector3d& bounds = bg->getBounds();
            bg->setBounds(vector3d(width, bounds.Y, bounds.Z));
        }
    }

    // Half the width to the left centres the guideline on the anchor: anchor x 200 and width 204
    // give 98. Its z lies one above the hole's.
    vector3d q(anchor.X - width * 0.5f, anchor.Y, hole_->getPosition().Z + 1.0f);
    if (BaseNode* holeParent = hole_->getParent()) holeParent->getWorldMatrix().transformVect(q);
    const matrix4 toGuideParent(guideParent_->getWorldMatrix(), MatrixInverse);
    toGuideParent.transformVect(q);
    if (q.X < 0.0f) q.X = 0.0f;
    const f32 parentWidth = guideParent_->getBounds().X;
    // The right edge is handled last and wins when the guideline is wider than its parent: width
    // 204 in a parent of 150 ends at x -54.
    if (q.X + width > parentWidth) q.X = parentWidth - width;
    guideline->setPosition(q);
}

void TutorialHighlight::chooseCircle() {
    const NameId circles[] = {tn::CircleSmall(), tn::CircleMedium(), tn::CircleBig(), tn::CircleGigant()};
    for (NameId circle : circles) {
        const AtlasTexture* texture = hole_->getAtlasTexture();
        // Without a texture there is no size to compare, and the turn ends without entering its
        // circle.
        if (!texture) continue;
        const vector2d textureSize = texture->getSize();
        // The first circle at least as large as the hole one way or the
        // other stays.
        if (!(size_.X > textureSize.X && size_.Y > textureSize.Y)) return;
        // Reached only when the hole exceeds the texture in both directions: 150 by 140 passes a
        // texture of 128 by 128, 150 by 120 does not. After the last circle nothing is measured,
        // so it serves any larger hole.
        enter(hole_.get(), circle);
    }
}

void TutorialHighlight::place(bool animate) {
    GNineGridHoleNode* hole = hole_.get();
    const vector3d& position = hole->getPosition();
    const vector2d& pivot = hole->getPivotPoint();
    // The hole's corners count from the node's own origin, the centre from its parent's. Centre x
    // 400, width 100, position 50 and pivot 10 give a left edge of 310 and a right edge of 410.
    const f32 left = centre_.X - size_.X / 2.0f - position.X + pivot.X;
    const f32 top = centre_.Y - size_.Y / 2.0f - position.Y + pivot.Y;
    const vector2d topLeft(left, top);
    const vector2d bottomRight(left + size_.X, top + size_.Y);

    BaseNode* scene = hole->getScene();
    CTimerManager* timers =
        scene && scene->isKindOf(NodeTypeId::Scene) ? static_cast<SceneNode*>(scene)->getTimerManager() : nullptr;
    if (animate && timers) {
        // The start is read from the hole itself, not from the last target, so a hint shown in the
        // middle of an ease counts from where the hole has got to.
        startAnimation(hole->getHoleTopLeft(), hole->getHoleBottomRight(), topLeft, bottomRight);
        // Joined after startAnimation() has set the duration, since onTimer() gives up at once on
        // a duration of 0. A hole that has changed scenes moves to the new scene's clock.
        if (getTimerManager() != timers) setTimerManager(timers);
    } else {
        // A jump ends any easing still under way, so that its remaining
        // ticks cannot take the hole back; without a scene clock to ease
        // on, the hole jumps too.
        stopAnimation();
        targetTopLeft_ = topLeft;
        targetBottomRight_ = bottomRight;
        hole->setHoleTopLeft(topLeft);
        hole->setHoleBottomRight(bottomRight);
        finishPlacement();
    }
    // Comes last, so that a hidden hole appears with its corners already set.
    hole->setVisible(true);
}

void TutorialHighlight::startAnimation(vector2d fromTopLeft, vector2d fromBottomRight, vector2d toTopLeft,
                                       vector2d toBottomRight) {
    fromTopLeft = fromTopLeft + offset_;
    fromBottomRight = fromBottomRight + offset_;
    toTopLeft = toTopLeft + offset_;
    toBottomRight = toBottomRight + offset_;
    targetTopLeft_ = toTopLeft;
    targetBottomRight_ = toBottomRight;
    hole_->setHoleTopLeft(fromTopLeft);
    hole_->setHoleBottomRight(fromBottomRight);

    // Shrinking means that no edge moves outwards, growing that none moves inwards. From (100,
    // 100)-(300, 300), a target of (150, 150)-(250, 250) shrinks, while (150, 100)-(350, 300) does
    // neither and counts as a move. An unchanged hole meets both tests and takes the shrink
    // timing.
    const bool shrinks = toTopLeft.X >= fromTopLeft.X && toTopLeft.Y >= fromTopLeft.Y &&
                         toBottomRight.X <= fromBottomRight.X && toBottomRight.Y <= fromBottomRight.Y;
    const bool grows = fromTopLeft.X >= toTopLeft.X && fromTopLeft.Y >= toTopLeft.Y &&
                       fromBottomRight.X <= toBottomRight.X && fromBottomRight.Y <= toBottomRight.Y;
    if (shrinks) {
        duration_ = kShrinkMs;
        curve_ = kShrinkCurve;
    } else if (grows) {
        duration_ = kGrowMs;
        curve_ = kGrowCurve;
    } else {
        duration_ = kMoveMs;
        curve_ = kMoveCurve;
    }
    easing_ = easingFunction(curve_);
    remaining_ = duration_;
    startTopLeft_ = fromTopLeft;
    // Differences are kept rather than end points, because ease() takes a start and a change.
    deltaTopLeft_ = toTopLeft - fromTopLeft;
    startBottomRight_ = fromBottomRight;
    deltaBottomRight_ = toBottomRight - fromBottomRight;
}

// Leaves the corners where the last tick put them and does not call finishPlacement(); a caller
// that wants an end position sets it.
void TutorialHighlight::stopAnimation() {
    duration_ = 0;
    remaining_ = 0;
    setTimerManager(nullptr);
}

bool TutorialHighlight::onTimer(u32 elapsedMs) {
    if (!hole_ || duration_ <= 0) {
        duration_ = 0;
        return false;
    }
    // A late tick may take this below zero, which counts as the end like zero does. With 550 ms in
    // all and 330 left, t is 220 / 550 = 0.4.
    remaining_ -= static_cast<s32>(elapsedMs);
    if (remaining_ > 0) {
        const f32 t = static_cast<f32>(duration_ - remaining_) / static_cast<f32>(duration_);
        hole_->setHoleTopLeft(vector2d(ease(easing_, t, startTopLeft_.X, deltaTopLeft_.X),
                                       ease(easing_, t, startTopLeft_.Y, deltaTopLeft_.Y)));
        hole_->setHoleBottomRight(vector2d(ease(easing_, t, startBottomRight_.X, deltaBottomRight_.X),
                                           ease(easing_, t, startBottomRight_.Y, deltaBottomRight_.Y)));
        return true;
    }
    // Cleared before finishPlacement(), so isAnimating() is already false when the final states
    // are entered.
    duration_ = 0;
    remaining_ = 0;
    // The stored targets are used instead of the curve at t = 1, so no rounding remains in the
    // final corners.
    hole_->setHoleTopLeft(targetTopLeft_);
    hole_->setHoleBottomRight(targetBottomRight_);
    finishPlacement();
    return false;
}

void TutorialHighlight::finishPlacement() {
    enter(hole_.get(), tn::Show());
    if (showGuideline_ && guideline_) {
        guideline_->setVisible(true);
        enter(guideline_.get(), tn::Appear());
    }
}

void TutorialHighlight::setVisible(bool visible) {
    if (hole_) {
        hole_->setVisible(visible);
        if (!visible) {
            // Stopped before the corners are emptied; a tick still to come would otherwise open
            // the hole again.
            stopAnimation();
            hole_->setHoleTopLeft(vector2d(0.0f, 0.0f));
            hole_->setHoleBottomRight(vector2d(0.0f, 0.0f));
        }
    }
    if (guideline_) guideline_->setVisible(visible);
}

}  // namespace game
