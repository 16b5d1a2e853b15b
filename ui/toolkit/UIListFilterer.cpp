/*
 * Lays out an icon, a text field and a reset button in a row and hands the field's text to a list
 * as its filter. Three paths end in ApplyFilter: the field's onChange, its enter handler when the
 * text differs from the list's filter, and the reset button, which runs onChange itself. The field
 * is the source of the text, so it must be up to date before ApplyFilter runs.
 */
#include "ui/toolkit/UIListFilterer.h"

#include "framework/PFontManager.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kFiltererIconToken = 0xFF0000;
constexpr uint32_t kResetFillToken = 0xA30000;
constexpr uint32_t kResetIcon = 0x636C6561; // 'clea'
constexpr int32_t kFilterFieldOptions = 0xE3;
constexpr const char* kSearchHint = "Search by text";
} // namespace

UIListFilterer::UIListFilterer(UIList* list_)
    : UIElement(PRect(0, 0, 1, 1), nullptr, UI_WILL_DRAW | UI_REQUIRES_MOUSE_DOWN_EVENTS, 1, 64000, 1, 64000,
                0, 0),
      list(list_)
{
    SetGroupKind(HORIZONTAL);

    fIcon = new UIString("['sear']", nullptr, kFiltererIconToken, true);
    AddChild(fIcon, -1);

    fField = new UITextControl(160, nullptr, -1, kFilterFieldOptions);
    fField->SetText("", kSearchHint);
    fField->SetSizeLimits(80, 64000, 10, 200, 0, 0);
    fField->AddLayoutRule(0x3020, 0);
    fField->SetHelpText(kSearchHint);
    fField->onChange = [this](UITextControl*) { ApplyFilter(); };
    // An edit ended with Escape puts the field back to its old text: the filter follows it there.
    fField->SetEnterHandler(
        [this](UITextControl* field)
        {
            // Skipped when the list already holds this text, so ending an edit does not run the
            // same filter a second time.
            if (list != nullptr && std::strcmp(list->filterText.String(), field->GetText()) != 0)
                ApplyFilter();
        });
    AddChild(fField, -1);

    fReset = new UIButton("X", [this](UIButton*) { Reset(); });
    fReset->SetupAsIconButton(kResetIcon, kResetIcon, true, "Reset search", -1, 1.0f, 0, 0);
    fReset->SetRounded(kResetFillToken,
                       static_cast<int>(std::floor(PFontManager::Get()->GetLineHeight() * 0.5f)), false);
    AddChild(fReset, -1);
}

void UIListFilterer::ApplyFilter()
{
    if (list == nullptr) return;
    UIElementWindow* window = list->Window();
    // With no window, or when the lock is refused, the old filter stays in force.
    if (window == nullptr || !window->LockWindow()) return;
    list->SetFilterText(fField->GetText());
    window->UnlockWindow();
}

void UIListFilterer::Reset()
{
    if (fField->GetText()[0] != '\0')
    {
        // The field is emptied before onChange runs below, because ApplyFilter reads the text back
        // from it.
        fField->SetText("");
        fField->Invalidate(false);
    }
    // Run also on an empty field: a filter set behind the field's back is cleared as well.
    if (fField->onChange) fField->onChange(fField);
}
