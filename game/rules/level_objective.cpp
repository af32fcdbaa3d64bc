// The level's objective: its stages one after another, then the level's
// completion.
#include "game/rules/level_objective.h"

#include "engine/core/xml_reader.h"
#include "game/base/clamped_read.h"
#include "game/base/config_xml.h"
#include "game/base/game_names.h"
#include "game/rules/stage_objective.h"

#include <limits>

namespace game {


// Runs the stages in children one at a time. readXml builds the list together with the parallel
// time arrays, activate starts stage 0, and each check is handed to the current stage, with
// currentStage moving on once that stage is complete. After the last stage the level marks itself
// complete, which posts the level event. The owner has to be set before readXml, because each
// stage takes it as it is read.
GLevelObjective::GLevelObjective() : GObjective(names::GLevelObjectiveName()) {}

GLevelObjective::~GLevelObjective() = default;

GStageObjective* GLevelObjective::stageAt(s32 index) const {
    if (index < 0 || index >= static_cast<s32>(children.size())) return nullptr;
    return static_cast<GStageObjective*>(children[static_cast<u32>(index)].get());
}

bool GLevelObjective::check(bool force) {
    if (!active) return false;
    const s32 index = currentStage;
    if (index < 0 || index >= static_cast<s32>(stageCount()) || index >= static_cast<s32>(children.size())) {
        return false;
    }
    // A counted handle of its own keeps the stage alive through the check, even if an event
    // handler resets the level and empties children.
    RefHandle<GObjective> stage = children[static_cast<u32>(index)];
    stage->check(force);
    // True here only says that the level took part; the stage is still running.
    if (!stage->complete) return true;
    // A nested check (from a handler of the events posted meanwhile) may have
    // moved the level on already.
    if (currentStage != index) return true;
    // Moved on before the next stage is activated, so a check made by a handler of its events
    // already reaches that stage. With three stages, finishing stage 2 sets 3, which is past the
    // end, and the level completes.
    currentStage = index + 1;
    if (currentStage < static_cast<s32>(children.size())) {
        RefHandle<GObjective> next = children[static_cast<u32>(currentStage)];
        next->activate();
    } else {
        setComplete(true);
    }
    return true;
}

void GLevelObjective::activate() {
    if (active || children.empty()) return;
    currentStage = 0;
    RefHandle<GObjective> first = children[0];
    first->activate();
    // Set last: a check made by a handler during the first stage's activation still finds the
    // level inactive and returns false.
    active = true;
}

void GLevelObjective::onComplete() {
    post<GEventLevelComplete>(true);
    active = false;
}

bool GLevelObjective::readXml(XmlReader* reader) {
    reset();
    totalTimeSeconds = 0;
    stageTimesSeconds.clear();
    stageWithoutTime.clear();
    if (!reader) return false;
    bool reachedEnd = false;
    bool stagesWarned = false;
    while (reader->read()) {
        if (isElementEnd(*reader, u"Objectives")) {
            reachedEnd = true;
            break;
        }
        if (!isElement(*reader, u"Stage")) continue;
        RefHandle<GStageObjective> stage = makeRef<GStageObjective>();
        stage->setOwner(owner);
        stage->readXml(reader);
        // Read all the same, so that the reader leaves the stage behind.
        if (children.size() >= static_cast<u32>(limits::kMaxStages)) {
            if (!stagesWarned) {
                stagesWarned = true;
                warnLimit(readerFileName(*reader), "stages", stringc(limits::kMaxStages), "reached: the rest are refused");
            }
            continue;
        }
        // The division drops the part below a second: 90500 ms counts as 90. The total adds these
        // rounded values, so it matches the sum of stageTimesSeconds.
        const s32 seconds = stage->timeMs / 1000;
        // Added in 64 bits so that a large sum is capped at the s32 maximum instead of
        // overflowing.
        const s64 total = static_cast<s64>(totalTimeSeconds) + seconds;
        totalTimeSeconds = total > std::numeric_limits<s32>::max() ? std::numeric_limits<s32>::max()
                                                                    : static_cast<s32>(total);
        stageTimesSeconds.push_back(seconds);
        stageWithoutTime.push_back(stage->withoutTime);
        // Taken before the push, so the size is the position the stage is about to get.
        stage->stageIndex = static_cast<s32>(children.size());
        children.push_back(stage);
    }
    // Which stage is last is known only after the loop. This also runs when the document ended
    // before the end tag.
    if (!children.empty()) stageAt(static_cast<s32>(children.size()) - 1)->addLeaveDilizhansObjective();
    return reachedEnd;
}

NameId GLevelObjective::firstStageBuildingsGroup() const {
    return children.empty() ? NameId() : children[0]->buildingsGroup;
}

bool GLevelObjective::isStageWithoutTime(u32 index) const {
    return index < stageWithoutTime.size() && stageWithoutTime[index];
}

void GLevelObjective::stageBuildingsGroups(array<NameId>& out) const {
    out.clear();
    for (const RefHandle<GObjective>& stage : children) out.push_back(stage->buildingsGroup);
}

}  // namespace game
