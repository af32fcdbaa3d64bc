// The animator base: a timer client that belongs to one node state, acts on
// one node and reports its end to the state. Key frames, property setting and
// state switching derive from it.
#pragma once

#include "engine/core/event.h"
#include "engine/core/name_id.h"
#include "engine/core/property_table.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/device/timer_manager.h"
#include "engine/scene/scene_ids.h"

namespace kyr {

class BaseNode;
class ContentLookup;
class NodeState;
class RandomGenerator;
class XmlReader;
class XmlWriter;

class Base : public EventReceiver, public PropertyExchange, public Reflected, public TimerClient {
public:
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    void writeProperties(PropertySet&) const override {}
    void readProperties(const PropertySet&) override {}

    // The class name written as "Type" (wide and 8-bit).
    [[nodiscard]] virtual const stringw& className() const;
    [[nodiscard]] virtual const stringc& classNameA() const;
    [[nodiscard]] virtual u32 typeId() const { return AnimatorTypeId::Base; }
    [[nodiscard]] virtual bool isKindOf(u32 id) const { return id == AnimatorTypeId::Base; }

    virtual void setTarget(BaseNode* target) { target_ = target; }
    // Applies the animator at a time; with applyValues false only the
    // position in time is set.
    virtual void apply(f32 timeMs, bool applyValues) = 0;
    [[nodiscard]] virtual f32 currentTime() const = 0;
    [[nodiscard]] virtual u32 duration() const = 0;
    // Joins the timer manager (leaving any other) and runs.
    virtual bool start(CTimerManager* timerManager);
    // Leaves the timer manager; with notify, reports its end (time 0, not
    // looped).
    virtual void stop(bool jumpToEnd, bool notify);
    // Reads up to the end element elementName.
    virtual void readXml(XmlReader& reader, ContentLookup* owner, const stringw& elementName) = 0;
    virtual void writeXml(XmlWriter& writer, const stringw& elementName) const = 0;
    [[nodiscard]] virtual RefHandle<Base> clone() const = 0;

    bool onTimer(u32 elapsedMs) override;

    [[nodiscard]] BaseNode* getTarget() const { return target_; }
    void setOwnerState(NodeState* state) { ownerState_ = state; }
    [[nodiscard]] NodeState* getOwnerState() const { return ownerState_; }
    [[nodiscard]] NameId getName() const { return name_; }
    void setName(NameId name) { name_ = name; }
    [[nodiscard]] bool isRunning() const { return running_; }

    // Timer interval of the base class.
    static constexpr u32 kDefaultInterval = 20;

protected:
    Base();
    ~Base() override = default;

    // Raises 75 to the owner state when it hears scene events; clears running
    // first. Answers whether the state handled it.
    bool raiseFinished(u32 timeInKeyMs, bool looped);

    NameId name_;
    NodeState* ownerState_ = nullptr;
    BaseNode* target_ = nullptr;
    bool running_ = false;
};

// Makes animators by class name while states are read; the node factory
// fills it in.
class AnimatorFactory {
public:
    // A new animator with one reference for the caller, or null for a name
    // it does not know.
    [[nodiscard]] virtual RefHandle<Base> createAnimator(const stringw& className, const ResourceKey& key) = 0;

protected:
    ~AnimatorFactory() = default;
};

// The generator that picks random start times of animations. The engine
// services set theirs at start-up; until then (and in tests) a generator of
// the scene library's own is used. Held; null restores the own one.
void setAnimatorRandomGenerator(RefHandle<RandomGenerator> generator);
[[nodiscard]] RandomGenerator& animatorRandomGenerator();

}  // namespace kyr
