// Binding the nodes a scene or a world object works with: the object names
// them once, in a table (member, path, required or optional, class), and
// bindNodes finds them, checks their class once and logs one warning per
// required node the content lacks, naming the file and the path. The members
// it fills can then be used without a kind check at every read.
#pragma once

#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/scene/base_node.h"
#include "engine/scene/scene_ids.h"
#include "engine/scene/typed_node_ref.h"

#include <initializer_list>
#include <span>
#include <type_traits>
#include <vector>

namespace kyr {
class ControlNode;
}

namespace game {

using namespace ::kyr;

// Whether the content must hold the node. A node some scenes of the content
// set lack on purpose is optional: its absence is no fault and is not logged.
enum class NodeNeed : u8 { Required, Optional };

// The class a bound node must be of (the class or one derived from it), with
// the class name the log uses. The plain node takes every node.
struct NodeKind {
    u32 typeId = NodeTypeId::Base;
    const c8* name = "BaseNode";
};

template <class T>
[[nodiscard]] constexpr NodeKind nodeKind() {
    if constexpr (std::is_same_v<T, BaseNode>) {
        return NodeKind();
    } else {
        return NodeKind{T::kNodeTypeId, T::kNodeClassName};
    }
}

// One step of a path: a child of that name, looked for depth levels down
// (1: among the direct children; as BaseNode::findChild counts depths).
struct NodeStep {
    NodeStep(NameId stepName, s32 stepDepth = 1) : name(stepName), depth(stepDepth) {}  // NOLINT: a name is a step
    NameId name;
    s32 depth = 1;
};

// Where a bound node is kept. Takes the member kinds the game holds nodes in;
// a typed pointer also makes the class it points to part of the check.
class NodeSlot {
public:
    NodeSlot(BaseNode*& raw) : target_(&raw), assign_(&assignRaw) {}  // NOLINT: slots convert from members
    NodeSlot(WeakNodeRef& weak) : target_(&weak), assign_(&assignWeak) {}  // NOLINT
    template <class T>
        requires std::is_base_of_v<BaseNode, T>
    NodeSlot(RefHandle<T>& held)  // NOLINT
        : target_(&held), assign_(&assignHeld<T>), kind_(nodeKind<T>()) {}
    template <class T>
        requires(std::is_base_of_v<BaseNode, T> && !std::is_same_v<T, BaseNode>)
    NodeSlot(T*& typed)  // NOLINT
        : target_(&typed), assign_(&assignTyped<T>), kind_(nodeKind<T>()) {}

    template <class T, u32 kindId>
    NodeSlot(TypedNodeRef<T, kindId>& link)  // NOLINT
        : target_(&link), assign_(&assignLink<T, kindId>), kind_(linkKind<T, kindId>()) {}

    void set(BaseNode* node) const { assign_(target_, node); }
    [[nodiscard]] const NodeKind& kind() const { return kind_; }

private:
    static void assignRaw(void* target, BaseNode* node) { *static_cast<BaseNode**>(target) = node; }
    static void assignWeak(void* target, BaseNode* node) { static_cast<WeakNodeRef*>(target)->set(node); }
    template <class T>
    static void assignHeld(void* target, BaseNode* node) {
        *static_cast<RefHandle<T>*>(target) = RefHandle<T>::share(static_cast<T*>(node));
    }
    template <class T>
    static void assignTyped(void* target, BaseNode* node) {
        *static_cast<T**>(target) = static_cast<T*>(node);
    }

    template <class T, u32 kindId>
    static void assignLink(void* target, BaseNode* node) {
        static_cast<TypedNodeRef<T, kindId>*>(target)->set(node);
    }
    // The link's own kind, named after its class when the class is that kind.
    template <class T, u32 kindId>
    static constexpr NodeKind linkKind() {
        const NodeKind named = nodeKind<T>();
        return named.typeId == kindId ? named : NodeKind{kindId, named.name};
    }

    void* target_;
    void (*assign_)(void*, BaseNode*);
    NodeKind kind_;
};

// One line of a binding table: the node at path from the table's root goes
// into slot, when it is of kind (and of the slot's own class).
struct NodeBinding {
    NodeBinding(NodeSlot bindingSlot, std::initializer_list<NodeStep> bindingPath, NodeNeed bindingNeed,
                NodeKind bindingKind = NodeKind())
        : slot(bindingSlot), path(bindingPath), need(bindingNeed), kind(bindingKind) {}

    NodeSlot slot;
    std::vector<NodeStep> path;
    NodeNeed need;
    NodeKind kind;
};

// Fills every slot of the table from root: the node found, or null when the
// path leads nowhere or the node is of another class. Logs one warning for
// each required node that is missing (naming the first step the content
// lacks, so a missing panel is one line, not one per node inside it) or of
// the wrong class, naming the scene file and the path; each such fault is
// logged once per process. An optional node may be absent or of another
// class without a word, and so may any node of a tree made in code rather
// than read from a file. Answers how many required nodes
// could not be bound. A null root clears the slots and logs nothing.
u32 bindNodes(BaseNode* root, std::span<const NodeBinding> table);
inline u32 bindNodes(BaseNode* root, std::initializer_list<NodeBinding> table) {
    return bindNodes(root, std::span<const NodeBinding>(table.begin(), table.size()));
}

// The file a node was read from: the name of the nearest node, itself or
// above, that was loaded as the root of a file ("" when none was).
[[nodiscard]] stringc sceneFileOf(const BaseNode* node);
// The names from the file's root down to node, joined by '/'.
[[nodiscard]] stringc nodePathOf(const BaseNode* node);

// A named part of a templated object: its own direct child of that name when
// it has one (of kind), else the direct child of its template copy. An object
// placed without a template keeps its parts as children; with one, the parts
// come from the template.
[[nodiscard]] BaseNode* templatePart(const ControlNode* node, NameId name, NodeKind kind = NodeKind());

// Tests start from a log that has seen no binding fault.
void resetNodeBindingWarnings();

}  // namespace game
