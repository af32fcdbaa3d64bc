// The sounds the OpenAL driver makes: whole sounds in one shared buffer, and
// streamed sounds that keep four buffers queued from their decoder.
#pragma once

#include "engine/audio/openal_driver.h"
#include "engine/audio/sound_decoder.h"
#include "engine/audio/sound_source.h"

#include <memory>

namespace kyr {

// A whole decoded sound is never larger than this; bigger ones are refused
// rather than allocated.
inline constexpr u64 kMaxStaticSoundBytes = 256ull * 1024 * 1024;
// Frames per streaming chunk, and the chunks queued per streamed sound.
inline constexpr s32 kStreamChunkFrames = 22050;
inline constexpr u32 kStreamBufferCount = 4;

// OpenAL's format for a SoundSampleType, or 0.
[[nodiscard]] ALenum openALFormat(s32 sampleType);

// A decoder's whole PCM in one block.
class SoundSampleData : public virtual RefCounted {
public:
    // Reads every frame; hasData() tells whether that worked.
    explicit SoundSampleData(SoundDecoder* decoder);

    SoundSampleData(const SoundSampleData&) = delete;
    SoundSampleData& operator=(const SoundSampleData&) = delete;

    [[nodiscard]] bool hasData() const { return data_ != nullptr; }
    [[nodiscard]] const stringc& getName() const { return name_; }
    [[nodiscard]] s32 getChannels() const { return channels_; }
    [[nodiscard]] s32 getSampleRate() const { return sampleRate_; }
    [[nodiscard]] s32 getSampleType() const { return sampleType_; }
    [[nodiscard]] s32 getFrames() const { return frames_; }
    [[nodiscard]] u8* getData() const { return data_.get(); }
    [[nodiscard]] s64 getByteCount() const {
        return static_cast<s64>(frames_) * bytesPerSample(sampleType_) * channels_;
    }

protected:
    ~SoundSampleData() override = default;

private:
    stringc name_;
    s32 channels_ = 0;
    s32 sampleRate_ = 0;
    s32 sampleType_ = SoundSampleType::None;
    s32 frames_ = 0;
    std::unique_ptr<u8[]> data_;
};

// One pooled OpenAL buffer holding a whole sound.
class SoundBuffer : public virtual RefCounted {
public:
    SoundBuffer(COpenALAudioDriver* driver, SoundSampleData* data);

    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // 0 when no buffer could be had or the upload failed: nothing sounds.
    [[nodiscard]] ALuint getBufferId() const { return buffer_; }

protected:
    ~SoundBuffer() override;

private:
    RefHandle<COpenALAudioDriver> driver_;
    ALuint buffer_ = 0;
    // Kept while the library reads the memory in place.
    RefHandle<SoundSampleData> data_;
};

class StaticSound : public SoundSource {
public:
    StaticSound(COpenALAudioDriver* driver, SoundBuffer* buffer, const ResourceKey& key);

    StaticSound(const StaticSound&) = delete;
    StaticSound& operator=(const StaticSound&) = delete;

    RefHandle<Resource> clone() const override;
    s32 getState() override;
    bool play() override;
    void stop() override;
    void setPaused(bool paused) override;
    f32 getVolume() const override { return volume_; }
    void setVolume(f32 volume) override;
    bool getLooping() const override { return looping_; }
    void setLooping(bool looping) override;

    [[nodiscard]] ALuint getSourceId() const { return source_; }
    [[nodiscard]] SoundBuffer* getBuffer() const { return buffer_.get(); }

protected:
    ~StaticSound() override;

private:
    RefHandle<COpenALAudioDriver> driver_;
    RefHandle<SoundBuffer> buffer_;
    ALuint source_ = 0;
    f32 volume_ = 1.0f;
    bool looping_ = false;
    f32 position_[3] = {0.0f, 0.0f, 0.0f};
};

// Every operation takes the driver's stream lock, so that the main thread
// and the streaming thread never work on the sound at the same time.
class StreamedSound : public SoundSource {
public:
    StreamedSound(COpenALAudioDriver* driver, SoundDecoder* decoder, const ResourceKey& key);

    StreamedSound(const StreamedSound&) = delete;
    StreamedSound& operator=(const StreamedSound&) = delete;

    RefHandle<Resource> clone() const override;
    s32 getState() override;
    f32 getPlayPosition() override;
    bool play() override;
    void stop() override;
    void setPaused(bool paused) override;
    f32 getVolume() const override { return volume_; }
    void setVolume(f32 volume) override;
    bool getLooping() const override { return looping_; }
    void setLooping(bool looping) override;

    // One refill, run by the driver with the stream lock held.
    void refill(u32 elapsedMs);

    [[nodiscard]] bool isPlayingFlagSet() const { return playing_; }
    [[nodiscard]] bool hasBuffers() const { return buffers_[0] != 0; }
    [[nodiscard]] ALuint getSourceId() const { return source_; }
    // Frames handed to OpenAL since the last play (for tests and tools).
    [[nodiscard]] s64 getQueuedFrameTotal() const { return queuedFrameTotal_; }

protected:
    ~StreamedSound() override;

private:
    // Reads up to a chunk into the staging block, continuing from the start
    // when looping; the frames read.
    s32 readChunk();
    // Fills the buffer with a chunk and queues it; false when no frame came.
    bool fillBuffer(ALuint buffer);
    void stopLocked();
    s32 slotOf(ALuint buffer) const;

    RefHandle<COpenALAudioDriver> driver_;
    bool registered_ = false;
    ALuint source_ = 0;
    ALenum format_ = 0;
    ALuint buffers_[kStreamBufferCount] = {};
    // Frames each buffer held when it was queued, by slot.
    s32 bufferFrames_[kStreamBufferCount] = {};
    RefHandle<SoundDecoder> decoder_;
    std::unique_ptr<u8[]> staging_;
    s32 lastChunkFrames_ = 0;
    s32 chunkFrames_ = kStreamChunkFrames;
    f32 volume_ = 1.0f;
    bool looping_ = false;
    bool playing_ = false;
    bool paused_ = false;
    bool needsFill_ = false;
    f32 playedMs_ = 0.0f;
    f32 msSinceBuffer_ = 0.0f;
    s64 queuedFrameTotal_ = 0;
};

}  // namespace kyr
