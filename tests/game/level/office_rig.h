// The world the office, task and on-road tests play: the fixture content
// under tests/game/level/office (the global and objects configurations, the
// world templates, the level's scene file and configuration) mounted as the
// content root, read through the application as before a level, the level
// loaded and configured as the game-play scene does, made the root of the
// world scene manager (so that every place applies its template), and its
// markers and path grid settled. Timers are stepped by hand.
#pragma once

#include "engine/core/xml_reader.h"
#include "engine/device/engine_services.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"
#include "game/app/game_app.h"
#include "game/base/game_events.h"
#include "game/config/global_config.h"
#include "game/base/game_names.h"
#include "game/app/game_node_classes.h"
#include "game/config/level_description.h"
#include "game/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/objects/worker_node.h"
#include "game/level/tasks/task_kinds.h"
#include "game/level/wgrid_node.h"
#include "game/nodes/progress_bar_with_sign_node.h"
#include "tests/support/game_context.h"
#include "tests/support/game_harness.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {

inline std::string officeContent() { return std::string(KYR_TEST_DIR) + "/office"; }

// Every event that reaches the level scene, by id, in order.
class GameEventLog : public EventReceiver {
public:
    bool handleEvent(CEvent* event) override {
        if (event->isKindOf(GameEventId::Game)) {
            ids.push_back(event->typeId());
            if (event->typeId() == GameEventId::BuildingCompleted) {
                auto* completed = static_cast<GEventBuildingCompleted*>(event);
                builtConfigs.push_back(completed->config);
            }
            if (event->typeId() == GameEventId::OnRoadLocationCompleted) {
                yields.push_back(static_cast<GEventOnRoadLocationCompleted*>(event)->resources);
            }
        }
        return false;
    }
    [[nodiscard]] s32 count(u32 id) const {
        s32 n = 0;
        for (u32 i : ids) n += i == id ? 1 : 0;
        return n;
    }
    std::vector<u32> ids;
    std::vector<const GBuildingConfig*> builtConfigs;
    std::vector<map<NameId, s32>> yields;
};

class OfficeWorld {
    // First, so that they outlive the level and the places below.
    kyr::test::TempDir dir_;
    GameTestContext context_;
    bool ready_ = false;

public:
    explicit OfficeWorld(u32 seed = 12345) : context_(officeContent(), seed) {
        if (!context_.ready()) {
            ADD_FAILURE() << "no game context over " << officeContent();
            return;
        }
        EngineDevice* device = context_.device();
        device->getFileSystem()->setUserDataFolder(fromUtf8(dir_.file("user").c_str()));
        registerGameTestClasses();
        // A player is selected: the level number is 1.
        ProfileManager* profiles = device->getProfileManager();
        (void)profiles->addProfile(stringw(u"Tester"));
        if (!profiles->selectProfile(0)) {
            ADD_FAILURE() << "no player";
            return;
        }

        GGameApp* app = context_.app();
        app->loadConfigurations();
        app->reloadObjectsConfiguration();
        RefHandle<Resource> templates = app->content()->get(kContentSceneNode, stringw(u"scenes/WorldTemplates.kscn"), false);
        auto* collection = dynamic_cast<TemplateCollectionNode*>(templates.get());
        if (!collection) {
            ADD_FAILURE() << "no world templates";
            return;
        }
        app->worldScene()->setTemplateCollection(collection);

        RefHandle<Resource> loaded = app->content()->get(kContentSceneNode, stringw(u"levels/level1/Level.kscn"), false);
        level = RefHandle<GGameLevelScene>::share(dynamic_cast<GGameLevelScene*>(loaded.get()));
        if (!level) {
            ADD_FAILURE() << "no level scene";
            return;
        }
        description = makeRef<LevelDescription>();
        RefHandle<XmlReader> reader =
            device->getFileSystem()->createXmlReader(stringw(u"levels/level1/LevelConfiguration.xml"));
        if (!reader || !description->readXml(*reader)) {
            ADD_FAILURE() << "no level description";
            return;
        }

        office = asMajorOffice(findPlace("Office"));
        mill = findPlace("Mill");
        hut = findPlace("Hut");
        pile = location("GoldPile");
        rocks = location("Rocks");
        mine = location("GoldMine");
        quest = location("QuestSite");
        gnome = location("CraftGnome");
        // The level joins the world first: the workers it makes join its
        // timer manager.
        if (!app->worldScene()->setRootScene(level.get())) {
            ADD_FAILURE() << "the level is no root scene";
            return;
        }
        level->setObjectsConfiguration(app->objectsConfig());
        level->layout().setCurrentMajorOffice(office);
        level->validateBuildingPlaces(description.get());
        // The mill is the player's; the hut is still to be captured.
        if (mill) mill->setState(BuildingState::Idle, nullptr);
        settle();
        level->addPreHandler(log.get());
        ready_ = office && mill && hut && pile && rocks && mine && quest && gnome;
    }

    ~OfficeWorld() {
        if (level) level->removePreHandler(log.get());
    }

    OfficeWorld(const OfficeWorld&) = delete;
    OfficeWorld& operator=(const OfficeWorld&) = delete;

    [[nodiscard]] bool ready() const { return ready_; }
    GameTestContext& context() { return context_; }
    GGameApp* app() { return context_.app(); }
    ObjectsConfiguration* objects() { return context_.app()->objectsConfig(); }
    GGlobalConfig& globals() { return *context_.app()->globalConfig(); }
    [[nodiscard]] GBuildingConfig* record(const char* name) { return objects()->findBuilding(NameId(name)); }

    // Markers in the world's space and the grid built, as the level does
    // when its navigation finishes (which the world's first tick delivers
    // again, to the same effect).
    void settle() {
        (void)level->onNavigationFinished(nullptr);
        level->paths().rebuild();
    }

    // The level's own timer manager (the tasks'), and the world's (the
    // places' and the workers').
    [[nodiscard]] CTimerManager* levelTimers() {
        CTimerManager* timers = level->SceneNode::getTimerManager();
        return timers ? timers : level->requestTimerManager();
    }
    [[nodiscard]] CTimerManager* worldTimers() { return context_.app()->worldScene()->getTimerManager(); }

    // Every timer of the world and the level by the same step.
    void tick(u32 ms) {
        CTimerManager* world = worldTimers();
        CTimerManager* own = levelTimers();
        world->tick(ms);
        if (own && own != world) own->tick(ms);
        // Queued events (4113) are delivered on the scene manager's tick.
        (void)context_.app()->worldScene()->onTimer(ms);
    }
    // Ticks until the test holds or the time runs out; the time taken.
    template <class Test>
    s32 tickUntil(Test test, s32 limitMs = 20000, u32 stepMs = 10) {
        s32 spent = 0;
        while (!test() && spent < limitMs) {
            tick(stepMs);
            spent += static_cast<s32>(stepMs);
        }
        return spent;
    }

    [[nodiscard]] s32 stock(NameId name) const { return level->getStock(name); }
    void setStock(NameId name, s32 amount) { level->addResource(name, amount - level->getStock(name)); }

    [[nodiscard]] GBuildingNode* findPlace(const char* name) const {
        for (GBuildingNode* place : level->layout().places()) {
            if (place->getName() == NameId(name)) return place;
        }
        for (GOnRoadLocationNode* pile : level->layout().resourcePiles()) {
            if (pile->getName() == NameId(name)) return pile;
        }
        return nullptr;
    }
    [[nodiscard]] GOnRoadLocationNode* location(const char* name) const {
        return asOnRoadLocation(findPlace(name));
    }

    // The workers of a kind under the level's effects layer.
    [[nodiscard]] std::vector<GWorkerNode*> workers(NameId kind = names::Worker1()) const {
        std::vector<GWorkerNode*> out;
        for (BaseNode* child : level->effectsLayer()->getChildren()) {
            if (child->isKindOf(GameTypeId::WorkerNode) && static_cast<GWorkerNode*>(child)->kind() == kind) {
                out.push_back(static_cast<GWorkerNode*>(child));
            }
        }
        return out;
    }
    [[nodiscard]] s32 atHome(NameId kind = names::Worker1()) const {
        auto it = office->crew().present().find(kind);
        return it.atEnd() ? 0 : static_cast<s32>(it->value.size());
    }

    RefHandle<GGameLevelScene> level;
    RefHandle<LevelDescription> description;
    GMajorOfficeNode* office = nullptr;
    GBuildingNode* mill = nullptr;
    GBuildingNode* hut = nullptr;
    GOnRoadLocationNode* pile = nullptr;
    GOnRoadLocationNode* rocks = nullptr;
    GOnRoadLocationNode* mine = nullptr;
    GOnRoadLocationNode* quest = nullptr;
    GOnRoadLocationNode* gnome = nullptr;
    RefHandle<GameEventLog> log = makeRef<GameEventLog>();
};

}  // namespace game::test
