// The objective kinds: their completion rules over the level's state, their
// counters and texts for the goals panel, and their own attributes.
#include "game/rules/objective_kinds.h"

#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_services.h"
#include "engine/scene/dictionary.h"
#include "game/base/clamped_read.h"
#include "game/base/config_xml.h"
#include "game/base/game_globals.h"
#include "game/base/game_names.h"
#include "game/rules/objective_owner.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace game {


namespace {

// Decides when each kind of objective is complete, from what the owner reports: workers, collected
// items, the action history, and the state of the office and the stagecoach. Most kinds share a
// following rule, in which an unforced check recomputes condition and the complete flag goes up
// and down with it. The craft-item kind latches its success instead, and the tutorial kind inserts
// a wait between reaching its goal and completing. createObjective picks the maker by the position
// of the type name, and readXml then fills in the thresholds that the conditions compare against.
s32 clampToS32(s64 value) {
    if (value > std::numeric_limits<s32>::max()) return std::numeric_limits<s32>::max();
    if (value < std::numeric_limits<s32>::min()) return std::numeric_limits<s32>::min();
    return static_cast<s32>(value);
}

// The current part arrives as text so that a caller can format it first; the target is written as
// a plain number. "3" and 10 give "3/10".
stringw fraction(const stringw& current, s32 target) {
    stringw text(current);
    text.append(u"/");
    text.appendInt(target);
    return text;
}

// An empty list contains nothing, so a caller for whom empty means "no filter" has to test for
// that first, as tally does.
bool listed(const array<NameId>& list, NameId name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

namespace {

// Gives every kind a plain function of one signature, whose address can stand in kObjectiveMakers.
template <class T>
RefHandle<GObjective> makeObjective() {
    return makeRef<T>();
}

// The "Type" of each kind, and its maker, in one order.
constexpr const c16* kObjectiveKindNames[] = {
    u"Workers",
    u"CraftItem",
    u"TypedHistoryActionsCount",
    u"TypedHistoryActionsCountWithTutorial",
    u"UserStageCompleteObjective",
    u"FirstPhantomObjective",
    u"MajorCompressedObjectiveName",
    u"LeaveDilizhansObjectiveName",
};
// The position is the link to kObjectiveKindNames: "CraftItem" is entry 1 there, so entry 1 here
// must make GCraftItemObjective. A new kind goes into both tables at the same place.
RefHandle<GObjective> (*const kObjectiveMakers[])() = {
    &makeObjective<GWorkersLevelObjective>,
    &makeObjective<GCraftItemObjective>,
    &makeObjective<GTypedHistoryActionsCountLevelObjective>,
    &makeObjective<GTypedHistoryActionsCountWithTutorialObjective>,
    &makeObjective<GUserStageCompleteObjective>,
    &makeObjective<GFirstPhantomObjective>,
    &makeObjective<GMajorCompressedObjective>,
    &makeObjective<GLeaveDilizhansObjective>,
};
// Catches an entry added to one table only; two entries in the wrong order still compile.
static_assert(std::size(kObjectiveKindNames) == std::size(kObjectiveMakers));

// The action names by their codes (HistoryAction); "TakeGold" is recorded
// but named by no objective.
constexpr const c16* kHistoryActionNames[] = {u"Build", u"Repair", u"PutOutFire", u"TakeOnRoadMaterials"};

}  // namespace

NameTable objectiveKindNames() { return NameTable(kObjectiveKindNames); }

NameTable historyActionNames() { return NameTable(kHistoryActionNames); }

RefHandle<GObjective> createObjective(const stringc& typeName) {
    const s32 kind = objectiveKindNames().indexOf(stringw(typeName.c_str()));
    // An unknown name has a negative index and gives a null handle, so callers must test the
    // result.
    return kind < 0 ? RefHandle<GObjective>() : kObjectiveMakers[kind]();
}

RefHandle<GObjective> createObjective(const stringw& typeName) {
    // A character outside 8 bits would narrow into another text; no type
    // name has one.
    for (u32 i = 0; i < typeName.size(); ++i) {
        if (typeName[i] > 0x7F) return RefHandle<GObjective>();
    }
    return createObjective(narrowText(typeName));
}

s32 historyActionFromName(const stringw& text) { return historyActionNames().indexOf(text); }

// ---- The following rule ----

GFollowingObjective::GFollowingObjective(NameId typeName) : GObjective(typeName) { kindName = typeName; }

// Force completes the objective even when it is disabled or its condition fails. That does not
// latch: a later unforced check goes back to the condition and may clear the flag.
bool GFollowingObjective::check(bool force) {
    if (force) {
        if (!complete) {
            // Set before onComplete, so a forced check from a handler does not announce the
            // completion again.
            complete = true;
            onComplete();
        }
        return complete;
    }
    return follow(condition());
}

// Only a rise calls onComplete; a fall is silent. If checks continue, a value going true, false,
// true therefore announces completion twice.
bool GFollowingObjective::follow(bool value) {
    if (value != complete) {
        complete = value;
        if (value) onComplete();
    }
    return complete;
}

// ---- Workers ----

GWorkersLevelObjective::GWorkersLevelObjective() : GFollowingObjective(names::GWorkersLevelObjectiveName()) {}

bool GWorkersLevelObjective::condition() {
    // Tests enabled but not active, so an objective can complete without having been activated.
    // With requiredWorkers at 5, a count of 5 is enough, but only while there is a major office.
    return enabled && owner && owner->hasMajorOffice() && owner->levelWorkerCount() >= requiredWorkers;
}

stringw GWorkersLevelObjective::infoText() const {
    CDictionary* dictionary = getServices().getDictionary();
    if (!dictionary) return stringw();
    return dictionary->format("Obj_Workers", stringw(requiredWorkers), stringw(), stringw(), stringw());
}

s32 GWorkersLevelObjective::currentValue() const {
    // Shows 0 without a major office, in line with condition, which cannot hold then.
    return owner && owner->hasMajorOffice() ? owner->levelWorkerCount() : 0;
}

s32 GWorkersLevelObjective::targetValue() const { return requiredWorkers; }

stringw GWorkersLevelObjective::progressText() const { return fraction(stringw(currentValue()), requiredWorkers); }

bool GWorkersLevelObjective::readXml(XmlReader* reader) {
    if (!GObjective::readXml(reader)) return false;
    requiredWorkers = readClampedInt(*reader, u"Value", 0, limits::kWorkerCount);
    return true;
}

// ---- Crafted items ----

GCraftItemObjective::GCraftItemObjective() : GObjective(names::GCraftItemObjectiveName()) {
    kindName = names::GCraftItemObjectiveName();
}

s32 GCraftItemObjective::collectedCount() const {
    if (!owner) return 0;
    // An item that was never collected has no entry and counts as 0.
    auto entry = owner->getCollectedItemCounts().find(itemName);
    return entry.atEnd() ? 0 : entry.getValue();
}

bool GCraftItemObjective::check(bool force) {
    // Once reached is set, the count is no longer looked at, so a later drop in the collected
    // items cannot undo the goal. A forced check leaves reached alone, so the next unforced one
    // tests the count again.
    if (!force && !reached) {
        if (!enabled || collectedCount() < requiredCount) {
            complete = false;
            return false;
        }
        reached = true;
    }
    // Later checks of a finished goal pass here without announcing it again.
    if (!complete) {
        complete = true;
        onComplete();
    }
    return complete;
}

stringw GCraftItemObjective::infoText() const { return infoStr; }

// Capped at the target for display: 7 items collected towards 5 show as "5/5".
s32 GCraftItemObjective::currentValue() const { return std::min(collectedCount(), requiredCount); }

s32 GCraftItemObjective::targetValue() const { return requiredCount; }

stringw GCraftItemObjective::progressText() const { return fraction(stringw(currentValue()), requiredCount); }

bool GCraftItemObjective::isCraftItem() const { return true; }

bool GCraftItemObjective::readXml(XmlReader* reader) {
    if (!GObjective::readXml(reader)) return false;
    requiredCount = readClampedInt(*reader, u"Value", 1, limits::kGoalValue);
    // A target of 0 would be met with nothing collected, so at least one item is asked for.
    if (requiredCount <= 0) requiredCount = 1;
    itemName = attributeName(*reader, u"CollectedName");
    infoStr = reader->getAttributeValue(u"InfoStr");
    return true;
}

// ---- Counted history actions ----

GTypedHistoryActionsCountLevelObjective::GTypedHistoryActionsCountLevelObjective()
    : GTypedHistoryActionsCountLevelObjective(names::GTypedHistoryActionsCountLevelObjectiveName()) {}

GTypedHistoryActionsCountLevelObjective::GTypedHistoryActionsCountLevelObjective(NameId typeName)
    : GFollowingObjective(typeName) {}

// Counts the matching records and sums their amounts in one pass over the history. The filters
// combine: action, building type and place must all match, and an empty list lets everything
// through. Nothing is cached, so once the level empties the history the tally starts from zero
// again.
GTypedHistoryActionsCountLevelObjective::Tally GTypedHistoryActionsCountLevelObjective::tally() const {
    Tally result;
    if (!owner) return result;
    for (const HistoryRecord& record : owner->getHistory()) {
        if (record.action != action) continue;
        if (!buildingTypes.empty() && !listed(buildingTypes, record.buildingType)) continue;
        if (!placeNames.empty() && !listed(placeNames, record.placeName)) continue;
        ++result.count;
        result.sum += record.amount;
    }
    return result;
}

bool GTypedHistoryActionsCountLevelObjective::historyConditionHolds() const {
    const Tally counted = tally();
    // Both thresholds must be met, and one left at 0 adds no demand. For a count of 2 and an
    // amount of 100, records of 30 and 80 pass with 2 and 110, while a single record of 150 fails
    // on the count.
    return counted.count >= requiredCount && counted.sum >= requiredAmount;
}

bool GTypedHistoryActionsCountLevelObjective::condition() { return enabled && historyConditionHolds(); }

stringw GTypedHistoryActionsCountLevelObjective::infoText() const { return infoStr; }

s32 GTypedHistoryActionsCountLevelObjective::currentValue() const {
    const Tally counted = tally();
    // With an amount required, progress is shown as the sum, otherwise as the number of records.
    // targetValue makes the same choice, so both sides of the fraction have the same unit; change
    // them together.
    return clampToS32(requiredAmount > 0 ? counted.sum : counted.count);
}

s32 GTypedHistoryActionsCountLevelObjective::targetValue() const {
    return requiredAmount > 0 ? requiredAmount : requiredCount;
}

stringw GTypedHistoryActionsCountLevelObjective::progressText() const {
    return fraction(formatGroupedNumber(currentValue(), thousandsDelimiter), targetValue());
}

const array<NameId>* GTypedHistoryActionsCountLevelObjective::placeNameFilter() const { return &placeNames; }

bool GTypedHistoryActionsCountLevelObjective::readXml(XmlReader* reader) {
    if (!GObjective::readXml(reader)) return false;
    buildingTypes = attributeNames(*reader, u"BuildingTypes");
    placeNames = attributeNames(*reader, u"PlaceNames");
    infoStr = reader->getAttributeValue(u"InfoStr");
    // The position in the name table is the action code: "Repair" gives 1. An unknown name gives a
    // negative value, which none of the HistoryAction codes equals.
    action = historyActionFromName(reader->getAttributeValue(u"Action"));
    requiredCount = readClampedInt(*reader, u"Value", 0, limits::kGoalValue);
    requiredAmount = readClampedInt(*reader, u"Amount", 0, limits::kAmount);
    return true;
}

// ---- Counted history actions with a tutorial ----

GTypedHistoryActionsCountWithTutorialObjective::GTypedHistoryActionsCountWithTutorialObjective()
    : GTypedHistoryActionsCountLevelObjective(names::TypedHistoryActionsCountWithTutorial()) {}

bool GTypedHistoryActionsCountWithTutorialObjective::check(bool force) {
    // Force completes at once, without requesting the tutorial or waiting for it.
    if (force) return GFollowingObjective::check(true);
    // After the request only the tutorial's end matters. The history is not read again, so
    // emptying it in the meantime does not take the goal back.
    if (tutorialRequested) return follow(enabled && owner && owner->isObjectiveTutorialFinished());
    if (enabled && historyConditionHolds()) {
        // Marked first: a handler of the request may check the tree again.
        tutorialRequested = true;
        post<GEventObjectiveTutorialRequest>(completeTutorial);
    }
    // The check that requests the tutorial does not complete the objective itself; a later check
    // has to find the tutorial finished.
    return complete;
}

// ---- The hidden bookkeeping kinds ----

GUserStageCompleteObjective::GUserStageCompleteObjective()
    : GFollowingObjective(names::UserStageCompleteObjective()) {}

bool GUserStageCompleteObjective::condition() {
    // The three parts are stored in members and all worked out before they are combined, so they
    // stay current even when the first one fails or the objective is disabled.
    stageEndRequested = owner && owner->isStageEndRequested();
    allWorkersHome = owner && owner->hasMajorOffice() && owner->allWorkersHome();
    // Written so that a missing owner gives false here too, rather than counting as no build
    // running.
    noBuildRunning = owner && !owner->isBuildTaskRunning();
    return enabled && stageEndRequested && allWorkersHome && noBuildRunning;
}

GFirstPhantomObjective::GFirstPhantomObjective() : GFollowingObjective(names::FirstPhantomObjective()) {}

bool GFirstPhantomObjective::condition() { return enabled && owner && owner->isStagecoachArrived(); }

GMajorCompressedObjective::GMajorCompressedObjective()
    : GFollowingObjective(names::MajorCompressedObjectiveName()) {}

// Follows the owner's present report: if the office is no longer compressed at a later check, the
// flag is cleared again.
bool GMajorCompressedObjective::condition() { return enabled && owner && owner->isMajorOfficeCompressed(); }

GLeaveDilizhansObjective::GLeaveDilizhansObjective() : GFollowingObjective(names::LeaveDilizhansObjectiveName()) {}

// Waits for the stagecoach to have left, where GFirstPhantomObjective waits for it to have
// arrived.
bool GLeaveDilizhansObjective::condition() { return enabled && owner && owner->isStagecoachLeft(); }

}  // namespace game
