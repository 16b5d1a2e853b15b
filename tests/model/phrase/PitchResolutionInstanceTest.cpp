/*
 * Checks the passes that pitch whole note lists of a phrase instance: resolving a window of ticks,
 * transposing, locking to the scale, tracking the pitch range and regenerating from the
 * definition. An instance holds two lists, rendered and edit, each with its own range, and a pass
 * works on the notes of its window and leaves the others as they were. The earlier tests compare
 * with pitches written out by hand. The tests of shared work (resolving both lists at once,
 * keeping harmonies in a cache, going line by line) instead resolve the same notes a second time
 * without the shortcut and require equal results in every field that Resolved collects. The cache
 * outlives single passes, so those tests reuse it under changing transpositions.
 */
#include "model/phrase/PitchResolution.h"

#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PitchResolutionDetail.h"
#include "model/song/SongFragment.h"
#include "tests/model/phrase/PitchResolutionTestSupport.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace pitch_resolution_instance_test
{

using namespace pitch_test;

namespace
{
using Note = PhraseNoteEvent;
constexpr int kSilent = Note::kSilentPitch;
// What the tests write into note_rendered beforehand, to see which notes a pass touched.
constexpr int16_t kUntouched = 11;

// Overwrites whatever pitch the note came with. A test that needs a particular last pitch must set
// it after the instance is built.
PhraseNoteEvent At(int start, Note note, int length = 128)
{
    note.start = start;
    note.length = length;
    note.note_rendered = kUntouched;
    return note;
}

// An instance whose rendered (and edit) notes are the given ones, with an empty pitch range.
std::unique_ptr<PhraseInstance> MakeInstance(std::initializer_list<PhraseNoteEvent> notes, int mode = 0,
                                             int amount = 0)
{
    auto instance = std::make_unique<PhraseInstance>();
    instance->rendered_notes.Clear(1024);
    for (const PhraseNoteEvent& note : notes)
        instance->rendered_notes.AddEvent(note);
    // Copied after the notes are added, so both lists start out equal; the tests of
    // ListsResolveAlike start from this.
    instance->edit_notes = instance->rendered_notes;
    instance->transpose_mode = mode;
    instance->transpose_amount = amount;
    // Passes only widen a range. Starting from the empty one makes the range after the first pass
    // exactly that of the notes it resolved.
    instance->rendered_lowest = instance->edit_lowest = PhraseInstance::kEmptyRangeLowest;
    instance->rendered_highest = instance->edit_highest = PhraseInstance::kEmptyRangeHighest;
    return instance;
}

// Silent and untouched notes are kept in the result, so a position in it is the position in the
// list.
std::vector<int> Pitches(const PhraseNoteList& list)
{
    std::vector<int> pitches;
    for (const PhraseNoteEvent& note : list.events)
        pitches.push_back(note.note_rendered);
    return pitches;
}
} // namespace

// In notes mode a chord tone that changes octave keeps its index: at +1 the chord reads 72 64 67.
// In phrase mode the moved chord is sorted first and reads 64 67 72. CalculatePitch sorts in both
// modes, so the batch and the single-note resolution give different pitches for index 0 in notes
// mode, 72 against 64.
TEST(CalculateNotePitches, TranspositionInTheBatchKeepsChordPositionsInModeOne)
{
    const Scale major = CMajor();
    const BasicChord c = CTriad(major);
    const int kNotes = PhraseInstance::kTransposeNotes;
    const int kPhrase = PhraseInstance::kTransposePhrase;
    const int kOctave = PhraseInstance::kTransposeOctave;
    struct Case
    {
        const char* label;
        int mode;
        int amount;
        std::vector<int> expected; // chord tones 0 1 2, bass, absolute 70, locked absolute 70, degree 2
    };
    // The +13 row is the phrase +1 row an octave higher, apart from the locked note: 64 67 72
    // becomes 76 79 84, the bass goes from 60 to 72 and the absolute note from 71 to 83. At notes
    // -1 the fifth falls to 55 but is still read by index 2, and degree 2 stays on E because 63 is
    // not in C major.
    const Case cases[] = {
        {"notes +1: the root climbed and stays index 0", kNotes, 1, {72, 64, 67, 60, 71, 70, 65}},
        {"phrase +1: the chord is sorted again", kPhrase, 1, {64, 67, 72, 60, 71, 70, 64}},
        {"octave +6", kOctave, 6, {72, 76, 79, 60, 76, 70, 76}},
        {"phrase +13: bass one octave only", kPhrase, 13, {76, 79, 84, 72, 83, 70, 76}},
        {"notes -1: bass an octave down", kNotes, -1, {60, 64, 55, 48, 69, 70, 64}},
        {"disabled: the bass and absolute notes still move", 0, 12, {60, 64, 67, 72, 82, 70, 64}},
    };
    for (const Case& x : cases)
    {
        // All seven notes start at tick 0, so one pass resolves the whole row under the same
        // transposed chord.
        auto instance = MakeInstance(
            {At(0, MakeNote(Note::kChordTone, 0)), At(0, MakeNote(Note::kChordTone, 1)),
             At(0, MakeNote(Note::kChordTone, 2)), At(0, MakeNote(Note::kBass, 0)),
             At(0, MakeNote(Note::kAbsolute, 70)), At(0, MakeNote(Note::kAbsolute | Note::kLocked, 70)),
             At(0, MakeNote(Note::kScaleDegree, 2))},
            x.mode, x.amount);
        // The three flags are applyTranspose, renderMissing and the choice of the edit list. They
        // are all bool, so a wrong order would not be caught by the compiler.
        instance->CalculateNotePitches(0, 1024, &c, &major, true, false, false);
        EXPECT_EQ(Pitches(instance->rendered_notes), x.expected) << x.label;
    }

    // Without applyTranspose only the absolute notes follow the amount.
    auto plain = MakeInstance({At(0, MakeNote(Note::kChordTone, 0)), At(0, MakeNote(Note::kBass, 0)),
                               At(0, MakeNote(Note::kAbsolute, 70))},
                              kNotes, 5);
    // The absolute note comes out at 70 + 5 = 75 here, whereas CalculatePitch without
    // applyTranspose leaves it at 70.
    plain->CalculateNotePitches(0, 1024, &c, &major, false, false, false);
    EXPECT_EQ(Pitches(plain->rendered_notes), (std::vector<int>{60, 60, 75}));
}

// The scale itself is moved and the degrees are read from the result, so notes in other octaves
// move along. At phrase +2 degree -1 goes from 59 to 60 and degree 7 from 72 to 74.
TEST(CalculateNotePitches, ScaleDegreesFollowTheTransposedScale)
{
    const Scale major = CMajor();
    const Scale pentatonic = CPentatonic();
    const BasicChord c = CTriad(major);
    struct Case
    {
        const char* label;
        const Scale* scale;
        int mode;
        int amount;
        std::vector<int> expected; // degrees 0, 2, -1 and 7
    };
    // In notes mode a degree moves only when the shifted pitch is in the scale: at +1 E becomes 65
    // and B becomes 60, while both Cs stay, since 61 is no scale note. In the pentatonic row
    // degree 7 is 5 + 2, so E at 76, and one degree up makes it 79.
    const Case cases[] = {
        {"untransposed", &major, 0, 0, {60, 64, 59, 72}},
        {"phrase +2: a degree up", &major, PhraseInstance::kTransposePhrase, 2, {62, 65, 60, 74}},
        {"phrase -1: a degree down", &major, PhraseInstance::kTransposePhrase, -1, {59, 62, 57, 71}},
        {"notes +1: E becomes F, C stays", &major, PhraseInstance::kTransposeNotes, 1, {60, 65, 60, 72}},
        {"octave -1", &major, PhraseInstance::kTransposeOctave, -1, {48, 52, 47, 60}},
        {"pentatonic phrase +3", &pentatonic, PhraseInstance::kTransposePhrase, 3, {62, 67, 60, 79}},
    };
    for (const Case& x : cases)
    {
        auto instance =
            MakeInstance({At(0, MakeNote(Note::kScaleDegree, 0)), At(0, MakeNote(Note::kScaleDegree, 2)),
                          At(0, MakeNote(Note::kScaleDegree, -1)), At(0, MakeNote(Note::kScaleDegree, 7))},
                         x.mode, x.amount);
        instance->CalculateNotePitches(0, 1024, &c, x.scale, true, false, false);
        EXPECT_EQ(Pitches(instance->rendered_notes), x.expected) << x.label;
    }
}

// Runs the same five notes with missing notes silent and then rendered. The third is marked
// missing but its index lies inside the chord, so it sounds as 64 both times and never gets the
// extended mark.
TEST(CalculateNotePitches, MissingNotesHiddenNotesAndNotesWithoutKind)
{
    const Scale major = CMajor();
    const BasicChord c = CTriad(major);
    const uint32_t missing = Note::kChordTone | Note::kNonExistent;
    const uint32_t missingFromTop = missing | Note::kFromTop;
    Note noKind = MakeNote(Note::kSemiOffset, 0, 1, 2, 1);
    for (bool renderMissing : {false, true})
    {
        auto instance = MakeInstance({At(0, MakeNote(missing, 4)), At(0, MakeNote(missingFromTop, -4)),
                                      At(0, MakeNote(missing, 1)),
                                      At(0, MakeNote(Note::kChordTone | Note::kHidden, 0)), At(0, noKind)});
        // A note without kind needs a last pitch to start from. It is set here because building
        // the instance overwrote it with the marker.
        instance->rendered_notes.EventAt(4).note_rendered = 70;
        // A value the test can recognise later: if it is still there, the note was not classified.
        instance->rendered_notes.EventAt(0).note_class = 99;
        instance->CalculateNotePitches(0, 1024, &c, &major, false, renderMissing, false);
        const PhraseNoteList& notes = instance->rendered_notes;
        if (renderMissing)
        {
            // Missing index 4 is 64 + 12 = 76, and -4 from the top is 67 - 12 = 55. The hidden
            // note is silent in both runs and does not count for the range.
            EXPECT_EQ(Pitches(notes), (std::vector<int>{76, 55, 64, kSilent, 85}));
            EXPECT_NE(notes.EventAt(0).flags & Note::kExtended, 0u);
            EXPECT_NE(notes.EventAt(1).flags & Note::kExtended, 0u);
            EXPECT_EQ(instance->rendered_lowest, 55);
            EXPECT_EQ(instance->rendered_highest, 85);
        }
        else
        {
            // Counted from the top, the batch honours the missing flag too.
            EXPECT_EQ(Pitches(notes), (std::vector<int>{kSilent, kSilent, 64, kSilent, 85}));
            // With both missing notes silent, the lowest sounding note is the 64 inside the chord.
            EXPECT_EQ(instance->rendered_lowest, 64);
            EXPECT_EQ(instance->rendered_highest, 85);
            // A silenced note is not classified.
            EXPECT_EQ(notes.EventAt(0).note_class, 99);
        }
        EXPECT_EQ(notes.EventAt(2).flags & Note::kExtended, 0u);
    }

    // A note without kind takes its last pitch as the base and its offsets on top: 70 one scale step up is
    // 71, two semitones 73, an octave 85; each resolution applies them again. A silent one stays silent.
    auto instance = MakeInstance({At(0, noKind), At(0, noKind)});
    instance->rendered_notes.EventAt(0).note_rendered = 70;
    instance->rendered_notes.EventAt(1).note_rendered = kSilent;
    instance->CalculateNotePitches(0, 1024, &c, &major, true, false, false);
    EXPECT_EQ(Pitches(instance->rendered_notes), (std::vector<int>{85, kSilent}));
    instance->CalculateNotePitches(0, 1024, &c, &major, true, false, false);
    // The second pass starts from 85, a C sharp. The step up reaches 86, two semitones make 88 and
    // the octave 100, so repeating a pass on such notes is not neutral.
    EXPECT_EQ(Pitches(instance->rendered_notes), (std::vector<int>{100, kSilent}));
}

// The window is half open: for start 256 and length 256 the note at 511 belongs to it and the one
// at 512 does not. A note belongs where it nominally lies, start minus start_offset, so the
// grooved one at 300 counts as 200 and is left out.
TEST(CalculateNotePitches, TheWindowTheListAndTheRange)
{
    const Scale major = CMajor();
    const BasicChord c = CTriad(major);
    Note grooved = At(300, MakeNote(Note::kChordTone, 1));
    grooved.start_offset = 100; // nominally at 200
    auto instance =
        MakeInstance({At(0, MakeNote(Note::kChordTone, 0)), grooved, At(256, MakeNote(Note::kChordTone, 2)),
                      At(511, MakeNote(Note::kSemitone, -100)), At(512, MakeNote(Note::kChordTone, 0))});
    instance->CalculateNotePitches(256, 256, &c, &major, false, false, false);
    EXPECT_EQ(Pitches(instance->rendered_notes),
              (std::vector<int>{kUntouched, kUntouched, 67, -100, kUntouched}));
    // Far below MIDI does not count for the range.
    EXPECT_EQ(instance->rendered_lowest, 67);
    EXPECT_EQ(instance->rendered_highest, 67);
    // The pass over the rendered list must leave the edit list's range and pitches alone.
    EXPECT_EQ(instance->edit_lowest, PhraseInstance::kEmptyRangeLowest);
    EXPECT_EQ(Pitches(instance->edit_notes)[2], kUntouched);

    // The edit list has its own range; a second pass only widens it.
    instance->CalculateNotePitches(0, 256, &c, &major, false, false, true);
    // The window from 0 to 256 takes in the grooved note at its nominal 200, although it starts at
    // 300.
    EXPECT_EQ(Pitches(instance->edit_notes)[0], 60);
    EXPECT_EQ(Pitches(instance->edit_notes)[1], 64);
    EXPECT_EQ(instance->edit_lowest, 60);
    EXPECT_EQ(instance->edit_highest, 64);
    instance->CalculateNotePitches(0, 1024, &c, &major, false, false, true);
    // The full pass adds the 67 at tick 256. The range only grows, so the earlier bounds remain.
    EXPECT_EQ(instance->edit_highest, 67);

    // A note that starts before the song and sounds into it is resolved whatever the window.
    auto early = MakeInstance({At(0, MakeNote(Note::kChordTone, 2), 1024)});
    // With the instance at -512 and a length of 1024, the note sounds from -512 to 512. The window
    // from 700 to 800 does not touch it, yet it is resolved.
    early->start = -512;
    early->CalculateNotePitches(700, 100, &c, &major, false, false, false);
    EXPECT_EQ(early->rendered_notes.EventAt(0).note_rendered, 67);
}

// A refused pass writes nothing at all, not even silence, so the marker survives. A null chord and
// a chord without notes are different cases: the null one falls back to C major if there is a
// scale, the empty one is refused.
TEST(CalculateNotePitches, WithoutHarmony)
{
    const Scale major = CMajor();
    const BasicChord empty;
    auto instance = MakeInstance({At(0, MakeNote(Note::kChordTone, 1))});
    instance->CalculateNotePitches(0, 1024, nullptr, nullptr, false, false, false);
    EXPECT_EQ(instance->rendered_notes.EventAt(0).note_rendered, kUntouched);
    instance->CalculateNotePitches(0, 1024, &empty, &major, false, false, false);
    EXPECT_EQ(instance->rendered_notes.EventAt(0).note_rendered, kUntouched);
    // No chord: the C major triad.
    instance->CalculateNotePitches(0, 1024, nullptr, &major, false, false, false);
    // Index 1 of the fallback triad 60 64 67.
    EXPECT_EQ(instance->rendered_notes.EventAt(0).note_rendered, 64);
    EXPECT_EQ(instance->rendered_notes.EventAt(0).note_class, Note::kChordNote);
}

// What a resolution writes into each note of a list.
std::vector<std::tuple<int, uint32_t, int, int, int, int>> Resolved(const PhraseNoteList& list)
{
    std::vector<std::tuple<int, uint32_t, int, int, int, int>> out;
    for (const PhraseNoteEvent& note : list.events)
        out.emplace_back(note.note_rendered, note.flags, note.note_class, note.class_index, note.label_number,
                         note.label_accidental);
    return out;
}

// Resolving both lists in one go, with or without kept harmonies, must not be distinguishable from
// resolving each list by itself, in the notes as well as in the ranges.
TEST(CalculateBothListsPitches, ListsResolvingAlikeAndKeptHarmoniesGiveWhatEachListsOwnResolutionGives)
{
    const Scale major = CMajor();
    const BasicChord c = CTriad(major);
    const BasicChord g7 = G7(major);
    Note grooved = At(560, MakeNote(Note::kChordTone, 1));
    grooved.start_offset = 100; // nominally under the first chord
    Note stepped = At(700, MakeNote(Note::kScaleDegree, 2));
    stepped.steps = 1;
    // A missing chord tone (silent), a hidden note, an absolute note, a note sounding in from before the
    // song (every window resolves it), a grooved one and a scale degree with a step.
    const std::initializer_list<PhraseNoteEvent> notes = {
        At(0, MakeNote(Note::kChordTone | Note::kNonExistent, 5)),
        At(100, MakeNote(Note::kChordTone | Note::kHidden, 0)),
        At(200, MakeNote(Note::kAbsolute, 70)),
        At(-300, MakeNote(Note::kChordTone, 2), 1200),
        grooved,
        stepped};
    // Captures the note list by reference. That holds because an initializer_list variable keeps
    // its elements alive as long as itself, and the lambda is called only within this test.
    const auto prepare = [&](int amount)
    {
        auto instance = MakeInstance(notes, PhraseInstance::kTransposePhrase, amount);
        instance->start = 128;
        // As the editors' list starts: no pitch yet.
        for (PhraseNoteEvent& note : instance->edit_notes.events)
            note.note_rendered = kSilent;
        return instance;
    };
    // Two windows under two chords, as a track's render passes its lines.
    const auto resolve =
        [&](PhraseInstance& instance, bool alike, pitch_resolution::WindowHarmonyCache* cache)
    {
        // The two windows meet at tick 512: -100000 + 100512. The last two arguments are the claim
        // that the lists resolve alike and the cache, which may be null.
        EXPECT_TRUE(pitch_resolution::CalculateBothListsPitches(instance, -100000, 100512, &c, &major, true,
                                                                false, true, alike, cache));
        // The note sounding in from before the song is resolved by both calls, so the later one,
        // under G7, decides its final pitch. Swapping the calls would change the result.
        EXPECT_TRUE(pitch_resolution::CalculateBothListsPitches(instance, 512, 100000, &g7, &major, true,
                                                                false, true, alike, cache));
    };
    // Kept across all the rounds on purpose; a new cache in each round would not test entries left
    // by another transposition.
    pitch_resolution::WindowHarmonyCache cache;
    // Amount 0 comes back after 2, so harmonies kept in the first round are met again once another
    // transposition has been through the cache.
    for (int amount : {0, 2, 0, -5})
    {
        SCOPED_TRACE(amount);
        auto separately = prepare(amount);
        // The reference: lists not declared alike and no cache, so nothing is shared.
        resolve(*separately, false, nullptr);
        auto together = prepare(amount);
        // Has to hold before the lists may be declared alike below. They are alike although one
        // holds the marker and the other silence, because the last pitch of a note that has a kind
        // is not an input.
        ASSERT_TRUE(pitch_resolution::ListsResolveAlike(together->rendered_notes, together->edit_notes));
        // The kept harmonies meet the same chords under each transposition in turn.
        resolve(*together, true, &cache);
        // Walks both lists through member pointers. unique_ptr has no ->* operator, hence the
        // get() in the body.
        for (PhraseNoteList PhraseInstance::*list :
             {&PhraseInstance::rendered_notes, &PhraseInstance::edit_notes})
            EXPECT_EQ(Resolved(together.get()->*list), Resolved(separately.get()->*list));
        // Each list keeps its own range, so work shared between the lists still has to widen both.
        EXPECT_EQ(together->rendered_lowest, separately->rendered_lowest);
        EXPECT_EQ(together->rendered_highest, separately->rendered_highest);
        EXPECT_EQ(together->edit_lowest, separately->edit_lowest);
        EXPECT_EQ(together->edit_highest, separately->edit_highest);
        EXPECT_EQ(Resolved(together->edit_notes)[2], Resolved(together->rendered_notes)[2]);
    }

    // What keeps two lists from resolving alike: another note count, a note's description, a note without
    // kind whose last pitch differs (its base).
    auto instance = prepare(0);
    // Note 5 is the scale degree that already has one step; two steps would give it another pitch.
    instance->edit_notes.EventAt(5).steps = 2;
    EXPECT_FALSE(pitch_resolution::ListsResolveAlike(instance->rendered_notes, instance->edit_notes));
    instance = prepare(0);
    instance->edit_notes.events.RemoveAt(5);
    EXPECT_FALSE(pitch_resolution::ListsResolveAlike(instance->rendered_notes, instance->edit_notes));
    auto noKind = MakeInstance({At(0, MakeNote(Note::kSemiOffset, 0, 1, 2, 1))});
    EXPECT_TRUE(pitch_resolution::ListsResolveAlike(noKind->rendered_notes, noKind->edit_notes));
    // Such a note builds on its last pitch, so a different one there means a different result,
    // unlike in the lists above.
    noKind->edit_notes.EventAt(0).note_rendered = kSilent;
    EXPECT_FALSE(pitch_resolution::ListsResolveAlike(noKind->rendered_notes, noKind->edit_notes));
}

// A render's resolution by lines gives what each line's own chord and scale lookups give, when the cache
// already holds the lines (a second track) and under an "Auto" scale, whose worked-out scale the next lookup
// overwrites.
TEST(CalculateLinePitches, GivesWhatTheLinesOwnChordAndScaleGive)
{
    TestScaleLibrary scales;
    const Scale major = CMajor();
    for (const bool autoScale : {false, true})
    {
        SongFragment root;
        root.length = 2048;
        root.scale = major;
        if (autoScale) root.scale.name = "Auto";
        // The two children split the root's 2048 ticks into lines of 1024, one under C and one
        // under G7.
        auto* first = new SongFragment;
        first->length = 1024;
        first->chord = CTriad(major);
        root.AddChild(first);
        auto* second = new SongFragment;
        second->start = 1024;
        second->length = 1024;
        second->chord = G7(major);
        root.AddChild(second);
        // One cache for all three transpositions under the same scale setting, so later rounds
        // find it already filled.
        pitch_resolution::WindowHarmonyCache cache;
        int round = 0;
        for (int amount : {0, 2, 0})
        {
            SCOPED_TRACE(std::to_string(amount) + (autoScale ? ", Auto scale" : ""));
            // Other scale degrees each round: notes resolved before are taken as they came out.
            ++round;
            // Two notes fall into the first line and three into the second. The degrees shift by
            // one each round, so those notes cannot simply repeat the results of the round before.
            const std::initializer_list<PhraseNoteEvent> notes = {
                At(0, MakeNote(Note::kChordTone, 1)), At(300, MakeNote(Note::kScaleDegree, round)),
                At(1100, MakeNote(Note::kChordTone, 3)), At(1500, MakeNote(Note::kScaleDegree, 3 + round, 1)),
                At(1800, MakeNote(Note::kBass, 0))};
            // Both instances start from the same notes and transposition; only the way the harmony
            // reaches them differs.
            auto byLines = MakeInstance(notes, PhraseInstance::kTransposePhrase, amount);
            auto byLookups = MakeInstance(notes, PhraseInstance::kTransposePhrase, amount);
            // Line by line as a track's render passes them, then each line looked up on its own.
            for (const SongFragment* line : {first, second})
                EXPECT_TRUE(pitch_resolution::CalculateLinePitches(*byLines, line->start, line->length, *line,
                                                                   true, cache,
                                                                   pitch_resolution::ColourAllNotes()));
            // Each scale pointer is used up by the call it is passed to, before the next line is
            // looked up. Under "Auto", collecting both pointers first would leave the first one
            // showing the second line's scale.
            for (const SongFragment* line : {first, second})
                EXPECT_TRUE(pitch_resolution::CalculateBothListsPitches(*byLookups, line->start, line->length,
                                                                        line->GetChord(), line->GetScale(0),
                                                                        true, false, true, true, nullptr));
            EXPECT_EQ(Resolved(byLines->rendered_notes), Resolved(byLookups->rendered_notes));
            EXPECT_EQ(Resolved(byLines->edit_notes), Resolved(byLookups->edit_notes));
        }
        if (autoScale)
        {
            // The root is copied into an int before the other line is looked up, since that lookup
            // overwrites the worked-out scale. Different roots also confirm that the "Auto" round
            // really ran under two scales.
            const int secondRoot = second->GetScale(0)->root;
            EXPECT_NE(first->GetScale(0)->root, secondRoot);
        }
    }
}

// Each field a resolution reads of a note (its window, flags, description, classification) tells two lists
// apart when one note's differs, in any place of the list; the fields it does not read (or only writes) do
// not.
TEST(ListsResolveAlike, EveryFieldTheResolutionReadsAndNoOtherTellsTheListsApart)
{
    struct Case
    {
        const char* field;
        // A plain function pointer is enough, because lambdas without captures convert to it.
        void (*change)(PhraseNoteEvent&);
        bool alike;
    };
    // A change only tells something if the new value differs from that of each of the three notes:
    // note_index 3 differs from 1, 2 and 67, and steps -1 from 0 and 1. The note_rendered row
    // expects alike because all three notes have a kind; for a note without kind the same change
    // would matter.
    const Case cases[] = {
        {"start", [](PhraseNoteEvent& n) { n.start += 1; }, false},
        {"start_offset", [](PhraseNoteEvent& n) { n.start_offset = -3; }, false},
        {"length", [](PhraseNoteEvent& n) { n.length += 256; }, false},
        {"flags", [](PhraseNoteEvent& n) { n.flags |= Note::kSnapToScale; }, false},
        {"note_index", [](PhraseNoteEvent& n) { n.note_index = 3; }, false},
        {"steps", [](PhraseNoteEvent& n) { n.steps = -1; }, false},
        {"semi", [](PhraseNoteEvent& n) { n.semi = 1; }, false},
        {"oct", [](PhraseNoteEvent& n) { n.oct = -1; }, false},
        {"note_class", [](PhraseNoteEvent& n) { n.note_class = Note::kScaleNote; }, false},
        {"class_index", [](PhraseNoteEvent& n) { n.class_index = 2; }, false},
        {"label_number", [](PhraseNoteEvent& n) { n.label_number = 5; }, false},
        {"label_accidental", [](PhraseNoteEvent& n) { n.label_accidental = -1; }, false},
        {"note_rendered", [](PhraseNoteEvent& n) { n.note_rendered = kSilent; }, true},
        {"note_fixed", [](PhraseNoteEvent& n) { n.note_fixed = 40; }, true},
        {"expr", [](PhraseNoteEvent& n) { n.expr = 0.25f; }, true},
        {"level", [](PhraseNoteEvent& n) { n.level = 90; }, true},
        {"editor_marks", [](PhraseNoteEvent& n) { n.editor_marks[1] = 1; }, true},
        {"articulation", [](PhraseNoteEvent& n) { n.articulation = 4; }, true},
        {"colour", [](PhraseNoteEvent& n) { n.colour = 0x102030; }, true},
        {"editor_cache", [](PhraseNoteEvent& n) { n.editor_cache = 7; }, true},
    };
    for (const Case& c : cases)
        for (int index : {0, 1, 2})
        {
            SCOPED_TRACE(std::string(c.field) + " of note " + std::to_string(index));
            // Built anew for each field and position, so exactly one field of one note differs.
            auto instance = MakeInstance({At(0, MakeNote(Note::kChordTone, 1)),
                                          At(256, MakeNote(Note::kScaleDegree, 2, 1)),
                                          At(512, MakeNote(Note::kAbsolute, 67))});
            ASSERT_TRUE(pitch_resolution::ListsResolveAlike(instance->rendered_notes, instance->edit_notes));
            c.change(instance->edit_notes.EventAt(index));
            EXPECT_EQ(pitch_resolution::ListsResolveAlike(instance->rendered_notes, instance->edit_notes),
                      c.alike);
            // Asked the other way round as well, since the answer must not depend on which list
            // comes first.
            EXPECT_EQ(pitch_resolution::ListsResolveAlike(instance->edit_notes, instance->rendered_notes),
                      c.alike);
        }
}

// Lines whose harmonies come out alike (another object of the same chord) share the notes resolved under
// them; a chord apart only in its bass does not, nor does another transposition.
TEST(CalculateBothListsPitches, KeptHarmoniesOfLinesAlikeGiveWhatEachLinesOwnResolutionGives)
{
    const Scale major = CMajor();
    const BasicChord c = CTriad(major);
    // Equal in content to c but at another address, so sharing has to go by what the chord
    // contains and not by the pointer.
    const BasicChord cAgain = CTriad(major);
    // Has the notes of C but E in the bass, so chord tones resolve as under C while the bass note
    // does not: 64 instead of 60 before its octave offset.
    const BasicChord cOverE = MakeChord("Major", 0, {0, 4, 7}, major, 4);
    const BasicChord g7 = G7(major);
    // C comes back in the last line after other harmonies, so an entry further back than the
    // previous line has to be found too.
    const BasicChord* lines[] = {&c, &cAgain, &cOverE, &g7, &c};
    Note stepped = MakeNote(Note::kScaleDegree, 2);
    stepped.steps = 1;
    // The first and the last note have the same description, so one line also contains a repeat
    // within itself.
    const Note kinds[] = {MakeNote(Note::kChordTone, 0),
                          MakeNote(Note::kChordTone, 2, 0, 1),
                          MakeNote(Note::kBass, 0, 0, 0, -1),
                          MakeNote(Note::kAbsolute, 70),
                          stepped,
                          MakeNote(Note::kChordTone | Note::kNonExistent, 5),
                          MakeNote(Note::kChordTone, 0)};
    const auto prepare = [&](int amount)
    {
        // Starts without notes, because the five lines are filled in below.
        std::unique_ptr<PhraseInstance> instance = MakeInstance({}, PhraseInstance::kTransposePhrase, amount);
        // Seven notes 128 ticks apart end with the one at 768, so each group stays inside its own
        // line of 1024 ticks.
        for (int line = 0; line < 5; ++line)
            for (int k = 0; k < 7; ++k)
                instance->rendered_notes.AddEvent(At(line * 1024 + k * 128, kinds[k]));
        // MakeInstance copied a list that was still empty, so the edit list has to be copied again
        // once the notes are in.
        instance->edit_notes = instance->rendered_notes;
        return instance;
    };
    const auto resolve = [&](PhraseInstance& instance, pitch_resolution::WindowHarmonyCache* cache)
    {
        for (int line = 0; line < 5; ++line)
            EXPECT_TRUE(pitch_resolution::CalculateBothListsPitches(instance, line * 1024, 1024, lines[line],
                                                                    &major, true, false, true, true, cache));
    };
    pitch_resolution::WindowHarmonyCache cache;
    for (int amount : {0, 3, 0})
    {
        SCOPED_TRACE(amount);
        auto alone = prepare(amount);
        // A null cache makes each line resolve its own notes, which gives the reference.
        resolve(*alone, nullptr);
        auto kept = prepare(amount);
        resolve(*kept, &cache);
        EXPECT_EQ(Resolved(kept->rendered_notes), Resolved(alone->rendered_notes));
        EXPECT_EQ(Resolved(kept->edit_notes), Resolved(alone->edit_notes));
        EXPECT_EQ(kept->rendered_lowest, alone->rendered_lowest);
        EXPECT_EQ(kept->rendered_highest, alone->rendered_highest);
        EXPECT_EQ(kept->edit_lowest, alone->edit_lowest);
        EXPECT_EQ(kept->edit_highest, alone->edit_highest);
    }
}

// The chord is turned and shifted until it lies close to the one before. After F at 65 69 72, the
// voicing 64 67 72 moves the voices by 1, 2 and 0 semitones, while the root position 60 64 67
// would move each by 5.
TEST(FindBestChordInversion, ChoosesTheVoicingNearestThePreviousChord)
{
    const Scale major = CMajor();
    const BasicChord c = CTriad(major);
    BasicChord f = MakeChord("Major", 5, {0, 4, 7}, major); // 65 69 72
    BasicChord gLow = MakeChord("Major", 7, {0, 4, 7}, major);
    // Puts G below the middle octave, so that the best C starts beneath its own root position: 55
    // 60 64 is only 0, 1 and 2 semitones away.
    gLow.voicedNotes.Assign(std::vector<int16_t>{55, 59, 62});
    BasicChord high = c;
    high.voicedNotes.Assign(std::vector<int16_t>{84, 88, 91});
    struct Case
    {
        const char* label;
        const BasicChord* previous;
        std::vector<int16_t> expected;
    };
    const Case cases[] = {
        {"no previous chord: the chord itself", nullptr, {60, 64, 67}},
        {"after F: first inversion", &f, {64, 67, 72}},
        {"after a low G: second inversion below", &gLow, {55, 60, 64}},
        {"after a high C: two octaves up", &high, {84, 88, 91}},
    };
    for (const Case& x : cases)
    {
        BasicChord out;
        // The function fills the chord it is given and returns the same pointer.
        EXPECT_EQ(FindBestChordInversion(&out, &c, &major, x.previous), &out);
        const std::vector<int16_t> voiced(out.voicedNotes.begin(), out.voicedNotes.end());
        EXPECT_EQ(voiced, x.expected) << x.label;
    }
    // Filled with C beforehand, so an empty result shows that a missing chord or scale clears the
    // output instead of leaving the old voicing.
    BasicChord out = c;
    FindBestChordInversion(&out, nullptr, &major, &f);
    EXPECT_TRUE(out.voicedNotes.IsEmpty());
    out = c;
    FindBestChordInversion(&out, &c, nullptr, &f);
    EXPECT_TRUE(out.voicedNotes.IsEmpty());
}

// Each row goes through the three modes. Nearest takes the lower note on a tie: 66 lies between 65
// and 67 and becomes 65. Upward and downward ignore distance, so the pentatonic 65 goes up to 67
// although 64 is nearer.
TEST(ApplyLockToScale, MovesNotesOffTheScaleByMode)
{
    const Scale major = CMajor();
    const Scale pentatonic = CPentatonic();
    const BasicChord c = CTriad(major);
    struct Case
    {
        const char* label;
        const Scale* scale;
        int pitch;
        int nearest;
        int upward;
        int downward;
    };
    const Case cases[] = {
        {"C#: a tie, C below is nearer by the theory", &major, 61, 60, 62, 60},
        {"F#", &major, 66, 65, 67, 65},
        {"pentatonic F: E is nearer", &pentatonic, 65, 64, 67, 64},
        {"pentatonic F#: G is nearer", &pentatonic, 66, 67, 67, 64},
        {"a scale note stays", &major, 62, 62, 62, 62},
    };
    for (const Case& x : cases)
    {
        // The two arrays run in parallel: expected[i] belongs to modes[i].
        const int modes[] = {PhraseInstance::kLockNearest, PhraseInstance::kLockUpward,
                             PhraseInstance::kLockDownward};
        const int expected[] = {x.nearest, x.upward, x.downward};
        for (int i = 0; i < 3; ++i)
        {
            // The stored pitch is still the marker 11, so the expected results can only come from
            // the note's description, which the lock resolves before moving it. A new instance for
            // each mode keeps the modes from building on one another.
            auto instance = MakeInstance({At(0, MakeNote(Note::kSemitone, x.pitch))});
            instance->lock_to_scale = modes[i];
            instance->ApplyLockToScale(0, 1024, &c, x.scale, nullptr);
            EXPECT_EQ(instance->rendered_notes.EventAt(0).note_rendered, expected[i])
                << x.label << ", mode " << modes[i];
        }
    }
}

TEST(ApplyLockToScale, ChordTonesTakeTheBestInversionAndOthersStay)
{
    const Scale major = CMajor();
    const BasicChord c = CTriad(major);
    const BasicChord f = MakeChord("Major", 5, {0, 4, 7}, major);
    auto instance = MakeInstance({At(0, MakeNote(Note::kChordTone, 0)),
                                  At(0, MakeNote(Note::kAbsolute | Note::kLocked, 61)),
                                  At(0, MakeNote(Note::kAbsolute, 63)), At(0, MakeNote(Note::kSemitone, 61)),
                                  At(1024, MakeNote(Note::kSemitone, 61))});
    // Unlike the marker, a stored silence is respected: this note is not resolved again.
    instance->rendered_notes.EventAt(3).note_rendered = kSilent;
    instance->lock_to_scale = PhraseInstance::kLockNearest;
    // The last argument is the previous chord, which steers the inversion. After F, C is voiced 64
    // 67 72, so index 0 is 64 and not 60.
    instance->ApplyLockToScale(0, 1024, &c, &major, &f);
    // The root of C after F is the E-G-C inversion's bottom; the locked note stays; D# goes to the D below;
    // a silent note and a note outside the window are left alone.
    EXPECT_EQ(Pitches(instance->rendered_notes), (std::vector<int>{64, 61, 62, kSilent, kUntouched}));
    EXPECT_EQ(instance->rendered_notes.EventAt(0).note_class, Note::kChordNote);

    // Lock off: pitches stay, classification is still refreshed.
    auto off = MakeInstance({At(0, MakeNote(Note::kSemitone, 61))});
    // The stored pitch differs from the described 61 on purpose. With the lock off the 64 must
    // survive, and the new class must come from it. E is also in the chord, but a semitone note is
    // expected to be a scale note here.
    off->rendered_notes.EventAt(0).note_rendered = 64;
    off->rendered_notes.EventAt(0).note_class = Note::kOutOfScaleNote;
    off->ApplyLockToScale(0, 1024, &c, &major, nullptr);
    EXPECT_EQ(off->rendered_notes.EventAt(0).note_rendered, 64);
    EXPECT_EQ(off->rendered_notes.EventAt(0).note_class, Note::kScaleNote);
}

// The instance's own range is worked out afresh from its notes on each call, while the caller's
// range is merged with it and never narrowed.
TEST(UpdatePitchRange, RecomputesTheRenderedRangeAndWidensTheCallers)
{
    auto instance = MakeInstance({At(0, MakeNote(Note::kSemitone, 0)), At(0, MakeNote(Note::kSemitone, 0)),
                                  At(0, MakeNote(Note::kSemitone, 0)), At(0, MakeNote(Note::kSemitone, 0))});
    // Only 40 and 90 count. The third note is silent and 130 lies above the highest MIDI note,
    // 127.
    const int16_t pitches[] = {40, 90, kSilent, 130};
    for (int i = 0; i < 4; ++i)
        instance->rendered_notes.EventAt(i).note_rendered = pitches[i];
    struct Case
    {
        int16_t lowest;
        int16_t highest;
        int16_t expectedLowest;
        int16_t expectedHighest;
    };
    // 255 stands for unset and is replaced on both sides; taken as a number it would have stayed
    // as the highest. The range 30 to 100 already covers the notes and stays, while 50 to 80 is
    // widened at both ends.
    const Case cases[] = {{255, 255, 40, 90}, {30, 100, 30, 100}, {50, 80, 40, 90}};
    for (const Case& x : cases)
    {
        int16_t lowest = x.lowest;
        int16_t highest = x.highest;
        instance->UpdatePitchRange(&lowest, &highest);
        EXPECT_EQ(lowest, x.expectedLowest);
        EXPECT_EQ(highest, x.expectedHighest);
        EXPECT_EQ(instance->rendered_lowest, 40);
        EXPECT_EQ(instance->rendered_highest, 90);
    }
    // Nothing sounding: the caller's unset range stays unset.
    auto silent = MakeInstance({At(0, MakeNote(Note::kSemitone, 0))});
    silent->rendered_notes.EventAt(0).note_rendered = kSilent;
    int16_t lowest = 255;
    int16_t highest = 255;
    silent->UpdatePitchRange(&lowest, &highest);
    EXPECT_EQ(lowest, 255);
    EXPECT_EQ(highest, 255);
    // Both pointers may be null when only the instance's own range is wanted.
    silent->UpdatePitchRange(nullptr, nullptr);
}

// The mask has 1 for chord tones, 2 for scale degrees and 4 for absolute notes. The first note
// carries two kind flags but counts as absolute only, so up to tick 256 the mask is 4 and not 6.
TEST(GetNoteKindMask, KindsThatSoundBeforeATick)
{
    auto instance = MakeInstance(
        {At(0, MakeNote(Note::kAbsolute | Note::kScaleDegree, 60)), At(256, MakeNote(Note::kScaleDegree, 0)),
         At(512, MakeNote(Note::kChordTone, 0)), At(768, MakeNote(Note::kChordTone, 0))});
    instance->rendered_notes.EventAt(3).note_rendered = kSilent;
    for (int i = 0; i < 3; ++i)
        instance->rendered_notes.EventAt(i).note_rendered = 60;
    // The tick itself is excluded: the scale degree at 256 is missing from the mask for 256 and
    // appears at 257, making 4 + 2 = 6.
    EXPECT_EQ(instance->GetNoteKindMask(256), 4);
    EXPECT_EQ(instance->GetNoteKindMask(257), 6);
    EXPECT_EQ(instance->GetNoteKindMask(100000), 7);
    instance->start = -256; // the first note now lies before the song
    // The shift puts the absolute note at -256 with a length of 128, so it ends before tick 0 and
    // its 4 drops out, leaving 2 + 1 = 3.
    EXPECT_EQ(instance->GetNoteKindMask(100000), 3);
}

// Definition ticks count from the instance's start, chords and scales from the song's start. With
// the instance at 512, ticks 0, 511, 512 and 1024 become 512, 1023, 1024 and 1536, which puts
// notes on both sides of the chord change at 1024.
TEST(PhraseRegenerationPitches, RegeneratedNotesArePitchedInTheContextsHarmony)
{
    const Scale major = CMajor();
    RenderContext context;
    auto c = std::make_unique<BasicChord>(CTriad(major));
    c->start = 0;
    auto f = std::make_unique<BasicChord>(MakeChord("Major", 5, {0, 4, 7}, major));
    f->start = 1024;
    // The start ticks are set before this point because ownership goes to the context here and the
    // local pointers are not used again.
    context.AddChord(std::move(c));
    context.AddChord(std::move(f));
    auto scale = std::make_unique<Scale>(major);
    context.AddScale(std::move(scale));
    auto minor = std::make_unique<Scale>(AMinor());
    // The second scale starts later than the second chord, so the last pair of notes sees F with A
    // minor, while the pair before it sees F still with C major.
    minor->start = 1536;
    context.AddScale(std::move(minor));

    PhraseInstance instance;
    instance.start = 512;
    instance.definition.notes.Clear(2048);
    for (int tick : {0, 511, 512, 1024})
    {
        // Each tick gets a chord tone and a scale degree, so the expected pitches below read in
        // pairs: what the chord gives, then what the scale gives.
        instance.definition.notes.AddEvent(At(tick, MakeNote(Note::kChordTone, 0)));
        instance.definition.notes.AddEvent(At(tick, MakeNote(Note::kScaleDegree, 0)));
    }
    instance.Regenerate(&context);
    // Song ticks 512 and 1023: C and C major; 1024: F; 1536: F and A minor.
    EXPECT_EQ(Pitches(instance.rendered_notes), (std::vector<int>{60, 60, 60, 60, 65, 60, 65, 69}));
    // From the C at 60 up to the A of the last scale degree at 69; regeneration fills in the
    // rendered range as well.
    EXPECT_EQ(instance.rendered_lowest, 60);
    EXPECT_EQ(instance.rendered_highest, 69);

    // Without a context or a track there is no harmony: the notes stay as they were made.
    PhraseInstance loose;
    loose.definition.notes.Clear(1024);
    loose.definition.notes.AddEvent(At(0, MakeNote(Note::kChordTone, 1)));
    loose.Regenerate(nullptr);
    // The marker travelled with the note from the definition into the rendered list, which shows
    // that the note was copied but not pitched.
    EXPECT_EQ(loose.rendered_notes.EventAt(0).note_rendered, kUntouched);
}
} // namespace pitch_resolution_instance_test
