/*
 * Follows a log line to the places it can go: stdout or stderr by channel, a LogCapture, and a
 * file. A live capture takes lines away from the console but not from the file, and each channel
 * can be taken off the console separately. These settings are global, so a test that changes the
 * console turns it back on, and the fixture switches the file off after each of its tests.
 */
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace engine;

namespace {

// A file that cannot be opened gives an empty string, so a comparison with the expected text fails
// instead of throwing.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct LogFile : ::testing::Test {
    std::filesystem::path path;
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture running side by side do
        // not share a file.
        path =
            std::filesystem::temp_directory_path() /
            ("ballarena-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
        // SetFile appends, so a file left by an aborted run would put old lines ahead of the
        // expected ones.
        std::filesystem::remove(path);
    }
    void TearDown() override {
        // Switched off before the delete, or later tests would go on logging to this file.
        Log::SetFile("");
        std::filesystem::remove(path);
    }
};

}  // namespace

TEST(Log, CaptureCollectsEachChannelAndPrintsNothing) {
    // The streams are captured outside the LogCapture's scope, so a line that leaks to the console
    // shows up in the two checks at the end.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        LogCapture capture;
        Log::Debug("hello");
        Log::Error("bad thing");
        Log::Debug("привет ∞");
        EXPECT_EQ(capture.Debug(), (std::vector<std::string>{"hello", "привет ∞"}));
        EXPECT_EQ(capture.Errors(), std::vector<std::string>{"bad thing"});
        capture.Clear();
        EXPECT_TRUE(capture.Debug().empty());
        EXPECT_TRUE(capture.Errors().empty());
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Log, ConsoleGetsDebugOnStdoutAndErrorsOnStderr) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Log::Debug("to stdout");
    Log::Error("to stderr");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
    Log::SetConsole(false);
    // Reading the captured text above also ended that capture, so the muted line needs a new one.
    testing::internal::CaptureStdout();
    Log::Debug("muted");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    Log::SetConsole(true);
}

TEST(Log, OneChannelCanLeaveTheConsoleAndWantsSaysWhetherALineGoesAnywhere) {
    Log::SetConsole(LogChannel::Debug, false);
    EXPECT_FALSE(Log::Console(LogChannel::Debug));
    EXPECT_TRUE(Log::Console(LogChannel::Error));
    // With no file and no capture, the console was the only place a debug line could go.
    EXPECT_FALSE(Log::Wants(LogChannel::Debug));
    EXPECT_TRUE(Log::Wants(LogChannel::Error));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Log::Debug("quiet");
    Log::Error("still loud");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "still loud\n");
    {
        // A capture still records what the console leaves out.
        LogCapture capture;
        // A live capture counts as a destination, although Debug is still off the console.
        EXPECT_TRUE(Log::Wants(LogChannel::Debug));
        Log::Debug("recorded");
        EXPECT_EQ(capture.Debug(), std::vector<std::string>{"recorded"});
    }
    // The form without a channel covers Debug too and undoes the switch made at the start.
    Log::SetConsole(true);
    EXPECT_TRUE(Log::Console(LogChannel::Debug));
    EXPECT_TRUE(Log::Wants(LogChannel::Debug));
}

TEST_F(LogFile, ADebugLineOffTheConsoleStillReachesTheFile) {
    Log::SetConsole(LogChannel::Debug, false);
    ASSERT_TRUE(Log::SetFile(path.string()));
    // No capture is alive here, so the file alone makes the line wanted.
    EXPECT_TRUE(Log::Wants(LogChannel::Debug));
    Log::Debug("kept");
    Log::SetFile("");
    Log::SetConsole(true);
    EXPECT_EQ(ReadFile(path), "[debug] kept\n");
}

TEST_F(LogFile, LinesGoToTheFileAsWellEvenWhileCaptured) {
    ASSERT_TRUE(Log::SetFile(path.string()));
    {
        LogCapture capture;
        Log::Debug("one");
        Log::Error("two");
        EXPECT_EQ(capture.Debug().size(), 1u);
    }
    EXPECT_EQ(ReadFile(path), "[debug] one\n[error] two\n");  // written through at once
    // Switching the file off stops the writes; setting it again appends.
    Log::SetFile("");
    {
        LogCapture capture;
        Log::Debug("not in the file");
    }
    ASSERT_TRUE(Log::SetFile(path.string()));
    {
        LogCapture capture;
        Log::Debug("three");
    }
    // Reopening kept the first two lines, and the one logged while the file was off is absent.
    EXPECT_EQ(ReadFile(path), "[debug] one\n[error] two\n[debug] three\n");
}

TEST_F(LogFile, UnwritableFileIsReportedAndTheConsoleGoesOn) {
    // Must exist before SetFile is called: the failure is itself logged as an error naming the
    // path.
    LogCapture capture;
    EXPECT_FALSE(Log::SetFile("/nonexistent-dir/for/sure/log.txt"));
    ASSERT_EQ(capture.Errors().size(), 1u);
    EXPECT_NE(capture.Errors()[0].find("/nonexistent-dir/for/sure/log.txt"), std::string::npos);
    Log::Debug("still works");
    EXPECT_EQ(capture.Debug().back(), "still works");
}
