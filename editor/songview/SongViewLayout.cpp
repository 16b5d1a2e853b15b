/*
 * Stacks the song view's bands from top to bottom and derives the content size and scroll range
 * from them. RebuildLayout asks for a new band list, while UpdateLayout keeps the list and lets
 * LayoutSegments move its bands, falling back to GenerateSegmentListV2 as soon as the list and the
 * song disagree. Both then adjust grid and snap, and set the scroll range last because it reads
 * content_width and content_height. Editing mode 5 has no bands here and is left to
 * fStructureView.
 */
#include "editor/TESKEditor.h"
#include "editor/chords/UIChordsBar.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/ChordSlots.h"
#include "editor/songview/IdeaToolColumn.h"
#include "editor/songview/LaneHeight.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHost.h"
#include "framework/PFontManager.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIScrollGroup.h"

#include <algorithm>
#include <cmath>

void SongView::RebuildLayout()
{
    ++rebuild_count;
    if (song == nullptr) return;
    // Hover pointers are dropped before the bands are replaced, so none is carried over from the
    // old layout.
    std::fill(std::begin(hover), std::end(hover), nullptr);
    // A phrase added while the lanes are built anew is completed first, while its lane still exists.
    FinishPhraseAdd(false);
    song->UpdateStructure();
    // LIVE playback keys follow the structure: bars, chords, lines or parts as they are now.
    if (editing_mode == 7) song->UpdateLiveTriggers();
    if (editing_mode == 5)
    {
        // The line-by-line view shows rows of chords bars instead of bands.
        fStructureView.RegenerateSongView();
        return;
    }
    GenerateSegmentListV2(ActiveViewFragment());
    UpdateGridAndSnap();
    SetScrollRange(true);
}

// Scales a height by the font size offset, counted in twelfths: a value of 60 with an offset of 2
// gives floor(14 * 60 / 12) = 70. The offset loses its fraction first, and without a font manager
// it is 0.
int32_t SongView::MasterTrackHeightFor(int32_t value) const
{
    PFontManager* fonts = PFontManager::Get();
    const int32_t offset = fonts != nullptr ? static_cast<int32_t>(fonts->EffectiveSizeOffset()) : 0;
    const auto height = static_cast<int32_t>(std::floor(static_cast<double>(12 + offset) * value / 12.0));
    // LayoutChordCell takes line_height off the master track height, so this minimum leaves at
    // least chord_font_cell_height for the cell before a guitar row is subtracted.
    return std::max(height, chord_font_cell_height + line_height);
}

// Compares the scaled height, not the raw value, so a setting that ends in the same pixels costs
// no rebuild. The new height is stored before RebuildLayout, since the bands are sized from it.
void SongView::ApplyDefaultMasterTrackHeight(int32_t value)
{
    const int32_t height = MasterTrackHeightFor(value);
    if (height == master_track_height) return;
    master_track_height = height;
    RebuildLayout();
    Invalidate();
}

// The cheaper counterpart of RebuildLayout: the bands stay and only get new positions. With redraw
// false the scroll offset is not clamped and the view itself is not repainted.
void SongView::UpdateLayout(bool redraw, bool structure)
{
    if (song == nullptr) return;
    if (structure) song->UpdateStructure();
    if (editing_mode == 5) return;
    if (editing_mode == 7) song->UpdateLiveTriggers();
    LayoutSegments(ActiveViewFragment());
    UpdateGridAndSnap();
    SetScrollRange(redraw);
}

// Gives each shown track the same height so that all bands together fill the given height as
// nearly as the limits allow. The result is written to the tracks themselves, and UpdateLayout
// then reads it back.
void SongView::FitTracksToHeight(int32_t height)
{
    if (song == nullptr || editing_mode == 5) return;
    // The sums below need current band heights and a current content_height, hence a layout pass
    // first.
    LayoutSegments(ActiveViewFragment());
    int32_t trackBands = 0;
    int32_t count = 0;
    for (int i = 0; i < CountSegments(); ++i)
    {
        const segmentinfo& band = segments[static_cast<size_t>(i)];
        if (band.kind != segment_kind::SEG_TRACK) continue;
        trackBands += band.height;
        ++count;
    }
    if (count == 0) return;
    // Everything that is not a track band keeps its height, controller and envelope lanes
    // included. With content 500, track bands 300, a wanted height of 600 and 4 tracks, 200 is
    // fixed and each track gets (600 - 200) / 4 = 100.
    const int32_t fixed = content_height - trackBands;
    const int32_t floor = std::max(kMinStoredHeight, ScaledMinHeight());
    // The division drops its remainder, so up to count - 1 pixels can stay unused. A height
    // smaller than the fixed part gives a negative share, which the lower limit catches.
    const int32_t each = std::clamp((height - fixed) / count, floor, kMaxStoredHeight);
    for (Track* track : song->tracks)
        if (TrackIsShown(track)) track->laneHeight = each;
    MakeDataPosition()->scroll.y = 0;
    UpdateLayout(true);
}

void SongView::SetScrollRange(bool redraw)
{
    // Laid out on the song editor's own thread too: the window's thread draws the bars from this record and
    // must never draw them from a record half changed.
    bool windowLocked = false;
    if (!TakeWindowLock(&windowLocked)) windowLocked = false;
    // The view scrolls its own content: the range is the content, the frame the visible part of it.
    ui_data_position* record = MakeDataPosition();
    // Copied before the first write, so that the comparison further down sees a change in the
    // range, the insets or the scroll.
    const ui_data_position before = *record;
    record->dataRect = PRect{0, 0, static_cast<float>(content_width), static_cast<float>(content_height)};
    // The lanes' part of the frame shows the data: the headers stand left of it.
    record->insets.left = static_cast<float>(LaneX());
    // The horizontal bar starts at the lanes' edge: the corner under the headers holds the help buttons.
    if (scroll_group != nullptr && scroll_group->extras[0] != nullptr)
    {
        const auto lanes = static_cast<float>(LaneX());
        // Placing the group's children again is done only when the width really changed. Outside a
        // window the width is just stored.
        if (scroll_group->extraWidth != lanes)
        {
            scroll_group->extraWidth = lanes;
            if (scroll_group->Window() != nullptr) scroll_group->PlaceChildren(scroll_group->GetFrame());
        }
    }
    // Clamping comes before the comparison below, so that an offset pushed back by a shrunken
    // range also repaints the bars.
    if (redraw) ClampScroll();
    // The bars draw their thumbs from the range, the insets and the scroll: a change repaints them once all
    // three are set. Asked for sooner, the repaint could be drawn in between and leave the old thumbs on the
    // screen until something else covered them.
    if (record->dataRect != before.dataRect || record->insets != before.insets ||
        record->scroll != before.scroll)
        for (UIElement* bar : {record->horizontalBar, record->verticalBar})
            if (bar != nullptr && bar->Window() != nullptr) bar->Invalidate();
    if (redraw && Window() != nullptr) Invalidate();
    ReleaseWindowLock(windowLocked);
}

// Keeps the offset between 0 and the last position that still fills the frame. With content 2000
// wide, headers 200 and a frame of 800, the lanes show 600 pixels, so x may reach 2000 + 200 - 800
// = 1400. Content smaller than the frame gives a maximum of 0.
void SongView::ClampScroll()
{
    ui_data_position* record = MakeDataPosition();
    const PRect frame = GetFrame();
    // The lanes show right of the headers and the Idea Tool column, as the scroll bar reckons.
    const float maxX = std::max(0.0f, static_cast<float>(content_width + LaneX()) - frame.Width());
    const float maxY = std::max(0.0f, static_cast<float>(content_height) - frame.Height());
    record->scroll.x = std::clamp(record->scroll.x, 0.0f, maxX);
    record->scroll.y = std::clamp(record->scroll.y, 0.0f, maxY);
}

// Rounds to whole pixels, halves upwards, so 10.5 becomes 11. The clamp follows the rounding,
// because a rounded offset may lie past the end. Unlike SetScrollRange it repaints bars and view
// without checking for a change.
void SongView::ScrollShowingBars(PPoint scroll)
{
    ui_data_position* record = MakeDataPosition();
    record->scroll = PPoint{std::floor(scroll.x + 0.5f), std::floor(scroll.y + 0.5f)};
    record->remainder = PPoint{0, 0};
    ClampScroll();
    // The bars draw their thumbs from the record: each repaints at the new offset.
    for (UIElement* bar : {record->horizontalBar, record->verticalBar})
        if (bar != nullptr && bar->Window() != nullptr) bar->Invalidate();
    if (Window() != nullptr) Invalidate();
}

// Looks from the shown fragment up through its parents for the nearest valid signature. An
// external marker ends the search at once, even if a parent further up has a valid one, and the
// host's signature applies.
TimeSignature SongView::SignatureInForce() const
{
    for (const SongFragment* node = ActiveViewFragment(); node != nullptr; node = node->parent)
    {
        if (node->signature.IsExternalMarker()) break;
        if (node->signature.IsValid()) return node->signature;
    }
    TimeSignature hostSignature = host != nullptr ? host->HostTimeSignature() : TimeSignature::FourFour();
    // The numerator is mended first, so that a signature still invalid afterwards is put right
    // through its denominator: a 3/x that fails IsValid becomes 3/4.
    if (hostSignature.numerator < 1) hostSignature.numerator = 4;
    if (!hostSignature.IsValid()) hostSignature.denominator = 4;
    return hostSignature;
}

// Values above 1024 are replaced by the ticks of the bar now in force, so they follow a change of
// signature. Values of 1024 or less are left as they are.
void SongView::UpdateGridAndSnap()
{
    if (editor == nullptr) return;
    const int32_t bar = SignatureInForce().TicksPerBar();
    EditorOptionValues& options = editor->Options();
    if (options.snap > 1024) options.snap = bar;
    if (options.grid > 1024) options.grid = bar;
}

// Walks the band list in step with the song, in the order strip, timeline, master track, voicing,
// tracks with their lanes, composite, end row. This order must match the one in the list, because
// each row is claimed by position. A row that does not match gives up the pass and has the list
// rebuilt.
void SongView::LayoutSegments(SongFragment* shown)
{
    // The composite band further down is laid out only if composite_mode has been set again after
    // this reset.
    composite_mode = 0;
    if (song == nullptr || shown == nullptr) return;
    bool windowLocked = false;
    if (!TakeWindowLock(&windowLocked)) windowLocked = false;
    // The window lock is taken before the segment lock and released after it. Without the segment
    // lock the bands keep their old layout.
    if (!segment_lock.Lock())
    {
        ReleaseWindowLock(windowLocked);
        return;
    }
    auto release = [&]
    {
        segment_lock.Unlock();
        ReleaseWindowLock(windowLocked);
    };
    if (segments.empty())
    {
        // Both locks are given back before the list is generated, here as well as in the rebuild
        // lambda.
        release();
        GenerateSegmentListV2(shown);
        return;
    }

    song->RenderPhrases2(editing_mode == 1);
    MarkTracks();

    const int32_t laneX = LaneX();
    const int32_t bandWidth = BandWidth(shown->length);
    int32_t y = 0;
    int index = 0;
    // A band list that no longer matches the song is rebuilt from scratch.
    auto expect = [&](int32_t kind) -> segmentinfo*
    {
        // The index moves on only when the kind fits, so a band is claimed once at most. The
        // pointer is good only until the list is rebuilt.
        if (index >= CountSegments() || segments[static_cast<size_t>(index)].kind != kind) return nullptr;
        return &segments[static_cast<size_t>(index++)];
    };
    // Callers return right after this. Bands already moved may be left half updated, and
    // refill_lanes stays set, as it is cleared only at the end of a full pass.
    auto rebuild = [&]
    {
        release();
        GenerateSegmentListV2(shown);
    };

    if (DisplaysStructure())
    {
        segmentinfo* strip = expect(segment_kind::SEG_STRUCTURE_STRIP);
        if (strip == nullptr) return rebuild();
        strip->SetRect(laneX, y, bandWidth, timeline_height / 2);
        y += strip->height;
    }
    segmentinfo* timeline = expect(segment_kind::SEG_TIMELINE);
    if (timeline == nullptr) return rebuild();
    timeline->color = 0xFFFFFFFF;
    timeline->start = shown->start;
    timeline->length = shown->length;
    timeline->SetRect(laneX, y, bandWidth, timeline_height);
    y += timeline->height;
    // track_area_height is measured from here, so it leaves out the strip and the timeline but
    // includes the master track.
    const int32_t masterTop = y;

    // Noted before expect moves the index on, since LayoutChordCell finds the master band by its
    // number.
    const int masterIndex = index;
    segmentinfo* master = expect(segment_kind::SEG_MASTER_TRACK);
    if (master == nullptr) return rebuild();
    master->color = shown->marked ? 0xFFFF8080 : 0xFFFFFFFF;
    master->start = shown->start;
    master->length = shown->length;
    master->SetRect(laneX, y, bandWidth, master_track_height);
    int32_t contentWidth = 0;
    if (master->width > 0)
    {
        contentWidth = master->width;
        shown_length = master->length;
    }
    int cell = 0;
    bool missing = false;
    const int32_t masterY = master->y;
    ForEachChordSlot(shown,
                     [&](SongFragment* chord)
                     {
                         if (!missing) missing = LayoutChordCell(chord, masterIndex, cell++, masterY);
                     });
    // Catches both directions of change. With 5 stored cells, a sixth chord asks for cell 5 and is
    // reported missing, while 4 chords end with cell at 4, which differs from 5.
    if (missing || (master->phrases && cell != static_cast<int>(master->phrases->size()))) return rebuild();
    y += master->height;

    if (show_voicing_track != 0)
    {
        segmentinfo* voicing = expect(segment_kind::SEG_VOICING_TRACK);
        if (voicing == nullptr) return rebuild();
        voicing->SetRect(laneX, y, bandWidth, VoicingHeight());
        voicing->min_height = ScaledMinHeight();
        voicing->start = shown->start;
        voicing->length = shown->length;
        fVoicingLane.SetUpVoicingLane(*voicing, refill_lanes != 0);
        y += voicing->height;
    }

    for (Track* track : song->tracks)
    {
        if (!TrackIsShown(track)) continue;
        segmentinfo* band = expect(segment_kind::SEG_TRACK);
        // The kind alone is not enough: after tracks are reordered the kinds still fit, but the
        // bands would belong to the wrong tracks.
        if (band == nullptr || band->track != track) return rebuild();
        band->color = track->colour.ToARGB();
        band->start = shown->start;
        band->length = shown->length;
        band->SetRect(laneX, y, bandWidth,
                      editing_mode == 4 ? IdeaToolHeight(track->laneHeight)
                                        : SanitisedLaneHeight(track->laneHeight));
        band->min_height = ScaledMinHeight();
        // In mode 4 a band is never lower than its idea panel needs, whatever height the track
        // stores.
        if (const int32_t least = editing_mode == 4 ? IdeaToolColumn::LeastBandHeight(band->idea_panel) : 0;
            least > 0)
        {
            band->min_height = least;
            band->height = std::max(band->height, least);
        }
        // The band's height has to be settled before the note editor is placed in it and before y
        // moves past it.
        FitTrackBandToLiveRows(*band);
        if (track->type != Track::kTypeFolder && band->piano_roll != nullptr)
        {
            PhraseEditorElement2* roll = band->piano_roll;
            const EditingMode2 mode = LaneEditingMode(editing_mode, track->type);
            if (roll->mode != mode)
            {
                roll->SetEditingMode(mode);
                roll->layoutDirty[0] = roll->layoutDirty[1] = 1;
            }
            ConfigureLane(roll, *band, track);
            if (refill_lanes != 0)
            {
                roll->ClearHarmonyRegions();
                // A track's masterTrack counts from 1 while activeMasterTrack counts from 0: 3
                // against an active 2 is the same master track. A value of 0 never counts as
                // another one.
                const bool otherMaster =
                    track->masterTrack != 0 && track->masterTrack != song->activeMasterTrack + 1;
                FillHarmonyRegions(roll, shown, otherMaster);
            }
            roll->ComputeNoteRange();
            PlaceLaneEditor(roll, *band);
        }
        else if (track->type == Track::kTypeFolder && band->piano_roll != nullptr)
        {
            // A folder's note view follows the zoom and fits its notes again; the header places it.
            PhraseEditorElement2* roll = band->piano_roll;
            roll->SetHorizontalZoom(LaneZoom(pixels_per_beat, roll->maxPixelsPerQuarter));
            roll->fixedLowPitch = -1;
            roll->fixedRowHeight = -1.0f;
            roll->verticalResetPending = 1;
            if (roll->Window() != nullptr) roll->Invalidate();
            roll->ComputeNoteRange();
        }
        y += band->height;
        // Only curves that are shown and not single-valued have a lane. The test must agree with
        // the one that built the list, otherwise each pass ends in a rebuild.
        for (int i = 0; track->ccCurves && i < track->ccCurves->CountCurves(); ++i)
        {
            MIDICCCurve* curve = track->ccCurves->CurveAt(i);
            if ((curve->Flags() & MIDICCCurve::kShown) == 0 ||
                (curve->Flags() & MIDICCCurve::kSingleValue) != 0)
                continue;
            segmentinfo* lane = expect(segment_kind::SEG_CONTROLLER_LANE);
            if (lane == nullptr || lane->curve != curve) return rebuild();
            lane->color = track->colour.ToARGB();
            lane->SetRect(laneX, y, bandWidth, fRowSizing.ControllerLaneHeight(track, curve));
            y += lane->height;
        }
        for (PhraseController* processor : track->processors)
            for (int32_t l = 0; processor != nullptr && l < processor->CountParameters(); ++l)
            {
                const PhraseParameter* parameter = processor->ParameterAt(l);
                if (parameter == nullptr || !fLaneCurves.ShowsEnvelopeLane(*parameter)) continue;
                segmentinfo* lane = expect(segment_kind::SEG_ENVELOPE_LANE);
                // An envelope lane is known by its controller together with the parameter's index,
                // as one controller can have several lanes.
                if (lane == nullptr || lane->controller != processor || lane->parameter_index != l)
                    return rebuild();
                lane->color = track->colour.ToARGB();
                lane->SetRect(laneX, y, bandWidth, fRowSizing.EnvelopeLaneHeight(track, processor, l));
                y += lane->height;
            }
    }

    if (composite_mode != 0)
    {
        segmentinfo* composite = expect(segment_kind::SEG_COMPOSITE_TRACK);
        if (composite == nullptr) return rebuild();
        composite->color = 0xFFFFFFFF;
        composite->SetRect(laneX, y, bandWidth, composite_track_height);
        if (PhraseEditorElement2* roll = composite->piano_roll)
        {
            ConfigureLane(roll, *composite, nullptr);
            if (refill_lanes != 0)
            {
                roll->ClearHarmonyRegions();
                FillHarmonyRegions(roll, shown, false);
            }
            roll->ComputeNoteRange();
            PlaceLaneEditor(roll, *composite);
        }
        y += composite->height;
    }

    track_area_height = y - masterTop;
    segmentinfo* end = expect(segment_kind::SEG_END_ROW);
    // Bands left over after the end row also mean a stale list.
    if (end == nullptr || index != CountSegments()) return rebuild();
    end->SetRect(laneX, y, bandWidth, static_cast<int32_t>(PFontManager::ScaleSize(2.0f)));
    content_height = y + end->height;
    content_width = contentWidth + 26;
    release();
    // Cleared only now, so a pass that stopped early does not lose the request to refill the
    // harmony regions.
    refill_lanes = 0;
}

// Returns true when the cell is missing, which makes LayoutSegments rebuild the list, and false
// when it was placed. The fragment is assigned anew on each pass, so a cell follows its position
// in the chord order and not a particular chord.
bool SongView::LayoutChordCell(SongFragment* chord, int segment_index, int cell_index, int y)
{
    segmentinfo* band = SegmentAt(segment_index);
    if (band == nullptr || !band->phrases || cell_index < 0 ||
        cell_index >= static_cast<int>(band->phrases->size()))
        return true;
    segmentphrase& cell = (*band->phrases)[static_cast<size_t>(cell_index)];
    cell.fragment = chord;
    cell.x = TicksToPixels(chord->start - band->start) + band->x + 6;
    cell.y = y;
    cell.width = TicksToPixels(chord->length);
    const bool guitarRow = editor != nullptr && editor->Preferences().master_track_guitar_chord != 0;
    // With a master track of 80, a line of 16 and a chord name of 14, the cell is 50 high with the
    // guitar row and 64 without it.
    chord_cell_height = master_track_height - line_height - (guitarRow ? chord_name_height : 0);
    cell.height = chord_cell_height;
    const int32_t scheme = editor != nullptr ? editor->Preferences().master_track_color_option : 5;
    // Under any other scheme the cell keeps the colour it already has.
    if (scheme == 0 || scheme == 1 || scheme == 2 || scheme == 5) cell.color = ChordCellColor(chord);
    const Scale* scale = chord->GetScale(0);
    // A slot without a chord, or without a scale that is set, counts as not fitting and gets the
    // flag too. The other flags of the cell are kept.
    const bool fits = chord->HasChord() && scale != nullptr && SongFragment::IsScaleSet(*scale) &&
                      scale->ContainsChord(chord->chord);
    cell.flags = (cell.flags & ~segmentphrase::kOutOfScale) | (fits ? 0 : segmentphrase::kOutOfScale);
    return false;
}

// Fits the whole of fitted_ticks into the width, at 256 ticks a beat: 4096 ticks in 800 usable
// pixels give 256 / 4096 * 800 = 50 pixels a beat. The zoom is handed to the editors and chords
// bars before the base class lays out the children.
bool SongView::LayoutChildren(float width, float height)
{
    // A song without lines fits nothing: the zoom then stays at the editors' largest.
    fitted_pixels_per_beat =
        fitted_ticks > 0 ? 256.0f / static_cast<float>(fitted_ticks) * (width - PFontManager::ScaleSize(6))
                         : PhraseEditorElement2::kMaxPixelsPerQuarter;
    for (PhraseEditorElement2* fitted : fitted_editors)
    {
        // Each editor has its own largest zoom, so the common value passes through LaneZoom. The
        // chords bars below take it unchanged.
        fitted->SetHorizontalZoom(LaneZoom(fitted_pixels_per_beat, fitted->maxPixelsPerQuarter));
        fitted->ComputeNoteRange();
        fitted->CalculateLimits();
    }
    for (UIChordsBar* bar : fStructureView.chords_bars)
    {
        bar->zoom = fitted_pixels_per_beat;
        bar->LayOutBoxes();
    }
    return UIElement::LayoutChildren(width, height);
}
