// The Direct3D 8 video driver (type 1): the Direct3D 9 driver's design over
// the platform layer's older Direct3D 8 device, loaded from "d3d8.dll" at
// run time. The older device has no scissor test: the scissor rectangle is
// kept by clip planes.
//
// Implements: device creation with its fallbacks, frames with the
// lost-device protocol, the windowed wait for the vertical blank, reset,
// resizing, features, screenshots; render modes, the fixed-function and
// assembly shader material renderers, primitives, images, rectangles,
// lines and pixels, render targets, viewport, transforms, texture stages,
// the scissor by clip planes, lights, fog and stencil shadows. Does not:
// high-level shaders, by-name shader constants, vertex or index buffers.
#pragma once

#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/platform/d3d8_api.h"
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
class CD3D8Texture;

// What the device hands the driver from its creation record.
struct D3D8DriverParameters {
    Dimension2D screenSize{800, 600};
    u32 bits = 16;
    bool fullscreen = false;
    bool stencilBuffer = false;
    bool vsync = false;
    u8 antiAlias = 0;
    bool highPrecisionFpu = false;
    WindowHandle window = kNoWindow;
};

class CD3D8Driver : public CNullDriver, public RendererServices, public d3d::StateSink {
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
    // endScene asks for the raster status this often at most while it waits
    // for the vertical blank, so that a device whose raster never gets there
    // cannot hold the frame.
    static constexpr u32 kMaxVerticalBlankPolls = 10000;

    CD3D8Driver(const D3D8DriverParameters& parameters, CFileSystem* fileSystem);
    ~CD3D8Driver() override;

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
    [[nodiscard]] const Dimension2D& getRenderTargetSize() const override;
    void clearLights() override;
    s32 addLight(const DriverLight& light) override;
    [[nodiscard]] u32 getMaxLightCount() const override { return caps_.MaxActiveLights; }
    void setLightEnabled(s32 index, bool on) override;
    [[nodiscard]] stringw getName() const override;
    [[nodiscard]] u32 getMaxPrimitiveCount() const override { return caps_.MaxPrimitiveCount; }
    void setTextureFlag(u32 flag, bool on) override;
    void handleResize(const Dimension2D& size) override;
    [[nodiscard]] VideoDriverType getDriverType() const override { return VideoDriverType::Direct3D8; }
    [[nodiscard]] ShaderServices* getShaderServices() override { return this; }
    void clearZBuffer() override;
    Image* takeScreenshot() override;
    bool setClipPlane(u32 index, const ClipPlane& plane, bool enable = false) override;
    void enableClipPlane(u32 index, bool enable) override;
    void setScissorRect(const IntRect& area) override;
    void enableScissor(bool on) override;
    void setAmbientColor(const colorf& colour) override;

    s32 addShaderMaterial(const c8* vertexProgram, const c8* pixelProgram,
                          ShaderConstantCallback* callback, s32 baseMaterial,
                          s32 userValue) override;

    // Operations of this class only.
    void draw3DLine(const vector3d& start, const vector3d& end, color colour);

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
    [[nodiscard]] IDirect3DDevice8* getDevice() const { return device_; }
    [[nodiscard]] const D3DCAPS8& getCaps() const { return caps_; }
    [[nodiscard]] const D3DPRESENT_PARAMETERS8& getPresentParameters() const { return present_; }
    [[nodiscard]] bool hasStencilBuffer() const { return stencilBuffer_; }
    [[nodiscard]] bool isDeviceLost() const { return deviceLost_; }
    // The render target textures made, which a reset releases and makes
    // again.
    [[nodiscard]] const d3d::DefaultPoolTargetsPtr& defaultPoolTargets() const { return defaultPoolTargets_; }
    [[nodiscard]] u32 getRenderMode() const { return renderMode_; }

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

    D3D8DriverParameters parameters_;
    u32 renderMode_ = kModeNone;
    D3DPRESENT_PARAMETERS8 present_{};
    bool windowedVsync_ = false;
    Material material_;
    Material lastMaterial_;
    bool resetRenderStates_ = true;
    bool stencilBuffer_;
    // Held, so that a texture released while bound cannot be mistaken for a
    // new one made at the same address.
    RefHandle<IDriverTexture> currentTextures_[kMaxTextureStages];
    ModuleHandle library_ = nullptr;
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    IDirect3DSurface8* previousRenderTarget_ = nullptr;
    Dimension2D renderTargetSize_;
    WindowHandle presentWindow_ = kNoWindow;
    bool hasPresentSource_ = false;
    RECT presentSource_{};
    D3DCAPS8 caps_{};
    s32 lastVertexType_ = -1;
    u32 textureUnits_ = 0;
    u32 userClipPlanes_ = 0;
    f32 maxLightDistance_ = std::sqrt(std::numeric_limits<f32>::max());
    s32 lastLight_ = -1;
    bool deviceLost_ = false;
    bool fullscreen_;
    // A copy of the last scissor rectangle, from which the planes are made.
    IntRect scissorPlanesRect_{0, 0, 0, 0};
    colorf ambientColor_;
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
[[nodiscard]] IGraphicsDriver* createDirect3D8Driver(const DeviceCreationRecord& record,
                                                     CFileSystem* fileSystem);
// Makes createDirect3D8Driver the windowed device's factory for type 1.
void registerDirect3D8Factory();

}  // namespace kyr
