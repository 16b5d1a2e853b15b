#include "editor/timeline/SimpleHistory.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"

UIButton* MakeHistoryButton(bool undo, float size, std::function<void()> action)
{
    const char* title = undo ? "Undo" : "Redo";
    auto* button = new UIButton(title,
                                [action = std::move(action)](UIButton* clicked)
                                {
                                    if (action) action();
                                    clicked->SetState(0);
                                    clicked->Invalidate();
                                });
    uint32_t colour = 0;
    TESKEditor* editor = TESKEditor::Current();
    if (editor != nullptr && editor->Preferences().use_color_icons != 0)
    {
        colour = ResolveColorToken(0x5d0000);
        if (colour == 2) colour = 0;
    }
    const uint32_t icon = undo ? FourCC("undo") : FourCC("redo");
    button->SetupAsIconButton(icon, icon, true, title, static_cast<int>(size), 1.0f, colour, 0);
    button->SetRounded(0xa30000, -1, false);
    return button;
}

void UpdateHistoryButton(UIButton* button, bool undo, bool enabled, const char* label)
{
    const char* title = undo ? "[m]Undo[/m]" : "[m]Redo[/m]";
    button->SetEnabled(enabled);
    if (enabled)
        button->SetHelpText(PString::Format("%s '%s'", title, label != nullptr ? label : ""));
    else
        button->SetHelpText(title);
}
