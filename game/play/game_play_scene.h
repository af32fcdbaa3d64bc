// game/play (over tutorial): the game-play scene, its panels, hints, keys and level results.
// The game-play scene ("scenes/GamePlayScene.kscn"): the HUD, hint windows
// and tutorial layer of one level. It hosts the level scene (the root of
// the world scene manager, which it hangs under its "Scene" node so that the
// level's events reach it), turns the player's clicks into orders, runs the
// level's start and its parts on a 20 ms tick, reacts to the game events,
// stores the results when the level is complete and leads on to the next
// scene. Its parts own their state: the goals and resources panels, the
// time bar, the hint windows and the tutorial slots; the scene routes the
// events to them.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/string_types.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"
#include "game/nodes/base_scene_node.h"
#include "game/play/play_hints.h"
#include "game/play/play_music.h"
#include "game/play/play_orders.h"
#include "game/play/time_bar.h"
#include "game/play/tutorial_slots.h"

namespace kyr {
class ButtonNode;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GBuildingNode;
class GCraftWindowNode;
class GEventGroupActivated;
class GEventGroupComplete;
class GEventInventoryItemHovered;
class GEventObjectiveActivated;
class GEventObjectiveComplete;
class GEventObjectiveTutorialRequest;
class GEventStageGroupStarted;
class GEventStockChanged;
class GEventWorkerArrived;
class GEventWorkersDispatched;
class GEventOnRoadLocationCompleted;
class GGameLevelScene;
class GGoalsPanel;
class GInventoryNode;
class GOnRoadLocationNode;
class GResourcesPanel;

// What the start of a level waits for.
namespace LevelStartState {
enum : s32 {
    Running = 0,
    WaitingForClick = 1,
    Requested = 2,
};
}  // namespace LevelStartState

class GGamePlayScene : public GBaseSceneNode {
    KYR_NODE_CLASS(GGamePlayScene, GBaseSceneNode, GameTypeId::GamePlayScene, "GGamePlayScene")
    KYR_EVENT_MAP(GGamePlayScene, GBaseSceneNode)

public:
    // The tick.
    static constexpr u32 kTickIntervalMs = 20;
    // The pause indicator is refreshed at most this often.
    static constexpr s32 kPauseIndicatorIntervalMs = 200;
    // The level-results lists grow at most to this many entries: a profile's
    // "LevelIndex" beyond max(MaxLevelIndex, this) is refused.
    static constexpr s32 kMaxListedLevelIndex = 1000;
    // Developer keys (virtual-key numbers).
    static constexpr u32 kKeyEscape = 27;
    static constexpr u32 kKeyFinish = 69;          // E
    static constexpr u32 kKeyAddGold = 109;        // numeric-pad minus
    static constexpr u32 kKeyAddMaterials = 106;   // numeric-pad multiply
    static constexpr u32 kKeyAddStone = 105;       // numeric-pad 9
    static constexpr u32 kKeyAddFood = 103;        // numeric-pad 7
    static constexpr u32 kKeyAddWorker = 111;      // numeric-pad divide
    static constexpr u32 kKeyAccidents = 75;       // K
    static constexpr u32 kKeyObjectives = 79;      // O
    static constexpr u32 kKeyPayDeficit = 80;      // P
    static constexpr u32 kKeyReserved1 = 68;       // D
    static constexpr u32 kKeyReserved2 = 113;      // F2
    static constexpr u32 kKeyReserved3 = 114;      // F3

    GGamePlayScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // ---- Node operations ----
    // Binds the HUD (bind).
    void afterLoad() override;

    // ---- Set-up ----
    void bind();
    // Loads one level into the scene: its configuration, tutorial, objective
    // tree and HUD texts, and makes the level scene the world's root. The
    // folder ends in "/". False when the folder, the level, the "Scene"
    // node, the world manager, the player or the configuration is missing.
    virtual bool loadLevel(const stringw& levelFolder, GGameLevelScene* level);
    // The HUD's root: "Scene"'s direct child.
    [[nodiscard]] BaseNode* sceneRoot() const;

    // ---- Scene operations ----
    bool onKeyUp(CEventInputKeyUp* event) override;
    bool onActivationChanged(CEventSystemWindowFocus* event) override;
    bool onNavigationStarted(CEventSceneNavigationStarted* event) override;
    bool onNavigationFinished(CEventSceneNavigationFinished* event) override;
    bool onControlClicked(CEventSceneControlClicked* event) override;
    bool onControlHovered(CEventSceneControlHoverGained* event) override;
    bool onControlUnhovered(CEventSceneControlHoverLost* event) override;
    // The scene timer's call (updateGamePlay).
    bool onTimer(u32 elapsedMs) override;

    // ---- Clicks ----
    void openInGameMenu();

    // ---- The tick ----
    bool updateGamePlay(s32 elapsedMs);

    // ---- Results ----
    void storeLevelResults();
    void finishLevel();

    // ---- The level's hooks and the HUD ----
    // The way to an unreachable place: the location that blocks it and the
    // path points.
    void showImpendingPath(GBuildingNode* place, bool clicked);
    // An on-road location's tutorial, in slot 3.
    void playLevelTutorial(const stringw& file, NameId subject);
    void refreshHud();

    // ---- Game-event handlers ----
    virtual bool onLevelComplete(CEvent* event);
    virtual bool onStageActivated(CEvent* event);
    virtual bool onStageGroupStarted(GEventStageGroupStarted* event);
    virtual bool onStageComplete(CEvent* event);
    virtual bool onGroupActivated(GEventGroupActivated* event);
    virtual bool onGroupComplete(GEventGroupComplete* event);
    virtual bool onObjectiveActivated(GEventObjectiveActivated* event);
    virtual bool onObjectiveComplete(GEventObjectiveComplete* event);
    virtual bool onAvailabilityChanged(CEvent* event);
    virtual bool onStockChanged(GEventStockChanged* event);
    virtual bool onWorkersDispatched(GEventWorkersDispatched* event);
    virtual bool onWorkerArrived(GEventWorkerArrived* event);
    virtual bool onBuildingCompleted(CEvent* event);
    virtual bool onLocationCompleted(GEventOnRoadLocationCompleted* event);
    virtual bool onNoItemsToCraft(CEvent* event);
    virtual bool onStagecoachArrived(CEvent* event);
    virtual bool onPauseChanged(CEvent* event);
    virtual bool onObjectiveTutorialRequest(GEventObjectiveTutorialRequest* event);
    virtual bool onTutorialFinished(CEvent* event);
    virtual bool onInventoryItemHovered(GEventInventoryItemHovered* event);
    virtual bool onInventoryHintHidden(CEvent* event);
    virtual bool onHoleDarkeningEntered(CEvent* event);

    // ---- The parts ----
    [[nodiscard]] GTimeBar& timeBar() { return timeBar_; }
    [[nodiscard]] GPlayHints& hints() { return hints_; }
    [[nodiscard]] GTutorialSlots& tutorials() { return tutorials_; }
    [[nodiscard]] GPlayMusic& music() { return music_; }
    [[nodiscard]] GPlayOrders& orders() { return orders_; }
    [[nodiscard]] GGoalsPanel* goalsPanel() const { return goalsPanel_.get(); }
    [[nodiscard]] GResourcesPanel* resourcesPanel() const { return resourcesPanel_.get(); }

    // ---- State, for the owners and tests ----
    [[nodiscard]] GGameLevelScene* levelScene() const { return levelScene_.get(); }
    [[nodiscard]] BaseNode* gameMenu() const { return gameMenu_.get(); }
    [[nodiscard]] BaseNode* hintLayer() const { return hintLayer_.get(); }
    [[nodiscard]] GCraftWindowNode* craftWindow() const;
    [[nodiscard]] GInventoryNode* inventory() const;
    [[nodiscard]] ButtonNode* nextStageButton() const;
    [[nodiscard]] BaseNode* startLevelButton() const { return startLevelButton_.get(); }
    [[nodiscard]] bool isLevelStarted() const { return levelStarted_; }
    [[nodiscard]] bool isEntered() const { return entered_; }
    [[nodiscard]] s32 startState() const { return startState_; }
    [[nodiscard]] const stringw& levelFolder() const { return levelFolder_; }
    [[nodiscard]] GBuildingNode* hoveredPlace() const;
    // The times the world scene manager was hung under "Scene" (on a
    // forward entry only).
    [[nodiscard]] s32 worldAttachCount() const { return worldAttachCount_; }
    // What every game-play scene shares (the pause indicator's and the
    // speech test's last results) back to the start, for tests.
    static void resetSharedState();

    // The first level's intro video plays over the scene.
    bool introVideo = false;

protected:
    ~GGamePlayScene() override;

    void copyOwnFields(const GGamePlayScene&) {}

    // Offers the event to the craft window when there is one.
    void passToCraftWindow(CEvent* event);
    void playCue(NameId cue) const;


    // The HUD (not counted: nodes of the scene's own tree).
    BaseNodeRef gameMenu_;
    BaseNodeRef hintLayer_;
    TypedNodeRef<GCraftWindowNode, GameTypeId::CraftWindowNode> craftWindow_;
    TypedNodeRef<GInventoryNode, GameTypeId::InventoryNode> inventory_;
    BaseNodeRef bottomPanel_;
    TypedNodeRef<ButtonNode, NodeTypeId::Button> nextStageButton_;
    RefHandle<GGameLevelScene> levelScene_;
    BaseNodeRef startLevelButton_;
    bool levelStarted_ = false;
    bool entered_ = false;
    s32 startState_ = LevelStartState::Running;
    stringw levelFolder_;
    RefHandle<GGoalsPanel> goalsPanel_;
    RefHandle<GResourcesPanel> resourcesPanel_;
    GTimeBar timeBar_;
    GPlayHints hints_;
    GTutorialSlots tutorials_;
    GPlayMusic music_;
    GPlayOrders orders_;
    BaseNodeRef hoveredPlace_;
    // The navigation being entered was a forward one: the finished event
    // does not carry the flag.
    bool enteringForward_ = false;
    s32 worldAttachCount_ = 0;

    static s32 pauseIndicatorTime_;
};

// The text of "GamePlay_LEVEL" with one argument on the node's "TextLevel"
// descendant.
void setLevelNumberText(BaseNode* node, const stringw& argument);

}  // namespace game
