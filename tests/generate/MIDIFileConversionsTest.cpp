/*
 * Writes small MIDI and MusicXML files into a scratch folder, converts them singly or by folder,
 * and checks the records that appear in the phrase, rhythm and chord progression databases. The
 * conversions are not handed a database; their results are looked up in the ones the fixture
 * holds. Most MIDI tracks carry the same 28 notes, from which the expected counts follow. Files
 * count 96 ticks a quarter and phrases 256, so positions have to be scaled when the two are
 * compared.
 */
#include "generate/MIDIFileConversions.h"

#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/RhythmDB.h"
#include "tests/fileio/MIDIEventBuilder.h"
#include "tests/fileio/SMFTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"
#include "theory/ScaleDB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace midi_file_conversions_test
{

namespace
{
using midi_event_builder::TrackBytes;

// The name is written as meta event 3 at tick 0, which is the track name in a Standard MIDI File.
// A plain TrackBytes therefore stands for a track without a name.
TrackBytes Named(const std::string& name)
{
    TrackBytes track;
    track.Meta(0, 3, midi_event_builder::Bytes(name.begin(), name.end()));
    return track;
}

// Four bars of C and G triads, then a melody line running on for four more.
TrackBytes ChordsAndMelody(TrackBytes track, int channel = 0)
{
    // A bar is 4 * 96 = 384 ticks. Even bars hold 60, 64, 67 and odd bars 55, 59, 62, which makes
    // 12 notes.
    for (int bar = 0; bar < 4; ++bar)
        for (int key : bar % 2 == 0 ? std::vector<int>{60, 64, 67} : std::vector<int>{55, 59, 62})
            track.Note(static_cast<uint32_t>(bar * 384), 384, key, channel);
    // The melody starts at tick 1536, where the fourth chord ends, with one note a quarter and
    // pitches cycling from 72 to 76. It adds 16 notes that sound one at a time.
    for (int beat = 0; beat < 16; ++beat)
        track.Note(static_cast<uint32_t>(4 * 384 + beat * 96), 96, 72 + beat % 5, channel);
    return track;
}

// A format-1 file at 96 ticks a quarter.
void WriteMIDI(const std::string& path, std::vector<TrackBytes> tracks)
{
    std::vector<std::vector<uint8_t>> chunks;
    for (TrackBytes& track : tracks)
        chunks.push_back(track.Build());
    const std::vector<uint8_t> bytes = SMFImage(1, 96, chunks);
    // Opening an output stream does not create folders, so nested paths such as "Jazz/Bebop" must
    // exist first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode keeps bytes that look like line ends unchanged. The temporary stream closes at
    // the end of the statement, so the file is complete when a conversion opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// GoogleTest builds this fixture anew for each test, so records and files of one test do not show
// up in the counts of another.
class MIDIFileConversions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no conversion is judged
        // without its scale and chord lists.
        ASSERT_EQ(scales.LoadListFile(nullptr, DefaultDataFile("Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
        ASSERT_EQ(chords.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
        rhythms.SetCustomFolder((scratch / "Rhythms").c_str());
    }

    // Names come in database order, so comparing with a vector checks order and duplicates as
    // well. The group must match as a whole: asking for "Mine" leaves out records in
    // "Mine\Jazz\Bebop".
    std::vector<std::string> RecordNames(Database2& db, const char* group)
    {
        std::vector<std::string> names;
        for (int i = 0; i < db.CountRecords(); ++i)
            if (std::string(db.GetRecordGroup(db.GetRecord(i))) == group)
                names.emplace_back(db.GetRecord(i)->name.String());
        return names;
    }

    TheorySettingsForTest settings;
    // Must stay declared above the phrase and progression databases: members are initialized in
    // order of declaration, and both take their folder from it.
    ScratchFolder scratch;
    ScaleDB scales;
    ChordDB chords;
    PhraseDB phrases{(scratch / "Phrases").c_str()};
    RhythmDB rhythms;
    ChordProgressionDB progressions{(scratch / "Progressions").c_str()};
};

TEST_F(MIDIFileConversions, TracksBecomePhrasesNamedAfterFileAndTrack)
{
    const std::string path = scratch / "in/song.mid";
    WriteMIDI(path, {ChordsAndMelody(Named("Lead")), ChordsAndMelody(Named("Lead"), 1),
                     ChordsAndMelody(TrackBytes(), 2), ChordsAndMelody(Named("a/b:c"), 3)});
    // An empty group name files the phrases under "Converted". The second "Lead" would repeat a
    // name and gets "_2", and the slash and colon in "a/b:c" each become an underscore.
    EXPECT_EQ(ConvertMIDIToPhrases(path.c_str(), "", 0, false, 0), 4);
    EXPECT_EQ(RecordNames(phrases, "Converted"),
              (std::vector<std::string>{"song_Lead", "song_Lead_2", "song_Track", "song_a_b_c"}))
        << "a track without a name is the import's \"Track\"";

    // A bar limit cuts every phrase after its second bar.
    EXPECT_EQ(ConvertMIDIToPhrases(path.c_str(), "Short", 0, false, 2), 4);
    for (int i = 0; i < phrases.CountRecords(); ++i)
    {
        DatabaseRecord* record = phrases.GetRecord(i);
        // The phrases of the first import are still in the database at full length, so they must
        // be skipped.
        if (std::string(phrases.GetRecordGroup(record)) != "Short") continue;
        const PhraseDef* def = phrases.GetPhraseDef(record);
        // Two bars of 4/4 are 2 * 4 * 256 = 2048 phrase ticks. A note starting at 2048 would
        // already belong to the third bar.
        EXPECT_LE(def->length, 2048) << record->name.String();
        for (int n = 0; n < def->notes.CountEvents(); ++n)
            EXPECT_LT(def->notes.EventAt(n).start, 2048) << record->name.String();
    }

    // Only the listed tracks; a file that is no MIDI file adds nothing.
    const std::vector<int32_t> none;
    // An empty list selects no track, whereas leaving the list out converts them all.
    EXPECT_EQ(ConvertMIDIToPhrases(path.c_str(), "None", 0, false, 0, &none), 0);
    WriteTextFile(scratch / "in/notes.txt", "not a MIDI file");
    EXPECT_EQ(ConvertMIDIToPhrases((scratch / "in/notes.txt").c_str(), "", 0, false, 0), 0);
}

// Chords are detected in the first 2,000 bars of 4/4 only; a longer file still converts every note and its
// conversion says what chord detection left out.
TEST_F(MIDIFileConversions, AFileLongerThanTheDetectedStretchKeepsEveryNoteAndSaysSo)
{
    const std::string shortPath = scratch / "in/short.mid";
    WriteMIDI(shortPath, {ChordsAndMelody(Named("Lead"))});
    // The old text shows that a conversion with nothing to report empties the notice.
    std::string notice = "left from before";
    EXPECT_EQ(ConvertMIDIToPhrases(shortPath.c_str(), "Short", 1, false, 0, nullptr, &notice), 1);
    EXPECT_EQ(notice, "");

    TrackBytes track = ChordsAndMelody(Named("Lead"));
    // In quarters, 8000. A note counts as past the limit by its start: the one at quarter 7999 is
    // inside, those at 8000 and 8005 make the "2 notes" of the notice.
    constexpr uint32_t kLimitQuarters = 2000 * 4;
    track.Note((kLimitQuarters - 1) * 96, 96, 60); // the last quarter inside
    track.Note(kLimitQuarters * 96, 96, 62);       // the first beat past it
    track.Note((kLimitQuarters + 5) * 96, 48, 64);
    const std::string longPath = scratch / "in/long.mid";
    WriteMIDI(longPath, {track});
    for (const int fitMode : {0, 1})
    {
        SCOPED_TRACE(fitMode);
        // A group for each mode makes the lookup below find the phrase of this pass.
        const std::string group = "Long" + std::to_string(fitMode);
        EXPECT_EQ(ConvertMIDIToPhrases(longPath.c_str(), group.c_str(), fitMode, false, 0, nullptr, &notice),
                  1);
        EXPECT_EQ(notice,
                  "The file is longer than 2000 bars of 4/4: chords are detected only in its first 8000 "
                  "quarter notes, 2 notes after them are imported without chord detection!");
        DatabaseRecord* record = phrases.FindRecord("long_Lead", group.c_str());
        ASSERT_NE(record, nullptr);
        const PhraseDef* def = phrases.GetPhraseDef(record);
        EXPECT_EQ(def->notes.CountEvents(), 12 + 16 + 3);
        int32_t latest = 0;
        for (int n = 0; n < def->notes.CountEvents(); ++n)
            latest = std::max(latest, def->notes.EventAt(n).start);
        // The last note lies at quarter 8005: tick 768480 in the file, 2049280 in the phrase.
        // Finding it there shows that notes past the limit keep their timing too.
        EXPECT_EQ(latest, static_cast<int32_t>((kLimitQuarters + 5) * 256));
    }
}

TEST_F(MIDIFileConversions, TracksBecomeRhythmsOfSingleHits)
{
    const std::string path = scratch / "in/groove.mid";
    WriteMIDI(path, {ChordsAndMelody(Named("Keys")), ChordsAndMelody(Named("Pad"), 1)});
    EXPECT_EQ(ConvertMIDIToRhythms(path.c_str(), "Beats", false, 0), 2);
    // Rhythms are named after the file alone. The track names "Keys" and "Pad" do not appear, so
    // the second track needs a number.
    EXPECT_EQ(RecordNames(rhythms, "Beats"), (std::vector<std::string>{"groove", "groove_2"}));
    const PhraseDef* rhythm = rhythms.GetPhraseDef(rhythms.GetRecord(0));
    // Four chords of three notes and sixteen melody notes: one hit each.
    EXPECT_EQ(rhythm->notes.CountEvents(), 4 + 16);
}

TEST_F(MIDIFileConversions, ProgressionsFromMIDIAndMusicXML)
{
    const std::string midi = scratch / "in/changes.mid";
    WriteMIDI(midi, {ChordsAndMelody(Named("Keys"))});
    ChordProgression read;
    // With both flags set the chords keep their start times and the progression takes the file's
    // name. With both clear, as below, the second chord starts at 0 and the name is the chord
    // list.
    ASSERT_EQ(ReadProgressionFromFile(midi.c_str(), true, true, &read), 1);
    EXPECT_EQ(read.name.View(), "changes");
    ASSERT_GE(read.CountChords(), 2);
    // The remainder by 12 drops the octave: 0 is C and 7 is G, the triads of the first two bars.
    EXPECT_EQ(read.GetChord(0)->root % 12, 0);
    EXPECT_EQ(read.GetChord(1)->root % 12, 7);
    EXPECT_GT(read.GetChord(1)->start, 0) << "timing kept";

    ChordProgression untimed;
    ASSERT_EQ(ReadProgressionFromFile(midi.c_str(), false, false, &untimed), 1);
    EXPECT_EQ(untimed.GetChord(1)->start, 0);
    EXPECT_EQ(untimed.name, untimed.GetChordListText(nullptr)) << "named after its chords";

    const std::string xml =
        "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\"><part id=\"P1\">"
        "<measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
        "<harmony><root><root-step>D</root-step></root><kind>minor</kind></harmony>"
        "<note><pitch><step>D</step><octave>4</octave></pitch><duration>4</duration></note>"
        "</measure></part></score-partwise>\n";
    WriteTextFile(scratch / "in/chords.musicxml", xml);
    // The same content under another spelling of the extension: it is not taken for MusicXML, and
    // reading it gives -1. Equal content also keeps the first read valid where file names ignore
    // case.
    WriteTextFile(scratch / "in/chords.MusicXML", xml);
    ChordProgression fromXML;
    EXPECT_EQ(ReadProgressionFromFile((scratch / "in/chords.musicxml").c_str(), false, true, &fromXML), 1);
    ASSERT_EQ(fromXML.CountChords(), 1);
    EXPECT_EQ(fromXML.GetChord(0)->root % 12, 2);
    ChordProgression notMIDI;
    EXPECT_EQ(ReadProgressionFromFile((scratch / "in/chords.MusicXML").c_str(), false, true, &notMIDI), -1)
        << "only the listed spellings are MusicXML";

    // A file without notes has no chords: nothing goes into the library.
    WriteMIDI(scratch / "in/empty.mid", {Named("Nothing")});
    const int before = progressions.CountRecords();
    EXPECT_EQ(ConvertFileToProgression((scratch / "in/empty.mid").c_str(), "", false, true), 0);
    EXPECT_EQ(progressions.CountRecords(), before);
    EXPECT_EQ(ConvertFileToProgression(midi.c_str(), "", false, true), 1);
    EXPECT_EQ(RecordNames(progressions, "Converted"), (std::vector<std::string>{"changes"}));
}

TEST_F(MIDIFileConversions, FoldersBecomeGroups)
{
    const std::string root = scratch / "tree";
    WriteMIDI(root + "/top.mid", {ChordsAndMelody(Named("Keys"))});
    WriteMIDI(root + "/Jazz/Bebop/fast.mid", {ChordsAndMelody(Named("Keys"))});
    WriteTextFile(root + "/Jazz/readme.txt", "tried like a MIDI file, adds nothing");
    // The result counts the whole tree. Files at the top go into the given group, and each
    // subfolder adds a level joined by a backslash, so Jazz/Bebop ends up in "Mine\Jazz\Bebop".
    EXPECT_EQ(ConvertFolderToRhythms(root.c_str(), "Mine", false, 0), 2);
    EXPECT_EQ(RecordNames(rhythms, "Mine"), (std::vector<std::string>{"top"}));
    EXPECT_EQ(RecordNames(rhythms, "Mine\\Jazz\\Bebop"), (std::vector<std::string>{"fast"}));
    // A null group name falls back to "Converted", as an empty one does for a single file.
    EXPECT_EQ(ConvertFolderToPhrases(root.c_str(), nullptr, 0, false, 0), 2);
    EXPECT_EQ(RecordNames(phrases, "Converted\\Jazz\\Bebop"), (std::vector<std::string>{"fast_Keys"}));
    ConvertFolderToProgressions(root.c_str(), "Tree", false, true);
    EXPECT_EQ(RecordNames(progressions, "Tree\\Jazz\\Bebop"), (std::vector<std::string>{"fast"}));
}

TEST(ConversionBaseName, Table)
{
    // Both slashes separate folders and only the last dot starts the extension, so "song.tar.mid"
    // keeps "song.tar". A bare drive or a network share names no file and gives an empty base.
    const std::pair<const char*, const char*> cases[] = {
        {"/music/song.mid", "song"},
        {"song.tar.mid", "song.tar"},
        {"C:\\Midi\\tune.mid", "tune"},
        {"plain", "plain"},
        {"C:", ""},
        {"\\\\server\\share", ""},
    };
    for (const auto& [path, base] : cases)
        EXPECT_EQ(ConversionBaseName(path), base) << path;
}

} // namespace
} // namespace midi_file_conversions_test
