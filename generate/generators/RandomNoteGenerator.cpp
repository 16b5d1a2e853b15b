/*
 * Replaces the phrase's notes with a single one that fills the whole length, its pitch and
 * velocity each drawn from a parameter's range. The rhythm is not consulted.
 */
#include "generate/generators/RandomNoteGenerator.h"

#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cmath>

namespace
{
// A range's end as stored; values no slider gives (from a file) are held to MIDI's 0..127.
float RandomNoteRangeEnd(float value)
{
    // NaN is caught first because clamp would let it through, and converting it to int is
    // undefined.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 127.0f);
}

int RandomNoteDraw(const PhraseParameter* range, float x)
{
    if (range == nullptr) return 0;
    const float low = RandomNoteRangeEnd(range->value);
    const float high = RandomNoteRangeEnd(range->value2);
    // Adding 0.5 before floor rounds to the nearest whole number: 60 to 72 with x = 0.5 gives 66.
    // A range stored with its ends swapped still works, as the interpolation then runs downward.
    return std::clamp(static_cast<int>(std::floor(x * (high - low) + low + 0.5f)), 0, 127);
}
} // namespace

void RunRandomNoteGenerator(PhraseController& controller, const RunTarget& target, RenderContext&)
{
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    RandomState state = GeneratorDrawState(controller, 0);
    // Pitch takes the first draw and velocity the second; swapping them would change the result
    // for the same state.
    const float x1 = RandomDouble(&state);
    const float x2 = RandomDouble(&state);
    const int pitch = RandomNoteDraw(controller.ParameterAt(0), x1);
    const int velocity = RandomNoteDraw(controller.ParameterAt(1), x2);
    const int32_t length = GeneratorFillLength(controller, instance->GetLength(), nullptr);

    PhraseNoteList& notes = instance->definition.notes;
    notes.Clear(length >= 0 ? length : -1);
    PhraseNoteEvent note;
    note.start = 0;
    note.length = std::max(length, 0);
    note.flags = PhraseNoteEvent::kAbsolute;
    note.note_index = static_cast<int8_t>(pitch);
    note.level = static_cast<int8_t>(velocity);
    note.expr = 1.0f;
    notes.AddEvent(note);
}
