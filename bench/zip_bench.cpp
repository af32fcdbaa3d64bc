// Reading an archive entry through the engine's readers, CRC checked, against
// a bare zlib raw inflate of the same entry's compressed bytes: a deflated zip
// entry, and the same data as a content-archive entry (stored, scrambled with
// the default password). Prints the time ratios (above 1 means the reader is
// slower), with the sizes and the peer.
#include "bench/bench_support.h"
#include "engine/core/archive_kca.h"
#include "engine/core/archive_zip.h"
#include "tests/support/archive_builder.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kyr;

// Content-like data: text with repeats and some noise, so that it
// compresses about as well as scene and configuration files do.
std::string sampleData(size_t size) {
    std::mt19937 rng(42);
    const char* words[] = {"<Node ", "Name=\"", "Sprite", "\" Value=\"", "0.5", "/>\n", "Position",
                           "Atlas", "Normal", "Hover", "  ", "1024", "768"};
    std::string out;
    while (out.size() < size) {
        out += words[rng() % 13];
        if (rng() % 8 == 0) out.push_back(static_cast<char>('a' + rng() % 26));
    }
    out.resize(size);
    return out;
}

struct Fixture {
    explicit Fixture(size_t size) {
        data = sampleData(size);
        packed = test::deflateRaw(data);
        archive = test::buildZip({{.name = "entry.xml", .data = data, .method = 8}});
        file = makeRef<MemoryFile>(archive.data(), static_cast<s32>(archive.size()), stringw("bench.zip"),
                                   false);
        reader = makeRef<CVirtualFilesReaderZip>(file.get());
        kcaArchive = test::buildKca({{.name = "entry.xml", .data = data}}, kDefaultContentArchivePassword);
        kcaFile = makeRef<MemoryFile>(kcaArchive.data(), static_cast<s32>(kcaArchive.size()),
                                      stringw("bench.kca"), false);
        kcaReader = makeRef<CVirtualFilesReaderKca>(kcaFile.get(), stringc(kDefaultContentArchivePassword));
        out.resize(size);
    }
    std::string data;
    std::string packed;
    std::string archive;
    RefHandle<MemoryFile> file;
    RefHandle<CVirtualFilesReaderZip> reader;
    std::string kcaArchive;
    RefHandle<MemoryFile> kcaFile;
    RefHandle<CVirtualFilesReaderKca> kcaReader;
    std::vector<char> out;
};

void zipReadEngine(benchmark::State& state) {
    Fixture f(static_cast<size_t>(state.range(0)));
    const stringw name("entry.xml");
    for (auto _ : state) {
        auto entry = f.reader->openFileByName(name);
        const s32 got = entry->read(f.out.data(), static_cast<s32>(f.out.size()));
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(f.out.data());
    }
    state.SetBytesProcessed(static_cast<s64>(state.iterations()) * state.range(0));
}

void kcaReadEngine(benchmark::State& state) {
    Fixture f(static_cast<size_t>(state.range(0)));
    const stringw name("entry.xml");
    for (auto _ : state) {
        auto entry = f.kcaReader->openFileByName(name);
        const s32 got = entry->read(f.out.data(), static_cast<s32>(f.out.size()));
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(f.out.data());
    }
    state.SetBytesProcessed(static_cast<s64>(state.iterations()) * state.range(0));
}

void zipReadRaw(benchmark::State& state) {
    Fixture f(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        z_stream s{};
        inflateInit2(&s, -MAX_WBITS);
        s.next_in = reinterpret_cast<Bytef*>(f.packed.data());
        s.avail_in = static_cast<uInt>(f.packed.size());
        s.next_out = reinterpret_cast<Bytef*>(f.out.data());
        s.avail_out = static_cast<uInt>(f.out.size());
        const int result = inflate(&s, Z_FINISH);
        inflateEnd(&s);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(f.out.data());
    }
    state.SetBytesProcessed(static_cast<s64>(state.iterations()) * state.range(0));
}

BENCHMARK(zipReadEngine)->Name("zip_read/engine")->Arg(16 << 10)->Arg(256 << 10)->Arg(4 << 20)->Repetitions(5);
BENCHMARK(zipReadRaw)->Name("zip_read/raw")->Arg(16 << 10)->Arg(256 << 10)->Arg(4 << 20)->Repetitions(5);
BENCHMARK(kcaReadEngine)->Name("kca_read/engine")->Arg(16 << 10)->Arg(256 << 10)->Arg(4 << 20)->Repetitions(5);
BENCHMARK(zipReadRaw)->Name("kca_read/raw")->Arg(16 << 10)->Arg(256 << 10)->Arg(4 << 20)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    kyr::bench::initializeInterleaved(&argc, argv);
    kyr::bench::fixMallocThresholds();
    std::printf("peer: zlib %s raw inflate (window bits -15) of the entry's deflated bytes into a buffer of its size;\n"
                "engine: open the entry by name (inflate and CRC-32 through libdeflate %s; kca: read and descramble)\n"
                "and read it whole; sizes 16 KiB, 256 KiB, 4 MiB uncompressed; one thread; fastest of 5 repetitions\n\n",
                zlibVersion(), LIBDEFLATE_VERSION_STRING);
    // Repeated runs: the fastest repetition, the least disturbed by other load.
    bench::RatioReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nengine reader / zlib raw inflate time ratio (goal: at most 1.0 at 16 KiB, 0.7 at 256 KiB and 4 MiB):\n");
    reporter.printPairedRatios("engine", "raw", true, 20, 3);
    benchmark::Shutdown();
    return 0;
}
