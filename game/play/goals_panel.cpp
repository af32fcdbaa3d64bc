// The goals panel: its pooled boxes, the queues of objectives to show and to
// take away, the row's layout, the box animations and the boxes' input.
#include "game/play/goals_panel.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/engine_events.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/list_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/control_node.h"
#include "engine/scene/dictionary.h"
#include "game/base/game_events.h"
#include "game/base/game_limits.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/config/game_services.h"
#include "game/config/global_config.h"
#include "game/level/game_level_scene.h"
#include "game/play/game_play_scene.h"
#include "game/rules/objective.h"

#include <cmath>

namespace game {

namespace {

// Within two levels for the label, background and arrow; three for the
// progress parts.
constexpr s32 kPartDepth = 2;
// Used for ProgressText and ProgressList in refresh.
constexpr s32 kProgressDepth = 3;

// Gives null for a missing box, a missing child and a child that is not a text node. The kind is
// checked before the cast, so a layout with another node under that name is simply treated as
// having no label.
TextNode* findText(BaseNode* box, NameId name, s32 depth) {
    BaseNode* node = box ? box->findChild(name, depth) : nullptr;
    return node && node->isKindOf(NodeTypeId::Text) ? static_cast<TextNode*>(node) : nullptr;
}

// Without a dictionary the raw key is shown instead of nothing.
stringw translate(const stringw& text) {
    CDictionary* dictionary = getServices().getDictionary();
    return dictionary ? dictionary->expand(text) : text;
}

void removeAt(array<GObjective*>& list, u32 index) { list.erase(index); }

// Takes out the first match only and returns at once, since the erase changes the indices the loop
// runs on. An objective that is not in the list is ignored.
void removeObjective(array<GObjective*>& list, GObjective* objective) {
    for (u32 i = 0; i < list.size(); ++i) {
        if (list[i] == objective) {
            list.erase(i);
            return;
        }
    }
}

// Silent when there is no device or no sound manager, so the callers need not check for either.
void playTutorialCue() {
    EngineDevice* device = getDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) {
        (void)sounds->playCue(names::play::Tutorial(), false, 0);
    }
}

}  // namespace

// ---- Animators ----

bool GoalAnimator::mergeMove(GoalAnimator*) { return false; }
// The base refuses both merges. A move therefore never absorbs a resize, nor the reverse, and
// addAnimator can ask each running animator without knowing its type.
bool GoalAnimator::mergeResize(GoalAnimator*) { return false; }

f32 GoalAnimator::eased(u32 curve, f32 t, f32 start, f32 delta) { return evaluateEasing(curve, t, start, delta); }

// The offset is relative to the node's position at this moment. Hit testing is switched here, not
// in step, so it takes effect even when addAnimator merges this object into a running move and
// deletes it.
GoalMoveAnimator::GoalMoveAnimator(BaseNode* node, f32 dx, f32 dy, f32 speed, u32 curve, f32 depth, bool canBeHit)
    : GoalAnimator(node), depth_(depth), offset_(dx, dy), speed_(speed), curve_(curve) {
    if (node) {
        start_ = node->getPosition();
        node->setCanBeHit(canBeHit);
    }
    computeDuration();
}

// Speed is in units per second, because step counts seconds. An offset of (30, 40) has length 50
// and at speed 100 takes 0.5 s.
void GoalMoveAnimator::computeDuration() {
    const f32 length = std::sqrt(offset_.X * offset_.X + offset_.Y * offset_.Y);
    duration_ = speed_ > 0.0f ? length / speed_ : 0.0f;
}

// Returns true while the move goes on. False tells update to delete the animator, which also
// happens when the node no longer exists.
bool GoalMoveAnimator::step(s32 ms) {
    BaseNode* node = node_.get();
    if (!node) return false;
    elapsed_ += static_cast<f32>(ms) / 1000.0f;
    // A move of no length (or no speed) has nothing to ease: it is at its
    // end at once, where t would otherwise be a division by zero.
    const f32 t = duration_ > 0.0f ? elapsed_ / duration_ : 1.0f;
    if (t < 1.0f) {
        // While it moves, the node is drawn at depth_; the final step puts its own Z back.
        node->setPosition(vector3d(eased(curve_, t, start_.X, offset_.X), eased(curve_, t, start_.Y, offset_.Y), depth_));
        return true;
    }
    // The end is set from the offset, not from the curve, so a late tick cannot overshoot: 0.52 s
    // into a 0.5 s move still lands exactly on start plus offset.
    node->setPosition(vector3d(start_.X + offset_.X, start_.Y + offset_.Y, start_.Z));
    return false;
}

// Moves of one box add up, since each was asked for relative to the same position. With -100
// running at speed 200, another -50 makes -150 and 0.75 s. The running animator keeps its own
// start, speed, curve and depth; those of the absorbed one are lost.
bool GoalMoveAnimator::mergeMove(GoalAnimator* other) {
    auto* move = dynamic_cast<GoalMoveAnimator*>(other);
    // The last test matters when nodes have gone: two animators with null nodes would otherwise
    // compare as equal and merge.
    if (!move || move->node() != node() || !node()) return false;
    offset_.X += move->offset_.X;
    offset_.Y += move->offset_.Y;
    computeDuration();
    return true;
}

GoalResizeAnimator::GoalResizeAnimator(BaseNode* node, f32 width, f32 height, f32 speed, u32 curve)
    : GoalAnimator(node), speed_(speed), curve_(curve) {
    if (node) {
        const vector3d& bounds = node->getBounds();
        startSize_ = vector2d(bounds.X, bounds.Y);
        // Any node may be resized; a goal box has all three parts.
        (void)bindNodes(node, {
                                  {bg_, {NodeStep(names::play::Bg(), kPartDepth)}, NodeNeed::Optional},
                                  {arrow_, {NodeStep(names::play::Arrow(), kPartDepth)}, NodeNeed::Optional},
                                  {text_, {NodeStep(names::play::Text(), kPartDepth)}, NodeNeed::Optional},
                              });
        // Remembers where the label sits in the background so that step can keep the same gaps.
        // Background (200, 60) at the origin with a label (170, 40) at (10, 5) gives offset (10,
        // 5) and margin (20, 15); at width 300 the label becomes 300 - 20 - 10 = 270 wide.
        if (BaseNode* bg = bg_.get(); bg && text_) {
            const vector3d& at = bg->getPosition();
            const vector3d& size = bg->getBounds();
            const vector3d& textAt = text_->getPosition();
            const vector3d& textSize = text_->getBounds();
            textOffset_ = vector2d(textAt.X - at.X, textAt.Y - at.Y);
            textMargin_ = vector2d(size.X - textSize.X - textOffset_.X, size.Y - textSize.Y - textOffset_.Y);
        }
    }
    // The width and height passed in are the target size, unlike the relative offset of a move;
    // only the difference is stored.
    change_ = vector2d(width - startSize_.X, height - startSize_.Y);
    computeDuration();
}

void GoalResizeAnimator::computeDuration() {
    const f32 length = std::sqrt(change_.X * change_.X + change_.Y * change_.Y);
    duration_ = speed_ > 0.0f ? length / speed_ : 0.0f;
}

bool GoalResizeAnimator::step(s32 ms) {
    BaseNode* node = node_.get();
    BaseNode* bg = bg_.get();
    // Without a background nothing is resized, the node included, and the animator ends at once.
    if (!node || !bg) return false;
    elapsed_ += static_cast<f32>(ms) / 1000.0f;
    const f32 t = duration_ > 0.0f ? elapsed_ / duration_ : 1.0f;
    const bool running = t < 1.0f;
    vector2d size;
    if (running) {
        size = vector2d(eased(curve_, t, startSize_.X, change_.X), eased(curve_, t, startSize_.Y, change_.Y));
    } else {
        size = vector2d(startSize_.X + change_.X, startSize_.Y + change_.Y);
    }
    // Box and background always get the same size; the label and the arrow are then placed from
    // the background.
    node->setBounds(vector3d(size.X, size.Y, 0.0f));
    bg->setBounds(vector3d(size.X, size.Y, 0.0f));
    const vector3d& bgAt = bg->getPosition();
    if (TextNode* text = text_.get()) {
        text->setPosition(vector3d(bgAt.X + textOffset_.X, bgAt.Y + textOffset_.Y, text->getPosition().Z));
        text->setBounds(vector3d(size.X - textMargin_.X - textOffset_.X, size.Y - textMargin_.Y - textOffset_.Y,
                                 text->getBounds().Z));
        text->setWordWrap(text->getWordWrap());
    }
    if (BaseNode* arrow = arrow_.get()) {
        // Keeps the arrow's right edge on the background's right edge and its top on the bottom
        // edge. For a background of (300, 60) at the origin, an arrow 20 wide goes to (280, 60).
        arrow->setPosition(vector3d(size.X + bgAt.X - arrow->getBounds().X, size.Y + bgAt.Y, arrow->getPosition().Z));
    }
    return running;
}

// Unlike a move, a new resize replaces the old change, because each one names a full target size.
// The new change was measured from the box's current size but is applied to the old startSize_, so
// the two must agree. They do as long as merging happens before the first step, which busy_
// ensures.
bool GoalResizeAnimator::mergeResize(GoalAnimator* other) {
    auto* resize = dynamic_cast<GoalResizeAnimator*>(other);
    if (!resize || resize->node() != node() || !node()) return false;
    change_ = resize->change_;
    computeDuration();
    return true;
}

// ---- The panel ----

GGoalsPanel::GGoalsPanel() : EventReceiver(EventCategory::Scene) {}

// The animators are owned through plain pointers and are freed here. The boxes are not: they were
// cloned into the tree under the goals node.
GGoalsPanel::~GGoalsPanel() {
    for (GoalAnimator* animator : animators_) delete animator;
    animators_.clear();
}

const EventMap& GGoalsPanel::getEventMap() {
    // Built on the first call and shared by all panels. The panel's own entries are added to the
    // base receiver's map.
    static const EventMap eventMap = extendEventMap(
        EventReceiver::getEventMap(),
        {
            {EventId::SceneControlClicked, &eventHandler<&GGoalsPanel::onGoalClicked>},
            {EventId::SceneControlHoverGained, &eventHandler<&GGoalsPanel::onGoalHovered>},
            {EventId::SceneControlHoverLost, &eventHandler<&GGoalsPanel::onGoalLeft>},
            {GameEventId::ObjectiveActivated, &eventHandler<&GGoalsPanel::onObjectiveActivated>},
            {GameEventId::ObjectiveShown, &eventHandler<&GGoalsPanel::onObjectiveShown>},
            {GameEventId::ObjectiveComplete, &eventHandler<&GGoalsPanel::onObjectiveComplete>},
            {GameEventId::ObjectivesChecked, &eventHandler<&GGoalsPanel::onObjectivesChecked>},
        });
    return eventMap;
}

void GGoalsPanel::bind(BaseNode* root) {
    // Cleared before anything can return early, so a bind that finds no goals node leaves no boxes
    // from an earlier tree in the pool.
    freeNodes_.clear();
    goalsNode_ = nullptr;
    if (!root) return;
    namespace np = names::play;
    BaseNode* goals = nullptr;
    BaseNode* goalTemplate = nullptr;
    // The measures have defaults of their own.
    BaseNode* nominal = nullptr;
    BaseNode* minimum = nullptr;
    BaseNode* oneLine = nullptr;
    BaseNode* twoLines = nullptr;
    (void)bindNodes(root, {
                              {goals, {np::GoalsNode()}, NodeNeed::Required},
                              {goalTemplate, {np::GoalsNode(), np::GoalTemplate()}, NodeNeed::Required},
                              {nominal, {np::GoalsNode(), np::NominalGoalWidth()}, NodeNeed::Optional},
                              {minimum, {np::GoalsNode(), np::MinimumGoalWidth()}, NodeNeed::Optional},
                              {oneLine, {np::GoalsNode(), np::OneLineHeight()}, NodeNeed::Optional},
                              {twoLines, {np::GoalsNode(), np::TwoLinesHeight()}, NodeNeed::Optional},
                          });
    // Without the goals node the pool stays empty, and addNext then leaves objectives waiting in
    // their queue.
    if (!goals) return;
    goalsNode_ = goals;
    if (goalTemplate) {
        // The template serves only as the model for the clones and is not shown itself. The clones
        // must carry its name, as isGoalBox recognises a box by it.
        goalTemplate->setVisible(false);
        for (u32 i = 0; i < kBoxCount; ++i) {
            RefHandle<BaseNode> box = goalTemplate->clone(goals, goals->getSceneManager());
            // A box is the panel's, made at run time: never written back.
            box->setWrittenToFiles(false);
            freeNodes_.push_back(box.get());
        }
    }
    panelWidth_ = goals->getBounds().X;
    // A measure node that is missing leaves the member at the value it had.
    if (nominal) nominalGoalWidth_ = nominal->getBounds().X;
    if (minimum) minimumGoalWidth_ = minimum->getBounds().X;
    if (oneLine) oneLineHeight_ = oneLine->getBounds().Y;
    if (twoLines) twoLinesHeight_ = twoLines->getBounds().Y;
}

void GGoalsPanel::setGamePlayScene(BaseNode* scene) { gamePlayScene_ = scene; }

void GGoalsPanel::setLevelScene(BaseNode* level) { levelScene_ = level; }

// Boxes are appended as they are shown, so entry 0 is the one that has been in the row longest. An
// empty row gives the empty name.
NameId GGoalsPanel::firstGoalObjectiveName() const {
    if (entries_.empty() || !entries_[0].objective) return NameId();
    return entries_[0].objective->name;
}

bool GGoalsPanel::update(s32 elapsedMs) {
    if (!animators_.empty()) {
        // Takes effect only in the first pass after animators were queued, while busy_ is still
        // false from the pass before. The final sizes are thus merged in before anything has
        // moved.
        layout();
        for (u32 i = 0; i < animators_.size();) {
            if (animators_[i]->step(elapsedMs)) {
                ++i;
                continue;
            }
            delete animators_[i];
            // The last animator takes the place and is stepped in this pass.
            const u32 last = animators_.size() - 1;
            // When the finished animator is itself the last, there is nothing to move and the
            // entry is just erased.
            if (i != last) animators_[i] = animators_[last];
            animators_.erase(last);
        }
    }
    // Set only here, after the steps. Boxes are added, removed and laid out only while it is
    // false, so a running animation is never altered half way; new work waits until the whole row
    // is at rest.
    busy_ = !animators_.empty();
    // At most one box is added and one removed in a pass. Both calls see the same busy_, so a
    // removal may start in the same pass as an addition.
    addNext();
    removeNext();
    return true;
}

void GGoalsPanel::addNext() {
    // With no free box the objective stays queued and is tried again on later ticks.
    if (busy_ || pendingShow_.empty() || freeNodes_.empty()) return;
    const u32 back = pendingShow_.size() - 1;
    GObjective* objective = pendingShow_[back];
    // An objective that already has a box is dropped from the queue, so a second ObjectiveShown
    // does not give it another.
    for (const GoalEntry& entry : entries_) {
        if (entry.objective == objective) {
            removeAt(pendingShow_, back);
            return;
        }
    }
    // Completed while it waited (its removal is queued behind the busy
    // boxes): a goal already reached gets no box.
    for (GObjective* completed : pendingRemove_) {
        if (completed == objective) {
            removeAt(pendingShow_, back);
            return;
        }
    }
    CDictionary* dictionary = getServices().getDictionary();
    // The objective is still queued at this point and no box has been taken, so nothing is lost
    // and a later pass can try again.
    if (!dictionary) return;
    BaseNode* node = freeNodes_[freeNodes_.size() - 1];
    freeNodes_.erase(freeNodes_.size() - 1);
    node->setVisible(true);
    TextNode* text = findText(node, names::play::Text(), kPartDepth);
    if (!text) {
        // A box without its label cannot be measured: the objective gets
        // none. The node goes back to the free ones, so the pool does not
        // shrink by a node nobody can use.
        node->setVisible(false);
        freeNodes_.insert(node, 0);
        removeAt(pendingShow_, back);
        refresh(true);
        return;
    }

    f32 x0 = 0.0f;
    // The new box starts at the right edge of the last one, or at 0 in an empty row.
    if (!entries_.empty()) {
        const BaseNode* last = entries_[entries_.size() - 1].node;
        x0 = last->getPosition().X + last->getBounds().X;
    }

    const stringw label = dictionary->expand(objective ? objective->infoText() : stringw());
    // The label is measured in a temporary area of nominal width, once without and once with word
    // wrap. Its real bounds are put back afterwards, since the resize animator derives the label's
    // margins from them.
    const vector3d kept = text->getBounds();
    text->setBounds(vector3d(nominalGoalWidth_, kMeasureHeight, 0.0f));
    text->setWordWrap(false);
    text->setText(label);
    f32 oneLine = text->getWidestLine() + goalPadding_;
    text->setWordWrap(true);
    const f32 twoLine = text->getWidestLine() + goalPadding_;
    text->setBounds(kept);
    // Only the one-line width is raised to the minimum here; layout applies the minimum to the
    // width it finally picks.
    if (oneLine < minimumGoalWidth_) oneLine = minimumGoalWidth_;

    // The row is anchored on the right, its last box ending at x = 0. With one box at -120, a new
    // one 100 wide starts at 0 and moves to -100, while the old one moves on to -220.
    for (const GoalEntry& entry : entries_) moveFast(entry.node, -oneLine, 0.0f);

    node->setPosition(vector3d(x0, 0.0f, 0.0f));
    node->setBounds(vector3d(oneLine, oneLineHeight_, 0.0f));
    moveFast(node, -oneLine - x0, 0.0f);
    // The target equals the size just set, so this changes nothing by itself. It leaves a resize
    // that layout merges the final width and height into on the next update.
    resize(node, oneLine, oneLineHeight_);

    GoalEntry entry;
    entry.objective = objective;
    entry.node = node;
    entry.oneLineWidth = oneLine;
    entry.twoLineWidth = twoLine;
    entries_.push_back(entry);
    removeAt(pendingShow_, back);
    // Forced, because the animators queued above would make an ordinary refresh return at once and
    // the new box would show no progress.
    refresh(true);
}

void GGoalsPanel::removeNext() {
    if (busy_ || pendingRemove_.empty()) return;
    const u32 back = pendingRemove_.size() - 1;
    GObjective* objective = pendingRemove_[back];
    // Taken off the queue before the search, so a completion is handled once, whether or not a box
    // is found for it.
    removeAt(pendingRemove_, back);
    s32 found = -1;
    for (u32 i = 0; i < entries_.size(); ++i) {
        if (entries_[i].objective == objective) {
            found = static_cast<s32>(i);
            break;
        }
    }
    if (found >= 0) {
        BaseNode* node = entries_[static_cast<u32>(found)].node;
        moveSlow(node, 0.0f, -2.0f * node->getBounds().Y);
        // Only the boxes to the left close the gap; those to the right already sit against the
        // anchored end. With 100-wide boxes at -300, -200 and -100, removing the middle one moves
        // the first to -200.
        for (s32 i = 0; i < found; ++i) moveFast(entries_[static_cast<u32>(i)].node, node->getBounds().X, 0.0f);
        // Goes to the front while addNext takes from the back, so the box still sliding away is
        // the last to be reused.
        freeNodes_.insert(node, 0);
        entries_.erase(static_cast<u32>(found));
    } else {
        // The objective completed before its box came: it must not get one
        // later, standing for a goal that is already reached.
        removeObjective(pendingShow_, objective);
    }
    refresh(true);
}

void GGoalsPanel::refresh(bool force) {
    // An ordinary refresh does nothing while animators exist. The texts catch up at the next
    // ObjectivesChecked after they finish, or at the next forced refresh.
    if (!force && !animators_.empty()) return;
    for (GoalEntry& entry : entries_) {
        GObjective* objective = entry.objective;
        if (!objective) continue;
        if (TextNode* text = findText(entry.node, names::play::Text(), kPartDepth)) text->setText(translate(objective->infoText()));
        if (TextNode* progress = findText(entry.node, names::play::ProgressText(), kProgressDepth)) {
            // Progress texts are numbers, not dictionary keys.
            progress->setText(objective->progressText());
        }
        BaseNode* listNode = entry.node->findChild(names::play::ProgressList(), kProgressDepth);
        // A box without a progress list keeps its earlier minWidth; only its texts are refreshed.
        if (!listNode || !listNode->isKindOf(NodeTypeId::List)) continue;
        auto* list = static_cast<ListNode*>(listNode);
        // One mark per goal: the count is held to its limit here as well as
        // where it is read, since an objective kind may count anything.
        const s32 count = limits::kGoalValue.clamp(objective->targetValue());
        const s32 done = objective->currentValue();
        // The count is applied and the elements updated before any of them is fetched below.
        list->setItemsCount(count);
        list->updateElements();
        s32 marked = 0;
        // Marks are filled from the last element backwards. With a target of 5 and a value of 2,
        // elements 4 and 3 become Passed and 2, 1 and 0 NotPassed. A missing element does not use
        // up a mark.
        for (s32 i = count - 1; i >= 0; --i) {
            BaseNode* element = list->getElementNode(i);
            if (!element) continue;
            element->setChildrenState(marked < done ? names::play::Passed() : names::play::NotPassed(), nullptr, 1);
            ++marked;
        }
        // The width that holds all marks in a row: 5 elements of 20 with a padding of 10 need 110.
        // layout never makes the box narrower than this.
        entry.minWidth = static_cast<f32>(count > 0 ? count : 0) * list->getElementSize().X + goalPadding_;
    }
}

void GGoalsPanel::layout() {
    if (busy_ || entries_.empty()) return;
    f32 s1 = 0.0f;
    for (GoalEntry& entry : entries_) {
        entry.clamped = false;
        s1 += entry.oneLineWidth;
    }
    // A row that exactly fills the panel already counts as too wide and switches to two lines.
    const bool oneLine = panelWidth_ > s1;
    f32 s2 = 0.0f;
    if (!oneLine) {
        for (const GoalEntry& entry : entries_) s2 += entry.twoLineWidth;
    }
    f32 sum = 0.0f;
    f32 unclamped = 0.0f;
    for (GoalEntry& entry : entries_) {
        // On one line each box gets its natural width. On two, the panel is shared in proportion
        // to the wrapped widths: 200 and 100 in a panel of 600 give 400 and 200.
        f32 width = oneLine ? entry.oneLineWidth : (s2 > 0.0f ? panelWidth_ * entry.twoLineWidth / s2 : 0.0f);
        if (width < minimumGoalWidth_) {
            width = minimumGoalWidth_;
            entry.clamped = true;
        }
        if (width < entry.minWidth) {
            width = entry.minWidth;
            // A clamped box is already at its least width, so it is left out when the excess is
            // shared below.
            entry.clamped = true;
        }
        entry.width = width;
        sum += width;
        if (!entry.clamped) unclamped += width;
    }
    bool shrunk = false;
    // Boxes that are not clamped give up the excess in proportion to their width. In a panel of
    // 600 with widths of 400 and a clamped 250, the excess of 50 comes wholly from the first,
    // which ends at 350.
    if (sum >= panelWidth_ && unclamped > 0.0f) {
        shrunk = true;
        const f32 excess = sum - panelWidth_;
        for (GoalEntry& entry : entries_) {
            if (entry.clamped) continue;
            entry.width -= excess * entry.width / unclamped;
            // The marks take precedence over the fit: a box stops at minWidth even if the row then
            // stays wider than the panel.
            if (entry.width < entry.minWidth) entry.width = entry.minWidth;
        }
    } else if (sum >= panelWidth_) {
        shrunk = true;
    }
    // shrunk matters only for a one-line row that the clamping above made too wide; its labels
    // then need the two-line height as well.
    const f32 height = oneLine && !shrunk ? oneLineHeight_ : twoLinesHeight_;
    f32 shift = 0.0f;
    // Runs from right to left so that shift sums the growth of this box and all those right of it,
    // keeping the right end fixed. If the left box grows by 10 and the right one by 30, the right
    // moves by -30 and the left by -40.
    for (u32 i = entries_.size(); i-- > 0;) {
        GoalEntry& entry = entries_[i];
        shift += entry.width - entry.node->getBounds().X;
        moveFast(entry.node, -shift, 0.0f);
        resize(entry.node, entry.width, height);
    }
}

// Takes ownership of the animator: it is either kept in the list or deleted after a merge. A box
// therefore has at most one move and one resize running, and callers must not use the pointer
// afterwards.
void GGoalsPanel::addAnimator(GoalAnimator* animator, bool isResize) {
    for (GoalAnimator* running : animators_) {
        if (isResize ? running->mergeResize(animator) : running->mergeMove(animator)) {
            delete animator;
            return;
        }
    }
    animators_.push_back(animator);
}

void GGoalsPanel::moveFast(BaseNode* node, f32 dx, f32 dy) {
    // Boxes that stay in the row can still be hit while they move.
    addAnimator(new GoalMoveAnimator(node, dx, dy, kFastSpeed, kFastCurve, kFastDepth, true), false);
}

void GGoalsPanel::moveSlow(BaseNode* node, f32 dx, f32 dy) {
    // Used for a box that leaves the row: it can no longer be hit, so a click cannot reach a goal
    // that is gone.
    addAnimator(new GoalMoveAnimator(node, dx, dy, kSlowSpeed, kSlowCurve, kSlowDepth, false), false);
}

void GGoalsPanel::resize(BaseNode* node, f32 width, f32 height) {
    addAnimator(new GoalResizeAnimator(node, width, height, kResizeSpeed, kResizeCurve), true);
}

// The result points into entries_ and holds only until a box is added or removed, so it should be
// looked up right before use.
GoalEntry* GGoalsPanel::entryOf(const BaseNode* node) {
    for (GoalEntry& entry : entries_) {
        if (entry.node == node) return &entry;
    }
    return nullptr;
}

bool GGoalsPanel::isGoalBox(const BaseNode* control) {
    return control && control->getName() == names::play::GoalTemplate();
}

// ---- Events ----

bool GGoalsPanel::onGoalClicked(CEventSceneControlClicked* event) {
    if (!isGoalBox(event->control) || !gamePlayScene_ || !levelScene_) return false;
    // The ticks below can run level and tutorial code; this reference keeps the scene alive
    // through them.
    RefHandle<GGamePlayScene> scene = RefHandle<GGamePlayScene>::share(gamePlayScene_.get());
    // Gives a tutorial that is about to end the chance to do so, with up to kBusyRetries ticks of
    // 1 ms. If the slots are still busy afterwards, the click is ignored.
    for (s32 i = 0; i < kBusyRetries && scene->tutorials().isBusy(); ++i) (void)scene->updateGamePlay(1);
    if (scene->tutorials().isBusy()) return false;
    // Looked up only after the ticks, since they may also update this panel and change entries_.
    // The level is checked again for the same reason.
    GoalEntry* entry = entryOf(event->control);
    if (!entry || !entry->objective || !levelScene_) return false;
    levelScene_->hints().show(entry->objective->name, 0);
    playTutorialCue();
    return false;
}

bool GGoalsPanel::onGoalHovered(CEventSceneControlHoverGained* event) {
    if (!isGoalBox(event->newControl) || !gamePlayScene_ || !levelScene_) return false;
    // Hovering does not run extra ticks as a click does; it is ignored while a tutorial is busy.
    if (gamePlayScene_->tutorials().isBusy()) return false;
    GoalEntry* entry = entryOf(event->newControl);
    if (!entry || !entry->objective) return false;
    GameServices* app = theApp();
    // A click shows the hint with a delay of 0, a hover with the configured one, or 1500 without a
    // configuration. The cue below sounds at once in both cases.
    const s32 delay = app && app->globalConfig() ? app->globalConfig()->microTutorialShowTime : 1500;
    levelScene_->hints().show(entry->objective->name, delay);
    playTutorialCue();
    return false;
}

bool GGoalsPanel::onGoalLeft(CEventSceneControlHoverLost* event) {
    if (!isGoalBox(event->oldControl) || !levelScene_) return false;
    // There is no test for a busy tutorial here, so a hint opened before the tutorial began can
    // still be closed.
    levelScene_->hints().hide(false);
    return false;
}

// Activation alone brings no box; the objective is queued when ObjectiveShown arrives.
bool GGoalsPanel::onObjectiveActivated(CEvent*) { return false; }

bool GGoalsPanel::onObjectiveShown(GEventObjectiveShown* event) {
    // New objectives go in at the front and addNext takes from the back, so boxes appear in the
    // order the events came.
    pendingShow_.insert(event->objective, 0);
    addNext();
    return false;
}

bool GGoalsPanel::onObjectiveComplete(GEventObjectiveComplete* event) {
    // This objective is never queued for removal, so its completion leaves the row alone.
    if (event->name == names::FirstPhantomObjective()) return false;
    pendingRemove_.insert(event->objective, 0);
    // Brings the texts and marks up to date before the box is taken away, provided nothing is
    // moving.
    refresh(false);
    removeNext();
    return false;
}

bool GGoalsPanel::onObjectivesChecked(CEvent*) {
    refresh(false);
    return false;
}

}  // namespace game
