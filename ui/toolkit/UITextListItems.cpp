#include "ui/toolkit/UITextListItems.h"

#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
constexpr uint32_t kTextRowFlags =
    UI_WILL_DRAW | UI_SHOW_HELP_TEXT | UI_ADJUST_MINIMUM_WIDTH | UI_ADJUST_MINIMUM_HEIGHT;

float TextRowIndent(const UIListItem& item)
{
    return item.list != nullptr
               ? static_cast<float>(item.level) * item.list->indent + item.list->expanderWidth
               : 0;
}

// Ascent + descent + gap of the block's font, the gap at least 2.
float TextRowFontSum(PFormattedText* block)
{
    PFontManager* manager = PFontManager::Get();
    PFont* font = block->Font() != nullptr ? block->Font() : manager->GetSystemFont();
    int32_t a = 0, d = 0, g = 0;
    if (font != nullptr) manager->GetFontMetrics(font, &a, &d, &g);
    return static_cast<float>(a + d + std::max(g, 2));
}

// The width of the list's content, or -1 outside a list.
float TextRowListWidth(const UIListItem& item)
{
    if (item.list == nullptr) return -1;
    const ui_data_position* record = item.list->DataPosition();
    return record != nullptr ? record->dataRect.Width() : -1;
}

void TextRowSizeAccessory(UIElement* accessory)
{
    if (accessory->PreferredWidth() >= 0 && accessory->PreferredHeight() >= 0) return;
    if (accessory->GroupKind() != 0)
    {
        accessory->CalculateGroupLimits();
        accessory->LayoutChildren(accessory->PreferredWidth(), accessory->PreferredHeight());
    }
    else
        accessory->CalculateLimits();
    UIElement::ResizeTo(accessory, accessory->PreferredWidth(), accessory->PreferredHeight(), false);
}

// Sizes and places the accessory and grows the preferred size to cover it.
void TextRowFitAccessory(UIListItem& item, float indent, float* width, float* height)
{
    UIElement* accessory = item.accessory;
    if (accessory == nullptr) return;
    TextRowSizeAccessory(accessory);
    UIElement::MoveTo(accessory, PPoint(indent + item.accessoryOffsetX, item.accessoryOffsetY), false);
    *width = std::max(*width, indent + item.accessoryOffsetX + accessory->GetFrame().Width());
    *height = std::max(*height, item.accessoryOffsetY + accessory->GetFrame().Height());
}

uint32_t TextRowStriped(uint32_t colour)
{
    uint32_t darker = colour & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
        darker |= ((((colour >> shift) & 0xFF) * 224 + 4096) / 256 & 0xFF) << shift;
    return darker;
}

// The row rectangle: the list's width at the row's height (the row's own frame outside a list).
PRect TextRowRect(const UIListItem& item, const PRect& frame)
{
    if (item.list == nullptr) return frame;
    const PRect listFrame = item.list->GetFrame();
    return PRect(listFrame.left, frame.top, listFrame.right, frame.bottom);
}

// Narrows the clip to the part of the row inside its list; false when none of it is.
bool TextRowClip(const UIListItem& item, const PRect& frame, PDrawSurface* renderer, bool withCurrentClip)
{
    const PRect listFrame = item.list != nullptr ? item.list->GetFrame() : frame;
    PRect visible = frame & listFrame;
    if (!visible.IsValid() || visible.Width() <= 0 || visible.Height() <= 0) return false;
    if (withCurrentClip) visible = visible & renderer->Clip();
    renderer->SetClip(visible);
    return true;
}

void TextRowApplyLimits(uint32_t flags, float* minW, float* maxW, float* minH, float* maxH, float prefW,
                        float prefH)
{
    if (flags & UI_ADJUST_MINIMUM_WIDTH) *minW = prefW;
    if (flags & UI_ADJUST_MINIMUM_HEIGHT) *minH = prefH;
    if (flags & UI_ADJUST_MAXIMUM_WIDTH) *maxW = prefW;
    if (flags & UI_ADJUST_MAXIMUM_HEIGHT) *maxH = prefH;
}

void TextRowUpdateHelp(UIListItem& item, PFormattedText* block, float indent)
{
    const PRect listFrame = item.list != nullptr ? item.list->GetFrame() : item.GetFrame();
    const float right = listFrame.left + indent + static_cast<float>(block->GetWidth());
    if (right > listFrame.right)
    {
        item.SetHelpText(block->Text());
        item.AddFlags(UI_SHOW_HELP_TEXT);
    }
    else
        item.SetHelpText("");
}

// After a row changed size: the list places its rows again.
void TextRowRelayoutList(UIList* list)
{
    if (list == nullptr) return;
    list->CalculateGroupLimits();
    list->LayoutChildren(list->PreferredWidth(), list->PreferredHeight());
}
} // namespace

// --- UIStringItem ---

UIStringItem::UIStringItem(const char* text, PFont* font)
    : UIListItem(nullptr, nullptr),
      textBlock(std::make_unique<PFormattedText>(text != nullptr ? text : "", font, 0xF90000))
{
    AddFlags(kTextRowFlags);
    searchText.SetTo(text != nullptr ? text : "");
}

UIStringItem::~UIStringItem() = default;

void UIStringItem::WaitForTexts()
{
    fTextsWaiting = true;
    if (fWindow != nullptr) Invalidate(false);
}

void UIStringItem::SetFirstText(const char* text)
{
    textBlock->SetText(text != nullptr ? text : "");
    searchText.SetTo(text != nullptr ? text : "");
}

int32_t UIStringItem::FirstTextHeight()
{
    return textBlock->GetHeight();
}

void UIStringItem::MakeTexts()
{
    // Sized as a one-line row: the list moves the rows after it.
    if (!MakeTextsNow() || list == nullptr) return;
    CalculateLimits();
    UIElement::ResizeTo(this, fFrame.Width(), fPreferredHeight, false);
    if (fWindow != nullptr) list->Invalidate(false);
}

bool UIStringItem::MakeTextsNow()
{
    if (!fTextsWaiting) return false;
    fTextsWaiting = false;
    const int32_t before = textBlock->GetHeight();
    MakeWaitingTexts();
    const int32_t after = textBlock->GetHeight();
    if (after == before) return false;
    // What stands under the text moves with it.
    if (accessory != nullptr && accessoryOffsetY >= static_cast<float>(before))
        accessoryOffsetY += static_cast<float>(after - before);
    return true;
}

void UIStringItem::SetSecondText(const char* text)
{
    if (secondTextBlock == nullptr)
        secondTextBlock = std::make_unique<PFormattedText>(text != nullptr ? text : "", nullptr, 0xFF000000);
    else if (text == nullptr || std::strcmp(text, secondTextBlock->Text().String()) != 0)
        secondTextBlock->SetText(text != nullptr ? text : "");
    secondTextX = 0;
    if (fFlags & (UI_ALLOW_H_RESIZE | UI_ALLOW_V_RESIZE))
    {
        CalculateLimits();
        int32_t w = 0, h = 0;
        textBlock->GetSize(&w, &h);
        UIElement::ResizeTo(this, (fFlags & UI_ALLOW_H_RESIZE) ? static_cast<float>(w) : fFrame.Width(),
                            (fFlags & UI_ALLOW_V_RESIZE) ? static_cast<float>(h) : fFrame.Height(), true);
        TextRowRelayoutList(list);
    }
    if (fWindow != nullptr) Invalidate(false);
}

void UIStringItem::SetRightText(const char* text, uint32_t colour)
{
    rightTextColor = colour;
    if (text == nullptr || *text == 0)
        rightTextBlock.reset();
    else if (rightTextBlock == nullptr)
        rightTextBlock = std::make_unique<PFormattedText>(text, textBlock->Font(), colour);
    else
        rightTextBlock->SetText(text);
    if (fWindow != nullptr) Invalidate(false);
}

void UIStringItem::CalculateLimits()
{
    // In a list the row is as wide as the list whatever its text: a waiting text waits on, unless it may
    // come out taller than the one line the row would take meanwhile.
    if (fTextsWaiting && (list == nullptr || WaitingTextsMayBeTaller())) MakeTextsNow();
    int32_t w1 = 0, h1 = 0;
    textBlock->GetSize(&w1, &h1);
    const float s1 = TextRowFontSum(textBlock.get());
    float width = TextRowListWidth(*this);
    if (list == nullptr)
    {
        width = static_cast<float>(w1);
        if (secondTextBlock != nullptr)
        {
            const float w2 = static_cast<float>(secondTextBlock->GetWidth());
            if (secondTextX < 0)
                width = static_cast<float>(w1) + std::fabs(secondTextX);
            else if (secondTextX > 0)
                width = secondTextX + w2;
            else
                width = std::max(static_cast<float>(w1), w2);
        }
    }
    float height = std::floor(0.4f * s1) + static_cast<float>(h1) + 1;
    textY = std::floor(0.2f * s1) + 1;
    if (secondTextBlock != nullptr)
    {
        int32_t w2 = 0, h2 = 0;
        secondTextBlock->GetSize(&w2, &h2);
        const float s2 = TextRowFontSum(secondTextBlock.get());
        if (secondTextX == 0)
        {
            height = std::floor(0.4f * s1) + static_cast<float>(h1) + std::floor(0.4f * s2) +
                     static_cast<float>(h2) - 4;
            secondTextY = std::floor(0.4f * s1) + static_cast<float>(h1) + std::floor(0.2f * s2) - 4;
        }
        else
        {
            height = std::max(std::floor(0.4f * s1) + static_cast<float>(h1) + 1,
                              std::floor(0.4f * s2) + static_cast<float>(h2) + 1);
            secondTextY = std::floor(0.2f * s2) + 1;
        }
    }
    TextRowFitAccessory(*this, TextRowIndent(*this), &width, &height);
    fPreferredWidth = width;
    fPreferredHeight = height;
    TextRowApplyLimits(fFlags, &fMinWidth, &fMaxWidth, &fMinHeight, &fMaxHeight, width, height);
    fMaxWidth = std::max(fMaxWidth, fMinWidth);
    fMaxHeight = std::max(fMaxHeight, fMinHeight);
    ApplyLimitsAndRules();
}

void UIStringItem::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    MakeTexts();
    const PRect saved = renderer->Clip();
    if (!TextRowClip(*this, fFrame, renderer, true)) return;
    const float indent = TextRowIndent(*this);
    const PRect listFrame = list != nullptr ? list->GetFrame() : fFrame;
    if (accessory != nullptr)
    {
        TextRowSizeAccessory(accessory);
        UIElement::MoveTo(accessory,
                          PPoint(listFrame.left + indent + accessoryOffsetX, fFrame.top + accessoryOffsetY),
                          false);
    }
    PRect row = TextRowRect(*this, fFrame);
    uint32_t background = ResolveColorToken(selected ? selectedRowColor : rowColor);
    if (!selected && striped) background = TextRowStriped(background);
    renderer->FillRect(row & renderer->Clip(), pixel_mode::Copy, background);
    DrawDropTargetFrame(renderer);

    textBlock->SetColour(ResolveColorToken(selected ? selectedTextColor : textColor));
    const float x0 = fFrame.left + indent;
    if (secondTextBlock == nullptr)
    {
        const PPoint at(x0, fFrame.top + textY);
        PFormattedText* shown = ShownText();
        shown->SetColour(textBlock->Colour());
        shown->Draw(renderer, &at);
    }
    else
    {
        secondTextBlock->SetColour(ResolveColorToken(selected ? selectedSecondTextColor : secondTextColor));
        PPoint first(x0, fFrame.top + textY);
        PPoint second(x0, fFrame.top + secondTextY);
        if (secondTextX < 0)
            first.x = x0 + std::fabs(secondTextX);
        else if (secondTextX > 0)
            second.x = x0 + secondTextX;
        textBlock->Draw(renderer, &first);
        secondTextBlock->Draw(renderer, &second);
    }
    if (rightTextBlock != nullptr)
    {
        // Right-aligned with a small margin; a long name simply runs under it, as the row clips both.
        rightTextBlock->SetColour(rightTextColor);
        const PPoint at(row.right - static_cast<float>(rightTextBlock->GetWidth()) - 4, fFrame.top + textY);
        rightTextBlock->Draw(renderer, &at);
    }
    DrawRowDecorations(renderer, &row);
    renderer->SetClip(saved);
}

void UIStringItem::WrapToRoom()
{
    fGroupKind = ui_group_kind::kWrappingListRow;
}

void UIStringItem::CalculateGroupLimits()
{
    if (fGroupKind == ui_group_kind::kWrappingListRow)
        CalculateLimits();
    else
        UIListItem::CalculateGroupLimits();
}

bool UIStringItem::LayoutChildren(float width, float height)
{
    if (fGroupKind != ui_group_kind::kWrappingListRow) return UIListItem::LayoutChildren(width, height);
    MakeTexts();
    if (secondTextBlock != nullptr) return false;
    const int16_t before = textBlock->WrapWidth();
    textBlock->SetWrapWidth(0);
    const float whole = static_cast<float>(textBlock->GetWidth());
    const float room = std::floor(TextRoom());
    int16_t wrap = 0;
    if (room >= 1 && whole > room)
    {
        // Wrapped at one pixel every word has a line of its own: the widest line is the longest word.
        textBlock->SetWrapWidth(1);
        const float longest = static_cast<float>(textBlock->GetWidth());
        wrap = static_cast<int16_t>(std::clamp(std::max(room, longest), 1.0f, 32767.0f));
    }
    textBlock->SetWrapWidth(wrap);
    if (wrap == before) return false;
    CalculateLimits();
    if (fPreferredHeight == fFrame.Height()) return false;
    UIElement::ResizeTo(this, fFrame.Width(), fPreferredHeight, false);
    return true;
}

float UIStringItem::TextRoom()
{
    MakeTexts();
    const PRect listFrame = list != nullptr ? list->GetFrame() : fFrame;
    float right = listFrame.right;
    // The right text keeps its margin of 4 and a gap as wide again before it.
    if (rightTextBlock != nullptr) right -= static_cast<float>(rightTextBlock->GetWidth()) + 8;
    return right - (fFrame.left + TextRowIndent(*this));
}

PFormattedText* UIStringItem::ShownText()
{
    MakeTexts();
    if (!shortenToRoom || secondTextBlock != nullptr) return textBlock.get();
    const int32_t room = static_cast<int32_t>(std::floor(TextRoom()));
    if (room < 1 || textBlock->GetWidth() <= room) return textBlock.get();
    if (fShortText == nullptr || fShortRoom != room || !(fShortSource == textBlock->Text()) ||
        fShortText->Font() != textBlock->Font())
    {
        // A marked-up text keeps its tags up to the cut, so the row looks as before up to its dots.
        fShortText =
            std::make_unique<PFormattedText>(textBlock->Text(), textBlock->Font(), textBlock->Colour());
        fShortText->Truncate(room, false);
        fShortSource = textBlock->Text();
        fShortRoom = room;
    }
    return fShortText.get();
}

void UIStringItem::UpdateHelpText(PPoint)
{
    MakeTexts();
    TextRowUpdateHelp(*this, textBlock.get(), TextRowIndent(*this));
}

// --- UIStringCheckBoxItem ---

UIStringCheckBoxItem::UIStringCheckBoxItem(const char* text, UIElement* checkElement_)
    : UIListItem(nullptr, nullptr),
      textBlock(std::make_unique<PFormattedText>(text != nullptr ? text : "", nullptr, 0xFF000000)),
      checkElement(checkElement_)
{
    AddFlags(UI_WILL_DRAW | UI_ADJUST_MINIMUM_WIDTH | UI_ADJUST_MINIMUM_HEIGHT);
    if (checkElement != nullptr && checkElement->Parent() == nullptr)
    {
        AddChild(checkElement);
        checkElement->CalculateLimits();
        const float w = checkElement->PreferredWidth(), h = checkElement->PreferredHeight();
        const PRect frame = checkElement->GetFrame();
        if (w != frame.Width() || h != frame.Height())
            UIElement::ResizeTo(checkElement, w >= 0 ? std::floor(w + 0.5f) : frame.Width(),
                                h >= 0 ? std::floor(h + 0.5f) : frame.Height(), false);
    }
}

UIStringCheckBoxItem::~UIStringCheckBoxItem() = default;

void UIStringCheckBoxItem::CalculateLimits()
{
    int32_t w = 0, h = 0;
    textBlock->GetSize(&w, &h);
    const float s = TextRowFontSum(textBlock.get());
    float pad = 0;
    const float lineHeight = PFontManager::Get()->GetLineHeight(&pad, nullptr);
    float height = std::floor(0.4f * s) + static_cast<float>(h) + 1;
    height = std::max(height, lineHeight);
    textY = pad;
    const float width = list != nullptr ? TextRowListWidth(*this) : static_cast<float>(w);
    fPreferredWidth = width;
    fPreferredHeight = height;
    TextRowApplyLimits(fFlags, &fMinWidth, &fMaxWidth, &fMinHeight, &fMaxHeight, width, height);
    ApplyLimitsAndRules();
}

void UIStringCheckBoxItem::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    const PRect saved = renderer->Clip();
    if (!TextRowClip(*this, fFrame, renderer, false)) return;
    const float indent = TextRowIndent(*this);
    const PRect listFrame = list != nullptr ? list->GetFrame() : fFrame;
    if (checkElement != nullptr)
        UIElement::MoveTo(checkElement, PPoint(listFrame.left + indent, fFrame.top), false);
    if (sideElement != nullptr)
        UIElement::MoveTo(sideElement, PPoint(listFrame.left + indent + CheckSlot(), fFrame.top), false);
    PRect row = TextRowRect(*this, fFrame);
    const uint32_t background = ResolveColorToken(selected ? selectedRowColor : rowColor);
    if (background != 0) renderer->FillRect(row & renderer->Clip(), pixel_mode::Copy, background);
    textBlock->SetColour(ResolveColorToken(selected ? selectedTextColor : textColor));
    const PPoint at(TextLeft(), fFrame.top + textY);
    textBlock->Draw(renderer, &at);
    DrawRowDecorations(renderer, &row);
    renderer->SetClip(saved);
}

float UIStringCheckBoxItem::CheckSlot() const
{
    return checkElement != nullptr ? PFontManager::Get()->GetLineHeight(nullptr, nullptr) : 0;
}

float UIStringCheckBoxItem::SideWidth() const
{
    return sideElement != nullptr ? std::max(sideElement->PreferredWidth(), 0.0f) : 0;
}

float UIStringCheckBoxItem::TextLeft() const
{
    return fFrame.left + TextRowIndent(*this) + CheckSlot() + SideWidth();
}

float UIStringCheckBoxItem::TextRoom() const
{
    const PRect listFrame = list != nullptr ? list->GetFrame() : fFrame;
    return listFrame.right - TextLeft();
}

// --- UIStringAndElementItem ---

UIStringAndElementItem::UIStringAndElementItem(const char* text)
    : UIListItem(nullptr, nullptr),
      textBlock(std::make_unique<PFormattedText>(text != nullptr ? text : "", nullptr, 0xF90000))
{
    AddFlags(kTextRowFlags);
}

UIStringAndElementItem::~UIStringAndElementItem() = default;

void UIStringAndElementItem::SetFont(PFont* font)
{
    textBlock->SetFont(font);
    if (fFlags & (UI_ALLOW_H_RESIZE | UI_ALLOW_V_RESIZE))
    {
        CalculateLimits();
        int32_t w = 0, h = 0;
        textBlock->GetSize(&w, &h);
        UIElement::ResizeTo(this, (fFlags & UI_ALLOW_H_RESIZE) ? static_cast<float>(w) : fFrame.Width(),
                            (fFlags & UI_ALLOW_V_RESIZE) ? static_cast<float>(h) : fFrame.Height(), true);
        TextRowRelayoutList(list);
    }
    if (fWindow != nullptr) Invalidate(false);
}

void UIStringAndElementItem::CalculateLimits()
{
    int32_t w = 0, h = 0;
    textBlock->GetSize(&w, &h);
    const float s = TextRowFontSum(textBlock.get());
    const float d = std::floor(0.4f * s), e = std::floor(0.2f * s);
    const float indent = TextRowIndent(*this);
    textY = e + 1;
    float height = d + static_cast<float>(h) + 1;
    if (element != nullptr)
    {
        element->CalculateLimits();
        UIElement::ResizeTo(element, element->PreferredWidth(), element->PreferredHeight(), false);
        elementY = d + static_cast<float>(h) + 1;
        height = d + static_cast<float>(h) + element->GetFrame().Height() + 1;
        UIElement::MoveTo(element, PPoint(fFrame.left + indent, fFrame.top + elementY), true);
    }
    float width = TextRowListWidth(*this);
    if (list == nullptr)
        width = std::max(static_cast<float>(w), element != nullptr ? element->PreferredWidth() : 0.0f);
    TextRowFitAccessory(*this, indent, &width, &height);
    fPreferredWidth = width;
    fPreferredHeight = height;
    TextRowApplyLimits(fFlags, &fMinWidth, &fMaxWidth, &fMinHeight, &fMaxHeight, width, height);
    ApplyLimitsAndRules();
}

void UIStringAndElementItem::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    const PRect saved = renderer->Clip();
    if (!TextRowClip(*this, fFrame, renderer, true)) return;
    const float indent = TextRowIndent(*this);
    const PRect listFrame = list != nullptr ? list->GetFrame() : fFrame;
    if (accessory != nullptr)
    {
        TextRowSizeAccessory(accessory);
        UIElement::MoveTo(accessory,
                          PPoint(listFrame.left + indent + accessoryOffsetX, fFrame.top + accessoryOffsetY),
                          false);
    }
    PRect row = TextRowRect(*this, fFrame);
    uint32_t background = ResolveColorToken(selected ? selectedRowColor : rowColor);
    if (!selected && striped) background = TextRowStriped(background);
    renderer->FillRect(row & renderer->Clip(), pixel_mode::Copy, background);
    DrawDropTargetFrame(renderer);
    textBlock->SetColour(ResolveColorToken(selected ? selectedTextColor : textColor));
    const PPoint at(fFrame.left + indent, fFrame.top + textY);
    textBlock->Draw(renderer, &at);
    DrawRowDecorations(renderer, &row);
    renderer->SetClip(saved);
}

void UIStringAndElementItem::UpdateHelpText(PPoint)
{
    TextRowUpdateHelp(*this, textBlock.get(), TextRowIndent(*this));
}
