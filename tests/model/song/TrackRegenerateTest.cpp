/*
 * Checks how a track turns the definitions of its phrases into rendered notes and what can then be
 * read from them. The usual path is to put phrases on a new track, mark a range dirty, regenerate,
 * and compare the rendered lists, the track's summaries or the collected MIDI events. Callbacks
 * planted as generators or processors report through static storage, which has to be cleared
 * before the render whose output is read. Tracks of one test share one song, so settings made on
 * the song must be put back before the next case. A quarter note is 256 ticks and a bar 1024.
 */
#include "TrackTestSupport.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/controller/TrackRange.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/SongRenderWorker.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace track_regenerate_test
{

namespace
{

// One row of the overlap tables. It serves both as input and as expected output; on the output
// side only start, length and pitch are compared, so made is left at its default there.
struct Note
{
    int32_t start;
    int32_t length;
    int pitch;
    // How the note got its pitch: 'a' an absolute note of that pitch, 'c' the chord's root, 's' the scale's
    // first degree, 'o' the voicing's octave copy of the chord's root (each rendered at the pitch given).
    char made = 'a';
};

// Builds a note with the flags the constructor gives it, which the note kind summaries count as
// absolute. Its strength of 100 is not the MIDI velocity: a note of strength 100 that no chord
// pattern touches is heard at velocity 127 in the velocity test below.
PhraseNoteEvent Absolute(int32_t start, int32_t length, int pitch)
{
    return PhraseNoteEvent(start, length, pitch, 100);
}

// Builds a note whose pitch the render has to work out: the 0 is only a placeholder, and index 0
// asks for the chord's root or the scale's first degree. The flags are assigned, not added, so
// nothing of the constructor's kind remains.
PhraseNoteEvent OfKind(uint32_t kind, int32_t start)
{
    PhraseNoteEvent note(start, 128, 0, 100);
    note.flags = kind;
    note.note_index = 0;
    return note;
}

// One call of the update hook, kept so that a test can compare both the ranges reported and the
// track they were reported for.
struct HookCall
{
    int32_t start;
    int32_t end;
    Track* track;
};

// The user pointer comes back exactly as it was given to SetUpdateHook, so whoever registers this
// function must pass a vector of HookCall; any other type would make the cast invalid.
void RecordHook(int32_t start, int32_t end, Track* track, void* user)
{
    static_cast<std::vector<HookCall>*>(user)->push_back({start, end, track});
}

// The fixture gives each test a song of four bars, ticks 0 to 4096, with one chord line over it.
// Several expectations rest on that length, such as the notes left out of the kind summaries and
// the eight hits of the rhythm track.
class TrackRegenerateTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        BuildSong(4);
    }
    void TearDown() override
    {
        // The hook belongs to the Track class, not to one track, and points at a vector local to
        // the test that set it. It has to go before the base class takes the song apart, as must
        // the worker pointer, which does not point at a real worker.
        Track::SetUpdateHook(nullptr, nullptr);
        song.renderWorker.store(nullptr);
        TrackTest::TearDown();
    }

    // A plain phrase whose definition holds notes: a render copies them into its rendered list.
    PhraseInstance* PutWithNotes(Track* track, int32_t start, int32_t length,
                                 const std::vector<PhraseNoteEvent>& notes)
    {
        PhraseInstance* p = Put(track, "Plain", start, length);
        p->definition.notes.Clear(length);
        for (const PhraseNoteEvent& note : notes)
            p->definition.notes.AddEvent(note);
        // Callers can then list notes in any order and still hand the render a list sorted by
        // start.
        p->definition.notes.SortEvents();
        return p;
    }

    // Counts only notes not marked deleted. Use it where a render may leave deleted events in the
    // list; CountEvents is used where the exact slots matter.
    static int CountLive(const PhraseNoteList& list)
    {
        int count = 0;
        for (const PhraseNoteEvent& note : list.events)
            if (!note.IsDeleted()) ++count;
        return count;
    }
};

// Rounding goes outwards on both sides and must floor below zero: -100 becomes -256, not 0, and
// -300 becomes -512. Bounds already on a quarter stay, as 256 and 512 do.
TEST_F(TrackRegenerateTest, DirtyRangeIsRoundedOutToQuarterNotesAndReportedWhenForced)
{
    struct Case
    {
        int32_t dirtyStart;
        int32_t dirtyEnd;
        bool force;
        std::vector<std::tuple<int32_t, int32_t>> reported;
    };
    // In the first row 300 falls back to 256 and 700 rises to 768. The last row has the same range
    // without force: it expects no report at all, though the track must still come out no longer
    // dirty.
    const std::vector<Case> cases = {
        {300, 700, true, {{256, 768}}},     {256, 512, true, {{256, 512}}}, {-100, 100, true, {{-256, 256}}},
        {-300, -256, true, {{-512, -256}}}, {300, 700, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dirtyStart << ".." << c.dirtyEnd << " force " << c.force);
        Track* track = AddTrack();
        std::vector<HookCall> calls;
        // Registered before the range is marked, so a report made by either MarkDirty or
        // Regenerate would be caught, and a second report would make the lists differ.
        Track::SetUpdateHook(RecordHook, &calls);
        track->MarkDirty(c.dirtyStart, c.dirtyEnd, c.force);
        track->Regenerate();
        EXPECT_EQ(track->dirty, 0);
        std::vector<std::tuple<int32_t, int32_t>> reported;
        for (const HookCall& call : calls)
        {
            EXPECT_EQ(call.track, track);
            reported.emplace_back(call.start, call.end);
        }
        EXPECT_EQ(reported, c.reported);
    }
}

// A render that cannot take the song's track lock must give up without touching the phrases and
// keep the dirty mark, since that mark is the only thing that makes a later call do the work.
TEST_F(TrackRegenerateTest, RefusedLockLeavesTheTrackDirty)
{
    Track* track = AddTrack();
    PhraseInstance* p = PutWithNotes(track, 0, 1024, {Absolute(0, 256, 64)});
    track->MarkAllDirty(false);
    song.trackLock.SetBlockingThread(0xBADu); // some other thread: every Lock here is refused
    track->Regenerate();
    // Lifted before the checks, so the next Regenerate can take the lock. No new MarkDirty
    // follows: the second render works from the mark that the refused one left behind.
    song.trackLock.SetBlockingThread(0);
    EXPECT_EQ(track->dirty, 1);
    EXPECT_EQ(CountLive(p->rendered_notes), 0);

    track->Regenerate();
    EXPECT_EQ(track->dirty, 0);
    EXPECT_EQ(CountLive(p->rendered_notes), 1);
}

// The dirty range ends at 1200, rounded up to 1280. A phrase at 1280 that sounds from 128 ticks before its
// start reaches into the range; one that does not ends the scan, so that even a later phrase reaching back
// into the range is left alone.
TEST_F(TrackRegenerateTest, ScanStopsAtTheFirstPhraseThatCannotReachTheRange)
{
    // The earliest field is the start of the first phrase's note relative to the phrase; the two
    // flags tell which of the two phrases must be rendered.
    struct Case
    {
        int32_t earliest;
        bool firstRendered;
        bool laterRendered;
    };
    // With -128 the first phrase sounds from 1280 - 128 = 1152, inside the range, so the scan goes
    // on to the second, which sounds from 1300 - 200 = 1100. With 0 the first sounds from 1280,
    // exactly the end of the range, which is exclusive, and the scan stops there.
    for (const Case& c : {Case{-128, true, true}, Case{0, false, false}})
    {
        SCOPED_TRACE(c.earliest);
        Track* track = AddTrack();
        PhraseInstance* first = PutWithNotes(track, 1280, 512, {Absolute(c.earliest, 256, 60)});
        // Set by hand to agree with the note in the definition, because the phrase has not been
        // rendered yet when the scan has to judge how far back it reaches.
        first->first_note_start = c.earliest;
        PhraseInstance* later = PutWithNotes(track, 1300, 512, {Absolute(-200, 256, 62)});
        later->first_note_start = -200;
        track->MarkDirty(0, 1200, false);
        track->Regenerate();
        EXPECT_EQ(CountLive(first->rendered_notes) == 1, c.firstRendered);
        EXPECT_EQ(CountLive(later->rendered_notes) == 1, c.laterRendered);
    }
}

// The range 1024 to 1100 widens to 1024 to 1280. The first phrase ends at 512 and stays empty, but
// it must not end the scan, or the phrase at 1024 would be missed.
TEST_F(TrackRegenerateTest, PhrasesBeforeTheRangeAreNotRendered)
{
    Track* track = AddTrack();
    PhraseInstance* before = PutWithNotes(track, 0, 512, {Absolute(0, 256, 60)});
    PhraseInstance* inside = PutWithNotes(track, 1024, 512, {Absolute(0, 256, 60)});
    track->MarkDirty(1024, 1100, false);
    track->Regenerate();
    EXPECT_EQ(CountLive(before->rendered_notes), 0);
    EXPECT_EQ(CountLive(inside->rendered_notes), 1);
}

// Calls the static clean-up directly on a hand-made list, so no phrase, chord or dirty range plays
// a part. The render test that follows shows the same cutting within Regenerate.
TEST_F(TrackRegenerateTest, OverlappingNotesOfOnePitch)
{
    struct Case
    {
        const char* what;
        std::vector<Note> in;
        std::vector<Note> out; // in list order after sorting by start; silent notes keep their slot
    };
    // A silenced note stays in the list with its start and length; only its rendered pitch is
    // replaced. Slots therefore keep their positions, and the expected lists have as many rows as
    // the inputs.
    constexpr int kSilent = PhraseNoteEvent::kSilentPitch;
    // Two rules meet here. Notes of one pitch with equal start and length lose the first of the
    // pair if they were made in different ways; a different length or the same making keeps both.
    // A later start of the pitch shortens the earlier notes to the gap between the starts, so {0,
    // 1024} followed by starts at 128 and 512 ends up 128 long. In the doubled note case the pair
    // is not adjacent: a longer note stands between them and is left alone.
    const std::vector<Case> cases = {
        {"same start, different lengths: both sound",
         {{0, 256, 60}, {0, 512, 60}},
         {{0, 256, 60}, {0, 512, 60}}},
        {"same start, longer first", {{0, 512, 60}, {0, 256, 60}}, {{0, 512, 60}, {0, 256, 60}}},
        {"equal lengths, one note held twice: both sound",
         {{0, 256, 60}, {0, 256, 60}},
         {{0, 256, 60}, {0, 256, 60}}},
        {"a chord tone twice: both sound",
         {{0, 256, 60, 'c'}, {0, 256, 60, 'c'}},
         {{0, 256, 60}, {0, 256, 60}}},
        {"a chord tone and a scale degree on one pitch: the first is silenced",
         {{0, 256, 60, 'c'}, {0, 256, 60, 's'}},
         {{0, 256, kSilent}, {0, 256, 60}}},
        {"an absolute note and a chord tone on one pitch: the first is silenced",
         {{0, 256, 60, 'a'}, {0, 256, 60, 'c'}},
         {{0, 256, kSilent}, {0, 256, 60}}},
        {"a voicing's octave copy onto a chord tone: the first is silenced",
         {{0, 256, 60, 'c'}, {0, 256, 60, 'o'}},
         {{0, 256, kSilent}, {0, 256, 60}}},
        {"a later start cuts every note that started together",
         {{0, 256, 60}, {0, 1024, 60}, {0, 512, 60}, {128, 64, 60}},
         {{0, 128, 60}, {0, 128, 60}, {0, 128, 60}, {128, 64, 60}}},
        {"a doubled note among them sounds once",
         {{0, 256, 60, 's'}, {0, 512, 60}, {0, 256, 60, 'c'}},
         {{0, 256, kSilent}, {0, 512, 60}, {0, 256, 60}}},
        {"later start cuts the earlier note", {{0, 256, 60}, {128, 256, 60}}, {{0, 128, 60}, {128, 256, 60}}},
        {"the first later start decides",
         {{0, 1024, 60}, {128, 64, 60}, {512, 64, 60}},
         {{0, 128, 60}, {128, 64, 60}, {512, 64, 60}}},
        {"other pitches and touching notes stay",
         {{0, 256, 60}, {128, 256, 61}, {256, 256, 60}},
         {{0, 256, 60}, {128, 256, 61}, {256, 256, 60}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PhraseNoteList list(PhraseNoteList::kEmpty);
        // Longer than the latest note end in the table, 1024, so the length of the list does not
        // limit any note.
        list.length = 2048;
        for (const Note& n : c.in)
        {
            PhraseNoteEvent& note = list.AddEvent();
            note = Absolute(n.start, n.length, n.pitch);
            // Absolute notes are finished here. For the others the flags are replaced below, while
            // the pitch from the table stays in place as if a render had worked it out.
            if (n.made == 'a') continue;
            note.flags = n.made == 's' ? PhraseNoteEvent::kScaleDegree : PhraseNoteEvent::kChordTone;
            note.note_index = 0;
            // Added to the chord tone flag, not put in its place: an octave copy is still a chord
            // tone, and this one bit is all that makes its making differ from the plain one.
            if (n.made == 'o') note.flags |= PhraseNoteEvent::kOctaveDuplicate;
        }
        Track::CleanOverlappingNotes(list);
        std::vector<std::tuple<int32_t, int32_t, int>> got;
        std::vector<std::tuple<int32_t, int32_t, int>> want;
        // Reads the rendered pitch, since that is where silencing shows. Rows are compared in list
        // order, so a reordering fails as well.
        for (const PhraseNoteEvent& e : list.events)
            got.emplace_back(e.start, e.length, e.note_rendered);
        for (const Note& n : c.out)
            want.emplace_back(n.start, n.length, n.pitch);
        EXPECT_EQ(got, want);
    }
}

// The note at 0 is cut to 256 by the next note on 64. That one runs from 256 to 768, over the
// start at 512, but keeps its length because the third note is on 71. The lowest and highest note
// then come from the cleaned list, 64 and 71.
TEST_F(TrackRegenerateTest, RegenerationCleansOverlapsAndSetsTheNoteRange)
{
    Track* track = AddTrack();
    PhraseInstance* p =
        PutWithNotes(track, 0, 1024, {Absolute(0, 512, 64), Absolute(256, 512, 64), Absolute(512, 512, 71)});
    track->MarkAllDirty(false);
    track->Regenerate();
    ASSERT_EQ(p->rendered_notes.CountEvents(), 3);
    EXPECT_EQ(p->rendered_notes.EventAt(0).length, 256) << "a later note of the pitch cuts the earlier";
    EXPECT_EQ(p->rendered_notes.EventAt(1).length, 512);
    EXPECT_EQ(track->lowestNote, 64);
    EXPECT_EQ(track->highestNote, 71);
    EXPECT_EQ(p->GetLinkedLength(), 1024);
}

// Each phrase rendered is tidied right after its turn; the ones the marked range leaves out are tidied after
// the scan, as before: every phrase is cut, measured and counted once, rendered or not.
TEST_F(TrackRegenerateTest, APhraseOutsideTheMarkedRangeIsStillTidied)
{
    Track* track = AddTrack();
    PhraseInstance* inside = PutWithNotes(track, 0, 1024, {OfKind(PhraseNoteEvent::kChordTone, 0)});
    PhraseInstance* outside = PutWithNotes(track, 2048, 1024, {Absolute(0, 512, 60)});
    track->MarkAllDirty(false);
    track->Regenerate();
    // The first render covers both phrases, so the one at 2048 starts out with a rendered list.
    // The steps below depend on that.
    ASSERT_EQ(CountLive(outside->rendered_notes), 1);

    // The phrase past the range holds notes its last tidying has not seen: a later note of the same pitch.
    outside->rendered_notes.AddEvent(Absolute(128, 512, 60));
    // The added note will not pass through a render, so its rendered pitch is set here; the
    // clean-up works on rendered pitches.
    outside->rendered_notes.EventAt(1).note_rendered = 60;
    track->MarkDirty(0, 1000, false);
    track->Regenerate();
    // Two notes prove that the phrase was tidied but not rendered: a render would have copied the
    // definition again and left one.
    ASSERT_EQ(outside->rendered_notes.CountEvents(), 2);
    EXPECT_EQ(outside->rendered_notes.EventAt(0).length, 128) << "the later note cuts the earlier";
    EXPECT_EQ(outside->GetLinkedLength(), 1024);
    EXPECT_EQ(CountLive(inside->rendered_notes), 1);
    // The kinds are bits: 1 for chord tones, 2 for scale notes and 4 for absolute ones, so 1 + 4 =
    // 5 covers both phrases, though only one was rendered this time.
    EXPECT_EQ(track->noteKinds, 5) << "chord tones of the rendered phrase, absolute notes of the other";
}

// The mask tells which kinds occur anywhere within the song. The three separate values grade each
// kind: 0 when it is missing, 1 when it shares the track with another kind, 2 when it is the only
// one.
TEST_F(TrackRegenerateTest, NoteKindSummaries)
{
    constexpr uint32_t kChord = PhraseNoteEvent::kChordTone;
    constexpr uint32_t kScale = PhraseNoteEvent::kScaleDegree;
    constexpr uint32_t kAbs = PhraseNoteEvent::kAbsoluteNote;
    struct Case
    {
        const char* what;
        std::vector<PhraseNoteEvent> notes;
        int32_t phraseStart;
        uint8_t kinds, chord, scale, absolute;
    };
    // In the last two rows a note falls outside the song and drops out of the summary: 3072 + 1024
    // = 4096 is already past the end, and -256 + 0 lies before the start, whereas the chord tone
    // at -256 + 512 = 256 counts. With the scale note gone, the chord tones are alone and their
    // value rises from 1 to 2.
    const std::vector<Case> cases = {
        {"chord notes only", {OfKind(kChord, 0), OfKind(kChord, 256)}, 0, 1, 2, 0, 0},
        {"chord and scale notes", {OfKind(kChord, 0), OfKind(kScale, 256)}, 0, 3, 1, 1, 0},
        {"all three", {OfKind(kChord, 0), OfKind(kScale, 256), OfKind(kAbs, 512)}, 0, 7, 1, 1, 1},
        {"absolute notes only", {Absolute(0, 128, 60)}, 0, 4, 0, 0, 2},
        // The song is four bars: a scale note at 4096 lies outside it.
        {"a note past the song's end does not count",
         {OfKind(kChord, 0), OfKind(kScale, 1024)},
         3072,
         1,
         2,
         0,
         0},
        {"a note before the song's start does not count",
         {OfKind(kScale, 0), OfKind(kChord, 512)},
         -256,
         1,
         2,
         0,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Track* track = AddTrack();
        PutWithNotes(track, c.phraseStart, 2048, c.notes);
        track->MarkAllDirty(false);
        track->Regenerate();
        EXPECT_EQ(track->noteKinds, c.kinds);
        EXPECT_EQ(std::make_tuple(track->noteKindChord, track->noteKindScale, track->noteKindAbsolute),
                  std::make_tuple(c.chord, c.scale, c.absolute));
    }
}

// Does nothing: a phrase with it runs its variations once per line.
static void KeepNotes(PhraseController&, const RunTarget&, RenderContext&) {}

// Each line's chord gives the chord tones under it the chord's velocity pattern: its velocity times each
// tone's share, counted from the lowest tone or (index -1) from the top. Scale notes keep their own, and so
// does every note under a chord without a pattern or one whose voicing pattern was set afterwards. A phrase
// whose variations run per line hears the same.
TEST_F(TrackRegenerateTest, TheLinesChordVelocityPatternIsHeard)
{
    // The fragment whose four children are the bars. Each child gets its own chord, so one phrase
    // over the whole song passes through all four cases.
    SongFragment* line = song.rootFragment->ChildAt(0)->ChildAt(0);
    // Shares are out of 127 and the result is cut down, not rounded: 100 × 64 / 127 is 50.4 and
    // gives 50, while 100 × 96 / 127 is 75.6 and gives 75.
    const uint8_t cShares[] = {127, 64, 96};
    line->ChildAt(0)->chord.SetTriad(0, false);
    line->ChildAt(0)->chord.SetVelocityPattern(100, cShares);
    line->ChildAt(1)->chord.SetTriad(5, false); // no pattern
    const uint8_t rootShare[] = {127};
    line->ChildAt(2)->chord.SetTriad(7, false);
    line->ChildAt(2)->chord.SetVelocityPattern(80, rootShare);
    line->ChildAt(3)->chord.SetTriad(9, true);
    // The order matters: the velocity pattern is set first and the voicing pattern afterwards,
    // which removes it. The last bar therefore expects 127 and not 60.
    line->ChildAt(3)->chord.SetVelocityPattern(60, rootShare);
    line->ChildAt(3)->chord.SetVoicingPattern(PString("1ST INV@1;0;0"));
    song.SetStructureChanged(false);

    // Makes a note by its index within the chord or scale. Index -1 is the top tone, so over C it
    // must get the third share and sound at 75, the same as index 2.
    const auto tone = [](int32_t start, int index, uint32_t kind = PhraseNoteEvent::kChordTone)
    {
        PhraseNoteEvent note(start, 128, 0, 100);
        note.flags = kind;
        note.note_index = static_cast<int8_t>(index);
        return note;
    };
    std::vector<PhraseNoteEvent> notes;
    // Three quarter positions in each bar take the tones 0, 1 and 2. The fourth quarter stays
    // free, and the two extra notes of the first bar use it, at 768 and 896, without overlapping.
    for (int32_t bar = 0; bar < 4; ++bar)
        for (int index = 0; index < 3; ++index)
            notes.push_back(tone(bar * 1024 + index * 256, index));
    notes.push_back(tone(768, -1));                               // the top tone of C: G
    notes.push_back(tone(896, 1, PhraseNoteEvent::kScaleDegree)); // D, a scale note

    // (tick, velocity) of every note-on, in order.
    const auto heard = [](Track* track)
    {
        TimedEventList list;
        // Collects the whole song in one window. Only status 0x90, a note-on on the first channel,
        // is kept, because note-offs come in the same list; data2 of a note-on is its velocity.
        track->CollectMIDIEvents(0, 4096, &list, false);
        std::vector<std::pair<int32_t, int>> out;
        for (const TimedEvent& e : list.events)
            if (e.status == 0x90) out.emplace_back(e.tick, e.data2);
        return out;
    };
    const std::vector<std::pair<int32_t, int>> expected = {
        {0, 100},    {256, 50},   {512, 75},   {768, 75}, {896, 127}, // C: 100 × 127, 64 and 96 / 127
        {1024, 127}, {1280, 127}, {1536, 127},                        // F
        {2048, 80},  {2304, 80},  {2560, 80},                         // G: the root's share, the others whole
        {3072, 127}, {3328, 127}, {3584, 127},                        // Am: its voicing took the pattern off
    };
    Track* plain = AddTrack();
    PutWithNotes(plain, 0, 4096, notes);
    plain->MarkAllDirty(false);
    plain->Regenerate();
    EXPECT_EQ(heard(plain), expected);

    Track* varied = AddTrack();
    PhraseInstance* p = PutWithNotes(varied, 0, 4096, notes);
    PhraseController keep;
    keep.name = "Keep";
    keep.callback = KeepNotes;
    // The callback changes nothing, so any difference from the plain track could only come from
    // the variations being run line by line. That is why both tracks are held to the same table.
    p->AddVariation(keep, 0);
    varied->MarkAllDirty(false);
    varied->Regenerate();
    EXPECT_EQ(heard(varied), expected);
}

// The song ends at 4096, so the phrase at 8192 has no line and stays empty even though the dirty
// range covers it. The phrase at -1024 starts before any line and is rendered all the same; its
// note sounds at -1024 + 1024 = 0.
TEST_F(TrackRegenerateTest, PhraseWithoutLineIsSkippedAndOneBeforeTheSongUsesTheFirstLine)
{
    Track* track = AddTrack();
    PhraseInstance* before = PutWithNotes(track, -1024, 2048, {Absolute(1024, 128, 60)});
    PhraseInstance* after = PutWithNotes(track, 8192, 1024, {Absolute(0, 128, 60)});
    track->MarkDirty(-2048, 10000, false);
    track->Regenerate();
    EXPECT_EQ(CountLive(before->rendered_notes), 1);
    EXPECT_EQ(CountLive(after->rendered_notes), 0);
}

// ---- next-note hints: the generator sees the first note of the phrase that follows

std::vector<int32_t>& SeenHints()
{
    // A generator callback gets no user pointer, so it reports through this list. It lives as long
    // as the program and must be cleared before each render that is checked.
    static std::vector<int32_t> seen;
    return seen;
}

// Appends two values at each call, with -1 standing for a hint that is not set. An expected list
// of two values thus also proves that the generator ran exactly once.
void RecordHint(PhraseController&, const RunTarget&, RenderContext& context)
{
    SeenHints().push_back(context.GetExtra(RenderContext::kNextNote, -1));
    SeenHints().push_back(context.GetExtra(RenderContext::kNextIndex, -1));
}

TEST_F(TrackRegenerateTest, NextNoteHintsComeFromTheFollowingPhrase)
{
    // The 0x2000 bit is what asks for the hints: the last row of the table drops it and keeps the
    // rest, and then neither hint is seen although a next phrase with notes is there.
    constexpr uint32_t kHinted = PhraseDef::kGenerated | 0x2000 | PhraseDef::kRegenerate;
    struct Case
    {
        const char* what;
        bool withNext;
        std::vector<PhraseNoteEvent> nextNotes;
        uint32_t flags;
        std::vector<int32_t> seen;
    };
    // The second note is lower and later, which shows that the hint is the first note in time and
    // not the lowest. For an absolute note both the note and the index hint carry the pitch, 67.
    const std::vector<PhraseNoteEvent> notes = {Absolute(0, 128, 67), Absolute(256, 128, 50)};
    const std::vector<Case> cases = {
        {"next phrase's first note", true, notes, kHinted, {67, 67}},
        {"next phrase without notes: middle C", true, {}, kHinted, {60, 0}},
        {"no next phrase: no hints", false, notes, kHinted, {-1, -1}},
        {"generator without the hint flag",
         true,
         notes,
         PhraseDef::kGenerated | PhraseDef::kRegenerate,
         {-1, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Track* track = AddTrack();
        PhraseInstance* hinted = Put(track, "Hinted", 0, 1024, c.flags);
        hinted->definition.note_generator->callback = RecordHint;
        // The next phrase starts at 1024, just where the hinted one ends.
        if (c.withNext) PutWithNotes(track, 1024, 1024, c.nextNotes);
        // Extras from an earlier render must not leak into this one.
        track->renderContext.AddExtra(RenderContext::kNextNote, 99);
        SeenHints().clear();
        track->MarkAllDirty(false);
        track->Regenerate();
        EXPECT_EQ(SeenHints(), c.seen);
    }
}

// ---- render order and processors

std::vector<std::string>& RenderOrder()
{
    // Kept in static storage for the same reason as the hints above: the callback has no other way
    // to reach the test.
    static std::vector<std::string> order;
    return order;
}

// A run target need not hold a phrase instance, so the name is read only when there is one.
void RecordName(PhraseController&, const RunTarget& target, RenderContext&)
{
    if (target.instance != nullptr) RenderOrder().emplace_back(target.instance->definition.name.String());
}

// The phrase at 0 comes first in time and carries the extra bit 0x4000, so it must be generated
// after the ones at 512 and 1024. Those two keep their order by start.
TEST_F(TrackRegenerateTest, PhrasesAskingToRenderLastComeAfterAllOthers)
{
    constexpr uint32_t kGenerated = PhraseDef::kGenerated | PhraseDef::kRegenerate;
    Track* track = AddTrack();
    const std::vector<std::tuple<const char*, int32_t, uint32_t>> phrases = {
        {"late", 0, kGenerated | 0x4000}, {"first", 512, kGenerated}, {"second", 1024, kGenerated}};
    for (const auto& [name, start, flags] : phrases)
        Put(track, name, start, 512, flags)->definition.note_generator->callback = RecordName;
    RenderOrder().clear();
    track->MarkAllDirty(false);
    track->Regenerate();
    EXPECT_EQ(RenderOrder(), (std::vector<std::string>{"first", "second", "late"}));
}

// Changes rendered pitches only and leaves the definition as it is, so each render starts again
// from 60 and 64. It returns at once when the target holds no phrase instance.
void LowerToForty(PhraseController&, const RunTarget& target, RenderContext&)
{
    if (target.instance == nullptr) return;
    for (PhraseNoteEvent& note : target.instance->rendered_notes.events)
        note.note_rendered = 40;
}

// A processor that changes pitches does not by itself change the track's lowest and highest note.
// They are measured again only if its flags ask for it, or moved by its stated offset if it
// declares one.
TEST_F(TrackRegenerateTest, ProcessorsRunOverTheRangeAndAdjustTheNoteRange)
{
    constexpr uint32_t kDisabled = PhraseControllerFlags::kDisabled;
    constexpr uint32_t kTransposes = PhraseControllerFlags::kTransposeValid;
    constexpr uint32_t kRecompute = PhraseControllerFlags::kReadAfterRun;
    struct Case
    {
        const char* what;
        uint32_t flags;
        int32_t transpose;
        int16_t lowest, highest;
        int pitch;
    };
    // The offset row shows that the range is not measured there: 60 + 12 = 72 and 64 + 12 = 76
    // come from the declared offset, while the notes themselves were all set to 40.
    const std::vector<Case> cases = {
        {"disabled: not run", kDisabled, 0, 60, 64, 60},
        {"runs; the range stays as rendered", 0, 0, 60, 64, 40},
        {"asks for the range again", kRecompute, 0, 40, 40, 40},
        {"transposes the range by its offset", kTransposes, 12, 72, 76, 40},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Track* track = AddTrack();
        PhraseInstance* p = PutWithNotes(track, 0, 1024, {Absolute(0, 256, 60), Absolute(256, 256, 64)});
        // Allocated on the heap and not deleted here, because the track's processor list holds the
        // pointer after the test body moves on.
        auto* processor = new PhraseController;
        processor->callback = LowerToForty;
        processor->flags = c.flags;
        processor->track_transpose = c.transpose;
        track->processors.AddItem(processor);
        track->MarkAllDirty(false);
        track->Regenerate();
        EXPECT_EQ(p->rendered_notes.EventAt(0).note_rendered, c.pitch);
        EXPECT_EQ(std::make_tuple(track->lowestNote, track->highestNote),
                  std::make_tuple(c.lowest, c.highest));
    }
}

// ---- magnets

TEST_F(TrackRegenerateTest, JoinMagnetsFollowThePhraseEndingAtTheStart)
{
    // Describes the phrase before the magnet's and the transposition expected for the magnet
    // phrase, whose only note is 48.
    struct Case
    {
        const char* what;
        int32_t mode;
        int32_t previousEnd; // the previous phrase starts at 0
        std::vector<int> previousPitches;
        int32_t expected;
    };
    // Nearest joins the highest notes: 72 - 48 = 24. Average joins the mean heights: (50 + 60) / 2
    // = 55, and 55 - 48 = 7. In the third row the previous phrase ends at 768, not at 1024 where
    // the magnet phrase starts, so nothing is transposed.
    const std::vector<Case> cases = {
        {"nearest: highest notes meet", PhraseInstance::kMagnetNearest, 1024, {72}, 24},
        {"average height", PhraseInstance::kMagnetAverage, 1024, {50, 60}, 7},
        {"no phrase ends at the start", PhraseInstance::kMagnetNearest, 768, {72}, 0},
        {"off", PhraseInstance::kMagnetOff, 1024, {72}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Track* track = AddTrack();
        std::vector<PhraseNoteEvent> previousNotes;
        for (int pitch : c.previousPitches)
            previousNotes.push_back(Absolute(0, c.previousEnd, pitch));
        PutWithNotes(track, 0, c.previousEnd, previousNotes);
        PhraseInstance* p = PutWithNotes(track, 1024, 1024, {Absolute(0, 256, 48)});
        // The mode has to be set before the render, since that is when the transposition is worked
        // out and applied to the notes.
        p->magnet_mode = c.mode;
        track->MarkAllDirty(false);
        track->Regenerate();
        EXPECT_EQ(p->transpose_amount, c.expected);
        EXPECT_EQ(p->rendered_notes.EventAt(0).note_rendered, 48 + c.expected);
    }
}

// Two phrases end exactly at 1024, with highest notes 80 and 50. Against 48 the distances are 32
// and 2, so 50 wins and the phrase moves up by 2. The note 49 would be nearer still, but its
// phrase runs on to 768 + 512 = 1280.
TEST_F(TrackRegenerateTest, JoinMagnetTakesTheCandidateWhoseHighestNoteIsNearest)
{
    Track* track = AddTrack();
    PutWithNotes(track, 0, 1024, {Absolute(0, 1024, 80)});
    PutWithNotes(track, 512, 512, {Absolute(0, 512, 50)});
    PutWithNotes(track, 768, 512, {Absolute(0, 256, 49)}); // ends after the start: no candidate
    PhraseInstance* p = PutWithNotes(track, 1024, 1024, {Absolute(0, 256, 48)});
    p->magnet_mode = PhraseInstance::kMagnetNearest;
    track->MarkAllDirty(false);
    track->Regenerate();
    EXPECT_EQ(p->transpose_amount, 2);
}

// The phrase has a single note, so its highest note and its average height are the same, and each
// mode must bring that note from 60 onto the value of the envelope.
TEST_F(TrackRegenerateTest, EnvelopeMagnetsReadTheTrackEnvelopeAtThePhraseStart)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        float value;
        int expectedPitch;
    };
    const std::vector<Case> cases = {
        {"highest note follows", PhraseInstance::kMagnetEnvelopeHighest, 70.0f, 70},
        {"average height follows", PhraseInstance::kMagnetEnvelopeAverage, 55.0f, 55},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Track* track = AddTrack();
        track->hasPhraseEnvelope = 1;
        PhraseParameter* parameter = track->phraseEnvelope.ParameterAt(0);
        ASSERT_NE(parameter, nullptr);
        // Makes the parameter answer with its one value, so the envelope reads the same at any
        // tick and the test needs no curve.
        parameter->flags |= PhraseParameter::kSingleValue;
        parameter->value = c.value;
        PhraseInstance* p = PutWithNotes(track, 1024, 1024, {Absolute(0, 256, 60)});
        p->magnet_mode = c.mode;
        track->MarkAllDirty(false);
        track->Regenerate();
        EXPECT_EQ(p->rendered_notes.EventAt(0).note_rendered, c.expectedPitch);
    }
}

// Unlike the other envelope modes, this one sets each note by itself: 60, 67 and 55 all land on
// 64, whatever their distance from it.
TEST_F(TrackRegenerateTest, EachNoteFollowsTheEnvelopeWithinTheKey)
{
    Track* track = AddTrack();
    track->hasPhraseEnvelope = 1;
    PhraseParameter* parameter = track->phraseEnvelope.ParameterAt(0);
    ASSERT_NE(parameter, nullptr);
    parameter->flags |= PhraseParameter::kSingleValue;
    parameter->value = 64.7f; // E, in C major: kept after rounding down
    // The notes at 0 and 8 start together: one note for both.
    PhraseInstance* p =
        PutWithNotes(track, 1024, 1024, {Absolute(0, 256, 60), Absolute(8, 256, 67), Absolute(512, 128, 55)});
    p->magnet_mode = PhraseInstance::kMagnetEnvelopeInKey;
    track->MarkAllDirty(false);
    track->Regenerate();
    // Three notes went in. The two that start 8 ticks apart become one, and the note at 512 is the
    // second.
    ASSERT_EQ(CountLive(p->rendered_notes), 2);
    for (const PhraseNoteEvent& note : p->rendered_notes.events)
    {
        EXPECT_EQ(note.note_rendered, 64);
        EXPECT_EQ(note.flags, 0x4800u);
    }
    // The notes were moved one by one, so no transposition of the whole phrase is recorded.
    EXPECT_EQ(p->transpose_amount, 0);
}

// Uses Update in place of Regenerate: it renders the dirty track and then assigns guitar
// positions. The MIDI track gets the same notes and serves as the control that must stay without
// them.
TEST_F(TrackRegenerateTest, UpdateFingersTheNotesOfAGuitarTrackThatWasDirty)
{
    for (int32_t type : {Track::kTypeGuitarTab, Track::kTypeMIDI})
    {
        SCOPED_TRACE(type);
        Track* track = AddTrack(type);
        PhraseInstance* p = PutWithNotes(track, 0, 1024, {Absolute(0, 256, 64)});
        track->MarkAllDirty(false);
        track->Update();
        ASSERT_EQ(CountLive(p->rendered_notes), 1);
        // A newly constructed event supplies the value that means no position, so the test does
        // not depend on what that value is.
        const uint32_t unfingered = PhraseNoteEvent().guitar_position;
        EXPECT_EQ(p->rendered_notes.EventAt(0).guitar_position != unfingered, type == Track::kTypeGuitarTab);
    }
}

// ---- ghosts, rhythm tracks, collection

TEST_F(TrackRegenerateTest, GhostSourceKeepsCopiesOfItsRenderedNotes)
{
    Track* source = AddTrack();
    Track* ghost = AddTrack();
    // Linked before the source is rendered, because the copies are made during the source's render
    // and only if some track ghosts it. The plain track at the end has no ghost and keeps none.
    ghost->ghostOf = source;
    PhraseInstance* p = PutWithNotes(source, 0, 1024, {Absolute(0, 512, 60), Absolute(256, 512, 60)});
    source->MarkAllDirty(false);
    source->Regenerate();
    ASSERT_EQ(p->snapshot_notes_alt.CountEvents(), 2);
    EXPECT_EQ(p->snapshot_notes_alt.EventAt(0).length, 256) << "the copy is taken after the overlaps are cut";
    EXPECT_EQ(p->snapshot_notes.CountEvents(), 2);

    // The ghost takes the phrases again before it renders them.
    ghost->phrasesChanged = 1;
    ghost->MarkAllDirty(false);
    ghost->Regenerate();
    EXPECT_EQ(ghost->phrasesChanged, 0);
    ASSERT_EQ(ghost->phrases.CountItems(), 1);
    const PhraseInstance* mirrored = ghost->phrases.ItemAt(0);
    EXPECT_EQ(mirrored->start, p->start);
    // The ghost's phrase is a separate instance with the same start and its own rendered list, and
    // it too must hold both notes at pitch 60.
    ASSERT_EQ(mirrored->rendered_notes.CountEvents(), 2);
    EXPECT_EQ(mirrored->rendered_notes.EventAt(1).note_rendered, 60);

    Track* plain = AddTrack();
    PhraseInstance* q = PutWithNotes(plain, 0, 1024, {Absolute(0, 256, 60)});
    plain->MarkAllDirty(false);
    plain->Regenerate();
    EXPECT_EQ(q->snapshot_notes_alt.CountEvents(), 0);
}

// The hits of a rhythm track end up in one phrase owned by the track itself, which spans all 4096
// ticks however short the source phrase is.
TEST_F(TrackRegenerateTest, RhythmTrackMergesItsHitsIntoOnePhraseOverTheSong)
{
    Track* track = AddTrack(Track::kTypeRhythm);
    // One bar long with hits at 0 and 512, so four repeats over the song make 4 × 2 = 8.
    PutWithNotes(track, 0, 1024, {Absolute(0, 128, 40), Absolute(512, 128, 40)});
    track->MarkAllDirty(false);
    track->Regenerate();
    EXPECT_EQ(track->rhythmPhrase.start, 0);
    EXPECT_EQ(track->rhythmPhrase.length, 4096);
    EXPECT_NE(track->rhythmPhrase.definition.flags & 0x2000000u, 0u);
    EXPECT_EQ(track->rhythmPhrase.track, track);
    // The pattern repeats over the song: two hits a bar.
    EXPECT_EQ(CountLive(track->rhythmPhrase.rendered_notes), 8);
}

// Without a worker, collecting from a dirty track renders it first and so finds the note. With a
// worker pointer set, collecting leaves the rendering alone: the track stays dirty and, never
// having been rendered, sends nothing.
TEST_F(TrackRegenerateTest, CollectionRegeneratesUnlessARenderWorkerServesTheSong)
{
    for (bool worker : {false, true})
    {
        SCOPED_TRACE(worker);
        Track* track = AddTrack();
        PutWithNotes(track, 0, 1024, {Absolute(0, 256, 64)});
        track->MarkAllDirty(false);
        // Only the pointer is looked at: the worker itself is never reached here.
        alignas(SongRenderWorker*) static char fakeWorker[1];
        if (worker) song.renderWorker.store(reinterpret_cast<SongRenderWorker*>(fakeWorker));
        TimedEventList list;
        track->CollectMIDIEvents(0, 1024, &list, false);
        // Cleared before the next case uses the song, and before the checks, so a failed one
        // cannot leave the fake pointer in place.
        song.renderWorker.store(nullptr);
        EXPECT_EQ(track->dirty, worker ? 1 : 0);
        EXPECT_EQ(list.events.CountItems() > 0, !worker);
    }
}

} // namespace

// The instance's setters that change what it sounds like mark its track for a whole new rendering.
TEST_F(TrackRegenerateTest, InstanceSettersMarkTheTrackForRendering)
{
    Track* track = AddTrack();
    PhraseInstance* p = PutWithNotes(track, 0, 1024, {Absolute(0, 256, 64)});
    // Clears the mark left by putting the phrase on the track, so the dirty state seen afterwards
    // can only come from the setter.
    track->Regenerate();
    ASSERT_EQ(track->dirty, 0);

    p->SetMuted(true);
    EXPECT_EQ(track->dirty, 1);
    EXPECT_EQ(track->dirtyStart, 0);
    EXPECT_EQ(track->dirtyEnd, Track::kWholeTrackEnd);

    // Rendering again between the two setters resets the mark; without it the second check would
    // pass on the mark left by SetMuted.
    track->Regenerate();
    p->SetLockToScale(PhraseInstance::kLockNearest);
    EXPECT_EQ(track->dirty, 1);
}

// A variation that follows another track is told the song's reference track when it is added: the first
// other rhythm track, else the first other track that is neither audio nor folder.
TEST_F(TrackRegenerateTest, AddedTrackFollowingVariationsAreToldTheReferenceTrack)
{
    // The track that owns the phrase comes first in the song but is not its own reference, and the
    // folder track is passed over, so the choice falls on the third track.
    Track* own = AddTrack();
    AddTrack(Track::kTypeFolder);
    Track* keys = AddTrack();
    PhraseInstance* p = PutWithNotes(own, 0, 1024, {Absolute(0, 256, 64)});

    PhraseController follower;
    follower.flags = PhraseControllerFlags::kFollowsTrack;
    // Parameter 0 is where the id of the followed track goes. The number 12345 is only a marker
    // that shows whether it was overwritten.
    follower.AddParameter().int_value = 12345;
    PhraseController plain;
    plain.AddParameter().int_value = 12345;

    EXPECT_EQ(p->AddVariation(follower, -1)->parameters[0].int_value, keys->id);
    EXPECT_EQ(p->AddVariation(plain, -1)->parameters[0].int_value, 12345);
    // Added last, yet it replaces the keys track as the reference, since a rhythm track goes
    // before the others whatever its position. The variation added earlier is not looked at again.
    Track* rhythm = AddTrack(Track::kTypeRhythm);
    EXPECT_EQ(p->AddVariation(follower, -1)->parameters[0].int_value, rhythm->id);

    // The follower has been added twice by now and still carries 12345, which shows that
    // AddVariation writes the track's id into the variation it returns and not into the controller
    // it was given.
    PhraseInstance loose; // no track: the value it came with
    EXPECT_EQ(loose.AddVariation(follower, -1)->parameters[0].int_value, 12345);
}

// On a selected instance the setters reach every selected instance of its track, and only those.
TEST_F(TrackRegenerateTest, InstanceSettersOnASelectionReachEverySelectedInstance)
{
    Track* track = AddTrack();
    PhraseInstance* a = PutWithNotes(track, 0, 1024, {Absolute(0, 256, 64)});
    PhraseInstance* b = PutWithNotes(track, 1024, 1024, {Absolute(0, 256, 64)});
    PhraseInstance* c = PutWithNotes(track, 2048, 1024, {Absolute(0, 256, 64)});
    // The first and third instances are selected and the one between them is not, so a setter that
    // simply ran over neighbours would be caught.
    a->selected = 1;
    c->selected = 1;

    a->SetMuted(true);
    EXPECT_EQ(a->muted, 1);
    EXPECT_EQ(b->muted, 0);
    EXPECT_EQ(c->muted, 1);

    // Called on the other selected instance this time: any member of the selection can be the one
    // the setter is called on.
    c->SetLockToScale(PhraseInstance::kLockNearest);
    EXPECT_EQ(a->lock_to_scale, PhraseInstance::kLockNearest);
    EXPECT_EQ(b->lock_to_scale, 0);
    EXPECT_EQ(c->lock_to_scale, PhraseInstance::kLockNearest);

    a->SetStateBit(true);
    EXPECT_NE(a->flags & PhraseInstance::kAutoRegenerate, 0u);
    EXPECT_EQ(b->flags & PhraseInstance::kAutoRegenerate, 0u);
    EXPECT_NE(c->flags & PhraseInstance::kAutoRegenerate, 0u);

    // An instance that is not selected keeps the setting to itself.
    b->SetMuted(true);
    // Called on the selection, so it clears the mute on the first and third instances. The second
    // keeps the mute it was given just before, since it takes no part in either direction.
    a->SetMuted(false);
    EXPECT_EQ(b->muted, 1);
    EXPECT_EQ(a->muted, 0);
    EXPECT_EQ(c->muted, 0);
}

namespace
{
// What the range processor saw in one render. The -1 stays if the callback never got a range with
// both chords, which differs from a live chord with no intervals.
struct SeenChords
{
    int liveIntervals = -1;
    std::string defaultName;
    std::vector<int> defaultIntervals;
};
// Global because the callback has no user pointer. Assigning {} before each render matters most
// for the interval list, which is only ever appended to.
SeenChords gSeen;

// Returns without recording unless the target has a range with both chords. The interval list
// grows with each recorded call, so finding exactly {0, 4, 7} also proves there was one such call
// in the render.
void RecordRangeChords(PhraseController&, const RunTarget& target, RenderContext&)
{
    if (target.range == nullptr || target.range->chord == nullptr || target.range->defaultChord == nullptr)
        return;
    gSeen.liveIntervals = target.range->chord->intervals.Count();
    gSeen.defaultName = target.range->defaultChord->name.String();
    const BasicChord& major = *target.range->defaultChord;
    for (int i = 0; i < major.intervals.Count(); ++i)
        gSeen.defaultIntervals.push_back(major.intervals[i]);
}
} // namespace

// A range processor sees the chord held on the live keyboard (when the song follows it) and a major triad to
// fall back on.
TEST_F(TrackRegenerateTest, RangeProcessorsSeeTheLiveChordAndTheDefaultMajorTriad)
{
    TestChordLibrary library; // names the held keys
    // One byte for each MIDI key, not zero while the key is held. Keys 62, 66 and 69 are D, F
    // sharp and A.
    std::array<uint8_t, 128> held{};
    held[62] = held[66] = held[69] = 1; // D major
    // The song keeps a plain pointer to this local array, so it must be set back to null before
    // the function returns.
    song.liveInputHandler = held.data();
    for (const bool follow : {false, true})
    {
        SCOPED_TRACE(follow ? "following held keys" : "not following");
        song.liveChordSwitch = follow ? 1 : 0;
        gSeen = {};
        Track* track = AddTrack();
        PutWithNotes(track, 0, 1024, {Absolute(0, 256, 60)});
        auto* processor = new PhraseController;
        processor->callback = RecordRangeChords;
        processor->flags = PhraseControllerFlags::kHandlesRange;
        track->processors.AddItem(processor);
        track->MarkAllDirty(false);
        track->Regenerate();
        // When the song does not follow the keys the live chord is still there but empty. The
        // checks on the default triad hold in both cases, which shows the callback got past its
        // null checks.
        EXPECT_EQ(gSeen.liveIntervals > 0, follow);
        EXPECT_EQ(gSeen.defaultName, "Major");
        EXPECT_EQ(gSeen.defaultIntervals, (std::vector<int>{0, 4, 7}));
    }
    song.liveChordSwitch = 0;
    song.liveInputHandler = nullptr;
}

// After a rendering, collection finds a window's phrases through the track's index; what it sends is what the
// walk over the whole list sends. A long first phrase reaches over shorter later ones, and a note starting
// before its phrase reaches back into earlier windows. An edit drops the index until the next rendering.
TEST_F(TrackRegenerateTest, CollectionThroughTheIndexSendsWhatTheWalkSends)
{
    Track* track = AddTrack();
    PutWithNotes(track, 0, 4096, {Absolute(0, 4000, 60), Absolute(3000, 50, 62)});
    PutWithNotes(track, 1000, 256, {Absolute(0, 100, 64)});
    PhraseInstance* early = PutWithNotes(track, 2048, 512, {Absolute(0, 64, 67)});
    early->definition.notes.EventAt(0).start = -300; // sounds from tick 1748
    track->MarkAllDirty(false);
    track->Regenerate();

    // Collects the song in windows of 64 ticks, going past its end at 4096 so that closing
    // note-offs are included. Tick, status and first data byte are kept in the order sent, so the
    // two runs must agree in order as well as in content.
    auto collect = [track](bool index)
    {
        std::vector<std::tuple<int, int, int>> out;
        for (int32_t from = 0; from < 4200; from += 64)
        {
            // Dropped again at every window, and the check that follows confirms for each window
            // which of the two ways is being tested.
            if (!index) track->DropCollectionIndex();
            EXPECT_EQ(track->HasCollectionIndex(), index);
            TimedEventList list;
            track->CollectMIDIEvents(from, from + 64, &list, false);
            for (int i = 0; i < list.CountEvents(); ++i)
                out.emplace_back(list.events.ItemAt(i)->tick, list.events.ItemAt(i)->status,
                                 list.events.ItemAt(i)->data1);
        }
        return out;
    };
    // The walk has to be followed by a rebuild, because it leaves the track without an index and
    // the second run expects one at each window.
    const auto walked = collect(false);
    track->RebuildCollectionIndex();
    const auto indexed = collect(true);
    EXPECT_EQ(indexed, walked);
    // The four note-ons are 60, 62, 64 and 67, one for each note. The count guards against two
    // runs that agree only because both are empty.
    EXPECT_EQ(
        std::count_if(walked.begin(), walked.end(), [](const auto& e) { return std::get<1>(e) == 0x90; }), 4);

    track->MarkDirty(0, 256, false);
    EXPECT_FALSE(track->HasCollectionIndex());
    // Marking even a small range drops the whole index; rendering that range is enough to bring it
    // back.
    track->Regenerate();
    EXPECT_TRUE(track->HasCollectionIndex());
}
// What the track says sounds at a tick is what its collection sends: the pitch's last note-on before the
// tick, with the note-off that ends it at or after the tick. Across a long note under later phrases, a note
// starting before its phrase, a note cut and struck again, notes of one pitch struck together and a muted
// phrase. Without an index or its notes ordered by pitch, and in the live mode, it cannot tell.
TEST_F(TrackRegenerateTest, TheNoteSoundingAtATickIsTheOneCollectionHolds)
{
    Track* track = AddTrack();
    PutWithNotes(track, 0, 4096,
                 {Absolute(0, 4000, 60), Absolute(200, 50, 71), Absolute(200, 150, 71),
                  Absolute(500, 100, 69), Absolute(600, 100, 69), Absolute(3000, 50, 62)});
    PutWithNotes(track, 1000, 256, {Absolute(0, 100, 64)});
    PhraseInstance* early = PutWithNotes(track, 2048, 512, {Absolute(0, 64, 67)});
    early->definition.notes.EventAt(0).start = -300; // sounds from tick 1748
    PutWithNotes(track, 2600, 256, {Absolute(0, 200, 65)})->muted = 1;
    track->MarkAllDirty(false);
    track->Regenerate();
    ASSERT_TRUE(track->HasCollectionIndex());
    EXPECT_EQ(track->NoteStateAt(60, 100), Track::NoteState::kUnknown) << "a render orders no notes by pitch";
    // Has to come after the render, and the check above shows that the index alone is not enough.
    // At the end of the test a further render undoes this order and the call is needed again.
    track->PreparePitchOrder();

    TimedEventList list;
    // One window that runs past the end of the song, so each note-on has its note-off in the list
    // that the expected answers are taken from.
    track->CollectMIDIEvents(0, 5000, &list, false);
    // Works out the answer from the events alone. A note-on must lie before the tick, and the
    // note-off that ends it at the tick or later. Pitch 64 runs from 1000 to 1100, so it is silent
    // at 1000, sounds at 1100 and is silent at 1105.
    auto collected = [&list](int pitch, int32_t tick)
    {
        int32_t struck = -1;
        for (int i = 0; i < list.CountEvents(); ++i)
        {
            const TimedEvent& e = *list.events.ItemAt(i);
            if (e.data1 == pitch && e.status == 0x90 && e.tick < tick) struck = e.tick;
        }
        for (int i = 0; struck >= 0 && i < list.CountEvents(); ++i)
        {
            const TimedEvent& e = *list.events.ItemAt(i);
            // The first note-off strictly after the strike is taken. On 69 one note ends at 600
            // and the next starts there: for tick 605 the strike is 600, its own tick is passed
            // over, and the note-off at 700 decides.
            if (e.data1 == pitch && e.status == 0x80 && e.tick > struck) return e.tick >= tick;
        }
        return false;
    };
    int sounding = 0;
    // The pitches are all those used above, including 65 of the muted phrase, which must be silent
    // throughout.
    for (int pitch : {60, 62, 64, 65, 67, 69, 71})
        for (int32_t tick = 0; tick < 4200; tick += 5)
        {
            const bool expected = collected(pitch, tick);
            sounding += expected ? 1 : 0;
            EXPECT_EQ(track->NoteStateAt(pitch, tick),
                      expected ? Track::NoteState::kSounding : Track::NoteState::kSilent)
                << pitch << " at " << tick;
        }
    // Keeps the comparison from passing on silence alone. The long note on 60 sounds at the ticks
    // 5, 10 and so on up to 4000, which is 800 of those tried, so more than 800 means other
    // pitches were found sounding too.
    EXPECT_GT(sounding, 800);
    EXPECT_EQ(track->NoteStateAt(64, 1000), Track::NoteState::kSilent) << "struck at the tick itself";
    EXPECT_EQ(track->NoteStateAt(64, 1100), Track::NoteState::kSounding) << "its note-off at the tick";

    song.liveKey = 0;
    EXPECT_EQ(track->NoteStateAt(60, 100), Track::NoteState::kUnknown);
    // Leaves the live mode again, so that the next unknown answer can only come from the edit.
    song.liveKey = 255;
    track->MarkDirty(0, 256, false);
    EXPECT_EQ(track->NoteStateAt(60, 100), Track::NoteState::kUnknown);
    track->Regenerate();
    EXPECT_EQ(track->NoteStateAt(60, 100), Track::NoteState::kUnknown) << "rendered again, ordered no more";
    track->PreparePitchOrder();
    EXPECT_EQ(track->NoteStateAt(60, 100), Track::NoteState::kSounding);
}
} // namespace track_regenerate_test
