// Reading an archive entry through the engine's readers, CRC checked, against
// a peer that does the same work plainly, like with like: a deflated zip
// entry against a bare zlib raw inflate of its compressed bytes with zlib's
// CRC-32 over the result; a stored zip entry against a copy of its bytes
// with the CRC-32; and the same data as a content-archive entry (stored,
// scrambled with the default password) against a copy descrambled byte by
// byte. Prints the time ratios (above 1 means the reader is slower), with
// the sizes and the peers.
#include "bench/bench_support.h"
#include "engine/core/archive_kca.h"
#include "engine/core/archive_zip.h"
#include "tests/support/archive_builder.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
        storedArchive = test::buildZip({{.name = "entry.xml", .data = data, .method = 0}});
        storedFile = makeRef<MemoryFile>(storedArchive.data(), static_cast<s32>(storedArchive.size()),
                                         stringw("stored.zip"), false);
        storedReader = makeRef<CVirtualFilesReaderZip>(storedFile.get());
        // A stored entry's bytes follow its local header: name and no extra.
        storedAt = 30 + std::strlen("entry.xml");
        crc = static_cast<u32>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        kcaArchive = test::buildKca({{.name = "entry.xml", .data = data}}, kDefaultContentArchivePassword);
        kcaFile = makeRef<MemoryFile>(kcaArchive.data(), static_cast<s32>(kcaArchive.size()),
                                      stringw("bench.kca"), false);
        kcaReader = makeRef<CVirtualFilesReaderKca>(kcaFile.get(), stringc(kDefaultContentArchivePassword));
        out.resize(size);
        // The peers read where the entries lie; checked once here.
        if (storedArchive.compare(storedAt, size, data) != 0 || !kcaPeer(*this) || out != std::vector<char>(data.begin(), data.end())) {
            std::fprintf(stderr, "the archives are not laid out as the peers read them\n");
            std::abort();
        }
    }
    // The content archive's entry after its 16-byte header, descrambled one
    // byte at a time against the password by its place in the file.
    static bool kcaPeer(Fixture& f) {
        constexpr size_t kHeader = 16;
        const char* password = kDefaultContentArchivePassword;
        const size_t length = std::strlen(password);
        const char* in = f.kcaArchive.data() + kHeader;
        char* out = f.out.data();
        const size_t size = f.out.size();
        std::memcpy(out, in, size);
        for (size_t i = 0, key = 0; i < size; ++i) {
            out[i] = static_cast<char>(out[i] ^ password[key]);
            if (++key == length) key = 0;
        }
        return true;
    }
    std::string data;
    std::string packed;
    std::string archive;
    RefHandle<MemoryFile> file;
    RefHandle<CVirtualFilesReaderZip> reader;
    std::string kcaArchive;
    RefHandle<MemoryFile> kcaFile;
    RefHandle<CVirtualFilesReaderKca> kcaReader;
    std::string storedArchive;
    RefHandle<MemoryFile> storedFile;
    RefHandle<CVirtualFilesReaderZip> storedReader;
    size_t storedAt = 0;
    u32 crc = 0;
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

void storedReadEngine(benchmark::State& state) {
    Fixture f(static_cast<size_t>(state.range(0)));
    const stringw name("entry.xml");
    for (auto _ : state) {
        auto entry = f.storedReader->openFileByName(name);
        const s32 got = entry->read(f.out.data(), static_cast<s32>(f.out.size()));
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(f.out.data());
    }
    state.SetBytesProcessed(static_cast<s64>(state.iterations()) * state.range(0));
}

// The stored bytes copied out and their CRC-32 checked.
void storedReadRaw(benchmark::State& state) {
    Fixture f(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::memcpy(f.out.data(), f.storedArchive.data() + f.storedAt, f.out.size());
        const bool good = crc32(0, reinterpret_cast<const Bytef*>(f.out.data()), static_cast<uInt>(f.out.size())) == f.crc;
        benchmark::DoNotOptimize(good);
        benchmark::DoNotOptimize(f.out.data());
    }
    state.SetBytesProcessed(static_cast<s64>(state.iterations()) * state.range(0));
}

void kcaReadRaw(benchmark::State& state) {
    Fixture f(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fixture::kcaPeer(f));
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
        // The reader checks the entry's CRC-32; so does the peer.
        const bool good = crc32(0, reinterpret_cast<const Bytef*>(f.out.data()), static_cast<uInt>(f.out.size())) == f.crc;
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(good);
        benchmark::DoNotOptimize(f.out.data());
    }
    state.SetBytesProcessed(static_cast<s64>(state.iterations()) * state.range(0));
}

BENCHMARK(zipReadEngine)->Name("zip_read/engine")->Arg(16 << 10)->Arg(256 << 10)->Arg(4 << 20)->Repetitions(5);
BENCHMARK(zipReadRaw)->Name("zip_read/raw")->Arg(16 << 10)->Arg(256 << 10)->Arg(4 << 20)->Repetitions(5);
BENCHMARK(storedReadEngine)->Name("stored_read/engine")->Arg(16 << 10)->Arg(256 << 10)->Arg(4 << 20)->Repetitions(5);
BENCHMARK(storedReadRaw)->Name("stored_read/raw")->Arg(16 << 10)->Arg(256 << 10)->Arg(4 << 20)->Repetitions(5);
BENCHMARK(kcaReadEngine)->Name("kca_read/engine")->Arg(16 << 10)->Arg(256 << 10)->Arg(4 << 20)->Repetitions(5);
BENCHMARK(kcaReadRaw)->Name("kca_read/raw")->Arg(16 << 10)->Arg(256 << 10)->Arg(4 << 20)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    kyr::bench::initializeInterleaved(&argc, argv);
    kyr::bench::fixMallocThresholds();
    std::printf("peers, like with like: zip_read, zlib %s raw inflate (window bits -15) of the deflated entry's\n"
                "bytes into a buffer of its size and zlib's CRC-32 of them; stored_read, a copy of the stored entry's\n"
                "bytes and their CRC-32; kca_read, a copy of the scrambled entry descrambled byte by byte;\n"
                "engine: open the entry by name (inflate and CRC-32 through libdeflate %s; stored: copy and CRC-32;\n"
                "kca: read and descramble) and read it whole; sizes 16 KiB, 256 KiB, 4 MiB uncompressed; one thread;\n"
                "fastest of 5 repetitions\n\n",
                zlibVersion(), LIBDEFLATE_VERSION_STRING);
    // Repeated runs: the fastest repetition, the least disturbed by other load.
    bench::RatioReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nengine reader / its like-for-like peer, time ratio (goal for zip_read: at most 1.0 at 16 KiB, 0.7 at\n"
                "256 KiB and 4 MiB):\n");
    reporter.printPairedRatios("engine", "raw", true, 20, 3);
    benchmark::Shutdown();
    return 0;
}
