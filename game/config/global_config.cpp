// Reading the global configuration and the level stage counts.
#include "game/config/global_config.h"

#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_device.h"
#include "game/base/clamped_read.h"
#include "game/base/config_xml.h"
#include "game/config/game_services.h"
#include "game/config/level_description.h"

namespace game {

namespace {

// Pairs an element name with the member it fills. The pointer to member lets one loop in load
// write every integer field, so a new setting needs only a new row; a row that gives no range gets
// limits::kSetting.
struct IntElement {
    const c16* name;
    s32 GGlobalConfig::*field;
    limits::IntRange range = limits::kSetting;
};

// The same for the f32 fields. The clamped flag asks for clamp01 on top of the limits::kFactor
// range that load applies to every row.
struct FloatElement {
    const c16* name;
    f32 GGlobalConfig::*field;
    bool clamped;  // kept within 0..1
};

// The value elements in the order they are compared.
constexpr IntElement kIntElements[] = {
    // Only compared and counted up to its own limit (kMaxCountedLevels).
    {u"MaxLevelIndex", &GGlobalConfig::maxLevelIndex, limits::kAnyInt},
    {u"AllowQuestBoxFromLevel", &GGlobalConfig::allowQuestBoxFromLevel},
    {u"LevelCompletedProgressBarTime", &GGlobalConfig::levelCompletedProgressBarTime},
    {u"SpeechSoundStartDelay", &GGlobalConfig::speechSoundStartDelay},
    {u"SpeechSoundStopDelay", &GGlobalConfig::speechSoundStopDelay},
    {u"AutoPickUpTime", &GGlobalConfig::autoPickUpTime},
    {u"ClickCountForPersonageHint", &GGlobalConfig::clickCountForPersonageHint},
    {u"TimeToHideCraftWindow", &GGlobalConfig::timeToHideCraftWindow},
    {u"FeedbackFactorForTime", &GGlobalConfig::feedbackFactorForTime},
    {u"ShortDropTime", &GGlobalConfig::shortDropTime},
    {u"LongDropTime", &GGlobalConfig::longDropTime},
    {u"DilizhansVelocity", &GGlobalConfig::dilizhansVelocity},
    {u"DilizhansMinimumVelocity", &GGlobalConfig::dilizhansMinimumVelocity},
    {u"DilizhansMaximumVelocity", &GGlobalConfig::dilizhansMaximumVelocity},
    {u"DilizhansStartupTimeRange", &GGlobalConfig::dilizhansStartupTimeRange},
    {u"TimeToHideAfterBuilt", &GGlobalConfig::timeToHideAfterBuilt},
    {u"HidingAfterBuiltTime", &GGlobalConfig::hidingAfterBuiltTime},
    {u"TimeToDisappearProducePlate", &GGlobalConfig::timeToDisappearProducePlate},
    {u"LimitShownPlatesCount", &GGlobalConfig::limitShownPlatesCount},
    {u"LimitHighlightObjectCount", &GGlobalConfig::limitHighlightObjectCount},
    {u"CraftTime", &GGlobalConfig::craftTime},
    {u"MajorOfficeExpandingTime", &GGlobalConfig::majorOfficeExpandingTime},
    {u"MicroTutorialShowTime", &GGlobalConfig::microTutorialShowTime},
    {u"MicroTutorialHideTime", &GGlobalConfig::microTutorialHideTime},
    {u"MicroTutorialMisclickLimit", &GGlobalConfig::microTutorialMisclickLimit},
};

constexpr FloatElement kFloatElements[] = {
    {u"QuestDialogueMusicThrottleValue", &GGlobalConfig::questDialogueMusicThrottleValue, true},
    {u"QuestDialogueSoundsThrottleValue", &GGlobalConfig::questDialogueSoundsThrottleValue, true},
    {u"DistanceImpendingPointPath", &GGlobalConfig::distanceImpendingPointPath, false},
};

f32 clamp01(f32 v) {
    // A comparison with NaN is false, so the negated test catches it. Written as v < 0 it would
    // let NaN through both lines and return it.
    if (!(v >= 0.0f)) return 0.0f;  // NaN too
    return v > 1.0f ? 1.0f : v;
}

// The "Setting" children of a "Settings" or "MusicSettings" element.
void readSettings(XmlReader& reader, const c16* listName, array<SettingEntry>& list) {
    // A repeated element of the same name therefore replaces the earlier list instead of adding to
    // it.
    list.clear();
    readChildrenUntilEnd(reader, listName, [&list](XmlReader& r) {
        if (r.getNodeName() != u"Setting") return;
        SettingEntry entry;
        // The attributes are read before the nested walk below, while the reader still stands on
        // the Setting itself.
        entry.index = r.getAttributeValueAsInt(u"Index", 0);
        entry.nameText = stringc(r.getAttributeValue(u"Name").c_str());
        entry.name = NameId(entry.nameText);
        readChildrenUntilEnd(r, u"Setting", [&entry](XmlReader& levels) {
            if (levels.getNodeName() != u"Levels") return;
            // A missing bound reads as 0. Start 5 without an End gives the span 5 to 0, which
            // holds no level.
            entry.levels.push_back(
                {levels.getAttributeValueAsInt(u"Start", 0), levels.getAttributeValueAsInt(u"End", 0)});
        });
        list.push_back(entry);
    });
}

// Entries are tried in document order and the first hit wins. With index 2 for levels 1 to 10 and
// index 3 for levels 5 to 8, level 6 gives 2, so a narrower exception has to stand before the
// wider range.
s32 lookupIndex(const array<SettingEntry>& list, s32 level) {
    for (const SettingEntry& entry : list) {
        for (const LevelSpan& span : entry.levels) {
            if (span.start <= level && level <= span.end) return entry.index;
        }
    }
    // An entry may itself carry index 0, so callers can't tell that case from no match.
    return 0;
}

}  // namespace

GGlobalConfig::GGlobalConfig() = default;

// Defined here, where level_description.h completes LevelModifier: the header only
// forward-declares it, and endStageModifiers releases its handles on destruction.
GGlobalConfig::~GGlobalConfig() = default;

void GGlobalConfig::load(XmlReader& reader) {
    // The device is asked for only once an application exists. Without one the document is still
    // read, and countStages gets null and records 0 stages for each level.
    EngineDevice* device = theApp() ? getDevice() : nullptr;
    load(reader, device ? device->getFileSystem() : nullptr);
}

void GGlobalConfig::load(XmlReader& reader, CFileSystem* files) {
    while (reader.read()) {
        if (isElementEnd(reader, u"GlobalConfig")) break;
        if (reader.getNodeType() != XmlNodeType::Element) continue;
        // This may refer to text the reader holds, so it is compared before a branch moves the
        // reader on and not used after that.
        const stringw& name = reader.getNodeName();
        bool handled = false;
        for (const IntElement& element : kIntElements) {
            if (name == element.name) {
                // The fallback is 0, not the field's default: CraftTime keeps 3000 only when the
                // element is absent, not when it stands there without a Value.
                this->*element.field = readClampedInt(reader, u"Value", 0, element.range);
                handled = true;
                break;
            }
        }
        // The break above leaves only the inner loop; the flag carries the match out to the
        // element loop.
        if (handled) continue;
        for (const FloatElement& element : kFloatElements) {
            if (name == element.name) {
                const f32 value = readClampedFloat(reader, u"Value", 0.0f, limits::kFactor);
                // For a clamped row 1.5 becomes 1 and a negative value 0.
                // DistanceImpendingPointPath skips this step, as its default of 30 lies far
                // outside 0..1.
                this->*element.field = element.clamped ? clamp01(value) : value;
                handled = true;
                break;
            }
        }
        if (handled) continue;
        if (name == u"QuestHint") {
            questHintTimeRange = parseIntRange(reader.getAttributeValue(u"RandomTimeRange"));
            // Here the fallback is the current value, 8000 unless set before, so a QuestHint
            // without ShowTime leaves the time as it was. The fallback is brought into range as
            // well.
            questHintShowTime = readClampedInt(reader, u"ShowTime", limits::kTimeMs.clamp(questHintShowTime), limits::kTimeMs);
        } else if (name == u"Hints") {
            readChildrenUntilEnd(reader, u"Hints", [this](XmlReader& r) {
                if (r.getNodeName() == u"StageComplete") {
                    // Time belongs to the StageComplete element, so it is read before the walk
                    // over the Text children moves the reader away.
                    stageCompleteHintTime = readClampedInt(r, u"Time", 0, limits::kTimeMs);
                    readChildrenUntilEnd(r, u"StageComplete", [this](XmlReader& text) {
                        if (text.getNodeName() == u"Text") stageCompleteTexts.push_back(text.getAttributeValue(u"Value"));
                    });
                } else if (r.getNodeName() == u"NeedPersonage") {
                    const NameId who = attributeName(r, u"Name");
                    // A child without a name is dropped, and a repeated name keeps its last text.
                    if (!who.empty()) needPersonageTexts[who] = r.getAttributeValue(u"Value");
                }
            });
        } else if (name == u"EndStageComplete") {
            endStageModifiers.clear();
            readChildrenUntilEnd(reader, u"EndStageComplete", [this](XmlReader& r) {
                if (r.getNodeName() != u"Action" || !(r.getAttributeValue(u"Type") == u"LevelModifierRequest")) return;
                RefHandle<LevelModifier> modifier = createLevelModifier(r.getAttributeValue(u"Modifier"));
                if (!modifier) return;
                // The value is read here with fallback 1 instead of through
                // LevelModifier::readXml, whose fallback is 0. Without a Value a multiplier then
                // changes nothing and a switch turns on.
                modifier->value = readClampedFloat(r, u"Value", 1.0f, limits::kFactor);
                endStageModifiers.push_back(modifier);
            });
        } else if (name == u"Settings") {
            readSettings(reader, u"Settings", settings);
        } else if (name == u"MusicSettings") {
            readSettings(reader, u"MusicSettings", musicSettings);
        } else if (name == u"NoPlaySoundWithTutorial") {
            noSoundWithTutorial = splitNames(stringc(reader.getAttributeValue(u"Value").c_str()), true);
        }
    }
    // Counting waits for the end of the loop because MaxLevelIndex may stand anywhere in the
    // document. It also runs when the document ends without its closing element.
    countStages(files);
}

void GGlobalConfig::countStages(CFileSystem* files) {
    stageCounts.clear();
    s32 last = maxLevelIndex;
    // Indices start at 0, so 1000 would already mean 1001 levels. Only the local limit drops to
    // 999; maxLevelIndex keeps the value that was read.
    if (last >= kMaxCountedLevels) {
        getLogger()->writeString(stringc("MaxLevelIndex ") + stringc(maxLevelIndex) +
                                     " is beyond the levels the game counts; stages are counted for the first " +
                                     stringc(kMaxCountedLevels),
                                 2);
        last = kMaxCountedLevels - 1;
    }
    // A negative maxLevelIndex skips the loop and leaves stageCounts empty, so stageCount then
    // gives 0 for every index.
    for (s32 i = 0; i <= last; ++i) {
        s32 count = 0;
        stringw path(u"levels/level");
        // Folders are numbered from 1: index 0 opens level1, and the default last index 29 opens
        // level30.
        path.appendInt(i + 1);
        path.append(u"/LevelConfiguration.xml");
        if (RefHandle<XmlReader> level = files ? files->createXmlReader(path) : RefHandle<XmlReader>()) {
            while (level->read()) {
                if (isElementEnd(*level, u"Level")) break;
                if (isElement(*level, u"Stage")) ++count;
            }
        }
        // An entry is added even when the file could not be opened, so that position i always
        // belongs to level index i.
        stageCounts.push_back(count);
    }
}

s32 GGlobalConfig::stageCount(s32 levelIndex) const {
    // The test uses the size of stageCounts, not maxLevelIndex, because the list can be shorter
    // than the level count or still empty before load.
    if (levelIndex < 0 || static_cast<u32>(levelIndex) >= stageCounts.size()) return 0;
    return stageCounts[static_cast<u32>(levelIndex)];
}

// Takes the level number as the document's ranges write it, unlike stageCount, which takes an
// index from 0.
s32 GGlobalConfig::settingIndex(s32 levelNumber) const { return lookupIndex(settings, levelNumber); }

s32 GGlobalConfig::musicSettingIndex(s32 levelNumber) const { return lookupIndex(musicSettings, levelNumber); }

}  // namespace game
