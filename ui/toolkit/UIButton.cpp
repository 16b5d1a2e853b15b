#include "ui/toolkit/UIButton.h"

#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "framework/UIMarkupServices.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIIcons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kButtonFlags = UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS |
                                  UI_WILL_DRAW | UI_ADJUST_MINIMUM_WIDTH | UI_ADJUST_MINIMUM_HEIGHT;
constexpr int kModifierShift = 0x1;
constexpr int kModifierCtrl = 0x2;

void ReplaceInt32(PMessage* message, const char* name, int32_t value)
{
    message->RemoveName(name);
    message->AddInt32(name, value);
}

void ReplaceBool(PMessage* message, const char* name, bool value)
{
    message->RemoveName(name);
    message->AddBool(name, value);
}
} // namespace

UIButton::UIButton(const char* label, const PMessage* message, MouseDownHook hook)
    : UIElement(PRect(0, 0, 1, 1), nullptr, UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW, 1, 64000, 1, 64000,
                NO_RESIZE, 0),
      fMouseDownHook(hook)
{
    Construct(label);
    if (message != nullptr) fMessage = std::make_unique<PMessage>(*message);
}

UIButton::UIButton(const char* label, uint32_t what, MouseDownHook hook)
    : UIElement(PRect(0, 0, 1, 1), nullptr, UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW, 1, 64000, 1, 64000,
                NO_RESIZE, 0),
      fMouseDownHook(hook)
{
    Construct(label);
    if (what != 0) fMessage = std::make_unique<PMessage>(what);
}

UIButton::UIButton(const char* label, std::function<void(UIButton*)> clickHandler)
    : UIElement(PRect(0, 0, 1, 1), nullptr, UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW, 1, 64000, 1, 64000,
                0, 0),
      fClickHandler(std::move(clickHandler))
{
    Construct(label);
}

UIButton::UIButton() : UIButton("", 0u, nullptr)
{
    SetupAsIconButton(0x7761726E /* 'warn' */, 0x7761726E, true, "Warning", -1, 1.0f, 0xFFFF4040, 0);
    SetRounded(0xA30000, -1, false);
}

void UIButton::Construct(const char* label)
{
    fFlags = kButtonFlags;
    AddLayoutRule(UI_SET_MINW | UI_SET_MAXW | UI_TO_PREFW, 0);
    AddLayoutRule(UI_SET_MINH | UI_SET_MAXH | UI_TO_PREFH, 0);
    fLabel.SetTo(label != nullptr ? label : "", -1);
    fLabelText = std::make_unique<PFormattedText>(fLabel, nullptr, 0xFF000000);
}

UIButton::~UIButton()
{
    PDrawSurface* icons[3] = {fIcon, fOnIcon, fDisabledIcon};
    for (int i = 0; i < 3; ++i)
        if (fIconOwned[i]) delete icons[i];
}

// ---- Setters ----------------------------------------------------------------------------------------------

void UIButton::SetMessage(const PMessage* message)
{
    fMessage = message != nullptr ? std::make_unique<PMessage>(*message) : nullptr;
}

UIButton* UIButton::SetClickHandler(std::function<void(UIButton*)> handler)
{
    fClickHandler = std::move(handler);
    return this;
}

UIButton* UIButton::SetLabel(const char* label)
{
    if (label == nullptr) label = "";
    const bool locked = fWindow != nullptr && fWindow->LockWindow();
    if (std::strcmp(fLabel.String(), label) != 0)
    {
        fLabel.SetTo(label, -1);
        fLabelText->SetText(fLabel);
        CalculateLimits();
        if (fFlags & (UI_ALLOW_H_RESIZE | UI_ALLOW_V_RESIZE)) RequestRelayout(this, 0, nullptr);
        Invalidate(false);
    }
    if (locked) fWindow->UnlockWindow();
    return this;
}

UIButton* UIButton::SetLabel(const PString& label)
{
    return SetLabel(label.String());
}

UIButton* UIButton::SetSecondText(const PString& text)
{
    if (!fSecondText)
        fSecondText = std::make_unique<PFormattedText>(text, nullptr, 0xFF000000);
    else
        fSecondText->SetText(text);
    fBehaviour |= UIB_SECOND_TEXT;
    return this;
}

UIButton* UIButton::SetCornerTexts(const char* left, uint32_t leftToken, const char* right,
                                   uint32_t rightToken)
{
    fCornerTexts[0].SetTo(left != nullptr ? left : "", -1);
    fCornerTexts[1].SetTo(right != nullptr ? right : "", -1);
    fCornerTextTokens[0] = leftToken;
    fCornerTextTokens[1] = rightToken;
    return this;
}

bool UIButton::SwapsInSecondLabel() const
{
    // Buttons that show their second label elsewhere never swap it in for the label.
    return !(fBehaviour & (UIB_SECOND_TEXT | UIB_SECOND_BELOW)) && fStyle != 39 && fStyle != 40 &&
           fStyle != 58;
}

const PString& UIButton::FullLabel() const
{
    if (SwapsInSecondLabel() && fState != 0 && !fSecondLabel.IsEmpty()) return fSecondLabel;
    return fLabel;
}

const PString& UIButton::ShownLabel() const
{
    return fLabelText->Text();
}

void UIButton::SetIcons(PDrawSurface* icon, PDrawSurface* onIcon, PDrawSurface* disabledIcon)
{
    PDrawSurface* icons[3] = {fIcon, fOnIcon, fDisabledIcon};
    for (int i = 0; i < 3; ++i)
        if (fIconOwned[i]) delete icons[i];
    std::fill(std::begin(fIconOwned), std::end(fIconOwned), false);
    fIcon = icon;
    fOnIcon = onIcon;
    fDisabledIcon = disabledIcon;
}

void UIButton::SetTextFont(PFont* font)
{
    fLabelText->SetFont(font);
    if (fSecondText) fSecondText->SetFont(font);
}

PRect UIButton::ContentRect() const
{
    PRect content;
    content.left = fFrame.left + fContentInsets[0];
    content.top = fFrame.top + fContentInsets[1];
    content.right = (fContentInsets[2] > 0 ? content.left : fFrame.right) + fContentInsets[2];
    content.bottom = (fContentInsets[3] > 0 ? content.top : fFrame.bottom) + fContentInsets[3];
    content.right = std::min(content.right, fFrame.right);
    content.bottom = std::min(content.bottom, fFrame.bottom);
    if (fBehaviour & UIB_RAISE_CONTENT)
    {
        content.top -= 2;
        content.bottom -= 2;
    }
    return content;
}

UIButton* UIButton::SetSecondLabel(const char* label)
{
    fSecondLabel.SetTo(label != nullptr ? label : "", -1);
    if (fBehaviour & (UIB_SECOND_BELOW | UIB_SECOND_RIGHT))
    {
        if (!fSecondText)
            fSecondText = std::make_unique<PFormattedText>(fSecondLabel, nullptr, 0xFF000000);
        else
            fSecondText->SetText(fSecondLabel);
    }
    if (fFlags & (UI_ALLOW_H_RESIZE | UI_ALLOW_V_RESIZE))
    {
        CalculateLimits();
        ResizeTo(this, (fFlags & UI_ALLOW_H_RESIZE) ? fPreferredWidth : fFrame.Width(),
                 (fFlags & UI_ALLOW_V_RESIZE) ? fPreferredHeight : fFrame.Height(), false);
        LayoutChildren(fFrame.Width(), fFrame.Height());
        if (fWindow != nullptr) fWindow->RequestLayout(this, 0, 0);
    }
    Invalidate(false);
    return this;
}

void UIButton::WriteState(int32_t state)
{
    fState = state;
    if (fBound == nullptr) return;
    if (fBindingWidth == 1)
        *static_cast<char*>(fBound) = static_cast<char>(state & 0xFF);
    else if (fBindingWidth == 4)
        *static_cast<int32_t*>(fBound) = state;
}

UIButton* UIButton::SetState(int32_t state)
{
    WriteState(state);
    fPressed = false;
    Invalidate(false);
    return this;
}

void UIButton::BindState(char* variable)
{
    fBound = variable;
    fBindingWidth = 1;
    if (variable == nullptr) return;
    WriteState(static_cast<signed char>(*variable));
    fPressed = false;
    Invalidate(false);
}

void UIButton::BindState(int32_t* variable)
{
    fBound = variable;
    fBindingWidth = 4;
    if (variable == nullptr) return;
    WriteState(*variable);
    fPressed = false;
    Invalidate(false);
}

UIButton* UIButton::SetLabelStyle(uint32_t text, uint32_t onText)
{
    if (text != 0 && text != 2) fTextToken = text;
    if (onText != 0 && onText != 2) fOnTextToken = onText;
    return this;
}

UIButton* UIButton::SetFont(PFont* font)
{
    SetTextFont(font);
    CalculateLimits();
    return this;
}

void UIButton::Hide()
{
    fHovered = false;
    UIElement::Hide();
}

void UIButton::SetEnabled(bool enabled)
{
    if (enabled == fEnabled) return;
    fEnabled = enabled;
    Invalidate(false);
}

// ---- Firing -----------------------------------------------------------------------------------------------

void UIButton::InvalidateNow()
{
    Invalidate(true);
}

bool UIButton::FireHandlers(PPoint where, int buttons, int clicks, int modifiers)
{
    if (fClickHandler)
    {
        fClickHandler(this);
        return true;
    }
    if (fMouseDownHook != nullptr) return fMouseDownHook(this, where, buttons, clicks, modifiers);
    return false;
}

void UIButton::PostStateMessage(bool mouseDown, bool withButtons, bool targetOnlyWhenFree)
{
    if (!fMessage || fWindow == nullptr) return;
    ReplaceInt32(fMessage.get(), "state", fState);
    if (withButtons)
    {
        ReplaceInt32(fMessage.get(), "buttons", fLastButtons);
        ReplaceInt32(fMessage.get(), "modifiers", fLastModifiers);
    }
    ReplaceBool(fMessage.get(), "mousedown", mouseDown);
    if (fMessage->callback == nullptr && (!targetOnlyWhenFree || fMessage->target == nullptr))
        fMessage->target = GetContext();
    fWindow->PostToLooper(*fMessage);
}

void UIButton::Invoke(int buttons)
{
    fLastButtons = buttons;
    if (fClickHandler)
    {
        fClickHandler(this);
        return;
    }
    if (fMouseDownHook != nullptr)
    {
        fMouseDownHook(this, fFrame.LeftTop(), buttons, 1, 0);
        return;
    }
    if (!fMessage || fWindow == nullptr) return;
    ReplaceInt32(fMessage.get(), "state", fState);
    ReplaceInt32(fMessage.get(), "buttons", buttons);
    ReplaceInt32(fMessage.get(), "modifiers", 0);
    ReplaceBool(fMessage.get(), "mousedown", true);
    if (fMessage->callback == nullptr) fMessage->target = GetContext();
    fWindow->PostToLooper(*fMessage);
}

namespace
{
// The built-in icon through the markup services, where a test can plug in its own icons; the icon cache
// itself while none are installed.
PDrawSurface* IconBitmap(uint32_t code, uint32_t colour, int32_t size)
{
    UIMarkupServices* services = GetUIMarkupServices();
    return services != nullptr ? services->GetIconBitmap(code, colour, size, 0)
                               : GetIconBitmap(code, colour, size, 0);
}

float LineHeight()
{
    return PFontManager::Get()->GetLineHeight();
}

constexpr uint32_t kIconClear = 0x636C6561; // 'clea'
constexpr uint32_t kIconFlash = 0x666C7368; // 'flsh'
} // namespace

void UIButton::SetupAsIconButton(uint32_t icon, uint32_t onIcon, bool momentary, const char* help, int size,
                                 float scale, uint32_t colour, uint32_t onColour)
{
    fBehaviour = momentary ? UIB_INVOKE_ON_RELEASE : UIB_TOGGLE;
    fStyle = 148;
    if (size < 8) size += static_cast<int>(LineHeight());
    // A scale from a control descriptor can be anything: the icon stays between nothing and 1024 pixels.
    const float scaled = static_cast<float>(size) * scale + 0.5f;
    const int iconSize =
        scale == 1.0f ? size : (scaled >= 0.0f ? static_cast<int>(std::min(scaled, 1024.0f)) : 0);
    const uint32_t normal = colour != 0 ? colour : ResolveThemeColor(0xA00000);
    if (PDrawSurface* bitmap = IconBitmap(icon, normal, iconSize))
    {
        PDrawSurface* icons[3] = {fIcon, fOnIcon, fDisabledIcon};
        for (int i = 0; i < 3; ++i)
            if (fIconOwned[i]) delete icons[i];
        std::fill(std::begin(fIconOwned), std::end(fIconOwned), false);
        fIcon = bitmap;
        const uint32_t on =
            icon == kIconClear ? 0xFFFF6060 : (onColour != 0 ? onColour : ResolveThemeColor(0xA10000));
        fOnIcon = IconBitmap(onIcon, on, iconSize);
        fDisabledIcon = nullptr;
        if (icon == kIconFlash)
        {
            const uint32_t base = ResolveThemeColor(0xA00000);
            uint32_t dimmed = base & 0xFF000000;
            for (int shift = 0; shift <= 16; shift += 8)
                dimmed |= ((((base >> shift) & 0xFF) * 192 / 256) & 0xFF) << shift;
            fDisabledIcon = IconBitmap(icon, dimmed, iconSize);
        }
    }
    AddLayoutRule(UI_SET_PREFW | UI_SET_MINW | UI_SET_MAXW, static_cast<float>(size));
    AddLayoutRule(UI_SET_PREFH | UI_SET_MINH | UI_SET_MAXH, static_cast<float>(size));
    fOrtho = 0.5f;
    if (help != nullptr) SetHelpText(help);
}

void UIButton::SetupAsStaticIcon(uint32_t icon, uint32_t colour)
{
    fBehaviour = UIB_TOGGLE | UIB_IGNORE_MOUSE;
    fStyle = 148;
    const int size = static_cast<int>(LineHeight() - 1);
    if (PDrawSurface* bitmap = IconBitmap(icon, colour != 0 ? colour : ResolveThemeColor(0xA00000), size))
    {
        if (fIconOwned[0]) delete fIcon;
        fIconOwned[0] = false;
        fIcon = bitmap;
        fOnIcon = nullptr;
        fDisabledIcon = nullptr;
    }
    AddLayoutRule(UI_SET_PREFW | UI_SET_MINW | UI_SET_MAXW, static_cast<float>(size));
    AddLayoutRule(UI_SET_PREFH | UI_SET_MINH | UI_SET_MAXH, static_cast<float>(size));
    fOrtho = 0.5f;
}

void UIButton::SetRounded(uint32_t hoverFill, int radius, bool keepOnFill)
{
    fStyle &= ~UIBS_PLAIN;
    if (hoverFill != 2) fHoverFillToken = hoverFill;
    fFillToken = 0;
    if (!keepOnFill) fOnFillToken = 0;
    fDisabledFillToken = 0;
    if (radius < 0) radius = static_cast<int>(std::floor(LineHeight() * 0.5f));
    fBehaviour |= UIB_ROUNDED;
    fEdgeToken = 0;
    fEdgeWidthToken = 0;
    fRadiusToken = radius;
    fOnEdgeToken = 0;
    fOnEdgeWidthToken = 0;
    fOnRadiusToken = radius;
    fShadingToken = 0;
    fOnShadingToken = 0;
}

void UIButton::SetupAsSmallTextButton(const char* help)
{
    fFillToken = 0;
    int32_t ascent = 0, descent = 0, gap = 0;
    PFontManager* manager = PFontManager::Get();
    if (PFont* font = manager->GetSystemFont())
    {
        manager->GetFontMetrics(font, &ascent, &descent, &gap);
        font->Release();
    }
    const float textHeight = static_cast<float>(ascent + descent);
    SetRounded(0xF10000, static_cast<int>(textHeight + 2) >> 2, false);
    ClearLayoutRules();
    fMinWidth = fHardMinWidth = 32;
    fMaxWidth = fHardMaxWidth = 64000;
    fMinHeight = fHardMinHeight = 10;
    if (textHeight + 2 >= 0) fMaxHeight = fHardMaxHeight = textHeight + 2;
    fFlags |= UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN;
    fWeight = 0;
    fOrtho = 0;
    fStyle = 289;
    if (help != nullptr) SetHelpText(help);
}

void UIButton::SetupAsRadioSegment(int32_t state, const char* help, bool joinedRight, bool joinedLeft)
{
    fFlags |= UI_RADIO_BUTTON | UI_RADIO_BUTTON_IN_PARENT;
    fOnFillToken = 0xC00000;
    fOnTextToken = 0xF40000;
    fBehaviour =
        UIB_TOGGLE | UIB_STAYS_ON | (joinedRight ? UIB_SQUARE_RIGHT : 0) | (joinedLeft ? UIB_SQUARE_LEFT : 0);
    SetState(state);
    if (help != nullptr) SetHelpText(help);
    fWeight = NO_RESIZE;
    fOrtho = 0;
    CalculateLimits();
}

void UIButton::ClearRadioSiblings(UIElement* element, int depth, UIButton* keep)
{
    if (element == nullptr) return;
    for (int i = 0; i < element->CountChildren(); ++i)
    {
        UIElement* child = element->ChildAt(i);
        if (child->Flags() & (UI_RADIO_BUTTON | UI_RADIO_BUTTON_IN_PARENT))
        {
            if (child == keep) continue;
            auto* button = dynamic_cast<UIButton*>(child);
            if (button == nullptr) continue; // a radio flag on something that is not a button: leave it
            button->WriteState(0);
            button->fPressed = false;
            button->Invalidate(false);
            if (button->fBehaviour & UIB_RADIO_RESETS_TEXT_COLOUR) button->fTextToken = 1;
        }
        else if (child->GroupKind() != 0 && depth > 0)
        {
            ClearRadioSiblings(child, depth - 1, keep);
        }
    }
}

// ---- Input ------------------------------------------------------------------------------------------------

void UIButton::MouseDown(PPoint where, int buttons, int clicks, int modifiers)
{
    if (fBehaviour & UIB_IGNORE_MOUSE) return;
    fLastButtons = buttons;
    fLastClicks = clicks;
    fLastModifiers = modifiers;
    fLastPoint = where;

    const bool keepRadio =
        ((fBehaviour & UIB_MODIFIERS_KEEP_RADIO) && (modifiers & (kModifierShift | kModifierCtrl))) ||
        ((fBehaviour & UIB_RADIO_ONLY_WHEN_OFF) && fState != 0);
    if (!keepRadio && (fFlags & UI_RADIO_BUTTON))
    {
        UIElement* walked = nullptr;
        int depth = 0;
        if (!(fFlags & UI_RADIO_BUTTON_IN_PARENT))
        {
            walked = fParent;
            depth = (fFlags & UI_RADIO_BUTTON_CHECK_GRANDCHILDREN) ? 2
                    : (fFlags & UI_RADIO_BUTTON_CHECK_FIRST_CHILD) ? 1
                                                                   : 0;
        }
        else
        {
            walked = fParent != nullptr ? fParent->Parent() : nullptr;
            depth = (fFlags & UI_RADIO_BUTTON_CHECK_GRANDCHILDREN) ? 2 : 1;
        }
        if (fWindow == nullptr)
        {
            ClearRadioSiblings(walked, depth, this);
        }
        else if (fWindow->LockWindow())
        {
            ClearRadioSiblings(walked, depth, this);
            fWindow->UnlockWindow();
        }
    }

    const bool ctrlBlocks = (modifiers & kModifierCtrl) && (fBehaviour & UIB_NO_PRESS_CTRL);
    const bool rightBlocks = buttons == 2 && (fBehaviour & UIB_NO_PRESS_RIGHT_BUTTON);
    bool fire;
    if ((fBehaviour & UIB_TOGGLE) || (buttons == 2 && (fBehaviour & UIB_RIGHT_BUTTON_TOGGLES)))
    {
        if (!((fBehaviour & UIB_STAYS_ON) && fState > 0) && !ctrlBlocks && !rightBlocks)
        {
            fPressed = false;
            if (!(fBehaviour & UIB_NO_STATE_CHANGE)) WriteState(fState + 1);
            if (fState > ((fBehaviour & UIB_THREE_STATE) ? 2 : 1)) WriteState(0);
            InvalidateNow();
        }
        fire = true;
    }
    else if ((fBehaviour & UIB_STAYS_ON) && fState > 0 && (clicks == 2 || (fBehaviour & UIB_FIRE_WHEN_ON)))
    {
        fire = true;
    }
    else
    {
        if (!ctrlBlocks && !rightBlocks)
        {
            fPressed = true;
            if (!(fBehaviour & UIB_NO_STATE_CHANGE))
            {
                WriteState(1);
                InvalidateNow();
            }
        }
        fire = (fBehaviour & UIB_REPORT_PRESS_AND_RELEASE) || !(fBehaviour & UIB_INVOKE_ON_RELEASE);
    }

    if (fire)
    {
        UIElementWindow* window = fWindow;
        const bool handled = FireHandlers(where, buttons, clicks, modifiers);
        // The handler may have taken the button out of its window, or deleted it: nothing touches it then.
        // Without a window that cannot be told, so a handled press ends here as well.
        if (window != nullptr ? !window->ContainsElement(this) : handled) return;
        if (!handled) PostStateMessage(true, true, false);
    }

    if ((fBehaviour & UIB_DRAGGABLE) && fDragHandler && fWindow != nullptr && fWindow->WaitForDragOrRelease())
        fDragHandler(this, where);
}

void UIButton::MouseUp(PPoint where)
{
    fPressed = false;
    if (fBehaviour & UIB_MOMENTARY_STATE)
    {
        WriteState(0);
        Invalidate(false);
    }
    const bool report = (fBehaviour & UIB_REPORT_PRESS_AND_RELEASE) != 0;
    if (!report && (fBehaviour & (UIB_TOGGLE | UIB_STAYS_ON | UIB_IGNORE_MOUSE))) return;
    if (!(fBehaviour & (UIB_TOGGLE | UIB_HOVER_PRESSES)))
    {
        fPressed = false;
        WriteState(0);
    }
    Invalidate(false);
    if (report)
    {
        if (!FireHandlers(where, 0, 0, 0)) PostStateMessage(false, false, false);
        return;
    }
    if (!(fBehaviour & UIB_INVOKE_ON_RELEASE)) return;
    if (fLastButtons != 1 && (fBehaviour & UIB_RIGHT_BUTTON_TOGGLES)) return;
    if (!ContainsPoint(where)) return;
    if (!FireHandlers(where, 0, 0, 0)) PostStateMessage(false, false, true);
}

void UIButton::MouseMoved(PPoint, UITransitMode transit, PMessage*)
{
    if (transit == UI_TRANSIT_EXITED)
    {
        fHovered = false;
        Invalidate(false);
    }
    else if (transit == UI_TRANSIT_ENTERED)
    {
        fHovered = true;
        Invalidate(false);
    }
    if (fBehaviour & UIB_STAYS_ON) return;
    if (transit == UI_TRANSIT_EXITED && (fBehaviour & UIB_MOMENTARY_STATE))
    {
        WriteState(0);
        Invalidate(false);
    }
    if (fBehaviour & UIB_TOGGLE) return;
    auto reportState = [this]
    {
        if (!(fBehaviour & UIB_REPORT_PRESS_AND_RELEASE) || !fMessage || fWindow == nullptr) return;
        ReplaceInt32(fMessage.get(), "state", fState);
        fWindow->PostToLooper(*fMessage);
    };
    if (transit == UI_TRANSIT_EXITED)
    {
        if (fState == 1)
        {
            WriteState(0);
            Invalidate(false);
            reportState();
        }
    }
    else if (transit == UI_TRANSIT_ENTERED)
    {
        uint32_t held = 0;
        if (fWindow != nullptr) fWindow->GetMouse(nullptr, &held);
        if (held == 0) fPressed = false;
        if (fState == 0 && (fPressed || (fBehaviour & UIB_HOVER_PRESSES)))
        {
            WriteState(1);
            Invalidate(false);
            reportState();
        }
    }
}
