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

// The engine services' sound loader manager (made on first use, fresh with
// fresh services); the drivers the device makes decode through it.
[[nodiscard]] CSoundLoaderManager* getSoundLoaderManager();

// Registers the audio parts with the device: the null and OpenAL drivers
// (made over the device's file system and the services' sound loader
// manager) and the sound manager over the device's audio driver, and lets
// the services make their sound loader manager.
void registerAudioFactories();

}  // namespace kyr
