/*
 * Tests the generator from the seeded draw up to a full run on a phrase. SetupRhythmLab equips a
 * controller with one parameter, a callback and a rhythm model. FillRhythmLab works out a length,
 * fits the model to it and renders into the list, and a run does this for the phrase's own rhythm.
 * Render draws hits by weight from the stored random state without advancing it, so fills repeat
 * until PrepareForRun renews the state. Setup has to come first, as the model lives in the
 * controller.
 */
#include "generate/generators/RhythmLab.h"
#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/RhythmLabModel.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"

#include "RhythmLabTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace rhythm_lab_test
{

using namespace rhythm_lab_test;

namespace
{
using Ticks = std::vector<int32_t>;

// Fixed seeds make the draws repeatable; with a default state Render would pick a seed of its own.
// The expected starts belong to these exact values, so changing one means deriving them anew.
constexpr RandomState kSeedA{0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull};
constexpr RandomState kSeedB{1, 2};
// Its first draw is exactly 1.0: no running sum exceeds the whole, so the draw ends.
constexpr RandomState kSeedTop{0x0123456789ABCDEFull, 0xFEDCBA9876543210ull};

SuperRhythm ModelWith(const char* preset1, int32_t length, int32_t noteCount, float expectedness,
                      RandomState seed)
{
    SuperRhythm model;
    model.SetLength(length);
    SelectRhythmLabPreset(model, preset1);
    model.note_count = noteCount;
    model.expectedness = expectedness;
    model.random_state = seed;
    return model;
}

SuperRhythm* ModelOf(PhraseController& controller)
{
    // Null when the controller holds no model or one of another type. The controller keeps
    // ownership, so the pointer must not outlive accent_model.
    return dynamic_cast<SuperRhythm*>(controller.accent_model.get());
}
} // namespace

// The expected draws of the seeded cases come from RhythmLabDrawReference.py beside this file.
TEST(RhythmLabRender, Cases)
{
    struct Case
    {
        const char* label;
        const char* preset;
        int32_t length;
        int32_t noteCount;
        // Shapes the weights before the draw. In the cases at 0.6 they move a fifth of the way to
        // 1 or 0; the mean is 7 / 16 = 0.4375, so 0.8 rises to 0.84 and 0.5 to 0.6, while 0.2
        // falls to 0.16.
        float expectedness;
        RandomState seed;
        Ticks starts;
        // A hit lasts until the next one, the last until the end: starts 0, 409 and 1433 in 2048
        // ticks give 409, 1024 and 615. Time before a first hit that is not at 0 stays empty.
        std::vector<int32_t> lengths;
        // In 5 in 4/4 over two bars, one weight of 1.0 and nine of 0.8 have a mean of 0.82, so at
        // expectedness 1 the nine drop to the floor of 0.01.
        std::vector<float> weights;
    };
    const Case cases[] = {
        {"quarters outweigh eighths: note count 4, expectedness 1",
         "1/4 and 1/8",
         1024,
         4,
         1.0f,
         kSeedA,
         {0, 256, 512, 768},
         {256, 256, 256, 256},
         {1.0f, 1.0f, 1.0f, 1.0f}},
        {"note count 0 takes every hit, each until the next",
         "1/4 and 1/8",
         1024,
         0,
         0.5f,
         kSeedB,
         {0, 128, 256, 384, 512, 640, 768, 896},
         {128, 128, 128, 128, 128, 128, 128, 128},
         {1.0f, 0.5f, 0.8f, 0.5f, 0.8f, 0.5f, 0.8f, 0.5f}},
        {"weighted draw, seed A",
         "1/4 and 1/8 and 1/16",
         1024,
         6,
         0.6f,
         kSeedA,
         {0, 192, 256, 512, 576, 768},
         {192, 64, 256, 64, 192, 256},
         {1.0f, 0.16f, 0.84f, 0.84f, 0.16f, 0.84f}},
        {"weighted draw, seed B",
         "1/4 and 1/8 and 1/16",
         1024,
         6,
         0.6f,
         kSeedB,
         {0, 64, 128, 192, 384, 512},
         {64, 64, 64, 192, 128, 512},
         {1.0f, 0.16f, 0.6f, 0.16f, 0.6f, 0.84f}},
        {"a draw of 1.0 ends the draw", "1/4 and 1/8 and 1/16", 1024, 6, 0.6f, kSeedTop, {0}, {1024}, {1.0f}},
        {"only the full accent outweighs: 5 in 4/4 over two bars",
         "5 in 4/4",
         2048,
         3,
         1.0f,
         kSeedA,
         {0, 409, 1433},
         {409, 1024, 615},
         {1.0f, 0.01f, 0.01f}},
        {"inverted weights leave the first hit to chance",
         "1/8 and 1/16",
         512,
         5,
         0.2f,
         kSeedA,
         {64, 128, 192, 256, 320},
         {64, 64, 64, 64, 192},
         {0.74f, 0.54f, 0.74f, 0.54f, 0.74f}},
    };
    for (const Case& c : cases)
    {
        SuperRhythm model = ModelWith(c.preset, c.length, c.noteCount, c.expectedness, c.seed);
        PhraseNoteList out;
        model.Render(out);
        EXPECT_EQ(out.length, c.length) << c.label;
        EXPECT_EQ(Starts(out), c.starts) << c.label;
        EXPECT_EQ(Lengths(out), c.lengths) << c.label;
        const std::vector<float> weights = Weights(out);
        ASSERT_EQ(weights.size(), c.weights.size()) << c.label;
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_NEAR(weights[i], c.weights[i], 1e-6f) << c.label << ", hit " << i;
        for (const PhraseNoteEvent& hit : out.events)
        {
            EXPECT_EQ(hit.flags, 0u) << c.label;
            EXPECT_EQ(hit.start_offset, 0) << c.label;
        }
        // The stored state is what the draws started from.
        EXPECT_EQ(model.random_state, c.seed) << c.label;

        PhraseNoteList again;
        model.Render(again);
        EXPECT_EQ(Starts(again), c.starts) << c.label << " (again)";
    }
}

TEST(RhythmLabRender, EmptyResultGivesTheDefaultNote)
{
    SuperRhythm model = ModelWith("1/4 and 1/8", 1024, 0, 0.5f, kSeedA);
    model.SelectPreset(1, FindRhythmLabPreset("1/4 and 1/8"), 0);
    // Subtracting a pattern from itself leaves nothing, whatever the seed, so Render falls back to
    // one quarter note at tick 0 and still keeps the length of 1024.
    model.operators[0] = static_cast<uint8_t>(RhythmLabOperator::Subtract);
    PhraseNoteList out;
    model.Render(out);
    ASSERT_EQ(out.CountEvents(), 1);
    const PhraseNoteEvent& note = out.EventAt(0);
    EXPECT_EQ(note.start, 0);
    EXPECT_EQ(note.length, 256);
    EXPECT_EQ(note.expr, 1.0f);
    EXPECT_EQ(note.level, 100);
    EXPECT_EQ(note.flags, PhraseNoteEvent::kAbsoluteNote);
    EXPECT_EQ(note.note_index, 60);
    EXPECT_EQ(out.length, 1024);
}

TEST(RhythmLabRender, ZeroStateIsSeededOnceAndThenKept)
{
    // A default state makes Render seed the model and store the seed. That seed is not known
    // beforehand, so the test compares two renders with each other instead of with fixed ticks.
    SuperRhythm model = ModelWith("1/4 and 1/8 and 1/16", 2048, 7, 0.5f, RandomState{});
    PhraseNoteList first;
    model.Render(first);
    const RandomState seeded = model.random_state;
    EXPECT_NE(seeded, RandomState{});
    PhraseNoteList second;
    model.Render(second);
    EXPECT_EQ(model.random_state, seeded);
    EXPECT_EQ(Starts(second), Starts(first));
    EXPECT_EQ(first.CountEvents(), 7);
}

TEST(RhythmLab, SetupMakesTheGenerator)
{
    PhraseController controller;
    SetupRhythmLab(&controller);
    EXPECT_STREQ(controller.name.String(), "Rhythm Lab");
    EXPECT_EQ(controller.flags, 0x20000u);
    EXPECT_EQ(controller.callback, &RunRhythmLab);
    ASSERT_EQ(controller.CountParameters(), 1);
    const PhraseParameter& ui = *controller.ParameterAt(0);
    EXPECT_STREQ(ui.key.String(), "SRUI");
    EXPECT_STREQ(ui.label.String(), "UI");
    EXPECT_STREQ(ui.help.String(), "Rhythm Lab UI");
    EXPECT_STREQ(ui.format.String(), "%0F");
    EXPECT_EQ(ui.flags, 1u);
    EXPECT_EQ(ui.envelope_flags, 59u);
    EXPECT_EQ(ui.kind, 35);
    EXPECT_EQ(ui.value, 1.0f);

    const SuperRhythm* model = ModelOf(controller);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->length, 1024);
    // The default preset of layer 1 fills one 4/4 bar with eighths, so a new generator has a
    // rhythm before anything is chosen.
    EXPECT_EQ(model->layers[0].CountEvents(), 8);

    // Setting up again does not stack parameters; stored controllers can recreate a model by themselves.
    SetupRhythmLab(&controller);
    EXPECT_EQ(controller.CountParameters(), 1);
    EXPECT_NE(dynamic_cast<SuperRhythm*>(controller_companions::Create(CompanionKind::AccentModel).get()),
              nullptr);
}

TEST(RhythmLab, FillLengthFollowsTheLengthSetting)
{
    struct Case
    {
        const char* label;
        // 0 takes the phrase length, a positive value is a length in ticks, and a negative one
        // counts bars.
        int32_t setting;
        int32_t phraseLength;
        RenderContext::TimeSignature signature;
        bool withContext;
        int32_t expected;
    };
    // A bar is numerator * 1024 / denominator ticks: 3/4 and 6/8 both give 768, so two bars of 3/4
    // are 1536. Without a context the 3/4 in the row has no effect and a bar counts 1024, which
    // makes three bars 3072.
    const Case cases[] = {
        {"phrase length", 0, 2048, {4, 4}, true, 2048},
        {"fixed ticks", 512, 2048, {4, 4}, true, 512},
        {"two bars of 3/4", -2, 2048, {3, 4}, true, 1536},
        {"one bar of 6/8", -1, 2048, {6, 8}, true, 768},
        {"bars without a context", -3, 2048, {3, 4}, false, 3072},
        {"an empty phrase takes the list's length", 0, 0, {4, 4}, true, 640},
    };
    for (const Case& c : cases)
    {
        PhraseController controller;
        SetupRhythmLab(&controller);
        controller.rhythm_length = c.setting;
        RenderContext context;
        context.signature = c.signature;
        PhraseNoteList rhythm;
        rhythm.length = 640;
        FillRhythmLab(controller, rhythm, c.phraseLength, c.withContext ? &context : nullptr);
        EXPECT_EQ(rhythm.length, c.expected) << c.label;
        EXPECT_EQ(ModelOf(controller)->length, c.expected) << c.label;
        ASSERT_GT(rhythm.CountEvents(), 0) << c.label;
        EXPECT_LT(rhythm.EventAt(rhythm.CountEvents() - 1).start, c.expected) << c.label;
    }

    // A broken stored phrase with a negative length fits the model to nothing, never to a negative span.
    PhraseController controller;
    SetupRhythmLab(&controller);
    PhraseNoteList rhythm;
    FillRhythmLab(controller, rhythm, -512, nullptr);
    EXPECT_EQ(ModelOf(controller)->length, 0);
}

TEST(RhythmLab, RunsRepeatUntilTheStateIsRenewed)
{
    PhraseController controller;
    SetupRhythmLab(&controller);
    SuperRhythm& model = *ModelOf(controller);
    SelectRhythmLabPreset(model, "1/4 and 1/8 and 1/16");
    model.note_count = 6;
    model.expectedness = 0.6f;
    model.random_state = kSeedA;

    PhraseNoteList first;
    FillRhythmLab(controller, first, 1024, nullptr);
    // Same starts as the seed A case that calls Render directly, so filling through the controller
    // does not disturb the draw.
    EXPECT_EQ(Starts(first), (Ticks{0, 192, 256, 512, 576, 768}));
    PhraseNoteList second;
    FillRhythmLab(controller, second, 1024, nullptr);
    EXPECT_EQ(Starts(second), Starts(first));

    controller.PrepareForRun();
    EXPECT_NE(model.random_state, kSeedA);
}

TEST(RhythmLab, WithoutAModelOnlyEmptiesTheList)
{
    PhraseController controller;
    SetupRhythmLab(&controller);
    controller.accent_model.reset();
    PhraseNoteList rhythm; // eight eighths
    FillRhythmLab(controller, rhythm, 768, nullptr);
    // A default list already holds hits, so a count of 0 shows that the fill cleared them; the
    // length is still set without a model.
    EXPECT_EQ(rhythm.CountEvents(), 0);
    EXPECT_EQ(rhythm.length, 768);
}

TEST(RhythmLab, RunFillsThePhraseRhythm)
{
    PhraseController controller;
    SetupRhythmLab(&controller);
    controller.rhythm_length = -1; // one bar
    // Taking every hit keeps the expected starts free of chance, whatever the random state is
    // during the run.
    ModelOf(controller)->note_count = 0;
    PhraseInstance instance;
    instance.length = 2048;
    RenderContext context;
    context.signature = {3, 4};
    controller.Run(&instance, context);
    const PhraseNoteList& rhythm = instance.definition.rhythm;
    EXPECT_EQ(rhythm.length, 768);
    // The eighths stop before 768, the end of the 3/4 bar. The phrase length of 2048 plays no
    // part, because the setting of one bar takes precedence.
    EXPECT_EQ(Starts(rhythm), (Ticks{0, 128, 256, 384, 512, 640}));

    // A whole track range is not a phrase: the generator leaves it alone.
    const TrackRange range;
    RunRhythmLab(controller, RunTarget{nullptr, &range}, context);
    EXPECT_EQ(instance.definition.rhythm.CountEvents(), 6);
}
} // namespace rhythm_lab_test
