// The level scene's event map and its handlers of the stage, objective,
// place, pause and time events; the stage end, the level modifiers, the
// hiding and showing of on-road locations and the smoke cover.
#include "game/level/game_level_scene.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/logger.h"
#include "engine/nodes/polygon_node.h"
#include "engine/scene/node_state.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/base/text_lists.h"
#include "game/config/building_config.h"
#include "game/config/objects_configuration.h"
#include "game/level/level_globals.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/tasks/task_kinds.h"
#include "game/rules/level_objective.h"
#include "game/rules/random_events.h"

namespace game {

namespace {

// Name lists of content are used only when they hold more than one
// character.
bool listed(const stringw& text) { return text.size() > 1; }

array<NameId> namesOf(const stringw& text) { return splitNames(narrowText(text), true); }
array<NameId> namesOf(const stringc& text) { return splitNames(text, true); }

bool contains(const array<NameId>& list, NameId name) {
    for (NameId n : list) {
        if (n == name) return true;
    }
    return false;
}

NameId configName(GBuildingNode* place) { return buildingTypeOf(place ? place->config() : nullptr); }

}  // namespace

const EventMap& GGameLevelScene::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        ControlNode::getEventMap(),
        {
            {EventId::SceneNavigationFinished, &eventHandler<&GGameLevelScene::onNavigationFinished>},
            {EventId::SceneNavigationStarted, &eventHandler<&GGameLevelScene::onNavigationStarted>},
            {EventId::SceneControlClickStarted, &eventHandler<&GGameLevelScene::onClickStarted>},
            {EventId::SceneControlHoverGained, &eventHandler<&GGameLevelScene::onHoverGained>},
            {EventId::SceneControlHoverLost, &eventHandler<&GGameLevelScene::onHoverLost>},
            {EventId::SceneControlFocusGained, &eventHandler<&GGameLevelScene::onFocusGained>},
            {EventId::SceneControlFocusLost, &eventHandler<&GGameLevelScene::onFocusLost>},
            {EventId::SceneControlClicked, &eventHandler<&GGameLevelScene::onClicked>},
            {GameEventId::ObjectivesChecked, &eventHandler<&GGameLevelScene::onObjectivesChecked>},
            {GameEventId::StageActivated, &eventHandler<&GGameLevelScene::onStageActivated>},
            {GameEventId::StageGroupStarted, &eventHandler<&GGameLevelScene::onStageGroupStarted>},
            {GameEventId::StageComplete, &eventHandler<&GGameLevelScene::onStageComplete>},
            {GameEventId::GroupActivated, &eventHandler<&GGameLevelScene::onGroupActivated>},
            {GameEventId::GroupComplete, &eventHandler<&GGameLevelScene::onGroupComplete>},
            {GameEventId::ObjectiveActivated, &eventHandler<&GGameLevelScene::onIgnoredGameEvent>},
            {GameEventId::TutorialFinished, &eventHandler<&GGameLevelScene::onIgnoredGameEvent>},
            {GameEventId::ObjectiveComplete, &eventHandler<&GGameLevelScene::onObjectiveComplete>},
            {GameEventId::PressClickClosed, &eventHandler<&GGameLevelScene::onProductionStart>},
            {GameEventId::BuildingCompleted, &eventHandler<&GGameLevelScene::onBuildingCompleted>},
            {GameEventId::OnRoadLocationCompleted, &eventHandler<&GGameLevelScene::onLocationCompleted>},
            {GameEventId::BuildingRepaired, &eventHandler<&GGameLevelScene::onBuildingRepaired>},
            {GameEventId::FirePutOut, &eventHandler<&GGameLevelScene::onFirePutOut>},
            {GameEventId::DilizhansArrived, &eventHandler<&GGameLevelScene::onStagecoachArrived>},
            {GameEventId::MajorOfficeCompressed, &eventHandler<&GGameLevelScene::onOfficeCompressed>},
            {GameEventId::BrokenBuildingRequest, &eventHandler<&GGameLevelScene::onBrokenBuildingRequest>},
            {GameEventId::ResourcesRequest, &eventHandler<&GGameLevelScene::onResourcesRequest>},
            {GameEventId::PauseRequest, &eventHandler<&GGameLevelScene::onPauseRequest>},
            {GameEventId::TimeStopRequest, &eventHandler<&GGameLevelScene::onTimeStopRequest>},
            {GameEventId::LevelModifierRequest, &eventHandler<&GGameLevelScene::onLevelModifierRequest>},
            {GameEventId::BuildingsQuery, &eventHandler<&GGameLevelScene::onBuildingsQuery>},
            {GameEventId::FireBuildingRequest, &eventHandler<&GGameLevelScene::onFireBuildingRequest>},
        });
    return eventMap;
}

// ---- Stages and groups ----

bool GGameLevelScene::onStageActivated(GEventStageActivated* ev) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (ev->isFirstStage) stageStarted_ = true;
    stageSetUp_ = false;
    inputEnabled_ = false;
    officeCompressed_ = false;
    stageElapsed_ = 0;
    stageCompressesOffice_ = ev->compressMajorOffice;
    stageShowsOffice_ = ev->expandingMajorOffice;

    if (!ev->preStartOnRoadLocations.empty() && !ev->preStartState.empty()) {
        auto enter = [&](GOnRoadLocationNode* location) {
            if (contains(ev->preStartOnRoadLocations, location->getName())) location->setState(ev->preStartState, nullptr, NameId());
        };
        for (GOnRoadLocationNode* location : onRoadLocations_) enter(location);
        for (auto group = locationGroups_.begin(); group != locationGroups_.end(); ++group) {
            for (GOnRoadLocationNode* location : group->value) enter(location);
        }
    }

    const bool restart = stageIndex_ == -1 && isLevelLastScene_;
    bool coachComing = false;
    if (restart) {
        RefHandle<CEvent> arrived = makeRef<GEventDilizhansArrived>();
        (void)postGameEvent(this, arrived.get());
    } else {
        coachComing = spawnStagecoach(ev->buildingsGroup);
    }

    for (GBuildingNode* building : currentBuildings()) {
        building->setTickEnabled(stageIndex_ == -1);
        if (!building->isClickThrough()) building->setCanBeHit(false);
    }
    activeBuildings_.clear();
    if (levelDescription_ && !levelDescription_->commonBuildingGroup().empty()) {
        auto common = buildingGroups_.find(levelDescription_->commonBuildingGroup());
        if (!common.atEnd()) {
            for (GBuildingNode* building : common->value) activeBuildings_.push_back(building);
        }
    }
    if (!ev->buildingsGroup.empty()) {
        auto group = buildingGroups_.find(ev->buildingsGroup);
        if (!group.atEnd()) {
            for (GBuildingNode* building : group->value) {
                activeBuildings_.push_back(building);
                GMajorOfficeNode* office = asMajorOffice(building);
                if (!office) continue;
                GMajorOfficeNode* previous = currentMajorOffice_;
                currentMajorOffice_ = office;
                if (ev->isFirstStage) {
                    if (levelDescription_ && levelDescription_->workerCount() > 0) {
                        office->addLevelWorkers(levelDescription_->workerCount());
                    }
                } else if (previous && previous != office) {
                    office->takeWorkersFrom(previous);
                }
                office->refreshWorkerCounter();
            }
        }
    }

    if (currentMajorOffice_) setOfficeLook(currentMajorOffice_, !ev->expandingMajorOffice || restart);

    if (!ev->name.empty() && worldRoot_) {
        // The level waits for the stagecoach; a stage that goes on without
        // one has nothing that would end the wait.
        if (!restart && coachComing) paused_ = true;
        worldRoot_->setState(ev->name, nullptr, NameId());
    }
    return false;
}

void GGameLevelScene::setOfficeLook(GMajorOfficeNode* office, bool expanded) {
    office->setChildrenState(expanded ? names::level::Normal() : names::level::Place(), nullptr, 2);
    office->setExpanded(expanded);
}

bool GGameLevelScene::onStageGroupStarted(GEventStageGroupStarted* ev) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // Every state end on the scene node repeats the stage's start signal:
    // setting the stage up again would reset its stock to the stage's
    // initial resources, take away its piles and forget a requested end.
    if (stageSetUp_ && stageIndex_ == ev->stageIndex) return false;
    stageSetUp_ = true;
    stageStarted_ = true;
    endStage(false);
    for (GBuildingNode* building : currentBuildings()) {
        if (!building->isClickThrough()) building->setCanBeHit(true);
    }
    stageIndex_ = ev->stageIndex;
    stageTimeLimit_ = ev->timeMs;
    stageWithoutTime_ = ev->withoutTime;
    stagePlaceName_ = ev->craftGnome;
    stageNameList_ = ev->notUpgradePlaces;
    stagePlace_ = findPlaceByName(stagePlaceName_);

    auto lockManaged = [this](GOnRoadLocationNode* location) {
        if (!listed(location->appearance().managedOnRoad) || !location->appearance().lockRoadForManaged) return;
        if (GBuildingNode* managed = findPlaceByName(nameOf(location->appearance().managedOnRoad))) managed->setEnabled(false);
    };
    for (GOnRoadLocationNode* location : onRoadLocations_) lockManaged(location);
    for (auto group = locationGroups_.begin(); group != locationGroups_.end(); ++group) {
        for (GOnRoadLocationNode* location : group->value) lockManaged(location);
    }

    array<GOnRoadLocationNode*> piles = resourcePiles_;
    resourcePiles_.clear();
    for (GOnRoadLocationNode* pile : piles) {
        bool laid = false;
        for (GOnRoadLocationNode* content : laidPiles_) laid = laid || content == pile;
        if (laid) {
            resourcePiles_.push_back(pile);
            continue;
        }
        if (BaseNode* parent = pile->getParent()) (void)parent->removeChild(pile);
        pile->drop();
    }

    collectedItems_.clear();
    if (stagePlace_ && levelDescription_) {
        for (auto it = levelDescription_->collectedItems().begin(); it != levelDescription_->collectedItems().end(); ++it) {
            if (!stagePlace_->resources().find(it->key).atEnd()) collectedItems_[it->key] = it->value;
        }
    }
    if (ev->initResources) {
        for (auto it = ev->initResources->begin(); it != ev->initResources->end(); ++it) stock_[it->key] = it->value;
    }
    updateSmokeCover();
    (void)updateLevelObjective(0);
    RefHandle<CEvent> changed = makeRef<GEventAvailabilityChanged>();
    (void)routeToParent(RouteMode::SelfThenUp, changed.get());
    return false;
}

bool GGameLevelScene::onStageComplete(GEventStageComplete* ev) {
    stageStarted_ = false;
    bool passed = ev->timeMs >= stageElapsed_ || (levelDescription_ && !levelDescription_->isClockOn());
    if (!passed) passed = stageWithoutTime_;
    stageResults_.push_back(passed);
    return false;
}

bool GGameLevelScene::onGroupActivated(GEventGroupActivated* ev) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    activeGroupIndex_ = ev->groupIndex;
    hideLocations(ev->objectsToHide);
    showLocationGroups(ev->appearGroup);
    groupNames_ = namesOf(ev->collectedItems);
    completionPhase_ = ev->isStageCompleteGroup;
    if (completionPhase_) {
        if (currentMajorOffice_) {
            currentMajorOffice_->setCompressAllowed(true);
            currentMajorOffice_->setArrivalPending(true);
        }
        for (GBuildingNode* building : currentBuildings()) {
            if (asMajorOffice(building)) continue;
            if (building->presentDefaultWorkerCount() == 0 && building->getName() != names::level::DestinationPoint()) {
                building->setTickEnabled(false);
            }
        }
        for (GBuildingNode* building : currentBuildings()) building->setCanBeHit(false);
        if (currentMajorOffice_) currentMajorOffice_->showCompressState(true);
    }
    startGenerators(ev->randomEvents);
    return false;
}

void GGameLevelScene::startGenerators(RandomEvents* events) {
    if (events) events->start(this, owningTimerManager());
}

bool GGameLevelScene::onGroupComplete(CEvent*) {
    completionPhase_ = false;
    history_.clear();
    craftedCounts_.clear();
    return false;
}

bool GGameLevelScene::onObjectivesChecked(CEvent*) {
    if (!completionPhase_) return false;
    for (GBuildingNode* building : currentBuildings()) {
        if (asMajorOffice(building) || !building->isTickEnabled()) continue;
        if (building->presentDefaultWorkerCount() == 0 && building->getName() != names::level::DestinationPoint()) {
            building->setTickEnabled(false);
        }
    }
    return false;
}

bool GGameLevelScene::onObjectiveComplete(GEventObjectiveComplete* ev) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (ev->name == names::UserStageCompleteObjective()) {
        setRandomEventsSuspended(true);
        if (levelDescription_) levelDescription_->modifiers().reset();
        if (stageCompressesOffice_) {
            if (GMajorOfficeNode* office = currentMajorOffice_) {
                RefHandle<GGameTask> task = makeRef<GGameTaskCompressing>(this, office, office->config(), 1);
                office->setState(BuildingState::Busy, task.get());
            }
        } else {
            officeCompressed_ = true;
            if (levelObjective_ && stageIndex_ + 1 == static_cast<s32>(levelObjective_->stageCount())) {
                (void)spawnStagecoach(NameId());
            }
        }
    }
    if (listed(stringw(ev->onRoadsForBuiltState.c_str()))) {
        const array<NameId> built = namesOf(ev->onRoadsForBuiltState);
        for (GOnRoadLocationNode* location : onRoadLocations_) {
            if (!contains(built, location->getName())) continue;
            location->setChildrenState(names::level::Built(), nullptr, 1);
            if (ev->builtToHistory) appendHistory(HistoryAction::Build, configName(location), location->getName(), 0);
        }
        for (auto group = locationGroups_.begin(); group != locationGroups_.end(); ++group) {
            for (GOnRoadLocationNode* location : group->value) {
                if (contains(built, location->getName())) location->setChildrenState(names::level::Built(), nullptr, 1);
            }
        }
    }
    hideLocations(ev->objectsToHide);
    showLocationGroups(ev->appearGroup);
    if (!ev->name.empty()) completedObjectives_.push_back(ev->name);
    return false;
}

bool GGameLevelScene::onProductionStart(CEvent*) {
    for (GBuildingNode* building : currentBuildings()) building->setTickEnabled(true);
    return true;
}

// ---- Places ----

bool GGameLevelScene::onBuildingCompleted(GEventBuildingCompleted* ev) {
    if (!ev->building) return true;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    const NameId type = ev->config ? ev->config->buildingType() : configName(ev->building);
    appendHistory(HistoryAction::Build, type, ev->building->getName(), 0);
    ev->building->setIdleTime(0);
    (void)updateLevelObjective(0);
    rebuildPathGrid();
    return false;
}

bool GGameLevelScene::onBuildingRepaired(GEventBuildingRepaired* ev) {
    if (!ev->building) return false;
    appendHistory(HistoryAction::Repair, configName(ev->building), ev->building->getName(), 0);
    ev->building->setIdleTime(0);
    ev->building->setState(BuildingState::Idle, nullptr);
    (void)updateLevelObjective(0);
    return false;
}

bool GGameLevelScene::onFirePutOut(GEventFirePutOut* ev) {
    if (!ev->building) return false;
    appendHistory(HistoryAction::PutOutFire, configName(ev->building), ev->building->getName(), 0);
    (void)updateLevelObjective(0);
    return false;
}

bool GGameLevelScene::onLocationCompleted(GEventOnRoadLocationCompleted* ev) {
    GOnRoadLocationNode* location = ev->location;
    if (!location) return true;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    RefHandle<BaseNode> keepLocation = RefHandle<BaseNode>::share(location);
    const NameId type = ev->config ? ev->config->name() : configName(location);
    auto yield = [&ev](NameId resource) {
        auto it = ev->resources.find(resource);
        return it.atEnd() ? 0 : it->value;
    };
    if (yield(names::Materials()) > 0) {
        appendHistory(HistoryAction::TakeOnRoadMaterials, type, location->getName(), yield(names::Materials()));
    }
    if (yield(names::Gold()) > 0) appendHistory(HistoryAction::TakeGold, type, location->getName(), yield(names::Gold()));
    appendHistory(HistoryAction::Build, type, location->getName(), 0);
    hideLocations(location->appearance().objectsToHide);
    showLocationGroups(location->appearance().appearGroupName);
    if (listed(location->appearance().managedOnRoad)) {
        GOnRoadLocationNode* managed = asOnRoadLocation(findPlaceByName(nameOf(location->appearance().managedOnRoad)));
        // A location never completes itself again, nor one already done:
        // either would come back here without end.
        if (managed && managed != location && managed->onRoadState() != OnRoadState::Finished) {
            managed->complete(true);
            if (location->appearance().lockRoadForManaged) managed->setEnabled(true);
        }
    }
    applyLevelModifiers();
    postAvailabilityChanged();
    (void)updateLevelObjective(0);
    if (!location->isResourcePile()) {
        rebuildPathGrid();
        placesChanged = true;
    }
    updateSmokeCover();
    return false;
}

bool GGameLevelScene::onStagecoachArrived(CEvent*) {
    inputEnabled_ = true;
    (void)updateLevelObjective(0);
    return false;
}

bool GGameLevelScene::onOfficeCompressed(CEvent*) {
    officeCompressed_ = true;
    (void)updateLevelObjective(0);
    if (levelObjective_ && stageIndex_ + 1 == static_cast<s32>(levelObjective_->stageCount())) (void)spawnStagecoach(NameId());
    return true;
}

// ---- Pause and time ----

bool GGameLevelScene::onPauseRequest(GEventPauseRequest* ev) {
    paused_ = ev->pause;
    pauseLocked_ = ev->pause;
    if (levelDescription_) {
        if (RandomEvents* events = levelDescription_->randomEvents()) events->setSuspended(ev->pause);
    }
    if (CTimerManager* timers = SceneNode::getTimerManager()) timers->setRunning(!ev->pause);
    return false;
}

bool GGameLevelScene::onTimeStopRequest(GEventTimeStopRequest* ev) {
    clockStopped_ = ev->stop;
    return false;
}

// ---- Stage end and modifiers ----

void GGameLevelScene::endStage(bool ended) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    stageEnded_ = ended;
    if (ended) {
        RefHandle<CEvent> requested = makeRef<GEventStageEndRequested>();
        if (!handleEvent(requested.get())) {
            // The workers below the level hear it; a level with a parent
            // sends it through the parent's tree, which holds the level.
            if (parent_) {
                (void)routeToParent(RouteMode::SelfThenChildren, requested.get());
            } else {
                (void)routeToChildren(RouteMode::SelfThenChildren, requested.get());
            }
        }
    }
    // The piles lying on the road at a stage end are collected, whether or
    // not an on-road location is still open. A stage's start clears the
    // flag through here too: the piles the scene file lays are the player's
    // to pick up then, not the stock's.
    std::vector<RefHandle<GOnRoadLocationNode>> piles;
    for (GOnRoadLocationNode* pile : resourcePiles_) {
        bool laid = false;
        for (GOnRoadLocationNode* content : laidPiles_) laid = laid || content == pile;
        if (ended || !laid) piles.push_back(RefHandle<GOnRoadLocationNode>::share(pile));
    }
    for (const RefHandle<GOnRoadLocationNode>& pile : piles) {
        if (pile->isEnabled() && pile->onRoadState() != OnRoadState::Finished) pile->collect();
    }
    for (GBuildingNode* place : places_) place->collectFinishedPiles();
    if (ended && levelDescription_) {
        for (const RefHandle<LevelModifier>& modifier : levelGlobals().endStageModifiers) {
            if (modifier) modifier->apply(*levelDescription_);
        }
    }
    applyLevelModifiers();
    (void)updateLevelObjective(0);
}

void GGameLevelScene::applyLevelModifiers() {
    if (!levelDescription_) return;
    LevelDescription& level = *levelDescription_;
    level.modifiers().reset();
    for (auto it = levelModifierRequests_.begin(); it != levelModifierRequests_.end(); ++it) {
        if (it->value) it->value->apply(level);
    }
    const array<GBuildingNode*> buildings = currentBuildings();
    for (GBuildingNode* building : buildings) {
        GBuildingConfig* config = building->config();
        if (!building->canProduce() || !config || config->level() == 0) continue;
        if (LevelModifierList* list = config->levelModifiers()) list->applyAll(level);
    }
    if (completionPhase_ && stageEnded_ && !officeCompressed_) {
        for (const RefHandle<LevelModifier>& modifier : levelGlobals().endStageModifiers) {
            if (modifier) modifier->apply(level);
        }
    }
    const bool canBreak = level.modifiers().canBuildingsBroke;
    const bool canBurn = level.modifiers().canBuildingsFire;
    for (GBuildingNode* building : buildings) {
        if ((!canBreak && building->state() == BuildingState::Broken) ||
            (!canBurn && building->state() == BuildingState::Burning)) {
            building->setState(BuildingState::Idle, nullptr);
        }
    }
}

// ---- On-road locations by name ----

GBuildingNode* GGameLevelScene::findPlaceByName(NameId name) const { return findLocationByName(name); }

// The stage's own locations first, then those of the location groups.
GOnRoadLocationNode* GGameLevelScene::findLocationByName(NameId name) const {
    if (name.empty()) return nullptr;
    for (GOnRoadLocationNode* location : onRoadLocations_) {
        if (location->getName() == name) return location;
    }
    for (auto group = locationGroups_.begin(); group != locationGroups_.end(); ++group) {
        for (GOnRoadLocationNode* location : group->value) {
            if (location->getName() == name) return location;
        }
    }
    return nullptr;
}

void GGameLevelScene::hideLocations(const stringw& text) {
    if (!listed(text)) return;
    for (NameId name : namesOf(text)) {
        for (GOnRoadLocationNode* location : onRoadLocations_) {
            if (location->getName() != name) continue;
            ControlNode* root = location->getTemplateRoot();
            const bool fades = location->getState(names::level::Disappear()) ||
                               (root && root->getState(names::level::Disappear()));
            if (fades) {
                location->setChildrenState(names::level::Disappear(), nullptr, 1);
                location->setEnabled(false);
            } else {
                location->setEnabled(false);
                location->setVisible(false);
            }
        }
    }
    updateSmokeCover();
}

void GGameLevelScene::showLocationGroups(const stringw& text) {
    if (!listed(text)) return;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    bool pileAppeared = false;
    for (NameId name : namesOf(text)) {
        auto group = locationGroups_.find(name);
        if (group.atEnd()) continue;
        const array<GOnRoadLocationNode*> members = group->value;
        group->value.clear();
        for (GOnRoadLocationNode* location : members) {
            location->setEnabled(true);
            location->setVisible(true);
            location->updateArrivalPoint();
            location->appear();
            if (location->isResourcePile()) {
                location->grab();
                resourcePiles_.push_back(location);
                laidPiles_.push_back(location);
                pileAppeared = true;
            } else {
                onRoadLocations_.push_back(location);
            }
        }
        auto extras = locationGroupExtras_.find(name);
        if (!extras.atEnd()) {
            for (BaseNode* extra : extras->value) {
                extra->setVisible(true);
                extra->setCanBeHit(false);
                extra->setChildrenState(names::level::Appear(), nullptr, 1);
            }
        }
    }
    if (pileAppeared) {
        if (EngineDevice* device = levelDevice()) {
            if (SoundManager* sounds = device->getSoundManager()) (void)sounds->playCue(names::level::NewResources(), false, 0);
        }
    }
    for (GOnRoadLocationNode* location : onRoadLocations_) {
        location->updateArrivalPoint();
        location->showReachable(location->isReachable());
    }
    updateSmokeCover();
}

void GGameLevelScene::updateSmokeCover() {
    struct Smoke {
        GOnRoadLocationNode* owner;
        PolygonNode* polygon;
    };
    array<Smoke> smokes;
    for (GOnRoadLocationNode* location : onRoadLocations_) {
        if (!location->isVisible() || !location->isEnabled() || location->onRoadState() == OnRoadState::Finished) continue;
        BaseNode* smoke = location->findChild(names::level::Smoke(), 1);
        if (smoke && smoke->isKindOf(NodeTypeId::Polygon)) smokes.push_back(Smoke{location, static_cast<PolygonNode*>(smoke)});
    }
    auto covered = [&smokes](GBuildingNode* place) {
        ControlNode* root = place->getTemplateRoot();
        const vector3d& size = root ? root->getBounds() : place->getBounds();
        const vector2d point(place->getPosition().X + size.X / 2.0f - place->getPivotPoint().X,
                             place->getPosition().Y + size.Y / 2.0f - place->getPivotPoint().Y);
        for (const Smoke& smoke : smokes) {
            if (smoke.owner == place) continue;
            const vector2d local(point.X - smoke.owner->getPosition().X - smoke.polygon->getPosition().X,
                                 point.Y - smoke.owner->getPosition().Y - smoke.polygon->getPosition().Y);
            if (smoke.polygon->isPointInside(local)) return true;
        }
        return false;
    };
    for (GOnRoadLocationNode* location : onRoadLocations_) {
        if (!location->isVisible() || !location->isEnabled() || location->isClickThrough()) continue;
        const bool hidden = covered(location);
        location->setCanBeHit(!hidden);
        if (!hidden) location->setClickThrough(false);
    }
    for (GBuildingNode* building : currentBuildings()) {
        if (!building->isVisible() || !building->isEnabled() || building->isClickThrough()) continue;
        building->setCanBeHit(!covered(building));
    }
}

}  // namespace game
