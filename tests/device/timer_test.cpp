// The device clock and the timer manager: pausing, intervals at several
// speeds, detachment, and registration changes made from inside calls.
#include "engine/device/timer.h"
#include "engine/device/timer_manager.h"
#include "engine/platform/time_services.h"
#include "tests/support/manual_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace kyr {
namespace {

using test::ManualClockSource;
using test::ManualTimerManager;
using test::RecordingTimerClient;

// Drives the clock and the timer manager with hand-moved time, so no test has to wait. For the
// clock, a source is advanced and a stamp then carries the change into virtual time. For the
// manager, recording clients are registered, the manager is stepped, and the elapsed times they
// noted are compared along with their reference counts. Many tests change registrations from
// inside a client's call, where the manager is in the middle of its tick and must neither lose its
// place nor drop a client still in use.
struct ClockFixture {
    // Must stay declared before timer: members are initialised in declaration order, and the timer
    // is built from this source.
    RefHandle<ManualClockSource> source = makeRef<ManualClockSource>(5000);
    RefHandle<Timer> timer = makeRef<Timer>(source);

    // Real time passes and the device's run stamps it.
    void pass(u32 ms) {
        // The source moves first; a stamp taken before it would still see the old time.
        source->advance(ms);
        timer->stampTime();
    }
};

TEST(TimerTest, VirtualTimeFollowsStampsAndStandsStillWhilePaused) {
    ClockFixture c;
    // Later checks are relative to this value, so they hold wherever virtual time happens to
    // begin.
    const u32 start = c.timer->now();
    c.source->advance(40);
    EXPECT_EQ(c.timer->now(), start) << "time moves only with a stamp";
    c.timer->stampTime();
    EXPECT_EQ(c.timer->now(), start + 40);

    c.timer->stop();
    c.timer->stop();  // nested
    c.pass(5000);
    EXPECT_TRUE(c.timer->isPaused());
    EXPECT_EQ(c.timer->now(), start + 40);
    c.timer->start();
    EXPECT_TRUE(c.timer->isPaused()) << "each stop needs its start";
    // One stop is still open here, so these 100 ms are left out just like the 5000 before them.
    c.pass(100);
    c.timer->start();
    EXPECT_FALSE(c.timer->isPaused());
    EXPECT_EQ(c.timer->now(), start + 40) << "resumes where it stood, without a jump";
    c.pass(15);
    // 40 ms before the pause and 15 after it make 55; the 5100 ms in between do not count.
    EXPECT_EQ(c.timer->now(), start + 55);
}

TEST(TimerTest, StartingARunningClockKeepsItsTime) {
    ClockFixture c;
    const u32 start = c.timer->now();
    c.pass(70);
    // A start with no stop before it must not be saved up. If it were, the stop below would merely
    // cancel it and the clock would run on.
    c.timer->start();
    EXPECT_EQ(c.timer->now(), start + 70);
    // And a stop after it still freezes time.
    c.timer->stop();
    c.pass(30);
    EXPECT_EQ(c.timer->now(), start + 70);
}

TEST(TimerTest, RealTimeComesFromTheCounterOrElseTheTickCount) {
    RefHandle<ManualClockSource> source = makeRef<ManualClockSource>(123456);
    RefHandle<Timer> withCounter = makeRef<Timer>(source);
    EXPECT_EQ(withCounter->realTime(), 123456u);
    // Switched off before the second timer is built, so that timer never sees a counter. It shares
    // the source with the first and reads 123456 + 4 without needing a stamp.
    source->setCounterAvailable(false);
    RefHandle<Timer> withoutCounter = makeRef<Timer>(source);
    source->advance(4);
    EXPECT_EQ(withoutCounter->realTime(), 123460u);
}

TEST(TimerTest, TheSystemSourceFollowsThePlatformClock) {
    // Comes before the timer is made, so that its starting time is already read from the stepped
    // clock. The setting belongs to the process and is undone at the end for the tests that
    // follow.
    platform::setManualClock(true);
    RefHandle<Timer> timer = makeRef<Timer>();
    const u32 start = timer->now();
    platform::advanceClock(30);
    timer->stampTime();
    EXPECT_EQ(timer->now(), start + 30);
    Sleep(200);  // moves the stepped clock without waiting
    timer->stampTime();
    // 30 ms advanced and 200 slept add up to 230.
    EXPECT_EQ(timer->now(), start + 230);
    platform::setManualClock(false);
}

struct IntervalCase {
    const char* name;
    f32 speed;
    u32 stepMs;
    u32 interval;
    u32 ticks;
    // One entry per call, holding the virtual milliseconds since the client's previous call, not
    // the time of the call.
    std::vector<u32> expectedCalls;
};

TEST(TimerManagerTest, CallsEachClientOnceItsScaledIntervalHasPassed) {
    // Speed scales the step before it is compared with the interval. At speed 2 a 10 ms step
    // counts as 20, which is short of 30, so the call comes on the second tick with 40; six ticks
    // give three calls. At speed 0.5 a 20 ms step counts as 10, so every third tick calls with 30.
    // A 100 ms step passes the interval three times over but still makes one call.
    const IntervalCase cases[] = {
        {"every third 10 ms tick at speed 1", 1.0f, 10, 30, 9, {30, 30, 30}},
        {"every second 10 ms tick at speed 2", 2.0f, 10, 30, 6, {40, 40, 40}},
        {"a long step is one call, no catch-up", 1.0f, 100, 30, 2, {100, 100}},
        {"half speed", 0.5f, 20, 30, 6, {30, 30}},
        {"interval 0: every tick", 1.0f, 7, 0, 3, {7, 7, 7}},
    };
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each row, so that time and registrations start from nothing.
        ManualTimerManager timers;
        timers->setSpeed(c.speed);
        auto client = makeRef<RecordingTimerClient>(c.interval);
        timers->addClient(client.get());
        timers.steps(c.ticks, c.stepMs);
        EXPECT_EQ(client->calls, c.expectedCalls);
    }
}

TEST(TimerManagerTest, AClientReturningFalseIsDetachedAndReleasedInTheSameTick) {
    ManualTimerManager timers;
    auto client = makeRef<RecordingTimerClient>(10);
    client->keepRunning = false;
    timers->addClient(client.get());
    // One reference is the test's handle, the other the manager's.
    EXPECT_EQ(client->getReferenceCount(), 2);
    timers.step(10);
    EXPECT_EQ(client->calls.size(), 1u);
    EXPECT_EQ(client->getTimerManager(), nullptr);
    EXPECT_EQ(client->getReferenceCount(), 1) << "the manager's reference goes at the end of the tick";
    EXPECT_EQ(timers->getClientCount(), 0u);
    // Another 30 ms would bring three more calls at an interval of 10 if the client were still
    // attached.
    timers.steps(3, 10);
    EXPECT_EQ(client->calls.size(), 1u);
}

TEST(TimerManagerTest, AClientOnlyTheManagerHoldsIsDestroyedByThePurge) {
    ManualTimerManager timers;
    auto* client = new RecordingTimerClient(10);
    timers->addClient(client);
    client->drop();  // the manager's reference is now the only one
    EXPECT_EQ(timers->getClientCount(), 1u);
    // The pointer must not be used after this step, since the purge gives up the last reference to
    // the client.
    timers.step(10);
    EXPECT_EQ(timers->getClientCount(), 0u);
}

TEST(TimerManagerTest, RegistrationChangesWithinOneTick) {
    // Removed and added again within a tick: stays, keeps its last call
    // time and its single reference.
    {
        ManualTimerManager timers;
        // Interval 0 gets the helper called on every tick, and being registered first it acts
        // before the other client's turn.
        auto helper = makeRef<RecordingTimerClient>(0);
        auto client = makeRef<RecordingTimerClient>(30);
        timers->addClient(helper.get());
        timers->addClient(client.get());
        timers.step(20);  // client's last call time stays 0
        helper->onCall = [&](u32) {
            timers->removeClient(client.get());
            timers->addClient(client.get());
            return true;
        };
        timers.step(5);
        // Cleared so that the next tick does not repeat the removal and return.
        helper->onCall = nullptr;
        EXPECT_EQ(client->getTimerManager(), timers.get());
        EXPECT_EQ(client->getReferenceCount(), 2);
        // The steps 20, 5 and 5 reach 30 ms since time 0, so the call is due now. Had the return
        // restarted the interval at 20 or 25, nothing would be called yet.
        timers.step(5);
        EXPECT_EQ(client->calls, (std::vector<u32>{30})) << "measured from the original last call";
    }
    // Added and removed within a tick: never called, gone by the next purge.
    {
        ManualTimerManager timers;
        auto helper = makeRef<RecordingTimerClient>(0);
        auto client = makeRef<RecordingTimerClient>(0);
        timers->addClient(helper.get());
        helper->onCall = [&](u32) {
            timers->addClient(client.get());
            timers->removeClient(client.get());
            return true;
        };
        timers.step(10);
        helper->onCall = nullptr;
        timers.steps(2, 10);
        EXPECT_TRUE(client->calls.empty());
        EXPECT_EQ(client->getTimerManager(), nullptr);
        EXPECT_EQ(client->getReferenceCount(), 1);
    }
    // A manager that is not running calls nobody and keeps its clock, but
    // still carries out registrations.
    {
        ManualTimerManager timers;
        auto client = makeRef<RecordingTimerClient>(10);
        timers->setRunning(false);
        timers->addClient(client.get());
        // These 30 ms would mean three calls if the manager were running.
        timers.steps(3, 10);
        EXPECT_TRUE(client->calls.empty());
        EXPECT_EQ(timers->getTime(), 0u);
        // No step follows before the count is read: while the manager stands still, removal gives
        // the reference back at once.
        timers->removeClient(client.get());
        EXPECT_EQ(client->getReferenceCount(), 1);
    }
}

TEST(TimerManagerTest, ChangesMadeFromCallsNeitherSkipNorRepeatAClient) {
    struct Case {
        const char* name;
        // What the first client does to the others (indices 1..3) in its call.
        std::function<void(CTimerManager*, std::vector<RefHandle<RecordingTimerClient>>&)> action;
        // Calls of clients 1..3 in the tick of the change.
        std::vector<size_t> callsDuringTick;
    };
    // The numbers show who still owns a client. Removing client 2 before its turn gives {1, 0, 1},
    // but merely dropping its outside handle gives {1, 1, 1}, because the manager's own reference
    // keeps it alive and registered.
    const Case cases[] = {
        {"removes a later client",
         [](CTimerManager* m, auto& c) { m->removeClient(c[2].get()); },
         {1, 0, 1}},
        {"releases every outside reference to a later client",
         [](CTimerManager*, auto& c) { c[2] = nullptr; },
         {1, 1, 1}},
        {"removes and releases a later client",
         [](CTimerManager* m, auto& c) {
             // The removal needs the pointer held by the handle, so the handle is cleared only
             // afterwards.
             m->removeClient(c[3].get());
             c[3] = nullptr;
         },
         {1, 1, 0}},
        {"adds a new client (it waits for the next tick)",
         [](CTimerManager* m, auto& c) {
             // Growing the vector may move its handles. That is allowed here because actions run
             // inside a step, while no loop over the vector is under way.
             c.push_back(makeRef<RecordingTimerClient>(0));
             m->addClient(c.back().get());
         },
         {1, 1, 1}},
        {"adds a client that is already registered",
         [](CTimerManager* m, auto& c) { m->addClient(c[1].get()); },
         {1, 1, 1}},
        // The caller leaves from its own call: the ones after it still come.
        {"removes itself",
         [](CTimerManager* m, auto& c) { m->removeClient(c[0].get()); },
         {1, 1, 1}},
        {"removes itself and loses its outside reference",
         [](CTimerManager* m, auto& c) {
             // The client whose call is running loses both its registration and its handle here.
             // The manager has to keep it alive until the call returns, as the callback stored in
             // it is still executing.
             m->removeClient(c[0].get());
             c[0] = nullptr;
         },
         {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualTimerManager timers;
        std::vector<RefHandle<RecordingTimerClient>> clients;
        for (int i = 0; i < 4; ++i) clients.push_back(makeRef<RecordingTimerClient>(0));
        // Calls are counted outside the clients: a released client may be
        // gone by the time the counts are read.
        std::vector<size_t> counts(8, 0);
        for (size_t i = 1; i < clients.size(); ++i) {
            // The index is captured by value because the loop variable changes and ends with its
            // pass; the counts are shared by reference.
            clients[i]->onCall = [&counts, i](u32) {
                ++counts[i];
                return true;
            };
        }
        // Clients are called in this order, so client 0 makes its change before the turn of the
        // other three.
        for (auto& client : clients) timers->addClient(client.get());
        bool acted = false;
        clients[0]->onCall = [&](u32) {
            // The change is made once only; the second tick below checks the state it left behind.
            if (!acted) c.action(timers.get(), clients);
            acted = true;
            return true;
        };
        timers.step(10);
        for (size_t i = 1; i < 4; ++i) {
            // The expected list starts at client 1, hence the shift by one.
            EXPECT_EQ(counts[i], c.callsDuringTick[i - 1]) << "client " << i;
        }
        for (auto& client : clients) {
            // Some actions clear a handle, so an empty one is normal here.
            if (client) {
                EXPECT_LE(client->getReferenceCount(), 2) << "one reference from the manager at most";
            }
        }
        // Nobody is called twice in a later tick either.
        timers.step(10);
        for (auto& client : clients) {
            if (client) {
                EXPECT_LE(client->calls.size(), 2u);
            }
        }
    }
}

TEST(TimerManagerTest, AClientMayLeaveRejoinOrMoveFromItsOwnCall) {
    // Returns false, but is added back by a later client in the same tick:
    // one entry, one reference, one call per tick afterwards.
    {
        ManualTimerManager timers;
        auto leaver = makeRef<RecordingTimerClient>(0);
        auto rejoiner = makeRef<RecordingTimerClient>(0);
        leaver->keepRunning = false;
        timers->addClient(leaver.get());
        timers->addClient(rejoiner.get());
        rejoiner->onCall = [&](u32) {
            // The leaver was called earlier in this tick and answered false, so its entry is
            // already on its way out when it is added back.
            timers->addClient(leaver.get());
            // Set before the next tick, or the leaver's second call would detach it again.
            leaver->keepRunning = true;
            return true;
        };
        timers.step(10);
        rejoiner->onCall = nullptr;
        EXPECT_EQ(leaver->getTimerManager(), timers.get());
        EXPECT_EQ(leaver->getReferenceCount(), 2);
        timers.step(10);
        EXPECT_EQ(leaver->calls, (std::vector<u32>{10, 10})) << "measured from its return to the manager";
    }
    // Removes itself and releases the last outside reference to itself.
    {
        ManualTimerManager timers;
        auto* self = new RecordingTimerClient(0);
        timers->addClient(self);
        self->onCall = [&](u32) {
            timers->removeClient(self);
            // Gives up the reference that came with new. With the registration gone too, only the
            // manager's hold during the call keeps the object, and self must not be used after the
            // step.
            self->drop();
            return true;
        };
        timers.step(10);
        EXPECT_EQ(timers->getClientCount(), 0u);
    }
    // Moves to another manager: the first never calls it again.
    {
        ManualTimerManager first;
        ManualTimerManager second;
        auto mover = makeRef<RecordingTimerClient>(0);
        // Registers from the client's side, with the same effect as adding it to the manager.
        mover->setTimerManager(first.get());
        mover->onCall = [&](u32) {
            mover->setTimerManager(second.get());
            return false;  // a false answer must not undo the move
        };
        first.step(10);
        mover->onCall = nullptr;
        EXPECT_EQ(mover->getTimerManager(), second.get());
        first.step(10);
        second.step(10);
        // One call came from the first manager in the tick of the move and one from the second;
        // the first manager's later step added none. The two references are the handle's and the
        // second manager's, so the first has given its own back.
        EXPECT_EQ(mover->calls.size(), 2u);
        EXPECT_EQ(mover->getReferenceCount(), 2);
    }
}

TEST(TimerManagerTest, SmallStepsStillCountAfterHoursOfPlay) {
    ManualTimerManager timers;
    auto client = makeRef<RecordingTimerClient>(0);
    timers->addClient(client.get());
    // Beyond 2^24 ms a 32-bit float can no longer add one millisecond.
    timers.step(20000000);
    // The long step made a call of its own, which is dropped so that only the 1 ms steps are
    // compared.
    client->calls.clear();
    timers.steps(3, 1);
    EXPECT_EQ(client->calls, (std::vector<u32>{1, 1, 1}));
    // Near 20000000 neighbouring 32-bit floats are 2 apart, so adding 1 would round back and the
    // time would stand still. The exact sum shows that all three steps were counted.
    EXPECT_EQ(timers->getTime(), 20000003u);
}

TEST(TimerManagerTest, DestroyingTheManagerDetachesItsClients) {
    auto client = makeRef<RecordingTimerClient>(10);
    auto pending = makeRef<RecordingTimerClient>(10);
    {
        ManualTimerManager timers;
        timers->addClient(client.get());
        client->onCall = [&](u32) {
            // Added during the manager's last tick, so this client is still waiting for its first
            // one when the manager is destroyed. Its reference must be given back all the same.
            timers->addClient(pending.get());
            return true;
        };
        timers.step(10);
        // The callback refers to the manager by reference and must not outlive it, while the
        // client does.
        client->onCall = nullptr;
    }
    EXPECT_EQ(client->getTimerManager(), nullptr);
    EXPECT_EQ(client->getReferenceCount(), 1);
    EXPECT_EQ(pending->getTimerManager(), nullptr);
    EXPECT_EQ(pending->getReferenceCount(), 1);
}

TEST(TimerManagerTest, UpdateEventsGoOnToOtherListeners) {
    ManualTimerManager timers;
    auto event = makeRef<CEventSystemFlowUpdate>(10u);
    // False means the event is not used up, although the manager has already moved its clock by
    // the 10 ms it carries.
    EXPECT_FALSE(timers->handleEvent(event.get()));
    EXPECT_EQ(timers->getTime(), 10u);
    EXPECT_TRUE(timers->accepts(event.get()));
}

}  // namespace
}  // namespace kyr
