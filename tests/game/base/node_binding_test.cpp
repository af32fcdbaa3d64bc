// Binding tables against a small scene file: what is bound, what is left
// null, and the one warning per fault that names the file and the path.
#include "game/base/node_binding.h"

#include "engine/nodes/button_node.h"
#include "engine/nodes/text_node.h"
#include "game/base/game_names.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {
namespace {

// A panel with a button and a text, a second panel with a plain node, no
// "Missing" panel anywhere.
const char* const kBindScene = R"(<SceneNode Type="SceneNode">
  <SceneNode Type="SceneNode"><Properties><string Name="Name" Value="Scene"/></Properties>
    <SceneNode Type="SceneNode"><Properties><string Name="Name" Value="Panel"/></Properties>
      <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="Ok"/></Properties></SceneNode>
      <SceneNode Type="TextNode"><Properties><string Name="Name" Value="Label"/></Properties></SceneNode>
    </SceneNode>
    <SceneNode Type="SceneNode"><Properties><string Name="Name" Value="Deep"/></Properties>
      <SceneNode Type="SceneNode"><Properties><string Name="Name" Value="Inner"/></Properties>
        <SceneNode Type="SceneNode"><Properties><string Name="Name" Value="Far"/></Properties></SceneNode>
      </SceneNode>
    </SceneNode>
  </SceneNode>
</SceneNode>)";

// Copies out the lines of level 2 and above, in log order. Being copies, they stay valid after the
// log is cleared.
std::vector<std::string> warnings(const kyr::test::LogCapture& log) {
    std::vector<std::string> lines;
    for (const auto& entry : log.entries()) {
        if (entry.level >= 2) lines.push_back(entry.line);
    }
    return lines;
}

// Each test gets its own scene file, loaded into root, and starts with no fault recorded as
// already told.
class NodeBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The record of told faults outlives a single test; without the reset, a fault told
        // earlier would stay silent here and the line counts would come out short.
        resetNodeBindingWarnings();
        // Written before the start and loaded by the same path, which is the path the warnings are
        // expected to name.
        fixture.write("scenes/Bind.kscn", kBindScene);
        fixture.start();
        root = fixture.load<BaseNode>("scenes/Bind.kscn");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use root
        // without checking it.
        ASSERT_TRUE(root);
    }
    void TearDown() override { resetNodeBindingWarnings(); }

    NameId name(const char* text) const { return NameId(stringc(text)); }

    SceneFixture fixture;
    // Declared after the fixture and therefore released before it, as members are destroyed in
    // reverse order.
    RefHandle<BaseNode> root;
};

// Runs one binding per row and checks the slot, the returned count and the log together. An
// optional miss leaves the slot null but is neither counted nor logged, even when the node exists
// with the wrong class.
TEST_F(NodeBindingTest, BindsPresentNodesAndWarnsOncePerMissingRequiredNodeNamingFileAndPath) {
    struct Case {
        const char* label;
        std::vector<const char*> path;
        NodeNeed need;
        // A default NodeKind accepts a node of any class.
        NodeKind kind;
        bool bound;
        const char* warning;  // a fragment of the one line expected, or null
    };
    const std::vector<Case> cases = {
        {"present, any class", {"Scene", "Panel"}, NodeNeed::Required, NodeKind(), true, nullptr},
        {"present, its class", {"Scene", "Panel", "Ok"}, NodeNeed::Required, nodeKind<ButtonNode>(), true, nullptr},
        {"present, a base of its class", {"Scene", "Panel", "Ok"}, NodeNeed::Optional, nodeKind<ControlNode>(), true,
         nullptr},
        {"optional and missing", {"Scene", "Panel", "Cancel"}, NodeNeed::Optional, NodeKind(), false, nullptr},
        {"required and missing", {"Scene", "Panel", "Cancel"}, NodeNeed::Required, NodeKind(), false,
         "Scene file \"scenes/Bind.kscn\" has no node \"Scene/Panel/Cancel\""},
        {"required, its panel missing", {"Scene", "Missing", "Ok"}, NodeNeed::Required, NodeKind(), false,
         "has no node \"Scene/Missing\""},
        {"required, wrong class", {"Scene", "Panel", "Label"}, NodeNeed::Required, nodeKind<ButtonNode>(), false,
         "node \"Scene/Panel/Label\" is a TextNode, not a ButtonNode"},
        {"optional, wrong class", {"Scene", "Panel", "Ok"}, NodeNeed::Optional, nodeKind<TextNode>(), false, nullptr},
        {"a direct child only", {"Scene", "Far"}, NodeNeed::Optional, NodeKind(), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Keeps the rows independent: a fault told for one row must not silence a later one.
        resetNodeBindingWarnings();
        kyr::test::LogCapture log;
        BaseNode* slot = root.get();  // set to something, so that a miss must clear it
        // The binding writes through to slot, so slot has to outlive the bindNodes call. The path
        // starts empty and is filled step by step from the row.
        NodeBinding binding(slot, {}, c.need, c.kind);
        for (const char* step : c.path) binding.path.push_back(NodeStep(name(step)));
        const u32 missing = bindNodes(root.get(), std::span<const NodeBinding>(&binding, 1));
        EXPECT_EQ(slot != nullptr, c.bound);
        if (slot) {
            EXPECT_EQ(slot->getName(), name(c.path.back()));
        }
        // The whole condition before the question mark is tested first: a required button that
        // turns out to be a text gives 1, an optional miss gives 0.
        EXPECT_EQ(missing, !c.bound && c.need == NodeNeed::Required ? 1u : 0u);
        const std::vector<std::string> lines = warnings(log);
        if (c.warning) {
            // Stops the test unless there is exactly one line, as the next check reads lines[0].
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(c.warning), std::string::npos) << lines[0];
        } else {
            // The streamed lines[0] is evaluated only when the check fails, and then there is at
            // least one line to read.
            EXPECT_TRUE(lines.empty()) << lines[0];
        }
    }
}

// Fills raw, typed, weak and counted members from one table, and shows that the returned count and
// the number of warnings differ: the count is per required member, the warnings per fault.
TEST_F(NodeBindingTest, OneTableFillsEachKindOfMemberAndTellsEachFaultOnce) {
    BaseNode* panel = nullptr;
    WeakNodeRef ok;
    ButtonNode* okButton = nullptr;
    ButtonNode* labelAsButton = nullptr;
    RefHandle<BaseNode> far;
    BaseNode* first = nullptr;
    BaseNode* second = nullptr;
    BaseNode* optional = nullptr;
    // Kept as a lambda so that the identical table can run a second time over the same members.
    const auto bind = [&] {
        return bindNodes(root.get(),
                         {
                             {panel, {names::Scene(), name("Panel")}, NodeNeed::Required},
                             {ok, {names::Scene(), name("Panel"), name("Ok")}, NodeNeed::Required,
                              nodeKind<ButtonNode>()},
                             // A typed member takes its own class as the kind.
                             {okButton, {names::Scene(), name("Panel"), name("Ok")}, NodeNeed::Required},
                             {labelAsButton, {names::Scene(), name("Panel"), name("Label")}, NodeNeed::Required},
                             {far, {names::Scene(), NodeStep(name("Far"), 3)}, NodeNeed::Required},
                             // Two nodes inside one missing panel: one line.
                             {first, {names::Scene(), name("Gone"), name("First")}, NodeNeed::Required},
                             {second, {names::Scene(), name("Gone"), name("Second")}, NodeNeed::Required},
                             {optional, {names::Scene(), name("Gone"), name("Third")}, NodeNeed::Optional},
                         });
    };
    kyr::test::LogCapture log;
    // The three are labelAsButton, first and second; the optional member in the missing panel is
    // not counted.
    EXPECT_EQ(bind(), 3u);
    // findChild reaches Panel from root although Scene lies between them, whereas a plain path
    // step looks at direct children only.
    EXPECT_EQ(panel, root->findChild(name("Panel")));
    ASSERT_TRUE(ok);
    EXPECT_EQ(okButton, ok.get());
    EXPECT_EQ(labelAsButton, nullptr);
    // Far is three levels below Scene, through Deep and Inner, which the 3 in its step allows for.
    // With a plain step the same path finds nothing, as the previous test shows.
    ASSERT_TRUE(far);
    EXPECT_EQ(far->getName(), name("Far"));
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(optional, nullptr);
    const std::vector<std::string> lines = warnings(log);
    // Three misses give two lines, in table order: the wrong class, then the missing panel that
    // first and second share.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"Scene/Panel/Label\" is a TextNode, not a ButtonNode"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Scene file \"scenes/Bind.kscn\" has no node \"Scene/Gone\""), std::string::npos)
        << lines[1];

    // Binding again (a template change, a second copy) tells nothing new.
    log.clear();
    // The count is still 3 on the second pass; only the log is quiet, so callers can rely on the
    // returned value each time.
    EXPECT_EQ(bind(), 3u);
    EXPECT_TRUE(warnings(log).empty());
}

// Covers the starting points other than a scene's root: a node inside the scene, a tree built in
// code, and null.
TEST_F(NodeBindingTest, PathsFromAnInnerRootNameTheWholePathAndTreesMadeInCodeOrANullRootBindSilently) {
    BaseNode* inner = root->findChild(name("Inner"));
    ASSERT_NE(inner, nullptr);
    // The path starts at Scene; the unnamed outermost node adds no step to it.
    EXPECT_EQ(nodePathOf(inner), stringc("Scene/Deep/Inner"));
    EXPECT_EQ(sceneFileOf(inner), stringc("scenes/Bind.kscn"));

    kyr::test::LogCapture log;
    BaseNode* slot = inner;
    // The binding path is relative to inner, yet the warning must give the full path from Scene,
    // so that the node can be found in the file.
    EXPECT_EQ(bindNodes(inner, {{slot, {name("Near")}, NodeNeed::Required}}), 1u);
    EXPECT_EQ(slot, nullptr);
    ASSERT_EQ(warnings(log).size(), 1u);
    EXPECT_NE(warnings(log)[0].find("has no node \"Scene/Deep/Inner/Near\""), std::string::npos) << warnings(log)[0];

    // A tree made in code is no content: it binds, but tells nothing.
    log.clear();
    RefHandle<BaseNode> made = makeRef<BaseNode>(ResourceKey());
    // The second argument makes the new node a child of made, where the one-step path Part finds
    // it.
    RefHandle<BaseNode> part = makeRef<BaseNode>(ResourceKey(), made.get());
    part->setName(name("Part"));
    BaseNode* madePart = nullptr;
    // Lost is still counted as missing, so the result is 1 although nothing is logged.
    EXPECT_EQ(bindNodes(made.get(), {{madePart, {name("Part")}, NodeNeed::Required},
                                     {slot, {name("Lost")}, NodeNeed::Required}}),
              1u);
    EXPECT_EQ(madePart, part.get());
    EXPECT_TRUE(warnings(log).empty());

    log.clear();
    // Filled again because the earlier misses left it null, and the null root must be seen to
    // clear it.
    slot = inner;
    // Returns 0 even though a required member stays unbound, so a result of 0 does not prove that
    // the members are set when the root may be null.
    EXPECT_EQ(bindNodes(nullptr, {{slot, {name("Near")}, NodeNeed::Required}}), 0u);
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(warnings(log).empty());
}

}  // namespace
}  // namespace game::test
