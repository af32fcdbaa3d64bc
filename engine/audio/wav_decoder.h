// RIFF WAVE files: the header parser, the decoder over a file's data chunk,
// its loader, and the writer that turns any decoder's PCM into a WAV file.
#pragma once

#include "engine/audio/sound_decoder.h"
#include "engine/audio/sound_loader.h"

namespace kyr {

// A "fmt " chunk above this size carries no format this parser knows.
inline constexpr u32 kWavMaxFormatChunkBytes = 40;
// What each kind of "fmt " chunk must hold at least.
inline constexpr u32 kWavPcmFormatBytes = 16;
inline constexpr u32 kWavExtensibleFormatBytes = 40;

inline constexpr u16 kWavFormatPcm = 1;
inline constexpr u16 kWavFormatExtensible = 0xFFFE;

struct WavHeader {
    s32 kind = 0;  // 1 PCM, 2 extensible, 0 none
    u16 formatTag = 0;
    u16 channels = 0;
    u32 sampleRate = 0;
    u32 byteRate = 0;
    u16 blockAlign = 0;
    u16 bitsPerSample = 0;
    u16 validBits = 0;
    u32 channelMask = 0;
    u8 subFormat[16] = {};
    u32 dataSize = 0;
    s32 dataOffset = 0;

    // Reads the chunks from the file's current position (the start of the
    // file); on failure the header is left cleared.
    [[nodiscard]] bool parse(IInputFile* file);
};

class WavDecoder : public SoundDecoder {
public:
    explicit WavDecoder(IInputFile* file);

    WavDecoder(const WavDecoder&) = delete;
    WavDecoder& operator=(const WavDecoder&) = delete;

    bool rewind() override;
    s32 read(void* destination, s32 frames) override;

    [[nodiscard]] const WavHeader& getHeader() const { return header_; }

protected:
    ~WavDecoder() override = default;

private:
    RefHandle<IInputFile> file_;
    WavHeader header_;
    // One past the last byte of PCM: the data chunk's end, or the file's end
    // when the file stops early.
    s32 dataEnd_ = 0;
};

class WavLoader : public ISoundLoader {
public:
    bool matchesExtension(const stringw& extension) const override;
    bool probe(IInputFile* file) override;
    RefHandle<SoundDecoder> createDecoder(IInputFile* file, const ResourceKey& key) override;

protected:
    ~WavLoader() override = default;
};

class WavWriter : public ISoundWriter {
public:
    bool canWrite(const stringw& path) const override;
    s32 write(IOutputFile* file, SoundDecoder* decoder) override;

protected:
    ~WavWriter() override = default;
};

}  // namespace kyr
