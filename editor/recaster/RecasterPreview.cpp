// "Preview": the recaster's notes alone on the preview instrument, played by a renderer of their own on the
// playback hub over the ruler's region or from its cursor (looped with "Loop"), with the ruler following; a
// second press stops it. The end of a preview arrives on the rendering side and is handed to the window's
// thread.
#include "editor/EditorViewCallbacks.h"
#include "editor/PreviewEndRelay.h"
#include "editor/SongViewPort.h"
#include "editor/TESKEditor.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/Context.h"
#include "framework/PLock.h"
#include "framework/RunAsync.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/PreviewSongs.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include <atomic>
#include <memory>

namespace
{
std::atomic<int32_t> gRecasterEndsOnTheirWay{0};
} // namespace

bool midi_recaster_preview_end_pending()
{
    return gRecasterEndsOnTheirWay.load(std::memory_order_acquire) > 0;
}

void midi_recaster_preview_stopped(void* data)
{
    // The relay's job looks for the page of the editor that started the preview.
    const Context::BusScope scope(PreviewStopBus(data));
    RelayPreviewEnd<MIDIRecasterContext>(gRecasterEndsOnTheirWay, MIDIRecasterContext::kContextName);
}

RTSongRendererHandler* MIDIRecasterContext::PreviewHub() const
{
    if (fHub != nullptr) return fHub;
    return fEditor != nullptr ? fEditor->PlaybackHub() : nullptr;
}

void* MIDIRecasterContext::PreviewKey() const
{
    return const_cast<MIDIRecasterContext*>(this);
}

const Instrument* MIDIRecasterContext::RecasterPreviewInstrument() const
{
    if (previewInstrument) return previewInstrument();
    if (fEditor == nullptr) return nullptr;
    const Instrument* instrument = fEditor->GetInstrumentTarget(fPreviewInstrument);
    if (instrument == nullptr || instrument->name.Length() == 0) return nullptr;
    return instrument;
}

bool MIDIRecasterContext::IsPreviewPlaying()
{
    RTSongRendererHandler* hub = PreviewHub();
    if (hub == nullptr) return false;
    PLock& lock = hub->RendererLock();
    lock.Lock();
    RTSongRenderer* renderer = hub->FindRenderer(PreviewKey());
    // A renderer told to stop plays one more block to release its notes: it counts as stopped.
    const bool playing = renderer != nullptr && renderer->IsPlaying() && !renderer->IsFinished() &&
                         !renderer->HasAllNotesOffPending();
    lock.Unlock();
    return playing;
}

void MIDIRecasterContext::UnmuteSources()
{
    if (!SourcesStillValid()) return;
    for (PhraseInstance* source : fSourceInstances)
        source->SetMuted(false);
}

bool MIDIRecasterContext::StopPreview()
{
    std::lock_guard serial(fPreviewSerial);
    RTSongRendererHandler* hub = PreviewHub();
    if (hub == nullptr || !IsPreviewPlaying()) return false;
    hub->StopRenderer(PreviewKey());
    if (fEditor != nullptr) fEditor->StopPlayback(false, true);
    if (fPreviewButton != nullptr) fPreviewButton->SetState(0);
    UnmuteSources();
    return true;
}

void MIDIRecasterContext::StartPlayback()
{
    // A take being recorded ends (what was played comes in) before anything plays.
    if (fTake.IsArmed()) RecordingEnded();
    if (IsPreviewPlaying())
    {
        StopPreview();
        return;
    }
    std::lock_guard serial(fPreviewSerial);
    RTSongRendererHandler* hub = PreviewHub();
    const Instrument* instrument = RecasterPreviewInstrument();
    if (instrument == nullptr)
    {
        Feedback("Preview Instrument not found!", true);
        if (fPreviewButton != nullptr) fPreviewButton->SetState(0);
        return;
    }
    if (hub == nullptr) return;
    std::unique_ptr<Song> song =
        preview_songs::CreatePreviewSong(fEngine.GetNotes(), fEngine.options.fTempo, instrument);
    if (song == nullptr) return;
    for (int i = 0; i < song->GetTrackCount(); ++i)
        song->GetTrack(i)->MarkAllDirty(true);
    // The renderer owns the song and leaves the hub when it has finished.
    auto* renderer = new RTSongRenderer(song.release(), true, true);
    renderer->SetCallbacks(nullptr, &midi_recaster_preview_stopped, PreviewStopData());
    if (hub->AddRenderer(renderer, PreviewKey()) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        return;
    }
    if (fPreviewButton != nullptr) fPreviewButton->SetState(1);
    fTimelinePosition = fTimelineView != nullptr ? fTimelineView->GetPosition() : 0;
    const int32_t length = std::max(fEngine.GetNotes().length, 1);
    if (fRegionOn && fRegionStart < fRegionEnd)
        renderer->Prepare(fRegionStart, fRegionStart, fRegionEnd, fLoop != 0);
    // Looped without a region, the whole phrase repeats, however long the preview song runs on.
    else if (fLoop != 0)
        renderer->Prepare(fTimelinePosition, 0, length, true);
    else
        renderer->Prepare(fTimelinePosition, 0, -1, false);
    FollowPreview(renderer);
}

void MIDIRecasterContext::PlayWithComposition()
{
    if (fEditor != nullptr)
    {
        if (fEditor->IsSongPlaying())
            fEditor->StopPlayback(false, true);
        else
        {
            // The composition is heard around the recast notes, not with the phrases they replace.
            if (!fSourceInstances.empty() && SourcesStillValid())
            {
                fEditor->GetSongViewPort().SetTimelinePosition(fSourceStart);
                for (PhraseInstance* source : fSourceInstances)
                    source->SetMuted(true);
            }
            else
                fEditor->GetSongViewPort().SetTimelinePosition(0);
            fEditor->PlaySong({});
        }
    }
    StartPlayback();
}

void MIDIRecasterContext::FollowPreview(RTSongRenderer* renderer)
{
    if (fTimelineView == nullptr || renderer == nullptr) return;
    RTSongRendererHandler* hub = PreviewHub();
    void* key = PreviewKey();
    const int32_t from = renderer->StartTick();
    // Asked by the ruler's tracking thread: the hub looks the renderer up each time, since it may let go of
    // it at any moment.
    fTimelineView->SetPositionProvider([hub, key, from] { return hub->PlayingTickOf(key, from); });
    fTimelineView->SetTracking(true, from, -1);
    fFollowingPreview = true;
}

void MIDIRecasterContext::LoopPressed(bool on)
{
    fLoop = on ? 1 : 0;
    RTSongRendererHandler* hub = PreviewHub();
    if (hub == nullptr) return;
    // The hub may let go of the renderer at any moment: it is changed under the hub's lock, only tried.
    PLock& lock = hub->RendererLock();
    if (!lock.TryLock()) return;
    RTSongRenderer* renderer = hub->FindRenderer(PreviewKey());
    if (renderer != nullptr && renderer->IsPlaying())
    {
        if (fRegionOn && fRegionStart < fRegionEnd) renderer->SetEnd(fRegionEnd, fLoop != 0);
        // Without a region the loop goes back to the phrase's start, not to where the preview began.
        else if (fLoop != 0)
            renderer->SetPlayRange(renderer->StartTick(), 0, std::max(fEngine.GetNotes().length, 1), true);
        else
            renderer->SetPlayRange(renderer->StartTick(), 0, -1, false);
    }
    lock.Unlock();
}

void MIDIRecasterContext::TimelineRangeChanged()
{
    RTSongRendererHandler* hub = PreviewHub();
    if (hub == nullptr) return;
    PLock& lock = hub->RendererLock();
    if (!lock.TryLock()) return;
    RTSongRenderer* renderer = hub->FindRenderer(PreviewKey());
    if (renderer != nullptr && renderer->IsPlaying())
    {
        if (fRegionOn && fRegionStart < fRegionEnd) renderer->SetRange(fRegionStart, fRegionEnd);
        // The region cleared: the preview plays on to the phrase's end (round again with "Loop").
        else
            renderer->SetPlayRange(0, 0, fLoop != 0 ? std::max(fEngine.GetNotes().length, 1) : -1,
                                   fLoop != 0);
    }
    lock.Unlock();
}

void MIDIRecasterContext::PianoRollPositionChanged(int32_t tick)
{
    if (fTimelineView != nullptr && fTimelineView->ruler) fTimelineView->ruler->SetPosition(tick, true, true);
}

void MIDIRecasterContext::PreviewEnded()
{
    // A preview started again since this one ended keeps its button.
    if (IsPreviewPlaying()) return;
    UIWindowBase* window = Window();
    const bool locked = window != nullptr && window->LockWindow();
    {
        std::lock_guard serial(fPreviewSerial);
        if (!IsPreviewPlaying())
        {
            // The ruler and the roll's cursor go back to where the preview started.
            if (fTimelineView != nullptr && fFollowingPreview)
            {
                fTimelineView->SetTracking(false, 0, 0);
                fTimelineView->SetPositionProvider({});
                if (fTimelineView->ruler) fTimelineView->ruler->SetPosition(fTimelinePosition, false, false);
                fTimelineView->Invalidate();
            }
            fFollowingPreview = false;
            if (fPreviewButton != nullptr)
            {
                fPreviewButton->SetState(0);
                fPreviewButton->Invalidate();
            }
            if (fEditor != nullptr) fEditor->StopPlayback(false, true);
            UnmuteSources();
        }
    }
    if (locked) window->UnlockWindow();
}
