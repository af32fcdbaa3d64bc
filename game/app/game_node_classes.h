// The registration of the game's node classes with the engine's node
// factory, so that scene and template files can name them.
#pragma once

namespace game {

// The classes the first scene files need, registered by start-up before any
// scene file is read.
void registerStartupNodeClasses();
// Every game class scene files may name, in a fixed order; registering a
// name again keeps its first creator, so calling this twice changes nothing.
void registerGameNodeClasses();

}  // namespace game
