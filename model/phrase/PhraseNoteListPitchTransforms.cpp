#include "model/phrase/PhraseNoteListTransforms.h"

#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <limits>

namespace
{
using Event = PhraseNoteEvent;

bool FrozenForPitch(const Event& e)
{
    return (e.flags & Event::kFrozen) != 0;
}
bool SelectedForPitch(const Event& e)
{
    return (e.flags & Event::kSelected) != 0;
}
bool PitchApplies(const Event& e, bool selectedOnly)
{
    return !FrozenForPitch(e) && (!selectedOnly || SelectedForPitch(e));
}

template <typename T> T Wrap(int32_t value)
{
    return static_cast<T>(value); // the note fields are bytes that wrap, as their arithmetic always has
}

struct Range
{
    int32_t min = std::numeric_limits<int32_t>::max();
    int32_t max = std::numeric_limits<int32_t>::min();
    void Add(int32_t v)
    {
        min = std::min(min, v);
        max = std::max(max, v);
    }
    int32_t Mirror(int32_t v) const { return min + max - v; }
};
} // namespace

void TransposeSemitones(PhraseNoteList& list, int32_t n)
{
    for (Event& e : list.events)
    {
        if (e.IsDeleted()) continue;
        if ((e.flags & Event::kAbsolute) == 0)
        {
            if (n % 12 != 0)
                e.semi = Wrap<int8_t>(e.semi + n);
            else
                e.oct = Wrap<int8_t>(e.oct + n / 12);
        }
        else if ((e.flags & Event::kLocked) == 0)
        {
            e.note_index = Wrap<int8_t>(e.note_index + n);
        }
    }
}

void InvertPitches(PhraseNoteList& list, bool selectedOnly)
{
    if (selectedOnly)
    {
        int selected = 0;
        for (const Event& e : list.events)
            if (!e.IsDeleted() && SelectedForPitch(e)) ++selected;
        if (selected < 2) return;
    }
    Range absolute;
    Range chord;
    Range degree;
    Range octave;
    for (const Event& e : list.events)
    {
        if (e.IsDeleted() || !PitchApplies(e, selectedOnly)) continue;
        if ((e.flags & Event::kAbsolute) != 0) absolute.Add(e.note_index);
        if ((e.flags & Event::kChordTone) != 0 && (e.flags & Event::kFromTop) == 0) chord.Add(e.note_index);
        if ((e.flags & Event::kScaleDegree) != 0) degree.Add(e.note_index);
        octave.Add(e.oct);
    }
    for (Event& e : list.events)
    {
        if (e.IsDeleted() || !PitchApplies(e, selectedOnly)) continue;
        if ((e.flags & Event::kAbsolute) != 0)
        {
            e.note_index = Wrap<int8_t>(absolute.Mirror(e.note_index));
            e.steps = Wrap<int8_t>(-e.steps);
            e.semi = Wrap<int8_t>(-e.semi);
        }
        if ((e.flags & Event::kChordTone) != 0)
        {
            e.steps = Wrap<int8_t>(-e.steps);
            e.semi = Wrap<int8_t>(-e.semi);
            e.oct = Wrap<int8_t>(octave.Mirror(e.oct));
            if ((e.flags & Event::kFromTop) != 0)
                e.note_index = Wrap<int8_t>(-e.note_index - 1);
            else
                e.note_index = Wrap<int8_t>(chord.Mirror(e.note_index));
        }
        if ((e.flags & Event::kScaleDegree) != 0)
        {
            e.note_index = Wrap<int8_t>(degree.Mirror(e.note_index));
            e.steps = Wrap<int8_t>(-e.steps);
            e.semi = Wrap<int8_t>(-e.semi);
            e.oct = Wrap<int8_t>(octave.Mirror(e.oct));
        }
    }
}
