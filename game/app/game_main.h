// The game's real main: the engine's registrations, the single-instance
// check, the application's start-up, the run loop and the release.
#pragma once

#include "engine/core/string_types.h"
#include "engine/device/instance_guard.h"
#include "game/app/command_line.h"

namespace game {

using namespace ::kyr;

// The name of the block that keeps a second copy of the game from starting.
inline constexpr const c8* kInstanceBlockName = "Wendmire Game Instance";

// Every registration the engine needs before the device is made, in order.
void registerEngineParts();

// 0 after a normal run and at once when another copy runs; 1, with the
// line "Failed to initialize game", when start-up failed; 1 too, with the
// line "Game content not found" and the places looked in on standard error,
// before any window opens, when no place holds the content.
[[nodiscard]] int gameMain(InstanceGuard& guard, const CommandLine& line);

// The folder under the XDG state home that the log file "kyr.log" and the
// crash reports go to.
inline constexpr const c8* kStateFolderName = "kyr";
inline constexpr const c8* kLogFileName = "kyr.log";

}  // namespace game
