#pragma once

#include <string_view>

// The plain-text log written while the plug-in folders are scanned: every write opens the file, appends and
// closes it again, so a plug-in that takes the process down leaves every line before its crash on disk.
void EnableVST3DebugLog(bool on);
// Copies at most 1023 characters.
void SetVST3DebugLogPath(const char* path);
// Appends the text when the log is enabled and has a path.
void WriteVST3DebugLog(std::string_view text);
