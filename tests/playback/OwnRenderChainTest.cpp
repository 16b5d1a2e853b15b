// A render's chain of its own against the live chain: it plays a copy of the song as the live chain plays the
// song (FluidSynth with TimGM6mb, the presets and volumes taken from the live synthesiser) without lighting
// the keyboard's keys, and it renders apart only what no hosted instrument plays.
#include "playback/OwnRenderChain.h"

#include "playback/HostedInstrumentSink.h"
#include "playback/NoteMonitor.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/playback/MixedComposition.h"
#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace own_render_chain_test
{
namespace
{
using namespace hub_test;

constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = OwnRenderChain::kBlockFrames;
constexpr int32_t kTailBlocks = 10; // a second after the song

struct SilentHostedSink final : HostedInstrumentSink
{
    bool AppendBlockEvent(uint32_t, int32_t, uint8_t, uint8_t, uint8_t, uint8_t) override { return true; }
    void BeginBlock(int64_t) override {}
    void RenderBlock(int64_t, int32_t, float*, float*) override {}
    bool AppendTimedEvent(uint32_t, int64_t, uint8_t, uint8_t, uint8_t, uint8_t) override { return true; }
    void DropTimedEventsAfter(uint32_t, int64_t) override {}
};

// Four bars of the mixed composition with its bass track at a lower volume, set on the live synthesiser's
// channel as the track's own volume setting does.
std::unique_ptr<Song> QuieterBassSong(SF2Roster& roster, int32_t font)
{
    std::unique_ptr<Song> song = MakeMixedComposition(roster, font);
    Track* bass = song->GetTrack(2);
    bass->volume = 0.4f;
    roster.SetChannelGain(bass->channel, bass->volume);
    song->outputSampleRate = kRate;
    return song;
}

// The notes the renderers reported to the note monitor (the virtual keyboard's).
std::atomic<int32_t> gReported{0};
void CountReport(uint8_t, uint8_t, uint8_t, int32_t, int32_t)
{
    ++gReported;
}

double Rms(const std::vector<float>& samples)
{
    double sum = 0;
    for (const float sample : samples)
        sum += static_cast<double>(sample) * sample;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}
} // namespace

TEST(OwnRenderChain, ItPlaysTheCopyAsTheLiveChainPlaysTheSong)
{
    SF2Roster roster(0.5f, false, false, nullptr, kRate);
    const int32_t font = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0) << roster.LastError();
    RTSongRendererHandler hub(&roster, kRate);
    hub.SetInternalClock(true);
    hub.SetMasterGain(0.8f);
    OutputValues values;
    values.sampleRate = kRate;
    values.masterGain = 0.8f;
    hub.LinkOutput(&values);

    SetNoteMonitor(&CountReport);
    // The live chain plays the song block after block, as the device's render thread has it do.
    auto* live = new RTSongRenderer(QuieterBassSong(roster, font).release(), true, false);
    live->Prepare(0, 0, -1, false);
    int liveKey = 0;
    ASSERT_TRUE(hub.TryAddRenderer(live, &liveKey));
    std::vector<float> played;
    std::vector<float> left(kBlock);
    std::vector<float> right(kBlock);
    std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
    int32_t blocks = 0;
    int32_t tail = 0;
    for (int64_t position = 0; blocks < 1000; position += kBlock)
    {
        const bool playing = live->IsPlaying();
        values.outputPosition = position;
        int32_t count = 0;
        hub.RenderMIDI(false, position, 0, kBlock, &count, events.data(),
                       static_cast<int32_t>(events.size()));
        hub.RenderAudio(false, kBlock, left.data(), right.data());
        for (int32_t i = 0; i < kBlock; ++i)
        {
            played.push_back(left[static_cast<size_t>(i)]);
            played.push_back(right[static_cast<size_t>(i)]);
        }
        ++blocks;
        if (!playing && ++tail == kTailBlocks) break;
    }
    hub.RemoveAllRenderers();
    ASSERT_GT(Rms(played), 0.005);
    EXPECT_GT(gReported.exchange(0), 0) << "the keyboard saw the live chain's notes";

    // The chain of its own plays a second song of the same tracks, which found their presets on the live
    // synthesiser, for as many blocks.
    OwnRenderChain chain(hub, kRate);
    ASSERT_TRUE(chain.Start(QuieterBassSong(roster, font)));
    std::vector<float> rendered(played.size());
    for (int32_t block = 0; block < blocks; ++block)
        chain.Render(kBlock, rendered.data() + static_cast<size_t>(block) * kBlock * 2);
    EXPECT_FALSE(chain.IsPlaying());
    SetNoteMonitor(nullptr);
    EXPECT_EQ(gReported.load(), 0) << "the keyboard never sees a render's notes";
    size_t differing = 0;
    for (size_t i = 0; i < played.size(); ++i)
        if (played[i] != rendered[i]) ++differing;
    EXPECT_EQ(differing, 0u) << "of " << played.size() << " samples";
}

TEST(OwnRenderChain, OnlyAnAudibleTrackOnAHostedInstrumentKeepsASongOnTheLiveChain)
{
    SF2Roster roster(0.5f, false, false, nullptr, kRate);
    RTSongRendererHandler hub(&roster, kRate);
    SilentHostedSink hosted;
    constexpr uint32_t kInstance = 0x30000100;
    struct Case
    {
        const char* what;
        int32_t kind;
        int32_t type;
        bool muted;
        bool hostsInstruments;
        bool playsHosted;
        bool apart;
    };
    const Case cases[] = {
        {"a sound-font track", InstrumentKind::kSoundFont, Track::kTypeMIDI, false, true, false, true},
        {"a MIDI-device track", InstrumentKind::kMIDI, Track::kTypeMIDI, false, true, false, true},
        {"a VST3 instrument", InstrumentKind::kVST3Instrument, Track::kTypeMIDI, false, true, true, false},
        {"a VST2 instrument", InstrumentKind::kVSTInstrument, Track::kTypePercussion, false, true, true,
         false},
        {"a muted VST3 instrument", InstrumentKind::kVST3Instrument, Track::kTypeMIDI, true, true, true,
         true},
        {"a folder", InstrumentKind::kVST3Instrument, Track::kTypeFolder, false, true, false, true},
        {"a VST3 instrument without hosting", InstrumentKind::kVST3Instrument, Track::kTypeMIDI, false, false,
         false, true},
    };
    for (const Case& c : cases)
    {
        hub.AttachHostedInstruments(c.hostsInstruments ? &hosted : nullptr);
        std::unique_ptr<Song> song = MakeSong(1);
        AddNoteTrack(*song, InstrumentKind::kSoundFont, 0, {{0, 256, 60}});
        Track* track = AddNoteTrack(*song, c.kind, 1, {{0, 256, 62}});
        track->type = c.type;
        track->muted = c.muted ? 1 : 0;
        track->instrument.pluginInstance = kInstance;
        EXPECT_EQ(OwnRenderChain::CanRender(*song, hub), c.apart) << c.what;
        EXPECT_EQ(OwnRenderChain::PlaysHosted(*track, hub), c.playsHosted) << c.what;
        // What a chain of its own needs second instances of: exactly what keeps the song on the live chain.
        EXPECT_EQ(OwnRenderChain::HostedInstancesOf(*song, hub),
                  c.apart ? std::vector<uint32_t>{} : std::vector<uint32_t>{kInstance})
            << c.what;
    }

    // Two tracks on one instance need it once; a hosted track without an instance is silent on either chain.
    hub.AttachHostedInstruments(&hosted);
    std::unique_ptr<Song> song = MakeSong(1);
    AddNoteTrack(*song, InstrumentKind::kVST3Instrument, 0, {{0, 256, 60}})->instrument.pluginInstance =
        kInstance;
    AddNoteTrack(*song, InstrumentKind::kVST3Instrument, 1, {{0, 256, 62}})->instrument.pluginInstance =
        kInstance;
    AddNoteTrack(*song, InstrumentKind::kVSTInstrument, 2, {{0, 256, 64}});
    EXPECT_EQ(OwnRenderChain::HostedInstancesOf(*song, hub), std::vector<uint32_t>{kInstance});
    EXPECT_FALSE(OwnRenderChain::CanRender(*song, hub));
    hub.AttachHostedInstruments(nullptr);
}
} // namespace own_render_chain_test
