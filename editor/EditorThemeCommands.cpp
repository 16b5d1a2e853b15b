#include "editor/EditorThemeCommands.h"

#include "editor/EditorCommandTable.h"
#include "editor/ShortcutFileCommands.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIFilePanel.h"
#include "ui/window/UIWindowBase.h"

#include <filesystem>

namespace
{
void RedrawEditorWindow(TESKEditor& editor)
{
    if (UIWindowBase* window = editor.GetWindow()) window->RedrawAll();
}

void ApplyBuiltinThemeCommand(TESKEditor& editor, PMessage& message)
{
    const char* name = message.GetString("theme", nullptr);
    UIColorManager* colours = UIColorManager::Current();
    if (name == nullptr || colours == nullptr) return;
    // The same way the start applies a theme, so that the window looks as it will after a restart.
    colours->ApplyBuiltinTheme(name, false);
    RedrawEditorWindow(editor);
    editor.UpdateUISettingsPanel();
    UIWindowBase::ShowInfoFeedback(editor.GetWindow(), kBuiltinThemeNotice, nullptr, true);
}

// The panel lives until its answer: the callback runs once, on the window's looper, and frees it.
void AskForThemeFile(TESKEditor& editor, bool save)
{
    const std::string folder = ThemeFolder();
    TESKEditor* owner = &editor;
    auto* panel = new UIFilePanel(save ? file_panel_mode::kSaveFile : file_panel_mode::kOpenFile,
                                  folder.c_str(), save ? kDefaultThemeFileName : nullptr,
                                  save ? "Save the current theme" : "Select a theme to open",
                                  [owner, save](UIFilePanel* chosen)
                                  {
                                      if (chosen->GetResult() == 0)
                                      {
                                          if (save)
                                              ExportThemeFile(*owner, chosen->GetPath().String());
                                          else
                                              ImportThemeFile(*owner, chosen->GetPath().String());
                                      }
                                      delete chosen;
                                  });
    panel->SetFilter(kThemeFileFilter);
    if (panel->Show(editor.GetWindow()) != 0) delete panel;
}
} // namespace

std::string ThemeFolder()
{
    PApplication* application = PApplication::Current();
    if (application == nullptr) return {};
    const PString data = application->GetDataFolder();
    if (data.Length() == 0) return {};
    const std::filesystem::path folder = std::filesystem::path(std::string(data.View())) / "UIThemes";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder.string();
}

bool ExportThemeFile(TESKEditor& editor, const char* path)
{
    UIColorManager* colours = UIColorManager::Current();
    if (path == nullptr || *path == '\0' || colours == nullptr) return false;
    const PString target = WithExtension(path, kThemeFileExtension);
    if (colours->SaveThemeFile(target.String()) == 0) return true;
    PString text("Could not save the theme to ");
    text += target;
    UIWindowBase::ShowErrorFeedback(editor.GetWindow(), text);
    return false;
}

bool ImportThemeFile(TESKEditor& editor, const char* path)
{
    UIColorManager* colours = UIColorManager::Current();
    if (path == nullptr || *path == '\0' || colours == nullptr) return false;
    if (colours->LoadThemeFile(path) != 0)
    {
        UIWindowBase::ShowErrorFeedback(editor.GetWindow(),
                                        "This file is not a theme file.\nThe theme was not changed.");
        return false;
    }
    RedrawEditorWindow(editor);
    editor.UpdateUISettingsPanel();
    return true;
}

void AddThemeCommands(EditorCommandTable& table)
{
    table.Add(FourCC("Them"), &ApplyBuiltinThemeCommand);
    table.Add(FourCC("ThmI"), [](TESKEditor& editor, PMessage&) { AskForThemeFile(editor, false); });
    table.Add(FourCC("ThmE"), [](TESKEditor& editor, PMessage&) { AskForThemeFile(editor, true); });
}

void TESKEditor::UpdateUISettingsPanel()
{
    fPageHooks.RefreshUISettings();
    RedrawEditorWindow(*this);
}
