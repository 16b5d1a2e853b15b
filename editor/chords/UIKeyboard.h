#pragma once

#include "ui/toolkit/UIElement.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

// A horizontal piano keyboard from the C of its low note's octave up to its high note. It shows keys as
// selected (pressed, marked) and lets the user toggle them; its owner reads the selection back. Live input
// may write the selection from another thread: the table is atomic, and a draw sees each key whole.
class UIKeyboard : public UIElement
{
public:
    static constexpr int kNoKey = -1;

    UIKeyboard(int lowNote, int highNote, int keyLength, bool selectable);

    void SetRange(int lowNote, int highNote);
    void SetKeyLength(int keyLength);
    int LowNote() const { return fLow; }
    int HighNote() const { return fHigh; }
    int WhiteKeyWidth() const { return fWhiteWidth; }
    int BlackKeyWidth() const { return fBlackWidth; }
    int KeyLength() const { return fKeyLength; }

    // 0 not selected; otherwise the key's velocity (1 when set by a table or a mask).
    uint8_t Selection(int note) const;
    void SetSelection(int note, uint8_t velocity);
    bool IsSelected(int note) const { return Selection(note) != 0; }
    // Takes the 128 key states of live input: a key is down when its entry is above 0.
    void SetKeyStates(const signed char* states);
    void ClearAll();
    // The selected keys, ascending.
    int CollectSelected(unsigned char* out, int capacity) const;

    // The key under a point relative to the keyboard's top-left corner; kNoKey for none.
    int HitTest(PPoint point) const;

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseUp(PPoint point) override;
    void CalculateLimits() override;

    bool selectable;
    // On: a click toggles its key and the others stay; off: a key is held only while pressed.
    bool toggleMode = true;
    // What the keyboard stands for to its owner (the chord tools keep their chord slot here).
    void* target = nullptr;
    // After every change of the selection by the user.
    std::function<void(UIKeyboard*)> onChanged;
    // A press on a keyboard that is not selectable.
    std::function<void(UIKeyboard*)> onClick;
    uint32_t whiteSelectionToken = 0xF10000;
    uint32_t blackSelectionToken = 0xF10280;

private:
    void ComputeGeometry();
    int VelocityAt(int note, float y) const;

    int fLow = 0;
    int fHigh = 11;
    int fKeyLength = 48;
    int fWhiteWidth = 12;
    int fBlackWidth = 9;
    int fBlackHitLength = 32;
    std::array<std::atomic<uint8_t>, 128> fSelection{};
};
