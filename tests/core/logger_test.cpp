// The logger: line format on the standard output, the minimum level, the
// prefix table and the replaceable sink that tests read lines from.
#include "engine/core/logger.h"

#include "engine/core/text_convert.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr {
namespace {

std::string standardOutputOf(void (*write)(Logger&)) {
    testing::internal::CaptureStdout();
    write(*getLogger());
    return testing::internal::GetCapturedStdout();
}

TEST(Logger, WritesPrefixedLinesToStandardOutput) {
    struct Case {
        const char* what;
        void (*write)(Logger&);
        std::string expected;
    } cases[] = {
        {"debug is below the minimum", [](Logger& l) { l.writeText("hidden", 0); }, ""},
        {"negative levels are below it too", [](Logger& l) { l.writeText("hidden", -5); }, ""},
        {"information", [](Logger& l) { l.writeText("hello", 1); }, "INF: hello\r\n"},
        {"warning", [](Logger& l) { l.writeString(stringc("careful"), 2); }, "WRN: careful\r\n"},
        {"error", [](Logger& l) { l.write(stringw(u"missing file"), 3); }, "ERR: missing file\r\n"},
        {"user", [](Logger& l) { l.writeText("u", 4); }, "USR: u\r\n"},
        // Past the prefix table: the message alone, nothing read beyond it.
        {"level 5", [](Logger& l) { l.writeText("five", 5); }, "five\r\n"},
        {"huge level", [](Logger& l) { l.writeText("big", 0x7FFFFFFF); }, "big\r\n"},
        {"format characters are literal", [](Logger& l) { l.writeText("%d %s %n", 1); }, "INF: %d %s %n\r\n"},
        {"empty message", [](Logger& l) { l.writeText("", 3); }, "ERR: \r\n"},
        {"null text", [](Logger& l) { l.writeText(nullptr, 3); }, "ERR: \r\n"},
        {"16-bit text becomes UTF-8", [](Logger& l) { l.write(stringw(u"caf\u00e9 \u20ac"), 1); },
         "INF: caf\xC3\xA9 \xE2\x82\xAC\r\n"},
        // 8-bit text that holds UTF-8 is written as that UTF-8.
        {"UTF-8 in 8-bit text", [](Logger& l) { l.writeText("\u041f\u0440\u0438\u0432\u0435\u0442", 1); },
         "INF: \u041f\u0440\u0438\u0432\u0435\u0442\r\n"},
        {"UTF-8 in an 8-bit string", [](Logger& l) { l.writeString(stringc("f\u00fcr \u20ac5 \U0001F600"), 2); },
         "WRN: f\u00fcr \u20ac5 \U0001F600\r\n"},
        // Anything else is widened byte by byte (0xE9 becomes U+FFE9).
        {"8-bit bytes are sign-extended", [](Logger& l) { l.writeText("\xE9", 1); },
         "INF: \xEF\xBF\xA9\r\n"},
        {"a cut-off sequence is no UTF-8", [](Logger& l) { l.writeText("a\xD0", 1); },
         "INF: a\xEF\xBF\x90\r\n"},
        {"an overlong form is no UTF-8", [](Logger& l) { l.writeText("\xC0\xAF", 1); },
         "INF: \xEF\xBF\x80\xEF\xBE\xAF\r\n"},
        {"two lines", [](Logger& l) {
             l.writeText("one", 1);
             l.writeText("two", 2);
         },
         "INF: one\r\nWRN: two\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(standardOutputOf(c.write), c.expected) << c.what;
    }
}

TEST(Logger, IsOneLongLivedInstance) {
    Logger* first = getLogger();
    Logger* second = getLogger();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(first->getMinimumLevel(), 1);
}

TEST(LogCapture, RecordsLinesInsteadOfPrinting) {
    testing::internal::CaptureStdout();
    {
        test::LogCapture capture;
        getLogger()->writeText("Could not open \"x.png\"", 3);
        getLogger()->writeText("ignored", 0);
        getLogger()->writeString(stringc("done"), 1);
        ASSERT_EQ(capture.entries().size(), 2u);
        EXPECT_EQ(capture.entries()[0].level, 3);
        EXPECT_EQ(capture.lines(), (std::vector<std::string>{"ERR: Could not open \"x.png\"", "INF: done"}));
        EXPECT_TRUE(capture.hasLine("INF: done"));
        EXPECT_FALSE(capture.hasLine("done"));
        EXPECT_TRUE(capture.contains("x.png"));
        EXPECT_FALSE(capture.contains("ignored"));

        // A nested capture takes the lines while it lives, then hands back.
        {
            test::LogCapture inner;
            getLogger()->writeText("inner", 2);
            EXPECT_TRUE(inner.hasLine("WRN: inner"));
        }
        getLogger()->writeText("outer", 2);
        EXPECT_FALSE(capture.contains("inner"));
        EXPECT_TRUE(capture.hasLine("WRN: outer"));
        capture.clear();
        EXPECT_TRUE(capture.entries().empty());
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // With the capture gone, lines reach the standard output again.
    EXPECT_EQ(standardOutputOf([](Logger& l) { l.writeText("back", 1); }), "INF: back\r\n");
}

// The log file takes every written line, whatever sink the standard output
// has, and starts afresh each time it is opened.
TEST(Logger, WritesEachLineToTheLogFileToo) {
    test::TempDir dir;
    Logger* logger = getLogger();
    {
        test::LogCapture capture;
        ASSERT_TRUE(logger->openFile(dir.file("old.log")));
        logger->writeText("first run", 1);
        ASSERT_TRUE(logger->openFile(dir.file("game.log")));
        logger->writeText("Missing file", 3);
        logger->writeText("hidden", 0);
        logger->write(fromUtf8("\xd0\x98\xd0\xb3\xd1\x80\xd0\xb0"), 2);
        logger->closeFile();
        logger->writeText("after", 1);
        EXPECT_TRUE(capture.hasLine("ERR: Missing file"));
    }
    EXPECT_EQ(dir.read("old.log"), "INF: first run\n");
    EXPECT_EQ(dir.read("game.log"), "ERR: Missing file\nWRN: \xd0\x98\xd0\xb3\xd1\x80\xd0\xb0\n");
    // A file that cannot be made leaves the logger without one.
    EXPECT_FALSE(logger->openFile(dir.file("no-such-folder/game.log")));
    logger->writeText("still fine", 1);
}

}  // namespace
}  // namespace kyr
