// Decode throughput of the engine's PNG and JPEG loaders against direct
// library calls on the same bytes: libpng's simplified API reading from
// memory, and libjpeg with its memory source. The pictures are a 2048 x 2048
// RGBA PNG and a baseline JPEG of the same pixels, both written by the
// engine. Prints each engine time as a ratio to the direct call's (below 1
// means faster).
#include "bench/bench_support.h"
#include "engine/core/file_objects.h"
#include "engine/video/image/jpeg_codec.h"
#include "engine/video/image/png_codec.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

using namespace kyr;

// Both sides of the square picture. One decoded copy is 2048 * 2048 * 4 = 16,777,216 bytes as RGBA
// and 12,582,912 as RGB; the buffers of the direct calls are sized from this constant, not from
// the decoded header.
constexpr u32 kSide = 2048;

// Smooth gradients with a little texture: compresses like real artwork.
RefHandle<Image> makePicture() {
    auto image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{kSide, kSide});
    u32 noise = 12345;
    for (u32 y = 0; y < kSide; ++y) {
        for (u32 x = 0; x < kSide; ++x) {
            // A linear congruential step that relies on u32 wrapping. The seed is fixed, so each
            // call makes the same pixels and the PNG and JPEG hold one picture. The low bits of
            // such a generator repeat quickly, hence the shift by 16 before four bits are taken.
            noise = noise * 1103515245u + 12345u;
            const u32 n = (noise >> 16) & 0x0F;
            // The mask lets the gradient wrap instead of spilling into the next channel: at x =
            // 2047 with n = 15 the sum is 255 + 15 = 270, which becomes 14.
            const u32 r = ((x >> 3) + n) & 0xFF;
            const u32 g = ((y >> 3) + n) & 0xFF;
            const u32 b = (((x + y) >> 4) + n) & 0xFF;
            // A checkerboard of 256-pixel tiles: odd tiles are opaque, even ones carry an alpha
            // ramp along x. At y = 0, x = 300 gives 0xFF and x = 100 gives 25.
            const u32 a = (x / 256 + y / 256) % 2 ? 0xFF : ((x >> 2) & 0xFF);
            image->setPixel(x, y, color((a << 24) | (r << 16) | (g << 8) | b));
        }
    }
    return image;
}

std::string encoded(bool png) {
    RefHandle<Image> picture = makePicture();
    auto file = makeRef<CVirtualFile>(stringw("bench"), 1 << 20);
    const bool ok = png ? writePngImage(file.get(), picture.get()) : writeJpegImage(file.get(), picture.get(), 90);
    std::string bytes(ok ? static_cast<size_t>(file->getSize()) : 0, '\0');
    // Writing leaves the position past the data, so it goes back to 0 before the read. A failed
    // write, seek or short read all end as an empty string.
    if (ok && (!file->seek(0) || file->read(bytes.data(), static_cast<s32>(bytes.size())) != file->getSize())) {
        bytes.clear();
    }
    return bytes;
}

// Encoded on the first call and kept for the whole run. main asks for the size before the
// benchmarks start, which keeps the encoding out of the timings.
const std::string& pngBytes() {
    static const std::string bytes = encoded(true);
    return bytes;
}

const std::string& jpegBytes() {
    static const std::string bytes = encoded(false);
    return bytes;
}

// The cast only suits the constructor's parameter: the bytes are the cached string that later
// iterations decode again, so nothing may write through this file.
RefHandle<IInputFile> memoryFile(const std::string& bytes) {
    return RefHandle<IInputFile>(
        makeRef<MemoryFile>(const_cast<char*>(bytes.data()), static_cast<s32>(bytes.size()), stringw("bench"), false));
}

void pngEngine(benchmark::State& state) {
    const std::string& bytes = pngBytes();
    for (auto _ : state) {
        // A new file for each iteration, as decoding moves the read position. Its creation and
        // that of the image count towards the engine's time.
        RefHandle<IInputFile> file = memoryFile(bytes);
        RefHandle<Image> image = loadPngImage(file.get(), ResourceKey());
        if (!image) state.SkipWithError("engine PNG decode failed");
        benchmark::DoNotOptimize(image.get());
    }
    // Throughput is counted in decoded bytes, not compressed ones, with the same figure as in
    // pngDirect.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}

void pngDirect(benchmark::State& state) {
    const std::string& bytes = pngBytes();
    // Allocated once, outside the timed loop. size_t{kSide} makes the product size_t from the
    // first factor on.
    std::vector<png_byte> pixels(size_t{kSide} * kSide * 4);
    for (auto _ : state) {
        // The simplified API needs the structure zeroed and its version set before the first call.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
            state.SkipWithError("libpng begin failed");
            break;
        }
        // The engine's own layout: bytes blue, green, red, alpha.
        image.format = PNG_FORMAT_BGRA;
        // A row stride of 0 means tightly packed rows, here 8192 bytes. This call also releases
        // what the begin call allocated, on success or failure, so no separate free follows.
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
            state.SkipWithError("libpng read failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}

void jpegEngine(benchmark::State& state) {
    const std::string& bytes = jpegBytes();
    for (auto _ : state) {
        RefHandle<IInputFile> file = memoryFile(bytes);
        RefHandle<Image> image = loadJpegImage(file.get(), ResourceKey());
        if (!image) state.SkipWithError("engine JPEG decode failed");
        benchmark::DoNotOptimize(image.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 3);
}

void jpegDirect(benchmark::State& state) {
    const std::string& bytes = jpegBytes();
    std::vector<JSAMPLE> pixels(size_t{kSide} * kSide * 3);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr error;
        // The error manager has to be in place before the decompressor is created, since creation
        // already reports through it. The standard one exits the process on a fatal error.
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        (void)jpeg_read_header(&cinfo, TRUE);
        // The engine's settings: RGB out, plain upsampling.
        cinfo.out_color_space = JCS_RGB;
        // Reading the header resets the decoding parameters to defaults, so these settings belong
        // after it and before the start call.
        cinfo.do_fancy_upsampling = FALSE;
        (void)jpeg_start_decompress(&cinfo);
        // The output dimensions are valid only once decompression has started. Here the pitch is
        // 2048 * 3 = 6144 bytes.
        const size_t pitch = size_t{cinfo.output_width} * cinfo.output_components;
        // libjpeg advances output_scanline by the rows it delivered, which both ends the loop and
        // places the next row: row 10 starts at byte 61,440.
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels.data() + pitch * cinfo.output_scanline;
            (void)jpeg_read_scanlines(&cinfo, &row, 1);
        }
        (void)jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 3);
}

BENCHMARK(pngEngine)->Name("png_decode/engine")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(pngDirect)->Name("png_decode/libpng")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(jpegEngine)->Name("jpeg_decode/engine")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(jpegDirect)->Name("jpeg_decode/libjpeg")->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    kyr::bench::initializeInterleaved(&argc, argv);
    kyr::bench::fixMallocThresholds();
    std::printf("peers: libpng %s simplified API from memory (BGRA out), libjpeg (version %d interface) with its\n"
                "memory source (RGB out, plain upsampling); picture %u x %u, PNG %zu bytes, JPEG %zu bytes;\n"
                "one thread; fastest of 5 repetitions\n\n",
                PNG_LIBPNG_VER_STRING, JPEG_LIB_VERSION, kSide, kSide, pngBytes().size(), jpegBytes().size());
    // Repeated runs: the fastest repetition, the least disturbed by other load.
    kyr::bench::RatioReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nengine / direct library time ratio (goal: at most 1.03; below 1: the engine is faster):\n");
    // Repetitions(5) adds "/repeats:5" to the registered names, so these keys end with the slash
    // where that suffix starts. The engine comes first, as the numerator.
    const char* pairs[][2] = {{"png_decode/engine/", "png_decode/libpng/"},
                              {"jpeg_decode/engine/", "jpeg_decode/libjpeg/"}};
    for (const auto& pair : pairs) {
        if (const std::optional<double> ratio = reporter.ratio(pair[0], pair[1])) {
            std::printf("  %-20s vs %-20s %.3f\n", pair[0], pair[1], *ratio);
        }
    }
    benchmark::Shutdown();
    return 0;
}
