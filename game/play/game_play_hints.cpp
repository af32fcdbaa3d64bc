// The game-play scene's explanations of the places under the cursor: the
// cost hint, the personage hint, the inventory hint, the blocking on-road
// location with the path to it, and the piles collected by hovering.
#include "engine/core/matrix4.h"
#include "engine/nodes/button_node.h"
#include "engine/nodes/nine_grid_sprite_node.h"
#include "engine/nodes/polygon_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/control_node.h"
#include "engine/scene/node_state.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/config/building_config.h"
#include "game/config/game_services.h"
#include "game/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/nodes/craft_window_node.h"
#include "game/nodes/hint_node.h"
#include "game/play/game_play_scene.h"

namespace game {

namespace {

NameId stateOf(const BaseNode* node) {
    const NodeState* state = node ? node->getCurrentState() : nullptr;
    return state ? state->getNameId() : NameId();
}

bool isPlaying(const BaseNode* node, NameId name) {
    const NodeState* state = node ? node->getCurrentState() : nullptr;
    return state && state->getNameId() == name && state->getRunningCount() > 0;
}

// The node's world position taken into the layer's space; the origin when
// the layer's transform cannot be inverted.
vector2d intoLayer(const BaseNode* node, const BaseNode* layer) {
    const matrix4& world = node->getWorldMatrix();
    vector2d point(world.M[12], world.M[13]);
    matrix4 inverse;
    if (!layer->getWorldMatrix().getInverse2D(inverse)) return vector2d();
    inverse.transformVect2D(point);
    return point;
}

NameId personageOfButton(NameId button) {
    if (button == names::play::PersonageHintTroll()) return names::level::CharacterTroll1();
    if (button == names::play::PersonageHintTarvin()) return names::Player1();
    if (button == names::play::PersonageHintWizard()) return names::level::CharacterWizard1();
    return NameId();
}

void addWorkers(map<NameId, s32>& cost, NameId kind, s32 workers) {
    if (!kind.empty()) cost[kind] = workers;
}

}  // namespace

// ---- Hover ----

bool GGamePlayScene::onControlHovered(CEventSceneControlHoverGained* event) {
    if (GBaseSceneNode::onControlHovered(event)) return true;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    hideGameHint();
    RefHandle<GGameLevelScene> level = levelScene_;
    if (level) {
        GMajorOfficeNode* office = level->currentMajorOffice();
        if (level->isPaused() && office && office->isExpanded()) return true;
        if (!level->clock().isStageStarted()) return true;
    }
    ControlNode* control = event->newControl;
    if (!control) return false;
    BaseNode* parent = control->getParent();
    if (parent && parent->getName() == names::play::PersonageHint()) playCue(names::ButtonOver());
    if (control->getName() == names::play::SkipTutorialButton()) return true;

    if (GOnRoadLocationNode* location = asOnRoadLocation(control)) {
        RefHandle<BaseNode> keepLocation = RefHandle<BaseNode>::share(location);
        hoveredPlace_ = location;
        if (location->getPickUp()) {
            if (location->isResourcePile() && !location->resources().empty() && level) {
                // Piles are collected by passing over them.
                const map<NameId, s32> load = location->resources();
                level->addResources(load);
                playCue(names::play::ResourcesAppear());
                location->takeResources(load);
            }
        } else if (location->onRoadState() == OnRoadState::Available && !location->isCraftGnome()) {
            const bool personageShown = personageHintPlace_.get() == location;
            const bool firstPending = !location->firstTutorialFileName().empty() && !location->firstTutorialDone();
            if (!personageShown && !firstPending) showLocationHint(location, false, nullptr);
            if (!location->isReachable()) {
                showImpendingPath(location, false);
                if (level) level->paths().setHoveredBuilding(location);
            }
        }
    } else if (GMajorOfficeNode* office = asMajorOffice(control)) {
        showBuildingHint(office, false);
    } else if (GBuildingNode* building = asBuilding(control)) {
        if (level) level->paths().setHoveredBuilding(building);
        hoveredPlace_ = building;
        showBuildingHint(building, false);
        if (!building->isReachable()) showImpendingPath(building, false);
    }
    return false;
}

bool GGamePlayScene::onControlUnhovered(CEventSceneControlHoverLost* event) {
    if (GBaseSceneNode::onControlUnhovered(event)) return true;
    ControlNode* control = event->oldControl;
    GGameLevelScene* level = levelScene_.get();
    if (level && control && level->paths().hoveredBuilding() == control) level->paths().setHoveredBuilding(nullptr);
    hideGameHint();
    if (level && level->paths().isHidePending()) {
        level->paths().hidePoints();
        level->paths().setHidePending(false);
    }
    if (control && !asOnRoadLocation(control) && control == craftWindow_.get()) {
        craftWindow()->setOpenTime(0);
    }
    return false;
}

bool GGamePlayScene::onHoleDarkeningEntered(CEvent*) {
    if (BaseNode* place = hoveredPlace_.get()) static_cast<ControlNode*>(place)->setHover(false);
    return true;
}

// ---- The cost hint ----

void GGamePlayScene::showLocationHint(GOnRoadLocationNode* location, bool deficitOnly, const map<NameId, s32>* extraCost) {
    GHintNode* hint = gameHint();
    if (!hint || !location || !location->config()) return;
    bool shown = false;
    const stringw& replica = location->getHintReplica();
    if (!replica.empty()) {
        shown = hint->showTextAndItems(location->displayName(), replica);
    } else {
        map<NameId, s32> cost = extraCost ? *extraCost : location->buildCost();
        const NameId kind = location->workerKind();
        if (!location->getPickUp() && !kind.empty() && !location->isCraftGnome()) cost[kind] = location->buildWorkers();
        map<NameId, s32> produce;
        location->cycleYield(produce);
        shown = hint->showBuildAndProduce(cost, produce, location->resources(), location->displayName(), stringw(),
                                          deficitOnly);
    }
    if (!shown) {
        hideGameHint();
        return;
    }
    BaseNode* root = location->visualRoot();
    const vector3d size = root ? root->getBounds() : location->getBounds();
    hint->placeNearTarget(location, size, hintLayer_.get(), menuButton_.get(), true);
    vector3d position = hint->getPosition();
    position.Z = 0.0f;
    hint->setPosition(position);
    showGameHint();
}

void GGamePlayScene::showBuildingHint(GBuildingNode* building, bool deficitOnly) {
    GHintNode* hint = gameHint();
    GBuildingConfig* config = building ? building->config() : nullptr;
    if (!hint || !config || building->state() == BuildingState::Busy) return;
    const s32 state = building->state();
    const NameId kind = building->workerKind();
    stringw caption;
    map<NameId, s32> cost;
    map<NameId, s32> produce;
    const bool upgradable = state == BuildingState::Idle && building->canUpgrade();
    switch (state) {
        case BuildingState::Broken:
            caption = config->actionName(config->repairWork().name);
            cost = building->repairCost();
            addWorkers(cost, kind, building->repairWorkers());
            break;
        case BuildingState::Burning:
            caption = config->actionName(config->putOutFireWork().name);
            cost = building->putOutFireCost();
            addWorkers(cost, kind, building->putOutFireWorkers());
            break;
        case BuildingState::Foreign:
            caption = config->actionName(config->captureWork().name);
            cost = building->currentWorkCost();
            break;
        default:
            if (upgradable) {
                if (GBuildingConfig* next = building->nextLevelConfig()) {
                    caption = next->actionName(next->buildWork().name);
                    cost = building->buildCost(next);
                    addWorkers(cost, kind, building->buildWorkers(next));
                }
                produce = building->resources();
            }
            break;
    }
    const bool plain = state == BuildingState::Idle && !upgradable;
    const bool shown = plain ? hint->showSingleText(building->displayName())
                             : hint->showBuildAndProduce(cost, produce, map<NameId, s32>(), building->displayName(),
                                                         caption, deficitOnly);
    if (!shown) {
        hideGameHint();
        return;
    }
    BaseNode* target = templatePart(building, names::play::HintOrigin());
    if (!target) target = building->getTemplateRoot();
    if (!target) target = building;
    const bool arrow = !building->isReachable() || plain || state == BuildingState::Burning;
    hint->placeNearTarget(target, target->getBounds(), hintLayer_.get(), menuButton_.get(), arrow);
    vector3d position = hint->getPosition();
    position.Z = 0.0f;
    hint->setPosition(position);
    showGameHint();
}

void GGamePlayScene::showGameHint() {
    GHintNode* hint = gameHint();
    if (!hint || stateOf(hint) == names::play::Appear()) return;
    hint->setState(names::play::Appear(), nullptr, NameId());
}

void GGamePlayScene::hideGameHint() {
    GHintNode* hint = gameHint();
    if (!hint) return;
    NodeState* current = hint->getCurrentState();
    if (current && current->getNameId() == names::play::Disappear()) return;
    if (hint->getTintColor().getAlpha() == 0) {
        // Nothing shows to fade: gone at once.
        if (current) current->stop(false);
        hint->clearCurrentState();
        return;
    }
    hint->setState(names::play::Disappear(), nullptr, NameId());
}

// ---- The personage hint ----

void GGamePlayScene::showPersonageHint(GOnRoadLocationNode* location, NameId workerKind) {
    GGameLevelScene* level = levelScene_.get();
    GMajorOfficeNode* office = level ? level->currentMajorOffice() : nullptr;
    BaseNode* hint = personageHint_.get();
    BaseNode* layer = hintLayer_.get();
    if (!location || !location->isReachable() || !office || !hint || !layer) return;
    if (personageHintPlace_.get() == location && stateOf(hint) == names::play::Appear()) return;
    if (isPlaying(hint, names::play::Disappear())) return;

    personageChoicePlace_ = location;
    personageHintPlace_ = location;

    vector2d at = intoLayer(location, layer);
    BaseNode* root = location->visualRoot();
    const vector3d& size = root ? root->getBounds() : location->getBounds();
    const f32 w = size.X;
    const f32 h = size.Y;
    if (location->getScale().X == -1.0f) at.X -= w;
    const f32 x = at.X;
    const f32 y = at.Y;

    NameId look = names::play::Up();
    vector2d place(x + w / 2.0f, y);
    if (BaseNode* area = personageHintArea_.get()) {
        const f32 rw = area->getBounds().X;
        const f32 rh = area->getBounds().Y;
        const f32 width = layer->getBounds().X;
        const f32 middle = x + w / 2.0f;
        if (y - rh > 0.0f && middle - rw / 2.0f > 0.0f && middle + rw / 2.0f < width) {
            look = names::play::Up();
            place = vector2d(middle, y);
        } else if (middle - rw / 2.0f < 0.0f) {
            look = names::play::Right();
            place = vector2d(middle, y + h / 2.0f);
        } else if (middle + rw / 2.0f > width) {
            look = names::play::Left();
            place = vector2d(x, y + h / 2.0f);
        } else {
            look = names::play::Down();
            place = vector2d(middle, y + h);
        }
    }
    hint->setPosition(vector3d(place.X, place.Y, 0.0f));
    // The side it opens to first, then its appearance.
    personageHintLook_ = look;
    hint->setState(look, nullptr, NameId());
    hint->setState(names::play::Appear(), nullptr, NameId());
    hint->setCanBeHit(true);

    GBuildingConfig* config = location->config();
    for (BaseNode* child : hint->getChildren()) {
        if (!child->isKindOf(NodeTypeId::Control)) continue;
        auto* button = static_cast<ControlNode*>(child);
        button->setCanBeHit(true);
        const NameId kind = personageOfButton(button->getName());
        const bool locked = office->workerCount(kind) == 0;
        bool listed = false;
        if (config) {
            for (const PersonageBuildEntry& entry : config->personagesBuild()) {
                if (entry.personageName == kind) listed = true;
            }
        }
        button->setChildrenState(locked ? names::play::Locked() : names::play::NotLocked(), nullptr, 1);
        button->setChildrenState(kind == workerKind ? names::play::Marked() : names::play::NotMarked(), nullptr, 1);
        button->setEnabled(!locked && listed && level->stock().hasWorkers(kind, 1));
    }
}

void GGamePlayScene::hidePersonageHint(BaseNode* place) {
    if (place && place == personageHintPlace_.get()) return;
    personageHintPlace_ = nullptr;
    BaseNode* hint = personageHint_.get();
    if (!hint) return;
    hint->setCanBeHit(false);
    const NameId state = stateOf(hint);
    if (state != names::play::Disappear() && state != names::play::Hide()) {
        hint->setState(names::play::Disappear(), nullptr, NameId());
    }
}

// ---- The way to an unreachable place ----

void GGamePlayScene::showImpendingPath(GBuildingNode* place, bool clicked) {
    GGameLevelScene* level = levelScene_.get();
    if (!level || !place) return;
    RefHandle<GGameLevelScene> keepLevel = levelScene_;
    GOnRoadLocationNode* blocker = level->paths().findImpendingLocation(place);
    if (blocker) {
        blocker->setChildrenState(level->stock().canStartWork(blocker) ? names::play::Impending() : names::play::DeficitHover(),
                                  nullptr, 1);
    }
    array<vector2d> before;
    array<vector2d> after;
    if (!level->paths().getImpendingPathPoints(before, after)) return;
    array<BaseNode*> borders;
    if (blocker) {
        if (PolygonNode* border = level->paths().findHoverGlowBorder(blocker)) borders.push_back(border);
    }
    if (PolygonNode* border = level->paths().findHoverGlowBorder(place)) borders.push_back(border);
    level->paths().setHidePending(true);
    level->showPathPoints(before, clicked ? names::play::Disable() : names::play::Neutral(), borders, true);
    if (clicked && level->currentMajorOffice()) level->showPathPoints(after, names::play::Active(), borders, false);
}

// ---- The inventory hint ----

bool GGamePlayScene::onInventoryItemHovered(GEventInventoryItemHovered* event) {
    GameServices* app = theApp();
    ObjectsConfiguration* objects = app ? app->objectsConfig() : nullptr;
    GBuildingConfig* record = objects ? objects->findBuilding(event->item) : nullptr;
    if (!record) return true;
    stringw text = record->displayName();
    if (text.empty()) text = stringw(event->item.str().c_str());
    BaseNode* hint = inventoryHint_.get();
    BaseNode* layer = hintLayer_.get();
    if (!hint || !event->slot) return true;
    vector2d at = layer ? intoLayer(event->slot, layer) : vector2d();
    at.X += event->slot->getBounds().X;
    at.Y += event->slot->getBounds().Y / 4.0f;
    hint->setPosition(vector3d(at.X, at.Y, hint->getPosition().Z));
    if (TextNode* textNode = inventoryHintText_.get()) {
        textNode->setText(text);
        if (NineGridSpriteNode* bg = inventoryHintBg_.get()) {
            vector3d bounds = bg->getBounds();
            bounds.X = 2.0f * (textNode->getPosition().X - bg->getPosition().X) + textNode->getWidestLine();
            bg->setBounds(bounds);
        }
    }
    hint->setState(names::play::Appear(), nullptr, NameId());
    return true;
}

bool GGamePlayScene::onInventoryHintHidden(CEvent*) {
    if (BaseNode* hint = inventoryHint_.get()) hint->setState(names::play::Disappear(), nullptr, NameId());
    return true;
}

}  // namespace game
