#include "model/phrase/PhraseNoteListTransforms.h"

#include "framework/TList.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PitchResolution.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
using Event = PhraseNoteEvent;

constexpr uint32_t kKeptByReexpression = Event::kFrozen | Event::kSelected;
constexpr int32_t kDefaultChordLength = 512;

bool PitchFrozen(const Event& e)
{
    return (e.flags & Event::kFrozen) != 0;
}
bool PitchSelected(const Event& e)
{
    return (e.flags & Event::kSelected) != 0;
}
bool PitchApplies(const Event& e, bool selectedOnly)
{
    return !PitchFrozen(e) && (!selectedOnly || PitchSelected(e));
}

template <typename T> T Wrap(int32_t value)
{
    return static_cast<T>(value); // the note fields are bytes that wrap, as their arithmetic always has
}

// The absolute note an event becomes at pitch p; colour, labels and the single curve stay.
void BecomeAbsolute(Event& e, int16_t p, uint32_t extraFlags)
{
    const Event fresh;
    e.start_offset = 0;
    e.expr = 1.0f;
    e.flags = Event::kAbsolute | Event::kFixedPitch | extraFlags;
    e.note_index = Wrap<int8_t>(p);
    e.note_rendered = p;
    e.note_fixed = p;
    e.steps = 0;
    e.semi = 0;
    e.oct = 0;
    e.level = Event::kStrongAccent;
    e.note_class = 0;
    e.articulation = fresh.articulation;
    e.articulation_hash = fresh.articulation_hash;
    e.articulation2 = fresh.articulation2;
    e.articulation2_hash = fresh.articulation2_hash;
    e.controller_set = fresh.controller_set;
    e.articulation_set = fresh.articulation_set;
    e.curves.reset();
}

int16_t ResolvePlain(Event& e, BasicChord* chord, Scale* scale)
{
    return e.CalculatePitch(chord, scale, false, false, 0, 0, true);
}

// The chord sounding at tick: chords follow each other from 0; before the first the first, past the last the
// last.
BasicChord* ChordAt(TList<BasicChord*>& chords, int32_t tick)
{
    const int count = chords.CountItems();
    if (tick < 0) return chords.ItemAt(0);
    int64_t position = 0;
    for (int i = 0; i < count; ++i)
    {
        BasicChord* chord = chords.ItemAt(i);
        position += chord->length != 0 ? chord->length : kDefaultChordLength;
        if (tick < position) return chord;
    }
    return chords.ItemAt(count - 1);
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

void SetScaleDegrees(PhraseNoteList& list, const Scale* scale)
{
    for (Event& e : list.events)
    {
        const int32_t pitch = e.note_index;
        const uint32_t kept = e.flags & kKeptByReexpression;
        e.steps = 0;
        if (scale)
        {
            int8_t semi = 0;
            int8_t octave = 0;
            e.note_index = Wrap<int8_t>(scale->FindNearestDegree(pitch, &semi, &octave));
            e.semi = semi;
            e.oct = octave;
            e.flags = kept | Event::kScaleDegreeSemi;
        }
        else
        {
            e.semi = 0;
            e.oct = 0;
            e.flags = kept | Event::kAbsolute;
        }
    }
}

void MakeAbsoluteFromRendered(PhraseNoteList& list)
{
    list.RemoveUnrenderedEvents();
    for (Event& e : list.events)
        BecomeAbsolute(e, e.note_rendered, 0);
}

void MakeAbsolute(PhraseNoteList& list, Scale* scale, TList<BasicChord*>* chords)
{
    BasicChord placeholder("tmp");
    for (Event& e : list.events)
    {
        BasicChord* chord = chords && chords->CountItems() > 0 ? ChordAt(*chords, e.start) : &placeholder;
        const int16_t pitch = ResolvePlain(e, chord, scale);
        BecomeAbsolute(e, pitch, e.flags & kKeptByReexpression);
    }
}

void ReencodeSelected(PhraseNoteList& list, BasicChord* chord, Scale* scale)
{
    for (Event& e : list.events)
    {
        if (!PitchSelected(e) || e.IsDeleted()) continue;
        int kind = pitch_encoding::kScaleRelative;
        int pitch = 0;
        if ((e.flags & Event::kAbsolute) != 0)
        {
            kind = pitch_encoding::kAbsolute;
            pitch = e.note_index;
        }
        else
        {
            if ((e.flags & Event::kBass) != 0)
                kind = pitch_encoding::kBassRelative;
            else if ((e.flags & Event::kChordTone) != 0)
                kind = pitch_encoding::kChordRelativeAlt;
            pitch = ResolvePlain(e, chord, scale);
        }
        Event::EncodePitch(kind, pitch, scale, chord, &e.flags, &e.note_index, &e.steps, &e.semi, &e.oct);
        e.flags |= Event::kSelected;
    }
}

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

void AddSteps(PhraseNoteList& list, bool selectedOnly, int32_t n)
{
    for (Event& e : list.events)
        if (PitchApplies(e, selectedOnly)) e.steps = Wrap<int8_t>(e.steps + n);
}

void AddSemitones(PhraseNoteList& list, bool selectedOnly, int32_t n)
{
    for (Event& e : list.events)
        if (PitchApplies(e, selectedOnly)) e.semi = Wrap<int8_t>(e.semi + n);
}

void ShiftScaleSteps(PhraseNoteList& list, bool selectedOnly, int32_t n)
{
    for (Event& e : list.events)
    {
        if (!PitchApplies(e, selectedOnly)) continue;
        if (e.semi != 0)
        {
            // A raised note already lies half way up: shifting down lands on the step below it.
            e.semi = 0;
            e.note_index = Wrap<int8_t>(e.note_index + (n >= 1 ? n : n + 1));
        }
        else
        {
            e.note_index = Wrap<int8_t>(e.note_index + n);
        }
    }
}

void RandomTranspose(PhraseNoteList& list, bool selectedOnly, int16_t count, int16_t chromatic,
                     uint16_t upMask, uint16_t downMask)
{
    if (upMask == 0 && downMask == 0) return;
    const int range = chromatic != 0 ? 12 : 7;
    std::vector<int32_t> shifts;
    for (int k = 1; k <= range; ++k)
        if ((upMask & (1u << (k - 1))) != 0) shifts.push_back(k);
    for (int k = 0; k < range; ++k)
        if ((downMask & (1u << k)) != 0) shifts.push_back(-(k + 1));

    std::vector<int> candidates;
    for (int i = 0; i < list.CountEvents(); ++i)
        if (!list.EventAt(i).IsDeleted() && PitchApplies(list.EventAt(i), selectedOnly))
            candidates.push_back(i);
    if (count > 0)
        while (candidates.size() > static_cast<size_t>(count))
            candidates.erase(candidates.begin() +
                             RandomIndex(static_cast<int32_t>(candidates.size()), nullptr));
    if (shifts.empty()) return;
    for (const int index : candidates)
    {
        const int32_t s =
            shifts[static_cast<size_t>(RandomIndex(static_cast<int32_t>(shifts.size()), nullptr))];
        Event& e = list.EventAt(index);
        if (chromatic != 0) e.note_rendered = static_cast<int16_t>(e.note_rendered + s);
        e.note_index = Wrap<int8_t>(e.note_index + s);
    }
}

void InvertPitches(PhraseNoteList& list, bool selectedOnly)
{
    if (selectedOnly)
    {
        int selected = 0;
        for (const Event& e : list.events)
            if (!e.IsDeleted() && PitchSelected(e)) ++selected;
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
