// A progress bar with a "Sign" child riding on the end of its fill. Only
// its identity is here so far: the on-road locations bind their bars by
// this class, and its own drawing of the sign comes with the game's
// widgets.
#pragma once

#include "engine/nodes/progress_bar_node.h"
#include "engine/scene/node_class.h"
#include "game/app/game_ids.h"

namespace game {

using namespace ::kyr;

class GProgressBarWithSignNode : public ProgressBarNode {
    KYR_NODE_CLASS(GProgressBarWithSignNode, ProgressBarNode, GameTypeId::ProgressBarWithSignNode,
                   "GProgressBarWithSignNode")

public:
    GProgressBarWithSignNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr)
        : ProgressBarNode(key, parent, sceneManager) {}

protected:
    ~GProgressBarWithSignNode() override = default;
};

}  // namespace game
