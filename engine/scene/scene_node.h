// A scene: the root of one screen (a menu, a level, a dialog, a message box).
// It is a control that remembers the scene it was entered from and asks its
// scene manager to navigate, to go back and to open message boxes.
#pragma once

#include "engine/core/array.h"
#include "engine/core/string_types.h"
#include "engine/scene/control_node.h"

namespace kyr {

class CTimerManager;

class SceneNode : public ControlNode {
    KYR_NODE_CLASS(SceneNode, ControlNode, NodeTypeId::Scene, "SceneNode")

public:
    SceneNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // The scene's node states run on the timer manager the scene manager
    // gave it (held by the manager, not by the scene).
    [[nodiscard]] CTimerManager* getStateTimerManager() const override { return timerManager_; }
    void setTimerManager(CTimerManager* manager) { timerManager_ = manager; }
    [[nodiscard]] CTimerManager* getTimerManager() const { return timerManager_; }

    // The scene this one was entered from or opened over; it turns null when
    // that scene dies.
    void setPreviousScene(SceneNode* scene) { previousScene_ = scene; }
    [[nodiscard]] SceneNode* getPreviousScene() const { return static_cast<SceneNode*>(previousScene_.get()); }

    // Navigates from the manager's active scene (not necessarily this one)
    // to target. Empty state names pick "NavFrom" and "NavTo".
    bool navigate(SceneNode* target, bool overlay, NameId fromState = NameId(), NameId toState = NameId());
    // Goes back to the previous scene, steps further scenes along the chain
    // beyond it. Empty state names pick "NavBackFrom" and "NavBackTo".
    bool back(u32 steps, NameId fromState = NameId(), NameId toState = NameId());
    // A message box over this scene, or null; the manager holds the box.
    SceneNode* showMessageBox(NameId templateName, const array<stringw>& buttonLabels, const stringw& title,
                              const stringw& body);
    // Loads the scene file through the content manager of the scene's key
    // and navigates to its scene; null when nothing loads, the file's root
    // is no scene, or the navigation is refused. Not a reference.
    SceneNode* navigateToFile(const stringw& file, bool overlay, NameId fromState = NameId(),
                              NameId toState = NameId());
    // Cuts the named state short (jumping to its end) on the template
    // root's children and the direct children.
    void finishStateOnChildren(NameId name);

    // The control's handling, else the report climbs to the manager.
    bool onChildrenStateFinished(CEventSceneChildrenStateFinished* event) override;

protected:
    ~SceneNode() override = default;

    CTimerManager* timerManager_ = nullptr;
    WeakNodeRef previousScene_;
};

}  // namespace kyr
