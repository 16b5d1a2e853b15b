/*
 * Links the melody search to the harmony: it extracts chord notes and pitch classes for the slots,
 * builds slots with a fixed choice, and turns the finished path back into note events. The chord
 * helpers work on plain copies, so the context's chords stay as they are. The generator's encoder
 * decides how a note is written, while the writer decides which events get one.
 */
#include "generate/generators/MelodyHarmony.h"

#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cmath>

int MelodyChordNotes::Lowest() const
{
    if (!voiced.empty()) return *std::min_element(voiced.begin(), voiced.end());
    if (!resolved.empty()) return *std::min_element(resolved.begin(), resolved.end());
    return 60;
}

int MelodyChordNotes::PickVoiced(RandomState* state) const
{
    const std::vector<int>& from = voiced.empty() ? resolved : voiced;
    // Returns without a random draw, so a chord without notes leaves the state where it was.
    if (from.empty()) return Lowest();
    return from[static_cast<size_t>(PickIndex(static_cast<int32_t>(from.size()), RandomDouble(state)))];
}

std::vector<int16_t> MelodyChordNotes::PitchClasses() const
{
    std::vector<int16_t> classes;
    // Duplicates are kept: 60 and 72 both add 0. The second modulo brings negative notes into
    // range, since -1 % 12 is -1 in C++ and becomes 11.
    for (const int note : resolved)
        classes.push_back(static_cast<int16_t>(((note % 12) + 12) % 12));
    return classes;
}

int ScalePitchClassAt(const Scale* scale, int index)
{
    if (scale == nullptr || scale->intervals.IsEmpty()) return 0;
    const int count = scale->intervals.Count();
    // The early return guarantees at least one note, so the clamp's upper bound is never below its
    // lower one.
    const int at = std::clamp(index, 0, count - 1);
    return ((scale->root + scale->intervals[at]) % 12 + 12) % 12;
}

void AddPitchClassOnce(std::vector<int16_t>& list, int pc)
{
    if (std::find(list.begin(), list.end(), pc) == list.end()) list.push_back(static_cast<int16_t>(pc));
}

MelodyChordNotes ChordNotesOf(const BasicChord* chord, const Scale* scale)
{
    MelodyChordNotes result;
    if (chord == nullptr) return result;
    const BasicChord* source = chord;
    // Lives outside the block below because source may point to it until both copy loops are done.
    BasicChord computed;
    const int count = std::min(chord->intervals.Count(), chord->notes.Count());
    // Recalculates when some interval has no note yet, as with four intervals and three notes, or
    // when there is no voicing.
    if (count < chord->intervals.Count() || chord->voicedNotes.IsEmpty())
    {
        computed = *chord;
        computed.CalculateNotes(scale);
        source = &computed;
    }
    const int resolvedCount = std::min(source->intervals.Count(), source->notes.Count());
    for (int i = 0; i < resolvedCount; ++i)
        result.resolved.push_back(source->notes[i]);
    for (const int16_t note : source->voicedNotes)
        result.voiced.push_back(note);
    return result;
}

std::pair<int, int> MelodyNoteRange(const PhraseController& controller, int index)
{
    const PhraseParameter* range = controller.ParameterAt(index);
    if (range == nullptr) return {0, 0};
    // NaN is caught first because clamp would let it through and its conversion to int is
    // undefined. Fractions are cut off, so 60.9 becomes 60.
    auto note = [](float value)
    { return std::isnan(value) ? 0 : static_cast<int>(std::clamp(value, 0.0f, 127.0f)); };
    int low = note(range->value);
    int high = note(range->value2);
    if (low > high) std::swap(low, high);
    return {low, high};
}

void EncodeScaleDegree(PhraseNoteEvent& event, int note, const Scale* scale)
{
    int8_t offset = 0;
    int8_t octave = 0;
    // Without a scale, or without a degree found, the event falls back to degree 0.
    const int degree = scale != nullptr ? scale->FindNearestDegree(note, &offset, &octave) : -1;
    event.flags = PhraseNoteEvent::kScaleDegreeSemi;
    event.note_index = static_cast<int8_t>(degree < 0 ? 0 : degree);
    event.semi = offset;
    event.oct = octave;
    event.steps = 0;
}

void WriteMelodyNotes(PhraseNoteList& notes, const std::vector<MelodyNoteSlot>& slots, RenderContext& context,
                      int32_t phraseStart, const MelodyNoteEncoder& encode)
{
    // Once set it stays set: if slot 3 of 6 has nothing tried, slots 3 to 5 are all written as
    // empty, whatever they hold.
    bool pathEnded = false;
    const int count = std::min(notes.CountEvents(), static_cast<int>(slots.size()));
    for (int i = 0; i < count; ++i)
    {
        PhraseNoteEvent& event = notes.EventAt(i);
        const MelodyNoteSlot& slot = slots[static_cast<size_t>(i)];
        pathEnded = pathEnded || slot.tried.empty();
        // Cleared before the check so that an event without a choice does not keep old offsets.
        event.steps = 0;
        event.semi = 0;
        event.oct = 0;
        // Current() is reached only for a slot with something tried. MIDI note 0 counts as no
        // choice.
        if (pathEnded || slot.Current() < 1)
        {
            event.flags = 0;
            event.note_index = -1;
            continue;
        }
        const auto tick = static_cast<int32_t>(int64_t{phraseStart} + event.start);
        encode(event, slot.Current(), context.GetChordAt(tick), context.GetScaleAt(tick));
    }
}

MelodyNoteSlot MelodyAbsoluteSlot(int note)
{
    MelodyNoteSlot slot;
    slot.absolute = true;
    // The clamp keeps the value within int16_t; it does not limit it to MIDI notes.
    slot.candidates.push_back(static_cast<int16_t>(std::clamp(note, -1000, 1000)));
    return slot;
}

MelodyNoteSlot MelodyPitchClassSlot(int pc)
{
    MelodyNoteSlot slot;
    slot.candidates.push_back(static_cast<int16_t>(((pc % 12) + 12) % 12));
    return slot;
}
