// The game's main: registrations, start-up, the loop and shutdown.
#include "game/app/game_main.h"

#include "engine/audio/audio_factories.h"
#include "engine/core/logger.h"
#include "engine/device/device_win32.h"
#include "engine/device/engine_device.h"
#include "engine/nodes/node_library.h"
#include "engine/nodes/particles/particle_processors.h"
#include "engine/nodes/sound_processors.h"
#include "engine/scene/content_factories.h"
#include "engine/scene/image_processors.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/video/opengl/opengl_factory.h"
#include "game/app/game_app.h"

namespace game {

void registerEngineParts() {
    registerWin32Device();
    registerOpenGLDriverFactory();
    registerAudioFactories();
    installImageContentProcessors();
    installParticleContentProcessors();
    installSoundContentProcessors();
    installNodeLibrary();
    registerSceneManagerFactory();
    registerContentFactories();
    registerProfileManagerFactory();
}

int gameMain(InstanceGuard& guard, const stringw& contentRoot) {
    // The guard has already brought the other copy's window forward.
    if (guard.isOtherInstanceRunning()) return 0;
    registerEngineParts();
    RefHandle<GGameApp> app = RefHandle<GGameApp>::adopt(new GGameApp());
    int result = 0;
    if (app->init(contentRoot)) {
        if (EngineDevice* device = getDevice()) guard.setWindowHandle(device->getCreationRecord().windowHandle);
        while (app->runOnce()) {
        }
    } else {
        getLogger()->writeText("Failed to initialize game", 3);
        result = 1;
    }
    app = nullptr;
    // The device goes now, while everything it leaves behind still exists,
    // rather than among the process's static objects at exit.
    releaseDevice();
    return result;
}

}  // namespace game
