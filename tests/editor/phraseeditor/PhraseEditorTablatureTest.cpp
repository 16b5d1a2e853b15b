// The guitar tablature of a guitar track on the standard tuning (40 45 50 55 59 64): its picture, the strings
// under the pointer, the wheel's semitone steps that keep notes playable, and dragging notes between strings.
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "framework/PFontManager.h"
#include "model/song/GuitarPositionWord.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace phrase_editor_tablature_test
{

using namespace editing_flags;

namespace
{
struct TabNoteSpec
{
    int start;
    int length;
    int string;
    int fret;
};

// A guitar track's lane of 320 × 140 pixels over two bars: a quarter every 64 pixels from x 0, the six string
// lines 20 pixels apart.
struct TablatureLane
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    TestWindow window;
    Song song;
    Track* track = nullptr;
    PhraseEditorElement2 element;

    explicit TablatureLane(EditingMode2 mode) : element(nullptr, 0, mode)
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get();
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        slot->length = 2048;
        slot->chord.SetTriad(0, false);
        line->AddChild(slot);
        song.SetStructureChanged(false);
        song.UpdateStructure();
        track = new Track(Track::kTypeGuitarTab, 0, nullptr, &song, false);
        song.AddTrack(track);
        element.window = &window;
        element.SetFrame(PRect{0, 0, 320, 140});
        element.SetTickRange(0, 2048);
        element.SetHorizontalZoom(64);
        element.SetSnap(64);
        element.AddTrack(track);
        element.UpdateTabLaneMetrics();
    }

    // A phrase of tablature notes; each sounds at its string's open pitch plus its fret, and a string of -1
    // has no position.
    PhraseInstance* Add(int start, int length, const std::vector<TabNoteSpec>& notes)
    {
        std::vector<NoteSpec> pitches;
        const guitar_tuning standard;
        for (const TabNoteSpec& spec : notes)
            pitches.push_back(
                {spec.start, spec.length, spec.string >= 0 ? standard.notes[spec.string] + spec.fret : 60});
        PhraseInstance* phrase = MakeInstance(start, length, pitches).release();
        for (PhraseNoteList* list : {&phrase->definition.notes, &phrase->edit_notes, &phrase->rendered_notes})
            for (size_t i = 0; i < notes.size(); ++i)
            {
                guitar_position position;
                position.string = static_cast<int8_t>(notes[i].string);
                position.fret = static_cast<int8_t>(notes[i].fret);
                guitar_word::Set(list->EventAt(static_cast<int>(i)),
                                 notes[i].string < 0 ? guitar_word::kNone : guitar_word::Pack(position));
            }
        phrase->track = track;
        phrase->id = song.nextPhraseId++;
        phrase->definition.name = "Riff";
        track->phrases.AddItem(phrase);
        return phrase;
    }

    // The point on the note's circle.
    PPoint OnNote(int tick, int string) const
    {
        return PPoint{element.XForTick(tick), element.StringLineY(string)};
    }
};

int TabString(const PhraseNoteEvent& note)
{
    return guitar_word::String(guitar_word::Get(note));
}
int TabFret(const PhraseNoteEvent& note)
{
    return guitar_word::Fret(guitar_word::Get(note));
}
} // namespace

// Fret 12 centred in its circle, a note of 16 ticks still with its circle and a bar past its left edge, a
// selected note, and a note without a string that is not drawn.
TEST(PhraseEditorTablature, ThePictureOfAPhraseOnTheStrings)
{
    TablatureLane lane(EM_TAB_DISPLAY);
    lane.element.SetHorizontalZoom(32); // the whole phrase in the picture
    PhraseInstance* phrase =
        lane.Add(256, 1536,
                 {{0, 256, 2, 12}, {256, 16, 0, 3}, {512, 512, 4, 0}, {1024, 256, -1, 0}, {1280, 256, 5, 7}});
    phrase->rendered_notes.EventAt(2).flags |= PhraseNoteEvent::kSelected;
    PDrawSurface surface = MakeSurface(320, 140, 0xFF000000);
    lane.element.Draw(&surface);
    EXPECT_TRUE(MatchesGolden(surface, "phrase_editor_tablature"));

    // The note without a position cannot be hit either; strings lie within half a spacing of their line.
    const PPoint none = lane.OnNote(256 + 1024 + 32, 3);
    EXPECT_EQ(lane.element.StringAtY(lane.element.StringLineY(3) + 9, false), 3);
    EXPECT_EQ(lane.element.StringAtY(lane.element.StringLineY(3) + 10.5f, false), 2);
    EXPECT_EQ(lane.element.StringAtY(lane.element.StringLineY(5) - 10.5f, false), -1) << "above the lines";
    EXPECT_EQ(lane.element.StringAtY(0, true), 5);
    EXPECT_EQ(lane.element.StringAtY(139, true), 0);
    PhraseInstance* hit = nullptr;
    int index = -1;
    EXPECT_FALSE(lane.element.HitTabNote(none, &hit, &index));
}

// The wheel moves each selected note a semitone on its string, onto the neighbouring string past the fret
// range, and leaves a note at the end string as it is.
TEST(PhraseEditorTablature, TheWheelStepsASemitoneAndKeepsEachNotePlayable)
{
    const struct
    {
        int string, fret;
        float delta;
        int afterString, afterFret, afterPitch;
    } rows[] = {
        {0, 0, -1, 0, 0, 40},  // the lowest string cannot go lower
        {1, 0, -1, 0, 4, 44},  // A string open, down: the low E string at fret 4
        {0, 5, 1, 0, 6, 46},   // on its string
        {4, 23, 1, 5, 19, 83}, // past the last fret: the next string up
        {5, 23, 1, 5, 23, 87}, // the top string keeps it
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.string << "/" << row.fret << " " << row.delta);
        TablatureLane lane(EM_TAB_EDIT);
        lane.track->tabEditable = 1;
        PhraseInstance* phrase = lane.Add(0, 1024, {{0, 256, row.string, row.fret}, {512, 256, 3, 2}});
        PhraseNoteEvent& note = phrase->edit_notes.EventAt(0);
        note.flags |= PhraseNoteEvent::kSelected;
        EXPECT_TRUE(lane.element.GuitarTab_WheelTranspose(lane.OnNote(0, row.string), row.delta));
        EXPECT_EQ(TabString(note), row.afterString);
        EXPECT_EQ(TabFret(note), row.afterFret);
        EXPECT_EQ(note.note_rendered, row.afterPitch);
        EXPECT_EQ(TabFret(phrase->edit_notes.EventAt(1)), 2) << "an unselected note stays";
    }

    TablatureLane lane(EM_TAB_EDIT);
    lane.track->tabEditable = 1;
    PhraseInstance* phrase = lane.Add(0, 1024, {{0, 256, 2, 3}});
    EXPECT_TRUE(lane.element.GuitarTab_WheelTranspose(lane.OnNote(0, 2), 1)) << "over a note: used";
    EXPECT_EQ(TabFret(phrase->edit_notes.EventAt(0)), 3) << "with nothing selected nothing moves";
    phrase->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kSelected;
    EXPECT_FALSE(lane.element.GuitarTab_WheelTranspose(PPoint{300, lane.element.StringLineY(2)}, 1));
    EXPECT_EQ(TabFret(phrase->edit_notes.EventAt(0)), 3) << "over empty space nothing moves";
}

// Dragging a note a string up keeps its pitch: fret 5 on the low E string (A) becomes the open A string; a
// note that cannot sound on its new string stays where it was while the others move.
TEST(PhraseEditorTablature, DraggingNotesBetweenStringsKeepsTheirPitch)
{
    TablatureLane lane(EM_TAB_EDIT);
    lane.track->tabEditable = 1;
    PhraseInstance* phrase = lane.Add(0, 1024, {{0, 256, 0, 5}, {256, 256, 3, 1}});
    for (PhraseNoteEvent& note : phrase->edit_notes.events)
        note.flags |= PhraseNoteEvent::kSelected;
    const PPoint press = lane.OnNote(0, 0);
    lane.window.trackPoints = {PPoint{press.x, lane.element.StringLineY(1)}};
    int moves = 0;
    lane.element.callbacks.notification = [&](int code) { moves += code == 1 ? 1 : 0; };
    lane.element.MouseDown(press, 1, 1, 0);
    const PhraseNoteEvent& low = phrase->edit_notes.EventAt(0);
    const PhraseNoteEvent& high = phrase->edit_notes.EventAt(1);
    EXPECT_EQ(TabString(low), 1);
    EXPECT_EQ(TabFret(low), 0);
    EXPECT_NE(low.flags & guitar_word::kFingeringLocked, 0u) << "the user chose the position";
    // G (56) on the B string (59) would need fret -3: it stays.
    EXPECT_EQ(TabString(high), 3);
    EXPECT_EQ(TabFret(high), 1);
    EXPECT_EQ(low.start, 0) << "no sideways move";
    EXPECT_EQ(moves, 1);

    // Sideways only: the strings stay.
    lane.window.trackPoints = {PPoint{press.x + 64, lane.element.StringLineY(1) + 3}};
    lane.element.MouseDown(lane.OnNote(0, 1), 1, 1, 0);
    EXPECT_EQ(TabString(phrase->edit_notes.EventAt(0)), 1);
    EXPECT_EQ(phrase->start + phrase->edit_notes.EventAt(0).start, 256) << "a quarter later";
}
// The band over the tablature picks notes by their strings, whichever way it is dragged; a note whose span
// only touches the band's first tick counts.
TEST(PhraseEditorTablature, TheBandSelectsNotesByTheirStrings)
{
    TablatureLane lane(EM_TAB_EDIT);
    lane.track->tabEditable = 1;
    PhraseInstance* phrase =
        lane.Add(0, 1024, {{0, 256, 0, 3}, {0, 256, 1, 3}, {256, 256, 2, 3}, {0, 256, 3, 3}});
    const float x1 = lane.element.XForTick(256), x2 = lane.element.XForTick(512);
    const float top = lane.element.StringLineY(2) - 2, bottom = lane.element.StringLineY(1) + 2;
    for (const auto& [from, to] : {std::pair{top, bottom}, std::pair{bottom, top}})
    {
        PhraseEditorElement2::RubberBox_SelectNotes(&lane.element, 0, x1, from, x2, to);
        std::vector<int> selected;
        for (const PhraseNoteEvent& note : phrase->edit_notes.events)
            selected.push_back((note.flags & PhraseNoteEvent::kSelected) != 0 ? 1 : 0);
        EXPECT_EQ(selected, (std::vector<int>{0, 1, 1, 0})) << "strings 1 and 2 only";
    }
}
// A Ctrl press between notes writes one on the string under the pointer, at the fret the string played last
// before it; a plain press there only lets go of the selection.
TEST(PhraseEditorTablature, ACtrlPressWritesANoteOnTheStringUnderThePointer)
{
    TablatureLane lane(EM_TAB_EDIT);
    lane.track->tabEditable = 1;
    PhraseInstance* phrase = lane.Add(0, 1024, {{0, 256, 2, 7}});
    phrase->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kSelected;
    const PPoint empty{lane.element.XForTick(512) + 2, lane.element.StringLineY(2) + 3};
    lane.element.MouseDown(empty, 1, 1, 0);
    EXPECT_EQ(phrase->edit_notes.CountEvents(), 1);
    EXPECT_EQ(phrase->edit_notes.EventAt(0).flags & PhraseNoteEvent::kSelected, 0u);

    // A click on the note makes its phrase the one being edited.
    lane.element.MouseDown(lane.OnNote(0, 2), 1, 1, 0);
    std::vector<int> codes;
    lane.element.callbacks.notification = [&](int code) { codes.push_back(code); };
    lane.element.MouseDown(empty, 1, 1, key_modifier::kControl);
    ASSERT_EQ(lane.track->phrases.CountItems(), 1) << "no new phrase";
    ASSERT_EQ(phrase->edit_notes.CountEvents(), 2);
    const PhraseNoteEvent& written = phrase->edit_notes.EventAt(1);
    EXPECT_EQ(phrase->start + written.start, 512);
    EXPECT_EQ(TabString(written), 2);
    EXPECT_EQ(TabFret(written), 7);
    EXPECT_EQ(written.note_rendered, 50 + 7);
    EXPECT_EQ(codes, (std::vector<int>{0}));
}
// What the wheel and the string drag let the user hear: the moved notes at their new pitch, each from its
// place after the earliest, on their track; a drag that keeps every note's pitch plays it once when its
// string changes; nothing with previews off or without the tablature bit, nor for a sideways drag.
TEST(PhraseEditorTablature, TheWheelAndTheStringDragPlayTheMovedNotes)
{
    struct audition_case
    {
        const char* what;
        int32_t enable;
        int32_t mask;
        bool drag;
        float dragToString;
        std::vector<std::string> heard;
    };
    const audition_case cases[] = {
        {"a wheel step up", 1, 0x100, false, 0, {"0:46", "256:52"}},
        {"previews off", 0, 0x100, false, 0, {}},
        {"without the tablature bit", 1, 0xFF & ~0x100, false, 0, {}},
        {"a string up keeps the pitch", 1, 0x108, true, 1, {"0:45", "256:51"}},
        {"sideways only", 1, 0x108, true, 0, {}},
    };
    for (const audition_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TablatureLane lane(EM_TAB_EDIT);
        lane.track->tabEditable = 1;
        lane.editor.Options().enablePreview = c.enable;
        lane.editor.Options().notePreview = c.mask;
        PhraseInstance* phrase = lane.Add(0, 1024, {{0, 256, 0, 5}, {256, 256, 1, 6}});
        for (PhraseNoteEvent& note : phrase->edit_notes.events)
            note.flags |= PhraseNoteEvent::kSelected;
        std::vector<std::string> heard;
        bool everOnTracks = true;
        lane.element.auditionOutput = [&](const std::vector<PhraseEditorAuditionNote>& notes, bool onTracks)
        {
            everOnTracks = everOnTracks && onTracks;
            for (const PhraseEditorAuditionNote& note : notes)
            {
                heard.push_back(std::to_string(note.offset) + ":" + std::to_string(note.pitch));
                EXPECT_EQ(note.track, lane.track);
            }
        };
        if (c.drag)
        {
            const PPoint press = lane.OnNote(0, 0);
            const float y = lane.element.StringLineY(static_cast<int>(c.dragToString));
            lane.window.trackPoints = {PPoint{press.x + (c.dragToString == 0 ? 64.0f : 0.0f), y}};
            lane.element.MouseDown(press, 1, 1, 0);
        }
        else
        {
            EXPECT_TRUE(lane.element.GuitarTab_WheelTranspose(lane.OnNote(0, 0), 1));
        }
        EXPECT_EQ(heard, c.heard);
        EXPECT_TRUE(everOnTracks) << "the lane plays through the track's instrument";
    }
}

// Where two tablature phrases overlap, a press is taken by the phrase with a note nearest the pointer, not by
// whichever box comes first.
TEST(PhraseEditorTablature, OverlappingPhrasesArePickedByTheirNearestNotes)
{
    TablatureLane lane(EM_TAB_DISPLAY);
    PhraseInstance* low = lane.Add(0, 1024, {{0, 256, 0, 3}});
    PhraseInstance* high = lane.Add(256, 1024, {{512, 256, 5, 3}});
    const struct
    {
        const char* what;
        PPoint point;
        PhraseInstance* found;
    } rows[] = {
        {"on the low phrase's note", lane.OnNote(0, 0), low},
        {"on the high phrase's note", lane.OnNote(768, 5), high},
        {"beside the high note, where both boxes are", lane.OnNote(900, 5), high},
        {"beside the low note, where both boxes are",
         PPoint{lane.element.XForTick(600), lane.element.StringLineY(0)}, low},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        PhraseInstance* found = nullptr;
        ASSERT_TRUE(lane.element.FindTabPhraseAt(row.point, &found));
        EXPECT_EQ(found, row.found);
    }
}

} // namespace phrase_editor_tablature_test
