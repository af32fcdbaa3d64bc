// Links typed by a node kind: which nodes they accept, that they turn null
// when the node dies, and that they leave a node they no longer point to.
#include "engine/scene/typed_node_ref.h"

#include "tests/scene/node_fixtures.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

using test::FakeControl;
using test::makeNode;

// Answers for the text kind, as a text node does.
class FakeText : public BaseNode {
public:
    using BaseNode::BaseNode;
    bool isKindOf(u32 id) const override { return id == NodeTypeId::Text || id == NodeTypeId::Base; }

protected:
    ~FakeText() override = default;
};

using TextRef = TypedNodeRef<FakeText, NodeTypeId::Text>;
using ControlRef = TypedNodeRef<BaseNode, NodeTypeId::Control>;

TEST(TypedNodeRef, AcceptsOnlyNodesOfItsKind) {
    RefHandle<BaseNode> plain = makeNode();
    RefHandle<FakeText> text = makeNode<FakeText>();
    RefHandle<FakeControl> control = makeNode<FakeControl>();
    struct Case {
        BaseNode* node;
        bool base;
        bool text;
        bool control;
    };
    const Case cases[] = {
        {plain.get(), true, false, false},
        {text.get(), true, true, false},
        {control.get(), true, false, true},
        {nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        BaseNodeRef anyRef(c.node);
        TextRef textRef(c.node);
        ControlRef controlRef(c.node);
        EXPECT_EQ(anyRef.get() != nullptr, c.base);
        EXPECT_EQ(textRef.get() != nullptr, c.text);
        EXPECT_EQ(controlRef.get() != nullptr, c.control);
        if (c.text) {
            EXPECT_EQ(textRef.get(), text.get());
        }
    }
    // A node of another kind clears a link that held one.
    TextRef held(text.get());
    held = plain.get();
    EXPECT_FALSE(held);
}

TEST(TypedNodeRef, TurnsNullWhenTheNodeDiesAndLeavesNodesItNoLongerHolds) {
    RefHandle<FakeText> first = makeNode<FakeText>();
    RefHandle<FakeText> second = makeNode<FakeText>();
    TextRef ref(first.get());
    TextRef copy(ref);
    ref.set(first.get());  // the node already held: still registered once
    ref = second.get();
    EXPECT_EQ(ref.get(), second.get());

    // The first node dies: only the link still on it is cleared; the one
    // that moved on was unregistered and is left alone.
    first = nullptr;
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_EQ(ref.get(), second.get());

    {
        TextRef scoped(second.get());  // goes away before its node
    }
    second = nullptr;
    EXPECT_EQ(ref.get(), nullptr);
}

}  // namespace
}  // namespace kyr
