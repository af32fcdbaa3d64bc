// The game's tuning from "levels/common/GlobalConfig.xml": level count,
// timings of hints, plates, drops, crafting and tutorials, stagecoach
// speeds, the ducking factors while speech plays, the stage-complete texts
// and modifiers, the loading-background and music choices per level, and
// the number of stages of every level. Each value keeps its built-in
// default when the file or its element is missing; consumers read the
// fields directly.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "game/base/text_lists.h"

namespace kyr {
class CFileSystem;
class XmlReader;
}

namespace game {

using namespace ::kyr;

class LevelModifier;

// An inclusive range of level numbers.
struct LevelSpan {
    s32 start = 0;
    s32 end = 0;
};

// One "Setting" of "Settings" or "MusicSettings".
struct SettingEntry {
    s32 index = 0;
    stringc nameText;
    NameId name;
    array<LevelSpan> levels;
};

// Level configurations counted for their stages at most; a "MaxLevelIndex"
// beyond this is logged and counted only this far, so that a hostile value
// cannot make start-up open files for ever.
inline constexpr s32 kMaxCountedLevels = 1000;

class GGlobalConfig : public virtual RefCounted {
public:
    GGlobalConfig();

    // Reads the document from its start; then counts every level's stages
    // (levels 1 .. MaxLevelIndex + 1) in the file system given, the
    // application device's when none is (0 each without either).
    void load(XmlReader& reader);
    void load(XmlReader& reader, CFileSystem* files);

    // The number of stages of a level index (0-based); 0 out of range.
    [[nodiscard]] s32 stageCount(s32 levelIndex) const;
    // "Index" of the first "Settings" / "MusicSettings" entry whose ranges
    // hold the level number; 0 when none does.
    [[nodiscard]] s32 settingIndex(s32 levelNumber) const;
    [[nodiscard]] s32 musicSettingIndex(s32 levelNumber) const;

    s32 maxLevelIndex = 29;
    s32 allowQuestBoxFromLevel = 8;
    s32 levelCompletedProgressBarTime = 2000;
    f32 questDialogueMusicThrottleValue = 1.0f;   // 0..1
    f32 questDialogueSoundsThrottleValue = 1.0f;  // 0..1
    s32 speechSoundStartDelay = 200;
    s32 speechSoundStopDelay = 500;
    s32 autoPickUpTime = 5000;
    s32 clickCountForPersonageHint = -1;
    s32 timeToHideCraftWindow = 10000;
    s32 feedbackFactorForTime = 250;
    s32 shortDropTime = 990;
    s32 longDropTime = 1620;
    f32 distanceImpendingPointPath = 30.0f;
    s32 dilizhansVelocity = 250;
    s32 dilizhansMinimumVelocity = 200;
    s32 dilizhansMaximumVelocity = 300;
    s32 dilizhansStartupTimeRange = 800;
    s32 timeToHideAfterBuilt = 0;
    s32 hidingAfterBuiltTime = 0;
    s32 timeToDisappearProducePlate = 0;
    s32 limitShownPlatesCount = 1;
    s32 limitHighlightObjectCount = 1;
    s32 craftTime = 3000;
    s32 majorOfficeExpandingTime = 2000;
    s32 microTutorialShowTime = 1500;
    s32 microTutorialHideTime = 3000;
    s32 microTutorialMisclickLimit = 5;
    // The rest a worker takes at a place before going home; no element sets it.
    s32 workerRestTime = 5000;

    IntRange questHintTimeRange;
    s32 questHintShowTime = 8000;
    s32 stageCompleteHintTime = -1;
    array<stringw> stageCompleteTexts;
    map<NameId, stringw> needPersonageTexts;
    array<RefHandle<LevelModifier>> endStageModifiers;
    array<SettingEntry> settings;
    array<SettingEntry> musicSettings;
    array<NameId> noSoundWithTutorial;
    // One entry per level index 0 .. maxLevelIndex (at most kMaxCountedLevels).
    array<s32> stageCounts;

protected:
    ~GGlobalConfig() override;

private:
    void countStages(CFileSystem* files);
};

}  // namespace game
