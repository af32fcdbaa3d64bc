// The video scene: choosing a clip, starting it, and where it leads after.
#include "game/scenes/video_scene.h"

#include "engine/audio/sound_manager.h"
#include "engine/device/cursor_control.h"
#include "engine/device/engine_device.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/nodes/video_node.h"

namespace game {

namespace {

// Plays one of two clips and then leads on to another scene. A prepare method must run before the
// navigation into the scene, because it binds the clip's node and sets firstClip_, which later
// picks both the state to play and the way out. Entering the scene starts the clip, the timer then
// polls it, and either its end or Esc leads to finish().
constexpr u32 kKeyEscape = 27;
constexpr s32 kMusicGroup = 1;

void showCursor(bool visible) {
    EngineDevice* device = getDevice();
    if (ICursorControl* cursor = device ? device->getCursorControl() : nullptr) cursor->setVisible(visible);
}

}  // namespace

GVideoScene::GVideoScene(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GBaseSceneNode(key, parent, sceneManager) {
    // A screen-filling scene: every visit loads it afresh.
    contentFlags_ = kContentFlagNeverCache;
}

GVideoNode* GVideoScene::videoNode() const { return static_cast<GVideoNode*>(videoNode_.get()); }

GVideoNode* GVideoScene::findClip(NameId name) const {
    // The result of the binding is ignored: clip starts as null, and the prepare methods test the
    // pointer instead.
    GVideoNode* clip = nullptr;
    (void)bindNodes(const_cast<GVideoScene*>(this), {{clip, {names::Scene(), name}, NodeNeed::Required}});
    return clip;
}

bool GVideoScene::prepareClip1() {
    firstClip_ = true;
    videoNode_ = findClip(names::Clip1());
    return videoNode_.get() != nullptr;
}

bool GVideoScene::prepareClip2() {
    firstClip_ = false;
    videoNode_ = findClip(names::Clip2());
    return videoNode_.get() != nullptr;
}

bool GVideoScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    // When the base answers true, neither the cursor, the music nor the clip is touched.
    if (GBaseSceneNode::onNavigationStarted(event)) return true;
    if (event->to == this) {
        showCursor(false);
        EngineDevice* device = getDevice();
        if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) sounds->stopGroup(kMusicGroup);
        if (GVideoNode* video = videoNode()) {
            video->setState(firstClip_ ? names::PlayClip1() : names::PlayClip2(), nullptr, NameId());
            video->setLooped(false);
            video->setPaused(false);
        }
    }
    if (event->from == this) showCursor(true);
    return true;
}

bool GVideoScene::onTimer(u32 elapsedMs) {
    (void)GBaseSceneNode::onTimer(elapsedMs);
    GVideoNode* video = videoNode();
    if (!video || !video->isPlaying()) finish();
    return true;
}

bool GVideoScene::onKeyUp(CEventInputKeyUp* event) {
    // Esc counts only when the base has not taken the key.
    if (!GBaseSceneNode::onKeyUp(event) && event->virtualKey == kKeyEscape) finish();
    return true;
}

void GVideoScene::finish() {
    SceneNode* previous = getPreviousScene();
    // A missing previous scene counts as not being the map, so the second clip then goes to the
    // main menu. The first clip goes back without this test.
    if (!firstClip_ && (!previous || !previous->isKindOf(GameTypeId::MapScene))) {
        (void)goToLoadingScene(LoadingMode::MainMenu, stringw(), false);
        return;
    }
    (void)back(0, navBackFromName(), navBackToName());
}

}  // namespace game
