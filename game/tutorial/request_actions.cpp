// The request actions: what each posts to the level, and when.
#include "game/tutorial/request_actions.h"

#include "engine/core/xml_reader.h"
#include "game/base/clamped_read.h"
#include "game/base/config_xml.h"

namespace game {

// Turns the attributes of tutorial script actions into request events for the sink. readXml must
// run before setEventSink, since the pause and clock actions post their stored values as soon as a
// sink arrives. The level modifier waits for the end of the hint, and the building requests wait
// for a tick.
void TutorialRequestAction::post(const RefHandle<CEvent>& event) {
    if (sink_) (void)postGameEvent(sink_, event.get());
}

// ---- Pause ----

void TutorialActionGeneratePauseRequest::setEventSink(EventReceiver* sink) {
    sink_ = sink;
    // With Value "false" this posts false; without a Value it posts true, which onHintCompleted
    // takes back.
    if (sink_) post(makeRef<GEventPauseRequest>(hasValue ? value : true));
}

void TutorialActionGeneratePauseRequest::onHintCompleted() {
    // Without a value the pause lasts exactly as long as the hint.
    if (sink_ && !hasValue) post(makeRef<GEventPauseRequest>(false));
}

void TutorialActionGeneratePauseRequest::readXml(const XmlReader& reader) {
    const stringw& text = reader.getAttributeValue(u"Value");
    // Only the exact text "true" gives true. A text such as "1" gives false but still counts as a
    // given value, so false is posted.
    value = text == u"true";
    hasValue = !text.empty();
}

// ---- Clock ----

void TutorialActionGenerateTimeStopRequest::setEventSink(EventReceiver* sink) {
    sink_ = sink;
    if (sink_) post(makeRef<GEventTimeStopRequest>(value));
}

void TutorialActionGenerateTimeStopRequest::readXml(const XmlReader& reader) {
    value = attributeIsTrue(reader, u"Value");
}

// ---- Level modifier ----

void TutorialActionLevelModifierRequest::onHintCompleted() {
    if (sink_) post(makeRef<GEventLevelModifierRequest>(value, modifier));
}

void TutorialActionLevelModifierRequest::readXml(const XmlReader& reader) {
    value = readClampedFloat(reader, u"Value", 1.0f, limits::kFactor);
    modifier = attributeName(reader, u"Modifier");
}

// ---- Broken and burning buildings ----

void TutorialBuildingRequestAction::update(s32) {
    if (!sink_ || posted_) return;
    // Set before posting, so that an update run while the request is being handled cannot post it
    // twice.
    posted_ = true;
    post(makeRequest());
}

void TutorialBuildingRequestAction::readXml(const XmlReader& reader) {
    buildingTypes = attributeNames(reader, u"BuildingTypes");
    placeNames = attributeNames(reader, u"PlaceNames");
}

RefHandle<CEvent> TutorialActionGenerateBrokenBuildingRequest::makeRequest() const {
    return makeRef<GEventBrokenBuildingRequest>(buildingTypes, placeNames);
}

RefHandle<CEvent> TutorialActionGenerateFireBuildingRequest::makeRequest() const {
    return makeRef<GEventFireBuildingRequest>(buildingTypes, placeNames);
}

}  // namespace game
