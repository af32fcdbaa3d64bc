// The loading scene: its step tables, the choice among them, the stepping
// and the steps themselves.
#include "game/scenes/intro_scene.h"

#include "engine/audio/sound_manager.h"
#include "engine/audio/sound_pack.h"
#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_device.h"
#include "engine/nodes/sprite_node.h"
#include "engine/scene/content_manager.h"
#include "engine/device/engine_services.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_ids.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"
#include "game/config/game_services.h"
#include "game/base/game_limits.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/base/profile_keys.h"
#include "game/config/global_config.h"
#include "game/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/play/game_play_scene.h"
#include "game/scenes/video_scene.h"

#include <cmath>

namespace game {

namespace {

using S = LoadingStep;

// Weights matter only relative to their table's sum. Here that is 1062, so the bar stands at 495 /
// 1062, about 47 percent, once the sound pack is in.
constexpr LoadingStepEntry kFirstMenuSteps[] = {
    {S::LoadSoundPack, 495.0f},      {S::LoadCommonAtlas, 10.0f}, {S::LoadMainMenuAtlases, 384.0f},
    {S::LoadMenuTemplates, 117.0f}, {S::OpenMainMenu, 56.0f},
};
// Leaves out the sound pack and the common atlas, which the first menu load of the run has already
// dealt with. The sum is 617.
constexpr LoadingStepEntry kMenuSteps[] = {
    {S::LoadMainMenuAtlases, 418.0f},
    {S::LoadMenuTemplates, 137.0f},
    {S::OpenMainMenu, 62.0f},
};
constexpr LoadingStepEntry kMapSteps[] = {
    {S::LoadMapAtlases, 217.0f},
    {S::LoadCharactersAtlas, 70.0f},
    {S::LoadMapTemplates, 116.0f},
    {S::OpenMap, 138.0f},
};
// StartLevel needs both the level scene and the game-play scene, so it comes after them.
// PrepareIntroVideo follows LoadGamePlayScene because it sets a flag on that scene. The weights
// add up to 1495.
constexpr LoadingStepEntry kLevelSteps[] = {
    {S::LoadBuildingsAtlas, 76.0f},      {S::LoadEnvironmentAtlases, 148.0f}, {S::LoadGameMenuAtlas, 70.0f},
    {S::LoadCharactersAtlas, 69.0f},     {S::LoadLevelAtlas, 20.0f},          {S::LoadLevelSounds, 54.0f},
    {S::LoadObjectsConfiguration, 5.0f}, {S::LoadLevelTemplates, 523.0f},     {S::LoadUiTemplates, 103.0f},
    {S::LoadLevelScene, 167.0f},         {S::LoadGamePlayScene, 48.0f},       {S::PrepareIntroVideo, 5.0f},
    {S::StartLevel, 207.0f},
};
// Rebuilds only what play has changed: the objects configuration, the level scene and the
// game-play scene. Atlases, sounds and templates are not loaded again, and no step prepares the
// intro video.
constexpr LoadingStepEntry kLevelRestartSteps[] = {
    {S::LoadObjectsConfiguration, 52.0f},
    {S::LoadLevelScene, 106.0f},
    {S::LoadGamePlayScene, 56.0f},
    {S::StartLevel, 220.0f},
};
constexpr LoadingStepEntry kGivenSceneSteps[] = {
    {S::LoadTargetScene, 30.0f},
    {S::OpenTargetScene, 30.0f},
};

// Ticks closer together than this run no step.
constexpr s32 kStepSpacingMs = 10;

// True until the first mode-0 load of the run has chosen its table.
bool& firstMenuLoad() {
    // One flag for every loading scene of the run, so it outlives the single instances.
    // resetFirstMenuLoad sets it again.
    static bool first = true;
    return first;
}

// Null without a device, a profile manager or an active profile. Callers test for it, and the
// level paths then stay unset.
ParameterSet* activePlayer() {
    EngineDevice* device = getDevice();
    ProfileManager* profiles = device ? device->getProfileManager() : nullptr;
    return profiles ? profiles->activeProfile : nullptr;
}

// The content manager hands out plain resources, so the cast is checked. Null in, or a resource
// that is no node, gives null.
BaseNode* asNode(Resource* resource) { return resource ? dynamic_cast<BaseNode*>(resource) : nullptr; }

// Switched on in afterLoad, so that loading goes on while the game is not the active window, and
// off again where a step opens the next scene.
void setRunWhenInactive(bool on) {
    if (EngineDevice* device = getDevice()) device->runWhenInactive = on;
}

}  // namespace

// The count may be null if the caller does not want it. A value outside the enum gives null steps
// and a count of 0, which onTimer treats as nothing to run.
const LoadingStepEntry* loadingTableSteps(LoadingTable table, u32* count) {
    const LoadingStepEntry* steps = nullptr;
    u32 n = 0;
    switch (table) {
        case LoadingTable::FirstMenu: steps = kFirstMenuSteps; n = std::size(kFirstMenuSteps); break;
        case LoadingTable::Menu: steps = kMenuSteps; n = std::size(kMenuSteps); break;
        case LoadingTable::Map: steps = kMapSteps; n = std::size(kMapSteps); break;
        case LoadingTable::Level: steps = kLevelSteps; n = std::size(kLevelSteps); break;
        case LoadingTable::LevelRestart: steps = kLevelRestartSteps; n = std::size(kLevelRestartSteps); break;
        case LoadingTable::GivenScene: steps = kGivenSceneSteps; n = std::size(kGivenSceneSteps); break;
    }
    if (count) *count = n;
    return steps;
}

void GIntroScene::resetFirstMenuLoad() { firstMenuLoad() = true; }

GIntroScene::GIntroScene(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GBaseSceneNode(key, parent, sceneManager) {
    // An instance carries the state of its own load. abandoned_, for one, is set in onTimer and
    // not cleared by selectTable, so a cached instance that had given up would run no step when
    // handed out again.
    contentFlags_ = kContentFlagNeverCache;
}

GIntroScene::~GIntroScene() = default;

// Only stores the order. It has to come before the navigation starts, because onNavigationStarted
// picks the step table from mode_. The path matters to LoadTargetScene alone.
void GIntroScene::setMode(s32 mode, const stringw& targetScenePath, bool keepPrevious) {
    mode_ = mode;
    targetScenePath_ = targetScenePath;
    keepPrevious_ = keepPrevious;
}

// Works out the level's paths once, for all later steps. Level index 4 gives the folder
// "levels/level5/", the atlas "atlases/Level5.xml" and the sound pack
// "sounds/SoundPackLevel5.xml".
void GIntroScene::afterLoad() {
    GBaseSceneNode::afterLoad();
    (void)bindNodes(this, {
                              {progressArea_, {names::Scene(), names::ProgressBg()}, NodeNeed::Required},
                              {progressFill_, {names::Scene(), names::Progress()}, NodeNeed::Required},
                              {background_, {names::Scene(), names::Bg()}, NodeNeed::Required},
                          });
    if (ParameterSet* player = activePlayer()) {
        const s32 number = player->getInt(ProfileKey::LevelIndex) + 1;
        levelFolder_ = u"levels/level";
        levelFolder_.appendInt(number);
        levelFolder_.append(u"/");
        levelAtlasPath_ = u"atlases/Level";
        levelAtlasPath_.appendInt(number);
        levelAtlasPath_.append(u".xml");
        // Built from the finished folder, so it must follow the appends above:
        // "levels/level5/Templates.kscn" for index 4.
        levelTemplatesPath_ = levelFolder_;
        levelTemplatesPath_.append(u"Templates.kscn");
        levelSoundPackPath_ = u"sounds/SoundPackLevel";
        levelSoundPackPath_.appendInt(number);
        levelSoundPackPath_.append(u".xml");
    }
    setRunWhenInactive(true);
}

// Starts the table from its beginning, with the bar empty. A restart comes back to the same
// instance, so the position and the weight of the earlier run have to be cleared here.
void GIntroScene::selectTable(LoadingTable table) {
    table_ = table;
    steps_ = loadingTableSteps(table, &stepCount_);
    doneWeight_ = 0.0f;
    nextStep_ = 0;
    totalWeight_ = 0.0f;
    for (u32 i = 0; i < stepCount_; ++i) totalWeight_ += steps_[i].weight;
}

// Prepares the run: stops the sounds, picks the picture and chooses the table. No step runs yet;
// those belong to onTimer.
bool GIntroScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    if (GBaseSceneNode::onNavigationStarted(event)) return true;
    if (event->to != this) return false;
    EngineDevice* device = getDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) {
        for (s32 group : {1, 0, 2, 3}) sounds->stopGroup(group);
    }
    ParameterSet* player = activePlayer();
    if (player && background_) {
        const s32 levelIndex = player->getInt(ProfileKey::LevelIndex);
        stringw picture(u"scenes/Loading/Load_BG");
        // A negative index uses the plain "Load_BG.jpg". Otherwise the configuration maps the
        // level number, counted from 1, to a picture number, and without a configuration that
        // number is 0.
        if (levelIndex >= 0) {
            GGlobalConfig* config = theApp() ? theApp()->globalConfig() : nullptr;
            picture.appendInt(config ? config->settingIndex(levelIndex + 1) : 0);
        }
        picture.append(u".jpg");
        RefHandle<Resource> texture = getContent(kContentAtlasTexture, picture);
        // The type is checked before the cast. If the picture cannot be loaded, the background
        // keeps the one it has.
        if (texture && texture->contentType() == kContentAtlasTexture) {
            background_->setAtlasTexture(static_cast<AtlasTexture*>(texture.get()));
        }
    }
    switch (mode_) {
        case LoadingMode::MainMenu:
            // The flag is used up here, when the table is chosen and not when the load is done, so
            // the next main menu load takes the shorter table.
            if (firstMenuLoad()) {
                firstMenuLoad() = false;
                selectTable(LoadingTable::FirstMenu);
            } else {
                selectTable(LoadingTable::Menu);
            }
            break;
        case LoadingMode::Map: selectTable(LoadingTable::Map); break;
        // The flag decides between a full load and a restart. The restart table relies on the
        // atlases and templates that an earlier full run of this instance brought in.
        case LoadingMode::Level: selectTable(event->flag ? LoadingTable::Level : LoadingTable::LevelRestart); break;
        default: selectTable(LoadingTable::GivenScene); break;
    }
    // Shows the bar at zero before the first step, which may block for a while.
    updateLoadingProgress();
    return true;
}

// Makes room before the steps begin. A given scene may be opened with the present world still in
// use, so that mode leaves world, templates and content alone.
bool GIntroScene::onNavigationFinished(CEventSceneNavigationFinished* event) {
    if (GBaseSceneNode::onNavigationFinished(event)) return true;
    if (event->to != this || mode_ == LoadingMode::GivenScene) return false;
    elapsed_ = 0;
    GameServices* app = theApp();
    if (event->keep && app) {
        if (SceneManager* world = app->worldScene()) (void)world->setRootScene(nullptr);
        if (SceneManager* ui = app->uiScene()) ui->setTemplateCollection(nullptr);
    }
    // Comes after the world's root and the interface templates were let go, so that content only
    // they were using can be released as well.
    if (CContentManager* content = app ? app->content() : nullptr) content->releaseUnused();
    return true;
}

bool GIntroScene::onControlClicked(CEventSceneControlClicked* event) { return GBaseSceneNode::onControlClicked(event); }

// Runs at most one step per tick and redraws the bar after it, so the screen can change between
// steps that block. The order within a tick is release, step, fallback to the map, progress.
bool GIntroScene::onTimer(u32 elapsedMs) {
    (void)GBaseSceneNode::onTimer(elapsedMs);
    if (abandoned_) return true;
    elapsed_ += static_cast<s32>(elapsedMs);
    // The time must exceed 10 ms. With ticks of 5 ms the sums are 5, 10 and 15, so the third tick
    // runs a step. The rest is dropped, not carried over.
    if (elapsed_ > kStepSpacingMs) {
        elapsed_ = 0;
        GameServices* app = theApp();
        // Frees what the step before left without a holder. This is why steps must hold what they
        // load if later ones depend on it.
        if (mode_ != LoadingMode::GivenScene && app && app->content()) app->content()->releaseUnused();
        if (steps_ && nextStep_ < stepCount_) {
            const LoadingStepEntry& entry = steps_[nextStep_];
            runStep(entry.step);
            // Added only after the step has returned, so the bar counts finished work.
            doneWeight_ += entry.weight;
            ++nextStep_;
        }
    }
    // loadLevelScene only raises this flag. The change to the map happens here, after the step has
    // returned, and not from inside it.
    if (mapFallbackPending_) {
        mapFallbackPending_ = false;
        // Stops this instance for good: later ticks return early, so the remaining steps do not
        // run while the map's loading scene takes over.
        abandoned_ = true;
        (void)goToLoadingScene(LoadingMode::Map, stringw(), false);
        return true;
    }
    updateLoadingProgress();
    return true;
}

void GIntroScene::updateLoadingProgress() {
    // A total of zero means no table or an empty one, and dividing by it would spoil the bar's
    // width.
    if (std::fabs(totalWeight_) <= 1e-6f || !progressArea_ || !progressFill_) return;
    const vector3d& area = progressArea_->getBounds();
    // The fill takes its share of the area's width. In the map table, two finished steps weigh 287
    // of 541, so an area 400 wide gives a fill of about 212.
    progressFill_->setBounds(vector3d(area.X * doneWeight_ / totalWeight_, area.Y, area.Z));
    progressFill_->updateWorldTransform();
    if (GameServices* app = theApp()) {
        // Handed to the app directly, within the tick, because the next step may keep the loop
        // busy before an ordinary frame comes round.
        RefHandle<CEventSystemFlowRender> render = makeRef<CEventSystemFlowRender>();
        (void)app->handleEvent(render.get());
    }
}

// Gives an empty handle for an empty path or without a content manager, so the steps need only
// test the result. The caller has to keep the handle or hold the resource.
RefHandle<Resource> GIntroScene::getContent(u32 type, const stringw& path) const {
    GameServices* app = theApp();
    CContentManager* content = app ? app->content() : nullptr;
    if (!content || path.empty()) return RefHandle<Resource>();
    return content->get(type, path, true);
}

// Holding ties the resource to this scene. Otherwise the releaseUnused before the next step could
// drop it again. A failed load holds nothing, and the run goes on.
void GIntroScene::getAndHold(u32 type, const c16* path) {
    if (RefHandle<Resource> loaded = getContent(type, stringw(path))) holdResource(loaded.get());
}

// Called at the start of each template step, and so twice in the full level table: once for the
// world's templates and once for the interface's.
void GIntroScene::loadParticleCollection() { getAndHold(kContentParticleCollection, u"scenes/ParticleCollection.xml"); }

void GIntroScene::loadTemplatesInto(SceneManager* manager, const stringw& first, const stringw& second) {
    loadParticleCollection();
    // With a second choice the first one is optional: it is asked for only
    // when it is there, so that its absence makes no missing-file warning.
    EngineDevice* device = getDevice();
    CFileSystem* files = device ? device->getFileSystem() : nullptr;
    RefHandle<Resource> loaded;
    // Without a file system there is no way to look first, so the file is simply asked for.
    if (second.empty() || !files || files->existFile(first, true)) loaded = getContent(kContentSceneNode, first);
    if (!loaded && !second.empty()) loaded = getContent(kContentSceneNode, second);
    BaseNode* node = asNode(loaded.get());
    // Anything but a template collection is ignored, and the manager keeps the collection it has.
    if (manager && node && node->isKindOf(NodeTypeId::TemplateCollection)) {
        manager->setTemplateCollection(static_cast<TemplateCollectionNode*>(node));
    }
}

void GIntroScene::registerSoundPack(const stringw& path) {
    RefHandle<Resource> loaded = getContent(kContentSoundPack, path);
    EngineDevice* device = getDevice();
    SoundManager* sounds = device ? device->getSoundManager() : nullptr;
    if (loaded && sounds && loaded->contentType() == kContentSoundPack) {
        static_cast<SoundPack*>(loaded.get())->registerCues(sounds);
    }
}

void GIntroScene::navigateTo(SceneNode* scene, bool keepPrevious) {
    (void)navigate(scene, keepPrevious, navFromName(), navToName());
}

void GIntroScene::openFile(const c16* path) {
    // Under a screen-filling menu or map the loading scene has nothing to
    // show: without the keep-previous flag (which no caller sets) the scene
    // manager hides it and stops its timers, and it still holds the content
    // it loaded from its place in the chain.
    (void)openSceneFile(stringw(path), keepPrevious_, navFromName(), navToName());
    // The steps are over once the scene has been asked for, so the setting made in afterLoad is
    // taken back.
    setRunWhenInactive(false);
}

// Maps each step to its work. The steps report no result: one that fails leaves its member empty
// or raises mapFallbackPending_, and whatever depends on it tests that.
void GIntroScene::runStep(LoadingStep step) {
    GameServices* app = theApp();
    switch (step) {
        case S::LoadSoundPack: registerSoundPack(stringw(u"sounds/SoundPack.xml")); break;
        case S::LoadCommonAtlas:
            if (RefHandle<Resource> atlas = getContent(kContentAtlasTextureCollection, stringw(u"atlases/Common.xml"))) {
                // Held by the app and not by this scene, so the common atlas outlasts the loading
                // scene. That is why no table but the first menu's loads it.
                if (app) app->holdResource(atlas.get());
            }
            break;
        case S::LoadMainMenuAtlases:
            getAndHold(kContentAtlasTextureCollection, u"atlases/MainMenu.xml");
            getAndHold(kContentAtlasTextureCollection, u"atlases/MainMenuFons.xml");
            break;
        case S::LoadMapAtlases:
            getAndHold(kContentAtlasTextureCollection, u"atlases/MapMenu.xml");
            getAndHold(kContentAtlasTextureCollection, u"atlases/MapMenuSelectors.xml");
            break;
        case S::LoadCharactersAtlas: getAndHold(kContentAtlasTextureCollection, u"atlases/Characters.xml"); break;
        case S::LoadBuildingsAtlas: getAndHold(kContentAtlasTextureCollection, u"atlases/Buildings.xml"); break;
        case S::LoadEnvironmentAtlases:
            getAndHold(kContentAtlasTextureCollection, u"atlases/Env1.xml");
            getAndHold(kContentAtlasTextureCollection, u"atlases/Workers.xml");
            break;
        case S::LoadGameMenuAtlas: getAndHold(kContentAtlasTextureCollection, u"atlases/GameMenu.xml"); break;
        case S::LoadLevelAtlas:
            if (RefHandle<Resource> atlas = getContent(kContentAtlasTextureCollection, levelAtlasPath_)) {
                holdResource(atlas.get());
            }
            break;
        case S::LoadLevelSounds: {
            EngineDevice* device = getDevice();
            // Clears the group's cues before new packs are registered. Otherwise cues of a level
            // played earlier would stay beside the new ones, and clearing afterwards could remove
            // cues just added.
            if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) sounds->removeGroupCues(3);
            registerSoundPack(levelSoundPackPath_);
            registerSoundPack(stringw(u"sounds/CommonPhrases.xml"));
            break;
        }
        case S::LoadObjectsConfiguration: {
            EngineDevice* device = getDevice();
            CFileSystem* files = device ? device->getFileSystem() : nullptr;
            // Read again on every level start, restarts included, and before the level scene is
            // loaded in both tables.
            if (app && files) app->objectsConfig()->reload(*files);
            break;
        }
        case S::LoadMenuTemplates:
            loadTemplatesInto(app ? app->uiScene() : nullptr, stringw(u"scenes/TemplateCollection_menu.kscn"),
                              stringw(u"scenes/TemplateCollection.kscn"));
            break;
        case S::LoadMapTemplates:
            loadTemplatesInto(app ? app->uiScene() : nullptr, stringw(u"scenes/TemplateCollection_map.kscn"),
                              stringw(u"scenes/TemplateCollection.kscn"));
            break;
        case S::LoadUiTemplates:
            // No second choice here, so loadTemplatesInto asks for the file without checking that
            // it exists.
            loadTemplatesInto(app ? app->uiScene() : nullptr, stringw(u"scenes/TemplateCollection.kscn"), stringw());
            break;
        case S::LoadLevelTemplates:
            // These go to the world's manager, while the menu, map and interface templates go to
            // the interface's. A level without its own file gets the common collection.
            loadTemplatesInto(app ? app->worldScene() : nullptr, levelTemplatesPath_,
                              stringw(u"levels/common/TemplateCollection.kscn"));
            break;
        case S::LoadLevelScene: loadLevelScene(); break;
        case S::LoadGamePlayScene: loadGamePlayScene(); break;
        case S::PrepareIntroVideo: prepareIntroVideo(); break;
        case S::StartLevel: startLevel(); break;
        case S::OpenMainMenu: openFile(u"scenes/MainMenuScene.kscn"); break;
        case S::OpenMap: openFile(u"scenes/MapNewScene.kscn"); break;
        case S::LoadTargetScene: {
            RefHandle<Resource> loaded = getContent(kContentSceneNode, targetScenePath_);
            BaseNode* node = asNode(loaded.get());
            // The member holds the scene from this step to the next. A file that is no scene
            // leaves it empty, which OpenTargetScene tests.
            targetScene_ = node && node->isKindOf(NodeTypeId::Scene)
                               ? RefHandle<SceneNode>::share(static_cast<SceneNode*>(node))
                               : RefHandle<SceneNode>();
            break;
        }
        case S::OpenTargetScene:
            if (targetScene_) {
                // The local handle keeps the scene alive through the navigation, while the member
                // is cleared so that this loading scene does not go on holding it.
                RefHandle<SceneNode> target = targetScene_;
                targetScene_ = nullptr;
                navigateTo(target.get(), keepPrevious_);
                setRunWhenInactive(false);
            }
            break;
    }
}

void GIntroScene::loadLevelScene() {
    // Lets go of the level from an earlier run before the new one is loaded. If loading fails it
    // stays null, and startLevel opens nothing.
    levelScene_ = nullptr;
    stringw path = levelFolder_;
    path.append(u"Level.kscn");
    RefHandle<Resource> loaded;
    {
        // What a level's scene file makes is held to a budget: a file of a
        // few bytes must not be able to ask for any number of nodes.
        NodeBudgetScope budget(getServices().getNodeFactory(), limits::kMaxLevelSceneNodes, path);
        // The budget ends with this block, so it covers the level file alone and not the game-play
        // scene loaded in the next step.
        loaded = getContent(kContentSceneNode, path);
    }
    BaseNode* node = asNode(loaded.get());
    if (node && node->isKindOf(GameTypeId::GameLevelScene)) {
        levelScene_ = RefHandle<GGameLevelScene>::share(static_cast<GGameLevelScene*>(node));
        return;
    }
    getLogger()->write(stringw(u"Unable to load level scene: ") + path, 3);
    // Only a request: onTimer acts on it as soon as this step returns.
    mapFallbackPending_ = true;
}

// A file that cannot be loaded and one of the wrong kind get separate log lines. Either way
// gamePlayScene_ stays null.
void GIntroScene::loadGamePlayScene() {
    gamePlayScene_ = nullptr;
    RefHandle<Resource> loaded = getContent(kContentSceneNode, stringw(u"scenes/GamePlayScene.kscn"));
    BaseNode* node = asNode(loaded.get());
    if (!node) {
        getLogger()->writeText("Unable to load GamePlayScene.kscn", 3);
    } else if (!node->isKindOf(GameTypeId::GamePlayScene)) {
        getLogger()->writeText("Unable to identify GamePlayScene.kscn", 3);
    } else {
        gamePlayScene_ = RefHandle<GGamePlayScene>::share(static_cast<GGamePlayScene*>(node));
    }
}

// Does something only for a player whose PlayFirstLevel is set. Any failure just means no video,
// and the level starts without it.
void GIntroScene::prepareIntroVideo() {
    ParameterSet* player = activePlayer();
    if (!player || !player->getBool(ProfileKey::PlayFirstLevel)) return;
    RefHandle<Resource> loaded = getContent(kContentSceneNode, stringw(u"scenes/VideoScene.kscn"));
    BaseNode* node = asNode(loaded.get());
    if (!node || !node->isKindOf(GameTypeId::VideoScene)) return;
    introVideoScene_ = RefHandle<GVideoScene>::share(static_cast<GVideoScene*>(node));
    if (gamePlayScene_) {
        (void)introVideoScene_->prepareClip1();
        // Tells the game-play scene that a video will be shown, so it has to be set before
        // startLevel calls loadLevel and navigates.
        gamePlayScene_->introVideo = true;
    }
}

void GIntroScene::startLevel() {
    if (gamePlayScene_ && levelScene_) {
        // Navigation depends on loadLevel succeeding, so a level that did not load is not shown.
        if (gamePlayScene_->loadLevel(levelFolder_, levelScene_.get())) navigateTo(gamePlayScene_.get(), false);
    }
    setRunWhenInactive(false);
    // Comes after the navigation to the game-play scene, so the video is opened second.
    showIntroVideo();
}

void GIntroScene::showIntroVideo() {
    if (!introVideoScene_) return;
    // Taken out of the member first, so a prepared video is shown once. The local handle keeps it
    // alive during the call.
    RefHandle<GVideoScene> video = introVideoScene_;
    introVideoScene_ = nullptr;
    navigateTo(video.get(), false);
    setRunWhenInactive(false);
}

}  // namespace game
