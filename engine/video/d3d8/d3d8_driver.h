// The Direct3D 8 video driver (type 1): the shared Direct3D driver
// (d3d9/d3d_driver.h) over the platform layer's older Direct3D 8 device,
// loaded from "d3d8.dll" at run time. What is its own: the present
// parameters with a presentation interval for full screen only and the
// windowed wait for the vertical blank, multisampling switched on once at
// start-up, the vertex format through the vertex shader handle, the
// scissor kept by clip planes (the older device has no scissor test),
// images cut by their clip rectangle, render targets in the back buffer's
// format and the assembly shader materials. Does not: high-level shaders,
// by-name shader constants.
#pragma once

#include "engine/video/d3d8/d3d8_api_traits.h"
#include "engine/video/d3d9/d3d_driver.h"

namespace kyr {

using D3D8DriverParameters = D3DDriverParameters;

// Instantiated once, in d3d8_driver.cpp.
extern template class d3d::Driver<D3D8Api>;

class CD3D8Driver final : public d3d::Driver<D3D8Api> {
public:
    // endScene asks for the raster status this often at most while it waits
    // for the vertical blank, so that a device whose raster never gets there
    // cannot hold the frame.
    static constexpr u32 kMaxVerticalBlankPolls = 10000;

    CD3D8Driver(const D3D8DriverParameters& parameters, CFileSystem* fileSystem);

    IDriverTexture* createRenderTargetTexture(const Dimension2D& size, ColorFormat format) override;
    using Driver::drawImage;
    void drawImage(IDriverTexture* texture, const IntRect& destination, const IntRect& source,
                   const IntRect* clip, const color* colours, bool useAlpha) override;
    void setScissorRect(const IntRect& area) override;
    void enableScissor(bool on) override;

    s32 addShaderMaterial(const c8* vertexProgram, const c8* pixelProgram,
                          ShaderConstantCallback* callback, s32 baseMaterial,
                          s32 userValue) override;

    // RendererServices: the older device has no constants by name.
    using Driver::setPixelShaderConstant;
    using Driver::setVertexShaderConstant;
    bool setVertexShaderConstant(const c8* name, const f32* floats, s32 count) override;
    bool setPixelShaderConstant(const c8* name, const f32* floats, s32 count) override;

private:
    void choosePresentation(const D3DDISPLAYMODE& mode, Logger* log) override;
    void prepareNewDevice(Logger* log) override;
    void afterFirstStates() override;
    void beforePresent() override;
    void logPresentFailure(HRESULT hr) override;
    void logResetFailure(HRESULT hr) override;
    void restoreVertexFormat() override;
    [[nodiscard]] d3d::BasicStateOptions basicStateOptions() const override;

    bool windowedVsync_ = false;
    // The anti-aliasing the device was made with; multisampling is switched
    // on with it.
    u8 antiAlias_ = 0;
    // A copy of the last scissor rectangle, from which the planes are made.
    IntRect scissorPlanesRect_{0, 0, 0, 0};
};

// The driver for the record (one reference for the caller), or null after
// the failure's log line.
[[nodiscard]] IGraphicsDriver* createDirect3D8Driver(const DeviceCreationRecord& record,
                                                     CFileSystem* fileSystem);
// Makes createDirect3D8Driver the windowed device's factory for type 1.
void registerDirect3D8Factory();

}  // namespace kyr
