// The blitter: placement and clipping, the row functions per operation, and
// the pixel-run converter beside the blitter's copy rows.
#include "engine/video/image/blitter.h"

#include "engine/video/image/color_converter.h"
#include "engine/video/image/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kyr {
namespace {

// Tests that don't fill the image count on its pixels starting at zero: they read 0 back as
// untouched.
RefHandle<Image> makeImage(ColorFormat format, u32 w, u32 h) {
    return makeRef<Image>(ResourceKey(), format, Dimension2D{w, h});
}

// A 10 x 10 A8R8G8B8 source whose pixel (x, y) is 0xFF000000 | y << 8 | x.
RefHandle<Image> numbered(u32 w = 10, u32 h = 10) {
    // No two pixels share a value while w and h stay within 256, and the alpha of 0xFF keeps them
    // from being 0, so neither a shifted copy nor an unwritten pixel can pass for the right one.
    RefHandle<Image> image = makeImage(ColorFormat::A8R8G8B8, w, h);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) image->setPixel(x, y, color(0xFF000000u | (y << 8) | x));
    return image;
}

// For every target pixel: the source pixel expected there, or 0 for one
// that must stay untouched.
void expectPlacement(const Image& target, const Image& source, const IntRect& written,
                     s32 sourceDx, s32 sourceDy) {
    for (s32 y = 0; y < static_cast<s32>(target.getHeight()); ++y) {
        for (s32 x = 0; x < static_cast<s32>(target.getWidth()); ++x) {
            const bool inside = x >= written.x0 && x < written.x1 && y >= written.y0 &&
                                y < written.y1;
            // The source is read only inside the rectangle; outside, x + sourceDx may be negative
            // and would become a huge index when cast to u32. With the source placed at (-5, 5)
            // the offsets are (5, -5), so target (0, 5) expects source (5, 0).
            const u32 expected =
                inside ? source.getPixel(static_cast<u32>(x + sourceDx), static_cast<u32>(y + sourceDy)).value
                       : 0u;
            ASSERT_EQ(target.getPixel(static_cast<u32>(x), static_cast<u32>(y)).value, expected)
                << "at " << x << "," << y;
        }
    }
}

TEST(Blitter, PlacesAndClipsTheSourceAtAnyPosition) {
    struct Case {
        IntPoint pos;
        IntRect written;  // in the target
        bool drawn;
    };
    // Right and bottom edges are exclusive. At (-5, 5) the source covers x -5 to 5 and y 5 to 15,
    // which clipped to 10 x 10 leaves {0, 5, 5, 10}. At x = -10 it ends at column 0 and at x = 10
    // it begins just past the last one, so neither draws. In the last case position plus size goes
    // beyond s32, so clipping must not depend on a wrapped sum.
    const Case cases[] = {
        {{-5, 5}, {0, 5, 5, 10}, true},
        {{-5, -5}, {0, 0, 5, 5}, true},
        {{3, -9}, {3, 0, 10, 1}, true},
        {{0, 0}, {0, 0, 10, 10}, true},
        {{7, 8}, {7, 8, 10, 10}, true},
        {{-10, 0}, {}, false},
        {{10, 0}, {}, false},
        {{0, -2147483647}, {}, false},
        {{2147483647, 2147483647}, {}, false},
    };
    RefHandle<Image> source = numbered();
    for (const Case& c : cases) {
        RefHandle<Image> target = makeImage(ColorFormat::A8R8G8B8, 10, 10);
        EXPECT_EQ(blit(BlitOperation::Copy, target.get(), nullptr, &c.pos, source.get(), nullptr, 0),
                  c.drawn)
            << c.pos.x << "," << c.pos.y;
        // Offsets run from target to source, hence the negated position. Negating -2147483647
        // still fits in s32, and the undrawn cases have an empty rectangle, so their offsets are
        // never added to a coordinate.
        expectPlacement(*target, *source, c.written, -c.pos.x, -c.pos.y);
    }
}

TEST(Blitter, SourceRectanglesAndClipsStayInsideTheirImages) {
    struct Case {
        IntRect sourceRect;
        IntPoint pos;
        const IntRect* clip;
        IntRect written;
        s32 dx, dy;  // source = target + (dx, dy)
        bool drawn;
    };
    static const IntRect huge{-100, -100, 100, 100};
    static const IntRect inner{2, 2, 4, 4};
    // In the drawn cases dx = sourceRect.x0 - pos.x, and cutting changes the written rectangle but
    // not dx. {-3, -2, 4, 4} at (0, 0) would cover {0, 0, 7, 6}; its first three columns and two
    // rows have no source, which leaves {3, 2, 7, 6}, with target (3, 2) taking source (0, 0).
    // Under the inner clip, target (2, 2) takes source (1, 1).
    const Case cases[] = {
        // A source rectangle reaching past the source reads only the source.
        {{5, 5, 20, 20}, {0, 0}, nullptr, {0, 0, 5, 5}, 5, 5, true},
        // Cut from the top left: the destination moves with the cut.
        {{-3, -2, 4, 4}, {0, 0}, nullptr, {3, 2, 7, 6}, -3, -2, true},
        {{20, 20, 30, 30}, {0, 0}, nullptr, {}, 0, 0, false},
        // A clip larger than the destination writes only inside it.
        {{0, 0, 10, 10}, {0, 0}, &huge, {0, 0, 10, 10}, 0, 0, true},
        {{0, 0, 10, 10}, {1, 1}, &inner, {2, 2, 4, 4}, -1, -1, true},
    };
    RefHandle<Image> source = numbered();
    for (const Case& c : cases) {
        RefHandle<Image> target = makeImage(ColorFormat::A8R8G8B8, 10, 10);
        EXPECT_EQ(blit(BlitOperation::Copy, target.get(), c.clip, &c.pos, source.get(),
                       &c.sourceRect, 0),
                  c.drawn);
        expectPlacement(*target, *source, c.written, c.dx, c.dy);
    }
}

TEST(Blitter, UnsupportedPairsAndMissingImagesFail) {
    RefHandle<Image> a4 = makeImage(ColorFormat::A4R4G4B4, 2, 2);
    RefHandle<Image> argb = makeImage(ColorFormat::A8R8G8B8, 2, 2);
    RefHandle<Image> rgb = makeImage(ColorFormat::R8G8B8, 2, 2);
    RefHandle<Image> r565 = makeImage(ColorFormat::R5G6B5, 2, 2);
    const IntRect area{0, 0, 2, 2};
    // A copy between formats without a row of their own still converts.
    EXPECT_TRUE(blit(BlitOperation::Copy, argb.get(), nullptr, nullptr, r565.get(), nullptr, 0));
    EXPECT_TRUE(blit(BlitOperation::Copy, a4.get(), nullptr, nullptr, rgb.get(), nullptr, 0));
    // The conversion that plain copies get doesn't extend to this alpha copy from R8G8B8, and
    // R8G8B8 can't be filled either: both return false.
    EXPECT_FALSE(blit(BlitOperation::CopyByAlpha, argb.get(), nullptr, nullptr, rgb.get(), nullptr, 0));
    EXPECT_FALSE(blit(BlitOperation::Fill, rgb.get(), nullptr, nullptr, nullptr, &area, 0));
    EXPECT_FALSE(blit(BlitOperation::Copy, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(blit(BlitOperation::Copy, argb.get(), nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_TRUE(blit(BlitOperation::Copy, a4.get(), nullptr, nullptr, a4.get(), nullptr, 0));
}

// One pixel of every format, read back as raw bytes after a blit or a
// conversion into each other format.
struct PixelCase {
    ColorFormat from;
    // Bytes in memory order: 16-bit and 32-bit pixels have the lowest byte first, so A1R5G5B5
    // 0x7C00 is {0x00, 0x7C}, while R8G8B8 has red first.
    std::vector<u8> raw;
    ColorFormat to;
    std::vector<u8> blitter;    // a pair without a row goes through ARGB
    std::vector<u8> converter;  // empty: the converter writes nothing
};

TEST(Blitter, CopyRowsAgreeWithTheConverterWhereTheyShould) {
    // Full red, 31 in five bits, becomes 255 through the blitter and 31 << 3 = 248 through the
    // converter. Full green into six bits gives 63 against 62, hence 0xFFFF and 0xFFDF. Narrowing
    // drops low bits: A8R8G8B8 0x7F112233 becomes 0x0886, with an alpha bit of 0 because 0x7F
    // lacks the top bit. Sources without alpha come out opaque. A4R4G4B4 widens by shifting, so
    // 0x1234 becomes 0x10203040.
    const PixelCase cases[] = {
        // The converter widens 5 bits by shifting; the blitter as getPixel.
        {ColorFormat::A1R5G5B5, {0x00, 0x7C}, ColorFormat::R8G8B8, {0xFF, 0x00, 0x00}, {0xF8, 0x00, 0x00}},
        {ColorFormat::A1R5G5B5, {0x21, 0x84}, ColorFormat::A8R8G8B8, {0x08, 0x08, 0x08, 0xFF}, {0x08, 0x08, 0x08, 0xFF}},
        {ColorFormat::A1R5G5B5, {0xFF, 0x7F}, ColorFormat::R5G6B5, {0xFF, 0xFF}, {0xDF, 0xFF}},
        {ColorFormat::R5G6B5, {0xFF, 0xFF}, ColorFormat::A1R5G5B5, {0xFF, 0xFF}, {0xFF, 0xFF}},
        {ColorFormat::R5G6B5, {0x20, 0x00}, ColorFormat::A1R5G5B5, {0x00, 0x80}, {0x00, 0x80}},
        {ColorFormat::R5G6B5, {0x1F, 0xF8}, ColorFormat::R8G8B8, {0xF8, 0x00, 0xF8}, {0xF8, 0x00, 0xF8}},
        {ColorFormat::R5G6B5, {0xE0, 0x07}, ColorFormat::A8R8G8B8, {0x00, 0xFC, 0x00, 0xFF}, {0x00, 0xFC, 0x00, 0xFF}},
        {ColorFormat::R8G8B8, {0xFF, 0x80, 0x08}, ColorFormat::A1R5G5B5, {0x01, 0xFE}, {0x01, 0xFE}},
        {ColorFormat::R8G8B8, {0xFF, 0x80, 0x08}, ColorFormat::R5G6B5, {0x01, 0xFC}, {0x01, 0xFC}},
        {ColorFormat::R8G8B8, {0x11, 0x22, 0x33}, ColorFormat::A8R8G8B8, {0x33, 0x22, 0x11, 0xFF}, {0x33, 0x22, 0x11, 0xFF}},
        {ColorFormat::A8R8G8B8, {0x33, 0x22, 0x11, 0x7F}, ColorFormat::A1R5G5B5, {0x86, 0x08}, {0x86, 0x08}},
        {ColorFormat::A8R8G8B8, {0x78, 0x56, 0x34, 0x12}, ColorFormat::A4R4G4B4, {0x57, 0x13}, {0x57, 0x13}},
        {ColorFormat::A8R8G8B8, {0x08, 0xFC, 0x08, 0x00}, ColorFormat::R5G6B5, {0xE1, 0x0F}, {0xE1, 0x0F}},
        {ColorFormat::A8R8G8B8, {0x33, 0x22, 0x11, 0x00}, ColorFormat::R8G8B8, {0x11, 0x22, 0x33}, {0x11, 0x22, 0x33}},
        {ColorFormat::A4R4G4B4, {0x34, 0x12}, ColorFormat::A8R8G8B8, {0x40, 0x30, 0x20, 0x10}, {}},
        {ColorFormat::A4R4G4B4, {0x34, 0x12}, ColorFormat::R5G6B5, {0x88, 0x21}, {}},
        {ColorFormat::R5G6B5, {0x34, 0x12}, ColorFormat::A4R4G4B4, {0x4A, 0xF1}, {}},
        {ColorFormat::A4R4G4B4, {0x34, 0x12}, ColorFormat::R8G8B8, {0x20, 0x30, 0x40}, {}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.from) << " -> " << static_cast<int>(c.to));
        RefHandle<Image> source = makeImage(c.from, 1, 1);
        std::memcpy(source->getData(), c.raw.data(), c.raw.size());
        RefHandle<Image> target = makeImage(c.to, 1, 1);
        // The marker makes bytes the blit leaves unwritten show up as 0xAB in the comparison.
        std::memset(target->getData(), 0xAB, target->getImageDataSizeInBytes());
        const bool drawn =
            blit(BlitOperation::Copy, target.get(), nullptr, nullptr, source.get(), nullptr, 0);
        const std::vector<u8> blitBytes(target->getData(),
                                        target->getData() + target->getBytesPerPixel());
        EXPECT_TRUE(drawn);
        EXPECT_EQ(blitBytes, c.blitter);

        // The same marker for the converter: where a case lists no converter bytes, as for an
        // A4R4G4B4 source, the buffer must still be all 0xAB.
        std::vector<u8> out(getBytesPerPixelFromFormat(c.to), 0xAB);
        CColorConverter::convert(c.raw.data(), c.from, 1, out.data(), c.to);
        EXPECT_EQ(out, c.converter.empty() ? std::vector<u8>(out.size(), 0xAB) : c.converter);
    }
}

TEST(Blitter, ConverterRunsWholeRowsAndCopiesEqualFormats) {
    const u8 rgb[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    u32 argb[3] = {};
    // The third argument counts pixels, not bytes: nine bytes of R8G8B8 are three pixels, and the
    // last, {7, 8, 9}, becomes 0xFF070809 with the alpha filled in.
    CColorConverter::convert(rgb, ColorFormat::R8G8B8, 3, argb, ColorFormat::A8R8G8B8);
    EXPECT_EQ(argb[0], 0xFF010203u);
    EXPECT_EQ(argb[2], 0xFF070809u);
    u8 copy[9] = {};
    CColorConverter::convert(rgb, ColorFormat::R8G8B8, 3, copy, ColorFormat::R8G8B8);
    EXPECT_EQ(std::memcmp(copy, rgb, 9), 0);
    u8 untouched[4] = {0xAB, 0xAB, 0xAB, 0xAB};
    CColorConverter::convert(rgb, static_cast<ColorFormat>(7), 1, untouched, ColorFormat::A8R8G8B8);
    EXPECT_EQ(untouched[0], 0xAB);
}

TEST(Blitter, ColourRowsFillBlendAndCopyByAlpha) {
    struct Case {
        BlitOperation op;
        ColorFormat format;
        u32 destination;  // raw pixel value before
        u32 source;       // raw source pixel (ignored by fill and blend)
        u32 argb;
        // For CopyByAlpha on A1R5G5B5 the alpha bit survives only when source and destination both
        // have it: 0xFC00 over 0x0001 gives 0x7C00, and 0x7C00 over 0x8001 keeps the old colour
        // but loses the bit. On A8R8G8B8, source alpha 0 keeps the destination and 255 copies the
        // source, alpha byte included; the blend at 0x80 leaves an alpha of 0.
        u32 expected;     // raw pixel value after
    };
    // BlendColor weighs by k = alpha + 1 out of 256, or by that >> 3 out of 32. Alpha 128 over
    // black gives 255 * 129 >> 8 = 0x80; in five bits k is 16, and white blended with black gives
    // 31 * 16 >> 5 = 15, which makes 0x3DEF. The tint cases pin the rounding: white tinted 0x80
    // over black is 0x7E, not 0x80. Tint alpha 0, or 0x7F on A1R5G5B5, leaves the destination
    // unchanged.
    const Case cases[] = {
        {BlitOperation::Fill, ColorFormat::A8R8G8B8, 0, 0, 0x12345678u, 0x12345678u},
        {BlitOperation::Fill, ColorFormat::A1R5G5B5, 0, 0, 0x80FF0000u, 0xFC00u},
        // k = 129 for alpha 128: halfway, alpha byte 0.
        {BlitOperation::BlendColor, ColorFormat::A8R8G8B8, 0xFF000000u, 0, 0x80FF00FFu, 0x00800080u},
        {BlitOperation::BlendColor, ColorFormat::A8R8G8B8, 0xFF204060u, 0, 0x00FFFFFFu, 0x00204060u},
        {BlitOperation::BlendColor, ColorFormat::A8R8G8B8, 0x00FFFFFFu, 0, 0xFF000000u, 0x00000000u},
        // k = (255 + 1) >> 3 = 32: all the way to the colour, alpha bit cleared.
        {BlitOperation::BlendColor, ColorFormat::A1R5G5B5, 0x8000u, 0, 0xFFFFFFFFu, 0x7FFFu},
        {BlitOperation::BlendColor, ColorFormat::A1R5G5B5, 0xFFFFu, 0, 0x80000000u, 0x3DEFu},
        {BlitOperation::CopyByAlpha, ColorFormat::A8R8G8B8, 0x11111111u, 0x00FFFFFFu, 0, 0x11111111u},
        {BlitOperation::CopyByAlpha, ColorFormat::A8R8G8B8, 0x11111111u, 0xFF223344u, 0, 0xFF223344u},
        {BlitOperation::CopyByAlpha, ColorFormat::A8R8G8B8, 0xFF000000u, 0x80FF00FFu, 0, 0x00800080u},
        {BlitOperation::CopyByAlpha, ColorFormat::A1R5G5B5, 0x8001u, 0xFC00u, 0, 0xFC00u},
        {BlitOperation::CopyByAlpha, ColorFormat::A1R5G5B5, 0x0001u, 0xFC00u, 0, 0x7C00u},
        {BlitOperation::CopyByAlpha, ColorFormat::A1R5G5B5, 0x8001u, 0x7C00u, 0, 0x0001u},
        {BlitOperation::CopyByAlphaColored, ColorFormat::A8R8G8B8, 0xFF000000u, 0xFFFFFFFFu, 0xFF808080u, 0x007E7E7Eu},
        {BlitOperation::CopyByAlphaColored, ColorFormat::A8R8G8B8, 0x12345678u, 0xFFFFFFFFu, 0x00FFFFFFu, 0x12345678u},
        {BlitOperation::CopyByAlphaColored, ColorFormat::A1R5G5B5, 0x0000u, 0xFFFFu, 0xFF808080u, 0x3DEFu},
        {BlitOperation::CopyByAlphaColored, ColorFormat::A1R5G5B5, 0x1234u, 0xFFFFu, 0x7FFFFFFFu, 0x1234u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.op) << " fmt " << static_cast<int>(c.format)
                                        << " expected 0x" << std::hex << c.expected);
        const u32 bytes = getBytesPerPixelFromFormat(c.format);
        RefHandle<Image> target = makeImage(c.format, 3, 2);
        RefHandle<Image> source = makeImage(c.format, 3, 2);
        for (u32 i = 0; i < 6; ++i) {
            // Takes the low bytes of the value, the low half for a 16-bit format on this
            // little-endian platform. Addressing by i * bytes counts on rows that follow one
            // another without padding.
            std::memcpy(target->getData() + i * bytes, &c.destination, bytes);
            std::memcpy(source->getData() + i * bytes, &c.source, bytes);
        }
        const bool usesSource =
            c.op == BlitOperation::CopyByAlpha || c.op == BlitOperation::CopyByAlphaColored;
        const IntRect area{0, 0, 3, 2};
        // Operations without a source take their size from the rectangle; the others get a null
        // rectangle, which means the whole source.
        ASSERT_TRUE(blit(c.op, target.get(), nullptr, nullptr, usesSource ? source.get() : nullptr,
                         usesSource ? nullptr : &area, c.argb));
        for (u32 i = 0; i < 6; ++i) {
            u32 value = 0;
            std::memcpy(&value, target->getData() + i * bytes, bytes);
            EXPECT_EQ(value, c.expected) << "pixel " << i;
        }
    }
}

TEST(Blitter, FillRowsStayInsideTheirRectangle) {
    RefHandle<Image> target = makeImage(ColorFormat::A1R5G5B5, 5, 3);
    const IntRect area{0, 0, 3, 1};
    const IntPoint pos{1, 1};
    // The rectangle gives only a size of 3 x 1, and pos moves it to row 1, columns 1 to 3, leaving
    // a column on each side to catch an overrun. White reads back as 0xFFFFFFFF because getPixel
    // widens 31 to 255 and a set alpha bit to 255.
    ASSERT_TRUE(blit(BlitOperation::Fill, target.get(), nullptr, &pos, nullptr, &area, 0xFFFFFFFFu));
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 5; ++x)
            EXPECT_EQ(target->getPixel(x, y).value, (y == 1 && x >= 1 && x <= 3) ? 0xFFFFFFFFu : 0u)
                << x << "," << y;

    // Without a source only the rectangle's size counts, however far apart
    // its corners are: the fill is clipped to the target like any other.
    struct Case {
        IntRect area;
        IntPoint pos;
        bool drawn;
    };
    // In the first three cases the difference of the x corners doesn't fit in s32. The first width
    // is 4000000000, enough from x = -5 to cover all four columns; the second, 4294967295, would
    // wrap to -1. The third has its corners reversed and is empty, though the wrapped difference
    // would be 1. The last starts far right of the target, and its wrapped right edge would be -2.
    const Case cases[] = {
        {{-2000000000, 0, 2000000000, 3}, {-5, 0}, true},
        {{-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}, {0, 0}, true},
        {{2147483647, 0, -2147483647 - 1, 1}, {0, 0}, false},
        {{0, 0, 2147483647, 1}, {2147483647, 0}, false},
    };
    for (const Case& c : cases) {
        RefHandle<Image> canvas = makeImage(ColorFormat::A8R8G8B8, 4, 3);
        EXPECT_EQ(blit(BlitOperation::Fill, canvas.get(), nullptr, &c.pos, nullptr, &c.area, 0xFF123456u), c.drawn)
            << c.area.x0 << "," << c.area.x1;
        for (u32 y = 0; y < 3; ++y)
            for (u32 x = 0; x < 4; ++x) ASSERT_EQ(canvas->getPixel(x, y).value, c.drawn ? 0xFF123456u : 0u);
    }
}

}  // namespace
}  // namespace kyr
