// The application object: construction and start-up, the engine objects it
// owns, the content roots and the configurations, and its release.
#include "game/app/game_app.h"

#include "engine/audio/audio_driver.h"
#include "engine/audio/sound_manager.h"
#include "engine/core/archive_kca.h"
#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_services.h"
#include "engine/device/timer_manager.h"
#include "engine/nodes/text_dictionary.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/module_services.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_node.h"
#include "game/app/game_node_classes.h"
#include "game/base/game_names.h"
#include "game/base/player_notices.h"
#include "game/base/profile_keys.h"
#include "game/config/global_config.h"
#include "game/config/logos_config.h"
#include "game/config/objects_configuration.h"
#include "game/scenes/select_player_scene.h"

#include <filesystem>
#include <system_error>

namespace game {

namespace {

// Listener priorities of the device's event delivery.
constexpr s32 kApplicationPriority = 0;
constexpr s32 kContentPriority = 1;
constexpr s32 kManagerPriority = 2;
// The world manager's node lies behind everything the UI tree draws.
constexpr f32 kWorldSceneDepth = -4000.0f;
// The game's frame timing.
constexpr u32 kMinUpdateStepMs = 10;
constexpr u32 kMaxUpdateStepMs = 200;
// Sounds larger than this are streamed.
constexpr u32 kStreamingThresholdBytes = 262144;
// The wide window is used on desktops wider than its width plus this.
constexpr s32 kWideModeMargin = 20;

stringc& accessCodeSetting() {
    static stringc code("wendkeys");
    return code;
}

bool diskPathExists(const c16* path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(toUtf8(stringw(path))), error);
}

ProfileManager* profileManager() {
    EngineDevice* device = getDevice();
    return device ? device->getProfileManager() : nullptr;
}

// The value of a player setting: the active player's, else the player defaults'.
bool playerBool(const c8* key) {
    ProfileManager* profiles = profileManager();
    if (!profiles) return false;
    if (profiles->activeProfile) return profiles->activeProfile->getBool(key);
    return profiles->profileDefaults ? profiles->profileDefaults->getBool(key) : false;
}

void installProfileDefaults(ProfileManager& profiles) {
    ParameterSet& common = *profiles.commonDefaults;
    common.setBool(ProfileKey::FullScreen, true);
    common.setBool(ProfileKey::WindowsCursor, false);
    common.setBool(ProfileKey::SoundOn, true);
    common.setBool(ProfileKey::MusicOn, true);
    common.setFloat(ProfileKey::SoundVolume, 40.0f);
    common.setFloat(ProfileKey::MusicVolume, 40.0f);
    common.setBool(ProfileKey::VSync, true);
    common.setInt(ProfileKey::AntiAlias, 0);
    common.setInt(ProfileKey::VideoDriver, 2);

    ParameterSet& player = *profiles.profileDefaults;
    player.setBool(ProfileKey::FullScreen, true);
    player.setBool(ProfileKey::WindowsCursor, false);
    player.setBool(ProfileKey::SoundOn, true);
    player.setBool(ProfileKey::MusicOn, true);
    player.setFloat(ProfileKey::SoundVolume, 40.0f);
    player.setFloat(ProfileKey::MusicVolume, 40.0f);
    player.setInt(ProfileKey::MaxUnlockedLevelIndex, -1);
    player.setInt(ProfileKey::LevelIndex, -1);
    player.setInt(ProfileKey::FirstPassedLevelNum, -1);
    player.setBool(ProfileKey::IsLevelLastScene, false);
    player.setBool(ProfileKey::PlayFirstLevel, true);
    player.setBool(ProfileKey::ShowFinalCredits, false);
    player.setBool(ProfileKey::AutoWideMode, true);
    player.setBool(ProfileKey::HeroicMode, false);
}

// The archive the game's content comes in.
constexpr const c16* kContentArchive = u"assets.kca";
// The first scene; without it the game cannot start.
constexpr const c16* kFirstScene = u"scenes/LogosScene.kscn";

stringw currentFolderText() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? stringw(u".") : fromUtf8(folder.string().c_str());
}

// A mounted archive with no entries is a damaged one whose header passed.
bool contentArchiveIsEmpty(CFileSystem& files) {
    for (u32 i = 0; i < files.getArchiveCount(); ++i) {
        const IVirtualFilesReader* root = files.getArchive(i);
        const stringw& name = root ? root->getArchiveName() : stringw();
        const stringw wanted(kContentArchive);
        if (name.size() >= wanted.size() && name.subString(name.size() - wanted.size()) == wanted) {
            return root->getFileCount() == 0;
        }
    }
    return false;
}

// Whether the mounted roots give the first scene; when not, the reason
// names the archive that was looked for and where.
bool startupContentPresent(CFileSystem& files) {
    if (files.existFile(stringw(kFirstScene), true)) return true;
    const stringw archive = stringw(u"\"") + kContentArchive + u"\"";
    const stringw where = currentFolderText();
    if (!diskPathExists(kContentArchive)) {
        setStartupFailure(u"the game's content " + archive + u" was not found in " + where);
    } else if (!archiveMounted || contentArchiveIsEmpty(files)) {
        setStartupFailure(u"the game's content " + archive + u" in " + where + u" is damaged and could not be opened");
    } else {
        setStartupFailure(u"the file \"" + stringw(kFirstScene) + u"\" is missing from " + contentRootsText());
    }
    return false;
}

}  // namespace

const stringc& getDeveloperAccessCode() { return accessCodeSetting(); }
void setDeveloperAccessCode(const stringc& code) { accessCodeSetting() = code; }

GGameApp::GGameApp()
    : GameServices(EventCategory::Device | EventCategory::System | EventCategory::Keyboard | EventCategory::Mouse),
      globalConfig_(makeRef<GGlobalConfig>()),
      logosConfig_(makeRef<GLogosConfig>()),
      objectsConfig_(makeRef<ObjectsConfiguration>()) {
    setCurrent(this);
    barMaterial_.materialType = 15;
    barMaterial_.layerCount = 1;
    barMaterial_.lighting = false;
    barMaterial_.gouraudShading = false;
    barMaterial_.depthTest = 0;
    barMaterial_.depthWrite = false;
    if (EngineDevice* device = getDevice()) {
        device_ = RefHandle<EngineDevice>::share(device);
        if (VideoModeList* modes = device->getVideoModeList()) desktopBits_ = modes->desktopMode.bits;
    }
}

GGameApp::~GGameApp() {
    if (theApp() == this) setCurrent(nullptr);
    heldResources_.clear();
    EngineDevice* device = device_.get();
    for (RefHandle<CTimerManager>* timers : {&worldTimers_, &uiTimers_}) {
        if (*timers && device) device->removeListener(timers->get());
        *timers = nullptr;
    }
    worldScene_ = nullptr;
    if (uiScene_ && device) device->removeListener(uiScene_.get());
    uiScene_ = nullptr;
    if (content_ && device) device->removeListener(content_.get());
    content_ = nullptr;
    if (device) device->removeListener(this);
    if (getTextDictionary() == getServices().getDictionary()) setTextDictionary(nullptr);
    device_ = nullptr;
    globalConfig_ = nullptr;
    logosConfig_ = nullptr;
    objectsConfig_ = nullptr;
}

bool GGameApp::init(const stringw& contentRoot) {
    EngineDevice* device = device_.get();
    if (!device) return false;
    // 1-3: randomness, frame timing, the names the data folders are made of.
    getServices().getRandomGenerator()->seed(device->getTimer()->realTime());
    device->setMinUpdateStep(kMinUpdateStepMs);
    device->setMaxUpdateStep(kMaxUpdateStepMs);
    PropertySet* settings = device->getSettings();
    settings->setStringW("PublisherName", stringw(kPublisherName));
    settings->setStringW("StudioName", stringw(kStudioName));
    settings->setStringW("TitleName", stringw(kTitleName));
    settings->setStringW("TitleCaption", stringw(kTitleName));

    // 4-6: the profiles, and the active player's name for texts.
    CDictionary* dictionary = getServices().getDictionary();
    setTextDictionary(dictionary);
    if (ProfileManager* profiles = device->getProfileManager()) {
        profiles->scrambleKey = getProfileScrambleKey();
        installProfileDefaults(*profiles);
        profiles->maxProfiles = kMaxPlayers;
        profiles->maxNameLength = kMaxPlayerNameLength;
        (void)profiles->load();
        if (profiles->activeProfile && dictionary) dictionary->setText("user_name", profiles->activeProfile->name);
    }

    // 7-8: the scene classes the first scene files need; the event listener.
    registerStartupNodeClasses();
    (void)device->addListener(this, kApplicationPriority);

    // 9-16: video and audio.
    chooseVideoMode();
    if (!createVideoDriver()) return false;
    if (IGraphicsDriver* driver = device->getVideoDriver()) {
        driver->setTextureFlag(kTextureMipMaps, false);
        driver->setTextureFlag(kTextureDiscardImage, true);
    }
    if (!device->setAudioParameters(creationRecord_.audioPart())) {
        creationRecord_.audioType = AudioDriverType::Null;
        if (!device->setAudioParameters(creationRecord_.audioPart())) return false;
    }

    // 17-22: managers, content roots, the developer file.
    if (!createEngineObjects()) return false;
    mountContentRoots(contentRoot);
    // Nothing can be shown without the content: said before anything else
    // asks it for a file.
    if (CFileSystem* files = device->getFileSystem(); files && !startupContentPresent(*files)) return false;

    // 23-24: sound groups, volumes and the cursor (hidden until the menu).
    if (IAudioDriver* audio = device->getAudioDriver()) audio->setStreamingThreshold(kStreamingThresholdBytes);
    configureSoundGroups();
    applySoundSettings(false);
    applyCursor();
    if (CCursorControl* cursor = device->getCursorControl()) cursor->setVisible(false);

    // 25-26: the configurations and the first scene.
    loadConfigurations();
    if (ProfileManager* profiles = device->getProfileManager()) {
        (void)clampProfileValues(*profiles, globalConfig_->maxLevelIndex);
    }
    RefHandle<Resource> loaded = content_->get(kContentSceneNode, stringw(kFirstScene), true);
    BaseNode* node = loaded ? dynamic_cast<BaseNode*>(loaded.get()) : nullptr;
    if (!node || !node->isKindOf(NodeTypeId::Scene)) {
        setStartupFailure(u"the file \"" + stringw(kFirstScene) + u"\" in " + contentRootsText() +
                          u" could not be read");
        return false;
    }
    (void)uiScene_->setRootScene(static_cast<SceneNode*>(node), names::NavTo());
    loaded = nullptr;
    alignGameScreen();
    return true;
}

IntSize GGameApp::desktopSize() const {
    VideoModeList* modes = device_ ? device_->getVideoModeList() : nullptr;
    return modes ? IntSize{modes->screenWidth, modes->screenHeight} : IntSize{};
}

IntSize GGameApp::sizeForWideMode(bool autoWide) const {
    if (autoWide && desktopSize().width > wideSize_.width + kWideModeMargin) return wideSize_;
    return baseSize_;
}

void GGameApp::chooseVideoMode() {
    ProfileManager* profiles = profileManager();
    s32 driver = profiles && profiles->commonProfile ? profiles->commonProfile->getInt(ProfileKey::VideoDriver) : 2;
    if (driver < 1 || driver > 3) driver = 2;
    creationRecord_.driverType = driver;
    creationRecord_.audioType = AudioDriverType::OpenAL;
    creationRecord_.audioOption = 1;
    creationRecord_.fullscreen = playerBool(ProfileKey::FullScreen) ? 1 : 0;
    screenSize_ = sizeForWideMode(playerBool(ProfileKey::AutoWideMode));
    creationRecord_.width = screenSize_.width;
    creationRecord_.height = screenSize_.height;
    creationRecord_.bits = 32;
    creationRecord_.unusedFlag = 0;  // no depth buffer
    creationRecord_.stencilBuffer = 0;
    creationRecord_.vsync = 0;
    creationRecord_.antiAlias = 0;
    creationRecord_.useDesktopResolution = 1;
    if (!creationRecord_.fullscreen && desktopSize().height <= kMinWindowedDesktopHeight) {
        creationRecord_.fullscreen = 1;
        if (profiles && profiles->commonProfile) profiles->commonProfile->setBool(ProfileKey::FullScreen, true);
        getLogger()->writeText("run only in fullscreen mode", 1);
    }
}

namespace {

// Whether the platform has the module a driver type stands on; OpenGL (and
// any other type) is never missing in this sense.
bool driverModulePresent(s32 type) {
    if (type == static_cast<s32>(VideoDriverType::Direct3D9)) return platform::isModulePresent(platform::kD3D9ModuleName);
    if (type == static_cast<s32>(VideoDriverType::Direct3D8)) return platform::isModulePresent(platform::kD3D8ModuleName);
    return true;
}

}  // namespace

bool GGameApp::createVideoDriver() {
    EngineDevice* device = device_.get();
    if (!device) return false;
    // A driver whose module the platform does not have is passed over with
    // one line, rather than tried and failed with error lines that a
    // healthy start would show.
    bool passedOver = false;
    const auto tryType = [&](s32 type, bool first) {
        if (!driverModulePresent(type)) {
            passedOver = true;
            return false;
        }
        if (!first) {
            creationRecord_.width = screenSize_.width;
            creationRecord_.height = screenSize_.height;
            creationRecord_.driverType = type;
        }
        return device->setCreationRecord(creationRecord_);
    };
    const s32 chosen = creationRecord_.driverType;
    bool made = tryType(chosen, true);
    for (s32 fallback : {static_cast<s32>(VideoDriverType::Direct3D8), static_cast<s32>(VideoDriverType::OpenGL)}) {
        if (made) break;
        made = tryType(fallback, false);
    }
    if (passedOver) {
        getLogger()->writeText(made && creationRecord_.driverType == static_cast<s32>(VideoDriverType::OpenGL)
                                   ? "Direct3D is not built in: the video driver is OpenGL"
                                   : "Direct3D is not built in",
                               1);
    }
    return made;
}

void GGameApp::configureSoundGroups() {
    EngineDevice* device = device_.get();
    SoundManager* sounds = device ? device->getSoundManager() : nullptr;
    if (!sounds) return;
    struct GroupSetup {
        s32 group;
        s32 fadeInMs;
        u32 limit;
    };
    // Effects (0, 2), music (1), speech (3); a full group stops its oldest cue.
    for (const GroupSetup& setup : {GroupSetup{0, 0, 8}, GroupSetup{1, 2000, 1}, GroupSetup{2, 0, 16},
                                    GroupSetup{3, 0, 4}}) {
        SoundGroup& group = sounds->getGroup(setup.group);
        group.policy = GroupFullPolicy::StopOldest;
        group.defaultFadeOutMs = 1000;
        group.defaultFadeInMs = setup.fadeInMs;
        group.maxConcurrent = setup.limit;
    }
}

bool GGameApp::runOnce() {
    EngineDevice* device = device_.get();
    return device && device->run();
}

void GGameApp::holdResource(Resource* resource) {
    if (resource) heldResources_.push_back(RefHandle<Resource>::share(resource));
}

bool GGameApp::createEngineObjects() {
    EngineDevice* device = device_.get();
    if (!device) return false;
    content_ = RefHandle<CContentManager>::adopt(device->createContentManager());
    if (!content_) return false;
    (void)device->addListener(content_.get(), kContentPriority);

    uiTimers_ = RefHandle<CTimerManager>::adopt(device->createTimerManager());
    worldTimers_ = RefHandle<CTimerManager>::adopt(device->createTimerManager());
    if (!uiTimers_ || !worldTimers_) return false;
    (void)device->addListener(uiTimers_.get(), kManagerPriority);
    (void)device->addListener(worldTimers_.get(), kManagerPriority);

    uiScene_ = RefHandle<SceneManager>::adopt(device->createSceneManager());
    if (!uiScene_) return false;
    uiScene_->setDepthSortEnabled(true);
    uiScene_->setTimerManager(uiTimers_.get());
    (void)device->addListener(uiScene_.get(), kManagerPriority);

    worldScene_ = RefHandle<SceneManager>::adopt(device->createSceneManager());
    if (!worldScene_) return false;
    worldScene_->setDepthSortEnabled(true);
    worldScene_->setTimerManager(worldTimers_.get());
    worldScene_->setPosition(vector3d(0.0f, 0.0f, kWorldSceneDepth));
    return true;
}

void GGameApp::mountContentRoots(const stringw& contentRoot) {
    EngineDevice* device = device_.get();
    CFileSystem* files = device ? device->getFileSystem() : nullptr;
    if (!files) return;
    if (!contentRoot.empty()) (void)files->addArchive(contentRoot, "");
    const stringw folder = contentFolder_.empty() ? stringw() : contentFolder_ + u"/";
    const stringw unpacked = folder + u"assets";
    const stringw packed = folder + u"assets.kca";
    // The two standard roots are optional: one that is not there is passed
    // over without the file system's error line.
    if (diskPathExists(unpacked.c_str())) (void)files->addArchive(unpacked, "");
    archiveMounted =
        diskPathExists(packed.c_str()) && files->addArchive(packed, getContentArchivePassword()) != nullptr;
    // "cheats" counts in the working folder, as it always has, and in a data
    // folder found elsewhere.
    const bool cheats = files->existFile(stringw(u"cheats"), true) ||
                        (!folder.empty() && files->existFile(folder + u"cheats", false));
    if (cheats) {
        if (!archiveMounted) developerMode = true;
        archiveMounted = false;
    }
}

stringw GGameApp::developerDictionaryPath(s32 language) const {
    const stringw path(kDeveloperDictionaryPaths[language == 1 ? 1 : 0]);
    if (contentFolder_.empty()) return path;
    const stringw beside = contentFolder_ + u"/" + path;
    if (diskPathExists(beside.c_str())) return beside;
    // Installed, the dictionaries lie inside the data folder: the path
    // without its "../".
    stringw inside = contentFolder_ + u"/";
    inside.append(path.c_str() + 3);
    return inside;
}

void GGameApp::loadConfigurations() {
    EngineDevice* device = device_.get();
    CFileSystem* files = device ? device->getFileSystem() : nullptr;
    if (!files) return;
    const stringw globalConfigFile(u"levels/common/GlobalConfig.xml");
    if (RefHandle<XmlReader> reader = files->createXmlReader(globalConfigFile)) {
        globalConfig_->load(*reader, files);
    } else {
        // The game still plays on the defaults, but it cannot end without
        // the level list: the player is told which file is missing.
        raiseContentNotice(globalConfigFile);
    }
    if (RefHandle<XmlReader> reader = files->createXmlReader(stringw(u"logos/Logos.xml"))) {
        logosConfig_->load(*reader);
    }
}

void GGameApp::reloadObjectsConfiguration() {
    EngineDevice* device = device_.get();
    if (CFileSystem* files = device ? device->getFileSystem() : nullptr) {
        objectsConfig_->reload(*files);
    } else {
        objectsConfig_->clear();
    }
}

}  // namespace game
