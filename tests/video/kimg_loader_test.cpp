// kimg and jpga files built from known pixels: how colour and alpha parts
// combine, trim margins and versions, and hostile containers.
#include "engine/video/image/kimg_loader.h"

#include "engine/video/image/jpeg_codec.h"
#include "engine/video/image/png_codec.h"

#include "tests/support/image_files.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kyr {
namespace {

using test::KimgTrailer;
using test::LogCapture;

// Loads through the kimg loader itself. The resource key is fixed and independent of the file's
// name, so a test can tell whether the image carries the key it was given.
RefHandle<Image> loadKimg(const std::string& bytes, const std::string& name = "test.kimg") {
    RefHandle<IInputFile> file = test::memoryInput(bytes, name);
    return makeRef<KimgImageLoader>()->loadImage(file.get(), ResourceKey(nullptr, stringw("test.kimg")));
}

// The jpga counterpart of loadKimg, again with a fixed resource key.
RefHandle<Image> loadJpga(const std::string& bytes, const std::string& name = "test.jpga") {
    RefHandle<IInputFile> file = test::memoryInput(bytes, name);
    return makeRef<JpgaImageLoader>()->loadImage(file.get(), ResourceKey(nullptr, stringw("test.jpga")));
}

// Gives the reference for JPEG parts: what the decoder makes of the same bytes. JPEG loses detail,
// so only against this, and not against the source picture, can pixels be compared exactly.
RefHandle<Image> decodeJpegBytes(const std::string& bytes) {
    RefHandle<IInputFile> file = test::memoryInput(bytes, "part.jpg");
    return loadJpegImage(file.get(), ResourceKey());
}

// Grey level g in red, green and blue, with some alpha of its own.
RefHandle<Image> makeGreyAlphaImage(u32 width, u32 height) {
    auto image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{width, height});
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            // The mask keeps the level in a byte. At (11, 7) the sum is 209 + 287 = 496, which
            // becomes 240.
            const u32 g = (x * 19 + y * 41) & 0xFF;
            // The constant alpha of 0x40 is a decoy: a loader that took its alpha from this
            // channel instead of from blue would give 0x40 everywhere.
            image->setPixel(x, y, color(0x40, g, g, g));
        }
    }
    return image;
}

// Uses raw parts so that bytes can be compared without any codec's error. The two pictures come
// from different pattern arguments, which keeps colour and alpha sources apart.
TEST(KimgLoader, RawPartsKeepColourBytesAndTakeAlphaFromTheAlphaPartsBlue) {
    RefHandle<Image> rgb = test::makePatternImage(ColorFormat::A8R8G8B8, 9, 5, 1);
    RefHandle<Image> alpha = test::makePatternImage(ColorFormat::A8R8G8B8, 9, 5, 7);
    KimgTrailer trailer;
    trailer.rgbCodec = 1;
    trailer.alphaCodec = 1;
    trailer.format = 4;
    trailer.kimgFlag = 1;
    // Four different margins, so that two swapped sides would show.
    trailer.trimLeft = 3;
    trailer.trimTop = 4;
    trailer.trimRight = 5;
    trailer.trimBottom = 6;

    struct Case {
        u16 version;
        s32 trim[4];
    };
    // The trailer holds the same margins in all three cases, but only version 0x103 hands them on;
    // the two older versions must report zeros.
    const Case cases[] = {{0x103, {3, 4, 5, 6}}, {0x102, {0, 0, 0, 0}}, {0x100, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        trailer.version = c.version;
        RefHandle<Image> image = loadKimg(test::buildKimg(test::rawPart(rgb.get()), test::rawPart(alpha.get()), trailer));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getColorFormat(), ColorFormat::A8R8G8B8);
        EXPECT_TRUE(image->isKimg());
        EXPECT_EQ(image->getResourceKey().name(), stringw("test.kimg"));
        for (int k = 0; k < 4; ++k) EXPECT_EQ(image->getTrimMargins()[k], c.trim[k]);
        const u8* got = image->getData();
        const u8* colour = rgb->getData();
        const u8* alphaBytes = alpha->getData();
        // A pixel takes four bytes with blue first and alpha last. Pixel 10 has its colour in
        // bytes 40 to 42 and its alpha in byte 43, and that alpha must equal byte 40 of the alpha
        // part.
        for (u32 i = 0; i < 9 * 5; ++i) {
            EXPECT_EQ(std::memcmp(got + 4 * i, colour + 4 * i, 3), 0);
            EXPECT_EQ(got[4 * i + 3], alphaBytes[4 * i]);
        }
    }
}

TEST(KimgLoader, PartsCombineAndConvertToTheTrailersFormat) {
    RefHandle<Image> colour = test::makePatternImage(ColorFormat::R8G8B8, 12, 8, 3);
    RefHandle<Image> greyAlpha = makeGreyAlphaImage(12, 8);
    // The parts are encoded once and shared by the cases, so the cases differ only in codecs,
    // format and alpha use.
    const std::string pngColour = test::encodePng(colour.get());
    const std::string jpegColour = test::encodeJpeg(colour.get(), 95);
    const std::string pngAlpha = test::encodePng(greyAlpha.get());

    // Expected pixel (x, y) of each case.
    struct Case {
        const char* name;
        std::string rgbPart;
        std::string alphaPart;
        u8 rgbCodec;
        u8 alphaCodec;
        ColorFormat format;
        // A plain function pointer, so the lambdas can't capture anything and get the three
        // pictures as arguments. Each one uses only those its case depends on.
        u32 (*expected)(const Image* colour, const Image* decodedColour, const Image* alpha, u32 x, u32 y);
    };
    const Case cases[] = {
        {"R5G6B5 ignores its PNG alpha part", pngColour, pngAlpha, 2, 2, ColorFormat::R5G6B5,
         [](const Image* c, const Image*, const Image*, u32 x, u32 y) {
             // The loaded image stores 16 bits for each pixel, so the source is narrowed and
             // widened again with the same helpers before it is compared.
             return pixel::r5g6b5ToArgb(pixel::argbToR5g6b5(c->getPixel(x, y).value));
         }},
        {"JPEG colour, PNG grey and alpha", jpegColour, pngAlpha, 3, 2, ColorFormat::A8R8G8B8,
         [](const Image*, const Image* d, const Image* a, u32 x, u32 y) {
             // The alpha is the blue byte of the decoded alpha pixel: its grey level.
             return (d->getPixel(x, y).value & 0x00FFFFFFu) | ((a->getPixel(x, y).value & 0xFFu) << 24);
         }},
        {"R8G8B8 part as A4R4G4B4 without alpha", pngColour, std::string(), 2, 0, ColorFormat::A4R4G4B4,
         [](const Image* c, const Image*, const Image*, u32 x, u32 y) {
             return pixel::a4r4g4b4ToArgb(pixel::argbToA4r4g4b4(c->getPixel(x, y).value));
         }},
        {"PNG colour as A1R5G5B5 with PNG alpha", pngColour, pngAlpha, 2, 2, ColorFormat::A1R5G5B5,
         [](const Image* c, const Image*, const Image* a, u32 x, u32 y) {
             // The alpha is put in before the narrowing. A1R5G5B5 keeps one bit of it, so merging
             // afterwards would give another result.
             const u32 argb = (c->getPixel(x, y).value & 0x00FFFFFFu) | ((a->getPixel(x, y).value & 0xFFu) << 24);
             return pixel::a1r5g5b5ToArgb(pixel::argbToA1r5g5b5(argb));
         }},
    };
    RefHandle<Image> decodedColour = decodeJpegBytes(jpegColour);
    ASSERT_TRUE(decodedColour);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KimgTrailer trailer;
        trailer.rgbCodec = c.rgbCodec;
        trailer.alphaCodec = c.alphaCodec;
        // The trailer stores the number of the enum value, so the numbering of ColorFormat is part
        // of the file format and must not change.
        trailer.format = static_cast<u16>(c.format);
        LogCapture log;
        RefHandle<Image> image = loadKimg(test::buildKimg(c.rgbPart, c.alphaPart, trailer));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getColorFormat(), c.format);
        // No case here sets kimgFlag, so the mark comes from the trailer and not from the file
        // type.
        EXPECT_FALSE(image->isKimg());
        u32 mismatches = 0;
        for (u32 y = 0; y < 8; ++y) {
            for (u32 x = 0; x < 12; ++x) {
                // Counts instead of checking each pixel, so that a broken conversion gives one
                // failure and not up to 96.
                if (image->getPixel(x, y).value != c.expected(colour.get(), decodedColour.get(), greyAlpha.get(), x, y)) {
                    ++mismatches;
                }
            }
        }
        EXPECT_EQ(mismatches, 0u);
        // A good file loads silently, and an alpha part that the format has no room for is no
        // reason to log either.
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(KimgLoader, DamagedPartsCostOnlyWhatTheyCarry) {
    RefHandle<Image> rgb = test::makePatternImage(ColorFormat::A8R8G8B8, 8, 8, 2);
    const std::string rgbRaw = test::rawPart(rgb.get());
    KimgTrailer trailer;
    trailer.rgbCodec = 1;
    trailer.alphaCodec = 1;

    {
        SCOPED_TRACE("raw colour part ends early");
        // Alpha is switched off for this block, so the colour part is the only damaged thing. The
        // setting is restored at the end of the block because the next one shares the trailer.
        trailer.alphaCodec = 0;
        LogCapture log;
        // Keeps the 8 header bytes, three full rows of 8 pixels at 4 bytes each, and 2 bytes of
        // the fourth row: 8 + 96 + 2 = 106.
        const std::string cut = rgbRaw.substr(0, 8 + 4 * 8 * 3 + 2);
        RefHandle<Image> image = loadKimg(test::buildKimg(cut, std::string(), trailer));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getDimension(), (Dimension2D{8, 8}));
        // The 98 pixel bytes that did arrive must be in place.
        EXPECT_EQ(std::memcmp(image->getData(), rgb->getData(), 4 * 8 * 3 + 2), 0);
        // Byte 224 is the first of the last row, far behind the cut. Missing pixels must read as
        // zero and not as leftover memory.
        EXPECT_EQ(image->getData()[4 * 8 * 7], 0);
        EXPECT_TRUE(log.hasLine("WARN: rgb.kimg RAW data size mismatch!") || log.contains("rgb.kimg RAW data size mismatch!"));
        trailer.alphaCodec = 1;
    }
    {
        SCOPED_TRACE("alpha part smaller than the colour part");
        // 4 x 4 against a colour part of 8 x 8: there is no alpha for most pixels, so the part is
        // ignored as a whole.
        RefHandle<Image> small = test::makePatternImage(ColorFormat::A8R8G8B8, 4, 4, 9);
        LogCapture log;
        RefHandle<Image> image = loadKimg(test::buildKimg(rgbRaw, test::rawPart(small.get()), trailer));
        ASSERT_TRUE(image);
        // Compares all four bytes of each pixel, so the alpha that the raw colour part brought
        // along must survive as well.
        EXPECT_EQ(std::memcmp(image->getData(), rgb->getData(), rgb->getImageDataSizeInBytes()), 0);
        EXPECT_TRUE(log.contains("kimg alpha part smaller than its colour part: test.kimg"));
    }
    {
        SCOPED_TRACE("alpha part that does not decode");
        // Codec 2 sends the text below to the PNG decoder, which refuses it. The loader must still
        // return the colour picture.
        trailer.alphaCodec = 2;
        LogCapture log;
        RefHandle<Image> image = loadKimg(test::buildKimg(rgbRaw, "not a png at all", trailer));
        ASSERT_TRUE(image);
        EXPECT_EQ(std::memcmp(image->getData(), rgb->getData(), rgb->getImageDataSizeInBytes()), 0);
        EXPECT_TRUE(log.contains("Not really a png: alpha.kimg"));
    }
}

// The header of a raw part: width and then height, four bytes each with the low byte first.
// 0x10000 becomes 00 00 01 00.
std::string rawHeader(u32 width, u32 height) {
    std::string out;
    for (u32 v : {width, height}) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return out;
}

TEST(KimgLoader, HostileFilesFailWithALogLine) {
    RefHandle<Image> rgb = test::makePatternImage(ColorFormat::R8G8B8, 8, 8);
    const std::string png = test::encodePng(rgb.get());
    // The common starting point of the cases: a PNG colour part and no alpha. It is const, so each
    // case has to change a copy.
    const KimgTrailer plain = [] {
        KimgTrailer t;
        t.rgbCodec = 2;
        t.format = 3;
        return t;
    }();
    const std::string good = test::buildKimg(png, std::string(), plain);
    // Proves that the unchanged file loads, so that a refusal below is due to the one thing its
    // case changes.
    ASSERT_TRUE(loadKimg(good));

    struct Case {
        std::string name;
        std::string bytes;
        const char* logged;
    };
    std::vector<Case> cases;
    // Builds a case from a copy of the plain trailer, one change to it and a colour part. The type
    // of change is left open because some of the lambdas capture and others don't.
    auto variant = [&](const char* name, auto change, const std::string& rgbPart, const char* logged) {
        KimgTrailer t = plain;
        change(t);
        cases.push_back({name, test::buildKimg(rgbPart, std::string(), t), logged});
    };
    // Taken from the end of a good file, so these are real trailer bytes and only the length is
    // wrong.
    cases.push_back({"31 bytes", good.substr(good.size() - 31), "kimg file too short: "});
    cases.push_back({"empty", std::string(), "kimg file too short: "});
    variant("version 0x104", [](KimgTrailer& t) { t.version = 0x104; }, png, "kimg version not supported: ");
    variant("format 5", [](KimgTrailer& t) { t.format = 5; }, png, "kimg colour format not supported: ");
    // A size near the top of the 32-bit range: adding 0x20 to it in 32 bits wraps to 0x10, which
    // would look small enough to pass.
    variant("rgb size past the trailer", [](KimgTrailer& t) { t.overrideRgbSize = true; t.rgbSize = 0xFFFFFFF0u; }, png,
            "kimg part sizes out of range: ");
    // The smallest size that is too large, which catches a range check that is off by one.
    variant("rgb size one past", [&](KimgTrailer& t) { t.overrideRgbSize = true; t.rgbSize = static_cast<u32>(png.size() + 1); },
            png, "kimg part sizes out of range: ");
    variant("codec 7", [](KimgTrailer& t) { t.rgbCodec = 7; }, png, "kimg part codec not supported: rgb.kimg");
    // Codec 0 is accepted for the alpha part, where it means that there is none, but a colour part
    // is required.
    variant("codec 0", [](KimgTrailer& t) { t.rgbCodec = 0; }, png, "kimg part codec not supported: rgb.kimg");
    // The trailer is left unchanged here. The container is in order, and the error has to come up
    // from the PNG decoder.
    variant("truncated PNG part", [](KimgTrailer&) {}, png.substr(0, png.size() / 2), "PNG FATAL ERROR: ");
    // 65535 x 65535 is 4,294,836,225, which still fits 32 bits; four bytes for each pixel do not.
    // Four bytes of data follow the header.
    variant("raw 65535 x 65535", [](KimgTrailer& t) { t.rgbCodec = 1; }, rawHeader(65535, 65535) + "abcd",
            "RAW image size out of range: rgb.kimg");
    // The product is 0x100010000, which would be only 0x10000 if it were cut to 32 bits. Such a
    // wrapped count would look like a small picture.
    variant("raw width times height over 32 bits", [](KimgTrailer& t) { t.rgbCodec = 1; },
            rawHeader(0x10000, 0x10001), "RAW image size out of range: rgb.kimg");
    variant("raw 0 x 10", [](KimgTrailer& t) { t.rgbCodec = 1; }, rawHeader(0, 10), "RAW image size out of range: rgb.kimg");
    // Five of the eight header bytes: the width is complete, the height is not.
    variant("raw header cut", [](KimgTrailer& t) { t.rgbCodec = 1; }, rawHeader(4, 4).substr(0, 5), "RAW header missing: rgb.kimg");
    // The codec number picks the decoder. The loader must not look at the content and fall back to
    // PNG.
    variant("JPEG part that is a PNG", [](KimgTrailer& t) { t.rgbCodec = 3; }, png, "JPEG FATAL ERROR: ");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(loadKimg(c.bytes));
        EXPECT_TRUE(log.contains(c.logged)) << (log.lines().empty() ? "" : log.lines().front());
    }

    // Cut at every length, a file loses its trailer: never an image, always
    // a line saying why. With an alpha part, too.
    const std::string withAlpha = test::buildKimg(png, test::encodePng(test::makeGreyImage(8, 8, 40, true).get()),
                                                  [&] {
                                                      KimgTrailer t = plain;
                                                      t.alphaCodec = 2;
                                                      return t;
                                                  }());
    // Both whole files must load, or the loop below would pass without having tested the cuts.
    ASSERT_TRUE(loadKimg(withAlpha));
    for (const std::string* whole : {&good, &withAlpha}) {
        for (size_t cut = 0; cut < whole->size(); ++cut) {
            // Created anew for each cut, so that a line from an earlier length can't stand in for
            // a missing one.
            LogCapture log;
            ASSERT_FALSE(loadKimg(whole->substr(0, cut))) << "cut at " << cut;
            ASSERT_FALSE(log.lines().empty()) << "cut at " << cut;
        }
    }
}

TEST(JpgaLoader, AlphaComesFromTheRedOfTheAlphaStream) {
    RefHandle<Image> colour = test::makePatternImage(ColorFormat::R8G8B8, 16, 16, 4);
    const std::string colourJpeg = test::encodeJpeg(colour.get(), 95);
    RefHandle<Image> decodedColour = decodeJpegBytes(colourJpeg);
    ASSERT_TRUE(decodedColour);
    struct Case {
        const char* name;
        RefHandle<Image> alpha;
    };
    // The larger picture is flat on purpose: the checks below index its data with the colour
    // picture's width of 16, which fits rows of 32 pixels only when every pixel has the same
    // level.
    const Case cases[] = {{"flat grey 77", test::makeGreyImage(16, 16, 77, false)},
                          {"grey ramp", test::makeGreyImage(16, 16, 10, true)},
                          {"larger alpha picture", test::makeGreyImage(32, 32, 200, false)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Quality 100 keeps the alpha close to the source, which the tolerance of 2 below depends
        // on.
        const std::string alphaJpeg = test::encodeJpeg(c.alpha.get(), 100);
        RefHandle<Image> decodedAlpha = decodeJpegBytes(alphaJpeg);
        ASSERT_TRUE(decodedAlpha);
        RefHandle<Image> image = loadJpga(test::buildJpga(colourJpeg, alphaJpeg));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getColorFormat(), ColorFormat::A8R8G8B8);
        EXPECT_EQ(image->getResourceKey().name(), stringw("test.jpga"));
        for (u32 i = 0; i < 16 * 16; ++i) {
            const u32 x = i % 16;
            const u32 y = i / 16;
            EXPECT_EQ(image->getPixel(x, y).value & 0x00FFFFFFu, decodedColour->getPixel(x, y).value & 0x00FFFFFFu);
            // The decoded alpha stream is R8G8B8 with red first, so its pixel i starts at byte 3 *
            // i, while the result keeps alpha in the last of four bytes.
            EXPECT_EQ(image->getData()[4 * i + 3], decodedAlpha->getData()[3 * i]);
            // A grey picture's red is its grey level, within the codec's error.
            EXPECT_NEAR(image->getData()[4 * i + 3], c.alpha->getData()[3 * i], 2);
        }
    }
}

TEST(JpgaLoader, HostileFilesFailWithALogLine) {
    RefHandle<Image> colour = test::makePatternImage(ColorFormat::R8G8B8, 16, 16, 4);
    const std::string colourJpeg = test::encodeJpeg(colour.get(), 90);
    const std::string alphaJpeg = test::encodeJpeg(test::makeGreyImage(16, 16, 90, true).get(), 90);
    // Half as wide as the colour picture and just as high, so a check of the height alone would
    // miss it.
    const std::string smallAlpha = test::encodeJpeg(test::makeGreyImage(8, 16, 90, true).get(), 90);
    const std::string good = test::buildJpga(colourJpeg, alphaJpeg);
    // The size of the whole file serves below as the first alpha offset with no byte behind it.
    const s64 size = static_cast<s64>(good.size());
    struct Case {
        std::string name;
        std::string bytes;
        const char* logged;
    };
    // The offset cases keep version 256, so the version check can't be what refuses them. The
    // garbage cases have a sound header and fail only in decoding.
    const Case cases[] = {
        {"header cut", good.substr(0, 8), "jpga file too short: "},
        {"version 255", test::buildJpga(colourJpeg, alphaJpeg, 255), "jpga version not supported: "},
        {"alpha offset 0", test::buildJpga(colourJpeg, alphaJpeg, 256, 0), "jpga alpha offset out of range: "},
        {"alpha offset 12", test::buildJpga(colourJpeg, alphaJpeg, 256, 12), "jpga alpha offset out of range: "},
        {"alpha offset at the end", test::buildJpga(colourJpeg, alphaJpeg, 256, size), "jpga alpha offset out of range: "},
        {"alpha offset past the end", test::buildJpga(colourJpeg, alphaJpeg, 256, 0xFFFFFFF0), "jpga alpha offset out of range: "},
        {"colour stream garbage", test::buildJpga("garbage bytes here", alphaJpeg), "Can't decode jpga streams: "},
        {"alpha stream garbage", test::buildJpga(colourJpeg, "garbage bytes here"), "Can't decode jpga streams: "},
        {"alpha stream smaller", test::buildJpga(colourJpeg, smallAlpha), "jpga alpha stream smaller than its colour stream: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(loadJpga(c.bytes));
        EXPECT_TRUE(log.contains(c.logged)) << (log.lines().empty() ? "" : log.lines().front());
    }

    // Cut at every length: no image with a line saying why, or (a scan cut
    // short, which the decoder finishes as grey) an image of the declared
    // size that says so in the log. Only the end marker may go unmentioned.
    s32 refused = 0;
    for (size_t cut = 0; cut < good.size(); ++cut) {
        LogCapture log;
        RefHandle<Image> image = loadJpga(good.substr(0, cut));
        // Leaves out the last two lengths, where just the end marker of the alpha stream is
        // damaged and all its scan data is there.
        if (cut + 2 < good.size()) {
            ASSERT_FALSE(log.lines().empty()) << "cut at " << cut << " of " << good.size();
        }
        if (!image) {
            // Counted for the check after the loop: without it, a loader that returned an image at
            // every length and logged something would pass.
            ++refused;
            continue;
        }
        // An image from a shortened stream must have the full size, since callers may read all its
        // pixels.
        ASSERT_EQ(image->getWidth(), 16u) << "cut at " << cut;
        ASSERT_EQ(image->getHeight(), 16u) << "cut at " << cut;
    }
    EXPECT_GT(refused, static_cast<s32>(colourJpeg.size())) << "every cut before the alpha stream is refused";
}

}  // namespace
}  // namespace kyr
