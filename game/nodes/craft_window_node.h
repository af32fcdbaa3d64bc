// The crafting window of the game-play HUD. It keeps the level's crafting
// location's offer and its "Ready"/"Idle" look up to date with the items
// the current objectives allow to craft; opened by a click on the location,
// it lists every item not crafted yet with its ingredients, the stock of
// each and a craft button, and a craft button takes the ingredients from the
// stock and starts the crafting. It also hosts a spider hanging on a thread
// that the player can pull. A 10 ms timer of the scene runs the automatic
// close and the spider.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/device/timer_manager.h"
#include "engine/nodes/list_node.h"
#include "engine/scene/control_node.h"
#include "engine/scene/node_class.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"
#include "game/config/level_description.h"
#include "game/nodes/craft_spider.h"

namespace game {

using namespace ::kyr;

class GCraftLevelView;
class GCraftLocationView;
class GEventGroupActivated;
class GEventObjectiveComplete;
class GEventStageComplete;

class GCraftWindowNode : public ControlNode, public TimerClient {
    KYR_NODE_CLASS(GCraftWindowNode, ControlNode, GameTypeId::CraftWindowNode, "GCraftWindowNode")
    KYR_EVENT_MAP(GCraftWindowNode, ControlNode)

public:
    static constexpr u32 kTimerInterval = 10;
    // The first 2.5 s after opening do not count towards the automatic
    // close.
    static constexpr s32 kOpenGraceMs = 2500;
    // The thread's stretch is looked at this often (one count for all
    // windows).
    static constexpr u32 kStretchCheckMs = 100;
    // A pull this much longer than at the last check creaks.
    static constexpr f32 kCreakStretch = 1.0f;
    // The spring the window hangs its spider on.
    static constexpr f32 kSpiderRestLength = 5.0f;
    static constexpr f32 kSpiderStiffness = 25.0f;
    static constexpr f32 kSpiderDamping = 1.7f;

    GCraftWindowNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // Binds the parts and sets the spider up.
    void afterLoad() override;
    void collectRenderItems(array<RenderItem>& list) override;
    // Draws the spider's thread.
    void render(IGraphicsDriver* driver) override;
    bool onActivated(CEventSceneControlActivate*) override { return false; }
    // The spider's grab, pull and release, then the control's routing.
    bool routeToChildren(u32 mode, CEvent* event) override;
    bool onTimer(u32 elapsedMs) override;

    // ---- Called by the game-play scene ----
    void open(GCraftLevelView* level);
    void close();
    // Refreshes the crafting location's offer and look.
    void updateReadiness(GCraftLevelView* level);
    // Refreshes the lists of an open window.
    void fillItems();

    // ---- Event handlers ----
    virtual bool onControlClicked(CEventSceneControlClicked* event);
    virtual bool onListSelectionChanged(CEventSceneListSelectionChanged*) { return false; }
    virtual bool onListItemClicked(CEventSceneListItemClicked* event);
    virtual bool onStageComplete(GEventStageComplete* event);
    virtual bool onGroupActivated(GEventGroupActivated* event);
    virtual bool onObjectiveComplete(GEventObjectiveComplete* event);

    // ---- State the game-play scene and tests read ----
    [[nodiscard]] bool isOpen() const { return isOpen_; }
    [[nodiscard]] s32 getOpenTime() const { return openTime_; }
    // The game-play scene restarts the count when the pointer comes onto
    // the window.
    void setOpenTime(s32 ms) { openTime_ = ms; }
    [[nodiscard]] bool isHideLocked() const { return lockHide_; }
    [[nodiscard]] NameId getHideState() const { return hideState_; }
    [[nodiscard]] const map<NameId, CollectedItem>& recipes() const { return recipes_; }
    [[nodiscard]] const array<NameId>& recipeNames() const { return recipeNames_; }
    [[nodiscard]] const array<NameId>& craftedItems() const { return craftedItems_; }
    // The items of recipes not crafted yet, in key order: the index every
    // list of the window uses.
    [[nodiscard]] array<NameId> uncraftedRecipes();
    [[nodiscard]] SpiderBody* spider() const { return spider_.get(); }
    [[nodiscard]] BaseNode* spiderNode() const { return spiderNode_.get(); }
    [[nodiscard]] bool isDraggingSpider() const { return dragging_; }

protected:
    ~GCraftWindowNode() override;

private:
    void fillRecipes();
    [[nodiscard]] bool isCrafted(NameId item);
    [[nodiscard]] GCraftLocationView* findLocation() const;
    void postPauseRequest(bool pause);
    void setUpSpider();
    void resetSpider();
    [[nodiscard]] vector2d spiderTarget(const vector2d& pointer) const;
    void checkStretch(u32 elapsedMs);
    void takeRecipesFrom(const stringw& collectedItems, bool lockHide);

    GCraftLevelView* level_ = nullptr;
    map<NameId, CollectedItem> recipes_;
    array<NameId> recipeNames_;
    array<NameId> craftedItems_;
    TypedNodeRef<ControlNode, NodeTypeId::Control> closeButton_;
    TypedNodeRef<ListNode, NodeTypeId::List> collectList_;
    TypedNodeRef<ListNode, NodeTypeId::List> collectButtonsList_;
    array<TypedNodeRef<ListNode, NodeTypeId::List>> recipeLists_;
    bool isOpen_ = false;
    NameId hideState_;
    s32 openTime_ = 0;
    bool lockHide_ = false;

    RefHandle<SpiderBody> spider_;
    RefHandle<SpiderWorld> spiderWorld_;
    BaseNodeRef linkPoint_;
    BaseNodeRef spiderNode_;
    vector2d dragBodyStart_{0.0f, 0.0f};
    vector2d dragMouseStart_{0.0f, 0.0f};
    bool dragging_ = false;
    f32 lastStretch_ = 0.0f;
    vector2d lastPointer_{0.0f, 0.0f};
};

}  // namespace game
