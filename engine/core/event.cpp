// Event delivery: handling through the class maps, the handler chains and
// the route modes.
#include "engine/core/event.h"

namespace kyr {

const stringw& CEvent::className() const {
    static const stringw name(u"#thisClassName");
    return name;
}

u32 CEvent::typeId() const { return kTypeId; }

bool CEvent::isKindOf(u32 id) const { return id == kTypeId; }

EventMap extendEventMap(const EventMap& base, std::initializer_list<EventMapEntry> own) {
    EventMap result;
    for (auto it = base.getIterator(); !it.atEnd(); ++it) {
        (void)result.insert(it.getKey(), it.getValue());
    }
    for (const EventMapEntry& entry : own) {
        result[entry.typeId] = entry.handler;
    }
    return result;
}

// A walk in progress over one handler list. Removing an entry that the walk
// has already passed moves its position back by one, so the entry after the
// removed one is still offered the event and none is offered twice.
struct EventReceiver::HandlerWalk {
    const array<EventReceiver*>* list;
    u32 next;
    HandlerWalk* outer;
};

EventReceiver::~EventReceiver() {
    assert(walks_ == nullptr && "receiver destroyed while walking its handlers");
    // Leave every list that holds this receiver...
    while (!hookedInto_.empty()) {
        EventReceiver* owner = hookedInto_[hookedInto_.size() - 1];
        owner->forgetHandlerEverywhere(this);
        while (true) {
            u32 before = hookedInto_.size();
            hookedInto_.remove(owner);
            if (hookedInto_.size() == before) break;
        }
    }
    // ...and forget the back links of the handlers this one holds.
    for (EventReceiver* handler : preHandlers_) handler->hookedInto_.remove(this);
    for (EventReceiver* handler : postHandlers_) handler->hookedInto_.remove(this);
}

const EventMap& EventReceiver::getEventMap() {
    static const EventMap empty;
    return empty;
}

bool EventReceiver::handleEvent(CEvent* event) { return handleThroughMap(getEventMap(), event); }

const EventMapClass& EventReceiver::kyrEventMapClass() {
    static const EventMapClass entry{"EventReceiver", &EventReceiver::getEventMap, nullptr};
    return entry;
}

bool EventReceiver::routeToParent(u32, CEvent*) { return false; }

bool EventReceiver::routeToChildren(u32, CEvent*) { return false; }

bool EventReceiver::route(u32 mode, CEvent* event) {
    RefHandle<EventReceiver> keepSelf = detail::holdWhileDelivering(this);
    RefHandle<CEvent> keepEvent = detail::holdWhileDelivering(event);
    switch (mode) {
        case RouteMode::Self:
            return handleEvent(event);
        case RouteMode::SelfThenChildren:
            return handleEvent(event) || routeToChildren(mode, event);
        case RouteMode::ChildrenThenSelf:
            return routeToChildren(mode, event) || handleEvent(event);
        case RouteMode::SelfThenUp:
            return handleEvent(event) || routeToParent(mode, event);
        case RouteMode::RootDown:
            return routeToParent(mode, event) || handleEvent(event);
        default:
            return false;
    }
}

bool EventReceiver::handleThroughMap(const EventMap& eventMap, CEvent* event) {
    RefHandle<EventReceiver> keepSelf = detail::holdWhileDelivering(this);
    if (runPreHandlers(event)) return true;
    // Post-handlers that arrive while the map runs wait for the next event.
    const bool hadPostHandlers = !postHandlers_.empty();
    auto it = eventMap.find(event->typeId());
    if (!it.atEnd() && it.getValue() && it.getValue()(this, event)) return true;
    return hadPostHandlers && runPostHandlers(event);
}

bool EventReceiver::runPreHandlers(CEvent* event) { return runHandlers(preHandlers_, event); }

bool EventReceiver::runPostHandlers(CEvent* event) { return runHandlers(postHandlers_, event); }

bool EventReceiver::runHandlers(array<EventReceiver*>& list, CEvent* event) {
    if (list.empty()) return false;
    // Declared first so that the walk is unlinked before the last reference
    // can go.
    RefHandle<EventReceiver> keepSelf = detail::holdWhileDelivering(this);
    HandlerWalk walk{&list, 0, walks_};
    walks_ = &walk;
    bool handled = false;
    while (walk.next < list.size()) {
        RefHandle<EventReceiver> handler = detail::holdWhileDelivering(list[walk.next++]);
        if (handler && handler->handleEvent(event)) {
            handled = true;
            break;
        }
    }
    walks_ = walk.outer;
    return handled;
}

void EventReceiver::addPreHandler(EventReceiver* handler) { appendHandler(preHandlers_, handler); }

void EventReceiver::addPostHandler(EventReceiver* handler) { appendHandler(postHandlers_, handler); }

void EventReceiver::removePreHandler(EventReceiver* handler) { removeFirst(preHandlers_, handler); }

void EventReceiver::removePostHandler(EventReceiver* handler) { removeFirst(postHandlers_, handler); }

void EventReceiver::appendHandler(array<EventReceiver*>& list, EventReceiver* handler) {
    if (!handler) return;
    list.push_back(handler);
    handler->hookedInto_.push_back(this);
}

void EventReceiver::removeFirst(array<EventReceiver*>& list, EventReceiver* handler) {
    for (u32 i = 0; i < list.size(); ++i) {
        if (list[i] == handler) {
            removeHandlerAt(list, i);
            handler->hookedInto_.remove(this);
            return;
        }
    }
}

void EventReceiver::removeHandlerAt(array<EventReceiver*>& list, u32 index) {
    list.erase(index);
    for (HandlerWalk* walk = walks_; walk; walk = walk->outer) {
        if (walk->list == &list && index < walk->next) --walk->next;
    }
}

// Takes every entry of handler out of both lists (the handler is going away).
void EventReceiver::forgetHandlerEverywhere(EventReceiver* handler) {
    for (array<EventReceiver*>* list : {&preHandlers_, &postHandlers_}) {
        for (u32 i = list->size(); i-- > 0;) {
            if ((*list)[i] == handler) removeHandlerAt(*list, i);
        }
    }
}

bool EventReceiver::routeToRelative(EventReceiver* relative, u32 mode, CEvent* event) {
    return relative && relative->accepts(event) && relative->route(mode, event);
}

}  // namespace kyr
