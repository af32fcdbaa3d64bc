// The game's node classes by their class-name text, each made with (key, no
// parent, no scene manager) and nothing else set up.
#include "game/app/game_node_classes.h"

#include "engine/device/engine_services.h"
#include "engine/scene/node_factory.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/character_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/objects/worker_node.h"
#include "game/level/wgrid_node.h"
#include "game/nodes/dialog_node.h"
#include "game/nodes/distortion_sprite_node.h"
#include "game/nodes/ellipse_movable_node.h"
#include "game/nodes/hint_node.h"
#include "game/nodes/hole_node.h"
#include "game/nodes/marker_node.h"
#include "game/nodes/multi_textured_sprite_node.h"
#include "game/nodes/multiple_holes_node.h"
#include "game/nodes/nine_grid_hole_node.h"
#include "game/nodes/optimized_view_node.h"
#include "game/nodes/parallax_layer_node.h"
#include "game/nodes/rectangle_node.h"
#include "game/nodes/self_destruct_node.h"
#include "game/nodes/spline_node.h"
#include "game/nodes/sprite_batching_node.h"
#include "game/nodes/sprite_proxy_node.h"
#include "game/play/game_play_scene.h"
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
    // In this order; the classes still to be built join at their places.
    registerClass<GMainMenuScene>(*factory);
    registerClass<GGamePlayScene>(*factory);
    registerClass<GBetaMessageScene>(*factory);
    registerClass<GGameLevelScene>(*factory);
    registerClass<GCharacterNode>(*factory);
    registerClass<GWorkerNode>(*factory);
    registerClass<GBuildingNode>(*factory);
    registerClass<GMajorOfficeNode>(*factory);
    registerClass<GOnRoadLocationNode>(*factory);
    registerClass<GSplineNode>(*factory);
    registerClass<GSpriteBatchingNode>(*factory);
    registerClass<GHintNode>(*factory);
    registerClass<GMarkerNode>(*factory);
    registerClass<GRectangleNode>(*factory);
    registerClass<GSelfDestructNode>(*factory);
    registerClass<GWGridNode>(*factory);
    registerClass<GMultiTexturedSpriteNode>(*factory);
    registerClass<GEllipseMovableNode>(*factory);
    registerClass<GNineGridHoleNode>(*factory);
    registerClass<GDistortionSpriteNode>(*factory);
    registerClass<GSpriteProxyNode>(*factory);
    registerClass<GOptimizedViewNode>(*factory);
    registerClass<GDialogNode>(*factory);
    registerClass<GParallaxLayerNode>(*factory);
    registerClass<GMultipleHolesNode>(*factory);
    registerClass<GHoleNode>(*factory);
}

}  // namespace game
