// The peer of the level-frame benchmark: one frame's draw list, taken from
// what the engine handed a recording driver (textures, vertices in screen
// pixels, colours, blend modes, clip rectangles, in order), replayed through
// SDL2's own renderer with SDL_RenderGeometry, and a pixel comparison of the
// replay with the engine's picture of the same frame.
#pragma once

#include "engine/core/color.h"
#include "engine/core/types.h"
#include "engine/video/image/image_geometry.h"

#include <SDL2/SDL.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace kyr {
class IDriverTexture;
class Image;
namespace test {
class RecordingDriver;
}
}  // namespace kyr

namespace kyr::bench {

enum class ReplayBlend : u8 { None, Alpha, Add };

struct ReplayTexture {
    const IDriverTexture* source = nullptr;
    s32 width = 0;
    s32 height = 0;
    // A8R8G8B8 rows, width apart.
    std::vector<u32> argb;
};

// One draw call of the list: triangles of one texture (or none), one blend
// mode, one filter and one clip rectangle.
struct ReplayDraw {
    s32 texture = -1;
    bool linear = false;
    ReplayBlend blend = ReplayBlend::Alpha;
    bool clipped = false;
    IntRect clip;
    std::vector<SDL_Vertex> vertices;
    // Three a triangle; empty when the vertices come in threes.
    std::vector<int> indices;
};

struct DrawList {
    Dimension2D size;
    color clear{0xFF000000u};
    std::vector<ReplayTexture> textures;
    std::vector<ReplayDraw> draws;
    u64 triangles = 0;
    u32 clippedDraws = 0;
    // Draws by the engine's material type, and images and rectangles.
    std::map<std::string, u32> kinds;
    // What the list could not carry over as the engine drew it, by kind:
    // skipped calls, and materials the replay draws with a near blend.
    std::map<std::string, u32> skipped;
    std::map<std::string, u32> approximated;
};

// The draw list of what the recorder holds, its textures read through their
// locks (their driver's own pixels).
DrawList makeDrawList(const test::RecordingDriver& recorder, const Dimension2D& size, color clear);

// Prints what the list holds.
void describeDrawList(const DrawList& list);

class SdlReplay {
public:
    enum class Kind { OpenGL, Software };

    SdlReplay() = default;
    SdlReplay(const SdlReplay&) = delete;
    SdlReplay& operator=(const SdlReplay&) = delete;
    ~SdlReplay();

    // A borderless window of the list's size at (x, y) of the screen with
    // SDL's OpenGL renderer or its software renderer (into the window's
    // surface), and the list's textures on it.
    bool open(Kind kind, const DrawList& list, s32 x, s32 y, std::string* why);
    // The list drawn, not presented.
    void draw();
    // One whole frame: the list drawn, waited for (OpenGL: glFinish, as the
    // engine's frame waits) and presented; its time in ms.
    double frame();
    // The pixels of the list drawn, A8R8G8B8.
    bool readPixels(std::vector<u32>& argb);
    void show(bool shown);
    [[nodiscard]] std::string rendererName() const;

private:
    SDL_Texture* textureFor(s32 index, bool linear);

    Kind kind_ = Kind::OpenGL;
    const DrawList* list_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    // Per list texture: nearest and linear.
    std::vector<std::array<SDL_Texture*, 2>> textures_;
};

// Per-channel differences (red, green, blue) of the engine's picture and
// the replay's over the rows both have.
struct PixelDifference {
    u64 pixels = 0;
    u64 over2 = 0;
    u64 over8 = 0;
    u64 over32 = 0;
    s32 largest = 0;
    f64 meanLargest = 0;
    u32 rowsCompared = 0;
};
PixelDifference comparePixels(const Image& ours, const std::vector<u32>& theirs, const Dimension2D& size);

}  // namespace kyr::bench
