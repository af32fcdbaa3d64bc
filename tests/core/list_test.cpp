// Linking, unlinking and copying of the engine's doubly linked list.
#include "engine/core/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr {
namespace {

// Reads the list forwards and checks that the backward links mirror it.
template <class T>
std::vector<T> contents(const list<T>& l) {
    // The previous node starts as null, so the first node must have a null back link. After the
    // loop it is the last node visited, or still null for an empty list, which is what getLast()
    // must return.
    std::vector<T> forward;
    const typename list<T>::Node* prev = nullptr;
    for (const typename list<T>::Node* n = l.getFirst(); n; n = n->next) {
        EXPECT_EQ(n->prev, prev);
        forward.push_back(n->element);
        prev = n;
    }
    EXPECT_EQ(l.getLast(), prev);
    EXPECT_EQ(l.size(), forward.size());
    return forward;
}

TEST(List, PushBackAndFrontLinkBothWays) {
    list<std::string> l;
    EXPECT_EQ(l.getFirst(), nullptr);
    EXPECT_EQ(l.getLast(), nullptr);
    auto* b = l.push_back("b");
    EXPECT_EQ(b->element, "b");
    l.push_front("a");
    l.push_back("c");
    EXPECT_EQ(contents(l), (std::vector<std::string>{"a", "b", "c"}));
    // A push_front on an empty list has to set the last node as well as the first.
    list<std::string> front;
    front.push_front("z");
    EXPECT_EQ(front.getFirst(), front.getLast());
    std::vector<std::string> ranged;
    for (const std::string& s : l) {
        ranged.push_back(s);
    }
    EXPECT_EQ(ranged, contents(l));
}

TEST(List, EraseAnyPositionKeepsLinks) {
    struct Case {
        int erase;  // index to erase
        std::vector<int> expected;
        int next;  // element after the erased one, or -1 at the end
    };
    // Erasing index 2 from 0, 1, 2, 3 leaves 0, 1, 3 and returns the node holding 3. The elements
    // are never negative, so -1 can stand for a null return.
    const Case cases[] = {{0, {1, 2, 3}, 1}, {2, {0, 1, 3}, 3}, {3, {0, 1, 2}, -1}};
    for (const Case& c : cases) {
        list<int> l;
        for (int i = 0; i < 4; ++i) {
            l.push_back(i);
        }
        auto* n = l.getFirst();
        for (int i = 0; i < c.erase; ++i) {
            n = n->next;
        }
        auto* after = l.erase(n);
        EXPECT_EQ(after ? after->element : -1, c.next);
        EXPECT_EQ(contents(l), c.expected);
    }
    list<int> one;
    // Erasing the sole node must reset both ends at once.
    one.erase(one.push_back(7));
    EXPECT_EQ(one.getFirst(), nullptr);
    EXPECT_EQ(one.getLast(), nullptr);
    EXPECT_EQ(one.size(), 0u);
}

TEST(List, CopyAndClear) {
    list<std::string> a;
    for (const char* s : {"x", "y", "z"}) {
        a.push_back(s);
    }
    // Self-assignment would lose the elements if the list emptied itself before reading its
    // source.
    a = a;
    EXPECT_EQ(contents(a), (std::vector<std::string>{"x", "y", "z"}));
    list<std::string> b(a);
    // Changing a node of the copy must not reach the source, so the two lists cannot share nodes.
    b.getFirst()->element = "changed";
    EXPECT_EQ(a.getFirst()->element, "x");
    list<std::string> c;
    c.push_back("old");
    c = a;
    EXPECT_EQ(contents(c), contents(a));
    a.clear();
    EXPECT_EQ(a.getFirst(), nullptr);
    EXPECT_EQ(a.getLast(), nullptr);
    EXPECT_EQ(a.size(), 0u);
    // Pushing after clear() proves that no stale end pointer is left to link to.
    a.push_back("again");
    EXPECT_EQ(contents(a), (std::vector<std::string>{"again"}));
}

}  // namespace
}  // namespace kyr
