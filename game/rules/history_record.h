// One entry of the level's action history: what was done, to which kind of
// building, at which place and how much it yielded. The level appends them as
// actions complete and empties the history whenever an objective group
// completes; the counting objectives read it.
#pragma once

#include "engine/core/name_id.h"
#include "engine/core/types.h"

namespace game {

using namespace ::kyr;

// The action codes of history records.
namespace HistoryAction {
enum : s32 {
    Build = 0,
    Repair = 1,
    PutOutFire = 2,
    TakeOnRoadMaterials = 3,
    TakeGold = 4,  // gold taken from an on-road location; no objective names it
};
}  // namespace HistoryAction

struct HistoryRecord {
    s32 action = HistoryAction::Build;
    NameId buildingType;  // the building configuration's name
    NameId placeName;
    s32 amount = 0;
};

}  // namespace game
