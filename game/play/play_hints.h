// The hint windows of the game-play HUD, under "HintNode": the cost hint
// (what a place's work costs and yields, placed beside the place and clear
// of the menu button), the personage hint (the characters the player may
// send to an on-road location, opening to the side the screen leaves room
// for) and the inventory hint (the name of the item under the cursor). The
// game-play scene decides when each shows; the hints own their windows and
// the place they were opened for.
#pragma once

#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/types.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"

namespace kyr {
class BaseNode;
class ButtonNode;
class ControlNode;
class NineGridSpriteNode;
class TextNode;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GBuildingNode;
class GEventInventoryItemHovered;
class GGameLevelScene;
class GHintNode;
class GOnRoadLocationNode;

class GPlayHints {
public:
    GPlayHints() = default;
    GPlayHints(const GPlayHints&) = delete;
    GPlayHints& operator=(const GPlayHints&) = delete;

    // The windows under the HUD root's "HintNode" and the menu button the
    // cost hint keeps clear of; a null root unbinds.
    void bind(BaseNode* root);
    // A node that is no level scene clears the link.
    void setLevelScene(BaseNode* level);

    // ---- The cost hint ----
    // The location's cost (or extraCost in its place), yield and stock, or
    // its replica; deficitOnly marks only what is lacking.
    void showLocationHint(GOnRoadLocationNode* location, bool deficitOnly, const map<NameId, s32>* extraCost);
    // What the building's next work (repair, putting out, capture or
    // upgrade) costs, or its plain name when it has none.
    void showBuildingHint(GBuildingNode* building, bool deficitOnly);
    void showGameHint();
    void hideGameHint();

    // ---- The personage hint ----
    void showPersonageHint(GOnRoadLocationNode* location, NameId workerKind);
    // Hides it unless it was opened for place.
    void hidePersonageHint(BaseNode* place);
    // A character button of the hint was clicked: the location's work
    // starts with that character, or its tutorial first.
    void choosePersonage(ControlNode* button);

    // ---- The inventory hint ----
    bool showInventoryHint(GEventInventoryItemHovered* event);
    void hideInventoryHint();

    [[nodiscard]] GHintNode* gameHint() const;
    [[nodiscard]] BaseNode* layer() const { return layer_.get(); }
    [[nodiscard]] ButtonNode* menuButton() const;
    [[nodiscard]] BaseNode* personageHint() const { return personageHint_.get(); }
    // The location the personage hint shows for, and the one a character
    // choice goes to.
    [[nodiscard]] BaseNode* personageHintPlace() const { return personagePlace_.get(); }
    [[nodiscard]] BaseNode* personageChoicePlace() const { return choicePlace_.get(); }
    // The side the personage hint opened to last ("Up", "Right", "Left", "Down").
    [[nodiscard]] NameId personageHintLook() const { return personageLook_; }
    [[nodiscard]] BaseNode* inventoryHint() const { return inventoryHint_.get(); }
    [[nodiscard]] GGameLevelScene* levelScene() const;

private:
    TypedNodeRef<GHintNode, GameTypeId::HintNode> gameHint_;
    BaseNodeRef layer_;
    TypedNodeRef<ButtonNode, NodeTypeId::Button> menuButton_;
    BaseNodeRef personageHint_;
    BaseNodeRef personageArea_;
    BaseNodeRef personagePlace_;
    BaseNodeRef choicePlace_;
    NameId personageLook_;
    BaseNodeRef inventoryHint_;
    TypedNodeRef<TextNode, NodeTypeId::Text> inventoryText_;
    TypedNodeRef<NineGridSpriteNode, NodeTypeId::NineGridSprite> inventoryBg_;
    TypedNodeRef<GGameLevelScene, GameTypeId::GameLevelScene> level_;
};

}  // namespace game
