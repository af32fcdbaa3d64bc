// The waiting tutorial actions, their event maps and the factory that reads
// them from a script.
#include "game/tutorial/tutorial_action.h"

#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "engine/nodes/base_list_node.h"
#include "engine/scene/base_node.h"
#include "engine/scene/scene_ids.h"
#include "game/base/clamped_read.h"
#include "game/base/config_xml.h"
#include "game/base/game_ids.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/tutorial/request_actions.h"
#include "game/tutorial/tutorial_script.h"

#include <iterator>

namespace game {

namespace {

// Lets tutorial actions wait for clicks, hovers, level events or elapsed time, and creates actions
// of either sort, waiting or requesting, from a script. An action's event map leads an event to a
// typed handler, which compares it with the names or indices that readXml stored and sets
// completed_ on a match. The handler's result matters as much as the match: true keeps the event
// from its target, false lets it pass, and so some actions hold back the clicks they did not ask
// for. readActions makes each action by its type and fills it before adding it to the hint.
NameId nodeName(const BaseNode* node) { return node ? node->getName() : NameId(); }

bool contains(const array<s32>& list, s32 value) {
    for (s32 entry : list) {
        if (entry == value) return true;
    }
    return false;
}

// "GoalIndex" and "HoverCount": read only when present and not empty.
void readIntIfGiven(const XmlReader& reader, const c16* attribute, s32& value) {
    const stringw& text = reader.getAttributeValue(attribute);
    // When the attribute is not given, the value the caller's field already holds stays in force
    // as the default.
    if (!text.empty()) value = parseIntW(text.c_str());
}

}  // namespace

// An empty list accepts every name. Callers for which a missing list must mean no match have to
// test for emptiness first.
bool matchesNameList(const array<NameId>& list, NameId name) {
    if (list.empty()) return true;
    for (NameId entry : list) {
        if (entry == name) return true;
    }
    return false;
}

// A place without a configuration never matches, even when both lists are empty. Otherwise both
// lists must agree, and an empty one sets no limit: with no building types and one place name, a
// building of any type at that place matches.
bool placeMatches(const GBuildingNode* place, const array<NameId>& buildings, const array<NameId>& places) {
    if (!place) return false;
    const GBuildingConfig* config = place->config();
    if (!config) return false;
    return (buildings.empty() || isOfBuildingType(config, buildings)) && matchesNameList(places, place->getName());
}

// ---- The base ----

TutorialAction::~TutorialAction() = default;

// The map is built on the first call and shared by all instances. The base adds no entries of its
// own, and derived classes extend this map with theirs.
const EventMap& TutorialAction::getEventMap() {
    static const EventMap eventMap = extendEventMap(EventReceiver::getEventMap(), {});
    return eventMap;
}

// Both routes answer false without looking at the event, so an action reacts only through its own
// event map.
bool TutorialAction::routeToParent(u32, CEvent*) { return false; }
bool TutorialAction::routeToChildren(u32, CEvent*) { return false; }
// Empty defaults let an action override just the steps it uses. A kind that needs the sink later
// must override setEventSink and store it.
void TutorialAction::setEventSink(EventReceiver*) {}
void TutorialAction::update(s32) {}
void TutorialAction::onHintCompleted() {}

// ---- Timed ----

void TutorialActionTimed::update(s32 elapsedMs) {
    // The rest can end below zero: 100 ms left and a tick of 160 ms give -60. After that it no
    // longer changes, so a test for the end must accept negative values.
    if (remaining_ > 0) remaining_ -= elapsedMs;
}

void TutorialActionTimed::readXml(const XmlReader& reader) {
    remaining_ = readClampedInt(reader, u"Time", 0, limits::kTimeMs);
}

// ---- MouseClick ----

const EventMap& TutorialActionMouseClick::getEventMap() {
    // Both click events share one handler, which is why onClicked takes the general CEvent and
    // reads nothing from it.
    static const EventMap eventMap =
        extendEventMap(TutorialAction::getEventMap(),
                       {{EventId::SceneControlClicked, &eventHandler<&TutorialActionMouseClick::onClicked>},
                        {EventId::SceneListItemClicked, &eventHandler<&TutorialActionMouseClick::onClicked>}});
    return eventMap;
}

bool TutorialActionMouseClick::onClicked(CEvent*) {
    // Any click on a control or a list item completes the action, and that very click is still
    // kept from its target.
    completed_ = true;
    return true;
}

// ---- BuildingPress ----

const EventMap& TutorialActionBuildingPress::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        TutorialAction::getEventMap(),
        {{EventId::SceneControlClicked, &eventHandler<&TutorialActionBuildingPress::onControlClicked>},
         {EventId::SceneListItemClicked, &eventHandler<&TutorialActionBuildingPress::onListItemClicked>}});
    return eventMap;
}

void TutorialActionBuildingPress::readXml(const XmlReader& reader) {
    buildings = attributeNames(reader, u"Buildings");
    places = attributeNames(reader, u"Places");
}

// Only the click that completes the action passes, so the building still reacts to it. Clicks on
// other controls, on buildings that do not match or on nothing are held back.
bool TutorialActionBuildingPress::onControlClicked(CEventSceneControlClicked* event) {
    BaseNode* node = event->control;
    // The kind test has to come before the static_cast, which makes no check at run time.
    if (!node || !node->isKindOf(GameTypeId::BuildingNode)) return true;
    const auto* building = static_cast<const GBuildingNode*>(node);
    // Unlike the place rule, a building without configuration passes an
    // empty "Buildings".
    const GBuildingConfig* config = building->config();
    const bool typeMatches = buildings.empty() || isOfBuildingType(config, buildings);
    if (!typeMatches || !matchesNameList(places, building->getName())) return true;
    completed_ = true;
    return false;
}

// A list item can never complete this action, so its click is held back without a look at the
// event.
bool TutorialActionBuildingPress::onListItemClicked(CEventSceneListItemClicked*) { return true; }

// ---- ControlPress and FreePress ----

const EventMap& TutorialActionControlPress::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        TutorialAction::getEventMap(),
        {{EventId::SceneControlClicked, &eventHandler<&TutorialActionControlPress::onControlClicked>},
         {EventId::SceneListItemClicked, &eventHandler<&TutorialActionControlPress::onListItemClicked>}});
    return eventMap;
}

void TutorialActionControlPress::readXml(const XmlReader& reader) {
    controls = attributeNames(reader, u"Controls");
    readIntIfGiven(reader, u"GoalIndex", goalIndex);
}

bool TutorialActionControlPress::onControlClicked(CEventSceneControlClicked* event) {
    // Without names nothing completes it, and every control click is kept
    // from its control.
    if (controls.empty()) return true;
    if (!matchesNameList(controls, nodeName(event->control))) return true;
    completed_ = true;
    return false;
}

// Gives two answers: decided tells whether the click came from a list node at all, the result
// whether the item is the one waited for. ControlPress needs both, since it lets an undecided
// click pass but holds back a wrong item. FreePress uses the result alone.
bool TutorialActionControlPress::listItemCompletes(CEventSceneListItemClicked* event, bool& decided) const {
    decided = false;
    BaseListNode* list = event->list;
    if (!list || !list->isKindOf(NodeTypeId::List)) return false;
    decided = true;
    const NameId listName = list->getName();
    if (listName == names::tutorial::QuestItemList()) {
        // The item's data names the quest item clicked.
        auto* data = dynamic_cast<TutorialItemData*>(list->getItemData(event->index));
        // With empty names in "Controls", any quest item that has a name completes the action,
        // unlike a control click, which then never does.
        return data && data->isKindOf(TutorialItemData::kKindId) && !data->itemName.empty() &&
               matchesNameList(controls, data->itemName);
    }
    // A goalIndex of -1 means that no goal is asked for, and the first test keeps an event index
    // of -1 from matching it. With goalIndex 2, only the item at index 2 completes the action.
    if (listName == names::tutorial::GoalList()) return goalIndex != -1 && goalIndex == event->index;
    return false;
}

bool TutorialActionControlPress::onListItemClicked(CEventSceneListItemClicked* event) {
    bool decided = false;
    const bool completes = listItemCompletes(event, decided);
    if (!decided) return false;
    if (!completes) return true;
    completed_ = true;
    return false;
}

const EventMap& TutorialActionFreePress::getEventMap() {
    // The parent's map already has entries for both clicks. They are listed again so that the
    // handlers of this class serve them, which note a match but hold nothing back.
    static const EventMap eventMap = extendEventMap(
        TutorialActionControlPress::getEventMap(),
        {{EventId::SceneControlClicked, &eventHandler<&TutorialActionFreePress::onControlClicked>},
         {EventId::SceneListItemClicked, &eventHandler<&TutorialActionFreePress::onListItemClicked>}});
    return eventMap;
}

bool TutorialActionFreePress::onControlClicked(CEventSceneControlClicked* event) {
    // The list is tested for emptiness first because matchesNameList would otherwise accept every
    // control.
    if (!controls.empty() && matchesNameList(controls, nodeName(event->control))) completed_ = true;
    return false;
}

bool TutorialActionFreePress::onListItemClicked(CEventSceneListItemClicked* event) {
    bool decided = false;
    if (listItemCompletes(event, decided)) completed_ = true;
    return false;
}

// ---- ControlHover ----

const EventMap& TutorialActionControlHover::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        TutorialAction::getEventMap(),
        {{EventId::SceneControlHoverGained, &eventHandler<&TutorialActionControlHover::onHoverGained>},
         {EventId::SceneControlClicked, &eventHandler<&TutorialActionControlHover::onClicked>},
         {EventId::SceneListItemClicked, &eventHandler<&TutorialActionControlHover::onClicked>}});
    return eventMap;
}

void TutorialActionControlHover::readXml(const XmlReader& reader) {
    controls = attributeNames(reader, u"Controls");
    // remaining_ falls once for each different listed control, so a "HoverCount" above the number
    // of different names in "Controls" can never be counted down to zero.
    readIntIfGiven(reader, u"HoverCount", remaining_);
}

bool TutorialActionControlHover::onHoverGained(CEventSceneControlHoverGained* event) {
    const NameId hovered = nodeName(event->newControl);
    for (NameId entry : controls) {
        if (entry != hovered) continue;
        bool seen = false;
        // counted_ holds the names already counted, so a second hover of a control, or a name
        // listed twice, takes nothing more off. With a count of 2, hovers over A, A and B leave 1,
        // 1 and 0.
        for (NameId done : counted_) seen = seen || done == hovered;
        if (!seen) {
            --remaining_;
            counted_.push_back(hovered);
        }
    }
    return false;
}

// Clicks are held back and bring no progress; only hovers do.
bool TutorialActionControlHover::onClicked(CEvent*) { return true; }

// ---- ListItemPress and ListItemHovered ----

const EventMap& TutorialActionListItemPress::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        TutorialAction::getEventMap(),
        {{EventId::SceneListItemClicked, &eventHandler<&TutorialActionListItemPress::onListItemClicked>},
         {EventId::SceneControlClicked, &eventHandler<&TutorialActionListItemPress::onControlClicked>}});
    return eventMap;
}

void TutorialActionListItemPress::readXml(const XmlReader& reader) {
    list = attributeName(reader, u"List");
    indices = parseIntList(reader.getAttributeValue(u"Indices"));
}

bool TutorialActionListItemPress::onListItemClicked(CEventSceneListItemClicked* event) {
    // The list's name and the index must both fit. With indices 1 and 3, a click on item 3 of the
    // named list completes the action and passes, while one on item 2 is held back. Without
    // indices, every list item click is held back.
    if (nodeName(event->list) == list && !indices.empty() && contains(indices, event->index)) {
        completed_ = true;
        return false;
    }
    return true;
}

bool TutorialActionListItemPress::onControlClicked(CEvent*) { return true; }

const EventMap& TutorialActionListItemHovered::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        TutorialAction::getEventMap(),
        {{EventId::SceneListItemHovered, &eventHandler<&TutorialActionListItemHovered::onListItemHovered>}});
    return eventMap;
}

void TutorialActionListItemHovered::readXml(const XmlReader& reader) {
    list = attributeName(reader, u"List");
    indices = parseIntList(reader.getAttributeValue(u"Indices"));
}

bool TutorialActionListItemHovered::onListItemHovered(CEventSceneListItemHovered* event) {
    // The same test as for a press, but the hover passes whatever the outcome, and this class's
    // map adds no click entries, so it holds no clicks back.
    if (nodeName(event->list) == list && !indices.empty() && contains(indices, event->index)) completed_ = true;
    return false;
}

// ---- The place kinds ----

void TutorialPlaceAction::readXml(const XmlReader& reader) {
    buildings = attributeNames(reader, u"Buildings");
    places = attributeNames(reader, u"Places");
}

// The result is false whether the place matched or not, so that handlers can return it directly
// and the level event travels on to others.
bool TutorialPlaceAction::completeAt(const GBuildingNode* place) {
    if (placeMatches(place, buildings, places)) completed_ = true;
    return false;
}

const EventMap& TutorialActionResourcesProduced::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        TutorialAction::getEventMap(),
        {{GameEventId::ResourcesProduced, &eventHandler<&TutorialActionResourcesProduced::onResourcesProduced>}});
    return eventMap;
}

bool TutorialActionResourcesProduced::onResourcesProduced(GEventResourcesProduced* event) {
    return completeAt(event->place);
}

const EventMap& TutorialActionWorkerArrived::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        TutorialAction::getEventMap(),
        {{GameEventId::WorkerArrived, &eventHandler<&TutorialActionWorkerArrived::onWorkerArrived>}});
    return eventMap;
}

bool TutorialActionWorkerArrived::onWorkerArrived(GEventWorkerArrived* event) { return completeAt(event->place); }

const EventMap& TutorialActionWorkerLeaved::getEventMap() {
    static const EventMap eventMap =
        extendEventMap(TutorialAction::getEventMap(),
                       {{GameEventId::WorkerLeft, &eventHandler<&TutorialActionWorkerLeaved::onWorkerLeft>}});
    return eventMap;
}

bool TutorialActionWorkerLeaved::onWorkerLeft(GEventWorkerLeft* event) { return completeAt(event->place); }

const EventMap& TutorialActionBuildingCompleted::getEventMap() {
    // Four kinds of level event lead to the same place test in completeWith. The click entry is
    // there only to hold clicks back while waitBuilt is set.
    static const EventMap eventMap = extendEventMap(
        TutorialAction::getEventMap(),
        {{GameEventId::BuildingCompleted, &eventHandler<&TutorialActionBuildingCompleted::onBuildingCompleted>},
         {GameEventId::OnRoadLocationCompleted, &eventHandler<&TutorialActionBuildingCompleted::onLocationCompleted>},
         {GameEventId::BuildingRepaired, &eventHandler<&TutorialActionBuildingCompleted::onBuildingRepaired>},
         {GameEventId::FirePutOut, &eventHandler<&TutorialActionBuildingCompleted::onFirePutOut>},
         {EventId::SceneControlClicked, &eventHandler<&TutorialActionBuildingCompleted::onControlClicked>}});
    return eventMap;
}

void TutorialActionBuildingCompleted::readXml(const XmlReader& reader) {
    // Without this call both lists would stay empty, and any place with a configuration would
    // complete the action.
    TutorialPlaceAction::readXml(reader);
    waitBuilt = attributeIsTrue(reader, u"WaitBuilt");
}

bool TutorialActionBuildingCompleted::completeWith(const GBuildingNode* place) {
    if (placeMatches(place, buildings, places)) {
        completed_ = true;
        // Ends the holding back of clicks in onControlClicked. A place that does not match leaves
        // the flag as it was.
        waitBuilt = false;
    }
    return false;
}

bool TutorialActionBuildingCompleted::onBuildingCompleted(GEventBuildingCompleted* event) {
    return completeWith(event->building);
}

bool TutorialActionBuildingCompleted::onLocationCompleted(GEventOnRoadLocationCompleted* event) {
    // The location is passed on as a building node, so "Buildings" and "Places" apply to it in the
    // same way.
    return completeWith(event->location);
}

bool TutorialActionBuildingCompleted::onBuildingRepaired(GEventBuildingRepaired* event) {
    return completeWith(event->building);
}

bool TutorialActionBuildingCompleted::onFirePutOut(GEventFirePutOut* event) { return completeWith(event->building); }

// Holds back every control click until a matching place is done, and none when "WaitBuilt" was not
// set.
bool TutorialActionBuildingCompleted::onControlClicked(CEvent*) { return waitBuilt; }

const EventMap& TutorialActionBuildingCompletedOrExist::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        TutorialAction::getEventMap(),
        {{GameEventId::BuildingCompleted,
          &eventHandler<&TutorialActionBuildingCompletedOrExist::onBuildingCompleted>}});
    return eventMap;
}

// Asks the sink on each update whether a fitting building is there, since one finished before the
// hint would send no further completion event.
void TutorialActionBuildingCompletedOrExist::update(s32) {
    if (!sink_) return;
    RefHandle<GEventBuildingsQuery> query = makeRef<GEventBuildingsQuery>(buildings, places);
    // Handling the query could release the last other reference to the sink; this handle keeps it
    // alive until the function returns.
    RefHandle<EventReceiver> keepSink = RefHandle<EventReceiver>::share(sink_);
    (void)sink_->handleEvent(query.get());
    // The answer is only ever used to set the flag, so a later negative answer does not undo a
    // completion.
    if (query->answer) completed_ = true;
}

bool TutorialActionBuildingCompletedOrExist::onBuildingCompleted(GEventBuildingCompleted* event) {
    return completeAt(event->building);
}

// ---- Objective groups and random resources ----

const EventMap& TutorialActionObjectiveGroupCompleted::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        TutorialAction::getEventMap(),
        {{GameEventId::GroupComplete, &eventHandler<&TutorialActionObjectiveGroupCompleted::onGroupComplete>},
         {EventId::SceneControlClicked, &eventHandler<&TutorialActionObjectiveGroupCompleted::onControlClicked>}});
    return eventMap;
}

void TutorialActionObjectiveGroupCompleted::readXml(const XmlReader& reader) { group = attributeName(reader, u"Name"); }

bool TutorialActionObjectiveGroupCompleted::onGroupComplete(GEventGroupComplete* event) {
    // Compared directly rather than through matchesNameList, so an empty "Name" does not stand for
    // every group.
    if (event->name == group) completed_ = true;
    return false;
}

const EventMap& TutorialActionRandomResourceAppear::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        TutorialAction::getEventMap(),
        {{GameEventId::RandomResourceAppeared,
          &eventHandler<&TutorialActionRandomResourceAppear::onResourceAppeared>}});
    return eventMap;
}

void TutorialActionRandomResourceAppear::readXml(const XmlReader& reader) {
    buildings = attributeNames(reader, u"Buildings");
    resources = attributeNames(reader, u"Resources");
}

bool TutorialActionRandomResourceAppear::onResourceAppeared(GEventRandomResourceAppeared* event) {
    // A missing building and a missing configuration both end as null and fail the type test, even
    // with an empty "Buildings". An empty "Resources" accepts any resource.
    const GBuildingConfig* config = event->building ? event->building->config() : nullptr;
    const bool typeMatches = config && (buildings.empty() || isOfBuildingType(config, buildings));
    if (typeMatches && matchesNameList(resources, event->resource)) {
        completed_ = true;
    }
    return false;
}

// ---- The factory ----

namespace {

// Gives every action class a plain function with the same signature, so that their addresses fit
// into one table.
template <class T>
RefHandle<TutorialAction> makeAction() {
    return makeRef<T>();
}

// The "Type" of each kind of action, and its maker, in one order.
constexpr const c16* kTutorialActionKindNames[] = {
    u"Timed",
    u"MouseClick",
    u"BuildingPress",
    u"ControlPress",
    u"FreePress",
    u"ControlHover",
    u"ListItemPress",
    u"ListItemHovered",
    u"ResourcesProduced",
    u"WorkerArrived",
    u"WorkerLeaved",
    u"BuildingCompleted",
    u"BuildingCompletedOrExist",
    u"ObjectiveGroupCompleted",
    u"RandomResourceAppear",
    u"GeneratePauseRequest",
    u"GenerateTimeStopRequest",
    u"LevelModifierRequest",
    u"GenerateBrokenBuildingRequest",
    u"GenerateFireBuildingRequest",
};
// The position alone ties a name to its maker: "ControlPress" is entry 3 here and in the names. A
// new kind must go to the same position in both arrays, or a script's type creates an action of
// another class.
RefHandle<TutorialAction> (*const kTutorialActionMakers[])() = {
    &makeAction<TutorialActionTimed>,
    &makeAction<TutorialActionMouseClick>,
    &makeAction<TutorialActionBuildingPress>,
    &makeAction<TutorialActionControlPress>,
    &makeAction<TutorialActionFreePress>,
    &makeAction<TutorialActionControlHover>,
    &makeAction<TutorialActionListItemPress>,
    &makeAction<TutorialActionListItemHovered>,
    &makeAction<TutorialActionResourcesProduced>,
    &makeAction<TutorialActionWorkerArrived>,
    &makeAction<TutorialActionWorkerLeaved>,
    &makeAction<TutorialActionBuildingCompleted>,
    &makeAction<TutorialActionBuildingCompletedOrExist>,
    &makeAction<TutorialActionObjectiveGroupCompleted>,
    &makeAction<TutorialActionRandomResourceAppear>,
    &makeAction<TutorialActionGeneratePauseRequest>,
    &makeAction<TutorialActionGenerateTimeStopRequest>,
    &makeAction<TutorialActionLevelModifierRequest>,
    &makeAction<TutorialActionGenerateBrokenBuildingRequest>,
    &makeAction<TutorialActionGenerateFireBuildingRequest>,
};
// Stops the build when an entry was added to one array only. It cannot notice two entries in a
// different order.
static_assert(std::size(kTutorialActionKindNames) == std::size(kTutorialActionMakers));

}  // namespace

NameTable tutorialActionKindNames() { return NameTable(kTutorialActionKindNames); }

RefHandle<TutorialAction> createTutorialAction(const stringw& type) {
    const s32 kind = tutorialActionKindNames().indexOf(type);
    // An unknown type gives a negative index, which must not reach the array; the caller gets an
    // empty handle instead.
    return kind < 0 ? RefHandle<TutorialAction>() : kTutorialActionMakers[kind]();
}

void readActions(XmlReader& reader, TutorialHint& hint) {
    // An empty element has no end tag of its own. Without this return the loop would run on into
    // whatever follows, looking for an end that never comes.
    if (reader.isEmptyElement()) return;
    while (reader.read()) {
        if (isElementEnd(reader, u"Actions")) return;
        // Skips whatever else stands between the actions, such as text, comments and the end tags
        // of the actions themselves.
        if (!isElement(reader, u"Action")) continue;
        // An action of unknown type is left out, and reading goes on with the next one.
        if (RefHandle<TutorialAction> action = createTutorialAction(reader.getAttributeValue(u"Type"))) {
            // Must run before the next read(), while the reader still stands on the element whose
            // attributes the action takes.
            action->readXml(reader);
            hint.actions.push_back(action);
        }
    }
}

}  // namespace game
