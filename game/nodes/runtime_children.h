// Children that game code makes at run time (checkpoint markers, inventory
// slots, picture sprites) carry the runtime-only mark: scene files never hold
// them, and a copy of their parent does not keep the copies the tree copy
// made of them, since the copy's owner builds its own.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/scene/base_node.h"

#include <initializer_list>

namespace game {

using namespace ::kyr;

inline void markRuntimeOnly(BaseNode* node) {
    if (node) node->setWrittenToFiles(false);
}

[[nodiscard]] inline bool isRuntimeOnly(const BaseNode* node) { return node && !node->isWrittenToFiles(); }

// Removes the node's runtime-only children except those in keep: after a
// copy, the ones that came from the source.
inline void dropRuntimeChildren(BaseNode* node, std::initializer_list<const BaseNode*> keep = {}) {
    if (!node) return;
    array<BaseNode*> doomed;
    for (BaseNode* child : node->getChildren()) {
        if (!isRuntimeOnly(child)) continue;
        bool kept = false;
        for (const BaseNode* k : keep) kept = kept || k == child;
        if (!kept) doomed.push_back(child);
    }
    for (BaseNode* child : doomed) (void)node->removeChild(child);
}

}  // namespace game
