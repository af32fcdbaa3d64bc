// The objects configuration: buildings, workers and worker state times, from
// "levels/common/BuildingsConfiguration.xml", "WorkersConfiguration.xml" and
// "WorkersStateTimes.xml". One exists for the whole run; it is cleared and
// refilled before every level and on the developer reload.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "game/config/building_config.h"

namespace kyr {
class CFileSystem;
class XmlReader;
}

namespace game {

using namespace ::kyr;

// The eight walking directions, indexed as every stored direction is.
namespace Direction {
enum : u32 { Right = 0, RightUp, Up, LeftUp, Left, LeftDown, Down, RightDown, Count };
}  // namespace Direction

// The name of a direction index ("Right" ... "RightDown"); empty out of range.
[[nodiscard]] const c16* directionName(u32 direction);

// One worker kind. The configuration holds one reference; every worker node
// that uses the record holds another.
class WorkerConfig : public virtual RefCounted {
public:
    WorkerConfig() = default;

    // Reads the children of the "Worker" element whose start the reader has
    // just delivered. True at its end tag (at once for an empty element),
    // false when the document ended first.
    bool readXml(XmlReader& reader);

    [[nodiscard]] NameId name() const { return name_; }
    [[nodiscard]] NameId templateId() const { return templateId_; }
    [[nodiscard]] s32 velocity() const { return velocity_; }
    [[nodiscard]] s32 minimumVelocity() const { return minimumVelocity_; }
    [[nodiscard]] s32 maximumVelocity() const { return maximumVelocity_; }
    // Animation name -> one flag per direction; a name without an entry has
    // every direction.
    [[nodiscard]] const map<NameId, array<bool>>& availableDirections() const { return availableDirections_; }
    // Animation name -> sound cue (-1 when none).
    [[nodiscard]] const map<NameId, NameId>& soundCues() const { return soundCues_; }
    // Whether the animation exists in the direction (true for an animation
    // the record does not list).
    [[nodiscard]] bool hasDirection(NameId animation, u32 direction) const;

    // A record made by code (a worker walking with the stagecoach's speeds).
    void setName(NameId name) { name_ = name; }
    void setTemplateId(NameId id) { templateId_ = id; }
    void setVelocities(s32 velocity, s32 minimum, s32 maximum) {
        velocity_ = velocity;
        minimumVelocity_ = minimum;
        maximumVelocity_ = maximum;
    }

protected:
    ~WorkerConfig() override = default;

private:
    NameId name_;
    NameId templateId_;
    s32 velocity_ = 260;
    s32 minimumVelocity_ = 100;
    s32 maximumVelocity_ = 300;
    map<NameId, array<bool>> availableDirections_;
    map<NameId, NameId> soundCues_;
};

// The timing of one work state of one worker action, one value per phase.
// Neither list is empty once read.
struct WorkerStateTimes {
    array<s32> actionTime;
    array<s32> animTime;

    // 0 for a phase out of range.
    [[nodiscard]] s32 actionTimeAt(u32 phase) const { return phase < actionTime.size() ? actionTime[phase] : 0; }
    // The last value for a phase out of range.
    [[nodiscard]] s32 animTimeAt(u32 phase) const {
        if (animTime.empty()) return 0;
        return phase < animTime.size() ? animTime[phase] : animTime[animTime.size() - 1];
    }
};

class ObjectsConfiguration : public virtual RefCounted {
public:
    ObjectsConfiguration() = default;

    // Releases every building record, worker record and worker action; the
    // work descriptions stay (a reload overwrites those it names again).
    void clear();
    // Reads one of the three documents from its start. True when it met the
    // end element "ObjectsConfiguration", false when the document ended first.
    bool load(XmlReader& reader);
    // clear, then the three documents from the file system in their order;
    // a file that does not open is skipped.
    void reload(CFileSystem& files);

    // No reference is added; null when there is none.
    [[nodiscard]] GBuildingConfig* findBuilding(NameId name) const;
    [[nodiscard]] WorkerConfig* findWorker(NameId name) const;
    // The times of a work state, or null.
    [[nodiscard]] const WorkerStateTimes* workerStateTimes(NameId action, const stringc& postfix) const;
    // The description filed under name, made empty when absent.
    stringw& workDescription(NameId name);
    // The description under the name id of name's 8-bit text, or the shared
    // empty text; adds no entry.
    [[nodiscard]] const stringw& workDescriptionText(const stringw& name) const;

    [[nodiscard]] const map<NameId, RefHandle<GBuildingConfig>>& buildings() const { return buildings_; }
    [[nodiscard]] const map<NameId, RefHandle<WorkerConfig>>& workers() const { return workers_; }
    [[nodiscard]] const map<NameId, map<stringc, WorkerStateTimes>>& workerActions() const { return workerActions_; }
    [[nodiscard]] const map<NameId, stringw>& workDescriptions() const { return workDescriptions_; }

protected:
    ~ObjectsConfiguration() override = default;

private:
    void readWorkerAction(XmlReader& reader);

    map<NameId, RefHandle<GBuildingConfig>> buildings_;
    map<NameId, RefHandle<WorkerConfig>> workers_;
    map<NameId, map<stringc, WorkerStateTimes>> workerActions_;
    map<NameId, stringw> workDescriptions_;
};

}  // namespace game
