#pragma once

#include "editor/KeyboardFocusHandler.h"
#include "framework/PString.h"

// The texts a shortcut list shows for an action's key and MIDI shortcuts.
class KeyboardShortcut
{
public:
    KeyboardShortcut() = delete;

    // "Option+Ctrl+Alt+Shift+<key name>" with the words of the modifiers present; an action without key and
    // modifiers reads "<['keyb'] Unassigned>" when longUnassigned is set, else "...".
    static PString GetText(const KeyboardFocusHandler::action_info& action, bool longUnassigned);
    // The note of the MIDI shortcut with sharps and octaves from -1 ("C-1" to "G9"); "<['piaw'] Unassigned>"
    // without one.
    static PString GetMIDIText(const KeyboardFocusHandler::action_info& action);
    // What a menu shows beside a command: GetText (short form) of the first action registered for it; empty
    // without a handler or such an action, and for an action without key and modifiers when emptyUnassigned.
    static PString CommandText(const KeyboardFocusHandler* handler, uint32_t actionID, bool emptyUnassigned);
};
