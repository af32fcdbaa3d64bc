// What the tests that start the whole engine in a window share on top of
// the engine rig: whether there is a display to open it on, the creation
// record of a windowed device, the start that skips without an OpenGL
// context, the recording driver standing in for the OpenGL driver, and a
// scene file made the root scene.
// Header only, as engine_start.h is.
#pragma once

#include "engine/core/text_convert.h"
#include "engine/scene/scene_ids.h"
#include "engine/scene/scene_node.h"
#include "tests/support/display_available.h"
#include "tests/support/engine_start.h"
#include "tests/support/recording_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr::test {

// A windowed 32-bit device of the given size without sound.
inline DeviceCreationRecord windowRecord(s32 width, s32 height, VideoDriverType driver = VideoDriverType::OpenGL) {
    DeviceCreationRecord record;
    record.driverType = static_cast<s32>(driver);
    record.width = width;
    record.height = height;
    record.bits = 32;
    record.audioType = AudioDriverType::Null;
    return record;
}

// Starts `rig` with rig.start's arguments; skips the test when the device
// or its driver could not be made (no display, no OpenGL context) and fails
// it when one of the managers could not be.
#define KYR_START_ENGINE_WINDOW(rig, ...)                                        \
    do {                                                                         \
        if (!(rig).start(__VA_ARGS__)) {                                         \
            if (!(rig).device() || !(rig).driver())                              \
                GTEST_SKIP() << "No OpenGL context for the engine's window";     \
            FAIL() << "The engine's managers could not be made";                 \
        }                                                                        \
    } while (0)

// Starts the rig with the recording driver standing in for OpenGL; the
// driver is handed out through `recording`.
[[nodiscard]] inline bool startRecording(EngineRig& rig, const DeviceCreationRecord& record,
                                         const std::string& folder, color clearColour,
                                         RefHandle<RecordingDriver>& recording) {
    return rig.start(record, folder, clearColour, [&recording] {
        win32DriverFactories().video[static_cast<s32>(VideoDriverType::OpenGL)] =
            [&recording](const DeviceCreationRecord& r, CFileSystem* fileSystem) -> IGraphicsDriver* {
            recording = makeRef<RecordingDriver>(Dimension2D{static_cast<u32>(r.width), static_cast<u32>(r.height)},
                                                 32, fileSystem);
            recording->grab();
            return recording.get();
        };
    });
}

// Loads a scene file through the rig's content manager and makes it the
// root scene; null when it does not load as a scene.
inline RefHandle<SceneNode> enterSceneFile(EngineRig& rig, const char* file) {
    RefHandle<Resource> loaded = rig.content()->get(kContentSceneNode, fromUtf8(file), false);
    RefHandle<SceneNode> scene = RefHandle<SceneNode>::share(dynamic_cast<SceneNode*>(loaded.get()));
    if (scene) {
        EXPECT_TRUE(rig.scenes()->setRootScene(scene.get()));
    }
    return scene;
}

}  // namespace kyr::test
