// Connects the device's creation record to the OpenGL driver.
#include "engine/video/opengl/opengl_factory.h"

#include "engine/device/device_win32.h"
#include "engine/device/engine_device.h"
#include "engine/video/opengl/opengl_driver.h"

namespace kyr {

// Stores a function in the OpenGL slot of the factory table; no driver is made until it is called
// with a creation record.
void registerOpenGLDriverFactory() {
    win32DriverFactories().video[static_cast<s32>(VideoDriverType::OpenGL)] =
        [](const DeviceCreationRecord& record, CFileSystem* fileSystem) -> IGraphicsDriver* {
        OpenGLDriverParameters parameters;
        // Negative values become 0 before the cast, since -1 as a u32 would ask for 4294967295
        // pixels.
        parameters.screenSize = {static_cast<u32>(record.width > 0 ? record.width : 0),
                                 static_cast<u32>(record.height > 0 ? record.height : 0)};
        parameters.bits = static_cast<u32>(record.bits > 0 ? record.bits : 0);
        parameters.fullscreen = record.fullscreen != 0;
        parameters.stencilBuffer = record.stencilBuffer != 0;
        parameters.vsync = record.vsync != 0;
        parameters.antiAlias = record.antiAlias;
        parameters.window = record.windowHandle;
        // The caller receives the single reference, or null when set-up failed.
        return createOpenGLDriver(parameters, fileSystem);
    };
}

}  // namespace kyr
