#include "model/song/Song.h"

#include "model/curves/MIDICCCurveList.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

// The count-in moves everything at the start of the song: every track and the global envelope get the
// time inserted or removed at tick 0, as the song's time edits do it anywhere.
namespace
{
constexpr const char* kCountInName = "Count In";

void ShiftContentAtStart(Song& song, int32_t delta)
{
    if (delta == 0) return;
    for (Track* track : song.tracks)
    {
        if (delta > 0)
            track->InsertTime(0, delta);
        else
            track->RemoveTime(0, -delta);
    }
    if (song.globalEnvelope.parameters.empty()) return;
    MIDICCCurve& curve = song.globalEnvelope.parameters[0].curve;
    if (delta > 0)
        curve.InsertTime(0, delta);
    else
        curve.DeleteRange(0, -delta);
}
} // namespace

void Song::SetCountIn(int32_t ticks, bool restructure)
{
    if (ticks == countIn) return;
    PAutoLock lock(trackLock);
    if (!lock) return;

    SongFragment* part = rootFragment->ChildAt(0);
    SongFragment* line = part != nullptr ? part->ChildAt(0) : nullptr;
    SongFragment* first = line != nullptr ? line->ChildAt(0) : nullptr;
    const bool hasCountInSlot = first != nullptr && first->name == kCountInName;

    if (restructure && ticks != 0)
    {
        if (first != nullptr && !hasCountInSlot)
        {
            auto* slot = new SongFragment();
            slot->name = kCountInName;
            slot->level = 3;
            slot->length = ticks;
            slot->chord = first->chord;
            line->InsertChildBefore(slot, first);
        }
        else if (hasCountInSlot)
            first->length = ticks;
        ShiftContentAtStart(*this, ticks - countIn);
    }
    else if (restructure && countIn > 0)
    {
        // Taking the count-in away removes its time from the whole song, structure and content.
        RemoveTime(0, countIn);
    }
    positionsStale = 1;
    currentFragment = nullptr;

    UpdateFragmentPositions();
    UpdateTempoMap();
    countIn = ticks;
}
