/*
 * Presents one integer option as a row of buttons, a menu field and a check box, built together as
 * children of the controller, with one of them meant to show at a time. The buttons and menu items
 * carry messages pointing back to the controller and to one entry of its list of choices, so a
 * user's press finds its choice again through ChoiceOf. Single values, masks and two-way boxes
 * then go through ChooseValue, which writes the bound stores, runs the owner's action and
 * refreshes. UpdateState runs the other way, from the stored value to the button states, menu
 * marks and tick. Building is put off until the first measurement, and each layout pass then picks
 * the presentation for the width at hand.
 */
#include "ui/toolkit/UIUniversalController.h"

#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "framework/PValue.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIButtonGroup.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIWrappingLabel.h"

namespace
{
// The check box passes a null choice, because it stands for the whole option rather than for one
// entry. Its message then has no "ui_value_info", and ChoiceOf finds no choice in it.
PMessage OptionChoiceMessage(UIUniversalController* controller, ui_option_choice* choice)
{
    PMessage message(0);
    message.AddPointer("control", controller);
    if (choice != nullptr) message.AddPointer("ui_value_info", choice);
    return message;
}
} // namespace

// Builds no children: fMode stays -1 until SetupElementsForWidth runs, and UpdateState does
// nothing until then. Choices and bindings can therefore be added in any order after construction.
UIUniversalController::UIUniversalController(int kind, uint32_t flags)
    : UIElement(HORIZONTAL, nullptr, 0, 0), fKind(kind), fOptionFlags(flags)
{
    SetSpacing(0);
}

UIUniversalController::~UIUniversalController()
{
    // The item was given a bare pointer to this controller, so the listener has to go before the
    // controller does. fDataItem2 is never listened to and needs no such step.
    if (fDataItem != nullptr) fDataItem->RemoveListeners(&RefreshListener, this);
}

UIUniversalController* UIUniversalController::AddValue(const char* label, int32_t value)
{
    auto choice = std::make_unique<ui_option_choice>();
    choice->label.SetTo(label != nullptr ? label : "");
    choice->value = value;
    fChoices.push_back(std::move(choice));
    // Only marks the menu as stale; UpdateState refills it. Several values can be added in a row
    // at the cost of one refill.
    fMenuDirty = true;
    return this;
}

void UIUniversalController::RemoveAllValues()
{
    // Destroys the choices, so pointers got from ChoiceAt end here. Messages made earlier still
    // carry the old addresses, which is why ChoiceOf compares them with the current list and does
    // not follow them.
    fChoices.clear();
    fMenuDirty = true;
}

// With duplicate values only the first choice is relabelled. A null label is the empty text.
bool UIUniversalController::SetValueLabel(int32_t value, const char* label)
{
    for (const auto& choice : fChoices)
        if (choice->value == value)
        {
            choice->label.SetTo(label != nullptr ? label : "");
            fMenuDirty = true;
            UpdateState();
            return true;
        }
    return false;
}

// The variable is read through the pointer at every GetValue, so it must outlive the binding.
// Nothing reports a direct write to it: such a change shows at the next UpdateState. Binding null
// falls back to the last value copied into fOwnValue.
void UIUniversalController::BindValue(int32_t* variable)
{
    fVariable = variable;
    if (variable != nullptr) fOwnValue = *variable;
    UpdateState();
}

void UIUniversalController::BindDataItem(PValue* item)
{
    // The old item is released first, or its changes would go on refreshing this controller. This
    // also keeps a second binding of the same item from registering twice. Null just unbinds.
    if (fDataItem != nullptr) fDataItem->RemoveListeners(&RefreshListener, this);
    fDataItem = item;
    if (item != nullptr) item->AddListener(&RefreshListener, this);
    UpdateState();
}

void UIUniversalController::RefreshListener(PValue*, void* controller)
{
    static_cast<UIUniversalController*>(controller)->UpdateState();
}

// The first source that is set wins: second item, main item, variable, own value. The setters must
// write at least the source that is read here.
int32_t UIUniversalController::GetValue() const
{
    if (fDataItem2 != nullptr) return fDataItem2->GetInt32();
    if (fDataItem != nullptr) return fDataItem->GetInt32();
    if (fVariable != nullptr) return *fVariable;
    return fOwnValue;
}

void UIUniversalController::SetValue(int32_t value)
{
    // Written before the main item, because GetValue prefers it: the refresh set off by the main
    // item's listeners would otherwise read the old value. While a main item is bound, the
    // variable and fOwnValue are left alone, as GetValue does not reach them.
    if (fDataItem2 != nullptr) fDataItem2->ChangeInt32(value);
    if (fDataItem != nullptr)
    {
        // The item's listeners refresh the controller.
        fDataItem->ChangeInt32(value);
        return;
    }
    if (fVariable != nullptr) *fVariable = value;
    fOwnValue = value;
    UpdateState();
}

// Writes every store before the action runs, so the action can read the new choice with GetValue.
// The number handed to the action is always 0, not the value.
void UIUniversalController::ChooseValue(int32_t value)
{
    if (fDataItem2 != nullptr) fDataItem2->ChangeInt32(value);
    if (fDataItem != nullptr) fDataItem->ChangeInt32(value);
    if (fVariable != nullptr) *fVariable = value;
    fOwnValue = value;
    // The action may take the controller out of its window, or delete it: the window is read first.
    UIElementWindow* window = fWindow;
    if (fAction) fAction(this, 0);
    // Without a window there is nothing to ask whether the controller is still in place after the
    // action, so no member is touched again.
    if (window == nullptr) return;
    if (window->LockWindow())
    {
        const bool contained = window->ContainsElement(this);
        window->UnlockWindow();
        if (contained) UpdateState();
        return;
    }
    UpdateState();
}

// The first of several equal labels wins. The -1 for an unknown label looks the same as a choice
// whose value is -1.
int32_t UIUniversalController::GetValueForLabel(const PString& label) const
{
    for (const auto& choice : fChoices)
        if (choice->label == label) return choice->value;
    return -1;
}

ui_option_choice* UIUniversalController::ChoiceAt(int index) const
{
    return index >= 0 && index < CountChoices() ? fChoices[index].get() : nullptr;
}

// Returns null for a message of another controller, one without a choice, or one whose choice has
// left the list. Callers take null as nothing to do.
ui_option_choice* UIUniversalController::ChoiceOf(const PMessage* message) const
{
    if (message == nullptr) return nullptr;
    void* control = nullptr;
    void* info = nullptr;
    if (message->FindPointer("control", &control) != 0 || control != this) return nullptr;
    if (message->FindPointer("ui_value_info", &info) != 0) return nullptr;
    // Only a choice of this controller's own list.
    for (const auto& choice : fChoices)
        if (choice.get() == info) return choice.get();
    return nullptr;
}

// Kind 2 ignores the current value. For kind 3 any shared bit is enough: with a current value of
// 6, choices 1, 2 and 4 are off, on and on, and a choice of value 0 is never on.
bool UIUniversalController::IsOn(const ui_option_choice& choice, int32_t current) const
{
    if (fKind == 2) return choice.on;
    if (fKind == 3) return (current & choice.value) != 0;
    return current == choice.value;
}

// Appends only, so a menu that already has items must be emptied first, as UpdateState does.
void UIUniversalController::FillMenu(UIPopUp* popUp)
{
    for (const auto& choice : fChoices)
    {
        PMessage message = OptionChoiceMessage(this, choice.get());
        popUp->AddItem(new UIMenuItem(choice->label.String(), &message, 0, 0));
    }
}

// The width plays no part: every presentation the flags ask for is built, and LayoutChildren
// chooses among them later. fMode starts as the first one built, in the order row, menu, check
// box.
void UIUniversalController::SetupElementsForWidth(float)
{
    // The four pointers refer to children that are removed here. They are cleared because the
    // other methods take a non-null pointer as a presentation that exists.
    RemoveAllChildren(false, true);
    fButtonRow = nullptr;
    fMenuField = nullptr;
    fCheckBox = nullptr;
    fCaption = nullptr;
    int mode = -1;

    if (!fLabel.IsEmpty() && !(fOptionFlags & kLabelInCheckBox))
    {
        // A set column width takes precedence over wrapping: with fCaptionWidth above 0 the
        // caption is a plain one even when kWrappingCaption is given.
        const bool wraps = (fOptionFlags & kWrappingCaption) && fCaptionWidth <= 0;
        fCaption = wraps ? new UIWrappingLabel(fLabel.String(), 0xff0000)
                         : new UIString(fLabel.String(), nullptr, 0xff0000, true);
        fCaption->CalculateLimits();
        // LayoutChildren hides the caption when room runs out, and this flag keeps a hidden child
        // from taking room. The presentations get it for the same reason, since up to three of
        // them are children at once.
        fCaption->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        fCaption->ClearLayoutRules();
        if (wraps)
        {
            // The pad after the text that the plain caption below gets (its rules run twice: as it measures
            // itself and as the controller gathers it), at its whole width and at its longest word's.
            fCaption->AddLayoutRule(0x112, 20);
            fCaption->AddLayoutRule(0x0810, 0);
            fCaption->AddLayoutRule(0x0432, 20);
        }
        else if (fCaptionWidth > 0)
        {
            // The column width is the least: a caption longer than it (a large font) keeps all its text.
            fCaption->SetSizeLimits(10, 64000, 1, 1000, NO_RESIZE, 0.5f);
            fCaption->AddLayoutRule(0x135, fCaptionWidth);
        }
        else
        {
            fCaption->AddLayoutRule(0x112, 10);
        }
        if (!wraps) fCaption->AddLayoutRule(0x0C10, 0);
        fCaption->AddLayoutRule(0x3020, 0);
        AddChild(fCaption);
    }

    if (fOptionFlags & (kOneRow | kWrappingRow | kWrapWide))
    {
        // When several row flags are set, kOneRow wins over kWrapWide, and kWrapWide over
        // kWrappingRow: kOneRow with kWrapWide gives 0.
        int options = (fOptionFlags & kOneRow) ? 0 : (fOptionFlags & kWrapWide) ? 2 : 1;
        if (fOptionFlags & kFlatRow) options |= UIButtonGroup::kFlatLook;
        // A lone button is not made a radio button, since it has to be able to go off again;
        // RowHook then stores 0.
        const bool radio = fKind == 1 && fChoices.size() > 1;
        fButtonRow =
            new UIButtonGroup(options, radio, false, 0, 2, 400, false, !(fOptionFlags & kRowPadding));
        for (const auto& choice : fChoices)
        {
            PMessage message = OptionChoiceMessage(this, choice.get());
            auto* button = new UIButton(choice->label.String(), &message, &RowHook);
            if (fOptionFlags & kWideButtons)
            {
                const float padding = PFontManager::ScaleSize(0.5f);
                if (padding >= 0) button->SetFixedHorizontalPadding(padding);
            }
            fButtonRow->AddChild(button);
        }
        fButtonRow->CalculateGroupLimits();
        fButtonRow->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        AddChild(fButtonRow);
        // Applies a SetEnabled call that came before there was anything to enable; -1 means there
        // was none. Each presentation gets it, including those hidden below.
        if (fPendingEnabled != -1) fButtonRow->SetEnabled(fPendingEnabled != 0);
        mode = 0;
    }

    if (fOptionFlags & kMenu)
    {
        auto* popUp = new UIPopUp();
        FillMenu(popUp);
        // The menu has just been filled, so the UpdateState at the end need not fill it again.
        fMenuDirty = false;
        // Kind 1 marks the one chosen item and shows it in the field. In the other kinds the field
        // toggles the item's mark, and MenuChosen relies on that for kind 2.
        fMenuField =
            new UIMenuField(popUp, fKind == 1 ? UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED : UIMF_TOGGLE_CHOSEN);
        fMenuField->SetChoiceCallback([this](UIMenuField* field, UIMenuItem* item)
                                      { MenuChosen(field, item); });
        fMenuField->ClearFlags(UI_ADJUST_MINIMUM_WIDTH);
        if (fKind == 2 || fKind == 3) fMenuField->SetLabel("Select");
        if (fOptionFlags & kFixedMenu) fMenuField->ClearFlags(UI_ALLOW_H_RESIZE | UI_ALLOW_V_RESIZE);
        const float line = PFontManager::Get()->GetLineHeight();
        fMenuField->SetSizeLimits(40, 64000, 1, line >= 0 ? line : 64000, 0, 0);
        fMenuField->CalculateLimits();
        fMenuField->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        AddChild(fMenuField);
        if (fPendingEnabled != -1) fMenuField->SetEnabled(fPendingEnabled != 0);
        if (mode == -1) mode = 1;
    }

    // A box has two states, so it is built for one or two choices only. With two, unticked is the
    // first choice and ticked the second.
    if ((fOptionFlags & (kCheckBox | kLabelInCheckBox)) && (fChoices.size() == 1 || fChoices.size() == 2))
    {
        PMessage message = OptionChoiceMessage(this, nullptr);
        fCheckBox = new UICheckBox((fOptionFlags & kLabelInCheckBox) ? fLabel.String() : nullptr, &message,
                                   &CheckBoxHook, false);
        fCheckBox->CalculateLimits();
        fCheckBox->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        AddChild(fCheckBox);
        if (fPendingEnabled != -1) fCheckBox->SetEnabled(fPendingEnabled != 0);
        if (mode == -1) mode = 2;
    }

    // The filler keeps the presentations at the left.
    AddChild(new UIElement(PRect(0, 0, 1, 1), nullptr, 0, 1, 1, 1, 1, 1, 0));

    // Must be set before UpdateState, which returns at once while fMode is -1.
    fMode = mode;
    if (fButtonRow != nullptr && mode != 0) fButtonRow->UIElement::Hide();
    if (fMenuField != nullptr && mode != 1) fMenuField->Hide();
    if (fCheckBox != nullptr && mode != 2) fCheckBox->Hide();
    UpdateState();
    // Runs last, when the children and their states are in place, so the owner can adjust them
    // through the accessors.
    if (fBuilt) fBuilt(this);
}

// Refreshes the hidden presentations along with the shown one, so LayoutChildren can switch
// between them without a refresh of its own.
void UIUniversalController::UpdateState()
{
    if (fMode == -1) return;
    const int32_t current = GetValue();
    if (fButtonRow != nullptr)
    {
        for (int i = 0; i < fButtonRow->CountChildren(); ++i)
        {
            auto* button = dynamic_cast<UIButton*>(fButtonRow->ChildAt(i));
            ui_option_choice* choice = button != nullptr ? ChoiceOf(button->Message()) : nullptr;
            if (choice != nullptr) button->SetState(IsOn(*choice, current) ? 1 : 0);
        }
    }
    if (fMenuField != nullptr)
    {
        UIPopUp* popUp = fMenuField->GetPopUp();
        // The refill comes before the marking, because the new items get their marks from the loop
        // below.
        if (fMenuDirty)
        {
            popUp->RemoveAllItems();
            FillMenu(popUp);
            fMenuDirty = false;
        }
        for (UIMenuItem* item : popUp->Items())
        {
            ui_option_choice* choice = ChoiceOf(item->Message());
            if (choice != nullptr) item->SetMarked(IsOn(*choice, current));
        }
        fMenuField->UpdateLabel();
        // fMenuLabel is used once: it replaces the label that UpdateLabel has just set and is then
        // emptied, so the next refresh brings back the field's usual label.
        if (!fMenuLabel.IsEmpty())
        {
            fMenuField->SetLabel(fMenuLabel.String());
            fMenuLabel.SetTo("");
        }
    }
    // With two choices, any value other than the first one's ticks the box: for choices 0 and 5,
    // both 5 and 3 show as ticked.
    if (fCheckBox != nullptr)
    {
        if (fChoices.size() == 1)
            fCheckBox->SetState(current == (fChoices[0]->on ? 1 : 0) ? 1 : 0);
        else if (fChoices.size() == 2)
            fCheckBox->SetState(current != fChoices[0]->value ? 1 : 0);
    }
}

// The button already has its new state when this runs. Kind 2 only records that state, with no
// store written and no action run. Kind 3 sets or clears the choice's bits: from 5, turning off
// choice 4 gives 1, and turning on choice 2 then gives 3.
bool UIUniversalController::RowHook(UIButton* button, PPoint, int, int, int)
{
    void* control = nullptr;
    if (button->Message() == nullptr || button->Message()->FindPointer("control", &control) != 0) return true;
    auto* self = static_cast<UIUniversalController*>(control);
    ui_option_choice* choice = self->ChoiceOf(button->Message());
    if (choice == nullptr) return true;
    const bool on = button->GetState() != 0;
    if (self->fKind == 2)
        choice->on = on;
    else if (self->fKind == 3)
        self->ChooseValue(on ? (self->GetValue() | choice->value) : (self->GetValue() & ~choice->value));
    else
        self->ChooseValue(self->fChoices.size() == 1 && !on ? 0 : choice->value);
    return true;
}

bool UIUniversalController::CheckBoxHook(UIButton* box, PPoint, int, int, int)
{
    void* control = nullptr;
    if (box->Message() == nullptr || box->Message()->FindPointer("control", &control) != 0) return true;
    auto* self = static_cast<UIUniversalController*>(control);
    if (self->fChoices.size() == 1)
        self->fChoices[0]->on = box->GetState() == 1;
    else if (self->fChoices.size() == 2)
        self->ChooseValue(box->GetState() == 1 ? self->fChoices[1]->value : self->fChoices[0]->value);
    return true;
}

// Kind 3 flips the choice's bits: with a value of 5, picking choice 4 gives 1, and picking it
// again gives 5. Kind 2 changes only the choice's own state and runs no action.
void UIUniversalController::MenuChosen(UIMenuField*, UIMenuItem* item)
{
    ui_option_choice* choice = ChoiceOf(item != nullptr ? item->Message() : nullptr);
    if (choice == nullptr) return;
    if (fKind == 2)
        // The field has toggled the chosen item's mark: that is the choice's new state.
        choice->on = item->IsMarked();
    else if (fKind == 3)
        ChooseValue(choice->value ^ GetValue());
    else
        ChooseValue(choice->value);
}

UIElement* UIUniversalController::Presentation(int mode) const
{
    switch (mode)
    {
    case 0:
        return fButtonRow;
    case 1:
        return fMenuField;
    case 2:
        return fCheckBox;
    default:
        return nullptr;
    }
}

// A mode of -1, or one that was not built, hides nothing.
void UIUniversalController::HidePresentation(int mode)
{
    if (mode == 0 && fButtonRow != nullptr) fButtonRow->UIElement::Hide();
    if (mode == 1 && fMenuField != nullptr) fMenuField->Hide();
    if (mode == 2 && fCheckBox != nullptr) fCheckBox->Hide();
}

// Makes one change per call. When the caption or the chosen presentation changes, it returns true
// without placing any child; once the choice equals fMode, the base class places them.
bool UIUniversalController::LayoutChildren(float width, float height)
{
    // The caption's width is taken off even while the caption is hidden. Hiding it therefore does
    // not raise the available width, and the caption does not flicker between shown and hidden at
    // one size.
    const float available = width - CaptionLeastWidth();
    if (fCaption != nullptr)
    {
        if (available < 10 && !fCaption->IsHidden())
        {
            fCaption->Hide();
            return true;
        }
        if (available >= 10 && fCaption->IsHidden())
        {
            fCaption->Show();
            return true;
        }
    }
    // The row counts with its preferred width, the others with their least, and each must be
    // strictly narrower than the room. With a row of 300 and a menu of 120, a room of 350 takes
    // the row and one of 200 the menu. On a tie the earlier one stays.
    int chosen = -1;
    float best = 0;
    if (fButtonRow != nullptr && fButtonRow->PreferredWidth() < available)
    {
        chosen = 0;
        best = fButtonRow->PreferredWidth();
    }
    if (fMenuField != nullptr && fMenuField->MinWidth() < available && fMenuField->MinWidth() > best)
    {
        chosen = 1;
        best = fMenuField->MinWidth();
    }
    if (fCheckBox != nullptr && fCheckBox->MinWidth() < available && fCheckBox->MinWidth() > best) chosen = 2;
    if (fCaption != nullptr && fCaption->GroupKind() == ui_group_kind::kWrappingLabel &&
        fMenuField != nullptr && !fCaption->IsHidden())
    {
        // The caption keeps its whole width while the menu's choice fits beside it, and wraps only where it
        // does not: the menu takes what the caption leaves, as beside a caption that never wraps.
        const float whole = fCaption->PreferredWidth();
        // With a caption of 250, a spacing of 0 and a choice needing 100, the caption stays on one
        // line from a width of 350 upwards.
        const bool fits = width >= whole + fSpacing + fMenuField->LabelFitWidth();
        fCaption->SetLimits(fits ? whole : std::min(whole, CaptionLeastWidth()), whole, fCaption->MinHeight(),
                            fCaption->MaxHeight());
    }
    if (chosen == fMode) return UIElement::LayoutChildren(width, height);
    if (chosen != -1)
    {
        UIElement* shown = Presentation(chosen);
        if (shown != nullptr && shown->IsHidden()) shown->Show();
        HidePresentation(fMode);
    }
    fMode = chosen;
    return true;
}

void UIUniversalController::CalculateGroupLimits()
{
    // The first measurement builds the children, so fLabel, fCaptionWidth and fBuilt must be set
    // before it to take effect there.
    if (fPreferredWidth < 0) SetupElementsForWidth(300);
    UIElement::CalculateGroupLimits();
    fMaxWidth = 64000;
    // A captioned menu holds its caption and its choice whole: a long caption or choice at a large font
    // makes the controller wider rather than squeezing the menu under its choice.
    const bool captioned = fCaption != nullptr && !fCaption->IsHidden();
    // The least width follows the check box, then the menu, then the row, whichever is shown. A
    // controller showing a wide row can thus be narrowed to where LayoutChildren changes to the
    // menu.
    if (fCheckBox != nullptr)
        fMinWidth = fCheckBox->PreferredWidth();
    else if (fMenuField != nullptr)
    {
        if (captioned && fCaption->GroupKind() == ui_group_kind::kWrappingLabel)
        {
            // The caption gives way first: the menu is not squeezed below its choice.
            fMenuField->SetLimits(std::max(fMenuField->MinWidth(), fMenuField->LabelFitWidth()),
                                  fMenuField->MaxWidth(), fMenuField->MinHeight(), fMenuField->MaxHeight());
        }
        // With a caption of 80, a choice needing 120 and a menu minimum of 40, the least width is
        // 200; without a shown caption it is 40.
        fMinWidth = captioned
                        ? std::max(fMenuField->MinWidth(), CaptionLeastWidth() + fMenuField->LabelFitWidth())
                        : fMenuField->MinWidth();
    }
    else if (fButtonRow != nullptr)
        fMinWidth = fButtonRow->MinWidth();
    ApplyLimitsAndRules();
}

float UIUniversalController::CaptionLeastWidth() const
{
    if (fCaption == nullptr) return 0;
    return fCaption->GroupKind() == ui_group_kind::kWrappingLabel ? fCaption->MinWidth()
                                                                  : fCaption->PreferredWidth();
}

// Measures the hidden presentations too, because LayoutChildren compares their widths when it
// chooses.
void UIUniversalController::UpdateLayout()
{
    if (fMode == -1) return;
    if (fButtonRow != nullptr)
        for (int i = 0; i < fButtonRow->CountChildren(); ++i)
            fButtonRow->ChildAt(i)->CalculateLimits();
    if (fMenuField != nullptr) fMenuField->CalculateLimits();
    if (fCheckBox != nullptr) fCheckBox->CalculateLimits();
}

// While no presentation is current, the state is kept in fPendingEnabled for SetupElementsForWidth
// to apply. The controller itself is redrawn only when its own state changes.
void UIUniversalController::SetEnabled(bool enabled)
{
    UIElement* shown = Presentation(fMode);
    if (shown != nullptr)
        shown->SetEnabled(enabled);
    else
        fPendingEnabled = enabled ? 1 : 0;
    if (fEnabled != enabled)
    {
        fEnabled = enabled;
        Invalidate();
    }
}
