// The OpenGL video driver (type 3): the null driver's state with the device
// operations done by fixed-function OpenGL on a context of the device's
// window, plus the extensions its handler finds.
//
// Implements: set-up with pixel-format fallbacks and multisampling, 2D and
// 3D render modes with the pixel projection, transforms (with the flip of
// render-target textures), primitives, images, rectangles, lines, pixels,
// viewport, scissor, render targets, screenshots, hardware lights, fog,
// clip planes, stencil shadows, the fixed-function and shader material
// renderers and the renderer services. Does not: draw from vertex buffer
// objects, range fog, compressed textures.
#pragma once

#include "engine/core/array.h"
#include "engine/core/string_types.h"
#include "engine/platform/wgl.h"
#include "engine/video/material_renderer.h"
#include "engine/video/null/null_driver.h"
#include "engine/video/opengl/opengl_extension_handler.h"

#include <vector>

namespace kyr {

class COpenGLTexture;
class MaterialLayer;

// What the device hands the driver from its creation record.
struct OpenGLDriverParameters {
    Dimension2D screenSize{800, 600};
    u32 bits = 16;
    bool fullscreen = false;
    bool stencilBuffer = false;
    bool vsync = false;
    u8 antiAlias = 0;
    WindowHandle window = kNoWindow;
};

// The driver texture a material layer draws with; null when the layer has
// no texture or its texture has none.
[[nodiscard]] IDriverTexture* getLayerDriverTexture(const MaterialLayer& layer);

class COpenGLDriver : public CNullDriver, public RendererServices {
public:
    // Drawing a larger batch at once is refused.
    static constexpr u32 kMaxPrimitiveCount = 65535;
    static constexpr u32 kMaxTextureUnits = 4;

    COpenGLDriver(const OpenGLDriverParameters& parameters, CFileSystem* fileSystem);
    ~COpenGLDriver() override;

    // Makes the context on the window; false (logged) when that fails.
    [[nodiscard]] bool initDriver();

    bool beginScene(bool clearBackBuffer = true, bool clearZBuffer = true,
                    color clearColor = color(0xFF000000u), void* deviceArg1 = nullptr,
                    void* deviceArg2 = nullptr) override;
    bool endScene() override;
    bool apply3DRenderStates() override;
    bool apply2DRenderStates() override;
    void setTransform(TransformState state, const matrix4& mat) override;
    void setMaterial(const Material& material) override;
    IDriverTexture* createRenderTargetTexture(const Dimension2D& size, ColorFormat format) override;
    bool setRenderTarget(RenderTargetKind target, bool clearBackBuffer, bool clearZBuffer,
                         color clearColor) override;
    bool setRenderTarget(IDriverTexture* texture, bool clearBackBuffer = true,
                         bool clearZBuffer = true, color clearColor = color(0u)) override;
    void setViewport(const IntRect& area) override;
    IDriverTexture* createDeviceTexture(Image* image) override;
    void drawPrimitives(const void* vertices, u32 vertexCount, const void* indices,
                        u32 primitiveCount, VertexType vertexType, IndexType indexType,
                        PrimitiveType primitiveType) override;
    void drawImage(IDriverTexture* texture, const IntRect& destination, const IntRect& source,
                   const IntRect* clip, const color* colours, bool useAlpha) override;
    void drawImage(IDriverTexture* texture, const IntPoint& pos, const IntRect& source,
                   const IntRect* clip, color colour, bool useAlpha) override;
    using CNullDriver::drawImage;
    using CNullDriver::drawImageRun;
    // The run without spacing; stops at the first inverted rectangle.
    void drawImageRun(IDriverTexture* texture, const IntPoint& pos,
                      const array<IntRect>& sourceRects, const array<s32>& indices,
                      const IntRect* clip, color colour, bool useAlpha);
    void drawRectangle(const IntRect& area, color topLeft, color topRight, color bottomLeft,
                       color bottomRight, const IntRect* clip) override;
    void drawRectangle(color colour, const IntRect& area, const IntRect* clip) override;
    void drawLine(const vector2d& start, const vector2d& end, color colour) override;
    void drawPixel(u32 x, u32 y, color colour) override;
    void drawShadowVolume(const vector3d* triangles, s32 count, bool depthFail) override;
    void drawShadowOverlay(bool clearStencil, color topLeft, color topRight, color bottomLeft,
                           color bottomRight) override;
    void setFog(color colour, bool linear, f32 start, f32 end, f32 density, bool pixelFog,
                bool rangeFog) override;
    [[nodiscard]] ColorFormat getColorFormat() const override { return colorFormat_; }
    [[nodiscard]] const Dimension2D& getRenderTargetSize() const override;
    void clearLights() override;
    s32 addLight(const DriverLight& light) override;
    [[nodiscard]] u32 getMaxLightCount() const override { return extensions_.maxLights; }
    void setLightEnabled(s32 index, bool on) override;
    [[nodiscard]] stringw getName() const override { return name_; }
    [[nodiscard]] u32 getMaxPrimitiveCount() const override { return kMaxPrimitiveCount; }
    void handleResize(const Dimension2D& size) override;
    [[nodiscard]] VideoDriverType getDriverType() const override { return VideoDriverType::OpenGL; }
    [[nodiscard]] ShaderServices* getShaderServices() override { return this; }
    void clearZBuffer() override;
    Image* takeScreenshot() override;
    // Whether the buffer swap leaves the back buffer holding the presented
    // frame (found from the renderer at start; settable for a system known
    // either way). Where it does not, each present keeps a copy of the
    // frame for a screenshot taken after it.
    void setSwapKeepsBackBuffer(bool keeps) { swapKeepsBackBuffer_ = keeps; }
    [[nodiscard]] bool swapKeepsBackBuffer() const { return swapKeepsBackBuffer_; }
    bool setClipPlane(u32 index, const ClipPlane& plane, bool enable = false) override;
    void enableClipPlane(u32 index, bool enable) override;
    void setScissorRect(const IntRect& area) override;
    void enableScissor(bool on) override;
    void setAmbientColor(const colorf& colour) override;
    [[nodiscard]] stringc getVendorText() const override { return vendor_; }

    // Shader materials.
    s32 addShaderMaterial(const c8* vertexProgram, const c8* pixelProgram,
                          ShaderConstantCallback* callback, s32 baseMaterial,
                          s32 userValue) override;
    s32 addHighLevelShaderMaterial(const c8* vertexProgram, const c8* vertexEntryName,
                                   s32 vertexTarget, const c8* pixelProgram,
                                   const c8* pixelEntryName, s32 pixelTarget,
                                   ShaderConstantCallback* callback, s32 baseMaterial,
                                   s32 userValue) override;
    using CNullDriver::addHighLevelShaderMaterialFromFiles;
    using CNullDriver::addShaderMaterialFromFiles;

    // Renderer services.
    void setBasicRenderStates(const Material& material, const Material& lastMaterial,
                              bool resetAllRenderStates) override;
    void setVertexShaderConstant(const f32* data, s32 startRegister,
                                 s32 constantCount = 1) override;
    bool setVertexShaderConstant(const c8* name, const f32* floats, s32 count) override;
    void setPixelShaderConstant(const f32* data, s32 startRegister,
                                s32 constantCount = 1) override;
    bool setPixelShaderConstant(const c8* name, const f32* floats, s32 count) override;
    [[nodiscard]] IGraphicsDriver* getDriver() override { return this; }

    // For textures and material renderers.
    [[nodiscard]] const COpenGLExtensionHandler& extensions() const { return extensions_; }

    // Set by a material renderer before the basic states of its material
    // are applied: while on, the basic states leave depth writes off, as the
    // renderer's own states want them on every call. Every material
    // application starts with it off.
    void holdDepthWritesOff(bool on) { depthWritesHeldOff_ = on; }
    // Depth writes on or off, sending the state only when it changes.
    void setDepthWrites(bool on);
    // Binds texture to a unit; false for a texture of another driver.
    bool setActiveTexture(u32 unit, IDriverTexture* texture);
    // A texture name was bound to the selected unit past setActiveTexture.
    void forgetSelectedUnitBinding();
    // Unbinds the units from fromUnit up.
    void disableTextures(u32 fromUnit = 0);
    [[nodiscard]] IDriverTexture* getBoundTexture(u32 unit) const {
        return unit < kMaxTextureUnits ? boundTextures_[unit] : nullptr;
    }
    void addTextureMemory(u32 bytes) { textureMemoryUsed_ += bytes; }
    void removeTextureMemory(u32 bytes) {
        textureMemoryUsed_ = bytes > textureMemoryUsed_ ? 0 : textureMemoryUsed_ - bytes;
    }
    void registerTexture(COpenGLTexture* texture);
    void unregisterTexture(COpenGLTexture* texture);
    // Registers a renderer at the end of the registry; its material type.
    s32 addShaderRenderer(MaterialRenderer* renderer) { return addMaterialRenderer(-1, renderer); }
    [[nodiscard]] const RendererServices* getRendererServices() const { return rendererServices_; }
    [[nodiscard]] bool isStereo() const { return stereo_; }
    [[nodiscard]] bool isDoubleBuffered() const { return doubleBuffered_; }
    [[nodiscard]] u8 getAntiAlias() const { return antiAlias_; }
    [[nodiscard]] u32 getRenderMode() const { return renderMode_; }
    [[nodiscard]] const Material& getCurrentMaterial() const { return material_; }
    [[nodiscard]] const Material& getLastMaterial() const { return lastMaterial_; }

    // The texture matrix that turns v into 1 - v.
    [[nodiscard]] const matrix4& getRenderTargetFlip() const { return renderTargetFlip_; }

protected:
    [[nodiscard]] bool queryFeature(DriverFeature feature) const override {
        return extensions_.queryFeature(feature);
    }

private:
    enum RenderMode : u32 { kModeNone = 0, kMode2D = 1, kMode3D = 2 };

    struct ClipPlaneRecord {
        ClipPlane plane;
        bool enabled = false;
    };
    struct LightRecord {
        DriverLight light;
        s32 hardwareLight = -1;
        bool enabled = true;
    };

    bool initWindowsContext();
    [[nodiscard]] s32 choosePixelFormat(DeviceContext dc, PIXELFORMATDESCRIPTOR& descriptor,
                                        const c8* failureText);
    bool chooseAntiAliasFormat(const PIXELFORMATDESCRIPTOR& descriptor, s32* format);
    void genericInit(bool stencilBuffer);
    void applyMaterialStates();
    // The depth states a draw runs with: the material's depth test and
    // writes, except that a test that cannot fail is left off (writes off,
    // a comparison every depth passes against the cleared value, nothing
    // written since the clear). With drawing (just before a draw call) a
    // depth clear still owed is done first when the test stays on, and a
    // draw that writes depth leaves the buffer's contents unknown.
    void applyDepthStates(bool drawing);
    // A clear of the depth buffer that was asked for: done at once while the
    // scissor test is on, else owed until a draw tests depth.
    void requestDepthClear();
    // Does the owed depth clear now, if any.
    void flushDepthClear();
    void setDepthTest(bool on, GLenum function);
    // Smooth or flat shading, sent only when it changes.
    void setShadeModel(bool smooth);
    // True when every triangle of the draw has one colour at its three
    // corners (colours from colourBuffer_): flat shading then gives the
    // pixels smooth shading gives, without interpolating colours.
    [[nodiscard]] bool trianglesHaveOneColourEach(const void* indices, IndexType indexType, u32 vertexCount,
                                                  u32 triangleCount) const;
    void setRenderStates2DMode(bool alpha, bool texture, bool alphaChannel);
    void loadPixelProjection();
    void loadModelView();
    void uploadClipPlane(u32 index);
    void applyFog();
    void assignHardwareLight(u32 lightIndex);
    void setWrapMode(const Material& material);
    // glTexParameter on the texture bound to the active unit, sent only when
    // it changes that texture's state; texture is what the driver bound
    // there (null: not known, always sent).
    void textureParameter(IDriverTexture* texture, GLenum name, GLint value);
    void textureAnisotropy(IDriverTexture* texture, GLfloat value);
    void colourBufferFrom(const void* vertices, u32 vertexCount, VertexType type);
    // The vertex arrays a draw reads, as bits of ClientArray: only those
    // that change are switched, and they stay on between draws (SDL's
    // renderer switches its arrays once a frame, not once a draw). The
    // texture-coordinate arrays of units 1 and 2 select their client unit,
    // which is left at unit 0.
    enum ClientArray : u8 {
        kColourArray = 1,
        kVertexArray = 2,
        kNormalArray = 4,
        kTexCoord0Array = 8,
        kTexCoord1Array = 16,
        kTexCoord2Array = 32,
    };
    void setClientArrays(u8 wanted);
    [[nodiscard]] IntRect clippedToTarget(const IntRect& area, const IntRect* clip) const;
    [[nodiscard]] bool isOwnTexture(IDriverTexture* texture) const;

    OpenGLDriverParameters parameters_;
    const RendererServices* rendererServices_ = this;
    COpenGLExtensionHandler extensions_;
    stringw name_;
    std::vector<u8> colourBuffer_;
    // The client arrays switched on (a new context has none).
    u8 clientArrays_ = 0;
    u32 renderMode_ = kModeNone;
    bool resetRenderStates_ = true;
    u8 antiAlias_ = 0;
    Material material_;
    Material lastMaterial_;
    // What the depth buffer of the current target holds as far as the
    // driver knows: unknown, all the clear value, or to be cleared (asked
    // for and not done yet, since nothing has tested depth since).
    enum class DepthContents : u8 { Unknown, Clear, ClearOwed };
    DepthContents depthContents_ = DepthContents::Unknown;
    // The depth states the last material application asked for.
    u8 wantedDepthTest_ = 0;
    bool wantedDepthWrites_ = true;
    bool depthWritesHeldOff_ = false;
    // The depth states as sent (OpenGL's initial ones until set).
    bool depthTestOn_ = false;
    GLenum depthFunction_ = GL_LESS;
    bool depthWritesOn_ = true;
    // The shading the material asked for, and the shading as sent.
    bool wantedSmooth_ = true;
    bool smoothOn_ = true;
    // GL_LIGHTING as last sent (off in a new context).
    bool lightingOn_ = false;
    // Per unit: whether GL_TEXTURE_2D is on (-1: not known) and the level of
    // detail bias last sent.
    s8 texturingOn_[kMaxTextureUnits] = {-1, -1, -1, -1};
    bool lodBiasKnown_[kMaxTextureUnits] = {false, false, false, false};
    f32 lodBiasSent_[kMaxTextureUnits] = {0, 0, 0, 0};
    // A world or view transform set in 2D mode after its states were set
    // up: it is loaded already, but a set-up for images must load its own.
    bool worldChanged2D_ = false;
    // Per unit: the texture object OpenGL has bound there, which a unit
    // switched off keeps (null: not known).
    COpenGLTexture* glBound_[kMaxTextureUnits] = {nullptr, nullptr, nullptr, nullptr};
    // The texture whose sampling parameters a unit's calls change: the
    // driver's own there, else the one OpenGL keeps bound (null: not known).
    [[nodiscard]] COpenGLTexture* parameterTarget(u32 unit) const;
    RefHandle<IDriverTexture> renderTarget_;
    IDriverTexture* boundTextures_[kMaxTextureUnits] = {nullptr, nullptr, nullptr, nullptr};
    array<ClipPlaneRecord> clipPlanes_;
    Dimension2D renderTargetSize_;
    stringc vendor_;
    matrix4 renderTargetFlip_;
    ColorFormat colorFormat_ = ColorFormat::R8G8B8;
    s32 renderTargetKind_ = 0;
    bool doubleBuffered_ = true;
    bool stereo_ = false;
    array<LightRecord> lightRecords_;
    DeviceContext dc_ = kNoDeviceContext;
    WindowHandle window_ = kNoWindow;
    GLContextHandle rc_ = kNoGLContext;
    // Live textures, told when the driver goes so none reaches a dead one.
    std::vector<COpenGLTexture*> textures_;
    // A copy of each presented frame, made on the card just before the swap:
    // after it the back buffer's contents are undefined, and a screenshot
    // taken then reads the copy.
    u32 presentedFrame_ = 0;  // GL texture name, 0 none
    Dimension2D presentedFrameSize_;
    bool framePresented_ = false;
    // Mesa's software rasterisers present by copying the back buffer into
    // the window, which leaves it holding the presented frame: there a
    // screenshot after the swap reads the back buffer, and no copy is made
    // per frame (on llvmpipe the copy of a 1280 x 1024 frame costs 6-8 ms,
    // more than many whole frames).
    bool swapKeepsBackBuffer_ = false;
    void keepPresentedFrame();
    void readPresentedFrame(Image* image);
};

// The OpenGL comparison of a material's depthTest value (1 to 7); never for
// any other.
[[nodiscard]] GLenum openGLDepthFunction(u8 test);

// Makes the driver and its context; null (logged) when set-up fails. One
// reference for the caller.
[[nodiscard]] COpenGLDriver* createOpenGLDriver(const OpenGLDriverParameters& parameters,
                                                CFileSystem* fileSystem);

}  // namespace kyr
