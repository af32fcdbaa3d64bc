// 2D submission and pixel copies. Quads: the batch into the null driver
// against a plain sprite batcher doing the same work (each quad's material
// compared with the run's, its four vertices and six indices written into
// buffers a driver could upload, one draw call a run). Blits: the engine's
// blitter against SDL2's converting surface blit between the same formats
// (SDL_BlitSurface, blending off). Prints each time's ratio to its peer
// (below 1 means faster) from the fastest of interleaved repetitions.
#include "bench/bench_support.h"
#include "engine/core/logger.h"
#include "engine/video/image/blitter.h"
#include "engine/video/image/image.h"
#include "engine/video/null/null_driver.h"
#include "engine/video/quad_batch.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kyr {
namespace {

RefHandle<CNullDriver> makeDriver() {
    return RefHandle<CNullDriver>::adopt(createNullDriver(nullptr, {1024, 768}, 32));
}

std::vector<QuadRecord> makeQuads(const Material& a, const Material& b, u32 count, u32 runLength) {
    std::vector<QuadRecord> quads(count);
    for (u32 i = 0; i < count; ++i) {
        quads[i].material = (i / runLength) % 2 ? &b : &a;
        for (u32 c = 0; c < 4; ++c) {
            quads[i].vertices[c].pos = vector3d(static_cast<f32>(i % 1024), static_cast<f32>(c), 1.0f);
            quads[i].vertices[c].colour = color(0xFFFFFFFFu);
        }
    }
    return quads;
}

// A null driver and one frame's quads. Arg 0: quads per frame; arg 1: quads
// in a row with the same material (of two that take turns).
struct QuadFrame {
    explicit QuadFrame(const benchmark::State& state) {
        a.materialType = 24;
        b.materialType = 25;
        quads = makeQuads(a, b, static_cast<u32>(state.range(0)), static_cast<u32>(state.range(1)));
    }
    // The quads point at the materials.
    QuadFrame(const QuadFrame&) = delete;
    QuadFrame& operator=(const QuadFrame&) = delete;

    RefHandle<CNullDriver> driver = makeDriver();
    Material a;
    Material b;
    std::vector<QuadRecord> quads;
};

void quadsBatched(benchmark::State& state) {
    const QuadFrame frame(state);
    QuadBatch* batch = frame.driver->getQuadBatch();
    for (auto _ : state) {
        batch->begin();
        for (const QuadRecord& q : frame.quads) batch->addQuad(q);
        batch->end();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The peer: a sprite batcher as one is usually written, with buffers as
// long as 16-bit indices reach; the frames here (10,000 quads) fit them, so
// it draws what the engine's growing batch draws.
class PeerBatcher {
public:
    explicit PeerBatcher(IGraphicsDriver* driver)
        : driver_(driver),
          vertices_(QuadBatch::kQuadIndices16 * 4),
          indices_(QuadBatch::kQuadIndices16 * 6) {}

    void add(const QuadRecord& q) {
        if (quads_ > 0 && (*q.material != material_ || (quads_ + 1) * 4 > vertices_.size() ||
                           (quads_ + 1) * 6 > indices_.size())) {
            flush();
        }
        if (quads_ == 0) material_ = *q.material;
        const u16 base = static_cast<u16>(quads_ * 4);
        std::memcpy(&vertices_[quads_ * 4], q.vertices, sizeof(q.vertices));
        u16* out = &indices_[quads_ * 6];
        out[0] = base;
        out[1] = static_cast<u16>(base + 1);
        out[2] = static_cast<u16>(base + 2);
        out[3] = base;
        out[4] = static_cast<u16>(base + 2);
        out[5] = static_cast<u16>(base + 3);
        ++quads_;
    }

    void flush() {
        if (quads_ == 0) return;
        driver_->setMaterial(material_);
        driver_->drawPrimitives(vertices_.data(), quads_ * 4, indices_.data(), quads_ * 2, VertexType::Standard,
                                IndexType::Bits16, PrimitiveType::Triangles);
        quads_ = 0;
    }

private:
    IGraphicsDriver* driver_;
    Material material_;
    std::vector<DriverVertex> vertices_;
    std::vector<u16> indices_;
    u32 quads_ = 0;
};

void quadsPeer(benchmark::State& state) {
    const QuadFrame frame(state);
    PeerBatcher batcher(frame.driver.get());
    for (auto _ : state) {
        for (const QuadRecord& q : frame.quads) batcher.add(q);
        batcher.flush();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(quadsBatched)->Name("quads/engine")->Args({10000, 10000})->Args({10000, 16})->Args({10000, 1})->Repetitions(5);
BENCHMARK(quadsPeer)->Name("quads/peer")->Args({10000, 10000})->Args({10000, 16})->Args({10000, 1})->Repetitions(5);

constexpr u32 kBlitSize = 512;

RefHandle<Image> makeSource(ColorFormat format) {
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), format, Dimension2D{kBlitSize, kBlitSize});
    for (u32 y = 0; y < kBlitSize; ++y)
        for (u32 x = 0; x < kBlitSize; ++x) image->setPixel(x, y, color(0x80000000u | (x * 977 + y * 131)));
    return image;
}

// Arg 0: source format; arg 1: destination format.
void blitRows(benchmark::State& state) {
    RefHandle<Image> source = makeSource(static_cast<ColorFormat>(state.range(0)));
    RefHandle<Image> target = makeRef<Image>(ResourceKey(), static_cast<ColorFormat>(state.range(1)),
                                             Dimension2D{kBlitSize, kBlitSize});
    for (auto _ : state) {
        const bool drawn = blit(BlitOperation::Copy, target.get(), nullptr, nullptr, source.get(), nullptr, 0);
        benchmark::DoNotOptimize(drawn);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlitSize * kBlitSize);
}

// The SDL pixel format laid out in memory as the engine's colour format is.
Uint32 sdlFormatOf(ColorFormat format) {
    switch (format) {
        case ColorFormat::A1R5G5B5: return SDL_PIXELFORMAT_ARGB1555;
        case ColorFormat::A4R4G4B4: return SDL_PIXELFORMAT_ARGB4444;
        case ColorFormat::R5G6B5: return SDL_PIXELFORMAT_RGB565;
        case ColorFormat::R8G8B8: return SDL_PIXELFORMAT_RGB24;
        case ColorFormat::A8R8G8B8: return SDL_PIXELFORMAT_ARGB8888;
    }
    return SDL_PIXELFORMAT_UNKNOWN;
}

SDL_Surface* surfaceOver(Image* image) {
    const Uint32 format = sdlFormatOf(image->getColorFormat());
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        image->getData(), static_cast<int>(image->getWidth()), static_cast<int>(image->getHeight()),
        SDL_BITSPERPIXEL(format), static_cast<int>(image->getPitch()), format);
    if (surface) SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
    return surface;
}

void blitPeer(benchmark::State& state) {
    RefHandle<Image> source = makeSource(static_cast<ColorFormat>(state.range(0)));
    RefHandle<Image> target = makeRef<Image>(ResourceKey(), static_cast<ColorFormat>(state.range(1)),
                                             Dimension2D{kBlitSize, kBlitSize});
    SDL_Surface* from = surfaceOver(source.get());
    SDL_Surface* to = surfaceOver(target.get());
    if (!from || !to) {
        state.SkipWithError("SDL could not make the surfaces");
    } else {
        for (auto _ : state) {
            const int result = SDL_BlitSurface(from, nullptr, to, nullptr);
            benchmark::DoNotOptimize(result);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlitSize * kBlitSize);
    }
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
}

// Pairs the blitter has a row for.
void blitPairs(benchmark::internal::Benchmark* b) {
    const std::pair<ColorFormat, ColorFormat> pairs[] = {
        {ColorFormat::A8R8G8B8, ColorFormat::A8R8G8B8}, {ColorFormat::R8G8B8, ColorFormat::A8R8G8B8},
        {ColorFormat::A8R8G8B8, ColorFormat::R8G8B8},   {ColorFormat::A8R8G8B8, ColorFormat::A1R5G5B5},
        {ColorFormat::A1R5G5B5, ColorFormat::A8R8G8B8}, {ColorFormat::R8G8B8, ColorFormat::R5G6B5},
        {ColorFormat::A8R8G8B8, ColorFormat::A4R4G4B4}, {ColorFormat::A4R4G4B4, ColorFormat::A8R8G8B8},
    };
    for (const auto& [from, to] : pairs) b->Args({static_cast<int64_t>(from), static_cast<int64_t>(to)});
}

BENCHMARK(blitRows)->Name("blit/engine")->Apply(blitPairs)->Repetitions(5);
BENCHMARK(blitPeer)->Name("blit/peer")->Apply(blitPairs)->Repetitions(5);

}  // namespace
}  // namespace kyr

int main(int argc, char** argv) {
    kyr::bench::initializeInterleaved(&argc, argv);
    // Every driver made announces itself; keep the table readable.
    kyr::getLogger()->setSink([](kyr::s32, std::string_view) {});
    SDL_version sdl;
    SDL_GetVersion(&sdl);
    std::printf("peers: quads, a plain sprite batcher into the same null driver (10000 quads a frame, runs of\n"
                "10000, 16 and 1 quads of one material); blits, SDL %d.%d.%d SDL_BlitSurface without blending on\n"
                "%u x %u pictures (arguments: source and target colour format codes); one thread; fastest of 5\n"
                "repetitions\n\n",
                sdl.major, sdl.minor, sdl.patch, kyr::kBlitSize, kyr::kBlitSize);
    kyr::bench::RatioReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nengine / peer time ratio (below 1: the engine is faster):\n");
    reporter.printPairedRatios("engine", "peer", true, 28, 3);
    benchmark::Shutdown();
    return 0;
}
