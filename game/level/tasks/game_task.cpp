// The task base (level, place, configuration, the bar over the place, the
// 30 ms timer) and the serve task's waiting, starting and phased work.
#include "game/level/tasks/game_task.h"

#include "engine/core/engine_events.h"
#include "engine/nodes/progress_bar_node.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/config/level_description.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/building_node.h"

#include <cmath>

namespace game {

namespace {

constexpr f64 kMaxMs = 2147483647.0;

// Whole milliseconds of a scaled step, truncated and kept in range.
s32 truncatedMs(f32 value) {
    const f64 t = std::trunc(static_cast<f64>(value));
    // NaN is the one value unequal to itself. It and values beyond the s32 range are handled
    // before the cast, whose result would be undefined for them. 30 ms at a factor of 0.75 give
    // 22.5, so 22.
    if (!(t == t)) return 0;
    if (t > kMaxMs) return 2147483647;
    if (t < -kMaxMs) return -2147483647;
    return static_cast<s32>(t);
}

TemplateCollectionNode* levelTemplates(GGameLevelScene* level) {
    BaseNode* manager = level ? level->getSceneManager() : nullptr;
    if (!manager || !manager->isKindOf(NodeTypeId::SceneManager)) return nullptr;
    return static_cast<SceneManager*>(manager)->getTemplateCollection();
}

}  // namespace

// ---- GGameTask ----

GGameTask::GGameTask(GGameLevelScene* level, GBuildingNode* place, GBuildingConfig* config)
    : level_(level), place_(place), config_(RefHandle<GBuildingConfig>::share(config)) {
    interval = kTickIntervalMs;
    if (level) {
        // The qualified call takes SceneNode's own getTimerManager, past any override. Only when
        // that yields null is the level asked for one through requestTimerManager.
        CTimerManager* timers = level->SceneNode::getTimerManager();
        setTimerManager(timers ? timers : level->requestTimerManager());
    }
    attachProgressBar();
}

GGameTask::~GGameTask() {
    detachProgressBar();
    // detachProgressBar keeps the reference to a bar of the place's own, so it is cleared here.
    progressBar_ = nullptr;
    setTimerManager(nullptr);
}

GGameLevelScene* GGameTask::level() const { return level_.get(); }
GBuildingNode* GGameTask::place() const { return place_.get(); }
GBuildingConfig* GGameTask::config() const { return config_.get(); }
BaseProgressBarNode* GGameTask::progressBar() const { return progressBar_.get(); }

stringw GGameTask::className() const { return stringw(u"GGameTask"); }

bool GGameTask::onTimer(u32) { return false; }

void GGameTask::attachProgressBar() {
    detachProgressBar();
    GBuildingNode* place = this->place();
    if (!place) return;
    BaseNode* root = place->getTemplateRoot();
    if (!root) root = place;
    BaseNode* own = root->findChild(names::office::ProgressBarOverBuilding(), 1);
    if (own && own->isKindOf(NodeTypeId::BaseProgressBar)) {
        progressBar_ = own;
        barFromTemplate_ = true;
    } else {
        barFromTemplate_ = false;
        TemplateCollectionNode* collection = levelTemplates(level());
        BaseNode* source = collection ? collection->findTemplate(names::office::ProgressBarOverBuilding()) : nullptr;
        if (source && source->isKindOf(NodeTypeId::BaseProgressBar)) {
            RefHandle<BaseNode> copy = source->clone(place);
            if (copy) {
                // Made at run time: scene files and copies of the place leave it out.
                copy->setWrittenToFiles(false);
                if (copy->isKindOf(NodeTypeId::BaseProgressBar)) progressBar_ = copy.get();
                RefHandle<CEvent> changed = makeRef<CEventSceneTemplatesChanged>(collection);
                if (!copy->handleEvent(changed.get())) (void)copy->routeToChildren(RouteMode::SelfThenChildren, changed.get());
            }
        }
    }
    if (BaseProgressBarNode* bar = progressBar()) {
        bar->setVisible(false);
        bar->setMinValue(0.0f);
        bar->setMaxValue(1.0f);
        bar->setValue(0.0f);
    }
}

void GGameTask::detachProgressBar() {
    BaseProgressBarNode* bar = progressBar();
    if (!bar) return;
    if (barFromTemplate_) {
        bar->setVisible(false);
        return;
    }
    // The handle keeps the bar alive while its parent lets go of it.
    RefHandle<BaseNode> keep = RefHandle<BaseNode>::share(bar);
    if (BaseNode* parent = bar->getParent()) (void)parent->removeChild(bar);
    progressBar_ = nullptr;
}

void GGameTask::showBar(f32 value) {
    if (BaseProgressBarNode* bar = progressBar()) {
        bar->setVisible(true);
        bar->setValue(value);
    }
}

void GGameTask::refuse() {
    // The derived tasks call this from their constructors. Their onTimer tests the mark before
    // anything else, so a tick that still arrives does no work.
    dispatched_ = false;
    detachProgressBar();
    setTimerManager(nullptr);
}

// ---- GGameTaskServe ----

GGameTaskServe::GGameTaskServe(GGameLevelScene* level, GBuildingNode* place, GBuildingConfig* config)
    : GGameTask(level, place, config) {
    if (place) place->setSelected(true);
    state_ = Waiting;
    if (place) {
        const s32 count = place->actionTimeCount();
        for (s32 i = 0; i < count; ++i) phaseTimes_.push_back(place->actionTimeAt(i));
    }
    // A place without action times gets seven zeros. Fewer than seven are filled up with the last
    // one: 400, 600 becomes 400 and six times 600. work() indexes up to entry 6, so it needs at
    // least seven.
    if (phaseTimes_.empty()) {
        for (s32 i = 0; i < kPhaseCount; ++i) phaseTimes_.push_back(0);
    }
    while (phaseTimes_.size() < static_cast<u32>(kPhaseCount)) phaseTimes_.push_back(phaseTimes_[phaseTimes_.size() - 1]);
    workTime_ = place ? static_cast<f32>(place->workTime(static_cast<s32>(phaseTimes_.size()))) : 0.0f;
    phaseLimit_ = phaseTimes_[0];
    elapsed_ = 0.0f;
}

// Not limited to 1: the work runs on for kCompletionMarginMs, so with a work time of 1000 an
// elapsed 1400 gives 1.4.
f32 GGameTaskServe::progress() const { return workTime_ > 0.0f ? elapsed_ / workTime_ : 1.0f; }

stringw GGameTaskServe::className() const { return stringw(u"GGameTaskServe"); }

stringw GGameTaskServe::progressText() const {
    stringw text;
    text.appendInt(requiredWorkers_);
    text.append(u";");
    text.append(elapsed_);
    return text;
}

f32 GGameTaskServe::buildTimeFactor() const {
    GGameLevelScene* level = this->level();
    LevelDescription* description = level ? level->levelDescription() : nullptr;
    // The factor multiplies the elapsed time, not the work time, so a larger value finishes
    // sooner: at 2 a tick of 30 ms counts as 60.
    return description ? description->modifiers().buildTimeM : 1.0f;
}

void GGameTaskServe::onComplete() {
    if (GBuildingNode* place = this->place()) place->stopCue();
}

bool GGameTaskServe::onTimer(u32 elapsedMs) {
    // Completing the work may make the place drop its task. This handle keeps the object alive
    // until the tick has returned.
    RefHandle<GGameTask> keepSelf = RefHandle<GGameTask>::share(this);
    GBuildingNode* place = this->place();
    // A place that went takes its work with it.
    if (!place || !dispatched_) return false;
    switch (state_) {
        case Waiting:
            // No work time passes while waiting or starting. A task that requires 0 workers moves
            // on at its first tick, and onStartWork follows one tick later.
            if (place->presentWorkerCount(names::Worker1()) >= requiredWorkers_) {
                state_ = Starting;
                place->startWorkVisuals(false);
                place->playCue();
            }
            return true;
        case Starting:
            onStartWork();
            state_ = Working;
            place->setSelected(false);
            showBar(progress());
            stepIndex_ = 0;
            stepEnd_ = place->animTimeAt(0);
            place->startWorkVisuals(false);
            return true;
        case Working:
            (void)work(elapsedMs);
            return true;
        // The tick that completes the work still returns true; the one after it finds Done and
        // ends here.
        default:
            return false;
    }
}

bool GGameTaskServe::work(u32 elapsedMs) {
    GBuildingNode* place = this->place();
    const f32 scaled = static_cast<f32>(elapsedMs) * buildTimeFactor();
    elapsed_ += scaled;
    // elapsed_ keeps the fractions of a tick while phaseTime_ drops them, so the two drift apart
    // when the factor is not a whole number.
    phaseTime_ += truncatedMs(scaled);

    // A phase changes only when its time is over and an animation step has ended since the last
    // check passed. A limit of -1 marks the final phase, which has no successor.
    if (phaseLimit_ >= 0 && phaseTime_ >= phaseLimit_ && stepBoundary_) {
        bool changed = false;
        // Phase 3 repeats to fill long work, and playPhase runs again on each repeat. With all
        // phase times 500 the closing part is 2000, so work of 10000 stays in phase 3 until
        // elapsed_ exceeds 8000. Short work goes from 2 straight to 4.
        if (phase_ == 2 || phase_ == 3) {
            const f32 closing = static_cast<f32>(phaseTimes_[3]) + static_cast<f32>(phaseTimes_[4]) +
                                static_cast<f32>(phaseTimes_[5]) + static_cast<f32>(phaseTimes_[6]);
            if (workTime_ < elapsed_ + closing) {
                phase_ = 4;
                phaseLimit_ = phaseTimes_[4];
            } else {
                phase_ = 3;
                phaseLimit_ = phaseTimes_[3];
            }
            changed = true;
        } else {
            const s32 next = phase_ + 1;
            if (next < kPhaseCount) {
                phase_ = next;
                // The limit comes from the entry after the new phase: entering 0 loads entry 1,
                // entering 5 loads entry 6, and entering 6 sets -1.
                phaseLimit_ = next == kPhaseCount - 1 ? -1 : phaseTimes_[static_cast<u32>(next + 1)];
                changed = true;
            }
        }
        if (changed) playPhase();
        stepBoundary_ = false;
    }

    if (place && static_cast<f32>(stepEnd_) <= elapsed_) {
        ++stepIndex_;
        // Added in 64 bits so that a long step cannot overflow before the sum is capped at the s32
        // maximum.
        const s64 end = static_cast<s64>(stepEnd_) + place->animTimeAt(stepIndex_);
        stepEnd_ = end > 2147483647 ? 2147483647 : static_cast<s32>(end);
        place->startWorkVisuals(false);
        // Phase time counts from the end of the last animation step, not from the last phase
        // change.
        phaseTime_ = 0;
        stepBoundary_ = true;
    }

    // Work of 4000 ends once elapsed_ is above 4500. State and bar are settled before onComplete,
    // since the task may be gone after it.
    if (elapsed_ > workTime_ + static_cast<f32>(kCompletionMarginMs)) {
        elapsed_ = 0.0f;
        state_ = Done;
        detachProgressBar();
        // The kind's completion normally ends the task's life: nothing of it
        // is used afterwards.
        onComplete();
        return false;
    }
    if (BaseProgressBarNode* bar = progressBar()) bar->setValue(progress());
    return true;
}

}  // namespace game
