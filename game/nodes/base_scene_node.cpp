// The game scene base: its event map, navigation and key handling, the
// aspect-ratio choice, the statistics overlay and the jump to the loading
// scene.
#include "game/nodes/base_scene_node.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/logger.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_ids.h"
#include "game/base/game_globals.h"
#include "game/config/game_services.h"
#include "game/base/player_notices.h"
#include "game/base/game_names.h"

namespace game {

namespace {

// The developer overlay's depth: above every scene, and still inside the
// depth range the drivers' 2D projection draws (-10000 to 10000); a depth
// beyond it is clipped away and the overlay never shows.
constexpr f32 kDebugOverlayDepth = 10000.0f;

// Key codes the scenes compare.
constexpr u32 kKeyEnter = 13;
constexpr u32 kKeyEscape = 27;

// The drawn ratios a layout can be made for, in ascending order.
struct RatioChoice {
    // Width divided by height, the same form as the ratio the choice compares it with.
    f32 ratio;
    // A function and not a stored id, so only the winning entry's name is asked for.
    NameId (*name)();
};

// The kind is checked before the static_cast; a null node or one of another kind gives null, so
// callers test only the result.
SceneManager* asSceneManager(BaseNode* node) {
    return node && node->isKindOf(NodeTypeId::SceneManager) ? static_cast<SceneManager*>(node) : nullptr;
}

}  // namespace

NameId navToName() { return names::NavTo(); }
NameId navBackToName() { return names::NavBackTo(); }
NameId navFromName() { return names::NavFrom(); }
NameId navBackFromName() { return names::NavBackFrom(); }

// Picks the table entry with the smallest distance to width / height, after two early returns for
// shapes outside the table. For example 1680x1050 is 1.6 and gives Ratio16x10, while 1700x1000 is
// 1.7, which is 0.1 from 16:10 but about 0.078 from 16:9, and gives Ratio16x9.
NameId aspectRatioStateNameFor(s32 width, s32 height) {
    const f32 r = height != 0 ? static_cast<f32>(width) / static_cast<f32>(height) : 0.0f;
    const f32 fourThirds = 4.0f / 3.0f;
    const f32 sixteenNinths = 16.0f / 9.0f;
    // A zero height was turned into ratio 0 above and ends here, as does a screen narrower than
    // 4:3 such as 1280x1024 (1.25).
    if (!(r >= fourThirds)) return names::Ratio4x3();
    // Wider screens take the widest layout there is: 2560x1080 is about 2.37 and still gives
    // Ratio16x9.
    if (r > sixteenNinths) return names::Ratio16x9();
    const RatioChoice choices[] = {
        {fourThirds, &names::Ratio4x3},
        {1.5f, &names::Ratio3x2},
        {1.6f, &names::Ratio16x10},
        {sixteenNinths, &names::Ratio16x9},
    };
    const RatioChoice* best = &choices[0];
    // Needs no absolute value: the first return has already sent off everything below 4:3, so the
    // difference is zero or more.
    f32 bestDistance = r - choices[0].ratio;
    for (const RatioChoice& choice : choices) {
        f32 distance = r - choice.ratio;
        if (distance < 0.0f) distance = -distance;
        // The comparison is strict and the table ascends, so on equal distances the earlier,
        // smaller ratio stays. Reordering the table would change who wins a tie.
        if (distance < bestDistance) {
            best = &choice;
            bestDistance = distance;
        }
    }
    return best->name();
}

// Feeds aspectRatioStateNameFor with the desktop size in full screen and the driver's screen size
// otherwise. With no app, no device or no size to read, both numbers stay 0 and the answer is
// Ratio4x3.
NameId aspectRatioStateName() {
    s32 width = 0;
    s32 height = 0;
    EngineDevice* device = theApp() ? getDevice() : nullptr;
    // The device is looked up only when there is an app, so a device here also means theApp() can
    // be dereferenced. In full screen the driver branch is not tried, even when there is no mode
    // list.
    if (device && theApp()->creationRecord().fullscreen) {
        if (VideoModeList* modes = device->getVideoModeList()) {
            width = modes->screenWidth;
            height = modes->screenHeight;
        }
    } else if (IGraphicsDriver* driver = device ? device->getVideoDriver() : nullptr) {
        const Dimension2D size = driver->getScreenSize();
        width = static_cast<s32>(size.width);
        height = static_cast<s32>(size.height);
    }
    return aspectRatioStateNameFor(width, height);
}

// Once forgetOwner has run this returns false, which detaches the timer, so a timer that outlives
// its scene stops by itself.
bool GSceneTimer::onTimer(u32 elapsedMs) { return owner_ && owner_->onTimer(elapsedMs); }

// The timer gets its interval here but no manager, so it does not tick yet; onNavigationFinished
// registers it when the scene has been reached.
GBaseSceneNode::GBaseSceneNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : SceneNode(key, parent, sceneManager), sceneTimer_(makeRef<GSceneTimer>(this)) {
    sceneTimer_->interval = kSceneTimerIntervalMs;
}

GBaseSceneNode::~GBaseSceneNode() {
    heldResources_.clear();
    // The timer holds a plain pointer to this scene and is reference counted, so another holder
    // may keep it longer. The pointer is cleared before the timer is taken off its manager, so no
    // tick can reach a scene that is being destroyed.
    sceneTimer_->forgetOwner();
    sceneTimer_->setTimerManager(nullptr);
}

const EventMap& GBaseSceneNode::getEventMap() {
    // Built once, on the first call, from the control node's map plus the scene entries. The
    // handlers are virtual, so a derived scene changes a reaction by overriding the method and
    // needs no map entry of its own for these events.
    static const EventMap eventMap = extendEventMap(
        ControlNode::getEventMap(),
        {
            {EventId::SystemFlowWindowDestroyed, &eventHandler<&GBaseSceneNode::onApplicationClose>},
            {EventId::SystemWindowFocus, &eventHandler<&GBaseSceneNode::onActivationChanged>},
            {EventId::SceneMessageBoxClosed, &eventHandler<&GBaseSceneNode::onMessageBoxResult>},
            {EventId::SceneNavigationStarted, &eventHandler<&GBaseSceneNode::onNavigationStarted>},
            {EventId::SceneNavigationFinished, &eventHandler<&GBaseSceneNode::onNavigationFinished>},
            {EventId::SceneControlClickStarted, &eventHandler<&GBaseSceneNode::onControlPressed>},
            {EventId::SceneControlClicked, &eventHandler<&GBaseSceneNode::onControlClicked>},
            {EventId::SceneControlHoverGained, &eventHandler<&GBaseSceneNode::onControlHovered>},
            {EventId::SceneControlHoverLost, &eventHandler<&GBaseSceneNode::onControlUnhovered>},
            {EventId::SceneControlFocusGained, &eventHandler<&GBaseSceneNode::onControlFocused>},
            {EventId::SceneControlFocusLost, &eventHandler<&GBaseSceneNode::onControlUnfocused>},
            {EventId::SceneControlValueChanged, &eventHandler<&GBaseSceneNode::onValueChanged>},
            {EventId::SceneListItemClicked, &eventHandler<&GBaseSceneNode::onListItemClicked>},
            {EventId::SceneListItemHovered, &eventHandler<&GBaseSceneNode::onListItemHovered>},
            {EventId::SceneListItemUnhovered, &eventHandler<&GBaseSceneNode::onListItemUnhovered>},
            {EventId::DeviceVideoDriverCreated, &eventHandler<&GBaseSceneNode::onDeviceRecreated>},
        });
    return eventMap;
}

// The empty handlers return false and leave the event unhandled; they exist for derived scenes to
// override.
bool GBaseSceneNode::onApplicationClose(CEventSystemFlowWindowDestroyed*) { return false; }
bool GBaseSceneNode::onActivationChanged(CEventSystemWindowFocus*) { return false; }
bool GBaseSceneNode::onMessageBoxResult(CEventSceneMessageBoxClosed*) { return false; }

// Runs for navigations of other scenes too, so the ratio state is refreshed each time. Leaving
// this scene stops its timer. Arriving asks for the statistics overlay, except when the arriving
// scene is the overlay itself, which would otherwise ask for another one.
bool GBaseSceneNode::onNavigationStarted(CEventSceneNavigationStarted* event) {
    playAspectRatioState();
    if (event->from == this) {
        sceneTimer_->setTimerManager(nullptr);
    } else if (event->to == this && !isKindOf(GameTypeId::DebugStatsScene)) {
        showDebugStats();
    }
    return false;
}

bool GBaseSceneNode::onNavigationFinished(CEventSceneNavigationFinished* event) {
    if (event->to != this) return false;
    // Time starts at the end of the navigation, so the transition itself is not counted, and a
    // scene entered again starts from 0.
    timeInScene = 0;
    CTimerManager* own = getTimerManager();
    // Registers only when the manager differs, so a timer that is already running there is left
    // alone.
    if (sceneTimer_->getTimerManager() != own) sceneTimer_->setTimerManager(own);
    return false;
}

void GBaseSceneNode::playButtonCue(ControlNode* control, NameId cue) {
    // Hover and press events come for all sorts of controls; only buttons make a sound.
    if (!control || !control->isKindOf(NodeTypeId::Button)) return;
    EngineDevice* device = getDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) (void)sounds->playCue(cue, false, 0);
}

bool GBaseSceneNode::onControlPressed(CEventSceneControlClickStarted* event) {
    // The sound comes with the press, before it is known whether the press becomes a click.
    playButtonCue(event->control, names::ButtonClick());
    return false;
}

bool GBaseSceneNode::onControlClicked(CEventSceneControlClicked*) { return false; }

bool GBaseSceneNode::onControlHovered(CEventSceneControlHoverGained* event) {
    playButtonCue(event->newControl, names::ButtonOver());
    return false;
}

bool GBaseSceneNode::onControlUnhovered(CEventSceneControlHoverLost*) { return false; }
bool GBaseSceneNode::onControlFocused(CEventSceneControlFocusGained*) { return false; }
bool GBaseSceneNode::onControlUnfocused(CEventSceneControlFocusLost*) { return false; }
bool GBaseSceneNode::onValueChanged(CEventSceneControlValueChanged*) { return false; }
bool GBaseSceneNode::onListItemClicked(CEventSceneListItemClicked*) { return false; }
bool GBaseSceneNode::onListItemHovered(CEventSceneListItemHovered*) { return false; }
bool GBaseSceneNode::onListItemUnhovered(CEventSceneListItemUnhovered*) { return false; }

// The ratio may come from the driver's screen size, so a new driver means choosing the state
// again.
bool GBaseSceneNode::onDeviceRecreated(CEventDeviceVideoDriverCreated*) {
    playAspectRatioState();
    return false;
}

bool GBaseSceneNode::onKeyUp(CEventInputKeyUp* event) {
    // The base class has the first say; a key it used does not also navigate back.
    if (SceneNode::onKeyUp(event)) return true;
    if (!backOnKey) return false;
    if (event->virtualKey != kKeyEscape && event->virtualKey != kKeyEnter) return false;
    (void)back(0, navBackFromName(), navBackToName());
    // The key counts as used even when back() had nowhere to go, since its result is ignored.
    return true;
}

SceneNode* GBaseSceneNode::openSceneFile(const stringw& path, bool keepPrevious, NameId fromState, NameId toState) {
    SceneNode* opened = navigateToFile(path, keepPrevious, fromState, toState);
    if (opened) return opened;
    getLogger()->write(stringw(u"Unable to open scene: ") + path, 3);
    // A scene refused while another moves is no news to the player; one
    // whose file is missing or does not read is: this scene stays, and the
    // player is told which file it was.
    GameServices* app = theApp();
    CContentManager* content = app ? app->content() : nullptr;
    // Asking for the file again tells the two cases apart: if it loads, the navigation was merely
    // refused and only the log line remains.
    if (content && !content->get(kContentSceneNode, path, true)) raiseContentNotice(path, true);
    return nullptr;
}

// The state is worked out at each call and not stored, so a changed screen size shows at the next
// call.
void GBaseSceneNode::playAspectRatioState() { setChildrenState(aspectRatioStateName(), nullptr, 1); }

bool GBaseSceneNode::onTimer(u32 elapsedMs) {
    // Without the focus the count pauses but the timer stays attached, because the result is true
    // either way.
    if (isFocused()) timeInScene += static_cast<s32>(elapsedMs);
    return true;
}

void GBaseSceneNode::holdResource(Resource* resource) {
    // Each call adds a reference, also for a resource that is already held; they are all dropped
    // together in the destructor.
    if (resource) heldResources_.push_back(RefHandle<Resource>::share(resource));
}

void GBaseSceneNode::showDebugStats() {
    if (!developerMode) return;
    GameServices* app = theApp();
    SceneManager* ui = app ? app->uiScene() : nullptr;
    if (!ui) return;
    if (SceneManager* own = asSceneManager(getSceneManager())) {
        for (BaseNode* scene : own->getChildren()) {
            // An overlay the manager reports as retired does not count, so a new one can be made
            // beside it.
            if (scene->isKindOf(GameTypeId::DebugStatsScene) && !own->isRetired(scene)) return;
        }
    }
    NodeFactory* factory = getServices().getNodeFactory();
    if (!factory) return;
    RefHandle<BaseNode> created = factory->createNode(stringw(u"GDebugStatsScene"), makeContentKey(app->content(), stringw()));
    // The factory returns a general node, so the kind is checked before the cast below.
    if (!created || !created->isKindOf(NodeTypeId::Scene)) return;
    SceneNode* overlay = static_cast<SceneNode*>(created.get());
    overlay->setName(names::DebugStatsSceneName());
    overlay->setPosition(vector3d(0.0f, 0.0f, kDebugOverlayDepth));
    (void)ui->navigate(nullptr, overlay, NameId(), navToName(), false);
}

// Loads the intro scene, hands it the job and only then shows it. All checks come before the first
// change, so after a false result the current scene carries on as it was.
bool GBaseSceneNode::goToLoadingScene(s32 mode, const stringw& scenePath, bool keepPrevious) {
    GameServices* app = theApp();
    CContentManager* content = app ? app->content() : nullptr;
    if (!content) return false;
    const stringw introFile(u"scenes/IntroScene.kscn");
    RefHandle<Resource> loaded = content->get(kContentSceneNode, introFile, true);
    BaseNode* node = loaded ? dynamic_cast<BaseNode*>(loaded.get()) : nullptr;
    // Both tests are needed: the kind allows the static_cast to GBaseSceneNode below, the
    // dynamic_cast finds the job interface.
    LoadingSceneJob* job = node && node->isKindOf(GameTypeId::IntroScene) ? dynamic_cast<LoadingSceneJob*>(node) : nullptr;
    if (!job) {
        raiseContentNotice(introFile);
        return false;
    }
    // This takes its own reference before the loaded handle is let go, so the scene stays alive
    // through the calls below.
    RefHandle<GBaseSceneNode> loading = RefHandle<GBaseSceneNode>::share(static_cast<GBaseSceneNode*>(node));
    loaded = nullptr;
    // The job is set before the scene is entered, so it is in place when the navigation events
    // reach the loading scene.
    job->setMode(mode, scenePath, keepPrevious);
    // The given scene returns early: the world scene's template collection and the manager's other
    // scenes are left as they are.
    if (mode == LoadingMode::GivenScene) {
        (void)navigate(loading.get(), keepPrevious, navFromName(), navToName());
        return true;
    }
    if (SceneManager* world = app->worldScene()) world->setTemplateCollection(nullptr);
    SceneManager* own = asSceneManager(getSceneManager());
    if (!own) own = app->uiScene();
    if (own) (void)own->setRootScene(loading.get(), names::NavToFirst());
    // The loading scene has just become the manager's only scene, so the overlay has to be asked
    // for again.
    showDebugStats();
    return true;
}

}  // namespace game
