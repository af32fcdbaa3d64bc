// The OpenGL driver's entry in the device's driver factories.
#pragma once

namespace kyr {

// Makes the device build driver type 3 with createOpenGLDriver. Called once
// at start-up, before a device is made.
void registerOpenGLDriverFactory();

}  // namespace kyr
