// JPEG reading and writing: round trips within a tolerance in every colour
// format, quality handling, a growing output buffer, encoder errors, files
// made by ImageMagick (progressive, with EXIF data) and hostile streams.
#include "engine/video/image/image_loader_manager.h"
#include "engine/video/image/jpeg_codec.h"

#include "tests/support/image_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kyr {
namespace {

using test::LogCapture;

// Runs the JPEG decoder directly on bytes held in memory, with no loader manager between, so
// neither the name nor a content test decides whether the decoder is tried. A null handle is how a
// refused stream shows.
RefHandle<Image> decode(const std::string& bytes, const std::string& name = "test.jpg") {
    RefHandle<IInputFile> file = test::memoryInput(bytes, name);
    return loadJpegImage(file.get(), ResourceKey());
}

// A smooth picture: JPEG keeps it within a few levels.
RefHandle<Image> makeGradient(ColorFormat format, u32 width, u32 height) {
    auto image = makeRef<Image>(ResourceKey(), format, Dimension2D{width, height});
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            // The channels change at different rates and in different directions, so swapped
            // channels or axes would show. In the 24 x 16 picture red runs from 40 to 132, green
            // from 200 down to 155 and blue from 60 to 136.
            image->setPixel(x, y, color(255, 40 + x * 4, 200 - y * 3, 60 + (x + y) * 2));
        }
    }
    return image;
}

// One header segment as offsets into the JPEG string. Offsets stay valid in a copy of the string
// and after bytes are overwritten in place, which withFrameSize relies on.
struct Marker {
    size_t at;     // offset of the 0xFF
    u8 code;
    size_t end;    // offset after the segment (after the header for SOS)
};

// The markers up to and including the first start of scan.
std::vector<Marker> headerMarkers(const std::string& jpeg) {
    std::vector<Marker> markers;
    // Skips the start-of-image marker FF D8, which has no length field and so does not fit the
    // walk below.
    size_t pos = 2;
    // The four bytes are the marker and its length, so a cut file ends the walk instead of being
    // read past its end. A byte other than 0xFF where a marker should start ends it too.
    while (pos + 4 <= jpeg.size() && static_cast<u8>(jpeg[pos]) == 0xFF) {
        const u8 code = static_cast<u8>(jpeg[pos + 1]);
        // The length is big-endian and counts its own two bytes but not the marker. A segment at
        // offset 2 with the length bytes 00 10 has length 16, so the next one starts at 2 + 2 + 16
        // = 20.
        const size_t length = (static_cast<u8>(jpeg[pos + 2]) << 8) | static_cast<u8>(jpeg[pos + 3]);
        markers.push_back({pos, code, pos + 2 + length});
        // Compressed data follows the start-of-scan header with no length of its own, so the walk
        // can't go on from here.
        if (code == 0xDA) break;
        pos += 2 + length;
    }
    return markers;
}

// Overwrites the size in the frame header and leaves the compressed data as it was. The string is
// taken by value, so the caller's JPEG stays intact.
std::string withFrameSize(std::string jpeg, u32 width, u32 height) {
    for (const Marker& m : headerMarkers(jpeg)) {
        // 0xC0 starts a baseline frame and 0xC2 a progressive one; both lay out the size the same
        // way.
        if (m.code != 0xC0 && m.code != 0xC2) continue;
        // After the marker come two length bytes and one precision byte, so the height is at
        // offsets 5 and 6 and the width at 7 and 8, high byte first. 20000 is 0x4E20 and is
        // written as 4E 20.
        jpeg[m.at + 5] = static_cast<char>(height >> 8);
        jpeg[m.at + 6] = static_cast<char>(height & 0xFF);
        jpeg[m.at + 7] = static_cast<char>(width >> 8);
        jpeg[m.at + 8] = static_cast<char>(width & 0xFF);
    }
    return jpeg;
}

TEST(JpegCodec, RoundTripStaysWithinToleranceInEveryFormat) {
    const ColorFormat formats[] = {ColorFormat::A1R5G5B5, ColorFormat::A4R4G4B4, ColorFormat::R5G6B5,
                                   ColorFormat::R8G8B8, ColorFormat::A8R8G8B8};
    for (ColorFormat format : formats) {
        SCOPED_TRACE(static_cast<int>(format));
        RefHandle<Image> original = makeGradient(format, 24, 16);
        const std::string bytes = test::encodeJpeg(original.get(), 100);
        // Stops here if the encoder gave nothing, because the next two checks index the string.
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(static_cast<u8>(bytes[0]), 0xFF);
        EXPECT_EQ(static_cast<u8>(bytes[1]), 0xD8);
        RefHandle<Image> back = decode(bytes);
        ASSERT_TRUE(back);
        // The decoder gives R8G8B8 whatever format the encoder was fed, so the comparison below
        // crosses formats.
        EXPECT_EQ(back->getColorFormat(), ColorFormat::R8G8B8);
        // The 16-bit formats lose their low bits on the way to bytes.
        const u32 tolerance = getBitsPerPixelFromFormat(format) == 16 ? 20 : 6;
        EXPECT_LE(test::maxChannelDifference(original.get(), back.get(), false), tolerance);
    }
}

TEST(JpegCodec, QualityZeroMeansSeventyFiveAndTinyImagesGrowTheBuffer) {
    RefHandle<Image> image = test::makePatternImage(ColorFormat::R8G8B8, 32, 32);
    const std::string q0 = test::encodeJpeg(image.get(), 0);
    const std::string q75 = test::encodeJpeg(image.get(), 75);
    const std::string q100 = test::encodeJpeg(image.get(), 100);
    EXPECT_FALSE(q0.empty());
    EXPECT_EQ(q0, q75);
    // Without this check an encoder that ignored the quality would pass too, as 0 and 75 would
    // then agree for the wrong reason.
    EXPECT_NE(q75, q100);

    // Headers alone exceed the pixel bytes of these.
    const Dimension2D sizes[] = {{1, 1}, {2, 1}, {1, 9}, {3, 3}};
    for (const Dimension2D& size : sizes) {
        // Gives each size a number of its own in the trace: 1 x 9 is 109 and 3 x 3 is 303.
        SCOPED_TRACE(size.width * 100 + size.height);
        RefHandle<Image> tiny = makeGradient(ColorFormat::R8G8B8, size.width, size.height);
        const std::string bytes = test::encodeJpeg(tiny.get(), 90);
        // The 3 x 3 picture has only 27 pixel bytes, so an output buffer sized from the pixels has
        // to grow before the headers fit.
        ASSERT_GT(bytes.size(), size_t{size.width} * size.height * 3);
        RefHandle<Image> back = decode(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->getDimension(), size);
    }
}

TEST(JpegCodec, EncoderErrorsAndShortWritesReturnFalse) {
    LogCapture log;
    // Wider than the format allows: the library fails inside the compressor.
    auto wide = makeRef<Image>(ResourceKey(), ColorFormat::R8G8B8, Dimension2D{70000, 1});
    // The limit of 16 MiB is far above what one row needs, so the sink can't be what makes the
    // call fail.
    auto sink = makeRef<test::LimitedOutput>("wide.jpg", 1 << 24);
    EXPECT_FALSE(writeJpegImage(sink.get(), wide.get(), 90));
    EXPECT_TRUE(log.contains("JPEG FATAL ERROR: "));
    // A failed compression must leave the file untouched, with no partial header in it.
    EXPECT_TRUE(sink->bytes().empty());

    auto empty = makeRef<Image>(ResourceKey(), ColorFormat::R8G8B8, Dimension2D{0, 0});
    // The line logged for the wide picture would otherwise satisfy the next check by itself.
    log.clear();
    EXPECT_FALSE(writeJpegImage(sink.get(), empty.get(), 90));
    EXPECT_TRUE(log.contains("JPEG FATAL ERROR: "));

    RefHandle<Image> image = makeGradient(ColorFormat::R8G8B8, 16, 16);
    // The tables in the JPEG headers alone take more than 100 bytes, so compression succeeds and
    // the write is what falls short.
    auto shortFile = makeRef<test::LimitedOutput>("short.jpg", 100);
    log.clear();
    EXPECT_FALSE(writeJpegImage(shortFile.get(), image.get(), 90));
    EXPECT_TRUE(log.contains("Can't write JPEG file: short.jpg"));
    // A null file or a null image must be refused before either is used.
    EXPECT_FALSE(writeJpegImage(nullptr, image.get(), 90));
    EXPECT_FALSE(writeJpegImage(sink.get(), nullptr, 90));
}

TEST(JpegCodec, TruncatedScanStillGivesTheDeclaredSize) {
    RefHandle<Image> image = makeGradient(ColorFormat::R8G8B8, 64, 48);
    const std::string full = test::encodeJpeg(image.get(), 90);
    const std::vector<Marker> markers = headerMarkers(full);
    ASSERT_FALSE(markers.empty());
    // The end of this last marker is taken as the first byte of scan data, which holds only if the
    // walk reached the start of scan.
    ASSERT_EQ(markers.back().code, 0xDA);
    const size_t scanStart = markers.back().end;
    RefHandle<Image> whole = decode(full);
    ASSERT_TRUE(whole);
    // The cuts leave no scan data, half of it, and all of it without the two-byte end marker FF
    // D9.
    for (size_t cut : {scanStart, scanStart + (full.size() - scanStart) / 2, full.size() - 2}) {
        SCOPED_TRACE(cut);
        // A new capture for each cut, so that the line count below covers one decode only.
        LogCapture log;
        RefHandle<Image> part = decode(full.substr(0, cut));
        ASSERT_TRUE(part);
        EXPECT_EQ(part->getDimension(), (Dimension2D{64, 48}));
        // The library works round missing scan data and says so once, as a
        // warning: nothing failed. Only the end marker missing goes unsaid.
        EXPECT_FALSE(log.contains("FATAL"));
        if (cut < full.size() - 2) {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0].rfind("WRN: JPEG WARNING: ", 0), 0u) << log.lines()[0];
        }
        // The first row of blocks arrived whole whenever some data did.
        if (cut > scanStart) {
            // Both pictures come from the same decoder and the same leading bytes, so the pixels
            // must match exactly, without a tolerance.
            for (u32 x = 0; x < 64; ++x) EXPECT_EQ(part->getPixel(x, 0).value, whole->getPixel(x, 0).value);
        }
    }
}

TEST(JpegCodec, HostileStreamsFailWithALogLine) {
    RefHandle<Image> image = makeGradient(ColorFormat::R8G8B8, 32, 24);
    const std::string good = test::encodeJpeg(image.get(), 90);
    // The field logged is the part of the log line that tells which check refused the stream, so a
    // case can't pass by failing for another reason.
    struct Case {
        std::string name;
        std::string bytes;
        const char* logged;
    };
    std::vector<Case> cases;
    // Two cuts for each header segment: one leaves every earlier segment whole, the other keeps
    // the marker and just the first of its two length bytes.
    for (const Marker& m : headerMarkers(good)) {
        cases.push_back({"cut before marker " + std::to_string(m.code), good.substr(0, m.at), "JPEG FATAL ERROR: "});
        cases.push_back({"cut inside marker " + std::to_string(m.code), good.substr(0, m.at + 3), "JPEG FATAL ERROR: "});
    }
    cases.push_back({"empty", std::string(), "JPEG FATAL ERROR: "});
    cases.push_back({"not a jpeg", std::string("\x89PNG\r\n\x1a\n and more", 17), "JPEG FATAL ERROR: "});
    // 65535 is above the limit of 65500 that libjpeg sets for a side, so the library itself gives
    // up. The two sizes below stay under that limit and reach the loader's own size check.
    cases.push_back({"65535 x 65535", withFrameSize(good, 65535, 65535), "JPEG FATAL ERROR: "});
    cases.push_back({"20000 x 20000", withFrameSize(good, 20000, 20000), "JPEG image size not supported: 20000 x 20000"});
    // 65000 x 65000 is 4,225,000,000 pixels, which still fits 32 bits, but three bytes for each
    // pixel do not. The size check must not be fooled by a wrapped product.
    cases.push_back({"65000 x 65000", withFrameSize(good, 65000, 65000), "JPEG image size not supported: 65000 x 65000"});
    cases.push_back({"0 x 24", withFrameSize(good, 0, 24), "JPEG FATAL ERROR: "});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(decode(c.bytes, c.name));
        // The first logged line is added to the failure message; the test for empty keeps front()
        // from being called on an empty list.
        EXPECT_TRUE(log.contains(c.logged)) << (log.lines().empty() ? "" : log.lines().front());
    }
}

// Replaces the JFIF segment of a JPEG by a small EXIF segment.
std::string withExifInsteadOfJfif(const std::string& jpeg) {
    const std::vector<Marker> markers = headerMarkers(jpeg);
    // Drops the start-of-image marker, which is written again in front of the new segment.
    std::string rest = jpeg.substr(2);
    // 0xE0 is APP0, the segment that holds the JFIF header. If the file doesn't start with one,
    // nothing but the start marker is removed.
    if (!markers.empty() && markers.front().code == 0xE0) rest = jpeg.substr(markers.front().end);
    // "Exif\0\0", then a little-endian TIFF header with an empty directory.
    const std::string tiff("II*\0\x08\0\0\0\0\0\0\0\0\0", 14);
    // The length of 6 is given because the zero bytes would end the text early if it were read as
    // a C string.
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes: 6 + 14 + 2 = 22, written below as 00 16.
    const size_t length = payload.size() + 2;
    std::string app1("\xFF\xE1", 2);
    app1 += static_cast<char>(length >> 8);
    app1 += static_cast<char>(length & 0xFF);
    return std::string("\xFF\xD8", 2) + app1 + payload + rest;
}

TEST(JpegCodec, DecodesProgressiveAndExifFilesMadeByImageMagick) {
    if (!test::haveImageMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const u32 w = 40;
    const u32 h = 24;
    test::TempDir dir;
    std::string rgb;
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            // No channel wraps in a byte: red ends at 225, green falls to 82 and blue ends at 152.
            rgb += static_cast<char>(30 + x * 5);
            rgb += static_cast<char>(220 - y * 6);
            rgb += static_cast<char>(90 + x + y);
        }
    }
    dir.write("in.rgb", rgb);
    // Raw RGB data has no header, so the size and depth must be given before the file name.
    const std::string in = "-size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 rgb:'" + dir.file("in.rgb") + "'";
    // 1x1 sampling: no upsampling step, where decoders may differ.
    ASSERT_TRUE(test::runConvert(in + " -sampling-factor 1x1 -quality 92 -interlace JPEG 'JPEG:" + dir.file("progressive.jpg") + "'"));
    ASSERT_TRUE(test::runConvert(in + " -sampling-factor 1x1 -quality 92 'JPEG:" + dir.file("baseline.jpg") + "'"));
    ASSERT_TRUE(test::runConvert(in + " -colorspace Gray -quality 92 'JPEG:" + dir.file("grey.jpg") + "'"));

    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string progressive = dir.read("progressive.jpg");
    bool isProgressive = false;
    // Makes sure that the tool really wrote a progressive frame; otherwise the case would repeat
    // the baseline one unnoticed.
    for (const Marker& m : headerMarkers(progressive)) isProgressive |= m.code == 0xC2;
    EXPECT_TRUE(isProgressive);
    const std::string exif = withExifInsteadOfJfif(dir.read("baseline.jpg"));
    dir.write("exif.jpg", exif);
    // One component: the decoder widens it to RGB.
    const std::string grey = dir.read("grey.jpg");
    // An empty file would give no markers, and the loop below would then check nothing.
    ASSERT_GT(grey.size(), 200u);
    for (const Marker& m : headerMarkers(grey)) {
        if (m.code == 0xC0) {
            // The number of components follows the width in the frame header, at offset 9 from the
            // marker.
            EXPECT_EQ(static_cast<u8>(grey[m.at + 9]), 1u);
        }
    }
    const Case cases[] = {{"progressive.jpg", progressive}, {"exif.jpg", exif}, {"grey.jpg", grey}};

    auto manager = makeRef<CImageLoaderManager>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ImageMagick decodes the same file to raw RGB, which serves as the reference. The source
        // pixels would not do, since the JPEG step has already changed them.
        ASSERT_TRUE(test::runConvert("'" + dir.file(c.name) + "' -depth 8 rgb:'" + dir.file("expected.rgb") + "'"));
        const std::string expected = dir.read("expected.rgb");
        // Guards the loop below, which indexes the image with the length of this string: 40 x 24 x
        // 3 = 2880 bytes.
        ASSERT_EQ(expected.size(), size_t{w} * h * 3);
        RefHandle<IInputFile> file = test::memoryInput(c.bytes, c.name);
        RefHandle<Image> image = manager->loadImage(file.get(), ResourceKey());
        ASSERT_TRUE(image);
        ASSERT_EQ(image->getDimension(), (Dimension2D{w, h}));
        u32 worst = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            // The cast to u8 comes first because char may be signed: a byte of 200 would otherwise
            // be read as -56.
            const s32 d = static_cast<s32>(image->getData()[i]) - static_cast<s32>(static_cast<u8>(expected[i]));
            worst = std::max(worst, static_cast<u32>(d < 0 ? -d : d));
        }
        // Decoders may round the inverse transform and the colour conversion differently, so a gap
        // of two levels is allowed.
        EXPECT_LE(worst, 2u);
    }

    // Without JFIF the content test does not know the file: only its name
    // finds the JPEG loader.
    auto loader = makeRef<JpegImageLoader>();
    // The name has no extension here. The same bytes loaded above as exif.jpg, so the name is the
    // only difference.
    RefHandle<IInputFile> exifFile = test::memoryInput(exif, "exif");
    EXPECT_FALSE(loader->isLoadableFormat(exifFile.get()));
    EXPECT_FALSE(manager->loadImage(exifFile.get(), ResourceKey()));
}

}  // namespace
}  // namespace kyr
