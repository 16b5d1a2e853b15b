#pragma once

#include "framework/PString.h"

#include <string>

class KeyboardFocusHandler;

// What the keyboard-shortcuts page does with shortcut files and the HTML table.

inline constexpr const char* kShortcutFileExtension = ".vqKEYS";
inline constexpr const char* kDefaultShortcutFileName = "MyShortcuts.vqKEYS";
inline constexpr const char* kDefaultShortcutTableName = "MyShortcuts.html";
inline constexpr const char* kShownShortcutTableName = "VQShortcuts.html";

// The path with the extension appended unless it already ends with it (compared case-sensitively).
PString WithExtension(const char* path, const char* extension);

// Where "Show the table" writes the table: "<data folder>/Settings/VQShortcuts.html".
std::string ShownShortcutTablePath(const char* dataFolder);

// Writes the table (two shortcuts per row when paired) to ShownShortcutTablePath and opens it in the
// desktop's browser. False when the table could not be written or nothing could be started.
bool ShowShortcutTable(const KeyboardFocusHandler& handler, const char* dataFolder, bool paired);
