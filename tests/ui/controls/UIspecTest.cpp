/*
 * Parses descriptor texts into UIspec records, compares them with expected records, and checks how
 * numbers and choice values convert between types. A Row pairs one text and mode with the record
 * it must give; ExpectRecord goes through it field by field and hands the four number slots to
 * ExpectNumber. Two tables feed this check, one of small corner cases and one of full panel
 * descriptors. Because fields left out of a row stand for the parsed defaults, each row also
 * checks that its text leaves the other fields alone. The remaining tests cover default records
 * and the copying, moving and converting of values.
 */
#include "ui/controls/UIspec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{

// An expected number slot: its value and whether it holds a double.
struct Num
{
    // A plain {16} expects an integer slot and {16, true} a real one; a slot left out means
    // integer 0. That holds in mode 1 too for a slot the text does not set, such as the step of
    // "[1  top-k: %.0f  50]{1, 50}".
    double value = 0;
    bool real = false;
};

struct Choice
{
    // Rows fill these fields by position, so their order is part of the table format. For a text
    // choice the number is only a filler, as in {"abc", T, 0, "abc"}.
    const char* label;
    uint8_t type;
    double number = 0; // integer and real choices
    const char* text = "";
};

// The maximum that three dots stand for in a size group. A float holds 1000000 exactly, so it can
// be compared with EXPECT_EQ.
constexpr float kUnbounded = 1000000.0f;

// One descriptor and the record it must give. Fields left out keep the parsed defaults.
struct Row
{
    // The tables use designated initializers, which must follow the declaration order, so moving a
    // field here can break the rows that name it.
    const char* name;
    const char* text;
    // 0 reads number lists as integers and 1 as reals, which can change the value as well as the
    // type: in {0x10, 010} the second number is octal 8 in mode 0 but 10.0 in mode 1.
    int mode = 0;
    // Follows from the brackets. One choice in each makes a button row, but a bracket with two
    // makes the whole a menu, even after a one-choice bracket. Two parts give a selector, three a
    // slider, and three parts with four numbers a range slider. [x] is a checkbox, or a switch
    // when a label stands before it.
    uint8_t kind = SPEC_NONE;
    // Collected over the groups of the text, except that TEMPERATURE starts afresh: (MODERN,ICON)[
    // TEMPERATURE  ](ADDS) ends with SF_TEMPERATURE and SF_ADDS. A star sets no flag, so
    // (*,*,*,*,-2,0) gives SF_WEIGHT and SF_ORTHO but no size flag.
    uint32_t flags = 0;
    // Words before a bracket need a colon to become a label, so "Some words [%s]" has none. A
    // button or a checkbox takes its label from its own text.
    const char* label = "";
    // -1 is the parsed default and -2 the result of an auto marker. Written in mixed case the
    // marker still gives -2 but stays in the label; in a checkbox's own text AUTO is removed and
    // the width remains -1.
    float labelWidth = -1;
    // A bracket is split into parts at double blanks, so the single blank in "top-k: %.0f" stays
    // inside its part. Quotes protect double blanks, and the quotes themselves are kept.
    const char* format = "";
    // For a three-part slider this is the caption before the format. For a two-part selector it is
    // the second part: "[%d  bar]" puts "bar" here and leaves rightText empty.
    const char* leftText = "";
    const char* rightText = "";
    // Comes from a group in single or double quotes. The backslash of an escaped quote is dropped,
    // while the one in \d stays, and a text without a closing quote runs to the end.
    const char* help = "";
    // The order of a number list depends on the kind. A slider reads min, max, step, and a range
    // slider adds extra in fourth place; a selector reads min, max, extra, step. So {0,127,1,12}
    // on a range slider and {0, 127, 12, 1} on a selector both give step 1 and extra 12.
    Num min{};
    Num max{};
    // A button without numbers gets a real 1 here. With {0, 0.8} it has step 0 and extra 0.8; with
    // {16} alone it has step 16 and an integer 0 here.
    Num extra{};
    // A slider with a single number takes it as the step and reads its range from the captions:
    // "[0  %d  64]{4}" runs from 0 to 64 in steps of 4.
    Num step{};
    // One number sets minWidth, two both widths, four the widths and heights, and three set
    // nothing. The dots count only directly after the comma: (1,...) lifts maxWidth to 1000000,
    // while (1, ...) leaves it at -1, with SF_SIZE2 set in both cases.
    float minWidth = -1;
    float maxWidth = -1;
    float minHeight = -1;
    float maxHeight = -1;
    // Weight and ortho are the fifth and sixth places of a six-element group; -100 means that no
    // group has set them.
    float weight = -100;
    float ortho = -100;
    int32_t style = 0;
    // A choice is split at its last '=', so {a=b=1} is the label "a=b" with the value 1. Without
    // '=' the text is label and value at once: {1.5} turns real, {1.2.3} stays text, and {} and
    // {-} become integer 0. Blanks around '=' are kept, which makes " 1" a text.
    std::vector<Choice> choices{};
};

void ExpectNumber(const char* field, const SpecNumber& actual, const Num& expected)
{
    SCOPED_TRACE(field);
    EXPECT_EQ(actual.IsReal(), expected.real);
    if (expected.real)
        EXPECT_DOUBLE_EQ(actual.Real(), expected.value);
    else
        EXPECT_EQ(actual.Integer(), static_cast<int64_t>(expected.value));
}

void ExpectRecord(const UIspec& spec, const Row& row)
{
    EXPECT_EQ(spec.kind, row.kind);
    EXPECT_EQ(spec.flags, row.flags);
    EXPECT_EQ(spec.label.View(), row.label);
    EXPECT_EQ(spec.labelWidth, row.labelWidth);
    EXPECT_EQ(spec.format.View(), row.format);
    EXPECT_EQ(spec.leftText.View(), row.leftText);
    EXPECT_EQ(spec.rightText.View(), row.rightText);
    EXPECT_EQ(spec.help.View(), row.help);
    ExpectNumber("min", spec.min, row.min);
    ExpectNumber("max", spec.max, row.max);
    ExpectNumber("extra", spec.extra, row.extra);
    ExpectNumber("step", spec.step, row.step);
    // These expected values are whole numbers that a float holds exactly, so no tolerance is
    // needed.
    EXPECT_EQ(spec.minWidth, row.minWidth);
    EXPECT_EQ(spec.maxWidth, row.maxWidth);
    EXPECT_EQ(spec.minHeight, row.minHeight);
    EXPECT_EQ(spec.maxHeight, row.maxHeight);
    EXPECT_EQ(spec.weight, row.weight);
    EXPECT_EQ(spec.ortho, row.ortho);
    EXPECT_EQ(spec.style, row.style);
    // The loop indexes row.choices by the actual count, so a different count has to stop here. The
    // ASSERT leaves only this function, and the caller goes on with its next row.
    ASSERT_EQ(spec.choices.CountItems(), static_cast<int>(row.choices.size()));
    for (int i = 0; i < spec.choices.CountItems(); ++i)
    {
        SCOPED_TRACE("choice " + std::to_string(i));
        const uispec_value& actual = *spec.choices.ItemAt(i);
        const Choice& expected = row.choices[static_cast<size_t>(i)];
        EXPECT_EQ(actual.label.View(), expected.label);
        // Each type has its own value member, so a wrong type ends the check before an unrelated
        // member is read.
        ASSERT_EQ(actual.type, expected.type);
        if (expected.type == uispec_value::kInteger)
        {
            EXPECT_EQ(actual.integer, static_cast<int64_t>(expected.number));
        }
        if (expected.type == uispec_value::kReal)
        {
            EXPECT_FLOAT_EQ(actual.real, static_cast<float>(expected.number));
        }
        if (expected.type == uispec_value::kText)
        {
            EXPECT_EQ(actual.text.View(), expected.text);
        }
    }
}

constexpr uint8_t I = uispec_value::kInteger;
constexpr uint8_t R = uispec_value::kReal;
constexpr uint8_t T = uispec_value::kText;

// The language's corner cases, one row each.
const std::vector<Row>& EdgeRows()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. One row traced: "[a  %d  b](HOVER){0, 8 ,2}" has three parts, which makes a slider
    // with the captions a and b; HOVER adds its flag without cutting the slider off from its
    // numbers; the list then gives min 0, max 8 and step 2.
    static const std::vector<Row> rows = {
        {.name = "empty descriptor", .text = ""},
        {.name = "plain words are no label", .text = "Some words [%s]", .kind = SPEC_TEXT, .format = "%s"},
        {.name = "label ending in a colon", .text = "Name:  ", .label = "Name:"},
        {.name = "lower-case auto marker", .text = "Preview<auto>:", .label = "Preview:", .labelWidth = -2},
        {.name = "mixed-case marker stays in the text",
         .text = "Tempo:<Auto>[%s]",
         .kind = SPEC_TEXT,
         .label = "Tempo:<Auto>",
         .labelWidth = -2,
         .format = "%s"},
        {.name = "a stray '<' starts nothing",
         .text = "<<[{a}]<",
         .kind = SPEC_BUTTON_ROW,
         .choices = {{"a", T, 0, "a"}}},
        {.name = "two brackets of one choice",
         .text = "[{No=0}][{Yes=1}]",
         .kind = SPEC_BUTTON_ROW,
         .choices = {{"No", I, 0}, {"Yes", I, 1}}},
        {.name = "one bracket of two choices",
         .text = "[{a=1}{b=2}]",
         .kind = SPEC_MENU,
         .choices = {{"a", I, 1}, {"b", I, 2}}},
        {.name = "one-choice bracket then a two-choice bracket",
         .text = "[{a=1}] [{b=2} {c=3}]",
         .kind = SPEC_MENU,
         .choices = {{"a", I, 1}, {"b", I, 2}, {"c", I, 3}}},
        {.name = "choice values: last '=', text, real, dotted text, empty, octal",
         .text = "[{a=b=1}{abc}{1.5}{1.2.3}{}{x=010}]",
         .kind = SPEC_MENU,
         .choices = {{"a=b", I, 1},
                     {"abc", T, 0, "abc"},
                     {"1.5", R, 1.5},
                     {"1.2.3", T, 0, "1.2.3"},
                     {"", I, 0},
                     {"x", I, 8}}},
        {.name = "blanks around '=' are kept",
         .text = "[{a = 1}]",
         .kind = SPEC_BUTTON_ROW,
         .choices = {{"a ", T, 0, " 1"}}},
        {.name = "hexadecimal and octal numbers in integer mode",
         .text = "[%d  x]{0x10, 010}",
         .kind = SPEC_SELECTOR,
         .format = "%d",
         .leftText = "x",
         .min = {16},
         .max = {8}},
        {.name = "the same numbers in real mode",
         .text = "[%d  x]{0x10, 010}",
         .mode = 1,
         .kind = SPEC_SELECTOR,
         .format = "%d",
         .leftText = "x",
         .min = {16, true},
         .max = {10, true}},
        {.name = "size group with an unbounded maximum",
         .text = "(1,...)",
         .flags = SF_SIZE2,
         .minWidth = 1,
         .maxWidth = kUnbounded},
        {.name = "a blank before the dots keeps the maximum",
         .text = "(1, ...)",
         .flags = SF_SIZE2,
         .minWidth = 1},
        {.name = "a first element with a leading blank is option words", .text = "( 1,...)"},
        {.name = "three numbers change nothing", .text = "(1,2,3)"},
        {.name = "weights only",
         .text = "(*,*,*,*,-2,0)",
         .flags = SF_WEIGHT | SF_ORTHO,
         .weight = -2,
         .ortho = 0},
        {.name = "four sizes",
         .text = "(10,20,1,...)",
         .flags = SF_SIZE4,
         .minWidth = 10,
         .maxWidth = 20,
         .minHeight = 1,
         .maxHeight = kUnbounded},
        {.name = "a lone minus is a weight", .text = "(-)", .flags = SF_WEIGHT, .weight = -2},
        {.name = "a lone star keeps everything", .text = "(*)"},
        {.name = "option words in any case",
         .text = "(modern, Icon ,buttongroup,unknown)(MiDiCc)",
         .flags = SF_MODERN | SF_ICON | SF_MIDICC,
         .style = STYLE_BUTTONGROUP},
        {.name = "MENU style", .text = "(MENU)", .style = STYLE_MENU},
        {.name = "temperature drops earlier flags and keeps later ones",
         .text = "(MODERN,ICON)[  TEMPERATURE  ](ADDS)",
         .kind = SPEC_SLIDER,
         .flags = SF_TEMPERATURE | SF_ADDS,
         .format = "Temp: %.2f",
         .leftText = "0.0",
         .rightText = "2.0",
         .max = {2, true}},
        {.name = "temperature with one number reads its captions by mode",
         .text = "[TEMPERATURE]{0.1}",
         .mode = 1,
         .kind = SPEC_SLIDER,
         .flags = SF_TEMPERATURE,
         .format = "Temp: %.2f",
         .leftText = "0.0",
         .rightText = "2.0",
         .min = {0, true},
         .max = {2, true},
         .step = {0.1, true}},
        {.name = "escaped single quote in help", .text = "('It\\'s a \\d')", .help = "It's a \\d"},
        {.name = "escaped double quote in help", .text = "(\"say \\\"hi\\\"\")", .help = "say \"hi\""},
        {.name = "unclosed help runs to the end", .text = "('open", .help = "open"},
        {.name = "two parts without numbers",
         .text = "[%d  bar]",
         .kind = SPEC_SELECTOR,
         .format = "%d",
         .leftText = "bar"},
        {.name = "one part and one number fails", .text = "Label:[%d]{5}", .label = "Label:"},
        {.name = "three parts and one number: step, range from the captions",
         .text = "[0  %d  64]{4}",
         .kind = SPEC_SLIDER,
         .format = "%d",
         .leftText = "0",
         .rightText = "64",
         .min = {0},
         .max = {64},
         .step = {4}},
        {.name = "four numbers make a range slider",
         .text = "[lo  %d  hi] {0,127,1,12}",
         .kind = SPEC_RANGE_SLIDER,
         .format = "%d",
         .leftText = "lo",
         .rightText = "hi",
         .max = {127},
         .extra = {12},
         .step = {1}},
        {.name = "slider numbers after an option group",
         .text = "[a  %d  b](HOVER){0, 8 ,2}",
         .kind = SPEC_SLIDER,
         .flags = SF_HOVER,
         .format = "%d",
         .leftText = "a",
         .rightText = "b",
         .max = {8},
         .step = {2}},
        {.name = "selector numbers after a group start from the defaults",
         .text = "[%d  bar](MODERN){5,,,2}",
         .kind = SPEC_SELECTOR,
         .flags = SF_MODERN,
         .format = "%d",
         .leftText = "bar",
         .min = {5},
         .max = {100},
         .extra = {1},
         .step = {2}},
        {.name = "a number group under no kind is passed over", .text = "{1,2}Name:", .label = "Name:"},
        {.name = "a checkbox after a label is a switch",
         .text = "Overwrite:[x]",
         .kind = SPEC_SWITCH,
         .label = "Overwrite:"},
        {.name = "a checkbox's own text is kept with its label width",
         .text = "[X]  Notes<AUTO>",
         .kind = SPEC_CHECKBOX,
         .label = "Notes"},
        {.name = "push button with one list element",
         .text = "[go]{16}",
         .kind = SPEC_BUTTON,
         .label = "go",
         .max = {1},
         .step = {16}},
        {.name = "quoted part keeps its double spaces",
         .text = "[\"a  b\"  %d]",
         .kind = SPEC_SELECTOR,
         .format = "\"a  b\"",
         .leftText = "%d"},
        {.name = "unclosed choice bracket", .text = "[{a", .choices = {{"a", T, 0, "a"}}},
        {.name = "unclosed text bracket",
         .text = "Name:[%s",
         .kind = SPEC_TEXT,
         .label = "Name:",
         .format = "%s"},
        {.name = "nested brackets are copied with their closers",
         .text = "[a[b(c]",
         .kind = SPEC_BUTTON,
         .label = "a[b(c])]",
         .max = {1},
         .extra = {1, true}},
        {.name = "Use last random seed",
         .text =
             "[x] Use last random seed (to repeat previous generation){0,1}('Uncheck to get a random result "
             "each time.\nCheck if you want to repeat the last MIDI pattern with different parameters.')",
         .kind = SPEC_CHECKBOX,
         .label = "Use last random seed (to repeat previous generation)",
         .help =
             "Uncheck to get a random result each time.\nCheck if you want to repeat the last MIDI pattern "
             "with different parameters.",
         .choices = {{"0,1", T, 0, "0,1"}}},
    };
    // The last row has a number list after a checkbox. A checkbox takes no numbers, so the braces
    // are read as a choice, which is the single text "0,1".
    return rows;
}

// Descriptors as the program's panels write them.
const std::vector<Row>& RealRows()
{
    // Neighbouring literals join into one text, so the line breaks between them mean nothing while
    // the blanks inside them count. In "-60 dB  %.0f dB   -10 dB" the double and the triple blank
    // both separate parts, and the list {-60.0f, -10.0f} is read as reals with the f ignored.
    static const std::vector<Row> rows = {
        {.name = "audio export format",
         .text = "Audio export format:<AUTO>[{WAV 16-bit=0}{WAV 24-bit=2}{WAV 32-bit=3}{WAV floating point=1}"
                 "{AIFF 16-bit=16}{AIFF 24-bit=18}{AIFF 32-bit=19}{AIFF floating point=17}]",
         .kind = SPEC_MENU,
         .label = "Audio export format:",
         .labelWidth = -2,
         .choices = {{"WAV 16-bit", I, 0},
                     {"WAV 24-bit", I, 2},
                     {"WAV 32-bit", I, 3},
                     {"WAV floating point", I, 1},
                     {"AIFF 16-bit", I, 16},
                     {"AIFF 24-bit", I, 18},
                     {"AIFF 32-bit", I, 19},
                     {"AIFF floating point", I, 17}}},
        {.name = "audio decay length",
         .text = "Audio decay length:<AUTO>[{None=0.0}{1 second=1.0}{2 seconds=2.0}{5 seconds=5.0}{10 "
                 "seconds=10.0}](*,*,*,*,-2,0)('Adds a few seconds at the end so the last note can decay "
                 "naturally.')",
         .mode = 1,
         .kind = SPEC_MENU,
         .flags = SF_WEIGHT | SF_ORTHO,
         .label = "Audio decay length:",
         .labelWidth = -2,
         .help = "Adds a few seconds at the end so the last note can decay naturally.",
         .weight = -2,
         .ortho = 0,
         .choices = {{"None", R, 0},
                     {"1 second", R, 1},
                     {"2 seconds", R, 2},
                     {"5 seconds", R, 5},
                     {"10 seconds", R, 10}}},
        {.name = "right split transpose",
         .text = "Right split transpose:<AUTO>[{-3 octaves}][{-2 octaves}][{-1 octave}][{Off=0}][{+1 "
                 "octave}][{+2 "
                 "octaves}][{+3 octaves}](MODERN)('Transpose keys to the right of the split point.')",
         .kind = SPEC_BUTTON_ROW,
         .flags = SF_MODERN,
         .label = "Right split transpose:",
         .labelWidth = -2,
         .help = "Transpose keys to the right of the split point.",
         .choices = {{"-3 octaves", T, 0, "-3 octaves"},
                     {"-2 octaves", T, 0, "-2 octaves"},
                     {"-1 octave", T, 0, "-1 octave"},
                     {"Off", I, 0},
                     {"+1 octave", T, 0, "+1 octave"},
                     {"+2 octaves", T, 0, "+2 octaves"},
                     {"+3 octaves", T, 0, "+3 octaves"}}},
        {.name = "target track",
         .text = "Target track:<AUTO>[{Create new track=-1} {-} ] ('Select a track to create the MIDI phrase "
                 "in')",
         .kind = SPEC_MENU,
         .label = "Target track:",
         .labelWidth = -2,
         .help = "Select a track to create the MIDI phrase in",
         .choices = {{"Create new track", I, -1}, {"-", I, 0}}},
        {.name = "top-k",
         .text = "[1  top-k: %.0f  50]{1, 50}('Sampling pool')",
         .mode = 1,
         .kind = SPEC_SLIDER,
         .format = "top-k: %.0f",
         .leftText = "1",
         .rightText = "50",
         .help = "Sampling pool",
         .min = {1, true},
         .max = {50, true}},
        {.name = "quantized early start",
         .text = "Quantized early start:[NONE  %.0f/64  1/8]{0,8,1}('Start early')",
         .kind = SPEC_SLIDER,
         .label = "Quantized early start:",
         .format = "%.0f/64",
         .leftText = "NONE",
         .rightText = "1/8",
         .help = "Start early",
         .max = {8},
         .step = {1}},
        {.name = "preview velocity",
         .text =
             "Preview velocity:<AUTO>[0%  %0F %%   200%]{0.0f, 2.0f}(14.0)('Velocity multipler applied when "
             "previewing phrases')",
         .mode = 1,
         .kind = SPEC_SLIDER,
         .flags = SF_SIZE1,
         .label = "Preview velocity:",
         .labelWidth = -2,
         .format = "%0F %%",
         .leftText = "0%",
         .rightText = "200%",
         .help = "Velocity multipler applied when previewing phrases",
         .min = {0, true},
         .max = {2, true},
         .minWidth = 14},
        {.name = "temperature",
         .text = "[  TEMPERATURE  ]('Randomness')",
         .kind = SPEC_SLIDER,
         .flags = SF_TEMPERATURE,
         .format = "Temp: %.2f",
         .leftText = "0.0",
         .rightText = "2.0",
         .help = "Randomness",
         .max = {2, true}},
        {.name = "intro bars",
         .text = "Intro bars:<AUTO>[%d  bar]{0, 32, 1, 1}(MODERN,ADDS)('Intro bars (optional)')",
         .kind = SPEC_SELECTOR,
         .flags = SF_MODERN | SF_ADDS,
         .label = "Intro bars:",
         .labelWidth = -2,
         .format = "%d",
         .leftText = "bar",
         .help = "Intro bars (optional)",
         .max = {32},
         .extra = {1},
         .step = {1}},
        {.name = "MIDI pitch range",
         .text =
             "MIDI pitch range:<AUTO>[%s]{0, 127, 12, 1}(MODERN,MIDINOTERANGE)('The lowest and highest MIDI "
             "pitch to detect')",
         .kind = SPEC_SELECTOR,
         .flags = SF_MODERN | SF_MIDINOTERANGE,
         .label = "MIDI pitch range:",
         .labelWidth = -2,
         .format = "%s",
         .help = "The lowest and highest MIDI pitch to detect",
         .max = {127},
         .extra = {12},
         .step = {1}},
        {.name = "group name field",
         .text = "Group:[%s]('Set the name of the group to copy progressions to')",
         .kind = SPEC_TEXT,
         .label = "Group:",
         .format = "%s",
         .help = "Set the name of the group to copy progressions to"},
        {.name = "copy progressions button",
         .text = "[Copy progressions to group](CLEARLAYOUTRULES)(1,...)('Each selected progression is copied "
                 "in the "
                 "group below.\n'",
         .kind = SPEC_BUTTON,
         .flags = SF_CLEARLAYOUTRULES | SF_SIZE2,
         .label = "Copy progressions to group",
         .help = "Each selected progression is copied in the group below.\n",
         .max = {1},
         .extra = {1, true},
         .minWidth = 1,
         .maxWidth = kUnbounded},
        {.name = "info icon button",
         .text = "[info]{0, 0.8}(ICON)('Tokens usable when naming phrases')",
         .kind = SPEC_BUTTON,
         .flags = SF_ICON,
         .label = "info",
         .help = "Tokens usable when naming phrases",
         .max = {1},
         .extra = {0.8, true}},
        {.name = "voice leading check box",
         .text = "[X] With voice leading  ('Check for optimal voice leading')",
         .kind = SPEC_CHECKBOX,
         .label = "With voice leading",
         .help = "Check for optimal voice leading"},
        {.name = "choices with markup",
         .text = "[{Current=0}][{[*1.4]['Aout']=1}][{[*1.4]['Bout']=2}](\"Which output\")",
         .kind = SPEC_BUTTON_ROW,
         .help = "Which output",
         .choices = {{"Current", I, 0}, {"[*1.4]['Aout']", I, 1}, {"[*1.4]['Bout']", I, 2}}},
        {.name = "note off threshold",
         .text = "'Note Off' threshold:<AUTO>[-60 dB  %.0f dB   -10 dB]{-60.0f, -10.0f}(14.0)('Threshold for "
                 "ending "
                 "a note.\nIf the signal level is below this setting, the note is ended.\nThis should be "
                 "somewhat "
                 "smaller than the \\'note off\\' threshold.')",
         .mode = 1,
         .kind = SPEC_SLIDER,
         .flags = SF_SIZE1,
         .label = "'Note Off' threshold:",
         .labelWidth = -2,
         .format = "%.0f dB",
         .leftText = "-60 dB",
         .rightText = "-10 dB",
         .help = "Threshold for ending a note.\nIf the signal level is below this setting, the note is "
                 "ended.\nThis should be somewhat smaller than the 'note off' threshold.",
         .min = {-60, true},
         .max = {-10, true},
         .minWidth = 14},
        {.name = "key assignment",
         .text =
             "Key assignment:<AUTO>[{By bars=0}][{By chords=1}][{By lines=2}][{By parts=3}](MODERN)('Select "
             "what to assign for MIDI keys')",
         .kind = SPEC_BUTTON_ROW,
         .flags = SF_MODERN,
         .label = "Key assignment:",
         .labelWidth = -2,
         .help = "Select what to assign for MIDI keys",
         .choices = {{"By bars", I, 0}, {"By chords", I, 1}, {"By lines", I, 2}, {"By parts", I, 3}}},
        {.name = "note confidence",
         .text = "Note confidence:<AUTO>[More  %0F %%   Fewer]{0.05f, 0.95f}(14.0)('The model confidence "
                 "required "
                 "to create a note.')",
         .mode = 1,
         .kind = SPEC_SLIDER,
         .flags = SF_SIZE1,
         .label = "Note confidence:",
         .labelWidth = -2,
         .format = "%0F %%",
         .leftText = "More",
         .rightText = "Fewer",
         .help = "The model confidence required to create a note.",
         .min = {0.05, true},
         .max = {0.95, true},
         .minWidth = 14},
        {.name = "pitch bend sensitivity",
         .text =
             "Pitch bend sensitivity:<AUTO>[%d  semitone]{0,24,1,1}(MODERN,ADDS)('Pitch bend sensitivity in "
             "semitones.')",
         .kind = SPEC_SELECTOR,
         .flags = SF_MODERN | SF_ADDS,
         .label = "Pitch bend sensitivity:",
         .labelWidth = -2,
         .format = "%d",
         .leftText = "semitone",
         .help = "Pitch bend sensitivity in semitones.",
         .max = {24},
         .extra = {1},
         .step = {1}},
        {.name = "preview length in real choices",
         .text = "Preview:<AUTO>[{5 sec=5.0}][{10 sec=10.0}][{15 sec=15.0}][{20 sec=20.0}]",
         .mode = 1,
         .kind = SPEC_BUTTON_ROW,
         .label = "Preview:",
         .labelWidth = -2,
         .choices = {{"5 sec", R, 5}, {"10 sec", R, 10}, {"15 sec", R, 15}, {"20 sec", R, 20}}},
        {.name = "trigger mode",
         .text =
             "Trigger mode:<AUTO>[{Play full bar=0}][{Play while held=1}][{Latch playback=2}](15.0)(MODERN)("
             "'Trigger mode')",
         .kind = SPEC_BUTTON_ROW,
         .flags = SF_SIZE1 | SF_MODERN,
         .label = "Trigger mode:",
         .labelWidth = -2,
         .help = "Trigger mode",
         .minWidth = 15,
         .choices = {{"Play full bar", I, 0}, {"Play while held", I, 1}, {"Latch playback", I, 2}}},
        {.name = "normalize audio",
         .text = "Normalize audio to:<AUTO>[-10 dB  %.0f dB   0 dB]{-10.0f, -0.0f}(14.0)('Normalize audio to "
                 "dB')",
         .mode = 1,
         .kind = SPEC_SLIDER,
         .flags = SF_SIZE1,
         .label = "Normalize audio to:",
         .labelWidth = -2,
         .format = "%.0f dB",
         .leftText = "-10 dB",
         .rightText = "0 dB",
         .help = "Normalize audio to dB",
         .min = {-10, true},
         .max = {0, true},
         .minWidth = 14},
        {.name = "apply prefiltering",
         .text = "Apply prefiltering:<AUTO>[{No=0}][{Yes=1}] ('Apply prefiltering to the audio signal')",
         .kind = SPEC_BUTTON_ROW,
         .label = "Apply prefiltering:",
         .labelWidth = -2,
         .help = "Apply prefiltering to the audio signal",
         .choices = {{"No", I, 0}, {"Yes", I, 1}}},
    };
    return rows;
}

TEST(UIspec, EveryCornerOfTheLanguageGivesItsRecord)
{
    for (const Row& row : EdgeRows())
    {
        SCOPED_TRACE(row.name);
        ExpectRecord(UIspec(row.text, row.mode), row);
    }
}

// Whole descriptors combine what the corner rows check mostly one at a time, so a part that takes
// too much of the text shows in the fields read after it.
TEST(UIspec, DescriptorsOfThePanelsGiveTheirRecords)
{
    for (const Row& row : RealRows())
    {
        SCOPED_TRACE(row.name);
        ExpectRecord(UIspec(row.text, row.mode), row);
    }
}

TEST(UIspec, DefaultRecordHasNoLabelAndParsedRecordAlwaysHasOne)
{
    // Default construction leaves labelWidth at -3, while parsing starts from -1 even for a null
    // text, so -3 tells a record that was never parsed.
    const UIspec filled;
    EXPECT_EQ(filled.labelWidth, -3);
    EXPECT_EQ(filled.kind, SPEC_NONE);
    EXPECT_EQ(UIspec(nullptr, 0).labelWidth, -1);
}

TEST(UIspec, ParsedTextsAreOwnedCopies)
{
    std::string text = "Group:[{Alpha=beta}]('help')";
    const UIspec spec(text.c_str(), 0);
    // Assigning as many characters as before overwrites the same buffer, so a field that merely
    // pointed into the text would now read z.
    text.assign(text.size(), 'z');
    EXPECT_EQ(spec.label.View(), "Group:");
    EXPECT_EQ(spec.help.View(), "help");
    EXPECT_EQ(spec.choices.ItemAt(0)->label.View(), "Alpha");
    EXPECT_EQ(spec.choices.ItemAt(0)->text.View(), "beta");
}

TEST(UIspec, MoveLeavesTheSourceEmpty)
{
    UIspec source("Label:[{a=1}{b=2}]('help')", 0);
    // A moved-from object in general need only be valid; here the source must also be empty, texts
    // and choices alike, so that nothing is held by both records.
    const UIspec moved(std::move(source));
    EXPECT_EQ(moved.label.View(), "Label:");
    EXPECT_EQ(moved.choices.CountItems(), 2);
    EXPECT_TRUE(source.label.IsEmpty());
    EXPECT_TRUE(source.help.IsEmpty());
    EXPECT_EQ(source.choices.CountItems(), 0);
}

TEST(UIspec, NumbersOfAFixedTypeReadBackInEitherType)
{
    // A temperature slider parsed in integer mode keeps its maximum as a double; an integer reader must still
    // get 2, not the double's bits.
    const UIspec temperature("[TEMPERATURE]", 0);
    EXPECT_TRUE(temperature.max.IsReal());
    EXPECT_EQ(temperature.max.Integer(), 2);
    // The opposite case: mode 1 asks for reals, yet a button's step is stored as the integer 3,
    // and Real() converts it to 3.0.
    const UIspec button("[info]{3, 0.8}", 1);
    EXPECT_FALSE(button.step.IsReal());
    EXPECT_DOUBLE_EQ(button.step.Real(), 3.0);
    // 1e300 lies beyond int64_t and NaN has no integer value. A bare cast of either is undefined
    // in C++, so Integer() has to answer with the largest int64_t and with 0.
    EXPECT_EQ(SpecNumber(1e300).Integer(), INT64_MAX);
    EXPECT_EQ(SpecNumber(std::nan("")).Integer(), 0);
}

// Each choice is read in all three ways, so a caller can ask for the form it needs without looking
// at the type first.
TEST(uispec_value, ConvertsBetweenItsTypes)
{
    struct Case
    {
        const char* name;
        uispec_value choice;
        int64_t integer;
        float real;
        const char* text;
    };
    // A number at the start of a text counts and the unit after it is ignored, so "-3 octaves" is
    // -3. "017" depends on the reader: 1 * 8 + 7 = 15 as an octal integer, 17 as a float. A real
    // becomes text with three decimals, -2.75 as "-2.750".
    const Case cases[] = {
        {"integer", uispec_value::Integer("a", -7), -7, -7.0f, "-7"},
        {"real truncates toward zero", uispec_value::Real("a", -2.75f), -2, -2.75f, "-2.750"},
        {"text with a unit", uispec_value::Text("a", "-3 octaves"), -3, -3.0f, "-3 octaves"},
        {"hexadecimal text", uispec_value::Text("a", "0x1F"), 31, 31.0f, "0x1F"},
        {"octal text", uispec_value::Text("a", "017"), 15, 17.0f, "017"},
        {"huge real saturates", uispec_value::Real("a", 1e30f), INT64_MAX, 1e30f,
         "1000000015047466219876688855040.000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.choice.AsInteger(), c.integer);
        EXPECT_FLOAT_EQ(c.choice.AsFloat(), c.real);
        EXPECT_EQ(c.choice.AsText().View(), c.text);
    }
    uispec_value unknown;
    // A type other than the three known ones must give zero and an empty text and not the content
    // of some member.
    unknown.type = 9;
    EXPECT_EQ(unknown.AsInteger(), 0);
    EXPECT_EQ(unknown.AsFloat(), 0.0f);
    EXPECT_TRUE(unknown.AsText().IsEmpty());
}

} // namespace
