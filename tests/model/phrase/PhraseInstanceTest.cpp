#include "PhraseInstanceTestSupport.h"

#include "../controller/ControllerGoldenChunks.h"

#include "framework/PApplication.h"
#include "library/TextVariables.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/phrase/PhraseSettings.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace phrase_instance_test
{

using namespace instance_test;

namespace
{
constexpr uint32_t kNeedsRun = 0x40000;

// Settings are stored under at most 31 characters of their key.
class SettingsForTest
{
public:
    SettingsForTest() : fApp(std::make_unique<PApplication>("", false)) {}
    void Set(const PhraseSetting& setting, int32_t value)
    {
        fApp->Settings().SetInt32(std::string(setting.key).substr(0, 31).c_str(), value);
    }

private:
    std::unique_ptr<PApplication> fApp;
};

// "Test Variation" is known while a test runs; "Old Variation" never is.
class RegisteredVariation
{
public:
    RegisteredVariation()
    {
        controller_templates::Register(TemplateKind::Variation, "Test Variation",
                                       [] { return controller_test::MakeTestVariation(); });
    }
    ~RegisteredVariation() { controller_templates::Unregister(TemplateKind::Variation, "Test Variation"); }
};

std::unique_ptr<PhraseController> ReadUnknownVariation()
{
    const Bytes bytes =
        Cat({controller_test::ControllerHead("Old Variation"), I32(0), controller_test::kControllerTail});
    PBuffer in = View(bytes);
    int32_t result = -1;
    auto variation = controller_templates::Read(TemplateKind::Variation, &in, &result);
    EXPECT_EQ(result, 0);
    return variation;
}

PhraseNoteList Notes(int32_t length, std::initializer_list<std::pair<int, int>> startsAndLengths)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const auto& [start, noteLength] : startsAndLengths)
        list.AddEvent(PhraseNoteEvent(start, noteLength, 60, 100));
    return list;
}

PhraseDef PlainDef(const char* name, int32_t length, std::initializer_list<std::pair<int, int>> notes)
{
    PhraseDef def;
    const PhraseNoteList list = Notes(length, notes);
    def.SetNotes(&list);
    def.name = name;
    return def;
}

PhraseDef GeneratedDef(const char* generatorName, int32_t length)
{
    PhraseDef def;
    def.name = generatorName;
    def.length = length;
    def.flags = PhraseDef::kGenerated;
    def.note_generator = std::make_unique<PhraseController>();
    def.note_generator->name = generatorName;
    def.notes = Notes(length, {{0, 256}});
    return def;
}

} // namespace

// ---- the "phrs" chunk

TEST(PhraseInstanceChunk, AnInstanceWithItsOverridesWritesBackTheBytesItWasReadFrom)
{
    RegisteredVariation registered;
    PhraseDef def = PlainDef("Riff", 2048, {{0, 256}, {512, 128}, {1024, 512}});
    PhraseInstance instance(&def);
    instance.id = 14;
    instance.start = 4096;
    instance.transpose_amount = -7;
    instance.transpose_mode = PhraseInstance::kTransposeOctave;
    instance.magnet_mode = PhraseInstance::kMagnetEnvelopeInKey;
    instance.magnet_transpose = 5;
    instance.lock_to_scale = PhraseInstance::kLockDownward;
    instance.use_own_chord = 1;
    instance.own_chord->SetTriad(7, true);
    instance.use_own_scale = 1;
    instance.own_scale->SetMajorOrMinor(2, true);
    instance.voicing_kind = 3;
    instance.voicing_source = PhraseInstance::kVoicingOwn;
    instance.voicing_name = "Spread@0,2,1";
    instance.voicing_apply_on_chord = 0;
    instance.phrase_articulation = 0x0102;
    instance.articulation_hash = -99;
    instance.flags = PhraseInstance::kAutoRegenerate | PhraseInstance::kShapeOnly;
    instance.forward_source = 2;
    instance.chord_editor_value = 77;
    instance.rhythm_map = Notes(1024, {{0, 128}, {384, 128}});

    PhraseController* known = instance.AddVariation(*controller_test::MakeTestVariation(), 0);
    known->SetParamValue(0, 75.0f);
    std::unique_ptr<PhraseController> unknown = ReadUnknownVariation();
    ASSERT_NE(unknown, nullptr);
    instance.AddVariation(*unknown, 5);

    const Bytes written = FlattenOf(instance);
    PBuffer in = View(written);
    PhraseInstance read;
    ASSERT_EQ(read.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(written.size()));

    EXPECT_EQ(read.id, 14);
    EXPECT_EQ(read.start, 4096);
    EXPECT_EQ(read.length, 2048);
    EXPECT_EQ(read.transpose_amount, -7);
    EXPECT_EQ(read.transpose_mode, PhraseInstance::kTransposeOctave);
    EXPECT_EQ(read.magnet_mode, PhraseInstance::kMagnetEnvelopeInKey);
    EXPECT_EQ(read.magnet_transpose, 5);
    EXPECT_EQ(read.lock_to_scale, PhraseInstance::kLockDownward);
    EXPECT_EQ(read.own_chord->root, 7);
    EXPECT_EQ(read.own_scale->root, 2);
    EXPECT_EQ(read.voicing_name.View(), "Spread@0,2,1");
    EXPECT_EQ(read.voicing_apply_on_chord, 0);
    EXPECT_EQ(read.definition.notes.CountEvents(), 3);
    EXPECT_EQ(Starts(read.edit_notes), (std::vector<int32_t>{0, 512, 1024}));
    EXPECT_EQ(Starts(read.rhythm_map), (std::vector<int32_t>{0, 384}));
    ASSERT_EQ(read.GetVariationCount(), 2);
    EXPECT_FALSE(read.GetVariation(0)->IsMissing());
    EXPECT_FLOAT_EQ(read.GetVariation(0)->GetParamValue(0), 75.0f);
    EXPECT_TRUE(read.GetVariation(1)->IsMissing());
    EXPECT_EQ(read.GetVariation(1)->name.View(), "Old Variation");
    EXPECT_EQ(read.flags, instance.flags);

    EXPECT_EQ(FlattenOf(read), written);
}

TEST(PhraseInstanceChunk, AnUnknownVariationReadsAsMissingAndTheNextBuildStillKnowsTheRest)
{
    Bytes written;
    {
        RegisteredVariation registered;
        PhraseDef def = PlainDef("Riff", 1024, {{0, 256}});
        PhraseInstance instance(&def);
        instance.AddVariation(*controller_test::MakeTestVariation(), 0);
        written = FlattenOf(instance);
    }
    // A build without "Test Variation": the instance still loads and saves the variation unchanged.
    PBuffer in = View(written);
    PhraseInstance read;
    ASSERT_EQ(read.Unflatten(&in), 0);
    ASSERT_EQ(read.GetVariationCount(), 1);
    EXPECT_TRUE(read.GetVariation(0)->IsMissing());
    EXPECT_EQ(read.GetVariation(0)->name.View(), "Test Variation");
    EXPECT_EQ(read.definition.notes.CountEvents(), 1);
    EXPECT_EQ(FlattenOf(read), written);
}

TEST(PhraseInstanceChunk, AGhostStoresNoDefinitionButItsName)
{
    PhraseDef def = PlainDef("Hook", 1024, {{0, 256}, {256, 256}});
    PhraseInstance original(&def);
    original.id = 4;
    PhraseInstance ghost(original, false);
    ghost.source = &original;
    ghost.definition.name = "Hook";

    const Bytes written = FlattenOf(ghost);
    PhraseInstance plain(&def);
    EXPECT_LT(written.size(), FlattenOf(plain).size());

    PBuffer in = View(written);
    PhraseInstance read;
    ASSERT_EQ(read.Unflatten(&in), 0);
    EXPECT_EQ(read.link_id, 4);
    EXPECT_EQ(read.source, nullptr);
    EXPECT_EQ(read.definition.name.View(), "Hook");
    EXPECT_EQ(read.definition.notes.CountEvents(), 0);
    // Saved again before the song links it, it is still a ghost of instance 4.
    EXPECT_EQ(FlattenOf(read), written);
}

TEST(PhraseInstanceChunk, ReadingReplacesTheVariationChainAndTheHistory)
{
    PhraseDef def = GeneratedDef("Some Generator", 1024);
    PhraseInstance instance(&def);
    PushDefinition(instance, def);
    instance.history_index = 0;
    const Bytes written = FlattenOf(instance);

    PhraseInstance target;
    target.AddVariation(*ReadUnknownVariation(), 0);
    PushDefinition(target, PhraseDef());
    PushDefinition(target, PhraseDef());
    PBuffer in = View(written);
    ASSERT_EQ(target.Unflatten(&in), 0);
    EXPECT_EQ(target.GetVariationCount(), 0);
    EXPECT_EQ(target.CountHistory(), 1);
    EXPECT_EQ(FlattenOf(target), written);
}

TEST(PhraseInstanceChunk, NestingThroughAttachedInstancesIsCapped)
{
    InstallPhraseDefCompanion();
    InstallPhraseInstanceCompanion();
    controller_templates::Register(TemplateKind::Variation, "Nest",
                                   []
                                   {
                                       auto controller = std::make_unique<PhraseController>();
                                       controller->name = "Nest";
                                       controller->flags = PhraseControllerFlags::kStoresBlock;
                                       return controller;
                                   });

    // Each level's variation carries the level below as an attached instance.
    auto nested = [](int depth)
    {
        auto instance = std::make_unique<PhraseInstance>();
        for (int level = 0; level < depth; ++level)
        {
            auto outer = std::make_unique<PhraseInstance>();
            std::unique_ptr<PhraseController> nest =
                controller_templates::Create(TemplateKind::Variation, "Nest");
            nest->phrase_defs.push_back(std::make_unique<PhraseDefCompanion>());
            nest->phrase_instances.push_back(std::make_unique<PhraseInstanceCompanion>(*instance));
            outer->variations.push_back(std::move(nest));
            instance = std::move(outer);
        }
        return FlattenOf(*instance);
    };

    const Bytes shallow = nested(3);
    PBuffer in = View(shallow);
    PhraseInstance read;
    EXPECT_EQ(read.Unflatten(&in), 0);
    EXPECT_EQ(FlattenOf(read), shallow);

    const Bytes deep = nested(40);
    PBuffer deepIn = View(deep);
    PhraseInstance refused;
    EXPECT_EQ(refused.Unflatten(&deepIn), -1);

    controller_templates::Unregister(TemplateKind::Variation, "Nest");
}

// ---- construction and copies

TEST(PhraseInstance, DefaultsOfANewInstance)
{
    PhraseInstance instance;
    EXPECT_EQ(instance.length, 1024);
    EXPECT_EQ(instance.setting_a, 3);
    EXPECT_EQ(instance.transpose_mode, PhraseInstance::kTransposePhrase);
    EXPECT_EQ(instance.voicing_source, PhraseInstance::kVoicingTrack);
    EXPECT_EQ(instance.voicing_apply_on_chord, 1);
    EXPECT_EQ(instance.phrase_articulation, -1);
    EXPECT_EQ(instance.edit_lowest, 256);
    EXPECT_EQ(instance.rendered_lowest, 256);
    EXPECT_EQ(instance.rendered_notes.CountEvents(), 0);
    EXPECT_EQ(instance.own_chord->name.View(), "Major");
    EXPECT_EQ(instance.own_chord->root, 0);
    EXPECT_EQ(instance.own_scale->name.View(), "Major");
    EXPECT_FALSE(instance.IsGhost());

    PhraseDef def = PlainDef("Line", 3072, {{0, 256}});
    PhraseInstance placed(&def);
    EXPECT_EQ(placed.length, 3072);
    EXPECT_EQ(placed.definition.notes.CountEvents(), 1);
}

// A phrase holds a chord and a scale of its own only once something writes them; unwritten ones save, read
// and copy as the major ones, and a written one keeps its address (the inspector's chord editor holds it).
TEST(PhraseInstance, AnUnwrittenOwnChordAndScaleActAsTheMajorOnes)
{
    PhraseInstance untouched;
    PhraseInstance written;
    written.own_chord->SetMajor();
    written.own_scale->SetMajor();
    EXPECT_FALSE(untouched.own_chord.IsHeld());
    EXPECT_FALSE(untouched.own_scale.IsHeld());
    EXPECT_EQ(untouched.own_chord.Get().name.View(), "Major");
    EXPECT_EQ(untouched.own_scale.Get().name.View(), "Major");
    EXPECT_EQ(FlattenOf(untouched), FlattenOf(written));

    PhraseInstance minor;
    minor.own_chord->SetTriad(2, true);
    minor.own_scale->SetMajorOrMinor(9, true);
    const PhraseInstance copy(minor, false);
    EXPECT_EQ(copy.own_chord->root, 2);
    EXPECT_EQ(copy.own_scale->name.View(), "Minor");
    EXPECT_NE(&copy.own_chord.Get(), &minor.own_chord.Get());

    const BasicChord* held = &minor.own_chord.Get();
    minor.CopyFrom(untouched);
    EXPECT_EQ(&minor.own_chord.Get(), held);
    EXPECT_EQ(minor.own_chord->name.View(), "Major");
    EXPECT_EQ(minor.own_chord->root, 0);
    EXPECT_EQ(minor.own_scale->name.View(), "Major");
    EXPECT_EQ(minor.own_scale->root, 0);
    EXPECT_FALSE(untouched.own_chord.IsHeld());
}

TEST(PhraseInstance, LockToScaleOfANewInstance)
{
    SettingsForTest settings;
    PhraseDef absolute = PlainDef("Melody", 1024, {{0, 256}});
    absolute.notes.EventAt(0).flags = PhraseNoteEvent::kAbsoluteNote;
    PhraseDef relative = PlainDef("Melody", 1024, {{0, 256}});
    relative.notes.EventAt(0).flags = 0;
    const PhraseDef empty = PlainDef("Empty", 1024, {});
    const PhraseDef piano = GeneratedDef("Piano Chord Pattern Generator", 1024);
    const PhraseDef percussion = GeneratedDef("Percussion Generator", 1024);
    const PhraseDef other = GeneratedDef("Arpeggiator", 1024);

    const struct
    {
        const char* name;
        int32_t option;
        const PhraseDef* def;
        int32_t expected;
    } cases[] = {
        {"piano, option off", 0, &piano, 1},
        {"other generator, option off", 0, &other, 0},
        {"relative notes, option off", 0, &relative, 0},
        {"percussion, option on", 1, &percussion, 0},
        {"other generator, option on", 1, &other, 1},
        {"absolute notes, option on", 1, &absolute, 0},
        {"relative notes, option on", 1, &relative, 1},
        {"no notes, option on", 1, &empty, 1},
        {"no definition, option on", 1, nullptr, 1},
    };
    for (const auto& c : cases)
    {
        settings.Set(phrase_settings::kLockToScaleForAllPhrases, c.option);
        PhraseInstance instance(c.def);
        EXPECT_EQ(instance.lock_to_scale, c.expected) << c.name;
    }

    settings.Set(phrase_settings::kDefaultVoicingApplyOnChord, 0);
    EXPECT_EQ(PhraseInstance().voicing_apply_on_chord, 0);
}

TEST(PhraseInstance, ARhythmMapperKeepsItsRhythm)
{
    PhraseDef mapper = GeneratedDef("Rhythm Mapper", 2048);
    mapper.notes = Notes(2048, {{0, 128}, {640, 128}});
    PhraseInstance instance(&mapper);
    EXPECT_EQ(instance.rhythm_map.length, 2048);
    EXPECT_EQ(Starts(instance.rhythm_map), (std::vector<int32_t>{0, 640}));

    PhraseDef other = GeneratedDef("Arpeggiator", 2048);
    EXPECT_EQ(PhraseInstance(&other).rhythm_map.CountEvents(), 0);
}

// Which members each copy takes: the copy constructor (with and without history) and CopyFrom.
TEST(PhraseInstance, CopyRules)
{
    RegisteredVariation registered;
    PhraseInstance linkSource;
    PhraseDef def = GeneratedDef("Arpeggiator", 2048);
    def.comment = "take three";

    PhraseInstance source(&def);
    struct Rule
    {
        const char* member;
        bool byCopy;     // the copy constructor takes it
        bool byCopyFrom; // CopyFrom takes it
        std::function<bool(const PhraseInstance&)> equalsSource;
    };
    source.source = &linkSource;
    source.rendered_notes = Notes(2048, {{0, 64}});
    source.edit_notes = Notes(2048, {{0, 64}, {64, 64}});
    source.snapshot_notes = Notes(2048, {{0, 64}});
    source.start = 512;
    source.length = 1536;
    source.setting_a = 9;
    source.magnet_mode = 2;
    source.magnet_transpose = 3;
    source.transpose_amount = 4;
    source.transpose_mode = 1;
    source.edit_highest = 72;
    source.rendered_lowest = 40;
    source.phrase_articulation = 0x0203;
    source.articulation_hash = 77;
    source.lock_to_scale = 2;
    source.history_index = 1;
    source.selected = 1;
    source.voicing_name = "Wide@1";
    source.voicing_apply_on_chord = 0;
    source.muted = 1;
    source.use_own_chord = 1;
    source.own_chord->SetTriad(9, true);
    source.use_own_scale = 1;
    source.own_scale->SetMajorOrMinor(4, false);
    source.rhythm_map = Notes(1024, {{0, 32}});
    source.flags = PhraseInstance::kAutoRegenerate;
    source.inhibit_copying_variations = 1;
    source.id = 31;
    source.link_id = 30;
    source.display_length = 4000;
    source.first_note_start = -20;
    source.extra_oct = 1;
    source.drum_names = "Kick=36;";
    source.forward_source = 5;
    source.chord_editor_value = 6;
    source.AddVariation(*controller_test::MakeTestVariation(), 0);
    PushDefinition(source, def);
    PushDefinition(source, def);

    const Rule rules[] = {
        {"source", true, true, [&](const PhraseInstance& c) { return c.source == &linkSource; }},
        {"definition", true, true,
         [](const PhraseInstance& c) { return c.definition.note_generator && c.definition.length == 2048; }},
        // Assigning a definition keeps the comment of the one it replaces.
        {"definition comment", true, false,
         [](const PhraseInstance& c) { return c.definition.comment == "take three"; }},
        {"rendered_notes", true, true,
         [](const PhraseInstance& c) { return c.rendered_notes.CountEvents() == 1; }},
        {"edit_notes", true, false, [](const PhraseInstance& c) { return c.edit_notes.CountEvents() == 2; }},
        {"snapshot_notes", false, false,
         [](const PhraseInstance& c) { return c.snapshot_notes.CountEvents() == 1; }},
        {"start", true, true, [](const PhraseInstance& c) { return c.start == 512; }},
        {"length", true, true, [](const PhraseInstance& c) { return c.length == 1536; }},
        {"setting_a", true, true, [](const PhraseInstance& c) { return c.setting_a == 9; }},
        {"magnet", true, true,
         [](const PhraseInstance& c) { return c.magnet_mode == 2 && c.magnet_transpose == 3; }},
        {"transposition", true, true,
         [](const PhraseInstance& c) { return c.transpose_amount == 4 && c.transpose_mode == 1; }},
        {"pitch ranges", true, true,
         [](const PhraseInstance& c) { return c.edit_highest == 72 && c.rendered_lowest == 40; }},
        {"articulation", true, true,
         [](const PhraseInstance& c)
         { return c.phrase_articulation == 0x0203 && c.articulation_hash == 77; }},
        {"lock_to_scale", true, true, [](const PhraseInstance& c) { return c.lock_to_scale == 2; }},
        {"history_index", true, true, [](const PhraseInstance& c) { return c.history_index == 1; }},
        {"selected", true, true, [](const PhraseInstance& c) { return c.selected == 1; }},
        {"voicing", true, true,
         [](const PhraseInstance& c) { return c.voicing_name == "Wide@1" && c.voicing_apply_on_chord == 0; }},
        {"muted", true, true, [](const PhraseInstance& c) { return c.muted == 1; }},
        {"own chord", true, true,
         [](const PhraseInstance& c) { return c.use_own_chord == 1 && c.own_chord->root == 9; }},
        {"own scale", true, true,
         [](const PhraseInstance& c) { return c.use_own_scale == 1 && c.own_scale->root == 4; }},
        {"rhythm_map", true, true, [](const PhraseInstance& c) { return c.rhythm_map.CountEvents() == 1; }},
        {"variations", true, true,
         [](const PhraseInstance& c)
         { return c.GetVariationCount() == 1 && c.GetVariation(0)->name == "Test Variation"; }},
        {"flags", false, false,
         [](const PhraseInstance& c) { return c.flags == PhraseInstance::kAutoRegenerate; }},
        {"inhibit_copying_variations", false, false,
         [](const PhraseInstance& c) { return c.inhibit_copying_variations == 1; }},
        {"id", false, false, [](const PhraseInstance& c) { return c.id == 31; }},
        {"link_id", false, false, [](const PhraseInstance& c) { return c.link_id == 30; }},
        {"display_length", false, false, [](const PhraseInstance& c) { return c.display_length == 4000; }},
        {"first_note_start", false, false, [](const PhraseInstance& c) { return c.first_note_start == -20; }},
        {"extra offsets", false, false, [](const PhraseInstance& c) { return c.extra_oct == 1; }},
        {"drum_names", false, false, [](const PhraseInstance& c) { return c.drum_names == "Kick=36;"; }},
        {"forward_source", false, false, [](const PhraseInstance& c) { return c.forward_source == 5; }},
        {"chord_editor_value", false, false,
         [](const PhraseInstance& c) { return c.chord_editor_value == 6; }},
    };

    const PhraseInstance withHistory(source, true);
    const PhraseInstance withoutHistory(source, false);
    PhraseInstance assigned;
    PushDefinition(assigned, PhraseDef());
    assigned.AddVariation(*ReadUnknownVariation(), 0);
    assigned.CopyFrom(source);

    for (const Rule& rule : rules)
    {
        EXPECT_EQ(rule.equalsSource(withHistory), rule.byCopy) << "copy: " << rule.member;
        EXPECT_EQ(rule.equalsSource(withoutHistory), rule.byCopy) << "copy without history: " << rule.member;
        EXPECT_EQ(rule.equalsSource(assigned), rule.byCopyFrom) << "CopyFrom: " << rule.member;
    }

    EXPECT_EQ(withHistory.CountHistory(), 2);
    EXPECT_EQ(withoutHistory.CountHistory(), 0);
    EXPECT_EQ(assigned.CountHistory(), 2); // its own was cleared first
    // Deep copies: changing the copy's variation leaves the source's alone.
    withHistory.GetVariation(0)->SetParamValue(0, 1.0f);
    EXPECT_NE(source.GetVariation(0)->GetParamValue(0), 1.0f);
    EXPECT_NE(withHistory.GetVariation(0), source.GetVariation(0));

    // Copying into itself changes nothing.
    source.CopyFrom(source);
    EXPECT_EQ(source.CountHistory(), 2);
    EXPECT_EQ(source.GetVariationCount(), 1);
}

// ---- lengths and place

TEST(PhraseInstance, GetLengthFollowsTheGhostChainToItsFirstInstance)
{
    PhraseDef def = PlainDef("Line", 1536, {{0, 256}});
    PhraseInstance first(&def);
    PhraseInstance ghost(first, false);
    ghost.source = &first;
    ghost.length = 256;
    PhraseInstance ghostOfGhost(ghost, false);
    ghostOfGhost.source = &ghost;
    ghostOfGhost.length = 64;
    EXPECT_EQ(ghostOfGhost.GetLength(), 1536);

    // A length of 0 stands for the definition's, which is then cached.
    first.length = 0;
    first.definition.length = 2560;
    EXPECT_EQ(ghostOfGhost.GetLength(), 2560);
    EXPECT_EQ(first.length, 2560);

    // A chain that loops ends instead of running for ever.
    first.source = &ghostOfGhost;
    ghostOfGhost.GetLength();
}

TEST(PhraseInstance, LinkedAndDisplayLengths)
{
    PhraseDef def = PlainDef("Line", 1024, {{0, 256}});
    PhraseInstance first(&def);
    first.length = 0;
    first.definition.length = 768;
    EXPECT_EQ(first.GetLinkedLength(), 768);
    EXPECT_EQ(first.length, 768);
    EXPECT_EQ(first.display_length, 768);
    first.length = 100; // the cache answers until it is cleared
    EXPECT_EQ(first.GetLinkedLength(), 768);

    PhraseInstance ghost(first, false);
    ghost.source = &first;
    ghost.length = 5;
    EXPECT_EQ(ghost.GetLinkedLength(), 100);

    PhraseInstance instance(&def);
    instance.rendered_notes = Notes(1024, {{-64, 128}, {512, 1000}});
    instance.UpdateDisplayRange();
    EXPECT_EQ(instance.display_length, 1512);
    EXPECT_EQ(instance.first_note_start, -64);
    instance.rendered_notes = Notes(1024, {{128, 128}});
    instance.UpdateDisplayRange();
    EXPECT_EQ(instance.display_length, 1024);
    EXPECT_EQ(instance.first_note_start, 128);
    instance.rendered_notes.Clear();
    instance.UpdateDisplayRange();
    EXPECT_EQ(instance.first_note_start, 0);
}

TEST(PhraseInstance, SetLengthByModeAndKind)
{
    const struct
    {
        const char* name;
        bool generated;
        int mode;
        std::vector<int32_t> starts;
        bool regenerate;
    } cases[] = {
        {"plain, generator length scales", false, PhraseInstance::kSetGeneratorLength, {0, 1024}, false},
        {"plain, scale", false, PhraseInstance::kScaleLength, {0, 1024}, false},
        {"plain, repeat", false, PhraseInstance::kRepeatOrCrop, {0, 512, 1024, 1536}, false},
        {"generated, generator length", true, PhraseInstance::kSetGeneratorLength, {0, 512}, true},
        {"generated, scale", true, PhraseInstance::kScaleLength, {0, 1024}, false},
        {"generated, repeat", true, PhraseInstance::kRepeatOrCrop, {0, 512, 1024, 1536}, false},
    };
    for (const auto& c : cases)
    {
        PhraseDef def = c.generated ? GeneratedDef("Arpeggiator", 1024) : PlainDef("Line", 1024, {});
        def.notes = Notes(1024, {{0, 256}, {512, 256}});
        PhraseInstance instance(&def);
        instance.display_length = 999;
        instance.SetLength(2048, c.mode, false);
        EXPECT_EQ(Starts(instance.definition.notes), c.starts) << c.name;
        EXPECT_EQ((instance.definition.flags & PhraseDef::kRegenerate) != 0, c.regenerate) << c.name;
        EXPECT_EQ(instance.length, 2048) << c.name;
        EXPECT_EQ(instance.definition.length, 2048) << c.name;
        EXPECT_EQ(instance.display_length, 0) << c.name;
    }
}

TEST(PhraseInstance, SetLengthStartsFromTheEditNotesWhenAsked)
{
    PhraseDef def = PlainDef("Line", 1024, {{0, 256}});
    PhraseInstance instance(&def);
    instance.edit_notes = Notes(1024, {{256, 256}, {768, 512}});
    instance.SetLength(512, PhraseInstance::kScaleLength, true);
    ASSERT_EQ(instance.definition.notes.CountEvents(), 2);
    EXPECT_EQ(instance.definition.notes.EventAt(0).start, 128);
    EXPECT_EQ(instance.definition.notes.EventAt(1).start, 384);
    EXPECT_EQ(instance.definition.notes.EventAt(1).length, 128); // cut at the new end
}

TEST(PhraseInstance, SetLengthPreparesARhythmGenerator)
{
    PhraseDef def = GeneratedDef("Arpeggiator", 1024);
    def.flags |= PhraseDef::kRhythmGenerated;
    def.rhythm_generator = std::make_unique<PhraseController>();
    def.rhythm_generator->rhythm_length = 0;
    def.rhythm_generator->stretch_to_length = 1;
    PhraseInstance repeated(&def);
    repeated.edit_notes = Notes(768, {});
    repeated.SetLength(2048, PhraseInstance::kRepeatOrCrop, true);
    EXPECT_EQ(repeated.definition.rhythm_generator->rhythm_length, 1024);
    EXPECT_EQ(repeated.definition.rhythm_generator->rhythm_length_fixed, 768); // the source's length
    EXPECT_EQ(repeated.definition.rhythm_generator->stretch_to_length, 0);

    PhraseInstance scaled(&def);
    scaled.edit_notes = Notes(768, {});
    scaled.SetLength(2048, PhraseInstance::kScaleLength, true);
    EXPECT_EQ(scaled.definition.rhythm_generator->rhythm_length_fixed, 1024); // the notes' length
    EXPECT_EQ(scaled.definition.rhythm_generator->stretch_to_length, 1);
}

TEST(PhraseInstance, SetLengthOnlyTouchesNoNotes)
{
    PhraseDef def = PlainDef("Line", 1024, {{0, 256}, {512, 256}});
    PhraseInstance instance(&def);
    instance.display_length = 50;
    instance.SetLengthOnly(256);
    EXPECT_EQ(instance.length, 256);
    EXPECT_EQ(instance.definition.length, 256);
    EXPECT_EQ(instance.edit_notes.length, 256);
    EXPECT_EQ(instance.display_length, 0);
    EXPECT_EQ(instance.definition.notes.CountEvents(), 2);
}

TEST(PhraseInstance, SetPositionFlagsARhythmGeneratorThatFollowsThePosition)
{
    PhraseDef def = GeneratedDef("Arpeggiator", 1024);
    def.rhythm_generator = std::make_unique<PhraseController>();
    PhraseInstance instance(&def);

    instance.SetPosition(256);
    EXPECT_EQ(instance.GetPosition(), 256);
    EXPECT_EQ(instance.definition.rhythm_generator->flags & kNeedsRun, 0u);

    // A variation that follows the position flags the rhythm generator.
    PhraseController follower;
    follower.flags = PhraseControllerFlags::kFollowsTrack;
    instance.AddVariation(follower, 0);
    instance.SetPosition(256);
    EXPECT_EQ(instance.definition.rhythm_generator->flags & kNeedsRun, 0u); // unchanged position
    instance.SetPosition(512);
    EXPECT_NE(instance.definition.rhythm_generator->flags & kNeedsRun, 0u);

    PhraseInstance own(&def);
    own.definition.rhythm_generator->flags = PhraseControllerFlags::kFollowsTrack;
    own.SetPosition(-128);
    EXPECT_EQ(own.start, -128);
    EXPECT_NE(own.definition.rhythm_generator->flags & kNeedsRun, 0u);

    PhraseInstance plain;
    plain.AddVariation(follower, 0);
    plain.SetPosition(64); // no rhythm generator to flag
    EXPECT_EQ(plain.start, 64);
}

TEST(PhraseInstance, SettersSwitchOnAndOff)
{
    PhraseInstance instance;
    instance.SetMuted(true);
    EXPECT_EQ(instance.muted, 1);
    instance.SetMuted(true);
    EXPECT_EQ(instance.muted, 1);
    instance.SetMuted(false);
    EXPECT_EQ(instance.muted, 0);

    instance.SetLockToScale(2);
    EXPECT_EQ(instance.lock_to_scale, 2);
    instance.SetLockToScale(3); // both on: the mode is the inspector's to choose
    EXPECT_EQ(instance.lock_to_scale, 2);
    instance.SetLockToScale(0);
    EXPECT_EQ(instance.lock_to_scale, 0);

    instance.flags = 0x0A00;
    instance.SetStateBit(true);
    EXPECT_EQ(instance.flags, 0x0A80u);
    instance.SetStateBit(false);
    EXPECT_EQ(instance.flags, 0x0A00u);
}

// ---- variations, history, curves and names

TEST(PhraseInstance, VariationList)
{
    PhraseInstance instance;
    PhraseController a;
    a.name = "A";
    PhraseController b;
    b.name = "B";
    instance.AddVariation(a, 0);
    instance.AddVariation(b, 0);
    instance.AddVariation(a, 99);
    ASSERT_EQ(instance.GetVariationCount(), 3);
    EXPECT_EQ(instance.GetVariation(0)->name.View(), "B");
    EXPECT_EQ(instance.GetVariation(2)->name.View(), "A");
    EXPECT_EQ(instance.GetVariation(-1), nullptr);
    EXPECT_EQ(instance.GetVariation(3), nullptr);
    instance.ClearVariations();
    EXPECT_EQ(instance.GetVariationCount(), 0);
}

TEST(PhraseInstance, NameVariables)
{
    TextVariables::Clear();
    TextVariables::Set("composer", "Ann");
    PhraseDef def = PlainDef("Intro Riff", 1792, {});
    PhraseInstance instance(&def);
    instance.SetNameVariables();
    EXPECT_EQ(ExpandVariables("{composer} - {name} ({length} q) {line}").View(),
              "Ann - Intro Riff (7 q) {line}");

    instance.definition.name = "Verse";
    instance.definition.length = 100;
    instance.SetNameVariables();
    EXPECT_EQ(ExpandVariables("{name}/{length}").View(), "Verse/0");
    TextVariables::Clear();
}
} // namespace phrase_instance_test
