// Ogg clips for the video tests, encoded at test time with libtheoraenc,
// libvorbisenc and libogg: Theora only, Theora with a Vorbis track, Vorbis
// only, and colour bars of known YUV values. Also the page-level tools the
// hostile-input tests build their inputs with: page boundaries, checksums
// set again after a change, and the Theora identification header's fields.
#pragma once

#include "engine/core/types.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kyr::test {

// Chroma layouts (the values of Theora's pixel formats).
enum class ClipChroma : s32 { Yuv420 = 0, Yuv422 = 2, Yuv444 = 3 };

// The three plane values of one pixel.
struct Yuv {
    u8 y = 16;
    u8 u = 128;
    u8 v = 128;
};

struct ClipOptions {
    // Coded size; multiples of 16.
    u32 width = 64;
    u32 height = 48;
    // The picture inside the coded frame, measured from its top left; a
    // size of 0 is the whole coded frame.
    u32 pictureWidth = 0;
    u32 pictureHeight = 0;
    u32 pictureX = 0;
    u32 pictureY = 0;
    u32 fpsNumerator = 25;
    u32 fpsDenominator = 1;
    u32 frames = 10;
    ClipChroma chroma = ClipChroma::Yuv420;
    bool video = true;
    // Stereo 44.1 kHz Vorbis of this length (0: no sound track).
    u32 audioMs = 0;
    // The pixel at (x, y) of frame f; by default every frame one flat grey
    // whose luma tells the frame: 32 + 16 x f.
    std::function<Yuv(u32 frame, u32 x, u32 y)> pixel;
};

// The luma of frame f in a clip made with the default pixels.
[[nodiscard]] inline u8 defaultFrameLuma(u32 frame) { return static_cast<u8>(32 + 16 * (frame % 12)); }

// The clip's bytes; empty when the encoder refuses the options.
[[nodiscard]] std::string makeOggClip(const ClipOptions& options);

// Vertical bars 16 pixels wide (so that each covers whole blocks of both
// planes), bar i of the value i mod 8 of this list: black, white, the
// primaries and the secondaries at studio levels.
[[nodiscard]] const std::vector<Yuv>& colourBarValues();
[[nodiscard]] ClipOptions colourBarClip(u32 width = 64, u32 height = 48, u32 frames = 3);

// Clips made by the ffmpeg program (Debian's, with its libtheora encoder),
// which takes any picture size and pads the coded frame up to multiples of
// 16 itself. Frame f is the flat grey defaultFrameLuma(f), its left half
// tinted kFfmpegLeftTint and its right half kFfmpegRightTint.
inline constexpr Yuv kFfmpegLeftTint{0, 90, 200};
inline constexpr Yuv kFfmpegRightTint{0, 190, 80};
// Whether the ffmpeg program can be run.
[[nodiscard]] bool ffmpegAvailable();
// The clip's bytes; empty when ffmpeg is missing or fails.
[[nodiscard]] std::string makeFfmpegClip(u32 width, u32 height, ClipChroma chroma, u32 frames, u32 fps = 25);

// Where each page of an Ogg file starts, and the end of the file last.
[[nodiscard]] std::vector<size_t> oggPageStarts(const std::string& bytes);
// The pages before the first one that holds video data (the Theora headers
// and any other stream's opening pages): their end offset.
[[nodiscard]] size_t oggHeaderEnd(const std::string& bytes);
// The pages that hold the Theora headers, as (start, end) offsets; a file cut
// before the last one ends cannot open.
[[nodiscard]] std::vector<std::pair<size_t, size_t>> theoraHeaderPages(const std::string& bytes);
// Sets the checksum of the page starting at offset again (page length from
// its own header); false when no whole page starts there.
bool setOggPageChecksum(std::string& bytes, size_t offset);

// Rewrites the Theora identification header of a clip (coded size in
// pixels, picture size, frame rate) and sets its page's checksum again.
// False when the clip has no such header.
struct TheoraHeaderPatch {
    s64 codedWidth = -1;  // -1: as it is
    s64 codedHeight = -1;
    s64 pictureWidth = -1;
    s64 pictureHeight = -1;
    s64 fpsNumerator = -1;
    s64 fpsDenominator = -1;
};
bool patchTheoraHeader(std::string& bytes, const TheoraHeaderPatch& patch);

}  // namespace kyr::test
