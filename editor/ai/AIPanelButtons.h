#pragma once

#include <cstdint>
#include <functional>

class UIButton;

// The icon buttons of the AI panels: one row of the table each.
namespace ai_panel_button
{
enum Kind : int
{
    kChordDrag,
    kProgressionDrag,
    kScaleSet,
    kEdit,
    kSave,
    kAddToRules,
    kProgressionSet,
    kPhraseDrag,
    kPhraseEdit,
    kPhraseSave,
    kPhraseSet,
};
} // namespace ai_panel_button

struct ai_panel_button_setup
{
    uint32_t icon;
    bool momentary;
    float scale;
    bool firesOnPress; // acts on mouse-down, with no pressed look
    const char* help;
};

const ai_panel_button_setup& AIPanelButtonSetup(ai_panel_button::Kind kind);
// The button named label, set up as its row says, rounded, with its help text and fixed at its size.
UIButton* MakeAIPanelButton(const char* label, ai_panel_button::Kind kind,
                            std::function<void(UIButton*)> click);
