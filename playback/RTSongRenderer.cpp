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
#include "theory/BasicChord.h"

#include <algorithm>

namespace
{
constexpr float kRendererDefaultTempo = 120.0f;
// A block much longer than a window passes through the windows one after the other; this bounds the walk
// when the tempo map is absurd.
constexpr int32_t kMaxWindowsPerBlock = 4096;
// Loop turns and song changes inside one block; a loop shorter than a frame would otherwise never end.
constexpr int32_t kMaxTurnsPerBlock = 256;

bool IsNoteOn(uint8_t status)
{
    return status == 0x90;
}

bool IsNoteOff(uint8_t status)
{
    return status == 0x80;
}

// The event lists keep note-ons and note-offs as 0 and 1 or as their status bytes.
uint8_t SentStatus(uint8_t status)
{
    if (status == 0) return 0x90;
    if (status == 1) return 0x80;
    return status;
}

uint8_t ChannelByte(const Track& track)
{
    return static_cast<uint8_t>(track.channel & 0xFF);
}

int32_t FloorToWindow(int32_t tick)
{
    const int64_t window = RTSongRenderer::kWindowLength;
    int64_t floored = (static_cast<int64_t>(tick) / window) * window;
    if (floored > tick) floored -= window;
    return static_cast<int32_t>(floored);
}

// The song's tempo map at rate; built first when the song never had one. Window thread.
void ResetPlayback(Song& song, int32_t rate)
{
    song.outputSampleRate = rate;
    song.UpdateStructure();
    if (song.tempoMap.IsEmpty()) song.UpdateTempoMap();
    song.UpdateTempoMapTimes(nullptr, rate);
}

// Track::MarkDirty over the whole track (not forced) without its status clear.
void MarkWholeTrackDirty(Track& track)
{
    track.DropCollectionIndex();
    if (track.dirty)
    {
        track.dirtyStart = std::min(track.dirtyStart, 0);
        track.dirtyEnd = std::max(track.dirtyEnd, Track::kWholeTrackEnd);
    }
    else
    {
        track.dirty = 1;
        track.dirtyForce = 0;
        track.dirtyStart = 0;
        track.dirtyEnd = Track::kWholeTrackEnd;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// The queues

template <typename T> bool RTSongRenderer::PointerQueue<T>::Push(T* item)
{
    const uint32_t tail = fTail.load(std::memory_order_relaxed);
    if (tail - fHead.load(std::memory_order_acquire) >= static_cast<uint32_t>(kQueueCapacity)) return false;
    fItems[tail % kQueueCapacity].store(item, std::memory_order_relaxed);
    fTail.store(tail + 1, std::memory_order_release);
    return true;
}

template <typename T> T* RTSongRenderer::PointerQueue<T>::Front() const
{
    const uint32_t head = fHead.load(std::memory_order_acquire);
    if (head == fTail.load(std::memory_order_acquire)) return nullptr;
    return fItems[head % kQueueCapacity].load(std::memory_order_relaxed);
}

template <typename T> T* RTSongRenderer::PointerQueue<T>::Pop()
{
    // Either thread may take from the queue (the song's end on the audio thread, a stop on a window thread):
    // the item read before the head moves is the one the move claims, since no producer reuses a slot the
    // head has not passed.
    uint32_t head = fHead.load(std::memory_order_acquire);
    for (;;)
    {
        if (head == fTail.load(std::memory_order_acquire)) return nullptr;
        T* item = fItems[head % kQueueCapacity].load(std::memory_order_relaxed);
        if (fHead.compare_exchange_weak(head, head + 1, std::memory_order_acq_rel)) return item;
    }
}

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
    while (BasicChord* chord = fNextChords.Pop())
        delete chord;
    while (Song* song = fNextSongs.Pop())
        if (fOwnsSong) delete song;
    Song* pending = fPendingSong.exchange(nullptr);
    Song* nextPass = fNextPassSong.exchange(nullptr);
    Song* song = fSong.exchange(nullptr);
    if (fOwnsSong)
    {
        if (nextPass != song && nextPass != pending) delete nextPass;
        if (pending != song) delete pending;
        delete song;
    }
}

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

int64_t RTSongRenderer::PositionOf(const Song& song, int32_t tick) const
{
    return song.TicksToTime(tick);
}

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
        // The structure belongs to the window thread: the published tempo map answers instead.
        const float tempo = song.GetTempoAt(tick);
        return tempo > 0.0f ? tempo : kRendererDefaultTempo;
    }
    song.UpdateStructure();
    const SongFragment* fragment = song.GetFragmentAt(tick, -1);
    return fragment != nullptr ? fragment->GetTempo() : kRendererDefaultTempo;
}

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
        ReportAllNotesOffToNoteMonitor(track->id);
    }
}

void RTSongRenderer::DisposeSong(Song* song)
{
    if (song == nullptr || !fOwnsSong) return;
    if (RTSongRendererHandler* hub = Hub())
        hub->RetireSong(song);
    else
        delete song;
}

void RTSongRenderer::DisposeChord(BasicChord* chord)
{
    if (chord == nullptr) return;
    if (RTSongRendererHandler* hub = Hub())
        hub->RetireChord(chord);
    else
        delete chord;
}

void RTSongRenderer::SwapInPendingSong()
{
    Song* pending = fPendingSong.exchange(nullptr, std::memory_order_acq_rel);
    if (pending == nullptr) return;
    Song* old = fSong.exchange(pending, std::memory_order_acq_rel);
    if (old != pending) DisposeSong(old);
}

void RTSongRenderer::SetPendingSong(Song* song)
{
    if (song != nullptr)
    {
        RTSongRendererHandler* hub = Hub();
        ResetPlayback(*song, hub != nullptr ? hub->SampleRate() : song->outputSampleRate);
    }
    Song* replaced = fPendingSong.exchange(song, std::memory_order_acq_rel);
    if (replaced != nullptr && replaced != song) DisposeSong(replaced);
}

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
    song = next;
    fLoopStartPosition.store(PositionOf(*next, fLoopStartTick.load()));
    fEndPosition.store(SongEndPosition(*next, fEndTick.load()));
}

bool RTSongRenderer::QueueSong(Song* song)
{
    if (song == nullptr) return false;
    RTSongRendererHandler* hub = Hub();
    // The audio thread starts it at once when it comes due: its tempo map must be ready by then.
    ResetPlayback(*song, hub != nullptr ? hub->SampleRate() : song->outputSampleRate);
    std::lock_guard guard(fQueueMutex);
    return fNextSongs.Push(song);
}

bool RTSongRenderer::QueueChord(const BasicChord& chord)
{
    auto* copy = new BasicChord(chord);
    std::lock_guard guard(fQueueMutex);
    if (fNextChords.Push(copy)) return true;
    delete copy;
    return false;
}

bool RTSongRenderer::ApplyQueuedChord(Song& song, BasicChord& chord)
{
    // The regeneration worker reads the structure under the track lock; the audio thread only tries it.
    const bool realTime = song.renderWorker.load() != nullptr || Hub() != nullptr;
    if (realTime ? !song.trackLock.TryLock() : !song.trackLock.Lock()) return false;
    // The queued copy takes the old chord's texts along to the window thread that frees it (DisposeChord).
    if (song.rootFragment != nullptr) song.rootFragment->chord = std::move(chord);
    if (!realTime)
    {
        if (Track* first = song.GetTrack(0))
        {
            if (!(first->dirty && first->dirtyStart <= 0 && first->dirtyEnd >= Track::kWholeTrackEnd))
                first->MarkAllDirty(false);
        }
        song.chordCacheStale = 1;
        song.InvalidateTracks(0, Track::kWholeTrackEnd, false);
    }
    else
    {
        // As InvalidateTracks, but the tracks' status texts stay: clearing one frees it, and a window
        // thread may be showing it.
        song.chordCacheStale = 1;
        for (Track* track : song.tracks)
            MarkWholeTrackDirty(*track);
        song.eventBufferIndex = 0;
        song.eventBufferStart[0] = song.eventBufferStart[1] = 0;
        song.eventBufferEnd[0] = song.eventBufferEnd[1] = 0;
    }
    song.trackLock.Unlock();
    return true;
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
    const int64_t blockFrame = hub != nullptr ? hub->SynthBlockFrame() : synth->Frame();
    synth->QueueEvent(blockFrame + delta, status, channel, data1, data2);
}

// ---------------------------------------------------------------------------------------------------------
// Window thread

// The range both ways of starting play publish before the playing flag.
void RTSongRenderer::StoreRange(Song& song, int32_t startTick, int32_t loopStartTick, int32_t endTick,
                                bool loop)
{
    fStartTick.store(startTick);
    fLoopStartTick.store(loopStartTick);
    fLoopStartPosition.store(PositionOf(song, loopStartTick));
    fEndTick.store(endTick);
    fEndPosition.store(SongEndPosition(song, endTick));
    fLoopCount.store(0);
    fLoop.store(loop);
}

void RTSongRenderer::Prepare(int32_t startTick, int32_t loopStartTick, int32_t endTick, bool loop)
{
    Song* song = GetSong();
    if (song == nullptr) return;
    ResetHeldNotes(*song);
    // Coming from the wall clock: its window callbacks go before the blocks take over.
    LeaveWallClock();
    fOnSequencerClock.store(false);
    RTSongRendererHandler* hub = Hub();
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
    fPlaying.store(true, std::memory_order_release);
    CallProgress(startTick, false);
}

void RTSongRenderer::Play(int32_t startTick, int32_t loopStartTick, int32_t endTick, bool loop,
                          bool silenceFirst)
{
    Song* song = GetSong();
    if (song == nullptr) return;
    RTSongRendererHandler* hub = Hub();
    if (hub != nullptr && hub->MIDIDevices() != nullptr && hub->DeviceSequencer() != nullptr)
    {
        PlayOnWallClock(*song, *hub->DeviceSequencer(), *hub->MIDIDevices(), startTick, loopStartTick,
                        endTick, loop, silenceFirst);
        return;
    }
    fOnSequencerClock.store(true);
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

void RTSongRenderer::Stop()
{
    if (IsOnWallClock() && fOnSequencerClock.load())
    {
        fPlaying.store(false);
        SilenceWallTracks(true);
        fRestartPending.store(true);
        fJump.store(true);
        return;
    }
    if (fOnSequencerClock.load())
        if (RTSongRendererHandler* hub = Hub()) hub->Sequencer().ScheduleFlush(1);
    fPlaying.store(false);
    fAllNotesOffPending.store(true);
    fAudioStopFade.store(true);
}

bool RTSongRenderer::Finish(bool atEnd)
{
    Song* song = GetSong();
    RTSongRendererHandler* hub = Hub();
    const bool onWallClock = IsOnWallClock() && fOnSequencerClock.load();
    if (onWallClock)
    {
        // The sequencer is emptied before the stop messages go in: cleared after them, they would never be
        // sent.
        SilenceWallTracks(true);
        if (song != nullptr && fNextChords.IsEmpty() && fNextSongs.IsEmpty()) SendWallStopMessages(*song);
    }
    else if (fOnSequencerClock.load() && hub != nullptr && song != nullptr)
    {
        RTSequencer& sequencer = hub->Sequencer();
        const int64_t now = sequencer.CurrentSamplePosition();
        HostedInstrumentSink* hosted = hub->HostedInstruments();
        for (Track* track : song->tracks)
        {
            const int32_t kind = track->instrument.kind;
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
        sequencer.ScheduleFlush(1);
    }

    auto restartFromTop = [this, onWallClock](Song& current)
    {
        fStartTick.store(0);
        fEndTick.store(-1);
        fEndPosition.store(SongEndPosition(current, -1));
        fAudioJump.store(false);
        fRestartPending.store(false);
        fAudioRestart.store(true);
        fJump.store(true);
        fAudioRestartTick.store(0);
        // On the wall clock nothing renders blocks: the next song or chord pass starts its own windows.
        if (onWallClock)
            if (RTSequencer* sequencer = fWallSequencer.load())
                if (MIDIDeviceSink* sink = fWallSink.load())
                    PlayOnWallClock(current, *sequencer, *sink, 0, 0, -1, fLoop.load(), true);
    };

    if (BasicChord* chord = fNextChords.Front(); chord != nullptr && song != nullptr)
    {
        // A chord the audio thread cannot put in place now (the worker holds the song) waits for the next
        // pass: the phrase plays once more over the chord it has.
        if (ApplyQueuedChord(*song, *chord))
        {
            if (fNextChords.Front() == chord && fNextChords.Pop() == chord) DisposeChord(chord);
        }
        restartFromTop(*song);
        return false;
    }
    // The next pass's song follows a pass that ran to its end; a stop from outside drops it.
    Song* nextPass = fNextPassSong.exchange(nullptr);
    if (!atEnd && nextPass != nullptr)
    {
        DisposeSong(nextPass);
        nextPass = nullptr;
    }
    Song* next = fNextSongs.Pop();
    if (next == nullptr)
        next = nextPass;
    else if (nextPass != nullptr)
        DisposeSong(nextPass);
    if (next != nullptr)
    {
        while (Song* dropped = fNextSongs.Pop())
            DisposeSong(dropped);
        Song* pending = fPendingSong.exchange(nullptr);
        if (pending != nullptr && pending != next) DisposeSong(pending);
        Song* old = fSong.exchange(next);
        if (old != next) DisposeSong(old);
        restartFromTop(*next);
        return false;
    }

    fPlaying.store(false);
    fAllNotesOffPending.store(true);
    fAudioStopFade.store(true);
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

void RTSongRenderer::SetRange(int32_t startTick, int32_t endTick)
{
    Song* song = GetSong();
    fStartTick.store(startTick);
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
    if (loop) fLoopStartTick.store(fStartTick.load());
    if (song == nullptr) return;
    fLoopStartPosition.store(PositionOf(*song, fLoopStartTick.load()));
    fEndPosition.store(SongEndPosition(*song, endTick));
}

void RTSongRenderer::ReadyForHost()
{
    Song* song = GetSong();
    if (song == nullptr) return;
    fLoopStartPosition.store(PositionOf(*song, fLoopStartTick.load()));
    fEndPosition.store(SongEndPosition(*song, fEndTick.load()));
    fRestartPending.store(true);
    fJump.store(true);
}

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
    fMarkTick.store(
        song->TimeToTicks(fLastBlockStart.load() + fBasePosition.load() - fRestartPosition.load()));
    fMarkPending.store(true);
}

void RTSongRenderer::SeekToMark()
{
    Song* song = GetSong();
    if (song == nullptr) return;
    fSeekTarget.store(PositionOf(*song, fMarkTick.load()));
    fEndPosition.store(SongEndPosition(*song, fEndTick.load()));
    fAudioJump.store(true);
    fAudioRestart.store(true);
    fRestartPending.store(true);
    fJump.store(true);
}

// ---------------------------------------------------------------------------------------------------------
// Audio thread

void RTSongRenderer::DoRestart(Song& song, int64_t p, bool hostSynced)
{
    ReportAllNotesOffToNoteMonitor(0);
    for (Track* track : song.tracks)
        track->Rewind();
    fRestartPosition.store(p);
    int64_t base = PositionOf(song, fStartTick.load());
    const int64_t seekTarget = fSeekTarget.exchange(-1);
    if (seekTarget >= 0)
    {
        base = seekTarget;
        fCurrentPosition.store(seekTarget);
        fMarkPending.store(false);
    }
    fWindowStartPosition = -1;
    // What a refused window kept back belongs to the playback before the restart.
    fOwedPosition = -1;
    if (hostSynced) base = p;
    fBasePosition.store(base);
    fWindowStartTick = -1;
    fRestartPending.store(false);
    fJump.store(false);
}

void RTSongRenderer::LoopStep(Song& song, int64_t p, int32_t n, const MIDIOutputBlock& out,
                              int32_t frameOffset)
{
    CountLoopPass();
    if (fLoopCallback) fLoopCallback(this);
    RTSongRendererHandler* hub = Hub();
    for (Track* track : song.tracks)
    {
        if (track->type == Track::kTypeFolder) continue;
        // A count at zero is only read: exchanging it would write the zero it holds, and a locked exchange
        // for every note of every track made a good part of the loop turn's block.
        std::array<bool, 128> held{};
        for (size_t note = 0; note < held.size(); ++note)
        {
            std::atomic<uint8_t>& count = track->soundingNotes[note];
            held[note] =
                count.load(std::memory_order_relaxed) > 0 && count.exchange(0, std::memory_order_relaxed) > 0;
        }
        ReportAllNotesOffToNoteMonitor(track->id);
        if (!IsAudible(*track)) continue;
        const uint8_t channel = ChannelByte(*track);
        if (track->instrument.kind == InstrumentKind::kSoundFont)
        {
            QueueSynthEvent(frameOffset, 0xB0, channel, 123, 0);
            continue;
        }
        if (hub != nullptr && hub->MIDIDevices() != nullptr && hub->DeviceSequencer() != nullptr)
        {
            RTSequencer& devices = *hub->DeviceSequencer();
            devices.ScheduleAllNotesOff(devices.CurrentSamplePosition(), hub->MIDIDevices(),
                                        static_cast<uint8_t>(channel & 0x0F), track->midiOutputDevice,
                                        &MIDIDeviceSink::SendEventCallback);
            continue;
        }
        if (out.events == nullptr)
        {
            if (hub != nullptr)
                hub->Sequencer().ScheduleAllNotesOff(hub->Sequencer().CurrentSamplePosition(), nullptr,
                                                     channel, track->midiOutputDevice);
            continue;
        }
        for (size_t note = 0; note < held.size(); ++note)
            if (held[note] && !out.Append(frameOffset, static_cast<uint8_t>(0x80 | (channel & 0x0F)),
                                          static_cast<uint8_t>(note), 0, static_cast<uint8_t>(channel >> 4)))
                CountDropped();
    }
    const int32_t loopStart = fLoopStartTick.load();
    fStartTick.store(loopStart);
    fRestartPosition.store(p);
    const int64_t base = PositionOf(song, loopStart);
    fBasePosition.store(base);
    fWindowStartTick = -1;
    fWindowStartPosition = -1;
    fOwedPosition = -1;
    fCurrentPosition.store(base);
    (void)n;
    for (Track* track : song.tracks)
        track->Rewind();
    // Phrases that regenerate on every loop pass do so on the worker, never here.
    if (song.renderWorker.load() != nullptr) song.RegenerateOnPass(Song::kPassLoopEnd);
    CallProgress(loopStart, true);
}

RTSongRenderer::WindowLoad RTSongRenderer::LoadWindow(Song& song, int64_t position, bool limitToEnd)
{
    const int32_t length = kWindowLength;
    int32_t next;
    if (fWindowStartTick >= 0 && position >= PositionOf(song, fWindowStartTick + length) &&
        position < PositionOf(song, fWindowStartTick + 2 * length))
        next = fWindowStartTick + length;
    else
        next = FloorToWindow(song.TimeToTicks(position));
    int32_t end = next + length;
    const int32_t endTick = fEndTick.load();
    if (limitToEnd && endTick >= 0) end = std::min(end, endTick);
    bool refused = false;
    const bool empty = song.RenderRange(next, end, 0, &refused) == 0;
    fAheadWanted = false;
    if (refused)
    {
        // The song is busy: no window now; the next block asks again.
        fWindowStartTick = -1;
        fWindowStartPosition = -1;
        fWindowNew = false;
        fWindowEmpty = false;
        return WindowLoad::kRefused;
    }
    fWindowStartTick = next;
    fWindowStartPosition = PositionOf(song, next);
    fWindowEndPosition = PositionOf(song, next + length);
    fWindowNew = true;
    fWindowEmpty = empty;
    if (empty) return WindowLoad::kEmpty;
    PrefetchNextWindow(song);
    return WindowLoad::kLoaded;
}

void RTSongRenderer::PrefetchNextWindow(Song& song)
{
    fAheadWanted = false;
    // The range hooks fill tracks for the window asked for, when it is asked for.
    if (song.beforeRenderHook || song.refillHook) return;
    SongRenderWorker* worker = song.renderWorker.load(std::memory_order_acquire);
    const int32_t length = kWindowLength;
    int32_t start = fWindowStartTick + length;
    // Asked for from inside a block (LoadWindow's limitToEnd false), as the next window mostly is.
    int32_t end = start + length;
    const int32_t endTick = fEndTick.load();
    const int32_t songEnd =
        endTick >= 0 ? endTick : (song.rootFragment != nullptr ? song.rootFragment->length : 0);
    RTSongRendererHandler* hub = Hub();
    const bool internalClock = hub == nullptr || hub->IsInternalClock();
    if (start >= songEnd && internalClock && IsLoopActive())
    {
        // At the end the loop starts again, at the start of a block (limitToEnd true): a window starting
        // at the end is never played, so the loop start's is the one collected ahead.
        start = FloorToWindow(fLoopStartTick.load());
        end = start + length;
        if (endTick >= 0) end = std::min(end, endTick);
    }
    else if (!internalClock && fHostLoopEndTick > fHostLoopStartTick && fHostLoopStartTick >= 0 &&
             start >= fHostLoopEndTick)
    {
        // Past the host's loop end its loop starts again: the part after the end would never play.
        start = FloorToWindow(fHostLoopStartTick);
        end = start + length;
        if (endTick >= 0) end = std::min(end, endTick);
    }
    if (worker != nullptr)
        worker->RequestPrefetch(start, end);
    else
        // Collected here while the song is free; a busy song is asked again by the next blocks, so that
        // the window's first notes are ready long before they are due.
        fAheadWanted = !song.TryPrefetchRange(start, end);
}

void RTSongRenderer::SendWindowEvents(Song& song, int64_t first, int64_t p, int32_t n,
                                      const MIDIOutputBlock& out, int32_t frameOffset, bool computeAll)
{
    const int64_t restart = fRestartPosition.load();
    const int64_t base = fBasePosition.load();
    const int64_t endPosition = fEndPosition.load();
    const int buffer = song.eventBufferIndex;
    RTSongRendererHandler* hub = Hub();
    MIDIDeviceSink* devices = hub != nullptr ? hub->MIDIDevices() : nullptr;
    RTSequencer* deviceSequencer = hub != nullptr ? hub->DeviceSequencer() : nullptr;
    if (deviceSequencer == nullptr) devices = nullptr;
    HostedInstrumentSink* hosted = hub != nullptr ? hub->HostedInstruments() : nullptr;
    for (Track* track : song.tracks)
    {
        if (!IsAudible(*track)) continue;
        const int32_t kind = track->instrument.kind;
        // Hosted instruments take their MIDI from their instance's block list in the standalone.
        const bool toHosted = hosted != nullptr && (kind == InstrumentKind::kVSTInstrument ||
                                                    kind == InstrumentKind::kVST3Instrument);
        if (!toHosted && devices != nullptr && kind == InstrumentKind::kVST3Instrument) continue;
        const uint8_t channel = ChannelByte(*track);
        for (TimedEvent& e : track->eventBuffers[buffer].events)
        {
            if (computeAll)
            {
                e.start = PositionOf(song, e.tick) + restart - base;
                e.end = PositionOf(song, e.tick + e.length) + restart - base;
            }
            if (e.start < first || e.start >= p + n) continue;
            const uint8_t status = SentStatus(e.status);
            if (IsNoteOn(status) || IsNoteOff(status))
                ReportToNoteMonitor(status, e.data1, e.data2, track->id, e.extra);
            const int64_t s = e.start + base - restart;
            if (s > endPosition || (s == endPosition && !IsNoteOff(status))) continue;
            // An event a refused window kept back goes out at the block's first frame.
            const int64_t late = std::max<int64_t>(e.start - p, 0);
            const auto delta = static_cast<int32_t>(late) + frameOffset;
            if (toHosted)
            {
                const uint8_t hostedKind = IsNoteOn(status) ? 0 : IsNoteOff(status) ? 1 : status;
                hosted->AppendBlockEvent(track->instrument.pluginInstance, delta, hostedKind, channel,
                                         e.data1, e.data2);
                continue;
            }
            if (kind == InstrumentKind::kVSTInstrument) continue;
            if (kind == InstrumentKind::kSoundFont)
            {
                QueueSynthEvent(delta, status, channel, e.data1, e.data2);
                continue;
            }
            if (devices != nullptr)
            {
                // MIDI devices: the sequencer sends the event as many frames after its clock as it lies after
                // the block's start.
                if (deviceSequencer->ScheduleCallbackAfterFrames(late, &MIDIDeviceSink::SendEventCallback,
                                                                 devices, status, channel & 0x0F, e.data1,
                                                                 e.data2, track->midiOutputDevice) &&
                    (IsNoteOn(status) || IsNoteOff(status)) && e.data1 < 128)
                    track->CountSoundingNote(e.data1, IsNoteOn(status));
                continue;
            }
            const uint8_t sent = status < 0xF0 ? static_cast<uint8_t>(status | (channel & 0x0F)) : status;
            const int32_t noteLength = IsNoteOn(status) ? static_cast<int32_t>(e.end - e.start) : 0;
            if (!out.Append(delta, sent, e.data1, e.data2, static_cast<uint8_t>(channel >> 4), noteLength))
            {
                CountDropped();
                continue;
            }
            if ((IsNoteOn(status) || IsNoteOff(status)) && e.data1 < 128)
                track->CountSoundingNote(e.data1, IsNoteOn(status));
        }
    }
}

void RTSongRenderer::Render(bool restart, bool seek, bool hostSynced, int64_t position, int32_t frames,
                            const MIDIOutputBlock& out, int32_t frameOffset)
{
    SwapInPendingSong();
    Song* song = GetSong();
    if (song == nullptr || frames <= 0 || position + frames < 0) return;
    int32_t n = frames;
    int64_t p = position;
    if (position < 0)
    {
        // Only the part at or after 0 plays, at its own place in the block.
        n = static_cast<int32_t>(position + frames);
        frameOffset += static_cast<int32_t>(-position);
        p = 0;
    }

    bool released = false;
    if (fAllNotesOffPending.load())
    {
        HubAllNotesOff(p, out, frameOffset);
        fAllNotesOffPending.store(false);
        ReportAllNotesOffToNoteMonitor(0);
        released = true;
        if (!fRestartPending.load() && fRemoveWhenFinished)
        {
            fFinished.store(true, std::memory_order_release);
            return;
        }
        // A stopped renderer that stays in the hub is here only to send its releases: a note of the block
        // would sound after the stop with nothing left to release it.
        if (!hostSynced && !IsPlaying() && !fRestartPending.load()) return;
    }

    if (!fJump.load())
    {
        const int64_t lastStart = fLastBlockStart.load();
        fJump.store(p > lastStart + fLastBlockLength.load() + 16 || p < lastStart);
    }
    fLastBlockStart.store(p);
    fLastBlockLength.store(n);

    bool doRestart;
    if (seek)
    {
        fJump.store(false);
        doRestart = restart;
        // The tempo map may have changed under the window's sample positions: the block loads its window
        // afresh.
        fWindowStartPosition = -1;
        fWindowStartTick = -1;
    }
    else
    {
        doRestart = restart || fJump.load();
        if (fJump.load() && !restart && !released)
        {
            HubAllNotesOff(p, out, frameOffset);
            released = true;
        }
    }
    if (doRestart) DoRestart(*song, p, hostSynced);

    RTSongRendererHandler* hub = Hub();
    const bool internalClock = hub == nullptr || hub->IsInternalClock();
    int64_t current = fBasePosition.load() - fRestartPosition.load() + p;
    fCurrentPosition.store(current);

    // The song's end turns inside the block when something follows it there (the loop on the hub's own clock,
    // a queued chord or song), so that every pass lasts exactly its length whatever the block size.
    for (int32_t turns = 0; !hostSynced && turns < kMaxTurnsPerBlock; ++turns)
    {
        const int64_t endPosition = fEndPosition.load();
        if (current >= endPosition)
        {
            if (!TurnAtEnd(song, p, n, out, frameOffset, restart, released, internalClock, current)) return;
            fCurrentPosition.store(current);
            continue;
        }
        const bool follows = (internalClock && IsLoopActive()) || !fNextChords.IsEmpty() ||
                             !fNextSongs.IsEmpty() ||
                             fNextPassSong.load(std::memory_order_acquire) != nullptr;
        if (!follows || current + n <= endPosition) break;
        const auto head = static_cast<int32_t>(endPosition - current);
        RenderSpan(*song, p, head, current, out, frameOffset);
        p += head;
        n -= head;
        frameOffset += head;
        current = endPosition;
    }
    RenderSpan(*song, p, n, current, out, frameOffset);
    SwapInPendingSong();
}

bool RTSongRenderer::TurnAtEnd(Song*& song, int64_t p, int32_t n, const MIDIOutputBlock& out,
                               int32_t frameOffset, bool restart, bool& released, bool internalClock,
                               int64_t& current)
{
    // A loop that has made the passes it is allowed ends there, as a song without one does.
    if (internalClock && IsLoopActive())
    {
        SwapInPendingSong();
        song = GetSong();
        if (song == nullptr) return false;
        // The old song's notes are released first; the next pass's song then starts at the loop start.
        LoopStep(*song, p, n, out, frameOffset);
        if (fNextPassSong.load(std::memory_order_acquire) != nullptr)
        {
            TakeNextPassSongAtLoop(song);
            fBasePosition.store(fLoopStartPosition.load());
            fCurrentPosition.store(fLoopStartPosition.load());
            for (Track* track : song->tracks)
                track->Rewind();
        }
        current = fBasePosition.load();
        return true;
    }
    HubAllNotesOff(p, out, frameOffset);
    released = true;
    Finish(true);
    if (fAllNotesOffPending.exchange(false))
    {
        HubAllNotesOff(p, out, frameOffset);
        ReportAllNotesOffToNoteMonitor(0);
    }
    if (!IsPlaying()) return false;
    song = GetSong();
    if (song == nullptr) return false;
    if (!restart && !released) HubAllNotesOff(p, out, frameOffset);
    DoRestart(*song, p, false);
    current = fBasePosition.load() - fRestartPosition.load() + p;
    return true;
}

void RTSongRenderer::RenderSpan(Song& song, int64_t p, int32_t n, int64_t current, const MIDIOutputBlock& out,
                                int32_t frameOffset)
{
    if (n <= 0) return;
    const int64_t blockEnd = current + n;
    // Events a refused window kept back are sent from where the refusal left off: at this block's first
    // frame, late by the blocks the song stayed busy, never lost.
    const int64_t from = fOwedPosition >= 0 && fOwedPosition < current ? fOwedPosition : current;
    const int64_t first = p - (current - from);
    if (fWindowStartPosition < 0 || from < fWindowStartPosition || from >= fWindowEndPosition)
    {
        if (LoadWindow(song, from, true) == WindowLoad::kRefused)
        {
            fOwedPosition = from;
            return;
        }
    }
    fOwedPosition = -1;
    SendWindowEvents(song, first, p, n, out, frameOffset, fWindowNew);
    fWindowNew = false;
    // Every window the block reaches into, one after the other: a block longer than a window loses nothing.
    // A block that ends where the window ends loads the next one already, unless that one starts at the
    // song's end: none of its events plays before the song turns or stops there, and it would take the
    // place of the loop start's window, collected ahead.
    const int64_t endPosition = fEndPosition.load();
    auto reachesNext = [&]
    {
        return blockEnd > fWindowEndPosition ||
               (blockEnd == fWindowEndPosition && fWindowEndPosition < endPosition);
    };
    for (int32_t guard = 0; guard < kMaxWindowsPerBlock && reachesNext(); ++guard)
    {
        const int32_t previous = fWindowStartTick;
        const int64_t next = fWindowEndPosition;
        if (LoadWindow(song, next, false) == WindowLoad::kRefused)
        {
            fOwedPosition = next;
            return;
        }
        if (fWindowStartTick <= previous) break;
        SendWindowEvents(song, first, p, n, out, frameOffset, true);
        fWindowNew = false;
    }
    if (fWindowEmpty)
    {
        // Asked for again by the next block: its notes may be rendered by then.
        fWindowStartTick = -1;
        fWindowStartPosition = -1;
        fWindowEmpty = false;
        fAheadWanted = false;
    }
    else if (fAheadWanted)
        PrefetchNextWindow(song);
}

void RTSongRenderer::RenderAudioTracks(int64_t position, int32_t frames, float* mix, float* scratch)
{
    SwapInPendingSong();
    Song* song = GetSong();
    if (song == nullptr || mix == nullptr || scratch == nullptr || frames <= 0) return;
    const int32_t n = frames;
    std::fill(scratch, scratch + static_cast<size_t>(n + kTailFrames) * 2, 0.0f);
    const int32_t tail = std::min(n, kTailFrames);

    const bool stopFade = fAudioStopFade.load() && !fAudioJump.load();
    if (fAudioRestart.load())
    {
        if (fAudioJump.load() && !fAudioStopFade.load()) fAudioTail.fill(0.0f);
        fAudioJump.store(false);
        fAudioRestart.store(false);
        fAudioBasePosition = position;
    }
    const int64_t s = position - fAudioBasePosition + PositionOf(*song, fAudioRestartTick.load());
    const int64_t endPosition = fEndPosition.load();
    const bool loopEndFade = IsPlaying() && IsLoopActive() && s + n >= endPosition;
    fAudioStopFade.store(false);

    for (Track* track : song->tracks)
        if (track->type == Track::kTypeAudio && IsAudible(*track))
            track->RenderAudio(s, scratch, n + kTailFrames);

    if (IsLoopActive() && s + n >= endPosition)
    {
        fAudioRestartTick.store(fLoopStartTick.load());
        fAudioRestart.store(true);
    }

    auto fadeOut = [&](int32_t first, int32_t m)
    {
        for (int32_t i = 0; i < m; ++i)
        {
            const float gain = static_cast<float>(m - 1 - i) / static_cast<float>(m);
            scratch[2 * (first + i)] *= gain;
            scratch[2 * (first + i) + 1] *= gain;
        }
    };
    const int32_t m = std::min(n, kTailFrames);
    if (loopEndFade) fadeOut(n - m, m);
    if (stopFade)
    {
        // Faded out over the first frames, the block stays silent after them.
        fadeOut(0, m);
        std::fill(scratch + static_cast<size_t>(m) * 2, scratch + static_cast<size_t>(n + kTailFrames) * 2,
                  0.0f);
    }
    else
    {
        const int32_t fade = std::min(fAudioTailCount, tail);
        constexpr int kProbes[] = {0, 256, 170, 511};
        bool continues = fade == kTailFrames;
        for (int probe : kProbes)
            continues = continues && scratch[probe] == fAudioTail[static_cast<size_t>(probe)];
        if (!continues)
            for (int32_t i = 0; i < fade; ++i)
            {
                const float w = static_cast<float>(i) / static_cast<float>(fade);
                for (int side = 0; side < 2; ++side)
                {
                    float& sample = scratch[2 * i + side];
                    sample = (1.0f - w) * fAudioTail[static_cast<size_t>(2 * i + side)] + w * sample;
                }
            }
    }

    std::copy(scratch + static_cast<size_t>(n) * 2, scratch + static_cast<size_t>(n + tail) * 2,
              fAudioTail.begin());
    fAudioTailCount = tail;
    for (int32_t i = 0; i < n * 2; ++i)
        mix[i] += scratch[i];
    SwapInPendingSong();
}
