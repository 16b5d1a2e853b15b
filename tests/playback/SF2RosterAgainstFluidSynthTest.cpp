// The roster and its queue against FluidSynth's own file renderer: the same notes, once as a MIDI file
// rendered by the fluidsynth program and once queued into the roster, must start on the same frames and keep
// the same loudness over time.
#include "playback/SF2Roster.h"

#include "tests/playback/SynthTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace sf2_roster_against_fluid_synth_test
{

namespace
{
using test_support::RunProgram;

struct Note
{
    int32_t tick; // 1 ms each: 480 ticks a quarter at 480,000 µs a quarter
    uint8_t channel;
    uint8_t key;
    uint8_t velocity;
    int32_t length;
};

struct ChannelProgram
{
    uint8_t channel;
    uint8_t program;
    int32_t bank;
};

constexpr ChannelProgram kPrograms[] = {{0, 0, 0}, {1, 48, 0}, {2, 33, 0}, {3, 73, 0}, {9, 0, 128}};
// Ticks are multiples of 4 ms, so every onset falls on a 64-frame step at 48 kHz in both renderers.
constexpr Note kNotes[] = {
    {0, 0, 60, 100, 400},    {0, 2, 36, 110, 900},    {200, 9, 36, 120, 100},  {400, 0, 64, 90, 400},
    {400, 9, 42, 90, 100},   {600, 9, 38, 110, 100},  {800, 1, 67, 80, 1200},  {800, 0, 67, 100, 400},
    {1000, 3, 79, 100, 600}, {1200, 9, 36, 120, 100}, {1600, 2, 43, 110, 800}, {1600, 0, 72, 70, 400},
};
constexpr int32_t kRate = 48000;
constexpr int32_t kFrames = kRate * 3;

void PutVarLen(std::string& out, uint32_t value)
{
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = value & 0x7F;
    while ((value >>= 7) != 0)
        bytes[n++] = static_cast<uint8_t>(0x80 | (value & 0x7F));
    while (n > 0)
        out.push_back(static_cast<char>(bytes[--n]));
}

// A format 0 Standard MIDI File of the notes, written from the file format's description.
std::string MidiFile()
{
    struct Event
    {
        int32_t tick;
        int order;
        std::string bytes;
    };
    std::vector<Event> events;
    events.push_back({0, 0, std::string("\xFF\x51\x03\x07\x53\x00", 6)}); // 480,000 µs a quarter
    for (const ChannelProgram& p : kPrograms)
        if (p.channel != 9)
            events.push_back(
                {0, 1, std::string{static_cast<char>(0xC0 | p.channel), static_cast<char>(p.program)}});
    for (const Note& n : kNotes)
    {
        events.push_back({n.tick, 3,
                          std::string{static_cast<char>(0x90 | n.channel), static_cast<char>(n.key),
                                      static_cast<char>(n.velocity)}});
        events.push_back({n.tick + n.length, 2,
                          std::string{static_cast<char>(0x80 | n.channel), static_cast<char>(n.key), 0}});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b)
                     { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
    std::string track;
    int32_t last = 0;
    for (const Event& e : events)
    {
        PutVarLen(track, static_cast<uint32_t>(e.tick - last));
        last = e.tick;
        track += e.bytes;
    }
    track += std::string("\x00\xFF\x2F\x00", 4);
    std::string file("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14); // format 0, one track, 480 ticks a quarter
    file += "MTrk";
    const uint32_t size = static_cast<uint32_t>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<char>((size >> shift) & 0xFF));
    return file + track;
}

// The float samples of a WAV file's "data" chunk (two channels, format 3), read chunk by chunk.
bool ReadFloatWav(const std::string& path, SynthOutput& audio)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    auto u32 = [&](size_t at)
    {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    bool isFloatStereo = false;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint32_t size = u32(at + 4);
        if (at + 8 + size > bytes.size()) return false;
        if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16)
        {
            uint16_t format, channels;
            std::memcpy(&format, bytes.data() + at + 8, 2);
            std::memcpy(&channels, bytes.data() + at + 10, 2);
            isFloatStereo = format == 3 && channels == 2;
        }
        if (bytes.compare(at, 4, "data") == 0)
        {
            if (!isFloatStereo) return false;
            const size_t frames = size / 8;
            audio.left.resize(frames);
            audio.right.resize(frames);
            for (size_t i = 0; i < frames; ++i)
            {
                std::memcpy(&audio.left[i], bytes.data() + at + 8 + i * 8, 4);
                std::memcpy(&audio.right[i], bytes.data() + at + 12 + i * 8, 4);
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

double Rms(const SynthOutput& audio, size_t from, size_t length)
{
    double sum = 0.0;
    for (size_t i = from; i < from + length && i < audio.left.size(); ++i)
        sum += audio.left[i] * audio.left[i] + audio.right[i] * audio.right[i];
    return std::sqrt(sum / (2.0 * length));
}

TEST(SF2RosterAgainstFluidSynth, OnsetsAndEnvelopesMatchTheFileRenderer)
{
    if (access("/usr/bin/fluidsynth", X_OK) != 0) GTEST_SKIP() << "the fluidsynth program is not installed";
    ScratchFolder folder;
    const std::string midi = folder / "notes.mid";
    const std::string wav = folder / "reference.wav";
    {
        std::ofstream out(midi, std::ios::binary);
        out << MidiFile();
    }
    ASSERT_EQ(RunProgram({"fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.5", "-r", "48000", "-O",
                          "float", "-T", "wav", "-F", wav, kGeneralMidiFont, midi}),
              0);
    SynthOutput reference;
    ASSERT_TRUE(ReadFloatWav(wav, reference));
    ASSERT_GT(reference.left.size(), static_cast<size_t>(kRate * 2));

    SF2Roster roster(0.5f, false, false, nullptr, kRate);
    const int32_t font = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0);
    for (const ChannelProgram& p : kPrograms)
        roster.SetChannelProgram(font, p.program, p.bank, p.channel);
    for (const Note& n : kNotes)
    {
        roster.QueueEvent(int64_t{n.tick} * kRate / 1000, 0x90, n.channel, n.key, n.velocity);
        roster.QueueEvent(int64_t{n.tick + n.length} * kRate / 1000, 0x80, n.channel, n.key, 0);
    }
    const SynthOutput ours = RenderFrames(roster, kFrames, 480);

    // Onsets: where each renderer first sounds after the note's time. FluidSynth's file player hands the
    // synthesiser each event at the step after the one its time falls on, so its onsets trail by one constant
    // 64-frame step; apart from that they agree within 1 ms.
    const int32_t milli = kRate / 1000;
    std::vector<int64_t> lags;
    for (const Note& n : kNotes)
    {
        if (n.tick == 0) continue;
        const size_t from = static_cast<size_t>(n.tick * milli - 2 * milli);
        // Only onsets that rise well above what still sounds are told apart from the tails.
        const float level = std::max(PeakOf(ours.left, from, from + 2 * milli), 1e-4f) * 4.0f;
        const int64_t heardOurs = FirstOnset(ours, from, level);
        const int64_t heardTheirs = FirstOnset(reference, from, level);
        if (heardOurs < 0 || heardTheirs < 0) continue;
        EXPECT_GE(heardOurs, n.tick * milli) << "note at " << n.tick << " ms";
        lags.push_back(heardTheirs - heardOurs);
    }
    ASSERT_GE(lags.size(), 3u);
    std::vector<int64_t> sorted = lags;
    std::sort(sorted.begin(), sorted.end());
    const int64_t lag = sorted[sorted.size() / 2];
    EXPECT_TRUE(lag == 0 || lag == SF2Roster::kStepFrames) << "lag " << lag;
    for (int64_t each : lags)
        EXPECT_NEAR(static_cast<double>(each), static_cast<double>(lag), milli);

    SynthOutput aligned;
    aligned.left.assign(reference.left.begin() + std::min<int64_t>(lag, reference.left.size()),
                        reference.left.end());
    aligned.right.assign(reference.right.begin() + std::min<int64_t>(lag, reference.right.size()),
                         reference.right.end());

    // Loudness in 10 ms windows, where the reference is audible: within 1 dB.
    const size_t window = static_cast<size_t>(10 * milli);
    int compared = 0;
    for (size_t at = 0; at + window <= static_cast<size_t>(kFrames) && at + window <= aligned.left.size();
         at += window)
    {
        const double theirs = Rms(aligned, at, window);
        if (theirs < 1e-3) continue;
        const double db = 20.0 * std::log10(std::max(Rms(ours, at, window), 1e-9) / theirs);
        EXPECT_LT(std::fabs(db), 1.0) << "window at " << at / milli << " ms";
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

} // namespace
} // namespace sf2_roster_against_fluid_synth_test
