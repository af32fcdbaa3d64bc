// PNG reading and writing over the engine's own files, through libpng.
#pragma once

#include "engine/video/image/image_codec.h"

namespace kyr {

// The PNG decoding routine: R8G8B8, or A8R8G8B8 when the file has alpha.
// Also used for the parts of kimg files.
[[nodiscard]] RefHandle<Image> loadPngImage(IInputFile* file, const ResourceKey& key);
// Writes the image as an 8-bit RGB or RGBA PNG; false on any failure.
[[nodiscard]] bool writePngImage(IOutputFile* file, const Image* image);

class PngImageLoader : public IImageLoader {
public:
    bool isLoadableExtension(const stringw& extension) const override;
    // True when the next 8 bytes are the PNG signature.
    bool isLoadableFormat(IInputFile* file) const override;
    RefHandle<Image> loadImage(IInputFile* file, const ResourceKey& key) const override;
};

class PngImageWriter : public IImageWriter {
public:
    bool isWritableExtension(const stringw& fileName) const override;
    // The quality is not used.
    bool writeImage(IOutputFile* file, const Image* image, s32 quality) const override;
};

}  // namespace kyr
