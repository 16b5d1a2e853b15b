// The labels inside notes: kind 3 names a note by its place in the harmony (a scale degree as a roman
// numeral, a chord tone by its number, another note by its name), kind 1 by its harmonic name (its degree in
// the scale); both add the sounding note after a triangle for a note that is not absolute.
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "framework/PFontManager.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"
#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

namespace phrase_editor_note_labels_test
{

using namespace editing_flags;

namespace
{
// Three notes on rows 16 pixels high: the second degree of the scale, the third of the chord (not absolute),
// and C#, which is neither.
std::unique_ptr<PhraseInstance> LabelledNotes()
{
    auto notes = MakeInstance(0, 1536, {{0, 512, 62}, {512, 512, 64}, {1024, 512, 61}});
    PhraseNoteList& list = notes->edit_notes;
    list.EventAt(0).note_class = PhraseNoteEvent::kScaleNote;
    list.EventAt(0).label_number = 2;
    list.EventAt(1).note_class = PhraseNoteEvent::kChordNote;
    list.EventAt(1).label_number = 3;
    list.EventAt(1).class_index = 1;
    list.EventAt(1).flags = PhraseNoteEvent::kChordTone;
    list.EventAt(1).note_index = 1;
    list.EventAt(2).note_class = PhraseNoteEvent::kOutOfScaleNote;
    list.EventAt(2).class_index = 61;
    return notes;
}

PDrawSurface PaintLabels(int kind, PhraseInstance& notes)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    UIColorManager::Get();
    PhraseEditorElement2 element(nullptr, 0x30074393, EM_EDIT_NOTES);
    element.AddPhraseInstance(&notes);
    element.SetTickRange(0, 1536);
    element.SetNoteLabelKind(kind);
    element.SetRowHeight(16);
    element.SetNoteAreaHeight(160);
    element.ComputeNoteRange();
    element.ZoomToFitWidth(300);
    PDrawSurface surface = MakeSurface(300, 160, 0xFF000000);
    element.SetFrame(PRect{0, 0, 300, 160});
    element.Draw(&surface);
    return surface;
}
} // namespace

TEST(PhraseEditorNoteLabels, DegreesChordTonesAndNamesInTheirNotes)
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    auto notes = LabelledNotes();
    EXPECT_TRUE(MatchesGolden(PaintLabels(3, *notes), "phrase_editor_note_labels_kind3"));
    EXPECT_TRUE(MatchesGolden(PaintLabels(1, *notes), "phrase_editor_note_labels_kind1"));

    // Without the chord degrees a chord tone shows its number among the chord's notes; without the sounding
    // note the triangle goes too.
    editor.Preferences().use_chord_degree_for_labels = 0;
    editor.Preferences().display_absolute_note_in_labels = 0;
    EXPECT_TRUE(MatchesGolden(PaintLabels(3, *notes), "phrase_editor_note_labels_kind3_plain"));
}
// "Display octave offset in note labels": a note set an octave away from the harmony it follows says so in
// its label ("+1 Oct"), in both harmonic kinds; a note with no octave offset keeps its label, and with the
// option off (the default) nothing changes.
TEST(PhraseEditorNoteLabels, TheOctaveOffsetShowsOnlyOnNotesMovedByOctavesAndOnlyWhenAskedFor)
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    auto plain = LabelledNotes();
    auto moved = LabelledNotes();
    moved->edit_notes.EventAt(1).oct = 1;
    // The note's column of the picture (the second of three notes of equal length).
    auto column = [](const PDrawSurface& surface, int32_t index)
    {
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < surface.Height(); ++y)
            for (int32_t x = index * 100; x < index * 100 + 100; ++x)
                pixels.push_back(surface.PixelAt(x, y));
        return pixels;
    };
    for (int kind : {1, 3})
    {
        SCOPED_TRACE(kind);
        editor.Preferences().display_octave_offset_in_labels = 0;
        const PDrawSurface off = PaintLabels(kind, *moved);
        EXPECT_EQ(column(off, 1), column(PaintLabels(kind, *plain), 1)) << "off: no octave in the label";
        editor.Preferences().display_octave_offset_in_labels = 1;
        const PDrawSurface on = PaintLabels(kind, *moved);
        EXPECT_NE(column(on, 1), column(off, 1)) << "on: the moved note's label changes";
        for (int32_t index : {0, 2})
            EXPECT_EQ(column(on, index), column(off, index)) << "notes with no octave offset keep theirs";
        EXPECT_EQ(column(PaintLabels(kind, *plain), 1), column(off, 1)) << "no offset, no suffix";
    }
}
} // namespace phrase_editor_note_labels_test
