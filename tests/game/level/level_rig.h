// What the level-world tests share: the game context over a temporary
// content folder with the level's node classes registered, scene files
// written into it and loaded through the content manager, and a small world
// level configured as the game-play scene configures it.
#pragma once

#include "engine/core/xml_reader.h"
#include "engine/device/engine_services.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/scene_manager.h"
#include "game/app/game_app.h"
#include "game/config/level_description.h"
#include "game/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/character_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/objects/worker_node.h"
#include "game/level/wgrid_node.h"
#include "game/nodes/marker_node.h"
#include "game/nodes/multiple_holes_node.h"
#include "game/nodes/spline_node.h"
#include "tests/support/game_context.h"
#include "tests/support/game_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xml_buffer.h"
#include "game/rules/level_objective.h"

#include <gtest/gtest.h>

#include <string>

namespace game::test {

// The text of a "SceneNode" element.
inline std::string node(const std::string& type, const std::string& properties, const std::string& children = "") {
    return "<SceneNode Type=\"" + type + "\"><Properties>" + properties + "</Properties>" + children + "</SceneNode>";
}
inline std::string name(const std::string& text) { return "<string Name=\"Name\" Value=\"" + text + "\"/>"; }
inline std::string vec3(const std::string& key, const std::string& value) {
    return "<vector3d Name=\"" + key + "\" Value=\"" + value + "\"/>";
}
inline std::string vec2(const std::string& key, const std::string& value) {
    return "<vector2d Name=\"" + key + "\" Value=\"" + value + "\"/>";
}
inline std::string str(const std::string& key, const std::string& value) {
    return "<string Name=\"" + key + "\" Value=\"" + value + "\"/>";
}
inline std::string flag(const std::string& key, bool value) {
    return "<bool Name=\"" + key + "\" Value=\"" + (value ? "true" : "false") + "\"/>";
}

class LevelRig {
public:
    explicit LevelRig(u32 seed = 12345) : context_(dir_.path().string(), seed) {
        registerGameTestClasses();
        // Profiles the tests save stay in the temporary folder.
        if (EngineDevice* device = context_.device()) {
            device->getFileSystem()->setUserDataFolder(fromUtf8(dir_.file("user").c_str()));
        }
    }

    [[nodiscard]] bool ready() const { return context_.ready(); }
    GameTestContext& context() { return context_; }
    kyr::test::TempDir& dir() { return dir_; }
    void write(const std::string& path, const std::string& text) { dir_.write(path, text); }

    // The scene file's root, loaded through the content manager; null when
    // it is no level scene.
    RefHandle<GGameLevelScene> load(const std::string& path) {
        RefHandle<Resource> loaded =
            context_.app()->content()->get(kContentSceneNode, fromUtf8(path.c_str()), false);
        auto* root = dynamic_cast<GGameLevelScene*>(loaded.get());
        return RefHandle<GGameLevelScene>::share(root);
    }

    // A level description read from the text of a "Level" element.
    RefHandle<LevelDescription> description(const std::string& xml) {
        write("description.xml", xml);
        RefHandle<LevelDescription> level = makeRef<LevelDescription>();
        if (RefHandle<XmlReader> reader =
                context_.device()->getFileSystem()->createXmlReader(stringw(u"description.xml"))) {
            (void)level->readXml(*reader);
        }
        return level;
    }

    // Makes the level the root of the world scene manager, as the game-play
    // scene does.
    bool enter(GGameLevelScene* level) { return context_.app()->worldScene()->setRootScene(level); }

private:
    kyr::test::TempDir dir_;
    GameTestContext context_;
};

}  // namespace game::test

namespace game::test {

// The three objects-configuration files the level tests use.
inline const char* kBuildingsXml =
    "<ObjectsConfiguration>"
    "<Building><Name Value=\"BuildingPlace\"/><Type Value=\"Produce\"/></Building>"
    "<Building><Name Value=\"Mill\"/><Type Value=\"Produce\"/><Level Value=\"1\"/>"
    "<WorkerWorkStates Value=\"Hammer\"/>"
    "<Build><Time Value=\"3000\"/><Workers Value=\"3\"/><Materials Value=\"10\"/></Build>"
    "<Repair><Workers Value=\"2\"/><Gold Value=\"5\"/></Repair>"
    "<PutOutFire><Workers Value=\"1\"/><Food Value=\"2\"/></PutOutFire>"
    "<CaptureWork><Workers Value=\"1\"/><Gold Value=\"7\"/></CaptureWork>"
    "<Upgrades><NextLevelName Value=\"Mill2\"/></Upgrades>"
    "<Produce ContainerCount=\"5\" DropCount=\"2\"/>"
    "<RandomResource><TimeRange Value=\"3000 5000\"/><GoldRange Value=\"10 10\"/></RandomResource>"
    "</Building>"
    "<Building><Name Value=\"Mill2\"/><Type Value=\"Produce\"/><Level Value=\"2\"/><AllowedFromLevel Value=\"1\"/>"
    "<Build><Workers Value=\"2\"/><Materials Value=\"20\"/></Build></Building>"
    "<Building><Name Value=\"Hut\"/><Type Value=\"Produce\"/><Level Value=\"1\"/>"
    "<Build><Workers Value=\"1\"/></Build></Building>"
    "<Building><Name Value=\"Office\"/><Type Value=\"MajorOffice\"/><Level Value=\"1\"/></Building>"
    "<Building><Name Value=\"Site\"/><Type Value=\"OnRoad\"/><Level Value=\"1\"/></Building>"
    "<Building><Name Value=\"OnRoadGold\"/><Type Value=\"OnRoad\"/></Building>"
    "<Building><Name Value=\"OnRoadMaterials\"/><Type Value=\"OnRoad\"/></Building>"
    "<Building><Name Value=\"OnRoadFood\"/><Type Value=\"OnRoad\"/></Building>"
    "<Building><Name Value=\"OnRoadStone\"/><Type Value=\"OnRoad\"/></Building>"
    "</ObjectsConfiguration>";

inline const char* kWorkersXml =
    "<ObjectsConfiguration>"
    "<Worker><Name Value=\"Worker1\"/><TemplateID Value=\"Worker1\"/><Velocity Value=\"200\"/>"
    "<MinimumVelocity Value=\"100\"/><MaximumVelocity Value=\"300\"/></Worker>"
    "<Worker><Name Value=\"Player1\"/><TemplateID Value=\"Player1\"/><Velocity Value=\"250\"/></Worker>"
    "<Worker><Name Value=\"CharacterWizard1\"/><Velocity Value=\"250\"/></Worker>"
    "<Worker><Name Value=\"CharacterTroll1\"/><Velocity Value=\"250\"/></Worker>"
    "</ObjectsConfiguration>";

inline const char* kStateTimesXml =
    "<ObjectsConfiguration>"
    "<WorkerAction Name=\"Worker1\"><State Postfix=\"Hammer\" AnimTime=\"400 300 200\" ActionTime=\"100 150 200\"/>"
    "</WorkerAction></ObjectsConfiguration>";

inline const char* kLevelXml =
    "<Level><Workers Name=\"Worker1\" Value=\"2\"/><Player Name=\"Player1\"/>"
    "<InitResources><Gold Value=\"15\"/></InitResources></Level>";

inline std::string marker(const std::string& markerName, const std::string& x, const std::string& y) {
    return node("BaseNode", name(markerName) + vec3("Position", x + ", " + y + ", 0"));
}

// A level of 20 x 4 cells of 32 pixels with a road along row 1 (y 48):
// the stage group "Stage1" holds the office (left end) and a mill (x 300)
// with a spawn spline along the road; "OnRoadLocations" is empty.
inline std::string worldLevel(const std::string& extraBuildings = "", const std::string& extraLocations = "") {
    return node("GGameLevelScene", name("Level"),
                node("BaseNode", name("Scene"),
                     node("GWGridNode", name("WGrid") + vec3("Bounds", "640, 128, 0")) +
                         node("BaseNode", name("SplineRoads"), node("GSplineNode", str("Vertices", "0;48,640;48"))) +
                         node("ControlNode", name("Buildings"),
                              node("BaseNode", name("Stage1"),
                                   node("GMajorOfficeNode",
                                        name("Office") + str("TemplateName", "Office") + vec3("Bounds", "32, 32, 0"),
                                        marker("WorkerArrivalPosition", "16", "48")) +
                                       node("GBuildingNode",
                                            name("Mill") + str("TemplateName", "Mill") + vec3("Position", "300, 0, 0") +
                                                vec3("Bounds", "64, 40, 0"),
                                            marker("WorkerArrivalPosition", "20", "48") +
                                                node("GSplineNode", name("SpawnSpline") + str("Vertices", "0;48,200;48")))) +
                                  extraBuildings) +
                         node("ControlNode", name("OnRoadLocations"), extraLocations) +
                         node("BaseNode", name("Effects"))));
}

// The world level loaded, configured as the game-play scene does (objects
// configuration, level description), its office current, its places'
// markers in the world's space and its path grid built.
struct WorldFixture {
    LevelRig rig;
    RefHandle<GGameLevelScene> level;
    RefHandle<LevelDescription> description;
    GMajorOfficeNode* office = nullptr;
    GBuildingNode* mill = nullptr;

    explicit WorldFixture(const std::string& levelText = worldLevel(), const char* levelXml = kLevelXml) {
        EXPECT_TRUE(rig.ready());
        rig.write("levels/common/BuildingsConfiguration.xml", kBuildingsXml);
        rig.write("levels/common/WorkersConfiguration.xml", kWorkersXml);
        rig.write("levels/common/WorkersStateTimes.xml", kStateTimesXml);
        rig.context().app()->reloadObjectsConfiguration();
        rig.write("Level.kscn", levelText);
        level = rig.load("Level.kscn");
        if (!level) return;
        description = rig.description(levelXml);
        level->setObjectsConfiguration(rig.context().app()->objectsConfig());
        auto group = level->layout().buildingGroups().find(NameId("Stage1"));
        if (!group.atEnd()) {
            for (GBuildingNode* building : group->value) {
                if (GMajorOfficeNode* o = asMajorOffice(building)) office = o;
                if (building->getName() == NameId("Mill")) mill = building;
            }
        }
        level->layout().setCurrentMajorOffice(office);
        level->validateBuildingPlaces(description.get());
        settle();
    }

    // A level objective of the given stages, each with the building group
    // "Stage1" (read as the game-play scene reads it).
    RefHandle<GLevelObjective> objective(s32 stages) {
        std::string xml = "<Objectives>";
        for (s32 i = 0; i < stages; ++i) {
            xml += "<Stage Name=\"S" + std::to_string(i) +
                   "\" Time=\"60\" BuildingsGroup=\"Stage1\"><ObjectivesGroup Name=\"G\">"
                   "<Objective Type=\"Workers\" Value=\"100\"/></ObjectivesGroup></Stage>";
        }
        xml += "</Objectives>";
        RefHandle<GLevelObjective> o = makeRef<GLevelObjective>();
        o->setOwner(level.get());
        RefHandle<XmlReader> reader = kyr::test::xmlReaderFor(xml);
        (void)o->readXml(reader.get());
        return o;
    }

    // The first stage's buildings become the current ones.
    void activate(s32 stages = 1) {
        level->setLevelObjective(objective(stages).get());
        level->activateBuildingGroups();
    }

    // Templates applied, markers moved, grid rebuilt.
    void settle() {
        for (GBuildingNode* place : level->layout().places()) place->applyTemplate();
        level->paths().rebuild();
        for (GBuildingNode* place : level->layout().places()) place->moveMarkers(level->layout().walkGrid(), level->worldRoot());
    }

    // A worker of the level's kind standing at the office.
    RefHandle<GWorkerNode> worker(NameId kind = NameId("Worker1")) {
        RefHandle<GWorkerNode> w = makeRef<GWorkerNode>(ResourceKey(), level->effectsLayer());
        w->setWorkerConfig(rig.context().app()->objectsConfig()->findWorker(kind));
        w->setKind(kind);
        w->setLevelScene(level.get());
        w->setBounds(vector3d(20, 30, 0));
        if (office) {
            office->adoptWorker(w.get());
            w->placeAt(office->arrivalPointFor(kind, -1));
        }
        return w;
    }
};

}  // namespace game::test
