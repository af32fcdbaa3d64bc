// The audio driver that makes no sound: every creation fails. It is also the
// base of the real driver, holding what every driver shares.
#pragma once

#include "engine/audio/audio_driver.h"
#include "engine/audio/sound_loader.h"
#include "engine/core/file_system.h"

namespace kyr {

class CNullAudioDriver : public IAudioDriver {
    KYR_EVENT_MAP(CNullAudioDriver, EventReceiver)
public:
    CNullAudioDriver(CFileSystem* fileSystem, CSoundLoaderManager* loaders);

    CNullAudioDriver(const CNullAudioDriver&) = delete;
    CNullAudioDriver& operator=(const CNullAudioDriver&) = delete;


    void setActive(bool active) override;
    bool isActive() const override;
    void setStreamingThreshold(u32 bytes) override { streamingThreshold_ = bytes; }
    u32 getStreamingThreshold() const override { return streamingThreshold_; }
    RefHandle<SoundSource> createSound(IInputFile* file, const ResourceKey& key) override;
    // Opens the path through the file system and hands the file to createSound.
    RefHandle<SoundSource> createSoundFromFile(const stringw& path, const ResourceKey& key) override;
    stringc getName() const override;
    bool onUpdateEvent(CEventSystemFlowUpdate* event) override;

    [[nodiscard]] CFileSystem* getFileSystem() const { return fileSystem_.get(); }
    [[nodiscard]] CSoundLoaderManager* getSoundLoaderManager() const { return loaders_.get(); }

protected:
    ~CNullAudioDriver() override = default;

    RefHandle<CFileSystem> fileSystem_;
    RefHandle<CSoundLoaderManager> loaders_;
    u32 streamingThreshold_ = kDefaultStreamingThreshold;
};

}  // namespace kyr
