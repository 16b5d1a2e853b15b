#pragma once

#include "framework/FourCC.h"

#include <cstdint>

class EditorCommandTable;

// 'Merg' with "file": the composition file is loaded and the merge dialog opens for it.
void AddMergeCommands(EditorCommandTable& table);

namespace merge_command
{
inline constexpr uint32_t kMerge = FourCC("Merg");
} // namespace merge_command
