// The program's entry point: the crash handler is set up before main runs;
// main reads the command line, answers --help and --version itself, and
// hands over to the game with the single-instance guard.
#include "engine/device/crash_handler.h"
#include "engine/device/instance_guard.h"
#include "game/app/command_line.h"
#include "game/app/game_main.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Made before main, like every static object: a fault from the first line
// of main on offers a dump.
struct EarlyStart {
    EarlyStart() { kyr::installCrashHandler(true, 0); }
} earlyStart;

std::string programName(const char* argv0) {
    const std::string path = argv0 && argv0[0] ? argv0 : "kyr";
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    const game::CommandLine line = game::parseCommandLine(arguments);
    const std::string program = programName(argc > 0 ? argv[0] : nullptr);
    switch (line.action) {
        case game::CommandLine::Action::Help:
            std::fputs(game::usageText(program).c_str(), stdout);
            return 0;
        case game::CommandLine::Action::Version:
            std::fputs(game::versionText().c_str(), stdout);
            return 0;
        case game::CommandLine::Action::Error:
            std::fprintf(stderr, "%s: %s\n", program.c_str(), line.error.c_str());
            return game::kUsageExitCode;
        case game::CommandLine::Action::Run:
            break;
    }
    // Only a copy that is to play looks for another one: asking for help
    // never brings a running game forward.
    kyr::InstanceGuard instanceGuard(game::kInstanceBlockName);
    return game::gameMain(instanceGuard, line);
}
