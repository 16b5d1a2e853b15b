/*
 * Checks how a phrase editor element picks out notes and phrases, and how it resolves its snap,
 * grid, window, chord and preferred size. Selection lives in the phrases, not in the element: each
 * note event carries a selected flag and each phrase a selected mark, and the tests read both
 * directly after calling the element. Phrases or tracks are added before anything is selected, and
 * the selection is cleared between queries so that one result cannot leak into the next. Sizes are
 * read only after the limits have been recalculated.
 */
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

namespace phrase_editor_selection_test
{

using namespace editing_flags;

namespace
{
// Indices come back in ascending order, so the expected lists have to be written that way too.
std::vector<int> SelectedIndices(const PhraseNoteList& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.CountEvents(); ++i)
        if ((list.EventAt(i).flags & PhraseNoteEvent::kSelected) != 0) out.push_back(i);
    return out;
}
} // namespace

TEST(PhraseEditorSelection, SnapAndGridFollowTheElementsValueOrTheRightPreferences)
{
    HeadlessPlatform platform;
    TestWindow window;
    window.platform = &platform;
    PhraseEditorElement2 element(nullptr, 0x30074393, EM_EDIT_NOTES);

    // Without a window or without an editor everything is a quarter.
    EXPECT_EQ(element.GetSnapTicks(), 256);
    EXPECT_EQ(element.GetGridTicks(), 256);
    element.window = &window;
    EXPECT_EQ(element.GetSnapTicks(), 256);

    // The element is never handed this editor: its existence alone brings the preferences into
    // play. The quarter fallbacks above therefore have to be checked before it is constructed.
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    EditorOptionValues& options = editor.Options();
    // The two snaps differ, so a value taken from the wrong pair of preferences shows up as a
    // wrong number.
    options.snap = 128;
    options.grid = 0;
    options.phraseEditorSnap = 32;
    options.phraseEditorGrid = 0;
    struct Case
    {
        // 0 stands for the phrase editor's preferences, -1 for the song view's, and a positive
        // value is itself the number of ticks.
        int32_t value;
        int32_t snap;
        int32_t grid;
    };
    const Case cases[] = {
        {0, 32, 32},    // phrase editor: "pegrid" 0 falls back to "pesnap"
        {-1, 128, 128}, // song view: "grid" 0 falls back to "snap"
        {48, 48, 48},
    };
    for (const Case& c : cases)
    {
        element.SetSnap(c.value);
        element.SetGrid(c.value);
        EXPECT_EQ(element.GetSnapTicks(), c.snap) << c.value;
        EXPECT_EQ(element.GetGridTicks(), c.grid) << c.value;
    }
    // With both grids nonzero the fallback to snap no longer applies, so 0 gives 96 and -1 gives
    // 512.
    options.grid = 512;
    options.phraseEditorGrid = 96;
    element.SetGrid(0);
    EXPECT_EQ(element.GetGridTicks(), 96);
    element.SetGrid(-1);
    EXPECT_EQ(element.GetGridTicks(), 512);

    // Either Shift key makes every snap one tick, whatever the settings.
    for (uint32_t shift : {key_modifier::kShift, key_modifier::kLeftShift, key_modifier::kRightShift})
    {
        // The snap is still 48 from the last case, so a result of 1 can only come from the
        // modifier.
        platform.SetModifiers(shift);
        EXPECT_EQ(element.GetSnapTicks(), 1);
    }
    platform.SetModifiers(key_modifier::kControl);
    EXPECT_EQ(element.GetSnapTicks(), 48);
}

TEST(PhraseEditorSelection, GetWindowPrefersTheOverrideThenTheOwner)
{
    TestWindow ownerWindow;
    TestWindow overrideWindow;
    UIElement owner(PRect{0, 0, 10, 10}, "owner", 0, 1, 100, 1, 100, 0, 0);
    ASSERT_TRUE(UIElement::SetWindow(&owner, &ownerWindow));
    PhraseEditorElement2 element(nullptr, 0, EM_DISPLAY);
    EXPECT_EQ(element.GetWindow(), nullptr);
    element.SetOwnerElement(&owner);
    EXPECT_EQ(element.GetWindow(), &ownerWindow);
    // The owner still has its window here, which shows that the override wins and does not merely
    // fill a gap.
    element.window = &overrideWindow;
    EXPECT_EQ(element.GetWindow(), &overrideWindow);
    UIElement::SetWindow(&owner, nullptr);
}

TEST(PhraseEditorSelection, NotesAreSelectedByLengthChordAndScaleButNeverWhenFixed)
{
    // C D E F# G, lengths 64 128 128 255 256; the D is fixed.
    auto instance =
        MakeInstance(0, 2048, {{0, 64, 60}, {256, 128, 62}, {512, 128, 64}, {768, 255, 66}, {1024, 256, 67}});
    // The D has the same length as the E, so a length query that ignored the fixed flag would
    // return index 1 as well.
    instance->edit_notes.EventAt(1).flags |= PhraseNoteEvent::kFrozen;
    PhraseEditorElement2 element(nullptr, 0x30074393, EM_EDIT_NOTES);
    element.AddPhraseInstance(instance.get());
    PhraseNoteList& list = instance->edit_notes;

    element.SelectNotesByLength(128, 128);
    EXPECT_EQ(SelectedIndices(list), (std::vector<int>{2}));
    element.DeselectAll();
    // The upper bound is exclusive: the F# of 255 ticks is in, the G of 256 is out. Equal bounds,
    // as in the query above, still match that exact length.
    element.SelectNotesByLength(128, 256);
    EXPECT_EQ(SelectedIndices(list), (std::vector<int>{2, 3}));

    element.DeselectAll();
    element.SetChord(nullptr); // C major triad
    // True picks the chord's own tones: 60, 64 and 67 are pitch classes 0, 4 and 7. False picks
    // the rest, where the fixed D drops out and leaves only the F#.
    element.SelectNotesByChord(true);
    EXPECT_EQ(SelectedIndices(list), (std::vector<int>{0, 2, 4}));
    element.DeselectAll();
    element.SelectNotesByChord(false);
    EXPECT_EQ(SelectedIndices(list), (std::vector<int>{3}));

    element.DeselectAll();
    // No scale has been set yet, so this tests the element's initial one: it holds C, E and G but
    // not F#. The D says nothing about it, being fixed.
    element.SelectNotesByScale(false);
    EXPECT_EQ(SelectedIndices(list), (std::vector<int>{3}));
    element.DeselectAll();
    element.SelectNotesByScale(true);
    EXPECT_EQ(SelectedIndices(list), (std::vector<int>{0, 2, 4}));

    // A scale without intervals holds no pitch class.
    element.DeselectAll();
    element.SetScale(Scale());
    element.SelectNotesByScale(false);
    EXPECT_EQ(SelectedIndices(list), (std::vector<int>{0, 2, 3, 4}));

    // The result tells whether anything was deselected, hence false the second time.
    EXPECT_TRUE(element.DeselectAll());
    EXPECT_FALSE(element.DeselectAll());
    // Selecting everything also passes over the fixed note, and it marks the phrase itself besides
    // its notes.
    element.SelectAll();
    EXPECT_EQ(SelectedIndices(list), (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(instance->selected, 1);
    element.DeselectAll();
    element.SelectNote(instance.get(), 4);
    element.SelectNote(instance.get(), 1); // fixed
    element.SelectNote(instance.get(), 5); // past the end
    element.SelectNote(instance.get(), -1);
    element.SelectNote(nullptr, 0);
    EXPECT_EQ(SelectedIndices(list), (std::vector<int>{4}));
}

TEST(PhraseEditorSelection, PhrasesAreSelectedByRangeAndNameAndTheNearestIsFound)
{
    auto a = MakeInstance(0, 1024, {});
    auto b = MakeInstance(1024, 1024, {});
    auto c = MakeInstance(4096, 512, {});
    a->definition.name = "Verse";
    b->definition.name = "Chorus";
    c->definition.name = "Verse";
    PhraseEditorElement2 element(nullptr, 0x18042, EM_DISPLAY);
    for (PhraseInstance* instance : {a.get(), b.get(), c.get()})
        element.AddPhraseInstance(instance);

    // Phrases that merely touch the range stay out: a ends at its first tick, 1024, and c starts
    // at its last, 4096.
    element.SelectPhrasesInRange(1024, 4096);
    EXPECT_EQ(a->selected, 0);
    EXPECT_EQ(b->selected, 1);
    EXPECT_EQ(c->selected, 0);
    EXPECT_TRUE(element.DeselectAllPhrases());
    EXPECT_FALSE(element.DeselectAllPhrases());

    element.SelectPhrasesByName(nullptr, "Verse");
    EXPECT_EQ(a->selected + b->selected + c->selected, 2);
    TList<PhraseInstance*> selected;
    element.CollectSelectedPhrases(selected, false);
    EXPECT_EQ(selected.CountItems(), 2);

    // b's gap to a is 0, to c 2048.
    EXPECT_EQ(element.FindNearestSelectedPhrase(b.get()), a.get());
    a->selected = 0;
    EXPECT_EQ(element.FindNearestSelectedPhrase(b.get()), c.get());
    c->selected = 0;
    EXPECT_EQ(element.FindNearestSelectedPhrase(b.get()), nullptr);
    // A null name matches every phrase. Nothing is selected at this point, so the sum of 3 comes
    // from this call alone.
    element.SelectPhrasesByName(nullptr, nullptr);
    EXPECT_EQ(a->selected + b->selected + c->selected, 3);
}

TEST(PhraseEditorSelection, TracksSelectionSparesTheGivenTrack)
{
    Track kept(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    Track other(Track::kTypeMIDI, 2, nullptr, nullptr, false);
    PhraseInstance* mine = MakeInstance(0, 1024, {{0, 256, 60}}).release();
    PhraseInstance* theirs = MakeInstance(0, 1024, {{0, 256, 60}}).release();
    mine->track = &kept;
    theirs->track = &other;
    kept.phrases.AddItem(mine);
    other.phrases.AddItem(theirs);
    PhraseEditorElement2 element(nullptr, 0x5B0B, EM_LANE_EDIT);
    element.AddTrack(&kept);
    element.AddTrack(&other);
    element.SelectAll();
    EXPECT_TRUE(element.DeselectAllExceptTrack(&kept));
    EXPECT_EQ(mine->selected, 1);
    EXPECT_NE(mine->edit_notes.EventAt(0).flags & PhraseNoteEvent::kSelected, 0u);
    EXPECT_EQ(theirs->selected, 0);
    EXPECT_EQ(theirs->edit_notes.EventAt(0).flags & PhraseNoteEvent::kSelected, 0u);
    // The spared track still has a selected phrase and note, yet the result is false: it reports
    // only what was cleared on the other tracks.
    EXPECT_FALSE(element.DeselectAllExceptTrack(&kept));
}

TEST(PhraseEditorSelection, SetChordFillsInWhatTheChordLeavesOpen)
{
    PhraseEditorElement2 element(nullptr, 0, EM_EDIT_NOTES);
    element.SetChord(nullptr);
    EXPECT_EQ(element.currentChord.root, 0);
    EXPECT_EQ(element.currentChord.intervals.Count(), 3);
    EXPECT_EQ(element.currentChord.octave, 5);
    // An octave the chord brings along is kept; the 5 above is only the default.
    BasicChord placed("tmp");
    placed.octave = 3;
    element.SetChord(&placed);
    EXPECT_EQ(element.currentChord.octave, 3);
    BasicChord guitar("tmp");
    // A chord of kind 1 does not get the default octave 5 but ends up with -1.
    guitar.kind = 1;
    element.SetChord(&guitar);
    EXPECT_EQ(element.currentChord.octave, -1);
}

TEST(PhraseEditorSelection, PreferredSizeFollowsTheTickRangeAndRows)
{
    PhraseEditorElement2 element(nullptr, EF_LEFT_INSET, EM_DISPLAY);
    element.SetTickRange(0, 100);
    element.SetHorizontalZoom(1.0f);
    element.CalculateLimits();
    EXPECT_EQ(element.PreferredWidth(), 64); // 1 + 6 pixels, held to the minimum width
    element.SetHorizontalZoom(64);
    // 2048 ticks are 8 quarters of 64 pixels, which makes 512; the left inset adds the other 6.
    element.SetTickRange(0, 2048);
    // Both end pitches count as rows: 72 - 48 + 1 = 25.
    element.topVisiblePitch = 72;
    element.bottomVisiblePitch = 48;
    element.rowHeight = 5.5f;
    element.CalculateLimits();
    EXPECT_EQ(element.PreferredWidth(), 512 + 6);
    EXPECT_EQ(element.PreferredHeight(), 137); // 25 rows × 5.5, rounded down
    // An explicit note area height replaces the one computed from the rows, 137.
    element.SetNoteAreaHeight(300);
    element.CalculateLimits();
    EXPECT_EQ(element.PreferredHeight(), 300);
    // The fit width takes the place of the 512 pixels from the tick range, but the inset is still
    // added: 333 + 6 = 339.
    element.fitWidth = 333;
    element.CalculateLimits();
    EXPECT_EQ(element.PreferredWidth(), 339);
}
} // namespace phrase_editor_selection_test
