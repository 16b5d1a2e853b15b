// "Preview" of the phrase editor page: the working phrase alone in a song of its own, on the preview
// instrument at the page's tempo and harmony, over the page region (looped when Loop is on) or from the
// ruler's cursor; a second press stops it.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/EditorViewCallbacks.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/UIMetronomeInspector.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/PLock.h"
#include "framework/RunAsync.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/PreviewSongs.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/MetronomeTrack.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace
{
constexpr const char* kNoPreviewInstrument = "Phrase Preview Instrument not found!";
} // namespace

void phrase_editor_preview_stopped(void* data)
{
    // The playback side must not wait for the window: the button and the ruler are put back on threads of
    // their own. The page is reached by its name on the bus of the editor that started the preview, as it may
    // be gone by then.
    generic_preview_stopped(data);
    const Context::BusScope scope(PreviewStopBus(data));
    RunAsync(
        []
        {
            // The reference keeps the page while it is put back.
            ContextRef found = Context::FindByName(PhraseEditorPage::kContextName);
            if (auto* page = dynamic_cast<PhraseEditorPage*>(found.Get())) page->PreviewEnded();
        });
}

void PhraseEditorPage::PreviewEnded()
{
    // The window's thread may hold its lock for a while, or be taking the window down: the lock is tried
    // under the panel's mutex (which the panel's root takes as it goes), and let go between tries.
    using namespace std::chrono_literals;
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (true)
    {
        {
            std::lock_guard lock(fPanelLink->mutex);
            if (fPanel == nullptr) return;
            auto* window = dynamic_cast<UIWindowBase*>(fPanel->Window());
            if (window != nullptr && !window->IsValid()) return;
            if (window == nullptr || window->TryLockWindow())
            {
                // A window that quits empties its root before the root goes: the ruler is put back only while
                // the panel still holds it (found by address, never reached through a stale pointer).
                const bool held = fTimelineView != nullptr && fPanel->HasDescendant(fTimelineView);
                // A preview started again since this one ended keeps the ruler.
                if (held && !IsPreviewPlaying() && fFollowingPreview)
                {
                    fFollowingPreview = false;
                    fTimelineView->SetTracking(false, 0, 0);
                    fTimelineView->SetPositionProvider({});
                    if (fTimelineView->ruler) fTimelineView->ruler->SetPosition(0, false, true);
                    fTimelineView->Invalidate();
                    if (fPianoRoll != nullptr && fPanel->HasDescendant(fPianoRoll)) ResetPianoRollCursor();
                }
                // The local preview had suspended the host's: the host plays the phrase again.
                if (fHostSyncInterrupted && !IsPreviewPlaying())
                {
                    fHostSyncInterrupted = false;
                    SyncWithHost(true);
                }
                if (window != nullptr) window->UnlockWindow();
                return;
            }
        }
        if (std::chrono::steady_clock::now() > giveUp) return;
        std::this_thread::sleep_for(1ms);
    }
}

void PhraseEditorPage::ResetPianoRollCursor()
{
    if (fPianoRoll == nullptr) return;
    fPianoRoll->positionMarkerTick = 0;
    if (fPianoRoll->callbacks.ownPositionSet) fPianoRoll->callbacks.ownPositionSet(fPianoRoll);
    fPianoRoll->Invalidate();
}

void PhraseEditorPage::FollowPreview()
{
    if (fTimelineView == nullptr) return;
    RTSongRendererHandler* hub = PreviewHub();
    void* key = PreviewKey();
    const int32_t from = fTimelineView->GetPosition();
    // Asked by the ruler's tracking thread: the hub looks the renderer up each time, since it may let go of
    // it at any moment.
    fTimelineView->SetPositionProvider([hub, key, from] { return hub->PlayingTickOf(key, from); });
    fTimelineView->SetTracking(true, from, -1);
    fFollowingPreview = true;
}

UIMetronomeInspectorPE* PhraseEditorPage::Metronome() const
{
    Context* bus = fEditor.GetBusContext();
    return bus != nullptr ? dynamic_cast<UIMetronomeInspectorPE*>(bus->FindChild("PhraseEditorMetronome"))
                          : nullptr;
}

// The metronome's click track over the whole song, in the song's signature; muted unless the metronome is
// on, so that its switch can turn the clicks on while the preview plays.
void PhraseEditorPage::AddMetronomeClicks(Song& song, UIMetronomeInspectorPE& metronome)
{
    SongFragment* root = song.GetRootFragment();
    if (root == nullptr) return;
    auto* clicks = new Track(Track::kTypeMIDI, Track::kPreviewTrackId, nullptr, &song, false);
    clicks->SetChannel(metronome::kTrackChannel);
    song.AddTrack(clicks);
    if (song.GetTrackByID(Track::kPreviewTrackId) != clicks)
    {
        // The track lock was refused: the song did not take it.
        delete clicks;
        return;
    }
    const Instrument* instrument = metronome.instrument.record != nullptr ? &metronome.instrument : nullptr;
    BuildMetronomeTrackOver(&song, clicks, root->length, instrument, metronome.strongNote, metronome.weakNote,
                            metronome.strongVelocity, metronome.weakVelocity);
    clicks->SetMute(!metronome.enabled);
}

std::unique_ptr<Song> PhraseEditorPage::MakePhraseSong(const Instrument* instrument, bool overChords)
{
    if (!fWork) return nullptr;
    CommitWorkingNotes();
    const Scale scale = PageScale();
    const BasicChord chord = WorkingChord();
    ChordProgression chords;
    if (overChords)
        for (const BasicChord& each : PreviewChords())
            chords.InsertChord(each, -1);
    std::unique_ptr<Song> song =
        preview_songs::CreateCopyPreviewSong(*fWork, tempo, &chord, &scale, instrument, &chords);
    if (song == nullptr) return nullptr;
    // The phrase follows the chord before it in its song, as it does there.
    if (song->GetTrackCount() > 0) song->GetTrack(0)->leadInChord = fLeadIn;
    return song;
}

std::unique_ptr<Song> PhraseEditorPage::MakePreviewSong(const Instrument& instrument, bool overChords)
{
    std::unique_ptr<Song> song = MakePhraseSong(&instrument, overChords);
    if (song == nullptr) return nullptr;
    if (SongFragment* root = song->GetRootFragment()) root->signature = signature;
    if (UIMetronomeInspectorPE* metronome = Metronome())
    {
        metronome->tempo = tempo;
        AddMetronomeClicks(*song, *metronome);
    }
    for (int i = 0; i < song->GetTrackCount(); ++i)
        song->GetTrack(i)->MarkAllDirty(true);
    return song;
}

RTSongRendererHandler* PhraseEditorPage::PreviewHub() const
{
    return fEditor.PlaybackHub();
}

bool PhraseEditorPage::IsPreviewPlaying() const
{
    RTSongRendererHandler* hub = PreviewHub();
    if (hub == nullptr) return false;
    RTSongRenderer* renderer = hub->FindRenderer(PreviewKey());
    // A renderer told to stop plays one more block to release its notes: it counts as stopped.
    return renderer != nullptr && renderer->IsPlaying() && !renderer->IsFinished() &&
           !renderer->HasAllNotesOffPending();
}

bool PhraseEditorPage::StopPreview()
{
    RTSongRendererHandler* hub = PreviewHub();
    if (hub == nullptr || !IsPreviewPlaying()) return false;
    hub->StopRenderer(PreviewKey());
    // The renderer's stop sends the button back to its idle look from a worker that holds the window's lock;
    // this early reset takes that lock too, and leaves it to the worker when the lock is busy (a press holds
    // the window's input lock, which must not wait for the window's).
    UIElementWindow* window = fPreviewButton != nullptr ? fPreviewButton->Window() : nullptr;
    if (fPreviewButton != nullptr && window == nullptr)
        fPreviewButton->SetState(0);
    else if (window != nullptr && window->TryLockWindow())
    {
        fPreviewButton->SetState(0);
        window->UnlockWindow();
    }
    return true;
}

void PhraseEditorPage::TogglePreview()
{
    if (StopPreview()) return;
    RTSongRendererHandler* hub = PreviewHub();
    const Instrument* instrument =
        previewInstrument ? previewInstrument() : fEditor.GetInstrumentTarget(previewInstrumentChoice);
    if (instrument == nullptr)
    {
        Feedback(kNoPreviewInstrument, true, fPreviewButton);
        if (fPreviewButton != nullptr) fPreviewButton->SetState(0);
        return;
    }
    if (hub == nullptr || !fWork) return;
    std::unique_ptr<Song> song = MakePreviewSong(*instrument);
    if (song == nullptr) return;
    // The page's preview plays alone; the host's transport plays the composition again meanwhile.
    if (fHostSync)
    {
        SyncWithHost(false);
        fHostSyncInterrupted = true;
        if (fTimelineView != nullptr && fTimelineView->ruler)
            fTimelineView->ruler->SetPosition(0, false, true);
        ResetPianoRollCursor();
        if (!fHostSyncNoticeShown)
        {
            fHostSyncNoticeShown = true;
            Feedback("DAW sync disabled during local playback", false, fPreviewButton);
        }
    }
    else
    {
        fHostSyncInterrupted = false;
    }
    fEditor.StopPlayback(false, true);

    auto* renderer = new RTSongRenderer(song.release(), true, true);
    renderer->SetCallbacks(nullptr, &phrase_editor_preview_stopped, PreviewStopData());
    if (hub->AddRenderer(renderer, PreviewKey()) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        return;
    }
    if (fPreviewButton != nullptr)
    {
        fPreviewButton->SetState(1);
        SetPreviewButton(fPreviewButton, Window());
    }
    const bool loop = fEditor.Options().phraseEditorPlayNTimes > 0;
    if (regionOn && regionStart < regionEnd)
        renderer->Prepare(regionStart, regionStart, regionEnd, loop);
    else
        renderer->Prepare(fTimelineView != nullptr ? fTimelineView->GetPosition() : 0, 0, -1, loop);
    FollowPreview();
}
