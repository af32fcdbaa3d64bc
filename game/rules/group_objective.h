// An objective group: objectives that run side by side within a stage. It
// completes when each of them is complete or may be skipped; it reveals and
// enables siblings as objectives complete, and owns the request generators
// that the level runs while the group is active. As a pre-handler of the
// level's scene node it lets the player's clicks and pause requests resume
// or suspend those generators.
#pragma once

#include "engine/core/event.h"
#include "game/rules/objective.h"
#include "game/rules/random_events.h"

namespace game {

class GGroupObjective : public GObjective, public EventReceiver {
public:
    explicit GGroupObjective(bool isStageCompleteGroup);

    // Also joins the owner's scene node as a pre-handler.
    void setOwner(GObjectiveOwner* owner) override;
    // Checks the incomplete children in order, applies their "Show" and
    // "Activate" lists (not when forced), posts 4097 and completes when every
    // child is complete or may be skipped (or when forced).
    bool check(bool force) override;
    // Posts 4101, then activates the enabled children. A group that holds
    // no objectives completes at once.
    void activate() override;
    // Posts 4102, then clears active.
    void onComplete() override;
    // At an "ObjectivesGroup" element: its attributes, then its "Objective"
    // and "RandomEvents" children up to its end tag. True at the end tag,
    // false when the document ends first.
    bool readXml(XmlReader* reader) override;

    // While active: a click (67) resumes the generators, a pause request
    // (4134) suspends or resumes them. Never takes the event.
    bool handleEvent(CEvent* event) override;

    // Adds a hidden objective of the type, owned by the group's owner;
    // nothing for an unknown type.
    void addHiddenObjective(const stringc& typeName);

    s32 groupIndex = -1;                 // position in the stage
    RefHandle<RandomEvents> randomEvents;  // the group's own generators, never null
    stringw tutorialFile;                // tutorial script passed on in 4101
    bool isStageCompleteGroup;           // the stage's last group

protected:
    ~GGroupObjective() override;
};

}  // namespace game
