// What the level does before it can be played: the configurations it is
// handed, the check of every building place against the objects
// configuration, the initial stock and workers, the major office of every
// stage, the first stage's buildings, and the stagecoach that brings the
// workers at the start of each stage.
#include "game/level/game_level_scene.h"

#include "engine/core/logger.h"
#include "engine/scene/profile_manager.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/base/profile_keys.h"
#include "game/config/building_config.h"
#include "game/config/objects_configuration.h"
#include "game/level/level_globals.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/dilizhans_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/wgrid_node.h"
#include "game/rules/level_objective.h"
#include "game/rules/random_events.h"

#include <map>

namespace game {

namespace {

// A problem of a building place; the place falls back to a plain place.
void reportPlace(const char* what, s32 place) {
    // Only the number goes in, so a message tells the place by its position: within its group for
    // a grouped place, within the loose list otherwise. The caller does the falling back; this
    // writes the line and nothing else.
    stringc line(what);
    line.append(" building detected on place ");
    line.appendInt(place);
    line.append("!");
    getLogger()->writeString(line, 2);
}

// The active profile decides alone when there is one: the common profile is read only without it,
// not when the active one answers false. Without a device, a profile manager or either profile the
// mode is off.
bool autoWideMode() {
    EngineDevice* device = levelDevice();
    ProfileManager* profiles = device ? device->getProfileManager() : nullptr;
    if (!profiles) return false;
    if (profiles->activeProfile) return profiles->activeProfile->getBool(ProfileKey::AutoWideMode);
    return profiles->commonProfile && profiles->commonProfile->getBool(ProfileKey::AutoWideMode);
}

// The children's state and the office's own expanded flag change together here, so that what is
// drawn and what the office reports agree. Go through this rather than setting one of them.
void setOfficeLook(GMajorOfficeNode* office, bool expanded) {
    office->setChildrenState(expanded ? names::level::Normal() : names::level::Place(), nullptr, 2);
    office->setExpanded(expanded);
}

}  // namespace

// Has to come before validateBuildingPlaces, which without a configuration stores the description
// and returns, leaving places without configs and the stock unfilled.
void GGameLevelScene::setObjectsConfiguration(ObjectsConfiguration* configuration) {
    objectsConfiguration_ = RefHandle<ObjectsConfiguration>::share(configuration);
}

void GGameLevelScene::validateBuildingPlaces(LevelDescription* description) {
    levelDescription_ = RefHandle<LevelDescription>::share(description);
    if (!description || !objectsConfiguration_) return;
    ObjectsConfiguration& objects = *objectsConfiguration_;
    GBuildingConfig* placeConfig = objects.findBuilding(names::level::BuildingPlace());

    // Gives one place its level, its flags and its config. The producing flag only switches
    // ticking, and the number serves the messages alone. The first three cases exclude each other,
    // but the failed lookup further down can add a second message for the same place.
    auto validate = [&](GBuildingNode* building, s32 place, bool producing) {
        building->setLevelScene(this);
        NameId templateName = building->getTemplateName();
        if (templateName.empty()) {
            // The fallback name is put in the local variable only; the node keeps its own empty
            // template name, and just the config it gets is that of a plain place.
            building->setVisible(false);
            building->setEnabled(false);
            templateName = names::level::BuildingPlace();
            reportPlace("Undefined", place);
        } else if (building->isVisible() && !building->isEnabled()) {
            // A visible place is taken as meant to be used, so it is enabled and keeps its own
            // template, unlike the other reported cases.
            building->setEnabled(true);
            reportPlace("Disabled", place);
        } else if (!building->isVisible()) {
            // Reached whether or not the place was enabled. A hidden place must not stay enabled,
            // and its own template is dropped in favour of the plain place's record.
            building->setEnabled(false);
            templateName = names::level::BuildingPlace();
            reportPlace("Invisible", place);
        }
        GBuildingConfig* config = objects.findBuilding(templateName);
        // The name is set but the configuration has no record for it. The place is hidden and
        // disabled even if the step above has just enabled it.
        if (!config) {
            config = placeConfig;
            building->setEnabled(false);
            building->setVisible(false);
            reportPlace("Wrong", place);
        }
        building->setConfig(config);
        building->setTickEnabled(producing);
        building->bindRenderRect(false);
    };
    const array<GBuildingNode*>& loosePlaces = layout_.allBuildings();
    // Loose places tick from the start; the numbers begin at 1, so index 0 is reported as place 1.
    for (u32 i = 0; i < loosePlaces.size(); ++i) validate(loosePlaces[i], static_cast<s32>(i) + 1, true);
    // The grouped places in the scene file's order, numbered within their
    // group: the group map's order follows when the names were first met
    // in the process, and each place draws its first production time here.
    std::map<NameId, s32> numbers;
    for (GBuildingNode* building : layout_.places()) {
        // On-road locations are among the places too, but they have their own loop below with
        // other rules for a missing config.
        if (asOnRoadLocation(building)) continue;
        bool ungrouped = false;
        // A loose place was validated above. A second pass would number it again and switch its
        // ticking off.
        for (GBuildingNode* loose : loosePlaces) ungrouped = ungrouped || loose == building;
        if (ungrouped) continue;
        BaseNode* group = building->getParent();
        // A new map entry starts at 0 and is raised before use, so places met in the order A, B, A
        // get the numbers 1, 1, 2. Places without a parent share the count of the empty name.
        validate(building, ++numbers[group ? group->getName() : NameId()], false);
    }

    for (GOnRoadLocationNode* location : layout_.onRoadLocations()) {
        location->setLevelScene(this);
        GBuildingConfig* config = location->getTemplateName().empty() ? nullptr : objects.findBuilding(location->getTemplateName());
        if (config) {
            location->setConfig(config);
        } else {
            // A location without a record cannot be worked on, so it is also taken out of hit
            // testing and cannot catch the pointer while hidden.
            location->setEnabled(false);
            location->setVisible(false);
            location->setCanBeHit(false);
        }
    }
    // The piles the scene file lays on the road are neither places nor
    // locations, but they are collected into this level's stock as the
    // piles the buildings drop are: they take the level and the record of
    // their kind as those do.
    for (GOnRoadLocationNode* pile : layout_.resourcePiles()) {
        pile->setLevelScene(this);
        if (GBuildingConfig* config = objects.findBuilding(pile->getTemplateName())) pile->setConfig(config);
    }
    // Grouped locations start hidden and disabled even with a valid config, and one without a
    // record is passed over silently.
    for (auto group = layout_.locationGroups().begin(); group != layout_.locationGroups().end(); ++group) {
        for (GOnRoadLocationNode* location : group->value) {
            location->setLevelScene(this);
            if (!location->getTemplateName().empty()) {
                if (GBuildingConfig* config = objects.findBuilding(location->getTemplateName())) location->setConfig(config);
            }
            location->setEnabled(false);
            location->setVisible(false);
        }
    }
    for (auto extras = layout_.locationGroupExtras().begin(); extras != layout_.locationGroupExtras().end(); ++extras) {
        for (BaseNode* extra : extras->value) {
            extra->setVisible(false);
            extra->setCanBeHit(false);
        }
    }

    // The initial resources go both to the level and to the current major office, while the
    // workers go to the office alone.
    addResources(description->initResources());
    if (GMajorOfficeNode* office = layout_.currentMajorOffice()) {
        office->addLevelWorkers(description->workerCount());
        office->addResources(description->initResources());
        office->updateArrivalPoint();
    }
}

// Rebuilds the list of major offices in the order of the objective's stages. A null objective
// leaves the list empty.
void GGameLevelScene::setLevelObjective(GLevelObjective* objective) {
    levelObjective_ = RefHandle<GLevelObjective>::share(objective);
    array<GMajorOfficeNode*>& offices = layout_.majorOffices();
    offices.clear();
    if (!objective) return;
    if (!objective->owner) objective->setOwner(this);
    array<NameId> groups;
    objective->stageBuildingsGroups(groups);
    for (NameId name : groups) {
        auto group = layout_.buildingGroups().find(name);
        if (group.atEnd()) continue;
        bool found = false;
        for (GBuildingNode* building : group->value) {
            if (GMajorOfficeNode* office = asMajorOffice(building)) {
                offices.push_back(office);
                found = true;
            }
        }
        // A group without a major office still takes a slot, so later offices keep their position:
        // groups with A, none and B give A, null, B. Users of the list must therefore test for
        // null.
        if (!found) offices.push_back(nullptr);
    }
    for (GMajorOfficeNode* office : offices) {
        if (!office) continue;
        setOfficeLook(office, false);
        // The first office found becomes the current one, unless the layout already has one.
        if (!layout_.currentMajorOffice()) layout_.setCurrentMajorOffice(office);
    }
    // In the last scene the first office stands ready from the outset: its people are added and it
    // is expanded, after the loop above has collapsed every office.
    if (isLevelLastScene_ && !offices.empty() && offices[0]) {
        GMajorOfficeNode* first = offices[0];
        if (!layout_.currentMajorOffice()) layout_.setCurrentMajorOffice(first);
        first->addInitialPersonages();
        setOfficeLook(first, true);
    }
}

void GGameLevelScene::activateBuildingGroups() {
    // The extra reference keeps the scene alive until the end of the call, whatever the activated
    // groups and started events set off.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (levelObjective_) layout_.activateGroup(levelObjective_->firstStageBuildingsGroup());
    if (levelDescription_ && !levelDescription_->commonBuildingGroup().empty()) {
        layout_.activateGroup(levelDescription_->commonBuildingGroup());
    }
    if (levelDescription_) {
        if (RandomEvents* events = levelDescription_->randomEvents()) events->start(this, owningTimerManager());
    }
    // Comes after the groups are activated, as does the grid's rebuild, so that both work from the
    // buildings and road locations now in place.
    postAvailabilityChanged();
    (void)paths_.rebuild();
}

void GGameLevelScene::startLevelObjective() {
    if (!levelObjective_) return;
    // The copied handle keeps the objective alive through activate and check, even if
    // levelObjective_ is replaced meanwhile.
    RefHandle<GLevelObjective> objective = levelObjective_;
    objective->activate();
    if (isLevelLastScene_) (void)objective->check(false);
}

// With a group name the coach goes to that group's major office; with an empty name it goes to the
// destination point among the current buildings. True means a coach was made; both false returns
// leave any earlier coach in place.
bool GGameLevelScene::spawnStagecoach(NameId group) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    GBuildingNode* destination = nullptr;
    const bool wide = group.empty() ? autoWideMode() : false;
    if (!group.empty()) {
        auto found = layout_.buildingGroups().find(group);
        GMajorOfficeNode* office = nullptr;
        if (!found.atEnd()) {
            for (GBuildingNode* building : found->value) {
                office = asMajorOffice(building);
                if (office) break;
            }
        }
        if (!office) {
            // Nobody comes for this stage: the level would wait for good.
            stringc line("The stage's building group ");
            line.append(group.str());
            line.append(" has no major office: the stage starts without a stagecoach");
            getLogger()->writeString(line, 2);
            // The clock is released and the arrival announced as if a coach had come, so whatever
            // waits for that event goes on.
            clock_.setPaused(false);
            RefHandle<CEvent> arrived = makeRef<GEventDilizhansArrived>();
            (void)postGameEvent(this, arrived.get());
            return false;
        }
        destination = office;
        destination->updateArrivalPoint();
        GMajorOfficeNode* current = layout_.currentMajorOffice();
        // A different office takes over the config and template name of the current one, so the
        // new stage continues with the office as it stands. When both are the same node there is
        // nothing to carry over.
        if (current && current->config() && current != destination) {
            destination->setConfig(current->config());
            destination->setTemplateName(current->getTemplateName());
            destination->moveMarkers(layout_.walkGrid(), worldRoot_);
        }
    } else {
        const NameId wanted = wide ? names::level::DestinationPointWS() : names::level::DestinationPoint();
        for (GBuildingNode* building : layout_.currentBuildings()) {
            if (building->getName() == wanted) {
                destination = building;
                break;
            }
        }
        if (!destination) {
            clock_.setNoStagecoach(true);
            (void)updateLevelObjective(0);
            return false;
        }
    }
    // The coach of an earlier stage has done its work.
    if (stagecoach_) (void)removeChild(stagecoach_);
    RefHandle<GDilizhansNode> coach = makeRef<GDilizhansNode>(ResourceKey(), this, getSceneManager(), this);
    // A plain pointer: the handle ends with this call and the coach stays as a child of the scene,
    // which is why the earlier one had to be removed before this is overwritten.
    stagecoach_ = coach.get();
    // From stage index 0 on, the coach transfers from the current major office to the destination;
    // a negative index means no stage yet, and it starts from a marker instead.
    if (clock_.stageIndex() >= 0) {
        coach->startTransfer(destination, layout_.currentMajorOffice());
    } else {
        const NameId markerName = autoWideMode() ? names::level::SourcePointWS() : names::level::SourcePoint();
        BaseNode* marker = destination->findChild(markerName, 1);
        const vector3d offset = marker ? marker->getPosition() : vector3d();
        const vector3d& at = destination->getPosition();
        // X and Y of the marker are relative to the destination, but Z is taken from the marker
        // alone: a destination at (100, 50, 7) with a marker at (-30, 20, 2) gives (70, 70, 2).
        coach->start(destination, vector3d(at.X + offset.X, at.Y + offset.Y, offset.Z));
    }
    stagecoachSpawned_ = true;
    return true;
}

}  // namespace game
