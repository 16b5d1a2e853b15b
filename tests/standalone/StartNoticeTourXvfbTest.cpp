// The start notices in the program's real window on a virtual screen, beside its headless twin: the welcome
// of a first start, the "updated" notice of a start after an update, and the "update available" notice of a
// start whose update check (asked of an HTTPS server of the test's own on the loopback) found a newer
// version. The notice waits under the cover of the first start's scan question (its time in front does not
// run meanwhile), is read in front once the question is answered, and fades by itself. At each step the real
// window equals the twin's fresh render: the notice drawn alike, and no pixels of it left once it has gone.
#include "editor/EditorWindowCommands.h"
#include "framework/PApplication.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIString.h"

#include "tests/editor/UpdateTestServer.h"
#include "tests/standalone/WindowTwins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace
{
using namespace window_twins;

struct start_notice_row
{
    const char* name;
    int32_t firstTime;         // "firsttimeV2"
    const char* lastVersion;   // the version the settings were last saved by
    const char* text;          // the notice's first line
    bool updateServer = false; // the start's update check asks the test's server, which names 6.3.0
};

// Where the start's update check goes: the test's server on the loopback, vouched for by the test's CA.
struct update_server_setting
{
    int32_t port = 0;
    std::string caFile;
};

// A data root whose next start shows the row's notice, with the scan not offered yet: its question covers the
// notice at first.
bool PrepareStart(const std::string& root, const start_notice_row& row, const update_server_setting& update)
{
    PApplication writer("", false);
    writer.SetDataFolder((root + "/VelquorV6").c_str());
    writer.LoadSettings(writer.DefaultSettingsPath().String());
    writer.Settings().RemoveName("vst3_plugin_scanning_offered");
    writer.Settings().SetInt32("firsttimeV2", row.firstTime);
    writer.Settings().SetString("lastver", row.lastVersion);
    // Never the internet: without the test's server the check is off.
    if (update.port > 0)
    {
        writer.Settings().SetString("updhost", "127.0.0.1");
        writer.Settings().SetInt32("updport", update.port);
        writer.Settings().SetString("updcafile", update.caFile.c_str());
        writer.Settings().SetInt32("updlastchk", 0);
    }
    else
        writer.Settings().SetInt32("updchkint", 0);
    return writer.SaveSettings(true) == 0;
}

class StartNoticeOnX : public WindowTwins, public ::testing::WithParamInterface<start_notice_row>
{
protected:
    void SetUp() override
    {
        WindowTwins::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        update_server_setting update;
        if (GetParam().updateServer)
        {
            if (!xvfb::OnPath("openssl")) GTEST_SKIP() << "openssl is not installed";
            ASSERT_TRUE(serverFolder.Ok());
            ASSERT_TRUE(update_test::MakeCertificates(serverFolder, "ca"));
            server = std::make_unique<update_test::UpdateTestServer>(serverFolder, "ca");
            ASSERT_GT(server->Port(), 0);
            server->SetReply(200, 0, "Latest version: 6.3.0\n");
            update.port = server->Port();
            update.caFile = serverFolder / "ca.pem";
        }
        ASSERT_TRUE(PrepareStart(scratch / "real", GetParam(), update));
        ASSERT_TRUE(PrepareStart(scratch / "drawn", GetParam(), update));
    }
    void TearDown() override
    {
        // Both programs asked the server once at their start.
        if (server != nullptr && !IsSkipped())
        {
            const std::string asked = server->Requests();
            size_t count = 0;
            for (size_t at = asked.find("/vqupdatewin.php"); at != std::string::npos;
                 at = asked.find("/vqupdatewin.php", at + 1))
                ++count;
            EXPECT_EQ(count, 2u) << asked;
        }
        server.reset();
        WindowTwins::TearDown();
    }
    bool QuestionOpen()
    {
        return OnHeadless([](UIKitWindow* window) { return !window->OpenQuestionLayers().empty(); });
    }
    // Whether a layer of the twin's window shows the notice's first line.
    bool NoticeShown()
    {
        const std::string text = GetParam().text;
        return OnHeadless(
            [&text](UIKitWindow* window)
            {
                bool found = false;
                if (!window->LockWindow()) return found;
                for (int32_t i = 0; i < window->CountLayers() && !found; ++i)
                {
                    UIWindowBase::layer_info* layer = window->LayerAt(i);
                    if (layer == nullptr || layer->element == nullptr) continue;
                    found =
                        layer->element->FindIf(
                            [&text](UIElement* e)
                            {
                                auto* label = dynamic_cast<UIString*>(e);
                                return label != nullptr &&
                                       std::string(label->GetText().String()).find(text) != std::string::npos;
                            }) != nullptr;
                }
                window->UnlockWindow();
                return found;
            });
    }
    template <typename Condition> bool WaitFor(Condition condition, int tenths)
    {
        for (int i = 0; i < tenths; ++i)
        {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return condition();
    }
    static constexpr int32_t kNoticeRestX = 815;
    ScratchFolder serverFolder;
    std::unique_ptr<update_test::UpdateTestServer> server;
};

} // namespace

TEST_P(StartNoticeOnX, TheNoticeShowsAlikeAndFadesWithoutATrace)
{
    RunTour(
        [&]
        {
            ASSERT_TRUE(WaitFor([this] { return QuestionOpen(); }, 300)) << "the twin asked nothing";
            MoveTo(kNoticeRestX, 8);
            // The real program may ask later; the notice waits behind the question in both.
            bool asked = false;
            for (int i = 0; i < 10 && !asked; ++i)
                asked = SameWindow("01-question-over-the-notice");
            ASSERT_TRUE(asked) << "the real window does not show the scan question as the twin does";
            EXPECT_TRUE(NoticeShown()) << "the notice waits under the question's cover";

            // Escape answers the question in both at once: the notice comes to the front in both.
            Key("Escape", key_code::kEscape);
            ASSERT_TRUE(WaitFor([this] { return !QuestionOpen() && NoticeShown(); }, 50))
                << "the notice did not follow the answered question";
            EXPECT_TRUE(SameWindow("02-notice"));

            // It stays in front for a few seconds, then fades; afterwards both windows are whole again.
            ASSERT_TRUE(WaitFor([this] { return !NoticeShown(); }, 150)) << "the notice stayed";
            EXPECT_TRUE(SameWindow("03-notice-faded"));
        });
}

INSTANTIATE_TEST_SUITE_P(
    Notices, StartNoticeOnX,
    ::testing::Values(start_notice_row{"Welcome", 1, "6.2.0", start_notice_text::kWelcome},
                      start_notice_row{"Updated", 0, "6.1.0", "Velquor was updated to v6.2.0"},
                      start_notice_row{"UpdateAvailable", 0, "6.2.0", "Newer version available: 6.3.0",
                                       true}),
    [](const ::testing::TestParamInfo<start_notice_row>& info) { return std::string(info.param.name); });
