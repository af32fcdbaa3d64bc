// The game-play scene's keys (Escape opens the in-game menu; the developer
// keys change the stock, add workers, raise accidents, complete objectives
// and finish the level) and the window's focus, whose loss during a started
// level opens the in-game menu.
#include "engine/audio/sound_manager.h"
#include "engine/device/engine_device.h"
#include "engine/scene/scene_manager.h"
#include "game/base/game_events.h"
#include "game/base/game_globals.h"
#include "game/base/game_names.h"
#include "game/config/game_services.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/major_office_node.h"
#include "game/nodes/hint_node.h"
#include "game/play/game_play_scene.h"

namespace game {

namespace {

// The developer's stock keys and what each adds.
constexpr s32 kGoldKeyAmount = 10;
constexpr s32 kMaterialsKeyAmount = 1000;
constexpr s32 kStoneKeyAmount = 10;
constexpr s32 kFoodKeyAmount = 10;

// The manager's type is checked before the cast; a scene with no manager, or with one of another
// kind, counts as not current.
bool isCurrentScene(const BaseNode* scene) {
    BaseNode* manager = scene->getSceneManager();
    if (!manager || !manager->isKindOf(NodeTypeId::SceneManager)) return false;
    return static_cast<SceneManager*>(manager)->getActiveScene() == scene;
}

}  // namespace

bool GGamePlayScene::onKeyUp(CEventInputKeyUp* event) {
    if (GBaseSceneNode::onKeyUp(event)) return true;
    if (!event) return false;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // Escape is handled ahead of the developerMode test, so it works for every player, while all
    // the keys below are left unhandled when that mode is off.
    if (event->virtualKey == kKeyEscape) {
        openInGameMenu();
        return true;
    }
    if (!developerMode) return false;
    // The level may be null. The stock, worker and accident keys are still consumed then, but
    // change nothing in a level.
    RefHandle<GGameLevelScene> level = levelScene_;
    // The lambda captures the level handle by reference, which is sound because it is called only
    // within this function. The HUD is refreshed even when there is no level to add to.
    auto addToStock = [this, &level](NameId resource, s32 amount) {
        if (level) level->addResource(resource, amount);
        refreshHud();
    };
    switch (event->virtualKey) {
        case kKeyFinish:
            storeLevelResults();
            return true;
        case kKeyAddGold:
            addToStock(names::Gold(), kGoldKeyAmount);
            return true;
        case kKeyAddMaterials:
            addToStock(names::Materials(), kMaterialsKeyAmount);
            return true;
        case kKeyAddStone:
            addToStock(names::Stone(), kStoneKeyAmount);
            return true;
        case kKeyAddFood:
            addToStock(names::Food(), kFoodKeyAmount);
            return true;
        case kKeyAddWorker:
            // The conditional yields a null office when there is no level, so one test covers both
            // missing objects.
            if (GMajorOfficeNode* office = level ? level->currentMajorOffice() : nullptr) office->addLevelWorkers(1);
            refreshHud();
            return true;
        case kKeyAccidents:
            if (level) {
                // Both requests carry two empty name arrays and go straight to the level. Each
                // handle keeps its event alive for the length of the call, and the results are
                // ignored.
                RefHandle<CEvent> broken = makeRef<GEventBrokenBuildingRequest>(array<NameId>(), array<NameId>());
                (void)level->handleEvent(broken.get());
                RefHandle<CEvent> fire = makeRef<GEventFireBuildingRequest>(array<NameId>(), array<NameId>());
                (void)level->handleEvent(fire.get());
            }
            return true;
        case kKeyObjectives:
            // A paused level refuses the key unless the pause is locked: paused and unlocked
            // returns false, paused and locked goes on, and so does a level that is running.
            if (level && level->isPaused() && !level->clock().isPauseLocked()) return false;
            // The three tutorial slots are stopped before the objective is updated, so none of
            // these tutorials is still playing when the update takes effect.
            tutorials_.stop(2, false);
            tutorials_.stop(1, false);
            tutorials_.stop(3, false);
            if (level) (void)level->updateLevelObjective(1);
            return true;
        case kKeyPayDeficit:
            // The amount comes from the hint on screen: if it reports 7 of a resource lacking, 7
            // are added. Without a hint the key is consumed with no effect.
            if (GHintNode* hint = hints_.gameHint()) {
                if (level) level->addResources(hint->getDeficit());
                refreshHud();
            }
            return true;
        case kKeyReserved1:
        case kKeyReserved2:
        case kKeyReserved3:
            return true;
        default:
            return false;
    }
}

bool GGamePlayScene::onActivationChanged(CEventSystemWindowFocus* event) {
    if (GBaseSceneNode::onActivationChanged(event)) return true;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    EngineDevice* device = getDevice();
    SoundManager* sounds = device ? device->getSoundManager() : nullptr;
    // This is read before the menu is opened below, because opening another scene can change which
    // scene is active.
    const bool current = isCurrentScene(this);
    if (!event->active) {
        if (sounds) {
            // Losing focus pauses both groups whichever scene is active, but regaining it resumes
            // them only if this scene is current. With the in-game menu active in front, they stay
            // paused until onNavigationStarted brings this scene back.
            sounds->setGroupPaused(true, 2);
            sounds->setGroupPaused(true, 3);
        }
    } else if (current && sounds) {
        sounds->setGroupPaused(false, 2);
        sounds->setGroupPaused(false, 3);
    }
    // The menu opens only for a level that the player has entered and started; entered_ is false
    // during a transition, so losing focus then opens nothing.
    if (!event->active && current && entered_ && levelStarted_) {
        openInGameMenu();
        // The inactive application draws no frames by itself: one frame
        // shows the menu.
        if (GameServices* app = theApp()) {
            RefHandle<GameServices> keepApp = RefHandle<GameServices>::share(app);
            RefHandle<CEvent> render = makeRef<CEventSystemFlowRender>();
            // The render event goes on to the application and its children only if the
            // application's own handler did not take it.
            if (!app->handleEvent(render.get())) (void)app->routeToChildren(RouteMode::SelfThenChildren, render.get());
        }
    }
    return false;
}

}  // namespace game
