// The map's level button: its flags, the states they give and the upright
// number.
#include "game/scenes/map_location_button.h"

#include "game/base/game_names.h"
#include "game/base/node_binding.h"

namespace game {

GMapLocationButton::GMapLocationButton(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ButtonNode(key, parent, sceneManager) {}

GMapLocationButton::~GMapLocationButton() {
    // Both handles point into the marker's template, so they are dropped together here and in
    // applyTemplate.
    markerText_ = nullptr;
    hintTarget_ = nullptr;
}

void GMapLocationButton::afterLoad() {
    ButtonNode::afterLoad();
    (void)bindNodes(this, {{marker_, {names::LevelMarker()}, NodeNeed::Required}});
}

// The old number and hint target are let go before the base class applies the template, then
// looked up in the marker's template root. If the marker or its root is missing, both stay null,
// and the methods using them test for that.
void GMapLocationButton::applyTemplate() {
    markerText_ = nullptr;
    hintTarget_ = nullptr;
    ButtonNode::applyTemplate();
    ControlNode* marker = marker_.get();
    if (ControlNode* root = marker ? marker->getTemplateRoot() : nullptr) {
        (void)bindNodes(root, {
                                  {markerText_, {names::Text()}, NodeNeed::Required},
                                  {hintTarget_, {names::HintTarget()}, NodeNeed::Required},
                              });
        // The number moves smoothly with the map.
        if (markerText_) markerText_->setPixelSnap(false);
    }
    // Forgetting the last state makes refreshLook enter it again; otherwise an unchanged state
    // would be skipped and the new template would not show it.
    markerState_ = NameId();
    refreshLook();
}

void GMapLocationButton::showHoverState() { refreshLook(); }

void GMapLocationButton::showFocusState() { refreshLook(); }

void GMapLocationButton::updateWorldTransform() {
    ButtonNode::updateWorldTransform();
    TextNode* text = markerText_.get();
    if (!text) return;
    f32 turned = 0.0f;
    // Adds up the Z rotations from the button to the topmost ancestor and gives the number the
    // negative sum. A button turned by 10 on a map turned by 5 sets the number to -15.
    for (const BaseNode* node = this; node; node = node->getParent()) turned += node->getRotation().Z;
    const vector3d rotation = text->getRotation();
    text->setRotation(vector3d(rotation.X, rotation.Y, -turned));
}

void GMapLocationButton::setText(const stringw& text) {
    ButtonNode::setText(text);
    // The number gets the caption only when the template has been applied, so a caller should set
    // the text after that.
    if (TextNode* number = markerText_.get()) number->setText(text);
}

void GMapLocationButton::setAvailable(bool on) {
    available_ = on;
    refreshLook();
}

void GMapLocationButton::setGold(bool on) {
    gold_ = on;
    refreshLook();
}

void GMapLocationButton::setSilver(bool on) {
    silver_ = on;
    refreshLook();
}

void GMapLocationButton::setSelected(bool on) {
    selected_ = on;
    refreshLook();
}

// Enters "LastUnlocked", then records DefaultPressed as if that were showing. For a selected,
// available button without a medal chooseMarkerState gives DefaultPressed too, so refreshLook sees
// no change and leaves "LastUnlocked" on. The flags are written directly because a setter would
// refresh in between, while the button may still be unavailable.
void GMapLocationButton::markLastUnlocked() {
    ControlNode* marker = marker_.get();
    if (!marker) return;
    marker->setChildrenState(names::LastUnlocked(), nullptr, 1);
    markerState_ = names::DefaultPressed();
    selected_ = true;
    available_ = true;
    refreshLook();
}

void GMapLocationButton::setHeroicRank(s32 rank) {
    ControlNode* marker = marker_.get();
    if (!marker) return;
    if (rank == 2 || rank == 1) {
        marker->setChildrenState(rank == 2 ? names::HeroicGold() : names::HeroicSilver(), nullptr, 1);
        marker->setChildrenState(names::HeroicOn(), nullptr, 1);
    } else {
        marker->setChildrenState(names::HeroicOff(), nullptr, 1);
    }
}

// Being unavailable outranks the medals, and gold outranks silver when both flags are set. A
// selected button takes column 2 even while hovered: gold, selected and hovered gives GoldPressed.
NameId GMapLocationButton::chooseMarkerState() const {
    if (!available_) return names::Unavailable();
    // Columns: plain, hovered, selected (hovered or not).
    const s32 column = selected_ ? 2 : hovered_ ? 1 : 0;
    if (gold_) {
        const NameId looks[] = {names::Gold(), names::GoldHover(), names::GoldPressed()};
        return looks[column];
    }
    if (silver_) {
        const NameId looks[] = {names::Silver(), names::SilverHover(), names::SilverPressed()};
        return looks[column];
    }
    const NameId looks[] = {names::Default(), names::DefaultHover(), names::DefaultPressed()};
    return looks[column];
}

NameId GMapLocationButton::chooseOwnState() const {
    if (selected_) return names::Selected();
    return hovered_ ? names::NormalHover() : names::Default();
}

void GMapLocationButton::refreshLook() {
    const NameId look = chooseMarkerState();
    // The marker is told only of a change, which is what lets markLastUnlocked keep its special
    // state.
    if (!look.empty() && !(look == markerState_)) {
        markerState_ = look;
        if (ControlNode* marker = marker_.get()) marker->setChildrenState(look, nullptr, 1);
    }
    setChildrenState(chooseOwnState(), nullptr, 1);
}

}  // namespace game
