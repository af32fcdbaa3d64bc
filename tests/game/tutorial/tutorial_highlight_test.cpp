// The tutorial highlight over the darkening and guideline of the kept
// templates: the hole's shape and circle texture, its eased moves and their
// timing, jumps that end an easing, hiding, and the guideline's width,
// place and clamping inside the hint layer.
#include "engine/core/easing.h"
#include "engine/scene/image_texture.h"
#include "game/nodes/nine_grid_hole_node.h"
#include "tests/game/tutorial/tutorial_rig.h"

#include <gtest/gtest.h>

namespace game::test {
namespace {

class TutorialHighlightTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig_.start());
        RefHandle<BaseNode> hole = rig_.templates()->findTemplate(NameId("TutorialHole"))->clone(rig_.uiParent());
        hole_ = static_cast<GNineGridHoleNode*>(hole.get());
        layer_ = rig_.node("HintLayer");
        guideline_ = rig_.templates()->findTemplate(NameId("Guideline"))->clone(layer_).get();
        highlight_ = makeRef<TutorialHighlight>(hole_, guideline_, layer_, vector2d(0, 0));
        rig_.scene()->updateWorldTransform();
        timers_ = static_cast<SceneNode*>(hole_->getScene())->getTimerManager();
        ASSERT_NE(timers_, nullptr);
    }
    void TearDown() override {
        if (highlight_) highlight_->release();
    }

    // Eases to the end, a tick at a time.
    void settle() {
        for (int i = 0; i < 40 && highlight_->isAnimating(); ++i) (void)highlight_->onTimer(30);
        ASSERT_FALSE(highlight_->isAnimating());
    }
    void showAt(f32 x, f32 y, f32 w, f32 h, bool animate = true, const char* text = "") {
        highlight_->show(vector2d(x, y), vector2d(w, h), false, fromUtf8(text), vector2d(0, 0), animate);
    }
    std::string texture() const {
        // The pictures are told apart by their sizes.
        const AtlasTexture* t = hole_->getAtlasTexture();
        if (!t) return "-";
        switch (static_cast<s32>(t->getSize().X)) {
            case 24: return "hole_rect.png";
            case 64: return "circle_small.png";
            case 96: return "circle_medium.png";
            case 128: return "circle_big.png";
            case 192: return "circle_gigant.png";
            default: return std::to_string(t->getSize().X);
        }
    }
    std::string corners() const {
        std::ostringstream out;
        const vector2d& a = hole_->getHoleTopLeft();
        const vector2d& b = hole_->getHoleBottomRight();
        out << a.X << "," << a.Y << " " << b.X << "," << b.Y;
        return out.str();
    }

    TutorialRig rig_;
    GNineGridHoleNode* hole_ = nullptr;
    BaseNode* layer_ = nullptr;
    BaseNode* guideline_ = nullptr;
    RefHandle<TutorialHighlight> highlight_;
    CTimerManager* timers_ = nullptr;
};

TEST_F(TutorialHighlightTest, StartsHiddenAndShapesTheHoleBySize) {
    EXPECT_FALSE(hole_->isVisible());
    EXPECT_FALSE(guideline_->isVisible());
    // The circles are 64, 96, 128 and 192 pixels; the rectangle's frame 24.
    const struct {
        f32 w, h;
        s32 shape;
        const char* texture;
    } cases[] = {
        {100, 80, TutorialHighlight::Rectangle, "hole_rect.png"},  // a difference of 20 is not below 20
        // The first circle at least as large one way or the other: 96 is as
        // high as 81.
        {100, 81, TutorialHighlight::Circle, "circle_medium.png"},
        {60, 60, TutorialHighlight::Circle, "circle_medium.png"},  // a large enough circle stays
        {300, 290, TutorialHighlight::Circle, "circle_gigant.png"},
        {300, 250, TutorialHighlight::Rectangle, "hole_rect.png"},
        {50, 50, TutorialHighlight::Circle, "circle_small.png"},
        {96, 100, TutorialHighlight::Circle, "circle_medium.png"},  // 96 is not wider than 96
        {97, 97, TutorialHighlight::Circle, "circle_big.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        showAt(160, 120, c.w, c.h);
        EXPECT_EQ(highlight_->lastShape(), c.shape);
        EXPECT_EQ(texture(), c.texture);
        EXPECT_TRUE(hole_->isVisible());
        settle();
        EXPECT_EQ(currentState(hole_), "Show");
    }
}

TEST_F(TutorialHighlightTest, AHoleShrinksInItsTimeGrowsFasterAndMovesSlower) {
    // From the empty rectangle at (0, 0): the first hole contains that
    // point, so it grows out of it.
    showAt(30, 20, 60, 40);
    EXPECT_EQ(highlight_->duration(), 200);
    EXPECT_EQ(highlight_->easingCurve(), 4u);
    EXPECT_EQ(highlight_->getTimerManager(), timers_);
    settle();
    EXPECT_EQ(corners(), "0,0 60,40");
    // The highlight leaves the timer once its easing is over.
    rig_.step(30);
    EXPECT_EQ(highlight_->getTimerManager(), nullptr);

    const struct {
        f32 x, y, w, h;
        s32 duration;
        u32 curve;
    } moves[] = {
        {30, 20, 40, 20, 600, 5},    // inside the old one: shrinks
        {30, 20, 40, 20, 600, 5},    // unchanged counts as shrinking
        {30, 20, 100, 60, 200, 4},   // around the old one: grows
        {140, 20, 100, 60, 550, 6},  // elsewhere: moves
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(std::to_string(m.duration));
        const vector2d fromTopLeft = hole_->getHoleTopLeft();
        showAt(m.x, m.y, m.w, m.h);
        EXPECT_EQ(highlight_->duration(), m.duration);
        EXPECT_EQ(highlight_->easingCurve(), m.curve);
        EXPECT_EQ(highlight_->getTimerManager(), timers_);
        // One tick in: each corner on the easing curve from where it was.
        const f32 left = m.x - m.w / 2;
        EXPECT_TRUE(highlight_->onTimer(30));
        const f32 t = 30.0f / static_cast<f32>(m.duration);
        EXPECT_FLOAT_EQ(hole_->getHoleTopLeft().X, easingFunction(m.curve)(t, fromTopLeft.X, left - fromTopLeft.X));
        // The rest of the time to the tick that runs it out.
        s32 ticks = 1;
        while (highlight_->onTimer(30)) ++ticks;
        EXPECT_EQ(ticks + 1, (m.duration + 29) / 30);
        EXPECT_EQ(hole_->getHoleTopLeft(), vector2d(left, m.y - m.h / 2));
        EXPECT_EQ(hole_->getHoleBottomRight(), vector2d(left + m.w, m.y + m.h / 2));
        // The timer lets go of a client that answers false.
        rig_.step(30);
    }

    // The scene's timer drives it as well: 600 ms of 20 ms frames.
    showAt(140, 20, 50, 30);
    rig_.run(580);
    EXPECT_TRUE(highlight_->isAnimating());
    rig_.run(40);
    EXPECT_FALSE(highlight_->isAnimating());
    EXPECT_EQ(corners(), "115,5 165,35");
}

TEST_F(TutorialHighlightTest, AShapeChangeJumpsAndEndsTheEasingUnderWay) {
    showAt(160, 120, 120, 40);
    settle();
    // An easing to a new rectangle is under way when a circle is asked for.
    showAt(60, 60, 140, 40);
    ASSERT_TRUE(highlight_->isAnimating());
    (void)highlight_->onTimer(30);
    showAt(200, 100, 60, 60);
    EXPECT_FALSE(highlight_->isAnimating());
    EXPECT_EQ(corners(), "170,70 230,130");
    EXPECT_EQ(currentState(hole_), "Show");
    // The old easing's time passes without taking the hole back.
    rig_.run(600);
    EXPECT_EQ(corners(), "170,70 230,130");
    EXPECT_EQ(highlight_->getTimerManager(), nullptr);

    // A placement asked for without easing jumps the same way.
    showAt(100, 100, 64, 60, false);
    EXPECT_FALSE(highlight_->isAnimating());
    EXPECT_EQ(corners(), "68,70 132,130");
}

TEST_F(TutorialHighlightTest, HidingEmptiesTheHoleAndTheNextShowGrowsFromTheOrigin) {
    showAt(160, 120, 120, 40, true, "Look");
    ASSERT_TRUE(highlight_->isAnimating());
    highlight_->setVisible(false);
    EXPECT_FALSE(hole_->isVisible());
    EXPECT_FALSE(guideline_->isVisible());
    EXPECT_EQ(corners(), "0,0 0,0");
    EXPECT_FALSE(highlight_->isAnimating());
    rig_.run(300);
    EXPECT_EQ(corners(), "0,0 0,0");

    // A rectangle around the point (0, 0) grows out of it; one elsewhere
    // moves there.
    showAt(10, 10, 120, 40);
    EXPECT_EQ(highlight_->duration(), 200);
    highlight_->setVisible(false);
    showAt(200, 150, 120, 40);
    EXPECT_EQ(highlight_->duration(), 550);
    // Shown again, the guideline appears at once whatever its text.
    highlight_->setVisible(true);
    EXPECT_TRUE(guideline_->isVisible());
}

TEST_F(TutorialHighlightTest, TheGuidelineFitsItsTextAndStaysInsideItsLayer) {
    BaseNode* bg = part(guideline_, {"Bg"});
    ASSERT_NE(bg, nullptr);
    // "Just here": 9 glyphs of 6 pixels and the text's margin of 6 on both
    // sides; anchored under the middle of the hole.
    showAt(160, 100, 60, 60, true, "Just here");
    EXPECT_EQ(bg->getBounds(), vector3d(66, 22, 0));
    EXPECT_FALSE(guideline_->isVisible()) << "the guideline waits for the hole";
    settle();
    EXPECT_TRUE(guideline_->isVisible());
    EXPECT_EQ(currentState(guideline_), "Appear");
    EXPECT_EQ(guideline_->getPosition().X, 127.0f);
    EXPECT_EQ(guideline_->getPosition().Y, 130.0f);

    // Near the edges it is pushed inside the layer's 320 pixels.
    showAt(10, 100, 60, 60, false, "Just here");
    EXPECT_EQ(guideline_->getPosition().X, 0.0f);
    showAt(310, 100, 60, 60, false, "Just here");
    EXPECT_EQ(guideline_->getPosition().X, 320.0f - 66.0f);
    // An anchor of its own.
    highlight_->show(vector2d(160, 100), vector2d(60, 60), true, stringw(u"Up"), vector2d(100, 20), false);
    EXPECT_EQ(bg->getBounds().X, 24.0f);
    EXPECT_EQ(guideline_->getPosition().X, 88.0f);
    EXPECT_EQ(guideline_->getPosition().Y, 20.0f);

    // Without a text it is laid out but stays hidden.
    showAt(160, 100, 60, 60, false, "");
    EXPECT_EQ(bg->getBounds().X, 12.0f);
    EXPECT_FALSE(guideline_->isVisible());
    EXPECT_TRUE(hole_->isVisible());
}

TEST_F(TutorialHighlightTest, AHoleOutsideAnySceneJumpsInsteadOfEasing) {
    // With no scene clock to ease on, the hole still gets to its place.
    RefHandle<BaseNode> loose = rig_.templates()->findTemplate(NameId("TutorialHole"))->clone(nullptr);
    auto* hole = static_cast<GNineGridHoleNode*>(loose.get());
    ASSERT_EQ(hole->getScene(), nullptr);
    RefHandle<TutorialHighlight> alone = makeRef<TutorialHighlight>(hole, nullptr, nullptr, vector2d(0, 0));
    alone->show(vector2d(50, 50), vector2d(40, 40), false, stringw(u"No guideline"), vector2d(0, 0), true);
    EXPECT_FALSE(alone->isAnimating());
    EXPECT_TRUE(hole->isVisible());
    EXPECT_EQ(hole->getHoleTopLeft(), vector2d(30, 30));
    EXPECT_EQ(hole->getHoleBottomRight(), vector2d(70, 70));
    alone->release();
}

TEST_F(TutorialHighlightTest, ReleasingHidesAndLetsGo) {
    showAt(160, 120, 100, 100, true, "Here");
    ASSERT_TRUE(highlight_->isAnimating());
    const s32 holeRefs = hole_->getReferenceCount();
    highlight_->release();
    EXPECT_FALSE(hole_->isVisible());
    EXPECT_FALSE(guideline_->isVisible());
    EXPECT_EQ(highlight_->getTimerManager(), nullptr);
    EXPECT_EQ(hole_->getReferenceCount(), holeRefs - 1);
    // Nothing happens without a hole.
    showAt(100, 100, 50, 50);
    EXPECT_FALSE(highlight_->isAnimating());
    highlight_->setVisible(true);
    highlight_ = nullptr;
}

}  // namespace
}  // namespace game::test
