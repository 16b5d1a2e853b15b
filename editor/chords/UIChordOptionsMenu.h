#pragma once

#include "ui/toolkit/UIButton.h"

#include <cstdint>
#include <string>
#include <vector>

class UIChordSettings;
class UIPopUp;

// Entry groups of the chord options menu.
namespace chord_menu_flag
{
inline constexpr uint32_t CMF_COLOR = 0x1;
inline constexpr uint32_t CMF_COLOR_COMMON_NOTES = 0x2;
inline constexpr uint32_t CMF_COLOR_SUGGESTION = 0x4;
inline constexpr uint32_t CMF_PREVIEW = 0x8;
inline constexpr uint32_t CMF_MIDI_IN = 0x10;
inline constexpr uint32_t CMF_NAME_ENTRY = 0x20;
} // namespace chord_menu_flag
using namespace chord_menu_flag;
using ChordMenuFlags = uint32_t;

// The small "Options" button beside chord-button lists: a menu of colour modes, preview options, MIDI input
// and name entry, each changing the chord settings. A new colour mode recolours every registered chord
// button and shows its legend under the button for five seconds.
class UIChordOptionsMenu : public UIButton
{
public:
    static constexpr int64_t kLegendMicros = 5000000;

    explicit UIChordOptionsMenu(ChordMenuFlags flags);
    ~UIChordOptionsMenu() override;

    // Enabled exactly with settings; with a menu too, marks its entries from the settings.
    void SetSettings(UIChordSettings* settings, UIPopUp* menu);
    // The entries of the set groups, with their command codes.
    void BuildMenu(UIPopUp* menu) const;
    // What choosing the entry of that code does.
    void Choose(uint32_t code);
    // The legend a colour code opens (none for 'col0' and other codes): its lines.
    static std::vector<std::string> LegendLines(uint32_t code);
    uint32_t LastLegend() const { return fLastLegend; }

    void UpdateHelpText(PPoint point) override;

    UIChordSettings* settings = nullptr;
    ChordMenuFlags menuFlags = 0;

private:
    void OpenMenu();

    uint32_t fLastLegend = 0;
};
