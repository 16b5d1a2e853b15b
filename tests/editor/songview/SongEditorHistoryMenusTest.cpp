// The menus of stored states behind the undo and redo buttons, on an editor whose edits fill the history
// store: which states they list and in what order, the column and the scroll list, the comments of
// automatic snapshots, returning to a state, and a state that is gone or a return refused while playing.
// Regenerate the pictures after a deliberate change with
//     VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
//     --gtest_filter='SongEditorHistoryMenus.TheStatesMenusLookAsTheyDid'
#include "tests/editor/EditorFilesFixture.h"

#include "editor/songview/SongEditorContext.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// An editor whose edits fill the history store, on a headless window with a running looper.
class SongEditorHistoryMenus : public EditorFilesTest
{
};

// The buttons of a states menu in their order, wherever they sit (a column or a scroll list's rows).
void CollectStatesMenuButtons(UIElement* element, std::vector<UIButton*>& buttons)
{
    if (auto* button = dynamic_cast<UIButton*>(element)) buttons.push_back(button);
    for (int i = 0; i < element->CountChildren(); ++i)
        CollectStatesMenuButtons(element->ChildAt(i), buttons);
}

std::vector<std::string> StatesMenuLabels(UIElement* menu)
{
    std::vector<UIButton*> buttons;
    CollectStatesMenuButtons(menu, buttons);
    std::vector<std::string> labels;
    for (const UIButton* button : buttons)
        labels.emplace_back(button->Label().String());
    return labels;
}

std::string StatesMenuText(UIElement* menu)
{
    auto* text = dynamic_cast<UIString*>(menu->CountChildren() > 0 ? menu->ChildAt(0) : nullptr);
    return text != nullptr ? text->GetText().String() : "";
}

// A menu made, read and let go on the window's thread, where the editor builds it.
class StatesMenuScope
{
public:
    StatesMenuScope(TESKEditor* editor, bool ahead)
        : fMenu(SongEditorContext::CreateStatesMenu(editor, ahead))
    {
    }
    UIElement* get() const { return fMenu.get(); }

private:
    std::unique_ptr<UIElement> fMenu;
};
} // namespace

TEST_F(SongEditorHistoryMenus, TheStatesMenusListTheStepsFromTheTargetOutwards)
{
    std::vector<std::string> past;
    std::vector<std::string> ahead;
    auto read = [&]
    {
        OnWindow(
            [&]
            {
                StatesMenuScope last(editor.get(), false);
                StatesMenuScope next(editor.get(), true);
                past = StatesMenuLabels(last.get());
                ahead = StatesMenuLabels(next.get());
                if (past.empty()) past.push_back(StatesMenuText(last.get()));
                if (ahead.empty()) ahead.push_back(StatesMenuText(next.get()));
            });
    };
    read();
    EXPECT_EQ(past, std::vector<std::string>{"No past states"});
    EXPECT_EQ(ahead, std::vector<std::string>{"No states ahead"});

    // One state besides the current one: the menu lists that one.
    Edit("Opened", 100);
    Edit("Tempo 110", 110);
    read();
    EXPECT_EQ(past, std::vector<std::string>{"Opened"});
    EXPECT_EQ(ahead, std::vector<std::string>{"No states ahead"});

    // An automatic snapshot's comment shows without its asterisk, in the label and in the help text.
    Edit("*Phrase rhythm changed", 120);
    Edit("Tempo 130", 130);
    read();
    EXPECT_EQ(past, (std::vector<std::string>{"Phrase rhythm changed", "Tempo 110", "Opened"}));
    std::string help;
    OnWindow(
        [&]
        {
            StatesMenuScope last(editor.get(), false);
            std::vector<UIButton*> buttons;
            CollectStatesMenuButtons(last.get(), buttons);
            if (!buttons.empty()) help = buttons[0]->HelpText().String();
        });
    EXPECT_EQ(help, "[b]" + std::to_string(historyTime.year) + "-" + (historyTime.month < 10 ? "0" : "") +
                        std::to_string(historyTime.month) + "-" + (historyTime.day < 10 ? "0" : "") +
                        std::to_string(historyTime.day) + " " + (historyTime.hour < 10 ? "0" : "") +
                        std::to_string(historyTime.hour) + ":" + (historyTime.minute < 10 ? "0" : "") +
                        std::to_string(historyTime.minute) + ":" + (historyTime.second < 10 ? "0" : "") +
                        std::to_string(historyTime.second) + "[/b]: [m]Phrase rhythm changed[/m]");

    // Two steps back: the redo target comes first in the states ahead, then the newer ones.
    Post(file_command::kUndo);
    Post(file_command::kUndo);
    read();
    EXPECT_EQ(past, std::vector<std::string>{"Opened"});
    EXPECT_EQ(ahead, (std::vector<std::string>{"Phrase rhythm changed", "Tempo 130"}));
}

TEST_F(SongEditorHistoryMenus, AStatesMenuOfTwentyBecomesAScrollListAtMostThreeQuartersOfTheWindowHigh)
{
    // The scroll bar keeps the look of the theme it is first made under: the pictures' theme.
    ThemeScope theme{"Dark V5"};
    const struct
    {
        int edits;
        bool scrolls;
    } cases[] = {{20, false}, {21, true}};
    for (const auto& c : cases)
    {
        CompositionHistory::Get().Open(nullptr, true);
        for (int i = 0; i < c.edits; ++i)
            Edit(("Tempo " + std::to_string(100 + i)).c_str(), static_cast<float>(100 + i));
        bool scrolls = false;
        size_t count = 0;
        float maxHeight = 0;
        float minHeight = 0;
        float rowHeight = 0;
        float minWidth = 0;
        std::string name;
        OnWindow(
            [&]
            {
                StatesMenuScope last(editor.get(), false);
                auto* scroll = dynamic_cast<UIScrollGroup*>(last.get());
                scrolls = scroll != nullptr;
                count = StatesMenuLabels(last.get()).size();
                if (scroll != nullptr)
                {
                    maxHeight = scroll->HardMaxHeight();
                    minHeight = scroll->HardMinHeight();
                    std::vector<UIButton*> buttons;
                    CollectStatesMenuButtons(scroll, buttons);
                    rowHeight = buttons.empty() ? 0 : buttons[0]->MinHeight();
                    minWidth = scroll->HardMinWidth();
                    name = scroll->GetName() != nullptr ? scroll->GetName() : "";
                }
            });
        // The current state is not in the menu: one fewer than the edits.
        EXPECT_EQ(count, static_cast<size_t>(c.edits - 1)) << c.edits;
        EXPECT_EQ(scrolls, c.scrolls) << c.edits;
        if (c.scrolls)
        {
            EXPECT_EQ(name, "states");
            EXPECT_FLOAT_EQ(maxHeight, window->GetBounds().Height() * 3 / 4);
            // Twenty rows high, unless that passes the highest it may be.
            ASSERT_GT(rowHeight, 0);
            EXPECT_FLOAT_EQ(minHeight, std::min(20 * rowHeight, maxHeight));
            EXPECT_FLOAT_EQ(minWidth, 100);
        }
    }
}

TEST_F(SongEditorHistoryMenus, ChoosingAStateReturnsToItsStoredCompositionOrSaysWhyNot)
{
    Edit("Tempo 110", 110);
    Edit("Tempo 120", 120);
    Edit("Tempo 130", 130);
    CompositionHistory& history = CompositionHistory::Get();
    const int32_t first = history.Entries()[1].id;
    // The composition the first state holds, as it was flattened.
    Song stored;
    {
        PBuffer view = history.GetStateData(first).ReadingView();
        ASSERT_EQ(stored.Unflatten(&view), 0);
    }
    OnWindow(
        [&]
        {
            StatesMenuScope last(editor.get(), false);
            std::vector<UIButton*> buttons;
            CollectStatesMenuButtons(last.get(), buttons);
            ASSERT_EQ(buttons.size(), 2u);
            buttons[1]->Invoke(1);
        });
    EXPECT_EQ(history.GetCurrentId(), first);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 110);
    EXPECT_TRUE(SameBody(SavedSongBody(*Current()), SavedSongBody(stored)));

    // A state that is gone (an id past the end) changes nothing and says so.
    const std::string before = SavedSongBody(*Current());
    OnWindow([&] { SongEditorContext::ReturnToHistoryState(editor.get(), nullptr, 9999); });
    EXPECT_TRUE(Shows("Error: invalid state"));
    EXPECT_EQ(history.GetCurrentId(), first);
    EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before));

    // During playback the return is refused.
    ASSERT_NE(hub.GetRenderer(0), nullptr);
    hub.GetRenderer(0)->Prepare(0, 0, -1, false);
    ASSERT_TRUE(hub.GetRenderer(0)->IsPlaying());
    const int32_t newest = history.Entries().back().id;
    OnWindow([&] { SongEditorContext::ReturnToHistoryState(editor.get(), nullptr, newest); });
    EXPECT_TRUE(Shows("Please stop playback first"));
    EXPECT_EQ(history.GetCurrentId(), first);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 110);
}

TEST_F(SongEditorHistoryMenus, TheStatesMenusLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope theme{"Dark V5"};
    const struct
    {
        int edits;
        const char* golden;
    } cases[] = {{4, "songview_undo_menu_column"}, {24, "songview_undo_menu_list"}};
    for (const auto& c : cases)
    {
        CompositionHistory::Get().Open(nullptr, true);
        for (int i = 0; i < c.edits; ++i)
            Edit(i == 1 ? "*Phrase rhythm changed" : ("Tempo " + std::to_string(100 + i)).c_str(),
                 static_cast<float>(100 + i));
        std::optional<PDrawSurface> picture;
        OnWindow(
            [&]
            {
                const layer_id layer = window->OpenStandardModalLayer(
                    PRect{20, 20, 60, 40}, 1, SongEditorContext::CreateStatesMenu(editor.get(), false),
                    nullptr, 0, 0, nullptr);
                window->RecalculateLayout2(true);
                window->RunFrame();
                UIWindowBase::layer_info* top = window->LayerAt(window->CountLayers() - 1);
                PDrawSurface surface = WindowCanvas(400, 300);
                DrawElementTree(&surface, top->element, surface.Bounds());
                picture = std::move(surface);
                window->CloseLayer(layer, true, false);
            });
        ASSERT_TRUE(picture.has_value());
        EXPECT_TRUE(MatchesGolden(*picture, c.golden)) << c.golden;
    }
}
