// What the scene tests share: a content folder the test fills, the game
// context over it with the game's classes registered (through the game test
// harness), a scene file opened over another as the game opens it, and
// frames stepped until the scene managers have delivered what was queued.
#pragma once

#include "engine/core/text_convert.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_node.h"
#include "game/app/game_node_classes.h"
#include "engine/device/device_win32.h"
#include "tests/support/game_context.h"
#include "tests/support/game_harness.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace game::test {

class SceneFixture {
public:
    SceneFixture() = default;

    // Writes a file into the content folder before start().
    void write(const std::string& name, const std::string& bytes) { folder_.write(name, bytes); }

    // The device gets a recording video driver of that size, which makes
    // textures (the null driver makes none).
    void start(s32 width = 1024, s32 height = 768) {
        GameTestOptions options;
        options.beforeApp = beforeApp;
        context_ = std::make_unique<GameTestContext>(folder_.path().string(), 12345, options);
        win32DriverFactories().video[3] = [](const DeviceCreationRecord& record, CFileSystem*) -> IGraphicsDriver* {
            return new kyr::test::RecordingDriver(
                Dimension2D{static_cast<u32>(record.width), static_cast<u32>(record.height)});
        };
        DeviceCreationRecord record;
        record.driverType = 3;
        record.width = width;
        record.height = height;
        EXPECT_TRUE(context_->device()->setCreationRecord(record));
        if (registerAllClasses) {
            registerGameTestClasses();
        } else {
            registerStartupNodeClasses();
        }
        CFileSystem* files = context_->device()->getFileSystem();
        files->setUserDataFolder(kyr::fromUtf8(folder_.file("user").c_str()));
        files->setCommonDataFolder(kyr::fromUtf8(folder_.file("common").c_str()));
        (void)context_->device()->addListener(app(), 0);
    }

    ~SceneFixture() {
        if (context_ && ui()) (void)ui()->setRootScene(nullptr);
        context_.reset();
    }

    [[nodiscard]] GameTestContext& context() { return *context_; }
    [[nodiscard]] kyr::test::RecordingDriver* driver() const {
        return static_cast<kyr::test::RecordingDriver*>(context_->device()->getVideoDriver());
    }
    [[nodiscard]] GGameApp* app() const { return context_->app(); }
    [[nodiscard]] SceneManager* ui() const { return context_->app()->uiScene(); }
    [[nodiscard]] const kyr::test::TempDir& folder() const { return folder_; }

    // A key of the application's content manager, for nodes made in code
    // that load content through their key.
    [[nodiscard]] ResourceKey key() const { return makeContentKey(app()->content(), stringw()); }

    // A scene file loaded as content.
    template <class T = SceneNode>
    RefHandle<T> load(const std::string& path) {
        RefHandle<Resource> loaded = app()->content()->get(kContentSceneNode, kyr::fromUtf8(path.c_str()), true);
        T* node = loaded ? dynamic_cast<T*>(loaded.get()) : nullptr;
        return RefHandle<T>::share(node);
    }

    // Opens the scene file over parent as one scene opens the next: parent
    // becomes the UI manager's root when it is in no tree yet, the file is
    // navigated to as an overlay (fromState played on parent, toState on the
    // new scene), and frames run for settleMs. Null, with a test failure
    // naming the file, when the file gives no scene of kind T.
    template <class T>
    RefHandle<T> openOver(SceneNode* parent, const std::string& file, NameId fromState = NameId(),
                          NameId toState = NameId(), u32 settleMs = 50) {
        if (!parent) {
            ADD_FAILURE() << "no scene to open " << file << " over";
            return RefHandle<T>();
        }
        if (!parent->getParent()) {
            EXPECT_TRUE(ui()->setRootScene(parent)) << file;
        }
        SceneNode* opened = parent->navigateToFile(kyr::fromUtf8(file.c_str()), true, fromState, toState);
        T* scene = opened ? dynamic_cast<T*>(opened) : nullptr;
        EXPECT_NE(scene, nullptr) << file << " did not open as the expected scene";
        RefHandle<T> held = RefHandle<T>::share(scene);
        if (settleMs > 0) run(settleMs);
        return held;
    }

    // The same for a scene the test has made or loaded and set up already:
    // parent becomes the root when it is in no tree yet, and the scene is
    // entered from it (as an overlay, or in its place). True when it was; no
    // frames run.
    [[nodiscard]] bool openOver(SceneNode* parent, SceneNode* scene, bool overlay = true) {
        if (!parent || !scene) return false;
        if (!parent->getParent() && !ui()->setRootScene(parent)) return false;
        return parent->navigate(scene, overlay);
    }

    // Lets frames pass so queued events are delivered and timers run.
    void run(u32 ms, u32 frame = 10) { context_->run(ms, frame); }

    // The live scenes of the UI manager (the retired ones left out).
    [[nodiscard]] std::vector<BaseNode*> liveScenes() const {
        std::vector<BaseNode*> live;
        for (BaseNode* scene : ui()->getChildren()) {
            if (!ui()->isRetired(scene)) live.push_back(scene);
        }
        return live;
    }

    // start() registers every game class, as the logos scene does; off, only
    // the start-up classes.
    bool registerAllClasses = true;
    // Runs before the device and the application are made (display modes).
    std::function<void()> beforeApp;

private:
    kyr::test::TempDir folder_;
    std::unique_ptr<GameTestContext> context_;
};

}  // namespace game::test
