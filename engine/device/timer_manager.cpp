// Timer clients and the timer manager with its deferred registration.
#include "engine/device/timer_manager.h"

#include <cmath>

namespace kyr {

TimerClient::~TimerClient() {
    if (manager_) manager_->removeClient(this);
}

void TimerClient::setTimerManager(CTimerManager* manager) {
    if (manager == manager_) return;
    if (manager_) manager_->removeClient(this);
    if (manager) manager->addClient(this);
}

CTimerManager::CTimerManager() : EventReceiver(EventCategory::System) {
    entries_.reallocate(kReservedEntries);
}

CTimerManager::~CTimerManager() {
    // Take the lists out first and let go of every client before releasing
    // any: a client's destruction may release other clients, and none of
    // them must find its way back into this manager.
    array<Entry> entries = entries_;
    array<Entry> additions = pendingAdditions_;
    entries_.clear();
    pendingAdditions_.clear();
    pendingRemovals_.clear();
    for (array<Entry>* list : {&entries, &additions}) {
        for (Entry& entry : *list) {
            if (entry.client->manager_ == this) entry.client->manager_ = nullptr;
        }
    }
}

const EventMap& CTimerManager::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        EventReceiver::getEventMap(),
        {{EventId::SystemFlowUpdate, &eventHandler<&CTimerManager::onUpdateEvent>}});
    return eventMap;
}

bool CTimerManager::onUpdateEvent(CEventSystemFlowUpdate* event) {
    tick(event->elapsedMs);
    return false;
}

u32 CTimerManager::getTime() const {
    // Truncated toward zero; a negative clock (negative speed) wraps as an
    // unsigned count would.
    return static_cast<u32>(static_cast<s64>(std::trunc(clock_)));
}

CTimerManager::Entry* CTimerManager::findEntry(TimerClient* client) {
    for (array<Entry>* list : {&entries_, &pendingAdditions_}) {
        for (Entry& entry : *list) {
            if (entry.client.get() == client) return &entry;
        }
    }
    return nullptr;
}

void CTimerManager::removeEntryAt(array<Entry>& list, u32 index) {
    // The reference goes only once the list is whole again: the client's
    // destruction may come back to this manager.
    RefHandle<TimerClient> leaving = std::move(list[index].client);
    const u32 last = list.size() - 1;
    if (index != last) list[index] = list[last];
    list.erase(last);
    leaving = nullptr;
}

void CTimerManager::addClient(TimerClient* client) {
    if (!client) return;
    const bool wasRegistered = client->manager_ == this;
    client->manager_ = this;

    bool wasLeaving = false;
    for (u32 i = pendingRemovals_.size(); i-- > 0;) {
        if (pendingRemovals_[i] == client) {
            pendingRemovals_.erase(i);
            wasLeaving = true;
        }
    }
    // A client that still has its entry keeps it, with its single reference,
    // so it is never called twice in one tick.
    if (Entry* entry = findEntry(client)) {
        // One that had detached itself (its call returned false) starts over
        // as if newly added; one taken out and put back within the tick
        // keeps its last call time.
        if (!wasRegistered && !wasLeaving) entry->lastCallTime = getTime();
        return;
    }
    Entry entry{RefHandle<TimerClient>::share(client), getTime()};
    if (tickDepth_ > 0) {
        pendingAdditions_.push_back(entry);
    } else {
        entries_.push_back(entry);
    }
}

void CTimerManager::removeClient(TimerClient* client) {
    if (!client) return;
    // A client that has moved to another manager stays there.
    if (client->manager_ == this) client->manager_ = nullptr;
    if (tickDepth_ > 0) {
        pendingRemovals_.push_back(client);
        return;
    }
    for (u32 i = 0; i < entries_.size(); ++i) {
        if (entries_[i].client.get() == client) {
            removeEntryAt(entries_, i);
            return;
        }
    }
}

void CTimerManager::tick(u32 elapsedMs) {
    RefHandle<CTimerManager> keepAlive = detail::holdWhileDelivering(this);
    ++tickDepth_;
    if (isRunning()) {
        // The step is scaled in single precision, as it always was; only the
        // sum is kept wider.
        clock_ += static_cast<f64>(speed_ * static_cast<f32>(elapsedMs));
        const u32 now = getTime();
        // The list does not change during the loop: every registration
        // change is deferred until the loop has finished.
        for (u32 i = 0; i < entries_.size(); ++i) {
            TimerClient* client = entries_[i].client.get();
            if (client->manager_ != this) continue;
            const u32 sinceLast = now - entries_[i].lastCallTime;
            if (sinceLast < client->interval) continue;
            if (client->onTimer(sinceLast)) {
                entries_[i].lastCallTime = now;
            } else if (client->manager_ == this) {
                client->manager_ = nullptr;
            }
        }
    }
    if (tickDepth_ == 1) {
        purge();
        for (const Entry& entry : pendingAdditions_) entries_.push_back(entry);
        pendingAdditions_.clear();
    }
    --tickDepth_;
}

void CTimerManager::purge() {
    for (u32 i = 0; i < entries_.size();) {
        TimerClient* client = entries_[i].client.get();
        if (client->manager_ == this && client->getReferenceCount() > 1) {
            ++i;
            continue;
        }
        // Released for good: its destruction must not try to leave again.
        if (client->manager_ == this) client->manager_ = nullptr;
        removeEntryAt(entries_, i);
    }
    pendingRemovals_.clear();
}

}  // namespace kyr
