// The note tools of the phrase editor page: the drags' values and texts, the mirrors, the wheel steps, the
// double clicks and the automatic selection, each one undo step of the page and none touching a locked note.
#include "editor/phraseeditor/page/PhraseEditorPageTools.h"

#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "model/phrase/PitchResolution.h"
#include "tests/editor/phraseeditor/page/PhraseEditorPageFixture.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <string>

using namespace phrase_editor_page_test;
using namespace phrase_note_tools;

namespace
{
struct NoteToolsHarmony
{
    NoteToolsHarmony()
    {
        scale.SetMajor();
        chord.SetTriad(0, false);
        chord.octave = 5;
        // The tools take the chord voiced, as the page hands it over.
        chord.CalculateNotes(&scale);
    }
    Scale scale;
    BasicChord chord;
};

PhraseNoteList NoteToolsList(const std::vector<PhraseNoteEvent>& notes, int32_t length = 1024)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const PhraseNoteEvent& note : notes)
        list.AddEventCopy(note);
    list.SortEvents();
    return list;
}

PhraseNoteEvent Selected(PhraseNoteEvent note)
{
    note.flags |= PhraseNoteEvent::kSelected;
    return note;
}

PhraseNoteEvent Locked(PhraseNoteEvent note)
{
    note.flags |= kLockedNote;
    return note;
}

std::vector<int32_t> NoteToolsPitches(const PhraseNoteList& list, const NoteToolsHarmony& harmony)
{
    std::vector<int32_t> pitches;
    for (const PhraseNoteEvent& note : list.events)
        if (!note.IsDeleted()) pitches.push_back(PitchOf(note, harmony.chord, harmony.scale));
    return pitches;
}
} // namespace

TEST(PhraseNoteTools, DragTable)
{
    const NoteToolsHarmony harmony;
    struct Case
    {
        const char* label;
        NoteToolDrag::Tool tool;
        bool ctrl;
        float pixelsUp;
        PhraseNoteEvent note;
        std::string title;
        std::string text;
        int32_t velocity; // -1: not checked
        int32_t length;   // -1: not checked
        int32_t pitch;    // -1: not checked
    };
    using T = NoteToolDrag::Tool;
    const Case cases[] = {
        {"25 px up: two scale steps", T::Transpose, false, 25, Selected(PhrasePageNote(0, 256, 60)),
         "Diatonic transposition", "+2 scale steps", -1, -1, 64},
        {"15 px down with Ctrl: one semitone", T::Transpose, true, -15, Selected(PhrasePageNote(0, 256, 60)),
         "Chromatic transposition", "-1 semitone", -1, -1, 59},
        {"velocity set 10 px up", T::Velocity, true, 10, PhrasePageNote(0, 256, 60), "Set note velocities",
         "Velocity= 74", 74, -1, -1},
        {"velocity set 70 px down", T::Velocity, true, -70, PhrasePageNote(0, 256, 60), "Set note velocities",
         "Velocity= 8", 8, -1, -1},
        {"weak accent + 4", T::Velocity, false, 4, PhrasePageNote(0, 256, 60, PhraseNoteEvent::kWeakAccent),
         "Adjust note velocities", "Velocity: +4", 80, -1, -1},
        {"velocity never below 8", T::Velocity, false, -200, PhrasePageNote(0, 256, 60, 40),
         "Adjust note velocities", "Velocity: -127", 8, -1, -1},
        {"length 20 px up adds 64", T::Length, false, 20, PhrasePageNote(0, 128, 60), "Adjust note lengths",
         "Length: +2/32", -1, 192, -1},
        {"length set 20 px up", T::Length, true, 20, PhrasePageNote(0, 128, 60), "Set note lengths",
         "Length= 2/32", -1, 64, -1},
        {"length set far down", T::Length, true, -300, PhrasePageNote(0, 128, 60), "Set note lengths",
         "Length= -30/32", -1, 32, -1},
        {"a 40-tick note 10 px down", T::Length, false, -10, PhrasePageNote(0, 40, 60), "Adjust note lengths",
         "Length: -1/32", -1, 32, -1},
    };
    for (const Case& c : cases)
    {
        PhraseNoteList list = NoteToolsList({c.note});
        NoteToolDrag drag(c.tool, c.ctrl, list, harmony.chord, harmony.scale);
        EXPECT_EQ(drag.Title(), c.title) << c.label;
        // The value is reached through the moves in between, as a real drag does.
        PString text;
        const float step = c.pixelsUp > 0 ? 1.0f : -1.0f;
        for (float moved = step; step > 0 ? moved <= c.pixelsUp : moved >= c.pixelsUp; moved += step)
            drag.Move(moved, &text);
        EXPECT_EQ(std::string(text.View()), c.text) << c.label;
        const PhraseNoteEvent& note = list.EventAt(0);
        if (c.velocity >= 0)
        {
            EXPECT_EQ(note.level, c.velocity) << c.label;
        }
        if (c.length >= 0)
        {
            EXPECT_EQ(note.length, c.length) << c.label;
        }
        if (c.pitch >= 0)
        {
            EXPECT_EQ(PitchOf(note, harmony.chord, harmony.scale), c.pitch) << c.label;
        }
        EXPECT_FALSE(drag.Move(c.pixelsUp, &text)) << c.label << ": the same value changes nothing";
    }
}

TEST(PhraseNoteTools, TargetsAreTheSelectionOrEverythingButNeverALockedNote)
{
    const NoteToolsHarmony harmony;
    // With a selection only the selected unlocked notes change.
    PhraseNoteList list =
        NoteToolsList({Selected(PhrasePageNote(0, 128, 60, 50)), PhrasePageNote(256, 128, 62, 50),
                       Locked(Selected(PhrasePageNote(512, 128, 64, 50)))});
    NoteToolDrag setVelocity(NoteToolDrag::Tool::Velocity, true, list, harmony.chord, harmony.scale);
    EXPECT_TRUE(setVelocity.Move(36, nullptr));
    EXPECT_EQ(list.EventAt(0).level, 100);
    EXPECT_EQ(list.EventAt(1).level, 50);
    EXPECT_EQ(list.EventAt(2).level, 50) << "locked";
    // Without one every unlocked note does.
    list = NoteToolsList({PhrasePageNote(0, 128, 60, 50), Locked(PhrasePageNote(512, 128, 64, 50))});
    Transpose(list, 1, true, harmony.chord, harmony.scale);
    EXPECT_EQ(NoteToolsPitches(list, harmony), (std::vector<int32_t>{61, 64}));
    AddLength(list, 64);
    EXPECT_EQ(list.EventAt(0).length, 192);
    EXPECT_EQ(list.EventAt(1).length, 128) << "locked";
}

TEST(PhraseNoteTools, MirrorHorizontallyInsideTheSelectionOrThePhrase)
{
    // A selection from 256 to 768: a note at 256 of 128 ticks ends where the selection ends.
    PhraseNoteList list = NoteToolsList({Selected(PhrasePageNote(256, 128, 60)),
                                         Selected(PhrasePageNote(512, 256, 62)), PhrasePageNote(0, 64, 70)});
    MirrorHorizontally(list, 1024);
    std::vector<std::pair<int32_t, int32_t>> placed;
    for (const PhraseNoteEvent& note : list.events)
        placed.emplace_back(note.start, note.note_index);
    EXPECT_EQ(placed, (std::vector<std::pair<int32_t, int32_t>>{{0, 70}, {256, 62}, {640, 60}}));
    // Without a selection the whole phrase turns round.
    list = NoteToolsList({PhrasePageNote(0, 256, 60), PhrasePageNote(256, 128, 62)});
    MirrorHorizontally(list, 1024);
    EXPECT_EQ(list.EventAt(0).start, 640);
    EXPECT_EQ(list.EventAt(1).start, 768);
}

TEST(PhraseNoteTools, MirrorVerticallyIsDiatonicOnAClickAndChromaticWithCtrl)
{
    const NoteToolsHarmony harmony;
    // Scale-degree notes C4 E4 G4: the diatonic inversion keeps them in the scale, the chromatic one mirrors
    // the semitones (E becomes E flat).
    const auto degrees = [&harmony]
    {
        std::vector<PhraseNoteEvent> notes;
        int32_t start = 0;
        for (int32_t pitch : {60, 64, 67})
        {
            PhraseNoteEvent note = PhrasePageNote(start, 128, pitch);
            Redescribe(note, pitch_encoding::kScaleRelative, pitch, harmony.chord, harmony.scale);
            notes.push_back(note);
            start += 256;
        }
        return NoteToolsList(notes);
    };
    PhraseNoteList diatonic = degrees();
    ASSERT_EQ(NoteToolsPitches(diatonic, harmony), (std::vector<int32_t>{60, 64, 67}));
    MirrorVertically(diatonic, false, harmony.chord, harmony.scale);
    EXPECT_EQ(NoteToolsPitches(diatonic, harmony), (std::vector<int32_t>{67, 64, 60}));
    PhraseNoteList chromatic = degrees();
    MirrorVertically(chromatic, true, harmony.chord, harmony.scale);
    EXPECT_EQ(NoteToolsPitches(chromatic, harmony), (std::vector<int32_t>{67, 63, 60}));
    for (const PhraseNoteEvent& note : chromatic.events)
        EXPECT_EQ(EncodingOf(note), pitch_encoding::kScaleRelative) << "each note keeps its kind";

    // One selected note: nothing to turn round.
    PhraseNoteList single =
        NoteToolsList({Selected(PhrasePageNote(0, 128, 60)), PhrasePageNote(256, 128, 72)});
    MirrorVertically(single, false, harmony.chord, harmony.scale);
    EXPECT_EQ(NoteToolsPitches(single, harmony), (std::vector<int32_t>{60, 72}));
}

TEST(PhraseNoteTools, DoubleClickLengthsAndAutoSelection)
{
    // The longest lengths without overlap: up to the next note of the same pitch, the last to the end.
    PhraseNoteList list =
        NoteToolsList({PhrasePageNote(0, 64, 60), PhrasePageNote(256, 64, 60), PhrasePageNote(512, 64, 62)});
    MaximiseLengths(list);
    EXPECT_EQ(list.EventAt(0).length, 256);
    EXPECT_EQ(list.EventAt(1).length, 768);
    EXPECT_EQ(list.EventAt(2).length, 512);

    // Same pitch (bit 4): one C4 selects every C4.
    list = NoteToolsList({Selected(PhrasePageNote(0, 64, 60)), PhrasePageNote(256, 64, 60),
                          PhrasePageNote(260, 64, 62), PhrasePageNote(900, 64, 64)});
    EXPECT_TRUE(ExtendSelection(list, 4));
    std::vector<bool> selected;
    for (const PhraseNoteEvent& note : list.events)
        selected.push_back((note.flags & PhraseNoteEvent::kSelected) != 0);
    EXPECT_EQ(selected, (std::vector<bool>{true, true, false, false}));
    // Same start (bit 1) within 16 ticks from the second C4.
    EXPECT_TRUE(ExtendSelection(list, 1));
    EXPECT_TRUE((list.EventAt(2).flags & PhraseNoteEvent::kSelected) != 0);
    EXPECT_FALSE((list.EventAt(3).flags & PhraseNoteEvent::kSelected) != 0);
    EXPECT_FALSE(ExtendSelection(list, 0));
}

namespace
{
class PhrasePageTools : public PhraseEditorPageFixture
{
};
} // namespace

TEST_F(PhrasePageTools, EveryToolIsOneUndoStep)
{
    PutNotes(
        {PhrasePageNote(0, 128, 60, 64), PhrasePageNote(256, 128, 64, 64), PhrasePageNote(512, 128, 67, 64)});
    struct Step
    {
        const char* label;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"Mirror H", [this] { page->MirrorSelectionHorizontally(); }},
        {"Mirror V", [this] { page->MirrorSelectionVertically(false); }},
        {"Mirror V Ctrl", [this] { page->MirrorSelectionVertically(true); }},
        {"transpose wheel", [this] { page->WheelTranspose(1, false); }},
        {"velocity wheel", [this] { page->WheelVelocity(-1); }},
        {"length wheel", [this] { page->WheelLength(1); }},
        {"velocity double click", [this] { page->SetTargetVelocitiesTo100(); }},
        {"length double click", [this] { page->SetTargetLengthsToMaximum(); }},
        {"note mapping", [this] { page->ChangeNoteMapping(0); }},
    };
    for (const Step& step : steps)
    {
        const int before = editor.PhraseHistory().Count();
        step.run();
        EXPECT_EQ(editor.PhraseHistory().Count(), before + 1) << step.label;
    }
    // The wheel steps: 8 velocity, 32 ticks.
    page->SetTargetVelocitiesTo100();
    page->WheelVelocity(1);
    EXPECT_EQ(Notes().EventAt(0).level, 108);
    const int32_t length = Notes().EventAt(0).length;
    page->WheelLength(-1);
    EXPECT_EQ(Notes().EventAt(0).length, std::max(32, length - 32));
    // Undo takes the last step back.
    page->PhraseEditorUndo();
    EXPECT_EQ(Notes().EventAt(0).length, length);
}

TEST_F(PhrasePageTools, TheSelectionMenuAndAutoSelectWorkOnThePianoRoll)
{
    PutNotes({PhrasePageNote(0, 256, 60), PhrasePageNote(256, 128, 62), PhrasePageNote(512, 256, 64)});
    page->SelectNotesByMenuCode(FourCC("=1/4"));
    std::vector<bool> selected;
    for (const PhraseNoteEvent& note : Notes().events)
        selected.push_back((note.flags & PhraseNoteEvent::kSelected) != 0);
    EXPECT_EQ(selected, (std::vector<bool>{true, false, true}));
    page->SelectNotesByMenuCode(FourCC("NonC"));
    selected.clear();
    for (const PhraseNoteEvent& note : Notes().events)
        selected.push_back((note.flags & PhraseNoteEvent::kSelected) != 0);
    EXPECT_EQ(selected, (std::vector<bool>{false, true, false})) << "D is not in C major's triad";
}
