// The MCU surface's mixer buttons and V-Pots act on the tracks of the current song.
#include "MIDIDeviceRig.h"

#include "model/controller/PhraseController.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

namespace
{

using midi_rig::MIDIDeviceRig;

struct MixerRig : MIDIDeviceRig
{
    MixerRig()
    {
        // Mixer track n skips audio, folder and rhythm tracks and tracks playing to -100.
        Add(Track::kTypeMIDI, -1);   // mixer 0
        Add(Track::kTypeAudio, -1);  // skipped
        Add(Track::kTypeMIDI, -100); // skipped
        Add(Track::kTypeMIDI, -1);   // mixer 1
        Add(Track::kTypeFolder, -1); // skipped
        Add(Track::kTypeMIDI, -1);   // mixer 2
        MIDIDeviceManager::Environment environment;
        environment.applicationExists = [] { return true; };
        environment.hub = &hub;
        environment.song = [this] { return &song; };
        environment.trackNotesOff = [this](Track* track) { notesOff.push_back(track); };
        environment.redraw = [this] { ++redraws; };
        manager->SetEnvironment(std::move(environment));
        EXPECT_EQ(manager->SetMCUInput("Control Surface"), 0);
    }

    void Add(int32_t type, int32_t output)
    {
        auto* track = new Track(type, song.GetTrackCount() + 1, nullptr, &song, false);
        track->midiOutputDevice = output;
        song.AddTrack(track);
    }

    Track* Mixer(int n) { return song.GetMixerTrack(n); }

    void Press(uint8_t note) { ASSERT_TRUE(fake->InjectShort(1, 0x7F0090u | note << 8)); }

    PhraseController& AddExpression(Track* track, float value)
    {
        auto* other = new PhraseController;
        other->name.SetTo("Velocity");
        other->AddParameter();
        track->processors.AddItem(other);
        auto* expression = new PhraseController;
        expression->name.SetTo("Expression");
        expression->AddParameter();
        expression->AddParameter();
        track->processors.AddItem(expression);
        // A new track may already carry an expression slider (the editor's default for new tracks, once an
        // editor has applied its preferences in this process): the V-Pots turn the first one.
        for (PhraseController* processor : track->processors)
            if (processor->GetName() == "Expression")
            {
                processor->SetParamValue(0, value);
                return *processor;
            }
        return *expression;
    }

    Song song;
    std::vector<Track*> notesOff;
    int redraws = 0;
};

TEST(MIDIDeviceMCUMixer, MixerTracksSkipAudioFolderRhythmAndHiddenOutputs)
{
    MixerRig rig;
    EXPECT_EQ(rig.Mixer(0), rig.song.GetTrack(0));
    EXPECT_EQ(rig.Mixer(1), rig.song.GetTrack(3));
    EXPECT_EQ(rig.Mixer(2), rig.song.GetTrack(5));
    EXPECT_EQ(rig.Mixer(3), nullptr);
    EXPECT_EQ(rig.Mixer(-1), nullptr);
}

TEST(MIDIDeviceMCUMixer, MuteTogglesAndSilencesTheTrack)
{
    MixerRig rig;
    rig.Press(16 + 1);
    EXPECT_EQ(rig.Mixer(1)->GetMute(), 1);
    EXPECT_EQ(rig.notesOff, std::vector<Track*>{rig.Mixer(1)});
    EXPECT_EQ(rig.redraws, 1);
    rig.Press(16 + 1);
    EXPECT_EQ(rig.Mixer(1)->GetMute(), 0);
    EXPECT_EQ(rig.notesOff.size(), 1u); // unmuting ends nothing
    // No such mixer track: nothing at all.
    rig.Press(16 + 7);
    EXPECT_EQ(rig.redraws, 2);
}

TEST(MIDIDeviceMCUMixer, SoloSilencesTheOthersAndMuteThenTogglesSolo)
{
    MixerRig rig;
    rig.Press(8 + 0);
    EXPECT_EQ(rig.Mixer(0)->GetSolo(), 1);
    // Every track that fell silent has its notes ended; the soloed one keeps playing.
    EXPECT_EQ(std::count(rig.notesOff.begin(), rig.notesOff.end(), rig.Mixer(0)), 0);
    EXPECT_EQ(std::count(rig.notesOff.begin(), rig.notesOff.end(), rig.Mixer(1)), 1);
    EXPECT_EQ(std::count(rig.notesOff.begin(), rig.notesOff.end(), rig.Mixer(2)), 1);

    // While a track is soloed, mute buttons toggle solo.
    rig.notesOff.clear();
    rig.Press(16 + 2);
    EXPECT_EQ(rig.Mixer(2)->GetSolo(), 1);
    EXPECT_EQ(rig.Mixer(2)->GetMute(), 0);
    EXPECT_FALSE(rig.Mixer(2)->IsMuted());
    EXPECT_EQ(std::count(rig.notesOff.begin(), rig.notesOff.end(), rig.Mixer(2)), 1); // audible again
    EXPECT_EQ(std::count(rig.notesOff.begin(), rig.notesOff.end(), rig.Mixer(1)), 0); // still silent
}

TEST(MIDIDeviceMCUMixer, SelectMakesOneTrackTheOnlySelectedOne)
{
    MixerRig rig;
    rig.song.GetTrack(0)->SetSelected(true);
    rig.song.GetTrack(5)->SetSelected(true);
    rig.Press(24 + 1);
    EXPECT_EQ(rig.Mixer(0)->GetSelected(), 0);
    EXPECT_EQ(rig.Mixer(1)->GetSelected(), 1);
    EXPECT_EQ(rig.Mixer(2)->GetSelected(), 0);
    EXPECT_EQ(rig.redraws, 1);
}

TEST(MIDIDeviceMCUMixer, VPotsTurnTheFirstExpressionWithinItsRange)
{
    const struct
    {
        float from;
        uint8_t data2;
        float to;
    } cases[] = {
        {100, 0x43, 94},  // bit 6: down by 2 × 3
        {100, 0x05, 110}, // up by 2 × 5
        {4, 0x7F, 0},     // down by 126, held at 0
        {198, 0x3F, 200}, // up by 126, held at 200
    };
    for (const auto& c : cases)
    {
        MixerRig rig;
        PhraseController& expression = rig.AddExpression(rig.Mixer(1), c.from);
        ASSERT_TRUE(rig.fake->InjectShort(1, 0xB0u | (16 + 1) << 8 | uint32_t(c.data2) << 16));
        EXPECT_FLOAT_EQ(expression.GetParamValue(0), c.to) << c.from << " turned by " << int(c.data2);
        // Another channel, or a controller outside the V-Pots, changes nothing.
        ASSERT_TRUE(rig.fake->InjectShort(1, 0xB1u | (16 + 1) << 8 | uint32_t(c.data2) << 16));
        ASSERT_TRUE(rig.fake->InjectShort(1, 0xB0u | 24 << 8 | uint32_t(c.data2) << 16));
        EXPECT_FLOAT_EQ(expression.GetParamValue(0), c.to);
    }
}

} // namespace
