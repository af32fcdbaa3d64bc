// The player's chosen game mode, as the level rules read it.
#include "engine/scene/profile_manager.h"
#include "game/app/game_app.h"
#include "game/app/profile_keys.h"

namespace game {

bool isHeroicMode() {
    ProfileManager* profiles = getDevice()->getProfileManager();
    if (!profiles || !profiles->activeProfile) return false;
    return profiles->activeProfile->getBool(ProfileKey::HeroicMode);
}

}  // namespace game
