// The recording test driver and its memory texture.
#include "tests/support/recording_driver.h"

#include <string>

namespace kyr::test {

// The source is kept as a shared reference (the handle holds a non-const Image, hence the
// const_cast) while pixels_ is a second image built from it in the requested format, so writes
// through lock() go to pixels_ and getImage() still answers the source until dropImage().
MemoryTexture::MemoryTexture(const Image* source, ColorFormat format)
    : source_(RefHandle<Image>::share(const_cast<Image*>(source))),
      pixels_(makeRef<Image>(ResourceKey(), format, source)),
      originalSize_(source ? source->getDimension() : Dimension2D{}) {}

// There is no source here, so getImage() answers null and the original size is simply the
// requested one.
MemoryTexture::MemoryTexture(const Dimension2D& size, ColorFormat format)
    : pixels_(makeRef<Image>(ResourceKey(), format, size)), originalSize_(size) {}

// The read-only flag makes no difference. A failed lock leaves locked_ as it was, and locks are
// not counted: one unlock() clears the flag however many locks came before.
void* MemoryTexture::lock(bool) {
    if (lockFails_ || !pixels_->getData()) return nullptr;
    locked_ = true;
    return pixels_->getData();
}

namespace {

// Gives the corners as "x0 y0 x1 y1", the text tests match in the setScissorRect entries.
std::string rectText(const IntRect& r) {
    return std::to_string(r.x0) + " " + std::to_string(r.y0) + " " + std::to_string(r.x1) + " " +
           std::to_string(r.y1);
}

}  // namespace

RecordingDriver::RecordingDriver(const Dimension2D& screenSize, u32 screenBits,
                                 CFileSystem* fileSystem)
    : CNullDriver(fileSystem, screenSize, screenBits) {
    RefHandle<MaterialRenderer> renderer = makeRef<NullMaterialRenderer>();
    // One renderer object serves every built-in material type, registered at the index equal to
    // the type's number.
    for (u32 i = 0; i < kBuiltInMaterialTypeCount; ++i)
        (void)addMaterialRenderer(static_cast<s32>(i), renderer.get());
}

// current_, clipEnabled_ and the transforms are left alone, so a draw recorded after this still
// carries the material set before it.
void RecordingDriver::clearRecord() {
    calls_.clear();
    draws_.clear();
    materials_.clear();
    transformRecord_.clear();
    clipPlanes_.clear();
    images_.clear();
    rectangles_.clear();
    circles_.clear();
    lines_.clear();
}

// The range check comes first because it guards the array read; an index of 4 or more answers
// false.
bool RecordingDriver::isClipPlaneEnabled(u32 index) const {
    return index < kClipPlaneCount && clipEnabled_[index];
}

bool RecordingDriver::beginScene(bool clearBackBuffer, bool clearZBuffer, color clearColor,
                                 void* deviceArg1, void* deviceArg2) {
    // Recorded before the base call, so whatever the base sends through the overrides lands after
    // this entry.
    calls_.push_back("beginScene");
    return CNullDriver::beginScene(clearBackBuffer, clearZBuffer, clearColor, deviceArg1,
                                   deviceArg2);
}

bool RecordingDriver::endScene() {
    calls_.push_back("endScene");
    return CNullDriver::endScene();
}

// Reports success without calling the base, so the call leaves just this one entry.
bool RecordingDriver::apply2DRenderStates() {
    calls_.push_back("apply2DRenderStates");
    return true;
}

void RecordingDriver::setTransform(TransformState state, const matrix4& mat) {
    const u32 index = static_cast<u32>(state);
    calls_.push_back("setTransform " + std::to_string(index));
    // An index out of range is still recorded, but stored nowhere. In range, the base's array is
    // written directly, which is why transformChanged_ has to be set here too.
    if (index < kTransformCount) {
        CNullDriver::transforms_[index] = mat;
        transformChanged_ = true;
    }
    transformRecord_.push_back({state, mat});
}

void RecordingDriver::setMaterial(const Material& material) {
    calls_.push_back("setMaterial " + std::to_string(material.materialType));
    materials_.push_back(material);
    // drawPrimitives copies this into each draw; the base is not told of the material.
    current_ = material;
}

IDriverTexture* RecordingDriver::createDeviceTexture(Image* image) {
    if (!image) return nullptr;
    // The caller receives a raw pointer to a new object. The format comes from
    // getTextureColorFormat, so the texture's pixels may differ in format from the image.
    return new MemoryTexture(image, getTextureColorFormat(image->getColorFormat()));
}

void RecordingDriver::drawPrimitives(const void* vertices, u32 vertexCount, const void* indices,
                                     u32 primitiveCount, VertexType vertexType,
                                     IndexType indexType, PrimitiveType primitiveType) {
    calls_.push_back("drawPrimitives v" + std::to_string(vertexCount) + " p" +
                     std::to_string(primitiveCount) + " t" +
                     std::to_string(static_cast<s32>(primitiveType)));
    RecordedDraw draw;
    draw.vertexData = vertices;
    draw.vertexCount = vertexCount;
    draw.primitiveCount = primitiveCount;
    draw.vertexType = vertexType;
    draw.indexType = indexType;
    draw.primitiveType = primitiveType;
    draw.indexed = indices != nullptr;
    // Vertices are copied because the caller may reuse its buffer after the call. A vertex type
    // other than the two handled here leaves both vectors empty, while vertexCount still tells the
    // number passed.
    if (vertices && vertexType == VertexType::Standard) {
        const DriverVertex* v = static_cast<const DriverVertex*>(vertices);
        draw.vertices.assign(v, v + vertexCount);
    }
    if (vertices && vertexType == VertexType::TwoTCoords) {
        const auto* v = static_cast<const DriverVertex2TCoords*>(vertices);
        draw.vertices2.assign(v, v + vertexCount);
    }
    if (indices) {
        // The count comes from the primitives, not from the vertices: 2 triangles of a list read 6
        // indices, even over 4 shared vertices. The caller's buffer must hold at least that many.
        const u32 count = getPrimitiveVertexCount(primitiveType, primitiveCount);
        draw.indices.reserve(count);
        for (u32 i = 0; i < count; ++i) {
            // Both widths are stored as u32, so a test compares indices without regard to the type
            // passed; anything but Bits16 is read as 32-bit.
            draw.indices.push_back(indexType == IndexType::Bits16
                                       ? static_cast<const u16*>(indices)[i]
                                       : static_cast<const u32*>(indices)[i]);
        }
    }
    // Material, world matrix and scissor are copied at this moment, so later state changes do not
    // alter draws already recorded.
    draw.material = current_;
    draw.world = getTransform(TransformState::World);
    draw.scissorEnabled = isScissorEnabled();
    draw.scissor = getScissorRect();
    draws_.push_back(std::move(draw));
    CNullDriver::drawPrimitives(vertices, vertexCount, indices, primitiveCount, vertexType,
                                indexType, primitiveType);
}

void RecordingDriver::drawImage(IDriverTexture* texture, const IntRect& destination,
                                const IntRect& source, const IntRect* clip, const color* colours,
                                bool useAlpha) {
    calls_.push_back("drawImage");
    RecordedImage image;
    image.texture = texture;
    image.destination = destination;
    image.source = source;
    image.clipped = clip != nullptr;
    if (clip) image.clip = *clip;
    // Of the corner colours just the first is kept; a null array records opaque white.
    image.colour = colours ? colours[0] : color(0xFFFFFFFFu);
    image.useAlpha = useAlpha;
    images_.push_back(image);
}

void RecordingDriver::drawImage(IDriverTexture* texture, const IntPoint& pos,
                                const IntRect& source, const IntRect* clip, color colour,
                                bool useAlpha) {
    calls_.push_back("drawImage");
    RecordedImage image;
    image.texture = texture;
    // The image is placed unscaled: pos 10,20 with a source of 0 0 32 16 gives the destination 10
    // 20 42 36.
    image.destination = {pos.x, pos.y, pos.x + source.width(), pos.y + source.height()};
    image.source = source;
    image.clipped = clip != nullptr;
    if (clip) image.clip = *clip;
    image.colour = colour;
    image.useAlpha = useAlpha;
    images_.push_back(image);
}

void RecordingDriver::drawRectangle(const IntRect& area, color topLeft, color topRight,
                                    color bottomLeft, color bottomRight, const IntRect* clip) {
    calls_.push_back("drawRectangle");
    RecordedRectangle r;
    r.area = area;
    r.colours[0] = topLeft;
    r.colours[1] = topRight;
    r.colours[2] = bottomLeft;
    r.colours[3] = bottomRight;
    r.clipped = clip != nullptr;
    // Without a clip, r.clip keeps its default value, so clipped must be checked before clip is
    // read.
    if (clip) r.clip = *clip;
    rectangles_.push_back(r);
}

void RecordingDriver::drawLine(const vector2d& start, const vector2d& end, color colour) {
    calls_.push_back("drawLine");
    // Not passed to the base, so a line drawn this way adds nothing to draws().
    lines_.push_back({start, end, colour});
}

void RecordingDriver::drawCircle(const vector2d& centre, f32 radius, color colour, s32 pointCount) {
    calls_.push_back("drawCircle");
    // The world matrix is taken before the base call below, so it is the one the caller had set.
    circles_.push_back({centre, radius, colour, pointCount, getTransform(TransformState::World)});
    // The circle still draws as the null driver draws it, so its states and
    // line strip follow in the record.
    CNullDriver::drawCircle(centre, radius, colour, pointCount);
}

// The position and colour are dropped; a test can see just that a pixel was drawn, and in what
// order.
void RecordingDriver::drawPixel(u32, u32, color) { calls_.push_back("drawPixel"); }

bool RecordingDriver::setClipPlane(u32 index, const ClipPlane& plane, bool enable) {
    calls_.push_back("setClipPlane " + std::to_string(index) + (enable ? " on" : " off"));
    // Recorded before the range check, so a refused plane shows up too. The closing true marks the
    // entry as coming from setClipPlane; the plane itself is kept in the record alone.
    clipPlanes_.push_back({index, plane, enable, true});
    if (index >= kClipPlaneCount) return false;
    clipEnabled_[index] = enable;
    return true;
}

void RecordingDriver::enableClipPlane(u32 index, bool enable) {
    calls_.push_back("enableClipPlane " + std::to_string(index) + (enable ? " on" : " off"));
    // No plane is given here, so the entry holds a default one and false as its mark. An index out
    // of range is recorded but changes no state.
    clipPlanes_.push_back({index, ClipPlane{}, enable, false});
    if (index < kClipPlaneCount) clipEnabled_[index] = enable;
}

void RecordingDriver::setScissorRect(const IntRect& area) {
    calls_.push_back("setScissorRect " + rectText(area));
    // The base has to receive the area as well, since drawPrimitives reads the scissor back
    // through getScissorRect().
    CNullDriver::setScissorRect(area);
}

void RecordingDriver::enableScissor(bool on) {
    // The std::string is needed because two plain character pointers cannot be joined with +.
    calls_.push_back(std::string("enableScissor ") + (on ? "on" : "off"));
    CNullDriver::enableScissor(on);
}

}  // namespace kyr::test
