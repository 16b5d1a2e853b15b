// The chord operations grid of several selected chords: its options menu chooses which columns and which of
// the triad buttons show, kept in the editor's preferences; a pressed operation stays lit in its column.
#include "ChordToolsFixture.h"

#include "editor/EditorPreferences.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/SongEditorContext.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
bool HasOperationName(const UIElement* element, const char* name)
{
    return element->GetName() != nullptr && std::strcmp(element->GetName(), name) == 0;
}

class ChordOperationsOptions : public ChordTools
{
protected:
    void SetUp() override
    {
        ChordTools::SetUp();
        if (HasFatalFailure()) return;
        editor.Preferences().chord_operations_show_9_11_13 = 9;
        editor.Preferences().chord_operations_show_dim_aug = 1;
        for (int i = 0; i < 3; ++i)
            slots[static_cast<size_t>(i)]->selected = true;
    }
    UIElement* OpenGrid()
    {
        shown->fChordTools.OpenChordOptionsLayerForMultipleSelection(slots[0], Cell(slots[0]), 3);
        UIElement* layer = Layer(Tools().topLayer);
        return layer != nullptr ? layer->FindChild("chordoperations") : nullptr;
    }
    static UIElement* Named(UIElement* within, const char* name)
    {
        return within->FindIf([&](UIElement* e) { return HasOperationName(e, name); });
    }
    static UIButton* ButtonNamed(UIElement* within, const char* name)
    {
        return dynamic_cast<UIButton*>(Named(within, name));
    }
    // The columns and triad buttons the grid shows, in order.
    static std::vector<std::string> Shown(UIElement* grid)
    {
        std::vector<std::string> out;
        for (const char* name : {"TRIAD", "5TH", "7TH", "9TH", "11TH", "13TH", "dim", "aug"})
            if (UIElement* found = Named(grid, name); found != nullptr && !found->IsHidden())
                out.push_back(name);
        return out;
    }
    // A click as the window gives it: pressed and released over the button.
    void Click(UIButton* button)
    {
        const PRect frame = button->GetFrame();
        const PPoint middle((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        button->MouseDown(middle, 1, 1, 0);
        button->MouseUp(middle);
    }
    // The options pop-up the menu button opened: the newest layer of the window.
    UIElement* OpenMenu(UIElement* grid)
    {
        const int32_t before = window->CountLayers();
        UIButton* menu = ButtonNamed(grid, "men");
        if (menu == nullptr) return nullptr;
        Click(menu);
        if (window->CountLayers() <= before) return nullptr;
        return window->LayerAt(window->CountLayers() - 1)->element;
    }
    // The choice of the menu's row (its label) with that text.
    void Choose(UIElement* menu, const char* row, const char* choice)
    {
        UIElement* group = Named(menu, row);
        ASSERT_NE(group, nullptr) << row;
        auto* button = dynamic_cast<UIButton*>(group->FindIf(
            [&](UIElement* e)
            {
                auto* b = dynamic_cast<UIButton*>(e);
                return b != nullptr && b->Label() == choice;
            }));
        ASSERT_NE(button, nullptr) << row << " " << choice;
        Click(button);
    }
};

// Each choice of the menu shows its columns and triad buttons at once, and is kept for the next grid.
TEST_F(ChordOperationsOptions, TheMenusChoicesShowTheirColumnsAndAreKept)
{
    UIElement* grid = OpenGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(Shown(grid), (std::vector<std::string>{"TRIAD", "5TH", "7TH", "9TH", "dim", "aug"}))
        << "the defaults: up to the 9th, with dim and aug";
    UIElement* menu = OpenMenu(grid);
    ASSERT_NE(menu, nullptr);
    struct option_case
    {
        const char* extensions;
        const char* dimAug;
        int8_t storedExtensions;
        int8_t storedDimAug;
        std::vector<std::string> shown;
    };
    const option_case cases[] = {
        {"7", "Yes", 7, 1, {"TRIAD", "5TH", "7TH", "dim", "aug"}},
        {"13", "Yes", 13, 1, {"TRIAD", "5TH", "7TH", "9TH", "11TH", "13TH", "dim", "aug"}},
        {"11", "No", 11, 0, {"TRIAD", "5TH", "7TH", "9TH", "11TH"}},
        {"9", "No", 9, 0, {"TRIAD", "5TH", "7TH", "9TH"}},
    };
    auto* bubble = dynamic_cast<UIBubbleLayer*>(menu);
    ASSERT_NE(bubble, nullptr);
    std::vector<float> widths;
    for (const option_case& c : cases)
    {
        SCOPED_TRACE(std::string(c.extensions) + " / " + c.dimAug);
        Choose(menu, "Show extensions:", c.extensions);
        Choose(menu, "Show dim & aug:", c.dimAug);
        EXPECT_EQ(editor.Preferences().chord_operations_show_9_11_13, c.storedExtensions);
        EXPECT_EQ(editor.Preferences().chord_operations_show_dim_aug, c.storedDimAug);
        EXPECT_EQ(Shown(grid), c.shown);
        // The layer takes the grid's new size on the window's next layout.
        window->RecalculateLayout2(true);
        widths.push_back(Layer(Tools().topLayer)->GetFrame().Width());
        // The options still point at the menu button, which moved with the grid's last column.
        const PRect button = ButtonNamed(grid, "men")->GetFrame();
        EXPECT_NEAR(menu->GetFrame().left + bubble->GetPointerTip().x,
                    std::floor((button.left + button.right) / 2), 1.0f);
    }
    EXPECT_LT(widths[0], widths[1]) << "7 is narrower than 13";
    EXPECT_LT(widths[2], widths[1]) << "without 13TH and dim and aug";
    EXPECT_LT(widths[3], widths[2]) << "without 11TH";
    window->CloseTransientLayer();
    shown->fChordTools.CloseChordLayers();
    UIElement* fresh = OpenGrid();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(Shown(fresh), (std::vector<std::string>{"TRIAD", "5TH", "7TH", "9TH"}))
        << "kept for the next grid";
}

// A pressed operation stays lit until another button of its column is pressed; other columns keep theirs,
// and "Reset", which puts the chords back as they were opened, puts every light out.
TEST_F(ChordOperationsOptions, APressedOperationStaysLitInItsColumnUntilReset)
{
    UIElement* grid = OpenGrid();
    ASSERT_NE(grid, nullptr);
    UIButton* minor = ButtonNamed(grid, "m");
    UIButton* major = ButtonNamed(grid, "M");
    UIButton* seventh = ButtonNamed(grid, "♭7");
    UIButton* reset = ButtonNamed(grid, "['clea'] Reset");
    ASSERT_TRUE(minor != nullptr && major != nullptr && seventh != nullptr && reset != nullptr);
    Click(minor);
    EXPECT_EQ(minor->GetState(), 1) << "lit after the release";
    EXPECT_EQ(slots[0]->chord.intervals.Count(), 3);
    Click(seventh);
    EXPECT_EQ(seventh->GetState(), 1);
    EXPECT_EQ(minor->GetState(), 1) << "another column leaves the triad's light";
    Click(major);
    EXPECT_EQ(major->GetState(), 1);
    EXPECT_EQ(minor->GetState(), 0) << "the column's other choice goes out";
    // Pressed again while lit, the button still works: the chords had changed meanwhile.
    slots[0]->chord.SetFromName("Dm");
    Click(major);
    EXPECT_EQ(major->GetState(), 1);
    std::vector<int> intervals(slots[0]->chord.intervals.begin(), slots[0]->chord.intervals.end());
    EXPECT_EQ(intervals, (std::vector<int>{0, 4, 7})) << "D major";
    Click(reset);
    for (UIButton* button : {minor, major, seventh})
        EXPECT_EQ(button->GetState(), 0);
}

// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
// The grid with "m" lit and every column shown, and its options menu.
TEST_F(ChordOperationsOptions, TheLitGridAndTheOptionsMenuMatchTheirPictures)
{
    editor.Preferences().chord_operations_show_9_11_13 = 13;
    UIElement* grid = OpenGrid();
    ASSERT_NE(grid, nullptr);
    Click(ButtonNamed(grid, "m"));
    {
        UIElement* layer = Layer(Tools().topLayer);
        layer->MoveTo(PPoint(0, 0), false);
        const PRect frame = layer->GetFrame();
        PDrawSurface surface =
            WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
        DrawElementTree(&surface, layer, surface.Bounds());
        EXPECT_TRUE(MatchesGolden(surface, "chord_operations_lit"));
    }
    UIElement* menu = OpenMenu(grid);
    ASSERT_NE(menu, nullptr);
    menu->MoveTo(PPoint(0, 0), false);
    const PRect frame = menu->GetFrame();
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    DrawElementTree(&surface, menu, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "chord_operations_menu"));
}
} // namespace
