#include "ui/toolkit/UILabelGroup.h"

#include "ui/toolkit/ColorBlending.h"

#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/UIMarkupServices.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kLabelGroupFlags =
    UI_WILL_DRAW | UI_ALLOW_H_RESIZE | UI_ALLOW_V_RESIZE | UI_ADJUST_MINIMUM_WIDTH | UI_ADJUST_MINIMUM_HEIGHT;
} // namespace

UILabelGroup::UILabelGroup(const char* caption, float width, UIElement* content)
    : UIElement(PRect(0, 0, 1, 1), nullptr, kLabelGroupFlags, 1, 64000, 1, 1024, 0, 0),
      fCaption(std::make_unique<PFormattedText>(caption, nullptr, 0xFF0000)), fRequestedWidth(width),
      fCaptionWidth(width)
{
    fGroupKind = ui_group_kind::kLabelGroup;
    if (content != nullptr) AddChild(content, -1);
}

UILabelGroup::UILabelGroup(const char* caption, UIElement* content, float width)
    : UILabelGroup(caption, width, content)
{
}

UILabelGroup::UILabelGroup(const PString& caption, uint32_t token)
    : UIElement(PRect(0, 0, 1, 1), nullptr, kLabelGroupFlags, 1, 64000, 1, 1024, 0, 0), fCaptionToken(token),
      fCaption(std::make_unique<PFormattedText>(caption, nullptr, token)), fRequestedWidth(-1),
      fCaptionWidth(-1)
{
    fGroupKind = ui_group_kind::kLabelGroup;
}

UILabelGroup::~UILabelGroup() = default;

void UILabelGroup::MeasureCaption(bool lineHeight, float* width, float* height)
{
    int32_t w = 0;
    int32_t h = 0;
    fCaption->GetSize(&w, &h);
    fTextWidth = static_cast<float>(w);
    fTextHeight = static_cast<float>(h);
    if (lineHeight && !(fLabelFlags & kOwnTextHeight)) fTextHeight = PFontManager::Get()->GetLineHeight();
    if (width != nullptr) *width = fTextWidth;
    if (height != nullptr) *height = fTextHeight;
}

float UILabelGroup::LeastWidth(float textWidth, float contentWidth) const
{
    if (fLabelFlags & kDropCaption) return contentWidth;
    if (fLabelFlags & kCaptionAbove) return std::max(textWidth, contentWidth);
    return fCaptionColumn + contentWidth;
}

void UILabelGroup::CalculateGroupLimits()
{
    const bool stale = fPreferredWidth < 0;
    float tw, th;
    MeasureCaption(true, &tw, &th);
    UIElement* c = ChildAt(0);
    if (c != nullptr) c->CalculateGroupLimits();
    const float cMinW = c ? c->MinWidth() : 0, cMaxW = c ? c->MaxWidth() : 0,
                cPrefW = c ? c->PreferredWidth() : 0;
    const float cMinH = c ? c->MinHeight() : 0, cMaxH = c ? c->MaxHeight() : 0,
                cPrefH = c ? c->PreferredHeight() : 0;
    if (stale)
    {
        fCaptionShown = true;
        fCaptionAbove = false;
        fCaptionColumn = std::max(fCaptionWidth, tw + 8);
        fPreferredWidth = fCaptionColumn + cPrefW;
        fPreferredHeight = std::max(th, cPrefH);
        fMinHeight = std::max(th, cMinH);
        fMaxHeight = std::max(th, cMaxH);
        fMinWidth = LeastWidth(tw, cMinW);
    }
    else if (c == nullptr)
    {
        fMinWidth = fMaxWidth = fPreferredWidth = tw;
        fMinHeight = fMaxHeight = fPreferredHeight = th;
    }
    else if (fCaptionShown && !fCaptionAbove)
    {
        // A caption that may go or move above asks for no more room than that leaves: a group laid out
        // beside its caption once can still be given less room later.
        fMinWidth = LeastWidth(tw, cMinW);
        fMaxWidth = fCaptionColumn + cMaxW;
        fPreferredWidth = fCaptionColumn + cPrefW;
        fMinHeight = std::max(th, cMinH);
        fMaxHeight = std::max(th, cMaxH);
        fPreferredHeight = std::max(th, cPrefH);
    }
    else if (fCaptionShown)
    {
        fMinWidth = std::max(tw, cMinW);
        fMaxWidth = std::max(tw, cMaxW);
        fPreferredWidth = std::max(tw, cPrefW);
        fMinHeight = th + cMinH;
        fMaxHeight = th + cMaxH;
        fPreferredHeight = th + cPrefH;
    }
    else
    {
        fMinWidth = cMinW;
        fMaxWidth = cMaxW;
        fPreferredWidth = cPrefW;
        fMinHeight = cMinH;
        fMaxHeight = cMaxH;
        fPreferredHeight = cPrefH;
    }
    ApplyLimitsAndRules();
}

bool UILabelGroup::LayoutChildren(float width, float height)
{
    UIElement* c = ChildAt(0);
    if (c == nullptr) return false;
    const bool wasShown = fCaptionShown;
    const bool wasAbove = fCaptionAbove;
    const float need = std::max(fCaptionWidth, fTextWidth + 8);
    const float th = fTextHeight;
    bool beside = true;
    if (fLabelFlags == 0)
    {
        fCaptionColumn = need;
    }
    else
    {
        const float a = width - c->MinWidth();
        if (a >= need || !(fLabelFlags & kShrinkCaption))
        {
            fCaptionShown = true;
            fCaptionAbove = false;
            fCaptionColumn = need;
        }
        else if (a >= fTextWidth)
        {
            fCaptionShown = true;
            fCaptionAbove = false;
            fCaptionColumn = a;
        }
        else if (fLabelFlags & kDropCaption)
        {
            beside = false;
            fCaptionShown = false;
            fCaptionAbove = false;
            fCaptionColumn = 0;
            fMinHeight = c->MinHeight();
            fMaxHeight = c->MaxHeight();
        }
        else if (fLabelFlags & kCaptionAbove)
        {
            beside = false;
            fCaptionShown = true;
            fCaptionAbove = true;
            fCaptionColumn = 0;
            fMaxHeight = th + c->MaxHeight();
            fMinHeight = th + c->MinHeight();
            height -= th;
        }
        else
        {
            fCaptionShown = true;
            fCaptionAbove = false;
            fCaptionColumn = fTextWidth + 8;
        }
    }
    if (beside)
    {
        fMaxHeight = std::max(th, c->MaxHeight());
        fMinHeight = std::max(th, c->MinHeight());
    }
    MoveTo(c, PPoint(fFrame.left + fCaptionColumn, fFrame.top + (fCaptionAbove ? th : 0)), true);
    const float cw = std::min(std::max(width - fCaptionColumn, c->MinWidth()), c->MaxWidth());
    const float ch = std::min(std::max(height, c->MinHeight()), c->MaxHeight());
    ResizeTo(c, cw, ch, false);
    const bool r = c->LayoutChildren(cw, ch);
    return r || wasShown != fCaptionShown || wasAbove != fCaptionAbove;
}

void UILabelGroup::Draw(PDrawSurface* renderer)
{
    if (!fCaptionShown) return;
    const ui_data_position* record = DataPosition();
    const float dx = record != nullptr ? std::floor(record->scroll.x + 0.499f) : 0;
    const float dy = record != nullptr ? std::floor(record->scroll.y + 0.499f) : 0;
    PPoint point(fFrame.left - dx, fFrame.top - dy);
    if (!(fLabelFlags & kOwnTextHeight))
    {
        float offset = 0;
        PFontManager::Get()->GetLineHeight(&offset);
        point.y += offset;
    }
    // Without a colour manager (or an entry for the token) the caption is black.
    uint32_t colour = ResolveThemeColor(fCaptionToken);
    if (colour == fCaptionToken && fCaptionToken >= 0x100 && fCaptionToken <= 0xFFFFFF) colour = 0xFF000000;
    if (!fEnabled && fWindow != nullptr)
        colour = BlendColorsSetAlpha(colour, fWindow->fDisabledColor, fWindow->fDisabledStrength);
    fCaption->SetColour(colour);
    fCaption->Draw(renderer, &point);
}

void UIElement::AlignLabelGroups()
{
    float widest = 0;
    bool anyAligned = false;
    for (int i = 0; i < CountChildren(); ++i)
    {
        auto* group = dynamic_cast<UILabelGroup*>(ChildAt(i));
        if (group == nullptr || ChildAt(i)->GroupKind() != ui_group_kind::kLabelGroup) continue;
        float tw = 0;
        group->MeasureCaption(false, &tw, nullptr);
        const float column = std::max(tw + 8, group->RequestedCaptionWidth());
        widest = std::max(widest, column);
        if (group->RequestedCaptionWidth() == UILabelGroup::kAlignWidth) anyAligned = true;
    }
    if (!anyAligned) return;
    for (int i = 0; i < CountChildren(); ++i)
    {
        auto* group = dynamic_cast<UILabelGroup*>(ChildAt(i));
        if (group != nullptr && group->RequestedCaptionWidth() == UILabelGroup::kAlignWidth)
            group->SetCaptionWidth(widest);
    }
}

UIElement* UIElement::AddLabeledChild(const char* caption, UIElement* element, int width)
{
    auto* group = new UILabelGroup(caption, element, static_cast<float>(width));
    if (AddChild(group, -1) == nullptr)
    {
        delete group;
        return nullptr;
    }
    return this;
}
