// The fretboard's size, shared by every fretboard, is kept in the editor's preferences: a fretboard opens at
// the string distance and fret count the user last left one with, and a stored value it cannot draw keeps
// the current size.
#include "editor/TESKEditor.h"
#include "editor/chords/UIGuitarTabView.h"
#include "framework/PFontManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{

class GuitarFretboardSize : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedFretboard = UIGuitarTabView::Shared();
        UIGuitarTabView::Shared() = UIGuitarTabView::shared_values();
        UIGuitarTabView::Shared().fretCount = 0; // as at the first construction
    }
    void TearDown() override { UIGuitarTabView::Shared() = savedFretboard; }

    UIGuitarTabView::shared_values savedFretboard;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
};

TEST_F(GuitarFretboardSize, AFretboardOpensAtTheStoredSizeAndHostileValuesKeepTheDefaults)
{
    const float base = PFontManager::ScaleSize(1.0f);
    const struct
    {
        const char* what;
        float storedUnit;
        int16_t storedFrets;
        float unit;
        int16_t frets;
    } rows[] = {
        {"unset", 0, 21, 2 * base, 21},
        {"stored", 2.5f * base, 12, 2.5f * base, 12},
        {"too small a unit is the smallest", 1, 5, base, 5},
        {"too large a unit is the largest", 1000, 24, 3 * base, 24},
        {"fret counts outside 5 … 24 keep the default", 2 * base, 100, 2 * base, 21},
        {"a negative fret count too", 2 * base, -3, 2 * base, 21},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 21, 2 * base, 21},
        {"infinite", std::numeric_limits<float>::infinity(), 4, 2 * base, 21},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        UIGuitarTabView::Shared() = UIGuitarTabView::shared_values();
        UIGuitarTabView::Shared().fretCount = 0;
        editor.Preferences().UIGuitarTabView_string_distance = row.storedUnit;
        editor.Preferences().UIGuitarTabView_to_fret = row.storedFrets;
        UIGuitarTabView board;
        EXPECT_FLOAT_EQ(UIGuitarTabView::Shared().unit, row.unit);
        EXPECT_EQ(UIGuitarTabView::Shared().fretCount, row.frets);
    }
}

// The shared size outlives an editor (a host's earlier plug-in instance, at its own fonts); an editor that
// stored none opens its fretboards at its own first size, not at the size the other one left.
TEST_F(GuitarFretboardSize, AnEditorThatStoredNoSizeOpensAtItsOwnDefaultNotAtAnotherEditorsSize)
{
    const float base = PFontManager::ScaleSize(1.0f);
    UIGuitarTabView::Shared().fretCount = 12;
    UIGuitarTabView::Shared().unit = 3 * base;
    editor.Preferences().UIGuitarTabView_string_distance = 0;
    editor.Preferences().UIGuitarTabView_to_fret = 21;
    UIGuitarTabView board;
    EXPECT_FLOAT_EQ(UIGuitarTabView::Shared().unit, 2 * base);
    EXPECT_EQ(UIGuitarTabView::Shared().fretCount, 21);
}

TEST_F(GuitarFretboardSize, TheWheelAndTheFretButtonsAreStoredForTheNextFretboard)
{
    const float base = PFontManager::ScaleSize(1.0f);
    editor.Preferences().UIGuitarTabView_string_distance = 0;
    editor.Preferences().UIGuitarTabView_to_fret = 21;
    {
        UIGuitarTabView board;
        board.MouseWheel(PPoint(0, 0), 1, 0);
        board.ShowFewerFrets();
        board.ShowFewerFrets();
    }
    EXPECT_FLOAT_EQ(editor.Preferences().UIGuitarTabView_string_distance, 2 * base + std::round(0.2f * base));
    EXPECT_EQ(editor.Preferences().UIGuitarTabView_to_fret, 19);

    // The next run starts from the stored values.
    UIGuitarTabView::Shared() = UIGuitarTabView::shared_values();
    UIGuitarTabView::Shared().fretCount = 0;
    UIGuitarTabView next;
    EXPECT_FLOAT_EQ(UIGuitarTabView::Shared().unit, 2 * base + std::round(0.2f * base));
    EXPECT_EQ(UIGuitarTabView::Shared().fretCount, 19);
}

} // namespace
