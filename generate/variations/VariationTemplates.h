#pragma once

#include "model/controller/PhraseController.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// How a built-in variation's parameter descriptor is filled; a field left out keeps the default of a fresh
// PhraseParameter.
struct VariationParamSpec
{
    const char* key = "";
    const char* label = "";
    const char* format = "";
    const char* help = "";
    uint32_t flags = 0;
    uint32_t envelope_flags = 0;
    int32_t kind = parameter_kind::kSlider;
    float min = 0.0f;
    float max = 1.0f;
    const char* text_min = "";
    const char* text_mid = "";
    const char* text_max = "";
    float value = 0.0f;
    int32_t int_value = PhraseParameter::kDefaultIntValue;
};

// One built-in variation: what its template is made of.
struct VariationSpec
{
    const char* name = "";
    const char* help = "";
    uint32_t flags = 0;
    VariationCategory category = VariationCategory::None;
    std::span<const VariationParamSpec> parameters;
    // Null while the variation's algorithm is not built: running it then does nothing.
    PhraseCallback callback = nullptr;
    // Fields the table cannot express (a colour, a curve point, a second range).
    void (*finish)(PhraseController&) = nullptr;
};

// The built-in variations in registration order.
std::span<const VariationSpec> BuiltInVariationSpecs();

// Names that stored data of older releases may carry, and the variation each stands for.
struct VariationAlias
{
    const char* old_name;
    const char* name;
};
std::span<const VariationAlias> VariationAliases();

// A fresh template made from a spec; the caller owns it.
std::unique_ptr<PhraseController> BuildVariation(const VariationSpec& spec);
// A fresh template of the built-in variation with exactly this name (no aliases); null when there is none.
std::unique_ptr<PhraseController> BuildVariation(std::string_view name);

// Every built-in template, in registration order; the caller owns them.
std::vector<std::unique_ptr<PhraseController>> BuildBuiltInVariations();

// Makes every built-in variation, and the older names, known to controller_templates
// (TemplateKind::Variation), so that stored phrases and tracks can read their variations without a
// VariationDB. Idempotent; the factories build from the specs and do not depend on any database.
void RegisterVariationTemplates();
