// A container that leaves the scene graph once a named state has finished:
// the same state on all its children (by default) or its own. Scenes use it
// for one-shot effects that go when their animation is over.
#pragma once

#include "engine/core/name_id.h"
#include "engine/scene/node_class.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GSelfDestructNode : public BaseNode {
    KYR_NODE_CLASS(GSelfDestructNode, BaseNode, GameTypeId::SelfDestructNode, "GSelfDestructNode")

public:
    GSelfDestructNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // Both keys, always.
    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    // Event 77: the node's own destruct state ended (when it does not
    // listen to its children).
    bool onStateEnded(CEventSceneNodeStateEnded* event) override;
    // Event 84: all children finished the destruct state (when it listens
    // to them).
    bool onChildrenStateFinished(CEventSceneChildrenStateFinished* event) override;

    void setListenToChildren(bool listen) { listenToChildren_ = listen; }
    [[nodiscard]] bool getListenToChildren() const { return listenToChildren_; }
    void setDestructStateName(NameId name) { destructStateName_ = name; }
    [[nodiscard]] NameId getDestructStateName() const { return destructStateName_; }

protected:
    ~GSelfDestructNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const GSelfDestructNode& source);

private:
    // Leaves the parent; the caller keeps the node alive until its own
    // delivery has returned.
    void destroySelf();

    bool listenToChildren_ = true;
    NameId destructStateName_;
};

}  // namespace game
