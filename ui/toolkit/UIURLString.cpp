#include "ui/toolkit/UIURLString.h"

#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "ui/toolkit/ColorBlending.h"
#include "ui/toolkit/ShellOpen.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIString.h"

#include <cmath>
#include <cstring>
#include <utility>

UIURLString::UIURLString(const char* text, PFont* font, uint32_t hoverColorToken, bool lineSpacing_)
    : UIElement(PRect(0, 0, 1, 1), nullptr, kDefaultFlags, 1, 64000, 1, 64000, NO_RESIZE, 0),
      fTextBlock(std::make_unique<PFormattedText>(text != nullptr ? text : "", font, kLinkColor))
{
    lineSpacing = lineSpacing_;
    hoverColor = hoverColorToken;
}

UIURLString::UIURLString(const char* text, bool lineSpacing_)
    : UIURLString(text, nullptr, kDefaultHoverColor, lineSpacing_)
{
}

UIURLString::UIURLString(const char* text, std::function<void(UIURLString*)> onClick_, bool lineSpacing_)
    : UIURLString(text, nullptr, kDefaultHoverColor, lineSpacing_)
{
    onClick = std::move(onClick_);
}

UIURLString::~UIURLString() = default;

const PString& UIURLString::GetText() const
{
    return fTextBlock->Text();
}

PFont* UIURLString::Font() const
{
    return fTextBlock->Font();
}

void UIURLString::SetText(const char* text)
{
    if (text == nullptr) text = "";
    if (std::strcmp(text, fTextBlock->Text().String()) == 0) return;
    fTextBlock->SetText(text);
    if (MayGrow())
    {
        CalculateLimits();
        ResizeTo(fPreferredWidth, fPreferredHeight, true);
        if (fWindow != nullptr) fWindow->RequestLayout(this, 0, 0);
    }
    if (fWindow != nullptr) Invalidate(false);
}

void UIURLString::SetFont(PFont* font)
{
    fTextBlock->SetFont(font);
    if (MayGrow())
    {
        CalculateLimits();
        ResizeTo((fFlags & UI_ALLOW_H_RESIZE) ? fPreferredWidth : fFrame.Width(),
                 (fFlags & UI_ALLOW_V_RESIZE) ? fPreferredHeight : fFrame.Height(), true);
        if (fWindow != nullptr) fWindow->RequestLayout(nullptr, 0, 0);
    }
    if (fWindow != nullptr) Invalidate(false);
}

void UIURLString::CalculateLimits()
{
    int32_t width = 0, height = 0;
    fTextBlock->GetSize(&width, &height);
    const int32_t rotation = Font() != nullptr ? Font()->Rotation() : 0;
    if (rotation == 90 || rotation == 270) std::swap(width, height);
    float h = static_cast<float>(height);
    if (lineSpacing) h = UIString::SpacedHeight(h, Font());
    fPreferredWidth = static_cast<float>(width);
    fPreferredHeight = h;
    if (fFlags & UI_ADJUST_MINIMUM_WIDTH) fMinWidth = fPreferredWidth;
    if (fFlags & UI_ADJUST_MINIMUM_HEIGHT) fMinHeight = fPreferredHeight;
    if (fFlags & UI_ADJUST_MAXIMUM_WIDTH) fMaxWidth = fPreferredWidth;
    if (fFlags & UI_ADJUST_MAXIMUM_HEIGHT) fMaxHeight = fPreferredHeight;
    ApplyLimitsAndRules();
}

PFormattedText* UIURLString::ShownText()
{
    if (!shortenToRoom) return fTextBlock.get();
    const auto room = static_cast<int32_t>(std::floor(fFrame.Width()));
    if (room < 1 || fTextBlock->GetWidth() <= room) return fTextBlock.get();
    if (fShortText == nullptr || fShortRoom != room || !(fShortSource == fTextBlock->Text()) ||
        fShortText->Font() != fTextBlock->Font())
    {
        fShortText = std::make_unique<PFormattedText>(fTextBlock->Text(), fTextBlock->Font(), color);
        fShortText->Truncate(room, false);
        fShortSource = fTextBlock->Text();
        fShortRoom = room;
        // The pointer resting on it asks for the whole text.
        fFlags |= UI_SHOW_HELP_TEXT;
    }
    return fShortText.get();
}

void UIURLString::UpdateHelpText(PPoint point)
{
    const bool shortened = ShownText() != fTextBlock.get();
    if (shortened)
    {
        SetHelpText(fTextBlock->Text());
        fOwnHelp = true;
    }
    else if (fOwnHelp)
    {
        SetHelpText("");
        fOwnHelp = false;
    }
    UIElement::UpdateHelpText(point);
}

void UIURLString::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    if (backgroundColor != 0)
        renderer->FillRect(fFrame & renderer->Bounds(), pixel_mode::Blend, backgroundColor);
    UIColorManager* colors = UIColorManager::Current();
    uint32_t colour = 0xFF000000;
    if (hovered)
    {
        // The hover colour is the link's only cue, so a disabled link keeps it too.
        if (colors != nullptr) colour = colors->GetColor(hoverColor);
    }
    else
    {
        if (colors != nullptr) colour = colors->GetColor(color);
        if (!fEnabled && fWindow != nullptr)
            colour = BlendColorsSetAlpha(colour, fWindow->fDisabledColor, fWindow->fDisabledStrength);
    }
    PPoint at = fFrame.LeftTop();
    if (lineSpacing) at.y += UIString::LineSpacingPad(Font());
    PFormattedText* shown = ShownText();
    shown->SetColour(colour);
    shown->Draw(renderer, &at);
    shown->SetColour(color);
}

void UIURLString::MouseMoved(PPoint, UITransitMode mode, PMessage*)
{
    if (mode != UI_TRANSIT_ENTERED && mode != UI_TRANSIT_EXITED) return;
    hovered = mode == UI_TRANSIT_ENTERED;
    if (fWindow != nullptr) Invalidate(false);
}

void UIURLString::MouseDown(PPoint, int buttons, int clicks, int modifiers)
{
    hovered = true;
    lastButtons = buttons;
    lastModifiers = modifiers;
    if (clicks >= 2 && onDoubleClick)
    {
        onDoubleClick(this);
        return;
    }
    if (onClick)
    {
        onClick(this);
        return;
    }
    if (message)
    {
        if (message->target == nullptr && message->callback == nullptr) message->target = GetContext();
        if (fWindow != nullptr) fWindow->PostToLooper(*message);
        hovered = false;
        return;
    }
    // The desktop refuses anything but web and mail addresses and existing paths, so a link's text can
    // never start a program of its own choosing. A web address or a path with an at sign in it (a profile
    // page, a versioned folder) stays what it is rather than becoming an e-mail address.
    const char* text = fTextBlock->Text().String();
    if (std::strchr(text, '@') != nullptr && std::strncmp(text, "mailto:", 7) != 0 &&
        ClassifyLinkTarget(text) == LinkTargetKind::MailAddress)
        ComposeMail(text, "", "");
    else
        ShellOpen(text);
}
