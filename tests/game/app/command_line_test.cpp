// The game's command line: the flags, the positional content root, and the
// one-line errors that name what was wrong.
#include "game/app/command_line.h"

#include <gtest/gtest.h>

namespace game {
namespace {

using Action = CommandLine::Action;

TEST(CommandLineTest, ReadsFlagsAndTheContentRoot) {
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::string root;
        std::string folder;
        std::string error;
    };
    const Case cases[] = {
        {{"kyr"}, Action::Run, "", "", ""},
        {{"kyr", "mods/extra.zip"}, Action::Run, "mods/extra.zip", "", ""},
        // Only the first positional argument is the root, as it has always been.
        {{"kyr", "first", "second"}, Action::Run, "first", "", ""},
        {{"kyr", "--content", "/opt/kyr"}, Action::Run, "", "/opt/kyr", ""},
        {{"kyr", "--content=/opt/kyr", "root"}, Action::Run, "root", "/opt/kyr", ""},
        {{"kyr", "root", "--content", "a", "--content", "b"}, Action::Run, "root", "b", ""},
        // A folder whose name starts with '-' after the end of the flags.
        {{"kyr", "--", "--odd-root"}, Action::Run, "--odd-root", "", ""},
        {{"kyr", "-"}, Action::Run, "-", "", ""},
        {{"kyr", "--help"}, Action::Help, "", "", ""},
        {{"kyr", "--version", "--help"}, Action::Help, "", "", ""},
        {{"kyr", "--version"}, Action::Version, "", "", ""},
        // Help is asked for even on a line that also holds a bad flag after it...
        {{"kyr", "--help", "--bogus"}, Action::Help, "", "", ""},
        // ...but a bad flag before it is reported.
        {{"kyr", "--bogus", "--help"}, Action::Error, "", "", "unknown option '--bogus' (see --help)"},
        {{"kyr", "-h"}, Action::Error, "", "", "unknown option '-h' (see --help)"},
        {{"kyr", "--contents", "x"}, Action::Error, "", "", "unknown option '--contents' (see --help)"},
        {{"kyr", "--content"}, Action::Error, "", "", "option '--content' needs a folder (see --help)"},
        {{"kyr", "--content", ""}, Action::Error, "", "", "option '--content' needs a folder (see --help)"},
        {{"kyr", "--content="}, Action::Error, "", "", "option '--content' needs a folder (see --help)"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments) line += "[" + a + "]";
        SCOPED_TRACE(line);
        const CommandLine parsed = parseCommandLine(c.arguments);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.contentRoot, c.root);
        EXPECT_EQ(parsed.contentFolder, c.folder);
        EXPECT_EQ(parsed.error, c.error);
        // An error is one line, so the program's message stays one line.
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    }
}

TEST(CommandLineTest, HelpAndVersionTexts) {
    const std::string usage = usageText("kyr");
    EXPECT_EQ(usage.rfind("Usage: kyr ", 0), 0u) << usage;
    for (const char* flag : {"--content DIR", "--help", "--version", "CONTENT_ROOT", "XDG_STATE_HOME", "XDG_DATA_HOME"}) {
        EXPECT_NE(usage.find(flag), std::string::npos) << flag;
    }
    const std::string version = versionText();
    EXPECT_EQ(version.rfind("kyr ", 0), 0u) << version;
    EXPECT_NE(version.find("(commit "), std::string::npos) << version;
    EXPECT_EQ(version.back(), '\n');
}

}  // namespace
}  // namespace game
