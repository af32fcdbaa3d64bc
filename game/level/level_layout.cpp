// Collecting the level's places from its tree, the running stage's
// buildings, the piles and the markers.
#include "game/level/level_layout.h"

#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/base/text_lists.h"
#include "game/level/level_globals.h"
#include "engine/audio/sound_manager.h"
#include "engine/nodes/polygon_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/wgrid_node.h"

namespace game {

namespace {

// Name lists of content are used only when they hold more than one
// character.
bool listed(const stringw& text) { return text.size() > 1; }

array<NameId> namesOf(const stringw& text) { return splitNames(narrowText(text), true); }

}  // namespace

GBuildingNode* asBuilding(BaseNode* node) {
    return node && node->isKindOf(GameTypeId::BuildingNode) ? static_cast<GBuildingNode*>(node) : nullptr;
}

GOnRoadLocationNode* asOnRoadLocation(BaseNode* node) {
    return node && node->isKindOf(GameTypeId::OnRoadLocationNode) ? static_cast<GOnRoadLocationNode*>(node)
                                                                   : nullptr;
}

GLevelLayout::~GLevelLayout() { releasePiles(); }

void GLevelLayout::releasePiles() {
    for (GOnRoadLocationNode* pile : resourcePiles_) pile->drop();
    resourcePiles_.clear();
}

void GLevelLayout::bind(BaseNode* worldRoot) {
    releasePiles();
    laidPiles_.clear();
    allBuildings_.clear();
    buildingGroups_.clear();
    onRoadLocations_.clear();
    locationGroups_.clear();
    locationGroupExtras_.clear();
    places_.clear();
    namespace nl = names::level;
    (void)bindNodes(worldRoot, {
                                   {walkGrid_, {NodeStep(nl::WGrid(), -1)}, NodeNeed::Required},
                                   {buildingsRoot_, {NodeStep(nl::Buildings(), -1)}, NodeNeed::Required},
                                   {onRoadLocationsRoot_, {NodeStep(nl::OnRoadLocations(), -1)}, NodeNeed::Required},
                                   {cargosRoot_, {NodeStep(nl::Cargos(), -1)}, NodeNeed::Optional},
                                   {effectsRoot_, {NodeStep(nl::Effects(), -1)}, NodeNeed::Optional},
                               });
    if (!effectsRoot_) effectsRoot_ = cargosRoot_;
    collectBuildings();
    collectLocations();
    collectMarkers();
}

void GLevelLayout::collectBuildings() {
    if (!buildingsRoot_) return;
    for (BaseNode* child : buildingsRoot_->getChildren()) {
        if (GBuildingNode* building = asBuilding(child)) {
            building->setCanBeHit(false);
            allBuildings_.push_back(building);
            places_.push_back(building);
            continue;
        }
        array<GBuildingNode*>& group = buildingGroups_[child->getName()];
        for (BaseNode* member : child->getChildren()) {
            GBuildingNode* building = asBuilding(member);
            if (!building) continue;
            building->setCanBeHit(false);
            group.push_back(building);
            places_.push_back(building);
        }
    }
}

void GLevelLayout::collectLocations() {
    if (!onRoadLocationsRoot_) return;
    for (BaseNode* child : onRoadLocationsRoot_->getChildren()) {
        if (GOnRoadLocationNode* location = asOnRoadLocation(child)) {
            location->setClickThrough(!location->getCanBeHit());
            if (location->isResourcePile()) {
                location->grab();
                resourcePiles_.push_back(location);
                laidPiles_.push_back(location);
            } else {
                onRoadLocations_.push_back(location);
                places_.push_back(location);
            }
            continue;
        }
        child->setVisible(true);
        const NameId groupName = child->getName();
        for (BaseNode* member : child->getChildren()) {
            if (GOnRoadLocationNode* location = asOnRoadLocation(member)) {
                location->setClickThrough(!location->getCanBeHit());
                locationGroups_[groupName].push_back(location);
                if (!location->isResourcePile()) places_.push_back(location);
            } else {
                locationGroupExtras_[groupName].push_back(member);
            }
        }
    }
}

// A place marks itself with a marker node of its own; the marked places are
// the ones a finished location takes its marker from.
void GLevelLayout::collectMarkers() {
    markedPlaces_.clear();
    for (GBuildingNode* place : places_) {
        place->look().setMarkerNode(nullptr);
        for (BaseNode* child : place->getChildren()) {
            if (!child->isKindOf(GameTypeId::MarkerNode)) continue;
            place->look().setMarkerNode(child);
            markedPlaces_.push_back(place);
            break;
        }
    }
}

GWGridNode* GLevelLayout::walkGrid() const { return walkGrid_.get(); }

const array<GBuildingNode*>& GLevelLayout::currentBuildings() const {
    return activeBuildings_.empty() ? allBuildings_ : activeBuildings_;
}

void GLevelLayout::activateGroup(NameId name) {
    auto group = name.empty() ? buildingGroups_.end() : buildingGroups_.find(name);
    if (group.atEnd()) return;
    for (GBuildingNode* building : group->value) activeBuildings_.push_back(building);
}

void GLevelLayout::clearActiveBuildings() { activeBuildings_.clear(); }

bool GLevelLayout::revealGroup(NameId name) {
    auto group = locationGroups_.find(name);
    if (group.atEnd()) return false;
    bool pileAppeared = false;
    const array<GOnRoadLocationNode*> members = group->value;
    group->value.clear();
    for (GOnRoadLocationNode* location : members) {
        location->setEnabled(true);
        location->setVisible(true);
        location->updateArrivalPoint();
        location->appear();
        if (location->isResourcePile()) {
            location->grab();
            resourcePiles_.push_back(location);
            laidPiles_.push_back(location);
            pileAppeared = true;
        } else {
            onRoadLocations_.push_back(location);
        }
    }
    auto extras = locationGroupExtras_.find(name);
    if (!extras.atEnd()) {
        for (BaseNode* extra : extras->value) {
            extra->setVisible(true);
            extra->setCanBeHit(false);
            extra->setChildrenState(names::level::Appear(), nullptr, 1);
        }
    }
    return pileAppeared;
}

void GLevelLayout::addPile(GOnRoadLocationNode* pile) {
    if (!pile) return;
    pile->grab();
    resourcePiles_.push_back(pile);
}

void GLevelLayout::removePile(GOnRoadLocationNode* pile) {
    for (u32 i = 0; i < laidPiles_.size(); ++i) {
        if (laidPiles_[i] != pile) continue;
        laidPiles_.erase(i);
        break;
    }
    for (u32 i = 0; i < resourcePiles_.size(); ++i) {
        if (resourcePiles_[i] != pile) continue;
        resourcePiles_[i] = resourcePiles_[resourcePiles_.size() - 1];
        resourcePiles_.erase(resourcePiles_.size() - 1);
        pile->drop();
        return;
    }
}

bool GLevelLayout::isLaidPile(const GOnRoadLocationNode* pile) const {
    for (GOnRoadLocationNode* laid : laidPiles_) {
        if (laid == pile) return true;
    }
    return false;
}

void GLevelLayout::dropStagePiles() {
    array<GOnRoadLocationNode*> piles = resourcePiles_;
    resourcePiles_.clear();
    for (GOnRoadLocationNode* pile : piles) {
        if (isLaidPile(pile)) {
            resourcePiles_.push_back(pile);
            continue;
        }
        if (BaseNode* parent = pile->getParent()) (void)parent->removeChild(pile);
        pile->drop();
    }
}

void GLevelLayout::forgetMarker(GBuildingNode* place) {
    if (!place) return;
    place->look().setMarkerNode(nullptr);
    for (u32 i = 0; i < markedPlaces_.size(); ++i) {
        if (markedPlaces_[i] != place) continue;
        markedPlaces_.erase(i);
        return;
    }
}

GOnRoadLocationNode* GLevelLayout::findLocationByName(NameId name) const {
    if (name.empty()) return nullptr;
    for (GOnRoadLocationNode* location : onRoadLocations_) {
        if (location->getName() == name) return location;
    }
    for (auto group = locationGroups_.begin(); group != locationGroups_.end(); ++group) {
        for (GOnRoadLocationNode* location : group->value) {
            if (location->getName() == name) return location;
        }
    }
    return nullptr;
}

// ---- Hiding and showing on-road locations ----

void GLevelLayout::hideLocations(const stringw& text) {
    if (!listed(text)) return;
    for (NameId name : namesOf(text)) {
        for (GOnRoadLocationNode* location : onRoadLocations_) {
            if (location->getName() != name) continue;
            ControlNode* root = location->getTemplateRoot();
            const bool fades = location->getState(names::level::Disappear()) ||
                               (root && root->getState(names::level::Disappear()));
            if (fades) {
                location->setChildrenState(names::level::Disappear(), nullptr, 1);
                location->setEnabled(false);
            } else {
                location->setEnabled(false);
                location->setVisible(false);
            }
        }
    }
    updateSmokeCover();
}

void GLevelLayout::showLocationGroups(const stringw& text) {
    if (!listed(text)) return;
    bool pileAppeared = false;
    for (NameId name : namesOf(text)) pileAppeared = revealGroup(name) || pileAppeared;
    if (pileAppeared) {
        if (EngineDevice* device = levelDevice()) {
            if (SoundManager* sounds = device->getSoundManager()) (void)sounds->playCue(names::level::NewResources(), false, 0);
        }
    }
    for (GOnRoadLocationNode* location : onRoadLocations_) {
        location->updateArrivalPoint();
        location->showReachable(location->isReachable());
    }
    updateSmokeCover();
}

void GLevelLayout::updateSmokeCover() {
    struct Smoke {
        GOnRoadLocationNode* owner;
        PolygonNode* polygon;
    };
    array<Smoke> smokes;
    for (GOnRoadLocationNode* location : onRoadLocations_) {
        if (!location->isVisible() || !location->isEnabled() || location->onRoadState() == OnRoadState::Finished) continue;
        BaseNode* smoke = location->findChild(names::level::Smoke(), 1);
        if (smoke && smoke->isKindOf(NodeTypeId::Polygon)) smokes.push_back(Smoke{location, static_cast<PolygonNode*>(smoke)});
    }
    auto covered = [&smokes](GBuildingNode* place) {
        ControlNode* root = place->getTemplateRoot();
        const vector3d& size = root ? root->getBounds() : place->getBounds();
        const vector2d point(place->getPosition().X + size.X / 2.0f - place->getPivotPoint().X,
                             place->getPosition().Y + size.Y / 2.0f - place->getPivotPoint().Y);
        for (const Smoke& smoke : smokes) {
            if (smoke.owner == place) continue;
            const vector2d local(point.X - smoke.owner->getPosition().X - smoke.polygon->getPosition().X,
                                 point.Y - smoke.owner->getPosition().Y - smoke.polygon->getPosition().Y);
            if (smoke.polygon->isPointInside(local)) return true;
        }
        return false;
    };
    for (GOnRoadLocationNode* location : onRoadLocations_) {
        if (!location->isVisible() || !location->isEnabled() || location->isClickThrough()) continue;
        const bool hidden = covered(location);
        location->setCanBeHit(!hidden);
        if (!hidden) location->setClickThrough(false);
    }
    for (GBuildingNode* building : currentBuildings()) {
        if (!building->isVisible() || !building->isEnabled() || building->isClickThrough()) continue;
        building->setCanBeHit(!covered(building));
    }
}

}  // namespace game
