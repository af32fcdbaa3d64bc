// The null driver: its initial state, texture flags and formats, the
// material renderer registry, frame counting, resizing, colour keys, the
// operations built from other operations, and shader-program loading.
#include "engine/video/null/null_driver.h"

#include "engine/core/file_objects.h"
#include "engine/core/file_system.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/video/image/image.h"
#include "engine/video/mesh_buffer.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kyr {
namespace {

// The null first argument fills the slot where ShaderCapture below passes its file system, so
// drivers made here have none. Adopting takes over the reference that createNullDriver hands back
// instead of adding one, so setting the handle to null destroys the driver.
RefHandle<CNullDriver> makeNullDriver(Dimension2D size = {640, 480}, u32 bits = 16) {
    return RefHandle<CNullDriver>::adopt(createNullDriver(nullptr, size, bits));
}

TEST(NullDriver, StartsWithTheSharedDefaults) {
    // The capture has to exist before the driver does, because the renderer line is written while
    // the driver is being created.
    test::LogCapture log;
    RefHandle<CNullDriver> driver = makeNullDriver({640, 480}, 16);
    EXPECT_TRUE(log.hasLine("INF: Using renderer: Null Device"));
    EXPECT_EQ(driver->getName(), stringw("Null Device"));
    EXPECT_EQ(driver->getDriverType(), VideoDriverType::Null);
    // The colour format follows from the bit depth passed in: 16 bits are reported as R5G6B5.
    EXPECT_EQ(driver->getColorFormat(), ColorFormat::R5G6B5);
    EXPECT_EQ(driver->getScreenSize(), (Dimension2D{640, 480}));
    EXPECT_EQ(driver->getRenderTargetSize(), (Dimension2D{640, 480}));
    EXPECT_EQ(driver->getScreenBits(), 16u);
    EXPECT_EQ(driver->getViewport(), (IntRect{0, 0, 640, 480}));
    // No frame has been registered yet, so this is the counter's starting value. The frame rate
    // test below relies on the same 60 until a first window closes.
    EXPECT_EQ(driver->getFrameRate(), 60u);
    EXPECT_EQ(driver->getMaxPrimitiveCount(), 0xFFFFFFFFu);
    EXPECT_FALSE(driver->isScissorEnabled());
    // The starting scissor rectangle is inverted, with its left edge 1 past its right edge 0, so
    // it encloses no pixels. It goes with the scissor being off.
    EXPECT_EQ(driver->getScissorRect(), (IntRect{1, 1, 0, 0}));
    EXPECT_TRUE(driver->getTextureFlag(kTextureMipMaps));
    EXPECT_FALSE(driver->getTextureFlag(kTextureDiscardImage));
    EXPECT_EQ(driver->getVendorText(), stringc("Not available on this driver."));
    EXPECT_EQ(driver->getShaderServices(), nullptr);
    EXPECT_NE(driver->getQuadBatch(), nullptr);
    EXPECT_EQ(driver->getTextureMemoryUsed(), 0u);
    EXPECT_EQ(driver->getMaxLightCount(), 0u);
    for (u32 f = 0; f < kDriverFeatureCount; ++f)
        EXPECT_FALSE(driver->isFeatureAvailable(static_cast<DriverFeature>(f)));
    EXPECT_TRUE(driver->getTransform(TransformState::World) == matrix4());

    // The order is part of the contract: a name's position is the material type number that
    // selects the renderer. Counting from zero, sprite_color_modulate is 24 and trans_vertex_alpha
    // is 15, so inserting a name in the middle would renumber the ones after it.
    const char* names[] = {"solid", "solid_2layer", "lightmap", "lightmap_add", "lightmap_m2",
                           "lightmap_m4", "lightmap_light", "lightmap_light_m2",
                           "lightmap_light_m4", "detail_map", "sphere_map", "reflection_2layer",
                           "trans_add", "trans_alphach", "trans_alphach_ref",
                           "trans_vertex_alpha", "trans_reflection_2layer", "normalmap_solid",
                           "normalmap_trans_add", "normalmap_trans_vertexalpha",
                           "parallaxmap_solid", "parallaxmap_trans_add",
                           "parallaxmap_trans_vertexalpha", "onetexture_blend",
                           "sprite_color_modulate", "sprite_color_add",
                           "sprite_2t_alpha_modulate_color_modulate",
                           "sprite_2t_alpha_modulate_color_add",
                           "sprite_2t_alpha_modulate_color2"};
    // The count is asserted, not just expected, because the loop below indexes names with it. A
    // new built-in renderer changes the array, this number, the loop bound and the first bad index
    // 29 further down together.
    ASSERT_EQ(driver->getMaterialRendererCount(), 29u);
    for (s32 i = 0; i < 29; ++i) {
        EXPECT_STREQ(driver->getMaterialRendererName(i), names[i]);
        MaterialRenderer* renderer = driver->getMaterialRenderer(i);
        ASSERT_NE(renderer, nullptr);
        // The null renderers accept a render call even with null services, and they report
        // themselves as opaque with capability 0, whatever their name says about transparency.
        EXPECT_TRUE(renderer->onRender(nullptr, VertexType::Standard));
        EXPECT_FALSE(renderer->isTransparent());
        EXPECT_EQ(renderer->getRenderCapability(), 0);
    }
    // These are one below the first index, the first past the last, and one far outside. Each must
    // give null for both lookups instead of reading beyond the registry.
    for (s32 bad : {-1, 29, 1000}) {
        EXPECT_EQ(driver->getMaterialRenderer(bad), nullptr);
        EXPECT_EQ(driver->getMaterialRendererName(bad), nullptr);
    }

    // What a real device makes, the null driver does not.
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{2, 2});
    EXPECT_EQ(driver->createTexture(image.get()), nullptr);
    EXPECT_EQ(driver->createEmptyTexture({4, 4}, ColorFormat::A8R8G8B8), nullptr);
    EXPECT_EQ(driver->createRenderTargetTexture({4, 4}, ColorFormat::A8R8G8B8), nullptr);
    EXPECT_EQ(driver->takeScreenshot(), nullptr);
    EXPECT_FALSE(driver->setRenderTarget(RenderTargetKind::FrameBuffer, true, true, color(0u)));
    // The bare number 3 is cast to the enum to show that the null driver refuses a target whatever
    // kind is asked for.
    EXPECT_FALSE(driver->setRenderTarget(static_cast<RenderTargetKind>(3), true, true, color(0u)));
    EXPECT_FALSE(driver->setClipPlane(0, ClipPlane{1, 0, 0, 0}, true));
    EXPECT_FALSE(driver->apply2DRenderStates());
}

// Turning on one of the two bit-depth flags must turn the other off, while turning a flag off must
// leave its counterpart alone.
TEST(NullDriver, TextureFlagsKeepTheBitDepthsExclusive) {
    struct Step {
        u32 flag;
        bool on;
    };
    struct Case {
        std::vector<Step> steps;
        u32 expected;  // the five flags after the steps, as bits
    };
    // The first three rows still expect the mip map flag because a new driver has it on. Rows one
    // and two show that the later depth wins in either order. In row three, clearing the 32-bit
    // flag does not bring down the 16-bit one. The last two rows clear mip maps, so just the other
    // flag remains.
    const Case cases[] = {
        {{{kTextureAlways16Bit, true}, {kTextureAlways32Bit, true}}, kTextureAlways32Bit | kTextureMipMaps},
        {{{kTextureAlways32Bit, true}, {kTextureAlways16Bit, true}}, kTextureAlways16Bit | kTextureMipMaps},
        {{{kTextureAlways16Bit, true}, {kTextureAlways32Bit, false}}, kTextureAlways16Bit | kTextureMipMaps},
        {{{kTextureNoAlpha, true}, {kTextureMipMaps, false}}, kTextureNoAlpha},
        {{{kTextureMipMaps, false}, {kTextureDiscardImage, true}}, kTextureDiscardImage},
    };
    for (const Case& c : cases) {
        // Flags persist in the driver, so each case starts with a new one; otherwise the bits of
        // one row would leak into the next.
        RefHandle<CNullDriver> driver = makeNullDriver();
        for (const Step& s : c.steps) driver->setTextureFlag(s.flag, s.on);
        u32 bits = 0;
        // The flags are single bits, so doubling from 1 to 16 visits exactly five of them and
        // rebuilds the mask through the public getter.
        for (u32 flag = 1; flag <= 16; flag <<= 1)
            if (driver->getTextureFlag(flag)) bits |= flag;
        EXPECT_EQ(bits, c.expected);
    }
}

TEST(NullDriver, TextureColorFormatFollowsTheFlags) {
    using F = ColorFormat;
    struct Case {
        u32 flags;
        F in;
        F out;
    };
    // With no flags a known format is kept, and the out-of-range value 9 falls back to A8R8G8B8.
    // The depth flags change only formats of the other depth: R8G8B8 stays as it is under the
    // 32-bit flag. In the last row the 32-bit flag outweighs the no-alpha flag, so A1R5G5B5
    // becomes A8R8G8B8 with its alpha channel.
    const Case cases[] = {
        {0, F::A1R5G5B5, F::A1R5G5B5},
        {0, F::A4R4G4B4, F::A4R4G4B4},
        {0, F::R5G6B5, F::R5G6B5},
        {0, F::R8G8B8, F::R8G8B8},
        {0, F::A8R8G8B8, F::A8R8G8B8},
        {0, static_cast<F>(9), F::A8R8G8B8},
        {kTextureAlways16Bit, F::A8R8G8B8, F::A4R4G4B4},
        {kTextureAlways16Bit, F::R8G8B8, F::R5G6B5},
        {kTextureAlways16Bit, F::A1R5G5B5, F::A1R5G5B5},
        {kTextureAlways32Bit, F::A1R5G5B5, F::A8R8G8B8},
        {kTextureAlways32Bit, F::A4R4G4B4, F::A8R8G8B8},
        {kTextureAlways32Bit, F::R5G6B5, F::A8R8G8B8},
        {kTextureAlways32Bit, F::R8G8B8, F::R8G8B8},
        {kTextureNoAlpha, F::A8R8G8B8, F::R8G8B8},
        {kTextureNoAlpha, F::A1R5G5B5, F::R5G6B5},
        {kTextureNoAlpha, F::A4R4G4B4, F::R5G6B5},
        {kTextureNoAlpha | kTextureAlways16Bit, F::A8R8G8B8, F::R5G6B5},
        {kTextureNoAlpha | kTextureAlways32Bit, F::A1R5G5B5, F::A8R8G8B8},
    };
    for (const Case& c : cases) {
        RefHandle<CNullDriver> driver = makeNullDriver();
        // The mask is applied one bit at a time through the setter. No row combines the 16-bit and
        // 32-bit flags, since setting the second would clear the first.
        for (u32 flag = 1; flag <= 16; flag <<= 1)
            if (c.flags & flag) driver->setTextureFlag(flag, true);
        EXPECT_EQ(driver->getTextureColorFormat(c.in), c.out)
            << "flags " << c.flags << " in " << static_cast<int>(c.in);
    }
}

TEST(NullDriver, RendererRegistryFillsGapsAndAppendsForNegativeIndexes) {
    // Constructing the class directly skips the registration of the 29 built-in renderers that
    // createNullDriver delivers, so the indexes below start from zero.
    RefHandle<CNullDriver> driver =
        makeRef<CNullDriver>(nullptr, Dimension2D{8, 8}, 32);  // an empty registry
    RefHandle<MaterialRenderer> renderer = makeRef<NullMaterialRenderer>();
    EXPECT_EQ(driver->addMaterialRenderer(0, renderer.get()), 0);
    EXPECT_EQ(driver->addMaterialRenderer(1, renderer.get()), 1);
    // Registering at 9 when two entries exist makes the registry grow to ten. Slots 2 to 8 become
    // placeholders named "null" with no renderer behind them, which keeps an index equal to its
    // material type.
    EXPECT_EQ(driver->addMaterialRenderer(9, renderer.get()), 9);
    ASSERT_EQ(driver->getMaterialRendererCount(), 10u);
    for (s32 i = 2; i < 9; ++i) {
        EXPECT_STREQ(driver->getMaterialRendererName(i), "null");
        EXPECT_EQ(driver->getMaterialRenderer(i), nullptr);
    }
    EXPECT_STREQ(driver->getMaterialRendererName(9), "detail_map");
    // A null renderer is refused with -1 and takes no slot: the next appended one still gets index
    // 10.
    EXPECT_EQ(driver->addMaterialRenderer(3, nullptr), -1);

    // Negative indexes take the next free type, one after the other.
    EXPECT_EQ(driver->addMaterialRenderer(-1, renderer.get(), "my_shader"), 10);
    EXPECT_EQ(driver->addMaterialRenderer(-1, renderer.get()), 11);
    EXPECT_STREQ(driver->getMaterialRendererName(10), "my_shader");
    // Without a name an index below 29 still carries its built-in name.
    EXPECT_STREQ(driver->getMaterialRendererName(11), "reflection_2layer");
    EXPECT_EQ(driver->getMaterialRendererCount(), 12u);
    // The registry holds 12 entries here, so index 40 adds placeholders at 12 to 39 and brings the
    // count to 41.
    EXPECT_EQ(driver->addMaterialRenderer(40, renderer.get(), "far"), 40);
    EXPECT_STREQ(driver->getMaterialRendererName(39), "null");

    // Built-in names are fixed; later ones can be renamed.
    driver->setMaterialRendererName(5, "renamed");
    driver->setMaterialRendererName(29, "renamed");
    driver->setMaterialRendererName(41, "renamed");
    EXPECT_STREQ(driver->getMaterialRendererName(5), "null");
    EXPECT_STREQ(driver->getMaterialRendererName(29), "renamed");
    EXPECT_EQ(driver->getMaterialRendererCount(), 41u);

    // Every registration holds a reference, released with the driver.
    const s32 held = renderer->getReferenceCount();
    // One reference is the local handle. The other six are the successful registrations at 0, 1,
    // 9, 10, 11 and 40, so registering the same renderer repeatedly counts once per slot.
    EXPECT_EQ(held, 1 + 6);
    // This drops the last reference to the driver, whose destruction has to give back all six
    // references and leave just the local one.
    driver = nullptr;
    EXPECT_EQ(renderer->getReferenceCount(), 1);
}

TEST(NullDriver, FrameRateIsCountedOverWindowsOfOneAndAHalfSeconds) {
    FrameRateCounter counter;
    // The thirty frames run from 0 to 957 ms, short of the 1500 ms window, so the rate stays at
    // its starting 60. The primitive totals do not wait for a window: 30 frames of 10 give 300 at
    // once.
    for (u32 i = 0; i < 30; ++i) counter.registerFrame(i * 33, 10);
    EXPECT_EQ(counter.getFramesPerSecond(), 60u);
    EXPECT_EQ(counter.getPrimitivesLastFrame(), 10u);
    EXPECT_EQ(counter.getPrimitivesSinceStart(), 300u);
    // This is one millisecond before the window may close, which pins the lower side of the limit.
    counter.registerFrame(1499, 10);
    EXPECT_EQ(counter.getFramesPerSecond(), 60u);
    // The frame that closes a window is counted in it. 32 frames * 1000 / 1600 ms is 20, and 320
    // primitives * 1000 / 1600 ms is 200.
    counter.registerFrame(1600, 10);  // 32 frames over 1600 ms
    EXPECT_EQ(counter.getFramesPerSecond(), 20u);
    EXPECT_EQ(counter.getPrimitivesPerSecond(), 200u);
    counter.registerFrame(1700, 4);  // a new window started at 1600
    EXPECT_EQ(counter.getFramesPerSecond(), 20u);
    // The frame at 1600 closed the old window and is not counted again, leaving the frames at 1700
    // and 3100. Exactly 1500 ms is enough to close. Two frames in that time are 1.33 a second,
    // reported as 2, so the frame rate is rounded up; 9 primitives give exactly 6.
    counter.registerFrame(3100, 5);  // 2 frames, 9 primitives in 1500 ms
    EXPECT_EQ(counter.getFramesPerSecond(), 2u);
    EXPECT_EQ(counter.getPrimitivesPerSecond(), 6u);

    // A clock far from zero at the first frame: the rate is not one frame
    // over all the time before it.
    FrameRateCounter late;
    late.registerFrame(50000, 1);
    EXPECT_EQ(late.getFramesPerSecond(), 60u);
    // The first frame opens the window at 50000 ms and counts in it. The last of these arrives at
    // 51500, so 31 frames * 1000 / 1500 ms is 20.67, rounded up to 21.
    for (u32 i = 1; i <= 30; ++i) late.registerFrame(50000 + i * 50, 1);
    EXPECT_EQ(late.getFramesPerSecond(), 21u);  // 31 frames in 1500 ms

    // The driver feeds its counter with the frame's primitives and its clock.
    RefHandle<CNullDriver> driver = makeNullDriver();
    // The lambda holds this variable by reference, so the test moves the driver's clock by
    // assigning to it. It must outlive the driver's last use of the time source.
    u32 now = 0;
    driver->setTimeSource([&now] { return now; });
    for (u32 frame = 0; frame < 4; ++frame) {
        ASSERT_TRUE(driver->beginScene());
        // No vertices or indices are needed, because the null driver just adds up the primitive
        // count. The four frames draw 5, 6, 7 and 8 primitives, 26 in total.
        driver->drawPrimitives(nullptr, 0, nullptr, 5 + frame, VertexType::Standard,
                               IndexType::Bits16, PrimitiveType::Triangles);
        // The clock moves between the draw and endScene. The rates below need the first frame
        // stamped 1000, not 0, which means that the time is read when the frame ends.
        now = 1000 * (frame + 1);
        ASSERT_TRUE(driver->endScene());
    }
    EXPECT_EQ(driver->getDrawnPrimitiveCount(kPrimitivesLastFrame), 8u);
    EXPECT_EQ(driver->getDrawnPrimitiveCount(kPrimitivesSinceStart), 26u);
    // A query number that the driver does not know is answered with the total since the start.
    EXPECT_EQ(driver->getDrawnPrimitiveCount(77), 26u);
    // The first window opened with the first frame at 1000 ms.
    EXPECT_EQ(driver->getFrameRate(), 2u);  // 3 frames in 2000 ms
    EXPECT_EQ(driver->getDrawnPrimitiveCount(kPrimitivesPerSecond), 9u);  // 18 in 2000 ms
}

TEST(NullDriver, ResizeMovesOnlyAFullScreenViewport) {
    RefHandle<test::RecordingDriver> driver = makeRef<test::RecordingDriver>(Dimension2D{800, 600});
    // The viewport covered the whole 800 x 600 screen, so it has to follow the screen to its new
    // size.
    driver->handleResize({1024, 768});
    EXPECT_EQ(driver->getViewport(), (IntRect{0, 0, 1024, 768}));
    EXPECT_EQ(driver->getScreenSize(), (Dimension2D{1024, 768}));

    // The null driver ignores setViewport, so narrow it the way a back end
    // would and check the resize keeps it.
    struct Narrowing : CNullDriver {
        Narrowing() : CNullDriver(nullptr, {800, 600}, 32) {}
        // This writes the base class field directly, which is the field that handleResize examines
        // and getViewport returns.
        void setViewport(const IntRect& area) override { viewport_ = area; }
    };
    RefHandle<Narrowing> narrowed = makeRef<Narrowing>();
    narrowed->setViewport({10, 10, 400, 300});
    // A viewport of {10, 10, 400, 300} does not cover the old 800 x 600 screen, so it is taken as
    // a deliberate choice and kept, while the screen size still changes.
    narrowed->handleResize({1024, 768});
    EXPECT_EQ(narrowed->getViewport(), (IntRect{10, 10, 400, 300}));
    EXPECT_EQ(narrowed->getScreenSize(), (Dimension2D{1024, 768}));
}

// A texture whose rows are wider than its pixels, as drivers' locked
// surfaces often are.
class PaddedTexture : public test::MemoryTexture {
public:
    // Members are initialised in declaration order and bytes_ needs pitch_, so pitch_ has to stay
    // declared before it. Two pixels of four bytes with 8 bytes of padding give a pitch of 16, and
    // three such rows make a 48-byte buffer.
    PaddedTexture(u32 width, u32 height, ColorFormat format, u32 padBytes)
        : MemoryTexture(Dimension2D{width, height}, format),
          size_{width, height},
          pitch_(width * getBytesPerPixelFromFormat(format) + padBytes),
          bytes_(static_cast<size_t>(pitch_) * height, 0) {}
    // Together with getSize and getPitch, this directs callers to the padded buffer instead of the
    // base class's own pixels. The three overrides have to agree, or a caller would step through
    // the rows wrongly.
    void* lock(bool) override { return bytes_.data(); }
    [[nodiscard]] const Dimension2D& getSize() const override { return size_; }
    [[nodiscard]] u32 getPitch() const override { return pitch_; }
    // The offset is built from the byte pitch and a fixed four bytes per pixel, so this and
    // setWord suit 32-bit formats only. Copying the bytes avoids reading them through a pointer of
    // another type.
    u32 word(u32 x, u32 y) const {
        u32 v = 0;
        std::memcpy(&v, bytes_.data() + y * pitch_ + x * 4, 4);
        return v;
    }
    void setWord(u32 x, u32 y, u32 v) { std::memcpy(bytes_.data() + y * pitch_ + x * 4, &v, 4); }

private:
    Dimension2D size_;
    u32 pitch_;
    std::vector<u8> bytes_;
};

TEST(NullDriver, ColorKeyClearsTheKeyAndMakesTheRestOpaque) {
    RefHandle<CNullDriver> driver = makeNullDriver();
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{3, 2});
    // Pixels 0, 1 and 4 share the colour FF00FF with alphas 00, 80 and FF, and the key below has
    // alpha 11. All three must match, so alpha plays no part in the comparison.
    const u32 pixels[6] = {0x00FF00FFu, 0x80FF00FFu, 0x12345678u, 0x00000000u, 0xFFFF00FFu, 0x7F00FF00u};
    std::memcpy(image->getData(), pixels, sizeof(pixels));
    RefHandle<test::MemoryTexture> argb = makeRef<test::MemoryTexture>(image.get(), ColorFormat::A8R8G8B8);
    driver->applyColorKey(argb.get(), color(0x11FF00FFu));
    // A matching pixel becomes zero in its colour channels as well as its alpha. The others keep
    // their colour and get full alpha: 0x12345678 turns into 0xFF345678, and even the fully
    // transparent black pixel becomes opaque.
    const u32 expected[6] = {0, 0, 0xFF345678u, 0xFF000000u, 0, 0xFF00FF00u};
    EXPECT_EQ(std::memcmp(argb->pixels()->getData(), expected, sizeof(expected)), 0);
    EXPECT_FALSE(argb->isLocked());

    RefHandle<test::MemoryTexture> a1 = makeRef<test::MemoryTexture>(image.get(), ColorFormat::A1R5G5B5);
    driver->applyColorKey(a1.get(), color(0x00FF00FFu));
    // In five bits a channel, 34 56 78 becomes 6, 10 and 15, or 0x194F, and the alpha bit makes it
    // 0x994F. The zeros also show that keying the first texture left the source image alone: a
    // pixel already cleared there would not match the key and would come out as 0x8000.
    const u16 expected16[6] = {0, 0, 0x994F, 0x8000, 0, 0x83E0};
    EXPECT_EQ(std::memcmp(a1->pixels()->getData(), expected16, sizeof(expected16)), 0);

    // The pixel form reads the key through the pitch.
    RefHandle<PaddedTexture> padded = makeRef<PaddedTexture>(2, 3, ColorFormat::A8R8G8B8, 8);
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 2; ++x) padded->setWord(x, y, 0xFF000000u | (y * 2 + x));
    // The pixel lies at byte 2 * 16 + 4 = 36. Reading with unpadded 8-byte rows would land on byte
    // 20, which is pixel (1, 1) with value 0xFF000003, and the wrong pixel would be cleared.
    driver->applyColorKey(padded.get(), IntPoint{1, 2});  // the pixel 0xFF000005
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 2; ++x)
            EXPECT_EQ(padded->word(x, y), (y == 2 && x == 1) ? 0u : 0xFF000000u | (y * 2 + x));
}

TEST(NullDriver, ColorKeyRefusesWhatItCannotKey) {
    RefHandle<CNullDriver> driver = makeNullDriver();
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{2, 2});
    // The whole image has the key colour, so a keying that went ahead despite the error would
    // change bytes and fail the comparison at the end.
    image->fill(color(0x12345678u));
    struct Case {
        ColorFormat format;
        bool lockFails;
        IntPoint pixel;
        bool byPixel;
        const char* line;
    };
    // The rows cover three refusals: a format other than the two that can be keyed, a failed lock,
    // and a position outside the texture. The format and lock rows that key by pixel use the valid
    // position (0, 0), so the position cannot be the cause. For a 2 x 2 texture, x = 2 is the
    // first column outside.
    const Case cases[] = {
        {ColorFormat::R5G6B5, false, {}, false,
         "ERR: Error: Unsupported texture color format for making color key channel."},
        {ColorFormat::A4R4G4B4, false, {0, 0}, true,
         "ERR: Error: Unsupported texture color format for making color key channel."},
        {ColorFormat::A8R8G8B8, true, {}, false, "ERR: Could not lock texture for making color key channel."},
        {ColorFormat::A1R5G5B5, true, {0, 0}, true, "ERR: Could not lock texture for making color key channel."},
        {ColorFormat::A8R8G8B8, false, {2, 0}, true, "ERR: Color key position is outside the texture."},
        {ColorFormat::A8R8G8B8, false, {0, -1}, true, "ERR: Color key position is outside the texture."},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps a message from an earlier row from satisfying the
        // check.
        test::LogCapture log;
        RefHandle<test::MemoryTexture> texture = makeRef<test::MemoryTexture>(image.get(), c.format);
        texture->setLockFails(c.lockFails);
        // The bytes are taken from the backing image instead of through lock, so the snapshot also
        // works in the rows where locking is set to fail.
        const std::vector<u8> before(texture->pixels()->getData(),
                                     texture->pixels()->getData() + texture->pixels()->getImageDataSizeInBytes());
        if (c.byPixel)
            driver->applyColorKey(texture.get(), c.pixel);
        else
            driver->applyColorKey(texture.get(), color(0x12345678u));
        EXPECT_TRUE(log.hasLine(c.line)) << c.line;
        const std::vector<u8> after(texture->pixels()->getData(),
                                    texture->pixels()->getData() + texture->pixels()->getImageDataSizeInBytes());
        EXPECT_EQ(before, after);
    }
}

TEST(NullDriver, DerivedDrawOperationsForwardToTheirLeaves) {
    RefHandle<test::RecordingDriver> driver = makeRef<test::RecordingDriver>();
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{32, 16});
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver->createTexture(image.get()));
    ASSERT_TRUE(texture);

    // The short form supplies the rest itself: the whole image as the source, a destination of the
    // same size at the given point (5 + 32 = 37, 6 + 16 = 22), white as the colour, no alpha and
    // no clipping.
    driver->drawImage(texture.get(), IntPoint{5, 6});
    ASSERT_EQ(driver->images().size(), 1u);
    EXPECT_EQ(driver->images()[0].source, (IntRect{0, 0, 32, 16}));
    EXPECT_EQ(driver->images()[0].destination, (IntRect{5, 6, 37, 22}));
    EXPECT_EQ(driver->images()[0].colour.value, 0xFFFFFFFFu);
    EXPECT_FALSE(driver->images()[0].useAlpha);
    EXPECT_FALSE(driver->images()[0].clipped);

    // A run draws its indices in order, skipping those that name no rectangle.
    driver->clearRecord();
    array<IntRect> glyphs;
    glyphs.push_back({0, 0, 4, 8});
    glyphs.push_back({4, 0, 10, 8});
    array<s32> text;
    // Index 2 is one past the two rectangles and -1 is below them. Both are skipped, leaving the
    // glyphs 1, 0 and 1.
    for (s32 i : {1, 0, 2, -1, 1}) text.push_back(i);
    const IntRect clip{0, 0, 100, 100};
    driver->drawImageRun(texture.get(), IntPoint{10, 20}, glyphs, text, 2, &clip, color(0xFF00FF00u), true);
    ASSERT_EQ(driver->images().size(), 3u);
    // Each drawn glyph moves the position by its width plus the spacing of 2: 10 + 6 + 2 = 18,
    // then 18 + 4 + 2 = 24. The skipped indices between the second and third glyph add neither
    // width nor spacing.
    const s32 xs[] = {10, 18, 24};
    const IntRect sources[] = {glyphs[1], glyphs[0], glyphs[1]};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(driver->images()[i].destination.x0, xs[i]);
        EXPECT_EQ(driver->images()[i].destination.y0, 20);
        EXPECT_EQ(driver->images()[i].source, sources[i]);
        EXPECT_TRUE(driver->images()[i].clipped);
        EXPECT_TRUE(driver->images()[i].useAlpha);
        EXPECT_EQ(driver->images()[i].colour.value, 0xFF00FF00u);
    }

    driver->drawRectangle(color(0xFF0000FFu), IntRect{1, 2, 3, 4}, nullptr);
    ASSERT_EQ(driver->rectangles().size(), 1u);
    // The single-colour form becomes a rectangle with four corner colours, all set to the same
    // value.
    for (const color& c : driver->rectangles()[0].colours) EXPECT_EQ(c.value, 0xFF0000FFu);
    EXPECT_EQ(driver->rectangles()[0].area, (IntRect{1, 2, 3, 4}));

    // The typed triangle lists and fans are drawPrimitives of their types.
    driver->clearRecord();
    DriverVertexTangents tangents[3];
    DriverVertexNormal2TCoords normal2[3];
    DriverVertexNormal normal[3];
    const u16 indices[3] = {0, 1, 2};
    driver->drawTriangleList(tangents, 3, indices, 1);
    driver->drawTriangleList(normal2, 3, indices, 1);
    driver->drawTriangleList(normal, 3, indices, 1);
    driver->drawTriangleFan(normal2, 3, indices, 1);
    driver->drawTriangleFan(normal, 3, indices, 1);
    // The rows follow the order of the five calls above. The vertex type comes from the overload
    // chosen by the array's type, so a new call needs a row in the same position and a higher
    // count below.
    const std::pair<VertexType, PrimitiveType> kinds[] = {
        {VertexType::Tangents, PrimitiveType::Triangles},
        {VertexType::NormalTwoTCoords, PrimitiveType::Triangles},
        {VertexType::Normal, PrimitiveType::Triangles},
        {VertexType::NormalTwoTCoords, PrimitiveType::TriangleFan},
        {VertexType::Normal, PrimitiveType::TriangleFan},
    };
    ASSERT_EQ(driver->draws().size(), 5u);
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(driver->draws()[i].vertexType, kinds[i].first);
        EXPECT_EQ(driver->draws()[i].primitiveType, kinds[i].second);
        EXPECT_EQ(driver->draws()[i].indexType, IndexType::Bits16);
    }
}

TEST(NullDriver, MeshBuffersDrawTheirOwnArrays) {
    // A minimal mesh buffer with four corners and two triangles that share the edge between
    // corners 0 and 2. It returns its own arrays, so the test can compare addresses.
    struct Mesh : IMeshBuffer {
        DriverVertex vertices[4];
        u16 indices[6] = {0, 1, 2, 0, 2, 3};
        void* getVertices() override { return vertices; }
        const void* getVertices() const override { return vertices; }
        u32 getVertexCount() const override { return 4; }
        u16* getIndices() override { return indices; }
        const u16* getIndices() const override { return indices; }
        u32 getIndexCount() const override { return 6; }
        VertexType getVertexType() const override { return VertexType::Standard; }
    };
    RefHandle<test::RecordingDriver> driver = makeRef<test::RecordingDriver>();
    RefHandle<Mesh> mesh = makeRef<Mesh>();
    // The number of primitives is a field of the buffer and is not set by the index array, so it
    // has to be kept in step by hand: six indices at three per triangle are 2.
    mesh->primitiveCount = 2;
    driver->drawMeshBuffer(mesh.get());
    // A null buffer is ignored, which is why exactly one draw is recorded for the two calls.
    driver->drawMeshBuffer(nullptr);
    ASSERT_EQ(driver->draws().size(), 1u);
    const test::RecordedDraw& d = driver->draws()[0];
    // The driver passes on the mesh's own vertex pointer instead of a copy.
    EXPECT_EQ(d.vertexData, mesh->vertices);
    EXPECT_EQ(d.vertexCount, 4u);
    EXPECT_EQ(d.primitiveCount, 2u);
    EXPECT_EQ(d.indices, (std::vector<u32>{0, 1, 2, 0, 2, 3}));
}

TEST(NullDriver, CircleIsOneClosedLineStrip) {
    RefHandle<test::RecordingDriver> driver = makeRef<test::RecordingDriver>();
    // The null driver's own circle, under the recording driver's record.
    driver->CNullDriver::drawCircle({50, 60}, 10.0f, color(0xFFFF0000u), 2);
    EXPECT_TRUE(driver->draws().empty());

    driver->CNullDriver::drawCircle({50, 60}, 10.0f, color(0xFFFF0000u), 8);
    // Eight segments need nine vertices because the strip closes by repeating the first. The 2D
    // states have to be applied before the draw.
    EXPECT_EQ(driver->calls(), (std::vector<std::string>{"apply2DRenderStates", "drawPrimitives v9 p8 t1"}));
    const test::RecordedDraw& d = driver->draws()[0];
    EXPECT_FALSE(d.indexed);
    ASSERT_EQ(d.vertices.size(), 9u);
    EXPECT_EQ(d.vertices[8].pos, d.vertices[0].pos);
    for (u32 i = 0; i < 8; ++i) {
        // Sine drives X and cosine drives Y, so the circle starts at (50, 70), and vertex 2, a
        // quarter turn on, is at (60, 60).
        const f32 angle = static_cast<f32>(i) / 8.0f * 6.2831855f;
        EXPECT_FLOAT_EQ(d.vertices[i].pos.X, 50.0f + 10.0f * std::sin(angle));
        EXPECT_FLOAT_EQ(d.vertices[i].pos.Y, 60.0f + 10.0f * std::cos(angle));
        EXPECT_EQ(d.vertices[i].colour.value, 0xFFFF0000u);
    }
}

TEST(NullDriver, LightsAndFogAreKept) {
    RefHandle<CNullDriver> driver = makeNullDriver();
    DriverLight light;
    light.radius = 3.0f;
    // addLight returns the light's position in the list, which is the index that getLight takes.
    // The differing radii tell the two lights apart.
    EXPECT_EQ(driver->addLight(light), 0);
    light.radius = 4.0f;
    EXPECT_EQ(driver->addLight(light), 1);
    EXPECT_EQ(driver->getLightCount(), 2u);
    ASSERT_NE(driver->getLight(1), nullptr);
    EXPECT_EQ(driver->getLight(1)->radius, 4.0f);
    // Index 2 is one past the last light. Like a negative index, it gives null.
    EXPECT_EQ(driver->getLight(2), nullptr);
    EXPECT_EQ(driver->getLight(-1), nullptr);
    driver->clearLights();
    EXPECT_EQ(driver->getLightCount(), 0u);
}

// Captures the program texts the file forms hand to the text forms.
struct ShaderCapture : CNullDriver {
    ShaderCapture(CFileSystem* fs) : CNullDriver(fs, {8, 8}, 32) {}
    s32 addShaderMaterial(const c8* vs, const c8* ps, ShaderConstantCallback*, s32, s32) override {
        vertex = vs ? vs : "<none>";
        pixel = ps ? ps : "<none>";
        return 42;
    }
    s32 addHighLevelShaderMaterial(const c8* vs, const c8*, s32, const c8* ps, const c8*, s32,
                                   ShaderConstantCallback*, s32, s32) override {
        vertex = vs ? vs : "<none>";
        pixel = ps ? ps : "<none>";
        return 43;
    }
    std::string vertex;
    std::string pixel;
};

TEST(NullDriver, ShaderFilesAreReadWholeAndMissingOnesRefused) {
    test::TempDir dir;
    dir.write("a.vsh", "vertex program");
    dir.write("b.psh", "pixel program");
    RefHandle<CFileSystem> fs = makeRef<CFileSystem>();
    RefHandle<ShaderCapture> driver = makeRef<ShaderCapture>(fs.get());
    const stringw a = fromUtf8(dir.file("a.vsh").c_str());
    const stringw b = fromUtf8(dir.file("b.psh").c_str());
    const stringw missing = fromUtf8(dir.file("missing.psh").c_str());

    EXPECT_EQ(driver->addShaderMaterialFromFiles(a, b, nullptr, 0, 0), 42);
    EXPECT_EQ(driver->vertex, "vertex program");
    EXPECT_EQ(driver->pixel, "pixel program");
    // An empty path means that no pixel program is wanted: the text form receives null for it and
    // the call succeeds. A path that names a missing file is an error instead, as shown below.
    EXPECT_EQ(driver->addHighLevelShaderMaterialFromFiles(a, "main", 0, stringw(), "main", 0, nullptr, 0, 0), 43);
    EXPECT_EQ(driver->pixel, "<none>");

    // The same file for both programs is read twice.
    RefHandle<IInputFile> file = fs->openFile(a);
    ASSERT_TRUE(file);
    // One open file serves as both programs, so the second read has to begin at the start again
    // and not where the first one stopped.
    EXPECT_EQ(driver->addShaderMaterialFromFiles(file.get(), file.get(), nullptr, 0, 0), 42);
    EXPECT_EQ(driver->pixel, "vertex program");

    test::LogCapture log;
    // When a named file cannot be opened, the call returns -1, and the warning gives both the kind
    // of program and the path.
    EXPECT_EQ(driver->addShaderMaterialFromFiles(missing, b, nullptr, 0, 0), -1);
    EXPECT_TRUE(log.hasLine("WRN: Could not open vertex shader program file: " + dir.file("missing.psh")));
    EXPECT_EQ(driver->addHighLevelShaderMaterialFromFiles(a, "", 0, missing, "", 0, nullptr, 0, 0), -1);
    EXPECT_TRUE(log.hasLine("WRN: Could not open pixel shader program file: " + dir.file("missing.psh")));

    // The null driver itself has no shader materials.
    RefHandle<CNullDriver> plain = makeNullDriver();
    EXPECT_EQ(plain->addShaderMaterial("v", "p", nullptr, 0, 0), -1);
    EXPECT_EQ(plain->addHighLevelShaderMaterial("v", "main", 0, "p", "main", 0, nullptr, 0, 0), -1);
    EXPECT_TRUE(log.hasLine("INF: Shader materials not implemented yet in this driver, sorry."));
    EXPECT_TRUE(log.hasLine("INF: High level shader materials not available (yet) in this driver, sorry"));
}

TEST(NullDriver, CreatedImagesWrapTheGivenData) {
    RefHandle<CNullDriver> driver = makeNullDriver();
    // Four pixels of two bytes each take 8 bytes, set to zero by the trailing parentheses.
    u8* data = new u8[2 * 2 * 2]();
    RefHandle<Image> image = RefHandle<Image>::adopt(
        driver->createImage(ColorFormat::R5G6B5, {2, 2}, data, true, true));
    // Equal addresses show that the image uses the given buffer itself and makes no copy.
    EXPECT_EQ(image->getData(), data);
    EXPECT_EQ(image->getResourceKey().name(), stringw());
    EXPECT_EQ(image->contentType(), fourcc("imag"));
    EXPECT_EQ(image->getContentFlags(), kContentFlagShared);
    EXPECT_FALSE(image->clone());

    // Materials as properties: a new empty set for the caller, and nothing
    // read back.
    RefHandle<PropertySet> set =
        RefHandle<PropertySet>::adopt(driver->createPropertiesFromMaterial(Material()));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->getCount(), 0u);
    EXPECT_EQ(set->getOwner(), nullptr);
    // A count of one means that the driver keeps no reference of its own and the caller's handle
    // alone owns the set.
    EXPECT_EQ(set->getReferenceCount(), 1);
    Material material;
    // The value 7 marks the material, so the check after the fill shows that a set without entries
    // leaves it untouched.
    material.materialType = 7;
    driver->fillMaterialFromProperties(material, set.get());
    EXPECT_EQ(material.materialType, 7);
}

}  // namespace
}  // namespace kyr
