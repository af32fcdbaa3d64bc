// The scene manager: the scene stack and its transitions, per-scene timer
// managers, the node-event queue, input for the active scene, message boxes
// and the frame's render list.
#include "engine/scene/scene_manager.h"

#include "engine/core/logger.h"
#include "engine/core/text_convert.h"
#include "engine/device/engine_device.h"
#include "engine/scene/scene_node.h"
#include "engine/scene/template_collection_node.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/quad_batch.h"

namespace kyr {

namespace {

// The state names used in place of an empty one passed by the caller. The Back pair belongs to
// back(), the other two to the ways forward.
struct NavigationStates {
    NameId navFrom{"NavFrom"};
    NameId navTo{"NavTo"};
    NameId navBackFrom{"NavBackFrom"};
    NameId navBackTo{"NavBackTo"};
};

// Built on the first call instead of during static initialisation, so code that runs before main
// still gets finished names.
const NavigationStates& navStates() {
    static const NavigationStates names;
    return names;
}

// Null for a null node and for a child that is not a scene, so the cast is reached only after the
// kind check. Callers use it to skip children that take no part in navigation.
SceneNode* asScene(BaseNode* node) {
    return node && node->isKindOf(NodeTypeId::Scene) ? static_cast<SceneNode*>(node) : nullptr;
}

}  // namespace

// One mutable instance for the whole process: the reference returned here is what registration
// writes through and what showMessageBox and onTransitionStepFinished read.
MessageBoxHooks& messageBoxHooks() {
    static MessageBoxHooks hooks;
    return hooks;
}

// Puts every hook back to null, after which showMessageBox finds no create hook and returns null.
void resetMessageBoxHooks() { messageBoxHooks() = MessageBoxHooks(); }

void registerSceneManagerFactory() {
    deviceFactories().sceneManager = [](EngineDevice& device) -> SceneManager* {
        return new SceneManager(ResourceKey(nullptr, stringw()), &device);
    };
}

// ---- Construction and teardown ----

SceneManager::SceneManager(const ResourceKey& key, EngineDevice* device)
    : BaseNode(key, nullptr, nullptr), device_(RefHandle<EngineDevice>::share(device)) {
    // Added to the categories the base class has already set, so those stay in the mask.
    categoryMask |= EventCategory::Keyboard | EventCategory::Mouse | EventCategory::Scene;
    interval = 0;
}

// The queue is emptied first and undelivered events are dropped, not run. The timer list moves to
// a local before its entries are released, so nothing reached from a release can find a
// half-released entry in sceneTimers_.
SceneManager::~SceneManager() {
    eventQueue_.clear();
    std::vector<SceneTimer> timers;
    timers.swap(sceneTimers_);
    for (SceneTimer& entry : timers) releaseSceneTimer(entry);
    retiredScenes_.clear();
    templateCollection_ = nullptr;
    // The scenes go with the node teardown; none may reach back here.
    for (BaseNode* child : children_) child->setSceneManager(nullptr, nullptr);
}

// ---- Templates ----

void SceneManager::setTemplateCollection(TemplateCollectionNode* collection) {
    // A null collection is accepted: it clears the old one and sends no event. showMessageBox then
    // returns null until another collection is set.
    templateCollection_ = RefHandle<TemplateCollectionNode>::share(collection);
    if (!collection) return;
    // Handlers run below and may release the last outside reference to this manager; the local
    // handle keeps it alive until the method returns.
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    RefHandle<CEvent> changed = makeRef<CEventSceneTemplatesChanged>(collection);
    (void)routeToChildren(RouteMode::ChildrenThenSelf, changed.get());
}

TemplateCollectionNode* SceneManager::getTemplateCollection() const { return templateCollection_.get(); }

// ---- The event queue ----

void SceneManager::queueEvent(EventReceiver* receiver, u32 mode, CEvent* event) {
    // A post without a receiver or without an event is dropped silently, so delivery never has to
    // test for null.
    if (!receiver || !event) return;
    QueuedEvent entry{RefHandle<EventReceiver>::share(receiver), mode, RefHandle<CEvent>::share(event)};
    // Posting A, B, C between ticks builds the deque C B A, and taking from the back delivers A,
    // B, C. If A's handler posts X then Y, the deque becomes C B X Y, so Y and X run before B and
    // C.
    if (delivering_) {
        eventQueue_.push_back(std::move(entry));
    } else {
        eventQueue_.push_front(std::move(entry));
    }
}

void SceneManager::deliverQueuedEvents() {
    // A nested call leaves the work to the outer loop, which also picks up whatever the handlers
    // post and ends only when the queue is empty.
    if (delivering_) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    delivering_ = true;
    while (!eventQueue_.empty()) {
        // Held until the delivery returns: a handler may release the
        // receiver's last other reference.
        QueuedEvent entry = std::move(eventQueue_.back());
        // Removed before the event is routed, because a handler that posts pushes to this same
        // end; popping afterwards would take the new entry instead of the delivered one.
        eventQueue_.pop_back();
        (void)entry.receiver->route(entry.mode, entry.event.get());
    }
    // Must be cleared before the retired scenes are dropped, as dropRetiredScenes returns at once
    // while it is set.
    delivering_ = false;
    dropRetiredScenes();
}

bool SceneManager::onTimer(u32) {
    deliverQueuedEvents();
    return true;
}

// ---- Scene timers and retired scenes ----

void SceneManager::releaseSceneTimer(SceneTimer& entry) {
    // Taken off the device first, so the device no longer holds it as a listener by the time the
    // scene and this entry let go of it.
    if (device_ && entry.timers) device_->removeListener(entry.timers.get());
    // The weak reference reads null when the scene has died; then only the device side needs
    // undoing.
    if (SceneNode* scene = static_cast<SceneNode*>(entry.scene.get())) {
        // A scene that has since been given another timer manager keeps it; only the one in this
        // entry is taken away.
        if (scene->getTimerManager() == entry.timers.get()) scene->setTimerManager(nullptr);
    }
    entry.timers = nullptr;
    entry.scene = nullptr;
}

void SceneManager::purgeDeadSceneTimers() {
    // Walks from the end, so an erase shifts only entries that were already looked at, and none is
    // skipped.
    for (size_t i = sceneTimers_.size(); i-- > 0;) {
        if (sceneTimers_[i].scene) continue;
        // Copied out before the erase: the copy's handle keeps the timer manager alive until it
        // has been released from the device.
        SceneTimer entry = sceneTimers_[i];
        sceneTimers_.erase(sceneTimers_.begin() + static_cast<std::ptrdiff_t>(i));
        releaseSceneTimer(entry);
    }
}

void SceneManager::attachSceneTimer(SceneNode* scene) {
    if (!scene) return;
    purgeDeadSceneTimers();
    // Drops the scene's earlier entry, if there is one, so a scene has at most one timer manager
    // in the list. A scene shown again therefore starts with a fresh one.
    removeSceneTimer(scene);
    // The device's pointer is adopted, taking over the reference it came with; without a device a
    // timer manager is made here and registered nowhere.
    RefHandle<CTimerManager> timers =
        device_ ? RefHandle<CTimerManager>::adopt(device_->createTimerManager()) : makeRef<CTimerManager>();
    // On failure the scene is left without an entry, as its earlier one was already removed above.
    if (!timers) return;
    if (device_) (void)device_->addListener(timers.get(), kSceneTimerPriority);
    SceneTimer entry;
    entry.scene = scene;
    entry.timers = timers;
    sceneTimers_.push_back(entry);
    scene->setTimerManager(timers.get());
}

void SceneManager::removeSceneTimer(SceneNode* scene) {
    if (!scene) return;
    for (size_t i = 0; i < sceneTimers_.size(); ++i) {
        // Stopping at the first match is enough, since attachSceneTimer never leaves two entries
        // for one scene.
        if (sceneTimers_[i].scene.get() != scene) continue;
        SceneTimer entry = sceneTimers_[i];
        sceneTimers_.erase(sceneTimers_.begin() + static_cast<std::ptrdiff_t>(i));
        releaseSceneTimer(entry);
        return;
    }
}

// Only marks the scene: it stays a child and keeps its timer manager until dropRetiredScenes runs.
// The handle taken here keeps it alive until then, even if its parent lets go of it earlier.
void SceneManager::retireScene(BaseNode* scene) {
    if (scene) retiredScenes_.push_back(RefHandle<BaseNode>::share(scene));
}

bool SceneManager::isRetired(const BaseNode* scene) const {
    for (const RefHandle<BaseNode>& retired : retiredScenes_) {
        if (retired.get() == scene) return true;
    }
    return false;
}

void SceneManager::dropRetiredScenes() {
    // A handler still running may belong to a retired scene.
    if (delivering_) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    std::vector<RefHandle<BaseNode>> leaving;
    // Works on a local list, so a scene retired by code that runs during the removal lands in the
    // emptied member and waits for the next drop, without disturbing this loop.
    leaving.swap(retiredScenes_);
    for (const RefHandle<BaseNode>& scene : leaving) {
        // The timer manager goes while the scene is certainly alive, so its pointer to it can be
        // cleared.
        if (SceneNode* asSceneNode = asScene(scene.get())) removeSceneTimer(asSceneNode);
        (void)removeChild(scene.get());
    }
    // The last references go here, after every scene has left.
    leaving.clear();
    // Letting go of the references may have ended a scene's life, so entries whose weak reference
    // now reads null are released as well.
    purgeDeadSceneTimers();
}

// ---- Transition records ----

void SceneManager::appendRecord(SceneNode* from, NameId fromState, SceneNode* to, NameId toState, bool keep,
                                bool overlay, TransitionRecord::Half half) {
    // Dead halves are cleared out on each append, which keeps the list short. It may also reorder
    // the records, so an index found earlier must not be used after this call.
    purgeDeadRecords();
    TransitionRecord record;
    record.from = from;
    record.fromState = fromState;
    record.to = to;
    record.toState = toState;
    record.keep = keep;
    record.overlay = overlay;
    record.half = half;
    transitions_.push_back(record);
}

// Matches a scene on either side, whichever half the record stands for. After navigate(A, B) the
// ToHalf record comes first, so asking for A returns B's half; use findHalf to get the half a
// scene plays itself.
s32 SceneManager::findRecord(const SceneNode* scene) const {
    if (!scene) return -1;
    for (u32 i = 0; i < transitions_.size(); ++i) {
        const TransitionRecord& record = transitions_[i];
        if (record.isLive() && (record.from.get() == scene || record.to.get() == scene)) return static_cast<s32>(i);
    }
    return -1;
}

s32 SceneManager::findHalf(const SceneNode* scene, TransitionRecord::Half half) const {
    for (u32 i = 0; i < transitions_.size(); ++i) {
        const TransitionRecord& record = transitions_[i];
        // The scene whose children's states must finish to end this half: the leaving one for
        // FromHalf, the entering one for ToHalf.
        const BaseNode* player = half == TransitionRecord::FromHalf ? record.from.get() : record.to.get();
        if (record.half == half && player == scene && record.isLive()) return static_cast<s32>(i);
    }
    return -1;
}

void SceneManager::purgeDeadRecords() {
    // Going down from the end matters because removeRecordAt fills the gap with the last record,
    // and that one has already been found live.
    for (u32 i = transitions_.size(); i-- > 0;) {
        if (!transitions_[i].isLive()) removeRecordAt(i);
    }
}

// The index must be valid. The last record is moved into the gap, so order is not kept: removing
// index 0 from R0, R1, R2 leaves R2, R1.
void SceneManager::removeRecordAt(u32 index) {
    const u32 last = transitions_.size() - 1;
    if (index != last) transitions_[index] = transitions_[last];
    transitions_.erase(last);
}

// True for both scenes until every half naming them has ended, so a scene that has finished its
// own states still counts while the other one plays.
bool SceneManager::isInTransition(const SceneNode* scene) const { return findRecord(scene) >= 0; }

// Null when no scene was made active and also when the active one has died, as the reference is
// weak.
SceneNode* SceneManager::getActiveScene() const { return static_cast<SceneNode*>(activeScene_.get()); }

void SceneManager::offer(SceneNode* scene, CEvent* event, bool upwardsElseDown) {
    if (scene->handleEvent(event)) return;
    if (upwardsElseDown) {
        (void)scene->routeToParent(RouteMode::SelfThenUp, event);
    } else {
        (void)scene->routeToChildren(RouteMode::SelfThenChildren, event);
    }
}

// ---- Navigation ----

bool SceneManager::setRootScene(SceneNode* scene, NameId toState) {
    // A null scene passes both checks: the call then retires every child and leaves the manager
    // with no active scene.
    if (scene && isInTransition(scene)) return false;
    // Every scene held now is retired below and dropped at the next
    // delivery: one of them given again would go with them and leave the
    // manager empty.
    if (scene && hasChild(scene)) {
        getLogger()->write(u"Refused to set a scene the scene manager already holds as its root scene: " +
                               fromUtf8(scene->getName().str().c_str()),
                           2);
        return false;
    }
    if (toState.empty()) toState = navStates().navTo;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    // Held by handle until the end, since handlers of the leaving scenes run before addChild gives
    // the manager its hold on the new one.
    RefHandle<SceneNode> entering = RefHandle<SceneNode>::share(scene);
    // Iterates over a copy, because the handlers called in the loop may add or remove children.
    for (const RefHandle<BaseNode>& child : snapshotChildren()) {
        retireScene(child.get());
        // A child that is not a scene is retired too, but gets no navigation events.
        if (SceneNode* leaving = asScene(child.get())) {
            RefHandle<CEvent> navigation = makeRef<CEventSceneNavigation>(leaving, nullptr, true);
            (void)leaving->handleEvent(navigation.get());
            RefHandle<CEvent> started = makeRef<CEventSceneNavigationStarted>(leaving, nullptr, true);
            (void)leaving->handleEvent(started.get());
        }
    }
    // Running halves are dropped without being finished. A state that ends later finds no record
    // in onTransitionStepFinished and has no effect there.
    transitions_.clear();
    activeScene_ = nullptr;
    if (!scene) return true;

    // Attached before any event is sent, so the scene's handlers already find their timer manager.
    attachSceneTimer(scene);
    addChild(scene);
    scene->setSceneManager(this, scene);
    // Focus stays off during the entering states; onTransitionStepFinished gives it once they are
    // done.
    scene->setFocus(false);
    RefHandle<CEvent> attached = makeRef<CEventSceneAttached>(this);
    offer(scene, attached.get(), false);
    RefHandle<CEvent> navigation = makeRef<CEventSceneNavigation>(nullptr, scene, true);
    (void)scene->handleEvent(navigation.get());
    RefHandle<CEvent> started = makeRef<CEventSceneNavigationStarted>(nullptr, scene, true);
    offer(scene, started.get(), true);
    activeScene_ = scene;
    // Recorded before the states are set: should they finish within that call, the handler must
    // already find the record.
    appendRecord(nullptr, NameId(), scene, toState, true, false, TransitionRecord::ToHalf);
    scene->setChildrenState(toState, nullptr, 1);
    return true;
}

bool SceneManager::navigate(SceneNode* from, SceneNode* to, NameId fromState, NameId toState, bool overlay) {
    // Only the entering scene must be idle. A leaving scene that still plays is cut short below,
    // unlike in back(), which refuses it.
    if (!to || isInTransition(to)) return false;
    if (fromState.empty()) fromState = navStates().navFrom;
    if (toState.empty()) toState = navStates().navTo;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    RefHandle<SceneNode> leaving = RefHandle<SceneNode>::share(from);
    RefHandle<SceneNode> entering = RefHandle<SceneNode>::share(to);

    if (from && isInTransition(from)) {
        // Cut short whatever `from` still plays, and the scene it is being
        // entered from; finishing may end the halves and remove records.
        std::vector<TransitionRecord> running;
        // The matching records are copied first, because finishing a state can remove records and
        // move others to new indices.
        for (const TransitionRecord& record : transitions_) {
            if (record.from.get() == from || record.to.get() == from) running.push_back(record);
        }
        for (const TransitionRecord& record : running) {
            // The scene may be leaving in one record and entering in another, so each record
            // decides which of its state names is finished.
            if (record.from.get() == from) {
                from->finishStateOnChildren(record.fromState);
            } else {
                from->finishStateOnChildren(record.toState);
                // Null when the scene was entered from nowhere, as a root scene is, or when the
                // earlier scene has died.
                if (SceneNode* earlier = static_cast<SceneNode*>(record.from.get())) {
                    RefHandle<SceneNode> keepEarlier = RefHandle<SceneNode>::share(earlier);
                    earlier->finishStateOnChildren(record.fromState);
                }
            }
        }
    }

    // The same two event objects go to both scenes, the leaving one first.
    RefHandle<CEvent> navigation = makeRef<CEventSceneNavigation>(from, to, true);
    RefHandle<CEvent> started = makeRef<CEventSceneNavigationStarted>(from, to, true);
    if (from) {
        from->setFocus(false);
        (void)from->handleEvent(navigation.get());
        offer(from, started.get(), true);
    }

    attachSceneTimer(to);
    // This link is what back() later follows; a null `from` starts a new chain.
    to->setPreviousScene(from);
    // The new scene joins the parent of the one it leaves, which need not be this manager; with no
    // such parent it becomes a direct child here.
    BaseNode* parent = from && from->getParent() ? from->getParent() : this;
    if (from && from->getParent()) {
        parent->insertChild(to, from);
    } else {
        addChild(to);
    }
    to->setFocus(false);
    to->setSceneManager(this, to);

    RefHandle<CEvent> attached = makeRef<CEventSceneAttached>(this);
    offer(to, attached.get(), false);
    (void)to->handleEvent(navigation.get());
    offer(to, started.get(), true);

    // A navigation without a leaving scene does not change which scene is active.
    if (from) activeScene_ = to;
    // Both records are in place before either scene's states start, so whichever half finishes
    // first finds its own. Without a leaving scene there is only the entering half.
    appendRecord(from, fromState, to, toState, true, overlay, TransitionRecord::ToHalf);
    if (from) appendRecord(from, fromState, to, toState, true, overlay, TransitionRecord::FromHalf);
    if (from) from->setChildrenState(fromState, nullptr, 1);
    to->setChildrenState(toState, nullptr, 1);
    return true;
}

bool SceneManager::back(SceneNode* from, SceneNode* to, NameId fromState, NameId toState) {
    if (!from || !to || isInTransition(from) || isInTransition(to)) return false;
    // `to` must be on from's previous-scene chain; the chain is bounded by
    // the scenes there are, so a loop in it cannot hold the walk.
    std::vector<SceneNode*> between;
    // With C reached from B and B from A, back(C, A) collects B and stops at A. A chain that ends
    // or loops without meeting `to` leaves step different from it, and the call fails before
    // anything was changed.
    const u32 limit = children_.size() + 1;
    SceneNode* step = from->getPreviousScene();
    for (u32 n = 0; step && step != to && n < limit; ++n) {
        between.push_back(step);
        step = step->getPreviousScene();
    }
    if (step != to) return false;
    if (fromState.empty()) fromState = navStates().navBackFrom;
    if (toState.empty()) toState = navStates().navBackTo;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    RefHandle<SceneNode> leaving = RefHandle<SceneNode>::share(from);
    RefHandle<SceneNode> entering = RefHandle<SceneNode>::share(to);

    // Scenes jumped over play no leaving states; they go at the next drop of retired scenes.
    for (SceneNode* skipped : between) retireScene(skipped);
    // Shortens the chain so that it no longer runs through the scenes just retired.
    from->setPreviousScene(to);
    from->setFocus(false);
    to->setFocus(false);
    // Undoes what the end of a forward navigation did to this scene: onTransitionStepFinished
    // hides it and stops its timers.
    to->setVisible(true);
    if (CTimerManager* timers = to->getTimerManager()) timers->setRunning(true);

    // Closing a message box sends no navigation events and plays no entering states on the scene
    // below, so only the box's own half is recorded below.
    const bool isBox = from->isKindOf(NodeTypeId::MessageBox);
    if (!isBox) {
        RefHandle<CEvent> navigation = makeRef<CEventSceneNavigation>(from, to, false);
        (void)from->handleEvent(navigation.get());
        (void)to->handleEvent(navigation.get());
        RefHandle<CEvent> started = makeRef<CEventSceneNavigationStarted>(from, to, false);
        offer(from, started.get(), true);
        offer(to, started.get(), true);
    }
    activeScene_ = to;
    // Keep is false here, which makes onTransitionStepFinished retire the leaving scene when its
    // states end. The record also names `to`, so that scene counts as in transition until then,
    // even under a closing box.
    appendRecord(from, fromState, to, toState, false, false, TransitionRecord::FromHalf);
    if (!isBox) appendRecord(from, fromState, to, toState, false, false, TransitionRecord::ToHalf);
    from->setChildrenState(fromState, nullptr, 1);
    if (!isBox) to->setChildrenState(toState, nullptr, 1);
    return true;
}

SceneNode* SceneManager::showMessageBox(SceneNode* over, NameId templateName, const array<stringw>& buttonLabels,
                                        const stringw& title, const stringw& body) {
    // Every refusal comes before the first change, so a null result leaves the scene below with
    // its focus and the manager as it was.
    if (!over || isInTransition(over) || !templateCollection_) return nullptr;
    BaseNode* found = templateCollection_->findTemplate(templateName);
    if (!found) return nullptr;
    const MessageBoxHooks& hooks = messageBoxHooks();
    if (!hooks.create) {
        getLogger()->writeString("No message box class is registered; the box is not shown", 2);
        return nullptr;
    }
    RefHandle<SceneNode> box = hooks.create(ResourceKey(nullptr, stringw()));
    // Something of another kind is refused; the local handle gives up its reference on return.
    if (!box || !box->isKindOf(NodeTypeId::MessageBox)) return nullptr;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    RefHandle<SceneNode> below = RefHandle<SceneNode>::share(over);
    RefHandle<BaseNode> boxTemplate = RefHandle<BaseNode>::share(found);

    // Must precede the centring below, which reads the box's bounds.
    box->setBounds(boxTemplate->getBounds());
    box->setTemplateName(templateName);
    // The text hooks are optional one by one; a missing one leaves that part of the box as
    // created.
    if (hooks.setButtonTexts) hooks.setButtonTexts(*box, buttonLabels);
    if (hooks.setTitleText) hooks.setTitleText(*box, title);
    if (hooks.setBodyText) hooks.setBodyText(*box, body);

    const vector3d& overPosition = over->getPosition();
    const vector3d& overBounds = over->getBounds();
    const vector3d& boxBounds = box->getBounds();
    // For a scene at X 100 that is 800 wide and a box 300 wide, X becomes 100 + (800 - 300) * 0.5
    // = 350. A box wider than the scene gets a negative offset and is still centred: with a scene
    // 200 wide, X is 50.
    box->setPosition(vector3d(overPosition.X + (overBounds.X - boxBounds.X) * 0.5f,
                              overPosition.Y + (overBounds.Y - boxBounds.Y) * 0.5f, overPosition.Z));

    over->setFocus(false);
    attachSceneTimer(box.get());
    // Lets back() find the scene below when the box closes.
    box->setPreviousScene(over);
    if (over->getParent()) {
        over->getParent()->insertChild(box.get(), over);
    } else {
        addChild(box.get());
    }
    box->setFocus(false);
    box->setSceneManager(this, box.get());
    RefHandle<CEvent> attached = makeRef<CEventSceneAttached>(this);
    offer(box.get(), attached.get(), false);
    activeScene_ = box.get();
    // Only an entering half: the scene below plays no leaving state, so its state name is empty.
    // The record still names that scene, which therefore cannot navigate back or open a second box
    // until this one has entered.
    appendRecord(over, NameId(), box.get(), navStates().navTo, true, true, TransitionRecord::ToHalf);
    box->setChildrenState(navStates().navTo, nullptr, 1);
    // The parent holds the box from here on.
    return box.get();
}

bool SceneManager::onTransitionStepFinished(CEventSceneChildrenStateFinished* event) {
    // The event is ignored unless it comes from a scene of this manager, that scene is in a
    // record, and the finished state is the one the record waits for. Other state changes on a
    // scene's children end nothing.
    SceneNode* scene = asScene(event->node);
    if (!scene || scene->getSceneManager() != this) return false;
    const s32 index = findRecord(scene);
    if (index < 0) return false;
    // A copy, since the removal below may move another record into this place while its fields are
    // still needed.
    const TransitionRecord record = transitions_[static_cast<u32>(index)];
    const bool fromHalf = record.from.get() == scene;
    if (event->name != (fromHalf ? record.fromState : record.toState)) return false;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    RefHandle<SceneNode> keepScene = RefHandle<SceneNode>::share(scene);
    // The record of the half the scene played goes; a record of the other
    // half may still name it.
    const s32 played = findHalf(scene, fromHalf ? TransitionRecord::FromHalf : TransitionRecord::ToHalf);
    removeRecordAt(static_cast<u32>(played >= 0 ? played : index));
    SceneNode* from = static_cast<SceneNode*>(record.from.get());
    SceneNode* to = static_cast<SceneNode*>(record.to.get());

    if (!fromHalf) {
        RefHandle<CEvent> finished = makeRef<CEventSceneNavigationFinished>(from, to, record.keep, record.overlay);
        // Queued, not sent at once, so its handlers run from the delivery loop and not inside this
        // one.
        queueEvent(scene, RouteMode::SelfThenUp, finished.get());
        scene->setFocus(true);
        // Posts a mouse move at the current cursor position, so the new scene learns where the
        // pointer is without the player moving it. It goes to the scene directly and so does not
        // pass the input check in routeToChildren.
        if (device_ && device_->getCursorControl()) {
            const IntPoint cursor = device_->getCursorControl()->getPosition();
            RefHandle<CEvent> move = makeRef<CEventInputMouseMove>(cursor.x, cursor.y);
            queueEvent(scene, RouteMode::ChildrenThenSelf, move.get());
        }
        return false;
    }

    if (scene->isKindOf(NodeTypeId::MessageBox)) {
        const MessageBoxHooks& hooks = messageBoxHooks();
        // Without the hooks the result is 0 and the closing is reported.
        const u32 result = hooks.getResult ? hooks.getResult(*scene) : 0;
        const bool reports = !hooks.reportsResult || hooks.reportsResult(*scene);
        if (to && reports) {
            RefHandle<CEvent> closed = makeRef<CEventSceneMessageBoxClosed>(result);
            // Goes to the scene below alone and is not passed on. A box closing over a scene that
            // has died reports to nobody.
            queueEvent(to, RouteMode::Self, closed.get());
        }
    } else {
        RefHandle<CEvent> finished = makeRef<CEventSceneNavigationFinished>(from, to, record.keep, record.overlay);
        queueEvent(scene, RouteMode::SelfThenUp, finished.get());
    }
    // Set to false by back() only: the scene has left for good. A kept scene stays a child so that
    // it can be returned to.
    if (!record.keep) {
        retireScene(scene);
    } else if (record.overlay) {
        // Under an overlay the scene stays in sight, and its timers are left running.
        scene->setVisible(true);
    } else {
        // Hides the whole previous-scene chain, since overlays leave earlier scenes visible: with
        // B laid over A, going on from B to C must hide A too. The bound ends the walk if the
        // chain loops.
        const u32 limit = children_.size() + 1;
        SceneNode* hidden = scene;
        for (u32 n = 0; hidden && n < limit; ++n) {
            hidden->setVisible(false);
            if (CTimerManager* timers = hidden->getTimerManager()) timers->setRunning(false);
            hidden = hidden->getPreviousScene();
        }
    }
    return false;
}

// ---- Drawing ----

void SceneManager::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    // Brings the node up to date before its depth is read. A manager inside another list is a
    // single item at that depth; its own scenes are collected when render is called on it.
    updateIfDirty();
    list.push_back(RenderItem{this, 0, getWorldDepth()});
}

void SceneManager::clearRenderList() {
    // Emptied from the end, so the storage stays for the next frame.
    while (!renderList_.empty()) renderList_.erase(renderList_.size() - 1);
}

void SceneManager::render(IGraphicsDriver* driver) {
    if (!driver) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    updateIfDirty();
    // A copy with references, so the two passes below see the same scenes.
    const std::vector<RefHandle<BaseNode>> scenes = snapshotChildren();
    // Message boxes are drawn after everything else, whatever depth the
    // pictures of the scenes under them have: a box the player must answer
    // is never covered.
    for (const RefHandle<BaseNode>& scene : scenes) {
        if (!scene->isKindOf(NodeTypeId::MessageBox)) scene->collectRenderItems(renderList_);
    }
    if (depthSortEnabled_ && renderList_.size() > 1) sortRenderItemsByDepth(renderList_);
    // Boxes are collected and sorted among themselves, then appended, so the depth sort above
    // cannot move one beneath a scene.
    array<RenderItem> boxItems;
    for (const RefHandle<BaseNode>& scene : scenes) {
        if (scene->isKindOf(NodeTypeId::MessageBox)) scene->collectRenderItems(boxItems);
    }
    if (depthSortEnabled_ && boxItems.size() > 1) sortRenderItemsByDepth(boxItems);
    for (const RenderItem& item : boxItems) renderList_.push_back(item);
    // Every node is held before the first is drawn, so one whose drawing releases another or
    // changes renderList_ does not upset the loop.
    std::vector<RefHandle<BaseNode>> drawn;
    drawn.reserve(renderList_.size());
    for (const RenderItem& item : renderList_) drawn.push_back(RefHandle<BaseNode>::share(item.node));
    QuadBatch* batch = driver->getQuadBatch();
    // A driver without a quad batch still draws the nodes. Otherwise the flush comes before begin,
    // so quads left over from earlier are kept out of this batch.
    if (batch) {
        batch->flush();
        batch->begin();
    }
    for (const RefHandle<BaseNode>& node : drawn) node->render(driver);
    if (batch) batch->end();
    clearRenderList();
}

// ---- Events ----

const EventMap& SceneManager::getEventMap() {
    // Built once from the base class's map plus the one handler that drives transitions to their
    // end.
    static const EventMap eventMap =
        extendEventMap(BaseNode::getEventMap(), {
                                                    {EventId::SceneChildrenStateFinished,
                                                     &eventHandler<&SceneManager::onTransitionStepFinished>},
                                                });
    return eventMap;
}

// With no parent, or one that does not accept the event, the climb ends here and the event is
// reported as taken.
bool SceneManager::routeToParent(u32 mode, CEvent* event) {
    if (parent_ && parent_->accepts(event)) return BaseNode::routeToParent(mode, event);
    return true;
}

bool SceneManager::routeToChildren(u32 mode, CEvent* event) {
    if (event->isKindOf(EventId::Input)) {
        RefHandle<SceneNode> scene = RefHandle<SceneNode>::share(getActiveScene());
        // Input is dropped while there is no active scene, while that scene is not a direct child,
        // or while it is still in a transition, so a scene cannot be operated before it has fully
        // entered.
        if (!scene || scene->getParent() != this || isInTransition(scene.get())) return false;
        // The scene's children get the input first, and the scene itself only when none of them
        // takes it.
        if (scene->routeToChildren(RouteMode::ChildrenThenSelf, event)) return true;
        return scene->handleEvent(event);
    }
    // Set when this manager sits inside another one's scene. These three kinds then stop here
    // instead of reaching its scenes, which are told of their attachment by this manager directly
    // through offer.
    if (sceneManager_) {
        const u32 id = event->typeId();
        if (id == EventId::SceneAttached || id == EventId::SceneTemplatesChanged ||
            id == EventId::SceneLanguageChanged) {
            return false;
        }
    }
    return BaseNode::routeToChildren(mode, event);
}

}  // namespace kyr
