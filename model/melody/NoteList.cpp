#include "model/melody/NoteList.h"

#include "framework/PRandom.h"

#include <algorithm>

void NoteList::Sort()
{
    std::sort(notes.begin(), notes.end(),
              [](const BasicNote& a, const BasicNote& b) { return a.start < b.start; });
}

void NoteList::PurgeRemoved()
{
    BasicNote* kept = std::remove_if(notes.begin(), notes.end(),
                                     [](const BasicNote& n) { return n.length < 0 || n.IsRest(); });
    notes.SetCount(static_cast<int>(kept - notes.begin()));
}

void NoteList::RandomizeVelocities(float center, float range, RandomState* rnd)
{
    RandomState state = rnd ? *rnd : GetGlobalRandomState();
    const float low = center - range / 2.0f;
    for (BasicNote& note : notes)
    {
        const float v = low + RandomDouble(&state) * range;
        // NaN from a NaN argument lands on 0 like any value below the range.
        note.velocity = v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
    }
}
