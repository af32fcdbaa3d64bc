// Loader choice by extension then by content, and writer choice by name.
#include "engine/video/image/image_loader_manager.h"

#include "engine/video/image/jpeg_codec.h"
#include "engine/video/image/png_codec.h"

#include "tests/support/image_files.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr {
namespace {

// Checks how CImageLoaderManager picks a codec, using small images encoded in memory. For reading,
// the file name is tried first, in any letter case, and the content decides when the name gives no
// loader or the named loader fails. For writing, the name alone decides. Each test sends a table
// of cases through a single manager, so no case may depend on what an earlier one left behind.
TEST(ImageLoaderManager, ChoosesTheLoaderByExtensionThenByContent) {
    RefHandle<Image> colour = test::makePatternImage(ColorFormat::R8G8B8, 6, 4);
    RefHandle<Image> withAlpha = test::makePatternImage(ColorFormat::A8R8G8B8, 6, 4);
    const std::string png = test::encodePng(withAlpha.get());
    const std::string jpeg = test::encodeJpeg(colour.get(), 90);
    test::KimgTrailer trailer;
    trailer.rgbCodec = 2;
    trailer.format = 3;
    const std::string kimg = test::buildKimg(test::encodePng(colour.get()), std::string(), trailer);
    // Built from two JPEG streams. It loads as A8R8G8B8, while the plain JPEG loads as R8G8B8, so
    // the format column shows which loader took the file.
    const std::string jpga = test::buildJpga(jpeg, jpeg);

    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
        ColorFormat format;
        bool logs;  // a named loader failed before the content test found the file
    };
    // In "folder.v2/noextension" the dot belongs to the directory and must not be read as an
    // extension. Content that no loader recognises gives a null image and no log line, so only the
    // two disguised files are expected to log.
    const Case cases[] = {
        {"shot.JPG", jpeg, true, ColorFormat::R8G8B8, false},
        {"art.Png", png, true, ColorFormat::A8R8G8B8, false},
        {"disguised.jpg", png, true, ColorFormat::A8R8G8B8, true},
        {"disguised.png", jpeg, true, ColorFormat::R8G8B8, true},
        {"noextension", jpeg, true, ColorFormat::R8G8B8, false},
        {"noextension", jpga, true, ColorFormat::A8R8G8B8, false},
        {"noextension", png, true, ColorFormat::A8R8G8B8, false},
        {"noextension", kimg, true, ColorFormat::R8G8B8, false},
        {"folder.v2/noextension", png, true, ColorFormat::A8R8G8B8, false},
        {"sprite.KIMG", kimg, true, ColorFormat::R8G8B8, false},
        {"picture.bmp", std::string("BM not an image we read"), false, ColorFormat::R8G8B8, false},
        {"empty", std::string(), false, ColorFormat::R8G8B8, false},
    };
    auto manager = makeRef<CImageLoaderManager>();
    // Adding or removing a loader means changing this count, and the table should gain a case for
    // a new format.
    ASSERT_EQ(manager->getLoaders().size(), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps a line logged by one file from counting against the
        // next.
        test::LogCapture log;
        RefHandle<IInputFile> file = test::memoryInput(c.bytes, c.name);
        RefHandle<Image> image = manager->loadImage(file.get(), ResourceKey(nullptr, stringw("key")));
        EXPECT_EQ(static_cast<bool>(image), c.loads);
        if (image) {
            EXPECT_EQ(image->getColorFormat(), c.format);
            EXPECT_EQ(image->getDimension(), (Dimension2D{6, 4}));
            // The image carries the key given to loadImage, not the name of the file.
            EXPECT_EQ(image->getResourceKey().name(), stringw("key"));
        }
        // The manager adds no line of its own.
        EXPECT_EQ(!log.lines().empty(), c.logs);
    }
    EXPECT_FALSE(manager->loadImage(nullptr, ResourceKey()));
}

TEST(ImageLoaderManager, ChoosesTheWriterByNameAndDefaultsToFullQuality) {
    RefHandle<Image> image = test::makePatternImage(ColorFormat::A8R8G8B8, 10, 10);
    auto manager = makeRef<CImageLoaderManager>();
    ASSERT_EQ(manager->getWriters().size(), 2u);
    struct Case {
        const char* name;
        bool written;
        const char* magic;
    };
    const Case cases[] = {
        {"shot.PNG", true, "\x89PNG"}, {"shot.jpeg", true, "\xFF\xD8\xFF"}, {"shot.JpG", true, "\xFF\xD8\xFF"},
        {"shot.bmp", false, ""},       {"shot", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit of 1 << 20 is 1048576 bytes, far more than a 10 x 10 image needs, so a failed
        // write here cannot be due to lack of room.
        auto file = makeRef<test::LimitedOutput>(c.name, 1 << 20);
        EXPECT_EQ(manager->writeImage(image.get(), file.get(), nullptr), c.written);
        EXPECT_EQ(file->bytes().compare(0, std::string(c.magic).size(), c.magic), 0);
    }

    auto defaulted = makeRef<test::LimitedOutput>("q.jpg", 1 << 20);
    ASSERT_TRUE(manager->writeImage(image.get(), defaulted.get(), nullptr));
    // A null quality must behave as 100. Comparing whole files works because the encoder gives the
    // same bytes for the same image and quality.
    EXPECT_EQ(defaulted->bytes(), test::encodeJpeg(image.get(), 100));
    // Passed by pointer, so that null can mean that no quality was given.
    const s32 quality = 30;
    auto explicitQuality = makeRef<test::LimitedOutput>("q.jpg", 1 << 20);
    ASSERT_TRUE(manager->writeImage(image.get(), explicitQuality.get(), &quality));
    EXPECT_EQ(explicitQuality->bytes(), test::encodeJpeg(image.get(), 30));
    EXPECT_FALSE(manager->writeImage(image.get(), nullptr, nullptr));
}

}  // namespace
}  // namespace kyr
