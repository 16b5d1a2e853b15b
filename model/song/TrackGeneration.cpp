#include "model/song/Track.h"

#include "model/controller/ControllerTemplates.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/IdeaRandom.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace
{
// A run holds at most this many phrases, rhythms and variations; larger counts can only come from a stored
// file and are cut to it.
constexpr int32_t kMaxRunItems = 16;
constexpr int32_t kFallbackBarLength = 1024;
} // namespace

std::unique_ptr<PhraseController> Track::MakeManualRhythm(const PhraseDef& rhythm, int32_t length)
{
    std::unique_ptr<PhraseController> controller =
        controller_templates::Create(TemplateKind::RhythmGenerator, "Manual Editing");
    if (!controller)
    {
        controller = std::make_unique<PhraseController>();
        controller->name = "Manual Editing";
    }
    controller->note_list = std::make_unique<PhraseNoteList>(rhythm.notes);
    controller->rhythm_length = length;
    return controller;
}

bool Track::LacksIdeaPhrases(PString* status)
{
    if (!ideaPhrases.IsEmpty() || ideaPhraseCount < 1) return false;
    if (status != nullptr)
        *status += PString::Format("Track '%s' cannot be generated due to lack of phrases!\n",
                                   GetDisplayName().String());
    return true;
}

void Track::Generate(SongFragment* fragment, PString* status)
{
    const auto report = [status](const PString& text)
    {
        if (status != nullptr) *status += text;
    };
    if (LacksIdeaPhrases(status)) return;
    if (fragment == nullptr || fragment->CountChildren() == 0)
    {
        report(PString("Internal Error! Part has no line!\n"));
        return;
    }
    SongFragment* target = fragment->ChildAt(0);
    int32_t barLength = target->GetTimeSignature().TicksPerBar();
    if (barLength <= 0) barLength = kFallbackBarLength;

    // Copies made for this run only; every placed phrase takes its own copy of its definition.
    std::vector<std::unique_ptr<PhraseDef>> temporaries;
    // Pool phrases taken out of the pool: their definitions serve the run, so they go when it ends.
    std::vector<std::unique_ptr<PhraseInstance>> retired;

    const int32_t poolSize = ideaPhrases.CountItems();
    const int32_t wanted = std::clamp(ideaPhraseCount, 0, kMaxRunItems);
    std::vector<PhraseDef*> chosen;
    std::vector<int32_t> used;
    const auto choose = [&](int32_t index)
    {
        chosen.push_back(&ideaPhrases.ItemAt(index)->definition);
        used.push_back(index);
    };
    if (poolSize < wanted)
    {
        std::vector<int32_t> generated;
        for (int32_t i = 0; i < poolSize; ++i)
        {
            choose(i);
            if (ideaPhrases.ItemAt(i)->definition.note_generator) generated.push_back(i);
        }
        for (int32_t extra = 0; !generated.empty() && poolSize + extra < wanted; ++extra)
        {
            const int32_t index = generated[static_cast<size_t>(extra) % generated.size()];
            temporaries.push_back(std::make_unique<PhraseDef>(ideaPhrases.ItemAt(index)->definition));
            chosen.push_back(temporaries.back().get());
            used.push_back(index);
        }
    }
    else if (ideaRandomPhrases != 0)
    {
        for (int32_t index : idea_random::OrderedSample(wanted, poolSize))
            choose(index);
    }
    else
    {
        for (int32_t i = 0; i < wanted; ++i)
            choose(i);
    }

    if (ideaRemoveUsed != 0)
    {
        std::sort(used.begin(), used.end(), std::greater<>());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        for (int32_t index : used)
            if (index >= 0 && index < ideaPhrases.CountItems())
                retired.emplace_back(ideaPhrases.TList<PhraseInstance*>::RemoveAt(index));
    }

    for (PhraseDef* def : chosen)
        def->RequestRegeneration(true, true, false);

    ArrangeInput input;
    input.link = true;
    if (ideaRhythmCount > 0 && !ideaRhythms.IsEmpty())
    {
        const int32_t pool = ideaRhythms.CountItems();
        const int32_t count = std::min({ideaRhythmCount, pool, kMaxRunItems});
        for (int32_t index : idea_random::OrderedSample(count, pool))
            input.rhythms.push_back(ideaRhythms.ItemAt(index));
        size_t next = 0;
        for (PhraseDef*& def : chosen)
        {
            if (!def->note_generator || !def->rhythm_generator) continue;
            temporaries.push_back(std::make_unique<PhraseDef>(*def));
            PhraseDef* copy = temporaries.back().get();
            copy->rhythm_generator = MakeManualRhythm(*input.rhythms[next], copy->length);
            next = (next + 1) % input.rhythms.size();
            def = copy;
        }
    }

    ideaVariationsPerPhrase = std::floor(ideaVariationsPerPhrase * 10.0f + 0.5f) * 0.1f;
    const int32_t variationPool = ideaVariations.CountItems();
    const int32_t variationCount = std::clamp(std::min(ideaVariationCount, variationPool), 0, kMaxRunItems);
    std::vector<int32_t> picked = idea_random::OrderedSample(variationCount, variationPool);
    if (ideaRandomVariations == 0) std::sort(picked.begin(), picked.end());
    for (int32_t index : picked)
        input.variations.push_back(ideaVariations.ItemAt(index));

    input.definitions = chosen;
    for (const PhraseDef* def : chosen)
        input.lengths.push_back(def->length > 0 ? def->length : barLength);
    input.magnet = ideaMagnet;
    input.lock = ideaLock;
    input.inOrder = ideaVariationsInOrder != 0;

    if (ideaArrangement == -3)
    {
        if (ideaCustomOrder.IsEmpty()) ideaCustomOrder = "A";
        const PString order = ideaCustomOrder;
        ArrangeByCustomOrder(target, order, input);
    }
    else
    {
        ArrangeByPreset(target, ideaArrangement, input);
    }
}
