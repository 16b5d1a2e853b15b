#pragma once

#include "framework/FourCC.h"

#include <cstdint>

class EditorCommandTable;

namespace core_command
{
// A custom loader's record count for the settings: "name" ("lastphreccnt", "lastrhreccnt") and "count".
inline constexpr uint32_t kLoaderRecordCount = FourCC("LdRc");
// To the "songeditor" context: the master track's new default height ("height", pixels at the base text
// size).
inline constexpr uint32_t kMasterTrackHeight = FourCC("MTht");
} // namespace core_command

// The core's codes: the keyboard focus areas ('focL', 'focM', 'focT', 'focW', 'focu'), the audio-device
// codes passed on to the application, and the loaders' record counts.
void AddCoreCommands(EditorCommandTable& table);
