// The application's device events: update with the volume fades and the
// periodic content release, the frame with its letterbox bars, focus, the
// close request, display and window changes, and the video-mode, sound and
// cursor rules the options and player scenes use.
#include "game/app/game_app.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/logger.h"
#include "engine/core/matrix4.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_ids.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_node.h"
#include "engine/video/image/image.h"
#include "engine/video/quad_batch.h"
#include "game/base/game_ids.h"
#include "game/base/game_names.h"
#include "game/base/player_notices.h"
#include "game/base/profile_keys.h"
#include "game/config/global_config.h"

#include <cmath>

namespace game {

namespace {

// Content nothing else holds is dropped at most this often.
constexpr s32 kContentReleaseIntervalMs = 5000;
// A fade smaller than this is no fade.
constexpr f32 kFadeEpsilon = 0.000001f;
// Screens whose shape is within this share of the interface's are stretched.
constexpr f32 kStretchTolerance = 0.1f;
// The strip the bars leave on wide screens: 16:10.
constexpr f32 kWidestDrawnRatio = 1.6f;
// The cursor images are drawn for 32-bit desktops.
constexpr s32 kMinCursorDesktopBits = 17;
constexpr s32 kCursorHotSpot = 2;

stringc numberText(f32 value) { return stringc(value); }

}  // namespace

// Built once, on the first call, and then shared. It starts from the entries of EventReceiver and
// adds the application's own, so a new handler also needs its EventId paired with it here before
// this map can lead to it.
const EventMap& GGameApp::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        EventReceiver::getEventMap(),
        {
            {EventId::DeviceVideoDriverCreated, &eventHandler<&GGameApp::onVideoDriverCreated>},
            {EventId::DeviceDisplayChanged, &eventHandler<&GGameApp::onDisplayChanged>},
            {EventId::DeviceWindowResized, &eventHandler<&GGameApp::onWindowResized>},
            {EventId::SystemFlowUpdate, &eventHandler<&GGameApp::onUpdate>},
            {EventId::SystemFlowRender, &eventHandler<&GGameApp::onRender>},
            {EventId::SystemWindowFocus, &eventHandler<&GGameApp::onWindowFocus>},
            {EventId::SystemFlowCloseRequest, &eventHandler<&GGameApp::onCloseRequest>},
            {EventId::InputKeyDown, &eventHandler<&GGameApp::onKeyDown>},
            {EventId::InputKeyUp, &eventHandler<&GGameApp::onKeyUp>},
        });
    return eventMap;
}

// Advances the clocks by the event's step and moves each running fade on, then raises notices and
// lets unused content go at intervals.
bool GGameApp::onUpdate(CEventSystemFlowUpdate* event) {
    const s32 elapsed = static_cast<s32>(event->elapsedMs);
    totalTime_ += elapsed;
    lastStep_ = elapsed;
    if (!fades_.empty()) {
        SoundManager* sounds = device_ ? device_->getSoundManager() : nullptr;
        if (!sounds) return false;
        // The index moves on only when the entry stays. A finished fade is replaced by the last
        // one, which must be looked at under the same index.
        for (u32 i = 0; i < fades_.size();) {
            VolumeFade& fade = fades_[i];
            fade.elapsedMs += elapsed;
            if (fade.elapsedMs < fade.durationMs) {
                // The volume is worked out from the start rather than added up, so rounding does
                // not build up. From 1.0 with a change of -0.5 over 100 ms, steps of 40 ms give
                // 0.8, then 0.6. A duration of 0 goes to the other branch once elapsedMs is 0 or
                // more, which keeps it out of this division.
                const f32 share = static_cast<f32>(fade.elapsedMs) / static_cast<f32>(fade.durationMs);
                sounds->setGroupVolume(fade.startVolume + share * fade.change, fade.group);
                ++i;
            } else {
                // Lands exactly on the target however far the step overshot: at 120 of 100 ms the
                // example above ends at 0.5, not at 0.4.
                sounds->setGroupVolume(fade.startVolume + fade.change, fade.group);
                // The last fade moves into the gap and is advanced next.
                fades_[i] = fades_[fades_.size() - 1];
                fades_.erase(fades_.size() - 1);
            }
        }
    }
    // What the player must be told comes up over whatever scene is shown.
    noticeSaveFailures();
    showPendingNotices(uiScene_.get(), elapsed);
    contentReleaseTimer_ += elapsed;
    // The timer restarts from 0 and does not carry the excess over, so the pause is a little
    // longer than the interval: with 16 ms steps the release comes at 5008 ms.
    if (contentReleaseTimer_ > kContentReleaseIntervalMs) {
        if (content_) content_->releaseUnused();
        contentReleaseTimer_ = 0;
    }
    return false;
}

// Draws the interface scene and then the bars over it. When beginScene fails it leaves before
// endScene, so the two calls stay paired.
bool GGameApp::onRender(CEventSystemFlowRender*) {
    IGraphicsDriver* driver = device_ ? device_->getVideoDriver() : nullptr;
    if (!driver || !driver->beginScene(true, true, color(clearColor_))) return false;
    if (uiScene_) uiScene_->render(driver);
    // Quads still waiting in the batch must go out before the bars, or they could be drawn later
    // and cover them.
    if (QuadBatch* batch = driver->getQuadBatch()) batch->flush();
    drawBars();
    (void)driver->endScene();
    return false;
}

void GGameApp::drawBars() {
    IGraphicsDriver* driver = device_ ? device_->getVideoDriver() : nullptr;
    if (!driver) return;
    driver->setMaterial(barMaterial_);
    // The bars are kept in screen pixels, so the position and scale that alignGameScreen gives the
    // scene must not apply to them.
    driver->setTransform(TransformState::World, matrix4());
    const color black(0xFF000000u);
    for (const IntRect* bar : {&barLeftTop_, &barRightBottom_}) {
        driver->drawRectangle(black, kyr::IntRect{bar->x1, bar->y1, bar->x2, bar->y2}, nullptr);
    }
}

// The texture flags are set on the driver itself, so they are set again for each one announced
// here. The new driver may also have another screen size, hence the alignment at the end, which
// does nothing while there is no interface scene.
bool GGameApp::onVideoDriverCreated(CEventDeviceVideoDriverCreated*) {
    IGraphicsDriver* driver = device_ ? device_->getVideoDriver() : nullptr;
    if (driver) {
        driver->setTextureFlag(kTextureMipMaps, false);
        driver->setTextureFlag(kTextureDiscardImage, true);
    }
    if (device_) device_->setCaption(device_->getSettings()->getTextW("TitleCaption"));
    alignGameScreen();
    return false;
}

bool GGameApp::onDisplayChanged(CEventDeviceDisplayChanged* event) {
    // Stored before applyCursor runs, because that method decides by this depth whether the cursor
    // image can be used.
    desktopBits_ = event->bits;
    applyCursor();
    return false;
}

bool GGameApp::onWindowResized(CEventDeviceWindowResized*) {
    alignGameScreen();
    return true;
}

bool GGameApp::onWindowFocus(CEventSystemWindowFocus* event) {
    getLogger()->writeText(event->active ? "Window focustrue" : "Window focusfalse", 1);
    if (SoundManager* sounds = device_ ? device_->getSoundManager() : nullptr) {
        // Groups 1 and 0 pause while the window is inactive and resume with it; groups 2 and 3 are
        // left as they are.
        sounds->setGroupPaused(!event->active, 1);
        sounds->setGroupPaused(!event->active, 0);
    }
    return false;
}

// Asks for confirmation only when a game is in progress. Otherwise it returns false without
// opening a scene.
bool GGameApp::onCloseRequest(CEventSystemFlowCloseRequest*) {
    getLogger()->writeText("CEventSystemFlowCloseRequest event received", 1);
    if (!uiScene_) return false;
    SceneNode* top = uiScene_->getActiveScene();
    bool playing = false;
    // Follows the chain of previous scenes, so a game counts as in progress even when another
    // scene lies over the GamePlayScene.
    for (SceneNode* scene = top; scene && !playing; scene = scene->getPreviousScene()) {
        playing = scene->isKindOf(GameTypeId::GamePlayScene);
    }
    // A second request while the confirmation is already on top must not open another one over it.
    if (top && top->isKindOf(GameTypeId::QuitConfirmationScene)) return true;
    if (!playing || !content_) return false;
    RefHandle<Resource> loaded = content_->get(kContentSceneNode, stringw(u"scenes/QuitConfirmationScene.kscn"), true);
    BaseNode* node = loaded ? dynamic_cast<BaseNode*>(loaded.get()) : nullptr;
    if (!node || !node->isKindOf(NodeTypeId::Scene)) return false;
    // The typed handle takes its share before the loaded one is dropped; the other way round the
    // scene could lose its last reference in between.
    RefHandle<SceneNode> confirmation = RefHandle<SceneNode>::share(static_cast<SceneNode*>(node));
    loaded = nullptr;
    return uiScene_->navigate(top, confirmation.get(), names::NoTransTo(), NameId(), false);
}

// Keeps at most one fade for a group, which is why the search may stop at the first match. A
// replaced fade starts from the volume reached so far, so the sound does not jump when the target
// changes midway.
void GGameApp::fadeGroupVolume(f32 target, s32 group, s32 durationMs) {
    SoundManager* sounds = device_ ? device_->getSoundManager() : nullptr;
    if (!sounds) return;
    const f32 current = sounds->getGroupVolume(group);
    const f32 change = target - current;
    for (u32 i = 0; i < fades_.size(); ++i) {
        if (fades_[i].group != group) continue;
        // The group is already at the target, so the old fade is removed; left running, it would
        // pull the volume away again.
        if (std::fabs(change) <= kFadeEpsilon) {
            fades_[i] = fades_[fades_.size() - 1];
            fades_.erase(fades_.size() - 1);
        } else {
            fades_[i] = VolumeFade{durationMs, 0, group, current, change};
        }
        return;
    }
    if (std::fabs(change) > kFadeEpsilon) fades_.push_back(VolumeFade{durationMs, 0, group, current, change});
}

// Turns the profile's percentages into fade targets. While speech plays, globalConfig_ must exist,
// as its throttle values are read. With a sound volume of 80 and a throttle of 0.5, groups 0 and 2
// go to 0.4 while group 3 stays at 0.8. Group 1 follows the music settings.
void GGameApp::applySoundSettings(bool speechPlaying) {
    ParameterSet* settings = playerOrCommonSettings();
    if (!settings) return;
    const bool soundOn = settings->getBool(ProfileKey::SoundOn);
    const bool musicOn = settings->getBool(ProfileKey::MusicOn);
    f32 soundFactor = 1.0f;
    f32 musicFactor = 1.0f;
    if (speechPlaying) {
        soundFactor = globalConfig_->questDialogueSoundsThrottleValue;
        musicFactor = globalConfig_->questDialogueMusicThrottleValue;
    }
    const f32 sound = soundOn ? settings->getFloat(ProfileKey::SoundVolume) * 0.01f : 0.0f;
    const f32 music = musicOn ? settings->getFloat(ProfileKey::MusicVolume) * 0.01f : 0.0f;
    // Sounds give way quickly when speech starts and come back more slowly after it.
    const s32 duration = speechPlaying ? 100 : 500;
    fadeGroupVolume(sound * soundFactor, 0, duration);
    fadeGroupVolume(sound * soundFactor, 2, duration);
    fadeGroupVolume(sound, 3, duration);
    fadeGroupVolume(music * musicFactor, 1, duration);
    // Switched-off sounds are stopped at once and do not wait for the fade to 0. Music has no such
    // stop and fades out.
    if (!soundOn) {
        if (SoundManager* sounds = device_ ? device_->getSoundManager() : nullptr) {
            for (s32 group : {0, 2, 3}) sounds->stopGroup(group);
        }
    }
}

// Hands the whole record to the device, so callers fill in the size and the full-screen flag
// first.
bool GGameApp::recreateVideoDriver() { return device_ && device_->setCreationRecord(creationRecord_); }

void GGameApp::setFullScreen(bool on) {
    // On a desktop this low the switch to a window is refused before the record or the profile is
    // touched.
    if (!on && desktopSize().height <= kMinWindowedDesktopHeight) return;
    creationRecord_.width = screenSize_.width;
    creationRecord_.height = screenSize_.height;
    creationRecord_.fullscreen = on ? 1 : 0;
    (void)recreateVideoDriver();
    // The choice is stored for an active player only; without one the mode still changes.
    if (ParameterSet* player = activePlayerSettings()) {
        player->setBool(ProfileKey::FullScreen, on);
        (void)player->save();
    }
    // Comes after the record is updated, since the cursor image depends on its full-screen flag.
    applyCursor();
}

void GGameApp::applyScreenSize() {
    ParameterSet* player = activePlayerSettings();
    if (!player) return;
    screenSize_ = sizeForWideMode(player->getBool(ProfileKey::AutoWideMode));
    creationRecord_.width = screenSize_.width;
    creationRecord_.height = screenSize_.height;
    // In full screen just the record changes, and the new size waits for the next time the driver
    // is recreated.
    if (!creationRecord_.fullscreen) (void)recreateVideoDriver();
}

void GGameApp::applyPlayerVideoMode() {
    ParameterSet* player = activePlayerSettings();
    if (!player) return;
    screenSize_ = sizeForWideMode(player->getBool(ProfileKey::AutoWideMode));
    const bool wantFull = player->getBool(ProfileKey::FullScreen);
    // Compared before the record is overwritten. The record takes the new size only when the
    // driver is recreated, so until then a difference can still be found by a later call.
    const bool sizeDiffers = creationRecord_.width != screenSize_.width || creationRecord_.height != screenSize_.height;
    bool recreate = false;
    if (wantFull && !creationRecord_.fullscreen) {
        creationRecord_.fullscreen = 1;
        recreate = true;
    } else if (!wantFull && creationRecord_.fullscreen && desktopSize().height > kMinWindowedDesktopHeight) {
        creationRecord_.fullscreen = 0;
        recreate = true;
    } else if (!wantFull && sizeDiffers) {
        creationRecord_.fullscreen = 0;
        recreate = true;
    }
    if (recreate) {
        creationRecord_.width = screenSize_.width;
        creationRecord_.height = screenSize_.height;
        (void)recreateVideoDriver();
    }
    applyCursor();
}

void GGameApp::applyCursor() {
    ParameterSet* settings = playerOrCommonSettings();
    // A player who chose the Windows cursor keeps whatever cursor is set; nothing is reset here.
    if (!content_ || !settings || settings->getBool(ProfileKey::WindowsCursor)) return;
    CCursorControl* cursor = device_ ? device_->getCursorControl() : nullptr;
    if (!cursor) return;
    // A 16-bit desktop falls below the limit and gets no image, while 24 and 32 bits pass.
    if (desktopBits_ < kMinCursorDesktopBits) {
        cursor->setCursorImage(nullptr, 0, 0);
        return;
    }
    const stringw& path = creationRecord_.fullscreen ? cursorFullScreenPath_ : cursorWindowPath_;
    RefHandle<Resource> loaded = content_->get(kContentImage, path, true);
    // The content type is checked first because the static_cast below does no check of its own.
    if (!loaded || loaded->contentType() != kContentImage) return;
    cursor->setCursorImage(static_cast<Image*>(loaded.get()), kCursorHotSpot, kCursorHotSpot);
}

// Reads the size from the current driver, picks stretching, bars above and below or bars at the
// sides, and leaves the bars for drawBars.
void GGameApp::alignGameScreen() {
    if (!uiScene_) return;
    IGraphicsDriver* driver = device_ ? device_->getVideoDriver() : nullptr;
    if (!driver) return;
    const Dimension2D size = driver->getScreenSize();
    const s32 W = static_cast<s32>(size.width);
    const s32 H = static_cast<s32>(size.height);
    const f32 Wf = static_cast<f32>(W);
    const f32 Hf = static_cast<f32>(H);
    const f32 uiW = designSize_.X;
    const f32 uiH = designSize_.Y;
    const f32 uiRatio = uiW / uiH;
    const f32 screenRatio = Wf / Hf;
    // The interface's height at the screen's width and its width at the
    // screen's height, from the single-precision ratio but not rounded to
    // single precision before they are cut: 1024 / (4/3 as a float) stays
    // just below 768.
    const s32 t = static_cast<s32>(static_cast<f64>(Wf) / static_cast<f64>(uiRatio));
    const s32 o = static_cast<s32>(static_cast<f64>(Hf) * static_cast<f64>(uiRatio));
    // The difference is relative to the interface's ratio: 1280 x 1024 has 1.25 against 1.333, a
    // difference of 0.0625, and is stretched, while 1920 x 1080 gives 0.333 and is not.
    const f32 diff = std::fabs(screenRatio - uiRatio) / uiRatio;

    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 scaleX = 1.0f;
    f32 scaleY = 1.0f;
    if (diff < kStretchTolerance) {
        scaleX = Wf / uiW;
        scaleY = Hf / uiH;
        barLeftTop_ = {0, 0, 0, H};
        barRightBottom_ = {W, 0, W, H};
        getLogger()->writeText("Stretched", 1);
    } else if (o > W) {
        scaleX = scaleY = Wf / uiW;
        y = static_cast<f32>(H - t) * 0.5f;
        const s32 b = static_cast<s32>(y);
        barLeftTop_ = {0, 0, W, b};
        barRightBottom_ = {0, b + t, W, H};
    } else {
        scaleX = scaleY = Hf / uiH;
        // The interface is centred: at 1920 x 1080 the scale is 1.40625, o is 1440 and x is 240.
        x = (Wf - static_cast<f32>(o)) * 0.5f;
        const f32 k = (screenRatio - kWidestDrawnRatio) / screenRatio;
        // The side bars are narrower than x, because the scene stays visible beyond its design
        // width up to 16:10. At 1920 x 1080 the share k is about 0.1, or some 96 pixels a side
        // before rounding up. The extra pixel covers the edge; at 1280 x 800, where k is 0, it is
        // the whole bar.
        const s32 v = static_cast<s32>(std::ceil(Wf * k * 0.5f)) + 1;
        barLeftTop_ = {0, 0, v, H};
        barRightBottom_ = {W - v, 0, W, H};
    }
    uiScene_->setPosition(vector3d(x, y, 0.0f));
    uiScene_->setScale(vector3d(scaleX, scaleY, 1.0f));
    getLogger()->writeString(stringc("Screen ratio: ") + numberText(screenRatio) + ", UI ratio: " +
                                 numberText(uiRatio) + ", diff: " + numberText(diff),
                             1);
    getLogger()->writeString(stringc("Game screen aligned. Scene pos: ") + numberText(x) + "," + numberText(y) +
                                 "; Scale: " + numberText(scaleX) + "," + numberText(scaleY),
                             1);
}

}  // namespace game
