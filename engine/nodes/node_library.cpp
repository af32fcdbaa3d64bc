// The node library's class list.
#include "engine/nodes/node_library.h"

#include "engine/nodes/button_node.h"
#include "engine/nodes/check_box_node.h"
#include "engine/nodes/edit_node.h"
#include "engine/nodes/list_node.h"
#include "engine/nodes/message_box_node.h"
#include "engine/nodes/nine_grid_sprite_node.h"
#include "engine/nodes/particles/particle_processors.h"
#include "engine/nodes/particles/particle_system_node.h"
#include "engine/nodes/polygon_node.h"
#include "engine/nodes/progress_bar_node.h"
#include "engine/nodes/slider_node.h"
#include "engine/nodes/sound_node.h"
#include "engine/nodes/sound_processors.h"
#include "engine/nodes/spawner_node.h"
#include "engine/nodes/sprite_node.h"
#include "engine/nodes/tab_scene_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/node_factory.h"

namespace kyr {

namespace {

// One row of the class table. The name is a plain literal pointer; a stringw is made from it only
// when the row is registered.
struct NodeClass {
    const c16* name;
    NodeCreator creator;
};

// Every class the factory builds by name, in registration order. Message
// boxes are not among them: only the scene manager makes those, through the
// hooks registerMessageBoxNode fills in.
const NodeClass kNodeClasses[] = {
    {u"TextNode", &createNodeOf<TextNode>},
    {u"SpriteNode", &createNodeOf<SpriteNode>},
    {u"NineGridSpriteNode", &createNodeOf<NineGridSpriteNode>},
    {u"PolygonNode", &createNodeOf<PolygonNode>},
    {u"ButtonNode", &createNodeOf<ButtonNode>},
    {u"BackButtonNode", &createNodeOf<BackButtonNode>},
    {u"CheckBoxNode", &createNodeOf<CheckBoxNode>},
    {u"EditNode", &createNodeOf<EditNode>},
    {u"ListNode", &createNodeOf<ListNode>},
    {u"SliderNode", &createNodeOf<SliderNode>},
    {u"ProgressBarNode", &createNodeOf<ProgressBarNode>},
    {u"TabSceneNode", &createNodeOf<TabSceneNode>},
    {u"ParticleSystemNode", &createNodeOf<ParticleSystemNode>},
    {u"SoundNode", &createNodeOf<SoundNode>},
    {u"SpawnerNode", &createNodeOf<SpawnerNode>},
};

}  // namespace

void registerNodeLibrary(NodeFactory& factory) {
    // Fills just the factory it is given. The message box hooks, content processors and services
    // dictionary are left to installNodeLibrary, so a caller that needs those must run that as
    // well.
    for (const NodeClass& nodeClass : kNodeClasses) factory.registerNode(stringw(nodeClass.name), nodeClass.creator);
}

void installNodeLibrary() {
    // Walks the same table as registerNodeLibrary but hands the rows to the stock class list
    // instead of one factory. A new class therefore needs a single row in the table to reach both.
    for (const NodeClass& nodeClass : kNodeClasses) addStockNodeClass(stringw(nodeClass.name), nodeClass.creator);
    // Message boxes have no row in the table, so this call is what gives the scene manager the
    // means to create and fill them. Without it this function would leave the message box hooks
    // untouched.
    registerMessageBoxNode();
    installParticleContentProcessors();
    installSoundContentProcessors();
    installServicesDictionary();
}

}  // namespace kyr
