// The bundled first level, loaded from the content tree the build makes
// (<build>/content/assets) the way the loading and game-play scenes set a
// level up: the level's atlases held, the world templates given to the
// scene manager, the objects configuration read, the level scene, its
// description and objective read from the level folder, the places
// validated, the first stage's buildings activated and the markers moved.
// The level's workers are placed at the office by the test, as the office's
// own start (made elsewhere) will do.
#pragma once

#include "engine/core/file_system.h"
#include "engine/core/xml_reader.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"
#include "game/app/game_node_classes.h"
#include "game/config/level_description.h"
#include "game/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/worker_node.h"
#include "game/level/wgrid_node.h"
#include "game/rules/level_objective.h"
#include "tests/support/game_harness.h"

#include <filesystem>
#include <string>
#include <vector>

namespace game::test {

// The built content tree's assets folder.
inline std::string bundledAssetsFolder() {
#ifdef KYR_CONTENT_DIR
    return std::string(KYR_CONTENT_DIR) + "/assets";
#else
    return std::string();
#endif
}

// The tree is there (the content target ran).
inline bool bundledContentBuilt() {
    const std::string folder = bundledAssetsFolder();
    return !folder.empty() && std::filesystem::exists(folder + "/levels/level1/Level.kscn") &&
           std::filesystem::exists(folder + "/atlases/Env1.png");
}

class BundledLevel {
public:
    static constexpr const c16* kLevelFolder = u"levels/level1/";

    BundledLevel(CContentManager* content, SceneManager* world, CFileSystem* files)
        : content_(content), world_(world), files_(files) {}

    // Everything up to the level scene loaded and bound; false when a part
    // is missing.
    bool load() {
        if (!content_ || !world_ || !files_) return false;
        for (const c16* atlas : {u"atlases/Characters.xml", u"atlases/Buildings.xml", u"atlases/Env1.xml",
                                 u"atlases/Workers.xml", u"atlases/Level1.xml"}) {
            RefHandle<Resource> held = content_->get(kContentAtlasTextureCollection, stringw(atlas), false);
            if (!held) return false;
            atlases_.push_back(held);
        }
        RefHandle<Resource> templates =
            content_->get(kContentSceneNode, stringw(u"levels/common/TemplateCollection.kscn"), false);
        auto* collection = dynamic_cast<TemplateCollectionNode*>(templates.get());
        if (!collection) return false;
        templates_ = RefHandle<TemplateCollectionNode>::share(collection);
        world_->setTemplateCollection(collection);

        objects = makeRef<ObjectsConfiguration>();
        objects->reload(*files_);

        RefHandle<Resource> loaded = content_->get(kContentSceneNode, path(u"Level.kscn"), false);
        auto* scene = dynamic_cast<GGameLevelScene*>(loaded.get());
        if (!scene) return false;
        level = RefHandle<GGameLevelScene>::share(scene);

        description = makeRef<LevelDescription>();
        objective = makeRef<GLevelObjective>();
        objective->setOwner(level.get());
        RefHandle<XmlReader> reader = files_->createXmlReader(path(u"LevelConfiguration.xml"));
        if (!reader || !description->readXml(*reader)) return false;
        reader = files_->createXmlReader(path(u"LevelConfiguration.xml"));
        if (!reader || !objective->readXml(reader.get())) return false;
        return true;
    }

    // Sets the level up as the game-play scene does and makes it the
    // world's root scene.
    bool prepare() {
        level->setObjectsConfiguration(objects.get());
        // The first stage's office; the mill, in whichever group the level
        // shares it from.
        auto group = level->layout().buildingGroups().find(NameId("Stage1"));
        if (!group.atEnd()) {
            for (GBuildingNode* building : group->value) {
                if (GMajorOfficeNode* o = asMajorOffice(building)) office = o;
            }
        }
        for (const auto& shared : level->layout().buildingGroups()) {
            for (GBuildingNode* building : shared.value) {
                if (building->getName() == NameId("Mill")) mill = building;
            }
        }
        level->layout().setCurrentMajorOffice(office);
        level->validateBuildingPlaces(description.get());
        level->setLevelObjective(objective.get());
        level->activateBuildingGroups();
        if (!world_->setRootScene(level.get())) return false;
        settle();
        return office && mill;
    }

    // Templates applied, grid rebuilt, markers moved into the world.
    void settle() {
        for (GBuildingNode* place : level->layout().places()) place->applyTemplate();
        level->paths().rebuild();
        for (GBuildingNode* place : level->layout().places()) place->moveMarkers(level->layout().walkGrid(), level->worldRoot());
    }

    // A worker of the level's kind with its template, at home in the office.
    RefHandle<GWorkerNode> addWorker(NameId kind = NameId("Worker1")) {
        RefHandle<GWorkerNode> w = makeRef<GWorkerNode>(ResourceKey(), level->effectsLayer(), world_);
        w->setWorkerConfig(objects->findWorker(kind));
        w->setKind(kind);
        w->setTemplateName(kind);
        w->applyTemplate();
        w->setLevelScene(level.get());
        if (office) {
            office->adoptWorker(w.get());
            w->placeAt(office->arrivalPointFor(kind, -1));
        }
        workers.push_back(w);
        return w;
    }

    // The mill's session: its piles wait for a carrier rather than pick
    // themselves up, and the mill works with two builders sent to it; the
    // carrier stays at the office for the test to send.
    struct MillCrew {
        RefHandle<GWorkerNode> builders[2];
        RefHandle<GWorkerNode> carrier;
    };
    MillCrew startMill() {
        if (LevelDescription* d = level->levelDescription()) d->modifiers().canAutoPickUpM = false;
        MillCrew crew{{addWorker(), addWorker()}, addWorker()};
        mill->setState(BuildingState::Idle, nullptr);
        mill->setTickEnabled(true);
        for (RefHandle<GWorkerNode>& w : crew.builders) w->goTo(mill, true);
        return crew;
    }

    // The level leaves the world before the content goes.
    void release() {
        workers.clear();
        if (world_ && level) (void)world_->setRootScene(nullptr);
        if (world_) world_->setTemplateCollection(nullptr);
        level = nullptr;
        templates_ = nullptr;
        atlases_.clear();
    }

    ~BundledLevel() { release(); }

    RefHandle<GGameLevelScene> level;
    RefHandle<LevelDescription> description;
    RefHandle<GLevelObjective> objective;
    RefHandle<ObjectsConfiguration> objects;
    GMajorOfficeNode* office = nullptr;
    GBuildingNode* mill = nullptr;
    std::vector<RefHandle<GWorkerNode>> workers;

private:
    static stringw path(const c16* name) {
        stringw full(kLevelFolder);
        full.append(name);
        return full;
    }

    CContentManager* content_;
    SceneManager* world_;
    CFileSystem* files_;
    std::vector<RefHandle<Resource>> atlases_;
    RefHandle<TemplateCollectionNode> templates_;
};

}  // namespace game::test
