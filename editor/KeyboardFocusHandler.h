#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PMessage;

// The keyboard-shortcut table: the focus areas of the editor window (each a code, a name and whether its
// shortcuts are global) with the current one, and the actions with their key and MIDI-note shortcuts, which
// go to shortcut files and HTML tables. Window thread only.
class KeyboardFocusHandler
{
public:
    // (key, modifiers, down): true when a shortcut took the key.
    using KeyHandler = std::function<bool(uint32_t key, uint32_t modifiers, bool down)>;

    struct focus_area
    {
        uint32_t code = 0;
        PString name;
        bool global = false;
    };

    // One action and its shortcuts. key is the window layer's key code (0 none), modifiers the four message
    // bits (Shift 1, Ctrl 2, Alt 4, Win 8), midiNote a note-on's status byte | note << 8 (0 none).
    struct action_info
    {
        uint32_t focusID = 0;
        uint32_t actionID = 0;
        bool global = false;
        PString name;
        int32_t key = 0;
        int32_t modifiers = 0;
        int32_t midiNote = 0;
    };

    explicit KeyboardFocusHandler(KeyHandler keyHandler = {});

    void AddFocusArea(uint32_t code, const char* name, bool global);
    int32_t CountAreas() const { return static_cast<int32_t>(fAreas.size()); }
    const focus_area* AreaAt(int32_t index) const;

    // Appends an action with its default key and no MIDI note.
    void AddShortcut(uint32_t focusID, uint32_t actionID, bool global, const char* name, int32_t key,
                     int32_t modifiers);
    int32_t CountShortcuts() const { return static_cast<int32_t>(fShortcuts.size()); }
    const action_info* ShortcutAt(int32_t index) const;
    action_info* ShortcutAt(int32_t index);
    // The first registered action with these ids, or null.
    action_info* FindShortcut(uint32_t focusID, uint32_t actionID);
    // The display name of the area with this code; "Global" when no such area is registered.
    PString AreaName(uint32_t code) const;

    // The shortcut message: six int32 entries per action in registration order ("focusID", "actionID",
    // "global", "key", "modi", "midi"), the n-th of each name belonging to the n-th action.
    void SaveToMessage(PMessage* message) const;
    // Applies a shortcut message: actions it names take its values, the others keep theirs, and entries of
    // actions no longer registered are passed over.
    void LoadFromMessage(const PMessage& message);
    // The shortcut file is the flat shortcut message and nothing else. Saving replaces the file whole or
    // leaves it as it was; a file that cannot be read or unflattened changes nothing. False on failure.
    bool SaveToFile(const char* path) const;
    bool LoadFromFile(const char* path);
    // The shortcut table as an HTML document: one shortcut per row, or two per row (five columns).
    std::string BuildHTMLTable(bool paired) const;
    bool ExportHTMLTable(const char* path) const;
    bool ExportHTMLTablePaired(const char* path) const;

    // The current area's code; 0 without areas.
    uint32_t CurrentArea() const;
    // value 0: the first area with this code becomes current (an unknown code changes nothing). value 1:
    // the next area of the list, after the last the first; a next area 'edit' is passed over for the first.
    void SetFocusArea(uint32_t code, int32_t value);
    // Makes the area with this code current and resets the selected entry, when it is not current already.
    void SelectArea(uint32_t code);
    int32_t SelectedEntry() const { return fSelectedEntry; }

    bool HandleKey(uint32_t key, uint32_t modifiers, bool down);
    // The window's focus: true when it changed.
    bool SetWindowFocused(bool focused);
    bool IsWindowFocused() const { return fWindowFocused; }

private:
    KeyHandler fKeyHandler;
    std::vector<focus_area> fAreas;
    std::vector<action_info> fShortcuts;
    int32_t fCurrent = -1;
    int32_t fSelectedEntry = 0;
    bool fWindowFocused = false;
};
