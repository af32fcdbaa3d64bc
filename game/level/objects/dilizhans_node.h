// The stagecoach: it brings the player's character and the companions to
// the level's major office at the start of a stage, or moves them from one
// office to the next, paces them, plays the crossing sound while they
// travel, and lets the level begin when the player's character arrives. It
// has no picture of its own.
#pragma once

#include "engine/scene/node_class.h"
#include "game/base/game_ids.h"

namespace kyr {
class SoundCue;
}

namespace game {

using namespace ::kyr;

class GBuildingNode;
class GGameLevelScene;
class GMajorOfficeNode;

class GDilizhansNode : public BaseNode {
    KYR_NODE_CLASS(GDilizhansNode, BaseNode, GameTypeId::DilizhansNode, "GDilizhansNode")
    KYR_EVENT_MAP(GDilizhansNode, BaseNode)

public:
    // Passengers moving between offices follow one another this far apart.
    static constexpr s32 kTransferSpacingMs = 150;
    static constexpr s32 kCueFadeOutMs = 1000;

    GDilizhansNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr,
                   GGameLevelScene* levelScene = nullptr);


    // The passengers appear at position and walk to office.
    void start(GBuildingNode* office, const vector3d& position);
    // The passengers of fromOffice move to toOffice.
    void startTransfer(GBuildingNode* toOffice, GMajorOfficeNode* fromOffice);
    // Paces the companions; the level calls it from its tick.
    bool step(s32 elapsedMs);
    virtual bool onPlayerArrived(CEvent* event);

    [[nodiscard]] GGameLevelScene* levelScene() const { return levelScene_; }
    [[nodiscard]] GBuildingNode* target() const { return target_; }
    [[nodiscard]] GMajorOfficeNode* sourceOffice() const { return sourceOffice_; }
    [[nodiscard]] const vector3d& startPosition() const { return startPosition_; }
    [[nodiscard]] bool hasTroll() const { return hasTroll_; }
    [[nodiscard]] bool hasWizard() const { return hasWizard_; }
    [[nodiscard]] bool trollPending() const { return trollPending_; }
    [[nodiscard]] bool wizardPending() const { return wizardPending_; }
    [[nodiscard]] s32 timer() const { return timer_; }
    [[nodiscard]] SoundCue* cue() const;

protected:
    ~GDilizhansNode() override;

    void spawnPassenger(NameId kind);
    void playTravelCue();

    GGameLevelScene* levelScene_ = nullptr;
    GBuildingNode* target_ = nullptr;
    vector3d startPosition_;
    GMajorOfficeNode* sourceOffice_ = nullptr;
    bool hasTroll_ = false;
    bool hasWizard_ = false;
    bool trollPending_ = false;
    bool wizardPending_ = false;
    s32 timer_ = 0;
    RefHandle<SoundCue> cue_;
};

}  // namespace game
