// The game's process-wide flags and the game-wide helpers over the player's
// profile and nodes.
#include "game/base/game_globals.h"

#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/scene/base_node.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/profile_manager.h"
#include "game/base/game_names.h"
#include "game/base/profile_keys.h"

namespace game {

// Holds the global flags and small helpers that read or change the player's settings and nodes.
// The settings helpers look the profile manager up through the device on each call and keep no
// pointer, so a missing device, manager or profile ends in null, false or no action.
bool developerMode = false;
bool archiveMounted = false;
c16 thousandsDelimiter = 0;

namespace {

ProfileManager* profileManager() {
    EngineDevice* device = getDevice();
    return device ? device->getProfileManager() : nullptr;
}

}  // namespace

c16 thousandsDelimiterFromDictionary() {
    CDictionary* dictionary = getServices().getDictionary();
    const stringw key(u"%ThousandsDelimiter%");
    if (!dictionary) return u',';
    const stringw text = dictionary->expand(key);
    // An expansion that comes back equal to the key counts as having no text, which is kept apart
    // from an empty text.
    if (text == key) return u',';
    if (text.empty()) return 0;
    const c16 first = text[0];
    return first == 13 || first == 10 ? u' ' : first;
}

s32 hintDisplayTime(s32 length) {
    // The division drops the remainder before scaling, so time grows in whole seconds: 59
    // characters give 4000 ms, 60 give 5000.
    const s32 ms = (length / 12) * 1000;
    return ms < 4000 ? 4000 : ms;
}

bool isResourceKind(NameId name) {
    return name == names::Materials() || name == names::Gold() || name == names::Workers() ||
           name == names::Stone() || name == names::Food();
}

ParameterSet* activePlayerSettings() {
    ProfileManager* profiles = profileManager();
    return profiles ? profiles->activeProfile : nullptr;
}

ParameterSet* playerOrCommonSettings() {
    ProfileManager* profiles = profileManager();
    if (!profiles) return nullptr;
    if (profiles->activeProfile) return profiles->activeProfile;
    // The manager keeps ownership; callers must still check for null.
    return profiles->commonProfile.get();
}

bool isHeroicMode() {
    ParameterSet* player = activePlayerSettings();
    return player && player->getBool(ProfileKey::HeroicMode);
}

void setHeroicMode(bool on) {
    ParameterSet* player = activePlayerSettings();
    if (!player) return;
    // Set before saving, so the save sees the new value.
    player->setBool(ProfileKey::HeroicMode, on);
    (void)player->save();
}

void setNodeWidth(BaseNode* node, f32 width) {
    if (!node) return;
    const vector3d& bounds = node->getBounds();
    // Y and Z are passed back unchanged because setBounds replaces the whole vector.
    node->setBounds(vector3d(width, bounds.Y, bounds.Z));
}

vector3d bgChildSize(const BaseNode* frame) {
    const BaseNode* bg = frame ? frame->findChild(names::Bg(), 1) : nullptr;
    // A zero result can also mean a Bg whose bounds are zero.
    return bg ? bg->getBounds() : vector3d(0.0f, 0.0f, 0.0f);
}

}  // namespace game
