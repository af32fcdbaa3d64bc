// The Theora decoder: header search, the frame clock, packet decoding and
// the integer YUV to RGB conversion.
#include "game/nodes/theora_video_decoder.h"

#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/device/engine_device.h"
#include "engine/video/image/image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace game {

namespace {

constexpr const c8* kHeaderEndLine = "End of file while searching for codec headers.";
constexpr const c8* kHeaderErrorLine = "Error parsing Theora stream headers; corrupt stream?";
constexpr s32 kDebugLevel = 0;
constexpr s32 kWarningLevel = 2;

void logDebug(const c8* text) { getLogger()->writeText(text, kDebugLevel); }

// The frame index due at elapsed ms: ceil(fps x elapsed / 1000), exact at
// each frame's start (in single precision 25 x 120 x 0.001 comes out above
// 3 and would ask for frame 4 at 120 ms). In 64 bits, so that a header's
// huge frame rate still moves the index on every step.
s64 frameIndexOf(f32 framesPerSecond, u32 elapsedMs) {
    const f64 up = std::ceil(static_cast<f64>(framesPerSecond) * static_cast<f64>(elapsedMs) / 1000.0);
    if (!(up > 0.0)) return 0;
    if (up >= 9.0e18) return s64{9000000000000000000};
    return static_cast<s64>(up);
}

u8 clampChannel(s32 value) { return static_cast<u8>(value < 0 ? 0 : (value > 255 ? 255 : value)); }

}  // namespace

TheoraVideoDecoder::TheoraVideoDecoder() = default;

TheoraVideoDecoder::~TheoraVideoDecoder() {
    file_ = nullptr;
    clearStates();
}

void TheoraVideoDecoder::clearStates() {
    if (syncReady_) ogg_sync_clear(&sync_);
    if (streamReady_) ogg_stream_clear(&stream_);
    if (decoderReady_) theora_clear(&state_);
    if (headersReady_) {
        theora_comment_clear(&comment_);
        theora_info_clear(&info_);
    }
    syncReady_ = streamReady_ = decoderReady_ = headersReady_ = false;
    frameReady_ = false;
    std::memset(&sync_, 0, sizeof(sync_));
    std::memset(&page_, 0, sizeof(page_));
    std::memset(&packet_, 0, sizeof(packet_));
    std::memset(&stream_, 0, sizeof(stream_));
    std::memset(&info_, 0, sizeof(info_));
    std::memset(&comment_, 0, sizeof(comment_));
    std::memset(&state_, 0, sizeof(state_));
    std::memset(&yuv_, 0, sizeof(yuv_));
}

bool TheoraVideoDecoder::open(const stringw& path) {
    file_ = nullptr;
    if (EngineDevice* device = getDevice()) {
        if (CFileSystem* files = device->getFileSystem()) file_ = files->openFile(path);
    }
    return restart(file_.get());
}

bool TheoraVideoDecoder::rewind() { return restart(file_.get()); }

bool TheoraVideoDecoder::close() {
    file_ = nullptr;
    return restart(nullptr);
}

s32 TheoraVideoDecoder::readPiece() {
    if (!file_) return 0;
    c8* buffer = ogg_sync_buffer(&sync_, kReadSize);
    if (!buffer) return 0;
    const s32 count = std::max(0, std::min(kReadSize, file_->read(buffer, kReadSize)));
    ogg_sync_wrote(&sync_, count);
    return count;
}

s32 TheoraVideoDecoder::submitPendingPages() {
    s32 count = 0;
    while (ogg_sync_pageout(&sync_, &page_) > 0) {
        if (streamReady_) (void)ogg_stream_pagein(&stream_, &page_);
        ++count;
    }
    return count;
}

bool TheoraVideoDecoder::restart(IInputFile* file) {
    // Held: the file may be the decoder's own, released below when another
    // one comes.
    RefHandle<IInputFile> keep = RefHandle<IInputFile>::share(file);
    frameTime = 0.0f;
    ended = true;
    opened = false;
    elapsed = 0;
    frameNumber = -1;
    frameIndex_ = -1;
    frameWidth = frameHeight = 0;
    pictureX_ = pictureY_ = 0;
    framesPerSecond = 0.0f;
    clearStates();
    file_ = keep;
    if (!file_) return false;

    if (!file_->seek(0, false)) return false;
    ogg_sync_init(&sync_);
    syncReady_ = true;
    theora_info_init(&info_);
    theora_comment_init(&comment_);
    headersReady_ = true;
    if (!parseHeaders()) return false;

    theora_info& info = info_;
    if (info.width > kMaxFrameWidth || info.height > kMaxFrameHeight || info.width == 0 || info.height == 0) {
        c8 line[160];
        std::snprintf(line, sizeof(line), "Theora video refused: coded frame %u x %u is outside 1 x 1 to %u x %u.",
                      static_cast<unsigned>(info.width), static_cast<unsigned>(info.height),
                      static_cast<unsigned>(kMaxFrameWidth), static_cast<unsigned>(kMaxFrameHeight));
        getLogger()->writeText(line, kWarningLevel);
        return false;
    }
    const f32 fps = info.fps_denominator != 0
                        ? static_cast<f32>(info.fps_numerator) / static_cast<f32>(info.fps_denominator)
                        : 0.0f;
    if (!(fps >= kMinFramesPerSecond) || !std::isfinite(fps)) {
        c8 line[160];
        std::snprintf(line, sizeof(line), "Theora video refused: frame rate %u / %u is below %g per second.",
                      static_cast<unsigned>(info.fps_numerator), static_cast<unsigned>(info.fps_denominator),
                      static_cast<double>(kMinFramesPerSecond));
        getLogger()->writeText(line, kWarningLevel);
        return false;
    }
    if (theora_decode_init(&state_, &info_) != 0) {
        // A failed set-up may leave part of the state behind.
        theora_clear(&state_);
        std::memset(&state_, 0, sizeof(state_));
        return false;
    }
    decoderReady_ = true;
    // The picture is the part of the coded frame the stream shows: a
    // picture size that is no multiple of 16 is padded up to one in the
    // coded frame, and the padding is no part of the video.
    const bool pictureInside = info.frame_width > 0 && info.frame_height > 0 && info.frame_width <= info.width &&
                               info.frame_height <= info.height && info.offset_x <= info.width - info.frame_width &&
                               info.offset_y <= info.height - info.frame_height;
    if (pictureInside) {
        frameWidth = info.frame_width;
        frameHeight = info.frame_height;
        pictureX_ = info.offset_x;
        pictureY_ = info.offset_y;
    } else {
        frameWidth = info.width;
        frameHeight = info.height;
        pictureX_ = pictureY_ = 0;
    }
    framesPerSecond = fps;
    opened = true;
    ended = false;
    return true;
}

bool TheoraVideoDecoder::parseHeaders() {
    s32 headers = 0;
    // Find the stream whose first packet is a Theora header.
    bool searching = true;
    while (searching) {
        if (readPiece() == 0) {
            // The headers cannot be complete: the set-up below refuses them.
            logDebug(kHeaderEndLine);
            return false;
        }
        while (ogg_sync_pageout(&sync_, &page_) > 0) {
            if (!ogg_page_bos(&page_)) {
                if (streamReady_) (void)ogg_stream_pagein(&stream_, &page_);
                searching = false;
                break;
            }
            ogg_stream_state test{};
            ogg_stream_init(&test, ogg_page_serialno(&page_));
            (void)ogg_stream_pagein(&test, &page_);
            ogg_packet first{};
            const bool gotPacket = ogg_stream_packetout(&test, &first) == 1;
            if (!streamReady_ && gotPacket && theora_decode_header(&info_, &comment_, &first) >= 0) {
                stream_ = test;
                streamReady_ = true;
                headers = 1;
            } else {
                ogg_stream_clear(&test);
            }
        }
    }
    if (!streamReady_) return false;

    // The other two headers.
    while (headers < 3) {
        const s32 result = ogg_stream_packetout(&stream_, &packet_);
        if (result < 0) {
            logDebug(kHeaderErrorLine);
            return false;
        }
        if (result > 0) {
            if (theora_decode_header(&info_, &comment_, &packet_) < 0) {
                logDebug(kHeaderErrorLine);
                return false;
            }
            ++headers;
            continue;
        }
        if (ogg_sync_pageout(&sync_, &page_) > 0) {
            (void)ogg_stream_pagein(&stream_, &page_);
        } else if (readPiece() == 0) {
            logDebug(kHeaderEndLine);
            return false;
        }
    }
    return true;
}

bool TheoraVideoDecoder::advance(u32 stepMs) {
    if (ended) return false;
    elapsed += stepMs;
    const s64 n = frameIndexOf(framesPerSecond, elapsed);
    if (n == frameIndex_) return false;
    frameIndex_ = n;
    frameNumber = n > 2147483647 ? 2147483647 : static_cast<s32>(n);
    decodeNext(true);
    return true;
}

void TheoraVideoDecoder::decodeNext(bool skipLate) {
    if (!decoderReady_) {
        ended = true;
        return;
    }
    for (;;) {
        const s32 result = ogg_stream_packetout(&stream_, &packet_);
        if (result > 0) break;
        // A hole in the data is reported once; the next call goes on.
        if (result < 0) continue;
        // Pages the header search left in the sync state come first: a
        // short file is read whole by then, and its frames are there.
        if (submitPendingPages() > 0) continue;
        if (!file_ || readPiece() == 0) {
            ended = true;
            return;
        }
        (void)submitPendingPages();
    }
    if (theora_decode_packetin(&state_, &packet_) != 0) {
        ended = true;
        return;
    }
    frameTime = static_cast<f32>(theora_granule_time(&state_, state_.granulepos) * 1000.0);
    if (skipLate && frameTime < static_cast<f32>(elapsed)) {
        decodeNext(false);
        return;
    }
    if (theora_decode_YUVout(&state_, &yuv_) == 0) frameReady_ = true;
}

void TheoraVideoDecoder::copyFrame(Image* image) const {
    if (!image || frameNumber < 0 || !frameReady_) return;
    const ColorFormat format = image->getColorFormat();
    const bool argb = format == ColorFormat::A8R8G8B8;
    if (!argb && format != ColorFormat::R8G8B8) return;
    if (frameHeight == 0 || image->getWidth() < frameWidth || image->getHeight() < frameHeight) return;
    const yuv_buffer& b = yuv_;
    if (!b.y || !b.u || !b.v || b.y_width <= 0 || b.y_height <= 0 || b.uv_width <= 0 || b.uv_height <= 0) return;

    // The stream's own chroma subsampling: halved across for 4:2:0 and
    // 4:2:2, halved down for 4:2:0 only.
    const u32 xShift = info_.pixelformat == OC_PF_444 ? 0u : 1u;
    const u32 yShift = info_.pixelformat == OC_PF_420 ? 1u : 0u;
    // The picture's rows and columns inside the coded planes.
    if (pictureX_ >= static_cast<u32>(b.y_width) || pictureY_ >= static_cast<u32>(b.y_height)) return;
    const u32 rows = std::min(frameHeight, static_cast<u32>(b.y_height) - pictureY_);
    const u32 columns = std::min(frameWidth, static_cast<u32>(b.y_width) - pictureX_);
    const u32 lastChromaRow = static_cast<u32>(b.uv_height) - 1;
    const u32 lastChromaColumn = static_cast<u32>(b.uv_width) - 1;
    u8* pixels = image->getData();
    const u32 pitch = image->getPitch();
    for (u32 i = 0; i < rows; ++i) {
        const u32 codedRow = pictureY_ + i;
        const u8* luma = b.y + static_cast<ptrdiff_t>(codedRow) * b.y_stride + pictureX_;
        const ptrdiff_t chromaRow = static_cast<ptrdiff_t>(std::min(codedRow >> yShift, lastChromaRow)) * b.uv_stride;
        const u8* cb = b.u + chromaRow;
        const u8* cr = b.v + chromaRow;
        u8* row = pixels + static_cast<size_t>(i) * pitch;
        for (u32 j = 0; j < columns; ++j) {
            const u32 c = std::min((pictureX_ + j) >> xShift, lastChromaColumn);
            const s32 C = 298 * static_cast<s32>(luma[j]) - 4768;
            const s32 U = static_cast<s32>(cb[c]) - 128;
            const s32 V = static_cast<s32>(cr[c]) - 128;
            const u8 r = clampChannel((C + 409 * V + 128) >> 8);
            const u8 g = clampChannel((C - 100 * U - 208 * V + 128) >> 8);
            const u8 bl = clampChannel((C + 516 * U + 128) >> 8);
            if (argb) {
                const u32 value = 0xFF000000u | (static_cast<u32>(r) << 16) | (static_cast<u32>(g) << 8) | bl;
                std::memcpy(row + static_cast<size_t>(j) * 4, &value, 4);
            } else {
                // The engine's 24-bit images hold red first.
                u8* p = row + static_cast<size_t>(j) * 3;
                p[0] = r;
                p[1] = g;
                p[2] = bl;
            }
        }
    }
}

}  // namespace game
