#include "generate/generators/GeneratorRegistry.h"

#include "framework/PString.h"
#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/GeneratorSettings.h"
#include "generate/generators/GeneratorSetups.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/MotiveGenerator.h"
#include "generate/generators/PhraseDB.h"
#include "generate/generators/RhythmFitting.h"
#include "generate/generators/RhythmLabModel.h"
#include "generate/generators/UtilityControllers.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/MelodyRegeneratorHook.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RhythmFitterHook.h"
#include "model/phrase/PhraseDef.h"
#include "model/song/Track.h"

#include <mutex>
#include <vector>

namespace
{
namespace D = generator_def_flags;
using R = RhythmSetup;

constexpr BuiltInGenerator kGenerators[] = {
    // Rhythm generators.
    {"Rhythm Lab", true, D::kRhythm, 0x20000, &InitializeRhythmLab},
    {"Clave Rhythm", true, D::kRhythm, 0x20000, &InitializeClaveRhythm},
    {"Schillinger's Interference", true, D::kRhythmFixed, 0, &InitializeSchillingersInterference},
    {"Subdivision", true, D::kRhythm, 0x20000, &InitializeSubdivision},
    {"Polyrhythm", true, D::kRhythmFixed, 0, &InitializePolyrhythm},
    {"Generic Rhythm", true, D::kRhythm, 0x20000, &InitializeGenericRhythm},
    {"Probabilistic Rhythm", true, D::kRhythm, 0x20000, &InitializeProbabilisticRhythm},
    {"Euclidean Rhythm", true, D::kRhythm, 0, &InitializeEuclideanRhythm},
    {"Smooth Rhythm", true, D::kRhythm, 0x20000, &InitializeSmoothRhythm},
    {"Modern Rhythm", true, D::kRhythm, 0x20000, &InitializeModernRhythm},
    {"Modern Random Rhythm", true, D::kRhythm, 0x20000, &InitializeModernRandomRhythm},
    {"Modern Irregular Rhythm", true, D::kRhythm, 0x20000, &InitializeModernIrregularRhythm},
    {"Modern Rhythm Patterns", true, D::kRhythm, 0x20000, &InitializeModernRhythmPatterns},
    {"Retro Rhythm", true, D::kRhythm, 0x20000, &InitializeRetroRhythm},
    {"Simple Divisions", true, D::kRhythmFixed, 0, &InitializeSimpleDivisions},
    {"Toggle Divisions", true, D::kRhythmFixed, 0, &InitializeToggleDivisions},
    {"Follow Track", true, D::kRhythmFixed, 0x8000, &InitializeFollowTrack},
    // Pitch generators.
    {"Chord Generator", false, D::kPitchFixedWithRhythm, 0, &InitializeChordGenerator, R::RhythmLab,
     "1/4 and 1/8 accented in 4/4", 4, 1.0f},
    {"Generic Generator", false, D::kPitchWithRhythm, 0x20000, &InitializeGenericGenerator, R::RhythmLab,
     "1/4 and 1/8 and 1/16", 6, 0.6f},
    {"Bass Generator", false, D::kPitchWithRhythm, 0x20000, &InitializeBassGenerator, R::RhythmLab,
     "1/4 and 1/8", 4, 0.5f},
    {"Vidude Zazavev", false, D::kMorph, 0x20000, &InitializeVidudeZazavev},
    {"Phrase Container", false, D::kPitch, 0x30000, &InitializePhraseContainer},
    {"Percussion Generator", false, D::kPitch, 0x1020000, &InitializePercussionGenerator},
    {"Motive Generator", false, D::kPitch, 0x60020000, &InitializeMotiveGenerator},
    {"Fingerpicking Generator", false, D::kPitchWithRhythm, 0x20000, &InitializeFingerpickingGenerator,
     R::RhythmLab, "1/8 and 1/16", 0, 1.0f},
    {"Random Melody Generator", false, D::kMelodyWithRhythm, 0xA00C0, &InitializeRandomMelodyGenerator,
     R::RhythmLab, "1/4 and 1/8 and 1/16", 6, 0.6f},
    {"Melody Generator", false, D::kMelodyWithRhythm, 0x400A00C0, &InitializeMelodyGenerator, R::RhythmLab,
     "1/4 and 1/8 and 1/16", 6, 0.6f},
    {"Melody Generator v2", false, D::kMelodyWithRhythm, 0xA00C0, &InitializeMelodyGeneratorV2, R::RhythmLab,
     "1/4 and 1/8 and 1/16", 6, 0.6f},
    {"Dyads Run Generator", false, D::kPitchFixedWithRhythm, 0xC0, &InitializeDyadsRunGenerator, R::RhythmLab,
     "1/4 and 1/8", 5, 0.5f},
    {"Piano Run Generator", false, D::kPitchFixedWithRhythm, 0xC0, &InitializePianoRunGenerator, R::RhythmLab,
     "1/4 and 1/8 and 1/16", 0, 0.6f},
    {"Strings Staccato Generator", false, D::kPitch, 0x20000, &InitializeStringsStaccatoGenerator},
    {"Arpeggiator", false, D::kPitchWithRhythm, 0x40, &InitializeArpeggiator, R::RhythmLab, "1/16", 0, 0.5f},
    {"Rest", false, D::kPitch, 0x100000, &InitializeRest},
    {"Ostinato Generator", false, D::kPitchWithRhythm, 0x40, &InitializeOstinatoGenerator, R::RhythmLab,
     "1/16", 0, 0.5f},
    {"DUVO Duvazozuriz", false, D::kPitch, 0, &InitializeMarkovGenerator},
    {"Markov Melody Generator", false, D::kPitchWithRhythm, 0x40, &InitializeMarkovMelodyGenerator,
     R::CopyGenerator, "Subdivision"},
    {"Piano Chord Pattern Generator", false, D::kPitchFixedWithRhythm, 0x4020000,
     &InitializePianoChordPatternGenerator, R::RhythmLab, "1/4 and 1/8 and 1/16", 8, 1.0f},
    {"Strum Pattern Generator", false, D::kPitchWithRhythm, 0x8020000, &InitializeStrumPatternGenerator,
     R::CopyGenerator, "Subdivision"},
    {"Modern Chord Pattern Generator", false, D::kPitchWithRhythm, 0x20000,
     &InitializeModernChordPatternGenerator, R::CopyGenerator, "Modern Rhythm"},
    {"Rhythm Mapper", false, D::kPitchWithRhythm, 0x10020000, &InitializeRhythmMapper, R::CopyGenerator,
     "Simple Divisions"},
    {"Random Note Generator", false, D::kPitch, 0x20000, &InitializeRandomNoteGenerator},
};

// Older names of stored generators.
struct Alias
{
    TemplateKind kind;
    const char* old_name;
    const char* name;
};

constexpr Alias kGeneratorAliases[] = {
    {TemplateKind::Generator, "Melody Editor", "Motive Generator"},
    {TemplateKind::Generator, "Markov Generator", "DUVO Duvazozuriz"},
    {TemplateKind::RhythmGenerator, "Simple Intervals", "Simple Divisions"},
    {TemplateKind::RhythmGenerator, "Toggle Intervals", "Toggle Divisions"},
    {TemplateKind::RhythmGenerator, "Bass Rhythm", "Retro Rhythm"},
};

std::mutex gListMutex;
std::vector<std::unique_ptr<PhraseDef>> gGeneratorList;

PString CopyText(const char* text)
{
    return PString(text, static_cast<int>(std::char_traits<char>::length(text)));
}

// A copy of the note generator of the rhythm generator of that name: the generator list's, else one built
// anew from the table. The list is empty while the libraries are unloaded (an editor that has gone) or
// before they load, and a pitch generator built then (the chord track of a MIDI export) would otherwise get
// no rhythm at all and sound nothing. Null for a name no rhythm generator has.
std::unique_ptr<PhraseController> RhythmGeneratorCopy(const char* name)
{
    if (name == nullptr) return nullptr;
    {
        std::lock_guard lock(gListMutex);
        for (const auto& def : gGeneratorList)
            if (CompareNoCase(def->name.String(), name) == 0)
                return def->note_generator ? std::make_unique<PhraseController>(*def->note_generator)
                                           : nullptr;
    }
    for (const BuiltInGenerator& generator : kGenerators)
        if (generator.rhythm && CompareNoCase(generator.name, name) == 0)
            return std::move(BuildGeneratorDef(generator)->note_generator);
    return nullptr;
}

// The repetition the user's settings give a new rhythm controller.
void SetDefaultVariations(PhraseController& rhythm)
{
    rhythm.repeat_variations = ReadPhraseSetting(generator_settings::kDefaultRhythmVariations);
    rhythm.repeat_variation_amount =
        static_cast<uint32_t>(ReadPhraseSetting(generator_settings::kDefaultRhythmVariationOrder));
}

void SetUpRhythm(PhraseDef& def, const BuiltInGenerator& generator)
{
    const int32_t defaultLength = ReadPhraseSetting(generator_settings::kDefaultRhythmLength);
    if (generator.rhythm_setup == RhythmSetup::RhythmLab)
    {
        def.rhythm_generator = CreateRhythmController("Rhythm Lab");
        if (auto* model = dynamic_cast<SuperRhythm*>(def.rhythm_generator->accent_model.get()))
        {
            SelectRhythmLabPreset(*model, generator.rhythm_source);
            model->note_count = generator.note_count;
            if (generator.expectedness >= 0.0f) model->expectedness = generator.expectedness;
        }
        def.rhythm_generator->rhythm_length = defaultLength;
        def.rhythm_generator->stretch_to_length = 0;
        SetDefaultVariations(*def.rhythm_generator);
    }
    else if (generator.rhythm_setup == RhythmSetup::CopyGenerator)
    {
        std::unique_ptr<PhraseController> source = RhythmGeneratorCopy(generator.rhythm_source);
        if (!source) source = RhythmGeneratorCopy(kGenerators[0].name);
        def.rhythm_generator = source ? std::move(source) : std::make_unique<PhraseController>();
        const bool keepsLength = std::string_view(generator.name) == "Rhythm Mapper";
        if (!keepsLength) def.rhythm_generator->rhythm_length = defaultLength;
        def.rhythm_generator->stretch_to_length = 0;
        SetDefaultVariations(*def.rhythm_generator);
    }
}

void RegisterTemplate(TemplateKind kind, const PhraseController& prototype)
{
    auto shared = std::make_shared<const PhraseController>(prototype);
    controller_templates::Register(kind, prototype.name.View(),
                                   [shared] { return std::make_unique<PhraseController>(*shared); });
}

void RegisterUtilityTemplates()
{
    controller_templates::Register(TemplateKind::RhythmGenerator, kManualEditingName,
                                   []
                                   {
                                       auto controller = std::make_unique<PhraseController>();
                                       InitManualEditing(*controller);
                                       return controller;
                                   });
    controller_templates::Register(TemplateKind::Generator, kDummyName,
                                   []
                                   {
                                       auto controller = std::make_unique<PhraseController>();
                                       InitDummy(*controller);
                                       return controller;
                                   });
    for (const Alias& alias : kGeneratorAliases)
        controller_templates::RegisterAlias(alias.kind, alias.old_name, alias.name);
}
} // namespace

std::span<const BuiltInGenerator> BuiltInGenerators()
{
    return kGenerators;
}

std::unique_ptr<PhraseDef> BuildGeneratorDef(const BuiltInGenerator& generator)
{
    auto def = std::make_unique<PhraseDef>();
    def->name = CopyText(generator.name);
    def->category = CopyText(generator.rhythm ? kRhythmGeneratorCategory : kPitchGeneratorCategory);
    def->flags = generator.def_flags;
    def->length = 0;
    def->notes.Clear(0);
    def->note_generator = std::make_unique<PhraseController>();
    generator.initialize(*def->note_generator);
    def->note_generator->name = CopyText(generator.name);
    def->note_generator->flags = generator.kind_flags;
    if (MelodySettingsOf(*def->note_generator) != nullptr) def->length = kMotiveGeneratorLength;
    SetUpRhythm(*def, generator);
    return def;
}

void RegisterBuiltInGenerators(PhraseDB* database)
{
    ClearGeneratorList();
    RegisterUtilityTemplates();
    rhythm_fitter::Install(&FitRhythmGenerator);
    melody_regenerator::Install(&RegenerateMotiveGeneratorSettings);
    // Without it a generated phrase dropped on a percussion track keeps the callback of a generator whose
    // parameters it just lost.
    Track::SetRhythmOnlySetup(&InitDummy);
    for (const BuiltInGenerator& generator : kGenerators)
    {
        std::unique_ptr<PhraseDef> def = BuildGeneratorDef(generator);
        const TemplateKind kind = generator.rhythm ? TemplateKind::RhythmGenerator : TemplateKind::Generator;
        RegisterTemplate(kind, *def->note_generator);
        if (generator.rhythm)
        {
            std::lock_guard lock(gListMutex);
            gGeneratorList.push_back(std::move(def));
        }
        else if (database != nullptr)
            database->AddPhraseDef(true, std::move(def), kPitchGeneratorCategory, false);
    }
}

void RegisterGeneratorTemplates()
{
    RegisterBuiltInGenerators(nullptr);
}

int32_t CountGeneratorList()
{
    std::lock_guard lock(gListMutex);
    return static_cast<int32_t>(gGeneratorList.size());
}

const PhraseDef* GeneratorListAt(int32_t index)
{
    std::lock_guard lock(gListMutex);
    if (index < 0 || index >= static_cast<int32_t>(gGeneratorList.size())) return nullptr;
    return gGeneratorList[static_cast<size_t>(index)].get();
}

void ClearGeneratorList()
{
    std::lock_guard lock(gListMutex);
    gGeneratorList.clear();
}

const PhraseDef* FindGeneratorDef(const char* name)
{
    if (name == nullptr) return nullptr;
    std::lock_guard lock(gListMutex);
    for (const auto& def : gGeneratorList)
        if (CompareNoCase(def->name.String(), name) == 0) return def.get();
    return nullptr;
}

std::unique_ptr<PhraseController> CreateRhythmController(const char* name)
{
    if (name != nullptr && CompareNoCase(name, kManualEditingName) != 0)
        if (std::unique_ptr<PhraseController> controller = RhythmGeneratorCopy(name)) return controller;
    auto controller = std::make_unique<PhraseController>();
    InitManualEditing(*controller);
    return controller;
}
