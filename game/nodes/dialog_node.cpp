// The tutorial dialog node: binding its parts and passing clicks on.
#include "game/nodes/dialog_node.h"

#include "game/base/game_names.h"

namespace game {

GDialogNode::GDialogNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ControlNode(key, parent, sceneManager) {}

GDialogNode::~GDialogNode() = default;

const EventMap& GDialogNode::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        ControlNode::getEventMap(), {{EventId::SceneControlClicked, &eventHandler<&GDialogNode::onControlClicked>}});
    return eventMap;
}

void GDialogNode::afterLoad() {
    ControlNode::afterLoad();
    darkening_ = findChild(names::nodes::Darkening(), 1);
    heroImage_ = findChild(names::nodes::Tarvin(), 1);
    character_ = findChild(names::nodes::Character(), 1);
    hintWindow_ = findChild(names::nodes::HintWindow(), 1);
    BaseNode* window = hintWindow_.get();
    windowBackground_ = window ? window->findChild(names::nodes::Bg(), 1) : nullptr;
    windowText_ = window ? window->findChild(names::nodes::Text(), 1) : nullptr;
    skipButton_ = window ? window->findChild(names::nodes::SkipTutorialButton(), 1) : nullptr;
}

bool GDialogNode::onActivated(CEventSceneControlActivate*) { return false; }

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
