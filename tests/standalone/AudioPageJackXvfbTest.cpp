// A machine without a sound card, with a JACK server running, and settings that still name the ALSA device a
// sound card once gave: both windows show the start-up alert about the device, then the user opens the Audio
// settings page, finds JACK among the host APIs and chooses it with the keyboard in the open menu. After each
// step the real window shows what its headless twin draws: the page on JACK and its server. Then the program
// is heard through the server: back on the Composition page a phrase of the default library is dragged onto
// the track and Space plays it (the keys come back to the window after the menu). A capture client of the
// test's own on the real program's JACK output takes the phrase's notes: not silent, its chord under the
// composition's first one (C major), and its chords coming and going as the twin, playing the same song
// through the same server, plays them.
#include "tests/standalone/WindowTwins.h"

#include "framework/PApplication.h"
#include "generate/generators/PhraseDB.h"
#include "library/Database2.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "standalone/settings/AudioSettingsPage.h"
#include "tests/standalone/audio/CaptureAnalysis.h"
#include "tests/standalone/audio/JackCapture.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace audio_page_jack_xvfb_test
{
namespace
{

constexpr int32_t kRate = jack_test::JackServer::kSampleRate;
// The program's JACK client: the first to ask takes the name, a later one gets a numbered name.
const std::string kRealClient = "Velquor";

// The capture's frames as one channel.
std::vector<float> MonoOf(const JackCapture& capture)
{
    std::vector<float> mono(static_cast<size_t>(capture.Frames()));
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (capture.Left()[i] + capture.Right()[i]);
    return mono;
}

// The root mean square of each quarter second of `span` frames from `from` on.
std::vector<double> QuarterSecondStrengths(const std::vector<float>& mono, int64_t from, int64_t span)
{
    std::vector<double> strengths;
    const int64_t quarter = kRate / 4;
    for (int64_t at = from; at + quarter <= from + span && at + quarter <= static_cast<int64_t>(mono.size());
         at += quarter)
    {
        double sum = 0.0;
        for (int64_t i = at; i < at + quarter; ++i)
            sum += double(mono[static_cast<size_t>(i)]) * mono[static_cast<size_t>(i)];
        strengths.push_back(std::sqrt(sum / double(quarter)));
    }
    return strengths;
}

class AudioPageJackTwins : public window_twins::WindowTwins
{
protected:
    // Settings left by a start on a machine that had a sound card: the device is ALSA's default.
    static bool StoreAlsaDevice(const std::string& root)
    {
        PApplication writer("", false);
        writer.SetDataFolder((root + "/VelquorV6").c_str());
        writer.LoadSettings(writer.DefaultSettingsPath().String());
        writer.Settings().SetString("hostapi", "ALSA");
        writer.Settings().SetString("audiodevice", "default");
        return writer.SaveSettings(true) == 0;
    }

    // The twin's Audio page, found in its window's tree. Its window's thread, with the window locked.
    static AudioSettingsPage* TwinAudioPage(UIKitWindow* window)
    {
        return dynamic_cast<AudioSettingsPage*>(window->GetRootElement()->FindIf(
            [](UIElement* element)
            { return dynamic_cast<AudioSettingsPage*>(element) != nullptr && element->HideCount() == 0; }));
    }

    // The host API menu's labels, the marked one and the device menu's marked label in the twin.
    struct page_menus
    {
        std::vector<std::string> apis;
        std::string api;
        std::string device;
        PRect apiFrame;
    };
    page_menus TwinMenus()
    {
        return OnHeadless(
            [](UIKitWindow* window)
            {
                page_menus menus;
                if (!window->LockWindow()) return menus;
                if (AudioSettingsPage* page = TwinAudioPage(window))
                {
                    for (UIMenuItem* item : page->HostAPIMenu()->GetPopUp()->Items())
                        menus.apis.emplace_back(item->IsSeparator() ? "-" : item->Label().String());
                    if (UIMenuItem* marked = page->HostAPIMenu()->GetPopUp()->FindMarkedItem())
                        menus.api = marked->Label().String();
                    if (UIMenuItem* marked = page->DeviceMenu()->GetPopUp()->FindMarkedItem())
                        menus.device = marked->Label().String();
                    menus.apiFrame = page->HostAPIMenu()->GetFrame();
                }
                window->UnlockWindow();
                return menus;
            });
    }
};

TEST_F(AudioPageJackTwins, WithoutASoundCardTheAudioPageOffersTheRunningJackServer)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    // No sound card, whatever the machine has: ALSA's default names a card that is not there.
    const std::string alsaConfig = scratch / "asoundrc";
    WriteTextFile(alsaConfig, "pcm.!default { type hw card 99 }\n");
    ScopedEnv noCard{"ALSA_CONFIG_PATH", alsaConfig};
    snd_config_update_free_global();
    ASSERT_TRUE(StoreAlsaDevice(scratch / "real"));
    ASSERT_TRUE(StoreAlsaDevice(scratch / "drawn"));
    // What each program plays through the server, the way its user would listen to it: two minutes from the
    // Audio page's menu on.
    JackCapture listener(int64_t{kRate} * 120);
    JackCapture twinListener(int64_t{kRate} * 120);

    // The start-up alerts are compared while they wait and answered with Return by the twins' start.
    RunTour(
        [&]
        {
            for (const char* tab : {"Settings", "Audio"})
            {
                const PPoint centre = TabCentre(tab);
                ASSERT_GE(centre.x, 0) << "no tab \"" << tab << "\"";
                Click(static_cast<int32_t>(centre.x), static_cast<int32_t>(centre.y));
                MoveTo(880, static_cast<int32_t>(centre.y));
            }
            EXPECT_TRUE(SameWindow("01-audio-page"));
            const page_menus before = TwinMenus();
            ASSERT_TRUE(before.apiFrame.IsValid()) << "no Audio page";
            const auto jack = std::find(before.apis.begin(), before.apis.end(), "JACK");
            ASSERT_NE(jack, before.apis.end()) << "JACK is not offered";
            EXPECT_NE(before.api, "JACK");

            ASSERT_TRUE(listener.Open() && twinListener.Open()) << "the server took no capture client";

            // The menu opens at a click on the field's drop-down; with the pointer off it, Down moves from no
            // row to the first and on, over the separators, and Return chooses.
            Click(static_cast<int32_t>(before.apiFrame.right) - 12,
                  static_cast<int32_t>((before.apiFrame.top + before.apiFrame.bottom) / 2));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            MoveTo(880, 8);
            const auto downs = std::count_if(before.apis.begin(), jack + 1,
                                             [](const std::string& label) { return label != "-"; });
            for (int i = 0; i < downs; ++i)
                Key("Down", key_code::kDown);
            // The real program chooses first, so that its client is the one with the plain name.
            ASSERT_FALSE(listener.HasPort(kRealClient + ":out_1")) << "a client took the program's name";
            RealKey("Return");
            for (int i = 0; i < 100 && !listener.HasPort(kRealClient + ":out_1"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_TRUE(listener.HasPort(kRealClient + ":out_1"))
                << "the real program opened no JACK client:\n"
                << Real().Text();
            HeadlessKey(key_code::kReturn);

            // The page made before the choice may list the server's device already (a stored API that names
            // none of this system's marks "Audio Disabled" and lists the first API's devices): the choice has
            // been handled once both rows name JACK.
            page_menus after = TwinMenus();
            for (int i = 0; i < 100 && (after.api != "JACK" || after.device != "JACK Server"); ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                after = TwinMenus();
            }
            EXPECT_EQ(after.api, "JACK");
            EXPECT_EQ(after.device, "JACK Server");
            EXPECT_TRUE(SameWindow("02-jack-chosen"));
            // The page's new rows are laid out inside the window, which keeps its size.
            const PRect bounds = OnHeadless([](UIKitWindow* window) { return window->GetBounds(); });
            EXPECT_EQ(bounds.Width(), 1200) << "choosing JACK resized the window";
            EXPECT_EQ(bounds.Height(), 800) << "choosing JACK resized the window";

            // The twin's client, named after the real one's.
            std::vector<std::string> twinPorts;
            for (int i = 0; i < 100 && twinPorts.empty(); ++i)
            {
                twinPorts = listener.Ports("^" + kRealClient + "-[0-9]+:out_1$");
                if (twinPorts.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ASSERT_EQ(twinPorts.size(), 1u) << "the twin opened no JACK client of its own";
            const std::string twinClient = twinPorts.front().substr(0, twinPorts.front().find(':'));
            ASSERT_TRUE(listener.ConnectFrom(kRealClient));
            ASSERT_TRUE(twinListener.ConnectFrom(twinClient));

            // A composition with notes: the default library's "Chord Generator" phrase dragged from the
            // docked phrase browser onto the track's lane.
            for (const char* tab : {"Composition", "Phr"})
            {
                // The browser's tabs show once the page is back.
                PPoint centre = TabCentre(tab);
                for (int i = 0; i < 50 && centre.x < 0; ++i)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    centre = TabCentre(tab);
                }
                ASSERT_GE(centre.x, 0) << "no tab \"" << tab << "\"";
                Click(static_cast<int32_t>(centre.x), static_cast<int32_t>(centre.y));
            }
            PhraseDB* library = GetPhraseDB();
            ASSERT_NE(library, nullptr);
            const DatabaseRecord* record = library->FindRecord("Chord Generator");
            ASSERT_NE(record, nullptr) << "no \"Chord Generator\" in the default library";
            const PPoint row = RowCentre(record);
            ASSERT_GE(row.x, 0) << "the phrase browser shows no \"Chord Generator\" row";
            const PPoint lane = LanePoint(40);
            ASSERT_GE(lane.x, 0) << "no track lane";
            Drag(static_cast<int32_t>(row.x), static_cast<int32_t>(row.y), static_cast<int32_t>(lane.x),
                 static_cast<int32_t>(lane.y), 12);
            EXPECT_TRUE(SameWindow("03-phrase-dropped"));
            const int phrases = OnHeadless(
                [](UIKitWindow*)
                {
                    StandaloneApp* app = StandaloneApp::Current();
                    TESKEditor* editor = app != nullptr ? app->Editor() : nullptr;
                    Song* song = editor != nullptr ? editor->GetSong() : nullptr;
                    Track* track = song != nullptr ? song->GetTrack(0) : nullptr;
                    return track != nullptr ? track->phrases.CountItems() : -1;
                });
            ASSERT_EQ(phrases, 1) << "the drop did not reach the lane";

            // Space plays from the start, as on a first start: the keys came back to the window when the
            // host API menu closed.
            const int64_t pressedAt = listener.Frames();
            const int64_t twinPressedAt = twinListener.Frames();
            Key("space", key_code::kSpace);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while ((listener.Frames() < pressedAt + 5 * kRate ||
                    twinListener.Frames() < twinPressedAt + 5 * kRate) &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Key("Return", key_code::kReturn);
            listener.Close();
            twinListener.Close();
            ASSERT_GE(listener.Frames(), pressedAt + 5 * kRate) << "the capture stopped taking frames";
            ASSERT_GE(twinListener.Frames(), twinPressedAt + 5 * kRate)
                << "the capture stopped taking frames";

            const std::vector<float> heard = MonoOf(listener);
            const std::vector<int64_t> onsets =
                capture_analysis::OnsetsOf(heard, static_cast<size_t>(pressedAt), heard.size());
            ASSERT_FALSE(onsets.empty()) << "nothing was heard through the server after Play";
            std::array<double, 12> strengths{};
            for (int pitch = 36; pitch < 96; ++pitch)
                strengths[static_cast<size_t>(pitch % 12)] += capture_analysis::PitchStrength(
                    heard, static_cast<size_t>(onsets.front() + 512), kRate / 4, pitch);
            double outside = 0.0;
            for (const int pitchClass : {1, 2, 3, 5, 6, 8, 9, 10, 11})
                outside = std::max(outside, strengths[static_cast<size_t>(pitchClass)]);
            for (const int pitchClass : {0, 4, 7}) // C, E, G
                EXPECT_GT(strengths[static_cast<size_t>(pitchClass)], outside)
                    << "pitch class " << pitchClass;

            // The phrase's chords come and go as the twin plays them through the same server: from each
            // program's first note on, the strength of every quarter second matches the twin's.
            const std::vector<float> twinHeard = MonoOf(twinListener);
            const std::vector<int64_t> twinOnsets =
                capture_analysis::OnsetsOf(twinHeard, static_cast<size_t>(twinPressedAt), twinHeard.size());
            ASSERT_FALSE(twinOnsets.empty()) << "the twin played nothing to compare with";
            const std::vector<double> real = QuarterSecondStrengths(heard, onsets.front(), 3 * kRate);
            const std::vector<double> twin = QuarterSecondStrengths(twinHeard, twinOnsets.front(), 3 * kRate);
            ASSERT_EQ(real.size(), twin.size());
            for (size_t i = 0; i < real.size(); ++i)
                EXPECT_NEAR(real[i], twin[i], 0.25 * std::max(real[i], twin[i]) + 1e-3)
                    << "quarter second " << i;
        },
        {{"ALSA_CONFIG_PATH", alsaConfig}});
    snd_config_update_free_global();
}

} // namespace
} // namespace audio_page_jack_xvfb_test
