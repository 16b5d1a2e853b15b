/*
 * Exports a small composition to MIDI files and to a chord sheet, and checks what lands on disk.
 * SetUp() builds the song; most tests then export, split mido's dump of the file into chunks and
 * compare those with lines that Expected() derives from the track's own collected events. Others
 * compare raw bytes or load the file with our importer, and so run without mido. Model time has
 * 256 ticks to the quarter and file time 96, so positions are scaled by 3/8 throughout. The
 * remaining tests cover refused exports, chord tracks made for the export, and the conductor
 * track.
 */
#include "fileio/MIDIExport.h"
#include "fileio/MIDITrackImport.h"
#include "fileio/SMFWriter.h"
#include "framework/PApplication.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"
#include "tests/fileio/MIDIRoundTrip.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/ScratchFolder.h"
#include "theory/ChordDB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace song_midi_export_test
{

namespace
{
using Lines = std::vector<std::string>;

// Chord names are parsed and spelled through the delivered chord library.
struct ChordLibrary
{
    // Finds the library through VQ_SOURCE_DIR, or, when that is unset or empty, three directories
    // above this source file. A failed load is kept in loaded, since a constructor cannot use
    // ASSERT; the tests check it first.
    ChordLibrary()
    {
        const char* source = std::getenv("VQ_SOURCE_DIR");
        const std::string file =
            (source != nullptr && *source != 0
                 ? std::filesystem::path(source)
                 : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path()) /
            "data" / "Chords" / "DefaultChords.vqCHRD";
        loaded = db.LoadListFile(nullptr, file.c_str(), 0) == 0;
    }
    ChordDB db;
    bool loaded = false;
};

BasicChord Chord(const char* name)
{
    BasicChord chord;
    chord.SetFromName(name);
    return chord;
}

// Times are in model ticks and count from the start of the phrase, not of the song. The velocity
// is the MIDI value from 0 to 127.
struct Note
{
    int32_t start;
    int32_t length;
    int pitch;
    int velocity;
};

// A composition of four chord slots (C, Am at 90 BPM, F in 3/4, G back in 4/4 at 120) and tracks of every
// kind on their own channels.
class SongMIDIExportTest : public ::testing::Test
{
protected:
    // The slots are 1024, 1024, 768 and 768 ticks long, so the song ends at 3584, the end that the
    // tests pass to Expected().
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        ASSERT_TRUE(chords.loaded);
        SongFragment* root = song.rootFragment;
        root->tempo = 120.0f;
        root->signature = TimeSignature::FourFour();
        root->scale.SetMajor();
        root->chordNaming = 0;
        auto* part = new SongFragment;
        root->AddChild(part);
        line = new SongFragment;
        part->AddChild(line);
        slots.push_back(AddSlot(1024, "C"));
        slots.push_back(AddSlot(1024, "Am"));
        // The tempo and signature are set on this slot alone. The next slot falls back to the
        // root's 120 BPM, which is why the conductor track shows a change back at 2048.
        slots.back()->tempo = 90.0f;
        slots.push_back(AddSlot(768, "F"));
        slots.back()->signature = TimeSignature(3, 4);
        slots.push_back(AddSlot(768, "G"));
        song.SetName("Export Song");
        song.SetStructureChanged(false);
        song.UpdateStructure();
        song.RefreshChords();

        lead = AddTrack(Track::kTypeMIDI, "Lead", 0);
        // The model counts programs from 1 and the file from 0: this one appears as "program 0 0
        // 4".
        lead->program = 5;
        AddPhrase(lead, "Intro", 0, 2048, {{0, 256, 60, 100}, {256, 256, 64, 90}, {512, 1024, 67, 80}});
        AddPhrase(lead, "Verse", 2048, 1536, {{0, 512, 72, 70}, {512, 768, 71, 127}});
        bass = AddTrack(Track::kTypeMIDI, "Bass", 3);
        AddPhrase(bass, "Bass line", 1024, 1024, {{0, 1024, 36, 100}, {512, 256, 43, 60}});
        // The last hit rings past the end of the song: the file closes it at the end.
        drums = AddTrack(Track::kTypePercussion, "Drums", 9);
        AddPhrase(drums, "Beat", 0, 3584, {{0, 64, 36, 110}, {1024, 64, 38, 100}, {3500, 200, 42, 90}});
        muted = AddTrack(Track::kTypeMIDI, "Muted", 5);
        AddPhrase(muted, "Quiet", 0, 1024, {{0, 512, 50, 40}});
        muted->muted = 1;
        // Neither this track nor the folder is exported by ExportMIDI(), even with "all". They are
        // here so that a wrongly chosen kind changes the list of names.
        guitar = AddTrack(Track::kTypeGuitarTab, "Guitar", 6);
        AddPhrase(guitar, "Riff", 0, 1024, {{0, 512, 52, 100}});
        AddTrack(Track::kTypeFolder, "Folder", 7);
    }

    SongFragment* AddSlot(int32_t length, const char* chord)
    {
        auto* slot = new SongFragment;
        slot->length = length;
        slot->chord = Chord(chord);
        line->AddChild(slot);
        return slot;
    }

    Track* AddTrack(int32_t type, const char* name, int32_t channel)
    {
        auto* track = new Track(type, 0, nullptr, &song, false);
        track->SetName(name);
        track->channel = channel;
        song.AddTrack(track);
        return track;
    }

    // Absolute notes, in the definition (what regeneration starts from) and as rendered.
    PhraseInstance* AddPhrase(Track* track, const char* name, int32_t start, int32_t length,
                              const std::vector<Note>& notes)
    {
        // Builds a phrase without running any generation: the same notes go into the definition
        // and the rendered list, so collecting the track's events finds them at once.
        PhraseDef def;
        def.name = name;
        def.length = length;
        def.notes.length = length;
        for (const Note& n : notes)
        {
            PhraseNoteEvent note(n.start, n.length, n.pitch, 100);
            // Velocity is stored as a fraction, 127 being 1.0; the collected events carry it as a
            // MIDI value again.
            note.expr = static_cast<float>(n.velocity) / 127.0f;
            def.notes.AddEvent(note);
        }
        auto p = std::make_unique<PhraseInstance>(&def);
        p->rendered_notes = def.notes;
        p->start = start;
        p->track = track;
        p->id = song.nextPhraseId++;
        p->UpdateDisplayRange();
        track->phrases.AddItem(p.get());
        // The pointer is released only after the track's list has taken it, so a throwing
        // AddItem() would not leak the phrase.
        return p.release();
    }

    // What the file must hold for a track: its own collected events over [start, end) at 96 ticks per
    // quarter; a note still sounding at the end closes on the range's last tick.
    Lines Expected(Track* track, const std::string& name, int32_t start, int32_t end)
    {
        // Collects the whole track and cuts the range here, so the exporter's own range handling
        // is checked against separate code.
        TimedEventList list;
        track->CollectMIDIEvents(0, Track::kWholeTrackEnd, &list, false);
        // The shift rounds down: tick 256 becomes 96, and 3500 becomes 1312 from 1312.5.
        const auto at = [start](int64_t tick) { return std::to_string(((tick - start) * 3) >> 3); };
        const std::string channel = std::to_string(track->channel & 15);
        Lines lines{"name " + name};
        std::vector<std::tuple<int32_t, int, int32_t, int>> notes;
        for (const TimedEvent& e : list.events)
        {
            // The range is half-open. An event before it is dropped even when its note still
            // sounds inside it.
            if (e.tick < start || e.tick >= end) continue;
            if (e.status == 0xC0)
                lines.push_back("program " + at(e.tick) + " " + channel + " " + std::to_string(e.data1));
            if (e.status == 0xB0)
                lines.push_back("cc " + at(e.tick) + " " + channel + " " + std::to_string(e.data1) + " " +
                                std::to_string(e.data2));
            if (e.status != 0x90) continue;
            // The sum is taken in 64 bits so that a very long note cannot overflow.
            const int64_t off = int64_t{e.tick} + e.length;
            const int32_t from = ((e.tick - start) * 3) >> 3;
            // Start and end are scaled separately and then subtracted, so the length follows the
            // rounded positions. A note ending exactly at the range's end is pulled back as well:
            // 1024 with an end of 1024 closes at 1023, file tick 383.
            const int32_t to = static_cast<int32_t>((((off < end ? off : end - 1) - start) * 3) >> 3);
            notes.emplace_back(from, e.data1, to - from, e.data2);
        }
        // Notes are listed by start, then pitch, then length, after the program and controller
        // lines, which is the order the dump is compared in.
        std::sort(notes.begin(), notes.end());
        for (const auto& [from, pitch, length, velocity] : notes)
            lines.push_back("note " + std::to_string(from) + " " + std::to_string(length) + " " +
                            std::to_string(pitch) + " " + std::to_string(velocity) + " " + channel);
        return lines;
    }

    static int CountNotes(const Lines& lines)
    {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [](const std::string& l) { return l.rfind("note ", 0) == 0; }));
    }

    // The dump split into chunks (each without its "chunk i" line); the header line first.
    std::vector<Lines> Chunks(const std::string& path)
    {
        std::vector<Lines> chunks;
        for (const std::string& line : mido_support::Dump(path, scratch.Path()))
        {
            // Lines before the first "chunk" line form group 0, the file header. After that, group
            // 1 is the conductor and the tracks start at 2. An empty dump gives no groups, so
            // tests check the size before indexing.
            if (line.rfind("chunk ", 0) == 0 || chunks.empty()) chunks.emplace_back();
            if (line.rfind("chunk ", 0) != 0) chunks.back().push_back(line);
        }
        return chunks;
    }

    static std::vector<std::string> Names(const std::vector<Lines>& chunks)
    {
        std::vector<std::string> names;
        // Skips the header and the conductor. A chunk without lines still adds an empty name,
        // which keeps the count right.
        for (size_t i = 2; i < chunks.size(); ++i)
            names.push_back(chunks[i].empty() ? "" : chunks[i].front());
        return names;
    }

    // Declared before the song, so the library is loaded before the song is built and is destroyed
    // after it.
    ChordLibrary chords;
    ScratchFolder scratch;
    Song song;
    SongFragment* line = nullptr;
    std::vector<SongFragment*> slots;
    Track* lead = nullptr;
    Track* bass = nullptr;
    Track* drums = nullptr;
    Track* muted = nullptr;
    Track* guitar = nullptr;
};

TEST_F(SongMIDIExportTest, FileHoldsWhatTheCompositionRenders)
{
    REQUIRE_MIDO_FOR_EXPORT();
    const std::string path = scratch / "song.mid";
    // Start and end both 0 mean the whole song. The last two arguments are "all tracks" and "write
    // program changes"; the latter may be left out and is then off.
    ASSERT_EQ(song.ExportMIDI(path.c_str(), 0, 0, false, true), 0);

    const std::vector<Lines> chunks = Chunks(path);
    ASSERT_EQ(chunks.size(), 5u); // header line, conductor, three tracks
    EXPECT_EQ(chunks[0], (Lines{"file 1 96 4"}));
    // Slot starts 0, 1024, 2048, 2816 become 0, 384, 768, 1056.
    EXPECT_EQ(chunks[1], (Lines{"name Export Song", "signature 0 4 4", "tempo 0 500000", "tempo 384 666666",
                                "tempo 768 500000", "signature 768 3 4", "signature 1056 4 4"}));

    // The conductor's 666666 is 60,000,000 / 90 rounded down.
    const int32_t end = 3584;
    EXPECT_EQ(chunks[2], Expected(lead, "Lead", 0, end));
    EXPECT_EQ(chunks[3], Expected(bass, "Bass", 0, end));
    EXPECT_EQ(chunks[4], Expected(drums, "Drums", 0, end));
    // The composition really renders: every note of the fixture is in the file.
    EXPECT_EQ(CountNotes(chunks[2]) + CountNotes(chunks[3]) + CountNotes(chunks[4]), 5 + 2 + 3);
    EXPECT_NE(std::find(chunks[2].begin(), chunks[2].end(), "program 0 0 4"), chunks[2].end());
    // Unless asked for, the program change stays out.
    const std::string plain = scratch / "plain.mid";
    ASSERT_EQ(song.ExportMIDI(plain.c_str(), 0, 0, false), 0);
    const std::vector<Lines> without = Chunks(plain);
    ASSERT_EQ(without.size(), 5u);
    EXPECT_EQ(std::find(without[2].begin(), without[2].end(), "program 0 0 4"), without[2].end());
    EXPECT_EQ(CountNotes(without[2]), 5);
    // The hit at 3500 rings past the song's end (3584): it is closed on the last tick of the range, 3583,
    // at file time 1343 (1344 would be the end itself).
    EXPECT_NE(std::find(chunks[4].begin(), chunks[4].end(), "note 1312 31 42 90 9"), chunks[4].end());
}

// Our own export imported again: the same tracks, notes, tempo and signatures.
TEST_F(SongMIDIExportTest, ExportImportsBackTheSame)
{
    // This round trip uses our importer only, so it runs without mido too.
    const std::string path = scratch / "round.mid";
    ASSERT_EQ(song.ExportMIDI(path.c_str(), 0, 0, false), 0);
    MidiImportContext context;
    PString result, warnings;
    context.LoadMIDIFile(result, path.c_str(), warnings);
    ASSERT_EQ(result.View(), "");
    context.data.Finish();
    using Imported = std::vector<std::tuple<int64_t, int64_t, int>>; // start, length in model ticks, pitch
    std::vector<std::tuple<std::string, int, Imported>> tracks;
    for (const auto& record : context.data.records)
    {
        Imported notes;
        // Scales file ticks back to the model: 384 × 256 / 96 = 1024. Apart from the last drum
        // hit, the fixture's times divide by 8, so they lose nothing on the way out and back.
        for (const MIDIImportNote& note : record->notes.Notes())
            notes.emplace_back(note.start * 256 / context.data.division,
                               note.length * 256 / context.data.division, note.key);
        tracks.emplace_back(record->name.String(), record->channel, notes);
    }
    // The conductor chunk does not count as a track on import.
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0],
              std::make_tuple(
                  std::string("Lead"), 0,
                  Imported{{0, 256, 60}, {256, 256, 64}, {512, 1024, 67}, {2048, 512, 72}, {2560, 768, 71}}));
    EXPECT_EQ(tracks[1],
              std::make_tuple(std::string("Bass"), 3, Imported{{1024, 1024, 36}, {1536, 256, 43}}));
    EXPECT_EQ(std::get<0>(tracks[2]), "Drums");
    EXPECT_EQ(std::get<1>(tracks[2]), 9);
    // Only counted, because the last hit does not survive exactly: closed at the song's end, it is
    // written at 1312 with length 31, which reads back as 3498 and 82 instead of 3500 and 200.
    EXPECT_EQ(std::get<2>(tracks[2]).size(), 3u);
    EXPECT_EQ(context.data.records[2]->kindText, "Percussion");
    EXPECT_FLOAT_EQ(context.data.tempo, 120.0f) << "the last tempo event of the file";
    std::vector<std::tuple<int32_t, int32_t, int32_t>> signatures;
    for (const MidiSignatureChange& change : context.data.signatures)
        signatures.emplace_back(change.gridTick, change.numerator, change.denominator);
    EXPECT_EQ(signatures,
              (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{0, 4, 4}, {2048, 3, 4}, {2816, 4, 4}}));
}

TEST_F(SongMIDIExportTest, MuteSoloAndKindChooseTheTracks)
{
    REQUIRE_MIDO_FOR_EXPORT();
    struct Fixture
    {
        Track* none;
        Track* bass;
        Track* muted;
    };
    struct Case
    {
        const char* what;
        // A pointer to member picks which track of the fixture gets the solo; "none" points to a
        // null entry, so no track is soloed.
        Track* Fixture::*soloed;
        bool all;
        std::vector<std::string> names;
    };
    Fixture fixture{nullptr, bass, muted};
    const Case cases[] = {
        {"no solo: the muted track stays out",
         &Fixture::none,
         false,
         {"name Lead", "name Bass", "name Drums"}},
        {"a soloed track alone", &Fixture::bass, false, {"name Bass"}},
        {"a soloed muted track", &Fixture::muted, false, {"name Muted"}},
        {"all: mute and solo do not count",
         &Fixture::bass,
         true,
         {"name Lead", "name Bass", "name Drums", "name Muted"}},
    };
    for (const Case& c : cases)
    {
        // The song is shared by the cases, so the solo of the previous one has to be taken back
        // first.
        for (Track* track : song.tracks)
            track->solo = 0;
        // Solo outranks mute: the muted track is exported when it is soloed, and the tracks
        // without solo stay out.
        if (Track* soloed = fixture.*c.soloed) soloed->solo = 1;
        const std::string path = scratch / "choice.mid";
        ASSERT_EQ(song.ExportMIDI(path.c_str(), 0, 0, c.all), 0) << c.what;
        const std::vector<Lines> chunks = Chunks(path);
        EXPECT_EQ(Names(chunks), c.names) << c.what;
        ASSERT_FALSE(chunks.empty());
        // The header counts the conductor too, hence one more than the names.
        EXPECT_EQ(chunks[0].front(), "file 1 96 " + std::to_string(c.names.size() + 1)) << c.what;
        if (c.all)
        {
            EXPECT_EQ(chunks.back(), Expected(muted, "Muted", 0, 3584)) << "a muted track exported with all";
        }
    }
}

TEST_F(SongMIDIExportTest, RangeExportShiftsNotesAndTempoChanges)
{
    REQUIRE_MIDO_FOR_EXPORT();
    const std::string path = scratch / "range.mid";
    // From the Am slot to the end of the F slot.
    ASSERT_EQ(song.ExportMIDI(path.c_str(), 1024, 2816, false), 0);
    const std::vector<Lines> chunks = Chunks(path);
    ASSERT_EQ(chunks.size(), 5u);
    // The C slot ends at the range start and counts at position 0 with the start's own tempo; the G slot
    // starts at the range end and is left out.
    EXPECT_EQ(chunks[1], (Lines{"name Export Song", "signature 0 4 4", "tempo 0 500000", "tempo 0 666666",
                                "tempo 384 500000", "signature 384 3 4"}));
    // The lead's last note runs from 2560 to 3328 and is cut at 2816: it starts at 576 and closes
    // at file tick 671, one tick short of the 672 where the range ends.
    EXPECT_EQ(chunks[2], Expected(lead, "Lead", 1024, 2816));
    EXPECT_EQ(chunks[3], Expected(bass, "Bass", 1024, 2816));
    EXPECT_EQ(chunks[4], Expected(drums, "Drums", 1024, 2816));
    // The lead's long note from 512 to 1536 is cut: it starts before the range, so its note-on is left out
    // and its note-off has nothing to end.
    for (const std::string& l : chunks[2])
        EXPECT_EQ(l.find("stray"), std::string::npos) << l;
    // The second bass note checked as a plain number, so that a mistake shared by Expected() would
    // show: start (1536 - 1024) × 3 / 8 = 192, length 256 × 3 / 8 = 96.
    EXPECT_EQ(chunks[3].back(), "note 192 96 43 60 3");
}

TEST_F(SongMIDIExportTest, OneTrackAndItsPhrasesAsFiles)
{
    REQUIRE_MIDO_FOR_EXPORT();
    const std::string path = scratch / "bass.mid";
    // The track is found by its id and exported alone, over the whole song since both limits are
    // 0.
    ASSERT_EQ(song.ExportTrackMIDI(path.c_str(), bass->id, 0, 0), 0);
    std::vector<Lines> chunks = Chunks(path);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[1].front(), "name Bass");
    EXPECT_EQ(chunks[2], Expected(bass, "Bass", 0, 3584));

    // Phrase names that look like paths stay inside the folder.
    lead->phrases.ItemAt(0)->definition.name = "../escape";
    lead->phrases.ItemAt(1)->definition.name = "a/b";
    const std::string folder = scratch / "phrases";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(song.ExportTrackPhrasesAsMIDIFiles(lead, folder.c_str()), 0);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    // Each dot and slash of "../escape" becomes an underscore, which gives three of them; "a/b"
    // has one slash and becomes "a_b".
    EXPECT_EQ(files, (std::vector<std::string>{"___escape.mid", "a_b.mid"}));
    // This is where "../" would have led from the phrases folder.
    EXPECT_FALSE(std::filesystem::exists(scratch / "escape.mid"));

    chunks = Chunks(folder + "/a_b.mid");
    ASSERT_EQ(chunks.size(), 3u);
    // Only the file name is changed; the name written inside the file keeps its slash.
    EXPECT_EQ(chunks[1].front(), "name a/b");
    // A phrase's file starts at the phrase, not at the song: the range is 2048 to 3584, and its
    // first note stands at file time 0.
    EXPECT_EQ(chunks[2], Expected(lead, "a/b", 2048, 3584));
    EXPECT_EQ(CountNotes(chunks[2]), 2);
}

TEST_F(SongMIDIExportTest, ChannelAboveFifteenIsReportedAndWrappedOnce)
{
    REQUIRE_MIDO_FOR_EXPORT();
    std::vector<std::string> errors;
    song.exportErrorHook = [&errors](const char* text) { errors.emplace_back(text); };
    bass->channel = 19; // bus 1, channel 3
    const std::string path = scratch / "bus.mid";
    ASSERT_EQ(song.ExportTrackMIDI(path.c_str(), bass->id, 0, 0), 0);
    // Two notes make four channel events, yet there is one message. The channel must therefore be
    // reduced to 19 & 15 = 3 before the events are written; otherwise the writer would report it
    // each time.
    EXPECT_EQ(errors, (std::vector<std::string>{"error: MIDI channel greater than 16"}));
    const std::vector<Lines> chunks = Chunks(path);
    ASSERT_EQ(chunks.size(), 3u);
    // The notes stay complete on the wrapped channel: 1024 and 1536 become 384 and 576.
    EXPECT_EQ(chunks[2], (Lines{"name Bass", "note 384 384 36 100 3", "note 576 96 43 60 3"}));
}

TEST_F(SongMIDIExportTest, SelectedPhrasesOnly)
{
    REQUIRE_MIDO_FOR_EXPORT();
    // Selects the second phrase, "Verse", which starts at 2048.
    lead->phrases.ItemAt(1)->selected = 1;
    const std::string path = scratch / "selected.mid";
    ASSERT_EQ(song.ExportSelectedPhrasesToMIDI(path.c_str(), lead), 0);
    std::vector<Lines> chunks = Chunks(path);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[1].front(), "name Verse");
    // Time counts from the selected phrase: its second note, 512 ticks in and 768 long, becomes
    // 192 and 288.
    EXPECT_EQ(chunks[2], (Lines{"name Verse", "note 0 192 72 70 0", "note 192 288 71 127 0"}));

    // Nothing selected: a track without events named after the track, under the song's name.
    lead->phrases.ItemAt(1)->selected = 0;
    ASSERT_EQ(song.ExportSelectedPhrasesToMIDI(path.c_str(), lead), 0);
    chunks = Chunks(path);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[1].front(), "name Export Song");
    EXPECT_EQ(chunks[2], (Lines{"name Lead"}));
}

TEST_F(SongMIDIExportTest, OverlappingNotesOfOnePitchExportBoth)
{
    REQUIRE_MIDO_FOR_EXPORT();
    // Overlapping phrases sound one pitch twice: 60 from 0 to 1024 and from 512 to 1536, and 62 twice from
    // 2048 on, 256 and 512 long.
    Track* track = AddTrack(Track::kTypeMIDI, "Repeat", 2);
    AddPhrase(track, "First", 0, 1024, {{0, 1024, 60, 100}});
    AddPhrase(track, "Second", 512, 1024, {{0, 1024, 60, 90}});
    AddPhrase(track, "Third", 2048, 512, {{0, 256, 62, 80}});
    AddPhrase(track, "Fourth", 2048, 512, {{0, 512, 62, 70}});

    const std::string path = scratch / "repeat.mid";
    ASSERT_EQ(song.ExportTrackMIDI(path.c_str(), track->id, 0, 0), 0);
    TimedEventList list;
    track->CollectMIDIEvents(0, Track::kWholeTrackEnd, &list, false);
    std::string order;
    // Each status other than 0x90 is written as "off", so the exact string below also shows that
    // no program or controller events are mixed in.
    for (const TimedEvent& e : list.events)
        order += (e.status == 0x90 ? "on" : "off") + std::to_string(e.tick) + " ";
    // This confirms the overlap before the file is looked at: the second 60 starts while the first
    // still sounds, and both notes at 2048 begin on one tick.
    ASSERT_EQ(order, "on0 on512 off1024 off1536 on2048 on2048 off2304 off2560 ");

    // Each note writes its note-on and its note-off; a reader that ends the oldest sounding note of a pitch
    // with each note-off gets all four notes back whole.
    const std::vector<midi_round_trip::FileNotes> read =
        midi_round_trip::ReadWithMido({path}, scratch.Path());
    ASSERT_TRUE(read[0].read);
    // Pairing with the oldest note works here because the notes end in the order they began: the
    // note-off at 1024 ends the 60 from 0, and the one at 1536 ends the 60 from 512.
    EXPECT_TRUE(midi_round_trip::NotesAsWritten(read[0]) ==
                (midi_round_trip::Notes{
                    {0, 384, 60, 100}, {192, 384, 60, 90}, {768, 96, 62, 80}, {768, 192, 62, 70}}));
}

TEST_F(SongMIDIExportTest, NotesOfOnePitchOnOneTickExportBothWhole)
{
    REQUIRE_MIDO_FOR_EXPORT();
    // One phrase holds 60 twice from 0, the longer one first; 64 twice at 1024 with the shorter first; 67
    // twice with the same start and length (a file's note held twice) exports twice.
    Track* track = AddTrack(Track::kTypeMIDI, "Accents", 2);
    // The longer 60 is deliberately listed first. Written in that order, the note-off at file tick
    // 48 would end the velocity 100 note, and the two would swap lengths.
    AddPhrase(track, "Held", 0, 2048,
              {{0, 1024, 60, 100},
               {0, 128, 60, 50},
               {1024, 64, 64, 40},
               {1024, 512, 64, 120},
               {1536, 256, 67, 90},
               {1536, 256, 67, 80}});

    const std::string path = scratch / "accents.mid";
    ASSERT_EQ(song.ExportTrackMIDI(path.c_str(), track->id, 0, 0), 0);
    // A reader pairing each note-off with the oldest sounding note of its pitch gets every note back with its
    // own length and velocity: the file names the shorter one of a pair first.
    const std::vector<midi_round_trip::FileNotes> read =
        midi_round_trip::ReadWithMido({path}, scratch.Path());
    ASSERT_TRUE(read[0].read);
    // The short 60 keeps 128 × 3 / 8 = 48 ticks with velocity 50, the long one 384 with velocity
    // 100. The equal 67s cannot be told apart by length, but both velocities must come back.
    EXPECT_TRUE(midi_round_trip::NotesAsWritten(read[0]) == (midi_round_trip::Notes{{0, 48, 60, 50},
                                                                                    {0, 384, 60, 100},
                                                                                    {384, 24, 64, 40},
                                                                                    {384, 192, 64, 120},
                                                                                    {576, 96, 67, 80},
                                                                                    {576, 96, 67, 90}}));
    for (const midi_round_trip::FileNote& note : read[0].notes)
        EXPECT_FALSE(note.open) << note.pitch;
}

// ---- failures: nothing half-written, an old file kept

std::string ReadAll(const std::string& path)
{
    return ReadTextFile(path);
}

TEST_F(SongMIDIExportTest, FailuresLeaveNoFileAndKeepTheOldOne)
{
    // The parent folder does not exist, so no file can be created there. Each export must return
    // -1 and must not create the folder itself, which is checked at the end of this block.
    const std::string missing = scratch / "missing/song.mid";
    EXPECT_EQ(song.ExportMIDI(missing.c_str(), 0, 0, false), -1);
    EXPECT_EQ(song.ExportTrackMIDI(missing.c_str(), lead->id, 0, 0), -1);
    EXPECT_EQ(song.ExportSelectedPhrasesToMIDI(missing.c_str(), lead), -1);
    EXPECT_EQ(song.ExportTrackPhrasesAsMIDIFiles(lead, (scratch / "missing").c_str()), -1);
    EXPECT_EQ(song.ExportChordSheet(missing.c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(scratch / "missing"));

    // A track lock held for another thread refuses every export.
    const std::string path = scratch / "old.mid";
    WriteTextFile(path, "old contents");
    song.trackLock.SetBlockingThread(0xFFFF'FFF0u);
    EXPECT_EQ(song.ExportMIDI(path.c_str(), 0, 0, true), -1);
    EXPECT_EQ(song.ExportTrackMIDI(path.c_str(), lead->id, 0, 0), -1);
    EXPECT_EQ(song.ExportSelectedPhrasesToMIDI(path.c_str(), lead), -1);
    // Exports into the scratch folder itself, so a phrase file written despite the lock would
    // appear in the listing below.
    EXPECT_EQ(song.ExportTrackPhrasesAsMIDIFiles(lead, scratch.Path().c_str()), -1);
    EXPECT_EQ(song.ExportChordsToMIDI(path.c_str(), 0, 0, 0, false), -1);
    song.trackLock.SetBlockingThread(0);
    // The refusals must come before the target is opened for writing, or its old text would be
    // gone.
    EXPECT_EQ(ReadAll(path), "old contents");

    // Only the old file and nothing beside it: no temporary files left behind.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, (std::vector<std::string>{"old.mid"}));
}

TEST_F(SongMIDIExportTest, AnInstalledChordsBuilderFillsTheTrackWhichIsRemovedAgain)
{
    const std::string path = scratch / "chords.mid";
    const int before = song.GetTrackCount();
    // Stays -1 if the builder is not called, so the comparison with 7 also proves that the call
    // took place.
    int32_t option = -1;
    // The builder is set on the class, not on this song, and its lambda refers to locals of this
    // test. It therefore has to be taken out again before the test ends.
    Song::SetChordTrackBuilder(
        [&](Song& s, Track& track, bool addJoin, int32_t value)
        {
            option = value;
            EXPECT_TRUE(addJoin);
            EXPECT_EQ(&s, &song);
            EXPECT_EQ(track.GetName(), "Chords");
            EXPECT_EQ(track.channel, 1);
            // The builder fills the track handed to it, just as SetUp() fills the fixture's
            // tracks; the export then writes what it finds there.
            AddPhrase(&track, "Chord", 0, 1024, {{0, 1024, 48, 100}, {0, 1024, 52, 100}, {0, 1024, 55, 100}});
        });
    EXPECT_EQ(song.ExportChordsToMIDI(path.c_str(), 0, 1024, 7, false), 0);
    Song::SetChordTrackBuilder(nullptr);
    EXPECT_EQ(option, 7);
    // The track exists only for the export. The count must be back to its old value once the call
    // returns.
    EXPECT_EQ(song.GetTrackCount(), before);

    // The checks above need no mido, so the test ends here as passed rather than being skipped.
    if (!mido_support::Available()) return;
    const std::vector<Lines> chunks = Chunks(path);
    ASSERT_EQ(chunks.size(), 3u);
    // The chord lasts to the range's end, so it closes on the range's last tick.
    EXPECT_EQ(chunks[2],
              (Lines{"name Chords", "note 0 383 48 100 1", "note 0 383 52 100 1", "note 0 383 55 100 1"}));
}

// Without a builder installed, the export fills its track with the master track's chords.
TEST_F(SongMIDIExportTest, TheMasterChordsExportAsAChordTrack)
{
    // Takes out any builder that is still installed, since it would otherwise be used instead of
    // the master track's chords.
    Song::SetChordTrackBuilder(nullptr);
    const std::string path = scratch / "master-chords.mid";
    const int before = song.GetTrackCount();
    ASSERT_EQ(song.ExportChordsToMIDI(path.c_str(), 0, 0, 0, false), 0);
    EXPECT_EQ(song.GetTrackCount(), before);

    if (!mido_support::Available()) return;
    const std::vector<Lines> chunks = Chunks(path);
    ASSERT_EQ(chunks.size(), 3u);
    // The pitch classes sounding from each chord's start (96 ticks to the quarter): C, Am, F and G.
    std::map<int, std::set<int>> sounding;
    for (const std::string& text : chunks[2])
    {
        int start = 0, length = 0, pitch = 0, velocity = 0, channel = 0;
        // Only note lines yield all five numbers, so the name line and others are passed over.
        if (std::sscanf(text.c_str(), "note %d %d %d %d %d", &start, &length, &pitch, &velocity, &channel) ==
            5)
            sounding[start].insert(pitch % 12);
    }
    // The chords start at model ticks 0, 1024, 2048 and 2816. The sets must match fully, so an
    // extra pitch class or an extra start time fails as well.
    EXPECT_EQ(sounding, (std::map<int, std::set<int>>{
                            {0, {0, 4, 7}}, {384, {9, 0, 4}}, {768, {5, 9, 0}}, {1056, {7, 11, 2}}}));
}

// ---- the conductor track

TEST_F(SongMIDIExportTest, ChordMarkersFollowThePreference)
{
    REQUIRE_MIDO_FOR_EXPORT();
    // The preference is read from the application's settings, so an application object has to
    // exist during the exports.
    PApplication app("", false);
    app.Settings().SetInt32(midi_export::kChordsAsMarkersKey, 1);
    // A slot without any chord in force is marked "---".
    slots[3]->chord = BasicChord();
    const std::string path = scratch / "markers.mid";
    // A single track is exported, yet the markers cover all the slots: they belong to the
    // conductor track, not to the chosen one.
    ASSERT_EQ(song.ExportTrackMIDI(path.c_str(), bass->id, 0, 0), 0);
    const std::vector<Lines> chunks = Chunks(path);
    ASSERT_GE(chunks.size(), 2u);
    Lines markers;
    for (const std::string& l : chunks[1])
        if (l.rfind("marker ", 0) == 0) markers.push_back(l);
    EXPECT_EQ(markers, (Lines{"marker 0 C", "marker 384 Am", "marker 768 F", "marker 1056 ---"}));

    // The same file is written again with the preference off, which shows that the setting is read
    // at each export.
    app.Settings().SetInt32(midi_export::kChordsAsMarkersKey, 0);
    ASSERT_EQ(song.ExportTrackMIDI(path.c_str(), bass->id, 0, 0), 0);
    const std::vector<Lines> plain = Chunks(path);
    ASSERT_GE(plain.size(), 2u);
    for (const std::string& l : plain[1])
        EXPECT_EQ(l.rfind("marker ", 0), std::string::npos) << l;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    const std::string text = ReadTextFile(path);
    // Where char is signed, 0xFF is stored as -1; the conversion to uint8_t brings it back to 255.
    return {text.begin(), text.end()};
}

TEST(MIDIExport, ConductorBytesOfAPhraseExport)
{
    ScratchFolder scratch;
    const std::string path = scratch / "phrase.mid";
    // Without a track writer the one track still gets a chunk, with only an end of track in it,
    // and the header counts two chunks with the conductor.
    ASSERT_EQ(WriteMIDIFile(path.c_str(), 1, 120, nullptr, nullptr, "Riff", 4, 3), 0);
    // The conductor's length of 27 is 8 bytes for the name, 8 for the signature, 7 for the tempo
    // and 4 for the end of track. The tempo 07 A1 20 is 500,000 microseconds, which is 120 BPM.
    const std::vector<uint8_t> expected = {'M',  'T',  'h',  'd', 0,    0,    0,    6,    0,    1,    0, 2,
                                           0,    96,   'M',  'T', 'r',  'k',  0,    0,    0,    27,   0, 0xFF,
                                           0x03, 4,    'R',  'i', 'f',  'f',  0,    0xFF, 0x58, 4,    4, 2,
                                           0x18, 0x08, // a denominator of 3 is written as a quarter
                                           0,    0xFF, 0x51, 3,   0x07, 0xA1, 0x20, 0,    0xFF, 0x2F, 0, 'M',
                                           'T',  'r',  'k',  0,   0,    0,    4,    0,    0xFF, 0x2F, 0};
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST(MIDIExport, SelectionChoosesTheChunks)
{
    ScratchFolder scratch;
    const std::string path = scratch / "three.mid";
    std::vector<int> asked;
    const uint8_t selection[] = {1, 0, 1};
    // Called once for each selected track. The returned 96 is the delta before the end of track,
    // as with the writer's own track hook.
    const MIDITrackWriter writer = [&](int index, const MIDIExportTarget& target)
    {
        asked.push_back(index);
        const uint8_t note[] = {static_cast<uint8_t>(60 + index), 100};
        target.writer.WriteChannelEvent(0, 0x90, index, note, 2);
        return 96;
    };
    // Three tracks are offered and two selected; the selection holds one byte per track.
    ASSERT_EQ(WriteMIDIFile(path.c_str(), 3, 100, writer, nullptr, "", 4, 4, 2, selection), 0);
    // The writer gets the index in the full list, so the second chunk asks for 2, not 1.
    EXPECT_EQ(asked, (std::vector<int>{0, 2}));
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 14u);
    // Bytes 10 and 11 hold the track count, high byte first.
    EXPECT_EQ(bytes[11], 3) << "conductor and two tracks";
    // 100 BPM: 600,000 microseconds per quarter.
    const std::vector<uint8_t> tempo = {0xFF, 0x51, 3, 0x09, 0x27, 0xC0};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), tempo.begin(), tempo.end()), bytes.end());
}

TEST_F(SongMIDIExportTest, FractionalTemposAndUnchangedSlots)
{
    // The start tempo is truncated; a slot's own fractional tempo is converted exactly.
    song.rootFragment->tempo = 100.5f;
    slots[1]->tempo = 100.5f;
    // A default signature stands for none of its own, so the slot keeps the 4/4 in force.
    slots[2]->signature = TimeSignature();
    slots[3]->tempo = 100.5f;
    // The tempos were changed after SetUp() had worked out the structure, so that is done again
    // before the export.
    song.SetStructureChanged(false);
    song.UpdateStructure();
    const std::string path = scratch / "tempo.mid";
    ASSERT_EQ(song.ExportTrackMIDI(path.c_str(), bass->id, 0, 0), 0);
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // Counts a byte pattern anywhere in the file. The search resumes one byte after each hit, so
    // overlapping matches would count too.
    const auto count = [&](std::vector<uint8_t> pattern)
    {
        int n = 0;
        for (auto it = bytes.begin();
             (it = std::search(it, bytes.end(), pattern.begin(), pattern.end())) != bytes.end(); ++it)
            ++n;
        return n;
    };
    EXPECT_EQ(count({0xFF, 0x51, 3, 0x09, 0x27, 0xC0}), 1) << "100 BPM at the start";
    // 60,000,000 / 100.5 = 597,014: one change at the first slot, none for the slots that keep it.
    EXPECT_EQ(count({0xFF, 0x51, 3, 0x09, 0x1C, 0x16}), 1);
    // The one signature event is the one at the start; without it the file would not state its
    // 4/4.
    EXPECT_EQ(count({0xFF, 0x58, 4}), 1) << "no signature change";
}

// ---- the chord sheet

TEST(SongChordSheet, PositionsScaleTempoSignatureAndChords)
{
    ChordLibrary library;
    ASSERT_TRUE(library.loaded);
    ScratchFolder scratch;
    Song song;
    SongFragment* root = song.rootFragment;
    root->tempo = 120.0f;
    root->signature = TimeSignature::FourFour();
    root->scale.SetMajor();
    root->chordNaming = 0;
    auto* part = new SongFragment;
    root->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    const char* chords[] = {"C", "Am", nullptr, "G7"};
    // The slots start at 0, 1024, 1664 and 2048, so one of them begins off the beat while the last
    // falls on bar 3.
    const int32_t lengths[] = {1024, 640, 384, 1024};
    for (int i = 0; i < 4; ++i)
    {
        auto* slot = new SongFragment;
        slot->length = lengths[i];
        // A null name leaves the slot without a chord of its own, and nothing above it supplies
        // one.
        if (chords[i] != nullptr) slot->chord = Chord(chords[i]);
        // Changes of tempo and signature get their own line at the slot's position, ahead of its
        // chord.
        if (i == 3)
        {
            slot->tempo = 90.0f;
            slot->signature = TimeSignature(3, 4);
        }
        line->AddChild(slot);
    }
    song.SetStructureChanged(false);
    song.UpdateStructure();
    song.RefreshChords();

    const std::string path = scratch / "sheet.txt";
    ASSERT_EQ(song.ExportChordSheet(path.c_str()), 0);
    // The scale's name is taken from the model, so the test does not depend on how it is spelled.
    // Everything else, including the spaces and the CR LF line ends, is compared literally.
    const std::string scale = root->scale.GetName().String();
    // The third slot has no chord and inherits none: "---". It starts at 1664: bar 2, beat 3 and the half of
    // a quarter.
    EXPECT_EQ(ReadTextFile(path), "1.1.000  " + scale +
                                      "   Tempo=120 BPM   Signature=4/4   \r\n1.1.000  C\r\n"
                                      "2.1.000  Am\r\n"
                                      "2.3.128  ---\r\n"
                                      "3.1.000  Tempo=90 BPM   Signature=3/4   \r\n3.1.000  G7\r\n");
}

} // namespace
} // namespace song_midi_export_test
