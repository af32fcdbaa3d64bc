// The quit confirmation and the notice scene.
#include "game/scenes/quit_confirmation_scene.h"

#include "engine/device/engine_device.h"
#include "engine/nodes/text_node.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"

namespace game {

namespace {

// Closing the device, in both dialogs, goes through closeTheDevice, reached by the Yes button and,
// in the confirmation, by Enter as well. The handlers here let the base class act first and stop
// when it reports the event as handled. On navigation the confirmation looks through the scenes
// under it to choose its question. Its click and key handlers then end in the same answerNo or
// answerYes, so a button and its key cannot come to differ.
constexpr u32 kKeyEnter = 13;
constexpr u32 kKeyEscape = 27;

// An event without a control gives a default NameId, so the callers need no null test of their
// own.
NameId clickedName(const CEventSceneControlClicked* event) {
    return event->control ? event->control->getName() : NameId();
}

void closeTheDevice() {
    if (EngineDevice* device = getDevice()) device->closeDevice();
}

}  // namespace

GQuitConfirmationScene::GQuitConfirmationScene(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GBaseSceneNode(key, parent, sceneManager) {}

bool GQuitConfirmationScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    if (GBaseSceneNode::onNavigationStarted(event)) return true;
    SceneNode* scene = nullptr;
    (void)bindNodes(this, {{scene, {names::Scene()}, NodeNeed::Required}});
    (void)bindNodes(scene, {{infoText_, {names::InfoText()}, NodeNeed::Required}});
    if (TextNode* text = infoText_.get()) {
        bool levelBelow = false;
        // The walk starts at the scene directly below and stops at the first GamePlayScene, so a
        // level counts even when other scenes are stacked between it and this dialog.
        for (SceneNode* below = getPreviousScene(); below && !levelBelow; below = below->getPreviousScene()) {
            levelBelow = below->isKindOf(GameTypeId::GamePlayScene);
        }
        text->setText(stringw(levelBelow ? u"%QuitConfirmationRemoveProgress%" : u"%QuitConfirmation%"));
    }
    // Only the result depends on the destination: the text above is set for a navigation to
    // another scene as well.
    return event->to == this;
}

void GQuitConfirmationScene::answerNo() { (void)back(0, NameId(), names::NoTransTo()); }

void GQuitConfirmationScene::answerYes() { closeTheDevice(); }

bool GQuitConfirmationScene::onControlClicked(CEventSceneControlClicked* event) {
    if (GBaseSceneNode::onControlClicked(event)) return true;
    const NameId name = clickedName(event);
    if (name == names::NoButton()) {
        answerNo();
        return true;
    }
    if (name == names::YesButton()) {
        answerYes();
        return true;
    }
    return false;
}

bool GQuitConfirmationScene::onKeyUp(CEventInputKeyUp* event) {
    if (GBaseSceneNode::onKeyUp(event)) return true;
    if (event->virtualKey == kKeyEscape) {
        answerNo();
        return true;
    }
    if (event->virtualKey == kKeyEnter) {
        answerYes();
        return true;
    }
    return false;
}

bool GBetaMessageScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    return GBaseSceneNode::onNavigationStarted(event) || event->to == this;
}

bool GBetaMessageScene::onControlClicked(CEventSceneControlClicked* event) {
    if (GBaseSceneNode::onControlClicked(event)) return true;
    if (clickedName(event) != names::YesButton()) return false;
    closeTheDevice();
    return true;
}

}  // namespace game
