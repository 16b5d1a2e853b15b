// Phrases dragged in the song view's lanes: moved in time, transposed by rows, carried to another lane, or
// copied with Ctrl.
#include "editor/songview/SongView.h"

#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/timeline/UITimecodeView2.h"
#include "framework/PLock.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "ui/toolkit/UICursor.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

using namespace editing_flags;

namespace
{
constexpr uint32_t kVidudeZazavevFlag = 0x8000;
// Lanes of tracks that mirror another track's phrases take no dragged phrases.
constexpr EditingFlags2 kMirrorLane = 0x20000000000;
constexpr int32_t kShiftGrid = 32;
// "Preview phrase for moving/transposing" among the editor's preview options.
constexpr int32_t kMovePreviewOption = 8;
constexpr const char* kPhraseMoveBusyText = "The song is busy: nothing was changed.";

// The pitch rows of a lane as a drag found it. The lane is laid out again while the drag runs (by the drag's
// own auto-zoom, or by the song editor's looper after something else changed the track), and the row under
// a pointer that only moved sideways must not change with it: the difference of rows is the transposition.
struct phrase_drag_rows
{
    int32_t lowestPitch = 0;
    float rowHeight = 1;
    float noteTop = 0;
    float noteBottom = 0;

    static phrase_drag_rows Of(const PhraseEditorElement2& lane)
    {
        phrase_drag_rows rows;
        const PRect frame = lane.GetFrame();
        rows.lowestPitch = lane.bottomVisiblePitch;
        rows.rowHeight = lane.rowHeight > 0 ? lane.rowHeight : 1.0f;
        rows.noteTop = frame.top + lane.margin;
        rows.noteBottom = frame.bottom - lane.margin - static_cast<float>(lane.verticalOffset);
        return rows;
    }
    // A pointer in the lane's margin counts on the nearest row: a row of -1 there would have transposed the
    // phrase down by the pitch the drag started on.
    int32_t PitchAt(float y) const
    {
        const float inside = std::clamp(y, noteTop, noteBottom);
        const double rows = std::trunc(static_cast<double>(noteBottom - inside) / rowHeight);
        return static_cast<int32_t>(std::clamp<double>(lowestPitch + rows, INT32_MIN / 2, INT32_MAX / 2));
    }
};

// What one drag keeps from the press to the release.
struct phrase_drag
{
    std::vector<PhraseInstance*> dragged;
    PhraseInstance* hit = nullptr;
    bool audio = false;
    bool copy = false;
    bool linked = false;
    int32_t startTick = 0;
    int32_t startRow = -1;
    int32_t lastTick = 0;
    int32_t lastRow = -1;
    PPoint lastPoint{-1e9f, -1e9f};
    // A move within the lane that a busy song skipped: made at the release, waiting for the song, if no
    // later step made one.
    std::optional<PPoint> owed;
    bool vertical = false;
    PhraseEditorElement2* lane = nullptr;
    phrase_drag_rows rows;
    Track* laneTrack = nullptr;
    int32_t laneKind = 0;
    // The start and the transposition of each dragged instance when the drag began (or when it entered the
    // lane it is in).
    std::unordered_map<PhraseInstance*, std::pair<int32_t, int32_t>> saved;
};

std::vector<PhraseInstance*> SelectedOf(PhraseEditorElement2* lane)
{
    std::vector<PhraseInstance*> selected;
    if (lane == nullptr) return selected;
    for (PhraseInstance* instance : lane->ShownInstances())
        if (instance->selected != 0) selected.push_back(instance);
    return selected;
}

bool Contains(const PRect& frame, PPoint p)
{
    return p.x >= frame.left && p.x < frame.right && p.y >= frame.top && p.y < frame.bottom;
}

void MarkChanged(PhraseInstance* instance)
{
    if (instance->track == nullptr) return;
    instance->track->phrasesChanged = 1;
    instance->track->MarkDirty(0, SongView::kWholeSongEnd, false);
}
} // namespace

void SongView::HandlePhraseMove(segmentinfo* segment, PPoint point)
{
    last_press_handler = "phrase move";
    UIElementWindow* window = Window();
    if (window == nullptr || !window->WaitForDragOrRelease()) return;
    if (MovePhrase2(segment, point)) RecordUndo("Phrases moved");
}

void SongView::InvalidateCompositeLanes(int32_t firstVisibleTick)
{
    for (const segmentinfo& band : segments)
    {
        PhraseEditorElement2* lane = band.piano_roll;
        if (lane == nullptr || lane->tracks.CountItems() < 2 || lane->firstVisibleTick != firstVisibleTick)
            continue;
        for (Track* track : lane->tracks)
            if (track != nullptr && track->phrasesChanged != 0)
            {
                lane->layoutDirty[0] = lane->layoutDirty[1] = 1;
                break;
            }
    }
}

bool SongView::MovePhrase2(segmentinfo* segment, PPoint point)
{
    if (segment == nullptr || segment->piano_roll == nullptr || song == nullptr) return true;
    UIElementWindow* window = Window();
    if (window == nullptr) return true;
    phrase_drag drag;
    drag.lane = segment->piano_roll;
    drag.laneTrack = segment->track;
    drag.laneKind = segment->kind;
    const uint32_t modifiers = CurrentModifiers();
    drag.copy = (modifiers & kCtrlKey) != 0;
    drag.linked = drag.copy && (modifiers & kShiftKey) != 0;

    const PRect frame = GetFrame();
    const PPoint scroll = RoundedScroll();
    const PPoint press{point.x + frame.left - scroll.x, point.y + frame.top - scroll.y};
    if (!drag.lane->FindPhraseAt(press, &drag.hit) || drag.hit == nullptr) return true;
    drag.audio = drag.hit->definition.IsAudio();
    if (drag.hit->selected == 0 && drag.copy) drag.hit->selected = 1;

    auto showPosition = [this](int32_t tick)
    {
        for (UITimecodeView2* display : {position_display, position_display2})
            if (display != nullptr)
            {
                display->SetTime(tick, display->GetFormat(), false, true);
            }
    };
    showPosition(drag.hit->start >= 0 ? drag.hit->start : timeline_position.load());
    drag.dragged = SelectedOf(drag.lane);

    const int32_t autoLayout =
        editor != nullptr ? editor->Preferences().disable_auto_layout_during_phrase_dragging : 0;
    const bool autoFit = (drag.lane->flags & EF_AUTO_FIT_HEIGHT) != 0;
    Track* const originTrack = segment->track;
    const int32_t originKind = segment->kind;
    if (autoLayout > 0)
    {
        drag.lane->flags &= ~EF_AUTO_FIT_HEIGHT;
        if (autoLayout == 2)
        {
            if (drag.lane->rowHeight > 5)
                drag.lane->rowHeight = std::floor(drag.lane->rowHeight / 2);
            else if (drag.lane->rowHeight > 2)
                drag.lane->rowHeight -= 1;
        }
    }

    // The layout writes a lane's rows under the window's lock (on the song editor's looper too): read them
    // whole.
    auto rowsOf = [this](const PhraseEditorElement2& lane)
    {
        bool locked = false;
        const bool haveLock = TakeWindowLock(&locked);
        const phrase_drag_rows rows = phrase_drag_rows::Of(lane);
        if (haveLock) ReleaseWindowLock(locked);
        return rows;
    };
    const int32_t snap = SnapTicks();
    drag.rows = rowsOf(*drag.lane);
    drag.startRow = drag.rows.PitchAt(press.y);
    drag.startTick = QuantizeTicksNearest(drag.lane->TickAtX(press.x), snap);
    drag.lastRow = drag.startRow;
    drag.lastTick = drag.startTick;
    const bool dawView = song->dawView != 0;
    const int32_t trackType = segment->track != nullptr ? segment->track->type : Track::kTypeMIDI;
    drag.vertical =
        !dawView &&
        ((drag.lane->rowHeight > 2 && (drag.lane->flags & EF_COMPACT) == 0 &&
          (drag.lane->flags & EF_AUDIO_TRACK) == 0 && drag.lane->mode != EM_TAB_DISPLAY &&
          drag.lane->mode != EM_TAB_EDIT &&
          (segment->kind == segment_kind::SEG_COMPOSITE_TRACK || trackType == Track::kTypeMIDI)) ||
         (drag.lane->flags & EF_DRUMS) != 0);
    UICursor::SetTo(drag.vertical ? CURSOR_GRAB : CURSOR_SIZE_WE, window);

    if (drag.copy)
    {
        // The copies join the song under its lock; a song a render or a save holds is not waited for and
        // gets no copies.
        if (!song->trackLock.TryLock())
        {
            last_refusal = kPhraseMoveBusyText;
            if (auto* base = dynamic_cast<UIWindowBase*>(window))
                UIWindowBase::ShowErrorFeedback(base, kPhraseMoveBusyText);
            return false;
        }
        for (PhraseInstance*& original : drag.dragged)
        {
            auto* copy = new PhraseInstance(*original, false);
            copy->selected = 1;
            original->selected = 0;
            if (drag.linked)
            {
                copy->ClearVariations();
                PhraseInstance* source = original;
                while (source->source != nullptr)
                    source = source->source;
                copy->source = source;
            }
            Track* track = original->track;
            const int32_t start = original->start;
            const int32_t transpose = original->transpose_amount;
            if (track == nullptr || !track->AddPhrase(copy, start)) continue;
            drag.saved[copy] = {start, transpose};
            original = copy;
        }
        song->trackLock.Unlock();
        RebuildLayout();
    }
    else
        for (PhraseInstance* instance : drag.dragged)
            drag.saved[instance] = {instance->start, instance->transpose_amount};

    // A rebuilt layout may have given the lane another band; the lane itself is found again by its track.
    auto findBand = [this](PhraseEditorElement2* lane) -> segmentinfo*
    {
        for (segmentinfo& band : segments)
            if (band.piano_roll == lane && lane != nullptr) return &band;
        return nullptr;
    };
    if (findBand(drag.lane) == nullptr)
        for (segmentinfo& band : segments)
            if (band.kind == drag.laneKind && band.track == drag.laneTrack) drag.lane = band.piano_roll;

    const int32_t transposeMode = editor != nullptr ? editor->Options().transposeMode : 2;
    // At the release the move a busy song skipped waits for the song.
    bool settling = false;
    auto step = [&](PPoint p, bool moved)
    {
        const bool scrolled = moved && AutoScrollForDrag(p.x);
        const bool shift = (CurrentModifiers() & kShiftKey) != 0;
        const int32_t grid = shift ? kShiftGrid : snap;
        if (drag.lane != nullptr && Contains(drag.lane->GetFrame(), p))
        {
            const int32_t row = drag.rows.PitchAt(p.y);
            const int32_t tick = QuantizeTicksNearest(drag.lane->TickAtX(p.x), grid);
            if (!scrolled && ((row == drag.lastRow && tick == drag.lastTick) || p == drag.lastPoint)) return;
            // A busy song skips this move; the next one tries again, and the release makes the last one.
            if (!(settling ? song->trackLock.Lock() : song->trackLock.TryLock()))
            {
                drag.owed = p;
                return;
            }
            drag.owed.reset();
            drag.lastPoint = p;
            for (PhraseInstance* t : drag.dragged)
            {
                const auto& [savedStart, savedTranspose] = drag.saved[t];
                if ((t->definition.flags & kVidudeZazavevFlag) == 0)
                    t->SetPosition(QuantizeTicksNearest(savedStart, grid) + tick - drag.startTick);
                if (row != drag.lastRow && drag.vertical)
                    t->SetTransposeAndInversion(savedTranspose + row - drag.startRow, transposeMode, true);
                MarkChanged(t);
            }
            song->RenderPhrases2(false);
            song->trackLock.Unlock();
            InvalidateCompositeLanes(drag.lane->firstVisibleTick);
            if (autoLayout == 0)
            {
                UpdateLayout(true);
                for (segmentinfo& band : segments)
                    if (band.kind == drag.laneKind && band.track == drag.laneTrack)
                        drag.lane = band.piano_roll;
            }
            else
                drag.lane->Invalidate();
            bool locked = false;
            if (TakeWindowLock(&locked))
            {
                Invalidate();
                showPosition(drag.hit->start >= 0 ? drag.hit->start : timeline_position.load());
                ReleaseWindowLock(locked);
            }
            drag.lastRow = row;
            drag.lastTick = tick;
            return;
        }
        PhraseEditorElement2* oldLane = drag.lane;
        if (oldLane != nullptr)
        {
            if (!song->trackLock.TryLock()) return;
            for (PhraseInstance* t : drag.dragged)
            {
                t->SetTransposeAndInversion(0, transposeMode, true);
                MarkChanged(t);
            }
            song->trackLock.Unlock();
        }
        segmentinfo* target = nullptr;
        for (segmentinfo& band : segments)
        {
            if ((band.kind != segment_kind::SEG_TRACK && band.kind != segment_kind::SEG_COMPOSITE_TRACK) ||
                band.piano_roll == nullptr || IsFolderNoteView(band.piano_roll) ||
                !Contains(band.piano_roll->GetFrame(), p) || (band.piano_roll->flags & kMirrorLane) != 0)
                continue;
            const bool audioLane = band.kind == segment_kind::SEG_TRACK && band.track != nullptr &&
                                   band.track->type == Track::kTypeAudio;
            if (drag.audio ? !audioLane : audioLane) continue;
            target = &band;
            break;
        }
        if (drag.vertical)
        {
            UICursor::SetTo(CURSOR_SIZE_WE, window);
            drag.vertical = false;
        }
        if (target != nullptr)
        {
            PhraseEditorElement2* lane = target->piano_roll;
            drag.rows = rowsOf(*lane);
            const int32_t row = drag.rows.PitchAt(p.y);
            const int32_t tick = QuantizeTicksNearest(lane->TickAtX(p.x), grid);
            std::vector<PhraseInstance*> moving = SelectedOf(oldLane);
            bool locked = false;
            const bool haveLock = TakeWindowLock(&locked);
            // The window's lock, then the song's: a busy song keeps the phrases where they are for this move.
            if (!song->trackLock.TryLock())
            {
                if (haveLock) ReleaseWindowLock(locked);
                return;
            }
            std::vector<std::pair<PhraseInstance*, Track*>> removed;
            for (PhraseInstance* instance : moving)
            {
                Track* own = instance->track;
                if (own == nullptr || !song->ContainsPhrase(instance)) continue;
                if (own->RemovePhrase(instance, false, false) != nullptr) removed.push_back({instance, own});
            }
            lane->DeselectAll();
            for (auto& [instance, own] : removed)
            {
                Track* destination = own;
                if (target->kind == segment_kind::SEG_TRACK && target->track != nullptr)
                    destination = target->track;
                // The composite lane keeps each instance in its own track; a track the lane does not show
                // keeps it too, so that nothing leaves the song.
                if (!destination->AddPhrase(instance, instance->start))
                    own->AddPhrase(instance, instance->start);
                instance->selected = 1;
            }
            song->trackLock.Unlock();
            if (haveLock) ReleaseWindowLock(locked);
            drag.startTick = drag.lastTick = tick;
            drag.startRow = row;
            drag.lastRow = row;
            drag.lane = lane;
            drag.laneTrack = target->track;
            drag.laneKind = target->kind;
            drag.dragged = SelectedOf(lane);
            for (PhraseInstance* instance : drag.dragged)
                drag.saved[instance] = {instance->start, 0};
            lane->layoutDirty[0] = lane->layoutDirty[1] = 1;
            UpdateLayout(true);
            // The layout may have replaced the band's lane; the drag follows the track's lane.
            for (segmentinfo& band : segments)
                if (band.kind == drag.laneKind && band.track == drag.laneTrack) drag.lane = band.piano_roll;
            Invalidate();
        }
        else
        {
            if (oldLane != nullptr)
            {
                UpdateLayout(true);
                Invalidate();
            }
            else
                showPosition(timeline_position.load());
            drag.lane = nullptr;
        }
    };
    if (auto* base = dynamic_cast<UIWindowBase*>(window))
        base->TrackMouseContinuous(step);
    else
        window->TrackMouse([&](PPoint p) { step(p, true); }, false);
    // The phrases land where the pointer was let go, not at the last step the song took.
    if (drag.owed && drag.lane != nullptr)
    {
        settling = true;
        step(*drag.owed, false);
    }

    // The gesture is over: what it leaves is put in order under the song's lock, waiting for it if need be.
    if (drag.copy && drag.lane == nullptr)
    {
        if (PAutoLock guard(song->trackLock); guard)
            for (PhraseInstance* copy : drag.dragged)
                if (copy->track != nullptr && song->ContainsPhrase(copy))
                    copy->track->RemovePhrase(copy, true, false);
        drag.dragged.clear();
        RebuildLayout();
    }
    if (autoFit)
        for (segmentinfo& band : segments)
            if (band.kind == originKind && band.track == originTrack && band.piano_roll != nullptr)
                band.piano_roll->flags |= EF_AUTO_FIT_HEIGHT;
    if (PAutoLock guard(song->trackLock); guard)
        for (Track* track : song->tracks)
            track->ValidatePhrases();
    // The moved phrase sounds once where it landed, while nothing plays.
    AudioRenderer* audio = editor != nullptr ? editor->GetAudioRenderer() : nullptr;
    RTSongRenderer* main = editor != nullptr ? editor->GetMainRenderer() : nullptr;
    if (audio != nullptr && (main == nullptr || !main->IsPlaying()) && editor->Options().enablePreview != 0 &&
        (editor->Options().phrasePreview & kMovePreviewOption) != 0 && song->ContainsPhrase(drag.hit) &&
        drag.hit->selected != 0 && !drag.hit->definition.IsAudio() && drag.hit->track != nullptr)
    {
        audio->StopAllNotes(song);
        audio->PlayPhrase(drag.hit->track, drag.hit);
    }
    UICursor::Restore(window);
    showPosition(timeline_position.load());
    PostTrackContentsChanged(OwningContext(), nullptr, nullptr);
    return true;
}
