// Frames per second of alpha-blended 32 x 32 sprites from one atlas on a
// 1024 x 768 window: the engine's quad batch and Direct3D 9 driver over the
// platform layer's software device against SDL2's own software renderer
// (SDL_RenderCopy into the window surface), in the same run, with a pixel
// comparison of one frame of each; and a frame that only clears and
// presents. Needs a display (run it under Xvfb); printed as the engine's
// frame rate over the peer's (above 1 means the engine draws more frames).
#include "bench/bench_support.h"
#include "engine/core/logger.h"
#include "engine/device/engine_device.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/d3d_test_control.h"
#include "engine/platform/test_control.h"
#include "engine/platform/window_system.h"
#include "engine/scene/image_texture.h"
#include "engine/video/d3d9/d3d9_driver.h"
#include "engine/video/image/image.h"
#include "engine/video/quad_batch.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kyr {
namespace {

// Draws one fixed list of sprites through two renderers, each set up once with its own window and
// a texture made from the same atlas image. The handles live in function-local statics because
// benchmark functions receive only their state, so both setup functions must succeed before a
// benchmark runs. The two frame functions stop short of presenting; the callers present, which
// lets the picture comparison read the peer's pixels first. After the timing, main turns time
// ratios into frame rate ratios, compares pictures and releases both sides.
constexpr s32 kWidth = 1024;
constexpr s32 kHeight = 768;
constexpr s32 kSprite = 32;
constexpr s32 kAtlasSprites = 8;  // per side
// 8 cells of 32 pixels, so 256 pixels a side.
constexpr s32 kAtlasSide = kSprite * kAtlasSprites;
// Each benchmark runs this often and keeps its fastest run, the one least
// disturbed by other load on the machine.
constexpr int kRepetitions = 5;

// The top left corner in window pixels, and the atlas cell from 0 to 63, counted row by row.
struct Sprite {
    s32 x, y, cell;
};

// The same sprites for both, from a fixed seed.
std::vector<Sprite> makeSprites(s32 count) {
    std::vector<Sprite> sprites(static_cast<size_t>(count));
    u32 state = 12345u;
    auto next = [&state]() {
        // A linear congruential step that wraps at 32 bits. The low bits of such a generator
        // repeat after short periods, so the lowest eight are thrown away.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (Sprite& s : sprites) {
        // x ends at 991 and y at 735, so a sprite lies wholly inside the window. comparePictures
        // relies on this when it indexes its layer counts without a bounds check.
        s.x = static_cast<s32>(next() % (kWidth - kSprite));
        s.y = static_cast<s32>(next() % (kHeight - kSprite));
        s.cell = static_cast<s32>(next() % (kAtlasSprites * kAtlasSprites));
    }
    return sprites;
}

// Cells of different colours, each a disc fading out towards its rim.
RefHandle<Image> makeAtlas() {
    RefHandle<Image> atlas = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8,
                                            Dimension2D{kAtlasSide, kAtlasSide});
    for (s32 cell = 0; cell < kAtlasSprites * kAtlasSprites; ++cell) {
        // Cell 10 is column 2 of row 1, so its corner is at (64, 32).
        const s32 cx = (cell % kAtlasSprites) * kSprite, cy = (cell / kAtlasSprites) * kSprite;
        // Channels stay between 64 and 255, so a disc shows up against the black background. Cell
        // 10 gets 242, 198, 234.
        const u32 r = 64 + static_cast<u32>(cell * 37) % 192, g = 64 + static_cast<u32>(cell * 71) % 192,
                  b = 64 + static_cast<u32>(cell * 113) % 192;
        for (s32 y = 0; y < kSprite; ++y)
            for (s32 x = 0; x < kSprite; ++x) {
                // Doubled coordinates put the centre between pixels 15 and 16 without fractions:
                // dx runs over the odd numbers from -31 to 31. Alpha falls with the squared
                // distance and is 0 from 31 x 31 = 961 on. For x = 1, y = 15 the squared distance
                // is 842 and alpha is 255 - 223 = 32.
                const s32 dx = x * 2 - 31, dy = y * 2 - 31, d2 = dx * dx + dy * dy;
                const u32 alpha = d2 >= 961 ? 0u : static_cast<u32>(255 - d2 * 255 / 961);
                atlas->setPixel(static_cast<u32>(cx + x), static_cast<u32>(cy + y), color(alpha, r, g, b));
            }
    }
    return atlas;
}

// The driver is a plain pointer whose reference main drops by hand, after the texture and atlas
// handles have been cleared. The material is filled once and then used for all quads.
struct EngineSide {
    WindowHandle window = kNoWindow;
    CD3D9Driver* driver = nullptr;
    RefHandle<IDriverTexture> texture;
    RefHandle<ImageTexture> atlas;
    Material material;
};

// Plain SDL handles, destroyed by main in the order texture, renderer, window.
struct PeerSide {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
};

EngineSide& engine() {
    static EngineSide side;
    return side;
}

PeerSide& peer() {
    static PeerSide side;
    return side;
}

// Returns false at the first step that fails, and main then ends the program without drawing. The
// steps build on each other: the driver needs the window, the texture needs the driver, and the
// material needs the atlas.
bool setUpEngine(Image* atlas) {
    EngineSide& e = engine();
    WNDCLASSA wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "KyrDirect3DBench";
    (void)RegisterClassA(&wc);
    // A popup window has no frame, so its drawing area is the full 1024 x 768, the size the driver
    // record asks for.
    e.window = CreateWindowExA(0, "KyrDirect3DBench", "engine", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                               kNoWindow, 0, 0, nullptr);
    if (e.window == kNoWindow) return false;
    platform::setDirect3DModulesPresent(true);
    DeviceCreationRecord record;
    record.driverType = static_cast<s32>(VideoDriverType::Direct3D9);
    record.width = kWidth;
    record.height = kHeight;
    record.bits = 32;
    record.windowHandle = e.window;
    // The cast is unchecked and rests on the record asking for the Direct3D 9 driver. A null
    // result stays null through it and is caught on the next line.
    e.driver = static_cast<CD3D9Driver*>(createDirect3D9Driver(record, nullptr));
    if (!e.driver) return false;
    // Set before the texture is made. The sprites are drawn at their own size, so smaller mipmap
    // levels would have no use.
    e.driver->setTextureFlag(kTextureMipMaps, false);
    e.texture = RefHandle<IDriverTexture>::adopt(e.driver->createTexture(atlas));
    e.atlas = makeRef<ImageTexture>(ResourceKey(), stringw("atlas"), e.texture.get());
    e.material.materialType = 24;
    e.material.lighting = false;
    e.material.depthTest = 0;
    e.material.layerCount = 1;
    e.material.layers[0].texture = e.atlas.get();
    // Unfiltered, to match the peer, whose scale quality hint of "0" means nearest pixel sampling.
    e.material.layers[0].bilinearFilter = false;
    return true;
}

// Returns false at the first SDL call that fails. SDL reads the driver and batching hints when the
// renderer is made and the scale quality when the texture is made, so they are set first.
bool setUpPeer(Image* atlas) {
    PeerSide& p = peer();
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    p.window = SDL_CreateWindow("peer", 0, 0, kWidth, kHeight, 0);
    if (!p.window) return false;
    p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_SOFTWARE);
    if (!p.renderer) return false;
    // The surface borrows the atlas pixels without copying them, in the same 32-bit channel
    // layout. The texture made from it has its own copy, so the surface can be freed right away.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(atlas->getData(), kAtlasSide, kAtlasSide, 32,
                                                              static_cast<int>(atlas->getPitch()),
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    p.texture = SDL_CreateTextureFromSurface(p.renderer, surface);
    SDL_FreeSurface(surface);
    if (!p.texture) return false;
    SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_BLEND);
    return true;
}

// Leaves the scene open: the caller must call endScene, which also presents. All quads go between
// the batch's begin and end with the same material.
void drawEngineFrame(const std::vector<Sprite>& sprites) {
    EngineSide& e = engine();
    e.driver->beginScene(true, true, color(0xFF000000u));
    e.driver->apply2DRenderStates();
    QuadBatch* batch = e.driver->getQuadBatch();
    batch->begin();
    // Texture coordinates run from 0 to 1 over 8 cells, so a step is 0.125. Cell 10 starts at u =
    // 0.25, v = 0.125.
    const f32 step = 1.0f / kAtlasSprites;
    for (const Sprite& s : sprites) {
        const f32 u = static_cast<f32>(s.cell % kAtlasSprites) * step;
        const f32 v = static_cast<f32>(s.cell / kAtlasSprites) * step;
        const f32 x = static_cast<f32>(s.x), y = static_cast<f32>(s.y);
        // Both arrays go from the top left by way of top right and bottom right to bottom left.
        // They must stay in the same order, or the picture is turned or mirrored.
        const vector2d corners[4] = {{x, y}, {x + kSprite, y}, {x + kSprite, y + kSprite}, {x, y + kSprite}};
        const vector2d tcoords[4] = {{u, v}, {u + step, v}, {u + step, v + step}, {u, v + step}};
        batch->addQuad(&e.material, corners, tcoords, 0.0f, color(0xFFFFFFFFu));
    }
    batch->end();
}

// Clears to the same opaque black as the engine's frame. It does not present, so that
// comparePictures can read the pixels beforehand.
void drawPeerFrame(const std::vector<Sprite>& sprites) {
    PeerSide& p = peer();
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    SDL_RenderClear(p.renderer);
    for (const Sprite& s : sprites) {
        const SDL_Rect source{(s.cell % kAtlasSprites) * kSprite, (s.cell / kAtlasSprites) * kSprite, kSprite,
                              kSprite};
        const SDL_Rect destination{s.x, s.y, kSprite, kSprite};
        SDL_RenderCopy(p.renderer, p.texture, &source, &destination);
    }
}

void spritesEngine(benchmark::State& state) {
    const std::vector<Sprite> sprites = makeSprites(static_cast<s32>(state.range(0)));
    for (auto _ : state) {
        drawEngineFrame(sprites);
        engine().driver->endScene();
    }
    // As a rate, the iteration count is divided by the measured time: 200 frames in 2 seconds show
    // as 100.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The same on the drawing thread alone.
void spritesEngineOneThread(benchmark::State& state) {
    platform::d3d::setRasterThreads(1);
    spritesEngine(state);
    // The thread setting does not belong to this benchmark's state, so without this call it would
    // carry over into whatever runs next.
    platform::d3d::setRasterThreads(0);
}

void spritesPeer(benchmark::State& state) {
    const std::vector<Sprite> sprites = makeSprites(static_cast<s32>(state.range(0)));
    for (auto _ : state) {
        drawPeerFrame(sprites);
        SDL_RenderPresent(peer().renderer);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A frame without sprites, which shows the fixed cost of clearing and presenting that the sprite
// benchmarks also contain.
void clearPresentEngine(benchmark::State& state) {
    for (auto _ : state) {
        engine().driver->beginScene(true, true, color(0xFF000000u));
        engine().driver->endScene();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void clearPresentPeer(benchmark::State& state) {
    for (auto _ : state) {
        SDL_SetRenderDrawColor(peer().renderer, 0, 0, 0, 255);
        SDL_RenderClear(peer().renderer);
        SDL_RenderPresent(peer().renderer);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Wall time is used because the engine may rasterise on several threads, whose work the main
// thread's CPU time would miss. The argument becomes the end of the name, as in
// "sprites/engine/10000", and main looks results up by that text.
BENCHMARK(spritesEngine)
    ->Name("sprites/engine")
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);
BENCHMARK(spritesEngineOneThread)
    ->Name("sprites/engine_one_thread")
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);
BENCHMARK(spritesPeer)
    ->Name("sprites/peer")
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);
// The function does not read its argument. It gives the name the "/0" ending that main looks up.
BENCHMARK(clearPresentEngine)
    ->Name("clear_present/engine")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);
BENCHMARK(clearPresentPeer)
    ->Name("clear_present/peer")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);

// Draws one frame of each and compares them pixel by pixel. The peer
// blends by shifting (x * a >> 8), which drops a little of each layer, so
// its differences grow with the sprites over a pixel: they are also given
// for each sprite drawn over it.
void comparePictures(s32 count) {
    const std::vector<Sprite> sprites = makeSprites(count);
    drawEngineFrame(sprites);
    engine().driver->endScene();
    // The front buffer holds what the frame presented.
    RefHandle<Image> ours = RefHandle<Image>::adopt(engine().driver->takeScreenshot());
    drawPeerFrame(sprites);
    std::vector<u32> theirs(static_cast<size_t>(kWidth) * kHeight);
    // The size is checked before getPixel walks the full window area. The peer's pixels are read
    // before its present, since SDL leaves the back buffer undefined afterwards.
    if (!ours || ours->getDimension() != Dimension2D{kWidth, kHeight} ||
        SDL_RenderReadPixels(peer().renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, theirs.data(), kWidth * 4) != 0) {
        std::printf("  %d sprites: pixels could not be read\n", count);
        return;
    }
    SDL_RenderPresent(peer().renderer);
    // Counts the sprites whose square covers each pixel, including their fully transparent
    // corners.
    std::vector<u32> layers(static_cast<size_t>(kWidth) * kHeight, 0);
    for (const Sprite& sprite : sprites)
        for (s32 y = sprite.y; y < sprite.y + kSprite; ++y)
            for (s32 x = sprite.x; x < sprite.x + kSprite; ++x) ++layers[static_cast<size_t>(y) * kWidth + x];
    u32 differing = 0;
    s32 largest = 0;
    f64 largestPerLayer = 0;
    for (s32 y = 0; y < kHeight; ++y)
        for (s32 x = 0; x < kWidth; ++x) {
            const size_t at = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
            const u32 a = ours->getPixel(static_cast<u32>(x), static_cast<u32>(y)).value;
            const u32 b = theirs[at];
            s32 d = 0;
            // Shifts 0, 8 and 16 pick blue, green and red. Alpha is left out, and d becomes the
            // difference of the worst channel.
            for (u32 shift = 0; shift < 24; shift += 8) {
                const s32 ac = static_cast<s32>((a >> shift) & 0xFF), bc = static_cast<s32>((b >> shift) & 0xFF);
                d = std::max(d, std::abs(ac - bc));
            }
            largest = std::max(largest, d);
            // A difference of 12 under 6 sprites counts as 2 per layer. A pixel without sprites
            // divides by 1 instead of 0.
            largestPerLayer = std::max(largestPerLayer, static_cast<f64>(d) / std::max(1u, layers[at]));
            if (d > 2) ++differing;
        }
    std::printf("  %5d sprites: %u of %d pixels differ by more than 2 per channel; largest difference %d, "
                "%.2f for each sprite over the pixel\n",
                count, differing, kWidth * kHeight, largest, largestPerLayer);
}

}  // namespace
}  // namespace kyr

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Discards the engine's log lines, which would otherwise mix with the result table.
    kyr::getLogger()->setSink([](kyr::s32, std::string_view) {});
    // Has to come before setUpEngine, which creates the window.
    kyr::platform::setHeadlessWindows(false);
    kyr::RefHandle<kyr::Image> atlas = kyr::makeAtlas();
    if (!kyr::setUpEngine(atlas.get()) || !kyr::setUpPeer(atlas.get())) {
        std::fprintf(stderr, "No display, or no Direct3D driver or SDL2 software renderer: run this under Xvfb.\n");
        return 1;
    }
    kyr::bench::RatioReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nframes per second, engine / SDL2 software renderer (above 1: the engine is faster):\n");
    const struct {
        const char* label;
        const char* engine;
        const char* peer;
    } pairs[] = {
        {"10000 sprites", "sprites/engine/10000", "sprites/peer/10000"},
        {"50000 sprites", "sprites/engine/50000", "sprites/peer/50000"},
        {"10000, one thread", "sprites/engine_one_thread/10000", "sprites/peer/10000"},
        {"50000, one thread", "sprites/engine_one_thread/50000", "sprites/peer/50000"},
        {"clear and present", "clear_present/engine/0", "clear_present/peer/0"},
    };
    for (const auto& pair : pairs) {
        const std::optional<double> timeRatio = reporter.ratio(pair.engine, pair.peer);
        // Frame rate is the inverse of time: 4 ms against 10 ms is a time ratio of 0.4, printed as
        // 2.5. A pair that did not run on both sides is left out.
        if (timeRatio && *timeRatio > 0) std::printf("  %-18s %.3f\n", pair.label, 1.0 / *timeRatio);
    }
    std::printf("\npixel comparison of one frame of each:\n");
    // A pixel lies under 0.13 sprites on average with 100, 13 with 10000 and 65 with 50000, so the
    // three lines show how differences build up with depth.
    kyr::comparePictures(100);
    kyr::comparePictures(10000);
    kyr::comparePictures(50000);
    // The texture handles are released while the driver still exists, and the driver goes before
    // the modules are switched off.
    kyr::engine().texture = nullptr;
    kyr::engine().atlas = nullptr;
    if (kyr::engine().driver) kyr::engine().driver->drop();
    kyr::platform::setDirect3DModulesPresent(false);
    // Destroying an SDL renderer also frees its textures, so the texture has to go first or its
    // pointer would already be dead.
    SDL_DestroyTexture(kyr::peer().texture);
    SDL_DestroyRenderer(kyr::peer().renderer);
    SDL_DestroyWindow(kyr::peer().window);
    benchmark::Shutdown();
    return 0;
}
