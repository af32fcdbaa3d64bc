// Sound packs: XML files of cue templates ("sounds/SoundPack.xml"), shared
// content that the game registers with the sound manager after loading.
#pragma once

#include "engine/audio/audio_driver.h"
#include "engine/audio/sound_cue.h"
#include "engine/core/array.h"
#include "engine/core/resource.h"
#include "engine/scene/scene_ids.h"

namespace kyr {

class SoundManager;
class XmlReader;

class SoundPack : public Resource {
public:
    // The key's owner is the content manager the cues load their sounds
    // through.
    explicit SoundPack(const ResourceKey& key);

    SoundPack(const SoundPack&) = delete;
    SoundPack& operator=(const SoundPack&) = delete;

    // Shared content is never copied.
    RefHandle<Resource> clone() const override { return nullptr; }
    u32 contentType() const override { return kContentSoundPack; }

    // Reads every "SoundCue" element up to the closing "SoundPack" element.
    // The driver decides how the sounds load (none: no sounds are loaded).
    void readXml(XmlReader* reader, IAudioDriver* driver);
    // addCue for every template, in file order.
    void registerCues(SoundManager* manager);

    [[nodiscard]] const array<RefHandle<SoundCue>>& getCues() const { return cues_; }

protected:
    ~SoundPack() override = default;

private:
    array<RefHandle<SoundCue>> cues_;
};

}  // namespace kyr
