// The Direct3D driver's texture, written once over the API traits type the
// driver is written over (d3d_driver.h): a managed-pool texture filled from
// an image, with mip-map levels made by the driver's own box filter, or an
// empty render target in the default pool that is read back through a
// system-memory copy when locked. The version 9 and version 8 textures
// derive from it and make their render targets their own way (of any
// format, or in the back buffer's format).
//
// The member bodies are in d3d_texture_impl.h, which only the two versions'
// texture sources include.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/video/d3d9/d3d_driver.h"
#include "engine/video/d3d9/default_pool_targets.h"
#include "engine/video/driver_texture.h"
#include "engine/video/image/image.h"

namespace kyr::d3d {

template <class Api>
class Texture : public IDriverTexture, public DefaultPoolTarget {
public:
    using Device = typename Api::Device;
    using Surface = typename Api::Surface;

    ~Texture() override;

    void* lock(bool readOnly = false) override;
    void unlock() override;
    [[nodiscard]] const Dimension2D& getOriginalSize() const override { return imageSize_; }
    [[nodiscard]] const Dimension2D& getSize() const override { return size_; }
    [[nodiscard]] VideoDriverType getDriverType() const override { return Api::kDriverType; }
    [[nodiscard]] ColorFormat getColorFormat() const override { return static_cast<ColorFormat>(colorFormat_); }
    [[nodiscard]] u32 getPitch() const override { return pitch_; }
    [[nodiscard]] bool hasMipMaps() const override { return hasMipMaps_; }
    void regenerateMipMapLevels() override;
    [[nodiscard]] bool isRenderTarget() const override { return renderTarget_; }
    [[nodiscard]] Image* getImage() const override { return image_.get(); }
    void dropImage() override { image_ = nullptr; }

    // For the driver: the Direct3D texture, and a render target's level 0.
    [[nodiscard]] typename Api::Texture* getD3DTexture() const { return texture_; }
    [[nodiscard]] Surface* getRenderTargetSurface() const;
    // Whether the read-back surface of a render target was made (tests).
    [[nodiscard]] bool hasReadBackSurface() const { return readBack_ != nullptr; }
    // A render target made again after a device reset has lost what was
    // drawn into it, until it is the render target again.
    [[nodiscard]] bool isContentLost() const { return contentLost_; }
    void markContentDrawn() { contentLost_ = false; }
    // The levels the texture was made with.
    [[nodiscard]] u32 getLevelCount() const { return levels_; }

    // DefaultPoolTarget.
    void releaseDeviceTexture() override;
    void remakeDeviceTexture() override;

    // The texture size the device gives for a wanted size.
    [[nodiscard]] static Dimension2D textureSizeFor(const Dimension2D& wanted, bool nonPowerOfTwo,
                                                    bool nonSquare, u32 maxTextureWidth);

protected:
    // From an image, under the driver's current texture flags.
    Texture(Image* image, Driver<Api>* driver);
    // A render target of the size, not yet made: the version's constructor
    // chooses its format, makes it and registers it.
    Texture(Driver<Api>* driver, const Dimension2D& size);

    // Makes the render target's Direct3D texture in targetFormat_.
    virtual void makeRenderTarget() = 0;
    // Joins the driver's render targets, which a reset releases and makes
    // again.
    void registerTarget();

    [[nodiscard]] Dimension2D deviceSizeFor(const Dimension2D& wanted) const;
    bool createFromImage(bool mipMaps);
    bool upload();
    bool generateMipMaps(u32 level);

    RefHandle<Image> image_;
    Device* device_ = nullptr;
    typename Api::Texture* texture_ = nullptr;
    Surface* readBack_ = nullptr;
    Driver<Api>* driver_;
    Dimension2D size_;
    Dimension2D imageSize_;
    u32 pitch_ = 0;
    s32 colorFormat_ = 0;
    bool hasMipMaps_ = false;
    bool renderTarget_ = false;
    u32 levels_ = 1;
    D3DFORMAT targetFormat_ = D3DFMT_UNKNOWN;
    bool contentLost_ = false;
    DefaultPoolTargetsPtr targets_;
    // The pixels of a lock whose red and blue unlock must turn back.
    struct SwappedLock {
        void* pixels = nullptr;
        u32 width = 0;
        u32 height = 0;
        u32 pitch = 0;
    } swapped_;
};

}  // namespace kyr::d3d
