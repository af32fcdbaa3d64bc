// One frame of the bundled first level in mid-play, against the frame
// budget of a 60 Hz display (16.7 ms). The game starts as its main starts
// it, in a window, on the built content tree, with the platform layer's
// hand-stepped clock and a seeded random generator; a player is made,
// level 1 is entered through the loading scene and its first stage played
// by clicks as its tutorial leads (the logs cleared, the mill upgraded, the
// next-stage button); in the second stage the workers are sent to the barn
// that broke while the mill produces and drops its piles on the road, smoke
// and dust rise over the buildings, and the game-play screen's HUD is over
// it all. Then frames of 1/60 s of game time are run with the update and the
// draw timed apart and split by subsystem (platform messages; the
// application, content and sound listeners; the interface's timers; the
// level's timers; the scene trees' update; draw submission; the driver's
// raster work; present), and the instructions counted where the kernel
// allows it. Measured on OpenGL (under Xvfb with Mesa llvmpipe here), then
// the same play on the software Direct3D 9 device and on the null driver
// after the device's own driver changes. Each driver's frame is summed up
// as a share table (update, submission, raster, present, and the engine's
// own CPU time: all but raster and present), and measured again with the
// level's smoke and dust made 2, 4 and 8 times over. Without a display
// nothing is run, and it says so. A picture of a measured OpenGL frame is
// written beside the program, and one of a Direct3D 9 frame.
#include "bench/bench_support.h"
#include "bench/frame_replay.h"
#include "bench/instruction_counter.h"
#include "engine/core/engine_events.h"
#include "engine/core/logger.h"
#include "engine/core/random.h"
#include "engine/core/text_convert.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/device/timer.h"
#include "engine/device/timer_manager.h"
#include "engine/nodes/particles/particle_system_node.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/d3d_test_control.h"
#include "engine/platform/test_control.h"
#include "engine/platform/time_services.h"
#include "engine/platform/win_messages.h"
#include "engine/platform/wgl.h"
#include "engine/platform/window_system.h"
#include "engine/platform/cursor_services.h"
#include "engine/scene/control_node.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_node.h"
#include "engine/video/d3d9/d3d9_driver.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/image/image.h"
#include "engine/video/material.h"
#include "engine/video/quad_batch.h"
#include "game/app/game_app.h"
#include "game/base/game_events.h"
#include "game/base/game_ids.h"
#include "game/base/profile_keys.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/objects/worker_node.h"
#include "game/nodes/base_scene_node.h"
#include "game/scenes/intro_scene.h"
#include "tests/support/engine_start.h"
#include "tests/support/image_files.h"
#include "tests/support/recording_driver.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace game::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kBudgetMs = 1000.0 / 60.0;
// Frames per repetition (about 4 s of game time) and repetitions; the game
// goes on across them, so every repetition is a later stretch of the same
// play.
constexpr int kFramesPerRepetition = 240;
constexpr int kRepetitions = 3;
constexpr u32 kSeed = 20240611;

// ---- The game, started and played as far as mid-play ----

class LevelSession {
public:
    // Game time per frame while the session is being set up (25 frames a
    // second, as the playthrough plays).
    static constexpr u32 kSetUpFrameMs = 40;

    LevelSession() = default;
    LevelSession(const LevelSession&) = delete;
    LevelSession& operator=(const LevelSession&) = delete;

    ~LevelSession() {
        particles_.clear();
        app_ = nullptr;
        releaseDevice();
        (void)getLogger()->setSink(Logger::Sink());
        kyr::test::resetEngineParts();
        platform::resetWindowSystem();
        platform::setManualClock(false);
        developerMode = false;
        archiveMounted = false;
        thousandsDelimiter = 0;
        GIntroScene::resetFirstMenuLoad();
        std::error_code ignored;
        if (!oldFolder_.empty()) std::filesystem::current_path(oldFolder_, ignored);
        if (!dataFolder_.empty()) std::filesystem::remove_all(dataFolder_, ignored);
    }

    // The game's own start-up in the loose content folder, in a window, with
    // a fresh user data folder and OpenAL Soft's null output.
    bool start(std::string* why) {
        const std::filesystem::path tree(KYR_CONTENT_DIR);
        if (!std::filesystem::exists(tree / "assets" / "levels" / "level1" / "Level.kscn")) {
            *why = "the content tree is not built: " + tree.string();
            return false;
        }
        dataFolder_ = std::filesystem::temp_directory_path() /
                      ("kyr_level_frame_bench_" + std::to_string(::getpid()));
        std::error_code ignored;
        std::filesystem::remove_all(dataFolder_, ignored);
        std::filesystem::create_directories(dataFolder_);
        ::setenv("XDG_DATA_HOME", dataFolder_.c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        oldFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(tree);

        platform::setManualClock(true);
        platform::setHeadlessWindows(false);
        platform::resetWindowSystem();
        (void)getLogger()->setSink([this](s32 level, std::string_view line) {
            if (level < 2) return;
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            warnings_.push_back(text);
        });
        kyr::test::registerEngineParts();
        // As the game's main registers it, for the driver change later on.
        registerDirect3D9Factory();
        app_ = RefHandle<GGameApp>::adopt(new GGameApp());
        if (!app_->init(stringw())) {
            *why = "the game's start-up failed";
            return false;
        }
        device_ = getDevice();
        getServices().getRandomGenerator()->seed(kSeed);
        IGraphicsDriver* driver = device_ ? device_->getVideoDriver() : nullptr;
        if (!driver) {
            *why = "the game made no video driver";
            return false;
        }
        if (driver->getDriverType() != VideoDriverType::OpenGL) {
            *why = "the game chose another video driver";
            return false;
        }
        window_ = device_->getCreationRecord().windowHandle;
        return true;
    }

    [[nodiscard]] GGameApp* app() const { return app_.get(); }
    [[nodiscard]] EngineDevice* device() const { return device_; }
    [[nodiscard]] const std::vector<std::string>& warnings() const { return warnings_; }
    [[nodiscard]] const std::string& problem() const { return problem_; }

    // One frame of the device's own loop after the clock moved on by ms.
    bool frame(u32 ms = kSetUpFrameMs) {
        platform::advanceClock(ms);
        const u32 before = device_->lastUpdateTime;
        for (u32 i = 0; i < 100000; ++i) {
            if (!app_->runOnce()) {
                problem_ = "the game ended";
                return false;
            }
            if (device_->lastUpdateTime != before) return true;
        }
        problem_ = "the device ran no frame";
        return false;
    }
    bool frames(u32 totalMs) {
        for (u32 done = 0; done < totalMs; done += kSetUpFrameMs) {
            if (!frame()) return false;
        }
        return true;
    }
    bool waitFor(const std::string& what, const std::function<bool()>& condition, u32 maxMs = 120000) {
        for (u32 done = 0; done <= maxMs; done += kSetUpFrameMs) {
            if (condition()) return true;
            if (!frame()) return false;
        }
        problem_ = "timed out waiting for " + what;
        return false;
    }

    [[nodiscard]] SceneNode* activeScene() const {
        SceneManager* scenes = app_ ? app_->uiScene() : nullptr;
        return scenes ? scenes->getActiveScene() : nullptr;
    }
    [[nodiscard]] bool sceneIs(u32 typeId) const {
        SceneNode* scene = activeScene();
        return scene && scene->isKindOf(typeId) && app_->uiScene()->getTransitions().empty();
    }
    [[nodiscard]] GGameLevelScene* level() const {
        SceneManager* world = app_ ? app_->worldScene() : nullptr;
        SceneNode* scene = world ? world->getActiveScene() : nullptr;
        return scene && scene->isKindOf(GameTypeId::GameLevelScene) ? static_cast<GGameLevelScene*>(scene) : nullptr;
    }

    // The first shown node of that name: the interface first, then the
    // level.
    [[nodiscard]] BaseNode* find(const char* name) const {
        const NameId wanted{stringc(name)};
        if (BaseNode* found = findShown(app_->uiScene(), wanted)) return found;
        return findShown(app_->worldScene(), wanted);
    }
    [[nodiscard]] BaseNode* findInLevel(const char* name) const { return findShown(level(), NameId(stringc(name))); }

    // The screen point at the centre of the node's rectangle.
    static void screenCentre(BaseNode* node, s32& x, s32& y) {
        node->updateIfDirty();
        vector3d bounds = node->getBounds();
        if ((bounds.X <= 0.0f || bounds.Y <= 0.0f) && node->isKindOf(NodeTypeId::Control)) {
            if (ControlNode* root = static_cast<ControlNode*>(node)->getTemplateRoot()) bounds = root->getBounds();
        }
        vector2d centre(bounds.X * 0.5f, bounds.Y * 0.5f);
        node->getWorldMatrix().transformVect2D(centre);
        x = static_cast<s32>(centre.X);
        y = static_cast<s32>(centre.Y);
    }

    // While frames are measured the workers are kept on the road: the
    // player clicks a pile on the road (else the barn) every twelfth frame
    // while fewer than wantedWalkers walk, which sends the level's own
    // errands out; and, since this stage gives few errands, a worker idle
    // at home is set down at another building in turn and walks home from
    // there as a worker back from an errand does (the walk, its path and
    // its animations are the game's own). The mouse goes down in one frame
    // and up in the next, as the frames' own messages.
    void keepPlaying() {
        keepMillProducing();
        if (clickUp_) {
            platform::injectMouseButton(window_, SDL_BUTTON_LEFT, false, clickX_, clickY_);
            clickUp_ = false;
            return;
        }
        ++sinceClick_;
        // A plate that waits for a click holds the level's clock: the
        // stage's start plate ("Level 1.2 ... Click to go on", shown again
        // when the play stops for it) or a tutorial's hint window. The
        // player clicks it away.
        BaseNode* plate = find("NextStageButton");
        if (!plate) plate = find("StartLevelButton");
        if (!plate) plate = find("HintWindow");
        if (!plate && (sinceClick_ < 12 || walkingWorkers() >= wantedWalkers)) return;
        sinceClick_ = 0;
        GGameLevelScene* scene = level();
        if (!scene) return;
        if (!plate) sendHomeward(scene);
        BaseNode* target = plate ? plate
                                 : !scene->layout().resourcePiles().empty() ? scene->layout().resourcePiles()[0] : findInLevel("Barn");
        if (!target) return;
        screenCentre(target, clickX_, clickY_);
        platform::injectMouseMove(window_, clickX_, clickY_);
        platform::injectMouseButton(window_, SDL_BUTTON_LEFT, true, clickX_, clickY_);
        clickUp_ = true;
        ++playerClicks;
        if (plate) ++plateClicks;
    }
    u32 plateClicks = 0;
    // One worker idle at home walks home from the next building in turn.
    void sendHomeward(GGameLevelScene* scene) {
        std::vector<GBuildingNode*> places;
        for (GBuildingNode* building : scene->layout().activeBuildings()) places.push_back(building);
        if (places.empty()) return;
        std::function<GWorkerNode*(BaseNode*)> idle = [&](BaseNode* node) -> GWorkerNode* {
            if (!node) return nullptr;
            if (node->isKindOf(GameTypeId::WorkerNode)) {
                auto* worker = static_cast<GWorkerNode*>(node);
                if (worker->workerState() == WorkerState::Standing && !worker->isBusy() && worker->home() &&
                    worker->target() == worker->home())
                    return worker;
            }
            for (BaseNode* child : node->getChildren()) {
                if (GWorkerNode* found = idle(child)) return found;
            }
            return nullptr;
        };
        GWorkerNode* worker = idle(scene);
        if (!worker) return;
        for (size_t tries = 0; tries < places.size(); ++tries) {
            GBuildingNode* from = places[nextTarget_++ % places.size()];
            if (from == worker->home()) continue;
            worker->setVisible(true);
            worker->setWorkerState(WorkerState::WalkingHome);
            if (worker->moveTo(from->arrivalPointFor(worker->kind(), -1),
                               worker->home()->arrivalPointFor(worker->kind(), -1), false) &&
                worker->path().size() > 1) {
                ++homewardWalks;
                return;
            }
            worker->setWorkerState(WorkerState::Standing);
            worker->setVisible(false);
        }
    }
    u32 homewardWalks = 0;
    u32 wantedWalkers = 4;
    u32 playerClicks = 0;

    // In the bundled content's second stage the mill's production is found
    // switched off again once the stage's groups have started; the benchmark
    // keeps it on, as the stage's press-click switches it on, so that it
    // goes on producing and dropping piles.
    void keepMillProducing() {
        GGameLevelScene* scene = level();
        if (!scene) return;
        for (GBuildingNode* building : scene->layout().activeBuildings()) {
            if (building->getName() == NameId("Mill") && !building->isTickEnabled()) {
                building->setTickEnabled(true);
                ++millRestarts;
            }
        }
    }
    u32 millRestarts = 0;
    bool pressClickPosted = false;

    // A click at the centre of the node's rectangle on the screen.
    bool click(BaseNode* node) {
        if (!node) return false;
        s32 x = 0, y = 0;
        screenCentre(node, x, y);
        platform::injectMouseMove(window_, x, y);
        if (!frame()) return false;
        platform::injectMouseButton(window_, SDL_BUTTON_LEFT, true, x, y);
        if (!frame()) return false;
        platform::injectMouseButton(window_, SDL_BUTTON_LEFT, false, x, y);
        return frame();
    }

    // From the first scene to level 1 in mid-play; false, with the reason
    // in problem(), when a step did not come.
    bool playToMidLevel() {
        // The first menu (or the name entry of a first start) is reached
        // through the logos and the loading scene.
        if (!waitFor("the first menu", [&] {
                return sceneIs(GameTypeId::MainMenuScene) || sceneIs(GameTypeId::SelectPlayerInputNameScene);
            }))
            return false;
        ProfileManager* profiles = device_->getProfileManager();
        if (!profiles || !profiles->addProfile(stringw(u"Bench")) ||
            !profiles->selectProfile(profiles->getProfileCount() - 1) || !profiles->saveUser()) {
            problem_ = "the player could not be made";
            return false;
        }
        ParameterSet* player = activePlayerSettings();
        SceneNode* scene = activeScene();
        if (!player || !scene || !scene->isKindOf(GameTypeId::BaseScene)) {
            problem_ = "no player or no game scene to leave for the level";
            return false;
        }
        player->setInt(ProfileKey::LevelIndex, 0);
        player->setBool(ProfileKey::PlayFirstLevel, false);
        (void)player->save();
        if (!static_cast<GBaseSceneNode*>(scene)->goToLoadingScene(LoadingMode::Level, stringw(), false)) {
            problem_ = "the level's loading did not start";
            return false;
        }
        if (!waitFor("the level's plate", [&] { return level() && find("StartLevelButton"); })) return false;
        if (!frames(600) || !click(find("StartLevelButton")) || !frames(600)) return false;
        // The welcome waits for a click anywhere.
        if (BaseNode* hint = find("HintWindow")) {
            if (!click(hint)) return false;
        }
        if (!waitFor("the stagecoach", [&] { return level()->isStagecoachArrived(); })) return false;
        // The first stage as its tutorial leads: the logs cleared, then the
        // mill upgraded; then the next stage.
        if (!frames(1000) || !clickInLevelUntil("the logs cleared", "Logs", [&] { return objectiveDone("Obj_ClearLogs"); }))
            return false;
        if (!frames(1500) || !clickInLevelUntil("the mill upgraded", "Mill", [&] { return objectiveDone("Obj_UpgradeMill"); }))
            return false;
        if (!waitFor("the next-stage button", [&] { return find("NextStageButton") != nullptr; })) return false;
        if (!frames(1500) || !click(find("NextStageButton"))) return false;
        if (!waitFor("the second stage's stagecoach", [&] { return level()->isStagecoachArrived(); })) return false;
        // The buildings' production starts when the stage's press-click
        // prompt closes. The bundled content shows no such prompt in the
        // second stage, so the level is told the prompt closed, as the
        // game-play screen tells it when one is clicked away.
        if (!frames(1000)) return false;
        if (BaseNode* prompt = find("PressClickNode")) {
            if (!click(prompt)) return false;
        } else {
            RefHandle<CEvent> closed = makeRef<GEventPressClickClosed>();
            (void)level()->handleEvent(closed.get());
            pressClickPosted = true;
        }
        // Mid-play of the second stage: the upgraded mill produces and drops
        // its piles, and the workers are sent to repair the barn that broke.
        if (!frames(2000)) return false;
        if (!waitFor("workers walking to the barn", [&] {
                if (walkingWorkers() > 0) return true;
                if (BaseNode* barn = findInLevel("Barn")) (void)click(barn);
                return walkingWorkers() > 0;
            }, 60000))
            return false;
        addParticles();
        // The particles start to fill before frames are measured.
        keepMillProducing();
        return frames(200);
    }

    [[nodiscard]] bool objectiveDone(const char* name) const {
        GGameLevelScene* scene = level();
        if (!scene) return false;
        const NameId wanted{stringc(name)};
        for (NameId done : scene->stock().completedObjectives()) {
            if (done == wanted) return true;
        }
        return false;
    }

    // Clicks the level's node of that name, then lets the game run a second,
    // until the condition holds: a click that comes too early (workers not
    // home, a place still busy) is simply made again.
    bool clickInLevelUntil(const std::string& what, const char* name, const std::function<bool()>& condition,
                           u32 maxMs = 300000) {
        for (u32 done = 0; done <= maxMs; done += 1000) {
            if (condition()) return true;
            if (BaseNode* node = findInLevel(name)) {
                if (!click(node)) return false;
            }
            if (!frames(1000)) return false;
        }
        problem_ = "timed out clicking " + std::string(name) + " for " + what;
        return false;
    }

    // Chimney smoke over the mill and the office, building dust at the barn:
    // the level itself places no particle systems yet.
    void addParticles(int set = 0) {
        struct Placement {
            const char* node;
            const c16* emitter;
            vector3d at;
        };
        for (const Placement& p : {Placement{"Mill", u"ChimneySmoke", vector3d(90, 10, 1)},
                                   Placement{"Office2", u"ChimneySmoke", vector3d(40, 10, 1)},
                                   Placement{"Barn", u"BuildDust", vector3d(60, 70, 1)}}) {
            BaseNode* parent = findInLevel(p.node);
            if (!parent) continue;
            RefHandle<ParticleSystemNode> system =
                makeRef<ParticleSystemNode>(makeContentKey(app_->content(), u""), parent, app_->worldScene());
            system->setEmitterName(stringw(p.emitter));
            // Each further set a little apart, so that its pixels are not
            // the same ones drawn again.
            system->setPosition(vector3d(p.at.X + 17.0f * static_cast<f32>(set), p.at.Y - 9.0f * static_cast<f32>(set), p.at.Z));
            particles_.push_back(system);
        }
    }

    // ---- What is going on in the level ----

    [[nodiscard]] u32 walkingWorkers() const { return countWorkers(true); }
    [[nodiscard]] u32 workers() const { return countWorkers(false); }
    [[nodiscard]] u32 liveParticles() const {
        u32 count = 0;
        for (const RefHandle<ParticleSystemNode>& system : particles_) count += system->getParticles().size();
        return count;
    }
    [[nodiscard]] u32 particleSystems() const { return static_cast<u32>(particles_.size()); }
    [[nodiscard]] int particleSets() const { return particleSets_; }
    // The smoke and dust made `sets` times over (at least once).
    void setParticleSets(int sets) {
        sets = std::max(sets, 1);
        while (particleSets_ < sets) addParticles(particleSets_++);
        while (particleSets_ > sets && !particles_.empty()) {
            const size_t keep = particles_.size() * static_cast<size_t>(particleSets_ - 1) / static_cast<size_t>(particleSets_);
            while (particles_.size() > keep) {
                if (BaseNode* parent = particles_.back()->getParent()) (void)parent->removeChild(particles_.back().get());
                particles_.pop_back();
            }
            --particleSets_;
        }
    }
    // The level's buildings drawn `sets` times over: each further set a
    // copy of every active building's node tree (its look and children,
    // not its logic) beside the original. Copies are taken away again.
    void setBuildingSets(int sets) {
        sets = std::max(sets, 1);
        GGameLevelScene* scene = level();
        if (!scene) return;
        while (buildingSets_ < sets) {
            const f32 dx = 31.0f * static_cast<f32>(buildingSets_), dy = 19.0f * static_cast<f32>(buildingSets_);
            for (GBuildingNode* building : scene->layout().activeBuildings()) {
                BaseNode* parent = building->getParent();
                if (!parent) continue;
                RefHandle<BaseNode> copy = building->clone(parent);
                if (!copy) continue;
                const vector3d at = building->getPosition();
                copy->setPosition(vector3d(at.X + dx, at.Y + dy, at.Z));
                buildingCopies_.push_back(copy);
            }
            ++buildingSets_;
        }
        if (sets == 1) {
            for (RefHandle<BaseNode>& copy : buildingCopies_) {
                if (BaseNode* parent = copy->getParent()) (void)parent->removeChild(copy.get());
            }
            buildingCopies_.clear();
            buildingSets_ = 1;
        }
    }
    [[nodiscard]] u32 buildingCopies() const { return static_cast<u32>(buildingCopies_.size()); }
    // The level's workers made `sets` times as many (the office hires the
    // rest, as the level's own hiring does); they cannot be sent away, so
    // the count only grows. The player then keeps as many more walking.
    void setWorkerSets(int sets) {
        GGameLevelScene* scene = level();
        GMajorOfficeNode* office = scene ? scene->currentMajorOffice() : nullptr;
        if (!office) return;
        if (baseWorkers_ == 0) baseWorkers_ = workers();
        if (sets <= workerSets_) return;
        office->addLevelWorkers(static_cast<s32>(baseWorkers_) * (sets - workerSets_));
        workerSets_ = sets;
        wantedWalkers = 4u * static_cast<u32>(sets);
    }
    [[nodiscard]] u32 producingBuildings() const {
        u32 count = 0;
        if (GGameLevelScene* scene = level()) {
            for (GBuildingNode* building : scene->layout().activeBuildings()) count += building->produceElapsed() > 0 ? 1u : 0u;
        }
        return count;
    }
    [[nodiscard]] u32 piles() const {
        GGameLevelScene* scene = level();
        return scene ? scene->layout().resourcePiles().size() : 0u;
    }
    [[nodiscard]] static u32 countNodes(const BaseNode* node) {
        if (!node) return 0;
        u32 count = 1;
        for (const BaseNode* child : node->getChildren()) count += countNodes(child);
        return count;
    }

    void describe(const char* when) const {
        std::printf("  %s: %u workers (%u walking), %u producing buildings, %u piles on the road, "
                    "%u particles in %u systems; %u nodes in the interface tree, %u in the level\n",
                    when, workers(), walkingWorkers(), producingBuildings(), piles(), liveParticles(),
                    particleSystems(), countNodes(app_->uiScene()) - countNodes(level()), countNodes(level()));
    }

    // Each active building's state and production, and each particle
    // system's emitter, for looking at a run that went wrong.
    void describeDetails() const {
        if (GGameLevelScene* scene = level()) {
            for (GBuildingNode* b : scene->layout().activeBuildings()) {
                std::printf("    building %s: state %d, tick %d, reachable %d, produce %d of %d ms, %u piles\n",
                            b->getName().str().c_str(), b->state(), b->isTickEnabled() ? 1 : 0,
                            b->isReachable() ? 1 : 0, b->produceElapsed(), b->produceTime(), b->piles().size());
            }
        }
        for (const RefHandle<ParticleSystemNode>& p : particles_) {
            std::printf("    particles under %s: emitter %s, %u live\n", p->getParent()->getName().str().c_str(),
                        p->getEmitter() ? "bound" : "missing", p->getParticles().size());
        }
        GGameLevelScene* scene = level();
        std::printf("    shown: next-stage button %d, stage start plate %d, hint window %d\n",
                    find("NextStageButton") ? 1 : 0, find("StartLevelButton") ? 1 : 0, find("HintWindow") ? 1 : 0);
        std::printf("    stagecoach arrived %d, level paused %d, clock held %d, world timers running %d; active scene %s\n",
                    scene && scene->isStagecoachArrived() ? 1 : 0, scene && scene->isPaused() ? 1 : 0,
                    scene && scene->clock().isClockHeld() ? 1 : 0, app_->worldTimers()->isRunning() ? 1 : 0,
                    activeScene() ? activeScene()->classNameA().c_str() : "none");
    }

private:
    [[nodiscard]] u32 countWorkers(bool walkingOnly) const {
        u32 count = 0;
        std::function<void(BaseNode*)> visit = [&](BaseNode* node) {
            if (!node) return;
            if (node->isKindOf(GameTypeId::WorkerNode)) {
                auto* worker = static_cast<GWorkerNode*>(node);
                if (!walkingOnly || worker->workerState() == WorkerState::Walking ||
                    worker->workerState() == WorkerState::WalkingHome)
                    ++count;
            }
            for (BaseNode* child : node->getChildren()) visit(child);
        };
        visit(level());
        return count;
    }

    [[nodiscard]] static BaseNode* findShown(BaseNode* node, NameId name) {
        if (!node || !node->isVisible()) return nullptr;
        if (node->getName() == name) return node;
        for (BaseNode* child : node->getChildren()) {
            if (BaseNode* found = findShown(child, name)) return found;
        }
        return nullptr;
    }

    std::filesystem::path dataFolder_;
    std::filesystem::path oldFolder_;
    RefHandle<GGameApp> app_;
    EngineDevice* device_ = nullptr;
    WindowHandle window_ = kNoWindow;
    std::vector<std::string> warnings_;
    std::string problem_;
    std::vector<RefHandle<ParticleSystemNode>> particles_;
    int particleSets_ = 1;
    bool clickUp_ = false;
    s32 clickX_ = 0, clickY_ = 0;
    u32 sinceClick_ = 0;
    size_t nextTarget_ = 0;
    std::vector<RefHandle<BaseNode>> buildingCopies_;
    int buildingSets_ = 1;
    int workerSets_ = 1;
    u32 baseWorkers_ = 0;
};

// ---- One measured frame, split by subsystem ----

enum Part : int {
    Messages,
    OtherListeners,
    InterfaceTimers,
    LevelTimers,
    SceneUpdate,
    DrawSubmission,
    DriverRaster,
    Present,
    kPartCount
};
constexpr std::array<const char*, kPartCount> kPartNames = {
    "platform messages",
    "application, content and sound listeners",
    "interface timers (game-play tick, HUD)",
    "level logic (the level's timers: workers, buildings, particles)",
    "scene update (both trees' animators and nodes)",
    "draw submission (tree walk, quad batch, bars)",
    "driver raster (waiting for the frame's pixels)",
    "present (end of scene, buffer swap)",
};
constexpr int kUpdateParts = SceneUpdate + 1;

struct Totals {
    std::array<double, kPartCount> ms{};
    // Frames whose draw calls and clears the software Direct3D device was
    // told to skip: their submission is the engine's side of the draw
    // without the device's vertex and pixel work.
    double dryDrawMs = 0;
    u64 dryFrames = 0;
    std::array<double, kPartCount> instructions{};
    double allThreadsInstructions = 0;
    std::vector<double> frameMs;
    std::vector<double> updateMs;
    std::vector<double> drawMs;
    u64 primitives = 0;
    u64 frames = 0;
};

// The step the device takes for each of its listeners.
struct Delivery : EventReceiver {
    static bool toListener(EventReceiver* listener, CEvent* event) {
        return routeToRelative(listener, RouteMode::SelfThenChildren, event);
    }
};

// Runs frames the way the device's loop does, with its three managers
// taken off its listener list so that each is handed the update on its own
// (in the order the device keeps them: its other listeners first) and the
// application's render replaced by the same steps timed one by one.
class FrameRunner {
public:
    FrameRunner(LevelSession& session, Totals& totals, ::kyr::bench::InstructionCounter& counter)
        : session_(session), totals_(totals), counter_(counter) {
        GGameApp* app = session_.app();
        managers_ = {app->uiTimers(), app->worldTimers(), app->uiScene()};
        for (EventReceiver* manager : managers_) session_.device()->removeListener(manager);
        update_ = makeRef<CEventSystemFlowUpdate>(1u);
        barMaterial_.materialType = 15;
        barMaterial_.layerCount = 1;
        barMaterial_.lighting = false;
        barMaterial_.gouraudShading = false;
        barMaterial_.depthTest = 0;
        barMaterial_.depthWrite = false;
    }
    FrameRunner(const FrameRunner&) = delete;
    FrameRunner& operator=(const FrameRunner&) = delete;
    ~FrameRunner() {
        // The priority the application gives its managers.
        for (EventReceiver* manager : managers_) (void)session_.device()->addListener(manager, 2);
    }

    // One frame of ms of game time; its whole time in seconds. A dry frame
    // (software Direct3D only) has the device's draw calls and clears do
    // nothing and is kept apart from the measured frames.
    double frame(u32 ms, bool dry = false) {
        EngineDevice* device = session_.device();
        GGameApp* app = session_.app();
        IGraphicsDriver* driver = device->getVideoDriver();
        const bool gl = driver->getDriverType() == VideoDriverType::OpenGL;
        platform::advanceClock(ms);
        Totals dryTotals;
        Totals& totals = dry ? dryTotals : totals_;

        const u64 allBefore = counter_.available() ? counter_.all() : 0;
        const Clock::time_point start = Clock::now();
        Clock::time_point last = start;
        u64 lastCount = counter_.available() ? counter_.own() : 0;
        std::array<double, kPartCount> partMs{};
        auto mark = [&](Part part) {
            const Clock::time_point now = Clock::now();
            partMs[part] = std::chrono::duration<double, std::milli>(now - last).count();
            totals.ms[part] += partMs[part];
            last = now;
            if (counter_.available()) {
                const u64 count = counter_.own();
                totals.instructions[part] += static_cast<double>(count - lastCount);
                lastCount = count;
            }
        };

        MSG message;
        while (PeekMessageA(&message, kNoWindow, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) break;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        device->getTimer()->stampTime();
        mark(Messages);

        const u32 now = device->getTimer()->now();
        update_->elapsedMs = std::min(now - device->lastUpdateTime, device->maxUpdateStep);
        device->lastUpdateTime = now;
        (void)device->postEvent(update_.get());
        mark(OtherListeners);
        (void)Delivery::toListener(managers_[0], update_.get());
        mark(InterfaceTimers);
        (void)Delivery::toListener(managers_[1], update_.get());
        mark(LevelTimers);
        (void)Delivery::toListener(managers_[2], update_.get());
        mark(SceneUpdate);

        // The application's render, step by step.
        if (dry) {
            platform::d3d::failNextCall(platform::d3d::D3DCall::DrawPrimitive, 0, 1u << 30);
            platform::d3d::failNextCall(platform::d3d::D3DCall::Clear, 0, 1u << 30);
        }
        if (driver->beginScene(true, true, color(app->clearColor()))) {
            app->uiScene()->render(driver);
            if (QuadBatch* batch = driver->getQuadBatch()) batch->flush();
            driver->setMaterial(barMaterial_);
            driver->setTransform(TransformState::World, matrix4());
            for (const IntRect* bar : {&app->barLeftTop(), &app->barRightBottom()}) {
                driver->drawRectangle(color(0xFF000000u), kyr::IntRect{bar->x1, bar->y1, bar->x2, bar->y2}, nullptr);
            }
            mark(DrawSubmission);
            if (dry) {
                platform::d3d::failNextCall(platform::d3d::D3DCall::DrawPrimitive, 0, 0);
                platform::d3d::failNextCall(platform::d3d::D3DCall::Clear, 0, 0);
                totals_.dryDrawMs += partMs[DrawSubmission];
                ++totals_.dryFrames;
            }
            if (gl) glFinish();
            mark(DriverRaster);
            totals.primitives += driver->getDrawnPrimitiveCount(0);
            (void)driver->endScene();
            mark(Present);
        }
        const Clock::time_point end = Clock::now();
        if (counter_.available()) totals.allThreadsInstructions += static_cast<double>(counter_.all() - allBefore);

        double updateMs = 0, drawMs = 0;
        for (int part = 0; part < kPartCount; ++part) (part < kUpdateParts ? updateMs : drawMs) += partMs[part];
        const double whole = std::chrono::duration<double, std::milli>(end - start).count();
        totals.frameMs.push_back(whole);
        totals.updateMs.push_back(updateMs);
        totals.drawMs.push_back(drawMs);
        ++totals.frames;
        return whole / 1000.0;
    }

private:
    LevelSession& session_;
    Totals& totals_;
    ::kyr::bench::InstructionCounter& counter_;
    std::array<EventReceiver*, 3> managers_{};
    RefHandle<CEventSystemFlowUpdate> update_;
    Material barMaterial_;
};

// 17, 17, 16 ms of game time: 1/60 s on average.
u32 frameStepMs(u64 index) { return index % 3 == 2 ? 16u : 17u; }

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}
double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// A picture of the next frame, written beside the program.
void keepPicture(LevelSession& session, const std::string& file) {
    IGraphicsDriver* driver = session.device()->getVideoDriver();
    RefHandle<CEventSystemFlowRender> render = makeRef<CEventSystemFlowRender>();
    (void)session.app()->handleEvent(render.get());
    RefHandle<Image> picture = RefHandle<Image>::adopt(driver->takeScreenshot());
    if (!picture) return;
    const std::string bytes = kyr::test::encodePng(picture.get());
    const std::filesystem::path path = std::filesystem::path(KYR_BENCH_OUTPUT_DIR) / file;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::printf("  picture of a measured frame: %s\n", path.c_str());
}

// The machine's load average (1, 5 and 15 minutes), printed beside every
// figure: the frame's time on a shared machine means little without it.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(in >> one >> five >> fifteen)) return "load unknown";
    return "load " + one + " " + five + " " + fifteen;
}

struct SideResult {
    bool ran = false;
    double medianFrameMs = 0;
    // Means per frame: the scene managers' tick (every update part), the
    // engine's draw submission up to the driver, the driver's raster work,
    // and the present.
    double updateMs = 0;
    double submissionMs = 0;
    double rasterMs = 0;
    double presentMs = 0;
    double wholeMs = 0;
    u32 particles = 0;
    u32 workers = 0;
    u32 buildingCopies = 0;
    // Walking workers per measured frame, mean and most.
    double walkingMean = 0;
    u32 walkingMost = 0;
    std::string load;
    [[nodiscard]] double engineMs() const { return updateMs + submissionMs; }
};

// The share table: update, submission, raster, present per frame as ms and
// as a share of the whole, and the engine's own CPU time (all but raster
// and present).
void printShares(const char* side, const SideResult& r) {
    const double whole = r.wholeMs > 0 ? r.wholeMs : 1;
    std::printf("\n  share table, %s (%s):\n", side, r.load.c_str());
    std::printf("    %-34s %9s %7s\n", "part of the frame (mean)", "ms", "share");
    const std::pair<const char*, double> rows[] = {{"update (scene managers' tick)", r.updateMs},
                                                   {"submission (render calls to driver)", r.submissionMs},
                                                   {"raster / driver", r.rasterMs},
                                                   {"present", r.presentMs}};
    for (const auto& [name, ms] : rows) std::printf("    %-34s %9.3f %6.1f%%\n", name, ms, 100.0 * ms / whole);
    std::printf("    %-34s %9.3f %6.1f%%\n", "whole frame", r.wholeMs, 100.0);
    std::printf("    %-34s %9.3f %6.1f%%  (goal: under 1 ms)\n", "engine's own CPU (update+submission)", r.engineMs(),
                100.0 * r.engineMs() / whole);
}

// Runs the benchmark on the session's present driver and prints the split.
// On the software Direct3D device every measured frame is preceded by a
// dry frame (the device's draw calls and clears skipped), whose submission
// is the engine's part of the draw; the rest of a measured frame's
// submission is the device's raster work, which it does inside its draw
// calls.
SideResult measure(LevelSession& session, const char* side, kyr::bench::RatioReporter& reporter,
                   int repetitions = kRepetitions, bool details = true) {
    SideResult result;
    const VideoDriverType type = session.device()->getVideoDriver()->getDriverType();
    const bool gl = type == VideoDriverType::OpenGL;
    const bool soft = type == VideoDriverType::Direct3D9;
    session.describe("at the first measured frame");
    if (details) session.describeDetails();

    kyr::bench::InstructionCounter counter;
    if (details) {
        if (counter.open()) {
            std::printf("  instructions: counted on the main thread and %zu other threads%s\n", counter.otherThreads(),
                        counter.skippedThreads() ? " (some threads refused)" : "");
        } else {
            std::printf("  instructions: count unavailable (%s)\n", counter.whyUnavailable().c_str());
        }
    }

    Totals totals;
    u64 frameIndex = 0;
    u64 walkingSum = 0, walkingFrames = 0;
    u32 walkingMost = 0;
    {
        FrameRunner runner(session, totals, counter);
        // A few unmeasured frames so that every texture is on the driver.
        for (int i = 0; i < 10; ++i) (void)runner.frame(frameStepMs(frameIndex++));
        totals = Totals();
        session.playerClicks = 0;
        session.homewardWalks = 0;
        session.plateClicks = 0;
        session.millRestarts = 0;
        benchmark::RegisterBenchmark((std::string("level1_frame/") + side).c_str(),
                                     [&](benchmark::State& state) {
                                         for (auto _ : state) {
                                             session.keepPlaying();
                                             const u32 walking = session.walkingWorkers();
                                             walkingSum += walking;
                                             walkingMost = std::max(walkingMost, walking);
                                             ++walkingFrames;
                                             if (soft) (void)runner.frame(frameStepMs(frameIndex++), true);
                                             state.SetIterationTime(runner.frame(frameStepMs(frameIndex++)));
                                         }
                                     })
            ->Iterations(kFramesPerRepetition)
            ->Repetitions(repetitions)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::ClearRegisteredBenchmarks();
    }
    result.load = loadAverage();
    session.describe("after the last measured frame");
    std::printf("  the player clicked %u times while frames were measured, %u idle workers walked home from "
                "another building, %u stage plates were clicked away; the mill's production was switched back on %u "
                "times\n",
                session.playerClicks, session.homewardWalks, session.plateClicks, session.millRestarts);
    if (details) session.describeDetails();
    if (gl && details) keepPicture(session, "level1_midplay_frame.png");
    if (soft && details) keepPicture(session, "level1_midplay_frame_direct3d9.png");
    if (totals.frames == 0) return result;

    const double frames = static_cast<double>(totals.frames);
    double wholeMs = 0;
    for (double ms : totals.ms) wholeMs += ms;
    if (details) {
        std::printf("\n  %llu frames of 1/60 s of game time; per frame (mean):\n",
                    static_cast<unsigned long long>(totals.frames));
        std::printf("    %-66s %9s %7s %14s\n", "subsystem", "ms", "share", "instructions");
        for (int part = 0; part < kPartCount; ++part) {
            if (part == 0) std::printf("    -- update --\n");
            if (part == kUpdateParts) std::printf("    -- draw --\n");
            char instructions[32] = "n/a";
            if (counter.available())
                std::snprintf(instructions, sizeof instructions, "%.0f", totals.instructions[part] / frames);
            std::printf("    %-66s %9.3f %6.1f%% %14s\n", kPartNames[part], totals.ms[part] / frames,
                        wholeMs > 0 ? 100.0 * totals.ms[part] / wholeMs : 0.0, instructions);
        }
        std::printf("  update: mean %.3f ms, median %.3f ms; draw: mean %.3f ms, median %.3f ms\n",
                    mean(totals.updateMs), median(totals.updateMs), mean(totals.drawMs), median(totals.drawMs));
    }
    std::printf("  whole frame: mean %.3f ms, median %.3f ms, 95th percentile %.3f ms, slowest %.3f ms (%s)\n",
                mean(totals.frameMs), median(totals.frameMs), percentile(totals.frameMs, 0.95),
                percentile(totals.frameMs, 1.0), result.load.c_str());
    std::printf("  primitives drawn per frame: %.0f\n", static_cast<double>(totals.primitives) / frames);
    if (details && counter.available()) {
        double mainThread = 0;
        for (double count : totals.instructions) mainThread += count;
        std::printf("  instructions per frame: %.0f on the main thread, %.0f on all counted threads\n",
                    mainThread / frames, totals.allThreadsInstructions / frames);
    }
    for (int part = 0; part < kUpdateParts; ++part) result.updateMs += totals.ms[part] / frames;
    const double submitted = totals.ms[DrawSubmission] / frames;
    if (soft && totals.dryFrames > 0) {
        const double dry = totals.dryDrawMs / static_cast<double>(totals.dryFrames);
        result.submissionMs = std::min(dry, submitted);
        result.rasterMs = submitted - result.submissionMs + totals.ms[DriverRaster] / frames;
        std::printf("  the device's draw calls skipped in %llu dry frames: their submission %.3f ms\n",
                    static_cast<unsigned long long>(totals.dryFrames), dry);
    } else {
        result.submissionMs = submitted;
        result.rasterMs = totals.ms[DriverRaster] / frames;
    }
    result.presentMs = totals.ms[Present] / frames;
    result.wholeMs = wholeMs / frames;
    result.particles = session.liveParticles();
    result.workers = session.workers();
    result.buildingCopies = session.buildingCopies();
    result.walkingMost = walkingMost;
    result.walkingMean = walkingFrames ? static_cast<double>(walkingSum) / static_cast<double>(walkingFrames) : 0.0;
    std::printf("  walking workers while measured: mean %.1f, most %u\n", result.walkingMean, result.walkingMost);
    result.ran = true;
    result.medianFrameMs = median(totals.frameMs);
    printShares(side, result);
    return result;
}

// The device's own driver change (as the options screen makes one): the
// content is made again for the new driver and the play goes on. The null
// driver makes no textures, so textured nodes draw nothing there (and the
// particles, which age only while they have something to draw, pile up):
// its frame is the engine's cost without the drawing.
bool replaceDriver(LevelSession& session, VideoDriverType type) {
    DeviceCreationRecord record = session.device()->getCreationRecord();
    record.driverType = static_cast<s32>(type);
    record.fullscreen = 0;
    if (!session.device()->setCreationRecord(record)) return false;
    IGraphicsDriver* driver = session.device()->getVideoDriver();
    return driver && driver->getDriverType() == type && session.frames(400);
}

constexpr std::array<int, 4> kScales = {1, 2, 4, 8};

// ---- The peer: the busiest frame's draw list replayed through SDL2 ----

// The frame as the application draws it, into any driver: the scene trees,
// the batch flushed, the two bars. No present.
void submitFrame(IGraphicsDriver* driver, GGameApp* app) {
    Material bar;
    bar.materialType = 15;
    bar.layerCount = 1;
    bar.lighting = false;
    bar.gouraudShading = false;
    bar.depthTest = 0;
    bar.depthWrite = false;
    if (!driver->beginScene(true, true, color(app->clearColor()))) return;
    app->uiScene()->render(driver);
    if (QuadBatch* batch = driver->getQuadBatch()) batch->flush();
    driver->setMaterial(bar);
    driver->setTransform(TransformState::World, matrix4());
    for (const IntRect* b : {&app->barLeftTop(), &app->barRightBottom()}) {
        driver->drawRectangle(color(0xFF000000u), kyr::IntRect{b->x1, b->y1, b->x2, b->y2}, nullptr);
    }
}

struct BusiestFrame {
    bool ok = false;
    kyr::bench::DrawList list;
    // The engine's own picture of the same moment.
    RefHandle<Image> picture;
    u32 walking = 0;
    u32 particles = 0;
    u32 primitives = 0;
};

// Plays frames and keeps the draw list of the busiest (most walking
// workers, then most primitives): each new busiest frame is drawn again into
// a recording driver, then by the engine's driver for its picture, before
// the game goes on.
BusiestFrame recordBusiestFrame(LevelSession& session, int frames) {
    BusiestFrame best;
    Totals totals;
    kyr::bench::InstructionCounter counter;
    IGraphicsDriver* driver = session.device()->getVideoDriver();
    u64 bestScore = 0;
    u64 index = 0;
    FrameRunner runner(session, totals, counter);
    for (int i = 0; i < frames; ++i) {
        session.keepPlaying();
        const u64 before = totals.primitives;
        (void)runner.frame(frameStepMs(index++));
        const u32 primitives = static_cast<u32>(totals.primitives - before);
        const u32 walking = session.walkingWorkers();
        const u64 score = static_cast<u64>(walking) * 1000000u + primitives;
        if (score <= bestScore) continue;
        bestScore = score;
        RefHandle<kyr::test::RecordingDriver> recorder =
            RefHandle<kyr::test::RecordingDriver>::adopt(new kyr::test::RecordingDriver(driver->getScreenSize(), 32));
        submitFrame(recorder.get(), session.app());
        (void)recorder->endScene();
        best.list = kyr::bench::makeDrawList(*recorder, driver->getScreenSize(), color(session.app()->clearColor()));
        submitFrame(driver, session.app());
        (void)driver->endScene();
        best.picture = RefHandle<Image>::adopt(driver->takeScreenshot());
        best.walking = walking;
        best.particles = session.liveParticles();
        best.primitives = primitives;
        best.ok = best.picture != nullptr;
    }
    return best;
}

struct ReplayComparison {
    bool ran = false;
    std::string renderer;
    kyr::bench::PixelDifference pixels;
    double engineMedianMs = 0;
    double replayMedianMs = 0;
    double engineMeanMs = 0;
    double replayMeanMs = 0;
    u32 walking = 0;
    u32 draws = 0;
    u64 triangles = 0;
    std::string load;
    // The engine's frame rate over the replay's.
    [[nodiscard]] double ratio() const { return engineMedianMs > 0 ? replayMedianMs / engineMedianMs : 0; }
};

constexpr int kReplayRounds = 10;
constexpr int kReplayFramesPerRound = 24;
constexpr int kBusiestFrameSearch = 300;

// The engine's driver context made current again after SDL's renderer drew
// with its own.
void engineContextCurrent(IGraphicsDriver* driver) {
    if (driver->getDriverType() != VideoDriverType::OpenGL) return;
    const NativeHandles& handles = driver->getNativeHandles();
    (void)wglMakeCurrent(static_cast<DeviceContext>(reinterpret_cast<uintptr_t>(handles.words[0])),
                         static_cast<GLContextHandle>(reinterpret_cast<uintptr_t>(handles.words[1])));
}

// The busiest frame found and replayed through SDL2 on the same driver:
// SDL's OpenGL renderer beside the engine's OpenGL driver, SDL's software
// renderer beside the software Direct3D 9 device. The pixels of the replay
// are compared with the engine's picture of that frame; then engine frames
// (the game going on) and replayed frames run in interleaved rounds, each
// side in its own window on top while it runs.
ReplayComparison replayBusiestFrame(LevelSession& session);

ReplayComparison compareWithReplay(LevelSession& session) {
    ReplayComparison out = replayBusiestFrame(session);
    // SDL's OpenGL renderer leaves no context current when it goes.
    engineContextCurrent(session.device()->getVideoDriver());
    return out;
}

ReplayComparison replayBusiestFrame(LevelSession& session) {
    ReplayComparison out;
    IGraphicsDriver* driver = session.device()->getVideoDriver();
    const bool gl = driver->getDriverType() == VideoDriverType::OpenGL;
    BusiestFrame busiest = recordBusiestFrame(session, kBusiestFrameSearch);
    if (!busiest.ok) {
        std::printf("  replay: no busiest frame could be recorded\n");
        return out;
    }
    std::printf("  busiest frame of %d: %u walking workers, %u particles, %u primitives\n", kBusiestFrameSearch,
                busiest.walking, busiest.particles, busiest.primitives);
    kyr::bench::describeDrawList(busiest.list);
    POINT origin{0, 0};
    (void)ClientToScreen(session.device()->getCreationRecord().windowHandle, &origin);
    kyr::bench::SdlReplay replay;
    std::string why;
    if (!replay.open(gl ? kyr::bench::SdlReplay::Kind::OpenGL : kyr::bench::SdlReplay::Kind::Software, busiest.list,
                     origin.x, origin.y, &why)) {
        std::printf("  replay: not run (%s)\n", why.c_str());
        engineContextCurrent(driver);
        return out;
    }
    out.renderer = replay.rendererName();
    replay.show(true);
    std::vector<u32> theirs;
    if (replay.readPixels(theirs)) {
        out.pixels = kyr::bench::comparePixels(*busiest.picture, theirs, busiest.list.size);
    }
    const std::string prefix = std::string(KYR_BENCH_OUTPUT_DIR) + "/level1_busiest_" + (gl ? "opengl" : "direct3d9");
    {
        RefHandle<Image> replayed = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, busiest.list.size);
        if (replayed->getData() && !theirs.empty())
            std::memcpy(replayed->getData(), theirs.data(), theirs.size() * 4);
        for (const auto& [picture, file] : {std::pair<Image*, std::string>{busiest.picture.get(), prefix + "_engine.png"},
                                            std::pair<Image*, std::string>{replayed.get(), prefix + "_sdl_replay.png"}}) {
            const std::string bytes = kyr::test::encodePng(picture);
            std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::printf("  pictures: %s_engine.png, %s_sdl_replay.png\n", prefix.c_str(), prefix.c_str());
    }

    std::vector<double> engineMs, replayMs;
    u64 walkingSum = 0;
    {
        Totals totals;
        kyr::bench::InstructionCounter counter;
        FrameRunner runner(session, totals, counter);
        u64 index = 0;
        for (int round = 0; round < kReplayRounds; ++round) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool engineTurn = (turn == 0) == (round % 2 == 0);
                if (engineTurn) {
                    replay.show(false);
                    engineContextCurrent(driver);
                    for (int i = 0; i < kReplayFramesPerRound; ++i) {
                        session.keepPlaying();
                        walkingSum += session.walkingWorkers();
                        engineMs.push_back(runner.frame(frameStepMs(index++)) * 1000.0);
                    }
                } else {
                    replay.show(true);
                    for (int i = 0; i < kReplayFramesPerRound; ++i) replayMs.push_back(replay.frame());
                }
            }
        }
        // With the call counter loaded (bench/gl_call_counter: LD_PRELOAD and
        // SDL_OPENGL_LIBRARY both naming it), the OpenGL calls of a frame of
        // each side, by kind.
        using Counts = int (*)(unsigned long long*, int);
        if (void* symbol = gl ? dlsym(RTLD_DEFAULT, "kyr_gl_call_counts") : nullptr) {
            Counts counts = nullptr;
            std::memcpy(&counts, &symbol, sizeof counts);
            static const char* const kinds[] = {"draw calls", "clears", "enable/disable", "client states",
                                                "array pointers", "blend", "texture binds", "texture/env parameters",
                                                "texture uploads", "frame copies/reads", "matrices",
                                                "queries (glGet*)", "other states"};
            constexpr int kKinds = 13;
            unsigned long long before[kKinds] = {}, after[kKinds] = {}, calls[2][kKinds] = {};
            for (int side = 0; side < 2; ++side) {
                replay.show(side == 1);
                if (side == 0) engineContextCurrent(driver);
                (void)counts(before, kKinds);
                for (int i = 0; i < kReplayFramesPerRound; ++i) {
                    if (side == 0) {
                        session.keepPlaying();
                        (void)runner.frame(frameStepMs(index++));
                    } else {
                        (void)replay.frame();
                    }
                }
                (void)counts(after, kKinds);
                for (int k = 0; k < kKinds; ++k) calls[side][k] = (after[k] - before[k]) / kReplayFramesPerRound;
            }
            std::printf("  OpenGL calls per frame:        engine   SDL2 replay\n");
            for (int k = 0; k < kKinds; ++k) std::printf("    %-26s %8llu %8llu\n", kinds[k], calls[0][k], calls[1][k]);
        }
        replay.show(false);
        engineContextCurrent(driver);
    }
    out.load = loadAverage();
    if (session.level() && session.level()->isPaused())
        std::printf("  WARNING: the level is paused after the replay rounds: the engine's frames are not the play's\n");
    out.engineMedianMs = median(engineMs);
    out.replayMedianMs = median(replayMs);
    out.engineMeanMs = mean(engineMs);
    out.replayMeanMs = mean(replayMs);
    out.walking = static_cast<u32>(walkingSum / std::max<size_t>(1, engineMs.size()));
    out.draws = static_cast<u32>(busiest.list.draws.size());
    out.triangles = busiest.list.triangles;
    out.ran = true;
    const kyr::bench::PixelDifference& d = out.pixels;
    const double share = d.pixels ? 100.0 / static_cast<double>(d.pixels) : 0;
    std::printf("  pixels, engine against the SDL2 replay (%s), %u rows compared: %.3f%% differ by more than 2 per "
                "channel, %.3f%% by more than 8, %.3f%% by more than 32; largest %d, mean %.3f\n",
                out.renderer.c_str(), d.rowsCompared, share * static_cast<double>(d.over2),
                share * static_cast<double>(d.over8), share * static_cast<double>(d.over32), d.largest, d.meanLargest);
    std::printf("  whole frame, %d interleaved rounds of %d frames: engine median %.3f ms (mean %.3f), SDL2 replay "
                "median %.3f ms (mean %.3f); engine frame rate / replay's %.3f (goal at least 1.0; %s)\n",
                kReplayRounds, kReplayFramesPerRound, out.engineMedianMs, out.engineMeanMs, out.replayMedianMs,
                out.replayMeanMs, out.ratio(), out.load.c_str());
    return out;
}

struct DriverResults {
    std::array<SideResult, kScales.size()> byScale;
    std::array<ReplayComparison, kScales.size()> replay;
};

struct Results {
    SideResult onNull;
    DriverResults onOpenGL;
    DriverResults onDirect3D;
};

// Particles, building copies and workers made `scale` times the level's.
bool setScale(LevelSession& session, int scale) {
    session.setParticleSets(scale);
    session.setBuildingSets(scale);
    session.setWorkerSets(scale);
    // The new systems fill and the new workers leave before frames are
    // measured.
    return session.frames(3000);
}

void measureAt(LevelSession& session, const char* side, size_t scaleIndex, kyr::bench::RatioReporter& reporter,
               DriverResults& out) {
    const int scale = kScales[scaleIndex];
    std::printf("\n-- %s, particles, buildings and workers x%d --\n", side, scale);
    const std::string name = scale == 1 ? std::string(side) : std::string(side) + "_x" + std::to_string(scale);
    out.byScale[scaleIndex] = measure(session, name.c_str(), reporter, scale == 1 ? kRepetitions : 1, scale == 1);
    out.replay[scaleIndex] = compareWithReplay(session);
}

void printScaling(const char* side, const DriverResults& r) {
    std::printf("\n  scaling, %s (particles, building copies and workers multiplied):\n", side);
    std::printf("    %-5s %9s %7s %9s %8s %8s %8s %8s %8s %8s %7s %9s %9s %8s %7s  %s\n", "scale", "particles", "workers",
                "walking", "bldg+", "update", "submit", "raster", "present", "whole", "engine", "replay", "engine",
                "ratio", ">2 px", "load");
    std::printf("    %-5s %9s %7s %9s %8s %8s %8s %8s %8s %8s %7s %9s %9s %8s %7s\n", "", "", "", "mean/max", "", "ms",
                "ms", "ms", "ms", "mean ms", "CPU ms", "median", "median", "fps", "");
    for (size_t i = 0; i < kScales.size(); ++i) {
        const SideResult& s = r.byScale[i];
        const ReplayComparison& c = r.replay[i];
        if (!s.ran) {
            std::printf("    %-5d not run\n", kScales[i]);
            continue;
        }
        char walking[24];
        std::snprintf(walking, sizeof walking, "%.1f/%u", s.walkingMean, s.walkingMost);
        const double over2 = c.pixels.pixels ? 100.0 * static_cast<double>(c.pixels.over2) /
                                                   static_cast<double>(c.pixels.pixels)
                                             : 0;
        std::printf("    %-5d %9u %7u %9s %8u %8.3f %8.3f %8.3f %8.3f %8.3f %7.3f %9.3f %9.3f %8.3f %6.2f%%  %s\n",
                    kScales[i], s.particles, s.workers, walking, s.buildingCopies, s.updateMs, s.submissionMs,
                    s.rasterMs, s.presentMs, s.wholeMs, s.engineMs(), c.replayMedianMs, c.engineMedianMs, c.ratio(),
                    over2, (c.ran ? c.load : s.load).c_str());
    }
}

// The game started in a window on OpenGL and played to mid-level; each
// scale measured on both drivers (OpenGL, then the software Direct3D 9
// device, alternating so that the play only grows), then the null driver.
Results runAllSides(kyr::bench::RatioReporter& reporter) {
    Results results;
    std::printf("\n== level 1 in mid-play on the OpenGL driver ==\n");
    LevelSession session;
    std::string why;
    if (!session.start(&why)) {
        std::printf("  skipped: %s\n", why.c_str());
        return results;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("  OpenGL renderer %s, LP_NUM_THREADS=%s\n", renderer ? renderer : "?",
                std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "(unset)");
    if (!session.playToMidLevel()) {
        std::printf("  the level could not be played to mid-play: %s\n", session.problem().c_str());
        session.describeDetails();
        keepPicture(session, "level1_not_reached.png");
        return results;
    }
    if (session.pressClickPosted) {
        std::printf("  no press-click prompt in the second stage: production started by its event\n");
    }
    // The layer's Direct3D modules are off on this system unless switched
    // on, as the tests switch them on.
    platform::setDirect3DModulesPresent(true);
    VideoDriverType current = VideoDriverType::OpenGL;
    auto onDriver = [&](VideoDriverType type) {
        if (current == type) return true;
        std::printf("\n== the same play, the driver changed to %s ==\n",
                    type == VideoDriverType::OpenGL ? "OpenGL" : "the software Direct3D 9 device");
        if (!replaceDriver(session, type)) {
            std::printf("  the device could not change its driver (%s)\n", session.problem().c_str());
            return false;
        }
        current = type;
        return true;
    };
    // Each scale on both drivers; the second driver of one scale is the
    // first of the next.
    bool openGLFirst = true;
    // KYR_LEVEL_SCALES=n measures the first n scales only (a profile of x1 needs no more).
    const char* scaleCount = std::getenv("KYR_LEVEL_SCALES");
    const size_t scales =
        std::clamp<size_t>(scaleCount && *scaleCount ? std::strtoul(scaleCount, nullptr, 10) : kScales.size(), 1,
                           kScales.size());
    for (size_t i = 0; i < scales; ++i) {
        if (i > 0 && !setScale(session, kScales[i])) break;
        const VideoDriverType order[2] = {openGLFirst ? VideoDriverType::OpenGL : VideoDriverType::Direct3D9,
                                          openGLFirst ? VideoDriverType::Direct3D9 : VideoDriverType::OpenGL};
        for (VideoDriverType type : order) {
            // KYR_LEVEL_DRIVER=opengl or direct3d9 measures that driver alone (for a profile of one).
            const char* only = std::getenv("KYR_LEVEL_DRIVER");
            if (only && *only && std::string(only) != (type == VideoDriverType::OpenGL ? "opengl" : "direct3d9"))
                continue;
            if (!onDriver(type)) break;
            const bool gl = type == VideoDriverType::OpenGL;
            measureAt(session, gl ? "opengl" : "direct3d9", i, reporter, gl ? results.onOpenGL : results.onDirect3D);
        }
        openGLFirst = !openGLFirst;
    }
    session.setParticleSets(1);
    session.setBuildingSets(1);

    std::printf("\n== the same play on the null driver ==\n");
    if (!replaceDriver(session, VideoDriverType::Null)) {
        std::printf("  skipped: the device could not change to the null driver (%s)\n", session.problem().c_str());
    } else {
        results.onNull = measure(session, "null", reporter);
    }
    platform::setDirect3DModulesPresent(false);
    if (!session.warnings().empty()) {
        std::printf("\n  %zu warning lines from the game:\n", session.warnings().size());
        for (size_t i = 0; i < session.warnings().size() && i < 8; ++i) {
            std::printf("    %s\n", session.warnings()[i].c_str());
        }
    }
    return results;
}

}  // namespace
}  // namespace game::bench

int main(int argc, char** argv) {
    // Read by llvmpipe when the first context is made: fixed before that.
    setenv("LP_NUM_THREADS", "6", 0);
    benchmark::Initialize(&argc, argv);
    kyr::bench::fixMallocThresholds();
    std::printf("peers: the busiest frame's draw list replayed through SDL2's renderer on the same driver, and the\n"
                "frame budget of a 60 Hz display, %.1f ms; the game's own start-up on the bundled content, level 1 in\n"
                "mid-play; %d repetitions of %d frames, each of 1/60 s of game time (%s)\n",
                game::bench::kBudgetMs, game::bench::kRepetitions, game::bench::kFramesPerRepetition,
                game::bench::loadAverage().c_str());
    kyr::bench::RatioReporter reporter(false);
    game::bench::Results results;
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        results = game::bench::runAllSides(reporter);
    } else {
        // The level is played to mid-play by clicks in the game's window, and
        // the other sides are that same play with its driver replaced: the
        // null driver makes no textures, so the level's places cannot be hit
        // on it and it cannot be played there by clicks.
        std::printf("\nskipped: no display (DISPLAY is not set), so no window for the game to be played in:\n"
                    "  no side is run; run this under Xvfb\n");
    }
    const auto& gl = results.onOpenGL.byScale[0];
    const auto& d3d = results.onDirect3D.byScale[0];
    if (gl.ran) game::bench::printShares("OpenGL", gl);
    if (d3d.ran) game::bench::printShares("software Direct3D 9", d3d);
    game::bench::printScaling("OpenGL (peer: SDL2's OpenGL renderer)", results.onOpenGL);
    game::bench::printScaling("software Direct3D 9 (peer: SDL2's software renderer)", results.onDirect3D);
    std::printf("\nengine frame rate / the SDL2 replay's, busiest frame (goal: at least 1.0):\n");
    for (const auto& [name, side] : {std::pair<const char*, const game::bench::DriverResults*>{"OpenGL:    ", &results.onOpenGL},
                                     std::pair<const char*, const game::bench::DriverResults*>{"Direct3D 9:", &results.onDirect3D}}) {
        for (size_t i = 0; i < game::bench::kScales.size(); ++i) {
            const game::bench::ReplayComparison& c = side->replay[i];
            if (c.ran)
                std::printf("  %s x%d %.3f (engine %.3f ms, replay %.3f ms, %s)\n", name, game::bench::kScales[i],
                            c.ratio(), c.engineMedianMs, c.replayMedianMs, c.load.c_str());
        }
    }
    std::printf("\nengine's own CPU per frame, update + submission (goal: under 1 ms): OpenGL %.3f ms, Direct3D 9 "
                "%.3f ms\n",
                gl.engineMs(), d3d.engineMs());
    std::printf("\nwhole frame (median) / the 16.7 ms frame budget (goal on OpenGL: at most 1.10):\n");
    const std::pair<const char*, const game::bench::SideResult*> sides[] = {
        {"OpenGL:     ", &gl}, {"Direct3D 9: ", &d3d}, {"null driver:", &results.onNull}};
    for (const auto& [name, side] : sides) {
        if (side->ran) {
            std::printf("  %s %.3f (%.3f ms, %s)\n", name, side->medianFrameMs / game::bench::kBudgetMs,
                        side->medianFrameMs, side->load.c_str());
        } else {
            std::printf("  %s not run\n", name);
        }
    }
    benchmark::Shutdown();
    return 0;
}
