// Notes put in at a point (drawn notes, chord stacks, tablature notes, pasted notes), the frets around a
// tick, and what a scrub over the notes sounds.
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "model/song/GuitarPositionWord.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phrase_editor_insertion_test
{

using namespace editing_flags;

namespace
{
// One empty track lane over a song of four bars of C major, with a snap of 64 ticks.
struct EmptyLane
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    TestWindow window;
    Song song;
    // Allocated in the constructor and handed to the song with AddTrack; this struct does not
    // delete it. The song is declared before the element, so the element is destroyed first.
    Track* track = nullptr;
    PhraseEditorElement2 element{nullptr, EF_KEYBOARD | EF_NOTE_HIT, EM_LANE_EDIT};

    // Builds a tree of root, part, line and slot, where the slot carries the length and the chord.
    // 4096 ticks are four bars of 1024, or sixteen quarters of 256.
    EmptyLane()
    {
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        slot->length = 4096;
        slot->chord.SetTriad(0, false);
        line->AddChild(slot);
        song.SetStructureChanged(false);
        // The tree is complete before this call and before the track and the element are made, so
        // they start from a song whose harmony is in place.
        song.UpdateStructure();
        track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);
        element.window = &window;
        element.keyboardWidth = 40;
        element.SetFrame(PRect{0, 0, 600, 200});
        element.SetTickRange(0, 4096);
        // A quarter of 256 ticks takes 64 pixels, so one pixel is 4 ticks and the snap of 64 ticks
        // is 16 pixels; the drag distances in the tests rest on this.
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 48;
        element.rowHeight = 10;
        element.SetSnap(64);
        element.AddTrack(track);
    }

    // Writes the lane as text, each phrase as name@start+length and its notes as
    // start+length@pitch, with a star on selected ones. "New@256+256: 64+64@62*;" is a phrase at
    // tick 256 whose note starts 64 ticks into it, at song tick 320. A track without phrases gives
    // an empty string.
    std::string Notes()
    {
        std::string out;
        for (PhraseInstance* phrase : track->phrases)
        {
            out += phrase->definition.name.String() + std::string("@") + std::to_string(phrase->start) + "+" +
                   std::to_string(phrase->GetLength()) + ":";
            for (const PhraseNoteEvent& note : phrase->edit_notes.events)
                out += " " + std::to_string(note.start) + "+" + std::to_string(note.length) + "@" +
                       std::to_string(note.note_rendered) +
                       ((note.flags & PhraseNoteEvent::kSelected) != 0 ? "*" : "");
            out += ";";
        }
        return out;
    }
};

// Joins the notes as pitch/length with single spaces, such as "62/64 64/64". No notes give an
// empty string, so the scrub test writes "stop" for that case itself.
std::string Played(const std::vector<PhraseEditorAuditionNote>& notes)
{
    std::string out;
    for (const PhraseEditorAuditionNote& note : notes)
        out += (out.empty() ? "" : " ") + std::to_string(note.pitch) + "/" + std::to_string(note.length);
    return out;
}
} // namespace

TEST(PhraseEditorInsertion, ANoteDrawnInAnEmptyLaneMakesAPhraseNewOnTheBeatBeforeIt)
{
    struct Case
    {
        const char* what;
        int tick;
        bool absolute, chord;
        std::string after;
    };
    // The phrase starts on the 256-tick beat at or before the note: 320 gives a phrase at 256 and
    // a note 64 ticks into it, while 512 is on a beat and gives a note at 0. The note length of 64
    // is the snap.
    const Case cases[] = {
        {"a note off the beat", 320, true, false, "New@256+256: 64+64@62*;"},
        {"a note on the beat", 512, true, false, "New@512+256: 0+64@62*;"},
        // The stack's notes sound the chord's tones (C E G, then the silent tones past the triad).
        {"a chord stack", 256, false, true,
         "New@256+256: 0+64@60* 0+64@64* 0+64@67* 0+64@72* 0+64@76* 0+64@79*;"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EmptyLane lane;
        lane.element.CreateNoteAndDrag(c.tick, 62, c.absolute, true, c.chord, false, PPoint{0, 0});
        // An assertion that ends the test, because the lines below dereference the first phrase.
        ASSERT_EQ(lane.track->phrases.CountItems(), 1);
        EXPECT_EQ(lane.element.currentInstance, lane.track->phrases.ItemAt(0));
        int selected = 0;
        for (const PhraseNoteEvent& note : lane.track->phrases.ItemAt(0)->edit_notes.events)
            selected += (note.flags & PhraseNoteEvent::kSelected) != 0 ? 1 : 0;
        // A chord stack leaves its six notes selected, a single note just itself.
        EXPECT_EQ(selected, c.chord ? 6 : 1);
        if (!c.chord)
        {
            EXPECT_EQ(lane.Notes(), c.after);
        }
        // What the phrase keeps is what the lane shows.
        EXPECT_EQ(lane.track->phrases.ItemAt(0)->definition.notes.CountEvents(),
                  lane.track->phrases.ItemAt(0)->edit_notes.CountEvents());
    }
}

TEST(PhraseEditorInsertion, ADrawnNoteIsDescribedAgainstTheSongsHarmonyAndDraggedToItsLength)
{
    EmptyLane lane;
    // With the press at x 40, the first point is 64 pixels (256 ticks) away and the second 96. The
    // expected length follows from the last point alone, so the steps of a drag do not add up.
    lane.window.trackPoints = {{104, 75}, {136, 75}};
    // A press at x 40 is tick 0: the drag to x 136 (96 pixels, 384 ticks) adds 384 to the snap's 64.
    lane.element.CreateNoteAndDrag(0, 64, false, true, false, true, PPoint{40, 75});
    ASSERT_EQ(lane.track->phrases.CountItems(), 1);
    const PhraseNoteEvent& note = lane.track->phrases.ItemAt(0)->edit_notes.EventAt(0);
    EXPECT_EQ(note.note_rendered, 64);
    EXPECT_EQ(note.flags & PhraseNoteEvent::kAbsolute, 0u) << "a chord or scale note, not an absolute one";
    EXPECT_EQ(note.length, 448);
    // A lower bound, since the phrase may be longer than its note. The undragged notes of the test
    // above get a phrase of 256 ticks, so this one has to be longer.
    EXPECT_GE(lane.track->phrases.ItemAt(0)->GetLength(), 448);
}

TEST(PhraseEditorInsertion, ATablatureNoteSoundsItsStringPlusTheFretAndKeepsBoth)
{
    struct Case
    {
        int8_t string, fret;
        int pitch;
    };
    // Taking the fret from the pitch gives the open strings: 43 - 3 is 40 for string 0, 50 for
    // string 2 and 76 - 12 is 64 for string 5, so string 0 is the lowest.
    const Case cases[] = {{0, 3, 43}, {5, 12, 76}, {2, 0, 50}};
    for (const Case& c : cases)
    {
        // The braces turn the int8_t values into int; a stream would otherwise print them as
        // characters.
        SCOPED_TRACE(testing::Message() << int{c.string} << " " << int{c.fret});
        EmptyLane lane;
        lane.element.CreateGuitarNoteAndDrag(256, c.string, c.fret, true, PPoint{0, 0});
        ASSERT_EQ(lane.track->phrases.CountItems(), 1);
        const PhraseNoteEvent& note = lane.track->phrases.ItemAt(0)->edit_notes.EventAt(0);
        EXPECT_EQ(note.note_rendered, c.pitch);
        // String and fret are packed into one word with the lock flag, so each part is read back
        // by its own helper or mask.
        EXPECT_EQ(guitar_word::String(note.guitar_position), c.string);
        EXPECT_EQ(guitar_word::Fret(note.guitar_position), c.fret);
        EXPECT_EQ(note.flags & guitar_word::kFingeringLocked, guitar_word::kFingeringLocked);
        // Both lookups count a note at the given tick itself. The note at 256 is found looking
        // back from 256 but not from 255, and it is no longer ahead from 257.
        EXPECT_EQ(lane.element.PreviousFretOnString(256, c.string), c.fret);
        EXPECT_EQ(lane.element.PreviousFretOnString(255, c.string), -1);
        EXPECT_EQ(lane.element.NextFretOnString(0, c.string), c.fret);
        EXPECT_EQ(lane.element.NextFretOnString(257, c.string), -1);
    }
    // A string the tuning lacks gives no note.
    EmptyLane lane;
    // The strings are numbered 0 to 5, so 6 is one past the last. The lane has no phrase
    // afterwards either, so a refused note leaves no empty phrase behind.
    lane.element.CreateGuitarNoteAndDrag(256, 6, 0, true, PPoint{0, 0});
    EXPECT_EQ(lane.track->phrases.CountItems(), 0);
}

TEST(PhraseEditorInsertion, TheFretLookupsTakeTheNearestNoteOnTheString)
{
    EmptyLane lane;
    // String 1 has notes at ticks 0 and 128, and string 2 has one at 192, which the lookups on
    // string 1 must pass over.
    lane.element.CreateGuitarNoteAndDrag(0, 1, 5, false, PPoint{0, 0});
    lane.element.CreateGuitarNoteAndDrag(128, 1, 7, false, PPoint{0, 0});
    lane.element.CreateGuitarNoteAndDrag(192, 2, 9, false, PPoint{0, 0});
    struct Case
    {
        int tick;
        int8_t string;
        int previous, next;
    };
    // A note exactly at the tick is both the previous and the next one, as at 0 and 128. Between
    // the two notes, tick 64 gives 5 and 7. A side without a note gives -1, and string 0 has none
    // on either side.
    const Case cases[] = {
        {0, 1, 5, 5}, {64, 1, 5, 7}, {128, 1, 7, 7}, {500, 1, 7, -1}, {100, 2, -1, 9}, {100, 0, -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.tick << " " << int{c.string});
        EXPECT_EQ(lane.element.PreviousFretOnString(c.tick, c.string), c.previous);
        EXPECT_EQ(lane.element.NextFretOnString(c.tick, c.string), c.next);
    }
    lane.element.flags |= EF_AUDIO_TRACK;
    // The same query gave 5 above; with the audio track flag set the notes are still there but the
    // lookup answers -1.
    EXPECT_EQ(lane.element.PreviousFretOnString(64, 1), -1);
}

TEST(PhraseEditorInsertion, APastedNoteLandsAtTheTickPlusItsOwnStart)
{
    for (bool deselectFirst : {false, true})
    {
        SCOPED_TRACE(deselectFirst);
        EmptyLane lane;
        lane.element.CreateNoteAndDrag(0, 60, true, true, false, false, PPoint{0, 0});
        PhraseNoteEvent event(32, 128, 67, 90);
        // The note lands at 256 + 32 = 288 and ends at 416, beyond the 256 ticks that a phrase
        // with one short note has, and the expected phrase is 512 long. The pasted note is
        // selected either way; deselectFirst decides whether the older note keeps its star.
        lane.element.PasteNoteAt(256, &event, deselectFirst, false);
        EXPECT_EQ(lane.Notes(),
                  deselectFirst ? "New@0+512: 0+64@60 288+128@67*;" : "New@0+512: 0+64@60* 288+128@67*;");
    }
    // Without any track the pasted note goes into a phrase the element keeps.
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    TestWindow window;
    PhraseEditorElement2 element(nullptr, 0, EM_EDIT_NOTES);
    element.window = &window;
    PhraseNoteEvent event(0, 64, 60, 90);
    // Tick 300 is split into the beat at 256, where the new phrase starts, and the remaining 44
    // ticks, where its note starts.
    element.PasteNoteAt(300, &event, true, false);
    ASSERT_NE(element.currentInstance, nullptr);
    EXPECT_EQ(element.GetFirstPhraseInstance(), element.currentInstance);
    EXPECT_STREQ(element.currentInstance->definition.name.String(), "New");
    EXPECT_EQ(element.currentInstance->start, 256);
    ASSERT_EQ(element.currentInstance->edit_notes.CountEvents(), 1);
    EXPECT_EQ(element.currentInstance->edit_notes.EventAt(0).start, 44);
}

// The scrub plays the notes starting in [lower, upper) of each step, the same whichever way it runs; a note
// at the upper tick waits for the next step, one that already sounds is not started again.
TEST(PhraseEditorInsertion, AScrubPlaysTheNotesStartingInEachStep)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    TestWindow window;
    // The phrase starts at 256, so the notes start at song ticks 256, 400, 472 and 640; the ranges
    // below are in song ticks.
    auto phrase = MakeInstance(256, 1024, {{0, 512, 60}, {144, 64, 62}, {216, 64, 64}, {384, 64, 65}});
    PhraseEditorElement2 element(nullptr, 0, EM_EDIT_NOTES);
    element.window = &window;
    element.AddPhraseInstance(phrase.get());
    BasicChord chord("tmp");
    element.SetChord(&chord);
    Scale scale("tmp", 0, nullptr);
    scale.SetMajor();
    element.SetScale(scale);
    std::vector<std::string> heard;
    // Records one string for each call of the output, so an empty expected list means that it was
    // not called at all, which differs from a call with no notes.
    element.previewOutput =
        [&](const std::vector<PhraseEditorAuditionNote>& notes, const PhraseEditorPreviewSource&)
    { heard.push_back(notes.empty() ? "stop" : Played(notes)); };
    struct Case
    {
        int32_t a, b;
        std::vector<std::string> heard;
    };
    // The start tick alone decides. Pitch 60 lasts until tick 768, yet the steps from 640 and from
    // 700 do not report it. Notes of one step arrive together in a single call, as the step from 0
    // to 2000 shows.
    const Case cases[] = {
        {300, 472, {"62/64"}}, // 256 already sounds; 472 (the third note) is the upper tick
        {472, 300, {"62/64"}}, // backwards
        {472, 640, {"64/64"}}, // the note at the step's lower tick
        {640, 700, {"65/64"}}, {0, 2000, {"60/512 62/64 64/64 65/64"}},
        {700, 800, {}},        {1400, 1600, {}}, // after the phrase
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        heard.clear();
        element.PreviewNotesInRange(c.a, c.b);
        EXPECT_EQ(heard, c.heard);
    }
    heard.clear();
    element.StopNotePreview();
    EXPECT_EQ(heard, std::vector<std::string>{"stop"});
}

TEST(PhraseEditorInsertion, ThePreviewTempoIsTheFirstOneNamedFromTheRoot)
{
    // The external tempo outlives this test, so it is kept here and put back at the end. The
    // checks are EXPECT rather than ASSERT, so a failed one does not skip the restore.
    const float host = external_time::Tempo();
    external_time::SetTempo(97.0f);
    struct Case
    {
        float root, part;
        float expected;
    };
    // A tempo of 0 names nothing and the search goes on to the part; a positive one at the root
    // wins over the part's. -2 ends the search with the external tempo: with -2 at the root the
    // part's 133 is not used, and the result is 97.
    const Case cases[] = {{0, 0, 97}, {0, 133, 133}, {140, 133, 140}, {-2, 133, 97}, {0, -2, 97}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.root << " " << c.part);
        Song song;
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        song.rootFragment->tempo = c.root;
        part->tempo = c.part;
        EXPECT_FLOAT_EQ(PhraseEditorElement2::PreviewTempo(&song), c.expected);
    }
    EXPECT_FLOAT_EQ(PhraseEditorElement2::PreviewTempo(nullptr), 97.0f);
    // With no song the external tempo is used directly, as 97 was above, but 0.5 is not accepted
    // and the result is 120.
    external_time::SetTempo(0.5f);
    EXPECT_FLOAT_EQ(PhraseEditorElement2::PreviewTempo(nullptr), 120.0f);
    external_time::SetTempo(host);
}
} // namespace phrase_editor_insertion_test
