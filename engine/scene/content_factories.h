// How the device makes the content side of the engine: its content
// processors registry and the content managers the game asks it for.
#pragma once

namespace kyr {

// Lets the device make its processors registry (over its video and audio
// drivers, its file system and the engine services' node factory, which
// this installs) and new content managers (over its video driver, its file
// system and that registry). Called once at start-up, before the device is
// made, after the content processors are installed.
void registerContentFactories();

}  // namespace kyr
