#include "ui/toolkit/UITextControl.h"

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "ui/toolkit/ColorBlending.h"
#include "ui/toolkit/RecentItemsHandler.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIIcons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kCaptionToken = 0xFF0000;
constexpr uint32_t kValueToken = 0xEA0000;
constexpr uint32_t kBoxToken = 0xE80000;
constexpr uint32_t kOutlineToken = 0xEC0000;
constexpr uint32_t kArrowPressedToken = 0xF10000;
constexpr uint32_t kArrowToken = 0xB20000;
constexpr uint32_t kArrowIcon = 0x61727276; // 'arrv'
constexpr float kArrowWidth = 16;

float DefaultLineHeight(float* pad)
{
    float offset = 0;
    float height = 0;
    if (PFontManager* manager = PFontManager::Current()) height = manager->GetLineHeight(&offset, nullptr);
    if (pad != nullptr) *pad = offset;
    return height;
}

// The recent entries' arrow, as high as the base font size.
PDrawSurface* RecentArrowIcon()
{
    return GetIconBitmap(kArrowIcon, kArrowToken, static_cast<int>(PFontManager::ScaleSize(1)), 0);
}

void SetFieldEntries(PMessage* message, bool enterPressed, UITextControl* field)
{
    message->RemoveName("enterpressed");
    message->AddBool("enterpressed", enterPressed);
    message->RemoveName("element");
    message->AddPointer("element", field);
}

uint32_t TokenOr(uint32_t token, uint32_t fallback)
{
    UIColorManager* manager = UIColorManager::Current();
    return manager != nullptr ? manager->GetColor(token) : fallback;
}
} // namespace

UITextControl::UITextControl(float width_, const char* caption, float captionExtent, int32_t options_,
                             const PMessage* message_)
    : UIElement(PRect(0, 0, 1, 1), nullptr, kDefaultFlags, 1, 64000, 1, 64000, 0, 0),
      labelExtent(captionExtent), options(options_), width(std::max(width_, 32.0f)),
      labelAbove((options_ & text_control_option::kLabelAbove) != 0)
{
    Init(caption, message_);
}

UITextControl::UITextControl(float width_, const char* caption, float captionExtent, int32_t options_)
    : UIElement(PRect(0, 0, 1, 1), nullptr, kDefaultFlags, 1, 64000, 1, 64000, 0, 0),
      labelExtent(captionExtent), options(options_), width(std::max(width_, 10.0f)),
      labelAbove((options_ & text_control_option::kLabelAbove) != 0)
{
    Init(caption, nullptr);
}

UITextControl::UITextControl(float width_, int32_t options_) : UITextControl(width_, nullptr, -1, options_) {}

void UITextControl::Init(const char* caption, const PMessage* message_)
{
    valueBlock = std::make_unique<PFormattedText>("", nullptr, 0xFF000000);
    if (caption != nullptr && caption[0] != '\0')
        labelBlock = std::make_unique<PFormattedText>(caption, nullptr, 0xFF000000);
    if (message_ != nullptr) message = std::make_unique<PMessage>(*message_);
    height = DefaultLineHeight(nullptr);
    ComputeBox();
}

UITextControl::~UITextControl()
{
    closing = true;
    DropOwnEdit();
}

void UITextControl::DropOwnEdit()
{
    // The open edit's done function would reach this field after it is gone: the edit ends without it. A
    // parent removing the field has already cleared its window, hence the window the edit was opened in.
    UIElementWindow* window = fEditWindow;
    if (window == nullptr || !fEditOpen.exchange(false)) return;
    fEditWindow = nullptr;
    window->DropEditing();
    window->fHelpTextCounter.fetch_add(1);
}

void UITextControl::DetachedFromWindow()
{
    DropOwnEdit();
    UIElement::DetachedFromWindow();
}

bool UITextControl::HasCaption() const
{
    return labelBlock != nullptr && labelBlock->Text().Length() > 0;
}

void UITextControl::ComputeBox()
{
    float extent = 0;
    labelHeight = 0;
    if (HasCaption())
    {
        int32_t w = 0, h = 0;
        labelBlock->GetSize(&w, &h);
        if (labelAbove)
        {
            labelExtent = static_cast<float>(h) + 8;
            extent = labelExtent;
            labelHeight = static_cast<float>(h);
        }
        else if (labelExtent < 0)
        {
            extent = static_cast<float>(w) + 8;
            labelHeight = static_cast<float>(h);
        }
        else
            extent = labelExtent;
    }
    else if (labelAbove)
        labelExtent = 0;

    const bool framed = (options & text_control_option::kFramed) != 0;
    const float i = framed ? 1 : 0;
    const float j = framed ? 2 : 0;
    float pad = 0;
    DefaultLineHeight(&pad);
    textInsetX = 4;
    textInsetY = pad - (framed ? 1 : 0);
    if (labelAbove)
        box = PRect(fFrame.left + i, fFrame.top + extent + i, fFrame.right + i - j, fFrame.bottom + i - j);
    else
        box = PRect(fFrame.left + extent + i, fFrame.top + i, fFrame.right + i - j, fFrame.bottom + i - j);
}

const char* UITextControl::GetText() const
{
    if (fWindow != nullptr && fWindow->EditState() == 1)
    {
        // One buffer for every field (per thread, so that two windows' threads never share it).
        thread_local PString shared;
        shared = fWindow->GetEditedText();
        return shared.String();
    }
    return valueBlock->Text().String();
}

void UITextControl::TakeValue(const char* text)
{
    if (std::strcmp(text, valueBlock->Text().String()) != 0) valueBlock->SetText(text);
}

void UITextControl::SetText(const char* text, const char* placeholder_)
{
    if (placeholder_ != nullptr) placeholder.SetTo(placeholder_);
    if (text == nullptr) return;
    TakeValue(text);
    if (fWindow != nullptr) Invalidate(false);
}

void UITextControl::SetLabel(const char* caption)
{
    if (labelBlock != nullptr)
        labelBlock->SetText(caption != nullptr ? caption : "");
    else
        labelBlock = std::make_unique<PFormattedText>(caption != nullptr ? caption : "", nullptr, 0xFF000000);
    ComputeBox();
    if (fWindow != nullptr) Invalidate(false);
}

void UITextControl::SetupRecentItems(const char* name, Context* parent,
                                     std::function<void(RecentItemsHandler*)> picked)
{
    if (parent == nullptr) return;
    const char* wanted = name != nullptr ? name : "";
    Context* found = nullptr;
    for (int index = 0; index < parent->CountChildren() && found == nullptr; ++index)
    {
        Context* child = parent->ChildAt(index);
        if (std::strcmp(child->Name(), wanted) == 0)
            found = child;
        else
            child->FindDescendant(name, &found);
    }
    auto* handler = dynamic_cast<RecentItemsHandler*>(found);
    // Another kind of context of that name holds no list to share.
    if (handler == nullptr) handler = new RecentItemsHandler(name, parent);
    recentItems = handler;
    onRecentPicked = std::move(picked);
}

void UITextControl::MoveTo(PPoint where, bool invalidate)
{
    if (where.x == fFrame.left && where.y == fFrame.top) return;
    UIElement::MoveTo(where, invalidate);
    ComputeBox();
}

void UITextControl::ResizeTo(float width_, float height_, bool relayout)
{
    if (width_ == fFrame.Width() && height_ == fFrame.Height()) return;
    UIElement::ResizeTo(width_, height_, relayout);
    ComputeBox();
}

void UITextControl::CalculateLimits()
{
    int32_t captionW = 0, captionH = 0;
    if (HasCaption()) labelBlock->GetSize(&captionW, &captionH);
    const float c = std::max(labelExtent, HasCaption() ? static_cast<float>(captionW) + 8 : 0.0f);
    const float h = static_cast<float>(captionH);
    const float l = DefaultLineHeight(nullptr);
    lineHeight = l;
    if (options & text_control_option::kSingleLine)
        height = fMinHeight = fMaxHeight = l;
    else
    {
        height = std::max(height, l);
        fMinHeight = std::max(fMinHeight, height);
        fMaxHeight = std::max(fMaxHeight, height);
    }
    if (!labelAbove)
    {
        fPreferredWidth = c + width;
        fPreferredHeight = std::max(height, h);
        if (fFlags & UI_ADJUST_MINIMUM_WIDTH) fMinWidth = c + 32;
        if (fFlags & UI_ADJUST_MINIMUM_HEIGHT)
        {
            fMinHeight = std::max(l, h);
            fMaxHeight = std::max(fMaxHeight, fMinHeight);
        }
    }
    else
    {
        const float captionArea = HasCaption() ? h + 8 : 0;
        fPreferredWidth = std::max(width, c);
        fPreferredHeight = height + captionArea;
        if (fFlags & UI_ADJUST_MINIMUM_WIDTH) fMinWidth = c;
        if (fFlags & UI_ADJUST_MINIMUM_HEIGHT) fMinHeight = l + captionArea;
    }
    if (fFlags & UI_ADJUST_MAXIMUM_WIDTH)
        fMaxWidth = fPreferredWidth;
    else
        fMaxWidth = std::max(fMaxWidth, fMinWidth);
    if (fFlags & UI_ADJUST_MAXIMUM_HEIGHT)
        fMaxHeight = fPreferredHeight;
    else
        fMaxHeight = std::max(fMaxHeight, fMinHeight);
    ApplyLimitsAndRules();
}

PFormattedText* UITextControl::ShownValue()
{
    if (!shortenToRoom || valueBlock == nullptr) return valueBlock.get();
    ComputeBox();
    const float end = recentItems != nullptr ? RecentItemsArrow().left : box.right;
    const int32_t room = static_cast<int32_t>(std::floor(end - box.left - textInsetX));
    if (room < 1 || valueBlock->GetWidth() <= room) return valueBlock.get();
    if (fShortValue == nullptr || fShortRoom != room || !(fShortSource == valueBlock->Text()) ||
        fShortValue->Font() != valueBlock->Font())
    {
        fShortValue =
            std::make_unique<PFormattedText>(valueBlock->Text(), valueBlock->Font(), valueBlock->Colour());
        fShortValue->Truncate(room, true);
        fShortSource = valueBlock->Text();
        fShortRoom = room;
    }
    return fShortValue.get();
}

void UITextControl::UpdateHelpText(PPoint point)
{
    if (shortenToRoom)
    {
        // What the owner set since is its own help; what this field added stays out of it.
        if (!(HelpText() == fGivenHelp)) fOwnHelp = HelpText();
        PString help = fOwnHelp;
        if (ShownValue() != valueBlock.get())
        {
            if (!help.IsEmpty()) help += "\n";
            help += valueBlock->Text();
        }
        fGivenHelp = help;
        SetHelpText(fGivenHelp);
    }
    UIElement::UpdateHelpText(point);
}

void UITextControl::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    const bool framed = (options & text_control_option::kFramed) != 0;
    uint32_t captionColour = TokenOr(kCaptionToken, 0xFF000000);
    uint32_t valueColour = TokenOr(kValueToken, 0xFF000000);
    const uint32_t boxColour = TokenOr(kBoxToken, 0xFFFFFFFF);
    uint32_t outlineColour = TokenOr(kOutlineToken, 0xFF0000FF);
    const uint32_t disabledColour = fWindow != nullptr ? fWindow->fDisabledColor : 0xFF808080;
    const int32_t disabledAlpha = fWindow != nullptr ? fWindow->fDisabledStrength : 128;
    if (!fEnabled)
    {
        captionColour = BlendColorsSetAlpha(captionColour, disabledColour, disabledAlpha);
        valueColour = BlendColorsSetAlpha(valueColour, disabledColour, disabledAlpha);
        if (UIColorManager::Current() == nullptr) outlineColour = 0xFF000000;
    }

    if (HasCaption())
    {
        labelBlock->SetColour(captionColour);
        const PPoint at(fFrame.left, fFrame.top + (framed ? 4 : 3));
        labelBlock->Draw(renderer, &at);
    }

    ComputeBox();
    renderer->FillRect(box, pixel_mode::Blend, boxColour);

    const PRect saved = renderer->Clip();
    renderer->SetClip(box & saved);
    const PPoint textAt(box.left + textInsetX, box.top + textInsetY);
    if (idleHint.Length() > 0 && valueBlock->Text().Length() == 0)
    {
        const uint32_t hint = (TokenOr(kValueToken, 0xFF000000) & 0x00FFFFFF) |
                              (static_cast<uint32_t>(std::clamp(disabledAlpha, 0, 255)) << 24);
        valueBlock->SetText(idleHint);
        valueBlock->SetColour(hint);
        valueBlock->Draw(renderer, &textAt);
        valueBlock->SetText("");
    }
    else
    {
        PFormattedText* shown = ShownValue();
        shown->SetColour(valueColour);
        shown->Draw(renderer, &textAt);
    }
    renderer->SetClip(saved);

    if (framed)
    {
        float extent = 0;
        if (HasCaption())
        {
            int32_t w = 0, h = 0;
            labelBlock->GetSize(&w, &h);
            extent = labelAbove ? labelExtent : (labelExtent < 0 ? static_cast<float>(w) + 8 : labelExtent);
        }
        const float left = labelAbove ? fFrame.left : fFrame.left + extent;
        const float top = labelAbove ? fFrame.top + extent : fFrame.top;
        renderer->FillRect(PRect(left, top, fFrame.right, top + 1), pixel_mode::Blend, outlineColour);
        renderer->FillRect(PRect(left, fFrame.bottom - 1, fFrame.right, fFrame.bottom), pixel_mode::Blend,
                           outlineColour);
        renderer->FillRect(PRect(left, top, left + 1, fFrame.bottom), pixel_mode::Blend, outlineColour);
        renderer->FillRect(PRect(fFrame.right - 1, top, fFrame.right, fFrame.bottom), pixel_mode::Blend,
                           outlineColour);
    }

    if (options & text_control_option::kEditAtFirstDraw)
    {
        MouseDown(PPoint(box.left, box.top), 1, 1, 0);
        options &= ~text_control_option::kEditAtFirstDraw;
    }

    if (recentItems != nullptr)
    {
        if (arrowPressed)
            renderer->FillRect(PRect(box.right - kArrowWidth, box.top, box.right, box.bottom),
                               pixel_mode::Blend, TokenOr(kArrowPressedToken, 0xFFC0C0C0));
        if (PDrawSurface* icon = RecentArrowIcon())
            renderer->DrawBitmap(icon, RecentItemsArrow(), pixel_mode::Blend);
    }
}

PRect UITextControl::RecentItemsArrow() const
{
    const PDrawSurface* icon = recentItems != nullptr ? RecentArrowIcon() : nullptr;
    if (icon == nullptr) return PRect(box.right, box.top, box.right, box.top);
    const float iconW = static_cast<float>(icon->Width());
    const float iconH = static_cast<float>(icon->Height());
    const float top = box.top + std::floor((box.Height() - iconH) / 2);
    return PRect(box.right - iconW, top, box.right, top + iconH);
}

void UITextControl::MouseDown(PPoint where, int, int, int)
{
    ComputeBox();
    if (where.x < box.left || where.y < box.top || where.x >= box.right || where.y >= box.bottom) return;
    if (options & text_control_option::kReadOnly) return;

    if (recentItems != nullptr && where.x > box.right - PFontManager::ScaleSize(1))
    {
        arrowPressed = true;
        if (fWindow != nullptr) Invalidate(true);
        const char* chosen = recentItems->Go(PPoint(box.right, box.top), fWindow, this);
        arrowPressed = false;
        if (fWindow != nullptr) Invalidate(false);
        if (chosen != nullptr)
        {
            TakeValue(chosen);
            if (fWindow != nullptr) Invalidate(false);
            if (onRecentPicked) onRecentPicked(recentItems);
        }
        return;
    }

    if (fWindow == nullptr) return;
    InvalidateRect(PRect(box.left - 2, box.top - 2, box.right + 2, box.bottom + 2));
    PString current;
    current.SetTo(GetText());
    // Starting an edit may first end this field's previous one, whose done function must not count as the
    // end of the new one.
    const uint32_t edit = fEditCount.fetch_add(1) + 1;
    fEditOpen.store(true);
    fEditWindow = fWindow;
    fWindow->StartEditing(
        box, current.String(), placeholder.String(),
        [this, edit](const PString& text, bool accepted) { Done(text, accepted, edit); },
        [this](const PString&, char key) { Changed(key); }, false, nullptr, false, options);
    if (fWindow->EditState() == 0)
    {
        // The window refused the edit: no done function will come.
        fEditOpen.store(false);
        return;
    }
    // Tool tips stay off while the editor is open; the done function turns them back on.
    if (fWindow->fHelpTextCounter.fetch_sub(1) - 1 < 0) fWindow->HideHelpText();
    doneHandled = false;
}

void UITextControl::Done(const PString& text, bool accepted, uint32_t edit)
{
    if (edit == fEditCount.load()) fEditOpen.store(false);
    if (fWindow == nullptr) return;
    fWindow->fHelpTextCounter.fetch_add(1);
    if (closing || doneHandled) return;
    doneHandled = true;
    lastEditAccepted = accepted;
    if (accepted)
    {
        TakeValue(text.String());
        Invalidate(false);
        if (text.Length() > 0 && recentItems != nullptr) recentItems->AddItem(text.String());
    }
    Invalidate(false);
    fWindow->RedrawAll();
    if (onEnter)
        onEnter(this);
    else
        Report(true);
}

void UITextControl::Changed(char key)
{
    if (key == '\t')
    {
        // Tab changes no text: only a field that moves on with it hears of it.
        if (onTab) onTab(this);
    }
    else if (onChange)
        onChange(this);
    else
        Report(false);
}

void UITextControl::Report(bool enterPressed)
{
    if (message == nullptr || fWindow == nullptr) return;
    SetFieldEntries(message.get(), enterPressed, this);
    if (message->target == nullptr && message->callback == nullptr) message->target = GetContext();
    fWindow->PostToLooper(*message);
}
