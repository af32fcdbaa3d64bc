// What the node library's window tests share: a content folder with an atlas
// picture (a nine-grid panel, a badge with trimmed margins, a soft spark),
// the sans-serif bitmap font kept beside the tests and a particle emitter,
// with the test support's engine window (the OpenGL driver or the recording
// driver in its place, scene files made the root scene) and kept pictures.
#pragma once

#include "tests/support/engine_window.h"
#include "tests/support/image_files.h"
#include "tests/support/kept_pictures.h"
#include "tests/support/temp_dir.h"

#include <fstream>
#include <sstream>
#include <string>

namespace kyr::test {

inline std::string readKeptFile(const std::string& name) {
    std::ifstream in(std::string(KYR_TEST_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A 128 x 32 atlas:
//   panel.png (0, 0)-(24, 24): a nine-grid frame with a 6-pixel border,
//     its four corners red, blue, green and yellow, its edges grey and its
//     centre a teal check;
//   badge.png (32, 0)-(48, 16): a colour ramp framed in white, trimmed by
//     2, 3 before and 4, 1 after (22 x 20 in full);
//   spark.png (64, 0)-(80, 16): a white disc fading out towards its rim.
// Clear texels lie between them.
inline RefHandle<Image> makeNodeAtlas() {
    RefHandle<Image> atlas = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{128, 32});
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 128; ++x) atlas->setPixel(x, y, color(0x00000000u));
    for (u32 y = 0; y < 24; ++y) {
        for (u32 x = 0; x < 24; ++x) {
            const bool left = x < 6, right = x >= 18, top = y < 6, bottom = y >= 18;
            color c(((x / 2) + (y / 2)) % 2 ? 0xFF208080u : 0xFF60C0C0u);
            if (top && left) c = color(0xFFE03030u);
            else if (top && right) c = color(0xFF3050E0u);
            else if (bottom && left) c = color(0xFF30C040u);
            else if (bottom && right) c = color(0xFFE0D030u);
            else if (top || bottom) c = color(0xFFC0C0C0u);
            else if (left || right) c = color(0xFF707070u);
            atlas->setPixel(x, y, c);
        }
    }
    for (u32 y = 0; y < 16; ++y) {
        for (u32 x = 0; x < 16; ++x) {
            const bool edge = x == 0 || y == 0 || x == 15 || y == 15;
            atlas->setPixel(32 + x, y, edge ? color(0xFFFFFFFFu) : color(255, x * 16, y * 16, 160));
        }
    }
    for (u32 y = 0; y < 16; ++y) {
        for (u32 x = 0; x < 16; ++x) {
            const s32 dx = static_cast<s32>(x) * 2 - 15, dy = static_cast<s32>(y) * 2 - 15;
            const s32 d2 = dx * dx + dy * dy;
            const u32 alpha = d2 >= 225 ? 0u : static_cast<u32>(255 - d2 * 255 / 225);
            atlas->setPixel(64 + x, y, color(alpha, 255, 255, 255));
        }
    }
    return atlas;
}

// A point emitter of sparks that rise, fall back and fade through four
// colours, on the atlas's spark.
inline const char* const kSparksEmitter =
    "<ParticleEmitter Type=\"PointEmitter\">\n"
    " <Properties>\n"
    "  <string Name=\"Name\" Value=\"Sparks\"/>\n"
    "  <atlasTexture Name=\"AtlasTexture\" Value=\"spark.png\"/>\n"
    "  <vector2d Name=\"PPSRange\" Value=\"150, 250\"/>\n"
    "  <vector2d Name=\"LifeTimeRange\" Value=\"700, 1400\"/>\n"
    "  <string Name=\"ColorsRange\" Value=\"ffffe080;ffff8040;c0ff2020;00ff0000\"/>\n"
    "  <vector2d Name=\"VelocityXRange\" Value=\"-60, 60\"/>\n"
    "  <vector2d Name=\"VelocityYRange\" Value=\"-90, -30\"/>\n"
    "  <vector2d Name=\"AccelerationYRange\" Value=\"60, 80\"/>\n"
    "  <vector2d Name=\"AngleRange\" Value=\"0, 360\"/>\n"
    "  <vector2d Name=\"AngVelocityRange\" Value=\"-90, 90\"/>\n"
    "  <vector2d Name=\"ScaleRange\" Value=\"1, 0.3\"/>\n"
    "  <vector2d Name=\"StartScaleTimeRange\" Value=\"0, 150\"/>\n"
    "  <vector2d Name=\"RadiusRange\" Value=\"2, 10\"/>\n"
    " </Properties>\n"
    "</ParticleEmitter>\n";

// The content every window test of the node library reads; scene files are
// added by each test.
inline void writeNodeContent(const TempDir& dir) {
    RefHandle<Image> atlas = makeNodeAtlas();
    dir.write("art/atlas.png", encodePng(atlas.get()));
    dir.write("art/atlas.xml",
              "<AtlasTextureCollection>\n"
              " <a f=\"atlas.png\"/>\n"
              " <t n=\"panel.png\" i=\"0\" r=\"0, 0, 24, 24\"/>\n"
              " <t n=\"badge.png\" i=\"0\" r=\"32, 0, 48, 16\" b=\"2, 3\" a=\"4, 1\"/>\n"
              " <t n=\"spark.png\" i=\"0\" r=\"64, 0, 80, 16\"/>\n"
              "</AtlasTextureCollection>\n");
    dir.write("fonts/sans14.png", readKeptFile("media/sans14.png"));
    dir.write("fonts/sans14.xml", readKeptFile("media/sans14.xml"));
    // Beside the scene files: the emitter names its texture as the scenes do.
    dir.write("sparks.xml", kSparksEmitter);
}

}  // namespace kyr::test
