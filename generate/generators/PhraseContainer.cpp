#include "generate/generators/PhraseContainer.h"

#include "framework/PRandom.h"
#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace
{
namespace container_parameter
{
enum : int
{
    kPhrases = 0,
    kArrangement = 1,
    kList = 2,
    kInOrder = 3,
};
} // namespace container_parameter

// The last-run values kept in the controller's block.
enum ContainerBlock : size_t
{
    kLastArrangement = 0,
    kLastPhrases = 1,
    kValidMark = 2,
    kLastLength = 3,
};

constexpr std::string_view kTwoPhrases[] = {"AB",   "AAAB", "AABA", "AABB", "ABAA", "ABBA",
                                            "ABBB", "AAB",  "ABA",  "ABB",  "",     "A"};
constexpr std::string_view kThreePhrases[] = {"ABCA", "ABCB", "ABCC",   "ABAC",   "ABBC",   "AABC",
                                              "ABC",  "",     "AABACA", "ABACAB", "ABCCBA", "ABCBAB"};
constexpr std::string_view kFourPhrases[] = {"ABCD",     "ABACAD",   "ABABCD",    "AABBCD",
                                             "AABBCCDD", "AABACADA", "",          "ABCDCB",
                                             "ABCDCBA",  "ABCDDCBA", "ABBACCADD", "AABAACAAD"};
constexpr int32_t kMaxContainerPhrases = 4;
constexpr int32_t kEmptyPhraseLength = 1024;
// Placements of one run: far beyond any song, small enough that a damaged length cannot stall the render.
constexpr int32_t kMaxPlacements = 10'000;

thread_local int32_t tContainerNesting = 0;

struct NestingGuard
{
    NestingGuard() { ++tContainerNesting; }
    ~NestingGuard() { --tContainerNesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

int32_t PhraseLengthOf(const PhraseDef& def)
{
    return def.length > 0 ? def.length : kEmptyPhraseLength;
}

// Renders one placed phrase at offset t of the container and copies its notes in.
void PlacePhrase(PhraseInstance& placed, PhraseNoteList& notes, int32_t containerStart, int64_t t,
                 int32_t length, RenderContext& context)
{
    placed.SetPosition(static_cast<int32_t>(containerStart + t));
    if (placed.definition.IsGenerated()) placed.definition.flags |= PhraseDef::kRegenerate;
    placed.Regenerate(&context);
    notes.InsertCopiesShifted(placed.rendered_notes, static_cast<int32_t>(t), length);
}
} // namespace

std::string_view PhraseArrangement(int32_t phrases, int32_t arrangement)
{
    if (phrases <= 1 || arrangement < 0) return "A";
    if (phrases == 2) return arrangement <= 10 ? kTwoPhrases[arrangement] : "A";
    if (arrangement > 11) return "A";
    return phrases == 3 ? kThreePhrases[arrangement] : kFourPhrases[arrangement];
}

void RunPhraseContainer(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    namespace P = container_parameter;
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    PhraseDef& def = instance->definition;
    const int32_t at = instance->GetPosition();
    NestingGuard nesting;

    const int32_t phrases =
        std::min(ReadGeneratorInt(controller, P::kPhrases, at, 0, 1 << 20) + 1, kMaxContainerPhrases);
    const int32_t arrangement = ReadGeneratorInt(controller, P::kArrangement, at, -1, 1 << 20);
    const bool inOrder = ReadGeneratorInt(controller, P::kInOrder, at, 0, 1) != 0;
    const RandomState seed = GeneratorDrawState(controller, P::kArrangement);
    RandomState state = seed;
    const int32_t length = instance->GetLength();
    const std::string_view pattern = PhraseArrangement(phrases, arrangement);

    def.notes.Clear(std::max(length, 0));
    PhraseNoteList& notes = def.notes;
    if (tContainerNesting > kMaxContainerNesting) return;

    const bool reuse =
        seed == controller.random_state2 && arrangement == controller.block_values[kLastArrangement] &&
        phrases == controller.block_values[kLastPhrases] && !controller.phrase_instances.empty();
    if (reuse)
    {
        int64_t t = 0;
        for (size_t i = 0; t < length && i < static_cast<size_t>(kMaxPlacements); ++i)
        {
            ControllerCompanion* companion =
                controller.phrase_instances[i < controller.phrase_instances.size() ? i : 0].get();
            PhraseInstance* placed = PhraseInstanceOf(companion);
            if (placed == nullptr) break;
            PlacePhrase(*placed, notes, at, t, length, context);
            t += PhraseLengthOf(placed->definition);
        }
        notes.SortEvents();
        return;
    }

    controller.random_state2 = seed;
    controller.phrase_instances.clear();
    std::vector<PhraseDef*> list;
    for (const auto& companion : controller.phrase_defs)
        if (PhraseDef* entry = PhraseDefOf(companion.get())) list.push_back(entry);
    const auto n = static_cast<int32_t>(list.size());

    std::array<int32_t, kMaxContainerPhrases> letters{0, 1, 2, 3};
    if (n > 0)
    {
        if (inOrder)
            for (int32_t j = 0; j < phrases; ++j)
                letters[static_cast<size_t>(j)] = std::min(j, n - 1);
        else
        {
            std::vector<int32_t> pool;
            for (int32_t i = 0; i < n; ++i)
                pool.push_back(i);
            for (int32_t j = 0; j < phrases; ++j)
            {
                const int32_t q = PickIndex(static_cast<int32_t>(pool.size()), RandomDouble(&state));
                letters[static_cast<size_t>(j)] = pool[static_cast<size_t>(q)];
                if (pool.size() > 1) pool.erase(pool.begin() + q);
            }
        }
    }

    // Which list entry each rendered phrase was made from: a phrase placed twice is a copy of its first
    // placement, with the same generator state.
    std::vector<int32_t> madeFrom;
    int64_t t = 0;
    for (size_t slot = 0; t < length && slot < static_cast<size_t>(kMaxPlacements); ++slot)
    {
        int32_t letter = 0;
        if (pattern.empty())
            letter = PickIndex(phrases, RandomDouble(&state));
        else
            letter = pattern[slot % pattern.size()] - 'A';
        const int32_t index = letters[static_cast<size_t>(std::clamp(letter, 0, kMaxContainerPhrases - 1))];
        if (index < 0 || index >= n) break;
        PhraseDef& source = *list[static_cast<size_t>(index)];
        if (source.length <= 0) source.length = kEmptyPhraseLength;
        std::unique_ptr<PhraseInstanceCompanion> placed;
        const auto earlier = std::find(madeFrom.begin(), madeFrom.end(), index);
        if (earlier != madeFrom.end())
        {
            const PhraseInstance* first = PhraseInstanceOf(
                controller.phrase_instances[static_cast<size_t>(earlier - madeFrom.begin())].get());
            placed = std::make_unique<PhraseInstanceCompanion>();
            placed->instance.CopyFrom(*first);
        }
        else
        {
            const PhraseInstance fresh(&source);
            placed = std::make_unique<PhraseInstanceCompanion>(fresh);
        }
        PlacePhrase(placed->instance, notes, at, t, length, context);
        controller.phrase_instances.push_back(std::move(placed));
        madeFrom.push_back(index);
        t += source.length;
    }
    controller.block_values[kLastArrangement] = arrangement;
    controller.block_values[kLastPhrases] = phrases;
    controller.block_values[kValidMark] = 1;
    controller.block_values[kLastLength] = length;
    notes.SortEvents();
}

void GivePhraseContainerDefaultBeat(PhraseDef& def)
{
    PhraseController* generator = def.note_generator.get();
    if (generator == nullptr) return;
    constexpr int32_t kBeatNoteLength = 64;
    constexpr int kHatVelocities[8] = {127, 123, 127, 119, 123, 123, 127, 122};
    static constexpr const char* kBeatNames[2] = {"BeatGM_Basic1", "BeatGM_Basic3"};
    for (size_t which = 0; which < 2 && which < generator->phrase_defs.size(); ++which)
    {
        auto* sub = dynamic_cast<PhraseDefCompanion*>(generator->phrase_defs[which].get());
        if (sub == nullptr) continue;
        sub->def.name = kBeatNames[which];
        PhraseNoteList& notes = sub->def.notes;
        notes.Clear(notes.length);
        for (const int32_t at : {0, 512, 640})
            if (which == 0 || at != 512) notes.AddEvent(PhraseNoteEvent(at, kBeatNoteLength, 36, 127));
        notes.AddEvent(PhraseNoteEvent(256, kBeatNoteLength, 40, 123));
        notes.AddEvent(PhraseNoteEvent(768, kBeatNoteLength, 40, 120));
        for (int i = 0; i < 8; ++i)
            notes.AddEvent(PhraseNoteEvent(i * 128, kBeatNoteLength, 42, kHatVelocities[i]));
        notes.SortEvents();
    }
}
