// The game's main: registrations, start-up, the loop and shutdown.
#include "game/app/game_main.h"

#include "engine/audio/audio_factories.h"
#include "engine/core/logger.h"
#include "engine/core/text_convert.h"
#include "engine/device/crash_handler.h"
#include "engine/device/device_win32.h"
#include "engine/device/engine_device.h"
#include "engine/platform/shell_services.h"
#include "engine/nodes/node_library.h"
#include "engine/nodes/particles/particle_processors.h"
#include "engine/nodes/sound_processors.h"
#include "engine/platform/platform_files.h"
#include "engine/scene/content_factories.h"
#include "engine/scene/image_processors.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/video/d3d8/d3d8_driver.h"
#include "engine/video/d3d9/d3d9_driver.h"
#include "engine/video/opengl/opengl_factory.h"
#include "game/app/content_search.h"
#include "game/app/game_app.h"
#include "game/base/player_notices.h"

#include <cstdio>
#include <string>

namespace game {

void registerEngineParts() {
    registerWin32Device();
    // All three drivers the start-up chooses from: Direct3D 9 first, then 8,
    // then OpenGL; the Direct3D ones succeed only where their modules exist.
    registerDirect3D9Factory();
    registerDirect3D8Factory();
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

int gameMain(InstanceGuard& guard, const CommandLine& line) {
    // The guard has already brought the other copy's window forward.
    if (guard.isOtherInstanceRunning()) return 0;
    stringw stateFolder;
    if (getStateFolder(kStateFolderName, stateFolder)) {
        (void)setCrashDumpFolder(stateFolder);
        const std::string logPath = toUtf8(stateFolder) + "/" + kLogFileName;
        if (!getLogger()->openFile(logPath)) {
            getLogger()->writeString(stringc("Could not write the log file ") + logPath.c_str(), 2);
        }
    }
    const ContentChoice content = findContent(currentContentSearch(line.contentRoot, line.contentFolder));
    if (!content.found) {
        getLogger()->writeText("Game content not found", 3);
        const std::string message = contentNotFoundMessage(content);
        std::fputs(message.c_str(), stderr);
        // Started from a desktop's menu nobody reads the standard error: the
        // platform's own box says the same (no game window is opened).
        const std::string caption = toUtf8(stringw(kTitleName));
        (void)MessageBoxA(kNoWindow, message.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
        return 1;
    }
    // A folder the player named but that holds no game is worth a word, even
    // though a later place held one.
    for (const ContentPlace& place : content.looked) {
        if (place.reason == "--content" && place.folder != content.dataFolder) {
            getLogger()->writeString(stringc("No game content in ") + place.folder.c_str() + " (--content); using " +
                                         (content.dataFolder.empty() ? std::string("the first argument")
                                                                     : content.dataFolder)
                                             .c_str(),
                                     2);
        }
    }
    registerEngineParts();
    RefHandle<GGameApp> app = RefHandle<GGameApp>::adopt(new GGameApp());
    app->setContentFolder(fromUtf8(content.dataFolder.c_str()));
    int result = 0;
    if (app->init(fromUtf8(line.contentRoot.c_str()))) {
        if (EngineDevice* device = getDevice()) guard.setWindowHandle(device->getCreationRecord().windowHandle);
        while (app->runOnce()) {
        }
    } else {
        // No scene can show why: the platform's own box does, and the one
        // error line says the same.
        const stringw reason = startupFailure();
        getLogger()->write(reason.empty() ? stringw(u"Failed to initialize game")
                                          : u"Failed to initialize game: " + reason,
                           3);
        if (!reason.empty()) {
            const std::string text = "The game cannot start: " + toUtf8(reason);
            const std::string caption = toUtf8(stringw(kTitleName));
            EngineDevice* device = getDevice();
            (void)MessageBoxA(device ? device->getCreationRecord().windowHandle : kNoWindow, text.c_str(),
                              caption.c_str(), MB_OK | MB_ICONERROR);
        }
        result = 1;
    }
    app = nullptr;
    // The device goes now, while everything it leaves behind still exists,
    // rather than among the process's static objects at exit.
    releaseDevice();
    return result;
}

}  // namespace game
