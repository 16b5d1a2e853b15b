#include "plugin/HostTransportFollower.h"

#include "model/song/TimeSignature.h"
#include "platform/vst/PlugHostIdentifier.h"
#include "plugin/FollowerSong.h"
#include "plugin/HostTimeRecord.h"
#include "plugin/HostTransportState.h"

#include <algorithm>
#include <cmath>

double HostTransportFollower::SnapPPQ(double ppq)
{
    const double shifted = ppq + 0.00005;
    const double whole = std::floor(shifted);
    return shifted - whole < 0.0001 ? whole : ppq;
}

int64_t HostTransportFollower::SongPositionAt(FollowerSong& song, double ppq, int64_t c)
{
    const int64_t position = song.PPQToSamples(ppq);
    // The tolerance in the song's samples: where its tempo map is not the host's, the two positions are far
    // apart and the PPQ position stands.
    const int64_t ticks = song.PPQToSamples(ppq + kHostTickQuarters) - position;
    return position > c && position - c <= ticks ? c : position;
}

void HostTransportFollower::Reset()
{
    fAnchor = -1;
    fSongAtAnchor = 0;
    fBase = 0;
    fLastHostPosition = 0;
    fLastPPQ = 0;
    fSongPosition = 0;
    fLoopPasses = 0;
    fFollowedTempo = 0;
    fRemapPending = false;
    fRemapGeneration = 0;
}

void HostTransportFollower::Render(FollowerSong& song, bool playing, int64_t position, int32_t offset,
                                   int32_t frames, const Block& block)
{
    if (frames <= 0) return;
    if (fKind == Kind::Audio)
    {
        // The near-zero snap may lengthen the block by a few frames; the host's buffers end where they end.
        const int32_t room = block.hostFrames - offset;
        const int32_t written = std::min(frames, room);
        if (written <= 0 || block.out0 == nullptr) return;
        song.RenderAudio(playing, position, written, block.out0 + offset,
                         block.out1 != nullptr ? block.out1 + offset : nullptr);
        return;
    }
    const MIDIOutputBlock out{block.events, block.outCount, block.capacity};
    song.RenderWindow(playing, position, offset, frames, out);
}

void HostTransportFollower::Run(FollowerSong& song, HostTransportState& state, host_time_record& record,
                                const Block& block)
{
    if (!song.CanFollow()) return;
    using namespace host_time_flag;
    const bool midi = fKind == Kind::Midi;
    int32_t frames = block.hostFrames;
    // Rounded down, not toward zero: in a pre-roll a block at -512 ends at -1 and must not reach sample 0. A
    // position past what an int64 holds is no position a host plays at.
    const double shifted = std::floor(record.samplePosition + 0.4);
    int64_t c = std::isfinite(shifted) && std::fabs(shifted) < 9.0e18 ? static_cast<int64_t>(shifted) : 0;

    // 1. Hosts start a few samples late; those count as the start.
    const bool snap = midi ? c > 0 && (c < 5 || (c < fLastHostPosition && c < frames)) : c >= 1 && c <= 4;
    if (snap)
    {
        record.ppqPosition = 0;
        frames += static_cast<int32_t>(c);
        c = 0;
    }

    // 2. Tempo fallback.
    if (!(state.tempo.load() > 0))
    {
        double tempo = record.tempo;
        if (!(tempo > 0) || tempo > 400) tempo = 120;
        state.tempo.store(tempo);
        song.TempoChanged(tempo);
    }

    // 3. Signature.
    if (record.numerator != state.hostNumerator || record.denominator != state.hostDenominator)
    {
        state.hostNumerator = record.numerator;
        state.hostDenominator = record.denominator;
        state.numerator = record.numerator >= 1 && record.numerator <= 24 ? record.numerator : 4;
        state.denominator = record.denominator;
        // Compositions that name no signature of their own take the host's (the model reads it lock-free).
        external_time::SetSignature(state.numerator, state.denominator);
        song.SignatureChanged(state.numerator);
    }

    // 4. Host MIDI to live input; system messages are the host's.
    if (midi && block.events != nullptr)
        for (int32_t i = 0; i < block.incoming; ++i)
        {
            const MIDIOutputEvent& event = block.events[i];
            if (event.status >= 0xF0 || event.status == 0) continue;
            song.LiveInput(static_cast<uint32_t>(event.status) | static_cast<uint32_t>(event.data1) << 8 |
                               static_cast<uint32_t>(event.data2) << 16,
                           event.deltaFrames);
        }
    if (block.outCount != nullptr) *block.outCount = 0;

    const bool playing = (record.flags & kPlaying) != 0;
    const bool relative = state.relativeSync.load() != 0;
    int32_t writeOffset = 0;
    int64_t position = 0;

    // 5a. The host stopped: every held note is released, nothing else this block. The next block that plays
    // is a start, as after any stopped block: a host may start again at once, with no stopped block between.
    if (midi && (record.flags & (kRunningChanged | kPlaying)) == kRunningChanged)
    {
        fLastPPQ = record.ppqPosition;
        fLastHostPosition = c;
        fSongAtAnchor = 0;
        fAnchor = -1;
        const MIDIOutputBlock out{block.events, block.outCount, block.capacity};
        song.AllNotesOff(state.songPosition.load(), 0, out);
        return;
    }

    auto startTime = [&] { return song.TicksToTime(song.CursorTick()); };
    auto recompute = [&]
    {
        if (relative)
            position = fBase + c;
        else
        {
            record.ppqPosition = SnapPPQ(record.ppqPosition);
            position = SongPositionAt(song, record.ppqPosition, c);
        }
        fSongAtAnchor = position;
        fAnchor = c;
    };

    if (!playing)
    {
        // 5b.
        fSongAtAnchor = 0;
        fAnchor = -1;
        position = 0;
    }
    else if (fAnchor == -1)
    {
        // 5c. Playback starts.
        fLoopPasses = 0;
        fFollowedTempo = state.tempo.load();
        fRemapPending = false;
        if (c < 0)
        {
            // A pre-roll: nothing until the block that reaches 0.
            if (c + frames < 1)
            {
                fLastPPQ = record.ppqPosition;
                fLastHostPosition = c;
                return;
            }
            writeOffset = static_cast<int32_t>(-c);
            frames += static_cast<int32_t>(c);
            const int64_t start = relative ? startTime() : 0;
            fSongAtAnchor = start;
            fBase = start;
            fAnchor = 0;
            // Host 0 is song start: the part of the block from host 0 on plays from there.
            position = start;
        }
        else
        {
            int64_t start = 0;
            if (relative)
            {
                start = startTime();
                fBase = start - c;
            }
            else
            {
                record.ppqPosition = SnapPPQ(record.ppqPosition);
                start = SongPositionAt(song, record.ppqPosition, c);
                fBase = 0;
            }
            fSongAtAnchor = start;
            fAnchor = c;
            position = start;
        }
    }
    else if (c < fLastHostPosition)
    {
        // 5d. The host jumped back.
        fAnchor = c;
        if (relative && midi)
        {
            fBase = fSongPosition - c;
            position = fSongAtAnchor;
        }
        else if (relative)
        {
            position = fBase + c;
            fSongAtAnchor = position;
        }
        else
        {
            record.ppqPosition = SnapPPQ(record.ppqPosition);
            position = SongPositionAt(song, record.ppqPosition, c);
            fSongAtAnchor = position;
        }
    }
    else
    {
        // 5e. Moving forward.
        // The process block has stored the host's new tempo before the followers run: each follower keeps the
        // tempo it last followed. A tempo that is not above 0 is no tempo to follow: the fallback above has
        // put 120 in its place, and taking it here would undo that at every block.
        const bool followTempo = state.followHostTempo.load() != 0;
        if (followTempo && record.tempo > 0 && std::fabs(record.tempo - fFollowedTempo) > 0.001)
        {
            fFollowedTempo = record.tempo;
            // The song hears of it once: from the process block, or else from the first follower.
            if (std::fabs(record.tempo - state.tempo.load()) > 0.001)
            {
                state.tempo.store(record.tempo);
                song.TempoChanged(record.tempo);
            }
            song.Resync();
            recompute();
            // The song's tempo map follows on the editor's thread; once it is in place the song position is
            // taken from the host's musical position again.
            fRemapPending = true;
            fRemapGeneration = song.TempoMapGeneration();
        }
        else if (fRemapPending && song.TempoMapGeneration() != fRemapGeneration)
        {
            fRemapPending = false;
            song.Resync();
            recompute();
        }
        else
        {
            position = fSongAtAnchor + c - fAnchor;
            int64_t loopStart = 0;
            int64_t loopEnd = 0;
            int32_t loopLimit = 0;
            if (song.LoopRange(&loopStart, &loopEnd, &loopLimit) && loopEnd > loopStart &&
                position >= loopEnd && fLoopPasses < loopLimit)
            {
                position = loopStart + (position - loopStart) % (loopEnd - loopStart);
                // The pass starts here: the next blocks run on from the loop start, and the next time the
                // loop end is reached is a pass of its own, counted against the limit.
                fSongAtAnchor = position;
                fAnchor = c;
                ++fLoopPasses;
                if (midi) song.LoopPassed(fLoopPasses);
            }

            const bool hostLoop = (record.flags & kCycleActive) != 0 && record.cycleEnd > record.cycleStart &&
                                  record.hostIdentifier != plug_host::kCubase &&
                                  record.hostIdentifier != plug_host::kNuendo;
            const double cycleStart = std::max(record.cycleStart, 0.0);
            const int64_t cycleEnd = hostLoop ? song.PPQToSamples(record.cycleEnd) : 0;
            if (midi) song.HostLoop(hostLoop ? cycleStart : 0, hostLoop ? record.cycleEnd : 0);
            if (hostLoop && record.ppqPosition >= record.cycleEnd)
            {
                const int64_t restart = song.PPQToSamples(cycleStart);
                // From this host position on the song plays from the cycle start.
                fSongAtAnchor = restart;
                fAnchor = c;
                record.ppqPosition = cycleStart;
                fLastPPQ = cycleStart;
                position = restart;
            }
            else if (hostLoop && position < cycleEnd && cycleEnd < position + frames)
            {
                // The cycle ends inside this block: its first part plays up to the end, the rest from the
                // start.
                const auto first = static_cast<int32_t>(cycleEnd - position);
                Render(song, playing, position, 0, first, block);
                const int64_t restart = song.PPQToSamples(cycleStart);
                record.ppqPosition = cycleStart;
                fAnchor = c + frames;
                frames -= first;
                writeOffset = first;
                position = restart;
                fSongAtAnchor = restart + frames;
            }
            else if (!(record.ppqPosition >= fLastPPQ && record.ppqPosition <= fLastPPQ + 1.0))
            {
                // The host's musical position jumped.
                recompute();
            }
        }
    }

    // 6.
    fLastPPQ = record.ppqPosition;
    fLastHostPosition = c;
    fSongPosition = position;
    if (midi) state.songPosition.store(position);
    Render(song, playing, position, writeOffset, frames, block);
}
