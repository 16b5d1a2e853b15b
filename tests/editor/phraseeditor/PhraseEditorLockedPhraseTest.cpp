// A phrase whose lock is on, in its song lane: the lane shows and edits its notes as they sound, each chord
// in the inversion and octave nearest the chord before it, and a note moved or drawn there plays where it
// was put.
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace phrase_editor_locked_phrase_test
{

using namespace editing_flags;

namespace
{
using Voicing = std::vector<int>;
constexpr int32_t kBar = 1024;

const std::vector<Voicing> kRootPosition = {{60, 64, 67}, {69, 72, 76}, {65, 69, 72}, {67, 71, 74}};
const std::vector<Voicing> kLed = {{60, 64, 67}, {60, 64, 69}, {60, 65, 69}, {59, 62, 67}};

// A lane over I-vi-IV-V in C, a bar each, with one phrase playing the three tones of each bar's chord for
// the bar. The whole lane is in view: rows of 10 pixels from pitch 0, 8 ticks a pixel from x 40.
struct LockedLane
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    TestWindow window;
    Song song;
    Track* track = nullptr;
    PhraseInstance* phrase = nullptr;
    PhraseEditorElement2 element{nullptr, EF_KEYBOARD | EF_NOTE_HIT, EM_LANE_EDIT};

    explicit LockedLane(int32_t lock)
    {
        song.rootFragment->scale.SetMajor();
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (const auto& [root, minor] : {std::pair{0, false}, {9, true}, {5, false}, {7, false}})
        {
            auto* slot = new SongFragment;
            slot->length = kBar;
            slot->chord.SetTriad(root, minor);
            line->AddChild(slot);
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
        track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);

        phrase = new PhraseInstance();
        phrase->length = 4 * kBar;
        phrase->definition.length = 4 * kBar;
        PhraseNoteList notes(PhraseNoteList::kEmpty);
        notes.length = 4 * kBar;
        for (int bar = 0; bar < 4; ++bar)
            for (int tone = 0; tone < 3; ++tone)
            {
                PhraseNoteEvent note(bar * kBar, kBar, 60, 100);
                note.flags = PhraseNoteEvent::kChordTone;
                note.note_index = static_cast<int8_t>(tone);
                notes.AddEvent(note);
            }
        phrase->definition.notes = notes;
        phrase->edit_notes = notes;
        phrase->rendered_notes = notes;
        phrase->lock_to_scale = lock;
        track->AddPhrase(phrase, 0);
        // As the song view renders for its note lanes.
        song.RenderPhrases2(true);

        element.window = &window;
        element.keyboardWidth = 40;
        element.SetFrame(PRect{0, 0, 600, 1300});
        element.SetTickRange(0, 4 * kBar);
        element.SetHorizontalZoom(32);
        element.bottomVisiblePitch = 0;
        element.rowHeight = 10;
        element.SetSnap(64);
        element.AddTrack(track);
        editor.Preferences().app_note_editing_with_pencil = 1;
    }

    // The pitches of the notes starting in each bar, low to high.
    std::vector<Voicing> Bars(const PhraseNoteList& list) const
    {
        std::vector<Voicing> bars(4);
        for (const PhraseNoteEvent& note : list.events)
        {
            const int64_t bar = (int64_t{phrase->start} + note.start) / kBar;
            if (!note.IsDeleted() && bar >= 0 && bar < 4)
                bars[static_cast<size_t>(bar)].push_back(note.note_rendered);
        }
        for (Voicing& pitches : bars)
            std::sort(pitches.begin(), pitches.end());
        return bars;
    }
    std::vector<Voicing> Shown() const { return Bars(*element.GetNoteList(phrase)); }
    // What the playback renders from the phrase as it now stands.
    std::vector<Voicing> Played()
    {
        song.InvalidateAll();
        song.RenderPhrases2(false);
        return Bars(phrase->rendered_notes);
    }

    PPoint At(int32_t tick, int pitch) const
    {
        return PPoint{element.XForTick(tick), element.RowTop(pitch) + 5};
    }
    // A press on the note of pitch in bar, dragged rows up (down when negative).
    void DragNote(int bar, int pitch, int rows)
    {
        const PPoint press = At(bar * kBar + kBar / 2, pitch);
        window.trackPoints = {{press.x, press.y - 10.0f * rows}};
        element.MouseDown(press, 1, 1, 0);
    }
    // A press with the pencil in an empty spot: a new note of the phrase at tick.
    void DrawNote(int32_t tick, int pitch)
    {
        element.currentInstance = phrase;
        window.trackPoints = {};
        element.MouseDown(At(tick + 16, pitch), 1, 1, 0);
    }
};
} // namespace

TEST(PhraseEditorLockedPhrase, TheLaneShowsTheNotesAsThePhrasePlaysThem)
{
    struct Case
    {
        const char* what;
        int32_t lock;
        const std::vector<Voicing>& expected;
        int lowest, highest;
    };
    const Case cases[] = {
        {"locked: each chord nearest the one before", PhraseInstance::kLockNearest, kLed, 59, 69},
        {"unlocked: each chord from its root up", PhraseInstance::kLockOff, kRootPosition, 60, 76},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LockedLane lane(c.lock);
        EXPECT_EQ(lane.Shown(), c.expected) << "as the lane shows them";
        // The rows the lane makes room for are those of the shown notes, not of the chords before leading.
        EXPECT_EQ(lane.phrase->edit_lowest, c.lowest);
        EXPECT_EQ(lane.phrase->edit_highest, c.highest);
        EXPECT_EQ(lane.Played(), c.expected) << "as they play";
    }
}

// Each edit lands on a pitch that the chord before leading would have described as another of its tones:
// described against that chord, the note would play elsewhere than where it was put.
TEST(PhraseEditorLockedPhrase, ANoteEditedInTheLanePlaysWhereItWasPut)
{
    struct Case
    {
        const char* what;
        int bar, pitch, rows; // a drag of the note of pitch in bar; rows 0 draws a note of pitch there
        int32_t tick;         // where a drawn note starts
        const std::vector<Voicing>& after;
    };
    const std::vector<Voicing> topOfFourUp = {{60, 64, 67}, {60, 64, 69}, {60, 65, 72}, {59, 62, 67}};
    const std::vector<Voicing> bottomOfSixDown = {{60, 64, 67}, {57, 64, 69}, {60, 65, 69}, {59, 62, 67}};
    const std::vector<Voicing> drawnOverFive = {{60, 64, 67}, {60, 64, 69}, {60, 65, 69}, {59, 62, 67, 71}};
    const Case cases[] = {
        {"the top tone of IV dragged up a third, to C", 2, 69, 3, 0, topOfFourUp},
        {"the lowest tone of vi dragged down a third, to A", 1, 60, -3, 0, bottomOfSixDown},
        {"a B drawn over V", 3, 71, 0, 3 * kBar + kBar / 2, drawnOverFive},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LockedLane lane(PhraseInstance::kLockNearest);
        ASSERT_EQ(lane.Shown(), kLed);
        if (c.rows != 0)
            lane.DragNote(c.bar, c.pitch, c.rows);
        else
            lane.DrawNote(c.tick, c.pitch);
        EXPECT_EQ(lane.Shown(), c.after) << "as the lane shows them";
        // The phrase keeps its pattern: every note is still a tone of its bar's chord.
        for (const PhraseNoteEvent& note : lane.phrase->definition.notes.events)
            EXPECT_NE(note.flags & PhraseNoteEvent::kChordTone, 0u) << "the note at " << note.start;
        EXPECT_EQ(lane.Played(), c.after) << "as they play";
    }
}

} // namespace phrase_editor_locked_phrase_test
