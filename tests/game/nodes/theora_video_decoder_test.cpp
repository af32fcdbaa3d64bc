// The Theora decoder over clips encoded here: the frame clock, late frames,
// the end, the colour conversion of both image formats and all three chroma
// layouts, and the refusals of headers outside the limits.
#include "game/nodes/theora_video_decoder.h"

#include "engine/video/image/image.h"
#include "tests/support/image_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/ogg_clips.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace game::test {
namespace {

using kyr::test::ClipChroma;
using kyr::test::ClipOptions;
using kyr::test::Yuv;

RefHandle<IInputFile> clipFile(const std::string& bytes) { return kyr::test::memoryInput(bytes, "clip.ogg"); }

RefHandle<Image> frameImage(const TheoraVideoDecoder& decoder, ColorFormat format = ColorFormat::A8R8G8B8) {
    return makeRef<Image>(ResourceKey(), format, Dimension2D{decoder.frameWidth, decoder.frameHeight});
}

// The conversion the decoder promises, for one pixel.
u32 expectedArgb(s32 y, s32 u, s32 v) {
    const s32 c = 298 * y - 4768;
    auto clamp = [](s32 x) { return static_cast<u32>(x < 0 ? 0 : (x > 255 ? 255 : x)); };
    const u32 r = clamp((c + 409 * (v - 128) + 128) >> 8);
    const u32 g = clamp((c - 100 * (u - 128) - 208 * (v - 128) + 128) >> 8);
    const u32 b = clamp((c + 516 * (u - 128) + 128) >> 8);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

s32 channelDistance(u32 a, u32 b) {
    s32 largest = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        const s32 d = static_cast<s32>((a >> shift) & 0xFF) - static_cast<s32>((b >> shift) & 0xFF);
        largest = std::max(largest, d < 0 ? -d : d);
    }
    return largest;
}

TEST(TheoraVideoDecoderTest, OpensAClipWithItsCodedSizeAndRate) {
    ClipOptions options;
    options.width = 80;
    options.height = 64;
    const std::string clip = kyr::test::makeOggClip(options);
    ASSERT_FALSE(clip.empty());
    TheoraVideoDecoder decoder;
    ASSERT_TRUE(decoder.restart(clipFile(clip).get()));
    EXPECT_TRUE(decoder.opened);
    EXPECT_FALSE(decoder.ended);
    EXPECT_EQ(decoder.frameWidth, 80u);
    EXPECT_EQ(decoder.frameHeight, 64u);
    EXPECT_FLOAT_EQ(decoder.framesPerSecond, 25.0f);
    EXPECT_EQ(decoder.frameNumber, -1);
}

TEST(TheoraVideoDecoderTest, ThirtyMillisecondStepsAtTwentyFiveFramesAskForOneTwoThreeThreeFour) {
    const std::string clip = kyr::test::makeOggClip(ClipOptions{});
    TheoraVideoDecoder decoder;
    ASSERT_TRUE(decoder.restart(clipFile(clip).get()));
    RefHandle<Image> image = frameImage(decoder);
    const s32 expectedFrames[] = {1, 2, 3, 3, 4};
    const bool decodes[] = {true, true, true, false, true};
    // The packets decoded in turn: frames 0, 1, 2, (none), 3.
    const u32 shownFrame[] = {0, 1, 2, 2, 3};
    for (u32 i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(decoder.advance(30), decodes[i]);
        EXPECT_EQ(decoder.frameNumber, expectedFrames[i]);
        decoder.copyFrame(image.get());
        EXPECT_EQ(image->getPixel(10, 10).value, expectedArgb(kyr::test::defaultFrameLuma(shownFrame[i]), 128, 128));
    }
    // A frame's time is the end of its showing: frame 3 ends at 160 ms.
    EXPECT_FLOAT_EQ(decoder.frameTime, 160.0f);
}

TEST(TheoraVideoDecoderTest, ALateFrameIsSkippedInTheSameCall) {
    const std::string clip = kyr::test::makeOggClip(ClipOptions{});
    TheoraVideoDecoder decoder;
    ASSERT_TRUE(decoder.restart(clipFile(clip).get()));
    RefHandle<Image> image = frameImage(decoder);
    // At 200 ms frame 0 (until 40 ms) is late: frame 1 comes instead, and
    // only one more packet: frame 1 is late too but is shown.
    EXPECT_TRUE(decoder.advance(200));
    EXPECT_EQ(decoder.frameNumber, 5);
    EXPECT_FLOAT_EQ(decoder.frameTime, 80.0f);
    decoder.copyFrame(image.get());
    EXPECT_EQ(image->getPixel(0, 0).value, expectedArgb(kyr::test::defaultFrameLuma(1), 128, 128));
}

TEST(TheoraVideoDecoderTest, AdvanceAfterTheEndDecodesNothingAndKeepsTheFrameNumber) {
    ClipOptions options;
    options.frames = 3;
    const std::string clip = kyr::test::makeOggClip(options);
    TheoraVideoDecoder decoder;
    ASSERT_TRUE(decoder.restart(clipFile(clip).get()));
    u32 steps = 0;
    while (!decoder.ended && steps < 100) {
        (void)decoder.advance(40);
        ++steps;
    }
    ASSERT_TRUE(decoder.ended);
    EXPECT_EQ(steps, 4u);  // three frames, then the end of data
    const s32 last = decoder.frameNumber;
    EXPECT_FALSE(decoder.advance(1000));
    EXPECT_EQ(decoder.frameNumber, last);

    // Rewinding starts over with the same file; closing forgets it.
    EXPECT_TRUE(decoder.rewind());
    EXPECT_EQ(decoder.frameNumber, -1);
    EXPECT_TRUE(decoder.advance(30));
    EXPECT_FALSE(decoder.close());
    EXPECT_TRUE(decoder.ended);
    EXPECT_FALSE(decoder.opened);
    EXPECT_FALSE(decoder.rewind());
}

// Flat frames of one value decode exactly at the clip's quality, so the
// conversion is seen whole: Y16 is black, Y235 white, and the chroma ends
// saturate.
TEST(TheoraVideoDecoderTest, ConvertsFlatFramesByTheIntegerFormula) {
    struct Case {
        Yuv value;
        u32 argb;
    };
    const Case cases[] = {
        {{16, 128, 128}, 0xFF000000u},
        {{235, 128, 128}, 0xFFFFFFFFu},
        {{126, 128, 128}, expectedArgb(126, 128, 128)},
        {{81, 90, 240}, expectedArgb(81, 90, 240)},
        {{41, 240, 110}, expectedArgb(41, 240, 110)},
        {{235, 16, 240}, expectedArgb(235, 16, 240)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.value.y));
        ClipOptions options;
        options.frames = 1;
        options.pixel = [&c](u32, u32, u32) { return c.value; };
        TheoraVideoDecoder decoder;
        ASSERT_TRUE(decoder.restart(clipFile(kyr::test::makeOggClip(options)).get()));
        ASSERT_TRUE(decoder.advance(30));
        RefHandle<Image> argb = frameImage(decoder);
        RefHandle<Image> rgb = frameImage(decoder, ColorFormat::R8G8B8);
        decoder.copyFrame(argb.get());
        decoder.copyFrame(rgb.get());
        EXPECT_LE(channelDistance(argb->getPixel(31, 23).value, c.argb), 1);
        EXPECT_EQ(argb->getPixel(31, 23).value, rgb->getPixel(31, 23).value);
    }
}

TEST(TheoraVideoDecoderTest, ImagesTooSmallOrOfAnotherFormatReceiveNothing) {
    ClipOptions options;
    options.frames = 1;
    TheoraVideoDecoder decoder;
    ASSERT_TRUE(decoder.restart(clipFile(kyr::test::makeOggClip(options)).get()));
    RefHandle<Image> before = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{64, 48});
    decoder.copyFrame(before.get());  // no frame asked for yet
    EXPECT_EQ(before->getPixel(0, 0).value, 0u);
    ASSERT_TRUE(decoder.advance(30));
    RefHandle<Image> narrow = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{63, 48});
    RefHandle<Image> short_ = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{64, 47});
    RefHandle<Image> r5g6b5 = makeRef<Image>(ResourceKey(), ColorFormat::R5G6B5, Dimension2D{64, 48});
    for (Image* image : {narrow.get(), short_.get(), r5g6b5.get()}) {
        decoder.copyFrame(image);
        EXPECT_EQ(image->getPixel(0, 0).value & 0x00FFFFFFu, 0u);
    }
    decoder.copyFrame(nullptr);
    // A larger image takes the frame at its top left.
    RefHandle<Image> large = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{128, 64});
    decoder.copyFrame(large.get());
    EXPECT_NE(large->getPixel(63, 47).value, 0u);
    EXPECT_EQ(large->getPixel(64, 0).value, 0u);
}

// Chroma rows and columns follow the stream's own layout: a clip whose top
// and bottom halves (and, in 4:4:4, left and right halves) differ in colour
// only shows both halves right when the chroma is read as it was coded.
TEST(TheoraVideoDecoderTest, ReadsChromaWithTheStreamsOwnSubsampling) {
    const Yuv red{81, 90, 240}, blue{41, 240, 110}, green{145, 54, 34};
    for (ClipChroma chroma : {ClipChroma::Yuv420, ClipChroma::Yuv422, ClipChroma::Yuv444}) {
        SCOPED_TRACE(static_cast<int>(chroma));
        ClipOptions options;
        options.frames = 1;
        options.chroma = chroma;
        options.pixel = [&](u32, u32 x, u32 y) { return y < 24 ? red : (x < 32 ? blue : green); };
        TheoraVideoDecoder decoder;
        ASSERT_TRUE(decoder.restart(clipFile(kyr::test::makeOggClip(options)).get()));
        ASSERT_TRUE(decoder.advance(30));
        RefHandle<Image> image = frameImage(decoder);
        decoder.copyFrame(image.get());
        EXPECT_LE(channelDistance(image->getPixel(40, 8).value, expectedArgb(red.y, red.u, red.v)), 3);
        EXPECT_LE(channelDistance(image->getPixel(12, 40).value, expectedArgb(blue.y, blue.u, blue.v)), 3);
        EXPECT_LE(channelDistance(image->getPixel(52, 40).value, expectedArgb(green.y, green.u, green.v)), 3);
    }
}

// The largest channel difference between the image and one colour over a
// rectangle of it.
s32 largestDistance(const Image* image, u32 x0, u32 y0, u32 x1, u32 y1, u32 argb) {
    s32 largest = 0;
    for (u32 y = y0; y < y1; ++y) {
        for (u32 x = x0; x < x1; ++x) largest = std::max(largest, channelDistance(image->getPixel(x, y).value, argb));
    }
    return largest;
}

// Clips whose picture is no multiple of 16, as ffmpeg makes them: the coded
// frame is padded up to the next multiple, and only the picture shows.
TEST(TheoraVideoDecoderTest, FfmpegClipsAtOddSizesShowOnlyTheirPicture) {
    if (!kyr::test::ffmpegAvailable()) GTEST_SKIP() << "ffmpeg (scripts/install-deps.sh) makes these clips";
    struct Case {
        u32 width, height;
        ClipChroma chroma;
    };
    const Case cases[] = {
        {100, 60, ClipChroma::Yuv420},
        {73, 41, ClipChroma::Yuv420},
        {90, 50, ClipChroma::Yuv422},
        {75, 45, ClipChroma::Yuv444},
    };
    const Yuv left = kyr::test::kFfmpegLeftTint, right = kyr::test::kFfmpegRightTint;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " layout " +
                     std::to_string(static_cast<int>(c.chroma)));
        const std::string clip = kyr::test::makeFfmpegClip(c.width, c.height, c.chroma, 3);
        ASSERT_FALSE(clip.empty());
        TheoraVideoDecoder decoder;
        ASSERT_TRUE(decoder.restart(clipFile(clip).get()));
        EXPECT_EQ(decoder.frameWidth, c.width);
        EXPECT_EQ(decoder.frameHeight, c.height);
        ASSERT_TRUE(decoder.advance(30));
        RefHandle<Image> image = frameImage(decoder);
        decoder.copyFrame(image.get());
        // Both halves in their tint right up to the picture's edges (the
        // chroma's half-way column blends, and is left out).
        const u8 luma = kyr::test::defaultFrameLuma(0);
        const u32 half = c.width / 2;
        EXPECT_LE(largestDistance(image.get(), 0, 0, half - 8, c.height, expectedArgb(luma, left.u, left.v)), 8);
        EXPECT_LE(largestDistance(image.get(), half + 8, 0, c.width, c.height, expectedArgb(luma, right.u, right.v)), 8);
    }
}

// The frame of an ffmpeg clip a pixel of its left half belongs to; -1 when
// it is near none.
s32 frameOfLeftPixel(u32 argb) {
    const Yuv tint = kyr::test::kFfmpegLeftTint;
    for (u32 f = 0; f < 12; ++f) {
        if (channelDistance(argb, expectedArgb(kyr::test::defaultFrameLuma(f), tint.u, tint.v)) <= 8) {
            return static_cast<s32>(f);
        }
    }
    return -1;
}

// Rewrites the granule position of every data page of a clip so that it
// names the start of its last frame rather than its end (one keyframe
// fewer, as a stream of the first Theora version counts), and optionally
// marks the header as that version.
std::string withStartTimeGranules(std::string clip, bool oldVersion) {
    const size_t header = clip.find("\x80theora");
    if (header == std::string::npos) return std::string();
    if (oldVersion) {
        clip[header + 9] = 0;  // version 3.2.0
        if (!kyr::test::setOggPageChecksum(clip, 0)) return std::string();
    }
    // The keyframe granule shift, from the identification header.
    const u32 shift = ((static_cast<u8>(clip[header + 40]) & 3u) << 3) | (static_cast<u8>(clip[header + 41]) >> 5);
    const std::vector<size_t> starts = kyr::test::oggPageStarts(clip);
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        s64 granule = 0;
        std::memcpy(&granule, clip.data() + starts[i] + 6, 8);
        if (granule < (s64{1} << shift)) continue;
        granule -= s64{1} << shift;
        std::memcpy(clip.data() + starts[i] + 6, &granule, 8);
        if (!kyr::test::setOggPageChecksum(clip, starts[i])) return std::string();
    }
    return clip;
}

// Stepped 10 ms at a time through ffmpeg's clips of each layout, every
// frame shows from its own start time to the next one's, frame 0 first: at
// 25 frames per second frame k shows from just after 40k ms to 40k + 40,
// and none is skipped or shown early. Also when the pages carry the frames'
// start times (as streams of the first version do), which the decoder's
// own frame count must not be moved by.
TEST(TheoraVideoDecoderTest, FfmpegClipsShowEachFrameInItsOwnTime) {
    if (!kyr::test::ffmpegAvailable()) GTEST_SKIP() << "ffmpeg (scripts/install-deps.sh) makes these clips";
    const u32 frames = 30;  // past ffmpeg's keyframe interval, so that later keyframes come too
    for (ClipChroma chroma : {ClipChroma::Yuv420, ClipChroma::Yuv422, ClipChroma::Yuv444}) {
        const std::string made = kyr::test::makeFfmpegClip(100, 60, chroma, frames);
        ASSERT_FALSE(made.empty());
        struct Variant {
            const char* name;
            std::string clip;
        };
        const Variant variants[] = {
            {"as made", made},
            {"pages carrying start times", withStartTimeGranules(made, false)},
            {"first version, pages carrying start times", withStartTimeGranules(made, true)},
        };
        for (const Variant& v : variants) {
            SCOPED_TRACE(std::string(v.name) + ", layout " + std::to_string(static_cast<int>(chroma)));
            ASSERT_FALSE(v.clip.empty());
            TheoraVideoDecoder decoder;
            ASSERT_TRUE(decoder.restart(clipFile(v.clip).get()));
            RefHandle<Image> image = frameImage(decoder);
            std::string shown, wanted;
            for (u32 t = 10; t <= frames * 40; t += 10) {
                (void)decoder.advance(10);
                decoder.copyFrame(image.get());
                shown += std::to_string(frameOfLeftPixel(image->getPixel(10, 10).value)) + " ";
                wanted += std::to_string(((t + 39) / 40 - 1) % 12) + " ";
            }
            EXPECT_EQ(shown, wanted);
            // Its time is the end of its showing.
            EXPECT_FLOAT_EQ(decoder.frameTime, frames * 40.0f);
        }
    }
}

// A picture set inside the coded frame at an offset: the frame around it
// is white, and none of that white may show.
TEST(TheoraVideoDecoderTest, ThePictureIsTakenFromItsOffsetInTheCodedFrame) {
    const Yuv white{235, 128, 128};
    struct Case {
        ClipChroma chroma;
        u32 x, y;
    };
    const Case cases[] = {{ClipChroma::Yuv420, 8, 6}, {ClipChroma::Yuv422, 16, 2}, {ClipChroma::Yuv444, 4, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.chroma));
        ClipOptions options;
        options.frames = 2;
        options.chroma = c.chroma;
        options.pictureWidth = 40;
        options.pictureHeight = 30;
        options.pictureX = c.x;
        options.pictureY = c.y;
        options.pixel = [&](u32 f, u32 x, u32 y) {
            const bool inside = x >= c.x && x < c.x + 40 && y >= c.y && y < c.y + 30;
            return inside ? Yuv{kyr::test::defaultFrameLuma(f), 128, 128} : white;
        };
        TheoraVideoDecoder decoder;
        ASSERT_TRUE(decoder.restart(clipFile(kyr::test::makeOggClip(options)).get()));
        EXPECT_EQ(decoder.frameWidth, 40u);
        EXPECT_EQ(decoder.frameHeight, 30u);
        ASSERT_TRUE(decoder.advance(30));
        RefHandle<Image> image = frameImage(decoder);
        decoder.copyFrame(image.get());
        EXPECT_LE(largestDistance(image.get(), 0, 0, 40, 30, expectedArgb(kyr::test::defaultFrameLuma(0), 128, 128)), 24);
    }
    // A header whose picture is larger than its coded frame is refused or
    // shows the coded frame; nothing is read outside the planes.
    std::string wide = kyr::test::makeOggClip(ClipOptions{});
    ASSERT_TRUE(kyr::test::patchTheoraHeader(wide, {-1, -1, 200, 100, -1, -1}));
    TheoraVideoDecoder decoder;
    if (decoder.restart(clipFile(wide).get())) {
        EXPECT_LE(decoder.frameWidth, 64u);
        EXPECT_LE(decoder.frameHeight, 48u);
        EXPECT_TRUE(decoder.advance(30));
        RefHandle<Image> image = frameImage(decoder);
        decoder.copyFrame(image.get());
    }
}

TEST(TheoraVideoDecoderTest, RefusesFramesAboveTheLimitAndRatesBelowItWithOneLine) {
    struct Case {
        const char* name;
        kyr::test::TheoraHeaderPatch patch;
        const char* line;
    };
    const Case cases[] = {
        {"65520 x 65520", {65520, 65520, 65520, 65520, -1, -1}, "65520 x 65520"},
        {"4112 wide", {4112, -1, 4112, -1, -1, -1}, "4112 x 48"},
        {"zero frame rate", {-1, -1, -1, -1, 0, -1}, "frame rate"},
        {"one frame in 1000 s", {-1, -1, -1, -1, 1, 1000}, "frame rate 1 / 1000"},
    };
    const std::string good = kyr::test::makeOggClip(ClipOptions{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string clip = good;
        ASSERT_TRUE(kyr::test::patchTheoraHeader(clip, c.patch));
        kyr::test::LogCapture log;
        TheoraVideoDecoder decoder;
        const bool opened = decoder.restart(clipFile(clip).get());
        if (c.patch.fpsNumerator == 0 && !opened && log.entries().empty()) {
            // The library refuses a zero rate itself; nothing to log then.
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_TRUE(decoder.ended);
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_NE(log.entries()[0].line.find(c.line), std::string::npos) << log.entries()[0].line;
        EXPECT_FALSE(decoder.advance(30));
    }
    // The limit itself is allowed.
    std::string atLimit = good;
    ASSERT_TRUE(kyr::test::patchTheoraHeader(atLimit, {4096, -1, 4096, -1, -1, -1}));
    kyr::test::LogCapture log;
    TheoraVideoDecoder decoder;
    (void)decoder.restart(clipFile(atLimit).get());
    EXPECT_FALSE(log.contains("refused"));
}

}  // namespace
}  // namespace game::test
