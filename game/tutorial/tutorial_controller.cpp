// The tutorial controller's life: construction from the templates, loading,
// start and stop, the tick that completes hints, the input it filters, the
// voice and the end of the script.
#include "game/tutorial/tutorial_controller.h"

#include "engine/audio/sound_cue.h"
#include "engine/audio/sound_source.h"
#include "engine/core/engine_events.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/scene/base_node.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/template_collection_node.h"
#include "game/base/game_events.h"
#include "game/base/game_globals.h"
#include "game/base/game_names.h"
#include "game/base/text_lists.h"
#include "game/config/game_services.h"
#include "game/config/global_config.h"
#include "game/level/game_level_scene.h"
#include "game/nodes/dialog_node.h"
#include "game/nodes/nine_grid_hole_node.h"
#include "game/tutorial/tutorial_cues.h"
#include "game/tutorial/tutorial_highlight.h"
#include "game/tutorial/tutorial_script.h"

#include <algorithm>

namespace game {

namespace {

namespace tn = names::tutorial;

// The caption is a dictionary key between percent signs; load() and loadCodedHint() both put it on
// the windows.
constexpr const c16* kSkipCaption = u"%GamePlay_SkipTutorialBtn%";

// A null or parentless node is left alone, so a handle that was never filled, or a node already
// taken out, can be passed without a check.
void detach(BaseNode* node) {
    if (node && node->getParent()) (void)node->getParent()->removeChild(node);
}

}  // namespace

// The application's configuration; its defaults when there is no
// application (a controller run outside the game).
const GGlobalConfig& tutorialGlobalConfig() {
    GameServices* app = theApp();
    if (app && app->globalConfig()) return *app->globalConfig();
    // Built at the first call that finds no configuration and kept until the program ends, so the
    // returned reference stays valid for callers.
    static const RefHandle<GGlobalConfig> defaults = makeRef<GGlobalConfig>();
    return *defaults;
}

TutorialController::TutorialController(BaseNode* uiParent, TemplateCollectionNode* templates, RefCounted* keepAlive,
                                       GGameLevelScene* levelScene, EventReceiver* hintShownSink)
    : EventReceiver(kCategoryMask),
      keepAlive_(RefHandle<RefCounted>::share(keepAlive)),
      uiParent_(uiParent),
      levelScene_(levelScene),
      hintShownSink_(hintShownSink) {
    if (uiParent && templates) {
        arrowLayer_ = makeRef<BaseNode>(ResourceKey(), uiParent);
        arrowLayer_->setPosition(vector3d(0.0f, 0.0f, kArrowLayerDepth));
        arrowLayer_->setWrittenToFiles(false);
        arrowTemplate_ = RefHandle<BaseNode>::share(templates->findTemplate(tn::TutorialArrowNew()));

        const NameId windowNames[] = {tn::TutorialWindow(), tn::TutorialWindowQuest(), tn::TutorialWindowSmall(),
                                      tn::TutorialWindowQuestSmall()};
        for (NameId name : windowNames) {
            BaseNode* pattern = templates->findTemplate(name);
            // The type is checked before the casts further down; a missing or differently typed
            // template just leaves its name out of windows_, and window() then answers null for
            // it.
            if (!pattern || !pattern->isKindOf(GameTypeId::DialogNode)) continue;
            RefHandle<BaseNode> copy = pattern->clone(uiParent, uiParent->getSceneManager());
            if (!copy) continue;
            if (!copy->isKindOf(GameTypeId::DialogNode)) {
                // The clone was made under uiParent, so letting the handle go is not enough: the
                // tree would still hold the rejected copy.
                detach(copy.get());
                continue;
            }
            copy->setWrittenToFiles(false);
            windows_.insert(name, RefHandle<GDialogNode>::share(static_cast<GDialogNode*>(copy.get())));
        }
        for (auto it = windows_.getIterator(); !it.atEnd(); ++it) {
            GDialogNode* window = it->value.get();
            window->setVisible(false);
            window->setSkipButtonEnabled(true);
            window->setChildrenState(tn::Default(), nullptr, 1);
            RefHandle<CEvent> changed = makeRef<CEventSceneTemplatesChanged>(templates);
            // The window itself is offered the event first; if it does not take it, the event is
            // routed through the window's subtree.
            if (!window->handleEvent(changed.get())) {
                (void)window->routeToChildren(RouteMode::SelfThenChildren, changed.get());
            }
        }

        BaseNode* guideParent = uiParent;
        // The level's hint layer is preferred for the guideline. It is not owned by the
        // controller, which is why the destructor detaches the guideline explicitly.
        if (levelScene && levelScene->hints().hintLayer()) guideParent = levelScene->hints().hintLayer();

        BaseNode* holePattern = templates->findTemplate(tn::TutorialHole());
        if (holePattern && holePattern->isKindOf(GameTypeId::NineGridHoleNode)) {
            RefHandle<BaseNode> copy = holePattern->clone(uiParent);
            if (copy && copy->isKindOf(GameTypeId::NineGridHoleNode)) {
                hole_ = RefHandle<GNineGridHoleNode>::share(static_cast<GNineGridHoleNode*>(copy.get()));
            } else {
                detach(copy.get());
            }
        }
        if (hole_) {
            hole_->setWrittenToFiles(false);
            // The game menu stays above the darkening.
            if (BaseNode* menu = uiParent->findChild(tn::GameMenu(), 1)) {
                // Finds the last sibling ahead of the menu, passing over the hole because a node
                // cannot be placed relative to itself. With children A, B, menu, hole the loop
                // ends with B; if the menu comes first, the result stays null.
                BaseNode* before = nullptr;
                for (BaseNode* child : uiParent->getChildren()) {
                    if (child == menu) break;
                    if (child != hole_.get()) before = child;
                }
                uiParent->insertChild(hole_.get(), before);
            }
            hole_->setVisible(true);
            if (BaseNode* guidelinePattern = templates->findTemplate(tn::Guideline())) {
                guideline_ = guidelinePattern->clone(guideParent);
                if (guideline_) {
                    guideline_->setVisible(false);
                    guideline_->setWrittenToFiles(false);
                }
            }
            // Built after the hole and the optional guideline because it takes a reference on both
            // and hides them, which also undoes the setVisible(true) above. Without a hole there
            // is neither a guideline nor a highlight.
            highlight_ = makeRef<TutorialHighlight>(hole_.get(), guideline_.get(), guideParent, vector2d(0.0f, 0.0f));
        }
    }
    // The script exists only if at least one window was cloned. Without it load() reads nothing,
    // start() shows nothing and update() returns false at once.
    if (!windows_.empty()) script_ = makeRef<TutorialScript>();
    (void)playTutorialCue(tn::Dialogues(), false);
}

TutorialController::~TutorialController() {
    // An owner that forgot to stop must not leave the device calling a
    // controller that is gone.
    if (listening_ && device_) device_->removeListener(this);
    listening_ = false;
    device_ = nullptr;
    detach(arrowLayer_.get());
    arrowLayer_ = nullptr;
    detach(hole_.get());
    hole_ = nullptr;
    for (auto it = windows_.getIterator(); !it.atEnd(); ++it) detach(it->value.get());
    windows_.clear();
    arrowTemplate_ = nullptr;
    // An explicit release takes the highlight off the timer manager and makes it drop its nodes
    // even if someone else still holds a reference to it.
    if (highlight_) highlight_->release();
    highlight_ = nullptr;
    // The guideline lives in the level's hint layer, which outlasts the
    // controller: it goes with it rather than piling up there hidden.
    detach(guideline_.get());
    guideline_ = nullptr;
    script_ = nullptr;
    keepAlive_ = nullptr;
    stopVoice();
}

// ---- Set-up ----

void TutorialController::applySkipCaption(const stringw& text) {
    for (auto it = windows_.getIterator(); !it.atEnd(); ++it) it->value->setSkipButtonText(text);
}

// The skip caption is set again on each load, so a caption of the owner's has to be given through
// setSkipButtonText() afterwards. The sink is stored as a plain pointer without a reference; the
// owner must keep it alive as long as actions may use it.
void TutorialController::load(XmlReader* reader, EventReceiver* sink) {
    if (script_ && reader) script_->read(*reader);
    applySkipCaption(stringw(kSkipCaption));
    actionSink_ = sink;
}

void TutorialController::loadCodedHint(const stringw& text, EventReceiver* sink, const stringw& characterRight) {
    if (script_) script_->addCodedHint(text, characterRight);
    applySkipCaption(stringw(kSkipCaption));
    actionSink_ = sink;
}

void TutorialController::setMarkers(const map<NameId, BaseNode*>& markers) {
    if (script_) script_->setMarkers(markers);
}

// update() reads this flag together with skipRequested_, but clears only the latter, so this one
// goes on completing the hints that follow.
void TutorialController::skipTips() { skipTips_ = true; }

void TutorialController::setSkipEnabled(bool enabled) {
    for (auto it = windows_.getIterator(); !it.atEnd(); ++it) it->value->setSkipButtonEnabled(enabled);
}

void TutorialController::setSkipButtonText(const stringw& text) { applySkipCaption(text); }

GDialogNode* TutorialController::window(NameId name) const {
    auto it = windows_.find(name);
    return it.atEnd() ? nullptr : it->value.get();
}

// ---- Running ----

void TutorialController::start(s32 firstHint) {
    hintIndex_ = 0;
    if (!script_ || !uiParent_) return;
    // Showing a hint can run code outside the controller that drops the owner's reference; this
    // handle keeps the object alive until the method returns.
    RefHandle<TutorialController> keepSelf = RefHandle<TutorialController>::share(this);
    // A second start() does not register twice. If the device is missing or refuses, the tutorial
    // still runs, and handleEvent() then depends on the other callers that pass events in.
    if (!listening_) {
        EngineDevice* device = getDevice();
        if (device && device->addListener(this, kListenerPriority)) {
            listening_ = true;
            device_ = RefHandle<EngineDevice>::share(device);
        }
    }
    started_ = true;
    // A hint before the first is the first.
    hintIndex_ = std::max(firstHint, 0);
    showHint();
}

void TutorialController::stop() {
    if (listening_ && device_) device_->removeListener(this);
    listening_ = false;
    device_ = nullptr;
    stopped_ = true;
    // An index equal to the hint count means the script is over: with 5 hints the index becomes 5,
    // hasCurrentHint() turns false, and the next update() clears the windows. An update() already
    // under way notices the changed index and does not advance.
    if (script_) hintIndex_ = static_cast<s32>(script_->hintCount());
}

bool TutorialController::hasCurrentHint() const {
    return script_ && hintIndex_ >= 0 && static_cast<u32>(hintIndex_) < script_->hintCount();
}

TutorialHint* TutorialController::currentHint() const {
    return hasCurrentHint() ? script_->hint(static_cast<u32>(hintIndex_)) : nullptr;
}

// One tick runs the countdowns, then the hint's actions, then the completion test, and moves on by
// at most one hint. The tick that completes the last hint still returns true; the following one
// removes the windows and returns false.
bool TutorialController::update(s32 elapsedMs) {
    RefHandle<TutorialController> keepSelf = RefHandle<TutorialController>::share(this);
    if (!hasCurrentHint()) {
        removeWindows();
        return false;
    }
    // For the countdowns a value above zero means running and anything else idle, so each expiry
    // acts once.
    if (voiceStartCountdown_ > 0) {
        voiceStartCountdown_ -= elapsedMs;
        if (voiceStartCountdown_ <= 0 && !pendingVoice_.empty()) {
            // The text is copied because the member is emptied before the voice starts; passing
            // the member itself would hand over an empty string.
            const stringw text = pendingVoice_;
            pendingVoice_ = stringw();
            playVoice(text);
        }
    }
    if (voiceStopCountdown_ > 0) {
        voiceStopCountdown_ -= elapsedMs;
        if (voiceStopCountdown_ <= 0) textDone_ = true;
    }
    if (displayCountdown_ > 0) {
        displayCountdown_ -= elapsedMs;
        if (displayCountdown_ <= 0) textDone_ = true;
    }

    RefHandle<TutorialHint> hint = RefHandle<TutorialHint>::share(currentHint());
    const s32 index = hintIndex_;
    hint->updateActions(elapsedMs);
    // A request may have ended the tutorial meanwhile.
    if (hintIndex_ != index) return true;
    bool complete = hint->isCompleted(levelScene_.get()) || skipTips_ || skipRequested_;
    // With autoAdvance, a finished text completes the hint unless one of its actions is still
    // waiting for something.
    if (autoAdvance && textDone_ && !hint->hasWaitingAction()) complete = true;

    if (!complete) {
        if (missCountdown_ > 0) {
            missCountdown_ -= elapsedMs;
            // The countdown stays where it ran out, so the cue comes once
            // per click.
            if (missCountdown_ <= 0) (void)playTutorialCue(tn::ButtonMissed(), true);
        }
        return true;
    }

    // Cleared whatever completed the hint, so one skip click passes one hint, and a click that
    // completed the hint in time gives no miss cue.
    skipRequested_ = false;
    missCountdown_ = -1;
    // The copy keeps the list and its actions alive while they run, even if a callback changes the
    // hint or ends the script.
    const array<RefHandle<TutorialAction>> actions = hint->actions;
    for (const RefHandle<TutorialAction>& action : actions) action->onHintCompleted();
    // If an action moved the index, advancing again would pass over a hint or step beyond the end
    // that stop() set.
    if (hintIndex_ != index) return true;
    ++hintIndex_;
    showHint();
    return true;
}

// Runs again at each update() after the end and then finds nothing to do. The hole and the
// guideline stay in place until the destructor.
void TutorialController::removeWindows() {
    detach(arrowLayer_.get());
    arrowLayer_ = nullptr;
    for (auto it = windows_.getIterator(); !it.atEnd(); ++it) detach(it->value.get());
    windows_.clear();
}

void TutorialController::finish() {
    GGameLevelScene* level = levelScene_.get();
    if (!level) return;
    // The handlers of the event may let go of the level, which is still needed for the second
    // delivery.
    RefHandle<GGameLevelScene> keepLevel = RefHandle<GGameLevelScene>::share(level);
    // Up the level's tree: the game-play scene hears it.
    RefHandle<CEvent> up = makeRef<GEventTutorialFinished>();
    (void)postGameEvent(level, up.get());
    // And down into the level: its places and objectives hear it.
    RefHandle<CEvent> down = makeRef<GEventTutorialFinished>();
    if (!level->routeToChildren(RouteMode::ChildrenThenSelf, down.get())) (void)level->handleEvent(down.get());
}

// ---- Input ----

bool TutorialController::handleEvent(CEvent* event) {
    if (!event) return false;
    RefHandle<TutorialController> keepSelf = RefHandle<TutorialController>::share(this);
    if (event->isKindOf(EventId::SceneControlClicked)) {
        const ControlNode* control = static_cast<CEventSceneControlClicked*>(event)->control;
        const NameId name = control ? control->getName() : NameId();
        if (name == tn::SkipButton()) {
            // The click only sets a flag, which the next update() acts on. When the script locks
            // skipping, the click is treated like one on another control: it starts the miss
            // countdown and goes on to the actions.
            if (!script_ || !script_->lockSkip) skipRequested_ = true;
        } else if (name == tn::MenuButton() || name == tn::HelpButton()) {
            // These always work and never count as a miss.
            return false;
        }
        // Each click restarts the countdown. With ticks of 30 ms, 70 goes to 40, 10 and -20, so
        // the cue plays at the third tick unless the hint completes first.
        missCountdown_ = kMissDelayMs;
    } else if (event->isKindOf(EventId::SceneListItemClicked)) {
        missCountdown_ = kMissDelayMs;
    } else if (event->isKindOf(EventId::InputMouseMove)) {
        return false;
    } else if (event->isKindOf(EventId::SoundCueFinished)) {
        // Only the end of this controller's own voice is its business;
        // another controller may be waiting for the end of its own.
        SoundCue* cue = static_cast<CEventSoundCueFinished*>(event)->cue;
        if (!cue || cue != voiceCue_.get()) return false;
        onCueFinished(cue);
        return true;
    }
    if (!hasCurrentHint()) return false;
    RefHandle<TutorialHint> hint = RefHandle<TutorialHint>::share(currentHint());
    const array<RefHandle<TutorialAction>> actions = hint->actions;
    bool swallowed = false;
    for (const RefHandle<TutorialAction>& action : actions) {
        // Each action sees the event even after an earlier one has swallowed it; a single taker is
        // enough to make the result true.
        if (action->handleEvent(event)) swallowed = true;
    }
    return swallowed;
}

// ---- Voice ----

void TutorialController::stopVoice() {
    if (voiceCue_) (void)voiceCue_->stop(kVoiceFadeOutMs);
    // With the handle gone, a late finish event of the fading cue no longer matches voiceCue_ and
    // is ignored.
    voiceCue_ = nullptr;
}

void TutorialController::playVoice(const stringw& text) {
    // A dictionary key between percent signs names its cue by the bare key.
    stringw key = text;
    // "%Hint_1%" has 8 characters, so 6 are taken from index 1, giving "Hint_1". The length test
    // ensures that at least one character remains. Text without a leading percent sign is used as
    // it is.
    if (key.size() >= 3 && key[0] == u'%') key = key.subString(1, static_cast<s32>(key.size()) - 2);
    const stringc narrowKey = narrowText(key);
    const NameId cueName(narrowKey);
    // If the same cue is already playing it is left running, so two hints in a row with the same
    // text do not restart the voice.
    const bool playing =
        voiceCue_ && voiceCue_->getPlayState() == SoundState::Playing && voiceCue_->getName() == cueName;
    if (!playing) {
        stopVoice();
        voiceCue_ = RefHandle<SoundCue>::share(playTutorialCue(cueName, false));
    }
    if (!voiceCue_) {
        // No voice for the text: its reading time stands in.
        if (CDictionary* dictionary = getServices().getDictionary()) {
            displayCountdown_ = hintDisplayTime(static_cast<s32>(dictionary->lookup(narrowKey).size()));
        }
    }
    // The text counts as unfinished until update() runs out the display countdown or the one
    // started when the voice ends.
    textDone_ = false;
}

void TutorialController::onCueFinished(SoundCue* cue) {
    if (!autoAdvance || cue != voiceCue_.get()) return;
    // countdownOf() raises a delay of 0 to 1, since 0 would read as idle; a 16 ms tick then takes
    // it to -15 and marks the text done.
    voiceStopCountdown_ = countdownOf(tutorialGlobalConfig().speechSoundStopDelay);
}

}  // namespace game
