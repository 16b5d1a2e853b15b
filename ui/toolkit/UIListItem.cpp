#include "ui/toolkit/UIListItem.h"

#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIList.h"

#include <cmath>
#include <cstring>

namespace
{
// Ascent, descent and line gap of the default font, the gap at least 2.
void DefaultFontMetrics(int32_t* ascent, int32_t* descent, int32_t* gap)
{
    *ascent = *descent = *gap = 0;
    PFontManager* manager = PFontManager::Get();
    PFont* font = manager->GetSystemFont();
    if (font != nullptr)
    {
        manager->GetFontMetrics(font, ascent, descent, gap);
        font->Release();
    }
    if (*gap < 2) *gap = 2;
}

// The insertion line: light on a dark list background, black on a light one.
uint32_t InsertionLineColour()
{
    const uint32_t c = ResolveColorToken(0xF60000);
    const uint32_t luma = 76 * (c >> 16 & 0xFF) + 152 * (c >> 8 & 0xFF) + 28 * (c & 0xFF);
    return luma < 0x6000 ? 0xFFFFD800 : 0xFF000000;
}
} // namespace

UIListItem::UIListItem(UIList* list_, UIElement* content_)
    : UIElement(PRect(0, 0, 1, 1), "li", UI_REQUIRES_MOUSE_DOWN_EVENTS, 1, 64000, 1, 64000, 0, 0),
      content(content_), list(list_)
{
    const float fh = std::trunc(PFontManager::Get()->GetFontHeight());
    int32_t a, d, g;
    DefaultFontMetrics(&a, &d, &g);
    const float e = std::floor(0.4f * float(a + d + g));
    const float h = std::floor((e + float(a + d) + 1 - fh) * 0.5f);
    expanderBox[0] = 2;
    expanderBox[1] = h;
    expanderBox[2] = fh + 2;
    expanderBox[3] = fh + h;
}

UIListItem::~UIListItem()
{
    if (UIList::PressedRow() == this) UIList::SetPressedRow(nullptr);
    if (ownsText) delete[] text;
}

void UIListItem::Repaint()
{
    if (fWindow == nullptr) return;
    PRect area = list != nullptr ? fFrame & list->GetFrame() : fFrame;
    if (content != nullptr && list != nullptr) area = content->GetFrame() & list->GetFrame();
    if (!area.IsValid() || area.Width() <= 0 || area.Height() <= 0) return;
    fWindow->Invalidate(area, false);
}

void UIListItem::Activate()
{
    if (selected || !selectable || selectionMode == -1) return;
    selected = true;
    Repaint();
}

void UIListItem::Deactivate()
{
    if (!selected || !selectable || selectionMode == -1) return;
    selected = false;
    Repaint();
}

bool UIListItem::IsFilteredOut(const char* filter) const
{
    if (filter == nullptr || *filter == '\0') return false;
    const int n = int(std::strlen(filter));
    const int length = searchText.Length();
    for (int start = 0; start + n <= length; ++start)
        if (CompareNoCaseN(searchText.String() + start, filter, n) == 0) return false;
    return true;
}

void UIListItem::MouseWheel(PPoint where, float delta, int modifiers)
{
    if (list != nullptr) list->MouseWheel(where, delta, modifiers);
}

void UIListItem::Trackpad(PPoint where, float dx, float dy, int modifiers)
{
    if (list != nullptr) list->Trackpad(where, dx, dy, modifiers);
}

void UIListItem::DrawRowDecorations(PDrawSurface* renderer, PRect* rowRect)
{
    if (renderer == nullptr || rowRect == nullptr || list == nullptr) return;
    if (childCount > 0 || expandable)
    {
        const float x = float(level) * list->indent + rowRect->left;
        rowRect->left = x;
        PDrawSurface* icon = expanded ? list->expandedIcon : list->collapsedIcon;
        if (icon != nullptr)
            renderer->DrawBitmap(icon,
                                 {x + expanderBox[0], rowRect->top + expanderBox[1], x + expanderBox[2],
                                  rowRect->top + expanderBox[3]},
                                 pixel_mode::Blend);
    }
    const int index = list->IndexOf(this);
    if (list->rowGap > 0)
    {
        if (index == 0 && list->dropIndicatorRow == 0 && !list->dropAfter)
            renderer->FillRect({rowRect->left, rowRect->top, rowRect->right, rowRect->top + list->rowGap},
                               pixel_mode::Copy, InsertionLineColour());
    }
    else if (index >= 0 && index == list->dropIndicatorRow)
    {
        const PRect line = list->dropAfter
                               ? PRect(rowRect->left, rowRect->bottom - 1, rowRect->right, rowRect->bottom)
                               : PRect(rowRect->left, rowRect->top, rowRect->right, rowRect->top + 1);
        renderer->FillRect(line, pixel_mode::Copy, InsertionLineColour());
    }
}

bool UIListItem::MakeDragImage(PDrawSurface*, bool*, PPoint*, PPoint*)
{
    return false;
}

void UIListItem::DrawDropTargetFrame(PDrawSurface* renderer)
{
    if (renderer == nullptr || list == nullptr || list->dropTargetRow < 0) return;
    if (list->IndexOf(this) != list->dropTargetRow) return;
    const PRect area{float(level) * list->indent + fFrame.left, fFrame.top - 1, fFrame.right - 1,
                     fFrame.bottom + 1};
    renderer->FillHatched(area, pixel_mode::Blend, 0xC000AA00, PFontManager::ScaleSize(1.0f) > 22 ? 1 : 0);
}
