#pragma once

#include "framework/FourCC.h"

#include <cstdint>

class UIPopUp;

// The MIDI channel number menus of the metronomes and of the preview slots: "1", "2", ... with the 0-based
// channel in each item's int32 field "channel".
namespace channel_menu_code
{
inline constexpr uint32_t kMetronome = FourCC("Chan");
inline constexpr uint32_t kChordPreview = FourCC("ChpC");
inline constexpr uint32_t kScalePreview = FourCC("ChpS");
inline constexpr uint32_t kBassPreview = FourCC("ChpB");
inline constexpr uint32_t kRhythmPreview = FourCC("ChpR");
inline constexpr uint32_t kGuitarPreview = FourCC("ChpG");
} // namespace channel_menu_code

// A sound font offers the channels below the synthesiser's preview and metronome players; any other output
// the 256 channels of the sixteen MIDI outputs.
inline constexpr int32_t kSoundFontChannelChoices = 56;
inline constexpr int32_t kMIDIChannelChoices = 256;

// Empties the menu and fills it with the channels an instrument of that kind offers, each item with the
// code's message; the item of current is marked (none when current is out of the menu).
void FillPreviewChannelMenu(UIPopUp* menu, int32_t instrumentKind, int32_t current, uint32_t code);
// The metronome's: all 256 channels with 'Chan'.
void FillChannelMenu(UIPopUp* menu, int32_t current);
