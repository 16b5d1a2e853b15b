#pragma once

#include <cstdint>
#include <span>

class KeyboardFocusHandler;

// One row of the default shortcut table. key is the window layer's key code (0: no default key), modifiers
// the message bits (Shift 1, Ctrl 2, Alt 4).
struct default_shortcut
{
    uint32_t focusID;
    uint32_t actionID;
    bool global;
    const char* description;
    int32_t key;
    int32_t modifiers;
    // True while no panel carries the action out: the row is kept in the table but not registered, so the
    // shortcut list offers no command that would do nothing. A key the user stored for it is kept all the
    // same (KeyboardFocusHandler::ApplyStoredShortcuts).
    bool awaitsReceiver;
};

// The whole default table, in the order the shortcut files store it: the track headers first, then the
// timeline, the master track, the workspace, the chord selector, the phrase editor, the melody editor and the
// MIDI recaster. The same action code may appear in several areas; each is its own record.
std::span<const default_shortcut> DefaultShortcutTable();

// Appends the table's records that have a receiver to the handler, in table order.
void RegisterDefaultShortcuts(KeyboardFocusHandler& handler);
