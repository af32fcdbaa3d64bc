// One atlas image warped onto a free quadrilateral: four corner points in
// the node's space say where the image's corners go, and the image is
// mapped onto them bilinearly or with a true perspective, drawn as a grid of
// vertices in one indexed triangle strip. Hit tests follow the
// quadrilateral.
#pragma once

#include "engine/core/array.h"
#include "engine/core/ref_counted.h"
#include "engine/core/vector.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/node_class.h"
#include "engine/video/driver_types.h"
#include "engine/video/material.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GDistortionSpriteNode : public BaseNode {
    KYR_NODE_CLASS(GDistortionSpriteNode, BaseNode, GameTypeId::DistortionSpriteNode, "GDistortionSpriteNode")

public:
    // Grid columns and rows lie in this range.
    static constexpr s32 kMinGridSize = 3;
    static constexpr s32 kMaxGridSize = 15;
    static constexpr f32 kDefaultGridSize = 5.0f;
    // A tint this transparent, or more, is never hit.
    static constexpr u32 kMinHitAlpha = 3;

    GDistortionSpriteNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    void collectRenderItems(array<RenderItem>& list) override;
    void render(IGraphicsDriver* driver) override;
    [[nodiscard]] bool hitSelf(const vector2d& point) const override;
    void updateWorldColor() override;

    void setAtlasTexture(AtlasTexture* texture);
    [[nodiscard]] AtlasTexture* getAtlasTexture() const { return atlas_.get(); }
    // Each component rounded and held within [3, 15].
    void setGridSize(const vector2d& size);
    [[nodiscard]] const vector2d& getGridSize() const { return gridSize_; }
    void setUpperLeftPoint(const vector2d& p);
    void setUpperRightPoint(const vector2d& p);
    void setLowerLeftPoint(const vector2d& p);
    void setLowerRightPoint(const vector2d& p);
    [[nodiscard]] const vector2d& getUpperLeftPoint() const { return upperLeft_; }
    [[nodiscard]] const vector2d& getUpperRightPoint() const { return upperRight_; }
    [[nodiscard]] const vector2d& getLowerLeftPoint() const { return lowerLeft_; }
    [[nodiscard]] const vector2d& getLowerRightPoint() const { return lowerRight_; }
    void setFlipX(bool flip);
    void setFlipY(bool flip);
    [[nodiscard]] bool getFlipX() const { return flipX_; }
    [[nodiscard]] bool getFlipY() const { return flipY_; }
    void setAdditiveBlending(bool additive) { material_.additiveBlend = additive; }
    [[nodiscard]] bool getAdditiveBlending() const { return material_.additiveBlend; }
    // Projective instead of bilinear mapping.
    void setPerspective(bool perspective);
    [[nodiscard]] bool getPerspective() const { return perspective_; }
    // Also draws a mirrored placement (the image's back).
    void setRenderBackSide(bool renderBackSide);
    [[nodiscard]] bool getRenderBackSide() const { return renderBackSide_; }
    void setShowGrid(bool show) { showGrid_ = show; }
    [[nodiscard]] bool getShowGrid() const { return showGrid_; }
    // The "Reset" action: the corners (and, with a loaded image, the
    // Bounds) become the image's own rectangle.
    void resetCorners();

    [[nodiscard]] const Material& getMaterial() const { return material_; }
    [[nodiscard]] const Material& getGridMaterial() const { return gridMaterial_; }
    [[nodiscard]] const array<DriverVertex>& getVertices() const { return vertices_; }
    [[nodiscard]] const array<u16>& getIndices() const { return indices_; }
    // Brings the grid, the positions and the texture coordinates up to
    // date, as drawing does.
    void updateGeometry();
    // The last mapping could be solved; a node whose corners or image make
    // it singular keeps the vertices it had (and draws nothing when it never
    // had any).
    [[nodiscard]] bool hasPositions() const { return positionsValid_; }

protected:
    ~GDistortionSpriteNode() override;

    static void declareProperties(PropertyTable& table);
    void copyOwnFields(const GDistortionSpriteNode& source);

private:
    // "Reset" reads back as false.
    void setReset(bool reset);
    [[nodiscard]] bool getReset() const { return false; }
    [[nodiscard]] bool hasLoadedTexture() const;
    void buildGrid();
    void computePositions();
    void computeTexCoords();

    RefHandle<AtlasTexture> atlas_;
    vector2d gridSize_{kDefaultGridSize, kDefaultGridSize};
    vector2d upperLeft_{0.0f, 0.0f};
    vector2d upperRight_{100.0f, 0.0f};
    vector2d lowerLeft_{0.0f, 100.0f};
    vector2d lowerRight_{100.0f, 100.0f};
    Material material_;
    Material gridMaterial_;
    array<DriverVertex> vertices_;
    array<u16> indices_;
    bool gridDirty_ = true;
    bool positionsDirty_ = true;
    bool texCoordsDirty_ = true;
    bool positionsValid_ = false;
    bool showGrid_ = false;
    bool perspective_ = false;
    bool renderBackSide_ = false;
    bool flipX_ = false;
    bool flipY_ = false;
};

}  // namespace game
