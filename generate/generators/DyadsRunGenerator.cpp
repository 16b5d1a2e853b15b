#include "generate/generators/DyadsRunGenerator.h"

#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseRhythmSections.h"

#include <cstdlib>
#include <vector>

namespace
{
namespace dyads_parameter
{
enum : int
{
    kDirection = 0,
    kInterval = 1,
    kVoices = 2,
};
} // namespace dyads_parameter

// A degree of the run as the event stores it. The index counts on past the scale's degrees, which the pitch
// resolution wraps into octaves; only an index the 8-bit field cannot hold is wrapped here, into the octave.
void SetRunDegree(PhraseNoteEvent& event, long long index, long long octave, int degrees)
{
    if (index > 120 || index < -120)
    {
        const long long n = degrees > 0 ? degrees : 7;
        long long wraps = index / n;
        if (index % n < 0) --wraps;
        index -= wraps * n;
        octave += wraps;
    }
    event.flags = PhraseNoteEvent::kScaleDegreeSemi;
    event.note_index = static_cast<int8_t>(index);
    event.oct = static_cast<int8_t>(octave < -100 ? -100 : (octave > 100 ? 100 : octave));
    event.steps = 0;
    event.semi = 0;
}
// The note a degree of the run sounds under the scale at the phrase start.
long long RunDegreePitch(const Scale& scale, long long index, long long octave)
{
    const long long n = scale.intervals.Count();
    if (n == 0) return 60;
    long long wraps = index / n;
    if (index % n < 0) --wraps;
    const long long degree = index - wraps * n;
    return 60 + scale.root + scale.intervals[static_cast<int>(degree)] + 12 * (octave + wraps);
}

bool IsMidiNote(long long pitch)
{
    return pitch >= 0 && pitch <= 127;
}
} // namespace

void RunDyadsRunGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    namespace P = dyads_parameter;
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    PhraseDef& def = instance->definition;
    const int32_t at = instance->GetPosition();
    const int direction = ReadGeneratorInt(controller, P::kDirection, at, 0, 1) == 0 ? 1 : -1;
    const int interval = ReadGeneratorInt(controller, P::kInterval, at, 0, 5) + 2;
    const int voices = ReadGeneratorInt(controller, P::kVoices, at, 2, 12);
    // Draws nothing; seeded for the stored form like every generator.
    GeneratorDrawState(controller, 1);

    def.notes = def.rhythm;
    ConvertToRhythm(def.notes);
    PhraseNoteList& notes = def.notes;
    const int count = notes.CountEvents();
    if (count == 0) return;
    const Scale* scale = context.GetScaleAt(at);
    int8_t offset = 0;
    int8_t octave = 0;
    const int start = scale->FindNearestDegree(60, &offset, &octave);
    const int degrees = scale->intervals.Count();

    std::vector<PhraseNoteEvent> copies;
    for (int i = 0; i < count; ++i)
    {
        PhraseNoteEvent& event = notes.EventAt(i);
        const long long index =
            static_cast<long long>(start < 0 ? 0 : start) + static_cast<long long>(i) * direction;
        SetRunDegree(event, index, octave, degrees);
        // A long run with many voices walks out of MIDI's notes: those notes are left out.
        if (!IsMidiNote(RunDegreePitch(*scale, index, octave))) event.flags = PhraseNoteEvent::kDeletedSlot;
        auto add = [&](long long copyIndex, long long copyOctave)
        {
            if (!IsMidiNote(RunDegreePitch(*scale, copyIndex, copyOctave))) return;
            PhraseNoteEvent copy = event;
            SetRunDegree(copy, copyIndex, copyOctave, degrees);
            copies.push_back(copy);
        };
        add(index + interval, octave);
        // Each further voice below: the upper note, then the run's own degree, an octave lower each pair.
        for (int voice = 3; voice <= voices; ++voice)
        {
            const int below = -((voice - 1) / 2);
            add(voice % 2 == 1 ? index + interval : index, below);
        }
    }
    notes.PurgeDeletedEvents();
    for (const PhraseNoteEvent& copy : copies)
        notes.AddEvent(copy);
    notes.SortEvents();
}
