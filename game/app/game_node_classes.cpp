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
#include "game/nodes/craft_window_node.h"
#include "game/nodes/dialog_node.h"
#include "game/nodes/discrete_slider_node.h"
#include "game/nodes/distortion_sprite_node.h"
#include "game/nodes/ellipse_movable_node.h"
#include "game/nodes/ellipse_progress_bar_node.h"
#include "game/nodes/hint_node.h"
#include "game/nodes/hole_node.h"
#include "game/nodes/inventory_node.h"
#include "game/nodes/marker_node.h"
#include "game/nodes/multi_textured_sprite_node.h"
#include "game/nodes/multiple_holes_node.h"
#include "game/nodes/nine_grid_hole_node.h"
#include "game/nodes/optimized_view_node.h"
#include "game/nodes/parallax_layer_node.h"
#include "game/nodes/progress_bar_with_checkpoints_node.h"
#include "game/nodes/progress_bar_with_sign_node.h"
#include "game/nodes/rectangle_node.h"
#include "game/nodes/scroll_node.h"
#include "game/nodes/self_destruct_node.h"
#include "game/nodes/spline_movable_node.h"
#include "game/nodes/spline_node.h"
#include "game/nodes/sprite_batching_node.h"
#include "game/nodes/sprite_proxy_node.h"
#include "game/nodes/two_sprites_progress_bar_node.h"
#include "game/nodes/video_node.h"
#include "game/play/game_play_scene.h"
#include "game/scenes/credits_scene.h"
#include "game/scenes/debug_stats_scene.h"
#include "game/scenes/in_game_menu_scene.h"
#include "game/scenes/intro_scene.h"
#include "game/scenes/level_completed_scene.h"
#include "game/scenes/logos_scene.h"
#include "game/scenes/main_menu_scene.h"
#include "game/scenes/map_location_button.h"
#include "game/scenes/map_scene.h"
#include "game/scenes/options_scene.h"
#include "game/scenes/quit_confirmation_scene.h"
#include "game/scenes/select_mode_scene.h"
#include "game/scenes/select_player_scene.h"
#include "game/scenes/video_scene.h"

namespace game {

namespace {

// Ties one class to the name scene files use for it. Both arguments come from T, so the name text
// and the creator cannot belong to different classes. Only the address of createNodeOf<T> is
// handed over: no node is built during registration. The creator makes a T, so the full definition
// of T must be included above; a forward declaration is not enough. The factory comes by reference
// because both callers have already tested it for null.
template <class T>
void registerClass(NodeFactory& factory) {
    factory.registerNode(node_class_detail::classNameW<T>(), &createNodeOf<T>);
}

}  // namespace

void registerStartupNodeClasses() {
    // The factory is taken from the engine services at the moment of the call, so they must hold
    // one by then.
    NodeFactory* factory = getServices().getNodeFactory();
    // Without a factory the function leaves at once, and the logos registration at its end is not
    // set either.
    if (!factory) return;
    registerClass<GDebugStatsScene>(*factory);
    registerClass<GLogosScene>(*factory);
    registerClass<GIntroScene>(*factory);
    registerClass<GQuitConfirmationScene>(*factory);
    // The one class that stands in both lists. When registerGameNodeClasses names it again the
    // first creator is kept, so the repetition is harmless.
    registerClass<GRectangleNode>(*factory);
    // Passes the address of registerGameNodeClasses and does not call it: the long list is
    // registered when the holder of the pointer runs it. Up to that point this function has made
    // only the five classes above known.
    setLogosNodeRegistration(&registerGameNodeClasses);
}

void registerGameNodeClasses() {
    NodeFactory* factory = getServices().getNodeFactory();
    // Tested again because this function also runs on its own through the stored pointer. The
    // return is silent, so an unknown class name met later can have its cause here.
    if (!factory) return;
    // In this order, every class scene files may name.
    registerClass<GMainMenuScene>(*factory);
    registerClass<GSelectPlayerScene>(*factory);
    // Has no header named after it in the include list; its definition arrives through another
    // include, as does that of GBetaMessageScene below.
    registerClass<GSelectPlayerInputNameScene>(*factory);
    registerClass<GMapLocationButton>(*factory);
    registerClass<GMapScene>(*factory);
    registerClass<GGamePlayScene>(*factory);
    registerClass<GLevelCompletedScene>(*factory);
    registerClass<GCreditsScene>(*factory);
    registerClass<GInGameMenuScene>(*factory);
    registerClass<GOptionsScene>(*factory);
    registerClass<GSelectModeScene>(*factory);
    registerClass<GBetaMessageScene>(*factory);
    registerClass<GGameLevelScene>(*factory);
    registerClass<GVideoScene>(*factory);
    registerClass<GCharacterNode>(*factory);
    registerClass<GWorkerNode>(*factory);
    registerClass<GBuildingNode>(*factory);
    registerClass<GMajorOfficeNode>(*factory);
    registerClass<GOnRoadLocationNode>(*factory);
    registerClass<GEllipseProgressBarNode>(*factory);
    registerClass<GSplineNode>(*factory);
    registerClass<GSpriteBatchingNode>(*factory);
    registerClass<GHintNode>(*factory);
    registerClass<GMarkerNode>(*factory);
    registerClass<GTwoSpritesProgressBarNode>(*factory);
    registerClass<GProgressBarWithSignNode>(*factory);
    registerClass<GProgressBarWithCheckpointsNode>(*factory);
    // Also registered at start-up; naming it here keeps this list complete for a caller that runs
    // only this function.
    registerClass<GRectangleNode>(*factory);
    registerClass<GSelfDestructNode>(*factory);
    registerClass<GWGridNode>(*factory);
    registerClass<GMultiTexturedSpriteNode>(*factory);
    registerClass<GEllipseMovableNode>(*factory);
    registerClass<GSplineMovableNode>(*factory);
    registerClass<GNineGridHoleNode>(*factory);
    registerClass<GDiscreteSliderNode>(*factory);
    registerClass<GDistortionSpriteNode>(*factory);
    registerClass<GSpriteProxyNode>(*factory);
    registerClass<GOptimizedViewNode>(*factory);
    registerClass<GCraftWindowNode>(*factory);
    registerClass<GDialogNode>(*factory);
    registerClass<GParallaxLayerNode>(*factory);
    registerClass<GMultipleHolesNode>(*factory);
    registerClass<GHoleNode>(*factory);
    registerClass<GScrollNode>(*factory);
    registerClass<GVideoNode>(*factory);
    // A new class needs its include and a line in this list; if the line is forgotten the program
    // still compiles, but this function does not make the name known.
    registerClass<GInventoryNode>(*factory);
}

}  // namespace game
