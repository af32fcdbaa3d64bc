// The scene manager: a node whose children are the live scenes of one layer
// of the screen. It plays the transitions between scenes, gives each scene a
// timer manager of its own, holds the template collection, queues the node
// events its nodes post and delivers them on its own timer tick, passes
// input to the active scene only, and draws its scenes in one 2D batch.
#pragma once

#include "engine/core/array.h"
#include "engine/core/string_types.h"
#include "engine/device/timer_manager.h"
#include "engine/scene/base_node.h"
#include "engine/scene/node_class.h"

#include <deque>
#include <vector>

namespace kyr {

class EngineDevice;
class SceneNode;
class TemplateCollectionNode;

// What the manager needs of a message box. The box class lives in a later
// library, which fills these in at start-up (registerMessageBoxNode); until
// then showMessageBox answers null.
struct MessageBoxHooks {
    // A new box (a scene of kind 8) carrying the key, one reference for the
    // caller.
    RefHandle<SceneNode> (*create)(const ResourceKey& key) = nullptr;
    void (*setButtonTexts)(SceneNode& box, const array<stringw>& labels) = nullptr;
    void (*setTitleText)(SceneNode& box, const stringw& title) = nullptr;
    void (*setBodyText)(SceneNode& box, const stringw& body) = nullptr;
    // The index of the button that closed the box.
    u32 (*getResult)(const SceneNode& box) = nullptr;
    // False for a box that only tells something: its closing is not
    // reported to the scene under it, which did not ask anything.
    bool (*reportsResult)(const SceneNode& box) = nullptr;
};

// The process's hooks; resetMessageBoxHooks empties them (for tests).
[[nodiscard]] MessageBoxHooks& messageBoxHooks();
void resetMessageBoxHooks();

// Lets the device make scene managers (over itself).
void registerSceneManagerFactory();

// One running half of a transition (a navigation appends one per half).
// Scenes that die meanwhile read as null; a half whose own scene died can
// never end and no longer counts.
struct TransitionRecord {
    enum Half : u8 { ToHalf, FromHalf };

    WeakNodeRef from;
    NameId fromState;
    WeakNodeRef to;
    NameId toState;
    bool keep = true;
    bool overlay = false;
    Half half = ToHalf;

    [[nodiscard]] bool isLive() const { return half == FromHalf ? from.get() != nullptr : to.get() != nullptr; }
};

class SceneManager : public BaseNode, public TimerClient {
    // A manager is never copied: it owns the device-side state of its scenes.
    KYR_ABSTRACT_NODE_CLASS(SceneManager, BaseNode, NodeTypeId::SceneManager, "SceneManager")
    KYR_EVENT_MAP(SceneManager, BaseNode)

public:
    // Listener priority of the per-scene timer managers on the device.
    static constexpr s32 kSceneTimerPriority = 1000;

    // Scene timer managers come from the device; without one they are made
    // here and nobody ticks them but their scenes' owners.
    explicit SceneManager(const ResourceKey& key, EngineDevice* device = nullptr);

    void writeProperties(PropertySet&) const override {}
    void readProperties(const PropertySet&) override {}

    [[nodiscard]] EngineDevice* getDevice() const { return device_.get(); }

    // ---- Templates, depth sorting ----

    void setTemplateCollection(TemplateCollectionNode* collection);
    [[nodiscard]] TemplateCollectionNode* getTemplateCollection() const;
    void setDepthSortEnabled(bool on) { depthSortEnabled_ = on; }
    [[nodiscard]] bool isDepthSortEnabled() const override { return depthSortEnabled_; }

    // ---- The event queue ----

    // Holds the receiver and the event until delivery: at the front outside
    // a delivery, at the back during one, delivered from the back. So the
    // queue is first in, first out between ticks, and what a handler posts
    // comes next, the last posted first.
    void queueEvent(EventReceiver* receiver, u32 mode, CEvent* event) override;
    // Delivers the whole queue, then drops the retired scenes. A call made
    // from inside a delivery returns at once; the running one goes on, and
    // drops the retired scenes only once every handler has returned.
    void deliverQueuedEvents();
    [[nodiscard]] u32 getQueuedEventCount() const { return static_cast<u32>(eventQueue_.size()); }
    [[nodiscard]] bool isDelivering() const { return delivering_; }
    // The timer client's call: one delivery per tick.
    bool onTimer(u32 elapsedMs) override;

    // ---- Scenes and navigation ----

    // Empty state names pick "NavTo" (root, navigate, message boxes),
    // "NavFrom" (navigate), "NavBackFrom" and "NavBackTo" (back).
    bool setRootScene(SceneNode* scene, NameId toState = NameId());
    bool navigate(SceneNode* from, SceneNode* to, NameId fromState = NameId(), NameId toState = NameId(),
                  bool overlay = false);
    bool back(SceneNode* from, SceneNode* to, NameId fromState = NameId(), NameId toState = NameId());
    // A message box made from the named template, centred over `over`; the
    // manager holds it. Null when over is missing or in a transition, the
    // template is missing, or no box class is registered.
    SceneNode* showMessageBox(SceneNode* over, NameId templateName, const array<stringw>& buttonLabels,
                              const stringw& title, const stringw& body);
    bool onTransitionStepFinished(CEventSceneChildrenStateFinished* event);
    [[nodiscard]] bool isInTransition(const SceneNode* scene) const;
    [[nodiscard]] SceneNode* getActiveScene() const;
    [[nodiscard]] const array<TransitionRecord>& getTransitions() const { return transitions_; }

    void attachSceneTimer(SceneNode* scene);
    void removeSceneTimer(SceneNode* scene);
    void retireScene(BaseNode* scene);
    // Waits for the end of the delivery when called during one.
    void dropRetiredScenes();
    [[nodiscard]] u32 getRetiredSceneCount() const { return static_cast<u32>(retiredScenes_.size()); }
    // The scene is on its way out: still a child until the retired scenes
    // are dropped, but no longer one of the manager's live scenes.
    [[nodiscard]] bool isRetired(const BaseNode* scene) const;
    [[nodiscard]] u32 getSceneTimerCount() const { return static_cast<u32>(sceneTimers_.size()); }

    // ---- Drawing ----

    void collectRenderItems(array<RenderItem>& list) override;
    // Collects every scene's items, sorts them by depth when sorting is on,
    // and draws them inside one 2D batch.
    void render(IGraphicsDriver* driver) override;
    [[nodiscard]] const array<RenderItem>& getRenderList() const { return renderList_; }

    // ---- Events ----

    bool routeToParent(u32 mode, CEvent* event) override;
    bool routeToChildren(u32 mode, CEvent* event) override;

protected:
    ~SceneManager() override;

private:
    struct QueuedEvent {
        RefHandle<EventReceiver> receiver;
        u32 mode = 0;
        RefHandle<CEvent> event;
    };
    struct SceneTimer {
        WeakNodeRef scene;
        RefHandle<CTimerManager> timers;
    };

    // Offers the event to the scene itself, and when that does not take it,
    // routes it on with mode.
    static void offer(SceneNode* scene, CEvent* event, bool upwardsElseDown);
    void appendRecord(SceneNode* from, NameId fromState, SceneNode* to, NameId toState, bool keep, bool overlay,
                      TransitionRecord::Half half);
    // Index of the first live record naming the scene, or -1.
    [[nodiscard]] s32 findRecord(const SceneNode* scene) const;
    // Index of the live record of that half played by the scene, or -1.
    [[nodiscard]] s32 findHalf(const SceneNode* scene, TransitionRecord::Half half) const;
    void purgeDeadRecords();
    void removeRecordAt(u32 index);
    void releaseSceneTimer(SceneTimer& entry);
    // Releases the timer managers of scenes that died without leaving.
    void purgeDeadSceneTimers();
    void clearRenderList();

    RefHandle<EngineDevice> device_;
    RefHandle<TemplateCollectionNode> templateCollection_;
    std::vector<SceneTimer> sceneTimers_;
    WeakNodeRef activeScene_;
    array<TransitionRecord> transitions_;
    bool depthSortEnabled_ = false;
    array<RenderItem> renderList_;
    std::vector<RefHandle<BaseNode>> retiredScenes_;
    std::deque<QueuedEvent> eventQueue_;
    bool delivering_ = false;
};

}  // namespace kyr
