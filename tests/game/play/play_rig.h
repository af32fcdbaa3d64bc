// What the game-play scene tests share: the whole game context over a copy
// of the "GamePlay" fixture folder (the HUD scene, the UI templates, a small
// level, the global and objects configurations and the dictionary), the
// node classes the files name, a player, the scene and the level loaded
// from the files, and a count of the sound cues played.
#pragma once

#include "engine/audio/sound_cue.h"
#include "engine/audio/sound_manager.h"
#include "engine/audio/sound_source.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/text_dictionary.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"
#include "game/app/game_app.h"
#include "game/app/game_node_classes.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/base/profile_keys.h"
#include "game/config/global_config.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/nodes/craft_window_node.h"
#include "game/nodes/inventory_node.h"
#include "game/nodes/progress_bar_with_checkpoints_node.h"
#include "game/nodes/video_node.h"
#include "game/play/game_play_scene.h"
#include "game/play/goals_panel.h"
#include "game/play/resources_panel.h"
#include "game/rules/level_objective.h"
#include "game/scenes/level_completed_scene.h"
#include "game/scenes/video_scene.h"
#include "game/tutorial/tutorial_controller.h"
#include "tests/support/game_context.h"
#include "tests/support/game_harness.h"
#include "tests/support/image_files.h"
#include "tests/support/recording_driver.h"
#include "tests/support/scripted_sound.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace game::test {

inline constexpr const c16* kLevelFolder = u"levels/level1/";

class PlayRig {
public:
    explicit PlayRig(s32 levelIndex = 0, u32 seed = 12345) : context_(copyFixture(dir_), seed) {
        registerGameTestClasses();
        EngineDevice* device = context_.device();
        if (!device || !app()) return;
        // Textures the nodes can measure and draw with (font pages, sprites).
        driver_ = makeRef<kyr::test::RecordingDriver>(Dimension2D{1024, 768});
        context_.useVideoDriver(driver_.get());
        device->getFileSystem()->setUserDataFolder(fromUtf8(dir_.file("user").c_str()));
        if (CDictionary* dictionary = getServices().getDictionary()) {
            if (RefHandle<XmlReader> reader = device->getFileSystem()->createXmlReader(stringw(u"strings/Dictionary.xml"))) {
                (void)dictionary->load(reader.get());
            }
            setTextDictionary(dictionary);
        }
        app()->loadConfigurations();
        app()->reloadObjectsConfiguration();
        RefHandle<Resource> templates = app()->content()->get(kContentSceneNode, stringw(u"scenes/TemplateCollection.kscn"), false);
        if (auto* collection = dynamic_cast<TemplateCollectionNode*>(templates.get())) {
            app()->uiScene()->setTemplateCollection(collection);
        }
        ProfileManager* profiles = device->getProfileManager();
        if (profiles && profiles->addProfile(stringw(u"Tester")) && profiles->selectProfile(0)) {
            profiles->activeProfile->setInt(ProfileKey::LevelIndex, levelIndex);
        }
    }

    ~PlayRig() {
        if (GGameApp* a = app()) {
            if (SceneManager* ui = a->uiScene()) (void)ui->setRootScene(nullptr);
            if (SceneManager* world = a->worldScene()) (void)world->setRootScene(nullptr);
        }
        scene = nullptr;
        level = nullptr;
    }

    [[nodiscard]] bool ready() const { return context_.ready() && app() && player(); }
    [[nodiscard]] GGameApp* app() const { return context_.app(); }
    [[nodiscard]] GameTestContext& context() { return context_; }
    [[nodiscard]] kyr::test::TempDir& dir() { return dir_; }
    [[nodiscard]] ParameterSet* player() const {
        EngineDevice* device = context_.device();
        ProfileManager* profiles = device ? device->getProfileManager() : nullptr;
        return profiles ? profiles->activeProfile : nullptr;
    }
    [[nodiscard]] SceneManager* ui() const { return app()->uiScene(); }
    [[nodiscard]] kyr::test::RecordingDriver* driver() const { return driver_.get(); }
    [[nodiscard]] SceneManager* world() const { return app()->worldScene(); }

    // The game-play scene of the file; null when it is none.
    RefHandle<GGamePlayScene> loadScene(const c16* path = u"scenes/GamePlayScene.kscn") {
        RefHandle<Resource> loaded = app()->content()->get(kContentSceneNode, stringw(path), false);
        auto* node = dynamic_cast<BaseNode*>(loaded.get());
        if (!node || !node->isKindOf(GameTypeId::GamePlayScene)) return nullptr;
        return RefHandle<GGamePlayScene>::share(static_cast<GGamePlayScene*>(node));
    }
    RefHandle<GGameLevelScene> loadLevelScene(const c16* folder = kLevelFolder) {
        RefHandle<Resource> loaded = app()->content()->get(kContentSceneNode, stringw(folder) + u"Level.kscn", false);
        auto* node = dynamic_cast<BaseNode*>(loaded.get());
        if (!node || !node->isKindOf(GameTypeId::GameLevelScene)) return nullptr;
        return RefHandle<GGameLevelScene>::share(static_cast<GGameLevelScene*>(node));
    }

    // The scene and the level from the files, the level loaded into the
    // scene; false when any of it fails.
    bool loadAll(const c16* folder = kLevelFolder) {
        scene = loadScene();
        level = loadLevelScene(folder);
        return scene && level && scene->loadLevel(stringw(folder), level.get());
    }
    // The scene becomes the UI's only scene, as the loading scene's forward
    // navigation leaves it, and a frame lets the navigation finish.
    void enter() {
        (void)ui()->setRootScene(scene.get());
        context_.step(20);
    }
    // loadAll, enter, and the first click that starts the level.
    bool start() {
        if (!loadAll()) return false;
        enter();
        click(scene->startLevelButton());
        (void)scene->updateGamePlay(0);
        return scene->isLevelStarted();
    }

    // The control's click as it reaches the scene: offered to the control,
    // then up its tree (the level scene and the scene's own handlers).
    bool click(BaseNode* control) {
        if (!control || !control->isKindOf(NodeTypeId::Control)) return false;
        RefHandle<CEvent> clicked = makeRef<CEventSceneControlClicked>(static_cast<ControlNode*>(control));
        return control->route(RouteMode::SelfThenUp, clicked.get());
    }
    // A game event as the objectives and places post it: offered to the
    // level, then up through the world manager to the scene.
    template <class E, class... Args>
    bool post(Args&&... args) {
        return postNewGameEvent<E>(level.get(), static_cast<Args&&>(args)...);
    }
    // The level's stage clock and the scene's tick, both stepped by hand.
    void tick(s32 ms) {
        (void)level->onTimer(static_cast<u32>(ms));
        (void)scene->updateGamePlay(ms);
    }
    bool hover(BaseNode* control) {
        if (!control || !control->isKindOf(NodeTypeId::Control)) return false;
        RefHandle<CEvent> hovered = makeRef<CEventSceneControlHoverGained>(nullptr, static_cast<ControlNode*>(control));
        return control->route(RouteMode::SelfThenUp, hovered.get());
    }

    // A cue of that name that counts its plays, in the given sound group.
    kyr::test::ScriptedSound* countCue(const char* name, s32 group = 0) {
        SoundManager* sounds = context_.device()->getSoundManager();
        if (!sounds) return nullptr;
        RefHandle<kyr::test::ScriptedSound> source = kyr::test::makeKeptSound();
        RefHandle<SoundCue> cue = makeRef<SoundCue>(NameId(name));
        cue->setGroup(group);
        cue->addVariant(source.get());
        if (!sounds->addCue(cue.get())) return nullptr;
        cues_[name] = source;
        return source.get();
    }
    [[nodiscard]] s32 plays(const char* name) const {
        auto it = cues_.find(name);
        return it == cues_.end() ? 0 : it->second->plays;
    }

    // The on-road locations and the office's orders are still shells in this
    // build: a level cannot be played through without them.
    [[nodiscard]] static bool levelWorldPlayable() {
        RefHandle<GOnRoadLocationNode> probe = makeRef<GOnRoadLocationNode>(ResourceKey());
        return probe->getPropertyTable().indexOf(stringc("SpawnResource")) >= 0;
    }

    RefHandle<GGamePlayScene> scene;
    RefHandle<GGameLevelScene> level;

private:
    static std::string copyFixture(const kyr::test::TempDir& dir) {
        std::error_code ec;
        std::filesystem::copy(std::filesystem::path(KYR_TEST_DIR) / "fixtures" / "GamePlay", dir.path(),
                              std::filesystem::copy_options::recursive, ec);
        RefHandle<Image> page = kyr::test::makeGreyImage(32, 16, 200, false);
        dir.write("fonts/test.png", kyr::test::encodePng(page.get()));
        RefHandle<Image> pixel = kyr::test::makeGreyImage(4, 4, 255, false);
        dir.write("levels/level1/pixel.png", kyr::test::encodePng(pixel.get()));
        for (const char* size : {"110", "155", "175", "200"}) {
            RefHandle<Image> hole = kyr::test::makeGreyImage(8, 8, 0, false);
            dir.write(std::string("levels/common/MicroTutorial/Hole") + size + "x" + size + ".png",
                      kyr::test::encodePng(hole.get()));
        }
        std::filesystem::create_directories(dir.path() / "user", ec);
        return dir.path().string();
    }

    kyr::test::TempDir dir_;
    GameTestContext context_;
    RefHandle<kyr::test::RecordingDriver> driver_;
    std::map<std::string, RefHandle<kyr::test::ScriptedSound>> cues_;
};

}  // namespace game::test
