/*
 * Drives two melody generators: one hands the phrase to a learned Markov state, the other walks
 * over scale degrees, choosing each move by how the two notes before it moved. The second keeps
 * its whole setup in the controller's parameters, a weight per movement category and a bit mask of
 * steps per moving category. The randomize, reset and learn hooks write those parameters through
 * one shared function, and the generator reads them back at the start of a run. The category enum,
 * the key tables and the rising, falling and repeated groups are tied together by index, so they
 * must change together.
 */
#include "generate/generators/MarkovGenerators.h"

#include "framework/PRandom.h"
#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/MarkovState.h"
#include "generate/generators/UtilityControllers.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListCleanup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

namespace
{
// ---- DUVO Duvazozuriz

float DuvoValue(const PhraseParameter& parameter, float number)
{
    // NaN has to go first: std::clamp passes it through, and casting it to an integer is
    // undefined.
    return std::isnan(number) ? parameter.min : number;
}

int32_t DuvoInteger(const PhraseParameter& parameter, float number)
{
    const float value = DuvoValue(parameter, number);
    // Converting a float outside the int32 range is undefined, so the value is held to two billion
    // either way, which fits.
    return static_cast<int32_t>(std::clamp(value, -2.0e9f, 2.0e9f));
}

// ---- Markov Melody Generator

// The movement categories by key; the weight and step-set parameters carry the key and "opt" + key.
enum MelodyCategory
{
    // The order carries meaning: the eight categories before k121 own a step set and index the
    // step tables directly, while the five from k121 on repeat an earlier degree or stay put.
    k135,
    k132,
    k130,
    k536,
    k534,
    k532,
    k335,
    k331,
    k121,
    k212,
    k122,
    k211,
    k111,
    kCategoryCount
};
constexpr int kMovingCategoryCount = 8;
// Listed in enum order, since both the parameter lookup and MarkovMelodyMove take the key at the
// category's index.
constexpr std::array<const char*, kCategoryCount> kCategoryKeys = {
    "135", "132", "130", "536", "534", "532", "335", "331", "121", "212", "122", "211", "111"};
constexpr std::array<const char*, kMovingCategoryCount> kStepSetKeys = {
    "opt135", "opt132", "opt130", "opt536", "opt534", "opt532", "opt335", "opt331"};
// Whether a category's step set holds upward steps.
constexpr std::array<bool, kMovingCategoryCount> kStepsRise = {true, false, false, true,
                                                               true, false, true,  false};
// The groups split the categories by the direction of the last movement (up, down, none), as
// CategoryOf does. A category in the wrong group would be drawn after a movement it does not
// describe.
constexpr std::array<int, 5> kRisingGroup = {k135, k132, k130, k121, k122};
constexpr std::array<int, 5> kFallingGroup = {k536, k534, k532, k212, k211};
constexpr std::array<int, 3> kRepeatedGroup = {k335, k331, k111};
constexpr int kMaxStep = 11;
constexpr uint32_t kDegreeGenerated = PhraseNoteEvent::kScaleDegree | PhraseNoteEvent::kGenerated;
constexpr int32_t kLearnedPhraseLength = 1024;
constexpr const char* kLearnedPhraseName = "Learn (drop monophonic MIDI here)";
constexpr int32_t kChordMergeTicks = 16;

float ReadMelodyParameter(const PhraseController& controller, const char* key, int32_t tick)
{
    // A parameter the controller lacks reads as 0, which means no weight or an empty step set.
    const int32_t index = controller.FindParameter(key);
    return index < 0 ? 0.0f : controller.ReadParameter(index, tick);
}

std::vector<int> StepList(float value, bool rising)
{
    // The float holds a bit mask in which bit k - 1 stands for a step of k degrees. For example 6
    // is binary 110 and gives steps 2 and 3, or -2 and -3 for a falling set.
    const auto bits = static_cast<int64_t>(std::isnan(value) ? 0.0f : std::clamp(value, -1.0e9f, 1.0e9f));
    std::vector<int> steps;
    for (int k = 1; k <= kMaxStep; ++k)
        if ((bits & (int64_t{1} << (k - 1))) != 0) steps.push_back(rising ? k : -k);
    return steps;
}

template <size_t N>
int ChooseCategory(const std::array<int, N>& group, const std::array<float, kCategoryCount>& weights,
                   RandomState* state)
{
    std::array<float, N> groupWeights{};
    for (size_t i = 0; i < N; ++i)
        groupWeights[i] = weights[static_cast<size_t>(group[i])];
    // The draw yields a position within the group, which is mapped back to the category it stands
    // for.
    return group[static_cast<size_t>(WeightedRandomIndex(groupWeights, state))];
}

// The category of the movement J -> I -> N.
int CategoryOf(int j, int i, int n)
{
    // After a rise, the new note is placed against both earlier ones. Degrees 2, 5, 3 give k132,
    // since 3 lies between them; 2, 5, 1 give k130, and 2, 5, 2 give k121.
    if (j < i)
    {
        if (n > i) return k135;
        if (n == i) return k122;
        if (n == j) return k121;
        return n > j ? k132 : k130;
    }
    // The mirror case after a fall: 5, 2, 3 give k534, because 3 is above the last note but still
    // below the one before it.
    if (j > i)
    {
        if (n > j) return k536;
        if (n == j) return k212;
        if (n == i) return k211;
        return n > i ? k534 : k532;
    }
    // Here j equals i, so only the direction of the new note is left to decide.
    if (n > i) return k335;
    return n < i ? k331 : k111;
}

void WriteMelodySettings(PhraseController& controller, const std::array<float, kCategoryCount>& weights,
                         const std::array<float, kMovingCategoryCount>& stepSets)
{
    for (int c = 0; c < kCategoryCount; ++c)
    {
        // Settings are found by key, and one the controller does not have is skipped, so the rest
        // are still written.
        const int32_t index = controller.FindParameter(kCategoryKeys[static_cast<size_t>(c)]);
        if (index >= 0) controller.SetParamValue(index, weights[static_cast<size_t>(c)]);
    }
    for (int c = 0; c < kMovingCategoryCount; ++c)
    {
        const int32_t index = controller.FindParameter(kStepSetKeys[static_cast<size_t>(c)]);
        if (index >= 0) controller.SetParamValue(index, stepSets[static_cast<size_t>(c)]);
    }
}
} // namespace

// ---- DUVO Duvazozuriz

MarkovState* ControllerMarkovState(PhraseController& controller)
{
    return MarkovStateOf(controller.markov.get());
}

void RunMIDITransformer(PhraseController& controller, const RunTarget& target, RenderContext&)
{
    if (target.instance == nullptr) return;
    MarkovState* state = ControllerMarkovState(controller);
    if (state == nullptr || state->notes.empty()) return;
    PhraseInstance& instance = *target.instance;
    // The walk is rendered over the definition: its old notes are cleared, and a positive instance
    // length becomes the phrase's length.
    state->GenerateInto(instance.definition, instance.GetLength());
}

void ApplyMarkovParameter(PhraseController& controller, int32_t index)
{
    MarkovState* state = ControllerMarkovState(controller);
    // The empty check must come before the clamp below, whose upper bound would otherwise be -1,
    // under its lower bound.
    if (state == nullptr || controller.parameters.empty()) return;
    index = std::clamp(index, 0, static_cast<int32_t>(controller.parameters.size()) - 1);
    const PhraseParameter& parameter = controller.parameters[static_cast<size_t>(index)];
    const std::string_view key = parameter.key.View();
    const float value = DuvoValue(parameter, parameter.value);
    const int32_t whole = DuvoInteger(parameter, parameter.value);
    if (key == "expectedness")
        state->expectedness = value;
    else if (key == "matchrhy")
        state->matchRhythm = value;
    else if (key == "matchmov")
        state->matchMelody = value;
    else if (key == "matchscl")
        state->matchScale = value;
    else if (key == "noterange")
    {
        // This is the one setting that uses both of the parameter's values, the low end from value
        // and the high end from value2.
        state->noteRangeLow = static_cast<int16_t>(whole);
        state->noteRangeHigh = static_cast<int16_t>(DuvoInteger(parameter, parameter.value2));
    }
    else if (key == "scaleopt")
        state->scaleOption = static_cast<uint8_t>(whole);
    else if (key == "chordnopt")
        state->chordNotesOption = static_cast<uint8_t>(whole);
    else if (key == "longestchain")
        state->longestChain = whole;
    else if (key == "biggestjump")
        state->biggestLeap = static_cast<int16_t>(whole);
    else if (key == "allowrep")
        state->allowedRepetitions = static_cast<int16_t>(whole);
    else if (key == "veloequal")
        state->velocityEqualization = static_cast<uint8_t>(whole);
    // "learn" and "structure" reach no field.
}

// ---- Markov Melody Generator

PhraseDef* MarkovMelodyLearnedPhrase(PhraseController& controller)
{
    return PhraseDefOf(controller.phrase_def.get());
}

void AttachMarkovMelodyLearnedPhrase(PhraseController& controller)
{
    auto learned = std::make_unique<PhraseDefCompanion>();
    learned->def.length = kLearnedPhraseLength;
    // The note list keeps a length of its own, and LearnMarkovMelody uses that one as the end of
    // the range it makes monophonic.
    learned->def.notes.length = kLearnedPhraseLength;
    learned->def.name.SetTo(kLearnedPhraseName);
    controller.phrase_def = std::move(learned);
}

int MarkovMelodyMove(std::string_view category, int secondLast, int last, const std::vector<int>& steps,
                     RandomState* state)
{
    // Must not be called with an empty list; the early return for empty steps below ensures that.
    const auto random = [&]
    { return steps[static_cast<size_t>(RandomIndex(static_cast<int32_t>(steps.size()), state))]; };
    if (category == "121" || category == "212") return secondLast;
    if (category == "122" || category == "211" || category == "111" || steps.empty()) return last;
    // After a rise the result must land strictly between the two notes, or as near to that as the
    // gap allows. With secondLast 2 and last 6, a step of -3 gives 3, while -5 would give 1 and is
    // raised to 3.
    if (category == "132")
    {
        // Neighbouring degrees have nothing between them, so the move falls back to secondLast; a
        // gap of two leaves just one degree. Neither case draws from the random state.
        if (last == secondLast + 1) return secondLast;
        if (last == secondLast + 2) return last - 1;
        const int next = last + random();
        return next <= secondLast ? secondLast + 1 : next;
    }
    // The same rule upside down: from 6 down to 2, a step of 5 would reach 7 and is lowered to 5.
    if (category == "534")
    {
        if (last == secondLast - 1) return secondLast;
        if (last == secondLast - 2) return last + 1;
        const int next = last + random();
        return next >= secondLast ? secondLast - 1 : next;
    }
    return last + random();
}

void RunMarkovMelodyGenerator(PhraseController& controller, const RunTarget& target, RenderContext&)
{
    if (target.instance == nullptr) return;
    PhraseInstance& instance = *target.instance;
    // Parameters are read once, at the instance's start, so automation later in the phrase does
    // not alter this run.
    const int32_t tick = instance.start;

    std::array<float, kCategoryCount> weights{};
    for (int c = 0; c < kCategoryCount; ++c)
    {
        const float w = ReadMelodyParameter(controller, kCategoryKeys[static_cast<size_t>(c)], tick);
        weights[static_cast<size_t>(c)] = std::isnan(w) ? 0.0f : w;
    }
    std::array<std::vector<int>, kMovingCategoryCount> steps;
    for (int c = 0; c < kMovingCategoryCount; ++c)
        steps[static_cast<size_t>(c)] =
            StepList(ReadMelodyParameter(controller, kStepSetKeys[static_cast<size_t>(c)], tick),
                     kStepsRise[static_cast<size_t>(c)]);
    // Valid only for categories below kMovingCategoryCount; the repeating ones have no entry in
    // steps.
    auto stepsOf = [&steps](int category) -> const std::vector<int>&
    { return steps[static_cast<size_t>(category)]; };

    RandomState state = GeneratorDrawState(controller, 1);
    PhraseDef& def = instance.definition;
    // The rhythm supplies the events and their timing; the loop below overwrites just the degree
    // and the flags.
    def.notes = def.rhythm;

    int last = 0;
    int secondLast = 0;
    for (int k = 0; k < def.notes.CountEvents(); ++k)
    {
        PhraseNoteEvent& event = def.notes.EventAt(k);
        // The event takes the degree chosen one pass earlier, so the first note is always degree 0
        // and the degree computed in the final pass goes unused.
        event.note_index = static_cast<int8_t>(last);
        event.flags = kDegreeGenerated;

        int next = 0;
        // One note makes no movement yet, so the second degree comes from the pooled steps of all
        // moving categories instead of from the weights.
        if (k == 0)
        {
            TArray<int> all;
            for (int category : {k135, k536, k534, k335, k132, k130, k532, k331})
                for (int step : stepsOf(category))
                {
                    // A step found in several sets enters the pool once, so it is no likelier than
                    // the others.
                    bool seen = false;
                    for (int i = 0; i < all.CountItems(); ++i)
                        seen = seen || *all.ItemAt(i) == step;
                    if (!seen) all.Add(step);
                }
            // With every step set empty, next stays 0 and the second note repeats the first.
            if (!all.IsEmpty())
            {
                ShuffleItems(all, &state);
                next = *all.ItemAt(RandomIndex(all, &state));
            }
        }
        else
        {
            // The direction from secondLast to last selects the group, so weights compete only
            // within their own group.
            const int category = secondLast < last   ? ChooseCategory(kRisingGroup, weights, &state)
                                 : secondLast > last ? ChooseCategory(kFallingGroup, weights, &state)
                                                     : ChooseCategory(kRepeatedGroup, weights, &state);
            // Repeating categories get an empty list, which also keeps stepsOf from indexing past
            // its eight entries.
            const std::vector<int> none;
            next = MarkovMelodyMove(kCategoryKeys[static_cast<size_t>(category)], secondLast, last,
                                    category < kMovingCategoryCount ? stepsOf(category) : none, &state);
        }
        secondLast = last;
        last = next;
    }
    def.notes.SortEvents();
}

void RandomizeMarkovMelody(PhraseController& controller, int32_t)
{
    std::array<float, kCategoryCount> weights{};
    for (float& weight : weights)
        weight = 25.0f * std::floor(5.0f * RandomDouble(nullptr));
    // A draw of exactly 1.0 would give 125: the slider's end is 100.
    for (float& weight : weights)
        weight = std::min(weight, 100.0f);
    // As masks these are the step sets {1}, {1, 2}, {1, 2, 3} and {2, 3}.
    const TArray<float> choices{1.0f, 3.0f, 7.0f, 6.0f};
    std::array<float, kMovingCategoryCount> stepSets{};
    for (float& set : stepSets)
        set = *choices.ItemAt(RandomIndex(choices, nullptr));
    WriteMelodySettings(controller, weights, stepSets);
}

void ResetMarkovMelody(PhraseController& controller, int32_t)
{
    std::array<float, kCategoryCount> weights{};
    weights.fill(20.0f);
    // In enum order: 135 and 532 allow steps of 1 and 2, the other six steps of 1 to 3.
    WriteMelodySettings(controller, weights, {3, 7, 7, 7, 7, 3, 7, 7});
}

void LearnMarkovMelody(PhraseController& controller, int32_t, PhraseController* rhythm, bool replaceRhythm)
{
    PhraseDef* learned = MarkovMelodyLearnedPhrase(controller);
    if (learned == nullptr) return;
    PhraseNoteList& list = learned->notes;
    // The count below reads consecutive events as one melodic line, so chords and overlaps have to
    // be resolved first.
    MakeMonophonic(list, 0, list.length, nullptr);
    if (list.CountEvents() > 0 && (list.EventAt(0).flags & PhraseNoteEvent::kAbsolute) != 0)
        CompactNoteIndices(list);

    if (rhythm != nullptr && replaceRhythm)
    {
        PhraseNoteList merged(PhraseNoteList::kEmpty);
        CopyMergingChords(list, merged, kChordMergeTicks, -1);
        InitManualEditing(*rhythm, &merged);
        rhythm->rhythm_length = merged.length;
    }

    std::array<int, kCategoryCount> counts{};
    std::array<uint32_t, kMovingCategoryCount> masks{};
    // A movement needs three notes. With fewer, nothing is counted, and all weights and step sets
    // are written as 0.
    for (int k = 2; k < list.CountEvents(); ++k)
    {
        const int a = list.EventAt(k - 2).note_index;
        const int b = list.EventAt(k - 1).note_index;
        const int c = list.EventAt(k).note_index;
        const int category = CategoryOf(a, b, c);
        ++counts[static_cast<size_t>(category)];
        const int distance = std::abs(c - b);
        // Bit distance - 1 marks the step as used, and the limit of 31 keeps the shift inside the
        // 32-bit mask. StepList later reads only steps up to kMaxStep.
        if (category < kMovingCategoryCount && distance >= 1 && distance <= 31)
            masks[static_cast<size_t>(category)] |= 1u << (distance - 1);
    }

    std::array<float, kCategoryCount> weights{};
    // Scales a group so that its most frequent category gets 100: counts of 4, 2 and 1 become 100,
    // 50 and 25. A group that never occurred gets zeros instead of a division by 0.
    auto scaleGroup = [&](const auto& group)
    {
        int largest = 0;
        for (int category : group)
            largest = std::max(largest, counts[static_cast<size_t>(category)]);
        for (int category : group)
        {
            const float count = static_cast<float>(counts[static_cast<size_t>(category)]);
            weights[static_cast<size_t>(category)] =
                largest > 0 ? count * 100.0f * (1.0f / static_cast<float>(largest)) : 0.0f;
        }
    };
    // Scaled group by group, because the generator never weighs categories of different groups
    // against each other.
    scaleGroup(kRisingGroup);
    scaleGroup(kFallingGroup);
    scaleGroup(kRepeatedGroup);
    std::array<float, kMovingCategoryCount> stepSets{};
    for (int c = 0; c < kMovingCategoryCount; ++c)
        stepSets[static_cast<size_t>(c)] = static_cast<float>(masks[static_cast<size_t>(c)]);
    WriteMelodySettings(controller, weights, stepSets);
}
