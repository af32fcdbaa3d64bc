// The WAV and OGG decoders and the loader manager over files made by sox,
// ffmpeg and oggenc at run time, hostile files built byte by byte, the
// vorbisfile callbacks and the WAV writer.
#include "engine/audio/ogg_decoder.h"
#include "engine/audio/openal_sounds.h"
#include "engine/audio/sound_loader.h"
#include "engine/audio/wav_decoder.h"
#include "engine/core/file_objects.h"
#include "engine/core/text_convert.h"
#include "tests/support/memory_sound.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kyr {
namespace {

// The shell's command -v exits with 0 when it finds the tool, and its output is discarded. The
// name is pasted in unquoted, so it must be a single plain word.
bool haveTool(const char* tool) {
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The redirection is appended to the text, so it covers a single command, not a chain. Success
// means exit status 0; the callers assert on it before they read the file the tool should have
// made.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Turns a file that did not open into a null handle, so callers can test the handle alone. The
// path is UTF-8 and is converted for the engine's file class.
RefHandle<IInputFile> openDisk(const std::string& path) {
    RefHandle<DiskReadFile> file = makeRef<DiskReadFile>(fromUtf8(path.c_str()));
    if (!file->isOpen()) return nullptr;
    return file;
}

RefHandle<IInputFile> memoryFile(const std::string& bytes, const char16_t* name) {
    // The extra byte keeps the allocation non-empty for an empty string, which some cases pass.
    // The block is not deleted here: the final true goes with a heap block that the file is to
    // release.
    u8* data = new u8[bytes.size() + 1];
    std::memcpy(data, bytes.data(), bytes.size());
    return makeRef<MemoryFile>(data, static_cast<s32>(bytes.size()), stringw(name), true);
}

// The key is empty, so the file's own name is what a loader can be chosen by. The manager is
// released on return, so a decoder must work without it.
RefHandle<SoundDecoder> decode(IInputFile* file) {
    RefHandle<CSoundLoaderManager> loaders = makeRef<CSoundLoaderManager>();
    return loaders->createDecoder(file, ResourceKey());
}

// Reads the decoder to its end in uneven pieces.
std::vector<u8> readAll(SoundDecoder& decoder) {
    std::vector<u8> pcm;
    // The buffer holds 777 frames, for 16-bit stereo 777 * 4 = 3108 bytes. The odd count makes
    // read boundaries fall at uneven places in the decoder's own blocks.
    std::vector<u8> piece(static_cast<size_t>(777) * decoder.getFrameBytes());
    while (true) {
        // Read takes and returns frames, not bytes, so the result has to be multiplied by the
        // frame size before it is used as an offset.
        const s32 got = decoder.read(piece.data(), 777);
        // Zero is the end and a negative count would be an error; both stop the loop. A short
        // positive count does not, since more frames may still follow.
        if (got <= 0) break;
        // Only the frames just read are copied. After a short read the rest of the piece still
        // holds samples from the round before.
        pcm.insert(pcm.end(), piece.begin(), piece.begin() + static_cast<long>(got) * decoder.getFrameBytes());
    }
    return pcm;
}

// The bytes of a file's "data" chunk.
std::string dataChunkOf(const std::string& wav) {
    // Chunks start after the 12 bytes of "RIFF", the size and "WAVE". Each has a 4-byte id and a
    // 4-byte size, so at least 8 bytes must remain to read one.
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        u32 size = 0;
        std::memcpy(&size, wav.data() + at + 4, 4);
        if (wav.compare(at, 4, "data") == 0) return wav.substr(at + 8, size);
        // Chunk bodies are padded to an even length and the pad byte is not counted in the size. A
        // body of 3 bytes moves on by 8 + 3 + 1 = 12.
        at += 8 + size + (size & 1);
    }
    // No data chunk gives an empty string, which fails the size comparison in the caller because
    // each file there holds samples.
    return {};
}

// Each row makes one file with a real tool, then checks the header values, the length and the
// samples the decoder reports. The test is skipped as a whole when a tool is absent, since the
// rows use all three.
TEST(SoundDecoderTest, FilesFromTheCommonToolsDecodeToTheirFrameCounts) {
    const bool haveSox = haveTool("sox");
    const bool haveFfmpeg = haveTool("ffmpeg");
    const bool haveOggenc = haveTool("oggenc");
    if (!haveSox || !haveFfmpeg || !haveOggenc) {
        GTEST_SKIP() << "sox, ffmpeg and oggenc (scripts/install-deps.sh) are needed to make the test files";
    }
    test::TempDir dir;
    const std::string d = dir.path().string() + "/";
    struct Case {
        const char* file;
        std::string command;
        s32 frames;
        s32 channels;
        s32 rate;
        s32 type;
        bool listBeforeData;
    };
    // The order of rows matters: the oggenc rows read s16_stereo.wav and s16_mono.wav, which
    // earlier rows create. For sox, a length such as 11025s counts samples. For ffmpeg, the length
    // is in seconds: 0.5 * 22050 = 11025 frames and 0.2 * 22050 = 4410.
    const Case cases[] = {
        {"s16_stereo.wav", "sox -r 22050 -n -b 16 -c 2 " + d + "s16_stereo.wav synth 11025s sine 440", 11025, 2,
         22050, SoundSampleType::Stereo16, false},
        {"u8_mono.wav", "sox -r 11025 -n -b 8 -c 1 " + d + "u8_mono.wav synth 2756s sine 440", 2756, 1, 11025,
         SoundSampleType::Mono8, false},
        {"s16_mono.wav", "sox -r 44100 -n -b 16 -c 1 " + d + "s16_mono.wav synth 4410s sine 1000", 4410, 1, 44100,
         SoundSampleType::Mono16, false},
        {"u8_stereo.wav", "sox -r 8000 -n -b 8 -c 2 " + d + "u8_stereo.wav synth 2400s sine 300", 2400, 2, 8000,
         SoundSampleType::Stereo8, false},
        {"list_s16_mono.wav",
         "ffmpeg -loglevel error -f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.5 -metadata title=kyr "
         "-ac 1 -c:a pcm_s16le -y " +
             d + "list_s16_mono.wav",
         11025, 1, 22050, SoundSampleType::Mono16, true},
        {"list_u8_stereo.wav",
         "ffmpeg -loglevel error -f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.2 -metadata "
         "artist=someone -ac 2 -c:a pcm_u8 -y " +
             d + "list_u8_stereo.wav",
         4410, 2, 22050, SoundSampleType::Stereo8, true},
        {"sox_stereo.ogg", "sox -r 44100 -n -c 2 " + d + "sox_stereo.ogg synth 57330s sine 440", 57330, 2, 44100,
         SoundSampleType::Stereo16, false},
        {"oggenc_stereo.ogg", "oggenc -Q -o " + d + "oggenc_stereo.ogg " + d + "s16_stereo.wav", 11025, 2, 22050,
         SoundSampleType::Stereo16, false},
        {"oggenc_mono.ogg", "oggenc -Q -o " + d + "oggenc_mono.ogg " + d + "s16_mono.wav", 4410, 1, 44100,
         SoundSampleType::Mono16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(run(c.command)) << c.command;
        const std::string bytes = dir.read(c.file);
        // The kind is taken from the content, because it decides below whether the samples can be
        // compared byte for byte.
        const bool isWav = bytes.compare(0, 4, "RIFF") == 0;
        // Confirms that ffmpeg really put its metadata chunk ahead of the samples. Without that,
        // the row would not show that the decoder steps over a foreign chunk.
        if (c.listBeforeData) {
            const size_t list = bytes.find("LIST");
            ASSERT_NE(list, std::string::npos);
            ASSERT_LT(list, bytes.find("data"));
        }
        RefHandle<IInputFile> file = openDisk(dir.file(c.file));
        ASSERT_TRUE(file);
        RefHandle<SoundDecoder> decoder = decode(file.get());
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->getFrames(), c.frames);
        EXPECT_EQ(decoder->getChannels(), c.channels);
        EXPECT_EQ(decoder->getSampleRate(), c.rate);
        EXPECT_EQ(decoder->getSampleType(), c.type);
        EXPECT_EQ(decoder->getName(), stringc(dir.file(c.file).c_str()));

        // Rewinding first makes the read independent of where opening the file left the stream.
        ASSERT_TRUE(decoder->rewind());
        const std::vector<u8> pcm = readAll(*decoder);
        EXPECT_EQ(pcm.size(), static_cast<size_t>(c.frames) * decoder->getFrameBytes());
        // PCM must come out exactly as stored. Vorbis is lossy, so for OGG files only the length
        // above is checked.
        if (isWav) {
            const std::string data = dataChunkOf(bytes);
            // The sizes are compared first, so memcmp runs only when both buffers hold the same
            // number of bytes.
            EXPECT_TRUE(data.size() == pcm.size() && std::memcmp(data.data(), pcm.data(), pcm.size()) == 0);
        }
        // A rewind starts over with the same frames.
        ASSERT_TRUE(decoder->rewind());
        // The second pass asks for the whole sound in one call, so equal bytes also show that the
        // size of the reads does not change the result.
        std::vector<u8> again(pcm.size());
        EXPECT_EQ(decoder->read(again.data(), c.frames), c.frames);
        EXPECT_TRUE(again == pcm);
    }
}

// The OGG file has 5000 frames and the WAV file 3000, so the frame count alone tells which content
// was decoded, whatever the name claims.
TEST(SoundDecoderTest, LoadersAreChosenByExtensionThenByContent) {
    if (!haveTool("sox")) GTEST_SKIP() << "sox (scripts/install-deps.sh) is needed to make the test files";
    test::TempDir dir;
    ASSERT_TRUE(run("sox -r 22050 -n -c 1 " + dir.file("tone.ogg") + " synth 5000s sine 440"));
    ASSERT_TRUE(run("sox -r 22050 -n -b 16 -c 1 " + dir.file("tone.wav") + " synth 3000s sine 440"));
    const std::string ogg = dir.read("tone.ogg");
    const std::string wav = dir.read("tone.wav");
    struct Case {
        const char16_t* name;
        // Points at the strings above, so several rows share one file's bytes without copying them
        // into the table.
        const std::string* bytes;
        s32 frames;
    };
    const Case cases[] = {
        {u"UPPER.OGG", &ogg, 5000},       // the extension is lower-cased
        {u"vorbis.wav", &ogg, 5000},      // the WAV loader fails, the probe finds OGG
        {u"riff.ogg", &wav, 3000},        // and the other way round
        {u"dir.ogg/noext", &wav, 3000},   // a dot before the last separator is no extension
        {u"dir.wav/noext", &ogg, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(stringw(c.name)));
        RefHandle<IInputFile> file = memoryFile(*c.bytes, c.name);
        RefHandle<SoundDecoder> decoder = decode(file.get());
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->getFrames(), c.frames);
    }
    EXPECT_EQ(soundFileExtension(u"a/b.Wav"), stringw(u"wav"));
    // A backslash counts as a separator too, so the dot belongs to the folder part and the
    // extension is empty.
    EXPECT_EQ(soundFileExtension(u"a.b\\c"), stringw());
    EXPECT_EQ(soundFileExtension(u"plain"), stringw());
}

// ---- Hostile and odd WAV files, built byte by byte ----

struct WavBuilder {
    // The explicit length of 12 is needed because the literal contains zero bytes. The RIFF size
    // stays 0 in each built file, so the rows that must decode also show that the decoder does not
    // depend on it.
    std::string bytes = std::string("RIFF\0\0\0\0WAVE", 12);

    // Appends one chunk. By default the size field is the true body size and an odd body gets its
    // pad byte. A claimed size is written as given, with no padding, so the header can lie about
    // the body. The parameter is 64 bits wide so that 0xFFFFFFFF stays distinct from the default
    // -1.
    WavBuilder& chunk(const char* id, const std::string& body, s64 claimedSize = -1) {
        bytes.append(id, 4);
        const u32 size = claimedSize < 0 ? static_cast<u32>(body.size()) : static_cast<u32>(claimedSize);
        bytes.append(reinterpret_cast<const char*>(&size), 4);
        bytes += body;
        if (claimedSize < 0 && (body.size() & 1)) bytes += '\0';
        return *this;
    }
    // Fills the 40-byte extensible layout and then cuts or extends it to the wanted length. A
    // length of 16 leaves the plain PCM fields, 14 loses the bits per sample, and 24 ends right
    // after the speaker mask.
    static std::string fmt(u16 tag, u16 channels, u32 rate, u16 bits, size_t length = 16, u32 mask = 0) {
        // At least 40 bytes are allocated whatever the length, so the fixed writes below, which
        // reach offset 23, stay inside the string.
        std::string f(length < 40 ? 40 : length, '\0');
        // Bytes per frame: 2 channels of 16 bits give 2 * 16 / 8 = 4. With no channels it becomes
        // 0, one of the odd headers the test wants.
        const u16 block = static_cast<u16>(channels * bits / 8);
        const u32 byteRate = rate * block;
        std::memcpy(&f[0], &tag, 2);
        std::memcpy(&f[2], &channels, 2);
        std::memcpy(&f[4], &rate, 4);
        std::memcpy(&f[8], &byteRate, 4);
        std::memcpy(&f[12], &block, 2);
        std::memcpy(&f[14], &bits, 2);
        // The size of the extension after this field: 18 + 22 = 40 bytes in all.
        const u16 extra = 22;
        std::memcpy(&f[16], &extra, 2);
        std::memcpy(&f[18], &bits, 2);
        std::memcpy(&f[20], &mask, 4);
        f.resize(length);
        return f;
    }
};

// Damaged headers must yield no decoder, while unusual but readable ones must give exact lengths.
// The good rows are then read past their end to see where the decoder stops.
TEST(SoundDecoderTest, HostileAndOddWavFiles) {
    const std::string pcm100(100, '\x11');
    const std::string pcm(200, '\x22');
    struct Case {
        const char* what;
        std::string bytes;
        s32 frames;  // 0: refused
        s32 type;
    };
    // The 200 bytes of pcm make 100 frames as 16-bit mono or 8-bit stereo and 50 as 16-bit stereo.
    // Where the claimed data size is far too big, the bytes present count: 100 / 2 = 50 frames. A
    // mask of 3 names two speakers, which contradicts a single channel and is refused.
    const Case cases[] = {
        {"empty file", "", 0, 0},
        {"cut off in the RIFF header", std::string("RIFF\0\0\0\0WA", 10), 0, 0},
        {"not RIFF", std::string("RIFX\0\0\0\0WAVE", 12), 0, 0},
        {"no data chunk", WavBuilder().chunk("fmt ", WavBuilder::fmt(1, 1, 22050, 16)).bytes, 0, 0},
        {"no format chunk", WavBuilder().chunk("data", pcm).bytes, 0, 0},
        {"PCM format chunk too short",
         WavBuilder().chunk("fmt ", WavBuilder::fmt(1, 1, 22050, 16, 14)).chunk("data", pcm).bytes, 0, 0},
        {"extensible format chunk too short",
         WavBuilder().chunk("fmt ", WavBuilder::fmt(0xFFFE, 1, 22050, 16, 24, 4)).chunk("data", pcm).bytes, 0, 0},
        {"format chunk above 40 bytes",
         WavBuilder().chunk("fmt ", WavBuilder::fmt(1, 1, 22050, 16, 50)).chunk("data", pcm).bytes, 0, 0},
        {"24-bit", WavBuilder().chunk("fmt ", WavBuilder::fmt(1, 1, 22050, 24)).chunk("data", pcm).bytes, 0, 0},
        {"32-bit", WavBuilder().chunk("fmt ", WavBuilder::fmt(1, 2, 22050, 32)).chunk("data", pcm).bytes, 0, 0},
        {"three channels", WavBuilder().chunk("fmt ", WavBuilder::fmt(1, 3, 22050, 16)).chunk("data", pcm).bytes, 0,
         0},
        {"no channels", WavBuilder().chunk("fmt ", WavBuilder::fmt(1, 0, 22050, 16)).chunk("data", pcm).bytes, 0, 0},
        {"sample rate 0", WavBuilder().chunk("fmt ", WavBuilder::fmt(1, 1, 0, 16)).chunk("data", pcm).bytes, 0, 0},
        {"other format tag", WavBuilder().chunk("fmt ", WavBuilder::fmt(3, 1, 22050, 16)).chunk("data", pcm).bytes,
         0, 0},
        {"absurd data size, no data",
         WavBuilder().chunk("fmt ", WavBuilder::fmt(1, 1, 22050, 16)).chunk("data", "", 0xFFFFFFF0u).bytes, 0, 0},
        {"absurd data size over 100 bytes",
         WavBuilder().chunk("fmt ", WavBuilder::fmt(1, 1, 22050, 16)).chunk("data", pcm100, 0xFFFFFFF0u).bytes, 50,
         SoundSampleType::Mono16},
        {"absurd chunk before the format",
         WavBuilder().chunk("junk", "", 0x7FFFFFF0u).chunk("fmt ", WavBuilder::fmt(1, 1, 22050, 16)).bytes, 0, 0},
        {"absurd format chunk size",
         WavBuilder().chunk("fmt ", WavBuilder::fmt(1, 1, 22050, 16), 0xFFFFFFFFu).chunk("data", pcm).bytes, 0, 0},
        {"odd chunk with its pad byte",
         WavBuilder().chunk("fmt ", WavBuilder::fmt(1, 1, 22050, 16)).chunk("junk", "abc").chunk("data", pcm).bytes,
         100, SoundSampleType::Mono16},
        {"letter case of ids",
         WavBuilder().chunk("FMT ", WavBuilder::fmt(1, 2, 22050, 8)).chunk("DATA", pcm).bytes, 100,
         SoundSampleType::Stereo8},
        {"extensible stereo",
         WavBuilder().chunk("fmt ", WavBuilder::fmt(0xFFFE, 2, 22050, 16, 40, 3)).chunk("data", pcm).bytes, 50,
         SoundSampleType::Stereo16},
        {"extensible mono with a stereo mask",
         WavBuilder().chunk("fmt ", WavBuilder::fmt(0xFFFE, 1, 22050, 16, 40, 3)).chunk("data", pcm).bytes, 0, 0},
        {"data chunk followed by another chunk",
         WavBuilder()
             .chunk("fmt ", WavBuilder::fmt(1, 1, 22050, 16))
             .chunk("data", pcm)
             .chunk("LIST", std::string(64, '\x7f'))
             .bytes,
         100, SoundSampleType::Mono16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name sends the bytes to the WAV loader first. A refused row must also get past the
        // check by content without a decoder.
        RefHandle<IInputFile> file = memoryFile(c.bytes, u"hostile.wav");
        RefHandle<SoundDecoder> decoder = decode(file.get());
        if (c.frames == 0) {
            EXPECT_FALSE(decoder);
            continue;
        }
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->getFrames(), c.frames);
        EXPECT_EQ(decoder->getSampleType(), c.type);
        // Reads end with the data chunk (or the file): never more frames
        // than the sound has, never bytes from a chunk after it.
        ASSERT_TRUE(decoder->rewind());
        // The buffer has room for 100 frames more than the sound has, so a decoder that reads too
        // far shows it in the count without writing outside the buffer.
        std::vector<u8> buffer(static_cast<size_t>(c.frames + 100) * decoder->getFrameBytes(), 0);
        EXPECT_EQ(decoder->read(buffer.data(), c.frames + 100), c.frames);
        // The sample bytes are 0x11 or 0x22, and 0x7f fills only the LIST chunk after the data.
        // Finding it here would mean the read ran on into that chunk.
        for (s32 i = 0; i < c.frames * decoder->getFrameBytes(); ++i) {
            ASSERT_NE(buffer[static_cast<size_t>(i)], 0x7f);
        }
        // At the end, a further read reports 0 frames rather than an error.
        EXPECT_EQ(decoder->read(buffer.data(), 10), 0);
    }
}

// ---- OGG ----

TEST(SoundDecoderTest, HostileOggFilesFailOrEndCleanly) {
    if (!haveTool("sox")) GTEST_SKIP() << "sox (scripts/install-deps.sh) is needed to make the test files";
    test::TempDir dir;
    // Ten seconds of noise at 22050 Hz compress badly, which gives a file long enough to be cut
    // and damaged in its audio part.
    ASSERT_TRUE(run("sox -r 22050 -n -c 2 " + dir.file("good.ogg") + " synth 220500s pinknoise"));
    ASSERT_TRUE(run("sox -r 22050 -n -c 3 " + dir.file("three.ogg") + " synth 2000s sine 440"));
    const std::string good = dir.read("good.ogg");
    // Keeps the cut at half the file, beyond byte 2000, well apart from the cut after 200 bytes.
    ASSERT_GT(good.size(), 4000u);
    std::string damaged = good;
    // Inverting changes each of the 64 bytes for certain, so the checksum of the Ogg page they lie
    // in no longer matches and the page is lost.
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i) damaged[i] = static_cast<char>(~damaged[i]);
    std::string garbage = "OggS" + std::string(3000, '\x5a');

    struct Case {
        const char* what;
        std::string bytes;
        bool opens;
        bool endsEarly;
    };
    // A file cut in the middle is not short by its own account: its length comes from the pages
    // still there, so all its frames arrive. The damaged file keeps its last page and claims the
    // full length, so the read must come up short.
    const Case cases[] = {
        {"empty", "", false, false},
        {"garbage after the capture pattern", garbage, false, false},
        {"three channels", dir.read("three.ogg"), false, false},
        {"cut in the headers", good.substr(0, 200), false, false},
        {"cut in the middle", good.substr(0, good.size() / 2), true, false},
        {"a damaged page in the middle", damaged, true, true},
        {"intact", good, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefHandle<IInputFile> file = memoryFile(c.bytes, u"hostile.ogg");
        RefHandle<SoundDecoder> decoder = decode(file.get());
        ASSERT_EQ(static_cast<bool>(decoder), c.opens);
        if (!decoder) continue;
        ASSERT_TRUE(decoder->rewind());
        const s32 frames = decoder->getFrames();
        std::vector<u8> buffer(static_cast<size_t>(frames) * decoder->getFrameBytes());
        const s32 got = decoder->read(buffer.data(), frames);
        EXPECT_LE(got, frames);
        // The sound before the damage must still be delivered, not dropped along with the bad
        // page.
        EXPECT_GT(got, 0);
        if (c.endsEarly) {
            EXPECT_LT(got, frames);
        } else {
            EXPECT_EQ(got, frames);
        }
    }
}

// All rows work on one 100-byte file and each starts from the position the row before left, so
// they cannot be reordered.
TEST(SoundDecoderTest, VorbisSeekCallbackAnswersAsVorbisfileExpects) {
    RefHandle<IInputFile> file = memoryFile(std::string(100, 'x'), u"seek.ogg");
    struct Case {
        s64 offset;
        int whence;
        int result;
        s32 position;  // after the call
    };
    // The good seeks go to 10, then 10 + 5 = 15, then 100 - 20 = 80, then 100. The refused ones
    // must leave the position at 100. The offset 0x100000000 would become 0 if cut to 32 bits and
    // so seem to succeed. The last row returns to the start for the reads below.
    const Case cases[] = {
        {10, SEEK_SET, 0, 10},  {5, SEEK_CUR, 0, 15},     {-20, SEEK_END, 0, 80}, {0, SEEK_END, 0, 100},
        {-1, SEEK_SET, -1, 100}, {1, SEEK_END, -1, 100},  {-101, SEEK_END, -1, 100}, {-1000, SEEK_CUR, -1, 100},
        {0x100000000ll, SEEK_SET, -1, 100}, {0, 99, -1, 100}, {0, SEEK_SET, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " whence " << c.whence);
        EXPECT_EQ(OggDecoder::seekCallback(file.get(), c.offset, c.whence), c.result);
        EXPECT_EQ(OggDecoder::tellCallback(file.get()), c.position);
    }
    char buffer[64];
    EXPECT_EQ(OggDecoder::readCallback(buffer, 1, 64, file.get()), 64u);
    // The request is 4 * 16 = 64 bytes, but only 100 - 64 = 36 are left. The result counts bytes,
    // not items of 4, which would give 9.
    EXPECT_EQ(OggDecoder::readCallback(buffer, 4, 16, file.get()), 36u);
    EXPECT_EQ(OggDecoder::readCallback(buffer, 1, 64, file.get()), 0u);
}

// A decoder that claims any length and hands out silence.
class ClaimingDecoder : public SoundDecoder {
public:
    explicit ClaimingDecoder(s32 frames) {
        channels_ = 2;
        sampleRate_ = 44100;
        sampleType_ = SoundSampleType::Stereo16;
        frames_ = frames;
    }
    s32 read(void* destination, s32 frames) override {
        // Hands out at most 1000 frames a call and keeps no position, so it never reports an end.
        // The factor 4 below is the size of a 16-bit stereo frame.
        const s32 n = std::min(frames, 1000);
        std::memset(destination, 0, static_cast<size_t>(n) * 4);
        return n;
    }
};

TEST(SoundSampleDataTest, WholeSoundsAreReadOnlyWhenTheyFitAndComeComplete) {
    struct Case {
        s32 frames;
        bool hasData;
    };
    // 2^31 - 1 stereo frames would be 8 GiB; a short read leaves nothing.
    for (const Case& c : {Case{0x7FFFFFFF, false}, Case{1000, true}, Case{5000, false}}) {
        SCOPED_TRACE(c.frames);
        RefHandle<ClaimingDecoder> decoder = makeRef<ClaimingDecoder>(c.frames);
        RefHandle<SoundSampleData> data = makeRef<SoundSampleData>(decoder.get());
        EXPECT_EQ(data->hasData(), c.hasData);
        EXPECT_EQ(data->getFrames(), c.hasData ? c.frames : 0);
    }
}

// ---- The WAV writer ----

// A mono 16-bit rising ramp held in memory.
RefHandle<test::MonoSamplesDecoder> rampDecoder(s32 frames) {
    std::vector<s16> samples;
    // The step of 37 gives 3000 different values, so a lost or shifted sample shows up. From i =
    // 913 the value 913 * 37 - 1000 = 32781 no longer fits 16 bits and wraps to -32755.
    for (s32 i = 0; i < frames; ++i) samples.push_back(static_cast<s16>(i * 37 - 1000));
    return makeRef<test::MonoSamplesDecoder>(std::move(samples), 22050);
}

TEST(WavWriterTest, WritesAHeaderAndThePcmAndReadsBack) {
    RefHandle<CSoundLoaderManager> loaders = makeRef<CSoundLoaderManager>();
    ASSERT_EQ(loaders->getWriterCount(), 1u);
    // A plain pointer into the manager, so loaders has to stay alive as long as the writer is
    // used.
    ISoundWriter* writer = loaders->getWriter(0);
    // The writer's test is not the loaders' extension rule: it minds letter case, and a .wav in a
    // folder name is enough.
    for (const auto& [path, ok] : std::vector<std::pair<const char16_t*, bool>>{
             {u"a.wav", true}, {u"dir.wav/x", true}, {u"a.WAV", false}, {u"a.ogg", false}}) {
        EXPECT_EQ(writer->canWrite(path), ok) << toUtf8(stringw(path));
    }

    RefHandle<test::MonoSamplesDecoder> source = rampDecoder(3000);
    // The finished file has 6044 bytes, so it must grow well past the 1024 given here.
    RefHandle<CVirtualFile> out = makeRef<CVirtualFile>(u"out.wav", 1024);
    EXPECT_EQ(writer->write(out.get(), source.get()), 1);
    ASSERT_EQ(out->getSize(), 44 + 6000);
    // Writing leaves the position at the end, so the file has to be wound back before it is read.
    ASSERT_TRUE(out->seek(0));
    std::string bytes(static_cast<size_t>(out->getSize()), '\0');
    ASSERT_EQ(out->read(bytes.data(), out->getSize()), out->getSize());
    u32 riffSize = 0, dataSize = 0;
    std::memcpy(&riffSize, &bytes[4], 4);
    std::memcpy(&dataSize, &bytes[40], 4);
    // The RIFF size leaves out its own 8 bytes of id and size: 6044 - 8 = 6036.
    EXPECT_EQ(riffSize, 6036u);
    EXPECT_EQ(dataSize, 6000u);

    ASSERT_TRUE(out->seek(0));
    RefHandle<SoundDecoder> back = loaders->createDecoder(out.get(), ResourceKey());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getFrames(), 3000);
    EXPECT_EQ(back->getSampleType(), SoundSampleType::Mono16);
    std::vector<s16> samples(3000);
    ASSERT_EQ(back->read(samples.data(), 3000), 3000);
    EXPECT_TRUE(samples == source->samples());

    // 100 frames: data 200 bytes, RIFF size 236.
    RefHandle<test::MonoSamplesDecoder> small = rampDecoder(100);
    RefHandle<CVirtualFile> smallOut = makeRef<CVirtualFile>(u"small.wav", 64);
    EXPECT_EQ(writer->write(smallOut.get(), small.get()), 1);
    EXPECT_EQ(smallOut->getSize(), 244);
}

TEST(WavWriterTest, ShortWritesAreFailures) {
    RefHandle<CSoundLoaderManager> loaders = makeRef<CSoundLoaderManager>();
    // The whole file needs 44 + 200 = 244 bytes. The sizes stop the writer at once, inside the
    // header, right after it, among the samples, and one byte before the end.
    for (s32 room : {0, 20, 44, 100, 243}) {
        SCOPED_TRACE(room);
        // A fresh source for each size, since the write before may have used up some of its
        // frames.
        RefHandle<test::MonoSamplesDecoder> source = rampDecoder(100);
        u8* block = new u8[static_cast<size_t>(room) + 1];
        RefHandle<MemoryFile> out = makeRef<MemoryFile>(block, room, stringw(u"full.wav"), true);
        EXPECT_EQ(loaders->getWriter(0)->write(out.get(), source.get()), 0);
    }
}

}  // namespace
}  // namespace kyr
