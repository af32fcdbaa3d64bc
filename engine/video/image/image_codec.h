// The loader and writer interfaces that turn files into software images and
// back, and the size limits every decoder applies before it allocates.
#pragma once

#include "engine/core/file_objects.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/video/image/image.h"

namespace kyr {

// Sizes that come out of a file header are checked against these before
// any pixel memory is taken: a side of at most kMaxDecodedImageSide pixels
// and at most kMaxDecodedImagePixels pixels in all (256 MiB as A8R8G8B8).
inline constexpr u32 kMaxDecodedImageSide = 16384;
inline constexpr u64 kMaxDecodedImagePixels = u64{1} << 26;

// True when a decoder may allocate an image of that size.
[[nodiscard]] constexpr bool isDecodableImageSize(u64 width, u64 height) {
    return width > 0 && height > 0 && width <= kMaxDecodedImageSide &&
           height <= kMaxDecodedImageSide && width * height <= kMaxDecodedImagePixels;
}

class IImageLoader : public virtual RefCounted {
public:
    // extension: lower case, without the dot.
    [[nodiscard]] virtual bool isLoadableExtension(const stringw& extension) const = 0;
    // Reads from the current position; the caller seeks to 0 first.
    [[nodiscard]] virtual bool isLoadableFormat(IInputFile* file) const = 0;
    // The image with one reference for the caller, or null.
    [[nodiscard]] virtual RefHandle<Image> loadImage(IInputFile* file, const ResourceKey& key) const = 0;

protected:
    ~IImageLoader() override = default;
};

class IImageWriter : public virtual RefCounted {
public:
    // Takes the whole file name and looks at its extension itself.
    [[nodiscard]] virtual bool isWritableExtension(const stringw& fileName) const = 0;
    [[nodiscard]] virtual bool writeImage(IOutputFile* file, const Image* image, s32 quality) const = 0;

protected:
    ~IImageWriter() override = default;
};

// The image converted to format under key. Pairs the blitter has no row for
// are converted pixel by pixel, so the result is always fully defined. Null
// when the image cannot be made.
[[nodiscard]] RefHandle<Image> convertImage(const ResourceKey& key, ColorFormat format, const Image* source);

}  // namespace kyr
