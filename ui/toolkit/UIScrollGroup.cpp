#include "ui/toolkit/UIScrollGroup.h"

#include "framework/PDrawSurface.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIScrollbar.h"

#include <algorithm>

namespace
{
constexpr uint32_t kScrollBorderToken = 0xF00D28;
} // namespace

UIScrollGroup::UIScrollGroup(int32_t flags, const char* name, int32_t hMode_, int32_t vMode_,
                             UIElement* content_)
    : UIElement(PRect(0, 0, 1, 1), name, UI_WILL_DRAW | UI_RESTRICT_CHILDREN_CLIPPING_RECT, 1, 64000, 1,
                64000, 0, 0),
      hMode(hMode_), vMode(vMode_), groupFlags(flags), content(content_)
{
    fGroupKind = ui_group_kind::kScrollGroup;
    // The first of these bits that is set decides the sides of the one border.
    struct sides
    {
        int32_t bit;
        bool left, top, right, bottom;
    };
    const sides kSides[] = {{UISG_BORDER_NO_RIGHT, true, true, false, true},
                            {UISG_BORDER_NO_BOTTOM, true, true, true, false},
                            {UISG_BORDER_TOP_LEFT, true, true, false, false},
                            {UISG_BORDER_BOTTOM, false, false, false, true},
                            {UISG_BORDER_ALL, true, true, true, true}};
    for (const sides& s : kSides)
    {
        if (!(flags & s.bit)) continue;
        border = new UIBorder(s.left ? kScrollBorderToken : 0, s.top ? kScrollBorderToken : 0,
                              s.right ? kScrollBorderToken : 0, s.bottom ? kScrollBorderToken : 0);
        // The hit search goes on past the border to the bars and the content.
        border->AddFlags(UI_SCROLLGROUP_BORDER_SPECIAL_HANDLING);
        AddChild(border);
        break;
    }
    hbar = new UIScrollbar(fFrame, "hscrollbar", 0, content);
    AddChild(hbar);
    vbar = new UIScrollbar(fFrame, "vscrollbar", 1, content);
    AddChild(vbar);
    if (content != nullptr) AddChild(content);
    if (hMode == 0) hbar->Hide();
    if (vMode == 0) vbar->Hide();
    if (flags & UISG_CONTENT_MODE)
    {
        hbar->contentMode = vbar->contentMode = true;
        if (content != nullptr) content->AddFlags(UI_DATAPOSITION_CONTENT_MODE);
    }
    if (flags & UISG_FILL_OR_SCROLL)
    {
        // The bars come and go with the viewport's size; scrolling moves the content as in content mode.
        hMode = vMode = 0;
        hbar->contentMode = vbar->contentMode = true;
        if (content != nullptr) content->AddFlags(UI_DATAPOSITION_CONTENT_MODE);
    }
    if (content != nullptr)
    {
        ui_data_position* record = content->MakeDataPosition();
        const bool both = (flags & UISG_FILL_OR_SCROLL) != 0;
        const bool horizontal = hMode != 0 || (flags & (UISG_FILL_OR_SCROLL | UISG_HORIZONTAL_AS_NEEDED));
        record->horizontalBar = horizontal ? hbar : nullptr;
        record->verticalBar = vMode != 0 || both ? vbar : nullptr;
    }
}

void UIScrollGroup::SetFlags(int32_t flags)
{
    groupFlags = flags;
    if (flags & UISG_CONTENT_MODE)
    {
        hbar->contentMode = vbar->contentMode = true;
        if (content != nullptr) content->AddFlags(UI_DATAPOSITION_CONTENT_MODE);
    }
}

UIScrollbar* UIScrollGroup::GetScrollbar(bool vertical) const
{
    return vertical ? vbar : hbar;
}

float UIScrollGroup::V() const
{
    return vbar->GetThickness();
}

float UIScrollGroup::H() const
{
    return hbar->GetThickness();
}

PRect UIScrollGroup::GetContentRect() const
{
    PRect r = fFrame;
    if (border != nullptr)
    {
        const float w = float(border->lineWidth);
        r = {r.left + w, r.top + w, r.right - w, r.bottom - w};
    }
    if (hMode == 1) r.top += H();
    if (hMode == 2) r.bottom -= H();
    if (vMode == 1) r.left += V();
    if (vMode == 2) r.right -= V();
    return r;
}

void UIScrollGroup::SetExtraElements(UIElement* a, UIElement* b, UIElement* c)
{
    extras[0] = a;
    extras[1] = b;
    extras[2] = c;
    for (UIElement* e : extras)
        if (e != nullptr) AddChild(e);
}

PPoint UIScrollGroup::ContentScroll() const
{
    const ui_data_position* record = content != nullptr ? content->DataPosition() : nullptr;
    return record != nullptr ? record->scroll : PPoint(0, 0);
}

bool UIScrollGroup::SizeContent(UIElement* element, float width, float height)
{
    ResizeTo(element, width, height, false);
    return element->GroupKind() != 0 && element->LayoutChildren(width, height);
}

float UIScrollGroup::FollowedWidth(float viewWidth) const
{
    if (!(groupFlags & UISG_HORIZONTAL_AS_NEEDED) || content == nullptr) return viewWidth;
    return std::max(viewWidth, content->MinWidth());
}

bool UIScrollGroup::LayoutChildren(float width, float height)
{
    if (fGroupKind != ui_group_kind::kScrollGroup) return false;
    const bool changed = PlaceChildren({fFrame.left, fFrame.top, fFrame.left + width, fFrame.top + height});
    // Moved up or down since the limits were measured (the tab bar above took another row): the screen's
    // room below the top is another, and so may be the smallest height.
    const bool moved = (groupFlags & UISG_CONTENT_MINIMUM) && fFrame.top != fMinimumTop &&
                       (fHeldByScreen || content->MinHeight() > ScreenRoomBelowTop());
    return changed || moved;
}

float UIScrollGroup::ScreenRoomBelowTop() const
{
    if (fWindow == nullptr) return 64000;
    return fWindow->RoomHeight() - fFrame.top;
}

bool UIScrollGroup::PlaceChildren(const PRect& rect)
{
    bool taken = false;
    const bool locked = TakeWindowLock(&taken);
    float a = rect.left, b = rect.top, c = rect.right, d = rect.bottom;
    if (border != nullptr)
    {
        MoveTo(border, {a, b}, false);
        ResizeTo(border, c - a, d - b, false);
        const float w = float(border->lineWidth);
        a += w, b += w, c -= w, d -= w;
    }
    if (groupFlags & UISG_FILL_OR_SCROLL)
    {
        const bool changed = PlaceFillOrScroll(a, b, c, d);
        if (locked) ReleaseWindowLock(taken);
        return changed;
    }
    const float W = c - a, H_ = d - b;
    const float v = V(), h = H();
    const bool contentMode = (groupFlags & UISG_CONTENT_MODE) != 0;
    const bool withResizer = (groupFlags & UISG_WINDOW_RESIZER) != 0;

    if (contentMode && content != nullptr)
    {
        float u = a, m = b, r = c, o = d;
        if (hMode == 1) m += h;
        if (hMode == 2) o -= h;
        if (vMode == 1) u += v;
        if (vMode == 2) r -= v;
        if (groupFlags & UISG_CONTENT_WIDTH_FOLLOWS)
        {
            const float width = FollowedWidth(r - u);
            ResizeTo(content, width, content->GetFrame().Height(), false);
            if (content->GroupKind() != 0) content->RecalculateLayout(width, content->GetFrame().Height());
        }
        if (groupFlags & UISG_CONTENT_HEIGHT_FILLS)
            ResizeTo(content, content->GetFrame().Width(), o - m, false);
        else if (groupFlags & UISG_CONTENT_HEIGHT_AT_LEAST)
            ResizeTo(content, content->GetFrame().Width(), std::max(o - m, content->MinHeight()), false);
        else
        {
            // With the bar as needed the width just followed stays: the bar is placed for it.
            const bool followed =
                (groupFlags & UISG_CONTENT_WIDTH_FOLLOWS) && (groupFlags & UISG_HORIZONTAL_AS_NEEDED);
            const float width = followed ? content->GetFrame().Width() : content->PreferredWidth();
            content->LayoutChildren(width, content->PreferredHeight());
            ResizeTo(content, width, content->PreferredHeight(), true);
        }
        content->SetContentDataRect({u, m, r, o});
    }

    const PPoint scroll = ContentScroll();
    auto placeContent = [&](float x, float y) { MoveTo(content, {x, y}, false); };
    if (content != nullptr)
    {
        if (hMode == 0 && vMode == 0)
        {
            placeContent(a, b);
            SizeContent(content, W, H_);
        }
        else if (hMode == 0 && vMode == 1)
        {
            MoveTo(vbar, {a, b}, false);
            ResizeTo(vbar, v, H_, false);
            placeContent(a + v, b);
            SizeContent(content, W - v, H_);
        }
        else if (hMode == 0 && vMode == 2)
        {
            MoveTo(vbar, {c - v, b}, false);
            ResizeTo(vbar, v, H_ - (withResizer ? v : 0), false);
            if (contentMode)
            {
                placeContent(a - scroll.x, b - scroll.y);
                if (groupFlags & UISG_CONTENT_WIDTH_FOLLOWS)
                {
                    const float width = FollowedWidth(W - v);
                    ResizeTo(content, width, content->GetFrame().Height(), false);
                    if (content->GroupKind() != 0)
                        content->LayoutChildren(width, content->GetFrame().Height());
                }
                else
                {
                    content->LayoutChildren(content->PreferredWidth(), content->PreferredHeight());
                    ResizeTo(content, content->PreferredWidth(), content->PreferredHeight(), true);
                }
            }
            else
            {
                placeContent(a, b);
                SizeContent(content, W - v, H_);
            }
        }
        else if (hMode == 1 && vMode == 0)
        {
            MoveTo(hbar, {a, b}, false);
            ResizeTo(hbar, W, h, false);
            placeContent(a, b + h);
            SizeContent(content, W, H_ - h);
        }
        else if (hMode == 2 && vMode == 0)
        {
            MoveTo(hbar, {a + extraWidth, d - h}, false);
            ResizeTo(hbar, W - (withResizer ? h : 0) - extraWidth, h, false);
            placeContent(a, b);
            SizeContent(content, W, H_ - h);
        }
        else
        {
            const float k = withResizer ? std::max(v, h) : h;
            const float k2 = withResizer ? std::max(v, h) : v;
            PPoint hAt, vAt, cAt;
            if (hMode == 1 && vMode == 1)
                hAt = {a + v, b}, vAt = {a, b + h}, cAt = {a + v, b + h};
            else if (hMode == 1)
                hAt = {a, b}, vAt = {c - v, b + h}, cAt = {a, b + h};
            else if (vMode == 1)
                hAt = {a + v, d - h}, vAt = {a, b}, cAt = {a + v, b};
            else
            {
                hAt = {a + extraWidth, d - h}, vAt = {c - v, b};
                cAt = contentMode ? PPoint(a - scroll.x, b - scroll.y) : PPoint(a, b);
            }
            MoveTo(hbar, hAt, false);
            ResizeTo(hbar, W - k2 - extraWidth, h, false);
            MoveTo(vbar, vAt, false);
            ResizeTo(vbar, v, H_ - k, false);
            placeContent(cAt.x, cAt.y);
            if (!contentMode) SizeContent(content, W - v, H_ - h);
        }
    }
    if (hMode == 2 && (vMode == 0 || vMode == 2))
    {
        // Each extra as wide as it asks to be (square without a width of its own), as high as the bar.
        for (UIElement* e : extras)
            if (e != nullptr) ResizeTo(e, e->MinWidth() >= 1 ? e->MinWidth() : h, h, true);
        if (extras[0] != nullptr)
        {
            MoveTo(extras[0], {a, d - h}, true);
            if (extras[1] != nullptr)
            {
                const float w0 = extras[0]->GetFrame().Width();
                MoveTo(extras[1], {a + w0 + 2, d - h}, true);
                if (extras[2] != nullptr)
                    MoveTo(extras[2], {a + w0 + 4 + extras[1]->GetFrame().Width(), d - h}, true);
            }
        }
    }
    // The bar along the bottom comes and goes with the content's width: its data (rows that cannot be
    // squeezed) wider than the viewport scrolls sideways rather than being cut at the viewport's edge.
    // In content mode it comes with a content whose smallest width passes the viewport's.
    bool barChanged = false;
    if ((groupFlags & UISG_HORIZONTAL_AS_NEEDED) && content != nullptr && !fPlacingAgain &&
        (!contentMode || (groupFlags & UISG_CONTENT_WIDTH_FOLLOWS)))
    {
        const ui_data_position* record = content->DataPosition();
        const float viewWidth = W - (vMode != 0 ? v : 0);
        const bool need =
            contentMode ? content->MinWidth() > viewWidth + 0.5f
                        : record != nullptr && record->dataRect.Width() > content->GetFrame().Width() + 0.5f;
        if (need != (hMode != 0))
        {
            hMode = need ? 2 : 0;
            if (need)
                hbar->Show();
            else
                hbar->Hide();
            if (contentMode)
            {
                // The group grows (or shrinks back) by the bar: the layout above runs again with it.
                const float room = need ? h : 0;
                fMinHeight += room - fBarRoom;
                fMaxHeight += room - fBarRoom;
                fPreferredHeight += room - fBarRoom;
                fBarRoom = room;
                barChanged = true;
            }
            fPlacingAgain = true;
            PlaceChildren(rect);
            fPlacingAgain = false;
        }
    }
    if (locked) ReleaseWindowLock(taken);
    return barChanged;
}

bool UIScrollGroup::PlaceFillOrScroll(float left, float top, float right, float bottom)
{
    if (content == nullptr) return false;
    const float W = right - left, H_ = bottom - top;
    const float v = V(), h = H();
    const float minW = content->MinWidth(), minH = content->MinHeight();
    // One bar takes room from the other direction, which may then need its bar too.
    bool needH = minW > W;
    const bool needV = minH > H_ - (needH ? h : 0);
    if (needV && !needH) needH = minW > W - v;
    const auto showBar = [](UIScrollbar* bar, int32_t& mode, bool need)
    {
        if (need && mode == 0)
            bar->Show();
        else if (!need && mode != 0)
            bar->Hide();
        mode = need ? 2 : 0;
    };
    showBar(hbar, hMode, needH);
    showBar(vbar, vMode, needV);
    const float viewW = W - (needV ? v : 0), viewH = H_ - (needH ? h : 0);
    const float width = std::max(minW, std::min(viewW, content->MaxWidth()));
    const float height = std::max(minH, std::min(viewH, content->MaxHeight()));
    content->SetContentDataRect({left, top, left + viewW, top + viewH});
    PPoint scroll = ContentScroll();
    scroll.x = std::clamp(scroll.x, 0.0f, width - viewW);
    scroll.y = std::clamp(scroll.y, 0.0f, height - viewH);
    content->SetContentScroll(scroll, false);
    MoveTo(content, {left - scroll.x, top - scroll.y}, false);
    bool changed = SizeContent(content, width, height);
    if ((groupFlags & UISG_CONTENT_SIZE_IN_ROOM) && PPoint(width, height) != fMeasuredAt)
    {
        // Laid out at a new size the content may ask for more than it did (tabs that flowed into another
        // row, a page whose rows broke into more lines), which its own layout need not report: measured
        // again, a change has the layout above run once more, with bars for the new size. A scroll alone
        // changes nothing.
        fMeasuredAt = PPoint(width, height);
        content->CalculateGroupLimits();
        changed = changed || content->MinWidth() != minW || content->MinHeight() != minH;
    }
    if (needH)
    {
        MoveTo(hbar, {left, bottom - h}, false);
        ResizeTo(hbar, viewW, h, false);
    }
    if (needV)
    {
        MoveTo(vbar, {right - v, top}, false);
        ResizeTo(vbar, v, viewH, false);
    }
    lastContentScroll = scroll;
    return changed;
}

void UIScrollGroup::CalculateGroupLimits()
{
    if (content == nullptr) return;
    if (content->GroupKind() != 0)
        content->CalculateGroupLimits();
    else
    {
        if (content->CountChildren() > 0) content->GatherChildLimits(true);
        if (fPreferredWidth < 0)
            content->CalculateLimits();
        else
            content->SetPreferredSize(content->GetFrame().Width(), content->GetFrame().Height());
    }
    const float minW = std::max(content->MinWidth(), content->HardMinWidth());
    const float maxW = std::min(content->MaxWidth(), content->HardMaxWidth());
    const float minH = std::max(content->MinHeight(), content->HardMinHeight());
    const float maxH = std::min(content->MaxHeight(), content->HardMaxHeight());
    content->SetLimits(minW, maxW, minH, maxH);
    content->SetPreferredSize(std::clamp(content->PreferredWidth(), minW, std::max(minW, maxW)),
                              std::clamp(content->PreferredHeight(), minH, std::max(minH, maxH)));
    if (groupFlags & UISG_FILL_OR_SCROLL)
    {
        fMinWidth = fMinHeight = 1;
        if (groupFlags & UISG_CONTENT_MINIMUM)
        {
            const float room = ScreenRoomBelowTop();
            fMinWidth = std::max(1.0f, minW);
            fMinHeight = std::max(1.0f, std::min(minH, room));
            fMinimumTop = fFrame.top;
            fHeldByScreen = minH > room;
        }
        fMaxWidth = std::max(1.0f, maxW);
        fMaxHeight = std::max(1.0f, maxH);
        fPreferredWidth = content->PreferredWidth();
        fPreferredHeight = content->PreferredHeight();
        if (groupFlags & UISG_CONTENT_SIZE_IN_ROOM)
        {
            const float roomWidth = std::max(1.0f, fRoom.x);
            const float roomHeight = std::max(1.0f, fRoom.y);
            // Content taller than the room scrolls upright: the group asks for the bar's width beside it,
            // so that the bar covers none of the content and brings no sideways scroll of its own.
            const float bar = minH > roomHeight ? V() : 0;
            fMinWidth = std::max(1.0f, std::min(minW + bar, roomWidth));
            fMinHeight = std::max(1.0f, std::min(minH, roomHeight));
            fPreferredWidth = std::min(fPreferredWidth + bar, roomWidth);
            fPreferredHeight = std::min(fPreferredHeight, roomHeight);
        }
    }
    else if (groupFlags & UISG_CONTENT_MODE)
    {
        fPreferredWidth = content->PreferredWidth();
        fPreferredHeight = content->PreferredHeight() + fBarRoom;
    }
    else
    {
        fMinWidth = minW, fMaxWidth = maxW, fMinHeight = minH, fMaxHeight = maxH;
        fPreferredWidth = content->PreferredWidth();
        fPreferredHeight = content->PreferredHeight();
        auto grow = [](float* a, float* b, float* c, float by)
        {
            *a += by;
            *b += by;
            *c += by;
        };
        if (vMode != 0) grow(&fMinWidth, &fMaxWidth, &fPreferredWidth, V());
        if (hMode != 0) grow(&fMinHeight, &fMaxHeight, &fPreferredHeight, H());
        if (border != nullptr)
        {
            const float twice = 2 * float(border->lineWidth);
            grow(&fMinWidth, &fMaxWidth, &fPreferredWidth, twice);
            grow(&fMinHeight, &fMaxHeight, &fPreferredHeight, twice);
        }
    }
    ApplyLimitsAndRules();
}

PRect UIScrollGroup::CornerRect() const
{
    const float v = V(), h = H();
    const PRect f = fFrame;
    if (hMode == 1 && vMode == 1) return {f.left, f.top, f.left + v, f.top + h};
    if (hMode == 1 && vMode == 2) return {f.right - v, f.top, f.right, f.top + h};
    if (hMode == 2 && vMode == 1) return {f.left, f.bottom - h, f.left + v, f.bottom};
    return {f.right - v - 2, f.bottom - h - 2, f.right, f.bottom};
}

void UIScrollGroup::Draw(PDrawSurface* renderer)
{
    if (renderer != nullptr)
    {
        const PRect clip = renderer->Clip();
        if (cornerColor != 0)
        {
            const uint32_t colour = ResolveColorToken(cornerColor);
            if (hMode != 0 && vMode != 0) renderer->FillRect(CornerRect() & clip, pixel_mode::Copy, colour);
            if (hMode != 0 && extraWidth > 0)
            {
                const float h = H();
                const PRect strip =
                    hMode == 1 ? PRect(fFrame.left, fFrame.top, fFrame.left + extraWidth, fFrame.top + h)
                               : PRect(fFrame.left, fFrame.bottom - h - 2, fFrame.left + extraWidth + 2,
                                       fFrame.bottom);
                if ((strip & clip).IsValid())
                {
                    renderer->FillRect(strip & clip, pixel_mode::Copy, colour);
                    for (UIElement* e : extras)
                        if (e != nullptr) e->Draw(renderer);
                }
            }
        }
    }
    if (fWindow != nullptr) fWindow->SetChildClip(content, GetContentRect());
    if (groupFlags & (UISG_CONTENT_MODE | UISG_FILL_OR_SCROLL))
    {
        const PPoint scroll = ContentScroll();
        if (scroll != lastContentScroll)
        {
            PlaceChildren(fFrame);
            lastContentScroll = scroll;
        }
    }
}

void UIScrollGroup::MouseWheel(PPoint point, float delta, int modifiers)
{
    if (modifiers & 0x1)
        hbar->MouseWheel(point, delta, modifiers);
    else
        vbar->MouseWheel(point, delta, modifiers);
}
