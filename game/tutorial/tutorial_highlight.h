// The tutorial's spotlight: it shapes the darkening's hole (one of four
// circles or a rectangle, with or without a border), moves or eases it to a
// hint's target, and places the guideline window with its text next to the
// hole, inside the guideline's parent.
#pragma once

#include "engine/core/easing.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"
#include "engine/device/timer_manager.h"
#include "engine/scene/scene_ids.h"
#include "engine/scene/typed_node_ref.h"

namespace kyr {
class BaseNode;
class NineGridSpriteNode;
class TextNode;
}

namespace game {

using namespace ::kyr;

class GNineGridHoleNode;

class TutorialHighlight : public TimerClient {
public:
    static constexpr u32 kTimerIntervalMs = 30;
    // Hole shapes: a hole whose sides differ by less than this is round.
    static constexpr f32 kCircleTolerance = 20.0f;
    // Easing of a hole that shrinks, grows, or moves otherwise.
    static constexpr s32 kShrinkMs = 600;
    static constexpr s32 kGrowMs = 200;
    static constexpr s32 kMoveMs = 550;
    static constexpr u32 kShrinkCurve = 5;  // cubic ease-out
    static constexpr u32 kGrowCurve = 4;    // cubic ease-in
    static constexpr u32 kMoveCurve = 6;    // cubic ease-in-out

    enum Shape : s32 { None = 0, Circle = 1, Rectangle = 2 };

    // Takes a reference on each node given and hides the hole and the
    // guideline.
    TutorialHighlight(GNineGridHoleNode* hole, BaseNode* guideline, BaseNode* guideParent, const vector2d& offset);

    TutorialHighlight(const TutorialHighlight&) = delete;
    TutorialHighlight& operator=(const TutorialHighlight&) = delete;

    // Shapes the hole round (centre, size), with a border or not, sizes and
    // places the guideline with its text (anchored under the hole when the
    // anchor is (0, 0)) and moves the hole there, eased when animate is set
    // and the shape stays.
    void show(const vector2d& centre, const vector2d& size, bool isBorder, const stringw& guidelineText,
              const vector2d& guidelineAnchor, bool animate);
    // The hole's and the guideline's Visible; hiding also empties the hole
    // and ends a running animation.
    void setVisible(bool visible);
    bool onTimer(u32 elapsedMs) override;
    // Hides both nodes, leaves the timer manager and lets the nodes go;
    // the destructor does the same.
    void release();

    [[nodiscard]] GNineGridHoleNode* hole() const { return hole_.get(); }
    [[nodiscard]] BaseNode* guideline() const { return guideline_.get(); }
    [[nodiscard]] bool isAnimating() const { return duration_ > 0; }
    [[nodiscard]] s32 duration() const { return duration_; }
    [[nodiscard]] s32 remaining() const { return remaining_; }
    [[nodiscard]] u32 easingCurve() const { return curve_; }
    [[nodiscard]] s32 lastShape() const { return lastShape_; }
    [[nodiscard]] const vector2d& targetTopLeft() const { return targetTopLeft_; }
    [[nodiscard]] const vector2d& targetBottomRight() const { return targetBottomRight_; }

protected:
    ~TutorialHighlight() override;

private:
    void placeGuideline(const stringw& text, vector2d anchor);
    void chooseCircle();
    void place(bool animate);
    void startAnimation(vector2d fromTopLeft, vector2d fromBottomRight, vector2d toTopLeft, vector2d toBottomRight);
    void stopAnimation();
    // The corners at the end of a placement: the hole shows, the guideline
    // appears when it has a text.
    void finishPlacement();

    RefHandle<GNineGridHoleNode> hole_;
    RefHandle<BaseNode> guideline_;
    TypedNodeRef<TextNode, NodeTypeId::Text> guidelineText_;
    TypedNodeRef<NineGridSpriteNode, NodeTypeId::NineGridSprite> guidelineBg_;
    RefHandle<BaseNode> guideParent_;
    bool showGuideline_ = false;
    vector2d offset_;
    s32 remaining_ = 0;
    s32 duration_ = 0;  // 0: no animation running
    u32 curve_ = 0;
    vector2d size_{100.0f, 100.0f};
    vector2d centre_{0.0f, 0.0f};
    vector2d startTopLeft_{0.0f, 0.0f};
    vector2d deltaTopLeft_{0.0f, 0.0f};
    vector2d startBottomRight_{0.0f, 0.0f};
    vector2d deltaBottomRight_{0.0f, 0.0f};
    EasingFunction easing_ = nullptr;
    vector2d targetTopLeft_{0.0f, 0.0f};
    vector2d targetBottomRight_{0.0f, 0.0f};
    s32 lastShape_ = None;
};

}  // namespace game
