// A video driver for tests: keeps the null driver's state and records what
// is asked of it (transforms, materials, primitives with their vertices and
// indices, clip planes, scissor changes, 2D images and rectangles), so a
// test can assert on exactly what a node or the batch drew.
#pragma once

#include "engine/core/color.h"
#include "engine/core/matrix4.h"
#include "engine/core/ref_counted.h"
#include "engine/video/driver_texture.h"
#include "engine/video/image/image.h"
#include "engine/video/material.h"
#include "engine/video/null/null_driver.h"

#include <ostream>
#include <string>
#include <vector>

namespace kyr::test {

// A texture over an image in memory: lockable, so colour keys and pixel
// reads work on it.
class MemoryTexture : public IDriverTexture {
public:
    // The texture holds source converted to format; originalSize is the
    // source's size.
    MemoryTexture(const Image* source, ColorFormat format);
    MemoryTexture(const Dimension2D& size, ColorFormat format);

    void* lock(bool readOnly = false) override;
    void unlock() override { locked_ = false; }
    [[nodiscard]] const Dimension2D& getOriginalSize() const override { return originalSize_; }
    [[nodiscard]] const Dimension2D& getSize() const override { return pixels_->getDimension(); }
    [[nodiscard]] VideoDriverType getDriverType() const override { return VideoDriverType::Null; }
    [[nodiscard]] ColorFormat getColorFormat() const override { return pixels_->getColorFormat(); }
    [[nodiscard]] u32 getPitch() const override { return pixels_->getPitch(); }
    [[nodiscard]] bool hasMipMaps() const override { return false; }
    void regenerateMipMapLevels() override {}
    [[nodiscard]] bool isRenderTarget() const override { return false; }
    [[nodiscard]] Image* getImage() const override { return source_.get(); }
    void dropImage() override { source_ = nullptr; }

    // The texture's own pixels.
    [[nodiscard]] Image* pixels() const { return pixels_.get(); }
    [[nodiscard]] bool isLocked() const { return locked_; }
    // Makes the next locks fail, as a lost device would.
    void setLockFails(bool fails) { lockFails_ = fails; }

private:
    RefHandle<Image> source_;
    RefHandle<Image> pixels_;
    Dimension2D originalSize_;
    bool locked_ = false;
    bool lockFails_ = false;
};

// One drawPrimitives call with what was current when it came.
struct RecordedDraw {
    // The address handed over (for identity checks only; not kept alive).
    const void* vertexData = nullptr;
    u32 vertexCount = 0;
    u32 primitiveCount = 0;
    VertexType vertexType = VertexType::Standard;
    IndexType indexType = IndexType::Bits16;
    PrimitiveType primitiveType = PrimitiveType::Triangles;
    bool indexed = false;
    // Copied for type-0 vertices.
    std::vector<DriverVertex> vertices;
    // Copied for type-1 vertices (two texture-coordinate pairs).
    std::vector<DriverVertex2TCoords> vertices2;
    // The indices the primitives use (their vertex count for the kind).
    std::vector<u32> indices;
    Material material;
    matrix4 world;
    bool scissorEnabled = false;
    IntRect scissor;
};

// One draw as a comparison of draw sequences sees it: the material and
// its blending, the kind of primitives and how many.
struct DrawRun {
    s32 materialType;
    bool additive;
    PrimitiveType primitiveType;
    u32 primitiveCount;

    [[nodiscard]] static DrawRun of(const RecordedDraw& draw) {
        return {draw.material.materialType, draw.material.additiveBlend, draw.primitiveType, draw.primitiveCount};
    }
    bool operator==(const DrawRun&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const DrawRun& run) {
    return out << "{" << run.materialType << (run.additive ? " add " : " mod ") << static_cast<int>(run.primitiveType)
               << " x" << run.primitiveCount << "}";
}

struct RecordedTransform {
    TransformState state = TransformState::World;
    matrix4 matrix;
};

struct RecordedClipPlane {
    u32 index = 0;
    ClipPlane plane;
    bool enable = false;
    // True for setClipPlane, false for enableClipPlane.
    bool set = false;
};

struct RecordedImage {
    IDriverTexture* texture = nullptr;
    IntRect destination;  // for the position forms: pos + source size
    IntRect source;
    bool clipped = false;
    IntRect clip;
    color colour;  // top-left corner for the corner-colour form
    bool useAlpha = false;
};

struct RecordedCircle {
    vector2d centre;
    f32 radius = 0.0f;
    color colour;
    s32 segments = 0;
    matrix4 world;
};

struct RecordedLine {
    vector2d start;
    vector2d end;
    color colour;
};

struct RecordedRectangle {
    IntRect area;
    color colours[4];
    bool clipped = false;
    IntRect clip;
};

class RecordingDriver : public CNullDriver {
public:
    explicit RecordingDriver(const Dimension2D& screenSize = {800, 600}, u32 screenBits = 32,
                             CFileSystem* fileSystem = nullptr);

    // Every call in order, one short line each: "setMaterial 24",
    // "drawPrimitives v4092 p2046 t6", "setTransform 1", "setClipPlane 0 on",
    // "enableClipPlane 0 off", "setScissorRect 0 0 10 10", "enableScissor on",
    // "apply2DRenderStates", "drawImage", "drawRectangle", "drawLine",
    // "drawCircle" (followed by the null driver's states and line strip),
    // "drawPixel", "beginScene", "endScene".
    [[nodiscard]] const std::vector<std::string>& calls() const { return calls_; }
    [[nodiscard]] const std::vector<RecordedDraw>& draws() const { return draws_; }
    [[nodiscard]] const std::vector<Material>& materials() const { return materials_; }
    [[nodiscard]] const std::vector<RecordedTransform>& transforms() const { return transformRecord_; }
    [[nodiscard]] const std::vector<RecordedClipPlane>& clipPlanes() const { return clipPlanes_; }
    [[nodiscard]] const std::vector<RecordedImage>& images() const { return images_; }
    [[nodiscard]] const std::vector<RecordedRectangle>& rectangles() const { return rectangles_; }
    [[nodiscard]] const std::vector<RecordedCircle>& circles() const { return circles_; }
    [[nodiscard]] const std::vector<RecordedLine>& lines() const { return lines_; }
    // Forgets what was recorded; the driver state stays.
    void clearRecord();

    // The material last set.
    [[nodiscard]] const Material& currentMaterial() const { return current_; }
    [[nodiscard]] bool isClipPlaneEnabled(u32 index) const;

    // Recording overrides.
    bool beginScene(bool clearBackBuffer = true, bool clearZBuffer = true,
                    color clearColor = color(0xFF000000u), void* deviceArg1 = nullptr,
                    void* deviceArg2 = nullptr) override;
    bool endScene() override;
    bool apply2DRenderStates() override;
    void setTransform(TransformState state, const matrix4& mat) override;
    void setMaterial(const Material& material) override;
    IDriverTexture* createDeviceTexture(Image* image) override;
    void drawPrimitives(const void* vertices, u32 vertexCount, const void* indices,
                        u32 primitiveCount, VertexType vertexType, IndexType indexType,
                        PrimitiveType primitiveType) override;
    void drawImage(IDriverTexture* texture, const IntRect& destination, const IntRect& source,
                   const IntRect* clip, const color* colours, bool useAlpha) override;
    void drawImage(IDriverTexture* texture, const IntPoint& pos, const IntRect& source,
                   const IntRect* clip, color colour, bool useAlpha) override;
    using CNullDriver::drawImage;
    void drawRectangle(const IntRect& area, color topLeft, color topRight, color bottomLeft,
                       color bottomRight, const IntRect* clip) override;
    using CNullDriver::drawRectangle;
    void drawLine(const vector2d& start, const vector2d& end, color colour) override;
    void drawCircle(const vector2d& centre, f32 radius, color colour, s32 pointCount) override;
    void drawPixel(u32 x, u32 y, color colour) override;
    bool setClipPlane(u32 index, const ClipPlane& plane, bool enable = false) override;
    void enableClipPlane(u32 index, bool enable) override;
    void setScissorRect(const IntRect& area) override;
    void enableScissor(bool on) override;

    // User clip planes the recording driver accepts.
    static constexpr u32 kClipPlaneCount = 4;

    // The primitive limit it reports, as a driver with one would (none,
    // as the null driver, unless set).
    void setMaxPrimitiveCount(u32 count) { maxPrimitiveCount_ = count; }
    [[nodiscard]] u32 getMaxPrimitiveCount() const override { return maxPrimitiveCount_; }

private:
    u32 maxPrimitiveCount_ = 0xFFFFFFFFu;
    std::vector<std::string> calls_;
    std::vector<RecordedDraw> draws_;
    std::vector<Material> materials_;
    std::vector<RecordedTransform> transformRecord_;
    std::vector<RecordedClipPlane> clipPlanes_;
    std::vector<RecordedImage> images_;
    std::vector<RecordedRectangle> rectangles_;
    std::vector<RecordedLine> lines_;
    std::vector<RecordedCircle> circles_;
    Material current_;
    bool clipEnabled_[kClipPlaneCount] = {false, false, false, false};
};

}  // namespace kyr::test
