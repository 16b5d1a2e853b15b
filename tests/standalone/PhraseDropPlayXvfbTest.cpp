// A newcomer's first phrase, in the real window: the default composition on a first start, a phrase of the
// default library dragged from the docked phrase browser onto the track's lane with the mouse, and Space.
// The program plays through a sound card of the test's own (an ALSA file PCM into a FIFO read at the pace of
// a card, FifoCard.h), and what the card took holds the phrase's chord under the composition's first chord
// (C major: C, E and G stronger than every other pitch class). The headless twin takes the same input and
// the real window shows what it draws after the drop.
#include "tests/standalone/WindowTwins.h"

#include "editor/songview/SongView.h"
#include "generate/generators/PhraseDB.h"
#include "library/Database2.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "tests/standalone/audio/CaptureAnalysis.h"
#include "tests/standalone/audio/FifoCard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace phrase_drop_play_xvfb_test
{

namespace
{

using namespace window_twins;

constexpr int32_t kRate = fifo_card::kCardRate;

// The strength of each pitch class in samples [from, from + length): Goertzel's filter at the pitch's
// frequency in octaves 2 to 6, summed.
std::array<double, 12> PhraseDropPitchClasses(const std::vector<float>& samples, size_t from, size_t length)
{
    std::array<double, 12> strengths{};
    for (int pitch = 36; pitch < 96; ++pitch)
        strengths[static_cast<size_t>(pitch % 12)] +=
            capture_analysis::PitchStrength(samples, from, length, pitch);
    return strengths;
}

// The program's audio device in a data folder's settings: the card's PCM through the shared ALSA stream.
bool ChooseFifoCard(const std::string& root)
{
    PApplication writer("", false);
    writer.SetDataFolder((root + "/VelquorV6").c_str());
    writer.LoadSettings(writer.DefaultSettingsPath().String());
    writer.Settings().SetString("hostapi", "ALSA Shared");
    writer.Settings().SetString("audiodevice", "vqfifo");
    // A stream asked for no rate has no format: the card's rate, as the Audio page would store it.
    writer.Settings().SetInt32("samplerate", kRate);
    return writer.SaveSettings(true) == 0;
}

class PhraseDropPlay : public WindowTwins
{
protected:
    void ClickTabOnBoth(const char* name)
    {
        const PPoint centre = TabCentre(name);
        ASSERT_GE(centre.x, 0) << "no tab \"" << name << "\"";
        Click(static_cast<int32_t>(centre.x), static_cast<int32_t>(centre.y));
    }

    // The twin's composition (its window's thread).
    static Song* HeadlessSong()
    {
        StandaloneApp* app = StandaloneApp::Current();
        TESKEditor* editor = app != nullptr ? app->Editor() : nullptr;
        return editor != nullptr ? editor->GetSong() : nullptr;
    }
};

TEST_F(PhraseDropPlay, APhraseDraggedFromTheBrowserOntoTheLanePlaysOnSpace)
{
    // One card for each program: the real one plays into its own, the twin in this process into another.
    fifo_card::FifoCard heard(false);
    fifo_card::FifoCard twinCard;
    ASSERT_TRUE(heard.Ready() && twinCard.Ready());
    ASSERT_TRUE(ChooseFifoCard(scratch / "real"));
    ASSERT_TRUE(ChooseFifoCard(scratch / "drawn"));
    RunTour(
        [&]
        {
            ClickTabOnBoth("Phr");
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
            // The twin has worked off the drop once its window has settled.
            EXPECT_TRUE(SameWindow("01-phrase-dropped"));
            const int phrases = OnHeadless(
                [](UIKitWindow*)
                {
                    Song* song = HeadlessSong();
                    Track* track = song != nullptr ? song->GetTrack(0) : nullptr;
                    return track != nullptr ? track->phrases.CountItems() : -1;
                });
            ASSERT_EQ(phrases, 1) << "the drop from (" << row.x << "," << row.y << ") to (" << lane.x << ","
                                  << lane.y << ") did not reach the lane";

            // Space plays from the start; the keys go to the window under the pointer.
            MoveTo(static_cast<int32_t>(lane.x) + 600, static_cast<int32_t>(lane.y) + 300);
            const int64_t pressedAt = heard.Frames();
            Key("space", key_code::kSpace);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (heard.Frames() < pressedAt + 3 * kRate && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Key("Return", key_code::kReturn);
            ASSERT_GE(heard.Frames(), pressedAt + 3 * kRate) << "the card stopped taking frames";

            const std::vector<float> mono = heard.Mono();
            const std::vector<int64_t> onsets =
                capture_analysis::OnsetsOf(mono, static_cast<size_t>(pressedAt), mono.size());
            ASSERT_FALSE(onsets.empty()) << "nothing was heard after Space";
            const std::array<double, 12> strengths =
                PhraseDropPitchClasses(mono, static_cast<size_t>(onsets[0] + 512), kRate / 4);
            double outside = 0.0;
            for (const int pitchClass : {1, 2, 3, 5, 6, 8, 9, 10, 11})
                outside = std::max(outside, strengths[static_cast<size_t>(pitchClass)]);
            for (const int pitchClass : {0, 4, 7}) // C, E, G
                EXPECT_GT(strengths[static_cast<size_t>(pitchClass)], outside)
                    << "pitch class " << pitchClass;
        },
        {{"ALSA_CONFIG_PATH", heard.ConfigPath()}});
}

} // namespace
} // namespace phrase_drop_play_xvfb_test
