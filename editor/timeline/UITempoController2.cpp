/*
 * Shows a tempo as formatted text and lets the user change it by dragging, wheel, typing or
 * tapping. Each of these ends in SetTempo, which clamps the value and refreshes the label, and
 * then in Changed, which tells the owner. SetTempo by itself tells nobody, so an owner can call it
 * from its change callback without a loop.
 */
#include "editor/timeline/UITempoController2.h"

#include "framework/LocaleFreeNumbers.h"
#include "framework/PFontManager.h"
#include "framework/PTime.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr uint32_t kControllerFlags = 0x5A;
constexpr int32_t kTempoEditingFlags = 0x603;
// Three seconds in microseconds, the unit of the clock.
constexpr int64_t kTapRunGap = 3'000'000;
constexpr const char* kDefaultTempoFormat = "%.2f BPM";
constexpr const char* kBPMEnding = " BPM";

// A typed tempo: the decimal number the text starts with ("96.5", "90 BPM"); a text that starts with none
// is no tempo at all, rather than the lowest one.
bool ReadTypedTempo(const char* text, float* tempo)
{
    char* end = nullptr;
    const double value = locale_free::ToDouble(text, &end);
    // When nothing was parsed, end still points at the start of the text. Infinity and NaN are
    // refused too; a NaN would pass through the clamp in SetTempo.
    if (end == text || !std::isfinite(value)) return false;
    *tempo = static_cast<float>(value);
    return true;
}
} // namespace

UITempoController2::UITempoController2(const char* format)
    : UIElement(kControllerFlags, NO_RESIZE), clock(SystemTimeMicros)
{
    fFormat.SetTo(format != nullptr ? format : kDefaultTempoFormat);
    AddLayoutRule(UI_SET_MINW | UI_SET_MAXW | UI_TO_PREFW, 1);
    AddLayoutRule(UI_SET_MINH | UI_SET_MAXH | UI_TO_PREFH, 1);
    fLabel.SetText(Format(fTempo).String());
}

PString UITempoController2::Format(float tempo) const
{
    const locale_free::NumericScope numbers; // a dot as the decimal mark
    char text[64];
    // The format must hold exactly one floating-point conversion, since the tempo is its one
    // argument. Text beyond 63 characters is cut.
    std::snprintf(text, sizeof text, fFormat.String(), static_cast<double>(tempo));
    PString copy;
    copy.SetTo(text);
    return copy;
}

void UITempoController2::SetTempo(float tempo)
{
    // std::clamp needs its lower bound first, so the bounds are sorted here. With the default
    // range a tempo of 400 becomes 360.
    const float low = static_cast<float>(std::min(minimum, maximum));
    const float high = static_cast<float>(std::max(minimum, maximum));
    fTempo = std::clamp(tempo, low, high);
    fLabel.SetText(Format(fTempo).String());
    if (Window() != nullptr) Invalidate();
}

PString UITempoController2::EntryText() const
{
    PString text = Format(fTempo);
    const size_t length = std::strlen(text.String());
    const size_t ending = std::strlen(kBPMEnding);
    if (length >= ending && text.EndsWith(kBPMEnding)) text.RemoveLast(static_cast<int>(ending));
    return text;
}

void UITempoController2::Changed()
{
    // Calling an empty std::function would throw, so an owner without a callback is skipped.
    if (onChange) onChange(this);
}

void UITempoController2::CalculateLimits()
{
    PString shown;
    shown.SetTo(fLabel.Text());
    // The label itself measures the text of a fixed tempo, 200, and then gets its shown text back.
    // The width therefore stays the same while the tempo changes.
    fLabel.SetText(Format(200.0f).String());
    const float width = fLabel.Width();
    fLabel.SetText(shown.String());
    SetPreferredSize(width, PFontManager::Get()->GetLineHeight());
    ApplyLimitsAndRules();
}

void UITempoController2::Draw(PDrawSurface* surface)
{
    const PRect frame = GetFrame();
    fLabel.frame = frame;
    fLabel.Draw(surface, PPoint(frame.left, frame.top), IsEnabled());
}

void UITempoController2::MouseDown(PPoint point, int buttons, int clicks, int modifiers)
{
    if (!IsEnabled()) return;
    if (buttons != 1)
    {
        Tap();
        return;
    }
    if (clicks >= 2)
        StartTyping();
    else
        Drag(point, (modifiers & key_modifier::kShift) != 0);
}

void UITempoController2::Drag(PPoint press, bool fine)
{
    UIElementWindow* window = Window();
    if (window == nullptr) return;
    // Each move is measured from the tempo at the press, so rounding does not add up. From 96.5,
    // 10 pixels up give floor(96.5 + 2.5) = 99, or 97 with Shift.
    const float start = fTempo;
    UICursor::SetTo(CURSOR_SIZE_NS, window);
    window->TrackMouse(
        [&](PPoint now)
        {
            const float d = press.y - now.y;
            const float wanted = fine ? start + d * 0.05f : std::floor(start + d * 0.25f);
            const float before = fTempo;
            SetTempo(wanted);
            // At a limit the clamped tempo stays the same and the owner is not called again.
            if (fTempo != before) Changed();
        },
        false);
    UICursor::SetTo(CURSOR_ARROW, window);
}

void UITempoController2::StartTyping()
{
    UIElementWindow* window = Window();
    if (window == nullptr) return;
    PRect rect = GetFrame();
    rect.InsetBy(PPoint(2, 2));
    window->StartEditing(
        rect, EntryText().String(), "Tempo",
        [this](const PString& text, bool accepted)
        {
            // The window is asked for again because the element may have left it since typing
            // began. Without a window the tempo is applied unlocked; if locking fails, it is
            // dropped.
            UIElementWindow* owner = Window();
            float typed = 0;
            if (accepted && !text.IsEmpty() && ReadTypedTempo(text.String(), &typed))
            {
                if (owner == nullptr || owner->LockWindow())
                {
                    SetTempo(typed);
                    Changed();
                    if (owner != nullptr) owner->UnlockWindow();
                }
            }
            if (owner != nullptr && owner->ContainsElement(this)) Invalidate();
        },
        nullptr, false, nullptr, false, kTempoEditingFlags);
}

void UITempoController2::Tap()
{
    const int64_t now = clock ? clock() : SystemTimeMicros();
    // Old taps need no clearing: five new ones push them out before the array is read again.
    if (fTapCount > 0 && now - fTaps[4] > kTapRunGap) fTapCount = 0;
    ++fTapCount;
    std::rotate(fTaps.begin(), fTaps.begin() + 1, fTaps.end());
    fTaps[4] = now;
    if (fTapCount < 5) return;
    // Five taps span four beats. Taps 500,000 microseconds apart give a span of 2,000,000 and so
    // 120 BPM. Each further tap in the run measures the latest five again.
    const int64_t span = now - fTaps[0];
    // A clock that stood still or went back would give an infinite or negative tempo.
    if (span <= 0) return;
    SetTempo(static_cast<float>(60'000'000.0 / (static_cast<double>(span) / 4.0)));
    Changed();
}

void UITempoController2::MouseWheel(PPoint, float delta, int)
{
    if (!IsEnabled()) return;
    // The fraction is dropped before the step: 96.5 goes up to 97 or down to 95. A delta of 0
    // counts as up.
    SetTempo(std::floor(fTempo) + (delta >= 0 ? 1.0f : -1.0f));
    Changed();
}

void UITempoController2::MouseMoved(PPoint point, UITransitMode mode, PMessage* message)
{
    if (!IsEnabled()) return;
    const bool over = mode != UI_TRANSIT_EXITED && GetFrame().Contains(point);
    if (mode == UI_TRANSIT_EXITED && message == nullptr) UICursor::SetTo(CURSOR_ARROW, Window());
    // Repaints happen only when the hover state flips, not on each mouse move.
    if (over == fLabel.hovered) return;
    fLabel.hovered = over;
    if (Window() != nullptr) Invalidate();
}

void UITempoController2::UpdateHelpText(PPoint)
{
    const locale_free::NumericScope numbers; // a dot as the decimal mark
    char text[512];
    if (usesHostTempo)
        std::snprintf(
            text, sizeof text,
            "[b]Tempo[/b] is %.2f BPM (using host tempo).\n\nClick on  '['morh']'  to override the host "
            "tempo.\nWhen the host tempo is used, parts and lines cannot override the tempo.",
            static_cast<double>(fTempo));
    else
        std::snprintf(text, sizeof text,
                      "[b]Tempo[/b] is %.2f BPM.\n\nUse the mouse wheel or drag/Shift-drag for setting the "
                      "tempo.\nDouble-click to enter a value, right-click to set the tempo by tapping.",
                      static_cast<double>(fTempo));
    SetHelpText(text);
}
