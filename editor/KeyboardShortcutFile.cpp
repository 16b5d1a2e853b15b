// The shortcut message and the ".vqKEYS" file that holds it.
#include "editor/KeyboardFocusHandler.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "framework/SafeFileWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// A shortcut file holds six small entries per action; anything near this size is not one of ours.
constexpr std::streamoff kMaxShortcutFileBytes = 4 * 1024 * 1024;

bool ReadShortcutFileBytes(const char* path, std::vector<char>* bytes)
{
    // Through the file layer's check: a pipe or a device named as the shortcut file is refused, not waited
    // on.
    PBuffer file;
    if (file.ReadFile(path, false, kMaxShortcutFileBytes) != 0 || file.Capacity() <= 0) return false;
    const char* data = reinterpret_cast<const char*>(file.Data());
    bytes->assign(data, data + file.Capacity());
    return true;
}

} // namespace

void KeyboardFocusHandler::SaveToMessage(PMessage* message) const
{
    if (message == nullptr) return;
    for (const action_info& action : fShortcuts)
    {
        message->AddInt32("focusID", static_cast<int32_t>(action.focusID));
        message->AddInt32("actionID", static_cast<int32_t>(action.actionID));
        message->AddInt32("global", action.global ? 1 : 0);
        message->AddInt32("key", action.key);
        message->AddInt32("modi", action.modifiers);
        message->AddInt32("midi", action.midiNote);
    }
}

std::vector<KeyboardFocusHandler::action_info>
KeyboardFocusHandler::ReadShortcutRecords(const PMessage& message)
{
    // An entry missing from a shorter list keeps the value of the action before it, as older files expect.
    std::vector<action_info> records;
    int32_t actionID = 0;
    int32_t global = 0;
    int32_t key = 0;
    int32_t modifiers = 0;
    int32_t midi = 0;
    int32_t focusID = 0;
    // A field stored as anything but a number is damaged, not missing: its entry is passed over rather than
    // taking the value before (or none) and unassigning the action's key.
    const auto damaged = [&message](const char* name)
    {
        for (int i = 0; i < message.CountEntries(); ++i)
        {
            const message_entry* entry = message.EntryAt(i);
            if (entry != nullptr && entry->type != message_type::Int32 && std::strcmp(entry->name, name) == 0)
                return true;
        }
        return false;
    };
    const auto read = [&message, &damaged](const char* name, int32_t* value, int n)
    { return message.FindInt32(name, value, n) == 0 || !damaged(name); };
    for (int n = 0; message.FindInt32("focusID", &focusID, n) == 0; ++n)
    {
        bool whole = read("actionID", &actionID, n);
        whole = read("global", &global, n) && whole;
        whole = read("key", &key, n) && whole;
        whole = read("modi", &modifiers, n) && whole;
        whole = read("midi", &midi, n) && whole;
        if (!whole) continue;
        action_info record;
        record.focusID = static_cast<uint32_t>(focusID);
        record.actionID = static_cast<uint32_t>(actionID);
        record.global = global != 0;
        record.key = key;
        record.modifiers = modifiers;
        record.midiNote = midi;
        records.push_back(std::move(record));
    }
    return records;
}

void KeyboardFocusHandler::ApplyRecord(const action_info& record, action_info& action)
{
    int32_t storedKey = record.key;
    // Keys these two actions had in older versions, which now belong to other actions.
    if (action.actionID == FourCC("2New") && storedKey == 'M') storedKey = '-';
    if (action.actionID == FourCC("FLME") && storedKey == 'F') storedKey = 'M';
    action.key = storedKey;
    action.modifiers = record.modifiers;
    action.midiNote = record.midiNote;
    action.global = record.global;
}

void KeyboardFocusHandler::LoadFromMessage(const PMessage& message)
{
    for (const action_info& record : ReadShortcutRecords(message))
        if (action_info* action = FindShortcut(record.focusID, record.actionID)) ApplyRecord(record, *action);
}

void KeyboardFocusHandler::ApplyStoredShortcuts(const PMessage& message)
{
    fStoredRecords = ReadShortcutRecords(message);
    LoadFromMessage(message);
}

void KeyboardFocusHandler::SaveForSettings(PMessage* message) const
{
    if (message == nullptr) return;
    SaveToMessage(message);
    // The user's keys for actions whose panels have not registered them (yet) go back as they came.
    for (const action_info& record : fStoredRecords)
    {
        const bool registered =
            std::any_of(fShortcuts.begin(), fShortcuts.end(),
                        [&](const action_info& action)
                        { return action.focusID == record.focusID && action.actionID == record.actionID; });
        if (registered) continue;
        message->AddInt32("focusID", static_cast<int32_t>(record.focusID));
        message->AddInt32("actionID", static_cast<int32_t>(record.actionID));
        message->AddInt32("global", record.global ? 1 : 0);
        message->AddInt32("key", record.key);
        message->AddInt32("modi", record.modifiers);
        message->AddInt32("midi", record.midiNote);
    }
}

bool KeyboardFocusHandler::SaveToFile(const char* path) const
{
    if (path == nullptr || *path == '\0') return false;
    PMessage message(0);
    SaveToMessage(&message);
    const std::vector<uint8_t> flat = message.Flattened();
    if (flat.empty()) return false;
    return WriteFileSafely(path, flat.data(), flat.size()) == 0;
}

bool KeyboardFocusHandler::LoadFromFile(const char* path)
{
    if (path == nullptr || *path == '\0') return false;
    std::vector<char> bytes;
    if (!ReadShortcutFileBytes(path, &bytes)) return false;
    PMessage message;
    if (message.Unflatten(bytes.data(), bytes.size()) != 0) return false;
    LoadFromMessage(message);
    return true;
}
