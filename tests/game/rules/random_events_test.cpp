// Request generators with a scripted draw and a hand-stepped timer manager:
// their first delays, the start of a list with its 300 ms tick, regular
// periods and ends, suspension, the bounded delays of badly written ranges,
// and the request events with their fields.
#include "game/rules/random_events.h"
#include "tests/game/rules/objective_test_support.h"
#include "tests/support/game_context.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace game {
namespace {

using Texts = std::vector<std::string>;
using Asked = std::vector<std::pair<u32, u32>>;

// Each test feeds XML text through `list` or `one` to get real generators, starts them against the
// fake owner's sink and timers, then steps time by hand and looks at what reached the sink. Delays
// come from the scripted draw, which also records the bounds it was asked for, so a test can check
// either the timing or the request for a delay. Starting through a list takes 300 ms off every
// countdown, while starting a generator directly takes off nothing. The worked times in the tests
// depend on which of the two was used.
class RandomEventsTest : public ::testing::Test {
protected:
    // A list read from a "RandomEvents" element.
    RefHandle<RandomEvents> list(const std::string& events) {
        // The checks in this helper are EXPECT rather than ASSERT because a fatal gtest assertion
        // can only be used in a function returning void. A failed read is therefore reported, but
        // the list is still returned and the test goes on.
        RefHandle<RandomEvents> read = makeRef<RandomEvents>();
        RefHandle<XmlReader> reader = kyr::test::xmlReaderFor("<RandomEvents>" + events + "</RandomEvents>");
        EXPECT_TRUE(test::readTo(*reader, u"RandomEvents"));
        EXPECT_TRUE(read->readXml(reader.get()));
        return read;
    }
    // The list is released when this returns, and only the returned handle keeps the generator.
    // That works because the caller starts it afterwards; a list that goes away after the start
    // disarms its generators. If nothing was read the handle is empty, and callers that use it at
    // once would dereference null.
    RefHandle<RequestGenerator> one(const std::string& event) {
        RefHandle<RandomEvents> read = list(event);
        EXPECT_EQ(read->generators.size(), 1u);
        return read->generators.empty() ? RefHandle<RequestGenerator>() : read->generators[0];
    }
    void startList(RandomEvents& events) { events.start(owner.sink.get(), owner.timers.get()); }
    // Ticks the generator's manager; the times are its manager's steps.
    void run(s32 ms) { owner.timers->tick(static_cast<u32>(ms)); }
    // Counts everything in the sink since it was last cleared, whatever the event's kind, so tests
    // that measure a second phase clear the sink first.
    u32 requests() const { return static_cast<u32>(owner.sink->events.size()); }

    // Generators get raw pointers to this sink and these timers. Handles held in a test body are
    // destroyed before the fixture's members, so generators released there go while both still
    // exist.
    test::FakeOwner owner;
    // Tests never pass this to a generator: the draw is set through a free function, not per
    // generator. Tests that leave `answers` empty and rely on the timing use equal bounds, so the
    // delay is the one written in the XML.
    test::ScriptedDraw draw;
};

// The type name must match exactly: a lower-case first letter, a trailing space, the empty text
// and the base class's name all give an empty handle. A new generator is neither suspended nor
// registered with a manager until it is started.
TEST_F(RandomEventsTest, FactoryKnowsTheSixKinds) {
    for (const c16* type : {u"OneTimeBrokenBuildingRequest", u"OneTimeFireBuildingRequest",
                            u"RegularBrokenBuildingRequest", u"RegularFireBuildingRequest", u"OneTimeResourcesRequest",
                            u"RegularResourcesRequest"}) {
        RefHandle<RequestGenerator> generator = CreateRequestGenerator(stringw(type));
        // Fatal on purpose, since the next lines dereference the handle.
        ASSERT_TRUE(generator);
        EXPECT_EQ(generator->interval, 500u);
        EXPECT_FALSE(generator->suspended);
        EXPECT_EQ(generator->getTimerManager(), nullptr);
    }
    for (const c16* type : {u"oneTimeBrokenBuildingRequest", u"", u"RequestGenerator", u"OneTimeBrokenBuildingRequest "}) {
        EXPECT_FALSE(CreateRequestGenerator(stringw(type)));
    }
    EXPECT_TRUE(dynamic_cast<OneTimeFireBuildingRequest*>(CreateRequestGenerator(u"OneTimeFireBuildingRequest").get()));
    EXPECT_TRUE(dynamic_cast<RegularResourcesRequest*>(CreateRequestGenerator(u"RegularResourcesRequest").get()));
}

// The two families differ at exactly zero. A one-time request is due at 0 or below, so 300 - 300 =
// 0 posts and 301 - 300 = 1 does not. A regular one is due only below 0, so 299 posts with -1 left
// and 300 does not. A missing range counts as a delay of 0 and posts in the start's tick, and even
// a regular request with no ranges posts just once in that tick.
TEST_F(RandomEventsTest, TheStartsTickOf300PostsWhatIsDueWithinIt) {
    struct Row {
        const char* event;
        u32 posted;
    };
    const Row rows[] = {
        {R"(<Event Type="OneTimeBrokenBuildingRequest" TimeRange="300;300"/>)", 1},
        {R"(<Event Type="OneTimeBrokenBuildingRequest" TimeRange="299;299"/>)", 1},
        {R"(<Event Type="OneTimeBrokenBuildingRequest" TimeRange="301;301"/>)", 0},
        {R"(<Event Type="OneTimeBrokenBuildingRequest"/>)", 1},
        {R"(<Event Type="RegularFireBuildingRequest" PeriodRange="299;299"/>)", 1},
        {R"(<Event Type="RegularFireBuildingRequest" PeriodRange="300;300"/>)", 0},
        {R"(<Event Type="RegularFireBuildingRequest" FirstTimeRange="100;100" PeriodRange="9000;9000"/>)", 1},
        {R"(<Event Type="RegularFireBuildingRequest"/>)", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.event);
        // The sink is shared by the rows, so without this the counts would add up. The previous
        // row's list has already been released and no longer takes part.
        owner.sink->clear();
        RefHandle<RandomEvents> events = list(row.event);
        startList(*events);
        EXPECT_EQ(requests(), row.posted);
    }
}

TEST_F(RandomEventsTest, OneTimeRequestPostsOnceAndLeavesItsManager) {
    RefHandle<RandomEvents> events = list(R"(<Event Type="OneTimeBrokenBuildingRequest" TimeRange="200;200"/>)");
    startList(*events);
    EXPECT_EQ(requests(), 1u);
    // Posted within the start's tick, it is no longer registered.
    EXPECT_EQ(events->generators[0]->getTimerManager(), nullptr);
    run(500);
    run(500);
    EXPECT_EQ(requests(), 1u);

    // A new start arms it again with a fresh delay.
    owner.sink->clear();
    // The scripted answer is used as it is, although it lies outside the 200;200 of the XML: the
    // generator does not clamp what the draw returns.
    draw.answers = {1000};
    // Started directly, without the list's 300 ms, so the full 1000 ms need two ticks of 500; the
    // second leaves exactly 0, which is enough for a one-time request.
    events->generators[0]->start(owner.sink.get(), owner.timers.get());
    EXPECT_EQ(owner.timers->getClientCount(), 1u);
    run(500);
    EXPECT_EQ(requests(), 0u);
    run(500);
    EXPECT_EQ(requests(), 1u);
    EXPECT_EQ(owner.timers->getClientCount(), 0u);
}

// A start draws the first delay and then, if there is a last time, the end. FirstTimeRange wins
// over PeriodRange, but 0;0 counts as not given and falls back to the period. A one-time request
// makes a single draw from TimeRange.
TEST_F(RandomEventsTest, FirstDelayComesFromPeriodRangeWithoutFirstTimeRange) {
    struct Row {
        const char* event;
        Asked asked;
    };
    const Row rows[] = {
        {R"(<Event Type="RegularBrokenBuildingRequest" PeriodRange="30000;40000"/>)", {{30000, 40000}}},
        {R"(<Event Type="RegularBrokenBuildingRequest" FirstTimeRange="0;0" PeriodRange="30000;40000"/>)",
         {{30000, 40000}}},
        {R"(<Event Type="RegularBrokenBuildingRequest" FirstTimeRange="10000;20000" PeriodRange="30000;40000"/>)",
         {{10000, 20000}}},
        {R"(<Event Type="RegularBrokenBuildingRequest" PeriodRange="30000;40000" LastTimeRange="60000;70000"/>)",
         {{30000, 40000}, {60000, 70000}}},
        {R"(<Event Type="OneTimeResourcesRequest" TimeRange="5000;6000"/>)", {{5000, 6000}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.event);
        // The recorded bounds build up over all draws, so each row has to begin with an empty
        // record to be compared as a whole.
        draw.asked.clear();
        RefHandle<RequestGenerator> generator = one(row.event);
        generator->start(owner.sink.get(), owner.timers.get());
        EXPECT_EQ(draw.asked, row.asked);
        generator->stop();
    }
}

TEST_F(RandomEventsTest, RegularRequestRepeatsEveryPeriodUntilItsLastTime) {
    RefHandle<RandomEvents> events = list(
        R"(<Event Type="RegularBrokenBuildingRequest" FirstTimeRange="1000;1000" PeriodRange="2000;3000" LastTimeRange="9000;9000"/>)");
    // The answers are used in the order of the draws: first delay, end, then one period after each
    // request. Four requests are posted before the end, hence four periods of 2000.
    draw.answers = {1000, 9000, 2000, 2000, 2000, 2000};
    startList(*events);  // 300 of the first 1000 pass at the start
    RequestGenerator* generator = events->generators[0].get();
    std::vector<u32> postedAt;
    // Runs past 11000, when a fifth request would be due after the one at 8500 (2000 ms counted in
    // 500 ms ticks take five ticks to go below 0). Its absence shows that the end at 9000 holds.
    for (s32 t = 500; t <= 12000; t += 500) {
        run(500);
        while (postedAt.size() < requests()) postedAt.push_back(static_cast<u32>(t));
    }
    // A request falls due once its countdown goes below 0: the first when
    // its 1000 ms have passed (300 of them at the start), then each 2000 ms
    // later on the next tick, the overshoot dropped; the end comes with the
    // tick that takes the 9000 ms below 0.
    EXPECT_EQ(postedAt, (std::vector<u32>{1000, 3500, 6000, 8500}));
    EXPECT_EQ(generator->getTimerManager(), nullptr);
    const auto* regular = static_cast<const RegularRequestGenerator*>(generator);
    // Once the end has passed, the field reads 1, which is not a time still to run. Use the
    // missing timer manager, not this value, to tell that the generator has finished.
    EXPECT_EQ(regular->endMs, 1);
    EXPECT_EQ(draw.asked.front(), (std::pair<u32, u32>{1000, 1000}));
    EXPECT_EQ(draw.asked[1], (std::pair<u32, u32>{9000, 9000}));
    EXPECT_EQ(draw.asked[2], (std::pair<u32, u32>{2000, 3000}));
}

// Without LastTimeRange no end is drawn, so the generator must still be registered after 400
// ticks. The last of the 133 requests falls at 1000 + 132 * 1500 = 199000 ms.
TEST_F(RandomEventsTest, RegularRequestWithoutLastTimeNeverEnds) {
    RefHandle<RandomEvents> events = list(R"(<Event Type="RegularFireBuildingRequest" PeriodRange="1000;1000"/>)");
    startList(*events);
    for (int i = 0; i < 400; ++i) run(500);
    // 1000 ms periods counted down in 500 ms ticks go below 0 at every
    // third tick: at 1000 ms, then every 1500 ms up to 200000.
    EXPECT_EQ(requests(), 133u);
    EXPECT_EQ(events->generators[0]->getTimerManager(), owner.timers.get());
}

TEST_F(RandomEventsTest, SuspensionKeepsTheCountdown) {
    RefHandle<RandomEvents> events = list(R"(<Event Type="OneTimeFireBuildingRequest" TimeRange="2300;2300"/>)");
    startList(*events);  // 2000 left
    run(500);
    run(500);  // 1000 left
    events->setSuspended(true);
    // These 10000 ms are far more than the 1000 left, so a countdown that ran on while suspended
    // would post on the first tick after resuming. The generator stays registered throughout;
    // suspension only makes its ticks count for nothing.
    for (int i = 0; i < 20; ++i) run(500);
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(events->generators[0]->getTimerManager(), owner.timers.get());
    events->setSuspended(false);
    run(500);
    EXPECT_EQ(requests(), 0u);
    // 1000 - 500 - 500 = 0, which is due for a one-time request.
    run(500);
    EXPECT_EQ(requests(), 1u);
}

TEST_F(RandomEventsTest, EqualBoundsGiveExactlyThatDelayFromTheServicesGenerator) {
    test::GameTestContext context;
    // An empty draw function selects the services' generator in place of the scripted one, so the
    // context above has to exist before anything is started.
    setRequestRandomDraw(RequestRandomDraw());  // the services' generator
    RefHandle<RequestGenerator> generator = one(R"(<Event Type="OneTimeBrokenBuildingRequest" TimeRange="1700;1700"/>)");
    generator->start(owner.sink.get(), owner.timers.get());
    auto* oneTime = static_cast<OneTimeRequestGenerator*>(generator.get());
    // All 1700 ms are left because the generator was started directly and not by a list.
    EXPECT_EQ(oneTime->remainingMs, 1700);
    // Counted in unsuspended ticks only.
    generator->tick(1000);
    generator->suspended = true;
    generator->tick(5000);
    EXPECT_EQ(oneTime->remainingMs, 700);
    generator->suspended = false;
    // The return value tells whether the generator wants more ticks. 700 - 699 leaves 1, so it
    // goes on; the next 1 ms brings it to 0, which posts the request and returns false.
    EXPECT_TRUE(generator->tick(699));
    EXPECT_FALSE(generator->tick(1));
    EXPECT_EQ(requests(), 1u);

    RefHandle<RequestGenerator> ranged = one(R"(<Event Type="OneTimeBrokenBuildingRequest" TimeRange="100;200"/>)");
    for (int i = 0; i < 50; ++i) {
        // Starting again without a stop draws a new delay each time, which gives fifty samples
        // from one generator. Both bounds are inclusive.
        ranged->start(owner.sink.get(), owner.timers.get());
        const s32 delay = static_cast<OneTimeRequestGenerator*>(ranged.get())->remainingMs;
        EXPECT_GE(delay, 100);
        EXPECT_LE(delay, 200);
    }
}

// Each fixture row gives a text, the Min and Max that plain parsing must return, and the Low and
// High that must reach the draw. The two pairs are checked separately because parsing keeps the
// values as written, and the bounding comes on top of it.
TEST_F(RandomEventsTest, RangeTextsAndTheirBoundedDelays) {
    RefHandle<XmlReader> table = test::fixtureReader("RangeTexts.xml");
    u32 rows = 0;
    while (test::readTo(*table, u"Range")) {
        ++rows;
        const stringw text = table->getAttributeValue(u"Text");
        SCOPED_TRACE(rows);
        const IntRange range = parseIntRange(text);
        EXPECT_EQ(range.min, table->getAttributeValueAsInt(u"Min", -1));
        EXPECT_EQ(range.max, table->getAttributeValueAsInt(u"Max", -1));

        // Has to be in place before the event is read, since the warning is logged during reading.
        kyr::test::LogCapture log;
        draw.asked.clear();
        std::string event = "<Event Type=\"OneTimeFireBuildingRequest\" TimeRange=\"";
        // Narrows each character to one byte and escapes nothing, so the fixture's texts must stay
        // plain ASCII without quotes or other XML markup.
        for (u32 i = 0; i < text.size(); ++i) event += static_cast<char>(text[i]);
        event += "\"/>";
        RefHandle<RequestGenerator> generator = one(event);
        const bool warned = table->getAttributeValue(u"Warned") == u"true";
        EXPECT_EQ(log.entries().size(), warned ? 1u : 0u);
        if (warned) {
            EXPECT_EQ(log.entries()[0].level, 2);
            EXPECT_TRUE(log.contains("\"TimeRange\""));
        }
        generator->start(owner.sink.get(), owner.timers.get());
        // The second start must ask for the same bounds as the first, so bounding a range must not
        // change it further from one start to the next.
        generator->start(owner.sink.get(), owner.timers.get());
        ASSERT_EQ(draw.asked.size(), 2u);
        const std::pair<u32, u32> bounds{static_cast<u32>(table->getAttributeValueAsInt(u"Low", -1)),
                                         static_cast<u32>(table->getAttributeValueAsInt(u"High", -1))};
        EXPECT_EQ(draw.asked[0], bounds);
        EXPECT_EQ(draw.asked[1], bounds);
        // Logged once, when read; starting again adds nothing.
        EXPECT_EQ(log.entries().size(), warned ? 1u : 0u);
        generator->stop();
    }
    // Guards the loop: if the fixture were not found or read only in part, the checks above would
    // pass without having run for every row.
    EXPECT_EQ(rows, 9u);
}

TEST_F(RandomEventsTest, EveryRangeAttributeIsBoundedAndNamedInItsWarning) {
    kyr::test::LogCapture log;
    RefHandle<RequestGenerator> generator = one(
        R"(<Event Type="RegularBrokenBuildingRequest" FirstTimeRange="2000-4000" PeriodRange="-100;-50" LastTimeRange="1-2"/>)");
    EXPECT_EQ(log.entries().size(), 3u);
    EXPECT_TRUE(log.contains("\"FirstTimeRange\""));
    EXPECT_TRUE(log.contains("\"PeriodRange\""));
    EXPECT_TRUE(log.contains("\"LastTimeRange\""));
    generator->start(owner.sink.get(), owner.timers.get());
    // With a hyphen instead of a semicolon, 2000-4000 is drawn as 0 to 2000 and 1-2 as 0 to 1. The
    // negative PeriodRange is missing here because FirstTimeRange supplies the first delay; a
    // period is drawn only after a request falls due, so only its warning is checked.
    EXPECT_EQ(draw.asked, (Asked{{0, 2000}, {0, 1}}));
    generator->stop();
}

// `advance` moves time on without events. A one-time request that falls due this way is dropped:
// the generator is suspended and leaves its manager. A regular one draws a new period and goes on
// until its end is passed.
TEST_F(RandomEventsTest, AdvanceMovesCountdownsWithoutPosting) {
    RefHandle<RequestGenerator> oneTime = one(R"(<Event Type="OneTimeBrokenBuildingRequest" TimeRange="1000;1000"/>)");
    oneTime->start(owner.sink.get(), owner.timers.get());
    oneTime->advance(400);
    EXPECT_EQ(static_cast<OneTimeRequestGenerator*>(oneTime.get())->remainingMs, 600);
    // One more than the 600 left, so the countdown passes zero.
    oneTime->advance(601);
    EXPECT_TRUE(oneTime->suspended);
    EXPECT_EQ(oneTime->getTimerManager(), nullptr);
    EXPECT_EQ(requests(), 0u);

    RefHandle<RequestGenerator> regular = one(
        R"(<Event Type="RegularBrokenBuildingRequest" FirstTimeRange="1000;1000" PeriodRange="5000;5000" LastTimeRange="8000;8000"/>)");
    auto* timing = static_cast<RegularRequestGenerator*>(regular.get());
    regular->start(owner.sink.get(), owner.timers.get());
    regular->advance(400);
    EXPECT_EQ(timing->nextMs, 600);
    regular->advance(700);  // past the next request: a fresh period
    // 600 - 700 is 100 ms too far, but the new period starts in full at 5000 and not at 4900, the
    // same dropping of the overshoot as in ticks.
    EXPECT_EQ(timing->nextMs, 5000);
    // Longer than the whole 8000 ms of the last time, so the end is passed whatever the earlier
    // steps took off it.
    regular->advance(8001);
    EXPECT_TRUE(regular->suspended);
    EXPECT_EQ(regular->getTimerManager(), nullptr);
    EXPECT_EQ(requests(), 0u);
}

TEST_F(RandomEventsTest, WithoutSinkNothingIsPosted) {
    RefHandle<RequestGenerator> oneTime = one(R"(<Event Type="OneTimeBrokenBuildingRequest" TimeRange="100;100"/>)");
    oneTime->start(nullptr, owner.timers.get());
    run(500);
    EXPECT_EQ(oneTime->getTimerManager(), nullptr);

    RefHandle<RequestGenerator> regular = one(R"(<Event Type="RegularBrokenBuildingRequest" PeriodRange="100;100"/>)");
    regular->start(owner.sink.get(), owner.timers.get());
    regular->stop();
    EXPECT_EQ(regular->getTimerManager(), nullptr);
    // Ticked by hand after the stop, with 500 ms against a period of 100. The request would be
    // due, yet nothing is posted, and the result is still true: false is not the sign of a stopped
    // generator.
    EXPECT_TRUE(regular->tick(500));
    EXPECT_EQ(requests(), 0u);
}

// None of the events has a time range, so all are due within the start's tick and are posted in
// the order of the XML. An unknown type and a foreign element are skipped without ending the list,
// which leaves six generators.
TEST_F(RandomEventsTest, EachKindPostsItsRequestWithItsFields) {
    RefHandle<RandomEvents> events = list(R"(
        <Event Type="OneTimeBrokenBuildingRequest" BuildingTypes="Mill; Farm" PlaceNames="Mill1"/>
        <Event Type="OneTimeFireBuildingRequest" PlaceNames="Farm1;;Farm2"/>
        <Event Type="RegularBrokenBuildingRequest" BuildingTypes="Mill"/>
        <Event Type="RegularFireBuildingRequest"/>
        <Event Type="OneTimeResourcesRequest" Template="Cart" BuildingTypes="Field" MaterialsRange="10;20" WaitTimeRange="3.5;7"/>
        <Event Type="RegularResourcesRequest" PlaceNames="Field1" GoldRange="5;8"/>
        <Event Type="Unknown"/>
        <Other/>)");
    ASSERT_EQ(events->generators.size(), 6u);
    startList(*events);
    EXPECT_EQ(owner.sink->ids(), (std::vector<u32>{4131, 4141, 4131, 4141, 4133, 4133}));

    const auto broken = owner.sink->all<GEventBrokenBuildingRequest>();
    // Names are split at semicolons, the blank after one is dropped, and an empty entry such as
    // the one in Farm1;;Farm2 gives no name.
    EXPECT_EQ(test::namesOf(broken[0]->buildingTypes), (Texts{"Mill", "Farm"}));
    EXPECT_EQ(test::namesOf(broken[0]->placeNames), (Texts{"Mill1"}));
    EXPECT_EQ(test::namesOf(broken[1]->buildingTypes), (Texts{"Mill"}));
    EXPECT_TRUE(broken[1]->placeNames.empty());
    const auto fire = owner.sink->all<GEventFireBuildingRequest>();
    EXPECT_EQ(test::namesOf(fire[0]->placeNames), (Texts{"Farm1", "Farm2"}));
    EXPECT_TRUE(fire[1]->buildingTypes.empty());
    EXPECT_TRUE(fire[1]->placeNames.empty());

    const auto resources = owner.sink->all<GEventResourcesRequest>();
    ASSERT_EQ(resources.size(), 2u);
    EXPECT_EQ(resources[0]->templateName, NameId("Cart"));
    EXPECT_EQ(test::namesOf(resources[0]->buildingTypes), (Texts{"Field"}));
    // Both resources are in the map even if the XML names only one; the one left out has the range
    // 0;0, so a lookup finds an entry either way.
    EXPECT_EQ(resources[0]->resourceRanges.size(), 2u);
    EXPECT_EQ(resources[0]->resourceRanges.find(NameId("Materials")).getValue(), (IntRange{10, 20}));
    EXPECT_EQ(resources[0]->resourceRanges.find(NameId("Gold")).getValue(), (IntRange{0, 0}));
    EXPECT_EQ(resources[0]->waitTimeRange.X, 3.5f);
    EXPECT_EQ(resources[0]->waitTimeRange.Y, 7.0f);
    EXPECT_EQ(resources[1]->templateName, NameId());
    EXPECT_EQ(test::namesOf(resources[1]->placeNames), (Texts{"Field1"}));
    EXPECT_EQ(resources[1]->resourceRanges.find(NameId("Gold")).getValue(), (IntRange{5, 8}));
    EXPECT_EQ(resources[1]->resourceRanges.find(NameId("Materials")).getValue(), (IntRange{0, 0}));

    // The events hold copies: the generators may change or go.
    auto* first = static_cast<OneTimeBrokenBuildingRequest*>(events->generators[0].get());
    first->buildingTypes.clear();
    events = nullptr;
    EXPECT_EQ(test::namesOf(broken[0]->buildingTypes), (Texts{"Mill", "Farm"}));
}

// Timers must not go on ticking generators that the list has dropped. Both ways of dropping them
// are covered: reading the same list object again, and releasing its last handle.
TEST_F(RandomEventsTest, ReadingAgainOrReleasingTheListDisarmsItsGenerators) {
    RefHandle<RandomEvents> events = list(R"(<Event Type="RegularFireBuildingRequest" PeriodRange="1000;1000"/>
        <Event Type="OneTimeFireBuildingRequest" TimeRange="9000;9000"/>)");
    startList(*events);
    EXPECT_EQ(owner.timers->getClientCount(), 2u);
    // The event after the empty element is a trap: a reader that looked for an end tag would run
    // on and take it into the list.
    RefHandle<XmlReader> reader = kyr::test::xmlReaderFor("<RandomEvents/><Event Type=\"RegularFireBuildingRequest\"/>");
    ASSERT_TRUE(test::readTo(*reader, u"RandomEvents"));
    // An empty element ends the list at once.
    EXPECT_TRUE(events->readXml(reader.get()));
    EXPECT_TRUE(events->generators.empty());
    EXPECT_EQ(owner.timers->getClientCount(), 0u);

    events = list(R"(<Event Type="RegularFireBuildingRequest" PeriodRange="1000;1000"/>)");
    startList(*events);
    EXPECT_EQ(owner.timers->getClientCount(), 1u);
    owner.sink->clear();
    events = nullptr;
    // 5000 ms would be enough for several requests with a period of 1000, so a generator still
    // armed would show up in the count.
    for (int i = 0; i < 10; ++i) run(500);
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(owner.timers->getClientCount(), 0u);
}

// Reads the list from a whole level file, where it is one element among others, and so also checks
// that reading stops at the right place for whatever is read next.
TEST_F(RandomEventsTest, LevelRootListOfTheFixture) {
    RefHandle<XmlReader> reader = test::fixtureReader("TwoStageLevel/LevelConfiguration.xml");
    ASSERT_TRUE(test::readTo(*reader, u"RandomEvents"));
    RefHandle<RandomEvents> events = makeRef<RandomEvents>();
    EXPECT_TRUE(events->readXml(reader.get()));
    ASSERT_EQ(events->generators.size(), 2u);
    const auto* regular = dynamic_cast<RegularBrokenBuildingRequest*>(events->generators[0].get());
    ASSERT_NE(regular, nullptr);
    EXPECT_EQ(regular->firstTimeRange, (IntRange{10000, 20000}));
    EXPECT_EQ(regular->periodRange, (IntRange{30000, 40000}));
    // The attribute's absence shows as 0;0, the value that means no end.
    EXPECT_EQ(regular->lastTimeRange, (IntRange{0, 0}));
    EXPECT_EQ(test::namesOf(regular->buildingTypes), (Texts{"Mill"}));
    const auto* resources = dynamic_cast<OneTimeResourcesRequest*>(events->generators[1].get());
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(resources->timeRange, (IntRange{60000, 90000}));
    EXPECT_EQ(resources->templateName, NameId("Cart"));
    // The reader stands on the list's end tag: the level's next element follows.
    EXPECT_TRUE(test::readTo(*reader, u"Objectives"));
}

}  // namespace
}  // namespace game
