/*
 * Turns a press on the button into a choice from the pop-up the field owns, and shows marked items
 * as the button's label. MouseDown carries the whole path: it lets the owner fill the menu, opens
 * it, changes marks and label under the window lock, and then reports the choice through the
 * callback or, without one, through the item's message. The field flags stored at construction
 * select which of these steps run. UpdateLabel works from the marks alone, so an owner that
 * changes marks has to call it afterwards.
 */
#include "ui/toolkit/UIMenuField.h"

#include "framework/PMessage.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <algorithm>

namespace
{
// A bare & with this mask passes when either bit is set; comparing the result with == demands
// both.
constexpr uint32_t kMarkAndShow = UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED;
constexpr uint32_t kMarkShowAndCut = kMarkAndShow | UIMF_CUT_AT_PARENTHESIS;
// The joined labels stop growing past this.
constexpr int kLeadingListLimit = 200;
// In bytes. The marked list is joined in full and then cut here, possibly in the middle of a
// label.
constexpr int kMarkedListLimit = 4095;

// Cuts a text at most limit bytes long without splitting a UTF-8 sequence.
PString CutAtBytes(const PString& text, int limit)
{
    if (text.Length() <= limit) return text;
    // The byte at end is the first one dropped. While it is a continuation byte the cut would fall
    // inside a character, so it moves back: "abcé" has 5 bytes, and with limit 4 the cut steps
    // from 4 to 3 and gives "abc".
    int end = limit;
    while (end > 0 && (static_cast<unsigned char>(text.String()[end]) & 0xC0) == 0x80)
        --end;
    return PString(text.String(), end);
}
} // namespace

UIMenuField::UIMenuField(const char* caption, const char* label, float captionWidth, UIPopUp* popUp,
                         uint32_t flags, std::function<void(UIMenuField*, UIMenuItem*)> callback)
    : UIButton(label != nullptr ? label : "", static_cast<const PMessage*>(nullptr), nullptr)
{
    // Has to come first: it clears the layout rules, which would drop the one added below, and it
    // sets the pop-up that LabelFromMarkedItem searches.
    Construct(popUp, flags);
    SetMinimumCheckInset(captionWidth > 0 ? captionWidth : -1);
    SetSecondLabel(caption);
    if (flags & UIMF_NO_MINIMUM_WIDTH_ADJUST) ClearFlags(UI_ADJUST_MINIMUM_WIDTH);
    if (flags & UIMF_LIST_MARKED) AddLayoutRule(UI_SET_PREFW, 100);
    fMaxWidth = 64000;
    fChoiceCallback = std::move(callback);
    // A marked item's label replaces the label argument; with nothing marked the argument stays.
    LabelFromMarkedItem();
}

UIMenuField::UIMenuField(UIPopUp* popUp, uint32_t flags)
    : UIButton("", static_cast<const PMessage*>(nullptr), nullptr)
{
    Construct(popUp, flags);
    LabelFromMarkedItem();
}

UIMenuField::UIMenuField(std::function<void(UIMenuField*, UIMenuItem*)> callback)
    : UIButton("", static_cast<const PMessage*>(nullptr), nullptr)
{
    Construct(nullptr, kMarkAndShow);
    fChoiceCallback = std::move(callback);
}

UIMenuField::~UIMenuField()
{
    // A pop-up handed to a constructor belongs to the field from then on, so two fields must not
    // share one: it would be deleted twice.
    delete fPopUp;
}

void UIMenuField::Construct(UIPopUp* popUp, uint32_t flags)
{
    ClearLayoutRules();
    SetBehaviour(UIB_SECOND_RIGHT | ((flags & UIMF_NO_CONTENT_WIDTH) ? UIB_NO_CONTENT_WIDTH : 0));
    SetStyle(button_style::kDropDown);
    AddFlags(UI_ALLOW_H_RESIZE | UI_ALLOW_V_RESIZE);
    fFieldFlags = flags;
    // The pop-up is never null after this, and the other methods use it without a check.
    fPopUp = popUp != nullptr ? popUp : new UIPopUp();
}

void UIMenuField::LabelFromMarkedItem()
{
    if (!(fFieldFlags & kMarkAndShow)) return;
    UIMenuItem* marked = fPopUp->FindMarkedItem();
    if (marked == nullptr) return;
    UIButton::SetLabel((fFieldFlags & kMarkShowAndCut) == kMarkShowAndCut ? CutAtParenthesis(marked->Label())
                                                                          : marked->Label());
}

PString UIMenuField::CutAtParenthesis(const PString& text)
{
    // "Piano (grand)" gives "Piano ": the space before the parenthesis stays.
    const size_t open = text.View().find('(');
    return open == std::string_view::npos ? text : PString(text.String(), static_cast<int>(open));
}

PString UIMenuField::RepairLatin1(const PString& text)
{
    PString repaired;
    const char* bytes = text.String();
    for (int i = 0; i < text.Length(); ++i)
    {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const bool latin1Sign = byte == 0xAE || byte == 0xB2 || byte == 0xA9;
        if (latin1Sign && (i == 0 || static_cast<unsigned char>(bytes[i - 1]) != 0xC2))
            repaired += static_cast<char>(0xC2);
        repaired += bytes[i];
    }
    return repaired;
}

PRect UIMenuField::PressArea(const UIButton* button)
{
    const PRect frame = button->GetFrame();
    const float* insets = button->ContentInsets();
    // The first two insets are offsets, the last two a width and a height rather than right and
    // bottom margins: a frame at left 10 with insets 4, 2, 80, 20 gives an area from x = 14 to 94.
    const float left = frame.left + insets[0];
    const float top = frame.top + insets[1];
    const float width = insets[2] > 0 ? insets[2] : frame.Width();
    const float height = insets[3] > 0 ? insets[3] : frame.Height();
    return PRect(left, top, left + width, top + height);
}

PPoint UIMenuField::PopUpPlace(const PRect& area, UIPopUp* popUp, UIMenuItem* marked)
{
    float offset = 0;
    // An area at y = 100 with the marked row 48 below the first opens the menu at 52; an area at y
    // = 30 would give -18 and is held at 1. An item that is in no menu of the service yet reports
    // a zero rectangle, so nothing is shifted.
    if (marked != nullptr && popUp != nullptr && popUp->Parent() == nullptr)
        offset = marked->GetNativeRect().top;
    return PPoint(area.left, std::max(area.top - offset, 1.0f));
}

void UIMenuField::MouseDown(PPoint where, int buttons, int clicks, int modifiers)
{
    (void)buttons;
    (void)clicks;
    (void)modifiers;
    UIElementWindow* window = fWindow;
    if (window == nullptr) return;
    window->fPopUpOpen.store(true, std::memory_order_release);
    // Runs before the marked item is looked up, so items that the owner adds or marks here already
    // count for the menu's place.
    if (fBeforeOpen) fBeforeOpen(fPopUp);
    const PRect area = PressArea(this);
    if (!(fFieldFlags & UIMF_OPEN_ANYWHERE) &&
        (where.x < area.left || where.x >= area.right || where.y < area.top || where.y >= area.bottom))
        return;
    UIMenuItem* marked = nullptr;
    if ((fFieldFlags & kMarkAndShow) == kMarkAndShow) marked = fPopUp->FindMarkedItem();
    UIMenuItem* chosen = fPopUp->Go(PopUpPlace(area, fPopUp, marked), window, this);
    window->fPopUpOpen.store(false, std::memory_order_release);
    if (chosen == nullptr || chosen->Ignore()) return;

    // The field can leave the window while the menu is open. Up to the ContainsElement check the
    // code works with the local window pointer and reads no member of the field; keep it that way.
    const bool locked = window->LockWindow();
    if (!window->ContainsElement(this))
    {
        // Taken out of its window while the menu was open: the choice has nobody to go to.
        if (locked) window->UnlockWindow();
        return;
    }
    // For an item that is not stand-alone, UIMF_MARK_CHOSEN below overrides the toggle: the item
    // ends up marked either way.
    if (fFieldFlags & UIMF_TOGGLE_CHOSEN) chosen->SetMarked(!chosen->IsMarked());
    if ((fFieldFlags & UIMF_MARK_CHOSEN) && !chosen->IsStandAlone())
    {
        fPopUp->UnmarkAll();
        chosen->SetMarked(true);
    }
    if ((fFieldFlags & UIMF_MARK_IN_OWN_MENU) && !chosen->IsStandAlone() && chosen->Owner() != nullptr)
    {
        // Clears only the menu that holds the choice, which may be a sub-menu; marks in other
        // menus stay. Entries with a sub-menu are skipped because SetMarked on such an entry can
        // pass the change down to the sub-menu's items.
        for (UIMenuItem* item : chosen->Owner()->Items())
            if (item->SubMenu() == nullptr) item->SetMarked(false);
        chosen->SetMarked(true);
    }
    if ((fFieldFlags & kMarkAndShow) == kMarkAndShow && !chosen->IsStandAlone())
        UIButton::SetLabel((fFieldFlags & UIMF_CUT_AT_PARENTHESIS) ? CutAtParenthesis(chosen->Label())
                                                                   : chosen->Label());
    // Comes after the marking because it reads the marks. It takes the window lock again while
    // this method may still hold it.
    if (fFieldFlags & UIMF_LIST_MARKED) UpdateLabel();
    // Released before reporting, so the callback does not run under the lock taken here.
    if (locked) window->UnlockWindow();

    if (fChoiceCallback)
    {
        fChoiceCallback(this, chosen);
        return;
    }
    if (PMessage* message = chosen->Message())
    {
        if (message->target == nullptr && message->callback == nullptr)
        {
            // Written into the item's own message, not a copy: later choices of the same item find
            // the target set and keep it.
            message->target = GetContext();
            if (message->target == nullptr) message->target = window->fContext;
        }
        window->PostToLooper(*message);
    }
}

void UIMenuField::UpdateLabel()
{
    UIElementWindow* window = fWindow;
    // A field outside a window still gets its label, only without locking or redrawing.
    const bool locked = window != nullptr && window->LockWindow();
    auto show = [this](const PString& label)
    {
        UIButton::SetLabel(label);
        if (fWindow != nullptr)
        {
            PRect frame = fFrame;
            fWindow->Invalidate(frame, false);
        }
    };
    // The three blocks run in order and each replaces the label, so with several flags set the
    // last one wins.
    if (fFieldFlags & kMarkAndShow)
    {
        UIMenuItem* marked = fPopUp->FindMarkedItem();
        if (marked == nullptr)
            show(PString("Select"));
        else
        {
            PString label = RepairLatin1(marked->Label());
            if ((fFieldFlags & kMarkShowAndCut) == kMarkShowAndCut) label = CutAtParenthesis(label);
            show(label);
        }
    }
    if (fFieldFlags & UIMF_LIST_MARKED)
    {
        PString list;
        bool any = false;
        for (UIMenuItem* item : fPopUp->Items())
        {
            if (!item->IsMarked()) continue;
            if (any) list += ", ";
            list += RepairLatin1(item->Label());
            any = true;
        }
        // An empty menu and a menu without marks both show "Select".
        show(fPopUp->CountItems() == 0 || !any ? PString("Select") : CutAtBytes(list, kMarkedListLimit));
    }
    if (fFieldFlags & UIMF_LIST_LEADING)
    {
        int n = 0;
        // Counts the items before the first label that starts with "-": for "A", "B", "-", "C" n
        // is 2 and the label becomes "A, B", or "(2) A, B" with UIMF_COUNT_LEADING.
        while (n < fPopUp->CountItems() && !fPopUp->ItemAt(n)->Label().StartsWith("-"))
            ++n;
        PString text;
        if (fFieldFlags & UIMF_COUNT_LEADING)
        {
            if (n == 0)
                text = PString("<none>");
            else
                text = PString::Format("(%d) ", n);
        }
        for (int i = 0; i < n; ++i)
        {
            if (i > 0) text += ", ";
            text += fPopUp->ItemAt(i)->Label();
            // Tested after appending, so the last label stays whole and the text may run past the
            // limit. The count in front still covers all n items.
            if (text.Length() > kLeadingListLimit) break;
        }
        show(text);
    }
    if (locked) window->UnlockWindow();
}
