// Loader and writer selection for image files.
#include "engine/video/image/image_loader_manager.h"

#include "engine/core/file_system.h"
#include "engine/video/image/jpeg_codec.h"
#include "engine/video/image/kimg_loader.h"
#include "engine/video/image/png_codec.h"

namespace kyr {

// Picks the codec for an image by asking fixed lists of loaders or writers in turn. The
// constructor fills both lists and the other methods only walk them, so list order is the order of
// preference. Reading may take two passes, while writing takes one and depends on the file name
// alone.
CImageLoaderManager::CImageLoaderManager() {
    loaders_.push_back(makeRef<JpegImageLoader>());
    loaders_.push_back(makeRef<JpgaImageLoader>());
    loaders_.push_back(makeRef<PngImageLoader>());
    loaders_.push_back(makeRef<KimgImageLoader>());
    writers_.push_back(makeRef<JpegImageWriter>());
    writers_.push_back(makeRef<PngImageWriter>());
}

RefHandle<Image> CImageLoaderManager::loadImage(IInputFile* file, const ResourceKey& key) const {
    if (!file) return nullptr;
    stringw extension = getExtension(file->getFileName());
    // The JPEG, jpga and kimg loaders compare exactly with lower-case names, so "JPG" would match
    // none of them without this.
    extension.makeLower();
    for (u32 i = 0; i < loaders_.size(); ++i) {
        if (!loaders_[i]->isLoadableExtension(extension)) continue;
        (void)file->seek(0);
        if (auto image = loaders_[i]->loadImage(file, key)) return image;
    }
    // Catches files whose extension is wrong or missing. The content test moves the read position,
    // hence the second rewind before decoding.
    for (u32 i = 0; i < loaders_.size(); ++i) {
        (void)file->seek(0);
        if (!loaders_[i]->isLoadableFormat(file)) continue;
        (void)file->seek(0);
        if (auto image = loaders_[i]->loadImage(file, key)) return image;
    }
    return nullptr;
}

bool CImageLoaderManager::writeImage(const Image* image, IOutputFile* file, const s32* quality) const {
    if (!file) return false;
    const s32 q = quality ? *quality : 100;
    for (u32 i = 0; i < writers_.size(); ++i) {
        if (writers_[i]->isWritableExtension(file->getFileName()) && writers_[i]->writeImage(file, image, q)) {
            return true;
        }
    }
    return false;
}

}  // namespace kyr
