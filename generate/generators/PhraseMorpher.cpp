/*
 * Reads the controller's options into one flag word, checks that the phrases to morph between are
 * still on the track and hands both to MorphPhrase. Parameters 1 to 5 hold the options, while
 * parameter 0 carries the random state, the only thing kept here from one run to the next.
 */
#include "generate/generators/PhraseMorpher.h"

#include "generate/generators/PhraseMorph.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/MorphSources.h"
#include "model/song/Track.h"

namespace
{
constexpr uint32_t kGridOfChoice[] = {phrase_morph::kNoTimeMovement, 256, 128, 64, 32, 16, 8};
constexpr uint32_t kOtherGrid = 4;
} // namespace

uint32_t MorphFlagsOf(const PhraseController& controller)
{
    const float hsnap = controller.GetParamValue(1);
    const float vsnap = controller.GetParamValue(2);
    // The loop replaces the whole word, so the other options have to be added after it. An hsnap
    // of 2 gives a grid of 128; a value equal to none of 0 to 6, such as 2.5, keeps 4.
    uint32_t flags = phrase_morph::kAlwaysSet | kOtherGrid;
    for (int choice = 0; choice < 7; ++choice)
        if (hsnap == static_cast<float>(choice)) flags = phrase_morph::kAlwaysSet | kGridOfChoice[choice];
    if (vsnap == 1.0f)
        flags |= phrase_morph::kSnapToSemitones;
    else if (vsnap != 0.0f)
        flags |= phrase_morph::kSnapToScale;
    if (controller.GetParamValue(3) != 0.0f) flags |= phrase_morph::kPairChanges;
    if (controller.GetParamValue(4) != 0.0f) flags |= phrase_morph::kChordsTogether;
    if (controller.GetParamValue(5) != 0.0f) flags |= phrase_morph::kAutoTranspose;
    return flags;
}

void RunPhraseMorpher(PhraseController& controller, const RunTarget& target, RenderContext&)
{
    PhraseInstance* instance = target.instance;
    if (instance == nullptr || instance->track == nullptr || controller.CountParameters() == 0) return;
    const MorphSources sources = GetMorphSources(*instance);
    // The envelope's references are borrowed: each is followed only while the morpher's track still holds it.
    const Track* track = instance->track;
    const auto onTrack = [&](const PhraseInstance* p)
    { return p != nullptr && p != instance && track->ContainsPhrase(p); };
    if (!onTrack(sources.source)) return;
    const PhraseInstance* to = onTrack(sources.target) ? sources.target : nullptr;

    RandomState& seed = controller.ParameterAt(0)->random_state;
    if (seed.s0 == 0) RandomSeed(&seed);
    // The engine draws from a copy, so the stored state does not advance and a rerun with the same
    // inputs gives the same morph.
    RandomState copy = seed;
    phrase_morph::MorphPhrase(instance, sources.source, to, MorphFlagsOf(controller), &copy);
}
