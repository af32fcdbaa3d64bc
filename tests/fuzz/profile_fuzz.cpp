// A player profile: the parameter set read from the file, then every value
// the game keeps in it read back by its key, the level lists parsed as the
// map and the select-player scene parse them.
#include "engine/scene/profile_manager.h"
#include "game/base/profile_keys.h"
#include "game/base/text_lists.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace game;
    game::test::GameTestContext& context = fuzz::context();
    ProfileManager* profiles = context.device() ? context.device()->getProfileManager() : nullptr;
    RefHandle<XmlReader> reader = fuzz::xmlInput(data, size, u"Profiles.xml");
    if (!reader) return 0;
    RefHandle<ParameterSet> player = makeRef<ParameterSet>(profiles, stringw(u"Fuzz"));
    (void)player->readXml(reader.get());
    for (const char* key : {ProfileKey::FullScreen, ProfileKey::WindowsCursor, ProfileKey::SoundOn,
                            ProfileKey::MusicOn, ProfileKey::VSync, ProfileKey::AntiAlias, ProfileKey::AutoWideMode,
                            ProfileKey::ShowTutorialOn, ProfileKey::IsLevelLastScene, ProfileKey::PlayFirstLevel,
                            ProfileKey::ShowFinalCredits, ProfileKey::HeroicMode}) {
        (void)player->getBool(key);
    }
    for (const char* key : {ProfileKey::VideoDriver, ProfileKey::MaxUnlockedLevelIndex, ProfileKey::LevelIndex,
                            ProfileKey::FirstPassedLevelNum}) {
        (void)player->getInt(key);
    }
    for (const char* key : {ProfileKey::SoundVolume, ProfileKey::MusicVolume}) (void)player->getFloat(key);
    for (const char* key : {ProfileKey::LevelsRanksAdventure, ProfileKey::LevelsRanksHeroic, ProfileKey::LevelsStages}) {
        (void)parseIntListC(player->getText(key));
    }
    return 0;
}
