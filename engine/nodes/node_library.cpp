// The node library's class list.
#include "engine/nodes/node_library.h"

#include "engine/nodes/message_box_node.h"
#include "engine/nodes/nine_grid_sprite_node.h"
#include "engine/nodes/polygon_node.h"
#include "engine/nodes/sprite_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/node_factory.h"

namespace kyr {

namespace {

struct NodeClass {
    const c16* name;
    NodeCreator creator;
};

// Every class the factory builds by name, in registration order.
const NodeClass kNodeClasses[] = {
    {u"TextNode", &createNodeOf<TextNode>},
    {u"SpriteNode", &createNodeOf<SpriteNode>},
    {u"NineGridSpriteNode", &createNodeOf<NineGridSpriteNode>},
    {u"PolygonNode", &createNodeOf<PolygonNode>},
};

}  // namespace

void registerNodeLibrary(NodeFactory& factory) {
    for (const NodeClass& nodeClass : kNodeClasses) factory.registerNode(stringw(nodeClass.name), nodeClass.creator);
}

void installNodeLibrary() {
    for (const NodeClass& nodeClass : kNodeClasses) addStockNodeClass(stringw(nodeClass.name), nodeClass.creator);
    registerMessageBoxNode();
}

}  // namespace kyr
