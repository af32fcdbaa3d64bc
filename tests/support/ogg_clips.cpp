// The test clips: Theora frames from the options' pixels, Vorbis from a sine
// pair, both streams' pages merged in time order, and the page tools.
#include "tests/support/ogg_clips.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kyr::test {

namespace {

// Encodes short Theora and Vorbis clips and edits the pages of finished Ogg files. For a clip, the
// two encoders cut their packets into pages stamped with a time; makeOggClip then writes the
// opening pages, the remaining headers and the data pages merged by that time. A second route has
// the ffmpeg program draw and encode the clip. The page tools walk a file from offset 0, stepping
// by the lengths in the page headers, and stop where no whole page follows. A page changed in
// place needs its checksum set again, so the header patch ends with that step.
constexpr s32 kSampleRate = 44100;
constexpr s32 kChannels = 2;
// The serials must differ, since a reader tells the interleaved streams apart by them. Neither is
// -1, which the page walks below use for "no Theora stream found yet".
constexpr s32 kTheoraSerial = 0x7E0A;
constexpr s32 kVorbisSerial = 0x0B15;

struct TimedPage {
    std::string bytes;
    // Seconds from the start of the clip to the end of the last packet completed on the page; the
    // merge sorts by this.
    double time = 0.0;
    bool video = false;
};

std::string pageBytes(const ogg_page& page) {
    // Header and body are separate buffers that belong to the stream and may change with its next
    // call, so both are copied here.
    std::string out(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    return out;
}

// Every page the stream has ready; flush forces out a partial one.
void takePages(ogg_stream_state& stream, bool flush, std::vector<TimedPage>& out, bool video, void* encoder,
               double& lastTime) {
    ogg_page page;
    for (;;) {
        // Pageout holds packets back until a page is worth sending, while flush sends whatever is
        // waiting. Both return 0 when nothing is left to give.
        const int got = flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page);
        if (got == 0) break;
        const ogg_int64_t granule = ogg_page_granulepos(&page);
        // A granule position of -1 marks a page on which no packet ends. Such a page keeps the
        // time of the page before it, so the times never fall back to a negative value. For Vorbis
        // the position counts samples: 44100 is 1.0 second.
        if (granule >= 0) {
            lastTime = video ? th_granule_time(encoder, granule) : static_cast<double>(granule) / kSampleRate;
        }
        TimedPage timed;
        timed.bytes = pageBytes(page);
        timed.time = lastTime;
        timed.video = video;
        out.push_back(std::move(timed));
    }
}

// Ignores the position. The luma climbs from 32 to 208 and wraps after twelve frames, so frame 12
// looks like frame 0.
Yuv defaultPixel(u32 frame, u32, u32) { return Yuv{defaultFrameLuma(frame), 128, 128}; }

struct VideoTrack {
    std::vector<TimedPage> headerPages;  // first page alone, then the other headers
    std::vector<TimedPage> dataPages;
};

bool encodeVideo(const ClipOptions& options, VideoTrack& track) {
    th_info info;
    th_info_init(&info);
    info.frame_width = options.width;
    info.frame_height = options.height;
    // A picture size of 0 stands for the whole coded frame, one dimension at a time.
    info.pic_width = options.pictureWidth != 0 ? options.pictureWidth : options.width;
    info.pic_height = options.pictureHeight != 0 ? options.pictureHeight : options.height;
    info.pic_x = options.pictureX;
    info.pic_y = options.pictureY;
    info.fps_numerator = options.fpsNumerator;
    info.fps_denominator = options.fpsDenominator;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = static_cast<th_pixel_fmt>(static_cast<s32>(options.chroma));
    // With no target bitrate the encoder works by quality, and 63 is the top of its scale, which
    // keeps decoded pixels near the values put in.
    info.target_bitrate = 0;
    info.quality = 63;
    // The low 6 bits of a granule position count the frames since the last key frame, so up to 63
    // can follow one.
    info.keyframe_granule_shift = 6;
    // The encoder keeps its own copy of the settings, so info can be cleared before the result is
    // checked. Null means that the settings were refused.
    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_info_clear(&info);
    if (!encoder) return false;

    ogg_stream_state stream;
    ogg_stream_init(&stream, kTheoraSerial);
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    double lastTime = 0.0;
    bool first = true;
    // The headers must be drained until this returns 0 before the encoder takes a frame. The
    // stream copies a packet's data, so one packet variable serves throughout.
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&stream, &packet);
        if (first) {
            // The opening page holds the identification header alone.
            takePages(stream, true, track.headerPages, true, encoder, lastTime);
            first = false;
        }
    }
    // Flushing here makes the first frame start on a fresh page, which oggHeaderEnd relies on to
    // find the boundary.
    takePages(stream, true, track.headerPages, true, encoder, lastTime);
    th_comment_clear(&comment);

    // 4:2:0 halves both directions, 4:2:2 the width alone and 4:4:4 neither: a 64 x 48 frame has
    // chroma planes of 32 x 24, 32 x 48 or 64 x 48.
    const u32 xShift = options.chroma == ClipChroma::Yuv444 ? 0 : 1;
    const u32 yShift = options.chroma == ClipChroma::Yuv420 ? 1 : 0;
    const u32 cw = options.width >> xShift, ch = options.height >> yShift;
    std::vector<u8> y(options.width * options.height), u(cw * ch), v(cw * ch);
    auto pixel = options.pixel ? options.pixel : std::function<Yuv(u32, u32, u32)>(defaultPixel);
    for (u32 f = 0; f < options.frames; ++f) {
        for (u32 row = 0; row < options.height; ++row)
            for (u32 col = 0; col < options.width; ++col) y[row * options.width + col] = pixel(f, col, row).y;
        for (u32 row = 0; row < ch; ++row)
            for (u32 col = 0; col < cw; ++col) {
                // A chroma sample takes the colour of the top left pixel it covers, without
                // averaging: in 4:2:0, sample (3, 2) reads pixel (6, 4).
                const Yuv p = pixel(f, col << xShift, row << yShift);
                u[row * cw + col] = p.u;
                v[row * cw + col] = p.v;
            }
        th_ycbcr_buffer planes;
        planes[0] = {static_cast<int>(options.width), static_cast<int>(options.height),
                     static_cast<int>(options.width), y.data()};
        planes[1] = {static_cast<int>(cw), static_cast<int>(ch), static_cast<int>(cw), u.data()};
        planes[2] = {static_cast<int>(cw), static_cast<int>(ch), static_cast<int>(cw), v.data()};
        if (th_encode_ycbcr_in(encoder, planes) != 0) break;
        // Set with the final frame, so that the encoder marks its last packet as the end of the
        // stream.
        const int last = f + 1 == options.frames ? 1 : 0;
        while (th_encode_packetout(encoder, last, &packet) > 0) ogg_stream_packetin(&stream, &packet);
        takePages(stream, false, track.dataPages, true, encoder, lastTime);
    }
    // Sends the packets still waiting for a full page. The encoder must still exist here, as
    // takePages asks it for the page times.
    takePages(stream, true, track.dataPages, true, encoder, lastTime);
    ogg_stream_clear(&stream);
    th_encode_free(encoder);
    return true;
}

// The identification page is kept apart because Ogg wants the opening pages of all streams before
// any other page.
struct AudioTrack {
    std::vector<TimedPage> firstPage;
    std::vector<TimedPage> headerPages;
    std::vector<TimedPage> dataPages;
};

bool encodeAudio(u32 lengthMs, AudioTrack& track) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, kChannels, kSampleRate, 0.3f) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, kVorbisSerial);
    ogg_packet id, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &id, &commentPacket, &codebooks);
    double lastTime = 0.0;
    // The identification header goes out alone on the opening page. The comment and codebook
    // headers follow, flushed together so that sound data starts on a new page.
    ogg_stream_packetin(&stream, &id);
    takePages(stream, true, track.firstPage, false, nullptr, lastTime);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    takePages(stream, true, track.headerPages, false, nullptr, lastTime);

    // Multiplied in 64 bits, since 32 would overflow from 97392 ms on. Fractions of a sample are
    // dropped: 10 ms gives 441 samples, 1 ms gives 44.
    const u32 total = static_cast<u32>(static_cast<u64>(lengthMs) * kSampleRate / 1000);
    const u32 chunk = 1024;
    u32 written = 0;
    ogg_packet packet;
    // Takes out all blocks the analysis has ready, passes them through the bitrate stage, which
    // hands out the packets, and collects the pages that have filled up.
    auto drain = [&]() {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) ogg_stream_packetin(&stream, &packet);
            takePages(stream, false, track.dataPages, false, nullptr, lastTime);
        }
    };
    while (written < total) {
        // The last chunk may be short: one second is 43 chunks of 1024 samples and one of 68.
        const u32 n = std::min(chunk, total - written);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        for (u32 i = 0; i < n; ++i) {
            // Time counts from the start of the clip and not of the chunk, so the sines run on
            // without a jump. Left is 440 Hz and right 660 Hz, at a quarter of full scale.
            const double t = static_cast<double>(written + i) / kSampleRate;
            buffer[0][i] = static_cast<float>(0.25 * std::sin(2.0 * 3.14159265358979 * 440.0 * t));
            buffer[1][i] = static_cast<float>(0.25 * std::sin(2.0 * 3.14159265358979 * 660.0 * t));
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        written += n;
        drain();
    }
    // Zero samples tell the encoder that the input has ended. It then releases the blocks it held
    // back, so one more drain is needed to get the tail of the sound.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    takePages(stream, true, track.dataPages, false, nullptr, lastTime);
    ogg_stream_clear(&stream);
    // The block goes before the analysis state it was made from, and info after that state, which
    // refers to it.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

// The page header fields at a page's start.
struct PageLayout {
    size_t headerLength = 0;
    size_t bodyLength = 0;
};

// True when a whole page starts at offset. The header is 27 fixed bytes plus one length byte per
// segment, and the body is the sum of those lengths: a 300-byte packet is stored as segments 255
// and 45, giving a 29-byte header and a page of 329 bytes. An offset at the end of the string
// gives false, which ends the walks below.
bool pageLayoutAt(const std::string& bytes, size_t offset, PageLayout& layout) {
    if (offset + 27 > bytes.size() || bytes.compare(offset, 4, "OggS") != 0) return false;
    // Read as unsigned, because a char may be signed and a count of 200 would turn into a huge
    // size.
    const size_t segments = static_cast<u8>(bytes[offset + 26]);
    if (offset + 27 + segments > bytes.size()) return false;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += static_cast<u8>(bytes[offset + 27 + i]);
    layout.headerLength = 27 + segments;
    layout.bodyLength = body;
    return offset + layout.headerLength + body <= bytes.size();
}

// Overwrites bytes in place, so the caller must make sure that they exist. Bits beyond byteCount
// bytes are dropped; 320 in three bytes becomes 0, 1, 64.
void putBits(std::string& bytes, size_t offset, u64 value, u32 byteCount) {
    // Big-endian, as the Theora headers store their fields.
    for (u32 i = 0; i < byteCount; ++i) {
        bytes[offset + i] = static_cast<char>((value >> (8 * (byteCount - 1 - i))) & 0xFF);
    }
}

}  // namespace

bool ffmpegAvailable() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// The clip passes through a file in a temporary directory. The luma formula in the filter repeats
// defaultFrameLuma, so the two must change together.
std::string makeFfmpegClip(u32 width, u32 height, ClipChroma chroma, u32 frames, u32 fps) {
    if (!ffmpegAvailable()) return std::string();
    const char* format = chroma == ClipChroma::Yuv444 ? "yuv444p" : (chroma == ClipChroma::Yuv422 ? "yuv422p" : "yuv420p");
    TempDir dir;
    const std::string out = dir.file("clip.ogg");
    // Drawn in 4:4:4 and then brought to the layout, so that the tint's
    // halves are in picture pixels whatever the subsampling.
    const std::string filter =
        "color=c=black:s=" + std::to_string(width) + "x" + std::to_string(height) + ":r=" + std::to_string(fps) +
        ",format=yuv444p,geq=lum='32+16*mod(N,12)':cb='if(lt(X,W/2)," + std::to_string(kFfmpegLeftTint.u) +
        "," + std::to_string(kFfmpegRightTint.u) + ")':cr='if(lt(X,W/2)," + std::to_string(kFfmpegLeftTint.v) +
        "," + std::to_string(kFfmpegRightTint.v) + ")',format=" + format;
    // The colour source has no end of its own, so the frame count sets the length. -nostdin keeps
    // ffmpeg from reading the test program's input.
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"" + filter + "\" -frames:v " +
                                std::to_string(frames) + " -c:v libtheora -q:v 10 -f ogg \"" + out +
                                "\" >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::string();
    return dir.read("clip.ogg");
}

std::string makeOggClip(const ClipOptions& options) {
    std::vector<TimedPage> opening, headers, data;
    if (options.video) {
        VideoTrack video;
        if (!encodeVideo(options, video) || video.headerPages.empty()) return std::string();
        // The opening pages of both streams must come before any other header page, so they are
        // gathered in a list of their own.
        opening.push_back(video.headerPages.front());
        headers.insert(headers.end(), video.headerPages.begin() + 1, video.headerPages.end());
        data.insert(data.end(), video.dataPages.begin(), video.dataPages.end());
    }
    if (options.audioMs > 0) {
        AudioTrack audio;
        if (!encodeAudio(options.audioMs, audio)) return std::string();
        opening.insert(opening.end(), audio.firstPage.begin(), audio.firstPage.end());
        headers.insert(headers.end(), audio.headerPages.begin(), audio.headerPages.end());
        data.insert(data.end(), audio.dataPages.begin(), audio.dataPages.end());
    }
    // Each stream's pages are in time order already: merge the two by time.
    std::vector<TimedPage> videoPages, audioPages;
    // Splitting by kind keeps the order within each stream, which the merge depends on.
    for (TimedPage& p : data) (p.video ? videoPages : audioPages).push_back(std::move(p));
    std::string out;
    for (const TimedPage& p : opening) out += p.bytes;
    for (const TimedPage& p : headers) out += p.bytes;
    size_t a = 0, b = 0;
    while (a < videoPages.size() || b < audioPages.size()) {
        // Takes the earlier page, video on a tie, and whatever remains once one stream runs out.
        // Video pages at 0.4 and 0.8 with a sound page at 0.5 come out as 0.4, 0.5, 0.8.
        const bool takeVideo = b >= audioPages.size() || (a < videoPages.size() && videoPages[a].time <= audioPages[b].time);
        out += takeVideo ? videoPages[a++].bytes : audioPages[b++].bytes;
    }
    return out;
}

const std::vector<Yuv>& colourBarValues() {
    static const std::vector<Yuv> values = {
        {16, 128, 128}, {235, 128, 128}, {81, 90, 240},  {145, 54, 34},
        {41, 240, 110}, {210, 16, 146},  {170, 166, 16}, {106, 202, 222},
    };
    return values;
}

ClipOptions colourBarClip(u32 width, u32 height, u32 frames) {
    ClipOptions options;
    options.width = width;
    options.height = height;
    options.frames = frames;
    // The bars repeat after 128 pixels: x = 130 falls in bar 8, which is black again like bar 0. A
    // clip 64 pixels wide shows just the first four.
    options.pixel = [](u32, u32 x, u32) { return colourBarValues()[(x / 16) % colourBarValues().size()]; };
    return options;
}

std::vector<size_t> oggPageStarts(const std::string& bytes) {
    std::vector<size_t> starts;
    size_t offset = 0;
    PageLayout layout;
    while (pageLayoutAt(bytes, offset, layout)) {
        starts.push_back(offset);
        offset += layout.headerLength + layout.bodyLength;
    }
    // The end of the last whole page, so a cut page after it is left out. Empty input gives a
    // single 0.
    starts.push_back(offset);
    return starts;
}

size_t oggHeaderEnd(const std::string& bytes) {
    // The Theora headers end at the first page whose first packet is no
    // header (its first byte has the top bit clear) on the Theora stream.
    size_t offset = 0;
    PageLayout layout;
    s32 theoraSerial = -1;
    while (pageLayoutAt(bytes, offset, layout)) {
        const size_t body = offset + layout.headerLength;
        // Byte 5 of a page header holds flags: 0x02 marks a stream's first page, 0x01 a page that
        // begins inside a packet.
        const bool bos = (static_cast<u8>(bytes[offset + 5]) & 0x02) != 0;
        s32 serial = 0;
        // Copied out because the field may not be aligned for a direct read. It is compared with
        // serials read the same way.
        std::memcpy(&serial, bytes.data() + offset + 14, 4);
        if (bos && layout.bodyLength >= 7 && bytes.compare(body + 1, 6, "theora") == 0) theoraSerial = serial;
        // A continued page is passed over, since its first byte lies in the middle of a packet and
        // its top bit says nothing about the packet's kind.
        if (!bos && serial == theoraSerial && layout.bodyLength > 0 && (static_cast<u8>(bytes[body]) & 0x80) == 0 &&
            (static_cast<u8>(bytes[offset + 5]) & 0x01) == 0) {
            return offset;
        }
        offset += layout.headerLength + layout.bodyLength;
    }
    // Without a video data page this is the end of the last whole page.
    return offset;
}

std::vector<std::pair<size_t, size_t>> theoraHeaderPages(const std::string& bytes) {
    std::vector<std::pair<size_t, size_t>> pages;
    const size_t end = oggHeaderEnd(bytes);
    size_t offset = 0;
    PageLayout layout;
    s32 theoraSerial = -1;
    while (offset < end && pageLayoutAt(bytes, offset, layout)) {
        const size_t body = offset + layout.headerLength;
        s32 serial = 0;
        std::memcpy(&serial, bytes.data() + offset + 14, 4);
        // Set before the comparison below, so the identification page itself is listed too. Pages
        // of other streams are skipped, so the ranges can have gaps between them.
        if (theoraSerial < 0 && layout.bodyLength >= 7 && bytes.compare(body + 1, 6, "theora") == 0) theoraSerial = serial;
        const size_t next = offset + layout.headerLength + layout.bodyLength;
        if (serial == theoraSerial) pages.emplace_back(offset, next);
        offset = next;
    }
    return pages;
}

bool setOggPageChecksum(std::string& bytes, size_t offset) {
    PageLayout layout;
    if (!pageLayoutAt(bytes, offset, layout)) return false;
    ogg_page page;
    // The page only points into the string, so the new checksum lands directly in bytes. The
    // segment lengths must be right already, as they decide how much is summed.
    page.header = reinterpret_cast<unsigned char*>(&bytes[offset]);
    page.header_len = static_cast<long>(layout.headerLength);
    page.body = reinterpret_cast<unsigned char*>(&bytes[offset + layout.headerLength]);
    page.body_len = static_cast<long>(layout.bodyLength);
    ogg_page_checksum_set(&page);
    return true;
}

bool patchTheoraHeader(std::string& bytes, const TheoraHeaderPatch& patch) {
    PageLayout layout;
    size_t offset = 0;
    while (pageLayoutAt(bytes, offset, layout)) {
        const size_t p = offset + layout.headerLength;
        // The identification packet is 42 bytes long, and its type byte 0x80 tells it from the
        // other Theora headers. The first match is patched and the walk ends there.
        if (layout.bodyLength >= 42 && static_cast<u8>(bytes[p]) == 0x80 && bytes.compare(p + 1, 6, "theora") == 0) {
            // Fields after the version: macroblock columns and rows (16
            // bits), picture width and height (24), offsets (8 each), frame
            // rate (32 and 32).
            if (patch.codedWidth >= 0) putBits(bytes, p + 10, static_cast<u64>(patch.codedWidth) / 16, 2);
            // Stored in macroblocks of 16 pixels: 48 becomes 3, and 50 is rounded down to 3 as
            // well.
            if (patch.codedHeight >= 0) putBits(bytes, p + 12, static_cast<u64>(patch.codedHeight) / 16, 2);
            if (patch.pictureWidth >= 0) putBits(bytes, p + 14, static_cast<u64>(patch.pictureWidth), 3);
            if (patch.pictureHeight >= 0) putBits(bytes, p + 17, static_cast<u64>(patch.pictureHeight), 3);
            // Bytes 20 and 21, the picture offsets, keep their values. The fields are not checked
            // against each other, so a patch can produce a header that contradicts itself.
            if (patch.fpsNumerator >= 0) putBits(bytes, p + 22, static_cast<u64>(patch.fpsNumerator), 4);
            if (patch.fpsDenominator >= 0) putBits(bytes, p + 26, static_cast<u64>(patch.fpsDenominator), 4);
            return setOggPageChecksum(bytes, offset);
        }
        offset += layout.headerLength + layout.bodyLength;
    }
    return false;
}

}  // namespace kyr::test
