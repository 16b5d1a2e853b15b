/*
 * Controls the playback of one song: starting, stopping, looping, changing the range and swapping
 * in another song. Playback runs on audio blocks, on the hub's sequencer clock, or on the wall
 * clock of MIDI devices, and fOnSequencerClock and IsOnWallClock decide which path a call takes.
 * State crosses threads in atomics; the methods that start playback store the range and restart
 * flags first and raise fPlaying after them. Songs change hands by atomic exchange, so whoever
 * takes one out must either play it or pass it to DisposeSong. The setters that publish a song run
 * ResetPlayback on it first, because its positions depend on its tempo map.
 */
#include "playback/RTSongRenderer.h"

#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/SongRenderWorker.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"
#include "playback/HostedInstrumentSink.h"
#include "playback/MIDIDeviceSink.h"
#include "playback/NoteMonitor.h"
#include "playback/RTSequencer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include <algorithm>

namespace
{
constexpr float kRendererDefaultTempo = 120.0f;

// Keeps the low eight bits, which is the width of the sequencer's channel byte (port × 16 +
// channel).
uint8_t ChannelByte(const Track& track)
{
    return static_cast<uint8_t>(track.channel & 0xFF);
}

// The song's tempo map at rate; built first when the song never had one. Window thread.
void ResetPlayback(Song& song, int32_t rate)
{
    // The rate sets the unit of the positions the song gives from here on: samples at an output
    // rate, microseconds at 1,000,000.
    song.outputSampleRate = rate;
    song.UpdateStructure();
    if (song.tempoMap.IsEmpty()) song.UpdateTempoMap();
    song.UpdateTempoMapTimes(nullptr, rate);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------

RTSongRenderer::RTSongRenderer(Song* song, bool ownsSong, bool removeWhenFinished)
    : fSong(song), fRemoveWhenFinished(removeWhenFinished), fOwnsSong(ownsSong)
{
}

RTSongRenderer::~RTSongRenderer()
{
    // Whoever deletes a renderer has made sure the audio thread is done with it (the hub waits for its pass).
    // The device sequencer may still hold this renderer's window callbacks: they go, and a pass that is
    // running one ends first.
    if (RTSequencer* sequencer = fWallSequencer.load())
    {
        sequencer->Clear();
        sequencer->WaitForPass();
    }
    Song* queued = fNextSong.exchange(nullptr);
    Song* pending = PendingSongOf(fPendingSong.exchange(0));
    Song* nextPass = fNextPassSong.exchange(nullptr);
    Song* song = fSong.exchange(nullptr);
    if (fOwnsSong)
    {
        // One song can sit in several of these places, so each pointer is deleted only if it
        // differs from those deleted after it. When queued and pending are the same song, this
        // line skips it and the one for pending deletes it.
        if (queued != song && queued != pending && queued != nextPass) delete queued;
        if (nextPass != song && nextPass != pending) delete nextPass;
        if (pending != song) delete pending;
        delete song;
    }
}

// The user data is stored before the callbacks and read after them, so a thread that sees a new
// callback does not pair it with older data.
void RTSongRenderer::SetCallbacks(ProgressCallback progress, StopCallback stop, void* userData)
{
    fUserData.store(userData);
    fProgress.store(progress);
    fStop.store(stop);
}

bool RTSongRenderer::IsAudible(const Track& track) const
{
    return track.type != Track::kTypeFolder && !track.IsMuted();
}

void RTSongRenderer::MonitorNote(uint8_t status, uint8_t data1, uint8_t data2, int32_t trackId,
                                 int32_t value) const
{
    if (fReportsNotes.load(std::memory_order_relaxed))
        ReportToNoteMonitor(status, data1, data2, trackId, value);
}

void RTSongRenderer::MonitorAllNotesOff(int32_t trackId) const
{
    if (fReportsNotes.load(std::memory_order_relaxed)) ReportAllNotesOffToNoteMonitor(trackId);
}

int64_t RTSongRenderer::PositionOf(const Song& song, int32_t tick) const
{
    return song.TicksToTime(tick);
}

// A negative endTick means the song's own end. A root fragment that starts at tick 0 and is 7,680
// ticks long gives the position of tick 7,680; without a root it is that of tick 0.
int64_t RTSongRenderer::SongEndPosition(const Song& song, int32_t endTick) const
{
    if (endTick >= 0) return PositionOf(song, endTick);
    const SongFragment* root = song.rootFragment;
    return PositionOf(song, root != nullptr ? root->start + root->length : 0);
}

float RTSongRenderer::TempoAt(Song& song, int32_t tick, bool realTime) const
{
    if (realTime)
    {
        // The structure belongs to the window thread: the published tempo map answers instead, with the
        // host's tempo of now where the tempo follows the host.
        const float tempo = song.GetCurrentTempoAt(tick);
        return tempo > 0.0f ? tempo : kRendererDefaultTempo;
    }
    // Only for the window thread, as it updates the song's structure. A tick with no fragment gets
    // the default of 120.
    song.UpdateStructure();
    const SongFragment* fragment = song.GetFragmentAt(tick, -1);
    return fragment != nullptr ? fragment->GetTempo() : kRendererDefaultTempo;
}

// The audio thread must pass realTime as true, since that selects the path in TempoAt that leaves
// the song's structure alone.
void RTSongRenderer::CallProgress(int32_t tick, bool realTime)
{
    ProgressCallback progress = fProgress.load();
    Song* song = GetSong();
    if (progress == nullptr || !fCallbacksEnabled.load() || song == nullptr) return;
    progress(tick, TempoAt(*song, tick, realTime), fUserData.load());
}

void RTSongRenderer::ResetHeldNotes(Song& song)
{
    for (Track* track : song.tracks)
    {
        if (track->type == Track::kTypeFolder) continue;
        track->ResetSoundingNotes();
        MonitorAllNotesOff(track->id);
    }
}

// The song may be gone on return, so callers take it out of the atomics first and do not use it
// afterwards. A song this renderer does not own is left to its owner.
void RTSongRenderer::DisposeSong(Song* song)
{
    if (song == nullptr || !fOwnsSong) return;
    if (RTSongRendererHandler* hub = Hub())
        hub->RetireSong(song);
    else
        delete song;
}

Song* RTSongRenderer::TakePendingSong(Song*& old, bool& release)
{
    old = nullptr;
    release = false;
    // Read first: most blocks find none, and need not write.
    if (fPendingSong.load(std::memory_order_acquire) == 0) return nullptr;
    // The window thread can replace or withdraw the song after the check above, so only the value
    // from this exchange counts.
    const uintptr_t pending = fPendingSong.exchange(0, std::memory_order_acq_rel);
    Song* song = PendingSongOf(pending);
    // The flag travels in the same word as the pointer, so a song cannot be taken with another
    // song's flag.
    release = (pending & kReleaseHeldBit) != 0;
    if (song == nullptr) return nullptr;
    // The replaced song goes back through old and is not disposed of here; the caller must do that
    // once it is done with it.
    old = fSong.exchange(song, std::memory_order_acq_rel);
    // The pending song can be the one already playing. There is then nothing to replace, and
    // disposing of it would destroy the song in use.
    if (old == song) old = nullptr;
    return song;
}

// An equal id is not enough: messages for a track that kept its id but moved to another channel,
// instrument or device would go somewhere else. Such a track has no match and gives null.
Track* RTSongRenderer::SameTrackIn(const Song& song, const Track& track)
{
    for (Track* candidate : song.tracks)
        if (candidate->id == track.id && candidate->type == track.type &&
            candidate->channel == track.channel && candidate->instrument.kind == track.instrument.kind &&
            candidate->instrument.pluginInstance == track.instrument.pluginInstance &&
            candidate->midiOutputDevice == track.midiOutputDevice)
            return candidate;
    return nullptr;
}

void RTSongRenderer::PrepareHeldNoteLookup(Song& song)
{
    song.trackLock.Lock();
    for (Track* track : song.tracks)
        track->PreparePitchOrder();
    song.trackLock.Unlock();
}

// Publishes a song for TakePendingSong to swap in; null withdraws one still waiting. All
// preparation comes before the exchange, because the song can be taken right after it.
void RTSongRenderer::SetPendingSong(Song* song, bool releaseHeld)
{
    if (song != nullptr)
    {
        RTSongRendererHandler* hub = Hub();
        // On the MIDI devices' wall clock positions are microseconds.
        constexpr int32_t kMicrosPerSecond = 1000000;
        // Decides the unit of the positions: at 120 beats per minute a beat is 500,000 on the wall
        // clock, but 24,000 at an output rate of 48,000 Hz.
        const bool wallClock = IsOnWallClock() && fOnSequencerClock.load();
        ResetPlayback(*song, wallClock        ? kMicrosPerSecond
                             : hub != nullptr ? hub->SampleRate()
                                              : song->outputSampleRate);
        // The swap reads an edited copy's notes to tell which held notes it goes on with: rendered here, they
        // are there when it comes (a render worker renders a song it serves itself).
        if (!releaseHeld && song->renderWorker.load(std::memory_order_acquire) == nullptr)
        {
            song->RenderPhrases();
            PrepareHeldNoteLookup(*song);
        }
    }
    static_assert(alignof(Song) > kReleaseHeldBit, "the flag rides in the pointer's lowest bit");
    // A song that takes the place of one still pending replaces the song playing as that one would have: it
    // releases the held notes if either was to.
    uintptr_t replaced = fPendingSong.load(std::memory_order_acquire);
    uintptr_t wanted = 0;
    do
    {
        // Worked out again on each try, because a failed exchange reloads replaced. If the pending
        // song was taken meanwhile, replaced is 0 and its flag no longer counts.
        const bool release = song != nullptr && (releaseHeld || (replaced & kReleaseHeldBit) != 0);
        wanted = reinterpret_cast<uintptr_t>(song) | (release ? kReleaseHeldBit : 0);
    } while (!fPendingSong.compare_exchange_weak(replaced, wanted, std::memory_order_acq_rel,
                                                 std::memory_order_acquire));
    // The song replaced here was never swapped in, so it can be disposed of at once, unless the
    // same song was set again.
    Song* never = PendingSongOf(replaced);
    if (never != nullptr && never != song) DisposeSong(never);
}

// The song waits for the loop to turn, where TakeNextPassSongAtLoop picks it up, or for a pass
// that ends in Finish.
void RTSongRenderer::SetNextPassSong(Song* song)
{
    if (song != nullptr)
    {
        RTSongRendererHandler* hub = Hub();
        ResetPlayback(*song, hub != nullptr ? hub->SampleRate() : song->outputSampleRate);
    }
    Song* replaced = fNextPassSong.exchange(song, std::memory_order_acq_rel);
    if (replaced != nullptr && replaced != song) DisposeSong(replaced);
}

void RTSongRenderer::TakeNextPassSongAtLoop(Song*& song)
{
    Song* next = fNextPassSong.exchange(nullptr, std::memory_order_acq_rel);
    if (next == nullptr) return;
    Song* old = fSong.exchange(next, std::memory_order_acq_rel);
    if (old != next) DisposeSong(old);
    // The caller's pointer must move on as well: the song it held may be gone after DisposeSong.
    song = next;
    // The range keeps its ticks, but the new tempo map puts them elsewhere. At 48,000 Hz, the tick
    // four beats in lies at 96,000 with 120 beats per minute and at 192,000 with 60.
    fLoopStartPosition.store(PositionOf(*next, fLoopStartTick.load()));
    fEndPosition.store(SongEndPosition(*next, fEndTick.load()));
}

// The song starts when Finish takes it, from tick 0 to its own end and not over the current range.
void RTSongRenderer::QueueSong(Song* song)
{
    if (song != nullptr)
    {
        RTSongRendererHandler* hub = Hub();
        // The audio thread starts it at once when it comes due: its tempo map must be ready by then.
        ResetPlayback(*song, hub != nullptr ? hub->SampleRate() : song->outputSampleRate);
    }
    // The audio thread takes the queued song with an exchange too: what comes back here was never played.
    Song* replaced = fNextSong.exchange(song, std::memory_order_acq_rel);
    if (replaced != nullptr && replaced != song) DisposeSong(replaced);
}

void RTSongRenderer::HubAllNotesOff(int64_t position, const MIDIOutputBlock& out, int32_t frameOffset)
{
    if (RTSongRendererHandler* hub = Hub()) hub->AllNotesOff(position, frameOffset, out);
}

void RTSongRenderer::CountDropped()
{
    fDropped.fetch_add(1, std::memory_order_relaxed);
    if (RTSongRendererHandler* hub = Hub()) hub->CountDroppedEvent();
}

void RTSongRenderer::QueueSynthEvent(int64_t delta, uint8_t status, uint8_t channel, uint8_t data1,
                                     uint8_t data2)
{
    RTSongRendererHandler* hub = Hub();
    SF2Roster* synth = hub != nullptr ? hub->Synth() : SF2Roster::Instance();
    if (synth == nullptr) return;
    // The delta counts frames from the start of the hub's block, or from the synth's own frame
    // without a hub. A delta of 128 in a block that starts at 4,096 queues the event at frame
    // 4,224.
    const int64_t blockFrame = hub != nullptr ? hub->SynthBlockFrame() : synth->Frame();
    synth->QueueEvent(blockFrame + delta, status, channel, data1, data2);
}

// ---------------------------------------------------------------------------------------------------------
// Window thread

// The range both ways of starting play publish before the playing flag.
void RTSongRenderer::StoreRange(Song& song, int32_t startTick, int32_t loopStartTick, int32_t endTick,
                                bool loop)
{
    // Each tick is stored along with its position. Prepare and Play run ResetPlayback before this,
    // so the positions fit the current rate.
    fStartTick.store(startTick);
    fLoopStartTick.store(loopStartTick);
    fLoopStartPosition.store(PositionOf(song, loopStartTick));
    fEndTick.store(endTick);
    fEndPosition.store(SongEndPosition(song, endTick));
    fLoopCount.store(0);
    fLoop.store(loop);
}

// Starts playback on audio blocks and not on the sequencer clock, which is why fOnSequencerClock
// is cleared here and set in Play.
void RTSongRenderer::Prepare(int32_t startTick, int32_t loopStartTick, int32_t endTick, bool loop)
{
    Song* song = GetSong();
    if (song == nullptr) return;
    ClearNextRange();
    ResetHeldNotes(*song);
    // Coming from the wall clock: its window callbacks go before the blocks take over.
    LeaveWallClock();
    fOnSequencerClock.store(false);
    RTSongRendererHandler* hub = Hub();
    // Read before fPlaying is raised below, since it decides whether the first window may be
    // collected on this thread.
    const bool wasPlaying = IsPlaying();
    ResetPlayback(*song, hub != nullptr ? hub->SampleRate() : song->outputSampleRate);
    // The audio thread collects the same window when it starts; while it plays, the window is its own.
    if (!wasPlaying) song->RenderRange(startTick, startTick + kWindowLength, 0);

    StoreRange(*song, startTick, loopStartTick, endTick, loop);
    fAudioRestartTick.store(startTick);
    fAudioJump.store(true);
    fAudioRestart.store(true);
    fRestartPending.store(true);
    fJump.store(true);
    // Raised with release after the stores above, so a thread that sees the flag also sees the
    // range and the restart flags.
    fPlaying.store(true, std::memory_order_release);
    CallProgress(startTick, false);
}

void RTSongRenderer::Play(int32_t startTick, int32_t loopStartTick, int32_t endTick, bool loop,
                          bool silenceFirst)
{
    Song* song = GetSong();
    if (song == nullptr) return;
    ClearNextRange();
    RTSongRendererHandler* hub = Hub();
    // With MIDI devices and a sequencer for them, playback runs on the wall clock and nothing
    // below applies.
    if (hub != nullptr && hub->MIDIDevices() != nullptr && hub->DeviceSequencer() != nullptr)
    {
        PlayOnWallClock(*song, *hub->DeviceSequencer(), *hub->MIDIDevices(), startTick, loopStartTick,
                        endTick, loop, silenceFirst);
        return;
    }
    fOnSequencerClock.store(true);
    // The clock position at which startTick begins. Together with fBasePosition it translates
    // clock positions into song positions, as MarkPosition does.
    if (hub != nullptr) fRestartPosition.store(hub->Sequencer().CurrentSamplePosition());
    if (silenceFirst) ResetHeldNotes(*song);
    const bool wasPlaying = IsPlaying();
    ResetPlayback(*song, hub != nullptr ? hub->SampleRate() : song->outputSampleRate);
    if (!wasPlaying) song->RenderRange(startTick, startTick + 4 * kWindowLength, 0);
    fBasePosition.store(PositionOf(*song, startTick));
    StoreRange(*song, startTick, loopStartTick, endTick, loop);
    fRestartPending.store(true);
    fJump.store(true);
    fPlaying.store(true, std::memory_order_release);
    CallProgress(startTick, false);
}

// On a sequencer clock, events for the old place are already scheduled, so a move silences them
// and starts again with the same loop and end. In block playback it only stores the tick and the
// flags that ask for a restart there.
void RTSongRenderer::MoveTo(int32_t tick)
{
    if (IsOnWallClock() && fOnSequencerClock.load() && IsPlaying())
    {
        fPlaying.store(false);
        SilenceWallTracks(true);
        Play(tick, fLoopStartTick.load(), fEndTick.load(), fLoop.load(), false);
        return;
    }
    if (fOnSequencerClock.load() && IsPlaying())
    {
        // Stop lowers fPlaying, so the Play that follows sees a stopped renderer and renders the
        // windows at the new tick.
        Stop();
        Play(tick, fLoopStartTick.load(), fEndTick.load(), fLoop.load(), false);
        return;
    }
    fStartTick.store(tick);
    fAudioRestartTick.store(tick);
    fAudioJump.store(false);
    fRestartPending.store(false);
    fAudioRestart.store(true);
    fJump.store(true);
    if (IsPlaying()) CallProgress(tick, false);
}

// Unlike Finish, this calls no stop callback and does not take the queued, pending or next-pass
// song out of its place.
void RTSongRenderer::Stop()
{
    ClearNextRange();
    if (IsOnWallClock() && fOnSequencerClock.load())
    {
        fPlaying.store(false);
        SilenceWallTracks(true);
        fRestartPending.store(true);
        fJump.store(true);
        return;
    }
    // The marker 1 µs ahead clears the events scheduled beyond it, so windows queued in advance do
    // not sound after the stop.
    if (fOnSequencerClock.load())
        if (RTSongRendererHandler* hub = Hub()) hub->Sequencer().ScheduleFlush(1);
    fPlaying.store(false);
    fAllNotesOffPending.store(true);
    fAudioStopFade.store(true);
}

// Ends a pass; atEnd is true when the song ran out and false for a stop from outside. If another
// song is waiting it takes over, and the stop callback is not called. Otherwise playback stops,
// the callback runs, and on the wall clock the result is the answer of RetireFromWallClock.
bool RTSongRenderer::Finish(bool atEnd)
{
    if (!atEnd) ClearNextRange();
    Song* song = GetSong();
    RTSongRendererHandler* hub = Hub();
    const bool onWallClock = IsOnWallClock() && fOnSequencerClock.load();
    if (onWallClock)
    {
        // The sequencer is emptied before the stop messages go in: cleared after them, they would never be
        // sent.
        SilenceWallTracks(true);
        // The stop messages are left out when a queued song is about to take over.
        if (song != nullptr && fNextSong.load(std::memory_order_acquire) == nullptr)
            SendWallStopMessages(*song);
    }
    else if (fOnSequencerClock.load() && hub != nullptr && song != nullptr)
    {
        RTSequencer& sequencer = hub->Sequencer();
        // Read once, so the releases of all tracks are scheduled for the same position.
        const int64_t now = sequencer.CurrentSamplePosition();
        HostedInstrumentSink* hosted = hub->HostedInstruments();
        for (Track* track : song->tracks)
        {
            const int32_t kind = track->instrument.kind;
            // Hosted instruments get controller 123 (all notes off) directly; they do not go
            // through the sequencer's table of sounding notes.
            if (hosted != nullptr && IsAudible(*track) &&
                (kind == InstrumentKind::kVSTInstrument || kind == InstrumentKind::kVST3Instrument))
            {
                // Due at once: the instance releases every note it holds on the track's channel.
                hosted->AppendTimedEvent(track->instrument.pluginInstance, 0, 0xB0, ChannelByte(*track), 123,
                                         0);
                continue;
            }
            if (!IsAudible(*track) || kind == InstrumentKind::kVSTInstrument ||
                kind == InstrumentKind::kSoundFont)
                continue;
            sequencer.ScheduleAllNotesOff(now, nullptr, ChannelByte(*track), track->midiOutputDevice);
        }
        // Pushed after the releases: at equal times the list keeps scheduling order, so they leave
        // before the flush empties it.
        sequencer.ScheduleFlush(1);
    }

    // The next pass's song follows a pass that ran to its end; a stop from outside drops it.
    Song* nextPass = fNextPassSong.exchange(nullptr);
    if (!atEnd && nextPass != nullptr)
    {
        DisposeSong(nextPass);
        nextPass = nullptr;
    }
    // A queued song comes before the next pass's song, which is disposed of when both are waiting.
    Song* next = fNextSong.exchange(nullptr, std::memory_order_acq_rel);
    if (next == nullptr)
        next = nextPass;
    else if (nextPass != nullptr)
        DisposeSong(nextPass);
    if (next != nullptr)
    {
        // A pending song was meant to replace the song that ends here, so it goes too.
        Song* pending = PendingSongOf(fPendingSong.exchange(0));
        if (pending != nullptr && pending != next) DisposeSong(pending);
        Song* old = fSong.exchange(next);
        if (old != next) DisposeSong(old);
        // The old range counted ticks of another song; the new one plays from its start to its own
        // end, for which -1 stands.
        fStartTick.store(0);
        fEndTick.store(-1);
        fEndPosition.store(SongEndPosition(*next, -1));
        fAudioJump.store(false);
        fRestartPending.store(false);
        fAudioRestart.store(true);
        fJump.store(true);
        fAudioRestartTick.store(0);
        // On the wall clock nothing renders blocks: the next song starts its own windows.
        if (onWallClock)
            if (RTSequencer* sequencer = fWallSequencer.load())
                if (MIDIDeviceSink* sink = fWallSink.load())
                    PlayOnWallClock(*next, *sequencer, *sink, 0, 0, -1, fLoop.load(), true);
        return false;
    }

    fPlaying.store(false);
    fAllNotesOffPending.store(true);
    fAudioStopFade.store(true);
    // A renderer on the wall clock is not marked finished here; it leaves through
    // RetireFromWallClock below.
    if (fRemoveWhenFinished && !onWallClock)
    {
        if (atEnd)
            fFinished.store(true, std::memory_order_release);
        else
        {
            // The next block still sends the note releases through the normal output; only then is the
            // renderer finished.
            fFinished.store(false);
            fPlaying.store(true);
        }
    }
    StopCallback stop = fStop.load();
    if (stop != nullptr && fCallbacksEnabled.load()) stop(fUserData.load());
    return onWallClock && RetireFromWallClock();
}

void RTSongRenderer::SetNextRange(int32_t startTick, int32_t endTick)
{
    // A negative start or an empty range withdraws the next range instead of setting one.
    if (startTick < 0 || endTick <= startTick)
    {
        ClearNextRange();
        return;
    }
    // Both ticks share one word, the start in the high half, so a reader cannot see the start of
    // one range with the end of another. Start 1 and end 2 give 0x0000000100000002.
    fNextRange.store(static_cast<int64_t>(startTick) << 32 | static_cast<uint32_t>(endTick),
                     std::memory_order_release);
}

void RTSongRenderer::SetRange(int32_t startTick, int32_t endTick)
{
    Song* song = GetSong();
    // Ticks are stored even without a song; the positions need its tempo map and are left as they
    // are.
    fStartTick.store(startTick);
    // In a loop, the loop's start moves along with the new start; otherwise it keeps its tick.
    if (fLoop.load()) fLoopStartTick.store(startTick);
    fEndTick.store(endTick);
    if (song == nullptr) return;
    fLoopStartPosition.store(PositionOf(*song, fLoopStartTick.load()));
    fEndPosition.store(SongEndPosition(*song, endTick));
}

void RTSongRenderer::SetPlayRange(int32_t startTick, int32_t loopStartTick, int32_t endTick, bool loop)
{
    Song* song = GetSong();
    if (song != nullptr)
    {
        // Every negative end becomes -1. StoreRange also sets the loop count back to 0, which
        // SetRange does not do.
        StoreRange(*song, startTick, loopStartTick, endTick < 0 ? -1 : endTick, loop);
        return;
    }
    fStartTick.store(startTick);
    fLoopStartTick.store(loopStartTick);
    fEndTick.store(endTick < 0 ? -1 : endTick);
    fLoop.store(loop);
}

void RTSongRenderer::SetEnd(int32_t endTick, bool loop)
{
    Song* song = GetSong();
    fEndTick.store(endTick);
    fLoop.store(loop);
    // Turning the loop on makes it return to the start of the range, whatever loop start was set
    // before.
    if (loop) fLoopStartTick.store(fStartTick.load());
    if (song == nullptr) return;
    fLoopStartPosition.store(PositionOf(*song, fLoopStartTick.load()));
    fEndPosition.store(SongEndPosition(*song, endTick));
}

// Works the positions out again from the stored ticks, which matters when the tempo map or the
// rate has changed since they were set.
void RTSongRenderer::ReadyForHost()
{
    Song* song = GetSong();
    if (song == nullptr) return;
    fLoopStartPosition.store(PositionOf(*song, fLoopStartTick.load()));
    fEndPosition.store(SongEndPosition(*song, fEndTick.load()));
    fRestartPending.store(true);
    fJump.store(true);
}

// Neither resets the tempo map nor renders notes, as Prepare and Play do, so the song must be
// ready before this call.
void RTSongRenderer::PlayForHost()
{
    ReadyForHost();
    fLoopCount.store(0);
    fPlaying.store(true, std::memory_order_release);
}

void RTSongRenderer::MarkPosition()
{
    Song* song = GetSong();
    if (song == nullptr) return;
    // Clock position plus base minus restart is the song position. For a start at song position
    // 48,000 when the clock read 500,000, a block at 512,000 gives 60,000.
    fMarkTick.store(
        song->TimeToTicks(fLastBlockStart.load() + fBasePosition.load() - fRestartPosition.load()));
    fMarkPending.store(true);
}

void RTSongRenderer::SeekToMark()
{
    Song* song = GetSong();
    if (song == nullptr) return;
    // The mark is kept as a tick, so its position is worked out only now, with the tempo map of
    // the song that plays at this moment.
    fSeekTarget.store(PositionOf(*song, fMarkTick.load()));
    fEndPosition.store(SongEndPosition(*song, fEndTick.load()));
    // The target and the end are stored before the flags, so a thread that sees a flag also finds
    // the new target.
    fAudioJump.store(true);
    fAudioRestart.store(true);
    fRestartPending.store(true);
    fJump.store(true);
}
