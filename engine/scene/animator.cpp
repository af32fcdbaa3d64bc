// The animator base: joining and leaving the timer, and the end report to the
// owner state.
#include "engine/scene/animator.h"

#include "engine/core/engine_events.h"
#include "engine/core/random.h"
#include "engine/scene/node_state.h"

namespace kyr {

namespace {

// Gives animators a common life cycle around the timer. start joins the given timer manager and
// marks the animator as running, stop leaves it, and raiseFinished turns the end into an event for
// the owner state. The random generator is one shared handle, filled on first use when none was
// installed.
RefHandle<RandomGenerator>& installedRandom() {
    static RefHandle<RandomGenerator> generator;
    return generator;
}

}  // namespace

void setAnimatorRandomGenerator(RefHandle<RandomGenerator> generator) { installedRandom() = std::move(generator); }

RandomGenerator& animatorRandomGenerator() {
    RefHandle<RandomGenerator>& generator = installedRandom();
    if (!generator) generator = makeRef<RandomGenerator>();
    return *generator;
}

Base::Base() { interval = kDefaultInterval; }

const stringw& Base::className() const {
    static const stringw name(u"Base");
    return name;
}

const stringc& Base::classNameA() const {
    static const stringc name("Base");
    return name;
}

bool Base::start(CTimerManager* timerManager) {
    if (timerManager != getTimerManager()) setTimerManager(timerManager);
    running_ = true;
    return true;
}

void Base::stop(bool, bool notify) {
    setTimerManager(nullptr);
    if (notify) (void)raiseFinished(0, false);
}

bool Base::onTimer(u32) { return false; }

bool Base::raiseFinished(u32 timeInKeyMs, bool looped) {
    // The flag falls before the event goes out, so a handler that starts this animator again from
    // inside the report is not overwritten afterwards.
    running_ = false;
    RefHandle<NodeState> owner = detail::holdWhileDelivering(ownerState_);
    if (!owner || (owner->categoryMask & EventCategory::Scene) == 0) return false;
    RefHandle<CEvent> event = makeRef<CEventSceneAnimatorFinished>(this, timeInKeyMs, looped ? 1 : 0);
    return owner->handleEvent(event.get());
}

}  // namespace kyr
