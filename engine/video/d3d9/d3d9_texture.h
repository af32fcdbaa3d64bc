// The Direct3D 9 driver's texture: the shared texture (d3d_texture.h) with
// render targets of any engine format, the frame buffer's included.
#pragma once

#include "engine/video/d3d9/d3d9_api_traits.h"
#include "engine/video/d3d9/d3d_texture.h"

namespace kyr {

// Instantiated once, in d3d9_texture.cpp.
extern template class d3d::Texture<D3D9Api>;

class CD3D9Texture final : public d3d::Texture<D3D9Api> {
public:
    // From an image, under the driver's current texture flags.
    CD3D9Texture(Image* image, CD3D9Driver* driver);
    // An empty render target of the size; format 12 is the frame buffer's.
    CD3D9Texture(CD3D9Driver* driver, const Dimension2D& size, s32 format);

private:
    void createRenderTarget(s32 format);
    void makeRenderTarget() override;
};

}  // namespace kyr
