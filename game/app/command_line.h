// The game's command line, as Linux programs have it: --help, --version,
// --content DIR, and the one positional argument, an extra content root
// mounted before all others.
#pragma once

#include <string>
#include <vector>

namespace game {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // The first positional argument, as given; empty when there is none.
    std::string contentRoot;
    // The folder --content names; empty when the flag was not given.
    std::string contentFolder;
    // For Error: the one line that says what was wrong.
    std::string error;
};

// Exit code of a command line that could not be understood, as getopt
// programs have it.
inline constexpr int kUsageExitCode = 2;

// argv[0] is the program's name and is not looked at. A later flag of the
// same kind wins; "--" ends the flags; a second positional argument is
// ignored, as the start-up has always done.
[[nodiscard]] CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// What --help prints; `program` is the name the game was started by.
[[nodiscard]] std::string usageText(const std::string& program);

// What --version prints: "kyr VERSION (commit HASH)".
[[nodiscard]] std::string versionText();

}  // namespace game
