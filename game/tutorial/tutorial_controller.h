// game/tutorial (over level): the tutorial scripts, their actions and their controller.
// The tutorial controller: it runs one tutorial script from its first hint
// to its last. For each hint it shows the windows, texts, characters,
// darkening, highlight hole, guideline and arrows, voices the text, lets the
// hint's actions watch and filter the player's input and the game's events
// (as a pre-handler of the nodes its owner names and a device listener),
// and moves on once the hint is complete. At the end it reports event 4142
// to the level and, at its next tick, takes its windows away.
#pragma once

#include "engine/core/event.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"

namespace kyr {
class BaseNode;
class EngineDevice;
class SoundCue;
class TemplateCollectionNode;
class XmlReader;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GDialogNode;
class GGameLevelScene;
class GNineGridHoleNode;
class TutorialHighlight;
class TutorialHint;
class TutorialScript;
class GGlobalConfig;

// The configuration the tutorial's voice timing comes from: the
// application's, or the built-in defaults without an application.
[[nodiscard]] const GGlobalConfig& tutorialGlobalConfig();
// A delay of the configuration as a countdown: one that is not positive
// still runs out at the next tick rather than never.
[[nodiscard]] inline s32 countdownOf(s32 delayMs) { return delayMs > 1 ? delayMs : 1; }

class TutorialController : public EventReceiver {
public:
    // Keyboard, mouse, scene and sound events.
    static constexpr u32 kCategoryMask = 108;
    // The controller listens to the device at the application's priority.
    static constexpr s32 kListenerPriority = 0;
    // A click leaves the hint this long to complete before "ButtonMissed".
    static constexpr s32 kMissDelayMs = 70;
    // A voice that is replaced fades out this long.
    static constexpr s32 kVoiceFadeOutMs = 300;
    // The arrow layer lies above the windows.
    static constexpr f32 kArrowLayerDepth = 2000.0f;
    // Above this many laid-out lines a hint text is set 3 units tighter.
    static constexpr u32 kTightTextLines = 6;
    static constexpr f32 kTightLineSpacing = -3.0f;

    // The windows, the hole and the arrow layer live under uiParent and come
    // from the templates; keepAlive is held for the controller's lifetime.
    // levelScene receives the script's end and supplies the completed
    // objectives and the guideline's layer; hintShownSink hears of every
    // hint visited. Any of them may be null.
    TutorialController(BaseNode* uiParent, TemplateCollectionNode* templates, RefCounted* keepAlive,
                       GGameLevelScene* levelScene, EventReceiver* hintShownSink);

    TutorialController(const TutorialController&) = delete;
    TutorialController& operator=(const TutorialController&) = delete;

    // Reads a "Tutorial" script; sink receives the actions' requests and
    // answers their queries.
    void load(XmlReader* reader, EventReceiver* sink);
    // Adds a one-hint script of the text, in the small windows;
    // characterRight names the speaking character when not empty.
    void loadCodedHint(const stringw& text, EventReceiver* sink, const stringw& characterRight = stringw());
    void setMarkers(const map<NameId, BaseNode*>& markers);
    // The current hint completes at the next update, and later tips are
    // passed over.
    void skipTips();
    void setSkipEnabled(bool enabled);
    void setSkipButtonText(const stringw& text);

    // Registers with the device and shows the hint firstHint (or the first
    // after it that is not passed over). Nothing without a script or parent.
    void start(s32 firstHint);
    // Unregisters; the next update takes the windows away. No 4142.
    void stop();
    // Advances the current hint; false once the script has finished and its
    // windows are gone.
    bool update(s32 elapsedMs);

    // True when the current hint swallows the event.
    bool handleEvent(CEvent* event) override;

    // The last hint shown used the small windows.
    [[nodiscard]] bool isSmallWindow() const { return smallWindows_; }
    // A highlight hole was placed for the current hint.
    [[nodiscard]] bool isHoleShown() const { return holeShown_; }

    // Settings of the owner, set before start: a filled window shows its skip
    // button; hint texts are voiced; a hint that waits for nothing completes
    // once its text is done; the quest window's character state when a hint
    // names none.
    bool skipButtonVisible = true;
    bool voiceEnabled = false;
    bool autoAdvance = false;
    NameId defaultCharacterState;

    // ---- State, for the owners and tests ----
    [[nodiscard]] bool isStarted() const { return started_; }
    [[nodiscard]] bool isStopped() const { return stopped_; }
    [[nodiscard]] TutorialScript* script() const { return script_.get(); }
    [[nodiscard]] s32 hintIndex() const { return hintIndex_; }
    [[nodiscard]] GDialogNode* window(NameId name) const;
    [[nodiscard]] BaseNode* arrowLayer() const { return arrowLayer_.get(); }
    [[nodiscard]] GNineGridHoleNode* hole() const { return hole_.get(); }
    [[nodiscard]] TutorialHighlight* highlight() const { return highlight_.get(); }
    [[nodiscard]] SoundCue* voiceCue() const { return voiceCue_.get(); }
    [[nodiscard]] bool isTextDone() const { return textDone_; }
    [[nodiscard]] bool isSkipRequested() const { return skipRequested_; }
    [[nodiscard]] s32 voiceStartCountdown() const { return voiceStartCountdown_; }
    [[nodiscard]] s32 voiceStopCountdown() const { return voiceStopCountdown_; }
    [[nodiscard]] s32 displayCountdown() const { return displayCountdown_; }
    [[nodiscard]] s32 missCountdown() const { return missCountdown_; }
    [[nodiscard]] const stringw& pendingVoice() const { return pendingVoice_; }

protected:
    ~TutorialController() override;

private:
    // The hint presentation (tutorial_show_hint.cpp).
    void showHint();
    void showWindow(GDialogNode* window, bool questWindow, const TutorialHint& hint, bool& darkeningGiven);
    void placeHole(const TutorialHint& hint);
    void layArrows(const TutorialHint& hint);
    void hidePair(bool small, const TutorialHint& hint);

    void finish();
    void playVoice(const stringw& text);
    void stopVoice();
    void onCueFinished(SoundCue* cue);
    void removeWindows();
    void applySkipCaption(const stringw& text);
    [[nodiscard]] TutorialHint* currentHint() const;
    [[nodiscard]] bool hasCurrentHint() const;

    RefHandle<RefCounted> keepAlive_;
    EventReceiver* actionSink_ = nullptr;
    RefHandle<TutorialScript> script_;
    s32 hintIndex_ = 0;
    BaseNodeRef uiParent_;
    RefHandle<BaseNode> arrowLayer_;
    RefHandle<BaseNode> arrowTemplate_;
    map<NameId, RefHandle<GDialogNode>> windows_;
    TypedNodeRef<GGameLevelScene, GameTypeId::GameLevelScene> levelScene_;
    bool skipTips_ = false;
    bool skipRequested_ = false;
    bool textDone_ = false;
    RefHandle<SoundCue> voiceCue_;
    stringw pendingVoice_;
    s32 voiceStartCountdown_ = -1;
    s32 voiceStopCountdown_ = -1;
    s32 displayCountdown_ = -1;
    s32 missCountdown_ = -1;
    bool smallWindows_ = false;
    bool holeShown_ = false;
    RefHandle<TutorialHighlight> highlight_;
    RefHandle<GNineGridHoleNode> hole_;
    RefHandle<BaseNode> guideline_;
    EventReceiver* hintShownSink_ = nullptr;
    bool started_ = false;
    bool stopped_ = false;
    bool listening_ = false;
    // The device listened to, held while the controller is registered.
    RefHandle<EngineDevice> device_;
};

}  // namespace game
