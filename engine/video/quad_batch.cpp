// The 2D batch's append and flush rules.
#include "engine/video/quad_batch.h"

#include "engine/video/graphics_driver.h"

#include <cstring>

namespace kyr {

// Gathers quads and indexed meshes in fixed buffers and draws each run that shares a material,
// primitive type and index source together. Both ways of adding follow one order: flush if the new
// geometry cannot join the pending run, take over its state, flush again if it would overfill the
// buffers, then copy it in. Quads copy only vertices and draw through the index list filled here
// once; meshes also copy their indices, moved to their place in the batch. The last run stays
// pending until a flush.
QuadBatch::QuadBatch(IGraphicsDriver* driver)
    : driver_(driver),
      vertices_(new DriverVertex[kVertexCapacity]),
      meshIndices_(new u16[kIndexCapacity]()),
      quadIndices_(new u16[kIndexCapacity]) {
    // Quad q owns vertices 4q to 4q + 3, so q = 1 gives 4, 5, 6, 4, 6, 7. The last quad, 1023,
    // ends at index 4095, which fits a u16.
    for (u32 q = 0; q < kQuadIndexQuads; ++q) {
        const u16 base = static_cast<u16>(q * 4);
        u16* out = &quadIndices_[q * 6];
        out[0] = base;
        out[1] = static_cast<u16>(base + 1);
        out[2] = static_cast<u16>(base + 2);
        out[3] = base;
        out[4] = static_cast<u16>(base + 2);
        out[5] = static_cast<u16>(base + 3);
    }
}

void QuadBatch::clearPending() {
    vertexCount_ = 0;
    indexCount_ = 0;
    primitiveCount_ = 0;
}

void QuadBatch::begin() {
    if (driver_) driver_->apply2DRenderStates();
    clearPending();
}

void QuadBatch::flush() {
    if (primitiveCount_ == 0) return;
    if (driver_) {
        driver_->setMaterial(material_);
        driver_->drawPrimitives(vertices_.get(), vertexCount_,
                                quadMode_ ? quadIndices_.get() : meshIndices_.get(),
                                primitiveCount_, VertexType::Standard, IndexType::Bits16,
                                primitiveType_);
    }
    // Also reached without a driver, so the pending geometry is then dropped instead of filling
    // the buffers. Material and mode stay, so the same run can go on after a flush forced by lack
    // of room.
    clearPending();
}

void QuadBatch::addQuad(const QuadRecord& quad) {
    if (!quad.material) return;
    if (*quad.material != material_ || !quadMode_) {
        // Must come before the assignments below: flush draws the pending run with the old
        // material and index source.
        flush();
        material_ = *quad.material;
        quadMode_ = true;
        primitiveType_ = PrimitiveType::Triangles;
    }
    // Because of the >=, at most 1023 quads (4092 vertices, 6138 indices) are pending, so testing
    // vertices alone also keeps the index count in range.
    if (vertexCount_ + 4 >= kVertexCapacity) flush();
    std::memcpy(&vertices_[vertexCount_], quad.vertices, sizeof(quad.vertices));
    vertexCount_ += 4;
    indexCount_ += 6;
    primitiveCount_ += 2;
}

void QuadBatch::addQuad(const Material* material, const vector2d corners[4],
                        const vector2d tcoords[4], f32 depth, color colour) {
    if (!material) return;
    QuadRecord quad;
    quad.material = material;
    for (u32 i = 0; i < 4; ++i) {
        quad.vertices[i].pos = vector3d(corners[i].X, corners[i].Y, depth);
        quad.vertices[i].colour = colour;
        quad.vertices[i].tcoords = tcoords[i];
    }
    addQuad(quad);
}

namespace {

// Only lists of separate primitives can share a draw call: appended to each
// other, strips, fans and loops would join the end of one mesh to the start
// of the next.
bool isListPrimitive(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Points:
        case PrimitiveType::Lines:
        case PrimitiveType::Triangles:
        case PrimitiveType::Quads:
        case PrimitiveType::PointSprites: return true;
        default: return false;
    }
}

}  // namespace

void QuadBatch::addMesh(const BatchMesh* mesh) {
    if (!mesh) return;
    // At the driver's limit a mesh is dropped whole, not split.
    if (driver_ && mesh->primitiveCount >= driver_->getMaxPrimitiveCount()) return;
    if ((mesh->vertexCount && !mesh->vertices) || (mesh->indexCount && !mesh->indices)) return;

    if (mesh->vertexCount >= kVertexCapacity || mesh->indexCount >= kIndexCapacity ||
        !isListPrimitive(mesh->primitiveType)) {
        // It would not fit even an empty batch, or cannot share one: keep
        // the drawing order by flushing what is pending, then draw the mesh
        // by itself.
        flush();
        // The run state is left alone here; the next flush sets its own material again.
        if (driver_ && mesh->primitiveCount > 0) {
            driver_->setMaterial(mesh->material);
            driver_->drawPrimitives(mesh->vertices, mesh->vertexCount, mesh->indices,
                                    mesh->primitiveCount, VertexType::Standard,
                                    IndexType::Bits16, mesh->primitiveType);
        }
        return;
    }

    if (mesh->material != material_ || mesh->primitiveType != primitiveType_ || quadMode_) {
        flush();
        material_ = mesh->material;
        quadMode_ = false;
        primitiveType_ = mesh->primitiveType;
    }
    // The same >= as in the size test above: a mesh that passed that one is sure to fit once the
    // batch is empty.
    if (vertexCount_ + mesh->vertexCount >= kVertexCapacity ||
        indexCount_ + mesh->indexCount >= kIndexCapacity)
        flush();

    if (mesh->vertexCount)
        std::memcpy(&vertices_[vertexCount_], mesh->vertices,
                    sizeof(DriverVertex) * mesh->vertexCount);
    // Mesh indices count from the mesh's own first vertex. With 8 vertices pending, its index 2
    // becomes 10.
    const u16 shift = static_cast<u16>(vertexCount_);
    for (u32 i = 0; i < mesh->indexCount; ++i)
        meshIndices_[indexCount_ + i] = static_cast<u16>(mesh->indices[i] + shift);
    vertexCount_ += mesh->vertexCount;
    indexCount_ += mesh->indexCount;
    primitiveCount_ += mesh->primitiveCount;
}

}  // namespace kyr
