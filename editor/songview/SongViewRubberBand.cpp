// The DAW view's rubber band: a press on empty lane space drawn out into a rectangle that selects the phrases
// of the track lanes it covers.
#include "editor/songview/SongView.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/PTimer.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>

namespace
{
constexpr int64_t kRubberBandPollMicros = 4000;
// The smallest band drawn, in pixels on each axis.
constexpr float kRubberBandMinimum = 8.0f;

// The band's moving edge: never closer than the minimum to its fixed edge, on whichever side it is.
float RubberBandEdge(float fixed, float pointer)
{
    return pointer < fixed ? std::min(pointer, fixed - kRubberBandMinimum)
                           : std::max(pointer, fixed + kRubberBandMinimum);
}

bool Overlaps(const PRect& a, const PRect& b)
{
    return a.right > b.left && a.left < b.right && a.top < b.bottom && a.bottom > b.top;
}
} // namespace

void SongView::SelectPhrasesInRubberBand(float x1, float y1, float x2, float y2)
{
    // The band lives in the view's content, the lanes where the window shows them now.
    const PRect frame = GetFrame();
    const PPoint scroll = RoundedScroll();
    const PRect band(frame.left + std::min(x1, x2) - scroll.x, std::min(y1, y2) - scroll.y,
                     frame.left + std::max(x1, x2) - scroll.x, std::max(y1, y2) - scroll.y);
    for (segmentinfo& row : segments)
    {
        PhraseEditorElement2* lane = row.piano_roll;
        // Composite lanes and folders' note views show other tracks' phrases: the band leaves them alone.
        if (row.kind != segment_kind::SEG_TRACK || lane == nullptr || IsFolderNoteView(lane)) continue;
        const PRect laneFrame = lane->GetFrame();
        if (laneFrame.left > laneFrame.right || laneFrame.top > laneFrame.bottom) continue;
        if (!Overlaps(laneFrame, band))
        {
            lane->DeselectAll();
            continue;
        }
        // Within a lane the band is a tick range: it marks the phrases that overlap it in time, whatever rows
        // their notes are on.
        const PRect inside(std::max(laneFrame.left, band.left), std::max(laneFrame.top, band.top),
                           std::min(laneFrame.right, band.right), std::min(laneFrame.bottom, band.bottom));
        lane->MarkPhrasesInTickRange(inside);
        lane->Invalidate();
    }
}

bool SongView::HandleDAWRubberboxSelection(PPoint point, int)
{
    last_press_handler = "rubber band";
    UIElementWindow* window = Window();
    if (window == nullptr) return false;
    auto* base = dynamic_cast<UIWindowBase*>(window);
    const PRect frame = GetFrame();
    // The press and every pointer position are turned into the view's content units, so that the band stays
    // over what was dragged while the view scrolls under it.
    const PPoint pressScroll = RoundedScroll();
    const float pressWindowX = point.x - pressScroll.x;
    auto toContent = [this, &frame](PPoint p)
    {
        const PPoint scroll = RoundedScroll();
        return PPoint{p.x - frame.left + scroll.x, p.y + scroll.y};
    };

    // Nothing is drawn until the pointer has moved sideways; a release before that selects nothing.
    PPoint now;
    for (;;)
    {
        uint32_t buttons = 0;
        if (!window->GetMouse(&now, &buttons) || buttons == 0) return false;
        if (now.x != pressWindowX) break;
        if (base == nullptr) return false;
        base->LoopClock()->Sleep(kRubberBandPollMicros);
        base->PumpPendingWindowMessages();
    }

    const PPoint origin{point.x - frame.left, point.y};
    rubber_band[0] = origin.x;
    rubber_band[1] = origin.y;
    rubber_band[2] = origin.x + kRubberBandMinimum;
    rubber_band[3] = origin.y + kRubberBandMinimum;
    Invalidate();
    SelectPhrasesInRubberBand(rubber_band[0], rubber_band[1], rubber_band[2], rubber_band[3]);
    Invalidate();

    PPoint last{-1e9f, -1e9f};
    const auto step = [&](PPoint p)
    {
        const bool scrolled = AutoScrollForDrag(p.x);
        const PPoint at = toContent(p);
        if (at == last)
        {
            if (scrolled) Invalidate();
            return;
        }
        last = at;
        rubber_band[2] = RubberBandEdge(rubber_band[0], at.x);
        rubber_band[3] = RubberBandEdge(rubber_band[1], at.y);
        Invalidate();
        SelectPhrasesInRubberBand(rubber_band[0], rubber_band[1], rubber_band[2], rubber_band[3]);
        Invalidate();
    };
    // The move that started the band is its first step.
    step(now);
    window->TrackMouse(step, false);

    SelectPhrasesInRubberBand(rubber_band[0], rubber_band[1], rubber_band[2], rubber_band[3]);
    rubber_band[0] = rubber_band[2] = -1;
    Invalidate();
    return true;
}
