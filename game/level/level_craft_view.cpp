// The level as the game's node classes read it.
#include "game/level/level_craft_view.h"

#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"

namespace game {

// Office questions go to the level on each call and nothing is cached here, so when a stage makes
// another office current the answers change at once.
bool GLevelCraftView::hasMajorOffice() const { return level_.hasMajorOffice(); }

s32 GLevelCraftView::availableWorkers(NameId kind) const {
    GMajorOfficeNode* office = level_.currentMajorOffice();
    // Between offices the count is 0, so a caller sees no free workers instead of having to test
    // for a missing office.
    return office ? office->availableWorkers(kind) : 0;
}

bool GLevelCraftView::hasWorkerKind(NameId kind) const {
    GMajorOfficeNode* office = level_.currentMajorOffice();
    return office && office->hasWorkerKind(kind);
}

s32 GLevelCraftView::getStock(NameId resource) const { return level_.stock().amount(resource); }
bool GLevelCraftView::hasStock(NameId resource, s32 n) const { return level_.stock().has(resource, n); }
bool GLevelCraftView::hasWorkers(NameId kind, s32 n) const { return level_.stock().hasWorkers(kind, n); }
bool GLevelCraftView::isCharacterResource(NameId name) const { return level_.stock().isCharacterResource(name); }

// Visible is the default: a missing configuration, or a name with no building entry, gives true.
// Only a building entry that is found can hide the amount.
bool GLevelCraftView::isAmountVisible(NameId name) const {
    ObjectsConfiguration* objects = level_.objectsConfiguration();
    GBuildingConfig* config = objects ? objects->findBuilding(name) : nullptr;
    return config ? config->amountVisible() : true;
}

const array<HistoryRecord>& GLevelCraftView::getHistory() const { return level_.stock().history(); }

array<BaseNode*> GLevelCraftView::getOnRoadLocations() const {
    array<BaseNode*> out;
    for (GOnRoadLocationNode* location : level_.layout().onRoadLocations()) out.push_back(location);
    return out;
}

// Gives -1 for null and for nodes that are not buildings. The kind tests must come before the
// casts, which check nothing themselves.
s32 GLevelCraftView::getBuildingState(const BaseNode* place) const {
    if (!place || !place->isKindOf(GameTypeId::BuildingNode)) return -1;
    // A finished on-road location reports the completed state here, whatever its own building
    // state says; an unfinished one falls through to that state.
    if (place->isKindOf(GameTypeId::OnRoadLocationNode) &&
        static_cast<const GOnRoadLocationNode*>(place)->onRoadState() == OnRoadState::Finished) {
        return kBuildingStateCompleted;
    }
    return static_cast<const GBuildingNode*>(place)->state();
}

void GLevelCraftView::getInventory(map<NameId, s32>& out, bool withCharacters) const {
    level_.stock().getInventory(out, withCharacters);
}

bool GLevelCraftView::hasResources(const map<NameId, s32>& cost) const { return level_.stock().hasResources(cost); }

// Goes through the level rather than straight to the stock, so that the level and the game-play
// scene hear of the change.
void GLevelCraftView::removeResources(const map<NameId, s32>& amounts) { level_.removeResources(amounts); }

const CollectedItem* GLevelCraftView::findCollectedItem(NameId item) const {
    LevelDescription* description = level_.levelDescription();
    if (!description) return nullptr;
    const map<NameId, CollectedItem>& entries = description->collectedItems();
    auto it = entries.find(item);
    return it.atEnd() ? nullptr : &it.getValue();
}

void GLevelCraftView::addCollectedItemCount(NameId item, s32 amount) { level_.stock().addCraftedCount(item, amount); }

s32 GLevelCraftView::updateLevelObjective(s32 force) { return level_.updateLevelObjective(force); }

GCraftLocationView* GLevelCraftView::findCraftLocation() const {
    // The window a click on a location called "CraftGnome" opens must find
    // the location that crafts: the places answer it as the craft gnome too.
    GLevelLayout& layout = level_.layout();
    // onStageGroupStarted gives the clock this name from the stage's craftGnome. A name that
    // matches no location also falls through to the fixed name, and the result can still be null.
    if (GOnRoadLocationNode* named = layout.findLocationByName(level_.clock().stagePlaceName())) return named;
    return layout.findLocationByName(names::level::CraftGnome());
}

EventReceiver* GLevelCraftView::levelEventReceiver() { return &level_; }

}  // namespace game
