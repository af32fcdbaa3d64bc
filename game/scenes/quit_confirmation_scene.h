// Two small dialog scenes that end the program on request: the quit
// confirmation ("scenes/QuitConfirmationScene.kscn"), which warns that a
// level's progress is lost when one is being played under it, and a notice
// whose only action is to quit.
#pragma once

#include "engine/scene/typed_node_ref.h"
#include "game/nodes/base_scene_node.h"
#include "engine/nodes/text_node.h"

namespace game {

using namespace ::kyr;

class GQuitConfirmationScene : public GBaseSceneNode {
    KYR_NODE_CLASS(GQuitConfirmationScene, GBaseSceneNode, GameTypeId::QuitConfirmationScene, "GQuitConfirmationScene")

public:
    GQuitConfirmationScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // Esc answers No, Enter answers Yes.
    bool onKeyUp(CEventInputKeyUp* event) override;
    // Sets the question, with the warning when a level lies below.
    bool onNavigationStarted(CEventSceneNavigationStarted* event) override;
    // "NoButton" goes back to the scene below; "YesButton" closes the device.
    bool onControlClicked(CEventSceneControlClicked* event) override;

protected:
    ~GQuitConfirmationScene() override = default;

private:
    void answerNo();
    void answerYes();

    TypedNodeRef<TextNode, NodeTypeId::Text> infoText_;
};

class GBetaMessageScene : public GBaseSceneNode {
    KYR_NODE_CLASS(GBetaMessageScene, GBaseSceneNode, GameTypeId::BetaMessageScene, "GBetaMessageScene")

public:
    GBetaMessageScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr)
        : GBaseSceneNode(key, parent, sceneManager) {}

    // No key does anything here.
    bool onKeyUp(CEventInputKeyUp*) override { return false; }
    bool onNavigationStarted(CEventSceneNavigationStarted* event) override;
    // "YesButton" closes the device.
    bool onControlClicked(CEventSceneControlClicked* event) override;

protected:
    ~GBetaMessageScene() override = default;
};

}  // namespace game
