// The application object: construction, the engine objects it owns, the
// content roots and the configurations, and its release.
#include "game/app/game_app.h"

#include "engine/core/archive_kca.h"
#include "engine/core/file_system.h"
#include "engine/core/xml_reader.h"
#include "engine/device/timer_manager.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/scene_manager.h"
#include "game/app/global_config.h"
#include "game/app/logos_config.h"
#include "game/level/config/objects_configuration.h"

namespace game {

bool developerMode = false;
bool archiveMounted = false;
c16 thousandsDelimiter = 0;

namespace {

GGameApp* gTheApp = nullptr;

// Listener priorities of the device's event delivery.
constexpr s32 kContentPriority = 1;
constexpr s32 kManagerPriority = 2;
// The world manager's node lies behind everything the UI tree draws.
constexpr f32 kWorldSceneDepth = -4000.0f;

}  // namespace

GGameApp* theApp() { return gTheApp; }

GGameApp::GGameApp()
    : EventReceiver(EventCategory::Device | EventCategory::System | EventCategory::Keyboard | EventCategory::Mouse),
      globalConfig_(makeRef<GGlobalConfig>()),
      logosConfig_(makeRef<GLogosConfig>()),
      objectsConfig_(makeRef<ObjectsConfiguration>()) {
    gTheApp = this;
    if (EngineDevice* device = getDevice()) {
        if (VideoModeList* modes = device->getVideoModeList()) desktopBits_ = modes->desktopMode.bits;
    }
}

GGameApp::~GGameApp() {
    if (gTheApp == this) gTheApp = nullptr;
    heldResources_.clear();
    EngineDevice* device = getDevice();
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
    globalConfig_ = nullptr;
    logosConfig_ = nullptr;
    objectsConfig_ = nullptr;
}

bool GGameApp::init(const stringw&) {
    // The start-up sequence comes with the application's own issue.
    return false;
}

bool GGameApp::runOnce() {
    EngineDevice* device = getDevice();
    return device && device->run();
}

void GGameApp::holdResource(Resource* resource) {
    if (resource) heldResources_.push_back(RefHandle<Resource>::share(resource));
}

bool GGameApp::createEngineObjects() {
    EngineDevice* device = getDevice();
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
    EngineDevice* device = getDevice();
    CFileSystem* files = device ? device->getFileSystem() : nullptr;
    if (!files) return;
    if (!contentRoot.empty()) (void)files->addArchive(contentRoot, "");
    (void)files->addArchive(stringw(u"assets"), "");
    archiveMounted = files->addArchive(stringw(u"assets.kca"), getContentArchivePassword()) != nullptr;
    if (files->existFile(stringw(u"cheats"), true)) {
        if (!archiveMounted) developerMode = true;
        archiveMounted = false;
    }
}

void GGameApp::loadConfigurations() {
    EngineDevice* device = getDevice();
    CFileSystem* files = device ? device->getFileSystem() : nullptr;
    if (!files) return;
    if (RefHandle<XmlReader> reader = files->createXmlReader(stringw(u"levels/common/GlobalConfig.xml"))) {
        globalConfig_->load(*reader);
    }
    if (RefHandle<XmlReader> reader = files->createXmlReader(stringw(u"logos/Logos.xml"))) {
        logosConfig_->load(*reader);
    }
    objectsConfig_->clear();
    for (const c16* path : {u"levels/common/BuildingsConfiguration.xml", u"levels/common/WorkersConfiguration.xml",
                            u"levels/common/WorkersStateTimes.xml"}) {
        if (RefHandle<XmlReader> reader = files->createXmlReader(stringw(path))) objectsConfig_->load(*reader);
    }
}

}  // namespace game
