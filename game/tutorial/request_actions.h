// The tutorial actions that ask the level for something while their hint is
// shown (a pause, a stopped clock, a level modifier, a broken or burning
// building) by posting a request to the controller's sink: offered to the
// sink, then routed up from it. They wait for nothing and let every event
// pass.
#pragma once

#include "game/tutorial/tutorial_action.h"

namespace game {

// The base of the five: it keeps the sink each showing of the hint gives.
class TutorialRequestAction : public TutorialAction {
public:
    void setEventSink(EventReceiver* sink) override { sink_ = sink; }
    [[nodiscard]] bool isCompleted() const override { return false; }
    [[nodiscard]] EventReceiver* eventSink() const { return sink_; }

protected:
    // Offers the event to the sink, routes it up from there when the sink
    // does not take it, and releases it; nothing without a sink.
    void post(const RefHandle<CEvent>& event);

    EventReceiver* sink_ = nullptr;
};

// "GeneratePauseRequest": pauses the level (or posts its "Value") when the
// hint is shown; without a "Value" it resumes the level when the hint ends.
class TutorialActionGeneratePauseRequest : public TutorialRequestAction {
public:
    void setEventSink(EventReceiver* sink) override;
    void onHintCompleted() override;
    void readXml(const XmlReader& reader) override;
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::GeneratePauseRequest; }

    bool value = false;
    bool hasValue = false;
};

// "GenerateTimeStopRequest": stops or restarts the level clock when the hint
// is shown.
class TutorialActionGenerateTimeStopRequest : public TutorialRequestAction {
public:
    void setEventSink(EventReceiver* sink) override;
    void readXml(const XmlReader& reader) override;
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::GenerateTimeStopRequest; }

    bool value = false;
};

// "LevelModifierRequest": sets a level modifier when the hint ends.
class TutorialActionLevelModifierRequest : public TutorialRequestAction {
public:
    void onHintCompleted() override;
    void readXml(const XmlReader& reader) override;
    [[nodiscard]] s32 typeId() const override { return TutorialActionId::LevelModifierRequest; }

    f32 value = 1.0f;
    NameId modifier;
};

// "GenerateBrokenBuildingRequest" and "GenerateFireBuildingRequest": post
// their request from the first tick of their hint with a sink, and report
// complete once it has gone out, so that the hint is shown, asks once and
// then ends. Without a sink they never complete by themselves.
class TutorialBuildingRequestAction : public TutorialRequestAction {
public:
    void update(s32 elapsedMs) override;
    [[nodiscard]] bool isCompleted() const override { return posted_; }
    void readXml(const XmlReader& reader) override;

    array<NameId> buildingTypes;
    array<NameId> placeNames;

protected:
    [[nodiscard]] virtual RefHandle<CEvent> makeRequest() const = 0;

private:
    bool posted_ = false;
};

class TutorialActionGenerateBrokenBuildingRequest : public TutorialBuildingRequestAction {
protected:
    [[nodiscard]] RefHandle<CEvent> makeRequest() const override;
};

class TutorialActionGenerateFireBuildingRequest : public TutorialBuildingRequestAction {
protected:
    [[nodiscard]] RefHandle<CEvent> makeRequest() const override;
};

}  // namespace game
