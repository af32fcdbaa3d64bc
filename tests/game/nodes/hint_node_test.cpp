// The cost hint on its template: the order and layout of the item rows
// (characters first, stock resources in columns of two), the amount texts,
// the deficit-only form and the stock checks, the captions and the spoken
// line, and the placement above or below the target within the area.
#include "game/app/game_app.h"
#include "game/base/game_names.h"
#include "tests/game/nodes/hint_content.h"

#include <cmath>
#include <limits>
#include <string>

namespace game::test {
namespace {

std::string utf8(const stringw& text) {
    std::string out;
    for (u32 i = 0; i < text.size(); ++i) out += static_cast<char>(text[i]);
    return out;
}

std::string stateOf(const BaseNode* node) {
    return node && node->getCurrentState() ? node->getCurrentState()->getName().c_str() : "-";
}

// The names the item order follows, in the order they are first interned.
struct Names {
    NameId axe{"Axe"};
    NameId worker{"Worker1"};
    NameId gold{"Gold"};
    NameId stone{"Stone"};
    NameId food{"Food"};
    NameId materials{"Materials"};
};

// Interns the names before any test of this program can, so that the item
// order these tests expect holds whichever test runs first.
class NameOrder : public ::testing::Environment {
public:
    void SetUp() override { Names names; }
};
const ::testing::Environment* const kNameOrder = ::testing::AddGlobalTestEnvironment(new NameOrder);

class HintNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeHintContent(rig_.dir);
        ASSERT_TRUE(rig_.start());
        ASSERT_TRUE(rig_.useTemplates("templates.kscn"));
        scene_ = rig_.enter("hint.kscn");
        ASSERT_TRUE(scene_);
        hint_ = static_cast<GHintNode*>(childPath(scene_.get(), {"HintNode", "GameHint"}));
        ASSERT_NE(hint_, nullptr);
        ASSERT_TRUE(hint_->isKindOf(GameTypeId::HintNode));
        ASSERT_NE(hint_->getBuildRow(), nullptr);
        ASSERT_NE(hint_->getArrow(), nullptr);
        thousandsDelimiter = u',';
        level_.workers[n_.worker] = 3;
        level_.workerKinds.insert(n_.worker.getId());
        level_.characterKinds.insert(n_.worker.getId());
        hint_->setLevelScene(&level_);
    }

    static map<NameId, s32> amounts(std::initializer_list<std::pair<NameId, s32>> entries) {
        map<NameId, s32> m;
        for (const auto& [name, n] : entries) m[name] = n;
        return m;
    }

    // The created item of a resource in a row, with its text.
    ControlNode* item(BaseNode* row, NameId resource) const {
        auto it = hint_->getItems().find(resource);
        if (it.atEnd()) return nullptr;
        ControlNode* node = it->value.item.get();
        return node && node->getParent() == childPath(row, {"ItemsBg"}) ? node : nullptr;
    }
    // The state the item's icon shows.
    static std::string lookOf(ControlNode* item) {
        return item ? stateOf(item->getTemplateRoot()->findChild(NameId("Bg"), 1)) : "no item";
    }
    static TextNode* amountOf(ControlNode* item) { return static_cast<TextNode*>(childPath(item, {"Text"})); }
    static vector2d at(const BaseNode* node) { return vector2d(node->getPosition().X, node->getPosition().Y); }

    Names n_;
    NodesRig rig_;
    RefHandle<SceneNode> scene_;
    GHintNode* hint_ = nullptr;
    FakeLevel level_;
};

TEST_F(HintNodeTest, CostRowPutsAvailableCharactersFirstAndStockResourcesInColumnsOfTwo) {
    level_.stock[n_.gold] = 2000;
    level_.stock[n_.food] = 10;
    const map<NameId, s32> cost = amounts(
        {{n_.worker, 2}, {n_.gold, 1500}, {n_.stone, 5}, {n_.food, 3}, {n_.axe, 1}, {n_.materials, 0}});
    ASSERT_TRUE(hint_->showBuildAndProduce(cost, {}, {}, stringw(), stringw(), false));

    BaseNode* build = hint_->getBuildRow();
    BaseNode* itemsBg = childPath(build, {"ItemsBg"});
    ASSERT_NE(itemsBg, nullptr);
    // The prototype stays first and hidden; Materials (0) gets no item.
    ASSERT_EQ(itemsBg->getChildren().size(), 6u);
    EXPECT_FALSE(itemsBg->getChildren()[0]->isVisible());
    const NameId order[] = {n_.worker, n_.axe, n_.gold, n_.stone, n_.food};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(itemsBg->getChildren()[i + 1], item(build, order[i])) << i;
    EXPECT_TRUE(hint_->getItems().find(n_.materials).atEnd());

    struct Expected {
        NameId resource;
        vector2d position;
        const char* text;  // "" when the amount is hidden
        const char* state;
    };
    // Row height 60, first x 8 (the nine-grid's left border). Two workers
    // show "2"; one axe its icon alone; 1500 gold is grouped; gold and stone
    // share a column centred on the wider icon, the first at y 10, the
    // second at 60 - 10 - 24; food starts the next column.
    const Expected expected[] = {
        {n_.worker, {8, 10}, "2", "Enabled"},    {n_.axe, {59, 20}, "", "Disabled"},
        {n_.gold, {89, 10}, "1,500", "Enabled"}, {n_.stone, {91, 26}, "5", "Disabled"},
        {n_.food, {158, 18}, "3", "Enabled"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.resource.str().c_str());
        ControlNode* node = item(build, e.resource);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(at(node), e.position);
        TextNode* text = amountOf(node);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->isVisible() ? utf8(text->getText()) : std::string(), e.text);
        EXPECT_EQ(lookOf(node), e.state);
        EXPECT_EQ(hint_->getItems().find(e.resource)->value.state, NameId(e.state));
    }
    // The amount sits 5 right of its icon, centred on it.
    EXPECT_EQ(at(amountOf(item(build, n_.worker))), vector2d(35, 15));
    // 203 - 10 + the right border 6; the row alone is as wide as its frame.
    EXPECT_EQ(itemsBg->getBounds().X, 199.0f);
    EXPECT_EQ(build->getBounds().X, 199.0f);
    EXPECT_EQ(build->getBounds().Y, 60.0f);
    EXPECT_TRUE(build->isVisible());
    EXPECT_FALSE(hint_->getEqual()->isVisible());
    EXPECT_FALSE(hint_->getProduceRow()->isVisible());
    // A 40-high icon makes the hint big.
    EXPECT_EQ(stateOf(build), "Big");
}

TEST_F(HintNodeTest, AThirdStockResourceStartsAColumnAndTwoSmallIconsKeepTheHintSmall) {
    level_.stock[n_.gold] = 1;
    const map<NameId, s32> cost = amounts({{n_.gold, 1}, {n_.stone, 5}, {n_.food, 1}});
    ASSERT_TRUE(hint_->showBuildAndProduce(cost, {}, {}, stringw(), stringw(), false));
    BaseNode* build = hint_->getBuildRow();
    // One gold still shows its number.
    EXPECT_EQ(utf8(amountOf(item(build, n_.gold))->getText()), "1");
    EXPECT_EQ(at(item(build, n_.gold)), vector2d(8, 10));
    EXPECT_EQ(at(item(build, n_.stone)), vector2d(10, 26));
    // x = 8 + 24 + 10 + 11 after gold; stone's column adds nothing.
    EXPECT_EQ(at(item(build, n_.food)), vector2d(53, 18));
    // Three stock resources make it big even with small icons.
    EXPECT_EQ(stateOf(build), "Big");

    ASSERT_TRUE(hint_->showBuildAndProduce(amounts({{n_.gold, 1}, {n_.axe, 2}}), {}, {}, stringw(), stringw(),
                                           false));
    EXPECT_EQ(stateOf(build), "Small");
}

TEST_F(HintNodeTest, DeficitOnlyShowsNegativeShortfallsThenItemStatesFollowTheFullCost) {
    level_.workers[n_.worker] = 1;
    level_.stock[n_.gold] = 100;
    level_.stock[n_.stone] = 0;
    const map<NameId, s32> cost = amounts({{n_.worker, 2}, {n_.gold, 150}, {n_.food, 0}});
    ASSERT_TRUE(hint_->showBuildAndProduce(cost, {}, {}, stringw(u"Cost"), stringw(u"Below"), true));
    BaseNode* build = hint_->getBuildRow();
    EXPECT_FALSE(hint_->getUpperText()->isVisible());
    EXPECT_FALSE(hint_->getLowerText()->isVisible());
    ControlNode* worker = item(build, n_.worker);
    ControlNode* gold = item(build, n_.gold);
    ASSERT_NE(worker, nullptr);
    ASSERT_NE(gold, nullptr);
    EXPECT_FALSE(amountOf(worker)->isVisible());
    EXPECT_EQ(utf8(amountOf(gold)->getText()), "-50");
    EXPECT_EQ(lookOf(worker), "Enabled");
    EXPECT_EQ(lookOf(gold), "Enabled");

    hint_->updateItemStates();
    EXPECT_EQ(lookOf(worker), "Disabled");
    EXPECT_EQ(lookOf(gold), "Disabled");
    // The office has a worker, so only the gold is missing.
    const map<NameId, s32> deficit = hint_->getDeficit();
    EXPECT_EQ(deficit.size(), 1u);
    EXPECT_EQ(deficit.find(n_.gold)->value, 50);

    // Enough of everything: nothing to show, and the hint stays as it was.
    level_.workers[n_.worker] = 5;
    level_.stock[n_.gold] = 500;
    EXPECT_FALSE(hint_->showBuildAndProduce(amounts({{n_.gold, 150}}), {}, {}, stringw(), stringw(), true));
    EXPECT_EQ(hint_->getCost().size(), 3u);
    EXPECT_EQ(item(build, n_.gold), gold);
    EXPECT_TRUE(hint_->getDeficit().size() == 0);

    // A hint faded below alpha 10 leaves its items alone.
    hint_->setTintColor(color(9, 255, 255, 255));
    level_.stock[n_.gold] = 0;
    hint_->updateItemStates();
    EXPECT_EQ(lookOf(gold), "Disabled");
    level_.stock[n_.gold] = 500;
    hint_->updateItemStates();
    EXPECT_EQ(lookOf(gold), "Disabled");
    hint_->setTintColor(color(255, 255, 255, 255));
    hint_->updateItemStates();
    EXPECT_EQ(lookOf(gold), "Enabled");
}

TEST_F(HintNodeTest, ProduceRowShowsLimitsAndTheRowsFollowEachOther) {
    level_.stock[n_.gold] = 50;
    ASSERT_TRUE(hint_->showBuildAndProduce(amounts({{n_.gold, 10}}), amounts({{n_.axe, 3}, {n_.food, 7}}),
                                           amounts({{n_.axe, 5}, {n_.food, 7}}), stringw(), stringw(), false));
    BaseNode* build = hint_->getBuildRow();
    BaseNode* produce = hint_->getProduceRow();
    BaseNode* equal = hint_->getEqual();
    EXPECT_EQ(utf8(amountOf(item(produce, n_.axe))->getText()), "3/5");
    // An amount at its limit shows alone.
    EXPECT_EQ(utf8(amountOf(item(produce, n_.food))->getText()), "7");
    EXPECT_EQ(lookOf(item(produce, n_.axe)), "Produce");
    // Gold: x 8 + 24 + 10 + 17; the frame 59 - 10 + 6; a row that is not
    // alone leaves out its inner border.
    EXPECT_EQ(childPath(build, {"ItemsBg"})->getBounds().X, 55.0f);
    EXPECT_EQ(build->getBounds().X, 47.0f);
    EXPECT_EQ(childPath(produce, {"ItemsBg"})->getPosition().X, -8.0f);
    EXPECT_TRUE(equal->isVisible());
    EXPECT_EQ(at(build), vector2d(0, 0));
    EXPECT_EQ(at(equal), vector2d(47, 0));
    EXPECT_EQ(at(produce), vector2d(67, 0));

    // Without a cost the row layout starts with the equals sign.
    ASSERT_TRUE(
        hint_->showBuildAndProduce({}, amounts({{n_.axe, 3}}), {}, stringw(), stringw(), false));
    EXPECT_FALSE(build->isVisible());
    EXPECT_TRUE(equal->isVisible());
    EXPECT_EQ(at(equal), vector2d(0, 0));
    EXPECT_EQ(at(produce), vector2d(20, 0));
    EXPECT_EQ(childPath(produce, {"ItemsBg"})->getPosition().X, 0.0f);
}

TEST_F(HintNodeTest, CaptionsSizeTheirFrameAndWidenNarrowerRows) {
    level_.stock[n_.gold] = 50;
    // 26 characters: 156 + the borders 6 + 6.
    const stringw wide(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    ASSERT_TRUE(hint_->showBuildAndProduce(amounts({{n_.gold, 10}}), {}, {}, wide, stringw(u"Go"), false));
    BaseNode* upper = hint_->getUpperText();
    BaseNode* lower = hint_->getLowerText();
    ASSERT_TRUE(upper->isVisible());
    EXPECT_EQ(upper->getBounds().X, 168.0f);
    // 10 high text + 4 + 4, less 6 for an upper and 8 for a lower caption.
    EXPECT_EQ(upper->getBounds().Y, 12.0f);
    EXPECT_EQ(lower->getBounds().X, 24.0f);
    EXPECT_EQ(lower->getBounds().Y, 10.0f);
    EXPECT_EQ(at(childPath(upper, {"Text"})), vector2d(6, 4));
    // The single gold row (55 wide, inner borders 8 + 6 left out: 41)
    // grows by 168 - 41 and spreads its one column.
    BaseNode* build = hint_->getBuildRow();
    EXPECT_EQ(childPath(build, {"ItemsBg"})->getBounds().X, 182.0f);
    EXPECT_EQ(build->getBounds().X, 182.0f);
    // The column, 24 + its text 12, in 182 - (8 + 6): (168 - 36) / 2 past 8.
    EXPECT_EQ(at(item(build, n_.gold)), vector2d(74, 18));
    // The rows go under the upper caption.
    EXPECT_EQ(at(build), vector2d(0, 12));
}

TEST_F(HintNodeTest, SpreadingCountsAndPlacesTheSameColumns) {
    // A left border of 4 puts the first item 4 from the frame's edge: it
    // starts a column in the count and in the placing alike, so it moves to
    // the first gap rather than to 0.
    auto* itemsBg = static_cast<NineGridSpriteNode*>(childPath(hint_->getBuildRow(), {"ItemsBg"}));
    itemsBg->setTopLeftDelta(vector2d(4, 8));
    level_.stock[n_.gold] = 50;
    level_.stock[n_.food] = 50;
    const stringw wide(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    ASSERT_TRUE(hint_->showBuildAndProduce(amounts({{n_.axe, 1}, {n_.gold, 10}, {n_.food, 5}}), {}, {}, wide,
                                           stringw(), false));
    BaseNode* build = hint_->getBuildRow();
    // Axe at 4 (20 wide), then gold and food sharing a column at 34: a
    // frame of 81, 71 without its inner borders, widened by 168 - 71 to the
    // caption. Two columns (20, and 24 with gold's text 12) leave
    // (178 - 4 - 6 - 56) / 3 around them.
    EXPECT_EQ(childPath(build, {"ItemsBg"})->getBounds().X, 178.0f);
    const f32 gap = (178.0f - 10.0f - 56.0f) / 3.0f;
    EXPECT_EQ(at(item(build, n_.axe)).X, std::floor(4.0f + gap + 0.5f));
    const f32 second = 4.0f + gap + 20.0f + gap;
    EXPECT_EQ(at(item(build, n_.gold)).X, std::floor(second + 0.5f));
    EXPECT_EQ(at(item(build, n_.food)).X, std::floor(second + 0.5f));
}

TEST_F(HintNodeTest, LongSpokenLineBreaksAtTheSpaceNearestItsMiddle) {
    const std::string a(40, 'a'), b(20, 'b'), c(30, 'c');
    const std::string line = a + " " + b + " " + c;
    ASSERT_TRUE(hint_->showTextAndItems(stringw(u"Cost"), stringw(line.c_str())));
    BaseNode* build = hint_->getBuildRow();
    auto* replica = static_cast<TextNode*>(childPath(build, {"Replica"}));
    ASSERT_NE(replica, nullptr);
    EXPECT_TRUE(replica->isVisible());
    // The middle is 46: the space at 40 is nearer than the one at 61.
    EXPECT_EQ(utf8(replica->getText()), a + "\n " + b + " " + c);
    EXPECT_EQ(stateOf(replica), "Multiline");
    EXPECT_EQ(replica->getLineCount(), 2u);
    // The second line's leading space takes no width once laid out.
    EXPECT_EQ(replica->getWidestLine(), 306.0f);
    EXPECT_EQ(replica->getBounds().X, 306.0f);
    // Twice the line's inset (12) around it.
    EXPECT_EQ(childPath(build, {"ItemsBg"})->getBounds().X, 330.0f);
    EXPECT_EQ(build->getBounds().X, 330.0f);
    EXPECT_FALSE(hint_->getEqual()->isVisible());
    EXPECT_FALSE(hint_->getProduceRow()->isVisible());
    EXPECT_FALSE(hint_->getLowerText()->isVisible());
    EXPECT_EQ(hint_->getItems().size(), 0u);

    // Without spaces the line breaks at its middle; a short one stays one
    // line.
    const std::string solid(70, 'x');
    ASSERT_TRUE(hint_->showTextAndItems(stringw(u"Cost"), stringw(solid.c_str())));
    EXPECT_EQ(utf8(replica->getText()), std::string(35, 'x') + "\n" + std::string(35, 'x'));
    ASSERT_TRUE(hint_->showTextAndItems(stringw(u"Cost"), stringw(u"Short one")));
    EXPECT_EQ(utf8(replica->getText()), "Short one");
    EXPECT_EQ(stateOf(replica), "Singleline");
}

TEST_F(HintNodeTest, SingleCaptionHidesEverythingElse) {
    ASSERT_TRUE(hint_->showSingleText(stringw(u"Hello")));
    EXPECT_TRUE(hint_->getUpperText()->isVisible());
    // No adjustment for a single caption.
    EXPECT_EQ(hint_->getUpperText()->getBounds().Y, 18.0f);
    for (BaseNode* part : {hint_->getLowerText(), hint_->getEqual(), hint_->getProduceRow(), hint_->getBuildRow()}) {
        EXPECT_FALSE(part->isVisible());
    }
}

TEST_F(HintNodeTest, WithoutALevelOrAnOfficeNothingIsShown) {
    level_.office = false;
    EXPECT_FALSE(hint_->showBuildAndProduce(amounts({{n_.gold, 1}}), {}, {}, stringw(), stringw(), false));
    EXPECT_EQ(hint_->getDeficit().size(), 0u);
    hint_->setLevelScene(nullptr);
    EXPECT_FALSE(hint_->showTextAndItems(stringw(u"A"), stringw(u"B")));
}

// The placement of a gold hint: 55 wide, 68 high (the 60-high row and the
// 8-high arrow), against targets 40 x 30.
class HintPlacementTest : public HintNodeTest {
protected:
    void SetUp() override {
        HintNodeTest::SetUp();
        level_.stock[n_.gold] = 50;
        ASSERT_TRUE(hint_->showBuildAndProduce(amounts({{n_.gold, 10}}), {}, {}, stringw(), stringw(), false));
        target_ = childPath(scene_.get(), {"Target"});
        area_ = childPath(scene_.get(), {"HintNode"});
        menu_ = childPath(scene_.get(), {"MenuButton"});
        ASSERT_NE(target_, nullptr);
        ASSERT_NE(static_cast<ControlNode*>(menu_)->getTemplateRoot(), nullptr);
    }

    void placeAt(f32 x, f32 y, f32 scaleX = 1.0f, bool avoid = false) {
        target_->setPosition(vector3d(x, y, 0.0f));
        target_->setScale(vector3d(scaleX, 1.0f, 1.0f));
        target_->updateWorldTransform();
        hint_->placeNearTarget(target_, target_->getBounds(), area_, avoid ? menu_ : nullptr, true);
    }

    BaseNode* target_ = nullptr;
    BaseNode* area_ = nullptr;
    BaseNode* menu_ = nullptr;
};

TEST_F(HintPlacementTest, AboveCentredBelowAtTheTopAndClampedAtTheEdges) {
    struct Case {
        const char* name;
        f32 x, y, scaleX;
        bool avoid;
        vector2d hint, arrow;
        const char* state;
    };
    const Case cases[] = {
        // Centred above: 400 + 20 - 27.5, 300 - 68; the arrow under the
        // hint's middle at its bottom.
        {"above", 400, 300, 1, false, {393, 232}, {20, 60}, "HintUp"},
        // Too near the top: under the target and its arrow.
        {"below", 400, 50, 1, false, {393, 88}, {20, -8}, "HintDown"},
        // Past the left edge: at 0, the arrow still under the target.
        {"left edge", 0, 300, 1, false, {0, 232}, {12, 60}, "HintUp"},
        // Past the area's right edge (800).
        {"right edge", 780, 300, 1, false, {745, 232}, {47, 60}, "HintUp"},
        // Mirrored: measured from one width to the left.
        {"mirrored", 400, 300, -1, false, {353, 232}, {20, 60}, "HintUp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        placeAt(c.x, c.y, c.scaleX, c.avoid);
        EXPECT_EQ(at(hint_), c.hint);
        EXPECT_EQ(at(hint_->getArrow()), c.arrow);
        EXPECT_TRUE(hint_->getArrow()->isVisible());
        EXPECT_EQ(stateOf(hint_->getBuildRow()), c.state);
        EXPECT_EQ(hint_->getBounds().X, 55.0f);
        EXPECT_EQ(hint_->getBounds().Y, 68.0f);
    }
}

TEST_F(HintPlacementTest, AHintAboveThatWouldReachTheAvoidedControlGoesBelow) {
    // The menu button's template is 80 high: from y 150 it ends at 230,
    // above the hint's top at 232.
    menu_->setPosition(vector3d(350, 150, 0));
    placeAt(400, 300, 1, true);
    EXPECT_EQ(stateOf(hint_->getBuildRow()), "HintUp");
    menu_->setPosition(vector3d(350, 170, 0));
    placeAt(400, 300, 1, true);
    EXPECT_EQ(stateOf(hint_->getBuildRow()), "HintDown");
    EXPECT_EQ(at(hint_), vector2d(393, 338));
    // Left of the hint's right edge only: a button further right is no
    // obstacle.
    menu_->setPosition(vector3d(460, 170, 0));
    placeAt(400, 300, 1, true);
    EXPECT_EQ(stateOf(hint_->getBuildRow()), "HintUp");
}

}  // namespace
}  // namespace game::test

namespace game::test {
namespace {

// A stock at the 32-bit ends against a cost: the shortfall and the deficit
// saturate instead of overflowing (a start gold of -2^31 and a click on a
// building).
TEST_F(HintNodeTest, StockAtTheEndsGivesSaturatedShortfallsAndDeficits) {
    struct Case {
        s32 stock;
        s32 cost;
        s32 deficit;
    };
    const Case cases[] = {
        {std::numeric_limits<s32>::min(), 150, std::numeric_limits<s32>::max()},
        {std::numeric_limits<s32>::min(), std::numeric_limits<s32>::max(), std::numeric_limits<s32>::max()},
        {-1, std::numeric_limits<s32>::max(), std::numeric_limits<s32>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stock << " against " << c.cost);
        level_.stock[n_.gold] = c.stock;
        ASSERT_TRUE(hint_->showBuildAndProduce(amounts({{n_.gold, c.cost}}), {}, {}, stringw(u"Cost"), stringw(), true));
        const map<NameId, s32> deficit = hint_->getDeficit();
        ASSERT_EQ(deficit.size(), 1u);
        EXPECT_EQ(deficit.find(n_.gold)->value, c.deficit);
        ControlNode* gold = item(hint_->getBuildRow(), n_.gold);
        ASSERT_NE(gold, nullptr);
        EXPECT_EQ(utf8(amountOf(gold)->getText()).substr(0, 1), "-");
    }
}

}  // namespace
}  // namespace game::test
