// The Direct3D 9 driver's texture: a managed-pool texture filled from an
// image, with mip-map levels made by the driver's own box filter, or an
// empty render target in the default pool that is read back through a
// system-memory copy when locked.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/platform/d3d9_api.h"
#include "engine/video/d3d9/default_pool_targets.h"
#include "engine/video/driver_texture.h"
#include "engine/video/image/image.h"

namespace kyr {

class CD3D9Driver;

class CD3D9Texture : public IDriverTexture, public d3d::DefaultPoolTarget {
public:
    // From an image, under the driver's current texture flags.
    CD3D9Texture(Image* image, CD3D9Driver* driver);
    // An empty render target of the size; format 12 is the frame buffer's.
    CD3D9Texture(CD3D9Driver* driver, const Dimension2D& size, s32 format);
    ~CD3D9Texture() override;

    void* lock(bool readOnly = false) override;
    void unlock() override;
    [[nodiscard]] const Dimension2D& getOriginalSize() const override { return imageSize_; }
    [[nodiscard]] const Dimension2D& getSize() const override { return size_; }
    [[nodiscard]] VideoDriverType getDriverType() const override { return VideoDriverType::Direct3D9; }
    [[nodiscard]] ColorFormat getColorFormat() const override { return static_cast<ColorFormat>(colorFormat_); }
    [[nodiscard]] u32 getPitch() const override { return pitch_; }
    [[nodiscard]] bool hasMipMaps() const override { return hasMipMaps_; }
    void regenerateMipMapLevels() override;
    [[nodiscard]] bool isRenderTarget() const override { return renderTarget_; }
    [[nodiscard]] Image* getImage() const override { return image_.get(); }
    void dropImage() override { image_ = nullptr; }

    // For the driver: the Direct3D texture, and a render target's level 0.
    [[nodiscard]] IDirect3DTexture9* getD3DTexture() const { return texture_; }
    [[nodiscard]] IDirect3DSurface9* getRenderTargetSurface() const;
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

private:
    [[nodiscard]] Dimension2D deviceSizeFor(const Dimension2D& wanted) const;
    bool createFromImage(bool mipMaps);
    bool upload();
    bool generateMipMaps(u32 level);
    void createRenderTarget(s32 format);
    void makeRenderTarget();

    RefHandle<Image> image_;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DTexture9* texture_ = nullptr;
    IDirect3DSurface9* readBack_ = nullptr;
    CD3D9Driver* driver_;
    Dimension2D size_;
    Dimension2D imageSize_;
    u32 pitch_ = 0;
    s32 colorFormat_ = 0;
    bool hasMipMaps_ = false;
    bool renderTarget_ = false;
    u32 levels_ = 1;
    D3DFORMAT targetFormat_ = D3DFMT_UNKNOWN;
    bool contentLost_ = false;
    d3d::DefaultPoolTargetsPtr targets_;
    // The pixels of a lock whose red and blue unlock must turn back.
    struct SwappedLock {
        void* pixels = nullptr;
        u32 width = 0;
        u32 height = 0;
        u32 pitch = 0;
    } swapped_;
};

}  // namespace kyr
