#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

class PMessage;
class TESKEditor;

// The commands of the editor window: four-character code -> what the editor does. Each duty of the editor
// adds its own codes (files, playback, preferences, views); a code nobody added does nothing.
class EditorCommandTable
{
public:
    using Command = std::function<void(TESKEditor& editor, PMessage& message)>;

    // A later Add for the same code replaces the earlier one.
    void Add(uint32_t code, Command command);
    bool Has(uint32_t code) const { return fCommands.count(code) != 0; }
    // Runs the command for the message's code; false when the table has none.
    bool Dispatch(TESKEditor& editor, PMessage& message) const;

private:
    std::unordered_map<uint32_t, Command> fCommands;
};
