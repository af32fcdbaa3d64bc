// The Direct3D 9 video driver (type 2): the null driver's state with the
// device operations done through the platform layer's Direct3D 9 device,
// which is loaded from "d3d9.dll" at run time.
//
// Implements: device creation with its anti-aliasing, depth-stencil and
// vertex-processing fallbacks, frames with the lost-device protocol and
// reset, resizing, features, screenshots; the 2D and 3D render modes with
// the pixel projection, the fixed-function and shader material renderers,
// primitives from user memory, images, rectangles, lines and pixels, render
// targets, viewport, transforms, texture stages, scissor, clip planes,
// lights, fog and stencil shadows. Does not: vertex or index buffers, cube
// textures, Direct3D's own mip-map generation.
#pragma once

#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/platform/d3d9_api.h"
#include "engine/platform/module_services.h"
#include "engine/video/d3d9/d3d_fixed_renderers.h"
#include "engine/video/d3d9/default_pool_targets.h"
#include "engine/video/material_renderer.h"
#include "engine/video/null/null_driver.h"

#include <cmath>
#include <limits>
#include <vector>

namespace kyr {

struct DeviceCreationRecord;
class CD3D9Texture;

// What the device hands the driver from its creation record.
struct D3D9DriverParameters {
    Dimension2D screenSize{800, 600};
    u32 bits = 16;
    bool fullscreen = false;
    bool stencilBuffer = false;
    bool vsync = false;
    u8 antiAlias = 0;
    bool highPrecisionFpu = false;
    WindowHandle window = kNoWindow;
};

class CD3D9Driver : public CNullDriver, public RendererServices, public d3d::StateSink {
public:
    // The render modes.
    enum RenderMode : u32 {
        kModeNone = 0,
        kMode2D = 1,
        kMode3D = 2,
        kModeStencilOverlay = 3,
        kModeShadowDepthFail = 4,
        kModeShadowDepthPass = 5,
    };
    static constexpr u32 kMaxTextureStages = 4;
    // Anti-aliasing asks for at most this many samples.
    static constexpr u8 kMaxAntiAlias = 16;
    // How long beginScene waits for a lost device before asking again.
    static constexpr u32 kLostDeviceWaitMs = 100;

    CD3D9Driver(const D3D9DriverParameters& parameters, CFileSystem* fileSystem);
    ~CD3D9Driver() override;

    // Loads Direct3D and makes the device; false (logged) when that fails.
    [[nodiscard]] bool initDriver();

    // beginScene's device arguments: the window to present to (a
    // WindowHandle carried in the pointer) and the part of the back buffer
    // to present (a const IntRect*), each may be null.
    bool beginScene(bool clearBackBuffer = true, bool clearZBuffer = true,
                    color clearColor = color(0xFF000000u), void* presentWindow = nullptr,
                    void* presentSource = nullptr) override;
    bool endScene() override;
    bool apply3DRenderStates() override;
    bool apply2DRenderStates() override;
    void setTransform(TransformState state, const matrix4& mat) override;
    void setMaterial(const Material& material) override;
    IDriverTexture* createRenderTargetTexture(const Dimension2D& size, ColorFormat format) override;
    using CNullDriver::setRenderTarget;
    bool setRenderTarget(IDriverTexture* texture, bool clearBackBuffer = true,
                         bool clearZBuffer = true, color clearColor = color(0u)) override;
    void setViewport(const IntRect& area) override;
    IDriverTexture* createDeviceTexture(Image* image) override;
    void drawPrimitives(const void* vertices, u32 vertexCount, const void* indices,
                        u32 primitiveCount, VertexType vertexType, IndexType indexType,
                        PrimitiveType primitiveType) override;
    using CNullDriver::drawImage;
    void drawImage(IDriverTexture* texture, const IntRect& destination, const IntRect& source,
                   const IntRect* clip, const color* colours, bool useAlpha) override;
    void drawImage(IDriverTexture* texture, const IntPoint& pos, const IntRect& source,
                   const IntRect* clip, color colour, bool useAlpha) override;
    using CNullDriver::drawRectangle;
    void drawRectangle(const IntRect& area, color topLeft, color topRight, color bottomLeft,
                       color bottomRight, const IntRect* clip) override;
    void drawLine(const vector2d& start, const vector2d& end, color colour) override;
    void drawPixel(u32 x, u32 y, color colour) override;
    void drawShadowVolume(const vector3d* triangles, s32 count, bool depthFail) override;
    void drawShadowOverlay(bool clearStencil, color topLeft, color topRight, color bottomLeft,
                           color bottomRight) override;
    void setFog(color colour, bool linear, f32 start, f32 end, f32 density, bool pixelFog,
                bool rangeFog) override;
    [[nodiscard]] ColorFormat getColorFormat() const override;
    [[nodiscard]] const Dimension2D& getRenderTargetSize() const override;
    void clearLights() override;
    s32 addLight(const DriverLight& light) override;
    [[nodiscard]] u32 getMaxLightCount() const override { return caps_.MaxActiveLights; }
    void setLightEnabled(s32 index, bool on) override;
    [[nodiscard]] stringw getName() const override;
    [[nodiscard]] u32 getMaxPrimitiveCount() const override { return caps_.MaxPrimitiveCount; }
    void setTextureFlag(u32 flag, bool on) override;
    void handleResize(const Dimension2D& size) override;
    [[nodiscard]] VideoDriverType getDriverType() const override { return VideoDriverType::Direct3D9; }
    [[nodiscard]] ShaderServices* getShaderServices() override { return this; }
    void clearZBuffer() override;
    Image* takeScreenshot() override;
    bool setClipPlane(u32 index, const ClipPlane& plane, bool enable = false) override;
    void enableClipPlane(u32 index, bool enable) override;
    void setScissorRect(const IntRect& area) override;
    void enableScissor(bool on) override;
    void setAmbientColor(const colorf& colour) override;
    [[nodiscard]] stringc getVendorText() const override { return vendorName_; }

    s32 addHighLevelShaderMaterial(const c8* vertexProgram, const c8* vertexEntryName,
                                   s32 vertexTarget, const c8* pixelProgram,
                                   const c8* pixelEntryName, s32 pixelTarget,
                                   ShaderConstantCallback* callback, s32 baseMaterial,
                                   s32 userValue) override;
    s32 addShaderMaterial(const c8* vertexProgram, const c8* pixelProgram,
                          ShaderConstantCallback* callback, s32 baseMaterial,
                          s32 userValue) override;

    // Operations of this class only.
    void draw3DLine(const vector3d& start, const vector3d& end, color colour);
    [[nodiscard]] bool wasDeviceReset() const { return resetSinceFrameEnd_; }

    // RendererServices.
    void setBasicRenderStates(const Material& material, const Material& lastMaterial,
                              bool resetAllRenderStates) override;
    void setVertexShaderConstant(const f32* data, s32 startRegister, s32 constantCount = 1) override;
    bool setVertexShaderConstant(const c8* name, const f32* floats, s32 count) override;
    void setPixelShaderConstant(const f32* data, s32 startRegister, s32 constantCount = 1) override;
    bool setPixelShaderConstant(const c8* name, const f32* floats, s32 count) override;
    [[nodiscard]] IGraphicsDriver* getDriver() override { return this; }

    // StateSink, for the material renderers.
    void setRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    void setTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    void setSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    void setTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) override;
    void setMaterial(const D3DMATERIAL& material) override;

    // For textures and tests.
    [[nodiscard]] IDirect3DDevice9* getDevice() const { return device_; }
    [[nodiscard]] const D3DCAPS9& getCaps() const { return caps_; }
    [[nodiscard]] D3DFORMAT getBackBufferFormat() const { return backBufferFormat_; }
    [[nodiscard]] const D3DPRESENT_PARAMETERS& getPresentParameters() const { return present_; }
    [[nodiscard]] u8 getAntiAlias() const { return antiAlias_; }
    [[nodiscard]] bool hasStencilBuffer() const { return stencilBuffer_; }
    [[nodiscard]] bool isDeviceLost() const { return deviceLost_; }
    [[nodiscard]] u32 getRenderMode() const { return renderMode_; }
    [[nodiscard]] bool supportsAlphaToCoverage() const { return alphaToCoverage_; }
    // The render target textures made, which a reset releases and makes
    // again.
    [[nodiscard]] const d3d::DefaultPoolTargetsPtr& defaultPoolTargets() const { return defaultPoolTargets_; }

protected:
    [[nodiscard]] bool queryFeature(DriverFeature feature) const override;

private:
    bool reset();
    // Lets go of everything of the device's default pool before a reset:
    // the frame buffer back as the render target, the texture stages
    // emptied, the render target textures' Direct3D textures released.
    void releaseDefaultPool();
    void installRenderers();
    bool setVertexType(s32 type);
    bool setTexture(u32 stage, IDriverTexture* texture);
    void setFixed2DStates(bool alpha, bool texture, bool alphaChannel);
    void enterShadowMode(u32 mode);
    void drawQuad(const void* vertices, u32 stride);
    [[nodiscard]] d3d::BasicStateOptions basicStateOptions() const;
    [[nodiscard]] MaterialRenderer* currentRenderer() const;

    D3D9DriverParameters parameters_;
    u32 renderMode_ = kModeNone;
    D3DPRESENT_PARAMETERS present_{};
    Material material_;
    Material lastMaterial_;
    bool resetRenderStates_ = true;
    bool stencilBuffer_;
    // Held, so that a texture released while bound cannot be mistaken for a
    // new one made at the same address.
    RefHandle<IDriverTexture> currentTextures_[kMaxTextureStages];
    ModuleHandle library_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DSurface9* previousRenderTarget_ = nullptr;
    Dimension2D renderTargetSize_;
    Dimension2D creationSize_;
    WindowHandle presentWindow_ = kNoWindow;
    bool hasPresentSource_ = false;
    RECT presentSource_{};
    D3DCAPS9 caps_{};
    s32 lastVertexType_ = -1;
    u32 textureUnits_ = 0;
    u32 userClipPlanes_ = 0;
    f32 maxLightDistance_ = std::sqrt(std::numeric_limits<f32>::max());
    s32 lastLight_ = -1;
    ColorFormat colorFormat_ = ColorFormat::A8R8G8B8;
    D3DFORMAT backBufferFormat_ = D3DFMT_UNKNOWN;
    bool deviceLost_ = false;
    bool fullscreen_;
    bool resetSinceFrameEnd_ = true;
    u8 antiAlias_;
    colorf ambientColor_;
    stringc vendorName_;
    u16 vendorId_ = 0;
    bool alphaToCoverage_ = false;
    // The image operations' fixed states (identity transforms, their own
    // stage 0 and blending) are on the device: the next material
    // application puts the pixel projection and every material state back.
    bool fixed2DOnDevice_ = false;
    // Engine vertices of the types with a normal put the colour first; the
    // device reads the normal first, so they are reordered into this.
    std::vector<u8> reordered_;
    std::vector<RefHandle<d3d::FixedFunctionRenderer>> fixedRenderers_;
    d3d::DefaultPoolTargetsPtr defaultPoolTargets_ = std::make_shared<d3d::DefaultPoolTargets>();
};

// The driver for the record (one reference for the caller), or null after
// the failure's log line.
[[nodiscard]] IGraphicsDriver* createDirect3D9Driver(const DeviceCreationRecord& record,
                                                     CFileSystem* fileSystem);
// Makes createDirect3D9Driver the windowed device's factory for type 2.
void registerDirect3D9Factory();

}  // namespace kyr
