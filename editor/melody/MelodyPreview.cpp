// "Preview": the edited melody alone on the preview instrument, played by a renderer of its own on the hub;
// a second press stops it.
#include "editor/melody/MelodyEditorContext.h"

#include "editor/EditorOptionValues.h"
#include "editor/TESKEditor.h"
#include "framework/PLock.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/PreviewSongs.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/BasicChord.h"

const Instrument* MelodyEditorContext::MelodyPreviewInstrument() const
{
    if (previewInstrument) return previewInstrument();
    // The melody sounds on the chord preview's instrument until the page has a preview role of its own.
    Track* track = fEditor != nullptr ? fEditor->GetPreviewTrack(PreviewRole::Chord) : nullptr;
    if (track == nullptr || track->GetInstrument().name.Length() == 0) return nullptr;
    return &track->GetInstrument();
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
    RTSongRendererHandler* hub = PreviewHub();
    if (hub == nullptr || !IsPreviewPlaying()) return false;
    // Stopping takes the renderer out of play with its notes switched off.
    hub->StopRenderer(PreviewKey());
    if (fCompositionInstance != nullptr && !fEditingLibraryPhrase) fCompositionInstance->SetMuted(false);
    return true;
}

void MelodyEditorContext::StartPlayback()
{
    if (IsPreviewPlaying())
    {
        StopPreview();
        return;
    }
    RTSongRendererHandler* hub = PreviewHub();
    const Instrument* instrument = MelodyPreviewInstrument();
    if (instrument == nullptr)
    {
        Feedback("Melody Preview Instrument not found!", true);
        return;
    }
    if (hub == nullptr || fWorkInstance == nullptr) return;
    // The preview plays what the settings render now.
    fWorkInstance->definition.CopyFrom(*fDefinition, true);
    fWorkInstance->definition.flags |= 0x200;
    const BasicChord chord("tmp");
    std::unique_ptr<Song> song =
        preview_songs::CreateCopyPreviewSong(*fWorkInstance, tempo, &chord, &scale, instrument);
    if (song == nullptr) return;
    for (int i = 0; i < song->GetTrackCount(); ++i)
        song->GetTrack(i)->MarkAllDirty(true);
    // The renderer owns the song and leaves the hub when it has finished.
    auto* renderer = new RTSongRenderer(song.release(), true, true);
    if (hub->AddRenderer(renderer, PreviewKey()) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        return;
    }
    renderer->Prepare(0, 0, -1, loop != 0);
}

void MelodyEditorContext::TimelineRangeChanged()
{
    RTSongRendererHandler* hub = PreviewHub();
    if (hub == nullptr || !playRangeOn || playRangeStart >= playRangeEnd) return;
    // The hub may let go of the renderer at any moment: it is looked up and changed under the hub's lock.
    PLock& lock = hub->RendererLock();
    lock.Lock();
    RTSongRenderer* renderer = hub->FindRenderer(PreviewKey());
    if (renderer != nullptr && renderer->IsPlaying()) renderer->SetRange(playRangeStart, playRangeEnd);
    lock.Unlock();
}
