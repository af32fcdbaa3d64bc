// The global configuration as the level world reads it: the application's,
// or the built-in defaults when no application runs (tests of single parts).
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/scene/base_node.h"
#include "engine/device/engine_device.h"
#include "game/config/global_config.h"

#include <vector>

namespace game {

[[nodiscard]] const GGlobalConfig& levelGlobals();

// The engine device while the application runs; null otherwise, so that a
// level part used on its own (in a test) never makes a device of its own.
[[nodiscard]] EngineDevice* levelDevice();

// The children of a node as they are now, each held, for walks that call
// out to code which may rearrange the tree.
[[nodiscard]] inline std::vector<RefHandle<BaseNode>> heldChildren(const BaseNode* node) {
    std::vector<RefHandle<BaseNode>> held;
    if (!node) return held;
    held.reserve(node->getChildren().size());
    for (BaseNode* child : node->getChildren()) held.push_back(RefHandle<BaseNode>::share(child));
    return held;
}

}  // namespace game
