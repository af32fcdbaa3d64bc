// RIFF WAVE reading and writing.
#include "engine/audio/wav_decoder.h"

#include "engine/core/logger.h"

#include <cstring>
#include <limits>

namespace kyr {

namespace {

// Reads and writes WAV files through little-endian byte helpers that do not depend on the host's
// byte order. WavHeader::parse walks the chunks and records the format and the place of the
// samples; WavDecoder checks that result, limits it to the real file size and then serves whole
// frames from the file's current position. WavLoader wraps both for the loader manager, taking a
// decoder with 0 frames as a failure. WavWriter goes the other way, sending a fixed 44-byte header
// and then blocks of frames from any decoder.
u16 le16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
u32 le32(const u8* p) {
    // Each byte is widened to u32 before its shift, because a plain u8 would become a signed int
    // and a high byte shifted by 24 could reach the sign bit. Bytes 44 AC 00 00 (hex) give 44100.
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}
void put16(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
void put32(u8* p, u32 v) {
    // put16 keeps only the low 16 bits of its argument, so v needs no mask here: 0x00012345 is
    // stored as 45 23 01 00.
    put16(p, v);
    put16(p + 2, v >> 16);
}

c8 lowerAscii(c8 c) { return (c >= 'A' && c <= 'Z') ? static_cast<c8>(c - 'A' + 'a') : c; }

// Chunk ids are four bytes without a terminator, so exactly four are compared; ASCII case is
// ignored, and "riff" passes for "RIFF".
bool idEquals(const u8* id, const c8* expected) {
    for (int i = 0; i < 4; ++i) {
        if (lowerAscii(static_cast<c8>(id[i])) != lowerAscii(expected[i])) return false;
    }
    return true;
}

void logWav(const IInputFile& file, const c8* what) {
    getLogger()->writeString(stringc("WAV file ") + soundNameFromFile(file).c_str() + ": " + what, 2);
}

// Channel masks that name the layouts this decoder plays.
constexpr u32 kChannelMaskFrontCentre = 4;
constexpr u32 kChannelMaskFrontLeftRight = 3;

s32 sampleTypeFor(u32 channels, u16 bits) {
    if (bits != 8 && bits != 16) return SoundSampleType::None;
    const bool wide = bits == 16;
    if (channels == 1) return wide ? SoundSampleType::Mono16 : SoundSampleType::Mono8;
    if (channels == 2) return wide ? SoundSampleType::Stereo16 : SoundSampleType::Stereo8;
    return SoundSampleType::None;
}

}  // namespace

// Expects the file to stand at the RIFF header. Chunks may come in any order, and a later data
// chunk replaces an earlier one. On failure all fields are back at their defaults.
bool WavHeader::parse(IInputFile* file) {
    *this = WavHeader();
    if (!file) return false;
    u8 riff[12];
    if (file->read(riff, 12) != 12 || !idEquals(riff, "RIFF") || !idEquals(riff + 8, "WAVE")) {
        return false;
    }
    const s64 fileSize = file->getSize();
    u8 chunk[8];
    while (file->read(chunk, 8) == 8) {
        const u32 size = le32(chunk + 4);
        const s64 start = file->getPos();
        // The size limit keeps the read inside the fixed buffer below; a larger format chunk is
        // skipped like an unknown one.
        if (idEquals(chunk, "fmt ") && size <= kWavMaxFormatChunkBytes) {
            u8 fmt[kWavMaxFormatChunkBytes] = {};
            if (file->read(fmt, static_cast<s32>(size)) != static_cast<s32>(size)) {
                logWav(*file, "the format chunk is cut off");
                break;
            }
            const u16 tag = size >= 2 ? le16(fmt) : 0;
            // A needed size of 0 marks a format tag that is not handled: kind stays as it was, and
            // with no other format chunk the final check fails.
            const u32 needed = tag == kWavFormatPcm          ? kWavPcmFormatBytes
                               : tag == kWavFormatExtensible ? kWavExtensibleFormatBytes
                                                             : 0;
            if (needed != 0 && size < needed) {
                logWav(*file, "the format chunk is too short for its format");
            } else if (needed != 0) {
                kind = tag == kWavFormatPcm ? 1 : 2;
                formatTag = tag;
                channels = le16(fmt + 2);
                sampleRate = le32(fmt + 4);
                byteRate = le32(fmt + 8);
                blockAlign = le16(fmt + 12);
                bitsPerSample = le16(fmt + 14);
                if (kind == 2) {
                    validBits = le16(fmt + 18);
                    channelMask = le32(fmt + 20);
                    std::memcpy(subFormat, fmt + 24, sizeof subFormat);
                }
            }
        } else if (idEquals(chunk, "data")) {
            dataSize = size;
            dataOffset = static_cast<s32>(start);
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte: a 5-byte chunk
        // starting at 20 puts the next header at 26. The sum is 64-bit because a size near 4 GiB
        // would overflow 32 bits.
        s64 next = start + size + (size & 1);
        // A chunk that runs past the end has nothing after it.
        if (next > fileSize || !file->seek(static_cast<s32>(next))) break;
    }
    // A data chunk that runs past the end has ended the walk but is still recorded, so a truncated
    // file passes here and WavDecoder cuts the length down.
    if (dataSize != 0 && dataOffset != 0 && (kind == 1 || kind == 2)) return true;
    *this = WavHeader();
    return false;
}

// Every early return leaves frames_ at 0, which marks the decoder as unusable. The sample type
// must be settled before the frame count, since getFrameBytes would otherwise give 0 as the
// divisor.
WavDecoder::WavDecoder(IInputFile* file) : file_(RefHandle<IInputFile>::share(file)) {
    if (!header_.parse(file)) return;
    channels_ = header_.channels;
    sampleRate_ = static_cast<s32>(header_.sampleRate);
    // A plain PCM header needs only a supported channel count and sample width. An extensible one
    // must also carry the exact speaker mask for mono or stereo, otherwise the type stays None and
    // the file is refused.
    if (header_.kind == 1) {
        sampleType_ = sampleTypeFor(header_.channels, header_.bitsPerSample);
    } else if ((header_.channels == 1 && header_.channelMask == kChannelMaskFrontCentre) ||
               (header_.channels == 2 && header_.channelMask == kChannelMaskFrontLeftRight)) {
        sampleType_ = sampleTypeFor(header_.channels, header_.bitsPerSample);
    }
    if (sampleType_ == SoundSampleType::None) {
        logWav(*file, "the sample format is not 8 or 16 bits, mono or stereo");
        return;
    }
    if (header_.sampleRate == 0 || header_.sampleRate > static_cast<u32>(std::numeric_limits<s32>::max())) {
        logWav(*file, "the sample rate is out of range");
        sampleType_ = SoundSampleType::None;
        return;
    }
    // The data chunk may claim more than the file holds: only what is there
    // counts.
    const s64 claimedEnd = static_cast<s64>(header_.dataOffset) + header_.dataSize;
    // With data at offset 44, a claimed size of 1000 and a file of 444 bytes, dataEnd_ is 444;
    // 16-bit stereo then has 400 / 4 = 100 frames.
    dataEnd_ = static_cast<s32>(claimedEnd < file->getSize() ? claimedEnd : file->getSize());
    frames_ = (dataEnd_ - header_.dataOffset) / getFrameBytes();
    if (frames_ == 0) {
        logWav(*file, "the data chunk holds no whole frame");
        return;
    }
    name_ = soundNameFromFile(*file);
    (void)file_->seek(header_.dataOffset);
}

bool WavDecoder::rewind() { return file_ && file_->seek(header_.dataOffset); }

s32 WavDecoder::read(void* destination, s32 frames) {
    if (!file_ || frames_ == 0 || frames <= 0 || !destination) return 0;
    const s32 frameBytes = getFrameBytes();
    // The file's own position is the only play cursor, which is why the constructor and rewind
    // both seek to the data offset. Moving the shared file elsewhere moves playback too, and
    // outside the data range nothing is read.
    const s32 position = file_->getPos();
    if (position < header_.dataOffset || position >= dataEnd_) return 0;
    // Rounds down to whole frames: with 10 bytes left and 4-byte frames, two frames are read, and
    // the next call finds 2 bytes, which make no frame, and returns 0.
    const s64 available = (dataEnd_ - position) / frameBytes;
    const s64 count = frames < available ? frames : available;
    const s32 got = file_->read(destination, static_cast<s32>(count * frameBytes));
    return got / frameBytes;
}

bool WavLoader::matchesExtension(const stringw& extension) const { return extension == u"wav"; }

// Accepts more than the decoder can play: a 24-bit PCM file passes, yet createDecoder then returns
// null. The file position is left moved.
bool WavLoader::probe(IInputFile* file) {
    WavHeader header;
    return header.parse(file);
}

RefHandle<SoundDecoder> WavLoader::createDecoder(IInputFile* file, const ResourceKey&) {
    RefHandle<WavDecoder> decoder = makeRef<WavDecoder>(file);
    if (decoder->getFrames() == 0) return nullptr;
    return decoder;
}

bool WavWriter::canWrite(const stringw& path) const { return path.find(".wav") >= 0; }

// The header goes out first with sizes taken from getFrames, so the decoder must stand at its
// first frame for them to match the data that follows.
s32 WavWriter::write(IOutputFile* file, SoundDecoder* decoder) {
    if (!file || !decoder) return 0;
    const u32 sampleBytes = static_cast<u32>(bytesPerSample(decoder->getSampleType()));
    const u32 channels = static_cast<u32>(decoder->getChannels() < 0 ? 0 : decoder->getChannels());
    const u32 blockAlign = sampleBytes * channels;
    const u64 dataBytes = static_cast<u64>(sampleBytes) * static_cast<u64>(decoder->getFrames()) * channels;
    // The RIFF size field leaves out the first 8 bytes of the file, hence 44 - 8 = 36 on top of
    // the data. That sum must fit 32 bits and the block size 16; an unknown sample type or no
    // channels gives a block size of 0.
    if (blockAlign == 0 || blockAlign > 0xFFFF || dataBytes + 36 > 0xFFFFFFFFull) {
        getLogger()->writeText("WAV writer: the sound has no format that fits a WAV file", 2);
        return 0;
    }
    const u32 sampleRate = static_cast<u32>(decoder->getSampleRate());
    u8 header[44];
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, static_cast<u32>(dataBytes + 36));
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    put32(header + 16, 16);
    put16(header + 20, kWavFormatPcm);
    put16(header + 22, channels);
    put32(header + 24, sampleRate);
    // Bytes per second: 16-bit stereo at 44100 Hz gives 2 * 44100 * 2 = 176400.
    put32(header + 28, sampleBytes * sampleRate * channels);
    put16(header + 32, blockAlign);
    put16(header + 34, sampleBytes == 1 ? 8 : 16);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, static_cast<u32>(dataBytes));
    if (file->write(header, sizeof header) != static_cast<s32>(sizeof header)) return 0;

    constexpr u32 kBlockBytes = 4096;
    u8 block[kBlockBytes];
    // Only whole frames go into a block: 4-byte frames give 1024 per block, while 6-byte frames
    // give 682 and leave 4 bytes unused.
    const s32 framesPerBlock = static_cast<s32>(kBlockBytes / blockAlign);
    while (true) {
        const s32 got = decoder->read(block, framesPerBlock);
        if (got <= 0) break;
        const s32 bytes = got * static_cast<s32>(blockAlign);
        // A short write ends with 0 and leaves the header and the earlier blocks in the output.
        if (file->write(block, bytes) != bytes) return 0;
    }
    return 1;
}

}  // namespace kyr
