// The DAW view's phrase drag: every selected phrase of the composition moves (or, with Ctrl, is copied) in
// time and across tracks at once. Each phrase moves by as many tracks of its own type as the pointer moved
// over tracks of the target's type, so the arrangement keeps its shape and never lands on a foreign kind.
#include "editor/songview/DAWPhraseDrag.h"
#include "editor/songview/SongView.h"

#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/timeline/UITimecodeView2.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "ui/toolkit/UICursor.h"
#include "ui/window/UIWindowBase.h"

#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
constexpr uint32_t kDAWDragFixedPhraseFlag = 0x8000; // a Vidude Zazavev keeps its place
constexpr EditingFlags2 kDAWDragMirrorLane = 0x20000000000;
constexpr int32_t kDAWDragShiftGrid = 32;
constexpr int32_t kDAWDragPreviewOption = 8;

bool DAWDragContains(const PRect& frame, PPoint p)
{
    return p.x >= frame.left && p.x < frame.right && p.y >= frame.top && p.y < frame.bottom;
}

void DAWDragMarkChanged(PhraseInstance* instance)
{
    if (instance->track == nullptr) return;
    instance->track->phrasesChanged = 1;
    instance->track->MarkDirty(0, SongView::kWholeSongEnd, false);
}

int32_t DAWDragIndexOf(const Song& song, const Track* track)
{
    for (int32_t i = 0; i < song.tracks.CountItems(); ++i)
        if (song.tracks.ItemAt(i) == track) return i;
    return -1;
}
} // namespace

namespace daw_drag
{
int32_t TrackOffset(const Song& song, const Track* pressed, const Track* target)
{
    const int32_t from = DAWDragIndexOf(song, pressed);
    const int32_t to = DAWDragIndexOf(song, target);
    if (from < 0 || to < 0 || from == to) return 0;
    const int32_t direction = to > from ? 1 : -1;
    int32_t offset = 0;
    for (int32_t i = from; i != to;)
    {
        i += direction;
        while (i != to && song.tracks.ItemAt(i)->type != target->type)
            i += direction;
        offset += direction;
    }
    return offset;
}

Track* Destination(const Song& song, Track* origin, int32_t offset)
{
    int32_t at = DAWDragIndexOf(song, origin);
    if (at < 0) return nullptr;
    const int32_t direction = offset > 0 ? 1 : -1;
    const int32_t count = song.tracks.CountItems();
    for (int32_t step = 0; step < std::abs(offset); ++step)
    {
        int32_t next = at + direction;
        while (next >= 0 && next < count && song.tracks.ItemAt(next)->type != origin->type)
            next += direction;
        // Out of tracks of the kind: the phrase stays on the outermost one.
        if (next < 0 || next >= count) break;
        at = next;
    }
    return song.tracks.ItemAt(at);
}
} // namespace daw_drag

void SongView::HandlePhraseDragDAWMode(segmentinfo* segment, PPoint point)
{
    last_press_handler = "phrase drag daw";
    UIElementWindow* window = Window();
    if (window == nullptr || !window->WaitForDragOrRelease()) return;
    if (segment == nullptr || segment->piano_roll == nullptr || song == nullptr) return;
    PhraseEditorElement2* lane = segment->piano_roll;
    const uint32_t modifiers = CurrentModifiers();
    const bool copy = (modifiers & kCtrlKey) != 0;
    const bool linked = copy && (modifiers & kShiftKey) != 0;

    const PRect frame = GetFrame();
    const PPoint scroll = RoundedScroll();
    const PPoint press{point.x + frame.left - scroll.x, point.y + frame.top - scroll.y};
    PhraseInstance* hit = nullptr;
    if (!lane->FindPhraseAt(press, &hit) || hit == nullptr) return;
    const bool audio = hit->definition.IsAudio();
    if (hit->selected == 0 && copy) hit->selected = 1;

    auto showPosition = [this](int32_t tick)
    {
        for (UITimecodeView2* display : {position_display, position_display2})
            if (display != nullptr) display->SetTime(tick, display->GetFormat(), false, true);
    };
    showPosition(hit->start >= 0 ? hit->start : timeline_position.load());

    // Every selected phrase of the composition, in track order and in each track's order.
    std::vector<PhraseInstance*> dragged;
    for (Track* track : song->tracks)
        if (track != nullptr)
            for (PhraseInstance* instance : track->phrases)
                if (instance->selected != 0) dragged.push_back(instance);

    const int32_t snap = SnapTicks();
    const int32_t startTick = QuantizeTicksNearest(lane->TickAtX(press.x), snap);
    int32_t lastTick = startTick;
    Track* const pressedTrack = lane->tracks.CountItems() > 0 ? lane->tracks.ItemAt(0) : segment->track;
    UICursor::SetTo(CURSOR_SIZE_WE, window);

    // Where each phrase began (the original's track for a copy) and its start then: every move across
    // tracks is counted afresh from there.
    std::unordered_map<PhraseInstance*, Track*> origin;
    std::unordered_map<PhraseInstance*, int32_t> savedStart;
    if (copy)
    {
        std::vector<PhraseInstance*> copies;
        for (PhraseInstance* original : dragged)
        {
            auto* made = new PhraseInstance(*original, false);
            made->selected = 1;
            original->selected = 0;
            if (linked)
            {
                made->ClearVariations();
                PhraseInstance* source = original;
                while (source->source != nullptr)
                    source = source->source;
                made->source = source;
            }
            Track* track = original->track;
            const int32_t start = original->start;
            if (track == nullptr || !track->AddPhrase(made, start))
            {
                delete made;
                original->selected = 1;
                continue;
            }
            origin[made] = track;
            savedStart[made] = start;
            copies.push_back(made);
        }
        dragged = std::move(copies);
        RebuildLayout();
    }
    else
        for (PhraseInstance* instance : dragged)
        {
            origin[instance] = instance->track;
            savedStart[instance] = instance->start;
        }

    const int32_t laneKind = segment->kind;
    Track* laneTrack = segment->track;
    auto laneOf = [this](int32_t kind, Track* track) -> PhraseEditorElement2*
    {
        for (segmentinfo& band : segments)
            if (band.kind == kind && band.track == track) return band.piano_roll;
        return nullptr;
    };
    lane = laneOf(laneKind, laneTrack);
    PhraseEditorElement2* current = lane;
    int32_t currentKind = laneKind;
    Track* currentTrack = laneTrack;
    const int32_t autoLayout =
        editor != nullptr ? editor->Preferences().disable_auto_layout_during_phrase_dragging : 0;
    PPoint lastPoint{-1e9f, -1e9f};

    auto step = [&](PPoint p, bool moved)
    {
        const bool scrolled = moved && AutoScrollForDrag(p.x);
        const bool shift = (CurrentModifiers() & kShiftKey) != 0;
        const int32_t grid = shift ? kDAWDragShiftGrid : snap;
        if (current != nullptr && DAWDragContains(current->GetFrame(), p))
        {
            const int32_t tick = QuantizeTicksNearest(current->TickAtX(p.x), grid);
            if (!scrolled && (tick == lastTick || p == lastPoint)) return;
            // A song the renderer holds is left alone: the next move tries again.
            if (!song->trackLock.TryLock()) return;
            lastPoint = p;
            for (PhraseInstance* t : dragged)
            {
                if (!song->ContainsPhrase(t)) continue;
                if ((t->definition.flags & kDAWDragFixedPhraseFlag) == 0)
                    t->SetPosition(tick + QuantizeTicksNearest(savedStart[t], grid) - startTick);
                DAWDragMarkChanged(t);
            }
            song->RenderPhrases2(false);
            song->trackLock.Unlock();
            InvalidateCompositeLanes(current->firstVisibleTick);
            if (autoLayout == 0)
            {
                UpdateLayout(true);
                current = laneOf(currentKind, currentTrack);
            }
            else if (lane != nullptr)
                lane->Invalidate();
            bool locked = false;
            if (TakeWindowLock(&locked))
            {
                Invalidate();
                showPosition(hit->start >= 0 ? hit->start : timeline_position.load());
                ReleaseWindowLock(locked);
            }
            lastTick = tick;
            return;
        }
        if (current != nullptr)
            for (PhraseInstance* t : dragged)
                if (song->ContainsPhrase(t)) DAWDragMarkChanged(t);
        segmentinfo* target = nullptr;
        for (segmentinfo& band : segments)
        {
            if ((band.kind != segment_kind::SEG_TRACK && band.kind != segment_kind::SEG_COMPOSITE_TRACK) ||
                band.piano_roll == nullptr || IsFolderNoteView(band.piano_roll) ||
                !DAWDragContains(band.piano_roll->GetFrame(), p) ||
                (band.piano_roll->flags & kDAWDragMirrorLane) != 0)
                continue;
            const bool audioLane = band.kind == segment_kind::SEG_TRACK && band.track != nullptr &&
                                   band.track->type == Track::kTypeAudio;
            if (audio ? !audioLane : audioLane) continue;
            target = &band;
            break;
        }
        if (target == nullptr)
        {
            if (current != nullptr)
            {
                UpdateLayout(true);
                Invalidate();
            }
            else
                showPosition(timeline_position.load());
            current = nullptr;
            return;
        }
        PhraseEditorElement2* targetLane = target->piano_roll;
        Track* targetFirst =
            targetLane->tracks.CountItems() > 0 ? targetLane->tracks.ItemAt(0) : target->track;
        Song* read = editor != nullptr && editor->GetSong() != nullptr ? editor->GetSong() : song;
        const int32_t offset = daw_drag::TrackOffset(*read, pressedTrack, targetFirst);
        bool windowLocked = false;
        const bool haveWindow = TakeWindowLock(&windowLocked);
        // Refused: the phrases stay where they are until the pointer moves again.
        if (!song->trackLock.TryLock())
        {
            if (haveWindow) ReleaseWindowLock(windowLocked);
            return;
        }
        for (PhraseInstance* t : dragged)
        {
            Track* destination = daw_drag::Destination(*read, origin[t], offset);
            if (destination == nullptr || t->track == nullptr || !song->ContainsPhrase(t)) continue;
            if (destination == t->track) continue;
            Track* own = t->track;
            if (own->RemovePhrase(t, false, false) == nullptr) continue;
            if (!destination->AddPhrase(t, t->start)) own->AddPhrase(t, t->start);
            t->selected = 1;
        }
        song->trackLock.Unlock();
        if (haveWindow) ReleaseWindowLock(windowLocked);
        targetLane->layoutDirty[0] = targetLane->layoutDirty[1] = 1;
        currentKind = target->kind;
        currentTrack = target->track;
        UpdateLayout(true);
        // The layout may have replaced the band's lane: the drag follows the track's lane.
        current = laneOf(currentKind, currentTrack);
        Invalidate();
    };
    if (auto* base = dynamic_cast<UIWindowBase*>(window))
        base->TrackMouseContinuous(step);
    else
        window->TrackMouse([&](PPoint p) { step(p, true); }, false);

    if (copy && current == nullptr)
    {
        // Released outside every lane: the copies go, the originals stay as they were.
        if (song->trackLock.Lock())
        {
            for (PhraseInstance* made : dragged)
                if (made->track != nullptr && song->ContainsPhrase(made))
                    made->track->RemovePhrase(made, true, false);
            song->trackLock.Unlock();
        }
        dragged.clear();
        RebuildLayout();
    }
    for (Track* track : song->tracks)
        track->ValidatePhrases();
    AudioRenderer* player = editor != nullptr ? editor->GetAudioRenderer() : nullptr;
    RTSongRenderer* main = editor != nullptr ? editor->GetMainRenderer() : nullptr;
    if (player != nullptr && (main == nullptr || !main->IsPlaying()) &&
        editor->Options().enablePreview != 0 &&
        (editor->Options().phrasePreview & kDAWDragPreviewOption) != 0 && song->ContainsPhrase(hit) &&
        hit->selected != 0 && !hit->definition.IsAudio() && hit->track != nullptr)
    {
        player->StopAllNotes(song);
        player->PlayPhrase(hit->track, hit);
    }
    UICursor::Restore(window);
    showPosition(timeline_position.load());
    PostTrackContentsChanged(OwningContext(), nullptr, nullptr);
    RecordUndo("Phrases moved");
}
