/*
 * Draws a piano keyboard and turns mouse presses into toggled keys or played notes. A press runs
 * through HitTest and VelocityAt, changes the selection directly or through PressKey, and ends in
 * SelectionChanged, which tells the owner. In playing mode fPressedKey remembers the sounding
 * note, and release, pointer exit, hiding, focus loss and detaching meet in ReleasePressedKey to
 * end it. The per-note tables are indexed by note 0 to 127, and Draw combines them anew at each
 * repaint. Key widths derive from fKeyLength, so ComputeGeometry has to run before
 * CalculateLimits, and the cached label texts must go when the length changes.
 */
#include "editor/chords/UIKeyboard.h"

#include "framework/ColorConversion.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "theory/PitchClass.h"
#include "theory/ScaleNameLists.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Indexed by the white key's place in the octave, 0 for C to 6 for B. HitTest and Draw both use
// it, and Draw's loops stop at the first note past the range, so the values must stay ascending.
constexpr int kWhiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kBlackSemitones[5] = {1, 3, 6, 8, 10};
constexpr uint32_t kWhiteKey = 0xFFFFFFFF;
constexpr uint32_t kBlackKey = 0xFF000000;
constexpr uint32_t kKeyEdge = 0xFFAAAAAA;
constexpr uint32_t kLabelBelowToken = 0xFF0000;

bool IsBlack(int note)
{
    const int s = note % 12;
    return s == 1 || s == 3 || s == 6 || s == 8 || s == 10;
}

// The white key a black key stands on the right edge of.
int WhiteIndexBelow(int semitone)
{
    // Meant for the five black semitones; 10 takes the default branch. Semitone 6 gives 3, the
    // fourth white key, so its black key is centred on the line between white keys 3 and 4.
    switch (semitone)
    {
    case 1:
        return 0;
    case 3:
        return 1;
    case 6:
        return 3;
    case 8:
        return 4;
    default:
        return 5;
    }
}

uint32_t KeyChannel(uint32_t colour, int shift)
{
    return (colour >> shift) & 0xFF;
}

uint32_t KeyARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Reads hue, saturation and value from the low three bytes, ignores the top byte and returns an
// opaque colour.
uint32_t KeyHSVToARGB(uint32_t hsv)
{
    uint8_t r = 0, g = 0, b = 0;
    HSVToRGB(static_cast<uint8_t>(hsv >> 16), static_cast<uint8_t>(hsv >> 8), static_cast<uint8_t>(hsv), &r,
             &g, &b);
    return KeyARGB(0xFF, r, g, b);
}

// Turns the hue on a circle of 256 steps and keeps the alpha. The mask wraps the sum: hue 100
// shifted by 240 is 340, which becomes 84, so 240 acts as a turn of 16 steps back.
uint32_t KeyHueShift(uint32_t argb, int shift)
{
    uint8_t h = 0, s = 0, v = 0;
    RGBToHSV(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
             &h, &s, &v);
    uint8_t r = 0, g = 0, b = 0;
    HSVToRGB(static_cast<uint8_t>((h + shift) & 0xFF), s, v, &r, &g, &b);
    return KeyARGB(KeyChannel(argb, 24), r, g, b);
}

// Each channel moved towards the tint's by the tint's alpha / 256.
uint32_t KeyTint(uint32_t colour, uint32_t tint)
{
    const uint32_t weight = KeyChannel(tint, 24);
    auto mix = [&](int shift)
    {
        // Signed on purpose: to - from is negative when the tint is darker, and unsigned
        // arithmetic would wrap. From 200 to 100 at weight 128 gives 200 - 50 = 150. Since the
        // divisor is 256, an alpha of 255 stops just short of the tint: 0 towards 255 gives 254.
        const int from = static_cast<int>(KeyChannel(colour, shift));
        const int to = static_cast<int>(KeyChannel(tint, shift));
        return static_cast<uint32_t>(from + (to - from) * static_cast<int>(weight) / 256);
    };
    return KeyARGB(KeyChannel(colour, 24), mix(16), mix(8), mix(0));
}

// A state's palette colour; a selected key shows it more saturated.
uint32_t KeyStateColour(uint32_t hsv, bool selected)
{
    if (selected)
    {
        // Adds 128 to the saturation and stops at 255, so that it can't carry into the hue byte:
        // 0x40 becomes 0xC0, and 0x90 becomes 0xFF.
        uint32_t s = (hsv >> 8) & 0xFF;
        s = s >= 128 ? 255 : s + 128;
        hsv = (hsv & 0xFF00FF) | (s << 8);
    }
    return KeyHSVToARGB(hsv);
}

// Fades a key of a disabled keyboard: a channel of 0 becomes 127 and 255 stays 255. The result is
// opaque whatever alpha came in.
uint32_t KeyHalfwayToWhite(uint32_t colour)
{
    auto half = [&](int shift) { return (KeyChannel(colour, shift) + 255) / 2; };
    return KeyARGB(0xFF, half(16), half(8), half(0));
}

// Scales each channel by factor / 256 after adding offset. KeyARGB doesn't mask its arguments, so
// 255 * factor + offset must stay below 65536 or a channel would spill into its neighbour.
uint32_t KeyShade(uint32_t colour, int factor, int offset)
{
    auto shade = [&](int shift) { return (KeyChannel(colour, shift) * factor + offset) / 256; };
    return KeyARGB(KeyChannel(colour, 24), shade(16), shade(8), shade(0));
}
} // namespace

// The low note is held within 0 to 127 and the high note within 11 to 127, so the lowest octave is
// never cut short. The key length is at least 4, which keeps a white key one unit wide.
UIKeyboard::UIKeyboard(int lowNote, int highNote, int keyLength, bool isSelectable)
    : UIElement(PRect(0, 0, 32, 20), "UIKeyboard", 0x4A, 32, 64000, 20, 400, -2, 0.5f),
      selectable(isSelectable)
{
    fLow = std::clamp(lowNote, 0, 127);
    fHigh = std::clamp(std::max(highNote, 11), 0, 127);
    fKeyLength = std::max(keyLength, 4);
    ComputeGeometry();
    for (auto& key : fSelection)
        key.store(0, std::memory_order_relaxed);
    // Fills the odd states 1 to 11 with hues 160, 166 and so on up to 190, and state 13 with 196,
    // all at saturation 0x40 and full value. The even states stay 0, which as HSV is black, until
    // the owner sets statePalette.
    for (int k = 0; k < 6; ++k)
        statePalette[static_cast<size_t>(1 + 2 * k)] = (static_cast<uint32_t>(160 + 6 * k) << 16) | 0x40FF;
    statePalette[13] = (196u << 16) | 0x40FF;
    CalculateLimits();
}

UIKeyboard::~UIKeyboard()
{
    // Going away while a key is held: its note still ends, though the owner hears nothing else.
    if (fPressedKey != kNoKey && onNote) onNote(this, fPressedKey, 0);
}

// Derives the widths and the depth of the black keys' click area from the key length, in whole
// units. A length of 48 gives white keys of 12, black keys of 9 and a click depth of 32; the
// smallest length, 4, gives 1, 0 and 2.
void UIKeyboard::ComputeGeometry()
{
    fWhiteWidth = std::max(fKeyLength / 4, 1);
    fBlackWidth = (fWhiteWidth * 3) / 4;
    fBlackHitLength = (2 * fKeyLength) / 3;
}

void UIKeyboard::SetRange(int lowNote, int highNote)
{
    fLow = std::clamp(lowNote, 0, 127);
    fHigh = std::clamp(highNote <= 10 ? 11 : highNote, 0, 127);
    CalculateLimits();
}

void UIKeyboard::SetKeyLength(int keyLength)
{
    fKeyLength = std::max(keyLength, 4);
    ComputeGeometry();
    // The cached texts hold fonts sized from the old key widths, and DrawLabel reuses whatever is
    // cached, so without this the labels would keep their former size.
    DropLabelCache();
    CalculateLimits();
    Invalidate();
}

void UIKeyboard::DropLabelCache()
{
    for (auto& text : fLabelText)
        text.reset();
}

// Relaxed order is enough because each key's entry stands alone: no other data is published
// through it. A reader may therefore see some keys from before a batch of writes and some from
// after it.
uint8_t UIKeyboard::Selection(int note) const
{
    return note >= 0 && note < 128 ? fSelection[static_cast<size_t>(note)].load(std::memory_order_relaxed)
                                   : 0;
}

// Stores the value without a repaint or a callback, both of which are left to the caller. Notes
// outside 0 to 127 are ignored.
void UIKeyboard::SetSelection(int note, uint8_t velocity)
{
    if (note >= 0 && note < 128)
        fSelection[static_cast<size_t>(note)].store(velocity, std::memory_order_relaxed);
}

// Needs 128 readable entries; null leaves the selection as it is. Zero and negative entries
// release the key, and positive ones are stored as 1, so their size is lost. It asks for no
// repaint.
void UIKeyboard::SetKeyStates(const signed char* states)
{
    if (states == nullptr) return;
    for (int note = 0; note < 128; ++note)
        SetSelection(note, states[note] > 0 ? 1 : 0);
}

void UIKeyboard::ClearSelection()
{
    for (auto& key : fSelection)
        key.store(0, std::memory_order_relaxed);
}

// The numbered states and the two highlight notes are left alone; an owner that wants them gone
// has to reset them itself.
void UIKeyboard::ClearAll()
{
    ClearSelection();
    for (auto& label : fLabels)
        label.fill(0);
    fKeyColours.fill(0);
    fTints.fill(0);
    Invalidate();
}

void UIKeyboard::ClearSelectionAndLabels()
{
    ClearSelection();
    for (auto& label : fLabels)
        label.fill(0);
    Invalidate();
}

// Writes at most capacity notes, so when the buffer is too small the highest ones are left out.
// Returns the number written.
int UIKeyboard::CollectSelected(unsigned char* out, int capacity) const
{
    int count = 0;
    for (int note = 0; note < 128 && count < capacity; ++note)
        if (IsSelected(note)) out[count++] = static_cast<unsigned char>(note);
    return count;
}

void UIKeyboard::SetSelectionMask(int mask)
{
    // The clearing has to come first, as it would wipe the new keys. With a low note of 48, mask
    // 0x91 has bits 0, 4 and 7 and selects 48, 52 and 55. Bits that land above note 127 are
    // dropped by SetSelection.
    ClearAll();
    for (int i = 0; i < 12; ++i)
        if (mask & (1 << i)) SetSelection(fLow + i, 1);
}

// Looks at the twelve keys from the low note upwards; selected keys elsewhere don't appear in the
// result.
int UIKeyboard::GetSelectionMask() const
{
    int mask = 0;
    for (int i = 0; i < 12; ++i)
        if (IsSelected(fLow + i)) mask |= 1 << i;
    return mask;
}

void UIKeyboard::SetToggleMode(bool on)
{
    // Has to happen before the mode changes: in toggle mode MouseUp and MouseMoved return at once,
    // so a note still held would not be ended by letting go of the button.
    ReleasePressedKey();
    toggleMode = on;
    ClearSelection();
    Invalidate();
}

uint8_t UIKeyboard::State(int note) const
{
    return note >= 0 && note < 128 ? fStates[static_cast<size_t>(note)] : 0;
}

// Any value is stored, but drawing and clicking treat those outside 1 to 13 as no state, which
// also keeps the index into statePalette in bounds.
void UIKeyboard::SetState(int note, uint8_t state)
{
    if (note >= 0 && note < 128) fStates[static_cast<size_t>(note)] = state;
}

uint32_t UIKeyboard::KeyColour(int note) const
{
    return note >= 0 && note < 128 ? fKeyColours[static_cast<size_t>(note)] : 0;
}

void UIKeyboard::SetKeyColour(int note, uint32_t argb)
{
    if (note >= 0 && note < 128) fKeyColours[static_cast<size_t>(note)] = argb;
}

uint32_t UIKeyboard::Tint(int note) const
{
    return note >= 0 && note < 128 ? fTints[static_cast<size_t>(note)] : 0;
}

void UIKeyboard::SetTint(int note, uint32_t argb)
{
    if (note >= 0 && note < 128) fTints[static_cast<size_t>(note)] = argb;
}

// Never null: an out-of-range note gives an empty text. Otherwise the pointer leads into the
// keyboard's own table, so its content changes with the next SetLabel or clearing.
const char* UIKeyboard::Label(int note) const
{
    return note >= 0 && note < 128 ? fLabels[static_cast<size_t>(note)].data() : "";
}

void UIKeyboard::SetLabel(int note, const char* text)
{
    if (note < 0 || note >= 128) return;
    auto& label = fLabels[static_cast<size_t>(note)];
    // Zeroing the whole entry and copying at most 7 bytes guarantees the terminator. Null text
    // just clears the label. The text must not be the pointer Label returned for this same note,
    // since it is emptied before the copy.
    label.fill(0);
    if (text != nullptr) std::strncpy(label.data(), text, label.size() - 1);
}

void UIKeyboard::SetSelectionColour(uint32_t argb)
{
    whiteSelectionToken = argb;
    // Halves each colour channel and keeps the alpha: 0xFF80C040 becomes 0xFF406020.
    blackSelectionToken = KeyARGB(KeyChannel(argb, 24), KeyChannel(argb, 16) / 2, KeyChannel(argb, 8) / 2,
                                  KeyChannel(argb, 0) / 2);
    // The highlights are turned 16 steps back and 80 steps back on the 256-step hue circle. A grey
    // has no saturation, so its highlights come out in the same grey.
    whiteHighlight1Token = blackHighlight1Token = KeyHueShift(argb, 240);
    whiteHighlight2Token = blackHighlight2Token = KeyHueShift(argb, 176);
    Invalidate();
}

void UIKeyboard::SetMessage(const PMessage* message)
{
    fMessage = message != nullptr ? std::make_unique<PMessage>(*message) : nullptr;
}

void UIKeyboard::CalculateLimits()
{
    // Whole octaves are counted, seven white keys each: the range 48 to 96 touches octaves 4 to 8
    // and takes 35 white keys. Two high notes get a trimmed last octave: 17 ends on F and drops
    // three white keys, 16 ends on E and drops four. Any other high note keeps the full octave's
    // width.
    const int first = fLow / 12;
    const int last = fHigh / 12;
    float width = static_cast<float>((last - first + 1) * 7 * fWhiteWidth);
    if (fHigh == 17) width -= static_cast<float>(3 * fWhiteWidth);
    if (fHigh == 16) width -= static_cast<float>(4 * fWhiteWidth);
    float height = static_cast<float>(fKeyLength);
    if (cLabelsBelow) height += PFontManager::Get()->GetFontHeight();
    SetPreferredSize(width, height);
    // Minimum and maximum height are equal, so a layout can stretch the keyboard sideways but not
    // in height.
    SetLimits(std::min(width, 32.0f), 64000, height, height);
    ApplyLimitsAndRules();
}

int UIKeyboard::HitTest(PPoint point) const
{
    // Floor, not a plain cast: a cast would turn -0.5 into 0 and report a key for a point just
    // outside the edge.
    const int x = static_cast<int>(std::floor(point.x));
    const int y = static_cast<int>(std::floor(point.y));
    if (x < 0 || y < 0 || y >= fKeyLength) return kNoKey;
    const int octaveWidth = 7 * fWhiteWidth;
    // Splits x into octave e, counted from the octave of the low note, and offset f inside it.
    // With white keys of 12 and a low note of 48, x = 100 gives e = 1 and f = 16, which is white
    // key 1, a D, so h = 2 + 5 * 12 = 62.
    const int e = x / octaveWidth;
    const int f = x - octaveWidth * e;
    const int white = std::min(f / fWhiteWidth, 6);
    const int semitone = kWhiteSemitones[white];
    const int h = semitone + (e + fLow / 12) * 12;
    const int end = (fHigh / 12 + 1) * 12;
    auto inRange = [&](int note) { return note < end && note <= fHigh ? note : kNoKey; };
    // Below the black keys the whole width belongs to the white key.
    if (y >= fBlackHitLength) return inRange(h);
    // Half a black key reaches into the white key on each side. With widths 12 and 9, m is 4, so
    // offsets 0 to 3 belong to the black key on the left, 8 to 11 to the one on the right, and 4
    // to 7 to the white key.
    const int m = fBlackWidth / 2;
    const int g = f % fWhiteWidth;
    if (g < m)
    {
        // C and F have no black key on their left, so the strip stays theirs.
        if (semitone == 0 || semitone == 5) return inRange(h);
        return inRange(h - 1);
    }
    if (g >= fWhiteWidth - m)
    {
        // E and B have no black key on their right. When the white key is the last note of the
        // range, no black key is drawn beside it, so its right strip counts as the white key too.
        if (semitone == 4 || semitone == 11) return inRange(h);
        if (h < fHigh && h + 1 < end) return h + 1;
        return h == fHigh ? h : kNoKey;
    }
    return inRange(h);
}

// The further down the key the press lands, the louder it is. On a white key of length 48, y = 24
// gives 63 and y = 4 gives 10, raised to 20. The floor of 20 matters beyond loudness: a stored
// velocity of 0 would mean the key isn't selected.
int UIKeyboard::VelocityAt(int note, float y) const
{
    const int length = IsBlack(note) ? fBlackHitLength : fKeyLength;
    const int velocity = (127 * static_cast<int>(y) / std::max(length, 1)) & 0xFF;
    return std::clamp(velocity, 20, 127);
}

void UIKeyboard::SelectionChanged()
{
    // The callback runs before the message and window are checked, so changes it makes to either
    // are respected.
    if (onChanged) onChanged(this);
    if (fMessage == nullptr || fWindow == nullptr) return;
    // The target is filled in on a copy, so the stored message stays without one and each post
    // looks up the context afresh.
    PMessage copy(*fMessage);
    if (copy.target == nullptr && copy.callback == nullptr) copy.target = GetContext();
    fWindow->PostToLooper(copy);
}

// Ends the sounding note before starting the next, so the owner never hears two held at once.
// Clearing the selection leaves the new key as the single selected one. Repaint and
// SelectionChanged are the caller's part.
void UIKeyboard::PressKey(int note, int velocity)
{
    if (fPressedKey != kNoKey && onNote) onNote(this, fPressedKey, 0);
    ClearSelection();
    fPressedKey = note;
    SetSelection(note, static_cast<uint8_t>(velocity));
    if (onNote) onNote(this, note, velocity);
}

void UIKeyboard::ReleasePressedKey()
{
    if (fPressedKey == kNoKey) return;
    const int note = fPressedKey;
    // Cleared before the callbacks run, so a callback that calls ReleasePressedKey again finds
    // nothing held and the note ends once.
    fPressedKey = kNoKey;
    ClearSelection();
    Invalidate();
    if (onNote) onNote(this, note, 0);
    SelectionChanged();
}

void UIKeyboard::OpenOctaveMenu(PPoint point)
{
    if (fWindow == nullptr) return;
    UIPopUp menu;
    // One item per shift, in ascending order. With the default values the ranges are 36 to 84, 48
    // to 96 and 60 to 108, and the one starting at the current low note is marked.
    for (int shift = octaveMenuFirstShift; shift <= octaveMenuLastShift; ++shift)
    {
        const int low = octaveMenuBaseLow + 12 * shift;
        const int high = octaveMenuBaseHigh + 12 * shift;
        const PString text =
            PString::Format("Display %s To %s", GetNoteName(low, true, nullptr, true).String(),
                            GetNoteName(high, true, nullptr, true).String());
        UIMenuItem* item = menu.AddItem(new UIMenuItem(text.String(), PValue(shift)));
        if (low == fLow) item->SetMarked(true);
    }
    UIMenuItem* chosen = fWindow->OpenPopUp(point, &menu, this);
    if (chosen == nullptr || menu.IndexOf(chosen) < 0) return;
    // The item's place gives the shift back, which relies on nothing but the loop above adding
    // items: place 0 with a first shift of -1 is shift -1.
    const int shift = octaveMenuFirstShift + menu.IndexOf(chosen);
    fLow = std::clamp(octaveMenuBaseLow + 12 * shift, 0, 127);
    fHigh = std::clamp(std::max(octaveMenuBaseHigh + 12 * shift, 11), 0, 127);
    CalculateLimits();
    Invalidate();
}

void UIKeyboard::MouseDown(PPoint point, int buttons, int, int)
{
    // The octave menu takes precedence over onSecondary. With neither set, a secondary press
    // carries on like a primary one.
    if (buttons >= 2)
    {
        if (octaveMenu)
        {
            OpenOctaveMenu(point);
            return;
        }
        if (onSecondary)
        {
            onSecondary(this);
            return;
        }
    }
    if (!selectable)
    {
        if (onClick) onClick(this);
        return;
    }
    // Mouse points share the coordinates of fFrame, while HitTest and VelocityAt expect them
    // relative to the keyboard's corner.
    const PPoint local(point.x - fFrame.left, point.y - fFrame.top);
    const int note = HitTest(local);
    if (note == kNoKey) return;
    const int velocity = VelocityAt(note, local.y);
    // In the two state modes a key without a valid state can't be clicked.
    if ((labelMode == 3 || labelMode == 4) && (State(note) < 1 || State(note) > 13)) return;
    if (keepTwoSelected && IsSelected(note))
    {
        // Counts all 128 notes, including selected ones outside the visible range. The click is
        // refused at exactly two; the explaining bubble appears if the window is a UIWindowBase,
        // but the refusal holds either way.
        int selected = 0;
        for (int n = 0; n < 128; ++n)
            selected += IsSelected(n) ? 1 : 0;
        if (selected == 2)
        {
            if (auto* window = dynamic_cast<UIWindowBase*>(fWindow))
                window->OpenBubbleLayer(point, 1, PString(kKeepTwoText), nullptr, 0);
            return;
        }
    }
    if (toggleMode)
        SetSelection(note, IsSelected(note) ? 0 : static_cast<uint8_t>(velocity));
    else
        PressKey(note, velocity);
    Invalidate();
    SelectionChanged();
}

void UIKeyboard::MouseUp(PPoint)
{
    if (toggleMode || !selectable) return;
    if (fPressedKey != kNoKey)
    {
        ReleasePressedKey();
        return;
    }
    // No note is held here, for example because the pointer left the keyboard earlier and ended
    // it. The owner still gets a change report with an empty selection.
    ClearSelection();
    Invalidate();
    SelectionChanged();
}

void UIKeyboard::MouseMoved(PPoint point, UITransitMode mode, PMessage*)
{
    if (toggleMode || fPressedKey == kNoKey) return;
    uint32_t buttons = 0;
    if (fWindow == nullptr || !fWindow->GetMouse(nullptr, &buttons) || buttons == 0)
    {
        // The release went elsewhere: the note still ends.
        ReleasePressedKey();
        return;
    }
    const PPoint local(point.x - fFrame.left, point.y - fFrame.top);
    // Leaving counts as no key even if the reported point still lies on one. Once the note has
    // ended that way, coming back with the button down starts nothing, as fPressedKey is empty; a
    // new press is needed.
    const int note = mode == UI_TRANSIT_EXITED ? kNoKey : HitTest(local);
    if (note == fPressedKey) return;
    if (note == kNoKey)
    {
        ReleasePressedKey();
        return;
    }
    // Sliding onto another key plays it, with a velocity taken from where the pointer is now.
    // Movement within the same key returned above and keeps the first velocity.
    PressKey(note, VelocityAt(note, local.y));
    Invalidate();
    SelectionChanged();
}

void UIKeyboard::MouseWheel(PPoint point, float delta, int modifiers)
{
    if (!wheelResizing)
    {
        UIElement::MouseWheel(point, delta, modifiers);
        return;
    }
    // Works in unscaled units so that a step feels alike at every interface scale. The length
    // moves by 0.33 between 4 and 12 units: 4.8 goes up to 5.13. Within 0.33 of either end a
    // further step that way is ignored.
    const float base = PFontManager::ScaleSize(1);
    float units = static_cast<float>(fKeyLength) / base;
    if (delta > 0)
    {
        if (units > 11.67f) return;
        units = std::min(units + 0.33f, 12.0f);
    }
    else
    {
        if (units < 4.33f) return;
        units = std::max(units - 0.33f, 4.0f);
    }
    SetKeyLength(static_cast<int>(PFontManager::ScaleSize(units)));
    RequestRelayout();
}

void UIKeyboard::Notify(uint32_t code)
{
    // A hidden or removed keyboard gets no release any more: the note ends now.
    if (code == ui_notify::kHide || code == ui_notify::kRemove || code == ui_notify::kFocusLost)
        ReleasePressedKey();
}

void UIKeyboard::DetachedFromWindow()
{
    // Comes before the base class's part because SelectionChanged posts its message through
    // fWindow. If a notification has already ended the note, this does nothing.
    ReleasePressedKey();
    UIElement::DetachedFromWindow();
}

void UIKeyboard::DrawLabel(PDrawSurface* surface, int, const char* text, float keyLeft, float keyWidth,
                           float keyBottom, bool small, bool blackKey, uint32_t colour)
{
    if (text == nullptr || text[0] == 0) return;
    // White keys use slots 0 and 1, black keys 2 and 3, the odd ones being small. The font size is
    // fixed when a slot is first filled, while text and colour are set again at each call, so one
    // block serves all keys of its kind.
    const int slot = (blackKey ? 2 : 0) + (small ? 1 : 0);
    auto& block = fLabelText[slot];
    if (block == nullptr)
    {
        const float size = static_cast<float>(blackKey ? fBlackWidth : fWhiteWidth) * (small ? 0.7f : 1.0f);
        PFont* font = PFontManager::Get()->GetFont(nullptr, 0, size, 0);
        block = std::make_unique<PFormattedText>("", font, colour);
        if (font != nullptr) font->Release();
    }
    block->SetText(text);
    block->SetColour(colour);
    int32_t width = 0, height = 0;
    block->GetSize(&width, &height);
    // Centres the text but never starts left of the key. On a key 12 wide, a text of 7 starts 2
    // in; a text of 20 would start at -4 and is moved to the key's left edge, running over on the
    // right.
    const float x = std::max(keyLeft, std::floor(keyLeft + (keyWidth - static_cast<float>(width)) / 2));
    const PPoint origin(x, keyBottom - static_cast<float>(height));
    block->Draw(surface, &origin);
}

void UIKeyboard::Draw(PDrawSurface* surface)
{
    const uint32_t whiteSelected = ResolveColorToken(whiteSelectionToken);
    const uint32_t blackSelected = ResolveColorToken(blackSelectionToken);
    const uint32_t whiteHighlight[2] = {ResolveColorToken(whiteHighlight1Token),
                                        ResolveColorToken(whiteHighlight2Token)};
    const uint32_t blackHighlight[2] = {ResolveColorToken(blackHighlight1Token),
                                        ResolveColorToken(blackHighlight2Token)};
    const bool stateModes = labelMode == 3 || labelMode == 4;
    const float left = fFrame.left;
    const float top = fFrame.top;
    const float length = static_cast<float>(fKeyLength);
    const auto w = static_cast<float>(fWhiteWidth);
    const auto b = static_cast<float>(fBlackWidth);
    const float blackLength = std::floor(0.66f * length);
    const bool disabled = !IsEnabled();

    // The roman numeral of a selected key: how many keys of its octave's lower semitones are selected.
    auto roman = [&](int note)
    {
        int rank = 0;
        for (int n = 0; n < note % 12; ++n)
            rank += IsSelected(n) ? 1 : 0;
        return kRomanNumerals[static_cast<size_t>(std::min(rank, 23))];
    };
    // The colour of a key by the drawing rules; highlighted tells whether a highlight took it.
    auto keyColour = [&](int note, bool black, bool* highlighted)
    {
        const bool selected = IsSelected(note);
        const uint32_t own = KeyColour(note);
        // A key's own colour shows while it is selected; unselected keys start from plain white or
        // black.
        uint32_t c = selected ? (own != 0 ? own : (black ? blackSelected : whiteSelected))
                              : (black ? kBlackKey : kWhiteKey);
        *highlighted = false;
        // A key with its own colour ignores the highlights, selected or not. If both highlights
        // name the same note, the second wins. The value 0xFF for no highlight can't match, since
        // drawn notes end at 127.
        if (own == 0)
        {
            if (note == highlightNote1)
            {
                c = black ? blackHighlight[0] : whiteHighlight[0];
                *highlighted = true;
            }
            if (note == highlightNote2)
            {
                c = black ? blackHighlight[1] : whiteHighlight[1];
                *highlighted = true;
            }
        }
        if (!selected && Tint(note) != 0) c = KeyTint(c, Tint(note));
        // A valid state replaces everything chosen so far, tint and highlight colour included. A
        // black key without a state turns grey, while a white one keeps its colour.
        if (stateModes)
        {
            const uint8_t state = State(note);
            if (state >= 1 && state <= 13)
                c = KeyStateColour(statePalette[state], selected);
            else if (black)
                c = kKeyEdge;
        }
        // Comes last so that it fades whichever colour the rules above settled on.
        if (disabled) c = KeyHalfwayToWhite(c);
        return c;
    };
    // Returns null for no label, which DrawLabel skips. The result may point into the caller's
    // buffer, so that has to live until the label is drawn.
    auto labelOf = [&](int note, char* buffer) -> const char*
    {
        const uint8_t state = State(note);
        switch (labelMode)
        {
        case 0:
            return Label(note);
        case 1:
            if (note % 12 != 0) return nullptr;
            // Note 60 becomes C4, and note 0 becomes C-1.
            std::snprintf(buffer, kNoteNameBufferSize, "C%d", note / 12 - 1);
            return buffer;
        case 3:
            if (state < 1 || state > 13) return nullptr;
            std::snprintf(buffer, kNoteNameBufferSize, "%d", state);
            return buffer;
        case 4:
            if (state < 1 || state > 13) return nullptr;
            return GetNoteNameText(note, buffer, nullptr, true);
        case 5:
            return IsSelected(note) ? roman(note) : nullptr;
        default:
            return nullptr;
        }
    };
    auto labelColour = [&](int note) -> uint32_t
    { return labelMode >= 3 && labelMode <= 5 && IsSelected(note) ? 0xFFFFFFFF : 0xFF000000; };

    for (int octave = fLow / 12; octave <= fHigh / 12; ++octave)
    {
        const int base = octave * 12;
        const float octaveLeft = left + static_cast<float>((octave - fLow / 12) * 7) * w;
        for (int i = 0; i < 7; ++i)
        {
            const int note = base + kWhiteSemitones[i];
            // Notes ascend within the octave, so the first one out of range ends it. The check
            // against 127 matters in the top octave, which starts at 120 and would run to 131.
            if (note > fHigh || note > 127) break;
            const float x = octaveLeft + static_cast<float>(i) * w;
            bool highlighted = false;
            surface->FillRect(PRect(x, top, x + w, top + length), pixel_mode::Copy,
                              keyColour(note, false, &highlighted));
            surface->FillRect(PRect(x, top, x + 1, top + length), pixel_mode::Copy, kKeyEdge);
        }
        // A second pass over the white keys: drawn in the first one, a label wider than its key
        // would be painted over by the next key's fill.
        for (int i = 0; i < 7; ++i)
        {
            const int note = base + kWhiteSemitones[i];
            if (note > fHigh || note > 127) break;
            const float x = octaveLeft + static_cast<float>(i) * w;
            char buffer[kNoteNameBufferSize];
            DrawLabel(surface, note, labelOf(note, buffer), x, w, top + length, labelMode != 0, false,
                      labelColour(note));
            if (cLabelsBelow && kWhiteSemitones[i] == 0)
            {
                // Goes into the strip below the keys for which CalculateLimits adds one font
                // height.
                std::snprintf(buffer, sizeof buffer, "C%d", octave - 1);
                PFormattedText below(buffer, nullptr, ResolveColorToken(kLabelBelowToken));
                const PPoint origin(x, top + length + 3);
                below.Draw(surface, &origin);
            }
        }
        for (int semitone : kBlackSemitones)
        {
            const int note = base + semitone;
            if (note > fHigh || note > 127) break;
            // Black keys come after the white ones because they lie over them. With widths 12 and
            // 9, semitone 6 has its edge at 48 from the octave's left and covers 44 to 53.
            const float edge = octaveLeft + static_cast<float>(WhiteIndexBelow(semitone) + 1) * w;
            const float half = std::floor(b / 2);
            const PRect key(edge - half, top, edge + half + 1, top + blackLength);
            bool highlighted = false;
            const uint32_t c = keyColour(note, true, &highlighted);
            surface->FillRect(key, pixel_mode::Copy, c);
            const int inset = fBlackWidth / 4;
            // A black key narrower than 4 units has no room for a raised face and stays a flat
            // rectangle.
            if (inset >= 1)
            {
                // Light is halfway to white and mid about a fifth of the way: for a black key the
                // channels become 127 and 47. Both offsets keep 255 at 255, so no channel
                // overflows.
                const uint32_t light = KeyShade(c, 128, 32640);
                const uint32_t mid = KeyShade(c, 208, 12240);
                const PRect face(
                    key.left + static_cast<float>(inset), key.top + static_cast<float>(inset / 2),
                    key.right - static_cast<float>(inset), key.bottom - static_cast<float>(2 * inset));
                if (face.IsValid())
                {
                    // A highlighted key gets a flat face, so its colour shows unmixed, with the
                    // mid tone as its left line. Other keys run from light at the top to mid at
                    // the bottom.
                    if (highlighted)
                        surface->FillRect(face, pixel_mode::Copy, c);
                    else
                        surface->FillVerticalGradient(face, PPoint(face.left, face.top),
                                                      PPoint(face.left, face.bottom), light, mid);
                    surface->FillRect(PRect(face.left, face.top, face.left + 1, face.bottom),
                                      pixel_mode::Copy, highlighted ? mid : light);
                }
            }
            char buffer[kNoteNameBufferSize];
            DrawLabel(surface, note, labelOf(note, buffer), key.left, key.Width(), key.bottom, labelMode != 0,
                      true, labelColour(note));
        }
    }
}
