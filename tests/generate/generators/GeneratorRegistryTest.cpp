#include "generate/generators/GeneratorRegistry.h"

#include "../../model/song/TrackTestSupport.h"
#include "framework/PBuffer.h"
#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/PhraseDB.h"
#include "generate/generators/RhythmLabModel.h"
#include "generate/generators/UtilityControllers.h"
#include "library/DatabaseRecord.h"
#include "model/controller/ControllerCompanion.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseDefCompanion.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace K = generator_parameter_kind;

struct ExpectedGenerator
{
    const char* name;
    const char* category;
    uint32_t def_flags;
    uint32_t kind_flags;
    const char* keys; // parameter keys in order, comma separated
};

constexpr const char* kRhythm = "Rhythm Generators";
constexpr const char* kPitch = "Generators";

const ExpectedGenerator kExpected[] = {
    {"Rhythm Lab", kRhythm, 0x100080, 0x20000, "SRUI"},
    {"Clave Rhythm", kRhythm, 0x100080, 0x20000, "type,remo,add,multi"},
    {"Schillinger's Interference", kRhythm, 0x100880, 0,
     "duration1,phase1,duration2,phase2,duration3,phase3,pulsewidth,onep,twop,threep"},
    {"Subdivision", kRhythm, 0x100080, 0x20000, "mode,numsub"},
    {"Polyrhythm", kRhythm, 0x100880, 0, "div1,div2,div3,beats"},
    {"Generic Rhythm", kRhythm, 0x100080, 0x20000, "density,phints,stresslevels"},
    {"Probabilistic Rhythm", kRhythm, 0x100080, 0x20000, "division,density,randomness,stresslevels"},
    {"Euclidean Rhythm", kRhythm, 0x100080, 0, "steps,density,offset,mirror,division"},
    {"Smooth Rhythm", kRhythm, 0x100080, 0x20000, "smallestdur,longestdur,allow121"},
    {"Modern Rhythm", kRhythm, 0x100080, 0x20000, "divide,leadin,remove16th,complexity"},
    {"Modern Random Rhythm", kRhythm, 0x100080, 0x20000, "density,complexity,notes,shuffle"},
    {"Modern Irregular Rhythm", kRhythm, 0x100080, 0x20000, "division,divused,longnote,longlen,lengths"},
    {"Modern Rhythm Patterns", kRhythm, 0x100080, 0x20000, "complexity,notes"},
    {"Retro Rhythm", kRhythm, 0x100080, 0x20000, "insert,length"},
    {"Simple Divisions", kRhythm, 0x100880, 0, "division,weakaccent,strgaccent,accentevery"},
    {"Toggle Divisions", kRhythm, 0x100880, 0, "toggle"},
    {"Follow Track", kRhythm, 0x100880, 0x8000, "trackid"},
    {"Chord Generator", kPitch, 0x100B40, 0, "notesel,addbass"},
    {"Generic Generator", kPitch, 0x100340, 0x20000,
     "chordscalenotes,partialpoly,allowedpartialpoly,noterepetition,chdnotesel,othnotesel"},
    {"Bass Generator", kPitch, 0x100340, 0x20000, "notesel,gmove,lmove,transpose"},
    {"Vidude Zazavev", kPitch, 0x10D300, 0x20000, "src,hsnap,vsnap,pair,chord2gether,xpose"},
    {"Phrase Container", kPitch, 0x100300, 0x30000, "numphr,arrangement,list,phrcont_inorder"},
    {"Percussion Generator", kPitch, 0x100300, 0x1020000, "complexui"},
    {"Motive Generator", kPitch, 0x100300, 0x60020000, "complexui"},
    {"Fingerpicking Generator", kPitch, 0x100340, 0x20000, "notesel,bass,retrigger,sustain,pattern"},
    {"Random Melody Generator", kPitch, 0x100348, 0xA00C0, "options,harmonyprob,noterange,repetition"},
    {"Melody Generator", kPitch, 0x100348, 0x400A00C0,
     "mode,meloptions,allowedmotion,firstnote,lastnote,mel2ndlastnote,climax,afterleap,stepleapprop,"
     "repetition,"
     "noterange,expectedmovemnt"},
    {"Melody Generator v2", kPitch, 0x100348, 0xA00C0,
     "scaleprob,allowedmotion,firstnote,lastnote,afterleap,stepleapprop,repetition,noterange,"
     "expectedmovemnt"},
    {"Dyads Run Generator", kPitch, 0x100B40, 0xC0, "direction,interval,poly"},
    {"Piano Run Generator", kPitch, 0x100B40, 0xC0, "tech,direction,upmotion,dnmotion"},
    {"Strings Staccato Generator", kPitch, 0x100300, 0x20000, "poly,density"},
    {"Arpeggiator", kPitch, 0x100340, 0x40, "notesel,shape,keyrange,retrigger,fill,fillvelo"},
    {"Rest", kPitch, 0x100300, 0x100000, ""},
    {"Ostinato Generator", kPitch, 0x100340, 0x40, "pattern,repeat,retrigger,chdbase,numvaria,allowedmotion"},
    {"DUVO Duvazozuriz", kPitch, 0x100300, 0,
     "learn,expectedness,matchrhy,matchmov,matchscl,noterange,scaleopt,chordnopt,longestchain,biggestjump,"
     "allowrep,structure,veloequal"},
    {"Markov Melody Generator", kPitch, 0x100340, 0x40,
     "135grf,135,opt135,132grf,132,opt132,130grf,130,opt130,536grf,536,opt536,534grf,534,opt534,532grf,532,"
     "opt532,335grf,335,opt335,331grf,331,opt331,121grf,121,212grf,212,122grf,122,211grf,211,111grf,111,"
     "rndprst,"
     "reset,learn"},
    {"Piano Chord Pattern Generator", kPitch, 0x100B40, 0x4020000,
     "pianopattern,position,mode,7th,7thdrop,9th,9thdrop,11th,11thdrop,13th,13thdrop,bass,bassvelo,"
     "humanstart,"
     "humanstart2,humanlength,humanvelo,rootless"},
    {"Strum Pattern Generator", kPitch, 0x100340, 0x8020000,
     "strumpattern,strongpluckvelo,medpluckvelo,softpluckvelo,muteks,lastusedstrm,usesoftstrumasmute,"
     "usenonmutedks,nonmuteks,useautomute,automute"},
    {"Modern Chord Pattern Generator", kPitch, 0x100340, 0x20000,
     "chordplacement,chordnote,chordpolyphony,chordnotelen,bassplacement,bassnote,bassoctave,bassnotelen"},
    {"Rhythm Mapper", kPitch, 0x100340, 0x10020000, "mapping,opt,restore"},
    {"Random Note Generator", kPitch, 0x100300, 0x20000, "noterange,velocity"},
};

// Selected descriptors: kind, flags, capability word, range and default.
struct ExpectedParameter
{
    const char* generator;
    const char* key;
    int32_t kind;
    uint32_t flags;
    uint32_t caps;
    float min;
    float max;
    float value;
};

const ExpectedParameter kParameters[] = {
    {"Rhythm Lab", "SRUI", K::kRhythmLabEditor, 0x1, 59, 0, 1, 1},
    {"Clave Rhythm", "multi", K::kChoice, 0x1, 57, 0, 3, 0},
    {"Schillinger's Interference", "duration1", K::kSlider, 0x101, 1, 1, 16, 3},
    {"Schillinger's Interference", "phase3", K::kSlider, 0x201, 1, 0, 16, 0},
    {"Schillinger's Interference", "onep", K::kChoice, 0x1, 57, 0, 3, 3},
    {"Subdivision", "numsub", K::kSlider, 0x4000001, 1, 1, 32, 6},
    {"Polyrhythm", "div2", K::kSlider, 0x1, 1, 1, 16, 3},
    {"Generic Rhythm", "density", K::kSlider, 0x1, 59, 0, 4, 1},
    {"Probabilistic Rhythm", "randomness", K::kSlider, 0x4000001, 1, 1, 0, 0.65f},
    {"Euclidean Rhythm", "division", K::kChoice, 0x1, 57, 0, 6, 1},
    {"Smooth Rhythm", "allow121", K::kCheckBox, 0x1, 57, 0, 1, 0},
    {"Modern Rhythm", "divide", K::kChoice, 0x1, 57, 0, 4, 3},
    {"Modern Random Rhythm", "shuffle", K::kChoice, 0x1, 57, 0, 3, 2},
    {"Modern Irregular Rhythm", "division", K::kChoice, 0x1, 59, 0, 3, 1},
    {"Modern Irregular Rhythm", "divused", K::kToggles, 0x1, 57, 0, 255, 30},
    {"Modern Irregular Rhythm", "lengths", K::kWideChoice, 0x1, 57, 0, 9, 2},
    {"Modern Rhythm Patterns", "notes", K::kChoice, 0x1, 57, 0, 1, 0},
    {"Retro Rhythm", "insert", K::kMultiMenu, 0x1, 57, 0, 31, 31},
    {"Simple Divisions", "division", K::kWideChoice, 0x1, 57, 0, 24, 6},
    {"Simple Divisions", "weakaccent", K::kAccentSelector, 0x1, 57, -3, 127, -2},
    {"Simple Divisions", "accentevery", K::kSlider, 0x4000001, 1, 0, 32, 4},
    {"Toggle Divisions", "toggle", K::kWideToggles, 0x1, 57, 0, 255, 8},
    {"Follow Track", "trackid", K::kTrackSelector, 0x1, 0, 0, 255, 0},
    {"Chord Generator", "notesel", K::kAllowedNotes, 0x1, 57, 0, 15, 0},
    {"Chord Generator", "addbass", K::kToggles, 0x1, 57, 0, 15, 0},
    {"Generic Generator", "chordscalenotes", K::kProportionSlider, 0x1, 57, 0, 100, 88},
    {"Generic Generator", "allowedpartialpoly", K::kToggles, 0x1, 57, 0, 15, 2},
    {"Bass Generator", "transpose", K::kChoice, 0x1, 57, 0, 5, 2},
    {"Vidude Zazavev", "src", K::kSlider, 0x40, 0, 0, 1, 0},
    {"Vidude Zazavev", "vsnap", K::kMenu, 0x1, 57, 0, 1, 1},
    {"Phrase Container", "numphr", K::kNumberButtons, 0x1, 57, 0, 3, 1},
    {"Phrase Container", "phrcont_inorder", K::kCheckBox, 0x1000001, 57, 0, 1, 0},
    {"Percussion Generator", "complexui", K::kCustomPanel, 0x1, 57, 1, 100, 1},
    {"Motive Generator", "complexui", K::kMelodyEditorLink, 0x1, 57, 1, 100, 1},
    {"Fingerpicking Generator", "retrigger", K::kSlider, 0x4000001, 1, 0, 32, 8},
    {"Fingerpicking Generator", "pattern", K::kTextField, 0x1, 57, 0, 2, 1},
    {"Random Melody Generator", "harmonyprob", K::kSlider, 0x1, 57, 0, 1, 0.5f},
    {"Melody Generator", "allowedmotion", K::kMultiMenu, 0x201, 57, 0, 4187134, 516222},
    {"Melody Generator", "firstnote", K::kMenu, 0x1, 57, 0, 88, 1},
    {"Melody Generator", "noterange", K::kRangeSlider, 0x1, 57, 12, 96, 43},
    {"Melody Generator v2", "allowedmotion", K::kMultiMenu, 0x201, 57, 0, 4187134, 2089470},
    {"Melody Generator v2", "lastnote", K::kMenu, 0x1, 57, 0, 7, 3},
    {"Dyads Run Generator", "poly", K::kSlider, 0x4000001, 1, 2, 12, 2},
    {"Piano Run Generator", "dnmotion", K::kSlider, 0x4000001, 1, 1, 40, 22},
    {"Strings Staccato Generator", "density", K::kMenu, 0x1, 57, 0, 5, 2},
    {"Arpeggiator", "shape", K::kWideChoice, 0x1, 57, 0, 14, 0},
    {"Arpeggiator", "fillvelo", K::kSlider, 0x4000001, 1, 0, 127, 100},
    {"Ostinato Generator", "allowedmotion", K::kMultiMenu, 0x1, 57, 0, 16383, 1927},
    {"DUVO Duvazozuriz", "learn", K::kMIDIFileDrop, 0x1000201, 57, 0, 1, 0},
    {"DUVO Duvazozuriz", "biggestjump", K::kDescriptorControl, 0x1000201, 57, 4, 24, 12},
    {"Markov Melody Generator", "135grf", K::kMarkovGraph, 0x100, 0, 0, 1, 0},
    {"Markov Melody Generator", "212grf", K::kMarkovGraph, 0, 0, 0, 1, 0},
    {"Markov Melody Generator", "211", K::kSlider, 0x4002201, 1, 0, 100, 20},
    {"Markov Melody Generator", "111", K::kSlider, 0x4002001, 1, 0, 100, 0},
    {"Markov Melody Generator", "opt532", K::kToggles, 0x4201, 57, 0, 127, 3},
    {"Markov Melody Generator", "opt130", K::kToggles, 0x4201, 57, 0, 127, 7},
    {"Markov Melody Generator", "reset", K::kButton, 0x200, 0, 0, 1, 0},
    {"Markov Melody Generator", "learn", K::kPhraseDrop, 0x1000201, 57, 0, 1, 0},
    {"Piano Chord Pattern Generator", "pianopattern", K::kPianoPatternPanel, 0x1, 57, 1, 100, 1},
    {"Piano Chord Pattern Generator", "7th", K::kChoice, 0x41, 57, 0, 1, -2},
    {"Piano Chord Pattern Generator", "bass", K::kChoice, 0x41, 57, 0, 1, -10},
    {"Strum Pattern Generator", "strumpattern", K::kStrumPatternPanel, 0x1, 57, 1, 100, 1},
    {"Strum Pattern Generator", "automute", K::kChoice, 0x41, 57, 1, 8, 2},
    {"Modern Chord Pattern Generator", "chordnote", K::kToggles, 0x1, 57, 0, 1023, 7},
    {"Rhythm Mapper", "opt", K::kToggles, 0x201, 57, 0, 31, 3},
    {"Rhythm Mapper", "restore", K::kRestoreButton, 0x1, 57, 0, 1, 0},
    {"Random Note Generator", "velocity", K::kRangeSlider, 0x1, 57, 0, 127, 0},
};

std::string KeysOf(const PhraseController& controller)
{
    std::string keys;
    for (const PhraseParameter& parameter : controller.parameters)
        keys += (keys.empty() ? "" : ",") + std::string(parameter.key.View());
    return keys;
}

class GeneratorRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { database = std::make_unique<PhraseDB>(); }
    void TearDown() override
    {
        database.reset();
        ClearGeneratorList();
    }

    // The registered definition of a generator: from the generator list or the phrase library.
    const PhraseDef* Definition(const char* name)
    {
        if (const PhraseDef* def = FindGeneratorDef(name)) return def;
        DatabaseRecord* record = database->FindRecord(name, PhraseDB::kGeneratorGroup);
        return record != nullptr ? database->GetPhraseDef(record) : nullptr;
    }

    std::unique_ptr<PhraseDB> database;
};
} // namespace

// Every generator read from a "ctrl" chunk that stores nothing but its tag and version (version 3) keeps its
// template's companions, and writes back to a chunk that a fresh copy of the template reads to the same
// bytes, also in a process that made no phrase library (which installs the companions' factories) before.
TEST(GeneratorChunks, AnEmptyChunkWritesBackToAChunkThatReadsTheSame)
{
    controller_companions::SetFactory(CompanionKind::Melody, nullptr);
    const uint8_t empty[] = {'l', 'r', 't', 'c', 3};
    auto bytes = [](const PhraseController& controller)
    {
        PBuffer out;
        controller.Flatten(&out);
        return std::vector<uint8_t>(out.Data(), out.Data() + out.Length());
    };
    for (const BuiltInGenerator& generator : BuiltInGenerators())
    {
        SCOPED_TRACE(generator.name);
        std::unique_ptr<PhraseDef> def = BuildGeneratorDef(generator);
        PBuffer in = PBuffer::Borrow(empty, sizeof(empty));
        ASSERT_EQ(def->note_generator->Unflatten(&in), 0);
        const std::vector<uint8_t> written = bytes(*def->note_generator);
        std::unique_ptr<PhraseDef> fresh = BuildGeneratorDef(generator);
        PBuffer again = PBuffer::Borrow(written.data(), static_cast<int32_t>(written.size()));
        ASSERT_EQ(fresh->note_generator->Unflatten(&again), 0);
        EXPECT_EQ(again.Length(), static_cast<int32_t>(written.size()));
        EXPECT_EQ(bytes(*fresh->note_generator), written);
    }
    InstallMelodySettingsCompanion();
}

TEST_F(GeneratorRegistryTest, EveryGeneratorHasItsNameFlagsCategoryAndParameters)
{
    ASSERT_EQ(BuiltInGenerators().size(), std::size(kExpected));
    for (const ExpectedGenerator& expected : kExpected)
    {
        SCOPED_TRACE(expected.name);
        const PhraseDef* def = Definition(expected.name);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->name.View(), expected.name);
        EXPECT_EQ(def->category.View(), expected.category);
        EXPECT_EQ(def->flags, expected.def_flags);
        // A Motive Generator starts with four bars of its own melody.
        EXPECT_EQ(def->length, expected.name == std::string_view("Motive Generator") ? 4096 : 0);
        EXPECT_EQ(def->notes.CountEvents(), 0);
        ASSERT_TRUE(def->note_generator);
        EXPECT_EQ(def->note_generator->name.View(), expected.name);
        EXPECT_EQ(def->note_generator->flags, expected.kind_flags);
        EXPECT_EQ(KeysOf(*def->note_generator), expected.keys);
    }
}

TEST_F(GeneratorRegistryTest, ParametersHaveTheirKindsRangesAndDefaults)
{
    for (const ExpectedParameter& expected : kParameters)
    {
        SCOPED_TRACE(std::string(expected.generator) + " / " + expected.key);
        const PhraseDef* def = Definition(expected.generator);
        ASSERT_NE(def, nullptr);
        const int32_t index = def->note_generator->FindParameter(expected.key);
        ASSERT_GE(index, 0);
        const PhraseParameter& parameter = *def->note_generator->ParameterAt(index);
        EXPECT_EQ(parameter.kind, expected.kind);
        EXPECT_EQ(parameter.flags, expected.flags);
        EXPECT_EQ(parameter.envelope_flags, expected.caps);
        EXPECT_FLOAT_EQ(parameter.min, expected.min);
        EXPECT_FLOAT_EQ(parameter.max, expected.max);
        EXPECT_FLOAT_EQ(parameter.value, expected.value);
    }
}

TEST_F(GeneratorRegistryTest, SecondValuesAndChoiceLabels)
{
    const PhraseController& melody = *Definition("Melody Generator")->note_generator;
    const PhraseParameter& range = *melody.ParameterAt(melody.FindParameter("noterange"));
    EXPECT_FLOAT_EQ(range.value2, 65.0f);
    EXPECT_FLOAT_EQ(range.value3, 6.0f);
    const PhraseParameter& last = *melody.ParameterAt(melody.FindParameter("lastnote"));
    EXPECT_FLOAT_EQ(last.value3, 2.0f);
    // Title, four fixed entries and one entry per semitone from C#0 (13) to C7 (96).
    const PhraseParameter& first = *melody.ParameterAt(melody.FindParameter("firstnote"));
    const TArray<PString> choices = first.GetChoices();
    ASSERT_EQ(choices.CountItems(), 4 + 84);
    EXPECT_EQ(choices.ItemAt(4)->View(), "C#0");
    EXPECT_EQ(choices.ItemAt(4 + 83)->View(), "C7");

    const PhraseController& generic = *Definition("Generic Generator")->note_generator;
    const PhraseParameter& repetition = *generic.ParameterAt(3);
    EXPECT_FLOAT_EQ(repetition.value2, 20.0f);
    EXPECT_FLOAT_EQ(repetition.value3, 80.0f);

    const PhraseController& markov = *Definition("Markov Melody Generator")->note_generator;
    EXPECT_EQ(markov.ParameterAt(markov.FindParameter("opt132"))->label.View(),
              "Next Note|\u22121|\u22122|\u22123|\u22124|\u22125|\u22126|\u22127");
    EXPECT_EQ(markov.ParameterAt(markov.FindParameter("opt536"))->label.View(),
              "Next Note|+1|+2|+3|+4|+5|+6|+7");
    EXPECT_EQ(markov.ParameterAt(markov.FindParameter("135grf"))->label.View(), "Markov135");
}

TEST_F(GeneratorRegistryTest, ListAndLibraryHoldTheGeneratorsInRegistryOrder)
{
    ASSERT_EQ(CountGeneratorList(), 17);
    EXPECT_EQ(GeneratorListAt(0)->name.View(), "Rhythm Lab");
    EXPECT_EQ(GeneratorListAt(16)->name.View(), "Follow Track");

    std::vector<std::string> pitch;
    for (DatabaseRecord* record : database->Records())
        if (database->IsRecordInGroup(record, PhraseDB::kGeneratorGroup))
            pitch.emplace_back(record->name.View());
    ASSERT_EQ(pitch.size(), 24u);
    EXPECT_EQ(pitch.front(), "Chord Generator");
    EXPECT_EQ(pitch.back(), "Random Note Generator");
}

TEST_F(GeneratorRegistryTest, RhythmLabSetUpOfAPitchGenerator)
{
    PhraseDef copy;
    ASSERT_EQ(database->FindGenerator("Generic Generator", &copy), 0);
    ASSERT_TRUE(copy.rhythm_generator);
    EXPECT_EQ(copy.rhythm_generator->name.View(), "Rhythm Lab");
    EXPECT_EQ(copy.rhythm_generator->rhythm_length, -1);
    EXPECT_EQ(copy.rhythm_generator->stretch_to_length, 0);
    auto* model = dynamic_cast<SuperRhythm*>(copy.rhythm_generator->accent_model.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->note_count, 6);
    EXPECT_FLOAT_EQ(model->expectedness, 0.6f);
    ASSERT_NE(model->LayerPreset(0), nullptr);
    EXPECT_EQ(std::string_view(model->LayerPreset(0)->name), "1/4 and 1/8 and 1/16");

    // The copy is deep: changing it leaves the registered generator alone.
    copy.note_generator->SetParamValue(0, 5.0f);
    PhraseDef again;
    ASSERT_EQ(database->FindGenerator("generic generator", &again), 0);
    EXPECT_FLOAT_EQ(again.note_generator->GetParamValue(0), 88.0f);
}

TEST_F(GeneratorRegistryTest, CopiedRhythmSetUps)
{
    const PhraseDef* markov = Definition("Markov Melody Generator");
    ASSERT_TRUE(markov->rhythm_generator);
    EXPECT_EQ(markov->rhythm_generator->name.View(), "Subdivision");
    EXPECT_EQ(markov->rhythm_generator->rhythm_length, -1);

    const PhraseDef* mapper = Definition("Rhythm Mapper");
    ASSERT_TRUE(mapper->rhythm_generator);
    EXPECT_EQ(mapper->rhythm_generator->name.View(), "Simple Divisions");
    EXPECT_EQ(mapper->rhythm_generator->rhythm_length, 0);

    EXPECT_FALSE(Definition("Rest")->rhythm_generator);
    EXPECT_FALSE(Definition("Strings Staccato Generator")->rhythm_generator);
}

TEST_F(GeneratorRegistryTest, LookupOfRhythmGenerators)
{
    const PhraseDef* lab = FindGeneratorDef("rhythm lab");
    ASSERT_NE(lab, nullptr);
    EXPECT_EQ(lab->name.View(), "Rhythm Lab");
    EXPECT_EQ(FindGeneratorDef("Arpeggiator"), nullptr);
}

TEST_F(GeneratorRegistryTest, RhythmControllersByName)
{
    auto smooth = CreateRhythmController("smooth rhythm");
    EXPECT_EQ(smooth->name.View(), "Smooth Rhythm");
    EXPECT_EQ(smooth->CountParameters(), 3);

    for (const char* name : {"Manual Editing", "MANUAL EDITING", "Nothing Like This"})
    {
        SCOPED_TRACE(name);
        auto manual = CreateRhythmController(name);
        EXPECT_EQ(manual->name.View(), "Manual Editing");
        ASSERT_EQ(manual->CountParameters(), 1);
        EXPECT_EQ(manual->ParameterAt(0)->key.View(), "snap");
        EXPECT_NE(manual->callback, nullptr);
        ASSERT_TRUE(manual->note_list);
    }
}

// The generator list is emptied while the libraries are unloaded; pitch generators built meanwhile still get
// their rhythm generators as the list would have given them, and rhythm controllers by name too.
TEST_F(GeneratorRegistryTest, RhythmsOfGeneratorsBuiltWhileTheListIsEmpty)
{
    // Every build seeds its own random states: the rest must be the same.
    auto bytes = [](const PhraseController& controller)
    {
        PhraseController unseeded(controller);
        unseeded.random_state = {};
        unseeded.random_state2 = {};
        PBuffer out;
        unseeded.Flatten(&out);
        return std::vector<uint8_t>(out.Data(), out.Data() + out.Length());
    };
    std::vector<std::vector<uint8_t>> withList;
    for (const BuiltInGenerator& generator : BuiltInGenerators())
        if (generator.rhythm_setup != RhythmSetup::None)
            withList.push_back(bytes(*BuildGeneratorDef(generator)->rhythm_generator));
    const std::vector<uint8_t> smooth = bytes(*CreateRhythmController("Smooth Rhythm"));

    ClearGeneratorList();
    ASSERT_EQ(CountGeneratorList(), 0);
    size_t at = 0;
    for (const BuiltInGenerator& generator : BuiltInGenerators())
    {
        if (generator.rhythm_setup == RhythmSetup::None) continue;
        SCOPED_TRACE(generator.name);
        std::unique_ptr<PhraseDef> def = BuildGeneratorDef(generator);
        ASSERT_TRUE(def->rhythm_generator);
        EXPECT_NE(def->rhythm_generator->name.View(), "Manual Editing");
        EXPECT_EQ(bytes(*def->rhythm_generator), withList[at++]);
    }
    EXPECT_EQ(at, withList.size());
    EXPECT_EQ(bytes(*CreateRhythmController("smooth rhythm")), smooth);
    EXPECT_EQ(CreateRhythmController("Nothing Like This")->name.View(), "Manual Editing");
}

TEST_F(GeneratorRegistryTest, StoredNamesFindTheirTemplates)
{
    struct Case
    {
        TemplateKind kind;
        const char* stored;
        const char* name;
    };
    const Case cases[] = {
        {TemplateKind::Generator, "Melody Editor", "Motive Generator"},
        {TemplateKind::Generator, "Markov Generator", "DUVO Duvazozuriz"},
        {TemplateKind::Generator, "arpeggiator", "Arpeggiator"},
        {TemplateKind::Generator, "Dummy", "Dummy"},
        {TemplateKind::RhythmGenerator, "Simple Intervals", "Simple Divisions"},
        {TemplateKind::RhythmGenerator, "Toggle Intervals", "Toggle Divisions"},
        {TemplateKind::RhythmGenerator, "bass rhythm", "Retro Rhythm"},
        {TemplateKind::RhythmGenerator, "manual editing", "Manual Editing"},
        {TemplateKind::RhythmGenerator, "Follow Track", "Follow Track"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(controller_templates::Find(c.kind, c.stored), c.name);
        auto controller = controller_templates::Create(c.kind, c.stored);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->name.View(), c.name);
    }
    EXPECT_EQ(controller_templates::Find(TemplateKind::Generator, "Subdivision"), "");
}

TEST_F(GeneratorRegistryTest, GeneratorsWaitingForTheirAlgorithmHaveNoCallback)
{
    // Run on a generator without its algorithm leaves a phrase as it was.
    const std::set<std::string_view> running = {
        "Rhythm Lab",
        "Euclidean Rhythm",
        "Smooth Rhythm",
        "Retro Rhythm",
        "Simple Divisions",
        "Toggle Divisions",
        "Subdivision",
        "Polyrhythm",
        "Generic Rhythm",
        "Probabilistic Rhythm",
        "Clave Rhythm",
        "Schillinger's Interference",
        "Modern Rhythm",
        "Modern Random Rhythm",
        "Modern Irregular Rhythm",
        "Modern Rhythm Patterns",
        "Follow Track",
        "Rhythm Mapper",
        "Melody Generator",
        "Melody Generator v2",
        "Random Melody Generator",
        "Phrase Container",
        "Vidude Zazavev",
        "Ostinato Generator",
        "Fingerpicking Generator",
        "Percussion Generator",
        "Rest",
        "Random Note Generator",
        "Dyads Run Generator",
        "Piano Run Generator",
        "Strings Staccato Generator",
        "Chord Generator",
        "Generic Generator",
        "Bass Generator",
        "Arpeggiator",
        "Piano Chord Pattern Generator",
        "Modern Chord Pattern Generator",
        "Strum Pattern Generator",
        "DUVO Duvazozuriz",
        "Markov Melody Generator",
        "Motive Generator",
    };
    for (const ExpectedGenerator& expected : kExpected)
    {
        SCOPED_TRACE(expected.name);
        const bool runs = running.contains(expected.name);
        EXPECT_EQ(Definition(expected.name)->note_generator->callback != nullptr, runs);
    }
}

TEST_F(GeneratorRegistryTest, HiddenGeneratorsAreStillFound)
{
    for (const char* name : {"Rhythm Mapper", "Markov Melody Generator", "Random Note Generator"})
    {
        SCOPED_TRACE(name);
        DatabaseRecord* record = database->FindRecord(name, PhraseDB::kGeneratorGroup);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->HasFlag(record_flag::kHidden));
        EXPECT_TRUE(record->HasFlag(record_flag::kBuiltIn));
        EXPECT_EQ(database->FindGenerator(name, nullptr), 0);
    }
    EXPECT_FALSE(
        database->FindRecord("Arpeggiator", PhraseDB::kGeneratorGroup)->HasFlag(record_flag::kHidden));
}

TEST_F(GeneratorRegistryTest, DefaultPercussionTracks)
{
    const PhraseController& percussion = *Definition("Percussion Generator")->note_generator;
    ASSERT_TRUE(percussion.percussion_tracks);
    ASSERT_EQ(percussion.percussion_tracks->CountItems(), 3);
    const int16_t notes[] = {42, 38, 36};
    const int32_t offsets[] = {0, 128, 0};
    for (int i = 0; i < 3; ++i)
    {
        const PhraseController::PercussionTrackInfo& track = *percussion.percussion_tracks->ItemAt(i);
        EXPECT_EQ(track.note, notes[i]);
        EXPECT_EQ(track.offset, offsets[i]);
        EXPECT_EQ(track.controller->rhythm_length, 1024);
        EXPECT_EQ(track.controller->stretch_to_length, 0);
    }
    const PhraseController& snare = *percussion.percussion_tracks->ItemAt(1)->controller;
    EXPECT_EQ(snare.name.View(), "Subdivision");
    EXPECT_FLOAT_EQ(snare.GetParamValue(snare.FindParameter("mode")), 1.0f);
    EXPECT_FLOAT_EQ(snare.GetParamValue(snare.FindParameter("numsub")), 3.0f);
    auto* hats =
        dynamic_cast<SuperRhythm*>(percussion.percussion_tracks->ItemAt(0)->controller->accent_model.get());
    ASSERT_NE(hats, nullptr);
    EXPECT_EQ(hats->note_count, 10);
    EXPECT_FLOAT_EQ(hats->expectedness, 0.8f);
}

TEST_F(GeneratorRegistryTest, ContainerSamplesFallBackToGenericGenerator)
{
    const PhraseController& container = *Definition("Phrase Container")->note_generator;
    ASSERT_EQ(container.phrase_defs.size(), 2u);
    for (const auto& sample : container.phrase_defs)
    {
        const PhraseDef* def = PhraseDefOf(sample.get());
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->name.View(), "Generic Generator");
        EXPECT_EQ(def->length, 1024);
    }
}

// Registering the generators also teaches tracks how to make the rhythm-only "Dummy" player, which a
// generated phrase dropped on a percussion track becomes: it must play its rhythm, not run the generator it
// was.
using PercussionConversionTest = TrackTest;

TEST_F(PercussionConversionTest, GeneratedPhraseOnPercussionTrackGetsTheDummyCallback)
{
    RegisterGeneratorTemplates();
    BuildSong(2);
    Track* drums = AddTrack(Track::kTypePercussion);
    auto generated = MakePhrase("Arpeggio", 1024, PhraseDef::kGenerated);
    PhraseInstance* converted = generated.get();
    ASSERT_TRUE(drums->AddPhrase(generated.release(), 0));
    ClearGeneratorList();

    PhraseController dummy;
    InitDummy(dummy);
    ASSERT_NE(dummy.callback, nullptr);
    EXPECT_STREQ(converted->definition.note_generator->name.String(), "Dummy");
    EXPECT_EQ(converted->definition.note_generator->callback, dummy.callback);
}
