// The timing and bar of the craft gnome's crafting.
#include "game/level/objects/on_road_crafting_part.h"

#include "engine/nodes/progress_bar_node.h"
#include "game/base/game_names.h"

namespace game {

bool GOnRoadCrafting::start(NameId wanted, s32 count, s32 craftTime) {
    if (active) return false;
    active = true;
    timeLeft = craftTime;
    item = wanted;
    amount = count;
    if (BaseProgressBarNode* b = bar()) b->setVisible(true);
    return true;
}

// The time is tested before it is reduced: 100 ms with 50 ms ticks runs three steps (50, 0, -50)
// and the fourth is Done. Done then repeats on each call until finish() clears active.
GOnRoadCrafting::Step GOnRoadCrafting::step(s32 elapsedMs, s32 craftTime) {
    if (!active) return Step::Idle;
    if (timeLeft < 0) return Step::Done;
    if (BaseProgressBarNode* b = bar()) {
        // No craft time: the bar is full at once.
        b->setValue(craftTime > 0 ? static_cast<f32>(craftTime - timeLeft) / static_cast<f32>(craftTime) : 1.0f);
    }
    timeLeft -= elapsedMs;
    return Step::Running;
}

void GOnRoadCrafting::finish() {
    active = false;
    if (BaseProgressBarNode* b = bar()) b->setVisible(false);
}

// Once "Craft" is the last state, only a forced call gets past it, whatever state it asks for. A
// refused state leaves lastPlayedState as it was.
bool GOnRoadCrafting::takeState(NameId state, bool force) {
    if (!force && (state == lastPlayedState || lastPlayedState == names::office::Craft())) return false;
    lastPlayedState = state;
    return true;
}

// An unset target is refused first, so an empty entry in craftableItems cannot match it.
bool GOnRoadCrafting::targetValid() const {
    if (target.empty()) return false;
    for (NameId n : craftableItems) {
        if (n == target) return true;
    }
    return false;
}

BaseProgressBarNode* GOnRoadCrafting::bar() const { return barRef.get(); }

}  // namespace game
