// The menus of stored states behind the undo and redo buttons: the undo target first and then every older
// state, or the redo target first and then every newer one. Choosing a state returns the composition to it.
#include "editor/TESKEditor.h"
#include "editor/ToolbarIcons.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "framework/PString.h"
#include "model/song/CompositionHistory.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kStatesMenuEmptyToken = 0xFF0000;
// From this many states on, the column becomes a scroll list.
constexpr int kStatesMenuMaxColumn = 19;
// The mouse buttons of a plain left click on the undo and redo buttons.
constexpr int kHistoryButtonLeft = 1;
// "UNDO/REDO button color", and the hover behind both.
constexpr uint32_t kHistoryButtonColour = 0x5D0000;
constexpr uint32_t kHistoryHoverToken = 0xA30000;

// What a button shows of one stored state, read under the store's lock.
struct history_menu_state
{
    int32_t id = 0;
    PString label;
    PString help;
};

history_menu_state ReadHistoryMenuState(const HistoryEntry& entry)
{
    history_menu_state state;
    state.id = entry.id;
    // The label field is fixed-size: a record read from disk need not end it in a zero.
    const char* text = entry.label;
    std::string label(text, strnlen(text, HistoryEntry::kLabelSize));
    // An automatic snapshot's comment starts with "*"; the menu shows it without.
    if (!label.empty() && label[0] == '*') label.erase(0, 1);
    state.label = label.c_str();
    // The comment is user text: an argument, never the format.
    state.help =
        PString::Format("[b]%04d-%02d-%02d %02d:%02d:%02d[/b]: [m]%s[/m]", entry.year + 1900, entry.month,
                        entry.day, entry.hour, entry.minute, entry.second, label.c_str());
    return state;
}

// A measured element's preferred size; its smallest size when it states no preference.
float MeasuredWidth(const UIElement* element)
{
    return element->PreferredWidth() > 0 ? element->PreferredWidth() : element->MinWidth();
}

float MeasuredHeight(const UIElement* element)
{
    return element->PreferredHeight() > 0 ? element->PreferredHeight() : element->MinHeight();
}

void CloseStatesMenuOf(UIButton* button)
{
    auto* window = dynamic_cast<UIWindowBase*>(button->Window());
    if (window != nullptr) window->CloseTransientLayer();
}
} // namespace

void SongEditorContext::ReturnToHistoryState(TESKEditor* editor, UIButton* button, int32_t id)
{
    if (editor == nullptr) return;
    const int32_t result = editor->RevertToHistoryEntry(id);
    if (result == TESKEditor::kRevertInvalidState)
        UIWindowBase::ShowErrorFeedback(editor->GetWindow(), "Error: invalid state");
    else if (result != 0)
        UIWindowBase::ShowErrorFeedback(editor->GetWindow(), "Please stop playback first");
    if (button != nullptr) CloseStatesMenuOf(button);
}

UIElement* SongEditorContext::CreateStatesMenu(TESKEditor* editor, bool ahead)
{
    return CreateStatesMenu(editor, ahead, editor != nullptr ? editor->GetWindow() : nullptr);
}

UIElement* SongEditorContext::CreateStatesMenu(TESKEditor* editor, bool ahead, UIWindowBase* window)
{
    auto* column = new UIElement(VERTICAL, "states column", 0, 0);
    column->SetSpacing(0);
    CompositionHistory& history = CompositionHistory::Get();
    std::vector<history_menu_state> states;
    {
        // The table is read under the store's lock; the buttons are built after it is let go.
        auto lock = history.LockTable();
        const std::vector<HistoryEntry>& entries = history.Entries();
        const int32_t target = ahead ? history.GetNextId() : history.GetPreviousId(-1);
        const int32_t start = target >= 0 && entries.size() >= 2 ? history.FindIndex(target) : -1;
        if (start >= 1)
        {
            const auto count = static_cast<int32_t>(entries.size());
            for (int32_t index = start; index >= 1 && index < count; index += ahead ? 1 : -1)
                states.push_back(ReadHistoryMenuState(entries[static_cast<size_t>(index)]));
        }
    }
    if (states.empty())
    {
        column->AddChild(new UIString(ahead ? "No states ahead" : "No past states", nullptr,
                                      kStatesMenuEmptyToken, false));
        return column;
    }
    float widest = 0;
    for (const history_menu_state& state : states)
    {
        auto* button = new UIButton(state.label.String(), [editor, id = state.id](UIButton* clicked)
                                    { ReturnToHistoryState(editor, clicked, id); });
        button->SetupAsSmallTextButton(state.help.String());
        button->SetName(state.label.String());
        button->CalculateLimits();
        widest = std::max(widest, MeasuredWidth(button));
        column->AddChild(button);
    }
    if (column->CountChildren() <= kStatesMenuMaxColumn) return column;

    // Too many for a column: the same buttons in a scroll list, at most three quarters of the window high.
    const float rowHeight = MeasuredHeight(column->ChildAt(0));
    auto* list = new UIList(0);
    list->SetName("states list");
    // The list sizes its rows through its scroll group: it goes in first.
    auto* scroll = new UIScrollGroup(0, "states", 0, 2, list);
    while (column->CountChildren() > 0)
    {
        UIElement* button = column->ChildAt(0);
        column->DetachChild(button);
        list->AddElement(button, nullptr);
    }
    delete column;
    list->SetSizeLimits(widest, 64000, 0, 64000, 1, 1);
    const float windowHeight = window != nullptr ? window->GetBounds().Height() : 0;
    const float highest = std::max(rowHeight, windowHeight * 3 / 4);
    scroll->SetSizeLimits(100, 64000, std::min(20 * rowHeight, highest), highest, 1, 1);
    return scroll;
}

UIElement* SongEditorContext::CreateLastStatesMenu()
{
    return CreateStatesMenu(fEditor, false);
}

UIElement* SongEditorContext::CreateNextStatesMenu()
{
    return CreateStatesMenu(fEditor, true);
}

UIButton* SongEditorContext::CreateHistoryButton(bool redo)
{
    const char* label = redo ? "Redo" : "Undo";
    const uint32_t icon = FourCC(redo ? "redo" : "undo");
    UIButton* button =
        CreateToolbarIconButton(label, icon, label, kHistoryButtonColour, 0.9f, true,
                                [this, redo](UIButton* clicked) { HistoryButtonClicked(clicked, redo); });
    // Greyed, the icon is shaded rather than faded: at an end of the history the arrow still shows which
    // way it would go.
    if (const PDrawSurface* shown = button->Icon())
    {
        const auto side = static_cast<int32_t>(shown->Height());
        button->SetIcons(button->Icon(), button->OnIcon(),
                         GetIconBitmap(icon, GreyedHistoryIconColour(), side, 0));
        button->SetRounded(kHistoryHoverToken, side / 2, false);
    }
    // Greyed until the history says otherwise (the editor's refresh follows every change of it).
    button->SetEnabled(false);
    return button;
}

void SongEditorContext::HistoryButtonClicked(UIButton* button, bool redo)
{
    if (button == nullptr || fEditor == nullptr) return;
    auto* window = dynamic_cast<UIWindowBase*>(button->Window());
    if (button->LastButtons() == kHistoryButtonLeft)
    {
        // One step, run by the editor's window like the shortcut.
        button->SetState(0);
        if (window != nullptr) button->Invalidate(false);
        PMessage step(FourCC(redo ? "HRed" : "HUnd"));
        if (UIWindowBase* editorWindow = fEditor->GetWindow()) editorWindow->PostMessage(&step);
        return;
    }
    // Any other button: the stored states to pick from.
    if (window == nullptr) return;
    const layer_id layer = window->OpenStandardModalLayer(
        button->GetFrame(), 1, redo ? CreateNextStatesMenu() : CreateLastStatesMenu(), nullptr, 0, 0,
        nullptr);
    window->SetLayerOpener(layer, button);
}
