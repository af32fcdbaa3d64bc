// Software image: pixel conversions per format, fill, construction limits,
// conversion on construction and the copies into caller buffers.
#include "engine/video/image/image.h"

#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kyr {
namespace {

// Checks the software Image class down to its stored bytes. Small images are built through
// makeImage, filled with poke or setPixel, and read back with getPixel or bytesOf, so reading and
// writing are each tested against literal bytes. Once that is established, later tests use
// setPixel and getPixel as the slow reference for fill and for converting construction. The copy
// tests pre-fill the caller's buffer with a marker value, so that pixels left untouched can be
// told from pixels written.
RefHandle<Image> makeImage(ColorFormat format, u32 w, u32 h) {
    return makeRef<Image>(ResourceKey(), format, Dimension2D{w, h});
}

// Writes raw bytes into pixel (0, 0).
void poke(Image& image, std::initializer_list<u8> bytes) {
    // Nothing checks the length, so the image must have at least as many bytes as the list. The
    // longest list here has 4, which fits every 2 x 2 image it is used on.
    std::memcpy(image.getData(), bytes.begin(), bytes.size());
}

std::vector<u8> bytesOf(const Image& image) {
    // Pointers do not convert to u8, so the braces select the iterator-range constructor and not a
    // two-element list.
    return {image.getData(), image.getData() + image.getImageDataSizeInBytes()};
}

TEST(Image, GetPixelWidensEachFormat) {
    struct Case {
        ColorFormat format;
        std::initializer_list<u8> raw;
        u32 argb;
    };
    // Sixteen-bit pixels are stored low byte first: {0x21, 0x84} is the word 0x8421, with alpha 1
    // and each channel 1. A1R5G5B5 widens to the full range, 31 to 255 and 1 to 8, whereas R5G6B5
    // and A4R4G4B4 only shift, so their maximum stays at 0xF8, 0xFC or 0xF0. R8G8B8 is stored red
    // first and A8R8G8B8 blue first.
    const Case cases[] = {
        {ColorFormat::A1R5G5B5, {0xFF, 0x7F}, 0x00FFFFFFu},
        {ColorFormat::A1R5G5B5, {0x21, 0x84}, 0xFF080808u},
        {ColorFormat::A1R5G5B5, {0x00, 0xFC}, 0xFFFF0000u},
        {ColorFormat::A4R4G4B4, {0xFF, 0xFF}, 0xF0F0F0F0u},
        {ColorFormat::A4R4G4B4, {0x34, 0x12}, 0x10203040u},
        {ColorFormat::R5G6B5, {0xFF, 0xFF}, 0xFFF8FCF8u},
        {ColorFormat::R5G6B5, {0xE0, 0x07}, 0xFF00FC00u},
        {ColorFormat::R8G8B8, {0x11, 0x22, 0x33}, 0xFF112233u},
        {ColorFormat::A8R8G8B8, {0x44, 0x33, 0x22, 0x11}, 0x11223344u},
    };
    for (const Case& c : cases) {
        RefHandle<Image> image = makeImage(c.format, 2, 2);
        poke(*image, c.raw);
        EXPECT_EQ(image->getPixel(0, 0).value, c.argb) << static_cast<int>(c.format);
        // Column 2 and row 2 are the first positions outside a 2 x 2 image; reading there gives 0
        // and not a neighbouring pixel.
        EXPECT_EQ(image->getPixel(2, 0).value, 0u);
        EXPECT_EQ(image->getPixel(0, 2).value, 0u);
    }
}

TEST(Image, SetPixelNarrowsEachFormat) {
    struct Case {
        ColorFormat format;
        u32 argb;
        std::vector<u8> raw;
    };
    // Low bits are cut off, not rounded: 0x12345678 keeps the top half of each byte, giving
    // 0x1357. One-bit alpha is the top bit of the byte, so 0x80 sets it and 0x7F does not.
    const Case cases[] = {
        {ColorFormat::A1R5G5B5, 0x80FF0000u, {0x00, 0xFC}},
        {ColorFormat::A1R5G5B5, 0x7F0F0F0Fu, {0x21, 0x04}},
        {ColorFormat::A4R4G4B4, 0x12345678u, {0x57, 0x13}},
        {ColorFormat::R5G6B5, 0x00FFFFFFu, {0xFF, 0xFF}},
        {ColorFormat::R5G6B5, 0xFF08FC08u, {0xE1, 0x0F}},
        {ColorFormat::R8G8B8, 0x00112233u, {0x11, 0x22, 0x33}},
        {ColorFormat::A8R8G8B8, 0x11223344u, {0x44, 0x33, 0x22, 0x11}},
    };
    for (const Case& c : cases) {
        RefHandle<Image> image = makeImage(c.format, 2, 1);
        image->setPixel(0, 0, color(c.argb));
        image->setPixel(2, 0, color(0xFFFFFFFFu));  // outside: ignored
        image->setPixel(0, 1, color(0xFFFFFFFFu));
        std::vector<u8> all = bytesOf(*image);
        std::vector<u8> first(all.begin(), all.begin() + c.raw.size());
        EXPECT_EQ(first, c.raw) << static_cast<int>(c.format);
        // New images start zeroed, so a non-zero byte here means that a store was wider than its
        // pixel or that an outside write landed in the second pixel.
        for (size_t i = c.raw.size(); i < all.size(); ++i) EXPECT_EQ(all[i], 0) << i;
    }
}

TEST(Image, FillCoversEveryPixelOfEveryFormat) {
    // Odd widths leave a 16-bit pixel that a two-pixel store would miss, and
    // three-byte pixels do not tile a word.
    const ColorFormat formats[] = {ColorFormat::A1R5G5B5, ColorFormat::A4R4G4B4,
                                   ColorFormat::R5G6B5, ColorFormat::R8G8B8,
                                   ColorFormat::A8R8G8B8};
    // At 17 pixels an R8G8B8 row takes 51 bytes, which is no multiple of 4, and a 16-bit row has
    // an odd pixel at its end. 8 x 2 is the even case.
    const Dimension2D sizes[] = {{3, 1}, {1, 1}, {17, 5}, {8, 2}};
    for (ColorFormat format : formats) {
        for (const Dimension2D& size : sizes) {
            RefHandle<Image> image = makeRef<Image>(ResourceKey(), format, size);
            RefHandle<Image> expected = makeRef<Image>(ResourceKey(), format, size);
            for (u32 y = 0; y < size.height; ++y)
                for (u32 x = 0; x < size.width; ++x) expected->setPixel(x, y, color(0xFFFFFFFFu));
            // White sets every byte to 0xFF in all five formats, so this compares coverage alone;
            // the channel conversions are tested above.
            image->fill(color(0xFFFFFFFFu));
            EXPECT_EQ(bytesOf(*image), bytesOf(*expected))
                << static_cast<int>(format) << " " << size.width << "x" << size.height;
        }
    }
}

TEST(Image, NewImagesStartZeroedAndHaveTheFormatLayout) {
    struct Case {
        ColorFormat format;
        u32 bits;
        u32 alphaMask;
    };
    const Case cases[] = {{ColorFormat::A1R5G5B5, 16, 0x8000}, {ColorFormat::A4R4G4B4, 16, 0xF000},
                          {ColorFormat::R5G6B5, 16, 0},        {ColorFormat::R8G8B8, 24, 0},
                          {ColorFormat::A8R8G8B8, 32, 0xFF000000u}};
    for (const Case& c : cases) {
        RefHandle<Image> image = makeImage(c.format, 7, 3);
        EXPECT_EQ(image->getBitsPerPixel(), c.bits);
        // Rows are packed without padding: 7 pixels take 14, 21 or 28 bytes, and 21 is not rounded
        // up to a multiple of 4.
        EXPECT_EQ(image->getPitch(), 7 * c.bits / 8);
        // The mask applies to the stored pixel, so the 16-bit formats have theirs in the low word,
        // and formats without alpha report 0.
        EXPECT_EQ(image->getAlphaMask(), c.alphaMask);
        for (u8 b : bytesOf(*image)) ASSERT_EQ(b, 0);
    }
}

TEST(Image, SizesBeyondTheLimitsAreRefused) {
    test::LogCapture log;
    const Dimension2D sizes[] = {
        {0xFFFFFFFFu, 1},      // the pitch does not fit 32 bits
        {1u << 20, 1u << 20},  // terabytes
        {65536, 65536},        // over the byte limit
    };
    // The byte counts need more than 32 bits: 65536 * 65536 * 4 is 2^34, which a 32-bit product
    // would wrap to 0 and let through.
    for (const Dimension2D& size : sizes) {
        RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, size);
        EXPECT_EQ(image->getData(), nullptr);
        EXPECT_EQ(image->getWidth(), 0u);
        EXPECT_EQ(image->getPitch(), 0u);
        // A refused image is an empty one, 0 x 0 with null data, and its methods must still be
        // callable without touching memory.
        image->fill(color(0xFFFFFFFFu));
        image->setPixel(0, 0, color(1u));
        EXPECT_EQ(image->getPixel(0, 0).value, 0u);
    }
    EXPECT_TRUE(log.contains("ERR: "));
    // Handed-over data of a refused size is freed with the image (the leak
    // checker watches).
    u8* adopted = new u8[16];
    // 0x80000000 pixels of three bytes need a pitch of 6442450944, beyond 32 bits. The last flag
    // gives the image ownership of the array, so the test must not delete it, even though the size
    // is refused.
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::R8G8B8,
                                            Dimension2D{0x80000000u, 2}, adopted, true, true);
    EXPECT_EQ(image->getData(), nullptr);
}

TEST(Image, DataIsAdoptedOrCopied) {
    u8 pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The last flag is false because pixels lives on the stack and must not be freed by the image.
    // The array is declared first and so outlives the image that points into it. Two by two pixels
    // of two bytes use exactly its 8 bytes.
    RefHandle<Image> inPlace =
        makeRef<Image>(ResourceKey(), ColorFormat::R5G6B5, Dimension2D{2, 2}, pixels, true, false);
    EXPECT_EQ(inPlace->getData(), pixels);
    RefHandle<Image> copied =
        makeRef<Image>(ResourceKey(), ColorFormat::R5G6B5, Dimension2D{2, 2}, pixels, false, false);
    EXPECT_NE(copied->getData(), pixels);
    EXPECT_EQ(std::memcmp(copied->getData(), pixels, 8), 0);
}

TEST(Image, ConvertingConstructionKeepsChannelsAndTheKimgFlag) {
    RefHandle<Image> rgb = makeImage(ColorFormat::R8G8B8, 3, 2);
    rgb->setPixel(0, 0, color(0xFFFF0000u));
    rgb->setPixel(2, 1, color(0xFF123456u));
    rgb->setKimg(true);
    RefHandle<Image> argb = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, rgb.get());
    EXPECT_TRUE(argb->isKimg());
    EXPECT_EQ(argb->getPixel(0, 0).value, 0xFFFF0000u);
    EXPECT_EQ(argb->getPixel(2, 1).value, 0xFF123456u);
    // This source pixel was never set and is all zero, but R8G8B8 has no alpha and reads as
    // opaque, so the result is opaque black.
    EXPECT_EQ(argb->getPixel(1, 0).value, 0xFF000000u);

    // The cast gives the null pointer the image type that the converting constructor takes. A null
    // source yields an empty image.
    RefHandle<Image> none =
        makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, static_cast<const Image*>(nullptr));
    EXPECT_EQ(none->getWidth(), 0u);
    EXPECT_EQ(none->getData(), nullptr);
}

// Formats the blitter has no row for still convert, pixel by pixel, to what
// getPixel reads from the source and setPixel would store.
TEST(Image, ConversionsWithoutABlitterRowKeepEveryPixel) {
    const ColorFormat formats[] = {ColorFormat::A1R5G5B5, ColorFormat::A4R4G4B4, ColorFormat::R5G6B5,
                                   ColorFormat::R8G8B8, ColorFormat::A8R8G8B8};
    // 0xF8 has only its top five bits set and 0xFC its top six, so R5G6B5 stores these channels
    // without loss.
    const u32 colours[3] = {0xFFF80000u, 0x8000FC00u, 0xFF0000F8u};
    for (ColorFormat from : formats) {
        RefHandle<Image> source = makeImage(from, 3, 2);
        // Only the second row is coloured, so a conversion that mixed up its row offsets would
        // show.
        for (u32 x = 0; x < 3; ++x) source->setPixel(x, 1, color(colours[x]));
        for (ColorFormat to : formats) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(from) << " -> " << static_cast<int>(to));
            RefHandle<Image> converted = makeRef<Image>(ResourceKey(), to, source.get());
            RefHandle<Image> expected = makeImage(to, 3, 2);
            // The reference goes through getPixel and setPixel for each pixel, and so includes
            // whatever loss the two formats cause.
            for (u32 y = 0; y < 2; ++y)
                for (u32 x = 0; x < 3; ++x) expected->setPixel(x, y, source->getPixel(x, y));
            ASSERT_EQ(converted->getImageDataSizeInBytes(), expected->getImageDataSizeInBytes());
            for (u32 x = 0; x < 3; ++x) {
                EXPECT_EQ(converted->getPixel(x, 1).value, expected->getPixel(x, 1).value) << x;
            }
            // For this pair the expected colours are also spelled out, because comparing with a
            // reference made by getPixel would not notice an error in getPixel itself.
            if (from == ColorFormat::R5G6B5 && to == ColorFormat::A8R8G8B8) {
                // Opaque red, green and blue, not a transparent black.
                EXPECT_EQ(converted->getPixel(0, 1).value, 0xFFF80000u);
                EXPECT_EQ(converted->getPixel(1, 1).value, 0xFF00FC00u);
                EXPECT_EQ(converted->getPixel(0, 0).value, 0xFF000000u);
            }
        }
    }
}

// A 4 x 4 image whose pixel (x, y) holds the word y * 16 + x.
RefHandle<Image> numberedImage() {
    // In hexadecimal the first digit is the row and the second the column, so 0x21 is the pixel at
    // x = 1, y = 2. The format holds all 32 bits, so the numbers come back unchanged.
    RefHandle<Image> image = makeImage(ColorFormat::A8R8G8B8, 4, 4);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) image->setPixel(x, y, color(y * 16 + x));
    return image;
}

TEST(Image, ScalingPicksNearestPixelsByRunningSums) {
    struct Case {
        u32 width;
        u32 height;
        std::vector<u32> picks;
    };
    // The step is the source size divided by the target size, and the whole part of the running
    // sum picks the pixel. Eight columns from four step by 0.5, so each source column appears
    // twice; two columns step by 2 and take 0 and 2. Rows work the same way.
    const Case cases[] = {
        {2, 2, {0x00, 0x02, 0x20, 0x22}},
        {3, 1, {0x00, 0x01, 0x02}},  // rx = 4/3: sums 0, 1.33, 2.67
        {8, 1, {0x00, 0x00, 0x01, 0x01, 0x02, 0x02, 0x03, 0x03}},
        {1, 3, {0x00, 0x10, 0x20}},
        {1, 1, {0x00}},
    };
    RefHandle<Image> image = numberedImage();
    for (const Case& c : cases) {
        std::vector<u32> buffer(c.width * c.height, 0xDEADBEEFu);
        image->copyToScaling(buffer.data(), c.width, c.height, ColorFormat::A8R8G8B8);
        EXPECT_EQ(buffer, c.picks) << c.width << "x" << c.height;
    }
}

TEST(Image, ScalingCopyOfTheSameSizeZeroesThePitchPadding) {
    RefHandle<Image> image = numberedImage();
    std::vector<u32> buffer(4 * 6, 0xDEADBEEFu);
    // The pitch is in bytes: 24 makes six words per row, four for pixels and two of padding.
    image->copyToScaling(buffer.data(), 4, 4, ColorFormat::A8R8G8B8, 6 * 4);
    for (u32 y = 0; y < 4; ++y) {
        for (u32 x = 0; x < 4; ++x) EXPECT_EQ(buffer[y * 6 + x], y * 16 + x);
        EXPECT_EQ(buffer[y * 6 + 4], 0u);
        EXPECT_EQ(buffer[y * 6 + 5], 0u);
    }
    // A pitch shorter than a row would run into the next row: refused.
    std::vector<u32> narrow(16, 7u);
    // Four pixels of four bytes need 16 bytes per row, so a pitch of 8 is refused and nothing is
    // written.
    image->copyToScaling(narrow.data(), 4, 4, ColorFormat::A8R8G8B8, 8);
    EXPECT_EQ(narrow, std::vector<u32>(16, 7u));
    // The same when the copy scales or converts.
    struct Case {
        u32 width, height;
        ColorFormat format;
        u32 pitch;
    };
    // Each pitch is below its row size: 8 against 3 * 4 = 12, 6 against 4 * 2 = 8, and 14 against
    // 5 * 3 = 15. The first case only scales, the second only converts, and the third does both.
    const Case shortPitches[] = {{3, 3, ColorFormat::A8R8G8B8, 8},
                                 {4, 4, ColorFormat::A1R5G5B5, 6},
                                 {5, 2, ColorFormat::R8G8B8, 14}};
    for (const Case& c : shortPitches) {
        std::vector<u8> bytes(c.pitch * c.height, 0x77);
        image->copyToScaling(bytes.data(), c.width, c.height, c.format, c.pitch);
        EXPECT_EQ(bytes, std::vector<u8>(c.pitch * c.height, 0x77)) << c.width << "x" << c.height;
    }
}

TEST(Image, NoScalingCopyLandsTopLeftAndConverts) {
    RefHandle<Image> image = makeImage(ColorFormat::A1R5G5B5, 2, 2);
    image->setPixel(0, 0, color(0xFFFF0000u));
    image->setPixel(1, 1, color(0x0000FF00u));

    std::vector<u32> argb(3 * 3, 0x55555555u);
    image->copyToNoScaling(argb.data(), 3, 3, ColorFormat::A8R8G8B8);
    EXPECT_EQ(argb[0], 0xFFFF0000u);
    // Pixel (1, 0) lies inside the image and was never set, so its transparent black is copied
    // over the marker, unlike the pixels outside.
    EXPECT_EQ(argb[1], 0u);
    // Index 4 is pixel (1, 1) in rows of three: 1 * 3 + 1. With no pitch given, the target rows
    // are packed to the target width.
    EXPECT_EQ(argb[4], 0x0000FF00u);
    EXPECT_EQ(argb[2], 0x55555555u);  // outside the image: untouched
    EXPECT_EQ(argb[8], 0x55555555u);

    std::vector<u16> same(3 * 2, 0x5555);
    image->copyToNoScaling(same.data(), 3, 2, ColorFormat::A1R5G5B5);
    // Opaque red is the alpha bit plus five red bits, 0x8000 + 0x7C00 = 0xFC00. The green pixel
    // has alpha 0, leaving 0x03E0.
    EXPECT_EQ(same[0], 0xFC00);
    EXPECT_EQ(same[4], 0x03E0);
    EXPECT_EQ(same[2], 0x5555);

    // A buffer smaller than the image in either direction is left alone.
    std::vector<u32> small(2, 9u);
    // The width fits but one row is missing, and the copy is refused as a whole instead of being
    // clipped.
    image->copyToNoScaling(small.data(), 2, 1, ColorFormat::A8R8G8B8);
    EXPECT_EQ(small, std::vector<u32>(2, 9u));

    // A pitch shorter than the target's rows is refused, in the same format
    // too (the rows would overlap and the last run past the buffer).
    std::vector<u16> narrow(2 * 2, 0x1111);
    // Two 16-bit pixels need 4 bytes per row, and the pitch given is 2.
    image->copyToNoScaling(narrow.data(), 2, 2, ColorFormat::A1R5G5B5, 2);
    EXPECT_EQ(narrow, std::vector<u16>(2 * 2, 0x1111));
}

}  // namespace
}  // namespace kyr
