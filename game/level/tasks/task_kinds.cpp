// The task kinds: whom each dispatches with what cost, the looks of its
// phases and its end with the game event the level and the tutorial wait
// for. A completion takes what it needs from the task before it clears the
// place's task: that release may end the task's life.
#include "game/level/tasks/task_kinds.h"

#include "engine/nodes/progress_bar_node.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/config/level_description.h"
#include "game/level/game_level_scene.h"
#include "game/level/level_globals.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/wgrid_node.h"

namespace game {

namespace {

// The class names of the task kinds, each answered by its className.
constexpr const c16* kTaskKindNames[] = {u"GGameTaskBuilding", u"GGameTaskRepair", u"GGameTaskCapture",
                                         u"GGameTaskCompressing", u"GGameTaskExpanding"};

}  // namespace

// Each className picks its entry by a fixed position, so a new order of the array must change
// those numbers too.
NameTable taskKindNames() { return NameTable(kTaskKindNames); }

namespace {

// Without a level or its description the default NameId comes back, and GGameTaskCapture then
// counts workers of that kind.
NameId levelWorkerKind(GGameLevelScene* level) {
    LevelDescription* description = level ? level->levelDescription() : nullptr;
    return description ? description->workerKind() : NameId();
}

// The cost without the entries that name a kind of worker the office owns:
// those are workers, not stock.
map<NameId, s32> stockPart(const map<NameId, s32>& cost, const GMajorOfficeNode* office) {
    // An entry goes only when the office counts at least one worker of that name: from 50 of an
    // item and 2 of such a kind, the 50 remains. A null office keeps every entry.
    map<NameId, s32> part;
    for (auto it = cost.begin(); it != cost.end(); ++it) {
        if (office && office->workerCount(it->key) > 0) continue;
        part[it->key] = it->value;
    }
    return part;
}

}  // namespace

// ---- Building and upgrading ----

GGameTaskBuilding::GGameTaskBuilding(GGameLevelScene* level, GBuildingNode* place, GBuildingConfig* target)
    : GGameTaskServe(level, place, target) {
    GMajorOfficeNode* office = level ? level->currentMajorOffice() : nullptr;
    isOffice_ = place && place->isKindOf(GameTypeId::MajorOfficeNode);
    // Past this test level is not null either, since office can only come from it; the calls on
    // level further down rely on that.
    if (!place || !target || !office) {
        refuse();
        if (place) place->setSelected(false);
        return;
    }
    // Both figures are asked while the place still has its old configuration, and requiredWorkers_
    // is what onStartWork later takes from an office.
    requiredWorkers_ = place->buildWorkers(target);
    const map<NameId, s32> cost = place->buildCost(target);
    // The workers go before the place takes its new configuration, so that
    // a refused order leaves the place as it was.
    if (!office->dispatchWorkers(place, cost, requiredWorkers_, false, !isOffice_)) {
        refuse();
        place->setSelected(false);
        return;
    }
    place->setConfig(target);
    // An office's own upgrade takes its stock here; for any other place the last argument of
    // dispatchWorkers is true instead. The worker counts that decide which entries are left out
    // are those of the level's current office.
    if (isOffice_) level->removeResources(stockPart(cost, office));
    // Raised once the dispatch has succeeded, so a refused order leaves the flag alone; onComplete
    // lowers it.
    level->clock().setBuildingInProgress(true);
}

// This is the target record's own figure, not requiredWorkers_, which the constructor got from
// buildWorkers.
s32 GGameTaskBuilding::actionWorkers() const {
    GBuildingConfig* target = config();
    return target ? target->buildWork().workers : 0;
}

stringw GGameTaskBuilding::className() const { return stringw(kTaskKindNames[0]); }

void GGameTaskBuilding::switchLook() {
    GBuildingNode* place = this->place();
    GBuildingConfig* target = config();
    if (!place || !target) return;
    place->setVisible(true);
    place->setTemplateName(target->name());
    if (GGameLevelScene* level = this->level()) {
        // The markers move before the rebuild, so that the paths are made with them in their new
        // spots.
        place->moveMarkers(level->layout().walkGrid(), level->worldRoot());
        level->paths().rebuild();
    }
    // The old bar went with the old template.
    attachProgressBar();
    // A freshly attached bar is hidden and at 0, so it is shown again at the part of the work
    // already done instead of starting over.
    showBar(progress());
    // The characters are shown again on the office's new template, and a kind with no workers is
    // left out.
    if (GMajorOfficeNode* office = asMajorOffice(place)) {
        for (NameId kind : {names::Player1(), names::level::CharacterTroll1(), names::level::CharacterWizard1()}) {
            if (office->workerCount(kind) > 0) office->showCharacter(kind, true);
        }
    }
}

void GGameTaskBuilding::playPhase() {
    GBuildingNode* place = this->place();
    // phase_ is -1 before the first phase, so the lower bound matters as much as the upper one:
    // both keep the index inside the seven looks.
    if (!place || phase_ < 0 || phase_ >= kPhaseCount) return;
    // Phases 0 to 3 play on the old template and 4 to 6 on the new one. The switch has to come
    // before setChildrenState, or UpgradeLast1 would be set on children that the new template
    // replaces.
    if (phase_ == 4) switchLook();
    const NameId looks[kPhaseCount] = {names::office::UpgradeFirst1(), names::office::UpgradeFirst2(),
                                       names::office::UpgradeFirst3(), names::office::RepairJump(),
                                       names::office::UpgradeLast1(),  names::office::UpgradeLast2(),
                                       names::office::UpgradeLast3()};
    place->setChildrenState(looks[phase_], nullptr, 1);
}

void GGameTaskBuilding::onStartWork() {
    // Taken from the office for the length of the work; onComplete gives them back with
    // returnUpgradeWorkers. isOffice_ was settled in the constructor, so both ends choose the same
    // branch.
    if (GMajorOfficeNode* office = isOffice_ ? asMajorOffice(place()) : nullptr) office->takeUpgradeWorkers(requiredWorkers_);
}

void GGameTaskBuilding::onComplete() {
    // A step added after setState must work with these four locals and not with config_, isOffice_
    // or the getters, which belong to a task that may no longer exist.
    RefHandle<GBuildingNode> place = RefHandle<GBuildingNode>::share(this->place());
    RefHandle<GGameLevelScene> level = RefHandle<GGameLevelScene>::share(this->level());
    RefHandle<GBuildingConfig> target = config_;
    const bool office = isOffice_;
    if (!place) return;
    place->stopCue();
    place->setState(BuildingState::Idle, nullptr);
    // The task may be gone now.
    if (GMajorOfficeNode* major = office ? asMajorOffice(place.get()) : nullptr) {
        const s32 gained = target ? target->workers() : 0;
        // A missing target or a negative figure counts as 0, so finishing an upgrade adds workers
        // or leaves the number alone, but does not lower it.
        major->addLevelWorkers(gained > 0 ? gained : 0);
        major->refreshWorkerCounter();
        major->returnUpgradeWorkers();
    } else {
        place->look().refreshStarPlate(target ? target->level() : -1, true);
        place->releaseWorkers(true);
    }
    if (!level) return;
    // Lowered before the event is posted, so that a receiver of it already finds the flag down.
    level->clock().setBuildingInProgress(false);
    (void)postNewGameEvent<GEventBuildingCompleted>(level.get(), place.get(), target.get());
}

// ---- Repairing and putting out fires ----

GGameTaskRepair::GGameTaskRepair(GGameLevelScene* level, GBuildingNode* place, GBuildingConfig* config)
    : GGameTaskServe(level, place, config) {
    // Kept for the task's whole life: putsOutFire reads this copy, so the kind of work stays the
    // same even if the place's state changes meanwhile.
    stateAtStart_ = place ? place->state() : 0;
    GMajorOfficeNode* office = level ? level->currentMajorOffice() : nullptr;
    map<NameId, s32> cost;
    if (place && stateAtStart_ == BuildingState::Broken) {
        requiredWorkers_ = place->repairWorkers(config);
        cost = place->repairCost(config);
    } else if (place && stateAtStart_ == BuildingState::Burning) {
        requiredWorkers_ = place->putOutFireWorkers(config);
        cost = place->putOutFireCost(config);
        // A null config falls back to the place's own record. A repair sets no time here and keeps
        // what the base constructor left in workTime_.
        GBuildingConfig* record = config ? config : place->config();
        if (record) workTime_ = static_cast<f32>(record->putOutFireWork().time);
    } else {
        // Nothing to repair: no workers would ever be sent.
        office = nullptr;
    }
    // One refusal serves a missing level, a missing office and a place that is neither broken nor
    // burning, since the last branch clears office. It also clears it for a null place, so
    // dispatchWorkers is never reached without one.
    if (!office || !office->dispatchWorkers(place, cost, requiredWorkers_, false, true)) {
        refuse();
        if (place) place->setSelected(false);
    }
}

bool GGameTaskRepair::putsOutFire() const { return stateAtStart_ == BuildingState::Burning; }

s32 GGameTaskRepair::actionWorkers() const {
    GBuildingConfig* record = config();
    if (!record) return 0;
    return putsOutFire() ? record->putOutFireWork().workers : record->repairWork().workers;
}

stringw GGameTaskRepair::className() const { return stringw(kTaskKindNames[1]); }

void GGameTaskRepair::playPhase() {
    GBuildingNode* place = this->place();
    // A fire is put out without phase looks.
    if (!place || putsOutFire() || phase_ < 0 || phase_ >= kPhaseCount) return;
    // One look for each phase, as in GGameTaskBuilding, but the place keeps its template
    // throughout: nothing is switched at phase 4.
    const NameId looks[kPhaseCount] = {names::office::RepairFirst1(), names::office::RepairFirst2(),
                                       names::office::RepairFirst3(), names::office::RepairJump(),
                                       names::office::RepairLast1(),  names::office::RepairLast2(),
                                       names::office::RepairLast3()};
    place->setChildrenState(looks[phase_], nullptr, 1);
}

void GGameTaskRepair::onStartWork() {
    if (GBuildingNode* place = this->place()) {
        // For a fire this is the one look the task sets, because playPhase returns early for it.
        place->setChildrenState(putsOutFire() ? names::office::PutOutFire() : names::office::Repair(), nullptr, 1);
    }
}

void GGameTaskRepair::onComplete() {
    RefHandle<GBuildingNode> place = RefHandle<GBuildingNode>::share(this->place());
    RefHandle<GGameLevelScene> level = RefHandle<GGameLevelScene>::share(this->level());
    // Read before setState, after which the task's own fields may be gone; both the new state and
    // the event are chosen from this copy.
    const bool fire = putsOutFire();
    if (!place) return;
    place->releaseWorkers(true);
    place->stopCue();
    // A building whose fire is out is broken and needs a repair.
    place->setState(fire ? BuildingState::Broken : BuildingState::Idle, nullptr);
    if (!level) return;
    // After a fire the place stands in Broken, the state that makes the constructor of a new
    // GGameTaskRepair take its repair branch, so a burnt building goes through two tasks.
    if (fire) {
        (void)postNewGameEvent<GEventFirePutOut>(level.get(), place.get());
    } else {
        (void)postNewGameEvent<GEventBuildingRepaired>(level.get(), place.get());
    }
}

// ---- Capturing ----

GGameTaskCapture::GGameTaskCapture(GGameLevelScene* level, GBuildingNode* place, GBuildingConfig* config)
    : GGameTask(level, place, config) {
    state_ = Waiting;
    // One worker present is enough, whatever number captureWorkers sends: with three on their way,
    // the first to be counted ends the waiting.
    requiredWorkers_ = 1;
    GMajorOfficeNode* office = level ? level->currentMajorOffice() : nullptr;
    // The order of the tests matters: place and office are checked before the call that uses them.
    if (!place || !office || !office->dispatchWorkers(place, place->captureCost(config), place->captureWorkers(config), false, true)) {
        refuse();
    }
}

s32 GGameTaskCapture::actionWorkers() const {
    GBuildingConfig* record = config();
    return record ? record->captureWork().workers : 0;
}

stringw GGameTaskCapture::className() const { return stringw(kTaskKindNames[2]); }

bool GGameTaskCapture::onTimer(u32) {
    // Holds the task until the method returns, since setState below may make the place let go of
    // it while this code is still running.
    RefHandle<GGameTask> keepSelf = RefHandle<GGameTask>::share(this);
    GBuildingNode* place = this->place();
    // A refused task, one whose place is gone and one that is Done answer false; every other tick
    // answers true.
    if (!place || !dispatched_) return false;
    switch (state_) {
        case Waiting:
            if (place->presentWorkerCount(levelWorkerKind(level())) >= requiredWorkers_) state_ = Captured;
            return true;
        case Captured:
            // A tick moves the task on by one state at most, so Done comes two ticks after the one
            // that found the worker, about 60 ms at the 30 ms interval.
            state_ = Releasing;
            return true;
        case Releasing: {
            RefHandle<GBuildingNode> keepPlace = RefHandle<GBuildingNode>::share(place);
            // The cost the workers brought stays at the building.
            place->releaseWorkers(true);
            // Stored before setState, so that whatever the state change sets off already finds the
            // task finished.
            state_ = Done;
            place->setState(BuildingState::Idle, nullptr);
            return true;
        }
        default:
            return false;
    }
}

// ---- The office between stages ----

namespace {

// One tick of compressing or expanding; true when the work just ended.
template <class Task>
bool officeChangeStep(Task& task, s32& state, f32& elapsed, f32 duration, NameId look, s32 depth, u32 elapsedMs) {
    GBuildingNode* place = task.place();
    if (!place) return false;
    // The first tick starts the look, the bar and the sound, and its time is not counted. With a
    // duration of 3000 and ticks of 30, the work therefore ends on tick 101: one to start and a
    // hundred to run.
    if (state == OfficeTaskState::Start) {
        place->setChildrenState(look, nullptr, depth);
        state = OfficeTaskState::Running;
        if (BaseProgressBarNode* bar = task.progressBar()) bar->setVisible(true);
        place->playCue(names::office::CampSetup());
        return false;
    }
    if (state != OfficeTaskState::Running) return false;
    // The camp moves in real play time: not scaled by "BuildTimeM".
    elapsed += static_cast<f32>(elapsedMs);
    if (elapsed >= duration) {
        // From here progress() of a task with a positive duration reads 0 again, not 1, so the
        // Done state and the returned true tell of the end, not the progress.
        elapsed = 0.0f;
        task.detachProgressBar();
        // Set before the caller runs onComplete: a finish() called from there returns at once, and
        // the next onTimer answers false.
        state = OfficeTaskState::Done;
        return true;
    }
    // elapsed refers to the task's own field, so progress() already includes this tick. It is
    // below duration here, so the bar stays under 1: 750 of 3000 shows 0.25.
    if (BaseProgressBarNode* bar = task.progressBar()) bar->setValue(task.progress());
    return false;
}

stringw elapsedText(f32 elapsed) {
    stringw text;
    text.append(elapsed);
    return text;
}

}  // namespace

GGameTaskCompressing::GGameTaskCompressing(GGameLevelScene* level, GMajorOfficeNode* office, GBuildingConfig* config, s32)
    : GGameTask(level, office, config) {
    duration_ = kDurationMs;
    elapsed_ = 0.0f;
    state_ = OfficeTaskState::Start;
    // The stage's hidden objective reads the office's compressed mark.
    if (level) (void)postNewGameEvent<GEventMajorOfficeCompressed>(level);
}

f32 GGameTaskCompressing::progress() const { return duration_ > 0.0f ? elapsed_ / duration_ : 1.0f; }
stringw GGameTaskCompressing::className() const { return stringw(kTaskKindNames[3]); }
stringw GGameTaskCompressing::progressText() const { return elapsedText(elapsed_); }

bool GGameTaskCompressing::onTimer(u32 elapsedMs) {
    RefHandle<GGameTask> keepSelf = RefHandle<GGameTask>::share(this);
    if (state_ == OfficeTaskState::Done || !place()) return false;
    // state_ and elapsed_ go in by reference and the step changes them; the true it returns comes
    // once, so onComplete runs once.
    if (officeChangeStep(*this, state_, elapsed_, duration_, names::office::Compressing(), 1, elapsedMs)) onComplete();
    return true;
}

void GGameTaskCompressing::finish() {
    // A work that has ended, by its time or by an earlier call, is left alone, so the office is
    // not set to Idle a second time.
    if (state_ == OfficeTaskState::Done) return;
    // Done is marked first and setState comes last, because the task may not outlive that call and
    // no field may be touched after it.
    state_ = OfficeTaskState::Done;
    if (GBuildingNode* place = this->place()) place->setState(BuildingState::Idle, nullptr);
}

// The office stays busy: the camp has moved on.
void GGameTaskCompressing::onComplete() {
    // Stops the CampSetup sound that officeChangeStep started on the first tick.
    if (GBuildingNode* place = this->place()) place->stopCue();
}

GGameTaskExpanding::GGameTaskExpanding(GGameLevelScene* level, GMajorOfficeNode* office, GBuildingConfig* config, s32)
    : GGameTask(level, office, config) {
    // A time of 0 or less ends the work on the second tick, the first one that counts, and
    // progress() then answers 1 instead of dividing.
    duration_ = static_cast<f32>(levelGlobals().majorOfficeExpandingTime);
    elapsed_ = 0.0f;
    state_ = OfficeTaskState::Start;
}

f32 GGameTaskExpanding::progress() const { return duration_ > 0.0f ? elapsed_ / duration_ : 1.0f; }
stringw GGameTaskExpanding::className() const { return stringw(kTaskKindNames[4]); }
stringw GGameTaskExpanding::progressText() const { return elapsedText(elapsed_); }

bool GGameTaskExpanding::onTimer(u32 elapsedMs) {
    // Needed because onComplete sets the place to Idle, which may drop the task before this method
    // has returned.
    RefHandle<GGameTask> keepSelf = RefHandle<GGameTask>::share(this);
    if (state_ == OfficeTaskState::Done || !place()) return false;
    if (officeChangeStep(*this, state_, elapsed_, duration_, names::office::Expanding(), 2, elapsedMs)) onComplete();
    return true;
}

void GGameTaskExpanding::finish() {
    // An early end posts no arrival event and hands none to the office; that belongs to
    // onComplete, which this mark keeps from running later.
    if (state_ == OfficeTaskState::Done) return;
    state_ = OfficeTaskState::Done;
    if (GBuildingNode* place = this->place()) place->setState(BuildingState::Idle, nullptr);
}

void GGameTaskExpanding::onComplete() {
    // Both are held in locals because the sound and the event come after setState, when place()
    // and level() can no longer be asked.
    RefHandle<GBuildingNode> place = RefHandle<GBuildingNode>::share(this->place());
    RefHandle<GGameLevelScene> level = RefHandle<GGameLevelScene>::share(this->level());
    if (!place) return;
    place->setState(BuildingState::Idle, nullptr);
    // The task may be gone now.
    place->stopCue();
    if (!level) return;
    // The same event object is posted to the level and then handed straight to the office; the
    // handle keeps it alive for both uses.
    RefHandle<CEvent> arrived = makeRef<GEventDilizhansArrived>();
    (void)postGameEvent(level.get(), arrived.get());
    // The office frees its workers, as when the stagecoach itself arrives.
    (void)place->handleEvent(arrived.get());
}

}  // namespace game
