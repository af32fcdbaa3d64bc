// The game program itself, started as a player starts it: without any
// content it ends with the start-up failure line naming the missing archive
// and exit code 1.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

// The program as the build makes it, beside this test's folder.
std::filesystem::path gameProgram() {
    return std::filesystem::path(KYR_BINARY_DIR) / ".." / ".." / ".." / "game" / "app" / "kyr";
}

struct ProgramRun {
    int exitCode = -1;
    std::string output;
};

ProgramRun runIn(const std::filesystem::path& folder) {
    // A runtime folder of its own: the single-instance lock lives there, and
    // other tests hold theirs at the same time. Nobody is there to close a
    // message box.
    const std::string command = "cd '" + folder.string() + "' && KYR_UNATTENDED=1 XDG_DATA_HOME='" + folder.string() +
                                "/data' XDG_RUNTIME_DIR='" + folder.string() + "' '" + gameProgram().string() +
                                "' 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(GameProgramTest, WithoutContentItEndsWithTheFailureLine) {
    if (!std::filesystem::exists(gameProgram())) GTEST_SKIP() << "the game program is not built: " << gameProgram();
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display to open the game's window on";
    kyr::test::TempDir folder;
    const ProgramRun run = runIn(folder.path());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("ERR: Failed to initialize game"), std::string::npos) << run.output;
    // The archive the content was looked for in is named, in the line and
    // in the box, and not a file that would have come from it.
    EXPECT_NE(run.output.find("ERR: Failed to initialize game: the game's content \"assets.kca\" was not found in"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("The game cannot start: the game's content \"assets.kca\""), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("CursorFullScreen"), std::string::npos) << run.output;
    // The optional roots were not there: no error about them.
    EXPECT_EQ(run.output.find("archive for: assets"), std::string::npos) << run.output;
}

}  // namespace
