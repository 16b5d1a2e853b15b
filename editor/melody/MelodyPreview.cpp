// "Preview": the edited melody alone on the preview instrument, played by a renderer of its own on the hub
// over the ruler's play range (or from its cursor), with the ruler following; a second press stops it. "Play
// with composition" plays the song with the edited phrase muted.
#include "editor/EditorViewCallbacks.h"
#include "editor/melody/MelodyEditorContext.h"

#include "editor/EditorOptionValues.h"
#include "editor/PreviewEndRelay.h"
#include "editor/SongViewPort.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/Context.h"
#include "framework/PLock.h"
#include "framework/RunAsync.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/PreviewSongs.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include <atomic>
#include <memory>
#include <mutex>

const Instrument* MelodyEditorContext::MelodyPreviewInstrument() const
{
    if (previewInstrument) return previewInstrument();
    // A track of the composition by its index, or one of the preview slots (the chord preview's by default).
    if (fEditor == nullptr) return nullptr;
    const Instrument* instrument = fEditor->GetInstrumentTarget(melodyInstrumentIndex);
    if (instrument == nullptr || instrument->name.Length() == 0) return nullptr;
    return instrument;
}

RTSongRendererHandler* MelodyEditorContext::PreviewHub() const
{
    if (fHub != nullptr) return fHub;
    return fEditor != nullptr ? fEditor->PlaybackHub() : nullptr;
}

bool MelodyEditorContext::IsPreviewPlaying()
{
    RTSongRendererHandler* hub = PreviewHub();
    RTSongRenderer* renderer = hub != nullptr ? hub->FindRenderer(PreviewKey()) : nullptr;
    // A renderer told to stop plays one more block to release its notes: it counts as stopped.
    return renderer != nullptr && renderer->IsPlaying() && !renderer->IsFinished() &&
           !renderer->HasAllNotesOffPending();
}

bool MelodyEditorContext::StopPreview()
{
    std::lock_guard serial(fPreviewSerial);
    RTSongRendererHandler* hub = PreviewHub();
    if (hub == nullptr || !IsPreviewPlaying()) return false;
    // Stopping takes the renderer out of play with its notes switched off.
    hub->StopRenderer(PreviewKey());
    if (fPreviewButton != nullptr) fPreviewButton->SetState(0);
    if (fCompositionInstance != nullptr && !fEditingLibraryPhrase) fCompositionInstance->SetMuted(false);
    return true;
}

namespace
{
std::atomic<int32_t> gEndsOnTheirWay{0};
} // namespace

bool melody_editor_preview_end_pending()
{
    return gEndsOnTheirWay.load(std::memory_order_acquire) > 0;
}

void melody_editor_preview_stopped(void* data)
{
    // The relay's job looks for the page of the editor that started the preview.
    const Context::BusScope scope(PreviewStopBus(data));
    RelayPreviewEnd<MelodyEditorContext>(gEndsOnTheirWay, MelodyEditorContext::kContextName);
}

void MelodyEditorContext::PreviewEnded()
{
    // A preview started again since this one ended keeps its cursor and button.
    if (IsPreviewPlaying()) return;
    UIWindowBase* window = Window();
    const bool locked = window != nullptr && window->LockWindow();
    std::unique_lock serial(fPreviewSerial);
    if (IsPreviewPlaying())
    {
        serial.unlock();
        if (locked) window->UnlockWindow();
        return;
    }
    if (fTimelineView != nullptr && fFollowingPreview)
    {
        fTimelineView->SetTracking(false, 0, 0);
        fTimelineView->SetPositionProvider({});
        if (fTimelineView->ruler) fTimelineView->ruler->SetPosition(previewStartPosition, false, false);
        fTimelineView->Invalidate();
    }
    fFollowingPreview = false;
    playPosition = previewStartPosition;
    if (fPreviewButton != nullptr)
    {
        fPreviewButton->SetState(0);
        fPreviewButton->Invalidate();
    }
    if (fEditor != nullptr) fEditor->StopPlayback(false, true);
    if (fCompositionInstance != nullptr && !fEditingLibraryPhrase) fCompositionInstance->SetMuted(false);
    if (locked) window->UnlockWindow();
}

void MelodyEditorContext::PlayCompositionWithMelody()
{
    std::lock_guard serial(fPreviewSerial);
    if (fEditor == nullptr) return;
    if (fEditor->IsSongPlaying())
    {
        fEditor->StopPlayback(false, true);
        return;
    }
    if (fCompositionInstance != nullptr && !fEditingLibraryPhrase)
    {
        fEditor->GetSongViewPort().SetTimelinePosition(fCompositionInstance->start);
        // The composition plays around the edited melody, not the phrase it replaces.
        fCompositionInstance->SetMuted(true);
    }
    else
        fEditor->GetSongViewPort().SetTimelinePosition(0);
    fEditor->PlaySong({});
}

std::unique_ptr<Song> MelodyEditorContext::CreatePreviewSong(const Instrument* instrument)
{
    if (instrument == nullptr || fWorkInstance == nullptr) return nullptr;
    // The preview plays what the settings render now.
    fWorkInstance->definition.CopyFrom(*fDefinition, true);
    fWorkInstance->definition.flags |= 0x200;
    // A copy plays: the renderer deletes the song, and the phrase with it, whenever the preview ends.
    auto copy = std::make_unique<PhraseInstance>(*fWorkInstance, false);
    copy->source = nullptr;
    copy->link_id = 0;
    copy->SetTransposeAndInversion(0, 3, false);
    // The chords track's chords lie under the melody whether the track is shown or only kept, and whether
    // or not they are played along.
    preview_songs::ProgressionPreview progression;
    progression.chords = &chordsTrack;
    std::unique_ptr<Song> song =
        preview_songs::CreatePreviewSong(*copy, tempo, nullptr, &scale, instrument, progression);
    if (song == nullptr) return nullptr;
    if (song->GetTrackCount() > 0 && song->GetTrack(0)->GetPhraseCount() > 0 &&
        song->GetTrack(0)->GetPhrase(0) == copy.get())
        copy.release();
    if (playChordsTrack != 0 && chordsTrackOn != 0 && chordsTrack.CountChords() > 0)
    {
        const Instrument* chords = previewChordsInstrument ? previewChordsInstrument() : nullptr;
        if (chords == nullptr && fEditor != nullptr)
            chords = fEditor->GetInstrumentTarget(chordsInstrumentIndex);
        if (chords == nullptr || chords->name.Length() == 0) chords = instrument;
        preview_songs::AddChordsTrack(*song, chordsTrack, &scale, chords, chordsVelocity,
                                      chordsRootPosition == 0);
    }
    for (int i = 0; i < song->GetTrackCount(); ++i)
        song->GetTrack(i)->MarkAllDirty(true);
    return song;
}

void MelodyEditorContext::StartPlayback()
{
    std::lock_guard serial(fPreviewSerial);
    if (IsPreviewPlaying())
    {
        StopPreview();
        if (fEditor != nullptr) fEditor->StopPlayback(false, true);
        return;
    }
    RTSongRendererHandler* hub = PreviewHub();
    const Instrument* instrument = MelodyPreviewInstrument();
    if (instrument == nullptr)
    {
        Feedback("Melody Preview Instrument not found!", true);
        if (fPreviewButton != nullptr) fPreviewButton->SetState(0);
        return;
    }
    if (hub == nullptr) return;
    std::unique_ptr<Song> song = CreatePreviewSong(instrument);
    if (song == nullptr) return;
    StopOtherPreviews();
    previewStartPosition = fTimelineView != nullptr ? fTimelineView->GetPosition() : playPosition;
    // The renderer owns the song and leaves the hub when it has finished.
    auto* renderer = new RTSongRenderer(song.release(), true, true);
    renderer->SetCallbacks(nullptr, &melody_editor_preview_stopped, PreviewStopData());
    if (hub->AddRenderer(renderer, PreviewKey()) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        return;
    }
    if (fPreviewButton != nullptr) fPreviewButton->SetState(1);
    if (playRangeOn && playRangeStart < playRangeEnd)
        renderer->Prepare(playRangeStart, playRangeStart, playRangeEnd, loop != 0);
    else
        renderer->Prepare(previewStartPosition, 0, -1, loop != 0);
    FollowPreview();
}

void MelodyEditorContext::FollowPreview()
{
    if (fTimelineView == nullptr) return;
    RTSongRendererHandler* hub = PreviewHub();
    void* key = PreviewKey();
    const int32_t from = previewStartPosition;
    // Asked by the ruler's tracking thread: the hub looks the renderer up each time, since it may let go of
    // it at any moment.
    fTimelineView->SetPositionProvider([hub, key, from] { return hub->PlayingTickOf(key, from); });
    fTimelineView->SetTracking(true, from, -1);
    fFollowingPreview = true;
}

void MelodyEditorContext::TimelineRangeChanged()
{
    RTSongRendererHandler* hub = PreviewHub();
    if (hub == nullptr || !playRangeOn || playRangeStart >= playRangeEnd) return;
    // The hub may let go of the renderer at any moment: it is looked up and changed under the hub's lock.
    // Only tried: a teardown holding it means there is no preview to change.
    PLock& lock = hub->RendererLock();
    if (!lock.TryLock()) return;
    RTSongRenderer* renderer = hub->FindRenderer(PreviewKey());
    if (renderer != nullptr && renderer->IsPlaying()) renderer->SetRange(playRangeStart, playRangeEnd);
    lock.Unlock();
}

void MelodyEditorContext::StopOtherPreviews()
{
    if (fEditor == nullptr) return;
    if (Context* bus = fEditor->GetBusContext())
        if (auto* inspector = dynamic_cast<UIPhraseInspector*>(bus->FindChild("Phrase")))
            inspector->StopPreview();
    // The main hub's first renderer is the composition's, left alone; the next few are the other pages'
    // previews (MIDI import and the like).
    if (RTSongRendererHandler* hub = fEditor->PlaybackHub())
    {
        PLock& lock = hub->RendererLock();
        lock.Lock();
        RTSongRenderer* own = hub->FindRenderer(PreviewKey());
        for (int32_t index = 1; index <= 3; ++index)
        {
            RTSongRenderer* renderer = hub->GetRenderer(index);
            if (renderer != nullptr && renderer != own && renderer->IsPlaying()) renderer->Finish(false);
        }
        lock.Unlock();
    }
    if (AudioRenderer* output = fEditor->GetAudioRenderer()) output->StopAllNotes(fEditor->GetSong());
}
