// A panel picture of any size: an atlas frame cut into a 3x3 grid whose
// corners keep their pixel size while the edges stretch along one axis and
// the centre along both.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/vector.h"
#include "engine/scene/base_node.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/node_class.h"
#include "engine/video/material.h"
#include "engine/video/quad_batch.h"

namespace kyr {

class NineGridSpriteNode : public BaseNode {
    KYR_NODE_CLASS(NineGridSpriteNode, BaseNode, NodeTypeId::NineGridSprite, "NineGridSpriteNode")

public:
    static constexpr u32 kQuadCount = 9;

    NineGridSpriteNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    void collectRenderItems(array<RenderItem>& list) override;
    // Lays the grid out when it is dirty, then queues the nine quads in the
    // driver's batch.
    void render(IGraphicsDriver* driver) override;
    [[nodiscard]] bool hitSelf(const vector2d& point) const override;
    void updateWorldTransform() override;
    void updateWorldColor() override;

    // Receives the column and row boundaries (x0, y0) .. (x3, y3) in local
    // coordinates each time the grid is laid out: outer top-left, inner
    // top-left, inner bottom-right, outer bottom-right. The cells are placed
    // at the points as the hook leaves them (a frame with a hole moves the
    // inner two); the texture cells stay as computed.
    virtual void onGridLayout(vector2d& p0, vector2d& p1, vector2d& p2, vector2d& p3);

    void setAtlasTexture(AtlasTexture* texture);
    [[nodiscard]] AtlasTexture* getAtlasTexture() const { return atlas_.get(); }
    // Width of the left column and height of the top row, from the node's
    // left and top edges.
    void setTopLeftDelta(const vector2d& delta);
    [[nodiscard]] const vector2d& getTopLeftDelta() const { return topLeftDelta_; }
    // Width of the right column and height of the bottom row, from the
    // node's right and bottom edges.
    void setBottomRightDelta(const vector2d& delta);
    [[nodiscard]] const vector2d& getBottomRightDelta() const { return bottomRightDelta_; }
    void setAdditiveBlending(bool additive) { material_.additiveBlend = additive; }
    [[nodiscard]] bool getAdditiveBlending() const { return material_.additiveBlend; }

    [[nodiscard]] const Material& getMaterial() const { return material_; }
    // Row by row from the top, each row left to right.
    [[nodiscard]] const QuadRecord* getQuads() const { return quads_; }
    [[nodiscard]] bool isLayoutDirty() const { return layoutDirty_; }
    // Builds the nine quads now; nothing without a drawable texture.
    void layoutGrid();

protected:
    ~NineGridSpriteNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    // Any source: the copied bounds call for a new layout whatever it is.
    void copyOwnFields(const BaseNode& source, BaseNode* sceneManager);

    [[nodiscard]] bool hasDrawableTexture() const;

private:
    RefHandle<AtlasTexture> atlas_;
    Material material_;
    QuadRecord quads_[kQuadCount];
    vector2d topLeftDelta_{10.0f, 10.0f};
    vector2d bottomRightDelta_{10.0f, 10.0f};
    bool layoutDirty_ = true;
};

}  // namespace kyr
