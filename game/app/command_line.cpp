// Reading the game's command line.
#include "game/app/command_line.h"

#include "game/app/build_commit.h"

#ifndef KYR_VERSION
// Reads the arguments in one pass from left to right into a CommandLine, and builds the help and
// version texts. An error or --help ends the pass at once, while --version only marks the result,
// so the arguments after it are still checked. Nothing is printed here; the caller acts on the
// returned action and texts. The version defined here serves builds that do not set their own.
#define KYR_VERSION "0"
#endif

namespace game {

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    bool flagsEnded = false;
    bool haveRoot = false;
    // Overwrites an earlier Version action, but keeps any folder or root already read.
    const auto fail = [&result](const std::string& line) {
        result.action = CommandLine::Action::Error;
        result.error = line;
        return result;
    };
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" and an empty argument count as positional, and so does everything after "--".
        const bool isFlag = !flagsEnded && argument.size() > 1 && argument[0] == '-';
        if (!isFlag) {
            // A separate flag, not a test for an empty contentRoot: an empty first argument still
            // takes the place, and a later one does not replace it.
            if (!haveRoot) result.contentRoot = argument;
            haveRoot = true;
            continue;
        }
        if (argument == "--") {
            flagsEnded = true;
        } else if (argument == "--help") {
            // Asking for help outranks whatever else the line holds.
            result.action = CommandLine::Action::Help;
            // Faults further along the line go unreported.
            return result;
        } else if (argument == "--version") {
            // No return here: "--version --bad" still ends as an Error.
            if (result.action == CommandLine::Action::Run) result.action = CommandLine::Action::Version;
        } else if (argument == "--content") {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                return fail("option '--content' needs a folder (see --help)");
            }
            // Steps over the value so that the loop does not take it for the root. It is not
            // checked for a dash: "--content --help" names a folder called "--help".
            result.contentFolder = arguments[++i];
        } else if (argument.rfind("--content=", 0) == 0) {
            // 10 is the length of "--content=", so "--content=/x" gives "/x".
            result.contentFolder = argument.substr(10);
            if (result.contentFolder.empty()) return fail("option '--content' needs a folder (see --help)");
        } else {
            return fail("unknown option '" + argument + "' (see --help)");
        }
    }
    return result;
}

std::string usageText(const std::string& program) {
    return "Usage: " + program +
           " [OPTION]... [CONTENT_ROOT]\n"
           "Starts the game.\n"
           "\n"
           "  CONTENT_ROOT     a folder or archive mounted before all other content\n"
           "  --content DIR    look for the game's content (assets.kca or assets/) in DIR first\n"
           "  --help           print this help and exit\n"
           "  --version        print the version and the build's commit and exit\n"
           "\n"
           "Without --content, the content is looked for in the working folder, in the\n"
           "build tree beside the program, in the installed data folder (share/kyr\n"
           "beside the program's bin folder) and in share/kyr under each folder of\n"
           "$XDG_DATA_DIRS.\n"
           "\n"
           "Profiles and settings: $XDG_DATA_HOME (~/.local/share).\n"
           "Log and crash reports: $XDG_STATE_HOME/kyr (~/.local/state/kyr).\n";
}

std::string versionText() { return std::string("kyr ") + KYR_VERSION + " (commit " + kBuildCommit + ")\n"; }

}  // namespace game
