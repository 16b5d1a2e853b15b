/*
 * Pins the built-in variations to a written-out table, so that a change to a default, a range, a
 * flag or the order has to be made on purpose in both places. The first test walks the table and
 * the freshly built variations side by side. The next three build single variations by name and
 * check what the table has no column for: texts, second ranges, envelope points and the melody
 * that two of them start with. The last test registers the templates and looks them up by current
 * and older names. Numbers are mostly given raw and not through named constants, so renumbering a
 * constant shows up as a failure.
 */
#include "generate/variations/VariationTemplates.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDefCompanion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The rows are filled by position, so the order of these fields must match the table. For
// Quantize, {"amount", 0, 0, 100, 100, 48, R, 3} means kind 0, range 0 to 100, value 100,
// int_value 48, flags R and envelope flags 3. Swapping two fields of like type would still
// compile.
struct ParamRow
{
    // Compared character by character, so case and spelling count. Keys are also what
    // FindParameter looks up in the tests below.
    const char* key;
    // Kept as a bare number and not as a parameter_kind constant, which ties the test to the
    // number itself.
    int32_t kind;
    float min;
    float max;
    // The value a newly built variation starts with, before anyone moves the control. It has to
    // match as well as the range, so a new default means a new table entry.
    float value;
    int32_t int_value;
    // Compared as a whole, so one extra or missing bit fails the row.
    uint32_t flags;
    uint32_t envelope_flags;
};

// One expected variation. The parameters are held in a vector because their number varies from
// none, as for Double Phrase, to ten, as for Velocity Range.
struct VariationRow
{
    const char* name;
    uint32_t flags;
    // A plain number here; the test casts the controller's own category to the same type before
    // comparing.
    int32_t category;
    // The order is part of the check, since entry p is compared with parameter p of the built
    // variation. Inserting a parameter in the middle therefore shifts all the entries after it.
    std::vector<ParamRow> params;
};

// Short for the parameter flags that most rows share, bits 0 and 24. Rows that differ spell the
// number out: 0x1000081 is this value plus bit 7, and 0x9000001 is this value plus bit 27.
constexpr uint32_t R = 0x1000001;

// Every built-in variation in registration order, with its parameters (key, kind, min, max, value,
// int_value, flags, envelope flags).
const std::vector<VariationRow>& Expected()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The place in the list matters too: row i is compared with the i-th built variation.
    static const std::vector<VariationRow> rows{
        {"Remove Note",
         0x20001,
         2,
         {{"selection", 3, 0, 14, 1, 100, 0x1000081, 1}, {"parameter", 0, 0, 99, 0, 100, R, 1}}},
        {"Double Note",
         0x20001,
         2,
         {{"selection", 3, 0, 14, 1, 100, 0x1000081, 1}, {"parameter", 0, 0, 32, 0, 100, R, 1}}},
        {"Join Notes",
         0x200041,
         2,
         {{"inhibit", 2, 0, 1, 0, 100, R, 1},
          {"inhchrd", 2, 0, 1, 0, 100, R, 1},
          {"tolerance", 0, 0, 100, 0, 48, R, 3}}},
        {"Swap Chord Notes", 0, 1, {{"selection", 3, 0, 5, 0, 100, R, 1}}},
        {"Permute Chord Notes", 0x20000, 1, {{"unused", 3, 0, 1, 0, 100, 0x41, 1}}},
        {"Double Phrase", 0, 4, {}},
        {"Triple Phrase", 0, 4, {}},
        {"Mirror Horizontally", 0, 4, {{"preserve", 2, 0, 1, 0, 100, R, 1}}},
        {"Mirror Vertically", 0, 4, {}},
        {"Quantize",
         0x1,
         2,
         {{"selection", 3, 0, 13, 4, 100, R, 1},
          {"amount", 0, 0, 100, 100, 48, R, 3},
          {"qccs", 2, 0, 1, 0, 48, R, 3}}},
        {"Humanize",
         0x20000,
         2,
         {{"amount", 0, 0, 100, 0, 48, R, 3},
          {"len", 0, 0, 100, 0, 48, R, 3},
          {"velo", 0, 0, 100, 0, 48, R, 3}}},
        {"Strumming",
         0,
         2,
         {{"direction", 3, 0, 4, 0, 100, R, 57},
          {"strumming", 0, 0, 100, 0, 48, R, 31},
          {"deltavelo", 0, -30, 30, 0, 48, R, 31},
          {"firstvelo", 0, 0, 127, 0, 48, R, 31},
          {"restvelo", 0, 0, 127, 0, 48, R, 31}}},
        {"Swing", 0x1, 2, {{"division", 3, 0, 4, 0, 48, R, 1}, {"swing", 0, -100, 100, 0, 48, R, 31}}},
        {"Staccato-Legato", 0x1, 2, {{"staccatolegato", 0, -100, 110, 0, 48, R, 31}}},
        {"Transpose",
         0x80000001,
         1,
         {{"transpose", 0, -36, 36, 0, 48, R, 59},
          {"octavexpose", 0, -4, 4, 0, 48, R, 59},
          {"stepsxpose", 0, -14, 14, 0, 48, R, 59}}},
        {"Expression",
         0x400005,
         3,
         {{"expression", 0, 0, 200, 100, 48, 0x1000003, 31},
          {"strong", 0, 0, 100, 100, 48, R, 31},
          {"middle", 0, 0, 100, 80, 48, R, 31},
          {"weak", 0, 0, 100, 60, 48, R, 31},
          {"offbeat", 0, 0, 50, 0, 48, R, 31}}},
        {"Limit Note Range",
         0x80000021,
         1,
         {{"rangelow", 0, 0, 127, 0, 48, R, 31},
          {"rangehi", 0, 0, 127, 127, 48, R, 31},
          {"rangemode", 3, 0, 1, 1, 48, R, 1}}},
        {"Rests",
         0x1,
         2,
         {{"start", 0, 0, 128, 0, 48, R, 31},
          {"length", 0, 0, 128, 8, 48, R, 31},
          {"restart", 2, 0, 1, 0, 100, R, 57}}},
        {"Adjust Note Lengths", 0x1, 2, {{"notelengths", 3, 0, 15, 0, 100, R, 57}}},
        {"Adjust Note Lengths v2",
         0x1,
         2,
         {{"notelengths", 3, 0, 2, 0, 100, R, 57}, {"parameter", 0, 0, 1, 0.5f, 48, R, 3}}},
        {"Simplify Phrase", 0x80000000, 4, {{"steps", 0, 0, 20, 1, 48, R, 3}}},
        {"Add Chord Notes",
         0x80002040,
         1,
         {{"numchnotes", 3, 0, 5, 3, 100, R, 57},
          {"poly", 0, 2, 12, 2, 100, R, 1},
          {"muteorig", 2, 0, 1, 0, 100, R, 57}}},
        {"Extract Rhythm",
         0x80002000,
         2,
         {{"setnote", 3, 0, 5, 1, 100, 0x1000081, 57}, {"notenum", 0, 0, 127, 60, 48, R, 3}}},
        {"Apply Rhythm",
         0x80002000,
         2,
         {{"rhythm", 19, 0, 0, 0, 100, R, 57},
          {"joinnotes", 2, 0, 1, 1, 100, R, 57},
          {"removebadnotes", 2, 0, 1, 1, 100, R, 57},
          {"sustainnotes", 2, 0, 1, 0, 100, R, 57},
          {"preserverh", 2, 0, 1, 0, 100, R, 57}}},
        {"Rhythm Mapper",
         0x80002000,
         2,
         {{"rhythm", 19, 0, 0, 0, 100, R, 57},
          {"mapping", 15, 0, 1, 1, 100, R, 57},
          {"opt", 17, 0, 31, 3, 100, R, 57}}},
        {"Follow Track Rhythm",
         0x80008000,
         2,
         {{"rhythm", 9, 0, 255, 0, 100, R, 57},
          {"mapping", 15, 0, 1, 1, 100, R, 57},
          {"opt", 17, 0, 31, 3, 100, R, 57}}},
        {"Apply Melody",
         0x80002000,
         1,
         {{"rhythm", 27, 0, 0, 0, 100, R, 57},
          {"allnotes", 2, 0, 1, 1, 100, R, 57},
          {"usemelacc", 2, 0, 1, 0, 100, R, 57},
          {"removehigher", 2, 0, 1, 0, 100, R, 57},
          {"mtranspose", 0, -36, 36, 0, 100, R, 1},
          {"mexpr", 0, 0, 200, 100, 100, R, 1},
          {"bgexpr", 0, 0, 200, 100, 100, R, 1}}},
        {"Apply Shape", 0x80002000, 1, {{"rhythm", 27, 0, 0, 0, 100, R, 57}}},
        {"Add Interval",
         0x80002041,
         1,
         {{"interval", 3, 0, 13, 1, 100, R, 57},
          {"poly", 0, 2, 12, 2, 100, R, 1},
          {"muteorig", 2, 0, 1, 0, 100, R, 57}}},
        {"Spread Out Chord Notes", 0x80002041, 1, {{"extension", 3, 0, 8, 1, 100, R, 57}}},
        {"Delay Notes", 0x1, 2, {{"amount", 0, -100, 100, 0, 48, R, 3}, {"truncate", 2, 0, 1, 0, 100, R, 1}}},
        {"Rotate Notes",
         0x1,
         4,
         {{"amount", 0, -100, 100, 0, 48, R, 3},
          {"truncate", 2, 0, 1, 1, 100, R, 1},
          {"snap", 3, 0, 5, 2, 100, R, 1}}},
        {"Slice Phrase",
         0x20001,
         4,
         {{"count", 0, 1, 100, 8, 48, 0x1000041, 3},
          {"boundary", 3, 0, 9, 4, 100, 0x1000041, 1},
          {"nonoteslicing", 15, 0, 2, 0, 100, 0x1000041, 1},
          {"perm", 0, 1, 100, 4, 48, 0x1000041, 3},
          {"4mula", 29, 0, 0, 0, 100, 0x1000000, 1},
          {"repeat", 0, 0, 100, 0, 48, 0x1000041, 3},
          {"rest", 0, 0, 100, 0, 48, 0x1000041, 3}}},
        {"Re-rhythmize Phrase", 0x20001, 2, {{"count", 0, 1, 20, 1, 48, R, 3}}},
        {"Velocity Generator",
         0x400001,
         3,
         {{"function", 3, 0, 4, 0, 48, 0x19000001, 1},
          {"graf", 7, 0, 1, 0, 48, 0x2, 66},
          {"p1", 0, 0, 1, 0.1f, 48, 0x9000001, 31},
          {"p2", 0, -1, 1, 1, 48, 0x9000001, 31},
          {"p3", 0, 0, 1, 0, 48, 0x9000001, 1},
          {"p4", 0, -1, 1, 0, 48, 0x9000001, 31},
          {"linearity", 0, -1, 1, 0, 48, 0x9000001, 31},
          {"rnd", 0, 0, 1, 0, 48, 0xd000001, 31}}},
        {"Velocity", 0x400001, 3, {{"velo", 0, 0, 127, 100, 48, 0x9000001, 31}}},
        {"MIDI Echo",
         0x80000001,
         5,
         {{"delay", 3, 0, 13, 5, 48, R, 1},
          {"sdelay", 0, 0, 2, 0.5f, 48, R, 31},
          {"numreps", 0, 0, 16, 4, 48, R, 31},
          {"decay", 0, 0, 200, 90, 48, R, 31},
          {"swing", 0, 0, 100, 0, 48, R, 31}}},
        {"Audio Gain", 0x14, 0, {{"gain", 0, 0, 4, 1, 48, 0x1, 31}}},
        {"Remove Short Notes",
         0x20001,
         2,
         {{"length", 0, 0, 128, 0, 100, R, 1}, {"removesh", 2, 0, 1, 0, 100, R, 1}}},
        {"Make Monophonic", 0x80000001, 1, {{"sametime", 3, 0, 2, 1, 48, R, 57}}},
        {"Velocity Range",
         0x400001,
         3,
         {{"downvelo", 0, 0, 127, 100, 48, 0x9000001, 31},
          {"downrnd", 0, 0, 127, 27, 48, 0x9000001, 31},
          {"onvelo", 0, 0, 127, 80, 48, 0x9000001, 31},
          {"onrnd", 0, 0, 127, 30, 48, 0x9000001, 31},
          {"offvelo", 0, 0, 127, 60, 48, 0x9000001, 31},
          {"offrnd", 0, 0, 127, 30, 48, 0x9000001, 31},
          {"eighthvelo", 0, 0, 127, 50, 48, 0x9000001, 31},
          {"eighthrnd", 0, 0, 127, 30, 48, 0x9000001, 31},
          {"sixteenthvelo", 0, 0, 127, 50, 48, 0x9000001, 31},
          {"sixteenthrnd", 0, 0, 127, 30, 48, 0x9000001, 31}}},
        {"Accents 4ths/8ths/16ths",
         0x400001,
         3,
         {{"accent1p4", 21, -100, 100, 0, 48, 0x9000001, 31},
          {"accent1p8", 21, -100, 100, 0, 48, 0x9000001, 31},
          {"accent1p16", 0, -100, 100, 0, 48, 0x9000001, 31}}},
        {"Show/Hide Non-Existent Chord Notes", 0x80400001, 1, {{"showhide", 3, 0, 1, 0, 100, R, 57}}},
        {"Extract Notes",
         0x80400001,
         2,
         {{"pass1", 26, 0, 255, 150, 100, R, 56},
          {"pass2", 26, 0, 255, 152, 100, R, 56},
          {"pass3", 26, 0, 255, -1, 100, R, 56},
          {"pass4", 26, 0, 255, -1, 100, R, 56}}},
        {"Insert Connecting Notes",
         0x20000,
         1,
         {{"numnotes", 0, 0, 32, 0, 48, R, 3},
          {"mode", 3, 0, 7, 0, 100, R, 0},
          {"length", 3, 0, 5, 1, 100, R, 1}}},
        {"Insert Connection To Next Phrase",
         0x24000,
         2,
         {{"connectingnotes", 3, 0, 5, 0, 100, R, 0}, {"length", 3, 0, 5, 1, 100, R, 1}}},
    };
    return rows;
}

// Compares the fields of each row with the variation at the same position. A new built-in
// variation needs a new row at the right place and a higher count in both assertions.
TEST(VariationRegistryTest, EveryBuiltInVariationAsListed)
{
    const auto templates = BuildBuiltInVariations();
    const auto& expected = Expected();
    // Both sizes are asserted before the loop because one index runs through both lists; with
    // unequal lengths it would run past the end of the shorter one.
    ASSERT_EQ(templates.size(), 46u);
    ASSERT_EQ(expected.size(), 46u);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const VariationRow& row = expected[i];
        const PhraseController& controller = *templates[i];
        // Adds the position, counted from 1, and the name to each failure below, so a mismatch in
        // the first row is reported under "#1 Remove Note". Without it a failed number could not
        // be traced to its variation.
        SCOPED_TRACE(::testing::Message() << "#" << i + 1 << " " << row.name);
        EXPECT_EQ(controller.name.View(), row.name);
        EXPECT_EQ(controller.flags, row.flags);
        EXPECT_EQ(static_cast<int32_t>(controller.category), row.category);
        // The table has no help texts, so it is only required that there is one. The next test
        // spells out the texts for two variations.
        EXPECT_FALSE(controller.help.IsEmpty());
        // Has to stop the test on a mismatch, since the inner loop dereferences a parameter for
        // each expected entry.
        ASSERT_EQ(controller.CountParameters(), static_cast<int32_t>(row.params.size()));
        for (size_t p = 0; p < row.params.size(); ++p)
        {
            const ParamRow& want = row.params[p];
            const PhraseParameter& got = *controller.ParameterAt(static_cast<int32_t>(p));
            // Nests inside the trace above, so a failure names both the variation and the
            // parameter key.
            SCOPED_TRACE(want.key);
            EXPECT_EQ(got.key.View(), want.key);
            EXPECT_EQ(got.kind, want.kind);
            // Allows for rounding in the last places, which suits values such as 0.1 that a float
            // cannot hold exactly. The whole-number fields are compared exactly.
            EXPECT_FLOAT_EQ(got.min, want.min);
            EXPECT_FLOAT_EQ(got.max, want.max);
            EXPECT_FLOAT_EQ(got.value, want.value);
            EXPECT_EQ(got.int_value, want.int_value);
            EXPECT_EQ(got.flags, want.flags);
            EXPECT_EQ(got.envelope_flags, want.envelope_flags);
        }
        // Every built-in variation does its work.
        EXPECT_NE(controller.callback, nullptr) << row.name;
        // Audio Gain alone is expected to be white, the others light grey. One side is made a
        // std::string so that the characters are compared; two plain char pointers would compare
        // addresses.
        EXPECT_EQ(controller.colour, row.name == std::string("Audio Gain") ? 0xFFFFFFFFu : 0xFFDDDDDDu);
    }
}

// Checks the wording shown to the user, which the table leaves out, on one variation with several
// sliders and one with a single slider.
TEST(VariationRegistryTest, ExpressionAndAudioGainDescriptors)
{
    const auto expression = BuildVariation("Expression");
    ASSERT_NE(expression, nullptr);
    EXPECT_EQ(expression->help.View(), "Set strong/medium/weak accent note on velocities.");
    struct Texts
    {
        const char* label;
        const char* format;
        const char* text_min;
        const char* text_max;
    };
    // Listed in the order of the parameters, as entry i is checked against parameter i. The last
    // slider differs from the rest: its format has no percent sign and its ends are named by
    // words.
    const Texts texts[] = {{"Expression", "%.0f %%", "0", "200%"},
                           {"Strong Accent", "%.0f %%", "0", "100%"},
                           {"Medium Accent", "%.0f %%", "0", "100%"},
                           {"Weak Accent", "%.0f %%", "0", "100%"},
                           {"Backbeat Emphasis", "%.0f", "MIN", "MAX"}};
    for (int i = 0; i < 5; ++i)
    {
        const PhraseParameter& parameter = *expression->ParameterAt(i);
        EXPECT_EQ(parameter.label.View(), texts[i].label);
        EXPECT_EQ(parameter.format.View(), texts[i].format);
        EXPECT_EQ(parameter.text_min.View(), texts[i].text_min);
        // Expected to be empty for all five sliders, which is why the struct above has no field
        // for it.
        EXPECT_EQ(parameter.text_mid.View(), "");
        EXPECT_EQ(parameter.text_max.View(), texts[i].text_max);
    }
    // The text has to agree with the slider's range: it ends at 200 and starts at 100, so the top
    // doubles the velocity.
    EXPECT_EQ(
        expression->ParameterAt(0)->help.View(),
        "Note on expression from 0 (silence) to 200%.\n200% means the velocity values are multiplied by 2.");
    EXPECT_EQ(
        expression->ParameterAt(2)->help.View(),
        "Expression used for medium accent notes.\nThe rhythm generators create strong/medium/weak\naccent "
        "notes.");
    EXPECT_EQ(expression->ParameterAt(4)->help.View(),
              "Emphasis for 2nd and 4th beats when\n4 beats/measure is used ('1','2','3','4')");

    const auto gain = BuildVariation("Audio Gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->help.View(), "Set audio gain.");
    // A reference into the variation, so the gain controller has to stay alive until the last
    // check.
    const PhraseParameter& g = *gain->ParameterAt(0);
    EXPECT_EQ(g.label.View(), "Gain");
    EXPECT_EQ(g.format.View(), "%.2f");
    EXPECT_EQ(g.help.View(), "Audio samples will be multiplied with the gain value.");
    EXPECT_EQ(g.text_min.View(), "0");
    // The slider runs from 0 to 4, so its middle is 2, and this label has to fit that. If the
    // range changes, the three texts must change with it.
    EXPECT_EQ(g.text_mid.View(), "2x");
    EXPECT_EQ(g.text_max.View(), "4x");
}

// Picks out single fields that the table has no column for, or that it shows merely as part of a
// larger number.
TEST(VariationRegistryTest, FieldsBeyondTheTable)
{
    const auto swap = BuildVariation("Swap Chord Notes");
    // The label carries the title and the items in one string, parted by bars. Of its seven parts
    // the first is the title, which leaves the six items counted below; they match the table's max
    // of 5, counted from 0.
    EXPECT_EQ(swap->ParameterAt(0)->label.View(),
              "Selection|First-Second|First-Third|First-Last|Second-Third|Second-Last|Third-Last");
    EXPECT_EQ(swap->ParameterAt(0)->GetChoices().CountItems(), 6);

    const auto generator = BuildVariation("Velocity Generator");
    // Looked up by key and not by position, so the check keeps working if parameters are added
    // before it.
    const PhraseParameter& display = *generator->ParameterAt(generator->FindParameter("graf"));
    EXPECT_FLOAT_EQ(display.range2_lo, 4.0f);
    EXPECT_FLOAT_EQ(display.range2_hi, 16.0f);
    // The table has these flags as 0x19000001. This line ties one of those bits to its name, so
    // moving the constant to a bit outside that number fails here even though the table still
    // matches.
    EXPECT_NE(generator->ParameterAt(0)->flags & PhraseParameter::kChanged, 0u);

    const auto slicer = BuildVariation("Slice Phrase");
    const PhraseParameter& formula = *slicer->ParameterAt(slicer->FindParameter("4mula"));
    // Must come before the point is read, as there has to be one at index 0. The formula parameter
    // starts with a single envelope point at tick 0, although its range and value in the table are
    // all zero.
    ASSERT_EQ(formula.curve.CountPoints(), 1);
    EXPECT_EQ(formula.curve.PointAt(0).tick, 0);

    const auto strumming = BuildVariation("Strumming");
    // The help ends in a blank, as shown.
    EXPECT_EQ(strumming->ParameterAt(2)->help.View(),
              "You can make the loudness ('note on' velocity) change for each string ");
    // The escape is the plus-minus sign, so the upper end of the slider reads as plus or minus
    // 1/32.
    EXPECT_EQ(BuildVariation("Humanize")->ParameterAt(0)->text_max.View(), "\u00b11/32");
    EXPECT_EQ(BuildVariation("swing"), nullptr); // names match exactly
}

// Both variations take a melody, and a newly built one must already hold a usable one, not an
// empty field. Its notes are checked one by one.
TEST(VariationRegistryTest, MelodyDropFieldsStartWithTheDefaultMelody)
{
    for (const char* name : {"Apply Melody", "Apply Shape"})
    {
        SCOPED_TRACE(name);
        const auto controller = BuildVariation(name);
        ASSERT_NE(controller->phrase_def, nullptr);
        // The controller's pointer is not the melody itself; PhraseDefOf gets from it to the
        // PhraseDef. Its result is asserted separately, since the checks below dereference it.
        const PhraseDef* def = PhraseDefOf(controller->phrase_def.get());
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->name.View(), "Simple 1-3-5-3");
        // Four notes of 256 ticks fill this length without a gap: the last one starts at 768 and
        // ends at 768 + 256 = 1024.
        EXPECT_EQ(def->length, 1024);
        ASSERT_EQ(def->notes.CountEvents(), 4);
        const int32_t starts[] = {0, 256, 512, 768};
        // Counted from 0 within the chord, so 0, 1, 2, 1 is the 1-3-5-3 of the melody's name.
        const int chordNotes[] = {0, 1, 2, 1};
        for (int i = 0; i < 4; ++i)
        {
            const PhraseNoteEvent& note = def->notes.EventAt(i);
            EXPECT_EQ(note.start, starts[i]);
            EXPECT_EQ(note.length, 256);
            // Compared for equality and not with a mask, so no other flag may be set on the note.
            EXPECT_EQ(note.flags, PhraseNoteEvent::kChordTone);
            EXPECT_EQ(note.note_index, chordNotes[i]);
            EXPECT_EQ(note.level, PhraseNoteEvent::kStrongAccent);
            EXPECT_FLOAT_EQ(note.expr, 1.0f);
            EXPECT_EQ(note.colour, 0xFFFFFFu);
        }
        // Copies own their melody.
        const PhraseController copy(*controller);
        // If the copy shared the pointer, changing the melody in one controller would change it in
        // the other. A different pointer alone would not show that the content came along, so the
        // notes are counted as well.
        EXPECT_NE(copy.phrase_def.get(), controller->phrase_def.get());
        EXPECT_EQ(PhraseDefOf(copy.phrase_def.get())->notes.CountEvents(), 4);
    }
}

// Names are how stored variations find their template again, so older names have to keep leading
// to the current one.
TEST(VariationRegistryTest, TemplatesRegisteredByNameAndOlderName)
{
    // Has to run before the lookups below, which ask the template registry and not the list of
    // specs.
    RegisterVariationTemplates();
    for (const VariationSpec& spec : BuiltInVariationSpecs())
        EXPECT_EQ(controller_templates::Find(TemplateKind::Variation, spec.name), spec.name);
    // Find returns the name in use today, so a caller that passes an older name learns which
    // variation it now stands for.
    EXPECT_EQ(controller_templates::Find(TemplateKind::Variation, "Drum Accents 8ths&16ths"),
              "Accents 4ths/8ths/16ths");
    EXPECT_EQ(controller_templates::Find(TemplateKind::Variation, "Rhythm Mapper From Track"),
              "Follow Track Rhythm");
    // An unknown name gives an empty string and not an error. Case counts here too: the registered
    // name is "Swing".
    EXPECT_EQ(controller_templates::Find(TemplateKind::Variation, "swing"), "");

    // Create accepts older names as well, and the new controller carries the current name. Saving
    // it again therefore no longer writes the older one.
    const auto copy = controller_templates::Create(TemplateKind::Variation, "Rhythm Mapper From Track");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name.View(), "Follow Track Rhythm");
    // The three are rhythm, mapping and opt in the table, so the older name leads to the full
    // variation and not to a bare controller with just the name set.
    EXPECT_EQ(copy->CountParameters(), 3);
}
} // namespace
