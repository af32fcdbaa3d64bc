// The game's node classes as scene files name them.
#include "game/app/game_node_classes.h"

#include "engine/device/engine_services.h"
#include "engine/scene/node_factory.h"
#include "tests/support/game_context.h"

#include <gtest/gtest.h>

namespace game {
namespace {

bool creates(const char16_t* name, u32 typeId) {
    RefHandle<BaseNode> node = getServices().getNodeFactory()->createNode(stringw(name), ResourceKey());
    return node && node->typeId() == typeId && node->className() == name;
}

TEST(GameNodeClassesTest, StartUpClassesFirstTheRestWhenTheLogosSceneAsks) {
    test::GameTestContext context;
    ASSERT_TRUE(context.ready());
    registerStartupNodeClasses();
    EXPECT_TRUE(creates(u"GDebugStatsScene", GameTypeId::DebugStatsScene));
    EXPECT_TRUE(creates(u"GLogosScene", GameTypeId::LogosScene));
    EXPECT_TRUE(creates(u"GIntroScene", GameTypeId::IntroScene));
    EXPECT_TRUE(creates(u"GQuitConfirmationScene", GameTypeId::QuitConfirmationScene));
    EXPECT_TRUE(creates(u"GRectangleNode", GameTypeId::RectangleNode));
    EXPECT_FALSE(creates(u"GMainMenuScene", GameTypeId::MainMenuScene));

    registerGameNodeClasses();
    registerGameNodeClasses();
    EXPECT_TRUE(creates(u"GMainMenuScene", GameTypeId::MainMenuScene));
    EXPECT_TRUE(creates(u"GBetaMessageScene", GameTypeId::BetaMessageScene));
    EXPECT_TRUE(creates(u"GParallaxLayerNode", GameTypeId::ParallaxLayerNode));
    EXPECT_TRUE(creates(u"GGameLevelScene", GameTypeId::GameLevelScene));
    EXPECT_TRUE(creates(u"GWGridNode", GameTypeId::WGridNode));
    EXPECT_TRUE(creates(u"GHoleNode", GameTypeId::HoleNode));
    // The front-end scenes, the map's button and the nodes they bind.
    EXPECT_TRUE(creates(u"GSelectPlayerScene", GameTypeId::SelectPlayerScene));
    EXPECT_TRUE(creates(u"GSelectPlayerInputNameScene", GameTypeId::SelectPlayerInputNameScene));
    EXPECT_TRUE(creates(u"GMapLocationButton", GameTypeId::MapLocationButton));
    EXPECT_TRUE(creates(u"GMapScene", GameTypeId::MapScene));
    EXPECT_TRUE(creates(u"GGamePlayScene", GameTypeId::GamePlayScene));
    EXPECT_TRUE(creates(u"GLevelCompletedScene", GameTypeId::LevelCompletedScene));
    EXPECT_TRUE(creates(u"GCreditsScene", GameTypeId::CreditsScene));
    EXPECT_TRUE(creates(u"GInGameMenuScene", GameTypeId::InGameMenuScene));
    // The options and the mode selection share one id.
    EXPECT_TRUE(creates(u"GOptionsScene", 2007));
    EXPECT_TRUE(creates(u"GSelectModeScene", 2007));
    EXPECT_TRUE(creates(u"GVideoScene", GameTypeId::VideoScene));
    EXPECT_TRUE(creates(u"GProgressBarWithCheckpointsNode", GameTypeId::ProgressBarWithCheckpointsNode));
    EXPECT_TRUE(creates(u"GScrollNode", GameTypeId::ScrollNode));
    EXPECT_TRUE(creates(u"GVideoNode", GameTypeId::VideoNode));
    // The base is not there: scene files cannot name it.
    EXPECT_FALSE(getServices().getNodeFactory()->isNodeRegistered(stringw(u"GBaseSceneNode")));
    // Kinds answer up the chain.
    RefHandle<BaseNode> menu = getServices().getNodeFactory()->createNode(stringw(u"GMainMenuScene"), ResourceKey());
    for (u32 id : {2004u, 2000u, 7u, 6u, 0u}) EXPECT_TRUE(menu->isKindOf(id)) << id;
    EXPECT_FALSE(menu->isKindOf(2003));
    EXPECT_EQ(menu->getContentFlags(), kContentFlagNeverCache);
}

}  // namespace
}  // namespace game
