// Named sound cues: a set of interchangeable sound variants with a group, a
// volume, looping and fades. Templates come from sound packs; playing one
// clones it into an instance that the sound manager drives.
#pragma once

#include "engine/audio/audio_driver.h"
#include "engine/audio/sound_source.h"
#include "engine/core/array.h"
#include "engine/core/event.h"
#include "engine/core/name_id.h"
#include "engine/core/resource.h"

namespace kyr {

class SoundManager;
class XmlReader;

namespace FadeState {
enum : s32 { None = 0, FadingIn = 1, FadingOut = 2 };
}

// Results of SoundCue::stop.
namespace CueStopResult {
enum : s32 { NothingPlaying = -1, Stopped = 0, FadingOut = 1 };
}

class SoundCue : public EventReceiver {
public:
    // A fade-out is only started once a cue has played this long; before
    // that it stops at once.
    static constexpr u32 kMinPlayedForFadeMs = 50;

    explicit SoundCue(NameId name);
    // One variant: the file loaded as sound content through the content
    // manager, when the driver (the device's when none is given) exists.
    SoundCue(ContentLookup* contentManager, const stringw& fileName, s32 group, NameId name);
    SoundCue(ContentLookup* contentManager, const stringw& fileName, s32 group, NameId name, IAudioDriver* driver);

    SoundCue(const SoundCue&) = delete;
    SoundCue& operator=(const SoundCue&) = delete;

    // Reads the attributes and "Sound" children of the "SoundCue" element
    // the reader is on, up to its closing element. Variants load only when
    // there is a driver; "StreamingType" changes the driver's streaming
    // threshold while they load.
    void readXml(XmlReader* reader, ContentLookup* contentManager, IAudioDriver* driver);

    // A new instance for the manager, with a clone of every variant.
    [[nodiscard]] RefHandle<SoundCue> clone(SoundManager* manager) const;

    // Called on a template: a playing instance owned by the manager's active
    // list (the caller gets no reference), or null.
    SoundCue* play(s32 fadeInMs);
    // CueStopResult.
    s32 stop(s32 fadeOutMs);
    // -1 when nothing is current, else 0.
    s32 setPaused(bool paused);
    // 0 no variant current, 1 paused, 2 playing (or stopped and not yet
    // noticed by the next update).
    [[nodiscard]] s32 getPlayState();
    [[nodiscard]] f32 getPlayPosition();
    void updateVolume();
    // Picks a variant (never the one just played when there is a choice)
    // and plays it; false when none plays.
    [[nodiscard]] bool pickVariant();
    // One update step of an instance.
    void advance(u32 elapsedMs);

    void addVariant(SoundSource* source);
    [[nodiscard]] const array<RefHandle<SoundSource>>& getVariants() const { return variants_; }
    [[nodiscard]] s32 getCurrentVariant() const { return current_; }
    [[nodiscard]] SoundSource* getCurrentSource() const {
        return current_ >= 0 ? variants_[static_cast<u32>(current_)].get() : nullptr;
    }

    [[nodiscard]] SoundManager* getManager() const { return manager_; }
    void setManager(SoundManager* manager) { manager_ = manager; }
    [[nodiscard]] NameId getName() const { return name_; }
    [[nodiscard]] s32 getGroup() const { return group_; }
    void setGroup(s32 group) { group_ = group; }
    [[nodiscard]] f32 getVolume() const { return volume_; }
    void setVolume(f32 volume) { volume_ = volume; }
    [[nodiscard]] f32 getEffectiveVolume() const { return effectiveVolume_; }
    [[nodiscard]] bool getLoop() const { return loop_; }
    void setLoop(bool loop) { loop_ = loop; }
    [[nodiscard]] bool getTrackPlayStates() const { return trackPlayStates_; }
    void setTrackPlayStates(bool track) { trackPlayStates_ = track; }
    [[nodiscard]] u32 getPlayed() const { return played_; }
    [[nodiscard]] s32 getFadeState() const { return fadeState_; }
    [[nodiscard]] s32 getFadePosition() const { return fadePosition_; }
    [[nodiscard]] s32 getFadeLength() const { return fadeLength_; }

protected:
    ~SoundCue() override = default;

private:
    void loadVariant(ContentLookup* contentManager, const stringw& fileName);
    void setCurrentVolume(f32 volume);

    SoundManager* manager_ = nullptr;
    NameId name_;
    s32 group_ = -1;
    f32 volume_ = 1.0f;
    f32 effectiveVolume_ = 1.0f;
    bool loop_ = false;
    bool trackPlayStates_ = false;
    u32 played_ = 0;
    s32 fadeState_ = FadeState::None;
    s32 fadePosition_ = 0;
    s32 fadeLength_ = 0;
    array<RefHandle<SoundSource>> variants_;
    s32 current_ = -1;
};

}  // namespace kyr
