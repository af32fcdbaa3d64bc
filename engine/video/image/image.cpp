// Software image: construction, pixel access, fill and the buffer copies.
#include "engine/video/image/image.h"

#include "engine/core/logger.h"
#include "engine/video/image/blitter.h"
#include "engine/video/image/color_converter.h"

#include <cstring>
#include <new>

namespace kyr {

using namespace pixel;

namespace {

u32 argbOf(const color& c) { return c.value; }
color colorOf(u32 argb) { return color(argb); }

}  // namespace

// Every constructor goes through here before touching pixels. On refusal the format, masks and
// pixel size stay set and only size and pitch are cleared.
bool Image::setLayout(ColorFormat format, const Dimension2D& size) {
    format_ = format;
    bitsPerPixel_ = static_cast<u8>(getBitsPerPixelFromFormat(format));
    bytesPerPixel_ = bitsPerPixel_ / 8;
    masks_ = getColorMasks(format);
    // The sums are done in 64 bits: 65536 x 65536 at four bytes is 2^34 bytes, which would wrap to
    // 0 in 32 bits and pass the limit.
    const u64 pitch = u64{size.width} * bytesPerPixel_;
    const u64 bytes = pitch * size.height;
    // The pitch needs its own test: with height 0 the byte total is 0 however wide the image is,
    // and a pitch within 32 bits also keeps the product from wrapping in 64.
    if (pitch > 0xFFFFFFFFu || bytes > kMaxByteCount) {
        getLogger()->writeText("Image size too large, image refused.", 3);
        size_ = {};
        pitch_ = 0;
        return false;
    }
    size_ = size;
    pitch_ = static_cast<u32>(pitch);
    return true;
}

// Needs a layout that setLayout has accepted, since the byte count comes from pitch_ and size_.
bool Image::allocatePixels() {
    const u32 bytes = getImageDataSizeInBytes();
    // An empty image succeeds with data_ still null, so callers must test data_ as well as the
    // result.
    if (!bytes) return true;
    // The trailing parentheses zero the buffer, and nothrow turns a failed allocation into null
    // instead of an exception.
    data_ = new (std::nothrow) u8[bytes]();
    if (!data_) {
        getLogger()->writeText("Not enough memory for image.", 3);
        // Clearing the size keeps the dimensions from promising pixels that have no buffer behind
        // them.
        size_ = {};
        pitch_ = 0;
        return false;
    }
    ownsData_ = true;
    return true;
}

Image::Image(const ResourceKey& key, ColorFormat format, const Dimension2D& size)
    : Resource(key, kContentFlagShared) {
    // The result can be dropped because a failed allocation has already turned this into an empty
    // image, which callers recognise by its 0 x 0 size.
    if (setLayout(format, size)) (void)allocatePixels();
}

Image::Image(const ResourceKey& key, ColorFormat format, const Dimension2D& size, void* data,
             bool useInPlace, bool ownsData)
    : Resource(key, kContentFlagShared) {
    const bool fits = setLayout(format, size);
    if (useInPlace) {
        if (!fits) {
            // The buffer was handed over with the image: nothing else frees it.
            if (ownsData) delete[] static_cast<u8*>(data);
            return;
        }
        // The pitch from setLayout is width x bytes per pixel, so adopted rows must lie without
        // padding and the buffer must hold pitch x height bytes.
        data_ = static_cast<u8*>(data);
        // An owned buffer must come from new u8[], as the destructor releases it with delete[].
        // One that is not owned must outlive the image.
        ownsData_ = ownsData;
        return;
    }
    if (!fits || !allocatePixels()) return;
    // data_ is null for an empty size, and without source data the new buffer simply stays zeroed.
    if (data && data_) std::memcpy(data_, data, getImageDataSizeInBytes());
}

Image::Image(const ResourceKey& key, ColorFormat format, const Image* source)
    : Resource(key, kContentFlagShared) {
    if (!source) {
        setLayout(format, {});
        return;
    }
    // The buffer has to exist before the blit, which writes into this image. If the blit has no
    // row function for the two formats, the pixels stay zero.
    if (!setLayout(format, source->getDimension()) || !allocatePixels()) return;
    kimg_ = source->isKimg();
    const IntPoint origin{0, 0};
    (void)blit(BlitOperation::Copy, this, nullptr, &origin, source, nullptr, 0);
}

Image::~Image() {
    if (ownsData_) delete[] data_;
}

void Image::setTrimMargins(s32 left, s32 top, s32 right, s32 bottom) {
    trim_[0] = left;
    trim_[1] = top;
    trim_[2] = right;
    trim_[3] = bottom;
}

color Image::getPixel(u32 x, u32 y) const {
    // The coordinates are unsigned, so a negative value passed by a caller turns into a huge one
    // and fails the same test.
    if (x >= size_.width || y >= size_.height || !data_) return colorOf(0);
    // In an R5G6B5 image 10 pixels wide the pitch is 20, so pixel (3, 2) starts at byte 2 * 20 + 3
    // * 2 = 46.
    const u8* p = data_ + y * pitch_ + x * bytesPerPixel_;
    switch (format_) {
        case ColorFormat::A1R5G5B5: return colorOf(a1r5g5b5ToArgb(load16(p)));
        case ColorFormat::A4R4G4B4: return colorOf(a4r4g4b4ToArgb(load16(p)));
        case ColorFormat::R5G6B5: return colorOf(r5g6b5ToArgb(load16(p)));
        case ColorFormat::R8G8B8:
            return colorOf(0xFF000000u | (static_cast<u32>(p[0]) << 16) |
                           (static_cast<u32>(p[1]) << 8) | p[2]);
        case ColorFormat::A8R8G8B8: return colorOf(load32(p));
    }
    // Reached only when format_ holds a value outside the enum.
    return colorOf(0);
}

void Image::setPixel(u32 x, u32 y, const color& c) {
    if (x >= size_.width || y >= size_.height || !data_) return;
    u8* p = data_ + y * pitch_ + x * bytesPerPixel_;
    const u32 argb = argbOf(c);
    switch (format_) {
        case ColorFormat::A1R5G5B5: store16(p, argbToA1r5g5b5(argb)); break;
        // Narrow formats lose the low bits, so reading back can give another colour: 0xFF123456 is
        // stored as 0xF135 and getPixel returns 0xF0103050.
        case ColorFormat::A4R4G4B4: store16(p, argbToA4r4g4b4(argb)); break;
        case ColorFormat::R5G6B5: store16(p, argbToR5g6b5(argb)); break;
        case ColorFormat::R8G8B8:
            p[0] = static_cast<u8>(argb >> 16);
            p[1] = static_cast<u8>(argb >> 8);
            p[2] = static_cast<u8>(argb);
            break;
        case ColorFormat::A8R8G8B8: store32(p, argb); break;
    }
}

void Image::fill(const color& c) {
    if (!data_) return;
    const u32 argb = argbOf(c);
    const u32 bytes = getImageDataSizeInBytes();
    if (format_ == ColorFormat::R8G8B8) {
        // Three bytes per pixel do not tile a 32-bit word; write them per pixel.
        const u8 rgb[3] = {static_cast<u8>(argb >> 16), static_cast<u8>(argb >> 8),
                           static_cast<u8>(argb)};
        // R8G8B8 rows have no padding, so the buffer can be walked as one run of pixels without
        // regard to rows.
        for (u32 i = 0; i + 3 <= bytes; i += 3) std::memcpy(data_ + i, rgb, 3);
        return;
    }
    u32 word = argb;
    switch (format_) {
        case ColorFormat::A1R5G5B5: word = argbToA1r5g5b5(argb); break;
        case ColorFormat::A4R4G4B4: word = argbToA4r4g4b4(argb); break;
        case ColorFormat::R5G6B5: word = argbToR5g6b5(argb); break;
        default: break;
    }
    // Doubling the pixel lets one 32-bit store cover two of them: 0xF800 becomes 0xF800F800. Both
    // halves are equal, so a two-byte tail can be taken from the start of the word.
    if (bytesPerPixel_ == 2) word |= word << 16;
    // Two 16-bit pixels per store, eight stores per step.
    u8* p = data_;
    // A 7 x 5 image of 16-bit pixels has 70 bytes, or 17 words: two blocks of eight, one single
    // word, then two bytes for the last pixel.
    u32 words = bytes / 4;
    u32 block[8];
    for (u32& w : block) w = word;
    for (; words >= 8; words -= 8, p += sizeof(block)) std::memcpy(p, block, sizeof(block));
    for (; words > 0; --words, p += 4) std::memcpy(p, &word, 4);
    // A 16-bit image with an odd number of pixels has one 16-bit pixel left.
    if (bytes % 4) std::memcpy(p, &word, bytes % 4);
}

void Image::copyTo(Image* target, const IntPoint& pos) const {
    if (!target) return;
    (void)blit(BlitOperation::Copy, target, nullptr, &pos, this, nullptr, 0);
}

void Image::copyToNoScaling(void* target, u32 width, u32 height, ColorFormat format,
                            u32 pitch) const {
    if (!target || !width || !height || !data_) return;
    // A buffer too small in either direction is refused as a whole; nothing is cropped.
    if (width < size_.width || height < size_.height) return;
    const u32 bpp = getBytesPerPixelFromFormat(format);
    if (pitch == 0) pitch = width * bpp;
    // A pitch shorter than the target's rows would make the rows overlap and
    // the last one run past the buffer.
    if (pitch < width * bpp) return;
    u8* out = static_cast<u8*>(target);
    // With equal pitch the rows line up and one copy takes them all. Rows of the buffer below the
    // image keep their bytes.
    if (format == format_ && pitch == pitch_) {
        std::memcpy(out, data_, getImageDataSizeInBytes());
    } else if (format == format_) {
        // Only the image's own columns are copied, so whatever lies to their right in the target
        // row is left as it was.
        const u32 rowBytes = size_.width * bytesPerPixel_;
        for (u32 y = 0; y < size_.height; ++y)
            std::memcpy(out + y * pitch, data_ + y * pitch_, rowBytes);
    } else {
        for (u32 y = 0; y < size_.height; ++y) {
            for (u32 x = 0; x < size_.width; ++x) {
                // Pixels are converted one at a time, and a format pair the converter lacks leaves
                // the buffer unchanged.
                CColorConverter::convert(data_ + y * pitch_ + x * bytesPerPixel_, format_, 1,
                                         out + y * pitch + x * bpp, format);
            }
        }
    }
}

void Image::copyToScaling(void* target, u32 width, u32 height, ColorFormat format,
                          u32 pitch) const {
    if (!target || !width || !height || !data_) return;
    const u32 bpp = getBytesPerPixelFromFormat(format);
    if (pitch == 0) pitch = width * bpp;
    // A pitch shorter than a row would run each row into the next one and
    // the last one past the buffer, scaled or not.
    if (pitch < width * bpp) return;
    u8* out = static_cast<u8*>(target);
    if (format == format_ && width == size_.width && height == size_.height) {
        if (pitch == pitch_) {
            std::memcpy(out, data_, getImageDataSizeInBytes());
            return;
        }
        for (u32 y = 0; y < height; ++y) {
            // pitch_ equals width x bpp on this path, and pitch was checked against that above, so
            // the subtraction for the padding cannot wrap.
            std::memcpy(out + y * pitch, data_ + y * pitch_, pitch_);
            // Row padding is zeroed here, the last row's included, so the buffer must hold the
            // full pitch x height bytes. copyToNoScaling leaves padding alone.
            std::memset(out + y * pitch + pitch_, 0, pitch - pitch_);
        }
        return;
    }
    // Source pixels per target pixel: 4 columns stretched to 8 give a step of 0.5 and read columns
    // 0, 0, 1, 1, 2, 2, 3, 3; 8 shrunk to 4 read 0, 2, 4, 6.
    const f32 rx = static_cast<f32>(size_.width) / static_cast<f32>(width);
    const f32 ry = static_cast<f32>(size_.height) / static_cast<f32>(height);
    f32 sy = 0.0f;
    for (u32 i = 0; i < height; ++i) {
        // The cast cuts the fraction off, so the pixel at or before the position is taken, without
        // blending neighbours.
        const u32 row = static_cast<u32>(sy);
        // Restarting at 0 for each row makes every row sample the same columns.
        f32 sx = 0.0f;
        for (u32 j = 0; j < width; ++j) {
            const u32 column = static_cast<u32>(sx);
            // The running sums stay below the image size, but a rounding
            // step could reach it: never read past the last row or column.
            if (row < size_.height && column < size_.width) {
                CColorConverter::convert(data_ + row * pitch_ + column * bytesPerPixel_, format_,
                                         1, out + i * pitch + j * bpp, format);
            }
            sx += rx;
        }
        sy += ry;
    }
}

}  // namespace kyr
