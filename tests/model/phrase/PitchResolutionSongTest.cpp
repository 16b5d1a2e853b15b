/*
 * Checks that a phrase instance inside a song turns a note event into the pitch its harmony gives
 * at that tick. The fixture builds a two-bar song, and each test sets the instance's transposition
 * before asking for pitches through one helper. That helper writes the start tick into a copy of
 * the note and calls either the plain or the extended pitch calculation. Expected values are MIDI
 * pitches with C at 60, mostly written out by hand; the guitar test takes its values from the
 * voicing function instead.
 */
#include "model/phrase/PitchResolution.h"

#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/model/phrase/PitchResolutionTestSupport.h"
#include "theory/GuitarVoicing.h"

#include <gtest/gtest.h>

namespace pitch_resolution_song_test
{

using namespace pitch_test;

namespace
{
using Note = PhraseNoteEvent;

// A one-line song in C major: a C major bar, then an A minor bar, and a track holding the instance.
class PitchInSongTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each fragment is created with new and handed to its parent through AddChild; the fixture
        // itself never deletes one.
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        line = new SongFragment;
        part->AddChild(line);
        // The scale is set on the line alone, not on the slots, so scale degrees resolve only if
        // the lookup goes above the chord slot.
        line->scale = CMajor();
        const Scale major = CMajor();
        const BasicChord chords[] = {CTriad(major), MakeChord("Minor", 9, {0, 3, 7}, major)};
        for (const BasicChord& chord : chords)
        {
            auto* slot = new SongFragment;
            // Two slots of 1024 ticks: C major covers 0 to 1023 and A minor 1024 to 2047, the
            // boundary that the tick cases below rely on.
            slot->length = 1024;
            slot->chord = chord;
            slot->chord.voicedNotes.Clear(); // as stored: the song resolves it when asked
            line->AddChild(slot);
        }
        track = new Track(Track::kTypeMIDI, 1, nullptr, &song, false);
        song.AddTrack(track);
        instance.track = track;
    }

    // The note is taken by value, so setting its start leaves the caller's table entry unchanged.
    int Pitch(Note note, int start, bool extended = false)
    {
        note.start = start;
        return extended ? instance.CalculateEventPitchExtended(&note) : instance.CalculateEventPitch(&note);
    }

    // Declared before the instance, so the song is destroyed after it; the instance points to a
    // track that was built with this song's address.
    Song song;
    SongFragment* line = nullptr;
    Track* track = nullptr;
    PhraseInstance instance;
};
} // namespace

TEST_F(PitchInSongTest, EachNoteTakesTheHarmonyAtItsTick)
{
    instance.transpose_mode = PhraseInstance::kTransposeDisabled;
    struct Case
    {
        const char* label;
        Note note;
        int start;
        int expected;
    };
    // Ticks 1023 and 1024 fall on either side of the chord change. Chord tone 1 at 1024 is A (69)
    // plus a minor third, 72, while scale degree 6 at 1500 is still counted from C: 60 + 11 = 71.
    const Case cases[] = {
        {"C root in the first bar", MakeNote(Note::kChordTone, 0), 0, 60},
        {"C fifth at the end of the first bar", MakeNote(Note::kChordTone, 2), 1023, 67},
        {"A minor third in the second bar", MakeNote(Note::kChordTone, 1), 1024, 72},
        {"the bass of A minor", MakeNote(Note::kBass, 0), 1500, 69},
        {"the scale is the line's", MakeNote(Note::kScaleDegree, 6), 1500, 71},
        {"past the song's end the last chord holds", MakeNote(Note::kChordTone, 0), 9000, 69},
        {"before the song the first chord holds", MakeNote(Note::kChordTone, 0), -300, 60},
    };
    for (const Case& x : cases)
        EXPECT_EQ(Pitch(x.note, x.start), x.expected) << x.label;

    // The instance's own start counts.
    instance.start = 1024;
    // The note's start is relative to the instance: 1024 + 0 lands in the A minor bar, so the root
    // is 69 instead of 60.
    EXPECT_EQ(Pitch(MakeNote(Note::kChordTone, 0), 0), 69);
}

TEST_F(PitchInSongTest, TranspositionAndAbsoluteNotes)
{
    instance.transpose_mode = PhraseInstance::kTransposePhrase;
    instance.transpose_amount = 1;
    // The same amount of 1 acts differently on each kind of note. The chord inverts from 60, 64,
    // 67 to 64, 67, 72, so tone 0 becomes 64; an absolute note simply moves by a semitone.
    EXPECT_EQ(Pitch(MakeNote(Note::kChordTone, 0), 0), 64);
    EXPECT_EQ(Pitch(MakeNote(Note::kScaleDegree, 0), 0), 60); // C# is no scale note: no step
    EXPECT_EQ(Pitch(MakeNote(Note::kAbsolute, 70), 0), 71);
    instance.transpose_mode = PhraseInstance::kTransposeDisabled;
    instance.transpose_amount = 5;
    EXPECT_EQ(Pitch(MakeNote(Note::kAbsolute, 70), 0), 70);
    // Absolute notes need no song at all.
    PhraseInstance loose;
    loose.transpose_amount = 5;
    loose.transpose_mode = PhraseInstance::kTransposeNotes;
    Note absolute = MakeNote(Note::kAbsolute, 70);
    EXPECT_EQ(loose.CalculateEventPitch(&absolute), 75);
    Note chordTone = MakeNote(Note::kChordTone, 0);
    // With no track there is no harmony to resolve a chord tone against, so the result is 0, the
    // same as for a null note.
    EXPECT_EQ(loose.CalculateEventPitch(&chordTone), 0);
    EXPECT_EQ(loose.CalculateEventPitch(nullptr), 0);
}

TEST_F(PitchInSongTest, ExtendedChordsGrowToAThirteenthInTheScale)
{
    instance.transpose_mode = PhraseInstance::kTransposeDisabled;
    struct Case
    {
        int index;
        int start;
        int plain;
        int extended;
    };
    // C: B (not Bb) is the seventh that fits C major, then D, F and A. A minor: G, B, D, F# does not fit: F.
    const Case cases[] = {
        {3, 0, 72, 71},    {4, 0, 76, 74},    {5, 0, 79, 77},    {6, 0, 84, 81},
        {3, 1024, 81, 79}, {4, 1024, 84, 83}, {6, 1024, 93, 89},
    };
    // Plain indices past the triad repeat it an octave higher: index 3 in C is 60 + 12 = 72 and
    // index 6 is 60 + 24 = 84. Extended ones keep stacking thirds instead, giving 71 and 81.
    for (const Case& x : cases)
    {
        EXPECT_EQ(Pitch(MakeNote(Note::kChordTone, x.index), x.start), x.plain)
            << x.index << " at " << x.start;
        EXPECT_EQ(Pitch(MakeNote(Note::kChordTone, x.index), x.start, true), x.extended)
            << x.index << " at " << x.start;
    }
}

TEST_F(PitchInSongTest, AGuitarTrackPlaysTheFingeringAndIgnoresTransposition)
{
    track->useMasterVoicing = 0;
    track->voicingKind = 1;
    // The expected fingering is computed on a local copy of the first slot's chord. The loop
    // therefore checks that the pitch calculation uses this voicing, not that the voicing itself
    // is right.
    BasicChord c = *line->ChildAt(0)->GetChord();
    BasicChord guitar;
    ApplyGuitarVoicing(c, &guitar);
    // Requires more notes than the plain triad has, and stops the test otherwise, since the loop
    // would then prove little.
    ASSERT_GT(guitar.voicedNotes.Count(), 3);
    instance.transpose_mode = PhraseInstance::kTransposePhrase;
    instance.transpose_amount = 7;
    for (int i = 0; i < guitar.voicedNotes.Count(); ++i)
        EXPECT_EQ(Pitch(MakeNote(Note::kChordTone, i), 0), guitar.voicedNotes[i]) << i;
}
} // namespace pitch_resolution_song_test
