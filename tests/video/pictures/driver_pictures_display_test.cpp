// One 2D scene drawn through the OpenGL driver and through both Direct3D
// drivers on the platform layer's software devices, each into a window:
// sprites of materials 24 and 25 with tints and additive blending, a
// colour-keyed texture, rectangles, lines, a text in a bitmap font, a clip
// rectangle and a render target drawn back. Each driver's picture is held
// to the one kept beside this test, and the pictures to each other.
#include "engine/nodes/node_materials.h"
#include "engine/nodes/text_node.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/d3d_test_control.h"
#include "engine/video/d3d8/d3d8_driver.h"
#include "engine/video/d3d9/d3d9_driver.h"
#include "engine/video/image/png_codec.h"
#include "engine/video/quad_batch.h"
#include "tests/support/fake_content.h"
#include "tests/support/log_capture.h"
#include "tests/support/xml_buffer.h"
#include "tests/video/opengl/opengl_fixture.h"

#include "engine/core/file_objects.h"
#include "engine/core/text_convert.h"
#include "engine/device/engine_device.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kyr::test {
namespace {

constexpr Dimension2D kSceneSize{128, 96};
// llvmpipe's blending and filtering may differ from the software device's
// by a rounding step or two per channel.
constexpr s32 kChannelTolerance = 3;

enum class Kind { OpenGL, Direct3D9, Direct3D8 };

const char* nameOf(Kind kind) {
    switch (kind) {
        case Kind::OpenGL: return "opengl";
        case Kind::Direct3D9: return "d3d9";
        case Kind::Direct3D8: return "d3d8";
    }
    return "";
}

// ---- The scene's content ----

// A 64 x 32 atlas: a disc fading out towards its rim, an opaque four-square
// check, and a picture whose magenta texels are its colour key.
RefHandle<Image> makeAtlas() {
    RefHandle<Image> atlas = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{64, 32});
    for (u32 y = 0; y < 32; ++y) {
        for (u32 x = 0; x < 64; ++x) atlas->setPixel(x, y, color(0x00000000u));
        for (u32 x = 0; x < 16; ++x) {
            if (y >= 16) break;
            const s32 dx = static_cast<s32>(x) * 2 - 15, dy = static_cast<s32>(y) * 2 - 15;
            const s32 d2 = dx * dx + dy * dy;
            const u32 alpha = d2 >= 225 ? 0u : static_cast<u32>(255 - d2 * 255 / 225);
            atlas->setPixel(x, y, color(alpha, 255, 220, 40));
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            atlas->setPixel(24 + x, y, light ? color(0xFFE0E0E0u) : color(0xFF4060A0u));
        }
    }
    return atlas;
}

// A 16 x 16 picture: a green ring on magenta, the key.
RefHandle<Image> makeKeyed() {
    RefHandle<Image> keyed = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{16, 16});
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x) {
            const s32 dx = static_cast<s32>(x) * 2 - 15, dy = static_cast<s32>(y) * 2 - 15;
            const s32 d2 = dx * dx + dy * dy;
            keyed->setPixel(x, y, d2 < 225 && d2 > 64 ? color(0xFF20C040u) : color(0xFFFF00FFu));
        }
    return keyed;
}

struct GlyphPattern {
    char character;
    const char* rows[7];
};

const GlyphPattern kGlyphs[] = {
    {'K', {"X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"}},
    {'Y', {"X...X", "X...X", ".X.X.", "..X..", "..X..", "..X..", "..X.."}},
    {'R', {"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
};

// White glyphs on a clear page; the text node tints them.
RefHandle<Image> makeFontPage() {
    RefHandle<Image> page = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{32, 8});
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 32; ++x) page->setPixel(x, y, color(0x00FFFFFFu));
    u32 cell = 0;
    for (const GlyphPattern& glyph : kGlyphs) {
        for (u32 row = 0; row < 7; ++row)
            for (u32 column = 0; column < 5; ++column)
                if (glyph.rows[row][column] == 'X') page->setPixel(cell * 8 + column, row, color(0xFFFFFFFFu));
        ++cell;
    }
    return page;
}

std::string fontXml() {
    std::string xml = "<Font Type=\"Bitmap\">\n <Texture Filename=\"page.png\"/>\n";
    u32 cell = 0;
    for (const GlyphPattern& glyph : kGlyphs) {
        const u32 x0 = cell++ * 8;
        xml += " <c c=\"" + std::string(1, glyph.character) + "\" r=\"" + std::to_string(x0) + ", 0, " +
               std::to_string(x0 + 5) + ", 7\" b=\"0, 0\" a=\"1, 0\"/>\n";
    }
    return xml + "</Font>\n";
}

// The scene's textures and nodes on one driver.
struct Assets {
    RefHandle<IDriverTexture> atlas, keyed, page, target;
    RefHandle<ImageTexture> atlasTexture, pageTexture;
    FakeContent content;
    RefHandle<BitmapFont> font;
    RefHandle<TextNode> title, clipped;

    explicit Assets(IGraphicsDriver* driver) {
        driver->setTextureFlag(kTextureMipMaps, false);
        RefHandle<Image> atlasImage = makeAtlas(), keyedImage = makeKeyed(), pageImage = makeFontPage();
        atlas = RefHandle<IDriverTexture>::adopt(driver->createTexture(atlasImage.get()));
        keyed = RefHandle<IDriverTexture>::adopt(driver->createTexture(keyedImage.get()));
        page = RefHandle<IDriverTexture>::adopt(driver->createTexture(pageImage.get()));
        target = RefHandle<IDriverTexture>::adopt(
            driver->createRenderTargetTexture(Dimension2D{32, 32}, ColorFormat::A8R8G8B8));
        if (keyed) driver->applyColorKey(keyed.get(), color(0xFFFF00FFu));
        atlasTexture = makeRef<ImageTexture>(ResourceKey(), stringw(u"atlas.png"), atlas.get());
        pageTexture = makeRef<ImageTexture>(ResourceKey(), stringw(u"page.png"), page.get());
        content.add(kContentAtlasTexture, "page.png",
                    makeRef<AtlasTexture>(makeContentKey(&content, stringw(u"page.png")), pageTexture.get(),
                                          rect(0, 0, 1, 1), vector2d(0, 0), vector2d(0, 0)));
        font = makeRef<BitmapFont>(makeContentKey(&content, stringw(u"font.xml")));
        RefHandle<XmlReader> reader = xmlReaderFor(fontXml());
        (void)font->readXml(reader.get());
        auto makeText = [&](const char16_t* text, f32 x, f32 y, f32 scale, u32 tint) {
            RefHandle<TextNode> node = makeRef<TextNode>(ResourceKey(nullptr, stringw()), nullptr, nullptr);
            node->setFont(font.get());
            node->setText(stringw(text));
            node->setFontScale(scale);
            node->setPosition({x, y, 0});
            node->setBounds({120, 20, 0});
            node->setTintColor(color(tint));
            node->updateIfDirty();
            return node;
        };
        title = makeText(u"KYR KYR", 4, 76, 2, 0xFFFFE040u);
        clipped = makeText(u"RRRRRR", 70, 4, 1, 0xFF80FFFFu);
    }

    [[nodiscard]] bool complete() const { return atlas && keyed && page && target && font; }
};

Material spriteMaterial(s32 type, bool additive, ImageTexture* texture, bool filtered) {
    Material m;
    m.materialType = type;
    m.additiveBlend = additive;
    m.lighting = false;
    m.depthTest = 0;
    m.depthWrite = false;
    m.layerCount = 1;
    m.layers[0].texture = texture;
    m.layers[0].bilinearFilter = filtered;
    return m;
}

// A sprite of the atlas: its cell's left texel, the size drawn, the tint.
struct SpriteQuad {
    s32 type;
    bool additive;
    f32 cell;  // texel column of the cell's left edge
    f32 x, y, w, h;
    u32 tint;
};

void addSprite(QuadBatch* batch, const Material& material, const SpriteQuad& q) {
    const vector2d corners[4] = {{q.x, q.y}, {q.x + q.w, q.y}, {q.x + q.w, q.y + q.h}, {q.x, q.y + q.h}};
    const f32 u0 = q.cell / 64.0f, u1 = (q.cell + 16) / 64.0f, v1 = 16.0f / 32.0f;
    const vector2d tcoords[4] = {{u0, 0}, {u1, 0}, {u1, v1}, {u0, v1}};
    batch->addQuad(&material, corners, tcoords, 0.0f, color(q.tint));
}

// Draws the scene between the driver's beginScene and endScene.
void drawScene(IGraphicsDriver* driver, Assets& a) {
    QuadBatch* batch = driver->getQuadBatch();
    const Material flat = spriteMaterial(24, false, nullptr, false);

    // The render target first: a check with a tinted disc on it.
    ASSERT_TRUE(driver->setRenderTarget(a.target.get(), true, true, color(0xFF602040u)));
    driver->apply2DRenderStates();
    batch->begin();
    Material inTarget[2] = {spriteMaterial(24, false, a.atlasTexture.get(), false),
                            spriteMaterial(24, false, a.atlasTexture.get(), false)};
    addSprite(batch, inTarget[0], {24, false, 24, 0, 0, 16, 16, 0xFFFFFFFFu});
    addSprite(batch, inTarget[1], {24, false, 0, 8, 8, 24, 24, 0xFF80FF80u});
    batch->end();
    ASSERT_TRUE(driver->setRenderTarget(nullptr, false, false, color(0u)));

    // Rectangles: a band whose colour runs from left to right (the same on
    // every triangulation), a translucent block over it.
    driver->setMaterial(flat);
    driver->drawRectangle(IntRect{0, 0, 128, 20}, color(0xFF204080u), color(0xFF80C040u), color(0xFF204080u),
                          color(0xFF80C040u), nullptr);
    driver->drawRectangle(color(0x80FF4020u), IntRect{8, 10, 40, 30}, nullptr);

    // Sprites in the four blends of the sprite materials.
    driver->apply2DRenderStates();
    batch->begin();
    const SpriteQuad sprites[] = {
        {24, false, 0, 44, 4, 16, 16, 0xFFFFFFFFu}, {24, false, 24, 62, 22, 16, 16, 0xFFFFFFFFu},
        {24, true, 0, 56, 14, 24, 24, 0xFFFFFFFFu}, {24, false, 0, 80, 24, 16, 16, 0x80FF8040u},
        {25, false, 24, 98, 24, 16, 16, 0xFF402000u}, {25, true, 0, 100, 40, 20, 20, 0xFF0040FFu},
    };
    // The sprites drawn larger than their cells are filtered: point samples
    // of a scaled sprite fall on texel edges, where each implementation's
    // rounding picks its own side.
    Material materials[6];
    for (u32 i = 0; i < 6; ++i) {
        const bool scaled = sprites[i].w != 16;
        materials[i] = spriteMaterial(sprites[i].type, sprites[i].additive, a.atlasTexture.get(), scaled);
        addSprite(batch, materials[i], sprites[i]);
    }
    batch->end();

    // The colour-keyed picture and the render target, as images.
    driver->drawImage(a.keyed.get(), IntPoint{6, 40}, IntRect{0, 0, 16, 16}, nullptr, color(0xFFFFFFFFu), true);
    driver->drawImage(a.target.get(), IntPoint{26, 40}, IntRect{0, 0, 32, 32}, nullptr, color(0xFFFFFFFFu), false);

    // An image cut by a clip rectangle, and a text cut by one. (The image
    // keeps its size: the newer Direct3D driver filters a scaled one.)
    const IntRect clip{64, 44, 90, 70};
    const color white(0xFFFFFFFFu);
    const color corners[4] = {white, white, white, white};
    driver->drawImage(a.keyed.get(), IntRect{60, 40, 76, 56}, IntRect{0, 0, 16, 16}, &clip, corners, true);
    const rect textClip(72, 4, 100, 14);
    a.clipped->render(driver, &textClip);
    a.title->render(driver);
    batch->end();

    // Lines: across, down and slanting, without OpenGL's smoothing, which
    // the Direct3D drivers have only with multisampling.
    Material lines = flat;
    lines.antiAliasing = 0;
    driver->setMaterial(lines);
    driver->drawLine(vector2d(2, 34), vector2d(40, 34), color(0xFFFFFFFFu));
    driver->drawLine(vector2d(122, 40), vector2d(122, 70), color(0xFFFFFF00u));
    driver->drawLine(vector2d(4, 70), vector2d(60, 58), color(0xFF00FFFFu));
}

// ---- Drivers in windows ----

constexpr const c8* kPlainWindowClass = "KyrPictureTestWindow";

WindowHandle makePlainWindow(const Dimension2D& size) {
    platform::setHeadlessWindows(false);
    WNDCLASSA wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kPlainWindowClass;
    (void)RegisterClassA(&wc);
    RECT r{0, 0, static_cast<s32>(size.width), static_cast<s32>(size.height)};
    const u32 style = WS_POPUP | WS_VISIBLE;
    AdjustWindowRect(&r, style, false);
    return CreateWindowExA(0, kPlainWindowClass, "kyr picture test", style, 0, 0, r.right - r.left, r.bottom - r.top,
                           kNoWindow, 0, 0, nullptr);
}

class DriverPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::resetWglControl();
        platform::d3d::resetSoftDirect3D();
        platform::setDirect3DModulesPresent(true);
    }

    void TearDown() override {
        stop();
        platform::setDirect3DModulesPresent(false);
        platform::d3d::resetSoftDirect3D();
        platform::resetWglControl();
    }

    void stop() {
        if (driver_) driver_->drop();
        driver_ = nullptr;
        if (window_ != kNoWindow) DestroyWindow(window_);
        window_ = kNoWindow;
    }

    // Makes the window and the driver of the kind; false when there is no
    // display (or no OpenGL context).
    bool start(Kind kind) {
        stop();
        if (!displayAvailable()) return false;
        if (kind == Kind::OpenGL) {
            window_ = makeGLWindow(GLWindowOptions{kSceneSize});
            if (window_ == kNoWindow) return false;
            OpenGLDriverParameters p;
            p.screenSize = kSceneSize;
            p.bits = 32;
            p.window = window_;
            driver_ = createOpenGLDriver(p, nullptr);
        } else {
            window_ = makePlainWindow(kSceneSize);
            if (window_ == kNoWindow) return false;
            DeviceCreationRecord record;
            record.driverType = static_cast<s32>(kind == Kind::Direct3D9 ? VideoDriverType::Direct3D9
                                                                          : VideoDriverType::Direct3D8);
            record.width = static_cast<s32>(kSceneSize.width);
            record.height = static_cast<s32>(kSceneSize.height);
            record.bits = 32;
            record.windowHandle = window_;
            driver_ = kind == Kind::Direct3D9 ? createDirect3D9Driver(record, nullptr)
                                              : createDirect3D8Driver(record, nullptr);
        }
        return driver_ != nullptr;
    }

    // The scene through a driver of the kind; null when it cannot be made.
    RefHandle<Image> render(Kind kind) {
        if (!start(kind)) return nullptr;
        Assets assets(driver_);
        EXPECT_TRUE(assets.complete());
        if (!assets.complete()) return nullptr;
        EXPECT_TRUE(driver_->beginScene(true, true, color(0xFF203040u)));
        drawScene(driver_, assets);
        RefHandle<Image> picture;
        // OpenGL reads the frame being drawn; Direct3D the front buffer the
        // frame was presented to.
        if (kind == Kind::OpenGL) picture = RefHandle<Image>::adopt(driver_->takeScreenshot());
        EXPECT_TRUE(driver_->endScene());
        if (kind != Kind::OpenGL) picture = RefHandle<Image>::adopt(driver_->takeScreenshot());
        return picture;
    }

    // The title text, its node at the given world depth, over an opaque
    // sprite drawn first with the material the sprite nodes start from
    // (depth test and depth writes on); null when the driver cannot be
    // made.
    RefHandle<Image> renderTextAt(Kind kind, f32 depth) {
        if (!start(kind)) return nullptr;
        Assets assets(driver_);
        EXPECT_TRUE(assets.complete());
        if (!assets.complete()) return nullptr;
        assets.title->setPosition({4, 40, depth});
        assets.title->updateIfDirty();
        EXPECT_TRUE(driver_->beginScene(true, true, color(0xFF203040u)));
        driver_->apply2DRenderStates();
        QuadBatch* batch = driver_->getQuadBatch();
        batch->begin();
        Material sprite = makeSpriteMaterial(TextureWrapMode::Clamp);
        sprite.layers[0].texture = assets.atlasTexture.get();
        sprite.layers[0].bilinearFilter = false;
        addSprite(batch, sprite, {24, false, 24, 0, 36, 128, 24, 0xFFFFFFFFu});
        assets.title->render(driver_);
        batch->end();
        RefHandle<Image> picture;
        if (kind == Kind::OpenGL) picture = RefHandle<Image>::adopt(driver_->takeScreenshot());
        EXPECT_TRUE(driver_->endScene());
        if (kind != Kind::OpenGL) picture = RefHandle<Image>::adopt(driver_->takeScreenshot());
        return picture;
    }

    WindowHandle window_ = kNoWindow;
    IGraphicsDriver* driver_ = nullptr;
};

RefHandle<Image> loadPng(const std::string& path) {
    RefHandle<DiskReadFile> file = makeRef<DiskReadFile>(fromUtf8(path.c_str()));
    return loadPngImage(file.get(), ResourceKey());
}

void savePng(const Image* image, const std::string& path) {
    RefHandle<DiskWriteFile> file = makeRef<DiskWriteFile>(fromUtf8(path.c_str()), false);
    (void)writePngImage(file.get(), image);
}

// Pixels of the lines, and of the one-pixel border around them.
bool nearLine(u32 x, u32 y) {
    const auto within = [&](u32 x0, u32 x1, u32 y0, u32 y1) {
        return x + 1 >= x0 && x <= x1 + 1 && y + 1 >= y0 && y <= y1 + 1;
    };
    if (within(2, 40, 34, 34) || within(122, 122, 40, 70)) return true;
    // The slanting line from (4, 70) to (60, 58).
    if (x + 1 < 4 || x > 61) return false;
    const f32 lineY = 70.0f - (static_cast<f32>(x) - 4.0f) * 12.0f / 56.0f;
    return std::abs(static_cast<f32>(y) - lineY) <= 2.0f;
}

struct Comparison {
    s32 largest = 0;           // away from the lines
    u32 lineDifferences = 0;  // pixels near the lines beyond the tolerance
};

// Where the render target is drawn back.
constexpr IntRect kTargetDrawn{26, 40, 58, 72};

Comparison compare(const Image* a, const Image* b, s32 tolerance, const IntRect* skip = nullptr) {
    Comparison c;
    if (a->getDimension() != b->getDimension()) {
        c.largest = 256;
        return c;
    }
    for (u32 y = 0; y < a->getHeight(); ++y)
        for (u32 x = 0; x < a->getWidth(); ++x) {
            if (skip && static_cast<s32>(x) >= skip->x0 && static_cast<s32>(x) < skip->x1 &&
                static_cast<s32>(y) >= skip->y0 && static_cast<s32>(y) < skip->y1) {
                continue;
            }
            const u32 p = a->getPixel(x, y).value, q = b->getPixel(x, y).value;
            s32 d = 0;
            for (u32 shift = 0; shift < 24; shift += 8) {
                const s32 pc = static_cast<s32>((p >> shift) & 0xFF), qc = static_cast<s32>((q >> shift) & 0xFF);
                d = std::max(d, std::abs(pc - qc));
            }
            if (nearLine(x, y)) {
                c.lineDifferences += d > tolerance ? 1 : 0;
            } else {
                c.largest = std::max(c.largest, d);
            }
        }
    return c;
}

TEST_F(DriverPictureTest, SceneMatchesTheKeptPicturesAndTheDriversAgree) {
    RefHandle<Image> pictures[3];
    const Kind kinds[3] = {Kind::OpenGL, Kind::Direct3D9, Kind::Direct3D8};
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(nameOf(kinds[i]));
        pictures[i] = render(kinds[i]);
        if (!pictures[i]) {
            if (HasFailure()) return;
            GTEST_SKIP() << "No display or no OpenGL context: picture test skipped";
        }
        ASSERT_EQ(pictures[i]->getDimension(), kSceneSize);
        // The software devices' pictures are exact; llvmpipe's may differ by
        // a rounding step or two.
        const s32 tolerance = kinds[i] == Kind::OpenGL ? kChannelTolerance : 0;
        const std::string name = std::string("driver_scene_") + nameOf(kinds[i]);
        const std::string reference = std::string(KYR_TEST_DIR) + "/" + name + ".png";
        RefHandle<Image> expected = loadPng(reference);
        const Comparison c = expected ? compare(pictures[i].get(), expected.get(), tolerance) : Comparison{256, 0};
        if (c.largest > tolerance || c.lineDifferences > 0) {
            const std::string written = std::string(KYR_BINARY_DIR) + "/" + name + "_actual.png";
            savePng(pictures[i].get(), written);
            ADD_FAILURE() << "The scene differs from " << reference << " by " << c.largest << " per channel ("
                          << c.lineDifferences << " line pixels); the actual picture is in " << written;
        }
    }
    // The drivers draw the same scene, within the tolerance, but for two
    // known differences against OpenGL:
    // - Lines. The Direct3D devices take the pixel nearest the line's path,
    //   and its last pixel; at whole-pixel coordinates OpenGL's diamond rule
    //   takes the pixel half a pixel to the left (or above) and leaves the
    //   last one out: the vertical line lies one column further left (31
    //   pixels, twice) and the horizontal one ends a pixel shorter.
    // - The render target drawn back. OpenGL keeps a target's rows bottom
    //   up and turns them only through a texture matrix, which drawImage
    //   does not set: it shows the target upside down.
    constexpr u32 kOpenGLLineDifferences = 2 * 31 + 1;
    struct Pair {
        u32 a, b;
        u32 lineDifferences;
        const IntRect* skip;
    };
    const Pair pairs[] = {{1, 0, kOpenGLLineDifferences, &kTargetDrawn},
                          {2, 0, kOpenGLLineDifferences, &kTargetDrawn},
                          {1, 2, 0, nullptr}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::string(nameOf(kinds[p.a])) + " against " + nameOf(kinds[p.b]));
        const Comparison c = compare(pictures[p.a].get(), pictures[p.b].get(), kChannelTolerance, p.skip);
        EXPECT_LE(c.largest, kChannelTolerance);
        EXPECT_EQ(c.lineDifferences, p.lineDifferences);
    }
    // The two Direct3D drivers give the very same picture.
    EXPECT_EQ(compare(pictures[1].get(), pictures[2].get(), 0).largest, 0);
}

// A run of one material long enough to need 32-bit indices, drawn by the
// batch in one draw call: 20,000 2 x 2 quads over a grid of 64 x 48 cells,
// each later quad over an earlier one, so every cell must show the colour
// of the last quad placed on it, and the same as when the run is cut into
// short draws of 16-bit indices.
TEST_F(DriverPictureTest, ALongRunOfQuadsShowsAsItsShortRunsDo) {
    constexpr u32 kQuads = 20000, kColumns = 64, kRows = 48;
    auto colourOf = [](u32 n) { return 0xFF000000u | ((n * 2654435761u) >> 8); };
    auto draw = [&](Kind kind, u32 runLength) -> RefHandle<Image> {
        if (!start(kind)) return nullptr;
        EXPECT_TRUE(driver_->beginScene(true, true, color(0xFF203040u)));
        driver_->apply2DRenderStates();
        QuadBatch* batch = driver_->getQuadBatch();
        batch->begin();
        const Material flat = spriteMaterial(24, false, nullptr, false);
        const vector2d none[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
        for (u32 n = 0; n < kQuads; ++n) {
            const f32 x = static_cast<f32>(n % kColumns * 2), y = static_cast<f32>(n / kColumns % kRows * 2);
            const vector2d corners[4] = {{x, y}, {x + 2, y}, {x + 2, y + 2}, {x, y + 2}};
            batch->addQuad(&flat, corners, none, 0.0f, color(colourOf(n)));
            if ((n + 1) % runLength == 0) batch->flush();
        }
        batch->end();
        RefHandle<Image> picture;
        if (kind == Kind::OpenGL) picture = RefHandle<Image>::adopt(driver_->takeScreenshot());
        EXPECT_TRUE(driver_->endScene());
        if (kind != Kind::OpenGL) picture = RefHandle<Image>::adopt(driver_->takeScreenshot());
        return picture;
    };
    for (const Kind kind : {Kind::OpenGL, Kind::Direct3D9, Kind::Direct3D8}) {
        SCOPED_TRACE(nameOf(kind));
        RefHandle<Image> whole = draw(kind, kQuads);
        if (!whole) {
            if (HasFailure()) return;
            GTEST_SKIP() << "No display or no OpenGL context: picture test skipped";
        }
        RefHandle<Image> cut = draw(kind, 500);
        ASSERT_TRUE(cut);
        ASSERT_EQ(whole->getDimension(), kSceneSize);
        EXPECT_EQ(compare(whole.get(), cut.get(), 0).largest, 0);
        u32 wrong = 0;
        for (u32 y = 0; y < kRows * 2; ++y)
            for (u32 x = 0; x < kColumns * 2; ++x) {
                const u32 cell = y / 2 * kColumns + x / 2;
                const u32 last = cell + (kQuads - 1 - cell) / (kColumns * kRows) * (kColumns * kRows);
                wrong += (whole->getPixel(x, y).value & 0xFFFFFFu) != (colourOf(last) & 0xFFFFFFu) ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// A text draws under its node's world transform, depth and all, while a
// sprite's corners come already placed, at depth 1: over a sprite, at every
// depth OpenGL keeps, the text must show on each driver as it shows at
// depth 0. The game's scenes put their texts at depths in the hundreds and
// thousands, and at negative ones.
TEST_F(DriverPictureTest, TextOverASpriteShowsAtEveryWorldDepthOpenGLKeeps) {
    const Kind kinds[3] = {Kind::OpenGL, Kind::Direct3D9, Kind::Direct3D8};
    const f32 depths[] = {301.0f, 1102.0f, -20.0f, -1.0f, -9000.0f, 15000.0f, -19000.0f};
    for (const Kind kind : kinds) {
        SCOPED_TRACE(nameOf(kind));
        RefHandle<Image> atZero = renderTextAt(kind, 0.0f);
        if (!atZero) {
            if (HasFailure()) return;
            GTEST_SKIP() << "No display or no OpenGL context: picture test skipped";
        }
        // The text is there at all: within the sprite's rows some pixels
        // are its tint rather than the check's two colours.
        u32 lit = 0;
        for (u32 y = 36; y < 60; ++y)
            for (u32 x = 0; x < atZero->getWidth(); ++x) {
                const color c = atZero->getPixel(x, y);
                lit += c.getRed() > 200 && c.getBlue() < 120 ? 1 : 0;
            }
        EXPECT_GT(lit, 100u);
        for (const f32 depth : depths) {
            SCOPED_TRACE(depth);
            RefHandle<Image> picture = renderTextAt(kind, depth);
            ASSERT_TRUE(picture);
            const Comparison c = compare(picture.get(), atZero.get(), 0);
            EXPECT_EQ(c.largest, 0);
            EXPECT_EQ(c.lineDifferences, 0u);
        }
    }
}

}  // namespace
}  // namespace kyr::test
