// The level-select map ("scenes/MapNewScene.kscn"): a scrollable picture
// with one location button per level. It reads the active player's progress
// and shows per level whether it is open, the medals won in each mode and,
// in a hint window over the hovered level, its stages and which were
// finished in time. A click selects a level, "PlayButton" starts it,
// "SelectModeButton" opens the mode selection and "MenuButton" returns to
// the main menu. After a level was passed for the first time it marks that
// level and the next and plays the map tutorial written for it.
#pragma once

#include "engine/core/array.h"
#include "engine/core/ref_counted.h"
#include "engine/nodes/button_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_events.h"
#include "game/nodes/base_scene_node.h"
#include "game/scenes/map_location_button.h"

#include <vector>

namespace game {

using namespace ::kyr;

class GScrollNode;
class TutorialController;

class GMapScene : public GBaseSceneNode {
    KYR_NODE_CLASS(GMapScene, GBaseSceneNode, GameTypeId::MapScene, "GMapScene")
    KYR_EVENT_MAP(GMapScene, GBaseSceneNode)

public:
    // The first-passed member when no level was just passed.
    static constexpr s32 kNoFirstPassed = -10;
    // How often the speech is looked at (ducking the other sounds).
    static constexpr s32 kSpeechPollMs = 250;
    // The hint window and a created tutorial holder lie this deep.
    static constexpr f32 kOverlayDepth = 3000.0f;
    // The hint window is this much wider than its widest part.
    static constexpr f32 kHintMargin = 35.0f;

    GMapScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);


    void afterLoad() override;
    bool onKeyUp(CEventInputKeyUp* event) override;
    bool onActivationChanged(CEventSystemWindowFocus* event) override;
    bool onNavigationStarted(CEventSceneNavigationStarted* event) override;
    bool onNavigationFinished(CEventSceneNavigationFinished* event) override;
    bool onControlPressed(CEventSceneControlClickStarted* event) override;
    bool onControlClicked(CEventSceneControlClicked* event) override;
    bool onControlHovered(CEventSceneControlHoverGained* event) override;
    bool onControlUnhovered(CEventSceneControlHoverLost* event) override;
    bool onTimer(u32 elapsedMs) override;
    // A hint of the map tutorial asks for the map's buttons or hides them.
    virtual bool onTutorialHintShown(GEventTutorialHintShown* event);

    // Reads the progress keys and feeds every level button.
    void readMapProgress();
    // Sets every button's look and state from the progress.
    void feedLevelButtons(const array<s32>& adventureRanks, const array<s32>& heroicRanks, s32 maxUnlocked,
                          s32 firstPassed, s32 selected);
    // Shows the hint window over a level button; null hides it.
    void updateLevelStars(GMapLocationButton* button);
    void hideLevelHint();
    // Scrolls the map so that the selected level is in the middle.
    void centerOnCurrentLevel();
    void startMapTutorial(s32 levelIndex);
    void stopMapTutorial();
    // The speech cues of a level's map tutorial; a negative index only
    // drops the old ones.
    void loadMapSoundPack(s32 levelIndex);
    // Ducks sounds and music while speech plays.
    void pollSpeech();

    [[nodiscard]] u32 buttonCount() const { return static_cast<u32>(buttons_.size()); }
    [[nodiscard]] GMapLocationButton* buttonAt(u32 index) const;
    [[nodiscard]] s32 buttonIndex(const BaseNode* button) const;
    [[nodiscard]] TutorialController* tutorial() const { return tutorial_.get(); }
    [[nodiscard]] s32 firstPassed() const { return firstPassed_; }
    [[nodiscard]] BaseNode* hint() const { return hint_.get(); }
    [[nodiscard]] GScrollNode* scroller() const;
    // The last speech state the checks saw, shared by every map.
    [[nodiscard]] static bool lastSpeechState();
    static void resetSpeechState();

protected:
    ~GMapScene() override;

private:
    // The developer's video keys: true when the key was taken.
    bool playVideoForKey(u32 key);
    void unlockNextLevel();
    void selectClickedLevel(GMapLocationButton* clicked);

    RefHandle<TutorialController> tutorial_;
    std::vector<TypedNodeRef<GMapLocationButton, GameTypeId::MapLocationButton>> buttons_;
    BaseNodeRef scene_;
    BaseNodeRef hintHolder_;
    BaseNodeRef hint_;
    BaseNodeRef stars_;
    BaseNodeRef hintBackground_;
    TypedNodeRef<TextNode, NodeTypeId::Text> hintText_;
    BaseNodeRef arrow_;
    BaseNodeRef star1_;
    BaseNodeRef star2_;
    BaseNodeRef star3_;
    s32 firstPassed_ = kNoFirstPassed;
    TypedNodeRef<GScrollNode, GameTypeId::ScrollNode> scroller_;
    BaseNodeRef tutorialHolder_;
    TypedNodeRef<ButtonNode, NodeTypeId::Button> leftScrollButton_;
    TypedNodeRef<ButtonNode, NodeTypeId::Button> rightScrollButton_;
    s32 speechPollCountdown_ = 1;
};

}  // namespace game
