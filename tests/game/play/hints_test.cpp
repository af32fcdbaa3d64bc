// The game-play scene's hints and hover: piles collected by passing over
// them, no cost hint between stages or for a first tutorial still to come,
// the building hint without an office, the transparent hint hidden at once,
// the side the personage hint opens to, the darkening taking the hover
// away, and the inventory hint.
#include "engine/nodes/nine_grid_sprite_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/node_state.h"
#include "game/nodes/hint_node.h"
#include "tests/game/play/play_rig.h"

namespace game::test {
namespace {

// Hovers the places of a real game-play scene, or hands it hover events, and checks what the scene
// then reports: hint states, hovered places and hint positions. Every case but the one between
// stages builds on a fixture whose level runs with a stage in progress. A hint is judged by the
// name of its current state: "Appear" while shown, "Disappear" while fading, and no state once
// hidden at once. A node that is null or has no state yields an empty name, so states can be
// compared without a null check.
NameId stateOf(const BaseNode* node) {
    const NodeState* state = node ? node->getCurrentState() : nullptr;
    return state ? state->getNameId() : NameId();
}

GBuildingNode* place(PlayRig& rig, const char* name) {
    for (GBuildingNode* p : rig.level->layout().places()) {
        if (p->getName() == NameId(name)) return p;
    }
    return nullptr;
}

// A started level whose stage is in progress.
struct HoverFixture {
    PlayRig rig;
    GGamePlayScene* scene = nullptr;

    HoverFixture() {
        EXPECT_TRUE(rig.ready());
        EXPECT_TRUE(rig.start());
        (void)rig.post<GEventStageGroupStarted>(NameId("Stage1"), nullptr, 0, 60000, false, NameId(), array<NameId>());
        rig.level->setPaused(false);
        scene = rig.scene.get();
    }
    [[nodiscard]] NameId hintState() const { return stateOf(scene->hints().gameHint()); }
};

TEST(GamePlayHintsTest, PilesAreCollectedByPassingOverThem) {
    HoverFixture f;
    ASSERT_TRUE(f.rig.level->clock().isStageStarted());
    kyr::test::ScriptedSound* appear = f.rig.countCue("ResourcesAppear");
    RefHandle<GOnRoadLocationNode> pile = makeRef<GOnRoadLocationNode>(ResourceKey());
    pile->setTemplateName(NameId("OnRoadGold"));
    pile->yield().pickUp = true;
    pile->resources()[NameId("Gold")] = 6;
    ASSERT_TRUE(pile->isResourcePile());
    f.rig.level->layout().onRoadLocationsRoot()->addChild(pile.get());
    const s32 gold = f.rig.level->getStock(NameId("Gold"));
    f.rig.hover(pile.get());
    EXPECT_EQ(f.rig.level->getStock(NameId("Gold")), gold + 6);
    EXPECT_EQ(appear->plays, 1);
    EXPECT_EQ(pile->resources()[NameId("Gold")], 0);
    EXPECT_EQ(f.scene->hoveredPlace(), pile.get());
}

TEST(GamePlayHintsTest, BetweenStagesHoveringShowsNothing) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.loadAll());
    rig.enter();
    ASSERT_FALSE(rig.level->clock().isStageStarted());
    GBuildingNode* mill = place(rig, "Mill");
    ASSERT_NE(mill, nullptr);
    RefHandle<CEventSceneControlHoverGained> hovered = makeRef<CEventSceneControlHoverGained>(nullptr, mill);
    EXPECT_TRUE(rig.scene->onControlHovered(hovered.get()));
    EXPECT_NE(stateOf(rig.scene->hints().gameHint()), NameId("Appear"));
    EXPECT_EQ(rig.scene->hoveredPlace(), nullptr);
}

TEST(GamePlayHintsTest, ABuildingShowsItsHintAndAFirstTutorialStillToComeShowsNone) {
    HoverFixture f;
    GBuildingNode* mill = place(f.rig, "Mill");
    auto* site = static_cast<GOnRoadLocationNode*>(place(f.rig, "Site"));
    ASSERT_TRUE(mill && site);
    f.rig.hover(mill);
    EXPECT_EQ(f.hintState(), NameId("Appear"));
    EXPECT_EQ(f.rig.level->paths().hoveredBuilding(), mill);
    EXPECT_EQ(f.scene->hoveredPlace(), mill);

    site->setOnRoadState(OnRoadState::Available);
    site->appearance().firstTutorialFileName = stringw(u"SiteTutorial.xml");
    f.rig.hover(site);
    EXPECT_NE(f.hintState(), NameId("Appear"));
}

TEST(GamePlayHintsTest, WithoutAnOfficeAPausedLevelStillExplainsItsBuildings) {
    HoverFixture f;
    GBuildingNode* mill = place(f.rig, "Mill");
    ASSERT_NE(mill, nullptr);
    f.rig.level->setPaused(true);
    f.rig.level->layout().setCurrentMajorOffice(nullptr);
    RefHandle<CEventSceneControlHoverGained> hovered = makeRef<CEventSceneControlHoverGained>(nullptr, mill);
    // No office counts as one not expanded: the hover goes on to the
    // building.
    EXPECT_FALSE(f.scene->onControlHovered(hovered.get()));
    EXPECT_EQ(f.rig.level->paths().hoveredBuilding(), mill);
    EXPECT_EQ(f.scene->hoveredPlace(), mill);
}

TEST(GamePlayHintsTest, AFullyTransparentHintIsHiddenAtOnce) {
    HoverFixture f;
    GHintNode* hint = f.scene->hints().gameHint();
    ASSERT_NE(hint, nullptr);
    f.scene->hints().showGameHint();
    EXPECT_EQ(f.hintState(), NameId("Appear"));
    hint->setTintColor(color(0x00FFFFFFu));
    f.scene->hints().hideGameHint();
    EXPECT_EQ(hint->getCurrentState(), nullptr);
    // A visible one fades.
    f.scene->hints().showGameHint();
    hint->setTintColor(color(0xFFFFFFFFu));
    f.scene->hints().hideGameHint();
    EXPECT_EQ(f.hintState(), NameId("Disappear"));
}

TEST(GamePlayHintsTest, ThePersonageHintOpensAwayFromTheEdges) {
    HoverFixture f;
    auto* site = static_cast<GOnRoadLocationNode*>(place(f.rig, "Site"));
    ASSERT_NE(site, nullptr);
    ASSERT_NE(f.rig.level->currentMajorOffice(), nullptr);
    struct Case {
        f32 x;
        f32 y;
        const char* look;
    };
    // The hint's content is 140 x 60; the layer is 1024 wide; the site 32 x 32.
    const Case cases[] = {{480, 400, "Up"}, {0, 400, "Right"}, {1000, 400, "Left"}, {480, 20, "Down"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        f.scene->hints().hidePersonageHint(nullptr);
        f.scene->hints().personageHint()->stopAllStates(false);
        f.scene->hints().personageHint()->clearCurrentState();
        site->setPosition(vector3d(c.x, c.y, 0.0f));
        site->setReachable(true);
        site->updateIfDirty();
        f.scene->hints().showPersonageHint(site, NameId("CharacterTroll1"));
        EXPECT_EQ(f.scene->hints().personageHintLook(), NameId(c.look));
        EXPECT_EQ(f.scene->hints().personageHintPlace(), site);
        EXPECT_EQ(f.scene->hints().personageChoicePlace(), site);
        EXPECT_TRUE(f.scene->hints().personageHint()->getCanBeHit());
    }
    // Another place closes it.
    f.scene->hints().hidePersonageHint(place(f.rig, "Mill"));
    EXPECT_EQ(f.scene->hints().personageHintPlace(), nullptr);
    EXPECT_FALSE(f.scene->hints().personageHint()->getCanBeHit());
    EXPECT_EQ(stateOf(f.scene->hints().personageHint()), NameId("Disappear"));
}

TEST(GamePlayHintsTest, TheDarkeningTakesTheHoverAway) {
    HoverFixture f;
    GBuildingNode* mill = place(f.rig, "Mill");
    ASSERT_NE(mill, nullptr);
    f.rig.hover(mill);
    // Sets the node's own hover flag directly, so the darkening has something to take away.
    mill->setHover(true);
    ASSERT_TRUE(mill->isHovered());
    EXPECT_TRUE(f.rig.post<GEventHoleDarkeningEntered>(nullptr));
    EXPECT_FALSE(mill->isHovered());
}

TEST(GamePlayHintsTest, TheInventoryHintNamesTheItem) {
    HoverFixture f;
    BaseNode* hint = f.scene->hints().inventoryHint();
    ASSERT_NE(hint, nullptr);
    RefHandle<BaseNode> slot = makeRef<BaseNode>(ResourceKey());
    slot->setBounds(vector3d(40.0f, 40.0f, 0.0f));
    f.scene->hintLayer()->addChild(slot.get());
    slot->setPosition(vector3d(100.0f, 200.0f, 0.0f));
    slot->updateIfDirty();
    EXPECT_TRUE(f.rig.post<GEventInventoryItemHovered>(slot.get(), NameId("Mill")));
    auto* text = static_cast<TextNode*>(hint->findChild(NameId("Text"), 1));
    EXPECT_EQ(text->getText(), stringw(u"Mill"));
    EXPECT_EQ(stateOf(hint), NameId("Appear"));
    // To the right of the slot, a quarter of its height down.
    EXPECT_EQ(hint->getPosition().X, 140.0f);
    EXPECT_EQ(hint->getPosition().Y, 210.0f);
    // "Mill" is 40 wide; the text sits 8 right of the background.
    EXPECT_EQ(hint->findChild(NameId("Bg"), 1)->getBounds().X, 2.0f * 8.0f + 40.0f);
    EXPECT_TRUE(f.rig.post<GEventInventoryClicked>());
    EXPECT_EQ(stateOf(hint), NameId("Disappear"));
}

}  // namespace
}  // namespace game::test

namespace game::test {
namespace {

// Hints that were never bound (a HUD without "HintNode"), or whose level is
// gone, take every call without a window to show.
TEST(GamePlayHintsTest, HintsWithoutTheirWindowsDoNothing) {
    HoverFixture f;
    GOnRoadLocationNode* site = asOnRoadLocation(place(f.rig, "Site"));
    GBuildingNode* mill = place(f.rig, "Mill");
    ASSERT_TRUE(site && mill);
    RefHandle<BaseNode> slot = makeRef<BaseNode>(ResourceKey());
    RefHandle<GEventInventoryItemHovered> hovered = makeRef<GEventInventoryItemHovered>(slot.get(), NameId("Mill"));
    for (const bool withLevel : {false, true}) {
        SCOPED_TRACE(withLevel);
        GPlayHints hints;
        hints.bind(nullptr);
        if (withLevel) hints.setLevelScene(f.rig.level.get());
        hints.showLocationHint(site, false, nullptr);
        hints.showBuildingHint(mill, true);
        hints.showGameHint();
        hints.hideGameHint();
        hints.showPersonageHint(site, NameId("CharacterTroll1"));
        hints.choosePersonage(nullptr);
        hints.hidePersonageHint(nullptr);
        EXPECT_TRUE(hints.showInventoryHint(hovered.get()));
        hints.hideInventoryHint();
        EXPECT_EQ(hints.gameHint(), nullptr);
        EXPECT_EQ(hints.personageHintPlace(), nullptr);
        EXPECT_EQ(hints.personageChoicePlace(), nullptr);
    }
    // The scene's own hints were left alone.
    EXPECT_NE(stateOf(f.scene->hints().gameHint()), NameId("Appear"));
}

}  // namespace
}  // namespace game::test
