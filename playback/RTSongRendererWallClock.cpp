#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/SongRenderWorker.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"
#include "playback/MIDIDeviceSink.h"
#include "playback/NoteMonitor.h"
#include "playback/RTSequencer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

// A song that plays only through MIDI devices needs no audio device: it runs on the device sequencer's wall
// clock. The song is readied at 1,000,000 units a second, so its positions are microseconds like the
// sequencer's times, and the renderer stays one window ahead: each window callback renders the window that
// begins a little later.

namespace
{
constexpr int32_t kMicrosPerSecond = 1000000;
constexpr uint8_t kCallbackMarker = 255;
// Ticks collected past a span, so that an event on the span's last tick is never cut off by rounding.
constexpr int32_t kSpanSlackTicks = 3;
// Loop turns inside one window; a loop shorter than a microsecond would otherwise never end.
constexpr int32_t kMaxWallTurns = 256;
// How long (in 1 ms tries) a window waits for the song's track lock before it leaves the window to the retry
// callback; a retry only tries once, so a seek or stop that holds the lock never waits long for the timer.
constexpr int32_t kTrackLockAttempts = 50;
constexpr int32_t kRetryLockAttempts = 1;

uint8_t WallStatus(uint8_t status)
{
    if (status == 0) return 0x90;
    if (status == 1) return 0x80;
    return status;
}

uint8_t DeviceChannel(const Track& track)
{
    return static_cast<uint8_t>(track.channel & 0x0F);
}

bool PlaysOnDevice(const Track& track)
{
    return track.type != Track::kTypeFolder && track.instrument.kind == InstrumentKind::kMIDI;
}

void ReadyAtMicroseconds(Song& song)
{
    song.outputSampleRate = kMicrosPerSecond;
    song.UpdateStructure();
    if (song.tempoMap.IsEmpty()) song.UpdateTempoMap();
    song.UpdateTempoMapTimes(nullptr, kMicrosPerSecond);
}
} // namespace

void RTSongRenderer::PlayOnWallClock(Song& song, RTSequencer& sequencer, MIDIDeviceSink& sink,
                                     int32_t startTick, int32_t loopStartTick, int32_t endTick, bool loop,
                                     bool silenceFirst)
{
    fWallSink.store(&sink);
    fWallSequencer.store(&sequencer);
    fOnSequencerClock.store(true);
    const int32_t generation = fWallGeneration.fetch_add(1) + 1;
    const int64_t startClock = sequencer.MicrosSinceStart();
    fStartClock.store(startClock);
    fPreviousStartClock.store(startClock);
    if (silenceFirst) ResetHeldNotes(song);

    ReadyAtMicroseconds(song);
    const int32_t collectEnd = startTick + 4 * kWindowLength;
    song.RenderRange(startTick, collectEnd, 0);
    fWallCachedStart.store(startTick);
    fWallCachedEnd.store(collectEnd);

    StoreRange(song, startTick, loopStartTick, endTick, loop);
    fStartPosition.store(PositionOf(song, startTick));
    fPreviousStartPosition.store(fStartPosition.load());
    fCurrentPosition.store(fStartPosition.load());
    fJump.store(true);
    fFreshStart.store(true);
    fRestartPending.store(true);
    fPlaying.store(true, std::memory_order_release);
    CallProgress(startTick, false);

    fNextWindow.store(startClock);
    RenderWallWindow(startClock, kWallWindowMicros, generation);
    sequencer.ScheduleCallback(startClock + kWallWindowMicros - kWallWindowLeadMicros, &WallWindowCallback,
                               this, kCallbackMarker, kCallbackMarker, 0, 0, generation);
    fNextWindow.store(startClock + kWallWindowMicros);
}

void RTSongRenderer::WallWindowCallback(const SequencerSlot& slot)
{
    auto* self = static_cast<RTSongRenderer*>(slot.user);
    RTSequencer* sequencer = self->fWallSequencer.load();
    if (!self->IsPlaying() || sequencer == nullptr || slot.device != self->fWallGeneration.load()) return;
    const int64_t next = self->fNextWindow.load();
    self->fCurrentPosition.store(self->fStartPosition.load() + next - self->fStartClock.load());
    self->RenderWallWindow(next, kWallWindowMicros, slot.device);
    // Stopped or started again meanwhile: the chain of this playback ends here.
    if (slot.device != self->fWallGeneration.load()) return;
    sequencer->ScheduleCallback(next + 1, &WallWindowCallback, self, kCallbackMarker, kCallbackMarker, 0, 0,
                                slot.device);
    self->fNextWindow.store(next + kWallWindowMicros);
}

void RTSongRenderer::WallFinishCallback(const SequencerSlot& slot)
{
    auto* self = static_cast<RTSongRenderer*>(slot.user);
    if (!self->IsPlaying() || slot.device != self->fWallGeneration.load()) return;
    // Asked for by a window past the end, before the playback turned into the range it plays now.
    if (slot.data1 != self->fWallTurns.load()) return;
    // A next range set after the window that reached the end was rendered turns here, at the end's time:
    // what of it lies before the next window is sent at once.
    if (self->HasNextRange() && self->TurnWallIntoNextRange(slot.time, slot.device))
    {
        Song* song = self->GetSong();
        const int64_t gap = self->fNextWindow.load() - slot.time;
        if (song != nullptr && gap > 0)
        {
            const int64_t from = self->fStartPosition.load();
            const int64_t offset = self->fStartClock.load() - from;
            if (!self->RenderWallSpan(*song, from, gap, offset, slot.device, kRetryLockAttempts))
                self->QueueWallRetry(from, gap, offset, slot.device);
        }
        return;
    }
    self->Finish(false);
}

void RTSongRenderer::WallTurnCallback(const SequencerSlot& slot)
{
    auto* self = static_cast<RTSongRenderer*>(slot.user);
    if (!self->IsPlaying() || slot.device != self->fWallGeneration.load()) return;
    StopCallback stop = self->fStop.load();
    if (stop != nullptr && self->fCallbacksEnabled.load()) stop(self->fUserData.load());
}

void RTSongRenderer::TempoReportCallback(const SequencerSlot& slot)
{
    auto* self = static_cast<RTSongRenderer*>(slot.user);
    if (slot.device == self->fWallGeneration.load()) self->CallProgress(self->fLoopStartTick.load(), true);
}

void RTSongRenderer::WallRetryCallback(const SequencerSlot& slot)
{
    auto* self = static_cast<RTSongRenderer*>(slot.user);
    RTSequencer* sequencer = self->fWallSequencer.load();
    // A chain of an older playback: the newer one owns the waiting spans.
    if (sequencer == nullptr || slot.device != self->fWallGeneration.load()) return;
    std::vector<WallRetrySpan> spans;
    {
        std::lock_guard guard(self->fWallRetryLock);
        spans.swap(self->fWallRetrySpans);
    }
    Song* song = self->GetSong();
    size_t sent = 0;
    if (self->IsPlaying() && song != nullptr)
        for (; sent < spans.size(); ++sent)
        {
            const WallRetrySpan& span = spans[sent];
            if (span.generation != slot.device) continue;
            // Events whose time has passed go out at once: late, but never lost.
            if (!self->RenderWallSpan(*song, span.from, span.length, span.clockOffset, span.generation,
                                      kRetryLockAttempts))
                break;
        }
    else
        sent = spans.size();
    std::lock_guard guard(self->fWallRetryLock);
    // Spans refused meanwhile by a window came after these.
    self->fWallRetrySpans.insert(self->fWallRetrySpans.begin(), spans.begin() + static_cast<ptrdiff_t>(sent),
                                 spans.end());
    if (self->fWallRetrySpans.empty())
    {
        self->fWallRetryGeneration = -1;
        return;
    }
    sequencer->ScheduleCallback(sequencer->MicrosSinceStart() + kWallRetryMicros, &WallRetryCallback, self,
                                kCallbackMarker, kCallbackMarker, 0, 0, slot.device);
}

void RTSongRenderer::QueueWallRetry(int64_t from, int64_t length, int64_t clockOffset, int32_t generation)
{
    RTSequencer* sequencer = fWallSequencer.load();
    if (sequencer == nullptr) return;
    std::lock_guard guard(fWallRetryLock);
    // Spans of a playback that is over are of no use to this one.
    std::erase_if(fWallRetrySpans,
                  [generation](const WallRetrySpan& span) { return span.generation != generation; });
    fWallRetrySpans.push_back({from, length, clockOffset, generation});
    if (fWallRetryGeneration == generation) return;
    fWallRetryGeneration = generation;
    sequencer->ScheduleCallback(sequencer->MicrosSinceStart() + kWallRetryMicros, &WallRetryCallback, this,
                                kCallbackMarker, kCallbackMarker, 0, 0, generation);
}

void RTSongRenderer::RenderWallWindow(int64_t a, int64_t w, int32_t generation)
{
    RTSequencer* sequencer = fWallSequencer.load();
    MIDIDeviceSink* sink = fWallSink.load();
    if (!IsPlaying() || sequencer == nullptr || sink == nullptr || GetSong() == nullptr) return;
    SwapInPendingSongOnWallClock(a);
    Song* song = GetSong();
    if (song == nullptr) return;

    if (fJump.load())
    {
        if (fFreshStart.exchange(false))
        {
            for (Track* track : song->tracks)
                track->Rewind();
        }
        else
        {
            const int64_t now = sequencer->MicrosSinceStart();
            for (Track* track : song->tracks)
            {
                if (track->type == Track::kTypeFolder) continue;
                track->ResetSoundingNotes();
                track->Rewind();
                MonitorAllNotesOff(track->id);
                if (PlaysOnDevice(*track) && !track->IsMuted())
                    sequencer->ScheduleCallback(now, &MIDIDeviceSink::SendEventCallback, sink, 0xB0,
                                                DeviceChannel(*track), 123, 0, track->midiOutputDevice);
            }
        }
        fStartClock.store(std::min(sequencer->MicrosSinceStart(), a));
        const int64_t seekTarget = fSeekTarget.exchange(-1);
        if (seekTarget >= 0)
        {
            fStartPosition.store(seekTarget);
            fCurrentPosition.store(seekTarget);
            fMarkPending.store(false);
        }
        fJump.store(false);
        fRestartPending.store(false);
    }

    // The window may pass the song's end, and with the loop flag the loop start again (several times, when
    // the loop is shorter than the window).
    int64_t at = a;
    int64_t remaining = w;
    for (int32_t turns = 0; remaining > 0 && turns < kMaxWallTurns; ++turns)
    {
        const int64_t e = fStartPosition.load() + at - fStartClock.load();
        const int64_t end = fEndPosition.load();
        if (e >= end)
        {
            if (fLoop.load())
            {
                if (!RestartWallLoop(at, generation)) return;
                continue;
            }
            // Past the end (not at it): the window that held the end has asked for the finish at its time,
            // where a next range set since turns.
            if (e == end && TurnWallIntoNextRange(at, generation)) continue;
            sequencer->ScheduleCallback(at, &WallFinishCallback, this, kCallbackMarker, kCallbackMarker,
                                        fWallTurns.load(), 0, fWallGeneration.load());
            return;
        }
        const int64_t offset = fStartClock.load() - fStartPosition.load();
        if (e + remaining <= end)
        {
            if (!RenderWallSpan(*song, e, remaining, offset, generation, kTrackLockAttempts))
                QueueWallRetry(e, remaining, offset, generation);
            return;
        }
        const int64_t head = end - e;
        if (head >= kWallMinimumSpan &&
            !RenderWallSpan(*song, e, head, offset, generation, kTrackLockAttempts))
            QueueWallRetry(e, head, offset, generation);
        if (fLoop.load())
        {
            if (!RestartWallLoop(at + head, generation)) return;
        }
        else if (!TurnWallIntoNextRange(at + head, generation))
        {
            sequencer->ScheduleCallback(at + head + 1, &WallFinishCallback, this, kCallbackMarker,
                                        kCallbackMarker, fWallTurns.load(), 0, fWallGeneration.load());
            return;
        }
        at += head;
        remaining -= head;
    }
}

bool RTSongRenderer::RenderWallSpan(Song& song, int64_t from, int64_t length, int64_t clockOffset,
                                    int32_t generation, int32_t lockAttempts)
{
    RTSequencer* sequencer = fWallSequencer.load();
    MIDIDeviceSink* sink = fWallSink.load();
    if (length <= 0 || sequencer == nullptr || sink == nullptr) return true;
    const int64_t to = from + length;
    const int32_t firstTick = song.TimeToTicks(from);
    int32_t lastTick = song.TimeToTicks(to) + kSpanSlackTicks;
    const int32_t endTick = fEndTick.load();
    if (endTick >= 0) lastTick = std::min(lastTick, endTick);
    if (fWallCachedStart.load() < 0 || firstTick < fWallCachedStart.load() ||
        lastTick > fWallCachedEnd.load())
    {
        // The track lock is only tried, for a bounded time: a window thread that holds it may be waiting for
        // this pass to end (a stop or a seek).
        bool locked = false;
        for (int32_t attempt = 0; attempt < lockAttempts && !locked; ++attempt)
        {
            locked = song.trackLock.TryLock();
            if (!locked && attempt + 1 < lockAttempts)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!locked)
        {
            // An edit holds the song: the span plays on time from what was collected ahead while the song
            // was free (as the song was then), else it waits for the retry.
            if (!song.ServeCollectedCovering(firstTick, lastTick, song.renderWorker.load())) return false;
        }
        else
        {
            const int32_t collected = song.RenderRange(firstTick, lastTick, 0);
            CollectWallAhead(song, to);
            song.trackLock.Unlock();
            if (collected == 0) return true;
        }
        fWallCachedStart.store(firstTick);
        fWallCachedEnd.store(lastTick);
    }
    const int buffer = song.eventBufferIndex;
    for (Track* track : song.tracks)
    {
        if (fWallGeneration.load() != generation) return true;
        if (!PlaysOnDevice(*track) || track->IsMuted()) continue;
        TimedEventList& list = track->eventBuffers[buffer];
        if (!list.lock.TryLock()) continue;
        const uint8_t channel = DeviceChannel(*track);
        for (const TimedEvent& event : list.events)
        {
            const int64_t at = PositionOf(song, event.tick);
            if (at < from || at >= to) continue;
            const uint8_t status = WallStatus(event.status);
            if (status == 0x90 || status == 0x80)
                MonitorNote(status, event.data1, event.data2, track->id, event.extra);
            sequencer->ScheduleCallback(at + clockOffset, &MIDIDeviceSink::SendEventCallback, sink, status,
                                        channel, event.data1, event.data2, track->midiOutputDevice);
        }
        list.lock.Unlock();
    }
    return true;
}

void RTSongRenderer::CollectWallAhead(Song& song, int64_t from)
{
    // The range hooks fill tracks for the window asked for, when it is asked for.
    if (song.beforeRenderHook || song.refillHook) return;
    const int32_t first = song.TimeToTicks(from);
    int32_t last = song.TimeToTicks(from + kWallAheadMicros) + kSpanSlackTicks;
    const int32_t endTick = fEndTick.load();
    if (endTick >= 0) last = std::min(last, endTick);
    if (last <= first) return;
    // The render worker owns the buffer not being read while it collects: it is asked to fill it.
    if (SongRenderWorker* worker = song.renderWorker.load(std::memory_order_acquire))
        worker->RequestPrefetch(first, last);
    else
        song.PrefetchRange(first, last);
}

bool RTSongRenderer::TurnWallIntoNextRange(int64_t t, int32_t generation)
{
    SwapInPendingSongOnWallClock(t);
    Song* song = GetSong();
    if (song == nullptr || fWallSequencer.load() == nullptr) return false;
    const int64_t next = fNextRange.exchange(-1, std::memory_order_acq_rel);
    if (next < 0) return false;
    const auto startTick = static_cast<int32_t>(next >> 32);
    const auto endTick = static_cast<int32_t>(static_cast<uint32_t>(next));
    fLoopStartTick.store(startTick);
    fLoopStartPosition.store(PositionOf(*song, startTick));
    fEndTick.store(endTick);
    fEndPosition.store(SongEndPosition(*song, endTick));
    // As a loop's turn: the notes of the range that ended are released, the next starts at t.
    if (!RestartWallLoop(t, generation, false)) return false;
    fWallTurns.fetch_add(1);
    fWallSequencer.load()->ScheduleCallback(t, &WallTurnCallback, this, kCallbackMarker, kCallbackMarker, 0,
                                            0, generation);
    return true;
}

bool RTSongRenderer::RestartWallLoop(int64_t t, int32_t generation, bool pass)
{
    RTSequencer* sequencer = fWallSequencer.load();
    MIDIDeviceSink* sink = fWallSink.load();
    SwapInPendingSongOnWallClock(t);
    Song* song = GetSong();
    if (song == nullptr || sequencer == nullptr || sink == nullptr) return false;
    if (pass && fLoopCallback) fLoopCallback(this);
    // A seek or stop while the hook ran: the new playback owns the positions now.
    if (fWallGeneration.load() != generation) return false;
    for (Track* track : song->tracks)
    {
        if (track->type == Track::kTypeFolder) continue;
        track->ResetSoundingNotes();
        MonitorAllNotesOff(track->id);
        if (PlaysOnDevice(*track) && !track->IsMuted())
            sequencer->ScheduleCallback(t, &MIDIDeviceSink::SendEventCallback, sink, 0xB0,
                                        DeviceChannel(*track), 123, 0, track->midiOutputDevice);
    }
    sequencer->ScheduleCallback(t - 1, &TempoReportCallback, this, kCallbackMarker, kCallbackMarker, 0, 0,
                                fWallGeneration.load());
    for (Track* track : song->tracks)
        track->Rewind();
    const int32_t loopStart = fLoopStartTick.load();
    fStartTick.store(loopStart);
    fPreviousStartPosition.store(fStartPosition.load());
    fPreviousStartClock.store(fStartClock.load());
    fStartPosition.store(PositionOf(*song, loopStart));
    fStartClock.store(t);
    return true;
}

int64_t RTSongRenderer::GetCurrentPosition()
{
    RTSequencer* sequencer = fWallSequencer.load();
    if (sequencer == nullptr || !fOnSequencerClock.load()) return CurrentPosition();
    const int64_t now = sequencer->MicrosSinceStart();
    // The loop's new start clock lies ahead until the loop comes round: until then the old one counts.
    if (fStartClock.load() > now) return fPreviousStartPosition.load() + now - fPreviousStartClock.load();
    return fStartPosition.load() + now - fStartClock.load();
}

void RTSongRenderer::SwapInPendingSongOnWallClock(int64_t t)
{
    Song* old = nullptr;
    bool release = false;
    Song* song = TakePendingSong(old, release);
    if (song == nullptr) return;
    // What was collected ahead was the old song's.
    fWallCachedStart.store(-1);
    fWallCachedEnd.store(-1);
    RTSequencer* sequencer = fWallSequencer.load();
    MIDIDeviceSink* sink = fWallSink.load();
    if (old == nullptr) return;
    // An edited copy's track goes on with the notes it has sounding where it takes over, and ends the others
    // there; no window thread may change either song's notes while they are read (a busy song's go on). The
    // windows keep no counts here: the replaced track's own notes tell which it holds.
    const int64_t position = fStartPosition.load() + t - fStartClock.load();
    const bool lookUp = !release && old->trackLock.TryLock();
    const bool heirLocked = lookUp && song->trackLock.TryLock();
    const int32_t tick = heirLocked ? FirstTickFrom(*old, position) : 0;
    const int32_t heirTick = heirLocked ? FirstTickFrom(*song, position) : 0;
    for (Track* track : old->tracks)
    {
        if (track->type == Track::kTypeFolder) continue;
        if (const Track* heir = release ? nullptr : SameTrackIn(*song, *track))
        {
            if (!heirLocked || sequencer == nullptr || sink == nullptr || !PlaysOnDevice(*track) ||
                track->IsMuted())
                continue;
            for (int pitch = 0; pitch < 128; ++pitch)
                if (track->NoteStateAt(pitch, tick) == Track::NoteState::kSounding &&
                    heir->NoteStateAt(pitch, heirTick) == Track::NoteState::kSilent)
                {
                    MonitorNote(0x80, static_cast<uint8_t>(pitch), 0, track->id, 0);
                    sequencer->ScheduleCallback(t, &MIDIDeviceSink::SendEventCallback, sink, 0x80,
                                                DeviceChannel(*track), static_cast<uint8_t>(pitch), 0,
                                                track->midiOutputDevice);
                }
            continue;
        }
        track->ResetSoundingNotes();
        MonitorAllNotesOff(track->id);
        // At t, after every event the old song's windows sent before it.
        if (sequencer != nullptr && sink != nullptr && PlaysOnDevice(*track) && !track->IsMuted())
            sequencer->ScheduleCallback(t, &MIDIDeviceSink::SendEventCallback, sink, 0xB0,
                                        DeviceChannel(*track), 123, 0, track->midiOutputDevice);
    }
    if (heirLocked) song->trackLock.Unlock();
    if (lookUp) old->trackLock.Unlock();
    DisposeSong(old);
}

void RTSongRenderer::SilenceWallTracks(bool clear)
{
    RTSequencer* sequencer = fWallSequencer.load();
    MIDIDeviceSink* sink = fWallSink.load();
    Song* song = GetSong();
    if (sequencer == nullptr || sink == nullptr) return;
    if (song != nullptr)
        for (Track* track : song->tracks)
            if (PlaysOnDevice(*track) && !track->IsMuted())
                sink->ChannelNotesOff(track->midiOutputDevice, DeviceChannel(*track));
    if (!clear) return;
    // The running window (if any) sees the new generation and stops; once it has ended, nothing it queued
    // outlives the clear (waiting returns at once on the sequencer's own thread).
    fWallGeneration.fetch_add(1);
    sequencer->WaitForPass();
    sequencer->Clear();
}

void RTSongRenderer::SendWallStopMessages(Song& song)
{
    RTSequencer* sequencer = fWallSequencer.load();
    MIDIDeviceSink* sink = fWallSink.load();
    if (sequencer == nullptr || sink == nullptr) return;
    std::set<int32_t> ports;
    for (const Track* track : song.tracks)
        if (PlaysOnDevice(*track)) ports.insert(track->midiOutputDevice);
    if (sink->SendsMIDIStart())
        for (const int32_t port : ports)
            sink->SendStop(port);
    if (sink->SendsMMC())
    {
        const int64_t now = sequencer->MicrosSinceStart();
        for (const int32_t port : ports)
            sequencer->ScheduleCallback(now, &MIDIDeviceSink::SendEventCallback, sink, 0xF0, kCallbackMarker,
                                        1, 0, port);
    }
}

bool RTSongRenderer::RetireFromWallClock()
{
    if (!fRemoveWhenFinished || IsPlaying() || fWallSequencer.load() == nullptr) return false;
    fFinished.store(true, std::memory_order_release);
    // The hub's next reclaim takes it out of the list and frees it once nothing can still be running it.
    fRetiredByHub.store(true, std::memory_order_release);
    return true;
}

void RTSongRenderer::LeaveWallClock()
{
    RTSequencer* sequencer = fWallSequencer.exchange(nullptr);
    if (sequencer == nullptr) return;
    fWallGeneration.fetch_add(1);
    sequencer->WaitForPass();
    sequencer->Clear();
    fOnSequencerClock.store(false);
    fWallSink.store(nullptr);
    fPlaying.store(false);
}
