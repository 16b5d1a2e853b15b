#include "generate/variations/DynamicsProcessors.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
std::unique_ptr<PhraseController> Expression()
{
    auto controller = BuildVariation("Expression");
    EXPECT_NE(controller, nullptr);
    return controller;
}

struct NoteCase
{
    int32_t start;
    int32_t start_offset;
    int level;
    float factor; // expected expression factor
};

PhraseNoteList NotesOf(const std::vector<NoteCase>& cases)
{
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    for (const NoteCase& c : cases)
    {
        PhraseNoteEvent note(c.start, 128, 60, c.level);
        note.start_offset = c.start_offset;
        note.expr = 0.5f; // overwritten in every case
        notes.AddEvent(note);
    }
    return notes;
}

void ExpectFactors(const PhraseNoteList& notes, const std::vector<NoteCase>& cases)
{
    ASSERT_EQ(notes.CountEvents(), static_cast<int>(cases.size()));
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        SCOPED_TRACE(::testing::Message() << "note " << i << " level " << cases[i].level);
        EXPECT_NEAR(notes.EventAt(i).expr, cases[i].factor, 1e-4f);
        // The factor is the only field Expression writes.
        EXPECT_EQ(notes.EventAt(i).level, cases[i].level);
        EXPECT_EQ(notes.EventAt(i).start, cases[i].start);
        EXPECT_EQ(notes.EventAt(i).length, 128);
    }
}

struct ExpressionCase
{
    const char* what;
    float expression;
    float offbeat;
    int32_t instanceStart;
    std::vector<NoteCase> notes;
};

class ExpressionTable : public ::testing::TestWithParam<ExpressionCase>
{
};

TEST_P(ExpressionTable, SetsFactors)
{
    const ExpressionCase& c = GetParam();
    auto expression = Expression();
    expression->SetParamValue(expression_param::kExpression, c.expression);
    expression->SetParamValue(expression_param::kOffbeat, c.offbeat);
    PhraseNoteList notes = NotesOf(c.notes);
    ApplyExpression(*expression, notes, c.instanceStart);
    ExpectFactors(notes, c.notes);
}

INSTANTIATE_TEST_SUITE_P(
    Expression, ExpressionTable,
    ::testing::Values(
        // Defaults: velocities scale by 1/127; accents take 100, 80 and 60 percent.
        ExpressionCase{"defaults",
                       100,
                       0,
                       0,
                       {{0, 0, 100, 100.0f / 127.0f},
                        {256, 0, -1, 1.0f},
                        {512, 0, -2, 0.8f},
                        {768, 0, -3, 0.6f},
                        {1024, 0, 127, 1.0f},
                        {1280, 0, 0, 0.0f}}},
        // Twice the expression doubles every share, but no factor passes 1.
        ExpressionCase{
            "double", 200, 0, 0, {{0, 0, 100, 1.0f}, {256, 0, 50, 100.0f / 127.0f}, {512, 0, -3, 1.0f}}},
        ExpressionCase{"silence", 0, 0, 0, {{0, 0, 100, 0.0f}, {256, 0, -1, 0.0f}}},
        // Backbeat emphasis: beats 2 and 4 of a 1024-tick bar gain, every other position loses.
        ExpressionCase{"backbeat",
                       100,
                       20,
                       0,
                       {{0, 0, 127, 0.8f},
                        {256, 0, 127, 1.0f},
                        {512, 0, 127, 0.8f},
                        {768, 0, -3, 0.8f},
                        {1024 + 256, 0, 127, 1.0f},
                        {128, 0, 10, 0.0f}}},
        // The grid position decides: a note swung off beat 2 still counts as beat 2, one pushed onto it
        // does not.
        ExpressionCase{"backbeat on the grid", 100, 20, 0, {{300, 44, 127, 1.0f}, {256, -10, 127, 0.8f}}},
        // The instance position moves the bar.
        ExpressionCase{"backbeat with instance start",
                       100,
                       20,
                       512,
                       {{256, 0, 127, 1.0f}, {512, 0, 127, 0.8f}, {512, 256, 127, 1.0f}}},
        // Positions before the song start give negative remainders: -768 is no backbeat.
        ExpressionCase{
            "backbeat before zero", 100, 20, -1024, {{256, 0, 127, 0.8f}, {1024 + 768, 0, 127, 1.0f}}}),
    [](const ::testing::TestParamInfo<ExpressionCase>& info)
    {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(ExpressionTest, EnvelopeIsReadAtEachNotesSongTick)
{
    auto expression = Expression();
    PhraseParameter& overall = *expression->ParameterAt(expression_param::kExpression);
    overall.flags &= ~PhraseParameter::kSingleValue;
    // Instance at 1024: the notes sit at song ticks 1024, 2048 and 3072 (past the last point).
    std::vector<NoteCase> cases{{0, 0, -1, 1.0f}, {1024, 0, -1, 0.5f}, {2048, 0, 127, 0.5f}};
    PhraseNoteList notes = NotesOf(cases);
    overall.curve.AddPoint(1024, 100.0f);
    overall.curve.AddPoint(2048, 50.0f);
    ApplyExpression(*expression, notes, 1024);
    ExpectFactors(notes, cases);
}

TEST(ExpressionTest, MissingParametersReadZero)
{
    // A controller cut to two parameters: the medium and weak accents read 0, the backbeat is not applied.
    auto two = Expression();
    two->parameters.resize(2);
    std::vector<NoteCase> cases{
        {0, 0, 100, 100.0f / 127.0f}, {256, 0, -1, 1.0f}, {512, 0, -2, 0.0f}, {768, 0, -3, 0.0f}};
    PhraseNoteList notes = NotesOf(cases);
    ApplyExpression(*two, notes, 0);
    ExpectFactors(notes, cases);

    // Four parameters and a stray backbeat value: there is no fifth parameter, so no emphasis.
    auto four = Expression();
    four->parameters.resize(4);
    std::vector<NoteCase> plain{{0, 0, 127, 1.0f}, {256, 0, -3, 0.6f}};
    PhraseNoteList plainNotes = NotesOf(plain);
    ApplyExpression(*four, plainNotes, 0);
    ExpectFactors(plainNotes, plain);

    // No parameters at all: no expression, so silence.
    PhraseController empty;
    std::vector<NoteCase> silent{{0, 0, 127, 0.0f}};
    PhraseNoteList silentNotes = NotesOf(silent);
    ApplyExpression(empty, silentNotes, 0);
    ExpectFactors(silentNotes, silent);
}

TEST(ExpressionTest, NotANumberGivesSilence)
{
    auto expression = Expression();
    expression->SetParamValue(expression_param::kExpression, std::numeric_limits<float>::quiet_NaN());
    std::vector<NoteCase> cases{{0, 0, 100, 0.0f}};
    PhraseNoteList notes = NotesOf(cases);
    ApplyExpression(*expression, notes, 0);
    ExpectFactors(notes, cases);

    auto infinite = Expression();
    infinite->SetParamValue(expression_param::kExpression, std::numeric_limits<float>::infinity());
    std::vector<NoteCase> loud{{0, 0, 100, 1.0f}, {256, 0, 0, 0.0f}}; // inf x 0 is not a number
    PhraseNoteList loudNotes = NotesOf(loud);
    ApplyExpression(*infinite, loudNotes, 0);
    ExpectFactors(loudNotes, loud);
}

class ExpressionCallbackTest : public ::testing::Test
{
protected:
    RenderContext fContext;
};

TEST_F(ExpressionCallbackTest, InstanceAndRangeMode)
{
    auto expression = Expression();
    expression->SetParamValue(expression_param::kOffbeat, 20.0f);

    PhraseInstance single;
    single.start = 256;
    single.rendered_notes = NotesOf({{0, 0, 127, 0.0f}, {256, 0, 127, 0.0f}});
    expression->Run(&single, fContext);
    EXPECT_NEAR(single.rendered_notes.EventAt(0).expr, 1.0f, 1e-5f); // song tick 256
    EXPECT_NEAR(single.rendered_notes.EventAt(1).expr, 0.8f, 1e-5f); // song tick 512

    // Range mode: each instance at the start the range names; one outside the range is left alone.
    PhraseInstance first, second, outside;
    first.rendered_notes = NotesOf({{256, 0, 127, 0.0f}});
    second.rendered_notes = NotesOf({{0, 0, 127, 0.0f}});
    outside.rendered_notes = NotesOf({{0, 0, 127, 0.0f}});
    const RangePhrase phrases[] = {{&first, 0, 0, 1024}, {&second, 768, 0, 1024}, {&outside, 4096, 0, 1024}};
    const TrackRange range{phrases, nullptr, 0, 4096};
    expression->Run(range, fContext);
    EXPECT_NEAR(first.rendered_notes.EventAt(0).expr, 1.0f, 1e-5f);
    EXPECT_NEAR(second.rendered_notes.EventAt(0).expr, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(outside.rendered_notes.EventAt(0).expr, 0.5f);
}

TEST_F(ExpressionCallbackTest, AudioGainLeavesNotesAlone)
{
    auto gain = BuildVariation("Audio Gain");
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(gain->callback, nullptr);
    PhraseInstance single;
    single.rendered_notes = NotesOf({{0, 0, 100, 0.0f}, {256, 16, -2, 0.0f}});
    const PhraseNoteList before = single.rendered_notes;
    gain->Run(&single, fContext);
    ASSERT_EQ(single.rendered_notes.CountEvents(), before.CountEvents());
    for (int i = 0; i < before.CountEvents(); ++i)
    {
        EXPECT_EQ(single.rendered_notes.EventAt(i).start, before.EventAt(i).start);
        EXPECT_EQ(single.rendered_notes.EventAt(i).start_offset, before.EventAt(i).start_offset);
        EXPECT_EQ(single.rendered_notes.EventAt(i).level, before.EventAt(i).level);
        EXPECT_FLOAT_EQ(single.rendered_notes.EventAt(i).expr, before.EventAt(i).expr);
    }
}
} // namespace
