// The five kinds of work on a place: building or upgrading, repairing or
// putting out a fire, capturing a foreign building, and the office's own
// compressing (when the camp leaves it) and expanding (when the stagecoach
// reaches it). Each kind chooses whom to dispatch with what cost, the
// animations the place plays and what happens at the end: 4120, 4126,
// 4127, 4129 and 4128.
#pragma once

#include "game/base/config_xml.h"
#include "game/level/tasks/game_task.h"

namespace game {

class GMajorOfficeNode;

// The class names of the task kinds, as their className answers them.
[[nodiscard]] NameTable taskKindNames();

// Builds or upgrades a building to a target configuration. The office's
// own upgrade takes its workers from the office itself and its cost from
// the stock at once; any other building's workers carry the cost.
class GGameTaskBuilding : public GGameTaskServe {
public:
    GGameTaskBuilding(GGameLevelScene* level, GBuildingNode* place, GBuildingConfig* target);

    [[nodiscard]] s32 actionWorkers() const override;
    [[nodiscard]] stringw className() const override;
    void playPhase() override;
    void onStartWork() override;
    void onComplete() override;

    [[nodiscard]] bool isOffice() const { return isOffice_; }

protected:
    ~GGameTaskBuilding() override = default;

    // The place takes the look of its new configuration.
    void switchLook();

    bool isOffice_ = false;
};

// Repairs a broken building, or puts out a burning one (which leaves it
// broken).
class GGameTaskRepair : public GGameTaskServe {
public:
    GGameTaskRepair(GGameLevelScene* level, GBuildingNode* place, GBuildingConfig* config);

    [[nodiscard]] s32 actionWorkers() const override;
    [[nodiscard]] stringw className() const override;
    void playPhase() override;
    void onStartWork() override;
    void onComplete() override;

    [[nodiscard]] s32 stateAtStart() const { return stateAtStart_; }
    [[nodiscard]] bool putsOutFire() const;

protected:
    ~GGameTaskRepair() override = default;

    s32 stateAtStart_ = 0;
};

// Makes a foreign building the player's once a main-kind worker is there.
class GGameTaskCapture : public GGameTask {
public:
    enum : s32 { Waiting = 1, Captured = 2, Releasing = 3, Done = 4 };

    GGameTaskCapture(GGameLevelScene* level, GBuildingNode* place, GBuildingConfig* config);

    [[nodiscard]] f32 progress() const override { return 1.0f; }
    [[nodiscard]] s32 actionWorkers() const override;
    [[nodiscard]] stringw className() const override;
    bool onTimer(u32 elapsedMs) override;

    [[nodiscard]] s32 state() const { return state_; }
    [[nodiscard]] s32 requiredWorkers() const { return requiredWorkers_; }

protected:
    ~GGameTaskCapture() override = default;

    s32 state_ = Waiting;
    s32 requiredWorkers_ = 1;
};

// The office's own work between stages (compressing and expanding): a
// timed look on the office with its bar, counted in unscaled milliseconds.
// Their states: 1 start, 3 running, 4 done.
namespace OfficeTaskState {
enum : s32 { Start = 1, Running = 3, Done = 4 };
}  // namespace OfficeTaskState

// Folds up the old office at the end of a stage that moves the camp; posts
// 4129 as it starts. The office stays busy afterwards.
class GGameTaskCompressing : public GGameTask {
public:
    static constexpr f32 kDurationMs = 2000.0f;

    GGameTaskCompressing(GGameLevelScene* level, GMajorOfficeNode* office, GBuildingConfig* config, s32 mode = 1);

    // elapsed / duration, 1 for a duration of 0 or less.
    [[nodiscard]] f32 progress() const override;
    [[nodiscard]] s32 actionWorkers() const override { return 0; }
    [[nodiscard]] stringw className() const override;
    // The elapsed time.
    [[nodiscard]] stringw progressText() const override;
    bool onTimer(u32 elapsedMs) override;
    // Ends the task at once: the office becomes idle with no task.
    void finish();
    // Stops the office's sound.
    virtual void onComplete();

    [[nodiscard]] s32 state() const { return state_; }
    [[nodiscard]] f32 duration() const { return duration_; }
    [[nodiscard]] f32 elapsed() const { return elapsed_; }

protected:
    ~GGameTaskCompressing() override = default;

    s32 state_ = OfficeTaskState::Start;
    f32 duration_ = kDurationMs;
    f32 elapsed_ = 0.0f;
};

// Unfolds the new office when the stagecoach reaches it, over the global
// "MajorOfficeExpandingTime"; posts 4128 at the end.
class GGameTaskExpanding : public GGameTask {
public:
    GGameTaskExpanding(GGameLevelScene* level, GMajorOfficeNode* office, GBuildingConfig* config, s32 mode = 1);

    [[nodiscard]] f32 progress() const override;
    [[nodiscard]] s32 actionWorkers() const override { return 0; }
    [[nodiscard]] stringw className() const override;
    [[nodiscard]] stringw progressText() const override;
    bool onTimer(u32 elapsedMs) override;
    void finish();
    // The office idle with no task, its sound stopped, 4128 posted.
    virtual void onComplete();

    [[nodiscard]] s32 state() const { return state_; }
    [[nodiscard]] f32 duration() const { return duration_; }
    [[nodiscard]] f32 elapsed() const { return elapsed_; }

protected:
    ~GGameTaskExpanding() override = default;

    s32 state_ = OfficeTaskState::Start;
    f32 duration_ = 0.0f;
    f32 elapsed_ = 0.0f;
};

}  // namespace game
