// The requests of the random events and the tutorial that change the world
// (break or burn a building, drop resources beside one, set a level
// modifier, ask whether a kind of building stands), and the hover feedback
// of the places.
#include "game/level/game_level_scene.h"

#include "engine/core/random.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/polygon_node.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/config/objects_configuration.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/on_road_location_node.h"

namespace game {

namespace {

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
    return random && n > 0 ? random->randRange(0, n - 1) : 0;
}

stringw wideOf(NameId name) { return name.empty() ? stringw() : stringw(name.str().c_str()); }

}  // namespace

bool GGameLevelScene::passesRequestFilter(GBuildingNode* building, const array<NameId>& types,
                                          const array<NameId>& placeNames) const {
    if (!types.empty() && !isOfBuildingType(building->config(), types)) return false;
    return placeNames.empty() || contains(placeNames, building->getName());
}

void GGameLevelScene::breakRandomBuilding(const array<NameId>& types, const array<NameId>& placeNames, s32 state) {
    // The candidates in the scene file's order: the group map's own order
    // follows when the group names were first met in the process, so the
    // same seed would break another building after another level was
    // played.
    array<GBuildingNode*> candidates;
    for (GBuildingNode* building : places_) {
        if (asOnRoadLocation(building) || contains(allBuildings_, building)) continue;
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

bool GGameLevelScene::onBrokenBuildingRequest(GEventBrokenBuildingRequest* ev) {
    if (levelDescription_ && levelDescription_->modifiers().canBuildingsBroke) {
        breakRandomBuilding(ev->buildingTypes, ev->placeNames, BuildingState::Broken);
    }
    return true;
}

bool GGameLevelScene::onFireBuildingRequest(GEventFireBuildingRequest* ev) {
    if (levelDescription_ && levelDescription_->modifiers().canBuildingsFire) {
        breakRandomBuilding(ev->buildingTypes, ev->placeNames, BuildingState::Burning);
    }
    return true;
}

bool GGameLevelScene::onResourcesRequest(GEventResourcesRequest* ev) {
    if (!onRoadLocationsRoot_) return false;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    array<GBuildingNode*> candidates;
    for (GBuildingNode* building : currentBuildings()) {
        GBuildingConfig* config = building->config();
        if (!building->canProduce() || !config || config->level() <= 0) continue;
        if (config->kind() != BuildingKinds::Produce || !building->isReachable()) continue;
        if (building->produceElapsed() < 0 || !passesRequestFilter(building, ev->buildingTypes, ev->placeNames)) continue;
        candidates.push_back(building);
    }
    if (candidates.empty()) return true;
    GBuildingNode* chosen = candidates[pickIndex(candidates.size())];
    if (!chosen->isReadyForRandomResource()) return true;
    RefHandle<GOnRoadLocationNode> pile =
        makeRef<GOnRoadLocationNode>(ResourceKey(), onRoadLocationsRoot_, onRoadLocationsRoot_->getSceneManager());
    pile->setLevelScene(this);
    if (objectsConfiguration_) {
        if (GBuildingConfig* config = objectsConfiguration_->findBuilding(ev->templateName)) pile->setConfig(config);
    }
    pile->setTemplateName(ev->templateName);
    // Picked up by passing over it, as the building's own piles are: the
    // building makes nothing while a pile of its own lies beside it.
    pile->yield().pickUp = true;
    addResourcePile(pile.get());
    for (auto it = ev->resourceRanges.begin(); it != ev->resourceRanges.end(); ++it) {
        pile->resources()[it->key] += drawRange(it->value);
    }
    (void)chosen->placeRandomResource(pile.get(), 1, 0.5f);
    return true;
}

bool GGameLevelScene::onLevelModifierRequest(GEventLevelModifierRequest* ev) {
    auto held = levelModifierRequests_.find(ev->modifier);
    if (!held.atEnd() && held->value) {
        held->value->value = ev->value;
    } else if (RefHandle<LevelModifier> modifier = createLevelModifier(wideOf(ev->modifier))) {
        modifier->value = ev->value;
        levelModifierRequests_[ev->modifier] = modifier;
    }
    applyLevelModifiers();
    return true;
}

bool GGameLevelScene::onBuildingsQuery(GEventBuildingsQuery* ev) {
    if (ev->buildingTypes.empty()) return true;
    for (GBuildingNode* building : currentBuildings()) {
        if (isOfBuildingType(building->config(), ev->buildingTypes)) {
            ev->answer = true;
            break;
        }
    }
    return true;
}

// ---- Hover feedback ----

void GGameLevelScene::updateHoverGlows() {
    for (GOnRoadLocationNode* location : onRoadLocations_) {
        if (location->isVisible() && location->isEnabled() && location->isHovered()) location->showHoverState();
    }
    const array<GBuildingNode*> buildings = currentBuildings();
    for (GBuildingNode* building : buildings) {
        if (!building->isVisible() || !building->isEnabled()) continue;
        GBuildingConfig* config = building->config();
        ControlNode* root = building->getTemplateRoot();
        if (!(config && config->kind() == BuildingKinds::OnRoad) && root) {
            if (BaseNode* glow = root->findChild(names::level::HoverGlow(), -1)) {
                const NameId state = building->hoverStateName();
                if (!state.empty()) glow->setState(state, nullptr, NameId());
            }
        }
        if (hoveredBuilding && pathPointsHidePending) {
            hidePathPoints();
            pathPointsHidePending = false;
        }
        for (GOnRoadLocationNode* pile : building->piles()) {
            if (pile->isHovered()) pile->showHoverState();
        }
    }
}

PolygonNode* GGameLevelScene::findHoverGlowBorder(GBuildingNode* building) const {
    if (!building) return nullptr;
    ControlNode* root = building->getTemplateRoot();
    if (!root) return nullptr;
    for (BaseNode* child : root->getChildren()) {
        if (!child->isKindOf(NodeTypeId::Control)) continue;
        auto* control = static_cast<ControlNode*>(child);
        const stringc& name = control->getTemplateName().str();
        if (control->getTemplateName().empty() || name.size() < 1) continue;
        if (!(name.subString(0, static_cast<s32>(name.size() - 1)) == "HoverGlow")) continue;
        ControlNode* glowRoot = control->getTemplateRoot();
        if (!glowRoot) continue;
        BaseNode* border = glowRoot->findChild(names::level::Border(), 1);
        return border && border->isKindOf(NodeTypeId::Polygon) ? static_cast<PolygonNode*>(border) : nullptr;
    }
    return nullptr;
}

bool GGameLevelScene::isBrokenOrBurning(GBuildingNode* building) const {
    return building && building->isBrokenOrBurning();
}

}  // namespace game
