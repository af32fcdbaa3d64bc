// Builds image files for tests from known pixels: PNG and JPEG bytes through
// the engine's writers, raw kimg parts, whole kimg and jpga files, and
// in-memory input files over any bytes.
#pragma once

#include "engine/core/file_objects.h"
#include "engine/core/ref_counted.h"
#include "engine/core/types.h"
#include "engine/video/image/image.h"

#include <string>

namespace kyr::test {

// An image whose every pixel differs from its neighbours in every channel
// that the format keeps (alpha included), the same for equal arguments.
[[nodiscard]] RefHandle<Image> makePatternImage(ColorFormat format, u32 width, u32 height, u32 seed = 1);
// Every pixel the given grey level in R8G8B8, varying by position when
// ramp is set (level + x + y, wrapped).
[[nodiscard]] RefHandle<Image> makeGreyImage(u32 width, u32 height, u8 level, bool ramp);

// The bytes the engine's PNG or JPEG writer produces for the image (empty
// when the writer fails).
[[nodiscard]] std::string encodePng(const Image* image);
[[nodiscard]] std::string encodeJpeg(const Image* image, s32 quality);
// A raw kimg part: u32 width, u32 height, then the pixel bytes.
[[nodiscard]] std::string rawPart(const Image* image);

struct KimgTrailer {
    u16 trimLeft = 0;
    u16 trimTop = 0;
    u16 trimRight = 0;
    u16 trimBottom = 0;
    u8 alphaCodec = 0;  // 0 none, 1 raw, 2 PNG, 3 JPEG
    u8 rgbCodec = 1;
    u8 kimgFlag = 0;
    u16 format = 4;
    u16 version = 0x103;
    u32 magic = 0x4B494D47;
    // When set, written in place of the colour part's real size.
    bool overrideRgbSize = false;
    u32 rgbSize = 0;
};
// Colour part, alpha part, then the 32-byte trailer.
[[nodiscard]] std::string buildKimg(const std::string& rgbPart, const std::string& alphaPart,
                                    const KimgTrailer& trailer);

// Magic, version, alpha offset (12 + colour size unless given), the colour
// stream, then the alpha stream.
[[nodiscard]] std::string buildJpga(const std::string& colourJpeg, const std::string& alphaJpeg, u32 version = 256,
                                    s64 alphaOffset = -1);

// A readable file over a copy of bytes, answering name.
[[nodiscard]] RefHandle<IInputFile> memoryInput(const std::string& bytes, const std::string& name);

// An output file that takes at most capacity bytes, so writes past it come
// up short; what was written is readable afterwards.
class LimitedOutput : public IOutputFile {
public:
    LimitedOutput(const std::string& name, size_t capacity);
    s32 write(const void* buffer, s32 count) override;
    bool seek(s32 position, bool relative = false) override;
    s32 getPos() const override { return static_cast<s32>(position_); }
    const stringw& getFileName() const override { return name_; }
    const std::string& bytes() const { return bytes_; }

private:
    stringw name_;
    size_t capacity_;
    size_t position_ = 0;
    std::string bytes_;
};

// The largest per-channel difference between two images of equal size,
// compared as 32-bit colours; 256 when the sizes differ.
[[nodiscard]] u32 maxChannelDifference(const Image* a, const Image* b, bool compareAlpha);

// ImageMagick's converter, used to make files that no engine code wrote.
inline constexpr const char* kImageMagickConvert = "/usr/bin/convert";
[[nodiscard]] bool haveImageMagick();
// Runs the converter with the arguments (already quoted); true on exit 0.
[[nodiscard]] bool runConvert(const std::string& arguments);
// The file's bytes, empty when it cannot be read.
[[nodiscard]] std::string readFileBytes(const std::string& path);

}  // namespace kyr::test
