/*
 * Checks the pixel rectangles that PhraseEditorElement2 works out for phrases, notes and header
 * buttons, without drawing anything. Each test sets up an element with known zoom and rows, then
 * compares its rectangles with numbers worked out by hand. The phrases are passed straight to the
 * rectangle methods and needn't be added to the element. Button positions are derived from the
 * phrase box, so a change to the box moves them as well.
 */
#include "PhraseEditorFixture.h"

#include "framework/PFontManager.h"
#include "model/controller/PhraseController.h"

#include <gtest/gtest.h>

namespace phrase_editor_geometry_test
{

using namespace editing_flags;

namespace
{
// A 600 × 200 element at the origin, a quarter every 64 pixels from tick 0, rows of 10 pixels from pitch 48.
std::unique_ptr<PhraseEditorElement2> MakeGeometryElement(EditingFlags2 flags, EditingMode2 mode)
{
    // With 256 ticks to a quarter, x is tick / 4. A pitch p spans y from 200 - (p - 47) * 10 to
    // 200 - (p - 48) * 10, so pitch 60 lies between 70 and 80. Most expected values below follow
    // from these two formulas.
    auto element = std::make_unique<PhraseEditorElement2>(nullptr, flags, mode);
    element->SetFrame(PRect{0, 0, 600, 200});
    element->SetTickRange(0, 4096);
    element->SetHorizontalZoom(64);
    element->bottomVisiblePitch = 48;
    element->rowHeight = 10;
    element->iconSize = 14;
    return element;
}

// Gathers the four float results of GetNoteRect so that one EXPECT_EQ can compare them together.
struct Rect4
{
    float left, top, right, bottom;
    bool operator==(const Rect4&) const = default;
};

Rect4 NoteRect(const PhraseEditorElement2& element, PhraseInstance* instance, const PhraseNoteEvent& note)
{
    Rect4 r{};
    element.GetNoteRect(instance, note, &r.left, &r.top, &r.right, &r.bottom);
    return r;
}

// Has to be in the same namespace as Rect4, where GoogleTest finds it by argument-dependent lookup
// and prints readable numbers when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Rect4& r)
{
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
} // namespace

TEST(PhraseEditorGeometry, PhraseBoxesSpanTheirNotesRowsAndLength)
{
    auto element = MakeGeometryElement(0, EM_EDIT_NOTES);
    auto instance = MakeInstance(256, 1024, {{0, 256, 60}, {256, 256, 64}});
    PRect box = element->GetPhraseBox(instance.get());
    EXPECT_EQ(box.left, 64);
    EXPECT_EQ(box.right, 64 + 256);
    // Pitch 64 gives the top, 200 - 17 * 10 = 30. The bottom is one pixel less than the lower edge
    // of row 60, so it is 79 and not 80.
    EXPECT_EQ(box.top, 200 - 170);        // above row 64
    EXPECT_EQ(box.bottom, 200 - 120 - 1); // below row 60

    // An empty list shows 60 to 71.
    auto empty = MakeInstance(0, 1024, {});
    box = element->GetPhraseBox(empty.get());
    EXPECT_EQ(box.top, 200 - 240);
    EXPECT_EQ(box.bottom, 200 - 120 - 1);

    // Silent notes give no extent: the box is upside down and nothing is drawn for it.
    auto silent = MakeInstance(0, 1024, {{0, 256, 60}});
    // Just the note changes here; the extents stored by MakeInstance still say 60. The inverted
    // box therefore shows that in note mode the rows are measured from the notes themselves.
    silent->edit_notes.EventAt(0).note_rendered = PhraseNoteEvent::kSilentPitch;
    box = element->GetPhraseBox(silent.get());
    EXPECT_GT(box.top, box.bottom);

    EXPECT_EQ(element->GetPhraseBox(nullptr), (PRect{0, 0, 0, 0}));
}

TEST(PhraseEditorGeometry, BoxesCountTheMarginTwiceAndStartAtANegativeOffset)
{
    auto element = MakeGeometryElement(EF_MARGIN | EF_KEYBOARD | EF_LEFT_INSET, EM_DISPLAY);
    element->keyboardWidth = 40;
    auto instance = MakeInstance(512, 1024, {{0, 128, 60}});
    float left, top, right, bottom;
    element->GetNoteRect(instance.get(), instance->rendered_notes.EventAt(0), &left, &top, &right, &bottom);
    const PRect box = element->GetPhraseBox(instance.get());
    // One pixel of margin, 40 of keyboard, 6 of inset and 512 / 4 = 128 for the phrase start make
    // 175. The box adds the margin a second time and starts at 176.
    EXPECT_EQ(left, 1 + 40 + 6 + 128);
    EXPECT_EQ(box.left, left + 1);
    EXPECT_EQ(box.right - box.left, 256); // the linked length in display mode

    // Notes that start before the phrase move its box, not the notes.
    instance->first_note_start = -128;
    const PRect early = element->GetPhraseBox(instance.get());
    // 128 ticks are 32 pixels, so the box now starts at 144 while the note stays at 175.
    EXPECT_EQ(early.left, box.left - 32);
    float movedLeft, unused;
    element->GetNoteRect(instance.get(), instance->rendered_notes.EventAt(0), &movedLeft, &unused, &unused,
                         &unused);
    EXPECT_EQ(movedLeft, left);
}

TEST(PhraseEditorGeometry, SpecialPhrasesHaveFixedBands)
{
    auto element = MakeGeometryElement(0, EM_DISPLAY);
    // A rest generator covers the rows 58 to 62 whatever its notes.
    auto rest = MakeInstance(0, 1024, {{0, 256, 90}});
    rest->definition.note_generator = std::make_unique<PhraseController>();
    rest->definition.note_generator->flags = PhraseControllerFlags::kRestGenerator;
    PRect box = element->GetPhraseBox(rest.get());
    // Row 62 has its top at 50 and row 58 its lower edge at 100, less one pixel. The note at pitch
    // 90 has no influence.
    EXPECT_EQ(box.top, 200 - 150);
    EXPECT_EQ(box.bottom, 200 - 100 - 1);

    // Block display and rows of a pixel fill the lane.
    auto plain = MakeInstance(0, 1024, {{0, 256, 60}});
    element->blockDisplay = 1;
    box = element->GetPhraseBox(plain.get());
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.bottom, 199);
    element->blockDisplay = 0;
    element->rowHeight = 1;
    // By the row formula a one-pixel row 60 would have its top at 200 - 13 = 187; the expected 0
    // shows that the lane height is used instead.
    EXPECT_EQ(element->GetPhraseBox(plain.get()).top, 0);
}

TEST(PhraseEditorGeometry, NoteRectanglesOfEachDisplay)
{
    auto instance = MakeInstance(256, 1024, {{0, 256, 60}, {128, 0, 50}});
    const PhraseNoteEvent& quarter = instance->rendered_notes.EventAt(0);
    const PhraseNoteEvent& zero = instance->rendered_notes.EventAt(1);

    auto plain = MakeGeometryElement(0, EM_DISPLAY);
    EXPECT_EQ(NoteRect(*plain, instance.get(), quarter), (Rect4{64, 70, 128, 80}));
    // The note starts at tick 256 + 128 = 384, x 96. Its length of 0 would give an empty
    // rectangle, hence the minimum width of one pixel.
    EXPECT_EQ(NoteRect(*plain, instance.get(), zero), (Rect4{96, 170, 97, 180})); // one pixel wide

    auto drums = MakeGeometryElement(EF_DRUMS, EM_DISPLAY);
    // The drum display ignores the quarter's 64 pixels of length and makes the note 5 pixels wide.
    EXPECT_EQ(NoteRect(*drums, instance.get(), quarter), (Rect4{64, 70, 69, 80}));

    // The compact size depends on the font scale, so it is computed here rather than written as a
    // number. The cast drops the fraction before the halving below.
    const int band = static_cast<int>(PFontManager::ScaleSize(1.0f) * 1.3f);
    auto compact = MakeGeometryElement(EF_COMPACT, EM_DISPLAY);
    const Rect4 a = NoteRect(*compact, instance.get(), quarter);
    const Rect4 b = NoteRect(*compact, instance.get(), zero);
    // Notes of 256 and 0 ticks get the same width, so length has no effect unless
    // EF_COMPACT_KEEPS_LENGTHS is set as well.
    EXPECT_EQ(a.right - a.left, band >> 1);
    EXPECT_EQ(b.right - b.left, band >> 1);
    EXPECT_EQ(a.top, 0);
    EXPECT_EQ(a.bottom, band - 2);
    auto keeping = MakeGeometryElement(EF_COMPACT | EF_COMPACT_KEEPS_LENGTHS, EM_DISPLAY);
    EXPECT_EQ(NoteRect(*keeping, instance.get(), quarter).right, 128);
}

TEST(PhraseEditorGeometry, OverlapLayersSliceOrStaggerTheRow)
{
    auto instance = MakeInstance(0, 1024, {{0, 256, 60}});
    PhraseNoteEvent& note = instance->rendered_notes.EventAt(0);
    // Each mark packs two numbers, the count in the high four bits and the layer in the low four.
    // They are written by hand because no layer computation runs in this test.
    note.editor_marks[0] = static_cast<int8_t>(0x21); // layer 1 of 2
    note.editor_marks[1] = static_cast<int8_t>(0x32); // layer 2 of 3
    auto element = MakeGeometryElement(0, EM_DISPLAY);
    element->rowHeight = 20;
    element->bottomVisiblePitch = 55; // row 60 spans 80 .. 100

    element->SetOverlapStyle(1);
    // Style 1 gives the note a slice of its own: one slice of 7 below the row's top at 80, so 87
    // to 94.
    EXPECT_EQ(NoteRect(*element, instance.get(), note), (Rect4{0, 87, 64, 94})); // slices of 7
    element->SetOverlapStyle(2);
    // Style 2 lowers the top and keeps the bottom at 100, so stacked notes still overlap: 80 + 1 *
    // 5 = 85.
    EXPECT_EQ(NoteRect(*element, instance.get(), note), (Rect4{0, 85, 64, 100})); // steps of 5
    element->flags |= EF_ALT_SUBROW;
    // The top is now 80 + 2 * 3 = 86, which fits the second mark with its layer 2 rather than the
    // first.
    EXPECT_EQ(NoteRect(*element, instance.get(), note), (Rect4{0, 86, 64, 100})); // steps of 3
}

TEST(PhraseEditorGeometry, HeaderButtonsSitAboveTheBoxOrInsideItInBlockDisplay)
{
    auto instance = MakeInstance(0, 1024, {{0, 256, 60}});
    auto element = MakeGeometryElement(0, EM_LANE_EDIT);
    const PRect box = element->GetPhraseBox(instance.get());
    // The buttons are squares of iconSize, 14 pixels, resting on the box's top edge and following
    // each other from its left: magnet at 0, toggle at 14, mute at 28.
    EXPECT_EQ(element->GetMagnetButtonRect(instance.get()),
              (PRect{box.left, box.top - 14, box.left + 14, box.top}));
    EXPECT_EQ(element->GetToggleButtonRect(instance.get()).left, box.left + 14);
    EXPECT_EQ(element->GetMuteButtonRect(instance.get()).left, box.left + 28);

    auto drums = MakeGeometryElement(EF_DRUMS, EM_LANE_EDIT);
    // In the drum display the three buttons share one rectangle, so a position alone can't tell
    // them apart.
    EXPECT_EQ(drums->GetToggleButtonRect(instance.get()), drums->GetMagnetButtonRect(instance.get()));
    EXPECT_EQ(drums->GetMuteButtonRect(instance.get()), drums->GetMagnetButtonRect(instance.get()));

    auto block = MakeGeometryElement(0, EM_DISPLAY);
    block->blockDisplay = 1;
    // A button that isn't shown has right and bottom at -1, unlike the all-zero box that
    // GetPhraseBox returns for a null phrase.
    const PRect empty{0, 0, -1, -1};
    EXPECT_EQ(block->GetMagnetButtonRect(instance.get()), empty);
    EXPECT_EQ(block->GetToggleButtonRect(instance.get()), empty);
    const PRect blockBox = block->GetPhraseBox(instance.get());
    EXPECT_EQ(block->GetMuteButtonRect(instance.get()),
              (PRect{blockBox.left, blockBox.top, blockBox.left + 14, blockBox.top + 15}));

    auto tab = MakeGeometryElement(0, EM_TAB_DISPLAY);
    EXPECT_EQ(tab->GetMagnetButtonRect(instance.get()), empty);
    // The tab display has a box method of its own, and the mute button has to follow that one
    // instead of GetPhraseBox.
    const PRect tabBox = tab->GetTabPhraseBox(instance.get());
    EXPECT_EQ(tab->GetMuteButtonRect(instance.get()),
              (PRect{tabBox.left, tabBox.top - 14, tabBox.left + 14, tabBox.top}));
}
} // namespace phrase_editor_geometry_test
