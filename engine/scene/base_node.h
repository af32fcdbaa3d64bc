// The root class of every scene-graph node: a tree that owns its children, a
// 2D transform and tint combined down the tree, a set of named states, a
// source of render items and a target of hit tests, reflected through its
// property table and loadable as content.
#pragma once

#include "engine/core/array.h"
#include "engine/core/color.h"
#include "engine/core/engine_events.h"
#include "engine/core/event.h"
#include "engine/core/map.h"
#include "engine/core/matrix4.h"
#include "engine/core/name_id.h"
#include "engine/core/property_table.h"
#include "engine/core/ref_counted.h"
#include "engine/core/resource.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"
#include "engine/scene/scene_ids.h"

#include <vector>

namespace kyr {

class BaseNode;
class CTimerManager;
class IGraphicsDriver;
class NodeFactory;
class NodeState;
class PropertySet;
class SceneKeyList;
class XmlReader;
class XmlWriter;

// One entry of a render list. Items sort by depth, then order.
struct RenderItem {
    BaseNode* node = nullptr;
    u32 order = 0;  // the sort's tie-break: the item's place in tree order
    f32 depth = 0.0f;

    bool operator<(const RenderItem& other) const {
        return depth < other.depth || (depth == other.depth && order < other.order);
    }
};

// Sorts by depth; items of equal depth keep the tree order they were
// collected in (a label after its background stays above it), which the
// heap sort alone does not.
void sortRenderItemsByDepth(array<RenderItem>& items);

// A pointer to a control that turns null when the control dies. It holds no
// reference. Only controls accept it: set to any other node, it stays null.
class WeakNodeRef {
public:
    WeakNodeRef() = default;
    explicit WeakNodeRef(BaseNode* node) { set(node); }
    WeakNodeRef(const WeakNodeRef& other) { set(other.node_); }
    WeakNodeRef& operator=(const WeakNodeRef& other) {
        if (this != &other) set(other.node_);
        return *this;
    }
    WeakNodeRef& operator=(BaseNode* node) {
        set(node);
        return *this;
    }
    ~WeakNodeRef() { set(nullptr); }

    // Leaves the current node, then registers with the new one when it is a
    // control.
    void set(BaseNode* node);
    [[nodiscard]] BaseNode* get() const { return node_; }
    explicit operator bool() const { return node_ != nullptr; }

private:
    BaseNode* node_ = nullptr;
};

// Answers, for a state name a node lacks, the name to try instead (the empty
// name when there is none).
using StateFallback = NameId (*)(NameId name);

class BaseNode : public Reflected, public EventReceiver, public Resource, public PropertyExchange {
    KYR_EVENT_MAP(BaseNode, EventReceiver)
public:
    // Adds itself to parent when one is given, and then takes the parent's
    // scene manager and scene in place of sceneManager.
    BaseNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    BaseNode(const BaseNode&) = delete;
    BaseNode& operator=(const BaseNode&) = delete;

    // ---- Reflection, identity and content ----

    [[nodiscard]] const PropertyTable& getPropertyTable() const override;
    [[nodiscard]] static const PropertyTable& classPropertyTable();
    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;
    // The scene-key lists of the class and its bases (base first), for checks
    // that reach every key of a node (see scene_keys.h).
    virtual void collectSceneKeyLists(array<const SceneKeyList*>& lists) const;

    // The name scene files and log lines give the class (each node class
    // declares its own).
    static constexpr const c8* kNodeClassName = "BaseNode";
    [[nodiscard]] virtual const stringw& className() const;
    [[nodiscard]] virtual const stringc& classNameA() const;
    [[nodiscard]] virtual u32 typeId() const { return NodeTypeId::Base; }
    [[nodiscard]] virtual bool isKindOf(u32 id) const { return id == NodeTypeId::Base; }

    // A copy with no parent and no scene manager, one reference for the caller.
    [[nodiscard]] RefHandle<Resource> clone() const override;
    [[nodiscard]] u32 contentType() const override { return kContentSceneNode; }

    // A copy of the node and its subtree built from its own class. Without a
    // scene manager the copy takes this node's. With a parent, the parent
    // holds the copy as a child besides the returned reference.
    [[nodiscard]] RefHandle<BaseNode> clone(BaseNode* parent, BaseNode* sceneManager = nullptr) const;
    // What clone does, with sceneManager taken as given (null: none).
    [[nodiscard]] virtual RefHandle<BaseNode> cloneNode(BaseNode* parent, BaseNode* sceneManager) const;
    // Copies the fields, children and states of source (see the fields list in
    // the .cpp); not the world colour, not the dirty flags.
    virtual void copyFrom(const BaseNode* source, BaseNode* sceneManager);
    // Clones source's children (not its template root) under this node, then
    // its states, then enters this node's default state.
    void copyChildrenAndStates(const BaseNode* source);
    // Called once a node has been read or copied.
    virtual void afterLoad() {}
    // The scene-file form (see scene_file.h). A class that keeps more than its
    // properties, states and children overrides these; the children of a node
    // are read and written through their own overrides.
    virtual void readXml(XmlReader& reader, NodeFactory* factory);
    virtual void writeXml(XmlWriter* writer) const;

    // ---- Tree ----

    // Null and this node are ignored, and so is an ancestor of this node
    // (which would close a loop). The child leaves its old parent.
    void addChild(BaseNode* child);
    // As addChild, placed right after `after`: at the front when after is
    // null, at the end when after is not a child.
    void insertChild(BaseNode* child, BaseNode* after);
    // False when child is not among the children.
    bool removeChild(BaseNode* child);
    // Releases every child; the whole released subtree forgets its scene
    // manager and scene, without entering or leaving any state.
    void removeAllChildren();
    void setParent(BaseNode* newParent);
    [[nodiscard]] BaseNode* getParent() const { return parent_; }
    [[nodiscard]] const array<BaseNode*>& getChildren() const { return children_; }
    // Depth -1: unlimited; 1: direct children only; n > 1: n levels; 0: the
    // direct children, then without limit; below -1: as 1.
    [[nodiscard]] BaseNode* findChild(NameId name, s32 depth = -1) const;

    // The hidden child of a control that holds its template copy: it has a
    // parent but is not among the parent's children.
    void setTemplateRoot(bool isRoot) { isTemplateRoot_ = isRoot; }
    [[nodiscard]] bool isTemplateRoot() const { return isTemplateRoot_; }
    // A node made at run time (a spawner's copies) is no part of the
    // scene's design: the scene writer leaves it out with its subtree.
    // Copies keep the mark.
    void setWrittenToFiles(bool written) { writtenToFiles_ = written; }
    [[nodiscard]] bool isWrittenToFiles() const { return writtenToFiles_; }

    // ---- Scene ----

    // Stores both; with a scene, enters the default state; then the same on
    // every child.
    virtual void setSceneManager(BaseNode* sceneManager, BaseNode* scene);
    [[nodiscard]] BaseNode* getSceneManager() const { return sceneManager_; }
    [[nodiscard]] BaseNode* getScene() const { return scene_; }

    // Hooks the scene classes fill in. A scene answers the timer manager that
    // drives the states of its nodes; a scene manager queues posted events
    // and says whether it sorts render items by depth.
    [[nodiscard]] virtual CTimerManager* getStateTimerManager() const { return nullptr; }
    virtual void queueEvent(EventReceiver* receiver, u32 mode, CEvent* event);
    [[nodiscard]] virtual bool isDepthSortEnabled() const { return false; }

    // Posting through the scene manager's queue; dropped without a manager or
    // when the receivers' masks do not match.
    void postEvent(EventReceiver* receiver, u32 mode, CEvent* event);
    void postEventToParent(u32 mode, CEvent* event);
    void postEventToChildren(u32 mode, CEvent* event);

    // ---- Events ----

    bool routeToParent(u32 mode, CEvent* event) override;
    bool routeToChildren(u32 mode, CEvent* event) override;

    virtual bool onSceneAttached(CEventSceneAttached*) { return false; }
    virtual bool onTemplatesChanged(CEventSceneTemplatesChanged*) { return false; }
    virtual bool onLanguageChanged(CEventSceneLanguageChanged*) { return false; }
    virtual bool on74(CEvent*) { return false; }
    virtual bool onAnimatorFinished(CEventSceneAnimatorFinished*) { return false; }
    virtual bool onStateStarted(CEventSceneNodeStateStarted*) { return false; }
    virtual bool onStateEnded(CEventSceneNodeStateEnded* event);
    virtual bool onChildStateFinished(CEventSceneNodeStateFinished* event);
    virtual bool onChildrenStateFinished(CEventSceneChildrenStateFinished*) { return false; }

    // ---- States ----

    [[nodiscard]] NodeState* getState(NameId name) const;
    // Inserts the state under its name unless the name is taken; the node
    // then holds it and is its target.
    void addState(NodeState* state);
    void clearStates();
    [[nodiscard]] const map<NameId, NodeState*>& getStates() const { return states_; }
    [[nodiscard]] NodeState* getCurrentState() const { return currentState_; }
    void clearCurrentState() { currentState_ = nullptr; }

    // Enters the named state (stopping the current one); a name the node
    // lacks goes through fallback, and at its end is reported finished at
    // once. reportName -1 reports under name.
    virtual void setState(NameId name, StateFallback fallback, NameId reportName);
    // Every child enters the state; the node counts their completions and
    // reports 84 when all have finished.
    virtual void setChildrenState(NameId name, StateFallback fallback, s32 depth);
    virtual void stopChildrenStates(bool jumpToEnd);
    void stopState(NameId name, bool jumpToEnd);
    void stopAllStates(bool jumpToEnd);
    void enterDefaultState();

    // ---- Weak references ----

    void addWeakRef(BaseNode** slot);
    void removeWeakRef(BaseNode** slot);

    // ---- Transform and colour ----

    [[nodiscard]] virtual const vector3d& getBounds() const { return bounds_; }
    virtual void updateWorldTransform();
    virtual void updateWorldColor();
    // Recomputes what the dirty flags ask for, for the whole subtree.
    void updateIfDirty();
    // The local transform from position, rotation, scale, skew and pivot.
    [[nodiscard]] matrix4 getLocalMatrix() const;

    [[nodiscard]] const matrix4& getWorldMatrix() const { return worldMatrix_; }
    [[nodiscard]] color getWorldColor() const { return worldColor_; }

    void setPosition(const vector3d& position);
    void setRotation(const vector3d& rotation);
    void setScale(const vector3d& scale);
    void setBounds(const vector3d& bounds);
    void setPivotPoint(const vector2d& pivot);
    void setSkew(const vector2d& skew);
    void setTintColor(color tint);
    // The first two components; the third stays as it is.
    void setPositionXY(f32 x, f32 y) { setPosition(vector3d(x, y, position_.Z)); }
    void setBoundsXY(f32 width, f32 height) { setBounds(vector3d(width, height, bounds_.Z)); }
    [[nodiscard]] const vector3d& getPosition() const { return position_; }
    [[nodiscard]] const vector3d& getRotation() const { return rotation_; }
    [[nodiscard]] const vector3d& getScale() const { return scale_; }
    [[nodiscard]] const vector2d& getPivotPoint() const { return pivotPoint_; }
    [[nodiscard]] const vector2d& getSkew() const { return skew_; }
    [[nodiscard]] color getTintColor() const { return tintColor_; }
    // The depth translation of the world matrix.
    [[nodiscard]] f32 getWorldDepth() const { return worldMatrix_.M[14]; }

    // ---- Drawing and hit testing ----

    virtual void collectRenderItems(array<RenderItem>& list);
    // Draws the children clipped to the node's rectangle when children are
    // clipped; nothing otherwise.
    virtual void render(IGraphicsDriver* driver);
    // The point lies strictly inside the local rectangle.
    [[nodiscard]] virtual bool isPointInBounds(const vector2d& point) const;
    [[nodiscard]] virtual bool hitSelf(const vector2d&) const { return false; }
    [[nodiscard]] BaseNode* hitTest(const vector2d& point);

    // ---- Plain fields ----

    [[nodiscard]] NameId getName() const { return name_; }
    void setName(NameId name) { name_ = name; }
    [[nodiscard]] bool isVisible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    [[nodiscard]] bool getCanBeHit() const { return canBeHit_; }
    void setCanBeHit(bool canBeHit) { canBeHit_ = canBeHit; }
    [[nodiscard]] bool areChildrenClipped() const { return childrenClipped_; }
    void setChildrenClipped(bool clipped) { childrenClipped_ = clipped; }
    [[nodiscard]] bool getBubbleAnimStateEvents() const { return bubbleAnimStateEvents_; }
    void setBubbleAnimStateEvents(bool bubble) { bubbleAnimStateEvents_ = bubble; }
    [[nodiscard]] NameId getDefaultState() const { return defaultState_; }
    void setDefaultState(NameId name) { defaultState_ = name; }
    [[nodiscard]] s32 getNodeLayout() const { return nodeLayout_; }
    void setNodeLayout(s32 layout) { nodeLayout_ = layout; }
    [[nodiscard]] bool isDebugDataVisible() const { return debugDataVisible_; }
    void setDebugDataVisible(bool visible) { debugDataVisible_ = visible; }
    [[nodiscard]] bool isTransformDirty() const { return transformDirty_; }
    // Two objects the node releases when it dies; what they are is the
    // application's business.
    void setHeldObjects(RefHandle<RefCounted> a, RefHandle<RefCounted> b);

    // How many completions of a children's state the node still waits for.
    [[nodiscard]] u32 getPendingChildren(NameId name) const;

    // Chained states that finish without running (no run animators) enter
    // their next state from inside the previous one's end; a chain that comes
    // back on itself would never return, so it is cut at this depth.
    static constexpr u32 kMaxImmediateStateChain = 64;

protected:
    // What a clipped node draws inside its rectangle: its children's items.
    virtual void collectClippedItems(array<RenderItem>& items);
    ~BaseNode() override;

    // The hooks of KYR_NODE_CLASS (node_class.h): a class that declares its
    // own version of either (protected, so that derived classes can see it)
    // gets it called; these root versions stand for "none".
    static void declareProperties(PropertyTable& table);
    // A class with scene keys declares its own (see scene_keys.h); this one
    // has none.
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const BaseNode&) {}

    // The body of cloneNode for a class T constructed from (key, parent,
    // scene manager).
    template <class T>
    RefHandle<BaseNode> cloneAs(BaseNode* parent, BaseNode* sceneManager) const {
        RefHandle<BaseNode> copy = makeRef<T>(resourceKey_, parent, sceneManager);
        copy->copyFrom(this, sceneManager);
        copy->afterLoad();
        return copy;
    }

    // The children as they are now, each held, for walks that call out to
    // code which may rearrange the tree.
    [[nodiscard]] std::vector<RefHandle<BaseNode>> snapshotChildren() const;
    [[nodiscard]] bool hasChild(const BaseNode* node) const;
    [[nodiscard]] bool isAncestorOf(const BaseNode* node) const;
    // The report of a state the node lacks: 78, then 80, to the parent.
    void reportStateMissing(NameId name);
    // The report for children when there are none: 82, then 84, to itself.
    void reportChildrenStateAtOnce(NameId name);
    // Offers 84 for name to the node itself, then to its parent.
    void reportChildrenStateFinished(NameId name);
    // Clears the scene links of this node and every node below it.
    void forgetSceneBelow();

    NameId name_;
    matrix4 worldMatrix_;
    vector3d position_{0.0f, 0.0f, 0.0f};
    vector3d rotation_{0.0f, 0.0f, 0.0f};
    vector3d scale_{1.0f, 1.0f, 1.0f};
    vector3d bounds_{100.0f, 100.0f, 0.0f};
    vector2d pivotPoint_{0.0f, 0.0f};
    vector2d skew_{0.0f, 0.0f};
    f32 skewTangents_[2] = {0.0f, 0.0f};
    color worldColor_{0xFFFFFFFFu};
    color tintColor_{0xFFFFFFFFu};
    s32 nodeLayout_ = 0;
    bool skewDirty_ = true;
    bool transformDirty_ = true;
    bool colorDirty_ = true;
    BaseNode* parent_ = nullptr;
    array<BaseNode*> children_;
    map<NameId, NodeState*> states_;
    NameId defaultState_;
    NodeState* currentState_ = nullptr;
    map<NameId, u32> pendingChildren_;
    BaseNode* sceneManager_ = nullptr;
    BaseNode* scene_ = nullptr;
    bool visible_ = true;
    bool canBeHit_ = true;
    bool debugDataVisible_ = false;
    bool bubbleAnimStateEvents_ = false;
    bool isTemplateRoot_ = false;
    bool writtenToFiles_ = true;
    bool childrenClipped_ = false;
    RefHandle<RefCounted> heldA_;
    RefHandle<RefCounted> heldB_;
    array<BaseNode**> weakRefs_;
    // Depth of next-state entries made from inside a state's end.
    u32 immediateStateChain_ = 0;
};

}  // namespace kyr
