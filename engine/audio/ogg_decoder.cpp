// Ogg Vorbis decoding over the engine's input files.
#include "engine/audio/ogg_decoder.h"

#include "engine/core/logger.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <limits>

namespace kyr {

// Defined here so that the header needs no vorbisfile include; the braces zero the structure
// before it is opened.
struct OggDecoder::State {
    OggVorbis_File vf{};
};

namespace {

ov_callbacks fileCallbacks() {
    ov_callbacks callbacks;
    callbacks.read_func = &OggDecoder::readCallback;
    // The lambda adapts the signature: ogg_int64_t and s64 may be different types of the same
    // width, and then the function pointers would not match.
    callbacks.seek_func = [](void* source, ogg_int64_t offset, int whence) {
        return OggDecoder::seekCallback(source, static_cast<s64>(offset), whence);
    };
    callbacks.close_func = &OggDecoder::closeCallback;
    callbacks.tell_func = &OggDecoder::tellCallback;
    return callbacks;
}

// None marks a channel count that is not played; the constructor turns it into a failed open.
s32 sampleTypeForChannels(int channels) {
    if (channels == 1) return SoundSampleType::Mono16;
    if (channels == 2) return SoundSampleType::Stereo16;
    return SoundSampleType::None;
}

}  // namespace

size_t OggDecoder::readCallback(void* buffer, size_t size, size_t count, void* source) {
    IInputFile* file = static_cast<IInputFile*>(source);
    if (!file || !buffer || size == 0) return 0;
    const u64 wanted = static_cast<u64>(size) * count;
    // The file takes a signed 32-bit count, so a larger request is cut to that maximum and
    // answered with a short read.
    const s32 bytes = wanted > static_cast<u64>(std::numeric_limits<s32>::max())
                          ? std::numeric_limits<s32>::max()
                          : static_cast<s32>(wanted);
    const s32 got = file->read(buffer, bytes);
    // A failed read becomes 0, since the unsigned result cannot carry a negative value.
    return got > 0 ? static_cast<size_t>(got) : 0;
}

// vorbisfile takes 0 as success and -1 as failure.
int OggDecoder::seekCallback(void* source, s64 offset, int whence) {
    IInputFile* file = static_cast<IInputFile*>(source);
    if (!file) return -1;
    // Worked out in 64 bits so that position plus offset cannot wrap before the range check. In a
    // file of 1000 bytes, SEEK_END with -100 gives 900; a target of 1000, the end itself, is
    // accepted, while 1001 and -1 are refused.
    s64 target;
    switch (whence) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = static_cast<s64>(file->getPos()) + offset;
            break;
        case SEEK_END:
            target = static_cast<s64>(file->getSize()) + offset;
            break;
        default:
            return -1;
    }
    if (target < 0 || target > file->getSize()) return -1;
    return file->seek(static_cast<s32>(target)) ? 0 : -1;
}

// The decoder owns the file and releases it itself.
int OggDecoder::closeCallback(void*) { return 0; }

long OggDecoder::tellCallback(void* source) {
    IInputFile* file = static_cast<IInputFile*>(source);
    return file ? static_cast<long>(file->getPos()) : -1;
}

// A decoder is usable only if its frame count ends above zero; each failure leaves open_ false,
// and OggLoader::createDecoder tests the count. vorbisfile keeps the bare file pointer, which
// file_ holds alive.
OggDecoder::OggDecoder(IInputFile* file)
    : file_(RefHandle<IInputFile>::share(file)), state_(std::make_unique<State>()) {
    if (!file) return;
    // After a failed open there is nothing to clear, so open_ stays false and the destructor skips
    // ov_clear.
    if (ov_open_callbacks(file, &state_->vf, nullptr, 0, fileCallbacks()) != 0) return;
    open_ = true;
    const vorbis_info* info = ov_info(&state_->vf, -1);
    if (info) {
        sampleRate_ = static_cast<s32>(info->rate);
        channels_ = info->channels;
        sampleType_ = sampleTypeForChannels(info->channels);
    }
    if (sampleType_ != SoundSampleType::None && sampleRate_ > 0) {
        const ogg_int64_t total = ov_pcm_total(&state_->vf, -1);
        // Frame counts are s32 in the engine. vorbisfile answers with a negative total when it
        // cannot tell the length, and that is refused along with zero.
        if (total > 0 && total <= std::numeric_limits<s32>::max()) {
            frames_ = static_cast<s32>(total);
        } else {
            getLogger()->writeString(stringc("OGG file ") + soundNameFromFile(*file).c_str() +
                                         ": the length is unknown or out of range",
                                     2);
        }
    } else {
        getLogger()->writeString(
            stringc("OGG file ") + soundNameFromFile(*file).c_str() + ": only mono and stereo are played", 2);
    }
    if (frames_ > 0) {
        name_ = soundNameFromFile(*file);
    } else {
        frames_ = 0;
        // Dropping open_ along with the clear keeps the destructor from clearing the same state
        // twice.
        open_ = false;
        ov_clear(&state_->vf);
    }
}

// The body runs before the members are destroyed, so the file is still there while vorbisfile
// shuts down.
OggDecoder::~OggDecoder() {
    if (open_) ov_clear(&state_->vf);
}

bool OggDecoder::rewind() { return open_ && ov_pcm_seek(&state_->vf, 0) == 0; }

// Returns whole frames, fewer than asked at the end of the stream and 0 when closed or given
// nothing to fill.
s32 OggDecoder::read(void* destination, s32 frames) {
    if (!open_ || !destination || frames <= 0) return 0;
    const s64 frameBytes = getFrameBytes();
    const s64 wanted = frameBytes * frames;
    char* out = static_cast<char*>(destination);
    s64 filled = 0;
    // ov_read hands out at most about one packet per call, so it is repeated until the request is
    // full. Zero means the end and a negative value an error; either stops the loop, and what was
    // decoded so far still counts.
    while (filled < wanted) {
        const s64 room = wanted - filled;
        const int ask = room > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                               : static_cast<int>(room);
        int section = 0;
        // The arguments ask for little-endian, two-byte, signed samples, matching the 16-bit
        // sample types.
        const long got = ov_read(&state_->vf, out + filled, ask, 0, 2, 1, &section);
        if (got <= 0) break;
        filled += got;
    }
    // Bytes back to frames: at 4 bytes a frame, 4096 bytes filled are 1024 frames.
    return static_cast<s32>(filled / frameBytes);
}

bool OggLoader::matchesExtension(const stringw& extension) const { return extension == u"ogg"; }

// Opens the stream just far enough to parse its headers, then clears it. The file stays open,
// because closeCallback does nothing, but its position has moved.
bool OggLoader::probe(IInputFile* file) {
    if (!file) return false;
    OggVorbis_File vf{};
    if (ov_open_callbacks(file, &vf, nullptr, 0, fileCallbacks()) != 0) return false;
    const bool known = ov_info(&vf, -1) != nullptr;
    ov_clear(&vf);
    return known;
}

RefHandle<SoundDecoder> OggLoader::createDecoder(IInputFile* file, const ResourceKey&) {
    RefHandle<OggDecoder> decoder = makeRef<OggDecoder>(file);
    // Zero frames is the constructor's sign of failure; returning null here releases the decoder
    // with the handle.
    if (decoder->getFrames() == 0) return nullptr;
    return decoder;
}

}  // namespace kyr
