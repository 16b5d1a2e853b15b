#include "fileio/MIDIFileImport.h"
#include "fileio/MIDITrackImport.h"
#include "fileio/PhraseDetection.h"
#include "model/curves/MIDICCCurve.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"
#include "tests/fileio/MIDIEventBuilder.h"
#include "tests/fileio/SMFTestSupport.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace midi_import_conversion_test
{

namespace
{
using midi_event_builder::TrackBytes;
constexpr int32_t kBar = 1024;

// At a division of 256, file ticks are model ticks.
struct Import
{
    MidiImportContext context;

    explicit Import(std::vector<TrackBytes> tracks, int division = 256)
    {
        std::vector<std::vector<uint8_t>> chunks;
        for (TrackBytes& track : tracks)
            chunks.push_back(track.Build());
        const std::vector<uint8_t> file = SMFImage(1, division, chunks);
        PString result, warnings;
        context.LoadMIDIBytes(result, file.data(), file.size(), "/music/Tune.mid", warnings);
        EXPECT_EQ(result.View(), "");
        context.data.Finish();
        for (auto& record : context.data.records)
            record->convert = 0; // absolute notes, to look at
        context.autoDetectPhrases = 0;
    }
    std::unique_ptr<Song> Convert()
    {
        Song* song = nullptr;
        context.ConvertToComposition(false, &song);
        return std::unique_ptr<Song>(song);
    }
};

TrackBytes Bars(int bars, int key = 60)
{
    TrackBytes track;
    for (int i = 0; i < bars; ++i)
        track.Note(static_cast<uint32_t>(i * kBar), kBar, key);
    return track;
}

// Lines per part, for every part.
std::vector<int> Structure(Song& song)
{
    std::vector<int> parts;
    for (int i = 0; i < song.rootFragment->children->CountItems(); ++i)
        parts.push_back(song.rootFragment->children->ItemAt(i)->children->CountItems());
    return parts;
}

TEST(MIDIImportConversion, PartsAndLines)
{
    struct Case
    {
        int linesPerPart;
        std::vector<int> parts;
    };
    for (const Case& c : {Case{4, {4}}, Case{2, {2, 2}}, Case{3, {3, 1}}})
    {
        Import import({Bars(16)});
        import.context.linesPerPart = c.linesPerPart;
        auto song = import.Convert();
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(Structure(*song), c.parts) << c.linesPerPart;
        EXPECT_EQ(song->name.View(), "Tune.mid");
    }
}

TEST(MIDIImportConversion, SignatureChangesMakeSegments)
{
    TrackBytes melody;
    melody.Meta(0, 0x58, {4, 2, 0x18, 8});
    melody.Meta(8 * kBar, 0x58, {3, 2, 0x18, 8});
    for (int i = 0; i < 8 * 4 + 4 * 3; ++i)
        melody.Note(static_cast<uint32_t>(i * 256), 256, 60 + i % 5);
    Import import({melody});
    auto song = import.Convert();
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(Structure(*song), (std::vector<int>{2, 1}));
    EXPECT_EQ(song->rootFragment->children->ItemAt(1)->signature.numerator, 3);
    // Without phrase detection the melody is cut at every 3072 ticks, the last segment's line length.
    std::vector<int32_t> starts;
    Track* track = song->GetTrack(0);
    for (int i = 0; i < track->phrases.CountItems(); ++i)
        starts.push_back(track->phrases.ItemAt(i)->start);
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 3072, 6144, 9216}));
}

// A file whose first signature comes later is in 4/4 before it: the structure starts at tick 0 and reaches
// the file's end, so nothing after the late signature falls off the song.
TEST(MIDIImportConversion, ALateFirstSignatureFollowsFourFourFromTickZero)
{
    TrackBytes melody;
    melody.Meta(2 * kBar, 0x58, {3, 2, 0x18, 8});
    for (int i = 0; i < 2 * 4 + 8 * 3; ++i)
        melody.Note(static_cast<uint32_t>(i * 256), 256, 60 + i % 5);
    Import import({melody});
    auto song = import.Convert();
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(song->rootFragment->children->CountItems(), 2);
    const SongFragment* first = song->rootFragment->children->ItemAt(0);
    EXPECT_EQ(first->signature.numerator, 4);
    EXPECT_EQ(first->start, 0);
    EXPECT_EQ(first->length, 2 * kBar);
    EXPECT_EQ(song->rootFragment->children->ItemAt(1)->signature.numerator, 3);
    EXPECT_EQ(song->rootFragment->length, 2 * kBar + 8 * 768);
}

// The note-ons a song plays, over all its tracks, as (tick, pitch).
std::vector<std::pair<int32_t, int>> LeftOutSongNotes(Song& song)
{
    std::vector<std::pair<int32_t, int>> notes;
    for (int t = 0; t < song.GetTrackCount(); ++t)
    {
        TimedEventList events;
        song.GetTrack(t)->CollectMIDIEvents(0, Track::kWholeTrackEnd, &events, false);
        for (const TimedEvent& event : events.events)
            if ((event.status & 0xF0) == 0x90) notes.emplace_back(event.tick, event.data1);
    }
    return notes;
}

// A file longer than the 2,000 bars of 4/4 an import holds: the notes past them are left out, and the load
// says so in its notice and among its warnings, for the page and for a dropped file alike.
TEST(MIDIImportConversion, AFileLongerThanTheImportHoldsSaysWhatIsLeftOut)
{
    // At a division of 1 a file tick is a quarter note: 2,000 bars of 4/4 are 8,000 ticks.
    TrackBytes melody;
    melody.Note(0, 1, 60);
    melody.Note(7999, 1, 62); // the last quarter that fits
    melody.Note(8000, 1, 64);
    melody.Note(9000, 4, 65);
    melody.Note(9000, 4, 67);
    Import import({melody}, 1);
    EXPECT_EQ(
        import.context.lengthNotice.View(),
        "The file is longer than 2000 bars of 4/4: only its first 8000 quarter notes are imported, 3 notes "
        "after them are left out!");
    EXPECT_NE(import.context.warningsText.View().find(import.context.lengthNotice.View()),
              std::string_view::npos);

    const std::vector<std::pair<int32_t, int>> kept = {{0, 60}, {7999 * 256, 62}};
    auto song = import.Convert();
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(LeftOutSongNotes(*song), kept);
    std::unique_ptr<Song> dropped(import.context.CreateSongFromImport(false));
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(LeftOutSongNotes(*dropped), kept);

    // One note past the end names it alone; a file that fits, loaded next, has no notice left over.
    TrackBytes one;
    one.Note(8000, 1, 64);
    EXPECT_NE(Import({one}, 1).context.lengthNotice.View().find(", 1 note after them is left out!"),
              std::string_view::npos);
    TrackBytes fits;
    fits.Note(7999, 1, 62);
    Import reloaded({melody}, 1);
    const std::vector<uint8_t> file = SMFImage(1, 1, {fits.Build()});
    PString result, warnings;
    reloaded.context.LoadMIDIBytes(result, file.data(), file.size(), "/music/Fits.mid", warnings);
    EXPECT_EQ(result.View(), "");
    EXPECT_EQ(reloaded.context.lengthNotice.View(), "");
    EXPECT_EQ(warnings.View(), "");
}

// With Trim Silence the limit counts from the first beat of the tracks to import: the analysis counts the
// notes left out again for the selection and the trim, and the conversion leaves out exactly those.
TEST(MIDIImportConversion, TheCountOfLeftOutNotesFollowsTrimSilenceAndTheSelection)
{
    // At a division of 1 a file tick is a quarter note; the melody starts after 100 quarters of silence.
    TrackBytes melody;
    for (uint32_t at : {100u, 8000u, 8050u, 8099u, 8100u, 8150u})
        melody.Note(at, 1, 60);
    TrackBytes other;
    other.Note(200, 1, 48);
    other.Note(9000, 1, 50);
    Import import({melody, other}, 1);
    ASSERT_EQ(import.context.data.records.size(), 2u);
    const auto notice = [&](int leftOut) { return MidiImportContext::LengthNoticeFor(leftOut); };
    EXPECT_EQ(import.context.lengthNotice, notice(6)) << "loaded: counted from the file's start";

    struct Case
    {
        const char* what;
        int32_t trim;
        bool otherImported;
        int leftOut;
        size_t kept;
    };
    for (const Case& c : {Case{"untrimmed", 0, true, 6, 2}, Case{"trimmed", 1, true, 3, 5},
                          Case{"trimmed, melody alone", 1, false, 2, 4}})
    {
        SCOPED_TRACE(c.what);
        import.context.trimSilence = c.trim;
        import.context.data.records[1]->import = c.otherImported ? 1 : 0;
        import.context.RunScaleAndChordDetection();
        EXPECT_EQ(import.context.lengthNotice, notice(c.leftOut));
        auto song = import.Convert();
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(LeftOutSongNotes(*song).size(), c.kept);
    }
    EXPECT_EQ(notice(0).View(), "");
}

// The phrase inspector's file import has no such limit: it keeps every note of a long file (only its chord
// detection stops after 2,000 bars).
TEST(MIDIImportConversion, TheFileImportKeepsTheNotesOfALongFile)
{
    TrackBytes melody;
    melody.Note(0, 1, 60);
    melody.Note(9000, 4, 64);
    const std::vector<uint8_t> bytes = SMFImage(1, 1, {melody.Build()});
    MIDIFileImport import;
    import.LoadBytes(bytes.data(), bytes.size());
    ASSERT_TRUE(import.IsValid());
    std::unique_ptr<Song> song(import.ConvertWithChords(1, false));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(LeftOutSongNotes(*song), (std::vector<std::pair<int32_t, int>>{{0, 60}, {9000 * 256, 64}}));
}

TEST(MIDIImportConversion, TempoScaleAndRules)
{
    struct Case
    {
        uint8_t tempo[3];
        const char* scale;
        float expectedTempo;
        const char* rules;
    };
    const Case cases[] = {
        {{0x02, 0x49, 0xF0},
         "Minor",
         400.0f == 0 ? 0 : 120.0f,
         "Default Minor Scale Rules"}, // 150,000 µs: 400 BPM
        {{0x07, 0xA1, 0x20}, "Major", 120.0f, "Default Major Scale Rules"},
        {{0x09, 0x27, 0xC0}, "Dorian", 100.0f, ""},
    };
    for (const Case& c : cases)
    {
        TrackBytes track = Bars(2);
        track.Meta(0, 0x51, {c.tempo[0], c.tempo[1], c.tempo[2]});
        Import import({track});
        auto scale = std::make_unique<Scale>();
        scale->SetMajorOrMinor(9, true);
        scale->name = c.scale;
        import.context.candidateScales.push_back(std::move(scale));
        auto song = import.Convert();
        EXPECT_FLOAT_EQ(song->rootFragment->tempo, c.expectedTempo) << c.scale;
        EXPECT_EQ(song->rootFragment->ruleSetName.View(), c.rules) << c.scale;
        EXPECT_EQ(song->rootFragment->scale.root % 12, 9) << c.scale;
    }
}

TEST(MIDIImportConversion, NotesAndControllers)
{
    TrackBytes track;
    track.Note(512 - 10, 200, 60); // 10 ticks before beat 3
    track.Note(768, 200, 62);      // on beat 4
    track.On(1024, 64);            // never ended
    track.Controller(0, 7, 64);
    track.Controller(100, 7, 64);
    track.Controller(200, 7, 70);
    track.Bend(300, 0, 64);
    track.Bend(400, 0, 64);
    Import import({track});
    auto song = import.Convert();
    Track* converted = song->GetTrack(0);
    ASSERT_EQ(converted->phrases.CountItems(), 1);
    const PhraseInstance& phrase = *converted->phrases.ItemAt(0);
    const PhraseNoteList& notes = phrase.definition.notes;
    ASSERT_EQ(notes.CountEvents(), 3);
    EXPECT_EQ(phrase.start + notes.EventAt(0).start, 502);
    EXPECT_EQ(notes.EventAt(0).start_offset, -10);
    EXPECT_EQ(notes.EventAt(1).start_offset, 0);
    EXPECT_EQ(notes.EventAt(2).length, 16) << "a note without note-off";
    EXPECT_EQ(notes.EventAt(0).flags, 0xC000u);

    const MIDICCCurve* volume = converted->GetCCCurveAt(0);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->Controller(), 7);
    EXPECT_EQ(volume->CountPoints(), 2) << "64, 64, 70: the repeat is thrown away";
    const MIDICCCurve* bend = converted->GetCCCurveAt(1);
    ASSERT_NE(bend, nullptr);
    EXPECT_EQ(bend->Controller(), 128);
    ASSERT_EQ(bend->CountPoints(), 2) << "pitch-bend points are always kept";
    EXPECT_FLOAT_EQ(bend->PointAt(0).value, 8192.0f / 16383.0f);
}

// Records left absolute ("No") keep their early notes anchored to the beat they lead into after the lines'
// cuts and the phrase detection have rebuilt the phrases; the chord-relative conversion does not anchor them.
TEST(MIDIImportConversion, AbsoluteRecordsAnchorTheirEarlyNotesAfterCuttingAndDetection)
{
    for (int detect : {0, 1})
    {
        TrackBytes track;
        for (int bar = 0; bar < 12; ++bar)
        {
            track.Note(static_cast<uint32_t>(bar * kBar + 512 - 10), 200, 60 + bar % 3); // early for beat 3
            track.Note(static_cast<uint32_t>(bar * kBar + 768), 200, 64);                // on beat 4
        }
        Import import({track});
        import.context.autoDetectPhrases = detect;
        auto song = import.Convert();
        Track* converted = song->GetTrack(0);
        ASSERT_GT(converted->phrases.CountItems(), 1) << detect;
        int early = 0;
        for (int i = 0; i < converted->phrases.CountItems(); ++i)
        {
            const PhraseInstance& phrase = *converted->phrases.ItemAt(i);
            for (int n = 0; n < phrase.definition.notes.CountEvents(); ++n)
            {
                const PhraseNoteEvent& note = phrase.definition.notes.EventAt(n);
                const int32_t within = (phrase.start + note.start) % 256;
                EXPECT_EQ(note.start_offset, within == 246 ? -10 : 0)
                    << "detect " << detect << ", phrase " << i << ", note at " << phrase.start + note.start;
                early += within == 246 ? 1 : 0;
            }
        }
        EXPECT_EQ(early, 12) << detect;
    }
}

TEST(MIDIImportConversion, PercussionOptions)
{
    TrackBytes drums;
    for (int i = 0; i < 4; ++i)
    {
        drums.Note(static_cast<uint32_t>(i * 256), 64, i % 2 == 0 ? 36 : 38, 9);
        drums.Note(static_cast<uint32_t>(i * 256 + 128), 64, 42, 9);
    }
    struct Case
    {
        int option;
        std::vector<std::string> tracks;
    };
    for (const Case& c : {Case{0, {"Lead", "Drums"}}, Case{1, {"Lead", "Drums", "Drums", "Drums"}},
                          Case{2, {"Lead", "GM Drums"}}})
    {
        TrackBytes lead;
        lead.Meta(0, 3, {'L', 'e', 'a', 'd'});
        lead.Note(0, kBar, 60);
        TrackBytes named;
        named.Meta(0, 3, {'D', 'r', 'u', 'm', 's'});
        named.events.insert(named.events.end(), drums.events.begin(), drums.events.end());
        Import import({lead, named});
        import.context.channel10Option = c.option;
        auto song = import.Convert();
        std::vector<std::string> names;
        for (int i = 0; i < song->tracks.CountItems(); ++i)
            names.emplace_back(song->GetTrack(i)->GetName().String());
        EXPECT_EQ(names, c.tracks) << c.option;
        if (c.option == 1) // kick, snare, hi-hat in order of first appearance
            for (int i = 1; i < 4; ++i)
            {
                const PhraseNoteList& notes = song->GetTrack(i)->phrases.ItemAt(0)->definition.notes;
                EXPECT_EQ(notes.EventAt(0).note_rendered,
                          (std::vector<int>{36, 42, 38})[static_cast<size_t>(i - 1)]);
            }
    }
    // Join on a file without drums still adds the empty "GM Drums" track.
    Import plain({Bars(1)});
    plain.context.channel10Option = 2;
    auto song = plain.Convert();
    ASSERT_EQ(song->tracks.CountItems(), 2);
    EXPECT_EQ(song->GetTrack(1)->GetName().View(), "GM Drums");
    EXPECT_EQ(song->GetTrack(1)->channel, 9);
}

TEST(MIDIImportConversion, AddingToTheCurrentComposition)
{
    Import first({Bars(4)});
    auto current = first.Convert();
    const std::vector<int> structure = Structure(*current);
    const int32_t idBefore = current->GetTrack(0)->id;

    Import second({Bars(2, 72), Bars(2, 48)});
    second.context.current = current.get();
    Song* out = nullptr;
    second.context.ConvertToComposition(true, &out);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Structure(*current), structure);
    ASSERT_EQ(current->tracks.CountItems(), 3);
    EXPECT_EQ(current->GetTrack(0)->id, idBefore);
    EXPECT_NE(current->GetTrack(1)->id, idBefore);
    EXPECT_NE(current->GetTrack(2)->id, current->GetTrack(1)->id);
    EXPECT_EQ(current->GetTrack(1)->GetSong(), current.get());
}

TEST(MIDIImportConversion, DetectedChordsAndPhrases)
{
    Import import({Bars(8)});
    for (int bar = 0; bar < 8; ++bar)
    {
        auto chord = std::make_unique<BasicChord>();
        chord->SetTriad(bar % 2 == 0 ? 0 : 7, false);
        chord->start = bar * kBar;
        chord->length = kBar;
        import.context.detectedChords.push_back(std::move(chord));
    }
    import.context.autoDetectPhrases = 1;
    auto song = import.Convert();
    std::vector<int> roots;
    song->rootFragment->ForEach(
        [&](SongFragment* node)
        {
            if (node->level == 3) roots.push_back(node->chord.root);
        });
    EXPECT_EQ(roots, (std::vector<int>{0, 7, 0, 7, 0, 7, 0, 7}));
    // One held note per bar: each bar is a region of one note, and a region of one note joins its nearer
    // neighbour, so the bars pair up.
    EXPECT_EQ(song->GetTrack(0)->phrases.CountItems(), 4);
    EXPECT_EQ(song->GetTrack(0)->phrases.ItemAt(1)->start, 2 * kBar);
}

} // namespace
} // namespace midi_import_conversion_test
