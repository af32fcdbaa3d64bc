// The basic picture node: one frame of an atlas texture drawn as a single
// quad, kept pre-transformed in screen space, with per-axis stretch modes,
// an image pivot, flips and a per-pixel hit test.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/vector.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/node_class.h"
#include "engine/video/material.h"
#include "engine/video/quad_batch.h"

namespace kyr {

// How a sprite fills its bounds along one axis.
namespace ImageStretch {
enum : s32 {
    Natural = 0,
    Stretch = 1,
    FitNodeToImage = 2,
    Crop = 3,
};
}  // namespace ImageStretch

class SpriteNode : public BaseNode {
    KYR_NODE_CLASS(SpriteNode, BaseNode, NodeTypeId::Sprite, "SpriteNode")

public:
    SpriteNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    void collectRenderItems(array<RenderItem>& list) override;
    void render(IGraphicsDriver* driver) override;
    [[nodiscard]] bool hitSelf(const vector2d& point) const override;
    void updateWorldTransform() override;
    void updateWorldColor() override;

    // Null keeps the last quad, but the sprite is then neither drawn nor hit.
    void setAtlasTexture(AtlasTexture* texture);
    [[nodiscard]] AtlasTexture* getAtlasTexture() const { return atlas_.get(); }
    // Only the low 4 bits are kept; values other than 1, 2 and 3 act as 0.
    void setImageStretchX(s32 mode);
    void setImageStretchY(s32 mode);
    [[nodiscard]] s32 getImageStretchX() const { return stretchX_; }
    [[nodiscard]] s32 getImageStretchY() const { return stretchY_; }
    void setFlipX(bool flip);
    void setFlipY(bool flip);
    [[nodiscard]] bool getFlipX() const { return flipX_; }
    [[nodiscard]] bool getFlipY() const { return flipY_; }
    // The image point that lies at the node's origin; applied with the next
    // world-transform update.
    void setImagePivotPoint(const vector2d& pivot);
    [[nodiscard]] const vector2d& getImagePivotPoint() const { return imagePivot_; }
    // 0 to 4 (TextureWrapMode); anything else is ignored.
    void setWrapType(s32 wrap);
    [[nodiscard]] s32 getWrapType() const { return material_.layers[0].wrapMode; }
    // 1 adds the texture colour; anything else modulates (and reads back 0).
    void setBlendType(s32 type);
    [[nodiscard]] s32 getBlendType() const { return blendType_; }
    void setAdditiveBlending(bool additive) { material_.additiveBlend = additive; }
    [[nodiscard]] bool getAdditiveBlending() const { return material_.additiveBlend; }
    // Drawn through the driver's quad batch rather than a call of its own.
    void setBatched(bool batched) { batched_ = batched; }
    [[nodiscard]] bool isBatched() const { return batched_; }

    [[nodiscard]] const Material& getMaterial() const { return material_; }
    [[nodiscard]] const QuadRecord& getQuad() const { return quad_; }

    // Lays the quad out again from the texture, the bounds and the world
    // matrix; nothing without a drawable texture.
    void rebuildQuad();

protected:
    ~SpriteNode() override;

    static void declareProperties(PropertyTable& table);
    // Every key but the wrap mode, which the material's layer holds.
    static const SceneKeyList& sceneKeys();
    static constexpr u32 kSceneKeysAfterWrap = 3;
    void copyOwnFields(const SpriteNode& source);

    // The frame can be drawn: an atlas texture whose image has a driver
    // texture.
    [[nodiscard]] bool hasDrawableTexture() const;

private:
    // One axis of the laid-out quad: its local edges and the texture
    // coordinates the quad gives them (flips included).
    struct AxisLayout {
        f32 nearEdge = 0.0f;
        f32 farEdge = 0.0f;
        f32 nearT = 0.0f;
        f32 farT = 0.0f;
    };

    RefHandle<AtlasTexture> atlas_;
    Material material_;
    s32 blendType_ = 0;
    QuadRecord quad_;
    vector2d imagePivot_{0.0f, 0.0f};
    u8 stretchX_ = ImageStretch::FitNodeToImage;
    u8 stretchY_ = ImageStretch::FitNodeToImage;
    bool flipX_ = false;
    bool flipY_ = false;
    bool batched_ = false;
    AxisLayout layoutX_;
    AxisLayout layoutY_;
};

}  // namespace kyr
