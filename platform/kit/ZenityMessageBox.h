#pragma once

#include "platform/kit/Platform.h"

#include <cstdint>

// A message box through the zenity program, started by exec (see SdlPlatform::ShowMessageBox). The texts go
// to zenity as separate arguments (never through a shell) and are shown without markup. The answer as
// Platform::ShowMessageBox gives it; -1 when zenity is missing or fails.
int32_t ShowZenityMessageBox(MessageBoxIcon icon, MessageBoxButtons buttons, const char* caption,
                             const char* text);
