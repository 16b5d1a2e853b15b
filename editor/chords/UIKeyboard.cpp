#include "editor/chords/UIKeyboard.h"

#include "framework/PDrawSurface.h"
#include "ui/toolkit/UIColorManager.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kWhiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kBlackSemitones[5] = {1, 3, 6, 8, 10};
constexpr uint32_t kWhiteKey = 0xFFFFFFFF;
constexpr uint32_t kBlackKey = 0xFF000000;
constexpr uint32_t kKeyEdge = 0xFFAAAAAA;

bool IsBlack(int note)
{
    const int s = note % 12;
    return s == 1 || s == 3 || s == 6 || s == 8 || s == 10;
}

// The white key a black key stands on the right edge of.
int WhiteIndexBelow(int semitone)
{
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
} // namespace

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
    CalculateLimits();
}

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
    CalculateLimits();
    Invalidate();
}

uint8_t UIKeyboard::Selection(int note) const
{
    return note >= 0 && note < 128 ? fSelection[static_cast<size_t>(note)].load(std::memory_order_relaxed)
                                   : 0;
}

void UIKeyboard::SetSelection(int note, uint8_t velocity)
{
    if (note >= 0 && note < 128)
        fSelection[static_cast<size_t>(note)].store(velocity, std::memory_order_relaxed);
}

void UIKeyboard::SetKeyStates(const signed char* states)
{
    if (states == nullptr) return;
    for (int note = 0; note < 128; ++note)
        SetSelection(note, states[note] > 0 ? 1 : 0);
}

void UIKeyboard::ClearAll()
{
    for (auto& key : fSelection)
        key.store(0, std::memory_order_relaxed);
    Invalidate();
}

int UIKeyboard::CollectSelected(unsigned char* out, int capacity) const
{
    int count = 0;
    for (int note = 0; note < 128 && count < capacity; ++note)
        if (IsSelected(note)) out[count++] = static_cast<unsigned char>(note);
    return count;
}

void UIKeyboard::CalculateLimits()
{
    const int first = fLow / 12;
    const int last = fHigh / 12;
    float width = static_cast<float>((last - first + 1) * 7 * fWhiteWidth);
    if (fHigh == 17) width -= static_cast<float>(3 * fWhiteWidth);
    if (fHigh == 16) width -= static_cast<float>(4 * fWhiteWidth);
    const float height = static_cast<float>(fKeyLength);
    SetPreferredSize(width, height);
    SetLimits(std::min(width, 32.0f), 64000, height, height);
    ApplyLimitsAndRules();
}

int UIKeyboard::HitTest(PPoint point) const
{
    const int x = static_cast<int>(std::floor(point.x));
    const int y = static_cast<int>(std::floor(point.y));
    if (x < 0 || y < 0 || y >= fKeyLength) return kNoKey;
    const int octaveWidth = 7 * fWhiteWidth;
    const int e = x / octaveWidth;
    const int f = x - octaveWidth * e;
    const int white = std::min(f / fWhiteWidth, 6);
    const int semitone = kWhiteSemitones[white];
    const int h = semitone + (e + fLow / 12) * 12;
    const int end = (fHigh / 12 + 1) * 12;
    auto inRange = [&](int note) { return note < end && note <= fHigh ? note : kNoKey; };
    if (y >= fBlackHitLength) return inRange(h);
    const int m = fBlackWidth / 2;
    const int g = f % fWhiteWidth;
    if (g < m)
    {
        if (semitone == 0 || semitone == 5) return inRange(h);
        return inRange(h - 1);
    }
    if (g >= fWhiteWidth - m)
    {
        if (semitone == 4 || semitone == 11) return inRange(h);
        if (h < fHigh && h + 1 < end) return h + 1;
        return h == fHigh ? h : kNoKey;
    }
    return inRange(h);
}

int UIKeyboard::VelocityAt(int note, float y) const
{
    const int length = IsBlack(note) ? fBlackHitLength : fKeyLength;
    const int velocity = (127 * static_cast<int>(y) / std::max(length, 1)) & 0xFF;
    return std::clamp(velocity, 20, 127);
}

void UIKeyboard::MouseDown(PPoint point, int, int, int)
{
    if (!selectable)
    {
        if (onClick) onClick(this);
        return;
    }
    const PPoint local(point.x - fFrame.left, point.y - fFrame.top);
    const int note = HitTest(local);
    if (note == kNoKey) return;
    const auto velocity = static_cast<uint8_t>(VelocityAt(note, local.y));
    if (toggleMode)
        SetSelection(note, IsSelected(note) ? 0 : velocity);
    else
    {
        for (auto& key : fSelection)
            key.store(0, std::memory_order_relaxed);
        SetSelection(note, velocity);
    }
    Invalidate();
    if (onChanged) onChanged(this);
}

void UIKeyboard::MouseUp(PPoint)
{
    if (toggleMode || !selectable) return;
    for (auto& key : fSelection)
        key.store(0, std::memory_order_relaxed);
    Invalidate();
    if (onChanged) onChanged(this);
}

void UIKeyboard::Draw(PDrawSurface* surface)
{
    const uint32_t whiteSelected = ResolveColorToken(whiteSelectionToken);
    const uint32_t blackSelected = ResolveColorToken(blackSelectionToken);
    const float left = fFrame.left;
    const float top = fFrame.top;
    const float length = static_cast<float>(fKeyLength);
    const auto w = static_cast<float>(fWhiteWidth);
    const auto b = static_cast<float>(fBlackWidth);
    const float blackLength = std::floor(0.66f * length);
    for (int octave = fLow / 12; octave <= fHigh / 12; ++octave)
    {
        const float octaveLeft = left + static_cast<float>((octave - fLow / 12) * 7) * w;
        for (int i = 0; i < 7; ++i)
        {
            const int note = octave * 12 + kWhiteSemitones[i];
            if (note > fHigh) break;
            const float x = octaveLeft + static_cast<float>(i) * w;
            surface->FillRect(PRect(x, top, x + w, top + length), pixel_mode::Copy,
                              IsSelected(note) ? whiteSelected : kWhiteKey);
            surface->FillRect(PRect(x, top, x + 1, top + length), pixel_mode::Copy, kKeyEdge);
        }
        for (int semitone : kBlackSemitones)
        {
            const int note = octave * 12 + semitone;
            if (note > fHigh) break;
            const float edge = octaveLeft + static_cast<float>(WhiteIndexBelow(semitone) + 1) * w;
            const float half = std::floor(b / 2);
            surface->FillRect(PRect(edge - half, top, edge + half + 1, top + blackLength), pixel_mode::Copy,
                              IsSelected(note) ? blackSelected : kBlackKey);
        }
    }
}
