// Folders of single-note recordings built into ".snth" instruments: notes rendered by the fluidsynth program
// from the General MIDI sound font, and folders laid out to pin the naming, ordering and skipping rules.
#include "standalone/sampling/BuildInstrumentFromSamples.h"

#include "framework/PBuffer.h"
#include "standalone/sampling/LirraInstrument.h"
#include "standalone/sampling/MidiNotes.h"

#include "../../fileio/AudioTestFiles.h"
#include "../../support/RunProgram.h"
#include "../../support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{

const std::string kGeneralMidiFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A one-track MIDI file: program, then the note for one second (960 ticks at 480 per beat and 120 bpm).
std::string SingleNoteMidi(int program, int note)
{
    std::string track = {0, char(0xC0), char(program), 0, char(0x90), char(note), 100};
    track += {char(0x87), char(0x40), char(0x80), char(note), 0, 0, char(0xFF), 0x2F, 0};
    std::string file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, char(0xE0)};
    file += {'M', 'T', 'r', 'k', 0, 0, 0, char(track.size())};
    return file + track;
}

// Renders the notes of one General MIDI program into folder as "<note>_127.wav".
bool RenderNotes(const std::string& folder, int program, const std::vector<int>& notes)
{
    for (int note : notes)
    {
        const std::string midi = folder + "/" + std::to_string(note) + ".mid";
        {
            std::ofstream out(midi, std::ios::binary);
            out << SingleNoteMidi(program, note);
        }
        const std::string wav = folder + "/" + std::to_string(note) + "_127.wav";
        if (test_support::RunProgram({"fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.5", "-r",
                                      "44100", "-T", "wav", "-F", wav, kGeneralMidiFont, midi}) != 0)
            return false;
        std::filesystem::remove(midi);
    }
    return true;
}

// Half a second of a 16-bit mono sine at the note's pitch, written by libsndfile.
void WriteNote(const std::string& path, int note, double seconds = 0.5)
{
    std::vector<float> values =
        SineFrames(static_cast<int>(seconds * 44100), 1, 44100, MidiNoteToFrequency(note), 0.5);
    ASSERT_TRUE(WriteAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, values));
}

// The strongest partial within a semitone of the note's frequency, in multiples of it; 0 without one.
float FundamentalPartial(const PeakList& frame)
{
    const freq_ampl* best = nullptr;
    for (const freq_ampl& peak : frame.peaks)
        if (peak.freq > 0.944f && peak.freq < 1.059f && (best == nullptr || peak.ampl > best->ampl))
            best = &peak;
    return best != nullptr ? best->freq : 0.0f;
}

// The pitch of n samples from first on, found apart from the analysis under test: the frequency within
// 60 cents of nominal at which the Blackman-Harris-windowed samples correlate most with a complex tone,
// searched in 2-cent steps and then in 0.1-cent steps around the best.
double ReferenceFrequency(const std::vector<float>& samples, size_t first, size_t n, double nominal,
                          double rate)
{
    std::vector<double> windowed(n, 0.0);
    for (size_t i = 0; i < n && first + i < samples.size(); ++i)
    {
        const double x = 2 * std::numbers::pi * double(i) / double(n - 1);
        windowed[i] = samples[first + i] * (0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) -
                                            0.01168 * std::cos(3 * x));
    }
    auto power = [&](double cents)
    {
        const double step = 2 * std::numbers::pi * nominal * std::exp2(cents / 1200) / rate;
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i)
        {
            re += windowed[i] * std::cos(step * double(i));
            im += windowed[i] * std::sin(step * double(i));
        }
        return re * re + im * im;
    };
    auto search = [&](double from, double to, double step)
    {
        double best = from;
        double bestPower = -1;
        for (double cents = from; cents <= to + 1e-9; cents += step)
            if (const double p = power(cents); p > bestPower)
            {
                bestPower = p;
                best = cents;
            }
        return best;
    };
    const double coarse = search(-60, 60, 2);
    return nominal * std::exp2(search(coarse - 2, coarse + 2, 0.1) / 1200);
}

// Channel 0 of a WAV file, read by libsndfile.
std::vector<float> FirstChannel(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<float> frames(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> first;
    for (size_t i = 0; i < frames.size(); i += static_cast<size_t>(info.channels))
        first.push_back(frames[i]);
    return first;
}

// What the file holds of an instrument: everything but the levels and the phases after each first frame.
void ExpectSameContent(const LirraInstrument& built, const LirraInstrument& read)
{
    EXPECT_EQ(read.name, built.name);
    ASSERT_EQ(read.notes.CountItems(), built.notes.CountItems());
    for (int n = 0; n < built.notes.CountItems(); ++n)
    {
        const SampleNote& a = *built.notes.ItemAt(n);
        const SampleNote& b = *read.notes.ItemAt(n);
        EXPECT_EQ(std::tie(a.midi, a.velo, a.flags, a.releaseD, a.endD, a.loop_start, a.loop_end),
                  std::tie(b.midi, b.velo, b.flags, b.releaseD, b.endD, b.loop_start, b.loop_end));
        ASSERT_EQ(a.frames.CountItems(), b.frames.CountItems());
        for (int f = 0; f < a.frames.CountItems(); ++f)
        {
            const PeakList& x = *a.frames.ItemAt(f);
            const PeakList& y = *b.frames.ItemAt(f);
            EXPECT_EQ(x.time, y.time);
            ASSERT_EQ(x.peaks.CountItems(), y.peaks.CountItems());
            for (int p = 0; p < x.peaks.CountItems(); ++p)
            {
                const freq_ampl& u = x.peaks.begin()[p];
                const freq_ampl& v = y.peaks.begin()[p];
                EXPECT_EQ(u.freq, v.freq);
                EXPECT_EQ(u.ampl, v.ampl);
                EXPECT_EQ(v.phase, f == 0 ? u.phase : 0.0f);
                EXPECT_EQ(v.dB, 0.0f);
            }
        }
    }
}

std::vector<int> Midis(const LirraInstrument& instrument)
{
    std::vector<int> midis;
    for (const SampleNote* note : instrument.notes)
        midis.push_back(note->midi);
    return midis;
}

} // namespace

TEST(BuildInstrumentFromSamples, FluidSynthNotesGiveTheirFundamentalsAndAFileThatReadsBack)
{
    if (access("/usr/bin/fluidsynth", X_OK) != 0) GTEST_SKIP() << "the fluidsynth program is not installed";
    if (access(kGeneralMidiFont.c_str(), R_OK) != 0)
        GTEST_SKIP() << "the General MIDI sound font is not installed";
    ScratchFolder scratch;
    struct Instrument
    {
        const char* name;
        int program;
        std::vector<int> notes;
    };
    const Instrument instruments[] = {{"Piano", 0, {48, 60, 72}}, {"Flute", 73, {60, 72, 84}}};
    for (const Instrument& i : instruments)
    {
        SCOPED_TRACE(i.name);
        const std::string folder = scratch / i.name;
        std::filesystem::create_directory(folder);
        ASSERT_TRUE(RenderNotes(folder, i.program, i.notes));
        // Recordings of other velocities and other files lie beside them.
        std::filesystem::copy_file(folder + "/60_127.wav", folder + "/60_100.wav");
        WriteTextFile(folder + "/readme.txt", "notes of the General MIDI font");

        LirraInstrument instrument;
        ASSERT_EQ(BuildInstrumentFromSamples(instrument, folder.c_str(), 20,
                                             SamplingStrategy::k100msThen200ms, -60, -70),
                  0);
        EXPECT_EQ(instrument.name, i.name);
        EXPECT_EQ(Midis(instrument), i.notes);
        for (const SampleNote* note : instrument.notes)
        {
            SCOPED_TRACE(MidiNoteName(note->midi));
            EXPECT_EQ(note->velo, 127);
            ASSERT_GE(note->frames.CountItems(), 4);
            EXPECT_EQ(note->frames.ItemAt(1)->time, 0.1f);
            // The font's samples are not all in tune (its flute and its low piano stray up to 10 cents), so
            // each frame's fundamental is held to the pitch of the same stretch of the recording, found on
            // its own.
            const double nominal = MidiNoteToFrequency(note->midi);
            const std::vector<float> recording =
                FirstChannel(folder + "/" + std::to_string(note->midi) + "_127.wav");
            int compared = 0;
            for (const PeakList* frame : note->frames)
            {
                if (frame->time < 0.1f || frame->time > 0.7f) continue; // past the attack, before the release
                SCOPED_TRACE(frame->time);
                const float partial = FundamentalPartial(*frame);
                ASSERT_GT(partial, 0.0f);
                const double reference = ReferenceFrequency(
                    recording, static_cast<size_t>(std::lround(frame->time * 44100)), 8820, nominal, 44100);
                EXPECT_NEAR(1200 * std::log2(partial * nominal / reference), 0, 5);
                EXPECT_NEAR(1200 * std::log2(double(partial)), 0, 15); // and the note is the one named
                ++compared;
            }
            EXPECT_GE(compared, 3);
        }

        LirraInstrument back;
        ASSERT_EQ(back.ReadFile((folder + "/" + i.name + ".snth").c_str()), 0);
        ExpectSameContent(instrument, back);
        EXPECT_EQ(back.Summary(), instrument.Summary());
    }
}

TEST(BuildInstrumentFromSamples, FolderRules)
{
    struct Case
    {
        const char* label;
        std::vector<std::string> files; // "<name>" a 0.5 s note, "dir:<name>" a folder, "text:<name>" text
        std::vector<int> midis;
    };
    const std::vector<Case> cases = {
        {"other velocities and other files are skipped",
         {"60_127.wav", "60_100.wav", "64_127.wav", "readme.txt"},
         {60, 64}},
        {"notes are sorted whatever the listing", {"72_127.wav", "60_127.wav", "67_127.WAV"}, {60, 67, 72}},
        {"a leading 0 is octal, 0x hexadecimal", {"060_127.wav", "0x3C_127.wav"}, {48, 60}},
        {"hidden files, folders and broken recordings are skipped",
         {".62_127.wav", "dir:63_127.wav", "text:65_127.wav", "66_127.wav"},
         {66}},
        {"a name without a velocity is skipped", {"61.wav"}, {}},
        {"note numbers keep their low 8 bits", {"316_127.wav"}, {60}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ScratchFolder scratch;
        const std::string folder = scratch / "Set";
        std::filesystem::create_directory(folder);
        for (const std::string& file : c.files)
        {
            if (file.starts_with("dir:"))
                std::filesystem::create_directory(folder + "/" + file.substr(4));
            else if (file.starts_with("text:"))
                WriteTextFile(folder + "/" + file.substr(5), "not a recording");
            else
                WriteNote(folder + "/" + file, 60);
        }
        LirraInstrument instrument;
        ASSERT_EQ(BuildInstrumentFromSamples(instrument, folder.c_str(), 50, SamplingStrategy::kEvery100ms,
                                             -60, -60),
                  0);
        EXPECT_EQ(Midis(instrument), c.midis);
        LirraInstrument back;
        ASSERT_EQ(back.ReadFile((folder + "/Set.snth").c_str()), 0);
        EXPECT_EQ(Midis(back), c.midis);
    }
}

TEST(BuildInstrumentFromSamples, SameNotesKeepTheirListingOrderAndShortOnesStay)
{
    ScratchFolder scratch;
    const std::string folder = scratch / "Takes";
    std::filesystem::create_directory(folder);
    WriteNote(folder + "/60_127.wav", 60, 0.5);
    WriteNote(folder + "/60_127_b.wav", 60, 1.0);
    WriteNote(folder + "/62_127.wav", 62, 0.01); // shorter than one window: no frames, still a note
    std::vector<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("60_"))
            listed.push_back(entry.path().filename().string());
    ASSERT_EQ(listed.size(), 2u);

    LirraInstrument instrument;
    instrument.name = "old";
    ASSERT_EQ(
        BuildInstrumentFromSamples(instrument, folder.c_str(), 50, SamplingStrategy::kEvery100ms, -60, -60),
        0);
    ASSERT_EQ(Midis(instrument), (std::vector<int>{60, 60, 62}));
    // The longer take has more frames: the order of the two 60s is the order of the listing.
    const bool longFirst = listed[0] == "60_127_b.wav";
    const int first = instrument.notes.ItemAt(0)->frames.CountItems();
    const int second = instrument.notes.ItemAt(1)->frames.CountItems();
    EXPECT_EQ(first > second, longFirst);
    EXPECT_TRUE(instrument.notes.ItemAt(2)->frames.IsEmpty());
}

TEST(BuildInstrumentFromSamples, NamesAndFilesOfTheFolder)
{
    ScratchFolder scratch;
    const std::string folder = scratch / "Pads";
    std::filesystem::create_directory(folder);
    LirraInstrument instrument;
    // An empty folder still writes its file: the name and no notes.
    ASSERT_EQ(
        BuildInstrumentFromSamples(instrument, folder.c_str(), 20, SamplingStrategy::kEvery100ms, -60, -60),
        0);
    EXPECT_EQ(instrument.Summary(), "Pads: 0 notes,  0 breakpoints,  0 partials ");
    LirraInstrument back;
    ASSERT_EQ(back.ReadFile((folder + "/Pads.snth").c_str()), 0);
    EXPECT_EQ(back.name, "Pads");
    // A trailing separator leaves no name: the file is ".snth" in the folder.
    ASSERT_EQ(BuildInstrumentFromSamples(instrument, (folder + "/").c_str(), 20,
                                         SamplingStrategy::kEvery100ms, -60, -60),
              0);
    EXPECT_EQ(instrument.name, "");
    EXPECT_TRUE(std::filesystem::exists(folder + "/.snth"));
    // A folder that does not exist: no notes, and no file can be written.
    EXPECT_EQ(BuildInstrumentFromSamples(instrument, (scratch / "Missing").c_str(), 20,
                                         SamplingStrategy::kEvery100ms, -60, -60),
              -1);
    EXPECT_TRUE(instrument.notes.IsEmpty());
    EXPECT_EQ(instrument.name, "Missing");
}
