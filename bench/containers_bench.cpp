// Engine array and map against the standard vector and map: appends, map
// inserts and map lookups. Prints the time of each engine container as a
// ratio to its standard peer (above 1 means slower).
#include "bench/bench_support.h"
#include "engine/core/array.h"
#include "engine/core/map.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

namespace {

using kyr::u32;

// Runs the same operation on an engine container and its standard peer, with the same sizes and,
// for the maps, the same keys in the same order, since the generator starts from a fixed seed.
// Keys are made before the timed loops. The append and insert loops build a new container per
// iteration, so growth and destruction are timed; the find loops time lookups in a map filled
// beforehand. The benchmark names carry the pairing that main prints.
std::vector<u32> shuffledKeys(u32 n) {
    std::vector<u32> keys(n);
    u32 x = 2463534242u;
    for (u32 i = 0; i < n; ++i) {
        // A 32-bit xorshift step. From a nonzero seed it visits all nonzero values before
        // repeating, so 100000 keys hold no duplicates and each insert adds an entry. A zero seed
        // would stay zero.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        keys[i] = x;
    }
    return keys;
}

void pushBackEngine(benchmark::State& state) {
    const u32 n = static_cast<u32>(state.range(0));
    for (auto _ : state) {
        kyr::array<u32> a;
        for (u32 i = 0; i < n; ++i) {
            a.push_back(i);
        }
        // Handing out the storage pointer keeps the compiler from dropping the appends as unused
        // work.
        benchmark::DoNotOptimize(a.pointer());
    }
}

void pushBackStd(benchmark::State& state) {
    const u32 n = static_cast<u32>(state.range(0));
    for (auto _ : state) {
        std::vector<u32> v;
        for (u32 i = 0; i < n; ++i) {
            v.push_back(i);
        }
        benchmark::DoNotOptimize(v.data());
    }
}

void mapInsertEngine(benchmark::State& state) {
    const auto keys = shuffledKeys(static_cast<u32>(state.range(0)));
    for (auto _ : state) {
        kyr::map<u32, u32> m;
        for (u32 k : keys) {
            m.insert(k, k);
        }
        benchmark::DoNotOptimize(m.size());
    }
}

void mapInsertStd(benchmark::State& state) {
    const auto keys = shuffledKeys(static_cast<u32>(state.range(0)));
    for (auto _ : state) {
        std::map<u32, u32> m;
        for (u32 k : keys) {
            m.emplace(k, k);
        }
        benchmark::DoNotOptimize(m.size());
    }
}

void mapFindEngine(benchmark::State& state) {
    const auto keys = shuffledKeys(static_cast<u32>(state.range(0)));
    kyr::map<u32, u32> m;
    for (u32 k : keys) {
        m.insert(k, k);
    }
    for (auto _ : state) {
        u32 sum = 0;
        for (u32 k : keys) {
            // The result is used without a check for a miss, which holds because the map was
            // filled from these same keys. The sum may wrap, which is defined for unsigned values.
            sum += m.find(k).getValue();
        }
        benchmark::DoNotOptimize(sum);
    }
}

void mapFindStd(benchmark::State& state) {
    const auto keys = shuffledKeys(static_cast<u32>(state.range(0)));
    std::map<u32, u32> m;
    for (u32 k : keys) {
        m.emplace(k, k);
    }
    for (auto _ : state) {
        u32 sum = 0;
        for (u32 k : keys) {
            sum += m.find(k)->second;
        }
        benchmark::DoNotOptimize(sum);
    }
}

// An engine name needs a std twin with the same argument: "push_back/engine/1000" is set against
// "push_back/std/1000".
BENCHMARK(pushBackEngine)->Name("push_back/engine")->Arg(1000)->Arg(100000);
BENCHMARK(pushBackStd)->Name("push_back/std")->Arg(1000)->Arg(100000);
BENCHMARK(mapInsertEngine)->Name("map_insert/engine")->Arg(1000)->Arg(100000);
BENCHMARK(mapInsertStd)->Name("map_insert/std")->Arg(1000)->Arg(100000);
BENCHMARK(mapFindEngine)->Name("map_find/engine")->Arg(1000)->Arg(100000);
BENCHMARK(mapFindStd)->Name("map_find/std")->Arg(1000)->Arg(100000);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kyr::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nengine / std time ratio:\n");
    // That pair prints as "push_back/1000", padded to 28 characters, with two decimals. A pair
    // with one side filtered out on the command line prints nothing.
    reporter.printPairedRatios("engine", "std", true, 28, 2);
    benchmark::Shutdown();
    return 0;
}
