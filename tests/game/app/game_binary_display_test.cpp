// The game program itself, started as a player starts it: without any
// content in reach it ends with exit code 1, one error line and the places
// it looked in, before it opens a window.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The program as the build makes it, beside this test's folder.
std::filesystem::path gameProgram() {
    return std::filesystem::path(KYR_BINARY_DIR) / ".." / ".." / ".." / "game" / "app" / "kyr";
}

// A link to the program in a folder of its own, so that the build tree's
// content, which lies beside the program, is not in reach.
class LonelyProgram {
public:
    LonelyProgram() {
        folder_ = std::filesystem::path(KYR_BINARY_DIR) / ("lonely-program-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_ / "a" / "b");
        path_ = folder_ / "a" / "b" / "kyr";
        std::error_code error;
        std::filesystem::remove(path_, error);
        std::filesystem::create_hard_link(gameProgram(), path_, error);
        if (error) std::filesystem::copy_file(gameProgram(), path_, error);
    }
    ~LonelyProgram() {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
};

struct ProgramRun {
    int exitCode = -1;
    std::string output;
    std::string errors;
};

ProgramRun runIn(const std::filesystem::path& folder, const std::filesystem::path& program) {
    // A runtime folder of its own: the single-instance lock lives there, and
    // other tests hold theirs at the same time.
    const std::string f = folder.string();
    const std::string command = "cd '" + f + "' && KYR_UNATTENDED=1 XDG_DATA_HOME='" + f + "/data' XDG_STATE_HOME='" + f +
                                "/state' XDG_DATA_DIRS='" + f + "/no-data' XDG_RUNTIME_DIR='" + f + "' '" +
                                program.string() + "' 2> '" + f + "/errors.txt'";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream errors(folder / "errors.txt");
    run.errors.assign(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
    return run;
}

TEST(GameProgramTest, WithoutContentItListsThePlacesAndEnds) {
    if (!std::filesystem::exists(gameProgram())) GTEST_SKIP() << "the game program is not built: " << gameProgram();
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display to open the game's window on";
    LonelyProgram program;
    ASSERT_TRUE(std::filesystem::exists(program.path()));
    kyr::test::TempDir folder;
    const ProgramRun run = runIn(folder.path(), program.path());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("ERR: Game content not found"), std::string::npos) << run.output;
    // One error line, and no driver was made: no window opened.
    size_t errorLines = 0;
    for (size_t at = run.output.find("ERR: "); at != std::string::npos; at = run.output.find("ERR: ", at + 1)) {
        ++errorLines;
    }
    EXPECT_EQ(errorLines, 1u) << run.output;
    EXPECT_EQ(run.output.find("Using renderer"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("  " + folder.path().string() + "  (working folder)"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("  " + folder.path().string() + "/no-data/kyr  ($XDG_DATA_DIRS)"), std::string::npos)
        << run.errors;
    // The log file holds the same line.
    std::ifstream log(folder.path() / "state" / "kyr" / "kyr.log");
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("ERR: Game content not found\n"), std::string::npos) << logged;
}

}  // namespace
