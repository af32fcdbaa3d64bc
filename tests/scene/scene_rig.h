// A scene manager on a device whose update events the test posts by hand,
// with nodes that hit, draw and play timed states, and a journal that writes
// down what scenes and controls are offered.
#pragma once

#include "engine/core/engine_events.h"
#include "engine/core/event.h"
#include "engine/core/property_set.h"
#include "engine/device/engine_device.h"
#include "engine/device/timer_manager.h"
#include "engine/scene/base_node.h"
#include "engine/scene/control_node.h"
#include "engine/scene/key_frame.h"
#include "engine/scene/node_state.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_node.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/quad_batch.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace kyr::test {

inline ResourceKey plainKey() { return ResourceKey(nullptr, stringw()); }

template <class T>
RefHandle<T> named(const char* name, BaseNode* parent = nullptr) {
    RefHandle<T> node = makeRef<T>(plainKey(), parent, nullptr);
    node->setName(NameId(name));
    return node;
}

inline std::string nameOf(const BaseNode* node) { return node ? node->getName().str().c_str() : "-"; }

// Hit inside its rectangle.
class HitBox : public BaseNode {
public:
    using BaseNode::BaseNode;
    bool hitSelf(const vector2d& point) const override { return isVisible() && isPointInBounds(point); }
    RefHandle<BaseNode> cloneNode(BaseNode* parent, BaseNode* sceneManager) const override {
        return cloneAs<HitBox>(parent, sceneManager);
    }

protected:
    ~HitBox() override = default;
};

// A state that lasts durationMs on the scene's timer manager (0: ends at
// once).
inline RefHandle<NodeState> timedState(const char* name, u32 durationMs) {
    RefHandle<NodeState> state = makeRef<NodeState>(NameId(name));
    if (durationMs == 0) return state;
    RefHandle<KeyFrame> track = makeRef<KeyFrame>();
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    set->add("Position", CPropertyDataVector3d::create({0, 0, 0}));
    track->setProperties(set);
    for (u32 time : {0u, durationMs}) {
        AnimationKey key;
        key.time = time;
        key.values.push_back(CPropertyDataVector3d::create({0, 0, 0}));
        track->addKey(key);
    }
    state->addAnimator(track.get());
    return state;
}

inline void addStates(BaseNode* node, std::initializer_list<const char*> names, u32 durationMs = 0) {
    for (const char* name : names) node->addState(timedState(name, durationMs).get());
}

// Writes one line per event it is offered, for the ids it watches:
// "<tag> <id>" plus the payload's names (or a message box's result).
class Journal : public EventReceiver {
public:
    Journal(std::vector<std::string>* lines_, std::string tag_, std::vector<u32> ids_)
        : EventReceiver(0xFFFFFFFFu), lines(lines_), tag(std::move(tag_)), ids(std::move(ids_)) {}

    bool handleEvent(CEvent* event) override {
        const u32 id = event->typeId();
        bool watched = false;
        for (u32 w : ids) watched = watched || w == id;
        if (!watched) return false;
        std::string line = tag + " " + std::to_string(id);
        if (event->isKindOf(EventId::SceneNavigation)) {
            auto* e = static_cast<CEventSceneNavigation*>(event);
            line += " " + nameOf(e->from) + ">" + nameOf(e->to);
        } else if (id == EventId::SceneMessageBoxClosed) {
            line += " " + std::to_string(static_cast<CEventSceneMessageBoxClosed*>(event)->result);
        } else if (id == EventId::SceneNodeStateStarted) {
            auto* e = static_cast<CEventSceneNodeStateStarted*>(event);
            line += " " + std::string(e->state ? e->state->getName().c_str() : "?");
        } else if (id == EventId::SceneChildrenStateStarted) {
            line += " " + std::string(static_cast<CEventSceneChildrenStateStarted*>(event)->name.str().c_str());
        } else if (id == EventId::SceneChildrenStateFinished) {
            auto* e = static_cast<CEventSceneChildrenStateFinished*>(event);
            line += " " + nameOf(e->node) + ":" + e->name.str().c_str();
        } else if (event->isKindOf(EventId::SceneControlClick) || event->isKindOf(EventId::SceneControlActivate)) {
            line += " " + nameOf(static_cast<CEventSceneControlEvent*>(event)->control);
        } else if (auto* change = dynamic_cast<CEventSceneControlChange*>(event)) {
            line += " " + nameOf(change->newControl ? change->newControl : change->oldControl);
        }
        lines->push_back(line);
        return false;
    }

    std::vector<std::string>* lines;
    std::string tag;
    std::vector<u32> ids;

protected:
    ~Journal() override = default;
};

// The notifications a control queues.
inline const std::vector<u32>& controlNotifications() {
    static const std::vector<u32> ids = {53, 55, 57, 59, 61, 63, 65, 67};
    return ids;
}

// The lines that journals on the watched nodes write, for the test to take.
struct JournalLines {
    std::vector<std::string> lines;
    std::vector<RefHandle<Journal>> journals;

    // Writes down the events of these ids that the node is offered.
    void watch(BaseNode* node, std::vector<u32> ids) {
        RefHandle<Journal> journal = makeRef<Journal>(&lines, nameOf(node), std::move(ids));
        node->addPreHandler(journal.get());
        journals.push_back(journal);
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};

// A device, a scene manager on it, and the manager's queue ticking on a
// timer manager that listens to the device at the game's priority (2), so
// one posted update delivers the queue first and then runs the scenes'
// timers (priority 1000).
struct SceneRig : JournalLines {
    RefHandle<EngineDevice> device = makeRef<EngineDevice>(DeviceCreationRecord());
    RefHandle<CTimerManager> queueTimers = makeRef<CTimerManager>();
    RefHandle<SceneManager> manager = makeRef<SceneManager>(plainKey(), device.get());

    SceneRig() {
        (void)device->addListener(queueTimers.get(), 2);
        manager->setTimerManager(queueTimers.get());
        manager->setName(NameId("Manager"));
    }
    ~SceneRig() {
        manager->setTimerManager(nullptr);
        device->removeListener(queueTimers.get());
    }

    // One frame's update of ms milliseconds.
    void step(u32 ms) {
        RefHandle<CEvent> update = makeRef<CEventSystemFlowUpdate>(ms);
        (void)device->postEvent(update.get());
    }
    // Input as the device hands it to a listener.
    bool input(const RefHandle<CEvent>& event) {
        manager->updateWorldTransform();
        return manager->route(RouteMode::SelfThenChildren, event.get());
    }
};

}  // namespace kyr::test
