// PNG reading and writing: exact round trips in every colour format, files
// made by ImageMagick in the forms the decoder expands, and hostile files.
#include "engine/video/image/png_codec.h"

#include "tests/support/image_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace kyr {
namespace {

using test::LogCapture;

// The name is more than a label: decoder messages quote it, so the hostile cases below match on
// it.
RefHandle<Image> decode(const std::string& bytes, const std::string& name = "test.png") {
    RefHandle<IInputFile> file = test::memoryInput(bytes, name);
    return loadPngImage(file.get(), ResourceKey());
}

// Each byte goes through u8 first, because a signed char of 0x80 or more would be sign-extended
// and fill the upper bits. The caller must leave four bytes from at onwards.
u32 readBigEndian32(const std::string& bytes, size_t at) {
    return (static_cast<u32>(static_cast<u8>(bytes[at])) << 24) | (static_cast<u32>(static_cast<u8>(bytes[at + 1])) << 16) |
           (static_cast<u32>(static_cast<u8>(bytes[at + 2])) << 8) | static_cast<u32>(static_cast<u8>(bytes[at + 3]));
}

void writeBigEndian32(std::string& bytes, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// Offsets where each chunk starts, and the end of the file.
std::vector<size_t> chunkBoundaries(const std::string& png) {
    // The walk starts after the 8-byte signature and steps by 12 (length, type and CRC, four bytes
    // each) plus the data length. IHDR has 13 data bytes, so the second offset is 8 + 25 = 33. At
    // the end of the file fewer than 12 bytes remain, so that offset is not added.
    std::vector<size_t> at;
    size_t pos = 8;
    while (pos + 12 <= png.size()) {
        at.push_back(pos);
        pos += 12 + readBigEndian32(png, pos);
    }
    return at;
}

// Rewrites the CRC of the chunk starting at pos after its data was changed.
void fixChunkCrc(std::string& png, size_t pos) {
    // A chunk's CRC covers its type and data but not its length field, hence the start at pos + 4
    // and the count of length + 4. It is stored right behind the data, at pos + 8 + length.
    const u32 length = readBigEndian32(png, pos);
    const u32 crc = static_cast<u32>(
        crc32(0, reinterpret_cast<const Bytef*>(png.data() + pos + 4), static_cast<uInt>(length + 4)));
    writeBigEndian32(png, pos + 8 + length, crc);
}

// Works on its own copy, so the caller's file stays intact. Width and height are the first IHDR
// fields, at 8 (signature) + 8 (length and type) = 16 and at 20. The CRC is renewed so that
// decoding fails on the size and not on the checksum.
std::string withSize(std::string png, u32 width, u32 height) {
    writeBigEndian32(png, 16, width);
    writeBigEndian32(png, 20, height);
    fixChunkCrc(png, 8);
    return png;
}

TEST(PngCodec, RoundTripIsExactInEveryFormat) {
    struct Case {
        ColorFormat format;
        ColorFormat readBack;
    };
    // PNG has no packed 16-bit colour, so those formats come back with eight bits per channel,
    // keeping an alpha channel only where the source had one.
    const Case cases[] = {
        {ColorFormat::A1R5G5B5, ColorFormat::A8R8G8B8}, {ColorFormat::A4R4G4B4, ColorFormat::A8R8G8B8},
        {ColorFormat::R5G6B5, ColorFormat::R8G8B8},     {ColorFormat::R8G8B8, ColorFormat::R8G8B8},
        {ColorFormat::A8R8G8B8, ColorFormat::A8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        RefHandle<Image> original = test::makePatternImage(c.format, 13, 7);
        const std::string bytes = test::encodePng(original.get());
        ASSERT_FALSE(bytes.empty());
        RefHandle<Image> back = decode(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->getColorFormat(), c.readBack);
        EXPECT_EQ(test::maxChannelDifference(original.get(), back.get(), true), 0u);
        // A one-bit alpha must widen to the full range; a set bit read back as 128, say, would
        // make opaque pixels translucent.
        if (c.format == ColorFormat::A1R5G5B5) {
            for (u32 y = 0; y < back->getHeight(); ++y) {
                for (u32 x = 0; x < back->getWidth(); ++x) {
                    const u32 alpha = back->getPixel(x, y).getAlpha();
                    EXPECT_TRUE(alpha == 0 || alpha == 255);
                }
            }
        }
    }
}

TEST(PngCodec, WriterReportsShortWritesAndMissingArguments) {
    RefHandle<Image> image = test::makePatternImage(ColorFormat::A8R8G8B8, 32, 32);
    LogCapture log;
    // Signature and IHDR alone take 33 bytes, so a limit of 40 runs out in the chunk after them.
    auto shortFile = makeRef<test::LimitedOutput>("short.png", 40);
    EXPECT_FALSE(writePngImage(shortFile.get(), image.get()));
    EXPECT_TRUE(log.contains("PNG FATAL ERROR: Write Error"));

    // The limit is far above the 4096 bytes of raw pixels, so lack of room cannot be what makes
    // the next calls fail.
    auto file = makeRef<test::LimitedOutput>("ok.png", 1 << 20);
    EXPECT_FALSE(writePngImage(file.get(), nullptr));
    EXPECT_FALSE(writePngImage(nullptr, image.get()));
    // An empty image has no valid header.
    auto empty = makeRef<Image>(ResourceKey(), ColorFormat::R8G8B8, Dimension2D{0, 0});
    // The write error logged above starts with the same prefix and would satisfy the next check by
    // itself.
    log.clear();
    EXPECT_FALSE(writePngImage(file.get(), empty.get()));
    EXPECT_TRUE(log.contains("PNG FATAL ERROR: "));
}

// Raw pixels are converted to a PNG, and that PNG back to raw pixels by the same tool. The decoder
// is held to the second result, not to the input, so changes made while writing the PNG do not
// count as decoder errors.
TEST(PngCodec, DecodesFilesMadeByImageMagick) {
    if (!test::haveImageMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    struct Case {
        const char* name;
        const char* options;
        const char* output;  // with ImageMagick's format prefix
        bool greyInput;
        u32 greyLevels;      // grey inputs use this many levels
        bool alphaInput;
        u8 colourType;
        u8 bitDepth;
        u8 interlace;
        ColorFormat decoded;
    };
    const Case cases[] = {
        {"palette", "", "PNG8:", false, 0, false, 3, 8, 0, ColorFormat::R8G8B8},
        {"palette with transparency", "", "PNG8:", false, 0, true, 3, 8, 0, ColorFormat::A8R8G8B8},
        {"grey", "-define png:color-type=0 -define png:bit-depth=8", "PNG:", true, 256, false, 0, 8, 0,
         ColorFormat::R8G8B8},
        {"grey 2-bit", "-define png:color-type=0 -define png:bit-depth=2", "PNG:", true, 4, false, 0, 2, 0,
         ColorFormat::R8G8B8},
        {"grey and alpha", "-define png:color-type=4 -define png:bit-depth=8", "PNG:", true, 256, true, 4, 8, 0,
         ColorFormat::A8R8G8B8},
        {"16-bit RGBA", "-depth 16 -define png:color-type=6 -define png:bit-depth=16", "PNG:", false, 0, true, 6, 16, 0,
         ColorFormat::A8R8G8B8},
        {"interlaced RGB", "-interlace PNG -define png:color-type=2", "PNG:", false, 0, false, 2, 8, 1,
         ColorFormat::R8G8B8},
    };
    const u32 w = 21;
    const u32 h = 11;
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rgba;
        for (u32 y = 0; y < h; ++y) {
            for (u32 x = 0; x < w; ++x) {
                u8 r, g, b;
                if (c.greyInput) {
                    // Spreads the levels over 0 to 255: four levels give a step of 85 and the
                    // values 0, 85, 170 and 255, which two bits hold exactly. A grey row needs at
                    // least two levels, as zero would divide by zero in the next line.
                    const u32 step = 255 / (c.greyLevels - 1);
                    r = g = b = static_cast<u8>(((x + 3 * y) % c.greyLevels) * step);
                } else if (c.colourType == 3) {
                    // Few colours, so that a palette holds them.
                    const u32 k = (x / 3 + y) % 6;
                    r = static_cast<u8>(k * 40);
                    g = static_cast<u8>(255 - k * 30);
                    b = static_cast<u8>((k * 97) & 0xFF);
                } else {
                    // With x up to 20 and y up to 10, these reach 240 and 230 and fit a byte; the
                    // product for blue can reach 1400 and is masked.
                    r = static_cast<u8>(x * 12);
                    g = static_cast<u8>(y * 23);
                    b = static_cast<u8>((x * y * 7) & 0xFF);
                }
                u8 a = 255;
                // Palette images get only fully clear or fully opaque pixels, which keeps the
                // number of palette entries small; the others get a gradient.
                if (c.alphaInput) a = c.colourType == 3 ? ((x + y) % 4 == 0 ? 0 : 255) : static_cast<u8>((x * 11 + y * 5) & 0xFF);
                rgba += static_cast<char>(r);
                rgba += static_cast<char>(g);
                rgba += static_cast<char>(b);
                rgba += static_cast<char>(a);
            }
        }
        dir.write("in.rgba", rgba);
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        // Raw input has no header, so size and depth must be given before it. The output prefix
        // sets the format.
        ASSERT_TRUE(test::runConvert("-size " + size + " -depth 8 rgba:'" + dir.file("in.rgba") + "' " + c.options +
                                     " " + c.output + "'" + dir.file("made.png") + "'"));
        ASSERT_TRUE(test::runConvert("'" + dir.file("made.png") + "' -depth 8 rgba:'" + dir.file("expected.rgba") + "'"));
        const std::string png = dir.read("made.png");
        const std::string expected = dir.read("expected.rgba");
        // 33 bytes are the signature and the whole IHDR chunk, so the header fields read below
        // exist: bit depth at 24, colour type at 25, interlace at 28.
        ASSERT_GE(png.size(), 33u);
        ASSERT_EQ(expected.size(), size_t{w} * h * 4);
        // The file is of the form the case is about.
        EXPECT_EQ(static_cast<u8>(png[24]), c.bitDepth);
        EXPECT_EQ(static_cast<u8>(png[25]), c.colourType);
        EXPECT_EQ(static_cast<u8>(png[28]), c.interlace);
        // A palette's alpha is kept in a tRNS chunk; without one the case would not exercise
        // transparency.
        if (c.colourType == 3 && c.alphaInput) {
            EXPECT_NE(png.find("tRNS"), std::string::npos);
        }

        RefHandle<Image> image = decode(png);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getColorFormat(), c.decoded);
        ASSERT_EQ(image->getWidth(), w);
        ASSERT_EQ(image->getHeight(), h);
        u32 mismatches = 0;
        for (u32 y = 0; y < h; ++y) {
            for (u32 x = 0; x < w; ++x) {
                const size_t at = (size_t{y} * w + x) * 4;
                const color want(static_cast<u8>(expected[at + 3]), static_cast<u8>(expected[at]),
                                 static_cast<u8>(expected[at + 1]), static_cast<u8>(expected[at + 2]));
                // The whole value is compared, alpha included, so a picture decoded without an
                // alpha channel must still read as 255 there.
                if (image->getPixel(x, y).value != want.value) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(PngCodec, HostileFilesFailWithALogLine) {
    RefHandle<Image> source = test::makePatternImage(ColorFormat::A8R8G8B8, 40, 30);
    const std::string good = test::encodePng(source.get());
    ASSERT_FALSE(good.empty());

    struct Case {
        std::string name;
        std::string bytes;
        const char* logged;
    };
    std::vector<Case> cases;
    // The first cut, at 8, leaves a complete signature with nothing behind it. The cut at + 6 ends
    // halfway through the chunk's type.
    for (size_t at : chunkBoundaries(good)) {
        cases.push_back({"cut at chunk " + std::to_string(at), good.substr(0, at), "PNG FATAL ERROR: "});
        cases.push_back({"cut inside chunk " + std::to_string(at), good.substr(0, at + 6), "PNG FATAL ERROR: "});
    }
    cases.push_back({"cut before the last byte", good.substr(0, good.size() - 1), "PNG FATAL ERROR: "});
    cases.push_back({"seven bytes", good.substr(0, 7), "Can't read png file: seven bytes"});
    // The explicit length keeps the embedded zero bytes, where a plain C string would end after
    // six characters.
    cases.push_back({"not a png", std::string("GIF89a\0\0 trailing bytes", 24), "Not really a png: not a png"});
    cases.push_back({"65535 x 65535", withSize(good, 65535, 65535), "PNG FATAL ERROR: "});
    cases.push_back({"16384 x 16384", withSize(good, 16384, 16384), "PNG image too large: 16384 x 16384"});
    // The pixel count is 0x100010000, which in 32 bits would wrap to 65536 and look harmless.
    cases.push_back({"0x10000 x 0x10001", withSize(good, 0x10000, 0x10001), "PNG FATAL ERROR: "});
    cases.push_back({"0 x 10", withSize(good, 0, 10), "PNG FATAL ERROR: "});
    {
        std::string badCrc = good;
        // This is the top byte of the height, so 30 becomes 16777246.
        badCrc[20] ^= 0x01;  // height changed, CRC left as it was
        cases.push_back({"IHDR CRC", badCrc, "PNG FATAL ERROR: "});
    }
    {
        // Scrambled compressed data with a valid CRC: the inflater fails.
        std::string badData = good;
        const std::vector<size_t> chunks = chunkBoundaries(good);
        for (size_t at : chunks) {
            if (badData.compare(at + 4, 4, "IDAT") != 0) continue;
            // At most 32 data bytes are changed, fewer in a shorter chunk. The first is the zlib
            // header, whose method nibble turns from 8 (deflate) into 2. No length changes, so the
            // offsets taken from the good file still hold.
            for (size_t i = at + 8; i < at + 8 + readBigEndian32(good, at) && i < at + 40; ++i) badData[i] ^= 0x5A;
            fixChunkCrc(badData, at);
        }
        cases.push_back({"broken IDAT", badData, "PNG FATAL ERROR: "});
    }

    // Every case must give both a null image and its message. The capture is made anew each time,
    // so an earlier case's line cannot match.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(decode(c.bytes, c.name));
        EXPECT_TRUE(log.contains(c.logged)) << (log.lines().empty() ? "" : log.lines().front());
    }
}

}  // namespace
}  // namespace kyr
