// The mode selection: the pair of switches and the explaining text.
#include "game/scenes/select_mode_scene.h"

#include "game/base/game_globals.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/scenes/options_scene.h"

namespace game {

namespace {

// Lets the player pick one of two modes. The stored mode, read with isHeroicMode and written with
// setHeroicMode, is the lasting state, and the buttons' looks and the text are derived from it.
// Opening the scene draws all three, a click on the button that is off goes through choose, and
// hovering changes only the text until the cursor leaves. OK, Esc and Enter end in close, which
// has nothing to store because choose has already set the mode.
constexpr u32 kKeyEnter = 13;
constexpr u32 kKeyEscape = 27;

}  // namespace

void GSelectModeScene::afterLoad() {
    GBaseSceneNode::afterLoad();
    const NameId scene = names::Scene();
    (void)bindNodes(this, {
                              {adventureButton_, {scene, names::AdventureModeButton()}, NodeNeed::Required},
                              {heroicButton_, {scene, names::HeroicModeButton()}, NodeNeed::Required},
                              {description_, {scene, names::TextDescription()}, NodeNeed::Required},
                          });
}

void GSelectModeScene::setModeButtonState(ButtonNode* button, bool on) { GOptionsScene::showToggle(button, on); }

void GSelectModeScene::showDescription(bool heroic) {
    if (TextNode* text = description_.get()) text->setText(stringw(heroic ? u"%HeroicModeDesc%" : u"%AdventureModeDesc%"));
}

bool GSelectModeScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    if (GBaseSceneNode::onNavigationStarted(event)) return true;
    if (event->to != this) return false;
    // Without a player's settings there is no mode to show: the buttons and the text stay as they
    // were, yet the navigation counts as handled.
    if (!activePlayerSettings()) return true;
    const bool heroic = isHeroicMode();
    setModeButtonState(adventureButton_.get(), !heroic);
    setModeButtonState(heroicButton_.get(), heroic);
    showDescription(heroic);
    // The scene file may lay itself out per opener.
    if (event->from) setChildrenState(event->from->getName(), nullptr, 1);
    return true;
}

void GSelectModeScene::close() { (void)back(0, names::NavFromSlide(), names::NoSuchState()); }

void GSelectModeScene::choose(bool heroic) {
    setHeroicMode(heroic);
    // Both looks come from the same flag, so exactly one switch of the pair is on.
    setModeButtonState(adventureButton_.get(), !heroic);
    setModeButtonState(heroicButton_.get(), heroic);
}

bool GSelectModeScene::onControlClicked(CEventSceneControlClicked* event) {
    if (GBaseSceneNode::onControlClicked(event)) return true;
    ControlNode* control = event->control;
    if (!control) return false;
    if (control->getName() == names::OkButton()) {
        close();
        return true;
    }
    // A click on the switch that is on does nothing, so the pair cannot be turned off together.
    // With Heroic on, a click on Adventure calls choose(false); a second click there changes
    // nothing.
    if (control == adventureButton_.get() && !GOptionsScene::isToggleOn(adventureButton_.get())) choose(false);
    if (control == heroicButton_.get() && !GOptionsScene::isToggleOn(heroicButton_.get())) choose(true);
    return false;
}

bool GSelectModeScene::onControlHovered(CEventSceneControlHoverGained* event) {
    (void)GBaseSceneNode::onControlHovered(event);
    ControlNode* control = event->newControl;
    if (control && control == adventureButton_.get()) showDescription(false);
    if (control && control == heroicButton_.get()) showDescription(true);
    return false;
}

bool GSelectModeScene::onControlUnhovered(CEventSceneControlHoverLost* event) {
    ControlNode* control = event->oldControl;
    if (!control) return true;
    if (control != adventureButton_.get() && control != heroicButton_.get()) return false;
    // Read from the stored mode, not from the button being left: a click made during the hover has
    // already changed it.
    showDescription(isHeroicMode());
    return false;
}

bool GSelectModeScene::onKeyUp(CEventInputKeyUp* event) {
    if (GBaseSceneNode::onKeyUp(event)) return true;
    if (event->virtualKey != kKeyEscape && event->virtualKey != kKeyEnter) return false;
    close();
    return true;
}

}  // namespace game
