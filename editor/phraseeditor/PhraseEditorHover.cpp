// What the pointer over the element tells before a click: the cursor of what a press would do, the marker
// of the snapped cell under the pointer (or the dashed line of a cut or glue), the hovered phrase edges and
// the region the owner is told about.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "editor/TESKEditor.h"
#include "framework/PLock.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"

#include <cmath>

using namespace editing_flags;

namespace
{
constexpr uint32_t kHoverGeneratedDefinition = 0x100;
constexpr uint32_t kHoverAudioDefinition = 0x20000;
constexpr uint32_t kRightEdgeHovered = 0x400000;
constexpr uint32_t kLeftEdgeHovered = 0x800000;
constexpr int32_t kMarkerForNotes = 0x1;
constexpr float kEdgeRepaintReach = 16;
constexpr float kEdgeRepaintHeight = 160;

uint32_t HoverModifiers(UIElementWindow* window)
{
    Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
    return platform != nullptr ? platform->GetModifiers() : GetModifiers();
}

// Repaints go to the element's window as GetWindow finds it: a song-view lane is drawn by its view and has no
// window of its own, so its own Invalidate would reach nothing.
void InvalidateArea(UIElementWindow* window, PRect area)
{
    if (window != nullptr) window->Invalidate(area, false);
}

void ShowCursor(UIElementWindow* window, CursorShape shape)
{
    if (UICursor::CurrentShape() != shape) UICursor::SetTo(shape, window);
}
} // namespace

void PhraseEditorElement2::HideMarker()
{
    if (!(markerTop != 0 && markerBottom != 0 && markerTop < markerBottom)) return;
    InvalidateArea(GetWindow(), PRect{markerLeft - 1, markerTop - 1, markerRight + 1, markerBottom + 1});
    markerTop = markerBottom = markerLeft = markerRight = 0;
}

void PhraseEditorElement2::SetMarker(PRect rect)
{
    UIElementWindow* target = GetWindow();
    HideMarker();
    markerLeft = rect.left;
    markerTop = rect.top;
    markerRight = rect.right;
    markerBottom = rect.bottom;
    InvalidateArea(target, PRect{markerLeft - 1, markerTop - 1, markerRight + 1, markerBottom + 1});
}

int32_t PhraseEditorElement2::MarkerSnapTicks() const
{
    // The marker's cell is one snap wide, whatever Shift does to the snap of the edits.
    if (fSnapValue > 0) return fSnapValue;
    TESKEditor* editor = TESKEditor::Current();
    if (GetWindow() == nullptr || editor == nullptr) return kTicksPerQuarter;
    const int32_t snap = fSnapValue == 0 ? editor->Options().phraseEditorSnap : editor->Options().snap;
    return snap > 0 ? snap : kTicksPerQuarter;
}

float PhraseEditorElement2::RowBottomEdge(int pitch) const
{
    return std::floor(RowBottom(pitch) + 0.5f);
}

void PhraseEditorElement2::UpdateRegionHighlight(PPoint point, bool entering)
{
    if ((flags & EF_REGION_HIGHLIGHT) == 0) return;
    const int32_t tick = TickAtX(point.x, 0);
    const int index = RegionAtTick(tick);
    if (entering ? index < 0 : index == highlightedRegion) return;
    highlightedRegion = index;
    if (regionCallback) regionCallback(index);
    InvalidateArea(GetWindow(), GetFrame());
}

void PhraseEditorElement2::MouseMoved(PPoint point, UITransitMode transit, PMessage* dragged)
{
    UIElementWindow* target = GetWindow();
    TESKEditor* editor = TESKEditor::Current();
    if (target == nullptr || editor == nullptr) return;
    if (DragHoverFeeds(point, transit, dragged)) return;
    const bool pencil = editor->Preferences().app_note_editing_with_pencil == 1;
    const bool noteMode = mode == EM_EDIT_NOTES || mode == EM_LANE_EDIT || mode == EM_TAB_EDIT;

    if (transit == UI_TRANSIT_ENTERED)
    {
        UpdateRegionHighlight(point, true);
        markerDashed = 0;
        if (pencil && (mode == EM_EDIT_NOTES || mode == EM_LANE_EDIT))
        {
            ShowCursor(target, CURSOR_PENCIL);
            customCursorSet = 1;
        }
        return;
    }
    if (transit == UI_TRANSIT_EXITED)
    {
        if (customCursorSet != 0)
        {
            ShowCursor(target, CURSOR_ARROW);
            customCursorSet = 0;
        }
        HideMarker();
        if ((flags & EF_REGION_HIGHLIGHT) != 0)
        {
            highlightedRegion = -1;
            if (regionCallback) regionCallback(-1);
            InvalidateArea(GetWindow(), GetFrame());
        }
        if (edgeMarksActive != 0)
        {
            ClearDropMarks();
            edgeMarksActive = 0;
            InvalidateArea(GetWindow(), GetFrame());
        }
        return;
    }

    UpdateRegionHighlight(point, false);
    if (rubberAnchorX >= 0) return;
    const uint32_t modifiers = HoverModifiers(target);
    const bool ctrl = (modifiers & key_modifier::kControl) != 0;
    const bool alt = (modifiers & key_modifier::kAlt) != 0;

    if (noteMode)
    {
        if ((flags & EF_DRUMS) != 0 || clickInProgress != 0) return;
        if ((flags & EF_KEYBOARD) != 0 && (flags & EF_COMPACT) == 0 && point.x >= fFrame.left &&
            point.x < fFrame.left + keyboardWidth)
        {
            HideMarker();
            ShowCursor(target, CURSOR_ARROW);
            customCursorSet = 0;
            return;
        }
        PhraseInstance* instance = nullptr;
        int index = -1;
        uint8_t edge = 0;
        const bool overNote = HitNote(point, &instance, &index, &edge);
        if (!(alt && overNote))
        {
            CursorShape shape = CURSOR_ARROW;
            if (pencil)
                shape = ctrl        ? CURSOR_ARROW
                        : !overNote ? CURSOR_PENCIL
                        : edge != 0 ? CURSOR_SIZE_WE
                                    : CURSOR_GRAB;
            else
                shape = ctrl        ? CURSOR_PENCIL
                        : !overNote ? CURSOR_ARROW
                        : edge != 0 ? CURSOR_SIZE_WE
                                    : CURSOR_GRAB;
            if (shape == CURSOR_PENCIL)
            {
                markerDashed = 0;
                customCursorSet = 1;
            }
            ShowCursor(target, shape);
        }
        else
        {
            PhraseNoteList* list = GetNoteList(instance);
            if (list == nullptr || index < 0 || index >= list->CountEvents()) return;
            const int32_t tick = TickAtX(point.x, GetSnapTicks(), true);
            const PhraseNoteEvent& note = list->EventAt(index);
            const int64_t start = int64_t{instance->start} + note.start;
            const int64_t end = start + note.length;
            if (start < tick && tick < end)
                ShowCursor(target, CURSOR_SCISSORS);
            else if (CanJoin(*list, index, tick <= start))
                ShowCursor(target, CURSOR_GLUE);
            else
            {
                HideMarker();
                ShowCursor(target, CURSOR_ARROW);
                return;
            }
            markerDashed = 1;
            markerHorizontal = 0;
        }
        if ((editor->Preferences().global_phraseditor_show_2nd_cursor & kMarkerForNotes) == 0) return;
        if (((ctrl && !alt) || overNote) && !alt)
        {
            HideMarker();
            return;
        }
        const int32_t snap = MarkerSnapTicks();
        const int32_t tick = TickAtX(point.x, snap, true);
        const int pitch = PitchAtY(point.y, false);
        const bool shown = markerTop != 0 && markerBottom != 0 && markerTop < markerBottom;
        if (shown && tick == markerTick && pitch == markerPitch) return;
        markerTick = tick;
        markerPitch = static_cast<int16_t>(pitch);
        const float left = XForTick(tick);
        const float bottom = RowBottomEdge(pitch);
        const float top = bottom - std::max(1.0f, rowHeight);
        const float width = std::round(static_cast<float>(snap) / kTicksPerQuarter * pixelsPerQuarter);
        SetMarker(PRect{left, top, left + width, bottom});
        return;
    }

    if (mode != EM_DISPLAY && mode != EM_EDIT_RHYTHM && mode != EM_EDIT_RHYTHM_LENGTH) return;
    PhraseInstance* phrase = nullptr;
    if (!FindPhraseAt(point, &phrase) || phrase == nullptr)
    {
        HideMarker();
        if (edgeMarksActive != 0)
        {
            ClearDropMarks();
            edgeMarksActive = 0;
            InvalidateArea(GetWindow(), GetFrame());
        }
        return;
    }
    const PRect box = GetPhraseBox(phrase);
    if (alt && ctrl)
    {
        ShowCursor(target, CURSOR_SCISSORS);
        const int pitch = PitchAtY(point.y, false);
        markerTick = 0;
        markerPitch = static_cast<int16_t>(pitch);
        const float top = RowBottomEdge(pitch);
        SetMarker(PRect{box.left, top, box.right, top + rowHeight});
        markerDashed = 1;
        markerHorizontal = 1;
        return;
    }
    if (alt)
    {
        const int32_t snap = MarkerSnapTicks();
        const int32_t tick = TickAtX(point.x, snap);
        const int64_t end = int64_t{phrase->start} + phrase->GetLength();
        bool glue = false;
        if (tick == phrase->start || tick == end)
        {
            // A neighbour on the same track to glue to; none: nothing a press would do here.
            PhraseInstance* neighbour = nullptr;
            if (phrase->track != nullptr)
                for (PhraseInstance* other : phrase->track->phrases)
                {
                    if (other == phrase || other == nullptr) continue;
                    const int64_t otherEnd = int64_t{other->start} + other->GetLength();
                    if (tick == phrase->start ? otherEnd <= phrase->start : other->start >= end)
                        neighbour = other;
                    if (neighbour != nullptr) break;
                }
            if (neighbour == nullptr) return;
            glue = true;
        }
        ShowCursor(target, glue ? CURSOR_GLUE : CURSOR_SCISSORS);
        const float x = XForTick(tick);
        SetMarker(PRect{x, box.top,
                        x + std::round(static_cast<float>(snap) / kTicksPerQuarter * pixelsPerQuarter),
                        box.bottom});
        markerTick = tick;
        markerDashed = 1;
        markerHorizontal = 0;
        return;
    }
    HideMarker();
    bool chose = false;
    bool edgeHovered = false;
    const bool audio = (phrase->definition.flags & kHoverAudioDefinition) != 0;
    const float grip = smallTextSize > 0 ? smallTextSize : 8.0f;
    const bool linked = phrase->IsGhost();
    const bool onlyRhythm =
        (mode == EM_EDIT_RHYTHM || mode == EM_EDIT_RHYTHM_LENGTH) && instances.CountItems() == 1;
    if (!audio && (flags & EF_LINKED_TRACK_COLOUR) == 0 && !linked && !onlyRhythm && point.y >= box.top &&
        point.y < box.bottom)
    {
        const bool right = point.x >= box.right - grip && point.x < box.right;
        const bool left = point.x >= box.left && point.x < box.left + grip;
        if (right || left)
        {
            if (dragged == nullptr)
            {
                const int zone = GetPhraseZone(phrase, point);
                const bool generated = (phrase->definition.flags & kHoverGeneratedDefinition) != 0;
                CursorShape shape = CURSOR_RESIZE_BAR;
                if (zone == 1)
                    shape = CURSOR_RESIZE_ZIGZAG;
                else if (zone == 0 && generated)
                    shape = CURSOR_RESIZE_GEAR;
                ShowCursor(target, shape);
                chose = true;
            }
            ClearDropMarks();
            {
                // Under the song's lock, as the marks are cleared.
                Song* song = phrase->track != nullptr ? phrase->track->GetSong() : nullptr;
                const PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
                if (song == nullptr || lock)
                    phrase->definition.flags |= right ? kRightEdgeHovered : kLeftEdgeHovered;
            }
            edgeMarksActive = 1;
            edgeHovered = true;
            const float y0 = box.top - kEdgeRepaintHeight, y1 = box.bottom + kEdgeRepaintHeight;
            if (right)
                InvalidateArea(target, PRect{box.right - grip - kEdgeRepaintReach, y0,
                                             box.right + kEdgeRepaintReach, y1});
            else
                InvalidateArea(
                    target, PRect{box.left - kEdgeRepaintReach, y0, box.left + grip + kEdgeRepaintReach, y1});
        }
    }
    if (edgeMarksActive != 0 && !edgeHovered)
    {
        ClearDropMarks();
        edgeMarksActive = 0;
        InvalidateArea(GetWindow(), GetFrame());
    }
    if (dragged == nullptr && !chose) ShowCursor(target, CURSOR_ARROW);
}
