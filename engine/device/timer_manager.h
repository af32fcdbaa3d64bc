// Periodic calls: a timer manager turns the update events it receives into
// calls of its registered clients, each at its own interval, on a clock of
// its own that a speed factor scales.
#pragma once

#include "engine/core/array.h"
#include "engine/core/engine_events.h"
#include "engine/core/event.h"
#include "engine/core/ref_counted.h"
#include "engine/core/types.h"

namespace kyr {

class CTimerManager;

// Embedded in the objects that want periodic calls. It shares the object's
// reference count, so a manager keeps the whole object alive while the
// object is registered.
class TimerClient : public virtual RefCounted {
public:
    // elapsedMs is the scaled time since the client's last call (or since it
    // was added). False detaches the client.
    virtual bool onTimer(u32 elapsedMs) = 0;

    // Leaves the current manager (if any) and joins the new one (if any);
    // nothing when the manager is the current one.
    void setTimerManager(CTimerManager* manager);
    [[nodiscard]] CTimerManager* getTimerManager() const { return manager_; }

    // Minimum milliseconds of manager time between two calls.
    u32 interval = 0;

protected:
    TimerClient() = default;
    TimerClient(const TimerClient& other) : RefCounted(), interval(other.interval) {}
    TimerClient& operator=(const TimerClient& other) {
        interval = other.interval;
        return *this;
    }
    ~TimerClient() override;

private:
    friend class CTimerManager;
    CTimerManager* manager_ = nullptr;
};

// A device listener (category system) that handles update events.
//
// Registration changes made while the manager is calling its clients are
// deferred to the end of the tick, so the call loop never sees its list
// change: a client may add, remove or release itself or any other client
// from inside its call. Every client is called at most once per tick.
class CTimerManager : public EventReceiver {
    KYR_EVENT_MAP(CTimerManager, EventReceiver)
public:
    // Entries reserved up front, so registration does not reallocate in
    // ordinary play.
    static constexpr u32 kReservedEntries = 1024;

    CTimerManager();

    CTimerManager(const CTimerManager&) = delete;
    CTimerManager& operator=(const CTimerManager&) = delete;


    // Registers the client with one reference held by the manager. A client
    // that is already registered (or leaving within this tick) stays with
    // its single entry.
    virtual void addClient(TimerClient* client);
    // The client leaves; its reference goes at once, or at the end of the
    // tick when called during one.
    virtual void removeClient(TimerClient* client);

    // A manager that is not running keeps its clock still and calls no
    // client, but still carries out additions and removals at each tick.
    virtual void setRunning(bool running) { running_ = running; }
    [[nodiscard]] virtual bool isRunning() const { return running_; }
    virtual void setSpeed(f32 speed) { speed_ = speed; }
    [[nodiscard]] virtual f32 getSpeed() const { return speed_; }

    // Advances the clock by speed × elapsedMs and calls every client whose
    // interval has passed, once, with the whole time since its last call.
    virtual void tick(u32 elapsedMs);
    // Ticks by the event's elapsed time; false, so the event goes on to the
    // other listeners.
    virtual bool onUpdateEvent(CEventSystemFlowUpdate* event);

    // The clock in whole milliseconds, as clients' times are measured.
    [[nodiscard]] u32 getTime() const;
    // Entries, pending additions included.
    [[nodiscard]] u32 getClientCount() const { return entries_.size() + pendingAdditions_.size(); }

protected:
    ~CTimerManager() override;

private:
    struct Entry {
        RefHandle<TimerClient> client;
        u32 lastCallTime = 0;
    };

    // Drops the entries of clients that left, and of clients nobody but
    // this manager holds any longer.
    void purge();
    Entry* findEntry(TimerClient* client);
    static void removeEntryAt(array<Entry>& list, u32 index);

    bool running_ = true;
    f32 speed_ = 1.0f;
    // Ticks in progress (a client may tick its own manager).
    u32 tickDepth_ = 0;
    array<Entry> entries_;
    array<Entry> pendingAdditions_;
    array<TimerClient*> pendingRemovals_;
    // Milliseconds. A double keeps single milliseconds exact for far longer
    // than any session, where a 32-bit float would start dropping small
    // steps after a few hours.
    f64 clock_ = 0.0;
};

}  // namespace kyr
