#include "editor/ShortcutFileCommands.h"

#include "editor/KeyboardFocusHandler.h"
#include "ui/toolkit/ShellOpen.h"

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
