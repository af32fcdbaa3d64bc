// Frames per second of alpha-blended 32 x 32 sprites from one atlas on a
// 1024 x 768 target: the engine's quad batch and OpenGL driver against
// SDL2's own renderer (SDL_RenderCopy on its OpenGL back end, batching on),
// in the same run, with a pixel comparison of one frame of each. Needs a
// display (run it under Xvfb); printed as the engine's frame rate over the
// peer's (above 1 means the engine draws more frames), from the fastest of
// five repetitions run in a random interleaving. llvmpipe's thread count is
// fixed (LP_NUM_THREADS, 6 unless given) and printed, since the frame rate
// follows it.
#include "bench/bench_support.h"
#include "engine/core/logger.h"
#include "engine/platform/test_control.h"
#include "engine/platform/wgl.h"
#include "engine/platform/window_system.h"
#include "engine/scene/image_texture.h"
#include "engine/video/image/image.h"
#include "engine/video/opengl/opengl_driver.h"
#include "engine/video/quad_batch.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kyr {
namespace {

// Both windows, the engine's screen size and the readback buffer in comparePictures take their
// size from this pair, so the two pictures can be compared index by index.
constexpr s32 kWidth = 1024;
constexpr s32 kHeight = 768;
// makeAtlas has numbers of its own that follow from 32 (31 and 961), so a change here has to be
// carried over there.
constexpr s32 kSprite = 32;
constexpr s32 kAtlasSprites = 8;  // per side
// 8 cells of 32 pixels make a side of 256, and the 64 cells are numbered row by row from the top
// left.
constexpr s32 kAtlasSide = kSprite * kAtlasSprites;
// Ten interleaved repetitions a side: the ratio is to hold over all of
// them at the machine's load.
constexpr int kRepetitions = 10;

// x and y are the top left corner on the target in pixels. cell is an atlas index from 0 to 63,
// where cell % 8 gives the column and cell / 8 the row.
struct Sprite {
    s32 x, y, cell;
};

// The same sprites for both, from a fixed seed.
std::vector<Sprite> makeSprites(s32 count) {
    // The seed is fixed, so equal counts give equal lists in every call, and the list of 10000 is
    // also the start of the list of 50000. The benchmarks, the pixel comparison and the call count
    // all rely on this to draw the same scene on both sides.
    std::vector<Sprite> sprites(static_cast<size_t>(count));
    u32 state = 12345u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator with a power of two modulus repeat after short periods,
        // and the remainder by 64 below would use only those. Dropping eight bits leaves a 24-bit
        // value with better low bits.
        return state >> 8;
    };
    for (Sprite& s : sprites) {
        // The remainder is at most 991, so the right edge ends at 1023 at the latest. With y
        // handled alike no sprite crosses the target's border, and clipping plays no part in the
        // timing. The order x, y, cell is part of the sequence: swapping the calls changes the
        // scene.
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
        const s32 cx = (cell % kAtlasSprites) * kSprite, cy = (cell / kAtlasSprites) * kSprite;
        // Each channel lands in 64 to 255, so no cell is dark against the black background. Cell 1
        // gives 101, 135, 177; cell 10 gives 242, 198, 234.
        const u32 r = 64 + static_cast<u32>(cell * 37) % 192, g = 64 + static_cast<u32>(cell * 71) % 192,
                  b = 64 + static_cast<u32>(cell * 113) % 192;
        for (s32 y = 0; y < kSprite; ++y)
            for (s32 x = 0; x < kSprite; ++x) {
                // Doubling the coordinate puts the centre between pixels 15 and 16 without
                // fractions: dx runs over the odd numbers from -31 to 31, and 961 is 31 squared.
                const s32 dx = x * 2 - 31, dy = y * 2 - 31, d2 = dx * dx + dy * dy;
                // Alpha falls with the squared distance. At x = 15, y = 15 d2 is 2 and alpha 255;
                // at x = 1, y = 15 d2 is 842 and alpha 32; at x = 0, y = 15 d2 is 962 and alpha 0.
                // The test also keeps the subtraction from going negative before the cast to
                // unsigned.
                const u32 alpha = d2 >= 961 ? 0u : static_cast<u32>(255 - d2 * 255 / 961);
                atlas->setPixel(static_cast<u32>(cx + x), static_cast<u32>(cy + y), color(alpha, r, g, b));
            }
    }
    return atlas;
}

// Filled by setUpEngine and used by each engine frame. The driver is a plain pointer that main
// drops by hand, after it has cleared the two texture handles.
struct EngineSide {
    WindowHandle window = kNoWindow;
    COpenGLDriver* driver = nullptr;
    RefHandle<IDriverTexture> texture;
    RefHandle<ImageTexture> atlas;
    Material material;
};

// Plain SDL pointers without an owner: main destroys them, the texture first and the window last.
struct PeerSide {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
};

// A benchmark function receives nothing but its State, so the set-up objects are reached through
// this one static instance.
EngineSide& engine() {
    static EngineSide side;
    return side;
}

PeerSide& peer() {
    static PeerSide side;
    return side;
}

// Returns false at the first step that fails and leaves what was made so far in engine(); main
// then exits. The pixel format is prepared before the window is created, and the window exists
// before the driver that draws into it.
bool setUpEngine(Image* atlas) {
    EngineSide& e = engine();
    WNDCLASSA wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "KyrOpenGLBench";
    (void)RegisterClassA(&wc);
    PIXELFORMATDESCRIPTOR pfd;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.cColorBits = 32;
    pfd.cDepthBits = 24;
    if (!platform::prepareWindowPixelFormat(pfd, 0)) return false;
    e.window = CreateWindowExA(0, "KyrOpenGLBench", "engine", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                               kNoWindow, 0, 0, nullptr);
    if (e.window == kNoWindow) return false;
    OpenGLDriverParameters parameters;
    parameters.screenSize = {kWidth, kHeight};
    parameters.bits = 32;
    parameters.window = e.window;
    e.driver = createOpenGLDriver(parameters, nullptr);
    if (!e.driver) return false;
    // Set before createTexture, so that it is in force when the atlas is uploaded.
    e.driver->setTextureFlag(kTextureMipMaps, false);
    // The handle takes over the reference createTexture returns, so no extra one is left to drop.
    e.texture = RefHandle<IDriverTexture>::adopt(e.driver->createTexture(atlas));
    e.atlas = makeRef<ImageTexture>(ResourceKey(), stringw("atlas"), e.texture.get());
    e.material.materialType = 24;
    e.material.lighting = false;
    e.material.layerCount = 1;
    e.material.layers[0].texture = e.atlas.get();
    // Goes with scale quality "0" on the peer, which is nearest sampling: at one texel per pixel
    // both sides should read the same texels.
    e.material.layers[0].bilinearFilter = false;
    return true;
}

bool setUpPeer(Image* atlas) {
    PeerSide& p = peer();
    // Hints have to be set before the object they govern: the driver and batching hints are read
    // when the renderer is created, the scale quality when the texture is.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    p.window = SDL_CreateWindow("peer", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    if (!p.window) return false;
    // Vertical sync is not requested, as it would tie the peer's frame rate to the display's
    // refresh.
    p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_ACCELERATED);
    if (!p.renderer) return false;
    // The surface borrows the atlas's pixels without copying them, so the image must stay alive
    // until the texture has been made from it. The pitch comes from the image, since its rows need
    // not be assumed tightly packed.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(atlas->getData(), kAtlasSide, kAtlasSide, 32,
                                                              static_cast<int>(atlas->getPitch()),
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    p.texture = SDL_CreateTextureFromSurface(p.renderer, surface);
    // Freed before the texture is tested, so the failing path does not leak it. This leaves the
    // borrowed pixels alone.
    SDL_FreeSurface(surface);
    if (!p.texture) return false;
    SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_BLEND);
    return true;
}

// Leaves the scene open: the caller can wait for the pixels or read them back before it calls
// endScene.
void drawEngineFrame(const std::vector<Sprite>& sprites) {
    EngineSide& e = engine();
    const NativeHandles& handles = e.driver->getNativeHandles();
    // The peer's renderer has its own context; this one comes back first.
    wglMakeCurrent(static_cast<DeviceContext>(reinterpret_cast<uintptr_t>(handles.words[0])),
                   static_cast<GLContextHandle>(reinterpret_cast<uintptr_t>(handles.words[1])));
    e.driver->beginScene(true, true, color(0xFF000000u));
    e.driver->apply2DRenderStates();
    QuadBatch* batch = e.driver->getQuadBatch();
    batch->begin();
    // One cell is 0.125 of the atlas. Cell 10 is column 2, row 1, so u is 0.25 and v 0.125, the
    // same place as the peer's source rectangle at 64, 32.
    const f32 step = 1.0f / kAtlasSprites;
    for (const Sprite& s : sprites) {
        const f32 u = static_cast<f32>(s.cell % kAtlasSprites) * step;
        const f32 v = static_cast<f32>(s.cell / kAtlasSprites) * step;
        const f32 x = static_cast<f32>(s.x), y = static_cast<f32>(s.y);
        // Corners run top left, top right, bottom right, bottom left; the texture coordinates must
        // keep the same order or the sprite comes out turned or mirrored.
        const vector2d corners[4] = {{x, y}, {x + kSprite, y}, {x + kSprite, y + kSprite}, {x, y + kSprite}};
        const vector2d tcoords[4] = {{u, v}, {u + step, v}, {u + step, v + step}, {u, v + step}};
        batch->addQuad(&e.material, corners, tcoords, 0.0f, color(0xFFFFFFFFu));
    }
    batch->end();
}

// With batching on, SDL_RenderCopy only queues. The caller makes the queue reach OpenGL by a
// flush, a present or a read of the pixels.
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
        // Waiting for the pixels makes the time the frame's, not the queue's.
        glFinish();
        engine().driver->endScene();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void spritesPeer(benchmark::State& state) {
    const std::vector<Sprite> sprites = makeSprites(static_cast<s32>(state.range(0)));
    for (auto _ : state) {
        drawPeerFrame(sprites);
        // Without the flush glFinish would return with the copies still in SDL's queue, and the
        // wait would not cover them.
        SDL_RenderFlush(peer().renderer);
        glFinish();
        SDL_RenderPresent(peer().renderer);
    }
    // kIsRate divides the iterations by the elapsed time, and one iteration is one frame.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Real time is needed because llvmpipe rasterizes on threads of its own, whose work the calling
// thread's CPU time would miss. main looks results up by this name and the argument, so they have
// to change together.
BENCHMARK(spritesEngine)
    ->Name("sprites/engine")
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(kRepetitions);
// Arguments, minimum time and repetitions match the engine's, so that main can pair the k-th runs
// of both sides.
BENCHMARK(spritesPeer)
    ->Name("sprites/peer")
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(kRepetitions);

// Draws one frame of each and compares them pixel by pixel.
void comparePictures(s32 count) {
    const std::vector<Sprite> sprites = makeSprites(count);
    drawEngineFrame(sprites);
    // Taken while the scene is still open, before the peer draws its frame.
    RefHandle<Image> ours = RefHandle<Image>::adopt(engine().driver->takeScreenshot());
    drawPeerFrame(sprites);
    std::vector<u32> theirs(static_cast<size_t>(kWidth) * kHeight);
    // SDL flushes its queue before reading, so no explicit flush is needed here. A pitch of kWidth
    // * 4 packs the rows without gaps, as the index into theirs below expects.
    if (!ours || SDL_RenderReadPixels(peer().renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, theirs.data(), kWidth * 4) != 0) {
        std::printf("  %d sprites: pixels could not be read\n", count);
        return;
    }
    u32 differing = 0;
    s32 largest = 0;
    for (s32 y = 0; y < kHeight; ++y)
        for (s32 x = 0; x < kWidth; ++x) {
            const u32 a = ours->getPixel(static_cast<u32>(x), static_cast<u32>(y)).value;
            const u32 b = theirs[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
            s32 d = 0;
            // Shifts 0, 8 and 16 cover blue, green and red; alpha is left out. For 0xFF102030
            // against 0xFF102433 the channels differ by 3, 4 and 0, so d is 4 and the pixel counts
            // as differing.
            for (u32 shift = 0; shift < 24; shift += 8)
                d = std::max(d, std::abs(static_cast<s32>((a >> shift) & 0xFF) - static_cast<s32>((b >> shift) & 0xFF)));
            largest = std::max(largest, d);
            if (d > 2) ++differing;
        }
    std::printf("  %d sprites: %u of %d pixels differ by more than 2 per channel (largest difference %d)\n", count,
                differing, kWidth * kHeight, largest);
}

// With the call counter loaded (bench/gl_call_counter: LD_PRELOAD and
// SDL_OPENGL_LIBRARY both naming it), the OpenGL calls of a frame of each
// side, by kind.
void countCalls(s32 count) {
    using Counts = int (*)(unsigned long long*, int);
    // Looked up at run time, so the benchmark links and runs without the counter library.
    void* symbol = dlsym(RTLD_DEFAULT, "kyr_gl_call_counts");
    if (!symbol) {
        // main calls this once per sprite count; the test keeps the hint from being printed twice.
        if (count == 10000)
            std::printf("\nOpenGL calls per frame: not counted (run with LD_PRELOAD and SDL_OPENGL_LIBRARY naming "
                        "libkyr_gl_call_counter.so)\n");
        return;
    }
    Counts counts = nullptr;
    // Copies the address instead of casting, since C++ does not guarantee a conversion from an
    // object pointer to a function pointer.
    std::memcpy(&counts, &symbol, sizeof counts);
    // The position in this list is the index into the counter's array, so order and length must
    // agree with the counter and with kKinds.
    static const char* const kinds[] = {"draw calls", "clears", "enable/disable", "client states", "array pointers",
                                        "blend", "texture binds", "texture/env parameters", "texture uploads",
                                        "frame copies/reads", "matrices", "queries (glGet*)", "other states"};
    constexpr int kKinds = 13;
    constexpr int kFrames = 10;
    const std::vector<Sprite> sprites = makeSprites(count);
    unsigned long long before[kKinds] = {}, engineCalls[kKinds] = {}, peerCalls[kKinds] = {};
    // The counts are running totals, so each side is measured as the difference between a reading
    // before and one after its frames. Each frame ends with the same calls as in the timed loops.
    for (int side = 0; side < 2; ++side) {
        (void)counts(before, kKinds);
        for (int i = 0; i < kFrames; ++i) {
            if (side == 0) {
                drawEngineFrame(sprites);
                glFinish();
                engine().driver->endScene();
            } else {
                drawPeerFrame(sprites);
                SDL_RenderFlush(peer().renderer);
                glFinish();
                SDL_RenderPresent(peer().renderer);
            }
        }
        unsigned long long after[kKinds] = {};
        (void)counts(after, kKinds);
        // Whole-number division drops remainders: 25 calls over ten frames show as 2, and a kind
        // called fewer than ten times in all shows as 0.
        for (int k = 0; k < kKinds; ++k) (side == 0 ? engineCalls : peerCalls)[k] = (after[k] - before[k]) / kFrames;
    }
    std::printf("\nOpenGL calls per frame, %d sprites:   engine   SDL2\n", count);
    for (int k = 0; k < kKinds; ++k)
        std::printf("  %-24s %8llu %6llu\n", kinds[k], engineCalls[k], peerCalls[k]);
}

}  // namespace
}  // namespace kyr

int main(int argc, char** argv) {
    // Read by llvmpipe when the first context is made: fixed before that.
    setenv("LP_NUM_THREADS", "6", 0);
    kyr::bench::initializeInterleaved(&argc, argv);
    kyr::getLogger()->setSink([](kyr::s32, std::string_view) {});
    kyr::platform::setHeadlessWindows(false);
    kyr::RefHandle<kyr::Image> atlas = kyr::makeAtlas();
    // The engine goes first, and the peer is not tried if it fails. The peer's context is the last
    // one made, so the renderer string read below comes from it.
    if (!kyr::setUpEngine(atlas.get()) || !kyr::setUpPeer(atlas.get())) {
        std::fprintf(stderr, "No display or no OpenGL context: run this under Xvfb.\n");
        return 1;
    }
    SDL_version sdl;
    SDL_GetVersion(&sdl);
    SDL_RendererInfo info{};
    (void)SDL_GetRendererInfo(kyr::peer().renderer, &info);
    // glGetString gives null on failure, hence the "?" when printing.
    const char* glRenderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("peer: SDL %d.%d.%d renderer \"%s\" (SDL_RenderCopy, batching on); OpenGL renderer %s;\n"
                "LP_NUM_THREADS=%s; %d x %d target, %d x %d sprites from one %d x %d atlas, 10000 and 50000 a frame\n\n",
                sdl.major, sdl.minor, sdl.patch, info.name ? info.name : "?", glRenderer ? glRenderer : "?",
                std::getenv("LP_NUM_THREADS"), kyr::kWidth, kyr::kHeight, kyr::kSprite, kyr::kSprite,
                kyr::kAtlasSide, kyr::kAtlasSide);
    kyr::bench::RatioReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nframes per second, engine / SDL2 renderer, fastest repetitions (goal: at least 1.0; above 1: the "
                "engine is faster; %s):\n",
                kyr::bench::loadText().c_str());
    for (const char* count : {"10000", "50000"}) {
        const std::optional<double> timeRatio =
            reporter.ratio(std::string("sprites/engine/") + count,
                           std::string("sprites/peer/") + count);
        // The reporter's ratio is engine time over peer time, so its inverse is the ratio of frame
        // rates: 8 ms against 10 ms is 0.8, printed as 1.250.
        if (timeRatio && *timeRatio > 0) std::printf("  %s sprites: %.3f\n", count, 1.0 / *timeRatio);
    }
    std::printf("\neach repetition's frame rate ratio, the k-th engine run over the k-th peer run (%s):\n",
                kyr::bench::loadText().c_str());
    for (const char* count : {"10000", "50000"}) {
        const std::vector<double>& ours = reporter.repetitions(std::string("sprites/engine/") + count);
        const std::vector<double>& theirs = reporter.repetitions(std::string("sprites/peer/") + count);
        std::vector<double> ratios;
        // Pairs runs by position and stops at the shorter list. These are times, so the peer's
        // goes on top to give a frame rate ratio.
        for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
            if (ours[i] > 0) ratios.push_back(theirs[i] / ours[i]);
        if (ratios.empty()) continue;
        std::printf("  %s sprites:", count);
        for (double r : ratios) std::printf(" %.3f", r);
        std::vector<double> sorted = ratios;
        std::sort(sorted.begin(), sorted.end());
        // The median is the element at half the size: of ten sorted ratios it is the sixth, the
        // upper of the two middle ones.
        std::printf("  (lowest %.3f, median %.3f, %zu of %zu at least 1.0)\n", sorted.front(),
                    sorted[sorted.size() / 2],
                    static_cast<size_t>(std::count_if(ratios.begin(), ratios.end(), [](double r) { return r >= 1.0; })),
                    ratios.size());
    }
    std::printf("\npixel comparison of one frame of each:\n");
    kyr::comparePictures(10000);
    kyr::comparePictures(50000);
    kyr::countCalls(10000);
    kyr::countCalls(50000);
    // The handles live in a static object that outlasts main, so they are cleared here, while the
    // driver that made the texture still exists.
    kyr::engine().texture = nullptr;
    kyr::engine().atlas = nullptr;
    if (kyr::engine().driver) kyr::engine().driver->drop();
    // Destroying an SDL renderer also destroys its textures, so the texture has to go before it,
    // and the window after both.
    SDL_DestroyTexture(kyr::peer().texture);
    SDL_DestroyRenderer(kyr::peer().renderer);
    SDL_DestroyWindow(kyr::peer().window);
    benchmark::Shutdown();
    return 0;
}
