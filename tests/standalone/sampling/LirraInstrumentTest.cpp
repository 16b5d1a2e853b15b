// The ".snth" content laid out from its format description, the reader's answers to broken and lying
// contents, the lookups and the three reports.
#include "standalone/sampling/LirraInstrument.h"

#include "framework/PBuffer.h"
#include "standalone/sampling/MidiNotes.h"

#include "../../fileio/ChunkBytes.h"
#include "../../support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{

// Builds a note from one peak list per frame and appends it to the instrument. Frame times start
// at 0 and grow by step, so three frames at the default lie at about 0, 0.05 and 0.1 s. The
// velocity is fixed at 127. The returned pointer is the note in the list, so callers can fill in
// further fields afterwards; an empty outer list gives a note without frames.
SampleNote* AddNote(LirraInstrument& instrument, uint8_t midi, std::vector<std::vector<freq_ampl>> frames,
                    float step = 0.05f)
{
    auto* note = new SampleNote;
    note->midi = midi;
    note->velo = 127;
    float time = 0;
    for (const auto& peaks : frames)
    {
        auto* frame = new PeakList(time);
        for (const freq_ampl& p : peaks)
            frame->peaks.Add(p);
        note->frames.AddItem(frame);
        time += step;
    }
    instrument.notes.AddItem(note);
    return note;
}

// The fixture instrument: one note with a first frame of one partial and a second of two.
LirraInstrument Fixture()
{
    LirraInstrument instrument;
    instrument.name = "Ob";
    // Each peak is frequency, amplitude, level in dB and phase. The levels and the second frame's
    // phases are nonzero on purpose of the comparison: the format drops them, and reading back
    // must show 0 in their place.
    SampleNote* note = AddNote(
        instrument, 60, {{{1.0f, 0.5f, -6, 0.25f}}, {{1.0f, 0.25f, -12, 0.5f}, {2.0f, 0.125f, -18, 0.75f}}});
    note->flags = 2;
    note->releaseD = 1.5f;
    note->endD = 2.5f;
    // A negative start and an end above 255 show that both loop points are stored as signed 16-bit
    // numbers: −3 becomes 0xFFFD, and 300 would not fit one byte.
    note->loop_start = -3;
    note->loop_end = 300;
    return instrument;
}

// The same content, byte by byte from the format description.
ChunkBytes FixtureBytes()
{
    // Gives the bit pattern of a float as an integer, so that U32 can lay it down like any other
    // field; 1.0f becomes 0x3F800000.
    auto f = [](float v)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return bits;
    };
    ChunkBytes b(false);
    // The tag, the version 1 and the zero-ended name take bytes 0 to 7, and the note count bytes 8
    // to 11. The broken contents below are cut and patched at such offsets, so a change of layout
    // or name length here moves them all.
    b.Bytes({'h', 't', 'n', 'S', 1, 'O', 'b', 0}).U32(1);
    // The note starts at byte 12, and its frame count is at byte 27.
    b.Bytes({60, 127, 2}).U32(f(1.5f)).U32(f(2.5f)).U16(0xFFFD).U16(300).U32(2);
    // The first frame's time is at byte 31 and its peak count at byte 35. The single byte after
    // the count tells whether phases follow: 1 means 12 bytes per peak, 0 means 8.
    b.U32(f(0)).U32(1).Bytes({1}).U32(f(1)).U32(f(0.5f)).U32(f(0.25f)); // three numbers per peak
    b.U32(f(0.05f)).U32(2).Bytes({0}).U32(f(1)).U32(f(0.25f)).U32(f(2)).U32(f(0.125f)); // then two
    return b;
}

// Returns a copy of the bytes, because the buffer they were written to ends with this function.
std::vector<uint8_t> Written(const LirraInstrument& instrument)
{
    PBuffer out;
    instrument.Write(out);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Length());
}

// The buffer reads from the caller's vector, which has to outlive it; here it does, as the buffer
// is gone when the function returns.
int32_t ReadBytes(LirraInstrument& instrument, const std::vector<uint8_t>& bytes)
{
    PBuffer in = PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
    return instrument.Read(in);
}

} // namespace

TEST(LirraInstrument, ContentMatchesTheFormatAndReadsBack)
{
    const LirraInstrument instrument = Fixture();
    // Comparing with bytes laid out by hand catches a mistake that Write and Read share, which a
    // mere round trip would let through.
    EXPECT_EQ(Written(instrument), FixtureBytes().Data());
    PBuffer out;
    // Write reports success with 1, unlike Read, ReadFile and WriteFile, which use 0.
    EXPECT_EQ(instrument.Write(out), 1);

    LirraInstrument back;
    ASSERT_EQ(ReadBytes(back, FixtureBytes().Data()), 0);
    EXPECT_EQ(back.name, "Ob");
    ASSERT_EQ(back.notes.CountItems(), 1);
    const SampleNote& note = *back.notes.ItemAt(0);
    EXPECT_EQ(note.flags, 2);
    EXPECT_EQ(note.releaseD, 1.5f);
    EXPECT_EQ(note.loop_start, -3);
    EXPECT_EQ(note.loop_end, 300);
    // The indexing below needs both frames to be there.
    ASSERT_EQ(note.frames.CountItems(), 2);
    // Levels are not stored; phases only in the first frame.
    const freq_ampl first = note.frames.ItemAt(0)->peaks.begin()[0];
    EXPECT_EQ(first.phase, 0.25f);
    EXPECT_EQ(first.dB, 0.0f);
    EXPECT_EQ(note.frames.ItemAt(1)->peaks.begin()[1].phase, 0.0f);
    EXPECT_EQ(note.frames.ItemAt(1)->peaks.begin()[1].freq, 2.0f);
    // Although levels and later phases were lost in reading, writing again gives identical bytes,
    // since those values are not part of the content.
    EXPECT_EQ(Written(back), FixtureBytes().Data());

    // Through a compressed file and back.
    ScratchFolder folder;
    ASSERT_EQ(instrument.WriteFile((folder / "Ob.snth").c_str()), 0);
    const std::string stored = ReadTextFile(folder / "Ob.snth");
    EXPECT_EQ(stored.substr(0, 4), "0cne"); // the four-character constant 'enc0', little-endian
    LirraInstrument fromFile;
    ASSERT_EQ(fromFile.ReadFile((folder / "Ob.snth").c_str()), 0);
    EXPECT_EQ(Written(fromFile), FixtureBytes().Data());
}

TEST(LirraInstrument, BrokenAndLyingContents)
{
    const std::vector<uint8_t> good = FixtureBytes().Data();
    // Keeps the first n bytes. The whole content has 77, so leaving off 6 ends it at 71, two bytes
    // into the second peak's frequency, which starts at byte 69.
    auto cut = [&](size_t n)
    { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)); };
    // Overwrites bytes in place without changing the length, so at plus the number of new bytes
    // must stay within the content.
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes)
    {
        std::vector<uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    struct Case
    {
        const char* label;
        std::vector<uint8_t> bytes;
        int32_t result;
        // Left null for the rejected contents, where the loop's own comparison with the earlier
        // state is enough.
        std::function<void(const LirraInstrument&)> check;
    };
    const std::vector<Case> cases = {
        {"no data", {}, -1, nullptr},
        {"a first byte other than 0x68", patched(0, {0x69}), -1, nullptr},
        {"version 2", patched(4, {2}), -1, nullptr},
        {"the tag alone", cut(4), -1, nullptr},
        {"ends before the note count: the name stays, no notes", cut(8), 0,
         [](const LirraInstrument& i)
         {
             EXPECT_EQ(i.name, "Ob");
             EXPECT_TRUE(i.notes.IsEmpty());
         }},
        {"a name without its zero takes the rest",
         {'h', 't', 'n', 'S', 1, 'O', 'b'},
         0,
         [](const LirraInstrument& i) { EXPECT_EQ(i.name, "Ob"); }},
        {"cut inside the second frame: the missing fields read 0", cut(good.size() - 6), 0,
         [](const LirraInstrument& i)
         {
             ASSERT_EQ(i.notes.CountItems(), 1);
             const PeakList& frame = *i.notes.ItemAt(0)->frames.ItemAt(1);
             ASSERT_EQ(frame.peaks.CountItems(), 2);
             EXPECT_EQ(frame.peaks.begin()[0].ampl, 0.25f);
             EXPECT_EQ(frame.peaks.begin()[1].freq, 0.0f); // its 4 bytes were there only in part
             EXPECT_EQ(frame.peaks.begin()[1].ampl, 0.0f);
         }},
        {"a note count of 2^31 − 1 over nothing makes one empty note, not billions",
         {'h', 't', 'n', 'S', 1, 0, 0xFF, 0xFF, 0xFF, 0x7F},
         0,
         [](const LirraInstrument& i)
         {
             ASSERT_EQ(i.notes.CountItems(), 1);
             EXPECT_TRUE(i.notes.ItemAt(0)->frames.IsEmpty());
         }},
        {"a peak count of 2^31 − 1 is held to the data", patched(35, {0xFF, 0xFF, 0xFF, 0x7F}), 0,
         [](const LirraInstrument& i)
         {
             ASSERT_EQ(i.notes.CountItems(), 1);
             // After the patched count 38 bytes remain: the phase marker and 37 more, room for
             // three whole peaks of 12 bytes and a part of a fourth.
             EXPECT_LE(i.notes.ItemAt(0)->frames.ItemAt(0)->peaks.CountItems(), 4);
         }},
        {"a negative frame count is none", patched(27, {0xFF, 0xFF, 0xFF, 0xFF}), 0,
         [](const LirraInstrument& i) { EXPECT_TRUE(i.notes.ItemAt(0)->frames.IsEmpty()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Reading into a filled instrument shows both outcomes: a failure has to leave the old
        // note alone, and a success has to replace it, as the cases that expect no notes prove.
        LirraInstrument instrument = Fixture();
        // The test contents carry the fixture's own name, so without another one here an
        // overwritten name would go unnoticed.
        instrument.name = "Before";
        ASSERT_EQ(ReadBytes(instrument, c.bytes), c.result);
        if (c.result != 0)
        {
            EXPECT_EQ(instrument.name, "Before");
            EXPECT_EQ(instrument.notes.CountItems(), 1);
        }
        if (c.check) c.check(instrument);
    }

    // Files that are not compressed instruments.
    ScratchFolder folder;
    const std::string path = folder / "x.snth";
    // The last content needs its explicit length of 28, made of 4 tag bytes, two 4-byte numbers
    // and 16 letters; without it the string would end at the first zero byte. Its first number,
    // 0x3FFFFFFF, is 2^30 − 1.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"an empty file", ""},
        {"text", "just some words in a file"},
        {"the raw content, not compressed", std::string(good.begin(), good.end())},
        {"a block header that claims a gigabyte",
         std::string("enc0\xFF\xFF\xFF\x3F\x10\0\0\0abcdefghijklmnop", 28)},
    };
    for (const auto& [label, content] : files)
    {
        SCOPED_TRACE(label);
        WriteTextFile(path, content);
        LirraInstrument instrument = Fixture();
        EXPECT_EQ(instrument.ReadFile(path.c_str()), -1);
        EXPECT_EQ(instrument.name, "Ob");
    }
    LirraInstrument instrument;
    EXPECT_EQ(instrument.ReadFile((folder / "missing.snth").c_str()), -1);
    // A path that names a folder gives the same −1 as a missing file.
    EXPECT_EQ(instrument.ReadFile(folder.Path().c_str()), -1);
}

TEST(LirraInstrument, LookupsAndReports)
{
    LirraInstrument empty;
    empty.name = "Pads";
    EXPECT_EQ(empty.Summary(), "Pads: 0 notes,  0 breakpoints,  0 partials ");
    // Starting from −1 makes the check fail if the counters are left unset, as their sum would
    // then be −2.
    int frames = -1, peaks = -1;
    empty.CountFramesAndPeaks(frames, peaks);
    EXPECT_EQ(frames + peaks, 0);

    LirraInstrument flute;
    flute.name = "Flute";
    // The first note has 20 · 15 = 300 partials, the second 12 · 16 + 8 · 15 = 312. Together that
    // is the 612 of the summary, over 40 frames.
    const std::vector<freq_ampl> fifteen(15, freq_ampl{1, 1, 0, 0});
    const std::vector<freq_ampl> sixteen(16, freq_ampl{1, 1, 0, 0});
    AddNote(flute, 72, std::vector<std::vector<freq_ampl>>(20, fifteen));
    std::vector<std::vector<freq_ampl>> second(12, sixteen);
    second.insert(second.end(), 8, fifteen);
    AddNote(flute, 84, second);
    EXPECT_EQ(flute.Summary(), "Flute: 2 notes,  40 breakpoints,  612 partials ");
    flute.CountNoteFramesAndPeaks(84, frames, peaks);
    EXPECT_EQ(frames, 20);
    EXPECT_EQ(peaks, 312);
    // The counters still hold 20 and 312 from the call before, so a note that is not found has to
    // set them to 0, not leave them alone.
    flute.CountNoteFramesAndPeaks(60, frames, peaks);
    EXPECT_EQ(frames + peaks, 0);
    // Comparing pointers shows that the lookup returns the list's own note and not a copy.
    EXPECT_EQ(flute.FindNote(84), flute.notes.ItemAt(1));
    EXPECT_EQ(flute.FindNote(85), nullptr);

    LirraInstrument small = Fixture();
    // A note without frames has no last frame to take a duration from: both reports have to print
    // 0.000 and an empty breakpoint line for it.
    AddNote(small, 61, {});
    // The duration is the time of the last frame, 0.050 s, and allpeaks adds up the frames, 1 + 2
    // = 3.
    EXPECT_EQ(small.Report(),
              "LirraInstrument 'Ob': 2 notes\n"
              "note[0]: midi=60 (C4)  velo=127  allpeaks=3  duration=0.050 sec | flags=2  releaseD=1.5000  "
              "endD=2.5000  loop_start=-3, loop_end=300  breakpoints=2\n"
              "      0.000s: 1 peaks  0.050s: 2 peaks  \n"
              "note[1]: midi=61 (C#4)  velo=127  allpeaks=0  duration=0.000 sec | flags=0  releaseD=0.0000  "
              "endD=0.0000  loop_start=0, loop_end=0  breakpoints=0\n"
              "      \n");
    // Here each frame ends its own line and carries no peak count, and the indent stands before
    // the first frame alone.
    EXPECT_EQ(small.TimeReport(),
              "LirraInstrument 'Ob': 2 notes\n"
              "note[0]: midi=60 (C4)  velo=127  allpeaks=3  duration=0.050 sec | flags=2  releaseD=1.5000  "
              "endD=2.5000  loop_start=-3, loop_end=300  breakpoints=2\n"
              "      0.000 sec: \n0.050 sec: \n\n"
              "note[1]: midi=61 (C#4)  velo=127  allpeaks=0  duration=0.000 sec | flags=0  releaseD=0.0000  "
              "endD=0.0000  loop_start=0, loop_end=0  breakpoints=0\n"
              "      \n");
}

TEST(LirraInstrument, NoteNamesAndFrequencies)
{
    // Octaves change at C and note 0 lies in octave −1: 69 / 12 = 5 gives octave 4, and the
    // remainder 9 gives A. Frequencies follow 440 · 2^((note − 69) / 12), so note 81 is exactly
    // twice note 69.
    const struct
    {
        int note;
        const char* name;
        float frequency;
    } cases[] = {{60, "C4", 261.6256f},  {69, "A4", 440.0f}, {0, "C-1", 8.175799f},
                 {127, "G9", 12543.85f}, {81, "A5", 880.0f}, {70, "A#4", 466.1638f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.note);
        EXPECT_STREQ(MidiNoteName(c.note), c.name);
        // The tolerance grows with the pitch, about 0.0044 Hz at 440 Hz and 0.125 Hz at note 127,
        // because the precision of a float is relative too.
        EXPECT_NEAR(MidiNoteToFrequency(c.note), c.frequency, c.frequency * 1e-5);
    }
}
