// The darkening of the level's micro-tutorial: a sprite over a texture the
// node draws itself, black at a fixed alpha over its bounds, with a soft hole
// cut in for each of its GHoleNode children that is still needed. The level
// scene binds it (setLevelScene), refreshes it and lets it appear, and later
// hides it.
#pragma once

#include "engine/core/array.h"
#include "engine/core/name_id.h"
#include "engine/core/rect.h"
#include "engine/core/ref_counted.h"
#include "engine/nodes/sprite_node.h"
#include "engine/scene/typed_node_ref.h"
#include "engine/video/image/image.h"
#include "game/base/game_ids.h"
#include "game/base/game_limits.h"
#include "game/nodes/hole_node.h"

namespace game {

using namespace ::kyr;

class GLevelSceneView;

class GMultipleHolesNode : public SpriteNode {
    KYR_NODE_CLASS(GMultipleHolesNode, SpriteNode, GameTypeId::MultipleHolesNode, "GMultipleHolesNode")
    KYR_EVENT_MAP(GMultipleHolesNode, SpriteNode)

public:
    // The hole images, in the order they are loaded and chosen from,
    // relative to the folder of the scene file that holds the node.
    static constexpr u32 kHoleImageCount = 4;
    static const c16* const kHoleImagePaths[kHoleImageCount];
    // Alpha (of 255) of the darkening.
    static constexpr s32 kDefaultOverlayAlpha = 100;
    // Hole-image pixels whose alpha is above this leave the darkening as it
    // is; an A4R4G4B4 image's coarser alpha steps use the lower value.
    static constexpr u32 kHoleAlphaThreshold = 250;
    static constexpr u32 kHoleAlphaThreshold4Bit = 235;
    // An overlay is never made larger than this per side, whatever the
    // node's Bounds say; all overlays together keep to the overlay-pixel
    // budget of game_limits.h.
    static constexpr u32 kMaxOverlaySide = limits::kMaxOverlaySide;

    // One registered hole: where its image goes in the overlay, the node
    // (cleared when it dies) and the image chosen for its size.
    struct HoleEntry {
        NameId name;
        s32 x = 0;
        s32 y = 0;
        s32 width = 0;
        s32 height = 0;
        TypedNodeRef<GHoleNode, GameTypeId::HoleNode> hole;
        RefHandle<Image> image;
    };

    GMultipleHolesNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);


    // Loads the hole images, registers the GHoleNode children and makes and
    // draws the overlay.
    void afterLoad() override;

    // The level whose on-road locations and history decide which holes are
    // needed; not owned. Without one every hole is needed.
    void setLevelScene(GLevelSceneView* level) { level_ = level; }
    [[nodiscard]] GLevelSceneView* getLevelScene() const { return level_; }

    // Redraws the overlay from the state of the level. When no hole is
    // needed any more the overlay is released for good.
    void updateOverlay();
    // Enters "Appear" while there is an overlay to show; without one the
    // node is made invisible.
    void appear();
    // Enters "Hide".
    void hide();

    // Event 11: the texture goes with the driver; the image stays.
    virtual bool onDriverDestroyed(CEventDeviceVideoDriverDestroyed* event);
    // Event 12: a new texture from the kept image, drawn again.
    virtual bool onDriverCreated(CEventDeviceVideoDriverCreated* event);

    // Whether a hole is needed now (see the .cpp).
    [[nodiscard]] bool isHoleActive(const GHoleNode& hole) const;

    [[nodiscard]] Image* getOverlayImage() const { return overlayImage_.get(); }
    [[nodiscard]] AtlasTexture* getOverlayTexture() const { return overlayTexture_.get(); }
    [[nodiscard]] const array<RefHandle<Image>>& getHoleImages() const { return holeImages_; }
    [[nodiscard]] const array<HoleEntry>& getHoles() const { return holes_; }
    [[nodiscard]] ColorFormat getImageFormat() const { return imageFormat_; }
    [[nodiscard]] const rect& getTextureRectangle() const { return textureRectangle_; }
    // Pixels of all overlays alive now, against limits::kMaxOverlayPixels.
    [[nodiscard]] static u64 overlayPixelsInUse();

protected:
    ~GMultipleHolesNode() override;

    void copyOwnFields(const GMultipleHolesNode& source);

private:
    void loadHoleImages();
    void registerHole(GHoleNode* hole);
    void createOverlay();
    void releaseOverlay();
    // Takes pixels from the overlay budget; false (one warning while the
    // budget stays full) when they do not fit.
    [[nodiscard]] bool chargeOverlay(u64 pixels);
    // Wraps a driver texture as the sprite's texture over the stored
    // texture rectangle.
    void useDriverTexture(IDriverTexture* texture);
    void cutHole(const HoleEntry& entry, u32 threshold);
    [[nodiscard]] bool isObjectOpen(NameId group, NameId object) const;
    [[nodiscard]] bool isHistoryOpen(const GHoleNode& hole) const;

    GLevelSceneView* level_ = nullptr;
    // The hole images' paths, resolved against the scene file's folder
    // when the node was read.
    array<stringw> holeImagePaths_;
    RefHandle<Image> overlayImage_;
    array<RefHandle<Image>> holeImages_;
    RefHandle<AtlasTexture> overlayTexture_;
    ColorFormat imageFormat_ = ColorFormat::A8R8G8B8;
    rect textureRectangle_{0.0f, 0.0f, 0.0f, 0.0f};
    array<HoleEntry> holes_;
    s32 overlayAlpha_ = kDefaultOverlayAlpha;
    // The overlay pixels this node holds of the budget.
    u64 chargedPixels_ = 0;
};

}  // namespace game
