// The time axis fitted to a range of ticks (a double click on the timeline, a line's chords, the structure
// view), and the animation the song view's zooms share.
#include "editor/songview/SongView.h"

#include "framework/PTimer.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kZoomAnimationSteps = 20;
constexpr int64_t kZoomAnimationStepMicros = 17000;
constexpr float kZoomAnimationFactor = 0.4f;
// The room kept on each side of the range, and the lane's end margin.
constexpr float kZoomRangeMargin = 20.0f;
constexpr float kZoomRangeEndRoom = 6.0f;

// One animated value's step: 40 % of the way left, the target itself on the last step.
float ZoomToward(float value, float target, bool last)
{
    return last ? target : value - (value - target) * kZoomAnimationFactor;
}
} // namespace

void SongView::RunZoomAnimation(const std::function<void()>& apply, const std::function<void(bool)>& step)
{
    UIElementWindow* window = Window();
    auto* base = dynamic_cast<UIWindowBase*>(window);
    for (int i = 0; i < kZoomAnimationSteps; ++i)
    {
        const bool last = i == kZoomAnimationSteps - 1;
        bool taken = false;
        if (window != nullptr && TakeWindowLock(&taken))
        {
            // No frame shows half a step: drawing waits until the step is applied.
            window->AdjustUpdateCounter(-1);
            step(last);
            apply();
            ReleaseWindowLock(taken);
            if (window->AdjustUpdateCounter(1) >= 0) Invalidate();
        }
        else if (window == nullptr && last)
        {
            // Without a window nothing is drawn: the zoom lands at once.
            step(true);
            apply();
        }
        if (base != nullptr && !last) base->LoopClock()->Sleep(kZoomAnimationStepMicros);
    }
}

void SongView::ZoomTimelineToRange(bool animate, int32_t start, int32_t end)
{
    last_press_handler = "zoom to range";
    last_zoom_range[0] = start;
    last_zoom_range[1] = end;
    if (song == nullptr || end <= start) return;
    const float quarters = static_cast<float>(end) / 256.0f - static_cast<float>(start) / 256.0f;
    if (quarters <= 0) return;
    const PRect frame = GetFrame();
    const float room = frame.Width() - kZoomRangeEndRoom - static_cast<float>(header_width) -
                       idea_column_width - 2 * kZoomRangeMargin;
    const float zoom = std::max(1.0f, room / quarters);

    // A range outside the part or line shown brings the whole composition back first.
    SongFragment* root = song->GetRootFragment();
    SongFragment* view = ActiveViewFragment();
    if (view != nullptr && root != nullptr && view != root &&
        (start < view->start || view->start + view->length < end))
    {
        SetActiveViewFragment(root);
        RebuildLayout();
        view = root;
    }
    // Scroll offsets count from the start of what is shown.
    const int32_t origin = view != nullptr ? view->start : 0;
    const float scrollX = std::max(
        0.0f, std::floor(zoom * static_cast<float>(start - origin) / 256.0f + 0.5f) - kZoomRangeMargin);

    const PPoint scroll = RoundedScroll();
    const int32_t songLength = root != nullptr ? root->length : 0;
    if (std::fabs(zoom - pixels_per_beat) < 0.01f && std::fabs(scrollX - scroll.x) < 0.5f)
    {
        // The same zoom again shows the whole composition.
        if (start != 0 || end != songLength) ZoomTimelineToRange(animate, 0, songLength);
        return;
    }

    UIElementWindow* window = Window();
    if (!animate || window == nullptr)
    {
        fRowSizing.ChangeZoomKeepingScroll(zoom, scrollX);
        return;
    }
    float animatedZoom = pixels_per_beat;
    float animatedScroll = scroll.x;
    const float scrollY = scroll.y;
    RunZoomAnimation(
        [&]()
        {
            pixels_per_beat = std::max(1.0f, animatedZoom);
            UpdateLayout(false);
            SetContentScroll(PPoint{std::max(0.0f, animatedScroll), scrollY}, false);
        },
        [&](bool last)
        {
            animatedZoom = ZoomToward(animatedZoom, zoom, last);
            animatedScroll = ZoomToward(animatedScroll, scrollX, last);
        });
    if (window != nullptr) Invalidate();
}
