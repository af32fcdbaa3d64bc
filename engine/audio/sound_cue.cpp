// Sound cues: variant choice, fades and the end of a played variant.
#include "engine/audio/sound_cue.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"

#include <cmath>

namespace kyr {

namespace {

// "StreamingType": how the cue's sounds load.
constexpr s32 kStreamingDriverDefault = 0;
constexpr s32 kStreamingAlways = 1;
constexpr s32 kStreamingNever = 2;

// Null without a device; a cue built that way has no variants and its play() returns null.
IAudioDriver* deviceAudioDriver() {
    EngineDevice* device = getDevice();
    return device ? device->getAudioDriver() : nullptr;
}

}  // namespace

SoundCue::SoundCue(NameId name) : EventReceiver(EventCategory::Sound), name_(name) {}

SoundCue::SoundCue(ContentLookup* contentManager, const stringw& fileName, s32 group, NameId name)
    : SoundCue(contentManager, fileName, group, name, deviceAudioDriver()) {}

SoundCue::SoundCue(ContentLookup* contentManager, const stringw& fileName, s32 group, NameId name,
                   IAudioDriver* driver)
    : SoundCue(name) {
    group_ = group;
    if (driver) loadVariant(contentManager, fileName);
}

void SoundCue::loadVariant(ContentLookup* contentManager, const stringw& fileName) {
    if (!contentManager || fileName.empty()) return;
    RefHandle<Resource> content = contentManager->get(kContentSound, fileName, true);
    // Content that is missing or not a sound adds nothing, so a cue can end up with fewer variants
    // than files named.
    if (SoundSource* source = dynamic_cast<SoundSource*>(content.get())) addVariant(source);
}

void SoundCue::addVariant(SoundSource* source) {
    if (source) variants_.push_back(RefHandle<SoundSource>::share(source));
}

void SoundCue::readXml(XmlReader* reader, ContentLookup* contentManager, IAudioDriver* driver) {
    if (!reader) return;
    group_ = reader->getAttributeValueAsInt(u"GroupID", -1);
    volume_ = reader->getAttributeValueAsFloat(u"Vol", 1.0f);
    loop_ = reader->getAttributeValue(u"Loop") == u"true";
    trackPlayStates_ = reader->getAttributeValue(u"TrackPlayStates") == u"true";

    s32 streamingType = kStreamingDriverDefault;
    u32 savedThreshold = 0;
    if (driver) {
        savedThreshold = driver->getStreamingThreshold();
        streamingType = reader->getAttributeValueAsInt(u"StreamingType", kStreamingDriverDefault);
        // The threshold belongs to the driver and affects every load, so it is changed only around
        // the loop below. At 0 the cue's sounds stream; the largest u32 is the opposite end, for
        // sounds that should load whole.
        if (streamingType == kStreamingAlways) driver->setStreamingThreshold(0);
        if (streamingType == kStreamingNever) driver->setStreamingThreshold(0xFFFFFFFFu);
    }
    // "<SoundCue .../>" has no children and no closing element.
    if (!reader->isEmptyElement()) {
        while (reader->read()) {
            const XmlNodeType type = reader->getNodeType();
            // Stopping at the cue's own end leaves the reader placed so that the caller can go on
            // with the next element.
            if (type == XmlNodeType::ElementEnd && reader->getNodeName() == u"SoundCue") break;
            if (type == XmlNodeType::Element && reader->getNodeName() == u"Sound" && driver) {
                loadVariant(contentManager, reader->getAttributeValue(u"Filename"));
            }
        }
    }
    if (driver && streamingType != kStreamingDriverDefault) driver->setStreamingThreshold(savedThreshold);
}

RefHandle<SoundCue> SoundCue::clone(SoundManager* manager) const {
    RefHandle<SoundCue> copy = makeRef<SoundCue>(name_);
    copy->group_ = group_;
    copy->volume_ = volume_;
    copy->loop_ = loop_;
    copy->trackPlayStates_ = trackPlayStates_;
    copy->manager_ = manager;
    for (const RefHandle<SoundSource>& variant : variants_) {
        // Each instance gets its own sources, so several instances of one cue can play and fade
        // independently. A variant that fails to clone is dropped by addVariant(), which ignores
        // null.
        RefHandle<Resource> twin = variant->clone();
        copy->addVariant(dynamic_cast<SoundSource*>(twin.get()));
    }
    // Needs manager_ and the variants in place: the group volumes come from the manager and the
    // result is pushed to every variant.
    copy->updateVolume();
    return copy;
}

SoundCue* SoundCue::play(s32 fadeInMs) {
    if (!manager_ || !manager_->canPlay(this)) return nullptr;
    RefHandle<SoundCue> instance = clone(manager_);
    // The template itself is not played. Its current_ stays as it was, and the new instance starts
    // at -1, so its first pick is among all variants.
    if (!instance->pickVariant()) return nullptr;
    if (fadeInMs > 0) {
        instance->fadeState_ = FadeState::FadingIn;
        instance->fadeLength_ = fadeInMs;
        instance->fadePosition_ = 0;
        instance->setCurrentVolume(0.0f);
    }
    // Follows pickVariant() because setPaused() acts on the current source only, and a streamed
    // sound's play() clears its paused flag. A cue started in a paused group thus waits from the
    // start.
    if (manager_->getGroup(group_).paused) (void)instance->setPaused(true);
    manager_->addActive(instance.get());
    return instance.get();
}

bool SoundCue::pickVariant() {
    const u32 count = variants_.size();
    if (count == 0) return false;
    u32 index = 0;
    if (count == 1) {
        // A single variant loops inside its source. With several, the sources are left alone and
        // advance() picks another one at each end.
        variants_[0]->setLooping(loop_);
    } else {
        // With a variant just played the draw leaves one out, and the last
        // index stands in for it, so the same variant never comes twice.
        const bool hasPrevious = current_ >= 0 && static_cast<u32>(current_) < count;
        RandomGenerator* random = getServices().getRandomGenerator();
        const u32 draw = random ? random->next() : 0;
        // With 3 variants and 1 just played, the draw is 0 or 1, and a 1 becomes 2, leaving 0 and
        // 2 equally placed. If 2 was just played, the draw of 0 or 1 already leaves it out.
        // Without a random generator the draw is 0.
        index = draw % (hasPrevious ? count - 1 : count);
        if (hasPrevious && index == static_cast<u32>(current_)) index = count - 1;
    }
    if (!variants_[index]->play()) {
        // A failed start leaves nothing current, so advance() and stop() treat the cue as ended.
        current_ = -1;
        return false;
    }
    current_ = static_cast<s32>(index);
    return true;
}

void SoundCue::setCurrentVolume(f32 volume) {
    if (SoundSource* source = getCurrentSource()) source->setVolume(volume);
}

void SoundCue::advance(u32 elapsedMs) {
    SoundSource* source = getCurrentSource();
    if (!source) return;
    // Counts over the whole life of the instance, across variants, and is what stop() compares
    // with kMinPlayedForFadeMs.
    played_ += elapsedMs;
    const s32 elapsed = static_cast<s32>(elapsedMs);
    switch (fadeState_) {
        case FadeState::None:
            if (source->getState() == SoundState::Stopped) {
                // The finished variant stays current while the next one is
                // picked, so that the pick can leave it out.
                if (!loop_ || !pickVariant()) current_ = -1;
            }
            break;
        case FadeState::FadingIn:
            fadePosition_ += elapsed;
            if (fadePosition_ < fadeLength_) {
                // Linear from silence to the effective volume: 50 ms into a 200 ms fade gives a
                // quarter of it.
                source->setVolume(effectiveVolume_ * static_cast<f32>(fadePosition_) / static_cast<f32>(fadeLength_));
            } else {
                source->setVolume(effectiveVolume_);
                fadeState_ = FadeState::None;
            }
            break;
        case FadeState::FadingOut:
            // A fade-out runs the position down towards 0 with the same ratio, so fadePosition_ /
            // fadeLength_ is the loudness in both directions. At 0 the source is stopped and the
            // cue has no current variant.
            fadePosition_ -= elapsed;
            if (fadePosition_ > 0) {
                source->setVolume(effectiveVolume_ * static_cast<f32>(fadePosition_) / static_cast<f32>(fadeLength_));
            } else {
                source->stop();
                current_ = -1;
                fadeState_ = FadeState::None;
            }
            break;
        default:
            break;
    }
}

s32 SoundCue::stop(s32 fadeOutMs) {
    SoundSource* source = getCurrentSource();
    if (!source) return CueStopResult::NothingPlaying;
    // A paused cue stops at once. A cue already fading out keeps its length and position, so a
    // second call does not restart the fade.
    if (fadeOutMs > 0 && played_ >= kMinPlayedForFadeMs && source->getState() != SoundState::Paused) {
        if (fadeState_ == FadeState::None) {
            fadeLength_ = fadeOutMs;
            fadePosition_ = fadeOutMs;
        } else if (fadeState_ == FadeState::FadingIn) {
            // The loudness reached so far carries over into the fade-out.
            const f64 fraction =
                fadeLength_ == 0 ? 1.0 : static_cast<f64>(fadePosition_) / static_cast<f64>(fadeLength_);
            fadeLength_ = fadeOutMs;
            // Scales the position to the new length, rounded to the nearest millisecond: 300 of
            // 1000 ms faded in, then a 500 ms fade-out, starts at 150 of 500, the same 0.3 of full
            // volume.
            fadePosition_ = static_cast<s32>(std::floor(static_cast<f64>(fadeOutMs) * fraction + 0.5));
        }
        fadeState_ = FadeState::FadingOut;
        return CueStopResult::FadingOut;
    }
    fadeState_ = FadeState::None;
    source->stop();
    current_ = -1;
    return CueStopResult::Stopped;
}

s32 SoundCue::setPaused(bool paused) {
    SoundSource* source = getCurrentSource();
    if (!source) return -1;
    source->setPaused(paused);
    return 0;
}

s32 SoundCue::getPlayState() {
    SoundSource* source = getCurrentSource();
    if (!source) return 0;
    return source->getState() == SoundState::Paused ? 1 : 2;
}

f32 SoundCue::getPlayPosition() {
    SoundSource* source = getCurrentSource();
    return source ? source->getPlayPosition() : 0.0f;
}

void SoundCue::updateVolume() {
    effectiveVolume_ = volume_;
    if (manager_) {
        effectiveVolume_ *= manager_->getGroup(SoundManager::kMasterGroup).volume;
        // The master volume is applied once, even to a cue in the master group. A cue at 0.8 with
        // master 0.5 and group 0.5 gets 0.2; in the master group itself it gets 0.4.
        if (group_ != SoundManager::kMasterGroup) effectiveVolume_ *= manager_->getGroup(group_).volume;
    }
    for (const RefHandle<SoundSource>& variant : variants_) variant->setVolume(effectiveVolume_);
}

}  // namespace kyr
