// Direct3D 8 textures: creation from images, render targets, locks and the
// driver's own mip-map levels.
#include "engine/video/d3d8/d3d8_texture.h"

#include "engine/core/logger.h"
#include "engine/video/d3d8/d3d8_driver.h"
#include "engine/video/d3d9/d3d9_formats.h"
#include "engine/video/d3d9/d3d9_texture.h"
#include "engine/video/d3d9/d3d_driver_shared.h"
#include "engine/video/d3d9/mipmap_filters.h"

namespace kyr {

namespace {

IDirect3DDevice8* deviceOf(CD3D8Driver* driver) {
    auto* device = static_cast<IDirect3DDevice8*>(driver->getNativeHandles().words[3]);
    if (device) device->AddRef();
    return device;
}

template <typename T>
void releaseAs(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// The engine colour format of a Direct3D format and its bytes per pixel
// (0 bytes: a format the driver does not know).
struct FormatFacts {
    s32 colorFormat;
    u32 bytes;
};

FormatFacts factsOf(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: return {4, 4};
        case D3DFMT_R8G8B8: return {3, 3};
        case D3DFMT_R5G6B5: return {2, 2};
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: return {0, 2};
        case D3DFMT_A4R4G4B4: return {1, 2};
        default: return {0, 0};
    }
}

}  // namespace

Dimension2D CD3D8Texture::deviceSizeFor(const Dimension2D& wanted) const {
    return CD3D9Texture::textureSizeFor(wanted, driver_->isFeatureAvailable(DriverFeature::NonPowerOfTwoTextures),
                                        driver_->isFeatureAvailable(DriverFeature::NonSquareTextures),
                                        driver_->getCaps().MaxTextureWidth);
}

CD3D8Texture::CD3D8Texture(Image* image, CD3D8Driver* driver)
    : image_(RefHandle<Image>::share(image)), driver_(driver) {
    const bool mipMaps = driver_->getTextureFlag(kTextureMipMaps);
    device_ = deviceOf(driver_);
    if (image_) {
        imageSize_ = image_->getDimension();
        size_ = deviceSizeFor(imageSize_);
        if (createFromImage(mipMaps) && upload() && levels_ > 1) {
            // The texture has mip-maps once its levels are filled.
            hasMipMaps_ = generateMipMaps(1);
        }
    }
    if (driver_->getTextureFlag(kTextureDiscardImage)) image_ = nullptr;
}

CD3D8Texture::CD3D8Texture(CD3D8Driver* driver, const Dimension2D& size)
    : driver_(driver), size_(size), imageSize_(size), renderTarget_(true) {
    device_ = deviceOf(driver_);
    size_ = deviceSizeFor(size);
    createRenderTarget();
    targets_ = driver_->defaultPoolTargets();
    targets_->add(this);
}

CD3D8Texture::~CD3D8Texture() {
    if (targets_) targets_->remove(this);
    image_ = nullptr;
    releaseAs(texture_);
    releaseAs(readBack_);
    releaseAs(device_);
}

bool CD3D8Texture::createFromImage(bool mipMaps) {
    if (!device_) {
        getLogger()->writeText("Could not create DIRECT3D8 Texture.", 2);
        return false;
    }
    const ColorFormat wanted = driver_->getTextureColorFormat(image_->getColorFormat());
    D3DFORMAT format = d3d9::textureFormatOf(wanted);
    // The levels the box filters fill; the top alone for a format they do
    // not filter (R5G6B5 among them).
    auto levelsFor = [&](D3DFORMAT f) -> u32 {
        const bool filtered = f == D3DFMT_A8R8G8B8 || f == D3DFMT_A1R5G5B5;
        return mipMaps && filtered ? d3d::filledLevelCount(size_.width, size_.height, d3d::MipChain::Older) : 1;
    };
    levels_ = levelsFor(format);
    HRESULT hr = device_->CreateTexture(size_.width, size_.height, levels_, 0, format, D3DPOOL_MANAGED, &texture_);
    if (FAILED(hr) && (format == D3DFMT_A8R8G8B8 || format == D3DFMT_R8G8B8)) {
        format = format == D3DFMT_A8R8G8B8 ? D3DFMT_A1R5G5B5 : D3DFMT_R5G6B5;
        levels_ = levelsFor(format);
        hr = device_->CreateTexture(size_.width, size_.height, levels_, 0, format, D3DPOOL_MANAGED, &texture_);
    }
    if (FAILED(hr) || !texture_) {
        texture_ = nullptr;
        getLogger()->writeText("Could not create DIRECT3D8 Texture.", 2);
        return false;
    }
    colorFormat_ = factsOf(format).colorFormat;
    return true;
}

bool CD3D8Texture::upload() {
    D3DSURFACE_DESC desc;
    if (FAILED(texture_->GetLevelDesc(0, &desc))) desc.Width = desc.Height = 0;
    D3DLOCKED_RECT locked;
    if (FAILED(texture_->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) {
        getLogger()->writeText("Could not lock D3D8 Texture.", 3);
        return false;
    }
    pitch_ = static_cast<u32>(locked.Pitch);
    d3d::copyImageInto(*image_, locked.pBits, desc.Width, desc.Height, static_cast<ColorFormat>(colorFormat_),
                       pitch_);
    if (desc.Format == D3DFMT_R8G8B8) d3d::swapRedAndBlue(locked.pBits, desc.Width, desc.Height, pitch_);
    if (FAILED(texture_->UnlockRect(0))) {
        getLogger()->writeText("Could not unlock D3D8 Texture.", 3);
        return false;
    }
    return true;
}

bool CD3D8Texture::generateMipMaps(u32 level) {
    if (level == 0 || !texture_) return true;
    auto filter = [&](D3DFORMAT upperFormat, D3DFORMAT lowerFormat, const d3d::MipLevel& from,
                      const d3d::MipLevel& to) {
        if (upperFormat != lowerFormat) {
            getLogger()->writeText("Cannot copy mip maps with different formats.", 2);
        } else if (upperFormat == D3DFMT_A8R8G8B8) {
            d3d::boxFilter32(from, to);
        } else if (upperFormat == D3DFMT_A1R5G5B5) {
            d3d::boxFilterA1R5G5B5Bits(from, to);
        } else {
            getLogger()->writeText("Unsupported mipmap format, cannot copy.", 2);
        }
    };
    D3DSURFACE_DESC upperDesc;
    const bool ok = d3d::filterMipLevel<IDirect3DSurface8>(texture_, level, upperDesc, filter);
    if (ok && upperDesc.Width >= 3 && upperDesc.Height >= 3) return generateMipMaps(level + 1);
    return ok;
}

void CD3D8Texture::regenerateMipMapLevels() {
    if (hasMipMaps_) (void)generateMipMaps(1);
}

void CD3D8Texture::createRenderTarget() {
    IDirect3DSurface8* backBuffer = nullptr;
    if (!device_ || FAILED(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) || !backBuffer) {
        getLogger()->writeText("Could not create RenderTarget texture: could not get BackBuffer.", 2);
        return;
    }
    D3DSURFACE_DESC desc;
    if (FAILED(backBuffer->GetDesc(&desc))) desc.Format = D3DFMT_A8R8G8B8;
    backBuffer->Release();
    targetFormat_ = desc.Format == D3DFMT_X8R8G8B8 ? D3DFMT_A8R8G8B8 : desc.Format;
    const FormatFacts facts = factsOf(targetFormat_);
    colorFormat_ = facts.colorFormat;
    if (facts.bytes > 0) pitch_ = size_.width * facts.bytes;
    makeRenderTarget();
}

void CD3D8Texture::makeRenderTarget() {
    if (!device_ ||
        FAILED(device_->CreateTexture(size_.width, size_.height, 1, D3DUSAGE_RENDERTARGET, targetFormat_,
                                      D3DPOOL_DEFAULT, &texture_)) ||
        !texture_) {
        texture_ = nullptr;
        getLogger()->writeText("Could not create render target texture", 1);
    }
}

void CD3D8Texture::releaseDeviceTexture() { releaseAs(texture_); }

void CD3D8Texture::remakeDeviceTexture() {
    if (texture_ || targetFormat_ == D3DFMT_UNKNOWN) return;
    makeRenderTarget();
    contentLost_ = true;
}

void* CD3D8Texture::lock(bool readOnly) {
    if (!texture_) return nullptr;
    const DWORD flags = readOnly ? D3DLOCK_READONLY : 0;
    D3DLOCKED_RECT locked;
    bool ok = false;
    if (renderTarget_) {
        D3DSURFACE_DESC desc;
        ok = SUCCEEDED(texture_->GetLevelDesc(0, &desc));
        if (ok && !readBack_) {
            ok = SUCCEEDED(device_->CreateImageSurface(desc.Width, desc.Height, desc.Format, &readBack_)) && readBack_;
            if (!ok) readBack_ = nullptr;
        }
        IDirect3DSurface8* surface = nullptr;
        if (ok) ok = SUCCEEDED(texture_->GetSurfaceLevel(0, &surface)) && surface;
        if (ok) ok = SUCCEEDED(device_->CopyRects(surface, nullptr, 0, readBack_, nullptr));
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
        getLogger()->writeText("Could not lock DIRECT3D8 Texture.", 3);
        return nullptr;
    }
    return locked.pBits;
}

void CD3D8Texture::unlock() {
    if (!texture_) return;
    if (renderTarget_) {
        if (readBack_) (void)readBack_->UnlockRect();
    } else {
        if (swapped_.pixels) d3d::swapRedAndBlue(swapped_.pixels, swapped_.width, swapped_.height, swapped_.pitch);
        swapped_ = {};
        (void)texture_->UnlockRect(0);
    }
}

IDirect3DSurface8* CD3D8Texture::getRenderTargetSurface() const {
    if (!renderTarget_ || !texture_) return nullptr;
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(texture_->GetSurfaceLevel(0, &surface)) || !surface) return nullptr;
    // The texture keeps its level alive; the driver holds none of its own.
    surface->Release();
    return surface;
}

}  // namespace kyr
