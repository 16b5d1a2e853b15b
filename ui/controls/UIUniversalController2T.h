/*
 * Lets the user pick one value from a list and shows its label. Dragging, the wheel, the trackpad
 * and the menu all end in SetValue followed by fOnChange, while SetValue called from code does not
 * run that callback. The value can live in a bound item, a plain variable or the control itself,
 * and GetValue settles which one counts. A bound item reports changes through RefreshListener,
 * which leads back to UpdateLabel. The same text object is used for painting, measuring and hit
 * testing, so it must hold the current label whenever layout is finished.
 */
#pragma once

#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PString.h"
#include "framework/PValue.h"
#include "framework/TList.h"
#include "ui/controls/UITypedValue.h"
#include "ui/controls/UIValueInfo.h"
#include "ui/controls/UIWidgetClock.h"
#include "ui/toolkit/ColorBlending.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The compact choice field: the label of the current choice as plain text, stepped through the choices by a
// vertical drag, the wheel or a trackpad, or picked from a menu that the other buttons open.
template <typename T> class UIUniversalController2T : public UIElement
{
public:
    UIUniversalController2T()
        : UIElement(PRect(0, 0, 1, 1), nullptr,
                    UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_SHOW_HELP_TEXT |
                        UI_WILL_DRAW,
                    1, 64000, 1, 64000, NO_RESIZE, 0)
    {
        PFont* font = PFontManager::Get()->GetChordFont();
        fLabel = std::make_unique<PFormattedText>("0", font, 0xff000000);
        if (font != nullptr) font->Release();
        AddLayoutRule(UI_SET_MINW | UI_SET_MAXW | UI_TO_PREFW, 0);
        AddLayoutRule(UI_SET_MINH | UI_SET_MAXH | UI_TO_PREFH, 0);
    }
    ~UIUniversalController2T() override
    {
        // The item may outlive the control, and a listener left behind would be called with a
        // dangling pointer. The item itself must still exist at this point.
        if (fDataItem != nullptr) fDataItem->RemoveListeners(&RefreshListener, this);
    }

    // Appends without looking for duplicates; when two choices share a value, the lookups find the
    // first. Returning the control allows calls to be chained.
    UIUniversalController2T* AddValue(const char* label, T value)
    {
        ui_value_info<T> choice;
        choice.label.SetTo(label != nullptr ? label : "");
        choice.value = value;
        fChoices.push_back(std::move(choice));
        return this;
    }
    UIUniversalController2T* AddValue(const PString& label, T value)
    {
        return AddValue(label.String(), value);
    }

    T GetValue() const
    {
        // The order decides which source wins: the second item, the first item, the variable, then
        // the control's own copy.
        if (fDataItem2 != nullptr) return typed_value<T>::Read(fDataItem2);
        if (fDataItem != nullptr) return typed_value<T>::Read(fDataItem);
        if (fBoundVariable != nullptr) return *fBoundVariable;
        return fOwnValue;
    }

    void SetValue(T v)
    {
        // The second item is written in addition to the other storage, not instead of it. Without
        // a first item the call goes on to the variable and the own value.
        if (fDataItem2 != nullptr) typed_value<T>::Write(fDataItem2, v);
        if (fDataItem != nullptr)
        {
            // The item's listeners refresh the label.
            typed_value<T>::Write(fDataItem, v);
            // Leaves the variable and the own value as they were, and relies on the listener that
            // BindDataItem registers. Assigning fDataItem directly registers none.
            return;
        }
        if (fBoundVariable != nullptr) *fBoundVariable = v;
        fOwnValue = v;
        UpdateLabel();
    }

    // The text the control shows now.
    const PString& ShownText() const { return fLabel->Text(); }

    // The returned pointer belongs to the choice, so it must not be kept across changes to the
    // list. It is null when the current value matches no choice.
    const char* GetCurrentLabel() const
    {
        const T current = GetValue();
        for (const auto& choice : fChoices)
            if (choice.value == current) return choice.label.String();
        return nullptr;
    }

    void UpdateLabel()
    {
        ShowText(GetCurrentLabel());
        // Needed only when the width follows the current label; otherwise the width already covers
        // the widest choice.
        if (fFitToCurrentLabel) RequestRelayout();
        Invalidate();
    }

    // The sensitive area is as wide as the shown text, which can be narrower than the frame when a
    // longer choice set the width.
    PRect GetLabelRect()
    {
        int32_t width = fLabel->GetWidth();
        return PRect(fFrame.left, fFrame.top, fFrame.left + static_cast<float>(width), fFrame.bottom);
    }

    static void RefreshListener(PValue*, void* field)
    {
        static_cast<UIUniversalController2T*>(field)->UpdateLabel();
    }
    // Binds the value and listens to it, so that changes made elsewhere show.
    void BindDataItem(PValue* item)
    {
        // The old item is released first, so it can no longer refresh this control. Passing null
        // just unbinds, and the label then shows the next source in GetValue's order.
        if (fDataItem != nullptr) fDataItem->RemoveListeners(&RefreshListener, this);
        fDataItem = item;
        if (item != nullptr) item->AddListener(&RefreshListener, this);
        UpdateLabel();
    }

    void CalculateLimits() override
    {
        if (fFitToCurrentLabel)
        {
            ShowText(GetCurrentLabel());
            fPreferredWidth = static_cast<float>(fLabel->GetWidth());
        }
        else
        {
            int32_t widest = 0;
            for (const auto& choice : fChoices)
            {
                // Measuring puts each choice into the visible text object, so the current label
                // has to be restored after the loop. An empty list gives a width of 0.
                fLabel->SetText(choice.label);
                widest = std::max(widest, fLabel->GetWidth());
            }
            fPreferredWidth = static_cast<float>(widest);
            ShowText(GetCurrentLabel());
        }
        fPreferredHeight = PFontManager::Get()->GetLineHeight();
        ApplyLimitsAndRules();
    }

    void Draw(PDrawSurface* surface) override
    {
        uint32_t colour = UIColorManager::Get()->GetColor(fHovered ? 0xf10000 : 0xb20000);
        if (!fEnabled && fWindow != nullptr)
            colour = BlendColorsSetAlpha(colour, fWindow->fDisabledColor, fWindow->fDisabledStrength);
        fLabel->SetColour(colour);
        PPoint origin = fFrame.LeftTop();
        fLabel->Draw(surface, &origin);
    }

    void MouseDown(PPoint where, int buttons, int, int) override
    {
        if (!GetLabelRect().Contains(where)) return;
        // Kept in a local because the control may be gone when the menu closes, and fWindow could
        // then no longer be read.
        UIElementWindow* window = fWindow;
        if (window == nullptr) return;
        if (buttons == 1)
        {
            // A value that matches no choice starts the drag at the first one.
            const int start = std::max(IndexOfCurrent(), 0);
            UICursor::SetTo(CURSOR_SIZE_NS, window);
            window->TrackMouse(
                [&](PPoint p)
                {
                    // With no choices the upper bound of the clamp would be -1, below its lower
                    // bound, and there would be no element to read.
                    if (fChoices.empty()) return;
                    // Twenty pixels make one step, counted from the index at the press, so steps
                    // do not add up between calls. From index 2, 30 pixels down give floor(3.5) =
                    // 3 and 30 pixels up give floor(0.5) = 0; fUpwardIncreases swaps the two.
                    const float moved = (p.y - where.y) * 0.05f;
                    int index =
                        static_cast<int>(std::floor(fUpwardIncreases ? start - moved : start + moved));
                    index = std::clamp(index, 0, static_cast<int>(fChoices.size()) - 1);
                    SetValue(fChoices[index].value);
                    if (fOnChange) fOnChange(this);
                },
                false);
            UICursor::SetTo(CURSOR_ARROW, window);
            return;
        }
        auto popUp = std::make_unique<UIPopUp>();
        const T current = GetValue();
        for (size_t i = 0; i < fChoices.size(); ++i)
        {
            // Each item carries its list index rather than the value, which lets one menu serve
            // every T, text included.
            auto* item = new UIMenuItem(fChoices[i].label.String(), PValue(static_cast<int32_t>(i)));
            if (fChoices[i].value == current) item->SetMarked(true);
            popUp->AddItem(item);
        }
        UIMenuItem* chosen = popUp->Go(where, window, this);
        // Checked before any member is touched, because the control can be taken out of the window
        // while the menu is open.
        if (chosen == nullptr || !window->ContainsElement(this)) return;
        const int index = chosen->GetData()->GetInt32();
        // The list may have changed in the meantime, so the index is tested against its present
        // size.
        if (index < 0 || index >= static_cast<int>(fChoices.size())) return;
        SetValue(fChoices[index].value);
        if (fOnChange) fOnChange(this);
    }

    void MouseMoved(PPoint where, UITransitMode transit, PMessage* dragged) override
    {
        if (transit == 0) return;
        if (transit == UI_TRANSIT_EXITED)
        {
            fHovered = false;
            if (dragged == nullptr && fWindow != nullptr) UICursor::SetTo(CURSOR_ARROW, fWindow);
            Invalidate();
            return;
        }
        const bool inside = GetLabelRect().Contains(where);
        // Repaints only when the pointer crosses the edge of the text, not on every move.
        if (inside == fHovered) return;
        fHovered = inside;
        Invalidate();
    }

    void MouseWheel(PPoint where, float delta, int) override
    {
        if (!GetLabelRect().Contains(where)) return;
        const float d = fUpwardIncreases ? -delta : delta;
        const int i = IndexOfCurrent();
        const int count = static_cast<int>(fChoices.size());
        int next;
        if (d > 0)
        {
            // The list does not wrap: at the first choice, or when the value is unknown, this
            // direction does nothing and fOnChange stays silent.
            if (i <= 0) return;
            next = i - 1;
        }
        else
        {
            // An unknown value counts as index 0, so the next step leads to index 1. With an empty
            // list count - 1 is -1, and the method returns before the list is read.
            if (std::max(i, 0) >= count - 1) return;
            next = std::max(i, 0) + 1;
        }
        SetValue(fChoices[next].value);
        if (fOnChange) fOnChange(this);
    }

    void Trackpad(PPoint where, float, float dy, int modifiers) override
    {
        // Each field keeps its own stamp: fields live in windows that run on threads of their own.
        const int64_t now = widget_clock::NowMillis();
        // Thins the event stream to one step per 300 ms: after a step at 1000, an event at 1299 is
        // dropped and one at 1300 passes. The start value is tested first because subtracting
        // INT64_MIN would overflow.
        if (fLastTrackpadStep != INT64_MIN && now - fLastTrackpadStep < kTrackpadMillis) return;
        // Stamped before the wheel code decides, so an event that changes nothing also starts the
        // waiting time.
        fLastTrackpadStep = now;
        MouseWheel(where, dy, modifiers);
    }

    int CountChoices() const { return static_cast<int>(fChoices.size()); }
    // The index is not checked; callers must stay between 0 and CountChoices() - 1.
    const ui_value_info<T>& ChoiceAt(int index) const { return fChoices[index]; }
    const PFormattedText* Label() const { return fLabel.get(); }
    bool IsHovered() const { return fHovered; }

    static constexpr int64_t kTrackpadMillis = 300;

    // What the owners set directly.
    T* fBoundVariable = nullptr;
    PValue* fDataItem = nullptr;
    // Takes precedence when reading, but the control registers no listener on it.
    PValue* fDataItem2 = nullptr;
    std::function<void(UIUniversalController2T<T>*)> fOnChange;
    bool fFitToCurrentLabel = false;
    bool fUpwardIncreases = false;

private:
    int IndexOfCurrent() const
    {
        const T current = GetValue();
        for (size_t i = 0; i < fChoices.size(); ++i)
            if (fChoices[i].value == current) return static_cast<int>(i);
        return -1;
    }
    void ShowText(const char* text)
    {
        const char* shown = text != nullptr ? text : "";
        // Text that is already shown is not set again. A missing label appears as empty text.
        if (fLabel->Text() != shown) fLabel->SetText(shown);
    }

    std::vector<ui_value_info<T>> fChoices;
    T fOwnValue{};
    std::unique_ptr<PFormattedText> fLabel;
    bool fHovered = false;
    int64_t fLastTrackpadStep = INT64_MIN;
};
