// Particles per frame: 10,000 live particles, twenty particle system nodes
// of a full pool each, aged, moved, recoloured and laid out into their
// meshes and drawn into the null driver, as one frame does. Prints the time
// per frame, its share of a 60 Hz frame, and its ratio to a plain loop that
// does the nodes' own per-particle work (and nothing else) on a copy of the
// same particles into bare vertex arrays: the nodes' overhead over the work
// itself.
//
// Two scenes: 0, particles recoloured by their per-second colour change (the
// path of a node without colour keys); 1, the node blending the emitter's
// three colour keys by age, as a node bound to that emitter does. Before the
// timing, both sides run the same frames from the same particles and the
// resulting particles and quads are compared, so that the peer is known to
// do the nodes' work.
#include "bench/bench_support.h"
#include "engine/core/random.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/particles/emitter_registry.h"
#include "engine/nodes/particles/particle_system_node.h"
#include "engine/video/null/null_driver.h"
#include "tests/support/recording_driver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kyr;

constexpr u32 kNodes = 20;
constexpr u32 kParticles = kNodes * kParticlePoolCapacity;
constexpr u32 kFrameMs = 16;
constexpr double kFrameBudgetSeconds = 1.0 / 60.0;
constexpr int kRepetitions = 10;

enum Variant : int { kColourChange = 0, kColourKeys = 1, kVariants = 2 };

// The machine's load average as /proc/loadavg gives it (the first three
// figures), or "?" when it cannot be read.
std::string loadAverage() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    if (!file) return "?";
    char text[128] = {};
    const size_t read = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    std::string line(text, read);
    size_t cut = 0;
    for (int field = 0; field < 3 && cut != std::string::npos; ++field) cut = line.find(' ', cut + (field ? 1 : 0));
    return cut == std::string::npos ? line : line.substr(0, cut);
}

array<color> colourKeys() {
    array<color> keys;
    for (u32 k : {0xFFFFFFFFu, 0xFFFF8000u, 0x00FF0000u}) keys.push_back(color(k));
    return keys;
}

struct Scene {
    RefHandle<test::MemoryTexture> driverTexture = makeRef<test::MemoryTexture>(Dimension2D{64, 64}, ColorFormat::A8R8G8B8);
    RefHandle<ImageTexture> image = makeRef<ImageTexture>(ResourceKey(), stringw(u"spark.png"), driverTexture.get());
    RefHandle<AtlasTexture> atlas = makeRef<AtlasTexture>(ResourceKey(), image.get(), rect(0.0f, 0.0f, 0.25f, 0.25f),
                                                          vector2d(0, 0), vector2d(0, 0));
    RefHandle<CNullDriver> driver = RefHandle<CNullDriver>::adopt(createNullDriver(nullptr, {1280, 720}, 32));
    std::vector<RefHandle<ParticleSystemNode>> nodes;

    // The same seed gives the same particles in every scene made. The timed
    // scenes' particles never die, so that the pools stay full; the check's
    // die within its frames, so that it also sees deaths and every key.
    static constexpr vector2d kEndless{1e9f, 1e9f};
    explicit Scene(Variant variant, vector2d lifetime = kEndless) {
        getServices().getRandomGenerator()->seed(2026);
        for (u32 n = 0; n < kNodes; ++n) {
            RefHandle<BaseEmitter> emitter = getEmitterTypeRegistry().create(u"PointEmitter", ResourceKey());
            // Everything drawn, nothing ever dying: the pool stays full.
            emitter->rateRange = vector2d(1e6f, 1e6f);
            emitter->lifetimeRange = lifetime;
            emitter->velocityXRange = vector2d(-40, 40);
            emitter->velocityYRange = vector2d(-60, 10);
            emitter->accelerationYRange = vector2d(5, 15);
            emitter->angleRange = vector2d(0, 360);
            emitter->angularVelocityRange = vector2d(-90, 90);
            emitter->scaleRange = vector2d(1.0f, 0.5f);
            emitter->fadeInRange = vector2d(0.0f, 200.0f);
            emitter->startColor = color(0xFFFFFFFFu);
            emitter->endColor = color(0x00FF0000u);
            emitter->setColorKeys(colourKeys());
            RefHandle<ParticleSystemNode> node = makeRef<ParticleSystemNode>(ResourceKey());
            node->setParticleTexture(atlas.get());
            node->setPosition({static_cast<f32>(60 * n), 360.0f, 0.0f});
            node->updateIfDirty();
            // A node bound to the emitter copies its keys; the emitter here
            // only fills the pool, so the keys are given as binding would.
            if (variant == kColourKeys) node->setColorKeys(emitter->getColorKeys());
            emitter->setTargetPool(&node->getParticles());
            (void)emitter->onTimer(30);
            emitter->setTargetPool(nullptr);
            nodes.push_back(node);
        }
        // The first frame lays out the meshes; both sides start after it.
        frame();
    }

    u32 live() const {
        u32 count = 0;
        for (const auto& node : nodes) count += node->getParticles().size();
        return count;
    }

    void frame() {
        (void)driver->beginScene(true, true, color(0xFF000000u));
        array<RenderItem> items;
        for (const auto& node : nodes) {
            (void)node->onTimer(kFrameMs);
            items.clear();
            node->collectRenderItems(items);
            for (const RenderItem& item : items) item.node->render(driver.get());
        }
        (void)driver->endScene();
    }
};

// The nodes' per-particle work with nothing around it: for each node's pool
// a vector of its particles and one of its quads' vertices, its tint, its
// colour keys and the size of its texture frame. Per particle: age, death
// (the last one takes the slot), motion, colour (keys by age, else the
// per-second change), fade-in or size rate, then the rotated quad in the
// node's tint. The draw is the count of triangles, which is all the null
// driver keeps of one.
struct PlainLoop {
    struct Pool {
        std::vector<Particle> particles;
        std::vector<QuadVertex> vertices;
        std::vector<color> keys;
        color tint;
        f32 width = 0.0f;
        f32 height = 0.0f;
    };
    std::vector<Pool> pools;
    u64 primitives = 0;

    explicit PlainLoop(const Scene& scene) {
        for (const auto& node : scene.nodes) {
            Pool pool;
            for (const Particle& p : node->getParticles()) pool.particles.push_back(p);
            for (const QuadVertex& v : node->getMesh()->vertices) pool.vertices.push_back(v);
            for (const color& key : node->getColorKeys()) pool.keys.push_back(key);
            pool.tint = node->getWorldColor();
            const AtlasTexture* texture = node->getDrawnTexture();
            const rect frame = texture->getTextureRectangle();
            const Dimension2D& size = texture->getImageTexture()->getDriverTexture()->getSize();
            pool.width = (frame.x2 - frame.x1) * static_cast<f32>(size.width);
            pool.height = (frame.y2 - frame.y1) * static_cast<f32>(size.height);
            pools.push_back(std::move(pool));
        }
    }

    void frame() {
        const f32 dt = static_cast<f32>(kFrameMs) * 0.001f;
        for (Pool& pool : pools) {
            std::vector<Particle>& particles = pool.particles;
            const u32 segments = pool.keys.size() > 1 ? static_cast<u32>(pool.keys.size()) - 1 : 0;
            const f32 segmentLength = segments > 0 ? 1.0f / static_cast<f32>(segments) : 0.0f;
            for (size_t i = 0; i < particles.size();) {
                Particle& p = particles[i];
                p.age += kFrameMs;
                if (p.age >= p.lifetime) {
                    if (i + 1 != particles.size()) p = particles.back();
                    particles.pop_back();
                    continue;
                }
                p.velocityX += p.accelerationX * dt;
                p.velocityY += p.accelerationY * dt;
                p.x += p.velocityX * dt;
                p.y += p.velocityY * dt;
                p.angularVelocity += p.angularAcceleration * dt;
                p.angle += p.angularVelocity * dt;
                if (segments > 0) {
                    const f32 u = static_cast<f32>(p.age) / static_cast<f32>(p.lifetime);
                    const f32 k = std::floor(u / segmentLength);
                    if (k >= 0.0f && k < static_cast<f32>(segments)) {
                        const u32 index = static_cast<u32>(k);
                        const f32 f = (u - k * segmentLength) * static_cast<f32>(segments);
                        p.colour = colorf(pool.keys[index + 1].getInterpolated(pool.keys[index], f));
                    }
                } else {
                    p.colour.R += p.colourChange.R * dt;
                    p.colour.G += p.colourChange.G * dt;
                    p.colour.B += p.colourChange.B * dt;
                    p.colour.A += p.colourChange.A * dt;
                }
                if (p.fadeInLeft > 0.0f && p.fadeInTotal > 0.0f) {
                    p.size = (1.0f - p.fadeInLeft / p.fadeInTotal) * p.startSize;
                    p.fadeInLeft -= static_cast<f32>(kFrameMs);
                    if (p.fadeInLeft <= 0.0f) p.size = p.startSize;
                } else {
                    p.size += p.sizeRate * dt;
                }
                const f32 hx = p.size * 0.5f * pool.width, hy = p.size * 0.5f * pool.height;
                const s32 degrees = wholeDegrees(p.angle);
                const vector2d A = rotateByDegrees(vector2d(-hx, -hy), degrees);
                const vector2d B = rotateByDegrees(vector2d(hx, -hy), degrees);
                const color c = p.colour.toColor().modulate(pool.tint);
                QuadVertex* v = &pool.vertices[i * 4];
                v[0].pos.X = p.x + A.X;
                v[0].pos.Y = p.y + A.Y;
                v[1].pos.X = p.x + B.X;
                v[1].pos.Y = p.y + B.Y;
                v[2].pos.X = p.x - A.X;
                v[2].pos.Y = p.y - A.Y;
                v[3].pos.X = p.x - B.X;
                v[3].pos.Y = p.y - B.Y;
                for (u32 j = 0; j < 4; ++j) v[j].colour = c;
                ++i;
            }
            primitives += 2 * particles.size();
            benchmark::DoNotOptimize(pool.vertices.data());
        }
        benchmark::DoNotOptimize(primitives);
    }
};

// The largest difference between a node's state and the peer's, relative to
// the size of the value; colours count whole steps of a channel.
struct Difference {
    u32 particles = 0;  // counted on the nodes' side
    u32 countMismatches = 0;
    u32 ageMismatches = 0;
    u32 colourMismatches = 0;  // packed vertex colours that differ
    double position = 0.0;
    double colour = 0.0;
    double other = 0.0;  // velocities, angle, size

    [[nodiscard]] bool within(double tolerance) const {
        return countMismatches == 0 && ageMismatches == 0 && colourMismatches == 0 && position <= tolerance &&
               colour <= tolerance && other <= tolerance;
    }
};

double relative(f32 a, f32 b) {
    const double scale = std::max(1.0, std::max(std::fabs(static_cast<double>(a)), std::fabs(static_cast<double>(b))));
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) / scale;
}

Difference compare(const Scene& scene, const PlainLoop& loop) {
    Difference d;
    for (size_t n = 0; n < scene.nodes.size(); ++n) {
        const ParticlePool& mine = scene.nodes[n]->getParticles();
        const PlainLoop::Pool& peer = loop.pools[n];
        d.particles += mine.size();
        if (mine.size() != peer.particles.size()) {
            ++d.countMismatches;
            continue;
        }
        for (u32 i = 0; i < mine.size(); ++i) {
            const Particle& a = mine[i];
            const Particle& b = peer.particles[i];
            if (a.age != b.age || a.lifetime != b.lifetime) ++d.ageMismatches;
            d.position = std::max({d.position, relative(a.x, b.x), relative(a.y, b.y)});
            d.colour = std::max({d.colour, relative(a.colour.R, b.colour.R), relative(a.colour.G, b.colour.G),
                                 relative(a.colour.B, b.colour.B), relative(a.colour.A, b.colour.A)});
            d.other = std::max({d.other, relative(a.velocityX, b.velocityX), relative(a.velocityY, b.velocityY),
                                relative(a.angle, b.angle), relative(a.size, b.size)});
        }
        const array<QuadVertex>& quads = scene.nodes[n]->getMesh()->vertices;
        for (u32 v = 0; v < 4 * mine.size() && v < peer.vertices.size(); ++v) {
            d.position = std::max({d.position, relative(quads[v].pos.X, peer.vertices[v].pos.X),
                                   relative(quads[v].pos.Y, peer.vertices[v].pos.Y)});
            if (!(quads[v].colour == peer.vertices[v].colour)) ++d.colourMismatches;
        }
    }
    return d;
}

const char* variantName(int variant) { return variant == kColourKeys ? "colour keys" : "colour change"; }

// Both sides from one scene's particles, the same frames each; false when
// they part.
bool checkPeer(Variant variant) {
    constexpr int kFrames = 60;
    Scene scene(variant, vector2d(300.0f, 1500.0f));
    const u32 before = scene.live();
    PlainLoop loop(scene);
    for (int f = 0; f < kFrames; ++f) {
        scene.frame();
        loop.frame();
    }
    const Difference d = compare(scene, loop);
    constexpr double kTolerance = 1e-5;
    const bool same = d.within(kTolerance);
    std::printf("peer check (%s, %d frames, %u of %u particles still live): %s; largest relative difference: position %.1e, "
                "colour %.1e, motion/size %.1e; pools of another size %u, ages %u, vertex colours %u\n",
                variantName(variant), kFrames, d.particles, before, same ? "same state" : "STATES DIFFER", d.position,
                d.colour, d.other, d.countMismatches, d.ageMismatches, d.colourMismatches);
    return same;
}

// One engine scene and one peer per variant, the peer copied from its own
// scene made from the same seed, both before either side's first timed frame.
struct Sides {
    Scene scene;
    Scene peerSource;
    PlainLoop loop;
    explicit Sides(Variant variant) : scene(variant), peerSource(variant), loop(peerSource) {}
};

Sides& sides(int variant) {
    static std::unique_ptr<Sides> made[kVariants];
    if (!made[variant]) made[variant] = std::make_unique<Sides>(static_cast<Variant>(variant));
    return *made[variant];
}

void BM_Nodes(benchmark::State& state) {
    Sides& s = sides(static_cast<int>(state.range(0)));
    if (s.scene.live() != kParticles) {
        state.SkipWithError("the pools did not fill");
        return;
    }
    for (auto _ : state) s.scene.frame();
    state.counters["particles"] = s.scene.live();
    state.counters["primitives/frame"] = s.scene.driver->getDrawnPrimitiveCount(kPrimitivesLastFrame);
}
BENCHMARK(BM_Nodes)->Name("particles/nodes")->Arg(kColourChange)->Arg(kColourKeys)->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

void BM_PlainLoop(benchmark::State& state) {
    Sides& s = sides(static_cast<int>(state.range(0)));
    for (auto _ : state) s.loop.frame();
    u32 live = 0;
    for (const auto& pool : s.loop.pools) live += static_cast<u32>(pool.particles.size());
    state.counters["particles"] = live;
}
BENCHMARK(BM_PlainLoop)->Name("particles/plain")->Arg(kColourChange)->Arg(kColourKeys)->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    kyr::bench::fixMallocThresholds();
    kyr::bench::initializeInterleaved(&argc, argv);
    std::printf("load average before: %s\n", loadAverage().c_str());
    bool same = true;
    for (int v = 0; v < kVariants; ++v) same = checkPeer(static_cast<Variant>(v)) && same;
    kyr::bench::RatioReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string load = loadAverage();
    std::printf("\nload average after: %s; fastest of %d interleaved repetitions, one thread on each side\n",
                load.c_str(), kRepetitions);
    for (int v = 0; v < kVariants; ++v) {
        char nodesName[32];
        char plainName[32];
        std::snprintf(nodesName, sizeof nodesName, "particles/nodes/%d", v);
        std::snprintf(plainName, sizeof plainName, "particles/plain/%d", v);
        const std::optional<double> nodes = reporter.time(nodesName);
        const std::optional<double> ratio = reporter.ratio(nodesName, plainName);
        if (nodes) {
            std::printf("%s, 10,000 particles: %.3f ms per frame, %.3f of a 60 Hz frame (load %s)\n",
                        variantName(v), *nodes, *nodes * 1e-3 / kFrameBudgetSeconds, load.c_str());
        }
        if (ratio) {
            std::printf("%s: particle nodes / plain loop doing the nodes' work: %.2f%s (load %s)\n", variantName(v),
                        *ratio, same ? "" : " (peer state differs: not comparable)", load.c_str());
        }
    }
    benchmark::Shutdown();
    return same ? 0 : 1;
}
