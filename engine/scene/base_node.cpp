// The base node: tree upkeep, the transform and colour pass, state entry and
// completion counting, render-item collection with optional clipping, hit
// testing, copying and the reflected properties.
#include "engine/scene/base_node.h"

#include "engine/core/logger.h"
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/scene/node_state.h"
#include "engine/scene/scene_keys.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/quad_batch.h"

#include <cmath>

namespace kyr {

namespace {

// Pi divided by 180, so 180 degrees becomes about 3.14159 radians; the scene stores its angles in
// degrees and std::sin, std::cos and std::tan take radians.
constexpr f32 kDegreesToRadians = 0.017453292f;
// Serves twice: sceneKeys passes it to writtenBeyond for the vector keys, and getLocalMatrix uses
// it to skip rotation and scale that make no difference. A rotation of 0.0000005 degrees counts as
// none.
constexpr f32 kNeutralTolerance = 1e-6f;

constexpr const c8* kClassName = "BaseNode";

// The cast is unchecked, so the setters below may be called just with objects that really are
// BaseNodes. That holds as long as they are reached through the property table of BaseNode or of a
// class derived from it.
BaseNode& self(Reflected& object) { return static_cast<BaseNode&>(object); }

// Setters of the property table; each stores the type's zero for a value of
// another type.
void setName(Reflected& o, const RefHandle<CPropertyData>& v) { self(o).setName(propertyValueToNameId(v)); }
void setVisible(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setVisible(propertyToBool(v, kClassName, "Visible"));
}
void setPosition(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setPosition(propertyToVector3d(v, kClassName, "Position"));
}
void setRotation(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setRotation(propertyToVector3d(v, kClassName, "Rotation"));
}
void setScale(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setScale(propertyToVector3d(v, kClassName, "Scale"));
}
void setBounds(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setBounds(propertyToVector3d(v, kClassName, "Bounds"));
}
void setPivotPoint(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setPivotPoint(propertyToVector2d(v, kClassName, "PivotPoint"));
}
void setSkew(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setSkew(propertyToVector2d(v, kClassName, "Skew"));
}
void setTintColor(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setTintColor(propertyToColor(v, kClassName, "TintColor"));
}
void setDefaultState(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setDefaultState(propertyValueToNameId(v));
}
void setChildrenClipped(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setChildrenClipped(propertyToBool(v, kClassName, "ChildrenClipped"));
}
void setCanBeHit(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setCanBeHit(propertyToBool(v, kClassName, "CanBeHit"));
}
void setDebugDataVisible(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setDebugDataVisible(propertyToBool(v, kClassName, "DebugDataVisible"));
}
void setBubble(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setBubbleAnimStateEvents(propertyToBool(v, kClassName, "BubbleAnimStateEvents"));
}

// Zero degrees is answered without calling tan, so an unskewed node adds exactly 0 to its matrix.
// 45 degrees gives about 1, which shifts a point sideways by as much as it lies along the other
// axis.
f32 skewTangent(f32 degrees) { return degrees == 0.0f ? 0.0f : std::tan(degrees * kDegreesToRadians); }

// A float coordinate as a whole pixel, truncated toward zero; values beyond
// the integer range saturate (NaN reads as 0) rather than overflow.
s32 truncateToPixel(f32 v) {
    // NaN is the one value that differs from itself. It has to be caught first, because it would
    // fail both range tests below and reach the cast, which is undefined for it.
    if (!(v == v)) return 0;
    // 2147483520 is 2^31 - 128, the largest f32 below 2^31, so the limit is exact in both types
    // and the cast below stays within s32. Ordinary values just lose their fraction: 3.7 gives 3
    // and -3.7 gives -3.
    if (v >= 2147483520.0f) return 2147483520;
    if (v <= -2147483520.0f) return -2147483520;
    return static_cast<s32>(v);
}

}  // namespace

// ---- WeakNodeRef ----

void WeakNodeRef::set(BaseNode* node) {
    // The old node must forget the slot before a new one is registered; otherwise its destructor
    // would later write null over a reference that by then points to another node.
    if (node_) node_->removeWeakRef(&node_);
    node_ = nullptr;
    // Nodes of other kinds are not referenced: for them the slot stays null, the same as after
    // set(nullptr).
    if (node && node->isKindOf(NodeTypeId::Control)) node->addWeakRef(&node_);
}

// ---- Construction and teardown ----

BaseNode::BaseNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : EventReceiver(kNodeCategoryMask), Resource(key, 0), sceneManager_(sceneManager) {
    // The parent takes its own reference in insertChild and replaces the scene manager given here
    // with its own. Virtual calls made on this node on the way run BaseNode's versions, since the
    // derived part is not constructed yet.
    if (parent) parent->addChild(this);
}

BaseNode::~BaseNode() {
    // Weak references are cleared before anything else is torn down, so code that runs while
    // children and states are released finds null in them and not a node that is half gone.
    for (BaseNode** slot : weakRefs_) *slot = nullptr;
    weakRefs_.clear();
    removeAllChildren();
    clearStates();
    heldA_ = nullptr;
    heldB_ = nullptr;
}

void BaseNode::setHeldObjects(RefHandle<RefCounted> a, RefHandle<RefCounted> b) {
    heldA_ = std::move(a);
    heldB_ = std::move(b);
}

// ---- Reflection ----

const PropertyTable& BaseNode::classPropertyTable() {
    static ClassPropertyTable table;
    return buildPropertyTable(table, &Reflected::classPropertyTable, &BaseNode::declareProperties);
}

const PropertyTable& BaseNode::getPropertyTable() const { return classPropertyTable(); }

// The transform and the tint are read through their setters (they mark the
// transform or the colour for updating); the rest is read as stored.
const SceneKeyList& BaseNode::sceneKeys() {
    static const vector3d origin(0.0f, 0.0f, 0.0f);
    // The setters are written as &kyr::setName and so on because inside a member function the
    // plain name would find the BaseNode member of that name, not the free function of the
    // property table.
    static const SceneKeyList keys = {
        sceneKey<"Name", &BaseNode::name_, &kyr::setName>(),
        sceneKey<"Visible", &BaseNode::visible_, &kyr::setVisible>(true),
        sceneKey<"Position", &BaseNode::position_, &kyr::setPosition>(origin).writtenBeyond(kNeutralTolerance).readThroughSetter(),
        sceneKey<"Rotation", &BaseNode::rotation_, &kyr::setRotation>(origin).writtenBeyond(kNeutralTolerance).readThroughSetter(),
        sceneKey<"Scale", &BaseNode::scale_, &kyr::setScale>(vector3d(1.0f, 1.0f, 1.0f))
            .writtenBeyond(kNeutralTolerance)
            .readThroughSetter(),
        sceneKey<"Bounds", &BaseNode::bounds_, &kyr::setBounds>(vector3d(100.0f, 100.0f, 0.0f))
            .writtenBeyond(kNeutralTolerance)
            .readThroughSetter(),
        sceneKey<"PivotPoint", &BaseNode::pivotPoint_, &kyr::setPivotPoint>().readThroughSetter(),
        sceneKey<"Skew", &BaseNode::skew_, &kyr::setSkew>().readThroughSetter(),
        sceneKey<"TintColor", &BaseNode::tintColor_, &kyr::setTintColor>(color(0xFFFFFFFFu)).readThroughSetter(),
        sceneKey<"NodeLayout", &BaseNode::nodeLayout_>().unreflected(),
        sceneKey<"DefaultState", &BaseNode::defaultState_, &kyr::setDefaultState>(),
        sceneKey<"ChildrenClipped", &BaseNode::childrenClipped_, &kyr::setChildrenClipped>(),
        sceneKey<"CanBeHit", &BaseNode::canBeHit_, &kyr::setCanBeHit>(true),
        // A debugging aid: written, never turned on by a file.
        sceneKey<"DebugDataVisible", &BaseNode::debugDataVisible_, &kyr::setDebugDataVisible>().notRead(),
        sceneKey<"BubbleAnimStateEvents", &BaseNode::bubbleAnimStateEvents_, &kyr::setBubble>(),
    };
    return keys;
}

void BaseNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void BaseNode::collectSceneKeyLists(array<const SceneKeyList*>& lists) const { lists.push_back(&sceneKeys()); }

const stringw& BaseNode::className() const {
    static const stringw name(u"BaseNode");
    return name;
}

const stringc& BaseNode::classNameA() const {
    static const stringc name(kClassName);
    return name;
}

void BaseNode::writeProperties(PropertySet& set) const { writeSceneKeys(*this, sceneKeys(), set); }

void BaseNode::readProperties(const PropertySet& set) { readSceneKeys(*this, sceneKeys(), set); }

// ---- Copies ----

RefHandle<Resource> BaseNode::clone() const { return cloneNode(nullptr, nullptr); }

// Without a scene manager of its own the copy takes over the source's, unlike the clone without
// arguments above, which passes null for both parent and manager.
RefHandle<BaseNode> BaseNode::clone(BaseNode* parent, BaseNode* sceneManager) const {
    return cloneNode(parent, sceneManager ? sceneManager : sceneManager_);
}

RefHandle<BaseNode> BaseNode::cloneNode(BaseNode* parent, BaseNode* sceneManager) const {
    return cloneAs<BaseNode>(parent, sceneManager);
}

void BaseNode::copyFrom(const BaseNode* source, BaseNode*) {
    if (!source || source == this) return;
    copySceneKeys(*this, sceneKeys(), *source);
    worldMatrix_ = source->worldMatrix_;
    // The tangents are derived from the skew and are not a scene key, yet getLocalMatrix reads
    // them and not skew_. Copying them keeps the copy's matrix right before its first
    // updateIfDirty.
    skewTangents_[0] = source->skewTangents_[0];
    skewTangents_[1] = source->skewTangents_[1];
    writtenToFiles_ = source->writtenToFiles_;
    copyChildrenAndStates(source);
}

void BaseNode::copyChildrenAndStates(const BaseNode* source) {
    if (!source || source == this) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    // Each copy is given this node as its parent and its returned handle is thrown away, so the
    // tree's reference is what keeps it alive. The loop runs over a snapshot because joining the
    // tree can run handlers that change the source's children.
    for (const RefHandle<BaseNode>& child : source->snapshotChildren()) {
        if (child->isTemplateRoot_) continue;
        (void)child->cloneNode(this, sceneManager_);
    }
    std::vector<RefHandle<NodeState>> sourceStates;
    for (auto it = source->states_.getIterator(); !it.atEnd(); ++it) {
        sourceStates.push_back(RefHandle<NodeState>::share(it.getValue()));
    }
    // addState takes its own reference, so the copy outlives the handle in this loop. If the node
    // already has a state of that name, addState refuses the new one and the handle releases it.
    for (const RefHandle<NodeState>& state : sourceStates) {
        RefHandle<NodeState> copy = state->clone();
        if (copy) addState(copy.get());
    }
    // The default state can start only now, once the states have been copied. If the node joined
    // its parent earlier, its states were not there yet and setState could find nothing. The
    // current state is stopped first, so that two do not run at once.
    if (!defaultState_.empty()) {
        if (RefHandle<NodeState> current = RefHandle<NodeState>::share(currentState_)) {
            current->stop(false);
        }
        currentState_ = nullptr;
        setState(defaultState_, nullptr, NameId());
    }
}

// ---- Tree ----

bool BaseNode::hasChild(const BaseNode* node) const {
    for (BaseNode* child : children_) {
        if (child == node) return true;
    }
    return false;
}

// Starts at the node's parent, so a node is not its own ancestor; null gives false. insertChild
// uses it to refuse loops in the tree.
bool BaseNode::isAncestorOf(const BaseNode* node) const {
    for (const BaseNode* p = node ? node->parent_ : nullptr; p; p = p->parent_) {
        if (p == this) return true;
    }
    return false;
}

// Holds a reference to each child, so a caller can go on through the list while handlers remove or
// release children. Callers that care whether a child still belongs here compare its parent_ when
// its turn comes.
std::vector<RefHandle<BaseNode>> BaseNode::snapshotChildren() const {
    std::vector<RefHandle<BaseNode>> held;
    held.reserve(children_.size());
    for (BaseNode* child : children_) held.push_back(RefHandle<BaseNode>::share(child));
    return held;
}

// Also moves a child that is already here to the end. If it was the last one, it is itself the
// "after" node; insertChild takes it out before searching, does not find it, and falls back to the
// end of the list.
void BaseNode::addChild(BaseNode* child) { insertChild(child, children_.empty() ? nullptr : children_[children_.size() - 1]); }

void BaseNode::insertChild(BaseNode* child, BaseNode* after) {
    // Adding a node below itself or below one of its own descendants would close a loop, and the
    // recursive passes over the tree would not end.
    if (!child || child == this || child->isAncestorOf(this)) return;
    // Entering the scene below runs default states, whose handlers may
    // release this node.
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    // The child holds its own reference from here on: leaving the old parent
    // must not destroy it.
    RefHandle<BaseNode> held = RefHandle<BaseNode>::share(child);
    if (child->parent_) (void)child->parent_->removeChild(child);
    if (child->isTemplateRoot_) {
        // The control that marked it keeps this reference as its own.
        child->grab();
    } else {
        // Starts as the end of the list, which is where the child goes when "after" is not among
        // the children. A null "after" means the front.
        u32 index = children_.size();
        if (!after) {
            index = 0;
        } else {
            for (u32 i = 0; i < children_.size(); ++i) {
                if (children_[i] == after) {
                    index = i + 1;
                    break;
                }
            }
        }
        // detach hands the handle's reference to the list. children_ holds plain pointers that
        // each own one reference, given back by removeChild or removeAllChildren.
        children_.insert(held.detach(), index);
    }
    // Set before the child enters the scene, because its default state may start there and report
    // to parent_ at once.
    child->parent_ = this;
    child->setSceneManager(sceneManager_, scene_);
}

bool BaseNode::removeChild(BaseNode* child) {
    if (!child) return false;
    for (u32 i = 0; i < children_.size(); ++i) {
        if (children_[i] != child) continue;
        // Taken out of the list first, so that whatever the child does while
        // it leaves its scene finds the tree already without it.
        children_.erase(i);
        // Takes over the reference the list owned and releases it on return. A caller that still
        // needs the child afterwards must hold a reference of its own, as setParent does.
        RefHandle<BaseNode> released = RefHandle<BaseNode>::adopt(child);
        child->parent_ = nullptr;
        child->setSceneManager(nullptr, nullptr);
        return true;
    }
    return false;
}

void BaseNode::removeAllChildren() {
    // All children are unlinked before the first is dropped, so a destructor that runs here finds
    // neither this node nor its siblings through the tree. Unlike removeChild this does not go
    // through setSceneManager; the scene pointers are just cleared down the branch, which suits
    // the call from the destructor.
    array<BaseNode*> leaving = children_;
    children_.clear();
    for (BaseNode* child : leaving) {
        child->parent_ = nullptr;
        child->forgetSceneBelow();
    }
    for (BaseNode* child : leaving) child->drop();
}

void BaseNode::forgetSceneBelow() {
    sceneManager_ = nullptr;
    scene_ = nullptr;
    for (BaseNode* child : children_) child->forgetSceneBelow();
}

void BaseNode::setParent(BaseNode* newParent) {
    // The old parent may own the last reference, and removeChild would then destroy this node
    // before it reaches the new parent.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (newParent == parent_ && newParent) {
        // The same parent again means moving to the end of its children.
        newParent->addChild(this);
        return;
    }
    if (parent_) (void)parent_->removeChild(this);
    if (newParent) newParent->addChild(this);
}

// Tests all direct children before going deeper, then searches one child's branch after the other.
// Depth 1 looks at direct children alone, 2 at grandchildren too; 0 and -1 search without limit,
// and anything below -1 behaves like 1.
BaseNode* BaseNode::findChild(NameId name, s32 depth) const {
    for (BaseNode* child : children_) {
        if (child->name_ == name) return child;
    }
    if (depth == 1 || depth < -1) return nullptr;
    const s32 next = depth <= 0 ? -1 : depth - 1;
    for (BaseNode* child : children_) {
        if (BaseNode* found = child->findChild(name, next)) return found;
    }
    return nullptr;
}

// ---- Scene ----

void BaseNode::setSceneManager(BaseNode* sceneManager, BaseNode* scene) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    sceneManager_ = sceneManager;
    scene_ = scene;
    // A node enters its own default state before its children get the scene. With a null scene, as
    // when removeChild calls this, no state is entered and the pointers are just cleared down the
    // branch.
    if (scene) enterDefaultState();
    for (const RefHandle<BaseNode>& child : snapshotChildren()) {
        // A child that left while an earlier one entered its state is no
        // longer this node's business.
        if (child->parent_ != this) continue;
        child->setSceneManager(sceneManager_, scene_);
    }
}

// Empty at this level. The post functions below call it on sceneManager_, so whether an event is
// really queued depends on the class of that node.
void BaseNode::queueEvent(EventReceiver*, u32, CEvent*) {}

void BaseNode::postEvent(EventReceiver* receiver, u32 mode, CEvent* event) {
    if (!sceneManager_ || !receiver || !event || !receiver->accepts(event)) return;
    sceneManager_->queueEvent(receiver, mode, event);
}

void BaseNode::postEventToParent(u32 mode, CEvent* event) {
    if (!sceneManager_ || !parent_ || !event || !parent_->accepts(event)) return;
    sceneManager_->queueEvent(parent_, mode, event);
}

void BaseNode::postEventToChildren(u32 mode, CEvent* event) {
    if (!sceneManager_ || !event) return;
    // Runs from the last child to the first, the same order in which routeToChildren delivers.
    for (u32 i = children_.size(); i-- > 0;) {
        if (children_[i]->accepts(event)) sceneManager_->queueEvent(children_[i], mode, event);
    }
}

// ---- Events ----

const EventMap& BaseNode::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        EventReceiver::getEventMap(),
        {
            {EventId::SceneAttached, &eventHandler<&BaseNode::onSceneAttached>},
            {EventId::SceneTemplatesChanged, &eventHandler<&BaseNode::onTemplatesChanged>},
            {EventId::SceneLanguageChanged, &eventHandler<&BaseNode::onLanguageChanged>},
            {EventId::Scene74, &eventHandler<&BaseNode::on74>},
            {EventId::SceneAnimatorFinished, &eventHandler<&BaseNode::onAnimatorFinished>},
            {EventId::SceneNodeStateStarted, &eventHandler<&BaseNode::onStateStarted>},
            {EventId::SceneNodeStateEnded, &eventHandler<&BaseNode::onStateEnded>},
            {EventId::SceneNodeStateFinished, &eventHandler<&BaseNode::onChildStateFinished>},
            {EventId::SceneChildrenStateFinished, &eventHandler<&BaseNode::onChildrenStateFinished>},
        });
    return eventMap;
}

bool BaseNode::routeToParent(u32 mode, CEvent* event) { return routeToRelative(parent_, mode, event); }

bool BaseNode::routeToChildren(u32 mode, CEvent* event) {
    // The predicate is handed along so that a child can be tested against its present parent: one
    // that an earlier handler moved elsewhere no longer belongs to this delivery.
    return routeToEachFromLast(children_, mode, event, [this](EventReceiver* child) {
        return static_cast<BaseNode*>(child)->parent_ == this;
    });
}

// Turns the end of the current state into a "finished" report to the parent and then starts the
// follower state, if there is one. The event itself is left unhandled.
bool BaseNode::onStateEnded(CEventSceneNodeStateEnded* event) {
    if (!event->state || event->state != currentState_) return false;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // Held separately because a handler may detach this node and clear parent_, while the bubbling
    // below still has to start from the old parent.
    RefHandle<BaseNode> parent = RefHandle<BaseNode>::share(parent_);
    RefHandle<CEvent> finished = makeRef<CEventSceneNodeStateFinished>(this, event->name);
    const bool parentHandled = routeToParent(RouteMode::Self, finished.get());
    // The parent has just heard the report itself, so bubbling goes on from the parent's own
    // parent upwards.
    if (bubbleAnimStateEvents_ && parent) (void)parent->routeToParent(RouteMode::SelfThenUp, finished.get());
    // A node that its parent let go of while hearing the report has no one
    // left to play its next state for. (Deliveries hold the node too, so the
    // reference count cannot tell.)
    const bool stillOwned = !parent || parent_ != nullptr;
    // The state that ended must still be the node's own for its follower to
    // make sense: handlers may have cleared or replaced it meanwhile.
    NodeState* state = event->state;
    if (stillOwned && !parentHandled && !event->interrupted && state->getTarget() == this &&
        !state->getNextState().empty()) {
        // The counter is above zero only while setState is still running inside this function, so
        // it counts states that end the moment they start. Two such states that name each other as
        // next would recurse until the stack ran out. A state that ends later, from a timer,
        // begins again at 0.
        if (immediateStateChain_ >= kMaxImmediateStateChain) {
            getLogger()->writeString(stringc("Node state chain does not settle; stopped before \"") +
                                         state->getNextState().str() + "\"",
                                     2);
        } else {
            ++immediateStateChain_;
            setState(state->getNextState(), nullptr, NameId());
            --immediateStateChain_;
        }
    }
    return false;
}

bool BaseNode::onChildStateFinished(CEventSceneNodeStateFinished* event) {
    BaseNode* node = event->node;
    // A control's template root counts too: it reports as one of the children.
    if (!node || node->parent_ != this) return false;
    // setChildrenState stored how many reports to expect under this name. With three children the
    // count goes 3, 2, 1, 0, and the last report triggers the joint one. Reports for a name that
    // was not asked for, or whose count is already 0, are ignored.
    auto it = pendingChildren_.find(event->name);
    if (it.atEnd() || it.getValue() == 0) return false;
    if (--it.getValue() == 0) reportChildrenStateFinished(event->name);
    return false;
}

void BaseNode::reportChildrenStateFinished(NameId name) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    RefHandle<CEvent> finished = makeRef<CEventSceneChildrenStateFinished>(this, name);
    // The node's own handlers come first; the parent hears of it just when none of them handled
    // the event.
    if (!handleEvent(finished.get())) {
        (void)routeToParent(bubbleAnimStateEvents_ ? RouteMode::SelfThenUp : RouteMode::Self, finished.get());
    }
}

void BaseNode::reportStateMissing(NameId name) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    const u32 mode = bubbleAnimStateEvents_ ? RouteMode::SelfThenUp : RouteMode::Self;
    RefHandle<CEvent> missing = makeRef<CEventSceneNodeStateMissing>(this, name);
    (void)routeToParent(mode, missing.get());
    // "Finished" follows "missing" so that a parent counting its children does not wait for a
    // state this one lacks.
    RefHandle<CEvent> finished = makeRef<CEventSceneNodeStateFinished>(this, name);
    (void)routeToParent(mode, finished.get());
}

void BaseNode::reportChildrenStateAtOnce(NameId name) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    RefHandle<CEvent> started = makeRef<CEventSceneChildrenStateStarted>(this, name);
    (void)handleEvent(started.get());
    RefHandle<CEvent> finished = makeRef<CEventSceneChildrenStateFinished>(this, name);
    (void)handleEvent(finished.get());
}

// ---- States ----

NodeState* BaseNode::getState(NameId name) const {
    auto it = states_.find(name);
    return it.atEnd() ? nullptr : it.getValue();
}

void BaseNode::addState(NodeState* state) {
    if (!state) return;
    // The first state of a name wins; a second is ignored, and no reference to it is taken.
    if (!states_.insert(state->getNameId(), state).inserted) return;
    state->grab();
    state->setTarget(this);
}

void BaseNode::clearStates() {
    if (states_.empty()) {
        currentState_ = nullptr;
        return;
    }
    // The map is emptied before any state is released, so a handler or destructor that looks up a
    // state meanwhile finds none rather than one about to go.
    map<NameId, NodeState*> leaving = states_;
    states_.clear();
    currentState_ = nullptr;
    for (auto it = leaving.getIterator(); !it.atEnd(); ++it) {
        NodeState* state = it.getValue();
        // Someone else may still hold the state (an event on its way): it
        // must neither run on nor reach this node again.
        state->detachFromTarget();
        state->drop();
    }
}

u32 BaseNode::getPendingChildren(NameId name) const {
    auto it = pendingChildren_.find(name);
    return it.atEnd() ? 0 : it.getValue();
}

// Switches to the named state, or to the one the fallback offers in its place. Reports keep the
// name first asked for: if "hover" is missing and the fallback answers "normal", "normal" starts
// but is reported as "hover", the name a waiting parent counts under. The fallback chain has to
// end in a state the node has or in an empty name.
void BaseNode::setState(NameId name, StateFallback fallback, NameId reportName) {
    if (name.empty()) return;
    if (reportName.empty()) reportName = name;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    if (RefHandle<NodeState> state = RefHandle<NodeState>::share(getState(name))) {
        if (RefHandle<NodeState> current = RefHandle<NodeState>::share(currentState_)) current->stop(false);
        // Cleared before the new state is set, so an early return below leaves no pointer to a
        // state that is no longer running for this node.
        currentState_ = nullptr;
        // Stopping reports to handlers, which may have taken the state away.
        if (state->getTarget() != this) return;
        currentState_ = state.get();
        // Without a scene there is no timer manager to give, and the state is started with null.
        state->start(scene_ ? scene_->getStateTimerManager() : nullptr, reportName);
        return;
    }
    if (fallback) {
        const NameId other = fallback(name);
        if (!other.empty()) {
            setState(other, fallback, reportName);
            return;
        }
    }
    reportStateMissing(reportName);
}

void BaseNode::setChildrenState(NameId name, StateFallback fallback, s32 depth) {
    if (children_.empty()) {
        reportChildrenStateAtOnce(name);
        return;
    }
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    RefHandle<CEvent> started = makeRef<CEventSceneChildrenStateStarted>(this, name);
    (void)handleEvent(started.get());
    const std::vector<RefHandle<BaseNode>> children = snapshotChildren();
    // The count must be in place before any child starts. A child without the state reports
    // "finished" from within setState, and onChildStateFinished would ignore that report if no
    // count existed yet.
    pendingChildren_[name] = static_cast<u32>(children.size());
    for (const RefHandle<BaseNode>& child : children) {
        if (child->parent_ == this) child->setState(name, fallback, NameId());
    }
    // The depth works as in findChild: 1 stops at the direct children, 3 passes 2 and then 1 down,
    // and 0 or -1 goes on to the leaves. Each level keeps its own count of its own children.
    if (depth == 1 || depth < -1) return;
    const s32 next = depth <= 0 ? -1 : depth - 1;
    for (const RefHandle<BaseNode>& child : children) {
        if (child->parent_ == this) child->setChildrenState(name, fallback, next);
    }
}

// Reaches direct children alone, and each is left without a current state.
void BaseNode::stopChildrenStates(bool jumpToEnd) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    for (const RefHandle<BaseNode>& child : snapshotChildren()) {
        if (child->parent_ != this) continue;
        if (RefHandle<NodeState> current = RefHandle<NodeState>::share(child->currentState_)) {
            current->stop(jumpToEnd);
        }
        child->currentState_ = nullptr;
    }
}

void BaseNode::stopState(NameId name, bool jumpToEnd) {
    if (RefHandle<NodeState> state = RefHandle<NodeState>::share(getState(name))) state->stop(jumpToEnd);
}

void BaseNode::stopAllStates(bool jumpToEnd) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    // Collected first, because stopping a state runs handlers that may change states_ during the
    // walk. The target test below skips states that were detached from this node in the meantime.
    std::vector<RefHandle<NodeState>> states;
    for (auto it = states_.getIterator(); !it.atEnd(); ++it) {
        states.push_back(RefHandle<NodeState>::share(it.getValue()));
    }
    for (const RefHandle<NodeState>& state : states) {
        if (state->getTarget() == this) state->stop(jumpToEnd);
    }
}

void BaseNode::enterDefaultState() {
    if (defaultState_.empty()) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    if (RefHandle<NodeState> current = RefHandle<NodeState>::share(currentState_)) current->stop(false);
    currentState_ = nullptr;
    setState(defaultState_, nullptr, NameId());
}

// ---- Weak references ----

void BaseNode::addWeakRef(BaseNode** slot) {
    if (!slot) return;
    *slot = this;
    weakRefs_.push_back(slot);
}

void BaseNode::removeWeakRef(BaseNode** slot) {
    if (!slot) return;
    // The order of the slots has no meaning, so the last one fills the gap and nothing has to be
    // shifted.
    for (u32 i = weakRefs_.size(); i-- > 0;) {
        if (weakRefs_[i] != slot) continue;
        weakRefs_[i] = weakRefs_[weakRefs_.size() - 1];
        weakRefs_.erase(weakRefs_.size() - 1);
        break;
    }
    *slot = nullptr;
}

// ---- Transform and colour ----

void BaseNode::setPosition(const vector3d& position) {
    position_ = position;
    transformDirty_ = true;
}

void BaseNode::setRotation(const vector3d& rotation) {
    rotation_ = rotation;
    transformDirty_ = true;
}

void BaseNode::setScale(const vector3d& scale) {
    scale_ = scale;
    transformDirty_ = true;
}

void BaseNode::setBounds(const vector3d& bounds) {
    bounds_ = bounds;
    transformDirty_ = true;
}

void BaseNode::setPivotPoint(const vector2d& pivot) {
    pivotPoint_ = pivot;
    transformDirty_ = true;
}

void BaseNode::setSkew(const vector2d& skew) {
    skew_ = skew;
    // Has its own flag because the tangents must be recomputed before the matrix; transformDirty_
    // alone would rebuild it from the old ones.
    skewDirty_ = true;
}

void BaseNode::setTintColor(color tint) {
    tintColor_ = tint;
    colorDirty_ = true;
}

// Builds the 2D transform from rotation about Z, scale, skew, pivot and position, in that
// dependency order. M[0] and M[1] hold where the local X axis goes, M[4] and M[5] the local Y
// axis. Untouched elements keep what the matrix4 constructor set, so this relies on it starting as
// the identity.
matrix4 BaseNode::getLocalMatrix() const {
    matrix4 m;
    f32* M = m.M;
    const f32 angle = rotation_.Z;
    if (std::fabs(angle) > kNeutralTolerance) {
        const f32 theta = angle * kDegreesToRadians;
        const f32 c = std::cos(theta);
        const f32 s = std::sin(theta);
        M[0] = c;
        M[1] = s;
        M[4] = -s;
        M[5] = c;
    }
    M[12] = position_.X;
    M[13] = position_.Y;
    M[14] = position_.Z;
    const f32 sx = scale_.X;
    const f32 sy = scale_.Y;
    if (std::fabs(sx - 1.0f) > kNeutralTolerance || std::fabs(sy - 1.0f) > kNeutralTolerance) {
        M[0] *= sx;
        M[1] *= sx;
        M[4] *= sy;
        M[5] *= sy;
    }
    // Added after scaling, so the scale does not multiply the skew.
    M[4] += skewTangents_[0];
    M[1] += skewTangents_[1];
    const f32 px = pivotPoint_.X;
    const f32 py = pivotPoint_.Y;
    // Moves the origin so that the pivot lands on the position. At position (200, 100), pivot (50,
    // 50) and scale 2, the origin becomes (100, 0), and the pivot maps to 100 + 50 * 2 = 200 and 0
    // + 50 * 2 = 100. It has to come last, since it needs the finished axes.
    if (px != 0.0f || py != 0.0f) {
        M[12] -= px * M[0] + py * M[4];
        M[13] -= px * M[1] + py * M[5];
    }
    return m;
}

// Reads the parent's world matrix as it stands, so parents must be updated before their children.
// collectRenderItems keeps that order by working from the top down.
void BaseNode::updateWorldTransform() {
    const matrix4 local = getLocalMatrix();
    if (parent_) {
        matrix2dMultiply(parent_->worldMatrix_, local, worldMatrix_);
    } else {
        worldMatrix_ = local;
    }
    // Every child is recomputed, dirty or not, since its world matrix contains this one. A child
    // with a changed skew keeps its skewDirty_ flag and is redone with fresh tangents when its own
    // updateIfDirty runs.
    for (u32 i = 0; i < children_.size(); ++i) children_[i]->updateWorldTransform();
    transformDirty_ = false;
}

void BaseNode::updateWorldColor() {
    worldColor_ = parent_ ? parent_->worldColor_.modulate(tintColor_) : tintColor_;
    for (u32 i = 0; i < children_.size(); ++i) children_[i]->updateWorldColor();
    colorDirty_ = false;
}

// The skew branch rebuilds the transform as well, which is why a plain transform change is tested
// in the else branch: both together cost one pass over the subtree.
void BaseNode::updateIfDirty() {
    if (skewDirty_) {
        skewTangents_[0] = skewTangent(skew_.X);
        skewTangents_[1] = skewTangent(skew_.Y);
        updateWorldTransform();
        skewDirty_ = false;
    } else if (transformDirty_) {
        updateWorldTransform();
    }
    if (colorDirty_) updateWorldColor();
}

// ---- Drawing and hit testing ----

void BaseNode::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    updateIfDirty();
    if (!childrenClipped_) {
        // Each child is held while it collects: a subclass may take itself
        // out of the tree meanwhile.
        for (u32 i = 0; i < children_.size(); ++i) {
            RefHandle<BaseNode> child = RefHandle<BaseNode>::share(children_[i]);
            child->collectRenderItems(list);
        }
    } else if (!children_.empty()) {
        // A clipping node enters itself in place of its children. Its render then collects and
        // draws them inside its own clip area, so they do not appear in the outer list.
        list.push_back(RenderItem{this, 0, getWorldDepth()});
    }
}

void sortRenderItemsByDepth(array<RenderItem>& items) {
    // The place in the list is noted before sorting, because the sort moves the items and the
    // order of collection could not be recovered afterwards.
    for (u32 i = 0; i < items.size(); ++i) items[i].order = i;
    items.sort();
}

void BaseNode::collectClippedItems(array<RenderItem>& items) {
    for (const RefHandle<BaseNode>& child : snapshotChildren()) child->collectRenderItems(items);
}

void BaseNode::render(IGraphicsDriver* driver) {
    if (!childrenClipped_ || !driver) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    array<RenderItem> items;
    collectClippedItems(items);
    if (sceneManager_ && sceneManager_->isDepthSortEnabled() && items.size() > 1) sortRenderItemsByDepth(items);
    if (items.empty()) return;

    const f32 w = bounds_.X;
    const f32 h = bounds_.Y;
    // All four corners are transformed because rotation or skew can make any of them the
    // outermost. The clip area is the upright box around them: a 100 by 100 node turned by 45
    // degrees clips to about 141 by 141.
    const vector2d corners[4] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, h}};
    f32 left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    for (u32 i = 0; i < 4; ++i) {
        vector2d p = corners[i];
        worldMatrix_.transformVect2D(p);
        if (i == 0 || p.X < left) left = p.X;
        if (i == 0 || p.X > right) right = p.X;
        if (i == 0 || p.Y < top) top = p.Y;
        if (i == 0 || p.Y > bottom) bottom = p.Y;
    }
    IntRect area{truncateToPixel(left), truncateToPixel(top), truncateToPixel(right), truncateToPixel(bottom)};

    QuadBatch* batch = driver->getQuadBatch();
    // Quads batched so far belong to the previous clip area and must be drawn before it changes.
    // The flush after the loop does the same for the quads of these items before the old area
    // returns.
    if (batch) batch->flush();
    const IntRect oldArea = driver->getScissorRect();
    const bool oldEnabled = driver->isScissorEnabled();
    // Cuts the area down to the one already set, so a clipping node inside another cannot draw
    // outside the outer one. With an old area of (0, 0, 800, 600), (700, 500, 900, 700) becomes
    // (700, 500, 800, 600). An area wholly outside collapses to zero size instead of turning
    // inside out. An inverted old area sets no limit.
    if (oldArea.x1 >= oldArea.x0 && oldArea.y1 >= oldArea.y0) {
        if (area.x1 > oldArea.x1) area.x1 = oldArea.x1;
        if (area.y1 > oldArea.y1) area.y1 = oldArea.y1;
        if (area.x0 < oldArea.x0) area.x0 = oldArea.x0;
        if (area.y0 < oldArea.y0) area.y0 = oldArea.y0;
        if (area.y0 > area.y1) area.y0 = area.y1;
        if (area.x0 > area.x1) area.x0 = area.x1;
    }
    driver->setScissorRect(area);
    driver->enableScissor(true);
    // The items' nodes are held for the length of the drawing.
    std::vector<RefHandle<BaseNode>> drawn;
    drawn.reserve(items.size());
    for (const RenderItem& item : items) drawn.push_back(RefHandle<BaseNode>::share(item.node));
    for (const RefHandle<BaseNode>& node : drawn) node->render(driver);
    if (batch) batch->flush();
    driver->setScissorRect(oldArea);
    driver->enableScissor(oldEnabled);
}

// Takes the point back into local coordinates, so rotated and skewed nodes are tested against
// their true shape. A matrix without an inverse, as with a scale of 0, is not hit. The edges are
// outside: in a node 100 wide, local X of 0 or 100 misses.
bool BaseNode::isPointInBounds(const vector2d& point) const {
    matrix4 inverse;
    if (!worldMatrix_.getInverse2D(inverse)) return false;
    vector2d local = point;
    inverse.transformVect2D(local);
    return local.X > 0.0f && local.X < bounds_.X && local.Y > 0.0f && local.Y < bounds_.Y;
}

// The node's own test comes first and ends the search; after that the first child in list order
// that reports a hit wins. An invisible node, or one that cannot be hit, takes its whole branch
// out of the test.
BaseNode* BaseNode::hitTest(const vector2d& point) {
    if (!visible_ || !canBeHit_) return nullptr;
    if (hitSelf(point)) return this;
    for (u32 i = 0; i < children_.size(); ++i) {
        BaseNode* child = children_[i];
        if (!child->visible_ || !child->canBeHit_) continue;
        if (BaseNode* hit = child->hitTest(point)) return hit;
    }
    return nullptr;
}

}  // namespace kyr
