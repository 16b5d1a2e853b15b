// Any bytes as a shortcut file, read into a table with the program's default shortcuts. A file is taken
// whole or not at all: a refused one leaves every shortcut as it was; a taken one keeps the table's size
// and its areas, and what it set must write out and read back to the same table.
#include "fuzz/FuzzFiles.h"

#include "editor/DefaultKeyboardShortcuts.h"
#include "editor/KeyboardFocusHandler.h"
#include "framework/PMessage.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> ShortcutTableBytes(const KeyboardFocusHandler& handler)
{
    PMessage message(0);
    handler.SaveToMessage(&message);
    return message.Flattened();
}

// The program's table as it starts: made once, and copied for each input (building the defaults took most of
// an input's time).
const KeyboardFocusHandler& DefaultTable()
{
    static const KeyboardFocusHandler table = []
    {
        KeyboardFocusHandler made;
        made.AddFocusArea(0x7472616B, "Track Headers", true); // 'trak'
        made.AddFocusArea(0x776F726B, "Workspace", true);     // 'work'
        RegisterDefaultShortcuts(made);
        return made;
    }();
    return table;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> before = ShortcutTableBytes(DefaultTable());
    if (size > (1u << 20)) return 0;
    fuzz_files::ClearScratchFolder();
    const std::string path = fuzz_files::PathOf("Settings/input.vqKEYS");
    fuzz_files::WriteFile(path, data, size);

    KeyboardFocusHandler handler(DefaultTable());
    const int32_t shortcuts = handler.CountShortcuts();
    if (!handler.LoadFromFile(path.c_str()))
    {
        if (ShortcutTableBytes(handler) != before) std::abort();
        return 0;
    }
    if (handler.CountShortcuts() != shortcuts || handler.CountAreas() != 2) std::abort();
    const std::vector<uint8_t> loaded = ShortcutTableBytes(handler);

    const std::string copy = fuzz_files::PathOf("Settings/copy.vqKEYS");
    if (!handler.SaveToFile(copy.c_str())) std::abort();
    KeyboardFocusHandler again(DefaultTable());
    if (!again.LoadFromFile(copy.c_str())) std::abort();
    if (ShortcutTableBytes(again) != loaded) std::abort();
    return 0;
}
