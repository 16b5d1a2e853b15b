// The song renderer's audio thread: each block's restart, loop turns and song changes, the song's events of
// the windows the block spans, and the audio tracks' samples.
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

uint8_t TrackChannelByte(const Track& track)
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

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Audio thread

void RTSongRenderer::DoRestart(Song& song, int64_t p, bool hostSynced)
{
    MonitorAllNotesOff(0);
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

void RTSongRenderer::ReleaseTrackNotes(Track& track, const MIDIOutputBlock& out, int32_t frameOffset,
                                       bool replaced)
{
    RTSongRendererHandler* hub = Hub();
    // A count at zero is only read: exchanging it would write the zero it holds, and a locked exchange for
    // every note of every track made a good part of the loop turn's block.
    std::array<bool, 128> held{};
    for (size_t note = 0; note < held.size(); ++note)
    {
        std::atomic<uint8_t>& count = track.soundingNotes[note];
        held[note] =
            count.load(std::memory_order_relaxed) > 0 && count.exchange(0, std::memory_order_relaxed) > 0;
    }
    MonitorAllNotesOff(track.id);
    if (!IsAudible(track)) return;
    const uint8_t channel = TrackChannelByte(track);
    const int32_t kind = track.instrument.kind;
    if (kind == InstrumentKind::kSoundFont)
    {
        QueueSynthEvent(frameOffset, 0xB0, channel, 123, 0);
        return;
    }
    HostedInstrumentSink* hosted = hub != nullptr ? hub->HostedInstruments() : nullptr;
    if (replaced && hosted != nullptr &&
        (kind == InstrumentKind::kVSTInstrument || kind == InstrumentKind::kVST3Instrument))
    {
        // Hosted instruments' notes are not counted: the instance lets go of all it holds on the channel.
        hosted->AppendBlockEvent(track.instrument.pluginInstance, frameOffset, 0xB0, channel, 123, 0);
        return;
    }
    if (hub != nullptr && hub->MIDIDevices() != nullptr && hub->DeviceSequencer() != nullptr)
    {
        RTSequencer& devices = *hub->DeviceSequencer();
        devices.ScheduleAllNotesOff(devices.CurrentSamplePosition(), hub->MIDIDevices(),
                                    static_cast<uint8_t>(channel & 0x0F), track.midiOutputDevice,
                                    &MIDIDeviceSink::SendEventCallback);
        return;
    }
    if (out.events == nullptr)
    {
        if (hub != nullptr)
            hub->Sequencer().ScheduleAllNotesOff(hub->Sequencer().CurrentSamplePosition(), nullptr, channel,
                                                 track.midiOutputDevice);
        return;
    }
    const auto port = static_cast<uint8_t>(channel >> 4);
    const auto status = static_cast<uint8_t>(0x80 | (channel & 0x0F));
    if (replaced && !out.Append(frameOffset, static_cast<uint8_t>(0xB0 | (channel & 0x0F)), 64, 0, port))
        CountDropped();
    for (size_t note = 0; note < held.size(); ++note)
        if (held[note] && !out.Append(frameOffset, status, static_cast<uint8_t>(note), 0, port))
            CountDropped();
}

void RTSongRenderer::SendTrackNoteOff(const Track& track, uint8_t note, const MIDIOutputBlock& out,
                                      int32_t frameOffset)
{
    MonitorNote(0x80, note, 0, track.id, 0);
    if (!IsAudible(track)) return;
    RTSongRendererHandler* hub = Hub();
    const uint8_t channel = TrackChannelByte(track);
    const int32_t kind = track.instrument.kind;
    if (kind == InstrumentKind::kSoundFont)
    {
        QueueSynthEvent(frameOffset, 0x80, channel, note, 0);
        return;
    }
    const bool pluginKind = kind == InstrumentKind::kVSTInstrument || kind == InstrumentKind::kVST3Instrument;
    HostedInstrumentSink* hosted = hub != nullptr ? hub->HostedInstruments() : nullptr;
    if (hosted != nullptr && pluginKind)
    {
        hosted->AppendBlockEvent(track.instrument.pluginInstance, frameOffset, 1, channel, note, 0);
        return;
    }
    // Where the window's events of these kinds go nowhere, neither does their note-off.
    if (kind == InstrumentKind::kVSTInstrument) return;
    RTSequencer* deviceSequencer = hub != nullptr ? hub->DeviceSequencer() : nullptr;
    if (hub != nullptr && hub->MIDIDevices() != nullptr && deviceSequencer != nullptr)
    {
        if (kind != InstrumentKind::kVST3Instrument)
            deviceSequencer->ScheduleCallbackAfterFrames(0, &MIDIDeviceSink::SendEventCallback,
                                                         hub->MIDIDevices(), 0x80, channel & 0x0F, note, 0,
                                                         track.midiOutputDevice);
        return;
    }
    if (out.events == nullptr) return;
    if (!out.Append(frameOffset, static_cast<uint8_t>(0x80 | (channel & 0x0F)), note, 0,
                    static_cast<uint8_t>(channel >> 4)))
        CountDropped();
}

int32_t RTSongRenderer::FirstTickFrom(const Song& song, int64_t position)
{
    int32_t tick = song.TimeToTicks(position);
    if (song.TicksToTime(tick) < position && tick < INT32_MAX) ++tick;
    return tick;
}

void RTSongRenderer::HandTrackNotesOver(Track& track, Track& heir, int64_t position, bool lookUp,
                                        const MIDIOutputBlock& out, int32_t frameOffset)
{
    // A note of the heir goes on when it was struck before the first tick the heir's windows send and ends
    // at or after it.
    lookUp = lookUp && track.song != nullptr && heir.song != nullptr;
    const int32_t tick = lookUp ? FirstTickFrom(*track.song, position) : 0;
    const int32_t heirTick = lookUp ? FirstTickFrom(*heir.song, position) : 0;
    // Sound fonts' and hosted instruments' notes are not counted: what the replaced track's own notes have
    // sounding there is what it holds.
    const int32_t kind = track.instrument.kind;
    const bool counted = kind != InstrumentKind::kSoundFont && kind != InstrumentKind::kVSTInstrument &&
                         !(kind == InstrumentKind::kVST3Instrument && Hub() != nullptr &&
                           Hub()->HostedInstruments() != nullptr);
    for (size_t note = 0; note < track.soundingNotes.size(); ++note)
    {
        const int pitch = static_cast<int>(note);
        uint8_t held = 0;
        if (counted)
        {
            std::atomic<uint8_t>& count = track.soundingNotes[note];
            if (count.load(std::memory_order_relaxed) == 0) continue;
            held = count.exchange(0, std::memory_order_relaxed);
            if (held == 0) continue;
        }
        else if (!lookUp || track.NoteStateAt(pitch, tick) != Track::NoteState::kSounding)
            continue;
        if (!lookUp || heir.NoteStateAt(pitch, heirTick) != Track::NoteState::kSilent)
        {
            for (uint8_t i = 0; i < held; ++i)
                heir.CountSoundingNote(static_cast<uint8_t>(note), true);
            continue;
        }
        SendTrackNoteOff(track, static_cast<uint8_t>(note), out, frameOffset);
    }
}

void RTSongRenderer::SwapInPendingSong(const MIDIOutputBlock& out, int32_t frameOffset, int64_t position)
{
    Song* old = nullptr;
    bool release = false;
    Song* song = TakePendingSong(old, release);
    if (song == nullptr) return;
    // The window playing was the old song's: the new one's is collected from the same position, so that its
    // events of the rest of that window play too (among them the note-offs of the notes it goes on with).
    fWindowStartTick = -1;
    fWindowStartPosition = -1;
    fWindowNew = false;
    fWindowEmpty = false;
    fAheadWanted = false;
    for (Track* track : song->tracks)
        track->Rewind();
    if (old == nullptr) return;
    // Both songs' notes are read only while no window thread can change them; a song that is busy has its
    // held notes go on, as they did before an edit could take them away.
    const bool lookUp = !release && old->trackLock.TryLock();
    const bool heirLocked = lookUp && song->trackLock.TryLock();
    for (Track* track : old->tracks)
    {
        if (track->type == Track::kTypeFolder) continue;
        Track* heir = release ? nullptr : SameTrackIn(*song, *track);
        if (heir == nullptr)
            ReleaseTrackNotes(*track, out, frameOffset, true);
        else
            HandTrackNotesOver(*track, *heir, position, heirLocked, out, frameOffset);
    }
    if (heirLocked) song->trackLock.Unlock();
    if (lookUp) old->trackLock.Unlock();
    DisposeSong(old);
}

void RTSongRenderer::LoopStep(Song& song, int64_t p, int32_t n, const MIDIOutputBlock& out,
                              int32_t frameOffset, bool pass)
{
    if (pass)
    {
        CountLoopPass();
        if (fLoopCallback) fLoopCallback(this);
    }
    for (Track* track : song.tracks)
        if (track->type != Track::kTypeFolder) ReleaseTrackNotes(*track, out, frameOffset, false);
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
    if (pass && song.renderWorker.load() != nullptr) song.RegenerateOnPass(Song::kPassLoopEnd);
    CallProgress(loopStart, true);
}

bool RTSongRenderer::TurnIntoNextRange(Song& song, int64_t p, int32_t n, const MIDIOutputBlock& out,
                                       int32_t frameOffset)
{
    const int64_t next = fNextRange.exchange(-1, std::memory_order_acq_rel);
    if (next < 0) return false;
    const auto startTick = static_cast<int32_t>(next >> 32);
    const auto endTick = static_cast<int32_t>(static_cast<uint32_t>(next));
    fLoopStartTick.store(startTick);
    fLoopStartPosition.store(PositionOf(song, startTick));
    fEndTick.store(endTick);
    fEndPosition.store(SongEndPosition(song, endTick));
    // As a loop's turn: the notes of the range that ended are released, the next starts at this frame.
    LoopStep(song, p, n, out, frameOffset, false);
    StopCallback stop = fStop.load();
    if (stop != nullptr && fCallbacksEnabled.load()) stop(fUserData.load());
    return true;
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
        const uint8_t channel = TrackChannelByte(*track);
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
                MonitorNote(status, e.data1, e.data2, track->id, e.extra);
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
    SwapInPendingSong(out, frameOffset,
                      fBasePosition.load() - fRestartPosition.load() + std::max<int64_t>(position, 0));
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
        MonitorAllNotesOff(0);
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
        const int64_t lastEnd = lastStart + fLastBlockLength.load();
        if (!hostSynced && IsPlaying() && p > lastEnd + 16)
        {
            // The hub's clock moved on past blocks that never came (the render thread was held up and the
            // device took its next block at the device's position): the song keeps time with the clock, and
            // what fell in the gap goes out late at this block's first frame. A restart here would play the
            // song again from its start, late by the gap.
            if (fOwedPosition < 0) fOwedPosition = fBasePosition.load() - fRestartPosition.load() + lastEnd;
        }
        else
            fJump.store(p > lastEnd + 16 || p < lastStart);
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
    // a queued song), so that every pass lasts exactly its length whatever the block size.
    for (int32_t turns = 0; !hostSynced && turns < kMaxTurnsPerBlock; ++turns)
    {
        const int64_t endPosition = fEndPosition.load();
        if (current >= endPosition)
        {
            if (!TurnAtEnd(song, p, n, out, frameOffset, restart, released, internalClock, current)) return;
            fCurrentPosition.store(current);
            continue;
        }
        const bool follows = (internalClock && IsLoopActive()) ||
                             fNextSong.load(std::memory_order_acquire) != nullptr || HasNextRange() ||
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
}

bool RTSongRenderer::TurnAtEnd(Song*& song, int64_t p, int32_t n, const MIDIOutputBlock& out,
                               int32_t frameOffset, bool restart, bool& released, bool internalClock,
                               int64_t& current)
{
    // A loop that has made the passes it is allowed ends there, as a song without one does.
    if (internalClock && IsLoopActive())
    {
        SwapInPendingSong(out, frameOffset, current);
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
    if (TurnIntoNextRange(*song, p, n, out, frameOffset))
    {
        current = fBasePosition.load();
        return true;
    }
    HubAllNotesOff(p, out, frameOffset);
    released = true;
    Finish(true);
    if (fAllNotesOffPending.exchange(false))
    {
        HubAllNotesOff(p, out, frameOffset);
        MonitorAllNotesOff(0);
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
    // A pending song waits for the next block's MIDI, where what the old song holds is released: until then
    // the old song's audio tracks play on.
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
}
