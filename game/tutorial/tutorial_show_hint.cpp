// Putting a hint on the screen: passing over the hints that need no
// showing, the highlight hole and guideline, the large and small window
// pairs and what each window shows, the voice's schedule, and the arrows.
#include "engine/core/matrix4.h"
#include "engine/core/random.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/button_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/base_node.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/base/text_lists.h"
#include "game/config/global_config.h"
#include "game/level/game_level_scene.h"
#include "game/nodes/base_scene_node.h"
#include "game/nodes/dialog_node.h"
#include "game/nodes/nine_grid_hole_node.h"
#include "game/tutorial/tutorial_controller.h"
#include "game/tutorial/tutorial_cues.h"
#include "game/tutorial/tutorial_highlight.h"
#include "game/tutorial/tutorial_script.h"

namespace game {

namespace {

namespace tn = names::tutorial;

// The caption the windows' skip buttons get when the script is loaded.
constexpr const c16* kSkipCaption = u"%GamePlay_SkipTutorialBtn%";

void enter(BaseNode* node, NameId state) {
    if (node) node->setState(state, nullptr, NameId());
}

// Puts the state on the node's children, whereas enter() puts it on the node itself; showWindow()
// uses both on the same dialog.
void enterOnChildren(BaseNode* node, NameId state) {
    if (node) node->setChildrenState(state, nullptr, 1);
}

void setVisible(BaseNode* node, bool visible) {
    if (node) node->setVisible(visible);
}

// A point of the world in the node's own plane: the inverse of its world
// matrix as a 2D transform, the origin when it has none.
vector2d intoNodeSpace(const BaseNode* node, const vector3d& point) {
    // For a node at (100, 50) without turn or scale, the world point (130, 90) becomes (30, 40).
    // The point's z is dropped, and the node must not be null.
    const matrix4 inverse(node->getWorldMatrix(), MatrixInverse2D);
    vector2d local(point.X, point.Y);
    inverse.transformVect2D(local);
    return local;
}

}  // namespace

void TutorialController::showHint() {
    if (!script_) return;
    // What the previous hint left pending, its voice included, is dropped before the search, so
    // that this also holds when the search ends in finish().
    textDone_ = false;
    pendingVoice_ = stringw();
    voiceStartCountdown_ = -1;
    voiceStopCountdown_ = -1;
    displayCountdown_ = -1;
    stopVoice();

    // Declared outside the loop so that the reference keeps the hint alive to the end of the
    // method, even if a sink called below drops the script.
    RefHandle<TutorialHint> hint;
    for (;;) {
        // Each turn either stops at a hint or moves the index on by one, so the search ends here
        // at the latest when the hints run out.
        if (!hasCurrentHint()) {
            finish();
            return;
        }
        hint = RefHandle<TutorialHint>::share(currentHint());
        // Every hint visited is announced, also those passed over.
        if (hintShownSink_) {
            RefHandle<CEvent> shown = makeRef<GEventTutorialHintShown>(hint->showMapButton);
            (void)hintShownSink_->handleEvent(shown.get());
            // The sink runs foreign code that may stop the tutorial; nothing more may be put on
            // the screen then.
            if (stopped_) return;
        }
        // With tips skipped, a tip at index 2 and a completed hint at index 3 are both passed over
        // and index 4 is shown. The completion test runs before this showing attaches the actions
        // to their sink.
        if ((hint->tip && skipTips_) || hint->isCompleted(levelScene_.get())) {
            ++hintIndex_;
            continue;
        }
        break;
    }

    placeHole(*hint);
    // Compared before the flag is overwritten below. While the size stays the same the windows
    // remain up, and showWindow() can tell a change of text from a window that opens.
    if (smallWindows_ != hint->smallWindow) hidePair(smallWindows_, *hint);
    smallWindows_ = hint->smallWindow;
    hint->attachActions(actionSink_);
    // Attaching may make an action post at once, and the answer may be the end of the tutorial.
    if (stopped_) return;

    // Shared by the two calls below. The normal window goes first and so has the first claim on
    // the darkening, while the quest window, coming second, has the last word on the voice.
    bool darkeningGiven = false;
    const NameId normal = smallWindows_ ? tn::TutorialWindowSmall() : tn::TutorialWindow();
    const NameId quest = smallWindows_ ? tn::TutorialWindowQuestSmall() : tn::TutorialWindowQuest();
    showWindow(window(normal), false, *hint, darkeningGiven);
    showWindow(window(quest), true, *hint, darkeningGiven);
    layArrows(*hint);
}

void TutorialController::placeHole(const TutorialHint& hint) {
    holeShown_ = false;
    if (!highlight_) return;
    // The hole's parent is needed to convert the marker's position. Without it, a hint with a
    // marker is treated by its fixed position and size instead.
    if (!hint.holeMarker.empty() && hole_ && hole_->getParent()) {
        const vector2d p = intoNodeSpace(hole_->getParent(), script_->markerPosition(hint.holeMarker));
        // Next to a marker only the y of the script's guideline position counts, x follows the
        // marker: a marker at (240, 300) and a position of (500, 80) give (240, 80). A position of
        // (0, 0) is passed on as it is, and the highlight then anchors the guideline under the
        // hole.
        const vector2d anchor = hint.guidelinePosition == vector2d(0.0f, 0.0f)
                                    ? vector2d(0.0f, 0.0f)
                                    : vector2d(p.X, hint.guidelinePosition.Y);
        highlight_->show(p, hint.holeSize, hint.isBorder, hint.guidelineText, anchor, true);
        highlight_->setVisible(true);
        holeShown_ = true;
    } else if (!(hint.holeSize == vector2d(0.0f, 0.0f))) {
        // The script's position is taken as it stands, already in the coordinates of the hole's
        // parent.
        highlight_->show(hint.holePosition, hint.holeSize, hint.isBorder, hint.guidelineText, hint.guidelinePosition,
                         true);
        holeShown_ = true;
    } else {
        // A hint with neither a usable marker nor a size has no hole, so the one left by the hint
        // before is taken away along with its guideline.
        highlight_->setVisible(false);
    }
}

// small names the pair that goes away, whereas hint is the one about to be shown in the other
// pair.
void TutorialController::hidePair(bool small, const TutorialHint& hint) {
    const NameId pair[] = {small ? tn::TutorialWindowSmall() : tn::TutorialWindow(),
                           small ? tn::TutorialWindowQuestSmall() : tn::TutorialWindowQuest()};
    for (NameId name : pair) {
        GDialogNode* w = window(name);
        if (!w) continue;
        setVisible(w->getScriptSkipButton(), !script_->lockSkip);
        enterOnChildren(w, hint.hidePressMsg ? tn::HidePressMsg() : tn::ShowPressMsg());
        w->setVisible(false);
    }
}

void TutorialController::showWindow(GDialogNode* w, bool questWindow, const TutorialHint& hint,
                                    bool& darkeningGiven) {
    if (!w) return;
    setVisible(w->getScriptSkipButton(), !script_->lockSkip);
    enterOnChildren(w, hint.hidePressMsg ? tn::HidePressMsg() : tn::ShowPressMsg());
    // Read before the window is shown below, as the cue and the NavTo state belong to a window
    // that opens and not to one that merely changes its hint.
    const bool wasVisible = w->isVisible();
    const array<stringw>& texts = questWindow ? hint.questTexts : hint.texts;

    BaseNode* character = w->getCharacter();
    BaseNode* hintWindow = w->getHintWindow();
    if (!questWindow) {
        // With no text, advisor or speaker the window has nothing to show. It returns without
        // touching darkeningGiven, so the quest window can still darken the screen.
        if (texts.empty() && !hint.advisor && hint.characterRight.empty()) {
            w->setVisible(false);
            return;
        }
        // The speaker's picture and the hero image exclude each other, so each branch sets both;
        // the dialog is used again for later hints and would keep the last choice.
        if (!hint.characterRight.empty()) {
            const NameId speaker = nameOf(hint.characterRight);
            setVisible(w->getHeroImage(), false);
            setVisible(character, true);
            enterOnChildren(character, speaker);
            enter(hintWindow, speaker);
        } else {
            setVisible(w->getHeroImage(), true);
            setVisible(character, false);
            enter(hintWindow, tn::QuestTarvin());
        }
        if (!hint.advisorState.empty()) enterOnChildren(w, nameOf(hint.advisorState));
        enterOnChildren(w, hint.advisorAlign.empty() ? tn::Right() : nameOf(hint.advisorAlign));
    } else {
        // The same test as for the normal window, with the quest flag in place of the advisor and
        // the left character in place of the right.
        if (texts.empty() && !hint.quest && hint.characterLeft.empty()) {
            w->setVisible(false);
            return;
        }
        if (!hint.characterLeft.empty()) {
            const NameId speaker = nameOf(hint.characterLeft);
            enterOnChildren(character, speaker);
            enter(hintWindow, speaker);
        } else {
            // Without a named speaker the default state goes to the character node itself, while a
            // speaker's name goes to its children.
            enter(character, defaultCharacterState);
            enter(hintWindow, defaultCharacterState);
        }
        enterOnChildren(w, hint.windowAlign.empty() ? tn::Left() : nameOf(hint.windowAlign));
    }

    // A window can be up without text, for the advisor or a character alone; its children are then
    // told to hide.
    enterOnChildren(w, texts.empty() ? tn::Hide() : tn::Show());
    enter(w, aspectRatioStateName());
    w->setVisible(true);
    if (!wasVisible) {
        (void)playTutorialCue(tn::TutorialWindowCue(), false);
        enter(w, names::NavTo());
    }

    // One window of the hint darkens the screen, the first to get here.
    if (hint.darkening && !darkeningGiven) {
        w->setDarkeningVisible(true);
        darkeningGiven = true;
    } else {
        // Switched off explicitly, since the same dialog may have darkened the screen for an
        // earlier hint.
        w->setDarkeningVisible(false);
    }

    TextNode* text = w->getWindowText();
    // Leaves before the voice is scheduled, so a quest window without text does not take away the
    // voice set by the normal window.
    if (texts.empty()) {
        setVisible(text, false);
        w->setSkipButtonVisible(false);
        return;
    }
    RandomGenerator* random = getServices().getRandomGenerator();
    // The list is not empty here, so the remainder is a valid index: with 3 texts, a random 7
    // picks index 1. Without a generator the first text is used.
    const stringw& chosen = texts[random ? random->next() % texts.size() : 0];
    if (text) {
        text->setVisible(true);
        enterOnChildren(text, hint.textBgType == 0 ? tn::Type1() : tn::Type2());
        text->setText(chosen);
        // Set after the text, because the line count is that of the new one. The zero spacing
        // takes back what a longer text before it may have left.
        text->setKerning(text->getLineCount() > kTightTextLines ? vector2d(0.0f, kTightLineSpacing)
                                                                : vector2d(0.0f, 0.0f));
    }
    if (voiceEnabled) {
        // The quest window comes second, so its text is the one voiced when
        // both windows speak.
        pendingVoice_ = chosen;
        voiceStartCountdown_ = countdownOf(tutorialGlobalConfig().speechSoundStartDelay);
    }
    // A window offers one way to skip. Where the script lets the window's
    // "SkipButton" end the hint, the hint window's own button does not
    // stand beside it with the same caption (a click on that one only
    // counts as a click); as "Go on" it stays.
    BaseNode* scriptSkip = w->getScriptSkipButton();
    ButtonNode* own = w->getSkipButton();
    const bool sameCaption = own && own->getText() == stringw(kSkipCaption);
    // The script button's visibility was set from lockSkip at the top of this method. With
    // skipping locked that button is hidden, and the window's own one may stay even with the same
    // caption.
    w->setSkipButtonVisible(skipButtonVisible && !(sameCaption && scriptSkip && scriptSkip->isVisible()));
}

void TutorialController::layArrows(const TutorialHint& hint) {
    BaseNode* layer = arrowLayer_.get();
    if (!layer) return;
    // Cleared before the template is looked at, so the arrows of the previous hint go even when no
    // new ones can be made.
    layer->removeAllChildren();
    if (!arrowTemplate_) return;
    for (const ArrowSpec& wanted : hint.arrows) {
        RefHandle<BaseNode> arrow = arrowTemplate_->clone(layer);
        if (!arrow) continue;
        // Set on each copy, so the template itself may stay hidden.
        arrow->setVisible(true);
        vector3d p = wanted.position;
        if (!wanted.marker.empty() && script_) {
            const vector3d marker = script_->markerPosition(wanted.marker);
            // The layer's world matrix is brought up to date before intoNodeSpace() inverts it; a
            // stale one would put the arrow in the wrong place.
            layer->updateWorldTransform();
            const vector2d local = intoNodeSpace(layer, marker);
            // Only x and y are converted; z is the marker's world value.
            p = vector3d(local.X, local.Y, marker.Z);
        }
        const f32 a = wanted.rotation.Z;
        const f32 s = wanted.shift;
        NameId state = tn::ArrowLeft();
        // The shift moves the arrow away from its target, against the direction it points. With p
        // at (200, 100) and a shift of 30, left stands at (230, 100), up at (200, 130), right at
        // (170, 100) and down at (200, 70).
        vector3d at(p.X + s, p.Y, p.Z);
        // Within 3 degrees of a quarter turn the arrow takes a ready state instead of a rotation:
        // 88 counts as up, 84 does not.
        if (a >= -3.0f && a <= 3.0f) {
            // Pointing left, the template's own turn.
        } else if (a >= 87.0f && a <= 93.0f) {
            state = tn::ArrowUp();
            at = vector3d(p.X, p.Y + s, p.Z);
        } else if (a >= 177.0f && a <= 183.0f) {
            state = tn::ArrowRight();
            at = vector3d(p.X - s, p.Y, p.Z);
        } else if (a >= 267.0f && a <= 273.0f) {
            state = tn::ArrowDown();
            at = vector3d(p.X, p.Y - s, p.Z);
        } else {
            // Any other angle, such as 45, keeps the left-pointing state and turns the node
            // itself.
            arrow->setRotation(vector3d(0.0f, 0.0f, a));
        }
        enterOnChildren(arrow.get(), state);
        arrow->setPosition(at);
    }
}

}  // namespace game
