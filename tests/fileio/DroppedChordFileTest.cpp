// The chords of a file dropped from another program: for the master track every slot of a MIDI file's
// import in the file's time, with the key the import found them in; for a chord box the chords alone.
#include "fileio/DroppedChordFile.h"
#include "tests/fileio/MIDIEventBuilder.h"
#include "tests/fileio/SMFTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace dropped_chord_file_test
{
namespace
{
using midi_event_builder::TrackBytes;
// A chord as the tests compare it: start, length, root.
using chord_read = std::tuple<int32_t, int32_t, int>;

std::vector<chord_read> ChordsOf(const ChordProgression& chords)
{
    std::vector<chord_read> read;
    for (const BasicChord* chord : chords.chords)
        read.emplace_back(chord->start, chord->length, chord->root % 12);
    return read;
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class DroppedChordFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(scales.LoadListFile(nullptr, DefaultDataFile("Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
        ASSERT_EQ(library.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0),
                  0);
    }
    // A format-1 file at 256 ticks a quarter (file ticks are model ticks).
    std::string MIDIFile(const char* name, TrackBytes track)
    {
        const std::vector<uint8_t> bytes = SMFImage(1, 256, {track.Build()});
        const std::string path = scratch / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    ScaleDB scales;
    ChordDB library;
    ScratchFolder scratch;
};
} // namespace

// The master track lays a file's chords out by their lengths and names them in the file's own key, so the
// read keeps both; a score's symbols bring no key.
TEST_F(DroppedChordFile, AMIDIFilesChordsKeepTheirTimesAndTheKeyTheImportFound)
{
    TrackBytes bars;
    bars.Chord(0, 2048, {55, 59, 62});
    bars.Chord(2048, 1024, {50, 54, 57});
    bars.Chord(3072, 1024, {52, 55, 59});
    const std::string midi = MIDIFile("g major.mid", bars);
    dropped_chords read;
    PString error;
    ASSERT_TRUE(ReadDroppedChords(midi.c_str(), read, error)) << error.String();
    EXPECT_EQ(read.kind, dropped_chord_file::midi);
    const std::vector<chord_read> expected{{0, 2048, 7}, {2048, 1024, 2}, {3072, 1024, 4}};
    EXPECT_EQ(ChordsOf(read.chords), expected);
    ASSERT_TRUE(read.scale.has_value());
    EXPECT_EQ(read.scale->GetName(), "G Major");

    ChordProgression box;
    ASSERT_TRUE(ReadDroppedChordFile(midi.c_str(), &box, error));
    EXPECT_EQ(ChordsOf(box), expected) << "a box is given the same chords";

    const std::string score = scratch / "symbols.musicxml";
    WriteFile(score, "<?xml version=\"1.0\"?>\n<score-partwise><part id=\"P1\"><measure number=\"1\">"
                     "<attributes><divisions>1</divisions></attributes>"
                     "<harmony><root><root-step>D</root-step></root><kind>minor</kind></harmony>"
                     "<note><duration>4</duration></note></measure></part></score-partwise>");
    ASSERT_TRUE(ReadDroppedChords(score.c_str(), read, error)) << error.String();
    EXPECT_EQ(read.kind, dropped_chord_file::musicxml);
    EXPECT_EQ(ChordsOf(read.chords), (std::vector<chord_read>{{0, 1024, 2}})) << "the MIDI file's are gone";
    EXPECT_FALSE(read.scale.has_value());
}

// Each drop target refuses in its own words; a file of another kind says so, for the target to pass it on.
TEST_F(DroppedChordFile, ARefusedFileSaysWhyAndLeavesNothing)
{
    TrackBytes drums;
    for (int beat = 0; beat < 8; ++beat)
        drums.Note(static_cast<uint32_t>(beat * 256), 128, 36, 9);
    const std::string drumsOnly = MIDIFile("drums.mid", drums);
    const std::string folder = scratch / "folder.mid";
    std::filesystem::create_directory(folder);
    const std::string text = scratch / "notes.txt";
    WriteFile(text, "not a score");
    const struct
    {
        const char* label;
        std::string path;
        dropped_chord_file kind;
        const char* reason;
    } files[] = {
        {"drums alone", drumsOnly, dropped_chord_file::midi,
         "The file holds no chords: nothing was changed."},
        {"a directory", folder, dropped_chord_file::refused, "Not here."},
        {"a text file", text, dropped_chord_file::other, "The file is neither a MIDI nor a MusicXML file."},
    };
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.label);
        dropped_chords read;
        read.chords.InsertChord(BasicChord("C"), -1);
        PString error;
        EXPECT_FALSE(ReadDroppedChords(file.path.c_str(), read, error, "Not here."));
        EXPECT_EQ(read.kind, file.kind);
        EXPECT_EQ(error, file.reason);
        EXPECT_EQ(read.chords.CountChords(), 0);
        EXPECT_FALSE(read.scale.has_value());
    }
    PString error;
    ChordProgression box;
    EXPECT_FALSE(ReadDroppedChordFile(folder.c_str(), &box, error));
    EXPECT_EQ(error, "Not a file that can be dropped here.") << "a box's own words";
}
} // namespace dropped_chord_file_test
