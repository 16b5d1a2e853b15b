#pragma once

#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PString.h"
#include "framework/PValue.h"
#include "framework/ValueText.h"
#include "ui/controls/UITypedValue.h"
#include "ui/controls/UIWidgetClock.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>

constexpr uint32_t VALUESEL_NOTIFY_WHILE_TRACKING = 0x001;
constexpr uint32_t VALUESEL_EDIT_ON_DOUBLE_CLICK = 0x004;
constexpr uint32_t VALUESEL_NO_DRAG = 0x010;
constexpr uint32_t VALUESEL_CUSTOM_TEXT = 0x020;
constexpr uint32_t VALUESEL_TEXT_LOOK = 0x040;
constexpr uint32_t VALUESEL_SYSTEM_FONT = 0x080;
constexpr uint32_t VALUESEL_PLURAL_UNIT = 0x100;
constexpr uint32_t VALUESEL_HALF_LEADING = 0x200;

// The numeric field: one number of type T in a range and on a grid, changed by dragging, the wheel, a
// trackpad, spin arrows (the spin look), typing, or a menu the owner fills (the text look). Every stored
// value is written through to the bound variable and the bound value.
template <typename T> class UIValueSelector : public UIButton
{
public:
    explicit UIValueSelector(uint32_t options)
        : UIButton("100000", static_cast<const PMessage*>(nullptr), nullptr), fOptions(options),
          fTextLayout(std::make_unique<PFormattedText>("", nullptr, 0xff000000))
    {
        if constexpr (std::is_floating_point_v<T>)
        {
            fMaxValue = 1.0f;
            fGranularity = 1.0f;
            fStep = 1.0f;
        }
        fFormat.SetTo("%d");
        ClearFlags(UI_ADJUST_MINIMUM_WIDTH);
        AddFlags(UI_ADJUST_MINIMUM_HEIGHT);
        SetStyle(button_style::kSpinner);
        SetBehaviour(UIB_NO_CONTENT_WIDTH);
        PFontManager* fonts = PFontManager::Get();
        PFont* medium = fonts->GetSystemMediumFont();
        SetFont(medium);
        if (medium != nullptr) medium->Release();
        if (fOptions & VALUESEL_TEXT_LOOK)
        {
            fTextLayout->SetText("0");
            PFont* font = (fOptions & VALUESEL_SYSTEM_FONT) ? nullptr : fonts->GetChordFont();
            fTextLayout->SetFont(font); // null: the system font
            if (font != nullptr) font->Release();
            AddFlags(UI_REQUIRES_MOUSE_MOVED_EVENTS);
        }
    }
    ~UIValueSelector() override
    {
        // An in-place edit this selector opened may still be open: its commit must find nobody.
        *fAlive = false;
    }

    void Setup(T minValue, T maxValue, T granularity, T step, const char* format, const char* unit)
    {
        fMinValue = minValue;
        fMaxValue = maxValue;
        fGranularity = granularity;
        fStep = step;
        fFormat.SetTo(format != nullptr ? format : "");
        fUnit.SetTo(unit != nullptr ? unit : "");
        fMinWidth = 1;
        fMaxWidth = 64000;
        UIButton::SetLabel(GetWidestLabel());
    }

    // Eight- and sixteen-bit selectors take their values wide: rounding and clamping happen before the value
    // is narrowed, so 300 stores the maximum rather than wrapping to 44.
    using WideValue = std::conditional_t<std::is_integral_v<T> && sizeof(T) <= 2, int32_t, T>;

    void SetValue(WideValue v)
    {
        fOwnValue = InRange(SnapToGrid<WideValue>(v, static_cast<WideValue>(fGranularity)));
        if (fDataItem != nullptr) typed_value<T>::Write(fDataItem, fOwnValue);
        if (fBoundVariable != nullptr) *fBoundVariable = fOwnValue;
        UIButton::SetLabel(LabelOf(fOwnValue));
    }

    T GetValue() const { return fDataItem != nullptr ? typed_value<T>::Read(fDataItem) : fOwnValue; }

    // A custom text may be a note name: when its settings change, the label and the width it needs follow.
    void Notify(uint32_t code) override
    {
        UIButton::Notify(code);
        if (code != ui_notify::kNoteNamesChanged || !(fOptions & VALUESEL_CUSTOM_TEXT) || !fFormatter) return;
        UIButton::SetLabel(LabelOf(GetValue()));
        RequestRelayout();
    }

    void BindVariable(T* variable)
    {
        fBoundVariable = variable;
        if (variable != nullptr) SetValue(*variable);
    }

    void SetTextConversion(std::function<PString(T)> formatter, std::function<T(const PString&)> parser)
    {
        fOptions |= VALUESEL_CUSTOM_TEXT;
        fFormatter = std::move(formatter);
        fParser = std::move(parser);
    }
    void SetChangeCallback(std::function<void(UIValueSelector<T>*)> callback)
    {
        fOnChange = std::move(callback);
    }

    // The longest text the selector shows over its range: what sizes it.
    PString GetWidestLabel()
    {
        fOwnValue = InRange(SnapToGrid<WideValue>(fOwnValue, static_cast<WideValue>(fGranularity)));
        PString widest;
        if (fOptions & VALUESEL_CUSTOM_TEXT)
        {
            if (!fFormatter) return widest;
            // A step that does not move forward would never reach the maximum.
            if (!(fStep > 0)) return fFormatter(fMinValue);
            const long double low = fMinValue;
            const long double high = fMaxValue;
            const long double step = fStep;
            const long double count = std::ceil((high - low) / step);
            auto consider = [&](long double v)
            {
                PString text = fFormatter(static_cast<T>(v));
                if (text.Length() > widest.Length()) widest = std::move(text);
            };
            if (!(count > 0)) return widest;
            // A range of millions of steps (or a step too small to move a float) would stall the sizing; the
            // widest texts of such a range sit at its ends, so only those are measured.
            if (count <= 2 * kWidestScan)
            {
                for (long double i = 0; i < count; ++i)
                    consider(low + i * step);
            }
            else
            {
                for (int i = 0; i < kWidestScan; ++i)
                {
                    consider(low + i * step);
                    consider(low + (count - 1 - i) * step);
                }
            }
            return widest;
        }
        PString high = LabelOf(fMaxValue);
        PString low = LabelOf(fMinValue);
        return low.Length() > high.Length() ? low : high;
    }

    // The text shown for a value: the custom text, the formatted number, and the unit (made plural).
    PString LabelOf(T v) const
    {
        PString label;
        if ((fOptions & VALUESEL_CUSTOM_TEXT) && fFormatter) label += fFormatter(v);
        if (!fFormat.IsEmpty()) label += FormatValueString(fFormat, static_cast<float>(v));
        if (!fUnit.IsEmpty())
        {
            label += " ";
            label += fUnit;
            const bool one = v == static_cast<T>(1) || (std::is_signed_v<T> && v == static_cast<T>(-1));
            if ((fOptions & VALUESEL_PLURAL_UNIT) && !one) label += "s";
        }
        return label;
    }

    void Draw(PDrawSurface* surface) override
    {
        if (!(fOptions & VALUESEL_TEXT_LOOK))
        {
            UIButton::Draw(surface);
            return;
        }
        UIColorManager* colours = UIColorManager::Get();
        uint32_t colour = colours->GetColor(fTextHovered ? fHoverColor : fNormalColor);
        if (!fEnabled) colour = (colour & 0x00ffffffu) | 0x80000000u;
        if (fTextLayout->Text() != fLabel) fTextLayout->SetText(fLabel);
        fTextLayout->SetColour(colour);
        PPoint origin = TextOrigin();
        fTextLayout->Draw(surface, &origin);
    }

    // The text look draws its own text block, whole, from the frame's left edge.
    button_placement Placement() const override
    {
        if (!(fOptions & VALUESEL_TEXT_LOOK)) return UIButton::Placement();
        button_placement place;
        place.content = fFrame;
        place.label = TextOrigin();
        PFormattedText shown(fLabel, fTextLayout->Font(), 0);
        int32_t width = 0, height = 0;
        shown.GetSize(&width, &height);
        place.labelWidth = static_cast<float>(width);
        place.labelHeight = static_cast<float>(height);
        place.second = place.label;
        return place;
    }

    void CalculateLimits() override
    {
        if (!(fOptions & VALUESEL_TEXT_LOOK))
        {
            UIButton::CalculateLimits();
            return;
        }
        PFormattedText measured(GetWidestLabel(), fTextLayout->Font(), 0xff000000);
        int32_t width = 0, height = 0;
        measured.GetSize(&width, &height);
        float h = static_cast<float>(height);
        if (!((fOptions & VALUESEL_SYSTEM_FONT) && !(fOptions & VALUESEL_HALF_LEADING)))
        {
            float halfLeading = 0;
            const float line = PFontManager::Get()->GetLineHeight(&halfLeading, fLabelText->Font());
            h = line <= h ? h + halfLeading : line;
        }
        fPreferredWidth = static_cast<float>(width);
        fPreferredHeight = h;
        if (fFlags & UI_ADJUST_MINIMUM_WIDTH) fMinWidth = fPreferredWidth;
        if (fFlags & UI_ADJUST_MINIMUM_HEIGHT) fMinHeight = fPreferredHeight;
        if (fFlags & UI_ADJUST_MAXIMUM_WIDTH) fMaxWidth = fPreferredWidth;
        if (fFlags & UI_ADJUST_MAXIMUM_HEIGHT) fMaxHeight = fPreferredHeight;
        ApplyLimitsAndRules();
    }

    void MouseDown(PPoint where, int buttons, int clicks, int modifiers) override
    {
        if (fOptions & VALUESEL_TEXT_LOOK)
            TextLookMouseDown(where, buttons, clicks, modifiers);
        else
            SpinLookMouseDown(where, buttons, clicks);
    }

    void MouseUp(PPoint) override
    {
        if (fSpinnerHighlight > 0)
        {
            fSpinnerHighlight = 0;
            Repaint();
        }
    }

    void MouseMoved(PPoint where, UITransitMode transit, PMessage* dragMessage) override
    {
        if (!(fOptions & VALUESEL_TEXT_LOOK))
        {
            UIButton::MouseMoved(where, transit, dragMessage);
            return;
        }
        if (transit == 0) return;
        if (transit == UI_TRANSIT_EXITED)
        {
            fTextHovered = false;
            if (dragMessage == nullptr && fWindow != nullptr) UICursor::SetTo(CURSOR_ARROW, fWindow);
            Repaint();
            return;
        }
        const bool inside = fFrame.Contains(where);
        if (inside != fTextHovered)
        {
            fTextHovered = inside;
            Repaint();
        }
    }

    void MouseWheel(PPoint where, float delta, int) override
    {
        UIElementWindow* window = fWindow;
        if (fOptions & VALUESEL_TEXT_LOOK)
        {
            if (!fFrame.Contains(where) || fMaxValue < fMinValue) return;
            SetValue(Stepped(delta >= 0 ? 1 : -1));
            if (fOnChange) fOnChange(this);
            if (window == nullptr || !window->ContainsElement(this)) return;
            if (fOnChangeDone)
            {
                widget_clock::Pause(50);
                fOnChangeDone(this);
                Repaint();
                fOnChangeDone(this);
            }
            return;
        }
        if (!ContentZone().Contains(where)) return;
        if (window != nullptr) window->fPopUpOpen.store(true, std::memory_order_release);
        if (delta != 0)
        {
            fSpinnerHighlight = delta > 0 ? 1 : 2;
            Repaint(true);
            SetValue(Stepped(delta > 0 ? 1 : -1));
        }
        if (fOnChange) fOnChange(this);
        if (window == nullptr || !window->ContainsElement(this)) return;
        // The pressed half stays lit for a moment, so that a single notch is seen.
        widget_clock::Pause(50);
        const bool locked = window->LockWindow();
        if (window->ContainsElement(this))
        {
            fSpinnerHighlight = 0;
            if (fOnChangeDone) fOnChangeDone(this);
            Repaint();
        }
        if (locked) window->UnlockWindow();
    }

    void Trackpad(PPoint where, float dx, float dy, int modifiers) override
    {
        // Each selector keeps its own stamp: selectors live in windows that run on threads of their own, and
        // one selector's swipe says nothing about another's.
        const int64_t now = widget_clock::NowMillis();
        if (fLastTrackpadStep != INT64_MIN && now - fLastTrackpadStep < kTrackpadMillis) return;
        fLastTrackpadStep = now;
        MouseWheel(where, dx + dy, modifiers);
    }

    // Option bits and range.
    uint32_t Options() const { return fOptions; }
    T MinValue() const { return fMinValue; }
    T MaxValue() const { return fMaxValue; }
    bool IsTextHovered() const { return fTextHovered; }
    int32_t PressedPart() const { return fSpinnerHighlight; }

    // What the owners set directly.
    PValue* fDataItem = nullptr;
    uint32_t fNormalColor = 0xb20000;
    uint32_t fHoverColor = 0xf10000;
    std::function<void(UIValueSelector<T>*)> fOnChange;
    std::function<void(UIValueSelector<T>*)> fOnChangeDone;
    std::function<void(UIPopUp*)> fMenuBuilder;
    std::function<PString(T)> fFormatter;
    std::function<T(const PString&)> fParser;

    static constexpr int64_t kTrackpadMillis = 30;
    static constexpr int kEditMaxChars = 127;
    static constexpr int kWidestScan = 1024;

private:
    // A wide value held to the selector's range (its ends in either order), then narrowed.
    T InRange(WideValue wide) const
    {
        const WideValue lo = std::min<WideValue>(fMinValue, fMaxValue);
        const WideValue hi = std::max<WideValue>(fMinValue, fMaxValue);
        if (wide < lo) wide = lo;
        if (wide > hi) wide = hi;
        return static_cast<T>(wide);
    }

    // The value one step up (+1) or down (-1) from the current one on the step's grid, held to what the wide
    // value can hold rather than wrapped.
    WideValue Stepped(int direction) const
    {
        const WideValue base = SnapToGrid<WideValue>(GetValue(), fStep);
        const WideValue step = fStep == 0 ? static_cast<WideValue>(1) : static_cast<WideValue>(fStep);
        if constexpr (std::is_floating_point_v<T>)
            return base + direction * step;
        else
            return ClampToType(static_cast<long double>(base) + direction * static_cast<long double>(step));
    }
    static WideValue ClampToType(long double v)
    {
        if constexpr (std::is_floating_point_v<T>)
            return static_cast<T>(v);
        else
        {
            v = std::trunc(v);
            if (v < static_cast<long double>(std::numeric_limits<WideValue>::lowest()))
                return std::numeric_limits<WideValue>::lowest();
            if (v > static_cast<long double>(std::numeric_limits<WideValue>::max()))
                return std::numeric_limits<WideValue>::max();
            return static_cast<WideValue>(v);
        }
    }

    PRect ContentZone() const { return ContentRect(); }

    // Where the text look's text block starts.
    PPoint TextOrigin() const
    {
        PPoint origin = fFrame.LeftTop();
        if ((fOptions & VALUESEL_SYSTEM_FONT) && (fOptions & VALUESEL_HALF_LEADING))
            origin.y += HalfLeading();
        return origin;
    }

    float HalfLeading() const
    {
        float halfLeading = 0;
        PFontManager::Get()->GetLineHeight(&halfLeading, fLabelText->Font());
        return halfLeading;
    }

    void Repaint(bool now = false, float grow = 0)
    {
        if (fWindow == nullptr) return;
        PRect area(fFrame.left - grow, fFrame.top - grow, fFrame.right + grow, fFrame.bottom + grow);
        fWindow->Invalidate(area, now);
    }

    void TextLookMouseDown(PPoint where, int buttons, int clicks, int modifiers)
    {
        if (fMaxValue < fMinValue) return;
        UIElementWindow* window = fWindow;
        if (buttons == 1 && clicks == 1)
        {
            const bool percent = fFormat.Contains("%.3p") || fFormat.Contains("%.2p") ||
                                 fFormat.Contains("%.1p") || fFormat.Contains("%.0p");
            const double scale = percent ? 100.0 : 1.0;
            double start = static_cast<double>(GetValue()) * scale;
            if constexpr (!std::is_floating_point_v<T>) start = std::trunc(start);
            const bool shift = (modifiers & 0x1) != 0;
            if (window != nullptr)
            {
                UICursor::SetTo(CURSOR_SIZE_NS, window);
                window->TrackMouse(
                    [&](PPoint p)
                    {
                        const double dy = where.y - p.y;
                        const double u = shift ? dy * 0.05 + start : std::floor(dy * 0.25 + start);
                        if constexpr (std::is_floating_point_v<T>)
                            SetValue(static_cast<T>(u / scale));
                        else
                            SetValue(ClampToType(std::trunc(std::trunc(u) / scale)));
                        if (fOnChange) fOnChange(this);
                    },
                    false);
                UICursor::SetTo(CURSOR_ARROW, window);
            }
            if (fOnChangeDone) fOnChangeDone(this);
            return;
        }
        if (!fMenuBuilder)
        {
            OpenEditor();
            return;
        }
        if (window == nullptr) return;
        auto popUp = std::make_unique<UIPopUp>();
        fMenuBuilder(popUp.get());
        UIMenuItem* chosen = popUp->Go(PPoint(fFrame.left, fFrame.bottom), window, this);
        window->fPopUpOpen.store(false, std::memory_order_release);
        if (chosen == nullptr || !window->ContainsElement(this)) return;
        SetValue(ClampToType(chosen->GetData()->GetFloat()));
        if (fOnChange) fOnChange(this);
    }

    void SpinLookMouseDown(PPoint where, int buttons, int clicks)
    {
        UIElementWindow* window = fWindow;
        const PRect zone = ContentZone();
        if (!zone.Contains(where)) return;
        if (window != nullptr) window->fPopUpOpen.store(true, std::memory_order_release);
        const float w = zone.Width();
        const float h = zone.Height();
        if (buttons == 1 && (where.x > zone.left + w - (h - 4) || where.x > fFrame.right - (h - 4)))
        {
            const bool up = where.y < zone.top + std::floor(h * 0.5f);
            fSpinnerHighlight = up ? 1 : 2;
            const T before = GetValue();
            int counter = 40;
            auto step = [&](PPoint) -> int64_t
            {
                SetValue(Stepped(up ? 1 : -1));
                if (fOptions & VALUESEL_NOTIFY_WHILE_TRACKING)
                    if (fOnChange) fOnChange(this);
                Repaint();
                counter = counter == 40 ? 20 : std::max(counter - 1, 5);
                return int64_t{counter} * 10 * 1000;
            };
            if (window != nullptr)
                window->RepeatWhilePressed(step);
            else
                step(where);
            fSpinnerHighlight = 0;
            if (GetValue() != before)
            {
                if (fOnChange) fOnChange(this);
                if (fOnChangeDone) fOnChangeDone(this);
            }
            if (window != nullptr && window->ContainsElement(this)) Repaint();
            return;
        }
        if (buttons == 1)
        {
            if (clicks == 2 || (clicks == 1 && !(fOptions & VALUESEL_EDIT_ON_DOUBLE_CLICK))) OpenEditor();
            return;
        }
        if (fOptions & VALUESEL_NO_DRAG) return;
        if (window == nullptr) return;
        UICursor::SetTo(CURSOR_SIZE_WE, window);
        PPoint start;
        window->GetMouse(&start, nullptr);
        const long double startValue = GetValue();
        const long double range = static_cast<long double>(fMaxValue) - static_cast<long double>(fMinValue);
        window->TrackMouse(
            [&](PPoint p)
            {
                const float dx = p.x - start.x;
                const float dy = p.y - start.y;
                const long double fraction = std::fabs(dx) > std::fabs(dy) ? dx * 0.005L : dy * -0.0005L;
                SetValue(ClampToType(range * fraction + startValue));
                if (fOptions & VALUESEL_NOTIFY_WHILE_TRACKING)
                    if (fOnChange) fOnChange(this);
            },
            false);
        UICursor::SetTo(CURSOR_ARROW, window);
        Repaint();
        if (fOnChange) fOnChange(this);
        if (fOnChangeDone) fOnChangeDone(this);
    }

    void OpenEditor()
    {
        UIElementWindow* window = fWindow;
        if (window == nullptr) return;
        Repaint();
        Repaint(false, 1);
        const T v = GetValue();
        PString full = ((fOptions & VALUESEL_CUSTOM_TEXT) && fFormatter)
                           ? fFormatter(v)
                           : FormatValueString(fFormat, static_cast<float>(v));
        PString text;
        text.SetTo(full.String(), std::min(full.Length(), kEditMaxChars));
        PRect rect(fFrame.left, fFrame.top + 2, fFrame.right, fFrame.bottom - 2);
        const float needed = PFontManager::Get()->GetFontHeight() + 4;
        if (rect.Height() < needed)
        {
            rect.top -= std::floor((needed - rect.Height()) * 0.5f);
            rect.bottom = rect.top + needed;
        }
        std::weak_ptr<bool> alive = fAlive;
        window->StartEditing(
            rect, text.String(), "",
            [this, alive, window](const PString& typed, bool accepted)
            {
                if (alive.expired() || !*alive.lock()) return;
                if (accepted && !typed.IsEmpty())
                {
                    if (!window->IsHidden() && window->LockWindow())
                    {
                        WideValue parsed;
                        if ((fOptions & VALUESEL_CUSTOM_TEXT) && fParser)
                            parsed = fParser(typed);
                        else
                            parsed = ClampToType(ParseValueString(fFormat, typed.String()));
                        SetValue(parsed);
                        window->UnlockWindow();
                    }
                    if (fOnChange) fOnChange(this);
                    if (fOnChangeDone) fOnChangeDone(this);
                    if (!window->ContainsElement(this)) return;
                }
                Repaint();
            },
            [](const PString&, char) {}, false, nullptr, true, 0x603);
        Repaint(false, 1);
    }

    uint32_t fOptions;
    T fMinValue = 0;
    T fMaxValue = 1;
    T fGranularity = 1;
    T fStep = 1;
    T fOwnValue = 0;
    PString fFormat;
    PString fUnit;
    T* fBoundVariable = nullptr;
    std::unique_ptr<PFormattedText> fTextLayout;
    bool fTextHovered = false;
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
    int64_t fLastTrackpadStep = INT64_MIN;
};
