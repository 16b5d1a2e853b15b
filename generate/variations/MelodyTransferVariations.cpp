#include "generate/variations/MelodyTransferVariations.h"

#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListTransforms.h"
#include "model/phrase/PhraseRhythmSections.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace
{
// NaN reads as 0, so a damaged value never reaches an integer conversion.
float MelodyParameter(const PhraseController& self, int32_t index, int32_t tick)
{
    const float value = self.ReadParameter(index, tick);
    return std::isnan(value) ? 0.0f : value;
}

// The dropped melody as notes resolved under the chord and scale at the target's start; null without a
// melody. adjust runs on the melody's notes before they are resolved.
//
// The melody is regenerated as a free-standing phrase (under a neutral context) rather than on the target's
// track: asking the track for its context would prepare that context anew while the run that called us is
// still using it.
std::unique_ptr<PhraseInstance> PrepareMelody(PhraseController& self, PhraseInstance& target,
                                              RenderContext& context,
                                              const std::function<void(PhraseNoteList&)>& adjust)
{
    const PhraseDef* melody = PhraseDefOf(self.phrase_def.get());
    if (melody == nullptr) return nullptr;
    auto instance = std::make_unique<PhraseInstance>(melody);
    RenderContext neutral;
    neutral.Reset();
    instance->Regenerate(&neutral);
    if (adjust) adjust(instance->rendered_notes);
    const int32_t at = target.GetPosition();
    const BasicChord* chord = context.GetChordAt(at);
    const Scale* scale = context.GetScaleAt(at);
    instance->CalculateNotePitches(0, instance->GetLength(), chord, scale, false, false, false);
    return instance;
}
} // namespace

void ApplyMelodyCallback(PhraseController& self, const RunTarget& target, RenderContext& context)
{
    if (target.instance == nullptr) return;
    PhraseInstance& instance = *target.instance;
    namespace p = apply_melody_param;
    const int32_t at = instance.GetPosition();
    const bool allNotes = MelodyParameter(self, p::kAllNotes, at) != 0.0f;
    const bool melodyAccents = MelodyParameter(self, p::kMelodyAccents, at) != 0.0f;
    const bool removeHigher = MelodyParameter(self, p::kRemoveHigher, at) != 0.0f;
    // Steps are bytes: a transposition beyond a byte's reach would only wrap.
    const int transpose = static_cast<int>(
        std::clamp(std::trunc(MelodyParameter(self, p::kMelodyTranspose, at)), -127.0f, 127.0f));
    const float melodyFactor = MelodyParameter(self, p::kMelodyExpression, at) / 100.0f;
    const float backgroundFactor = MelodyParameter(self, p::kBackgroundExpression, at) / 100.0f;

    const auto melody = PrepareMelody(self, instance, context,
                                      [&](PhraseNoteList& notes)
                                      {
                                          if (transpose != 0)
                                              for (PhraseNoteEvent& note : notes.events)
                                                  if (!note.IsDeleted())
                                                      note.steps =
                                                          static_cast<int8_t>(note.steps + transpose);
                                          if (melodyFactor != 1.0f) ScaleVelocities(notes, melodyFactor);
                                      });
    if (!melody) return;
    if (backgroundFactor != 1.0f) ScaleVelocities(instance.rendered_notes, backgroundFactor);
    ApplyMelody(instance.rendered_notes, melody->rendered_notes, allNotes, melodyAccents, removeHigher);
}

void ApplyShapeCallback(PhraseController& self, const RunTarget& target, RenderContext& context)
{
    if (target.instance == nullptr) return;
    PhraseInstance& instance = *target.instance;
    const auto melody = PrepareMelody(self, instance, context, nullptr);
    if (!melody) return;
    MergeRhythmAndMelody(instance.rendered_notes, melody->rendered_notes, instance.rendered_notes);
}
