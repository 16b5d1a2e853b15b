// The first start's "Scan VST3 plug-ins?" question comes once the audio device is open, seconds after the
// window is usable: a user who is already working in the window (moving the pointer, clicking a chord slot)
// must not have a click taken by it. The real program in a real window on a virtual X server, a JACK server
// on its dummy backend as the sound card, driven by xdotool.
#include "tests/standalone/ProgramOnX.h"
#include "tests/standalone/ProgramRun.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace first_start_question_xvfb_test
{
namespace
{

using program_run::ProgramRun;
using namespace program_on_x;

const std::string kLastStartupLine = "startup: Setting up user interface...|";
// The buttons of a question in the window.
constexpr uint32_t kQuestionButtonColour = 0x5E5E5E;

bool AskingInWindow(const XwdImage& photo)
{
    return !FindColour(photo, kQuestionButtonColour).Empty();
}

class FirstStartOnX : public xvfb::XvfbFixture
{
protected:
    FirstStartOnX() { screen = "1280x1024x24"; }
};

TEST_F(FirstStartOnX, TheScanQuestionWaitsWhileTheUserWorksInTheWindow)
{
    if (!xvfb::OnPath("xwd")) GTEST_SKIP() << "xwd is not installed";
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // A first start: nothing has offered the scan yet.
    std::filesystem::create_directories(scratch / "root");
    std::filesystem::create_directories(scratch / "bin");
    ProgramRun run({{"VELQUOR_DATA_ROOT", scratch / "root"}, {"PATH", scratch / "bin"}});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForLine(kLastStartupLine, 120)) << run.Text();
    const std::string id = WaitForWindow("^Velquor v6\\.2\\.0 \\(x64\\)$", 30);
    ASSERT_FALSE(id.empty()) << "the main window did not show";
    // The user is at work from the moment the window shows: a question asked while the test is still
    // finding the chord slots on a busy machine would be asked of a user who left the window alone.
    int step = 0;
    const auto work = [&]
    {
        const int32_t x = 300 + (step++ % 20) * 20;
        xvfb::Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(x), "500"});
    };
    work();
    std::optional<XwdImage> shown = PhotoUntil(id, 10,
                                               [&](const XwdImage& p)
                                               {
                                                   work();
                                                   return p.width == 1200;
                                               });
    ASSERT_TRUE(shown.has_value());
    ASSERT_EQ(shown->width, 1200);
    std::vector<Box> slots = ChordSlots(*shown);
    ASSERT_EQ(slots.size(), 4u) << "four chord slots";
    const Box second = slots[1];

    // The user works in the window for longer than the device takes to open: the pointer keeps moving over
    // the song view, and no question comes up meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    for (int photos = 0; std::chrono::steady_clock::now() < until; ++photos)
    {
        work();
        if (photos % 8 == 0)
        {
            std::optional<XwdImage> photo = Photo(id);
            ASSERT_TRUE(photo.has_value());
            ASSERT_FALSE(AskingInWindow(*photo))
                << "the question came while the user was working, step " << photos;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

    // The click meant for the chord slot reaches it: its chord options open above it.
    Click(id, second.CentreX(), second.CentreY());
    const Box above{second.left - 80, 0, second.right + 80, second.top - 1};
    std::optional<XwdImage> options = PhotoUntil(
        id, 10, [&](const XwdImage& p) { return !FindColour(p, kPanelCornerColour, above, 1).Empty(); });
    ASSERT_TRUE(options.has_value());
    EXPECT_FALSE(FindColour(*options, kPanelCornerColour, above, 1).Empty()) << "no chord options";
    EXPECT_FALSE(AskingInWindow(*options)) << "the question took the click";

    // Left alone, the window asks its question after all.
    std::optional<XwdImage> asked = PhotoWhen(id, 20, AskingInWindow);
    EXPECT_TRUE(asked.has_value()) << "the question never came\n" << run.Text();
}

} // namespace
} // namespace first_start_question_xvfb_test
