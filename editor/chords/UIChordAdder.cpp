/*
 * Draws a plus sign and turns mouse events into hover, a help bubble and two callbacks. Hovered
 * and permanent together choose the colours, and permanent also decides the help text and what a
 * left click does. The bubble is a layer of the window known here only by its id, where 0 means
 * none, so it has to be closed through the window before the element leaves it.
 */
#include "editor/chords/UIChordAdder.h"

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>

namespace
{
constexpr uint32_t kAdderFlags = 0x4A;
constexpr uint32_t kActiveOutline = 0xFF00A000;
constexpr uint32_t kActiveFill = 0xFF00FF00;
constexpr uint32_t kIdleOutline = 0xFF000000;
constexpr uint32_t kIdleFill = 0xFFAAAAAA;
constexpr const char* kPermanentHelp = "Permanent selection is active.\nClick to deselect";
constexpr const char* kInsertHelp = "Click to insert chord\nRight-click to insert multiple chords";
constexpr const char* kPermanentNotice = "Permanent selection is active";
} // namespace

UIChordAdder::UIChordAdder(int options)
    : UIElement(PRect(0, 0, 10, 10), "ADDER", kAdderFlags, 1, 64000, 1, 64000, 0, 0.5f),
      flags(static_cast<uint32_t>(options))
{
    if ((flags & kStartHovered) != 0) hovered = 1;
    PFontManager* fonts = PFontManager::Get();
    const auto width = static_cast<float>(fonts->BaseSize() + 1);
    const float height = fonts->GetLineHeight();
    // Minimum, maximum and preferred size are all the same, so the layout cannot resize the plus.
    AddLayoutRule(UI_SET_MINW | UI_SET_MAXW | UI_SET_PREFW, width);
    AddLayoutRule(UI_SET_MINH | UI_SET_MAXH | UI_SET_PREFH, height);
    SetSizeLimits(width, width, height, height, 0, 0.5f);
    SetPreferredSize(width, height);
}

UIChordAdder::~UIChordAdder()
{
    CloseHelp();
}

void UIChordAdder::DetachedFromWindow()
{
    // Comes before the base class call, because CloseHelp needs the window to reach the bubble.
    CloseHelp();
    UIElement::DetachedFromWindow();
}

const char* UIChordAdder::HelpBubbleText() const
{
    return permanent != 0 ? kPermanentHelp : kInsertHelp;
}

// Overwrites the stored layer id, so no bubble may be open on entry: MouseMoved checks for that
// and MouseDown closes first. Outside a UIWindowBase nothing opens and the id stays as it was.
void UIChordAdder::OpenHelp(const char* text)
{
    auto* window = dynamic_cast<UIWindowBase*>(Window());
    if (window == nullptr) return;
    // The first bubble of an adder after the last chord points at its right edge.
    const bool atRight = (flags & kHelpOnFirstDrawAtRight) != 0 && helpShown == 0;
    // For a frame from 20 to 31 across and 0 to 17 down, the bubble points at (31, 8) on the right
    // edge, or at (25, 17) below the middle.
    const PPoint point =
        atRight ? PPoint(std::floor(fFrame.right), std::floor((fFrame.top + fFrame.bottom) / 2))
                : PPoint(std::floor((fFrame.left + fFrame.right) / 2), std::floor(fFrame.bottom));
    helpLayerId =
        static_cast<int32_t>(window->OpenBubbleLayer(point, atRight ? 0 : 1, PString(text), nullptr, 0));
}

// The layer may already be gone, so the window is asked first. The id is cleared either way, and a
// second call does nothing.
void UIChordAdder::CloseHelp()
{
    if (helpLayerId == 0) return;
    if (auto* window = dynamic_cast<UIWindowBase*>(Window()))
        if (window->HasLayer(static_cast<uint32_t>(helpLayerId)))
            window->CloseLayer(static_cast<uint32_t>(helpLayerId), true, false);
    helpLayerId = 0;
}

void UIChordAdder::Draw(PDrawSurface* surface)
{
    const float cx = std::floor((fFrame.left + fFrame.right) / 2);
    const float cy = std::floor((fFrame.top + fFrame.bottom) / 2);
    const float e = std::floor(static_cast<float>(PFontManager::Get()->BaseSize()) / 2);
    const bool active = hovered != 0 || permanent != 0;
    const uint32_t outline = active ? kActiveOutline : kIdleOutline;
    const uint32_t fill = active ? kActiveFill : kIdleFill;
    // The outline can reach a pixel beyond the frame and is cut here; the frame stands in when
    // there is no valid clip.
    const PRect clip = ClipRect().IsValid() ? ClipRect() : fFrame;
    auto fillRect = [&](PRect r, uint32_t colour)
    {
        r = r & clip;
        if (r.IsValid()) surface->FillRect(r, pixel_mode::Copy, colour);
    };
    // Both outline bars are drawn before the fills, or the second outline would cut through the
    // first fill. With a base size of 12, e is 6: the fill is 13 long and 1 thick, the outline 15
    // long and 3 thick.
    fillRect(PRect(cx - 1, cy - e - 1, cx + 2, cy + e + 2), outline);
    fillRect(PRect(cx - e - 1, cy - 1, cx + e + 2, cy + 2), outline);
    fillRect(PRect(cx, cy - e, cx + 1, cy + e + 1), fill);
    fillRect(PRect(cx - e, cy, cx + e + 1, cy + 1), fill);
    if ((flags & (kHelpOnFirstDraw | kHelpOnFirstDrawAtRight)) != 0 && helpShown == 0)
    {
        // Acts as if the mouse had entered, to open the bubble. helpShown is set only afterwards,
        // because OpenHelp still has to see 0 to choose the right edge.
        MouseMoved(PPoint(0, 0), UI_TRANSIT_ENTERED, nullptr);
        helpShown = 1;
    }
}

void UIChordAdder::MouseMoved(PPoint point, UITransitMode transit, PMessage*)
{
    if (transit == UI_TRANSIT_EXITED)
    {
        CloseHelp();
        if (hovered != 0)
        {
            // With kKeepHoverOnExit the plus stays lit after the mouse has left, until a click
            // clears it.
            if ((flags & kKeepHoverOnExit) == 0) hovered = 0;
            Invalidate();
        }
        return;
    }
    // The id check keeps further moves from opening a second bubble.
    if (helpLayerId == 0) OpenHelp(HelpBubbleText());
    if (hovered == 0 && fFrame.Contains(point))
    {
        hovered = 1;
        Invalidate();
    }
}

void UIChordAdder::MouseDown(PPoint, int buttons, int, int)
{
    CloseHelp();
    hovered = 0;
    if (buttons == 2)
    {
        // A right click toggles the state before the callback runs, so the handler sees the new
        // value. It receives this adder when the place became permanent and null when it was given
        // up.
        permanent = permanent != 0 ? 0 : 1;
        if (permanent != 0) OpenHelp(kPermanentNotice);
        Invalidate();
        if (onPermanentChange) onPermanentChange(permanent != 0 ? this : nullptr);
        return;
    }
    // While the place is permanent, a left click only gives it up; inserting a chord takes another
    // click.
    if (permanent != 0)
    {
        permanent = 0;
        if (onPermanentChange) onPermanentChange(nullptr);
        Invalidate();
        return;
    }
    if (onClick) onClick(this);
}
