// The level-select map: bindings, progress, the level buttons, the hint
// window, centring, the map tutorial, speech ducking, clicks, keys and
// hover.
#include "game/scenes/map_scene.h"

#include "engine/audio/sound_manager.h"
#include "engine/audio/sound_pack.h"
#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/core/matrix4.h"
#include "engine/core/xml_reader.h"
#include "engine/device/cursor_control.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/platform/win_messages.h"
#include "engine/platform/window_system.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/video/graphics_driver.h"
#include "game/base/game_globals.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/base/profile_keys.h"
#include "game/base/text_lists.h"
#include "game/config/game_services.h"
#include "game/config/global_config.h"
#include "game/nodes/scroll_node.h"
#include "game/scenes/video_scene.h"
#include "game/tutorial/tutorial_controller.h"

#include <algorithm>

namespace game {

namespace {

constexpr u32 kKeyEscape = 27;
// Virtual key codes of digits and capital letters equal their character codes, so the literals can
// be compared with event->virtualKey.
constexpr u32 kKeyVideo1 = '1';
constexpr u32 kKeyVideo2 = '2';
constexpr u32 kKeyUnlock = 'U';
// The sound group of the map's speech: its cues are removed before a new pack is loaded, its
// playing drives pollSpeech, and it is paused while the window is inactive.
constexpr s32 kSpeechGroup = 3;

// The last speech state the checks saw (shared by every map).
bool& speechSeen() {
    static bool seen = false;
    return seen;
}

SoundManager* soundManager() {
    EngineDevice* device = getDevice();
    return device ? device->getSoundManager() : nullptr;
}

s32 maxLevelIndex() {
    GameServices* app = theApp();
    GGlobalConfig* config = app ? app->globalConfig() : nullptr;
    // Without a configuration the last index is 0, so afterLoad keeps at most the first child as a
    // level button.
    return config ? config->maxLevelIndex : 0;
}

// A level is on the map only when its configuration was found and names a
// stage: a marker whose level has no files would lead to a loading that
// cannot end in a level.
bool levelPresent(s32 index) {
    GameServices* app = theApp();
    GGlobalConfig* config = app ? app->globalConfig() : nullptr;
    return config && config->stageCount(index) > 0;
}

// "<prefix><number><suffix>".
stringw numberedPath(const c16* prefix, s32 number, const c16* suffix) {
    stringw path(prefix);
    path.appendInt(number);
    path.append(suffix);
    return path;
}

// The list, lengthened with zeros to at least count entries.
void padWithZeros(array<s32>& list, s32 count) {
    while (static_cast<s32>(list.size()) < count) list.push_back(0);
}

// The world translation of a node plus its pivot point.
vector3d anchorPoint(const BaseNode* node) {
    const matrix4& world = node->getWorldMatrix();
    // The pivot is added as it is, without the node's rotation or scale.
    const vector2d& pivot = node->getPivotPoint();
    return vector3d(world.M[12] + pivot.X, world.M[13] + pivot.Y, world.M[14]);
}

// The button's child "HintPosition", else its "LevelMarker".
BaseNode* hintAnchorOf(const BaseNode* button) {
    BaseNode* anchor = button->findChild(names::HintPosition(), 1);
    return anchor ? anchor : button->findChild(names::LevelMarker(), 1);
}

}  // namespace

GMapScene::GMapScene(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GBaseSceneNode(key, parent, sceneManager) {
    // A screen-filling scene: every visit loads it afresh.
    contentFlags_ = kContentFlagNeverCache;
}

// Stopping the tutorial takes it off the scene's pre-handlers, where it would otherwise still be
// listed while the scene is torn down.
GMapScene::~GMapScene() {
    stopMapTutorial();
    buttons_.clear();
}

const EventMap& GMapScene::getEventMap() {
    // Built once, at the first call, from the base class's map plus the one event that the map
    // tutorial sends.
    static const EventMap eventMap = extendEventMap(
        GBaseSceneNode::getEventMap(),
        {{GameEventId::TutorialHintShown, &eventHandler<&GMapScene::onTutorialHintShown>}});
    return eventMap;
}

bool GMapScene::lastSpeechState() { return speechSeen(); }

void GMapScene::resetSpeechState() { speechSeen() = false; }

// Null has two meanings: the index is out of range, or the button's node no longer exists.
GMapLocationButton* GMapScene::buttonAt(u32 index) const {
    return index < buttons_.size() ? buttons_[index].get() : nullptr;
}

// The position in buttons_ serves as the level index throughout the scene. The result -1 covers
// null and the spare markers that afterLoad left out, and the click and hover handlers use it to
// tell those from real levels.
s32 GMapScene::buttonIndex(const BaseNode* button) const {
    for (u32 k = 0; k < buttons_.size(); ++k) {
        if (button && buttons_[k].get() == button) return static_cast<s32>(k);
    }
    return -1;
}

GScrollNode* GMapScene::scroller() const { return scroller_.get(); }

// ---- Bindings ----

void GMapScene::afterLoad() {
    GBaseSceneNode::afterLoad();
    const NameId scene = names::Scene();
    const NodeStep hintHolder(names::HintHolder(), 3);
    const NameId hint = names::Hint1();
    BaseNode* buttonHolder = nullptr;
    (void)bindNodes(this, {
                              {scene_, {scene}, NodeNeed::Required},
                              {buttonHolder, {scene, NodeStep(names::LocationButtons(), 3)}, NodeNeed::Required},
                              {hintHolder_, {scene, hintHolder}, NodeNeed::Required},
                              {hint_, {scene, hintHolder, hint}, NodeNeed::Required},
                              {stars_, {scene, hintHolder, hint, names::Stars()}, NodeNeed::Required},
                              {hintBackground_, {scene, hintHolder, hint, names::Bg()}, NodeNeed::Required},
                              {hintText_, {scene, hintHolder, hint, names::Text()}, NodeNeed::Required},
                              {arrow_, {scene, hintHolder, hint, names::Arrow()}, NodeNeed::Required},
                              {star1_, {scene, hintHolder, hint, names::Stars(), names::Star1()}, NodeNeed::Required},
                              {star2_, {scene, hintHolder, hint, names::Stars(), names::Star2()}, NodeNeed::Required},
                              {star3_, {scene, hintHolder, hint, names::Stars(), names::Star3()}, NodeNeed::Required},
                              {scroller_, {scene, names::SettingsScroller()}, NodeNeed::Required},
                              {leftScrollButton_, {scene, names::LeftScrollButton()}, NodeNeed::Required},
                              {rightScrollButton_, {scene, names::RightScrollButton()}, NodeNeed::Required},
                              // Made at the first map tutorial when the scene has none.
                              {tutorialHolder_, {scene, names::TutorialHolder()}, NodeNeed::Optional},
                          });
    // Without the scene node nothing below can work, so the button list and the profile are left
    // as they are.
    if (!scene_) return;
    buttons_.clear();
    if (BaseNode* holder = buttonHolder) {
        const s32 last = maxLevelIndex();
        const array<BaseNode*>& children = holder->getChildren();
        for (u32 i = 0; i < children.size(); ++i) {
            if (!children[i]->isKindOf(GameTypeId::MapLocationButton)) continue;
            // The child's position is compared with the last level index: with a last index of 9,
            // children 0 to 9 may become level buttons and those from 10 on are hidden and
            // disabled.
            if (static_cast<s32>(i) > last) {
                // A marker of a level the game does not have: neither shown
                // nor taking the pointer, so it cannot pass for a level.
                auto* spare = static_cast<GMapLocationButton*>(children[i]);
                spare->setVisible(false);
                spare->setEnabled(false);
                continue;
            }
            buttons_.emplace_back(children[i]);
        }
        holder->setVisible(true);
    }
    // The hint window stays hidden until updateLevelStars fills and places it for a hovered
    // button.
    if (BaseNode* hintNode = hint_.get()) hintNode->setVisible(false);
    if (ParameterSet* player = activePlayerSettings()) {
        player->setBool(ProfileKey::IsLevelLastScene, false);
        (void)player->save();
    }
}

// ---- Navigation ----

bool GMapScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    if (GBaseSceneNode::onNavigationStarted(event)) return true;
    ParameterSet* player = activePlayerSettings();
    if (!player) return false;
    // Read before the target is tested, so firstPassed_ is refreshed by departures too. The steps
    // after the test are for an arrival here with the event's flag set.
    firstPassed_ = player->getInt(ProfileKey::FirstPassedLevelNum);
    if (event->to != this || !event->flag) return false;
    if (SoundManager* sounds = soundManager()) {
        (void)sounds->playCue(names::MapMusic(), true, 0);
        // onActivationChanged may have left the speech group paused when the window lost its
        // focus, so it is released here.
        sounds->setGroupPaused(false, kSpeechGroup);
    }
    // Every node of the map applies its template again.
    BaseNode* manager = getSceneManager();
    RefHandle<CEventSceneAttached> attached = makeRef<CEventSceneAttached>(
        manager && manager->isKindOf(NodeTypeId::SceneManager) ? static_cast<SceneManager*>(manager) : nullptr);
    // The event goes to the children first, and the scene handles it itself only when none of them
    // took it.
    if (!route(RouteMode::ChildrenThenSelf, attached.get())) (void)handleEvent(attached.get());
    // The captions come after the templates, because applying a template looks up the marker's
    // number afresh and setText reaches only the number bound at that time. Level index 0 is shown
    // as 1.
    for (u32 k = 0; k < buttons_.size(); ++k) {
        if (GMapLocationButton* button = buttons_[k].get()) {
            stringw caption;
            caption.appendInt(static_cast<s32>(k) + 1);
            button->setText(caption);
        }
    }
    // The order of these calls matters. readMapProgress resets firstPassed_, so the sound pack
    // needs it earlier; it may also correct LevelIndex, so centring comes after it.
    loadMapSoundPack(firstPassed_);
    readMapProgress();
    stopMapTutorial();
    centerOnCurrentLevel();
    return false;
}

// The tutorial starts here, once the map has been reached, rather than in onNavigationStarted.
// FirstPassedLevelNum is then reset in the profile and saved, so that a later visit does not
// present the same level as newly passed.
bool GMapScene::onNavigationFinished(CEventSceneNavigationFinished* event) {
    if (GBaseSceneNode::onNavigationFinished(event)) return true;
    if (event->to != this) return false;
    if (ParameterSet* player = activePlayerSettings()) {
        const s32 passed = player->getInt(ProfileKey::FirstPassedLevelNum);
        startMapTutorial(passed);
        // From now on New game in the main menu leads to the map instead of directly into a level.
        player->setBool(ProfileKey::PlayFirstLevel, false);
        firstPassed_ = passed;
        player->setInt(ProfileKey::FirstPassedLevelNum, kNoFirstPassed);
        (void)player->save();
    }
    return false;
}

// ---- Progress ----

void GMapScene::readMapProgress() {
    ParameterSet* player = activePlayerSettings();
    if (!player) return;
    const s32 maxUnlocked = player->getInt(ProfileKey::MaxUnlockedLevelIndex);
    s32 selected = player->getInt(ProfileKey::LevelIndex);
    const s32 last = maxLevelIndex();
    if (selected > last) {
        selected = last;
        player->setInt(ProfileKey::LevelIndex, selected);
        (void)player->save();
    }
    // A level without files is not offered: the choice falls back to the
    // nearest earlier level the game has.
    if (selected > 0 && !levelPresent(selected)) {
        while (selected > 0 && !levelPresent(selected)) --selected;
        player->setInt(ProfileKey::LevelIndex, selected);
        (void)player->save();
    }
    const s32 firstPassed = firstPassed_;
    // Taken and cleared, so a second reading does not mark the same level as newly passed again.
    firstPassed_ = kNoFirstPassed;
    const s32 buttons = static_cast<s32>(buttons_.size());
    array<s32> adventure = parseIntListC(player->getText(ProfileKey::LevelsRanksAdventure));
    // feedLevelButtons stops at the end of the shortest list, so without the padding the buttons
    // beyond the stored ranks would not be set. With 2 stored ranks, choice 4 and 10 buttons the
    // list grows to 5 and then to 10 entries; a rank of 0 means no medal.
    padWithZeros(adventure, selected + 1);
    padWithZeros(adventure, buttons);
    array<s32> heroic = parseIntListC(player->getText(ProfileKey::LevelsRanksHeroic));
    padWithZeros(heroic, selected + 1);
    padWithZeros(heroic, buttons);
    feedLevelButtons(adventure, heroic, maxUnlocked, firstPassed, selected);
}

// Each button that still exists gets its visibility, medals, heroic rank and selection, and last a
// state of its own: Locked, FirstPassed or Passed.
void GMapScene::feedLevelButtons(const array<s32>& adventureRanks, const array<s32>& heroicRanks, s32 maxUnlocked,
                                 s32 firstPassed, s32 selected) {
    for (u32 k = 0; k < buttons_.size() && k < adventureRanks.size() && k < heroicRanks.size(); ++k) {
        GMapLocationButton* button = buttons_[k].get();
        if (!button) continue;
        const s32 i = static_cast<s32>(k);
        NameId state;
        // The level after the highest unlocked one is still offered. With maxUnlocked 3, levels 0
        // to 4 are shown if they have stages, and 5 onward are hidden. The sum is made in 64 bits
        // so that a large stored value cannot overflow.
        if (static_cast<s64>(i) > static_cast<s64>(maxUnlocked) + 1 || !levelPresent(i)) {
            button->setAvailable(false);
            button->setVisible(false);
            state = names::Locked();
        } else {
            button->setVisible(true);
            button->setAvailable(true);
            const s32 adventure = adventureRanks[k];
            const s32 heroic = heroicRanks[k];
            // The better rank of the two modes decides the medal: adventure 1 with heroic 2 gives
            // gold. The heroic badge depends on the heroic rank alone.
            if (adventure == 2 || heroic == 2) {
                button->setGold(true);
            } else if (adventure == 1 || heroic == 1) {
                button->setSilver(true);
            }
            button->setHeroicRank(heroic);
            // With firstPassed 3, button 4 is marked as the next level to play and button 3 gets
            // the FirstPassed state. markLastUnlocked selects the button itself, so setSelected is
            // not needed in that branch.
            if (static_cast<s64>(i) == static_cast<s64>(firstPassed) + 1) {
                button->markLastUnlocked();
            } else if (i == selected) {
                button->setSelected(true);
            }
            if (i == firstPassed) {
                state = names::FirstPassed();
            } else if (static_cast<s64>(i) == static_cast<s64>(maxUnlocked) + 1) {
                state = names::Locked();
            } else {
                state = names::Passed();
            }
        }
        button->setChildrenState(state, nullptr, 1);
    }
}

// ---- The hint window ----

void GMapScene::hideLevelHint() {
    BaseNode* hint = hint_.get();
    if (!hint || !hint->isVisible()) return;
    NodeState* current = hint->getCurrentState();
    // onControlUnhovered calls this for whatever control lost the hover, so a window already on
    // its way out is not sent into the state again.
    if (current && hint->getState(names::Disappear()) == current) return;
    hint->setState(names::Disappear(), nullptr, NameId());
}

// Fills the hint window for one level, sizes it to its content, places it so that its arrow points
// at the button, and then lets it appear. The size must be settled before the position, which
// depends on where the arrow ends up.
void GMapScene::updateLevelStars(GMapLocationButton* button) {
    if (!button) {
        hideLevelHint();
        return;
    }
    BaseNode* holder = hintHolder_.get();
    BaseNode* hint = hint_.get();
    BaseNode* stars = stars_.get();
    BaseNode* background = hintBackground_.get();
    TextNode* text = hintText_.get();
    BaseNode* arrow = arrow_.get();
    BaseNode* starNodes[] = {star1_.get(), star2_.get(), star3_.get()};
    CDictionary* dictionary = getServices().getDictionary();
    ParameterSet* player = activePlayerSettings();
    // The window is changed only when all its parts, the player and the dictionary are there; a
    // missing one leaves it as it was.
    if (!holder || !hint || !stars || !background || !text || !arrow || !starNodes[0] || !starNodes[1] ||
        !starNodes[2] || !player || !dictionary) {
        return;
    }
    s32 index = buttonIndex(button);
    if (index < 0) index = 0;
    GameServices* app = theApp();
    const s32 stages = app && app->globalConfig() ? app->globalConfig()->stageCount(index) : 0;
    const NameId starsState[] = {names::Star0(), names::Star1(), names::Star2(), names::Star3()};
    // One to three stages show that many stars; any other count uses Star0, which also keeps the
    // array index in range.
    stars->setChildrenState(stages >= 1 && stages <= 3 ? starsState[stages] : starsState[0], nullptr, 1);
    const array<s32> masks = parseIntListC(player->getText(ProfileKey::LevelsStages));
    if (static_cast<u32>(index) < masks.size()) {
        const s32 mask = masks[static_cast<u32>(index)];
        // Bit 0 stands for the first star, bit 1 for the second and bit 2 for the third. A mask of
        // 5 (binary 101) makes stars 1 and 3 gold and star 2 silver.
        for (s32 bit = 0; bit < 3; ++bit) {
            starNodes[bit]->setState((mask >> bit) & 1 ? names::Gold() : names::Silver(), nullptr, NameId());
        }
    } else {
        stars->setChildrenState(names::None(), nullptr, 1);
    }
    // For level index 4 this gives "%Level_5%".
    text->setText(numberedPath(u"%Level_", index + 1, u"%"));
    // The window fits its text (or its stars), with the arrow and the stars
    // in its middle.
    const f32 width = std::max(text->getWidestLine(), stars->getBounds().X) + kHintMargin;
    text->setBoundsXY(width, text->getBounds().Y);
    text->setWordWrap(text->getWordWrap());
    background->setBoundsXY(width, background->getBounds().Y);
    // Half of the spare width goes to the left: stars 120 wide in a window of 200 start at 40. The
    // arrow is centred in the same way.
    stars->setPositionXY((width - stars->getBounds().X) * 0.5f, stars->getPosition().Y);
    arrow->setPositionXY((width - arrow->getBounds().X) * 0.5f, arrow->getPosition().Y);
    BaseNode* anchor = hintAnchorOf(button);
    if (anchor && anchor->isKindOf(NodeTypeId::Control)) {
        // A control used as anchor may carry a more exact HintPosition inside its template; when
        // it does, that one is used instead.
        if (ControlNode* root = static_cast<ControlNode*>(anchor)->getTemplateRoot()) {
            if (BaseNode* inner = root->findChild(names::HintPosition(), 1)) anchor = inner;
        }
    }
    if (anchor) {
        // The world matrices read below must reflect the latest positions, so pending changes are
        // applied first.
        updateIfDirty();
        vector3d point = anchorPoint(anchor);
        matrix4 inverse;
        if (!holder->getWorldMatrix().getInverse(inverse)) {
            // A holder matrix without an inverse, such as one scaled to zero, is replaced by
            // zeros, which puts the point at the holder's origin instead of using an undefined
            // matrix.
            for (f32& m : inverse.M) m = 0.0f;
        }
        inverse.transformVect(point);
        // Shifts the window so that the arrow's middle lies on the point. With the point at 500,
        // the arrow at 85 and 30 wide, the window goes to 400, and 400 + 85 + 15 is 500 again.
        hint->setPosition(vector3d(point.X - arrow->getPosition().X - arrow->getBounds().X * 0.5f, point.Y,
                                   kOverlayDepth));
    }
    hint->setVisible(true);
    hint->setState(names::Appear(), nullptr, NameId());
    holder->setState(names::Appear(), nullptr, NameId());
    const vector3d& at = holder->getPosition();
    holder->setPosition(vector3d(at.X, at.Y, kOverlayDepth));
}

// Scrolls the map sideways so that the chosen level's anchor comes to the middle of the screen. An
// index outside the button list or a missing anchor leaves the scroll position alone.
void GMapScene::centerOnCurrentLevel() {
    GScrollNode* scroll = scroller();
    ParameterSet* player = activePlayerSettings();
    if (!scroll || !player) return;
    const s32 index = player->getInt(ProfileKey::LevelIndex);
    if (index < 0 || index >= static_cast<s32>(buttons_.size())) return;
    GMapLocationButton* button = buttons_[static_cast<u32>(index)].get();
    BaseNode* anchor = button ? hintAnchorOf(button) : nullptr;
    if (!anchor) return;
    updateIfDirty();
    EngineDevice* device = getDevice();
    IGraphicsDriver* driver = device ? device->getVideoDriver() : nullptr;
    const f32 screenWidth = driver ? static_cast<f32>(driver->getScreenSize().width) : 0.0f;
    // The difference is a relative movement: on a screen 1024 wide, an anchor at 700 gives 512 -
    // 700 = -188. The anchor's world position must be current, hence updateIfDirty above.
    scroll->scrollBy(screenWidth * 0.5f - anchor->getWorldMatrix().M[12]);
}

// ---- Map tutorial and sounds ----

void GMapScene::startMapTutorial(s32 levelIndex) {
    // Whatever tutorial is running ends first, even when the new level turns out to have none.
    stopMapTutorial();
    BaseNode* scene = scene_.get();
    if (levelIndex < 0 || !scene) return;
    BaseNode* holder = tutorialHolder_.get();
    if (!holder) {
        RefHandle<ControlNode> made = makeRef<ControlNode>(ResourceKey(), scene, getSceneManager());
        made->setName(names::TutorialHolder());
        made->setPosition(vector3d(0.0f, 0.0f, kOverlayDepth));
        holder = made.get();
        // Remembered so that the next tutorial uses the same holder instead of adding another. The
        // local handle ends with this block, so the pointer used below depends on the scene, given
        // as parent, or on this reference to keep the node.
        tutorialHolder_ = holder;
    }
    EngineDevice* device = getDevice();
    CFileSystem* files = device ? device->getFileSystem() : nullptr;
    // File numbers start at 1: level index 4 looks for Level5.xml.
    const stringw path = numberedPath(u"scenes/MapNew/Tutorial/Level", levelIndex + 1, u".xml");
    // Most levels have no map tutorial: no file is no fault.
    if (!files || !files->existFile(path, true)) return;
    RefHandle<XmlReader> reader = files->createXmlReader(path);
    if (!reader) return;
    GameServices* app = theApp();
    SceneManager* ui = app ? app->uiScene() : nullptr;
    tutorial_ = makeRef<TutorialController>(holder, ui ? ui->getTemplateCollection() : nullptr,
                                            app ? app->content() : nullptr, nullptr, this);
    tutorial_->load(reader.get(), this);
    // The options are set between load and start, so they are in place when the first step begins.
    tutorial_->skipButtonVisible = true;
    tutorial_->setSkipEnabled(false);
    tutorial_->voiceEnabled = true;
    tutorial_->autoAdvance = true;
    tutorial_->start(0);
    reader = nullptr;
    // As a pre-handler the tutorial gets events ahead of the scene. This and the hidden buttons
    // are undone in stopMapTutorial, so the two methods must be changed together.
    addPreHandler(tutorial_.get());
    setChildrenState(names::HideButtons(), nullptr, 1);
}

void GMapScene::stopMapTutorial() {
    if (!tutorial_) return;
    // A second handle keeps the controller alive until stop has returned and the member is
    // cleared, even if something called from stop lets go of tutorial_.
    RefHandle<TutorialController> running = tutorial_;
    removePreHandler(running.get());
    running->stop();
    tutorial_ = nullptr;
    setChildrenState(names::ShowButtons(), nullptr, 1);
}

void GMapScene::loadMapSoundPack(s32 levelIndex) {
    SoundManager* sounds = soundManager();
    if (!sounds) return;
    // The old cues go before the index is tested, so a map without a newly passed level does not
    // keep the speech of an earlier one.
    sounds->removeGroupCues(kSpeechGroup);
    if (levelIndex < 0) return;
    GameServices* app = theApp();
    CContentManager* content = app ? app->content() : nullptr;
    EngineDevice* device = getDevice();
    CFileSystem* files = device ? device->getFileSystem() : nullptr;
    const stringw path = numberedPath(u"sounds/SoundPackMapLevel", levelIndex + 1, u".xml");
    // A level without map speech has no pack.
    if (!content || !files || !files->existFile(path, true)) return;
    RefHandle<Resource> loaded = content->get(kContentSoundPack, path, true);
    // The content type is checked before the cast, and a pack that failed to load simply registers
    // nothing.
    if (loaded && loaded->contentType() == kContentSoundPack) static_cast<SoundPack*>(loaded.get())->registerCues(sounds);
}

void GMapScene::pollSpeech() {
    SoundManager* sounds = soundManager();
    if (!sounds) return;
    const bool speaking = sounds->isGroupPlaying(kSpeechGroup);
    // The sound settings are applied only when speech starts or ends, not at every poll. The
    // remembered state is shared between maps, so a new map compares with what the previous one
    // saw last.
    if (speaking != speechSeen()) {
        if (GameServices* app = theApp()) app->applySoundSettings(speaking);
    }
    speechSeen() = speaking;
}

bool GMapScene::onTutorialHintShown(GEventTutorialHintShown* event) {
    setChildrenState(event->showMapButton ? names::ShowButtons() : names::HideButtons(), nullptr, 1);
    return true;
}

// ---- Timer ----

bool GMapScene::onTimer(u32 elapsedMs) {
    (void)GBaseSceneNode::onTimer(elapsedMs);
    // The local handle keeps the controller alive during update, which may send events that end
    // the tutorial. A false result means that it is over.
    if (RefHandle<TutorialController> running = tutorial_) {
        if (!running->update(static_cast<s32>(elapsedMs))) stopMapTutorial();
    }
    GScrollNode* scroll = scroller();
    // A scroll started by hovering a scroll button normally ends in onControlUnhovered. This also
    // ends it when the cursor lies outside the screen.
    if (scroll && (scroll->getScrollState() == ScrollState::LeftButton ||
                   scroll->getScrollState() == ScrollState::RightButton)) {
        EngineDevice* device = getDevice();
        ICursorControl* cursor = device ? device->getCursorControl() : nullptr;
        IGraphicsDriver* driver = device ? device->getVideoDriver() : nullptr;
        if (cursor && driver) {
            const IntPoint at = cursor->getPosition();
            const Dimension2D& size = driver->getScreenSize();
            if (at.x < 0 || at.y < 0 || at.x > static_cast<s32>(size.width) || at.y > static_cast<s32>(size.height)) {
                scroll->stopScroll();
            }
        }
    }
    // Counts down by the elapsed time and restarts from kSpeechPollMs after each poll. A countdown
    // that is not above zero does not poll at all.
    if (speechPollCountdown_ > 0) {
        speechPollCountdown_ -= static_cast<s32>(elapsedMs);
        if (speechPollCountdown_ < 1) {
            pollSpeech();
            speechPollCountdown_ = kSpeechPollMs;
        }
    }
    return true;
}

// ---- Input ----

void GMapScene::selectClickedLevel(GMapLocationButton* clicked) {
    // Walks through the whole list so that exactly one button stays selected: the clicked one is
    // set and the others are cleared.
    for (u32 k = 0; k < buttons_.size(); ++k) {
        GMapLocationButton* button = buttons_[k].get();
        if (!button) continue;
        if (button != clicked) {
            button->setSelected(false);
            continue;
        }
        button->setSelected(true);
        if (ParameterSet* player = activePlayerSettings()) {
            // Saved at once, because the Play button and centerOnCurrentLevel take the level from
            // the profile, not from the buttons.
            player->setInt(ProfileKey::LevelIndex, static_cast<s32>(k));
            (void)player->save();
        }
        // The developer's way into a level's map tutorial: Shift-click.
        if (developerMode && (static_cast<u16>(GetAsyncKeyState(VK_SHIFT)) & 0x8000u) != 0) {
            // The sound pack is loaded ahead of the tutorial so that its cues are registered when
            // the tutorial starts speaking.
            loadMapSoundPack(static_cast<s32>(k));
            startMapTutorial(static_cast<s32>(k));
        }
    }
}

bool GMapScene::onControlClicked(CEventSceneControlClicked* event) {
    if (GBaseSceneNode::onControlClicked(event)) return true;
    ParameterSet* player = activePlayerSettings();
    if (!player) return false;
    ControlNode* control = event->control;
    const NameId name = control ? control->getName() : NameId();
    if (name == names::MenuButton()) {
        (void)player->save();
        (void)goToLoadingScene(LoadingMode::MainMenu, stringw(), false);
        return true;
    }
    if (name == names::PlayButton()) {
        const s32 chosen = player->getInt(ProfileKey::LevelIndex);
        // A level without stages is refused here with a log entry and the click counts as handled.
        // The message shows the number as on the button, one above the index.
        if (!levelPresent(chosen)) {
            getLogger()->writeString(stringc("The map offers no level ") + stringc(chosen + 1) +
                                         ": its configuration is missing or names no stage; the map stays",
                                     2);
            return true;
        }
        (void)player->save();
        (void)goToLoadingScene(LoadingMode::Level, stringw(), false);
        return true;
    }
    if (name == names::SelectModeButton()) {
        for (s32 i = 0; i < 3; ++i) (void)onTimer(1);
        (void)openSceneFile(stringw(u"scenes/SelectModeScene.kscn"), true, names::NoSuchState(), names::NavToSlide());
        return true;
    }
    // The scroll buttons work by hovering, so a click on them is left unhandled.
    if (!control || control == leftScrollButton_.get() || control == rightScrollButton_.get()) return false;
    if (!control->isKindOf(GameTypeId::MapLocationButton)) return false;
    // Only the markers of the configured levels choose a level.
    if (buttonIndex(control) < 0) return true;
    selectClickedLevel(static_cast<GMapLocationButton*>(control));
    return true;
}

// False means that the video scene could not be loaded, and onKeyUp then goes on with the key. A
// clip that could not be prepared still counts as handled, but no navigation starts.
bool GMapScene::playVideoForKey(u32 key) {
    GameServices* app = theApp();
    CContentManager* content = app ? app->content() : nullptr;
    RefHandle<Resource> loaded =
        content ? content->get(kContentSceneNode, stringw(u"scenes/VideoScene.kscn"), true) : RefHandle<Resource>();
    BaseNode* node = loaded ? dynamic_cast<BaseNode*>(loaded.get()) : nullptr;
    if (!node) return false;
    if (node->isKindOf(GameTypeId::VideoScene)) {
        GVideoScene* video = static_cast<GVideoScene*>(node);
        // The caller passes only the two video keys, so whatever is not the first means the second
        // clip.
        const bool prepared = key == kKeyVideo1 ? video->prepareClip1() : video->prepareClip2();
        if (prepared) (void)navigate(video, false, navFromName(), navToName());
    }
    return true;
}

// Raises the highest unlocked index by one while it stays inside the button list, then shows the
// result through readMapProgress. With 10 buttons and index 3, the index becomes 4, button 5 is
// marked and selected, and LevelIndex becomes 5.
void GMapScene::unlockNextLevel() {
    if (ParameterSet* player = activePlayerSettings()) {
        s32 unlocked = player->getInt(ProfileKey::MaxUnlockedLevelIndex);
        if (static_cast<s64>(unlocked) + 1 < static_cast<s64>(buttons_.size())) {
            player->setInt(ProfileKey::MaxUnlockedLevelIndex, unlocked + 1);
            // readMapProgress uses this value at the end of the method, so it marks the same next
            // button as the loop below.
            firstPassed_ = unlocked + 1;
            (void)player->save();
            unlocked += 1;
        }
        for (u32 k = 0; k < buttons_.size(); ++k) {
            GMapLocationButton* button = buttons_[k].get();
            if (!button) continue;
            // At the last index no button matches; the loop then clears the selections, LevelIndex
            // keeps its value and readMapProgress selects that level again.
            if (static_cast<s64>(k) == static_cast<s64>(unlocked) + 1) {
                button->markLastUnlocked();
                player->setInt(ProfileKey::LevelIndex, static_cast<s32>(k));
                (void)player->save();
            } else {
                button->setSelected(false);
            }
        }
    }
    readMapProgress();
}

bool GMapScene::onKeyUp(CEventInputKeyUp* event) {
    const u32 key = event->virtualKey;
    // The developer keys are tested before Esc and the base class, and without developerMode they
    // are ordinary keys.
    if (developerMode) {
        if ((key == kKeyVideo1 || key == kKeyVideo2) && playVideoForKey(key)) return true;
        if (key == kKeyUnlock) {
            unlockNextLevel();
            return true;
        }
    }
    if (key == kKeyEscape) {
        (void)goToLoadingScene(LoadingMode::MainMenu, stringw(), false);
        return true;
    }
    return GBaseSceneNode::onKeyUp(event);
}

bool GMapScene::onControlHovered(CEventSceneControlHoverGained* event) {
    // While a tutorial runs the base class's hover handling is left out, but the map's own hints
    // and scrolling go on.
    if (!tutorial_) (void)GBaseSceneNode::onControlHovered(event);
    ControlNode* control = event->newControl;
    if (!control) return false;
    if (control->isKindOf(GameTypeId::MapLocationButton)) {
        // A marker that is not in the button list takes the hover without showing a hint;
        // updateLevelStars would otherwise treat it as level 0.
        if (buttonIndex(control) >= 0) updateLevelStars(static_cast<GMapLocationButton*>(control));
        return true;
    }
    if (GScrollNode* scroll = scroller()) {
        if (control == leftScrollButton_.get()) scroll->startScrollLeft();
        if (control == rightScrollButton_.get()) scroll->startScrollRight();
    }
    return false;
}

bool GMapScene::onControlUnhovered(CEventSceneControlHoverLost* event) {
    if (GBaseSceneNode::onControlUnhovered(event)) return true;
    ControlNode* control = event->oldControl;
    GScrollNode* scroll = scroller();
    if (scroll && control && (control == leftScrollButton_.get() || control == rightScrollButton_.get())) {
        scroll->stopScroll();
    }
    // Runs whichever control lost the hover, not just for a level button.
    hideLevelHint();
    return false;
}

bool GMapScene::onControlPressed(CEventSceneControlClickStarted* event) {
    // As with hovering, the base class does not see the press while a tutorial is running.
    if (!tutorial_) (void)GBaseSceneNode::onControlPressed(event);
    return false;
}

bool GMapScene::onActivationChanged(CEventSystemWindowFocus* event) {
    (void)GBaseSceneNode::onActivationChanged(event);
    // Speech pauses when the window loses its focus and goes on when it is active again; the other
    // sound groups are not touched here.
    if (SoundManager* sounds = soundManager()) sounds->setGroupPaused(!event->active, kSpeechGroup);
    return false;
}

}  // namespace game
