// The sound manager: templates, instances and group rules.
#include "engine/audio/sound_manager.h"

#include "engine/core/logger.h"
#include "engine/device/engine_device.h"

namespace kyr {

// Keeps registered cue templates by name and playing instances in a list, and applies each group's
// rules to both. playCue looks up a template and lets it start an instance, which enters the list
// through addActive. The flow update event then advances each listed cue, announces those that
// have finished and drops them. Membership of the active list is what the playing queries test, so
// a paused or fading cue still counts while it is listed.
SoundManager::SoundManager(IAudioDriver* driver)
    : EventReceiver(EventCategory::Device | EventCategory::System),
      driver_(RefHandle<IAudioDriver>::share(driver)) {}

// Templates can outlive the manager, since a SoundPack holds handles to the same cues, so every
// cue is detached before the containers let go.
SoundManager::~SoundManager() {
    for (auto it = templates_.getIterator(); !it.atEnd(); ++it) it.getValue()->setManager(nullptr);
    for (const RefHandle<SoundCue>& cue : active_) cue->setManager(nullptr);
    templates_.clear();
    active_.clear();
    driver_ = nullptr;
}

const EventMap& SoundManager::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        EventReceiver::getEventMap(),
        {{EventId::SystemFlowUpdate, &eventHandler<&SoundManager::update>},
         {EventId::DeviceAudioDriverDestroyed, &eventHandler<&SoundManager::onAudioDriverDestroyed>},
         {EventId::DeviceAudioDriverCreated, &eventHandler<&SoundManager::onAudioDriverCreated>}});
    return eventMap;
}

bool SoundManager::addCue(SoundCue* cueTemplate) {
    if (!cueTemplate) return false;
    // Inserting an empty handle first settles the duplicate check and the insertion in one lookup.
    // On a duplicate name the earlier template stays and the new one is left untouched.
    auto result = templates_.insert(cueTemplate->getName(), RefHandle<SoundCue>());
    if (!result.inserted) return false;
    result.node->value = RefHandle<SoundCue>::share(cueTemplate);
    cueTemplate->setManager(this);
    // refreshVolumes reaches only registered templates, so a group volume set before this call has
    // to be picked up here.
    cueTemplate->updateVolume();
    return true;
}

SoundCue* SoundManager::getTemplate(NameId name) const {
    auto it = templates_.find(name);
    return it.atEnd() ? nullptr : it.getValue().get();
}

SoundCue* SoundManager::playCue(NameId name, bool noRestart, s32 fadeInMs) {
    if (noRestart && isCuePlaying(name)) return nullptr;
    SoundCue* cueTemplate = getTemplate(name);
    if (!cueTemplate) {
        if (!name.empty() && reportedMissing_.insert(name.getId()).second) {
            getLogger()->writeString(stringc("No sound cue named \"") + name.str() + "\"", 2);
        }
        return nullptr;
    }
    // Because 0 stands for the group default, a caller cannot ask for an immediate start in a
    // group with a default: with defaultFadeInMs 500, passing 0 fades in over 500 ms.
    if (fadeInMs == 0) fadeInMs = getGroup(cueTemplate->getGroup()).defaultFadeInMs;
    return cueTemplate->play(fadeInMs);
}

void SoundManager::stopCue(NameId name, s32 fadeOutMs) {
    for (const RefHandle<SoundCue>& cue : active_) {
        if (cue->getName() == name) {
            if (fadeOutMs == 0) fadeOutMs = getGroup(cue->getGroup()).defaultFadeOutMs;
            (void)cue->stop(fadeOutMs);
            return;
        }
    }
}

bool SoundManager::isCuePlaying(NameId name) const {
    for (const RefHandle<SoundCue>& cue : active_) {
        if (cue->getName() == name) return true;
    }
    return false;
}

bool SoundManager::isGroupPlaying(s32 group) const {
    for (const RefHandle<SoundCue>& cue : active_) {
        if (cue->getGroup() == group) return true;
    }
    return false;
}

// Stops with a fade of 0, so unlike stopCue it does not take the group's default fade-out. The
// loop walks the live list, so stopping a cue must not add or remove entries.
void SoundManager::stopGroup(s32 group) {
    for (const RefHandle<SoundCue>& cue : active_) {
        if (group == kMasterGroup || cue->getGroup() == group) (void)cue->stop(0);
    }
}

void SoundManager::setGroupPaused(bool paused, s32 group) {
    // For the master group no paused flag is written; only the cues active now are paused or
    // resumed, and each group keeps its own flag.
    if (group != kMasterGroup) getGroup(group).paused = paused;
    for (const RefHandle<SoundCue>& cue : active_) {
        if (group == kMasterGroup || cue->getGroup() == group) (void)cue->setPaused(paused);
    }
}

f32 SoundManager::getGroupVolume(s32 group) { return getGroup(group).volume; }

void SoundManager::setGroupVolume(f32 volume, s32 group) {
    getGroup(group).volume = volume;
    refreshVolumes(group);
}

SoundGroup& SoundManager::getGroup(s32 group) { return groups_[group]; }

void SoundManager::refreshVolumes(s32 group) {
    for (auto it = templates_.getIterator(); !it.atEnd(); ++it) {
        if (group == kMasterGroup || it.getValue()->getGroup() == group) it.getValue()->updateVolume();
    }
    for (const RefHandle<SoundCue>& cue : active_) {
        if (group == kMasterGroup || cue->getGroup() == group) cue->updateVolume();
    }
}

// The group is matched exactly, so -1 has no "every group" meaning here as it has in stopGroup and
// refreshVolumes.
void SoundManager::removeGroupCues(s32 group) {
    for (auto it = templates_.getIterator(); !it.atEnd();) {
        if (it.getValue()->getGroup() == group) {
            it.getValue()->setManager(nullptr);
            it = templates_.erase(it);
        } else {
            ++it;
        }
    }
    for (u32 i = 0; i < active_.size();) {
        if (active_[i]->getGroup() == group) {
            active_[i]->setManager(nullptr);
            // The last entry fills the gap, so i stays put to test the moved cue, and list order
            // is not kept: removing A from A, B, C leaves C, B.
            active_[i] = active_[active_.size() - 1];
            active_.erase(active_.size() - 1);
        } else {
            ++i;
        }
    }
}

// Not a pure query: under StopOldest it stops a cue to make room, so call it only when the new cue
// is really about to play.
bool SoundManager::canPlay(SoundCue* cue) {
    if (!cue) return false;
    const SoundGroup& group = getGroup(cue->getGroup());
    if (group.volume == 0.0f) return false;
    if (group.maxConcurrent == 0) return true;
    u32 count = 0;
    SoundCue* oldest = nullptr;
    for (const RefHandle<SoundCue>& other : active_) {
        if (other->getGroup() != cue->getGroup()) continue;
        // Stopped and fading cues hold no slot. With maxConcurrent 2 and two cues playing,
        // StopOldest fades out the first in list order and allows the third; a further request
        // then counts two again, not three.
        if (other->getPlayState() == 0 || other->getFadeState() == FadeState::FadingOut) continue;
        if (!oldest) oldest = other.get();
        ++count;
    }
    if (count < group.maxConcurrent) return true;
    if (group.policy == GroupFullPolicy::Refuse) return false;
    if (group.policy == GroupFullPolicy::StopOldest && oldest) (void)oldest->stop(group.defaultFadeOutMs);
    return true;
}

void SoundManager::addActive(SoundCue* instance) {
    if (instance) active_.push_back(RefHandle<SoundCue>::share(instance));
}

bool SoundManager::update(CEventSystemFlowUpdate* event) {
    const u32 elapsed = event ? event->elapsedMs : 0;
    // Handlers of the finished event may play, stop or remove cues: walk a
    // copy, and take each finished cue out of the live list by identity.
    const array<RefHandle<SoundCue>> snapshot = active_;
    for (const RefHandle<SoundCue>& cue : snapshot) {
        // A handler run for an earlier cue may have removed this one from the live list; such a
        // cue is neither advanced nor announced.
        s32 at = -1;
        for (u32 i = 0; i < active_.size(); ++i) {
            if (active_[i] == cue) {
                at = static_cast<s32>(i);
                break;
            }
        }
        if (at < 0) continue;
        cue->advance(elapsed);
        if (cue->getPlayState() != 0) continue;

        // The cue handles its own finished event first; the device gets the same event object only
        // when the cue tracks play states.
        RefHandle<CEventSoundCueFinished> finished = makeRef<CEventSoundCueFinished>(cue.get());
        (void)cue->handleEvent(finished.get());
        if (cue->getTrackPlayStates()) {
            if (EngineDevice* device = getDevice()) (void)device->postEvent(finished.get());
        }
        // The handler may have added or removed entries, so the index found earlier can be stale
        // and the cue is searched for again. The snapshot still holds a handle, which keeps the
        // cue alive through its removal.
        for (u32 i = 0; i < active_.size(); ++i) {
            if (active_[i] == cue) {
                cue->setManager(nullptr);
                active_.erase(i);
                break;
            }
        }
    }
    return false;
}

bool SoundManager::onAudioDriverDestroyed(CEventDeviceAudioDriverDestroyed*) {
    // From here getAudioDriver returns null until a created event brings another driver.
    driver_ = nullptr;
    return false;
}

bool SoundManager::onAudioDriverCreated(CEventDeviceAudioDriverCreated* event) {
    driver_ = RefHandle<IAudioDriver>::share(event ? event->driver : nullptr);
    return false;
}

}  // namespace kyr
