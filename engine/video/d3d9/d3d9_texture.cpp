// Direct3D 9 render targets: of any engine format, made again after a
// reset, with the device's reason when one cannot be made. The shared
// texture is instantiated here for version 9.
#include "engine/video/d3d9/d3d9_texture.h"

#include "engine/video/d3d9/d3d9_driver.h"
#include "engine/video/d3d9/d3d_texture_impl.h"

namespace kyr {

// The render-target constructor settles the formats and pitch, creates the device texture and then
// registers the target, while the image constructor leaves everything to the shared base.
// makeRenderTarget reads only members, so it can run again alone.
template class d3d::Texture<D3D9Api>;

CD3D9Texture::CD3D9Texture(Image* image, CD3D9Driver* driver) : Texture(image, driver) {}

CD3D9Texture::CD3D9Texture(CD3D9Driver* driver, const Dimension2D& size, s32 format) : Texture(driver, size) {
    createRenderTarget(format);
    // Reached even when creation failed, which shows only as a null texture_ and a log line.
    registerTarget();
}

void CD3D9Texture::createRenderTarget(s32 format) {
    if (format == d3d9::kFrameBufferFormat) {
        auto* driver = static_cast<CD3D9Driver*>(driver_);
        colorFormat_ = static_cast<s32>(driver->getColorFormat());
        targetFormat_ = driver->getBackBufferFormat();
    } else {
        colorFormat_ = format;
        targetFormat_ = d3d9::renderTargetFormatOf(format);
    }
    // Bytes per row, computed rather than asked of the device: 256 pixels of 4 bytes give 1024.
    pitch_ = size_.width * d3d9::bytesPerPixelOf(targetFormat_);
    makeRenderTarget();
}

void CD3D9Texture::makeRenderTarget() {
    // Without a device this value stands, so the failure branch below logs the general message.
    HRESULT hr = E_FAIL;
    if (device_) {
        // Direct3D 9 accepts render targets only in the default pool, whose resources must be
        // released before a device reset.
        hr = D3D9Api::createTexture(device_, size_.width, size_.height, 1, D3DUSAGE_RENDERTARGET, targetFormat_,
                                    D3DPOOL_DEFAULT, &texture_);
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

}  // namespace kyr
