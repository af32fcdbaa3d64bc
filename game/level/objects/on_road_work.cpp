// The on-road location's orders and its 50 ms tick: the work order with its
// work cycles (animation loops, actions and the drops of spawn mode), the
// build order with its free demonstration and its tutorials, and the states
// the tick runs the location through.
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

#include <cmath>

namespace game {

namespace {

// A child that lacks an action state plays the one before it.
NameId actionStateFallback(NameId name) {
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
    return ControlNode::visualStateFallback(name);
}

bool containsAction(const stringc& text) {
    const c8* s = text.c_str();
    for (u32 i = 0; i + 6 <= text.size(); ++i) {
        if (s[i] == 'A' && s[i + 1] == 'c' && s[i + 2] == 't' && s[i + 3] == 'i' && s[i + 4] == 'o' && s[i + 5] == 'n') return true;
    }
    return false;
}

s32 saturated(s64 value) {
    if (value > 2147483647) return 2147483647;
    if (value < -2147483647) return -2147483647;
    return static_cast<s32>(value);
}

}  // namespace

// ---- Orders ----

NameId GOnRoadLocationNode::spawnKind() const {
    for (auto it = resources_.begin(); it != resources_.end(); ++it) {
        if (it->value > 0) return it->key;
    }
    return NameId();
}

void GOnRoadLocationNode::collectActionStates() {
    actionStates_.clear();
    BaseNode* root = visualRoot();
    for (BaseNode* child : root->getChildren()) {
        const map<NameId, NodeState*>& states = child->getStates();
        for (auto it = states.begin(); it != states.end(); ++it) {
            const NameId name = it->key;
            if (!containsAction(name.str())) continue;
            bool known = false;
            for (NameId listed : actionStates_) known = known || listed == name;
            if (!known) actionStates_.push_back(name);
        }
    }
    // By name id: the order in which the names were first met.
    actionStates_.sort();
}

bool GOnRoadLocationNode::startWork() {
    if (onRoadState_ != OnRoadState::Available || !reachable_) return false;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    workersNeeded_ = buildWorkers();
    GMajorOfficeNode* office = levelScene_ ? levelScene_->currentMajorOffice() : nullptr;
    const bool dispatched = office && office->dispatchWorkers(this, buildCost(), workersNeeded_, infiniteMode_, true);
    if (dispatched) {
        workProgress_ = 0;
        workTotal_ = workTime(dropCount());
        if (shownReachable_) {
            shownReachable_ = false;
            setChildrenState(names::level::FirstOnRoadOff(), nullptr, 1);
        }
        setSelected(false);
        onRoadState_ = OnRoadState::WorkOrdered;
        resourcesAtWorkStart_ = resources_;
        dropsDoneCount_ = 0;
        loopIndex_ = 0;
        actionDuration_ = actionTimeAt(0);
        collectActionStates();
        s32 positive = 0;
        s64 sum = 0;
        for (auto it = resources_.begin(); it != resources_.end(); ++it) {
            if (it->value > 0) ++positive;
            sum += it->value;
        }
        spawnMode_ = spawnResource_ && dropCount() > 1 && positive == 1 && sum > 1;
        spawnKind_ = NameId();
        if (spawnMode_) {
            computeDropPositions();
            // The one positive entry is shared out over the cycles left.
            spawnKind_ = spawnKind();
            auto entry = resources_.find(spawnKind_);
            const u32 amount = !entry.atEnd() && entry->value > 0 ? static_cast<u32>(entry->value) : 0u;
            const u32 cycles = buildingStates_.size();
            cycleAmount_ = static_cast<s32>(cycles == 0 ? amount : amount / cycles);
            if (!entry.atEnd()) entry->value -= cycleAmount_;
            amountPerContainer_ = cycleAmount_ / containerCount();
            containersLeft_ = containerCount();
            containersPerDrop_ = containerCount() / dropCount();
            if (containersPerDrop_ < 1) containersPerDrop_ = 1;
        } else {
            cycleAmount_ = 0;
            amountPerContainer_ = 0;
            containersLeft_ = 0;
            containersPerDrop_ = 0;
        }
        pilesSpawned_ = 0;
    }
    if (levelScene_) levelScene_->postAvailabilityChanged();
    refreshQuestHint();
    return dispatched;
}

void GOnRoadLocationNode::stretchBuildingAnimation(s32 totalMs) {
    BaseNode* root = visualRoot();
    if (!root || totalMs <= 0) return;
    const NameId look = buildingStates_.empty() ? NameId(buildingStateName_) : buildingStates_[buildingStates_.size() - 1];
    // The key frames keep their own timing; their speed makes one pass of
    // the state last as long as the build does.
    for (BaseNode* child : root->getChildren()) {
        NodeState* state = child->getState(look);
        if (!state) continue;
        for (const RefHandle<Base>& animator : state->getRunAnimators()) {
            if (!animator || !animator->isKindOf(AnimatorTypeId::KeyFrame)) continue;
            const u32 length = animator->duration();
            if (length == 0) continue;
            static_cast<KeyFrame*>(animator.get())->setTimeSpeed(static_cast<f32>(length) / static_cast<f32>(totalMs));
        }
    }
}

bool GOnRoadLocationNode::startBuild(NameId kind) {
    if (onRoadState_ != OnRoadState::Available) return false;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    const bool firstPending = !firstTutorialShown_ && !firstTutorialFileName_.empty();
    const bool common = !commonTutorialFileName_.empty();
    const map<NameId, s32> cost = buildCost();
    const bool affordable = levelScene_ && levelScene_->stock().canStartWork(this);
    if (common && !affordable && !firstPending) {
        // A click that cannot be paid: the common tutorial, every second time.
        if (commonTutorialToggle_) {
            const NameId subject = config_ ? config_->name() : NameId();
            if (levelScene_ && levelScene_->hints().hasTutorialPlayer() && !subject.empty()) {
                levelScene_->hints().playTutorial(commonTutorialFileName_, subject);
            }
        } else {
            playClickCue();
        }
        commonTutorialToggle_ = !commonTutorialToggle_;
        return false;
    }
    if (!reachable_) return false;
    // A refused order leaves both kinds as they were, an empty one too.
    const NameId kindBefore = buildWorkerKind_;
    const NameId previousBefore = previousWorkerKind_;
    if (!kind.empty()) {
        previousWorkerKind_ = buildWorkerKind_.empty() ? names::Worker1() : buildWorkerKind_;
        buildWorkerKind_ = kind;
    }
    workersNeeded_ = buildWorkers();
    GMajorOfficeNode* office = levelScene_ ? levelScene_->currentMajorOffice() : nullptr;
    // The demonstration build of a first tutorial is free.
    const bool dispatched =
        office && office->dispatchWorkers(this, firstPending ? map<NameId, s32>() : cost, workersNeeded_, false, true);
    if (dispatched) {
        workProgress_ = 0;
        if (differentWorkStates_ && differentBuildTime_ != -1) {
            workTotal_ = differentBuildTime_;
        } else {
            workTotal_ = config_ ? config_->buildWork().time : 0;
        }
        if (shownReachable_) {
            shownReachable_ = false;
            setChildrenState(names::level::FirstOnRoadOff(), nullptr, 1);
        }
        stretchBuildingAnimation(workTotal_);
        setSelected(false);
        onRoadState_ = OnRoadState::BuildOrdered;
        resourcesAtWorkStart_ = resources_;
    } else if (!kind.empty()) {
        buildWorkerKind_ = kindBefore;
        previousWorkerKind_ = previousBefore;
    }
    return dispatched;
}

// ---- The tick ----

bool GOnRoadLocationNode::onTimer(u32 elapsedMs) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    (void)GBuildingNode::onTimer(elapsedMs);
    if ((levelScene_ && levelScene_->isPaused()) || !tickEnabled_) return true;
    const s32 e = saturated(static_cast<s64>(elapsedMs));

    craftStep(e);

    if (activatePending_) {
        if (activateDelay_ < 0) {
            setCanBeHit(true);
            setChildrenState(names::level::Activate(), nullptr, 2);
            activatePending_ = false;
        } else {
            activateDelay_ -= e;
        }
    }

    if (!tutorialFileName_.empty() && !questHint_ && levelScene_) {
        map<NameId, s32> cost;
        fullCost(cost);
        if (levelScene_->stock().hasResources(cost)) showQuestHint();
    }

    switch (onRoadState_) {
        case OnRoadState::Locked:
            appearLockTimer_ = saturated(static_cast<s64>(appearLockTimer_) + e);
            if (appearLockTimer_ > lockTimeOnAppear_) {
                onRoadState_ = OnRoadState::Available;
                showReachable(reachable_);
                // A pointer already over the location gives it its hover look.
                EngineDevice* device = levelDevice();
                if (CCursorControl* cursor = device ? device->getCursorControl() : nullptr) {
                    const IntPoint at = cursor->getPosition();
                    RefHandle<CEventInputMouseMove> move = makeRef<CEventInputMouseMove>(at.x, at.y);
                    (void)onMouseMove(move.get());
                }
            }
            break;
        case OnRoadState::Available:
            if (isVisible() && isResourcePile() && levelDescription_ && levelDescription_->modifiers().canAutoPickUpM) {
                autoPickUpTimer_ = saturated(static_cast<s64>(autoPickUpTimer_) + e);
                if (autoPickUpTimer_ > levelGlobals().autoPickUpTime) collect();
            }
            break;
        case OnRoadState::WorkOrdered:
            if (presentWorkerCount(workerKind()) >= workersNeeded_) {
                onRoadState_ = OnRoadState::Working;
                actionIndex_ = 0;
                loopEnd_ = animTimeAt(0);
                startWorkVisuals(hasTutorialToShow(false));
                playCue();
                if (!buildingStates_.empty()) {
                    const NameId look = buildingStates_[buildingStates_.size() - 1];
                    setChildrenState(look, nullptr, 1);
                    visualRoot()->setState(look, nullptr, NameId());
                }
            }
            break;
        case OnRoadState::Working:
            workStep(e);
            break;
        case OnRoadState::CycleDone:
            if (buildingStates_.size() == 1) {
                buildingStates_.clear();
                onRoadState_ = OnRoadState::Finishing;
            } else {
                releaseWorkers(false);
                if (spawnResource_ && !spawnMode_) spawnRemaining(true);
                if (!buildingStates_.empty()) buildingStates_.erase(buildingStates_.size() - 1);
                onRoadState_ = OnRoadState::Available;
                showHoverState();
            }
            break;
        case OnRoadState::BuildOrdered:
            if (presentWorkerCount(workerKind()) >= workersNeeded_) {
                onRoadState_ = OnRoadState::BuildStarting;
                startWorkVisuals(false);
            }
            break;
        case OnRoadState::BuildStarting:
            onRoadState_ = OnRoadState::Building;
            break;
        case OnRoadState::Building:
            workProgress_ = saturated(static_cast<s64>(workProgress_) + e);
            // A build waits for its tutorial only while the location still
            // has one to show; one shown already (the first tutorial of the
            // free demonstration) holds up no later build.
            if (workProgress_ > workTotal_ && !hasTutorialToShow(false)) onRoadState_ = OnRoadState::BuildDone;
            break;
        case OnRoadState::BuildDone: {
            const bool first = !firstTutorialShown_ && !firstTutorialFileName_.empty();
            const bool second = !tutorialShown_ && !tutorialFileName_.empty();
            if (first) {
                firstTutorialShown_ = true;
            } else if (second) {
                tutorialShown_ = true;
            }
            if ((firstTutorialShown_ && !hasBuildCost()) || tutorialShown_ || (!first && !second)) {
                onRoadState_ = OnRoadState::Finishing;
            } else {
                // The free demonstration is over: the paid build comes next.
                onRoadState_ = OnRoadState::Available;
                showHoverState();
                setChildrenState(names::level::Normal(), nullptr, 1);
                if (!buildWorkerKind_.empty() && !previousWorkerKind_.empty()) {
                    const NameId kind = buildWorkerKind_;
                    buildWorkerKind_ = previousWorkerKind_;
                    previousWorkerKind_ = kind;
                }
                releaseWorkers(false);
                if (!buildWorkerKind_.empty() && !previousWorkerKind_.empty()) {
                    buildWorkerKind_ = previousWorkerKind_;
                    previousWorkerKind_ = NameId();
                }
            }
            break;
        }
        case OnRoadState::Finishing:
            complete(true);
            if (infiniteMode_) {
                setEnabled(true);
                setCanBeHit(true);
                onRoadState_ = OnRoadState::Respawning;
            }
            if (sendBuildStateOnLevel_ && levelScene_) {
                stringc look("OnBuild");
                look.append(name_.str());
                levelScene_->setChildrenState(NameId(look), nullptr, 2);
            }
            break;
        case OnRoadState::Respawning:
            if (infiniteMode_) {
                respawnTimer_ = saturated(static_cast<s64>(respawnTimer_) + e);
                const s32 rewind = config_ ? config_->rewindTime() : 0;
                if (respawnTimer_ >= rewind) {
                    if (BaseProgressBarNode* bar = respawnBar()) bar->setVisible(false);
                    respawn();
                } else if (BaseProgressBarNode* bar = respawnBar()) {
                    bar->setValue(static_cast<f32>(respawnTimer_) / static_cast<f32>(rewind));
                }
            }
            break;
        case OnRoadState::Built:
            fadeStep(e);
            // A collected pile has nothing more to do once it has faded: it
            // leaves the timers rather than tick until the level goes.
            if (isResourcePile() && (hidden_ || !config_ || !config_->hideAfterBuilt())) return false;
            break;
        default:
            break;
    }
    return true;
}

void GOnRoadLocationNode::dropIfDue(s32 left) {
    if (!spawnMode_) return;
    const s32 drops = dropCount();
    const s32 containers = containerCount();
    const s32 l = left < 0 ? -left : left;
    if (drops <= containers || l >= drops - containers) dropContainers();
}

void GOnRoadLocationNode::workStep(s32 e) {
    s32 scaled = e;
    if (levelDescription_) {
        const f64 t = std::trunc(static_cast<f64>(e) * static_cast<f64>(levelDescription_->modifiers().onRoadTimeM));
        if (t > 0.0) scaled = t >= 2147483647.0 ? 2147483647 : static_cast<s32>(t);
    }
    workProgress_ = saturated(static_cast<s64>(workProgress_) + scaled);
    if (actionTimer_ != -1) actionTimer_ = saturated(static_cast<s64>(actionTimer_) + scaled);
    if (BaseProgressBarNode* bar = progressBar()) {
        if (workTotal_ != 0) {
            bar->setValue(static_cast<f32>(workProgress_) / static_cast<f32>(workTotal_));
            bar->setVisible(true);
        }
    }
    const s32 actions = static_cast<s32>(actionStates_.size());
    const s32 left = dropCount() - actions - dropsDoneCount_;
    const s32 l = left < 0 ? -left : left;

    if (actionTimer_ >= actionDuration_ && actionRunning_) {
        ++actionIndex_;
        if (left > 0 && actions > 0) {
            setChildrenState(names::level::Press(), nullptr, 1);
        } else {
            dropIfDue(left);
            if (l < actions) setChildrenState(actionStates_[static_cast<u32>(l)], &actionStateFallback, 1);
        }
        actionDuration_ = actionTimeAt(actionIndex_);
        actionRunning_ = actionDuration_ != 0;
        ++dropsDoneCount_;
        actionTimer_ = 0;
    }

    if (workProgress_ >= loopEnd_) {
        loopEnd_ = saturated(static_cast<s64>(loopEnd_) + animTimeAt(loopIndex_));
        const s32 count = actionTimeCount();
        const s32 index = actionIndex_ < count ? actionIndex_ : count - 1;
        if (workTotal_ - workProgress_ >= actionTimeAt(index)) startWorkVisuals(hasTutorialToShow(false));
        if (actionRunning_) {
            dropIfDue(left);
            if (left > 0 || l >= actions) {
                setChildrenState(names::level::Press(), nullptr, 1);
            } else {
                setChildrenState(actionStates_[static_cast<u32>(l)], &actionStateFallback, 1);
            }
            ++dropsDoneCount_;
        }
        actionIndex_ = 0;
        actionTimer_ = 0;
        actionDuration_ = actionTimeAt(0);
        ++loopIndex_;
        actionRunning_ = true;
    }

    if (static_cast<s64>(workProgress_) + kCueStopAheadMs >= workTotal_ && config_ && config_->buildingSoundCue().empty()) {
        stopCue();
    }
    if (workProgress_ >= workTotal_) {
        activatePending_ = true;
        onRoadState_ = OnRoadState::CycleDone;
        if (BaseProgressBarNode* bar = progressBar()) bar->setVisible(false);
    }
}

}  // namespace game
