// The audio subsystem's entries for the device.
#include "engine/audio/audio_factories.h"

#include "engine/audio/null_audio_driver.h"
#include "engine/audio/openal_driver.h"
#include "engine/audio/sound_manager.h"
#include "engine/device/device_win32.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"

namespace kyr {

// The driver comes back null if no device opens or start-up fails, so the caller has to test it
// before use. The option goes through unchanged: non-zero gives the driver its own streaming
// thread, zero leaves refills to the update events.
RefHandle<IAudioDriver> createOpenALAudioDriver(u32 audioOption, CFileSystem* fileSystem,
                                                CSoundLoaderManager* loaders) {
    return COpenALAudioDriver::create(audioOption, fileSystem, loaders);
}

RefHandle<IAudioDriver> createNullAudioDriver(CFileSystem* fileSystem, CSoundLoaderManager* loaders) {
    return makeRef<CNullAudioDriver>(fileSystem, loaders);
}

namespace {

SoundLoaderManagerHolder makeServicesSoundLoaders() { return holdForServices(makeRef<CSoundLoaderManager>()); }

void installServicesSoundLoaders() { setSoundLoaderManagerMaker(&makeServicesSoundLoaders); }

// Moves the driver into the record the device takes. A null driver yields the record as it was
// constructed, which is how a failed OpenAL start reaches the device.
Win32DriverFactories::MadeAudioDriver madeDriver(RefHandle<IAudioDriver> driver) {
    Win32DriverFactories::MadeAudioDriver made;
    if (!driver) return made;
    // The name has to be read before detach, which gives up the handle's reference and leaves it
    // empty.
    made.name = driver->getName();
    made.driver = ComponentRef<IAudioDriver>::adopt(driver.detach());
    return made;
}

}  // namespace

CSoundLoaderManager* getSoundLoaderManager() {
    // Installing the maker here as well lets this work before registerAudioFactories has run.
    installServicesSoundLoaders();
    return getServices().getSoundLoaderManager();
}

void registerAudioFactories() {
    installServicesSoundLoaders();
    // The entries capture nothing and run only when the device calls them, so file system, option
    // and driver are read from the device at that moment.
    Win32DriverFactories& drivers = win32DriverFactories();
    drivers.nullAudio = [](EngineDevice& device) {
        return madeDriver(createNullAudioDriver(device.getFileSystem(), getSoundLoaderManager()));
    };
    drivers.openAL = [](EngineDevice& device) {
        return madeDriver(createOpenALAudioDriver(device.getCreationRecord().audioOption, device.getFileSystem(),
                                                  getSoundLoaderManager()));
    };
    deviceFactories().soundManager = [](EngineDevice& device) {
        return ComponentRef<SoundManager>::adopt(new SoundManager(device.getAudioDriver()));
    };
}

}  // namespace kyr
