// The engine's ordered map: a red-black tree with parent links and no
// sentinel nodes, iterated in ascending key order.
#pragma once

#include "engine/core/types.h"

#include <cstdint>
#include <memory>
#include <type_traits>

namespace kyr {

// Key order of the map. Integer keys compare as unsigned numbers, so a
// signed -1 (the "no id" value) sorts after every other key; pointers
// compare as unsigned addresses. Every other key type uses its operator<.
template <class K, class = void>
struct MapKeyLess {
    bool operator()(const K& a, const K& b) const { return a < b; }
};

// bool stays with the general template because make_unsigned does not accept it. Enums are ordered
// by their underlying integer.
template <class K>
struct MapKeyLess<K, std::enable_if_t<(std::is_integral_v<K> && !std::is_same_v<K, bool>) || std::is_enum_v<K>>> {
    // For 32-bit keys -1, 0 and 5 the order is 0, 5, -1, since -1 converts to 4294967295.
    // type_identity wraps a plain integer so that underlying_type is only evaluated for enums.
    bool operator()(K a, K b) const {
        using U = std::make_unsigned_t<typename std::conditional_t<std::is_enum_v<K>, std::underlying_type<K>,
                                                          std::type_identity<K>>::type>;
        return static_cast<U>(a) < static_cast<U>(b);
    }
};

template <class K>
struct MapKeyLess<K, std::enable_if_t<std::is_pointer_v<K>>> {
    bool operator()(K a, K b) const {
        return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
    }
};

// operator[] inserts a value-initialised V (0 for numbers, an empty array
// for arrays); a map whose absent entries read as another value inserts it
// explicitly: m.insert(key, -1).node->value.
template <class K, class V>
class map {
public:
    // The parent link lets iteration and clear move upwards without a stack. The key must not
    // change while the node is in the tree, since its place depends on it.
    struct Node {
        Node* parent;
        Node* left;
        Node* right;
        bool isRed;
        K key;
        V value;
    };

    template <class N>
    class basic_iterator {
    public:
        basic_iterator() = default;
        basic_iterator(N* treeRoot, N* node) : root(treeRoot), current(node) {}

        bool atEnd() const { return current == nullptr; }
        N* node() const { return current; }
        N& operator*() const { return *current; }
        N* operator->() const { return current; }
        const K& getKey() const { return current->key; }
        auto& getValue() const { return current->value; }

        // Must not be called at the end, where there is no node to read links from.
        basic_iterator& operator++() {
            current = map::successor(current);
            return *this;
        }
        bool operator==(const basic_iterator& o) const { return current == o.current; }
        bool operator!=(const basic_iterator& o) const { return current != o.current; }

    private:
        N* root = nullptr;
        N* current = nullptr;
    };

    using iterator = basic_iterator<Node>;
    using const_iterator = basic_iterator<const Node>;

    // root is the tree's root after any rebalancing, and node is the new entry or the one already
    // holding the key.
    struct InsertResult {
        Node* root;
        Node* node;
        bool inserted;
    };

    map() = default;

    // The copy is built by fresh insertions, so it shares no nodes and works out its own balance.
    map(const map& other) { insertPreOrder(other.root); }

    ~map() { clear(); }

    map& operator=(const map& other) {
        if (this == &other) {
            return *this;
        }
        clear();
        insertPreOrder(other.root);
        return *this;
    }

    // An absent key gives an iterator with a null node, which equals end().
    iterator find(const K& key) { return iterator(root, findNode(key)); }
    const_iterator find(const K& key) const { return const_iterator(root, findNode(key)); }

    // Insert-or-find: a present key keeps its value and inserted is false.
    InsertResult insert(const K& key, const V& value) {
        // The lambda hands back a reference, so the value is not copied when the key is already
        // present.
        return insertWith(key, [&value]() -> const V& { return value; });
    }

    // Even a plain read adds an entry for an absent key; use find to look without inserting.
    V& operator[](const K& key) {
        return insertWith(key, []() { return V{}; }).node->value;
    }

    // Removes the entry and returns an iterator to the next one in key order.
    iterator erase(iterator it) {
        // The iterator must stand on an entry of this map, not at the end.
        Node* z = it.node();
        // Found while z is still linked. It stays valid because erasing relinks nodes and never
        // moves them.
        Node* next = successor(z);
        Node* x;
        Node* xParent;
        // The colour that disappears from the tree: z's own when it has at most one child,
        // otherwise that of the successor, which leaves its old place and takes over z's colour.
        bool removedRed = z->isRed;
        if (!z->left) {
            x = z->right;
            xParent = z->parent;
            transplant(z, z->right);
        } else if (!z->right) {
            x = z->left;
            xParent = z->parent;
            transplant(z, z->left);
        } else {
            // The successor takes the node's place, links and colour; values never move.
            Node* y = next;
            removedRed = y->isRed;
            x = y->right;
            // When the successor is z's direct right child it keeps its right subtree, so x
            // already hangs below it. Otherwise it is first unhooked from its old place and given
            // z's right subtree.
            if (y->parent == z) {
                xParent = y;
            } else {
                xParent = y->parent;
                transplant(y, y->right);
                y->right = z->right;
                y->right->parent = y;
            }
            transplant(z, y);
            y->left = z->left;
            y->left->parent = y;
            y->isRed = z->isRed;
        }
        // Losing a red node changes no black count; losing a black one leaves the paths through x
        // one black short. xParent is passed along because x may be null.
        if (!removedRed) {
            eraseFixup(x, xParent);
        }
        destroyNode(z);
        --count;
        return iterator(root, next);
    }

    // Adds every pair of other in key order; keys already present keep their values.
    void insertAll(const map& other) {
        for (const_iterator it = other.getIterator(); !it.atEnd(); ++it) {
            insert(it->key, it->value);
        }
    }

    void clear() {
        // Post-order walk over the parent links, so no stack is needed.
        Node* n = firstLeaf(root);
        while (n) {
            Node* p = n->parent;
            // Next comes the parent, unless n was a left child with a sibling; then the sibling's
            // subtree goes first. A root 20 with children 10 and 30 is freed as 10, 30, 20.
            Node* next = p;
            if (p && n == p->left && p->right) {
                next = firstLeaf(p->right);
            }
            destroyNode(n);
            n = next;
        }
        root = nullptr;
        count = 0;
    }

    iterator getIterator() { return iterator(root, leftmost(root)); }
    const_iterator getIterator() const { return const_iterator(root, leftmost(root)); }

    iterator begin() { return getIterator(); }
    iterator end() { return iterator(root, nullptr); }
    const_iterator begin() const { return getIterator(); }
    const_iterator end() const { return const_iterator(root, nullptr); }

    u32 size() const { return count; }
    bool empty() const { return count == 0; }
    const Node* getRoot() const { return root; }

private:
    static bool less(const K& a, const K& b) { return MapKeyLess<K>()(a, b); }

    // Gives null for an empty tree, so begin() then equals end().
    template <class N>
    static N* leftmost(N* n) {
        if (n) {
            while (n->left) {
                n = n->left;
            }
        }
        return n;
    }

    // With a right subtree, the next key is its smallest. Otherwise it climbs until it leaves a
    // left subtree: if 20 has left child 10, and 10 has right child 15, then 15 climbs past 10 and
    // yields 20. The largest key climbs out at the root and yields null.
    template <class N>
    static N* successor(N* n) {
        if (n->right) {
            return leftmost(n->right);
        }
        while (n->parent && n == n->parent->right) {
            n = n->parent;
        }
        return n->parent;
    }

    // Goes left where it can and right where it must, ending at the node that post-order visits
    // first.
    static Node* firstLeaf(Node* n) {
        if (n) {
            for (;;) {
                if (n->left) {
                    n = n->left;
                } else if (n->right) {
                    n = n->right;
                } else {
                    break;
                }
            }
        }
        return n;
    }

    // Missing children count as black.
    static bool isRed(const Node* n) { return n && n->isRed; }

    // Keys are equal when neither sorts before the other, so a key type needs no operator==.
    Node* findNode(const K& key) const {
        Node* n = root;
        while (n) {
            if (less(key, n->key)) {
                n = n->left;
            } else if (less(n->key, key)) {
                n = n->right;
            } else {
                break;
            }
        }
        return n;
    }

    // The descent remembers the last node and the side taken, which is where a new node hangs.
    // makeValue is called only once the key is known to be absent.
    template <class MakeValue>
    InsertResult insertWith(const K& key, MakeValue&& makeValue) {
        Node* parent = nullptr;
        Node* n = root;
        bool goLeft = false;
        while (n) {
            parent = n;
            if (less(key, n->key)) {
                goLeft = true;
                n = n->left;
            } else if (less(n->key, key)) {
                goLeft = false;
                n = n->right;
            } else {
                return {root, n, false};
            }
        }
        Node* z = alloc.allocate(1);
        // A new node starts red, so no path gains a black node and the only rule it can break is
        // that a red node has no red parent.
        std::construct_at(z, Node{nullptr, nullptr, nullptr, true, key, makeValue()});
        if (!parent) {
            z->isRed = false;
            root = z;
            count = 1;
            return {root, z, true};
        }
        z->parent = parent;
        if (goLeft) {
            parent->left = z;
        } else {
            parent->right = z;
        }
        ++count;
        insertFixup(z);
        return {root, z, true};
    }

    // On each pass the only fault is that z and its parent are both red. The root is black, so a
    // red parent is not the root and the grandparent g exists.
    void insertFixup(Node* z) {
        while (z != root && z->parent->isRed) {
            Node* p = z->parent;
            Node* g = p->parent;
            if (p == g->left) {
                Node* uncle = g->right;
                // With a red uncle, recolouring is enough: the black moves down from g to both its
                // children, and g, now red, may clash with its own parent, so the check goes on
                // from there.
                if (isRed(uncle)) {
                    p->isRed = false;
                    uncle->isRed = false;
                    g->isRed = true;
                    z = g;
                    continue;
                }
                // z lies between p and g in key order. This rotation turns it into the outer case,
                // which a single rotation of g can settle.
                if (z == p->right) {
                    z = p;
                    rotateLeft(z);
                    p = z->parent;
                }
                p->isRed = false;
                g->isRed = true;
                rotateRight(g);
            } else {
                Node* uncle = g->left;
                if (isRed(uncle)) {
                    p->isRed = false;
                    uncle->isRed = false;
                    g->isRed = true;
                    z = g;
                    continue;
                }
                if (z == p->left) {
                    z = p;
                    rotateRight(z);
                    p = z->parent;
                }
                // Inserting 1, 2, 3 ends here: 2 turns black, 1 turns red, and rotating 1 to the
                // left puts 2 on top with 1 and 3 as red children. The subtree's top is then
                // black, so the loop stops.
                p->isRed = false;
                g->isRed = true;
                rotateLeft(g);
            }
        }
        // Recolouring may have reached the root and left it red.
        root->isRed = false;
    }

    // x (possibly null) carries an extra black; xParent is its parent.
    void eraseFixup(Node* x, Node* xParent) {
        // Stops at a red x, which can absorb the extra black by turning black, or at the root,
        // where dropping it shortens every path alike.
        while (x != root && !isRed(x)) {
            if (x == xParent->left) {
                // The sibling cannot be null: x's side is one black short, so the other side holds
                // at least one black node.
                Node* w = xParent->right;
                // A red sibling is rotated above xParent, which gives x a black sibling and leads
                // into the cases below.
                if (w->isRed) {
                    w->isRed = false;
                    xParent->isRed = true;
                    rotateLeft(xParent);
                    w = xParent->right;
                }
                // Turning the sibling red makes its side equally short, so the shortage moves up
                // to xParent.
                if (!isRed(w->left) && !isRed(w->right)) {
                    w->isRed = true;
                    x = xParent;
                    xParent = x->parent;
                } else {
                    // Only the nephew nearer to x is red. Rotating it up puts a red node on the
                    // far side, as the last rotation needs.
                    if (!isRed(w->right)) {
                        w->left->isRed = false;
                        w->isRed = true;
                        rotateRight(w);
                        w = xParent->right;
                    }
                    // The sibling takes xParent's place and colour, while xParent and the far
                    // nephew turn black. That restores the missing black on x's side, and setting
                    // x to the root ends the loop.
                    w->isRed = xParent->isRed;
                    xParent->isRed = false;
                    w->right->isRed = false;
                    rotateLeft(xParent);
                    x = root;
                    xParent = nullptr;
                }
            } else {
                // The same cases with left and right exchanged.
                Node* w = xParent->left;
                if (w->isRed) {
                    w->isRed = false;
                    xParent->isRed = true;
                    rotateRight(xParent);
                    w = xParent->left;
                }
                if (!isRed(w->left) && !isRed(w->right)) {
                    w->isRed = true;
                    x = xParent;
                    xParent = x->parent;
                } else {
                    if (!isRed(w->left)) {
                        w->right->isRed = false;
                        w->isRed = true;
                        rotateLeft(w);
                        w = xParent->left;
                    }
                    w->isRed = xParent->isRed;
                    xParent->isRed = false;
                    w->left->isRed = false;
                    rotateRight(xParent);
                    x = root;
                    xParent = nullptr;
                }
            }
        }
        // x is null here only when the last entry was removed.
        if (x) {
            x->isRed = false;
        }
    }

    // Puts replacement (possibly null) where n hangs.
    void transplant(Node* n, Node* replacement) {
        // Changes only the link from above and the replacement's parent; n's own links stay as
        // they were, and erase still reads them afterwards.
        if (!n->parent) {
            root = replacement;
        } else if (n == n->parent->left) {
            n->parent->left = replacement;
        } else {
            n->parent->right = replacement;
        }
        if (replacement) {
            replacement->parent = n->parent;
        }
    }

    // Hangs up in n's place and records a new root without parent, coloured black.
    void replaceChild(Node* n, Node* up) {
        up->parent = n->parent;
        if (!n->parent) {
            root = up;
            up->isRed = false;
        } else if (n == n->parent->left) {
            n->parent->left = up;
        } else {
            n->parent->right = up;
        }
        n->parent = up;
    }

    // Needs a right child. If 10 has right child 20 and 20 has left child 15, then 20 moves up, 10
    // becomes its left child and 15 becomes the right child of 10, so key order is kept.
    void rotateLeft(Node* n) {
        Node* r = n->right;
        n->right = r->left;
        if (r->left) {
            r->left->parent = n;
        }
        replaceChild(n, r);
        r->left = n;
    }

    // The mirror of rotateLeft; needs a left child.
    void rotateRight(Node* n) {
        Node* l = n->left;
        n->left = l->right;
        if (l->right) {
            l->right->parent = n;
        }
        replaceChild(n, l);
        l->right = n;
    }

    // Recursion goes no deeper than the height of the source tree, which balancing keeps
    // logarithmic in the number of entries.
    void insertPreOrder(const Node* n) {
        if (n) {
            insert(n->key, n->value);
            insertPreOrder(n->left);
            insertPreOrder(n->right);
        }
    }

    // Matches the allocate and construct_at in insertWith. Links and count are left to the caller.
    void destroyNode(Node* n) {
        std::destroy_at(n);
        alloc.deallocate(n, 1);
    }

    Node* root = nullptr;
    u32 count = 0;
    // std::allocator holds no state, so the attribute lets it take no room in the map.
    [[no_unique_address]] std::allocator<Node> alloc;
};

}  // namespace kyr
