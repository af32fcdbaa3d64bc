// The tutorial dialog node: binding its parts and passing clicks on.
#include "game/nodes/dialog_node.h"

#include "game/base/game_names.h"
#include "game/base/node_binding.h"

namespace game {

GDialogNode::GDialogNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ControlNode(key, parent, sceneManager) {}

GDialogNode::~GDialogNode() = default;

const EventMap& GDialogNode::getEventMap() {
    // Built once, on the first call, and shared by every instance from then on. The entry names a
    // virtual method, so a subclass that overrides onControlClicked gets the click without a map
    // of its own.
    static const EventMap eventMap = extendEventMap(
        ControlNode::getEventMap(), {{EventId::SceneControlClicked, &eventHandler<&GDialogNode::onControlClicked>}});
    return eventMap;
}

void GDialogNode::afterLoad() {
    ControlNode::afterLoad();
    namespace nn = names::nodes;
    // The first step of four of the paths below: the window itself, then its background, text and
    // skip button, which are looked up inside it. The other parts are looked up from the dialog
    // directly.
    const NameId window = nn::HintWindow();
    (void)bindNodes(this, {
                              {darkening_, {nn::Darkening()}, NodeNeed::Required},
                              {heroImage_, {nn::Tarvin()}, NodeNeed::Required},
                              {character_, {nn::Character()}, NodeNeed::Required},
                              {hintWindow_, {window}, NodeNeed::Required},
                              {windowBackground_, {window, nn::Bg()}, NodeNeed::Required},
                              {windowText_, {window, nn::Text()}, NodeNeed::Required},
                              {skipButton_, {window, nn::SkipTutorialButton()}, NodeNeed::Required},
                              // The window files go without it; the template collection's copies have it.
                              {scriptSkipButton_, {nn::SkipButton()}, NodeNeed::Optional},
                          });
}

bool GDialogNode::onActivated(CEventSceneControlActivate*) { return false; }

// Returning false leaves the click unhandled, which is what lets a control further up the tree act
// on it.
bool GDialogNode::onControlClicked(CEventSceneControlClicked*) { return false; }

void GDialogNode::setSkipButtonEnabled(bool enabled) {
    if (ButtonNode* button = skipButton_.get()) button->setEnabled(enabled);
}

void GDialogNode::setSkipButtonText(const stringw& text) {
    if (ButtonNode* button = skipButton_.get()) button->setText(text);
}

void GDialogNode::setSkipButtonVisible(bool visible) {
    if (ButtonNode* button = skipButton_.get()) button->setVisible(visible);
}

void GDialogNode::setDarkeningVisible(bool visible) {
    if (BaseNode* darkening = darkening_.get()) darkening->setVisible(visible);
}

}  // namespace game
