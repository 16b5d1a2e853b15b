/*
 * Implements a button that shows the label of its current value and lets the user change it by
 * stepping or from a pop-up menu. Its state is the entry list, the current value and the
 * callbacks. SetValue only stores and relabels, so a program can call it without setting off
 * callbacks. The mouse handlers change the value through Step or OpenMenu, which both go through
 * SetValue, and then run CallCallbacks.
 */
#include "ui/controls/UIUniversalMenu.h"

#include "framework/PValue.h"
#include "ui/controls/UIWidgetClock.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{

// The label as an entry keeps it: at most maxBytes bytes, never ending inside a UTF-8 sequence.
PString CutLabel(const char* label, int32_t maxBytes)
{
    PString copy;
    if (label == nullptr) return copy;
    int32_t length = 0;
    while (label[length] != '\0' && length < maxBytes)
        ++length;
    // Trimming is needed only when the limit cut the text: if the first dropped byte is a
    // continuation byte, the cut lies inside a character. For the bytes 61 C3 A9 and a limit of 2,
    // the length goes from 2 to 1, which drops the lone C3 too.
    if (label[length] != '\0')
        while (length > 0 && (static_cast<unsigned char>(label[length]) & 0xC0) == 0x80)
            --length;
    copy.SetTo(label, length);
    return copy;
}

} // namespace

template <typename T>
UIUniversalMenu<T>::UIUniversalMenu(uint32_t options)
    : UIButton("", static_cast<const PMessage*>(nullptr), nullptr), fOptions(options),
      fMenu(std::make_unique<UIPopUp>())
{
    SetBehaviour(UIB_NO_CONTENT_WIDTH);
    SetStyle(std::is_same_v<T, PString> ? button_style::kDropDown : button_style::kSpinner);
    ClearFlags(UI_ADJUST_MINIMUM_WIDTH);
    AddFlags(UI_ADJUST_MINIMUM_HEIGHT);
}

template <typename T> UIUniversalMenu<T>::~UIUniversalMenu() = default;

template <typename T> UIUniversalMenu<T>* UIUniversalMenu<T>::AddValue(const T& value, const char* label)
{
    auto item = std::make_unique<uiuni_value_info<T>>();
    item->label = CutLabel(label, kMaxLabelBytes);
    item->value = value;
    fItems.push_back(std::move(item));
    return this;
}

template <typename T> void UIUniversalMenu<T>::SetValue(const T& value)
{
    fValue = value;
    if constexpr (std::is_same_v<T, int>)
    {
        // Done once, on the first SetValue, so entries added later do not take part in the
        // measuring.
        if (!fLabelsMeasured)
        {
            // The button sizes itself on each label: the longest one first, so that it is wide enough for
            // every value it will show.
            fLabelsMeasured = true;
            const PString* longest = nullptr;
            for (const auto& item : fItems)
                if (longest == nullptr || item->label.Length() > longest->Length()) longest = &item->label;
            SetLabel(longest != nullptr ? longest->String() : kInvalidLabel);
            fMinWidth = 1;
            fMaxWidth = 64000;
        }
    }
    // A value that is not in the list is still stored; only the label shows kInvalidLabel.
    const int index = IndexOfValue();
    SetLabel(index >= 0 ? fItems[index]->label.String() : kInvalidLabel);
}

template <typename T> void UIUniversalMenu<T>::AddCallback(std::function<void(UIUniversalMenu<T>*)> callback)
{
    fCallbacks.push_back(std::move(callback));
}

template <typename T> int UIUniversalMenu<T>::IndexOfValue() const
{
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i]->value == fValue) return static_cast<int>(i);
    return -1;
}

template <typename T> void UIUniversalMenu<T>::Step(bool forward)
{
    // A value outside the list has no neighbours, so nothing happens. Otherwise the loop passes
    // over entries that are not choices and stops at the ends without wrapping: if entry 1 is no
    // choice, a step from 0 lands on 2.
    const int from = IndexOfValue();
    if (from < 0) return;
    const int direction = forward ? 1 : -1;
    for (int i = from + direction; i >= 0 && i < static_cast<int>(fItems.size()); i += direction)
        if (fItems[i]->IsChoice())
        {
            // A copy: SetValue must not read the entry it is about to compare with through a reference into
            // the list.
            const T value = fItems[i]->value;
            SetValue(value);
            return;
        }
}

template <typename T> void UIUniversalMenu<T>::StepUp()
{
    Step(!(fOptions & UNIMENU_STEP_BACKWARDS));
}

template <typename T> void UIUniversalMenu<T>::StepDown()
{
    Step((fOptions & UNIMENU_STEP_BACKWARDS) != 0);
}

template <typename T> void UIUniversalMenu<T>::CallCallbacks()
{
    // Copies: a callback may add callbacks or rebuild the list it was called from.
    const auto callbacks = fCallbacks;
    for (const auto& callback : callbacks)
    {
        auto copy = callback;
        if (copy) copy(this);
    }
}

template <typename T> void UIUniversalMenu<T>::Repaint(bool now)
{
    if (fWindow == nullptr) return;
    PRect area = fFrame;
    fWindow->Invalidate(area, now);
}

template <typename T> int UIUniversalMenu<T>::RepeatRounds(int repeat)
{
    // The wait shortens while the arrow stays pressed: 40 rounds at first, then 20 for repeat 1,
    // 19 for 2, and 5 from repeat 16 on.
    if (repeat <= 0) return 40;
    return std::max(21 - repeat, 5);
}

template <typename T> void UIUniversalMenu<T>::MouseDown(PPoint where, int buttons, int clicks, int)
{
    const PRect zone = ContentRect();
    if (!zone.Contains(where)) return;
    UIElementWindow* window = fWindow;
    if (window != nullptr) window->fPopUpOpen.store(true, std::memory_order_release);
    const float w = zone.Width();
    const float h = zone.Height();
    // The arrows take a strip of h - 4 at the right: in a zone 100 wide and 20 high starting at 0,
    // that is x above 84.
    if (buttons == 1 && (fOptions & UNIMENU_STEP_ARROWS) &&
        (where.x > zone.left + w - (h - 4) || where.x > fFrame.right - (h - 4)))
    {
        const bool up = where.y < zone.top + std::floor(h / 2);
        // Kept so that the callbacks run once, after the repeating ends, and only if the value
        // differs from the start.
        const T before = fValue;
        fSpinnerHighlight = up ? 1 : 2;
        int repeat = 0;
        auto step = [&](PPoint) -> int64_t
        {
            if (up)
                StepUp();
            else
                StepDown();
            Repaint(true);
            return int64_t{RepeatRounds(repeat++)} * 10 * 1000;
        };
        if (window != nullptr)
            window->RepeatWhilePressed(step);
        else
            step(where);
        fSpinnerHighlight = 0;
        if (!(fValue == before)) CallCallbacks();
        Repaint(false);
        return;
    }
    if (buttons == 1)
    {
        if (clicks == 2 || !(fOptions & UNIMENU_LEFT_CLICK_MENU)) return;
    }
    else if (!(fOptions & UNIMENU_OTHER_CLICK_MENU))
        return;
    OpenMenu();
}

template <typename T> void UIUniversalMenu<T>::OpenMenu()
{
    UIElementWindow* window = fWindow;
    if (window == nullptr) return;
    // Filled anew at each opening, so entries and mark follow the current list and value. As a
    // member it keeps the pop-up alive after Go, when the chosen item is still read.
    fMenu = std::make_unique<UIPopUp>();
    for (size_t i = 0; i < fItems.size(); ++i)
    {
        // Each item made here carries its list index as data, which is how the entry is found
        // again. An entry that is no choice loses its first two bytes: "--Fruit" would show as a
        // disabled "Fruit".
        const uiuni_value_info<T>& item = *fItems[i];
        if (item.label == "--")
            fMenu->AddSeparator();
        else if (!item.IsChoice())
            fMenu->AddItem(new UIMenuItem(item.label.String() + 2, PValue(static_cast<int32_t>(i))))
                ->SetEnabled(false);
        else
            fMenu->AddItem(new UIMenuItem(item.label.String(), PValue(static_cast<int32_t>(i))))
                ->SetMarked(item.value == fValue);
    }
    UIMenuItem* current = fMenu->ItemAt(fCurrentIndex);
    const PPoint place = UIMenuField::PopUpPlace(ContentRect(), fMenu.get(), current);
    UIMenuItem* chosen = fMenu->Go(place, window, this);
    window->fPopUpOpen.store(false, std::memory_order_release);
    // The control may have left the window while the menu was up, so this is asked before its
    // fields are used; the index is then checked against the list as it is now.
    if (chosen == nullptr || !window->ContainsElement(this)) return;
    const PValue* data = chosen->GetData();
    if (data == nullptr) return;
    const int32_t index = data->GetInt32();
    if (index < 0 || index >= static_cast<int32_t>(fItems.size())) return;
    fCurrentIndex = index;
    const T value = fItems[index]->value;
    SetValue(value);
    CallCallbacks();
}

template <typename T> void UIUniversalMenu<T>::MouseUp(PPoint)
{
    if (fSpinnerHighlight == 0) return;
    fSpinnerHighlight = 0;
    Repaint(false);
}

template <typename T> void UIUniversalMenu<T>::MouseWheel(PPoint where, float delta, int)
{
    if (!ContentRect().Contains(where)) return;
    UIElementWindow* window = fWindow;
    if (window != nullptr) window->fPopUpOpen.store(true, std::memory_order_release);
    if (delta > 0)
    {
        fSpinnerHighlight = 1;
        Repaint(true);
        StepUp();
    }
    else if (delta < 0)
    {
        fSpinnerHighlight = 2;
        Repaint(true);
        StepDown();
    }
    CallCallbacks();
    if (window == nullptr) return;
    // The lit arrow stays a moment, so that a single notch is seen.
    widget_clock::Pause(50);
    // The callbacks or other code may have removed the control by now, so membership is checked
    // under the lock before its fields are touched.
    const bool locked = window->LockWindow();
    if (window->ContainsElement(this))
    {
        fSpinnerHighlight = 0;
        Repaint(false);
    }
    if (locked) window->UnlockWindow();
}

// The member definitions are in this .cpp, so these two instantiations are what other code can
// link to; another type needs its own line here.
template class UIUniversalMenu<PString>;
template class UIUniversalMenu<int>;
