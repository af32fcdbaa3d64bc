// The craft gnome's side of crafting: an item crafted over the global
// "CraftTime" with its bar, the "Craft" look kept from being overridden,
// and the crafted item dropped as a pile beside the gnome. Crafting runs
// beside the location's work states.
#include "engine/audio/sound_manager.h"
#include "game/base/game_names.h"
#include "game/level/level_globals.h"
#include "game/level/objects/on_road_location_node.h"

namespace game {

bool GOnRoadLocationNode::startCraft(NameId item, s32 amount) {
    if (!craft_.start(item, amount, levelGlobals().craftTime)) return false;
    playStateOnce(names::office::Craft(), false);
    EngineDevice* device = levelDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) (void)sounds->playCue(names::office::Dwarf(), false, 0);
    return true;
}

void GOnRoadLocationNode::playStateOnce(NameId state, bool force) {
    if (craft_.takeState(state, force)) setChildrenState(state, nullptr, 1);
}

}  // namespace game
