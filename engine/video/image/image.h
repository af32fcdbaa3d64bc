// The engine's software pixel buffer ('imag' content): rows top first in one
// of five colour formats, with pixel access, fill, copies into caller
// buffers and the blitter behind the conversions.
#pragma once

#include "engine/core/color.h"
#include "engine/core/core_ids.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/resource.h"
#include "engine/core/types.h"
#include "engine/video/image/color_format.h"
#include "engine/video/image/image_geometry.h"

namespace kyr {

// Shared content: the cached image itself is handed to every caller.
class Image : public Resource {
public:
    static constexpr u32 kContentType = kContentImage;
    // Largest pixel store an image takes (1 GiB). Sizes from files reach
    // the constructors, so a size over this, or one whose pitch does not
    // fit 32 bits, is refused and gives an empty image.
    static constexpr u64 kMaxByteCount = u64{1} << 30;

    // A new zeroed image of the format and size.
    Image(const ResourceKey& key, ColorFormat format, const Dimension2D& size);
    // With useInPlace the image adopts data without copying (freeing it at
    // the end only when ownsData); otherwise it copies pitch x height bytes.
    Image(const ResourceKey& key, ColorFormat format, const Dimension2D& size, void* data,
          bool useInPlace, bool ownsData);
    // The source converted to format; with no source, 0 x 0 without data.
    Image(const ResourceKey& key, ColorFormat format, const Image* source);
    ~Image() override;

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    [[nodiscard]] u32 contentType() const override { return kContentType; }
    // Images are shared, never copied.
    [[nodiscard]] RefHandle<Resource> clone() const override { return nullptr; }

    [[nodiscard]] u8* getData() { return data_; }
    [[nodiscard]] const u8* getData() const { return data_; }
    [[nodiscard]] const Dimension2D& getDimension() const { return size_; }
    [[nodiscard]] u32 getWidth() const { return size_.width; }
    [[nodiscard]] u32 getHeight() const { return size_.height; }
    [[nodiscard]] u8 getBitsPerPixel() const { return bitsPerPixel_; }
    [[nodiscard]] u32 getBytesPerPixel() const { return bytesPerPixel_; }
    [[nodiscard]] u32 getPitch() const { return pitch_; }
    [[nodiscard]] ColorFormat getColorFormat() const { return format_; }
    [[nodiscard]] u32 getImageDataSizeInBytes() const { return pitch_ * size_.height; }
    [[nodiscard]] u32 getRedMask() const { return masks_.red; }
    [[nodiscard]] u32 getGreenMask() const { return masks_.green; }
    [[nodiscard]] u32 getBlueMask() const { return masks_.blue; }
    [[nodiscard]] u32 getAlphaMask() const { return masks_.alpha; }

    // Carried from a kimg file through conversions; nothing else reads it.
    [[nodiscard]] bool isKimg() const { return kimg_; }
    void setKimg(bool kimg) { kimg_ = kimg; }

    // Trim margins left, top, right, bottom (set by the kimg loader).
    [[nodiscard]] const s32* getTrimMargins() const { return trim_; }
    void setTrimMargins(s32 left, s32 top, s32 right, s32 bottom);

    // 32-bit ARGB; 0 outside the image.
    [[nodiscard]] color getPixel(u32 x, u32 y) const;
    // Outside the image nothing happens.
    void setPixel(u32 x, u32 y, const color& c);
    // Every pixel becomes the colour, in every format.
    void fill(const color& c);

    // Blits the whole image into target at pos with conversion, clipped to
    // the target.
    void copyTo(Image* target, const IntPoint& pos) const;
    // Copies the image to the top left of a caller buffer of the given size
    // and format; pitch 0 means width x bytes per pixel. Nothing happens for
    // a null buffer, a zero dimension or a buffer smaller than the image.
    void copyToNoScaling(void* target, u32 width, u32 height, ColorFormat format,
                         u32 pitch = 0) const;
    // Fills the whole buffer from the image, nearest-neighbour scaled and
    // converted.
    void copyToScaling(void* target, u32 width, u32 height, ColorFormat format,
                       u32 pitch = 0) const;

private:
    // Sets format, size and the derived fields; false (and an empty image)
    // when the size is over the limits.
    bool setLayout(ColorFormat format, const Dimension2D& size);
    // Gives the image a zeroed buffer of its own for the layout (none for an
    // empty one); false (and an empty image) when memory runs out.
    bool allocatePixels();

    u8* data_ = nullptr;
    Dimension2D size_;
    u8 bitsPerPixel_ = 0;
    u32 bytesPerPixel_ = 0;
    u32 pitch_ = 0;
    ColorFormat format_ = ColorFormat::A8R8G8B8;
    bool kimg_ = false;
    bool ownsData_ = false;
    ColorMasks masks_;
    s32 trim_[4] = {0, 0, 0, 0};
};

}  // namespace kyr
