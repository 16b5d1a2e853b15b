/*
 * Checks how the program's folders are chosen from environment variables, how they are created
 * with private permissions, and where user alerts go. The path tests set the variables through
 * ScopedEnv and use a scratch folder when real files are needed, so expected paths do not depend
 * on the user's own home. The alert tests replace the process-wide handler and must put the
 * previous one back before they end, as later tests share it.
 */
#include "platform/os/Paths.h"
#include "platform/os/PlatformAlert.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vq::os;

namespace
{

// Gives the permission bits, including setuid, setgid and sticky, or 0 when the path cannot be
// read, so a missing folder fails a comparison with 0700.
mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST(Paths, DataRootFollowsTheOverrideThenXdgThenHome)
{
    struct Case
    {
        const char* label;
        // nullopt stands for an unset variable and "" for one set to nothing; the second row
        // expects both to count as unset.
        std::optional<std::string> override;
        std::optional<std::string> xdg;
        std::string expected;
    };
    const Case cases[] = {
        {"override wins", "/srv/vq/", "/xdg/data", "/srv/vq"},
        {"empty override is unset", "", "/xdg/data", "/xdg/data"},
        {"xdg when no override", std::nullopt, "/xdg/data//", "/xdg/data"},
        {"relative xdg is ignored", std::nullopt, "rel/data", "/home/someone/.local/share"},
        {"home default", std::nullopt, std::nullopt, "/home/someone/.local/share"},
    };
    ScopedEnv home("HOME", "/home/someone");
    for (const Case& c : cases)
    {
        ScopedEnv root("VELQUOR_DATA_ROOT", c.override);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        // The expected roots have no trailing slash, however many were given: "/xdg/data//"
        // becomes "/xdg/data", and the folders below are joined with exactly one.
        EXPECT_EQ(DataRoot(), c.expected) << c.label;
        EXPECT_EQ(DataFolder(), c.expected + "/VelquorV6") << c.label;
        EXPECT_EQ(LogsFolder(), c.expected + "/VelquorV6/Logs") << c.label;
    }
}

TEST(Paths, DocumentsFolderFallsBackToDocumentsThenHome)
{
    ScratchFolder home;
    ASSERT_TRUE(home.Ok());
    ScopedEnv homeEnv("HOME", home.Path());
    {
        ScopedEnv documents("XDG_DOCUMENTS_DIR", "/data/papers");
        EXPECT_EQ(DocumentsFolder(), "/data/papers");
    }
    ScopedEnv documents("XDG_DOCUMENTS_DIR", std::nullopt);
    // Has to come before the mkdir: the same call gives the home folder now and its Documents
    // folder once that exists.
    EXPECT_EQ(DocumentsFolder(), home.Path()) << "no Documents folder yet";
    ASSERT_EQ(::mkdir((home / "Documents").c_str(), 0755), 0);
    EXPECT_EQ(DocumentsFolder(), home / "Documents");
}

TEST(Paths, TempFolderIsTmpdirElseTmp)
{
    {
        ScopedEnv tmp("TMPDIR", "/var/scratch/");
        EXPECT_EQ(TempFolder(), "/var/scratch");
    }
    ScopedEnv tmp("TMPDIR", std::nullopt);
    EXPECT_EQ(TempFolder(), "/tmp");
}

TEST(Paths, EnsureLogsFolderCreatesAPrivateFolderAndNarrowsAnOldOne)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ScopedEnv root("VELQUOR_DATA_ROOT", scratch / "root");

    std::string logs = EnsureLogsFolder();
    EXPECT_EQ(logs, scratch / "root/VelquorV6/Logs");
    EXPECT_EQ(ModeOf(logs), 0700u);

    // Widens the folder as an older one might be; the next call must return the same path and take
    // the mode back to 0700.
    ASSERT_EQ(::chmod(logs.c_str(), 0755), 0);
    EXPECT_EQ(EnsureLogsFolder(), logs);
    EXPECT_EQ(ModeOf(logs), 0700u);
}

TEST(Paths, EnsureLogsFolderFailsWhenTheDataRootIsAFile)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    WriteTextFile(scratch / "file", "x");
    ScopedEnv root("VELQUOR_DATA_ROOT", scratch / "file");
    // No folder can be made below a plain file, and the failure is reported as an empty path.
    EXPECT_EQ(EnsureLogsFolder(), "");
}

TEST(Paths, CreateFolderPathMakesEveryMissingLevel)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    EXPECT_TRUE(CreateFolderPath(scratch / "a/b/c", 0750));
    // Only the owner's bits are compared, since the umask may take the others away: 0750 under a
    // umask of 077 becomes 0700.
    EXPECT_EQ(ModeOf(scratch / "a/b/c") & 0700, 0700u);
    EXPECT_TRUE(CreateFolderPath(scratch / "a/b/c")) << "an existing folder is fine";
    WriteTextFile(scratch / "plain", "x");
    EXPECT_FALSE(CreateFolderPath(scratch / "plain/below"));
    EXPECT_FALSE(CreateFolderPath(""));
}

TEST(PlatformAlert, CaptureRecordsTextsExactlyAndRestoresTheHandler)
{
    int outerCalls = 0;
    // This handler refers to a local counter, so it must be replaced before the test returns.
    AlertHandler previous =
        SetAlertHandler([&](AlertKind, std::string_view, std::string_view) { ++outerCalls; });
    {
        ScopedAlertCapture capture;
        PlatformAlert(AlertKind::Warning, "File Write Error", "Cannot save settings file into\n/x/settings");
        PlatformAlert(AlertKind::Error, "Startup Error", "");
        auto alerts = capture.Alerts();
        ASSERT_EQ(alerts.size(), 2u);
        EXPECT_EQ(alerts[0].kind, AlertKind::Warning);
        EXPECT_EQ(alerts[0].caption, "File Write Error");
        EXPECT_EQ(alerts[0].text, "Cannot save settings file into\n/x/settings");
        EXPECT_EQ(alerts[1].kind, AlertKind::Error);
        // While the capture lives it takes the alerts in place of the outer handler, not as well
        // as it.
        EXPECT_EQ(outerCalls, 0);
    }
    PlatformAlert(AlertKind::Information, "c", "t");
    EXPECT_EQ(outerCalls, 1) << "the handler in place before the capture is back";
    SetAlertHandler(std::move(previous));
}

TEST(PlatformAlert, WithoutAHandlerAlertsGoToStderr)
{
    AlertHandler previous = SetAlertHandler(nullptr);
    testing::internal::CaptureStderr();
    PlatformAlert(AlertKind::Warning, "File Write Error", "Cannot save settings file into\n/x");
    std::string written = testing::internal::GetCapturedStderr();
    SetAlertHandler(std::move(previous));
    // The kind, caption and text go on one line with a newline added, and a newline inside the
    // text is kept as it is.
    EXPECT_EQ(written, "[Warning] File Write Error: Cannot save settings file into\n/x\n");
}
