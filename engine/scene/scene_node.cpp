// Scenes: the previous-scene chain and the requests a scene makes of its
// scene manager (navigate, back, message boxes, scenes loaded from files).
#include "engine/scene/scene_node.h"

#include "engine/core/resource.h"
#include "engine/scene/scene_manager.h"

#include <vector>

namespace kyr {

// Hands a scene's requests to its scene manager and reports a refusal as false or null. Each
// request casts the stored manager node, holds a reference to it, then calls it. Loading a scene
// from a file ends in the same navigate call as a direct request. The remaining code cuts a named
// state short on the children and sends the children's finished report up the parents.
SceneNode::SceneNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ControlNode(key, parent, sceneManager) {}

namespace {
// Null for a missing manager and for a node of another kind alike, so callers need a single test
// before they use the result.
SceneManager* managerOf(BaseNode* sceneManager) {
    return sceneManager && sceneManager->isKindOf(NodeTypeId::SceneManager) ? static_cast<SceneManager*>(sceneManager)
                                                                            : nullptr;
}
}  // namespace

bool SceneNode::navigate(SceneNode* target, bool overlay, NameId fromState, NameId toState) {
    SceneManager* manager = managerOf(sceneManager_);
    if (!target || !manager) return false;
    // Keeps the manager alive until the call returns, even if the scene change drops the other
    // references to it.
    RefHandle<BaseNode> keepManager = RefHandle<BaseNode>::share(manager);
    return manager->navigate(manager->getActiveScene(), target, fromState, toState, overlay);
}

bool SceneNode::back(u32 steps, NameId fromState, NameId toState) {
    SceneManager* manager = managerOf(sceneManager_);
    if (!manager) return false;
    SceneNode* target = getPreviousScene();
    // For a chain A, B, C with C current, steps 0 gives B and steps 1 gives A. Steps 2 runs off
    // the chain, and the call returns false before the manager is asked for anything.
    for (u32 i = 0; i < steps && target; ++i) target = target->getPreviousScene();
    if (!target) return false;
    RefHandle<BaseNode> keepManager = RefHandle<BaseNode>::share(manager);
    return manager->back(this, target, fromState, toState);
}

SceneNode* SceneNode::showMessageBox(NameId templateName, const array<stringw>& buttonLabels, const stringw& title,
                                     const stringw& body) {
    SceneManager* manager = managerOf(sceneManager_);
    if (!manager) return nullptr;
    RefHandle<BaseNode> keepManager = RefHandle<BaseNode>::share(manager);
    return manager->showMessageBox(this, templateName, buttonLabels, title, body);
}

SceneNode* SceneNode::navigateToFile(const stringw& file, bool overlay, NameId fromState, NameId toState) {
    ContentLookup* content = contentOwner(resourceKey_);
    if (file.empty() || !content) return nullptr;
    RefHandle<Resource> loaded = content->get(kContentSceneNode, file, true);
    if (!loaded) return nullptr;
    auto* node = dynamic_cast<BaseNode*>(loaded.get());
    // The kind test is what makes the static_cast below valid.
    if (!node || !node->isKindOf(NodeTypeId::Scene)) return nullptr;
    auto* scene = static_cast<SceneNode*>(node);
    const bool entered = navigate(scene, overlay, fromState, toState);
    // The manager holds an entered scene; a refused one goes with this.
    loaded = nullptr;
    // The flag decides, because after a refusal the scene may be gone and its pointer must not be
    // handed out.
    return entered ? scene : nullptr;
}

void SceneNode::finishStateOnChildren(NameId name) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    if (RefHandle<ControlNode> root = templateRoot_) {
        std::vector<RefHandle<BaseNode>> held;
        // The children are held before the first stop, since a stop may run handlers that change
        // the list being walked.
        for (BaseNode* child : root->getChildren()) held.push_back(RefHandle<BaseNode>::share(child));
        for (const RefHandle<BaseNode>& child : held) child->stopState(name, true);
    }
    for (const RefHandle<BaseNode>& child : snapshotChildren()) {
        // An earlier stop may have moved or removed this child; one that has left the scene is
        // skipped.
        if (child->getParent() == this) child->stopState(name, true);
    }
}

bool SceneNode::onChildrenStateFinished(CEventSceneChildrenStateFinished* event) {
    if (ControlNode::onChildrenStateFinished(event)) return true;
    // Taken here once climbed, so the base report does not offer it to the
    // parent a second time.
    (void)routeToParent(RouteMode::SelfThenUp, event);
    return true;
}

}  // namespace kyr
