// The two transport followers against a song of one tempo (120 BPM at 48 kHz: 24000 samples a quarter note).
// What they render, where and from which song position, block by block, for the host transports that matter:
// a late start, a pre-roll, a host loop, the hosts whose loop is left alone, odd tempos and signatures, the
// stop and a jump back.
#include "plugin/HostTransportFollower.h"
#include "plugin/FollowerSong.h"
#include "plugin/HostTimeRecord.h"
#include "plugin/HostTransportState.h"

#include "platform/vst/PlugHostIdentifier.h"
#include "platform/vst/PlugTimeInfo.h"
#include "playback/RTSongRenderer.h"

#include "model/song/TimeSignature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr double kSamplesPerQuarter = 24000.0;
constexpr int32_t kFrames = 512;

struct Render
{
    std::string kind; // "audio", "midi", "off"
    int64_t position;
    int32_t offset;
    int32_t frames;

    bool operator==(const Render&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Render& r)
{
    return out << r.kind << "@" << r.position << " +" << r.offset << " x" << r.frames;
}

// A song of one tempo that records what the followers ask of it.
class RecordingSong : public FollowerSong
{
public:
    bool CanFollow() override { return true; }
    int64_t PPQToSamples(double ppq) override { return static_cast<int64_t>(std::llround(ppq * quarter)); }
    int64_t TicksToTime(int32_t tick) override { return int64_t(tick) * 24000 / 256; }
    int32_t CursorTick() override { return cursor; }
    void TempoChanged(double tempo) override { tempos.push_back(tempo); }
    uint32_t TempoMapGeneration() override { return tempoMapGeneration; }
    void SignatureChanged(int32_t numerator) override { signatures.push_back(numerator); }
    bool LoopRange(int64_t* start, int64_t* end, int32_t* limit) override
    {
        if (loopEnd <= loopStart) return false;
        *start = loopStart;
        *end = loopEnd;
        *limit = loopLimit;
        return true;
    }
    void LoopPassed(int32_t passes) override { loopPasses.push_back(passes); }
    void HostLoop(double, double) override {}
    void LiveInput(uint32_t message, int32_t offset) override
    {
        live.push_back(message);
        liveOffsets.push_back(offset);
    }
    void Resync() override { ++resyncs; }
    void RenderAudio(bool, int64_t position, int32_t frames, float* left, float*) override
    {
        renders.push_back({"audio", position, static_cast<int32_t>(left - audioBase), frames});
    }
    void RenderWindow(bool, int64_t position, int32_t offset, int32_t frames, const MIDIOutputBlock&) override
    {
        renders.push_back({"midi", position, offset, frames});
    }
    void AllNotesOff(int64_t position, int32_t offset, const MIDIOutputBlock&) override
    {
        renders.push_back({"off", position, offset, 0});
    }

    float* audioBase = nullptr;
    int32_t cursor = 0;
    // The song renderer's loop (none while the end is not after the start).
    int64_t loopStart = 0;
    int64_t loopEnd = 0;
    int32_t loopLimit = 0;
    std::vector<int32_t> loopPasses;
    std::vector<Render> renders;
    std::vector<double> tempos;
    // The song's tempo map: samples per quarter note, and the count of maps built.
    double quarter = kSamplesPerQuarter;
    uint32_t tempoMapGeneration = 0;
    std::vector<int32_t> signatures;
    std::vector<uint32_t> live;
    std::vector<int32_t> liveOffsets;
    int32_t resyncs = 0;
};

// One host block: the transport as a host reports it.
struct HostBlock
{
    bool playing = true;
    int64_t samples = 0;
    double tempo = 120.0;
    int32_t numerator = 4;
    int32_t denominator = 4;
    bool loop = false;
    double cycleStart = -1;
    double cycleEnd = -1;
    int32_t host = plug_host::kUnknown;
    bool runningChanged = false;
    double ppq = -1; // -1: the samples at 120
};

class Followers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.Reset();
        song.audioBase = left.data();
    }

    // Runs both followers on one block, as the plug-in does (MIDI first); returns what they rendered.
    std::vector<Render> Run(const HostBlock& b)
    {
        ITimeInfo info;
        info.samplePos = static_cast<double>(b.samples);
        info.ppqPos = b.ppq >= 0 ? b.ppq : static_cast<double>(b.samples) / kSamplesPerQuarter;
        info.tempo = b.tempo;
        info.numerator = b.numerator;
        info.denominator = b.denominator;
        info.transportIsRunning = b.playing;
        info.transportLoopEnabled = b.loop;
        info.cycleStart = b.cycleStart;
        info.cycleEnd = b.cycleEnd;
        host_time_record record = MakeHostTimeRecord(info, b.host);
        if (b.runningChanged) record.flags |= host_time_flag::kRunningChanged;
        song.renders.clear();
        host_time_record midiRecord = record;
        HostTransportFollower::Block midiBlock;
        midiBlock.hostFrames = kFrames;
        midiBlock.events = events;
        midiBlock.capacity = 16;
        midiBlock.outCount = &outCount;
        midi.Run(song, state, midiRecord, midiBlock);
        HostTransportFollower::Block audioBlock;
        audioBlock.hostFrames = kFrames;
        audioBlock.out0 = left.data();
        audioBlock.out1 = right.data();
        audio.Run(song, state, record, audioBlock);
        return song.renders;
    }

    static int64_t Q(double quarters) { return static_cast<int64_t>(quarters * kSamplesPerQuarter); }

    HostTransportState state;
    RecordingSong song;
    HostTransportFollower audio{HostTransportFollower::Kind::Audio};
    HostTransportFollower midi{HostTransportFollower::Kind::Midi};
    std::vector<float> left = std::vector<float>(kFrames);
    std::vector<float> right = std::vector<float>(kFrames);
    MIDIOutputEvent events[16];
    int32_t outCount = 0;
};

using R = std::vector<Render>;

TEST_F(Followers, AHostThatStartsThreeSamplesLateStartsTheSongAtZero)
{
    // The MIDI block takes the 3 samples in; the audio never passes the host's buffer.
    EXPECT_EQ(Run({.samples = 3}), (R{{"midi", 0, 0, kFrames + 3}, {"audio", 0, 0, kFrames}}));
    EXPECT_EQ(midi.Anchor(), 0);
    EXPECT_EQ(Run({.samples = 3 + kFrames}),
              (R{{"midi", kFrames + 3, 0, kFrames}, {"audio", kFrames + 3, 0, kFrames}}));
}

TEST_F(Followers, APreRollRendersNothingUntilTheBlockThatCrossesZero)
{
    EXPECT_EQ(Run({.samples = -1024}), R{});
    EXPECT_EQ(Run({.samples = -512}), R{});
    // The block reaching 0 plays from its frame 200 on.
    EXPECT_EQ(Run({.samples = -200}), (R{{"midi", 0, 200, kFrames - 200}, {"audio", 0, 200, kFrames - 200}}));
    EXPECT_EQ(Run({.samples = 312}), (R{{"midi", 312, 0, kFrames}, {"audio", 312, 0, kFrames}}));
}

TEST_F(Followers, AHostLoopFromBarFiveToNineSplitsTheBlockAtItsEndAndRestartsAtBarFive)
{
    // Bars 5 to 9 of 4/4: quarter notes 16 to 32.
    HostBlock b{.loop = true, .cycleStart = 16, .cycleEnd = 32};
    const int64_t end = Q(32);
    b.samples = end - 200 - kFrames;
    Run(b);
    b.samples = end - 200;
    EXPECT_EQ(Run(b), (R{{"midi", end - 200, 0, 200},
                         {"midi", Q(16), 200, kFrames - 200},
                         {"audio", end - 200, 0, 200},
                         {"audio", Q(16), 200, kFrames - 200}}));
    // The host goes on past the end without looping itself: the song continues from bar 5.
    b.samples = end + 312;
    const R past = Run(b);
    ASSERT_EQ(past.size(), 2u);
    EXPECT_EQ(past[0].position, Q(16));
    EXPECT_EQ(past[1].position, Q(16));
}

TEST_F(Followers, InTheHostsThatLoopThemselvesTheLoopRuleIsNotApplied)
{
    for (int32_t host : {plug_host::kCubase, plug_host::kNuendo})
    {
        SCOPED_TRACE(host);
        state.Reset();
        audio.Reset();
        midi.Reset();
        HostBlock b{.loop = true, .cycleStart = 16, .cycleEnd = 32, .host = host};
        const int64_t end = Q(32);
        b.samples = end - 200 - kFrames;
        Run(b);
        b.samples = end - 200;
        EXPECT_EQ(Run(b), (R{{"midi", end - 200, 0, kFrames}, {"audio", end - 200, 0, kFrames}}));
    }
}

TEST_F(Followers, TheSongsLoopWrapsUntilItsPassesReachTheRenderersLimit)
{
    // The song renderer loops over its bar 2 (quarter notes 4 to 8) at most twice; then the song runs on.
    song.loopStart = Q(4);
    song.loopEnd = Q(8);
    song.loopLimit = 2;
    const int64_t length = Q(4);
    // Blocks of the host, one after the other from 0: where the MIDI follower plays each of them.
    std::vector<int64_t> positions;
    for (int64_t samples = 0; samples < Q(20); samples += kFrames)
    {
        const R r = Run({.samples = samples});
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].position, r[1].position) << "the audio follower plays where the MIDI one does";
        positions.push_back(r[0].position);
    }
    int32_t wraps = 0;
    for (size_t i = 1; i < positions.size(); ++i)
    {
        const int64_t step = positions[i] - positions[i - 1];
        if (step == kFrames) continue;
        ++wraps;
        EXPECT_EQ(step, kFrames - length) << "block " << i << ": one loop length back";
        EXPECT_GE(positions[i - 1] + kFrames, Q(8));
        EXPECT_LT(positions[i], Q(8));
    }
    EXPECT_EQ(wraps, 2);
    EXPECT_EQ(song.loopPasses, (std::vector<int32_t>{1, 2})) << "the MIDI follower hands its count on";
    EXPECT_GT(positions.back(), Q(8)) << "past the limit the position runs on beyond the loop end";

    // Without a limit the loop never lets go; a new start counts from 0 again.
    song.loopLimit = RTSongRenderer::kNoLoopLimit;
    song.loopPasses.clear();
    Run({.playing = false, .samples = 0, .runningChanged = true});
    Run({.playing = false, .samples = 0});
    for (int64_t samples = 0; samples < Q(20); samples += kFrames)
        EXPECT_LT(Run({.samples = samples})[0].position, Q(8));
    EXPECT_EQ(song.loopPasses.size(), 3u);
    EXPECT_EQ(song.loopPasses.front(), 1);
}

TEST_F(Followers, ATempoChangeMidRollTakesTheSongPositionFromTheHostsOnceTheSongsTempoMapFollows)
{
    // 120 BPM up to the block at S0, then 90: the host's quarter note lasts 32000 samples from there.
    constexpr int64_t kS0 = 71 * kFrames;
    for (int64_t samples = 0; samples < kS0; samples += kFrames)
        Run({.samples = samples});
    const double ppq0 = static_cast<double>(kS0) / kSamplesPerQuarter;
    auto at90 = [&](int64_t samples) { return ppq0 + static_cast<double>(samples - kS0) / 32000.0; };
    song.tempos.clear();
    // The change: the song's map is still the old one, so the position does not move.
    R r = Run({.samples = kS0, .tempo = 90, .ppq = ppq0});
    EXPECT_EQ(song.tempos, std::vector<double>{90});
    EXPECT_EQ(r[0].position, kS0);
    EXPECT_EQ(r[1].position, kS0);
    EXPECT_EQ(Run({.samples = kS0 + kFrames, .tempo = 90, .ppq = at90(kS0 + kFrames)})[0].position,
              kS0 + kFrames);
    // The editor has rebuilt the song's map at 90: the host's musical position places the song again, and
    // the renderers take it as a seek; from there the song runs on with the host.
    song.quarter = 32000;
    ++song.tempoMapGeneration;
    const int32_t resyncs = song.resyncs;
    const int64_t placed = std::llround(at90(kS0 + 2 * kFrames) * 32000);
    r = Run({.samples = kS0 + 2 * kFrames, .tempo = 90, .ppq = at90(kS0 + 2 * kFrames)});
    EXPECT_EQ(r[0].position, placed);
    EXPECT_EQ(r[1].position, placed);
    EXPECT_GT(song.resyncs, resyncs);
    r = Run({.samples = kS0 + 3 * kFrames, .tempo = 90, .ppq = at90(kS0 + 3 * kFrames)});
    EXPECT_EQ(r[0].position, placed + kFrames);
    EXPECT_EQ(song.tempos, std::vector<double>{90}) << "one change, told once";
}

TEST_F(Followers, APPQPositionTheHostRoundedUpStartsTheSongAtItsSamplePositionNotLater)
{
    // Ardour's roll after a locate to quarter note 8 begins with its latency pre-roll, a block 752 samples
    // before it; the PPQ position it gives is rounded to its ticks (1920 a quarter note).
    const auto ardour = [](int64_t samples)
    { return std::round(static_cast<double>(samples) / kSamplesPerQuarter * 1920.0) / 1920.0; };
    // Where the song (of the host's one tempo) places a PPQ position.
    const auto at = [](double ppq) { return static_cast<int64_t>(std::llround(ppq * kSamplesPerQuarter)); };
    struct Case
    {
        const char* name;
        int64_t samples;
        double ppq;
        int64_t position;
    };
    const int64_t up = Q(8) - 752;   // the PPQ position is 2 samples late: the samples stand
    const int64_t down = Q(8) - 760; // 2 samples early: the PPQ position stands
    const Case cases[] = {
        {"rounded up", up, ardour(up), up},
        {"rounded down", down, ardour(down), at(ardour(down))},
        {"another tempo map, later", up, ardour(up) + 0.01, at(ardour(up) + 0.01)},
        {"another tempo map, earlier", up, ardour(up) - 0.01, at(ardour(up) - 0.01)},
    };
    ASSERT_GT(at(ardour(up)), up);
    ASSERT_LT(at(ardour(down)), down);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        state.Reset();
        audio.Reset();
        midi.Reset();
        EXPECT_EQ(Run({.samples = c.samples, .ppq = c.ppq}),
                  (R{{"midi", c.position, 0, kFrames}, {"audio", c.position, 0, kFrames}}));
        // The same after a jump back to there.
        Run({.samples = c.samples + 40 * kFrames, .ppq = c.ppq + 40.0 * kFrames / kSamplesPerQuarter});
        EXPECT_EQ(Run({.samples = c.samples, .ppq = c.ppq}),
                  (R{{"midi", c.position, 0, kFrames}, {"audio", c.position, 0, kFrames}}));
    }
}

TEST_F(Followers, TempoAndSignatureRules)
{
    struct row
    {
        const char* label;
        double storedTempo; // what the process block stored before the followers run
        double hostTempo;
        std::vector<double> told; // tempos the song is told of, over two blocks
        double inForce;
    };
    const row rows[] = {
        {"zero falls back to 120", 0.0, 0.0, {120.0}, 120.0},
        {"negative falls back to 120", -5.0, -5.0, {120.0}, 120.0},
        {"above 400 is used as reported", 120.0, 500.0, {500.0}, 500.0},
        {"above 400 in the fallback is 120", 0.0, 500.0, {120.0, 500.0}, 500.0},
        {"not a number is ignored", 120.0, std::numeric_limits<double>::quiet_NaN(), {}, 120.0},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.label);
        state.Reset();
        audio.Reset();
        midi.Reset();
        song.tempos.clear();
        state.tempo.store(r.storedTempo);
        Run({.samples = 0, .tempo = r.hostTempo});
        Run({.samples = kFrames, .tempo = r.hostTempo});
        EXPECT_EQ(song.tempos, r.told);
        EXPECT_EQ(state.tempo.load(), r.inForce);
    }

    // A numerator outside 1-24 is 4, and the editor hears of it once, not at every block.
    state.Reset();
    song.signatures.clear();
    Run({.samples = 0, .numerator = 30});
    Run({.samples = kFrames, .numerator = 30});
    EXPECT_EQ(state.numerator, 4);
    EXPECT_EQ(song.signatures, std::vector<int32_t>{4});
    EXPECT_EQ(external_time::DefaultSignature(), TimeSignature::FourFour());
    Run({.samples = 2 * kFrames, .numerator = 3});
    EXPECT_EQ(song.signatures, (std::vector<int32_t>{4, 3}));
    // A composition without a signature of its own now counts its bars in the host's.
    EXPECT_EQ(external_time::DefaultSignature(), TimeSignature(3, 4));
    EXPECT_EQ(external_time::DefaultSignature().TicksPerBar(), 768);
    Run({.samples = 3 * kFrames, .numerator = 6, .denominator = 8});
    EXPECT_EQ(external_time::DefaultSignature(), TimeSignature(6, 8));
    external_time::SetSignature(4, 4);
}

TEST_F(Followers, TheStopEdgeReleasesNotesAndAJumpBackFollowsTheHost)
{
    Run({.samples = 0});
    Run({.samples = kFrames});
    // Stopped this block: the MIDI follower only releases, at offset 0, where the song was.
    EXPECT_EQ(Run({.playing = false, .samples = 2 * kFrames, .runningChanged = true}),
              (R{{"off", kFrames, 0, 0}, {"audio", 0, 0, kFrames}}));
    EXPECT_EQ(Run({.playing = false, .samples = 2 * kFrames}),
              (R{{"midi", 0, 0, kFrames}, {"audio", 0, 0, kFrames}}));

    Run({.samples = Q(8)});
    Run({.samples = Q(8) + kFrames});
    // The host jumps back to quarter note 2.
    EXPECT_EQ(Run({.samples = Q(2)}), (R{{"midi", Q(2), 0, kFrames}, {"audio", Q(2), 0, kFrames}}));
}

TEST_F(Followers, AStartRightAfterTheStopBlockPlaysFromTheHostsPositionAfterAHostLoop)
{
    // The host loop over bars 5 to 9 has wrapped inside a block, the host stops, and its next block starts
    // again at once from the song's start or from bar 3: no stopped block comes between.
    for (const int64_t from : {int64_t{0}, Q(8)})
    {
        SCOPED_TRACE(from);
        state.Reset();
        audio.Reset();
        midi.Reset();
        HostBlock b{.loop = true, .cycleStart = 16, .cycleEnd = 32};
        b.samples = Q(32) - 200 - kFrames;
        Run(b);
        b.samples = Q(32) - 200;
        Run(b);
        b.playing = false;
        b.samples = 0;
        b.runningChanged = true;
        Run(b);
        b.playing = true;
        b.samples = from;
        EXPECT_EQ(Run(b), (R{{"midi", from, 0, kFrames}, {"audio", from, 0, kFrames}}));
        b.runningChanged = false;
        b.samples = from + kFrames;
        EXPECT_EQ(Run(b), (R{{"midi", from + kFrames, 0, kFrames}, {"audio", from + kFrames, 0, kFrames}}));
    }
}

TEST_F(Followers, HostMidiReachesLiveInputAtItsFramesExceptSystemMessages)
{
    const uint8_t statuses[] = {0x90, 0xB3, 0xF8, 0xE0};
    for (int i = 0; i < 4; ++i)
    {
        events[i] = MIDIOutputEvent{};
        events[i].status = statuses[i];
        events[i].data1 = 60;
        events[i].data2 = 100;
        events[i].deltaFrames = 100 * i;
    }
    HostTransportFollower::Block block;
    block.hostFrames = kFrames;
    block.events = events;
    block.incoming = 4;
    block.capacity = 16;
    block.outCount = &outCount;
    host_time_record record = MakeHostTimeRecord(ITimeInfo{}, 0);
    midi.Run(song, state, record, block);
    EXPECT_EQ(song.live, (std::vector<uint32_t>{0x90 | 60 << 8 | 100 << 16, 0xB3 | 60 << 8 | 100 << 16,
                                                0xE0 | 60 << 8 | 100 << 16}));
    // Each at its frame inside the block.
    EXPECT_EQ(song.liveOffsets, (std::vector<int32_t>{0, 100, 300}));
}

TEST(HostTimeRecord, MissingValuesGiveTheirFallbacksAndTheFlagsFollowTheValues)
{
    const host_time_record none = MakeHostTimeRecord(ITimeInfo{}, 3);
    EXPECT_EQ(none.ppqPosition, -1);
    EXPECT_EQ(none.tempo, 120);
    EXPECT_EQ(none.numerator, 4);
    EXPECT_EQ(none.denominator, 4);
    EXPECT_EQ(none.hostIdentifier, 3);
    EXPECT_EQ(none.flags, host_time_flag::kTempoValid | host_time_flag::kTimeSigValid);

    ITimeInfo all;
    all.ppqPos = 0;
    all.lastBar = 0;
    all.cycleStart = 0;
    all.cycleEnd = 8;
    all.transportIsRunning = true;
    all.transportLoopEnabled = true;
    using namespace host_time_flag;
    EXPECT_EQ(MakeHostTimeRecord(all, 0).flags,
              kPlaying | kCycleActive | kPPQValid | kTempoValid | kBarValid | kCycleValid | kTimeSigValid);
    EXPECT_EQ(HostTransportFollower::SnapPPQ(3.99996), 4.0);
    EXPECT_EQ(HostTransportFollower::SnapPPQ(4.00004), 4.0);
    EXPECT_EQ(HostTransportFollower::SnapPPQ(4.0002), 4.0002);
}

} // namespace
