// The crash handler in a child that faults on purpose: the prompt's answer
// decides whether a dump is written; the process always ends as a failure.
#include "engine/device/crash_handler.h"

#include "tests/device/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace kyr {
namespace {

// Runs the helper program as a child once per prompt answer, waits for it to crash, then looks at
// its exit status and at the files it left. The listing covers the whole temporary folder, so a
// dump in the wrong place, or one written after a refusal, is found too.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    // The recursive iterator throws on a folder that does not exist, so that case counts as no
    // files.
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

TEST(CrashHandlerTest, AnswerDecidesTheDumpAndTheExitIsAlwaysAFailure) {
    struct Case {
        std::vector<std::string> arguments;
        bool dump;
        std::vector<std::string> sections;
    };
    // The helper faults by writing to address 16, which raises SIGSEGV, number 11 on Linux.
    const Case cases[] = {
        {{"yes"}, true, {"kind: normal", "signal: 11", "registers:", "backtrace:", "memory map:", "end"}},
        {{"yes", "full"}, true, {"kind: full memory", "registers:", "stack memory:", "end"}},
        {{"no"}, false, {}},
        // Without the dump module there is nothing to write with.
        {{"yes", "nodll"}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
        test::TempDir temp;
        // A folder that does not exist yet: the handler makes it.
        const std::filesystem::path folder = temp.path() / "user" / "data";
        std::vector<std::string> arguments = {"crash", c.arguments[0], folder.string()};
        // The helper takes the answer and the folder by position, so the extra words go last, as
        // in "crash yes <folder> full".
        arguments.insert(arguments.end(), c.arguments.begin() + 1, c.arguments.end());
        test::ChildProcess child(arguments);
        ASSERT_TRUE(child.started());
        // Shows that the helper got through its setup and was about to fault, so the exit status
        // below belongs to the crash.
        EXPECT_EQ(child.readLine(), "crashing");
        const int status = child.wait();
        ASSERT_NE(status, -1) << "the crashed child did not end";
        // The handler has to end the process through an exit code; a child killed by the signal
        // itself fails here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(CrashHandler::kCrashExitCode));

        const std::vector<std::filesystem::path> files = filesIn(temp.path());
        if (!c.dump) {
            EXPECT_TRUE(files.empty());
            continue;
        }
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].parent_path(), folder);
        EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex(R"(device_test_helper\.[0-9]+\.dmp)")))
            << files[0];
        struct stat info;
        ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
        // The mask strips the file type bits. Only the owner may read or write the dump, which
        // holds memory contents.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        const std::string dump = temp.read(std::filesystem::relative(files[0], temp.path()).string());
        // Searching backwards from position 0 can match only at the very start, so this tests the
        // prefix.
        EXPECT_EQ(dump.rfind("KYR crash dump", 0), 0u);
        for (const std::string& section : c.sections) EXPECT_NE(dump.find(section), std::string::npos) << section;
    }
}

}  // namespace
}  // namespace kyr
