// The program's entry point: the crash handler and the single-instance
// guard are set up before main runs; main keeps the first argument as the
// content root and hands over to the game.
#include "engine/core/text_convert.h"
#include "engine/device/crash_handler.h"
#include "engine/device/instance_guard.h"
#include "game/app/game_main.h"

namespace {

// Made before main, like every static object: a fault from the first line
// of main on offers a dump, and a second copy finds the first one's block.
struct EarlyStart {
    EarlyStart() { kyr::installCrashHandler(true, 0); }
} earlyStart;

kyr::InstanceGuard instanceGuard(game::kInstanceBlockName);

}  // namespace

int main(int argc, char** argv) {
    const kyr::stringw contentRoot = argc > 1 ? kyr::fromUtf8(argv[1]) : kyr::stringw();
    return game::gameMain(instanceGuard, contentRoot);
}
