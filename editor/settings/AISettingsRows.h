#pragma once

#include <string>
#include <vector>

class SettingsListPage;
class TESKEditor;
class UIListItem;
class UIPopUp;

inline constexpr const char* kAIKeyStoredHint = "(stored, hidden)";
inline constexpr const char* kAIKeyEmptyHint = "API key";

// One entry of the model menu: a model directly in the menu (empty provider) or a provider's sub-menu with
// its models, in menu order.
struct ai_model_menu_group
{
    std::string provider;
    std::vector<std::string> models;
};

// The model names as the menu shows them: sorted by byte order, a name "provider/model…" under its provider
// (a quoted stretch is not split, a backslash escapes a quote, a run of slashes counts as one), a new
// sub-menu whenever the provider changes, and a sub-menu of a single model put back into the menu itself.
std::vector<ai_model_menu_group> GroupModelNames(std::vector<std::string> names);

// The language-model service rows of the "AI Functions" group, in their order: the service state with
// "Start AI LLM services", the service choice, the API key (shown masked, never in the clear once stored),
// then the group's other items, the model row with its "Select from available models" menu. labelWidth is
// the page's caption column.
void AddAIServiceRows(TESKEditor& editor, SettingsListPage& page, UIListItem* group, float labelWidth);

// What the rows do, for the rows and the tests: the start routine and the filling of the model menu.
void StartAIServices(TESKEditor& editor);
// Empties the menu and fills it; a menu that opens while the service connects says so and takes the models
// once the service answered, while it is open.
void FillAIModelMenu(TESKEditor& editor, UIPopUp* menu);
// The menu's entries as FillAIModelMenu makes them, added after those it holds.
void AddAIModelMenuEntries(TESKEditor& editor, UIPopUp* menu);
