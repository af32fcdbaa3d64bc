// The button of one level on the level-select map: a push button with a
// marker child ("LevelMarker") whose template shows the level number, the
// medal and the heroic badge. The map tells it whether its level is
// available, which medal was won, the heroic rank and whether it is the
// selected level; the button turns these into states of the marker and of
// itself, and keeps the number upright however it is rotated.
#pragma once

#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/nodes/button_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/node_class.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GMapLocationButton : public ButtonNode {
    KYR_NODE_CLASS(GMapLocationButton, ButtonNode, GameTypeId::MapLocationButton, "GMapLocationButton")

public:
    GMapLocationButton(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // Binds the marker.
    void afterLoad() override;
    // The button's template, then the marker's number and hint target; the
    // marker state is entered again on the next refresh.
    void applyTemplate() override;
    // Both end in refreshLook, so every hover or focus change shows the
    // flags.
    void showHoverState() override;
    void showFocusState() override;
    // Counter-rotates the marker's number against the button and every
    // ancestor.
    void updateWorldTransform() override;

    // The caption, on the button and on the marker's number.
    void setText(const stringw& text);
    void setAvailable(bool on);
    void setGold(bool on);
    void setSilver(bool on);
    void setSelected(bool on);
    // The next level to play: the marker shows "LastUnlocked" (kept on a
    // button without a medal), and the button is selected and available.
    void markLastUnlocked();
    // 2 gold, 1 silver, anything else none.
    void setHeroicRank(s32 rank);

    [[nodiscard]] bool isAvailable() const { return available_; }
    [[nodiscard]] bool isGold() const { return gold_; }
    [[nodiscard]] bool isSilver() const { return silver_; }
    [[nodiscard]] bool isSelected() const { return selected_; }
    [[nodiscard]] NameId markerState() const { return markerState_; }
    [[nodiscard]] ControlNode* marker() const { return marker_.get(); }
    [[nodiscard]] TextNode* markerText() const { return markerText_.get(); }
    [[nodiscard]] BaseNode* hintTarget() const { return hintTarget_.get(); }

    // The marker state for the flags and the hover, and the button's own.
    [[nodiscard]] NameId chooseMarkerState() const;
    [[nodiscard]] NameId chooseOwnState() const;

protected:
    ~GMapLocationButton() override;

private:
    // Enters the marker state when it changed, and the own state always.
    void refreshLook();

    bool available_ = false;
    bool gold_ = false;
    bool silver_ = false;
    bool selected_ = false;
    NameId markerState_;
    TypedNodeRef<ControlNode, NodeTypeId::Control> marker_;
    RefHandle<TextNode> markerText_;
    RefHandle<BaseNode> hintTarget_;
};

}  // namespace game
