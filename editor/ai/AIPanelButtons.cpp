/*
 * Builds the icon buttons of the AI panels from a constant table, so that icon, scale, help text
 * and press behaviour are kept in one place. MakeAIPanelButton looks up the row for a kind and
 * applies it; the caller supplies just the label and the action.
 */
#include "editor/ai/AIPanelButtons.h"

#include "framework/FourCC.h"
#include "ui/toolkit/UIButton.h"

#include <array>

namespace
{
constexpr uint32_t kHoverFill = 0xA30000;

// The rows are found by position and must stay in the order of ai_panel_button::Kind: kScaleSet is
// 2 and so takes the third row. A new kind needs its row at the same place and a larger array
// size.
constexpr std::array<ai_panel_button_setup, 11> kSetups = {{
    {FourCC("drag"), false, 1.0f, true,
     "Drag the chord and drop it on the master track.\nYou can also drag the chord button using Ctrl."},
    {FourCC("drag"), false, 1.0f, true,
     "Drag the progression and drop it on the master track or timeline selection.\nYou can also drag the "
     "chord "
     "buttons using Ctrl."},
    {FourCC("set!"), false, 0.9f, false, "Replace the scale in all or parts of the composition."},
    {FourCC("penc"), true, 0.9f, false, "Preview and edit chord progression in the Chord Selector"},
    {FourCC("dba+"), true, 0.9f, false, "Save the progression in the progression browser."},
    {FourCC("rul+"), true, 0.9f, false, "Add chords to chord progression rules."},
    {FourCC("set!"), false, 0.9f, false, "Replace the progression in all or parts of the composition."},
    {FourCC("drag"), false, 1.0f, true,
     "Drag the phrase and drop it on a Velquor track.\nCtrl-drag drags a MIDI file."},
    {FourCC("penc"), true, 0.9f, false, "Preview and edit this phrase in the Phrase Editor"},
    {FourCC("dba+"), true, 0.9f, false, "Save the phrase in the phrase library."},
    {FourCC("set!"), true, 0.9f, false, "Insert phrase into the composition"},
}};
} // namespace

const ai_panel_button_setup& AIPanelButtonSetup(ai_panel_button::Kind kind)
{
    // The index is not checked, so kind must be one of the enumerators.
    return kSetups[static_cast<size_t>(kind)];
}

UIButton* MakeAIPanelButton(const char* label, ai_panel_button::Kind kind,
                            std::function<void(UIButton*)> click)
{
    const ai_panel_button_setup& setup = AIPanelButtonSetup(kind);
    auto* button = new UIButton(label, std::move(click));
    button->SetupAsIconButton(setup.icon, setup.icon, setup.momentary, setup.help, 0, setup.scale, 0, 0);
    if (setup.firesOnPress) button->SetBehaviour(UIB_NO_STATE_CHANGE);
    // The same rounding and hover fill apply to all kinds and are therefore not in the table.
    button->SetRounded(kHoverFill, -1, false);
    button->SetHelpText(setup.help);
    button->FixSizeToPreferred();
    return button;
}
