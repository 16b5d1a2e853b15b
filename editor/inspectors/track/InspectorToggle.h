#pragma once

#include <array>

class TESKEditor;
class UIInspector;

// "Hide/show all inspector windows" ('CABI'): a press while any of the seven inspectors it knows is open
// closes every open one and remembers which; a press while none is open shows the remembered ones again at
// their stored places. The remembered set stays until a press closes something, so a show after one was
// closed by hand brings the whole set back.
class InspectorToggle
{
public:
    static constexpr int kSlots = 7;
    // In the order they are considered: the master track, track, phrase and timeline inspectors, the Phrase
    // Editor page's and the song view's note inspectors, the Idea Tool's phrase inspector. Null where the
    // editor has none (yet).
    static std::array<UIInspector*, kSlots> Find(TESKEditor& editor);

    // On the window's thread.
    void Toggle(TESKEditor& editor);
    bool Remembers(int slot) const { return slot >= 0 && slot < kSlots && fRemembered[slot]; }

private:
    // Slots, not pointers: an inspector that went meanwhile is simply not found again.
    std::array<bool, kSlots> fRemembered{};
};

// Gives the editor its 'CABI' command (one toggle per editor).
void RegisterInspectorToggle(TESKEditor& editor);
