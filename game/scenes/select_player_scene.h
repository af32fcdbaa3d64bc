// The player profiles: the selection ("scenes/SelectPlayerScene.kscn")
// lists the players by name and chooses, creates or deletes one; the name
// entry ("scenes/SelectPlayerInputNameScene.kscn") asks for a new player's
// name, checks it and creates the profile. At most ten players are made
// here.
#pragma once

#include "engine/nodes/edit_node.h"
#include "engine/nodes/list_node.h"
#include "engine/scene/typed_node_ref.h"
#include "game/nodes/base_scene_node.h"

namespace game {

using namespace ::kyr;

// The new-player button is off from this many profiles on.
inline constexpr u32 kMaxPlayers = 10;

class GSelectPlayerScene : public GBaseSceneNode {
    KYR_NODE_CLASS(GSelectPlayerScene, GBaseSceneNode, GameTypeId::SelectPlayerScene, "GSelectPlayerScene")

public:
    GSelectPlayerScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr)
        : GBaseSceneNode(key, parent, sceneManager) {}

    void afterLoad() override;
    // Esc: without an active player the selected one becomes active.
    // Enter: confirmPlayer.
    bool onKeyUp(CEventInputKeyUp* event) override;
    // The delete confirmation.
    bool onMessageBoxResult(CEventSceneMessageBoxClosed* event) override;
    bool onNavigationStarted(CEventSceneNavigationStarted* event) override;
    bool onControlClicked(CEventSceneControlClicked* event) override;
    // A click on a name only clicks.
    bool onListItemClicked(CEventSceneListItemClicked* event) override;

    // The players' names into the list; the active one selected when asked.
    void fillPlayersList(bool selectActive);
    // Makes the selected player active, applies its settings and goes back.
    void confirmPlayer();
    // The buttons' enabled states for the profiles there are now.
    void updateButtons();

    [[nodiscard]] ListNode* playersList() const { return playersList_.get(); }
    [[nodiscard]] ControlNode* okButton() const { return okButton_.get(); }
    [[nodiscard]] ControlNode* newPlayerButton() const { return newPlayerButton_.get(); }
    [[nodiscard]] ControlNode* deleteButton() const { return deleteButton_.get(); }
    [[nodiscard]] u32 countWhenLeft() const { return countWhenLeft_; }

protected:
    ~GSelectPlayerScene() override = default;

private:
    // The selected item when it is one of the profiles, else -1.
    [[nodiscard]] s32 selectedProfile() const;
    // The delete question naming the selected player, as the box's body.
    [[nodiscard]] stringw deleteQuestion() const;

    u32 countWhenLeft_ = 0;
    TypedNodeRef<ListNode, NodeTypeId::List> playersList_;
    TypedNodeRef<ControlNode, NodeTypeId::Control> okButton_;
    TypedNodeRef<ControlNode, NodeTypeId::Control> newPlayerButton_;
    TypedNodeRef<ControlNode, NodeTypeId::Control> deleteButton_;
};

class GSelectPlayerInputNameScene : public GBaseSceneNode {
    KYR_NODE_CLASS(GSelectPlayerInputNameScene, GBaseSceneNode, GameTypeId::SelectPlayerInputNameScene,
                   "GSelectPlayerInputNameScene")

public:
    GSelectPlayerInputNameScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr)
        : GBaseSceneNode(key, parent, sceneManager) {}

    void afterLoad() override;
    // Esc cancels; Enter accepts while OK is enabled.
    bool onKeyUp(CEventInputKeyUp* event) override;
    // Proposes a name.
    bool onNavigationStarted(CEventSceneNavigationStarted* event) override;
    bool onNavigationFinished(CEventSceneNavigationFinished* event) override;
    bool onControlClicked(CEventSceneControlClicked* event) override;
    // OK is enabled exactly while the name is not empty.
    bool onValueChanged(CEventSceneControlValueChanged* event) override;

    // Creates the player when the name is new and not empty; otherwise the
    // scene shows "Error". True when the player was made.
    bool acceptName();
    // The name rule: not empty and unlike every existing name (compared
    // exactly, letter case and spaces included).
    [[nodiscard]] static bool isNameAcceptable(const stringw& name);

    [[nodiscard]] EditNode* nameEdit() const { return nameEdit_.get(); }
    [[nodiscard]] ControlNode* okButton() const { return okButton_.get(); }

protected:
    ~GSelectPlayerInputNameScene() override = default;

private:
    TypedNodeRef<EditNode, NodeTypeId::Edit> nameEdit_;
    TypedNodeRef<ControlNode, NodeTypeId::Control> okButton_;
    // Keeps Enter, which accepts the name, out of the name itself.
    RefHandle<EventReceiver> enterGuard_;
};

// Makes the player's settings take effect: sound and music, the screen,
// and "user_name" in the dictionary.
void applyActivePlayer();

}  // namespace game
