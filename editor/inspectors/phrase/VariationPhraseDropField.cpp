/*
 * Builds the drop fields that the variation rows show for phrase and rhythm parameters, and hands
 * both builders to the row code through its factory setters. Each builder looks up the parameter,
 * creates a selector named by the parameter's key and links the selector's callback to the
 * caller's. The phrase field writes into the controller's attached phrase through a shared pointer
 * cell, while the rhythm field goes through the controller itself. Both return null without a
 * controller or a parameter at the index.
 */
#include "editor/inspectors/phrase/VariationPhraseDropField.h"

#include "editor/inspectors/VariationListRows.h"
#include "editor/inspectors/phrase/UIPhraseSelector.h"
#include "editor/inspectors/phrase/UIRhythmSelector.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseDefCompanion.h"

#include <memory>
#include <utility>

namespace
{
UIElement* MakeVariationPhraseField(PhraseController* controller, int32_t index,
                                    std::function<void()> changed)
{
    PhraseParameter* parameter = controller != nullptr ? controller->ParameterAt(index) : nullptr;
    if (parameter == nullptr) return nullptr;
    // A controller read without its phrase gets an empty one to drop into.
    if (PhraseDefOf(controller->phrase_def.get()) == nullptr)
        controller->phrase_def = std::make_unique<PhraseDefCompanion>();
    // The selector keeps a pointer to the pointer: the handler holds it for the selector's life.
    auto target = std::make_shared<PhraseDef*>(PhraseDefOf(controller->phrase_def.get()));
    auto* selector = new UIPhraseSelector(target.get(), true);
    selector->SetName(parameter->key.IsEmpty() ? "phrasedrop" : parameter->key.String());
    if (!parameter->help.IsEmpty()) selector->SetDropHelp(parameter->help.String());
    // The controller is held as a plain pointer, so it must outlive the selector. The parameter is
    // looked up again at each drop instead of being captured. Its text is set before the caller's
    // callback runs, so that callback already sees the new name.
    selector->changed = [target, controller, index, changed = std::move(changed)](UIPhraseSelector*)
    {
        // The field's caption names the phrase it holds.
        if (PhraseParameter* p = controller->ParameterAt(index)) p->text_min = (*target)->name;
        if (changed) changed();
    };
    return selector;
}
UIElement* MakeVariationRhythmField(PhraseController* controller, int32_t index,
                                    std::function<void()> changed)
{
    PhraseParameter* parameter = controller != nullptr ? controller->ParameterAt(index) : nullptr;
    if (parameter == nullptr) return nullptr;
    auto* selector = new UIRhythmSelector(parameter->text_min.String());
    selector->SetName(parameter->key.IsEmpty() ? "rhythmdrop" : parameter->key.String());
    // Also draws the stored rhythm: setting the controller refreshes the preview.
    selector->SetController(controller, index);
    if (!parameter->help.IsEmpty()) selector->SetDropHelp(parameter->help.String());
    // No caption to update here, unlike the phrase field: the selector has stored the dropped name
    // in the parameter before it calls this.
    selector->changed = [changed = std::move(changed)](UIRhythmSelector*)
    {
        if (changed) changed();
    };
    return selector;
}
} // namespace

void InstallVariationPhraseField()
{
    SetVariationPhraseFieldFactory(MakeVariationPhraseField);
    SetVariationRhythmFieldFactory(MakeVariationRhythmField);
}
