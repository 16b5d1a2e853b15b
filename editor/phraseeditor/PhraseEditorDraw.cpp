// The element's paint: background, keyboard, shaded rows, grid, marks, rubber band, the phrases and the
// border, in that order. It also does the deferred layout work: fitting the zoom and rows to a new frame.
#include "editor/phraseeditor/BeatGrid.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/PhraseEditorTheme.h"

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIStyledRect.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace editing_flags;

namespace
{
// Bit n stands for pitch class n, counted from C. 0x54A has bits 1, 3, 6, 8 and 10 set, which are
// C#, D#, F#, G# and A#.
constexpr uint32_t kBlackKeyMask = 0x54A;

void FillSpanRect(PDrawSurface* surface, double left, double top, double right, double bottom,
                  uint32_t colour, int32_t mode = pixel_mode::Copy)
{
    // Written as negated comparisons so that a NaN edge is rejected along with an empty or
    // reversed span. Callers lean on this: a highlight or region that falls wholly outside the
    // view comes out reversed and simply paints nothing.
    if (!(right > left) || !(bottom > top)) return;
    surface->FillRect(PRect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                            static_cast<float>(bottom)},
                      mode, colour);
}

int DrawPitchClass(int pitch)
{
    // The % operator keeps the sign of a negative pitch, so 12 is added before the second
    // reduction. Pitch -1 gives -1, then 11, and can index a twelve-entry table; row walks do
    // start one pitch below the lowest visible one.
    return ((pitch % 12) + 12) % 12;
}

// Holds a song's track lock for as long as it lives, when it could take it without waiting.
class SongTryLock
{
public:
    // A null song counts as taken, so phrases without a song are still painted; the destructor
    // then has nothing to unlock. Callers must ask Taken() before they touch the song's tracks.
    explicit SongTryLock(Song* song) : fSong(song), fTaken(song == nullptr || song->trackLock.TryLock()) {}
    ~SongTryLock()
    {
        if (fSong != nullptr && fTaken) fSong->trackLock.Unlock();
    }
    // Copying is barred because two copies would each unlock the same lock.
    SongTryLock(const SongTryLock&) = delete;
    SongTryLock& operator=(const SongTryLock&) = delete;
    bool Taken() const { return fTaken; }

private:
    Song* fSong;
    bool fTaken;
};
} // namespace

// Converts a song tick to whole pixels from the start of the view, rounded to the nearest. The
// result does not include the left edge of the note area, so callers add x0, and it is negative
// for ticks before viewStartTick. At 20 pixels per quarter, a tick one and a half quarters into
// the view gives 30.
double PhraseEditorElement2::TickOffset(int64_t tick) const
{
    return std::floor((static_cast<double>(tick) - viewStartTick) * pixelsPerQuarter / kTicksPerQuarter +
                      0.5);
}

void PhraseEditorElement2::FitZoomToFrame()
{
    // zoomFrame remembers the frame the zoom was last fitted to, so a zoom changed since then
    // survives until the frame changes. Draw clears zoomFrame when it wants a new fit at an
    // unchanged size.
    if ((flags & EF_AUTO_ZOOM_WIDTH) == 0 || fFrame == zoomFrame) return;
    float x0 = 0, width = 0;
    GetNoteAreaSpan(&x0, &width);
    // The subtraction is done in 64 bits so that extreme tick values cannot overflow. A view
    // shorter than one quarter, or a reversed one, counts as one quarter, which keeps the division
    // below valid. A width of 800 over 16 quarters gives a scale of 50.
    int64_t beats = (int64_t{viewEndTick} - viewStartTick) / kTicksPerQuarter;
    if (beats < 1) beats = 1;
    float scale = static_cast<float>(width / static_cast<double>(beats));
    if (scale > static_cast<float>(maxPixelsPerQuarter)) scale = static_cast<float>(maxPixelsPerQuarter);
    SetHorizontalZoom(scale);
    zoomFrame = fFrame;
}

void PhraseEditorElement2::Draw(PDrawSurface* surface)
{
    const PRect frame = fFrame;
    // Layout that depends on the frame is redone only when the frame has changed or a reset was
    // asked for. Both conditions are cleared at the end of the block, so the next paint skips it.
    if (frame != lastFrame || verticalResetPending != 0)
    {
        // Without this, FitZoomToFrame would find the frame unchanged and return before fitting.
        if (verticalResetPending != 0) zoomFrame = PRect{0, 0, 0, 0};
        FitZoomToFrame();
        if ((flags & EF_AUTO_FIT_HEIGHT) != 0)
        {
            noteAreaHeight = frame.Height();
            // A negative fixedRowHeight means that no row height was chosen, so the pitch range is
            // spread over the height inside the margins. With a height of 120, a margin of 1 and
            // pitches 48 to 59, each of the 12 rows gets 118 / 12, about 9.8. The max keeps the
            // divisor at 1 or more when the range is reversed.
            if (fixedRowHeight < 0)
                ComputeRowLayout((frame.Height() - 2 * margin) /
                                 static_cast<float>(std::max(rangeHigh - rangeLow + 1, 1)));
        }
        lastFrame = frame;
        verticalResetPending = 0;
    }
    float x0 = 0, width = 0;
    GetNoteAreaSpan(&x0, &width);
    // A top pitch of 0 is taken to mean that the range has not been worked out yet. It has to be
    // known before the row count below is taken from it.
    if (topVisiblePitch == 0) ComputeNoteRange();
    // The view counts as at least 256 ticks wide, so an empty or reversed range still gets the
    // width of pixelsPerQuarter. A range of 1024 ticks at 20 pixels gives 80.
    contentWidth = static_cast<float>(std::floor(
        std::max<double>(256, static_cast<double>(viewEndTick) - viewStartTick) * pixelsPerQuarter / 256 +
        0.5));
    // The height comes from the rows, with minRows as the least, but a positive noteAreaHeight
    // replaces that result altogether. Both ends of the pitch range count, hence the + 1.
    const int rows = std::max<int>(minRows, topVisiblePitch - bottomVisiblePitch + 1);
    contentHeight = std::ceil(rows * rowHeight);
    if (noteAreaHeight > 0) contentHeight = noteAreaHeight - 2 * margin;
    // The string lines are spread over the whole frame, whatever rows a piano roll would show.
    if (mode == EM_TAB_DISPLAY || mode == EM_TAB_EDIT)
        contentHeight = std::max(contentHeight, frame.Height() - 2 * margin);
    // The return comes after the layout work on purpose of order: a call with no surface still
    // brings zoom, rows and content size up to date, and only the painting is left out.
    if (surface == nullptr || !(frame.Height() > 0)) return;

    const uint32_t workspace = phrase_theme::Colour(phrase_theme::kWorkspace);
    selectionOutline = phrase_theme::Colour(phrase_theme::kNoteSelectedBorder);
    selectionFill = phrase_theme::Colour(phrase_theme::kPhraseSelectedNote);
    const double contentRight = x0 + 2 * margin + contentWidth;
    const double contentBottom = frame.top + 2 * margin + contentHeight;
    FillSpanRect(surface, frame.left, frame.top, contentRight, contentBottom, workspace);

    // Every exit from here on puts this clip back, and any return added below must do the same, or
    // the caller would go on painting with the narrowed one.
    const PRect savedClip = surface->Clip();
    PRect clip = savedClip & frame;
    surface->SetClip(clip);
    // Turns the left edge of the clip back into a tick, the inverse of TickOffset. With the clip
    // 100 pixels right of x0 at 20 pixels per quarter, it lies 1280 ticks after viewStartTick. The
    // clamp matters because converting a double outside the int32_t range is undefined.
    // DrawShownInstances uses both ticks to choose the phrases to paint.
    firstVisibleTick = static_cast<int32_t>(std::clamp<double>(
        std::trunc(std::trunc((clip.left - x0) * 256.0) / pixelsPerQuarter + viewStartTick), INT32_MIN,
        INT32_MAX));
    // Built on firstVisibleTick plus the width of the clip, so it has to be computed second. Both
    // use the clip as it was before the keyboard narrows it.
    lastVisibleTick = static_cast<int32_t>(
        std::clamp<double>(std::trunc(std::trunc(clip.Width() * 256.0) / pixelsPerQuarter + firstVisibleTick),
                           INT32_MIN, INT32_MAX));

    const float inset = (flags & EF_LEFT_INSET) != 0 ? 6.0f : 0.0f;
    if ((flags & EF_KEYBOARD) != 0 && (flags & (EF_COMPACT | EF_AUDIO_TRACK)) == 0)
    {
        const uint32_t label = phrase_theme::Colour(phrase_theme::kPhraseSelectedLabel);
        // A keyboard kept in the parent stays at the parent's left edge while this element may
        // extend beyond it. The clip is then moved to the keyboard's edge, so that rows, grid and
        // phrases are not painted over the keys.
        if ((flags & EF_KEYBOARD_IN_PARENT) != 0 && Parent() != nullptr)
        {
            const float edge = Parent()->GetFrame().left + keyboardWidth;
            DrawKeyboard(surface, edge, frame.top, keyboardWidth, label);
            if (clip.left < edge) clip.left = edge;
        }
        else
        {
            DrawKeyboard(surface, x0 - inset, frame.top, keyboardWidth, label);
        }
    }

    if ((flags & (EF_COMPACT | EF_DRUMS)) == 0) ComputeOverlapLayers();
    // From here the painting is limited to the content as well as to the frame. The inset is
    // included on the left, and any narrowing made for the keyboard is kept.
    clip = clip &
           PRect{x0 - inset, frame.top, static_cast<float>(contentRight), static_cast<float>(contentBottom)};
    // With nothing of the content in view the paint ends here, so the border, badge and overlay
    // text are skipped too.
    if (!clip.IsValid())
    {
        surface->SetClip(savedClip);
        return;
    }
    surface->SetClip(clip);

    if (mode == EM_TAB_DISPLAY || mode == EM_TAB_EDIT)
    {
        // The rows become the guitar's string lines.
        DrawBeatGrid(surface, PRect{x0, frame.top, x0 + width, frame.bottom});
        DrawTabLanes(surface);
        surface->SetClip(savedClip);
        // A negative anchor x means that no rubber band is being dragged. The x values are
        // relative to the frame while the y values are used as they are, and min and max allow a
        // drag in any direction. The tablature branch returns early, so it has to paint its own
        // band.
        if (rubberAnchorX >= 0)
            FillSpanRect(surface, frame.left + std::min(rubberAnchorX, rubberCornerX),
                         std::min(rubberAnchorY, rubberCornerY),
                         frame.left + std::max(rubberAnchorX, rubberCornerX),
                         std::max(rubberAnchorY, rubberCornerY),
                         phrase_theme::Colour(phrase_theme::kRubberBox), pixel_mode::Blend);
        return;
    }

    fPaint.SelectRowLabel(false, rowHeight);
    // In display mode the shading is left out for block display and for rows of one pixel or less.
    // The other modes call it whatever the row height, and DrawRowShading applies its own limits
    // to each kind of shading.
    if ((blockDisplay == 0 && rowHeight > 1) || mode != EM_DISPLAY) DrawRowShading(surface, x0, contentRight);

    if ((flags & EF_BEAT_GRID) != 0)
        DrawGridLines(surface, PRect{x0, frame.top, x0 + width, frame.bottom}, pixelsPerQuarter,
                      GetGridTicks());

    // The marks stop one pixel short of the frame at the top and bottom.
    const double markTop = frame.top + 1, markBottom = frame.bottom - 1;
    if (rowHeight >= 3 && (flags & (EF_CLICKABLE_REGIONS | EF_REGION_HIGHLIGHT)) != 0 &&
        highlightedRegion >= 0 && !regions.empty())
    {
        // The index is held to the last region, so a highlight that outlives a shortened list
        // still reads a valid entry. The region is then cut to the view at both ends, with its end
        // computed in 64 bits.
        const PhraseEditorColourRegion& region =
            regions[std::min(static_cast<size_t>(highlightedRegion), regions.size() - 1)];
        FillSpanRect(surface, x0 + 1 + TickOffset(std::max(region.start, viewStartTick)), markTop,
                     x0 + 1 +
                         TickOffset(std::min<int64_t>(viewEndTick, int64_t{region.start} + region.length)),
                     markBottom, regionHighlightColour, pixel_mode::Blend);
    }
    if (highlightStart < highlightEnd)
    {
        uint32_t colour = phrase_theme::Colour(phrase_theme::kTimelineSelection);
        // A value below 0x1000000 has an alpha byte of zero and would blend to nothing, so a faint
        // white is used instead.
        if (colour < 0x1000000) colour = 0x15FFFFFF;
        const uint32_t active = phrase_theme::Colour(phrase_theme::kGlobalSelectionActive);
        // The switch replaces the colour chosen above with the active colour at alpha 0x60, and
        // the solid bars further down then mark both ends of the range.
        if (highlightSwitch != 0) colour = (active & 0xFFFFFF) | 0x60000000;
        const double left = x0 + 1 + TickOffset(highlightStart);
        const double right = x0 + 1 + TickOffset(highlightEnd);
        FillSpanRect(surface, left, markTop, right, markBottom, colour, pixel_mode::Blend);
        if (highlightSwitch != 0)
        {
            UIElementWindow* target = GetWindow();
            // The bars are two pixels at the window's scale, or one pixel when the element is in
            // no window.
            const double bar = target != nullptr ? 2 * target->GetUIScale() : 1;
            FillSpanRect(surface, left, markTop, left + bar, markBottom, active);
            FillSpanRect(surface, right - bar, markTop, right, markBottom, active);
        }
    }
    if ((flags & EF_POSITION_MARKER) != 0)
    {
        // positionMarkerTick counts from the start of the view, while TickOffset expects a song
        // tick and subtracts viewStartTick. Adding it here cancels that out. The marker is one
        // solid column with a half transparent column on each side.
        const double x = x0 + TickOffset(int64_t{positionMarkerTick} + viewStartTick);
        const uint32_t bar = phrase_theme::Colour(phrase_theme::kTimelineBarSelected);
        const double top = frame.top + margin, bottom = top + contentHeight;
        FillSpanRect(surface, x, top, x + 1, bottom, bar);
        FillSpanRect(surface, x - 1, top, x, bottom, (bar & 0xFFFFFF) | 0x80000000, pixel_mode::Blend);
        FillSpanRect(surface, x + 1, top, x + 2, bottom, (bar & 0xFFFFFF) | 0x80000000, pixel_mode::Blend);
    }
    // In these modes the envelope lies beneath the phrases. The two envelope modes draw it after
    // the phrases instead, once the caller's clip is back.
    if ((mode == EM_DISPLAY || mode == EM_LANE_EDIT) && showEnvelope != 0) DrawTrackEnvelope(surface);
    if (rubberAnchorX >= 0)
    {
        FillSpanRect(surface, frame.left + std::min(rubberAnchorX, rubberCornerX),
                     std::min(rubberAnchorY, rubberCornerY),
                     frame.left + std::max(rubberAnchorX, rubberCornerX),
                     std::max(rubberAnchorY, rubberCornerY), phrase_theme::Colour(phrase_theme::kRubberBox),
                     pixel_mode::Blend);
    }

    if ((flags & EF_DROP_STRIP) != 0 && (flags & EF_COMPACT) != 0 && dropMarkerState != 0)
        DrawDropHatch(surface, PRect{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1},
                      dropMarkerState == 1 ? 0xFF44FF44 : 0xFFFF4444, pixel_mode::Blend);

    // The song's lock is only tried here, so that the window never waits for a render or a save: phrases
    // left unpainted while another thread held it are painted again on the next frame. Left at that, they
    // would stay missing until something else happened to repaint them.
    fPaintRefused = !DrawShownInstances(surface);
    surface->SetClip(savedClip);
    // Only the part this paint was asked for is invalidated, since the rest of the element was not
    // attempted. Without a window no repaint is requested, but fPaintRefused still records the
    // refusal.
    if (fPaintRefused && Window() != nullptr) InvalidateRect(savedClip & frame, false);
    if (mode == EM_GLOBAL_ENVELOPE || mode == EM_TRACK_ENVELOPE) DrawTrackEnvelope(surface);

    if ((flags & EF_MARGIN) != 0)
    {
        // The right edge takes in both margins, the content, the keyboard width and the inset,
        // with 14 more pixels for a keyboard in compact mode. The top and left sides are darker
        // than the bottom and right ones, and the right side is painted last, so it wins the
        // corners it shares.
        const double right = frame.left + 2 * margin + contentWidth + keyboardWidth +
                             ((flags & EF_KEYBOARD) != 0 && (flags & EF_COMPACT) != 0 ? 14 : 0) + inset;
        const double bottom = frame.top + 2 * margin + contentHeight;
        FillSpanRect(surface, frame.left, frame.top, right, frame.top + margin, 0xFF808080);
        FillSpanRect(surface, frame.left, frame.top + margin + contentHeight, right, bottom, 0xFFAAAAAA);
        FillSpanRect(surface, frame.left, frame.top, frame.left + margin, bottom, 0xFF808080);
        FillSpanRect(surface, right - margin, frame.top, right, bottom, 0xFFAAAAAA);
    }
    // These three come last so that they lie over the phrases and the border, and they run with
    // the caller's clip, not the content clip.
    DrawDropMarker(surface);
    DrawEditedBadge(surface, x0);
    DrawOverlayText(surface);
}

void PhraseEditorElement2::DrawDropMarker(PDrawSurface* surface)
{
    // A zero top or bottom means that there is no marker, and a reversed or empty span is not
    // drawn either.
    if (markerTop == 0 || markerBottom == 0 || !(markerTop < markerBottom)) return;
    // The drag feedback gives window positions; anything far off every surface is not drawn.
    constexpr float kFarOff = 1e6f;
    // The negated test also turns away NaN and infinity. Since it bounds all four edges, the dash
    // loop below has a bounded number of steps.
    for (const float value : {markerTop, markerBottom, markerLeft, markerRight})
        if (!(std::fabs(value) < kFarOff)) return;
    constexpr uint32_t kDashColours[2] = {0xFFFF5555, 0xFFFFFFFF};
    constexpr double kDash = 4;
    if (markerDashed != 0)
    {
        const bool horizontal = markerHorizontal != 0;
        const PRect clip = surface->Clip();
        const double from = horizontal ? markerLeft : markerTop;
        // The end is cut at the clip as well, so a long marker costs no more than its visible
        // dashes.
        const double to =
            std::min<double>(horizontal ? markerRight : markerBottom, horizontal ? clip.right : clip.bottom);
        // Dashes before the clip are counted, not drawn, so that the pattern keeps its phase.
        const double skipped =
            std::max(0.0, std::floor(((horizontal ? clip.left : clip.top) - from) / kDash) - 1);
        int64_t piece = static_cast<int64_t>(skipped);
        for (double at = from + skipped * kDash; at < to; at += kDash, ++piece)
        {
            const double end = std::min(at + kDash, to);
            if (horizontal)
                FillSpanRect(surface, at, markerTop - 1, end, markerTop + 1, kDashColours[piece & 1]);
            else
                FillSpanRect(surface, markerLeft - 1, at, markerLeft + 1, end, kDashColours[piece & 1]);
        }
        return;
    }
    const uint32_t active = phrase_theme::Colour(phrase_theme::kGlobalSelectionActive);
    // An undashed marker is a solid line two pixels wide centred on its left edge, with a
    // translucent fill over its whole area.
    FillSpanRect(surface, markerLeft - 1, markerTop, markerLeft + 1, markerBottom, active);
    FillSpanRect(surface, markerLeft, markerTop, markerRight, markerBottom, (active & 0xFFFFFF) | 0x50000000,
                 pixel_mode::Blend);
}

void PhraseEditorElement2::DrawEditedBadge(PDrawSurface* surface, float x0)
{
    constexpr uint32_t kEditedDefinition = 0x200000;
    // The Edited badge is for an element showing exactly one phrase of its own and no tracks. The
    // null test must stay ahead of the read of the definition's flags. A non-zero painterStatus
    // overrides all of this and shows its own text instead.
    const bool due = mode != EM_EDIT_RHYTHM && tracks.CountItems() == 0 && instances.CountItems() == 1 &&
                     (flags & EF_NO_EDITED_BADGE) == 0 && instances.ItemAt(0) != nullptr &&
                     (instances.ItemAt(0)->definition.flags & kEditedDefinition) != 0;
    if (painterStatus == 0 && !due) return;
    const std::string text = painterStatus != 0 ? std::string("[m]") + painterStatusText.String() + "[/m]"
                                                : std::string("[m]Edited[/m]");
    const uint32_t workspace = phrase_theme::Colour(phrase_theme::kWorkspace);
    // A weighted sum of red, green and blue whose weights add up to 256, so it runs from 0 to
    // 65280. The limit of 30720 is 120 * 256: a workspace of 0x202020 gives 8192 and counts as
    // dark, which selects light text and a light backing.
    const uint32_t brightness =
        76 * ((workspace >> 16) & 0xFF) + 152 * ((workspace >> 8) & 0xFF) + 28 * (workspace & 0xFF);
    const bool dark = brightness < 30720;
    PFormattedText block(text.c_str(), nullptr, dark ? 0xC0FFFFFF : 0xC0000000);
    int32_t tw = 0, th = 0;
    block.GetSize(&tw, &th);
    const float lineHeight = PFontManager::Get()->GetLineHeight();
    PRect box{x0 + 8, fFrame.top + 8, 0, 0};
    // Adding the text height to its width leaves half that height free at each end for the rounded
    // corners.
    box.right = box.left + static_cast<float>(tw + th);
    box.bottom = box.top + lineHeight;
    // DrawStyledRect takes a pointer, so it is handed a copy and box stays as computed for placing
    // the text.
    PRect body = box;
    DrawStyledRect(surface, &body, 0, 0, static_cast<int>(lineHeight) / 2, dark ? 0x30FFFFFF : 0x30000000, 3,
                   false, false, styled_corners::kAll);
    const PPoint at{box.left + std::floor((box.Width() - static_cast<float>(tw)) / 2),
                    box.top + std::floor((box.Height() - static_cast<float>(th)) / 2)};
    block.Draw(surface, &at);
}

void PhraseEditorElement2::SetOverlayText(const char* text)
{
    // Null is treated as an empty string, which takes the overlay away. Setting the text already
    // shown returns early, so repeated calls cause no repaint.
    const PString next(text != nullptr ? text : "");
    if (next == overlayText) return;
    overlayText = next;
    Invalidate();
}

void PhraseEditorElement2::DrawOverlayText(PDrawSurface* surface)
{
    if (overlayText.IsEmpty()) return;
    // Centred on a dimmed band, so that it reads over notes of either theme.
    PFormattedText block(overlayText.String(), nullptr, 0xFFFFFFFF);
    int32_t tw = 0, th = 0;
    block.GetSize(&tw, &th);
    const float lineHeight = PFontManager::Get()->GetLineHeight();
    // One line height is left free on each side and a quarter of one above and below. Text of 100
    // by 40 with a line height of 16 gets a band of 132 by 48.
    const float width = static_cast<float>(tw) + 2 * lineHeight;
    const float height = std::max(lineHeight, static_cast<float>(th)) + lineHeight / 2;
    PRect box{std::floor(fFrame.left + (fFrame.Width() - width) / 2),
              std::floor(fFrame.top + (fFrame.Height() - height) / 2), 0, 0};
    box.right = box.left + width;
    box.bottom = box.top + height;
    PRect body = box;
    DrawStyledRect(surface, &body, 0, 0, static_cast<int>(lineHeight) / 2, 0xB0000000, 3, false, false,
                   styled_corners::kAll);
    const PPoint at{box.left + std::floor((box.Width() - static_cast<float>(tw)) / 2),
                    box.top + std::floor((box.Height() - static_cast<float>(th)) / 2)};
    block.Draw(surface, &at);
}

// Paints the phrases that meet the visible ticks, from the element's own list or from its tracks,
// and returns false when any track's lock was refused. The lambdas share previous and heldBack, so
// the order in which phrases are visited decides both stack levels and what ends up on top. It
// relies on Draw having set firstVisibleTick and lastVisibleTick.
bool PhraseEditorElement2::DrawShownInstances(PDrawSurface* surface)
{
    bool allPainted = true;
    std::vector<PhraseInstance*> heldBack;
    PhraseInstance* previous = nullptr;
    // A negative first_note_start means that notes begin before the phrase does, so they count
    // towards its left edge. A phrase at 1024 with a first note at -128 is reached from tick 896.
    auto reachesPastView = [&](PhraseInstance* instance)
    { return int64_t{instance->start} + std::min(instance->first_note_start, 0) >= lastVisibleTick; };
    auto isVisible = [&](PhraseInstance* instance)
    {
        return !reachesPastView(instance) &&
               firstVisibleTick < int64_t{instance->start} + instance->GetLinkedLength();
    };
    // Phrases stacked at one tick count up, across tracks too: the hit test finds each one's tab by it.
    auto stack = [&](PhraseInstance* instance)
    {
        // Compares only with the phrase visited just before, so starts of 0, 0 and 512 give levels
        // 0, 1 and 0. Each phrase must pass through here once per paint; a second visit would
        // alter its level.
        instance->stack_level =
            previous != nullptr && previous->start == instance->start ? previous->stack_level + 1 : 0;
        previous = instance;
    };
    auto paintOrHold = [&](PhraseInstance* instance)
    {
        // Without overlap layers selected phrases go last, so that they lie on top.
        if (overlapStyle != 0 || instance->selected == 0)
            DrawPhraseInstance(surface, instance);
        else
            heldBack.push_back(instance);
    };
    // Walks a track's phrases in start order up to the first one beyond the view.
    auto walkTrack = [&](Track* track, auto&& visit)
    {
        for (int i = 0; i < track->phrases.CountItems(); ++i)
        {
            PhraseInstance* instance = track->phrases.ItemAt(i);
            if (instance == nullptr) continue;
            // The break is right only while the track keeps its phrases sorted by start. Each
            // caller takes the song's lock before walking the list.
            if (reachesPastView(instance)) break;
            if (isVisible(instance)) visit(instance);
        }
    };
    if (tracks.CountItems() == 0)
    {
        // The element's own phrases are painted without a song lock, and the whole list is scanned
        // because no order is assumed for it.
        for (int i = 0; i < instances.CountItems(); ++i)
            if (PhraseInstance* instance = instances.ItemAt(i); instance != nullptr && isVisible(instance))
            {
                stack(instance);
                paintOrHold(instance);
            }
    }
    else
    {
        for (int t = 0; t < tracks.CountItems(); ++t)
        {
            Track* track = tracks.ItemAt(t);
            if (track == nullptr || track->GetCompositeMode() == 2) continue;
            Song* song = track->GetSong();
            // A rhythm track's patterns repeat until the next one: the phrase it keeps of all their hits over
            // the whole song is painted first, its own phrases over it.
            if (track->GetType() == Track::kTypeRhythm && (flags & EF_COMPACT) != 0)
            {
                // The lock has a scope of its own, so it is released before the same song is tried
                // again below. The two tries can turn out differently, and either refusal makes
                // the result false.
                SongTryLock lock(song);
                if (lock.Taken())
                    DrawPhraseInstance(surface, &track->rhythmPhrase);
                else
                    allPainted = false;
            }
            if ((flags & EF_EDIT_ALL_INSTANCES) == 0)
            {
                SongTryLock lock(song);
                if (!lock.Taken())
                {
                    // The track is left out of this paint, but the loop goes on, because the next
                    // track's lock may be free.
                    allPainted = false;
                    continue;
                }
                walkTrack(track,
                          [&](PhraseInstance* instance)
                          {
                              stack(instance);
                              paintOrHold(instance);
                          });
                continue;
            }
            // Every phrase of the lane is editable: first the boxes of all of them (the first pass draws no
            // notes), then their notes over the boxes, so that no box hides a neighbour's notes.
            const int32_t envelopeMode = song != nullptr ? song->globalEnvelopeMode : 0;
            // Tells the second pass whether stack levels were set and selected phrases were held
            // back already. It stays false when the first pass was not due and also when its lock
            // was refused.
            bool firstPassRan = false;
            if (track->GetCompositeMode() == 0 && envelopeMode == 0)
            {
                SongTryLock lock(song);
                if (lock.Taken())
                {
                    firstPassRan = true;
                    // The pass is signalled through the element's flags, so it stays set beyond
                    // this block until the second pass clears it.
                    flags |= EF_FIRST_PAINT_PASS;
                    walkTrack(track,
                              [&](PhraseInstance* instance)
                              {
                                  stack(instance);
                                  paintOrHold(instance);
                              });
                }
                else
                    allPainted = false;
            }
            {
                SongTryLock lock(song);
                if (lock.Taken())
                {
                    // The second pass runs with EF_EDIT_ALL_INSTANCES off as well.
                    flags &= ~(EF_FIRST_PAINT_PASS | EF_EDIT_ALL_INSTANCES);
                    walkTrack(track,
                              [&](PhraseInstance* instance)
                              {
                                  // A selected phrase the first pass held back is painted with the others
                                  // held back; one it never saw is held back now, so that none is lost.
                                  if (!firstPassRan) stack(instance);
                                  if (overlapStyle != 0 || instance->selected == 0)
                                      DrawPhraseInstance(surface, instance);
                                  else if (envelopeMode != 0 || !firstPassRan)
                                      heldBack.push_back(instance);
                              });
                }
                else
                    allPainted = false;
            }
            // The second pass may have cleared this flag. The test at the top of the loop reads it
            // for the next track, which would otherwise get only the single pass.
            flags |= EF_EDIT_ALL_INSTANCES;
        }
    }
    // Held back phrases are painted after all tracks, in the order they were met, so a selected
    // phrase also lies over those of later tracks.
    for (PhraseInstance* instance : heldBack)
        DrawPhraseInstance(surface, instance);
    return allPainted;
}

void PhraseEditorElement2::DrawRowShading(PDrawSurface* surface, double x0, double contentRight)
{
    const PRect frame = fFrame;
    const bool plainRows = (flags & (EF_COMPACT | EF_AUDIO_TRACK | EF_DRUMS)) == 0;
    const uint32_t shaded = phrase_theme::Colour(phrase_theme::kShadedKey);
    // Rows are counted upwards from this line near the bottom of the frame, and verticalOffset
    // moves them all up together.
    const double start = static_cast<double>(frame.bottom) - margin - verticalOffset;
    auto walk = [&](auto&& visit)
    {
        // A row height of zero or less would never bring the walk to the top of the frame.
        if (!(rowHeight > 0)) return;
        // The walk starts one row below the lowest visible pitch, to fill a strip that scrolling
        // uncovers. With start at 200, rows of 10 and a lowest pitch of 48, it visits 47 at 200,
        // then 48 at 190. The top is tested after the visit, so a row cut by the frame's top edge
        // is still shaded.
        for (int k = 0; k < PDrawSurface::kMaxDimension + 2; ++k)
        {
            const double top = start - k * static_cast<double>(rowHeight);
            visit(bottomVisiblePitch - 1 + k, top);
            if (top < frame.top) break;
        }
    };
    // Walks the regions from the one holding the first visible tick, giving each the segment of the view it
    // covers.
    auto walkSegments = [&](const auto& regionsList, auto&& visitSegment)
    {
        // Stays at the list's size when no region holds the start of the view, and then no segment
        // is visited at all.
        size_t first = regionsList.size();
        for (size_t i = 0; i < regionsList.size(); ++i)
        {
            const auto& region = *regionsList[i];
            if (viewStartTick >= region.start &&
                int64_t{viewStartTick} < int64_t{region.start} + region.length)
            {
                first = i;
                break;
            }
        }
        int64_t segmentStart = viewStartTick;
        for (size_t i = first; i < regionsList.size() && segmentStart < viewEndTick; ++i)
        {
            const auto& region = *regionsList[i];
            // Each segment begins where the last one ended, so the regions must be in order. A
            // view from 512 to 1536 over regions meeting at 1024 yields 512 to 1024 and 1024 to
            // 1536.
            const int64_t segmentEnd = std::min<int64_t>(viewEndTick, int64_t{region.start} + region.length);
            visitSegment(region, x0 + 1 + TickOffset(segmentStart), x0 + 1 + TickOffset(segmentEnd));
            segmentStart = segmentEnd;
        }
    };

    if (scaleShading != 0 && rowHeight >= 3 && plainRows)
    {
        walkSegments(scaleRegions,
                     [&](const ScaleRegion& region, double left, double right)
                     {
                         walk(
                             [&](int pitch, double top)
                             {
                                 const bool inScale =
                                     region.inScale[static_cast<size_t>(DrawPitchClass(pitch))] != 0;
                                 // A setting of 1 shades the rows in the scale, and any other
                                 // non-zero setting shades those outside it.
                                 if (inScale == (scaleShading == 1))
                                     FillSpanRect(surface, left, top + 1, right, top + rowHeight - 1, shaded);
                             });
                     });
    }
    else if (rowHeight >= 4 && (flags & EF_DRUMS) != 0)
    {
        walk(
            [&](int pitch, double top)
            {
                // Drum rows are striped by odd and even pitch, without regard to black and white
                // keys.
                if ((pitch & 1) != 0)
                    FillSpanRect(surface, x0 + 1, top, contentRight, top + rowHeight, shaded);
            });
    }
    else if ((flags & (EF_HARMONY_ROWS_A | EF_SHADE_WHITE_KEYS)) != 0 && rowHeight >= 4 && plainRows)
    {
        walk(
            [&](int pitch, double top)
            {
                const bool black = ((kBlackKeyMask >> DrawPitchClass(pitch)) & 1) != 0;
                // The two flags work independently: one shades the black keys, the other the white
                // keys, and with both set every row is shaded.
                if ((black && (flags & EF_HARMONY_ROWS_A) != 0) ||
                    (!black && (flags & EF_SHADE_WHITE_KEYS) != 0))
                    FillSpanRect(surface, x0 + 1, top, contentRight, top + rowHeight, shaded);
            });
    }
    // This is a separate test, so the lines can come on top of the drum or key shading above,
    // though not together with scale shading.
    if ((flags & EF_HARMONY_ROWS_B) != 0 && rowHeight >= 4 && (flags & (EF_COMPACT | EF_AUDIO_TRACK)) == 0 &&
        scaleShading == 0)
    {
        for (int k = 0; k < PDrawSurface::kMaxDimension; ++k)
        {
            const int pitch = bottomVisiblePitch + k;
            const double edge = start - (k + 1) * static_cast<double>(rowHeight);
            if (edge < frame.top) break;
            // The line lies on the upper edge of a row and is drawn only if the next pitch up is a
            // white key. Pitch 59 gets one, as 60 is a C, while pitch 60 does not, as 61 is a C#.
            if (((kBlackKeyMask >> DrawPitchClass(pitch + 1)) & 1) == 0)
                FillSpanRect(surface, x0 + 1, std::floor(edge), contentRight, std::floor(edge) + 1, shaded);
        }
    }
    if (chordShading != 0 && rowHeight >= 3 && plainRows)
    {
        const uint32_t chordNote = phrase_theme::Colour(phrase_theme::kChordNote);
        const uint32_t rootNote = phrase_theme::Colour(phrase_theme::kChordRootNote);
        const uint32_t chordTransposed = phrase_theme::Colour(phrase_theme::kChordNoteTransposed);
        const uint32_t rootTransposed = phrase_theme::Colour(phrase_theme::kChordRootNoteTransposed);
        walkSegments(chordRegions,
                     [&](const ChordRegion& region, double left, double right)
                     {
                         if (region.noteCount == 0) return;
                         walk(
                             [&](int pitch, double top)
                             {
                                 const int pitchClass = DrawPitchClass(pitch);
                                 if (region.pitchClassFlags[static_cast<size_t>(pitchClass)] ==
                                     ChordRegion::kNotInChord)
                                     return;
                                 // Starts from the colour for a chord tone in another octave and
                                 // refines it. For notes 48, 52 and 55 with 48 as firstNote, row
                                 // 48 gets the root colour, 60 the transposed root, 52 the chord
                                 // colour and 64 the transposed chord colour.
                                 uint32_t colour = chordTransposed;
                                 if (pitchClass == DrawPitchClass(region.firstNote))
                                 {
                                     colour = pitch == region.firstNote ? rootNote : rootTransposed;
                                 }
                                 else
                                 {
                                     // At most seven entries of notes are read, however large
                                     // noteCount is.
                                     for (int i = 0; i < std::min(region.noteCount, 7); ++i)
                                         if (region.notes[static_cast<size_t>(i)] == pitch)
                                             colour = chordNote;
                                 }
                                 FillSpanRect(surface, left, top + 1, right, top + rowHeight - 1, colour);
                             });
                     });
    }
}
