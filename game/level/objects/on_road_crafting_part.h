// The craft gnome's crafting: one item at a time over the craft time, its
// bar, the items it can craft and the one the level looks for, and the last
// look it played (the "Craft" look is not cut short by another).
#pragma once

#include "engine/core/array.h"
#include "engine/core/name_id.h"
#include "engine/core/types.h"
#include "engine/scene/typed_node_ref.h"

namespace kyr {
class BaseProgressBarNode;
}

namespace game {

using namespace ::kyr;

class GOnRoadCrafting {
public:
    enum class Step { Idle, Running, Done };

    // Starts crafting amount of item over craftTime; false while an item is
    // being crafted (the first keeps its ingredients).
    [[nodiscard]] bool start(NameId item, s32 amount, s32 craftTime);
    // One tick: Running with the bar brought up to date, Done once the time
    // has run out (finish then ends it), Idle when nothing is crafted.
    [[nodiscard]] Step step(s32 elapsedMs, s32 craftTime);
    void finish();
    // Whether state is to be played: not a repeat of the last one and not
    // over "Craft", unless forced. A state to be played becomes the last.
    [[nodiscard]] bool takeState(NameId state, bool force);
    // The wanted item is among the craftable items.
    [[nodiscard]] bool targetValid() const;
    [[nodiscard]] BaseProgressBarNode* bar() const;

    bool active = false;
    s32 timeLeft = 0;
    NameId item;
    s32 amount = 0;
    array<NameId> craftableItems;
    // The item the level's deficit highlighting looks for.
    NameId target;
    NameId lastPlayedState;
    TypedNodeRef<BaseProgressBarNode, NodeTypeId::BaseProgressBar> barRef;
};

}  // namespace game
