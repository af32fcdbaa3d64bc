// The pause menu of a level ("scenes/InGameMenuScene.kscn"), opened over the
// game-play scene by Esc: resume, restart, options, main menu, map or quit.
// Restarting and leaving lose the level's progress, so they are confirmed in
// a message box first.
#pragma once

#include "engine/scene/typed_node_ref.h"
#include "game/nodes/base_scene_node.h"

namespace game {

using namespace ::kyr;

class GInGameMenuScene : public GBaseSceneNode {
    KYR_NODE_CLASS(GInGameMenuScene, GBaseSceneNode, GameTypeId::InGameMenuScene, "GInGameMenuScene")

public:
    // Esc and Enter go back to the level.
    GInGameMenuScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // The title: "GamePlay_LEVEL" and the level's number.
    void afterLoad() override;
    // "%Yes%" restarts or leaves as the pending button asked.
    bool onMessageBoxResult(CEventSceneMessageBoxClosed* event) override;
    bool onNavigationStarted(CEventSceneNavigationStarted* event) override;
    bool onNavigationFinished(CEventSceneNavigationFinished* event) override;
    bool onControlClicked(CEventSceneControlClicked* event) override;

    [[nodiscard]] BaseNode* pendingControl() const { return pending_.get(); }

protected:
    ~GInGameMenuScene() override = default;

private:
    void confirm(ControlNode* button, const c16* text);
    // Empties the world and lets its clock run again.
    static void releaseWorld();

    BaseNodeRef pending_;
};

}  // namespace game
