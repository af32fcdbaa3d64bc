// A pointer to a node of one kind that turns null when the node dies. It
// holds no reference: game code keeps links to parts of its tree (a text, a
// progress bar, any node) without keeping them alive. Set to a node that is
// not of the kind, it stays null.
#pragma once

#include "engine/core/types.h"
#include "engine/scene/base_node.h"
#include "engine/scene/scene_ids.h"

namespace kyr {

// T is the class the link is read as; kindId the type id every node it
// accepts answers isKindOf for (NodeTypeId::Base accepts any node).
template <class T, u32 kindId>
class TypedNodeRef {
public:
    TypedNodeRef() = default;
    explicit TypedNodeRef(BaseNode* node) { set(node); }
    TypedNodeRef(const TypedNodeRef& other) { set(other.node_); }
    TypedNodeRef& operator=(const TypedNodeRef& other) {
        if (this != &other) set(other.node_);
        return *this;
    }
    TypedNodeRef& operator=(BaseNode* node) {
        set(node);
        return *this;
    }
    ~TypedNodeRef() { set(nullptr); }

    // The node already held changes nothing; otherwise leaves the old node,
    // then registers with the new one when it is of the kind.
    void set(BaseNode* node) {
        if (node == node_) return;
        if (node_) node_->removeWeakRef(&node_);
        node_ = nullptr;
        if (node && node->isKindOf(kindId)) node->addWeakRef(&node_);
    }
    [[nodiscard]] T* get() const { return static_cast<T*>(node_); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return node_ != nullptr; }

private:
    BaseNode* node_ = nullptr;
};

// Any node.
using BaseNodeRef = TypedNodeRef<BaseNode, NodeTypeId::Base>;

}  // namespace kyr
