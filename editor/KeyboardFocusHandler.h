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
    // Runs a matched action: (the action's focus group, its action code, whether it is global); true when it
    // was handled.
    using ActionCallback = std::function<bool(uint32_t focusID, uint32_t actionID, bool global)>;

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

    explicit KeyboardFocusHandler(ActionCallback callback = {});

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
    // The shortcuts the settings keep ("shortcuts"): applied as LoadFromMessage does, and remembered, so
    // that an action registered later takes its stored keys and SaveForSettings gives back the records of
    // actions that were never registered, rather than dropping the user's keys for panels not there.
    void ApplyStoredShortcuts(const PMessage& message);
    // The shortcut message for the settings: SaveToMessage, then the remembered records of unregistered
    // actions.
    void SaveForSettings(PMessage* message) const;
    // The shortcut file is the flat shortcut message and nothing else. Saving replaces the file whole or
    // leaves it as it was; a file that cannot be read or unflattened changes nothing. False on failure.
    bool SaveToFile(const char* path) const;
    bool LoadFromFile(const char* path);
    // The shortcut table as an HTML document: one shortcut per row, or two per row (five columns).
    std::string BuildHTMLTable(bool paired) const;
    bool ExportHTMLTable(const char* path) const;
    bool ExportHTMLTablePaired(const char* path) const;

    // The code of the area that has the focus; 0 before any.
    uint32_t CurrentArea() const { return fFocusID; }
    // The keyboard focus moves to the group with this id (1: the next group, after the last the first, an
    // 'edit' next passed over for the first); an id no group has is kept, with the first group's rules for
    // global shortcuts. False when the id had the focus already.
    bool SetFocus(uint32_t id);
    // value 0: the first area with this code becomes current (an unknown code changes nothing). value 1:
    // the next area of the list, after the last the first; a next area 'edit' is passed over for the first.
    void SetFocusArea(uint32_t code, int32_t value);
    // Makes the area with this code current and resets the selected entry, when it is not current already.
    void SelectArea(uint32_t code);
    int32_t SelectedEntry() const { return fSelectedEntry; }

    // A key press (the window layer's key code and modifier bits) runs the first matching shortcut: one of
    // the focused group's own, else one of its global ones, else a global one of any group (only where the
    // focused group allows global shortcuts, or for a tab switch). A fill-track action matches its key with
    // any modifiers, a mute or solo action its key with Shift added (when that is no other shortcut);
    // Backspace and Delete stand for each other. True when an action reported it handled it.
    bool HandleKey(int32_t key, int32_t modifiers);
    // The same for a note-on (a packed short message; any velocity) against the MIDI-note shortcuts, with no
    // group rule for the global ones. True when an action handled it.
    bool HandleMIDINote(uint32_t message);
    // What the shortcut settings say when a key or a MIDI note is given to an action of the group: the
    // conflict with an existing shortcut, or the empty text. An unassigned key or note (0) conflicts with
    // nothing.
    PString CheckKeyConflict(uint32_t focusID, int32_t key, int32_t modifiers) const;
    PString CheckMIDIConflict(uint32_t focusID, int32_t midiNote) const;

    // Follows the editor window's activation: while disabled no group has the focus, so only global
    // shortcuts run. True when it changed.
    bool SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }

private:
    template <typename Matches> bool RunPasses(Matches matches, bool groupRule);
    static std::vector<action_info> ReadShortcutRecords(const PMessage& message);
    // The stored record's keys onto the action, with the key migrations of older versions.
    static void ApplyRecord(const action_info& record, action_info& action);

    ActionCallback fCallback;
    std::vector<focus_area> fAreas;
    std::vector<action_info> fShortcuts;
    std::vector<action_info> fStoredRecords; // from the settings, in their order
    uint32_t fFocusID = 0;
    int32_t fCurrent = -1;
    int32_t fSelectedEntry = 0;
    bool fEnabled = true;
};
