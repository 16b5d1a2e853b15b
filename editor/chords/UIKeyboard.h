#pragma once

#include "ui/toolkit/UIElement.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class PFormattedText;
class PMessage;

// A horizontal piano keyboard from the C of its low note's octave up to its high note. It shows keys as
// selected (pressed, marked), coloured, tinted, labelled or in a numbered state, and lets the user toggle
// them or play them; its owner reads the selection back. Live input may write the selection from another
// thread: that table is atomic, and a draw sees each key whole. Every other table belongs to the window's
// thread.
class UIKeyboard : public UIElement
{
public:
    static constexpr int kNoKey = -1;
    static constexpr uint8_t kNoHighlight = 0xFF;

    UIKeyboard(int lowNote, int highNote, int keyLength, bool selectable);
    ~UIKeyboard() override;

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
    // Selection, labels, key colours and tints.
    void ClearAll();
    void ClearSelectionAndLabels();
    // The selected keys, ascending.
    int CollectSelected(unsigned char* out, int capacity) const;
    // Bit i stands for key low + i (the keyboard's own order, not a pitch-class mask). Setting clears every
    // table first and selects with the value 1.
    void SetSelectionMask(int mask);
    int GetSelectionMask() const;
    // On: clicks toggle keys; off: a key sounds while it is held. Clears the selection.
    void SetToggleMode(bool on);

    // The numbered state of a key (0 none, 1-13) shown in label modes 3 and 4.
    uint8_t State(int note) const;
    void SetState(int note, uint8_t state);
    // The colour of a selected key (0: the selection colour).
    uint32_t KeyColour(int note) const;
    void SetKeyColour(int note, uint32_t argb);
    // An overlay over an unselected key, its alpha the weight (0: none).
    uint32_t Tint(int note) const;
    void SetTint(int note, uint32_t argb);
    // A text of up to 7 bytes drawn on the key in label mode 0; longer texts are cut.
    const char* Label(int note) const;
    void SetLabel(int note, const char* text);

    // The selection colour of white keys; black keys get it darkened, the highlights get it with its hue
    // turned.
    void SetSelectionColour(uint32_t argb);
    // A copy is posted to the window's looper after every change of the selection (null: none).
    void SetMessage(const PMessage* message);
    const PMessage* Message() const { return fMessage.get(); }

    // Lets go of the key a press holds (its note ends), as a release would; nothing when none is held.
    void ReleasePressedKey();
    // The key a press holds in playing mode; kNoKey for none.
    int PressedKey() const { return fPressedKey; }

    // The key under a point relative to the keyboard's top-left corner; kNoKey for none.
    int HitTest(PPoint point) const;

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseUp(PPoint point) override;
    void MouseMoved(PPoint point, UITransitMode mode, PMessage* message) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    void CalculateLimits() override;
    void Notify(uint32_t code) override;
    void DetachedFromWindow() override;

    bool selectable;
    // On: a click toggles its key and the others stay; off: a key is held only while pressed.
    bool toggleMode = true;
    // 0 custom labels, 1 octave names on C keys, 2 none, 3 state numbers, 4 note names of keys with a
    // state, 5 roman numerals on selected keys.
    int labelMode = 0;
    uint8_t highlightNote1 = kNoHighlight;
    uint8_t highlightNote2 = kNoHighlight;
    // The wheel changes the key length.
    bool wheelResizing = false;
    // A secondary click offers the ranges base low + 12s to base high + 12s for s from the first to the
    // last shift.
    bool octaveMenu = false;
    int octaveMenuBaseLow = 48;
    int octaveMenuBaseHigh = 96;
    int octaveMenuFirstShift = -1;
    int octaveMenuLastShift = 1;
    // "C%d" under every C key.
    bool cLabelsBelow = false;
    // Deselecting one of the last two selected keys is refused.
    bool keepTwoSelected = false;
    // What the keyboard stands for to its owner (the chord tools keep their chord slot here).
    void* target = nullptr;
    // After every change of the selection by the user.
    std::function<void(UIKeyboard*)> onChanged;
    // A press on a keyboard that is not selectable.
    std::function<void(UIKeyboard*)> onClick;
    // A secondary press while the octave menu is off.
    std::function<void(UIKeyboard*)> onSecondary;
    // Playing mode: a note starts (velocity 1-127) or ends (velocity 0). Every start is followed by its
    // end: on release, when the pointer leaves the key, and when the window loses the focus, the keyboard
    // is hidden or it leaves its window.
    std::function<void(UIKeyboard*, int note, int velocity)> onNote;
    uint32_t whiteSelectionToken = 0xF10000;
    uint32_t blackSelectionToken = 0xF10280;
    uint32_t whiteHighlight1Token = 0xF10BF0;
    uint32_t blackHighlight1Token = 0xF10BF0;
    uint32_t whiteHighlight2Token = 0xF10BB0;
    uint32_t blackHighlight2Token = 0xF10BB0;
    // The colours of states 1-13 as HSV bytes 0x00HHSSVV (hue 0-255).
    std::array<uint32_t, 14> statePalette{};

    // The message text of a refused deselection.
    static constexpr const char* kKeepTwoText = "Please select at least 2 notes!";

private:
    void ComputeGeometry();
    int VelocityAt(int note, float y) const;
    void ClearSelection();
    // The changed callback and the posted message.
    void SelectionChanged();
    void OpenOctaveMenu(PPoint point);
    // Presses the key in playing mode: the old one ends, the new one starts.
    void PressKey(int note, int velocity);
    void DropLabelCache();
    void DrawLabel(PDrawSurface* surface, int note, const char* text, float keyLeft, float keyWidth,
                   float keyBottom, bool small, bool blackKey, uint32_t colour);

    int fLow = 0;
    int fHigh = 11;
    int fKeyLength = 48;
    int fWhiteWidth = 12;
    int fBlackWidth = 9;
    int fBlackHitLength = 32;
    int fPressedKey = kNoKey;
    std::array<std::atomic<uint8_t>, 128> fSelection{};
    std::array<uint8_t, 128> fStates{};
    std::array<uint32_t, 128> fKeyColours{};
    std::array<uint32_t, 128> fTints{};
    std::array<std::array<char, 8>, 128> fLabels{};
    std::unique_ptr<PMessage> fMessage;
    // The label texts of the four label fonts (white and black keys, full and small), made when first
    // drawn and dropped when the key length changes.
    std::unique_ptr<PFormattedText> fLabelText[4];
};
