#include "editor/EditorInstrumentTargetField.h"

#include "editor/TESKEditor.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

UIMenuField* MakeInstrumentTargetField(TESKEditor* editor, const char* label, const char* help,
                                       int32_t* choice)
{
    auto* targets = new UIPopUp();
    if (editor != nullptr && choice != nullptr) editor->FillInstrumentTargetMenu(targets, *choice);
    // The field marks the item it shows and shows the marked one.
    auto* field =
        new UIMenuField(label, "Select", 0, targets, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                        [choice](UIMenuField*, UIMenuItem* item)
                        {
                            int32_t index = 0;
                            if (choice != nullptr && item != nullptr && item->Message() != nullptr &&
                                item->Message()->FindInt32("instr_index", &index) == 0)
                                *choice = index;
                        });
    field->SetSizeLimits(10, 500, -1, -1, 0, -1);
    field->SetHelpText(help);
    field->UpdateLabel();
    return field;
}
