// Request generators and their lists: the timing of the one-time and regular
// kinds, their attributes, and the request events they post.
#include "game/rules/random_events.h"

#include "engine/core/event.h"
#include "engine/core/logger.h"
#include "engine/core/random.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_services.h"
#include "game/base/config_xml.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace game {


namespace {

// A function-local static is built at its first use, so a draw can be installed at any point of
// the start-up. It is returned by reference because setRequestRandomDraw assigns straight into it,
// and one draw serves every generator.
RequestRandomDraw& installedDraw() {
    static RequestRandomDraw draw;
    return draw;
}

u32 drawInRange(u32 min, u32 max) {
    // An empty std::function tests false and falls through to the services. They are asked only
    // then, so an installed draw works without a services' random generator.
    if (const RequestRandomDraw& draw = installedDraw()) return draw(min, max);
    return getServices().getRandomGenerator()->randRange(min, max);
}

// a - b without leaving the s32 range.
s32 saturatingSub(s32 a, s32 b) {
    // The difference of two s32 values always fits in s64, so the clamping below sees the true
    // result. A countdown at the lowest s32 value less 1 stays there instead of wrapping to a
    // large positive delay.
    const s64 result = static_cast<s64>(a) - static_cast<s64>(b);
    if (result < std::numeric_limits<s32>::min()) return std::numeric_limits<s32>::min();
    if (result > std::numeric_limits<s32>::max()) return std::numeric_limits<s32>::max();
    return static_cast<s32>(result);
}

// Only a range with both bounds 0 counts, which RegularRequestGenerator::start takes as "not
// given". A range from 0 to 5000 is a real one.
bool isZero(const IntRange& range) { return range.min == 0 && range.max == 0; }

// The range with its bounds in order, neither below 0.
IntRange bounded(const IntRange& range) {
    // Ordering comes before clamping, so the result stays ordered: -100 and -300 become -300 and
    // -100, then 0 and 0.
    IntRange result{std::min(range.min, range.max), std::max(range.min, range.max)};
    result.min = std::max(result.min, 0);
    result.max = std::max(result.max, 0);
    return result;
}

}  // namespace

// Affects delays drawn from now on; countdowns already running keep the value they were started
// with.
void setRequestRandomDraw(RequestRandomDraw draw) { installedDraw() = std::move(draw); }

// ---- The base ----

RequestGenerator::RequestGenerator() { interval = kIntervalMs; }

// The elapsed time is capped before the cast, since a value above the s32 maximum would turn
// negative and lengthen the countdowns. The tick's answer is passed on, so a false there ends the
// registration.
bool RequestGenerator::onTimer(u32 elapsedMs) {
    const u32 limit = static_cast<u32>(std::numeric_limits<s32>::max());
    return tick(static_cast<s32>(std::min(elapsedMs, limit)));
}

// Both bounds are at least 0 after bounded, so the casts to u32 lose nothing.
s32 RequestGenerator::drawDelay(const IntRange& range) {
    const IntRange delay = bounded(range);
    return static_cast<s32>(drawInRange(static_cast<u32>(delay.min), static_cast<u32>(delay.max)));
}

// The range is returned as written, negative bounds included; drawDelay clamps them at each draw.
// Logging here gives one line per attribute read rather than one per delay.
IntRange RequestGenerator::readRange(XmlReader* reader, const c16* attribute) {
    const stringw& text = reader->getAttributeValue(attribute);
    const IntRange range = parseIntRange(text);
    if (range.min < 0 || range.max < 0) {
        stringw line(u"Request range \"");
        line.append(attribute);
        line.append(u"\" has a negative bound, taken as 0: ");
        line.append(text);
        getLogger()->write(line, 2);
    }
    return range;
}

// ---- One-time timing ----

void OneTimeRequestGenerator::start(EventReceiver* newSink, CTimerManager* timers) {
    // Every start draws a new delay, so a generator that has already posted is armed again. The
    // delay and the sink are set before the timer manager gets the generator, so no tick meets old
    // values.
    remainingMs = drawDelay(timeRange);
    sink = newSink;
    setTimerManager(timers);
}

// Posts once and then answers false. A delay of 1200 falls to 900 in the 300 ms start tick, then
// to 400 and -100 in two ticks of 500 ms, and the last one posts. Exactly 0 is due as well.
bool OneTimeRequestGenerator::tick(s32 elapsedMs) {
    if (suspended) return true;
    remainingMs = saturatingSub(remainingMs, elapsedMs);
    if (remainingMs > 0) return true;
    if (!sink) return false;
    postRequest();
    return false;
}

void OneTimeRequestGenerator::stop() {
    sink = nullptr;
    setTimerManager(nullptr);
}

void OneTimeRequestGenerator::advance(s32 ms) {
    // With 600 ms left, advancing by 1000 drops the request for this start, while advancing by
    // exactly 600 leaves 0 and the next tick posts it.
    if (ms > remainingMs) {
        suspended = true;
        setTimerManager(nullptr);
    } else {
        remainingMs = saturatingSub(remainingMs, ms);
    }
}

void OneTimeRequestGenerator::readTiming(XmlReader* reader) { timeRange = readRange(reader, u"TimeRange"); }

// ---- Regular timing ----

void RegularRequestGenerator::start(EventReceiver* newSink, CTimerManager* timers) {
    nextMs = drawDelay(isZero(firstTimeRange) ? periodRange : firstTimeRange);
    // Without a last time the generator has no end, also after an earlier
    // start that had one.
    endMs = isZero(lastTimeRange) ? 0 : drawDelay(lastTimeRange);
    sink = newSink;
    setTimerManager(timers);
}

// The end is counted before the request, so when both fall due in one tick the generator ends
// without posting: with nextMs 400 and endMs 500, a tick of 500 ms posts nothing.
bool RegularRequestGenerator::tick(s32 elapsedMs) {
    if (suspended) return true;
    if (endMs > 0) {
        endMs = saturatingSub(endMs, elapsedMs);
        if (endMs <= 0) {
            // Not 0, because 0 means "no end": a further tick would then go on posting. With 1
            // left, the next tick that moves time ends it again.
            endMs = 1;
            return false;
        }
    }
    nextMs = saturatingSub(nextMs, elapsedMs);
    // Due only below 0, unlike the one-time kind: 500 ms left and a tick of 500 ms give 0, and the
    // request waits for the following tick.
    if (nextMs >= 0) return true;
    if (sink) postRequest();
    // The new period counts from this tick and the overshoot is dropped, so one long tick posts
    // one request however many periods it covers.
    nextMs = drawDelay(periodRange);
    return true;
}

void RegularRequestGenerator::stop() {
    sink = nullptr;
    setTimerManager(nullptr);
}

void RegularRequestGenerator::advance(s32 ms) {
    if (endMs > 0 && ms > endMs) {
        suspended = true;
        setTimerManager(nullptr);
    } else if (bounded(firstTimeRange).max > 0 && ms > nextMs) {
        // Requests that fell within the skipped time are not made up for. With nextMs 3000 and ms
        // 8000, a whole new period starts at the end of those 8000 ms.
        nextMs = drawDelay(periodRange);
    } else {
        nextMs = saturatingSub(nextMs, ms);
    }
}

void RegularRequestGenerator::readTiming(XmlReader* reader) {
    firstTimeRange = readRange(reader, u"FirstTimeRange");
    lastTimeRange = readRange(reader, u"LastTimeRange");
    periodRange = readRange(reader, u"PeriodRange");
}

// ---- Building requests ----

template <class Timing, class Event>
void BuildingRequestGenerator<Timing, Event>::readXml(XmlReader* reader) {
    if (!reader) return;
    // The base depends on a template parameter, so its members are found only through "this->".
    this->readTiming(reader);
    buildingTypes = attributeNames(*reader, u"BuildingTypes");
    placeNames = attributeNames(*reader, u"PlaceNames");
}

// Called from the tick of the timing base, which has checked the sink. The Event parameter alone
// decides whether a break or a fire is asked for.
template <class Timing, class Event>
void BuildingRequestGenerator<Timing, Event>::postRequest() {
    postNewGameEvent<Event>(this->sink, buildingTypes, placeNames);
}

// ---- Resource requests ----

template <class Timing>
ResourcesRequestGenerator<Timing>::ResourcesRequestGenerator() {
    // Both keys exist from construction on, so a request posted before any readXml still carries
    // the two entries.
    resourceRanges.insert(names::Materials(), IntRange());
    resourceRanges.insert(names::Gold(), IntRange());
}

template <class Timing>
void ResourcesRequestGenerator<Timing>::readXml(XmlReader* reader) {
    if (!reader) return;
    this->readTiming(reader);
    buildingTypes = attributeNames(*reader, u"BuildingTypes");
    placeNames = attributeNames(*reader, u"PlaceNames");
    templateName = attributeName(*reader, u"Template");
    // The amounts go through parseIntRange and not readRange: their bounds reach the event as
    // written, neither clamped nor logged.
    resourceRanges[names::Materials()] = parseIntRange(reader->getAttributeValue(u"MaterialsRange"));
    resourceRanges[names::Gold()] = parseIntRange(reader->getAttributeValue(u"GoldRange"));
    waitTimeRange = vector2d::fromStringw(reader->getAttributeValue(u"WaitTimeRange"));
}

template <class Timing>
void ResourcesRequestGenerator<Timing>::postRequest() {
    postNewGameEvent<GEventResourcesRequest>(this->sink, buildingTypes, placeNames, templateName, resourceRanges,
                                             waitTimeRange);
}

// The template members are defined in this source only, so each combination the header's final
// classes use must be instantiated here; a new one without its line fails to link.
template class BuildingRequestGenerator<OneTimeRequestGenerator, GEventBrokenBuildingRequest>;
template class BuildingRequestGenerator<OneTimeRequestGenerator, GEventFireBuildingRequest>;
template class BuildingRequestGenerator<RegularRequestGenerator, GEventBrokenBuildingRequest>;
template class BuildingRequestGenerator<RegularRequestGenerator, GEventFireBuildingRequest>;
template class ResourcesRequestGenerator<OneTimeRequestGenerator>;
template class ResourcesRequestGenerator<RegularRequestGenerator>;

namespace {

// Gives every maker the same signature, so that one table of plain function pointers can hold them
// all.
template <class T>
RefHandle<RequestGenerator> makeGenerator() {
    return makeRef<T>();
}

// The "Type" of each kind of event, and its maker, in one order.
constexpr const c16* kRandomEventKindNames[] = {
    u"OneTimeBrokenBuildingRequest", u"OneTimeFireBuildingRequest", u"RegularBrokenBuildingRequest",
    u"RegularFireBuildingRequest",   u"OneTimeResourcesRequest",    u"RegularResourcesRequest",
};
RefHandle<RequestGenerator> (*const kRandomEventMakers[])() = {
    &makeGenerator<OneTimeBrokenBuildingRequest>, &makeGenerator<OneTimeFireBuildingRequest>,
    &makeGenerator<RegularBrokenBuildingRequest>, &makeGenerator<RegularFireBuildingRequest>,
    &makeGenerator<OneTimeResourcesRequest>,      &makeGenerator<RegularResourcesRequest>,
};
// Compares the lengths only. Two entries swapped in one table would still compile and create the
// wrong kind.
static_assert(std::size(kRandomEventKindNames) == std::size(kRandomEventMakers));

}  // namespace

NameTable randomEventKindNames() { return NameTable(kRandomEventKindNames); }

RefHandle<RequestGenerator> CreateRequestGenerator(const stringw& typeName) {
    const s32 kind = randomEventKindNames().indexOf(typeName);
    return kind < 0 ? RefHandle<RequestGenerator>() : kRandomEventMakers[kind]();
}

// ---- The list ----

RandomEvents::~RandomEvents() { stop(); }

bool RandomEvents::readXml(XmlReader* reader) {
    clear();
    if (!reader) return false;
    // "<RandomEvents .../>" has no end tag to read up to.
    if (isElement(*reader, u"RandomEvents") && reader->isEmptyElement()) return true;
    while (reader->read()) {
        if (isElementEnd(*reader, u"RandomEvents")) return true;
        if (!isElement(*reader, u"Event")) continue;
        RefHandle<RequestGenerator> generator = CreateRequestGenerator(reader->getAttributeValue(u"Type"));
        // An unknown "Type" costs only its own entry; the events after it are still read.
        if (!generator) continue;
        generator->readXml(reader);
        generators.push_back(generator);
    }
    return false;
}

void RandomEvents::start(EventReceiver* sink, CTimerManager* timers) {
    // Taken as they are now: a request posted meanwhile may reach handlers
    // that change the list.
    const array<RefHandle<RequestGenerator>> started = generators;
    for (const RefHandle<RequestGenerator>& generator : started) {
        generator->start(sink, timers);
        // The timer manager lets a client go when its call answers false;
        // called here by hand, the generator must go the same way, or a
        // one-time request already posted would be posted again.
        if (!generator->tick(kStartTickMs)) generator->setTimerManager(nullptr);
        // Cleared after the tick, so a generator that was suspended before this start passes the
        // tick without counting down or posting.
        generator->suspended = false;
    }
}

void RandomEvents::stop() {
    const array<RefHandle<RequestGenerator>> stopped = generators;
    for (const RefHandle<RequestGenerator>& generator : stopped) generator->stop();
}

// Only the flag changes. A generator that advance has taken off its timer manager does not come
// back when the flag is cleared; that takes a new start.
void RandomEvents::setSuspended(bool value) {
    for (const RefHandle<RequestGenerator>& generator : generators) generator->suspended = value;
}

void RandomEvents::clear() {
    stop();
    generators.clear();
}

}  // namespace game
