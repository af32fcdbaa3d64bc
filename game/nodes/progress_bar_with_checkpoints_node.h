// The stage-time bar: a progress bar divided into one segment per stage,
// with a checkpoint marker cloned from the "Checkpoint" template child at
// the end of each segment. The owner fills the segment shares, lays the
// checkpoints out and drives each through its looks ("WithTime",
// "WithoutTime", "Flashed", "PauseOn", "PauseOff", "PassedOk",
// "PassedFail") while it sets the value.
#pragma once

#include "engine/core/array.h"
#include "engine/core/ref_counted.h"
#include "engine/nodes/progress_bar_node.h"
#include "engine/scene/node_class.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

namespace CheckpointStatus {
enum : s32 { Normal = 0, Flashed = 2, PassedOk = 3, PassedFail = 4 };
}  // namespace CheckpointStatus

struct CheckpointRecord {
    s32 status = CheckpointStatus::Normal;
    RefHandle<BaseNode> node;  // a child of the bar
    bool paused = false;       // "PauseOn" was the last pause look sent
    bool withoutTime = false;  // "WithoutTime" was the last time look sent
};

class GProgressBarWithCheckpointsNode : public ProgressBarNode {
    KYR_NODE_CLASS(GProgressBarWithCheckpointsNode, ProgressBarNode, GameTypeId::ProgressBarWithCheckpointsNode,
                   "GProgressBarWithCheckpointsNode")

public:
    GProgressBarWithCheckpointsNode(const ResourceKey& key, BaseNode* parent = nullptr,
                                    BaseNode* sceneManager = nullptr);

    // Binds and hides the "Checkpoint" template.
    void afterLoad() override;
    void applyTemplate() override;
    // Only a fill knob (KnobType 1), only with fractions.
    void updateBar() override;

    // Per checkpoint; an index past the last record does nothing (false).
    [[nodiscard]] bool isCheckpointPaused(u32 index) const;
    [[nodiscard]] bool isCheckpointPassed(u32 index) const;
    bool passCheckpoint(u32 index);
    bool failCheckpoint(u32 index);
    bool flashCheckpoint(u32 index);
    bool setCheckpointPaused(u32 index, bool on);
    bool setCheckpointWithoutTime(u32 index, bool withoutTime);
    bool setCheckpointTime(u32 index, s32 number);

    // Makes, removes and places checkpoint nodes to match the fractions.
    void layoutCheckpoints();
    // Empties the fractions; the checkpoints stay until the next layout.
    void clearCheckpoints();

    // One share of the whole range per segment; the owner appends to it.
    array<f32> fractions;

    [[nodiscard]] const array<CheckpointRecord>& checkpoints() const { return checkpoints_; }
    [[nodiscard]] BaseNode* checkpointTemplate() const { return template_.get(); }

protected:
    ~GProgressBarWithCheckpointsNode() override;

    // Any source: a copy holds no checkpoints until it lays its own out.
    void copyOwnFields(const BaseNode& source, BaseNode* sceneManager);

private:
    void sendState(const CheckpointRecord& record, NameId state) const;
    void bindTemplate(bool fromTemplateRoot);

    RefHandle<BaseNode> template_;
    array<CheckpointRecord> checkpoints_;
};

}  // namespace game
