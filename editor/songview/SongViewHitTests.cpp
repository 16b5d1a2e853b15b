// Which band of the song view a point of the view lies in: the header column's rows, and the lanes', where
// the timeline and the master track stay in place while the rest scrolls.
#include "editor/songview/SongView.h"

bool SongView::FindHeaderSegmentAt(PPoint* point, segmentinfo** band_out, PPoint* local_out)
{
    if (point == nullptr) return false;
    const PRect frame = GetFrame();
    const float passedX = point->x;
    const PPoint scroll = RoundedScroll();
    point->x += scroll.x;
    point->y += scroll.y;
    if (passedX >= frame.left + static_cast<float>(header_width)) return false;
    const float contentY = point->y - frame.top;
    segmentinfo* found = nullptr;
    for (segmentinfo& band : segments)
        if (contentY >= static_cast<float>(band.y) && contentY < static_cast<float>(band.y + band.height))
        {
            found = &band;
            break;
        }
    if (band_out != nullptr) *band_out = found;
    if (local_out != nullptr) *local_out = PPoint{point->x - frame.left, point->y - frame.top};
    return true;
}

bool SongView::FindLaneSegmentAt(PPoint* point, segmentinfo** band_out, PPoint* local_out,
                                 segmentphrase** cell_out)
{
    if (point == nullptr) return false;
    const PRect frame = GetFrame();
    const PPoint passed = *point;
    const PPoint scroll = RoundedScroll();
    point->x += scroll.x;
    point->y += scroll.y;
    if (passed.x < frame.left + static_cast<float>(header_width)) return false;
    const auto x = static_cast<int>(point->x - frame.left);
    segmentinfo* found = FindSegmentAt(x, static_cast<int>(passed.y - frame.top));
    if (found == nullptr ||
        (found->kind != segment_kind::SEG_TIMELINE && found->kind != segment_kind::SEG_MASTER_TRACK))
        found = FindSegmentAt(x, static_cast<int>(point->y - frame.top));
    const PPoint local{point->x - frame.left, point->y - frame.top};
    if (band_out != nullptr) *band_out = found;
    if (local_out != nullptr) *local_out = local;
    if (cell_out != nullptr)
        *cell_out = found != nullptr
                        ? FindChordCellAt(found, static_cast<int>(local.x), static_cast<int>(local.y))
                        : nullptr;
    return true;
}
