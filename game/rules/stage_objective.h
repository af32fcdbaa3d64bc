// A stage: objective groups run one after another, with the stage's time
// limit, starting resources and office rules. Its first group starts on the
// first node-state end that reaches the level's scene node after the stage
// was activated (the stage's opening presentation ending); each later group
// starts when the one before it completes.
#pragma once

#include "engine/core/event.h"
#include "engine/core/map.h"
#include "game/rules/objective.h"

namespace game {

class GGroupObjective;

class GStageObjective : public GObjective, public EventReceiver {
public:
    // A stage whose "Time" is missing, 0 or negative lasts this long.
    static constexpr s32 kDefaultTimeSeconds = 120;

    GStageObjective();

    // Also joins the owner's scene node as a pre-handler.
    void setOwner(GObjectiveOwner* owner) override;
    // Checks the current group; when it completed, activates the next one,
    // or completes the stage after the last.
    bool check(bool force) override;
    // currentGroup 0, active, 4098; the first group waits for the start
    // signal.
    void activate() override;
    // Posts 4100, plays "ObjectiveComplete", clears active.
    void onComplete() override;
    // At a "Stage" element: its attributes, the opening group, one group per
    // "ObjectivesGroup", the stage-complete group; the reader ends just
    // after the stage's end tag. True at the end tag, false when the
    // document ends first.
    bool readXml(XmlReader* reader) override;

    // While active, every node-state end (77) activates the current group
    // and posts 4099. Never takes the event.
    bool handleEvent(CEvent* event) override;

    // Adds the hidden "LeaveDilizhansObjectiveName" to the stage's last group.
    void addLeaveDilizhansObjective();

    [[nodiscard]] GGroupObjective* groupAt(s32 index) const;
    [[nodiscard]] s32 groupCount() const { return static_cast<s32>(children.size()); }

    s32 timeMs = kDefaultTimeSeconds * 1000;  // the time limit
    bool withoutTime = false;
    map<NameId, s32> initResources;  // resource name to its amount at the start
    s32 stageIndex = -1;
    s32 currentGroup = -1;
    NameId craftGnome;
    array<NameId> notUpgradePlaces;
    bool expandingMajorOffice = true;
    bool compressMajorOffice = true;
    array<NameId> preStartOnRoadLocations;
    NameId preStartState;

protected:
    ~GStageObjective() override;

private:
    // Activates the group at currentGroup and moves on past every group that
    // completes at once; completes the stage after the last group.
    void startCurrentGroup();
    void readInitResources(XmlReader* reader);
};

}  // namespace game
