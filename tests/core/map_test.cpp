// The engine's red-black map checked against a reference map, with the tree
// invariants verified after every change.
#include "engine/core/map.h"
#include "engine/core/array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kyr {
namespace {

// Checks links, order and colours below n; returns the black height.
template <class K, class V>
int checkSubtree(const typename map<K, V>::Node* n, const typename map<K, V>::Node* parent, u32& nodes) {
    // A missing child counts as one black level. A red leaf therefore returns 1 and a black leaf
    // returns 2.
    if (!n) {
        return 1;
    }
    // The counter is shared by the whole recursion, so checkTree can compare the final total with
    // size().
    ++nodes;
    EXPECT_EQ(n->parent, parent);
    if (n->isRed) {
        EXPECT_FALSE(n->left && n->left->isRed) << "red node with red child";
        EXPECT_FALSE(n->right && n->right->isRed) << "red node with red child";
    }
    MapKeyLess<K> less;
    if (n->left) {
        EXPECT_TRUE(less(n->left->key, n->key));
    }
    if (n->right) {
        EXPECT_TRUE(less(n->key, n->right->key));
    }
    // K and V are spelled out because they cannot be deduced from the nested Node type.
    const int lh = checkSubtree<K, V>(n->left, n, nodes);
    const int rh = checkSubtree<K, V>(n->right, n, nodes);
    // EXPECT is used rather than ASSERT because a fatal assertion needs a function that returns
    // void.
    EXPECT_EQ(lh, rh) << "unequal black heights";
    return lh + (n->isRed ? 0 : 1);
}

template <class K, class V>
void checkTree(const map<K, V>& m) {
    const auto* root = m.getRoot();
    // An empty map has a null root. The walk below then counts no nodes, and size() must be 0.
    if (root) {
        EXPECT_EQ(root->parent, nullptr);
        EXPECT_FALSE(root->isRed);
    }
    u32 nodes = 0;
    checkSubtree<K, V>(root, nullptr, nodes);
    EXPECT_EQ(nodes, m.size());
}

template <class K, class V, class Ref>
void expectSame(const map<K, V>& m, const Ref& ref) {
    // Collecting into a vector makes the comparison cover the iteration order as well as the pairs
    // themselves.
    std::vector<std::pair<K, V>> got;
    for (const auto& n : m) {
        got.emplace_back(n.key, n.value);
    }
    const std::vector<std::pair<K, V>> want(ref.begin(), ref.end());
    EXPECT_EQ(got, want);
}

TEST(Map, RandomInsertAndEraseMatchReference) {
    // The fixed seed replays the same operations on each run, so a failure can be reproduced.
    u32 x = 7;
    auto rnd = [&x](u32 n) {
        // The product wraps modulo 2^32. The low bits of such a generator repeat after short
        // periods, so the shift drops eight of them before the remainder is taken.
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    // With 8 keys, most inserts soon meet duplicates and the tree stays tiny. With 1000 keys it
    // grows deeper, and erases often look for a key that is absent.
    for (u32 keyRange : {8u, 64u, 1000u}) {
        map<u32, u32> m;
        std::map<u32, u32> ref;
        for (int step = 0; step < 3000; ++step) {
            const u32 key = rnd(keyRange);
            // About two steps in three insert, so the map tends to fill while erases keep
            // disturbing it.
            if (rnd(3) != 0) {
                const auto r = m.insert(key, static_cast<u32>(step));
                // Like the engine's insert, emplace leaves the value of an existing key alone. On
                // a duplicate, ref[key] is thus the older step number, and the returned node must
                // hold it too.
                const bool refInserted = ref.emplace(key, static_cast<u32>(step)).second;
                ASSERT_EQ(r.inserted, refInserted);
                ASSERT_EQ(r.node->key, key);
                ASSERT_EQ(r.node->value, ref[key]);
                // Rebalancing can move another node to the top, so the reported root must be the
                // one in place after the insert.
                ASSERT_EQ(r.root, m.getRoot());
            } else {
                auto it = m.find(key);
                auto refIt = ref.find(key);
                ASSERT_EQ(it.atEnd(), refIt == ref.end());
                if (!it.atEnd()) {
                    // Both erase calls return the successor of the removed key, so the two results
                    // must agree, including at the end.
                    auto next = m.erase(it);
                    refIt = ref.erase(refIt);
                    ASSERT_EQ(next.atEnd(), refIt == ref.end());
                    if (!next.atEnd()) {
                        ASSERT_EQ(next.getKey(), refIt->first);
                    }
                }
            }
            checkTree(m);
            ASSERT_EQ(m.size(), ref.size());
            // The checks in checkTree do not stop the test. Leaving here keeps the first broken
            // step from being buried under reports from later ones.
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
        expectSame(m, ref);
    }
}

TEST(Map, ErasingEverythingInIterationOrderEmptiesTheTree) {
    for (u32 n : {1u, 2u, 3u, 10u, 257u}) {
        map<u32, std::string> m;
        for (u32 i = 0; i < n; ++i) {
            // 1009 is prime and i stays below it, so the keys are distinct but not inserted in
            // order: i = 27 gives 999 and i = 28 gives 27.
            m.insert((i * 37u) % 1009u, std::to_string(i));
        }
        u32 erased = 0;
        u32 previous = 0;
        for (auto it = m.getIterator(); !it.atEnd(); ++erased) {
            // The smallest key is 0, the same as the initial value of previous, so comparing in
            // the first round would fail.
            if (erased > 0) {
                EXPECT_LT(previous, it.getKey());
            }
            previous = it.getKey();
            // The erased iterator is replaced by the returned successor; the loop header only
            // counts.
            it = m.erase(it);
            checkTree(m);
        }
        EXPECT_EQ(erased, n);
        EXPECT_EQ(m.size(), 0u);
        EXPECT_EQ(m.getRoot(), nullptr);
    }
}

TEST(Map, IntegerAndPointerKeysCompareUnsigned) {
    // Read as unsigned, -2 is 0xFFFFFFFE and -1 is 0xFFFFFFFF, so both sort after 0x7FFFFFFF.
    map<s32, int> signedKeys;
    for (s32 k : {-1, 5, 0, 0x7FFFFFFF, -2, 3}) {
        signedKeys.insert(k, k);
    }
    std::vector<s32> order;
    for (const auto& n : signedKeys) {
        order.push_back(n.key);
    }
    EXPECT_EQ(order, (std::vector<s32>{0, 3, 5, 0x7FFFFFFF, -2, -1}));

    // Array elements lie at ascending addresses, so address order must give the indices 0 to 3
    // whatever the insertion order.
    int cells[4] = {};
    map<int*, int> pointerKeys;
    for (int i : {2, 0, 3, 1}) {
        pointerKeys.insert(&cells[i], i);
    }
    std::vector<int> byAddress;
    for (const auto& n : pointerKeys) {
        byAddress.push_back(n.value);
    }
    EXPECT_EQ(byAddress, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(pointerKeys.find(&cells[3]).getValue(), 3);
    EXPECT_TRUE(pointerKeys.find(nullptr).atEnd());

    // Addresses that agree in their low 32 bits stay distinct keys, in
    // unsigned order over the whole width (the keys are never dereferenced).
    if constexpr (sizeof(void*) == 8) {
        // The first three addresses share the low half 0 and the last two share the low half 1. A
        // comparison of 32 bits would take some of them for duplicates and fail the inserted
        // check.
        map<const void*, int> wide;
        const std::uintptr_t addresses[] = {0xFFFFFFFF00000000u, 0x200000000u, 0x100000000u, 0x1u,
                                            0x100000001u};
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(wide.insert(reinterpret_cast<const void*>(addresses[i]), i).inserted) << i;
        }
        std::vector<int> order;
        for (const auto& n : wide) order.push_back(n.value);
        EXPECT_EQ(order, (std::vector<int>{3, 2, 4, 1, 0}));
    }
}

TEST(Map, InsertKeepsValueAndIndexInsertsDefault) {
    map<std::string, s32> m;
    EXPECT_TRUE(m.insert("a", 1).inserted);
    const auto again = m.insert("a", 2);
    EXPECT_FALSE(again.inserted);
    EXPECT_EQ(again.node->value, 1);
    // Reading a missing key through the index operator inserts it with a default value, which is
    // why the size becomes 2.
    EXPECT_EQ(m["b"], 0);
    EXPECT_EQ(m.size(), 2u);
    m["b"] += 4;
    EXPECT_EQ(m.find("b").getValue(), 4);
    EXPECT_EQ(m.insert("c", -1).node->value, -1);

    map<u32, array<int>> lists;
    // The index operator gives access to the stored array itself, so the second push lands in the
    // same array as the first.
    lists[9].push_back(3);
    lists[9].push_back(4);
    EXPECT_EQ(lists[9].size(), 2u);
    EXPECT_EQ(lists[1].size(), 0u);
}

TEST(Map, CopiesAndInsertAllKeepPairs) {
    map<u32, std::string> a;
    for (u32 i = 0; i < 50; ++i) {
        // 7 and 50 share no factor, so i * 7 % 50 visits each key from 0 to 49 once, out of order.
        a.insert(i * 7 % 50, std::to_string(i));
    }
    std::map<u32, std::string> ref;
    for (const auto& n : a) {
        ref.emplace(n.key, n.value);
    }
    map<u32, std::string> b(a);
    checkTree(b);
    expectSame(b, ref);
    b = b;
    expectSame(b, ref);
    map<u32, std::string> c;
    // Key 1000 lies outside the keys of a, so it would show up if assignment failed to drop the
    // old content.
    c.insert(1000, "gone");
    c = a;
    checkTree(c);
    expectSame(c, ref);

    map<u32, std::string> d;
    // Key 3 also exists in a, with the value "29" since 29 * 7 % 50 is 3. insertAll must keep
    // "kept", and the total is 50 keys plus 777, hence 51.
    d.insert(3, "kept");
    d.insert(777, "own");
    d.insertAll(a);
    checkTree(d);
    EXPECT_EQ(d.size(), 51u);
    EXPECT_EQ(d.find(3).getValue(), "kept");
    EXPECT_EQ(d.find(4).getValue(), a.find(4).getValue());

    d.clear();
    EXPECT_EQ(d.size(), 0u);
    EXPECT_EQ(d.getRoot(), nullptr);
    EXPECT_TRUE(d.getIterator().atEnd());
    // A cleared map must accept new keys and build a valid tree from nothing.
    d.insert(1, "again");
    checkTree(d);
}

}  // namespace
}  // namespace kyr
