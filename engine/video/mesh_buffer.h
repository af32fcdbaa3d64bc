// Indexed geometry a node hands to the driver in one draw.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/types.h"
#include "engine/video/driver_types.h"
#include "engine/video/material.h"

namespace kyr {

// The driver reads the counts, the arrays and the kinds; what else a
// buffer keeps (bounds, growth) is its own.
class IMeshBuffer : public virtual RefCounted {
public:
    [[nodiscard]] virtual void* getVertices() = 0;
    [[nodiscard]] virtual const void* getVertices() const = 0;
    [[nodiscard]] virtual u32 getVertexCount() const = 0;
    [[nodiscard]] virtual u16* getIndices() = 0;
    [[nodiscard]] virtual const u16* getIndices() const = 0;
    [[nodiscard]] virtual u32 getIndexCount() const = 0;
    [[nodiscard]] virtual VertexType getVertexType() const = 0;

    PrimitiveType primitiveType = PrimitiveType::Triangles;
    u32 primitiveCount = 0;
    Material material;

protected:
    ~IMeshBuffer() override = default;
};

}  // namespace kyr
