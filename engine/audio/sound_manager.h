// The sound manager: cue templates by name, the playing instances, and the
// per-group volume, pause, fade and concurrency rules. A device listener: it
// drives fades and notices finished cues on each update event.
#pragma once

#include "engine/audio/audio_driver.h"
#include "engine/audio/sound_cue.h"
#include "engine/core/array.h"
#include "engine/core/engine_events.h"
#include "engine/core/map.h"

#include <unordered_set>

namespace kyr {

// What a group does when it already plays its maximum of cues.
namespace GroupFullPolicy {
enum : s32 { Refuse = 0, StopOldest = 1 };
}

struct SoundGroup {
    s32 policy = GroupFullPolicy::Refuse;
    s32 defaultFadeOutMs = 0;
    s32 defaultFadeInMs = 0;
    u32 maxConcurrent = 0;  // 0: no limit
    f32 volume = 1.0f;
    bool paused = false;
};

class SoundManager : public EventReceiver {
    KYR_EVENT_MAP(SoundManager, EventReceiver)
public:
    // The group whose volume scales every cue.
    static constexpr s32 kMasterGroup = -1;

    explicit SoundManager(IAudioDriver* driver);

    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;


    // False when a template of that name is registered already.
    bool addCue(SoundCue* cueTemplate);
    // The new instance (owned by the active list) or null. A fade-in of 0
    // takes the group's default. A name without a template is a missing
    // asset: said once per name, at warning level.
    SoundCue* playCue(NameId name, bool noRestart, s32 fadeInMs);
    // The first playing instance of that name; a fade-out of 0 takes the
    // group's default.
    void stopCue(NameId name, s32 fadeOutMs);
    [[nodiscard]] bool isCuePlaying(NameId name) const;
    [[nodiscard]] bool isGroupPlaying(s32 group) const;
    // Every instance of the group at once, or every instance for -1.
    void stopGroup(s32 group);
    void setGroupPaused(bool paused, s32 group);
    [[nodiscard]] f32 getGroupVolume(s32 group);
    void setGroupVolume(f32 volume, s32 group);
    // Created with the defaults when missing; written directly by the game.
    SoundGroup& getGroup(s32 group);
    void removeGroupCues(s32 group);
    [[nodiscard]] bool canPlay(SoundCue* cue);
    void refreshVolumes(s32 group);

    // Appends a new instance to the active list (SoundCue::play does it).
    void addActive(SoundCue* instance);

    virtual bool update(CEventSystemFlowUpdate* event);
    virtual bool onAudioDriverDestroyed(CEventDeviceAudioDriverDestroyed* event);
    virtual bool onAudioDriverCreated(CEventDeviceAudioDriverCreated* event);

    [[nodiscard]] IAudioDriver* getAudioDriver() const { return driver_.get(); }
    [[nodiscard]] SoundCue* getTemplate(NameId name) const;
    [[nodiscard]] const array<RefHandle<SoundCue>>& getActiveCues() const { return active_; }
    [[nodiscard]] u32 getTemplateCount() const { return templates_.size(); }

protected:
    ~SoundManager() override;

private:
    RefHandle<IAudioDriver> driver_;
    map<s32, SoundGroup> groups_;
    map<NameId, RefHandle<SoundCue>> templates_;
    array<RefHandle<SoundCue>> active_;
    std::unordered_set<s32> reportedMissing_;
};

}  // namespace kyr
