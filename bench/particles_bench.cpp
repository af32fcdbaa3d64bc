// Particles per frame: 10,000 live particles, twenty particle system nodes
// of a full pool each, aged, moved, recoloured and laid out into their
// meshes and drawn into the null driver, as one frame does. Prints the time
// per frame, its share of a 60 Hz frame, and its ratio to a plain loop over
// the same particles that does the same arithmetic into a bare vertex array
// (the node's overhead over the work itself).
#include "engine/core/random.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/particles/emitter_registry.h"
#include "engine/nodes/particles/particle_system_node.h"
#include "engine/video/null/null_driver.h"
#include "tests/support/recording_driver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace kyr;

constexpr u32 kNodes = 20;
constexpr u32 kParticles = kNodes * kParticlePoolCapacity;
constexpr u32 kFrameMs = 16;
constexpr double kFrameBudgetSeconds = 1.0 / 60.0;

struct Scene {
    RefHandle<test::MemoryTexture> driverTexture = makeRef<test::MemoryTexture>(Dimension2D{64, 64}, ColorFormat::A8R8G8B8);
    RefHandle<ImageTexture> image = makeRef<ImageTexture>(ResourceKey(), stringw(u"spark.png"), driverTexture.get());
    RefHandle<AtlasTexture> atlas = makeRef<AtlasTexture>(ResourceKey(), image.get(), rect(0.0f, 0.0f, 0.25f, 0.25f),
                                                          vector2d(0, 0), vector2d(0, 0));
    RefHandle<CNullDriver> driver = RefHandle<CNullDriver>::adopt(createNullDriver(nullptr, {1280, 720}, 32));
    std::vector<RefHandle<ParticleSystemNode>> nodes;

    Scene() {
        getServices().getRandomGenerator()->seed(2026);
        for (u32 n = 0; n < kNodes; ++n) {
            RefHandle<BaseEmitter> emitter = getEmitterTypeRegistry().create(u"PointEmitter", ResourceKey());
            // Everything drawn, nothing ever dying: the pool stays full.
            emitter->rateRange = vector2d(1e6f, 1e6f);
            emitter->lifetimeRange = vector2d(1e9f, 1e9f);
            emitter->velocityXRange = vector2d(-40, 40);
            emitter->velocityYRange = vector2d(-60, 10);
            emitter->accelerationYRange = vector2d(5, 15);
            emitter->angleRange = vector2d(0, 360);
            emitter->angularVelocityRange = vector2d(-90, 90);
            emitter->scaleRange = vector2d(1.0f, 0.5f);
            array<color> keys;
            for (u32 k : {0xFFFFFFFFu, 0xFFFF8000u, 0x00FF0000u}) keys.push_back(color(k));
            emitter->setColorKeys(keys);
            RefHandle<ParticleSystemNode> node = makeRef<ParticleSystemNode>(ResourceKey());
            node->setParticleTexture(atlas.get());
            node->setPosition({static_cast<f32>(60 * n), 360.0f, 0.0f});
            node->updateIfDirty();
            emitter->setTargetPool(&node->getParticles());
            (void)emitter->onTimer(30);
            emitter->setTargetPool(nullptr);
            nodes.push_back(node);
        }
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

// The same particles and the same arithmetic with nothing around them: a
// vector of particles, one of vertices.
struct PlainLoop {
    std::vector<Particle> particles;
    std::vector<QuadVertex> vertices;
    f32 width = 16.0f;
    f32 height = 16.0f;

    explicit PlainLoop(const Scene& scene) {
        for (const auto& node : scene.nodes) {
            for (const Particle& p : node->getParticles()) particles.push_back(p);
        }
        vertices.resize(particles.size() * 4);
    }

    void frame() {
        const f32 dt = static_cast<f32>(kFrameMs) * 0.001f;
        const color keys[3] = {color(0xFFFFFFFFu), color(0xFFFF8000u), color(0x00FF0000u)};
        for (size_t i = 0; i < particles.size(); ++i) {
            Particle& p = particles[i];
            p.age += kFrameMs;
            p.velocityX += p.accelerationX * dt;
            p.velocityY += p.accelerationY * dt;
            p.x += p.velocityX * dt;
            p.y += p.velocityY * dt;
            p.angularVelocity += p.angularAcceleration * dt;
            p.angle += p.angularVelocity * dt;
            const f32 u = static_cast<f32>(p.age) / static_cast<f32>(p.lifetime);
            const u32 k = static_cast<u32>(u * 2.0f);
            if (k < 2) p.colour = colorf(keys[k].getInterpolated(keys[k + 1], u * 2.0f - static_cast<f32>(k)));
            p.size += p.sizeRate * dt;
            const f32 hx = p.size * 0.5f * width, hy = p.size * 0.5f * height;
            const s32 a = wholeDegrees(p.angle);
            const vector2d A = rotateByDegrees(vector2d(-hx, -hy), a);
            const vector2d B = rotateByDegrees(vector2d(hx, -hy), a);
            const color c = p.colour.toColor();
            QuadVertex* v = &vertices[i * 4];
            v[0].pos = vector3d(p.x + A.X, p.y + A.Y, 0.0f);
            v[1].pos = vector3d(p.x + B.X, p.y + B.Y, 0.0f);
            v[2].pos = vector3d(p.x - A.X, p.y - A.Y, 0.0f);
            v[3].pos = vector3d(p.x - B.X, p.y - B.Y, 0.0f);
            for (u32 j = 0; j < 4; ++j) v[j].colour = c;
        }
        benchmark::DoNotOptimize(vertices.data());
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

double secondsPerFrame = 0.0;
double secondsPerPlainFrame = 0.0;

void BM_TenThousandParticlesPerFrame(benchmark::State& state) {
    Scene& s = scene();
    if (s.live() != kParticles) {
        state.SkipWithError("the pools did not fill");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) s.frame();
    secondsPerFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    state.counters["particles"] = s.live();
    state.counters["primitives/frame"] = s.driver->getDrawnPrimitiveCount(kPrimitivesLastFrame);
}
BENCHMARK(BM_TenThousandParticlesPerFrame)->Unit(benchmark::kMillisecond);

void BM_PlainLoopOverTheSameParticles(benchmark::State& state) {
    PlainLoop loop(scene());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) loop.frame();
    secondsPerPlainFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(state.iterations());
    state.counters["particles"] = static_cast<double>(loop.particles.size());
}
BENCHMARK(BM_PlainLoopOverTheSameParticles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (secondsPerFrame > 0.0) {
        std::printf("10,000 particles: %.3f ms per frame, %.3f of a 60 Hz frame\n", secondsPerFrame * 1e3,
                    secondsPerFrame / kFrameBudgetSeconds);
    }
    if (secondsPerFrame > 0.0 && secondsPerPlainFrame > 0.0) {
        std::printf("particle nodes / plain loop over the same particles: %.2f\n", secondsPerFrame / secondsPerPlainFrame);
    }
    benchmark::Shutdown();
    return 0;
}
