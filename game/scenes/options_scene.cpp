// The options: binding, showing the settings, the toggles and sliders, and
// the way back.
#include "game/scenes/options_scene.h"

#include "engine/audio/sound_manager.h"
#include "engine/device/cursor_control.h"
#include "engine/device/engine_device.h"
#include "engine/scene/profile_manager.h"
#include "game/base/game_globals.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/base/profile_keys.h"
#include "game/config/game_services.h"

namespace game {

namespace {

// Enter is 13 both as a typed character and as a virtual key, so this one constant serves
// onKeyDown, which compares the character, and onKeyUp, which compares the virtual key.
constexpr u32 kKeyEnter = 13;
constexpr u32 kKeyEscape = 27;
// Desktops of this depth or less show the system cursor only.
constexpr s32 kMaxSystemCursorOnlyBits = 16;

// Does nothing when there is no device or no sound manager, so callers need no check of their own.
void playCue(NameId cue) {
    EngineDevice* device = getDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) (void)sounds->playCue(cue, false, 0);
}

void applySound() {
    if (GameServices* app = theApp()) app->applySoundSettings(false);
}

// The screen as the game runs it, which the player's setting need not be:
// a player made active without its settings applied keeps the screen it
// found.
bool runsFullScreen(const ParameterSet& player) {
    // The running state wins; the profile's setting is read only when there are no game services
    // to ask.
    GameServices* app = theApp();
    return app ? app->creationRecord().fullscreen != 0 : player.getBool(ProfileKey::FullScreen);
}

// Gives 0 without game services. Since 0 is not above kMaxSystemCursorOnlyBits, the cursor toggle
// then shows off and ignores clicks.
s32 desktopBits() {
    GameServices* app = theApp();
    return app ? app->desktopBits() : 0;
}

}  // namespace

// Binds each control by its path under the scene node. The click and slider handlers recognise a
// control by comparing it with these references, so the references have to be bound before input
// can be matched.
void GOptionsScene::afterLoad() {
    GBaseSceneNode::afterLoad();
    const NameId scene = names::Scene();
    (void)bindNodes(this, {
                              {soundSlider_, {scene, names::SoundSlider()}, NodeNeed::Required},
                              {musicSlider_, {scene, names::MusicSlider()}, NodeNeed::Required},
                              {soundToggle_, {scene, names::MuteSoundButton()}, NodeNeed::Required},
                              {musicToggle_, {scene, names::MuteMusicButton()}, NodeNeed::Required},
                              {fullScreenToggle_, {scene, names::FullscreenButton()}, NodeNeed::Required},
                              {cursorToggle_, {scene, names::CursorButton()}, NodeNeed::Required},
                              {tutorialToggle_, {scene, names::TutorialButton()}, NodeNeed::Required},
                              {wideScreenToggle_, {scene, names::AutoWideButton()}, NodeNeed::Required},
                          });
}

// The button's template is the only record of the toggle's state: isToggleOn reads it back. Look
// and state therefore change together, and a toggle given another template would count as off.
void GOptionsScene::showToggle(ButtonNode* button, bool on) {
    if (!button) return;
    button->setTemplateName(on ? names::OnOffButtonGreen() : names::OnOffButtonRed());
    button->setText(stringw(on ? u"%Options_On%" : u"%Options_Off%"));
}

// A null button counts as off.
bool GOptionsScene::isToggleOn(const ButtonNode* button) {
    return button && button->getTemplateName() == names::OnOffButtonGreen();
}

// The comparison is strict: a desktop exactly kMinWindowedDesktopHeight high gets no window.
// Without a device or a mode list the answer is also no, which makes the options show full screen
// as on.
bool GOptionsScene::desktopAllowsWindow() {
    EngineDevice* device = getDevice();
    VideoModeList* modes = device ? device->getVideoModeList() : nullptr;
    return modes && modes->screenHeight > kMinWindowedDesktopHeight;
}

// A null image takes the game's own cursor picture away; switching back lets the game services put
// theirs on again.
void GOptionsScene::applyCursorSetting(bool systemCursor) {
    EngineDevice* device = getDevice();
    ICursorControl* cursor = device ? device->getCursorControl() : nullptr;
    if (!cursor) return;
    if (systemCursor) {
        cursor->setCursorImage(nullptr, 0, 0);
    } else if (GameServices* app = theApp()) {
        app->applyCursor();
    }
}

// Runs for navigation in both directions: leaving flushes a waiting volume save, entering fills
// the controls from the active player's profile. Toggles read their next value from what is shown
// here, so this has to run before the first click.
bool GOptionsScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    if (GBaseSceneNode::onNavigationStarted(event)) return true;
    // Whatever takes the scene away (the credits, a level restart) finds
    // the volumes saved.
    if (event->from == this) saveVolumesNow();
    if (event->to != this) return false;
    ParameterSet* player = activePlayerSettings();
    if (!player) return true;
    // Where no window can be had the game runs full screen, whatever the
    // setting says.
    showToggle(fullScreenToggle_.get(), desktopAllowsWindow() ? runsFullScreen(*player) : true);
    // Colour depth overrides the setting: at 16 bits the test 16 > 16 fails and the toggle shows
    // off, even if the profile says on. The stored value is left alone.
    showToggle(cursorToggle_.get(),
               desktopBits() > kMaxSystemCursorOnlyBits && player->getBool(ProfileKey::WindowsCursor));
    if (SliderNode* slider = soundSlider_.get()) slider->setValue(player->getFloat(ProfileKey::SoundVolume));
    if (SliderNode* slider = musicSlider_.get()) slider->setValue(player->getFloat(ProfileKey::MusicVolume));
    showToggle(soundToggle_.get(), player->getBool(ProfileKey::SoundOn));
    showToggle(musicToggle_.get(), player->getBool(ProfileKey::MusicOn));
    showToggle(tutorialToggle_.get(), player->getBool(ProfileKey::ShowTutorialOn));
    showToggle(wideScreenToggle_.get(), player->getBool(ProfileKey::AutoWideMode));
    // The scene file may lay itself out per opener.
    if (event->from) setChildrenState(event->from->getName(), nullptr, 1);
    return true;
}

// Can be called from several places in a row: the first call clears the flag, so goBack followed
// by the navigation event does not write the profile twice.
void GOptionsScene::saveVolumesNow() {
    if (!volumeSavePending_) return;
    volumeSavePending_ = false;
    if (ParameterSet* player = activePlayerSettings()) (void)player->save();
}

// Counts the time since the last slider step. onValueChanged resets the count to 0, so a
// continuing drag keeps pushing the save back until kVolumeSaveDelayMs passes without a change.
bool GOptionsScene::onTimer(u32 elapsedMs) {
    (void)GBaseSceneNode::onTimer(elapsedMs);
    if (!volumeSavePending_) return true;
    sinceVolumeChangeMs_ += elapsedMs;
    if (sinceVolumeChangeMs_ >= kVolumeSaveDelayMs) saveVolumesNow();
    return true;
}

void GOptionsScene::goBack() {
    saveVolumesNow();
    SceneNode* previous = getPreviousScene();
    // The main menu is left and reached again with the slide transitions; any other opener gets
    // the scene's default ones.
    if (previous && previous->isKindOf(GameTypeId::MainMenuScene)) {
        (void)back(0, names::NavBackFromSlide(), names::NavBackToSlide());
    } else {
        (void)back(0, navBackFromName(), navBackToName());
    }
}

// Shows a box with a single OK button. The result is dropped, so nothing may depend on the
// player's answer.
void GOptionsScene::showWarning(const c16* text) {
    array<stringw> buttons;
    buttons.push_back(stringw(u"%OkBtn%"));
    (void)showMessageBox(names::MessageBox1Button(), buttons, stringw(u"%Warning%"), stringw(text));
}

// The back and credits buttons are matched by name and end the handling with true. Toggles are
// matched by bound reference, act, and then fall through to the final false.
bool GOptionsScene::onControlClicked(CEventSceneControlClicked* event) {
    if (GBaseSceneNode::onControlClicked(event)) return true;
    ControlNode* control = event->control;
    if (!control) return false;
    const NameId name = control->getName();
    if (name == names::BackButton()) {
        goBack();
        return true;
    }
    if (name == names::CreditsButton()) {
        (void)openSceneFile(stringw(u"scenes/CreditsScene.kscn"), true, names::NavFromSlide(), navToName());
        return true;
    }
    ParameterSet* player = activePlayerSettings();
    GameServices* app = theApp();
    // Stores a toggle's new value and saves it.
    auto store = [player](const char* key, bool on) {
        // Without an active player the button still changes its look, but nothing is stored.
        if (!player) return;
        player->setBool(key, on);
        (void)player->save();
    };
    if (control == soundToggle_.get()) {
        const bool on = !isToggleOn(soundToggle_.get());
        showToggle(soundToggle_.get(), on);
        store(ProfileKey::SoundOn, on);
        applySound();
        // Played after applySound so that the click is heard under the new setting; switching off
        // stays silent.
        if (on) playCue(names::ButtonClick());
    } else if (control == musicToggle_.get()) {
        const bool on = !isToggleOn(musicToggle_.get());
        showToggle(musicToggle_.get(), on);
        store(ProfileKey::MusicOn, on);
        applySound();
    } else if (control == fullScreenToggle_.get()) {
        const bool on = !isToggleOn(fullScreenToggle_.get());
        // Only leaving full screen can be refused. The button then keeps its look and the screen
        // mode is not touched.
        if (!on && !desktopAllowsWindow()) {
            showWarning(u"%Options_CantGoWindow%");
        } else {
            showToggle(fullScreenToggle_.get(), on);
            // Unlike the other toggles, this one does not go through store; the new mode is handed
            // to the game services.
            if (app) app->setFullScreen(on);
        }
    } else if (control == cursorToggle_.get()) {
        if (desktopBits() > kMaxSystemCursorOnlyBits) {
            const bool on = !isToggleOn(cursorToggle_.get());
            showToggle(cursorToggle_.get(), on);
            store(ProfileKey::WindowsCursor, on);
            applyCursorSetting(on);
        }
    } else if (control == tutorialToggle_.get()) {
        const bool on = !isToggleOn(tutorialToggle_.get());
        showToggle(tutorialToggle_.get(), on);
        store(ProfileKey::ShowTutorialOn, on);
        // Opened from the in-game menu of a level: the level has to be
        // started again for its tutorial.
        SceneNode* menu = getPreviousScene();
        // Goes two scenes back: options to menu, menu to level. Either may be null, for example
        // when nothing opened the menu.
        SceneNode* level = menu ? menu->getPreviousScene() : nullptr;
        if (on && level && level->isKindOf(GameTypeId::GamePlayScene)) showWarning(u"%WarningTutorialRestart%");
    } else if (control == wideScreenToggle_.get()) {
        const bool on = !isToggleOn(wideScreenToggle_.get());
        showToggle(wideScreenToggle_.get(), on);
        store(ProfileKey::AutoWideMode, on);
        if (app) app->applyScreenSize();
    }
    return false;
}

// A key that stays null means the control is neither slider, and the event is passed on.
bool GOptionsScene::onValueChanged(CEventSceneControlValueChanged* event) {
    if (GBaseSceneNode::onValueChanged(event)) return true;
    ControlNode* control = event->control;
    const char* key = nullptr;
    // The null check on control matters: an unbound slider reference is null too, so a null
    // control would otherwise match it and be dereferenced below.
    if (control && control == soundSlider_.get()) key = ProfileKey::SoundVolume;
    if (control && control == musicSlider_.get()) key = ProfileKey::MusicVolume;
    if (!key) return false;
    if (ParameterSet* player = activePlayerSettings()) {
        // The cast holds because the control was just found equal to one of the two bound sliders.
        player->setFloat(key, static_cast<SliderNode*>(control)->getValue());
        // A drag steps the value many times a second; each step is heard at
        // once, but the profile is written once the slider rests.
        volumeSavePending_ = true;
        sinceVolumeChangeMs_ = 0;
    }
    applySound();
    // Comes after applySound, so the cue lets the player hear the level just set. The music slider
    // plays it too.
    playCue(names::SoundVolumeChange());
    return false;
}

// Alt+Enter does not switch the mode here; after the base class has had the key, the toggle is
// only redrawn from the mode the game runs in.
bool GOptionsScene::onKeyDown(CEventInputKeyDown* event) {
    if (GBaseSceneNode::onKeyDown(event)) return true;
    if (event->character != kKeyEnter || !event->alt) return false;
    ParameterSet* player = activePlayerSettings();
    if (fullScreenToggle_.get() && player) showToggle(fullScreenToggle_.get(), runsFullScreen(*player));
    return true;
}

// Escape and Enter both act as the back button, on release of the key.
bool GOptionsScene::onKeyUp(CEventInputKeyUp* event) {
    if (GBaseSceneNode::onKeyUp(event)) return true;
    if (event->virtualKey != kKeyEscape && event->virtualKey != kKeyEnter) return false;
    goBack();
    return true;
}

}  // namespace game
