// The Direct3D video driver, written once over an API traits type (Api)
// that names the device, texture, surface, light and capability types of
// one Direct3D version, its create call and the few device calls whose
// shape differs between versions. The version 9 and version 8 drivers
// (d3d9_driver.h, d3d8/d3d8_driver.h) derive from it and add only what is
// theirs: shader materials, format lists, the present parameters and the
// older device's scissor by clip planes.
//
// Implements: device creation with its depth-stencil and vertex-processing
// fallbacks, frames with the lost-device protocol and reset, resizing,
// features, screenshots; the 2D and 3D render modes with the pixel
// projection, the fixed-function material renderers, primitives from user
// memory, images, rectangles, lines and pixels, render targets, viewport,
// transforms, texture stages, clip planes, lights, fog and stencil shadows.
// Does not: vertex or index buffers, cube textures, Direct3D's own mip-map
// generation.
//
// The member bodies are in d3d_driver_impl.h, which only the two
// versions' driver sources include; each instantiates its own version.
#pragma once

#include "engine/core/logger.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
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

// What the device hands a Direct3D driver from its creation record.
struct D3DDriverParameters {
    Dimension2D screenSize{800, 600};
    u32 bits = 16;
    bool fullscreen = false;
    bool stencilBuffer = false;
    bool vsync = false;
    u8 antiAlias = 0;
    bool highPrecisionFpu = false;
    WindowHandle window = kNoWindow;
};

namespace d3d {

template <class Api>
class Driver : public CNullDriver, public RendererServices, public StateSink {
public:
    using Direct3D = typename Api::Direct3D;
    using Device = typename Api::Device;
    using Surface = typename Api::Surface;
    using Caps = typename Api::Caps;
    using Present = typename Api::Present;
    using TextureClass = typename Api::TextureClass;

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

    Driver(const D3DDriverParameters& parameters, CFileSystem* fileSystem);
    ~Driver() override;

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
    using CNullDriver::setRenderTarget;
    bool setRenderTarget(IDriverTexture* texture, bool clearBackBuffer = true,
                         bool clearZBuffer = true, color clearColor = color(0u)) override;
    void setViewport(const IntRect& area) override;
    IDriverTexture* createDeviceTexture(Image* image) override;
    void drawPrimitives(const void* vertices, u32 vertexCount, const void* indices,
                        u32 primitiveCount, VertexType vertexType, IndexType indexType,
                        PrimitiveType primitiveType) override;
    using CNullDriver::drawImage;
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
    [[nodiscard]] stringw getName() const override { return stringw(Api::kDriverName); }
    [[nodiscard]] u32 getMaxPrimitiveCount() const override { return caps_.MaxPrimitiveCount; }
    void setTextureFlag(u32 flag, bool on) override;
    void handleResize(const Dimension2D& size) override;
    [[nodiscard]] VideoDriverType getDriverType() const override { return Api::kDriverType; }
    [[nodiscard]] ShaderServices* getShaderServices() override { return this; }
    void clearZBuffer() override;
    Image* takeScreenshot() override;
    bool setClipPlane(u32 index, const ClipPlane& plane, bool enable = false) override;
    void enableClipPlane(u32 index, bool enable) override;
    void setAmbientColor(const colorf& colour) override;

    // Operations of this class only.
    void draw3DLine(const vector3d& start, const vector3d& end, color colour);

    // RendererServices.
    void setBasicRenderStates(const Material& material, const Material& lastMaterial,
                              bool resetAllRenderStates) override;
    void setVertexShaderConstant(const f32* data, s32 startRegister, s32 constantCount = 1) override;
    void setPixelShaderConstant(const f32* data, s32 startRegister, s32 constantCount = 1) override;
    using RendererServices::setPixelShaderConstant;
    using RendererServices::setVertexShaderConstant;
    [[nodiscard]] IGraphicsDriver* getDriver() override { return this; }

    // StateSink, for the material renderers.
    void setRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    void setTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    void setSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    void setTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) override;
    void setMaterial(const D3DMATERIAL& material) override;

    // For textures and tests.
    [[nodiscard]] Device* getDevice() const { return device_; }
    [[nodiscard]] const Caps& getCaps() const { return caps_; }
    [[nodiscard]] const Present& getPresentParameters() const { return present_; }
    [[nodiscard]] bool hasStencilBuffer() const { return stencilBuffer_; }
    [[nodiscard]] bool isDeviceLost() const { return deviceLost_; }
    [[nodiscard]] u32 getRenderMode() const { return renderMode_; }
    // The render target textures made, which a reset releases and makes
    // again.
    [[nodiscard]] const DefaultPoolTargetsPtr& defaultPoolTargets() const { return defaultPoolTargets_; }

protected:
    [[nodiscard]] bool queryFeature(DriverFeature feature) const override;

    // ---- What each version does its own way ----
    // Takes note of the adapter the device is made on.
    virtual void noteAdapter(const typename Api::AdapterIdentifier&) {}
    // Fills present_ for the display mode, with the anti-aliasing the
    // device has.
    virtual void choosePresentation(const D3DDISPLAYMODE& mode, Logger* log) = 0;
    // The first states of a new device, before the fog and the materials.
    virtual void prepareNewDevice(Logger* log) = 0;
    // Start-up steps just before and after the first 3D states.
    virtual void beforeFirstStates() {}
    virtual void afterFirstStates() {}
    // At the start of endScene, and after the scene ended, just before
    // the present.
    virtual void frameEnded() {}
    virtual void beforePresent() {}
    // Logs a failed present or reset (deviceLost_ is already set for
    // D3DERR_DEVICELOST).
    virtual void logPresentFailure(HRESULT hr) = 0;
    virtual void logResetFailure(HRESULT hr) = 0;
    // At the start of a reset.
    virtual void resetStarted() {}
    // Makes the first vertex format current again after a reset.
    virtual void restoreVertexFormat() = 0;
    // The material states the renderers apply.
    [[nodiscard]] virtual BasicStateOptions basicStateOptions() const;
    // The largest render target the driver sets.
    [[nodiscard]] virtual const Dimension2D& maxRenderTargetSize() const { return getScreenSize(); }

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
    [[nodiscard]] MaterialRenderer* currentRenderer() const;

    D3DDriverParameters parameters_;
    u32 renderMode_ = kModeNone;
    Present present_{};
    Material material_;
    Material lastMaterial_;
    bool resetRenderStates_ = true;
    bool stencilBuffer_;
    // Held, so that a texture released while bound cannot be mistaken for a
    // new one made at the same address.
    RefHandle<IDriverTexture> currentTextures_[kMaxTextureStages];
    ModuleHandle library_ = nullptr;
    Direct3D* d3d_ = nullptr;
    Device* device_ = nullptr;
    Surface* previousRenderTarget_ = nullptr;
    Dimension2D renderTargetSize_;
    WindowHandle presentWindow_ = kNoWindow;
    bool hasPresentSource_ = false;
    RECT presentSource_{};
    Caps caps_{};
    s32 lastVertexType_ = -1;
    u32 textureUnits_ = 0;
    u32 userClipPlanes_ = 0;
    f32 maxLightDistance_ = std::sqrt(std::numeric_limits<f32>::max());
    s32 lastLight_ = -1;
    bool deviceLost_ = false;
    bool fullscreen_;
    colorf ambientColor_;
    // The image operations' fixed states (identity transforms, their own
    // stage 0 and blending) are on the device: the next material
    // application puts the pixel projection and every material state back.
    bool fixed2DOnDevice_ = false;
    // Engine vertices of the types with a normal put the colour first; the
    // device reads the normal first, so they are reordered into this.
    std::vector<u8> reordered_;
    std::vector<RefHandle<FixedFunctionRenderer>> fixedRenderers_;
    DefaultPoolTargetsPtr defaultPoolTargets_ = std::make_shared<DefaultPoolTargets>();
};

}  // namespace d3d

}  // namespace kyr
