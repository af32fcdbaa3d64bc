// Random events: request generators that wait a random time and then ask the
// level to break a building, set one on fire or raise a resource request.
// A RandomEvents list of them comes from a "RandomEvents" element: the
// level's own (at the "Level" root) and one per objective group.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"
#include "engine/device/timer_manager.h"
#include "game/base/config_xml.h"
#include "game/base/text_lists.h"

#include <functional>

namespace kyr {
class EventReceiver;
class XmlReader;
}  // namespace kyr

namespace game {

using namespace ::kyr;

// The abstract generator: a 500 ms timer client with a suspended flag.
// While suspended, its tick does nothing and keeps it registered, so the
// countdowns go on where they stopped once it is resumed.
class RequestGenerator : public TimerClient {
public:
    static constexpr u32 kIntervalMs = 500;

    RequestGenerator(const RequestGenerator&) = delete;
    RequestGenerator& operator=(const RequestGenerator&) = delete;

    // The timer callback: true keeps the generator registered with its
    // timer manager, false lets it go.
    virtual bool tick(s32 elapsedMs) = 0;
    // Draws the first delays, keeps the sink the requests are posted to and
    // moves to the timer manager.
    virtual void start(EventReceiver* sink, CTimerManager* timers) = 0;
    // Forgets the sink and leaves the timer manager.
    virtual void stop() = 0;
    // Reads the attributes of the current "Event" element.
    virtual void readXml(XmlReader* reader) = 0;
    // Moves the countdowns on without posting; a generator whose time runs
    // out meanwhile is suspended and leaves its timer manager.
    virtual void advance(s32 ms) = 0;

    bool onTimer(u32 elapsedMs) final;

    bool suspended = false;

protected:
    RequestGenerator();
    ~RequestGenerator() override = default;

    // A delay drawn uniformly from the range. The bounds are ordered as
    // signed numbers and clamped at 0 first, so a range written with '-'
    // between its numbers ("1000-5000" reads as 1000 and -5000) gives a
    // delay between 0 and 1000 rather than one that wraps.
    [[nodiscard]] static s32 drawDelay(const IntRange& range);
    // The range of an attribute; a negative bound is logged once, here.
    [[nodiscard]] static IntRange readRange(XmlReader* reader, const c16* attribute);
};

// Generators that post once per start, after a delay from "TimeRange".
class OneTimeRequestGenerator : public RequestGenerator {
public:
    bool tick(s32 elapsedMs) override;
    void start(EventReceiver* sink, CTimerManager* timers) override;
    void stop() override;
    void advance(s32 ms) override;

    s32 remainingMs = 0;
    EventReceiver* sink = nullptr;  // not held: the level outlives its generators
    IntRange timeRange;

protected:
    OneTimeRequestGenerator() = default;
    void readTiming(XmlReader* reader);
    // Makes the request event and posts it to the sink.
    virtual void postRequest() = 0;
};

// Generators that post every "PeriodRange" after a first delay from
// "FirstTimeRange" (else "PeriodRange"), until a time from "LastTimeRange"
// (when given) runs out.
class RegularRequestGenerator : public RequestGenerator {
public:
    bool tick(s32 elapsedMs) override;
    void start(EventReceiver* sink, CTimerManager* timers) override;
    void stop() override;
    void advance(s32 ms) override;

    EventReceiver* sink = nullptr;  // not held: the level outlives its generators
    s32 nextMs = 0;                 // time to the next request
    s32 endMs = 0;                  // time to the end; 0 = no end
    IntRange firstTimeRange;
    IntRange lastTimeRange;
    IntRange periodRange;

protected:
    RegularRequestGenerator() = default;
    void readTiming(XmlReader* reader);
    virtual void postRequest() = 0;
};

// A building request (4131 or 4141) on either timing.
template <class Timing, class Event>
class BuildingRequestGenerator : public Timing {
public:
    void readXml(XmlReader* reader) override;

    array<NameId> buildingTypes;  // empty: every building type
    array<NameId> placeNames;     // empty: every place

protected:
    void postRequest() override;
};

// A resource request (4133) on either timing.
template <class Timing>
class ResourcesRequestGenerator : public Timing {
public:
    ResourcesRequestGenerator();
    void readXml(XmlReader* reader) override;

    NameId templateName;
    array<NameId> buildingTypes;
    array<NameId> placeNames;
    map<NameId, IntRange> resourceRanges;  // always "Materials" and "Gold"
    vector2d waitTimeRange;

protected:
    void postRequest() override;
};

class GEventBrokenBuildingRequest;
class GEventFireBuildingRequest;

class OneTimeBrokenBuildingRequest final
    : public BuildingRequestGenerator<OneTimeRequestGenerator, GEventBrokenBuildingRequest> {};
class OneTimeFireBuildingRequest final
    : public BuildingRequestGenerator<OneTimeRequestGenerator, GEventFireBuildingRequest> {};
class RegularBrokenBuildingRequest final
    : public BuildingRequestGenerator<RegularRequestGenerator, GEventBrokenBuildingRequest> {};
class RegularFireBuildingRequest final
    : public BuildingRequestGenerator<RegularRequestGenerator, GEventFireBuildingRequest> {};
class OneTimeResourcesRequest final : public ResourcesRequestGenerator<OneTimeRequestGenerator> {};
class RegularResourcesRequest final : public ResourcesRequestGenerator<RegularRequestGenerator> {};

// A new generator of the "Type" (exact comparison), or null for any other.
[[nodiscard]] RefHandle<RequestGenerator> CreateRequestGenerator(const stringw& typeName);
// The "Type" names CreateRequestGenerator accepts.
[[nodiscard]] NameTable randomEventKindNames();

// A list of generators read from a "RandomEvents" element.
class RandomEvents : public virtual RefCounted {
public:
    RandomEvents() = default;
    RandomEvents(const RandomEvents&) = delete;
    RandomEvents& operator=(const RandomEvents&) = delete;

    // At a "RandomEvents" element: stops and releases the generators, then
    // makes one per "Event" child by its "Type" up to the end tag (or the
    // end of the document). True at the end tag.
    bool readXml(XmlReader* reader);

    // What the level does when the list's time comes (the level's own list
    // at the level start, a group's list on 4101): each generator is
    // started with the sink and the timer manager, ticked by 300 ms and
    // resumed. A generator whose request was due within those 300 ms posts
    // it at once.
    void start(EventReceiver* sink, CTimerManager* timers);
    // Stops every generator.
    void stop();
    // Sets or clears every generator's suspended flag.
    void setSuspended(bool value);
    // Stops and releases every generator.
    void clear();

    // Time the first tick of a started list moves the generators on by.
    static constexpr s32 kStartTickMs = 300;

    array<RefHandle<RequestGenerator>> generators;

protected:
    // Stops the generators: a timer manager's own reference must not keep
    // one posting after its list is gone.
    ~RandomEvents() override;
};

// Where the generators' delays come from: the services' random generator
// (randRange) unless a draw is installed here, as tests do with a scripted
// one. An empty function restores the services' generator.
using RequestRandomDraw = std::function<u32(u32 min, u32 max)>;
void setRequestRandomDraw(RequestRandomDraw draw);

}  // namespace game
