// The shortcut message and the ".vqKEYS" file that holds it.
#include "editor/KeyboardFocusHandler.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "framework/SafeFileWriter.h"

#include <algorithm>
#include <cstring>
#include <iterator>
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
    // The fields' values are gathered in one pass over the entries: looking each value up by its place would
    // pass over the whole message for every field of every record, which a file of many records makes slow.
    constexpr const char* kFields[] = {"focusID", "actionID", "global", "key", "modi", "midi"};
    constexpr size_t kFieldCount = std::size(kFields);
    std::vector<int32_t> values[kFieldCount];
    // A field stored as anything but a number is damaged, not missing: its entry is passed over rather than
    // taking the value before (or none) and unassigning the action's key.
    bool damaged[kFieldCount] = {};
    for (int i = 0; i < message.CountEntries(); ++i)
    {
        const message_entry* entry = message.EntryAt(i);
        if (entry == nullptr) continue;
        for (size_t field = 0; field < kFieldCount; ++field)
        {
            if (std::strcmp(entry->name, kFields[field]) != 0) continue;
            if (entry->type != message_type::Int32)
            {
                damaged[field] = true;
                break;
            }
            // Never more than an int32 holds, whatever size the file gave.
            int32_t value = 0;
            std::memcpy(&value, entry->Data(), std::min<size_t>(entry->size, sizeof(value)));
            values[field].push_back(value);
            break;
        }
    }
    std::vector<action_info> records;
    int32_t current[kFieldCount] = {};
    const auto read = [&](size_t field, size_t n)
    {
        if (n < values[field].size())
        {
            current[field] = values[field][n];
            return true;
        }
        return !damaged[field];
    };
    for (size_t n = 0; n < values[0].size(); ++n)
    {
        read(0, n);
        bool whole = true;
        for (size_t field = 1; field < kFieldCount; ++field)
            whole = read(field, n) && whole;
        if (!whole) continue;
        action_info record;
        record.focusID = static_cast<uint32_t>(current[0]);
        record.actionID = static_cast<uint32_t>(current[1]);
        record.global = current[2] != 0;
        record.key = current[3];
        record.modifiers = current[4];
        record.midiNote = current[5];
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
