// The melody page's chords row as an editor of the chords track: boundaries dragged between two chords,
// chords split and joined by Alt-clicks.
#include "editor/melody/MelodyEditorContext.h"
#include "editor/melody/UIChordsHeader.h"
#include "editor/melody/UIMelodyEditorHeader.h"

#include "generate/generators/MelodyEditorSettings.h"
#include "model/phrase/GridQuantisation.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/UICursor.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr const char* kChordBoxHelp =
    "[b]Chords[/b]\n\nMove the edges, or use Alt-click to split/join the chord boxes.";

// The chords' starts as running sums of their lengths (a chord's own start may be stale during an edit).
int32_t ChordStart(const ChordProgression& chords, int32_t index)
{
    // Summed in 64 bits and capped at INT32_MAX, so very long chords cannot wrap the result. Index
    // 0 gives 0.
    int64_t start = 0;
    for (int32_t i = 0; i < index; ++i)
        start += chords.GetChord(i)->length;
    return static_cast<int32_t>(std::min<int64_t>(start, INT32_MAX));
}

// Drops the fraction toward zero, then hands the whole ticks to the quantiser; a snap of 0 or 1
// leaves them as they are. The clamp comes before the cast because casting a double outside the
// int32_t range is undefined.
int32_t SnapTicks(double ticks, int32_t snap)
{
    const auto whole = static_cast<int32_t>(std::clamp(std::trunc(ticks), -1.0e9, 1.0e9));
    return snap > 1 ? QuantizeTicksNearest(whole, snap) : whole;
}
} // namespace

void UIChordBox::MouseDown(PPoint point, int, int, int modifiers)
{
    if (row != nullptr) row->BoxPress(fIndex, point, modifiers);
}

void UIChordBox::MouseMoved(PPoint point, UITransitMode transit, PMessage* dragged)
{
    // While a message is dragged over the box, the cursor belongs to that drag and is left alone.
    if (dragged != nullptr || Window() == nullptr) return;
    const bool boundary =
        transit != UI_TRANSIT_EXITED && row != nullptr && row->BoundaryAt(fIndex, point) != 0;
    UICursor::SetTo(boundary ? CURSOR_SIZE_WE : CURSOR_ARROW, Window());
    if (transit == UI_TRANSIT_EXITED) Invalidate();
}

void UIChordBox::UpdateHelpText(PPoint)
{
    SetHelpText(kChordBoxHelp);
}

// Gives 1 at the box's right edge, -1 at its left edge and 0 elsewhere. The row's outer edges give
// 0, since a boundary needs a chord on both sides. The right edge is tested first, so it wins
// where the two zones overlap in a narrow box.
int32_t UIChordsHeader::BoundaryAt(int32_t box, PPoint point) const
{
    const UIChordBox* shown = BoxAt(box);
    if (shown == nullptr) return 0;
    const PRect frame = shown->GetFrame();
    if (point.y < frame.top || point.y >= frame.bottom) return 0;
    if (box + 1 < CountBoxes() && point.x >= frame.right - kEdgeZone && point.x < frame.right) return 1;
    if (box > 0 && point.x >= frame.left && point.x < frame.left + kEdgeZone) return -1;
    return 0;
}

void UIChordsHeader::BoxPress(int32_t box, PPoint point, int modifiers)
{
    const UIChordBox* shown = BoxAt(box);
    if (shown == nullptr || fContext == nullptr) return;
    const bool alt = (modifiers & kAltKey) != 0;
    const int32_t boundary = BoundaryAt(box, point);
    if (boundary != 0 && alt)
    {
        if (JoinWithNext(boundary > 0 ? box : box - 1)) BoxesChanged();
        return;
    }
    if (boundary != 0)
    {
        // A boundary is named by the chord on its left: the left edge of box 3 (-1) is the
        // boundary of chord 2.
        const int32_t chord = boundary > 0 ? box : box - 1;
        const UIChordBox* left = BoxAt(chord);
        if (!ResizeBegin(chord, left->GetFrame().left)) return;
        if (auto* window = dynamic_cast<UIWindowBase*>(Window()))
        {
            UICursor::SetTo(CURSOR_SIZE_WE, window);
            // ResizeEnd runs straight after this call, so the code relies on TrackMouse returning
            // only once the drag is over.
            window->TrackMouse([this](PPoint now) { ResizeTo(now.x); }, false);
            UICursor::SetTo(CURSOR_ARROW, window);
        }
        ResizeEnd();
        return;
    }
    if (alt && AltClick(box, point.x)) BoxesChanged();
}

// Keeps both lengths as they were at the press, so ResizeTo works from them on each move and
// rounding does not add up over the drag.
bool UIChordsHeader::ResizeBegin(int32_t chord, float leftBoxLeft)
{
    fResize = {};
    ChordProgression& chords = fContext->chordsTrack;
    if (chord < 0 || chord + 1 >= chords.CountChords()) return false;
    fResize.chord = chord;
    fResize.left = leftBoxLeft;
    fResize.first = chords.GetChord(chord)->length;
    fResize.second = chords.GetChord(chord + 1)->length;
    return true;
}

void UIChordsHeader::ResizeTo(float x)
{
    ChordProgression& chords = fContext->chordsTrack;
    const float scale = fGrid != nullptr ? fGrid->PixelsPerQuarter() : 0;
    if (fResize.chord < 0 || fResize.chord + 1 >= chords.CountChords() || !(scale > 0)) return;
    const int64_t both = static_cast<int64_t>(fResize.first) + fResize.second;
    // At 64 pixels per quarter, a mouse 32 pixels right of the left box's edge gives 32 / 64 * 256
    // = 128 ticks before snapping. Two chords of 256 then become 128 and 384.
    const int32_t tick = SnapTicks(static_cast<double>(x - fResize.left) / scale * 256.0, fContext->snap);
    // Past either neighbour's far end the step is ignored: the two keep their summed length.
    if (tick < 0 || tick > both) return;
    chords.GetChord(fResize.chord)->length = tick;
    chords.GetChord(fResize.chord + 1)->length = static_cast<int32_t>(both - tick);
    chords.UpdateChordPositions();
    Layout();
    Invalidate();
}

// The moves change only the chords track and this row; the settings and the melody follow once,
// here. fResize is cleared first because BoxesChanged rebuilds the row.
void UIChordsHeader::ResizeEnd()
{
    if (fResize.chord < 0) return;
    fResize = {};
    BoxesChanged();
}

// The left chord survives and takes both lengths, the right one is dropped: 512 and 256 become one
// chord of 768.
bool UIChordsHeader::JoinWithNext(int32_t chord)
{
    ChordProgression& chords = fContext->chordsTrack;
    if (chord < 0 || chord + 1 >= chords.CountChords()) return false;
    const int64_t joined =
        static_cast<int64_t>(chords.GetChord(chord)->length) + chords.GetChord(chord + 1)->length;
    chords.GetChord(chord)->length = static_cast<int32_t>(std::min<int64_t>(joined, INT32_MAX));
    chords.chords.RemoveItemAt(chord + 1);
    chords.UpdateChordPositions();
    return true;
}

bool UIChordsHeader::AltClick(int32_t box, float x)
{
    ChordProgression& chords = fContext->chordsTrack;
    const UIChordBox* shown = BoxAt(box);
    BasicChord* chord = chords.GetChord(box);
    const float scale = fGrid != nullptr ? fGrid->PixelsPerQuarter() : 0;
    if (shown == nullptr || chord == nullptr || !(scale > 0)) return false;
    const int32_t start = ChordStart(chords, box);
    const int32_t length = chord->length;
    const int32_t tick = SnapTicks(
        start + std::trunc(256.0 * static_cast<double>(x - shown->GetFrame().left) / scale), fContext->snap);
    // Strict on both sides, so neither half of a split is empty. A chord at 512 with length 1024,
    // clicked at tick 1024, becomes two chords of 512.
    if (tick > start && tick < start + length)
    {
        // Copied before the first half is shortened; both halves stay the same chord.
        BasicChord second(*chord);
        chord->length = tick - start;
        second.start = tick;
        second.length = length - (tick - start);
        chords.InsertChord(second, box + 1);
        chords.UpdateChordPositions();
        return true;
    }
    // Snapping can round a click inside the box to its end or its start. The chord then joins the
    // neighbour on that side, and without one false is returned and nothing is rebuilt.
    if (tick >= start + length) return JoinWithNext(box);
    return box > 0 && JoinWithNext(box - 1);
}

void UIChordsHeader::BoxesChanged()
{
    MelodyEditorContext* context = fContext;
    // Passes true where GenerateNewMelody passes the chordsTrackOn switch, so an edit made here
    // hands over the chords whatever that switch says.
    if (MelodyEditorSettings* settings = context->Settings())
        settings->SetGlobalChords(true, context->chordsTrack, context->scale);
    // Rebuilds this row: nothing of it is used after.
    context->UpdateMelody(true, true);
}
