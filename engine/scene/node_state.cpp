// Node states: starting and stopping the three animator lists, counting the
// run animators' end reports, and the "State" element of scene files.
#include "engine/scene/node_state.h"

#include "engine/core/property_data.h"
#include "engine/core/resource.h"
#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"
#include "engine/scene/base_node.h"
#include "engine/scene/scene_ids.h"

#include <utility>

namespace kyr {

namespace {

// The cast relies on this setter being reached only through the table built in classPropertyTable,
// whose own entries belong to NodeState. Renaming changes name_ alone, so a run already started
// goes on reporting under its stored reportName_.
void setStateName(Reflected& object, const RefHandle<CPropertyData>& value) {
    static_cast<NodeState&>(object).setName(propertyValueToStringc(value));
}

RefHandle<CPropertyData> getStateName(const Reflected& object) {
    return CPropertyDataString::create(static_cast<const NodeState&>(object).getName());
}

void addOwnProperties(PropertyTable& table) { table.add("Name", &setStateName, &getStateName); }

// The animators of a list as they are now, each held, for walks that call
// out to code which may change the list.
std::vector<RefHandle<Base>> snapshot(const array<RefHandle<Base>>& list) {
    // Taking a counted handle to each animator keeps it alive even if a callback clears the list
    // in the middle of the walk.
    return std::vector<RefHandle<Base>>(list.begin(), list.end());
}

}  // namespace

NodeState::NodeState(NameId name) : EventReceiver(kNodeStateCategoryMask), name_(name) {}

NodeState::~NodeState() { clear(); }

// The table is a function-local static, so it is built on first use and then shared by all states.
// The base class's builder is passed in, so inherited properties come along with "Name".
const PropertyTable& NodeState::classPropertyTable() {
    static ClassPropertyTable table;
    return buildPropertyTable(table, &Reflected::classPropertyTable, &addOwnProperties);
}

const PropertyTable& NodeState::getPropertyTable() const { return classPropertyTable(); }

const EventMap& NodeState::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        EventReceiver::getEventMap(), {
                                          {EventId::Scene74, &eventHandler<&NodeState::onEvent74>},
                                          {EventId::SceneAnimatorFinished, &eventHandler<&NodeState::onAnimatorFinished>},
                                      });
    return eventMap;
}

// Without a target, or with one that does not accept the event, this gives false and the event
// goes no further. The start and end reports ignore that result, so a state without a node can
// still be started and stopped.
bool NodeState::routeToParent(u32 mode, CEvent* event) {
    if (!target_ || !target_->accepts(event)) return false;
    return target_->route(mode, event);
}

bool NodeState::onEvent74(CEvent* event) { return routeToParent(RouteMode::Self, event); }

void NodeState::setTarget(BaseNode* target) {
    target_ = target;
    // The count rises before the animators are told, so a start or an end walk that is under way
    // sees the change at its next check and gives up.
    ++generation_;
    for (array<RefHandle<Base>>* list : {&runAnimators_, &startAnimators_, &endAnimators_}) {
        for (const RefHandle<Base>& animator : snapshot(*list)) animator->setTarget(target);
    }
}

void NodeState::detachFromTarget() {
    RefHandle<NodeState> keepSelf = detail::holdWhileDelivering(this);
    for (const RefHandle<Base>& animator : snapshot(runAnimators_)) animator->stop(false, false);
    // With the count at zero, a finish report that still arrives cannot raise an end report for
    // this run.
    runningCount_ = 0;
    setTarget(nullptr);
}

// The animator learns its owner and node before it enters the list. The handle taken first means a
// caller may pass a pointer from a temporary handle, as clone does. A null animator is ignored and
// leaves the generation as it was.
void NodeState::attach(array<RefHandle<Base>>& list, Base* animator) {
    if (!animator) return;
    RefHandle<Base> held = RefHandle<Base>::share(animator);
    animator->setOwnerState(this);
    animator->setTarget(target_);
    list.push_back(held);
    ++generation_;
}

void NodeState::addAnimator(Base* animator) { attach(runAnimators_, animator); }
void NodeState::addStartAnimator(Base* animator) { attach(startAnimators_, animator); }
void NodeState::addEndAnimator(Base* animator) { attach(endAnimators_, animator); }

// The order is fixed: the start report goes out, the start animators are applied, the run
// animators take their first values, and only then do the timers begin. Each step can call out to
// other code, so overtaken() is asked again before the next one.
void NodeState::start(CTimerManager* timerManager, NameId reportName) {
    RefHandle<NodeState> keepSelf = detail::holdWhileDelivering(this);
    // Whatever the start report and the start values set off may clear the
    // state, take its node away, or stop it (the node entering another
    // state, this one again included); the run is then over before it began.
    const u32 generation = generation_;
    const u32 run = ++runSerial_;
    const auto overtaken = [&] { return generation_ != generation || runSerial_ != run; };
    // The name is kept in a member because raiseEnded uses it later, so the start and end reports
    // of one run carry the same name.
    reportName_ = reportName.empty() ? name_ : reportName;
    RefHandle<CEvent> started = makeRef<CEventSceneNodeStateStarted>(this, reportName_);
    (void)routeToParent(RouteMode::Self, started.get());
    if (overtaken()) return;
    // From here a stop owes the end animators again. A start overtaken during its report returns
    // before this line and leaves the flag as it found it.
    endApplied_ = false;
    for (const RefHandle<Base>& animator : snapshot(startAnimators_)) {
        if (overtaken()) return;
        animator->apply(0.0f, true);
    }
    const std::vector<RefHandle<Base>> runAnimators = snapshot(runAnimators_);
    for (const RefHandle<Base>& animator : runAnimators) {
        if (overtaken()) return;
        animator->apply(0.0f, true);
    }
    if (overtaken()) return;
    if (!timerManager) {
        runningCount_ = 0;
        return;
    }
    // The full count is set before any animator starts. If it grew one by one, an animator that
    // finished inside its own start call would bring it to zero and end the state while others
    // were still waiting.
    runningCount_ = static_cast<u32>(runAnimators.size());
    for (const RefHandle<Base>& animator : runAnimators) {
        if (overtaken()) return;
        (void)animator->start(timerManager);
    }
    // With no run animators no finish report would ever come to count down, so the end is reported
    // at once.
    if (runAnimators.empty()) raiseEnded(false);
}

void NodeState::stop(bool jumpToEnd) {
    RefHandle<NodeState> keepSelf = detail::holdWhileDelivering(this);
    // A start still under way is over.
    ++runSerial_;
    // The run animators stop first, so the end animators' values are applied after theirs and are
    // not overwritten by them.
    for (const RefHandle<Base>& animator : snapshot(runAnimators_)) animator->stop(jumpToEnd, false);
    if (!endApplied_) applyEndAnimators();
    // Only an unfinished run is reported as interrupted. With three run animators of which one has
    // finished, the count is 2 and the report goes out; once all three have finished it is 0 and
    // stop stays quiet.
    if (runningCount_ != 0) {
        runningCount_ = 0;
        raiseEnded(true);
    }
}

bool NodeState::onAnimatorFinished(CEventSceneAnimatorFinished* event) {
    RefHandle<NodeState> keepSelf = detail::holdWhileDelivering(this);
    (void)routeToParent(RouteMode::Self, event);
    // A finish report that comes after a stop or clear is still passed to the node but not
    // counted; taking one from zero would wrap the unsigned count.
    if (runningCount_ == 0) return false;
    if (--runningCount_ == 0) {
        // After a looped finish the end animators are left alone and endApplied_ stays false, so a
        // later stop still applies them.
        if (!event->looped) applyEndAnimators();
        raiseEnded(false);
    }
    return false;
}

void NodeState::applyEndAnimators() {
    // The flag is set before the walk, so a stop called from inside one of these animators does
    // not apply them a second time.
    endApplied_ = true;
    const u32 generation = generation_;
    for (const RefHandle<Base>& animator : snapshot(endAnimators_)) {
        if (generation_ != generation) return;
        animator->apply(0.0f, true);
    }
}

void NodeState::raiseEnded(bool interrupted) {
    RefHandle<CEvent> ended = makeRef<CEventSceneNodeStateEnded>(this, reportName_, interrupted);
    (void)routeToParent(RouteMode::Self, ended.get());
}

// The lists are swapped out before anything is called, so code reached from an animator sees a
// state that is already empty. Owner and node are then taken from every animator, because others
// may hold one longer than this state lives and must not reach back through it.
void NodeState::clear() {
    ++generation_;
    array<RefHandle<Base>> run;
    array<RefHandle<Base>> starting;
    array<RefHandle<Base>> ending;
    std::swap(run, runAnimators_);
    std::swap(starting, startAnimators_);
    std::swap(ending, endAnimators_);
    runningCount_ = 0;
    for (const RefHandle<Base>& animator : run) animator->stop(false, false);
    for (array<RefHandle<Base>>* list : {&run, &starting, &ending}) {
        for (const RefHandle<Base>& animator : *list) {
            animator->setOwnerState(nullptr);
            animator->setTarget(nullptr);
        }
    }
}

// The copy has its own animators, the same name and the same next state, but no target and no
// running count. Its node must be given with setTarget.
RefHandle<NodeState> NodeState::clone() const {
    RefHandle<NodeState> copy = makeRef<NodeState>(name_);
    copy->nextState_ = nextState_;
    for (const RefHandle<Base>& animator : runAnimators_) copy->addAnimator(animator->clone().get());
    for (const RefHandle<Base>& animator : startAnimators_) copy->addStartAnimator(animator->clone().get());
    for (const RefHandle<Base>& animator : endAnimators_) copy->addEndAnimator(animator->clone().get());
    return copy;
}

void NodeState::readXml(XmlReader& reader, ContentLookup* owner, AnimatorFactory* factory) {
    clear();
    // An empty "State" element has no animators, and no end tag to look for.
    if (reader.getNodeType() == XmlNodeType::Element && reader.isEmptyElement()) return;
    while (reader.read()) {
        const XmlNodeType type = reader.getNodeType();
        const stringw& element = reader.getNodeName();
        if (type == XmlNodeType::ElementEnd && element == u"State") break;
        if (type != XmlNodeType::Element) continue;
        array<RefHandle<Base>>* list = nullptr;
        if (element == u"Animator") {
            list = &runAnimators_;
        } else if (element == u"StartAnimator") {
            list = &startAnimators_;
        } else if (element == u"EndAnimator") {
            list = &endAnimators_;
        } else {
            continue;
        }
        // The name is copied because element may refer to the reader's own string, and the reader
        // moves on while the animator reads itself.
        const stringw elementName = element;
        const stringw typeName = reader.getAttributeValue(u"Type");
        const stringc name(reader.getAttributeValue(u"Name").c_str());
        RefHandle<Base> animator =
            factory ? factory->createAnimator(typeName, makeContentKey(owner, stringw())) : RefHandle<Base>();
        // A missing factory or a type it cannot make skips the animator and keeps the rest of the
        // state.
        if (!animator) continue;
        animator->setName(NameId(name));
        animator->readXml(reader, owner, elementName);
        attach(*list, animator.get());
    }
}

void NodeState::writeXml(XmlWriter& writer) const {
    const stringw name(name_.str().c_str());
    // "NextState" is written only when set. readXml takes neither this attribute nor "Name" from
    // the element, so the code that creates the state has to set both.
    if (nextState_.empty()) {
        writer.writeElement(u"State", false, u"Name", name.c_str());
    } else {
        const stringw next(nextState_.str().c_str());
        writer.writeElement(u"State", false, u"Name", name.c_str(), u"NextState", next.c_str());
    }
    writer.writeLineBreak();
    for (const RefHandle<Base>& animator : runAnimators_) animator->writeXml(writer, u"Animator");
    for (const RefHandle<Base>& animator : startAnimators_) animator->writeXml(writer, u"StartAnimator");
    for (const RefHandle<Base>& animator : endAnimators_) animator->writeXml(writer, u"EndAnimator");
    writer.writeClosingTag(u"State");
    writer.writeLineBreak();
}

}  // namespace kyr
