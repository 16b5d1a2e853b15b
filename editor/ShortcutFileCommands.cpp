#include "editor/ShortcutFileCommands.h"

#include "editor/EditorCommandTable.h"
#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "ui/toolkit/ShellOpen.h"
#include "ui/toolkit/UIFilePanel.h"
#include "ui/window/UIWindowBase.h"

#include <cstring>
#include <filesystem>

PString WithExtension(const char* path, const char* extension)
{
    PString result;
    result.SetTo(path);
    if (extension == nullptr) return result;
    const size_t length = std::strlen(result.String());
    const size_t extLength = std::strlen(extension);
    if (length < extLength || std::strcmp(result.String() + length - extLength, extension) != 0)
        result += extension;
    return result;
}

std::string ShownShortcutTablePath(const char* dataFolder)
{
    if (dataFolder == nullptr || *dataFolder == '\0') return {};
    std::error_code error;
    // ShellOpen takes only a plain absolute path of an existing file, never a file URL.
    std::filesystem::path folder = std::filesystem::absolute(dataFolder, error);
    if (error) return {};
    return (folder / "Settings" / kShownShortcutTableName).lexically_normal().string();
}

bool ShowShortcutTable(const KeyboardFocusHandler& handler, const char* dataFolder, bool paired)
{
    const std::string path = ShownShortcutTablePath(dataFolder);
    if (path.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    const bool written =
        paired ? handler.ExportHTMLTablePaired(path.c_str()) : handler.ExportHTMLTable(path.c_str());
    if (!written) return false;
    return ShellOpen(path.c_str());
}

namespace
{
enum class ShortcutFileJob
{
    Import,
    Export,
    Table,
};

void ShowShortcutFileError(TESKEditor& editor, const char* text)
{
    UIWindowBase::ShowErrorFeedback(editor.GetWindow(), text);
}

// The panel lives until its answer: the callback runs once, on the window's looper, and frees it.
void AskForShortcutFile(TESKEditor& editor, ShortcutFileJob job)
{
    const std::string folder = ShortcutSettingsFolder();
    const bool import = job == ShortcutFileJob::Import;
    TESKEditor* owner = &editor;
    auto* panel = new UIFilePanel(
        import ? file_panel_mode::kOpenFile : file_panel_mode::kSaveFile, folder.c_str(),
        import ? nullptr
               : (job == ShortcutFileJob::Table ? kDefaultShortcutTableName : kDefaultShortcutFileName),
        import ? "Select a shortcut file to open" : "Save current shortcuts",
        [owner, job](UIFilePanel* chosen)
        {
            if (chosen->GetResult() == 0)
            {
                const char* path = chosen->GetPath().String();
                if (job == ShortcutFileJob::Import)
                    ImportShortcutFile(*owner, path);
                else if (job == ShortcutFileJob::Export)
                    ExportShortcutFile(*owner, path);
                else
                    ExportShortcutTable(*owner, path);
            }
            delete chosen;
        });
    panel->SetFilter(job == ShortcutFileJob::Table ? kShortcutTableFilter : kShortcutFileFilter);
    if (panel->Show(editor.GetWindow()) != 0) delete panel;
}

void OpenShortcutTable(TESKEditor& editor, bool paired)
{
    PApplication* application = PApplication::Current();
    KeyboardFocusHandler* handler = editor.GetFocusHandler();
    if (application == nullptr || handler == nullptr) return;
    const PString data = application->GetDataFolder();
    if (!ShowShortcutTable(*handler, data.String(), paired))
        ShowShortcutFileError(editor, "The shortcut table could not be shown.");
}
} // namespace

std::string ShortcutSettingsFolder()
{
    PApplication* application = PApplication::Current();
    if (application == nullptr) return {};
    const PString data = application->GetDataFolder();
    if (data.Length() == 0) return {};
    const std::filesystem::path folder = std::filesystem::path(std::string(data.View())) / "Settings";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder.string();
}

bool ImportShortcutFile(TESKEditor& editor, const char* path)
{
    KeyboardFocusHandler* handler = editor.GetFocusHandler();
    if (handler == nullptr || path == nullptr || *path == '\0') return false;
    if (!handler->LoadFromFile(path))
    {
        ShowShortcutFileError(editor, "This file is not a shortcut file.\nThe shortcuts were not changed.");
        return false;
    }
    editor.PageHooks().RebuildShortcutsList();
    return true;
}

bool ExportShortcutFile(TESKEditor& editor, const char* path)
{
    KeyboardFocusHandler* handler = editor.GetFocusHandler();
    if (handler == nullptr || path == nullptr || *path == '\0') return false;
    const PString target = WithExtension(path, kShortcutFileExtension);
    if (handler->SaveToFile(target.String())) return true;
    ShowShortcutFileError(editor, "The shortcuts could not be saved.");
    return false;
}

bool ExportShortcutTable(TESKEditor& editor, const char* path)
{
    KeyboardFocusHandler* handler = editor.GetFocusHandler();
    if (handler == nullptr || path == nullptr || *path == '\0') return false;
    const PString target = WithExtension(path, ".html");
    if (handler->ExportHTMLTable(target.String())) return true;
    ShowShortcutFileError(editor, "The shortcut table could not be saved.");
    return false;
}

void AddShortcutFileCommands(EditorCommandTable& table)
{
    table.Add(FourCC("ShCI"),
              [](TESKEditor& editor, PMessage&) { AskForShortcutFile(editor, ShortcutFileJob::Import); });
    table.Add(FourCC("ShCE"),
              [](TESKEditor& editor, PMessage&) { AskForShortcutFile(editor, ShortcutFileJob::Export); });
    table.Add(FourCC("ShCH"),
              [](TESKEditor& editor, PMessage&) { AskForShortcutFile(editor, ShortcutFileJob::Table); });
    table.Add(FourCC("ShCB"), [](TESKEditor& editor, PMessage&) { OpenShortcutTable(editor, false); });
    table.Add(FourCC("ShC2"), [](TESKEditor& editor, PMessage&) { OpenShortcutTable(editor, true); });
}
