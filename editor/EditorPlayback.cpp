#include "editor/TESKEditor.h"
#include "framework/FourCC.h"

#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/MetronomeTrack.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr int32_t kFirstPreviewIndex = 1;
constexpr int32_t kLastPreviewIndex = 3;
constexpr int32_t kCutLeadTicks = 256;
constexpr uint8_t kControlChange = 0xB0;

// The output buses the song's MIDI tracks play to, in track order, each once.
std::vector<uint8_t> MIDIPortsOf(const Song& song)
{
    std::vector<uint8_t> ports;
    for (const Track* track : song.tracks)
    {
        if (track->type == Track::kTypeFolder || track->type == Track::kTypeAudio ||
            track->instrument.kind != InstrumentKind::kMIDI)
            continue;
        const auto port = static_cast<uint8_t>((track->channel & 0xFF) >> 4);
        if (std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(port);
    }
    return ports;
}

int32_t CompositionEnd(const Song& song)
{
    return song.rootFragment != nullptr ? song.rootFragment->length : 0;
}

int32_t CompositionStart(const Song& song)
{
    return song.rootFragment != nullptr ? song.rootFragment->start : 0;
}
} // namespace

// ---- links and small steps

void TESKEditor::ConnectPlayback(EditorPlaybackLinks links)
{
    fPlaybackLinks = std::move(links);
    fPassCallbackRenderer = nullptr;
    SetOwnClock(fTransportModel.OwnClock());
}

Song* TESKEditor::PlaybackSong() const
{
    return fPlaybackLinks.song ? fPlaybackLinks.song() : nullptr;
}

RTSongRenderer* TESKEditor::GetMainRenderer()
{
    if (fPlaybackLinks.hub == nullptr) return nullptr;
    return fPlaybackLinks.hub->GetRenderer(0);
}

bool TESKEditor::IsSongPlaying()
{
    if (fPlaybackLinks.output == nullptr) return false;
    RTSongRenderer* main = GetMainRenderer();
    return main != nullptr && main->IsPlaying();
}

bool TESKEditor::TakeRendererLock()
{
    return fPlaybackLinks.hub != nullptr && fPlaybackLinks.hub->RendererLock().Lock();
}

void TESKEditor::ReleaseRendererLock()
{
    fPlaybackLinks.hub->RendererLock().Unlock();
}

void TESKEditor::SetOwnClock(bool on)
{
    fTransportModel.StoreOwnClock(on);
    if (fPlaybackLinks.hub != nullptr) fPlaybackLinks.hub->SetInternalClock(on);
}

void TESKEditor::FinishPreviews()
{
    for (int32_t index = kFirstPreviewIndex; index <= kLastPreviewIndex; ++index)
    {
        if (!TakeRendererLock()) continue;
        if (RTSongRenderer* preview = fPlaybackLinks.hub->GetRenderer(index)) preview->Finish(false);
        ReleaseRendererLock();
    }
}

void TESKEditor::ReleasePlayButton()
{
    fTransportModel.SetPlayState(0);
}

void TESKEditor::RunStopCallback()
{
    // Taken out first: the callback may start playback again and store a new one.
    std::function<void()> callback = std::move(fStopCallback);
    fStopCallback = nullptr;
    if (callback) callback();
}

void TESKEditor::StopLive()
{
    fLiveKeys.fill(0);
    if (fLiveRenderer != nullptr && fLiveRenderer->IsPlaying()) fLiveRenderer->Finish(false);
}

void TESKEditor::PrepareMetronome(Song& song)
{
    const bool on = fTransportModel.Metronome();
    // A missing metronome is made only when it is to sound: a muted one would be an idle track in the song.
    // An existing one is rebuilt from the current settings at every start.
    if (on || song.GetTrackByID(Track::kPreviewTrackId) != nullptr) PrepareMetronomeTrack(song);
    if (Track* metronome = song.GetTrackByID(Track::kPreviewTrackId)) metronome->SetMute(!on);
}

void TESKEditor::PrepareMetronomeTrack(Song& song)
{
    Track* metronome = song.GetTrackByID(Track::kPreviewTrackId);
    if (metronome == nullptr)
    {
        metronome = new Track(Track::kTypeMIDI, Track::kPreviewTrackId, nullptr, &song, false);
        metronome->SetChannel(metronome::kTrackChannel);
        song.AddTrack(metronome);
        if (song.GetTrackByID(Track::kPreviewTrackId) != metronome)
        {
            // The track lock was refused: the song did not take it.
            delete metronome;
            return;
        }
    }
    BuildMetronomeTrack(&song, metronome, fPlaybackOptions.metronomeInstrument,
                        fPlaybackOptions.metronomeStrongNote, fPlaybackOptions.metronomeWeakNote,
                        fPlaybackOptions.metronomeStrongVelocity, fPlaybackOptions.metronomeWeakVelocity);
}

void TESKEditor::SendControllerResets(Song& song)
{
    RTSequencer& sequencer = fPlaybackLinks.hub->Sequencer();
    const std::array<ControllerReset, 3> resets = ControllerResets(fPlaybackOptions);
    for (const uint8_t port : MIDIPortsOf(song))
        for (uint8_t channel = 0; channel < 16; ++channel)
            for (const ControllerReset& reset : resets)
                if (reset.on)
                    sequencer.Schedule(0, false, AudioRenderer::Sink(), kControlChange,
                                       static_cast<uint8_t>(port * 16 + channel), reset.controller,
                                       reset.value, 0);
}

void TESKEditor::InstallPassCallback(RTSongRenderer& renderer)
{
    // Once per renderer: the audio thread may be inside the callback of a renderer that is just finishing, so
    // it is never replaced while one could run it.
    if (fPassCallbackRenderer == &renderer) return;
    fPassCallbackRenderer = &renderer;
    renderer.SetLoopCallback(
        [regenerated = fPassRegenerated, passes = fSongRecording.RecordPasses()](RTSongRenderer* playing)
        {
            Song* song = playing->GetSong();
            if (song != nullptr && song->RegenerateOnPass(Song::kPassLoopEnd))
                regenerated->store(true, std::memory_order_release);
            // A recording's take ends at each pass; the window's thread splits the input there.
            if (!passes->armed.load(std::memory_order_acquire)) return;
            passes->count.fetch_add(1, std::memory_order_acq_rel);
            if (UIWindowBase* window = passes->window.load(std::memory_order_acquire))
                window->PostMessage(FourCC("RPas"));
        });
}

// ---- the commands

void TESKEditor::PlaySong(std::function<void()> onStop)
{
    PlaySong(std::move(onStop), fPlaybackOptions.stopPlaybackAtTheEndOfTimelineSelection != 0);
}

void TESKEditor::PlaySong(std::function<void()> onStop, bool stopAtSelectionEnd)
{
    if (fTransportModel.IsLiveMode())
    {
        StopLive();
        return;
    }
    if (IsSongPlaying())
    {
        StopPlayback(false, false);
        return;
    }
    Song* song = PlaybackSong();
    if (song == nullptr) return;
    // An audio render that plays through the playback holds it: the song would sound in its file. The user
    // starts it again once the render is done.
    if (fPlaybackLinks.hub != nullptr && fPlaybackLinks.hub->IsHeldForOfflineRender())
    {
        UIWindowBase::ShowErrorFeedback(fPlaybackLinks.window, RTSongRendererHandler::kHeldText);
        ReleasePlayButton();
        return;
    }
    fStopCallback = std::move(onStop);
    FinishPreviews();

    const int32_t shownBefore = fTransportModel.PlayState();
    fTransportModel.SetPlayState(1);
    // Refused while the playback objects are torn down: nothing starts, so nothing may look as if it had.
    if (!TakeRendererLock())
    {
        fTransportModel.SetPlayState(shownBefore);
        fStopCallback = nullptr;
        return;
    }

    PrepareMetronome(*song);
    const int32_t cursor = fTransportModel.Cursor();
    if (cursor == 0) SendControllerResets(*song);
    RTSongRenderer* main = GetMainRenderer();
    if (main != nullptr) InstallPassCallback(*main);

    int32_t start = cursor < CompositionEnd(*song) ? cursor : 0;
    int32_t loopStart = 0;
    int32_t end = -1;
    const bool loop = fTransportModel.Loop();
    if (fTransportModel.HasValidSelection())
    {
        if (fPlaybackOptions.startPlaybackFromTimelineSelection != 0)
            start = fTransportModel.SelectionStart();
        if (stopAtSelectionEnd || loop) end = fTransportModel.SelectionEnd();
        loopStart = fTransportModel.SelectionStart();
    }
    if (fPlaybackStartHook) fPlaybackStartHook(*song);
    for (Track* track : song->tracks)
    {
        track->ResendCurves();
        // A song read beside this one (a template, a library's composition) may have set the gain of a
        // synthesiser channel this song's track plays on.
        track->SendVolume();
    }

    if (main != nullptr)
    {
        // Starting lays the song's structure out again, which the window draws from: under its lock (a window
        // that refuses it is going away, and the start goes on without it).
        UIWindowBase* window = fPlaybackLinks.window;
        const bool locked = window != nullptr && window->LockWindow();
        if (song->IsMIDIOnly())
            main->Play(start, loopStart, end, loop, true);
        else
            main->Prepare(start, loopStart, end, loop);
        if (locked) window->UnlockWindow();
    }
    fPlaybackStartPosition = start;
    ReleaseRendererLock();
}

void TESKEditor::StopPlayback(bool toggle, bool keepCursor)
{
    if (fTransportModel.IsLiveMode())
    {
        StopLive();
        return;
    }
    // While the host's transport drives the song, the host starts and stops it: a stop of the editor's own
    // (an edit, a song switch) would leave the host's blocks playing a song the editor shows as stopped.
    if (HostDrivesPlayback()) return;
    if (IsSongPlaying())
    {
        if (!TakeRendererLock()) return;
        RTSongRenderer* main = GetMainRenderer();
        if (toggle || fPlaybackOptions.cursorJumpsToPlaybackStartWhenStopped != 0)
            fTransportModel.SetReturnPosition(fPlaybackStartPosition);
        int32_t stoppedAt = fTransportModel.Cursor();
        if (main != nullptr)
        {
            if (Song* song = main->GetSong()) stoppedAt = song->TimeToTicks(main->GetCurrentPosition());
            main->Finish(false);
        }
        ReleaseRendererLock();
        if (fSongRecording.IsRecording()) fSongRecording.StopRecording();
        if (fTransportModel.RecordState() != 0) fTransportModel.SetRecordState(0);
        ReleasePlayButton();
        // A song view hears of the stop from the renderer and tells the transport where the cursor rests
        // ('Sto0'); without one the cursor goes where the renderer stopped.
        if (!keepCursor && fRendererCallbackUser == nullptr) fTransportModel.PlaybackEnded(stoppedAt);
        RunStopCallback();
        return;
    }
    if (toggle)
    {
        PlaySong(nullptr);
        return;
    }
    if (!keepCursor)
    {
        if (fTransportModel.HasValidSelection() &&
            fTransportModel.Cursor() > fTransportModel.SelectionStart())
        {
            fTransportModel.SetCursor(fTransportModel.SelectionStart());
        }
        else
        {
            Song* song = PlaybackSong();
            fTransportModel.SetCursor(song != nullptr ? CompositionStart(*song) : 0);
            fTransportModel.ShowWholeComposition();
        }
    }
    ReleasePlayButton();
}

void TESKEditor::PlaySongSection(int32_t start, int32_t end, int32_t playMode, bool runPastEnd,
                                 std::function<void()> onStop)
{
    if (IsSongPlaying())
    {
        StopPlayback(false, false);
        fTransportModel.SetPlayFollow(false);
        if (fPlaybackOptions.sectionRestartDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(fPlaybackOptions.sectionRestartDelayMs));
    }

    UIWindowBase* window = fPlaybackLinks.window;
    if (window == nullptr || window->LockWindow())
    {
        fTransportModel.SetPlayFollow(false);
        if (Song* song = PlaybackSong())
        {
            PAutoLock songLock(song->trackLock);
            if (songLock)
            {
                fTransportModel.SetSelection(start, end);
                fTransportModel.SetCursor(start);
            }
        }
        if (window != nullptr) window->UnlockWindow();
    }

    if (playMode != 1) return;
    const bool stopAtSelectionEnd =
        !runPastEnd || fPlaybackOptions.stopPlaybackAtTheEndOfTimelineSelection != 0;
    PlaySong(std::move(onStop), stopAtSelectionEnd);
}

void TESKEditor::CutTrackNotesInSpan(int32_t start, int32_t end, Track* track)
{
    if (track == nullptr || !IsSongPlaying()) return;
    RTSongRenderer* main = GetMainRenderer();
    Song* song = main != nullptr ? main->GetSong() : nullptr;
    if (song == nullptr || track->GetSong() != song) return;
    // The tick that sounds now: what the cursor shows while it follows playback.
    const int32_t now = song->TimeToTicks(main->CurrentPosition());
    if (start - kCutLeadTicks <= now && now < end) fPlaybackLinks.output->TrackAllNotesOff(track);
}

void TESKEditor::Panic()
{
    if (IsSongPlaying()) StopPlayback(false, false);
    if (!fHostPlayShown) ReleasePlayButton();
    fTransportModel.SetRecordState(0);
    FinishPreviews();
    if (fPlaybackLinks.output != nullptr) fPlaybackLinks.output->Panic(PlaybackSong());
    if (fPlaybackLinks.window != nullptr)
        UIWindowBase::ShowErrorFeedback(fPlaybackLinks.window, "Panic! All sounds muted.");
}
