// The level scene's event map and its handlers of the stage, objective,
// place, pause and time events; the stage end, the hiding and showing of
// on-road locations and the smoke cover.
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

#include <cassert>

namespace game {

namespace {

// Name lists of content are used only when they hold more than one
// character.
bool listed(const stringw& text) { return text.size() > 1; }

// Wide text is narrowed first, so both overloads split by the same rules and their names compare
// equal.
array<NameId> namesOf(const stringw& text) { return splitNames(narrowText(text), true); }
array<NameId> namesOf(const stringc& text) { return splitNames(text, true); }

bool contains(const array<NameId>& list, NameId name) {
    for (NameId n : list) {
        if (n == name) return true;
    }
    return false;
}

// A null place is allowed: buildingTypeOf then gets a null configuration.
NameId configName(GBuildingNode* place) { return buildingTypeOf(place ? place->config() : nullptr); }

// Changes the children's state and the expanded flag together, so that what is drawn and what the
// office reports agree. The office must not be null.
void setOfficeLook(GMajorOfficeNode* office, bool expanded) {
    office->setChildrenState(expanded ? names::level::Normal() : names::level::Place(), nullptr, 2);
    office->setExpanded(expanded);
}

// Some events are answered by one of the level's parts: the requests part
// answers the requests, the clock the time stop.
GLevelRequests& partOf(GGameLevelScene& level, const GLevelRequests*) { return level.requests(); }
// The pointer argument is never read; its type alone picks the overload. A further part that
// answers events needs its own partOf here.
GStageClock& partOf(GGameLevelScene& level, const GStageClock*) { return level.clock(); }

// Left without a body, so a handler that is not a member taking one event pointer and returning
// bool fails to compile.
template <class>
struct PartOperation;
// Takes a handler's type apart. For &GStageClock::onTimeStopRequest, PartType is GStageClock and
// EventType is the class its parameter points to.
template <class Part, class Event>
struct PartOperation<bool (Part::*)(Event*)> {
    using PartType = Part;
    using EventType = Event;
};

// Makes one plain function for each handler named in the event map, with the receiver and event
// arguments the map calls it with. The part and event types come from the handler itself, so an
// entry names nothing but the method.
template <auto Method>
bool partHandler(EventReceiver* receiver, CEvent* event) {
    using Part = typename PartOperation<decltype(Method)>::PartType;
    using Event = typename PartOperation<decltype(Method)>::EventType;
    // The cast below checks nothing. In builds with asserts on, this stops an event id paired with
    // a handler for another event class.
    assert(event->isKindOf(Event::kTypeId) && "event map entry names the wrong event class");
    Part& part = partOf(*static_cast<GGameLevelScene*>(receiver), static_cast<const Part*>(nullptr));
    return (part.*Method)(static_cast<Event*>(event));
}

}  // namespace

const EventMap& GGameLevelScene::getEventMap() {
    // Built on the first call and then shared by all level scenes, so the entries must not depend
    // on one level's state. The part is looked up from the receiver when an event comes.
    static const EventMap eventMap = extendEventMap(
        ControlNode::getEventMap(),
        {
            {EventId::SceneNavigationFinished, &eventHandler<&GGameLevelScene::onNavigationFinished>},
            {EventId::SceneNavigationStarted, &eventHandler<&GGameLevelScene::onNavigationStarted>},
            {EventId::SceneControlClickStarted, &eventHandler<&GGameLevelScene::onIgnoredEvent>},
            {EventId::SceneControlHoverGained, &eventHandler<&GGameLevelScene::onIgnoredEvent>},
            {EventId::SceneControlHoverLost, &eventHandler<&GGameLevelScene::onIgnoredEvent>},
            {EventId::SceneControlFocusGained, &eventHandler<&GGameLevelScene::onIgnoredEvent>},
            {EventId::SceneControlFocusLost, &eventHandler<&GGameLevelScene::onIgnoredEvent>},
            {EventId::SceneControlClicked, &eventHandler<&GGameLevelScene::onClicked>},
            {GameEventId::ObjectivesChecked, &eventHandler<&GGameLevelScene::onObjectivesChecked>},
            {GameEventId::StageActivated, &eventHandler<&GGameLevelScene::onStageActivated>},
            {GameEventId::StageGroupStarted, &eventHandler<&GGameLevelScene::onStageGroupStarted>},
            {GameEventId::StageComplete, &eventHandler<&GGameLevelScene::onStageComplete>},
            {GameEventId::GroupActivated, &eventHandler<&GGameLevelScene::onGroupActivated>},
            {GameEventId::GroupComplete, &eventHandler<&GGameLevelScene::onGroupComplete>},
            {GameEventId::ObjectiveActivated, &eventHandler<&GGameLevelScene::onIgnoredEvent>},
            {GameEventId::TutorialFinished, &eventHandler<&GGameLevelScene::onIgnoredEvent>},
            {GameEventId::ObjectiveComplete, &eventHandler<&GGameLevelScene::onObjectiveComplete>},
            {GameEventId::PressClickClosed, &eventHandler<&GGameLevelScene::onProductionStart>},
            {GameEventId::BuildingCompleted, &eventHandler<&GGameLevelScene::onBuildingCompleted>},
            {GameEventId::OnRoadLocationCompleted, &eventHandler<&GGameLevelScene::onLocationCompleted>},
            {GameEventId::BuildingRepaired, &eventHandler<&GGameLevelScene::onBuildingRepaired>},
            {GameEventId::FirePutOut, &eventHandler<&GGameLevelScene::onFirePutOut>},
            {GameEventId::DilizhansArrived, &eventHandler<&GGameLevelScene::onStagecoachArrived>},
            {GameEventId::MajorOfficeCompressed, &eventHandler<&GGameLevelScene::onOfficeCompressed>},
            {GameEventId::BrokenBuildingRequest, &partHandler<&GLevelRequests::onBrokenBuildingRequest>},
            {GameEventId::ResourcesRequest, &partHandler<&GLevelRequests::onResourcesRequest>},
            {GameEventId::PauseRequest, &eventHandler<&GGameLevelScene::onPauseRequest>},
            {GameEventId::TimeStopRequest, &partHandler<&GStageClock::onTimeStopRequest>},
            {GameEventId::LevelModifierRequest, &partHandler<&GLevelRequests::onLevelModifierRequest>},
            {GameEventId::BuildingsQuery, &partHandler<&GLevelRequests::onBuildingsQuery>},
            {GameEventId::FireBuildingRequest, &partHandler<&GLevelRequests::onFireBuildingRequest>},
        });
    return eventMap;
}

// ---- Stages and groups ----

bool GGameLevelScene::onStageActivated(GEventStageActivated* ev) {
    // Holds the level until the handler returns, because the calls below run code of other nodes
    // while members are still to be read.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    clock_.activateStage(ev->isFirstStage, ev->compressMajorOffice, ev->expandingMajorOffice);

    // Both the list and the state must be given. Only the locations named in the list change; the
    // others keep their state.
    if (!ev->preStartOnRoadLocations.empty() && !ev->preStartState.empty()) {
        auto enter = [&](GOnRoadLocationNode* location) {
            if (contains(ev->preStartOnRoadLocations, location->getName())) location->setState(ev->preStartState, nullptr, NameId());
        };
        layout_.forEachLocation(enter);
    }

    // Stage index -1 means that no stage has been set up yet. Together with the last-scene flag it
    // marks a start that takes no stagecoach ride.
    const bool restart = clock_.stageIndex() == -1 && isLevelLastScene_;
    bool coachComing = false;
    if (restart) {
        // Takes the place of the ride: the arrival event leads to onStagecoachArrived, so the
        // arrival flag the objectives read is still set.
        RefHandle<CEvent> arrived = makeRef<GEventDilizhansArrived>();
        (void)postGameEvent(this, arrived.get());
    } else {
        coachComing = spawnStagecoach(ev->buildingsGroup);
    }

    // Done before the active list is cleared and refilled below, so that the buildings of the
    // group being left lose their ticks and clicks. Ticks stay on only while the index is -1.
    // Click-through buildings keep their hit setting.
    for (GBuildingNode* building : layout_.currentBuildings()) {
        building->setTickEnabled(clock_.stageIndex() == -1);
        if (!building->isClickThrough()) building->setCanBeHit(false);
    }
    layout_.clearActiveBuildings();
    // The common group is activated first and for every stage; the stage's own group is then added
    // to it.
    if (levelDescription_ && !levelDescription_->commonBuildingGroup().empty()) {
        layout_.activateGroup(levelDescription_->commonBuildingGroup());
    }
    if (!ev->buildingsGroup.empty()) {
        layout_.activateGroup(ev->buildingsGroup);
        auto group = layout_.buildingGroups().find(ev->buildingsGroup);
        if (!group.atEnd()) {
            for (GBuildingNode* building : group->value) {
                GMajorOfficeNode* office = asMajorOffice(building);
                if (!office) continue;
                // Read before the next line replaces it, since the workers must come from the
                // office that was current until now.
                GMajorOfficeNode* previous = layout_.currentMajorOffice();
                layout_.setCurrentMajorOffice(office);
                if (ev->isFirstStage) {
                    // Only the first stage brings the level's workers in. Later stages move the
                    // same people from office to office, so adding them again would raise their
                    // number.
                    if (levelDescription_ && levelDescription_->workerCount() > 0) {
                        office->addLevelWorkers(levelDescription_->workerCount());
                    }
                } else if (previous && previous != office) {
                    // Skipped when the stage keeps its office, which would otherwise take workers
                    // from itself. With offices A and B in one group and P before them, A takes
                    // from P, then B takes from A and stays current.
                    office->takeWorkersFrom(previous);
                }
                office->refreshWorkerCounter();
            }
        }
    }

    // An office that is to expand during the stage starts in its small look, and any other starts
    // expanded. A restart forces the expanded look even when the stage asks for expanding.
    if (GMajorOfficeNode* office = layout_.currentMajorOffice()) setOfficeLook(office, !ev->expandingMajorOffice || restart);

    // The world changes state last, when groups, office and workers are in place. A stage without
    // a name neither pauses the level nor changes the world's state.
    if (!ev->name.empty() && worldRoot_) {
        // The level waits for the stagecoach; a stage that goes on without
        // one has nothing that would end the wait.
        if (!restart && coachComing) clock_.setPaused(true);
        worldRoot_->setState(ev->name, nullptr, NameId());
    }
    return false;
}

bool GGameLevelScene::onStageGroupStarted(GEventStageGroupStarted* ev) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // Every state end on the scene node repeats the stage's start signal:
    // setting the stage up again would reset its stock to the stage's
    // initial resources, take away its piles and forget a requested end.
    if (!clock_.setUpStage(ev->stageIndex)) return false;
    // Clears the ended flag and collects leftover piles before the stock is set below, so that the
    // stage's initial amounts have the last word.
    endStage(false);
    // Gives back the clicks that onStageActivated took away; click-through buildings are left out
    // in both places.
    for (GBuildingNode* building : layout_.currentBuildings()) {
        if (!building->isClickThrough()) building->setCanBeHit(true);
    }
    clock_.setStageLimits(ev->stageIndex, ev->timeMs, ev->withoutTime, ev->craftGnome, ev->notUpgradePlaces);
    // Must come before collectStageItems below, which is handed this place. The lookup can give
    // null when no location has the name.
    clock_.setStagePlace(layout_.findLocationByName(ev->craftGnome));

    // A location that manages another may keep it locked. The managed one is disabled here and
    // enabled again in onLocationCompleted, when its manager is done. Both places test the same
    // lock flag and must stay in step.
    auto lockManaged = [this](GOnRoadLocationNode* location) {
        if (!listed(location->appearance().managedOnRoad) || !location->appearance().lockRoadForManaged) return;
        if (GBuildingNode* managed = layout_.findLocationByName(nameOf(location->appearance().managedOnRoad))) managed->setEnabled(false);
    };
    layout_.forEachLocation(lockManaged);
    layout_.dropStagePiles();
    stock_.collectStageItems(clock_.stagePlace());
    if (ev->initResources) {
        // Amounts are set, not added: with 7 in stock and an initial 10, the stage starts with 10.
        // Resources the map does not name are left alone.
        for (auto it = ev->initResources->begin(); it != ev->initResources->end(); ++it) stock_.setAmount(it->key, it->value);
    }
    layout_.updateSmokeCover();
    (void)updateLevelObjective(0);
    // Sent after the stock and the objective are up to date, so that listeners from the level
    // upward read the new stage's amounts.
    RefHandle<CEvent> changed = makeRef<GEventAvailabilityChanged>();
    (void)routeToParent(RouteMode::SelfThenUp, changed.get());
    return false;
}

bool GGameLevelScene::onStageComplete(GEventStageComplete* ev) {
    // Without a level description the stage clock counts as on.
    clock_.completeStage(ev->timeMs, !levelDescription_ || levelDescription_->isClockOn());
    return false;
}

bool GGameLevelScene::onGroupActivated(GEventGroupActivated* ev) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    clock_.setActiveGroup(ev->groupIndex);
    // Hiding comes before showing, so a location named by both ends with the show.
    layout_.hideLocations(ev->objectsToHide);
    layout_.showLocationGroups(ev->appearGroup);
    stock_.setGroupItems(namesOf(ev->collectedItems));
    // The stage-complete group starts the completion phase.
    clock_.setCompletionPhase(ev->isStageCompleteGroup);
    if (clock_.isCompletionPhase()) {
        GMajorOfficeNode* office = layout_.currentMajorOffice();
        // The office is made ready to compress before the buildings are closed. A level without a
        // current office still goes through the rest of the phase.
        if (office) {
            office->setCompressAllowed(true);
            office->setArrivalPending(true);
        }
        for (GBuildingNode* building : layout_.currentBuildings()) {
            // Buildings stop ticking once none of their default workers is present. The office
            // goes on, and so does the destination point. A building with workers still there
            // keeps ticking until onObjectivesChecked finds it empty.
            if (asMajorOffice(building)) continue;
            if (building->crew().presentDefaultCount() == 0 && building->getName() != names::level::DestinationPoint()) {
                building->setTickEnabled(false);
            }
        }
        // From here the stage takes no more clicks on its buildings. Unlike at a stage's start,
        // click-through buildings and the office are included.
        for (GBuildingNode* building : layout_.currentBuildings()) building->setCanBeHit(false);
        // Placed after the loop, so that the loop cannot undo a hit setting the office makes for
        // its compress state.
        if (office) office->showCompressState(true);
    }
    // Random events run on the timer manager of the scene that owns the level, which may differ
    // from the level's own.
    if (ev->randomEvents) ev->randomEvents->start(this, owningTimerManager());
    return false;
}

bool GGameLevelScene::onGroupComplete(CEvent*) {
    clock_.setCompletionPhase(false);
    stock_.clearGroupRecords();
    return false;
}

// Finishes what onGroupActivated began: at each objective check, buildings whose workers have left
// since then stop ticking. Outside the completion phase nothing happens.
bool GGameLevelScene::onObjectivesChecked(CEvent*) {
    if (!clock_.isCompletionPhase()) return false;
    for (GBuildingNode* building : layout_.currentBuildings()) {
        if (asMajorOffice(building) || !building->isTickEnabled()) continue;
        if (building->crew().presentDefaultCount() == 0 && building->getName() != names::level::DestinationPoint()) {
            building->setTickEnabled(false);
        }
    }
    return false;
}

bool GGameLevelScene::onObjectiveComplete(GEventObjectiveComplete* ev) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // This one objective marks the player's end of the stage: random events are suspended and the
    // level's modifiers reset before the office is dealt with.
    if (ev->name == names::UserStageCompleteObjective()) {
        setRandomEventsSuspended(true);
        if (levelDescription_) levelDescription_->modifiers().reset();
        // There are two ways to the compressed flag. With compressing, the office turns busy with
        // a task and onOfficeCompressed sets the flag later. Without it, the flag is set here at
        // once.
        if (clock_.stageCompressesOffice()) {
            if (GMajorOfficeNode* office = layout_.currentMajorOffice()) {
                RefHandle<GGameTask> task = makeRef<GGameTaskCompressing>(this, office, office->config(), 1);
                office->setState(BuildingState::Busy, task.get());
            }
        } else {
            clock_.setOfficeCompressed(true);
            // True on the last stage only: with 3 stages the last index is 2, and 2 + 1 equals 3.
            // The count is cast to signed because the index can be -1. onOfficeCompressed makes
            // the same test for stages that compress.
            if (levelObjective_ && clock_.stageIndex() + 1 == static_cast<s32>(levelObjective_->stageCount())) {
                (void)spawnStagecoach(NameId());
            }
        }
    }
    if (listed(stringw(ev->onRoadsForBuiltState.c_str()))) {
        const array<NameId> built = namesOf(ev->onRoadsForBuiltState);
        // The first pass covers the level's on-road locations and is the only one that writes
        // history.
        for (GOnRoadLocationNode* location : layout_.onRoadLocations()) {
            if (!contains(built, location->getName())) continue;
            location->setChildrenState(names::level::Built(), nullptr, 1);
            if (ev->builtToHistory) stock_.appendHistory(HistoryAction::Build, configName(location), location->getName(), 0);
        }
        // The second pass reaches the locations held in groups. It writes no history, so a
        // location found in both passes is recorded once.
        for (auto group = layout_.locationGroups().begin(); group != layout_.locationGroups().end(); ++group) {
            for (GOnRoadLocationNode* location : group->value) {
                if (contains(built, location->getName())) location->setChildrenState(names::level::Built(), nullptr, 1);
            }
        }
    }
    layout_.hideLocations(ev->objectsToHide);
    layout_.showLocationGroups(ev->appearGroup);
    // An objective without a name cannot be looked up later, so it leaves no record.
    if (!ev->name.empty()) stock_.addCompletedObjective(ev->name);
    return false;
}

bool GGameLevelScene::onProductionStart(CEvent*) {
    // Turns ticks back on for all current buildings, whether onStageActivated or the completion
    // phase stopped them.
    for (GBuildingNode* building : layout_.currentBuildings()) building->setTickEnabled(true);
    return true;
}

// ---- Places ----

bool GGameLevelScene::onBuildingCompleted(GEventBuildingCompleted* ev) {
    if (!ev->building) return true;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // The configuration sent with the event wins; the building's own is the fallback.
    const NameId type = ev->config ? ev->config->buildingType() : configName(ev->building);
    // The record is written before the objective check, because objectives read the history.
    // Checked the other way round, this building would not count until some later check.
    stock_.appendHistory(HistoryAction::Build, type, ev->building->getName(), 0);
    ev->building->setIdleTime(0);
    (void)updateLevelObjective(0);
    (void)paths_.rebuild();
    return false;
}

bool GGameLevelScene::onBuildingRepaired(GEventBuildingRepaired* ev) {
    if (!ev->building) return false;
    stock_.appendHistory(HistoryAction::Repair, configName(ev->building), ev->building->getName(), 0);
    ev->building->setIdleTime(0);
    // The building goes back to idle before the check, so objectives see it repaired both in the
    // history and in its state.
    ev->building->setState(BuildingState::Idle, nullptr);
    (void)updateLevelObjective(0);
    return false;
}

bool GGameLevelScene::onFirePutOut(GEventFirePutOut* ev) {
    if (!ev->building) return false;
    // Putting out a fire only adds a record; the building's state and idle time are not touched
    // here, unlike after a repair.
    stock_.appendHistory(HistoryAction::PutOutFire, configName(ev->building), ev->building->getName(), 0);
    (void)updateLevelObjective(0);
    return false;
}

bool GGameLevelScene::onLocationCompleted(GEventOnRoadLocationCompleted* ev) {
    GOnRoadLocationNode* location = ev->location;
    if (!location) return true;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // The location is still read near the end of the handler, after hiding, showing and completing
    // others may have let go of it.
    RefHandle<BaseNode> keepLocation = RefHandle<BaseNode>::share(location);
    const NameId type = ev->config ? ev->config->name() : configName(location);
    // Gives 0 for a resource the event does not carry. With 5 gold and no materials, the history
    // gets a gold record of 5 and then the build record, but none for materials.
    auto yield = [&ev](NameId resource) {
        auto it = ev->resources.find(resource);
        return it.atEnd() ? 0 : it->value;
    };
    if (yield(names::Materials()) > 0) {
        stock_.appendHistory(HistoryAction::TakeOnRoadMaterials, type, location->getName(), yield(names::Materials()));
    }
    if (yield(names::Gold()) > 0) stock_.appendHistory(HistoryAction::TakeGold, type, location->getName(), yield(names::Gold()));
    // Written for every completed location, piles included, whatever it yielded.
    stock_.appendHistory(HistoryAction::Build, type, location->getName(), 0);
    layout_.hideLocations(location->appearance().objectsToHide);
    layout_.showLocationGroups(location->appearance().appearGroupName);
    if (listed(location->appearance().managedOnRoad)) {
        GOnRoadLocationNode* managed = layout_.findLocationByName(nameOf(location->appearance().managedOnRoad));
        // A location never completes itself again, nor one already done:
        // either would come back here without end.
        if (managed && managed != location && managed->onRoadState() != OnRoadState::Finished) {
            // Completing the managed location leads back into this handler for that location, so
            // chains are worked through one inside the other. The lock set at the stage's start is
            // lifted only after the call returns.
            managed->complete(true);
            if (location->appearance().lockRoadForManaged) managed->setEnabled(true);
        }
    }
    // Modifiers are applied before the availability event and the objective check, so both work
    // with the new values.
    requests_.applyLevelModifiers();
    postAvailabilityChanged();
    (void)updateLevelObjective(0);
    // Collecting a pile opens no road, so the paths and the layout stay as they are. Any other
    // location can change where characters may walk.
    if (!location->isResourcePile()) {
        (void)paths_.rebuild();
        layout_.markChanged();
    }
    layout_.updateSmokeCover();
    return false;
}

bool GGameLevelScene::onStagecoachArrived(CEvent*) {
    // The clock's input flag doubles as the sign that the stagecoach has arrived:
    // isStagecoachArrived reads it, so it must be set before the check below.
    clock_.setInputEnabled(true);
    (void)updateLevelObjective(0);
    return false;
}

bool GGameLevelScene::onOfficeCompressed(CEvent*) {
    // Set before the check, because objectives wait on this flag through isMajorOfficeCompressed.
    clock_.setOfficeCompressed(true);
    (void)updateLevelObjective(0);
    // After the last stage a stagecoach is called with an empty group name, since no next group is
    // waiting for it.
    if (levelObjective_ && clock_.stageIndex() + 1 == static_cast<s32>(levelObjective_->stageCount())) (void)spawnStagecoach(NameId());
    return true;
}

// ---- Pause and time ----

bool GGameLevelScene::onPauseRequest(GEventPauseRequest* ev) {
    clock_.setPaused(ev->pause);
    clock_.lockPause(ev->pause);
    if (levelDescription_) {
        // Random events are suspended apart from the clock, as they keep their own state in the
        // level description.
        if (RandomEvents* events = levelDescription_->randomEvents()) events->setSuspended(ev->pause);
    }
    // The qualified call takes the base class's timer manager for the level itself, not the owning
    // scene's, so only timers on that manager stop and start with the pause.
    if (CTimerManager* timers = SceneNode::getTimerManager()) timers->setRunning(!ev->pause);
    return false;
}


// ---- Stage end and modifiers ----

void GGameLevelScene::endStage(bool ended) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    clock_.setStageEnded(ended);
    if (ended) {
        RefHandle<CEvent> requested = makeRef<GEventStageEndRequested>();
        // The level gets the event first, and it is passed on to the tree only when no handler
        // there took it.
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
    // Handles are gathered first and collected afterwards, because collecting can change the list
    // being walked or release a pile. With 3 piles of which 2 were laid by the scene file, a
    // stage's end takes all 3 and a stage's start only the third.
    for (GOnRoadLocationNode* pile : layout_.resourcePiles()) {
        if (ended || !layout_.isLaidPile(pile)) piles.push_back(RefHandle<GOnRoadLocationNode>::share(pile));
    }
    for (const RefHandle<GOnRoadLocationNode>& pile : piles) {
        // Tested just before each collect, since collecting one pile may have finished or disabled
        // another. Disabled and finished piles are passed over.
        if (pile->isEnabled() && pile->onRoadState() != OnRoadState::Finished) pile->collect();
    }
    // Finished production is gathered from all places on both paths, at a stage's start as well as
    // at its end.
    for (GBuildingNode* place : layout_.places()) place->production().collectFinishedPiles();
    if (ended && levelDescription_) {
        // Modifiers kept for the end of a stage change the description first; applyLevelModifiers
        // then brings the level in line with it. Empty entries are skipped.
        for (const RefHandle<LevelModifier>& modifier : levelGlobals().endStageModifiers) {
            if (modifier) modifier->apply(*levelDescription_);
        }
    }
    requests_.applyLevelModifiers();
    (void)updateLevelObjective(0);
}

}  // namespace game
