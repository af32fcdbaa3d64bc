// Frames of an Ogg Theora file against a millisecond clock that its owner
// advances: libogg frames the pages and packets, libtheora's legacy decoding
// interface parses the headers and decodes, and the current frame converts
// from YUV to RGB into an engine image. Other streams of the file (the
// sound) are skipped; the video node plays the file's sound itself.
#pragma once

#include "engine/core/file_objects.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

#include <ogg/ogg.h>
#include <theora/theora.h>

namespace kyr {
class Image;
}

namespace game {

using namespace ::kyr;

class TheoraVideoDecoder {
public:
    // The file is read in pieces of this size, only when the video stream
    // has no packet ready.
    static constexpr s32 kReadSize = 4096;
    // Video files are outside input: a coded frame larger than this is
    // refused after the headers, before the library sets up its frame
    // buffers at the declared size.
    static constexpr u32 kMaxFrameWidth = 4096;
    static constexpr u32 kMaxFrameHeight = 4096;
    // Slower rates are refused as well: such a header holds its first frame
    // for minutes, and whoever waits for the video's end would wait as good
    // as forever.
    static constexpr f32 kMinFramesPerSecond = 0.01f;

    TheoraVideoDecoder();
    virtual ~TheoraVideoDecoder();

    TheoraVideoDecoder(const TheoraVideoDecoder&) = delete;
    TheoraVideoDecoder& operator=(const TheoraVideoDecoder&) = delete;

    // Opens the path through the device's file system and parses the
    // headers; false when the file cannot be opened or holds no playable
    // video stream.
    bool open(const stringw& path);
    // Resets and parses the headers of file (none: only the reset).
    bool restart(IInputFile* file);
    // Starts the current file over.
    bool rewind();
    // Releases the file and clears everything; always false.
    bool close();
    // Moves the clock by step ms; true when a new frame was decoded.
    bool advance(u32 stepMs);
    // Decodes the next packet into the YUV buffer; a late frame (one whose
    // time lies before the clock) is skipped once when skipLate is set.
    void decodeNext(bool skipLate);
    // Converts the YUV buffer into image (A8R8G8B8 or R8G8B8, at least the
    // frame size); other images are left alone.
    void copyFrame(Image* image) const;

    // Read by the owner.
    bool opened = false;
    bool ended = true;
    f32 frameTime = 0.0f;       // ms, presentation time of the last decoded frame
    s32 frameNumber = -1;       // the frame index last asked for by advance
    u32 frameWidth = 0;         // the picture's size, inside the coded frame
    u32 frameHeight = 0;
    f32 framesPerSecond = 0.0f;
    u32 elapsed = 0;            // ms

private:
    // Clears the library records that are set up, leaving them zeroed.
    void clearStates();
    // Reads one piece of the file into the sync state; the count read.
    s32 readPiece();
    // Submits every page the sync state yields to the video stream; the
    // number of pages taken.
    s32 submitPendingPages();
    // Parses the headers after the reset; true when the stream is playable.
    bool parseHeaders();

    RefHandle<IInputFile> file_;
    // The frame index in full, which frameNumber holds while it fits.
    s64 frameIndex_ = -1;
    // Where the picture's top left lies in the coded frame.
    u32 pictureX_ = 0;
    u32 pictureY_ = 0;
    ogg_sync_state sync_{};
    ogg_page page_{};
    ogg_packet packet_{};
    ogg_stream_state stream_{};
    theora_info info_{};
    theora_comment comment_{};
    theora_state state_{};
    yuv_buffer yuv_{};
    bool syncReady_ = false;
    bool streamReady_ = false;
    bool headersReady_ = false;  // info and comment initialised
    bool decoderReady_ = false;
    bool frameReady_ = false;    // the YUV buffer holds a decoded frame
};

}  // namespace game
