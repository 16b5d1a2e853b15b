#pragma once

#include <string>
#include <vector>

class Platform;
class UIWindowBase;

// The file manager's context menu for a list of paths, as our own menu: Linux desktops have no shell menu
// that another program can show. Each command starts the desktop's programs with argument lists (xdg-open,
// gio), never through a shell. The single path "#trash" stands for the trash and gets the trash's own menu.
namespace explorer_menu
{

enum class Command
{
    Open,
    ShowInFolder,
    CopyPath,
    MoveToTrash,
    OpenTrash,
    EmptyTrash,
};

struct entry
{
    std::string label;
    Command command;
};

// What the menu is for: the paths that resolve to existing files or folders (made absolute, in order; the
// others skipped), or the trash.
struct target
{
    std::vector<std::string> paths;
    bool trash = false;
    bool IsEmpty() const { return !trash && paths.empty(); }
};

// "#trash" alone is the trash; with other paths it is an ordinary path (and, not existing, skipped).
target Resolve(const std::vector<std::string>& paths);
// The menu's entries for the target; none for an empty one.
std::vector<entry> Entries(const target& what);
// Carries out a command; false when nothing could be started. Emptying the trash asks first, in the window
// the menu belongs to when one is given, else in the platform's box; anything but Yes keeps the trash.
bool Run(Command command, const target& what, Platform* platform, UIWindowBase* window = nullptr);

} // namespace explorer_menu
