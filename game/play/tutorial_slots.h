// The tutorial slots of the game-play scene: slot 1 holds the level's own
// tutorial, slot 2 the reminder hints and the group, objective and no-items
// tutorials, slot 3 the tutorials of on-road locations. A filled slot's
// controller is a pre-handler of the scene, the level, every place and the
// craft window, so that a running tutorial sees the player's input first;
// a new tutorial of slot 2 or 3 ends those that run. The slots also own the
// markers the tutorials point at, the tutorial window, the stage-complete
// reminder's clock and the press-to-continue prompt a later stage's start
// shows once no tutorial holds the screen.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/scene/typed_node_ref.h"

namespace kyr {
class BaseNode;
class ControlNode;
class XmlReader;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GGameLevelScene;
class GGamePlayScene;
class GOnRoadLocationNode;
class TutorialController;

class GTutorialSlots {
public:
    static constexpr u32 kSlotCount = 3;
    // The tutorial window lies in front of the HUD.
    static constexpr f32 kTutorialWindowDepth = -1400.0f;

    // The owner hosts the controllers as pre-handlers and gives the level,
    // its folder, the craft window and whether the level has started.
    explicit GTutorialSlots(GGamePlayScene& owner);
    ~GTutorialSlots();
    GTutorialSlots(const GTutorialSlots&) = delete;
    GTutorialSlots& operator=(const GTutorialSlots&) = delete;

    // The prompt and the markers under the HUD root ("Scene").
    void bind(BaseNode* root);
    // Every marker below node, by name (a later one of the same name wins).
    void collectMarkers(BaseNode* node);
    // The level's "Tutorial.xml" into slot 1 (not started yet), and the
    // tutorial window from the UI templates when there is none.
    void loadLevel(const stringw& folder, GGameLevelScene* level);
    // Starts slot 1 the first time the level starts.
    void startLevelTutorial();
    // Moves every slot on; a controller that has ended leaves its slot.
    void update(s32 elapsedMs);
    // The stage-complete reminder's clock: after the configured time a
    // random reminder text shows in slot 2 when all slots are free.
    void updateReminder(s32 elapsedMs);
    void resetReminder() { reminderTime_ = 0; }

    // ---- The slots ----
    // slot is 1, 2 or 3; others do nothing. The level resumes unless asked
    // not to (or the tutorial was a small window that never paused it).
    void stop(u32 slot, bool noResume);
    [[nodiscard]] TutorialController* slot(u32 slot) const;
    [[nodiscard]] bool isEmpty() const;
    // A slot shows a big window or a hole.
    [[nodiscard]] bool isBusy() const;
    void showReminderHint(const stringw& text);
    // False when no script could be opened (the running tutorials are
    // stopped all the same).
    bool playGroupTutorial(const stringw& file, bool commonAllowed);
    void playLevelTutorial(const stringw& file, NameId subject);
    // The common no-items tutorial, unless a slot is taken.
    void playNoItemsTutorial();
    // The stage-complete group ended: its tutorial's tips go.
    void skipGroupTips();
    // A completed location no longer passes input to the tutorials.
    void releaseLocation(GOnRoadLocationNode* location);
    // An XML reader on a tutorial file of the folder inside the mounted
    // content, or null (a name reaching outside the content is refused).
    [[nodiscard]] static RefHandle<XmlReader> openTutorial(const stringw& folder, const stringw& file);

    // ---- The press-to-continue prompt ----
    // A later stage's start shows it, or leaves it pending while the level
    // is paused; a stage asks once.
    void onStageGroupStarted(s32 stageIndex);
    // Shows a pending prompt once the level runs and no slot is taken.
    void showPendingPromptUnlessTutorial();
    // A tutorial's end shows a pending prompt.
    void onTutorialFinished();
    // A click closes the prompt once the clock runs, and a click on the
    // prompt itself lets a held clock run.
    void closePromptOnClick(ControlNode* control);

    [[nodiscard]] BaseNode* pressClickPrompt() const { return prompt_.get(); }
    [[nodiscard]] bool isPressClickPending() const { return promptPending_; }
    [[nodiscard]] BaseNode* tutorialWindow() const { return window_.get(); }
    [[nodiscard]] const map<NameId, BaseNode*>& markers() const { return markers_; }
    [[nodiscard]] s32 reminderTime() const { return reminderTime_; }
    [[nodiscard]] bool isLevelTutorialStarted() const { return levelTutorialStarted_; }

private:
    // A new controller: the HUD root, templates, content and level, no
    // hint-shown listener.
    [[nodiscard]] RefHandle<TutorialController> makeController() const;
    void install(TutorialController* controller);
    void uninstall(TutorialController* controller);
    // Sets slot n (1-based) and starts it when asked.
    void fill(u32 slot, TutorialController* controller, bool start);
    void showPressClickPrompt();

    GGamePlayScene& owner_;
    RefHandle<TutorialController> slots_[kSlotCount];
    map<NameId, BaseNode*> markers_;
    // The markers are held while they are listed.
    array<RefHandle<BaseNode>> markerRefs_;
    BaseNodeRef window_;
    BaseNodeRef prompt_;
    bool promptPending_ = false;
    // The stage whose start last asked for the prompt: the start signal
    // comes again with every state end on the level's scene node, and a
    // prompt the player closed must not come back for the same stage.
    s32 promptStage_ = -1;
    s32 reminderTime_ = 0;
    bool levelTutorialStarted_ = false;
};

}  // namespace game
