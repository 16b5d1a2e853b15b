#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <vector>

// Which part of the editor window the keyboard shortcuts address: a list of focus areas, each a code, a name
// and whether its shortcuts are global, and the current one. Window thread only.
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

    explicit KeyboardFocusHandler(KeyHandler keyHandler = {});

    void AddFocusArea(uint32_t code, const char* name, bool global);
    int32_t CountAreas() const { return static_cast<int32_t>(fAreas.size()); }
    const focus_area* AreaAt(int32_t index) const;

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
    int32_t fCurrent = -1;
    int32_t fSelectedEntry = 0;
    bool fWindowFocused = false;
};
