#include "generate/generators/UtilityControllers.h"

#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
PhraseNoteList Rhythm(std::initializer_list<std::array<int, 3>> hits, int length)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const auto& [start, len, level] : hits)
    {
        PhraseNoteEvent& event = list.AddEvent();
        event.start = start;
        event.length = len;
        event.level = static_cast<int8_t>(level);
        event.flags = PhraseNoteEvent::kChordTone;
        event.note_index = 2;
        event.steps = 1;
        event.expr = 0.5f;
    }
    return list;
}
} // namespace

TEST(Dummy, TurnsEveryRhythmHitIntoMiddleC)
{
    PhraseDef def;
    def.rhythm = Rhythm({{0, 128, -1}, {256, 64, -2}, {512, 256, 100}, {900, 100, -3}}, 1024);
    EXPECT_EQ(RunDummyOn(def), 4);
    ASSERT_EQ(def.notes.CountEvents(), 4);
    EXPECT_EQ(def.notes.length, 1024);
    const int starts[] = {0, 256, 512, 900};
    const int lengths[] = {128, 64, 256, 100};
    const int levels[] = {-1, -2, 100, -3};
    for (int i = 0; i < 4; ++i)
    {
        const PhraseNoteEvent& note = def.notes.EventAt(i);
        EXPECT_EQ(note.start, starts[i]);
        EXPECT_EQ(note.length, lengths[i]);
        EXPECT_EQ(note.level, levels[i]);
        EXPECT_EQ(note.flags, 0x4010u);
        EXPECT_EQ(note.note_index, 60);
        EXPECT_EQ(note.steps, 0);
        EXPECT_EQ(note.semi, 0);
        EXPECT_EQ(note.oct, 0);
    }
}

TEST(Dummy, SetUpDropsParameters)
{
    PhraseController controller;
    controller.AddParameter();
    InitDummy(controller);
    EXPECT_EQ(controller.name.View(), "Dummy");
    EXPECT_EQ(controller.CountParameters(), 0);
    EXPECT_EQ(controller.callback, &RunDummy);
}

TEST(ManualEditing, SetUpKeepsEarlierParametersAndCopiesTheList)
{
    PhraseController controller;
    controller.AddParameter().key = PString("earlier");
    const PhraseNoteList start = Rhythm({{0, 100, -1}}, 768);
    InitManualEditing(controller, &start);
    EXPECT_EQ(controller.name.View(), "Manual Editing");
    ASSERT_EQ(controller.CountParameters(), 2);
    const PhraseParameter& snap = *controller.ParameterAt(1);
    EXPECT_EQ(snap.key.View(), "snap");
    EXPECT_EQ(snap.label.View(), "Snap|1/4|1/8|1/16|1/32|1/64");
    EXPECT_EQ(snap.kind, generator_parameter_kind::kMenu);
    EXPECT_EQ(snap.flags, 0x41u);
    EXPECT_EQ(snap.envelope_flags, 57u);
    EXPECT_FLOAT_EQ(snap.max, 4.0f);
    ASSERT_TRUE(controller.note_list);
    EXPECT_EQ(controller.note_list->length, 768);
    EXPECT_EQ(controller.note_list->CountEvents(), 1);
}

TEST(ManualEditing, CopiesItsRhythmAsPlainHits)
{
    struct Case
    {
        int32_t resolved;
        int32_t setting;
        int32_t expected_length;
    };
    // Own events end at 300: rounded up to 512 when nothing else gives a length.
    const Case cases[] = {{0, 0, 512}, {0, -1, 512}, {0, 2048, 2048}, {768, 2048, 768}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected_length);
        PhraseController controller;
        const PhraseNoteList own = Rhythm({{0, 100, -1}, {200, 100, 90}}, 0);
        InitManualEditing(controller, &own);
        controller.rhythm_length_fixed = c.resolved;
        controller.rhythm_length = c.setting;
        PhraseNoteList target;
        CopyNoteListTo(controller, target);
        EXPECT_EQ(target.length, c.expected_length);
        ASSERT_EQ(target.CountEvents(), 2);
        const PhraseNoteEvent& second = target.EventAt(1);
        EXPECT_EQ(second.start, 200);
        EXPECT_EQ(second.length, 100);
        EXPECT_EQ(second.level, 90);
        EXPECT_EQ(second.flags, 0x4010u);
        EXPECT_EQ(second.note_index, 0);
        EXPECT_EQ(second.steps, 0);
        EXPECT_FLOAT_EQ(second.expr, 1.0f);
    }
}

TEST(ManualEditing, EmptyListWithoutLengthGivesAnEmptyRhythm)
{
    PhraseController controller;
    InitManualEditing(controller);
    PhraseNoteList target = Rhythm({{0, 10, -1}}, 999);
    CopyNoteListTo(controller, target);
    EXPECT_EQ(target.length, 0);
    EXPECT_EQ(target.CountEvents(), 0);
}

TEST(ManualEditing, RunStoresTheResolvedLength)
{
    auto controller = std::make_unique<PhraseController>();
    const PhraseNoteList own = Rhythm({{0, 128, -1}, {512, 128, -2}}, 0);
    InitManualEditing(*controller, &own);
    controller->rhythm_length = -1; // one bar
    PhraseDef def;
    def.rhythm_generator = std::move(controller);
    def.rhythm = Rhythm({{5, 5, -1}}, 5);
    RenderContext context;
    context.signature = {3, 4};
    RunManualEditingOn(*def.rhythm_generator, def, 4096, &context);
    EXPECT_EQ(def.rhythm_generator->rhythm_length_fixed, 768);
    EXPECT_EQ(def.rhythm.length, 768);
    EXPECT_EQ(def.rhythm.CountEvents(), 2);
}

TEST(GeneratorConventions, FillLength)
{
    struct Case
    {
        int32_t setting;
        int32_t phrase;
        bool with_context;
        uint8_t numerator;
        uint8_t denominator;
        int32_t expected;
    };
    const Case cases[] = {
        {300, 2048, true, 4, 4, 300}, {0, 2048, true, 4, 4, 2048},   {-1, 2048, true, 3, 4, 768},
        {-2, 2048, true, 6, 8, 1536}, {-2, 2048, false, 3, 4, 2048}, {-1, 0, true, 0, 4, 256},
        {-1, 0, true, 4, 3, 256},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        PhraseController controller;
        controller.rhythm_length = c.setting;
        RenderContext context;
        context.signature = {c.numerator, c.denominator};
        EXPECT_EQ(GeneratorFillLength(controller, c.phrase, c.with_context ? &context : nullptr), c.expected);
    }
}

TEST(GeneratorConventions, Picks)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int32_t n;
        float u;
        float cutoff;
        int32_t expected;
    };
    const Case cases[] = {
        {5, 1.0f, kPickCutoff, 4},
        {5, 0.991f, kPickCutoff, 4},
        {5, 0.99f, kPickCutoff, 4},
        {5, 0.5f, kPickCutoff, 2},
        {5, 0.0f, kPickCutoff, 0},
        {5, nan, kPickCutoff, 0},
        {100, 0.995f, kPickCutoffFine, 99},
        {1000, 0.9995f, kPickCutoffFine, 999},
        {1000, 0.995f, kPickCutoffFine, 995},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.u);
        EXPECT_EQ(PickIndex(c.n, c.u, c.cutoff), c.expected);
    }
}

TEST(GeneratorConventions, DrawStateIsSeededOnceAndNeverAdvanced)
{
    PhraseController controller;
    controller.AddParameter();
    controller.AddParameter();
    // Index past the parameters reads the last one.
    RandomState first = GeneratorDrawState(controller, 7);
    EXPECT_NE(controller.ParameterAt(1)->random_state.s0, 0u);
    EXPECT_EQ(controller.ParameterAt(0)->random_state.s0, 0u);
    RandomDouble(&first);
    const RandomState again = GeneratorDrawState(controller, 1);
    EXPECT_EQ(again.s0, controller.ParameterAt(1)->random_state.s0);
    EXPECT_EQ(again.s1, controller.ParameterAt(1)->random_state.s1);

    PhraseController empty;
    const RandomState none = GeneratorDrawState(empty, 0);
    EXPECT_EQ(none.s0, 0u);
}
