// The phrase envelope over the rows: a pitch curve drawn as a thick line with a disc at each point.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "framework/ColorConversion.h"
#include "framework/PDrawSurface.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/curves/MIDICCCurve.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>

using namespace editing_flags;

namespace
{
// Paints the first track's pitch envelope over the rows and lets the mouse edit its points.
// Painting runs under the song's track lock and walks the points from left to right, while a press
// goes through EditedEnvelope to pick the curve, changes it, and then renders through
// RenderAfterEnvelopeEdit. Drawing and hit testing place a point with the same rounded y formula,
// so a disc is hit where it is seen; a change to one has to be made in the other. The mode decides
// whether the song's envelope or the track's is meant.
uint32_t FullySaturated(uint32_t colour)
{
    uint8_t h = 0, s = 0, v = 0;
    RGBToHSV(static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
             static_cast<uint8_t>(colour), &h, &s, &v);
    uint8_t r = 0, g = 0, b = 0;
    HSVToRGB(h, 255, v, &r, &g, &b);
    return (colour & 0xFF000000) | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}
} // namespace

// Skips the envelope for this paint when the lock is held elsewhere, because TryLock does not
// wait. Past that line each path has to reach the Unlock at the end, so an early return added in
// between would leave the song locked.
void PhraseEditorElement2::DrawTrackEnvelope(PDrawSurface* surface)
{
    if (tracks.CountItems() == 0) return;
    Track* track = tracks.ItemAt(0);
    if (track == nullptr || track->GetType() == Track::kTypeAudio) return;
    Song* song = track->GetSong();
    // A track without an envelope of its own follows the song's: it takes a fresh copy first, under the
    // track lock, since the renderer reads the track's envelope.
    if (song != nullptr && !song->trackLock.TryLock()) return;
    // Read before GetEnvelope, which may give the track a copy of the song's envelope. The track's
    // colour is used only if the flag was set before that call and still is after it; otherwise
    // the line is black.
    const bool own = track->hasPhraseEnvelope != 0 || song == nullptr;
    const PhraseController& trackEnvelope = track->GetEnvelope();
    if (mode == EM_GLOBAL_ENVELOPE)
    {
        if (song != nullptr) DrawEnvelopeCurve(surface, song->globalEnvelope, 0xFF000000, 0xFF008FFF);
    }
    else if (mode == EM_TRACK_ENVELOPE)
    {
        const uint32_t line =
            own && track->hasPhraseEnvelope != 0 ? FullySaturated(track->colour.ToARGB()) : 0xFF000000;
        DrawEnvelopeCurve(surface, trackEnvelope, line, 0xFF000000);
    }
    else
    {
        DrawEnvelopeCurve(surface, trackEnvelope, 0xFFCCCCCC, 0xFFCCCCCC);
    }
    if (song != nullptr) song->trackLock.Unlock();
}

// Walks the points with a pen at the last position. The disc of a point waits in discDue until the
// line leaving it is drawn, so it lies on top of both lines that meet there.
void PhraseEditorElement2::DrawEnvelopeCurve(PDrawSurface* surface, const PhraseController& envelope,
                                             uint32_t lineColour, uint32_t discColour)
{
    float x0 = 0, width = 0;
    GetNoteAreaSpan(&x0, &width);
    const float r = rowHeight;
    // Thickness follows the row height: rows of 8 pixels give 4 and a disc radius of 8, rows of 3
    // give 1 and the smallest radius, 5.
    const int thickness = r > 9 ? 5 : r > 7 ? 4 : r > 5 ? 3 : r > 3 ? 2 : 1;
    const float radius = std::max(2.0f * static_cast<float>(thickness), 5.0f);
    const PhraseParameter* parameter = envelope.CountParameters() > 0 ? envelope.ParameterAt(0) : nullptr;
    auto valueAt = [&](int32_t tick) { return parameter != nullptr ? parameter->ReadAt(tick) : 0.0f; };
    const double base = static_cast<double>(fFrame.bottom) - margin - verticalOffset;
    auto yFor = [&](double value)
    { return static_cast<float>(std::floor(base - (value - bottomVisiblePitch) * rowHeight + 0.5)); };

    // The curve enters at the left edge with the value read there, and without a disc, since no
    // point needs to lie on that tick.
    PPoint pen{x0, yFor(valueAt(viewStartTick))};
    bool discDue = false;
    // Points far off the frame are held near it, so that no line walks an unbounded length.
    constexpr float kReach = PDrawSurface::kMaxDimension;
    auto held = [&](PPoint p)
    {
        return PPoint{std::clamp(p.x, fFrame.left - kReach, fFrame.right + kReach),
                      std::clamp(p.y, fFrame.top - kReach, fFrame.bottom + kReach)};
    };
    auto lineTo = [&](PPoint to)
    {
        // Clamping would let a NaN through, so a line with an end that is not finite is left out
        // before held() is applied.
        if (!std::isfinite(pen.x) || !std::isfinite(pen.y) || !std::isfinite(to.x) || !std::isfinite(to.y))
            return;
        const PPoint a = held(pen), b = held(to);
        surface->DrawThickLineAA(a.x, a.y, b.x, b.y, lineColour, thickness);
    };
    auto dueDisc = [&]
    {
        if (discDue && std::isfinite(pen.x) && std::isfinite(pen.y))
        {
            const PPoint at = held(pen);
            surface->DrawCircle(at.x, at.y, radius, -1, discColour, pixel_mode::Blend);
        }
    };
    // The closing line runs to the end of the view's whole beats.
    auto close = [&]
    {
        // At least one beat, and a started beat is dropped: a view of 4.5 beats closes its line
        // after 4. The value at that end is still the one read at viewEndTick.
        const int64_t beats = std::max<int64_t>(1, (int64_t{viewEndTick} - viewStartTick) / kTicksPerQuarter);
        const PPoint end{static_cast<float>(x0 + 2 * margin + std::floor(beats * pixelsPerQuarter + 0.5)),
                         yFor(valueAt(viewEndTick))};
        lineTo(end);
        dueDisc();
    };
    // A missing parameter or a single value leaves no points to walk, so the loop is skipped and
    // close() draws one line across the view, at 0 when there is no parameter.
    const bool constant = parameter == nullptr || (parameter->flags & PhraseParameter::kSingleValue) != 0;
    const int count = constant ? 0 : parameter->curve.CountPoints();
    for (int i = 0; i < count; ++i)
    {
        const MIDICCPoint& point = parameter->curve.PointAt(i);
        if (point.tick < viewStartTick) continue;
        // A point right on the left edge replaces the pen's start and needs no line, only its
        // disc. If several share the tick, the last one counts.
        if (point.tick == viewStartTick)
        {
            pen = PPoint{x0, yFor(point.value)};
            discDue = true;
            continue;
        }
        // The first point past the view ends the walk, which relies on the points being in tick
        // order. The closing line heads for the value at the view's end, not for the point itself.
        if (point.tick > viewEndTick)
        {
            close();
            return;
        }
        const PPoint to{XForTick(point.tick), yFor(point.value)};
        lineTo(to);
        dueDisc();
        pen = to;
        discDue = true;
        // No line leaves a point on the view's last tick, so its disc is drawn here, after the pen
        // has moved onto it, and close() is not needed.
        if (point.tick == viewEndTick)
        {
            dueDisc();
            return;
        }
    }
    close();
}

// Returns null without a track, for an audio track, and in the global mode without a song.
// trackOut stays untouched in the first two cases, so a caller has to test the result before using
// the track.
PhraseController* PhraseEditorElement2::EditedEnvelope(Track** trackOut)
{
    Track* track = tracks.CountItems() != 0 ? tracks.ItemAt(0) : nullptr;
    if (track == nullptr || track->GetType() == Track::kTypeAudio) return nullptr;
    Song* song = track->GetSong();
    // A track that follows the song's envelope takes a fresh copy of it on every press.
    PhraseController& own = track->GetEnvelope();
    *trackOut = track;
    if (mode == EM_GLOBAL_ENVELOPE) return song != nullptr ? &song->globalEnvelope : nullptr;
    return &own;
}

// An edit of the song's envelope invalidates and renders through the song, as tracks may follow
// it; an edit of the track's envelope marks only that track dirty and updates it.
void PhraseEditorElement2::RenderAfterEnvelopeEdit(Track* track)
{
    Song* song = track->GetSong();
    if (mode == EM_GLOBAL_ENVELOPE && song != nullptr)
    {
        song->InvalidateTracks(0, 0x7FFFFF, true);
        song->RenderPhrases2(false);
        return;
    }
    track->MarkAllDirty(true);
    track->Update();
}

// A double click on a point removes it, and one on empty space adds a point and goes on dragging
// it. A single click drags the point under it and does nothing elsewhere.
void PhraseEditorElement2::HandleEnvelope_LeftClick(PPoint point, int clicks)
{
    Track* track = nullptr;
    PhraseController* envelope = EditedEnvelope(&track);
    PhraseParameter* parameter =
        envelope != nullptr && envelope->CountParameters() > 0 ? envelope->ParameterAt(0) : nullptr;
    if (parameter == nullptr) return;
    MIDICCCurve& curve = parameter->curve;
    const double base = static_cast<double>(fFrame.bottom) - margin - verticalOffset;
    // The inverse of the drawing's y formula, without its rounding. With base 500, rows of 10
    // pixels and bottomVisiblePitch 40, y 300 gives 200 / 10 + 40 = 60, which is drawn at 300
    // again.
    auto valueAtY = [&](float y) { return static_cast<float>((base - y) / rowHeight + bottomVisiblePitch); };
    // Outside the top and bottom margins a new point is given the value -1. The drag below does
    // not use this test and takes its value straight from the pointer.
    const bool inside = point.y >= fFrame.top + margin && point.y <= fFrame.bottom - margin;
    const float value = inside ? valueAtY(point.y) : -1.0f;

    int hit = -1;
    for (int i = 0; i < curve.CountPoints(); ++i)
    {
        const MIDICCPoint& p = curve.PointAt(i);
        const double py = std::floor(base - (p.value - bottomVisiblePitch) * rowHeight + 0.5);
        const double px = XForTick(p.tick);
        // Compares squared distances, so a hit lies less than 10 pixels away: an offset of 6 and 7
        // (85) hits, 6 and 8 (100) misses. Among close points the first in the curve wins.
        if ((py - point.y) * (py - point.y) + (px - point.x) * (px - point.x) < 100)
        {
            hit = i;
            break;
        }
    }
    auto ownEnvelope = [&]
    {
        // Only the track mode marks the envelope as the track's own; an edit of the song's
        // envelope leaves the flag alone, so that the track goes on following the song.
        if (mode == EM_TRACK_ENVELOPE) track->hasPhraseEnvelope = 1;
    };
    if (hit >= 0 && clicks == 2)
    {
        curve.RemovePointAt(hit);
        ownEnvelope();
        RenderAfterEnvelopeEdit(track);
        if (auto* whole = dynamic_cast<UIWindowBase*>(GetWindow()); whole != nullptr)
            whole->RedrawAll();
        else
            Invalidate();
        if (callbacks.notification) callbacks.notification(16);
        // Leaves before the drag, because hit no longer names the removed point.
        return;
    }
    if (hit < 0)
    {
        if (clicks != 2) return;
        // A new point goes where the pointer is and follows it until the release.
        hit = curve.AddNotePoint(TickAtX(point.x, 1), value, false, nullptr, nullptr, 0);
        if (hit < 0) return;
        ownEnvelope();
        RenderAfterEnvelopeEdit(track);
        Invalidate();
    }

    UIElementWindow* target = GetWindow();
    if (target != nullptr)
    {
        float lastX = point.x, lastY = point.y;
        // The handler refers to locals such as hit, lastX and lastY, so it must not be called
        // after this method has returned.
        target->TrackMouse(
            [&](PPoint p)
            {
                // A report of the same position is dropped, which saves a render of the track or
                // song.
                if (p.x == lastX && p.y == lastY) return;
                if (hit < 0 || hit >= curve.CountPoints()) return;
                MIDICCPoint* moved = curve.MutablePointAt(hit);
                moved->value = valueAtY(p.y);
                moved->tick = TickAtX(p.x, 1);
                // Reordering can remove points before the moved one, so the drag has to go on with
                // the returned index or it would move a neighbour next time.
                hit = ReorderMovedEnvelopePoint(curve, hit);
                ownEnvelope();
                RenderAfterEnvelopeEdit(track);
                Invalidate();
                lastX = p.x;
                lastY = p.y;
            },
            false);
    }
    if (callbacks.notification) callbacks.notification(17);
}

int PhraseEditorElement2::ReorderMovedEnvelopePoint(MIDICCCurve& curve, int index)
{
    // The points the moved one has passed go: the ticks stay strictly in order around it.
    const int32_t tick = curve.PointAt(index).tick;
    // Runs backwards so that a removal does not shift the points still to be checked. With ticks
    // 0, 100, 200, 300 and the second point moved to 250, 200 goes and 300 stays.
    for (int i = curve.CountPoints() - 1; i > index; --i)
        if (curve.PointAt(i).tick <= tick) curve.RemovePointAt(i);
    // Each removal before the moved point pulls it down by one. If the third of 0, 100, 200, 300
    // moves to 50, 100 goes and the index drops from 2 to 1.
    for (int i = index - 1; i >= 0; --i)
        if (curve.PointAt(i).tick >= tick)
        {
            curve.RemovePointAt(i);
            --index;
        }
    return index;
}
