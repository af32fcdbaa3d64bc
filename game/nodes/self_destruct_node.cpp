// The self-destruct node: its two ways of ending and its property exchange.
#include "game/nodes/self_destruct_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/property_table.h"
#include "engine/scene/node_state.h"
#include "engine/scene/scene_keys.h"
#include "game/base/game_names.h"

namespace game {

GSelfDestructNode::GSelfDestructNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager), destructStateName_(names::nodes::ForSelfDestruct()) {}

GSelfDestructNode::~GSelfDestructNode() = default;

// Files carry both keys even at their defaults.
const SceneKeyList& GSelfDestructNode::sceneKeys() {
    using N = GSelfDestructNode;
    static const SceneKeyList keys = {
        sceneKey<"ListenToChildrens", &N::listenToChildren_>(true).writtenAlways(),
        sceneKey<"DestructStateName", &N::destructStateName_>(names::nodes::ForSelfDestruct()).writtenAlways(),
    };
    return keys;
}

void GSelfDestructNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void GSelfDestructNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    writeSceneKeys(*this, sceneKeys(), set);
}

void GSelfDestructNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    readSceneKeys(*this, sceneKeys(), set);
}

void GSelfDestructNode::copyOwnFields(const GSelfDestructNode& source) {
    copySceneKeys(*this, sceneKeys(), source);
}

void GSelfDestructNode::destroySelf() {
    if (BaseNode* parent = parent_) (void)parent->removeChild(this);
    parent_ = nullptr;
}

bool GSelfDestructNode::onStateEnded(CEventSceneNodeStateEnded* event) {
    const NameId ended = event && event->state ? event->state->getNameId() : event ? event->name : NameId();
    if (!listenToChildren_ && event && ended == destructStateName_) {
        // Held until this delivery is over: the state that reports and the
        // walk that delivers it still stand on this node.
        RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
        destroySelf();
        return true;
    }
    return BaseNode::onStateEnded(event);
}

bool GSelfDestructNode::onChildrenStateFinished(CEventSceneChildrenStateFinished* event) {
    // A node without children has none to wait for: the engine reports the
    // children's state finished at once then, which is no reason to go.
    if (listenToChildren_ && event && event->name == destructStateName_ && !children_.empty()) {
        RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
        destroySelf();
        return true;
    }
    return false;
}

}  // namespace game
