// The single-instance guard within one process: a second guard of the same
// name finds the block, a block that cannot be made lets the copy run.
#include "engine/device/instance_guard.h"

#include "engine/platform/test_control.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace kyr {
namespace {

// Checks the guard against a private runtime directory, so its lock files cannot meet those of a
// running copy. SetUp points XDG_RUNTIME_DIR at that directory and drops any planned platform
// failure before a test builds its first guard; TearDown puts the environment back and drops
// failures again, so nothing leaks into the next test. Each test then compares the guard's answer
// with what is left on disk or in the captured log.
class InstanceGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        // An unset variable leaves previous_ empty, so TearDown unsets it again instead of setting
        // it to "". The text is copied because the setenv below may invalidate the pointer from
        // getenv.
        if (previous) previous_ = previous;
        ::chmod(runtime_.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        platform::clearFailures();
    }
    void TearDown() override {
        if (previous_) {
            ::setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        platform::clearFailures();
    }

    // Expects the name as it stands on disk: the guard named "Guard Test" is looked up as
    // "Guard_Test".
    std::string lockFile(const std::string& name) const { return runtime_.file(name + ".lock"); }

    test::TempDir runtime_;
    std::optional<std::string> previous_;
    test::LogCapture log_;
};

TEST_F(InstanceGuardTest, SecondGuardFindsTheBlockUntilTheFirstEnds) {
    {
        InstanceGuard first("Guard Test");
        EXPECT_FALSE(first.isOtherInstanceRunning());
        first.setWindowHandle(0x10042);
        {
            InstanceGuard second("Guard Test");
            EXPECT_TRUE(second.isOtherInstanceRunning());
        }
        // The block is private to the user and holds the handle.
        const std::string path = lockFile("Guard_Test");
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // The mask drops the file type bits, leaving only the permissions.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        std::ifstream in(path, std::ios::binary);
        u32 stored = 0;
        in.read(reinterpret_cast<char*>(&stored), sizeof(stored));
        EXPECT_EQ(stored, 0x10042u);
        InstanceGuard other("Other Name");
        EXPECT_FALSE(other.isOtherInstanceRunning());
    }
    // The first guard ended with the block above, so the same name must be free again.
    InstanceGuard again("Guard Test");
    EXPECT_FALSE(again.isOtherInstanceRunning());
    EXPECT_FALSE(log_.contains("ERR:"));
}

TEST_F(InstanceGuardTest, BlockThatCannotBeMadeIsLoggedAndTheCopyRuns) {
    struct Case {
        platform::PlatformCall call;
        const char* line;
    };
    const Case cases[] = {
        {platform::PlatformCall::CreateFileMapping, "ERR: Unable to create the single-instance block; running as the only copy."},
        {platform::PlatformCall::MapViewOfFile, "ERR: Unable to map the single-instance block; running as the only copy."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        log_.clear();
        // Arms a single failure, so it has to come directly before the guard whose constructor is
        // meant to meet it.
        platform::failNextCall(c.call, ERROR_ACCESS_DENIED);
        InstanceGuard guard("Failing Block");
        EXPECT_FALSE(guard.isOtherInstanceRunning());
        EXPECT_TRUE(log_.hasLine(c.line));
        guard.setWindowHandle(0x10001);  // nothing to store into; harmless
    }
}

TEST_F(InstanceGuardTest, LinkInPlaceOfTheBlockIsRefused) {
    const std::string target = runtime_.file("elsewhere");
    { std::ofstream(target) << "keep"; }
    // The link sits at the very path the guard will use. Had the guard written through it, "keep"
    // would be damaged.
    ASSERT_EQ(::symlink(target.c_str(), lockFile("Linked").c_str()), 0);
    InstanceGuard guard("Linked");
    EXPECT_FALSE(guard.isOtherInstanceRunning());
    EXPECT_TRUE(log_.contains("Unable to create the single-instance block"));
    EXPECT_EQ(runtime_.read("elsewhere"), "keep");
}

}  // namespace
}  // namespace kyr
