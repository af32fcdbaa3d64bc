// The one-step animators (property values, state switches) in states and in
// their XML form, and template collections filling a control's template root.
#include "engine/scene/base_node.h"
#include "engine/scene/node_state.h"
#include "engine/scene/set_animators.h"
#include "engine/scene/template_collection_node.h"
#include "tests/scene/node_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr::test {
namespace {

using Lines = std::vector<std::string>;

// Reads a state from its XML text through the stock animators; the name is
// the scene reader's to give.
RefHandle<NodeState> readState(const char* name, const std::string& text) {
    RefHandle<XmlReader> reader = xmlReader(text);
    RefHandle<NodeState> state = makeRef<NodeState>(NameId(name));
    // Text without a State element yields a state with no animators, which the callers notice
    // through their checks on animator counts.
    if (!readToElement(*reader, u"State")) return state;
    TestAnimatorFactory factory;
    state->readXml(*reader, nullptr, &factory);
    return state;
}

TEST(SetProps, SetsItsValuesWhenTheStateStartsAndNeverEndsItByItself) {
    // The start animator hides the node and the run animator places it, so each leaves its own
    // visible trace. Missing names no property of the node and sits between two valid ones, to
    // show that it doesn't stop the values after it.
    RefHandle<NodeState> state = readState(
        "Show",
        "<State Name=\"Show\">"
        "<StartAnimator Type=\"SetProps\"><bool Name=\"Visible\" Value=\"false\"/></StartAnimator>"
        "<Animator Type=\"SetProps\" Name=\"place\">"
        "<vector3d Name=\"Position\" Value=\"5;6;7\"/><int Name=\"Missing\" Value=\"1\"/>"
        "<color Name=\"TintColor\" Value=\"0x80FFFFFF\"/></Animator>"
        "</State>");
    // Only the Animator element counts here; the StartAnimator is kept in a separate list.
    ASSERT_EQ(state->getRunAnimators().size(), 1u);
    RefHandle<TestScene> scene = makeNode<TestScene>("scene");
    RefHandle<BaseNode> node = makeNode("node", scene.get());
    RefHandle<EventLog> log = makeRef<EventLog>();
    node->addPreHandler(log.get());
    scene->attach();
    node->addState(state.get());
    auto* place = dynamic_cast<SetProps*>(state->getRunAnimators()[0].get());
    ASSERT_NE(place, nullptr);
    // The map has one slot per value in XML order: Position 0, Missing 1, TintColor 2. It is
    // checked after addState and before the state starts, so adding the state to a node is enough
    // to resolve the names.
    EXPECT_EQ(place->getIndexMap().size(), 3u);
    EXPECT_EQ(place->getIndexMap()[1], -1) << "a name the node lacks is never set";

    // Both animators must take effect inside this call, since the visibility and the position are
    // checked before the first tick.
    node->setState(NameId("Show"), nullptr, NameId());
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(node->getPosition(), vector3d(5, 6, 7));
    scene->tick(100);
    scene->tick(100);
    // After two ticks the log still holds just the start line, so the state goes on running
    // although its animator has nothing left to do. It takes stopState to end it, and the end is
    // then logged as interrupted.
    EXPECT_EQ(log->lines, (Lines{"76 Show"}));
    EXPECT_EQ(scene->timers->getClientCount(), 0u) << "it leaves the timer at its first tick";
    node->stopState(NameId("Show"), false);
    EXPECT_EQ(log->lines, (Lines{"76 Show", "77 Show interrupted"}));

    // Written back without a wrapper around the values.
    const std::string text = writtenXml([&](XmlWriter& w) { place->writeXml(w, u"Animator"); });
    // Cutting at the first line break leaves just the opening tag, which pins the attributes and
    // their order.
    EXPECT_EQ(text.substr(0, text.find('\n')), "<Animator Type=\"SetProps\" Name=\"place\">");
    EXPECT_EQ(text.find("Properties"), std::string::npos);
    RefHandle<XmlReader> reader = xmlReader(text);
    // readXml expects the reader to stand on the element already, so it is moved there first.
    ASSERT_TRUE(readToElement(*reader, u"Animator"));
    RefHandle<SetProps> back = makeRef<SetProps>();
    back->readXml(*reader, nullptr, u"Animator");
    // Missing is among the three, so a value the node couldn't take still survives writing and
    // reading. TintColor at index 2 shows that the order is kept as well.
    ASSERT_EQ(back->getProperties()->getCount(), 3u);
    EXPECT_STREQ(back->getProperties()->getName(2).c_str(), "TintColor");
}

TEST(SetStates, SwitchesChildrenOrNamedDescendants) {
    RefHandle<NodeState> state = readState(
        "Open",
        "<State Name=\"Open\">"
        "<StartAnimator Type=\"SetStates\">"
        "<State Name=\"Show\"/>"
        "<State Name=\"Glow\" Children=\" deep ;; missing;b \"/>"
        "<State Name=\"\" Children=\"a\"/>"
        "</StartAnimator>"
        "</State>");
    ASSERT_EQ(state->getStartAnimators().size(), 1u);
    auto* switcher = dynamic_cast<SetStates*>(state->getStartAnimators()[0].get());
    ASSERT_NE(switcher, nullptr);
    // Three entries are read and two stay. In the second, the list splits at semicolons, blanks
    // are trimmed and the empty piece between the two semicolons is dropped, leaving deep, missing
    // and b.
    ASSERT_EQ(switcher->getEntries().size(), 2u) << "an entry without a state name is dropped";
    const array<NameId>& names = switcher->getEntries()[1].children;
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0].str().c_str(), "deep");
    EXPECT_STREQ(names[1].str().c_str(), "missing");
    EXPECT_STREQ(names[2].str().c_str(), "b");

    RefHandle<TestScene> scene = makeNode<TestScene>("scene");
    RefHandle<BaseNode> node = makeNode("node", scene.get());
    RefHandle<BaseNode> a = makeNode("a", node.get());
    RefHandle<BaseNode> b = makeNode("b", node.get());
    // deep hangs below a, so it is a descendant of node but not a direct child. That separates an
    // entry without names, which reaches a and b, from one that names its targets.
    RefHandle<BaseNode> deep = makeNode("deep", a.get());
    RefHandle<EventLog> log = makeRef<EventLog>();
    node->addPreHandler(log.get());
    scene->attach();
    for (BaseNode* n : {a.get(), b.get(), deep.get()}) {
        RefHandle<NodeState> show = makeRef<NodeState>(NameId("Show"));
        n->addState(show.get());
        RefHandle<NodeState> glow = makeRef<NodeState>(NameId("Glow"));
        n->addState(glow.get());
    }
    node->addState(state.get());
    node->setState(NameId("Open"), nullptr, NameId());
    // The first entry switches a and b to Show between the 82 and 84 lines. The second switches
    // deep and b to Glow without such a pair. The log sits on node and gets no line for deep, so
    // its switch is proved by the state check below. The name missing is passed over silently, and
    // Open ends at once.
    EXPECT_EQ(log->lines, (Lines{"76 Open", "82 node:Show", "80 a:Show", "80 b:Show", "84 node:Show",
                                 "80 b:Glow", "77 Open"}));
    EXPECT_EQ(a->getCurrentState(), a->getState(NameId("Show")));
    // Entries run in order, so b, which both of them reach, ends in the state of the later one.
    EXPECT_EQ(b->getCurrentState(), b->getState(NameId("Glow")));
    EXPECT_EQ(deep->getCurrentState(), deep->getState(NameId("Glow")));

    const std::string text = writtenXml([&](XmlWriter& w) { switcher->writeXml(w, u"StartAnimator"); });
    // An entry that addresses the children is written with an empty Children attribute, which must
    // read back as an empty list and not as one empty name.
    EXPECT_NE(text.find("<State Name=\"Show\" Children=\"\" />"), std::string::npos);
    EXPECT_NE(text.find("<State Name=\"Glow\" Children=\"deep;missing;b\" />"), std::string::npos);
    RefHandle<XmlReader> reader = xmlReader(text);
    ASSERT_TRUE(readToElement(*reader, u"StartAnimator"));
    RefHandle<SetStates> back = makeRef<SetStates>();
    back->readXml(*reader, nullptr, u"StartAnimator");
    ASSERT_EQ(back->getEntries().size(), 2u);
    EXPECT_TRUE(back->getEntries()[0].children.empty());
    EXPECT_EQ(back->getEntries()[1].children.size(), 3u);
    // clone returns a handle to Base, so the cast also checks that the copy kept its type.
    RefHandle<Base> copy = back->clone();
    EXPECT_EQ(dynamic_cast<SetStates*>(copy.get())->getEntries().size(), 2u);
}

// A collection with two templates named "Button" and one named "Panel".
RefHandle<TemplateCollectionNode> makeCollection() {
    RefHandle<TemplateCollectionNode> collection = makeNode<TemplateCollectionNode>("templates");
    RefHandle<BaseNode> first = makeNode("Button", collection.get());
    first->setBounds({120, 40, 0});
    // A position other than zero, so that the test filling a root can tell that it isn't copied.
    first->setPosition({7, 7, 7});
    RefHandle<BaseNode> label = makeNode("Label", first.get());
    // The default state hides the label. A copy that turns invisible has therefore really entered
    // its state, and wasn't merely cloned.
    label->setDefaultState(NameId("Show"));
    RefHandle<NodeState> show = makeRef<NodeState>(NameId("Show"));
    show->addStartAnimator(setVisible(false).get());
    label->addState(show.get());
    RefHandle<NodeState> press = makeRef<NodeState>(NameId("Press"));
    first->addState(press.get());
    RefHandle<BaseNode> second = makeNode("Button", collection.get());
    // Bounds unlike those of the first Button tell which of the two was registered.
    second->setBounds({1, 1, 0});
    RefHandle<BaseNode> panel = makeNode("Panel", collection.get());
    // The tree is built by hand, so the step that registers the templates has to be called here.
    collection->afterLoad();
    return collection;
}

TEST(TemplateCollection, RegistersTheFirstTemplateOfEachName) {
    RefHandle<TemplateCollectionNode> collection = makeCollection();
    EXPECT_EQ(collection->getContentFlags(), kContentFlagShared);
    EXPECT_EQ(collection->typeId(), NodeTypeId::TemplateCollection);
    EXPECT_TRUE(collection->isKindOf(NodeTypeId::Base));
    BaseNode* button = collection->findTemplate(NameId("Button"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button, collection->getChildren()[0]);
    // The local handles in makeCollection are gone by now, so only lasting owners are counted.
    EXPECT_EQ(button->getReferenceCount(), 2) << "the parent and the registry";
    EXPECT_EQ(collection->findTemplate(NameId("Nothing")), nullptr);
    collection->afterLoad();
    EXPECT_EQ(button->getReferenceCount(), 2) << "registering again adds nothing";

    // afterLoad isn't called on the copy, yet it finds its templates: cloning registers the copy's
    // own nodes, not those of the source.
    RefHandle<BaseNode> copy = collection->clone(nullptr);
    auto* copied = dynamic_cast<TemplateCollectionNode*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getContentFlags(), kContentFlagShared);
    BaseNode* copiedButton = copied->findTemplate(NameId("Button"));
    ASSERT_NE(copiedButton, nullptr);
    EXPECT_NE(copiedButton, button);
    EXPECT_EQ(copiedButton->getBounds(), vector3d(120, 40, 0));
}

TEST(TemplateCollection, FillsATemplateRootWithCopies) {
    RefHandle<TemplateCollectionNode> collection = makeCollection();
    RefHandle<TestScene> scene = makeNode<TestScene>("scene");
    RefHandle<BaseNode> control = makeNode("control", scene.get());
    scene->attach();
    RefHandle<BaseNode> root = makeNode("TemplateRoot");
    root->setTemplateRoot(true);
    control->addChild(root.get());
    // The old child and the old state are there to be replaced. The handle keeps the child alive
    // after its removal, so its parent can be checked at the end.
    RefHandle<BaseNode> leftover = makeNode("old", root.get());
    RefHandle<NodeState> oldState = makeRef<NodeState>(NameId("Old"));
    root->addState(oldState.get());

    // The second pass starts from a filled root and must give the same result, so applying
    // replaces the content and doesn't add to it.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_TRUE(TemplateCollectionNode::applyTemplateTo(NameId("Button"), root.get(), collection.get()));
        ASSERT_EQ(root->getChildren().size(), 1u) << "one copy, however often applied";
        BaseNode* label = root->getChildren()[0];
        EXPECT_EQ(label->getName(), NameId("Label"));
        // The template's own label has to stay in the collection; the root gets a different node.
        EXPECT_NE(label, collection->findTemplate(NameId("Button"))->getChildren()[0]);
        EXPECT_FALSE(label->isVisible()) << "the copy entered its default state in the scene";
        EXPECT_NE(root->getState(NameId("Press")), nullptr);
        EXPECT_EQ(root->getState(NameId("Old")), nullptr);
        EXPECT_EQ(root->getBounds(), vector3d(120, 40, 0));
        EXPECT_EQ(root->getPosition(), vector3d(0, 0, 0)) << "only children, states and bounds are copied";
    }
    EXPECT_EQ(leftover->getParent(), nullptr);

    // An empty name is a valid request that clears the root and reports success.
    EXPECT_TRUE(TemplateCollectionNode::applyTemplateTo(NameId(), root.get(), collection.get()));
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_TRUE(root->getStates().empty());
    // Filled again first, so that the empty root after the next call proves that an unknown name
    // clears the old content even though it returns false.
    EXPECT_TRUE(TemplateCollectionNode::applyTemplateTo(NameId("Button"), root.get(), collection.get()));
    EXPECT_FALSE(TemplateCollectionNode::applyTemplateTo(NameId("Missing"), root.get(), collection.get()));
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_FALSE(TemplateCollectionNode::applyTemplateTo(NameId("Button"), nullptr, collection.get()));
    EXPECT_FALSE(TemplateCollectionNode::applyTemplateTo(NameId("Button"), root.get(), nullptr));
    // The reference addChild took is the control's.
    root->drop();
}

}  // namespace
}  // namespace kyr::test
