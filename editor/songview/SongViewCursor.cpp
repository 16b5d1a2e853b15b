#include "editor/TESKEditor.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHost.h"
#include "editor/timeline/UITimecodeView2.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "framework/PThread.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/ElementWindowLock.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int64_t kCursorPeriodMicros = 16000;
constexpr int32_t kLowestPosition = -4096;

bool IsEmptyRect(const PRect& r)
{
    return r.left > r.right || r.top > r.bottom;
}

PRect Union(const PRect& a, const PRect& b)
{
    return PRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
}
} // namespace

int32_t SongView::SnapStopPosition(int32_t position, bool snapCursor)
{
    const int32_t beat = 256;
    const int32_t f = ((position % beat) + beat) % beat;
    const int32_t down = position - f;
    if (snapCursor) return f >= 128 ? down + beat : down;
    if (f <= 16) return down;
    if (f >= 240) return down + beat;
    return position;
}

void SongView::SetTimelinePosition(int position, bool quiet, bool defer_display_redraw)
{
    bool announce = !quiet;
    // A position the cursor has already takes no lock: it is only announced again.
    if (position != timeline_position.load())
    {
        // Every move (a click, the transport, the end of playback, the cursor thread) reads the layout and
        // draws under the window's lock, taken before the view's segment lock and the song's, as the cursor
        // thread takes them; it is recursive, so a caller that holds it goes on. A window going away refuses
        // it.
        const ElementWindowLock windowLock(this);
        // Refused (the window is going, or its lock is bound to another thread): the cursor keeps the
        // position and the tree is left alone.
        if (windowLock.Refused())
            timeline_position = position < kLowestPosition ? 0 : position;
        else if (position != timeline_position.load())
            announce = MoveCursor(position, quiet, defer_display_redraw);
    }
    // Listeners hear of the move after the lock is let go.
    if (announce) BroadcastPosition();
}

bool SongView::MoveCursor(int position, bool quiet, bool defer_display_redraw)
{
    if (position < kLowestPosition) position = 0;
    if (Window() == nullptr)
    {
        timeline_position = position;
        UpdateDisplays(position, false);
        return false;
    }
    const PRect oldRect = GetCursorRect();
    timeline_position = position;
    if (IsHidden() || !IsAttached())
    {
        UpdateDisplays(position, true);
        return false;
    }
    UpdateDisplays(position, !defer_display_redraw);
    if (quiet)
        for (UITimecodeView2* display : {position_display, position_display2})
            if (display != nullptr) display->Invalidate(true);
    const PRect newRect = GetCursorRect();
    if (editing_mode == 5)
    {
        fStructureView.HighlightPlayingChordBoxes(timeline_position.load());
        return false;
    }
    FollowCursor(newRect);
    PRect dirty =
        IsEmptyRect(oldRect) || IsEmptyRect(newRect) ? PRect{0, 0, -1, -1} : Union(oldRect, newRect);
    InvalidateRect(dirty, quiet);
    RTSongRenderer* renderer = editor != nullptr ? editor->GetMainRenderer() : nullptr;
    return !quiet && (renderer == nullptr || !renderer->IsPlaying());
}

void SongView::UpdateDisplays(int32_t position, bool redraw)
{
    // The song editor's context thread refreshes these read-outs too, under the window's lock: the cursor's
    // updates take it as well (it is recursive, so a caller that holds it already goes on).
    UIElementWindow* window = Window();
    const bool locked = window != nullptr && window->LockWindow();
    for (UITimecodeView2* display : {position_display, position_display2})
        if (display != nullptr) display->SetTime(position, display->GetFormat(), false, redraw);
    if (locked) window->UnlockWindow();
}

void SongView::BroadcastPosition()
{
    if (Context* context = GetContext())
        context->Broadcast("TimelinePositionChanged", nullptr, nullptr,
                           static_cast<uint32_t>(timeline_position.load()), nullptr, true);
    ++position_broadcasts;
}

bool SongView::FollowCursor(const PRect& cursor)
{
    const bool enabled = editor == nullptr || editor->Options().disableScrolling != 0;
    if (!enabled || follow_playback == 0) return false;
    const PRect frame = GetFrame();
    ui_data_position* record = MakeDataPosition();
    const int32_t position = timeline_position.load();
    float offset = record->scroll.x;
    if (cursor.left > frame.right - 32)
    {
        const auto x = static_cast<float>(TicksToPixels(position));
        offset =
            keep_cursor_at_right != 0
                ? x - (frame.right - frame.left - static_cast<float>(header_width) - 38 - idea_column_width)
                : x;
    }
    else if (cursor.right < frame.left + static_cast<float>(header_width) + idea_column_width + 6)
    {
        SongFragment* shown = ActiveViewFragment();
        offset = static_cast<float>(TicksToPixels(position - (shown != nullptr ? shown->start : 0)));
    }
    else
        return false;
    record->scroll.x = std::floor(offset + 0.5f);
    ClampScroll();
    bool locked = false;
    if (Window() != nullptr && TakeWindowLock(&locked))
    {
        if (Parent() != nullptr) Parent()->Invalidate(true);
        ReleaseWindowLock(locked);
    }
    return true;
}

bool SongView::AutoScrollForDrag(float x)
{
    const PRect frame = GetFrame();
    const float left = frame.left + static_cast<float>(header_width) + idea_column_width + 38;
    ui_data_position* record = DataPosition();
    const float current = record != nullptr ? record->scroll.x : 0;
    float next = 0;
    if (x < left)
        next = current - std::floor((left - x) * 0.5f);
    else if (x > frame.right - 32)
        next = current + std::floor((x - (frame.right - 32)) * 0.5f);
    else
        return false;
    // Not limited here: the drag decides when to stop.
    SetContentScroll(PPoint{next, record != nullptr ? record->scroll.y : 0}, false);
    if (Window() != nullptr) Invalidate();
    return true;
}

void SongView::NotePlaybackStart(int position, float tempo)
{
    playback_tempo = tempo;
    playback_start_position = position;
    playback_start_time = host != nullptr ? host->NowMicros() : 0;
    playback_running = 1;
}

void SongView::OnPlaybackStarted(int position, float tempo, SongView* view)
{
    if (view != nullptr) view->NotePlaybackStart(position, tempo);
}

void SongView::OnPlaybackStopped(SongView* view)
{
    if (view == nullptr) return;
    int32_t p = view->timeline_position.load();
    view->playback_running = 0;
    // A renderer that has stopped knows where better than the cursor's last poll.
    RTSongRendererHandler* hub = view->editor != nullptr ? view->editor->PlaybackHub() : nullptr;
    if (RTSongRenderer* renderer = hub != nullptr ? hub->GetRenderer(0) : nullptr;
        renderer != nullptr && !renderer->IsPlaying())
        if (Song* played = renderer->GetSong()) p = played->TimeToTicks(renderer->GetCurrentPosition());
    if (view->song != nullptr && view->song->GetRootFragment() != nullptr)
        p = std::min(p, view->song->GetRootFragment()->length);
    // The standalone program always rests the cursor on a beat.
    const bool snapCursor = view->editor == nullptr || view->editor->Options().snapCursor != 0;
    p = SnapStopPosition(p, snapCursor);
    // This may be the audio thread, or one that holds the renderer lock, which the window's threads take
    // before the window's lock: the cursor is moved on the window's thread. Where the editor has a window,
    // the transport moves the view there when it hears of the stop below (to p, or to the position it was to
    // return to); a move made here as well could land after the transport's and leave the two apart.
    UIWindowBase* transportWindow = view->editor != nullptr ? view->editor->GetWindow() : nullptr;
    const bool rests = transportWindow == nullptr;
    // In the line-by-line view the sounding chord's mark goes too: a cursor that rests where it stood does
    // not move, and the cursor thread polls no more.
    auto settle = [view, p, rests]
    {
        if (rests) view->SetTimelinePosition(p, false, false);
        if (view->editing_mode == 5) view->fStructureView.HighlightPlayingChordBoxes(-1);
    };
    if (auto* window = dynamic_cast<UIWindowBase*>(view->Window()); window != nullptr)
    {
        if (rests || view->editing_mode == 5)
            window->RunOnWindowThread(
                [settle, window, alive = view->fAlive]
                {
                    if (!*alive) return;
                    const bool locked = window->LockWindow();
                    settle();
                    if (locked) window->UnlockWindow();
                });
    }
    else
        settle();
    if (transportWindow != nullptr)
    {
        PMessage ended(FourCC("Sto0"));
        ended.AddInt32("newpos", p);
        // A host locate posted after this (the host stopped and moved) may reach a held-up window first.
        ended.AddInt32("locates", static_cast<int32_t>(view->editor->HostLocatesPosted()));
        transportWindow->PostMessage(&ended);
    }
}

void SongView::FollowTransportCursor()
{
    if (editor != nullptr) SetTimelinePosition(editor->GetSongViewPort().Cursor(), false, false);
}

int32_t SongView::ExtrapolatedPosition(int64_t nowMicros) const
{
    const int64_t elapsed = std::max<int64_t>(0, nowMicros - playback_start_time.load());
    const int32_t start = playback_start_position.load();
    if (song != nullptr)
    {
        int32_t rate = 0;
        {
            const PublishedTempoMap::Reader reader = song->tempoMap.Read();
            if (reader->Count() > 0) rate = reader->At(0).rate;
        }
        if (rate > 0) return song->TimeToTicks(song->TicksToTime(start) + elapsed * rate / 1000000);
    }
    // Without a tempo map the tempo at the start holds: 256 ticks a beat.
    const double beats = static_cast<double>(elapsed) / 60e6 * static_cast<double>(playback_tempo.load());
    return start + static_cast<int32_t>(beats * 256.0);
}

bool SongView::CursorStep()
{
    if (fCursorStop.load() || host == nullptr || host->IsClosing()) return false;
    if (editor == nullptr || editor->GetAudioRenderer() == nullptr) return true;
    const bool live = editing_mode == 7;
    const bool followsHost = host->FollowsHost();
    RTSongRendererHandler* hub = editor->PlaybackHub();
    // The transport's playback source: the editor's own clock, or (in a plug-in) the host's transport.
    const bool ownClock = !followsHost || editor->GetTransportModel().OwnClock();
    const bool running = playback_running.load() != 0;
    const bool playing = ownClock ? running : hub != nullptr && hub->IsAnyPlaying();
    if (!playing || (live && !running)) return true;

    RTSongRenderer* renderer = live             ? editor->GetLiveRenderer()
                               : hub != nullptr ? hub->GetRenderer(0)
                                                : nullptr;
    // The song is read under the window's lock: a replaced composition is swapped in under it.
    UIElementWindow* window = Window();
    bool windowLocked = false;
    if (window != nullptr)
    {
        if (!window->LockWindow()) return false; // a window being torn down ends the thread
        windowLocked = true;
        if (fCursorStop.load())
        {
            window->UnlockWindow();
            return false;
        }
        // A stop while this poll waited for the lock has moved the cursor where playback rests: a position
        // read now would move it away again.
        if (ownClock ? playback_running.load() == 0 : hub == nullptr || !hub->IsAnyPlaying())
        {
            window->UnlockWindow();
            return true;
        }
    }
    int32_t position = 0;
    if (renderer != nullptr)
    {
        if (song == nullptr)
        {
            if (windowLocked) window->UnlockWindow();
            return true;
        }
        if (!followsHost && renderer->IsPlaying())
            position = ExtrapolatedPosition(host->NowMicros());
        else if (ownClock)
            position = song->TimeToTicks(renderer->GetCurrentPosition());
        else
            position = song->TimeToTicks(hub->HostPosition());
    }
    if (segment_lock.Lock())
    {
        Song* locked = editor->LockSong();
        SetTimelinePosition(position, true, true);
        if (locked != nullptr) TESKEditor::UnlockSong(locked);
        segment_lock.Unlock();
    }
    if (windowLocked) window->UnlockWindow();
    return true;
}

uint32_t SongView::CursorThread(void* parameter)
{
    auto* view = static_cast<SongView*>(parameter);
    // The cursor follows its own editor's playback, whichever editor of the process was made last.
    Context* bus = view->editor != nullptr ? view->editor->GetBusContext() : nullptr;
    const Context::BusScope onBus(bus != nullptr ? bus->Bus() : 0);
    while (!view->fCursorStop.load())
    {
        view->host->WaitMicros(kCursorPeriodMicros);
        if (view->fCursorStop.load()) break;
        if (!view->CursorStep()) break;
    }
    return 0;
}

void SongView::StartCursorThread()
{
    if (host == nullptr) return;
    fCursorStop = false;
    // A host outlives the views it serves: the page may build a new view after the last one closed.
    host->SetClosing(false);
    cursor_thread = std::make_unique<PThread>();
    if (cursor_thread->Create("song view cursor", &SongView::CursorThread, kThreadLevelNormal, this) != 0)
        return; // the view works without cursor following
    cursor_thread->Resume();
}

void SongView::StopCursorThread()
{
    fCursorStop = true;
    if (host != nullptr) host->SetClosing(true);
    if (cursor_thread) cursor_thread->Wait();
    cursor_thread.reset();
}
