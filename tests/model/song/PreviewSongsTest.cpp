#include "model/song/PreviewSongs.h"
#include "library/Instrument.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/model/controller/ControllerTestSupport.h"
#include "tests/model/song/SongStructureFixture.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace preview_songs_test
{

namespace
{

using Note = std::tuple<int, int32_t, int32_t, uint32_t>; // note index, start, length, flags

std::vector<Note> NotesOf(const PhraseInstance* p)
{
    std::vector<Note> notes;
    for (int i = 0; i < p->definition.notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& e = p->definition.notes.EventAt(i);
        notes.emplace_back(e.note_index, e.start, e.length, e.flags);
    }
    return notes;
}

Track* OnlyTrack(Song& song)
{
    EXPECT_EQ(song.GetTrackCount(), 1);
    return song.GetTrack(0);
}

BasicChord Triad(int root, bool minor = false)
{
    BasicChord chord;
    chord.SetTriad(root, minor);
    return chord;
}

TEST(PreviewSongs, ChordAndStyledChordPreviews)
{
    const BasicChord c = Triad(0);
    std::unique_ptr<Song> song = preview_songs::CreatePreviewSong(c, nullptr);
    EXPECT_EQ(song->GetName(), "chord");
    EXPECT_EQ(song->rootFragment->length, 1024);
    EXPECT_EQ(song->rootFragment->chord.octave, 5); // a chord without octave plays from C5
    Track* track = OnlyTrack(*song);
    EXPECT_EQ(track->GetName(), preview_songs::kChordTrack);
    ASSERT_EQ(track->GetPhraseCount(), 1);
    EXPECT_EQ(NotesOf(track->GetPhrase(0)),
              (std::vector<Note>{{0, 0, 896, 0x11}, {1, 0, 896, 0x11}, {2, 0, 896, 0x11}}));

    struct Case
    {
        int style;
        std::vector<Note> notes;
    };
    const Case cases[] = {
        {0, {{0, 0, 896, 1}, {1, 0, 896, 1}, {2, 0, 896, 1}}},
        {1, {{0, 0, 1024, 1}, {1, 16, 1008, 1}, {2, 32, 992, 1}}},
        {2, {{0, 0, 2048, 1}, {1, 128, 1920, 1}, {2, 256, 1792, 1}}},
        {3,
         {{0, 0, 384, 1},
          {1, 128, 256, 1},
          {2, 256, 128, 1},
          {0, 384, 768, 1},
          {1, 400, 768, 1},
          {2, 416, 768, 1}}},
    };
    for (const Case& k : cases)
    {
        std::unique_ptr<Song> styled = preview_songs::CreateStyledPreviewSong(c, nullptr, k.style);
        EXPECT_EQ(styled->rootFragment->length, 2048);
        EXPECT_EQ(styled->rootFragment->scale.name, "Chromatic");
        Track* t = OnlyTrack(*styled);
        ASSERT_EQ(t->GetPhraseCount(), 1);
        PhraseInstance* p = t->GetPhrase(0);
        std::vector<Note> notes = NotesOf(p);
        std::sort(notes.begin(), notes.end(),
                  [](const Note& a, const Note& b)
                  {
                      return std::get<1>(a) != std::get<1>(b) ? std::get<1>(a) < std::get<1>(b)
                                                              : std::get<0>(a) < std::get<0>(b);
                  });
        std::vector<Note> expected = k.notes;
        std::sort(expected.begin(), expected.end(),
                  [](const Note& a, const Note& b)
                  {
                      return std::get<1>(a) != std::get<1>(b) ? std::get<1>(a) < std::get<1>(b)
                                                              : std::get<0>(a) < std::get<0>(b);
                  });
        EXPECT_EQ(notes, expected) << "style " << k.style;
    }
}

TEST(PreviewSongs, ScalePreviewRunsUpAndDownFromMiddleC)
{
    Scale major;
    major.SetMajor();
    std::unique_ptr<Song> song = preview_songs::CreatePreviewSong(major, nullptr);
    EXPECT_EQ(song->GetName(), "scale");
    EXPECT_EQ(song->rootFragment->length, 7 * 256 + 128);
    Track* track = OnlyTrack(*song);
    EXPECT_EQ(track->GetName(), preview_songs::kScaleTrack);
    const PhraseInstance* p = track->GetPhrase(0);
    std::vector<int> pitches;
    std::vector<int32_t> starts;
    for (int i = 0; i < p->definition.notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& e = p->definition.notes.EventAt(i);
        EXPECT_EQ(e.flags, 0x18u);
        EXPECT_EQ(e.length, 128);
        pitches.push_back(e.note_index + e.semi);
        starts.push_back(e.start);
    }
    EXPECT_EQ(pitches, (std::vector<int>{60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60}));
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(starts[i], static_cast<int32_t>(i) * 128);
}

// With their own lengths the chords last as long as the progression says; a chord without one gets 512
// ticks, and without ownLengths every chord does.
TEST(PreviewSongs, ProgressionPreviewCanKeepEachChordsOwnLength)
{
    ChordProgression progression;
    for (const auto& [root, length] :
         {std::pair{0, 256}, std::pair{7, 1024}, std::pair{5, 0}, std::pair{9, 768}})
    {
        BasicChord chord = Triad(root);
        chord.length = length;
        progression.InsertChord(chord, -1);
    }
    std::unique_ptr<Song> own = preview_songs::CreatePreviewSong(progression, nullptr, false, nullptr, true);
    EXPECT_EQ(own->rootFragment->length, 256 + 1024 + 512 + 768);
    ASSERT_EQ(own->rootFragment->CountChildren(), 4);
    std::vector<std::pair<int32_t, int32_t>> slots;
    for (int i = 0; i < 4; ++i)
        slots.emplace_back(own->rootFragment->ChildAt(i)->start, own->rootFragment->ChildAt(i)->length);
    EXPECT_EQ(slots,
              (std::vector<std::pair<int32_t, int32_t>>{{0, 256}, {256, 1024}, {1280, 512}, {1792, 768}}));
    Track* track = OnlyTrack(*own);
    ASSERT_EQ(track->GetPhraseCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(track->GetPhrase(i)->start, slots[static_cast<size_t>(i)].first) << i;
        for (const Note& note : NotesOf(track->GetPhrase(i)))
            EXPECT_EQ(std::get<2>(note), slots[static_cast<size_t>(i)].second) << i;
    }

    std::unique_ptr<Song> even = preview_songs::CreatePreviewSong(progression, nullptr, false, nullptr);
    EXPECT_EQ(even->rootFragment->length, 4 * 512);
    EXPECT_EQ(even->rootFragment->ChildAt(3)->start, 1536);
}

TEST(PreviewSongs, ProgressionPreviewLaysOneSlotAndPhrasePerChord)
{
    ChordProgression progression;
    for (int root : {0, 7, 8, 5})
        progression.InsertChord(Triad(root), -1);

    std::unique_ptr<Song> relative = preview_songs::CreatePreviewSong(progression, nullptr, true, nullptr);
    EXPECT_EQ(relative->GetName(), "progression");
    EXPECT_EQ(relative->rootFragment->length, 2048);
    ASSERT_EQ(relative->rootFragment->CountChildren(), 4);
    std::vector<int32_t> slotStarts;
    for (int i = 0; i < 4; ++i)
        slotStarts.push_back(relative->rootFragment->ChildAt(i)->start);
    EXPECT_EQ(slotStarts, (std::vector<int32_t>{0, 512, 1024, 1536}));
    Track* track = OnlyTrack(*relative);
    ASSERT_EQ(track->GetPhraseCount(), 4);
    EXPECT_EQ(track->GetPhrase(3)->start, 1536);
    EXPECT_EQ(NotesOf(track->GetPhrase(0)).size(), 6u);

    // Absolute pitches: G4 (67) stays, G#4 (68) and above an octave lower.
    std::unique_ptr<Song> absolute = preview_songs::CreatePreviewSong(progression, nullptr, false, nullptr);
    Track* fixed = OnlyTrack(*absolute);
    ASSERT_EQ(fixed->GetPhraseCount(), 4);
    auto pitches = [&](int i)
    {
        std::vector<int> out;
        for (const Note& n : NotesOf(fixed->GetPhrase(i)))
        {
            EXPECT_EQ(std::get<3>(n), 0x4010u);
            out.push_back(std::get<0>(n));
        }
        return out;
    };
    EXPECT_EQ(pitches(0), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(pitches(1), (std::vector<int>{67, 59, 62}));
    EXPECT_EQ(pitches(2), (std::vector<int>{56, 60, 63}));
}

TEST(PreviewSongs, InstrumentPreviewFollowsTheFirstFunctionBit)
{
    struct Case
    {
        int32_t function;
        size_t notes;
        Note first;
    };
    const Case cases[] = {
        {0, 3, {0, 0, 128, 0x111}},
        {instrument_function::kHarmony | instrument_function::kArpeggiated, 6, {0, 0, 1024, 0x111}},
        {instrument_function::kPercussion, 7, {0, 0, 128, 0x111}},
        {instrument_function::kArpeggiated, 16, {0, 0, 64, 0x11}},
        {instrument_function::kBass, 4, {0, 0, 256, 0x190}},
        {instrument_function::kSoundFX, 1, {0, 0, 1024, 0x111}},
    };
    for (const Case& c : cases)
    {
        Instrument preset;
        preset.function = c.function;
        std::unique_ptr<Song> song = preview_songs::CreateInstrumentPreviewSong(&preset, nullptr);
        EXPECT_EQ(song->rootFragment->length, 1280);
        Track* track = OnlyTrack(*song);
        EXPECT_EQ(track->instrumentShared, 0) << "the instrument preview never adopts";
        ASSERT_EQ(track->GetPhraseCount(), 1);
        const std::vector<Note> notes = NotesOf(track->GetPhrase(0));
        ASSERT_EQ(notes.size(), c.notes) << c.function;
        EXPECT_EQ(notes[0], c.first) << c.function;
    }
    std::unique_ptr<Song> none = preview_songs::CreateInstrumentPreviewSong(nullptr, nullptr);
    EXPECT_TRUE(NotesOf(OnlyTrack(*none)->GetPhrase(0)).empty());
}

TEST(PreviewSongs, PhrasePreviewsTakeTheListOrTheInstance)
{
    PhraseNoteList empty{PhraseNoteList::kEmpty};
    empty.length = 0;
    std::unique_ptr<Song> song = preview_songs::CreatePreviewSong(empty, 0.0f, nullptr);
    EXPECT_EQ(song->rootFragment->length, 1024);
    EXPECT_FLOAT_EQ(song->rootFragment->tempo, 120.0f);

    PhraseNoteList notes{PhraseNoteList::kEmpty};
    notes.length = 512;
    notes.AddEvent(PhraseNoteEvent(0, 256, 62, 100));
    song = preview_songs::CreatePreviewSong(notes, 90.0f, nullptr);
    EXPECT_EQ(song->rootFragment->length, 512);
    EXPECT_FLOAT_EQ(song->rootFragment->tempo, 90.0f);
    Track* track = OnlyTrack(*song);
    EXPECT_EQ(track->GetName(), preview_songs::kPhraseTrack);
    EXPECT_EQ(track->GetPhrase(0)->definition.notes.CountEvents(), 1);
    EXPECT_EQ(track->GetPhrase(0)->GetTransposeMode(), 3);

    // The instance itself goes into the song, and is taken back before the song goes.
    PhraseDef def;
    def.length = 768;
    def.notes.length = 768;
    PhraseInstance instance(&def);
    instance.length = 0;
    BasicChord d = Triad(2, true);
    song = preview_songs::CreatePreviewSong(instance, 0.0f, &d, nullptr, nullptr);
    EXPECT_EQ(song->rootFragment->length, 768);
    SongFragment* slot = song->rootFragment->ChildAt(0)->ChildAt(0)->ChildAt(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->name, "chd");
    EXPECT_EQ(slot->chord.root, 2);
    track = OnlyTrack(*song);
    EXPECT_EQ(track->GetName(), preview_songs::kPhraseInPlaceTrack);
    ASSERT_EQ(track->GetPhrase(0), &instance);
    EXPECT_EQ(track->RemovePhrase(&instance, false, false), &instance);

    song = preview_songs::CreateCopyPreviewSong(instance, 0.0f, nullptr, nullptr, nullptr);
    track = OnlyTrack(*song);
    EXPECT_EQ(track->GetName(), preview_songs::kPhraseCopyTrack);
    EXPECT_NE(track->GetPhrase(0), &instance);
    EXPECT_EQ(song->rootFragment->length, 768);
}

// Where the in-place preview lays a progression's chords (start, length, chord root of each slot of its
// line), and what the progression track holds.
TEST(PreviewSongs, TheInPlacePreviewLaysTheProgressionIntoItsLine)
{
    using Slot = std::tuple<int32_t, int32_t, int>;
    struct progression_case
    {
        const char* name;
        std::vector<std::pair<int, int32_t>> chords; // root, own length
        bool track;
        std::vector<Slot> slots;
    };
    const std::vector<progression_case> cases = {
        {"own lengths spanning the phrase",
         {{0, 512}, {5, 512}, {7, 1024}},
         false,
         {{0, 512, 0}, {512, 512, 5}, {1024, 1024, 7}}},
        {"played, kept as they are",
         {{0, 512}, {5, 512}, {7, 1024}},
         true,
         {{0, 512, 0}, {512, 512, 5}, {1024, 1024, 7}}},
        {"too short and silent: spread over the line",
         {{0, 256}, {7, 256}},
         false,
         {{0, 1024, 0}, {1024, 1024, 7}}},
        {"too short but played: where they sound, the rest on the phrase's chord",
         {{0, 256}, {7, 256}},
         true,
         {{0, 256, 0}, {256, 256, 7}, {512, 1536, 2}}},
    };
    controller_templates::Register(TemplateKind::Variation, "Join Notes",
                                   [] { return controller_test::MakeTestVariation("Join Notes"); });
    for (const progression_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChordProgression progression;
        for (const auto& [root, length] : c.chords)
        {
            BasicChord chord = Triad(root);
            chord.length = length;
            progression.InsertChord(chord, -1);
        }
        PhraseDef def;
        def.length = 2048;
        def.notes.length = 2048;
        PhraseInstance instance(&def);
        const BasicChord d = Triad(2, true);
        Instrument strings;
        strings.name = "Strings";
        preview_songs::ProgressionPreview chords;
        chords.chords = &progression;
        chords.track = c.track;
        chords.instrument = &strings;
        std::unique_ptr<Song> song =
            preview_songs::CreatePreviewSong(instance, 0.0f, &d, nullptr, nullptr, chords);
        EXPECT_EQ(song->rootFragment->length, 2048);
        const SongFragment* line = song->rootFragment->ChildAt(0)->ChildAt(0);
        ASSERT_NE(line, nullptr);
        std::vector<Slot> slots;
        for (int i = 0; i < line->CountChildren(); ++i)
            slots.emplace_back(line->ChildAt(i)->start, line->ChildAt(i)->length,
                               line->ChildAt(i)->chord.root);
        EXPECT_EQ(slots, c.slots);

        ASSERT_EQ(song->GetTrackCount(), c.track ? 2 : 1);
        EXPECT_EQ(song->GetTrack(0)->GetPhrase(0), &instance);
        if (c.track)
        {
            const Track* fill = song->GetTrack(1);
            EXPECT_EQ(fill->GetName(), preview_songs::kProgressionTrack);
            EXPECT_EQ(fill->instrument.name, "Strings");
            ASSERT_EQ(fill->GetPhraseCount(), static_cast<int>(c.slots.size()));
            for (int i = 0; i < fill->GetPhraseCount(); ++i)
            {
                EXPECT_EQ(fill->GetPhrase(i)->start, std::get<0>(c.slots[static_cast<size_t>(i)]));
                EXPECT_EQ(fill->GetPhrase(i)->length, std::get<1>(c.slots[static_cast<size_t>(i)]));
            }
            bool joins = false;
            for (int i = 0; i < fill->processors.CountItems(); ++i)
                joins = joins || fill->processors.ItemAt(i)->name == "Join Notes";
            EXPECT_TRUE(joins) << "the chords are held across repeated tones";
        }
        song->GetTrack(0)->RemovePhrase(&instance, false, false);
    }

    controller_templates::Unregister(TemplateKind::Variation, "Join Notes");

    // A progression without chords leaves the phrase on its own chord.
    ChordProgression empty;
    PhraseDef def;
    def.length = 1024;
    PhraseInstance instance(&def);
    preview_songs::ProgressionPreview none;
    none.chords = &empty;
    none.track = true;
    std::unique_ptr<Song> song =
        preview_songs::CreatePreviewSong(instance, 0.0f, nullptr, nullptr, nullptr, none);
    EXPECT_EQ(song->rootFragment->ChildAt(0)->ChildAt(0)->CountChildren(), 1);
    EXPECT_EQ(song->GetTrackCount(), 1);
    song->GetTrack(0)->RemovePhrase(&instance, false, false);
}

class SongChordTrackTest : public StructureTest
{
protected:
    void SetUp() override
    {
        controller_templates::Register(TemplateKind::Generator, "Chord Generator",
                                       []
                                       {
                                           auto controller = std::make_unique<PhraseController>();
                                           controller->name = "Chord Generator";
                                           return controller;
                                       });
    }
    void TearDown() override { controller_templates::Unregister(TemplateKind::Generator, "Chord Generator"); }

    std::vector<std::pair<int32_t, int32_t>> Phrases(int32_t id)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        Track* track = song.GetTrackByID(id);
        for (const PhraseInstance* p : track->phrases)
            out.emplace_back(p->start, p->length);
        return out;
    }
};

TEST_F(SongChordTrackTest, AChordTrackGetsAPhrasePerSlotAndIsRefreshedInItsRange)
{
    // A root without parts: one phrase over the whole root.
    song.rootFragment->length = 2048;
    song.SetStructureChanged(true);
    const int32_t whole = song.AddChordTrack("Chords", 0, 0, 0x7FFFFF, true, false);
    ASSERT_NE(whole, 0);
    EXPECT_EQ(Phrases(whole), (std::vector<std::pair<int32_t, int32_t>>{{0, 2048}}));
    EXPECT_EQ(song.GetTrackByID(whole)->GetPhrase(0)->definition.note_generator->name, "Chord Generator");
}

TEST_F(SongChordTrackTest, SlotsOrLineEndsAndASecondCallReusesTheTrack)
{
    Build({{{1024, 512, 512}, {2048}}});
    const int32_t id = song.AddChordTrack("Harmony", -12, 0, 0x7FFFFF, false, false);
    EXPECT_EQ(Phrases(id),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 1024}, {1024, 512}, {1536, 512}, {2048, 2048}}));
    const int tracks = song.GetTrackCount();

    // Again over the first line only, to its end: the same track, the phrases there replaced.
    EXPECT_EQ(song.AddChordTrack("Harmony", -12, 1024, 2048, true, false), id);
    EXPECT_EQ(song.GetTrackCount(), tracks);
    EXPECT_EQ(Phrases(id), (std::vector<std::pair<int32_t, int32_t>>{{0, 1024}, {1024, 1024}, {2048, 2048}}));
}

TEST_F(SongChordTrackTest, DefaultStructureAndResettingALine)
{
    SongFragment* line = song.CreateDefaultStructure(2048, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->level, 2);
    EXPECT_EQ(song.rootFragment->length, 2048);
    EXPECT_FLOAT_EQ(song.rootFragment->tempo, 120.0f);
    ASSERT_EQ(line->CountChildren(), 1);
    EXPECT_EQ(line->ChildAt(0)->chord.intervals.Count(), 3);
}

TEST_F(SongChordTrackTest, AudioLevelsFallBack)
{
    auto* font = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    font->instrument.kind = InstrumentKind::kSoundFont;
    song.AddTrack(font);
    auto* audio = new Track(Track::kTypeAudio, 0, nullptr, &song, false);
    song.AddTrack(audio);
    audio->peakLeft = 1.0f;
    audio->peakRight = 0.5f;
    font->peakLeft = 1.0f;
    song.DecayAudioLevels();
    EXPECT_FLOAT_EQ(audio->previousPeakLeft, 1.0f);
    EXPECT_FLOAT_EQ(audio->peakLeft, 0.8f);
    EXPECT_FLOAT_EQ(audio->peakRight, 0.4f);
    EXPECT_FLOAT_EQ(font->peakLeft, 1.0f);
}

// A chords track in root position keeps every chord's own pitches (the highest an octave down); with voice
// leading each chord after the first keeps its pitch classes but moves as little as it can from the one
// before.
TEST(PreviewSongs, AChordsTrackPlaysInRootPositionOrLedFromChordToChord)
{
    ChordProgression progression;
    // Within the scale preview's 2048 ticks.
    for (const auto& [root, minor] :
         {std::pair{0, false}, std::pair{5, false}, std::pair{7, false}, std::pair{9, true}})
    {
        BasicChord chord = Triad(root, minor);
        chord.length = 512;
        progression.InsertChord(chord, -1);
    }
    Scale major;
    major.SetMajor();
    const auto chordPitches = [&](bool voiceLeading)
    {
        std::unique_ptr<Song> song = preview_songs::CreatePreviewSong(major, nullptr);
        Track* track = preview_songs::AddChordsTrack(*song, progression, &major, nullptr, 90, voiceLeading);
        EXPECT_NE(track, nullptr);
        std::vector<std::vector<int>> chords;
        for (int i = 0; track != nullptr && i < track->GetPhraseCount(); ++i)
        {
            std::vector<int> pitches;
            for (const Note& note : NotesOf(track->GetPhrase(i)))
                pitches.push_back(std::get<0>(note));
            std::sort(pitches.begin(), pitches.end());
            chords.push_back(pitches);
        }
        return chords;
    };
    const auto classes = [](const std::vector<int>& pitches)
    {
        std::vector<int> set;
        for (int pitch : pitches)
            set.push_back(pitch % 12);
        std::sort(set.begin(), set.end());
        return set;
    };
    const auto movement = [](const std::vector<std::vector<int>>& chords)
    {
        int total = 0;
        for (size_t i = 1; i < chords.size(); ++i)
            for (size_t j = 0; j < std::min(chords[i].size(), chords[i - 1].size()); ++j)
                total += std::abs(chords[i][j] - chords[i - 1][j]);
        return total;
    };
    const std::vector<std::vector<int>> root = chordPitches(false);
    ASSERT_EQ(root.size(), 4u);
    EXPECT_EQ(root[0], (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(root[1], (std::vector<int>{57, 60, 65})) << "F: A above 68 goes an octave down";
    const std::vector<std::vector<int>> led = chordPitches(true);
    ASSERT_EQ(led.size(), root.size());
    EXPECT_EQ(led[0], root[0]) << "the first chord has nothing to lead from";
    for (size_t i = 0; i < led.size(); ++i)
        EXPECT_EQ(classes(led[i]), classes(root[i])) << "chord " << i;
    EXPECT_LT(movement(led), movement(root));
}

} // namespace
} // namespace preview_songs_test
