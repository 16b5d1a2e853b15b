// The playback options of the phrase editor page (a right click on Preview): the instrument the preview
// plays through, one of the composition's tracks or a preview slot.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/TESKEditor.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

namespace
{
// The field marks the item it shows and shows the marked one.
constexpr uint32_t kMarkedChoiceField = UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED;
} // namespace

UIElement* PhraseEditorPage::PreparePlaybackOptionsMenu()
{
    auto* group = new UIElement(VERTICAL, "Playback Options", 0, 0);
    group->SetMargins(16, 0, 16, 0);
    auto* targets = new UIPopUp();
    fEditor.FillInstrumentTargetMenu(targets, previewInstrumentChoice);
    auto* field = new UIMenuField("Preview Instrument:", "Select", 0, targets, kMarkedChoiceField,
                                  [this](UIMenuField*, UIMenuItem* item)
                                  {
                                      int32_t choice = 0;
                                      if (item != nullptr && item->Message() != nullptr &&
                                          item->Message()->FindInt32("instr_index", &choice) == 0)
                                          previewInstrumentChoice = choice;
                                  });
    field->SetSizeLimits(10, 500, -1, -1, 0, -1);
    field->SetHelpText("Specify phrase preview instrument.");
    field->UpdateLabel();
    group->AddChild(field);
    return group;
}
