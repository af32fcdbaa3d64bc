// The end of a level: the player's results stored in the profile (the ranks
// per mode, the stages passed in time, the progress through the campaign),
// then the level-completed screen, or the final video after the last level.
#include "engine/audio/sound_manager.h"
#include "engine/core/logger.h"
#include "engine/device/engine_device.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/profile_manager.h"
#include "game/base/game_globals.h"
#include "game/base/game_names.h"
#include "game/base/profile_keys.h"
#include "game/base/text_lists.h"
#include "game/config/game_services.h"
#include "game/config/global_config.h"
#include "game/config/level_description.h"
#include "game/level/game_level_scene.h"
#include "game/play/game_play_scene.h"
#include "game/play/level_end_scenes.h"
#include "game/rules/level_objective.h"

namespace game {

namespace {

// The index a list may grow to at most, whatever the configuration's last
// level says: the lists are allocated to it.
constexpr s32 kListIndexCeiling = 100000;

// Falls back to 29 when the services or the configuration are absent.
s32 lastLevelIndex() {
    GameServices* app = theApp();
    return app && app->globalConfig() ? app->globalConfig()->maxLevelIndex : 29;
}

// Only grows the list; a longer one stays whole. A list of 3 padded to 6 gains three zeros.
void padTo(array<s32>& list, u32 count) {
    while (list.size() < count) list.push_back(0);
}

// The scene file's root when it is of the kind, with one reference.
RefHandle<BaseNode> loadScene(const c16* path, u32 kind) {
    GameServices* app = theApp();
    CContentManager* content = app ? app->content() : nullptr;
    if (!content) return nullptr;
    RefHandle<Resource> loaded = content->get(kContentSceneNode, stringw(path), true);
    auto* node = dynamic_cast<BaseNode*>(loaded.get());
    if (!node || !node->isKindOf(kind)) return nullptr;
    // The returned handle takes its own reference, so the node outlives loaded, which lets go at
    // the return.
    return RefHandle<BaseNode>::share(node);
}

}  // namespace

bool GGamePlayScene::onLevelComplete(CEvent*) {
    storeLevelResults();
    return true;
}

// Works in a fixed order: sounds, progress, ranks, save, then finishLevel(), which reads the level
// indices back from the same settings. Without a level or a player it stops after the sounds, and
// no end screen is opened.
void GGamePlayScene::storeLevelResults() {
    // finishLevel() may navigate to another scene; this reference keeps the object alive until the
    // method returns.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    EngineDevice* device = getDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) {
        sounds->stopGroup(2);
        sounds->stopGroup(3);
        sounds->stopCue(music_.cue(), 0);
        (void)sounds->playCue(names::play::LevelComplete(), false, 0);
    }
    GGameLevelScene* level = levelScene_.get();
    ParameterSet* player = activePlayerSettings();
    if (!level || !player) return;

    const s32 unlocked = player->getInt(ProfileKey::MaxUnlockedLevelIndex);
    const s32 index = player->getInt(ProfileKey::LevelIndex);
    s32 last = lastLevelIndex();
    if (last > kListIndexCeiling) last = kListIndexCeiling;
    // The larger of the two limits, after last is capped. Since index is at most bound, the lists
    // padded below cannot be made to grow without limit by a bad profile value.
    const s32 bound = last > kMaxListedLevelIndex ? last : kMaxListedLevelIndex;
    if (index < 0 || index > bound) {
        // The profile is outside data: a level index no list can hold is
        // refused, and the progress stays as it was.
        stringc line("Level results not stored: the profile's LevelIndex ");
        line.appendInt(index);
        line.append(" is outside 0..");
        line.appendInt(bound);
        getLogger()->writeString(line, 3);
    } else {
        // Runs only when the level played lies beyond the stored maximum. With 4 stored and level
        // 5 played, the maximum becomes 5 and LevelIndex 6; the local index stays 5, so the ranks
        // below go to the level just played. A replay of level 3 changes none of these keys.
        if (unlocked < index) {
            player->setInt(ProfileKey::MaxUnlockedLevelIndex, index);
            player->setInt(ProfileKey::LevelIndex, index + 1);
            player->setInt(ProfileKey::FirstPassedLevelNum, index);
        }

        GLevelObjective* objective = level->levelObjective();
        const u32 stages = objective ? objective->stageCount() : 0u;
        const array<bool>& results = level->clock().stageResults();
        u32 mask = 0;
        u32 passed = 0;
        for (u32 i = 0; i < stages && i < results.size(); ++i) {
            if (!results[i]) continue;
            // The remainder keeps the shift below 32, as a wider shift of a 32-bit value is
            // undefined. Results true, false, true give mask 5 and passed 2.
            mask |= 1u << (i % 32u);
            ++passed;
        }
        // Two of three stages give rank 1, all three give 2. A level with no stages also gets 2,
        // since 0 < 0 is false.
        const s32 rank = passed < stages ? 1 : 2;
        s32 adventure = rank;
        s32 heroic = 0;
        if (isHeroicMode()) {
            heroic = rank;
            adventure = 0;
        }
        LevelDescription* description = level->levelDescription();
        // With the clock off the mode no longer matters: the level counts as a full adventure
        // pass, even in heroic mode.
        if (description && !description->isClockOn()) {
            adventure = 2;
            heroic = 0;
        }

        array<s32> adventureRanks = parseIntListC(player->getText(ProfileKey::LevelsRanksAdventure));
        array<s32> heroicRanks = parseIntListC(player->getText(ProfileKey::LevelsRanksHeroic));
        array<s32> stageMasks = parseIntListC(player->getText(ProfileKey::LevelsStages));
        // The lists are indexed by level, so level 5 needs six entries.
        const u32 count = static_cast<u32>(index) + 1u;
        padTo(adventureRanks, count);
        padTo(heroicRanks, count);
        padTo(stageMasks, count);
        const u32 at = static_cast<u32>(index);
        // The better rank is kept, so a weaker replay, or the 0 of the mode not played, cannot
        // lower it.
        if (adventureRanks[at] < adventure) adventureRanks[at] = adventure;
        if (heroicRanks[at] < heroic) heroicRanks[at] = heroic;
        // Stages gather over several plays: a stored 1 joined with mask 4 gives 5.
        stageMasks[at] = static_cast<s32>(static_cast<u32>(stageMasks[at]) | mask);
        player->setText(ProfileKey::LevelsRanksAdventure, joinIntList(adventureRanks));
        player->setText(ProfileKey::LevelsRanksHeroic, joinIntList(heroicRanks));
        player->setText(ProfileKey::LevelsStages, joinIntList(stageMasks));
    }
    // A failed save is only logged; the end screen still follows.
    if (!player->save()) getLogger()->writeText("Level results: the profile could not be saved", 3);
    finishLevel();
}

void GGamePlayScene::finishLevel() {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    for (u32 slot = 1; slot <= GTutorialSlots::kSlotCount; ++slot) tutorials_.stop(slot, false);
    ParameterSet* player = activePlayerSettings();
    if (!player) return;
    const s32 unlocked = player->getInt(ProfileKey::MaxUnlockedLevelIndex);
    s32 index = player->getInt(ProfileKey::LevelIndex);
    // After a first pass LevelIndex already points at the next level. With 6 against a maximum of
    // 5, this steps back to 5, the level just played; a replayed 3 stays 3.
    if (index > unlocked) index = index - 1;

    if (index == lastLevelIndex()) {
        // Saved before the scene is loaded, so the flag is set even if the video cannot be opened.
        player->setBool(ProfileKey::ShowFinalCredits, true);
        if (!player->save()) getLogger()->writeText("Level results: the profile could not be saved", 3);
        RefHandle<BaseNode> loaded = loadScene(u"scenes/VideoScene.kscn", GameTypeId::VideoScene);
        auto* video = dynamic_cast<FinalVideoScene*>(loaded.get());
        if (video && video->prepareClip2()) {
            (void)navigate(static_cast<SceneNode*>(loaded.get()), false, names::NavFrom(), names::NavTo());
        }
        return;
    }
    RefHandle<BaseNode> loaded = loadScene(u"scenes/LevelCompletedScene.kscn", GameTypeId::LevelCompletedScene);
    if (auto* completed = dynamic_cast<LevelResultsScene*>(loaded.get())) {
        // The level is handed over before navigation, so the scene has it when it opens. A failed
        // load gives null here and nothing is opened.
        completed->setLevel(levelScene_.get());
        (void)navigate(static_cast<SceneNode*>(loaded.get()), true, names::NavFrom(), names::NavTo());
    }
}

}  // namespace game
