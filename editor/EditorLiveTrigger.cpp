#include "editor/EditorLiveTrigger.h"

#include "editor/EditorCommandTable.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PString.h"
#include "model/song/Song.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIWindowBase.h"

#include <cstring>

namespace
{
constexpr int64_t kLiveTriggerBubbleMicros = 2000000;

UIElement* FindNamedBelow(UIElement* root, const char* name)
{
    if (root == nullptr) return nullptr;
    // Its direct children first, as the menu is built, then anywhere below.
    for (int i = 0; i < root->CountChildren(); ++i)
        if (const char* own = root->ChildAt(i)->GetName(); own != nullptr && std::strcmp(own, name) == 0)
            return root->ChildAt(i);
    return root->FindChild(name);
}

// The open live mode menu's selector shows the new mode.
void ShowInLiveMenu(UIWindowBase& window, uint8_t mode)
{
    for (int32_t i = 0; i < window.CountLayers(); ++i)
    {
        UIWindowBase::layer_info* layer = window.LayerAt(i);
        // The menu is the layer's content: a standard modal layer wraps it in its bubble.
        UIElement* root = layer != nullptr ? layer->element : nullptr;
        if (root != nullptr &&
            (root->GetName() == nullptr || std::strcmp(root->GetName(), live_trigger::kMenuName) != 0))
            root = root->FindChild(live_trigger::kMenuName);
        if (root == nullptr) continue;
        UIElement* control = FindNamedBelow(root, live_trigger::kControlName);
        if (control == nullptr || control->CountChildren() == 0) return;
        UIElement* selector = control->ChildAt(0);
        if (auto* choice = dynamic_cast<UIUniversalController*>(selector))
            choice->SetValue(mode);
        else if (auto* bytes = dynamic_cast<UIUniversalControllerT<uint8_t>*>(selector))
            bytes->SetValue(mode);
        else if (auto* field = dynamic_cast<UIUniversalController2T<uint8_t>*>(selector))
            field->SetValue(mode);
        return;
    }
}
} // namespace

int32_t ToggleLiveTriggerMode(TESKEditor& editor)
{
    if (!editor.GetTransportModel().IsLiveMode()) return -1;
    // The live player reads the mode while it plays: it is written under the song lock.
    Song* song = editor.LockSong();
    if (song == nullptr) return -1;
    const uint8_t mode = song->liveTriggerMode == live_trigger::kLatchPlayback ? live_trigger::kPlayWhileHeld
                                                                               : live_trigger::kLatchPlayback;
    song->liveTriggerMode = mode;
    TESKEditor::UnlockSong(song);

    UIWindowBase* window = editor.GetWindow();
    if (window == nullptr) return mode;
    // Above the LIVE mode button when the song editor shows one, else at the top of the window.
    PPoint anchor(window->GetBounds().Width() / 2, 0);
    if (UIElement* root = window->GetRootElement())
        if (UIElement* button = root->FindChild(live_trigger::kModeButtonName))
        {
            const PRect frame = button->GetFrame();
            anchor = PPoint((frame.left + frame.right) / 2, frame.top);
        }
    window->ShowFeedbackBubble(
        anchor, 3,
        PString(mode == live_trigger::kLatchPlayback ? live_trigger::kOnText : live_trigger::kOffText, -1), 0,
        true, kLiveTriggerBubbleMicros);
    ShowInLiveMenu(*window, mode);
    return mode;
}

void AddLiveTriggerCommand(EditorCommandTable& table)
{
    table.Add(FourCC("Latc"), [](TESKEditor& editor, PMessage&) { ToggleLiveTriggerMode(editor); });
}
