// game/base (bottom layer): ids, names, events, profile keys, limits, text and XML helpers.
// The game's node type ids: one table for every game node class, the scene
// classes, the level world and the game's own widgets alike. The class-name
// text of each class is declared once, with its id, in the class's
// KYR_NODE_CLASS line; the comments here name them for readers of this table.
#pragma once

#include "engine/core/types.h"
#include "engine/scene/scene_ids.h"

namespace game {

using namespace ::kyr;

namespace GameTypeId {
enum : u32 {
    BaseScene = NodeTypeId::GameFirst,  // 2000 GBaseSceneNode (not registered)
    DebugStatsScene = 2001,             // GDebugStatsScene
    LogosScene = 2002,                  // GLogosScene
    IntroScene = 2003,                  // GIntroScene (the loading scene)
    MainMenuScene = 2004,               // GMainMenuScene
    SelectPlayerScene = 2005,           // GSelectPlayerScene
    SelectPlayerInputNameScene = 2006,  // GSelectPlayerInputNameScene
    OptionsScene = 2007,                // GOptionsScene
    SelectModeScene = 2007,             // GSelectModeScene shares the options scene's id
    CreditsScene = 2008,                // GCreditsScene
    MapScene = 2009,                    // GMapScene
    MapLocationButton = 2010,           // GMapLocationButton
    GamePlayScene = 2015,               // GGamePlayScene
    LevelCompletedScene = 2017,         // GLevelCompletedScene
    InGameMenuScene = 2018,             // GInGameMenuScene
    QuitConfirmationScene = 2019,       // GQuitConfirmationScene
    BetaMessageScene = 2020,            // GBetaMessageScene
    VideoScene = 2022,                  // GVideoScene
    WGridNode = 2023,                   // GWGridNode
    SplineNode = 2026,                  // GSplineNode
    SpriteProxyNode = 2027,             // GSpriteProxyNode
    MarkerNode = 2028,                  // GMarkerNode
    SpriteBatchingNode = 2029,          // GSpriteBatchingNode
    HintNode = 2030,                    // GHintNode
    EllipseProgressBarNode = 2032,      // GEllipseProgressBarNode
    TwoSpritesProgressBarNode = 2033,   // GTwoSpritesProgressBarNode
    ProgressBarWithSignNode = 2034,     // GProgressBarWithSignNode
    ProgressBarWithCheckpointsNode = 2035,  // GProgressBarWithCheckpointsNode
    RectangleNode = 2038,               // GRectangleNode
    MultiTexturedSpriteNode = 2039,     // GMultiTexturedSpriteNode
    SplineMovableNode = 2040,           // GSplineMovableNode
    EllipseMovableNode = 2041,          // GEllipseMovableNode
    DistortionSpriteNode = 2044,        // GDistortionSpriteNode
    NineGridHoleNode = 2046,            // GNineGridHoleNode
    MultipleHolesNode = 2047,           // GMultipleHolesNode
    HoleNode = 2048,                    // GHoleNode
    ScrollNode = 2049,                  // GScrollNode
    VideoNode = 2050,                   // GVideoNode
    GameLevelScene = 2051,              // GGameLevelScene
    SelfDestructNode = 2056,            // GSelfDestructNode
    ObjectNode = 2057,                  // GObjectNode (not registered)
    CharacterNode = 2058,               // GCharacterNode
    WorkerNode = 2059,                  // GWorkerNode
    DilizhansNode = 2061,               // GDilizhansNode, the stagecoach (not registered)
    BuildingNode = 2062,                // GBuildingNode
    OnRoadLocationNode = 2063,          // GOnRoadLocationNode
    MajorOfficeNode = 2064,             // GMajorOfficeNode
    DiscreteSliderNode = 2065,          // GDiscreteSliderNode
    OptimizedViewNode = 2066,           // GOptimizedViewNode
    InventoryNode = 2067,               // GInventoryNode
    CraftWindowNode = 2068,             // GCraftWindowNode
    DialogNode = 2069,                  // GDialogNode
    ParallaxLayerNode = 2071,           // GParallaxLayerNode
};
}  // namespace GameTypeId

}  // namespace game
