// The game's node classes as scene files name them.
#include "game/app/game_node_classes.h"

#include "engine/core/text_convert.h"
#include "engine/device/engine_services.h"
#include "engine/scene/node_factory.h"
#include "game/base/game_ids.h"
#include "tests/support/game_context.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Makes a node through the factory in the engine services, with an empty resource key, and holds
// it to both its type id and its class name. The null test comes first, so a name the factory
// cannot make gives false instead of a dereferenced null, which lets the tests use the same helper
// to expect that a class is absent. A false does not say which of the three conditions failed.
bool creates(const char16_t* name, u32 typeId) {
    RefHandle<BaseNode> node = getServices().getNodeFactory()->createNode(stringw(name), ResourceKey());
    return node && node->typeId() == typeId && node->className() == name;
}

// Registration happens in two steps, and the order of the checks is the point: a name from the
// second step must fail after the first call and succeed after the second.
TEST(GameNodeClassesTest, StartUpClassesFirstTheRestWhenTheLogosSceneAsks) {
    test::GameTestContext context;
    ASSERT_TRUE(context.ready());
    registerStartupNodeClasses();
    EXPECT_TRUE(creates(u"GDebugStatsScene", GameTypeId::DebugStatsScene));
    EXPECT_TRUE(creates(u"GLogosScene", GameTypeId::LogosScene));
    EXPECT_TRUE(creates(u"GIntroScene", GameTypeId::IntroScene));
    EXPECT_TRUE(creates(u"GQuitConfirmationScene", GameTypeId::QuitConfirmationScene));
    EXPECT_TRUE(creates(u"GRectangleNode", GameTypeId::RectangleNode));
    // Has to stay ahead of registerGameNodeClasses. The same call with the same id passes right
    // after it, so the false here can only come from the class not being registered yet.
    EXPECT_FALSE(creates(u"GMainMenuScene", GameTypeId::MainMenuScene));

    registerGameNodeClasses();
    // The repeated call checks that registering names already known does no harm; the creations
    // below run after both passes.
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
    // With 2007 expected for both scenes, the id cannot tell them apart; only the class name
    // comparison in creates does.
    EXPECT_TRUE(creates(u"GSelectModeScene", 2007));
    EXPECT_TRUE(creates(u"GVideoScene", GameTypeId::VideoScene));
    EXPECT_TRUE(creates(u"GProgressBarWithCheckpointsNode", GameTypeId::ProgressBarWithCheckpointsNode));
    EXPECT_TRUE(creates(u"GScrollNode", GameTypeId::ScrollNode));
    EXPECT_TRUE(creates(u"GVideoNode", GameTypeId::VideoNode));
    // The base is not there: scene files cannot name it.
    EXPECT_FALSE(getServices().getNodeFactory()->isNodeRegistered(stringw(u"GBaseSceneNode")));
    // Kinds answer up the chain.
    RefHandle<BaseNode> menu = getServices().getNodeFactory()->createNode(stringw(u"GMainMenuScene"), ResourceKey());
    // 2004 is the scene's own id, as in kListedClasses; the others are answered although typeId
    // never returns them for this node. The id is streamed so that a failure in the loop names it.
    for (u32 id : {2004u, 2000u, 7u, 6u, 0u}) EXPECT_TRUE(menu->isKindOf(id)) << id;
    // 2003 lies between 2000 and 2004, which are both answered, so a kind test by range instead of
    // by exact id would fail here.
    EXPECT_FALSE(menu->isKindOf(2003));
    // Compares the whole flag value, so an additional flag on the scene fails as well.
    EXPECT_EQ(menu->getContentFlags(), kContentFlagNeverCache);
}

// Every class of the list, in its order, by class-name text and type id.
struct ListedClass {
    const char16_t* name;
    // Written as a number in the table instead of a GameTypeId constant, so the expected value
    // does not move when a constant is edited.
    u32 typeId;
};
// Ids are neither sorted nor unique: 2007 appears twice. A new row also needs the total of 46 in
// the test below raised.
constexpr ListedClass kListedClasses[] = {
    {u"GMainMenuScene", 2004},
    {u"GSelectPlayerScene", 2005},
    {u"GSelectPlayerInputNameScene", 2006},
    {u"GMapLocationButton", 2010},
    {u"GMapScene", 2009},
    {u"GGamePlayScene", 2015},
    {u"GLevelCompletedScene", 2017},
    {u"GCreditsScene", 2008},
    {u"GInGameMenuScene", 2018},
    {u"GOptionsScene", 2007},
    {u"GSelectModeScene", 2007},
    {u"GBetaMessageScene", 2020},
    {u"GGameLevelScene", 2051},
    {u"GVideoScene", 2022},
    {u"GCharacterNode", 2058},
    {u"GWorkerNode", 2059},
    {u"GBuildingNode", 2062},
    {u"GMajorOfficeNode", 2064},
    {u"GOnRoadLocationNode", 2063},
    {u"GEllipseProgressBarNode", 2032},
    {u"GSplineNode", 2026},
    {u"GSpriteBatchingNode", 2029},
    {u"GHintNode", 2030},
    {u"GMarkerNode", 2028},
    {u"GTwoSpritesProgressBarNode", 2033},
    {u"GProgressBarWithSignNode", 2034},
    {u"GProgressBarWithCheckpointsNode", 2035},
    {u"GRectangleNode", 2038},
    {u"GSelfDestructNode", 2056},
    {u"GWGridNode", 2023},
    {u"GMultiTexturedSpriteNode", 2039},
    {u"GEllipseMovableNode", 2041},
    {u"GSplineMovableNode", 2040},
    {u"GNineGridHoleNode", 2046},
    {u"GDiscreteSliderNode", 2065},
    {u"GDistortionSpriteNode", 2044},
    {u"GSpriteProxyNode", 2027},
    {u"GOptimizedViewNode", 2066},
    {u"GCraftWindowNode", 2068},
    {u"GDialogNode", 2069},
    {u"GParallaxLayerNode", 2071},
    {u"GMultipleHolesNode", 2047},
    {u"GHoleNode", 2048},
    {u"GScrollNode", 2049},
    {u"GVideoNode", 2050},
    {u"GInventoryNode", 2067},
};

// Stands in for a class registered before the list.
RefHandle<BaseNode> createStandIn(const ResourceKey& key) {
    // A plain BaseNode reports type id 0, and the name set on it marks it as the product of this
    // creator and not of the list's.
    RefHandle<BaseNode> node = makeRef<BaseNode>(key);
    node->setName(NameId("StandIn"));
    return node;
}

TEST(GameNodeClassesTest, TheListMakesEveryClassOfItsTableAndKeepsCreatorsRegisteredFirst) {
    test::GameTestContext context;
    ASSERT_TRUE(context.ready());
    NodeFactory* factory = getServices().getNodeFactory();
    // A name already known keeps its creator, whoever registered it.
    factory->registerNode(stringw(u"GSplineMovableNode"), &createStandIn);
    registerGameNodeClasses();
    u32 made = 0;
    for (const ListedClass& listed : kListedClasses) {
        SCOPED_TRACE(toUtf8(stringw(listed.name)));
        if (stringw(listed.name) == u"GSplineMovableNode") continue;
        RefHandle<BaseNode> node = factory->createNode(stringw(listed.name), ResourceKey());
        ASSERT_TRUE(node);
        EXPECT_EQ(node->typeId(), listed.typeId);
        EXPECT_EQ(node->className(), listed.name);
        EXPECT_TRUE(node->isKindOf(listed.typeId));
        ++made;
    }
    // 45 rows made plus the one skipped give 46, so a row dropped from the table is noticed too.
    EXPECT_EQ(made + 1, 46u);
    RefHandle<BaseNode> standIn = factory->createNode(stringw(u"GSplineMovableNode"), ResourceKey());
    ASSERT_TRUE(standIn);
    EXPECT_EQ(standIn->typeId(), 0u);
    EXPECT_EQ(standIn->getName(), NameId("StandIn"));
    // A second pass changes nothing: the spline mover stays the stand-in,
    // every other class keeps the list's own creator.
    registerGameNodeClasses();
    EXPECT_EQ(factory->createNode(stringw(u"GSplineMovableNode"), ResourceKey())->getName(), NameId("StandIn"));
    EXPECT_EQ(factory->createNode(stringw(u"GGamePlayScene"), ResourceKey())->typeId(), 2015u);
}

TEST(GameNodeClassesTest, TheSplineMoverAndTheGamePlaySceneComeFromTheList) {
    test::GameTestContext context;
    ASSERT_TRUE(context.ready());
    registerGameNodeClasses();
    EXPECT_TRUE(creates(u"GSplineMovableNode", GameTypeId::SplineMovableNode));
    EXPECT_TRUE(creates(u"GGamePlayScene", GameTypeId::GamePlayScene));
    RefHandle<BaseNode> mover = getServices().getNodeFactory()->createNode(stringw(u"GSplineMovableNode"), ResourceKey());
    // The mover answers to the spline node's id besides its own, so code that asks by kind accepts
    // it as a spline.
    EXPECT_TRUE(mover->isKindOf(GameTypeId::SplineNode));
}

}  // namespace
}  // namespace game
