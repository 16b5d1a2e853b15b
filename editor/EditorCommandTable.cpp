/*
 * Keeps one callable for each message code and runs the one that matches.
 */
#include "editor/EditorCommandTable.h"

#include "framework/PMessage.h"

#include <utility>

void EditorCommandTable::Add(uint32_t code, Command command)
{
    fCommands[code] = std::move(command);
}

bool EditorCommandTable::Dispatch(TESKEditor& editor, PMessage& message) const
{
    auto found = fCommands.find(message.what);
    // Calling an empty std::function would throw, so it counts as no command.
    if (found == fCommands.end() || !found->second) return false;
    found->second(editor, message);
    return true;
}
