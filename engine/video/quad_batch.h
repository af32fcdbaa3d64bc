// The 2D batch: collects the quads and meshes of a frame and hands runs of
// equal materials to the driver in one draw call each.
#pragma once

#include "engine/core/color.h"
#include "engine/core/ref_counted.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"
#include "engine/video/driver_types.h"
#include "engine/video/material.h"

#include <memory>

namespace kyr {

class IGraphicsDriver;

// One quad as a node hands it over: drawn as the triangles 0-1-2 and 0-2-3
// (the corners top-left, top-right, bottom-right, bottom-left).
struct QuadRecord {
    const Material* material = nullptr;
    DriverVertex vertices[4];
};

// Indexed type-0 geometry for the batch. The arrays are read during addMesh
// only.
struct BatchMesh {
    PrimitiveType primitiveType = PrimitiveType::Triangles;
    u32 primitiveCount = 0;
    Material material;
    const DriverVertex* vertices = nullptr;
    u32 vertexCount = 0;
    const u16* indices = nullptr;
    u32 indexCount = 0;
};

class QuadBatch : public virtual RefCounted {
public:
    static constexpr u32 kVertexCapacity = 4096;
    static constexpr u32 kIndexCapacity = 6144;
    // Quads the fixed quad index list covers.
    static constexpr u32 kQuadIndexQuads = kIndexCapacity / 6;

    // The driver outlives the batch and is not referenced.
    explicit QuadBatch(IGraphicsDriver* driver);

    QuadBatch(const QuadBatch&) = delete;
    QuadBatch& operator=(const QuadBatch&) = delete;

    // Applies the driver's 2D states and drops whatever is pending, undrawn.
    void begin();
    void end() { flush(); }
    // Draws what is pending with one setMaterial and one drawPrimitives.
    void flush();

    void addQuad(const QuadRecord& quad);
    // Corner i gets corners[i], tcoords[i], the depth and the colour.
    void addQuad(const Material* material, const vector2d corners[4], const vector2d tcoords[4],
                 f32 depth, color colour);
    // A mesh too large for the batch is drawn on its own, directly.
    void addMesh(const BatchMesh* mesh);

    [[nodiscard]] u32 getVertexCount() const { return vertexCount_; }
    [[nodiscard]] u32 getIndexCount() const { return indexCount_; }
    [[nodiscard]] u32 getPrimitiveCount() const { return primitiveCount_; }
    [[nodiscard]] bool isQuadMode() const { return quadMode_; }
    [[nodiscard]] PrimitiveType getPrimitiveType() const { return primitiveType_; }
    [[nodiscard]] const Material& getMaterial() const { return material_; }

    // The owning driver calls this as it goes: a batch someone still holds
    // then draws nothing rather than through a dead driver.
    void forgetDriver() { driver_ = nullptr; }

protected:
    ~QuadBatch() override = default;

private:
    void clearPending();

    IGraphicsDriver* driver_;
    Material material_;
    PrimitiveType primitiveType_ = PrimitiveType::Triangles;
    bool quadMode_ = true;
    u32 primitiveCount_ = 0;
    std::unique_ptr<DriverVertex[]> vertices_;
    u32 vertexCount_ = 0;
    std::unique_ptr<u16[]> meshIndices_;
    u32 indexCount_ = 0;
    std::unique_ptr<u16[]> quadIndices_;
};

}  // namespace kyr
