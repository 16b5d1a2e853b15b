// The program's first start and its audio device, as the user meets them: with a JACK server running it plays
// through the server without asking; without any sound device its alert shows inside the main window of a
// bare X server (no window manager), once, is answered there by a click, and the window then works; the
// first start's welcome notice waits behind the alert and the scan question and fades once read.
#include "framework/PApplication.h"

#include "tests/standalone/ProgramOnX.h"
#include "tests/standalone/ProgramRun.h"
#include "tests/standalone/ScanOfferAnswered.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace startup_audio_device_program_test
{

namespace
{

using program_run::ProgramRun;
using namespace program_on_x;

const std::string kLastStartupLine = "startup: Setting up user interface...|";
const std::string kFirstAlert = "[Warning] ALSA Error: Failed to initialize audio device 'default'";
// The start-up tries the API's default device once more, which fails the same way without a second alert.
const std::string kSecondAlert = "[Warning] ALSA Error: Failed to initialize audio device ''";
// The alert's OK button in the default theme.
constexpr uint32_t kAlertButtonColour = 0x5E5E5E;

std::string SettingOf(const std::string& root, const char* key)
{
    PApplication reader("", false);
    reader.SetDataFolder((root + "/VelquorV6").c_str());
    reader.LoadSettings(reader.DefaultSettingsPath().String());
    const PString value = reader.Settings().GetString(key, 0);
    return value.String();
}

bool Saw(const ProgramRun& run, const std::string& line)
{
    return std::find(run.Lines().begin(), run.Lines().end(), line) != run.Lines().end();
}

std::string ArtifactPath(const std::string& name)
{
    std::filesystem::create_directories(VQ_TEST_ARTIFACTS_DIR);
    return std::string(VQ_TEST_ARTIFACTS_DIR) + "/" + name;
}

// The alert's and the question's buttons, left to right: searched in the window's middle only, where they
// are, each a filled face one button high. While the cover over the window fades, a shade of what lies
// behind it passes through the buttons' colour too, in the lines of the song view around the welcome notice:
// those pixels make no button.
std::vector<Box> DialogButtonList(const XwdImage& photo)
{
    const int32_t cx = photo.width / 2;
    const int32_t cy = photo.height / 2;
    return FilledAreas(photo, kAlertButtonColour, Box{cx - 250, cy - 150, cx + 250, cy + 150},
                       AreaSize{40, 200, 12, 40});
}

// The bounds of the dialog's row of buttons; empty when no button shows.
Box DialogButtons(const XwdImage& photo)
{
    const std::vector<Box> buttons = DialogButtonList(photo);
    if (buttons.empty()) return Box{};
    Box row = buttons.front();
    for (const Box& button : buttons)
    {
        row.left = std::min(row.left, button.left);
        row.top = std::min(row.top, button.top);
        row.right = std::max(row.right, button.right);
        row.bottom = std::max(row.bottom, button.bottom);
    }
    return row;
}

bool SameBoxes(const std::vector<Box>& a, const std::vector<Box>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Box& x, const Box& y) {
                          return x.left == y.left && x.top == y.top && x.right == y.right &&
                                 x.bottom == y.bottom;
                      });
}

// A photo of the window once its dialog shows that many buttons in one row, standing still: the same buttons
// in two photos one after the other, so that a click at their centre meets them. None when they did not
// show in time.
std::optional<XwdImage> PhotoOfSettledButtons(const std::string& id, int seconds, size_t count)
{
    std::vector<Box> last;
    return PhotoWhen(id, seconds,
                     [&last, count](const XwdImage& p)
                     {
                         const std::vector<Box> found = DialogButtonList(p);
                         const bool oneRow = std::all_of(found.begin(), found.end(),
                                                         [&](const Box& b) {
                                                             return b.top == found.front().top &&
                                                                    b.bottom == found.front().bottom;
                                                         });
                         const bool same = found.size() == count && oneRow && SameBoxes(found, last);
                         last = found;
                         return same;
                     });
}

TEST(StartupAudioDeviceProgram, AFirstStartPlaysThroughARunningJackServer)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    std::filesystem::create_directories(scratch / "root");
    // No settings yet, and ALSA's default device would open (a null sink): the server is preferred anyway.
    WriteTextFile(scratch / "asoundrc", "pcm.!default { type null }\n");
    ProgramRun run({{"SDL_VIDEODRIVER", "dummy"},
                    {"DISPLAY", ""},
                    {"ALSA_CONFIG_PATH", scratch / "asoundrc"},
                    {"VELQUOR_DATA_ROOT", scratch / "root"}});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForLine(kLastStartupLine, 120)) << run.Text();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.WaitForExit(60), 0) << run.Text();

    // The server owns the rate, so the step names no rate; the device opened at the first try.
    const std::vector<std::string>& lines = run.Lines();
    const auto step = std::find(lines.begin(), lines.end(), "startup: Setting audio device to \"\"...|");
    ASSERT_NE(step, lines.end()) << run.Text();
    // It opens once the window is built, after the last line of the splash.
    const auto ready = std::find(step, lines.end(), kLastStartupLine);
    ASSERT_NE(ready, lines.end()) << run.Text();
    // The window's first frame may be shown before the device has opened: its line is no step of the start.
    const auto next = std::find_if(ready + 1, lines.end(),
                                   [](const std::string& line) { return line != "startup: Window shown|"; });
    ASSERT_NE(next, lines.end());
    EXPECT_EQ(*next, "startup: -|Done") << run.Text();
    EXPECT_EQ(run.Text().find("Failed to initialize audio device"), std::string::npos) << run.Text();
    // The choice is kept: the next start opens the same server by name.
    EXPECT_EQ(SettingOf(scratch / "root", "hostapi"), "JACK");
    EXPECT_EQ(SettingOf(scratch / "root", "audiodevice"), "JACK Server");
}

// A screen that takes the program's first-start window whole: beside the docked browsers the song view
// shows the composition's four chord slots.
class StartupAudioAlertOnX : public xvfb::XvfbFixture
{
protected:
    StartupAudioAlertOnX() { screen = "1280x1024x24"; }
};

TEST_F(StartupAudioAlertOnX, TheOneAlertIsPartOfTheMainWindowAndTakesAClick)
{
    if (!xvfb::OnPath("xwd")) GTEST_SKIP() << "xwd is not installed";
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ASSERT_TRUE(scan_offer::MarkAnswered(scratch / "root"));
    // A machine without a sound card: the default device names a card that is not there. No JACK server
    // answers under this name.
    WriteTextFile(scratch / "asoundrc", "pcm.!default { type hw card 99 }\n");
    ProgramRun run({{"ALSA_CONFIG_PATH", scratch / "asoundrc"},
                    {"JACK_DEFAULT_SERVER", "vq-absent-" + std::to_string(getpid())},
                    {"VELQUOR_DATA_ROOT", scratch / "root"}});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForLine(kFirstAlert, 120)) << run.Text();
    const std::string id = WaitForWindow("^Velquor$", 10);
    ASSERT_FALSE(id.empty()) << "the main window did not show";

    std::optional<XwdImage> photo = PhotoOfSettledButtons(id, 20, 1);
    ASSERT_TRUE(photo.has_value()) << "no alert in the main window";
    KeepPhoto(*photo, ArtifactPath("startup-audio-alert.png"));
    const Box ok = DialogButtons(*photo);
    ASSERT_FALSE(ok.Empty()) << "no alert in the main window";
    // No second window stands over the main one, and the start-up waits for the answer.
    EXPECT_EQ(VisibleWindows(".").size(), 1u);
    EXPECT_FALSE(run.WaitForLine(kSecondAlert, 1)) << run.Text();

    Click(id, ok.CentreX(), ok.CentreY());
    ASSERT_TRUE(run.WaitForLine(kLastStartupLine, 60)) << run.Text();
    EXPECT_FALSE(Saw(run, kSecondAlert)) << "one alert for one missing card";

    // The window is the user's again: a click on the second chord slot opens its chord options above it.
    const std::optional<XwdImage> before =
        PhotoUntil(id, 20,
                   [](const XwdImage& p)
                   { return FindColour(p, kAlertButtonColour).Empty() && ChordSlots(p).size() == 4; });
    ASSERT_TRUE(before.has_value());
    if (!FindColour(*before, kAlertButtonColour).Empty())
        KeepPhoto(*before, ArtifactPath("startup-audio-alert-stayed.png"));
    ASSERT_TRUE(FindColour(*before, kAlertButtonColour).Empty())
        << "the alert stayed (test-artifacts/startup-audio-alert-stayed.png)";
    const std::vector<Box> slots = ChordSlots(*before);
    ASSERT_EQ(slots.size(), 4u) << "the default composition's four chord slots";
    // The chord options' panel shows dark corner marks above the slot.
    const Box aboveSlot{slots[1].left - 80, 0, slots[1].right + 80, slots[1].top - 1};
    ASSERT_TRUE(FindColour(*before, kPanelCornerColour, aboveSlot, 1).Empty());
    Click(id, slots[1].CentreX(), slots[1].CentreY());
    const std::optional<XwdImage> after = PhotoUntil(
        id, 10, [&](const XwdImage& p) { return !FindColour(p, kPanelCornerColour, aboveSlot, 1).Empty(); });
    ASSERT_TRUE(after.has_value());
    KeepPhoto(*after, ArtifactPath("startup-audio-alert-answered.png"));
    EXPECT_FALSE(FindColour(*after, kPanelCornerColour, aboveSlot, 1).Empty())
        << "the click on the chord slot did nothing";

    run.Signal(SIGTERM);
    EXPECT_EQ(run.WaitForExit(60), 0) << run.Text();
}

// Pixels of the welcome notice's blue at full strength (dimmed under a question's cover they are much
// darker), in two strips inside its ends: the notice is centred in the window and wider than the sound card's
// alert, which is centred too, and narrower than the scan question, which covers it whole.
int32_t NoticePixels(const XwdImage& photo)
{
    int32_t count = 0;
    const int32_t cx = photo.width / 2;
    const int32_t cy = photo.height / 2;
    for (int32_t y = std::max(cy - 30, 0); y < std::min(cy + 30, photo.height); ++y)
        for (const int32_t from : {cx - 150, cx + 125})
            for (int32_t x = std::max(from, 0); x < std::min(from + 25, photo.width); ++x)
            {
                const uint32_t c = photo.At(x, y);
                const int r = (c >> 16) & 0xFF;
                const int b = c & 0xFF;
                if (b >= 160 && b - r >= 100) ++count;
            }
    return count;
}

// The very first start on a machine without a sound card: the welcome notice, the sound card's alert and the
// plug-in scan question all come at once. Each question stands in front, the notice behind it under the
// cover; once both are answered the notice is read in front and then fades by itself.
TEST_F(StartupAudioAlertOnX, TheWelcomeWaitsBehindTheAlertAndTheScanQuestionAndThenFades)
{
    if (!xvfb::OnPath("xwd")) GTEST_SKIP() << "xwd is not installed";
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    std::filesystem::create_directories(scratch / "root");
    WriteTextFile(scratch / "asoundrc", "pcm.!default { type hw card 99 }\n");
    ProgramRun run({{"ALSA_CONFIG_PATH", scratch / "asoundrc"},
                    {"JACK_DEFAULT_SERVER", "vq-absent-" + std::to_string(getpid())},
                    {"VELQUOR_DATA_ROOT", scratch / "root"}});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForLine(kFirstAlert, 120)) << run.Text();
    const std::string id = WaitForWindow("^Velquor$", 10);
    ASSERT_FALSE(id.empty()) << "the main window did not show";

    // The alert in front; the notice, shown as the window came up, dimmed behind it.
    std::optional<XwdImage> alert = PhotoOfSettledButtons(id, 20, 1);
    ASSERT_TRUE(alert.has_value()) << "no alert in the main window";
    KeepPhoto(*alert, ArtifactPath("first-start-alert-before-welcome.png"));
    EXPECT_EQ(NoticePixels(*alert), 0) << "the notice stands over the alert";
    const Box ok = DialogButtons(*alert);
    Click(id, ok.CentreX(), ok.CentreY());

    // The scan question comes next, with its two buttons, OK and Cancel, and the notice still waits.
    std::optional<XwdImage> question = PhotoOfSettledButtons(id, 30, 2);
    ASSERT_TRUE(question.has_value()) << "the scan question did not come\n" << run.Text();
    KeepPhoto(*question, ArtifactPath("first-start-scan-question.png"));
    EXPECT_EQ(NoticePixels(*question), 0) << "the notice stands over the scan question";
    Key("Escape");

    // Both answered: the notice is seen in front, then fades by itself.
    const std::optional<XwdImage> welcome = PhotoWhen(
        id, 20, [](const XwdImage& p) { return DialogButtons(p).Empty() && NoticePixels(p) > 1000; });
    ASSERT_TRUE(welcome.has_value()) << "the welcome notice did not come to the front";
    KeepPhoto(*welcome, ArtifactPath("first-start-welcome.png"));
    const std::optional<XwdImage> faded =
        PhotoWhen(id, 30, [](const XwdImage& p) { return NoticePixels(p) == 0; });
    EXPECT_TRUE(faded.has_value()) << "the welcome notice stayed";

    run.Signal(SIGTERM);
    EXPECT_EQ(run.WaitForExit(60), 0) << run.Text();
}

} // namespace
} // namespace startup_audio_device_program_test
