// The one place where image files become software images and images are
// written back: loader choice by extension, then by content.
#pragma once

#include "engine/core/array.h"
#include "engine/core/event.h"
#include "engine/video/image/image_codec.h"

namespace kyr {

class CImageLoaderManager : public EventReceiver {
public:
    // Makes the four loaders (JPEG, jpga, PNG, kimg) and the two writers
    // (JPEG, PNG), in that order.
    CImageLoaderManager();

    // First the loaders that accept the file name's extension, then every
    // loader whose content test accepts the file; the first image wins.
    // Logs nothing of its own.
    [[nodiscard]] RefHandle<Image> loadImage(IInputFile* file, const ResourceKey& key) const;
    // The first writer that accepts the output file's name and succeeds;
    // no quality means 100.
    [[nodiscard]] bool writeImage(const Image* image, IOutputFile* file, const s32* quality) const;

    [[nodiscard]] const array<RefHandle<IImageLoader>>& getLoaders() const { return loaders_; }
    [[nodiscard]] const array<RefHandle<IImageWriter>>& getWriters() const { return writers_; }

protected:
    ~CImageLoaderManager() override = default;

private:
    array<RefHandle<IImageLoader>> loaders_;
    array<RefHandle<IImageWriter>> writers_;
};

}  // namespace kyr
