// The stagecoach: the passengers it brings or moves, their pacing, the
// crossing sound and the arrival of the player's character.
#include "game/level/objects/dilizhans_node.h"

#include "engine/audio/sound_cue.h"
#include "engine/audio/sound_manager.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/level_description.h"
#include "game/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/level/level_globals.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/worker_node.h"
#include "game/level/tasks/task_kinds.h"
#include "game/rules/level_objective.h"

namespace game {

GDilizhansNode::GDilizhansNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager,
                               GGameLevelScene* levelScene)
    : BaseNode(key, parent, sceneManager), levelScene_(levelScene) {}

// The held cue plays on to its end.
GDilizhansNode::~GDilizhansNode() { cue_ = nullptr; }

const EventMap& GDilizhansNode::getEventMap() {
    // Built on the first call and shared by all stagecoaches; the base class's handlers stay in
    // the map.
    static const EventMap eventMap = extendEventMap(
        BaseNode::getEventMap(), {{GameEventId::PlayerArrived, &eventHandler<&GDilizhansNode::onPlayerArrived>}});
    return eventMap;
}

SoundCue* GDilizhansNode::cue() const { return cue_.get(); }

void GDilizhansNode::start(GBuildingNode* office, const vector3d& position) {
    target_ = office;
    startPosition_ = position;
    if (office) office->setTickEnabled(true);
    if (levelScene_ && levelScene_->levelDescription()) {
        for (const PersonageCount& personage : levelScene_->levelDescription()->initPersonages()) {
            // A personage listed with a count of 0 doesn't count as present.
            if (personage.count <= 0) continue;
            if (personage.kind == names::level::CharacterTroll1()) hasTroll_ = true;
            if (personage.kind == names::level::CharacterWizard1()) hasWizard_ = true;
        }
    }
    spawnPassenger(names::Player1());
    // The player's character leaves at once and the others follow from step, the wizard before the
    // troll. Without a wizard the troll's turn comes first; it is set even when there is no troll,
    // because that turn is what ends the timer.
    if (hasWizard_) {
        wizardPending_ = true;
    } else {
        trollPending_ = true;
    }
    playTravelCue();
}

void GDilizhansNode::startTransfer(GBuildingNode* toOffice, GMajorOfficeNode* fromOffice) {
    target_ = toOffice;
    sourceOffice_ = fromOffice;
    if (toOffice) toOffice->setTickEnabled(true);
    if (fromOffice) {
        // Both kinds are looked up before the first transfer takes anyone out of the source
        // office.
        hasTroll_ = fromOffice->hasWorkerKind(names::level::CharacterTroll1());
        hasWizard_ = fromOffice->hasWorkerKind(names::level::CharacterWizard1());
        fromOffice->transferWorkers(toOffice, names::Player1());
        if (hasWizard_) {
            wizardPending_ = true;
        } else {
            trollPending_ = true;
        }
    }
    playTravelCue();
}

void GDilizhansNode::spawnPassenger(NameId kind) {
    if (!levelScene_) return;
    BaseNode* layer = levelScene_->effectsLayer();
    RefHandle<GWorkerNode> worker = makeRef<GWorkerNode>(ResourceKey(), layer, levelScene_->getSceneManager());
    if (ObjectsConfiguration* objects = levelScene_->objectsConfiguration()) {
        worker->setWorkerConfig(objects->findWorker(kind));
    }
    worker->setKind(kind);
    worker->setTemplateName(kind);
    worker->setCanBeHit(false);
    worker->setLevelScene(levelScene_);
    // The office takes the worker over before it sets off; a target that isn't a major office is
    // still walked to, but adopts nobody.
    if (GMajorOfficeNode* office = asMajorOffice(target_)) office->adoptWorker(worker.get());
    // The worker has to stand at the start position before goTo sends it from there to the target.
    worker->setPosition(startPosition_);
    worker->goTo(target_, true);
    worker->useStagecoachSpeeds();
}

bool GDilizhansNode::step(s32 elapsedMs) {
    // -1 marks the sequence as finished; it is set after the troll's turn, and later steps do
    // nothing.
    if (timer_ == -1) return true;
    timer_ += elapsedMs;
    bool wizardTurn = false;
    // A source office means a transfer between offices, which moves existing workers; otherwise
    // new passengers are spawned at the start position.
    if (sourceOffice_) {
        if (timer_ < kTransferSpacingMs) return true;
        if (trollPending_) {
            // The troll holds back until the wizard is the last worker to have left the source
            // office. The timer isn't reset while waiting, so the test is repeated at every step.
            if (hasWizard_ && sourceOffice_->crew().lastLeftWorkerKind() != names::level::CharacterWizard1()) return true;
            sourceOffice_->transferWorkers(target_, names::level::CharacterTroll1());
            timer_ = -1;
            return true;
        }
        if (!wizardPending_) return true;
        sourceOffice_->transferWorkers(target_, names::level::CharacterWizard1());
        wizardTurn = true;
    } else {
        // The same wait applies before each passenger: the timer restarts at 0 after the wizard,
        // so the troll follows a full interval later.
        if (timer_ < levelGlobals().dilizhansStartupTimeRange) return true;
        if (trollPending_) {
            // A missing troll spawns nobody, yet the timer still ends here.
            if (hasTroll_) spawnPassenger(names::level::CharacterTroll1());
            timer_ = -1;
            return true;
        }
        if (!wizardPending_) return true;
        if (hasWizard_) spawnPassenger(names::level::CharacterWizard1());
        wizardTurn = true;
    }
    if (wizardTurn) {
        wizardPending_ = false;
        // The wizard's turn hands over to the troll's and restarts the wait between them.
        timer_ = 0;
        trollPending_ = true;
    }
    return true;
}

void GDilizhansNode::playTravelCue() {
    // The previous cue is let go first, so without a device or sound manager cue_ is left empty,
    // which onPlayerArrived checks for.
    cue_ = nullptr;
    EngineDevice* device = levelDevice();
    SoundManager* sounds = device ? device->getSoundManager() : nullptr;
    if (!sounds) return;
    cue_ = RefHandle<SoundCue>::share(sounds->playCue(names::level::HeroCrossing(), false, 0));
}

bool GDilizhansNode::onPlayerArrived(CEvent*) {
    // Holds the node until the handler returns, as the calls below may lead to its release.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (cue_) {
        // The member is emptied before the fade starts, so a second arrival finds no cue to stop.
        RefHandle<SoundCue> cue = cue_;
        cue_ = nullptr;
        (void)cue->stop(kCueFadeOutMs);
    }
    GGameLevelScene* level = levelScene_;
    if (!level) return true;
    GMajorOfficeNode* office = asMajorOffice(target_);
    GLevelObjective* objective = level->levelObjective();
    // The cast comes before the subtraction, so a count of 0 gives -1 rather than a huge unsigned
    // number. With 3 stages the last index is 2.
    const bool lastStage = objective && static_cast<s32>(objective->stageCount()) - 1 == level->clock().stageIndex();
    // On the last stage with no major office as target, the objective is updated and no arrival
    // event is sent.
    if (lastStage && !office) {
        level->clock().setNoStagecoach(true);
        (void)level->updateLevelObjective(0);
        return true;
    }
    if (level->clock().stageShowsOffice()) {
        // An office already expanded is left alone, so a repeated arrival doesn't start a second
        // expanding task.
        if (office && !office->isExpanded()) {
            RefHandle<GGameTask> task = makeRef<GGameTaskExpanding>(level, office, office->config(), 1);
            office->setState(BuildingState::Busy, task.get());
            office->setExpanded(true);
            level->setPaused(false);
        }
        return true;
    }
    level->setPaused(false);
    RefHandle<CEvent> arrived = makeRef<GEventDilizhansArrived>();
    (void)postGameEvent(level, arrived.get());
    // The target gets the same event directly, after it has been posted for the level.
    if (target_) (void)target_->handleEvent(arrived.get());
    return true;
}

}  // namespace game
