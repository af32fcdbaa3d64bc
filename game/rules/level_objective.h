// The level's objective, the root of the objective tree: its stages run one
// after another, and when the last one completes the level is complete
// (4096). The level scene holds it, activates it when the level starts and
// lets it check itself after every change that objectives read.
#pragma once

#include "engine/core/array.h"
#include "game/rules/objective.h"

namespace game {

class GStageObjective;

class GLevelObjective : public GObjective {
public:
    GLevelObjective();

    // Checks the current stage; when it completed, activates the next one,
    // or completes the level after the last.
    bool check(bool force) override;
    // Activates stage 0.
    void activate() override;
    // Posts 4096, then clears active.
    void onComplete() override;
    // From the start of a "LevelConfiguration.xml" document: every "Stage"
    // element up to the end tag "Objectives" (or the end of the document),
    // wherever it stands. Set the owner first: the stages take it.
    bool readXml(XmlReader* reader) override;

    // The first stage's building group; empty without stages.
    [[nodiscard]] NameId firstStageBuildingsGroup() const;
    // The stage's "WithoutTime"; false out of range.
    [[nodiscard]] bool isStageWithoutTime(u32 index) const;
    // Empties out, then appends every stage's building group in stage order.
    void stageBuildingsGroups(array<NameId>& out) const;
    [[nodiscard]] u32 stageCount() const { return stageTimesSeconds.size(); }
    [[nodiscard]] GStageObjective* stageAt(s32 index) const;

    s32 currentStage = -1;
    s32 totalTimeSeconds = 0;         // the stages' time limits summed, in whole seconds
    array<s32> stageTimesSeconds;     // each stage's limit in whole seconds, in stage order
    array<bool> stageWithoutTime;     // each stage's "WithoutTime", in stage order

protected:
    ~GLevelObjective() override;
};

}  // namespace game
