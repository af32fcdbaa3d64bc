// The null driver: the shared driver state and the operations every back
// end inherits.
#include "engine/video/null/null_driver.h"

#include "engine/core/file_objects.h"
#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/core/property_set.h"
#include "engine/device/fallback_driver.h"
#include "engine/video/image/image.h"
#include "engine/video/mesh_buffer.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <new>

namespace kyr {

namespace {

// The position in this table is the material type number: type 0 is solid and type 12 is
// trans_add. A new name has to go in at its type's place with the count raised to match. One name
// too many does not compile, but one too few leaves a null pointer at the end, which
// addMaterialRenderer would then turn into a string.
constexpr const c8* kBuiltInMaterialTypeNames[kBuiltInMaterialTypeCount] = {
    "solid",
    "solid_2layer",
    "lightmap",
    "lightmap_add",
    "lightmap_m2",
    "lightmap_m4",
    "lightmap_light",
    "lightmap_light_m2",
    "lightmap_light_m4",
    "detail_map",
    "sphere_map",
    "reflection_2layer",
    "trans_add",
    "trans_alphach",
    "trans_alphach_ref",
    "trans_vertex_alpha",
    "trans_reflection_2layer",
    "normalmap_solid",
    "normalmap_trans_add",
    "normalmap_trans_vertexalpha",
    "parallaxmap_solid",
    "parallaxmap_trans_add",
    "parallaxmap_trans_vertexalpha",
    "onetexture_blend",
    "sprite_color_modulate",
    "sprite_color_add",
    "sprite_2t_alpha_modulate_color_modulate",
    "sprite_2t_alpha_modulate_color_add",
    "sprite_2t_alpha_modulate_color2",
};

u32 steadyMilliseconds() {
    using namespace std::chrono;
    // The steady clock never runs backwards, but its starting point is unspecified, so only
    // differences between two results mean anything. Cutting to 32 bits makes the value wrap to 0
    // about every 49.7 days.
    return static_cast<u32>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Reads a whole program file into NUL-terminated text; null (logged) when it
// is too large or cannot be read.
std::unique_ptr<c8[]> readProgram(IInputFile* file) {
    if (!file) return nullptr;
    // Both limits matter: a negative size would become huge in the cast below, and the cap of
    // 1048576 bytes bounds the allocation. A file of exactly that size is still accepted.
    const s32 size = file->getSize();
    if (size < 0 || size > CNullDriver::kMaxShaderProgramBytes) {
        getLogger()->writeString(stringc("Shader program file too large: ") +
                                     stringc(file->getFileName().c_str()),
                                 3);
        return nullptr;
    }
    // One byte more than the file holds leaves room for the terminator. The non-throwing new turns
    // a failed allocation into a null result instead of an exception.
    std::unique_ptr<c8[]> text(new (std::nothrow) c8[static_cast<size_t>(size) + 1]);
    if (!text) return nullptr;
    const s32 got = size > 0 ? file->read(text.get(), size) : 0;
    // The terminator goes after the bytes really read, so a short read gives shorter text and not
    // uninitialised memory: 80 bytes got out of 100 puts it at text[80]. A read that returns 0 or
    // less gives empty text, not null.
    text[got > 0 ? static_cast<size_t>(got) : 0] = 0;
    return text;
}

}  // namespace

const c8* getBuiltInMaterialTypeName(u32 index) {
    // An index past the table yields a literal and not a null pointer, so the result can be used
    // as text without a test. getMaterialRendererName differs here: it does return null.
    return index < kBuiltInMaterialTypeCount ? kBuiltInMaterialTypeNames[index] : "";
}

// The viewport starts as the whole screen, which is the state handleResize looks for when it
// decides whether the viewport should follow a new size.
CNullDriver::CNullDriver(CFileSystem* fileSystem, const Dimension2D& screenSize, u32 screenBits)
    : fileSystem_(RefHandle<CFileSystem>::share(fileSystem)),
      viewport_{0, 0, static_cast<s32>(screenSize.width), static_cast<s32>(screenSize.height)},
      screenSize_(screenSize),
      screenBits_(screenBits),
      timeSource_(steadyMilliseconds) {
    // The array has no initialiser of its own, so it must be filled here. With every switch on,
    // availability depends on queryFeature alone until setFeatureEnabled turns something off.
    for (bool& enabled : featureEnabled_) enabled = true;
    // The batch is given a plain pointer back to this driver, which the destructor has to
    // withdraw.
    quadBatch_ = RefHandle<QuadBatch>::adopt(new QuadBatch(this));
    // While the base is built this names the null driver whatever is being
    // built; a back end logs its own name once it knows it.
    getLogger()->write(stringw("Using renderer: ") + CNullDriver::getName(), 1);
}

CNullDriver::~CNullDriver() {
    fileSystem_ = nullptr;
    // The batch is reference counted, so another holder may keep it beyond this point. It is told
    // to forget the driver before our reference goes, or it would be left with a pointer to a
    // destroyed object.
    if (quadBatch_) quadBatch_->forgetDriver();
    quadBatch_ = nullptr;
    renderers_.clear();
    lights_.clear();
}

bool CNullDriver::beginScene(bool, bool, color, void*, void*) {
    // The count covers one frame, from here to endScene. Primitives submitted between an endScene
    // and the next beginScene are added to the old count and then lost in this reset.
    primitivesDrawn_ = 0;
    return true;
}

bool CNullDriver::endScene() {
    // Calling an empty std::function throws, so a driver whose time source was set to nothing
    // registers its frames at time 0. The count is not cleared here: a second endScene without a
    // beginScene would report the same primitives again.
    frameRate_.registerFrame(timeSource_ ? timeSource_() : 0, primitivesDrawn_);
    return true;
}

bool CNullDriver::isFeatureAvailable(DriverFeature feature) const {
    const u32 index = static_cast<u32>(feature);
    // The range test comes first because it guards the array access. A feature then needs both its
    // switch and the back end's support, so enabling one the back end lacks has no effect.
    return index < kDriverFeatureCount && featureEnabled_[index] && queryFeature(feature);
}

void CNullDriver::setFeatureEnabled(DriverFeature feature, bool enabled) {
    const u32 index = static_cast<u32>(feature);
    if (index < kDriverFeatureCount) featureEnabled_[index] = enabled;
}

const matrix4& CNullDriver::getTransform(TransformState state) const {
    const u32 index = static_cast<u32>(state);
    // A state outside the table gets the shared identity matrix, because the function returns a
    // reference and needs an object that outlives the call.
    return index < kTransformCount ? transforms_[index] : identityMatrix();
}

IDriverTexture* CNullDriver::createTexture(Image* image) {
    return image ? createDeviceTexture(image) : nullptr;
}

IDriverTexture* CNullDriver::createEmptyTexture(const Dimension2D& size, ColorFormat format) {
    // This handle holds the temporary image only until the function returns. An override of
    // createDeviceTexture that needs the image later must take its own reference or copy the
    // pixels.
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), format, size);
    return createDeviceTexture(image.get());
}

// Takes the key colour from one pixel of the texture, then leaves the rewriting to the overload
// that takes a colour. The format is checked before the lock because it decides how many bytes the
// pixel read takes.
void CNullDriver::applyColorKey(IDriverTexture* texture, const IntPoint& keyPixel) {
    if (!texture) return;
    const ColorFormat format = texture->getColorFormat();
    if (format != ColorFormat::A1R5G5B5 && format != ColorFormat::A8R8G8B8) {
        getLogger()->writeText(
            "Error: Unsupported texture color format for making color key channel.", 3);
        return;
    }
    const Dimension2D& size = texture->getSize();
    // Negative coordinates are ruled out before the casts, which would otherwise turn them into
    // large unsigned values. The limits are exclusive: in a texture 64 wide, x may be 0 to 63.
    if (keyPixel.x < 0 || keyPixel.y < 0 || static_cast<u32>(keyPixel.x) >= size.width ||
        static_cast<u32>(keyPixel.y) >= size.height) {
        getLogger()->writeText("Color key position is outside the texture.", 3);
        return;
    }
    void* data = texture->lock();
    if (!data) {
        getLogger()->writeText("Could not lock texture for making color key channel.", 3);
        return;
    }
    // Rows are pitch bytes apart, which may be more than width pixels.
    const u8* row = static_cast<const u8*>(data) + static_cast<size_t>(keyPixel.y) * texture->getPitch();
    color key;
    // The key is widened to 32-bit ARGB whichever format it came from. With a pitch of 64, pixel
    // (3, 2) lies at byte 2 * 64 + 3 * 4 = 140 in a 32-bit texture and at 2 * 64 + 3 * 2 = 134 in
    // a 16-bit one.
    if (format == ColorFormat::A8R8G8B8)
        key = color(pixel::load32(row + static_cast<size_t>(keyPixel.x) * 4));
    else
        key = color(pixel::a1r5g5b5ToArgb(pixel::load16(row + static_cast<size_t>(keyPixel.x) * 2)));
    // The lock is given back before the call because the other overload takes its own; the two
    // never overlap.
    texture->unlock();
    applyColorKey(texture, key);
}

// Rewrites the locked pixels in place: those matching the key become 0, which is fully
// transparent, and the others become fully opaque. Alpha already in the texture is lost. A second
// call with another key turns the pixels cleared by the first into opaque black, since their
// colour is then 0 and no longer matches, unless the new key is black.
void CNullDriver::applyColorKey(IDriverTexture* texture, color key) {
    if (!texture) return;
    const ColorFormat format = texture->getColorFormat();
    if (format != ColorFormat::A1R5G5B5 && format != ColorFormat::A8R8G8B8) {
        getLogger()->writeText(
            "Error: Unsupported texture color format for making color key channel.", 3);
        return;
    }
    u8* data = static_cast<u8*>(texture->lock());
    if (!data) {
        getLogger()->writeText("Could not lock texture for making color key channel.", 3);
        return;
    }
    const u32 height = texture->getSize().height;
    const u32 pitch = texture->getPitch();
    if (format == ColorFormat::A8R8G8B8) {
        // Alpha is forced on in the key and in each pixel, so only the colour is compared. With
        // the key 0x00FF00FF, pixel 0x80FF00FF becomes 0xFFFF00FF, matches and is stored as 0,
        // while 0x80102030 is stored as 0xFF102030.
        const u32 keyOpaque = key.value | 0xFF000000u;
        const u32 rowStep = pitch & ~3u;
        for (u32 y = 0; y < height; ++y) {
            u8* p = data + static_cast<size_t>(y) * rowStep;
            // The bound comes from the pitch and not from the width, so padding at the end of a
            // row is rewritten along with the visible pixels.
            for (u32 x = 0; x < pitch / 4; ++x, p += 4) {
                const u32 v = pixel::load32(p) | 0xFF000000u;
                pixel::store32(p, v == keyOpaque ? 0u : v);
            }
        }
    } else {
        // Bit 15 is the whole alpha channel in this format. Converting the key leaves five bits
        // per channel, so key colours that differ only in the bits dropped select the same pixels.
        const u16 key16 = static_cast<u16>(pixel::argbToA1r5g5b5(key.value) | 0x8000);
        const u32 rowStep = pitch & ~1u;
        for (u32 y = 0; y < height; ++y) {
            u8* p = data + static_cast<size_t>(y) * rowStep;
            for (u32 x = 0; x < pitch / 2; ++x, p += 2) {
                const u16 v = static_cast<u16>(pixel::load16(p) | 0x8000);
                pixel::store16(p, v == key16 ? u16{0} : v);
            }
        }
    }
    texture->unlock();
}

bool CNullDriver::setRenderTarget(RenderTargetKind target, bool clearBackBuffer,
                                  bool clearZBuffer, color clearColor) {
    // Only the frame buffer can be chosen by kind, and it is passed on as a null texture. The
    // result is that of the texture overload, so it is false until a back end overrides that one.
    if (target != RenderTargetKind::FrameBuffer) return false;
    return setRenderTarget(static_cast<IDriverTexture*>(nullptr), clearBackBuffer, clearZBuffer,
                           clearColor);
}

void CNullDriver::drawPrimitives(const void*, u32, const void*, u32 primitiveCount, VertexType,
                                 IndexType, PrimitiveType) {
    // This sum is what endScene passes to the frame-rate counter. A back end that overrides this
    // function keeps the statistics right only if it calls this version or adds to the count
    // itself.
    primitivesDrawn_ += primitiveCount;
}

// The vertices travel on as an untyped pointer, so the VertexType given here is all that tells
// drawPrimitives their layout. It must agree with the pointer type in each of these overloads. A
// list reads three indices per triangle.
void CNullDriver::drawTriangleList(const DriverVertexTangents* vertices, u32 vertexCount,
                                   const u16* indices, u32 triangleCount) {
    drawPrimitives(vertices, vertexCount, indices, triangleCount, VertexType::Tangents,
                   IndexType::Bits16, PrimitiveType::Triangles);
}

void CNullDriver::drawTriangleList(const DriverVertexNormal2TCoords* vertices, u32 vertexCount,
                                   const u16* indices, u32 triangleCount) {
    drawPrimitives(vertices, vertexCount, indices, triangleCount, VertexType::NormalTwoTCoords,
                   IndexType::Bits16, PrimitiveType::Triangles);
}

void CNullDriver::drawTriangleList(const DriverVertexNormal* vertices, u32 vertexCount,
                                   const u16* indices, u32 triangleCount) {
    drawPrimitives(vertices, vertexCount, indices, triangleCount, VertexType::Normal,
                   IndexType::Bits16, PrimitiveType::Triangles);
}

// The count is still in triangles and not in indices: a fan of n triangles shares its first vertex
// and reads n + 2 indices.
void CNullDriver::drawTriangleFan(const DriverVertexNormal2TCoords* vertices, u32 vertexCount,
                                  const u16* indices, u32 triangleCount) {
    drawPrimitives(vertices, vertexCount, indices, triangleCount, VertexType::NormalTwoTCoords,
                   IndexType::Bits16, PrimitiveType::TriangleFan);
}

void CNullDriver::drawTriangleFan(const DriverVertexNormal* vertices, u32 vertexCount,
                                  const u16* indices, u32 triangleCount) {
    drawPrimitives(vertices, vertexCount, indices, triangleCount, VertexType::Normal,
                   IndexType::Bits16, PrimitiveType::TriangleFan);
}

void CNullDriver::drawImageRun(IDriverTexture* texture, const IntPoint& pos,
                               const array<IntRect>& sourceRects, const array<s32>& indices,
                               s32 spacing, const IntRect* clip, color colour, bool useAlpha) {
    // Only x moves, so the images form one row. From x = 100 with a spacing of 2, rectangles 10
    // and 12 wide land at 100 and 112, and a third would start at 126. A skipped index adds
    // neither a width nor a spacing, so it leaves no gap.
    IntPoint at = pos;
    for (u32 i = 0; i < indices.size(); ++i) {
        const s32 index = indices[i];
        // An index naming no rectangle is skipped rather than read past the array.
        if (index < 0 || static_cast<u32>(index) >= sourceRects.size()) continue;
        const IntRect& source = sourceRects[static_cast<u32>(index)];
        drawImage(texture, at, source, clip, colour, useAlpha);
        at.x += source.width() + spacing;
    }
}

void CNullDriver::drawImage(IDriverTexture* texture, const IntPoint& pos) {
    if (!texture) return;
    const Dimension2D& size = texture->getOriginalSize();
    // The source is the texture's whole original size, unclipped, in opaque white and with alpha
    // off. It goes through the virtual overload, so a back end needs to override only that one.
    drawImage(texture, pos, IntRect{0, 0, static_cast<s32>(size.width), static_cast<s32>(size.height)},
              nullptr, color(0xFFFFFFFFu), false);
}

void CNullDriver::drawRectangle(color colour, const IntRect& area, const IntRect* clip) {
    drawRectangle(area, colour, colour, colour, colour, clip);
}

void CNullDriver::drawCircle(const vector2d& centre, f32 radius, color colour, s32 pointCount) {
    // Fewer than three points enclose no area. The test also keeps zero and negative counts away
    // from the division and from reading element 0 of an empty array.
    if (pointCount < 3) return;
    circleVertices_.clear();
    for (s32 i = 0; i < pointCount; ++i) {
        // Spreads the points evenly over a full turn in radians, starting at centre.Y + radius
        // because sine goes to X and cosine to Y. Four points with radius 10 around (50, 50) are
        // (50, 60), (60, 50), (50, 40) and (40, 50), give or take rounding.
        const f32 angle = static_cast<f32>(i) / static_cast<f32>(pointCount) * 6.2831855f;
        DriverVertex v;
        v.pos = vector3d(centre.X + radius * std::sin(angle), centre.Y + radius * std::cos(angle),
                         0.0f);
        v.colour = colour;
        v.tcoords = vector2d(0.0f, 0.0f);
        circleVertices_.push_back(v);
    }
    // The first point is repeated to close the outline. It is copied out beforehand because
    // push_back may move the storage, which would invalidate a reference to an element of the same
    // array.
    const DriverVertex first = circleVertices_[0];
    circleVertices_.push_back(first);
    apply2DRenderStates();
    // Without indices the vertices are taken in order. The strip has pointCount + 1 vertices and
    // therefore pointCount lines, which is the number counted.
    drawPrimitives(circleVertices_.pointer(), circleVertices_.size(), nullptr,
                   static_cast<u32>(pointCount), VertexType::Standard, IndexType::Bits16,
                   PrimitiveType::LineStrip);
}

void CNullDriver::drawMeshBuffer(const IMeshBuffer* mesh) {
    if (!mesh) return;
    // The buffer supplies its own vertex and primitive types, but its indices are taken to be
    // 16-bit whatever the buffer.
    drawPrimitives(mesh->getVertices(), mesh->getVertexCount(), mesh->getIndices(),
                   mesh->primitiveCount, mesh->getVertexType(), IndexType::Bits16,
                   mesh->primitiveType);
}

void CNullDriver::setFog(color colour, bool linear, f32 start, f32 end, f32 density,
                         bool pixelFog, bool rangeFog) {
    // The values are assigned by position, so this list has to follow the order of the members of
    // FogSettings.
    fog_ = {colour, linear, start, end, density, pixelFog, rangeFog};
}

u32 CNullDriver::getDrawnPrimitiveCount(u32 mode) const {
    switch (mode) {
        case kPrimitivesLastFrame: return frameRate_.getPrimitivesLastFrame();
        case kPrimitivesPerSecond: return frameRate_.getPrimitivesPerSecond();
        // A mode other than the two named gives the total since the start instead of an error.
        default: return frameRate_.getPrimitivesSinceStart();
    }
}

s32 CNullDriver::addLight(const DriverLight& light) {
    lights_.push_back(light);
    // The result is the light's position, which getLight takes. It holds until clearLights, after
    // which numbering starts again from 0.
    return static_cast<s32>(lights_.size()) - 1;
}

const DriverLight* CNullDriver::getLight(s32 index) const {
    if (index < 0 || static_cast<u32>(index) >= lights_.size()) return nullptr;
    // The pointer leads into the light array, so it should not be kept across addLight or
    // clearLights.
    return &lights_[static_cast<u32>(index)];
}

stringw CNullDriver::getName() const { return stringw("Null Device"); }

void CNullDriver::setTextureFlag(u32 flag, bool on) {
    // The two size flags exclude each other, so setting one first clears both. The inner calls
    // pass false and skip this branch, so the recursion is one level deep.
    if (on && (flag == kTextureAlways16Bit || flag == kTextureAlways32Bit)) {
        setTextureFlag(kTextureAlways16Bit, false);
        setTextureFlag(kTextureAlways32Bit, false);
    }
    textureFlags_ = on ? (textureFlags_ | flag) : (textureFlags_ & ~flag);
}

Image* CNullDriver::createImage(ColorFormat format, const Dimension2D& size, void* data,
                                bool useInPlace, bool deleteWithImage) {
    // Nothing here keeps the image, so it belongs to the caller.
    return new Image(ResourceKey(), format, size, data, useInPlace, deleteWithImage);
}

void CNullDriver::handleResize(const Dimension2D& size) {
    // The viewport follows the screen only while it is as large as the old screen, so this must
    // run before screenSize_ changes. Going from 800x600 to 1024x768, an 800x600 viewport becomes
    // 1024x768, while one of 400x300 stays as it is.
    if (viewport_.width() == static_cast<s32>(screenSize_.width) &&
        viewport_.height() == static_cast<s32>(screenSize_.height))
        viewport_ = {0, 0, static_cast<s32>(size.width), static_cast<s32>(size.height)};
    screenSize_ = size;
    // Marks the transforms as out of date, since a projection set up for the device may depend on
    // the screen size.
    transformChanged_ = true;
}

// Puts a renderer under a material type and returns that type, or -1 for a null renderer. An entry
// already there is replaced and its reference dropped.
s32 CNullDriver::addMaterialRenderer(s32 index, MaterialRenderer* renderer, const c8* name) {
    if (!renderer) return -1;
    // A negative index (the shader renderers register so) takes the next
    // free material type at the end of the registry.
    if (index < 0) index = static_cast<s32>(renderers_.size());
    RendererEntry entry;
    // A name given by the caller wins, then the built-in one. A renderer beyond the built-in types
    // registered without a name keeps the default string.
    if (name)
        entry.name = stringc(name);
    else if (static_cast<u32>(index) < kBuiltInMaterialTypeCount)
        entry.name = stringc(kBuiltInMaterialTypeNames[index]);
    entry.renderer = RefHandle<MaterialRenderer>::share(renderer);
    // Fills up to and including the index, so the assignment below always has an element to write.
    // With 29 entries and index 31, three fillers are added as 29, 30 and 31, and the last is then
    // overwritten.
    while (renderers_.size() <= static_cast<u32>(index)) {
        RendererEntry empty;
        empty.name = stringc("null");
        renderers_.push_back(empty);
    }
    renderers_[static_cast<u32>(index)] = entry;
    return index;
}

MaterialRenderer* CNullDriver::getMaterialRenderer(s32 index) const {
    if (index < 0 || static_cast<u32>(index) >= renderers_.size()) return nullptr;
    // Filler entries give null as well, so a type below the renderer count may still have no
    // renderer. The pointer is borrowed: no reference is added for the caller.
    return renderers_[static_cast<u32>(index)].renderer.get();
}

const c8* CNullDriver::getMaterialRendererName(s32 index) const {
    if (index < 0 || static_cast<u32>(index) >= renderers_.size()) return nullptr;
    // The text belongs to the registry entry and should not be kept once that entry is renamed or
    // replaced.
    return renderers_[static_cast<u32>(index)].name.c_str();
}

void CNullDriver::setMaterialRendererName(s32 index, const c8* name) {
    // Built-in types keep their names; a request to change one is ignored without a message. This
    // first comparison also catches negative indexes before the cast.
    if (index < static_cast<s32>(kBuiltInMaterialTypeCount) ||
        static_cast<u32>(index) >= renderers_.size() || !name)
        return;
    renderers_[static_cast<u32>(index)].name = stringc(name);
}

PropertySet* CNullDriver::createPropertiesFromMaterial(const Material&) {
    // The set is empty and belongs to the caller.
    return new PropertySet();
}

stringc CNullDriver::getVendorText() const { return stringc("Not available on this driver."); }

// Works in two steps: the alpha flag first picks a format without alpha, then the 16-bit and
// 32-bit flags act on that choice. A8R8G8B8 with no-alpha and always-16 becomes R8G8B8 and then
// R5G6B5; with always-16 alone it becomes A4R4G4B4.
ColorFormat CNullDriver::getTextureColorFormat(ColorFormat format) const {
    s32 f = static_cast<s32>(format);
    if (getTextureFlag(kTextureNoAlpha) && colorFormatHasAlpha(format)) {
        f = (format == ColorFormat::A8R8G8B8) ? static_cast<s32>(ColorFormat::R8G8B8)
                                              : static_cast<s32>(ColorFormat::R5G6B5);
    } else if (f > static_cast<s32>(ColorFormat::A8R8G8B8)) {
        return ColorFormat::A8R8G8B8;
    }
    const bool always16 = getTextureFlag(kTextureAlways16Bit);
    const bool always32 = getTextureFlag(kTextureAlways32Bit);
    switch (static_cast<ColorFormat>(f)) {
        case ColorFormat::A1R5G5B5:
        case ColorFormat::A4R4G4B4:
        case ColorFormat::R5G6B5:
            return always32 ? ColorFormat::A8R8G8B8 : static_cast<ColorFormat>(f);
        case ColorFormat::R8G8B8: return always16 ? ColorFormat::R5G6B5 : ColorFormat::R8G8B8;
        case ColorFormat::A8R8G8B8:
            return always16 ? ColorFormat::A4R4G4B4 : ColorFormat::A8R8G8B8;
    }
    return static_cast<ColorFormat>(f);
}

s32 CNullDriver::addHighLevelShaderMaterial(const c8*, const c8*, s32, const c8*, const c8*, s32,
                                            ShaderConstantCallback*, s32, s32) {
    getLogger()->writeText("High level shader materials not available (yet) in this driver, sorry",
                           1);
    // -1 is never a valid material type, so callers can tell it from the index a successful
    // registration returns.
    return -1;
}

s32 CNullDriver::addShaderMaterial(const c8*, const c8*, ShaderConstantCallback*, s32, s32) {
    getLogger()->writeText("Shader materials not implemented yet in this driver, sorry.", 1);
    return -1;
}

s32 CNullDriver::addHighLevelShaderMaterialFromFiles(IInputFile* vertexProgram,
                                                     const c8* vertexEntryName, s32 vertexTarget,
                                                     IInputFile* pixelProgram,
                                                     const c8* pixelEntryName, s32 pixelTarget,
                                                     ShaderConstantCallback* callback,
                                                     s32 baseMaterial, s32 userValue) {
    std::unique_ptr<c8[]> vertexText = readProgram(vertexProgram);
    // One file may hold both programs. The first read leaves its position at the end, so without
    // going back to the start the second read would get nothing.
    if (pixelProgram && pixelProgram == vertexProgram) (void)pixelProgram->seek(0);
    std::unique_ptr<c8[]> pixelText = readProgram(pixelProgram);
    // The call is virtual and so reaches the back end's compiler. The texts are freed when this
    // function returns, so an implementation must not keep the pointers. A program that was not
    // given arrives as null.
    return addHighLevelShaderMaterial(vertexText.get(), vertexEntryName, vertexTarget,
                                      pixelText.get(), pixelEntryName, pixelTarget, callback,
                                      baseMaterial, userValue);
}

s32 CNullDriver::addShaderMaterialFromFiles(IInputFile* vertexProgram, IInputFile* pixelProgram,
                                            ShaderConstantCallback* callback, s32 baseMaterial,
                                            s32 userValue) {
    std::unique_ptr<c8[]> vertexText = readProgram(vertexProgram);
    if (pixelProgram && pixelProgram == vertexProgram) (void)pixelProgram->seek(0);
    std::unique_ptr<c8[]> pixelText = readProgram(pixelProgram);
    return addShaderMaterial(vertexText.get(), pixelText.get(), callback, baseMaterial,
                             userValue);
}

bool CNullDriver::openProgramFiles(const stringw& vertexName, const stringw& pixelName,
                                   RefHandle<IInputFile>& vertexFile,
                                   RefHandle<IInputFile>& pixelFile) {
    // An empty name means no such program: the handle is left alone and this is no failure. Having
    // no file system counts as a file that does not open.
    if (vertexName.size() > 0) {
        if (fileSystem_) vertexFile = fileSystem_->openFile(vertexName);
        if (!vertexFile) {
            getLogger()->write(stringw("Could not open vertex shader program file: ") + vertexName,
                               2);
            return false;
        }
    }
    if (pixelName.size() > 0) {
        if (fileSystem_) pixelFile = fileSystem_->openFile(pixelName);
        if (!pixelFile) {
            getLogger()->write(stringw("Could not open pixel shader program file: ") + pixelName,
                               2);
            // Lets go of the vertex program already opened, so a failure does not leave the caller
            // with half a pair.
            vertexFile = nullptr;
            return false;
        }
    }
    return true;
}

s32 CNullDriver::addHighLevelShaderMaterialFromFiles(const stringw& vertexProgramFile,
                                                     const c8* vertexEntryName, s32 vertexTarget,
                                                     const stringw& pixelProgramFile,
                                                     const c8* pixelEntryName, s32 pixelTarget,
                                                     ShaderConstantCallback* callback,
                                                     s32 baseMaterial, s32 userValue) {
    RefHandle<IInputFile> vertexFile;
    RefHandle<IInputFile> pixelFile;
    if (!openProgramFiles(vertexProgramFile, pixelProgramFile, vertexFile, pixelFile)) return -1;
    // The local handles keep the files open throughout this call, which receives only plain
    // pointers.
    return addHighLevelShaderMaterialFromFiles(vertexFile.get(), vertexEntryName, vertexTarget,
                                               pixelFile.get(), pixelEntryName, pixelTarget,
                                               callback, baseMaterial, userValue);
}

s32 CNullDriver::addShaderMaterialFromFiles(const stringw& vertexProgramFile,
                                            const stringw& pixelProgramFile,
                                            ShaderConstantCallback* callback, s32 baseMaterial,
                                            s32 userValue) {
    RefHandle<IInputFile> vertexFile;
    RefHandle<IInputFile> pixelFile;
    if (!openProgramFiles(vertexProgramFile, pixelProgramFile, vertexFile, pixelFile)) return -1;
    return addShaderMaterialFromFiles(vertexFile.get(), pixelFile.get(), callback, baseMaterial,
                                      userValue);
}

CNullDriver* createNullDriver(CFileSystem* fileSystem, const Dimension2D& screenSize,
                              u32 screenBits) {
    CNullDriver* driver = new CNullDriver(fileSystem, screenSize, screenBits);
    // One renderer serves all 29 types. Each registry entry takes its own reference, so it
    // survives when this local handle goes. Registering from 0 upwards without a name leaves no
    // fillers and gives each entry its built-in name.
    RefHandle<MaterialRenderer> renderer = makeRef<NullMaterialRenderer>();
    for (u32 i = 0; i < kBuiltInMaterialTypeCount; ++i)
        (void)driver->addMaterialRenderer(static_cast<s32>(i), renderer.get());
    return driver;
}

IGraphicsDriver* createFallbackDriver(CFileSystem* fileSystem, const Dimension2D& screenSize, u32 screenBits) {
    return createNullDriver(fileSystem, screenSize, screenBits);
}

bool setDriverTimeSource(IGraphicsDriver* driver, std::function<u32()> now) {
    // Every back end derived from CNullDriver passes this cast, not just the null driver itself. A
    // null pointer or an unrelated implementation fails it, and the time source is then discarded.
    auto* own = dynamic_cast<CNullDriver*>(driver);
    if (!own) return false;
    own->setTimeSource(std::move(now));
    return true;
}

}  // namespace kyr
