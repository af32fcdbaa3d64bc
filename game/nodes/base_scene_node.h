// game/nodes (over config): the game's node classes and the base of every game scene.
// The base of every game scene: the scene and control events a scene cares
// about turned into sixteen virtual operations, button sounds, the
// aspect-ratio state scene files lay themselves out by, a timer counting
// the time spent in the scene, going back with Esc or Enter, resources kept
// for the scene's lifetime, the developer statistics overlay, and the jump
// to the loading scene.
#pragma once

#include "engine/core/array.h"
#include "engine/core/engine_events.h"
#include "engine/core/name_id.h"
#include "engine/core/resource.h"
#include "engine/core/string_types.h"
#include "engine/device/timer_manager.h"
#include "engine/scene/node_class.h"
#include "engine/scene/scene_node.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

// The engine's default navigation states.
[[nodiscard]] NameId navToName();
[[nodiscard]] NameId navBackToName();
[[nodiscard]] NameId navFromName();
[[nodiscard]] NameId navBackFromName();
// "Ratio_4/3", "Ratio_3/2", "Ratio_16/10" or "Ratio_16/9", whichever is
// nearest to the screen's shape (the desktop in full screen, else the video
// driver's screen); the smaller ratio wins a tie.
[[nodiscard]] NameId aspectRatioStateName();
// The same choice for a given size.
[[nodiscard]] NameId aspectRatioStateNameFor(s32 width, s32 height);

// What goToLoadingScene loads next.
namespace LoadingMode {
enum : s32 {
    MainMenu = 0,
    Map = 1,
    Level = 2,
    GivenScene = 3,
};
}  // namespace LoadingMode

// The loading scene as the scene base hands it its job (the intro scene
// implements it): the mode (LoadingMode), the scene file of mode 3 and the
// keep-previous flag of the final navigation.
class LoadingSceneJob {
public:
    virtual void setMode(s32 mode, const stringw& targetScenePath, bool keepPrevious) = 0;

protected:
    ~LoadingSceneJob() = default;
};

class GBaseSceneNode;

// The scene timer: a client of the scene's own timer manager that calls the
// scene while it lives. It does not keep the scene alive.
class GSceneTimer : public TimerClient {
public:
    explicit GSceneTimer(GBaseSceneNode* owner) : owner_(owner) {}
    bool onTimer(u32 elapsedMs) override;
    void forgetOwner() { owner_ = nullptr; }

protected:
    ~GSceneTimer() override = default;

private:
    GBaseSceneNode* owner_;
};

class GBaseSceneNode : public SceneNode {
    KYR_NODE_CLASS(GBaseSceneNode, SceneNode, GameTypeId::BaseScene, "GBaseSceneNode")
    KYR_EVENT_MAP(GBaseSceneNode, ControlNode)

public:
    // The scene timer's interval: the scene and its derived scenes tick at it.
    static constexpr u32 kSceneTimerIntervalMs = 30;

    GBaseSceneNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);


    // Esc or Enter go back to the previous scene when backOnKey is set.
    bool onKeyUp(CEventInputKeyUp* event) override;

    // The sixteen scene operations, in slot order.
    virtual bool onApplicationClose(CEventSystemFlowWindowDestroyed* event);
    virtual bool onActivationChanged(CEventSystemWindowFocus* event);
    virtual bool onMessageBoxResult(CEventSceneMessageBoxClosed* event);
    virtual bool onNavigationStarted(CEventSceneNavigationStarted* event);
    virtual bool onNavigationFinished(CEventSceneNavigationFinished* event);
    virtual bool onControlPressed(CEventSceneControlClickStarted* event);
    virtual bool onControlClicked(CEventSceneControlClicked* event);
    virtual bool onControlHovered(CEventSceneControlHoverGained* event);
    virtual bool onControlUnhovered(CEventSceneControlHoverLost* event);
    virtual bool onControlFocused(CEventSceneControlFocusGained* event);
    virtual bool onControlUnfocused(CEventSceneControlFocusLost* event);
    virtual bool onValueChanged(CEventSceneControlValueChanged* event);
    virtual bool onListItemClicked(CEventSceneListItemClicked* event);
    virtual bool onListItemHovered(CEventSceneListItemHovered* event);
    virtual bool onListItemUnhovered(CEventSceneListItemUnhovered* event);
    virtual bool onDeviceRecreated(CEventDeviceVideoDriverCreated* event);

    // Makes a fresh loading scene do the job: modes 0-2 make it the only
    // scene of this scene's manager, mode 3 navigates to it from here. False
    // (nothing changed) when "scenes/IntroScene.kscn" gives no loading scene.
    bool goToLoadingScene(s32 mode, const stringw& scenePath, bool keepPrevious);
    // In developer mode, pushes the statistics overlay over the UI scenes
    // unless one is there already.
    void showDebugStats();
    // Kept until the scene is destroyed; null is ignored.
    void holdResource(Resource* resource);
    // Enters the aspect-ratio state on the direct children.
    void playAspectRatioState();
    // navigateToFile, with an error line when the scene cannot be opened.
    SceneNode* openSceneFile(const stringw& path, bool keepPrevious, NameId fromState, NameId toState);

    // The scene timer's call: counts time in the scene while it has the
    // focus; false detaches the timer.
    virtual bool onTimer(u32 elapsedMs);
    [[nodiscard]] GSceneTimer* sceneTimer() const { return sceneTimer_.get(); }

    // Time since the navigation into the scene finished, counted while the
    // scene has the focus.
    s32 timeInScene = 0;
    // Esc and Enter go back to the previous scene.
    bool backOnKey = false;

protected:
    ~GBaseSceneNode() override;

    // The scene's own button sound for a control, when it is a button.
    static void playButtonCue(ControlNode* control, NameId cue);

    array<RefHandle<Resource>> heldResources_;
    // Registered with the scene's timer manager while the scene is entered.
    RefHandle<GSceneTimer> sceneTimer_;
};

}  // namespace game
