// Video files are outside input: one table of damaged files made from a good
// clip (cut at every page boundary and at random places, every header byte
// flipped, headers that declare a huge frame or no frame rate, data pages
// damaged, an empty file, a file that is no Ogg, a sound-only file). Each
// must fail to open or play to its end in bounded steps. The table runs in
// a child process whose sanitizer refuses any single allocation above
// 64 MiB, so a frame set up at a declared size cannot pass unseen.
#include "game/nodes/theora_video_decoder.h"

#include "tests/support/image_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/ogg_clips.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace game::test {
namespace {

using kyr::test::ClipOptions;

// Steps of a second: at the slowest rate a header may declare (one frame
// per 100 s) the longest clip here ends within this many.
constexpr u32 kStepMs = 1000;
constexpr u32 kStepLimit = 2000;

struct HostileInput {
    std::string name;
    std::string bytes;
    bool mustFailToOpen = false;
};

std::vector<HostileInput> hostileInputs() {
    ClipOptions options;
    options.frames = 12;
    options.audioMs = 600;
    const std::string good = kyr::test::makeOggClip(options);
    std::vector<HostileInput> inputs;
    if (good.empty()) return inputs;
    const size_t headerEnd = kyr::test::oggHeaderEnd(good);
    const std::vector<size_t> pages = kyr::test::oggPageStarts(good);
    const std::vector<std::pair<size_t, size_t>> theoraHeaders = kyr::test::theoraHeaderPages(good);
    if (theoraHeaders.empty()) return inputs;
    // A file cut before the end of the Theora headers cannot open.
    const size_t theoraHeadersEnd = theoraHeaders.back().second;

    for (size_t start : pages) {
        inputs.push_back({"cut at page " + std::to_string(start), good.substr(0, start), start < theoraHeadersEnd});
    }
    std::mt19937 random(20240611u);
    for (u32 i = 0; i < 64; ++i) {
        const size_t at = random() % good.size();
        inputs.push_back({"cut at " + std::to_string(at), good.substr(0, at), at < theoraHeadersEnd});
    }
    // Every byte of the Theora header pages, inverted; the page's checksum
    // is set again so that the damage reaches the header parser.
    for (const auto& [start, end] : theoraHeaders) {
        for (size_t i = start; i < end; ++i) {
            std::string bytes = good;
            bytes[i] = static_cast<char>(~bytes[i]);
            (void)kyr::test::setOggPageChecksum(bytes, start);
            inputs.push_back({"header byte " + std::to_string(i), bytes, false});
        }
    }
    // Damaged video data, checksums set again: playback must end cleanly.
    for (u32 i = 0; i < 48; ++i) {
        std::string bytes = good;
        const size_t p = 1 + random() % (pages.size() - 2);
        if (pages[p] < headerEnd) continue;
        const size_t at = pages[p] + 28 + random() % (pages[p + 1] - pages[p] - 28);
        for (size_t k = at; k < std::min(at + 16, pages[p + 1]); ++k) bytes[k] = static_cast<char>(random());
        (void)kyr::test::setOggPageChecksum(bytes, pages[p]);
        inputs.push_back({"data damage at " + std::to_string(at), bytes, false});
    }
    std::string huge = good;
    if (kyr::test::patchTheoraHeader(huge, {65520, 65520, 65520, 65520, -1, -1})) {
        inputs.push_back({"65520 x 65520", huge, true});
    }
    std::string noRate = good;
    if (kyr::test::patchTheoraHeader(noRate, {-1, -1, -1, -1, 0, -1})) inputs.push_back({"zero rate", noRate, true});
    std::string noDenominator = good;
    if (kyr::test::patchTheoraHeader(noDenominator, {-1, -1, -1, -1, -1, 0})) {
        inputs.push_back({"zero rate denominator", noDenominator, true});
    }
    inputs.push_back({"empty", std::string(), true});
    inputs.push_back({"not Ogg", std::string(5000, 'x') + "plain text, no pages at all", true});
    std::string noise(9000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    inputs.push_back({"noise", noise, true});
    ClipOptions soundOnly;
    soundOnly.video = false;
    soundOnly.audioMs = 400;
    inputs.push_back({"Vorbis only", kyr::test::makeOggClip(soundOnly), true});
    return inputs;
}

// Runs the table; the count of inputs that misbehaved.
u32 runHostileTable() {
    kyr::test::LogCapture quiet;  // the refusals' lines
    const std::vector<HostileInput> inputs = hostileInputs();
    EXPECT_GT(inputs.size(), 100u);
    u32 failures = 0;
    u32 opened = 0;
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{64, 48});
    for (const HostileInput& input : inputs) {
        TheoraVideoDecoder decoder;
        const bool open = decoder.restart(kyr::test::memoryInput(input.bytes, "hostile.ogg").get());
        if (open) ++opened;
        if (input.mustFailToOpen && open) {
            ADD_FAILURE() << input.name << ": opened";
            ++failures;
            continue;
        }
        if (!open && (!decoder.ended || decoder.opened)) {
            ADD_FAILURE() << input.name << ": a failed open left the decoder playing";
            ++failures;
        }
        u32 steps = 0;
        while (!decoder.ended && steps < kStepLimit) {
            if (decoder.advance(kStepMs)) decoder.copyFrame(image.get());
            ++steps;
        }
        if (!decoder.ended) {
            ADD_FAILURE() << input.name << ": still playing after " << steps << " steps";
            ++failures;
        }
        if (decoder.advance(kStepMs)) {
            ADD_FAILURE() << input.name << ": decoded after the end";
            ++failures;
        }
    }
    // Cuts after the headers and many flips leave playable clips.
    EXPECT_GT(opened, 10u);
    return failures;
}

TEST(TheoraHostileInputTest, EveryDamagedFileFailsOrEndsCleanlyWithinTheAllocationLimit) {
    if (const char* child = std::getenv("KYR_HOSTILE_CHILD"); child && std::strcmp(child, "1") == 0) {
        const u32 failures = runHostileTable();
        EXPECT_EQ(failures, 0u);
        return;
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const char* inherited = std::getenv("ASAN_OPTIONS");
        std::string asan = inherited ? std::string(inherited) + ":" : std::string();
        asan += "max_allocation_size_mb=64:allocator_may_return_null=0";
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        setenv("KYR_HOSTILE_CHILD", "1", 1);
        const std::string filter = "--gtest_filter=TheoraHostileInputTest.*";
        execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the table's process was killed (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the table failed in its process; its output above names the inputs";
}

}  // namespace
}  // namespace game::test
