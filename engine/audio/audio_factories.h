// How the device reaches the audio subsystem: the drivers a creation record
// asks for, and the sound manager factory it calls once its drivers exist.
#pragma once

#include "engine/audio/audio_driver.h"
#include "engine/audio/sound_loader.h"
#include "engine/core/file_system.h"

namespace kyr {

// The OpenAL driver (null after a logged failure) or the null driver.
[[nodiscard]] RefHandle<IAudioDriver> createOpenALAudioDriver(u32 audioOption, CFileSystem* fileSystem,
                                                              CSoundLoaderManager* loaders);
[[nodiscard]] RefHandle<IAudioDriver> createNullAudioDriver(CFileSystem* fileSystem, CSoundLoaderManager* loaders);

// Registers the sound manager with deviceFactories(): made over the device's
// audio driver.
void registerAudioFactories();

}  // namespace kyr
