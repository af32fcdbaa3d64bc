// The null video driver and the shared base of every back end. It keeps the
// state all drivers have (screen size, viewport, scissor, transforms, texture
// flags, features, lights, fog, the material renderer registry, the frame
// rate, the 2D batch) and draws nothing.
//
// Implements: every interface operation, with the state kept and the
// drawing operations counting primitives only. Does not: create textures,
// render targets or screenshots, compile shaders, or touch any device.
#pragma once

#include "engine/core/array.h"
#include "engine/core/file_objects.h"
#include "engine/core/file_system.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/material_renderer.h"
#include "engine/video/null/frame_rate_counter.h"
#include "engine/video/quad_batch.h"

#include <functional>

namespace kyr {

class CFileSystem;

// Material types with a built-in renderer name.
constexpr u32 kBuiltInMaterialTypeCount = 29;
// The built-in name of a material type below kBuiltInMaterialTypeCount.
[[nodiscard]] const c8* getBuiltInMaterialTypeName(u32 index);

// Back ends derive from this class and replace the virtual operations they support. Most
// convenience calls end in a few of these: the triangle, mesh and circle calls in drawPrimitives,
// the texture creation calls in createDeviceTexture, and the feature test in queryFeature. A frame
// runs from beginScene, which clears the primitive count, to endScene, which reports it.
// Overriding one overload of a name hides the others in the derived class, so it needs a using
// declaration to call them directly.
class CNullDriver : public IGraphicsDriver, public ShaderServices {
public:
    // A shader program file read whole must not be larger than this.
    static constexpr s32 kMaxShaderProgramBytes = 1 << 20;

    // The real time in ms that endScene hands to the frame-rate counter;
    // the device installs its timer's.
    using TimeSource = std::function<u32()>;

    // Holds one reference to the file system (which may be null).
    CNullDriver(CFileSystem* fileSystem, const Dimension2D& screenSize, u32 screenBits);
    ~CNullDriver() override;

    // A copy would share the quad batch, whose driver pointer names the original, and its
    // shaderServices_ would point at the original too.
    CNullDriver(const CNullDriver&) = delete;
    CNullDriver& operator=(const CNullDriver&) = delete;

    // Replaces the steady clock installed by the constructor. An empty source is accepted, and
    // endScene then reports time 0.
    void setTimeSource(TimeSource source) { timeSource_ = std::move(source); }

    // The arguments are for back ends; here they are ignored. Default arguments of a virtual
    // function come from the static type of the caller's pointer, so an override should repeat the
    // same ones.
    bool beginScene(bool clearBackBuffer = true, bool clearZBuffer = true,
                    color clearColor = color(0xFF000000u), void* deviceArg1 = nullptr,
                    void* deviceArg2 = nullptr) override;
    bool endScene() override;
    [[nodiscard]] bool isFeatureAvailable(DriverFeature feature) const override;
    void setFeatureEnabled(DriverFeature feature, bool enabled) override;
    // False means that no states were applied. drawCircle calls the 2D version and ignores the
    // result, so its primitives are counted even so.
    bool apply3DRenderStates() override { return false; }
    bool apply2DRenderStates() override { return false; }
    // The matrix is dropped, so in the null driver getTransform goes on returning what the table
    // was constructed with. A back end that overrides this has to write to transforms_ for the
    // getter to stay right.
    void setTransform(TransformState, const matrix4&) override {}
    [[nodiscard]] const matrix4& getTransform(TransformState state) const override;
    void setMaterial(const Material&) override {}
    IDriverTexture* createTexture(Image* image) override;
    IDriverTexture* createEmptyTexture(const Dimension2D& size, ColorFormat format) override;
    // Null is the normal answer here, so callers must be prepared to go without a render target.
    IDriverTexture* createRenderTargetTexture(const Dimension2D&, ColorFormat) override {
        return nullptr;
    }
    void applyColorKey(IDriverTexture* texture, const IntPoint& keyPixel) override;
    void applyColorKey(IDriverTexture* texture, color key) override;
    bool setRenderTarget(RenderTargetKind target, bool clearBackBuffer, bool clearZBuffer,
                         color clearColor) override;
    // The end point for the overload that takes a kind as well, which passes a null texture to
    // mean the frame buffer.
    bool setRenderTarget(IDriverTexture*, bool = true, bool = true,
                         color = color(0u)) override {
        return false;
    }
    // The rectangle is ignored: in this class only the constructor and handleResize change the
    // viewport.
    void setViewport(const IntRect&) override {}
    [[nodiscard]] const IntRect& getViewport() const override { return viewport_; }
    // The one place where an image becomes a texture. createTexture filters out null images before
    // calling it, and createEmptyTexture always passes an image it has just made.
    IDriverTexture* createDeviceTexture(Image*) override { return nullptr; }
    void drawPrimitives(const void* vertices, u32 vertexCount, const void* indices,
                        u32 primitiveCount, VertexType vertexType, IndexType indexType,
                        PrimitiveType primitiveType) override;
    void drawTriangleList(const DriverVertexTangents* vertices, u32 vertexCount,
                          const u16* indices, u32 triangleCount) override;
    void drawTriangleList(const DriverVertexNormal2TCoords* vertices, u32 vertexCount,
                          const u16* indices, u32 triangleCount) override;
    void drawTriangleList(const DriverVertexNormal* vertices, u32 vertexCount,
                          const u16* indices, u32 triangleCount) override;
    void drawTriangleFan(const DriverVertexNormal2TCoords* vertices, u32 vertexCount,
                         const u16* indices, u32 triangleCount) override;
    void drawTriangleFan(const DriverVertexNormal* vertices, u32 vertexCount,
                         const u16* indices, u32 triangleCount) override;
    // The empty 2D operations do not add to the primitive count either. Among the 2D calls, only
    // drawCircle is counted, since it goes through drawPrimitives.
    void drawImage(IDriverTexture*, const IntRect&, const IntRect&, const IntRect*, const color*,
                   bool) override {}
    void drawImageRun(IDriverTexture* texture, const IntPoint& pos,
                      const array<IntRect>& sourceRects, const array<s32>& indices, s32 spacing,
                      const IntRect* clip, color colour, bool useAlpha) override;
    // Both drawImageRun and the short drawImage end here, so overriding this overload brings those
    // two to life.
    void drawImage(IDriverTexture*, const IntPoint&, const IntRect&, const IntRect*, color,
                   bool) override {}
    void drawImage(IDriverTexture* texture, const IntPoint& pos) override;
    void drawRectangle(const IntRect&, color, color, color, color, const IntRect*) override {}
    void drawRectangle(color colour, const IntRect& area, const IntRect* clip) override;
    void drawLine(const vector2d&, const vector2d&, color) override {}
    void drawPixel(u32, u32, color) override {}
    void drawCircle(const vector2d& centre, f32 radius, color colour, s32 pointCount) override;
    void drawShadowVolume(const vector3d*, s32, bool) override {}
    void drawShadowOverlay(bool, color, color, color, color) override {}
    void drawMeshBuffer(const IMeshBuffer* mesh) override;
    void setFog(color colour, bool linear, f32 start, f32 end, f32 density, bool pixelFog,
                bool rangeFog) override;
    [[nodiscard]] const Dimension2D& getScreenSize() const override { return screenSize_; }
    [[nodiscard]] u32 getScreenBits() const override { return screenBits_; }
    // A fixed answer that does not depend on the screen depth given to the constructor.
    [[nodiscard]] ColorFormat getColorFormat() const override { return ColorFormat::R5G6B5; }
    // Equal to the screen size because no texture can become the target here. A back end that does
    // switch targets has to override this.
    [[nodiscard]] const Dimension2D& getRenderTargetSize() const override { return screenSize_; }
    [[nodiscard]] u32 getFrameRate() const override { return frameRate_.getFramesPerSecond(); }
    [[nodiscard]] u32 getDrawnPrimitiveCount(u32 mode) const override;
    void clearLights() override { lights_.clear(); }
    s32 addLight(const DriverLight& light) override;
    // This is what a device could use at once, not a limit on storage: addLight accepts lights
    // regardless, and getLightCount counts them.
    [[nodiscard]] u32 getMaxLightCount() const override { return 0; }
    [[nodiscard]] u32 getLightCount() const override { return lights_.size(); }
    void setLightEnabled(s32, bool) override {}
    [[nodiscard]] const DriverLight* getLight(s32 index) const override;
    [[nodiscard]] stringw getName() const override;
    // The largest 32-bit value, meaning that no limit is set on a single draw call.
    [[nodiscard]] u32 getMaxPrimitiveCount() const override { return 0xFFFFFFFFu; }
    void setTextureFlag(u32 flag, bool on) override;
    // For a mask of several flags this is true as soon as one of them is set.
    [[nodiscard]] bool getTextureFlag(u32 flag) const override { return (textureFlags_ & flag) != 0; }
    Image* createImage(ColorFormat format, const Dimension2D& size, void* data, bool useInPlace,
                       bool deleteWithImage) override;
    void handleResize(const Dimension2D& size) override;
    s32 addMaterialRenderer(s32 index, MaterialRenderer* renderer,
                            const c8* name = nullptr) override;
    [[nodiscard]] MaterialRenderer* getMaterialRenderer(s32 index) const override;
    // This is the highest type in use plus one. It includes filler entries without a renderer, so
    // a loop over it must test each result of getMaterialRenderer for null.
    [[nodiscard]] u32 getMaterialRendererCount() const override { return renderers_.size(); }
    [[nodiscard]] const c8* getMaterialRendererName(s32 index) const override;
    void setMaterialRendererName(s32 index, const c8* name) override;
    PropertySet* createPropertiesFromMaterial(const Material& material) override;
    void fillMaterialFromProperties(Material&, PropertySet*) override {}
    [[nodiscard]] const NativeHandles& getNativeHandles() const override { return nativeHandles_; }
    [[nodiscard]] VideoDriverType getDriverType() const override { return VideoDriverType::Null; }
    // Null although the class implements the interface, because no shader can be made here.
    // Callers test the result before they register shader materials.
    [[nodiscard]] ShaderServices* getShaderServices() override { return nullptr; }
    // Borrowed from the driver: a caller that wants to hold on to the batch must take its own
    // reference, and the batch loses its driver when the driver is destroyed.
    [[nodiscard]] QuadBatch* getQuadBatch() override { return quadBatch_.get(); }
    void clearZBuffer() override {}
    Image* takeScreenshot() override { return nullptr; }
    bool setClipPlane(u32, const ClipPlane&, bool = false) override { return false; }
    void enableClipPlane(u32, bool) override {}
    // The rectangle and the switch are independent: setting an area does not enable the scissor,
    // and disabling it keeps the area.
    void setScissorRect(const IntRect& area) override { scissorRect_ = area; }
    [[nodiscard]] const IntRect& getScissorRect() const override { return scissorRect_; }
    void enableScissor(bool on) override { scissorEnabled_ = on; }
    [[nodiscard]] bool isScissorEnabled() const override { return scissorEnabled_; }
    void setAmbientColor(const colorf&) override {}
    [[nodiscard]] stringc getVendorText() const override;
    [[nodiscard]] u32 getTextureMemoryUsed() const override { return textureMemoryUsed_; }

    // Every driver inherits these two.
    virtual void drawReserved(void*, void*, void*, void*, void*, void*, void*) {}
    // The format a texture is made in for an image of the given format.
    [[nodiscard]] virtual ColorFormat getTextureColorFormat(ColorFormat format) const;

    // Shader materials: the text forms are the back end's; the file forms
    // read the programs and call them.
    s32 addHighLevelShaderMaterial(const c8* vertexProgram, const c8* vertexEntryName,
                                   s32 vertexTarget, const c8* pixelProgram,
                                   const c8* pixelEntryName, s32 pixelTarget,
                                   ShaderConstantCallback* callback, s32 baseMaterial,
                                   s32 userValue) override;
    // Reads from the current position of each file, so a file has to be at its start when it is
    // passed in. Only when both parameters are the same object is it rewound, between the two
    // reads.
    s32 addHighLevelShaderMaterialFromFiles(IInputFile* vertexProgram, const c8* vertexEntryName,
                                            s32 vertexTarget, IInputFile* pixelProgram,
                                            const c8* pixelEntryName, s32 pixelTarget,
                                            ShaderConstantCallback* callback, s32 baseMaterial,
                                            s32 userValue) override;
    // Opens both files before anything is read or compiled, and returns -1 if either fails. An
    // empty name leaves that program out.
    s32 addHighLevelShaderMaterialFromFiles(const stringw& vertexProgramFile,
                                            const c8* vertexEntryName, s32 vertexTarget,
                                            const stringw& pixelProgramFile,
                                            const c8* pixelEntryName, s32 pixelTarget,
                                            ShaderConstantCallback* callback, s32 baseMaterial,
                                            s32 userValue) override;
    s32 addShaderMaterial(const c8* vertexProgram, const c8* pixelProgram,
                          ShaderConstantCallback* callback, s32 baseMaterial,
                          s32 userValue) override;
    s32 addShaderMaterialFromFiles(const stringw& vertexProgramFile,
                                   const stringw& pixelProgramFile,
                                   ShaderConstantCallback* callback, s32 baseMaterial,
                                   s32 userValue) override;
    s32 addShaderMaterialFromFiles(IInputFile* vertexProgram, IInputFile* pixelProgram,
                                   ShaderConstantCallback* callback, s32 baseMaterial,
                                   s32 userValue) override;

protected:
    // What the back end supports; a feature is available while it is also
    // enabled. The null driver supports nothing.
    [[nodiscard]] virtual bool queryFeature(DriverFeature) const { return false; }

    // Opens the two named programs; false (with both released) after the
    // warning for the one that does not open.
    bool openProgramFiles(const stringw& vertexName, const stringw& pixelName,
                          RefHandle<IInputFile>& vertexFile, RefHandle<IInputFile>& pixelFile);

    // A slot of the registry. The renderer is null in the fillers that addMaterialRenderer puts in
    // front of an index beyond the end.
    struct RendererEntry {
        stringc name;
        RefHandle<MaterialRenderer> renderer;
    };

    // Points at the second base inside this same object, so it must not be counted as a reference
    // or deleted.
    ShaderServices* shaderServices_ = this;
    array<DriverLight> lights_;
    // Indexed by material type. Entries are replaced but never removed before destruction, so a
    // type number once handed out stays valid.
    array<RendererEntry> renderers_;
    RefHandle<CFileSystem> fileSystem_;
    // Owned through a reference, while the batch points back with a plain pointer; the destructor
    // undoes that link first.
    RefHandle<QuadBatch> quadBatch_;
    matrix4 transforms_[kTransformCount];
    // Starts true so that a back end that tests it loads its transforms on first use. handleResize
    // sets it again.
    bool transformChanged_ = true;
    IntRect viewport_;
    Dimension2D screenSize_;
    u32 screenBits_ = 0;
    // Starts as an area that covers nothing, so a useful rectangle has to be set before the
    // scissor is enabled.
    IntRect scissorRect_{1, 1, 0, 0};
    bool scissorEnabled_ = false;
    FrameRateCounter frameRate_;
    // Primitives since the last beginScene. The longer totals are kept in frameRate_.
    u32 primitivesDrawn_ = 0;
    // Mipmaps are on from the start. No size flag is set, so getTextureColorFormat keeps 16-bit
    // and 32-bit formats as they are.
    u32 textureFlags_ = kTextureMipMaps;
    FogSettings fog_;
    NativeHandles nativeHandles_;
    bool featureEnabled_[kDriverFeatureCount];
    // Only reported here and never changed, so it stays 0 unless a back end keeps account of its
    // textures.
    u32 textureMemoryUsed_ = 0;
    // Working space for drawCircle, refilled on each call. A back end must finish with the
    // vertices before drawPrimitives returns, or copy them.
    array<DriverVertex> circleVertices_;
    TimeSource timeSource_;
};

// The null driver with a do-nothing renderer under every built-in material
// type; one reference for the caller.
[[nodiscard]] CNullDriver* createNullDriver(CFileSystem* fileSystem, const Dimension2D& screenSize,
                                            u32 screenBits);

}  // namespace kyr
