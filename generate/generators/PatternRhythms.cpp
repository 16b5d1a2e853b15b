#include "generate/generators/PatternRhythms.h"

#include "framework/PRandom.h"
#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <unordered_set>

namespace
{
constexpr int32_t kMaxEuclideanSteps = 128;
constexpr int8_t kPatternHitPitch = 60;
constexpr int32_t kSmoothDurations[] = {32, 64, 128, 256, 512, 1024, 2048};

PhraseNoteEvent Hit(int64_t start, int32_t length, uint32_t flags)
{
    PhraseNoteEvent event;
    event.start = static_cast<int32_t>(start);
    event.start_offset = 0;
    event.length = length;
    event.expr = 1.0f;
    event.level = -1;
    event.flags = flags;
    if (flags == PhraseNoteEvent::kAbsoluteNote) event.note_index = kPatternHitPitch;
    return event;
}

struct EuclideanLevels
{
    std::array<int32_t, kMaxEuclideanSteps + 2> count{};
    std::array<int32_t, kMaxEuclideanSteps + 2> remainder{};
};

void BuildLevel(const EuclideanLevels& levels, int32_t level, std::vector<bool>& pattern)
{
    if (pattern.size() >= kMaxEuclideanSteps) return;
    if (level == -1) return pattern.push_back(false);
    if (level == -2) return pattern.push_back(true);
    for (int32_t i = 0; i < levels.count[level]; ++i)
        BuildLevel(levels, level - 1, pattern);
    if (levels.remainder[level] != 0) BuildLevel(levels, level - 2, pattern);
}
} // namespace

std::vector<bool> BuildEuclideanPattern(int32_t steps, int32_t hits)
{
    const int32_t n = std::clamp(steps, 1, kMaxEuclideanSteps);
    const int32_t k = std::clamp(hits, 1, n);
    EuclideanLevels levels;
    levels.remainder[0] = k;
    int32_t divisor = n - k;
    int32_t i = 0;
    // Each level divides by the last remainder, which stays at least 2 while the loop runs; the remainders
    // shrink at least as fast as Fibonacci numbers, so the levels stay far below the array size.
    do
    {
        levels.count[i] = divisor / levels.remainder[i];
        levels.remainder[i + 1] = divisor % levels.remainder[i];
        divisor = levels.remainder[i];
        ++i;
    } while (levels.remainder[i] > 1);
    levels.count[i] = divisor;
    std::vector<bool> pattern;
    pattern.reserve(n);
    BuildLevel(levels, i, pattern);
    return pattern;
}

void FillEuclideanRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                         const RenderContext* context, int32_t startTick)
{
    const int32_t length = GeneratorRhythmLength(controller, rhythm, phraseLength, context);
    int32_t n = ReadGeneratorInt(controller, 0, startTick, 1, kMaxEuclideanSteps);
    const float density = ReadGeneratorValue(controller, 1, startTick);
    int32_t k = 0;
    if (density >= 1.0f)
        k = ReadGeneratorInt(controller, 1, startTick, 1, kMaxEuclideanSteps);
    else
        k = std::max(1, static_cast<int32_t>(std::floor(static_cast<float>(n) * std::max(density, 0.0f))));
    k = std::min(k, n);
    std::vector<bool> pattern = BuildEuclideanPattern(n, k);
    n = static_cast<int32_t>(pattern.size());
    if (ReadGeneratorInt(controller, 3, startTick, 0, 1) != 0) std::reverse(pattern.begin(), pattern.end());

    rhythm.Clear(length >= 0 ? length : -1);
    if (length < 1) return;

    const int32_t division = ReadGeneratorInt(controller, 4, startTick, 0, 5);
    const int32_t w = kEuclideanStepTicks[division];
    const int32_t offset = ReadGeneratorInt(controller, 2, startTick, 0, kMaxEuclideanSteps);
    int32_t index = offset < n ? offset : 0;
    int64_t pos = 0;
    while (pos < length && rhythm.CountEvents() < kMaxGeneratedEvents)
    {
        if (pattern[index]) rhythm.AddEvent(Hit(pos, w, PhraseNoteEvent::kAbsoluteNote));
        // Whole-tick steps fall short of the triplet grid; these corrections put every start on it.
        if ((pos + w) % 256 == 254) pos += 2;
        pos += w;
        if (pos % 256 == 255) pos += 1;
        if (division == 5 && (pos % 256 == 84 || pos % 256 == 127)) pos += 1;
        if (division == 3 && pos % 256 == 84) pos += 1;
        if (++index >= n) index = 0;
    }
}

int32_t SmoothMetricLimit(int64_t tick, bool with121)
{
    const int64_t bar = tick % 1024;
    if (bar == 0) return 5;
    if (bar == 512) return with121 ? 5 : 4;
    if (bar == 256) return with121 ? 4 : 3;
    if (bar == 768) return 3;
    const int64_t half = tick % 512;
    if (half == 128) return with121 ? 3 : 2;
    if (half == 384) return 2;
    const int64_t beat = tick % 256;
    if (beat == 64) return with121 ? 2 : 1;
    if (beat == 192) return 1;
    if (tick % 128 == 32) return with121 ? 1 : 0;
    return 0;
}

void FillSmoothRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                      const RenderContext* context, int32_t startTick)
{
    const int32_t length = GeneratorRhythmLength(controller, rhythm, phraseLength, context);
    const int32_t lo = ReadGeneratorInt(controller, 0, startTick, 0, 5);
    const int32_t hi = ReadGeneratorInt(controller, 1, startTick, 0, 5) + 1;
    const bool with121 = ReadGeneratorInt(controller, 2, startTick, 0, 1) != 0;
    RandomState state = GeneratorDrawState(controller, 0);

    float r = RandomDouble(&state);
    int32_t t = 0;
    if (std::isnan(r))
        t = 0;
    else if (r > kPickCutoff)
        t = hi - lo;
    else
        t = static_cast<int32_t>(std::floor(static_cast<float>(hi - lo + 1) * r));
    // A shortest length above the longest leaves the walk without a sensible start; holding the index within
    // the table keeps it from reading past it.
    int32_t k = std::clamp(lo + t, 0, 6);

    rhythm.Clear(length >= 0 ? length : -1);
    if (length <= 0) return;
    int64_t pos = 0;
    while (pos < length && rhythm.CountEvents() < kMaxGeneratedEvents)
    {
        rhythm.AddEvent(Hit(pos, kSmoothDurations[k], PhraseNoteEvent::kAbsoluteNote));
        const int64_t next = pos + kSmoothDurations[k];
        const int32_t m = SmoothMetricLimit(next, with121);
        int32_t candidates[3];
        int32_t c = 0;
        if (k - 1 >= lo && m >= k - 1) candidates[c++] = k - 1;
        if (m >= k) candidates[c++] = k;
        if (k + 1 <= hi && m >= k + 1) candidates[c++] = k + 1;
        r = RandomDouble(&state);
        k = c == 0 ? 0 : std::clamp(candidates[PickIndex(c, r)], 0, 6);
        pos = next;
    }
}

void FillRetroRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                     const RenderContext* context, int32_t startTick)
{
    const int32_t length = GeneratorRhythmLength(controller, rhythm, phraseLength, context);
    uint32_t mask = static_cast<uint32_t>(ReadGeneratorInt(controller, 0, startTick, 0, 31));
    if (mask == 0) mask = 1;
    const int32_t choice = ReadGeneratorInt(controller, 1, startTick, 0, 2);
    const int32_t d = choice == 0 ? 12 : (choice == 1 ? 8 : 6);
    const int32_t longNote = 768 / d;
    const int32_t shortNote = 384 / d;

    RandomState state = GeneratorDrawState(controller, 0);
    rhythm.Clear(length >= 0 ? length : -1);
    const int32_t beats = std::min(length / 256, kMaxGeneratedEvents / 2);
    if (beats <= 0) return;

    int32_t figures[5];
    int32_t g = 0;
    for (int32_t bit = 0; bit < 5; ++bit)
        if ((mask & (1u << bit)) != 0) figures[g++] = bit;

    // Every start offset is 0, so an event's position is its start.
    std::vector<PhraseNoteEvent> made;
    std::unordered_set<int64_t> positions;
    auto taken = [&positions](int64_t position) { return positions.contains(position); };
    auto add = [&](int64_t position, int32_t noteLength)
    {
        made.push_back(Hit(position, noteLength, 0));
        positions.insert(position);
    };

    for (int32_t i = 0; i < beats; ++i)
    {
        const int64_t o = int64_t{256} * i;
        const int32_t figure = figures[PickIndex(g, RandomDouble(&state))];
        // Before the first beat there is nothing: those notes close the phrase instead.
        const int64_t before64 = i == 0 ? length - 64 : o - 64;
        const int64_t before128 = i == 0 ? length - 128 : o - 128;
        switch (figure)
        {
        case 0:
            add(o, longNote);
            break;
        case 1:
            add(o + 64, shortNote);
            add(before64, shortNote);
            break;
        case 2:
            if (!taken(o + 128)) add(o + 128, shortNote);
            if (!taken(before128)) add(before128, shortNote);
            break;
        case 3:
            add(o, longNote);
            add(before64, shortNote);
            break;
        default:
            add(o, longNote);
            if (!taken(before128)) add(before128, shortNote);
            break;
        }
    }
    AppendSortedEvents(rhythm, made);
}

void RunEuclideanRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (PhraseInstance* instance = target.instance)
        FillEuclideanRhythm(controller, instance->definition.rhythm, instance->GetLength(), &context,
                            instance->GetPosition());
}

void RunSmoothRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (PhraseInstance* instance = target.instance)
        FillSmoothRhythm(controller, instance->definition.rhythm, instance->GetLength(), &context,
                         instance->GetPosition());
}

void RunRetroRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (PhraseInstance* instance = target.instance)
        FillRetroRhythm(controller, instance->definition.rhythm, instance->GetLength(), &context,
                        instance->GetPosition());
}
