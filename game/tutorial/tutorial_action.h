// The triggers of a tutorial hint: each action watches the input and the
// game events the controller offers it, swallows what the player may not do
// while its hint is shown, and marks itself complete when what it waits for
// arrives. The request kinds, which ask the level for something instead,
// are in request_actions.h; readActions builds both from a script.
#pragma once

#include "engine/core/array.h"
#include "engine/core/engine_events.h"
#include "engine/core/event.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "game/base/config_xml.h"
#include "game/base/game_events.h"

namespace kyr {
class XmlReader;
}

namespace game {

using namespace ::kyr;

class GBuildingNode;
class TutorialHint;

// The kinds' type ids ("FreePress" shares ControlPress's; 13 is unused;
// the broken-building and fire requests answer 0).
namespace TutorialActionId {
enum : s32 {
    None = 0,
    Timed = 1,
    MouseClick = 2,
    BuildingPress = 3,
    ControlPress = 4,
    FreePress = 4,
    ControlHover = 5,
    ListItemPress = 6,
    ListItemHovered = 7,
    ResourcesProduced = 8,
    WorkerArrived = 9,
    WorkerLeaved = 10,
    BuildingCompleted = 11,
    BuildingCompletedOrExist = 12,
    GeneratePauseRequest = 14,
    GenerateTimeStopRequest = 15,
    LevelModifierRequest = 16,
    ObjectiveGroupCompleted = 17,
    RandomResourceAppear = 18,
};
}  // namespace TutorialActionId

// The item data a quest item list attaches to its items so that a
// "ControlPress" or "FreePress" action can tell which item was clicked.
class TutorialItemData : public virtual RefCounted {
public:
    static constexpr u32 kKindId = 3074;

    explicit TutorialItemData(NameId item) : itemName(item) {}
    [[nodiscard]] virtual bool isKindOf(u32 id) const { return id == kKindId || id == 0; }

    NameId itemName;

protected:
    ~TutorialItemData() override = default;
};

class TutorialAction : public EventReceiver {
    // Pre-handlers, the kind's map, post-handlers; the base map is empty.
    KYR_EVENT_MAP(TutorialAction, EventReceiver)
public:
    // An action has no relatives to pass an event to.
    bool routeToParent(u32 mode, CEvent* event) override;
    bool routeToChildren(u32 mode, CEvent* event) override;

    // Called with the controller's sink each time the hint is shown.
    virtual void setEventSink(EventReceiver* sink);
    // Once per controller tick while the hint is current.
    virtual void update(s32 elapsedMs);
    [[nodiscard]] virtual bool isCompleted() const = 0;
    // Once, when the hint completes, before the next one is shown.
    virtual void onHintCompleted();
    // Reads the kind's attributes of the "Action" element the reader is on.
    virtual void readXml(const XmlReader& reader) = 0;
    [[nodiscard]] virtual s32 typeId() const { return TutorialActionId::None; }

protected:
    // Never a listener: its category mask is empty.
    TutorialAction() : EventReceiver(0) {}
    ~TutorialAction() override;
};

// ---- Matching helpers shared by the kinds ----

// True when the list is empty or holds the name.
[[nodiscard]] bool matchesNameList(const array<NameId>& list, NameId name);
// The place rule: a place with a configuration record whose building type
// (the level's one rule, isOfBuildingType) passes "Buildings" and whose node
// name passes "Places"; null and a place without configuration never match.
[[nodiscard]] bool placeMatches(const GBuildingNode* place, const array<NameId>& buildings,
                                const array<NameId>& places);

// ---- The waiting kinds ----

// Kinds that keep a flag, set by their handlers and never cleared.
class TutorialFlagAction : public TutorialAction {
public:
    [[nodiscard]] bool isCompleted() const override { return completed_; }

protected:
    bool completed_ = false;
};

// "Timed": complete once "Time" ms have been counted down.
class TutorialActionTimed : public TutorialAction {
public:
    void update(s32 elapsedMs) override;
    [[nodiscard]] bool isCompleted() const override { return remaining_ <= 0; }
    void readXml(const XmlReader& reader) override;
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::Timed; }
    [[nodiscard]] s32 remaining() const { return remaining_; }

private:
    s32 remaining_ = 0;
};

// "MouseClick": any click of a control or a list item completes it and is
// swallowed.
class TutorialActionMouseClick : public TutorialFlagAction {
    KYR_EVENT_MAP(TutorialActionMouseClick, TutorialAction)
public:
    void readXml(const XmlReader&) override {}
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::MouseClick; }

    virtual bool onClicked(CEvent* event);
};

// "BuildingPress": a click on a matching building completes it; every
// other click is swallowed.
class TutorialActionBuildingPress : public TutorialFlagAction {
    KYR_EVENT_MAP(TutorialActionBuildingPress, TutorialAction)
public:
    void readXml(const XmlReader& reader) override;
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::BuildingPress; }

    virtual bool onControlClicked(CEventSceneControlClicked* event);
    virtual bool onListItemClicked(CEventSceneListItemClicked* event);

    array<NameId> buildings;
    array<NameId> places;
};

// "ControlPress": a click on a named control, quest item or goal completes
// it; every other click is swallowed.
class TutorialActionControlPress : public TutorialFlagAction {
    KYR_EVENT_MAP(TutorialActionControlPress, TutorialAction)
public:
    void readXml(const XmlReader& reader) override;
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::ControlPress; }

    virtual bool onControlClicked(CEventSceneControlClicked* event);
    virtual bool onListItemClicked(CEventSceneListItemClicked* event);

    array<NameId> controls;
    s32 goalIndex = -1;

protected:
    // The list-item rule: true when the click on the list completes the
    // action; `decided` false for a list the rule does not look at.
    [[nodiscard]] bool listItemCompletes(CEventSceneListItemClicked* event, bool& decided) const;
};

// "FreePress": completes as "ControlPress" does but never swallows.
class TutorialActionFreePress : public TutorialActionControlPress {
    KYR_EVENT_MAP(TutorialActionFreePress, TutorialActionControlPress)
public:

    bool onControlClicked(CEventSceneControlClicked* event) override;
    bool onListItemClicked(CEventSceneListItemClicked* event) override;
};

// "ControlHover": complete after "HoverCount" distinct named controls were
// hovered; clicks are swallowed meanwhile.
class TutorialActionControlHover : public TutorialAction {
    KYR_EVENT_MAP(TutorialActionControlHover, TutorialAction)
public:
    [[nodiscard]] bool isCompleted() const override { return remaining_ <= 0; }
    void readXml(const XmlReader& reader) override;
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::ControlHover; }

    virtual bool onHoverGained(CEventSceneControlHoverGained* event);
    virtual bool onClicked(CEvent* event);

    array<NameId> controls;
    [[nodiscard]] s32 remaining() const { return remaining_; }
    [[nodiscard]] const array<NameId>& counted() const { return counted_; }

private:
    s32 remaining_ = 1;
    array<NameId> counted_;
};

// "ListItemPress": a click on a listed item of the named list completes it;
// every other click is swallowed.
class TutorialActionListItemPress : public TutorialFlagAction {
    KYR_EVENT_MAP(TutorialActionListItemPress, TutorialAction)
public:
    void readXml(const XmlReader& reader) override;
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::ListItemPress; }

    virtual bool onListItemClicked(CEventSceneListItemClicked* event);
    virtual bool onControlClicked(CEvent* event);

    NameId list;
    array<s32> indices;
};

// "ListItemHovered": hovering a listed item of the named list completes it.
class TutorialActionListItemHovered : public TutorialFlagAction {
    KYR_EVENT_MAP(TutorialActionListItemHovered, TutorialAction)
public:
    void readXml(const XmlReader& reader) override;
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::ListItemHovered; }

    virtual bool onListItemHovered(CEventSceneListItemHovered* event);

    NameId list;
    array<s32> indices;
};

// The kinds that complete on a game event at a matching place.
class TutorialPlaceAction : public TutorialFlagAction {
public:
    void readXml(const XmlReader& reader) override;

    array<NameId> buildings;
    array<NameId> places;

protected:
    // Completes when the place matches; always passes.
    bool completeAt(const GBuildingNode* place);
};

// "ResourcesProduced": event 4114 at a matching place.
class TutorialActionResourcesProduced : public TutorialPlaceAction {
    KYR_EVENT_MAP(TutorialActionResourcesProduced, TutorialAction)
public:
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::ResourcesProduced; }

    virtual bool onResourcesProduced(GEventResourcesProduced* event);
};

// "WorkerArrived": event 4116 at a matching place.
class TutorialActionWorkerArrived : public TutorialPlaceAction {
    KYR_EVENT_MAP(TutorialActionWorkerArrived, TutorialAction)
public:
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::WorkerArrived; }

    virtual bool onWorkerArrived(GEventWorkerArrived* event);
};

// "WorkerLeaved": event 4119 at a matching place.
class TutorialActionWorkerLeaved : public TutorialPlaceAction {
    KYR_EVENT_MAP(TutorialActionWorkerLeaved, TutorialAction)
public:
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::WorkerLeaved; }

    virtual bool onWorkerLeft(GEventWorkerLeft* event);
};

// "BuildingCompleted": a matching place finished its work (4120, 4121,
// 4126, 4127); with "WaitBuilt" every control click is swallowed until
// then.
class TutorialActionBuildingCompleted : public TutorialPlaceAction {
    KYR_EVENT_MAP(TutorialActionBuildingCompleted, TutorialAction)
public:
    void readXml(const XmlReader& reader) override;
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::BuildingCompleted; }

    virtual bool onBuildingCompleted(GEventBuildingCompleted* event);
    virtual bool onLocationCompleted(GEventOnRoadLocationCompleted* event);
    virtual bool onBuildingRepaired(GEventBuildingRepaired* event);
    virtual bool onFirePutOut(GEventFirePutOut* event);
    virtual bool onControlClicked(CEvent* event);

    bool waitBuilt = false;

private:
    bool completeWith(const GBuildingNode* place);
};

// "BuildingCompletedOrExist": the level reports a building of a listed type
// (asked on every tick through event 4138), or event 4120 at a matching
// place.
class TutorialActionBuildingCompletedOrExist : public TutorialPlaceAction {
    KYR_EVENT_MAP(TutorialActionBuildingCompletedOrExist, TutorialAction)
public:
    void setEventSink(EventReceiver* sink) override { sink_ = sink; }
    void update(s32 elapsedMs) override;
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::BuildingCompletedOrExist; }

    virtual bool onBuildingCompleted(GEventBuildingCompleted* event);

private:
    EventReceiver* sink_ = nullptr;
};

// "ObjectiveGroupCompleted": event 4102 for the named group.
class TutorialActionObjectiveGroupCompleted : public TutorialFlagAction {
    KYR_EVENT_MAP(TutorialActionObjectiveGroupCompleted, TutorialAction)
public:
    void readXml(const XmlReader& reader) override;
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::ObjectiveGroupCompleted; }

    virtual bool onGroupComplete(GEventGroupComplete* event);
    virtual bool onControlClicked(CEvent*) { return false; }

    NameId group;
};

// "RandomResourceAppear": event 4125 for a listed building type and
// resource.
class TutorialActionRandomResourceAppear : public TutorialFlagAction {
    KYR_EVENT_MAP(TutorialActionRandomResourceAppear, TutorialAction)
public:
    void readXml(const XmlReader& reader) override;
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::RandomResourceAppear; }

    virtual bool onResourceAppeared(GEventRandomResourceAppeared* event);

    array<NameId> buildings;
    array<NameId> resources;
};

// ---- Making actions ----

// The action of a "Type" text (exact, case-sensitive), or null for a type
// that names no kind.
[[nodiscard]] RefHandle<TutorialAction> createTutorialAction(const stringw& type);
// The "Type" names createTutorialAction accepts.
[[nodiscard]] NameTable tutorialActionKindNames();

// Reads the "Action" elements after an "Actions" start tag up to its end tag
// into the hint's actions; an "Actions" written as an empty-element tag
// holds none and ends at once.
void readActions(XmlReader& reader, TutorialHint& hint);

}  // namespace game
