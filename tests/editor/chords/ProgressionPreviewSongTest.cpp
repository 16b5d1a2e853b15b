// The song a progression preview plays, as the chord settings' preview word shapes it: its chords laid out
// one part, line and slot each, and the tracks that play them (held chord notes, the bass, or a phrase over
// the chords), on the instrument the word chooses.
#include "ChordWidgetFixture.h"

#include "editor/PhraseEditHistory.h"
#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordSettings.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/RTSongRendererHandler.h"
#include "tests/playback/HubTestSupport.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace chord_preview_option;

class ProgressionPreviewSong : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadShippedChords();
        composition = hub_test::MakeSong(4, 0, 96.0f);
        active = hub_test::AddNoteTrack(*composition, InstrumentKind::kMIDI, 3, {});
        active->selected = 1;
        editor.SetSong(composition.get());
        editor.Previews().InitPreviewInstruments(nullptr);
        editor.Preferences().chord_preview_from_c4 = 0;
        major.SetMajor();
    }
    void TearDown() override
    {
        editor.PhraseHistory().EditedPhrase().notes.events.MakeEmpty();
        editor.SetSong(nullptr);
    }

    static Track* FindTrack(Song& song, const char* name)
    {
        for (int i = 0; i < song.GetTrackCount(); ++i)
            if (std::strcmp(song.GetTrack(i)->GetName().String(), name) == 0) return song.GetTrack(i);
        return nullptr;
    }
    static std::vector<int32_t> PhraseStarts(const Track& track)
    {
        std::vector<int32_t> out;
        for (const PhraseInstance* phrase : track.phrases)
            out.push_back(phrase->start);
        return out;
    }
    // A phrase of one chord-root note per quarter over length ticks.
    static void FillRoots(PhraseDef& phrase, int32_t length)
    {
        phrase.length = length;
        phrase.notes.Clear(length);
        for (int32_t at = 0; at < length; at += 256)
        {
            PhraseNoteEvent root;
            root.start = at;
            root.length = 128;
            root.flags = PhraseNoteEvent::kChordToneSemi;
            root.note_index = 0;
            root.level = 100;
            phrase.notes.AddEventCopy(root);
        }
    }

    RTSongRendererHandler hub{nullptr, 48000};
    TESKEditor editor{nullptr, &hub, nullptr, nullptr};
    std::unique_ptr<Song> composition;
    Track* active = nullptr;
    Scale major;
};

TEST_F(ProgressionPreviewSong, ChordsGetAPartLineAndSlotEachAndHoldTheirNotes)
{
    const ChordProgression chords(PString("C Am F G"));
    EXPECT_EQ(BuildProgressionPreviewSong(&editor, kChord, chords, &major, nullptr), nullptr)
        << "the preview is off";

    std::unique_ptr<Song> song =
        BuildProgressionPreviewSong(&editor, kWithPreviewInstrument | kChord, chords, &major, nullptr);
    ASSERT_NE(song, nullptr);
    SongFragment* root = song->rootFragment;
    EXPECT_STREQ(song->GetName().String(), "progression");
    EXPECT_EQ(root->length, 2048);
    EXPECT_FLOAT_EQ(root->tempo, 96.0f) << "the composition's opening tempo";
    ASSERT_EQ(root->CountChildren(), 4);
    const char* names[] = {"C", "Am", "F", "G"};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(names[i]);
        SongFragment* part = root->ChildAt(i);
        ASSERT_EQ(part->CountChildren(), 1);
        SongFragment* line = part->ChildAt(0);
        ASSERT_EQ(line->CountChildren(), 1);
        SongFragment* slot = line->ChildAt(0);
        for (SongFragment* fragment : {part, line, slot})
        {
            EXPECT_EQ(fragment->start, i * 512);
            EXPECT_EQ(fragment->length, 512);
        }
        EXPECT_EQ(slot->level, 3);
        EXPECT_EQ(slot->chord.octave, 4) << "an octave below 5: not played from C4";
        EXPECT_TRUE(BasicChord::IsSameChord(slot->chord, *chords.GetChord(i), &major));
    }
    EXPECT_EQ(song->GetTrackCount(), 1) << "no bass with the chord alone";
    Track* track = FindTrack(*song, "PrPreviewTrack1");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(PhraseStarts(*track), (std::vector<int32_t>{0, 512, 1024, 1536}));
    const PhraseNoteList& notes = track->phrases.ItemAt(0)->definition.notes;
    ASSERT_EQ(notes.CountEvents(), 7);
    for (int n = 0; n < 7; ++n)
    {
        const PhraseNoteEvent& note = notes.EventAt(n);
        EXPECT_EQ(note.note_index, n);
        EXPECT_EQ(note.flags, 0x111u);
        EXPECT_EQ(note.start, 0);
        EXPECT_EQ(note.length, 511);
    }
    EXPECT_EQ(track->GetChannel(), editor.Previews().GetPreviewTrack(PreviewRole::Chord)->GetChannel())
        << "the chord preview instrument's channel";

    editor.Preferences().chord_preview_from_c4 = 1;
    song = BuildProgressionPreviewSong(&editor, kWithPreviewInstrument | kChord, chords, &major, nullptr);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->rootFragment->ChildAt(0)->ChildAt(0)->ChildAt(0)->chord.octave, 5);
}

// Each bass note is the first of its pitch class from the bass range's low C (36) up.
TEST_F(ProgressionPreviewSong, ChordAndBassAddsTheBassOfEachChordInTheBassRange)
{
    const ChordProgression chords(PString("C Am F G"));
    std::unique_ptr<Song> song =
        BuildProgressionPreviewSong(&editor, kWithPreviewInstrument | kChordAndBass, chords, &major, nullptr);
    ASSERT_NE(song, nullptr);
    Track* bass = FindTrack(*song, "BassPreview");
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(bass->GetChannel(), editor.Previews().GetPreviewTrack(PreviewRole::Bass)->GetChannel())
        << "the bass preview instrument";
    ASSERT_EQ(bass->phrases.CountItems(), 4);
    const int expected[] = {36, 45, 41, 43};
    for (int i = 0; i < 4; ++i)
    {
        const PhraseNoteList& notes = bass->phrases.ItemAt(i)->definition.notes;
        ASSERT_EQ(notes.CountEvents(), 1);
        EXPECT_EQ(notes.EventAt(0).note_index, expected[i]) << i;
        EXPECT_EQ(notes.EventAt(0).flags, 0x4010u);
        EXPECT_EQ(notes.EventAt(0).length, 511);
    }

    // Through the active track both play on its instrument.
    song = BuildProgressionPreviewSong(&editor, kWithActiveTrack | kChordAndBass, chords, &major, nullptr);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(FindTrack(*song, "BassPreview")->GetChannel(), active->GetChannel());
    EXPECT_EQ(FindTrack(*song, "PrPreviewTrack1")->GetChannel(), active->GetChannel());
}

TEST_F(ProgressionPreviewSong, TheBassTrackFollowsTheSettingsBassRange)
{
    const ChordProgression chords(PString("C Am"));
    const std::pair<int, std::vector<int>> rows[] = {{36, {36, 45}}, {48, {48, 57}}, {55, {60, 57}}};
    for (const auto& [lowNote, expected] : rows)
    {
        SCOPED_TRACE(lowNote);
        editor.Options().bassLowestNote = lowNote;
        std::unique_ptr<Song> song = BuildProgressionPreviewSong(
            &editor, kWithPreviewInstrument | kChordAndBass, chords, &major, nullptr);
        ASSERT_NE(song, nullptr);
        Track* bass = FindTrack(*song, "BassPreview");
        ASSERT_NE(bass, nullptr);
        std::vector<int> pitches;
        for (int i = 0; i < bass->phrases.CountItems(); ++i)
            pitches.push_back(bass->phrases.ItemAt(i)->definition.notes.EventAt(0).note_index);
        EXPECT_EQ(pitches, expected);
    }
}

TEST_F(ProgressionPreviewSong, OwnLengthsCountWhenTheFirstChordHasOneAndGuitarTracksStrum)
{
    ChordProgression chords(PString("C G Am"));
    chords.GetChord(0)->length = 256;
    chords.GetChord(1)->length = 768;
    chords.GetChord(2)->length = 0;
    active->voicingKind = 1;
    std::unique_ptr<Song> song =
        BuildProgressionPreviewSong(&editor, kWithActiveTrack | kChord, chords, &major, nullptr);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->rootFragment->length, 256 + 768 + 512) << "a chord without length lasts 512";
    Track* track = FindTrack(*song, "PrPreviewTrack1");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(PhraseStarts(*track), (std::vector<int32_t>{0, 256, 1024}));
    EXPECT_EQ(track->voicingKind, 1) << "voiced by fingering as the active track";
    const PhraseNoteList& notes = track->phrases.ItemAt(0)->definition.notes;
    ASSERT_EQ(notes.CountEvents(), 7);
    for (int n = 0; n < 7; ++n)
        EXPECT_EQ(notes.EventAt(n).start, 10 * n) << "strummed";

    // The chord preview instrument never strums, whatever the active track does.
    song = BuildProgressionPreviewSong(&editor, kWithPreviewInstrument | kChord, chords, &major, nullptr);
    EXPECT_EQ(FindTrack(*song, "PrPreviewTrack1")->voicingKind, 0);
}

TEST_F(ProgressionPreviewSong, ThePhraseEditorsPhrasePlaysBackToBackOverChordsAsLongAsIt)
{
    const ChordProgression chords(PString("C Am F"));
    const uint32_t options = kWithPreviewInstrument | kPhraseEditor;
    EXPECT_EQ(BuildProgressionPreviewSong(&editor, options, chords, &major, nullptr), nullptr)
        << "an empty phrase editor";

    FillRoots(editor.PhraseHistory().EditedPhrase(), 1024);
    std::unique_ptr<Song> song = BuildProgressionPreviewSong(&editor, options, chords, &major, nullptr);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->rootFragment->length, 3 * 1024) << "each chord lasts the phrase";
    EXPECT_EQ(song->rootFragment->ChildAt(2)->start, 2048);
    EXPECT_EQ(FindTrack(*song, "PrPreviewTrack1"), nullptr);
    Track* track = FindTrack(*song, "PrPreviewTrack2");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(PhraseStarts(*track), (std::vector<int32_t>{0, 1024, 2048}));
    for (const PhraseInstance* phrase : track->phrases)
        EXPECT_EQ(phrase->definition.notes.CountEvents(), 4);

    // Chords with their own lengths keep them: the phrase repeats for as long as they last.
    ChordProgression timed(PString("C G"));
    timed.GetChord(0)->length = 1536;
    timed.GetChord(1)->length = 1536;
    song = BuildProgressionPreviewSong(&editor, options, timed, &major, nullptr);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(PhraseStarts(*FindTrack(*song, "PrPreviewTrack2")), (std::vector<int32_t>{0, 1024, 2048}));
}

TEST_F(ProgressionPreviewSong, TheSelectedPhraseAndTheBrowsersSelectionAreFoundOrMissed)
{
    const ChordProgression chords(PString("C Am"));
    EXPECT_EQ(BuildProgressionPreviewSong(&editor, kWithPreviewInstrument | kSelectedPhrase, chords, &major,
                                          nullptr),
              nullptr)
        << "no phrase selected";
    Track* phrases = hub_test::AddNoteTrack(*composition, InstrumentKind::kMIDI, 7, {{0, 128, 72}});
    phrases->phrases.ItemAt(0)->selected = 1;
    std::unique_ptr<Song> song = BuildProgressionPreviewSong(
        &editor, kWithPreviewInstrument | kSelectedPhrase, chords, &major, nullptr);
    ASSERT_NE(song, nullptr);
    const int32_t length = phrases->phrases.ItemAt(0)->definition.length;
    EXPECT_EQ(song->rootFragment->length, 2 * length);

    // The browser's selected record: a phrase never given a length lasts a bar of the composition (3/4).
    PhraseDB library{""};
    const uint32_t browser = kWithPreviewInstrument | kBrowserPhrase;
    EXPECT_EQ(BuildProgressionPreviewSong(&editor, browser, chords, &major, nullptr), nullptr)
        << "nothing selected in the browser";
    auto definition = std::make_unique<PhraseDef>();
    definition->name = "Roots";
    FillRoots(*definition, 1024);
    definition->length = 0;
    DatabaseRecord* record = library.AddPhraseDef(false, std::move(definition), "Mine", false);
    ASSERT_NE(record, nullptr);
    record->SetFlag(record_flag::kSelected);
    composition->rootFragment->signature = TimeSignature(3, 4);
    song = BuildProgressionPreviewSong(&editor, browser, chords, &major, nullptr);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->rootFragment->length, 2 * 768);
    EXPECT_EQ(PhraseStarts(*FindTrack(*song, "PrPreviewTrack2")), (std::vector<int32_t>{0, 768}));

    // A word naming neither chords nor a phrase plays nothing.
    EXPECT_EQ(BuildProgressionPreviewSong(&editor, kWithPreviewInstrument, chords, &major, nullptr), nullptr);
}
} // namespace
