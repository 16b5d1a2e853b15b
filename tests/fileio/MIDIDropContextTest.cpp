#include "fileio/MIDIDropContext.h"
#include "fileio/MIDITrackImport.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/fileio/MIDIEventBuilder.h"
#include "tests/fileio/SMFTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace midi_drop_context_test
{

namespace
{
using midi_event_builder::TrackBytes;
constexpr int32_t kBar = 1024;

// Writes the tracks as a format-1 file at 256 ticks a quarter (file ticks are model ticks).
std::string WriteMIDIFile(const std::string& path, std::vector<TrackBytes> tracks)
{
    std::vector<std::vector<uint8_t>> chunks;
    for (TrackBytes& track : tracks)
        chunks.push_back(track.Build());
    const std::vector<uint8_t> bytes = SMFImage(1, 256, chunks);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A melody on channel 2 with program 25 at 400 BPM, and a drum track on channel 10.
std::vector<TrackBytes> BandTracks()
{
    TrackBytes melody;
    melody.Meta(0, 0x51, {0x02, 0x49, 0xF0}); // 150,000 µs a quarter
    melody.events.push_back({0, {0xC2, 25}});
    for (int i = 0; i < 8; ++i)
        melody.Note(static_cast<uint32_t>(i * 256), 200, 60 + (i % 3) * 4, 2);
    melody.On(8 * 256, 72, 2); // never ended: gets 16 ticks
    TrackBytes drums;
    for (int i = 0; i < 4; ++i)
        drums.Note(static_cast<uint32_t>(512 + i * 256), 64, 36, 9);
    return {melody, drums};
}

std::vector<std::pair<int32_t, int32_t>> NoteStartsAndLengths(const PhraseInstance& phrase)
{
    std::vector<std::pair<int32_t, int32_t>> notes;
    for (int i = 0; i < phrase.definition.notes.CountEvents(); ++i)
        notes.emplace_back(phrase.start + phrase.definition.notes.EventAt(i).start,
                           phrase.definition.notes.EventAt(i).length);
    return notes;
}

TEST(DroppedMIDIFile, BecomesASongByTheFixedRules)
{
    ScratchFolder scratch;
    const std::string path = WriteMIDIFile(scratch / "Band.mid", BandTracks());
    MidiImportContext import;
    PString result, warnings;
    import.LoadMIDIFile(result, path.c_str(), warnings);
    ASSERT_EQ(result.View(), "");
    std::unique_ptr<Song> song(import.CreateSongFromImport(false));
    ASSERT_NE(song, nullptr);

    EXPECT_EQ(song->name.View(), "Band.mid");
    EXPECT_FLOAT_EQ(song->rootFragment->tempo, 400.0f) << "a drop keeps tempos up to 600";
    ASSERT_EQ(song->rootFragment->CountChildren(), 1);
    const SongFragment* line = song->rootFragment->ChildAt(0)->ChildAt(0);
    ASSERT_EQ(line->CountChildren(), 1);
    const int32_t firstRecordEnd = import.data.records.front()->end;
    EXPECT_EQ(line->ChildAt(0)->length, firstRecordEnd) << "one slot as long as the first record";

    ASSERT_EQ(song->tracks.CountItems(), 2);
    Track* melody = song->GetTrack(0);
    EXPECT_EQ(melody->type, Track::kTypeMIDI);
    EXPECT_EQ(melody->channel, 2);
    EXPECT_EQ(melody->GetInstrument().program, 25);
    ASSERT_EQ(melody->phrases.CountItems(), 1);
    const PhraseInstance& phrase = *melody->phrases.ItemAt(0);
    EXPECT_EQ(phrase.definition.name.View(), "Band.mid") << "named after the file";
    EXPECT_EQ(phrase.start, 0) << "added at tick 0, not trimmed to its first note";
    EXPECT_EQ(phrase.length, firstRecordEnd);
    const auto notes = NoteStartsAndLengths(phrase);
    ASSERT_EQ(notes.size(), 9u);
    EXPECT_EQ(notes.front(), std::make_pair(0, 200));
    EXPECT_EQ(notes.back(), std::make_pair(8 * 256, 16));

    Track* drums = song->GetTrack(1);
    EXPECT_EQ(drums->type, Track::kTypePercussion);
    EXPECT_EQ(drums->channel, 9);
    ASSERT_EQ(drums->phrases.CountItems(), 1);
    EXPECT_EQ(drums->phrases.ItemAt(0)->definition.name.View(), "perc");
    EXPECT_EQ(drums->phrases.ItemAt(0)->start, 512) << "drums are trimmed to their content";
    EXPECT_EQ(NoteStartsAndLengths(*drums->phrases.ItemAt(0)).front(), std::make_pair(512, 64));
}

TEST(DroppedMIDIFile, TrimmingStartsOnTheBarOfTheFirstNote)
{
    ScratchFolder scratch;
    TrackBytes melody;
    melody.Note(2 * kBar + 256, 256, 60); // beat 2 of bar 3
    melody.Note(2 * kBar + 768, 256, 64);
    const std::string path = WriteMIDIFile(scratch / "Late.mid", {melody});
    MidiImportContext import;
    PString result, warnings;
    import.LoadMIDIFile(result, path.c_str(), warnings);
    ASSERT_EQ(result.View(), "");
    import.trimSilence = 1;
    std::unique_ptr<Song> song(import.CreateSongFromImport(false));
    const auto notes = NoteStartsAndLengths(*song->GetTrack(0)->phrases.ItemAt(0));
    EXPECT_EQ(notes, (std::vector<std::pair<int32_t, int32_t>>{{256, 256}, {768, 256}}));
}

TEST(DroppedMIDIFile, TheSameFileIsReadAndAnalysedOnce)
{
    ScaleDB scales;
    ChordDB library;
    ASSERT_EQ(scales.LoadListFile(nullptr, DefaultDataFile("Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
    ASSERT_EQ(library.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
    ScratchFolder scratch;
    TrackBytes chords;
    for (int bar = 0; bar < 4; ++bar)
        chords.Chord(static_cast<uint32_t>(bar * kBar), kBar,
                     bar % 2 == 0 ? std::initializer_list<int>{60, 64, 67}
                                  : std::initializer_list<int>{55, 59, 62});
    const std::string first = WriteMIDIFile(scratch / "Chords.mid", {chords});
    const std::string second = WriteMIDIFile(scratch / "Band.mid", BandTracks());
    std::vector<std::pair<std::string, uint32_t>> shown;
    MIDIDropContext drop([&](const PString& text, uint32_t colour)
                         { shown.emplace_back(text.String(), colour); });

    Song* plain = drop.LoadSong(first.c_str(), false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(drop.LoadSong(first.c_str(), false), plain);
    EXPECT_EQ(drop.LoadSong(nullptr, false), plain);
    Song* analysed = drop.LoadSong(nullptr, true);
    ASSERT_NE(analysed, nullptr);
    EXPECT_NE(analysed, plain);
    EXPECT_EQ(drop.LoadSong(first.c_str(), true), analysed);
    EXPECT_EQ(drop.Loads(), 1);
    EXPECT_TRUE(shown.empty());

    // Only the analysed song has the detected chords as slots: C and G, bar by bar.
    std::vector<int> roots;
    analysed->rootFragment->ForEach(
        [&](SongFragment* node)
        {
            if (node->level == 3) roots.push_back(node->chord.root % 12);
        });
    EXPECT_EQ(roots, (std::vector<int>{0, 7, 0, 7}));
    int plainSlots = 0;
    plain->rootFragment->ForEach([&](SongFragment* node) { plainSlots += node->level == 3 ? 1 : 0; });
    EXPECT_EQ(plainSlots, 1);

    // The tracks of the songs made get the defaults the editor gives new tracks.
    std::vector<std::string> given;
    drop.newTrackDefaults = [&](Track& track) { given.emplace_back(track.GetName().String()); };
    Song* band = drop.LoadSong(second.c_str(), false);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(drop.Loads(), 2);
    EXPECT_EQ(given.size(), static_cast<size_t>(band->tracks.CountItems()));
}

TEST(DroppedMIDIFile, AFileThatCannotBeReadShowsTheErrorAndIsNotKept)
{
    ScratchFolder scratch;
    WriteTextFile(scratch / "Broken.mid", "MThd but not really");
    std::vector<std::pair<std::string, uint32_t>> shown;
    MIDIDropContext drop([&](const PString& text, uint32_t colour)
                         { shown.emplace_back(text.String(), colour); });
    for (const std::string& path : {scratch / "Missing.mid", scratch / "Broken.mid"})
    {
        SCOPED_TRACE(path);
        shown.clear();
        EXPECT_EQ(drop.LoadSong(path.c_str(), false), nullptr);
        ASSERT_EQ(shown.size(), 1u);
        if (path.ends_with("Missing.mid"))
            EXPECT_EQ(shown[0].first, "The requested MIDI file could not be opened.");
        else
            EXPECT_FALSE(shown[0].first.empty());
        EXPECT_EQ(shown[0].second, MIDIDropContext::kErrorColour);
        // Asked again, the file is read again rather than served as an empty import.
        EXPECT_EQ(drop.LoadSong(nullptr, false), nullptr);
    }
    EXPECT_EQ(drop.Loads(), 2);
}

// A dropped file longer than an import holds comes in with what fits, and its feedback says what is left out.
TEST(DroppedMIDIFile, AFileTooLongForTheImportSaysWhatIsLeftOut)
{
    ScratchFolder scratch;
    // At a division of 1 a file tick is a quarter note: 2,000 bars of 4/4 end at tick 8,000.
    TrackBytes melody;
    melody.Note(0, 1, 60);
    melody.Note(8000, 1, 62);
    melody.Note(8100, 1, 64);
    const std::vector<uint8_t> bytes = SMFImage(1, 1, {melody.Build()});
    const std::string path = scratch / "Long.mid";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::vector<std::pair<std::string, uint32_t>> shown;
    MIDIDropContext drop([&](const PString& text, uint32_t colour)
                         { shown.emplace_back(text.String(), colour); });
    Song* song = drop.LoadSong(path.c_str(), false);
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first,
              "The file is longer than 2000 bars of 4/4: only its first 8000 quarter notes are "
              "imported, 2 notes after them are left out!\n");
    EXPECT_EQ(shown[0].second, MIDIDropContext::kInfoColour);
}

} // namespace
} // namespace midi_drop_context_test
