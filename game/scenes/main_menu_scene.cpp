// The main menu: its bindings, its background, the greeting and its buttons.
#include "game/scenes/main_menu_scene.h"

#include "engine/audio/sound_manager.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/profile_manager.h"
#include "game/base/game_globals.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/base/player_notices.h"
#include "game/base/profile_keys.h"
#include "game/base/text_lists.h"
#include "game/config/game_services.h"
#include "game/nodes/parallax_layer_node.h"

namespace game {

namespace {

constexpr u32 kKeyEscape = 27;
constexpr s32 kBackgroundTimerPriority = 2;

}  // namespace

GMainMenuScene::GMainMenuScene(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GBaseSceneNode(key, parent, sceneManager) {
    // Like the map scene, the menu is flagged so that the content manager does not cache it.
    contentFlags_ = kContentFlagNeverCache;
    if (EngineDevice* device = getDevice()) {
        // Without a device the handle stays empty; the code that starts, stops or hands out this
        // manager tests the handle first, and the menu then runs with a still background.
        backgroundTimers_ = RefHandle<CTimerManager>::adopt(device->createTimerManager());
        if (backgroundTimers_) (void)device->addListener(backgroundTimers_.get(), kBackgroundTimerPriority);
    }
}

// The order matters: the device stops calling the timer manager first, then the background scene
// loses its pointer to it, and the handle is released last. The background's pointer is cleared
// when it is this menu's manager, so a manager set by someone else stays in place.
GMainMenuScene::~GMainMenuScene() {
    if (backgroundTimers_) {
        if (EngineDevice* device = getDevice()) device->removeListener(backgroundTimers_.get());
    }
    BaseNode* background = backgroundScene_.get();
    if (background && background->isKindOf(NodeTypeId::Scene)) {
        SceneNode* scene = static_cast<SceneNode*>(background);
        if (scene->getTimerManager() == backgroundTimers_.get()) scene->setTimerManager(nullptr);
    }
    backgroundTimers_ = nullptr;
    layers_.clear();
}

// The layer list is emptied before it is filled, so a second load does not scroll a layer twice.
// Only direct children of the holder are looked at, and children of another class are passed over.
void GMainMenuScene::afterLoad() {
    GBaseSceneNode::afterLoad();
    BaseNode* holder = nullptr;
    (void)bindNodes(this, {
                              {welcomeText_, {names::SceneBubble(), names::WelcomeText()}, NodeNeed::Required},
                              {backgroundScene_, {names::BgScene()}, NodeNeed::Required},
                              {holder, {names::BgScene(), names::ParallaxLayers()}, NodeNeed::Required},
                          });
    layers_.clear();
    if (holder) {
        for (BaseNode* child : holder->getChildren()) {
            if (child->isKindOf(GameTypeId::ParallaxLayerNode)) {
                layers_.push_back(
                    std::make_unique<TypedNodeRef<GParallaxLayerNode, GameTypeId::ParallaxLayerNode>>(child));
            }
        }
    }
}

// Resolves the stored references at the moment of the call and drops those whose node is gone, so
// the result may be shorter than layers_ and holds no null. The pointers are meant for immediate
// use, not for keeping.
std::vector<GParallaxLayerNode*> GMainMenuScene::layers() const {
    std::vector<GParallaxLayerNode*> alive;
    for (const auto& layer : layers_) {
        if (GParallaxLayerNode* node = layer->get()) alive.push_back(node);
    }
    return alive;
}

bool GMainMenuScene::onTimer(u32 elapsedMs) {
    (void)GBaseSceneNode::onTimer(elapsedMs);
    // The step is a fixed 1.0 per tick whatever elapsedMs says, so the speed of the background
    // follows how often the timer fires.
    for (GParallaxLayerNode* layer : layers()) layer->scroll(1.0f, 0.0f, 0.0f);
    return true;
}

// Runs for departures as well as arrivals. When another scene is the target, the background timers
// stop and false is returned; the music, the greeting and the rest are for the arrival here.
bool GMainMenuScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    if (GBaseSceneNode::onNavigationStarted(event)) return true;
    if (event->to != this) {
        if (backgroundTimers_) backgroundTimers_->setRunning(false);
        return false;
    }
    BaseNode* background = backgroundScene_.get();
    // The kind test is what makes the cast to SceneNode below valid; backgroundScene_ is an
    // untyped reference.
    if (event->flag && backgroundTimers_ && background && background->isKindOf(NodeTypeId::Scene)) {
        backgroundTimers_->setRunning(true);
        static_cast<SceneNode*>(background)->setTimerManager(backgroundTimers_.get());
        background->setSceneManager(getSceneManager(), background);
    }
    GameServices* app = theApp();
    if (CContentManager* content = app ? app->content() : nullptr) content->releaseUnused();
    EngineDevice* device = getDevice();
    if (CCursorControl* cursor = device ? device->getCursorControl() : nullptr) cursor->setVisible(true);
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) {
        (void)sounds->playCue(names::MenuMusic(), true, 0);
    }
    ParameterSet* player = activePlayerSettings();
    if (TextNode* welcome = welcomeText_.get()) {
        if (CDictionary* dictionary = getServices().getDictionary()) {
            // The name is shown as typed, not expanded as a text of ours.
            welcome->setText(dictionary->format("MainMenu_WelcomeTxt",
                                                player ? escapeDictionaryReferences(player->name) : stringw(),
                                                stringw(), stringw(), stringw()));
        }
    }
    // This only enters the state. The flag stays set because continueAfterArrival reads it again
    // once the navigation has finished, opens the credits there and then clears it.
    if (player && player->getBool(ProfileKey::ShowFinalCredits)) setChildrenState(names::NavToCredits(), nullptr, 1);
    return true;
}

// Ends in one of two ways: a message box opens and onMessageBoxResult carries on later, or
// continueAfterArrival runs at once. Without a report text, or when the box cannot be shown, the
// second way is taken, so the player is not left waiting for a box.
bool GMainMenuScene::onNavigationFinished(CEventSceneNavigationFinished* event) {
    if (GBaseSceneNode::onNavigationFinished(event)) return true;
    if (event->to != this) return false;
    if (backgroundTimers_) backgroundTimers_->setRunning(true);
    // Damaged profiles are told once a run, with or without a player: what
    // was recovered, and what was not.
    if (event->keep && takeProfileReportTurn()) {
        EngineDevice* device = getDevice();
        ProfileManager* profiles = device ? device->getProfileManager() : nullptr;
        const stringw text = profiles ? profileRecoveryText(profiles->getLoadReport()) : stringw();
        if (!text.empty()) {
            array<stringw> buttons;
            buttons.push_back(stringw(u"%OkBtn%"));
            // profileBoxOpen_ is set only after the box was shown; it tells onMessageBoxResult
            // that the closing box is this one.
            if (showMessageBox(names::MessageBox1Button(), buttons, stringw(u"%Warning%"), text)) {
                profileBoxOpen_ = true;
                return true;
            }
        }
    }
    continueAfterArrival();
    return true;
}

void GMainMenuScene::continueAfterArrival() {
    if (ParameterSet* player = activePlayerSettings()) {
        if (player->getBool(ProfileKey::ShowFinalCredits)) {
            // The background rests while the credits are open; onNavigationFinished starts it
            // again when the menu is next arrived at.
            if (backgroundTimers_) backgroundTimers_->setRunning(false);
            (void)openSceneFile(stringw(u"scenes/CreditsScene.kscn"), true, names::NavFromSlide(), navToName());
            player->setBool(ProfileKey::ShowFinalCredits, false);
            (void)player->save();
        }
        return;
    }
    openPlayerCreation();
}

void GMainMenuScene::openPlayerCreation() {
    // The name entry is opened after the player selection, and not at all when the selection could
    // not be opened.
    if (!openSceneFile(stringw(u"scenes/SelectPlayerScene.kscn"), true, navFromName(), navToName())) return;
    (void)openSceneFile(stringw(u"scenes/SelectPlayerInputNameScene.kscn"), true, navFromName(), navToName());
}

void GMainMenuScene::openQuitConfirmation() {
    (void)openSceneFile(stringw(u"scenes/QuitConfirmationScene.kscn"), true, names::NoTransTo(), navToName());
}

bool GMainMenuScene::onMessageBoxResult(CEventSceneMessageBoxClosed* event) {
    if (GBaseSceneNode::onMessageBoxResult(event)) return true;
    if (profileBoxOpen_) {
        // Cleared before continuing, so that the result of a later box does not run the arrival
        // steps a second time.
        profileBoxOpen_ = false;
        continueAfterArrival();
    }
    return true;
}

bool GMainMenuScene::onControlClicked(CEventSceneControlClicked* event) {
    if (GBaseSceneNode::onControlClicked(event)) return true;
    const NameId name = event->control ? event->control->getName() : NameId();
    if (name == names::QuitButton()) {
        openQuitConfirmation();
    } else if (name == names::ChangePlayerButton()) {
        (void)openSceneFile(stringw(u"scenes/SelectPlayerScene.kscn"), true, names::NavFromSlide(), navToName());
    } else if (name == names::OptionsButton()) {
        (void)openSceneFile(stringw(u"scenes/OptionsScene.kscn"), true, names::NavFromSlide(), names::NavToSlide());
    } else if (name == names::NewGameButton()) {
        ParameterSet* player = activePlayerSettings();
        // With PlayFirstLevel set, New game skips the map and loads a level directly. GMapScene
        // clears the flag when it is arrived at with an active player, so from then on New game
        // leads to the map.
        if (player && player->getBool(ProfileKey::PlayFirstLevel)) {
            // A highest unlocked index of -1 means that just level 0 is open, since the map offers
            // levels up to that index plus one. The choice is then reset to 0; otherwise the
            // stored LevelIndex is kept.
            if (player->getInt(ProfileKey::MaxUnlockedLevelIndex) == -1) player->setInt(ProfileKey::LevelIndex, 0);
            (void)player->save();
            (void)goToLoadingScene(LoadingMode::Level, stringw(), false);
        } else {
            (void)goToLoadingScene(LoadingMode::Map, stringw(), false);
        }
    } else {
        return false;
    }
    return true;
}

// Keys other than Esc are left unhandled and are not passed to the base class.
bool GMainMenuScene::onKeyUp(CEventInputKeyUp* event) {
    if (event->virtualKey != kKeyEscape) return false;
    openQuitConfirmation();
    return true;
}

}  // namespace game
