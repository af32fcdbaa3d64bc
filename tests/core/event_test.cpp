// Event receivers: route modes over a small tree, category masks, pre- and
// post-handler chains, event maps with inheritance, and handlers that change
// lists and trees while an event is on its way.
#include "engine/core/engine_events.h"
#include "engine/core/event.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kyr {
namespace {

using Journal = std::vector<std::string>;

// A tree node that records every event its map hands it. The map sends 44
// (language changed) and 26 (mouse move) to `onProbe`.
class TestNode : public EventReceiver {
public:
    TestNode(std::string nodeName, Journal& journal, u32 mask = EventCategory::Scene | EventCategory::Mouse)
        : EventReceiver(mask), name(std::move(nodeName)), journal_(journal) {}
    ~TestNode() override {
        for (auto& child : children) child->parent = nullptr;
    }

    static const EventMap& getEventMap() {
        static const EventMap eventMap =
            extendEventMap(EventReceiver::getEventMap(), {
                                                             {EventId::SceneLanguageChanged, eventHandler<&TestNode::onProbe>},
                                                             {EventId::InputMouseMove, eventHandler<&TestNode::onProbe>},
                                                         });
        return eventMap;
    }
    bool handleEvent(CEvent* event) override { return handleThroughMap(getEventMap(), event); }

    bool routeToParent(u32 mode, CEvent* event) override { return routeToRelative(parent, mode, event); }
    bool routeToChildren(u32 mode, CEvent* event) override {
        return routeToEachFromLast(children, mode, event,
                                   [this](TestNode* child) { return child->parent == this; });
    }

    virtual bool onProbe(CEvent*) {
        journal_.push_back(name);
        if (action) action();
        return takes;
    }

    TestNode* addChild(const std::string& childName, u32 mask = EventCategory::Scene | EventCategory::Mouse) {
        RefHandle<TestNode> child = makeRef<TestNode>(childName, journal_, mask);
        child->parent = this;
        children.push_back(child);
        return child.get();
    }
    void removeChild(TestNode* child) {
        for (u32 i = 0; i < children.size(); ++i) {
            if (children[i].get() == child) {
                child->parent = nullptr;
                children.erase(i);
                return;
            }
        }
    }

    std::string name;
    TestNode* parent = nullptr;
    array<RefHandle<TestNode>> children;
    bool takes = false;
    std::function<void()> action;

private:
    Journal& journal_;
};

// root -> A, B, C (in that order); B -> B1, B2; C -> C1.
struct Tree {
    Journal journal;
    RefHandle<TestNode> root = makeRef<TestNode>("root", journal);
    TestNode* a;
    TestNode* b;
    TestNode* b1;
    TestNode* b2;
    TestNode* c;
    TestNode* c1;

    Tree() {
        a = root->addChild("A");
        b = root->addChild("B");
        b1 = b->addChild("B1");
        b2 = b->addChild("B2");
        c = root->addChild("C");
        c1 = c->addChild("C1");
    }
    TestNode* byName(const std::string& name) {
        for (TestNode* n : {root.get(), a, b, b1, b2, c, c1}) {
            if (n->name == name) return n;
        }
        return nullptr;
    }
};

RefHandle<CEvent> sceneEvent() { return makeRef<CEventSceneLanguageChanged>(0u); }

TEST(EventRouting, RouteModesVisitTheTreeInTheirOrder) {
    struct Case {
        const char* start;
        u32 mode;
        std::vector<std::string> takers;
        Journal expected;
        bool handled;
    };
    const Case cases[] = {
        {"root", RouteMode::Self, {}, {"root"}, false},
        {"root", RouteMode::SelfThenChildren, {}, {"root", "C", "C1", "B", "B2", "B1", "A"}, false},
        {"root", RouteMode::ChildrenThenSelf, {}, {"C1", "C", "B2", "B1", "B", "A", "root"}, false},
        {"B2", RouteMode::SelfThenUp, {}, {"B2", "B", "root"}, false},
        {"B2", RouteMode::RootDown, {}, {"root", "B", "B2"}, false},
        // The first receiver that takes the event ends the route.
        {"root", RouteMode::SelfThenChildren, {"B"}, {"root", "C", "C1", "B"}, true},
        {"root", RouteMode::ChildrenThenSelf, {"B2"}, {"C1", "C", "B2"}, true},
        {"B2", RouteMode::SelfThenUp, {"B"}, {"B2", "B"}, true},
        {"B2", RouteMode::RootDown, {"root"}, {"root"}, true},
        {"B2", RouteMode::RootDown, {"B"}, {"root", "B"}, true},
        // Unknown modes deliver nothing.
        {"root", 5, {}, {}, false},
        {"B2", 0xFFFFFFFFu, {}, {}, false},
    };
    for (const Case& k : cases) {
        Tree tree;
        for (const std::string& t : k.takers) tree.byName(t)->takes = true;
        RefHandle<CEvent> event = sceneEvent();
        bool handled = tree.byName(k.start)->route(k.mode, event.get());
        EXPECT_EQ(tree.journal, k.expected) << "mode " << k.mode << " from " << k.start;
        EXPECT_EQ(handled, k.handled) << "mode " << k.mode << " from " << k.start;
    }
}

TEST(EventRouting, MaskWithoutTheCategoryPrunesTheWholeSubtree) {
    struct Case {
        const char* start;
        u32 mode;
        Journal expected;
    };
    // B listens to scene events only; the mouse event skips B together with
    // B1 and B2, which would take mouse events.
    const Case cases[] = {
        {"root", RouteMode::SelfThenChildren, {"root", "C", "C1", "A"}},
        {"root", RouteMode::ChildrenThenSelf, {"C1", "C", "A", "root"}},
        // Climbing stops below a parent that does not listen.
        {"B2", RouteMode::SelfThenUp, {"B2"}},
        {"B2", RouteMode::RootDown, {"B2"}},
    };
    for (const Case& k : cases) {
        Tree tree;
        tree.b->categoryMask = EventCategory::Scene;
        RefHandle<CEvent> mouse = makeRef<CEventInputMouseMove>(1, 2);
        EXPECT_FALSE(tree.byName(k.start)->route(k.mode, mouse.get()));
        EXPECT_EQ(tree.journal, k.expected) << "mode " << k.mode << " from " << k.start;
    }
    // A receiver's own handleEvent does not look at its mask.
    Tree tree;
    tree.b->categoryMask = 0;
    RefHandle<CEvent> event = sceneEvent();
    EXPECT_FALSE(tree.b->route(RouteMode::Self, event.get()));
    EXPECT_EQ(tree.journal, Journal{"B"});
}

// A receiver outside the tree that records what its handleEvent is offered.
class Watcher : public EventReceiver {
public:
    Watcher(std::string watcherName, Journal& journal, bool takes = false)
        : name(std::move(watcherName)), takes_(takes), journal_(journal) {}
    bool handleEvent(CEvent* event) override {
        journal_.push_back(name);
        if (action) action();
        return takes_ || EventReceiver::handleEvent(event);
    }
    std::string name;
    std::function<void()> action;

private:
    bool takes_;
    Journal& journal_;
};

TEST(EventHandlers, PreHandlersComeFirstAndPostHandlersSeeOnlyWhatIsLeft) {
    struct Case {
        const char* what;
        bool preTakes;
        bool mapTakes;
        bool postTakes;
        u32 eventId;  // 44 is in the node's map, 45 is not
        Journal expected;
        bool handled;
    };
    const Case cases[] = {
        {"pre swallows", true, false, false, 44, {"pre1"}, true},
        {"map takes", false, true, false, 44, {"pre1", "pre2", "node"}, true},
        {"map declines", false, false, false, 44, {"pre1", "pre2", "node", "post1", "post2"}, false},
        {"post takes", false, false, true, 44, {"pre1", "pre2", "node", "post1"}, true},
        {"not in map", false, true, false, 45, {"pre1", "pre2", "post1", "post2"}, false},
    };
    for (const Case& k : cases) {
        Journal journal;
        RefHandle<TestNode> node = makeRef<TestNode>("node", journal);
        node->takes = k.mapTakes;
        RefHandle<Watcher> pre1 = makeRef<Watcher>("pre1", journal, k.preTakes);
        RefHandle<Watcher> pre2 = makeRef<Watcher>("pre2", journal);
        RefHandle<Watcher> post1 = makeRef<Watcher>("post1", journal, k.postTakes);
        RefHandle<Watcher> post2 = makeRef<Watcher>("post2", journal);
        node->addPreHandler(pre1.get());
        node->addPreHandler(pre2.get());
        node->addPostHandler(post1.get());
        node->addPostHandler(post2.get());
        RefHandle<CEvent> event = k.eventId == 44 ? sceneEvent() : makeRef<CEventSceneNavigation>(nullptr, nullptr, true);
        EXPECT_EQ(node->handleEvent(event.get()), k.handled) << k.what;
        EXPECT_EQ(journal, k.expected) << k.what;
    }
}

TEST(EventHandlers, UnhandledWithoutPostHandlersIsFalse) {
    Journal journal;
    RefHandle<TestNode> node = makeRef<TestNode>("node", journal);
    RefHandle<CEvent> notInMap = makeRef<CEventSceneNavigation>(nullptr, nullptr, true);
    EXPECT_FALSE(node->handleEvent(notInMap.get()));
    RefHandle<Watcher> plain = makeRef<Watcher>("plain", journal);
    // A receiver without a map of its own still offers events to its chains.
    RefHandle<Watcher> hook = makeRef<Watcher>("hook", journal, true);
    EXPECT_FALSE(plain->EventReceiver::handleEvent(notInMap.get()));
    plain->addPostHandler(hook.get());
    EXPECT_TRUE(plain->EventReceiver::handleEvent(notInMap.get()));
    EXPECT_EQ(journal, (Journal{"hook"}));
}

// Map inheritance: a subclass map copies its base's entries and replaces
// some; overriding an operation changes the handling without a new entry.
class Base1 : public EventReceiver {
public:
    static const EventMap& getEventMap() {
        static const EventMap eventMap = extendEventMap(EventReceiver::getEventMap(),
                                                        {
                                                            {EventId::SceneAttached, eventHandler<&Base1::onAttached>},
                                                            {EventId::SceneLanguageChanged, eventHandler<&Base1::onLanguage>},
                                                        });
        return eventMap;
    }
    bool handleEvent(CEvent* event) override { return handleThroughMap(getEventMap(), event); }
    virtual bool onAttached(CEvent*) {
        seen += "base-attached;";
        return true;
    }
    virtual bool onLanguage(CEventSceneLanguageChanged* event) {
        seen += "base-language " + std::to_string(event->value) + ";";
        return true;
    }
    std::string seen;
};

class Derived1 : public Base1 {
public:
    static const EventMap& getEventMap() {
        static const EventMap eventMap =
            extendEventMap(Base1::getEventMap(), {
                                                     {EventId::SceneAttached, eventHandler<&Derived1::onAttachedHere>},
                                                     {EventId::SceneMessageBoxClosed, eventHandler<&Derived1::onBoxClosed>},
                                                 });
        return eventMap;
    }
    bool handleEvent(CEvent* event) override { return handleThroughMap(getEventMap(), event); }
    bool onLanguage(CEventSceneLanguageChanged*) override {
        seen += "derived-language;";
        return false;
    }
    bool onAttachedHere(CEvent*) {
        seen += "derived-attached;";
        return true;
    }
    bool onBoxClosed(CEventSceneMessageBoxClosed* event) {
        seen += "box " + std::to_string(event->result) + ";";
        return true;
    }
};

TEST(EventMaps, SubclassMapExtendsAndReplacesItsBase) {
    EXPECT_EQ(EventReceiver::getEventMap().size(), 0u);
    EXPECT_EQ(Base1::getEventMap().size(), 2u);
    EXPECT_EQ(Derived1::getEventMap().size(), 3u);
    // Built once: the same map every time.
    EXPECT_EQ(&Derived1::getEventMap(), &Derived1::getEventMap());

    RefHandle<CEvent> attached = makeRef<CEventSceneAttached>(nullptr);
    RefHandle<CEvent> language = makeRef<CEventSceneLanguageChanged>(7u);
    RefHandle<CEvent> box = makeRef<CEventSceneMessageBoxClosed>(2u);

    RefHandle<Base1> base = makeRef<Base1>();
    EXPECT_TRUE(base->handleEvent(attached.get()));
    EXPECT_TRUE(base->handleEvent(language.get()));
    EXPECT_FALSE(base->handleEvent(box.get()));
    EXPECT_EQ(base->seen, "base-attached;base-language 7;");

    RefHandle<Derived1> derived = makeRef<Derived1>();
    EXPECT_TRUE(derived->handleEvent(attached.get()));
    EXPECT_FALSE(derived->handleEvent(language.get()));  // the override answers
    EXPECT_TRUE(derived->handleEvent(box.get()));
    EXPECT_EQ(derived->seen, "derived-attached;derived-language;box 2;");

    // Lookup is by exact id: a kind of a mapped id does not match.
    RefHandle<CEvent> started = makeRef<CEventSceneNavigationStarted>(nullptr, nullptr, true);
    EXPECT_FALSE(derived->handleEvent(started.get()));
}

// ---- Handlers that change lists and trees during delivery ----

TEST(EventHandlers, ChangingTheHandlerListDuringDeliveryNeitherSkipsNorRepeats) {
    struct Case {
        const char* what;
        // What the second pre-handler does when it is offered the event.
        std::function<void(EventReceiver& owner, std::vector<RefHandle<Watcher>>& pre)> act;
        Journal expected;
    };
    const Case cases[] = {
        {"removes itself", [](EventReceiver& o, auto& p) { o.removePreHandler(p[1].get()); }, {"p0", "p1", "p2", "p3"}},
        {"removes an earlier one", [](EventReceiver& o, auto& p) { o.removePreHandler(p[0].get()); }, {"p0", "p1", "p2", "p3"}},
        {"removes the next one", [](EventReceiver& o, auto& p) { o.removePreHandler(p[2].get()); }, {"p0", "p1", "p3"}},
        {"removes itself and is released",
         [](EventReceiver& o, auto& p) {
             o.removePreHandler(p[1].get());
             p[1] = nullptr;
         },
         {"p0", "p1", "p2", "p3"}},
        // The next one dies without being taken out: it leaves the list.
        {"releases the next one", [](EventReceiver&, auto& p) { p[2] = nullptr; }, {"p0", "p1", "p3"}},
        {"releases an earlier one", [](EventReceiver&, auto& p) { p[0] = nullptr; }, {"p0", "p1", "p2", "p3"}},
        // The count is read afresh: one appended meanwhile is offered too.
        {"appends one", [](EventReceiver& o, auto& p) { o.addPreHandler(p[4].get()); }, {"p0", "p1", "p2", "p3", "p4"}},
        {"removes all",
         [](EventReceiver& o, auto& p) {
             for (u32 i = 0; i < 4; ++i) o.removePreHandler(p[i].get());
         },
         {"p0", "p1"}},
    };
    for (const Case& k : cases) {
        Journal journal;
        RefHandle<TestNode> owner = makeRef<TestNode>("owner", journal);
        std::vector<RefHandle<Watcher>> pre;
        for (int i = 0; i < 5; ++i) pre.push_back(makeRef<Watcher>("p" + std::to_string(i), journal));
        for (int i = 0; i < 4; ++i) owner->addPreHandler(pre[i].get());
        pre[1]->action = [&] { k.act(*owner, pre); };
        RefHandle<CEvent> event = sceneEvent();
        EXPECT_FALSE(owner->runPreHandlers(event.get())) << k.what;
        EXPECT_EQ(journal, k.expected) << k.what;
        // The list stays sound for the next event.
        journal.clear();
        pre[1] = nullptr;
        EXPECT_FALSE(owner->runPreHandlers(event.get())) << k.what;
    }
}

TEST(EventHandlers, DeathOnEitherSideUnhooks) {
    Journal journal;
    RefHandle<Watcher> handler = makeRef<Watcher>("handler", journal);
    {
        // The owner dies first: the handler forgets it.
        RefHandle<TestNode> owner = makeRef<TestNode>("owner", journal);
        owner->addPreHandler(handler.get());
        owner->addPostHandler(handler.get());
        owner->addPreHandler(handler.get());
    }
    RefHandle<TestNode> owner = makeRef<TestNode>("owner", journal);
    {
        // The handler dies first: every entry of it leaves the lists.
        RefHandle<Watcher> shortLived = makeRef<Watcher>("short", journal);
        owner->addPreHandler(shortLived.get());
        owner->addPreHandler(handler.get());
        owner->addPreHandler(shortLived.get());
        owner->addPostHandler(shortLived.get());
    }
    ASSERT_EQ(owner->getPreHandlers().size(), 1u);
    EXPECT_EQ(owner->getPreHandlers()[0], handler.get());
    EXPECT_EQ(owner->getPostHandlers().size(), 0u);
    // Removing takes out the first occurrence and keeps the order.
    RefHandle<Watcher> other = makeRef<Watcher>("other", journal);
    owner->addPreHandler(other.get());
    owner->addPreHandler(handler.get());
    owner->removePreHandler(handler.get());
    ASSERT_EQ(owner->getPreHandlers().size(), 2u);
    EXPECT_EQ(owner->getPreHandlers()[0], other.get());
    EXPECT_EQ(owner->getPreHandlers()[1], handler.get());
}

TEST(EventRouting, HandlersThatChangeTheTreeDuringRouting) {
    struct Case {
        const char* what;
        u32 mode;
        const char* start;
        const char* actor;
        std::function<void(Tree&)> act;
        Journal expected;
    };
    const Case cases[] = {
        // A sibling taken out and released before its turn is not visited;
        // the ones after it still are.
        {"C removes B", RouteMode::SelfThenChildren, "root", "C", [](Tree& t) { t.root->removeChild(t.b); },
         {"root", "C", "C1", "A"}},
        {"C removes itself", RouteMode::SelfThenChildren, "root", "C", [](Tree& t) { t.root->removeChild(t.c); },
         {"root", "C", "C1", "B", "B2", "B1", "A"}},
        {"C1 removes its parent", RouteMode::ChildrenThenSelf, "root", "C1", [](Tree& t) { t.root->removeChild(t.c); },
         {"C1", "C", "B2", "B1", "B", "A", "root"}},
        {"B2 removes B1", RouteMode::ChildrenThenSelf, "root", "B2", [](Tree& t) { t.b->removeChild(t.b1); },
         {"C1", "C", "B2", "B", "A", "root"}},
        // A child added meanwhile waits for the next event.
        {"C adds a child to root", RouteMode::SelfThenChildren, "root", "C", [](Tree& t) { t.root->addChild("new"); },
         {"root", "C", "C1", "B", "B2", "B1", "A"}},
        // The receiver being routed from is taken out of the tree and released.
        {"B releases B2", RouteMode::SelfThenUp, "B2", "B", [](Tree& t) { t.b->removeChild(t.b2); },
         {"B2", "B", "root"}},
        {"root releases B on the way down", RouteMode::RootDown, "B2", "root", [](Tree& t) { t.root->removeChild(t.b); },
         {"root", "B", "B2"}},
        // The last outside reference on the root goes while routing.
        {"A drops the root", RouteMode::SelfThenChildren, "root", "A", [](Tree& t) { t.root = nullptr; },
         {"root", "C", "C1", "B", "B2", "B1", "A"}},
    };
    for (const Case& k : cases) {
        Tree tree;
        TestNode* start = tree.byName(k.start);
        // Only the tree holds the nodes, so a node taken out is released at
        // once unless delivery holds it.
        tree.byName(k.actor)->action = [&tree, &k] { k.act(tree); };
        RefHandle<CEvent> event = sceneEvent();
        EXPECT_FALSE(start->route(k.mode, event.get())) << k.what;
        EXPECT_EQ(tree.journal, k.expected) << k.what;
    }
}

TEST(EventRouting, ReceiverReleasedByItsOwnHandlerSurvivesTheDelivery) {
    Journal journal;
    // Only the handler's list holds the owner: a pre-handler drops it, and a
    // post-handler is still reached because delivery holds the owner.
    TestNode* owner = new TestNode("owner", journal);
    RefHandle<Watcher> pre = makeRef<Watcher>("pre", journal);
    RefHandle<Watcher> post = makeRef<Watcher>("post", journal);
    owner->addPreHandler(pre.get());
    owner->addPostHandler(post.get());
    pre->action = [owner] { owner->drop(); };
    RefHandle<CEvent> event = sceneEvent();
    EXPECT_FALSE(owner->route(RouteMode::Self, event.get()));
    EXPECT_EQ(journal, (Journal{"pre", "owner", "post"}));
    // The owner is gone now and has left nothing behind in its handlers.
    journal.clear();
    RefHandle<TestNode> next = makeRef<TestNode>("next", journal);
    next->addPreHandler(pre.get());
    pre->action = nullptr;
    EXPECT_FALSE(next->handleEvent(event.get()));
    EXPECT_EQ(journal, (Journal{"pre", "next"}));
}

}  // namespace
}  // namespace kyr
