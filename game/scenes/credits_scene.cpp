// The credits: the way back, by the player or by the end of the pages.
#include "game/scenes/credits_scene.h"

#include "game/base/game_names.h"

namespace game {

namespace {

constexpr u32 kKeyEnter = 13;
constexpr u32 kKeyEscape = 27;

}  // namespace

// Shared by all three ways out: the button, the keys and the end of the pages. The count 0 skips
// no scene on the way back.
void GCreditsScene::goBack() { (void)back(0, navBackFromName(), names::NavBackToSlide()); }

bool GCreditsScene::onControlClicked(CEventSceneControlClicked* event) {
    if (GBaseSceneNode::onControlClicked(event)) return true;
    if (!event->control || !(event->control->getName() == names::BackButton())) return false;
    goBack();
    return true;
}

bool GCreditsScene::onKeyUp(CEventInputKeyUp* event) {
    if (GBaseSceneNode::onKeyUp(event)) return true;
    if (event->virtualKey != kKeyEscape && event->virtualKey != kKeyEnter) return false;
    goBack();
    return true;
}

// The base handler's answer is dropped, so the test below runs in any case. When the scene
// underneath is not the main menu, as when the options opened the credits, the end of the pages
// changes nothing and the player has to leave.
bool GCreditsScene::onChildStateFinished(CEventSceneNodeStateFinished* event) {
    (void)BaseNode::onChildStateFinished(event);
    SceneNode* previous = getPreviousScene();
    if (!event->node || !(event->node->getName() == names::CreditsPages()) || !(event->name == names::CreditsEnd()) ||
        !previous || !previous->isKindOf(GameTypeId::MainMenuScene)) {
        return false;
    }
    goBack();
    return true;
}

}  // namespace game
