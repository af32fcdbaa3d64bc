// The on-road location's orders and its 50 ms tick: the work order with its
// work cycles (animation loops, actions and the drops of spawn mode), the
// build order with its free demonstration and its tutorials, and the table
// of steps, one per state, the tick runs the location through.
#include "engine/device/cursor_control.h"
#include "engine/nodes/progress_bar_node.h"
#include "engine/scene/key_frame.h"
#include "engine/scene/node_state.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/config/level_description.h"
#include "game/level/game_level_scene.h"
#include "game/level/level_globals.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace game {

namespace {

// A child that lacks an action state plays the one before it.
NameId actionStateFallback(NameId name) {
    // Each lookup goes back one step. Asked again with each answer, Action3_2 leads to Action2_2,
    // then Action1_2, then Action1_1.
    static const struct {
        NameId from;
        NameId to;
    } table[] = {
        {NameId("Action1_2"), NameId("Action1_1")}, {NameId("Action1_3"), NameId("Action1_2")},
        {NameId("Action1_4"), NameId("Action1_3")}, {NameId("Action2_1"), NameId("Action1_1")},
        {NameId("Action2_2"), NameId("Action1_2")}, {NameId("Action2_3"), NameId("Action1_3")},
        {NameId("Action2_4"), NameId("Action1_4")}, {NameId("Action3_1"), NameId("Action2_1")},
        {NameId("Action3_2"), NameId("Action2_2")}, {NameId("Action3_3"), NameId("Action2_3")},
        {NameId("Action3_4"), NameId("Action2_4")},
    };
    for (const auto& entry : table) {
        if (entry.from == name) return entry.to;
    }
    // Names outside the table, Action1_1 among them, end the chain here and take the fallback
    // common to control nodes.
    return ControlNode::visualStateFallback(name);
}

// Callers add in 64 bits and clamp here, so a timer that runs for very long sticks at 2147483647
// instead of wrapping to a negative value. The lower bound is -2147483647, so a clamped result can
// be negated without overflow.
s32 saturated(s64 value) {
    if (value > 2147483647) return 2147483647;
    if (value < -2147483647) return -2147483647;
    return static_cast<s32>(value);
}

}  // namespace

// ---- Orders ----

bool GOnRoadLocationNode::startWork() {
    // These early refusals change nothing and post nothing. A refusal by the office further down
    // still posts the availability change and refreshes the quest hint.
    if (onRoadState_ != OnRoadState::Available || !reachable_) return false;
    // The extra reference keeps the node alive until the method returns, whatever the office or
    // the scene releases in the calls below.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    work_.workersNeeded = buildWorkers();
    GMajorOfficeNode* office = levelScene_ ? levelScene_->currentMajorOffice() : nullptr;
    const bool dispatched = office && office->dispatchWorkers(this, buildCost(), work_.workersNeeded, yield_.infiniteMode, true);
    // The order's state is set up only once the office has agreed. After a refusal the location
    // stays Available and can be clicked again.
    if (dispatched) {
        work_.progress = 0;
        work_.total = workTime(dropCount());
        if (appearance_.shownReachable) {
            appearance_.shownReachable = false;
            setChildrenState(names::level::FirstOnRoadOff(), nullptr, 1);
        }
        setSelected(false);
        onRoadState_ = OnRoadState::WorkOrdered;
        yield_.atWorkStart = resources_;
        // The counters restart for each order, since one location can go through several orders,
        // one per building state. The loop end and the action index are set later, when the
        // workers have arrived.
        work_.dropsDone = 0;
        work_.loopIndex = 0;
        work_.actionDuration = actionTimeAt(0);
        // The list is gathered anew for each order and must be ready before the first work step,
        // which picks action states from it by index.
        work_.collectActionStates(visualRoot());
        // Spawn mode drops its piles at positions drawn for this order.
        if (yield_.beginWork(resources_, static_cast<s32>(work_.buildingStates.size()), containerCount(), dropCount())) {
            production_.computeDropPositions();
        }
    }
    if (levelScene_) levelScene_->postAvailabilityChanged();
    refreshQuestHint();
    return dispatched;
}

void GOnRoadLocationNode::stretchBuildingAnimation(s32 totalMs) {
    BaseNode* root = visualRoot();
    // A build time of zero or less would give no usable speed, so the animation then keeps the
    // speed it has.
    if (!root || totalMs <= 0) return;
    const NameId look = work_.currentLook();
    // The key frames keep their own timing; their speed makes one pass of
    // the state last as long as the build does.
    for (BaseNode* child : root->getChildren()) {
        // Only children that have the look itself are stretched; no fallback state is tried here.
        NodeState* state = child->getState(look);
        if (!state) continue;
        for (const RefHandle<Base>& animator : state->getRunAnimators()) {
            // The type check has to come before the static_cast below, as a state may run
            // animators of other kinds.
            if (!animator || !animator->isKindOf(AnimatorTypeId::KeyFrame)) continue;
            const u32 length = animator->duration();
            if (length == 0) continue;
            // Each animator gets its own speed. One of 500 ms in a build of 2000 ms runs at 0.25,
            // so its single pass fills the whole build.
            static_cast<KeyFrame*>(animator.get())->setTimeSpeed(static_cast<f32>(length) / static_cast<f32>(totalMs));
        }
    }
}

bool GOnRoadLocationNode::startBuild(NameId kind) {
    if (onRoadState_ != OnRoadState::Available) return false;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    const bool firstPending = appearance_.firstTutorialPending();
    const bool common = !appearance_.commonTutorialFileName.empty();
    const map<NameId, s32> cost = buildCost();
    const bool affordable = levelScene_ && levelScene_->stock().canStartWork(this);
    // This case comes before the reachability test, so an unreachable location answers such a
    // click too. A pending first tutorial skips it, because that build costs nothing.
    if (common && !affordable && !firstPending) {
        // A click that cannot be paid: the common tutorial, every second time.
        if (appearance_.commonTutorialToggle) {
            const NameId subject = config_ ? config_->name() : NameId();
            if (levelScene_ && levelScene_->hints().hasTutorialPlayer() && !subject.empty()) {
                levelScene_->hints().playTutorial(appearance_.commonTutorialFileName, subject);
            }
        } else {
            playClickCue();
        }
        // The toggle flips on each such click, even when no tutorial player or no configured name
        // let the tutorial play.
        appearance_.commonTutorialToggle = !appearance_.commonTutorialToggle;
        return false;
    }
    if (!reachable_) return false;
    // A refused order leaves both kinds as they were, an empty one too.
    const NameId kindBefore = work_.buildWorkerKind;
    const NameId previousBefore = work_.previousWorkerKind;
    if (!kind.empty()) {
        // With no build kind set yet, Worker1 is noted as the previous one. An order for kind K on
        // a fresh location thus gives build kind K and previous kind Worker1, the pair the end of
        // a demonstration works with.
        work_.previousWorkerKind = work_.buildWorkerKind.empty() ? names::Worker1() : work_.buildWorkerKind;
        work_.buildWorkerKind = kind;
    }
    work_.workersNeeded = buildWorkers();
    GMajorOfficeNode* office = levelScene_ ? levelScene_->currentMajorOffice() : nullptr;
    // The demonstration build of a first tutorial is free.
    const bool dispatched =
        office && office->dispatchWorkers(this, firstPending ? map<NameId, s32>() : cost, work_.workersNeeded, false, true);
    if (dispatched) {
        work_.progress = 0;
        // The scene file's own time counts only with differentWorkStates set and a value other
        // than -1. Otherwise the configuration decides, and without one the time is 0.
        if (work_.differentWorkStates && work_.differentBuildTime != -1) {
            work_.total = work_.differentBuildTime;
        } else {
            work_.total = config_ ? config_->buildWork().time : 0;
        }
        if (appearance_.shownReachable) {
            appearance_.shownReachable = false;
            setChildrenState(names::level::FirstOnRoadOff(), nullptr, 1);
        }
        // This needs the total chosen just above, so it has to stay after it.
        stretchBuildingAnimation(work_.total);
        setSelected(false);
        onRoadState_ = OnRoadState::BuildOrdered;
        yield_.atWorkStart = resources_;
    } else if (!kind.empty()) {
        work_.buildWorkerKind = kindBefore;
        work_.previousWorkerKind = previousBefore;
    }
    return dispatched;
}

// ---- The tick ----

// One step per state, run by the tick after what runs in every state. A step
// that answers false takes the location off the timers.
struct GOnRoadLocationNode::StateSteps {
    using Step = bool (*)(GOnRoadLocationNode&, s32);

    static bool locked(GOnRoadLocationNode& n, s32 e) {
        // Until the lock runs out the step changes no state. The move to Available comes first, so
        // that the reachable look and the hover below are worked out for an open location.
        if (n.appearance_.lockRunsOut(e)) {
            n.onRoadState_ = OnRoadState::Available;
            n.showReachable(n.reachable_);
            // A pointer already over the location gives it its hover look.
            EngineDevice* device = levelDevice();
            if (CCursorControl* cursor = device ? device->getCursorControl() : nullptr) {
                const IntPoint at = cursor->getPosition();
                // A pointer at rest sends no move events, so one is made up at its present
                // position.
                RefHandle<CEventInputMouseMove> move = makeRef<CEventInputMouseMove>(at.x, at.y);
                (void)n.onMouseMove(move.get());
            }
        }
        return true;
    }

    static bool available(GOnRoadLocationNode& n, s32 e) {
        if (n.isVisible() && n.isResourcePile() && n.levelDescription_ && n.levelDescription_->modifiers().canAutoPickUpM) {
            // The timer grows only while all the conditions above hold, and this step keeps its
            // count when they do not.
            n.yield_.autoPickUpTimer = saturated(static_cast<s64>(n.yield_.autoPickUpTimer) + e);
            // The comparison is strict: with a limit of 1000 and ticks of 50 the pile is collected
            // at 1050, not at 1000.
            if (n.yield_.autoPickUpTimer > levelGlobals().autoPickUpTime) n.collect();
        }
        return true;
    }

    static bool workOrdered(GOnRoadLocationNode& n, s32) {
        // The order waits here, tick after tick, until enough workers of the right kind are
        // present. No work time passes meanwhile.
        if (n.presentWorkerCount(n.workerKind()) >= n.work_.workersNeeded) {
            n.onRoadState_ = OnRoadState::Working;
            n.work_.actionIndex = 0;
            // The first loop ends after the first animation time, measured on the same progress
            // count that startWork set to zero.
            n.work_.loopEnd = n.animTimeAt(0);
            n.startWorkVisuals(n.appearance_.hasTutorialToShow(false));
            n.playCue();
            if (!n.work_.buildingStates.empty()) {
                // The list is worked from its back, so the last entry is the look of the cycle
                // that starts now.
                const NameId look = n.work_.buildingStates[n.work_.buildingStates.size() - 1];
                n.setChildrenState(look, nullptr, 1);
                n.visualRoot()->setState(look, nullptr, NameId());
            }
        }
        return true;
    }

    static bool working(GOnRoadLocationNode& n, s32 e) {
        n.workStep(e);
        return true;
    }

    // A state no order leads to: nothing to do.
    static bool none(GOnRoadLocationNode&, s32) { return true; }

    static bool finishing(GOnRoadLocationNode& n, s32) {
        // complete() runs before the infinite-mode block, so Respawning stands whatever state
        // complete() left behind. Outside infinite mode this step sets no state itself.
        n.complete(true);
        if (n.yield_.infiniteMode) {
            n.setEnabled(true);
            n.setCanBeHit(true);
            n.onRoadState_ = OnRoadState::Respawning;
        }
        if (n.appearance_.sendBuildStateOnLevel && n.levelScene_) {
            stringc look("OnBuild");
            // The two parts are joined without a separator: a location named bridge1 asks the
            // level's children for the state OnBuildbridge1.
            look.append(n.name_.str());
            n.levelScene_->setChildrenState(NameId(look), nullptr, 2);
        }
        return true;
    }

    static bool respawning(GOnRoadLocationNode& n, s32 e) {
        if (n.yield_.infiniteMode) {
            n.appearance_.respawnTimer = saturated(static_cast<s64>(n.appearance_.respawnTimer) + e);
            // Without a configuration the wait is 0, and the location respawns on its first tick
            // in this state.
            const s32 rewind = n.config_ ? n.config_->rewindTime() : 0;
            if (n.appearance_.respawnTimer >= rewind) {
                if (BaseProgressBarNode* bar = n.appearance_.respawnBar()) bar->setVisible(false);
                n.respawn();
            } else if (BaseProgressBarNode* bar = n.appearance_.respawnBar()) {
                // This branch is reached only with the timer below the rewind time, so the divisor
                // is above zero for a timer counted up from zero. At 1500 of 6000 the bar shows
                // 0.25.
                bar->setValue(static_cast<f32>(n.appearance_.respawnTimer) / static_cast<f32>(rewind));
            }
        }
        return true;
    }

    static bool built(GOnRoadLocationNode& n, s32 e) {
        if (n.config_ && n.config_->hideAfterBuilt()) {
            const s32 alpha = n.appearance_.fadeStep(e, levelGlobals().hidingAfterBuiltTime);
            // A negative answer means there is no alpha to apply on this tick. Otherwise only the
            // alpha changes and the tint keeps its red, green and blue.
            if (alpha >= 0) {
                const color tint = n.getTintColor();
                n.setTintColor(color(static_cast<u32>(alpha), tint.getRed(), tint.getGreen(), tint.getBlue()));
            }
        }
        // A collected pile has nothing more to do once it has faded: it
        // leaves the timers rather than tick until the level goes.
        return !(n.isResourcePile() && (n.appearance_.hidden || !n.config_ || !n.config_->hideAfterBuilt()));
    }

    static bool buildOrdered(GOnRoadLocationNode& n, s32) {
        // As with a work order, the build waits for its workers. The time starts to count only in
        // the Building state, two ticks' steps later.
        if (n.presentWorkerCount(n.workerKind()) >= n.work_.workersNeeded) {
            n.onRoadState_ = OnRoadState::BuildStarting;
            n.startWorkVisuals(false);
        }
        return true;
    }

    static bool buildStarting(GOnRoadLocationNode& n, s32) {
        n.onRoadState_ = OnRoadState::Building;
        return true;
    }

    static bool building(GOnRoadLocationNode& n, s32 e) {
        // A build counts plain elapsed time. The onRoadTimeM modifier that scales a work order is
        // not applied here.
        n.work_.progress = saturated(static_cast<s64>(n.work_.progress) + e);
        // A build waits for its tutorial only while the location still has
        // one to show; one shown already (the first tutorial of the free
        // demonstration) holds up no later build.
        if (n.work_.progress > n.work_.total && !n.appearance_.hasTutorialToShow(false)) n.onRoadState_ = OnRoadState::BuildDone;
        return true;
    }

    static bool buildDone(GOnRoadLocationNode& n, s32) {
        // Both answers are taken before the flags below change, because the last test needs to
        // know what was pending when the build ended.
        const bool first = n.appearance_.firstTutorialPending();
        const bool second = !n.appearance_.tutorialShown && !n.appearance_.tutorialFileName.empty();
        // One build marks at most one tutorial as shown, the first one before the other.
        if (first) {
            n.appearance_.firstTutorialShown = true;
        } else if (second) {
            n.appearance_.tutorialShown = true;
        }
        // Take a location with both tutorials and a cost. Its first build sets firstTutorialShown
        // only, so no condition holds and it opens again for a paid build. That build sets
        // tutorialShown and goes on to Finishing. With neither tutorial pending, a build finishes
        // at once.
        if ((n.appearance_.firstTutorialShown && !n.hasBuildCost()) || n.appearance_.tutorialShown || (!first && !second)) {
            n.onRoadState_ = OnRoadState::Finishing;
            return true;
        }
        // The free demonstration is over: the paid build comes next.
        n.onRoadState_ = OnRoadState::Available;
        n.showHoverState();
        n.setChildrenState(names::level::Normal(), nullptr, 1);
        // The kinds are traded only for the release. With build kind K and previous kind Worker1,
        // releaseWorkers runs with Worker1 as the build kind; the lines after it put K back and
        // empty the previous kind.
        n.work_.swapWorkerKinds();
        n.releaseWorkers(false);
        if (!n.work_.buildWorkerKind.empty() && !n.work_.previousWorkerKind.empty()) {
            n.work_.buildWorkerKind = n.work_.previousWorkerKind;
            n.work_.previousWorkerKind = NameId();
        }
        return true;
    }

    static bool cycleDone(GOnRoadLocationNode& n, s32) {
        // A single entry left means the last cycle has just ended, so the location finishes. With
        // more entries it drops the used one and goes back to Available, where the next cycle
        // needs a new order.
        if (n.work_.buildingStates.size() == 1) {
            n.work_.buildingStates.clear();
            n.onRoadState_ = OnRoadState::Finishing;
            return true;
        }
        n.releaseWorkers(false);
        if (n.yield_.spawnResource && !n.yield_.spawnMode) n.spawnRemaining(true);
        if (!n.work_.buildingStates.empty()) n.work_.buildingStates.erase(n.work_.buildingStates.size() - 1);
        n.onRoadState_ = OnRoadState::Available;
        n.showHoverState();
        return true;
    }

    struct Entry {
        s32 state;
        Step step;
    };
    // The order of the entries is free, since the table is filled by state number. A new state
    // needs an entry here, or the static_assert in run() stops the build.
    static constexpr Entry kEntries[] = {
        {OnRoadState::Locked, &locked},
        {OnRoadState::Available, &available},
        {OnRoadState::WorkOrdered, &workOrdered},
        {OnRoadState::Working, &working},
        {OnRoadState::Unused, &none},
        {OnRoadState::Finishing, &finishing},
        {OnRoadState::Respawning, &respawning},
        {OnRoadState::Built, &built},
        {OnRoadState::BuildOrdered, &buildOrdered},
        {OnRoadState::BuildStarting, &buildStarting},
        {OnRoadState::Building, &building},
        {OnRoadState::BuildDone, &buildDone},
        {OnRoadState::CycleDone, &cycleDone},
    };

    using Table = std::array<Step, static_cast<std::size_t>(OnRoadState::kCount)>;

    // Every state named by exactly one entry, and no entry out of range.
    static constexpr bool coversEveryState() {
        s32 named[OnRoadState::kCount] = {};
        for (const Entry& entry : kEntries) {
            // The range is tested before the value is used as an index into the counts.
            if (entry.state < 0 || entry.state >= OnRoadState::kCount) return false;
            ++named[entry.state];
        }
        // A missing state leaves a count of 0 and a doubled one gives 2; either fails.
        for (s32 count : named) {
            if (count != 1) return false;
        }
        return true;
    }

    // The table indexed by state.
    static constexpr Table makeTable() {
        // The slots start as null pointers. The coverage check is what guarantees that each one is
        // filled.
        Table table{};
        for (const Entry& entry : kEntries) table[static_cast<std::size_t>(entry.state)] = entry.step;
        return table;
    }

    static bool run(GOnRoadLocationNode& node, s32 e) {
        // The check stands inside a function body because the class is complete there; its
        // constexpr members cannot be evaluated in the class's own member declarations.
        static_assert(coversEveryState(), "every on-road state needs exactly one step");
        static constexpr Table kTable = makeTable();
        // One step runs per tick. A step that changes the state hands over to the new state's step
        // on the next tick.
        const s32 state = node.onRoadState_;
        // A state set from outside the known ones has no step: it waits.
        if (state < 0 || state >= OnRoadState::kCount) return true;
        return kTable[static_cast<std::size_t>(state)](node, e);
    }
};

bool GOnRoadLocationNode::onTimer(u32 elapsedMs) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    (void)GBuildingNode::onTimer(elapsedMs);
    // The base class has already had its tick by now, so a pause stops only the on-road part. The
    // answer true keeps the location on the timers for when the pause ends.
    if ((levelScene_ && levelScene_->isPaused()) || !tickEnabled_) return true;
    const s32 e = saturated(static_cast<s64>(elapsedMs));

    if (craft_.step(e, levelGlobals().craftTime) == GOnRoadCrafting::Step::Done) {
        // The piles are spawned from the item and amount before finish() is called on the same
        // crafting data.
        s32 counter = 0;
        (void)spawnPiles(craft_.item, 1, craft_.amount, counter);
        craft_.finish();
        playStateOnce(names::office::Idle(), true);
    }

    // workStep marks the activation as pending when a cycle ends; the delay until it is due is
    // counted here, in whatever state the location is by then.
    if (appearance_.activationDue(e)) {
        setCanBeHit(true);
        setChildrenState(names::level::Activate(), nullptr, 2);
    }

    // The stock is asked again on each tick until the hint is up, so the hint appears as soon as
    // the full cost can be met.
    if (!appearance_.tutorialFileName.empty() && !appearance_.questHint && levelScene_) {
        map<NameId, s32> cost;
        fullCost(cost);
        if (levelScene_->stock().hasResources(cost)) showQuestHint();
    }

    return StateSteps::run(*this, e);
}

void GOnRoadLocationNode::dropIfDue(s32 left) {
    if (!yield_.spawnMode) return;
    const s32 drops = dropCount();
    const s32 containers = containerCount();
    const s32 l = left < 0 ? -left : left;
    // Drops beyond the number of containers pass without a pile. With 10 drops, 3 containers and
    // 10 action states, left runs from 0 down to -9, and only the last three, -7 to -9, reach the
    // needed 7.
    if (drops <= containers || l >= drops - containers) dropContainers();
}

void GOnRoadLocationNode::workStep(s32 e) {
    s32 scaled = e;
    if (levelDescription_) {
        // The scaled time is cut to whole milliseconds: 50 at a factor of 1.5 gives 75. A product
        // that cuts to zero, such as 50 at 0.01, is ignored and the plain time counts, so work
        // cannot stall.
        const f64 t = std::trunc(static_cast<f64>(e) * static_cast<f64>(levelDescription_->modifiers().onRoadTimeM));
        if (t > 0.0) scaled = t >= 2147483647.0 ? 2147483647 : static_cast<s32>(t);
    }
    work_.progress = saturated(static_cast<s64>(work_.progress) + scaled);
    // A timer of -1 is switched off and must not count up.
    if (work_.actionTimer != -1) work_.actionTimer = saturated(static_cast<s64>(work_.actionTimer) + scaled);
    if (BaseProgressBarNode* bar = work_.progressBar()) {
        if (work_.total != 0) {
            bar->setValue(static_cast<f32>(work_.progress) / static_cast<f32>(work_.total));
            bar->setVisible(true);
        }
    }
    const s32 actions = static_cast<s32>(work_.actionStates.size());
    // While left is above zero, drops play Press; after that its magnitude picks the action state.
    // With 5 drops and 3 action states, dropsDone 0 and 1 give Press, and 2, 3 and 4 give the
    // states 0, 1 and 2.
    const s32 left = dropCount() - actions - work_.dropsDone;
    const s32 l = left < 0 ? -left : left;

    // An action has run its time inside the current loop. It counts as one drop, and the next
    // action of the loop is set up.
    if (work_.actionTimer >= work_.actionDuration && work_.actionRunning) {
        ++work_.actionIndex;
        if (left > 0 && actions > 0) {
            setChildrenState(names::level::Press(), nullptr, 1);
        } else {
            dropIfDue(left);
            // The bound keeps the index inside the list, also when there are no action states at
            // all.
            if (l < actions) setChildrenState(work_.actionStates[static_cast<u32>(l)], &actionStateFallback, 1);
        }
        work_.actionDuration = actionTimeAt(work_.actionIndex);
        // A next action with no duration ends the actions of this loop; they start again with the
        // next loop.
        work_.actionRunning = work_.actionDuration != 0;
        ++work_.dropsDone;
        work_.actionTimer = 0;
    }

    // At most one loop end is handled per tick, so after a very long tick the remaining ones
    // follow on later ticks.
    if (work_.progress >= work_.loopEnd) {
        work_.loopEnd = saturated(static_cast<s64>(work_.loopEnd) + animTimeAt(work_.loopIndex));
        const s32 count = actionTimeCount();
        const s32 index = work_.actionIndex < count ? work_.actionIndex : count - 1;
        // The visuals start again only if the time left still holds an action. With 500 ms left
        // and an action of 800 ms they do not.
        if (work_.total - work_.progress >= actionTimeAt(index)) startWorkVisuals(appearance_.hasTutorialToShow(false));
        // An action still running when the loop ends is counted here, as the timer reset below
        // would otherwise lose its drop.
        if (work_.actionRunning) {
            dropIfDue(left);
            if (left > 0 || l >= actions) {
                setChildrenState(names::level::Press(), nullptr, 1);
            } else {
                setChildrenState(work_.actionStates[static_cast<u32>(l)], &actionStateFallback, 1);
            }
            ++work_.dropsDone;
        }
        work_.actionIndex = 0;
        work_.actionTimer = 0;
        work_.actionDuration = actionTimeAt(0);
        ++work_.loopIndex;
        work_.actionRunning = true;
    }

    // The sum is made in 64 bits, since progress may already stand at the 32-bit limit. The cue
    // ends a little before the work does, and only where the configuration names no building sound
    // cue.
    if (static_cast<s64>(work_.progress) + kCueStopAheadMs >= work_.total && config_ && config_->buildingSoundCue().empty()) {
        stopCue();
    }
    // The cycle's closing work is left to the CycleDone step on the next tick.
    if (work_.progress >= work_.total) {
        appearance_.activatePending = true;
        onRoadState_ = OnRoadState::CycleDone;
        if (BaseProgressBarNode* bar = work_.progressBar()) bar->setVisible(false);
    }
}

}  // namespace game
