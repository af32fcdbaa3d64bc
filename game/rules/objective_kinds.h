// The leaves of the objective tree: the player's goals (workers, crafted
// items, counted history actions, with or without a tutorial before they
// complete) and the hidden bookkeeping objectives that every stage adds by
// itself. They read the level's state through the owner and never change it.
#pragma once

#include "game/base/config_xml.h"
#include "game/rules/objective.h"

namespace game {

// The "Type" names createObjective accepts, and the "Action" names of
// historyActionFromName in the order of their codes.
[[nodiscard]] NameTable objectiveKindNames();
[[nodiscard]] NameTable historyActionNames();

// A new objective of the "Type" (exact comparison), or null for any other.
[[nodiscard]] RefHandle<GObjective> createObjective(const stringc& typeName);
[[nodiscard]] RefHandle<GObjective> createObjective(const stringw& typeName);

// The history action code of a name: "Build" 0, "Repair" 1, "PutOutFire" 2,
// "TakeOnRoadMaterials" 3, anything else -1 (which no record carries).
[[nodiscard]] s32 historyActionFromName(const stringw& text);

// Kinds whose completion follows their condition at each of their own
// checks (a forced check completes them at once); one can lose complete
// again when its condition fails later.
class GFollowingObjective : public GObjective {
public:
    bool check(bool force) override;

protected:
    explicit GFollowingObjective(NameId typeName);
    // The condition, enabled included.
    [[nodiscard]] virtual bool condition() = 0;
    // The following rule once the forced case is out of the way.
    bool follow(bool value);
};

// Complete while the office has at least requiredWorkers of the level's
// main kind.
class GWorkersLevelObjective : public GFollowingObjective {
public:
    GWorkersLevelObjective();

    // "Obj_Workers" from the dictionary with the required count.
    [[nodiscard]] stringw infoText() const override;
    [[nodiscard]] s32 currentValue() const override;
    [[nodiscard]] s32 targetValue() const override;
    [[nodiscard]] stringw progressText() const override;
    bool readXml(XmlReader* reader) override;

    s32 requiredWorkers = 0;

protected:
    bool condition() override;
};

// Complete for good once requiredCount items of itemName were crafted
// during the group.
class GCraftItemObjective : public GObjective {
public:
    GCraftItemObjective();

    bool check(bool force) override;
    [[nodiscard]] stringw infoText() const override;
    [[nodiscard]] s32 currentValue() const override;
    [[nodiscard]] s32 targetValue() const override;
    [[nodiscard]] stringw progressText() const override;
    [[nodiscard]] bool isCraftItem() const override;
    bool readXml(XmlReader* reader) override;

    s32 requiredCount = 1;
    NameId itemName;
    bool reached = false;  // the count was reached once
    stringw infoStr;

private:
    [[nodiscard]] s32 collectedCount() const;
};

// Complete while the history holds at least requiredCount records of the
// action (at the listed building types and places, when listed) whose
// amounts add up to at least requiredAmount.
class GTypedHistoryActionsCountLevelObjective : public GFollowingObjective {
public:
    GTypedHistoryActionsCountLevelObjective();

    [[nodiscard]] stringw infoText() const override;
    // The summed amount when an amount is required, else the record count.
    [[nodiscard]] s32 currentValue() const override;
    [[nodiscard]] s32 targetValue() const override;
    // The current value with the thousands separator, "/", the target.
    [[nodiscard]] stringw progressText() const override;
    [[nodiscard]] const array<NameId>* placeNameFilter() const override;
    bool readXml(XmlReader* reader) override;

    array<NameId> buildingTypes;
    array<NameId> placeNames;
    stringw infoStr;
    s32 action = 0;
    s32 requiredCount = 0;
    s32 requiredAmount = 0;

protected:
    explicit GTypedHistoryActionsCountLevelObjective(NameId typeName);
    bool condition() override;
    // The history condition alone, enabled aside.
    [[nodiscard]] bool historyConditionHolds() const;

private:
    struct Tally {
        s64 count = 0;
        s64 sum = 0;
    };
    [[nodiscard]] Tally tally() const;
};

// The history objective that, once its condition holds, asks for its
// "CompleteTutorial" (4136) and completes in the first check after that
// tutorial has ended.
class GTypedHistoryActionsCountWithTutorialObjective : public GTypedHistoryActionsCountLevelObjective {
public:
    GTypedHistoryActionsCountWithTutorialObjective();

    bool check(bool force) override;

    bool tutorialRequested = false;
};

// The stage-complete group's objective: the player ended the stage, every
// worker is home and no build runs.
class GUserStageCompleteObjective : public GFollowingObjective {
public:
    GUserStageCompleteObjective();

    // The three conditions as last seen.
    bool stageEndRequested = false;
    bool allWorkersHome = false;
    bool noBuildRunning = false;

protected:
    bool condition() override;
};

// The opening group's objective: the stagecoach has arrived in this stage.
class GFirstPhantomObjective : public GFollowingObjective {
public:
    GFirstPhantomObjective();

protected:
    bool condition() override;
};

// The major office has been compressed for this stage.
class GMajorCompressedObjective : public GFollowingObjective {
public:
    GMajorCompressedObjective();

protected:
    bool condition() override;
};

// The stagecoach has left the level (the last stage only).
class GLeaveDilizhansObjective : public GFollowingObjective {
public:
    GLeaveDilizhansObjective();

protected:
    bool condition() override;
};

}  // namespace game
