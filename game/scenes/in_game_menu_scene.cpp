// The in-game menu: its title, its buttons and the confirmations.
#include "game/scenes/in_game_menu_scene.h"

#include "engine/device/engine_device.h"
#include "engine/device/timer_manager.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/device/engine_services.h"
#include "game/base/game_globals.h"
#include "game/config/game_services.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/base/profile_keys.h"

namespace game {

GInGameMenuScene::GInGameMenuScene(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GBaseSceneNode(key, parent, sceneManager) {
    // The base class handles the keys, so this class needs no key handler of its own.
    backOnKey = true;
}

// The level number comes from the active player, or from the profile defaults when there is none.
// If neither exists, the index counts as 0 and the title shows level 1.
void GInGameMenuScene::afterLoad() {
    GBaseSceneNode::afterLoad();
    TextNode* title = nullptr;
    (void)bindNodes(this, {{title, {names::Scene(), names::Lvl()}, NodeNeed::Required}});
    if (!title) return;
    ParameterSet* settings = activePlayerSettings();
    if (!settings) {
        EngineDevice* device = getDevice();
        ProfileManager* profiles = device ? device->getProfileManager() : nullptr;
        settings = profiles ? profiles->profileDefaults.get() : nullptr;
    }
    const s32 index = settings ? settings->getInt(ProfileKey::LevelIndex) : 0;
    CDictionary* dictionary = getServices().getDictionary();
    stringw text =
        dictionary ? dictionary->format("GamePlay_LEVEL", stringw(), stringw(), stringw(), stringw()) : stringw();
    // The stored index starts at 0 and the shown number at 1, so index 4 reads as 5. Without a
    // dictionary the title is the number alone.
    text.appendInt(index + 1);
    title->setText(text);
}

// Entering this scene counts as handled even when the base handler did not take the event. The
// base runs first in either case.
bool GInGameMenuScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    return GBaseSceneNode::onNavigationStarted(event) || event->to == this;
}

bool GInGameMenuScene::onNavigationFinished(CEventSceneNavigationFinished* event) {
    return GBaseSceneNode::onNavigationFinished(event) || event->to == this;
}

// Only remembers the button and asks. The action itself waits in onMessageBoxResult, which tells
// from pending_ what was being confirmed.
void GInGameMenuScene::confirm(ControlNode* button, const c16* text) {
    pending_ = button;
    array<stringw> buttons;
    // The order matters: "%Yes%" comes first and so answers with result 0, the value
    // onMessageBoxResult acts on.
    buttons.push_back(stringw(u"%Yes%"));
    buttons.push_back(stringw(u"%No%"));
    (void)showMessageBox(names::MessageBox2Buttons(), buttons, stringw(), stringw(text));
}

bool GInGameMenuScene::onControlClicked(CEventSceneControlClicked* event) {
    if (GBaseSceneNode::onControlClicked(event)) return true;
    ControlNode* control = event->control;
    const NameId name = control ? control->getName() : NameId();
    if (name == names::ResumeButton()) {
        (void)back(0, navBackFromName(), navBackToName());
    } else if (name == names::RestartButton()) {
        confirm(control, u"%RestartConfirmationRemoveProgress%");
    } else if (name == names::OptionsButton()) {
        (void)openSceneFile(stringw(u"scenes/OptionsScene.kscn"), true, navFromName(), navToName());
    } else if (name == names::MainMenuButton() || name == names::ReturnToMapButton()) {
        // Both buttons ask the same question. Their names tell them apart again once the answer
        // arrives.
        confirm(control, u"%QuitConfirmationRemoveProgress%");
    } else if (name == names::ExitGameButton()) {
        (void)openSceneFile(stringw(u"scenes/QuitConfirmationScene.kscn"), true, names::NoTransTo(), navToName());
    } else {
        return false;
    }
    return true;
}

// Called before the navigation that restarts the level or leaves for the main menu. The world's
// timers are set running again here, since a clock left stopped would also hold still whatever is
// loaded next.
void GInGameMenuScene::releaseWorld() {
    GameServices* app = theApp();
    if (!app) return;
    if (SceneManager* world = app->worldScene()) (void)world->setRootScene(nullptr);
    if (CTimerManager* timers = app->worldTimers()) timers->setRunning(true);
}

// An answer with no button pending is taken and ignored.
bool GInGameMenuScene::onMessageBoxResult(CEventSceneMessageBoxClosed* event) {
    if (GBaseSceneNode::onMessageBoxResult(event)) return true;
    BaseNode* pending = pending_.get();
    if (!pending) return true;
    // Cleared before the result is looked at, so that a "%No%" also forgets the button and a later
    // answer cannot act on it.
    pending_ = nullptr;
    if (event->result != 0) return true;
    const NameId name = pending->getName();
    if (name == names::MainMenuButton()) {
        releaseWorld();
        (void)goToLoadingScene(LoadingMode::MainMenu, stringw(), false);
    } else if (name == names::ReturnToMapButton()) {
        (void)goToLoadingScene(LoadingMode::Map, stringw(), false);
    } else if (name == names::RestartButton()) {
        releaseWorld();
        // Past the game-play scene to the loading scene under it, which
        // loads the level again.
        (void)back(1, navBackFromName(), navBackToName());
    }
    return true;
}

}  // namespace game
