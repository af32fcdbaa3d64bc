// The requests of the random events and the tutorial that change the world
// (break or burn a building, drop resources beside one, set a level
// modifier, ask whether a kind of building stands), and the level modifiers.
#include "game/level/level_requests.h"

#include "engine/core/random.h"
#include "engine/device/engine_services.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/level/level_globals.h"
#include "game/level/level_layout.h"
#include "game/level/stage_clock.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/on_road_location_node.h"

namespace game {

namespace {

// Linear search by ==, so for an array of pointers it compares the addresses and not the objects.
template <class T>
bool contains(const array<T>& list, const T& item) {
    for (const T& n : list) {
        if (n == item) return true;
    }
    return false;
}

// An index below n from the multiply-with-carry pair: the first word's low
// half times 36969 plus its high half, the second's times 18000 plus its
// high half, combined as first * 65536 + second.
u32 pickIndex(u32 n) {
    RandomGenerator* random = getServices().getRandomGenerator();
    // The bound passed is n - 1, so 5 candidates ask for 0 to 4, and the n > 0 test keeps the
    // unsigned n - 1 from wrapping round. With no generator or n of 0 the result is 0, which is no
    // valid index into an empty list: callers test for empty first.
    return random && n > 0 ? random->randRange(0, n - 1) : 0;
}

stringw wideOf(NameId name) { return name.empty() ? stringw() : stringw(name.str().c_str()); }

bool passesRequestFilter(GBuildingNode* building, const array<NameId>& types, const array<NameId>& placeNames) {
    if (!types.empty() && !isOfBuildingType(building->config(), types)) return false;
    return placeNames.empty() || contains(placeNames, building->getName());
}

}  // namespace

void GLevelRequests::breakRandomBuilding(const array<NameId>& types, const array<NameId>& placeNames, s32 state) {
    // The candidates in the scene file's order: the group map's own order
    // follows when the group names were first met in the process, so the
    // same seed would break another building after another level was
    // played.
    array<GBuildingNode*> candidates;
    for (GBuildingNode* building : layout_.places()) {
        if (asOnRoadLocation(building) || contains(layout_.allBuildings(), building)) continue;
        const s32 current = building->state();
        GBuildingConfig* config = building->config();
        if (current != BuildingState::Foreign && current != BuildingState::Idle) continue;
        if (!config || config->kind() != BuildingKinds::Produce) continue;
        if (building->idleTime() < kMinIdleForAccidentMs) continue;
        if (!passesRequestFilter(building, types, placeNames)) continue;
        candidates.push_back(building);
    }
    if (candidates.empty()) return;
    GBuildingNode* chosen = candidates[pickIndex(candidates.size())];
    chosen->setState(state, nullptr);
    applyLevelModifiers();
}

bool GLevelRequests::onBrokenBuildingRequest(GEventBrokenBuildingRequest* ev) {
    if (level_.levelDescription() && level_.levelDescription()->modifiers().canBuildingsBroke) {
        breakRandomBuilding(ev->buildingTypes, ev->placeNames, BuildingState::Broken);
    }
    return true;
}

bool GLevelRequests::onFireBuildingRequest(GEventFireBuildingRequest* ev) {
    if (level_.levelDescription() && level_.levelDescription()->modifiers().canBuildingsFire) {
        breakRandomBuilding(ev->buildingTypes, ev->placeNames, BuildingState::Burning);
    }
    return true;
}

bool GLevelRequests::onResourcesRequest(GEventResourcesRequest* ev) {
    ControlNode* root = layout_.onRoadLocationsRoot();
    if (!root) return false;
    RefHandle<BaseNode> keepLevel = RefHandle<BaseNode>::share(&level_);
    array<GBuildingNode*> candidates;
    for (GBuildingNode* building : layout_.currentBuildings()) {
        GBuildingConfig* config = building->config();
        if (!building->production().canProduce() || !config || config->level() <= 0) continue;
        if (config->kind() != BuildingKinds::Produce || !building->isReachable()) continue;
        if (building->production().elapsed() < 0 || !passesRequestFilter(building, ev->buildingTypes, ev->placeNames)) continue;
        candidates.push_back(building);
    }
    if (candidates.empty()) return true;
    GBuildingNode* chosen = candidates[pickIndex(candidates.size())];
    if (!chosen->production().isReadyForRandomResource()) return true;
    RefHandle<GOnRoadLocationNode> pile =
        makeRef<GOnRoadLocationNode>(ResourceKey(), root, root->getSceneManager());
    pile->setLevelScene(&level_);
    if (ObjectsConfiguration* objects = level_.objectsConfiguration()) {
        if (GBuildingConfig* config = objects->findBuilding(ev->templateName)) pile->setConfig(config);
    }
    pile->setTemplateName(ev->templateName);
    // Picked up by passing over it, as the building's own piles are: the
    // building makes nothing while a pile of its own lies beside it.
    pile->yield().pickUp = true;
    layout_.addPile(pile.get());
    for (auto it = ev->resourceRanges.begin(); it != ev->resourceRanges.end(); ++it) {
        pile->resources()[it->key] += drawRange(it->value);
    }
    (void)chosen->production().placeRandomResource(pile.get(), 1, 0.5f);
    return true;
}

bool GLevelRequests::onLevelModifierRequest(GEventLevelModifierRequest* ev) {
    auto held = modifierRequests_.find(ev->modifier);
    if (!held.atEnd() && held->value) {
        held->value->value = ev->value;
    } else if (RefHandle<LevelModifier> modifier = createLevelModifier(wideOf(ev->modifier))) {
        modifier->value = ev->value;
        modifierRequests_[ev->modifier] = modifier;
    }
    applyLevelModifiers();
    return true;
}

bool GLevelRequests::onBuildingsQuery(GEventBuildingsQuery* ev) {
    if (ev->buildingTypes.empty()) return true;
    for (GBuildingNode* building : layout_.currentBuildings()) {
        if (isOfBuildingType(building->config(), ev->buildingTypes)) {
            ev->answer = true;
            break;
        }
    }
    return true;
}

void GLevelRequests::applyLevelModifiers() {
    if (!level_.levelDescription()) return;
    LevelDescription& level = *level_.levelDescription();
    level.modifiers().reset();
    for (auto it = modifierRequests_.begin(); it != modifierRequests_.end(); ++it) {
        if (it->value) it->value->apply(level);
    }
    const array<GBuildingNode*> buildings = layout_.currentBuildings();
    for (GBuildingNode* building : buildings) {
        GBuildingConfig* config = building->config();
        if (!building->production().canProduce() || !config || config->level() == 0) continue;
        if (LevelModifierList* list = config->levelModifiers()) list->applyAll(level);
    }
    if (clock_.isCompletionPhase() && clock_.isStageEnded() && !clock_.isOfficeCompressed()) {
        for (const RefHandle<LevelModifier>& modifier : levelGlobals().endStageModifiers) {
            if (modifier) modifier->apply(level);
        }
    }
    const bool canBreak = level.modifiers().canBuildingsBroke;
    const bool canBurn = level.modifiers().canBuildingsFire;
    for (GBuildingNode* building : buildings) {
        if ((!canBreak && building->state() == BuildingState::Broken) ||
            (!canBurn && building->state() == BuildingState::Burning)) {
            building->setState(BuildingState::Idle, nullptr);
        }
    }
}

}  // namespace game
