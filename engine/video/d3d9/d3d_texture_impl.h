// The member bodies of the Direct3D texture template (d3d_texture.h). Only
// the two versions' texture sources include this file, each before it
// instantiates its own version.
#pragma once

#include "engine/core/logger.h"
#include "engine/video/d3d9/d3d9_formats.h"
#include "engine/video/d3d9/d3d_driver_shared.h"
#include "engine/video/d3d9/d3d_texture.h"
#include "engine/video/d3d9/mipmap_filters.h"

namespace kyr::d3d {


namespace detail {

// Doubles from 1, so 600 gives 1024, 512 stays 512, and both 0 and 1 give 1. The second test stops
// the shift at the top bit: without it a larger value would shift p to 0 and the loop would never
// end.
inline u32 powerOfTwoAtLeast(u32 value) {
    u32 p = 1;
    while (p < value && p < 0x80000000u) p <<= 1;
    return p;
}

// The device sits in slot 3 of the driver's native handles. The reference added here belongs to
// the texture, whose destructor releases it; with no device the result is null and createFromImage
// refuses.
template <class Api>
typename Api::Device* deviceOf(Driver<Api>* driver) {
    auto* device = static_cast<typename Api::Device*>(driver->getNativeHandles().words[3]);
    if (device) device->AddRef();
    return device;
}

// Takes the pointer by reference and nulls it, so releasing twice does nothing and the null checks
// in the other methods see that the object is gone.
template <typename T>
void releaseAs(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

}  // namespace detail

// The order matters: each side is rounded up, then made square, then limited. With neither
// feature, 600x300 becomes 1024x512, then 1024x1024, and a limit of 512 gives 512x512. The sides
// are limited separately, so a 4096x1024 request under a limit of 2048 becomes 2048x1024 and
// changes its proportions. A limit of 0 means none.
template <class Api>
Dimension2D Texture<Api>::textureSizeFor(const Dimension2D& wanted, bool nonPowerOfTwo,
                                         bool nonSquare, u32 maxTextureWidth) {
    Dimension2D size = wanted;
    if (!nonPowerOfTwo) {
        size.width = detail::powerOfTwoAtLeast(size.width);
        size.height = detail::powerOfTwoAtLeast(size.height);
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

template <class Api>
Dimension2D Texture<Api>::deviceSizeFor(const Dimension2D& wanted) const {
    return textureSizeFor(wanted, driver_->isFeatureAvailable(DriverFeature::NonPowerOfTwoTextures),
                          driver_->isFeatureAvailable(DriverFeature::NonSquareTextures),
                          driver_->getCaps().MaxTextureWidth);
}

// A failed step leaves a live object rather than throwing. If creation failed, texture_ is null
// and lock returns null, so callers must be ready for that.
template <class Api>
Texture<Api>::Texture(Image* image, Driver<Api>* driver)
    : image_(RefHandle<Image>::share(image)), driver_(driver) {
    const bool mipMaps = driver_->getTextureFlag(kTextureMipMaps);
    device_ = detail::deviceOf(driver_);
    if (image_) {
        imageSize_ = image_->getDimension();
        size_ = deviceSizeFor(imageSize_);
        if (createFromImage(mipMaps) && upload() && levels_ > 1) {
            // The texture has mip-maps once its levels are filled; a level
            // that cannot be made is logged, and the texture still draws.
            hasMipMaps_ = generateMipMaps(1);
        }
    }
    // This has to come last, because upload reads the pixels from image_. With the flag set,
    // getImage returns null from here on.
    if (driver_->getTextureFlag(kTextureDiscardImage)) image_ = nullptr;
}

// imageSize_ keeps the size asked for while size_ becomes what the device can give.
// makeRenderTarget is not called here because it is pure virtual, and a base constructor cannot
// reach the derived version.
template <class Api>
Texture<Api>::Texture(Driver<Api>* driver, const Dimension2D& size)
    : driver_(driver), size_(size), imageSize_(size), renderTarget_(true) {
    device_ = detail::deviceOf(driver_);
    size_ = deviceSizeFor(size);
}

template <class Api>
void Texture<Api>::registerTarget() {
    targets_ = driver_->defaultPoolTargets();
    targets_->add(this);
}

template <class Api>
Texture<Api>::~Texture() {
    // Leaving the list comes first, so that it never holds a texture that is being torn down.
    // Textures made from an image never register, and their targets_ stays null.
    if (targets_) targets_->remove(this);
    image_ = nullptr;
    detail::releaseAs(texture_);
    detail::releaseAs(readBack_);
    detail::releaseAs(device_);
}


template <class Api>
bool Texture<Api>::createFromImage(bool mipMaps) {
    if (!device_) {
        getLogger()->writeText(Api::kTextureFailedText, 2);
        return false;
    }
    const ColorFormat wanted = driver_->getTextureColorFormat(image_->getColorFormat());
    D3DFORMAT format = d3d9::textureFormatOf(wanted);
    levels_ = Api::imageLevels(mipMaps, format, size_);
    HRESULT hr = Api::createTexture(device_, size_.width, size_.height, levels_, 0, format, D3DPOOL_MANAGED,
                                    &texture_);
    // A refused 32-bit or 24-bit format gets one more try in 16 bits: A1R5G5B5 keeps one bit of
    // alpha, R5G6B5 has none to keep. The level count is worked out again because it depends on
    // the format.
    if (FAILED(hr) && (format == D3DFMT_A8R8G8B8 || format == D3DFMT_R8G8B8)) {
        format = format == D3DFMT_A8R8G8B8 ? D3DFMT_A1R5G5B5 : D3DFMT_R5G6B5;
        levels_ = Api::imageLevels(mipMaps, format, size_);
        hr = Api::createTexture(device_, size_.width, size_.height, levels_, 0, format, D3DPOOL_MANAGED, &texture_);
    }
    if (FAILED(hr) || !texture_) {
        texture_ = nullptr;
        getLogger()->writeText(Api::kTextureFailedText, 2);
        return false;
    }
    // Taken from the format that was really created, which may be the 16-bit one, since upload
    // converts the image to colorFormat_.
    colorFormat_ = Api::textureEngineFormatOf(format);
    return true;
}

template <class Api>
bool Texture<Api>::upload() {
    D3DSURFACE_DESC desc;
    if (FAILED(texture_->GetLevelDesc(0, &desc))) desc.Width = desc.Height = 0;
    D3DLOCKED_RECT locked;
    if (FAILED(texture_->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) {
        getLogger()->writeText(Api::kTextureLockText, 3);
        return false;
    }
    // The device chooses the row distance, which may be more than width times pixel size, so the
    // copy must step by it.
    pitch_ = static_cast<u32>(locked.Pitch);
    d3d::copyImageInto(*image_, locked.pBits, desc.Width, desc.Height, static_cast<ColorFormat>(colorFormat_),
                       pitch_);
    if (desc.Format == D3DFMT_R8G8B8) d3d::swapRedAndBlue(locked.pBits, desc.Width, desc.Height, pitch_);
    if (FAILED(texture_->UnlockRect(0))) {
        getLogger()->writeText(Api::kTextureUnlockText, 3);
        return false;
    }
    return true;
}

// Fills the given level from the one above it, then calls itself for the next until hasLevelBelow
// says the chain has ended or a level fails. Level 0 comes from upload and is never generated. The
// filter reports formats it cannot handle through the log alone.
template <class Api>
bool Texture<Api>::generateMipMaps(u32 level) {
    if (level == 0 || !texture_) return true;
    auto filter = [&](D3DFORMAT upperFormat, D3DFORMAT lowerFormat, const d3d::MipLevel& from,
                      const d3d::MipLevel& to) {
        if (upperFormat != lowerFormat) {
            getLogger()->writeText("Cannot copy mip maps with different formats.", 2);
        } else if (!Api::filterMipLevel(upperFormat, from, to, colorFormat_)) {
            getLogger()->writeText("Unsupported mipmap format, cannot copy.", 2);
        }
    };
    D3DSURFACE_DESC upperDesc;
    const bool ok = d3d::filterMipLevel<Surface>(texture_, level, upperDesc, filter);
    if (ok && Api::hasLevelBelow(upperDesc.Width, upperDesc.Height)) return generateMipMaps(level + 1);
    return ok;
}

template <class Api>
void Texture<Api>::regenerateMipMapLevels() {
    // Writes made through lock change level 0 only; the smaller levels stay as they were until
    // this is called.
    if (hasMipMaps_) (void)generateMipMaps(1);
}

// An image texture is locked directly. A render target is first copied into readBack_, which is
// made on the first lock and reused, and the caller gets that copy's pixels. unlock copies nothing
// back, so writes to them do not reach the target.
template <class Api>
void* Texture<Api>::lock(bool readOnly) {
    if (!texture_) return nullptr;
    const DWORD flags = readOnly ? D3DLOCK_READONLY : 0;
    D3DLOCKED_RECT locked;
    bool ok = false;
    if (renderTarget_) {
        D3DSURFACE_DESC desc;
        ok = SUCCEEDED(texture_->GetLevelDesc(0, &desc));
        if (ok && !readBack_) {
            ok = SUCCEEDED(Api::createReadBackSurface(device_, desc.Width, desc.Height, desc.Format, &readBack_)) &&
                 readBack_;
            if (!ok) readBack_ = nullptr;
        }
        Surface* surface = nullptr;
        if (ok) ok = SUCCEEDED(texture_->GetSurfaceLevel(0, &surface)) && surface;
        if (ok) ok = SUCCEEDED(Api::readRenderTarget(device_, surface, readBack_));
        // GetSurfaceLevel added a reference, which is dropped on success and failure alike. One
        // left behind would keep the default-pool texture alive and make a device reset fail.
        detail::releaseAs(surface);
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
        getLogger()->writeText(Api::kTextureLockFailedText, 3);
        return nullptr;
    }
    return locked.pBits;
}

template <class Api>
void Texture<Api>::unlock() {
    if (!texture_) return;
    if (renderTarget_) {
        if (readBack_) (void)readBack_->UnlockRect();
    } else {
        // The swap back must happen before UnlockRect, while the pixel pointer is still valid.
        // Clearing the record afterwards keeps a later unlock from touching old memory.
        if (swapped_.pixels) d3d::swapRedAndBlue(swapped_.pixels, swapped_.width, swapped_.height, swapped_.pitch);
        swapped_ = {};
        (void)texture_->UnlockRect(0);
    }
}

// Drops only the device texture; the size and targetFormat_ stay, as the remake needs them.
template <class Api>
void Texture<Api>::releaseDeviceTexture() { detail::releaseAs(texture_); }

template <class Api>
void Texture<Api>::remakeDeviceTexture() {
    // An older render target made without a format is not made again.
    if (texture_ || (Api::kOlder && targetFormat_ == D3DFMT_UNKNOWN)) return;
    // Reached only when no texture is held, so a target that was never released keeps its contents
    // and its flag.
    makeRenderTarget();
    contentLost_ = true;
}

// The caller gets a borrowed pointer: it must not release it, nor use it after
// releaseDeviceTexture or the destructor. Textures made from an image give null.
template <class Api>
typename Api::Surface* Texture<Api>::getRenderTargetSurface() const {
    if (!renderTarget_ || !texture_) return nullptr;
    Surface* surface = nullptr;
    if (FAILED(texture_->GetSurfaceLevel(0, &surface)) || !surface) return nullptr;
    // The texture keeps its level alive; the driver holds none of its own.
    surface->Release();
    return surface;
}

}  // namespace kyr::d3d
