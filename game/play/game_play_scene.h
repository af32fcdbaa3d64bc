// game/play (over tutorial): the game-play scene, its panels, hints, keys and level results.
// The game-play scene ("scenes/GamePlayScene.kscn"): the HUD, hint windows
// and tutorial layer of one level. It hosts the level scene (the root of
// the world scene manager, which it hangs under its "Scene" node so that the
// level's events reach it), turns the player's clicks into orders, runs the
// level's start, clock display, reminder hints and three tutorial slots on
// a 20 ms tick, shows the cost, personage and inventory hints, reacts to
// the game events, stores the results when the level is complete and leads
// on to the next scene.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/string_types.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"
#include "game/nodes/base_scene_node.h"

namespace kyr {
class ButtonNode;
class NineGridSpriteNode;
class TextNode;
class XmlReader;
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
class GHintNode;
class GInventoryNode;
class GOnRoadLocationNode;
class GProgressBarWithCheckpointsNode;
class GResourcesPanel;
class TutorialController;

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
    // The game music is asked for again once the scene has been shown this
    // long.
    static constexpr s32 kMusicReplayMs = 2000;
    // The checkpoint of a stage flashes when less than this is left.
    static constexpr s32 kAlmostEndMs = 10000;
    // The pause indicator and the speech test are refreshed at most this
    // often.
    static constexpr s32 kPauseIndicatorIntervalMs = 200;
    static constexpr s32 kDuckingIntervalMs = 250;
    // "TimeOver" fades out this long when the stage-complete group starts.
    static constexpr s32 kTimeOverFadeOutMs = 500;
    // The tutorial window lies in front of the HUD.
    static constexpr f32 kTutorialWindowDepth = -1400.0f;
    // The level-results lists grow at most to this many entries: a profile's
    // "LevelIndex" beyond max(MaxLevelIndex, this) is refused.
    static constexpr s32 kMaxListedLevelIndex = 1000;
    static constexpr u32 kSlotCount = 3;
    // The micro-tutorial after too many misclicks comes through the level's
    // countdown (not at once): at its next tick.
    static constexpr s32 kMisclickHintDelayMs = 1;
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
    void collectMarkers(BaseNode* node);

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
    void countMisclick();
    void openInGameMenu();

    // ---- The tick ----
    bool updateGamePlay(s32 elapsedMs);
    void updatePauseIndicator();
    void checkSpeechDucking();

    // ---- Results ----
    void storeLevelResults();
    void finishLevel();

    // ---- Hints ----
    void showLocationHint(GOnRoadLocationNode* location, bool deficitOnly, const map<NameId, s32>* extraCost);
    void showBuildingHint(GBuildingNode* building, bool deficitOnly);
    void showGameHint();
    void hideGameHint();
    void showPersonageHint(GOnRoadLocationNode* location, NameId workerKind);
    void hidePersonageHint(BaseNode* place);
    void showImpendingPath(GBuildingNode* place, bool clicked);

    // ---- Tutorial slots ----
    // slot is 1, 2 or 3.
    void stopTutorialSlot(u32 slot, bool noResume);
    [[nodiscard]] bool isTutorialBusy() const;
    void showReminderHint(const stringw& text);
    // False when no script could be opened (the running tutorials are
    // stopped all the same).
    bool playGroupTutorial(const stringw& file, bool commonAllowed);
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

    // ---- State, for the owners and tests ----
    [[nodiscard]] GGameLevelScene* levelScene() const { return levelScene_.get(); }
    [[nodiscard]] TutorialController* tutorialSlot(u32 slot) const;
    [[nodiscard]] GGoalsPanel* goalsPanel() const { return goalsPanel_.get(); }
    [[nodiscard]] GResourcesPanel* resourcesPanel() const { return resourcesPanel_.get(); }
    [[nodiscard]] const map<NameId, BaseNode*>& markers() const { return markers_; }
    [[nodiscard]] BaseNode* gameMenu() const { return gameMenu_.get(); }
    [[nodiscard]] BaseNode* pressClickPrompt() const { return pressClickPrompt_.get(); }
    [[nodiscard]] bool isPressClickPending() const { return pressClickPending_; }
    [[nodiscard]] BaseNode* hintLayer() const { return hintLayer_.get(); }
    [[nodiscard]] GProgressBarWithCheckpointsNode* timeBar() const;
    [[nodiscard]] BaseNode* timeNode() const { return timeNode_.get(); }
    [[nodiscard]] GCraftWindowNode* craftWindow() const;
    [[nodiscard]] GInventoryNode* inventory() const;
    [[nodiscard]] GHintNode* gameHint() const;
    [[nodiscard]] BaseNode* personageHint() const { return personageHint_.get(); }
    [[nodiscard]] BaseNode* personageHintPlace() const { return personageHintPlace_.get(); }
    [[nodiscard]] BaseNode* personageChoicePlace() const { return personageChoicePlace_.get(); }
    // The side the personage hint opened to last ("Up", "Right", "Left", "Down").
    [[nodiscard]] NameId personageHintLook() const { return personageHintLook_; }
    [[nodiscard]] BaseNode* inventoryHint() const { return inventoryHint_.get(); }
    [[nodiscard]] ButtonNode* nextStageButton() const;
    [[nodiscard]] ButtonNode* menuButton() const;
    [[nodiscard]] BaseNode* pauseText() const { return pauseText_.get(); }
    [[nodiscard]] BaseNode* tutorialWindow() const { return tutorialWindow_.get(); }
    [[nodiscard]] BaseNode* startLevelButton() const { return startLevelButton_.get(); }
    [[nodiscard]] bool isLevelStarted() const { return levelStarted_; }
    [[nodiscard]] bool isLevelTutorialStarted() const { return levelTutorialStarted_; }
    [[nodiscard]] NameId musicCue() const { return musicCue_; }
    [[nodiscard]] bool isMusicReplayed() const { return musicReplayed_; }
    [[nodiscard]] bool isEntered() const { return entered_; }
    [[nodiscard]] s32 startState() const { return startState_; }
    [[nodiscard]] const stringw& levelFolder() const { return levelFolder_; }
    [[nodiscard]] bool isTimeOverPlayed() const { return timeOverPlayed_; }
    [[nodiscard]] s32 reminderTime() const { return reminderTime_; }
    [[nodiscard]] s32 misclickCount() const { return misclickCount_; }
    [[nodiscard]] s32 duckingCountdown() const { return duckingCountdown_; }
    [[nodiscard]] GBuildingNode* hoveredPlace() const;
    // The times the world scene manager was hung under "Scene", and the
    // time bar laid out; each happens on a forward entry only.
    [[nodiscard]] s32 worldAttachCount() const { return worldAttachCount_; }
    [[nodiscard]] s32 timeBarLayoutCount() const { return timeBarLayoutCount_; }
    // Shared by every game-play scene.
    [[nodiscard]] static s32 pauseIndicatorTime() { return pauseIndicatorTime_; }
    [[nodiscard]] static bool isSpeechPlaying() { return speechPlaying_; }
    static void resetSharedState();

    // The first level's intro video plays over the scene.
    bool introVideo = false;

protected:
    ~GGamePlayScene() override;

    void copyOwnFields(const GGamePlayScene&) {}

    // The look-up of bind: "Scene"'s direct child.
    [[nodiscard]] BaseNode* sceneRoot() const;
    // A new controller for a slot: the scene's parent, templates, content
    // and level, no hint-shown listener.
    [[nodiscard]] RefHandle<TutorialController> makeController() const;
    // The controller as a pre-handler of the scene, the level, every place
    // and the craft window; and out of them again.
    void installController(TutorialController* controller);
    void uninstallController(TutorialController* controller);
    // The slot-2 and slot-3 settings after loading.
    static void applyClickToContinue(TutorialController* controller);
    // An XML reader on a tutorial file of the folder inside the mounted
    // content, or null.
    [[nodiscard]] RefHandle<XmlReader> openTutorial(const stringw& folder, const stringw& file) const;
    // Sets slot n (1-based) and starts it when asked.
    void fillSlot(u32 slot, TutorialController* controller, bool start);
    void showPressClickPrompt();
    // Shows the prompt a stage start left pending once the level runs and
    // no tutorial slot holds a controller.
    void showPendingPromptUnlessTutorial();
    // The text of "GamePlay_LEVEL" with one argument on the node's
    // "TextLevel" descendant.
    void setLevelText(BaseNode* node, const stringw& argument);
    // Offers the event to the craft window when there is one.
    void passToCraftWindow(CEvent* event);
    void playCue(NameId cue) const;
    void stopCue(NameId cue, s32 fadeOutMs) const;
    void layoutTimeBar();

    // The click rules of a place.
    void onPersonageChosen(ControlNode* button);
    void onLocationClicked(GOnRoadLocationNode* location);
    void onBuildingClicked(GBuildingNode* building);
    // Counts a misclick unless this click already did.
    void countMisclickOnce(bool& counted);

    // The HUD (not counted: nodes of the scene's own tree).
    BaseNodeRef gameMenu_;
    BaseNodeRef pressClickPrompt_;
    bool pressClickPending_ = false;
    // The stage whose start last asked for the prompt: the start signal
    // comes again with every state end on the level's scene node, and a
    // prompt the player closed must not come back for the same stage.
    s32 promptStage_ = -1;
    BaseNodeRef hintLayer_;
    TypedNodeRef<GProgressBarWithCheckpointsNode, GameTypeId::ProgressBarWithCheckpointsNode> timeBar_;
    BaseNodeRef timeNode_;
    TypedNodeRef<GCraftWindowNode, GameTypeId::CraftWindowNode> craftWindow_;
    TypedNodeRef<GInventoryNode, GameTypeId::InventoryNode> inventory_;
    TypedNodeRef<GHintNode, GameTypeId::HintNode> gameHint_;
    BaseNodeRef personageHint_;
    BaseNodeRef personageHintPlace_;
    NameId personageHintLook_;
    BaseNodeRef personageHintArea_;
    BaseNodeRef inventoryHint_;
    TypedNodeRef<TextNode, NodeTypeId::Text> inventoryHintText_;
    TypedNodeRef<NineGridSpriteNode, NodeTypeId::NineGridSprite> inventoryHintBg_;
    BaseNodeRef bottomPanel_;
    TypedNodeRef<ButtonNode, NodeTypeId::Button> nextStageButton_;
    TypedNodeRef<ButtonNode, NodeTypeId::Button> menuButton_;
    map<NameId, BaseNode*> markers_;
    // The markers are held while they are listed.
    array<RefHandle<BaseNode>> markerRefs_;
    RefHandle<GGameLevelScene> levelScene_;
    RefHandle<TutorialController> slots_[kSlotCount];
    BaseNodeRef pauseText_;
    s32 duckingCountdown_ = 1;
    BaseNodeRef tutorialWindow_;
    BaseNodeRef startLevelButton_;
    bool levelStarted_ = false;
    bool levelTutorialStarted_ = false;
    NameId musicCue_;
    bool musicReplayed_ = false;
    bool entered_ = false;
    s32 startState_ = LevelStartState::Running;
    stringw levelFolder_;
    bool timeOverPlayed_ = false;
    RefHandle<GGoalsPanel> goalsPanel_;
    RefHandle<GResourcesPanel> resourcesPanel_;
    BaseNodeRef personageChoicePlace_;
    s32 reminderTime_ = 0;
    s32 misclickCount_ = 0;
    BaseNodeRef hoveredPlace_;
    // The navigation being entered was a forward one: the finished event
    // does not carry the flag.
    bool enteringForward_ = false;
    s32 worldAttachCount_ = 0;
    s32 timeBarLayoutCount_ = 0;

    static s32 pauseIndicatorTime_;
    static bool speechPlaying_;
};

}  // namespace game
