#include "playback/VocalProcessor.h"
#include "framework/PBuffer.h"
#include "playback/PitchNSDF.h"
#include "playback/VocalProcessorSettings.h"
#include "tests/playback/SynthTestSupport.h"

#include <fluidsynth.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace vocal_processor_test
{

namespace
{

constexpr int32_t kRate = 44100;

// A sung-like line: each segment glides its frequency (Hz, exponentially) and its amplitude linearly, with
// optional vibrato; the phase runs on across segments, as a voice's does.
struct Segment
{
    double seconds;
    double fromHz, toHz;
    double fromAmplitude, toAmplitude;
    double vibratoCents = 0;
};

std::vector<float> Render(const std::vector<Segment>& segments)
{
    std::vector<float> out;
    double phase = 0;
    for (const Segment& s : segments)
    {
        const int32_t n = static_cast<int32_t>(s.seconds * kRate);
        for (int32_t i = 0; i < n; ++i)
        {
            const double x = double(i) / n;
            const double vibrato = s.vibratoCents / 1200.0 * std::sin(2 * std::numbers::pi * 5.5 * i / kRate);
            const double frequency = s.fromHz * std::pow(s.toHz / s.fromHz, x) * std::pow(2.0, vibrato);
            phase += 2 * std::numbers::pi * frequency / kRate;
            const double amplitude = s.fromAmplitude + (s.toAmplitude - s.fromAmplitude) * x;
            // A few harmonics, as a voice has.
            out.push_back(static_cast<float>(
                amplitude * (0.7 * std::sin(phase) + 0.2 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase))));
        }
    }
    return out;
}

struct Transcript
{
    std::vector<MIDIOutputEvent> events;

    std::vector<MIDIOutputEvent> OfStatus(uint8_t status) const
    {
        std::vector<MIDIOutputEvent> found;
        for (const MIDIOutputEvent& e : events)
            if ((e.status & 0xF0) == status && !(status == 0x90 && e.data2 == 0)) found.push_back(e);
        return found;
    }
    static int32_t Bend(const MIDIOutputEvent& e) { return e.data2 << 7 | e.data1; }
};

Transcript Transcribe(const std::vector<float>& samples, const VocalProcessorSettings& settings = {})
{
    VocalProcessor processor;
    processor.ApplySettings(settings);
    processor.SetOffline(true);
    processor.Prepare(kRate);
    processor.Process(kRate, static_cast<int32_t>(samples.size()), samples.data());
    Transcript transcript;
    processor.TakeEvents(transcript.events);
    return transcript;
}

// A melody played note after note by FluidSynth on a General MIDI program, mono at the rate: (start s,
// length s, key) per note.
struct MelodyNote
{
    double start;
    double seconds;
    int32_t key;
};

std::vector<float> RenderMelody(const std::vector<MelodyNote>& melody, int32_t rate, int32_t program,
                                double seconds)
{
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", rate);
    fluid_settings_setnum(settings, "synth.gain", 0.6);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    std::vector<float> mono;
    if (fluid_synth_sfload(synth, kGeneralMidiFont.c_str(), 1) != FLUID_FAILED)
    {
        fluid_synth_program_change(synth, 0, program);
        const int64_t total = static_cast<int64_t>(seconds * rate);
        std::vector<float> left(static_cast<size_t>(total)), right(static_cast<size_t>(total));
        int64_t at = 0;
        auto renderTo = [&](int64_t frame)
        {
            frame = std::min(frame, total);
            if (frame <= at) return;
            fluid_synth_write_float(synth, static_cast<int>(frame - at), left.data() + at, 0, 1,
                                    right.data() + at, 0, 1);
            at = frame;
        };
        for (const MelodyNote& note : melody)
        {
            renderTo(static_cast<int64_t>(note.start * rate));
            fluid_synth_noteon(synth, 0, note.key, 100);
            renderTo(static_cast<int64_t>((note.start + note.seconds) * rate));
            fluid_synth_noteoff(synth, 0, note.key);
        }
        renderTo(total);
        mono.resize(static_cast<size_t>(total));
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = 0.5f * (left[i] + right[i]);
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return mono;
}

Transcript TranscribeAt(const std::vector<float>& samples, int32_t rate, VocalProcessor& processor)
{
    processor.Prepare(rate);
    processor.Process(rate, static_cast<int32_t>(samples.size()), samples.data());
    Transcript transcript;
    processor.TakeEvents(transcript.events);
    return transcript;
}

} // namespace

TEST(PitchNSDF, TheFftFormMatchesThePlainSum)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int32_t length : {64, 1024})
    {
        std::vector<float> frame(static_cast<size_t>(length));
        for (float& x : frame)
            x = value(random);
        std::vector<float> fast, plain;
        PitchNSDF detector(length);
        detector.ComputeNSDF(frame, fast);
        ComputeNSDFNaive(frame, plain);
        ASSERT_EQ(fast.size(), plain.size());
        for (size_t i = 0; i < fast.size(); ++i)
            ASSERT_NEAR(fast[i], plain[i], 2e-4) << length << " lag " << i;
        EXPECT_NEAR(fast[0], 1.0f, 1e-5);
    }
}

TEST(PitchNSDF, FindsThePitchOfTonesAndNoneInNoise)
{
    PitchNSDF detector(1024);
    for (double frequency : {98.0, 220.0, 443.0, 880.0})
    {
        const std::vector<float> tone = Render({{0.05, frequency, frequency, 0.5, 0.5}});
        EXPECT_NEAR(detector.Pitch(std::span<const float>(tone).first(1024), kRate), frequency,
                    frequency * 0.003);
    }
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> noise(1024);
    for (float& x : noise)
        x = value(random);
    EXPECT_EQ(detector.Pitch(noise, kRate), 0.0f);
    const std::vector<float> silence(1024, 0.0f);
    EXPECT_EQ(detector.Pitch(silence, kRate), 0.0f);
}

TEST(VocalProcessor, SilenceGivesNoEvents)
{
    EXPECT_TRUE(Transcribe(std::vector<float>(kRate, 0.0f)).events.empty());
}

TEST(VocalProcessor, ASteadyToneGivesOneNoteWithCentredBends)
{
    struct Case
    {
        const char* label;
        double frequency;
        int32_t note;
        int32_t bend;
    };
    const std::vector<Case> cases = {{"220 Hz", 220.0, 57, 8192},
                                     {"40 cents sharp of 440 Hz", 440.0 * std::pow(2.0, 0.4 / 12), 69,
                                      8192 + static_cast<int32_t>(0.4 / 12 * 8192)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const Transcript t = Transcribe(Render(
            {{0.2, 100, 100, 0, 0}, {1.0, c.frequency, c.frequency, 0.5, 0.5}, {0.5, 100, 100, 0, 0}}));
        const auto on = t.OfStatus(0x90);
        const auto off = t.OfStatus(0x80);
        ASSERT_EQ(on.size(), 1u);
        ASSERT_EQ(off.size(), 1u);
        EXPECT_EQ(on[0].data1, c.note);
        // The note starts at the onset, found within one level block and one analysis hop.
        EXPECT_GE(on[0].deltaFrames, static_cast<int32_t>(0.2 * kRate));
        EXPECT_LT(on[0].deltaFrames, static_cast<int32_t>(0.25 * kRate));
        EXPECT_GE(off[0].deltaFrames, static_cast<int32_t>(1.2 * kRate));
        EXPECT_LT(off[0].deltaFrames, static_cast<int32_t>(1.3 * kRate));
        const auto bends = t.OfStatus(0xE0);
        ASSERT_GT(bends.size(), 50u);
        // Away from the attack and the release, whose frames straddle silence.
        for (const MIDIOutputEvent& bend : bends)
        {
            if (bend.deltaFrames > on[0].deltaFrames + kRate / 10 &&
                bend.deltaFrames < off[0].deltaFrames - kRate / 10)
            {
                ASSERT_NEAR(Transcript::Bend(bend), c.bend, 12) << bend.deltaFrames;
            }
        }
        const auto expression = t.OfStatus(0xB0);
        ASSERT_FALSE(expression.empty());
        EXPECT_EQ(expression[0].data1, 11);
        EXPECT_EQ(expression[1].data1, 43);
    }
}

TEST(VocalProcessor, ASungLineGivesItsNotesAndBendsFollowTheGlide)
{
    // A3, a glide up to C4 held with a swell, a breath, then E4 with vibrato fading out.
    const Transcript t = Transcribe(Render({{0.2, 100, 100, 0, 0},
                                            {0.6, 220, 220, 0.3, 0.5},
                                            {0.25, 220, 261.63, 0.5, 0.5},
                                            {0.6, 261.63, 261.63, 0.5, 0.2},
                                            {0.3, 100, 100, 0, 0},
                                            {0.8, 329.63, 329.63, 0.5, 0.1, 30},
                                            {0.4, 100, 100, 0, 0}}));
    const auto on = t.OfStatus(0x90);
    ASSERT_EQ(on.size(), 2u);
    EXPECT_NEAR(on[0].data1, 57, 1);
    EXPECT_NEAR(on[1].data1, 64, 1);
    // Through the glide the bends rise from the A towards the C, three semitones up: 8192 + 3/12 of 8192.
    int32_t beforeGlide = 0, afterGlide = 0;
    for (const MIDIOutputEvent& bend : t.OfStatus(0xE0))
    {
        if (bend.deltaFrames < static_cast<int32_t>(0.75 * kRate)) beforeGlide = Transcript::Bend(bend);
        if (bend.deltaFrames < static_cast<int32_t>(1.4 * kRate)) afterGlide = Transcript::Bend(bend);
    }
    EXPECT_NEAR(beforeGlide, 8192 + (57 - on[0].data1) * 682, 80);
    EXPECT_NEAR(afterGlide, 8192 + (60 - on[0].data1) * 682, 80);
    // The vibrato of ±30 cents shows in the bends of the E.
    int32_t low = 16383, high = 0;
    for (const MIDIOutputEvent& bend : t.OfStatus(0xE0))
        if (bend.deltaFrames > on[1].deltaFrames + kRate / 5 &&
            bend.deltaFrames < on[1].deltaFrames + kRate / 2)
        {
            low = std::min(low, Transcript::Bend(bend));
            high = std::max(high, Transcript::Bend(bend));
        }
    EXPECT_GT(high - low, 250); // 60 cents is 410
    EXPECT_LT(high - low, 600);
}

TEST(VocalProcessor, AFirstPitchASemitoneHighIsCorrected)
{
    const Transcript t = Transcribe(Render({{0.2, 100, 100, 0, 0},
                                            {0.08, 233.08, 233.08, 0.5, 0.5},
                                            {0.6, 220, 220, 0.5, 0.5},
                                            {0.3, 100, 100, 0, 0}}));
    const auto on = t.OfStatus(0x90);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].data1, 57);
    const auto bends = t.OfStatus(0xE0);
    ASSERT_FALSE(bends.empty());
    // The bend written with the note-on for A# centred is now one semitone up from the A.
    EXPECT_NEAR(Transcript::Bend(bends[0]), 8192 + 682, 40);
}

TEST(VocalProcessor, ASecondAttackRestartsOnlyAfterTheMinimumDuration)
{
    struct Case
    {
        const char* label;
        double firstSeconds;
        size_t notes;
    };
    for (const Case& c : std::vector<Case>{{"after the minimum duration", 0.4, 2}, {"within it", 0.02, 1}})
    {
        SCOPED_TRACE(c.label);
        const Transcript t = Transcribe(Render({{0.2, 100, 100, 0, 0},
                                                {c.firstSeconds, 220, 220, 0.4, 0.4},
                                                {0.05, 220, 220, 0.1, 0.1},
                                                {0.4, 220, 220, 0.4, 0.4},
                                                {0.3, 100, 100, 0, 0}}));
        EXPECT_EQ(t.OfStatus(0x90).size(), c.notes);
        EXPECT_EQ(t.OfStatus(0x80).size(), c.notes);
    }
}

TEST(VocalProcessorSettings, TheVoSeChunkRoundTripsAndRefusesOtherTags)
{
    VocalProcessorSettings settings;
    settings.polyphonic = 0;
    settings.noteOnThreshold = -30.5f;
    settings.newNoteForFrequencyChange = 1;
    settings.lowestPitch = 40;
    settings.byteSettingA = 7;
    settings.volumeAnalyserLength = 25.0f;
    settings.targetTrack = 3;
    settings.rightChannel = 1;
    PBuffer buffer;
    settings.Flatten(&buffer);
    ASSERT_EQ(buffer.Length(), 57);
    const uint8_t* bytes = buffer.Data();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "eSoV");
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[22], 40);
    EXPECT_EQ(bytes[24], 7);
    EXPECT_EQ(bytes[27], 1);
    EXPECT_EQ(bytes[51], 3);
    EXPECT_EQ(bytes[56], 1);

    buffer.SetLength(0);
    VocalProcessorSettings read;
    ASSERT_EQ(read.Unflatten(&buffer), 0);
    EXPECT_EQ(read.polyphonic, 0);
    EXPECT_EQ(read.noteOnThreshold, -30.5f);
    EXPECT_EQ(read.newNoteForFrequencyChange, 1);
    EXPECT_EQ(read.volumeAnalyserLength, 25.0f);
    EXPECT_EQ(read.targetTrack, 3);
    EXPECT_EQ(read.rightChannel, 1);

    // A chunk cut after the pitches reads zeros for the rest.
    PBuffer shortChunk;
    shortChunk.AddBytes(bytes, 24);
    shortChunk.SetLength(0);
    VocalProcessorSettings cut;
    ASSERT_EQ(cut.Unflatten(&shortChunk), 0);
    EXPECT_EQ(cut.highestPitch, 81);
    EXPECT_EQ(cut.byteSettingA, 0);
    EXPECT_EQ(cut.targetTrack, 0);

    for (const auto& [offset, value] : std::vector<std::pair<int, uint8_t>>{{0, 'x'}, {4, 2}})
    {
        PBuffer wrong;
        wrong.AddBytes(bytes, 57);
        wrong.MutableData()[offset] = value;
        wrong.SetLength(0);
        EXPECT_EQ(VocalProcessorSettings().Unflatten(&wrong), -1);
    }
}

// A plain melody up to the top of the default range (A5), played by FluidSynth on a flute and on a clarinet
// at two rates: every note is found with its own pitch, and it starts within a level block or two of its
// onset, at either rate.
TEST(VocalProcessor, MelodyOnsetsAndPitchesAtEitherRate)
{
    const std::vector<MelodyNote> melody = {{0.3, 0.3, 69}, {0.9, 0.3, 72}, {1.5, 0.3, 74}, {2.1, 0.3, 76},
                                            {2.7, 0.3, 77}, {3.3, 0.3, 79}, {3.9, 0.3, 81}, {4.5, 0.3, 76}};
    for (const int32_t program : {73, 71})
        for (const int32_t rate : {44100, 22050})
        {
            SCOPED_TRACE("program " + std::to_string(program) + " at " + std::to_string(rate));
            const std::vector<float> audio = RenderMelody(melody, rate, program, 5.2);
            ASSERT_FALSE(audio.empty()) << "no General MIDI sound font at " << kGeneralMidiFont;
            VocalProcessor processor;
            processor.ApplySettings(VocalProcessorSettings());
            processor.SetOffline(true);
            const auto on = TranscribeAt(audio, rate, processor).OfStatus(0x90);
            ASSERT_EQ(on.size(), melody.size());
            double total = 0;
            for (size_t i = 0; i < melody.size(); ++i)
            {
                SCOPED_TRACE(i);
                EXPECT_EQ(on[i].data1, melody[i].key);
                const double late = on[i].deltaFrames / double(rate) - melody[i].start;
                EXPECT_GE(late, -0.005);
                EXPECT_LT(late, 0.039);
                total += late;
            }
            // Started where the attack rose, not where the voicing window filled (40 to 60 ms late at
            // 44.1 kHz, twice that at 22.05 kHz).
            EXPECT_LT(total / melody.size(), 0.025);
        }
}

// Every event says the sample it was produced at: never past the input read so far, and in order.
TEST(VocalProcessor, EventsCarryTheSampleTheyWereProducedAt)
{
    const std::vector<float> samples =
        Render({{0.2, 100, 100, 0, 0}, {0.6, 220, 220, 0.5, 0.5}, {0.3, 100, 100, 0, 0}});
    const Transcript t = Transcribe(samples);
    ASSERT_FALSE(t.events.empty());
    int32_t last = 0;
    for (const MIDIOutputEvent& e : t.events)
    {
        EXPECT_GE(e.noteOffset, last);
        EXPECT_LT(e.noteOffset, static_cast<int32_t>(samples.size()));
        last = e.noteOffset;
    }
    // The last event (the note-off) comes from the analysis frame that ends at the event's own sample.
    const auto offs = t.OfStatus(0x80);
    ASSERT_FALSE(offs.empty());
    const MIDIOutputEvent off = offs.back();
    EXPECT_EQ(off.noteOffset, off.deltaFrames);
}

// A processor prepared again transcribes a take exactly as a new one does, whatever the last take left: here
// a take cut off in the middle of a gliding note, still confirming its pitch and in its look-ahead.
TEST(VocalProcessor, APreparedProcessorForgetsTheLastTake)
{
    VocalProcessorSettings settings;
    settings.newNoteForFrequencyChange = 1;
    const std::vector<float> first = Render({{0.2, 100, 100, 0, 0}, {0.5, 440, 466, 0.5, 0.5}});
    const std::vector<float> second = Render(
        {{0.2, 100, 100, 0, 0}, {0.3, 233, 233, 0.5, 0.5}, {0.3, 262, 262, 0.5, 0.5}, {0.3, 100, 100, 0, 0}});
    VocalProcessor fresh;
    fresh.ApplySettings(settings);
    fresh.SetOffline(true);
    const Transcript expected = TranscribeAt(second, kRate, fresh);
    ASSERT_GE(expected.OfStatus(0x90).size(), 2u);

    VocalProcessor reused;
    reused.ApplySettings(settings);
    reused.SetOffline(true);
    for (const int32_t cut : {static_cast<int32_t>(0.45 * kRate), static_cast<int32_t>(0.22 * kRate)})
    {
        SCOPED_TRACE(cut);
        reused.Prepare(kRate);
        reused.Process(kRate, cut, first.data());
        std::vector<MIDIOutputEvent> dropped;
        reused.TakeEvents(dropped);
        const Transcript again = TranscribeAt(second, kRate, reused);
        ASSERT_EQ(again.events.size(), expected.events.size());
        for (size_t i = 0; i < again.events.size(); ++i)
        {
            EXPECT_EQ(again.events[i].deltaFrames, expected.events[i].deltaFrames) << i;
            EXPECT_EQ(again.events[i].noteOffset, expected.events[i].noteOffset) << i;
            EXPECT_EQ(again.events[i].status, expected.events[i].status) << i;
            EXPECT_EQ(again.events[i].data1, expected.events[i].data1) << i;
            EXPECT_EQ(again.events[i].data2, expected.events[i].data2) << i;
        }
    }
}
// The highest note of the range is found when it is sung a little sharp or with vibrato, as a voice sings
// it: its pitch rounds to that note. Refusing every pitch above the note's exact frequency kept the note
// before it instead.
TEST(VocalProcessor, TheTopNoteOfTheRangeIsFoundSharpOrWithVibrato)
{
    const double a5 = 880.0;
    const struct
    {
        const char* label;
        double hz;
        double vibratoCents;
    } rows[] = {
        {"in tune", a5, 0},
        {"15 cents sharp", a5 * std::pow(2.0, 15 / 1200.0), 0},
        {"40 cents sharp", a5 * std::pow(2.0, 40 / 1200.0), 0},
        {"vibrato of 30 cents", a5, 30},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.label);
        const std::vector<float> samples = Render({{0.2, 100, 100, 0, 0},
                                                   {0.4, 659.26, 659.26, 0.5, 0.5},
                                                   {0.2, 100, 100, 0, 0},
                                                   {0.5, row.hz, row.hz, 0.5, 0.5, row.vibratoCents},
                                                   {0.3, 100, 100, 0, 0}});
        const auto on = Transcribe(samples).OfStatus(0x90);
        ASSERT_EQ(on.size(), 2u);
        EXPECT_EQ(on[0].data1, 76);
        EXPECT_EQ(on[1].data1, 81);
    }
}

} // namespace vocal_processor_test

namespace vocal_processor_test
{
// Live input places each note at its onset's sample: a tone that starts at once begins its note within a
// sample or two of where it starts, wherever that falls in the level detector's 18 ms blocks, at each
// rate; the level block alone would put it up to a block late. And the note-on is known no later than the
// tracker's longest wait at the rate says (the level block, the analysis frame that finds it voiced and the
// 30 ms look-ahead), which the live notes' delay covers, and not much sooner at worst: the delay is not
// longer than it needs to be. Its end lies where the level is found silent: at most two level blocks and
// an analysis frame after the tone stopped.
TEST(VocalProcessor, LiveOnsetsLieAtTheToneStartWhereverItFallsInTheLevelBlocks)
{
    for (const int32_t rate : {48000, 44100, 22050, 96000})
        for (const double hz : {110.0, 440.0, 830.0})
        {
            int64_t longestWait = 0;
            int64_t latestKnown = 0;
            int64_t worstWithoutSample = 0;
            int64_t earliestEnd = rate;
            int64_t latestEnd = 0;
            for (int32_t start = 9000; start < 9000 + 900; start += 37)
            {
                SCOPED_TRACE(testing::Message() << rate << " Hz rate, " << hz << " Hz tone from " << start);
                std::vector<float> samples(static_cast<size_t>(start), 0.0f);
                for (int32_t i = 0; i < rate / 3; ++i)
                    samples.push_back(0.4f *
                                      static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate)));
                samples.resize(samples.size() + static_cast<size_t>(rate / 4), 0.0f);
                for (const bool atSample : {true, false})
                {
                    VocalProcessor processor;
                    processor.SetOnsetAtFirstSample(atSample);
                    const Transcript transcript = TranscribeAt(samples, rate, processor);
                    longestWait = processor.LongestOnsetWait();
                    const auto on = transcript.OfStatus(0x90);
                    ASSERT_EQ(on.size(), 1u);
                    const auto off = transcript.OfStatus(0x80);
                    ASSERT_EQ(off.size(), 1u);
                    const int64_t ended = off[0].deltaFrames - (start + rate / 3);
                    earliestEnd = std::min(earliestEnd, ended);
                    latestEnd = std::max(latestEnd, ended);
                    const int64_t late = on[0].deltaFrames - start;
                    if (atSample)
                    {
                        EXPECT_GE(late, 0);
                        EXPECT_LE(late, 2);
                        latestKnown = std::max<int64_t>(latestKnown, on[0].noteOffset - on[0].deltaFrames);
                    }
                    else
                        worstWithoutSample = std::max(worstWithoutSample, late);
                }
            }
            std::printf(
                "%d Hz rate, %.0f Hz: note-on known at most %lld frames after its onset (%lld at the "
                "longest); "
                "%lld frames late at worst at the block's end; note-off %lld to %lld frames after the "
                "tone\n",
                rate, hz, static_cast<long long>(latestKnown), static_cast<long long>(longestWait),
                static_cast<long long>(worstWithoutSample), static_cast<long long>(earliestEnd),
                static_cast<long long>(latestEnd));
            EXPECT_LE(latestKnown, longestWait);
            EXPECT_GE(latestKnown, longestWait - rate * 15 / 1000);
            // The note ends at the analysis frame after the first level block that is silent throughout.
            EXPECT_GE(earliestEnd, 0);
            EXPECT_LE(latestEnd, rate * 46 / 1000);
        }
}
} // namespace vocal_processor_test
