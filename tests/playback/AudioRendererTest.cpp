#include "playback/AudioRenderer.h"

#include "fileio/AudioFile.h"
#include "fileio/AudioSamplePool.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

namespace audio_renderer_test
{

namespace
{
using namespace hub_test;

constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = 480;
// 48 kHz at 120: a quarter note (256 ticks) is 24,000 frames.
constexpr int64_t kQuarter = 24000;

using Sent = std::tuple<int64_t, int, int, int>; // frame, status, data 1, data 2

class AudioRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        output.LinkToHub(&hub);
        hub.SetInternalClock(true);
        run.withAudio = false;
        run.Block(kBlock); // the output position moves off 0
    }

    std::vector<Sent> SentFrom(size_t first = 0) const
    {
        std::vector<Sent> sent;
        for (size_t i = first; i < run.events.size(); ++i)
        {
            const SentEvent& e = run.events[i];
            sent.emplace_back(e.frame, e.status, e.data1, e.data2);
        }
        return sent;
    }

    std::unique_ptr<SF2Roster> roster = std::make_unique<SF2Roster>(0.5f, false, false, nullptr, kRate);
    RTSongRendererHandler hub{roster.get(), kRate};
    AudioRenderer output;
    HostRun run{hub};
};

TEST_F(AudioRendererTest, LinkingMovesTheOutputValuesAndTheSequencerClockOntoTheOutput)
{
    EXPECT_EQ(AudioRenderer::Get(), &output);
    EXPECT_EQ(output.OutputPosition(), kBlock);
    EXPECT_EQ(hub.OutputPosition(), kBlock);
    EXPECT_EQ(hub.Sequencer().CurrentSamplePosition(), kBlock);
    EXPECT_EQ(output.SampleRate(), kRate);
    EXPECT_EQ(output.BlockFrames(), 480);
    EXPECT_EQ(output.DeviceId(), -1);

    output.SetMasterGain(0.25f);
    hub.SetMasterGain(0.5f); // the hub writes through to the output's values
    EXPECT_FLOAT_EQ(output.MasterGain(), 0.5f);

    // The rate reaches the synthesiser and the audio clips.
    output.SetSampleRate(44100);
    EXPECT_EQ(hub.SampleRate(), 44100);
    EXPECT_EQ(roster->SampleRate(), 44100);
    EXPECT_EQ(AudioSamplePool::Get()->GetSampleRate(), 44100);
    output.SetSampleRate(kRate);
    EXPECT_EQ(AudioSamplePool::Get()->GetSampleRate(), kRate);
}

TEST_F(AudioRendererTest, SingleMessagesAreClampedAndReachTheHostInTheNextBlock)
{
    const int64_t now = output.OutputPosition();
    output.SendNoteOn(0x12, 60, 0);    // velocity 0 would be a note-off: it plays at 1
    output.SendNoteOn(0x12, 200, 300); // note and velocity at most 127
    output.SendNoteOff(0x12, 61, 0);
    output.SendControlChange(0x12, 300, -4);
    output.SendPitchBend(0x12, 0x2001);
    run.Block(kBlock);

    EXPECT_EQ(SentFrom(), (std::vector<Sent>{
                              {now, 0x92, 60, 1},
                              {now, 0x92, 127, 127},
                              {now, 0x82, 61, 1},
                              {now, 0xB2, 127, 0},
                              {now, 0xE2, 0x01, 0x40},
                          }));
    EXPECT_EQ(run.events[0].port, 1);
}

TEST_F(AudioRendererTest, PreviewNotesRouteByInstrumentKind)
{
    auto song = MakeSong(4, 1, 60.0f); // the second bar on plays at 60
    Track* midi = AddNoteTrack(*song, InstrumentKind::kMIDI, 0x03, {});
    Track* synth = AddNoteTrack(*song, InstrumentKind::kSoundFont, 5, {});
    Track* hosted = AddNoteTrack(*song, InstrumentKind::kVSTInstrument, 6, {});
    const int64_t now = output.OutputPosition();

    output.PreviewNote(midi, 256, 128, 64, 0); // velocity 0 plays at 64
    output.PreviewNote(midi, 1024, 256, 65, 200);
    output.PreviewNoteNow(midi, 64, 66, 90);
    run.Run(now + 11 * kQuarter, kBlock);
    EXPECT_EQ(SentFrom(), (std::vector<Sent>{
                              {now, 0x93, 66, 90},
                              {now + 6000, 0x83, 66, 0},
                              {now + kQuarter, 0x93, 64, 64},
                              {now + kQuarter + kQuarter / 2, 0x83, 64, 0},
                              // A tick at 60 lasts twice as long.
                              {now + 4 * 2 * kQuarter, 0x93, 65, 127},
                              {now + 5 * 2 * kQuarter, 0x83, 65, 0},
                          }));

    // The synthesiser's notes go into its queue, the hosted instrument's nowhere.
    const size_t sent = run.events.size();
    output.PreviewNote(synth, 0, 256, 60, 100);
    output.PreviewNote(hosted, 0, 256, 60, 100);
    EXPECT_EQ(roster->Queue().WaitingCount(), 2);
    run.Block(kBlock);
    EXPECT_EQ(run.events.size(), sent);

    Instrument sampler;
    sampler.kind = InstrumentKind::kSoundFont;
    output.PreviewInstrumentNote(120.0f, &sampler, 7, 0, 256, 60, 100);
    EXPECT_EQ(roster->Queue().WaitingCount(), 4);
}

TEST_F(AudioRendererTest, NoteListsPlayTheSymbolicVelocitiesAndSkipRests)
{
    Instrument midi;
    const int64_t now = output.OutputPosition();
    const std::vector<PreviewNoteListNote> notes{
        {0, 256, 60, 253}, {256, 256, 61, 254}, {512, 256, 62, 255}, {768, 256, -1, 100}, {768, 128, 63, 90}};
    output.PlayNoteList(&midi, 0x01, notes, 120.0f, 0);
    run.Run(now + 5 * kQuarter, kBlock);
    std::vector<Sent> ons;
    for (const Sent& s : SentFrom())
        if (std::get<1>(s) == 0x91) ons.push_back(s);
    EXPECT_EQ(ons, (std::vector<Sent>{{now, 0x91, 60, 76},
                                      {now + kQuarter, 0x91, 61, 100},
                                      {now + 2 * kQuarter, 0x91, 62, 127},
                                      {now + 3 * kQuarter, 0x91, 63, 90}}));
}

TEST_F(AudioRendererTest, PhrasePreviewShiftsAPickupToNowAndWaitsWhileASongPlays)
{
    auto song = MakeSong(4);
    Track* track = AddNoteTrack(*song, InstrumentKind::kMIDI, 0x00, {});
    PhraseInstance instance;
    instance.start = 1024;
    instance.length = 512;
    instance.first_note_start = -128; // a pickup half a beat before the instance
    for (const auto& [start, pitch] :
         std::vector<std::pair<int32_t, int16_t>>{{-128, 59}, {0, 60}, {256, 62}})
    {
        PhraseNoteEvent& note = instance.rendered_notes.AddEvent();
        note.start = start;
        note.length = 64;
        note.note_rendered = pitch;
        note.expr = 1.0f;
    }

    const int64_t now = output.OutputPosition();
    output.PlayPhrase(track, &instance);
    run.Run(now + 3 * kQuarter, kBlock);
    std::vector<std::pair<int64_t, int>> ons;
    for (const SentEvent& e : run.events)
        if (e.status == 0x90) ons.emplace_back(e.frame, e.data1);
    EXPECT_EQ(ons, (std::vector<std::pair<int64_t, int>>{
                       {now, 59}, {now + kQuarter / 2, 60}, {now + kQuarter / 2 + kQuarter, 62}}));

    // While a song renderer plays, phrase and note-list previews stay silent; a single note still sounds.
    RTSongRenderer* playing = hub.AddRenderer(new RTSongRenderer(MakeSong(64).release(), true, false), this);
    playing->Play(0, 0, -1, false, false);
    run.Block(kBlock);
    ASSERT_TRUE(hub.IsAnyPlaying());
    const size_t before = run.events.size();
    output.PlayPhrase(track, &instance);
    Instrument midi;
    const PreviewNoteListNote note{0, 64, 60, 100};
    output.PlayNoteList(&midi, 0, std::span(&note, 1), 120.0f, 0);
    output.PreviewNoteNow(track, 64, 70, 100);
    run.Block(kBlock);
    ASSERT_EQ(run.events.size(), before + 1);
    EXPECT_EQ(run.events.back().data1, 70);

    // A disabled (muted) instance and a null track play nothing either.
    hub.RemoveAllRenderers();
    instance.muted = 1;
    output.PlayPhrase(track, &instance);
    output.PlayPhrase(nullptr, &instance);
    run.Block(kBlock);
    EXPECT_EQ(run.events.size(), before + 1);
}

TEST_F(AudioRendererTest, PanicSendsThreeResetsPerChannelAndDeviceAndDropsWhatWasScheduled)
{
    auto song = MakeSong(4);
    Track* a = AddNoteTrack(*song, InstrumentKind::kMIDI, 0x00, {});
    Track* b = AddNoteTrack(*song, InstrumentKind::kMIDI, 0x01, {});
    Track* c = AddNoteTrack(*song, InstrumentKind::kMIDI, 0x02, {});
    a->midiOutputDevice = 0;
    b->midiOutputDevice = 3;
    c->midiOutputDevice = 3; // the same device counts once
    AddNoteTrack(*song, InstrumentKind::kSoundFont, 4, {});

    output.PreviewNote(a, 512, 64, 60, 100); // two beats ahead: dropped by the panic
    output.Panic(song.get());
    run.Run(output.OutputPosition() + 4 * kQuarter, kBlock);
    int resets = 0;
    for (const SentEvent& e : run.events)
    {
        EXPECT_NE(e.status & 0xF0, 0x90) << "a note scheduled before the panic";
        if ((e.status & 0xF0) == 0xB0 && (e.data1 == 120 || e.data1 == 121 || e.data1 == 123)) ++resets;
    }
    EXPECT_EQ(resets, 2 * 3 * 16);
}

TEST_F(AudioRendererTest, SilencingReachesTheQueueAndTheSequencer)
{
    auto song = MakeSong(4);
    Track* midi = AddNoteTrack(*song, InstrumentKind::kMIDI, 0x15, {});
    Track* synth = AddNoteTrack(*song, InstrumentKind::kSoundFont, 5, {});
    Track* folder = AddNoteTrack(*song, InstrumentKind::kMIDI, 0x06, {});
    folder->type = Track::kTypeFolder;

    output.TrackAllNotesOff(midi);
    output.TrackAllNotesOff(synth);
    output.TrackAllNotesOff(nullptr);
    EXPECT_EQ(roster->Queue().WaitingCount(), 1);
    run.Block(kBlock);
    ASSERT_EQ(run.events.size(), 1u);
    EXPECT_EQ(std::make_tuple(run.events[0].status, run.events[0].data1), std::make_tuple(0xB5, 123));

    // StopAllNotes empties the queue first, then queues the synthesiser tracks' releases.
    output.PreviewNote(synth, 256, 64, 60, 100);
    output.StopAllNotes(song.get());
    run.Block(kBlock); // dispatches nothing audible: no audio is rendered
    output.InstrumentAllNotesOff(&midi->instrument, 0x07, 2);
    run.Block(kBlock);
    std::vector<int> controllers;
    for (size_t i = 1; i < run.events.size(); ++i)
        if (run.events[i].status == 0xB7) controllers.push_back(run.events[i].data1);
    EXPECT_EQ(controllers, (std::vector<int>{123, 120}));
}

TEST_F(AudioRendererTest, AudioPreviewMixesFromItsFirstFrameToTheFilesEnd)
{
    auto mono = std::make_shared<AudioFile>(4, 1, kRate);
    const std::vector<float> samples{0.1f, 0.2f, 0.3f, 0.4f};
    std::copy(samples.begin(), samples.end(), mono->Samples().begin());
    output.SetAudioPreview(mono);

    std::vector<float> mix(6, 1.0f);
    output.MixAudioPreview(1000, 3, mix.data()); // starts here
    EXPECT_EQ(mix, (std::vector<float>{1.1f, 1.1f, 1.2f, 1.2f, 1.3f, 1.3f}));
    std::vector<float> rest(6, 0.0f);
    output.MixAudioPreview(1003, 3, rest.data()); // one frame left
    EXPECT_EQ(rest, (std::vector<float>{0.4f, 0.4f, 0.0f, 0.0f, 0.0f, 0.0f}));

    output.StopAllNotes(nullptr);
    EXPECT_FALSE(output.HasAudioPreview());
}

} // namespace
} // namespace audio_renderer_test
