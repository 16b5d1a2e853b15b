/*
 * Builds shortcut texts from the fields of an action and keeps no state between calls. CommandText
 * looks an action up in the handler and passes it to GetText, while GetMIDIText reads the note
 * field alone. The order of the modifier table, not the bit values, sets the order of the words.
 */
#include "editor/KeyboardShortcut.h"

#include "platform/kit/KeyCodes.h"

PString KeyboardShortcut::GetText(const KeyboardFocusHandler::action_info& action, bool longUnassigned)
{
    // A modifier without a key still counts as assigned and goes on to the key name lookup.
    if (action.key == 0 && action.modifiers == 0)
    {
        PString text;
        text.SetTo(longUnassigned ? "<['keyb'] Unassigned>" : "...");
        return text;
    }
    struct modifier_word
    {
        int32_t bit;
        const char* word;
    };
    static constexpr modifier_word kWords[] = {{static_cast<int32_t>(key_modifier::kCommand), "Option"},
                                               {static_cast<int32_t>(key_modifier::kControl), "Ctrl"},
                                               {static_cast<int32_t>(key_modifier::kAlt), "Alt"},
                                               {static_cast<int32_t>(key_modifier::kShift), "Shift"}};
    PString text;
    for (const modifier_word& entry : kWords)
    {
        if ((action.modifiers & entry.bit) == 0) continue;
        if (!text.IsEmpty()) text += "+";
        text += entry.word;
    }
    PString keyName;
    GetKeyName(action.key, &keyName);
    if (!text.IsEmpty()) text += "+";
    text += keyName;
    return text;
}

PString KeyboardShortcut::GetMIDIText(const KeyboardFocusHandler::action_info& action)
{
    if (action.midiNote == 0)
    {
        PString text;
        text.SetTo("<['piaw'] Unassigned>");
        return text;
    }
    static constexpr const char* kNoteNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                 "F#", "G",  "G#", "A",  "A#", "B"};
    // The note number sits above the status byte: 0x3C90 gives 60, where 60 % 12 = 0 picks "C" and
    // 60 / 12 - 1 = 4 is the octave, so the text is "C4".
    const int32_t note = (action.midiNote >> 8) & 0x7F;
    return PString::Format("%s%d", kNoteNames[note % 12], note / 12 - 1);
}

PString KeyboardShortcut::CommandText(const KeyboardFocusHandler* handler, uint32_t actionID,
                                      bool emptyUnassigned)
{
    if (handler == nullptr) return PString();
    for (int32_t i = 0; i < handler->CountShortcuts(); ++i)
    {
        const KeyboardFocusHandler::action_info* action = handler->ShortcutAt(i);
        // Focus groups are not compared, so the first match decides even when it has no key and a
        // later one has.
        if (action == nullptr || action->actionID != actionID) continue;
        if (emptyUnassigned && action->key == 0 && action->modifiers == 0) return PString();
        return GetText(*action, false);
    }
    return PString();
}
