// The Direct3D 8 driver's texture: the shared texture (d3d9/d3d_texture.h)
// with render targets in the back buffer's format, read back through an
// image surface when locked.
#pragma once

#include "engine/video/d3d8/d3d8_api_traits.h"
#include "engine/video/d3d9/d3d_texture.h"

namespace kyr {

// Instantiated once, in d3d8_texture.cpp.
extern template class d3d::Texture<D3D8Api>;

class CD3D8Texture final : public d3d::Texture<D3D8Api> {
public:
    // From an image, under the driver's current texture flags.
    CD3D8Texture(Image* image, CD3D8Driver* driver);
    // An empty render target of the size, in the back buffer's format.
    CD3D8Texture(CD3D8Driver* driver, const Dimension2D& size);

private:
    void createRenderTarget();
    void makeRenderTarget() override;
};

}  // namespace kyr
