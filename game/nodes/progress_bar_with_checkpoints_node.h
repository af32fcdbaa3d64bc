// The stage-time bar: a progress bar divided into one segment per stage,
// with a checkpoint marker cloned from the "Checkpoint" template child at
// the end of each segment. The owner fills the segment shares, lays the
// checkpoints out and drives each through its looks while it sets the
// value.
//
// Only what the level-completed scene calls is declared so far: the bar
// keeps the shares, and makes and drives no checkpoint markers.
#pragma once

#include "engine/core/array.h"
#include "engine/nodes/progress_bar_node.h"
#include "engine/scene/node_class.h"
#include "game/app/game_ids.h"

namespace game {

using namespace ::kyr;

class GProgressBarWithCheckpointsNode : public ProgressBarNode {
    KYR_NODE_CLASS(GProgressBarWithCheckpointsNode, ProgressBarNode, GameTypeId::ProgressBarWithCheckpointsNode,
                   "GProgressBarWithCheckpointsNode")

public:
    GProgressBarWithCheckpointsNode(const ResourceKey& key, BaseNode* parent = nullptr,
                                    BaseNode* sceneManager = nullptr)
        : ProgressBarNode(key, parent, sceneManager) {}

    // Per checkpoint; an index past the last record does nothing (false).
    bool passCheckpoint(u32) { return false; }
    bool failCheckpoint(u32) { return false; }
    bool setCheckpointWithoutTime(u32, bool) { return false; }

    // Makes, removes and places checkpoint nodes to match the fractions.
    void layoutCheckpoints() {}
    // Empties the fractions; the checkpoints stay until the next layout.
    void clearCheckpoints() { fractions.clear(); }

    // One share of the whole range per segment; the owner appends to it.
    array<f32> fractions;

protected:
    ~GProgressBarWithCheckpointsNode() override = default;
};

}  // namespace game
