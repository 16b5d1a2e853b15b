#pragma once

#include "framework/FourCC.h"

#include <cstdint>

class EditorCommandTable;

namespace core_command
{
// A custom loader's record count for the settings: "name" ("lastphreccnt", "lastrhreccnt") and "count".
inline constexpr uint32_t kLoaderRecordCount = FourCC("LdRc");
} // namespace core_command

// The core's codes: the keyboard focus areas ('focL', 'focM', 'focT', 'focW', 'focu'), the audio-device
// codes passed on to the application, and the loaders' record counts.
void AddCoreCommands(EditorCommandTable& table);
