// The melody page's "Playback Options" (a right click on Preview): the instrument the melody preview plays
// through, one of the composition's tracks or a preview slot.
#include "editor/melody/MelodyEditorContext.h"

#include "editor/TESKEditor.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

namespace
{
// The field marks the item it shows and shows the marked one.
constexpr uint32_t kMelodyMarkedChoice = UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED;
} // namespace

UIElement* MelodyEditorContext::PreparePlaybackOptionsMenu()
{
    auto* group = new UIElement(VERTICAL, "Playback Options", 0, 0);
    group->SetMargins(16, 0, 16, 0);
    auto* targets = new UIPopUp();
    if (fEditor != nullptr) fEditor->FillInstrumentTargetMenu(targets, melodyInstrumentIndex);
    auto* field = new UIMenuField("Melody instrument:", "Select", 0, targets, kMelodyMarkedChoice,
                                  [this](UIMenuField*, UIMenuItem* item)
                                  {
                                      // An item without the index leaves the choice as it was.
                                      int32_t choice = 0;
                                      if (item != nullptr && item->Message() != nullptr &&
                                          item->Message()->FindInt32("instr_index", &choice) == 0)
                                          melodyInstrumentIndex = choice;
                                  });
    field->SetSizeLimits(10, 500, -1, -1, -3, -1);
    field->SetHelpText("Specify melody preview instrument.");
    field->UpdateLabel();
    group->AddChild(field);
    return group;
}

bool melody_preview_button_mousedown(UIButton* button, PPoint, int buttons, int, int)
{
    if (buttons != 2) return false;
    auto* page = button != nullptr ? dynamic_cast<MelodyEditorContext*>(button->GetContext()) : nullptr;
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (page == nullptr || window == nullptr) return true;
    window->OpenStandardModalLayer(button->GetFrame(), 1, page->PreparePlaybackOptionsMenu(),
                                   "Playback Options", 0, 0, {});
    return true;
}
