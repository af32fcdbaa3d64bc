// The layout check's rules on small hand-made trees: each rule finds the
// fault it is for, names the node, and leaves alone what the scene file
// allows.
#include "engine/nodes/button_node.h"
#include "engine/nodes/sprite_node.h"
#include "engine/scene/scene_node.h"
#include "tests/game/layout/layout_rules.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::layout {
namespace {

// Positions are relative to the parent. The local handle is released on return, so the caller's
// pointer stays good only while the parent holds the node.
template <class T>
T* add(BaseNode* parent, const char* name, f32 x, f32 y, f32 w, f32 h) {
    RefHandle<T> node = makeRef<T>(ResourceKey(), parent);
    node->setName(NameId(name));
    node->setPosition(vector3d(x, y, 0.0f));
    node->setBounds(vector3d(w, h, 0.0f));
    return node.get();
}

// Gives each finding as "rule path", in the order check() reports them: text and screen findings
// during the walk, then panels, then overlaps. The tests compare whole lists, so an extra finding
// fails them just as a lost one does.
std::vector<std::string> rulesFound(BaseNode* root, const Box& screen, std::vector<Allowance> allowances = {}) {
    LayoutCheck check(screen, std::move(allowances));
    check.check(root);
    std::vector<std::string> found;
    for (const Finding& finding : check.findings()) found.push_back(finding.rule + " " + finding.node);
    return found;
}

const Box kScreen{0.0f, 0.0f, 1024.0f, 768.0f};

struct Case {
    const char* what;
    // A panel at (100, 100) 300 x 200 with a button in it; a second button.
    f32 buttonX, buttonW;
    // otherY is not the final position: the test adds 40 to it. 110 gives y 150, the first
    // button's own row.
    f32 otherX, otherY;
    // A picture's left edge and width (y 700, 40 high).
    f32 pictureX, pictureW;
    std::vector<std::string> expected;
};

TEST(LayoutRules, EachRuleFindsItsFaultAndNamesTheNode) {
    // The button past the edge ends at 320 + 120 = 440, beyond the panel's 400, but its middle,
    // 380, is still over the panel, which is how the panel is found. The overlapping pair shares x
    // 200 to 220, and the one walked first is named. The strips end at 1128, which spans the
    // screen, and at 996, which does not reach 1024.
    const Case cases[] = {
        {"all in place", 120, 100, 600, 100, 10, 100, {}},
        {"button past its panel's right edge", 320, 120, 600, 100, 10, 100, {"panel S/Button"}},
        {"buttons overlapping", 120, 100, 200, 110, 10, 100, {"overlap S/Button"}},
        {"picture cut at the screen's left", 120, 100, 600, 100, -20, 100, {"screen S/Picture"}},
        {"strip spanning the screen's width", 120, 100, 600, 100, -104, 1232, {}},
        {"strip short of the right edge", 120, 100, 600, 100, -104, 1100, {"screen S/Picture"}},
    };
    for (const Case& c : cases) {
        RefHandle<SceneNode> root = makeRef<SceneNode>(ResourceKey());
        root->setName(NameId("S"));
        root->setBounds(vector3d(1024.0f, 768.0f, 0.0f));
        add<SpriteNode>(root.get(), "Panel", 100, 100, 300, 200);
        add<ButtonNode>(root.get(), "Button", c.buttonX, 150, c.buttonW, 40);
        add<ButtonNode>(root.get(), "Other", c.otherX, c.otherY + 40, 100, 40);
        add<SpriteNode>(root.get(), "Picture", c.pictureX, 700, c.pictureW, 40);
        EXPECT_EQ(rulesFound(root.get(), kScreen), c.expected) << c.what;
    }
}

TEST(LayoutRules, ASceneFilesAllowanceHoldsForTheNodeAndItsSubtree) {
    kyr::test::TempDir dir;
    // The state's "Decoy" must not rename Layers; if it did, the path checked below would differ.
    dir.write("Scene.kscn", R"(<SceneNode Type="SceneNode">
  <Properties><string Name="Name" Value="S"/></Properties>
  <SceneNode Type="BaseNode">
    <Properties><string Name="Name" Value="Layers"/><string Name="LayoutAllows" Value="Outside"/></Properties>
    <States><State Name="Show"><StartAnimator Type="SetProps"><string Name="Name" Value="Decoy"/></StartAnimator></State></States>
    <SceneNode Type="SpriteNode"><Properties><string Name="Name" Value="Piece"/></Properties></SceneNode>
  </SceneNode>
  <SceneNode Type="ButtonNode">
    <Properties><string Name="Name" Value="Advisor"/><string Name="LayoutAllows" Value="Overlap Panel"/></Properties>
  </SceneNode>
</SceneNode>)");
    const std::vector<Allowance> allowances = readAllowances(dir.path() / "Scene.kscn", "Scene.kscn");
    // An allowance is stored at its node's closing tag, so Layers comes before Advisor; nodes
    // without the property add none.
    ASSERT_EQ(allowances.size(), 2u);
    EXPECT_EQ(allowances[0].path, (std::vector<std::string>{"S", "Layers"}));
    EXPECT_EQ(allowances[0].words, "Outside");
    EXPECT_EQ(allowances[1].path, (std::vector<std::string>{"S", "Advisor"}));

    // A live tree a little deeper than the file's: the file's root is
    // itself inside another scene.
    RefHandle<SceneNode> root = makeRef<SceneNode>(ResourceKey());
    root->setName(NameId("Outer"));
    RefHandle<SceneNode> scene = makeRef<SceneNode>(ResourceKey(), root.get());
    scene->setName(NameId("S"));
    // With empty bounds Layers is not checked itself, but the walk still goes on to its children.
    BaseNode* layers = add<BaseNode>(scene.get(), "Layers", 0, 0, 0, 0);
    add<SpriteNode>(layers, "Piece", -50, 0, 400, 100);
    // Same name and same cut at the left as the Piece above, but not under Layers, so the
    // allowance does not reach it.
    add<SpriteNode>(scene.get(), "Piece", -50, 300, 400, 100);
    add<ButtonNode>(scene.get(), "Advisor", 500, 500, 100, 100);
    // Shares 50 x 50 pixels with Advisor; the word on one of the two is enough to excuse the pair.
    add<ButtonNode>(scene.get(), "Button", 550, 550, 100, 100);
    EXPECT_EQ(rulesFound(root.get(), kScreen, allowances), (std::vector<std::string>{"screen Outer/S/Piece"}));
}

}  // namespace
}  // namespace game::layout
