/*
 * Draws a small triangle and turns a press on it into showing or hiding a target element. The
 * constructor makes the target give up its layout space while hidden and fixes the triangle to a
 * square as high as the font; Draw picks the icon from fShown. MouseDown flips that state, copies
 * it to the bound variable and changes the tree between locking and unlocking the window, ending
 * with a relayout. The target and the bound variable are plain pointers, so both must stay valid
 * as long as presses can arrive.
 */
#include "ui/toolkit/UIElementHider.h"

#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIIcons.h"

namespace
{
constexpr uint32_t kCollapsed = 0x6C73743E; // 'lst>'
constexpr uint32_t kExpanded = 0x6C737476;  // 'lstv'
// "List collapse triangle", lightened.
constexpr uint32_t kTriangleToken = 0xFC014E;
// A press this close to an edge does not count.
constexpr float kDeadBorder = 2;
} // namespace

UIElementHider::UIElementHider(UIElement* target, bool shown, int* binding, PFont* font)
    : UIElement(PRect(0, 0, 1, 1), nullptr, UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW, 1, 64000, 1, 64000,
                0, 0),
      fTarget(target), fShown(shown), fBinding(binding)
{
    if (fTarget != nullptr) fTarget->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    if (font != nullptr)
    {
        int32_t ascent = 0, descent = 0, gap = 0;
        font->GetAscentDescentGap(&ascent, &descent, &gap);
        fSize = static_cast<float>(ascent + descent);
    }
    else
    {
        fSize = PFontManager::Get()->GetFontHeight();
    }
    const uint32_t colour = UIColorManager::Get()->GetColor(kTriangleToken) | 0xFF000000;
    const int size = static_cast<int>(fSize);
    fCollapsedIcon = GetIconBitmap(kCollapsed, colour, size, 0);
    fExpandedIcon = GetIconBitmap(kExpanded, colour, size, 0);
    // With no source in the word the factor itself is the value, so preferred, minimum and maximum
    // height become fSize.
    AddLayoutRule(UI_SET_PREFH | UI_SET_MINH | UI_SET_MAXH, fSize);
    AddLayoutRule(UI_SET_PREFW | UI_SET_MINW | UI_SET_MAXW, fSize);
}

UIElementHider::~UIElementHider() = default;

void UIElementHider::Draw(PDrawSurface* surface)
{
    const PDrawSurface* icon = fShown ? fExpandedIcon : fCollapsedIcon;
    if (surface == nullptr || icon == nullptr) return;
    const PRect destination{fFrame.left, fFrame.top, fFrame.left + static_cast<float>(icon->Width()),
                            fFrame.top + static_cast<float>(icon->Height())};
    surface->DrawBitmap(icon, destination, pixel_mode::Blend);
}

void UIElementHider::MouseDown(PPoint where, int, int, int)
{
    // With the left edge at 10, a press at x = 11 is ignored and one at 12 is far enough in.
    if (where.x - fFrame.left < kDeadBorder || fFrame.right - where.x < kDeadBorder ||
        where.y - fFrame.top < kDeadBorder || fFrame.bottom - where.y < kDeadBorder)
        return;
    // Showing and hiding change the tree: from another thread only under the window lock.
    UIElementWindow* window = fWindow;
    // A failed lock leaves fShown and the bound variable as they were.
    if (window != nullptr && !window->LockWindow()) return;

    fShown = !fShown;
    if (fBinding != nullptr) *fBinding = fShown ? 1 : 0;
    if (window != nullptr) window->DisableUpdates();
    if (fTarget != nullptr)
    {
        if (fShown)
        {
            fTarget->CalculateGroupLimits();
            fTarget->Show();
        }
        else
        {
            fTarget->Hide();
        }
    }
    Invalidate(false);
    if (fTarget != nullptr)
    {
        fTarget->RequestRelayout();
        fTarget->TopAncestor()->Invalidate(false);
    }
    if (window != nullptr)
    {
        // Undone in the reverse order: updates resume while the lock is still held.
        window->EnableUpdates();
        window->UnlockWindow();
    }
}
