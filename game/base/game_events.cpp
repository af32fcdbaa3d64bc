// Posting of game events.
#include "game/base/game_events.h"

namespace game {

bool postGameEvent(EventReceiver* target, CEvent* event) {
    if (!target || !event) return false;
    // Handlers may release the target; the delivery keeps it and the event.
    RefHandle<EventReceiver> keepTarget = RefHandle<EventReceiver>::share(target);
    RefHandle<CEvent> keepEvent = RefHandle<CEvent>::share(event);
    if (target->handleEvent(event)) return true;
    return target->routeToParent(RouteMode::SelfThenUp, event);
}

}  // namespace game
