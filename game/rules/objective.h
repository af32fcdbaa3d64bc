// game/rules (over base): objectives, random events and the level history.
// The common base of the objective tree: the level, its stages, their groups
// and the objective kinds at the leaves are all GObjective. It carries what
// every node of the tree shares (identity, visibility, the lists that reveal
// and enable siblings, the texts passed on in the events, the progress flags,
// the owned children) and the operations the tree is driven through.
#pragma once

#include "engine/core/array.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "game/base/game_events.h"

namespace kyr {
class XmlReader;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GObjectiveOwner;

class GObjective : public virtual RefCounted {
public:
    GObjective(const GObjective&) = delete;
    GObjective& operator=(const GObjective&) = delete;

    // Stores the owner (not a counted reference).
    virtual void setOwner(GObjectiveOwner* owner);
    // Lets the objective decide whether it is complete; with force it
    // completes at once. The result tells whether it took part (an inactive
    // group, stage or level answers false).
    virtual bool check(bool force) = 0;
    // Nothing when already active or disabled; else active, 4103 and, unless
    // hidden, show.
    virtual void activate();
    // Posts 4105 for this objective.
    virtual void show();
    // Clears active and posts 4104.
    virtual void onComplete();
    // The label of the objective: a dictionary key or text.
    [[nodiscard]] virtual stringw infoText() const;
    [[nodiscard]] virtual s32 currentValue() const;
    [[nodiscard]] virtual s32 targetValue() const;
    [[nodiscard]] virtual stringw progressText() const;
    // Resets and releases every child.
    virtual void reset();
    // The places the objective counts at, or null for none in particular.
    [[nodiscard]] virtual const array<NameId>* placeNameFilter() const;
    [[nodiscard]] virtual bool isCraftItem() const;
    // Reads the attributes every objective element has, from the reader's
    // current element; the reader does not move. False without a reader.
    virtual bool readXml(XmlReader* reader);

    // Stores the flag; a change to true calls onComplete.
    void setComplete(bool value);

    // ---- Fields (read by the level, the game-play scene and the goals panel) ----
    NameId name;            // identity; the class's own name unless the XML names it
    NameId kindName;        // the kind's type name; empty for groups, stages and the level
    bool hidden = false;    // activated without being shown
    bool enabled = true;    // a disabled objective waits for a sibling's "Activate"
    array<NameId> showList;      // siblings revealed when this one completes
    array<NameId> activateList;  // siblings enabled and activated when this one completes
    stringw objectsToHide;
    stringw appearGroup;
    stringw collectedItems;
    NameId buildingsGroup;
    stringc onRoadsForBuiltState;
    bool builtToHistory = false;
    bool lockHideCraftOnTimer = false;
    stringw completeTutorial;
    bool active = false;
    bool complete = false;
    bool canBeSkipped = false;  // the group may complete without this one
    array<RefHandle<GObjective>> children;
    GObjectiveOwner* owner = nullptr;

protected:
    explicit GObjective(NameId defaultName);
    ~GObjective() override;

    // Posts an event of class E made from the arguments: offered to the
    // owner's event sink, routed up from it when not taken, then released.
    // Nothing without an owner or sink.
    template <class E, class... Args>
    void post(Args&&... args);
    [[nodiscard]] EventReceiver* eventSink() const;

    // Plays the cue "ObjectiveComplete" (no restart test, the group's fade).
    static void playCompleteCue();
    // Appends the receiver to the pre-handlers of the owner's scene node,
    // unless it is there already.
    static void joinSceneNode(GObjectiveOwner* owner, EventReceiver* receiver);
};

template <class E, class... Args>
void GObjective::post(Args&&... args) {
    if (EventReceiver* sink = eventSink()) postNewGameEvent<E>(sink, static_cast<Args&&>(args)...);
}

}  // namespace game
