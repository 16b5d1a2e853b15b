/*
 * Draws a hatched box that messages can be dropped on, either with a text or as a toggle that
 * shows an icon and switches on a click. MouseMoved compares a dragged message's code with up to
 * four drop codes and sets dragState, which picks the hatch colour. Toggle changes active and
 * calls the activated or deactivated callback. CalculateLimits measures the text, and Draw relies
 * on those sizes to centre it.
 */
#include "ui/toolkit/UIDropTarget.h"

#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIIcons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kDropTargetFlags =
    UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW;
constexpr uint32_t kToggleIconCode = FourCC("dba<");
constexpr uint32_t kToggleActiveToken = 0xF10000;
// Above this base font size the hatching uses its thick stripes.
constexpr float kThinHatchLargestFont = 22;

// Without a font manager the height is 0, and a toggle target then gets a size of 0 as well.
float DefaultLineHeight()
{
    PFontManager* manager = PFontManager::Current();
    return manager != nullptr ? manager->GetLineHeight() : 0;
}
} // namespace

UIDropTarget::UIDropTarget(const char* text, uint32_t dropCode)
    : UIElement(PRect(0, 0, 32, 32), nullptr, kDropTargetFlags, 1, 64000, 1, 64000, 0, 0),
      fTextBlock(std::make_unique<PFormattedText>(text != nullptr ? text : "", nullptr, 0xFF000000))
{
    AddDropCode(dropCode);
    SetHelpText("Drop Target");
}

// The toggle form starts without a text block, so code that uses fTextBlock must allow for null.
// The icons are asked for at nine tenths of the line height, rounded down: 21 for a line of 24.
UIDropTarget::UIDropTarget()
    : UIElement(PRect(0, 0, 32, 32), nullptr, kDropTargetFlags, 1, 64000, 1, 64000, 0, 0)
{
    AddDropCode(kToggleDropCode);
    SetHelpText("Drop Target");
    const int height = static_cast<int>(std::floor(DefaultLineHeight() * 0.9f));
    fIdleIcon = GetIconBitmap(kToggleIconCode, textToken, height, 0);
    fActiveIcon = GetIconBitmap(kToggleIconCode, kToggleActiveToken, height, 0);
    fToggleForm = true;
}

UIDropTarget::~UIDropTarget()
{
    fTextBlock.reset();
    // False tells the callback that the target is being destroyed, while Toggle passes true. The
    // text block is already gone, and the callback must not keep the pointer.
    if (active != 0 && deactivated) deactivated(this, false);
}

// Takes the first free slot, where 0 marks a free one. When all four are in use, a further code is
// ignored.
void UIDropTarget::AddDropCode(uint32_t code)
{
    for (int i = 0; i < 4; ++i)
        if (DropType(i) == 0)
        {
            SetDropType(i, code);
            return;
        }
}

void UIDropTarget::SetText(const char* text)
{
    // Equal text returns early and saves a layout. Null counts as empty text but skips this check,
    // so it always asks for a new layout.
    if (fTextBlock && text != nullptr && std::strcmp(text, fTextBlock->Text().String()) == 0) return;
    if (!fTextBlock)
        fTextBlock = std::make_unique<PFormattedText>(text != nullptr ? text : "", nullptr, 0xFF000000);
    else
        fTextBlock->SetText(text != nullptr ? text : "");
    RequestRelayout();
}

void UIDropTarget::Toggle(int32_t value)
{
    // Set before the callbacks so that they read the new state. A callback runs even if the value
    // did not change; SetActive filters that case. The object is still used after the callback, so
    // a callback must not delete the target.
    active = value;
    if (active != 0)
    {
        if (activated) activated(this);
    }
    else if (deactivated)
        deactivated(this, true);
    if (fWindow != nullptr) Invalidate(false);
}

void UIDropTarget::SetActive(int32_t value)
{
    if (value != active) Toggle(value);
}

void UIDropTarget::MouseMoved(PPoint, UITransitMode mode, PMessage* message)
{
    if (message == nullptr) return;
    int32_t state = dragState;
    if (mode == UI_TRANSIT_ENTERED)
    {
        state = kRefusing;
        // The match is made on entry only, and moves inside the box keep the state. Empty slots
        // are skipped, so a message whose code is 0 is refused.
        for (int i = 0; i < 4; ++i)
            if (DropType(i) != 0 && DropType(i) == message->what) state = kAccepting;
    }
    else if (mode == UI_TRANSIT_EXITED)
        state = kIdle;
    if (state == dragState) return;
    dragState = state;
    if (fWindow != nullptr) Invalidate(false);
}

void UIDropTarget::MessageDropped(PPoint point, PMessage* message)
{
    // The drop ends the drag, so the hatching goes back to idle here without waiting for an exit.
    dragState = kIdle;
    if (fWindow != nullptr) Invalidate(false);
    // A refused message is handed over too: the colours only warn while it is dragged.
    UIElement::MessageDropped(point, message);
}

void UIDropTarget::MouseDown(PPoint point, int, int, int)
{
    if (fToggleForm) Toggle(active != 0 ? 0 : 1);
    UpdateHelpText(point);
    if (fWindow != nullptr && (fHelpText.Length() > 0 || fHelpElement != nullptr))
        fWindow->ShowHelpText(fHelpText.Length() > 0 ? fHelpText.String() : nullptr, point, fHelpElement);
    // Cleared so that a later click does not pass on the element found for this one.
    fHelpElement = nullptr;
}

void UIDropTarget::CalculateLimits()
{
    const float lineHeight = DefaultLineHeight();
    if (fTextBlock)
    {
        fTextBlock->GetSize(&fTextWidth, &fTextHeight);
        fPreferredHeight = lineHeight;
        fPreferredWidth = PFontManager::ScaleSize(2.5f) + static_cast<float>(fTextWidth);
    }
    // Overrides the text sizes above: a toggle target is a square one line high, and since the
    // maximum is set too, it does not grow.
    if (fToggleForm) fPreferredWidth = fPreferredHeight = fMaxWidth = fMaxHeight = lineHeight;
    fMinWidth = fPreferredWidth;
    fMinHeight = fPreferredHeight;
}

void UIDropTarget::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    const uint32_t fill = ResolveColorToken(fillToken);
    renderer->FillRect(fFrame, pixel_mode::Copy, fill);
    renderer->FrameRect(fFrame, pixel_mode::Copy, ResolveColorToken(outlineToken));
    // One pixel inside the frame, so that the hatching and the clipped text leave the outline
    // visible.
    const PRect inner(fFrame.left + 1, fFrame.top + 1, fFrame.right - 1, fFrame.bottom - 1);
    const uint32_t hatch = dragState == kAccepting  ? acceptColor
                           : dragState == kRefusing ? refuseColor
                                                    : idleColor;
    renderer->FillHatched(inner, pixel_mode::Blend, hatch,
                          PFontManager::ScaleSize(1) > kThinHatchLargestFont ? 1 : 0);

    if (fTextBlock)
    {
        const float x = std::max(0.0f, std::floor((fFrame.Width() - static_cast<float>(fTextWidth)) / 2));
        // Text that is too tall may rise at most 2 above the frame: 26 high in a frame of 20 gives
        // -3, which becomes -2. Text that is too wide starts at the left edge.
        const float y = std::max(-2.0f, std::floor((fFrame.Height() - static_cast<float>(fTextHeight)) / 2));
        const PPoint at(fFrame.left + x, fFrame.top + y);
        const PRect clip = renderer->Clip();
        // A plain patch behind the text keeps the hatching from running through the letters.
        renderer->FillRect(
            PRect(at.x, at.y, at.x + static_cast<float>(fTextWidth), at.y + static_cast<float>(fTextHeight)),
            pixel_mode::Copy, fill);
        renderer->SetClip(clip & inner);
        fTextBlock->SetColour(ResolveColorToken(textToken));
        fTextBlock->Draw(renderer, &at);
        renderer->SetClip(clip);
    }
    if (fToggleForm)
    {
        PDrawSurface* icon = active != 0 ? fActiveIcon : fIdleIcon;
        if (icon != nullptr && icon->HasPixels())
        {
            // The height gives both offsets, which centres the icon only because the toggle form
            // is square: an icon of 21 in a frame of 24 leaves floor(1.5) = 1 at the left and top.
            const float d = std::floor((fFrame.Height() - static_cast<float>(icon->Height())) / 2);
            const PPoint at(fFrame.left + d, fFrame.top + d);
            renderer->DrawBitmap(icon,
                                 PRect(at.x, at.y, at.x + static_cast<float>(icon->Width()),
                                       at.y + static_cast<float>(icon->Height())),
                                 pixel_mode::Blend);
        }
    }
}
