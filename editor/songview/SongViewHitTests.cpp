// Which band of the song view a point of the view lies in: the header column's rows, and the lanes'. The
// rows drawn above the tracks (the structure strip, the timeline, the master track and the voicing track)
// stay in place while the rest scrolls, so they are found where they are drawn, at the unscrolled height.
// Every press, drop and hover of the view finds its band here.
#include "editor/songview/SongView.h"

bool SongView::IsPinnedKind(int32_t kind)
{
    using namespace segment_kind;
    return kind == SEG_STRUCTURE_STRIP || kind == SEG_TIMELINE || kind == SEG_MASTER_TRACK ||
           kind == SEG_VOICING_TRACK;
}

segmentinfo* SongView::HeaderRowAt(int viewY, int contentY)
{
    for (segmentinfo& band : segments)
        if (IsPinnedKind(band.kind) && viewY >= band.y && viewY < band.y + band.height) return &band;
    for (segmentinfo& band : segments)
        if (!IsPinnedKind(band.kind) && contentY >= band.y && contentY < band.y + band.height) return &band;
    return nullptr;
}

segmentinfo* SongView::LaneBandAt(int contentX, int viewY, int contentY)
{
    segmentinfo* found = FindSegmentAt(contentX, viewY);
    if (found == nullptr || !IsPinnedKind(found->kind)) found = FindSegmentAt(contentX, contentY);
    return found;
}

bool SongView::FindHeaderSegmentAt(PPoint* point, segmentinfo** band_out, PPoint* local_out)
{
    if (point == nullptr) return false;
    const PRect frame = GetFrame();
    const PPoint passed = *point;
    const PPoint scroll = RoundedScroll();
    point->x += scroll.x;
    point->y += scroll.y;
    if (passed.x >= frame.left + static_cast<float>(header_width)) return false;
    segmentinfo* found =
        HeaderRowAt(static_cast<int>(passed.y - frame.top), static_cast<int>(point->y - frame.top));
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
    segmentinfo* found =
        LaneBandAt(x, static_cast<int>(passed.y - frame.top), static_cast<int>(point->y - frame.top));
    const PPoint local{point->x - frame.left, point->y - frame.top};
    if (band_out != nullptr) *band_out = found;
    if (local_out != nullptr) *local_out = local;
    // A pinned band's cells lie where the band is drawn.
    const float cellY = found != nullptr && IsPinnedKind(found->kind) ? passed.y - frame.top : local.y;
    if (cell_out != nullptr)
        *cell_out = found != nullptr
                        ? FindChordCellAt(found, static_cast<int>(local.x), static_cast<int>(cellY))
                        : nullptr;
    return true;
}
