#pragma once

#include <cstdint>
#include <memory>
#include <span>

class PhraseController;
class PhraseDB;
class PhraseDef;

// How the registry gives a pitch generator its rhythm.
enum class RhythmSetup : uint8_t
{
    None,          // no rhythm controller
    RhythmLab,     // "Rhythm Lab" with a preset, a note count and an expectedness
    CopyGenerator, // a copy of a rhythm generator's note generator
};

// One built-in generator as the registry builds it.
struct BuiltInGenerator
{
    const char* name;
    bool rhythm; // rhythm generators go to the generator list, pitch generators to the phrase library
    uint32_t def_flags;
    uint32_t kind_flags;
    void (*initialize)(PhraseController& controller);
    RhythmSetup rhythm_setup = RhythmSetup::None;
    const char* rhythm_source = nullptr; // preset name or rhythm generator name
    int32_t note_count = 0;
    float expectedness = -1.0f; // below 0: the model's own
};

inline constexpr const char* kRhythmGeneratorCategory = "Rhythm Generators";
inline constexpr const char* kPitchGeneratorCategory = "Generators";

// The 41 built-in generators in registry order: the 17 rhythm generators, then the 24 pitch generators.
std::span<const BuiltInGenerator> BuiltInGenerators();

// Builds every built-in generator: the rhythm generators become the generator list (emptied first), the pitch
// generators records of database (skipped when it is null). Every generator is also registered by name with
// the controller templates, with the older names stored phrases may carry, as are "Manual Editing" and
// "Dummy", and the rhythm fitter is installed for PhraseController::FitRhythm. Called by the phrase library's
// construction.
void RegisterBuiltInGenerators(PhraseDB* database);
// Only the controller templates (for code that reads stored phrases without a phrase library).
void RegisterGeneratorTemplates();

// The generator list: the rhythm generators' definitions in registry order.
int32_t CountGeneratorList();
const PhraseDef* GeneratorListAt(int32_t index);
// Deletes every definition of the generator list.
void ClearGeneratorList();

// The first rhythm generator definition of that name, letters compared without case; null when none.
const PhraseDef* FindGeneratorDef(const char* name);
// A new rhythm controller: a copy of that rhythm generator's note generator (the generator list's, else the
// built-in one's, as the list is empty while the libraries are unloaded), or a "Manual Editing" controller
// for that name, an unknown name or a generator without note generator.
std::unique_ptr<PhraseController> CreateRhythmController(const char* name);

// Builds the definition of a built-in generator as the registry does (without adding it anywhere).
std::unique_ptr<PhraseDef> BuildGeneratorDef(const BuiltInGenerator& generator);
