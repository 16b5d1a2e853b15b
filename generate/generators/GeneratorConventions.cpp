#include "generate/generators/GeneratorConventions.h"

#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
PString Copy(const char* text)
{
    return PString(text, static_cast<int>(std::strlen(text)));
}

} // namespace

int32_t GeneratorTicksPerBar(const RenderContext* context)
{
    if (context == nullptr) return 1024;
    const int numerator = context->signature.numerator;
    const int denominator = context->signature.denominator;
    const bool known =
        denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16;
    if (numerator < 1 || numerator > 16 || !known) return 256;
    return numerator * (1024 / denominator);
}

void AddParameter(PhraseController& controller, const ParameterSpec& row)
{
    PhraseParameter& parameter = controller.AddParameter();
    parameter.key = Copy(row.key);
    parameter.label = Copy(row.label);
    parameter.help = Copy(row.help);
    parameter.format = Copy(row.format);
    parameter.flags = row.flags;
    parameter.envelope_flags = row.caps;
    parameter.kind = row.kind;
    parameter.min = row.min;
    parameter.max = row.max;
    parameter.text_min = Copy(row.text);
    parameter.text_mid = Copy(row.text2);
    parameter.text_max = Copy(row.text3);
    parameter.value = row.value;
    parameter.value2 = row.value2;
    parameter.value3 = row.value3;
}

void AddParameters(PhraseController& controller, std::span<const ParameterSpec> rows)
{
    for (const ParameterSpec& row : rows)
        AddParameter(controller, row);
}

int32_t GeneratorFillLength(const PhraseController& controller, int32_t phraseLength,
                            const RenderContext* context)
{
    const int32_t setting = controller.rhythm_length;
    if (setting > 0) return setting;
    if (setting == 0) return phraseLength;
    const int64_t ticks = -int64_t{setting} * GeneratorTicksPerBar(context);
    return ticks > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ticks);
}

RandomState GeneratorDrawState(PhraseController& controller, int32_t index)
{
    const int32_t count = controller.CountParameters();
    if (count == 0) return RandomState{};
    PhraseParameter* parameter = controller.ParameterAt(index < count ? (index < 0 ? 0 : index) : count - 1);
    if (parameter->random_state.s0 == 0) RandomSeed(&parameter->random_state);
    return parameter->random_state;
}

int32_t PickIndex(int32_t n, float u, float cutoff)
{
    if (n <= 0) return 0;
    if (std::isnan(u)) return 0;
    if (u > cutoff) return n - 1;
    const float product = static_cast<float>(n) * u;
    const int32_t index = static_cast<int32_t>(product);
    return index < 0 ? 0 : (index >= n ? n - 1 : index);
}

float ReadGeneratorValue(const PhraseController& controller, int32_t index, int32_t tick)
{
    const float value = controller.ReadParameter(index, tick);
    if (!std::isnan(value)) return value;
    const PhraseParameter* parameter = controller.ParameterAt(index);
    return parameter != nullptr ? parameter->min : 0.0f;
}

int32_t ReadGeneratorInt(const PhraseController& controller, int32_t index, int32_t tick, int32_t lo,
                         int32_t hi)
{
    const float value = std::trunc(ReadGeneratorValue(controller, index, tick));
    if (!(value >= static_cast<float>(lo))) return lo;
    if (value >= static_cast<float>(hi)) return hi;
    return static_cast<int32_t>(value);
}

int32_t GeneratorRhythmLength(const PhraseController& controller, const PhraseNoteList& rhythm,
                              int32_t phraseLength, const RenderContext* context)
{
    return GeneratorFillLength(controller, phraseLength != 0 ? phraseLength : rhythm.length, context);
}

void AppendSortedEvents(PhraseNoteList& list, std::vector<PhraseNoteEvent>& events)
{
    std::stable_sort(events.begin(), events.end(),
                     [](const PhraseNoteEvent& a, const PhraseNoteEvent& b) { return a.start < b.start; });
    for (const PhraseNoteEvent& event : events)
        list.AddEvent(event);
}

void SetLengthsToNextEvent(PhraseNoteList& list)
{
    const int count = list.CountEvents();
    for (int i = 0; i < count; ++i)
    {
        PhraseNoteEvent& event = list.EventAt(i);
        const int64_t end = i + 1 < count ? int64_t{list.EventAt(i + 1).start} : int64_t{list.length};
        const int64_t length = end - event.start;
        event.length = static_cast<int32_t>(std::clamp<int64_t>(length, 0, INT32_MAX));
    }
}

int32_t WeightedRandomIndex(std::span<const float> weights, RandomState* state)
{
    float sum = 0.0f;
    for (const float weight : weights)
        if (weight > 0.0f) sum += weight;
    if (weights.empty() || !(sum > 0.0f)) return 0;
    const float target = RandomDouble(state) * sum;
    float running = 0.0f;
    for (size_t i = 0; i < weights.size(); ++i)
    {
        if (weights[i] > 0.0f) running += weights[i];
        if (target < running) return static_cast<int32_t>(i);
    }
    return static_cast<int32_t>(weights.size()) - 1;
}
