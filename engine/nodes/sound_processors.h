// The content processors of sounds ('isnd') and sound packs ('sndp'), and
// the call that installs them in the stock processor slots.
#pragma once

#include "engine/audio/audio_driver.h"
#include "engine/core/ref_counted.h"
#include "engine/core/types.h"
#include "engine/scene/content_processor.h"

namespace kyr {

// 'isnd': a sound source made by the audio driver it holds. Follows the
// driver across its loss and re-creation; the cached sounds go with the old
// driver.
class SoundProcessor : public IContentProcessor {
public:
    explicit SoundProcessor(IAudioDriver* audioDriver);

    [[nodiscard]] s32 getPriority() const override { return 1; }
    [[nodiscard]] u32 getContentType() const override;
    // Null without a driver or when the driver cannot read the file.
    RefHandle<Resource> load(CContentManager* manager, IInputFile* file, const ResourceKey& key) override;
    bool save(CContentManager*, Resource*, IOutputFile*, void*) override { return false; }
    // Event 13 releases every cached sound.
    void onCachedContentEvent(CEvent* event, ContentCache& cache) override;
    bool onAudioDriverDestroyed(CEventDeviceAudioDriverDestroyed* event) override;
    bool onAudioDriverCreated(CEventDeviceAudioDriverCreated* event) override;

    [[nodiscard]] IAudioDriver* getAudioDriver() const { return audioDriver_.get(); }

protected:
    ~SoundProcessor() override;

private:
    RefHandle<IAudioDriver> audioDriver_;
};

// 'sndp': sound packs read from sound-pack XML. The pack's cues load their
// sounds through the audio driver it holds (none: the cues have no sounds).
class SoundPackProcessor : public IContentProcessor {
public:
    SoundPackProcessor(CFileSystem* fileSystem, IAudioDriver* audioDriver);

    [[nodiscard]] u32 getContentType() const override;
    // Null when the file is not XML.
    RefHandle<Resource> load(CContentManager* manager, IInputFile* file, const ResourceKey& key) override;
    // Packs are not written: the result says so, and the content manager
    // then leaves any file of that name as it was.
    bool save(CContentManager*, Resource*, IOutputFile*, void*) override { return false; }
    void onCachedContentEvent(CEvent*, ContentCache&) override {}
    bool onAudioDriverDestroyed(CEventDeviceAudioDriverDestroyed* event) override;
    bool onAudioDriverCreated(CEventDeviceAudioDriverCreated* event) override;

    [[nodiscard]] IAudioDriver* getAudioDriver() const { return audioDriver_.get(); }

protected:
    ~SoundPackProcessor() override;

private:
    RefHandle<CFileSystem> fileSystem_;
    RefHandle<IAudioDriver> audioDriver_;
};

// Puts the makers of 'isnd' and 'sndp' into the stock processor slots; call
// it at start-up, before the processors registry is created.
void installSoundContentProcessors();

}  // namespace kyr
