// The sprite batching node.
#include "game/nodes/sprite_batching_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/nodes/sprite_node.h"
#include "engine/scene/scene_keys.h"

namespace game {

// Carries one saved flag and, after loading, uses it to turn on batching in the sprites directly
// below the node. The flag has to be read or copied before afterLoad runs, since nothing here
// applies it later.
GSpriteBatchingNode::GSpriteBatchingNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager) {}

GSpriteBatchingNode::~GSpriteBatchingNode() = default;

const SceneKeyList& GSpriteBatchingNode::sceneKeys() {
    static const SceneKeyList keys = {
        sceneKey<"UseBatchingForChildren", &GSpriteBatchingNode::useBatchingForChildren_,
                 &GSpriteBatchingNode::setUseBatchingForChildren>(true),
    };
    return keys;
}

void GSpriteBatchingNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void GSpriteBatchingNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    writeSceneKeys(*this, sceneKeys(), set);
}

void GSpriteBatchingNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    readOwnProperties(set);
}

void GSpriteBatchingNode::copyOwnFields(const GSpriteBatchingNode& source) { copySceneKeys(*this, sceneKeys(), source); }

void GSpriteBatchingNode::afterLoad() {
    BaseNode::afterLoad();
    // A cleared flag leaves the sprites as they are; it does not switch batching off in them.
    if (!useBatchingForChildren_) return;
    for (BaseNode* child : getChildren()) {
        // The kind check is what makes the static cast valid. Other children are passed over, and
        // sprites nested deeper are not reached.
        if (child->isKindOf(NodeTypeId::Sprite)) static_cast<SpriteNode*>(child)->setBatched(true);
    }
}

}  // namespace game
