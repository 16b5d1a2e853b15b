#include "generate/generators/GenericGenerator.h"

#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/PitchGeneratorSupport.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace generic_generator_detail
{
namespace
{
constexpr int32_t kNoteUsage = 0;
constexpr int32_t kPartialPolyphony = 1;
constexpr int32_t kAllowedPartial = 2;
constexpr int32_t kRepetition = 3;
constexpr int32_t kChordSet = 4;
constexpr int32_t kOtherSet = 5;

constexpr float kStrongAccentBonus = 0.3f;

// The partial chord sizes a mask of allowed sizes offers, in the order a draw picks them.
struct PartialSizes
{
    int count;
    std::array<int32_t, 4> sizes;
};
constexpr PartialSizes kPartialSizes[16] = {
    {1, {1}},    {1, {1}},       {1, {2}},       {2, {1, 2}},       {1, {3}},    {2, {1, 3}},
    {2, {2, 3}}, {3, {1, 2, 3}}, {1, {4}},       {2, {1, 4}},       {2, {2, 4}}, {3, {1, 2, 4}},
    {2, {3, 4}}, {3, {1, 3, 4}}, {3, {2, 3, 4}}, {4, {1, 2, 3, 4}},
};
// A pick among k sizes scales the draw by k - 0.01 (1.99, 2.99, 3.99).
constexpr float kSizeScale[5] = {0.0f, 0.0f, 1.99f, 2.99f, 3.99f};

// Index of a draw over count entries from offset: 0 for NaN, the last above the cut-off, else trunc.
int32_t GroupPick(float r, int32_t count)
{
    if (std::isnan(r)) return 0;
    if (r > kPickCutoff) return count - 1;
    const auto index = static_cast<int32_t>(static_cast<float>(count) * r);
    return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

int32_t CountFloor(int32_t n, float share)
{
    const float value = std::floor(static_cast<float>(n) * share + 0.5f);
    if (!(value > 0.0f)) return 0;
    return value >= static_cast<float>(n) ? n : static_cast<int32_t>(value);
}

// The groups still free to take a mark, searched from any group in near-constant time (a long phrase makes
// as many marks as it has groups).
class FreeGroups
{
public:
    template <typename Free>
    FreeGroups(int32_t n, Free free) : fRight(static_cast<size_t>(n) + 1), fLeft(fRight.size())
    {
        for (int32_t i = 0; i <= n; ++i)
        {
            const bool open = i < n && free(i);
            fRight[static_cast<size_t>(i)] = open || i == n ? i : i + 1;
            // fLeft is shifted by one: slot 0 stands for "none before group 0".
            fLeft[static_cast<size_t>(i)] = i == 0 || free(i - 1) ? i : i - 1;
        }
    }
    // The first free group at or after i (n when none); the last free group at or before i (-1 when none).
    int32_t NextFrom(int32_t i) { return Find(fRight, i); }
    int32_t PreviousFrom(int32_t i) { return Find(fLeft, i + 1) - 1; }
    void Take(int32_t i)
    {
        fRight[static_cast<size_t>(i)] = i + 1;
        fLeft[static_cast<size_t>(i) + 1] = i;
    }

private:
    static int32_t Find(std::vector<int32_t>& parent, int32_t i)
    {
        int32_t root = i;
        while (parent[static_cast<size_t>(root)] != root)
            root = parent[static_cast<size_t>(root)];
        while (parent[static_cast<size_t>(i)] != root)
        {
            const int32_t next = parent[static_cast<size_t>(i)];
            parent[static_cast<size_t>(i)] = root;
            i = next;
        }
        return root;
    }

    std::vector<int32_t> fRight;
    std::vector<int32_t> fLeft;
};

// The group to mark instead of m when m is taken: the first free one after it, else the nearest free one
// before it down to lowest; -1 when none is free.
int32_t FreeGroupNear(FreeGroups& free, int32_t m, int32_t lowest, int32_t n)
{
    const int32_t after = free.NextFrom(m);
    if (after < n) return after;
    const int32_t before = free.PreviousFrom(m - 1);
    return before >= lowest ? before : -1;
}

// Follows repeat links back to the group that holds the notes.
size_t SourceGroup(const std::vector<GenericNoteGroup>& groups, size_t index)
{
    size_t at = index;
    while (groups[at].repeat != 0)
    {
        const auto back = static_cast<size_t>(-groups[at].repeat);
        if (back > at) break;
        at -= back;
    }
    return at;
}
} // namespace
} // namespace generic_generator_detail

void FillRandomScores(std::vector<GenericNoteGroup>& groups, RandomState* state)
{
    using namespace generic_generator_detail;
    for (GenericNoteGroup& group : groups)
        group.score = RandomDouble(state);
}

void MarkRepetitions(std::vector<GenericNoteGroup>& groups, float a, float b, RandomState* state)
{
    using namespace generic_generator_detail;
    const auto n = static_cast<int32_t>(groups.size());
    const int32_t lastMarks = n >= 2 ? CountFloor(n - 1, a) : 0;
    const int32_t secondMarks = n >= 3 ? CountFloor(n - 2, b) : 0;
    FreeGroups withoutSecond(n, [&](int32_t i) { return groups[static_cast<size_t>(i)].repeat != -2; });
    for (int32_t k = 0; k < secondMarks; ++k)
    {
        const int32_t m = 2 + GroupPick(RandomDouble(state), n - 2);
        const int32_t taken = FreeGroupNear(withoutSecond, m, 2, n);
        if (taken < 0) continue;
        groups[static_cast<size_t>(taken)].repeat = -2;
        withoutSecond.Take(taken);
    }
    FreeGroups withoutLink(n, [&](int32_t i) { return groups[static_cast<size_t>(i)].repeat == 0; });
    for (int32_t k = 0; k < lastMarks; ++k)
    {
        // Each of these draws passes over one value of the sequence first.
        RandomDouble(state);
        const int32_t m = 1 + GroupPick(RandomDouble(state), n - 1);
        const int32_t taken = FreeGroupNear(withoutLink, m, 1, n);
        if (taken < 0) continue;
        groups[static_cast<size_t>(taken)].repeat = -1;
        withoutLink.Take(taken);
    }
}

void ChooseGroupPolyphony(std::vector<GenericNoteGroup>& groups, float fullShare, float otherShare,
                          uint32_t mask, int32_t chordSize, RandomState* state)
{
    using namespace generic_generator_detail;
    int32_t free = 0;
    for (const GenericNoteGroup& group : groups)
        if (group.repeat == 0) ++free;
    const int32_t fullCount = CountFloor(free, fullShare);
    int32_t otherCount = CountFloor(free, otherShare);
    if (fullCount + otherCount > free) otherCount = free - fullCount;

    FillRandomScores(groups, state);
    for (GenericNoteGroup& group : groups)
        if (group.level == PhraseNoteEvent::kStrongAccent) group.score += kStrongAccentBonus;

    // Taking the first largest score again and again walks the groups by falling score, the earlier group
    // first among equal ones; one sort does it for long phrases.
    std::vector<size_t> order;
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].score > -1.0f) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return groups[a].score > groups[b].score; });
    size_t next = 0;
    const auto choose = [&](int32_t count, int32_t wanted)
    {
        for (int32_t k = 0; k < count; ++k)
        {
            while (next < order.size() && groups[order[next]].repeat != 0)
                groups[order[next++]].score = -1.0f;
            if (next >= order.size()) return;
            GenericNoteGroup& group = groups[order[next++]];
            group.wanted = wanted;
            group.score = -1.0f;
        }
    };
    choose(fullCount, GenericNoteGroup::kFullChord);
    choose(otherCount, GenericNoteGroup::kOtherNote);

    const PartialSizes& sizes = kPartialSizes[mask & 0xF];
    for (GenericNoteGroup& group : groups)
    {
        if (group.repeat != 0 || group.wanted != GenericNoteGroup::kUnassigned) continue;
        int32_t pick = 0;
        if (sizes.count > 1)
        {
            const float r = RandomDouble(state);
            const float scaled = kSizeScale[sizes.count] * r;
            pick = std::isnan(scaled) ? 0 : std::clamp(static_cast<int32_t>(scaled), 0, sizes.count - 1);
        }
        group.wanted = std::min(sizes.sizes[static_cast<size_t>(pick)], std::max(chordSize, 1));
    }
}

void AssignGroupNotes(std::vector<GenericNoteGroup>& groups, const TArray<PhraseNoteEvent>& chordSet,
                      const TArray<PhraseNoteEvent>& otherSet, int32_t chordSize, RandomState* state)
{
    using namespace generic_generator_detail;
    const int32_t limit = chordSize < 13 ? chordSize : 3;
    constexpr uint32_t kOptional = PhraseNoteEvent::kChordTone | PhraseNoteEvent::kNonExistent;
    std::vector<float> scores;
    for (GenericNoteGroup& group : groups)
    {
        if (group.repeat != 0) continue;
        if (group.wanted == GenericNoteGroup::kFullChord)
        {
            for (const PhraseNoteEvent& note : chordSet)
                if (group.notes.size() < GenericNoteGroup::kMaxNotes) group.notes.push_back(note);
        }
        else if (group.wanted > 0)
        {
            scores.assign(static_cast<size_t>(chordSet.CountItems()), 0.0f);
            for (float& score : scores)
                score = RandomDouble(state);
            int32_t placed = 0;
            while (placed < group.wanted)
            {
                int32_t best = -1;
                for (size_t i = 0; i < scores.size(); ++i)
                    if (scores[i] > 0.0f && (best < 0 || scores[i] > scores[static_cast<size_t>(best)]))
                        best = static_cast<int32_t>(i);
                if (best < 0) break;
                scores[static_cast<size_t>(best)] = -1.0f;
                const PhraseNoteEvent& note = *chordSet.ItemAt(best);
                if ((note.flags & kOptional) == kOptional && note.note_index >= limit) continue;
                group.notes.push_back(note);
                ++placed;
            }
        }
        else if (group.wanted == GenericNoteGroup::kOtherNote && group.notes.empty())
        {
            const float r = RandomDouble(state);
            const int32_t count = otherSet.CountItems();
            if (count == 0) continue;
            int32_t pick = 0;
            if (std::isnan(r))
                pick = 0;
            else if (r > kPickCutoffFine)
                pick = count - 1;
            else
                pick = std::clamp(static_cast<int32_t>(static_cast<float>(count) * r), 0, count - 1);
            group.notes.push_back(*otherSet.ItemAt(pick));
        }
    }
}

void RunGenericGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    using namespace generic_generator_detail;
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    PhraseDef& def = instance->definition;
    const int32_t length = instance->GetLength();
    const int32_t start = instance->GetPosition();
    const int32_t chordSize = GeneratorChordNoteCount(context.GetChordAt(start));

    // The three proportions are taken as stored, whatever their envelopes say.
    const auto stored = [&](int32_t index, float PhraseParameter::*field)
    {
        const PhraseParameter* parameter =
            controller.ParameterAt(std::min(index, controller.CountParameters() - 1));
        const float value = parameter != nullptr ? parameter->*field : 0.0f;
        return std::isnan(value) ? 0.0f : std::clamp(value, -1.0e6f, 1.0e6f);
    };
    const float chordShare = stored(kNoteUsage, &PhraseParameter::value);
    const float partialShare = stored(kPartialPolyphony, &PhraseParameter::value);
    const float repeatLast = stored(kRepetition, &PhraseParameter::value);
    const float repeatSecond = stored(kRepetition, &PhraseParameter::value2);
    const auto mask = static_cast<uint32_t>(ReadGeneratorInt(controller, kAllowedPartial, start, 0, 0xFFFF));

    std::vector<GenericNoteGroup> groups;
    const PhraseNoteEvent* previous = nullptr;
    for (const PhraseNoteEvent* hit : LiveRhythmEvents(def.rhythm))
    {
        if (previous == nullptr || hit->start != previous->start)
        {
            GenericNoteGroup& group = groups.emplace_back();
            group.start = hit->start;
            group.level = hit->level;
            group.length = hit->length;
        }
        previous = hit;
    }

    RandomState random = GeneratorDrawState(controller, kNoteUsage);
    MarkRepetitions(groups, repeatLast / 100.0f, repeatSecond / 100.0f, &random);
    ChooseGroupPolyphony(groups, chordShare / 100.0f * (1.0f - partialShare / 100.0f),
                         1.0f - chordShare / 100.0f, mask, chordSize, &random);
    AssignGroupNotes(groups, ReadNoteSet(controller, kChordSet), ReadNoteSet(controller, kOtherSet),
                     chordSize, &random);

    def.notes.Clear(length >= 0 ? length : -1);
    for (size_t g = 0; g < groups.size(); ++g)
    {
        const GenericNoteGroup& group = groups[g];
        for (const PhraseNoteEvent& description : groups[SourceGroup(groups, g)].notes)
        {
            PhraseNoteEvent& note = def.notes.AddEvent();
            note.start = group.start;
            note.length = group.length;
            note.level = group.level;
            SetNoteFields(note, description, PhraseNoteEvent::kGenerated);
        }
    }
}
