#pragma once

#include "framework/PString.h"

#include <string>

class EditorCommandTable;
class KeyboardFocusHandler;
class TESKEditor;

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

inline constexpr const char* kShortcutFileFilter = "Shortcut Files (*.vqKEYS):*.vqKEYS:All Files:*.*";
inline constexpr const char* kShortcutTableFilter = "HTML Files (*.html):*.html:All Files:*.*";

// "<data folder>/Settings", made when missing; empty without a data folder.
std::string ShortcutSettingsFolder();

// The keyboard-shortcuts page's menu: 'ShCI' import, 'ShCE' export, 'ShCH' export the HTML table, 'ShCB'
// and 'ShC2' open the table (one or two columns) in the browser.
void AddShortcutFileCommands(EditorCommandTable& table);

// Loads the shortcut file into the editor's table and rebuilds the shortcut page's rows. A file that
// cannot be read or is no shortcut file changes nothing and shows an error; false then.
bool ImportShortcutFile(TESKEditor& editor, const char* path);
// Writes the shortcut file, or the one-column HTML table, with the extension appended unless present. False
// (and an error shown, any old file untouched) when it cannot be written.
bool ExportShortcutFile(TESKEditor& editor, const char* path);
bool ExportShortcutTable(TESKEditor& editor, const char* path);
