// The cost hint the game-play scene shows next to a place: a caption above,
// a row of what the work costs, an equals sign, a row of what it produces
// and a caption below (or only what is missing); a caption with one spoken
// line; or a single caption. Its whole look comes from its template, whose
// parts it binds by name; it sizes itself and goes above or below its
// target.
#pragma once

#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/string_types.h"
#include "engine/core/vector.h"
#include "engine/nodes/nine_grid_sprite_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/control_node.h"
#include "engine/scene/node_class.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GLevelSceneView;

class GHintNode : public ControlNode {
    KYR_NODE_CLASS(GHintNode, ControlNode, GameTypeId::HintNode, "GHintNode")

public:
    // Layout constants of the rows, in pixels.
    static constexpr f32 kItemGap = 10.0f;          // after an icon and its amount
    static constexpr f32 kColumnInset = 10.0f;      // top and bottom of a two-item column
    static constexpr f32 kAmountGap = 5.0f;         // between an icon and its amount
    static constexpr f32 kColumnTolerance = 7.0f;   // items this close in x share a column
    static constexpr f32 kSmallIconHeight = 40.0f;  // icons below this keep the hint small
    static constexpr f32 kReplicaBreakWidth = 400.0f;
    static constexpr f32 kUpperCaptionAdjust = -6.0f;
    static constexpr f32 kLowerCaptionAdjust = -8.0f;
    // Item states are refreshed only while the hint is at least this opaque.
    static constexpr u32 kMinUpdateAlpha = 10;

    // One created item: the node (owned by its row's "ItemsBg") and the
    // state it was given.
    struct HintItem {
        TypedNodeRef<ControlNode, NodeTypeId::Control> item;
        NameId state;
    };

    GHintNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // Binds "Build", "Produce", "Equal", "UpperText", "LowerText" and "Arrow"
    // among the template root's direct children.
    void applyTemplate() override;

    // The level whose stock and major office the hint tests against; not
    // owned.
    void setLevelScene(GLevelSceneView* level) { level_ = level; }
    [[nodiscard]] GLevelSceneView* getLevelScene() const { return level_; }

    // A cost hint (only the missing amounts when deficitOnly); false when
    // there is nothing to show.
    bool showBuildAndProduce(const map<NameId, s32>& cost, const map<NameId, s32>& produce,
                             const map<NameId, s32>& limits, const stringw& upperCaption, const stringw& lowerCaption,
                             bool deficitOnly);
    // A caption and one spoken line.
    bool showTextAndItems(const stringw& caption, const stringw& replica);
    // A single caption.
    bool showSingleText(const stringw& caption);
    // Sizes the hint and puts it above the target (or below when there is
    // no room or it would cover `avoid`), within the width of `area`.
    void placeNearTarget(BaseNode* target, const vector3d& targetSize, BaseNode* area, BaseNode* avoid,
                         bool showArrow);
    // Gives the cost items "Enabled" or "Disabled" against the stock now.
    void updateItemStates();
    // Resource -> missing amount of the last cost.
    [[nodiscard]] map<NameId, s32> getDeficit() const;

    [[nodiscard]] const map<NameId, s32>& getCost() const { return cost_; }
    [[nodiscard]] const map<NameId, s32>& getProduce() const { return produce_; }
    [[nodiscard]] const map<NameId, s32>& getLimits() const { return limits_; }
    [[nodiscard]] const map<NameId, HintItem>& getItems() const { return items_; }
    [[nodiscard]] BaseNode* getBuildRow() const { return build_.get(); }
    [[nodiscard]] BaseNode* getProduceRow() const { return produceRow_.get(); }
    [[nodiscard]] BaseNode* getEqual() const { return equal_.get(); }
    [[nodiscard]] BaseNode* getUpperText() const { return upperText_.get(); }
    [[nodiscard]] BaseNode* getLowerText() const { return lowerText_.get(); }
    [[nodiscard]] BaseNode* getArrow() const { return arrow_.get(); }

    // "Food", "Gold", "Materials" and "Stone": laid out in columns of two.
    [[nodiscard]] static bool isStockResource(NameId name);

protected:
    ~GHintNode() override;

private:
    [[nodiscard]] NameId itemState(NameId resource, s32 amount) const;
    [[nodiscard]] map<NameId, s32> shortfall(const map<NameId, s32>& cost) const;
    [[nodiscard]] array<NameId> orderItems(const map<NameId, s32>& amounts) const;
    void chooseSizeState();
    bool fillRow(BaseNode* row, const map<NameId, s32>& amounts, bool buildRow, bool single);
    [[nodiscard]] f32 setAmountText(ControlNode* item, const vector3d& size, NameId resource, s32 amount,
                                    bool buildRow);
    void setCaption(BaseNode* caption, const stringw& text, bool upper, bool adjust);
    void showReplica(BaseNode* row, const stringw& text);
    void widenRowsToCaptions(bool outerMargins);
    void spreadColumns(BaseNode* row, f32 left, f32 right);
    void layoutRows(f32 top);
    [[nodiscard]] f32 rowsWidth(bool outerMargins) const;
    [[nodiscard]] f32 contentHeight() const;
    [[nodiscard]] bool hasAllParts() const;

    GLevelSceneView* level_ = nullptr;
    map<NameId, s32> cost_;
    map<NameId, s32> produce_;
    map<NameId, s32> limits_;
    BaseNodeRef build_;
    BaseNodeRef produceRow_;
    BaseNodeRef equal_;
    BaseNodeRef upperText_;
    BaseNodeRef lowerText_;
    BaseNodeRef arrow_;
    map<NameId, HintItem> items_;
};

}  // namespace game
