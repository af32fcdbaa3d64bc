// Conversions the image codecs share.
#include "engine/video/image/image_codec.h"

#include "engine/video/image/blitter.h"

namespace kyr {

RefHandle<Image> convertImage(const ResourceKey& key, ColorFormat format, const Image* source) {
    if (!source) return nullptr;
    auto result = makeRef<Image>(key, format, source->getDimension());
    const Dimension2D& size = source->getDimension();
    if (size.width && size.height && !result->getData()) return nullptr;
    result->setKimg(source->isKimg());
    if (!size.width || !size.height) return result;
    const IntPoint origin{0, 0};
    if (!blit(BlitOperation::Copy, result.get(), nullptr, &origin, source, nullptr, 0)) {
        // No row function for this pair: go through 32-bit colours.
        for (u32 y = 0; y < size.height; ++y) {
            for (u32 x = 0; x < size.width; ++x) result->setPixel(x, y, source->getPixel(x, y));
        }
    }
    return result;
}

}  // namespace kyr
