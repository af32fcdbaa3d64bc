// The mode selection ("scenes/SelectModeScene.kscn"), opened over the map:
// Adventure or Heroic for the active player, two buttons that work as a
// pair of switches, and a text that explains the mode under the cursor or
// the current one.
#pragma once

#include "engine/nodes/button_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/typed_node_ref.h"
#include "game/nodes/base_scene_node.h"

namespace game {

using namespace ::kyr;

class GSelectModeScene : public GBaseSceneNode {
    KYR_NODE_CLASS(GSelectModeScene, GBaseSceneNode, GameTypeId::SelectModeScene, "GSelectModeScene")

public:
    GSelectModeScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr)
        : GBaseSceneNode(key, parent, sceneManager) {}

    void afterLoad() override;
    // Esc and Enter close the scene as OK does.
    bool onKeyUp(CEventInputKeyUp* event) override;
    // Shows the stored mode.
    bool onNavigationStarted(CEventSceneNavigationStarted* event) override;
    bool onControlClicked(CEventSceneControlClicked* event) override;
    bool onControlHovered(CEventSceneControlHoverGained* event) override;
    bool onControlUnhovered(CEventSceneControlHoverLost* event) override;

    // On: the green template and "%Options_On%"; off: the red one and
    // "%Options_Off%". Nothing for null.
    static void setModeButtonState(ButtonNode* button, bool on);

    [[nodiscard]] ButtonNode* adventureButton() const { return adventureButton_.get(); }
    [[nodiscard]] ButtonNode* heroicButton() const { return heroicButton_.get(); }
    [[nodiscard]] TextNode* description() const { return description_.get(); }

protected:
    ~GSelectModeScene() override = default;

private:
    void close();
    void showDescription(bool heroic);
    // The other mode's button was clicked: the mode switches and is saved.
    void choose(bool heroic);

    TypedNodeRef<ButtonNode, NodeTypeId::Button> adventureButton_;
    TypedNodeRef<ButtonNode, NodeTypeId::Button> heroicButton_;
    TypedNodeRef<TextNode, NodeTypeId::Text> description_;
};

}  // namespace game
