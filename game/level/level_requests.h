// The requests of the random events and the tutorial that change the level:
// break or burn a building, drop resources beside one, set a level modifier,
// ask whether a kind of building stands; and the level modifiers in force,
// made anew from the requested ones, the producing buildings' and the stage
// end's.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"

namespace game {

using namespace ::kyr;

class GBuildingNode;
class GEventBrokenBuildingRequest;
class GEventBuildingsQuery;
class GEventFireBuildingRequest;
class GEventLevelModifierRequest;
class GEventResourcesRequest;
class GGameLevelScene;
class GLevelLayout;
class GStageClock;
class LevelModifier;

class GLevelRequests {
public:
    // A building must have rested this long before it can break or burn.
    static constexpr s32 kMinIdleForAccidentMs = 10000;

    // The level is the one the dropped piles belong to; the places come from
    // the layout and the stage's phase from the clock.
    GLevelRequests(GGameLevelScene& level, GLevelLayout& layout, const GStageClock& clock)
        : level_(level), layout_(layout), clock_(clock) {}

    bool onBrokenBuildingRequest(GEventBrokenBuildingRequest* event);
    bool onFireBuildingRequest(GEventFireBuildingRequest* event);
    bool onResourcesRequest(GEventResourcesRequest* event);
    bool onLevelModifierRequest(GEventLevelModifierRequest* event);
    bool onBuildingsQuery(GEventBuildingsQuery* event);

    // The level description's modifiers made anew; buildings that may no
    // longer be broken or burning are mended.
    void applyLevelModifiers();
    void clear() { modifierRequests_.clear(); }

private:
    // Broken (2) or burning (3) at a random eligible building.
    void breakRandomBuilding(const array<NameId>& types, const array<NameId>& placeNames, s32 state);

    GGameLevelScene& level_;
    GLevelLayout& layout_;
    const GStageClock& clock_;
    map<NameId, RefHandle<LevelModifier>> modifierRequests_;
};

}  // namespace game
