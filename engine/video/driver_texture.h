// The texture every video driver hands out.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/types.h"
#include "engine/video/driver_types.h"
#include "engine/video/image/color_format.h"
#include "engine/video/image/image_geometry.h"

namespace kyr {

class Image;

// The creator holds one reference. A driver refuses a texture whose
// getDriverType differs from its own.
class IDriverTexture : public virtual RefCounted {
public:
    // Pixel data of the top level; null when the texture cannot be locked.
    virtual void* lock(bool readOnly = false) = 0;
    virtual void unlock() = 0;
    // The source image's size.
    [[nodiscard]] virtual const Dimension2D& getOriginalSize() const = 0;
    [[nodiscard]] virtual const Dimension2D& getSize() const = 0;
    [[nodiscard]] virtual VideoDriverType getDriverType() const = 0;
    [[nodiscard]] virtual ColorFormat getColorFormat() const = 0;
    // Bytes per row of the locked data.
    [[nodiscard]] virtual u32 getPitch() const = 0;
    [[nodiscard]] virtual bool hasMipMaps() const = 0;
    virtual void regenerateMipMapLevels() = 0;
    [[nodiscard]] virtual bool isRenderTarget() const = 0;
    // The source image, or null once dropped.
    [[nodiscard]] virtual Image* getImage() const = 0;
    virtual void dropImage() = 0;

protected:
    ~IDriverTexture() override = default;
};

}  // namespace kyr
