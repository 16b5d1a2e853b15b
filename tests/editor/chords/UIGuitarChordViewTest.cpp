/*
 * Checks the guitar chord view by running the fingering search a second time with the same inputs
 * and comparing the two lists. The view and the test's own search both depend on the global guitar
 * setup, so tests change that setup and not the view. Show hands the view a chord and scale by
 * address, and choosing a fingering in the view writes into that same chord. Later changes to the
 * setup or chord reach the view's list when it is drawn.
 */
#include "editor/chords/UIGuitarChordView.h"

#include "tests/editor/chords/ChordWidgetFixture.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/GuitarSetup.h"
#include "theory/GuitarTuning.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{

std::string Frets(const guitar_fingering& fingering)
{
    return std::string(GetFingeringText(fingering).View());
}

// Looks only at string and fret of the used entries, in their order. Result codes may differ, so
// the browsing test checks the result separately.
bool Same(const guitar_fingering& a, const guitar_fingering& b)
{
    if (a.Used() != b.Used()) return false;
    for (int i = 0; i < a.Used(); ++i)
        if (a.positions[i].string != b.positions[i].string || a.positions[i].fret != b.positions[i].fret)
            return false;
    return true;
}

class GuitarChordView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadShippedChords();
        // The setup is global and would leak into later tests, so it is copied before the defaults
        // replace it.
        saved = CopyGlobalGuitarSetup();
        GetGlobalGuitarSetup() = guitar_setup();
        scale = Scale("Major", 0, nullptr);
    }
    void TearDown() override
    {
        view.reset();
        GetGlobalGuitarSetup() = saved;
    }
    // The notes must be calculated before the view receives the chord, because the search works
    // from them. A second call replaces the view, while chord and scale keep their addresses.
    void Show(const char* name)
    {
        chord = ChordNamed(name);
        chord.CalculateNotes(&scale);
        view = std::make_unique<UIGuitarChordView>(nullptr, true, false);
        view->SetExternalChord(&chord, &scale);
    }
    // Reads chord and setup at the time of the call, so calling it after a change gives the list
    // for the new state. The notes are widened from int16_t because the search takes a
    // TArray<int>.
    TArray<guitar_fingering> Searched() const
    {
        const guitar_setup s = CopyGlobalGuitarSetup();
        TArray<int> notes;
        for (int16_t note : chord.notes)
            notes.Add(note);
        TArray<guitar_fingering> out;
        FindPossibleFingerings2(notes, out, s.tuning, s.fromFret, s.toFret, s.maxSpread, s.maxFingers,
                                s.sorting, s.minNotes, s.minInterval);
        return out;
    }

    ThemeScope theme{"Dark V5"};
    guitar_setup saved;
    Scale scale;
    BasicChord chord;
    std::unique_ptr<UIGuitarChordView> view;
};

TEST_F(GuitarChordView, TheBrowsableFingeringsAreTheSearchsListInItsOrder)
{
    struct Tuning
    {
        const char* what;
        int8_t low;
        int8_t capo;
    };
    // Only the low string is altered: 40 is standard, 38 two semitones lower. Each tuning runs
    // with and without a capo, which travels inside the tuning handed to the search.
    for (const Tuning& t : {Tuning{"standard", 40, 0}, Tuning{"standard, capo 2", 40, 2},
                            Tuning{"drop D", 38, 0}, Tuning{"drop D, capo 3", 38, 3}})
    {
        guitar_setup setup;
        setup.tuning.notes[0] = t.low;
        setup.tuning.capo = t.capo;
        GetGlobalGuitarSetup() = setup;
        for (const char* name : {"C", "G7", "Am", "Dm7", "E", "Bb", "F#m"})
        {
            SCOPED_TRACE(std::string(t.what) + " " + name);
            Show(name);
            const TArray<guitar_fingering> expected = Searched();
            ASSERT_EQ(view->Fingerings().CountItems(), expected.CountItems());
            // Two empty lists would also agree, so each chord must have at least one fingering.
            ASSERT_GT(expected.CountItems(), 0);
            for (int i = 0; i < expected.CountItems(); ++i)
                EXPECT_TRUE(Same(*view->Fingerings().ItemAt(i), *expected.ItemAt(i))) << i;
            // Selector positions start at 1, so the highest one equals the count.
            EXPECT_EQ(view->Selector()->MaxValue(), expected.CountItems());
        }
    }
}

TEST_F(GuitarChordView, BrowsingWritesTheFingeringBackIntoTheChord)
{
    Show("C");
    int changes = 0;
    view->fingeringChanged = [&](UIGuitarChordView*) { ++changes; };
    const TArray<guitar_fingering>& list = view->Fingerings();
    ASSERT_GE(list.CountItems(), 3);
    ASSERT_TRUE(view->CurrentInList());
    view->SelectFingering(1);
    EXPECT_TRUE(Same(chord.fingering, *list.ItemAt(0)));
    view->ShowPrevious();
    EXPECT_EQ(view->CurrentIndex(), 1) << "nothing before the first";
    view->ShowNext();
    EXPECT_EQ(view->CurrentIndex(), 2);
    EXPECT_TRUE(Same(chord.fingering, *list.ItemAt(1)));
    EXPECT_EQ(chord.fingering.result, 0);
    view->ShowPrevious();
    EXPECT_TRUE(Same(chord.fingering, *list.ItemAt(0)));
    view->SelectFingering(3);
    EXPECT_TRUE(Same(chord.fingering, *list.ItemAt(2)));
    EXPECT_EQ(Frets(view->CurrentFingering()), Frets(*list.ItemAt(2)));
    // The four are SelectFingering(1), ShowNext, ShowPrevious from 2 back to 1, and
    // SelectFingering(3).
    EXPECT_EQ(changes, 4) << "the step before the first changed nothing";

    // Outside 1 … N the fingering empties, and so does the chord's.
    view->SelectFingering(0);
    EXPECT_EQ(view->FingeringText(), PString("X X X X X X"));
    EXPECT_EQ(chord.fingering.count, 0);
    // One past the end behaves like 0: the chord's fingering is emptied and the selector shows a
    // dash for the position.
    view->SelectFingering(list.CountItems() + 1);
    EXPECT_EQ(chord.fingering.count, 0);
    EXPECT_EQ(std::string(view->Selector()->Label().View()), "-/" + std::to_string(list.CountItems()));
}

TEST_F(GuitarChordView, RepaintsSearchAgainOnlyForAnotherChordOrSearch)
{
    Show("G");
    // Taken by value, because the view may rebuild its list while drawing.
    const guitar_fingering first = *view->Fingerings().ItemAt(0);
    PDrawSurface canvas = WindowCanvas(400, 40);
    view->Draw(&canvas);
    view->Draw(&canvas);
    EXPECT_TRUE(Same(*view->Fingerings().ItemAt(0), first));
    // Only the capo: the setups still search alike, the list stays.
    const int before = view->Fingerings().CountItems();
    GetGlobalGuitarSetup().tuning.capo = 2;
    view->Draw(&canvas);
    EXPECT_EQ(view->Fingerings().CountItems(), before);
    // A narrower window searches again.
    GetGlobalGuitarSetup().toFret = 5;
    view->Draw(&canvas);
    EXPECT_LT(view->Fingerings().CountItems(), before);
    // Another chord.
    chord = ChordNamed("Em");
    // The chord is overwritten in place and SetExternalChord is not called again, so the view has
    // to notice the new content through the address it already holds.
    chord.CalculateNotes(&scale);
    view->Draw(&canvas);
    EXPECT_EQ(view->Fingerings().CountItems(), Searched().CountItems());
}

TEST_F(GuitarChordView, TheWarningNamesTheSearchResult)
{
    EXPECT_STREQ(UIGuitarChordView::WarningText(0), "Chord fingering found successfully");
    EXPECT_STREQ(UIGuitarChordView::WarningText(1), "Chord found, but constraints are not met");
    EXPECT_STREQ(UIGuitarChordView::WarningText(-1), "No fingering found for this chord");
    EXPECT_STREQ(UIGuitarChordView::WarningText(-2),
                 "Too many notes in the chord, more than the number of strings!");
    EXPECT_STREQ(UIGuitarChordView::WarningText(7), "Unknown error");
    Show("C");
    ASSERT_NE(view->WarningButton(), nullptr);
    EXPECT_GE(view->WarningButton()->HideCount(), 1) << "found within the limits: no warning";

    // A view with neither fragment nor chord shows no fingering and offers none.
    UIGuitarChordView empty(nullptr, false, true);
    EXPECT_EQ(empty.FingeringText(), PString("X X X X X X"));
    EXPECT_EQ(empty.Fingerings().CountItems(), 0);
}

TEST_F(GuitarChordView, GoldenRowWithBrowseAndSetupButtons)
{
    Show("C");
    // Limits come first because the preferred size depends on them; frame and layout then use that
    // size, and the canvas matches it in whole pixels.
    view->CalculateGroupLimits();
    const float width = view->PreferredWidth(), height = view->PreferredHeight();
    view->SetFrame(PRect(0, 0, width, height));
    view->RecalculateLayout(width, height);
    PDrawSurface canvas = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
    DrawElementTree(&canvas, view.get(), canvas.Bounds());
    EXPECT_TRUE(MatchesGolden(canvas, "guitar_chord_view"));
}

} // namespace
