#include "generate/generators/RhythmLab.h"

#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/RhythmLabModel.h"
#include "model/controller/ControllerCompanion.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <memory>
#include <string>

namespace
{
constexpr uint32_t kRhythmLabKindFlags =
    0x20000; // draws at random: the inspector offers "Regenerate Rhythm!"
} // namespace

void SetupRhythmLab(PhraseController* controller)
{
    if (controller == nullptr) return;
    controller_companions::SetFactory(CompanionKind::AccentModel, &CreateSuperRhythm);

    controller->name =
        PString(kRhythmLabName, static_cast<int>(std::char_traits<char>::length(kRhythmLabName)));
    controller->flags = kRhythmLabKindFlags;
    controller->parameters.clear();
    AddParameter(*controller, {.key = "SRUI",
                               .label = "UI",
                               .kind = generator_parameter_kind::kRhythmLabEditor,
                               .flags = generator_parameter_flag::kConstantValue,
                               .caps = 59,
                               .value = 1.0f,
                               .format = "%0F",
                               .help = "Rhythm Lab UI"});
    auto model = std::make_unique<SuperRhythm>();
    model->SetLength(kRhythmLabInitialLength);
    controller->accent_model = std::move(model);
    controller->callback = &RunRhythmLab;
}

void FillRhythmLab(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                   const RenderContext* context)
{
    const int32_t phrase = phraseLength != 0 ? phraseLength : rhythm.length;
    const int32_t fill = GeneratorFillLength(controller, phrase, context);
    rhythm.Clear(fill >= 0 ? fill : -1);

    auto* model = dynamic_cast<SuperRhythm*>(controller.accent_model.get());
    if (model == nullptr) return;
    // A negative length (a broken stored phrase) fits the model to nothing rather than to a negative span.
    model->SetLength(fill >= 0 ? fill : 0);
    model->Render(rhythm);
}

void RunRhythmLab(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (target.instance == nullptr) return;
    PhraseInstance& instance = *target.instance;
    FillRhythmLab(controller, instance.definition.rhythm, instance.GetLength(), &context);
}

void FitChordGeneratorRhythmLab(PhraseDef& def, uint16_t signature)
{
    if (def.name != "Chord Generator" || def.rhythm_generator == nullptr ||
        def.rhythm_generator->name != kRhythmLabName)
        return;
    if (auto* model = dynamic_cast<SuperRhythm*>(def.rhythm_generator->accent_model.get()))
        model->SetSignatureRhythm(signature);
}
