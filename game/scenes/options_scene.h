// The options ("scenes/OptionsScene.kscn"), opened from the main menu and
// from the in-game menu: sound and music volume, sound and music on or off,
// full screen, the system cursor, the tutorial and the wide-screen layout.
// Every change is written to the active player's profile and applied at
// once; a toggle is saved at once, a volume once the slider has rested for
// a moment (or the scene is left), not at every step of a drag. From the
// main menu it also opens the credits.
#pragma once

#include "engine/nodes/button_node.h"
#include "engine/nodes/slider_node.h"
#include "engine/scene/typed_node_ref.h"
#include "game/nodes/base_scene_node.h"

namespace game {

using namespace ::kyr;

class GOptionsScene : public GBaseSceneNode {
    KYR_NODE_CLASS(GOptionsScene, GBaseSceneNode, GameTypeId::OptionsScene, "GOptionsScene")

public:
    GOptionsScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr)
        : GBaseSceneNode(key, parent, sceneManager) {}

    void afterLoad() override;
    // Alt+Enter shows the full-screen setting the application switched to.
    bool onKeyDown(CEventInputKeyDown* event) override;
    // Esc and Enter go back.
    bool onKeyUp(CEventInputKeyUp* event) override;
    // Shows the settings, and enters the state named after the opener.
    bool onNavigationStarted(CEventSceneNavigationStarted* event) override;
    bool onControlClicked(CEventSceneControlClicked* event) override;
    // A slider moved: its volume stored and applied; the save waits.
    bool onValueChanged(CEventSceneControlValueChanged* event) override;
    // Saves a volume change once the slider has rested kVolumeSaveDelayMs.
    bool onTimer(u32 elapsedMs) override;

    // How long a volume slider must rest before its value is saved.
    static constexpr u32 kVolumeSaveDelayMs = 250;
    [[nodiscard]] bool isVolumeSavePending() const { return volumeSavePending_; }

    // A toggle's look: on is the green template with "%Options_On%".
    static void showToggle(ButtonNode* button, bool on);
    [[nodiscard]] static bool isToggleOn(const ButtonNode* button);
    // The system arrow, or the game's cursor picture.
    static void applyCursorSetting(bool systemCursor);
    // A window needs a desktop higher than the application's limit.
    [[nodiscard]] static bool desktopAllowsWindow();

    [[nodiscard]] SliderNode* soundSlider() const { return soundSlider_.get(); }
    [[nodiscard]] SliderNode* musicSlider() const { return musicSlider_.get(); }
    [[nodiscard]] ButtonNode* soundToggle() const { return soundToggle_.get(); }
    [[nodiscard]] ButtonNode* musicToggle() const { return musicToggle_.get(); }
    [[nodiscard]] ButtonNode* fullScreenToggle() const { return fullScreenToggle_.get(); }
    [[nodiscard]] ButtonNode* cursorToggle() const { return cursorToggle_.get(); }
    [[nodiscard]] ButtonNode* tutorialToggle() const { return tutorialToggle_.get(); }
    [[nodiscard]] ButtonNode* wideScreenToggle() const { return wideScreenToggle_.get(); }

protected:
    ~GOptionsScene() override = default;

private:
    void goBack();
    void showWarning(const c16* text);
    void saveVolumesNow();

    bool volumeSavePending_ = false;
    u32 sinceVolumeChangeMs_ = 0;

    TypedNodeRef<SliderNode, NodeTypeId::Slider> soundSlider_;
    TypedNodeRef<SliderNode, NodeTypeId::Slider> musicSlider_;
    TypedNodeRef<ButtonNode, NodeTypeId::Button> soundToggle_;
    TypedNodeRef<ButtonNode, NodeTypeId::Button> musicToggle_;
    TypedNodeRef<ButtonNode, NodeTypeId::Button> fullScreenToggle_;
    TypedNodeRef<ButtonNode, NodeTypeId::Button> cursorToggle_;
    TypedNodeRef<ButtonNode, NodeTypeId::Button> tutorialToggle_;
    TypedNodeRef<ButtonNode, NodeTypeId::Button> wideScreenToggle_;
};

}  // namespace game
