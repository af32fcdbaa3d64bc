// A named state of one node ("Show", "Press", "NavTo" ...): animators applied
// when it starts, animators that run on a timer while it runs, and animators
// applied when it ends, with the start and end reports that let the node
// chain states and count its children's completions.
#pragma once

#include "engine/core/array.h"
#include "engine/core/engine_events.h"
#include "engine/core/event.h"
#include "engine/core/name_id.h"
#include "engine/core/property_table.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/scene/animator.h"

namespace kyr {

class BaseNode;
class CTimerManager;
class ContentLookup;
class XmlReader;
class XmlWriter;

class NodeState : public Reflected, public EventReceiver, public PropertyExchange {
    KYR_EVENT_MAP(NodeState, EventReceiver)
public:
    explicit NodeState(NameId name);

    NodeState(const NodeState&) = delete;
    NodeState& operator=(const NodeState&) = delete;

    [[nodiscard]] const PropertyTable& getPropertyTable() const override;
    [[nodiscard]] static const PropertyTable& classPropertyTable();
    void writeProperties(PropertySet&) const override {}
    void readProperties(const PropertySet&) override {}

    // Events the state raises go to its node, mode 0, without a queue.
    bool routeToParent(u32 mode, CEvent* event) override;
    bool routeToChildren(u32, CEvent*) override { return false; }

    // The node the state belongs to; every animator gets it too.
    void setTarget(BaseNode* target);
    [[nodiscard]] BaseNode* getTarget() const { return target_; }
    // The node lets go of the state: it stops running (without reports) and
    // forgets its node, so that whoever still holds it cannot reach the node.
    void detachFromTarget();

    void addAnimator(Base* animator);
    void addStartAnimator(Base* animator);
    void addEndAnimator(Base* animator);
    [[nodiscard]] const array<RefHandle<Base>>& getRunAnimators() const { return runAnimators_; }
    [[nodiscard]] const array<RefHandle<Base>>& getStartAnimators() const { return startAnimators_; }
    [[nodiscard]] const array<RefHandle<Base>>& getEndAnimators() const { return endAnimators_; }

    // Applies the start values and runs the run animators on timerManager;
    // without a timer manager the state holds its start values and never
    // ends on its own.
    void start(CTimerManager* timerManager, NameId reportName);
    void stop(bool jumpToEnd);
    bool onAnimatorFinished(CEventSceneAnimatorFinished* event);
    bool onEvent74(CEvent* event);
    // Stops the run animators silently and releases every animator.
    void clear();
    [[nodiscard]] RefHandle<NodeState> clone() const;

    // Reads the animators of the "State" element the reader stands on.
    void readXml(XmlReader& reader, ContentLookup* owner, AnimatorFactory* factory);
    void writeXml(XmlWriter& writer) const;

    [[nodiscard]] NameId getNameId() const { return name_; }
    [[nodiscard]] const stringc& getName() const { return name_.str(); }
    void setName(const stringc& name) { name_ = NameId(name); }
    [[nodiscard]] NameId getNextState() const { return nextState_; }
    void setNextState(NameId next) { nextState_ = next; }
    [[nodiscard]] NameId getReportName() const { return reportName_; }
    [[nodiscard]] u32 getRunningCount() const { return runningCount_; }
    [[nodiscard]] bool isEndApplied() const { return endApplied_; }

protected:
    ~NodeState() override;

private:
    void attach(array<RefHandle<Base>>& list, Base* animator);
    void applyEndAnimators();
    void raiseEnded(bool interrupted);

    BaseNode* target_ = nullptr;
    NameId name_;
    NameId nextState_;
    NameId reportName_;
    u32 runningCount_ = 0;
    bool endApplied_ = false;
    array<RefHandle<Base>> runAnimators_;
    array<RefHandle<Base>> startAnimators_;
    array<RefHandle<Base>> endAnimators_;
    // Raised whenever the animators or the target change, so that a run
    // interrupted by such a change from inside an event does not go on with
    // what it collected before.
    u32 generation_ = 0;
    // Raised by every start and stop, so that a start interrupted from
    // inside its own reports or start values does not go on to run.
    u32 runSerial_ = 0;
};

}  // namespace kyr
