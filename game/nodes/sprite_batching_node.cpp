// The sprite batching node.
#include "game/nodes/sprite_batching_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/nodes/sprite_node.h"

namespace game {

// One flag, true by default, travels through the property set and the copy, and is acted on only
// in afterLoad, which turns batching on for the sprites directly below this node.
GSpriteBatchingNode::GSpriteBatchingNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager) {}

GSpriteBatchingNode::~GSpriteBatchingNode() = default;

void GSpriteBatchingNode::declareProperties(PropertyTable& table) {
    addProperty<"UseBatchingForChildren", &GSpriteBatchingNode::setUseBatchingForChildren,
                &GSpriteBatchingNode::getUseBatchingForChildren>(table);
}

void GSpriteBatchingNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    // Only false is written, because true is the value a new node starts with.
    if (!useBatchingForChildren_) set.add("UseBatchingForChildren", CPropertyDataBool::create(false));
}

void GSpriteBatchingNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    readOwnProperties(set);
}

void GSpriteBatchingNode::copyOwnFields(const GSpriteBatchingNode& source) {
    useBatchingForChildren_ = source.useBatchingForChildren_;
}

void GSpriteBatchingNode::afterLoad() {
    BaseNode::afterLoad();
    if (!useBatchingForChildren_) return;
    for (BaseNode* child : getChildren()) {
        // The kind check has to come first, since the static cast verifies nothing. Children of
        // other kinds are passed over, and sprites deeper in the tree are not reached.
        if (child->isKindOf(NodeTypeId::Sprite)) static_cast<SpriteNode*>(child)->setBatched(true);
    }
}

}  // namespace game
