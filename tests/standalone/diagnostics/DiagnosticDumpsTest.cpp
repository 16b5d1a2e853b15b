// The developer's dumps: the text of each for a small fixture, against the text the format asks for.
#include "standalone/diagnostics/DiagnosticDumps.h"

#include "editor/browsers/FileBrowserEntries.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "library/TagList.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/progression/ChordProgressionRule.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// A std::string makes EXPECT_EQ compare the characters and print both texts when they differ; two
// char pointers would be compared as addresses.
std::string Text(const PString& text)
{
    return text.String();
}

// How %p spells a pointer, null included, depends on the platform, so expected texts build
// addresses at run time instead of spelling them out.
std::string Address(const void* pointer)
{
    return Text(PString::Format("%p", pointer));
}

// Puts the status in the low byte, the first data byte in bits 8 to 15 and the second in bits 16
// to 23: Pack(0x90, 60, 64) gives 0x403C90. Nothing is masked here, so a row can hand the dump
// data bytes above 127.
uint32_t Pack(uint32_t status, uint32_t first, uint32_t second = 0)
{
    return status | first << 8 | second << 16;
}

TEST(DiagnosticDumps, MIDIMessagesAsTable)
{
    // The status byte's high four bits choose the kind and its low four bits the channel, so 0x8F
    // reads as note off on channel 15. The pitch wheel joins both data bytes into 14 bits, second
    // byte high, around a centre of 8192: (0, 64) is 8192 and gives 0.0000, while (127, 127) is
    // 16383 and gives 8191 / 8192, printed as 0.9999.
    const struct
    {
        uint32_t message;
        const char* text;
    } rows[] = {
        {Pack(0x90, 60, 64), "Ch0 NOTE ON note 60  velo=64\n"},
        {Pack(0x8F, 60, 0), "Ch15 NOTE OFF note 60  velo=0\n"},
        {Pack(0xC1, 5), "Ch1 PRGCH prg=5\n"},
        {Pack(0xE0, 0, 64), "Ch0 PITCHWHEEL value=0.0000\n"},
        {Pack(0xE0, 0, 0), "Ch0 PITCHWHEEL value=-1.0000\n"},
        {Pack(0xE0, 127, 127), "Ch0 PITCHWHEEL value=0.9999\n"},
        {Pack(0xB2, 7, 100), "Ch2 CC Volume value=100\n"},
        {Pack(0xB0, 64, 127), "Ch0 CC Sustain value=127\n"},
        {Pack(0xA3, 60, 33), "Ch3 AFTERTOUCH value=33\n"}, // the pressure, not the note
        {Pack(0xD0, 90), "Ch0 CH AFTERTOUCH value=90\n"},
        {Pack(0xF0, 1, 2), "Ch0 SYSEX"}, // system messages: no value, no line end
        {Pack(0x40, 1, 2), "Ch0 ST4?"},  // a data byte where the status should be
        {Pack(0x90, 0xFF, 0xFF), "Ch0 NOTE ON note 127  velo=127\n"}, // data bytes keep their 7 bits
    };
    // The packed message in hex tells which row failed.
    for (const auto& r : rows)
        EXPECT_EQ(Text(diagnostics::DumpMIDIMessage(r.message)), r.text) << std::hex << r.message;
}

TEST(DiagnosticDumps, ChordSimplicityAndText)
{
    // A lower score means a simpler chord. The score does not simply grow with the number of
    // notes: {0, 7} has 4, adding the third brings it down to 2, and adding the seventh takes it
    // up to 6.
    const struct
    {
        // Semitones above the root, with the root itself listed as 0.
        std::vector<short> intervals;
        int32_t simplicity;
    } rows[] = {
        {{0, 7}, 4},          // the bare fifth
        {{0, 4, 7}, 2},       // major
        {{0, 3, 7}, 3},       // minor
        {{0, 4, 7, 10}, 6},   // dominant seventh
        {{0, 1}, 80},         // a semitone cluster
        {{0, 4, 7, 14}, 202}, // with the ninth above the octave
        {{0, 7, 24}, 1001},   // two octaves up is beyond the table
        {{0, 4, 7, 12}, 2},   // the octave costs nothing
    };
    for (const auto& r : rows)
    {
        // A bare pointer carries no length, so the number of intervals goes in beside it.
        BasicChord chord("X", static_cast<int>(r.intervals.size()), r.intervals.data());
        EXPECT_EQ(diagnostics::ChordSimplicity(chord), r.simplicity) << r.intervals.size();
    }

    // One chord with its fields set by hand, for the full text. SetTriad(0, false) yields the
    // intervals 0 4 7, so the simplicity at the end must agree with the major row above.
    BasicChord chord;
    chord.SetTriad(0, false);
    chord.start = 0x400;
    chord.length = 0x200;
    chord.octave = 5;
    chord.consonance = 0.5f;
    // Emptied first, so that the rendered part holds exactly the three notes added next.
    chord.voicedNotes.Clear();
    for (const short note : {60, 64, 67})
        chord.voicedNotes.Add(note);
    // The name is taken from the chord class, so this test fixes where it stands in the dump and
    // not how it is spelled. Asking a copy keeps the dumped chord out of that call.
    const std::string name = Text(BasicChord(chord).GetDisplayNamePlain(15, nullptr, true, false));
    // Both start and length are printed in hex, but only the start carries a 0x: the length 0x200
    // appears as len=200.
    EXPECT_EQ(Text(diagnostics::DumpChord(chord)),
              "Chord(" + Address(&chord) + ") @ 0x400 (len=200): \"" + name +
                  "\" relative=0 base=0 (+0) octave=5 bass=-1 (+0)  3{0 4 7 } rendered: 3{60 64 67 }  "
                  "harmony=0.500  simplicity=2");
}

TEST(DiagnosticDumps, NoteListAndPhraseNotes)
{
    // Positions and lengths count 256 ticks to the beat, and the dump shows them in hex and then
    // in beats: 512 is 0x200 and 2.000, the start 0x80 is 0.500 and the length 0x40 is 0.250.
    NoteList notes(512);
    // Every field set below gets a value of its own, so two fields swapped in the dump would
    // change the text.
    BasicNote note;
    note.start = 0x80;
    note.length = 0x40;
    note.note = 62;
    note.velocity = 0.75f;
    note.oct = 1;
    note.semi = -1;
    // Appears in the dump under the label id.
    note.source = 7;
    note.flags = 2;
    notes.notes.Add(note);
    EXPECT_EQ(
        Text(diagnostics::DumpNoteList(notes)),
        "NoteList(" + Address(&notes) +
            "):  length=0x200 (2.000)  notecount=1\n"
            "  pos=0x80 (0.500)  len=0x40 (0.250)  note=62  velo=0.750  octave=1  semi=-1  id=7  flags=2\n");

    // Three events in a list of length 0: the warning comes before them.
    PhraseNoteList phrase(PhraseNoteList::kEmpty);
    const struct
    {
        uint32_t flags;
        int8_t noteClass;
        const char* flagText;
        const char* classText;
    } events[] = {{PhraseNoteEvent::kAbsoluteNote, PhraseNoteEvent::kChordNote, "ABS", "chord note"},
                  {PhraseNoteEvent::kChordToneSemi, PhraseNoteEvent::kScaleNote, "CHD+", "scale note"},
                  {PhraseNoteEvent::kSemitone, 7, "???", "error"}};
    for (const auto& e : events)
    {
        // This reference is used only until the next AddEvent. The code after the loop reaches the
        // event by index, so it does not depend on the list keeping its events in place while it
        // grows.
        PhraseNoteEvent& event = phrase.AddEvent();
        event.flags = e.flags;
        event.note_class = e.noteClass;
    }
    // Event 1 gets the full set of fields, since its whole line is compared below. In beats of 256
    // ticks, 0x100 is 1.000, the offset -0x40 is -0.250 and the length 0x80 is 0.500. Its flags
    // stay as the loop set them.
    phrase.EventAt(1).start = 0x100;
    phrase.EventAt(1).start_offset = -0x40;
    phrase.EventAt(1).length = 0x80;
    phrase.EventAt(1).expr = 0.5f;
    phrase.EventAt(1).level = 2;
    phrase.EventAt(1).note_rendered = 64;
    phrase.EventAt(1).note_index = 1;
    phrase.EventAt(1).steps = -2;
    phrase.EventAt(1).semi = 1;
    phrase.EventAt(1).oct = 0;
    // Set after the events are in place, so the warning is due whatever adding them did to the
    // length.
    phrase.length = 0;
    const std::string text = Text(diagnostics::DumpPhraseNoteList(phrase));
    const std::string head =
        "PhraseNoteList(" + Address(&phrase) +
        ") : len=0x0, 3 events:\n!!! LENGTH IS 0 !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n";
    // Only the start of the dump is compared. The substr call cuts at the end of a shorter text
    // instead of throwing, so a short dump fails as a plain mismatch. The assertion stops the test
    // there.
    ASSERT_EQ(text.substr(0, head.size()), head);
    // The signs are part of the format: steps, semi and oct always show one here, even for zero,
    // as in +0 oct.
    EXPECT_NE(text.find("    [1]: PhraseNoteEvent start=1.000 (-0.250)  length=0.500  expr=0.500 (level=2)  "
                        "flags=0x11 (CHD+)  note_rendered=64  note_index=1 (-2 steps, +1 semi, +0 oct)  "
                        "note_class=scale note\n"),
              std::string::npos)
        << text;
    // The closing bracket and the line end belong to the searched text, so a longer name that
    // merely begins the same way does not count as a match.
    for (const auto& e : events)
    {
        EXPECT_NE(text.find(std::string("(") + e.flagText + ")"), std::string::npos) << e.flagText;
        EXPECT_NE(text.find(std::string("note_class=") + e.classText + "\n"), std::string::npos)
            << e.classText;
    }
    // The same events with a length other than zero: the warning depends on the length alone.
    phrase.length = 1024;
    EXPECT_EQ(Text(diagnostics::DumpPhraseNoteList(phrase)).find("LENGTH IS 0"), std::string::npos);
}

TEST(DiagnosticDumps, TracksAndTheirPhrases)
{
    Song song;
    auto* lead = new Track(Track::kTypeMIDI, 3, nullptr, &song, false);
    lead->name.SetTo("Lead");
    // Matches the ID of the folder track made next. The folder's own folderId is left alone and
    // shows as -1.
    lead->folderId = 9;
    auto* folder = new Track(Track::kTypeFolder, 9, nullptr, &song, false);
    folder->name.SetTo("Band");
    song.tracks.AddItem(lead);
    song.tracks.AddItem(folder);

    // Without a title the dump calls the list TList. Tracks appear in list order, so the lead
    // stands before the folder it belongs to, with no nesting. Only the folder track has a word
    // for its kind at the end of its line.
    EXPECT_EQ(
        Text(diagnostics::DumpTracks(song, nullptr)),
        "TList (2 items):\n [0]: ID=3 in folder 9 \"Lead\"  \n [1]: ID=9 in folder -1 \"Band\" Folder \n");
    // 17 is the length of the expected heading; the track lines after it are left out of the
    // comparison.
    EXPECT_EQ(Text(diagnostics::DumpTracks(song, "Tracks")).substr(0, 17), "Tracks (2 items):");

    auto* instance = new PhraseInstance();
    instance->id = 12;
    instance->start = 0x400;
    instance->length = 0x800;
    // The back pointer is set by hand because the dump reads the track's address and ID through
    // it.
    instance->track = lead;
    lead->phrases.AddItem(instance);
    // No resized length was set, so resizedlen repeats the plain length 0x800, and ghostof shows a
    // null pointer.
    EXPECT_EQ(Text(diagnostics::DumpTrack(*lead)),
              "Track[" + Address(lead) + "]  ID=3  FolderID=9  name=Lead  1 phrases:\n" + "PhraseInstance[" +
                  Address(instance) + "] : ID=12  track=" + Address(lead) +
                  " (id=3)   ghostof=" + Address(nullptr) + "\n   pos=0x400  len=0x800  resizedlen=0x800\n");
}

TEST(DiagnosticDumps, SongFragmentsIndentTheirChildren)
{
    SongFragment root;
    root.name.SetTo("Song");
    // Fragment positions and lengths are printed in whole beats: 0x2000 is 8192 ticks, and 8192 /
    // 256 = 32. In the same way the part's start 0x400 becomes 4 and its length 0x1000 becomes 16.
    root.length = 0x2000;
    auto* part = new SongFragment();
    part->name.SetTo("Verse");
    part->start = 0x400;
    part->length = 0x1000;
    // Also makes root the part's parent, which the second expected line checks.
    root.AddChild(part);
    const std::string text = Text(diagnostics::DumpSongFragment(root, 0));
    // A chord's text contains its own address, so the expected text must be made from the
    // fragment's chord itself; a copy would give another address.
    const std::string first = "Song (pos=0, len=32, chord=" + Text(diagnostics::DumpChord(root.chord)) +
                              ", scale=, parent=" + Address(root.parent) + ", this=" + Address(&root) + ")\n";
    // The parent's line comes first, then the child one level deeper, indented by two spaces from
    // the starting depth of 0.
    const std::string second = "  Verse (pos=4, len=16, chord=" + Text(diagnostics::DumpChord(part->chord)) +
                               ", scale=, parent=" + Address(&root) + ", this=" + Address(part) + ")\n";
    EXPECT_EQ(text, first + second);
}

TEST(DiagnosticDumps, TagListsLeaveABareKeyOnItsLine)
{
    TagList tags;
    tags.Add("style", "jazz");
    // A key without a value. The dump writes neither an equals sign nor a line end after it, so
    // the tempo entry continues on the same line.
    tags.Add("live");
    tags.Add("tempo", "120");
    // The list's own text appears at both ends of the dump. Taking it from ToText means that only
    // the layout around it is fixed here.
    const std::string whole = Text(tags.ToText());
    EXPECT_EQ(Text(diagnostics::DumpTagList(tags)),
              "TagList for " + whole + ":\n    style = jazz\n    live    tempo = 120\nTo text: " + whole +
                  "\n");
}

TEST(DiagnosticDumps, RuleSetsAsCode)
{
    ChordProgressionRule rules;
    rules.name.SetTo("Pop");
    rules.AddStartRule("I", 1.0f);
    rules.AddTransitionRule("I", "IV", 0.5f);
    rules.AddTransitionRule("IV", "V", 0.25f);
    rules.AddEndRule("I", 2.0f);
    PString code;
    // The result equals the number of transition rules; counting the start and end rules too would
    // give 4.
    ASSERT_EQ(diagnostics::ExportRulesAsCode(rules, code), 2);
    const std::string text = Text(code);
    // The generated source uses tabs and CR LF line ends, and both are compared exactly.
    const std::string head =
        "ChordProgressionRule *CreateRules(void)\r\n{\r\n\tChordProgressionRule *rules=new "
        "ChordProgressionRule();\r\n\tstrcpy(rules->name, \"Pop\");\r\n\r\n\t//start rules:\r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // The transition rules form the last group, right before the return, although the end rule was
    // added after them. Weights are written with three decimals.
    EXPECT_NE(
        text.find(
            "\r\n\r\n\t//rules:\r\n\trules->rules.AddItem(new cprule(\"I\", \"IV\", 0.500));\r\n"
            "\trules->rules.AddItem(new cprule(\"IV\", \"V\", 0.250));\r\n\r\n\treturn rules;\r\n}\r\n"),
        std::string::npos)
        << text;
    // A start rule has only its next chord, an end rule only its own.
    EXPECT_NE(
        text.find(
            "\t//start rules:\r\n\trules->start_rules.AddItem(new cprule(\"\", \"I\", 1.000));\r\n"
            "\r\n\r\n\t//end rules:\r\n\trules->end_rules.AddItem(new cprule(\"I\", \"\", 2.000));\r\n"),
        std::string::npos)
        << text;
}

} // namespace

#include "model/song/GuitarPositionWord.h"
#include "tests/playback/HubTestSupport.h"
#include "theory/GuitarSetup.h"
#include "theory/TablatureStrings.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

// Binary mode keeps the line ends as they are in the file. If the file cannot be opened the result
// is an empty string, so the caller's comparison fails and nothing is thrown.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DiagnosticDumps, MIDITracksGoToAFileInNinetySixTicksAQuarter)
{
    std::unique_ptr<Song> song = hub_test::MakeSong(1);
    // Each note is start, length and pitch, in the song's 256 ticks to the beat. The numbers in
    // the file are steps since the previous event, scaled by 96 / 256: the first note ends after
    // 128 ticks, which is 48, and the second starts 384 ticks later, which is 144.
    hub_test::AddNoteTrack(*song, 0, 2, {{0, 128, 60}, {512, 256, 64}});
    // The steps start again from zero for each track: this note begins at 256, written as 96, and
    // lasts 64, written as 24.
    hub_test::AddNoteTrack(*song, 0, 9, {{256, 64, 36}});
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vq-dump-midi-tracks";
    // Clears what an earlier run may have left, so the file read below can only come from this
    // one.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "tracks.txt";
    ASSERT_EQ(diagnostics::DumpMIDITracks(*song, file.c_str()), 0);
    EXPECT_EQ(ReadAll(file), "Track 0: midi_channel=2  length=1024 (4 beats)\n"
                             "0: PRGCHG  ch2  data[0]=255\n"
                             "0: note on  ch2  data[0]=60  data[1]=100\n"
                             "48: note off  ch2  data[0]=60  data[1]=100\n"
                             "144: note on  ch2  data[0]=64  data[1]=100\n"
                             "96: note off  ch2  data[0]=64  data[1]=100\n"
                             // The percussion channel gets no program line.
                             "Track 1: midi_channel=9  length=1024 (4 beats)\n"
                             "96: note on  ch9  data[0]=36  data[1]=100\n"
                             "24: note off  ch9  data[0]=36  data[1]=100\n");

    // A file that cannot be made: -1, and nothing is written.
    EXPECT_EQ(diagnostics::DumpMIDITracks(*song, (folder / "missing" / "tracks.txt").c_str()), -1);
    // The dump does not create the missing folder on the way to its file either.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    std::filesystem::remove_all(folder);
}

// A track's rendered notes as the renderer collects them, on the track's channel; then the kinds the dump
// tells apart, a lead-in before the song's start and block positions past 32 bits.
TEST(DiagnosticDumps, NoteOnOffEventsOfARenderedTrack)
{
    std::unique_ptr<Song> song = hub_test::MakeSong(1);
    Track* track = hub_test::AddNoteTrack(*song, 0, 2, {{512, 256, 64}});
    TimedEventList events;
    // The upper bound lies far beyond the only note, which ends at tick 768, so both its on and
    // its off event are collected.
    track->CollectMIDIEvents(0, 8388607, &events, false);
    // Must hold before the two events are fetched by index.
    ASSERT_EQ(events.CountEvents(), 2);
    // The beat comes from the tick, 512 / 256 = 2.000, and the second data byte is shown as the
    // expression. Both times are still 0 after collecting, and the beat does not depend on them.
    EXPECT_EQ(
        Text(diagnostics::DumpNoteOnOffEvent(*events.events.ItemAt(0), track->GetChannel())),
        "NoteOnOffEvent: beat=2.000, kind=NOTE ON, channel=2, note=64, expression=100, time=0, end_time=0");
    EXPECT_EQ(
        Text(diagnostics::DumpNoteOnOffEvent(*events.events.ItemAt(1), track->GetChannel())),
        "NoteOnOffEvent: beat=3.000, kind=NOTE OFF, channel=2, note=64, expression=100, time=0, end_time=0");

    // The status bytes carry channel 0, yet the text says 9: the channel comes from the argument.
    // Ticks before the start give negative beats, -128 / 256 = -0.500. The time 5000000000 does
    // not fit in 32 bits, so it shows whether the dump keeps the full width.
    const struct
    {
        uint8_t status;
        int32_t tick;
        int64_t start, end;
        const char* text;
    } rows[] = {
        {0x90, -128, 5000000000LL, 5000022050LL,
         "beat=-0.500, kind=NOTE ON, channel=9, note=36, expression=90, time=5000000000, "
         "end_time=5000022050"},
        {0xB0, 96, 44100, 44100,
         "beat=0.375, kind=CTRL, channel=9, note=36, expression=90, time=44100, end_time=44100"},
        {0xE0, 256, 1, 2, "beat=1.000, kind=OTHER, channel=9, note=36, expression=90, time=1, end_time=2"},
        {0xF8, 0, 0, 0, "beat=0.000, kind=OTHER, channel=9, note=36, expression=90, time=0, end_time=0"},
    };
    for (const auto& r : rows)
    {
        // A new event for each row, so no field carries over from the row before.
        TimedEvent event;
        event.status = r.status;
        event.data1 = 36;
        event.data2 = 90;
        event.tick = r.tick;
        event.start = r.start;
        event.end = r.end;
        EXPECT_EQ(Text(diagnostics::DumpNoteOnOffEvent(event, 9)), std::string("NoteOnOffEvent: ") + r.text)
            << std::hex << int{r.status};
    }
}

TEST(DiagnosticDumps, GuitarFingeringsAndSetup)
{
    guitar_setup setup; // standard tuning, no capo
    guitar_fingering fingering;
    fingering.count = 3;
    fingering.fingers = 2;
    // The first value is the string and the second the fret, where -1 means not played and prints
    // as X. For a played string the note is the open string plus the fret: string 1 is 45, fret 3
    // gives 48. The last value is then labelled chd, but on an unplayed string it is printed as
    // the note itself, here 2.
    fingering.positions[0] = {0, -1, -1, 2};
    fingering.positions[1] = {1, 3, -1, 0};
    fingering.positions[2] = {2, 2, -1, 1};
    EXPECT_EQ(Text(diagnostics::DumpGuitarFingeringEntry(fingering.positions[0], setup)), "[0:X note:2]");
    EXPECT_EQ(Text(diagnostics::DumpGuitarFingeringEntry(fingering.positions[1], setup)),
              "[1:3 chd:0 note:48]");
    EXPECT_EQ(Text(diagnostics::DumpGuitarFingering(fingering, setup)),
              "[X 3 2 ]  [0:X note:2] [1:3 chd:0 note:48] [2:2 chd:1 note:52] fingers=2");
    EXPECT_EQ(Text(diagnostics::DumpGuitarTuning(setup)), "Tuning: 6 strings: 40 45 50 55 59 64 ");
    // Set only now, so the fingerings above are worked out without a capo. The tuning line still
    // lists the open strings as before; the capo is shown separately and not added to them.
    setup.tuning.capo = 2;
    EXPECT_EQ(Text(diagnostics::DumpGuitarSetup(setup)),
              "Guitar setup: Tuning: 6 strings: 40 45 50 55 59 64   Capo: 2\n"
              "From fret: 0\nTo fret: 24\nMax frets strech: 3\n"
              "Max fingers needed: 4\nMinimum note count: 3\n"
              "Minimum interval: 2\n");
}

// The guitar conversion's events: a start with candidates lists them all under the chosen one; a release and
// an event whose choice is none of its candidates show only their own position.
TEST(DiagnosticDumps, ADatabaseListsItsRecordsByIndex)
{
    Database2 database;
    database.SetExtension("vqTEST");
    database.SetRoot("/tmp/no-such-library", false);
    // Everything before the record count is the same in both dumps, so it is built once, with this
    // database's own address.
    const std::string head = Text(PString::Format("Database2(%p)  file extension=vqTEST  "
                                                  "defaultpath=/tmp/no-such-library\n\nrecord_list: ",
                                                  static_cast<const void*>(&database)));
    // An empty database still prints its count line.
    EXPECT_EQ(Text(diagnostics::DumpDatabase(database)), head + "0 records:\n");
    for (const char* name : {"Verse", "Chorus"})
    {
        // The index in the dump follows the order of adding: Verse stays 0 and Chorus 1, so the
        // names are not sorted.
        auto* record = new DatabaseRecord;
        record->name.SetTo(name);
        database.AddToTable(record);
    }
    EXPECT_EQ(Text(diagnostics::DumpDatabase(database)), head + "2 records:\n0: Verse\n1: Chorus\n");
    database.RemoveAllRecords();
}

TEST(DiagnosticDumps, AFileBrowserEntryOnOneLine)
{
    file_browser_entry folder;
    folder.parentId = 0;
    folder.id = 7;
    folder.name = "Drums";
    // The two flags combine to the 0x2001 in the expected text.
    folder.flags = file_browser_entry::kFolder | file_browser_entry::kExpanded;
    folder.size = 3;
    EXPECT_EQ(Text(diagnostics::DumpFileBrowserEntry(folder)),
              "name='Drums'  parent_folder_id=0  folder_id=7  cached_name='Drums'  flags=0x2001  size=3");
    // The id and flags are left at their defaults, which print as 0 and 0x0. The parent is given
    // as a number only; the dump needs no folder entry to go with it.
    file_browser_entry file;
    file.parentId = 7;
    file.name = "Groove 1.mid";
    file.size = 5000000000LL; // past 32 bits
    EXPECT_EQ(Text(diagnostics::DumpFileBrowserEntry(file)),
              "name='Groove 1.mid'  parent_folder_id=7  folder_id=0  cached_name='Groove 1.mid'  flags=0x0  "
              "size=5000000000");
}

TEST(DiagnosticDumps, GuitarConversionEventsAndStrings)
{
    guitar_setup setup; // standard tuning
    PhraseNoteEvent note;
    // Stores the chosen position in the note as a packed word, which the dump shows as
    // cached_position.
    guitar_word::Set(note, guitar_word::Pack({1, 3, -1, 0}));
    guitar_decision_tree_node start;
    start.note = &note;
    start.pitch = 48;
    // Two ways to play pitch 48: string 0 at 40 plus fret 8, and string 1 at 45 plus fret 3. The
    // star goes to the candidate that equals the chosen position, here the one at index 1.
    start.candidates = {{0, 8, -1, 0}, {1, 3, -1, 0}};
    start.chosen = {1, 3, -1, 0};
    const std::string head =
        Text(PString::Format("Note 48 cached_position=0x%X  pne=%p ", guitar_word::Get(note), &note));
    EXPECT_EQ(Text(diagnostics::DumpGuitarNoteEvent(start, setup)),
              head + "[1:3 chd:0 note:48]\n"
                     "        Possible 0: [0:8 chd:0 note:48]\n"
                     "     *  Possible 1: [1:3 chd:0 note:48]");

    // Copied while the chosen position is still 1:3, because start is changed again further down.
    // With no note attached, the cached position prints as kNone.
    guitar_decision_tree_node release = start;
    release.isRelease = 1;
    release.candidates.clear();
    release.note = nullptr;
    EXPECT_EQ(Text(diagnostics::DumpGuitarNoteEvent(release, setup)),
              Text(PString::Format("Release 48 cached_position=0x%X  pne=%p => [1:3 chd:0 note:48]",
                                   guitar_word::kNone, static_cast<void*>(nullptr))));
    // The candidates are still there, but none equals this choice, so the dump falls back to the
    // short form with the arrow.
    start.chosen = {-1, -1, -1, 5}; // nothing placed
    EXPECT_EQ(Text(diagnostics::DumpGuitarNoteEvent(start, setup)), head + "=> [-1:X note:5]");

    guitar_tab_state state;
    // The state needs the tuning to turn a fret into a note: string 2 is 50, and fret 2 gives 52.
    state.tuning = setup.tuning;
    // An unplayed string that was set keeps its number and prints 0:X, while the entries left
    // untouched print -1:X. All six are listed either way.
    state.strings[0] = {0, -1, -1, 0};
    state.strings[2] = {2, 2, -1, 1};
    EXPECT_EQ(Text(diagnostics::DumpGuitarStrings(state)),
              "String 0: [0:X note:0] | String 1: [-1:X note:0] | String 2: [2:2 chd:1 note:52] | "
              "String 3: [-1:X note:0] | String 4: [-1:X note:0] | String 5: [-1:X note:0] | ");
}

} // namespace

namespace
{

TEST(DiagnosticDumps, ChordsAndScalesRebuildStaleListsFirst)
{
    std::unique_ptr<Song> song = hub_test::MakeSong(2);
    // Goes from the root to its first child and then to that one's first child, whose children
    // carry the chords.
    SongFragment* line = song->GetRootFragment()->ChildAt(0)->ChildAt(0);
    // Writes straight into the fragment's chord, so the two stale marks are set by hand below.
    line->ChildAt(1)->chord.SetTriad(7, false);
    song->chordCacheStale = 1;
    song->scaleCacheStale = 1;
    const std::string text = Text(diagnostics::DumpChordsAndScales(*song));
    // Both marks cleared shows that the dump rebuilt the lists itself before printing.
    EXPECT_EQ(song->chordCacheStale, 0);
    EXPECT_EQ(song->scaleCacheStale, 0);
    ASSERT_EQ(song->chordCache.CountItems(), 2);
    // Read only after the dump, because the cached list is rebuilt there; the count check above
    // makes index 1 valid.
    const std::string second =
        Text(song->chordCache.ItemAt(1)->GetDisplayNamePlain(15, nullptr, true, false));
    EXPECT_EQ(text.substr(0, 9), "\nChords:\n");
    // The second chord covers 0x400 to 0x800, while the first scale runs over the whole 0x800. The
    // scale's name is left out of the search.
    EXPECT_NE(text.find("{pos=0x400 len=0x400 " + second + "} \nScales:\n{pos=0x0 len=0x800 "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.back(), '\n');
}

} // namespace
