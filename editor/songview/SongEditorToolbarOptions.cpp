// The editing options group at the right of the Composition page's toolbar: snap and grid, the preview
// switch with its menu, the virtual keyboard and the phrase transpose mode.
#include "editor/TESKEditor.h"
#include "editor/chords/UIVirtualKeyboardPanel.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PValue.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

namespace
{
constexpr int kToolbarOptionsRightButton = 2;
// The virtual keyboard's first place: as far in as the panel's own default, below the toolbar.
constexpr float kKeyboardLeft = 100;
constexpr float kKeyboardGap = 4;

// A disabled icon that names the control beside it.
UIButton* ToolbarOptionLabel(const char* label, uint32_t icon, const char* help)
{
    auto* button = new UIButton(label, std::function<void(UIButton*)>{});
    button->SetupAsIconButton(icon, icon, true, help, 0, 0.9f, 0xA00000, 0xA10000);
    button->SetName(label);
    button->SetEnabled(false);
    return button;
}

UIElement* ToolbarOptionsGap()
{
    const float gap = std::floor(PFontManager::Get()->GetLineHeight() / 2);
    return new UIElement(PRect{0, 0, gap, 1}, "spacer", 0, gap, gap, 1, 1, -2, 0);
}

// The items of the preview menu in their order: the flag word each one flips (0 the phrase previews, 1 the
// note previews, -1 the separator) and its bit.
struct preview_menu_entry
{
    const char* label;
    int word;
    int32_t bit;
};

constexpr preview_menu_entry kPreviewMenuEntries[] = {
    {"Preview phrase for selection", 0, 0x1},
    {"Preview phrase for creation", 0, 0x2},
    {"Preview phrase for replacing", 0, 0x4},
    {"Preview phrase for moving/transposing", 0, 0x8},
    {nullptr, -1, 0},
    {"Preview notes for selection", 1, 0x1},
    {"Preview notes for rubberbox selection", 1, 0x2},
    {"Preview notes for creation", 1, 0x4},
    {"Preview notes for moving/transposing", 1, 0x8},
};

int32_t* PreviewFlagWord(EditorOptionValues& options, int word)
{
    return word == 0 ? &options.phrasePreview : &options.notePreview;
}

constexpr const char* kTransposeHelp =
    "[m]Phrase transpose[/m]\n\nHow a phrase is transposed when you drag it up or down:\n\n"
    "[b]Notes[/b]: the notes move by scale steps; the lowest or highest notes wrap round an octave.\n"
    "[b]Phrase[/b]: the whole phrase moves and keeps its shape.\n"
    "[b]Octave[/b]: the phrase moves by whole octaves only.";
} // namespace

UIUniversalController2T<int>* SongEditorContext::CreateToolbarSnapControl()
{
    auto* control = new UIUniversalController2T<int>();
    control->fFitToCurrentLabel = true;
    // Triplets are two thirds of the straight value, rounded down; "Off" snaps to single ticks.
    control->AddValue("4/4", 1024)
        ->AddValue("2/4", 512)
        ->AddValue("1/4", 256)
        ->AddValue("1/8", 128)
        ->AddValue("1/16", 64)
        ->AddValue("1/32", 32)
        ->AddValue("1/64", 16)
        ->AddValue("1/128", 8)
        ->AddValue("3/4", 768)
        ->AddValue("3/8", 384)
        ->AddValue("3/16", 192)
        ->AddValue("3/32", 96)
        ->AddValue("1/4T", 170)
        ->AddValue("1/8T", 85)
        ->AddValue("1/16T", 42)
        ->AddValue("Off", 1);
    control->SetHelpText("Snap setting in the editor.\nHold down Shift during moving notes to disable snap.");
    control->SetName("snap");
    return control;
}

UIUniversalController2T<int>* SongEditorContext::CreateToolbarGridControl()
{
    auto* control = new UIUniversalController2T<int>();
    control->fFitToCurrentLabel = true;
    control->AddValue("4/4", 1024)
        ->AddValue("2/4", 512)
        ->AddValue("1/4", 256)
        ->AddValue("1/8", 128)
        ->AddValue("1/16", 64)
        ->AddValue("1/32", 32)
        ->AddValue("1/64", 16)
        ->AddValue("3/4", 768)
        ->AddValue("3/8", 384)
        ->AddValue("3/16", 192)
        ->AddValue("3/32", 96)
        ->AddValue("1/4T", 170)
        ->AddValue("1/8T", 85)
        ->AddValue("1/16T", 42)
        ->AddValue("(Snap)", 0);
    control->SetHelpText("Grid setting in the editor.");
    control->SetName("grid");
    return control;
}

UIUniversalController2T<int>* SongEditorContext::CreateToolbarTransposeControl()
{
    auto* control = new UIUniversalController2T<int>();
    control->fFitToCurrentLabel = true;
    control->AddValue("Notes", 1)->AddValue("Phrase", 2)->AddValue("Octave", 3);
    control->SetHelpText(kTransposeHelp);
    control->SetName("transpose");
    return control;
}

void SongEditorContext::AddEditingOptions(UIElement* options)
{
    if (fEditor == nullptr) return;
    EditorOptionValues& values = fEditor->Options();

    fSnapControl = CreateToolbarSnapControl();
    fSnapControl->fBoundVariable = &values.snap;
    fSnapControl->UpdateLabel();
    // The grid that follows the snap shows the change; a grid of its own does not.
    fSnapControl->fOnChange = [this](UIUniversalController2T<int>*)
    {
        if (fEditor != nullptr && fEditor->Options().grid == 0) RedrawSongView();
    };
    fGridControl = CreateToolbarGridControl();
    fGridControl->fBoundVariable = &values.grid;
    fGridControl->UpdateLabel();
    fGridControl->fOnChange = [this](UIUniversalController2T<int>*) { RedrawSongView(); };

    fPreviewButton = new UIButton("Preview", [this](UIButton* button) { PreviewButtonClicked(button); });
    fPreviewButton->SetupAsIconButton(
        FourCC("ear!"), FourCC("ear!"), false,
        "[m]Phrase and note preview options[/m]\n[i](Right-click for menu)[/i]\n\nTo hear audio feedback "
        "when "
        "working with\nphrases and notes, enable the individual\noptions in this menu.",
        0, 0.9f, 0xA00000, 0xA10000);
    fPreviewButton->SetRounded(0xA30000, -1, false);
    fPreviewButton->SetName("Preview");
    fPreviewButton->SetState(values.enablePreview != 0 ? 1 : 0);

    // A mode the control does not offer would show no label: the stored 0 counts as "Notes".
    if (values.transposeMode == 0) values.transposeMode = 1;
    fTransposeLabel = ToolbarOptionLabel("XPose", FourCC("artb"), "Phrase transpose");
    fTransposeControl = CreateToolbarTransposeControl();
    fTransposeControl->fBoundVariable = &values.transposeMode;
    fTransposeControl->UpdateLabel();

    // The order the user reads them in, a half line apart.
    for (UIElement* child : std::initializer_list<UIElement*>{
             ToolbarOptionLabel("Snap", FourCC("snap"), "Snap"), fSnapControl, ToolbarOptionsGap(),
             ToolbarOptionLabel("Grid", FourCC("grd2"), "Grid"), fGridControl, ToolbarOptionsGap(),
             fPreviewButton, ToolbarOptionsGap(), CreateVirtualKeyboardButton(), ToolbarOptionsGap(),
             fTransposeLabel, fTransposeControl, ToolbarOptionsGap()})
        options->AddChild(child);
}

void SongEditorContext::RedrawSongView()
{
    if (fSongView != nullptr && fSongView->Window() != nullptr) fSongView->Invalidate();
}

void SongEditorContext::PreviewButtonClicked(UIButton* button)
{
    if (fEditor == nullptr || button == nullptr) return;
    EditorOptionValues& values = fEditor->Options();
    if (button->LastButtons() == kToolbarOptionsRightButton)
    {
        // The right click leaves the switch as it was: the button shows the option, not the click.
        button->SetState(values.enablePreview != 0 ? 1 : 0);
        UIElementWindow* window = button->Window();
        if (window == nullptr) return;
        UIPopUp menu;
        BuildPreviewOptionsMenu(menu, values);
        const PRect frame = button->GetFrame();
        UIMenuItem* chosen = menu.Go(PPoint(frame.left, frame.bottom), window, button);
        if (chosen != nullptr) ApplyPreviewOption(values, chosen->GetData()->GetInt32());
        return;
    }
    values.enablePreview = values.enablePreview != 0 ? 0 : 1;
    button->SetState(values.enablePreview);
    if (button->Window() != nullptr) button->Invalidate();
}

void SongEditorContext::BuildPreviewOptionsMenu(UIPopUp& menu, EditorOptionValues& options)
{
    for (int index = 0; index < static_cast<int>(std::size(kPreviewMenuEntries)); ++index)
    {
        const preview_menu_entry& entry = kPreviewMenuEntries[index];
        if (entry.word < 0)
        {
            menu.AddSeparator();
            continue;
        }
        auto* item = new UIMenuItem(entry.label, PValue(static_cast<int32_t>(index)));
        item->SetMarked((*PreviewFlagWord(options, entry.word) & entry.bit) != 0);
        menu.AddItem(item);
    }
}

bool SongEditorContext::ApplyPreviewOption(EditorOptionValues& options, int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(std::size(kPreviewMenuEntries))) return false;
    const preview_menu_entry& entry = kPreviewMenuEntries[index];
    if (entry.word < 0) return false;
    *PreviewFlagWord(options, entry.word) ^= entry.bit;
    return true;
}

UIButton* SongEditorContext::CreateVirtualKeyboardButton()
{
    // The button shows whether the panel is up, however it was opened or closed.
    fEditor->Keyboard().SetVirtualKeyboardFactory(
        [this](TESKEditor& editor)
        {
            auto panel = std::make_unique<UIVirtualKeyboardPanel>(&editor);
            panel->onShownChanged = [this](bool shown)
            {
                if (fKeyboardButton == nullptr) return;
                fKeyboardButton->SetState(shown ? 1 : 0);
                fKeyboardButton->Invalidate();
            };
            // Below the toolbar, over the lanes: at the place the panel would take by itself it covers the
            // toolbar, this button included, which then could not close it again.
            panel->defaultPlace = [this]
            {
                UIElement* toolbar = fSongView != nullptr ? fSongView->idea_tool_bar : nullptr;
                const float below = toolbar != nullptr ? toolbar->GetFrame().bottom + kKeyboardGap : 0;
                return PPoint(kKeyboardLeft, std::max(kKeyboardLeft, below));
            };
            return panel;
        });
    fKeyboardButton = new UIButton("VKey",
                                   [this](UIButton* button)
                                   {
                                       VirtualKeyboardLink* keyboard =
                                           fEditor->Keyboard().GetVirtualKeyboard(false);
                                       if (keyboard != nullptr && keyboard->IsShown())
                                           fEditor->Keyboard().CloseVirtualKeyboard();
                                       else
                                           fEditor->Keyboard().OpenVirtualKeyboard();
                                       keyboard = fEditor->Keyboard().GetVirtualKeyboard(false);
                                       button->SetState(keyboard != nullptr && keyboard->IsShown() ? 1 : 0);
                                       button->Invalidate();
                                   });
    fKeyboardButton->SetupAsIconButton(
        FourCC("pibw"), FourCC("pibw"), false,
        "[m]Virtual Keyboard[/m]\n\nEnable the virtual keyboard to display notes being played\n", 0, 0.8f,
        0xA00000, 0xA10000);
    fKeyboardButton->SetRounded(0xA30000, -1, false);
    fKeyboardButton->SetName("VKey");
    fKeyboardButton->SetState(fEditor->Keyboard().IsKeyboardOpen() ? 1 : 0);
    return fKeyboardButton;
}
