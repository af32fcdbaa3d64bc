// The game's node classes by their class-name text, each made with (key, no
// parent, no scene manager) and nothing else set up.
#include "game/app/game_node_classes.h"

#include "engine/device/engine_services.h"
#include "engine/scene/node_factory.h"
#include "game/nodes/parallax_layer_node.h"
#include "game/nodes/rectangle_node.h"
#include "game/scenes/debug_stats_scene.h"
#include "game/scenes/intro_scene.h"
#include "game/scenes/logos_scene.h"
#include "game/scenes/main_menu_scene.h"
#include "game/scenes/quit_confirmation_scene.h"

namespace game {

namespace {

template <class T>
void registerClass(NodeFactory& factory) {
    factory.registerNode(node_class_detail::classNameW<T>(), &createNodeOf<T>);
}

}  // namespace

void registerStartupNodeClasses() {
    NodeFactory* factory = getServices().getNodeFactory();
    if (!factory) return;
    registerClass<GDebugStatsScene>(*factory);
    registerClass<GLogosScene>(*factory);
    registerClass<GIntroScene>(*factory);
    registerClass<GQuitConfirmationScene>(*factory);
    registerClass<GRectangleNode>(*factory);
}

void registerGameNodeClasses() {
    NodeFactory* factory = getServices().getNodeFactory();
    if (!factory) return;
    registerClass<GMainMenuScene>(*factory);
    registerClass<GBetaMessageScene>(*factory);
    registerClass<GRectangleNode>(*factory);
    registerClass<GParallaxLayerNode>(*factory);
}

}  // namespace game
