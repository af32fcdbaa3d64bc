// A progress bar drawn as a filled pie of the ellipse that fills the node's
// rectangle: from twelve o'clock clockwise, as one fan of coloured
// triangles without a texture.
#pragma once

#include "engine/core/array.h"
#include "engine/core/color.h"
#include "engine/nodes/progress_bar_node.h"
#include "engine/scene/node_class.h"
#include "engine/video/driver_types.h"
#include "engine/video/material.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GEllipseProgressBarNode : public BaseProgressBarNode {
    KYR_NODE_CLASS(GEllipseProgressBarNode, BaseProgressBarNode, GameTypeId::EllipseProgressBarNode,
                   "GEllipseProgressBarNode")

public:
    // "MaxVerticesCount", the angle steps of a full turn, is held to this
    // range: below 1 the step loop would never finish, above 360 the whole
    // degrees repeat.
    static constexpr s32 kMinVertexSteps = 1;
    static constexpr s32 kMaxVertexSteps = 360;
    static constexpr s32 kDefaultVertexSteps = 32;

    GEllipseProgressBarNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;
    void collectRenderItems(array<RenderItem>& list) override;
    void render(IGraphicsDriver* driver) override;

    void setFillColor(color fill) { fillColor_ = fill; }
    [[nodiscard]] color getFillColor() const { return fillColor_; }
    // Clamped to 1..360.
    void setMaxVerticesCount(s32 steps);
    [[nodiscard]] s32 getMaxVerticesCount() const { return maxVertices_; }
    // The fan of the last render.
    [[nodiscard]] const array<DriverVertex>& vertices() const { return vertices_; }

protected:
    ~GEllipseProgressBarNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const GEllipseProgressBarNode& source);

private:
    color fillColor_{0xFFFFFFFFu};
    s32 maxVertices_ = kDefaultVertexSteps;
    array<DriverVertex> vertices_;
    Material material_;
};

}  // namespace game
