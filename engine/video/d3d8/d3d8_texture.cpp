// Direct3D 8 render targets: in the back buffer's format, made again after
// a reset. The shared texture is instantiated here for version 8.
#include "engine/video/d3d8/d3d8_texture.h"

#include "engine/video/d3d8/d3d8_driver.h"
#include "engine/video/d3d9/d3d_texture_impl.h"

namespace kyr {

// Builds render targets that match the back buffer. The constructor taking a size runs
// createRenderTarget, which picks the format and pitch and then calls makeRenderTarget;
// registerTarget follows. makeRenderTarget reads the stored targetFormat_ and size_, so it can run
// again without asking the back buffer.
template class d3d::Texture<D3D8Api>;

CD3D8Texture::CD3D8Texture(Image* image, CD3D8Driver* driver) : Texture(image, driver) {}

CD3D8Texture::CD3D8Texture(CD3D8Driver* driver, const Dimension2D& size) : Texture(driver, size) {
    createRenderTarget();
    registerTarget();
}

void CD3D8Texture::createRenderTarget() {
    IDirect3DSurface8* backBuffer = nullptr;
    if (!device_ || FAILED(D3D8Api::getBackBuffer(device_, &backBuffer)) || !backBuffer) {
        getLogger()->writeText("Could not create RenderTarget texture: could not get BackBuffer.", 2);
        return;
    }
    D3DSURFACE_DESC desc;
    if (FAILED(backBuffer->GetDesc(&desc))) desc.Format = D3DFMT_A8R8G8B8;
    backBuffer->Release();
    // Promoted so that the target has an alpha channel, which the back buffer's format lacks.
    targetFormat_ = desc.Format == D3DFMT_X8R8G8B8 ? D3DFMT_A8R8G8B8 : desc.Format;
    const D3D8Api::FormatFacts facts = D3D8Api::factsOf(targetFormat_);
    colorFormat_ = facts.colorFormat;
    // A target 256 wide at 4 bytes a pixel gets a pitch of 1024; a format with 0 bytes leaves
    // pitch_ alone.
    if (facts.bytes > 0) pitch_ = size_.width * facts.bytes;
    makeRenderTarget();
}

void CD3D8Texture::makeRenderTarget() {
    if (!device_ ||
        FAILED(D3D8Api::createTexture(device_, size_.width, size_.height, 1, D3DUSAGE_RENDERTARGET, targetFormat_,
                                      D3DPOOL_DEFAULT, &texture_)) ||
        !texture_) {
        texture_ = nullptr;
        getLogger()->writeText("Could not create render target texture", 1);
    }
}

}  // namespace kyr
