// The OpenAL audio driver: one device and context, pools of sources and
// buffers made at start-up, static sounds (decoded whole into one buffer) and
// streamed sounds (decoded a chunk at a time into four queued buffers) that a
// streaming thread refills every 30 ms, or the update events when the thread
// is off.
#pragma once

#include "engine/audio/null_audio_driver.h"
#include "engine/core/array.h"
#include "engine/core/mutex.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <thread>

namespace kyr {

class StreamedSound;

// Pool sizes: no more OpenAL objects than these are made, all at start-up.
inline constexpr u32 kMaxOpenALSources = 64;
inline constexpr u32 kMaxOpenALBuffers = 512;
// How often the streaming thread refills, in milliseconds.
inline constexpr u32 kStreamingIntervalMs = 30;

// A thread that runs a virtual body once.
class StreamThread {
public:
    enum Priority : s32 { Normal = 0, Lowest = 1, Highest = 2 };

    StreamThread() = default;
    StreamThread(const StreamThread&) = delete;
    StreamThread& operator=(const StreamThread&) = delete;
    // Joins a running thread.
    virtual ~StreamThread();

    // False when a thread exists already or cannot be made.
    [[nodiscard]] bool start();
    // Applied at once when the thread exists, else when it starts.
    void setPriority(s32 priority);
    [[nodiscard]] s32 getPriority() const { return priority_.load(); }
    // Waits for the thread without limit.
    void join();

protected:
    virtual void run() = 0;

private:
    void applyPriority();

    std::thread thread_;
    // Set by the thread itself once it runs; the priority may be changed
    // from the starting thread meanwhile.
    std::atomic<long> nativeId_{0};
    std::atomic<s32> priority_{Normal};
};

class COpenALAudioDriver : public CNullAudioDriver {
public:
    // Opens the default device; null after a logged failure (the caller then
    // falls back to the null driver). threadOption non-zero starts the
    // streaming thread.
    [[nodiscard]] static RefHandle<COpenALAudioDriver> create(u32 threadOption, CFileSystem* fileSystem,
                                                              CSoundLoaderManager* loaders);
    // The same start-up over a device the caller opened (a loopback device,
    // whose context needs the rendering format as attributes). The driver
    // owns the device from then on, and closes it on failure too.
    [[nodiscard]] static RefHandle<COpenALAudioDriver> createOnDevice(ALCdevice* device,
                                                                      const ALCint* contextAttributes,
                                                                      u32 threadOption, CFileSystem* fileSystem,
                                                                      CSoundLoaderManager* loaders);

    void setActive(bool active) override;
    bool isActive() const override { return active_; }
    RefHandle<SoundSource> createSound(IInputFile* file, const ResourceKey& key) override;
    stringc getName() const override;
    bool onUpdateEvent(CEventSystemFlowUpdate* event) override;

    // One streaming pass over the registered streamed sounds.
    void update(u32 elapsedMs);

    // The pools. takeSource gives 0 when none is free; takeBuffers gives all
    // count ids or none.
    [[nodiscard]] ALuint takeSource();
    void returnSource(ALuint source);
    [[nodiscard]] bool takeBuffers(ALuint* out, u32 count);
    void returnBuffers(const ALuint* buffers, u32 count);
    [[nodiscard]] u32 getFreeSourceCount();
    [[nodiscard]] u32 getFreeBufferCount();
    [[nodiscard]] u32 getSourceCount() const { return allSources_.size(); }
    [[nodiscard]] u32 getBufferCount() const { return allBuffers_.size(); }

    // The streamed-sound lists.
    void addNewSound(StreamedSound* sound);
    void removeSound(StreamedSound* sound);
    [[nodiscard]] u32 getActiveSoundCount();
    // Guards the active list and every streamed sound's state.
    [[nodiscard]] Mutex& getStreamLock() { return *activeLock_; }

    [[nodiscard]] ALCdevice* getALDevice() const { return device_; }
    [[nodiscard]] bool hasStaticBufferExtension() const { return bufferDataStatic_ != nullptr; }
    using BufferDataStaticFn = void (*)(ALint, ALenum, ALvoid*, ALsizei, ALsizei);
    [[nodiscard]] BufferDataStaticFn getBufferDataStatic() const { return bufferDataStatic_; }
    [[nodiscard]] bool isThreadRunning() const { return threadOption_ && valid_; }

protected:
    COpenALAudioDriver(u32 threadOption, CFileSystem* fileSystem, CSoundLoaderManager* loaders);
    ~COpenALAudioDriver() override;

private:
    class Thread : public StreamThread {
    public:
        explicit Thread(COpenALAudioDriver& driver) : driver_(driver) {}
        ~Thread() override { join(); }

    protected:
        void run() override;

    private:
        COpenALAudioDriver& driver_;
    };

    [[nodiscard]] bool startUp(ALCdevice* device, const ALCint* contextAttributes);
    [[nodiscard]] bool isActiveSound(StreamedSound* sound) const;

    Thread thread_;
    std::atomic<bool> valid_{false};
    bool active_ = false;
    bool threadOption_;
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    RefHandle<Mutex> sourceLock_;
    array<ALuint> freeSources_;
    array<ALuint> allSources_;
    RefHandle<Mutex> bufferLock_;
    array<ALuint> freeBuffers_;
    array<ALuint> allBuffers_;
    array<StreamedSound*> activeSounds_;
    array<StreamedSound*> newSounds_;
    RefHandle<Mutex> newLock_;
    RefHandle<Mutex> activeLock_;
    BufferDataStaticFn bufferDataStatic_ = nullptr;
    void* mixerOutputRate_ = nullptr;
};

}  // namespace kyr
