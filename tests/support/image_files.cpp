// Test image files made from known pixels.
#include "tests/support/image_files.h"

#include "engine/core/text_convert.h"
#include "engine/video/image/jpeg_codec.h"
#include "engine/video/image/png_codec.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kyr::test {

namespace {

// Builds images from formulas, encodes them to bytes in memory and packs such bytes into container
// layouts by hand, so that a test can choose the header and trailer values itself. Multi-byte
// fields go out low byte first. The remaining helpers serve the round trip: an input file over
// given bytes, an output that fills up, and a pixel comparison.
void putU16(std::string& out, u16 v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void putU32(std::string& out, u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads from the start wherever the position was. A short read cuts the string to the bytes
// received, and a failed seek or read gives an empty one.
std::string readAll(IInputFile* file) {
    std::string bytes(static_cast<size_t>(file->getSize()), '\0');
    if (!file->seek(0)) return {};
    const s32 got = bytes.empty() ? 0 : file->read(bytes.data(), static_cast<s32>(bytes.size()));
    bytes.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return bytes;
}

}  // namespace

// Each colour channel has its own multipliers, so swapped channels or shifted rows change the
// values.
RefHandle<Image> makePatternImage(ColorFormat format, u32 width, u32 height, u32 seed) {
    auto image = makeRef<Image>(ResourceKey(), format, Dimension2D{width, height});
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const u32 r = (x * 37 + y * 11 + seed * 5) & 0xFF;
            const u32 g = (x * 13 + y * 29 + seed * 17) & 0xFF;
            const u32 b = (x * 7 + y * 53 + seed * 3) & 0xFF;
            // Opaque where x + y + seed divides by 3, varied elsewhere: with seed 0, pixel (0,0)
            // gets 255 and (1,0) gets 91.
            const u32 a = ((x + y + seed) % 3 == 0) ? 0xFF : ((x * 91 + y * 23 + seed) & 0xFF);
            image->setPixel(x, y, color((a << 24) | (r << 16) | (g << 8) | b));
        }
    }
    return image;
}

RefHandle<Image> makeGreyImage(u32 width, u32 height, u8 level, bool ramp) {
    auto image = makeRef<Image>(ResourceKey(), ColorFormat::R8G8B8, Dimension2D{width, height});
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            // The ramp wraps at 256: level 250 gives 2 at x = 1, y = 0.
            const u32 v = ramp ? ((level + x * 8 + y * 8) & 0xFF) : level;
            image->setPixel(x, y, color(0xFF000000u | (v << 16) | (v << 8) | v));
        }
    }
    return image;
}

std::string encodePng(const Image* image) {
    auto file = makeRef<CVirtualFile>(stringw("out.png"), 4096);
    if (!writePngImage(file.get(), image)) return {};
    return readAll(file.get());
}

std::string encodeJpeg(const Image* image, s32 quality) {
    auto file = makeRef<CVirtualFile>(stringw("out.jpg"), 4096);
    if (!writeJpegImage(file.get(), image, quality)) return {};
    return readAll(file.get());
}

std::string rawPart(const Image* image) {
    std::string out;
    putU32(out, image->getWidth());
    putU32(out, image->getHeight());
    out.append(reinterpret_cast<const char*>(image->getData()), image->getImageDataSizeInBytes());
    return out;
}

// The trailer comes last and takes 32 bytes, zero padding included.
std::string buildKimg(const std::string& rgbPart, const std::string& alphaPart, const KimgTrailer& t) {
    std::string out = rgbPart + alphaPart;
    putU16(out, 0);
    putU16(out, t.trimLeft);
    putU16(out, t.trimTop);
    putU16(out, t.trimRight);
    putU16(out, t.trimBottom);
    out.append(6, '\0');
    // The override lets a test state a size that differs from the real colour part.
    putU32(out, t.overrideRgbSize ? t.rgbSize : static_cast<u32>(rgbPart.size()));
    out.push_back(static_cast<char>(t.alphaCodec));
    out.push_back(static_cast<char>(t.rgbCodec));
    out.push_back(static_cast<char>(t.kimgFlag));
    out.push_back('\0');
    putU16(out, t.format);
    putU16(out, t.version);
    putU32(out, t.magic);
    return out;
}

std::string buildJpga(const std::string& colourJpeg, const std::string& alphaJpeg, u32 version, s64 alphaOffset) {
    std::string out;
    putU32(out, 0x4A504741);
    putU32(out, version);
    // A negative offset means the real one, just past the 12-byte header and the colour data: 100
    // colour bytes give 112.
    putU32(out, alphaOffset < 0 ? static_cast<u32>(12 + colourJpeg.size()) : static_cast<u32>(alphaOffset));
    return out + colourJpeg + alphaJpeg;
}

RefHandle<IInputFile> memoryInput(const std::string& bytes, const std::string& name) {
    // Copied so that the file does not depend on the caller's string, which may be a temporary.
    u8* copy = new u8[bytes.size() + 1];
    std::memcpy(copy, bytes.data(), bytes.size());
    return RefHandle<IInputFile>(makeRef<MemoryFile>(copy, static_cast<s32>(bytes.size()), fromUtf8(name.c_str()), true));
}

LimitedOutput::LimitedOutput(const std::string& name, size_t capacity)
    : name_(fromUtf8(name.c_str())), capacity_(capacity) {}

// Writes what fits and returns that count: with capacity 10 and position 8, five bytes asked for
// give 2, and the next write gives 0.
s32 LimitedOutput::write(const void* buffer, s32 count) {
    if (count <= 0) return 0;
    size_t n = static_cast<size_t>(count);
    if (position_ >= capacity_) return 0;
    if (n > capacity_ - position_) n = capacity_ - position_;
    // Grows only past the current end, so overwriting after a seek back keeps the later bytes.
    if (bytes_.size() < position_ + n) bytes_.resize(position_ + n);
    std::memcpy(bytes_.data() + position_, buffer, n);
    position_ += n;
    return static_cast<s32>(n);
}

bool LimitedOutput::seek(s32 position, bool relative) {
    // Summed in 64 bits so that a large relative step cannot overflow. A target beyond the
    // capacity is accepted, and writes there return 0.
    const s64 target = relative ? static_cast<s64>(position_) + position : position;
    if (target < 0) return false;
    position_ = static_cast<size_t>(target);
    return true;
}

u32 maxChannelDifference(const Image* a, const Image* b, bool compareAlpha) {
    // 256 is more than two 8-bit channels can differ by, so a missing image or a size mismatch
    // exceeds every real difference.
    if (!a || !b || !(a->getDimension() == b->getDimension())) return 256;
    u32 worst = 0;
    for (u32 y = 0; y < a->getHeight(); ++y) {
        for (u32 x = 0; x < a->getWidth(); ++x) {
            const u32 p = a->getPixel(x, y).value;
            const u32 q = b->getPixel(x, y).value;
            // Alpha is the top byte, so stopping at 24 leaves it out.
            for (u32 shift = 0; shift < (compareAlpha ? 32u : 24u); shift += 8) {
                const s32 d = static_cast<s32>((p >> shift) & 0xFF) - static_cast<s32>((q >> shift) & 0xFF);
                const u32 ad = static_cast<u32>(d < 0 ? -d : d);
                if (ad > worst) worst = ad;
            }
        }
    }
    return worst;
}

bool haveImageMagick() { return access(kImageMagickConvert, X_OK) == 0; }

// The shell splits the arguments, so the caller must quote paths with spaces.
bool runConvert(const std::string& arguments) {
    const std::string command = std::string(kImageMagickConvert) + " " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened looks the same as an empty one.
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kyr::test
