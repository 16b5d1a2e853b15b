/*
 * Drives DebugPrint and its neighbours against real files and captured stderr, then compares the
 * bytes that were written. The fixture points VELQUOR_DATA_ROOT at a scratch folder, so a bare log
 * name resolves under VelquorV6/Logs there, and LogFile rebuilds the same path for the checks. Two
 * settings outlive a call and are shared across tests in one process: the time origin, which SetUp
 * resets, and the stderr switch, which the test that turns it off must turn on again.
 */
#include "framework/DebugLog.h"

#include "tests/support/ScratchFolder.h"

#include <cctype>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace debug_log_test
{

namespace
{

// Every test logs into the logs folder of its own data root.
class DebugLogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fScratch.Ok());
        // Without this, an origin left by an earlier test in the same process would make the first
        // timed line read something other than 0.0000.
        ResetDebugTimeOrigin();
    }
    std::string LogFile(const std::string& name) const { return fScratch / ("VelquorV6/Logs/" + name); }

    ScratchFolder fScratch;
    // Must stay below fScratch: members are initialised in declaration order, and this one reads
    // the scratch path.
    ScopedEnv fRoot{"VELQUOR_DATA_ROOT", fScratch.Path()};
};

// Whether text is digits, optionally '.' and exactly four digits, then a space and rest.
bool HasTimePrefix(const std::string& text, bool seconds, const std::string& rest)
{
    // Traced with seconds set on "0.0123 tick\n": the first loop stops at 1, decimals becomes 2,
    // the second loop stops at 6, 6 - 2 is the required 4, and the text from 6 on must equal "
    // tick\n". The casts matter because isdigit is undefined for negative char values.
    size_t i = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == 0) return false;
    if (seconds)
    {
        if (i >= text.size() || text[i] != '.') return false;
        size_t decimals = ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        if (i - decimals != 4) return false;
    }
    return text.substr(i) == " " + rest;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

TEST_F(DebugLogTest, TimedLinesCountSecondsFromTheFirstTimedLine)
{
    DebugPrint(1, "chatlogjson.txt", 1, "Response: %s", "{\"ok\":true}");
    // Only the first timed line has a predictable time, so it is compared exactly; later ones are
    // checked for their shape.
    EXPECT_EQ(ReadTextFile(LogFile("chatlogjson.txt")), "0.0000 Response: {\"ok\":true}\n");
    DebugPrint(1, "chatlogjson.txt", 1, "Response: %s", "second");
    std::string both = ReadTextFile(LogFile("chatlogjson.txt"));
    const std::string firstLine = "0.0000 Response: {\"ok\":true}\n";
    ASSERT_EQ(both.substr(0, firstLine.size()), firstLine);
    EXPECT_TRUE(HasTimePrefix(both.substr(firstLine.size()), true, "Response: second\n")) << both;

    // Mode 2 writes a whole number. With seconds false, a decimal point would fail the comparison,
    // since a space must follow the digits directly.
    DebugPrint(1, "micros.txt", 2, "tick");
    std::string micros = ReadTextFile(LogFile("micros.txt"));
    EXPECT_TRUE(HasTimePrefix(micros, false, "tick\n")) << micros;
    DebugPrint(1, "plain.txt", 0, "no prefix %d", 7);
    EXPECT_EQ(ReadTextFile(LogFile("plain.txt")), "no prefix 7\n");
}

TEST_F(DebugLogTest, LineBreaksAreAddedOnlyWhenTheFormatLacksOne)
{
    struct Case
    {
        const char* format;
        const char* written;
    };
    const Case cases[] = {
        {"plain", "plain\n"},
        {"ends with newline\n", "ends with newline\n"},
        {"ends with return\r", "ends with return\r"},
        {"", "\n"},
        {"%s", "\n\n"}, // only the format counts, not a line break its arguments bring
    };
    for (const Case& c : cases)
    {
        // DebugPrint appends, so without the deletion each case would also read the lines of the
        // cases before it.
        DeleteDebugLog("breaks.txt");
        DebugPrint(1, "breaks.txt", 0, c.format, "\n");
        EXPECT_EQ(ReadTextFile(LogFile("breaks.txt")), c.written) << '"' << c.format << '"';
    }
}

TEST_F(DebugLogTest, TargetsChooseFileAndStderr)
{
    // Googletest allows one stderr capture at a time, so each must be fetched before the next
    // begins.
    testing::internal::CaptureStderr();
    DebugPrint(0, "zero.txt", 0, "to stderr only");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr only\n");
    EXPECT_FALSE(Exists(LogFile("zero.txt")));

    testing::internal::CaptureStderr();
    DebugPrint(1, "one.txt", 0, "file only");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadTextFile(LogFile("one.txt")), "file only\n");

    testing::internal::CaptureStderr();
    DebugPrint(2, "two.txt", 0, "both");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "both\n");
    EXPECT_EQ(ReadTextFile(LogFile("two.txt")), "both\n");
}

TEST_F(DebugLogTest, WithStderrOffOnlyTheFileLinesAreWritten)
{
    SetDebugPrintToStderr(false);
    testing::internal::CaptureStderr();
    DebugPrint(0, "zero.txt", 0, "to stderr only");
    DebugPrint(2, "two.txt", 0, "both");
    DebugPrint(1, "one.txt", 0, "file only");
    const std::string quiet = testing::internal::GetCapturedStderr();
    // The switch goes back on before any check runs, so later tests find stderr working whatever
    // the outcome here.
    SetDebugPrintToStderr(true);
    EXPECT_EQ(quiet, "");
    EXPECT_FALSE(Exists(LogFile("zero.txt")));
    EXPECT_EQ(ReadTextFile(LogFile("two.txt")), "both\n");
    EXPECT_EQ(ReadTextFile(LogFile("one.txt")), "file only\n");

    testing::internal::CaptureStderr();
    // With target 0 no file is written, so a null name is accepted.
    DebugPrint(0, nullptr, 0, "on again");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "on again\n");
}

TEST_F(DebugLogTest, LogsFolderAndFilesArePrivate)
{
    DebugPrint(1, "chatlog.txt", 0, "user text");
    struct stat st;
    ASSERT_EQ(::stat((fScratch / "VelquorV6/Logs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(LogFile("chatlog.txt").c_str(), &st), 0);
    // The folder's mode is pinned exactly, but for the file only the group and other bits must be
    // clear; the owner's bits are left open.
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(DebugLogTest, NamesWithAFolderPartAreUsedAsTheyAre)
{
    std::string full = fScratch / "elsewhere.log";
    DebugPrint(1, full.c_str(), 0, "here");
    EXPECT_EQ(ReadTextFile(full), "here\n");
    EXPECT_FALSE(Exists(fScratch / "VelquorV6/Logs/elsewhere.log"));
    EXPECT_EQ(DebugLogPath(full.c_str()), PString(full.c_str()));
    EXPECT_EQ(DebugLogPath("chatlog.txt"), PString(LogFile("chatlog.txt").c_str()));

    // A backslash is an ordinary name character on POSIX systems; DebugPrint is expected to take
    // it as a separator, so the line lands in win.log inside the scratch folder.
    std::string windowsStyle = fScratch.Path() + "\\win.log";
    DebugPrint(1, windowsStyle.c_str(), 0, "slashes");
    EXPECT_EQ(ReadTextFile(fScratch / "win.log"), "slashes\n");
}

TEST_F(DebugLogTest, DeleteDebugLogRemovesTheResolvedFile)
{
    DebugPrint(1, "chatlog.txt", 0, "old conversation");
    ASSERT_TRUE(Exists(LogFile("chatlog.txt")));
    DeleteDebugLog("chatlog.txt");
    EXPECT_FALSE(Exists(LogFile("chatlog.txt")));
    // Neither a file already gone nor a null name may upset the next print.
    DeleteDebugLog("chatlog.txt");
    DeleteDebugLog(nullptr);
    DebugPrint(1, "chatlog.txt", 0, "new conversation");
    EXPECT_EQ(ReadTextFile(LogFile("chatlog.txt")), "new conversation\n") << "a fresh file after deletion";
}

TEST_F(DebugLogTest, OverlongLinesAreCutAtTheLineBuffer)
{
    std::string huge(kDebugLineSize + 1000, 'x');
    DebugPrint(1, "huge.txt", 0, "%s", huge.c_str());
    std::string written = ReadTextFile(LogFile("huge.txt"));
    // One place of the buffer is not available for text, and the cut also costs the added line
    // break: the file holds nothing but x.
    EXPECT_EQ(written.size(), static_cast<size_t>(kDebugLineSize - 1));
    EXPECT_EQ(written.find_first_not_of('x'), std::string::npos);
}

TEST(PStopwatch, StopGivesTheElapsedMicroseconds)
{
    PStopwatch watch("find unique name took %llu");
    EXPECT_STREQ(watch.Label().String(), "find unique name took %llu");
    PStopwatch unlabelled(nullptr);
    EXPECT_STREQ(unlabelled.Label().String(), "");
    // volatile keeps the compiler from dropping the loop, so there is some work to time.
    volatile uint64_t sink = 0;
    for (int i = 0; i < 100000; ++i)
        sink = sink + static_cast<uint64_t>(i);
    watch.Stop();
    EXPECT_GE(watch.Time(), 0);
    EXPECT_LT(watch.Time(), 60 * 1000000) << "microseconds, not a raw clock reading";
}
} // namespace debug_log_test
