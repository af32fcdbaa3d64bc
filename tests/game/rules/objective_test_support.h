// A stand-in for the level scene in the objective and random-event tests:
// it records every event posted to it (in order, with a short text of each),
// keeps the level state the objectives read in plain fields, lets the tests
// deliver scene events through its scene node, and has a timer manager the
// tests step by hand. Like the level, it empties the history and the
// crafted counts when a group completes, and clears the stage flags when a
// stage is activated or its groups start.
#pragma once

#include "engine/core/engine_events.h"
#include "engine/core/event.h"
#include "engine/core/xml_reader.h"
#include "engine/device/timer_manager.h"
#include "game/base/game_events.h"
#include "game/rules/objective.h"
#include "game/rules/objective_owner.h"
#include "game/rules/random_events.h"
#include "tests/support/xml_buffer.h"

#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace game::test {

// Receives the posted events and never takes them.
class EventLog : public EventReceiver {
public:
    EventLog() : EventReceiver(EventCategory::Game) {}

    bool handleEvent(CEvent* event) override {
        events.push_back(RefHandle<CEvent>::share(event));
        if (onEvent) onEvent(event);
        return false;
    }

    // "id" or "id name" for every event since the last clear.
    [[nodiscard]] std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const RefHandle<CEvent>& event : events) out.push_back(describe(event.get()));
        return out;
    }
    [[nodiscard]] std::vector<u32> ids() const {
        std::vector<u32> out;
        for (const RefHandle<CEvent>& event : events) out.push_back(event->typeId());
        return out;
    }
    // The events of one class, in order.
    template <class E>
    [[nodiscard]] std::vector<E*> all() const {
        std::vector<E*> out;
        for (const RefHandle<CEvent>& event : events) {
            if (event->typeId() == E::kTypeId) out.push_back(static_cast<E*>(event.get()));
        }
        return out;
    }
    void clear() { events.clear(); }

    static std::string describe(CEvent* event) {
        std::string text = std::to_string(event->typeId());
        const char* name = nullptr;
        switch (event->typeId()) {
            case GameEventId::StageActivated: name = static_cast<GEventStageActivated*>(event)->name.str().c_str(); break;
            case GameEventId::StageGroupStarted:
                name = static_cast<GEventStageGroupStarted*>(event)->name.str().c_str();
                break;
            case GameEventId::StageComplete: name = static_cast<GEventStageComplete*>(event)->name.str().c_str(); break;
            case GameEventId::GroupActivated: name = static_cast<GEventGroupActivated*>(event)->name.str().c_str(); break;
            case GameEventId::GroupComplete: name = static_cast<GEventGroupComplete*>(event)->name.str().c_str(); break;
            case GameEventId::ObjectiveActivated:
                name = static_cast<GEventObjectiveActivated*>(event)->name.str().c_str();
                break;
            case GameEventId::ObjectiveComplete:
                name = static_cast<GEventObjectiveComplete*>(event)->name.str().c_str();
                break;
            case GameEventId::ObjectiveShown: name = static_cast<GEventObjectiveShown*>(event)->name.str().c_str(); break;
            default: break;
        }
        if (name && *name) text += std::string(" ") + name;
        return text;
    }

    std::vector<RefHandle<CEvent>> events;
    std::function<void(CEvent*)> onEvent;
};

// The level's "Scene" node as far as the objectives see it: a receiver whose
// pre-handlers see what passes through.
class SceneNodeStandIn : public EventReceiver {
public:
    SceneNodeStandIn() : EventReceiver(EventCategory::Scene | EventCategory::Game) {}
};

class FakeOwner : public GObjectiveOwner {
public:
    FakeOwner() {
        sink->onEvent = [this](CEvent* event) { mimicLevel(event); };
    }

    EventReceiver* objectiveEventSink() override { return sink.get(); }
    EventReceiver* objectiveSceneNode() override { return scene.get(); }
    CTimerManager* requestTimerManager() override { return timers.get(); }

    s32 getStock(NameId resource) const override {
        auto entry = stock.find(resource);
        return entry.atEnd() ? 0 : entry.getValue();
    }
    const array<HistoryRecord>& getHistory() const override { return history; }
    const map<NameId, s32>& getCollectedItemCounts() const override { return crafted; }
    bool hasMajorOffice() const override { return office; }
    s32 levelWorkerCount() const override { return office ? workers : 0; }
    bool allWorkersHome() const override { return office && workersHome; }
    bool isStageEndRequested() const override { return stageEnded; }
    bool isStagecoachArrived() const override { return stagecoachArrived; }
    bool isMajorOfficeCompressed() const override { return officeCompressed; }
    bool isStagecoachLeft() const override { return stagecoachLeft; }
    bool isBuildTaskRunning() const override { return buildingInProgress; }
    bool isObjectiveTutorialFinished() const override { return tutorialFinished; }

    // Delivers a node-state end through the scene node, as the end of a
    // stage's opening presentation does.
    void endNodeState() {
        RefHandle<CEvent> event = makeRef<CEventSceneNodeStateEnded>(nullptr, NameId("Intro"), false);
        scene->handleEvent(event.get());
    }
    void click() {
        RefHandle<CEvent> event = makeRef<CEventSceneControlClicked>(nullptr);
        scene->handleEvent(event.get());
    }
    void pauseRequest(bool pause) {
        RefHandle<CEvent> event = makeRef<GEventPauseRequest>(pause);
        scene->handleEvent(event.get());
    }
    void addHistory(s32 action, const char* buildingType, const char* place, s32 amount) {
        history.push_back(HistoryRecord{action, NameId(buildingType), NameId(place), amount});
    }

    RefHandle<EventLog> sink = makeRef<EventLog>();
    RefHandle<SceneNodeStandIn> scene = makeRef<SceneNodeStandIn>();
    RefHandle<CTimerManager> timers = makeRef<CTimerManager>();

    map<NameId, s32> stock;
    array<HistoryRecord> history;
    map<NameId, s32> crafted;
    bool office = true;
    s32 workers = 0;
    bool workersHome = true;
    bool stageEnded = false;
    bool stagecoachArrived = false;
    bool officeCompressed = false;
    bool stagecoachLeft = false;
    bool buildingInProgress = false;
    bool tutorialFinished = false;
    // Start a group's generators on 4101, as the level does.
    bool startGroupGenerators = false;

private:
    void mimicLevel(CEvent* event) {
        switch (event->typeId()) {
            case GameEventId::StageActivated:
                stagecoachArrived = false;
                officeCompressed = false;
                break;
            case GameEventId::StageGroupStarted: stageEnded = false; break;
            case GameEventId::GroupActivated:
                if (startGroupGenerators) {
                    static_cast<GEventGroupActivated*>(event)->randomEvents->start(sink.get(), timers.get());
                }
                break;
            case GameEventId::GroupComplete:
                history.clear();
                crafted.clear();
                break;
            default: break;
        }
    }
};

// A draw that answers from a script (its minimum when the script has run
// out) and records the ranges it was asked for.
class ScriptedDraw {
public:
    ScriptedDraw() {
        setRequestRandomDraw([this](u32 min, u32 max) {
            asked.emplace_back(min, max);
            if (answers.empty()) return min;
            const u32 answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    ~ScriptedDraw() { setRequestRandomDraw(RequestRandomDraw()); }
    ScriptedDraw(const ScriptedDraw&) = delete;
    ScriptedDraw& operator=(const ScriptedDraw&) = delete;

    std::deque<u32> answers;
    std::vector<std::pair<u32, u32>> asked;
};

// The texts of a name list, for comparisons.
inline std::vector<std::string> namesOf(const array<NameId>& names) {
    std::vector<std::string> out;
    for (NameId name : names) out.push_back(name.str().c_str());
    return out;
}

// A fixture file of this folder as text.
inline std::string fixtureText(const std::string& relativePath) {
    std::ifstream in(std::string(KYR_TEST_DIR) + "/fixtures/" + relativePath, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline RefHandle<XmlReader> fixtureReader(const std::string& relativePath) {
    return kyr::test::xmlReaderFor(fixtureText(relativePath));
}

// Reads up to the first element of that name; false when none comes.
inline bool readTo(XmlReader& reader, const c16* element) {
    while (reader.read()) {
        if (reader.getNodeType() == XmlNodeType::Element && reader.getNodeName() == element) return true;
    }
    return false;
}

}  // namespace game::test
