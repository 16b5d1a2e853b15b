/*
 * Keeps an editor and the ruler above it aligned while the view scrolls, zooms or gets another
 * size. PlaceEditor is the step that layout and painting share: it moves and sizes the editor,
 * sets its zoom in fit mode and gives the ruler its left offsets. The ruler's band is then read
 * off the editor's new frame, so placing has to come before framing. Presses and wheel turns
 * inside that band go on to the ruler, with its frame set again first.
 */
#include "editor/timeline/UITimelineView.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UITimeline.h"
#include "framework/PFontManager.h"
#include "framework/PTime.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>

namespace
{
// Halves round up, also below zero: 2.5 gives 3 and -2.5 gives -2.
float ViewNearest(double value)
{
    return static_cast<float>(std::floor(value + 0.5));
}
} // namespace

// The two view flags move up one bit and bit 0 is set: kSelectedRange (2) gives 5, kFitMode (1)
// gives 3. The ruler is built from the parameter, not from viewFlags, because ruler is declared
// first and so is initialised before it.
UITimelineView::UITimelineView(int32_t flags, int32_t position)
    : UIElement(VERTICAL, "timelineview", 0, 0),
      ruler(std::make_unique<UITimeline>(static_cast<uint32_t>(((flags & 3) * 2) | 1), position,
                                         (flags & kFitMode) == 0)),
      viewFlags(flags)
{
    SetFlags(UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW);
    SetSpacing(0);
    ruler->owner = this;
    ruler->leftOffset = 32 + 1;
    ruler->clipLeftOffset = 32 + 1;
}

// Defaulted here, where UITimeline is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete the ruler.
UITimelineView::~UITimelineView() = default;

float UITimelineView::GetLeftMarginWidth() const
{
    if (editor != nullptr && (editor->flags & kOwnHeaderColumn) != 0) return PFontManager::ScaleSize(7.14f);
    return marginWidth;
}

void UITimelineView::SetLeftMargin(float width)
{
    marginWidth = width;
    ruler->leftOffset = GetLeftMarginWidth() + 1;
    ruler->clipLeftOffset = ruler->leftOffset;
}

void UITimelineView::SetPhraseEditor(PhraseEditorElement2* phraseEditor)
{
    editor = phraseEditor;
    ruler->editor = phraseEditor;
    if (editor == nullptr) return;
    editor->positionMarkerTick = ruler->GetPosition();
    if (editor->callbacks.ownPositionSet) editor->callbacks.ownPositionSet(editor);
}

void UITimelineView::SetTracking(bool on, int32_t startPosition, int64_t startTime)
{
    if (!ruler) return;
    ruler->EnablePositionTracking(on);
    if (!on) return;
    trackingStartPosition = startPosition;
    trackingStartTime = startTime < 0 ? SystemTimeMicros() : startTime;
}

void UITimelineView::SetPositionProvider(std::function<int32_t()> provider)
{
    if (ruler) ruler->SetPositionProvider(std::move(provider));
}

int32_t UITimelineView::GetPosition() const
{
    return ruler ? ruler->GetPosition() : 0;
}

// Needs an editor: Draw returns without one, and the mouse handlers ask IsInRulerBand first, which
// is false then. With the view's top at 100, a top element 20 high and the editor's top at 150,
// the band runs from 120 to 150.
PRect UITimelineView::RulerFrame() const
{
    const PRect box = editor->GetFrame();
    const float top = fFrame.top + (topElement != nullptr ? topElement->GetFrame().Height() : 0);
    return {box.left, top, box.right, box.top};
}

bool UITimelineView::IsInRulerBand(PPoint point) const
{
    if (editor == nullptr) return false;
    const PRect box = editor->GetFrame();
    const float top = fFrame.top + (topElement != nullptr ? topElement->GetFrame().Height() : 0);
    return point.x >= box.left && point.x < box.right && point.y >= top && point.y < box.top;
}

float UITimelineView::ScrollX() const
{
    return GetDataPosition().x;
}

void UITimelineView::Draw(PDrawSurface* surface)
{
    if (editor == nullptr) return;
    PlaceEditor();
    ruler->SetFrame(RulerFrame());
    ruler->Draw(surface);
}

void UITimelineView::PlaceEditor()
{
    if (editor == nullptr) return;
    const float margin = GetLeftMarginWidth();
    const int32_t length = editor->viewEndTick - editor->viewStartTick;
    const float scale = editor->pixelsPerQuarter;
    // 256 ticks make a quarter: 1024 ticks at 40 pixels a quarter take 160, plus a margin of 32
    // and 6 more, 198 in all.
    SetDataRect(PRect(0, 0, ViewNearest(static_cast<double>(length) * scale / 256.0) + margin + 6,
                      editor->GetFrame().Height()),
                false);
    const PRect box = editor->GetFrame();
    editor->MoveTo(PPoint(fFrame.left - ScrollX(), box.top), false);
    float width;
    if ((viewFlags & kFitMode) != 0)
    {
        // A phrase shorter than a quarter note is scaled as one quarter note long.
        const float side = editor->margin;
        // In a view 400 wide with margin 32 and side 4, 1024 ticks get (400 - 32 - 8 - 6) / 4 =
        // 88.5 pixels a quarter, and the width below comes back to 400 unless the maximum zoom
        // caps it.
        const float fitted =
            (fFrame.Width() - margin - 2 * side - 6) / static_cast<float>(std::max(1, length / 256));
        editor->pixelsPerQuarter = std::min(fitted, static_cast<float>(editor->maxPixelsPerQuarter));
        width = ViewNearest(static_cast<double>(length) * editor->pixelsPerQuarter / 256.0) + margin +
                2 * side + 6;
    }
    else
        width = ViewNearest(static_cast<double>(length) * scale / 256.0) + margin + 6;
    editor->ResizeTo(width, editor->GetFrame().Height(), false);
    // Fitted here, the zoom is this view's: the ruler is drawn by it.
    if ((viewFlags & kFitMode) != 0) editor->KeepZoomForFrame();
    ruler->leftOffset = margin + 1;
    ruler->clipLeftOffset = margin + 1;
}

bool UITimelineView::LayoutChildren(float width, float height)
{
    const bool result = UIElement::LayoutChildren(width, height);
    if (editor != nullptr && (viewFlags & kFitMode) == 0)
    {
        if (zoomOutPending)
        {
            // The flag stays set while the fit reports failure, so a later layout tries again.
            // Both kinds of fit come before PlaceEditor, which sizes the editor by the zoom it
            // finds.
            if (ruler->FitWholeRange()) zoomOutPending = false;
        }
        else if (refitsOnResize)
            ruler->KeepFitted();
    }
    // The content width is current before a scroll bar reads it.
    PlaceEditor();
    // A top element without a group of its own places its parts by the editor's frame, which is now set.
    if (topElement != nullptr && topElement->GroupKind() == 0)
        topElement->LayoutChildren(topElement->GetFrame().Width(), topElement->GetFrame().Height());
    return result;
}

void UITimelineView::ZoomOutWhenShown()
{
    if (editor != nullptr && !IsHidden() && Window() != nullptr && ruler->FitWholeRange())
    {
        zoomOutPending = false;
        Window()->RequestLayout(this, 0, 0);
        Invalidate(false);
        return;
    }
    zoomOutPending = true;
}

void UITimelineView::MouseDown(PPoint point, int buttons, int clicks, int modifiers)
{
    if (!IsInRulerBand(point)) return;
    ruler->SetFrame(RulerFrame());
    ruler->MouseDown(point, buttons, clicks, modifiers);
}

void UITimelineView::MouseWheel(PPoint point, float delta, int modifiers)
{
    if (!IsInRulerBand(point)) return;
    ruler->SetFrame(RulerFrame());
    ruler->MouseWheel(point, delta, modifiers);
}

void UITimelineView::MouseMoved(PPoint point, UITransitMode transit, PMessage* dragged)
{
    // The mouse leaving the view lets the ruler put the arrow back.
    if (IsInRulerBand(point) || transit == UI_TRANSIT_EXITED) ruler->MouseMoved(point, transit, dragged);
}
