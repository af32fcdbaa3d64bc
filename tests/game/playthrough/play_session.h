// Plays the real game in this process as a player does: the game's own
// start-up on the built content tree (the loose folder or "assets.kca"),
// a real window under the X server, the platform layer's hand-stepped clock
// and injected mouse and keys, controls found by name in the live scene
// tree and clicked at the centre of their rectangle on the screen, a
// screenshot of every scene kept, and every log line watched: the first
// warning or error that is not one of the platform's known unsupported
// features stops the run. Header only: the playthrough programs link the
// game.
#pragma once

#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/core/random.h"
#include "engine/core/text_convert.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/device/timer.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/test_control.h"
#include "engine/platform/time_services.h"
#include "engine/scene/control_node.h"
#include "engine/scene/node_state.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_node.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/image/image.h"
#include "game/app/game_app.h"
#include "game/app/game_main.h"
#include "game/base/game_ids.h"
#include "game/base/profile_keys.h"
#include "game/config/global_config.h"
#include "game/level/game_level_scene.h"
#include "game/nodes/base_scene_node.h"
#include "game/scenes/intro_scene.h"
#include "game/scenes/map_scene.h"
#include "tests/support/engine_start.h"
#include "tests/support/image_files.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace game::playthrough {

enum class ContentForm { LooseFolder, Archive };
enum class DriverPath { OpenGL, Direct3D9 };

struct SessionOptions {
    // Names the run's folder of screenshots, log and profiles.
    std::string runName;
    ContentForm content = ContentForm::LooseFolder;
    DriverPath driver = DriverPath::OpenGL;
    u32 seed = 20240611;
    // Game time a frame advances the clock by; 0 for the steady 25 frames a
    // second.
    u32 frameMs = 0;
    // Off only while content is being made: every fault is still logged and
    // kept, but the run goes on.
    bool stopAtFirstFault = true;
    // -1: a first start, with the name entry. From 0 on: the run starts
    // with a player "Ada" who has passed the levels before this index (the
    // best rank, every stage in time) and has this level open and chosen,
    // so that the main menu's new game leads to the map with it ready.
    int completedLevels = -1;
};

// The built content tree (<build>/content) and the folder the runs keep
// their screenshots, logs and profile folders in.
inline std::filesystem::path contentTree() { return std::filesystem::path(KYR_CONTENT_TREE); }
inline std::filesystem::path artefactsFolder() { return std::filesystem::path(KYR_PLAYTHROUGH_ARTEFACTS); }

// Every line the logger writes, and the first one that a played run must
// not have: a warning or an error, unless it is one the platform gives for
// a feature this machine lacks, or the fallback past a video driver the
// run did not ask for.
class LogWatch {
public:
    struct Line {
        s32 level;
        std::string text;
    };

    void setAllowDriverFallback(bool allow) { allowDriverFallback_ = allow; }

    void take(s32 level, std::string_view line) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        lines_.push_back({level, text});
        if (level >= 2 && fault_.empty() && !allowed(text)) fault_ = text;
    }

    [[nodiscard]] const std::vector<Line>& lines() const { return lines_; }
    // Empty while the run is clean.
    [[nodiscard]] const std::string& fault() const { return fault_; }
    [[nodiscard]] bool contains(std::string_view fragment) const {
        for (const Line& line : lines_) {
            if (line.text.find(fragment) != std::string::npos) return true;
        }
        return false;
    }

    void writeTo(const std::filesystem::path& file) const {
        std::ofstream out(file, std::ios::binary);
        for (const Line& line : lines_) out << line.text << '\n';
    }

private:
    [[nodiscard]] bool allowed(const std::string& text) const {
        // Xvfb and llvmpipe cannot set these; the engine says so and goes on.
        static const char* const unsupported[] = {"swap interval", "Swap interval", "gamma", "Gamma"};
        for (const char* fragment : unsupported) {
            if (text.find(fragment) != std::string::npos) return true;
        }
        if (allowDriverFallback_) {
            static const char* const fallback[] = {"could not load d3d9.dll", "could not load d3d8.dll",
                                                   "Could not create DIRECT3D9 Driver.",
                                                   "Could not create DIRECT3D8 Driver."};
            for (const char* fragment : fallback) {
                if (text.find(fragment) != std::string::npos) return true;
            }
        }
        return false;
    }

    std::vector<Line> lines_;
    std::string fault_;
    bool allowDriverFallback_ = true;
};

class PlaySession {
public:
    // Game time per frame: a steady 25 frames a second.
    static constexpr u32 kFrameMs = 40;
    // Frames a wait may take before it gives up (10 minutes of game time).
    static constexpr u32 kMaxWaitMs = 600000;

    explicit PlaySession(const SessionOptions& options) : options_(options) {
        folder_ = artefactsFolder() / options.runName;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        std::filesystem::create_directories(folder_ / "data");
        std::filesystem::create_directories(folder_ / "screens");
    }

    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    ~PlaySession() {
        app_ = nullptr;
        releaseDevice();
        if (logger_) (void)getLogger()->setSink(Logger::Sink());
        log_.writeTo(folder_ / "game.log");
        kyr::test::resetEngineParts();
        // The next run in this process registers its window class afresh.
        platform::resetWindowSystem();
        platform::setDirect3DModulesPresent(false);
        platform::setManualClock(false);
        developerMode = false;
        archiveMounted = false;
        thousandsDelimiter = 0;
        GIntroScene::resetFirstMenuLoad();
        if (!oldFolder_.empty()) {
            std::error_code ignored;
            std::filesystem::current_path(oldFolder_, ignored);
        }
    }

    // The game's start-up, as its main runs it, in the working folder the
    // content form needs: the tree's "assets" folder, or "assets.kca" beside
    // the developer dictionaries. False, with the reason, when it failed.
    [[nodiscard]] bool start(std::string* why) {
        // Several games may share the test run's X server; one that opens its
        // window takes the focus from the others, which would pause them.
        platform::setSystemFocusLossIgnored(true);
        if (!std::filesystem::exists(contentTree() / "play" / "assets.kca")) {
            *why = "the content tree is not built: " + contentTree().string();
            return false;
        }
        // A fresh user data folder holds this run's profiles; the sound goes
        // to OpenAL Soft's null output.
        ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        oldFolder_ = std::filesystem::current_path();
        const std::filesystem::path work =
            options_.content == ContentForm::Archive ? contentTree() / "play" : contentTree();
        std::filesystem::current_path(work);

        platform::setManualClock(true);
        logger_ = true;
        (void)getLogger()->setSink([this](s32 level, std::string_view line) { log_.take(level, line); });
        registerEngineParts();
        const bool direct3D = options_.driver == DriverPath::Direct3D9;
        platform::setDirect3DModulesPresent(direct3D);
        // The fallback from Direct3D to OpenGL is the default path on this
        // system; the Direct3D run must not take it.
        log_.setAllowDriverFallback(!direct3D);

        app_ = RefHandle<GGameApp>::adopt(new GGameApp());
        if (!app_->init(stringw())) {
            *why = "the game's start-up failed";
            return false;
        }
        device_ = getDevice();
        getServices().getRandomGenerator()->seed(options_.seed);
        if (IGraphicsDriver* driver = device_->getVideoDriver()) {
            const bool wanted = direct3D ? driver->getDriverType() == VideoDriverType::Direct3D9
                                         : driver->getDriverType() == VideoDriverType::OpenGL;
            if (!wanted) {
                *why = "the game chose another video driver";
                return false;
            }
        }
        window_ = device_->getCreationRecord().windowHandle;
        device_->runWhenInactive = true;
        platform::injectWindowEvent(window_, SDL_WINDOWEVENT_FOCUS_GAINED);
        if (options_.completedLevels >= 0 && !makePlayerWithProgress(options_.completedLevels)) {
            *why = problem_;
            return false;
        }
        return true;
    }

    // The player of a run that starts further on: "Ada", with the levels
    // before the index passed at the best rank with all their stages, the
    // level of the index open and chosen, no map tutorial pending. Saved
    // before the first frame, so the main menu finds an existing player.
    bool makePlayerWithProgress(int completed) {
        if (!makePlayer(stringw(u"Ada"))) return false;
        ParameterSet* settings = player();
        GGlobalConfig* config = app_ ? app_->globalConfig() : nullptr;
        if (!settings || !config) {
            problem_ = "no player or no global configuration for the progress";
            return false;
        }
        std::string ranks;
        std::string heroic;
        std::string stages;
        for (int level = 0; level < completed; ++level) {
            const std::string separator = level ? ";" : "";
            const s32 count = std::max<s32>(1, config->stageCount(level));
            ranks += separator + "2";
            heroic += separator + "0";
            stages += separator + std::to_string((1 << std::min<s32>(count, 3)) - 1);
        }
        settings->setInt(ProfileKey::MaxUnlockedLevelIndex, completed - 1);
        settings->setInt(ProfileKey::LevelIndex, completed);
        settings->setInt(ProfileKey::FirstPassedLevelNum, GMapScene::kNoFirstPassed);
        settings->setBool(ProfileKey::PlayFirstLevel, completed == 0);
        settings->setBool(ProfileKey::ShowFinalCredits, false);
        settings->setText(ProfileKey::LevelsRanksAdventure, stringc(ranks.c_str()));
        settings->setText(ProfileKey::LevelsRanksHeroic, stringc(heroic.c_str()));
        settings->setText(ProfileKey::LevelsStages, stringc(stages.c_str()));
        if (!settings->save()) {
            problem_ = "the player's progress could not be saved";
            return false;
        }
        return true;
    }

    // From the start-up of a run with an existing player to the map: the
    // logos, the loading, the main menu (a screenshot of it) and its new
    // game.
    bool goToTheMapFromTheStart() {
        if (!waitFor("the main menu", [&] { return sceneIs(GameTypeId::MainMenuScene); })) return false;
        if (!frames(3000) || !screenshot("main-menu") || !click("NewGameButton")) return false;
        return waitFor("the map", [&] { return sceneIs(GameTypeId::MapScene); });
    }

    [[nodiscard]] GGameApp* app() const { return app_.get(); }
    [[nodiscard]] EngineDevice* device() const { return device_; }
    [[nodiscard]] const LogWatch& log() const { return log_; }
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
    [[nodiscard]] bool ended() const { return ended_; }
    // Whatever stopped the run: a log fault, the game ending, a frame that
    // never came, a wait that timed out. Empty while all goes well.
    [[nodiscard]] std::string problem() const {
        if (!options_.stopAtFirstFault) return problem_;
        return log_.fault().empty() ? problem_ : "log: " + log_.fault();
    }
    [[nodiscard]] bool good() const { return problem().empty(); }
    [[nodiscard]] u32 frameMs() const { return options_.frameMs ? options_.frameMs : kFrameMs; }

    // One frame of the device's loop after the clock moved on by ms: the
    // waiting messages, then the updates and the render.
    bool frame(u32 ms = 0) {
        if (!good() || ended_) return false;
        if (ms == 0) ms = frameMs();
        platform::advanceClock(ms);
        const u32 before = device_->lastUpdateTime;
        for (u32 i = 0; i < 100000; ++i) {
            // The other tests' windows on the X server take the focus at any
            // time; an inactive game waits for longer steps than a frame's.
            if (!device_->isFocused()) platform::injectWindowEvent(window_, SDL_WINDOWEVENT_FOCUS_GAINED);
            if (!app_->runOnce()) {
                ended_ = true;
                return false;
            }
            if (device_->lastUpdateTime != before) {
                gameTimeMs_ += ms;
                return good();
            }
        }
        problem_ = "the device ran no frame";
        return false;
    }

    bool frames(u32 totalMs, u32 ms = 0) {
        if (ms == 0) ms = frameMs();
        for (u32 done = 0; done < totalMs; done += ms) {
            if (!frame(ms)) return false;
        }
        return true;
    }

    // Frames until the condition holds; false (with the reason) when the run
    // went wrong or the time ran out first.
    bool waitFor(const std::string& what, const std::function<bool()>& condition, u32 maxMs = kMaxWaitMs,
                 u32 ms = 0) {
        if (ms == 0) ms = frameMs();
        for (u32 done = 0; done <= maxMs; done += ms) {
            if (condition()) return true;
            if (!frame(ms)) {
                if (problem_.empty()) problem_ = "the game ended while waiting for " + what;
                return false;
            }
        }
        problem_ = "timed out waiting for " + what;
        return false;
    }

    // ---- The scene tree ----

    [[nodiscard]] SceneNode* activeScene() const {
        SceneManager* scenes = app_ ? app_->uiScene() : nullptr;
        return scenes ? scenes->getActiveScene() : nullptr;
    }
    // The active scene is of this class, and no transition is running.
    [[nodiscard]] bool sceneIs(u32 typeId) const {
        SceneNode* scene = activeScene();
        return scene && scene->isKindOf(typeId) && app_->uiScene()->getTransitions().empty();
    }
    bool waitForScene(const std::string& what, u32 typeId, u32 maxMs = kMaxWaitMs) {
        return waitFor(what, [&] { return sceneIs(typeId); }, maxMs);
    }

    // The first node of that name that is shown, with every ancestor shown:
    // the active scene's tree first, then the whole interface, then the
    // world.
    [[nodiscard]] BaseNode* find(std::string_view name) const {
        const NameId wanted = NameId(stringc(std::string(name).c_str()));
        if (SceneNode* scene = activeScene()) {
            if (BaseNode* found = findShown(scene, wanted)) return found;
        }
        if (BaseNode* found = findShown(app_->uiScene(), wanted)) return found;
        return findShown(app_->worldScene(), wanted);
    }

    // The centre of the node's rectangle on the screen, through its world
    // transform (which holds the interface's scale and letterbox offset).
    [[nodiscard]] static vector2d screenCentre(BaseNode* node) {
        node->updateIfDirty();
        vector3d bounds = node->getBounds();
        if (bounds.X <= 0.0f || bounds.Y <= 0.0f) {
            if (node->isKindOf(NodeTypeId::Control)) {
                if (ControlNode* root = static_cast<ControlNode*>(node)->getTemplateRoot()) bounds = root->getBounds();
            }
        }
        vector2d centre(bounds.X * 0.5f, bounds.Y * 0.5f);
        node->getWorldMatrix().transformVect2D(centre);
        return centre;
    }

    // The first shown node of that name in the level being played, for the
    // level's buildings and places, whose names the interface may also use.
    [[nodiscard]] BaseNode* findInLevel(std::string_view name) const {
        return findShown(level(), NameId(stringc(std::string(name).c_str())));
    }

    // Moves the mouse over the named control and clicks it there; false
    // when no shown control has that name.
    bool click(std::string_view name) { return clickNode(find(name), name); }
    bool clickInLevel(std::string_view name) { return clickNode(findInLevel(name), name); }

    bool clickNode(BaseNode* node, std::string_view name) {
        if (!node) {
            problem_ = "no control named " + std::string(name) + " is shown";
            return false;
        }
        const vector2d at = screenCentre(node);
        return clickAt(static_cast<s32>(at.X), static_cast<s32>(at.Y));
    }

    bool clickAt(s32 x, s32 y) {
        platform::injectMouseMove(window_, x, y);
        if (!frame()) return false;
        platform::injectMouseButton(window_, SDL_BUTTON_LEFT, true, x, y);
        if (!frame()) return false;
        platform::injectMouseButton(window_, SDL_BUTTON_LEFT, false, x, y);
        return frame();
    }

    bool pressKey(s32 sdlKey) {
        platform::injectKey(window_, sdlKey, true);
        if (!frame()) return false;
        platform::injectKey(window_, sdlKey, false);
        return frame();
    }

    // Types the text as the system delivers it: for each character a key
    // pressed, the character's text, the key let go.
    bool typeText(const char16_t* text) {
        for (const char16_t* c = text; *c; ++c) {
            const char16_t one[2] = {*c, 0};
            platform::injectKey(window_, SDLK_a, true);
            platform::injectText(window_, one);
            platform::injectKey(window_, SDLK_a, false);
            if (!frame()) return false;
        }
        return true;
    }

    // ---- Pictures ----

    // Draws a frame as the game does and keeps its picture as
    // screens/NN-name.png.
    bool screenshot(const std::string& name) {
        IGraphicsDriver* driver = device_ ? device_->getVideoDriver() : nullptr;
        if (!driver) return false;
        RefHandle<CEventSystemFlowRender> render = makeRef<CEventSystemFlowRender>();
        (void)app_->handleEvent(render.get());
        RefHandle<Image> picture = RefHandle<Image>::adopt(driver->takeScreenshot());
        if (!picture) {
            problem_ = "no screenshot of " + name;
            return false;
        }
        const std::string bytes = kyr::test::encodePng(picture.get());
        char number[8];
        std::snprintf(number, sizeof number, "%02u", ++screenshots_);
        std::ofstream out(folder_ / "screens" / (std::string(number) + "-" + name + ".png"), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    }
    [[nodiscard]] u32 screenshotCount() const { return screenshots_; }

    // ---- The level being played ----

    [[nodiscard]] GGameLevelScene* level() const {
        SceneManager* world = app_ ? app_->worldScene() : nullptr;
        SceneNode* scene = world ? world->getActiveScene() : nullptr;
        return scene && scene->isKindOf(GameTypeId::GameLevelScene) ? static_cast<GGameLevelScene*>(scene) : nullptr;
    }
    // The level's stage and the flags that hold its clock, for the message
    // of a step that failed.
    [[nodiscard]] std::string levelState() const {
        GGameLevelScene* scene = level();
        if (!scene) return "no level";
        std::string text = "stage " + std::to_string(scene->clock().stageIndex());
        const std::pair<const char*, bool> flags[] = {
            {"paused", scene->isPaused()},         {"clock held", scene->clock().isClockHeld()},
            {"pause locked", scene->clock().isPauseLocked()}, {"clock stopped", scene->clock().isClockStopped()},
            {"completing", scene->clock().isCompletionPhase()}, {"input", scene->clock().isInputEnabled()},
            {"stage ended", scene->isStageEndRequested()}};
        for (const auto& [name, on] : flags) {
            if (on) text += std::string(", ") + name;
        }
        text += ", done:";
        for (NameId done : scene->stock().completedObjectives()) text += std::string(" ") + done.str().c_str();
        return text;
    }

    // The level has completed an objective of that name (a goal, or one of
    // the hidden ones of its stages).
    [[nodiscard]] bool objectiveDone(std::string_view name) const {
        GGameLevelScene* scene = level();
        if (!scene) return false;
        const NameId wanted = NameId(stringc(std::string(name).c_str()));
        for (NameId done : scene->stock().completedObjectives()) {
            if (done == wanted) return true;
        }
        return false;
    }
    // How many objectives of that name the level has completed (the hidden
    // ones of the stages come once a stage).
    [[nodiscard]] u32 objectiveCount(std::string_view name) const {
        GGameLevelScene* scene = level();
        if (!scene) return 0;
        const NameId wanted = NameId(stringc(std::string(name).c_str()));
        u32 count = 0;
        for (NameId done : scene->stock().completedObjectives()) count += done == wanted ? 1u : 0u;
        return count;
    }
    // Clicks the named control, then lets the game run, until the condition
    // holds: a click that comes too early (workers not home, a place still
    // busy) is simply made again.
    bool clickUntil(const std::string& what, std::string_view name, const std::function<bool()>& condition,
                    u32 maxMs = kMaxWaitMs, u32 pauseMs = 1000, bool inLevel = false) {
        for (u32 done = 0; done <= maxMs; done += pauseMs) {
            if (condition()) return true;
            if (BaseNode* node = inLevel ? findInLevel(name) : find(name)) {
                if (!clickNode(node, name)) return false;
            }
            if (!frames(pauseMs)) return false;
        }
        problem_ = "timed out clicking " + std::string(name) + " for " + what;
        return false;
    }

    bool clickInLevelUntil(const std::string& what, std::string_view name, const std::function<bool()>& condition,
                           u32 maxMs = kMaxWaitMs, u32 pauseMs = 1000) {
        return clickUntil(what, name, condition, maxMs, pauseMs, true);
    }

    // ---- Profiles ----

    [[nodiscard]] ParameterSet* player() const { return activePlayerSettings(); }
    [[nodiscard]] ProfileManager* profiles() const { return device_ ? device_->getProfileManager() : nullptr; }

    // ---- Shortcuts of the tests that start in a level ----

    // A player made and chosen straight through the profile manager, as the
    // name entry makes one; saved.
    bool makePlayer(const stringw& name) {
        ProfileManager* manager = profiles();
        if (!manager || !manager->addProfile(name) || !manager->selectProfile(manager->getProfileCount() - 1) ||
            !manager->saveUser()) {
            problem_ = "the player could not be made";
            return false;
        }
        return true;
    }

    // The level of that index entered through the loading scene, as the
    // map's play button enters it, from the scene now active.
    bool enterLevel(s32 index) {
        ParameterSet* settings = player();
        SceneNode* scene = activeScene();
        if (!settings || !scene || !scene->isKindOf(GameTypeId::BaseScene)) {
            problem_ = "no player or no game scene to leave for the level";
            return false;
        }
        settings->setInt(ProfileKey::LevelIndex, index);
        settings->setBool(ProfileKey::PlayFirstLevel, false);
        (void)settings->save();
        return static_cast<GBaseSceneNode*>(scene)->goToLoadingScene(LoadingMode::Level, stringw(), false);
    }

    // The tree under the node, one line a node: class, name, position,
    // bounds, shown or not and state, for looking at a run that went wrong.
    static void dumpTree(BaseNode* node, std::ostream& out, int depth = 0) {
        if (!node) return;
        const vector3d& p = node->getPosition();
        const vector3d& b = node->getBounds();
        NodeState* current = node->getCurrentState();
        out << std::string(static_cast<size_t>(depth) * 2, ' ') << node->classNameA().c_str() << " " << node->getName().str().c_str()
            << " at " << p.X << "," << p.Y << "," << p.Z << " size " << b.X << "," << b.Y
            << (node->isVisible() ? "" : " hidden") << (current ? " state " : "")
            << (current ? current->getName().c_str() : "") << "\n";
        if (node->isKindOf(NodeTypeId::Control)) {
            if (ControlNode* root = static_cast<ControlNode*>(node)->getTemplateRoot()) {
                out << std::string(static_cast<size_t>(depth + 1) * 2, ' ') << "(template)\n";
                for (BaseNode* child : root->getChildren()) dumpTree(child, out, depth + 2);
            }
        }
        for (BaseNode* child : node->getChildren()) dumpTree(child, out, depth + 1);
    }
    void dumpWorld(const std::string& name) {
        std::ofstream out(folder_ / (name + ".txt"));
        dumpTree(app_->worldScene(), out);
    }
    void dumpInterface(const std::string& name) {
        std::ofstream out(folder_ / (name + ".txt"));
        dumpTree(activeScene(), out);
    }

private:
    // Through the copies of the controls' templates too, where a list's
    // buttons and a control's parts live.
    [[nodiscard]] static BaseNode* findShown(BaseNode* node, NameId name) {
        if (!node || !node->isVisible()) return nullptr;
        if (node->getName() == name) return node;
        if (node->isKindOf(NodeTypeId::Control)) {
            if (ControlNode* root = static_cast<ControlNode*>(node)->getTemplateRoot()) {
                for (BaseNode* child : root->getChildren()) {
                    if (BaseNode* found = findShown(child, name)) return found;
                }
            }
        }
        for (BaseNode* child : node->getChildren()) {
            if (BaseNode* found = findShown(child, name)) return found;
        }
        return nullptr;
    }

    SessionOptions options_;
    std::filesystem::path folder_;
    std::filesystem::path oldFolder_;
    RefHandle<GGameApp> app_;
    EngineDevice* device_ = nullptr;
    WindowHandle window_ = kNoWindow;
    LogWatch log_;
    bool logger_ = false;
    bool ended_ = false;
    std::string problem_;
    u64 gameTimeMs_ = 0;
    u32 screenshots_ = 0;
};

}  // namespace game::playthrough
