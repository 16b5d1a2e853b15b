#include "playback/AudioRenderer.h"

#include "model/phrase/PhraseDef.h"
#include "model/song/Track.h"
#include "model/song/TrackSoundOutput.h"
#include "playback/HostedInstrumentSink.h"
#include "playback/MIDIDeviceSink.h"
#include "playback/PluginTimeInfo.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/playback/MIDIDeviceRig.h"
#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <vector>

namespace audio_renderer_routing_test
{

namespace
{
using namespace hub_test;
using namespace device_test;

constexpr int32_t kRoutingRate = 48000;
constexpr int32_t kRoutingBlock = 480;

int64_t MicrosOfFrames(int64_t frames)
{
    return frames * 1000000 / kRoutingRate;
}

TEST(NoteRoutingRules, TickOffsetsBecomeFramesThroughAnIntegerProductTruncated)
{
    struct Case
    {
        const char* label;
        int64_t ticks;
        float tempo;
        int32_t rate;
        int64_t frames;
    };
    constexpr Case kCases[] = {
        {"a quarter at 120 and 48 kHz", 256, 120.0f, 48000, 24000},
        {"nothing", 0, 120.0f, 48000, 0},
        {"a negative offset counts as 0", -50, 120.0f, 48000, 0},
        {"one tick truncated", 1, 120.0f, 44100, 86},
        {"a quarter at 90 and 44.1 kHz", 256, 90.0f, 44100, 29400},
        {"tick 100", 100, 120.0f, 48000, 9375},
        {"a fractional tempo", 3, 133.3f, 48000, 253},
        {"a slow tempo", 1, 7.0f, 48000, 1607},
        {"no tempo plays at 120", 256, 0.0f, 48000, 24000},
        {"a long offset does not overflow", 256 * 4 * 10000, 120.0f, 192000, 3840000000},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(AudioRenderer::FramesForTicks(c.ticks, c.tempo, c.rate), c.frames) << c.label;
}

TEST(NoteRoutingRules, TheArticulationWordAsksForAKeyswitchAndAControlChangeByItsBytes)
{
    struct Case
    {
        const char* label;
        uint32_t word;
        bool keyswitch;
        int keyswitchNote;
        int keyswitchVelocity;
        bool controlChange;
        int controller;
        int value;
    };
    constexpr Case kCases[] = {
        {"-1: neither", AudioRenderer::kNoArticulation, false, 0, 0, false, 0, 0},
        {"bits 31 and 15: neither", 0x80008000u, false, 0, 0, false, 0, 0},
        {"both", 0x24400A05u, true, 36, 64, true, 10, 5},
        {"only the control change", 0x80000A05u, false, 0, 0, true, 10, 5},
        {"only the keyswitch", 0x24408000u, true, 36, 64, false, 0, 0},
        {"zeros are a keyswitch on note 0 and controller 0", 0u, true, 0, 0, true, 0, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.label);
        const AudioRenderer::Articulation a = AudioRenderer::DecodeArticulation(c.word);
        EXPECT_EQ(a.keyswitch, c.keyswitch);
        EXPECT_EQ(a.controlChange, c.controlChange);
        if (c.keyswitch)
        {
            EXPECT_EQ(a.keyswitchNote, c.keyswitchNote);
            EXPECT_EQ(a.keyswitchVelocity, c.keyswitchVelocity);
        }
        if (c.controlChange)
        {
            EXPECT_EQ(a.controller, c.controller);
            EXPECT_EQ(a.value, c.value);
        }
    }
}

TEST(NoteRoutingRules, VelocityZeroPlaysAt64AndBit7At127)
{
    constexpr std::pair<int32_t, int> kCases[] = {{0, 64},    {1, 1},     {100, 100}, {127, 127},
                                                  {128, 127}, {200, 127}, {255, 127}};
    for (const auto& [velocity, played] : kCases)
        EXPECT_EQ(AudioRenderer::NoteVelocity(velocity), played) << velocity;
}

class NoteRoutingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        output.LinkToHub(&hub);
        hub.SetInternalClock(true);
        run.Block(kRoutingBlock); // the output position moves off 0
    }

    Track* AddTrack(int32_t kind, int32_t channel, int32_t port)
    {
        Track* track = AddNoteTrack(*song, kind, channel, {});
        track->midiOutputDevice = port;
        track->instrument.program = 5 + channel;
        track->instrument.bankMSB = 1;
        track->instrument.bankLSB = -1;
        return track;
    }

    // The sink's messages with times relative to when the preview was asked for.
    std::vector<DeviceMessage> MessagesSince(int64_t start) const
    {
        std::vector<DeviceMessage> found = rig.sink->messages;
        for (DeviceMessage& m : found)
            m.time -= start;
        return found;
    }

    std::unique_ptr<SF2Roster> roster =
        std::make_unique<SF2Roster>(0.5f, false, false, nullptr, kRoutingRate);
    RTSongRendererHandler hub{roster.get(), kRoutingRate};
    AudioRenderer output;
    HostRun run{hub};
    DeviceRig rig{hub};
    std::unique_ptr<Song> song = MakeSong(4, 1, 60.0f); // the second bar on plays at 60
};

TEST_F(NoteRoutingTest, APreviewEventOnAMIDIDeviceSendsItsNoteTwoFramesAfterTheKeyswitchAndController)
{
    Instrument setting;
    int32_t port = 3;
    setting.BindPort(&port);
    const int64_t asked = rig.Now();
    output.PlayPreviewEvent(&setting, 4, 60, 0, 0x24400A05u); // velocity 0: a note-off
    rig.Advance(60000);
    const std::vector<DeviceMessage> sent = MessagesSince(asked);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(std::tie(sent[0].port, sent[0].status, sent[0].channel, sent[0].data1, sent[0].data2),
              std::make_tuple(3, 0x90, 4, 36, 64));
    EXPECT_EQ(std::tie(sent[1].status, sent[1].data1, sent[1].data2), std::make_tuple(0xB0, 10, 5));
    EXPECT_EQ(std::tie(sent[2].status, sent[2].data1, sent[2].data2), std::make_tuple(0x80, 60, 0));
    EXPECT_TRUE(sent[2].DueAt(MicrosOfFrames(AudioRenderer::kDeviceNoteDelay)));
    EXPECT_EQ(std::tie(sent[3].status, sent[3].data1, sent[3].data2), std::make_tuple(0x80, 36, 64));
    EXPECT_TRUE(sent[3].DueAt(MicrosOfFrames(AudioRenderer::kKeyswitchFrames))) << sent[3].time;

    // A velocity with bit 7 set is a full note-on; no articulation adds nothing.
    rig.sink->messages.clear();
    output.PlayPreviewEvent(&setting, 4, 61, 0x85, AudioRenderer::kNoArticulation);
    rig.Advance(1000);
    ASSERT_EQ(rig.sink->messages.size(), 1u);
    EXPECT_EQ(std::tie(rig.sink->messages[0].status, rig.sink->messages[0].data2),
              std::make_tuple(0x90, 127));
}

TEST_F(NoteRoutingTest, TrackNotesOnMIDIDevicesStartAtTheirOffsetAtTheTempoWhereTheyStart)
{
    Track* midi = AddTrack(InstrumentKind::kMIDI, 3, 2);
    struct Case
    {
        const char* label;
        int32_t offset;
        int32_t length;
        int32_t velocity;
        int64_t onMicros;
        int64_t offMicros;
        int played;
    };
    constexpr Case kCases[] = {
        {"a beat ahead at 120", 256, 128, 90, 500000, 750000, 90},
        {"a negative offset starts at once", -50, 256, 0, 0, 500000, 64},
        // Four beats at 60, where 120 would have made them 2 s.
        {"the second bar's tempo for the whole offset", 1024, 256, 200, 4000000, 5000000, 127},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.label);
        rig.sink->messages.clear();
        const int64_t asked = rig.Now();
        output.PlayTrackNote(midi, c.offset, c.length, 60, c.velocity, AudioRenderer::kNoArticulation);
        rig.Advance(c.offMicros + 1000);
        const std::vector<DeviceMessage> sent = MessagesSince(asked);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_TRUE(sent[0].DueAt(c.onMicros)) << sent[0].time;
        EXPECT_EQ(std::tie(sent[0].port, sent[0].status, sent[0].channel, sent[0].data2),
                  std::make_tuple(2, 0x90, 3, c.played));
        EXPECT_TRUE(sent[1].DueAt(c.offMicros)) << sent[1].time;
        EXPECT_EQ(std::tie(sent[1].status, sent[1].data2), std::make_tuple(0x80, 0));
    }
}

TEST_F(NoteRoutingTest, HostedInstrumentsReceiveNothingAndOtherKindsPlayOnTheirMIDIDevice)
{
    struct Case
    {
        const char* label;
        int32_t kind;
        size_t messages;
    };
    constexpr Case kCases[] = {
        {"MIDI", InstrumentKind::kMIDI, 3},
        {"VST2 with nothing hosted", InstrumentKind::kVSTInstrument, 0},
        {"VST3 with nothing hosted", InstrumentKind::kVST3Instrument, 0},
        {"an unknown kind is a MIDI device", 7, 3},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.label);
        rig.sink->messages.clear();
        Instrument setting;
        setting.kind = c.kind;
        output.PlayInstrumentNote(120.0f, &setting, 0, 0, 64, 60, 100, 0x80000A05u);
        output.PlayPreviewEvent(&setting, 0, 62, 0, AudioRenderer::kNoArticulation);
        rig.Advance(200000);
        EXPECT_EQ(rig.sink->messages.size(), c.messages + (c.messages > 0 ? 1 : 0));
    }
}

TEST_F(NoteRoutingTest, SynthesiserPreviewsSoundAtTheirFrameThroughFluidSynth)
{
    if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << kGeneralMidiFont;
    const int32_t font = roster->Load(kGeneralMidiFont.c_str());
    ASSERT_GE(font, 0);
    roster->SetChannelProgram(font, 0, 0, 5);
    Track* synth = AddTrack(InstrumentKind::kSoundFont, 5, -1);

    // A beat ahead (24000 frames at 120), with a keyswitch and a controller that the synthesiser takes on the
    // same frame.
    output.PlayTrackNote(synth, 256, 256, 72, 100, 0x24400A05u);
    const size_t from = run.left.size();
    run.Run(run.frame + 48000, kRoutingBlock);
    SynthOutput audio{{run.left.begin() + static_cast<long>(from), run.left.end()},
                      {run.right.begin() + static_cast<long>(from), run.right.end()}};
    const int64_t onset = FirstOnset(audio);
    // Queued events play at the synthesiser's next 64-frame step.
    EXPECT_GE(onset, 24000);
    EXPECT_LE(onset, 24000 + SF2Roster::kStepFrames);
    EXPECT_TRUE(rig.sink->messages.empty()) << "the synthesiser's notes never go to a MIDI device";
}

TEST_F(NoteRoutingTest, TheAudioPreviewMixesBeforeTheMasterGainUntilStopAllNotes)
{
    Track* midi = AddTrack(InstrumentKind::kMIDI, 1, 0);
    AddTrack(InstrumentKind::kSoundFont, 2, -1);
    PhraseDef clip;
    clip.audio_path = "#audio220Hz";
    output.PlayAudioPreview(midi, &clip);
    EXPECT_GT(clip.audio_sample, 0) << "the preview stores the clip's id in the phrase";
    ASSERT_TRUE(hub.HasAudioCallback());

    auto blockPeak = [&]
    {
        const size_t from = run.left.size();
        run.Run(run.frame + 4800, kRoutingBlock);
        return PeakOf(run.left, from);
    };
    const float full = blockPeak();
    ASSERT_GT(full, 0.05f);
    output.SetMasterGain(0.5f);
    EXPECT_NEAR(blockPeak(), full * 0.5f, full * 0.02f);
    output.SetMasterGain(1.0f);

    output.PlayTrackNote(midi, 0, 2048, 64, 100, AudioRenderer::kNoArticulation);
    rig.Advance(5000);
    rig.sink->messages.clear();
    EXPECT_EQ(output.StopAllNotes(song.get()), song->tracks.CountItems());
    EXPECT_FALSE(hub.HasAudioCallback());
    run.Block(kRoutingBlock); // what the hub rendered before the stop
    EXPECT_EQ(blockPeak(), 0.0f);
    rig.Advance(5000);
    // The MIDI track's sounding note is released through the device sequencer.
    ASSERT_EQ(rig.sink->messages.size(), 2u);
    EXPECT_EQ(std::tie(rig.sink->messages[0].status, rig.sink->messages[0].data1), std::make_tuple(0xB0, 64));
    EXPECT_EQ(std::tie(rig.sink->messages[1].status, rig.sink->messages[1].data1), std::make_tuple(0x80, 64));
}

TEST_F(NoteRoutingTest, NoAudioPreviewWhileASongPlays)
{
    Track* midi = AddTrack(InstrumentKind::kMIDI, 1, 0);
    auto* playing = new RTSongRenderer(song.get(), false, false);
    hub.AddRenderer(playing, this);
    playing->Prepare(0, 0, -1, false);
    PhraseDef clip;
    clip.audio_path = "#audio220Hz";
    output.PlayAudioPreview(midi, &clip);
    EXPECT_FALSE(hub.HasAudioCallback());
    EXPECT_FALSE(output.HasAudioPreview());
}

TEST_F(NoteRoutingTest, ProgramsAndImmediateMessagesGoStraightToTheDevices)
{
    Track* first = AddTrack(InstrumentKind::kMIDI, 1, 0);
    AddTrack(InstrumentKind::kMIDI, 2, 4);
    AddTrack(InstrumentKind::kSoundFont, 3, 6);
    output.PrepareSongOutputs(song.get());
    EXPECT_EQ(rig.sink->calls,
              (std::vector<DeviceCall>{{"program", 0, 1, 6, 1, -1}, {"program", 4, 2, 7, 1, -1}}));

    rig.sink->calls.clear();
    output.PrepareSongOutputs(song.get());
    output.PlayTrackNote(first, 0, 64, 60, 100, AudioRenderer::kNoArticulation);
    output.SelectInstrumentProgram(&first->instrument, 9);
    output.TrackAllNotesOff(first);
    EXPECT_EQ(rig.sink->calls, (std::vector<DeviceCall>{{"program", 0, 1, 6, 1, -1},
                                                        {"program", 4, 2, 7, 1, -1},
                                                        {"program", 0, 9, 6, 1, -1},
                                                        {"cc", 0, 1, 123, 0}}));

    rig.sink->messages.clear();
    output.InstrumentAllNotesOff(&first->instrument, 1, 0);
    rig.Advance(1000);
    std::vector<int> controllers;
    for (const DeviceMessage& m : rig.sink->messages)
        if (m.status == 0xB0) controllers.push_back(m.data1);
    EXPECT_EQ(controllers, (std::vector<int>{123, 120}));
}

// What a hosted instrument was handed on its timed list.
struct TimedEventsHeard : HostedInstrumentSink
{
    struct Heard
    {
        uint32_t instrument;
        int kind;
        int channel;
        int data1;
        int data2;
        bool operator==(const Heard&) const = default;
    };
    bool AppendBlockEvent(uint32_t, int32_t, uint8_t, uint8_t, uint8_t, uint8_t) override { return true; }
    void BeginBlock(int64_t) override {}
    void RenderBlock(int64_t, int32_t, float*, float*) override {}
    bool AppendTimedEvent(uint32_t instrument, int64_t, uint8_t kind, uint8_t channel, uint8_t data1,
                          uint8_t data2) override
    {
        heard.push_back({instrument, kind, channel, data1, data2});
        return true;
    }
    void DropTimedEventsAfter(uint32_t, int64_t) override {}
    std::vector<Heard> heard;
};

TEST_F(NoteRoutingTest, ATracksPitchBendRangeReachesItsMIDIDeviceAndItsHostedInstrument)
{
    // The synthesiser's output is the one tracks reach, as the program installs it.
    SetTrackSoundOutput(roster.get());
    TimedEventsHeard hosted;
    hub.AttachHostedInstruments(&hosted);

    Track* midi = AddTrack(InstrumentKind::kMIDI, 19, 4); // bus 2, channel 4 on port 4
    rig.sink->calls.clear();
    midi->SetPitchBendRange(12);
    EXPECT_EQ(rig.sink->calls, (std::vector<DeviceCall>{{"cc", 4, 3, 101, 0},
                                                        {"cc", 4, 3, 100, 0},
                                                        {"cc", 4, 3, 6, 12},
                                                        {"cc", 4, 3, 101, 127},
                                                        {"cc", 4, 3, 100, 127}}));

    Track* plugin = AddTrack(InstrumentKind::kVST3Instrument, 2, -1);
    plugin->instrument.pluginInstance = 0x30000007u;
    rig.sink->calls.clear();
    plugin->SetPitchBendRange(7);
    EXPECT_TRUE(rig.sink->calls.empty()) << "a hosted instrument's range goes to it alone";
    using Heard = TimedEventsHeard::Heard;
    EXPECT_EQ(hosted.heard, (std::vector<Heard>{{0x30000007u, 0xB0, 2, 101, 0},
                                                {0x30000007u, 0xB0, 2, 100, 0},
                                                {0x30000007u, 0xB0, 2, 6, 7},
                                                {0x30000007u, 0xB0, 2, 101, 127}}));

    // Without the devices and instruments (the plug-in has neither) the range is only kept.
    hub.AttachHostedInstruments(nullptr);
    rig.sink->calls.clear();
    hosted.heard.clear();
    plugin->SetPitchBendRange(3);
    EXPECT_EQ(plugin->pitchBendRange, 3);
    EXPECT_TRUE(hosted.heard.empty());
    SetTrackSoundOutput(nullptr);
}

TEST_F(NoteRoutingTest, LiveMIDIThruPassesChannelMessagesToTheTargetsDevice)
{
    struct Case
    {
        const char* label;
        uint32_t message;
        bool targeted;
        std::vector<DeviceCall> calls;
    };
    const Case cases[] = {
        {"note on", 0x403C93, true, {{"note on", 5, 2, 60, 64}}},
        {"note off", 0x003C83, true, {{"note off", 5, 2, 60, 0}}},
        {"control change", 0x7F07B3, true, {{"cc", 5, 2, 7, 127}}},
        {"pitch bend: data 2 × 128 + data 1", 0x4001E3, true, {{"bend", 5, 2, 8193}}},
        {"channel pressure", 0x0050D3, true, {{"pressure", 5, 2, 80}}},
        {"polyphonic pressure is dropped", 0x403CA3, true, {}},
        {"program change is dropped", 0x0005C3, true, {}},
        {"without a target: channel 0", 0x403C93, false, {{"note on", 5, 0, 60, 64}}},
        {"without a target channel pressure is dropped", 0x0050D3, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        rig.sink->calls.clear();
        output.LiveMIDIThru(c.message, 2, 5, c.targeted);
        EXPECT_EQ(rig.sink->calls, c.calls);
    }
}

TEST_F(NoteRoutingTest, HostedInstrumentsSeeTheFirstSongRenderersTransport)
{
    using namespace plugin_time_flags;
    PluginTimeInfo info;
    output.FillPluginTimeInfo(info);
    EXPECT_EQ(info.flags, kTempoValid | kTimeSigValid) << "no song: 120 in 4/4";
    EXPECT_EQ(info.tempo, 120.0);
    EXPECT_EQ(std::tie(info.timeSigNumerator, info.timeSigDenominator), std::make_tuple(4, 4));
    EXPECT_EQ(info.sampleRate, kRoutingRate);

    song->rootFragment->signature = TimeSignature(6, 8);
    song->SetStructureChanged(false);
    song->UpdateStructure();
    AddTrack(InstrumentKind::kMIDI, 0, 0);
    auto* renderer = new RTSongRenderer(song.get(), false, false);
    hub.AddRenderer(renderer, this);
    renderer->Prepare(256, 0, 1024, true);
    run.Run(run.frame + 4800, kRoutingBlock);

    output.FillPluginTimeInfo(info);
    const int32_t playing = kTempoValid | kTimeSigValid | kPpqPosValid | kTransportPlaying | kBarsValid |
                            kCyclePosValid | kTransportCycleActive;
    EXPECT_EQ(info.flags, playing | kTransportChanged);
    EXPECT_EQ(std::tie(info.timeSigNumerator, info.timeSigDenominator), std::make_tuple(6, 8));
    EXPECT_EQ(info.tempo, 120.0);
    // 4800 frames after the start at tick 256 (24000 frames in): 256 + 51 ticks.
    EXPECT_EQ(info.samplePos, 24000.0 + 4800.0);
    EXPECT_NEAR(info.ppqPos, 1.2, 0.01);
    EXPECT_EQ(std::make_tuple(info.barStartPos, info.cycleStartPos, info.cycleEndPos),
              std::make_tuple(1.0, 0.0, 4.0));
    output.FillPluginTimeInfo(info);
    EXPECT_EQ(info.flags, playing) << "the transport changed only once";

    renderer->Finish(false);
    run.Block(kRoutingBlock);
    output.FillPluginTimeInfo(info);
    EXPECT_EQ(info.flags & (kTransportPlaying | kTransportChanged), kTransportChanged);
    EXPECT_EQ(info.samplePos, 0.0);
    EXPECT_EQ(info.ppqPos, 0.0);
}

} // namespace
} // namespace audio_renderer_routing_test
