// Direct3D 9 textures: creation from images, render targets, locks and the
// driver's own mip-map levels.
#include "engine/video/d3d9/d3d9_texture.h"

#include "engine/core/logger.h"
#include "engine/video/d3d9/d3d9_driver.h"
#include "engine/video/d3d9/d3d9_formats.h"
#include "engine/video/d3d9/d3d_driver_shared.h"
#include "engine/video/d3d9/mipmap_filters.h"

namespace kyr {

namespace {

u32 powerOfTwoAtLeast(u32 value) {
    u32 p = 1;
    while (p < value && p < 0x80000000u) p <<= 1;
    return p;
}

IDirect3DDevice9* deviceOf(CD3D9Driver* driver) {
    auto* device = static_cast<IDirect3DDevice9*>(driver->getNativeHandles().words[3]);
    if (device) device->AddRef();
    return device;
}

template <typename T>
void releaseAs(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

}  // namespace

Dimension2D CD3D9Texture::textureSizeFor(const Dimension2D& wanted, bool nonPowerOfTwo,
                                         bool nonSquare, u32 maxTextureWidth) {
    Dimension2D size = wanted;
    if (!nonPowerOfTwo) {
        size.width = powerOfTwoAtLeast(size.width);
        size.height = powerOfTwoAtLeast(size.height);
    }
    if (!nonSquare) {
        const u32 side = size.width > size.height ? size.width : size.height;
        size = {side, side};
    }
    if (maxTextureWidth > 0) {
        if (size.width > maxTextureWidth) size.width = maxTextureWidth;
        if (size.height > maxTextureWidth) size.height = maxTextureWidth;
    }
    return size;
}

Dimension2D CD3D9Texture::deviceSizeFor(const Dimension2D& wanted) const {
    return textureSizeFor(wanted, driver_->isFeatureAvailable(DriverFeature::NonPowerOfTwoTextures),
                          driver_->isFeatureAvailable(DriverFeature::NonSquareTextures),
                          driver_->getCaps().MaxTextureWidth);
}

CD3D9Texture::CD3D9Texture(Image* image, CD3D9Driver* driver)
    : image_(RefHandle<Image>::share(image)), driver_(driver) {
    const bool mipMaps = driver_->getTextureFlag(kTextureMipMaps);
    device_ = deviceOf(driver_);
    if (image_) {
        imageSize_ = image_->getDimension();
        size_ = deviceSizeFor(imageSize_);
        if (createFromImage(mipMaps) && upload() && levels_ > 1) {
            // The texture has mip-maps once its levels are filled; a level
            // that cannot be made is logged, and the texture still draws.
            hasMipMaps_ = generateMipMaps(1);
        }
    }
    if (driver_->getTextureFlag(kTextureDiscardImage)) image_ = nullptr;
}

CD3D9Texture::CD3D9Texture(CD3D9Driver* driver, const Dimension2D& size, s32 format)
    : driver_(driver), size_(size), imageSize_(size), renderTarget_(true) {
    device_ = deviceOf(driver_);
    size_ = deviceSizeFor(size);
    createRenderTarget(format);
    targets_ = driver_->defaultPoolTargets();
    targets_->add(this);
}

CD3D9Texture::~CD3D9Texture() {
    if (targets_) targets_->remove(this);
    image_ = nullptr;
    releaseAs(texture_);
    releaseAs(readBack_);
    releaseAs(device_);
}

namespace {

// The levels a texture of a format gets: those the box filters fill, or
// the top alone for a format they do not filter.
u32 levelsFor(bool mipMaps, D3DFORMAT format, const Dimension2D& size) {
    const bool filtered = format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_A1R5G5B5;
    return mipMaps && filtered ? d3d::filledLevelCount(size.width, size.height, d3d::MipChain::Newer) : 1;
}

}  // namespace

bool CD3D9Texture::createFromImage(bool mipMaps) {
    if (!device_) {
        getLogger()->writeText("Could not create DIRECT3D9 Texture.", 2);
        return false;
    }
    const ColorFormat wanted = driver_->getTextureColorFormat(image_->getColorFormat());
    D3DFORMAT format = d3d9::textureFormatOf(wanted);
    levels_ = levelsFor(mipMaps, format, size_);
    HRESULT hr = device_->CreateTexture(size_.width, size_.height, levels_, 0, format,
                                        D3DPOOL_MANAGED, &texture_, nullptr);
    if (FAILED(hr) && (format == D3DFMT_A8R8G8B8 || format == D3DFMT_R8G8B8)) {
        format = format == D3DFMT_A8R8G8B8 ? D3DFMT_A1R5G5B5 : D3DFMT_R5G6B5;
        levels_ = levelsFor(mipMaps, format, size_);
        hr = device_->CreateTexture(size_.width, size_.height, levels_, 0, format, D3DPOOL_MANAGED,
                                    &texture_, nullptr);
    }
    if (FAILED(hr) || !texture_) {
        texture_ = nullptr;
        getLogger()->writeText("Could not create DIRECT3D9 Texture.", 2);
        return false;
    }
    colorFormat_ = d3d9::engineFormatOf(format);
    return true;
}

bool CD3D9Texture::upload() {
    D3DSURFACE_DESC desc;
    if (FAILED(texture_->GetLevelDesc(0, &desc))) desc.Width = desc.Height = 0;
    D3DLOCKED_RECT locked;
    if (FAILED(texture_->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) {
        getLogger()->writeText("Could not lock D3D9 Texture.", 3);
        return false;
    }
    pitch_ = static_cast<u32>(locked.Pitch);
    d3d::copyImageInto(*image_, locked.pBits, desc.Width, desc.Height, static_cast<ColorFormat>(colorFormat_),
                       pitch_);
    if (desc.Format == D3DFMT_R8G8B8) d3d::swapRedAndBlue(locked.pBits, desc.Width, desc.Height, pitch_);
    if (FAILED(texture_->UnlockRect(0))) {
        getLogger()->writeText("Could not unlock D3D9 Texture.", 3);
        return false;
    }
    return true;
}

bool CD3D9Texture::generateMipMaps(u32 level) {
    if (level == 0 || !texture_) return true;
    auto filter = [&](D3DFORMAT upperFormat, D3DFORMAT lowerFormat, const d3d::MipLevel& from,
                      const d3d::MipLevel& to) {
        if (upperFormat != lowerFormat) {
            getLogger()->writeText("Cannot copy mip maps with different formats.", 2);
        } else if (upperFormat == D3DFMT_A8R8G8B8) {
            d3d::boxFilter32(from, to);
        } else if (upperFormat == D3DFMT_R5G6B5 || upperFormat == D3DFMT_A1R5G5B5) {
            d3d::boxFilter16(from, to, colorFormat_ == 0);
        } else {
            getLogger()->writeText("Unsupported mipmap format, cannot copy.", 2);
        }
    };
    D3DSURFACE_DESC upperDesc;
    const bool ok = d3d::filterMipLevel<IDirect3DSurface9>(texture_, level, upperDesc, filter);
    if (ok && (upperDesc.Width > 3 || upperDesc.Height > 3)) return generateMipMaps(level + 1);
    return ok;
}

void CD3D9Texture::regenerateMipMapLevels() {
    if (hasMipMaps_) (void)generateMipMaps(1);
}

void CD3D9Texture::createRenderTarget(s32 format) {
    if (format == d3d9::kFrameBufferFormat) {
        colorFormat_ = static_cast<s32>(driver_->getColorFormat());
        targetFormat_ = driver_->getBackBufferFormat();
    } else {
        colorFormat_ = format;
        targetFormat_ = d3d9::renderTargetFormatOf(format);
    }
    pitch_ = size_.width * d3d9::bytesPerPixelOf(targetFormat_);
    makeRenderTarget();
}

void CD3D9Texture::makeRenderTarget() {
    HRESULT hr = E_FAIL;
    if (device_) {
        hr = device_->CreateTexture(size_.width, size_.height, 1, D3DUSAGE_RENDERTARGET, targetFormat_,
                                    D3DPOOL_DEFAULT, &texture_, nullptr);
    }
    if (FAILED(hr) || !texture_) {
        texture_ = nullptr;
        const c8* text = hr == D3DERR_INVALIDCALL ? "Could not create render target texture: Invalid Call"
                         : hr == D3DERR_OUTOFVIDEOMEMORY
                             ? "Could not create render target texture: Out of Video Memory"
                         : hr == E_OUTOFMEMORY ? "Could not create render target texture: Out of Memory"
                                               : "Could not create render target texture";
        getLogger()->writeText(text, 1);
    }
}

void* CD3D9Texture::lock(bool readOnly) {
    if (!texture_) return nullptr;
    const DWORD flags = readOnly ? D3DLOCK_READONLY : 0;
    D3DLOCKED_RECT locked;
    bool ok = false;
    if (renderTarget_) {
        D3DSURFACE_DESC desc;
        ok = SUCCEEDED(texture_->GetLevelDesc(0, &desc));
        if (ok && !readBack_) {
            ok = SUCCEEDED(device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                                 D3DPOOL_SYSTEMMEM, &readBack_,
                                                                 nullptr)) &&
                 readBack_;
            if (!ok) readBack_ = nullptr;
        }
        IDirect3DSurface9* surface = nullptr;
        if (ok) ok = SUCCEEDED(texture_->GetSurfaceLevel(0, &surface)) && surface;
        if (ok) ok = SUCCEEDED(device_->GetRenderTargetData(surface, readBack_));
        releaseAs(surface);
        if (ok) ok = SUCCEEDED(readBack_->LockRect(&locked, nullptr, flags));
    } else {
        ok = SUCCEEDED(texture_->LockRect(0, &locked, nullptr, flags));
        // A three-byte texture holds B, G, R: engine code gets its own
        // R, G, B while it holds the lock, and unlock turns them back.
        D3DSURFACE_DESC desc;
        if (ok && locked.pBits && SUCCEEDED(texture_->GetLevelDesc(0, &desc)) && desc.Format == D3DFMT_R8G8B8) {
            d3d::swapRedAndBlue(locked.pBits, desc.Width, desc.Height, static_cast<u32>(locked.Pitch));
            swapped_ = {locked.pBits, desc.Width, desc.Height, static_cast<u32>(locked.Pitch)};
        }
    }
    // The read-back surface's rows may lie further apart than the
    // texture's: the pitch reported from here on is the one its pixels come
    // with.
    if (ok && renderTarget_ && locked.pBits) pitch_ = static_cast<u32>(locked.Pitch);
    if (!ok || !locked.pBits) {
        getLogger()->writeText("Could not lock DIRECT3D9 Texture.", 3);
        return nullptr;
    }
    return locked.pBits;
}

void CD3D9Texture::unlock() {
    if (!texture_) return;
    if (renderTarget_) {
        if (readBack_) (void)readBack_->UnlockRect();
    } else {
        if (swapped_.pixels) d3d::swapRedAndBlue(swapped_.pixels, swapped_.width, swapped_.height, swapped_.pitch);
        swapped_ = {};
        (void)texture_->UnlockRect(0);
    }
}

void CD3D9Texture::releaseDeviceTexture() { releaseAs(texture_); }

void CD3D9Texture::remakeDeviceTexture() {
    if (texture_) return;
    makeRenderTarget();
    contentLost_ = true;
}

IDirect3DSurface9* CD3D9Texture::getRenderTargetSurface() const {
    if (!renderTarget_ || !texture_) return nullptr;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(texture_->GetSurfaceLevel(0, &surface)) || !surface) return nullptr;
    // The texture keeps its level alive; the driver holds none of its own.
    surface->Release();
    return surface;
}

}  // namespace kyr
