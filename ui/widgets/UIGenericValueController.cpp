/*
 * Draws one integer as formatted text and lets the mouse, the wheel or typing change it. The input
 * paths end in SetValue, which holds the number to the bounds, rewrites the label, asks for a
 * relayout and calls fOnChange. The label's measured width also decides where clicks and hover
 * count. Typing ends in a callback that may come after the field is gone, so it checks the shared
 * fAlive flag before touching any member.
 */
#include "ui/widgets/UIGenericValueController.h"

#include "framework/LocaleFreeNumbers.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

UIGenericValueController::UIGenericValueController(int minValue, int maxValue, const char* format)
    : UIElement(PRect(0, 0, 1, 1), nullptr,
                UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_SHOW_HELP_TEXT |
                    UI_WILL_DRAW,
                1, 64000, 1, 64000, NO_RESIZE, 0),
      fMinValue(minValue), fMaxValue(maxValue)
{
    fFormat.SetTo(format != nullptr ? format : "");
    PFont* font = PFontManager::Get()->GetChordFont();
    // The label is built from the font before the reference from GetChordFont is given back.
    fLabel = std::make_unique<PFormattedText>("0", font, 0xff000000);
    if (font != nullptr) font->Release();
    AddLayoutRule(UI_SET_MINW | UI_SET_MAXW | UI_TO_PREFW, 0);
    AddLayoutRule(UI_SET_MINH | UI_SET_MAXH | UI_TO_PREFH, 0);
}

UIGenericValueController::~UIGenericValueController()
{
    // An edit this field opened may still be open: its end must find nobody.
    *fAlive = false;
}

namespace
{
// A format that converts one integer at most ("%d", "%+d", "%i"; "%%" for a percent sign): anything else
// would read an argument that is not there.
bool TakesOneInteger(const char* format)
{
    // "%+d dB" passes with one conversion and "100%%" with none. "%5.2d", "%s" and a lone "%" at
    // the end are refused, the last because the terminating zero is neither 'd' nor 'i'.
    int conversions = 0;
    for (const char* p = format; *p != 0; ++p)
    {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p == '+' || *p == '-' || *p == ' ' || *p == '0' || *p == '#')
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p != 'd' && *p != 'i') return false;
        ++conversions;
    }
    return conversions <= 1;
}
} // namespace

// A refused format is shown literally, without the number. With the plural option "%d Bar" gives
// "1 Bar", "3 Bars" and "0 Bars"; a format written with "%i" gets no "s".
PString UIGenericValueController::TextOf(int value) const
{
    PString text;
    if (TakesOneInteger(fFormat.String()))
        text = PString::Format(fFormat.String(), value);
    else
        text.SetTo(fFormat.String());
    if ((fFormat.Contains("%d") || fFormat.Contains("%+d")) && (fOptions & kPluralOption) && value != 1 &&
        value != -1)
        text += "s";
    return text;
}

const PString& UIGenericValueController::ShownText() const
{
    return fLabel->Text();
}

// Calls fOnChange even when the value stays the same, so a callback that calls SetValue enters
// itself again.
void UIGenericValueController::SetValue(int value)
{
    // The bounds may be given in either order: with 10 and 0, a value of 12 becomes 10.
    fCurrent = std::clamp(value, std::min(fMinValue, fMaxValue), std::max(fMinValue, fMaxValue));
    fLabel->SetText(TextOf(fCurrent));
    Invalidate();
    RequestRelayout();
    if (fOnChange) fOnChange(this);
}

PRect UIGenericValueController::GetLabelRect()
{
    return PRect(fFrame.left, fFrame.top, fFrame.left + static_cast<float>(fLabel->GetWidth()),
                 fFrame.bottom);
}

// Measures the texts of both bounds in the one label and prefers the wider. The current text must
// be put back afterwards, since ShownText, Draw and GetLabelRect all read that label.
void UIGenericValueController::CalculateLimits()
{
    fLabel->SetText(TextOf(fMinValue));
    const int32_t first = fLabel->GetWidth();
    fLabel->SetText(TextOf(fMaxValue));
    const int32_t second = fLabel->GetWidth();
    fLabel->SetText(TextOf(fCurrent));
    fPreferredWidth = static_cast<float>(std::max(first, second));
    fPreferredHeight = PFontManager::Get()->GetLineHeight();
    ApplyLimitsAndRules();
}

void UIGenericValueController::Draw(PDrawSurface* surface)
{
    fLabel->SetColour(UIColorManager::Get()->GetColor(fHovered ? 0xf10000 : 0xb20000));
    PPoint origin = fFrame.LeftTop();
    fLabel->Draw(surface, &origin);
}

void UIGenericValueController::MouseDown(PPoint where, int, int clicks, int modifiers)
{
    if (!GetLabelRect().Contains(where)) return;
    UIElementWindow* window = fWindow;
    if (window == nullptr) return;
    if (clicks <= 1)
    {
        // The drag counts from the value at the press, not from the last step, so rounding does
        // not add up.
        const int start = fCurrent;
        // Four pixels make one step, or twenty with modifier bit 0x1.
        const double k = (modifiers & 0x1) ? 0.05 : 0.25;
        UICursor::SetTo(CURSOR_SIZE_NS, window);
        // The callback holds this function's locals by reference, so it must not run after this
        // call returns.
        window->TrackMouse(
            [&](PPoint p)
            {
                // Moving up raises the value: from 10, ten pixels up give floor(12.5) = 12 and ten
                // down floor(7.5) = 7. fStep plays no part here.
                const double moved = std::floor(start + (where.y - p.y) * k);
                const int low = std::min(fMinValue, fMaxValue);
                const int high = std::max(fMinValue, fMaxValue);
                const int v = static_cast<int>(std::clamp<double>(moved, low, high));
                if (v == fCurrent) return;
                SetValue(v);
                if (fOnChange) fOnChange(this);
            },
            false);
        UICursor::SetTo(CURSOR_ARROW, window);
        return;
    }
    // Only the part before the first blank is offered for typing: "3 Bars" starts the editor with
    // "3".
    const PString& shown = fLabel->Text();
    const char* blank = std::strchr(shown.String(), ' ');
    PString initial;
    initial.SetTo(shown.String(), blank != nullptr ? static_cast<int>(blank - shown.String()) : -1);
    std::weak_ptr<bool> alive = fAlive;
    window->StartEditing(
        fFrame, initial.String(), "Enter value",
        [this, alive, window](const PString& text, bool accepted)
        {
            if (alive.expired() || !*alive.lock()) return;
            if (accepted && !text.IsEmpty())
            {
                if (!window->IsHidden() && window->LockWindow())
                {
                    double number = locale_free::ToDouble(text.String());
                    if (fFormat.Contains("%.3p") || fFormat.Contains("%.2p") || fFormat.Contains("%.1p") ||
                        fFormat.Contains("%.0p"))
                        number *= 0.01;
                    // Held to what an int can hold before it is truncated.
                    number = std::clamp(number, -2147483648.0, 2147483647.0);
                    // Fractions are dropped towards zero, so "3.9" gives 3 and "-3.9" gives -3;
                    // SetValue then applies the bounds.
                    SetValue(static_cast<int>(std::trunc(number)));
                    window->UnlockWindow();
                }
                if (fOnChange) fOnChange(this);
                // The change callback may have taken this field out of the window, in which case
                // it is not redrawn.
                if (!window->ContainsElement(this)) return;
            }
            Invalidate();
        },
        [](const PString&, char) {}, false, nullptr, true, 1539);
}

void UIGenericValueController::MouseMoved(PPoint where, UITransitMode transit, PMessage* dragged)
{
    if (transit == 0) return;
    if (transit == UI_TRANSIT_EXITED)
    {
        fHovered = false;
        // During a drag and drop the cursor is left as it is.
        if (dragged == nullptr && fWindow != nullptr) UICursor::SetTo(CURSOR_ARROW, fWindow);
        Invalidate();
        return;
    }
    // The frame can be wider than the text, so hover is worked out here and a redraw asked for
    // only when it changes.
    const bool inside = GetLabelRect().Contains(where);
    if (inside == fHovered) return;
    fHovered = inside;
    Invalidate();
}

void UIGenericValueController::MouseWheel(PPoint where, float delta, int)
{
    if (!GetLabelRect().Contains(where)) return;
    // Only the sign of delta counts. The sum is made in 64 bits, so a step up from 2147483647 is
    // held there instead of overflowing.
    const long long next = static_cast<long long>(fCurrent) + (delta >= 0 ? fStep : -fStep);
    SetValue(static_cast<int>(std::clamp<long long>(next, INT32_MIN, INT32_MAX)));
}
