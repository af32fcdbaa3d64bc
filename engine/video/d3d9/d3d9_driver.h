// The Direct3D 9 video driver (type 2): the shared Direct3D driver
// (d3d_driver.h) over the platform layer's Direct3D 9 device, which is
// loaded from "d3d9.dll" at run time. What is its own: the present
// parameters with multisample quality, the back buffer's format as the
// driver's colour format, the adapter's vendor and alpha to coverage, the
// scissor test, images clipped by the scissor, render targets of any
// format, the assembly and high-level shader materials and their
// constants by name, and the longer failure texts of present and reset.
#pragma once

#include "engine/video/d3d9/d3d9_api_traits.h"
#include "engine/video/d3d9/d3d_driver.h"

namespace kyr {

using D3D9DriverParameters = D3DDriverParameters;

// Instantiated once, in d3d9_driver.cpp.
extern template class d3d::Driver<D3D9Api>;

class CD3D9Driver final : public d3d::Driver<D3D9Api> {
public:
    CD3D9Driver(const D3D9DriverParameters& parameters, CFileSystem* fileSystem);

    IDriverTexture* createRenderTargetTexture(const Dimension2D& size, ColorFormat format) override;
    using Driver::drawImage;
    void drawImage(IDriverTexture* texture, const IntRect& destination, const IntRect& source,
                   const IntRect* clip, const color* colours, bool useAlpha) override;
    [[nodiscard]] ColorFormat getColorFormat() const override { return colorFormat_; }
    void setScissorRect(const IntRect& area) override;
    void enableScissor(bool on) override;
    [[nodiscard]] stringc getVendorText() const override { return vendorName_; }

    s32 addHighLevelShaderMaterial(const c8* vertexProgram, const c8* vertexEntryName,
                                   s32 vertexTarget, const c8* pixelProgram,
                                   const c8* pixelEntryName, s32 pixelTarget,
                                   ShaderConstantCallback* callback, s32 baseMaterial,
                                   s32 userValue) override;
    s32 addShaderMaterial(const c8* vertexProgram, const c8* pixelProgram,
                          ShaderConstantCallback* callback, s32 baseMaterial,
                          s32 userValue) override;

    // RendererServices: constants by name, through the current renderer.
    using Driver::setPixelShaderConstant;
    using Driver::setVertexShaderConstant;
    bool setVertexShaderConstant(const c8* name, const f32* floats, s32 count) override;
    bool setPixelShaderConstant(const c8* name, const f32* floats, s32 count) override;

    [[nodiscard]] bool wasDeviceReset() const { return resetSinceFrameEnd_; }
    // For textures and tests.
    [[nodiscard]] D3DFORMAT getBackBufferFormat() const { return backBufferFormat_; }
    [[nodiscard]] u8 getAntiAlias() const { return antiAlias_; }
    [[nodiscard]] bool supportsAlphaToCoverage() const { return alphaToCoverage_; }

private:
    void noteAdapter(const D3DADAPTER_IDENTIFIER9& identifier) override;
    void choosePresentation(const D3DDISPLAYMODE& mode, Logger* log) override;
    void prepareNewDevice(Logger* log) override;
    void beforeFirstStates() override;
    void afterFirstStates() override;
    void frameEnded() override { resetSinceFrameEnd_ = false; }
    void logPresentFailure(HRESULT hr) override;
    void logResetFailure(HRESULT hr) override;
    void resetStarted() override { resetSinceFrameEnd_ = true; }
    void restoreVertexFormat() override;
    [[nodiscard]] d3d::BasicStateOptions basicStateOptions() const override;
    [[nodiscard]] const Dimension2D& maxRenderTargetSize() const override { return creationSize_; }

    Dimension2D creationSize_;
    ColorFormat colorFormat_ = ColorFormat::A8R8G8B8;
    D3DFORMAT backBufferFormat_ = D3DFMT_UNKNOWN;
    bool resetSinceFrameEnd_ = true;
    u8 antiAlias_;
    stringc vendorName_;
    u16 vendorId_ = 0;
    bool alphaToCoverage_ = false;
};

// The driver for the record (one reference for the caller), or null after
// the failure's log line.
[[nodiscard]] IGraphicsDriver* createDirect3D9Driver(const DeviceCreationRecord& record,
                                                     CFileSystem* fileSystem);
// Makes createDirect3D9Driver the windowed device's factory for type 2.
void registerDirect3D9Factory();

}  // namespace kyr
