#pragma once

#include "editor/settings/SettingsListPage.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class TESKEditor;
class UIButton;
class UIUniversalController;
class UIWindowBase;

inline constexpr const char* kKeyboardShortcutsPageName = "Keyboard Shortcuts";
inline constexpr const char* kShortcutUnchangedError = "Shortcut remains the same";
inline constexpr const char* kFilterByKeyText = "Filter by key...";

// The "Keyboard Shortcuts" settings page: the menu for shortcut files and tables, then one heading per focus
// area with a row per action: its name, its key, its MIDI note and whether it is global. A click on a key or
// note opens a capture layer that takes the next key (or note-on) for the action, refused when another
// action of the area has it already; "Filter by key..." shows only the actions on the next key pressed.
// The rows edit the editor's focus handler in place. The caller owns the page.
class KeyboardShortcutsSettingsPage : public SettingsListPage
{
public:
    explicit KeyboardShortcutsSettingsPage(TESKEditor& editor);
    ~KeyboardShortcutsSettingsPage() override;

    // The area headings and their rows, after the "Shortcuts" heading and its menu.
    void AddShortcutsToList();
    // Drops every row after the first two and adds them again from the focus handler (after an import).
    void RebuildShortcutsList();

    // The captures. Each one opens its layer in the editor's window when there is one; what arrives then goes
    // to the Captured functions, which the tests call directly.
    void StartKeyCapture(int record);
    void KeyCaptured(int32_t key, int32_t modifiers);
    void StartMIDICapture(int record);
    // A MIDI message on the window thread; anything but a note-on is passed over (false).
    bool MIDICaptured(uint32_t message);
    // "Set <Unassigned>" of the open capture.
    void ClearCaptured();
    // Closes the open capture layer (or filter prompt) without a change.
    void CancelCapture();

    void StartKeyFilter();
    void FilterKeyCaptured(int32_t key);
    void StopKeyFilter();
    int32_t FilterKey() const { return fFilterKey; }

    // Errors and notices go here; the editor's window by default.
    std::function<void(const std::string& text, bool error)> feedback;

    // The pieces the tests reach: the row of the record (the focus handler's index), null when it has none.
    UIButton* KeyButton(int record) const;
    UIButton* MIDIButton(int record) const;
    UIUniversalController* GlobalToggle(int record) const;
    UIButton* FilterButton() const { return fFilterButton; }
    bool CaptureOpen() const { return fCapture != Capture::None; }

private:
    enum class Capture
    {
        None,
        Key,
        MIDI,
        Filter,
    };
    struct ShortcutRow
    {
        int record = -1;
        UIButton* key = nullptr;
        UIButton* midi = nullptr;
        UIUniversalController* global = nullptr;
        int32_t globalValue = 0;
    };

    const ShortcutRow* RowOf(int record) const;
    void OpenCaptureLayer(const char* text, const char* clearLabel, bool withCancel);
    void EndCapture();
    void Error(const char* text) const;

    static void KeyCaptureForShortcut(void* page, int32_t key, int32_t modifiers, int32_t character);
    static void KeyCaptureForFilter(void* page, int32_t key, int32_t modifiers, int32_t character);
    static void IgnoreKeys(void* page, int32_t key, int32_t modifiers, int32_t character);
    static bool MIDICaptureForShortcut(void* user, uint32_t& message, int32_t heldCount,
                                       const signed char* held);

    TESKEditor& fEditor;
    float fNameWidth;
    float fButtonWidth;
    std::deque<ShortcutRow> fRows;
    UIButton* fFilterButton = nullptr;
    Capture fCapture = Capture::None;
    int fCaptureRecord = -1;
    uint32_t fLayer = 0;
    int32_t fFilterKey = 0;
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
    // Where a captured note goes, set before the MIDI capture starts and kept until it has ended: the input
    // thread reads it.
    UIWindowBase* fCaptureWindow = nullptr;
};

// Builds the page and hooks its rebuild into the editor; the hook goes when the page does.
KeyboardShortcutsSettingsPage* GenerateKeyboardShortcutsPanel(TESKEditor& editor);
