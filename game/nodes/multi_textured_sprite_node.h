// One quadrilateral drawn with two atlas images at once: a main image placed
// like a stock sprite (natural size, stretched, fitted or cropped, with
// margins, flips and a wrap mode) and a secondary image over the same
// quadrilateral, repeating at its natural size when it is a whole texture.
// The driver combines the two by the blend type. Hit tests are per pixel on
// the main image's alpha.
#pragma once

#include "engine/core/rect.h"
#include "engine/core/ref_counted.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/node_class.h"
#include "engine/video/driver_types.h"
#include "engine/video/material.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GMultiTexturedSpriteNode : public BaseNode {
    KYR_NODE_CLASS(GMultiTexturedSpriteNode, BaseNode, GameTypeId::MultiTexturedSpriteNode,
                   "GMultiTexturedSpriteNode")

public:
    static constexpr u32 kImageCount = 2;
    static constexpr u32 kMainImage = 0;
    static constexpr u32 kSecondaryImage = 1;
    // Blend types 0, 1 and 2 draw with these material types: the layers
    // multiplied; the second layer's colour added; multiplied and doubled.
    static constexpr s32 kMaterialTypes[3] = {26, 27, 28};
    // Pixels (and tints) at or below this alpha are not hit.
    static constexpr u32 kHitAlphaThreshold = 20;

    struct ImageEntry {
        RefHandle<AtlasTexture> texture;
        bool flipX = false;
        bool flipY = false;
    };

    GMultiTexturedSpriteNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    void collectRenderItems(array<RenderItem>& list) override;
    void render(IGraphicsDriver* driver) override;
    // With a clip rectangle (screen pixels x0, y0, x1, y1) the quad is cut
    // to it by four clip planes.
    void render(IGraphicsDriver* driver, const rect* clip);
    [[nodiscard]] bool hitSelf(const vector2d& point) const override;
    void updateWorldTransform() override;
    void updateWorldColor() override;

    // Values outside 0 to 2 give 0.
    void setBlendType(s32 type);
    [[nodiscard]] s32 getBlendType() const { return blendType_; }
    // The low 4 bits; 1 stretch, 2 fit the node to the image, 3 crop, any
    // other value natural size.
    void setMainImageStretchX(s32 mode);
    void setMainImageStretchY(s32 mode);
    [[nodiscard]] s32 getMainImageStretchX() const { return stretchX_; }
    [[nodiscard]] s32 getMainImageStretchY() const { return stretchY_; }
    // 0 to 4 (TextureWrapMode); anything else is ignored.
    void setMainImageWrapType(s32 wrap) { setWrap(kMainImage, wrap); }
    void setSecondaryImageWrapType(s32 wrap) { setWrap(kSecondaryImage, wrap); }
    [[nodiscard]] s32 getMainImageWrapType() const { return material_.layers[kMainImage].wrapMode; }
    [[nodiscard]] s32 getSecondaryImageWrapType() const { return material_.layers[kSecondaryImage].wrapMode; }
    // Stored only: the quad takes them at its next update.
    void setMainImageFlipX(bool flip) { images_[kMainImage].flipX = flip; }
    void setMainImageFlipY(bool flip) { images_[kMainImage].flipY = flip; }
    void setSecondaryImageFlipX(bool flip) { images_[kSecondaryImage].flipX = flip; }
    void setSecondaryImageFlipY(bool flip) { images_[kSecondaryImage].flipY = flip; }
    [[nodiscard]] bool getMainImageFlipX() const { return images_[kMainImage].flipX; }
    [[nodiscard]] bool getMainImageFlipY() const { return images_[kMainImage].flipY; }
    [[nodiscard]] bool getSecondaryImageFlipX() const { return images_[kSecondaryImage].flipX; }
    [[nodiscard]] bool getSecondaryImageFlipY() const { return images_[kSecondaryImage].flipY; }
    // Null leaves the layer with the texture it had and the quad as it was.
    void setImage(u32 index, AtlasTexture* texture);
    [[nodiscard]] AtlasTexture* getImage(u32 index) const {
        return index < kImageCount ? images_[index].texture.get() : nullptr;
    }

    // Lays the quad out from both images, the Bounds and the world matrix;
    // nothing unless both images have a loaded texture.
    void updateQuad();

    [[nodiscard]] const Material& getMaterial() const { return material_; }
    [[nodiscard]] const DriverVertex2TCoords* getQuad() const { return quad_; }

protected:
    ~GMultiTexturedSpriteNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const GMultiTexturedSpriteNode& source);

private:
    void setWrap(u32 layer, s32 wrap);

    s32 blendType_ = 0;
    u8 stretchX_ = 0;
    u8 stretchY_ = 0;
    ImageEntry images_[kImageCount];
    // What each layer draws: it stays with the layer when its image is set
    // to none, and is held so that the layer never points at a texture that
    // has gone.
    RefHandle<ImageTexture> layerTextures_[kImageCount];
    Material material_;
    DriverVertex2TCoords quad_[4];
};

}  // namespace game
