#pragma once

class EditorCommandTable;

// Fields of the bound-variable commands: the variable's id in the editor's registry ('LONG'), the new value
// ("value", else "state", else 0) and, for 'Mi32', the id of the value source to copy.
inline constexpr const char* kVariableIdField = "variable";
inline constexpr const char* kMenuSelectorField = "menuselector";

// The bound-variable commands of the editor window: '!boo', '!i32', '!ui3', '#i32' and those with a
// follow-up, 'Au32', 'Gi32', 'MClk', 'Pdly', 'Pi32', 'Ti32' and 'Mi32'.
void AddPreferenceCommands(EditorCommandTable& table);
