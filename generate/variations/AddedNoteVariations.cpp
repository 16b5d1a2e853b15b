#include "generate/variations/AddedNoteVariations.h"

#include "generate/variations/NoteVariationSupport.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

// Named rather than anonymous: the library builds in unity chunks, where helpers of equal names would meet.
namespace added_note_variations_detail
{
using note_variation::kMaxEvents;
using note_variation::SaturatedTicks;
using note_variation::Truncated;

struct Voices
{
    int polyphony = 2;
    bool mute = false;
};

Voices ReadVoices(const PhraseController& self, int32_t tick)
{
    // More voices than the slider offers would only multiply the notes.
    return {
        std::clamp(Truncated(self.ReadParameter(added_note_param::kPolyphony, tick)), 1, kMaxAddedPolyphony),
        Truncated(self.ReadParameter(added_note_param::kMuteOriginal, tick)) != 0};
}

// Voices 3 and up lie (v - 1) / 2 octaves down and copy the higher of the two notes first.
int OctavesDown(int voice)
{
    return (voice - 1) / 2;
}

bool CopiesAdded(int voice, bool addedAbove)
{
    return (voice % 2 == 1) == addedAbove;
}

int16_t PitchPlus(int16_t pitch, int delta)
{
    return static_cast<int16_t>(std::clamp(pitch + delta, -32768, 32767));
}

// Full with removed notes not counted: muted sources are only marked as they are read and purged at the end,
// since taking each out at once would move every later note, a pass per note.
bool Full(const PhraseNoteList& notes, int removed)
{
    return notes.CountEvents() - removed >= kMaxEvents;
}

void MarkRemoved(PhraseNoteList& notes, int index, int& removed)
{
    notes.EventAt(index).flags = PhraseNoteEvent::kDeletedSlot;
    ++removed;
}

// ---- Add Interval

void AddIntervalTo(const PhraseController& self, PhraseInstance& instance, RenderContext& context)
{
    const int32_t position = instance.GetPosition();
    const int interval =
        std::clamp(Truncated(self.ReadParameter(added_note_param::kInterval, position)), 0, 13);
    const Voices voices = ReadVoices(self, position);
    int steps = interval < 7 ? interval + 1 : 6 - interval;
    if (steps == 7 || steps == -7)
    {
        // An octave is the scale's own note count, whatever the scale.
        const Scale* scale = context.GetScaleAt(position);
        const int count = scale != nullptr ? static_cast<int>(scale->intervals.Count()) : 7;
        steps = steps > 0 ? count : -count;
    }
    const bool above = steps > 0;
    PhraseNoteList& notes = instance.rendered_notes;
    const int sources = notes.CountEvents();
    int removed = 0;
    for (int j = 0; j < sources; ++j)
    {
        if (notes.EventAt(j).IsDeleted()) continue;
        const auto added = [&](PhraseNoteEvent& copy)
        {
            copy.steps = static_cast<int8_t>(copy.steps + steps);
            copy.note_rendered = PitchPlus(copy.note_rendered, steps);
        };
        if (!Full(notes, removed))
        {
            PhraseNoteEvent copy(notes.EventAt(j));
            added(copy);
            notes.AddEvent(copy);
        }
        for (int v = 3; v <= voices.polyphony && !Full(notes, removed); ++v)
        {
            const int k = OctavesDown(v);
            PhraseNoteEvent copy(notes.EventAt(j));
            copy.oct = static_cast<int8_t>(-k);
            if (CopiesAdded(v, above)) added(copy);
            copy.note_rendered = PitchPlus(copy.note_rendered, -12 * k);
            notes.AddEvent(copy);
        }
        if (voices.mute) MarkRemoved(notes, j, removed);
    }
    notes.PurgeDeletedEvents();
    notes.SortEvents();
}

// ---- Add Chord Notes

struct ChordTone
{
    int pitch = -1;
    int index = -1;
    int octave = 0;
    uint32_t flags = 0;
};

// The count-th chord tone strictly above (or below) pitch within 0 … 127; pitch -1 when there is none.
ChordTone FindChordTone(const BasicChord& chord, const Scale& scale, int pitch, int count, bool upward)
{
    ChordTone tone;
    int found = 0;
    for (int q = upward ? pitch + 1 : pitch - 1; q >= 0 && q <= 127; q += upward ? 1 : -1)
    {
        int8_t offset = 0;
        int8_t octave = 0;
        const int index = chord.FindNearestChordTone(q, &offset, &octave);
        if (index < 0) return tone; // a chord without voiced notes has no tone to add
        if (offset != 0) continue;
        if (++found < count) continue;
        tone.pitch = q;
        tone.index = index;
        tone.octave = octave;
        tone.flags =
            scale.ContainsNote(q) ? PhraseNoteEvent::kChordToneSteps : PhraseNoteEvent::kChordToneSemi;
        return tone;
    }
    return tone;
}

// Of notes sharing start and rendered pitch the first stays, with the shortest of their lengths.
void MergeUnisonNotes(PhraseNoteList& notes)
{
    // Within each run of notes of one start, the first note of a pitch takes in the later ones of that pitch.
    const int count = notes.CountEvents();
    std::unordered_map<int, int> keptOfPitch;
    for (int runStart = 0; runStart < count;)
    {
        const int32_t start = notes.EventAt(runStart).start;
        int runEnd = runStart;
        keptOfPitch.clear();
        for (; runEnd < count && notes.EventAt(runEnd).start == start; ++runEnd)
        {
            PhraseNoteEvent& note = notes.EventAt(runEnd);
            if (note.IsDeleted()) continue;
            const auto [at, fresh] = keptOfPitch.try_emplace(note.note_rendered, runEnd);
            if (fresh) continue;
            PhraseNoteEvent& kept = notes.EventAt(at->second);
            kept.length = std::min(kept.length, note.length);
            note.flags = PhraseNoteEvent::kDeletedSlot;
        }
        runStart = runEnd;
    }
    notes.PurgeDeletedEvents();
}

void AddChordNotesTo(const PhraseController& self, PhraseInstance& instance, RenderContext& context)
{
    const int32_t position = instance.GetPosition();
    const int choice = std::clamp(Truncated(self.ReadParameter(added_note_param::kInterval, position)), 0, 5);
    const Voices voices = ReadVoices(self, position);
    const bool upward = choice < 3;
    const int count = upward ? choice + 1 : choice - 2;
    const Scale* scale = context.GetScaleAt(position);
    if (scale == nullptr) return;

    PhraseNoteList& notes = instance.rendered_notes;
    notes.RemoveUnrenderedEvents();
    const int sources = notes.CountEvents();
    // Room for every voice up front: grown note by note, the list would move all its notes at each doubling.
    notes.events.SetCapacity(static_cast<int>(
        std::min<int64_t>(int64_t{sources} * voices.polyphony, int64_t{kMaxEvents} + sources)));
    int removed = 0;
    const BasicChord* current = nullptr;
    BasicChord chord;
    for (int i = 0; i < sources; ++i)
    {
        if (notes.EventAt(i).IsDeleted()) continue;
        PhraseNoteEvent source(notes.EventAt(i));
        const BasicChord* inForce = context.GetChordAt(SaturatedTicks(int64_t{position} + source.start));
        if (inForce == nullptr) continue;
        if (inForce != current)
        {
            current = inForce;
            chord = *inForce;
            chord.CalculateNotes(scale);
        }
        PhraseNoteEvent probe(source);
        int pitch = probe.CalculatePitch(&chord, scale, false, false, 0, 0, false);
        if (pitch < 0 || pitch > 127) pitch = source.note_rendered;
        const ChordTone tone = FindChordTone(chord, *scale, pitch, count, upward);
        // Nothing to add (the search left the MIDI range): the note stays as it is.
        if (tone.pitch < 0) continue;

        PhraseNoteEvent added(source);
        added.note_rendered = static_cast<int16_t>(tone.pitch);
        added.note_index = static_cast<int8_t>(tone.index);
        added.steps = 0;
        added.semi = 0;
        added.oct = static_cast<int8_t>(tone.octave);
        added.flags = tone.flags;
        if (!Full(notes, removed)) notes.AddEvent(added);
        for (int v = 3; v <= voices.polyphony && !Full(notes, removed); ++v)
        {
            const int k = OctavesDown(v);
            PhraseNoteEvent copy(CopiesAdded(v, upward) ? added : source);
            copy.oct = CopiesAdded(v, upward) ? static_cast<int8_t>(added.oct - k) : static_cast<int8_t>(-k);
            copy.note_rendered = PitchPlus(copy.note_rendered, -12 * k);
            notes.AddEvent(copy);
        }
        if (voices.mute) MarkRemoved(notes, i, removed);
    }
    notes.PurgeDeletedEvents();
    notes.SortEvents();
    MergeUnisonNotes(notes);
}
} // namespace added_note_variations_detail

void AddIntervalCallback(PhraseController& self, const RunTarget& target, RenderContext& context)
{
    if (target.instance != nullptr)
        added_note_variations_detail::AddIntervalTo(self, *target.instance, context);
    else if (target.range != nullptr)
        note_variation::ForEachInWindow(
            *target.range, [&](PhraseInstance& instance, size_t)
            { added_note_variations_detail::AddIntervalTo(self, instance, context); });
}

void AddChordNotesCallback(PhraseController& self, const RunTarget& target, RenderContext& context)
{
    // Called per phrase: the track's chain walks its instances itself.
    if (target.instance != nullptr)
        added_note_variations_detail::AddChordNotesTo(self, *target.instance, context);
}
