// JPEG reading and writing over the engine's own files, through libjpeg.
#pragma once

#include "engine/video/image/image_codec.h"

namespace kyr {

// The JPEG decoding routine: always R8G8B8. Also used for the parts of kimg
// and jpga files.
[[nodiscard]] RefHandle<Image> loadJpegImage(IInputFile* file, const ResourceKey& key);
// Writes a baseline JPEG; quality 0 means 75. False on any failure.
[[nodiscard]] bool writeJpegImage(IOutputFile* file, const Image* image, s32 quality);

class JpegImageLoader : public IImageLoader {
public:
    bool isLoadableExtension(const stringw& extension) const override;
    // True when the 4 bytes at offset 6 spell "JFIF" in either byte order.
    bool isLoadableFormat(IInputFile* file) const override;
    RefHandle<Image> loadImage(IInputFile* file, const ResourceKey& key) const override;
};

class JpegImageWriter : public IImageWriter {
public:
    bool isWritableExtension(const stringw& fileName) const override;
    bool writeImage(IOutputFile* file, const Image* image, s32 quality) const override;
};

}  // namespace kyr
