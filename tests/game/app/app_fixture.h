// The application's start-up under test: the desktop chosen, video drivers
// that record the types asked for and fail the chosen ones, the OpenAL
// driver absent, and the profile folders in a fresh folder.
#pragma once

#include "engine/device/device_win32.h"
#include "engine/platform/test_control.h"
#include "engine/scene/profile_manager.h"
#include "tests/support/game_context.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace game::test {

// A recording driver whose screenshots show the last clear colour with one
// red pixel at (1, 1), as a drawn scene over its background would, in a
// format without alpha as the real drivers' are.
class ScreenshotDriver : public kyr::test::RecordingDriver {
public:
    using RecordingDriver::RecordingDriver;

    bool beginScene(bool clearBackBuffer, bool clearZBuffer, color clearColor, void* a, void* b) override {
        lastClear_ = clearColor;
        return RecordingDriver::beginScene(clearBackBuffer, clearZBuffer, clearColor, a, b);
    }
    Image* takeScreenshot() override {
        auto* image = new Image(ResourceKey(), ColorFormat::R8G8B8, Dimension2D{4, 3});
        for (u32 y = 0; y < 3; ++y) {
            for (u32 x = 0; x < 4; ++x) image->setPixel(x, y, lastClear_);
        }
        image->setPixel(1, 1, color(0xFFFF0000u));
        return image;
    }

private:
    color lastClear_{0u};
};

// What the fake video factories were asked for.
struct DriverLog {
    std::vector<s32> attempts;
    std::set<s32> failing;
};

class AppFixture {
public:
    // desktop: the display's size; failing: driver types that cannot be made.
    explicit AppFixture(s32 desktopWidth = 1280, s32 desktopHeight = 1024, std::set<s32> failing = {},
                        const std::string& contentFolder = std::string(), bool engineObjects = false)
        : log_(std::make_shared<DriverLog>()) {
        log_->failing = std::move(failing);
        GameTestOptions options;
        options.engineObjects = engineObjects;
        std::shared_ptr<DriverLog> log = log_;
        options.beforeApp = [=] {
            platform::DisplayMode mode{desktopWidth, desktopHeight, 32, 60};
            platform::setDisplayModes({mode}, mode);
            Win32DriverFactories& factories = win32DriverFactories();
            for (s32 type = 1; type <= 3; ++type) {
                factories.video[type] = [log](const DeviceCreationRecord& record, CFileSystem*) -> IGraphicsDriver* {
                    log->attempts.push_back(record.driverType);
                    if (log->failing.count(record.driverType)) return nullptr;
                    return new ScreenshotDriver(Dimension2D{static_cast<u32>(record.width),
                                                            static_cast<u32>(record.height)});
                };
            }
            factories.openAL = nullptr;
        };
        context_ = std::make_unique<GameTestContext>(contentFolder, 12345, options);
        std::filesystem::create_directories(profiles_.path() / "user");
        std::filesystem::create_directories(profiles_.path() / "common");
        CFileSystem* files = context_->device()->getFileSystem();
        files->setUserDataFolder(kyr::fromUtf8(profiles_.file("user").c_str()));
        files->setCommonDataFolder(kyr::fromUtf8(profiles_.file("common").c_str()));
    }

    ~AppFixture() {
        context_.reset();
        platform::setDisplayModes({}, platform::DisplayMode{});
    }

    [[nodiscard]] GameTestContext& context() { return *context_; }
    [[nodiscard]] GGameApp* app() const { return context_->app(); }
    [[nodiscard]] EngineDevice* device() const { return context_->device(); }
    [[nodiscard]] ProfileManager* profiles() const { return context_->device()->getProfileManager(); }
    [[nodiscard]] DriverLog& drivers() { return *log_; }
    [[nodiscard]] const kyr::test::TempDir& profileFolder() const { return profiles_; }

private:
    kyr::test::TempDir profiles_;
    std::shared_ptr<DriverLog> log_;
    std::unique_ptr<GameTestContext> context_;
};

}  // namespace game::test
