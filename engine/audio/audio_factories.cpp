// The audio subsystem's entries for the device.
#include "engine/audio/audio_factories.h"

#include "engine/audio/null_audio_driver.h"
#include "engine/audio/openal_driver.h"
#include "engine/audio/sound_manager.h"
#include "engine/device/engine_device.h"

namespace kyr {

RefHandle<IAudioDriver> createOpenALAudioDriver(u32 audioOption, CFileSystem* fileSystem,
                                                CSoundLoaderManager* loaders) {
    return COpenALAudioDriver::create(audioOption, fileSystem, loaders);
}

RefHandle<IAudioDriver> createNullAudioDriver(CFileSystem* fileSystem, CSoundLoaderManager* loaders) {
    return makeRef<CNullAudioDriver>(fileSystem, loaders);
}

void registerAudioFactories() {
    deviceFactories().soundManager = [](EngineDevice& device) {
        return ComponentRef<SoundManager>::adopt(new SoundManager(device.getAudioDriver()));
    };
}

}  // namespace kyr
