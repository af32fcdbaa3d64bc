// The video decoder against libogg and libtheora called directly: a 640 x
// 480 clip made here, decoded whole through TheoraVideoDecoder (the engine's
// file system, advance a frame at a time) and through the libraries' own
// calls on the same file's bytes (stdio reads of the same size). Printed as
// the decoder's frame rate over the peer's (goal: at least 0.95). Then the
// per-frame cost of the video node's picture work: copyFrame into the frame
// image and the upload (lock, copyToScaling, unlock) into an OpenGL texture,
// at 640 x 480 and 1280 x 720, in milliseconds per frame. The upload needs a
// display: run it under Xvfb.
#include "bench/bench_support.h"
#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/core/text_convert.h"
#include "engine/platform/test_control.h"
#include "engine/platform/wgl.h"
#include "engine/platform/window_system.h"
#include "engine/video/driver_texture.h"
#include "engine/video/image/image.h"
#include "engine/video/opengl/opengl_driver.h"
#include "game/nodes/theora_video_decoder.h"
#include "tests/support/ogg_clips.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <ogg/ogg.h>
#include <theora/theora.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace kyr {
namespace {

// Encodes two clips into a temporary folder, then times whole-clip decoding by the engine and by
// the bare libraries, and the copying of one decoded picture into a texture. The clips and the
// window with its driver sit in function-local statics that main fills before any benchmark runs.
// Without a driver the upload runs skip themselves, while decoding still goes ahead. At the end
// main looks up times by benchmark name, so names and arguments must match its strings.
constexpr u32 kClipFrames = 60;
constexpr u32 kStepMs = 40;  // one frame at 25 frames per second

// A moving pattern, so that no frame repeats the last.
test::Yuv plasma(u32 frame, u32 x, u32 y) {
    const f32 t = static_cast<f32>(frame) * 0.2f;
    const f32 v = std::sin(static_cast<f32>(x) * 0.05f + t) + std::sin(static_cast<f32>(y) * 0.07f - t * 1.3f) +
                  std::sin(static_cast<f32>(x + y) * 0.03f + t * 0.7f);
    // The three sines sum to between -3 and 3, so luma stays within 18 to 234 and the conversion
    // to a byte cannot wrap. The chroma values stay within 88 to 168.
    const u8 luma = static_cast<u8>(126.0f + 36.0f * v);
    return test::Yuv{luma, static_cast<u8>(128.0f + 40.0f * std::sin(t + static_cast<f32>(x) * 0.01f)),
                     static_cast<u8>(128.0f + 40.0f * std::cos(t + static_cast<f32>(y) * 0.01f))};
}

struct Clips {
    test::TempDir dir;
    std::string vgaPath;
    std::string hdPath;
    u64 vgaBytes = 0;
};

Clips& clips() {
    static Clips c;
    return c;
}

bool makeClips() {
    test::ClipOptions vga;
    vga.width = 640;
    vga.height = 480;
    vga.frames = kClipFrames;
    vga.pixel = plasma;
    const std::string bytes = test::makeOggClip(vga);
    // Copies the settings of the first clip, pattern included. Two frames are enough, because the
    // upload run decodes only one picture from it.
    test::ClipOptions hd = vga;
    hd.width = 1280;
    hd.height = 720;
    hd.frames = 2;
    const std::string hdBytes = test::makeOggClip(hd);
    // Both clips must have been encoded before anything is written, so a failure leaves the paths
    // empty and main stops.
    if (bytes.empty() || hdBytes.empty()) return false;
    clips().dir.write("vga.ogg", bytes);
    clips().dir.write("hd.ogg", hdBytes);
    clips().vgaPath = clips().dir.file("vga.ogg");
    clips().hdPath = clips().dir.file("hd.ogg");
    clips().vgaBytes = bytes.size();
    return true;
}

// ---- Decoding a whole clip ----

void decodeEngine(benchmark::State& state) {
    // Mounting the folder and making the decoder happen once, outside the timed loop. Opening the
    // file is timed, as the peer's fopen is.
    RefHandle<CFileSystem> files = makeRef<CFileSystem>();
    if (!files->addArchive(fromUtf8(clips().dir.path().string().c_str()), "")) {
        state.SkipWithError("the clip folder could not be mounted");
        return;
    }
    game::TheoraVideoDecoder decoder;
    u32 frames = 0;
    for (auto _ : state) {
        RefHandle<IInputFile> file = files->openFile(u"vga.ogg");
        if (!decoder.restart(file.get())) {
            state.SkipWithError("the decoder refused the clip");
            return;
        }
        // Reset for each pass, so the counter reports the frames of one decode and not a running
        // total.
        frames = 0;
        while (!decoder.ended) {
            // Each step is one frame period, 1000 / 25 = 40 ms. A call that reaches the end of the
            // clip is not counted as a frame.
            if (decoder.advance(kStepMs) && !decoder.ended) ++frames;
        }
        benchmark::DoNotOptimize(decoder.frameTime);
    }
    state.counters["frames"] = frames;
}

// The same work with the libraries alone: stdio reads of 4096 bytes, the
// header search, and every packet decoded and its picture fetched.
void decodePeer(benchmark::State& state) {
    u32 frames = 0;
    for (auto _ : state) {
        // The deleter closes the file at the end of each iteration, on every way out.
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(clips().vgaPath.c_str(), "rb"), &std::fclose);
        if (!file) {
            state.SkipWithError("the clip could not be read");
            return;
        }
        ogg_sync_state sync;
        // Zeroed because the header search may find no video stream, and the cleanup at the end
        // clears this state in either case.
        ogg_stream_state stream{};
        ogg_page page;
        ogg_packet packet;
        theora_info info;
        theora_comment comment;
        theora_state decoder{};
        yuv_buffer yuv;
        ogg_sync_init(&sync);
        theora_info_init(&info);
        theora_comment_init(&comment);
        // Hands up to 4096 bytes to the sync layer and reports how many arrived. Zero means the
        // end of the file or a read error, and the loops below stop on it.
        auto read = [&]() {
            char* buffer = ogg_sync_buffer(&sync, 4096);
            const size_t n = std::fread(buffer, 1, 4096, file.get());
            ogg_sync_wrote(&sync, static_cast<long>(n));
            return n;
        };
        bool known = false;
        int headers = 0;
        bool searching = true;
        while (searching && read() > 0) {
            while (ogg_sync_pageout(&sync, &page) > 0) {
                // In Ogg the first pages of all streams come before any other page, so the first
                // page without that mark ends the search. It has already been taken out of the
                // sync layer, so it must go into the stream here or its packets would be lost.
                if (!ogg_page_bos(&page)) {
                    if (known) ogg_stream_pagein(&stream, &page);
                    searching = false;
                    break;
                }
                // Each opening page gets a trial stream of its own, and the first one whose packet
                // parses as a Theora header is kept.
                ogg_stream_state test;
                ogg_stream_init(&test, ogg_page_serialno(&page));
                ogg_stream_pagein(&test, &page);
                if (!known && ogg_stream_packetout(&test, &packet) == 1 &&
                    theora_decode_header(&info, &comment, &packet) >= 0) {
                    // A plain struct copy, so both variables now point at the same buffers.
                    // Ownership passes to stream, and the trial state must not be cleared on this
                    // path.
                    stream = test;
                    known = true;
                    headers = 1;
                } else {
                    ogg_stream_clear(&test);
                }
            }
        }
        // Theora has three header packets, and the first was consumed in the search. Buffered
        // pages are used up before more is read. A negative result, a gap in the data, matches no
        // branch and simply tries again.
        while (known && headers < 3) {
            const int got = ogg_stream_packetout(&stream, &packet);
            if (got > 0) {
                if (theora_decode_header(&info, &comment, &packet) < 0) break;
                ++headers;
            } else if (got == 0 && ogg_sync_pageout(&sync, &page) > 0) {
                ogg_stream_pagein(&stream, &page);
            } else if (got == 0 && read() == 0) {
                break;
            }
        }
        frames = 0;
        // Decoding starts only with all three headers read. Otherwise the pass ends with 0 frames
        // and goes straight to the cleanup.
        if (headers == 3 && theora_decode_init(&decoder, &info) == 0) {
            for (;;) {
                const int got = ogg_stream_packetout(&stream, &packet);
                if (got < 0) continue;
                // No complete packet is left: move every buffered page into the stream and try
                // again, and read from the file only when there was none. The clip ends when that
                // read gives nothing.
                if (got == 0) {
                    bool paged = false;
                    while (ogg_sync_pageout(&sync, &page) > 0) {
                        ogg_stream_pagein(&stream, &page);
                        paged = true;
                    }
                    if (paged) continue;
                    if (read() == 0) break;
                    continue;
                }
                if (theora_decode_packetin(&decoder, &packet) != 0) break;
                benchmark::DoNotOptimize(theora_granule_time(&decoder, decoder.granulepos));
                // Fills yuv with pointers to the decoder's own planes, so no picture is copied.
                // DoNotOptimize keeps the fetch from being optimised away.
                theora_decode_YUVout(&decoder, &yuv);
                benchmark::DoNotOptimize(yuv.y);
                ++frames;
            }
            theora_clear(&decoder);
        }
        // Runs on every pass that opened the file, also when no stream was found or a header
        // failed, so repeated iterations do not pile up memory.
        ogg_stream_clear(&stream);
        theora_comment_clear(&comment);
        theora_info_clear(&info);
        ogg_sync_clear(&sync);
    }
    state.counters["frames"] = frames;
}

// Arg 0: the clip's width (one clip: the name carries the size).
BENCHMARK(decodeEngine)->Name("decode/engine")->Arg(640)->Unit(benchmark::kMillisecond)->Repetitions(5);
// The function never reads the argument. It only completes the name, decode/peer/640, under which
// main looks up the time.
BENCHMARK(decodePeer)->Name("decode/peer")->Arg(640)->Unit(benchmark::kMillisecond)->Repetitions(5);

// ---- The picture work of one frame ----

struct Upload {
    // Both members keep their empty values until setUpDriver succeeds in making them. A null
    // driver is what tells copyAndUpload to skip.
    WindowHandle window = kNoWindow;
    COpenGLDriver* driver = nullptr;
};

Upload& upload() {
    static Upload u;
    return u;
}

bool setUpDriver() {
    platform::setHeadlessWindows(false);
    WNDCLASSA wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "KyrTheoraBench";
    (void)RegisterClassA(&wc);
    PIXELFORMATDESCRIPTOR pfd;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.cColorBits = 32;
    pfd.cDepthBits = 24;
    // Settled before the window is created. A failure here or at the window returns with the
    // driver still null, which main treats as having no display.
    if (!platform::prepareWindowPixelFormat(pfd, 0)) return false;
    upload().window =
        CreateWindowExA(0, "KyrTheoraBench", "video", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, kNoWindow, 0, 0, nullptr);
    if (upload().window == kNoWindow) return false;
    OpenGLDriverParameters parameters;
    parameters.screenSize = {320, 240};
    parameters.bits = 32;
    parameters.window = upload().window;
    upload().driver = createOpenGLDriver(parameters, nullptr);
    return upload().driver != nullptr;
}

// Arg 0: 0 for 640 x 480, 1 for 1280 x 720.
void copyAndUpload(benchmark::State& state) {
    if (!upload().driver) {
        state.SkipWithError("no display or no OpenGL context");
        return;
    }
    RefHandle<CFileSystem> files = makeRef<CFileSystem>();
    (void)files->addArchive(fromUtf8(clips().dir.path().string().c_str()), "");
    game::TheoraVideoDecoder decoder;
    RefHandle<IInputFile> file = files->openFile(state.range(0) == 0 ? u"vga.ogg" : u"hd.ogg");
    // Decodes one picture before the timing starts. The loop below copies and uploads that same
    // picture each time, so decoding is not part of the figure.
    if (!decoder.restart(file.get()) || !decoder.advance(kStepMs)) {
        state.SkipWithError("the clip did not decode");
        return;
    }
    const Dimension2D size{decoder.frameWidth, decoder.frameHeight};
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, size);
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(upload().driver->createDeviceTexture(image.get()));
    if (!texture) {
        state.SkipWithError("no texture");
        return;
    }
    // The texture may come back with a size other than the one asked for. The image is then remade
    // at the texture's size, so the timed copyFrame fills an image as large as the texture.
    if (texture->getSize() != size) image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, texture->getSize());
    const Dimension2D textureSize = texture->getSize();
    for (auto _ : state) {
        decoder.copyFrame(image.get());
        void* pixels = texture->lock(false);
        // A failed lock gives no memory to write to, so the upload is left out for that pass, and
        // unlock is called only after a successful lock.
        if (pixels) {
            image->copyToScaling(pixels, textureSize.width, textureSize.height, texture->getColorFormat(),
                                 texture->getPitch());
            texture->unlock();
        }
        benchmark::DoNotOptimize(pixels);
    }
    state.SetLabel(std::to_string(size.width) + " x " + std::to_string(size.height) + " into " +
                   std::to_string(textureSize.width) + " x " + std::to_string(textureSize.height));
}

// Arguments 0 and 1 pick the clip and also end the names that main builds with std::to_string.
BENCHMARK(copyAndUpload)->Name("frame/copyFrame+upload")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace
}  // namespace kyr

int main(int argc, char** argv) {
    kyr::bench::initializeInterleaved(&argc, argv);
    // Discards log messages, so that they do not mix with the printed results.
    kyr::getLogger()->setSink([](kyr::s32, std::string_view) {});
    if (!kyr::makeClips()) {
        std::fprintf(stderr, "The clips could not be encoded.\n");
        return 1;
    }
    // A missing display is not an error: the decoding comparison needs no window, so the program
    // carries on.
    const bool display = kyr::setUpDriver();
    std::printf("clip: 640 x 480, %u frames at 25 per second, %llu bytes; libtheora %s; %s\n\n", kyr::kClipFrames,
                static_cast<unsigned long long>(kyr::clips().vgaBytes), theora_version_string(),
                display ? "OpenGL texture uploads on the display" : "no display: the upload runs are skipped");
    kyr::bench::RatioReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ncopyFrame + upload, ms per frame (fastest repetition):\n");
    const char* sizes[] = {"640 x 480", "1280 x 720"};
    for (int arg = 0; arg < 2; ++arg) {
        const std::optional<double> ms = reporter.time("frame/copyFrame+upload/" + std::to_string(arg));
        // Nothing is printed for a size that has no recorded time.
        if (ms) std::printf("  %s: %.3f ms\n", sizes[arg], *ms);
    }
    std::printf("\nframes per second, TheoraVideoDecoder / libogg + libtheora directly (goal: at least 0.95):\n");
    const std::optional<double> timeRatio = reporter.ratio("decode/engine/640", "decode/peer/640");
    // The ratio is engine time over peer time for the same clip, so its inverse is the ratio of
    // frame rates: a time ratio of 1.05 prints as 0.952. The test above zero guards the division.
    if (timeRatio && *timeRatio > 0) std::printf("  640 x 480: %.3f\n", 1.0 / *timeRatio);
    // The driver was created for this window, so it is released before the window is destroyed.
    if (kyr::upload().driver) kyr::upload().driver->drop();
    if (kyr::upload().window != kyr::kNoWindow) kyr::DestroyWindow(kyr::upload().window);
    benchmark::Shutdown();
    return 0;
}
