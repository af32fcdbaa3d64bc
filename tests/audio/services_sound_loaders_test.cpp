// The sound loader manager the engine services hold: every caller of
// getSoundLoaderManager and every driver the device makes decodes through
// the same one, and fresh services bring a fresh one.
#include "engine/audio/audio_factories.h"
#include "engine/audio/null_audio_driver.h"
#include "engine/device/device_win32.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

class ServicesSoundLoadersTest : public ::testing::Test {
protected:
    ~ServicesSoundLoadersTest() override {
        win32DriverFactories() = savedDrivers_;
        deviceFactories().soundManager = savedSoundManager_;
        releaseDevice();
        test::resetServices();
    }

    const Win32DriverFactories savedDrivers_ = win32DriverFactories();
    const decltype(DeviceFactories::soundManager) savedSoundManager_ = deviceFactories().soundManager;
};

TEST_F(ServicesSoundLoadersTest, OneManagerPerServicesSharedByCallersAndDrivers) {
    // Without the audio library's maker the services have none, yet the
    // library's accessor never hands its callers null.
    setSoundLoaderManagerMaker(nullptr);
    test::resetServices();
    EXPECT_EQ(getServices().getSoundLoaderManager(), nullptr);
    CSoundLoaderManager* loaders = getSoundLoaderManager();
    ASSERT_NE(loaders, nullptr);
    EXPECT_EQ(getServices().getSoundLoaderManager(), loaders);
    EXPECT_EQ(getSoundLoaderManager(), loaders);
    EXPECT_EQ(loaders->getReferenceCount(), 1) << "accessors add no reference";

    registerAudioFactories();
    EngineDevice* device = getDevice();
    ASSERT_NE(device, nullptr);
    Win32DriverFactories::MadeAudioDriver made = win32DriverFactories().nullAudio(*device);
    auto* driver = dynamic_cast<CNullAudioDriver*>(made.driver.get());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->getSoundLoaderManager(), loaders);

    // Fresh services make their manager as they are built; the driver keeps
    // the one it was made with alive.
    test::resetServices();
    CSoundLoaderManager* fresh = getServices().getSoundLoaderManager();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, loaders);
    EXPECT_EQ(getSoundLoaderManager(), fresh);
    EXPECT_EQ(driver->getSoundLoaderManager(), loaders);
    EXPECT_EQ(loaders->getReferenceCount(), 1);
}

}  // namespace
}  // namespace kyr
