// A progress bar drawn with two full-size pictures of the bar, one for the
// filled part and one for the rest, cut at the fill boundary so that the two
// join seamlessly. Horizontal bars fill from the left, vertical bars from
// the bottom; the cut moves across the inner span of a "SlidingArea" child.
#pragma once

#include "engine/nodes/progress_bar_node.h"
#include "engine/nodes/sprite_node.h"
#include "engine/scene/node_class.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GTwoSpritesProgressBarNode : public BaseProgressBarNode {
    KYR_NODE_CLASS(GTwoSpritesProgressBarNode, BaseProgressBarNode, GameTypeId::TwoSpritesProgressBarNode,
                   "GTwoSpritesProgressBarNode")

public:
    GTwoSpritesProgressBarNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;
    // Takes the sliding area's insets and the stretch modes of the bar's
    // direction.
    void afterLoad() override;
    void updateBar() override;

    // "AtlasTexture1": the part beyond the fill; "AtlasTexture2": the fill.
    void setAtlasTexture1(AtlasTexture* texture);
    void setAtlasTexture2(AtlasTexture* texture);
    [[nodiscard]] AtlasTexture* getAtlasTexture1() const;
    [[nodiscard]] AtlasTexture* getAtlasTexture2() const;

    [[nodiscard]] SpriteNode* restSprite() const { return rest_; }
    [[nodiscard]] SpriteNode* fillSprite() const { return fill_; }
    [[nodiscard]] f32 horizontalFactor() const { return horizontalFactor_; }
    [[nodiscard]] f32 verticalFactor() const { return verticalFactor_; }

protected:
    ~GTwoSpritesProgressBarNode() override;

    static void declareProperties(PropertyTable& table);
    // Any source: the copy keeps its own sprites, not those the tree copy
    // made of the source's.
    void copyOwnFields(const BaseNode& source, BaseNode* sceneManager);

private:
    // Children; the child list holds them.
    SpriteNode* rest_ = nullptr;
    SpriteNode* fill_ = nullptr;
    f32 bottomInset_ = 0.0f;
    f32 leftInset_ = 0.0f;
    f32 verticalFactor_ = 1.0f;
    f32 horizontalFactor_ = 1.0f;
};

}  // namespace game
