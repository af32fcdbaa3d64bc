// The engine's doubly linked list. Nodes are handed out to callers, so a node
// stays where it is while others are added or removed around it.
#pragma once

#include "engine/core/types.h"

namespace kyr {

// Each element lives in its own heap node, and the list keeps both ends and a running count, with
// null standing before the first node and after the last. push_back, push_front and erase patch
// the neighbouring links, or first and last where there is no neighbour, so their linking work
// does not grow with the list. Copying goes through appendAll and push_back, which gives the copy
// nodes of its own. A node pointer or iterator holds until its own node is erased or the list is
// cleared, assigned to or destroyed.
template <class T>
class list {
public:
    struct Node {
        Node* next;
        Node* prev;
        T element;
    };

    class iterator {
    public:
        iterator() = default;
        explicit iterator(Node* n) : current(n) {}
        T& operator*() const { return current->element; }
        T* operator->() const { return &current->element; }
        // Reads the current node, so it must not be used at end() or after that node was erased;
        // go on from the node erase returns.
        iterator& operator++() {
            current = current->next;
            return *this;
        }
        bool operator==(const iterator& o) const { return current == o.current; }
        bool operator!=(const iterator& o) const { return current != o.current; }
        Node* node() const { return current; }

    private:
        Node* current = nullptr;
    };

    class const_iterator {
    public:
        const_iterator() = default;
        explicit const_iterator(const Node* n) : current(n) {}
        const T& operator*() const { return current->element; }
        const T* operator->() const { return &current->element; }
        const_iterator& operator++() {
            current = current->next;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return current == o.current; }
        bool operator!=(const const_iterator& o) const { return current != o.current; }
        const Node* node() const { return current; }

    private:
        const Node* current = nullptr;
    };

    list() = default;

    list(const list& other) { appendAll(other); }

    ~list() { clear(); }

    list& operator=(const list& other) {
        // Without this test, clear would free the very elements about to be copied.
        if (this == &other) {
            return *this;
        }
        clear();
        appendAll(other);
        return *this;
    }

    Node* push_back(const T& element) {
        // The element is copied before any link changes, so a copy that throws leaves the list as
        // it was.
        Node* n = new Node{nullptr, last, element};
        if (last) {
            last->next = n;
        } else {
            first = n;
        }
        last = n;
        ++count;
        return n;
    }

    Node* push_front(const T& element) {
        Node* n = new Node{first, nullptr, element};
        if (first) {
            first->prev = n;
        } else {
            // The list was empty, so the new node is both ends.
            last = n;
        }
        first = n;
        ++count;
        return n;
    }

    // Unlinks and frees node (which must belong to this list); returns the node after it.
    Node* erase(Node* node) {
        Node* after = node->next;
        if (node->prev) {
            node->prev->next = after;
        } else {
            first = after;
        }
        if (after) {
            after->prev = node->prev;
        } else {
            last = node->prev;
        }
        delete node;
        --count;
        return after;
    }

    void clear() {
        Node* n = first;
        while (n) {
            // The link is read before the node that holds it is freed.
            Node* after = n->next;
            delete n;
            n = after;
        }
        first = nullptr;
        last = nullptr;
        count = 0;
    }

    u32 size() const { return count; }
    bool empty() const { return count == 0; }

    Node* getFirst() { return first; }
    Node* getLast() { return last; }
    const Node* getFirst() const { return first; }
    const Node* getLast() const { return last; }

    iterator begin() { return iterator(first); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return const_iterator(first); }
    const_iterator end() const { return const_iterator(); }

private:
    // other must be a different list: appending a list to itself would keep reaching the nodes
    // just added and never end.
    void appendAll(const list& other) {
        for (const Node* n = other.first; n; n = n->next) {
            push_back(n->element);
        }
    }

    Node* first = nullptr;
    Node* last = nullptr;
    u32 count = 0;
};

}  // namespace kyr
