// A newcomer's first sound: the program's first start with a fresh data folder, in a real window on a virtual
// X server, with a JACK server on its dummy backend as the sound card and a capture client of the test's own
// on the program's output. With the master track's preview button on (off by default, so a chord slot's
// click alone is silent), a click on the default composition's second chord slot (F, the IV of C) previews
// the chord through the General MIDI sound font: the capture holds F, A and C, stronger than the pitches
// outside the chord.
#include "framework/PApplication.h"

#include "tests/standalone/ProgramOnX.h"
#include "tests/standalone/ProgramRun.h"
#include "tests/standalone/ScanOfferAnswered.h"
#include "tests/standalone/audio/JackCapture.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace newcomer_sound_xvfb_test
{

namespace
{

using program_run::ProgramRun;
using namespace program_on_x;

const std::string kLastStartupLine = "startup: Setting up user interface...|";
constexpr int kRate = jack_test::JackServer::kSampleRate;

// The strength of each pitch class in samples [from, from + length): Goertzel's filter at the pitch's
// frequency in octaves 3 to 5, summed.
std::array<double, 12> PitchClassStrengths(const std::vector<float>& samples, size_t from, size_t length)
{
    std::array<double, 12> strengths{};
    for (int pitch = 48; pitch < 84; ++pitch)
    {
        const double frequency = 440.0 * std::pow(2.0, (pitch - 69) / 12.0);
        const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / kRate);
        double previous = 0.0;
        double before = 0.0;
        for (size_t i = from; i < std::min(from + length, samples.size()); ++i)
        {
            const double current = samples[i] + coefficient * previous - before;
            before = previous;
            previous = current;
        }
        strengths[static_cast<size_t>(pitch % 12)] +=
            previous * previous + before * before - coefficient * previous * before;
    }
    return strengths;
}

// A screen that takes the program's first-start window whole: beside the docked browsers the song view
// shows the composition's four chord slots.
class NewcomerSoundOnX : public xvfb::XvfbFixture
{
protected:
    NewcomerSoundOnX() { screen = "1280x1024x24"; }
};

TEST_F(NewcomerSoundOnX, AClickOnAChordSlotIsHeard)
{
    if (!xvfb::OnPath("xwd")) GTEST_SKIP() << "xwd is not installed";
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // The first start's scan question would take the click.
    ASSERT_TRUE(scan_offer::MarkAnswered(scratch / "root"));
    {
        // The master track's preview button, which a chord slot's click is silent without, switched on.
        PApplication writer("", false);
        writer.SetDataFolder((scratch / "root/VelquorV6").c_str());
        writer.LoadSettings(writer.DefaultSettingsPath().String());
        writer.Settings().SetInt32("master_track_chord_preview", 1);
        ASSERT_EQ(writer.SaveSettings(true), 0);
    }
    ProgramRun run({{"VELQUOR_DATA_ROOT", scratch / "root"}});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForLine(kLastStartupLine, 120)) << run.Text();
    const std::string id = WaitForWindow("^Velquor v6\\.2\\.0 \\(x64\\)$", 30);
    ASSERT_FALSE(id.empty()) << "the main window did not show";
    std::optional<XwdImage> shown =
        PhotoUntil(id, 10, [](const XwdImage& p) { return ChordSlots(p).size() == 4; });
    ASSERT_TRUE(shown.has_value());
    const std::vector<Box> slots = ChordSlots(*shown);
    ASSERT_EQ(slots.size(), 4u) << "the default composition's four chord slots";

    // The program's output, the way the server's user would listen to it.
    JackCapture capture(int64_t{kRate} * 20);
    ASSERT_TRUE(capture.Open());
    bool connected = false;
    for (int i = 0; i < 100 && !connected; ++i)
    {
        connected = capture.ConnectFrom("Velquor");
        if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(connected) << "the program plays through no JACK client named Velquor:\n" << run.Text();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int64_t clickedAt = capture.Frames();
    Click(id, slots[1].CentreX(), slots[1].CentreY());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (capture.Frames() < clickedAt + 3 * kRate && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    capture.Close();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.WaitForExit(60), 0) << run.Text();

    std::vector<float> mono(static_cast<size_t>(capture.Frames()));
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (capture.Left()[i] + capture.Right()[i]);
    size_t onset = static_cast<size_t>(clickedAt);
    while (onset < mono.size() && std::fabs(mono[onset]) < 1e-3f)
        ++onset;
    ASSERT_LT(onset, mono.size()) << "the chord click was not heard";
    const std::array<double, 12> strengths = PitchClassStrengths(mono, onset + 512, kRate / 4);
    double outside = 0.0;
    for (const int pitchClass : {1, 2, 3, 4, 6, 7, 8, 10, 11})
        outside = std::max(outside, strengths[static_cast<size_t>(pitchClass)]);
    for (const int pitchClass : {5, 9, 0}) // F, A, C
        EXPECT_GT(strengths[static_cast<size_t>(pitchClass)], outside) << "pitch class " << pitchClass;
}

} // namespace
} // namespace newcomer_sound_xvfb_test
