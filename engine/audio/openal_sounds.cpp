// Static and streamed OpenAL sounds, the shared buffer of a static sound and
// the whole-sound PCM block it is made from.
#include "engine/audio/openal_sounds.h"

#include "engine/core/logger.h"

#include <mutex>

namespace kyr {

// Turns decoders into sounds that OpenAL can play, by two routes. A static sound decodes
// everything into one PCM block, uploads it to one buffer and shares that buffer among its clones,
// each holding a driver source from play() to stop(). A streamed sound only prepares its source in
// play(); the chunks are read, queued and recycled by refill(), which the driver runs under the
// stream lock and which also tracks the position and notices the end. Both routes take their
// format here, where 0 marks a sample type that cannot be played.
ALenum openALFormat(s32 sampleType) {
    switch (sampleType) {
        case SoundSampleType::Mono8:
            return AL_FORMAT_MONO8;
        case SoundSampleType::Stereo8:
            return AL_FORMAT_STEREO8;
        case SoundSampleType::Mono16:
            return AL_FORMAT_MONO16;
        case SoundSampleType::Stereo16:
            return AL_FORMAT_STEREO16;
        default:
            return 0;
    }
}

// ---- SoundSampleData -------------------------------------------------------

SoundSampleData::SoundSampleData(SoundDecoder* decoder) {
    // rewind() comes last because it moves the decoder, so it runs only when the other checks
    // pass. Each early return leaves data_ null, which hasData() reports as failure.
    if (!decoder || decoder->getFrames() <= 0 || decoder->getSampleType() == SoundSampleType::None ||
        decoder->getSampleRate() <= 0 || decoder->getChannels() <= 0 || !decoder->rewind()) {
        return;
    }
    // The product is taken in 64 bits because a frame count that fits s32 can overflow as bytes:
    // 600,000,000 frames of 4 bytes make 2,400,000,000. The cap of 268,435,456 bytes allows
    // 67,108,864 such frames, about 25 minutes at 44,100 Hz.
    const u64 bytes = static_cast<u64>(decoder->getFrames()) * static_cast<u64>(decoder->getFrameBytes());
    if (bytes > kMaxStaticSoundBytes) {
        getLogger()->writeString(stringc("Sound too large to load whole: ") + decoder->getName(), 2);
        return;
    }
    data_ = std::make_unique<u8[]>(bytes);
    // A short read counts as failure: the block is dropped and the fields below keep their
    // defaults.
    if (decoder->read(data_.get(), decoder->getFrames()) != decoder->getFrames()) {
        data_.reset();
        return;
    }
    name_ = decoder->getName();
    channels_ = decoder->getChannels();
    sampleRate_ = decoder->getSampleRate();
    sampleType_ = decoder->getSampleType();
    frames_ = decoder->getFrames();
}

// ---- SoundBuffer -----------------------------------------------------------

SoundBuffer::SoundBuffer(COpenALAudioDriver* driver, SoundSampleData* data)
    : driver_(RefHandle<COpenALAudioDriver>::share(driver)) {
    if (!driver || !data || !data->hasData()) return;
    if (!driver->takeBuffers(&buffer_, 1)) {
        // Without a buffer of its own the sound stays silent: uploading to
        // id 0 would hit no buffer at all.
        getLogger()->writeText("No free OpenAL buffer for a sound", 2);
        buffer_ = 0;
        return;
    }
    const ALenum format = openALFormat(data->getSampleType());
    if (format == 0) {
        getLogger()->writeText("Unsupported OpenAL buffer format", 3);
        return;
    }
    (void)alGetError();
    const ALsizei bytes = static_cast<ALsizei>(data->getByteCount());
    // With the static-data extension the library plays straight from this memory, so data_ has to
    // keep the block alive. alBufferData() makes its own copy, so the other branch needs no
    // reference.
    if (driver->hasStaticBufferExtension()) {
        driver->getBufferDataStatic()(static_cast<ALint>(buffer_), format, data->getData(), bytes,
                                      data->getSampleRate());
        data_ = RefHandle<SoundSampleData>::share(data);
    } else {
        alBufferData(buffer_, format, data->getData(), bytes, data->getSampleRate());
    }
    // The alGetError() before the upload cleared any older error, so one seen here belongs to the
    // upload. Setting the id to 0 makes StaticSound::play() refuse and keeps the destructor from
    // returning the buffer a second time.
    if (alGetError() != AL_NO_ERROR) {
        getLogger()->writeText("Failed to upload a sound to its OpenAL buffer", 3);
        data_ = nullptr;
        driver->returnBuffers(&buffer_, 1);
        buffer_ = 0;
    }
}

SoundBuffer::~SoundBuffer() {
    if (driver_ && buffer_ != 0) driver_->returnBuffers(&buffer_, 1);
}

// ---- StaticSound -----------------------------------------------------------

StaticSound::StaticSound(COpenALAudioDriver* driver, SoundBuffer* buffer, const ResourceKey& key)
    : SoundSource(key, 0),
      driver_(RefHandle<COpenALAudioDriver>::share(driver)),
      buffer_(RefHandle<SoundBuffer>::share(buffer)) {}

// Detaches the buffer and gives back the source while the handles to the buffer and the driver are
// still held.
StaticSound::~StaticSound() { stop(); }

// The copy shares the uploaded buffer but starts without a source, so both can play at once.
// Volume and looping carry over; the playing state does not.
RefHandle<Resource> StaticSound::clone() const {
    RefHandle<StaticSound> copy = makeRef<StaticSound>(driver_.get(), buffer_.get(), resourceKey_);
    copy->volume_ = volume_;
    copy->looping_ = looping_;
    return copy;
}

// A sound that ran to its end reports Stopped but still holds its source until stop() or
// destruction.
s32 StaticSound::getState() {
    if (source_ == 0) return SoundState::Stopped;
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return SoundState::Playing;
    if (state == AL_PAUSED) return SoundState::Paused;
    return SoundState::Stopped;
}

bool StaticSound::play() {
    if (!driver_ || !buffer_ || buffer_->getBufferId() == 0) return false;
    if (source_ == 0) {
        source_ = driver_->takeSource();
        if (source_ == 0) return false;
        // A fresh source gets its whole setup here, since setVolume() and setLooping() only store
        // their values while there is no source. Later calls to play() reuse the source and skip
        // this.
        alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer_->getBufferId()));
        alSourcef(source_, AL_GAIN, volume_);
        alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
        alSourcefv(source_, AL_POSITION, position_);
    }
    alSourcePlay(source_);
    return true;
}

void StaticSound::stop() {
    if (source_ == 0) return;
    alSourceStop(source_);
    // OpenAL rejects a buffer change on a playing or paused source, hence the stop first.
    // Detaching lets the shared buffer be freed later and hands the source back empty.
    alSourcei(source_, AL_BUFFER, 0);
    driver_->returnSource(source_);
    source_ = 0;
}

void StaticSound::setPaused(bool paused) {
    if (source_ == 0) return;
    if (paused) {
        alSourcePause(source_);
    } else {
        alSourcePlay(source_);
    }
}

void StaticSound::setVolume(f32 volume) {
    volume_ = volume;
    if (source_ != 0) alSourcef(source_, AL_GAIN, volume_);
}

void StaticSound::setLooping(bool looping) {
    looping_ = looping;
    if (source_ != 0) alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
}

// ---- StreamedSound ---------------------------------------------------------

StreamedSound::StreamedSound(COpenALAudioDriver* driver, SoundDecoder* decoder, const ResourceKey& key)
    : SoundSource(key, kContentFlagNeverCache),
      driver_(RefHandle<COpenALAudioDriver>::share(driver)),
      decoder_(RefHandle<SoundDecoder>::share(decoder)) {
    if (decoder) format_ = openALFormat(decoder->getSampleType());
    if (driver && !driver->takeBuffers(buffers_, kStreamBufferCount)) {
        // Zeroed ids make hasBuffers() false, so play() refuses instead of queuing on buffers it
        // does not own.
        for (ALuint& buffer : buffers_) buffer = 0;
    }
}

StreamedSound::~StreamedSound() {
    // Taken off the driver's list before anything is torn down, and outside the stream lock, as
    // with the registration in play().
    if (registered_) driver_->removeSound(this);
    {
        std::lock_guard<Mutex> guard(driver_->getStreamLock());
        if (source_ != 0) {
            alSourceStop(source_);
            alSourcei(source_, AL_BUFFER, 0);
            driver_->returnSource(source_);
            source_ = 0;
        }
    }
    // Returned only after the source has let go of its queue above.
    driver_->returnBuffers(buffers_, kStreamBufferCount);
}

RefHandle<Resource> StreamedSound::clone() const {
    ContentLookup* owner = contentOwner(resourceKey_);
    if (!owner) return nullptr;
    // The copy streams too: loaded again under the driver's threshold, a
    // sound its cue asked to stream (StreamingType 1) would come back static.
    const u32 threshold = driver_->getStreamingThreshold();
    driver_->setStreamingThreshold(0);
    RefHandle<Resource> fresh = owner->get(kContentSound, resourceKey_.name(), false);
    // Restored before the checks below can return, so that later loads see the driver's own
    // threshold.
    driver_->setStreamingThreshold(threshold);
    SoundSource* sound = dynamic_cast<SoundSource*>(fresh.get());
    if (!sound) return nullptr;
    sound->setVolume(volume_);
    sound->setLooping(looping_);
    return fresh;
}

s32 StreamedSound::getState() {
    std::lock_guard<Mutex> guard(driver_->getStreamLock());
    if (source_ == 0) return SoundState::Stopped;
    // Tested before playing_, which stays set during a pause. The flags are used rather than the
    // OpenAL state because a source that ran dry reports stopped while the decoder may still have
    // frames.
    if (paused_) return SoundState::Paused;
    if (playing_) return SoundState::Playing;
    return SoundState::Stopped;
}

f32 StreamedSound::getPlayPosition() {
    std::lock_guard<Mutex> guard(driver_->getStreamLock());
    // Finished buffers count by their frames, the current one by elapsed time. At 44,100 Hz a full
    // chunk lasts 500 ms, so two finished chunks and 120 ms since give 1120. A looping sound keeps
    // counting past its seam.
    return playedMs_ + msSinceBuffer_;
}

bool StreamedSound::play() {
    {
        std::lock_guard<Mutex> guard(driver_->getStreamLock());
        if (!decoder_ || format_ == 0 || !hasBuffers()) {
            getLogger()->writeText("Failed to play streamed sound", 3);
            return false;
        }
        // Playing again restarts from the beginning: the old queue and position are cleared before
        // the decoder is rewound.
        stopLocked();
        if (source_ == 0) {
            source_ = driver_->takeSource();
            if (source_ == 0) return false;
        }
        alSourcef(source_, AL_GAIN, volume_);
        // Looping is done by readChunk(). With AL_LOOPING set, the source would repeat its queue
        // and its buffers would not come up as processed for refilling.
        alSourcei(source_, AL_LOOPING, AL_FALSE);
        if (!decoder_->rewind()) return false;
        // Set before any data is queued, so getState() reports Playing until the first refill().
        // Otherwise SoundCue::advance() could take the new sound for a finished one.
        playing_ = true;
        paused_ = false;
        needsFill_ = true;
    }
    // Outside the stream lock: the streaming pass takes the new-sounds lock
    // before the stream lock, never after it.
    if (!registered_) {
        driver_->addNewSound(this);
        registered_ = true;
    }
    return true;
}

void StreamedSound::stop() {
    std::lock_guard<Mutex> guard(driver_->getStreamLock());
    stopLocked();
}

// The caller holds the stream lock. Unlike StaticSound::stop() this keeps the source for the next
// play(); setting its buffer to 0 empties the queue, so all four buffers can be filled again.
void StreamedSound::stopLocked() {
    if (source_ == 0) return;
    playing_ = false;
    paused_ = false;
    needsFill_ = false;
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    playedMs_ = 0.0f;
    msSinceBuffer_ = 0.0f;
    for (s32& frames : bufferFrames_) frames = 0;
}

void StreamedSound::setPaused(bool paused) {
    std::lock_guard<Mutex> guard(driver_->getStreamLock());
    paused_ = paused;
    if (source_ == 0) return;
    if (paused) {
        alSourcePause(source_);
    } else if (playing_) {
        alSourcePlay(source_);
    }
}

void StreamedSound::setVolume(f32 volume) {
    std::lock_guard<Mutex> guard(driver_->getStreamLock());
    volume_ = volume;
    if (source_ != 0) alSourcef(source_, AL_GAIN, volume_);
}

void StreamedSound::setLooping(bool looping) {
    std::lock_guard<Mutex> guard(driver_->getStreamLock());
    // Takes effect at the next readChunk(). Chunks already queued are unchanged, up to 2 seconds
    // of them at 44,100 Hz.
    looping_ = looping;
}

s32 StreamedSound::readChunk() {
    u8* out = staging_.get();
    const s32 frameBytes = decoder_->getFrameBytes();
    s32 frames = decoder_->read(out, chunkFrames_);
    // A looping sound goes on from its start in the same chunk, so the queue
    // never holds a short buffer at the seam.
    while (frames < chunkFrames_ && looping_) {
        if (!decoder_->rewind()) break;
        // With 5,000 frames left, the first read gives 5,000 and this one asks for 17,050, written
        // behind them. A sound shorter than a chunk goes round several times.
        const s32 more = decoder_->read(out + static_cast<s64>(frames) * frameBytes, chunkFrames_ - frames);
        // Without this a decoder that yields nothing after a rewind would loop forever.
        if (more <= 0) break;
        frames += more;
    }
    lastChunkFrames_ = frames;
    return frames;
}

s32 StreamedSound::slotOf(ALuint buffer) const {
    for (u32 i = 0; i < kStreamBufferCount; ++i) {
        if (buffers_[i] == buffer) return static_cast<s32>(i);
    }
    return -1;
}

bool StreamedSound::fillBuffer(ALuint buffer) {
    const s32 slot = slotOf(buffer);
    if (buffer == 0 || slot < 0) return false;
    const s32 frames = readChunk();
    if (frames <= 0) return false;
    alBufferData(buffer, format_, staging_.get(), frames * decoder_->getFrameBytes(), decoder_->getSampleRate());
    alSourceQueueBuffers(source_, 1, &buffer);
    // Kept per slot because the last chunk may be short; refill() turns this count into played
    // time.
    bufferFrames_[slot] = frames;
    queuedFrameTotal_ += frames;
    return true;
}

void StreamedSound::refill(u32 elapsedMs) {
    if (source_ == 0 || !decoder_) return;
    if (needsFill_) {
        needsFill_ = false;
        if (!staging_) {
            staging_ = std::make_unique<u8[]>(static_cast<size_t>(chunkFrames_) * decoder_->getFrameBytes());
        }
        queuedFrameTotal_ = 0;
        // Stops at the first empty read, so a short sound uses fewer buffers: 30,000 frames fill
        // one with 22,050 and a second with 7,950.
        for (ALuint buffer : buffers_) {
            if (!fillBuffer(buffer)) break;
        }
        if (!paused_) alSourcePlay(source_);
        return;
    }
    if (!paused_) msSinceBuffer_ += static_cast<f32>(elapsedMs);

    ALint state = 0;
    ALint processed = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    bool refilled = false;
    if (processed > 0) {
        // The finished buffers are now counted by their frames, so the time estimated for them is
        // dropped rather than added twice.
        msSinceBuffer_ = 0.0f;
        for (ALint i = 0; i < processed; ++i) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source_, 1, &buffer);
            // The position moves by what this buffer actually held.
            const s32 slot = slotOf(buffer);
            if (slot >= 0) {
                playedMs_ += static_cast<f32>(static_cast<f64>(bufferFrames_[slot]) * 1000.0 /
                                              decoder_->getSampleRate());
                bufferFrames_[slot] = 0;
            }
            if (fillBuffer(buffer)) {
                if (!refilled && state == AL_STOPPED) alSourcePlay(source_);
                refilled = true;
            }
        }
    }
    ALint queued = 0;
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    // An empty queue with nothing added means the decoder has run out and the last chunk has been
    // heard. While chunks remain queued, playing_ stays set so the tail plays out.
    if (!refilled && queued == 0) playing_ = false;

    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING && state != AL_PAUSED && queued == 0 && !playing_) stopLocked();
}

}  // namespace kyr
