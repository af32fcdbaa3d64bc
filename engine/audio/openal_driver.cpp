// OpenAL start-up, the object pools, the streamed-sound lists and the
// streaming pass.
#include "engine/audio/openal_driver.h"

#include "engine/audio/openal_sounds.h"
#include "engine/core/logger.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kyr {

// ---- StreamThread ----------------------------------------------------------

StreamThread::~StreamThread() { join(); }

// The new thread records its own id before applying the priority and entering run. After a join
// the object may be started again.
bool StreamThread::start() {
    if (thread_.joinable()) return false;
    try {
        thread_ = std::thread([this]() {
            nativeId_ = static_cast<long>(::syscall(SYS_gettid));
            applyPriority();
            run();
        });
    } catch (const std::system_error&) {
        getLogger()->writeText("Failed to create thread.", 3);
        return false;
    }
    return true;
}

void StreamThread::setPriority(s32 priority) {
    // Stored before it is applied, while the thread publishes its id before it reads the priority.
    // Whichever side comes second sees both values, so a change made during start-up is not lost.
    priority_ = priority;
    applyPriority();
}

// Linux gives each thread its own nice value: lowest is the weakest claim on
// the processor, highest asks for more, which needs privileges and may be
// refused (the thread then keeps running as it is).
void StreamThread::applyPriority() {
    const long id = nativeId_.load();
    // No id yet, or no longer: the thread applies the stored priority itself once it starts.
    if (id == 0) return;
    const s32 priority = priority_.load();
    // The enum values are not nice values: Lowest (1) becomes 19, Highest (2) becomes -10 and
    // anything else 0.
    const int nice = priority == Lowest ? 19 : priority == Highest ? -10 : 0;
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(id), nice);
}

// May be called repeatedly, as the driver's destructor and the thread's own destructors do: once
// joined, the thread is no longer joinable. Clearing the id stops a later setPriority from
// reaching another thread that was given the same number.
void StreamThread::join() {
    if (thread_.joinable()) thread_.join();
    nativeId_ = 0;
}

// valid_ is looked at once per round, so shutting down waits for at most the current pass and one
// sleep of 30 ms.
void COpenALAudioDriver::Thread::run() {
    while (driver_.valid_.load()) {
        driver_.update(kStreamingIntervalMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(kStreamingIntervalMs));
    }
}

// ---- Start-up and shut-down ------------------------------------------------

namespace {

constexpr const char* kSoftwareDeviceName = "Generic Software";

// Whether the system lists an output device of that name. The list is a
// run of NUL-terminated names ended by an empty one.
bool namedDeviceExists(const char* name) {
    // With the extension the fuller list of outputs is searched, otherwise the basic device list.
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
    const ALCchar* list = alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    if (!list) return false;
    // Each step skips a name and its terminator: a name of 16 characters moves the pointer on by
    // 17, and landing on a zero ends the list.
    for (const ALCchar* entry = list; *entry; entry += std::strlen(entry) + 1) {
        if (std::strcmp(entry, name) == 0) return true;
    }
    return false;
}

}  // namespace

// Makes no OpenAL call; startUp does that work. The thread object only stores the reference to
// this driver, so passing it during construction is fine.
COpenALAudioDriver::COpenALAudioDriver(u32 threadOption, CFileSystem* fileSystem, CSoundLoaderManager* loaders)
    : CNullAudioDriver(fileSystem, loaders),
      thread_(*this),
      threadOption_(threadOption != 0),
      sourceLock_(makeRef<Mutex>()),
      bufferLock_(makeRef<Mutex>()),
      newLock_(makeRef<Mutex>()),
      activeLock_(makeRef<Mutex>()) {}

RefHandle<COpenALAudioDriver> COpenALAudioDriver::create(u32 threadOption, CFileSystem* fileSystem,
                                                         CSoundLoaderManager* loaders) {
    // A named software mixer is asked for first; where there is none the
    // default device serves. A system that has no device of that name at
    // all (OpenAL Soft names its devices otherwise) is the usual case, not
    // a failure worth an error line on every start.
    ALCdevice* device = namedDeviceExists(kSoftwareDeviceName) ? alcOpenDevice(kSoftwareDeviceName) : nullptr;
    if (!device) {
        // Asked again to tell a device that is listed but would not open, which is logged, from
        // one that is simply absent.
        if (namedDeviceExists(kSoftwareDeviceName)) {
            getLogger()->writeText("Failed to open the OpenAL \"Generic Software\" audio device", 3);
        }
        device = alcOpenDevice(nullptr);
        if (!device) {
            getLogger()->writeText("Failed to open the OpenAL best audio device", 3);
            return nullptr;
        }
    }
    return createOnDevice(device, nullptr, threadOption, fileSystem, loaders);
}

RefHandle<COpenALAudioDriver> COpenALAudioDriver::createOnDevice(ALCdevice* device, const ALCint* contextAttributes,
                                                                 u32 threadOption, CFileSystem* fileSystem,
                                                                 CSoundLoaderManager* loaders) {
    if (!device) return nullptr;
    // The constructor is protected, so the object is made here and its first reference adopted.
    RefHandle<COpenALAudioDriver> driver =
        RefHandle<COpenALAudioDriver>::adopt(new COpenALAudioDriver(threadOption, fileSystem, loaders));
    // On failure the handle drops the driver, and its destructor releases whatever startUp had got
    // hold of.
    if (!driver->startUp(device, contextAttributes)) return nullptr;
    return driver;
}

bool COpenALAudioDriver::startUp(ALCdevice* device, const ALCint* contextAttributes) {
    device_ = device;
    context_ = alcCreateContext(device_, contextAttributes);
    if (!context_) {
        alcCloseDevice(device_);
        // Cleared so that the destructor does not close the device a second time.
        device_ = nullptr;
        getLogger()->writeText("Failed to create the OpenAL audio context", 3);
        return false;
    }
    // Must come before the thread starts, since run leaves its loop as soon as it finds valid_
    // false.
    valid_ = true;
    // Null where the implementation lacks the extension; hasStaticBufferExtension reports exactly
    // that.
    bufferDataStatic_ = reinterpret_cast<BufferDataStaticFn>(alcGetProcAddress(device_, "alBufferDataStatic"));
    mixerOutputRate_ = alcGetProcAddress(device_, "alcMacOSXMixerOutputRate");
    active_ = alcMakeContextCurrent(context_) == ALC_TRUE;

    if (threadOption_) {
        if (!thread_.start()) {
            // The context and device are left for the destructor, which runs when createOnDevice
            // drops the driver.
            valid_ = false;
            getLogger()->writeText("Failed to create the OpenAL update thread", 3);
            return false;
        }
        thread_.setPriority(StreamThread::Lowest);
    }

    (void)alGetError();
    // The error state was cleared just above, so an older error is not blamed on the first source.
    // The loop stops at the first refusal without failing start-up: if only 32 sources can be had,
    // the pool holds 32.
    for (u32 i = 0; i < kMaxOpenALSources; ++i) {
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR || source == 0) break;
        // The full list keeps each id for the destructor, even while a sound has it; the free list
        // holds only those not handed out.
        allSources_.push_back(source);
        freeSources_.push_back(source);
    }
    for (u32 i = 0; i < kMaxOpenALBuffers; ++i) {
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR || buffer == 0) break;
        allBuffers_.push_back(buffer);
        freeBuffers_.push_back(buffer);
    }
    return true;
}

// The order matters. The thread is joined first, so no pass runs while the lists and the context
// go away. Sources are stopped and emptied because OpenAL refuses to delete a buffer that is still
// attached to one. The context is released as current before it is destroyed, and the device
// closes last, once it has no context.
COpenALAudioDriver::~COpenALAudioDriver() {
    valid_ = false;
    thread_.join();
    if (context_) {
        // setActive(false) may have left no current context, and the calls below need one.
        alcMakeContextCurrent(context_);
        for (ALuint source : allSources_) {
            alSourceStop(source);
            alSourcei(source, AL_BUFFER, 0);
        }
        if (!allSources_.empty()) alDeleteSources(static_cast<ALsizei>(allSources_.size()), allSources_.pointer());
        if (!allBuffers_.empty()) alDeleteBuffers(static_cast<ALsizei>(allBuffers_.size()), allBuffers_.pointer());
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
}

// active_ turns true only once the context really became current; if that fails, it keeps its
// former value. Without a context the call does nothing.
void COpenALAudioDriver::setActive(bool active) {
    if (!context_) return;
    if (active) {
        if (alcMakeContextCurrent(context_) == ALC_TRUE) {
            alcProcessContext(context_);
            active_ = true;
        }
    } else {
        alcMakeContextCurrent(nullptr);
        alcSuspendContext(context_);
        active_ = false;
    }
}

// Builds a text of several lines separated by carriage returns. For a device called X, without the
// enumeration extension, it is "OpenAL\r Device: X\r".
stringc COpenALAudioDriver::getName() const {
    stringc name("OpenAL\r");
    name = name + " Device: ";
    const ALCchar* specifier = device_ ? alcGetString(device_, ALC_DEVICE_SPECIFIER) : nullptr;
    if (specifier) name = name + specifier;
    name = name + "\r";
    if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT") == ALC_TRUE) {
        name = name + " Available devices: ";
        const ALCchar* list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
        if (!list || !*list) {
            name = name + "none";
        } else {
            // A run of texts, each closed by a zero, the last by two.
            for (const ALCchar* p = list; *p; p += std::char_traits<char>::length(p) + 1) {
                name = name + p + " ";
            }
        }
        name = name + "\r";
    }
    return name;
}

bool COpenALAudioDriver::onUpdateEvent(CEventSystemFlowUpdate* event) {
    // With the streaming thread on, the event is ignored, so the passes come from one place only.
    if (!threadOption_ && event) update(event->elapsedMs);
    return false;
}

// ---- Sounds ----------------------------------------------------------------

RefHandle<SoundSource> COpenALAudioDriver::createSound(IInputFile* file, const ResourceKey& key) {
    // A driver that is not started up or has no loaders makes no sounds.
    if (!valid_ || !file || !loaders_) return nullptr;
    RefHandle<SoundDecoder> decoder = loaders_->createDecoder(file, key);
    if (!decoder || decoder->getFrames() == 0) return nullptr;
    // Multiplied in 64 bits so that a long file cannot wrap to a small size. At two bytes a
    // sample, one second of 44100 Hz stereo is 2 * 2 * 44100 = 176400 bytes, under the default
    // threshold of 262144, and loads whole; two seconds are 352800 and stream.
    const u64 decodedBytes = static_cast<u64>(bytesPerSample(decoder->getSampleType())) *
                             static_cast<u64>(decoder->getChannels()) * static_cast<u64>(decoder->getFrames());
    // A size equal to the threshold still loads whole.
    if (decodedBytes > streamingThreshold_) {
        return makeRef<StreamedSound>(this, decoder.get(), key);
    }
    RefHandle<SoundSampleData> data = makeRef<SoundSampleData>(decoder.get());
    // Whole decoding can fail even though the decoder reported frames; no buffer is made then.
    if (!data->hasData()) return nullptr;
    RefHandle<SoundBuffer> buffer = makeRef<SoundBuffer>(this, data.get());
    return makeRef<StaticSound>(this, buffer.get(), key);
}

// ---- Pools -----------------------------------------------------------------

ALuint COpenALAudioDriver::takeSource() {
    std::lock_guard<Mutex> guard(*sourceLock_);
    if (freeSources_.empty()) return 0;
    // Taken from the end, so the erase has no later entries to shift.
    const ALuint source = freeSources_[freeSources_.size() - 1];
    freeSources_.erase(freeSources_.size() - 1);
    return source;
}

void COpenALAudioDriver::returnSource(ALuint source) {
    // 0 is what takeSource gives when the pool is empty, so that result can be handed back
    // unchecked. Other ids are not checked for duplicates: a caller returns each one once.
    if (source == 0) return;
    std::lock_guard<Mutex> guard(*sourceLock_);
    freeSources_.push_back(source);
}

bool COpenALAudioDriver::takeBuffers(ALuint* out, u32 count) {
    std::lock_guard<Mutex> guard(*bufferLock_);
    // Tested before anything is taken, so a failure leaves both the pool and out untouched.
    if (freeBuffers_.size() < count) return false;
    for (u32 i = 0; i < count; ++i) {
        out[i] = freeBuffers_[freeBuffers_.size() - 1];
        freeBuffers_.erase(freeBuffers_.size() - 1);
    }
    return true;
}

void COpenALAudioDriver::returnBuffers(const ALuint* buffers, u32 count) {
    std::lock_guard<Mutex> guard(*bufferLock_);
    for (u32 i = 0; i < count; ++i) {
        // Zero entries are skipped, so an array with unused slots can be returned whole.
        if (buffers[i] != 0) freeBuffers_.push_back(buffers[i]);
    }
}

u32 COpenALAudioDriver::getFreeSourceCount() {
    std::lock_guard<Mutex> guard(*sourceLock_);
    return freeSources_.size();
}

u32 COpenALAudioDriver::getFreeBufferCount() {
    std::lock_guard<Mutex> guard(*bufferLock_);
    return freeBuffers_.size();
}

// ---- Streamed-sound lists ----------------------------------------------------

namespace {

// Takes the first entry of sound out by moving the last entry into its place.
void removeUnordered(array<StreamedSound*>& list, StreamedSound* sound) {
    // Order is not kept: removing A from A, B, C leaves C, B. If sound is the last entry it is
    // copied onto itself and then erased; if it is absent, nothing changes.
    for (u32 i = 0; i < list.size(); ++i) {
        if (list[i] == sound) {
            list[i] = list[list.size() - 1];
            list.erase(list.size() - 1);
            return;
        }
    }
}

}  // namespace

// The sound waits here until the next pass moves it to the active list, and is not refilled before
// that. The lists hold bare pointers, so a sound has to be taken out with removeSound before it is
// destroyed.
void COpenALAudioDriver::addNewSound(StreamedSound* sound) {
    std::lock_guard<Mutex> guard(*newLock_);
    newSounds_.push_back(sound);
}

// Searches the new list first, the direction in which update moves sounds: one moved in the
// meantime is then found in the active list. Since refills run under activeLock_, the call waits
// for one in progress, and no later pass refills the sound.
void COpenALAudioDriver::removeSound(StreamedSound* sound) {
    {
        std::lock_guard<Mutex> guard(*newLock_);
        removeUnordered(newSounds_, sound);
    }
    std::lock_guard<Mutex> guard(*activeLock_);
    removeUnordered(activeSounds_, sound);
}

// Sounds still waiting in the new list are not counted.
u32 COpenALAudioDriver::getActiveSoundCount() {
    std::lock_guard<Mutex> guard(*activeLock_);
    return activeSounds_.size();
}

// The caller holds activeLock_. Only addresses are compared, so a pointer to a sound that is
// already gone may be passed.
bool COpenALAudioDriver::isActiveSound(StreamedSound* sound) const {
    for (StreamedSound* s : activeSounds_) {
        if (s == sound) return true;
    }
    return false;
}

void COpenALAudioDriver::update(u32 elapsedMs) {
    {
        // Both locks are held across the move, so another thread holding them never finds a sound
        // missing from both lists. They are taken new before active.
        std::lock_guard<Mutex> newGuard(*newLock_);
        std::lock_guard<Mutex> activeGuard(*activeLock_);
        for (StreamedSound* sound : newSounds_) activeSounds_.push_back(sound);
        newSounds_.clear();
    }
    // The pass walks a copy because the lock is let go between sounds, and a removal meanwhile
    // moves the last entry forward, which could make a walk over the live list miss it.
    array<StreamedSound*> snapshot;
    {
        std::lock_guard<Mutex> guard(*activeLock_);
        snapshot = activeSounds_;
    }
    for (StreamedSound* sound : snapshot) {
        // Locked per sound rather than for the whole pass, so other threads can get in between
        // refills. The membership test comes before the pointer is used, and the lock stays held
        // through refill so that the sound cannot be removed halfway.
        std::lock_guard<Mutex> guard(*activeLock_);
        // A sound destroyed since the snapshot has left the active list.
        if (isActiveSound(sound) && sound->isPlayingFlagSet()) sound->refill(elapsedMs);
    }
}

}  // namespace kyr
