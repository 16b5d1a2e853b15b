/*
 * Offers a list of labelled values as a row of buttons, a pop-up menu or a check box, showing one
 * of these at a time depending on the width. CalculateGroupLimits builds the presentations when
 * they are first needed, and LayoutChildren then switches between them. A click that changes the
 * value goes through a static hook or the menu callback to SetValueFromUI, which stores it, calls
 * the action function and refreshes. The program stores through SetValue instead. Both paths end
 * in UpdateState, which makes buttons, marks and check box match GetValue and the choice flags.
 */
#pragma once

#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "framework/PString.h"
#include "framework/PValue.h"
#include "ui/controls/UIAction.h"
#include "ui/controls/UITypedValue.h"
#include "ui/controls/UIValueInfo.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIButtonGroup.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIWrappingLabel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

// Style bits, combined with | and tested one by one. A check box is built for UNICTRL_CHECKBOX or
// UNICTRL_LABEL_IN_CHECKBOX, and only when the list holds one or two choices.
constexpr int UNICTRL_CHECKBOX = 0x001;
constexpr int UNICTRL_MENU = 0x002;
constexpr int UNICTRL_BUTTONGROUP = 0x004;
constexpr int UNICTRL_BUTTONS_WRAP = 0x008;
constexpr int UNICTRL_BUTTONS_WRAP_WIDE = 0x010;
constexpr int UNICTRL_LABEL_IN_CHECKBOX = 0x020;
constexpr int UNICTRL_BUTTON_MARGINS = 0x100;
constexpr int UNICTRL_MENU_FIXED = 0x200;
constexpr int UNICTRL_BUTTONS_FLAT = 0x400;
constexpr int UNICTRL_WIDE_BUTTONS = 0x800;
constexpr int UNICTRL_BUTTONS_SMALL_FONT = 0x1000;
// With a row of buttons: the row shows whole wherever the controller has its width, and wraps into further
// rows where it has less, down to its widest button's width.
constexpr int UNICTRL_BUTTONS_WRAP_NARROW = 0x2000;
// The label breaks between its words onto further lines where it has less width than its text: above its
// control in a narrow row, or in a label column narrower than a long label at a large font.
constexpr int UNICTRL_WRAPPING_LABEL = 0x4000;

// The choice control: a group that builds a row of toggle buttons, a menu field and a check box from its
// choices (as its style asks) and shows the widest of them that fits the width it gets; a label stands
// beside it, or above it when the width is very small. Kind 1 picks one value, kind 2 keeps a flag per
// choice, kind 3 makes a bit mask of the chosen choices.
template <typename T> class UIUniversalControllerT : public UIElement
{
public:
    UIUniversalControllerT(int kind, int style)
        : UIElement(HORIZONTAL, nullptr, 0, 0), fKind(kind), fStyle(style)
    {
        SetSpacing(0);
    }
    ~UIUniversalControllerT() override
    {
        // The listener holds a bare pointer to this controller, so it must go before the
        // controller does. The bound PValue must still exist here, or have been unbound with
        // BindDataItem(nullptr).
        if (fDataItem != nullptr) fDataItem->RemoveListeners(&RefreshListener, this);
    }

    UIUniversalControllerT* AddValue(const char* label, T value)
    {
        // Each choice is allocated on its own because button and menu messages carry its address:
        // growing the vector moves the owning pointers but leaves the choices where they are.
        auto choice = std::make_unique<ui_value_info<T>>();
        choice->label.SetTo(label != nullptr ? label : "");
        choice->value = value;
        fChoices.push_back(std::move(choice));
        fChoicesChanged = true;
        return this;
    }
    UIUniversalControllerT* AddValue(const PString& label, T value)
    {
        return AddValue(label.String(), value);
    }
    UIUniversalControllerT* SetLabel(const char* text)
    {
        fLabelText.SetTo(text != nullptr ? text : "");
        return this;
    }
    UIUniversalControllerT* SetLabelWidth(float width)
    {
        fLabelWidth = width;
        return this;
    }

    void BindVariable(T* variable)
    {
        // Only the pointer is kept and GetValue reads through it, so the variable must live as
        // long as the binding. Unbinding with null falls back to fOwnValue, unless a PValue is
        // bound.
        fBoundVariable = variable;
        if (variable != nullptr) fOwnValue = *variable;
        UpdateState();
    }
    // Binds the value and listens to it, so that changes made elsewhere show.
    void BindDataItem(PValue* item)
    {
        if (fDataItem != nullptr) fDataItem->RemoveListeners(&RefreshListener, this);
        fDataItem = item;
        if (item != nullptr) item->AddListener(&RefreshListener, this);
        UpdateState();
    }

    T GetValue() const
    {
        // The order decides which source wins when several are set: fDataItem2, then fDataItem,
        // then the variable, and the controller's own copy only when nothing is bound.
        if (fDataItem2 != nullptr) return typed_value<T>::Read(fDataItem2);
        if (fDataItem != nullptr) return typed_value<T>::Read(fDataItem);
        if (fBoundVariable != nullptr) return *fBoundVariable;
        return fOwnValue;
    }

    // The program's store: never calls the action function; a bound value refreshes the controller through
    // its listener, and only when it changed.
    void SetValue(T v)
    {
        if (fDataItem2 != nullptr) typed_value<T>::Write(fDataItem2, v);
        if (fDataItem != nullptr)
        {
            typed_value<T>::Write(fDataItem, v);
            return;
        }
        if (fBoundVariable != nullptr) *fBoundVariable = v;
        fOwnValue = v;
        UpdateState();
    }

    static void RefreshListener(PValue*, void* controller)
    {
        static_cast<UIUniversalControllerT*>(controller)->UpdateState();
    }

    void SetupElementsForWidth(float)
    {
        LockGuard guard(this);
        // Every build starts from nothing. The pointers are cleared along with the children, so
        // that a presentation that the style or the number of choices does not ask for reads as
        // null in later tests.
        RemoveAllChildren(false, true);
        fButtonGroup = nullptr;
        fMenuField = nullptr;
        fCheckBox = nullptr;
        fLabelElement = nullptr;

        if (!fLabelText.IsEmpty() && !(fStyle & UNICTRL_LABEL_IN_CHECKBOX))
        {
            fLabelElement = (fStyle & UNICTRL_WRAPPING_LABEL)
                                ? new UIWrappingLabel(fLabelText.String(), 0xff0000)
                                : new UIString(fLabelText.String(), nullptr, 0xff0000, true);
            fLabelElement->CalculateLimits();
            if (fLabelWidth > 0)
            {
                fLabelElement->SetSizeLimits(10, 1000, 1, 1000, NO_RESIZE, 0.5f);
                fLabelElement->ClearLayoutRules();
                fLabelElement->AddLayoutRule(0x135, fLabelWidth);
            }
            else
            {
                fLabelElement->ClearLayoutRules();
                fLabelElement->AddLayoutRule(0x112, 10);
            }
            fLabelElement->AddLayoutRule(0x0C10, 0);
            fLabelElement->AddLayoutRule(0x3020, 0);
            AddChild(fLabelElement, 0);
        }

        if (fStyle & (UNICTRL_BUTTONGROUP | UNICTRL_BUTTONS_WRAP | UNICTRL_BUTTONS_WRAP_WIDE))
        {
            // The order of the tests settles conflicts: UNICTRL_BUTTONGROUP beats both wrap bits,
            // and the wide wrap beats the plain one. With 0x008 | 0x010 the option is 2.
            int option = (fStyle & UNICTRL_BUTTONGROUP) ? 0 : (fStyle & UNICTRL_BUTTONS_WRAP_WIDE) ? 2 : 1;
            if (fStyle & UNICTRL_BUTTONS_FLAT) option |= UIButtonGroup::kFlatLook;
            if (fStyle & UNICTRL_BUTTONS_SMALL_FONT) option |= UIButtonGroup::kChordFontRows;
            // Replaces just the wrap bits, so the look and font bits set above survive. On its own
            // UNICTRL_BUTTONS_WRAP_NARROW builds no row, as the outer test does not ask for it.
            if (fStyle & UNICTRL_BUTTONS_WRAP_NARROW)
                option = (option & ~UIButtonGroup::kWrapMask) | UIButtonGroup::kWrapWhenNarrow;
            // A single choice is left out of radio behaviour so that its button can be switched
            // off again; ChoiceButtonHook then stores T{}.
            const bool radio = fKind == 1 && fChoices.size() != 1;
            fButtonGroup =
                new UIButtonGroup(option, radio, false, 0, 2, 400, false, !(fStyle & UNICTRL_BUTTON_MARGINS));
            AddChoiceButtons();
            fButtonGroup->CalculateGroupLimits();
            fButtonGroup->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
            AddChild(fButtonGroup);
        }

        if (fStyle & UNICTRL_MENU)
        {
            auto* popUp = new UIPopUp();
            for (auto& choice : fChoices)
                AddChoiceMenuItem(popUp, choice.get());
            // The menu was filled from the whole list just now; a flag left set would make the
            // UpdateState at the end of this build throw the items away and add them again.
            fChoicesChanged = false;
            fMenuField = new UIMenuField(popUp, fKind == 1 ? 3u : 2048u);
            fMenuField->SetChoiceCallback([this](UIMenuField* field, UIMenuItem* item)
                                          { MenuChosen(field, item); });
            fMenuField->ClearFlags(UI_ADJUST_MINIMUM_WIDTH);
            if (fKind == 2 || fKind == 3) fMenuField->SetLabel("Select");
            if (fStyle & UNICTRL_MENU_FIXED) fMenuField->ClearFlags(UI_ALLOW_H_RESIZE | UI_ALLOW_V_RESIZE);
            const float line = PFontManager::Get()->GetLineHeight();
            fMenuField->SetSizeLimits(40, 64000, 1, line >= 0 ? line : 64000, 0, 0);
            fMenuField->CalculateLimits();
            fMenuField->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
            AddChild(fMenuField);
        }

        // A box has two states, so it can stand only for one choice (its flag) or for two (first
        // value off, second on).
        if ((fStyle & (UNICTRL_CHECKBOX | UNICTRL_LABEL_IN_CHECKBOX)) &&
            (fChoices.size() == 1 || fChoices.size() == 2))
        {
            PMessage message(0);
            message.AddPointer("control", this);
            fCheckBox = new UICheckBox((fStyle & UNICTRL_LABEL_IN_CHECKBOX) ? fLabelText.String() : nullptr,
                                       &message, &CheckBoxHook, false);
            fCheckBox->AddFlags(UI_ADJUST_MAXIMUM_WIDTH | UI_ADJUST_MAXIMUM_HEIGHT);
            fCheckBox->SetBehaviour(UIB_TOGGLE);
            fCheckBox->SetStyle(button_style::kCheckBox);
            fCheckBox->SetOnFillToken(0xc00000);
            fCheckBox->CalculateLimits();
            fCheckBox->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
            AddChild(fCheckBox);
        }

        // A controller already disabled passes that on to the presentations it has just made.
        // Otherwise a request stored by SetEnabled applies, and -1 means there was none.
        if (!fEnabled) fPendingEnabled = 0;
        if (fPendingEnabled >= 0)
        {
            if (fButtonGroup != nullptr) fButtonGroup->SetEnabled(fPendingEnabled != 0);
            if (fMenuField != nullptr) fMenuField->SetEnabled(fPendingEnabled != 0);
            if (fCheckBox != nullptr) fCheckBox->SetEnabled(fPendingEnabled != 0);
        }

        // Added in every build, so CountChildren is above zero afterwards even with no label and
        // no presentation; AddStyle uses that to tell whether a build has taken place.
        AddChild(new UIElement(PRect(0, 0, 1, 1), nullptr, 0, 1, 1, 1, 1, 1, 0));

        // A first pick until LayoutChildren knows the real width. It must be set before
        // UpdateState, which returns at once for -1.
        fActiveVariant = fButtonGroup != nullptr ? 0
                         : fMenuField != nullptr ? 1
                         : fCheckBox != nullptr  ? 2
                                                 : -1;
        if (fButtonGroup != nullptr && fActiveVariant != 0) fButtonGroup->Hide();
        if (fMenuField != nullptr && fActiveVariant != 1) fMenuField->Hide();
        if (fCheckBox != nullptr && fActiveVariant != 2) fCheckBox->Hide();
        UpdateState();
    }

    void CalculateGroupLimits() override
    {
        // While the preferred width is still negative the presentations are built here, so that
        // the base class has children to measure.
        if (fPreferredWidth < 0) SetupElementsForWidth(300);
        UIElement::CalculateGroupLimits();
        fMaxWidth = 64000;
        // The minimum comes from the last resort the controller can shrink to: check box, else
        // menu, else row. It replaces what the base class found, so it has to follow that call and
        // precede ApplyLimitsAndRules.
        if (fCheckBox != nullptr)
            fMinWidth = fCheckBox->PreferredWidth();
        else if (fMenuField != nullptr)
            fMinWidth = fMenuField->MinWidth();
        else if (fButtonGroup != nullptr)
            fMinWidth = fButtonGroup->MinWidth();
        ApplyLimitsAndRules();
    }

    // Makes at most one change per call: a wrong group direction is corrected, or else another
    // presentation is swapped in, and both return true early. Only a call that changes neither
    // places the children through UIElement.
    bool LayoutChildren(float width, float height) override
    {
        const bool wrapping = fLabelElement != nullptr && (fStyle & UNICTRL_WRAPPING_LABEL);
        float available = width - (fLabelElement != nullptr ? fLabelElement->PreferredWidth() : 0);
        // With a label 80 wide, a width of 300 leaves 220 and the group is horizontal; a width of
        // 85 leaves 5, below 10, and the group turns vertical.
        int32_t kind = available >= 10 ? HORIZONTAL : VERTICAL;
        if (wrapping)
        {
            // Beside its control the label takes its column; where no presentation shows its choices whole
            // beside it, the label goes above and the control gets the whole width.
            const float beside = width - (fLabelWidth > 0 ? fLabelWidth : fLabelElement->PreferredWidth());
            // The row counts with its preferred width even if it could wrap. With a label column
            // of 100 and a width of 300, a row preferring 250 does not fit in 200, but a menu
            // preferring 180 does, so the label stays beside.
            const bool fits = (fButtonGroup != nullptr && fButtonGroup->PreferredWidth() < beside) ||
                              (fMenuField != nullptr && fMenuField->PreferredWidth() <= beside) ||
                              (fCheckBox != nullptr && fCheckBox->MinWidth() < beside);
            kind = fits ? HORIZONTAL : VERTICAL;
            available = fits ? beside : width;
        }
        if (kind != fGroupKind)
        {
            SetGroupKind(kind);
            if (wrapping && kind == VERTICAL)
            {
                // Above its control it takes the row's width and wraps in it.
                fLabelElement->SetSizeLimits(1, 64000, 1, 64000, PROPORTIONAL_RESIZE, 0);
                fLabelElement->ClearLayoutRules();
                fLabelElement->AddLayoutRule(0x3020, 0);
            }
            else if (fLabelElement != nullptr)
            {
                const float minWidth = kind == HORIZONTAL || fLabelWidth > 0 ? 10 : 1;
                fLabelElement->SetSizeLimits(minWidth, 1000, 1, 1000, NO_RESIZE,
                                             kind == HORIZONTAL ? 0.5f : 0);
                if (fLabelWidth > 0)
                {
                    fLabelElement->ClearLayoutRules();
                    fLabelElement->AddLayoutRule(0x135, fLabelWidth);
                    fLabelElement->AddLayoutRule(0x0C10, 0);
                    fLabelElement->AddLayoutRule(0x3020, 0);
                }
            }
            return true;
        }
        // Tried from row to box, a later candidate wins only if it fits and is wider than best.
        // With 220 available, a row preferring 250, a menu of at least 60 and a box of at least
        // 20, the menu is chosen: the row does not fit, and 20 is not above 60.
        int chosen = -1;
        float best = 0;
        // A row that wraps when narrow shows wherever its widest button fits.
        if (fButtonGroup != nullptr &&
            (fButtonGroup->PreferredWidth() < available ||
             ((fStyle & UNICTRL_BUTTONS_WRAP_NARROW) && fButtonGroup->MinWidth() <= available)))
        {
            chosen = 0;
            // The preferred width is kept even for a row about to wrap. A row preferring 250 in a
            // space of 100 gives best = 250, so a menu narrower than 100 cannot take its place.
            best = fButtonGroup->PreferredWidth();
        }
        if (fMenuField != nullptr && fMenuField->MinWidth() < available && fMenuField->MinWidth() > best)
        {
            chosen = 1;
            best = fMenuField->MinWidth();
        }
        if (fCheckBox != nullptr && fCheckBox->MinWidth() < available && fCheckBox->MinWidth() > best)
        {
            chosen = 2;
            best = fCheckBox->MinWidth();
        }
        if (chosen == fActiveVariant) return UIElement::LayoutChildren(width, height);
        if (chosen != -1)
        {
            UIElement* shown = Variant(chosen);
            // Both tests compare with the controller's own hide count, not with zero: a count of 1
            // against 0 calls Show, 1 against 1 does not.
            if (shown != nullptr && shown->HideCount() > fHideCount) shown->Show();
            UIElement* previous = Variant(fActiveVariant);
            if (previous != nullptr && previous->HideCount() <= fHideCount) HideVariant(fActiveVariant);
        }
        fActiveVariant = chosen;
        return true;
    }

    void UpdateState()
    {
        // -1 is also the state before the first build, so values may be bound and set before there
        // is a presentation to refresh.
        if (fActiveVariant == -1) return;
        LockGuard guard(this);
        const T current = GetValue();
        if (fButtonGroup != nullptr)
        {
            for (int i = 0; i < fButtonGroup->CountChildren(); ++i)
            {
                auto* button = dynamic_cast<UIButton*>(fButtonGroup->ChildAt(i));
                ui_value_info<T>* choice = ChoiceOf(button != nullptr ? button->Message() : nullptr);
                if (choice == nullptr) continue;
                if constexpr (!std::is_integral_v<T>)
                    if (fKind == 3) continue;
                button->SetState(IsOn(*choice, current) ? 1 : 0);
                if (button->Label() != choice->label) button->SetLabel(choice->label);
            }
        }
        if (fMenuField != nullptr)
        {
            UIPopUp* popUp = fMenuField->GetPopUp();
            // Rebuilt once after choices were added: rebuilding at every refresh would also delete the items
            // of a menu that is open while a bound value changes.
            if (fChoicesChanged)
            {
                fChoicesChanged = false;
                popUp->RemoveAllItems();
                for (auto& choice : fChoices)
                    AddChoiceMenuItem(popUp, choice.get());
            }
            const bool skipMarks = !std::is_integral_v<T> && fKind == 3;
            for (UIMenuItem* item : popUp->Items())
            {
                ui_value_info<T>* choice = ChoiceOf(item->Message());
                if (choice == nullptr || skipMarks) continue;
                item->SetMarked(IsOn(*choice, current));
            }
            fMenuField->UpdateLabel();
            // One-shot text from the owner: it goes in after UpdateLabel has run and is then
            // emptied, so the next refresh leaves the label to the field.
            if (!fMenuLabel.IsEmpty())
            {
                fMenuField->SetLabel(fMenuLabel.String());
                fMenuLabel.SetTo("");
            }
        }
        if (fCheckBox != nullptr)
        {
            // With two choices the box is off only for the first value. For choices 0 and 1 a
            // current value of 7 shows as on.
            if (fChoices.size() == 2)
                fCheckBox->SetState(current != fChoices[0]->value ? 1 : 0);
            else if (fChoices.size() == 1)
                // A single choice keeps its own on state: the box shows it.
                fCheckBox->SetState(fChoices[0]->flag != 0 ? 1 : 0);
        }
    }

    void SetEnabled(bool enabled) override
    {
        // The request goes to the active presentation. With none active it is kept in
        // fPendingEnabled, which SetupElementsForWidth reads.
        UIElement* active = Variant(fActiveVariant);
        if (active != nullptr)
            active->SetEnabled(enabled);
        else
            fPendingEnabled = enabled ? 1 : 0;
        if (fEnabled != enabled)
        {
            fEnabled = enabled;
            Invalidate();
        }
    }

    int Kind() const { return fKind; }
    int Style() const { return fStyle; }
    // Adds to the style it was made with; its presentations are made again for it.
    void AddStyle(int style)
    {
        fStyle |= style;
        // Before the first build the new bits are enough, since the build reads fStyle. Afterwards
        // a rebuild replaces the children, so pointers from ButtonGroup, MenuField, CheckBox or
        // LabelElement must be fetched again.
        if (CountChildren() > 0) SetupElementsForWidth(300);
    }
    int ActiveVariant() const { return fActiveVariant; }
    UIButtonGroup* ButtonGroup() const { return fButtonGroup; }
    UIMenuField* MenuField() const { return fMenuField; }
    UICheckBox* CheckBox() const { return fCheckBox; }
    UIString* LabelElement() const { return fLabelElement; }
    int CountChoices() const { return static_cast<int>(fChoices.size()); }
    ui_value_info<T>* ChoiceAt(int index) const
    {
        return index >= 0 && index < CountChoices() ? fChoices[index].get() : nullptr;
    }
    int PendingEnabled() const { return fPendingEnabled; }

    // What the buttons and menu items do when the user chooses: store, then the action function.
    void SetValueFromUser(T v) { SetValueFromUI(v); }

    // What the owners set directly.
    T* fBoundVariable = nullptr;
    PValue* fDataItem = nullptr;
    PValue* fDataItem2 = nullptr;
    PString fMenuLabel;
    // Called after the new value or flag is stored, so it can read the result from GetValue or
    // ChoiceAt. It may be empty.
    std::function<void(UIUniversalControllerT<T>*, ui_action)> fOnAction;

private:
    // The window's lock, or the controller's own outside a window; a refused lock does not stop the work.
    struct LockGuard
    {
        // The window is read once and kept, so that the destructor unlocks what was locked even if
        // the controller has changed windows meanwhile.
        explicit LockGuard(UIUniversalControllerT* controller) : window(controller->fWindow)
        {
            if (window != nullptr)
                taken = window->LockWindow();
            else
            {
                own = &controller->fOwnLock;
                taken = own->Lock();
            }
        }
        ~LockGuard()
        {
            if (!taken) return;
            if (window != nullptr)
                window->UnlockWindow();
            else
                own->Unlock();
        }
        UIElementWindow* window;
        PLock* own = nullptr;
        bool taken = false;
    };

    bool IsOn(const ui_value_info<T>& choice, T current) const
    {
        if (fKind == 2) return choice.flag != 0;
        if (fKind == 3)
        {
            // One shared bit is enough: with a current value of 5 a choice of 4 is on and so is 6,
            // while 2 is off. A choice of 0 is never on.
            if constexpr (!std::is_integral_v<T>)
                return false;
            else
                return (current & choice.value) != 0;
        }
        return current == choice.value;
    }

    ui_value_info<T>* ChoiceOf(PMessage* message) const
    {
        // Accepts a message only if it names this controller and a choice in its list. The stored
        // address is compared, not read through, so an address that is not in the list gives null.
        if (message == nullptr) return nullptr;
        void* control = nullptr;
        void* info = nullptr;
        if (message->FindPointer("control", &control) != 0 || control != this) return nullptr;
        if (message->FindPointer("ui_value_info", &info) != 0) return nullptr;
        // Only a choice of this controller's list.
        for (auto& choice : fChoices)
            if (choice.get() == info) return choice.get();
        return nullptr;
    }

    PMessage ChoiceMessage(ui_value_info<T>* choice)
    {
        PMessage message(0);
        message.AddPointer("control", this);
        message.AddPointer("ui_value_info", choice);
        return message;
    }

    void AddChoiceButtons()
    {
        for (auto& choice : fChoices)
        {
            PMessage message = ChoiceMessage(choice.get());
            auto* button = new UIButton(choice->label.String(), &message, &ChoiceButtonHook);
            if (fStyle & UNICTRL_WIDE_BUTTONS)
            {
                const float margin = PFontManager::ScaleSize(0.5f);
                if (margin >= 0) button->SetFixedHorizontalPadding(margin);
            }
            fButtonGroup->AddChild(button);
        }
    }

    void AddChoiceMenuItem(UIPopUp* popUp, ui_value_info<T>* choice)
    {
        const PString& label = choice->label;
        // Labels steer the menu: "#..." gives no item, exactly "--" a separator, and "-Title" a
        // disabled item reading "Title". The exact test has to come before the prefix test, or
        // "--" would become a disabled "-".
        if (label.StartsWith("#")) return;
        if (label == "--")
        {
            popUp->AddSeparator();
            return;
        }
        PMessage message = ChoiceMessage(choice);
        if (label.StartsWith("-"))
        {
            auto* item = new UIMenuItem(label.String() + 1, &message, 0, 0);
            item->SetEnabled(false);
            popUp->AddItem(item);
            return;
        }
        popUp->AddItem(new UIMenuItem(label.String(), &message, 0, 0));
    }

    static T Or(T a, T b)
    {
        if constexpr (!std::is_integral_v<T>)
            return a;
        else
            return static_cast<T>(a | b);
    }
    static T AndNot(T a, T b)
    {
        if constexpr (!std::is_integral_v<T>)
            return a;
        else
            return static_cast<T>(a & static_cast<T>(~b));
    }
    static T Xor(T a, T b)
    {
        if constexpr (!std::is_integral_v<T>)
            return a;
        else
            return static_cast<T>(a ^ b);
    }

    static bool ChoiceButtonHook(UIButton* button, PPoint, int, int, int)
    {
        void* control = nullptr;
        if (button->Message() == nullptr || button->Message()->FindPointer("control", &control) != 0)
            return true;
        auto* self = static_cast<UIUniversalControllerT*>(control);
        ui_value_info<T>* choice = self->ChoiceOf(button->Message());
        if (choice == nullptr) return true;
        const bool on = button->GetState() != 0;
        if (self->fKind == 2)
        {
            // Kind 2 ends here: only the flag changes, with no value stored and no action call.
            choice->flag = on ? 1 : 0;
            return true;
        }
        // Texts do not combine into a mask.
        if constexpr (!std::is_arithmetic_v<T>)
            if (self->fKind == 3) return true;
        // Kind 3 adds or removes the choice's bits: 1 with choice 4 switched on becomes 5, and
        // switched off it is 1 again. Otherwise the choice's value replaces the old one, except
        // that a lone button switched off stores T{}.
        T next;
        if (self->fKind == 3)
            next = on ? Or(self->GetValue(), choice->value) : AndNot(self->GetValue(), choice->value);
        else
            next = (self->fChoices.size() == 1 && !on) ? T{} : choice->value;
        self->SetValueFromUI(next);
        return true;
    }

    static bool CheckBoxHook(UIButton* box, PPoint, int, int, int)
    {
        void* control = nullptr;
        if (box->Message() == nullptr || box->Message()->FindPointer("control", &control) != 0) return true;
        auto* self = static_cast<UIUniversalControllerT*>(control);
        if (self->fChoices.size() == 1)
        {
            self->fChoices[0]->flag = box->GetState() == 1 ? 1 : 0;
            return true;
        }
        if (self->fChoices.size() != 2) return true;
        self->SetValueFromUI(box->GetState() == 1 ? self->fChoices[1]->value : self->fChoices[0]->value);
        return true;
    }

    void MenuChosen(UIMenuField*, UIMenuItem* item)
    {
        ui_value_info<T>* choice = ChoiceOf(item != nullptr ? item->Message() : nullptr);
        if (choice == nullptr) return;
        if (fKind == 2)
        {
            // The field has toggled the item's mark already: the mark is the choice's new state.
            choice->flag = item->IsMarked() ? 1 : 0;
            if (fOnAction) fOnAction(this, 0);
            UpdateState();
            return;
        }
        if constexpr (!std::is_arithmetic_v<T>)
            if (fKind == 3) return;
        // For kind 3, exclusive or toggles the choice's bits: 5 with choice 4 gives 1, and
        // choosing it again gives 5.
        SetValueFromUI(fKind == 3 ? Xor(GetValue(), choice->value) : choice->value);
    }

    void SetValueFromUI(T v)
    {
        // Unlike SetValue, this writes every bound store and the own copy. The stores come before
        // the action call, so the action finds the new value in GetValue.
        if (fDataItem2 != nullptr) typed_value<T>::Write(fDataItem2, v);
        if (fDataItem != nullptr) typed_value<T>::Write(fDataItem, v);
        if (fBoundVariable != nullptr) *fBoundVariable = v;
        fOwnValue = v;
        // The action may take the controller out of its window, or delete it: the window is read first.
        UIElementWindow* window = fWindow;
        if (fOnAction) fOnAction(this, 0);
        if (window != nullptr && !window->ContainsElement(this)) return;
        UpdateState();
    }

    UIElement* Variant(int which) const
    {
        switch (which)
        {
        case 0:
            return fButtonGroup;
        case 1:
            return fMenuField;
        case 2:
            return fCheckBox;
        default:
            return nullptr;
        }
    }
    void HideVariant(int which)
    {
        // The qualified call runs UIElement's own Hide for the row, bypassing any override in
        // UIButtonGroup; the other two go through the normal call.
        if (which == 0 && fButtonGroup != nullptr) fButtonGroup->UIElement::Hide();
        if (which == 1 && fMenuField != nullptr) fMenuField->Hide();
        if (which == 2 && fCheckBox != nullptr) fCheckBox->Hide();
    }

    int fKind;
    int fStyle;
    // The order matters: buttons and menu items are made in it, and the check box takes entry 0 as
    // off and entry 1 as on.
    std::vector<std::unique_ptr<ui_value_info<T>>> fChoices;
    bool fChoicesChanged = false;
    T fOwnValue{};
    PString fLabelText;
    float fLabelWidth = -1;
    int fPendingEnabled = -1;
    // -1 for none, 0 for the button row, 1 for the menu field, 2 for the check box, as in Variant.
    int fActiveVariant = -1;
    UIButtonGroup* fButtonGroup = nullptr;
    UIMenuField* fMenuField = nullptr;
    UICheckBox* fCheckBox = nullptr;
    UIString* fLabelElement = nullptr;
    PLock fOwnLock;
};
