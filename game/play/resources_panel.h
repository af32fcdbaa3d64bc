// The resource counters of the game-play HUD: one counter per child of the
// "ResourcesPanel" node, each showing the level's stock of the resource it
// is named after, grouped by thousands, highlighted when the amount grows,
// and laid out side by side with widths that follow their texts.
#pragma once

#include "engine/core/array.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/types.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"

namespace kyr {
class BaseNode;
class NineGridSpriteNode;
class TextNode;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GGameLevelScene;

// One counter of the panel.
struct ResourceCounter {
    NameId resource;
    BaseNodeRef node;
    TypedNodeRef<NineGridSpriteNode, NodeTypeId::NineGridSprite> background;
    TypedNodeRef<NineGridSpriteNode, NodeTypeId::NineGridSprite> highlightBackground;
    TypedNodeRef<TextNode, NodeTypeId::Text> text;
    s32 lastAmount = 0;
    f32 minimumTextWidth = 0.0f;
};

class GResourcesPanel : public virtual RefCounted {
public:
    // The text whose width is the narrowest a counter gets.
    static constexpr const c16* kMinimumText = u"000";
    // The gap after a counter is its right border's width divided by this.
    static constexpr f32 kGapDivisor = 3.5f;

    GResourcesPanel() = default;
    GResourcesPanel(const GResourcesPanel&) = delete;
    GResourcesPanel& operator=(const GResourcesPanel&) = delete;

    // Builds the counters from the upper panel's "ResourcesPanel".
    void bind(BaseNode* upperPanel);
    // A node that is no level scene clears the link.
    void setLevelScene(BaseNode* level);
    // Refreshes every counter from the stock, then lays them out.
    void update();
    void layout();

    [[nodiscard]] GGameLevelScene* levelScene() const;
    [[nodiscard]] BaseNode* panelNode() const { return panel_.get(); }
    [[nodiscard]] const array<ResourceCounter>& counters() const { return counters_; }
    [[nodiscard]] f32 totalWidth() const { return totalWidth_; }

protected:
    ~GResourcesPanel() override = default;

private:
    TypedNodeRef<GGameLevelScene, GameTypeId::GameLevelScene> level_;
    RefHandle<BaseNode> panel_;
    array<ResourceCounter> counters_;
    f32 totalWidth_ = 0.0f;
};

}  // namespace game
