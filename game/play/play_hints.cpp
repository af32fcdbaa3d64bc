// The HUD's hint windows: the cost hint of a place, the personage hint with
// the choice of a character, and the inventory hint.
#include "game/play/play_hints.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/matrix4.h"
#include "engine/device/engine_device.h"
#include "engine/nodes/button_node.h"
#include "engine/nodes/nine_grid_sprite_node.h"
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
#include "game/nodes/hint_node.h"

namespace game {

namespace {

// A null node or one without a state gives the empty name, so callers can compare the result
// without checks of their own.
NameId stateOf(const BaseNode* node) {
    const NodeState* state = node ? node->getCurrentState() : nullptr;
    return state ? state->getNameId() : NameId();
}

// Stricter than stateOf(): the state must be current and also still have something running, so a
// finished state that is still current does not count.
bool isPlaying(const BaseNode* node, NameId name) {
    const NodeState* state = node ? node->getCurrentState() : nullptr;
    return state && state->getNameId() == name && state->getRunningCount() > 0;
}

// The node's world position taken into the layer's space; the origin when
// the layer's transform cannot be inverted.
vector2d intoLayer(const BaseNode* node, const BaseNode* layer) {
    // Elements 12 and 13 hold the x and y translation. For a layer moved by (100, 50) without
    // scaling, a node at world (130, 90) comes out at (30, 40).
    const matrix4& world = node->getWorldMatrix();
    vector2d point(world.M[12], world.M[13]);
    matrix4 inverse;
    if (!layer->getWorldMatrix().getInverse2D(inverse)) return vector2d();
    inverse.transformVect2D(point);
    return point;
}

// The character a personage button sends.
NameId personageOfButton(NameId button) {
    // Any other button gives the empty name, which callers must expect.
    if (button == names::play::PersonageHintTroll()) return names::level::CharacterTroll1();
    if (button == names::play::PersonageHintTarvin()) return names::Player1();
    if (button == names::play::PersonageHintWizard()) return names::level::CharacterWizard1();
    return NameId();
}

// Sets the entry rather than adding to it, so a count already stored under that kind is replaced.
// An empty kind is skipped, which keeps a nameless entry out of the cost.
void addWorkers(map<NameId, s32>& cost, NameId kind, s32 workers) {
    if (!kind.empty()) cost[kind] = workers;
}

void playCue(NameId cue) {
    EngineDevice* device = getDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) (void)sounds->playCue(cue, false, 0);
}

}  // namespace

void GPlayHints::bind(BaseNode* root) {
    namespace np = names::play;
    (void)bindNodes(root, {
                              {layer_, {np::HintNode()}, NodeNeed::Required},
                              {menuButton_, {np::RightPanel(), np::MenuButton()}, NodeNeed::Required},
                              {gameHint_, {np::HintNode(), np::GameHint()}, NodeNeed::Required},
                              {personageHint_, {np::HintNode(), np::PersonageHint()}, NodeNeed::Required},
                              {personageArea_, {np::HintNode(), np::PersonageHint(), np::RenderRect()},
                               NodeNeed::Required},
                              {inventoryHint_, {np::HintNode(), np::InventoryHint()}, NodeNeed::Required},
                              {inventoryText_, {np::HintNode(), np::InventoryHint(), np::Text()}, NodeNeed::Required},
                              {inventoryBg_, {np::HintNode(), np::InventoryHint(), np::Bg()}, NodeNeed::Required},
                          });
    // The hint takes no hits until showPersonageHint() turns them on; hidePersonageHint() turns
    // them off again.
    if (BaseNode* personage = personageHint_.get()) personage->setCanBeHit(false);
}

void GPlayHints::setLevelScene(BaseNode* level) { level_ = level; }

GHintNode* GPlayHints::gameHint() const { return gameHint_.get(); }
ButtonNode* GPlayHints::menuButton() const { return menuButton_.get(); }
GGameLevelScene* GPlayHints::levelScene() const { return level_.get(); }

// ---- The cost hint ----

void GPlayHints::showLocationHint(GOnRoadLocationNode* location, bool deficitOnly, const map<NameId, s32>* extraCost) {
    GHintNode* hint = gameHint_.get();
    if (!hint || !location || !location->config()) return;
    bool shown = false;
    const stringw& replica = location->appearance().hintReplica;
    // A location with a replica shows only its name and that text; the cost and the yield are not
    // looked at.
    if (!replica.empty()) {
        shown = hint->showTextAndItems(location->displayName(), replica);
    } else {
        // A copy, so the worker entry added below does not reach the caller's map. A given
        // extraCost replaces the build cost, it is not added to it.
        map<NameId, s32> cost = extraCost ? *extraCost : location->buildCost();
        const NameId kind = location->workerKind();
        // Workers are listed only for a location that is not picked up, names a worker kind and is
        // not a craft gnome's.
        if (!location->yield().pickUp && !kind.empty() && !location->isCraftGnome()) cost[kind] = location->buildWorkers();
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
    hint->placeNearTarget(location, size, layer_.get(), menuButton_.get(), true);
    // Read back after the placement, so its x and y are kept and only the depth is forced to 0.
    vector3d position = hint->getPosition();
    position.Z = 0.0f;
    hint->setPosition(position);
    showGameHint();
}

void GPlayHints::showBuildingHint(GBuildingNode* building, bool deficitOnly) {
    GHintNode* hint = gameHint_.get();
    GBuildingConfig* config = building ? building->config() : nullptr;
    // A busy building returns before anything is touched, so a hint already on screen stays as it
    // is.
    if (!hint || !config || building->state() == BuildingState::Busy) return;
    const s32 state = building->state();
    const NameId kind = building->workerKind();
    stringw caption;
    map<NameId, s32> cost;
    map<NameId, s32> produce;
    // Upgrading counts only in the Idle state; a broken or burning building shows its repair or
    // fire cost instead.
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
        // Unlike the two cases above, no worker entry is added here; the cost is taken as the
        // building gives it.
        case BuildingState::Foreign:
            caption = config->actionName(config->captureWork().name);
            cost = building->currentWorkCost();
            break;
        // Only an upgradable building fills anything in. The caption, cost and workers come from
        // the next level's configuration, while the produce comes from the building as it stands.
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
    // An idle building with no upgrade shows just its name, as there is no cost or work to list.
    const bool plain = state == BuildingState::Idle && !upgradable;
    const bool shown = plain ? hint->showSingleText(building->displayName())
                             : hint->showBuildAndProduce(cost, produce, map<NameId, s32>(), building->displayName(),
                                                         caption, deficitOnly);
    if (!shown) {
        hideGameHint();
        return;
    }
    // The anchor is tried from the most exact to the broadest: the template's HintOrigin part, the
    // template root, then the building itself, so target is never null.
    BaseNode* target = templatePart(building, names::play::HintOrigin());
    if (!target) target = building->getTemplateRoot();
    if (!target) target = building;
    // True for an unreachable, a plain or a burning building. A reachable broken one gets false.
    const bool arrow = !building->isReachable() || plain || state == BuildingState::Burning;
    hint->placeNearTarget(target, target->getBounds(), layer_.get(), menuButton_.get(), arrow);
    vector3d position = hint->getPosition();
    position.Z = 0.0f;
    hint->setPosition(position);
    showGameHint();
}

// Leaves a hint that is already in Appear alone, so repeated calls for the same or another target
// do not set the state again.
void GPlayHints::showGameHint() {
    GHintNode* hint = gameHint_.get();
    if (!hint || stateOf(hint) == names::play::Appear()) return;
    hint->setState(names::play::Appear(), nullptr, NameId());
}

// Does nothing when the hint is already in Disappear. Otherwise a visible hint is sent there,
// while a fully transparent one has its state stopped and cleared.
void GPlayHints::hideGameHint() {
    GHintNode* hint = gameHint_.get();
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

void GPlayHints::showPersonageHint(GOnRoadLocationNode* location, NameId workerKind) {
    GGameLevelScene* level = level_.get();
    GMajorOfficeNode* office = level ? level->currentMajorOffice() : nullptr;
    BaseNode* hint = personageHint_.get();
    BaseNode* layer = layer_.get();
    // Beyond the nodes, the location must be reachable and the level must have a current major
    // office, whose worker counts decide the buttons below.
    if (!location || !location->isReachable() || !office || !hint || !layer) return;
    // Already open for this place, so the buttons and the position are not set again.
    if (personagePlace_.get() == location && stateOf(hint) == names::play::Appear()) return;
    // A request made while the hint is still fading out is dropped, not queued; the caller has to
    // ask again.
    if (isPlaying(hint, names::play::Disappear())) return;

    // Both links name the same place but end at different times. hidePersonageHint() clears only
    // personagePlace_, so choosePersonage() can still find its location after the hint has been
    // told to hide.
    choicePlace_ = location;
    personagePlace_ = location;

    vector2d at = intoLayer(location, layer);
    BaseNode* root = location->visualRoot();
    const vector3d& size = root ? root->getBounds() : location->getBounds();
    const f32 w = size.X;
    const f32 h = size.Y;
    // A mirrored location extends to the left of its origin, so the width is taken off to get the
    // left edge: an origin at 300 with width 80 gives 220. Only a scale of exactly -1 is treated
    // so.
    if (location->getScale().X == -1.0f) at.X -= w;
    const f32 x = at.X;
    const f32 y = at.Y;

    // The look and place used when the area node is absent and its size cannot be tested.
    NameId look = names::play::Up();
    vector2d place(x + w / 2.0f, y);
    if (BaseNode* area = personageArea_.get()) {
        const f32 rw = area->getBounds().X;
        const f32 rh = area->getBounds().Y;
        const f32 width = layer->getBounds().X;
        const f32 middle = x + w / 2.0f;
        // Up needs free room above and on both sides; the sides are tested before Down. Take a
        // layer 1000 wide, an area of 200 by 150 and a location 80 by 60. At (460, 400) the middle
        // is 500 and 250 is left above, so it opens Up at (500, 400). At (460, 100) the top does
        // not fit: Down at (500, 160). At (900, 400) the middle is 940 and 1040 passes the edge:
        // Left at (900, 430).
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
    personageLook_ = look;
    hint->setState(look, nullptr, NameId());
    // Must be the last state set: the check at the top of this method and hidePersonageHint() both
    // go by the current state.
    hint->setState(names::play::Appear(), nullptr, NameId());
    hint->setCanBeHit(true);

    GBuildingConfig* config = location->config();
    for (BaseNode* child : hint->getChildren()) {
        // The kind test is what makes the static cast below valid; other children are passed over.
        if (!child->isKindOf(NodeTypeId::Control)) continue;
        auto* button = static_cast<ControlNode*>(child);
        button->setCanBeHit(true);
        const NameId kind = personageOfButton(button->getName());
        const bool locked = office->workerCount(kind) == 0;
        bool listed = false;
        // Without a configuration nothing is listed, and every button ends up disabled.
        if (config) {
            for (const PersonageBuildEntry& entry : config->personagesBuild()) {
                if (entry.personageName == kind) listed = true;
            }
        }
        button->setChildrenState(locked ? names::play::Locked() : names::play::NotLocked(), nullptr, 1);
        button->setChildrenState(kind == workerKind ? names::play::Marked() : names::play::NotMarked(), nullptr, 1);
        // Enabled only when the office has that character, the location lists it and the stock has
        // one at hand. The Locked look follows the first condition alone, so a button can look
        // unlocked and still be disabled.
        button->setEnabled(!locked && listed && level->stock().hasWorkers(kind, 1));
    }
}

// A call naming the place the hint is open for is ignored, so the hint stays. Null, or another
// place, hides it.
void GPlayHints::hidePersonageHint(BaseNode* place) {
    if (place && place == personagePlace_.get()) return;
    personagePlace_ = nullptr;
    BaseNode* hint = personageHint_.get();
    if (!hint) return;
    // Hits go off at once, before the fade has run, so a closing hint takes no more clicks.
    hint->setCanBeHit(false);
    const NameId state = stateOf(hint);
    if (state != names::play::Disappear() && state != names::play::Hide()) {
        hint->setState(names::play::Disappear(), nullptr, NameId());
    }
}

// Acts on the place remembered by showPersonageHint(). The button must not be null when the
// location has a list of characters, as its name gives the choice.
void GPlayHints::choosePersonage(ControlNode* button) {
    auto* location = static_cast<GOnRoadLocationNode*>(
        choicePlace_.get() && choicePlace_->isKindOf(GameTypeId::OnRoadLocationNode)
            ? choicePlace_.get()
            : nullptr);
    if (!location) return;
    // Holds the location through the calls below, whatever starting the work does to it.
    RefHandle<BaseNode> keepLocation = RefHandle<BaseNode>::share(location);
    // With a tutorial still to show, the build is started with an empty name: no character is
    // stored and no cue is played.
    if (location->appearance().hasTutorialToShow(false)) {
        (void)location->startBuild(NameId());
    } else {
        // Cleared first, so a location without a list of characters starts with none rather than
        // with an earlier choice.
        location->workCycle().personageKind = NameId();
        NameId cue = names::play::CharacterSatisfied();
        GBuildingConfig* config = location->config();
        if (config && !config->personagesBuild().empty()) {
            const NameId chosen = personageOfButton(button->getName());
            // Compared with the location's own kind, before the choice
            // takes its place.
            const NameId own = location->workerKind();
            location->workCycle().personageKind = chosen;
            // If the location's own kind is CharacterWizard1 and the troll is chosen, the
            // unsatisfied cue plays; the work starts with the troll all the same.
            cue = chosen == own ? names::play::CharacterSatisfied() : names::play::CharacterUnsatisfied();
        }
        playCue(cue);
        (void)location->startWork();
    }
    // The choice is used up: another call does nothing until the hint is shown for a place again.
    // The null argument then hides the hint even though it is open for this location.
    choicePlace_ = nullptr;
    hidePersonageHint(nullptr);
}

// ---- The inventory hint ----

bool GPlayHints::showInventoryHint(GEventInventoryItemHovered* event) {
    GameServices* app = theApp();
    ObjectsConfiguration* objects = app ? app->objectsConfig() : nullptr;
    GBuildingConfig* record = objects ? objects->findBuilding(event->item) : nullptr;
    // An item with no building record leaves the hint as it was. The method returns true on every
    // path.
    if (!record) return true;
    stringw text = record->displayName();
    // Without a display name the item's own id is shown, so the hint is not blank.
    if (text.empty()) text = stringw(event->item.str().c_str());
    BaseNode* hint = inventoryHint_.get();
    BaseNode* layer = layer_.get();
    if (!hint || !event->slot) return true;
    vector2d at = layer ? intoLayer(event->slot, layer) : vector2d();
    // The hint goes to the slot's right edge, a quarter of the way down: a 64 by 64 slot at (100,
    // 200) puts it at (164, 216).
    at.X += event->slot->getBounds().X;
    at.Y += event->slot->getBounds().Y / 4.0f;
    hint->setPosition(vector3d(at.X, at.Y, hint->getPosition().Z));
    if (TextNode* textNode = inventoryText_.get()) {
        textNode->setText(text);
        if (NineGridSpriteNode* bg = inventoryBg_.get()) {
            vector3d bounds = bg->getBounds();
            // Measured after the text is set, so the width fits the new label. The left margin is
            // doubled to leave the same on the right: text at 20, background at 8 and a widest
            // line of 90 give 24 + 90 = 114.
            bounds.X = 2.0f * (textNode->getPosition().X - bg->getPosition().X) + textNode->getWidestLine();
            bg->setBounds(bounds);
        }
    }
    hint->setState(names::play::Appear(), nullptr, NameId());
    return true;
}

void GPlayHints::hideInventoryHint() {
    if (BaseNode* hint = inventoryHint_.get()) hint->setState(names::play::Disappear(), nullptr, NameId());
}

}  // namespace game
