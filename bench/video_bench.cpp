// 2D submission and pixel copies: quads per second through the batch into
// the null driver against drawing each quad by itself, and blits between
// the colour formats against a getPixel/setPixel loop. Prints each time's
// ratio to its peer (below 1 means faster).
#include "bench/bench_support.h"
#include "engine/core/logger.h"
#include "engine/video/image/blitter.h"
#include "engine/video/image/image.h"
#include "engine/video/null/null_driver.h"
#include "engine/video/quad_batch.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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

void quadsDirect(benchmark::State& state) {
    const QuadFrame frame(state);
    CNullDriver* driver = frame.driver.get();
    static const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    for (auto _ : state) {
        for (const QuadRecord& q : frame.quads) {
            driver->setMaterial(*q.material);
            driver->drawPrimitives(q.vertices, 4, indices, 2, VertexType::Standard,
                                   IndexType::Bits16, PrimitiveType::Triangles);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(quadsBatched)->Name("quads/engine")->Args({10000, 10000})->Args({10000, 16})->Args({10000, 1});
BENCHMARK(quadsDirect)->Name("quads/peer")->Args({10000, 10000})->Args({10000, 16})->Args({10000, 1});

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

void blitPixels(benchmark::State& state) {
    RefHandle<Image> source = makeSource(static_cast<ColorFormat>(state.range(0)));
    RefHandle<Image> target = makeRef<Image>(ResourceKey(), static_cast<ColorFormat>(state.range(1)),
                                             Dimension2D{kBlitSize, kBlitSize});
    for (auto _ : state) {
        for (u32 y = 0; y < kBlitSize; ++y)
            for (u32 x = 0; x < kBlitSize; ++x) target->setPixel(x, y, source->getPixel(x, y));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlitSize * kBlitSize);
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

BENCHMARK(blitRows)->Name("blit/engine")->Apply(blitPairs);
BENCHMARK(blitPixels)->Name("blit/peer")->Apply(blitPairs);

}  // namespace
}  // namespace kyr

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Every driver made announces itself; keep the table readable.
    kyr::getLogger()->setSink([](kyr::s32, std::string_view) {});
    kyr::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nengine / peer time ratio (peer: quads drawn one by one, pixels copied by getPixel/setPixel):\n");
    reporter.printPairedRatios("engine", "peer", true, 28, 3);
    benchmark::Shutdown();
    return 0;
}
