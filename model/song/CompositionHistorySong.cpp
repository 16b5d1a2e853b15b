#include "model/song/CompositionHistory.h"

#include "model/song/Song.h"

// The operations that flatten songs into states and read states back into songs.

void CompositionHistory::AddSong(const char* label, Song& song)
{
    if (!IsRecording()) return;
    // States carry no view settings.
    song.viewState.MakeEmpty();
    PBuffer flat;
    if (song.FlattenBinary(&flat) != 0) return;
    uint8_t* bytes = flat.MutableData();
    for (int32_t i = 0; i < flat.Length(); ++i)
        bytes[i] ^= Song::kBodyMask;
    // The hosted instances follow the masked body as a composition file has them, so that an undo finds
    // the instances the state played on (and their states, when the state kept them).
    song.AppendHostedInstances(&flat, false);
    // The body was written into a block sized from an estimate; the state keeps only what it holds, and
    // the store takes the block instead of a copy (a long song's state is megabytes).
    flat.ShrinkToFit();
    AddState(label, std::move(flat));
}

int32_t CompositionHistory::Step(int32_t target, Song& song)
{
    if (target < 0) return -1;
    const PBuffer& data = GetStateData(target);
    if (data.Length() <= 0)
    {
        song.fileError = PString::Format("The data of history state %d is missing", target);
        return -1;
    }
    // The reader takes zeros for what is missing, so a state file cut short (a crash while it was written, a
    // full disk) would read as a different song. A state is whole only when the body ends where the data
    // does; anything else fails, and the current state stays the one the editor still shows.
    PBuffer view = data.ReadingView();
    if (song.Unflatten(&view) != 0) return -1;
    if (view.RanShort())
    {
        song.fileError =
            PString::Format("History state %d is damaged: its data end before the song does", target);
        return -1;
    }
    if (song.ReadHostedInstances(&view) != 0)
    {
        song.fileError = PString::Format("History state %d is damaged: %s", target, song.fileError.String());
        return -1;
    }
    if (!view.AtEnd())
    {
        song.fileError = PString::Format("History state %d is damaged: %d bytes follow the song", target,
                                         view.Remaining());
        return -1;
    }
    fEntries[0].id = target;
    return 0;
}

int32_t CompositionHistory::Undo(Song& song)
{
    return Step(GetPreviousId(-1), song);
}

int32_t CompositionHistory::Redo(Song& song)
{
    return Step(GetNextId(), song);
}
