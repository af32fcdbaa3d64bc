// The map's level button: the marker states its flags and hover give, the
// button's own state, the last-unlocked mark, the heroic badge, the number
// on the marker and its counter-rotation.
#include "game/scenes/map_location_button.h"

#include "engine/scene/template_collection_node.h"
#include "tests/game/scenes/front_end_rig.h"
#include "tests/support/scene_fixture.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// A button with a marker whose template has the number, in a scene of the
// UI manager; recorders under the marker and the button see the states.
class LocationButtonRig {
public:
    // Builds the tree from the bottom up: the template collection must be known to the UI manager
    // before the scene is attached, because the marker asks for the template "Marker" by name at
    // that point.
    LocationButtonRig() {
        fixture.start();
        RefHandle<TemplateCollectionNode> templates = makeRef<TemplateCollectionNode>(ResourceKey());
        RefHandle<BaseNode> look = makeRef<BaseNode>(ResourceKey(), templates.get());
        look->setName(NameId("Marker"));
        RefHandle<TextNode> number = makeRef<TextNode>(ResourceKey(), look.get());
        number->setName(NameId("Text"));
        templates->afterLoad();
        fixture.ui()->setTemplateCollection(templates.get());
        scene = makeRef<SceneNode>(fixture.key());
        button = makeRef<GMapLocationButton>(fixture.key(), scene.get());
        // Passing the button as parent makes the recorder its child, which is how it sees the
        // states the button gives its children. The second recorder does the same under the
        // marker.
        ownStates = makeRef<test::StateRecorder>(ResourceKey(), button.get());
        RefHandle<ControlNode> marker = makeRef<ControlNode>(ResourceKey(), button.get());
        marker->setName(NameId("LevelMarker"));
        marker->setTemplateName(NameId("Marker"));
        markerStates = makeRef<test::StateRecorder>(ResourceKey(), marker.get());
        markerStates->ignoreControlLooks = true;
        // Comes after the marker has been added and named, since the button looks for its child
        // "LevelMarker" while loading.
        button->afterLoad();
        // EXPECT_ is used because the ASSERT_ macros return from the function and cannot stand in
        // a constructor.
        EXPECT_TRUE(fixture.ui()->setRootScene(scene.get()));
        // As the map does on entry: the marker takes its template before the
        // button binds the marker's number.
        RefHandle<CEventSceneAttached> attached = makeRef<CEventSceneAttached>(fixture.ui());
        (void)scene->route(RouteMode::ChildrenThenSelf, attached.get());
    }
    // Releases the children before the button and the scene. The fixture is a member, so it is
    // destroyed only after this body has run.
    ~LocationButtonRig() {
        markerStates = nullptr;
        ownStates = nullptr;
        button = nullptr;
        scene = nullptr;
    }

    test::SceneFixture fixture;
    RefHandle<SceneNode> scene;
    RefHandle<GMapLocationButton> button;
    RefHandle<test::StateRecorder> ownStates;
    RefHandle<test::StateRecorder> markerStates;
};

// The marker's state is a medal and a suffix: gold before silver before "Default", then "Pressed"
// if selected, else "Hover" if hovered. Without availability it is "Unavailable" whatever the rest
// says. The button's own state ignores medals and availability, so the first case still gives
// "Selected".
TEST(MapLocationButtonTest, FlagsAndHoverChooseTheMarkerAndOwnStates) {
    struct Case {
        bool available, gold, silver, selected, hovered;
        const char* marker;
        const char* own;
    };
    const Case cases[] = {
        {false, true, true, true, true, "Unavailable", "Selected"},
        {false, false, false, false, false, "Unavailable", "Default"},
        {true, false, false, false, false, "Default", "Default"},
        {true, false, false, false, true, "DefaultHover", "NormalHover"},
        {true, false, false, true, false, "DefaultPressed", "Selected"},
        {true, false, true, false, false, "Silver", "Default"},
        {true, false, true, false, true, "SilverHover", "NormalHover"},
        {true, false, true, true, true, "SilverPressed", "Selected"},
        {true, true, true, false, false, "Gold", "Default"},
        {true, true, false, false, true, "GoldHover", "NormalHover"},
        // Selected wins over hovered.
        {true, true, false, true, true, "GoldPressed", "Selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.marker) + " / " + c.own);
        LocationButtonRig rig;
        GMapLocationButton* button = rig.button.get();
        ASSERT_NE(button->marker(), nullptr);
        button->setHover(c.hovered);
        button->setGold(c.gold);
        button->setSilver(c.silver);
        button->setSelected(c.selected);
        // The setters act at once, so the states in between are recorded too; only the last one is
        // compared.
        button->setAvailable(c.available);
        // Checked twice: the name the button holds, and the state that really reached the marker's
        // children.
        EXPECT_EQ(button->markerState().str(), stringc(c.marker));
        EXPECT_EQ(rig.markerStates->last(), c.marker);
        EXPECT_EQ(rig.ownStates->last(), c.own);
    }
}

TEST(MapLocationButtonTest, TheMarkerStateIsEnteredOnChangeOnlyTheOwnStateEveryTime) {
    LocationButtonRig rig;
    GMapLocationButton* button = rig.button.get();
    button->setAvailable(true);
    // Counts are taken after the first change, so that the calls below repeat values the button
    // already has.
    const size_t markerCount = rig.markerStates->entered.size();
    const size_t ownCount = rig.ownStates->entered.size();
    button->setAvailable(true);
    button->setSilver(false);
    EXPECT_EQ(rig.markerStates->entered.size(), markerCount);
    // One entry for each of the two calls above, although neither changed a flag.
    EXPECT_EQ(rig.ownStates->entered.size(), ownCount + 2);
    // Leaving the hover goes back to the plain looks.
    button->setHover(true);
    EXPECT_EQ(rig.markerStates->last(), "DefaultHover");
    button->setHover(false);
    EXPECT_EQ(rig.markerStates->last(), "Default");
    EXPECT_EQ(rig.ownStates->last(), "Default");
}

// The mark also selects the button and makes it available. With no medal the marker shows
// "LastUnlocked" where a plain selection would give "DefaultPressed".
TEST(MapLocationButtonTest, LastUnlockedStaysWithoutAMedalAndGoldReplacesIt) {
    {
        LocationButtonRig rig;
        rig.button->markLastUnlocked();
        EXPECT_TRUE(rig.button->isSelected());
        EXPECT_TRUE(rig.button->isAvailable());
        EXPECT_EQ(rig.markerStates->last(), "LastUnlocked");
        EXPECT_EQ(rig.ownStates->last(), "Selected");
    }
    {
        LocationButtonRig rig;
        // The medal is set before the mark, so the mark has to respect a medal that is already
        // there.
        rig.button->setGold(true);
        rig.button->markLastUnlocked();
        EXPECT_EQ(rig.markerStates->last(), "GoldPressed");
    }
}

// Rank 2 is gold and 1 is silver, each followed by "HeroicOn". Other ranks, 0 and the out-of-range
// 7 alike, give "HeroicOff" alone.
TEST(MapLocationButtonTest, HeroicRanksGiveTheBadgeStates) {
    struct Case {
        s32 rank;
        std::vector<std::string> states;
    };
    for (const Case& c : {Case{2, {"HeroicGold", "HeroicOn"}}, Case{1, {"HeroicSilver", "HeroicOn"}},
                          Case{0, {"HeroicOff"}}, Case{7, {"HeroicOff"}}}) {
        SCOPED_TRACE(c.rank);
        LocationButtonRig rig;
        // Drops the states entered while the rig was built, because the whole list is compared,
        // order included.
        rig.markerStates->entered.clear();
        rig.button->setHeroicRank(c.rank);
        EXPECT_EQ(rig.markerStates->entered, c.states);
    }
}

TEST(MapLocationButtonTest, TheNumberIsOnTheMarkerAndStaysUpright) {
    LocationButtonRig rig;
    GMapLocationButton* button = rig.button.get();
    TextNode* number = button->markerText();
    ASSERT_NE(number, nullptr);
    // The button has to switch pixel snapping off on the number when it binds it.
    EXPECT_FALSE(number->getPixelSnap());
    button->setText(stringw(u"7"));
    EXPECT_EQ(button->getText(), stringw(u"7"));
    EXPECT_EQ(number->getText(), stringw(u"7"));
    // A button turned by 30 degrees inside a parent turned by 15.
    rig.scene->setRotation(vector3d(0.0f, 0.0f, 15.0f));
    button->setRotation(vector3d(0.0f, 0.0f, 30.0f));
    rig.scene->updateIfDirty();
    // The number cancels the sum of the turns above it: 15 + 30 - 45 = 0, so it reads upright on
    // screen.
    EXPECT_FLOAT_EQ(number->getRotation().Z, -45.0f);
}

TEST(MapLocationButtonTest, WithoutAMarkerTheButtonStillShowsItsOwnStates) {
    test::SceneFixture fixture;
    fixture.start();
    RefHandle<GMapLocationButton> button = makeRef<GMapLocationButton>(fixture.key());
    RefHandle<test::StateRecorder> own = makeRef<test::StateRecorder>(ResourceKey(), button.get());
    button->afterLoad();
    EXPECT_EQ(button->marker(), nullptr);
    // With no marker both calls must be harmless. Marking then does not even select the button, as
    // the check below shows.
    button->markLastUnlocked();
    button->setHeroicRank(2);
    EXPECT_FALSE(button->isSelected());
    button->setSelected(true);
    EXPECT_EQ(own->last(), "Selected");
    button->setText(stringw(u"3"));
    // The button keeps the text itself, so it can be read back with no number node to show it.
    EXPECT_EQ(button->getText(), stringw(u"3"));
}

}  // namespace
}  // namespace game
