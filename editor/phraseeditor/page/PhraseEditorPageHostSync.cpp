// "Sync to DAW playback" of the phrase editor page: the renderer the host's transport drives plays the
// page's phrase instead of the composition, so that the host records or renders the phrase being edited.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/EditorTransportModel.h"
#include "editor/TESKEditor.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/PLock.h"
#include "model/song/Song.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIElementWindow.h"

#include <vector>

namespace
{
constexpr const char* kNoHostSyncInstrument = "Phrase Preview Instrument not found!";

// The renderer the host's transport drives: the editor's main renderer.
RTSongRenderer* HostRenderer(RTSongRendererHandler* hub)
{
    return hub != nullptr ? hub->FindRenderer(nullptr) : nullptr;
}
} // namespace

void PhraseEditorPage::SyncWithHost(bool on)
{
    if (on == fHostSync) return;
    RTSongRendererHandler* hub = PreviewHub();
    if (!on)
    {
        fHostSync = false;
        // The composition's transport is the user's again, unless the host is rolling it.
        EditorTransportModel& transport = fEditor.GetTransportModel();
        if (!fEditor.HostDrivesPlayback() && !transport.IsLiveMode()) transport.SetTransportEnabled(true);
        if (fTimelineView != nullptr && !fFollowingPreview)
        {
            fTimelineView->SetTracking(false, 0, 0);
            fTimelineView->SetPositionProvider({});
        }
        // The composition again, from the next block, which releases what the phrase holds; the renderer goes
        // on where it is.
        if (RTSongRenderer* renderer = HostRenderer(hub); renderer != nullptr && fEditor.GetSong() != nullptr)
            renderer->SetPendingSong(fEditor.GetSong());
        if (fHostSyncSong != nullptr) fHostSyncReplaced.push_back(fHostSyncSong);
        fHostSyncSong = nullptr;
        ReleaseReplacedHostSongs();
        return;
    }

    const Instrument* instrument =
        previewInstrument ? previewInstrument() : fEditor.GetInstrumentTarget(previewInstrumentChoice);
    RTSongRenderer* renderer = HostRenderer(hub);
    if (instrument == nullptr || renderer == nullptr || !fWork)
    {
        if (instrument == nullptr) Feedback(kNoHostSyncInstrument, true, fPreviewButton);
        return;
    }
    std::unique_ptr<Song> song = MakePreviewSong(*instrument, true);
    if (song == nullptr) return;
    fHostSync = true;
    // The host's transport plays the phrase now: the composition's own transport buttons wait, as they do
    // while the host rolls.
    fEditor.GetTransportModel().SetTransportEnabled(false);
    // Whatever else plays stops: the page's own preview and the composition.
    StopPreview();
    fEditor.StopPlayback(false, true);
    renderer = HostRenderer(hub);
    if (renderer == nullptr)
    {
        fHostSync = false;
        fEditor.GetTransportModel().SetTransportEnabled(true);
        return;
    }
    ReleaseReplacedHostSongs();
    fHostSyncSong = song.release();
    renderer->SetPendingSong(fHostSyncSong);
    const bool loop = fEditor.Options().phraseEditorPlayNTimes > 0;
    if (regionOn && regionStart < regionEnd)
        renderer->Play(regionStart, regionStart, regionEnd, loop, true);
    else
        renderer->Play(fTimelineView != nullptr ? fTimelineView->GetPosition() : 0, 0, -1, loop, true);

    // The ruler follows what the host plays.
    if (fTimelineView != nullptr)
    {
        const int32_t from = fTimelineView->GetPosition();
        fTimelineView->SetPositionProvider(
            [hub, from]
            {
                PLock& lock = hub->RendererLock();
                lock.Lock();
                int32_t tick = from;
                RTSongRenderer* host = HostRenderer(hub);
                if (host != nullptr && host->GetSong() != nullptr)
                    tick = host->GetSong()->TimeToTicks(host->GetCurrentPosition());
                lock.Unlock();
                return tick;
            });
        fTimelineView->SetTracking(true, from, -1);
    }
}

void PhraseEditorPage::SendPhraseToHost()
{
    if (!fHostSync) return;
    RTSongRendererHandler* hub = PreviewHub();
    RTSongRenderer* renderer = HostRenderer(hub);
    const Instrument* instrument =
        previewInstrument ? previewInstrument() : fEditor.GetInstrumentTarget(previewInstrumentChoice);
    if (renderer == nullptr || instrument == nullptr) return;
    std::unique_ptr<Song> song = MakePreviewSong(*instrument, true);
    if (song == nullptr) return;
    if (fHostSyncSong != nullptr)
    {
        // The swap asks the phrase it replaces which notes it holds.
        RTSongRenderer::PrepareHeldNoteLookup(*fHostSyncSong);
        fHostSyncReplaced.push_back(fHostSyncSong);
    }
    fHostSyncSong = song.release();
    // The edited phrase goes on with the notes the one before holds.
    renderer->SetPendingSong(fHostSyncSong, false);
    ReleaseReplacedHostSongs();
}

void PhraseEditorPage::ReleaseReplacedHostSongs(bool every)
{
    RTSongRendererHandler* hub = PreviewHub();
    RTSongRenderer* renderer = HostRenderer(hub);
    std::erase_if(fHostSyncReplaced,
                  [&](Song* song)
                  {
                      if (!every && renderer != nullptr && renderer->GetSong() == song) return false;
                      // The hub frees it a few seconds on, when no block can still be reading it.
                      if (hub != nullptr)
                          hub->RetireSong(song);
                      else
                          delete song;
                      return true;
                  });
}
