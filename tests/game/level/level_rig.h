// What the level-world tests share: the game context over a temporary
// content folder with the level's node classes registered, scene files
// written into it and loaded through the content manager, and a level scene
// whose inner state a test may read and set.
#pragma once

#include "engine/core/xml_reader.h"
#include "engine/device/engine_services.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/scene_manager.h"
#include "game/level/config/level_description.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/character_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/objects/worker_node.h"
#include "game/level/wgrid_node.h"
#include "game/nodes/multiple_holes_node.h"
#include "game/nodes/spline_node.h"
#include "tests/support/game_context.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace game::test {

// The level scene with its inner state open to the tests.
class LevelProbe : public GGameLevelScene {
public:
    using GGameLevelScene::GGameLevelScene;
    using GGameLevelScene::clockHeld_;
    using GGameLevelScene::clockStopped_;
    using GGameLevelScene::completionPhase_;
    using GGameLevelScene::groupNames_;
    using GGameLevelScene::highlightElapsed_;
    using GGameLevelScene::highlightQueue_;
    using GGameLevelScene::highlightRunning_;
    using GGameLevelScene::highlightSetsState_;
    using GGameLevelScene::paused_;
    using GGameLevelScene::stageElapsed_;
    using GGameLevelScene::stageInTime_;
    using GGameLevelScene::stageTimeLimit_;
    using GGameLevelScene::stageWithoutTime_;
    using GGameLevelScene::stock_;
    using GGameLevelScene::totalTime_;
    using GGameLevelScene::activeBuildings_;

protected:
    ~LevelProbe() override = default;
};

template <class T>
RefHandle<BaseNode> createNode(const ResourceKey& key) {
    return makeRef<T>(key);
}

// The level world's classes in the services' node factory (once).
inline void registerLevelNodeClasses() {
    NodeFactory* factory = getServices().getNodeFactory();
    if (!factory) return;
    struct Entry {
        const c16* name;
        NodeCreator creator;
    };
    const Entry entries[] = {
        {u"GGameLevelScene", &createNode<GGameLevelScene>},
        {u"GWGridNode", &createNode<GWGridNode>},
        {u"GSplineNode", &createNode<GSplineNode>},
        {u"GCharacterNode", &createNode<GCharacterNode>},
        {u"GWorkerNode", &createNode<GWorkerNode>},
        {u"GBuildingNode", &createNode<GBuildingNode>},
        {u"GOnRoadLocationNode", &createNode<GOnRoadLocationNode>},
        {u"GMajorOfficeNode", &createNode<GMajorOfficeNode>},
        {u"GMultipleHolesNode", &createNode<GMultipleHolesNode>},
    };
    for (const Entry& e : entries) {
        if (!factory->isNodeRegistered(stringw(e.name))) factory->registerNode(stringw(e.name), e.creator);
    }
}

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
        registerLevelNodeClasses();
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
