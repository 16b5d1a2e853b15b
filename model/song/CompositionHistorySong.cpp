#include "model/song/CompositionHistory.h"

#include "model/song/Song.h"

// The operations that flatten songs into states and read states back into songs.

void CompositionHistory::AddSong(const char* label, Song& song)
{
    // States carry no view settings.
    song.viewState.MakeEmpty();
    PBuffer flat;
    if (song.FlattenBinary(&flat) != 0) return;
    uint8_t* bytes = flat.MutableData();
    for (int32_t i = 0; i < flat.Length(); ++i)
        bytes[i] ^= Song::kBodyMask;
    AddState(label, flat.Data(), flat.Length());
}

int32_t CompositionHistory::Step(int32_t target, Song& song)
{
    if (target < 0) return -1;
    const PBuffer& data = GetStateData(target);
    if (data.Length() <= 0) return -1;
    fEntries[0].id = target;
    PBuffer view = data.ReadingView();
    return song.Unflatten(&view);
}

int32_t CompositionHistory::Undo(Song& song)
{
    return Step(GetPreviousId(-1), song);
}

int32_t CompositionHistory::Redo(Song& song)
{
    return Step(GetNextId(), song);
}
