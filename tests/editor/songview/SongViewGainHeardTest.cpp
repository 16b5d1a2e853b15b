// The track header's "Audio Gain" slider as it is heard: the synthesiser renders a held organ note of a
// sound-font track through FluidSynth, and every move of the slider changes the level of that very note.
// A second synthesiser plays the same note untouched beside it, so that the level is compared block by block
// with what the note sounds like at unity.
#include "SongViewFixture.h"

#include "editor/songview/MiniElementInfo.h"
#include "library/Instrument.h"
#include "model/song/TrackSoundOutput.h"
#include "playback/SF2Roster.h"
#include "tests/playback/SynthTestSupport.h"
#include "ui/controls/UILightWeightSlider.h"

#include <cmath>
#include <string>
#include <unistd.h>

namespace
{
constexpr int32_t kGainHeardRate = 48000;
constexpr int32_t kGainHeardChannel = 3;

double RmsOf(const SynthOutput& audio)
{
    double sum = 0.0;
    for (size_t i = 0; i < audio.left.size(); ++i)
        sum += audio.left[i] * audio.left[i] + audio.right[i] * audio.right[i];
    return std::sqrt(sum / (2.0 * static_cast<double>(audio.left.size())));
}

class SongViewGainHeard : public SongViewTest
{
public:
    void SetUp() override
    {
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
        SongViewTest::SetUp();
        SetTrackSoundOutput(&roster);
        font = roster.Load(kGeneralMidiFont.c_str());
        ASSERT_GE(font, 0);
        referenceFont = reference.Load(kGeneralMidiFont.c_str());
        ASSERT_GE(referenceFont, 0);
        Instrument& preset = instrument->GetInstrument();
        preset.kind = InstrumentKind::kSoundFont;
        preset.fontId = font;
        instrument->channel = kGainHeardChannel;
        for (const int32_t channel : {kGainHeardChannel, kGainHeardChannel + 1})
            roster.SetChannelProgram(font, 19, 0, channel); // church organ: it holds
        reference.SetChannelProgram(referenceFont, 19, 0, kGainHeardChannel);
        MakeView();
        view->fHeaderSliders.AddTrackControllersToMiniElementList(controls, instrument);
        for (mini_element_info* item : controls)
            if (item->slider && std::string(item->slider->Label().String()) == "Audio Gain") gain = item;
        ASSERT_NE(gain, nullptr);
        ASSERT_TRUE(roster.QueueEvent(0, 0x90, kGainHeardChannel, 60, 100));
        ASSERT_TRUE(reference.QueueEvent(0, 0x90, kGainHeardChannel, 60, 100));
        Level(); // past the attack
    }
    void TearDown() override
    {
        if (GetTrackSoundOutput() == &roster) SetTrackSoundOutput(nullptr);
        SongViewTest::TearDown();
        if (font >= 0) roster.Unload(font);
        if (referenceFont >= 0) reference.Unload(referenceFont);
    }

    // The level over the next quarter second against the untouched note's; the first block after a change
    // is left out.
    double Level()
    {
        RenderFrames(roster, 512, 512);
        RenderFrames(reference, 512, 512);
        const double heard = RmsOf(RenderFrames(roster, kGainHeardRate / 4, 512));
        return heard / RmsOf(RenderFrames(reference, kGainHeardRate / 4, 512));
    }
    void Wheel(float delta) { gain->slider->MouseWheel(PRect(0, 0, 120, 12), nullptr, PPoint(60, 6), delta); }

    SF2Roster roster{0.5f, false, false, nullptr, kGainHeardRate};
    SF2Roster reference{0.5f, false, false, nullptr, kGainHeardRate};
    TObjectList<mini_element_info*> controls;
    mini_element_info* gain = nullptr;
    int32_t font = -1;
    int32_t referenceFont = -1;
};
} // namespace

TEST_F(SongViewGainHeard, EachSliderMoveIsHeardOnTheSoundingNote)
{
    EXPECT_NEAR(Level(), 1.0, 1e-3);

    Wheel(1.0f); // one step of the 0 … 4 range: 2.0, +6 dB
    EXPECT_FLOAT_EQ(instrument->volume, 2.0f);
    EXPECT_NEAR(Level(), 2.0, 2e-3);

    Wheel(-1.0f);
    Wheel(-1.0f);
    EXPECT_FLOAT_EQ(instrument->volume, 0.0f);
    EXPECT_LT(Level(), 1e-6) << "gain 0 silences the track";

    // The slider's other button puts the track back to unity.
    gain->slider->otherButtonCallback(gain->slider.get(), 1, 0);
    EXPECT_FLOAT_EQ(instrument->volume, 1.0f);
    EXPECT_NEAR(Level(), 1.0, 1e-3);
}

TEST_F(SongViewGainHeard, AGainReachesOnlyTheTracksOwnChannel)
{
    // A second organ note on another channel, which no track of this test holds.
    ASSERT_TRUE(roster.QueueEvent(roster.Frame(), 0x90, kGainHeardChannel + 1, 67, 100));
    Wheel(-1.0f); // 0: the track is silent
    Level();
    for (int i = 0; i < 200; ++i)
        roster.DecayPeaks();
    Level();
    EXPECT_LT(roster.ChannelPeak(kGainHeardChannel, 0), 1e-6f);
    EXPECT_GT(roster.ChannelPeak(kGainHeardChannel + 1, 0), 1e-3f) << "the other channel plays on";

    // A track whose preset is not a sound font keeps its gain to itself.
    instrument->GetInstrument().kind = InstrumentKind::kMIDI;
    Wheel(1.0f);
    EXPECT_FLOAT_EQ(instrument->volume, 1.0f);
    EXPECT_FLOAT_EQ(roster.ChannelGain(kGainHeardChannel), 0.0f);
}
