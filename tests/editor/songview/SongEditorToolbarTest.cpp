// The Composition page's toolbar on an editor whose edits fill the history store: Undo and Redo greyed and
// labelled as the history changes, a left click one step and another click the menu of states; the snap,
// grid and transpose choices and what they store; the preview switch and its menu; the toolbar's picture.
// Regenerate the picture after a deliberate change with
//     VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
//     --gtest_filter='SongEditorToolbar.TheToolbarLooksAsItDid'
#include "tests/editor/EditorFilesFixture.h"

#include "editor/VirtualKeyboardLink.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr float kToolbarPageWidth = 1100;
constexpr float kToolbarPageHeight = 500;

// The page of a song editor context for the fixture's editor, as the window's root.
class SongEditorToolbar : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        if (HasFatalFailure()) return;
        root = ContextRef::Adopt(new Context(nullptr, "app"));
        OnWindow(
            [&]
            {
                context = new SongEditorContext(editor.get(), root.Get(), nullptr);
                context->SetSong(editor->GetSong());
                UIElement* page = context->CreatePanel();
                window->SetRootElement(page, nullptr, true, false);
                page->SetFrame(PRect(0, 0, kToolbarPageWidth, kToolbarPageHeight));
                page->RecalculateLayout(kToolbarPageWidth, kToolbarPageHeight);
            });
    }
    void TearDown() override
    {
        // The page and its context go before the editor they tell.
        OnWindow([&] { window->SetRootElement(nullptr, nullptr, true, false); });
        root = ContextRef();
        EditorFilesTest::TearDown();
    }

    struct history_buttons
    {
        bool undoEnabled = false;
        bool redoEnabled = false;
        std::string undoHelp;
        std::string redoHelp;
    };
    history_buttons ReadHistoryButtons()
    {
        history_buttons read;
        OnWindow(
            [&]
            {
                read.undoEnabled = context->UndoButton()->IsEnabled();
                read.redoEnabled = context->RedoButton()->IsEnabled();
                read.undoHelp = context->UndoButton()->HelpText().String();
                read.redoHelp = context->RedoButton()->HelpText().String();
            });
        return read;
    }
    // The labels of the buttons in the window's top layer (a states menu), or its text when it has none.
    std::vector<std::string> TopLayerLabels()
    {
        std::vector<std::string> labels;
        OnWindow(
            [&]
            {
                if (window->CountLayers() == 0) return;
                UIElement* top = window->LayerAt(window->CountLayers() - 1)->element;
                top->FindIf(
                    [&](UIElement* element)
                    {
                        if (auto* button = dynamic_cast<UIButton*>(element))
                            labels.emplace_back(button->Label().String());
                        else if (auto* text = dynamic_cast<UIString*>(element))
                            labels.emplace_back(text->GetText().String());
                        return false;
                    });
            });
        return labels;
    }
    float Tempo() { return Current()->rootFragment->tempo; }
    // The page's header (transport row and toolbar) as it is drawn now; on the window's thread.
    std::optional<PDrawSurface> HeaderPicture()
    {
        UIElement* page = window->GetRootElement();
        page->RecalculateLayout(kToolbarPageWidth, kToolbarPageHeight);
        UIElement* header = page->FindChild("songeditor header");
        if (header == nullptr) return std::nullopt;
        const PRect frame = header->GetFrame();
        PDrawSurface surface =
            WindowCanvas(static_cast<int>(kToolbarPageWidth), static_cast<int>(frame.bottom));
        DrawElementTree(&surface, header, surface.Bounds());
        return surface;
    }

    ContextRef root;
    SongEditorContext* context = nullptr;
};

// The label each choice of a control stores.
std::vector<std::pair<std::string, int>> ToolbarChoices(const UIUniversalController2T<int>& control)
{
    std::vector<std::pair<std::string, int>> choices;
    for (int i = 0; i < control.CountChoices(); ++i)
        choices.emplace_back(control.ChoiceAt(i).label.String(), control.ChoiceAt(i).value);
    return choices;
}
} // namespace

TEST_F(SongEditorToolbar, UndoAndRedoAreGreyedAndLabelledAsTheHistoryChanges)
{
    history_buttons buttons = ReadHistoryButtons();
    EXPECT_FALSE(buttons.undoEnabled);
    EXPECT_FALSE(buttons.redoEnabled);
    EXPECT_EQ(buttons.undoHelp, "Not possible to undo.");
    EXPECT_EQ(buttons.redoHelp, "Not possible to redo.");

    Edit("Tempo 110", 110);
    Edit("Tempo 120", 120);
    buttons = ReadHistoryButtons();
    EXPECT_TRUE(buttons.undoEnabled);
    EXPECT_FALSE(buttons.redoEnabled);
    EXPECT_EQ(buttons.undoHelp.rfind("Undo last action", 0), 0u) << buttons.undoHelp;
    EXPECT_NE(buttons.undoHelp.find(":\n[m]Tempo 110[/m]"), std::string::npos) << buttons.undoHelp;

    // A left click is one step back, then one forward; the buttons follow.
    OnWindow([&] { context->UndoButton()->Invoke(1); });
    EXPECT_FLOAT_EQ(Tempo(), 110);
    buttons = ReadHistoryButtons();
    EXPECT_FALSE(buttons.undoEnabled);
    EXPECT_TRUE(buttons.redoEnabled);
    EXPECT_NE(buttons.redoHelp.find("[m]Tempo 120[/m]"), std::string::npos) << buttons.redoHelp;
    OnWindow([&] { context->RedoButton()->Invoke(1); });
    EXPECT_FLOAT_EQ(Tempo(), 120);
    buttons = ReadHistoryButtons();
    EXPECT_TRUE(buttons.undoEnabled);
    EXPECT_FALSE(buttons.redoEnabled);
    EXPECT_EQ(TopLayerLabels(), std::vector<std::string>{}) << "a left click opens no menu";
}

TEST_F(SongEditorToolbar, AnotherClickOnUndoOrRedoOpensItsStatesMenuAndAPickReturnsThere)
{
    Edit("Opened", 100);
    Edit("Tempo 110", 110);
    Edit("Tempo 120", 120);
    // A right click: the undo target first, then the older state; nothing is undone yet.
    OnWindow([&] { context->UndoButton()->Invoke(2); });
    EXPECT_EQ(TopLayerLabels(), (std::vector<std::string>{"Tempo 110", "Opened"}));
    EXPECT_FLOAT_EQ(Tempo(), 120);
    OnWindow(
        [&]
        {
            UIElement* top = window->LayerAt(window->CountLayers() - 1)->element;
            auto* opened = dynamic_cast<UIButton*>(top->FindChild("Opened"));
            ASSERT_NE(opened, nullptr);
            opened->Invoke(1);
        });
    EXPECT_FLOAT_EQ(Tempo(), 100);
    EXPECT_EQ(TopLayerLabels(), std::vector<std::string>{}) << "the pick closes the menu";

    // The redo button's menu lists what lies ahead, the redo target first.
    OnWindow([&] { context->RedoButton()->Invoke(3); });
    EXPECT_EQ(TopLayerLabels(), (std::vector<std::string>{"Tempo 110", "Tempo 120"}));
    OnWindow([&] { window->CloseTransientLayer(); });
    EXPECT_FLOAT_EQ(Tempo(), 100);
}

TEST_F(SongEditorToolbar, SnapGridAndTransposeOfferTheirChoicesAndStoreWhatIsChosen)
{
    std::unique_ptr<UIUniversalController2T<int>> snap(SongEditorContext::CreateToolbarSnapControl());
    std::unique_ptr<UIUniversalController2T<int>> grid(SongEditorContext::CreateToolbarGridControl());
    std::unique_ptr<UIUniversalController2T<int>> transpose(
        SongEditorContext::CreateToolbarTransposeControl());
    using choices = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(ToolbarChoices(*snap), (choices{{"4/4", 1024},
                                              {"2/4", 512},
                                              {"1/4", 256},
                                              {"1/8", 128},
                                              {"1/16", 64},
                                              {"1/32", 32},
                                              {"1/64", 16},
                                              {"1/128", 8},
                                              {"3/4", 768},
                                              {"3/8", 384},
                                              {"3/16", 192},
                                              {"3/32", 96},
                                              {"1/4T", 170},
                                              {"1/8T", 85},
                                              {"1/16T", 42},
                                              {"Off", 1}}));
    EXPECT_EQ(ToolbarChoices(*grid), (choices{{"4/4", 1024},
                                              {"2/4", 512},
                                              {"1/4", 256},
                                              {"1/8", 128},
                                              {"1/16", 64},
                                              {"1/32", 32},
                                              {"1/64", 16},
                                              {"3/4", 768},
                                              {"3/8", 384},
                                              {"3/16", 192},
                                              {"3/32", 96},
                                              {"1/4T", 170},
                                              {"1/8T", 85},
                                              {"1/16T", 42},
                                              {"(Snap)", 0}}));
    EXPECT_EQ(ToolbarChoices(*transpose), (choices{{"Notes", 1}, {"Phrase", 2}, {"Octave", 3}}));

    // The page's controls write through to the editor's options: the wheel steps the snap from "1/4" to
    // the next finer choice, and the last choices store one tick and the grid that follows the snap.
    const EditorOptionValues& options = editor->Options();
    std::string snapLabel;
    OnWindow(
        [&]
        {
            UIUniversalController2T<int>* control = context->SnapControl();
            ASSERT_EQ(control->GetValue(), 256);
            const PRect label = control->GetLabelRect();
            control->MouseWheel(PPoint(label.left + 1, label.top + 1), -1, 0);
            snapLabel = control->GetCurrentLabel();
        });
    EXPECT_EQ(options.snap, 128);
    EXPECT_EQ(snapLabel, "1/8");
    OnWindow(
        [&]
        {
            context->SnapControl()->SetValue(1);
            context->GridControl()->SetValue(0);
            context->TransposeControl()->SetValue(3);
        });
    EXPECT_EQ(options.snap, 1);
    EXPECT_EQ(options.grid, 0);
    EXPECT_EQ(options.transposeMode, 3);
}

TEST_F(SongEditorToolbar, AStoredTransposeModeOfNoneShowsAsNotes)
{
    OnWindow([&] { window->SetRootElement(nullptr, nullptr, true, false); });
    root = ContextRef();
    editor->Options().transposeMode = 0;
    root = ContextRef::Adopt(new Context(nullptr, "app"));
    std::string label;
    OnWindow(
        [&]
        {
            context = new SongEditorContext(editor.get(), root.Get(), nullptr);
            context->SetSong(editor->GetSong());
            window->SetRootElement(context->CreatePanel(), nullptr, true, false);
            label = context->TransposeControl()->GetCurrentLabel();
        });
    EXPECT_EQ(editor->Options().transposeMode, 1);
    EXPECT_EQ(label, "Notes");
}

TEST_F(SongEditorToolbar, PreviewSwitchesThePreviewsAndItsMenuFlipsOneFlag)
{
    EditorOptionValues& options = editor->Options();
    ASSERT_EQ(options.enablePreview, 0);
    int32_t states[2] = {-1, -1};
    OnWindow(
        [&]
        {
            context->PreviewButton()->Invoke(1);
            states[0] = context->PreviewButton()->GetState();
        });
    EXPECT_EQ(options.enablePreview, 1);
    OnWindow(
        [&]
        {
            context->PreviewButton()->Invoke(1);
            states[1] = context->PreviewButton()->GetState();
        });
    EXPECT_EQ(options.enablePreview, 0);
    EXPECT_EQ(states[0], 1);
    EXPECT_EQ(states[1], 0);

    auto marks = [&]
    {
        UIPopUp menu;
        SongEditorContext::BuildPreviewOptionsMenu(menu, options);
        std::vector<std::pair<std::string, bool>> items;
        for (int i = 0; i < menu.CountItems(); ++i)
        {
            UIMenuItem* item = menu.ItemAt(i);
            items.emplace_back(item->IsSeparator() ? "-" : item->Label().String(), item->IsMarked());
        }
        return items;
    };
    options.phrasePreview = 0xF0 | 0x2;
    options.notePreview = 255;
    const int rubberbox = 6;
    EXPECT_TRUE(SongEditorContext::ApplyPreviewOption(options, rubberbox));
    EXPECT_EQ(options.notePreview, 253);
    EXPECT_EQ(options.phrasePreview, 0xF2) << "the other word is untouched";
    using items = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(marks(), (items{{"Preview phrase for selection", false},
                              {"Preview phrase for creation", true},
                              {"Preview phrase for replacing", false},
                              {"Preview phrase for moving/transposing", false},
                              {"-", false},
                              {"Preview notes for selection", true},
                              {"Preview notes for rubberbox selection", false},
                              {"Preview notes for creation", true},
                              {"Preview notes for moving/transposing", true}}));
    // Choosing it again sets the bit back; the separator and an index past the end change nothing.
    EXPECT_TRUE(SongEditorContext::ApplyPreviewOption(options, rubberbox));
    EXPECT_EQ(options.notePreview, 255);
    for (int32_t index : {4, -1, 9, 1000})
        EXPECT_FALSE(SongEditorContext::ApplyPreviewOption(options, index)) << index;
    EXPECT_EQ(options.notePreview, 255);
    EXPECT_EQ(options.phrasePreview, 0xF2);
}

TEST_F(SongEditorToolbar, TheToolbarLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope theme{"Dark V5"};
    Edit("Tempo 110", 110);
    Edit("Tempo 120", 120);
    editor->Options().enablePreview = 1;
    std::optional<PDrawSurface> picture;
    OnWindow(
        [&]
        {
            // Undo can go back, Redo is greyed; Preview is on.
            context->PreviewButton()->SetState(1);
            picture = HeaderPicture();
        });
    ASSERT_TRUE(picture.has_value());
    EXPECT_TRUE(MatchesGolden(*picture, "songview_toolbar"));
}

namespace
{
// In DAW view the phrase transpose label and selector are gone and the options close up behind them.
TEST_F(SongEditorToolbar, TheToolbarInDAWViewHasNoPhraseTranspose)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope theme{"Dark V5"};
    std::optional<PDrawSurface> picture;
    OnWindow(
        [&]
        {
            PMessage change(FourCC("EMch"));
            change.AddInt32("mode", 6);
            context->MessageReceived(&change);
            EXPECT_TRUE(context->TransposeLabel()->IsHidden());
            picture = HeaderPicture();
        });
    ASSERT_TRUE(picture.has_value());
    EXPECT_TRUE(MatchesGolden(*picture, "songview_toolbar_daw"));
}
} // namespace

// In the program's smallest window the toolbar's options and Undo and Redo move to lines of their own; a
// click on them where they are then works as at full width. The virtual keyboard opens below the toolbar,
// covering none of its controls, and the VKey button that opened it closes it again.
TEST_F(SongEditorToolbar, TheSmallestWindowsClicksReachUndoPreviewAndTheKeyboard)
{
    constexpr float kSmallest = 400;
    Edit("Tempo 110", 110);
    Edit("Tempo 120", 120);
    auto centre = [](const UIElement* element)
    {
        const PRect f = element->GetFrame();
        return PPoint(std::floor((f.left + f.right) / 2), std::floor((f.top + f.bottom) / 2));
    };
    // Lays the page out at the width and clicks the element's centre, as the pointer would.
    auto clickAt = [&](auto element)
    {
        OnWindow(
            [&]
            {
                UIElement* page = window->GetRootElement();
                page->RecalculateLayout(kSmallest, kToolbarPageHeight);
                const PRect f = element()->GetFrame();
                ASSERT_GE(f.left, 0);
                ASSERT_LE(f.right, kSmallest) << element()->GetName() << " lies outside the window";
                window->SimulateClick(centre(element()));
            });
    };
    clickAt([&] { return context->UndoButton(); });
    EXPECT_FLOAT_EQ(Tempo(), 110);
    clickAt([&] { return context->RedoButton(); });
    EXPECT_FLOAT_EQ(Tempo(), 120);
    ASSERT_EQ(editor->Options().enablePreview, 0);
    clickAt([&] { return context->PreviewButton(); });
    EXPECT_EQ(editor->Options().enablePreview, 1);

    int32_t layers = 0;
    OnWindow([&] { layers = window->CountLayers(); });
    clickAt([&] { return context->KeyboardButton(); });
    bool shown = false;
    PRect keyboard;
    PRect toolbar;
    OnWindow(
        [&]
        {
            VirtualKeyboardLink* link = editor->Keyboard().GetVirtualKeyboard(false);
            shown = link != nullptr && link->IsShown();
            if (window->CountLayers() > layers)
                keyboard = window->LayerAt(window->CountLayers() - 1)->element->GetFrame();
            toolbar = window->GetRootElement()->FindChild("toolbar")->GetFrame();
        });
    ASSERT_TRUE(shown) << "VKey opened no keyboard";
    EXPECT_GE(keyboard.top, toolbar.bottom) << "the keyboard covers the toolbar";
    clickAt([&] { return context->KeyboardButton(); });
    OnWindow(
        [&]
        {
            VirtualKeyboardLink* link = editor->Keyboard().GetVirtualKeyboard(false);
            shown = link != nullptr && link->IsShown();
        });
    EXPECT_FALSE(shown) << "VKey did not close the keyboard";
    EXPECT_FALSE(editor->Keyboard().IsKeyboardOpen());
}
