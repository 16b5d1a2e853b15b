#pragma once

#include <string>

class EditorCommandTable;
class TESKEditor;

// The colour themes of the "User Interface" settings page: 'Them' applies a built-in theme by its "theme"
// name, 'ThmI' and 'ThmE' ask for a theme file to load or a name to save the current theme under. Each one
// ends by bringing the page's colour and shape rows in line with the theme.
void AddThemeCommands(EditorCommandTable& table);

inline constexpr const char* kThemeFileExtension = ".vqTHEME";
inline constexpr const char* kDefaultThemeFileName = "MyTheme.vqTHEME";
inline constexpr const char* kThemeFileFilter = "Theme Files (*.vqTHEME):*.vqTHEME:All Files:*.*";
inline constexpr const char* kBuiltinThemeNotice =
    "Please restart the application.\n(some buttons are not updated live at the moment)";

// "<data folder>/UIThemes", made when missing; empty without a data folder.
std::string ThemeFolder();

// Writes the current theme to path, with the extension appended unless the name already ends with it.
// False (and any file already there untouched) when it cannot be written; the error is shown.
bool ExportThemeFile(TESKEditor& editor, const char* path);
// Loads the theme file, redraws the window and refreshes the page. A file that is no theme changes nothing
// and shows an error; false then.
bool ImportThemeFile(TESKEditor& editor, const char* path);
