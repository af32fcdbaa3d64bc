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
#include <vector>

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
    // The vertices the batch starts with room for. It grows as a run of
    // equal materials needs, so that a run is one draw call however long:
    // a draw call costs the driver far more than the vertices it carries.
    static constexpr u32 kInitialVertexCapacity = 4096;
    // Meshes are joined with 16-bit indices, shifted by the vertices
    // before them: at most this many vertices in a batch of meshes.
    static constexpr u32 kMeshVertexLimit = 65536;
    // Quads of one draw, unless the driver's primitive limit is lower:
    // quads need 32-bit indices beyond kQuadIndices16 of them.
    static constexpr u32 kMaxQuads = u32{1} << 18;
    static constexpr u32 kQuadIndices16 = kMeshVertexLimit / 4;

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
    // Room for `vertices` vertices in all, keeping those pending.
    void reserveVertices(u32 vertices);
    // The quads the driver takes in one draw, at most kMaxQuads.
    [[nodiscard]] u32 quadLimit() const;
    // The quad index list (16- or 32-bit as the count needs) covering the
    // pending quads.
    [[nodiscard]] const void* quadIndices(IndexType* type);

    IGraphicsDriver* driver_;
    Material material_;
    PrimitiveType primitiveType_ = PrimitiveType::Triangles;
    bool quadMode_ = true;
    u32 primitiveCount_ = 0;
    std::unique_ptr<DriverVertex[]> vertices_;
    u32 vertexCapacity_ = 0;
    u32 vertexCount_ = 0;
    std::vector<u16> meshIndices_;
    u32 indexCount_ = 0;
    // 0 1 2, 0 2 3, then the same + 4 for each following quad, as far as
    // a draw so far needed them.
    std::vector<u16> quadIndices16_;
    std::vector<u32> quadIndices32_;
};

}  // namespace kyr
