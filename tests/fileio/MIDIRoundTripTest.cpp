// Every note of a MIDI file arrives in the composition and leaves it again: small files written by
// python3-mido, imported by every path, compared with what mido reads, exported and read back by mido.
#include "tests/fileio/MIDIRoundTrip.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace midi_round_trip_test
{

namespace
{
using namespace midi_round_trip;

// Writes one file per row into the folder given (after kMidoFileWriter).
constexpr const char* kRowsScript = R"(
def note(at, length, key, vel=100, ch=0, running=False):
    end = Message('note_on', note=key, velocity=0, channel=ch) if running else \
          Message('note_off', note=key, velocity=64, channel=ch)
    return [(at, Message('note_on', note=key, velocity=vel, channel=ch)), (at + length, end)]

def melody(bars, tpb=480, ch=0, base=60, running=False, beats=4):
    events = []
    for i in range(bars * beats):
        events += note(i * tpb, tpb * 3 // 4, base + (i * 5) % 12, 40 + (i * 7) % 80, ch, running)
    return events

def meta(kind, at=0, **kw):
    return (at, MetaMessage(kind, **kw))

def conductor(*extra):
    return [meta('set_tempo', tempo=500000), *extra]

for bars in (16, 17, 33):
    save('bars%d' % bars, [melody(bars)])

save('four_tracks', [conductor(meta('time_signature', numerator=4, denominator=4)),
                     [meta('track_name', name='Piano')] + melody(5, ch=0),
                     [meta('track_name', name='Bass')] + melody(9, ch=1, base=36),
                     [meta('track_name', name='Strings')] + melody(17, ch=2, base=55),
                     [meta('track_name', name='Lead')] + melody(23, ch=3, base=72)])

bar3 = 2 * 4 * 480
three_four = melody(20, beats=3)
shifted = [(at + bar3, m) for at, m in three_four]
save('signature_change_at_bar3', [conductor(meta('time_signature', numerator=4, denominator=4),
                                            meta('time_signature', at=bar3, numerator=3, denominator=4)),
                                  melody(2) + shifted])
save('signature_only_at_bar3', [conductor(meta('time_signature', at=bar3, numerator=3, denominator=4)),
                                melody(2) + shifted])

# At 256 ticks a quarter file ticks are model ticks: a line of four bars is 4096 ticks, a part 16384.
for before in (24, 12, 1):
    events = melody(20, tpb=256)
    for cut in (4096, 8192, 16384):
        events += note(cut - before, 200, 84, 90)
    save('note_%d_before_a_cut' % before, [events], tpb=256)

save('same_pitch_same_tick', [[(0, Message('note_on', note=60, velocity=70)),
                               (0, Message('note_on', note=60, velocity=90)),
                               (0, Message('note_off', note=60)),
                               (480, Message('note_off', note=60))] + note(960, 480, 64)])
# An accent and a held note over a longer one, all on one tick; a later note of the pitch cuts the longest.
save('three_of_one_pitch_on_one_tick', [[(0, Message('note_on', note=60, velocity=30)),
                                         (0, Message('note_on', note=60, velocity=60)),
                                         (0, Message('note_on', note=60, velocity=90)),
                                         (120, Message('note_off', note=60)),
                                         (480, Message('note_off', note=60)),
                                         (1200, Message('note_off', note=60))] + note(960, 240, 60, 100)])
# The same note twice in one chunk: at one velocity, at two, and on two channels.
save('identical_notes_on_one_tick', [[(0, Message('note_on', note=60, velocity=90)),
                                      (0, Message('note_on', note=60, velocity=90)),
                                      (480, Message('note_off', note=60)),
                                      (480, Message('note_off', note=60)),
                                      (960, Message('note_on', note=64, velocity=70)),
                                      (960, Message('note_on', note=64, velocity=110)),
                                      (1440, Message('note_off', note=64)),
                                      (1440, Message('note_off', note=64))] + note(1920, 480, 67)])
save('identical_notes_on_two_channels', [conductor(), note(0, 480, 60, 80, 0) + note(0, 480, 60, 80, 1) +
                                         note(960, 240, 62, 50, 0) + note(960, 240, 62, 100, 1)])
save('overlapping_same_pitch', [[(0, Message('note_on', note=60, velocity=80)),
                                 (240, Message('note_on', note=60, velocity=90)),
                                 (480, Message('note_off', note=60)),
                                 (960, Message('note_off', note=60)),
                                 (960, Message('note_on', note=62, velocity=50)),
                                 (1200, Message('note_on', note=62, velocity=60)),
                                 (1200, Message('note_off', note=62)),
                                 (1920, Message('note_off', note=62))]])

levels = list(range(1, 25)) + list(range(104, 128))
save('velocities48', [sum((note(i * 240, 200, 60 + i % 12, v) for i, v in enumerate(levels)), [])])

save('alternating_channels', [conductor(), sum((note(i * 480, 400, 60 + i, 80, i % 2) for i in range(16)), [])])

save('format0', [conductor(meta('time_signature', numerator=4, denominator=4)) + melody(6, ch=0) +
                 melody(6, ch=1, base=40) + sum((note(i * 240, 60, 36 + i % 3, 100, 9) for i in range(48)), [])],
     kind=0)
save('format1', [conductor(meta('time_signature', numerator=4, denominator=4)),
                 [meta('track_name', name='Melody')] + melody(6),
                 [meta('track_name', name='Drums')] + sum((note(i * 240, 60, 36 + i % 3, 100, 9)
                                                          for i in range(48)), [])])
save('running_status', [melody(6, running=True)])
)";

// These names tie the script to the test: each one plus ".mid" is a file that a save() call has to
// write, loop names included, so 'note_%d_before_a_cut' appears here as 24, 12 and 1. A file that
// is saved but not listed here is never imported, so a new row needs both entries. The order
// matters only in that index r stands for the same row in kRows, files and read.
const std::vector<std::string> kRows = {
    "bars16",
    "bars17",
    "bars33",
    "four_tracks",
    "signature_change_at_bar3",
    "signature_only_at_bar3",
    "note_24_before_a_cut",
    "note_12_before_a_cut",
    "note_1_before_a_cut",
    "same_pitch_same_tick",
    "three_of_one_pitch_on_one_tick",
    "identical_notes_on_one_tick",
    "identical_notes_on_two_channels",
    "overlapping_same_pitch",
    "velocities48",
    "alternating_channels",
    "format0",
    "format1",
    "running_status",
};

// Chord and scale detection run on the program's default libraries.
struct TheoryLibraries
{
    // The outcome goes into a flag because a fatal GoogleTest assertion can't be used in a
    // constructor. The test asserts the flag before it imports anything.
    TheoryLibraries()
    {
        // LoadListFile answers 0 for success, so both comparisons must hold. The && leaves the
        // chords untried when the scales have failed.
        loaded =
            scales.LoadListFile(nullptr, DefaultDataFile("Scales/DefaultScales.vqSCAL").c_str(), 0) == 0 &&
            chords.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0) == 0;
    }
    ScaleDB scales;
    ChordDB chords;
    bool loaded = false;
};

// Works in two passes. The first imports each row by each path, checks the notes, saves, reopens
// and exports. The second hands all exported files to mido in one call and compares them with what
// was noted in the first pass. A fatal assertion ends the whole test, while an EXPECT lets the
// remaining rows and paths still report.
TEST(MIDIRoundTrip, EveryNoteArrivesByEveryPathAndIsExportedAgain)
{
    REQUIRE_MIDO_FOR_EXPORT();
    const TrackExpression expression;
    // Locals are destroyed in reverse order, so the libraries outlive every song made further
    // down.
    TheoryLibraries libraries;
    ASSERT_TRUE(libraries.loaded);
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // The writer text must come first: the rows call save, Message and MetaMessage without
    // defining them.
    WriteTextFile(scratch / "rows.py", std::string(kMidoFileWriter) + kRowsScript);
    const std::string written = RunPython(scratch / "rows.py", {scratch.Path()});
    // The rows print nothing themselves, so any text that comes back is treated as a failure of
    // the script, before the files are looked for.
    ASSERT_EQ(written, "");

    std::vector<std::string> files;
    for (const std::string& row : kRows)
        files.push_back(scratch / (row + ".mid"));
    const std::vector<FileNotes> read = ReadWithMido(files, scratch.Path());

    // Keeps what the second pass needs from a song, since the song itself is gone at the end of
    // its loop turn.
    struct Exported
    {
        std::string label;
        std::string path;
        Notes song;
        int64_t end; // of the song
    };
    std::vector<Exported> exports;
    for (size_t r = 0; r < kRows.size(); ++r)
    {
        ASSERT_TRUE(read[r].read) << kRows[r];
        // Worked out once per row from mido's reading and not from the importer, so that all paths
        // are held to the same independent list.
        const Notes expected = ExpectedNotes(read[r]);
        // With an empty list an import that lost everything would still compare equal.
        ASSERT_FALSE(expected.empty()) << kRows[r];
        for (ImportPath path : kImportPaths)
        {
            const std::string label = kRows[r] + " (" + PathName(path) + ")";
            std::string error;
            std::unique_ptr<Song> song = ImportBy(path, files[r], error);
            ASSERT_NE(song, nullptr) << label << ": " << error;
            const Notes got = SongNotes(*song);
            // Not fatal, so that a path with wrong notes still goes through saving and export and
            // the other paths are still tried.
            EXPECT_TRUE(got == expected) << label << ": " << Difference(expected, got);
            // Saved as a composition and opened again, the song still holds them; the export is made from
            // the opened song.
            const std::string saved = scratch / ("saved-" + std::to_string(exports.size()) + ".vqCOMP");
            // The number in the file name is the count of exports so far. It is unique because a
            // turn of the loop either ends with one push_back or leaves the test: the first row
            // takes 0 by its first path, 1 by its second, and so on.
            ASSERT_EQ(song->Save(saved.c_str()), 0) << label << ": " << song->fileError.String();
            // A fresh object, so the notes found in it can only come from the saved file and not
            // from the imported song.
            Song opened;
            ASSERT_EQ(opened.Load(saved.c_str()), 0) << label << ": " << opened.fileError.String();
            const Notes reopened = SongNotes(opened);
            // Measured against mido's list again and not against got, so a fault in saving can't
            // hide behind one in importing.
            EXPECT_TRUE(reopened == expected)
                << label << " saved and opened: " << Difference(expected, reopened);
            const std::string out = scratch / ("out-" + std::to_string(exports.size()) + ".mid");
            ASSERT_EQ(opened.ExportMIDI(out.c_str(), 0, 0, false), 0) << label;
            // Stores the reopened notes as the reference for the export, not the expected ones. If
            // the import lost a note, the export is still judged by what the song really held, and
            // the two faults are reported apart.
            exports.push_back({label, out, reopened, SongEnd(opened)});
        }
    }

    std::vector<std::string> paths;
    for (const Exported& e : exports)
        paths.push_back(e.path);
    // The paths were gathered in the order of exports, so back[i] belongs to exports[i].
    const std::vector<FileNotes> back = ReadWithMido(paths, scratch.Path());
    for (size_t i = 0; i < exports.size(); ++i)
    {
        ASSERT_TRUE(back[i].read) << exports[i].label;
        // Exports have 96 ticks a quarter against the model's 256, so 8 model ticks become 3 file
        // ticks.
        EXPECT_EQ(back[i].division, 96);
        // The export is coarser than the song, so the song's notes are brought to its resolution
        // before comparing. A note one model tick before the cut at 4096 starts at 4095, which is
        // 1535.625 file ticks and can't be written exactly. The song's end goes in as well as its
        // notes.
        const Notes want = AtExportResolution(exports[i].song, exports[i].end);
        const Notes got = NotesAsWritten(back[i]);
        EXPECT_TRUE(got == want) << exports[i].label << " exported: " << Difference(want, got);
    }
}
} // namespace
} // namespace midi_round_trip_test
