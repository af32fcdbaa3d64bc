// The game's events (category 4096, ids 4096 to 4148): the kinds, every
// concrete class with its payload, and the one way a game event is posted.
// Each class answers isKindOf for its own id, 4096 and 0 (the requests also
// for 4130). Payloads are copied in at construction; the plain pointers
// among them (places, workers, objectives, configuration records) are not
// counted references: their objects belong to the level and outlive the
// delivery.
#pragma once

#include "engine/core/array.h"
#include "engine/core/engine_events.h"
#include "engine/core/event.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/string_types.h"
#include "engine/core/vector.h"
#include "game/base/text_lists.h"

namespace game {

using namespace ::kyr;

// Forward declarations are enough because the payloads hold only pointers to these types. A
// receiver that looks inside one must include its header itself.
class GBuildingNode;
class GBuildingConfig;
class GObjective;
class GOnRoadLocationNode;
class GWorkerNode;
class RandomEvents;

namespace GameEventId {
// Unscoped, so that an id converts to u32 by itself where isKindOf or a template argument wants
// one; the surrounding namespace keeps the short names apart from others.
enum : u32 {
    Game = 4096,  // every game event is a kind of it; also the level-complete event's id
    // Equal to Game, so isKindOf(LevelComplete) is true for all game events and cannot pick out
    // the end of a level. A switch that has both names as cases does not compile.
    LevelComplete = 4096,
    ObjectivesChecked = 4097,
    StageActivated = 4098,
    StageGroupStarted = 4099,
    StageComplete = 4100,
    GroupActivated = 4101,
    GroupComplete = 4102,
    ObjectiveActivated = 4103,
    ObjectiveComplete = 4104,
    ObjectiveShown = 4105,
    PressClickClosed = 4107,
    StageEndRequested = 4108,
    AvailabilityChanged = 4110,
    StockChanged = 4111,
    WorkersDispatched = 4113,
    ResourcesProduced = 4114,  // no part of the game posts it; tutorial actions wait for it
    WorkerArrived = 4116,
    PlayerArrived = 4117,
    WorkerLeft = 4119,
    BuildingCompleted = 4120,
    OnRoadLocationCompleted = 4121,
    NoItemsToCraft = 4122,
    RandomResourceAppeared = 4125,
    BuildingRepaired = 4126,
    FirePutOut = 4127,
    DilizhansArrived = 4128,
    MajorOfficeCompressed = 4129,
    Request = 4130,  // the kind of every random-event request
    BrokenBuildingRequest = 4131,
    ResourcesRequest = 4133,
    PauseRequest = 4134,
    TimeStopRequest = 4135,
    ObjectiveTutorialRequest = 4136,
    LevelModifierRequest = 4137,
    BuildingsQuery = 4138,
    FireBuildingRequest = 4141,
    TutorialFinished = 4142,
    InventoryItemHovered = 4143,
    InventoryItemUnhovered = 4144,
    InventoryClicked = 4145,
    HoleDarkeningEntered = 4146,
    HoleDarkeningLeft = 4147,
    TutorialHintShown = 4148,
};
}  // namespace GameEventId

// The kind of every game event: category 4096, kind id 4096.
class GEventGame : public CEvent {
public:
    // The id as a constant of the class, for code that has the type but no object to ask.
    static constexpr u32 kTypeId = GameEventId::Game;
    u32 typeId() const override { return GameEventId::Game; }
    // Each level of the hierarchy answers for its own id and passes other ids to its parent. This
    // is the step that makes a game event answer to 4096 before CEvent is asked.
    bool isKindOf(u32 id) const override { return id == GameEventId::Game || CEvent::isKindOf(id); }

protected:
    // Protected, so that a bare GEventGame cannot be made; it exists only as the base of a
    // concrete event, and the category is set here once for all of them.
    GEventGame() : CEvent(EventCategory::Game) {}
    // Protected, so that outside code cannot delete an event through a GEventGame pointer; its
    // life ends with its last counted reference.
    ~GEventGame() override = default;
};

// Derive concrete game events as GameEvent<id> (or GameEvent<id, GEventRequest>).
template <u32 Id, class Parent = GEventGame>
using GameEvent = EventKind<Id, Parent>;

// The kind of the random-event requests (4130).
class GEventRequest : public GameEvent<GameEventId::Request> {
protected:
    // Protected like the base: only derived requests can be made. A receiver can catch the
    // broken-building, fire and resources requests with a single isKindOf(4130). The pause,
    // time-stop, objective-tutorial and level-modifier requests do not derive from this class
    // despite their names, so that test misses them.
    GEventRequest() = default;
};

// Offers the event to target's handleEvent and, when that does not take it,
// routes it from target up to the root (route mode 3). The caller keeps its
// own reference and releases it afterwards. True when somebody handled it.
bool postGameEvent(EventReceiver* target, CEvent* event);

// Makes an event of class E from the arguments, posts it as postGameEvent
// does and releases it.
template <class E, class... Args>
bool postNewGameEvent(EventReceiver* target, Args&&... args) {
    // The cast forwards each argument as it was given, so temporaries stay movable. The handle is
    // the only reference made here and is dropped on return. An event whose fields are to be read
    // after delivery, such as GEventBuildingsQuery, therefore has to be made by the caller and
    // sent with postGameEvent.
    RefHandle<CEvent> event = makeRef<E>(static_cast<Args&&>(args)...);
    return postGameEvent(target, event.get());
}

// ---- Objectives ----

class GEventLevelComplete : public GEventGame {
public:
    // Derives from GEventGame directly and overrides nothing, so its typeId stays 4096, the id it
    // shares with the general kind. Called without an argument it reports success; a failed level
    // must pass false.
    explicit GEventLevelComplete(bool success_ = true) : success(success_) {}
    bool success;
};

// Carries no payload: the id is the whole message, and a receiver that needs details has to get
// them elsewhere.
class GEventObjectivesChecked : public GameEvent<GameEventId::ObjectivesChecked> {};

class GEventStageActivated : public GameEvent<GameEventId::StageActivated> {
public:
    // The three flags stand side by side, so swapping two of them at a call still compiles; check
    // them against this order. Nothing here stops expandingMajorOffice_ and compressMajorOffice_
    // from both being true.
    GEventStageActivated(NameId name_, NameId buildingsGroup_, bool isFirstStage_, bool expandingMajorOffice_,
                         bool compressMajorOffice_, const array<NameId>& preStartOnRoadLocations_,
                         NameId preStartState_)
        : name(name_),
          buildingsGroup(buildingsGroup_),
          isFirstStage(isFirstStage_),
          expandingMajorOffice(expandingMajorOffice_),
          compressMajorOffice(compressMajorOffice_),
          preStartOnRoadLocations(preStartOnRoadLocations_),
          preStartState(preStartState_) {}
    NameId name;
    NameId buildingsGroup;
    bool isFirstStage;
    bool expandingMajorOffice;
    bool compressMajorOffice;
    // A full copy, so the sender's list may change during delivery without affecting receivers.
    array<NameId> preStartOnRoadLocations;
    NameId preStartState;
};

class GEventStageGroupStarted : public GameEvent<GameEventId::StageGroupStarted> {
public:
    // Everything is copied except initResources_, where only the address is kept. A receiver that
    // wants the amounts after the delivery has to copy the map itself. The pointer is not tested
    // for null here.
    GEventStageGroupStarted(NameId name_, const map<NameId, s32>* initResources_, s32 stageIndex_, s32 timeMs_,
                            bool withoutTime_, NameId craftGnome_, const array<NameId>& notUpgradePlaces_)
        : name(name_),
          initResources(initResources_),
          stageIndex(stageIndex_),
          timeMs(timeMs_),
          withoutTime(withoutTime_),
          craftGnome(craftGnome_),
          notUpgradePlaces(notUpgradePlaces_) {}
    NameId name;
    const map<NameId, s32>* initResources;  // the stage's own map, not a copy
    s32 stageIndex;
    s32 timeMs;
    // Travels beside timeMs and is not encoded in it; the constructor does not tie the two
    // together, so a receiver has to look at both.
    bool withoutTime;
    NameId craftGnome;
    array<NameId> notUpgradePlaces;
};

class GEventStageComplete : public GameEvent<GameEventId::StageComplete> {
public:
    // Two s32 values follow the name, index first and time second; the compiler does not notice if
    // they are swapped.
    GEventStageComplete(NameId name_, s32 stageIndex_, s32 timeMs_)
        : name(name_), stageIndex(stageIndex_), timeMs(timeMs_) {}
    NameId name;
    s32 stageIndex;
    s32 timeMs;
};

class GEventGroupActivated : public GameEvent<GameEventId::GroupActivated> {
public:
    // Four of the parameters are stringw, and the first three of them are adjacent, so a wrong
    // order compiles without complaint. The texts are carried as they come: the event neither
    // splits nor checks them, and that work is left to the receiver.
    GEventGroupActivated(NameId name_, s32 groupIndex_, const stringw& objectsToHide_, const stringw& appearGroup_,
                         const stringw& tutorialFile_, RandomEvents* randomEvents_, const stringw& collectedItems_,
                         bool lockHideCraftOnTimer_, bool isStageCompleteGroup_)
        : name(name_),
          groupIndex(groupIndex_),
          objectsToHide(objectsToHide_),
          appearGroup(appearGroup_),
          tutorialFile(tutorialFile_),
          randomEvents(randomEvents_),
          collectedItems(collectedItems_),
          lockHideCraftOnTimer(lockHideCraftOnTimer_),
          isStageCompleteGroup(isStageCompleteGroup_) {}
    NameId name;
    s32 groupIndex;
    stringw objectsToHide;
    stringw appearGroup;
    stringw tutorialFile;
    RandomEvents* randomEvents;  // the group's own list, not a copy
    stringw collectedItems;
    bool lockHideCraftOnTimer;
    bool isStageCompleteGroup;
};

class GEventGroupComplete : public GameEvent<GameEventId::GroupComplete> {
public:
    // Repeats the flag that GEventGroupActivated carries, so a receiver can tell this kind of
    // group at its end without remembering its start.
    GEventGroupComplete(NameId name_, bool isStageCompleteGroup_)
        : name(name_), isStageCompleteGroup(isStageCompleteGroup_) {}
    NameId name;
    bool isStageCompleteGroup;
};

class GEventObjectiveActivated : public GameEvent<GameEventId::ObjectiveActivated> {
public:
    // The name is copied next to the plain pointer, so a receiver can match an objective by name
    // without touching the object, and can keep the name after the delivery, when the pointer may
    // no longer be valid.
    GEventObjectiveActivated(GObjective* objective_, NameId name_) : objective(objective_), name(name_) {}
    GObjective* objective;
    NameId name;
};

class GEventObjectiveComplete : public GameEvent<GameEventId::ObjectiveComplete> {
public:
    // The first four texts are all stringw and can be swapped unnoticed. onRoadsForBuiltState_ is
    // the 8-bit stringc, and it separates the two flags.
    GEventObjectiveComplete(GObjective* objective_, NameId name_, const stringw& objectsToHide_,
                            const stringw& appearGroup_, const stringw& completeTutorial_,
                            const stringw& collectedItems_, bool lockHideCraftOnTimer_,
                            const stringc& onRoadsForBuiltState_, bool builtToHistory_)
        : objective(objective_),
          name(name_),
          objectsToHide(objectsToHide_),
          appearGroup(appearGroup_),
          completeTutorial(completeTutorial_),
          collectedItems(collectedItems_),
          lockHideCraftOnTimer(lockHideCraftOnTimer_),
          onRoadsForBuiltState(onRoadsForBuiltState_),
          builtToHistory(builtToHistory_) {}
    GObjective* objective;
    NameId name;
    stringw objectsToHide;
    stringw appearGroup;
    stringw completeTutorial;
    stringw collectedItems;
    bool lockHideCraftOnTimer;
    stringc onRoadsForBuiltState;
    bool builtToHistory;
};

class GEventObjectiveShown : public GameEvent<GameEventId::ObjectiveShown> {
public:
    // Has the same payload as GEventObjectiveActivated but is an unrelated class, so the id must
    // be tested before the event is cast to either.
    GEventObjectiveShown(GObjective* objective_, NameId name_) : objective(objective_), name(name_) {}
    GObjective* objective;
    NameId name;
};

class GEventObjectiveTutorialRequest : public GameEvent<GameEventId::ObjectiveTutorialRequest> {
public:
    // Explicit, so that a plain string is not turned into an event by accident. Only the text
    // travels; the objective it belongs to is not named.
    explicit GEventObjectiveTutorialRequest(const stringw& completeTutorial_) : completeTutorial(completeTutorial_) {}
    stringw completeTutorial;
};

// ---- Level world ----

class GEventPressClickClosed : public GameEvent<GameEventId::PressClickClosed> {};
class GEventStageEndRequested : public GameEvent<GameEventId::StageEndRequested> {};
class GEventAvailabilityChanged : public GameEvent<GameEventId::AvailabilityChanged> {};

class GEventStockChanged : public GameEvent<GameEventId::StockChanged> {
public:
    // The map is copied, so the sender may clear or reuse its own at once. The entries are
    // differences and not totals: a stock that goes from 10 to 7 is reported as -3, and a receiver
    // that shows totals has to add it to what it had.
    explicit GEventStockChanged(const map<NameId, s32>& changes_) : changes(changes_) {}
    map<NameId, s32> changes;  // resource name to the amount it changed by
};

class GEventWorkersDispatched : public GameEvent<GameEventId::WorkersDispatched> {
public:
    explicit GEventWorkersDispatched(NameId kind_) : kind(kind_) {}
    NameId kind;
};

// A place produced its resources. Nothing posts it yet; a tutorial action
// that waits for it matches the place.
class GEventResourcesProduced : public GameEvent<GameEventId::ResourcesProduced> {
public:
    explicit GEventResourcesProduced(GBuildingNode* place_) : place(place_) {}
    GBuildingNode* place;
};

class GEventWorkerArrived : public GameEvent<GameEventId::WorkerArrived> {
public:
    // Both pointers are uncounted. A receiver that stores them for later must drop them before the
    // level releases the place or the worker.
    GEventWorkerArrived(GBuildingNode* place_, GWorkerNode* worker_) : place(place_), worker(worker_) {}
    GBuildingNode* place;
    GWorkerNode* worker;
};

class GEventPlayerArrived : public GameEvent<GameEventId::PlayerArrived> {};

class GEventWorkerLeft : public GameEvent<GameEventId::WorkerLeft> {
public:
    // The payload matches GEventWorkerArrived, yet the classes are not related; code that handles
    // both has to cast each one by its own id.
    GEventWorkerLeft(GBuildingNode* place_, GWorkerNode* worker_) : place(place_), worker(worker_) {}
    GBuildingNode* place;
    GWorkerNode* worker;
};

class GEventBuildingCompleted : public GameEvent<GameEventId::BuildingCompleted> {
public:
    // The configuration travels with the building, so a receiver need not ask the building which
    // one was meant. It is const because receivers only read the record.
    GEventBuildingCompleted(GBuildingNode* building_, const GBuildingConfig* config_)
        : building(building_), config(config_) {}
    GBuildingNode* building;
    const GBuildingConfig* config;  // the configuration that was built
};

class GEventOnRoadLocationCompleted : public GameEvent<GameEventId::OnRoadLocationCompleted> {
public:
    // The location and the configuration go as pointers but the resources as a copy, so the
    // amounts from the start of the work stay readable even if the location has changed its own by
    // completion. A receiver must test config before using it.
    GEventOnRoadLocationCompleted(GOnRoadLocationNode* location_, const GBuildingConfig* config_,
                                  const map<NameId, s32>& resources_)
        : location(location_), config(config_), resources(resources_) {}
    GOnRoadLocationNode* location;
    const GBuildingConfig* config;  // may be null
    map<NameId, s32> resources;     // the location's resources at work start
};

class GEventNoItemsToCraft : public GameEvent<GameEventId::NoItemsToCraft> {};

class GEventRandomResourceAppeared : public GameEvent<GameEventId::RandomResourceAppeared> {
public:
    // Names the resource but no amount, so a receiver that needs a number has to get it from the
    // building.
    GEventRandomResourceAppeared(GBuildingNode* building_, NameId resource_) : building(building_), resource(resource_) {}
    GBuildingNode* building;
    NameId resource;
};

class GEventBuildingRepaired : public GameEvent<GameEventId::BuildingRepaired> {
public:
    // Repair and putting out a fire carry the same single pointer but have separate ids, so a
    // receiver waiting for one is not set off by the other.
    explicit GEventBuildingRepaired(GBuildingNode* building_) : building(building_) {}
    GBuildingNode* building;
};

class GEventFirePutOut : public GameEvent<GameEventId::FirePutOut> {
public:
    explicit GEventFirePutOut(GBuildingNode* building_) : building(building_) {}
    GBuildingNode* building;
};

class GEventDilizhansArrived : public GameEvent<GameEventId::DilizhansArrived> {};
class GEventMajorOfficeCompressed : public GameEvent<GameEventId::MajorOfficeCompressed> {};

// ---- Requests ----

class GEventBrokenBuildingRequest : public GameEvent<GameEventId::BrokenBuildingRequest, GEventRequest> {
public:
    // Both lists are copied, so the sender may be gone by the time they are read. An empty list
    // sets no limit: one building type with no place names means that type at every place, and two
    // empty lists leave the whole level open.
    GEventBrokenBuildingRequest(const array<NameId>& buildingTypes_, const array<NameId>& placeNames_)
        : buildingTypes(buildingTypes_), placeNames(placeNames_) {}
    array<NameId> buildingTypes;  // empty: every building type
    array<NameId> placeNames;     // empty: every place
};

class GEventFireBuildingRequest : public GameEvent<GameEventId::FireBuildingRequest, GEventRequest> {
public:
    // Takes its arguments in the same order as GEventBrokenBuildingRequest. As both are arrays of
    // NameId, swapping them compiles and would look for types among the places.
    GEventFireBuildingRequest(const array<NameId>& buildingTypes_, const array<NameId>& placeNames_)
        : buildingTypes(buildingTypes_), placeNames(placeNames_) {}
    array<NameId> buildingTypes;
    array<NameId> placeNames;
};

class GEventResourcesRequest : public GameEvent<GameEventId::ResourcesRequest, GEventRequest> {
public:
    // Carries ranges and not finished amounts, so picking the actual numbers is left to whoever
    // handles the request. Nothing is checked here: a range whose ends are reversed is passed on
    // as it is.
    GEventResourcesRequest(const array<NameId>& buildingTypes_, const array<NameId>& placeNames_,
                           NameId templateName_, const map<NameId, IntRange>& resourceRanges_,
                           const vector2d& waitTimeRange_)
        : buildingTypes(buildingTypes_),
          placeNames(placeNames_),
          templateName(templateName_),
          resourceRanges(resourceRanges_),
          waitTimeRange(waitTimeRange_) {}
    array<NameId> buildingTypes;
    array<NameId> placeNames;
    NameId templateName;
    map<NameId, IntRange> resourceRanges;
    // Two real numbers packed in a vector as the ends of a range, not a position.
    vector2d waitTimeRange;
};

// ---- Tutorial requests and answers ----

class GEventPauseRequest : public GameEvent<GameEventId::PauseRequest> {
public:
    // One class serves both directions, so whoever posts true must later post false to resume. It
    // is a different event from GEventTimeStopRequest, and undoing one does not undo the other.
    explicit GEventPauseRequest(bool pause_) : pause(pause_) {}
    bool pause;  // true pause, false resume
};

class GEventTimeStopRequest : public GameEvent<GameEventId::TimeStopRequest> {
public:
    explicit GEventTimeStopRequest(bool stop_) : stop(stop_) {}
    bool stop;  // true stops the level clock, false lets it run
};

class GEventLevelModifierRequest : public GameEvent<GameEventId::LevelModifierRequest> {
public:
    // The value comes first and the name second, the reverse of the name-first order used by most
    // events here.
    GEventLevelModifierRequest(f32 value_, NameId modifier_) : value(value_), modifier(modifier_) {}
    f32 value;
    NameId modifier;
};

class GEventBuildingsQuery : public GameEvent<GameEventId::BuildingsQuery> {
public:
    GEventBuildingsQuery(const array<NameId>& buildingTypes_, const array<NameId>& placeNames_)
        : buildingTypes(buildingTypes_), placeNames(placeNames_) {}
    array<NameId> buildingTypes;
    array<NameId> placeNames;
    // The event object is also the way back: the sender keeps its reference, posts the query and
    // then reads this field. It starts as false, so a query that nobody took looks like a negative
    // answer; the result of postGameEvent tells the two apart.
    bool answer = false;  // set by the level
};

class GEventTutorialFinished : public GameEvent<GameEventId::TutorialFinished> {};

class GEventTutorialHintShown : public GameEvent<GameEventId::TutorialHintShown> {
public:
    explicit GEventTutorialHintShown(bool showMapButton_) : showMapButton(showMapButton_) {}
    bool showMapButton;
};

// ---- Widgets ----

class GEventInventoryItemHovered : public GameEvent<GameEventId::InventoryItemHovered> {
public:
    // The slot is an uncounted pointer while the item name is a copy, so the name is the part that
    // may be kept.
    GEventInventoryItemHovered(BaseNode* slot_, NameId item_) : slot(slot_), item(item_) {}
    BaseNode* slot;
    NameId item;
};

// Does not say which slot was left. A receiver that needs it has to remember the slot from the
// last GEventInventoryItemHovered.
class GEventInventoryItemUnhovered : public GameEvent<GameEventId::InventoryItemUnhovered> {};
class GEventInventoryClicked : public GameEvent<GameEventId::InventoryClicked> {};

class GEventHoleDarkeningEntered : public GameEvent<GameEventId::HoleDarkeningEntered> {
public:
    // Carries the hole as a plain BaseNode, so a receiver that needs more than the base offers has
    // to find the concrete type itself.
    explicit GEventHoleDarkeningEntered(BaseNode* hole_) : hole(hole_) {}
    BaseNode* hole;
};

class GEventHoleDarkeningLeft : public GameEvent<GameEventId::HoleDarkeningLeft> {
public:
    // Unlike the inventory's unhover event, this one names its node, so with several holes a
    // receiver can match each leaving to its entering by comparing pointers.
    explicit GEventHoleDarkeningLeft(BaseNode* hole_) : hole(hole_) {}
    BaseNode* hole;
};

}  // namespace game
