/*
 * Turns the table of built-in variation specs into PhraseController templates. The by-name,
 * build-all and registration functions all go through the one overload that takes a spec, so a
 * template has the same content whichever way it is asked for. Each call allocates a new
 * controller, so changing one template leaves the others alone.
 */
#include "generate/variations/VariationTemplates.h"

#include "model/controller/ControllerTemplates.h"

namespace
{
void FillParameter(PhraseParameter& parameter, const VariationParamSpec& spec)
{
    parameter.key = spec.key;
    parameter.label = spec.label;
    parameter.format = spec.format;
    parameter.help = spec.help;
    parameter.flags = spec.flags;
    parameter.envelope_flags = spec.envelope_flags;
    parameter.kind = spec.kind;
    parameter.min = spec.min;
    parameter.max = spec.max;
    parameter.text_min = spec.text_min;
    parameter.text_mid = spec.text_mid;
    parameter.text_max = spec.text_max;
    parameter.value = spec.value;
    parameter.int_value = spec.int_value;
}
} // namespace

std::unique_ptr<PhraseController> BuildVariation(const VariationSpec& spec)
{
    auto controller = std::make_unique<PhraseController>();
    controller->name = spec.name;
    controller->help = spec.help;
    controller->flags = spec.flags;
    controller->category = spec.category;
    // Parameters are added in table order. Callbacks read them by position, so reordering a spec's
    // parameters changes what its callback reads.
    for (const VariationParamSpec& parameter : spec.parameters)
        FillParameter(controller->AddParameter(), parameter);
    controller->callback = spec.callback;
    // Runs last, so the hook finds the parameters in place and can override what the table set.
    if (spec.finish != nullptr) spec.finish(*controller);
    return controller;
}

std::unique_ptr<PhraseController> BuildVariation(std::string_view name)
{
    for (const VariationSpec& spec : BuiltInVariationSpecs())
        if (name == spec.name) return BuildVariation(spec);
    return nullptr;
}

std::vector<std::unique_ptr<PhraseController>> BuildBuiltInVariations()
{
    std::vector<std::unique_ptr<PhraseController>> templates;
    templates.reserve(BuiltInVariationSpecs().size());
    for (const VariationSpec& spec : BuiltInVariationSpecs())
        templates.push_back(BuildVariation(spec));
    return templates;
}

void RegisterVariationTemplates()
{
    // The factory keeps a reference to the table entry, not a copy, so the spec table must outlive
    // the registration.
    for (const VariationSpec& spec : BuiltInVariationSpecs())
        controller_templates::Register(TemplateKind::Variation, spec.name,
                                       [&spec] { return BuildVariation(spec); });
    for (const VariationAlias& alias : VariationAliases())
        controller_templates::RegisterAlias(TemplateKind::Variation, alias.old_name, alias.name);
}
