// One building type at one upgrade level, from a "Building" element of
// "levels/common/BuildingsConfiguration.xml": its kind, names and texts, its
// works (build, produce, repair, put out fire, capture) with their times,
// workers and costs, what it produces at random, the personages that help
// build it, the level modifiers it brings while it stands, and its sounds.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "game/base/config_xml.h"
#include "game/base/text_lists.h"

namespace kyr {
class XmlReader;
}

namespace game {

using namespace ::kyr;

class LevelModifierList;

// The kind: the first of these words the "Type" text begins with.
using BuildingKind = s32;
namespace BuildingKinds {
enum : s32 {
    None = -1,
    Produce = 0,
    OnRoad = 1,
    MajorOffice = 2,
};
}  // namespace BuildingKinds

// One kind of work on the building.
struct BuildingWork {
    stringw name;
    s32 time = 5000;  // ms, at least 100 once read
    s32 workers = 1;  // at least 1 once read
    map<NameId, s32> cost;
};

// A personage that takes part in building.
struct PersonageBuildEntry {
    NameId personageName;
    s32 dropCount = 5;
    stringc animationName;
    s32 altDropCount = 0;
    stringc altAnimationName;
};

// What the building produces at random: each range is (min, max).
struct RandomResourceInfo {
    IntRange timeRange;  // ms
    NameId templateName;
    IntRange materialsRange;
    IntRange goldRange;
    IntRange stoneRange;
    IntRange foodRange;
};

// The elements of a "Building" record GBuildingConfig::readXml reads.
[[nodiscard]] NameTable buildingRecordElementNames();

class GBuildingConfig : public virtual RefCounted {
public:
    GBuildingConfig();

    // Reads the children of the "Building" element whose start the reader
    // has just delivered. True at its end tag (at once for an empty
    // element), false when the document ended first.
    bool readXml(XmlReader& reader);

    // The described text of a work: that of "Upgrade" when this record's
    // level is above 1 and name is the build work's name, else that of name
    // (the application's objects configuration; empty without one).
    [[nodiscard]] stringw actionName(const stringw& name) const;

    [[nodiscard]] BuildingKind kind() const { return kind_; }
    [[nodiscard]] NameId typeName() const { return typeName_; }
    [[nodiscard]] s32 level() const { return level_; }
    [[nodiscard]] s32 allowedFromLevel() const { return allowedFromLevel_; }
    [[nodiscard]] NameId name() const { return name_; }
    // The building type that lists of building types name (the history's
    // records, the requests, the buildings query, the tutorial's
    // "Buildings"): the record's "Name", one type at one level. "Type" says
    // only the kind.
    [[nodiscard]] NameId buildingType() const { return name_; }
    [[nodiscard]] NameId nextLevelName() const { return nextLevelName_; }
    [[nodiscard]] const stringw& displayName() const { return displayName_; }
    [[nodiscard]] const stringw& description() const { return description_; }
    [[nodiscard]] const stringw& fullDescription() const { return fullDescription_; }
    [[nodiscard]] NameId buttonTemplate() const { return buttonTemplate_; }
    [[nodiscard]] NameId onClickSoundCue() const { return onClickSoundCue_; }
    [[nodiscard]] NameId buildingSoundCue() const { return buildingSoundCue_; }
    [[nodiscard]] const BuildingWork& produceWork() const { return produceWork_; }
    [[nodiscard]] s32 containerCount() const { return containerCount_; }
    [[nodiscard]] s32 dropCount() const { return dropCount_; }
    [[nodiscard]] s32 rewindTime() const { return rewindTime_; }
    [[nodiscard]] bool hideAfterBuilt() const { return hideAfterBuilt_; }
    [[nodiscard]] const BuildingWork& buildWork() const { return buildWork_; }
    [[nodiscard]] const array<PersonageBuildEntry>& personagesBuild() const { return personagesBuild_; }
    [[nodiscard]] const BuildingWork& repairWork() const { return repairWork_; }
    [[nodiscard]] const BuildingWork& putOutFireWork() const { return putOutFireWork_; }
    [[nodiscard]] const BuildingWork& captureWork() const { return captureWork_; }
    [[nodiscard]] const RandomResourceInfo& randomResource() const { return randomResource_; }
    [[nodiscard]] const stringc& workerWorkStates() const { return workerWorkStates_; }
    [[nodiscard]] s32 workers() const { return workers_; }
    [[nodiscard]] NameId buildWorkerName() const { return buildWorkerName_; }
    // Null when the record has no "LevelModifiers".
    [[nodiscard]] LevelModifierList* levelModifiers() const { return levelModifiers_.get(); }
    [[nodiscard]] array<RefHandle<RefCounted>>& extra() { return extra_; }
    [[nodiscard]] bool amountVisible() const { return amountVisible_; }
    [[nodiscard]] bool fightCloud() const { return fightCloud_; }
    [[nodiscard]] const map<NameId, NameId>& customSounds() const { return customSounds_; }

protected:
    ~GBuildingConfig() override;

private:
    BuildingKind kind_ = BuildingKinds::None;
    NameId typeName_;
    s32 level_ = 0;
    s32 allowedFromLevel_ = 1;
    NameId name_;
    NameId nextLevelName_;
    stringw displayName_;
    stringw description_;
    stringw fullDescription_;
    NameId buttonTemplate_;
    NameId onClickSoundCue_;
    NameId buildingSoundCue_;
    BuildingWork produceWork_;
    s32 containerCount_ = 1;
    s32 dropCount_ = 1;
    s32 rewindTime_ = 0;
    bool hideAfterBuilt_ = true;
    BuildingWork buildWork_;
    array<PersonageBuildEntry> personagesBuild_;
    BuildingWork repairWork_;
    BuildingWork putOutFireWork_;
    BuildingWork captureWork_;
    RandomResourceInfo randomResource_;
    stringc workerWorkStates_;
    s32 workers_ = 0;
    NameId buildWorkerName_;
    RefHandle<LevelModifierList> levelModifiers_;
    array<RefHandle<RefCounted>> extra_;
    bool amountVisible_ = true;
    bool fightCloud_ = true;
    map<NameId, NameId> customSounds_;
};

// The building type of a place's record; -1 without a record.
[[nodiscard]] inline NameId buildingTypeOf(const GBuildingConfig* config) {
    return config ? config->buildingType() : NameId();
}

// The record is of one of the listed building types. A place without a
// record is of none, and an empty list holds none: the callers whose empty
// list means "any" say so themselves.
[[nodiscard]] inline bool isOfBuildingType(const GBuildingConfig* config, const array<NameId>& types) {
    if (!config) return false;
    const NameId type = config->buildingType();
    for (NameId listed : types) {
        if (listed == type) return true;
    }
    return false;
}

}  // namespace game
