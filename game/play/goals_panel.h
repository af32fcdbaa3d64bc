// The goals panel of the game-play HUD: a row of goal boxes aligned to the
// right end of "GoalsNode", one per objective shown, each with its label, a
// progress text and a list of marks. Boxes slide in from the right when an
// objective is shown, slide up and out when it completes, and the others
// slide and resize so that the row fits the panel. Hovering or clicking a
// box shows the level's micro-tutorial for its objective. The panel learns
// about objectives only from the objective events; the game-play scene
// makes it a post-handler of itself and ticks it.
#pragma once

#include "engine/core/array.h"
#include "engine/core/easing.h"
#include "engine/core/event.h"
#include "engine/core/name_id.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"

namespace kyr {
class BaseNode;
class CEventSceneControlClicked;
class CEventSceneControlHoverGained;
class CEventSceneControlHoverLost;
class TextNode;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GEventObjectiveComplete;
class GEventObjectiveShown;
class GGameLevelScene;
class GGamePlayScene;
class GObjective;

// A box animation, owned by the panel.
class GoalAnimator {
public:
    virtual ~GoalAnimator() = default;
    // Moves the animation on; false once it has ended.
    virtual bool step(s32 ms) = 0;
    // Takes over another animator of its own kind on the same node; true
    // when it did (the other is then dropped).
    virtual bool mergeMove(GoalAnimator* other);
    virtual bool mergeResize(GoalAnimator* other);
    [[nodiscard]] BaseNode* node() const { return node_.get(); }

protected:
    explicit GoalAnimator(BaseNode* node) : node_(node) {}
    // The eased value; a duration of 0 or less ends at the target at once.
    [[nodiscard]] static f32 eased(u32 curve, f32 t, f32 start, f32 delta);

    BaseNodeRef node_;
};

// A box sliding by an offset.
class GoalMoveAnimator : public GoalAnimator {
public:
    // speed in units per second; the box lies at depth while it moves.
    GoalMoveAnimator(BaseNode* node, f32 dx, f32 dy, f32 speed, u32 curve, f32 depth, bool canBeHit);
    bool step(s32 ms) override;
    bool mergeMove(GoalAnimator* other) override;

    [[nodiscard]] const vector2d& offset() const { return offset_; }
    [[nodiscard]] const vector3d& start() const { return start_; }
    [[nodiscard]] f32 duration() const { return duration_; }
    [[nodiscard]] f32 speed() const { return speed_; }
    [[nodiscard]] u32 curve() const { return curve_; }
    [[nodiscard]] f32 depth() const { return depth_; }

private:
    void computeDuration();

    f32 depth_;
    vector2d offset_;
    vector3d start_;
    f32 speed_;
    f32 elapsed_ = 0.0f;
    f32 duration_ = 0.0f;
    u32 curve_;
};

// A box growing or shrinking to a size, with its background, label and
// arrow following.
class GoalResizeAnimator : public GoalAnimator {
public:
    GoalResizeAnimator(BaseNode* node, f32 width, f32 height, f32 speed, u32 curve);
    bool step(s32 ms) override;
    bool mergeResize(GoalAnimator* other) override;

    [[nodiscard]] const vector2d& startSize() const { return startSize_; }
    [[nodiscard]] const vector2d& change() const { return change_; }
    [[nodiscard]] f32 duration() const { return duration_; }

private:
    void computeDuration();

    vector2d startSize_;
    vector2d change_;
    BaseNodeRef bg_;
    BaseNodeRef arrow_;
    TypedNodeRef<TextNode, NodeTypeId::Text> text_;
    vector2d textOffset_;
    vector2d textMargin_;
    f32 speed_;
    f32 elapsed_ = 0.0f;
    f32 duration_ = 0.0f;
    u32 curve_;
};

// One shown box.
struct GoalEntry {
    GObjective* objective = nullptr;
    BaseNode* node = nullptr;
    f32 oneLineWidth = 0.0f;
    f32 twoLineWidth = 0.0f;
    f32 minWidth = 0.0f;
    f32 width = 0.0f;
    bool clamped = false;
};

class GGoalsPanel : public EventReceiver {
    KYR_EVENT_MAP(GGoalsPanel, EventReceiver)
public:
    // Boxes made at binding: at most this many show at once.
    static constexpr u32 kBoxCount = 10;
    // Box animations: speeds in units per second, easing curves, depths.
    static constexpr f32 kFastSpeed = 400.0f;
    static constexpr f32 kSlowSpeed = 50.0f;
    static constexpr f32 kResizeSpeed = 70.0f;
    static constexpr u32 kFastCurve = EASE_CUBIC_OUT;
    static constexpr u32 kSlowCurve = EASE_QUAD_IN;
    static constexpr u32 kResizeCurve = EASE_BACK_IN_OUT;
    static constexpr f32 kFastDepth = 3.0f;
    static constexpr f32 kSlowDepth = 0.0f;
    // The label is measured in a box this high.
    static constexpr f32 kMeasureHeight = 100.0f;
    // A click on a box waits for a busy tutorial at most this many ticks.
    static constexpr s32 kBusyRetries = 2;

    GGoalsPanel();


    void bind(BaseNode* root);
    // Replace the links; a node of another class clears them.
    void setGamePlayScene(BaseNode* scene);
    void setLevelScene(BaseNode* level);
    bool update(s32 elapsedMs);
    // The oldest box's objective name; empty without boxes.
    [[nodiscard]] NameId firstGoalObjectiveName() const;

    virtual bool onGoalClicked(CEventSceneControlClicked* event);
    virtual bool onGoalHovered(CEventSceneControlHoverGained* event);
    virtual bool onGoalLeft(CEventSceneControlHoverLost* event);
    virtual bool onObjectiveActivated(CEvent* event);
    virtual bool onObjectiveShown(GEventObjectiveShown* event);
    virtual bool onObjectiveComplete(GEventObjectiveComplete* event);
    virtual bool onObjectivesChecked(CEvent* event);
    virtual bool onLanguageChanged(CEvent* event);

    void addNext();
    void removeNext();
    void refresh(bool force);
    void layout();
    void moveFast(BaseNode* node, f32 dx, f32 dy);
    void moveSlow(BaseNode* node, f32 dx, f32 dy);
    void resize(BaseNode* node, f32 width, f32 height);

    // ---- State, for the owner and tests ----
    [[nodiscard]] bool isBusy() const { return busy_; }
    [[nodiscard]] const array<GoalEntry>& entries() const { return entries_; }
    [[nodiscard]] const array<BaseNode*>& freeNodes() const { return freeNodes_; }
    [[nodiscard]] const array<GoalAnimator*>& animators() const { return animators_; }
    [[nodiscard]] const array<GObjective*>& pendingShow() const { return pendingShow_; }
    [[nodiscard]] const array<GObjective*>& pendingRemove() const { return pendingRemove_; }
    [[nodiscard]] f32 panelWidth() const { return panelWidth_; }
    [[nodiscard]] f32 nominalGoalWidth() const { return nominalGoalWidth_; }
    [[nodiscard]] f32 minimumGoalWidth() const { return minimumGoalWidth_; }
    [[nodiscard]] f32 oneLineHeight() const { return oneLineHeight_; }
    [[nodiscard]] f32 twoLinesHeight() const { return twoLinesHeight_; }
    [[nodiscard]] f32 goalPadding() const { return goalPadding_; }
    [[nodiscard]] BaseNode* goalsNode() const { return goalsNode_.get(); }
    [[nodiscard]] GGamePlayScene* gamePlayScene() const { return gamePlayScene_.get(); }
    [[nodiscard]] GGameLevelScene* levelScene() const { return levelScene_.get(); }

protected:
    ~GGoalsPanel() override;

    // Appends the animator unless one already running takes it over.
    void addAnimator(GoalAnimator* animator, bool resize);
    // The entry of a box node, or null.
    [[nodiscard]] GoalEntry* entryOf(const BaseNode* node);
    // The clicked or hovered control is one of the boxes.
    [[nodiscard]] static bool isGoalBox(const BaseNode* control);
    // A box is free again, first in the line.
    void freeNode(BaseNode* node);
    // The label's width on one line and wrapped inside the nominal width,
    // each with the padding; the one-line width at least the minimum.
    void measureLabel(TextNode* text, const stringw& label, f32& oneLine, f32& twoLine) const;

    bool busy_ = false;
    array<GoalEntry> entries_;
    array<BaseNode*> freeNodes_;
    array<GoalAnimator*> animators_;
    array<GObjective*> pendingShow_;
    array<GObjective*> pendingRemove_;
    f32 panelWidth_ = 600.0f;
    f32 nominalGoalWidth_ = 200.0f;
    f32 minimumGoalWidth_ = 130.0f;
    f32 oneLineHeight_ = 40.0f;
    f32 twoLinesHeight_ = 70.0f;
    f32 goalPadding_ = 30.0f;
    TypedNodeRef<GGamePlayScene, GameTypeId::GamePlayScene> gamePlayScene_;
    TypedNodeRef<GGameLevelScene, GameTypeId::GameLevelScene> levelScene_;
    // The boxes' row and the boxes themselves (children of the row, which
    // keeps them alive).
    BaseNodeRef goalsNode_;
};

}  // namespace game
