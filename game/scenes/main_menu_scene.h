// The main menu ("scenes/MainMenuScene.kscn"): it greets the active player,
// plays the menu music, scrolls its background's parallax layers on timers
// of its own, and offers New game, Change player, Options and Quit. Without
// a player it sends the player to player creation; the first time in a run,
// it first tells what was recovered from damaged profile files; after the
// final level it shows the credits once.
#pragma once

#include "engine/device/timer_manager.h"
#include "engine/scene/typed_node_ref.h"
#include "game/nodes/base_scene_node.h"
#include "engine/nodes/text_node.h"
#include "game/nodes/parallax_layer_node.h"

#include <memory>
#include <vector>

namespace game {

using namespace ::kyr;

class GMainMenuScene : public GBaseSceneNode {
    KYR_NODE_CLASS(GMainMenuScene, GBaseSceneNode, GameTypeId::MainMenuScene, "GMainMenuScene")

public:
    // Makes the background's timer manager and lists it with the device.
    GMainMenuScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void afterLoad() override;
    // Esc opens the quit confirmation.
    bool onKeyUp(CEventInputKeyUp* event) override;
    bool onMessageBoxResult(CEventSceneMessageBoxClosed* event) override;
    bool onNavigationStarted(CEventSceneNavigationStarted* event) override;
    bool onNavigationFinished(CEventSceneNavigationFinished* event) override;
    bool onControlClicked(CEventSceneControlClicked* event) override;
    // Scrolls every parallax layer one step.
    bool onTimer(u32 elapsedMs) override;

    [[nodiscard]] CTimerManager* backgroundTimers() const { return backgroundTimers_.get(); }
    [[nodiscard]] std::vector<GParallaxLayerNode*> layers() const;

protected:
    ~GMainMenuScene() override;

private:
    void openPlayerCreation();
    void openQuitConfirmation();
    // The credits after the final level, or player creation without a player.
    void continueAfterArrival();

    RefHandle<CTimerManager> backgroundTimers_;
    std::vector<std::unique_ptr<TypedNodeRef<GParallaxLayerNode, GameTypeId::ParallaxLayerNode>>> layers_;
    TypedNodeRef<TextNode, NodeTypeId::Text> welcomeText_;
    BaseNodeRef backgroundScene_;
    bool profileBoxOpen_ = false;
};

}  // namespace game
