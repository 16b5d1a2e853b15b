#pragma once

#include "framework/FourCC.h"

#include <cstdint>

class PMessage;
class TESKEditor;

// The plug-in hosting options of the standalone's settings, set on the main window: 'Vi32' stores an editor
// variable ("variable", then "value" or "state") and passes "openvstiw" on to the plug-in roster and the
// editor windows' options to the open editor windows; 'over',
// 'Dins' and '1ins' store "state" as the settings "VSTcreateINST", "VSTdelINST" and "VST1instance".
namespace standalone_option
{
inline constexpr uint32_t kSetHostingVariable = FourCC("Vi32");
inline constexpr uint32_t kCreateInstrumentFiles = FourCC("over");
inline constexpr uint32_t kDeleteInstrumentFiles = FourCC("Dins");
inline constexpr uint32_t kOneInstance = FourCC("1ins");
} // namespace standalone_option

// False for any other message.
bool HandleStandaloneOption(const PMessage& message, TESKEditor& editor);
