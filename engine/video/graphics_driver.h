// The one drawing interface of the engine. Scene managers, nodes, textures,
// fonts and the game draw only through it; every back end derives from the
// null driver, which keeps the state all of them share.
#pragma once

#include "engine/core/array.h"
#include "engine/core/color.h"
#include "engine/core/matrix4.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"
#include "engine/video/driver_texture.h"
#include "engine/video/driver_types.h"
#include "engine/video/image/color_format.h"
#include "engine/video/image/image_geometry.h"
#include "engine/video/material.h"

namespace kyr {

class IMeshBuffer;
class Image;
class MaterialRenderer;
class PropertySet;
class QuadBatch;
class ShaderServices;

// A user clip plane: a x + b y + c z + d = 0.
struct ClipPlane {
    // Nothing here normalises the coefficients, so (a, b, c) may have any length.
    f32 a = 0.0f;
    f32 b = 0.0f;
    f32 c = 0.0f;
    f32 d = 0.0f;

    // Compares the coefficients exactly: the same plane scaled by 2 counts as a different one.
    bool operator==(const ClipPlane&) const = default;
};

// Targets of setRenderTarget by kind; only the frame buffer is drawn to.
enum class RenderTargetKind : s32 {
    FrameBuffer = 0,
};

// Modes of getDrawnPrimitiveCount.
enum DrawnPrimitiveMode : u32 {
    // Consecutive values and not bits, so they cannot be combined; getDrawnPrimitiveCount takes
    // one at a time.
    kPrimitivesLastFrame = 0,
    kPrimitivesPerSecond = 1,
    kPrimitivesSinceStart = 2,
};

// The operations in interface order. Results that are objects (textures,
// images, property sets) come with one reference for the caller.
class IGraphicsDriver : public virtual RefCounted {
public:
    // 0-1: frames.
    virtual bool beginScene(bool clearBackBuffer = true, bool clearZBuffer = true,
                            color clearColor = color(0xFF000000u), void* deviceArg1 = nullptr,
                            void* deviceArg2 = nullptr) = 0;
    virtual bool endScene() = 0;

    // 2-3: features.
    [[nodiscard]] virtual bool isFeatureAvailable(DriverFeature feature) const = 0;
    virtual void setFeatureEnabled(DriverFeature feature, bool enabled) = 0;

    // 4-5: render modes with the current material.
    virtual bool apply3DRenderStates() = 0;
    // Both calls work with the current material, so setMaterial has to come first for its states
    // to be the ones applied.
    virtual bool apply2DRenderStates() = 0;

    // 6-8: transforms and material.
    virtual void setTransform(TransformState state, const matrix4& mat) = 0;
    // Returns a reference. A caller that wants to put the old transform back after a setTransform
    // must copy the matrix first, since the referenced one may change with it.
    [[nodiscard]] virtual const matrix4& getTransform(TransformState state) const = 0;
    virtual void setMaterial(const Material& material) = 0;

    // 9-11: textures.
    virtual IDriverTexture* createTexture(Image* image) = 0;
    // The result carries a reference that belongs to the caller, so it has to be released even
    // when the texture turns out not to be needed.
    virtual IDriverTexture* createEmptyTexture(const Dimension2D& size, ColorFormat format) = 0;
    // With the Direct3D drivers the contents are lost when the device is reset, so whoever draws
    // into the texture must be ready to draw it again.
    virtual IDriverTexture* createRenderTargetTexture(const Dimension2D& size,
                                                      ColorFormat format) = 0;

    // 12-13: colour keys. The pixel form takes the key from the texture.
    virtual void applyColorKey(IDriverTexture* texture, const IntPoint& keyPixel) = 0;
    virtual void applyColorKey(IDriverTexture* texture, color key) = 0;

    // 14-15: render targets.
    virtual bool setRenderTarget(RenderTargetKind target, bool clearBackBuffer,
                                 bool clearZBuffer, color clearColor) = 0;
    // The default clear colour is zero in every channel, alpha included, whereas beginScene
    // defaults to opaque black. Parts of the texture left undrawn therefore stay transparent.
    virtual bool setRenderTarget(IDriverTexture* texture, bool clearBackBuffer = true,
                                 bool clearZBuffer = true,
                                 color clearColor = color(0u)) = 0;

    // 16-18.
    virtual void setViewport(const IntRect& area) = 0;
    [[nodiscard]] virtual const IntRect& getViewport() const = 0;
    virtual IDriverTexture* createDeviceTexture(Image* image) = 0;

    // 19-24: primitives. indices may be null.
    virtual void drawPrimitives(const void* vertices, u32 vertexCount, const void* indices,
                                u32 primitiveCount, VertexType vertexType, IndexType indexType,
                                PrimitiveType primitiveType) = 0;
    // The typed overloads settle the vertex layout through the pointer type, where drawPrimitives
    // relies on the VertexType passed beside an untyped pointer. A list takes three indices a
    // triangle, so 10 triangles read 30, and 16-bit indices reach no vertex beyond 65535.
    virtual void drawTriangleList(const DriverVertexTangents* vertices, u32 vertexCount,
                                  const u16* indices, u32 triangleCount) = 0;
    virtual void drawTriangleList(const DriverVertexNormal2TCoords* vertices, u32 vertexCount,
                                  const u16* indices, u32 triangleCount) = 0;
    virtual void drawTriangleList(const DriverVertexNormal* vertices, u32 vertexCount,
                                  const u16* indices, u32 triangleCount) = 0;
    // A fan shares its first vertex and an edge between neighbours, so n triangles take n + 2
    // indices: 4 triangles read 6, not 12.
    virtual void drawTriangleFan(const DriverVertexNormal2TCoords* vertices, u32 vertexCount,
                                 const u16* indices, u32 triangleCount) = 0;
    virtual void drawTriangleFan(const DriverVertexNormal* vertices, u32 vertexCount,
                                 const u16* indices, u32 triangleCount) = 0;

    // 25-30: 2D images and rectangles. clip and colours may be null;
    // colours are the four corners top-left, top-right, bottom-left,
    // bottom-right.
    virtual void drawImage(IDriverTexture* texture, const IntRect& destination,
                           const IntRect& source, const IntRect* clip, const color* colours,
                           bool useAlpha) = 0;
    // Takes many source rectangles in one call, with a single colour for the whole run in place of
    // the four corner colours.
    virtual void drawImageRun(IDriverTexture* texture, const IntPoint& pos,
                              const array<IntRect>& sourceRects, const array<s32>& indices,
                              s32 spacing, const IntRect* clip, color colour, bool useAlpha) = 0;
    // Only a position is given, so this form has no way to ask for scaling; the overload with a
    // destination rectangle does.
    virtual void drawImage(IDriverTexture* texture, const IntPoint& pos, const IntRect& source,
                           const IntRect* clip, color colour, bool useAlpha) = 0;
    virtual void drawImage(IDriverTexture* texture, const IntPoint& pos) = 0;
    // The corners go row by row, not round the outline. Passing them in outline order would swap
    // the two bottom colours and twist the gradient.
    virtual void drawRectangle(const IntRect& area, color topLeft, color topRight,
                               color bottomLeft, color bottomRight, const IntRect* clip) = 0;
    // The colour comes before the area here, the reverse of the four-colour overload.
    virtual void drawRectangle(color colour, const IntRect& area, const IntRect* clip) = 0;

    // 31-36: lines, pixels, circles, shadows, meshes.
    virtual void drawLine(const vector2d& start, const vector2d& end, color colour) = 0;
    // The coordinates are unsigned: a caller's -1 arrives as 4294967295, so points left of or
    // above the target have to be dropped before the call.
    virtual void drawPixel(u32 x, u32 y, color colour) = 0;
    virtual void drawCircle(const vector2d& centre, f32 radius, color colour, s32 pointCount) = 0;
    // depthFail picks between the two usual stencil counting methods. Counting on depth failure
    // stays right with the camera inside the volume, but needs the volume closed at both ends.
    virtual void drawShadowVolume(const vector3d* triangles, s32 count, bool depthFail) = 0;
    // Comes after the shadow volumes, because it colours the screen according to the stencil
    // values they left.
    virtual void drawShadowOverlay(bool clearStencil, color topLeft, color topRight,
                                   color bottomLeft, color bottomRight) = 0;
    virtual void drawMeshBuffer(const IMeshBuffer* mesh) = 0;

    // 37-43: fog, screen, frame statistics.
    virtual void setFog(color colour, bool linear, f32 start, f32 end, f32 density,
                        bool pixelFog, bool rangeFog) = 0;
    [[nodiscard]] virtual const Dimension2D& getScreenSize() const = 0;
    [[nodiscard]] virtual u32 getScreenBits() const = 0;
    [[nodiscard]] virtual ColorFormat getColorFormat() const = 0;
    // May differ from getScreenSize while a texture is the render target, so layout for the
    // current target should use this one.
    [[nodiscard]] virtual const Dimension2D& getRenderTargetSize() const = 0;
    [[nodiscard]] virtual u32 getFrameRate() const = 0;
    [[nodiscard]] virtual u32 getDrawnPrimitiveCount(u32 mode) const = 0;

    // 44-49: lights.
    virtual void clearLights() = 0;
    // The index returned is the handle that setLightEnabled and getLight take.
    virtual s32 addLight(const DriverLight& light) = 0;
    [[nodiscard]] virtual u32 getMaxLightCount() const = 0;
    [[nodiscard]] virtual u32 getLightCount() const = 0;
    virtual void setLightEnabled(s32 index, bool on) = 0;
    // The light stays the driver's: read it at once and do not keep the pointer across clearLights
    // or addLight.
    [[nodiscard]] virtual const DriverLight* getLight(s32 index) const = 0;

    // 50-55.
    [[nodiscard]] virtual stringw getName() const = 0;
    // Geometry with more primitives than this has to be split over several draw calls.
    [[nodiscard]] virtual u32 getMaxPrimitiveCount() const = 0;
    // The flags are TextureFlag bits and act when a texture is created, so they must be set before
    // the create call they are meant for.
    virtual void setTextureFlag(u32 flag, bool on) = 0;
    [[nodiscard]] virtual bool getTextureFlag(u32 flag) const = 0;
    // With useInPlace the image works on the caller's buffer, which must then outlive it. With
    // deleteWithImage the image takes the buffer over, and the caller must not free it as well.
    virtual Image* createImage(ColorFormat format, const Dimension2D& size, void* data,
                               bool useInPlace, bool deleteWithImage) = 0;
    virtual void handleResize(const Dimension2D& size) = 0;

    // 56-60: the material renderer registry, indexed by material type.
    virtual s32 addMaterialRenderer(s32 index, MaterialRenderer* renderer,
                                    const c8* name = nullptr) = 0;
    // Renderers are not among the results that come with a reference, so the caller does not
    // release this one.
    [[nodiscard]] virtual MaterialRenderer* getMaterialRenderer(s32 index) const = 0;
    [[nodiscard]] virtual u32 getMaterialRendererCount() const = 0;
    [[nodiscard]] virtual const c8* getMaterialRendererName(s32 index) const = 0;
    virtual void setMaterialRendererName(s32 index, const c8* name) = 0;

    // 61-62: materials as properties.
    virtual PropertySet* createPropertiesFromMaterial(const Material& material) = 0;
    // The counterpart of createPropertiesFromMaterial; it writes into the material it is given.
    virtual void fillMaterialFromProperties(Material& material, PropertySet* properties) = 0;

    // 63-68.
    [[nodiscard]] virtual const NativeHandles& getNativeHandles() const = 0;
    // Compared with a texture's own getDriverType to refuse textures made by another back end.
    [[nodiscard]] virtual VideoDriverType getDriverType() const = 0;
    [[nodiscard]] virtual ShaderServices* getShaderServices() = 0;
    [[nodiscard]] virtual QuadBatch* getQuadBatch() = 0;
    // Clears depth alone, for layers drawn over a finished scene within the same frame; beginScene
    // and setRenderTarget clear it only as part of their own work.
    virtual void clearZBuffer() = 0;
    virtual Image* takeScreenshot() = 0;

    // 69-74: clip planes and scissor.
    virtual bool setClipPlane(u32 index, const ClipPlane& plane, bool enable = false) = 0;
    // setClipPlane leaves its enable argument false by default, so a plane given without it needs
    // this call before it cuts anything.
    virtual void enableClipPlane(u32 index, bool enable) = 0;
    virtual void setScissorRect(const IntRect& area) = 0;
    [[nodiscard]] virtual const IntRect& getScissorRect() const = 0;
    // A switch apart from the rectangle: setScissorRect only says where, this says whether.
    virtual void enableScissor(bool on) = 0;
    [[nodiscard]] virtual bool isScissorEnabled() const = 0;

    // 75-77.
    virtual void setAmbientColor(const colorf& colour) = 0;
    [[nodiscard]] virtual stringc getVendorText() const = 0;
    [[nodiscard]] virtual u32 getTextureMemoryUsed() const = 0;

protected:
    // Protected, so a delete through this interface does not compile; a driver goes away through
    // its reference count.
    ~IGraphicsDriver() override = default;
};

}  // namespace kyr
