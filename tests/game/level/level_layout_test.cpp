// The level's layout on its own: what it collects from a level's tree, the
// running stage's buildings, the piles it holds and lets go, the marked
// places and the lookup of locations by name.
#include "engine/scene/control_node.h"
#include "game/level/level_layout.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/nodes/marker_node.h"

#include <gtest/gtest.h>

namespace game::test {
namespace {

template <class T>
T* made(NameId name, BaseNode* parent) {
    RefHandle<T> node = makeRef<T>(ResourceKey(), parent);
    node->setName(name);
    return node.get();
}

GOnRoadLocationNode* pile(NameId name, BaseNode* parent) {
    GOnRoadLocationNode* p = made<GOnRoadLocationNode>(name, parent);
    p->setTemplateName(NameId("OnRoadGold"));
    p->yield().pickUp = true;
    return p;
}

template <class T>
bool holds(const array<T*>& list, const T* item) {
    for (const T* entry : list) {
        if (entry == item) return true;
    }
    return false;
}

// Buildings: a loose mill and the group "Stage1" (a hut with a marker);
// on-road locations: a site, a laid pile and the group "Later" (a gate, a
// pile and a sign).
struct LayoutWorld {
    RefHandle<BaseNode> root = makeRef<BaseNode>(ResourceKey());
    GBuildingNode* mill = nullptr;
    GBuildingNode* hut = nullptr;
    GOnRoadLocationNode* site = nullptr;
    GOnRoadLocationNode* laid = nullptr;
    GOnRoadLocationNode* gate = nullptr;
    GOnRoadLocationNode* groupPile = nullptr;
    BaseNode* sign = nullptr;

    LayoutWorld() {
        ControlNode* buildings = made<ControlNode>(NameId("Buildings"), root.get());
        mill = made<GBuildingNode>(NameId("Mill"), buildings);
        BaseNode* stage = made<BaseNode>(NameId("Stage1"), buildings);
        hut = made<GBuildingNode>(NameId("Hut"), stage);
        (void)made<GMarkerNode>(NameId("Marker"), hut);
        ControlNode* locations = made<ControlNode>(NameId("OnRoadLocations"), root.get());
        site = made<GOnRoadLocationNode>(NameId("Site"), locations);
        laid = pile(NameId("Laid"), locations);
        BaseNode* later = made<BaseNode>(NameId("Later"), locations);
        gate = made<GOnRoadLocationNode>(NameId("Gate"), later);
        groupPile = pile(NameId("GroupPile"), later);
        sign = made<BaseNode>(NameId("Sign"), later);
    }
};

TEST(LevelLayoutTest, BindingCollectsThePlacesInTheSceneFilesOrder) {
    LayoutWorld w;
    GLevelLayout layout;
    layout.bind(w.root.get());
    ASSERT_NE(layout.buildingsRoot(), nullptr);
    ASSERT_NE(layout.onRoadLocationsRoot(), nullptr);
    EXPECT_EQ(layout.walkGrid(), nullptr);  // none in this tree: the binding warns and goes on

    ASSERT_EQ(layout.allBuildings().size(), 1u);
    EXPECT_EQ(layout.allBuildings()[0], w.mill);
    auto group = layout.buildingGroups().find(NameId("Stage1"));
    ASSERT_FALSE(group.atEnd());
    ASSERT_EQ(group->value.size(), 1u);
    EXPECT_EQ(group->value[0], w.hut);
    // Places: the loose buildings and the grouped ones, then the locations
    // (not the piles), those of the groups too.
    const array<GBuildingNode*>& places = layout.places();
    ASSERT_EQ(places.size(), 4u);
    EXPECT_EQ(places[0], w.mill);
    EXPECT_EQ(places[1], w.hut);
    EXPECT_EQ(places[2], w.site);
    EXPECT_EQ(places[3], w.gate);
    ASSERT_EQ(layout.onRoadLocations().size(), 1u);
    EXPECT_EQ(layout.onRoadLocations()[0], w.site);
    ASSERT_EQ(layout.resourcePiles().size(), 1u);
    EXPECT_EQ(layout.resourcePiles()[0], w.laid);
    EXPECT_TRUE(layout.isLaidPile(w.laid));
    auto later = layout.locationGroups().find(NameId("Later"));
    ASSERT_FALSE(later.atEnd());
    EXPECT_EQ(later->value.size(), 2u);
    auto extras = layout.locationGroupExtras().find(NameId("Later"));
    ASSERT_FALSE(extras.atEnd());
    ASSERT_EQ(extras->value.size(), 1u);
    EXPECT_EQ(extras->value[0], w.sign);
    // The hut carries a marker; a place that forgets it leaves the list.
    ASSERT_EQ(layout.markedPlaces().size(), 1u);
    EXPECT_EQ(layout.markedPlaces()[0], w.hut);
    layout.forgetMarker(w.hut);
    EXPECT_TRUE(layout.markedPlaces().empty());

    // A second binding collects the same again, not twice.
    layout.bind(w.root.get());
    EXPECT_EQ(layout.places().size(), 4u);
    EXPECT_EQ(layout.resourcePiles().size(), 1u);
    EXPECT_EQ(layout.markedPlaces().size(), 1u);
}

TEST(LevelLayoutTest, TheRunningStagesBuildingsFallBackToTheLooseOnes) {
    LayoutWorld w;
    GLevelLayout layout;
    layout.bind(w.root.get());
    EXPECT_EQ(&layout.currentBuildings(), &layout.allBuildings());
    layout.activateGroup(NameId("Unknown"));
    layout.activateGroup(NameId());
    EXPECT_TRUE(layout.activeBuildings().empty());
    layout.activateGroup(NameId("Stage1"));
    ASSERT_EQ(layout.currentBuildings().size(), 1u);
    EXPECT_EQ(layout.currentBuildings()[0], w.hut);
    layout.clearActiveBuildings();
    EXPECT_EQ(&layout.currentBuildings(), &layout.allBuildings());
}

TEST(LevelLayoutTest, AStageTakesAwayTheDroppedPilesAndKeepsTheLaidOnes) {
    LayoutWorld w;
    GLevelLayout layout;
    layout.bind(w.root.get());
    RefHandle<GOnRoadLocationNode> dropped = makeRef<GOnRoadLocationNode>(ResourceKey(), layout.onRoadLocationsRoot());
    layout.addPile(dropped.get());
    layout.addPile(nullptr);
    EXPECT_EQ(layout.resourcePiles().size(), 2u);
    EXPECT_FALSE(layout.isLaidPile(dropped.get()));
    layout.dropStagePiles();
    ASSERT_EQ(layout.resourcePiles().size(), 1u);
    EXPECT_EQ(layout.resourcePiles()[0], w.laid);
    EXPECT_EQ(dropped->getParent(), nullptr);

    // A removed pile leaves both lists; removing it again changes nothing.
    layout.removePile(w.laid);
    EXPECT_TRUE(layout.resourcePiles().empty());
    EXPECT_FALSE(layout.isLaidPile(w.laid));
    layout.removePile(w.laid);
    EXPECT_TRUE(layout.resourcePiles().empty());
}

TEST(LevelLayoutTest, LocationsAreFoundByNameInTheStageAndItsGroups) {
    LayoutWorld w;
    GLevelLayout layout;
    layout.bind(w.root.get());
    struct Case {
        const char* name;
        GOnRoadLocationNode* expected;
    };
    const Case cases[] = {{"Site", w.site}, {"Gate", w.gate}, {"GroupPile", w.groupPile}, {"Mill", nullptr}, {"", nullptr}};
    for (const Case& c : cases) EXPECT_EQ(layout.findLocationByName(NameId(c.name)), c.expected) << c.name;
    EXPECT_EQ(asOnRoadLocation(w.gate), w.gate);
    EXPECT_EQ(asOnRoadLocation(w.mill), nullptr);
    EXPECT_EQ(asBuilding(w.gate), w.gate);
    EXPECT_EQ(asBuilding(w.sign), nullptr);
    EXPECT_EQ(asBuilding(nullptr), nullptr);
}

}  // namespace
}  // namespace game::test
