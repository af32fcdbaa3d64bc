// The craft gnome's side of crafting: an item crafted over the global
// "CraftTime" with its bar, the "Craft" look kept from being overridden,
// and the crafted item dropped as a pile beside the gnome. Crafting runs
// beside the location's work states.
#include "engine/audio/sound_manager.h"
#include "engine/nodes/progress_bar_node.h"
#include "game/base/game_names.h"
#include "game/level/level_globals.h"
#include "game/level/objects/on_road_location_node.h"

namespace game {

bool GOnRoadLocationNode::startCraft(NameId item, s32 amount) {
    // The first item keeps its ingredients: a second one waits its turn.
    if (crafting_) return false;
    crafting_ = true;
    craftTimeLeft_ = levelGlobals().craftTime;
    craftedItem_ = item;
    craftedAmount_ = amount;
    if (BaseProgressBarNode* bar = craftBar()) bar->setVisible(true);
    playStateOnce(names::office::Craft(), false);
    EngineDevice* device = levelDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) (void)sounds->playCue(names::office::Dwarf(), false, 0);
    return true;
}

void GOnRoadLocationNode::playStateOnce(NameId state, bool force) {
    if (!force && (state == lastPlayedState_ || lastPlayedState_ == names::office::Craft())) return;
    setChildrenState(state, nullptr, 1);
    lastPlayedState_ = state;
}

void GOnRoadLocationNode::craftStep(s32 e) {
    if (!crafting_) return;
    if (craftTimeLeft_ < 0) {
        s32 counter = 0;
        (void)spawnPiles(craftedItem_, 1, craftedAmount_, counter);
        crafting_ = false;
        if (BaseProgressBarNode* bar = craftBar()) bar->setVisible(false);
        playStateOnce(names::office::Idle(), true);
        return;
    }
    if (BaseProgressBarNode* bar = craftBar()) {
        const s32 craftTime = levelGlobals().craftTime;
        // No craft time: the bar is full at once.
        bar->setValue(craftTime > 0 ? static_cast<f32>(craftTime - craftTimeLeft_) / static_cast<f32>(craftTime) : 1.0f);
    }
    craftTimeLeft_ -= e;
}

}  // namespace game
