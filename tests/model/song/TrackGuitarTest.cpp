#include "TrackTestSupport.h"

#include "model/song/GuitarPositionWord.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace track_guitar_test
{

namespace
{
const char* const kShortened =
    "Some notes were shortened because the\npolyphony was bigger than the number of strings";

struct N
{
    int32_t start;
    int32_t length;
    int pitch;
    uint32_t flags = 0;
};

class TrackGuitarTest : public TrackTest
{
protected:
    Track* GuitarTrack(std::initializer_list<int8_t> strings = {40, 45, 50, 55, 59, 64})
    {
        Track* track = AddTrack(Track::kTypeGuitarTab);
        guitar_tuning& tuning = track->guitarSetup.tuning;
        tuning.stringCount = static_cast<int8_t>(strings.size());
        std::fill(std::begin(tuning.notes), std::end(tuning.notes), 0);
        std::copy(strings.begin(), strings.end(), tuning.notes);
        return track;
    }

    // A phrase at start whose rendered notes are the given absolute notes (list order as given).
    PhraseInstance* Phrase(Track* track, int32_t start, std::initializer_list<N> notes)
    {
        PhraseInstance* p = Put(track, "Tab", start, 4096);
        for (const N& n : notes)
        {
            PhraseNoteEvent note(n.start, n.length, n.pitch, 100);
            note.note_rendered = static_cast<int16_t>(n.pitch);
            note.flags |= n.flags;
            p->rendered_notes.AddEvent(note);
        }
        return p;
    }

    static uint32_t Word(const PhraseInstance* p, int i)
    {
        return guitar_word::Get(p->rendered_notes.EventAt(i));
    }

    // The position sounds the note's pitch on the track's tuning, with no finger.
    static void ExpectSounds(const Track* track, const PhraseInstance* p, int i)
    {
        const PhraseNoteEvent& note = p->rendered_notes.EventAt(i);
        const uint32_t word = guitar_word::Get(note);
        const int string = guitar_word::String(word);
        ASSERT_GE(string, 0) << "note " << i;
        ASSERT_LT(string, track->guitarSetup.tuning.Strings()) << "note " << i;
        EXPECT_EQ(track->guitarSetup.tuning.notes[string] + guitar_word::Fret(word), note.note_rendered)
            << "note " << i;
        EXPECT_EQ(guitar_word::Finger(word), 255) << "note " << i;
        EXPECT_EQ(word >> 24, 0u) << "note " << i;
    }
};

constexpr uint32_t kStale = 0x00030201; // a position left from an earlier conversion
} // namespace

TEST_F(TrackGuitarTest, EveryNoteGetsAStringAndFretThatSoundItsPitch)
{
    BuildSong(4);
    Track* track = GuitarTrack();
    PhraseInstance* a = Phrase(track, 0, {{0, 256, 40}, {256, 256, 52}, {512, 256, 67}});
    PhraseInstance* b = Phrase(track, 1024, {{0, 512, 59}, {0, 512, 64}});

    EXPECT_EQ(std::string(track->ConvertPhrasesToGuitar(false).String()), "");
    for (int i = 0; i < 3; ++i)
        ExpectSounds(track, a, i);
    for (int i = 0; i < 2; ++i)
        ExpectSounds(track, b, i);
    // The two notes of the chord sound together: two strings.
    EXPECT_NE(guitar_word::String(Word(b, 0)), guitar_word::String(Word(b, 1)));
}

TEST_F(TrackGuitarTest, SevenNoteChordOnSixStringsLosesTheNoteThatEndsFirst)
{
    BuildSong(4);
    Track* track = GuitarTrack();
    // The 55 ends first; the seventh start cuts it back to the chord's tick.
    PhraseInstance* p = Phrase(track, 512,
                               {{0, 1024, 40},
                                {0, 1024, 45},
                                {0, 1024, 50},
                                {0, 300, 55},
                                {0, 1024, 59},
                                {0, 1024, 64},
                                {0, 1024, 67}});
    for (int i = 0; i < 7; ++i)
        guitar_word::Set(p->rendered_notes.EventAt(i), kStale);

    EXPECT_EQ(std::string(track->ConvertPhrasesToGuitar(false).String()), kShortened);
    EXPECT_EQ(p->rendered_notes.EventAt(3).length, 0);
    // Cut to nothing it is not played, and holds no string.
    EXPECT_EQ(Word(p, 3), guitar_word::kNone);
    for (int i : {0, 1, 2, 4, 5, 6})
    {
        EXPECT_EQ(p->rendered_notes.EventAt(i).length, 1024);
        ExpectSounds(track, p, i);
    }
}

// A one-string tuning makes any overlap exceed the strings.
TEST_F(TrackGuitarTest, OverlapOnOneStringIsCutButTouchingNotesAreNot)
{
    struct Case
    {
        const char* name;
        int32_t secondStart;
        const char* text;
        int32_t firstLength;
        uint32_t firstWord;
    };
    const Case cases[] = {
        {"second starts where the first ends", 256, "", 256, 0xFF0500},
        {"second starts one tick early", 255, kShortened, 255, 0xFF0500},
        // Cut to nothing: not played.
        {"second starts with the first", 0, kShortened, 0, guitar_word::kNone},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Track track(Track::kTypeGuitarTab, 1, nullptr, nullptr, false);
        track.guitarSetup.tuning.stringCount = 1;
        track.guitarSetup.tuning.notes[0] = 40;
        auto* p = new PhraseInstance;
        p->track = &track;
        p->rendered_notes.AddEvent(PhraseNoteEvent(0, 256, 45, 100));
        p->rendered_notes.AddEvent(PhraseNoteEvent(c.secondStart, 256, 47, 100));
        track.phrases.AddItem(p);

        EXPECT_EQ(std::string(track.ConvertPhrasesToGuitar(false).String()), c.text);
        EXPECT_EQ(p->rendered_notes.EventAt(0).length, c.firstLength);
        EXPECT_EQ(p->rendered_notes.EventAt(1).length, 256);
        EXPECT_EQ(guitar_word::Get(p->rendered_notes.EventAt(0)), c.firstWord);
        EXPECT_EQ(guitar_word::Get(p->rendered_notes.EventAt(1)), 0xFF0700u); // string 0, fret 7
    }
}

TEST_F(TrackGuitarTest, StaggeredOverlapsOnOneStringBecomeANoteAfterTheOther)
{
    BuildSong(4);
    Track* track = GuitarTrack({40});
    PhraseInstance* p = Phrase(track, 0, {{0, 1000, 45}, {100, 1000, 47}, {200, 1000, 49}});

    EXPECT_EQ(std::string(track->ConvertPhrasesToGuitar(false).String()), kShortened);
    // Each later start cuts the note sounding before it; none is cut twice or lengthened.
    EXPECT_EQ(p->rendered_notes.EventAt(0).length, 100);
    EXPECT_EQ(p->rendered_notes.EventAt(1).length, 100);
    EXPECT_EQ(p->rendered_notes.EventAt(2).length, 1000);
    for (int i = 0; i < 3; ++i)
        ExpectSounds(track, p, i);
}

TEST_F(TrackGuitarTest, RepeatedOnsetOfASoundingPitchIsDroppedAndKeepsItsOldPosition)
{
    BuildSong(4);
    Track* track = GuitarTrack();
    PhraseInstance* p = Phrase(track, 0, {{0, 512, 57}, {256, 512, 57}, {1024, 256, 57}});
    for (int i = 0; i < 3; ++i)
        guitar_word::Set(p->rendered_notes.EventAt(i), kStale);

    EXPECT_EQ(std::string(track->ConvertPhrasesToGuitar(false).String()), "");
    ExpectSounds(track, p, 0);
    EXPECT_EQ(Word(p, 1), kStale);
    EXPECT_EQ(p->rendered_notes.EventAt(1).length, 512);
    // The dropped onset's release does not end the pitch early or late: the next onset is fingered.
    ExpectSounds(track, p, 2);
}

TEST_F(TrackGuitarTest, ExcludedNotesAreNeitherFingeredNorCounted)
{
    BuildSong(4);
    struct Case
    {
        const char* name;
        int pitch;
        uint32_t flags;
    };
    const Case cases[] = {
        {"locked", 62, PhraseNoteEvent::kLocked},
        {"above 120", 121, 0},
        {"silent", PhraseNoteEvent::kSilentPitch, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Track* track = GuitarTrack({40});
        // The excluded note overlaps the fingered one on a single string: counted, it would cut it.
        PhraseInstance* p = Phrase(track, 0, {{0, 512, 45}, {100, 512, c.pitch, c.flags}});
        guitar_word::Set(p->rendered_notes.EventAt(1), kStale);

        EXPECT_EQ(std::string(track->ConvertPhrasesToGuitar(false).String()), "");
        EXPECT_EQ(p->rendered_notes.EventAt(0).length, 512);
        ExpectSounds(track, p, 0);
        EXPECT_EQ(Word(p, 1), kStale);
    }
}

TEST_F(TrackGuitarTest, FingeringLockedNoteKeepsItsStringFretAndFinger)
{
    BuildSong(4);
    Track* track = GuitarTrack();
    // 59 is the open B string, or fret 4 on the G string: the user chose the latter with finger 3.
    PhraseInstance* p = Phrase(track, 0, {{0, 256, 59, guitar_word::kFingeringLocked}});
    const uint32_t chosen = 3u | 4u << 8 | 3u << 16;
    guitar_word::Set(p->rendered_notes.EventAt(0), chosen);

    track->ConvertPhrasesToGuitar(false);
    EXPECT_EQ(Word(p, 0), chosen);

    // Without a position the lock has nothing to keep: the note is fingered.
    guitar_word::Set(p->rendered_notes.EventAt(0), guitar_word::kNone);
    track->ConvertPhrasesToGuitar(false);
    ExpectSounds(track, p, 0);
}

TEST_F(TrackGuitarTest, FlagChoosesTheEditListInsteadOfTheRenderedNotes)
{
    BuildSong(4);
    Track* track = GuitarTrack();
    PhraseInstance* p = Phrase(track, 0, {{0, 256, 52}});
    p->edit_notes.AddEvent(PhraseNoteEvent(0, 256, 64, 100));
    guitar_word::Set(p->rendered_notes.EventAt(0), kStale);

    track->ConvertPhrasesToGuitar(true);
    EXPECT_EQ(Word(p, 0), kStale);
    const uint32_t word = guitar_word::Get(p->edit_notes.EventAt(0));
    EXPECT_EQ(track->guitarSetup.tuning.notes[guitar_word::String(word)] + guitar_word::Fret(word), 64);
}

TEST_F(TrackGuitarTest, StatusTextOfTheSearchIsReturned)
{
    BuildSong(4);
    Track* empty = GuitarTrack();
    EXPECT_EQ(std::string(empty->ConvertPhrasesToGuitar(false).String()), "");

    // Too low for the tuning: moved up an octave and reported, even when a chord was also cut.
    Track* low = GuitarTrack({40});
    PhraseInstance* p = Phrase(low, 0, {{0, 256, 30}, {100, 256, 45}});
    EXPECT_EQ(std::string(low->ConvertPhrasesToGuitar(false).String()),
              std::string(GetGuitarErrorText(kGuitarTransposedUpForTuning).String()));
    EXPECT_EQ(Word(p, 0), 0xFF0200u); // sounds 42: string 0, fret 2, no finger
}
} // namespace track_guitar_test
