/*
 * Builds the undo and redo icon buttons for SimpleHistory and keeps their enabled state and help
 * text current. The history creates a button once with the action to run, then calls the update
 * function after its position or contents change.
 */
#include "editor/timeline/SimpleHistory.h"

#include "editor/TESKEditor.h"
#include "editor/ToolbarIcons.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIIcons.h"

namespace
{
constexpr uint32_t kColourIconToken = 0x5D0000;
constexpr uint32_t kRoundedFillToken = 0xA30000;
} // namespace

UIButton* MakeHistoryButton(bool undo, float size, std::function<void()> action)
{
    const char* title = undo ? "Undo" : "Redo";
    // The handler still uses `clicked` after the action returns, so the action must leave the
    // button alive.
    auto* button = new UIButton(title,
                                [action = std::move(action)](UIButton* clicked)
                                {
                                    if (action) action();
                                    clicked->SetState(0);
                                    clicked->Invalidate();
                                });
    // With colour icons the theme's history colour, unless it names none (0) or is the "default" mark (2),
    // which as a colour would be an invisible icon: the ordinary icon colour then.
    uint32_t colour = 0;
    TESKEditor* editor = TESKEditor::Current();
    if (editor != nullptr && editor->Preferences().use_color_icons != 0)
    {
        colour = ResolveColorToken(kColourIconToken);
        // A token that comes back unchanged is treated like one with no colour.
        if (colour == 2 || colour == kColourIconToken) colour = 0;
    }
    const uint32_t icon = undo ? FourCC("undo") : FourCC("redo");
    button->SetupAsIconButton(icon, icon, true, title, static_cast<int>(size), 1.0f, colour, 0);
    // Disabled at an end of the history: the shaded icon.
    int iconSize = static_cast<int>(size);
    // Sizes up to 7 are taken as an addition to the line height: 4 with a line height of 15 gives
    // 19.
    if (iconSize <= 7) iconSize += static_cast<int>(PFontManager::Get()->GetLineHeight());
    // Must follow SetupAsIconButton, because the normal and on icons are read back from the button
    // and only the third one is new.
    button->SetIcons(button->Icon(), button->OnIcon(),
                     GetIconBitmap(icon, GreyedHistoryIconColour(), iconSize, 0));
    const PDrawSurface* shown = button->Icon();
    // Half the icon's height as the radius, or -1 when the button has no icon.
    const int radius = shown != nullptr ? static_cast<int>(shown->Height() / 2) : -1;
    button->SetRounded(kRoundedFillToken, radius, false);
    return button;
}

// With the label "Move" an enabled undo button shows "[m]Undo[/m] 'Move'"; a null label leaves the
// quotes empty.
void UpdateHistoryButton(UIButton* button, bool undo, bool enabled, const char* label)
{
    const char* title = undo ? "[m]Undo[/m]" : "[m]Redo[/m]";
    button->SetEnabled(enabled);
    if (enabled)
        button->SetHelpText(PString::Format("%s '%s'", title, label != nullptr ? label : ""));
    else
        button->SetHelpText(title);
}
