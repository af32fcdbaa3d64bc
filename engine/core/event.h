// Events and the receivers they are handed to: the event base with its
// category and kind test, the per-class event maps that turn a type id into a
// call of a virtual operation, pre- and post-handler chains, and the five
// route modes that carry an event through a tree of receivers.
#pragma once

#include "engine/core/array.h"
#include "engine/core/core_ids.h"
#include "engine/core/map.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

#include <cassert>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <vector>

namespace kyr {

// The base of every event, engine and game alike. A new event holds one
// reference, its creator's; whoever keeps it beyond the call that handed it
// over adds one. Events are told apart by typeId and isKindOf only.
class CEvent : public virtual RefCounted {
public:
    static constexpr u32 kTypeId = EventId::Event;

    // The same text for every event class.
    virtual const stringw& className() const;
    // The exact type id of the class.
    virtual u32 typeId() const;
    // True for the class's own id, the id of every kind it belongs to, and 0.
    virtual bool isKindOf(u32 id) const;

    u32 category;  // one EventCategory bit

protected:
    explicit CEvent(u32 eventCategory) : category(eventCategory) {}
    ~CEvent() override = default;
};

// Gives a class its type id and extends the kind chain of Parent by it.
// Derive concrete events and kinds as `EventKind<id, ParentKind>`.
template <u32 Id, class Parent>
class EventKind : public Parent {
public:
    static constexpr u32 kTypeId = Id;

    u32 typeId() const override { return Id; }
    bool isKindOf(u32 id) const override { return id == Id || Parent::isKindOf(id); }

protected:
    using Parent::Parent;
    ~EventKind() override = default;
};

// How `EventReceiver::route` carries an event through a tree.
namespace RouteMode {
enum : u32 {
    Self = 0,              // handleEvent only
    SelfThenChildren = 1,  // each node before its children (depth first)
    ChildrenThenSelf = 2,  // children before their node (depth first)
    SelfThenUp = 3,        // climb from the receiver to the root
    RootDown = 4,          // from the root down to the receiver
};
}  // namespace RouteMode

class EventReceiver;
struct EventMapClass;

// An event map entry: converts the receiver to the map's class and calls one
// of its virtual operations; true means handled.
using EventHandler = bool (*)(EventReceiver* receiver, CEvent* event);
using EventMap = map<u32, EventHandler>;

struct EventMapEntry {
    u32 typeId;
    EventHandler handler;
};

// A class's map: every entry of its base class's map, then its own entries,
// each replacing an inherited handler of the same id.
[[nodiscard]] EventMap extendEventMap(const EventMap& base, std::initializer_list<EventMapEntry> own);

namespace detail {
template <class Method>
struct EventOperation;
template <class C, class E>
struct EventOperation<bool (C::*)(E*)> {
    using Class = C;
    using Event = E;
};
}  // namespace detail

// The handler that calls Method, a `bool Class::operation(Event*)`. Because
// the call is virtual, a subclass changes the handling by overriding the
// operation; its map needs no new entry. The operation may take CEvent or
// the exact event class of its map id.
template <auto Method>
bool eventHandler(EventReceiver* receiver, CEvent* event) {
    using Op = detail::EventOperation<decltype(Method)>;
    using Class = typename Op::Class;
    using Event = typename Op::Event;
    static_assert(std::is_base_of_v<EventReceiver, Class>);
    static_assert(std::is_base_of_v<CEvent, Event>);
    if constexpr (!std::is_same_v<Event, CEvent>) {
        assert(event->isKindOf(Event::kTypeId) && "event map entry names the wrong event class");
    }
    Class* self = static_cast<Class*>(receiver);
    return (self->*Method)(static_cast<Event*>(event));
}

// Interface and state of everything that reacts to events. It shares the
// object's single reference count (RefCounted is a virtual base).
//
// Delivery holds references on the receivers it is passing through and on
// the event, and walks handler lists so that removals made meanwhile neither
// skip nor repeat an entry; a handler that is destroyed leaves every list it
// was in. Handlers may therefore remove themselves or others, release
// objects and rearrange the tree while an event is on its way.
class EventReceiver : public virtual RefCounted {
public:
    // Handles the event itself: pre-handlers, the class's map, then
    // post-handlers. The first that answers true ends it.
    virtual bool handleEvent(CEvent* event);
    // Tree-shaped receivers pass the event on; the base has no relatives.
    virtual bool routeToParent(u32 mode, CEvent* event);
    virtual bool routeToChildren(u32 mode, CEvent* event);

    // Delivers the event to this receiver and its relatives by route mode
    // (RouteMode); an unknown mode delivers nothing.
    bool route(u32 mode, CEvent* event);

    // Offer the event to each listed receiver's handleEvent in list order;
    // true at the first that takes it. Receivers appended meanwhile are
    // offered too.
    bool runPreHandlers(CEvent* event);
    bool runPostHandlers(CEvent* event);

    // The lists are not owning: a receiver in them is not kept alive by them,
    // and leaves them when it is destroyed.
    void addPreHandler(EventReceiver* handler);
    void addPostHandler(EventReceiver* handler);
    // Take out the first occurrence; the rest keep their order.
    void removePreHandler(EventReceiver* handler);
    void removePostHandler(EventReceiver* handler);
    const array<EventReceiver*>& getPreHandlers() const { return preHandlers_; }
    const array<EventReceiver*>& getPostHandlers() const { return postHandlers_; }

    // Routed and queued events reach only receivers whose mask shares a bit
    // with the event's category.
    bool accepts(const CEvent* event) const { return (categoryMask & event->category) != 0; }

    // The empty map that every class's map starts from.
    static const EventMap& getEventMap();
    // The class whose map handleEvent uses, for listings of who maps what
    // (KYR_EVENT_MAP gives every class with a map its own).
    [[nodiscard]] static const EventMapClass& kyrEventMapClass();
    [[nodiscard]] virtual const EventMapClass& eventMapClass() const { return kyrEventMapClass(); }

    u32 categoryMask = 0;

protected:
    EventReceiver() = default;
    explicit EventReceiver(u32 mask) : categoryMask(mask) {}
    // A copy takes the mask only: handlers hook one instance, not its copies.
    EventReceiver(const EventReceiver& other) : RefCounted(), categoryMask(other.categoryMask) {}
    EventReceiver& operator=(const EventReceiver& other) {
        categoryMask = other.categoryMask;
        return *this;
    }
    ~EventReceiver() override;

    // The standard body of handleEvent with the given map: a class with a
    // map overrides handleEvent as `return handleThroughMap(getEventMap(), e);`.
    bool handleThroughMap(const EventMap& eventMap, CEvent* event);

    // A routing step to one relative (a parent): offered only when its mask
    // matches the event's category.
    static bool routeToRelative(EventReceiver* relative, u32 mode, CEvent* event);

    // A routing step into children, from the last to the first; the first
    // that takes the event ends it. The children are taken as they are when
    // the step starts, each held by a reference, so handlers may add, remove
    // or release children meanwhile: a child for which stillChild answers
    // false when its turn comes is passed over, one added meanwhile waits
    // for the next event.
    template <class Children, class StillChild>
    static bool routeToEachFromLast(const Children& children, u32 mode, CEvent* event, StillChild stillChild);

private:
    struct HandlerWalk;

    bool runHandlers(array<EventReceiver*>& list, CEvent* event);
    void appendHandler(array<EventReceiver*>& list, EventReceiver* handler);
    void removeHandlerAt(array<EventReceiver*>& list, u32 index);
    void removeFirst(array<EventReceiver*>& list, EventReceiver* handler);
    void forgetHandlerEverywhere(EventReceiver* handler);

    array<EventReceiver*> preHandlers_;
    array<EventReceiver*> postHandlers_;
    // The receivers whose lists hold this one, once per list entry, so that
    // the entries can be taken out when this receiver dies.
    array<EventReceiver*> hookedInto_;
    // The handler walks in progress over this receiver's lists, innermost
    // first.
    HandlerWalk* walks_ = nullptr;
};

// A class's event map as listings see it: the class's name, its map, and the
// class whose map it extends (null for EventReceiver).
struct EventMapClass {
    const c8* className;
    const EventMap& (*getMap)();
    const EventMapClass* base;
};

namespace detail {
// A reference on an object for the length of a delivery. An object whose
// count has already reached 0 (it is being destroyed) is not held.
template <class T>
RefHandle<T> holdWhileDelivering(T* object) {
    return object && object->getReferenceCount() > 0 ? RefHandle<T>::share(object) : RefHandle<T>();
}

// The class of the receivers a children container holds, by pointer or by
// handle.
template <class Element>
struct ChildClass;
template <class T>
struct ChildClass<T*> {
    using type = T;
    static T* get(T* child) { return child; }
};
template <class T>
struct ChildClass<RefHandle<T>> {
    using type = T;
    static T* get(const RefHandle<T>& child) { return child.get(); }
};
}  // namespace detail

template <class Children, class StillChild>
bool EventReceiver::routeToEachFromLast(const Children& children, u32 mode, CEvent* event, StillChild stillChild) {
    using Access = detail::ChildClass<std::remove_cvref_t<decltype(*std::begin(children))>>;
    using Child = typename Access::type;
    static_assert(std::is_convertible_v<Child*, EventReceiver*>);
    if (std::begin(children) == std::end(children)) return false;
    std::vector<RefHandle<Child>> snapshot;
    for (const auto& child : children) snapshot.push_back(detail::holdWhileDelivering(Access::get(child)));
    RefHandle<CEvent> keepEvent = detail::holdWhileDelivering(event);
    for (size_t i = snapshot.size(); i-- > 0;) {
        Child* child = snapshot[i].get();
        if (child && stillChild(child) && routeToRelative(child, mode, event)) return true;
    }
    return false;
}

}  // namespace kyr

// Declares a receiver class's event map beside the class declaration:
// getEventMap (built in the class's source file as
// `extendEventMap(Base::getEventMap(), {...})`), handleEvent through that
// map, and the class's entry for the listings (docs/game-events.md is made
// from them). Base is the class whose map this one extends. Leaves the access
// at public.
//
//   class FooNode : public ControlNode {
//       KYR_NODE_CLASS(FooNode, ControlNode, NodeTypeId::Foo, "FooNode")
//       KYR_EVENT_MAP(FooNode, ControlNode)
//       ...
//   };
#define KYR_EVENT_MAP(Class, Base)                                                                    \
public:                                                                                               \
    [[nodiscard]] static const ::kyr::EventMap& getEventMap();                                       \
    bool handleEvent(::kyr::CEvent* event) override { return handleThroughMap(getEventMap(), event); } \
    [[nodiscard]] static const ::kyr::EventMapClass& kyrEventMapClass() {                             \
        static const ::kyr::EventMapClass entry{#Class, &Class::getEventMap, &Base::kyrEventMapClass()}; \
        return entry;                                                                                 \
    }                                                                                                 \
    [[nodiscard]] const ::kyr::EventMapClass& eventMapClass() const override { return kyrEventMapClass(); }
