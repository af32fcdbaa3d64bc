// The widgets drawn through the OpenGL driver, compared with the pictures
// kept in pictures/ beside this test: the ellipse bar at 0, 37.5 and 100 %,
// the two-sprite bar lying and standing, a checkpoints bar, a video node on
// the colour-bar frame and the craft window's spider thread. Each scene is a
// scene file read through the game's content manager, drawn by the UI scene
// manager into a window on the display.
#include "tests/game/nodes/widgets_rig.h"

#include "tests/support/kept_pictures.h"
#include "tests/support/ogg_clips.h"
#include "tests/video/opengl/opengl_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace game::test {
namespace {

// The pictures of "art/bars.xml" on the 256 x 128 page "art/bars.png".
struct BarPicture {
    // Must be unique in the table: the scenes name a picture by this string alone, and
    // writeBarAtlas picks out the spider by it.
    const char* name;
    // Pixels on the page, with x1 and y1 just past the last one: 0, 24, 120, 44 is a picture of
    // 120 x 20.
    s32 x0, y0, x1, y1;
    u32 from, to;   // colours at the start and the end of a gradient
    bool vertical;  // the gradient runs down rather than across
};
// The rectangles have to stay within the 256 x 128 page and must not overlap, as a later entry
// would paint over an earlier one. Equal start and end colours give a flat picture.
constexpr BarPicture kBarPictures[] = {
    {"hbar_rest.png", 0, 0, 120, 20, 0xFF203040u, 0xFF6080A0u, false},
    {"hbar_fill.png", 0, 24, 120, 44, 0xFFC08000u, 0xFFFFE060u, false},
    {"vbar_rest.png", 128, 0, 148, 100, 0xFF203040u, 0xFF6080A0u, true},
    {"vbar_fill.png", 152, 0, 172, 100, 0xFF008040u, 0xFF60FF90u, true},
    {"marker.png", 176, 0, 182, 16, 0xFFF0F0F0u, 0xFFF0F0F0u, false},
    {"strip.png", 184, 0, 192, 8, 0xFF30C050u, 0xFF30C050u, false},
    {"fill.png", 192, 0, 200, 8, 0xFFFF8020u, 0xFFFF8020u, false},
    {"track.png", 208, 0, 216, 8, 0xFF404040u, 0xFF404040u, false},
    {"spider.png", 220, 0, 236, 16, 0xFFA02020u, 0xFFA02020u, false},
};

// Mixes the four 8-bit channels, alpha included, each on its own, and rounds to the nearest value.
// From 0x20 to 0x60 at t = 0.25 a channel is 32 + 64 * 0.25 + 0.5 = 48.5, stored as 48. t has to
// lie in 0..1, or a channel could leave its 8 bits and spill into the next.
u32 blend(u32 a, u32 b, f32 t) {
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        const f32 ca = static_cast<f32>((a >> shift) & 0xFF), cb = static_cast<f32>((b >> shift) & 0xFF);
        out |= static_cast<u32>(ca + (cb - ca) * t + 0.5f) << shift;
    }
    return out;
}

// Paints the page and writes its XML list from the same table in one pass, so the rectangles in
// the file cannot drift from the pixels.
void writeBarAtlas(const TempDir& dir) {
    RefHandle<Image> page = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{256, 128});
    // Whatever no picture covers stays fully transparent.
    page->fill(color(0u));
    std::string xml = "<AtlasTextureCollection>\n <a f=\"bars.png\"/>\n";
    for (const BarPicture& p : kBarPictures) {
        const s32 w = p.x1 - p.x0, h = p.y1 - p.y0;
        for (s32 y = 0; y < h; ++y) {
            for (s32 x = 0; x < w; ++x) {
                // Dividing by the size less one makes the last row or column reach the end colour
                // exactly: x = 119 of 120 gives t = 1. A picture one pixel long divides by 1
                // instead of 0.
                const f32 t = p.vertical ? static_cast<f32>(y) / static_cast<f32>(h - 1 > 0 ? h - 1 : 1)
                                         : static_cast<f32>(x) / static_cast<f32>(w - 1 > 0 ? w - 1 : 1);
                u32 c = blend(p.from, p.to, t);
                // A dark line every 10 pixels, so that a seam or a shift shows.
                if ((p.vertical ? y : x) % 10 == 9 && w > 20) c = 0xFF101010u;
                if (std::string(p.name) == "spider.png") {
                    // Cuts the 16 x 16 square to a disc. Offsets from the centre at 7.5 are
                    // doubled to stay whole numbers, so the radius of 7.5 becomes 15 and its
                    // square 225. Pixel (0, 0) gives 225 + 225 = 450 and turns transparent; (1, 7)
                    // gives 169 + 1 = 170 and stays.
                    const s32 dx = 2 * x - 15, dy = 2 * y - 15;
                    if (dx * dx + dy * dy > 225) c = 0u;
                }
                page->setPixel(static_cast<u32>(p.x0 + x), static_cast<u32>(p.y0 + y), color(c));
            }
        }
        xml += " <t n=\"" + std::string(p.name) + "\" i=\"0\" r=\"" + std::to_string(p.x0) + ", " + std::to_string(p.y0) +
               ", " + std::to_string(p.x1) + ", " + std::to_string(p.y1) + "\"/>\n";
    }
    dir.write("art/bars.png", kyr::test::encodePng(page.get()));
    dir.write("art/bars.xml", xml + "</AtlasTextureCollection>\n");
}

// The value goes into the XML as it stands, without escaping, so it must not hold quotes,
// ampersands or angle brackets.
std::string prop(const char* type, const char* name, const std::string& value) {
    return std::string("<") + type + " Name=\"" + name + "\" Value=\"" + value + "\"/>";
}

// The children are finished node texts, so calls nest to build a tree and several siblings are
// simply joined with +.
std::string node(const char* type, const std::string& properties, const std::string& children = std::string()) {
    return std::string("<SceneNode Type=\"") + type + "\"><Properties>" + properties + "</Properties>\n" + children +
           "</SceneNode>\n";
}

// The bounds are written only for a stretched sprite; otherwise the argument is ignored and may be
// empty, as for the checkpoint's mark.
std::string sprite(const char* name, const char* picture, const std::string& position, const std::string& bounds,
                   bool stretch) {
    return node("SpriteNode", prop("string", "Name", name) + prop("vector3d", "Position", position) +
                                  (stretch ? prop("int", "ImageStretchX", "1") + prop("int", "ImageStretchY", "1") +
                                                 prop("vector3d", "Bounds", bounds)
                                           : std::string()) +
                                  prop("atlasTexture", "AtlasTexture", picture));
}

// Names the atlas collection in the root, since the nodes below refer to their pictures by short
// name only.
std::string scene(const std::string& children) {
    return "<SceneNode Type=\"SceneNode\">\n <Uses><AtlasTextureCollection Value=\"art/bars.xml\"/></Uses>\n"
           "<Properties>" + prop("string", "Name", "Picture") + "</Properties>\n" + children + "</SceneNode>\n";
}

// The game context with a window on the display and an OpenGL driver that
// content is made for.
class WidgetPictureTest : public ::testing::Test {
protected:
    // Also runs after a skipped test, when start may have stopped at any step, hence the checks on
    // the driver and the window. The order matters: the scene and the context let go of their
    // content while the driver still exists, and the driver goes before the window it draws into.
    void TearDown() override {
        scene_ = nullptr;
        context_.reset();
        if (driver_) driver_->drop();
        driver_ = nullptr;
        if (window_ != kNoWindow) DestroyWindow(window_);
        window_ = kNoWindow;
        platform::resetWglControl();
    }

    // False when there is no display or no context: the test skips.
    bool start(const Dimension2D& size, const std::string& sceneFile, const std::string& sceneText) {
        // Asked first, so that a machine without a display skips before any file or window is
        // made.
        if (!kyr::test::displayAvailable()) return false;
        writeBarAtlas(dir_);
        dir_.write(sceneFile, sceneText);
        context_ = std::make_unique<GameTestContext>(dir_.path().string());
        if (!context_->ready()) return false;
        registerGameTestClasses();
        kyr::test::GLWindowOptions options;
        options.size = size;
        window_ = kyr::test::makeGLWindow(options);
        if (window_ == kNoWindow) return false;
        OpenGLDriverParameters p;
        p.screenSize = size;
        p.bits = 32;
        p.window = window_;
        driver_ = createOpenGLDriver(p, nullptr);
        if (!driver_) return false;
        // Has to come before the scene is loaded, so that its textures are made for this driver.
        context_->useVideoDriver(driver_);
        RefHandle<Resource> loaded =
            context_->app()->content()->get(kContentSceneNode, fromUtf8(sceneFile.c_str()), false);
        // A resource of another type fails the cast and leaves the handle null, which the next
        // line catches.
        scene_ = RefHandle<SceneNode>::share(dynamic_cast<SceneNode*>(loaded.get()));
        if (!scene_ || !context_->app()->uiScene()->setRootScene(scene_.get())) return false;
        context_->step(20);
        return true;
    }

    // Draws the UI scene manager into the window and compares the frame
    // with the kept picture.
    void expectPicture(const std::string& name) {
        driver_->beginScene(true, true, color(0xFF000000u));
        driver_->apply2DRenderStates();
        context_->app()->uiScene()->render(driver_);
        // Taken before endScene, while the frame just drawn is still the current one. The handle
        // takes over the reference that comes with the screenshot. The check for null waits until
        // after endScene, so a failed screenshot does not leave the scene open.
        RefHandle<Image> actual = RefHandle<Image>::adopt(driver_->takeScreenshot());
        driver_->endScene();
        ASSERT_TRUE(actual);
        kyr::test::expectMatchesPicture(actual.get(), std::string(KYR_TEST_DIR) + "/pictures/" + name + ".png",
                                        std::string(KYR_BINARY_DIR) + "/" + name + "_actual.png");
    }

    // Null when no node has the name or the node is of another class, so callers assert on the
    // result. The pointer is not owned and is good only while scene_ holds the tree.
    template <class T>
    T* find(const char* name) const {
        return dynamic_cast<T*>(scene_->findChild(NameId(name), -1));
    }

    // Declared ahead of the context, which reads its files from here, so it is destroyed after it.
    TempDir dir_;
    std::unique_ptr<GameTestContext> context_;
    WindowHandle window_ = kNoWindow;
    // A counted reference held by hand: TearDown drops it.
    COpenGLDriver* driver_ = nullptr;
    RefHandle<SceneNode> scene_;
};

// Variadic because the comma in Dimension2D{200, 60} would otherwise split the macro's argument.
// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body and
// not in a helper.
#define KYR_START_PICTURE(...)                                                              \
    do {                                                                                    \
        if (!start(__VA_ARGS__)) GTEST_SKIP() << "No display or no OpenGL context: skipped"; \
    } while (0)

TEST_F(WidgetPictureTest, EllipseBarsAtNothingThreeEighthsAndFull) {
    std::string bars;
    const char* values[] = {"0", "37.5", "100"};
    for (u32 i = 0; i < 3; ++i) {
        // The bars are 50 wide and start at 10, 75 and 140, so the last ends at 190 in the 200
        // pixel window.
        bars += node("GEllipseProgressBarNode",
                     prop("string", "Name", "Pie" + std::to_string(i)) +
                         prop("vector3d", "Position", std::to_string(10 + 65 * i) + ", 10, 0") +
                         prop("vector3d", "Bounds", "50, 40, 0") + prop("color", "FillColor", "FF40C0FF") +
                         prop("float", "Value", values[i]));
    }
    KYR_START_PICTURE(Dimension2D{200, 60}, "ellipses.kscn", scene(bars));
    expectPicture("ellipse_bars");
}

TEST_F(WidgetPictureTest, TwoSpriteBarsLyingAndStanding) {
    // The bounds equal the 120 x 20 size of the pictures. The sliding area leaves 10 pixels free
    // at either end; the standing bar below has none, so both arrangements are drawn.
    const std::string lying = node(
        "GTwoSpritesProgressBarNode",
        prop("string", "Name", "Lying") + prop("vector3d", "Position", "10, 10, 0") +
            prop("vector3d", "Bounds", "120, 20, 0") + prop("float", "Value", "37.5") +
            prop("atlasTexture", "AtlasTexture1", "hbar_rest.png") + prop("atlasTexture", "AtlasTexture2", "hbar_fill.png"),
        node("BaseNode", prop("string", "Name", "SlidingArea") + prop("vector3d", "Position", "10, 0, 0") +
                             prop("vector3d", "Bounds", "100, 20, 0")));
    const std::string standing =
        node("GTwoSpritesProgressBarNode",
             prop("string", "Name", "Standing") + prop("vector3d", "Position", "150, 10, 0") +
                 prop("vector3d", "Bounds", "20, 100, 0") + prop("float", "Value", "62.5") +
                 prop("atlasTexture", "AtlasTexture1", "vbar_rest.png") + prop("atlasTexture", "AtlasTexture2", "vbar_fill.png"));
    KYR_START_PICTURE(Dimension2D{180, 120}, "twosprites.kscn", scene(lying + standing));
    expectPicture("two_sprite_bars");
}

TEST_F(WidgetPictureTest, ACheckpointsBarWithThreeStages) {
    // The mark is 6 pixels wide and sits at -3, which centres it on the checkpoint's own position.
    const std::string checkpoint =
        node("BaseNode", prop("string", "Name", "Checkpoint") + prop("vector3d", "Position", "0, 2, 0"),
             sprite("WithoutTime", "strip.png", "0, 14, 0", "1, 4, 0", true) + sprite("Mark", "marker.png", "-3, 0, 0", "", false));
    const std::string bar = node(
        "GProgressBarWithCheckpointsNode",
        prop("string", "Name", "TimeBar") + prop("vector3d", "Position", "10, 10, 0") +
            prop("vector3d", "Bounds", "180, 20, 0") + prop("int", "KnobType", "1") + prop("float", "MaxValue", "1") +
            prop("float", "Value", "0.6"),
        sprite("Track", "track.png", "0, 6, 0", "180, 8, 0", true) +
            node("BaseNode", prop("string", "Name", "SlidingArea") + prop("vector3d", "Position", "0, 6, 0") +
                                 prop("vector3d", "Bounds", "180, 8, 0")) +
            sprite("Knob", "fill.png", "0, 6, 0", "0, 8, 0", true) + checkpoint);
    KYR_START_PICTURE(Dimension2D{200, 40}, "checkpoints.kscn", scene(bar));
    auto* timeBar = find<GProgressBarWithCheckpointsNode>("TimeBar");
    ASSERT_TRUE(timeBar);
    // The shares add up to the bar's MaxValue of 1 and must be in place before layoutCheckpoints
    // runs. Over the 180 pixel sliding area the first two stages end at 54 and 108, so the value
    // 0.6 falls right on the end of the second.
    for (f32 share : {0.3f, 0.3f, 0.4f}) timeBar->fractions.push_back(share);
    timeBar->layoutCheckpoints();
    timeBar->setValue(0.6f);
    expectPicture("checkpoints_bar");
}

TEST_F(WidgetPictureTest, AVideoNodeShowsTheColourBarFrame) {
    // The clip has the size of the window, so its frame is compared without scaling. It must be on
    // disk before setPlay opens it.
    dir_.write("video/bars.ogg", kyr::test::makeOggClip(kyr::test::colourBarClip(128, 48, 3)));
    const std::string video = node("GVideoNode", prop("string", "Name", "Bars") + prop("filePath", "VideoFile", "video/bars.ogg"));
    KYR_START_PICTURE(Dimension2D{128, 48}, "video.kscn", scene(video));
    auto* bars = find<GVideoNode>("Bars");
    ASSERT_TRUE(bars);
    bars->setPlay(true);
    ASSERT_TRUE(bars->isPlaying());
    // Starting playback shows nothing yet; this first step decodes frame 0 and uploads it to the
    // texture.
    ASSERT_TRUE(bars->syncVideoToSound(30));
    expectPicture("video_colour_bars");
}

TEST_F(WidgetPictureTest, TheSpiderHangsOnItsThread) {
    // The pivot 8, 0 is the middle of the spider's top edge. With the window at 10, 6 the link
    // point lies at 70, 10 and the pivot at 50, 76, so the thread runs at a slant. The scene holds
    // no node for the thread: the craft window supplies it.
    const std::string holder = node(
        "BaseNode", prop("string", "Name", "PaukHolder"),
        node("BaseNode", prop("string", "Name", "PaukLinkPoint") + prop("vector3d", "Position", "60, 4, 0")) +
            node("SpriteNode", prop("string", "Name", "Pauk") + prop("vector3d", "Position", "40, 70, 0") +
                                   prop("vector2d", "PivotPoint", "8, 0") + prop("atlasTexture", "AtlasTexture", "spider.png")));
    const std::string window = node("GCraftWindowNode",
                                    prop("string", "Name", "Craft") + prop("vector3d", "Position", "10, 6, 0") +
                                        prop("vector3d", "Bounds", "120, 110, 0"),
                                    holder);
    KYR_START_PICTURE(Dimension2D{140, 120}, "spider.kscn", scene(window));
    expectPicture("spider_thread");
}

}  // namespace
}  // namespace game::test
