// Images, image textures, atlas textures and atlas collections as content:
// loading through the stock processors, name parts, sizes in texture units,
// collection files, and textures rebuilt when the video driver comes back.
#include "engine/scene/image_processors.h"

#include "engine/core/engine_events.h"
#include "engine/core/file_system.h"
#include "engine/core/text_convert.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/image_texture.h"
#include "engine/video/driver_texture.h"
#include "engine/video/image/image.h"
#include "engine/video/image/png_codec.h"

#include "tests/support/image_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr {
namespace {

stringw wide(const std::string& text) { return fromUtf8(text.c_str()); }
std::string utf8(const stringw& text) { return toUtf8(text); }

// Doubles from 1 until v is reached, so 300 gives 512 and 200 gives 256, while an exact power such
// as 64 stays as it is. Zero gives 1, so a stored side is at least one pixel.
u32 nextPowerOfTwo(u32 v) {
    u32 p = 1;
    while (p < v) p <<= 1;
    return p;
}

// A texture that, like many drivers', is stored at power-of-two sizes.
class PowerOfTwoTexture : public IDriverTexture {
public:
    // The source is read for its dimensions even when it is not kept, so it must not be null;
    // createDeviceTexture checks that first. With keepImage false no reference is taken, and
    // getImage answers null from the start.
    PowerOfTwoTexture(Image* source, VideoDriverType type, bool keepImage)
        : source_(keepImage ? RefHandle<Image>::share(source) : nullptr),
          original_(source->getDimension()),
          size_{nextPowerOfTwo(original_.width), nextPowerOfTwo(original_.height)},
          type_(type) {}
    void* lock(bool) override { return nullptr; }
    void unlock() override {}
    const Dimension2D& getOriginalSize() const override { return original_; }
    const Dimension2D& getSize() const override { return size_; }
    VideoDriverType getDriverType() const override { return type_; }
    ColorFormat getColorFormat() const override { return ColorFormat::A8R8G8B8; }
    // Counted over the stored width, not the picture's: a 300 pixel wide image sits in 512 pixels
    // of 4 bytes, 2048 bytes a row.
    u32 getPitch() const override { return size_.width * 4; }
    bool hasMipMaps() const override { return false; }
    void regenerateMipMapLevels() override {}
    bool isRenderTarget() const override { return false; }
    Image* getImage() const override { return source_.get(); }
    void dropImage() override { source_ = nullptr; }

private:
    RefHandle<Image> source_;
    // Has to stay declared before size_, because members are initialised in declaration order and
    // the initialiser of size_ reads this one.
    Dimension2D original_;
    Dimension2D size_;
    VideoDriverType type_;
};

// Stands in for a real video driver: it reports whichever type the test chose and counts the
// textures it hands out, so a test can tell a rebuild from a reuse.
class TextureDriver : public test::RecordingDriver {
public:
    explicit TextureDriver(VideoDriverType type, bool keepImages = true) : type_(type), keepImages_(keepImages) {}
    VideoDriverType getDriverType() const override { return type_; }
    // A null image is refused before the counter moves, so created counts only textures really
    // made.
    IDriverTexture* createDeviceTexture(Image* image) override {
        if (!image) return nullptr;
        ++created;
        return new PowerOfTwoTexture(image, type_, keepImages_);
    }
    u32 created = 0;

private:
    VideoDriverType type_;
    bool keepImages_;
};

// Gives each test a complete loading stack over its own temporary folder: file system, driver,
// processor registry and content manager, wired as handles to one another. Tests write extra files
// such as art/atlas.xml after the folder is mounted, and these are found as well.
class ImageContentTest : public ::testing::Test {
protected:
    ImageContentTest() {
        installImageContentProcessors();
        fileSystem_ = makeRef<CFileSystem>();
        driver_ = makeRef<TextureDriver>(VideoDriverType::OpenGL);
        processors_ = makeRef<CContentProcessorsManager>(driver_.get(), nullptr, fileSystem_.get(), nullptr);
        manager_ = makeRef<CContentManager>(driver_.get(), fileSystem_.get(), processors_.get());

        // Neither side is a power of two, so the stored texture is 512x256 and larger than the
        // picture. That makes pixel size and texture size differ in the tests that measure it.
        dir_.write("art/hero.png", png(300, 200));
        // Both sides are powers of two, so the texture has no padding and pixel coordinates divide
        // by 64 and 32 exactly.
        dir_.write("art/sheet.png", png(64, 32));
        dir_.write("broken.png", "not an image");
        test::KimgTrailer trailer;
        trailer.rgbCodec = 2;
        trailer.format = 4;
        // Four different margins, so that a swapped side or axis shows up in the comparisons.
        trailer.trimLeft = 3;
        trailer.trimTop = 4;
        trailer.trimRight = 5;
        trailer.trimBottom = 6;
        RefHandle<Image> trimmed = test::makePatternImage(ColorFormat::A8R8G8B8, 10, 20);
        dir_.write("art/trimmed.kimg", test::buildKimg(test::encodePng(trimmed.get()), std::string(), trailer));
        // An EXPECT and not an ASSERT, because the fatal googletest macros return from the
        // function and cannot be used in a constructor.
        EXPECT_NE(fileSystem_->addArchive(wide(dir_.path().string()), ""), nullptr);
    }
    // Undoes the installation made in the constructor. The body runs while the managers still
    // exist; the members are destroyed after it.
    ~ImageContentTest() override { resetStockProcessorMakers(); }

    static std::string png(u32 w, u32 h) {
        RefHandle<Image> image = test::makePatternImage(ColorFormat::R8G8B8, w, h);
        return test::encodePng(image.get());
    }

    // Null means either that loading failed or that the content has another type than T, since the
    // dynamic_cast folds both into one answer. The returned handle holds its own reference, so the
    // local one may go.
    template <class T>
    RefHandle<T> get(u32 type, const char* name, bool relative = false) {
        RefHandle<Resource> content = manager_->get(type, wide(name), relative);
        return RefHandle<T>::share(dynamic_cast<T*>(content.get()));
    }

    // The results of both routes are dropped on purpose: the tests judge an event by what became
    // of the textures, not by who claimed it.
    void deliver(CEvent* event) {
        // As the device does: the registry first, the content manager later.
        (void)processors_->route(RouteMode::SelfThenChildren, event);
        (void)manager_->route(RouteMode::SelfThenChildren, event);
    }

    // Declared first and therefore destroyed last, so the folder outlives the file system that has
    // it mounted.
    test::TempDir dir_;
    RefHandle<CFileSystem> fileSystem_;
    RefHandle<TextureDriver> driver_;
    RefHandle<CContentProcessorsManager> processors_;
    RefHandle<CContentManager> manager_;
};

// The last dot starts the extension, and at most four digits before it form the frame number:
// "walk00012.png" gives frame 12 and leaves a "0" on the base name. Without a dot nothing is
// split, so "frame12" has no frame and both strings are empty.
TEST(AtlasTextureNames, SplitIntoBaseFrameAndExtension) {
    const struct {
        const char* name;
        const char* base;
        const char* extension;
        // Signed, because -1 stands for a name without a frame number.
        s32 frame;
    } cases[] = {
        {"hero/walk0012.png", "hero/walk", ".png", 12},
        {"glow.png", "glow", ".png", -1},
        {"walk00012.png", "walk0", ".png", 12},
        {"a.b.c0007.png", "a.b.c", ".png", 7},
        {"button", "", "", -1},
        {"frame12", "", "", -1},
        {"7.png", "", ".png", 7},
        {".png", ".", "", -1},
        {"x.", "x", ".", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameNameParts parts = splitFrameName(wide(c.name));
        EXPECT_EQ(utf8(parts.baseName), c.base);
        EXPECT_EQ(utf8(parts.extension), c.extension);
        EXPECT_EQ(parts.frameNumber, c.frame);
        // The atlas texture answers the same parts.
        auto texture = makeRef<AtlasTexture>(ResourceKey(nullptr, wide(c.name)), nullptr, rect(), vector2d(), vector2d());
        EXPECT_EQ(utf8(texture->getBaseName()), c.base);
        EXPECT_EQ(texture->getFrameNumber(), c.frame);
        // There is no image texture behind this one, so there is nothing to measure and the size
        // is zero.
        EXPECT_EQ(texture->getSize(), vector2d(0.0f, 0.0f));
    }
}

TEST_F(ImageContentTest, ImagesLoadSharedAndSaveThroughTheWriters) {
    RefHandle<Image> first = get<Image>(Image::kContentType, "art/hero.png");
    RefHandle<Image> second = get<Image>(Image::kContentType, "art/hero.png");
    ASSERT_TRUE(first);
    // The same object, not an equal one: the second request is answered from the cache.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->getDimension(), (Dimension2D{300, 200}));

    test::LogCapture log;
    // This file exists but cannot be decoded, which is a different failure from the absent file
    // below. Both end in a null handle.
    EXPECT_FALSE(get<Image>(Image::kContentType, "broken.png"));
    EXPECT_TRUE(log.contains("Can't load image: broken.png"));
    EXPECT_FALSE(get<Image>(Image::kContentType, "missing.png"));

    const s32 quality = 80;
    EXPECT_TRUE(manager_->save(Image::kContentType, first.get(), wide(dir_.file("saved.png")), nullptr));
    // The quality travels through an untyped, non-const parameter, hence the cast. The extension
    // of the target name selects the writer, and ".bmp" has none, so that save fails.
    EXPECT_TRUE(manager_->save(Image::kContentType, first.get(), wide(dir_.file("saved.jpg")), const_cast<s32*>(&quality)));
    EXPECT_FALSE(manager_->save(Image::kContentType, first.get(), wide(dir_.file("saved.bmp")), nullptr));
    // Read straight from disk and decoded without the manager, so a cached image cannot hide a bad
    // file.
    RefHandle<IInputFile> saved = test::memoryInput(dir_.read("saved.png"), "saved.png");
    RefHandle<Image> back = loadPngImage(saved.get(), ResourceKey());
    ASSERT_TRUE(back);
    // PNG is lossless, so every channel has to come back unchanged.
    EXPECT_EQ(test::maxChannelDifference(first.get(), back.get(), true), 0u);
    // JPEG is lossy, so pixels are not compared; only the two bytes that open every JPEG stream
    // are checked.
    EXPECT_EQ(dir_.read("saved.jpg").compare(0, 2, "\xFF\xD8"), 0);
}

TEST_F(ImageContentTest, WholeFileAtlasTexturesMeasureInTextureUnits) {
    RefHandle<AtlasTexture> hero = get<AtlasTexture>(kContentAtlasTexture, "art/hero.png");
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero.get(), get<AtlasTexture>(kContentAtlasTexture, "art/hero.png").get());
    // The rectangle is a fraction of the stored size: 300 / 512 = 0.5859375 and 200 / 256 =
    // 0.78125.
    EXPECT_EQ(hero->getTextureRectangle(), rect(0.0f, 0.0f, 0.5859375f, 0.78125f));
    EXPECT_EQ(hero->getSize(), vector2d(300.0f, 200.0f));
    // The image texture is cached under the same name but another content type, so the type is
    // part of what identifies an entry.
    EXPECT_EQ(hero->getImageTexture(), get<ImageTexture>(kContentImageTexture, "art/hero.png").get());
    EXPECT_EQ(utf8(hero->getImageTexture()->getFileName()), "art/hero.png");

    // A trimmed picture: its margins come from the kimg trailer, found
    // under the name the caller used.
    RefHandle<AtlasTexture> trimmed = get<AtlasTexture>(kContentAtlasTexture, "art/trimmed.png");
    ASSERT_TRUE(trimmed);
    const s32* trim = trimmed->getImageTexture()->getTrimMargins();
    // The order is left, top, right, bottom. The first pair becomes the margin before and the
    // second pair the margin after.
    EXPECT_EQ((std::vector<s32>{trim[0], trim[1], trim[2], trim[3]}), (std::vector<s32>{3, 4, 5, 6}));
    EXPECT_EQ(trimmed->getMarginBefore(), vector2d(3.0f, 4.0f));
    EXPECT_EQ(trimmed->getMarginAfter(), vector2d(5.0f, 6.0f));
    // The size is that of the untrimmed picture: 3 + 10 + 5 = 18 wide and 4 + 20 + 6 = 30 high.
    EXPECT_EQ(trimmed->getSize(), vector2d(10.0f + 8.0f, 20.0f + 10.0f));

    EXPECT_FALSE(get<AtlasTexture>(kContentAtlasTexture, "broken.png"));
    EXPECT_FALSE(manager_->save(kContentAtlasTexture, hero.get(), wide(dir_.file("x.png")), nullptr));
}

TEST_F(ImageContentTest, DriverRecreationRebuildsEveryCachedTexture) {
    RefHandle<AtlasTexture> hero = get<AtlasTexture>(kContentAtlasTexture, "art/hero.png");
    RefHandle<ImageTexture> sheet = get<ImageTexture>(kContentImageTexture, "art/sheet.png");
    ASSERT_TRUE(hero && sheet);
    EXPECT_TRUE(sheet->keepsSourceImage());
    // One texture for the image texture behind hero and one for sheet.
    EXPECT_EQ(driver_->created, 2u);

    auto destroyed = makeRef<CEventDeviceVideoDriverDestroyed>();
    deliver(destroyed.get());
    EXPECT_FALSE(sheet->getDriverTexture());
    EXPECT_FALSE(hero->getImageTexture()->getDriverTexture());
    // The size is worked out from the driver texture, so it falls to zero while the atlas texture
    // itself lives on.
    EXPECT_EQ(hero->getSize(), vector2d(0.0f, 0.0f));

    struct Case {
        const char* name;
        VideoDriverType type;
        bool keepImages;
        bool rebuilt;
    };
    // The rows run in order on the same two textures, so each one starts from what the row before
    // left behind.
    const Case cases[] = {
        {"the null driver makes nothing", VideoDriverType::Null, true, false},
        {"a real driver", VideoDriverType::OpenGL, true, true},
        {"a real driver whose textures drop their images", VideoDriverType::Direct3D9, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the first round the textures are already gone, so this also checks that a repeated
        // event does no harm.
        deliver(destroyed.get());
        auto next = makeRef<TextureDriver>(c.type, c.keepImages);
        auto created = makeRef<CEventDeviceVideoDriverCreated>(next.get());
        deliver(created.get());
        // Two are expected because hero's image texture and sheet are the only ones in the cache
        // at this point.
        EXPECT_EQ(next->created, c.rebuilt ? 2u : 0u);
        EXPECT_EQ(static_cast<bool>(sheet->getDriverTexture()), c.rebuilt);
        if (!c.rebuilt) continue;
        EXPECT_EQ(sheet->getDriverTexture()->getDriverType(), c.type);
        EXPECT_EQ(hero->getSize(), vector2d(300.0f, 200.0f));
        // The texture rectangle needed no change.
        EXPECT_EQ(hero->getTextureRectangle(), rect(0.0f, 0.0f, 0.5859375f, 0.78125f));
        // A driver that keeps no images leaves the rebuilt texture without one, yet the rebuild
        // itself has succeeded.
        EXPECT_EQ(static_cast<bool>(sheet->getImage()), c.keepImages);
        // Textures loaded now come from the new driver.
        RefHandle<ImageTexture> fresh = get<ImageTexture>(kContentImageTexture, "art/trimmed.png");
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->getDriverTexture()->getDriverType(), c.type);
        // Without this the extra texture would stay cached and be rebuilt in the next round,
        // making the count there 3 instead of 2.
        manager_->removeFromCache(fresh.get());
    }
}

TEST_F(ImageContentTest, CollectionsPutTheirEntriesInTheCache) {
    // An entry's i counts the <a> elements read so far and is 0 when absent. "early.png" precedes
    // the first <a>, so its index 0 refers to nothing yet and the entry is dropped. The picture
    // name is relative to the collection's folder: "sheet.png" loads art/sheet.png. Numbers may be
    // separated by commas, spaces or both.
    dir_.write("art/atlas.xml",
               "<AtlasTextureCollection>\n"
               " <t n=\"early.png\" i=\"0\" r=\"0,0,4,4\"/>\n"
               " <a f=\"sheet.png\"/>\n"
               " <a f=\"missing.png\"/>\n"
               " <t n=\"icons/ok0003.png\" i=\"0\" r=\"8, 0, 24, 16\" b=\"1, 2\" a=\"3, 4\"/>\n"
               " <t n=\"icons/back.png\" r=\"0 16 -8 32\"/>\n"
               " <t n=\"reversed.png\" i=\"0\" r=\"10,20,5,40\"/>\n"
               " <t n=\"short.png\" r=\"-4 x 12\"/>\n"
               " <t n=\"\" i=\"0\" r=\"0,0,1,1\"/>\n"
               " <t n=\"on missing atlas\" i=\"1\" r=\"0,0,1,1\"/>\n"
               " <t n=\"out of range\" i=\"2\" r=\"0,0,1,1\"/>\n"
               "</AtlasTextureCollection>\n"
               "<t n=\"after the end\" i=\"0\" r=\"0,0,1,1\"/>\n");
    RefHandle<AtlasTextureCollection> collection = get<AtlasTextureCollection>(kContentAtlasTextureCollection, "art/atlas.xml");
    ASSERT_TRUE(collection);
    // Never cached: a second request reads the file again.
    EXPECT_NE(collection.get(), get<AtlasTextureCollection>(kContentAtlasTextureCollection, "art/atlas.xml").get());
    ASSERT_EQ(collection->getAtlases().size(), 2u);
    EXPECT_TRUE(collection->getAtlases()[0]);
    // A picture that fails to load keeps an empty slot, so the indices of later ones do not shift.
    EXPECT_FALSE(collection->getAtlases()[1]);
    EXPECT_EQ(utf8(collection->getAtlasFileNames()[0]), "sheet.png");

    const struct {
        const char* name;
        bool present;
        // In texture units of the 64x32 sheet: "8, 0, 24, 16" becomes 8/64, 0/32, 24/64 and 16/32.
        // The size then adds both margins to the 16x16 pixels, giving 20x22.
        rect area;
        vector2d before;
        vector2d after;
        vector2d size;
    } cases[] = {
        {"early.png", false, {}, {}, {}, {}},
        {"icons/ok0003.png", true, {0.125f, 0.0f, 0.375f, 0.5f}, {1, 2}, {3, 4}, {16 + 4, 16 + 6}},
        // x1 below x0: the whole picture.
        {"icons/back.png", true, {0.0f, 0.0f, 1.0f, 1.0f}, {}, {}, {64, 32}},
        {"reversed.png", true, {0.0f, 0.0f, 1.0f, 1.0f}, {}, {}, {64, 32}},
        // Missing numbers are 0: (-4, 12, 0, 0) is reversed as well.
        {"short.png", true, {0.0f, 0.0f, 1.0f, 1.0f}, {}, {}, {64, 32}},
        {"on missing atlas", false, {}, {}, {}, {}},
        {"out of range", false, {}, {}, {}, {}},
        {"after the end", false, {}, {}, {}, {}},
    };
    u32 present = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Looks without loading, so an entry that was dropped stays absent. The names are those
        // written in the collection, with no "art/" in front.
        Resource* cached = manager_->findCached(kContentAtlasTexture, makeContentKey(manager_.get(), wide(c.name)));
        EXPECT_EQ(cached != nullptr, c.present);
        if (!c.present) continue;
        ++present;
        RefHandle<AtlasTexture> texture = get<AtlasTexture>(kContentAtlasTexture, c.name);
        EXPECT_EQ(texture.get(), cached);
        EXPECT_EQ(texture->getTextureRectangle(), c.area);
        EXPECT_EQ(texture->getMarginBefore(), c.before);
        EXPECT_EQ(texture->getMarginAfter(), c.after);
        EXPECT_EQ(texture->getSize(), c.size);
        EXPECT_EQ(texture->getImageTexture(), collection->getAtlases()[0].get());
    }
    // Catches entries the table does not name, such as the one with the empty name: the collection
    // must hold exactly the four found above.
    EXPECT_EQ(collection->getTextures().size(), present);
    RefHandle<AtlasTexture> ok = get<AtlasTexture>(kContentAtlasTexture, "icons/ok0003.png");
    EXPECT_EQ(utf8(ok->getBaseName()), "icons/ok");
    EXPECT_EQ(ok->getFrameNumber(), 3);

    // The entries outlive the collection in the cache.
    collection = nullptr;
    EXPECT_TRUE(manager_->findCached(kContentAtlasTexture, makeContentKey(manager_.get(), wide("reversed.png"))));
}

// A collection is read afresh on every request; a piece of an earlier read
// that a node still holds must not keep the cache's name from the new
// read's piece, or the name is gone once that node lets go.
TEST_F(ImageContentTest, AReloadedCollectionsPiecesTakeTheNamesOfPiecesStillHeld) {
    dir_.write("art/atlas.xml",
               "<AtlasTextureCollection><a f=\"sheet.png\"/><t n=\"bird.png\" i=\"0\" r=\"0,0,8,8\"/>"
               "</AtlasTextureCollection>\n");
    // Declared outside the block so that this piece survives the first collection, as one held by
    // a node would.
    RefHandle<AtlasTexture> heldByANode;
    {
        RefHandle<AtlasTextureCollection> first = get<AtlasTextureCollection>(kContentAtlasTextureCollection, "art/atlas.xml");
        ASSERT_TRUE(first);
        heldByANode = get<AtlasTexture>(kContentAtlasTexture, "bird.png");
        ASSERT_TRUE(heldByANode);
    }
    RefHandle<AtlasTextureCollection> second = get<AtlasTextureCollection>(kContentAtlasTextureCollection, "art/atlas.xml");
    ASSERT_TRUE(second);
    ASSERT_EQ(second->getTextures().size(), 1u);
    // Let go only after the second read, so that both pieces named "bird.png" have been alive
    // together.
    heldByANode = nullptr;
    // The second collection still holds its own piece, so that entry has to survive the sweep. Had
    // the old piece kept the name, the lookup below would find nothing.
    manager_->releaseUnused();
    Resource* cached = manager_->findCached(kContentAtlasTexture, makeContentKey(manager_.get(), wide("bird.png")));
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached, second->getTextures()[0].get());
}

TEST_F(ImageContentTest, SavedCollectionsReadBackToTheSameEntries) {
    dir_.write("art/atlas.xml",
               "<AtlasTextureCollection><a f=\"sheet.png\"/>"
               "<t n=\"one.png\" i=\"0\" r=\"8,0,24,16\" b=\"1, 2\" a=\"3, 4\"/>"
               "<t n=\"two.png\" i=\"0\" r=\"0,16,32,32\"/></AtlasTextureCollection>");
    RefHandle<AtlasTextureCollection> collection = get<AtlasTextureCollection>(kContentAtlasTextureCollection, "art/atlas.xml");
    ASSERT_TRUE(collection);
    // Written beside the original, so that the relative name "sheet.png" leads to the same picture
    // from the copy.
    ASSERT_TRUE(manager_->save(kContentAtlasTextureCollection, collection.get(), wide(dir_.file("art/copy.xml")), nullptr));
    // Empties the cache so that the copy's entries are built from the saved file. The originals
    // stay alive through the collection handle and can still be compared.
    manager_->clear();
    RefHandle<AtlasTextureCollection> copy = get<AtlasTextureCollection>(kContentAtlasTextureCollection, "art/copy.xml");
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->getTextures().size(), 2u);
    // Compares by position, so the saved file must also keep the order of the entries.
    for (u32 i = 0; i < 2; ++i) {
        const AtlasTexture* a = collection->getTextures()[i].get();
        const AtlasTexture* b = copy->getTextures()[i].get();
        EXPECT_EQ(a->getResourceKey().name(), b->getResourceKey().name());
        EXPECT_EQ(a->getTextureRectangle(), b->getTextureRectangle());
        EXPECT_EQ(a->getMarginBefore(), b->getMarginBefore());
        EXPECT_EQ(a->getMarginAfter(), b->getMarginAfter());
    }
}

}  // namespace
}  // namespace kyr
