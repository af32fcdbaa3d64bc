// The tutorial controller: it runs one tutorial script from its first hint
// to its last, showing each hint's windows and voice and intercepting the
// player's input as a pre-handler of the scene that runs it, until the
// script has finished.
//
// Only what the level-completed scene, the map and the game-play scene call
// is declared so far, and the controller finishes at once: it reads no
// script, shows nothing, swallows no event, and its first update reports
// the end.
#pragma once

#include "engine/core/event.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

namespace kyr {
class BaseNode;
class TemplateCollectionNode;
class XmlReader;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GGameLevelScene;

class TutorialController : public EventReceiver {
public:
    // Keyboard, mouse, scene and sound events.
    static constexpr u32 kCategoryMask = 108;

    // The windows live under uiParent and come from the templates;
    // keepAlive is held for the controller's lifetime. levelScene receives
    // the script's end; hintShownSink is told of each hint shown.
    TutorialController(BaseNode* uiParent, TemplateCollectionNode* templates, RefCounted* keepAlive,
                       GGameLevelScene* levelScene, EventReceiver* hintShownSink);

    TutorialController(const TutorialController&) = delete;
    TutorialController& operator=(const TutorialController&) = delete;

    // Reads a "Tutorial" script; sink receives the script's requests.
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

    // Registers with the device and shows the hint.
    void start(s32 firstHint);
    // Unregisters and ends the script; the next update reports the end.
    void stop();
    // Advances the current hint; false once the script has finished.
    bool update(s32 elapsedMs);

    // True when the current hint swallows the event.
    bool handleEvent(CEvent* event) override;

    // Settings of the owner, set before start: the hint windows show their
    // skip button; hint texts are voiced; a hint that waits for nothing
    // completes once its text is done.
    bool skipButtonVisible = true;
    bool voiceEnabled = false;
    bool autoAdvance = false;
    // The quest window's character state when a hint names none.
    NameId defaultCharacterState;

    // The last hint shown used the small windows.
    [[nodiscard]] bool isSmallWindow() const { return smallWindows_; }
    // A highlight hole was placed for the current hint.
    [[nodiscard]] bool isHoleShown() const { return holeShown_; }

    [[nodiscard]] bool isStarted() const { return started_; }
    [[nodiscard]] bool isStopped() const { return stopped_; }

protected:
    ~TutorialController() override;

private:
    RefHandle<RefCounted> keepAlive_;
    BaseNode* uiParent_ = nullptr;
    GGameLevelScene* levelScene_ = nullptr;
    EventReceiver* hintShownSink_ = nullptr;
    EventReceiver* actionSink_ = nullptr;
    stringw skipButtonText_;
    bool skipEnabled_ = true;
    bool started_ = false;
    bool stopped_ = false;
    bool smallWindows_ = false;
    bool holeShown_ = false;
};

}  // namespace game
