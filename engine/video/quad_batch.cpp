// The 2D batch's append and flush rules.
#include "engine/video/quad_batch.h"

#include "engine/video/graphics_driver.h"

#include <algorithm>
#include <cstring>

namespace kyr {

// Gathers quads and small meshes into one vertex array, so that neighbours with the same material
// go out in a single draw call. Adding something with another material, kind or primitive type
// first flushes what is pending, which keeps the drawing order. Quads get their indices from lists
// built at flush time, while meshes bring their own, shifted past the vertices already there.
// begin starts an empty batch, and a last flush is needed to draw what remains.
QuadBatch::QuadBatch(IGraphicsDriver* driver)
    : driver_(driver),
      vertices_(new DriverVertex[kInitialVertexCapacity]),
      vertexCapacity_(kInitialVertexCapacity) {}

void QuadBatch::clearPending() {
    vertexCount_ = 0;
    indexCount_ = 0;
    primitiveCount_ = 0;
}

// Grows by doubling, so repeated small additions rarely reallocate. Only the pending vertices are
// copied, and the old array is released after the copy.
void QuadBatch::reserveVertices(u32 vertices) {
    if (vertices <= vertexCapacity_) return;
    u32 capacity = vertexCapacity_;
    while (capacity < vertices) capacity *= 2;
    std::unique_ptr<DriverVertex[]> grown(new DriverVertex[capacity]);
    if (vertexCount_) std::memcpy(grown.get(), vertices_.get(), sizeof(DriverVertex) * vertexCount_);
    vertices_ = std::move(grown);
    vertexCapacity_ = capacity;
}

u32 QuadBatch::quadLimit() const {
    // Two triangles make a quad, so a driver limit of 65535 primitives allows 32767 quads, unless
    // kMaxQuads is lower. The result is at least 1.
    const u32 driverQuads = driver_ ? driver_->getMaxPrimitiveCount() / 2 : kMaxQuads;
    return std::max<u32>(1, std::min(kMaxQuads, driverQuads));
}

namespace {

// Extends a quad index list to `quads` quads, at most `cap`.
template <class Index>
void extendQuadIndices(std::vector<Index>& list, u32 quads, u32 cap) {
    // Entries depend only on their position, so those already in the list stay valid and just the
    // new tail is filled.
    u32 q = static_cast<u32>(list.size() / 6);
    if (q >= quads) return;
    // Doubled, so that runs growing from draw to draw extend it rarely.
    const u32 wanted = std::min(cap, std::max(quads, q * 2));
    list.resize(static_cast<std::size_t>(wanted) * 6);
    for (; q < wanted; ++q) {
        // Quad 3 starts at vertex 12 and gives 12, 13, 14 and 12, 14, 15: two triangles sharing
        // the diagonal from its first to its third corner.
        const Index base = static_cast<Index>(q * 4);
        Index* out = &list[static_cast<std::size_t>(q) * 6];
        out[0] = base;
        out[1] = static_cast<Index>(base + 1);
        out[2] = static_cast<Index>(base + 2);
        out[3] = base;
        out[4] = static_cast<Index>(base + 2);
        out[5] = static_cast<Index>(base + 3);
    }
}

}  // namespace

// Uses 16-bit indices as long as the count allows. Both lists are kept between draws, and the
// pointer is good only until its list grows again.
const void* QuadBatch::quadIndices(IndexType* type) {
    const u32 quads = vertexCount_ / 4;
    if (quads <= kQuadIndices16) {
        extendQuadIndices(quadIndices16_, quads, kQuadIndices16);
        *type = IndexType::Bits16;
        return quadIndices16_.data();
    }
    extendQuadIndices(quadIndices32_, quads, kMaxQuads);
    *type = IndexType::Bits32;
    return quadIndices32_.data();
}

// Anything still pending is dropped here, not drawn.
void QuadBatch::begin() {
    if (driver_) driver_->apply2DRenderStates();
    clearPending();
}

// Draws with the current material_, quadMode_ and primitiveType_, so callers must flush before
// changing them. Without a driver the pending data is simply cleared.
void QuadBatch::flush() {
    if (primitiveCount_ == 0) return;
    if (driver_) {
        IndexType indexType = IndexType::Bits16;
        const void* indices = quadMode_ ? quadIndices(&indexType) : meshIndices_.data();
        driver_->setMaterial(material_);
        driver_->drawPrimitives(vertices_.get(), vertexCount_, indices, primitiveCount_, VertexType::Standard,
                                indexType, primitiveType_);
    }
    clearPending();
}

void QuadBatch::addQuad(const QuadRecord& quad) {
    if (!quad.material) return;
    // A mesh batch is ended even when the material matches, because its indices come from
    // meshIndices_ and not from the quad lists.
    if (*quad.material != material_ || !quadMode_) {
        flush();
        material_ = *quad.material;
        quadMode_ = true;
        primitiveType_ = PrimitiveType::Triangles;
    }
    // Checked before the append, so the batch never goes past the limit. After a flush
    // vertexCount_ is 0, which the next lines depend on.
    if (vertexCount_ / 4 >= quadLimit()) flush();
    if (vertexCount_ + 4 > vertexCapacity_) reserveVertices(vertexCount_ + 4);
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
    // Corners must run round the outline, since the triangles are formed from 0, 1, 2 and 0, 2, 3.
    // One depth and colour serve all four.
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
    const u32 maxPrimitives = driver_ ? driver_->getMaxPrimitiveCount() : 0xFFFFFFFFu;
    // A mesh that reaches the driver's limit by itself is left out, and the pending batch is not
    // touched.
    if (driver_ && mesh->primitiveCount >= maxPrimitives) return;
    if ((mesh->vertexCount && !mesh->vertices) || (mesh->indexCount && !mesh->indices)) return;

    if (mesh->vertexCount > kMeshVertexLimit || !isListPrimitive(mesh->primitiveType)) {
        // Its indices could not be shifted past the vertices before it, or
        // it cannot share a draw: keep the drawing order by flushing what
        // is pending, then draw the mesh by itself.
        flush();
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
    // Either total passing its limit starts a new batch with the same material and type. The
    // vertex limit also bounds the 16-bit shift below.
    if (vertexCount_ + mesh->vertexCount > kMeshVertexLimit ||
        primitiveCount_ + mesh->primitiveCount > maxPrimitives)
        flush();

    reserveVertices(vertexCount_ + mesh->vertexCount);
    if (meshIndices_.size() < static_cast<std::size_t>(indexCount_) + mesh->indexCount)
        meshIndices_.resize(std::max(meshIndices_.size() * 2, static_cast<std::size_t>(indexCount_) + mesh->indexCount));
    if (mesh->vertexCount)
        std::memcpy(&vertices_[vertexCount_], mesh->vertices,
                    sizeof(DriverVertex) * mesh->vertexCount);
    // Taken before vertexCount_ grows: with 8 vertices pending, mesh indices 0, 1, 2 become 8, 9,
    // 10.
    const u16 shift = static_cast<u16>(vertexCount_);
    for (u32 i = 0; i < mesh->indexCount; ++i)
        meshIndices_[indexCount_ + i] = static_cast<u16>(mesh->indices[i] + shift);
    vertexCount_ += mesh->vertexCount;
    indexCount_ += mesh->indexCount;
    primitiveCount_ += mesh->primitiveCount;
}

}  // namespace kyr
