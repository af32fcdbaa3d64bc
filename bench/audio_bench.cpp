// Vorbis decoding throughput: 60 s of 44.1 kHz stereo decoded through the
// engine's OGG decoder (vorbisfile over an engine input file) against a
// plain ov_read loop over the same bytes in memory. Prints the time ratio
// (above 1 means the engine path is slower).
#include "bench/bench_support.h"
#include "engine/audio/ogg_decoder.h"
#include "engine/core/file_objects.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace kyr;

// Times two ways of decoding one Ogg stream held in memory. The stream is built on first use,
// before either timed loop starts, and then shared, so both sides decode identical bytes. An
// iteration opens a new decoder, pulls blocks until nothing comes back and tears the decoder down,
// so opening and closing are part of the time. Both sides add up the frames they got and report
// the number per iteration, which shows whether they did the same work.
constexpr s32 kFramesPerRead = 4096;

// The test sound, made once by sox: pink noise keeps the encoder busy the
// way music does.
const std::string& oggBytes() {
    // Runs once, on the first call. A failure leaves an empty string that is kept as well, so both
    // benchmarks then skip themselves and sox is not tried again.
    static const std::string bytes = [] {
        char folder[] = "/tmp/kyr_audio_bench_XXXXXX";
        // mkdtemp writes the final name over the X characters, which is why the template is a
        // writable array.
        if (!mkdtemp(folder)) return std::string();
        const std::string path = std::string(folder) + "/sixty.ogg";
        const std::string command = "sox -r 44100 -n -c 2 " + path + " synth 60 pinknoise >/dev/null 2>&1";
        std::string data;
        if (std::system(command.c_str()) == 0) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream all;
            all << in.rdbuf();
            data = all.str();
        }
        // Done whether or not sox succeeded, since it may leave a partial file. The file has to go
        // first because rmdir removes only empty folders.
        std::remove(path.c_str());
        rmdir(folder);
        return data;
    }();
    return bytes;
}

void decodeEngine(benchmark::State& state) {
    const std::string& bytes = oggBytes();
    if (bytes.empty()) {
        state.SkipWithError("sox could not make the test sound");
        return;
    }
    // A stereo frame of 16-bit samples takes 4 bytes, so 4096 frames need 16384 bytes.
    std::vector<u8> pcm(static_cast<size_t>(kFramesPerRead) * 4);
    s64 frames = 0;
    for (auto _ : state) {
        RefHandle<MemoryFile> file = makeRef<MemoryFile>(const_cast<char*>(bytes.data()), static_cast<s32>(bytes.size()),
                                                         stringw(u"sixty.ogg"), false);
        RefHandle<OggDecoder> decoder = makeRef<OggDecoder>(file.get());
        // Zero and negative results both end the loop, so an error code is never added to the
        // frame count.
        s32 got;
        while ((got = decoder->read(pcm.data(), kFramesPerRead)) > 0) frames += got;
        benchmark::DoNotOptimize(pcm.data());
    }
    // A full decode comes to about 60 x 44100 = 2,646,000 frames. A lower value on one side means
    // the two times are not comparable.
    state.counters["frames/iter"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}

// A read cursor over bytes it does not own. The position stays between 0 and the size, both
// included; memoryRead and memorySeek rely on that and keep it so.
struct MemorySource {
    const std::string* bytes;
    size_t position;
};

// Stands in for fread. At the end of the data it copies nothing and returns 0, which vorbisfile
// takes as end of file.
size_t memoryRead(void* to, size_t size, size_t count, void* source) {
    MemorySource* s = static_cast<MemorySource*>(source);
    const size_t left = s->bytes->size() - s->position;
    const size_t n = std::min(size * count, left);
    std::memcpy(to, s->bytes->data() + s->position, n);
    s->position += n;
    return n;
}

// Follows fseek: 0 on success, -1 with the position unchanged for a target outside the data. In
// 1000 bytes, offset -100 from the end gives 900. A target equal to the size is accepted, because
// vorbisfile seeks to the end and asks for the position to learn the length.
int memorySeek(void* source, ogg_int64_t offset, int whence) {
    MemorySource* s = static_cast<MemorySource*>(source);
    const ogg_int64_t base = whence == SEEK_SET ? 0
                             : whence == SEEK_CUR ? static_cast<ogg_int64_t>(s->position)
                                                  : static_cast<ogg_int64_t>(s->bytes->size());
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(s->bytes->size())) return -1;
    s->position = static_cast<size_t>(target);
    return 0;
}

long memoryTell(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->position); }

void decodeDirect(benchmark::State& state) {
    const std::string& bytes = oggBytes();
    if (bytes.empty()) {
        state.SkipWithError("sox could not make the test sound");
        return;
    }
    // The order is read, seek, close, tell. There is no close callback because the source is a
    // local variable with nothing to release.
    const ov_callbacks callbacks = {memoryRead, memorySeek, nullptr, memoryTell};
    std::vector<char> pcm(static_cast<size_t>(kFramesPerRead) * 4);
    s64 frames = 0;
    for (auto _ : state) {
        MemorySource source{&bytes, 0};
        OggVorbis_File vf;
        if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("vorbisfile could not open the test sound");
            return;
        }
        while (true) {
            int section = 0;
            // Whole 4096-frame blocks, as the engine asks for them.
            size_t filled = 0;
            // ov_read may return far less than was asked for, so a block usually takes several
            // calls. The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples.
            while (filled < pcm.size()) {
                const long got = ov_read(&vf, pcm.data() + filled, static_cast<int>(pcm.size() - filled), 0, 2, 1,
                                         &section);
                // Leaves the inner loop only. A partly filled last block is still counted, and the
                // next pass ends the outer loop when it gets nothing.
                if (got <= 0) break;
                filled += static_cast<size_t>(got);
            }
            if (filled == 0) break;
            frames += static_cast<s64>(filled / 4);
        }
        ov_clear(&vf);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["frames/iter"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}

// Repeated, keeping the fastest run of each: on a shared machine a shift in
// load between the two series would otherwise decide the ratio.
BENCHMARK(decodeEngine)->Name("vorbis_60s/engine")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(decodeDirect)->Name("vorbis_60s/direct")->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kyr::bench::RatioReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::optional<double> ratio = reporter.ratio("vorbis_60s/engine", "vorbis_60s/direct");
    if (ratio && *ratio > 0) std::printf("\nengine decoder / direct ov_read time ratio: %.3f\n", *ratio);
    benchmark::Shutdown();
    return 0;
}
