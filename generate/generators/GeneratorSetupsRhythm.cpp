/*
 * Describes the rhythm generators to the rest of the program: for each one, the settings it offers
 * and the function that produces its notes. The constant tables hold one entry per setting, with
 * its range, default and display texts, and the Initialize functions copy that description into a
 * PhraseController. Apart from Rhythm Lab, which hands the whole job to its own setup function,
 * they work alike: Name writes the title and flags, AddParameters receives the matching table, and
 * the callback is pointed at the matching Run function. No rhythm is generated here; control
 * reaches the Run functions later, through the stored callback.
 */
#include "generate/generators/AccentRhythms.h"
#include "generate/generators/DivisionRhythms.h"
#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/GeneratorSetups.h"
#include "generate/generators/ModernRhythms.h"
#include "generate/generators/PatternRhythms.h"
#include "generate/generators/RhythmLab.h"
#include "generate/generators/StressRhythms.h"
#include "generate/generators/UtilityControllers.h"

#include "model/controller/PhraseController.h"

#include <string>

namespace
{
namespace K = generator_parameter_kind;
namespace F = generator_parameter_flag;
using RhythmP = ParameterSpec;
// Used without the slider mark only in kSchillinger, where it is combined with the row flags.
constexpr uint32_t kRhythmCV = F::kConstantValue;
// The same constant-value bit plus kSliderMark, for sliders that stand on their own rather than in
// a paired row.
constexpr uint32_t kRhythmSliderFlags = F::kConstantValue | F::kSliderMark;

// Fills in the controller's identity and touches nothing but name and flags. The name must be a
// non-null, zero-terminated string, because its length is found by scanning for the terminator.
void Name(PhraseController& controller, const char* name, uint32_t kindFlags)
{
    // PString takes the length as an int here, while char_traits returns size_t, hence the cast.
    // The count excludes the terminator: "Polyrhythm" gives 10.
    controller.name = PString(name, static_cast<int>(std::char_traits<char>::length(name)));
    // This is an assignment, not an OR, so flag bits set earlier are lost. Code that wants to add
    // a bit must do so after calling Name; passing 0 clears the whole field.
    controller.flags = kindFlags;
}

// In a choice entry the label holds the caption first and then the options, separated by bars, and
// value is a zero-based index into those options. For "type", 0 is 2:3 Clave and 2 is Random, so
// max is one less than the option count. In "remo" and "add" the indices 0 to 4 equal the number
// of notes, but 5 means Random, not five notes. Entries use designated initializers, which C++
// requires in the declaration order of ParameterSpec, so a new field has to be slotted in at its
// proper place.
const RhythmP kClave[] = {
    {.key = "type",
     .label = "Type|2:3 Clave|3:2 Clave|Random",
     .kind = K::kChoice,
     .max = 2,
     .value = 0,
     .help = "Select the type of the 2-bar clave rhythm. Other controls modify this pattern."},
    {.key = "remo",
     .label = "Remove clave notes|None|1|2|3|4|Random",
     .kind = K::kChoice,
     .max = 5,
     .value = 0,
     .help = "Optionally you can remove some clave notes from the pattern."},
    {.key = "add",
     .label = "Add non-clave notes|None|1|2|3|4|Random",
     .kind = K::kChoice,
     .max = 5,
     .value = 0,
     .help = "Optionally you can add new notes to the pattern."},
    {.key = "multi",
     .label = "Create multi-bar pattern|No|Yes|Yes, same clave notes|Yes, same added notes",
     .kind = K::kChoice,
     .max = 3,
     .value = 0},
};

// Each duration and phase pair is bracketed by kRowStart and kRowEnd, so an entry inserted between
// them would split the row. Durations and phases count units of the pulse width. With the
// defaults, pulses of 3 and 2 sixteenths fall on 0, 3, 6 and 0, 2, 4, 6: units 0 and 6 have two
// pulses and ask for a medium accent, while 2, 3 and 4 have one and ask for a weak one. Only the
// third duration may be 0, so code that divides by it has to handle that case first.
const RhythmP kSchillinger[] = {
    {.key = "duration1",
     .label = "Duration1",
     .kind = K::kSlider,
     .flags = kRhythmCV | F::kRowStart,
     .caps = 1,
     .min = 1,
     .max = 16,
     .value = 3,
     .format = "%.0f",
     .help =
         "Duration of first pulse in the interval specified below\n(quarter note, 8th note, 16th note, 32nd "
         "note or 64th note).",
     .text = "1",
     .text3 = "16"},
    {.key = "phase1",
     .label = "Phase1",
     .kind = K::kSlider,
     .flags = kRhythmCV | F::kRowEnd,
     .caps = 1,
     .min = 0,
     .max = 16,
     .value = 0,
     .format = "%.0f",
     .help = "Starting phase of first pulse in 'pulse width' events.",
     .text = "0",
     .text3 = "16"},
    {.key = "duration2",
     .label = "Duration2",
     .kind = K::kSlider,
     .flags = kRhythmCV | F::kRowStart,
     .caps = 1,
     .min = 1,
     .max = 16,
     .value = 2,
     .format = "%.0f",
     .help = "Duration of second pulse in the interval specified below\n(quarter note, 8th note, 16th note, "
             "32nd note or 64th note).",
     .text = "1",
     .text3 = "16"},
    {.key = "phase2",
     .label = "Phase2",
     .kind = K::kSlider,
     .flags = kRhythmCV | F::kRowEnd,
     .caps = 1,
     .min = 0,
     .max = 16,
     .value = 0,
     .format = "%.0f",
     .help = "Starting phase of second pulse in 'pulse width' events.",
     .text = "0",
     .text3 = "16"},
    {.key = "duration3",
     .label = "Duration3",
     .kind = K::kSlider,
     .flags = kRhythmCV | F::kRowStart,
     .caps = 1,
     .min = 0,
     .max = 16,
     .value = 0,
     .format = "%.0f",
     .help =
         "Duration of third pulse in the interval specified below\n(quarter note, 8th note, 16th note, 32nd "
         "note or 64th note).",
     .text = "0",
     .text3 = "16"},
    {.key = "phase3",
     .label = "Phase3",
     .kind = K::kSlider,
     .flags = kRhythmCV | F::kRowEnd,
     .caps = 1,
     .min = 0,
     .max = 16,
     .value = 0,
     .format = "%.0f",
     .help = "Starting phase of third pulse in 'pulse width' events.",
     .text = "0",
     .text3 = "16"},
    {.key = "pulsewidth",
     .label = "Pulse Width|1/4|1/8|1/16|1/32|1/64|1/4T|1/8T|1/16T",
     .kind = K::kChoice,
     .max = 8,
     .value = 2,
     .help = "Pulse interval"},
    {.key = "onep",
     .label = "1 Pulse|No Event|Strong Accent|Medium Accent|Weak Accent",
     .kind = K::kChoice,
     .max = 3,
     .value = 3,
     .help = "Specify what happens when there is\n1 pulse occuring at a given time."},
    {.key = "twop",
     .label = "2 Pulses|No Event|Strong Accent|Medium Accent|Weak Accent",
     .kind = K::kChoice,
     .max = 3,
     .value = 2,
     .help = "Specify what happens when there are\n2 pulses occuring at a given time."},
    {.key = "threep",
     .label = "3 Pulses|No Event|Strong Accent|Medium Accent|Weak Accent",
     .kind = K::kChoice,
     .max = 3,
     .value = 1,
     .help = "Specify what happens when there are\n3 pulses occuring at a given time."},
};

// The mode is an index, with 0 for Random Weighted, while numsub is the count itself. Its range
// starts at 1, so the slider does not offer an empty subdivision.
const RhythmP kSubdivision[] = {
    {.key = "mode",
     .label = "Subdivision|Random Weighted|Random|Successive",
     .kind = K::kChoice,
     .max = 2,
     .value = 0},
    {.key = "numsub",
     .label = "Number of subdivisions",
     .kind = K::kSlider,
     .flags = kRhythmSliderFlags,
     .caps = 1,
     .min = 1,
     .max = 32,
     .value = 6,
     .format = "%.0f",
     .help = "Specify the number of subdivisions.",
     .text = "1",
     .text3 = "32"},
};

const RhythmP kPolyrhythm[] = {
    {.key = "div1",
     .label = "Division1",
     .caps = 1,
     .min = 1,
     .max = 16,
     .value = 2,
     .format = "%.0f",
     .help = "Specify the number of events to put\nin the interval specified below.\nE.g. dividing 4 beats "
             "into 3 and 5 will\nresult in a polyrhythm.",
     .text = "IGNORE",
     .text3 = "16"},
    {.key = "div2",
     .label = "Division2",
     .caps = 1,
     .min = 1,
     .max = 16,
     .value = 3,
     .format = "%.0f",
     .help = "Specify the number of events to put\nin the interval specified below.\nE.g. dividing 4 beats "
             "into 3 and 5 will\nresult in a polyrhythm.",
     .text = "IGNORE",
     .text3 = "16"},
    {.key = "div3",
     .label = "Division3",
     .caps = 1,
     .min = 1,
     .max = 16,
     // Off, as 0 is too, and the slider's low end, so that the default reads back as it is.
     .value = 1,
     .format = "%.0f",
     .help = "Specify the number of events to put\nin the interval specified below.\nE.g. dividing 4 beats "
             "into 3 and 5 will\nresult in a polyrhythm.",
     .text = "IGNORE",
     .text3 = "16"},
    {.key = "beats",
     .label = "Beats To Divide",
     .caps = 1,
     .min = 1,
     .max = 16,
     .value = 4,
     .format = "%.0f",
     .help = "Number of beats to divide.",
     .text = "1",
     .text3 = "16"},
};

// Density is stored as events per quarter note and shown as a percentage, so 1.0 is 100% and the
// middle text, 200%, matches 2 in the range 0 to 4. Placement limits what can fit: the default 1/8
// grid has two positions per quarter note, so 400% asks for more events than that grid has places.
const RhythmP kGenericRhythm[] = {
    {.key = "density",
     .label = "Density",
     .caps = 59,
     .min = 0,
     .max = 4,
     .value = 1.0f,
     .format = "%0F",
     .help = "Specify events per beat.\n200% means 2 events per quarter note.",
     .text = "0",
     .text2 = "200%",
     .text3 = "400%"},
    {.key = "phints",
     .label = "Note Placement|1/4|1/8|1/16|1/32",
     .kind = K::kChoice,
     .max = 3,
     .value = 1,
     .help = "Specify the intervals where note events can occur."},
    {.key = "stresslevels",
     .label = "Musical Stress|Strong|Strong+Medium|Strong+Medium+Weak",
     .kind = K::kChoice,
     .max = 2,
     .value = 0,
     .help = "Specify the possible stress levels to use."},
};

const RhythmP kProbabilisticRhythm[] = {
    {.key = "division",
     .label = "Division|1/16|1/8|1/4|2/4|3/4|4/4|6/4|8/4",
     .kind = K::kChoice,
     .max = 7,
     .value = 1,
     .help = "Division for placing note events."},
    {.key = "density",
     .label = "Density",
     .caps = 1,
     .min = 0,
     .max = 1,
     .value = 0.65f,
     .format = "%0F %%",
     .help = "Density is the number of notes per division.\nThe division is specified above.",
     .text = "0",
     .text3 = "100%"},
    {.key = "randomness",
     .label = "Randomness",
     .flags = kRhythmSliderFlags,
     .caps = 1,
     .min = 1.0f,
     .max = 0.0f,
     .value = 0.65f,
     .format = "%0R %%",
     .help = "Distribution of notes from random to expected.",
     .text = "Expected",
     .text3 = "Random"},
    {.key = "stresslevels",
     .label = "Musical Stress|Strong|Strong+Medium|Strong+Medium+Weak|Medium+Weak",
     .kind = K::kChoice,
     .max = 3,
     .value = 1},
};

// Under the key "density" this table stores a whole number of notes, not a ratio. The default
// spreads 10 notes over 16 steps, which an even spread does with six gaps of 2 and four gaps of 1.
// The sliders are independent, so the ranges also admit combinations such as 8 steps with 32
// notes, or an offset larger than the step count.
const RhythmP kEuclidean[] = {
    {.key = "steps",
     .label = "Steps",
     .caps = 1,
     .min = 1,
     .max = 32,
     .value = 16,
     .format = "%.0f",
     .help = "The length of the rhythm sequence.",
     .text = "1",
     .text3 = "32"},
    {.key = "density",
     .label = "Note Count",
     .caps = 1,
     .min = 1,
     .max = 32,
     .value = 10,
     .format = "%.0f",
     .help = "The number of notes spread evenly in the number of steps.",
     .text = "1",
     .text3 = "32"},
    {.key = "offset",
     .label = "Offset",
     .caps = 1,
     .min = 0,
     .max = 32,
     .value = 0,
     .format = "%.0f",
     .help = "The offset of the rhythm sequence.",
     .text = "0",
     .text3 = "32"},
    {.key = "mirror",
     .label = "Mirror|Off|On",
     .kind = K::kChoice,
     .max = 1,
     .value = 0,
     .help = "When checked the pattern will be mirrored"},
    {.key = "division",
     .label = "Division|1/4|1/8|1/16|1/4T|1/8T|1/16T",
     .kind = K::kChoice,
     .max = 6,
     .value = 1,
     .help = "Division for placing note events."},
};

// The two length lists are shifted by one: index 2 is 1/8 in the shortest list but 1/4 in the
// longest. Compare the note lengths, not the raw indices. The defaults, 2 and 3, mean 1/8 up to
// 2/4. Nothing in the ranges stops a user from choosing a shortest length above the longest, for
// example 4/4 with 1/16.
const RhythmP kSmooth[] = {
    {.key = "smallestdur",
     .label = "Shortest Note Length|1/32|1/16|1/8|1/4|2/4|4/4",
     .kind = K::kChoice,
     .max = 5,
     .value = 2,
     .help = "Specify shortest allowed note length in the pattern.\nThis length should be smaller than "
             "'longest note length'."},
    {.key = "longestdur",
     .label = "Longest Note Length|1/16|1/8|1/4|2/4|4/4|8/4",
     .kind = K::kChoice,
     .max = 5,
     .value = 3,
     .help = "Specify longest allowed note length in the pattern.\nThis length should be bigger than "
             "'shortest note length'."},
    {.key = "allow121",
     .label = "Allow 1:2:1 Division",
     .kind = K::kCheckBox,
     .max = 1,
     .value = 0,
     .help = "When enabled, 4 quarter notes can be divided into 1/4+1/2+1/4.\nThis is valid to other "
             "durations, e.g. dividing 2/4 into 1/8+1/4+1/8, etc."},
};

// The last option of "leadin", index 3, is Random and not three notes; indices 0 to 2 equal the
// note count. "divide" has two random options, 3 for Randomly and 4 for Randomly For Each, so a
// test for random division has to cover both.
const RhythmP kModernRhythm[] = {
    {.key = "divide",
     .label = "Divide 3-Note Groups|No|1-2|2-1|Randomly|Randomly For Each",
     .kind = K::kChoice,
     .max = 4,
     .value = 3},
    {.key = "leadin",
     .label = "Lead-in 8th Notes|None|One|Two|Random",
     .kind = K::kChoice,
     .max = 3,
     .value = 3,
     .help = "Select the lead-in notes before the groups of 3 16th notes."},
    {.key = "remove16th", .label = "Remove 16th Notes|No|Yes", .kind = K::kChoice, .max = 1, .value = 0},
    {.key = "complexity",
     .label = "Complexity|Simple|Medium|Complex",
     .kind = K::kChoice,
     .max = 2,
     .value = 0,
     .help = "Rhythm complexity"},
};

// Lengths are counted in units of "division", so changing the division rescales them: a long note
// of 8 lasts 8/16, half a 4/4 bar, at 1/16, but two full bars at 1/4. "divused" is a bit mask
// rather than an index, with 255 covering its eight options; the default 30 has four bits set, so
// four lengths start out enabled. In "lengths" the first three options are modes, so index 3 is
// length 1 and index 4 is at most 2.
const RhythmP kModernIrregular[] = {
    {.key = "division",
     .label = "Division|1/32|1/16|1/8|1/4",
     .kind = K::kChoice,
     .caps = 59,
     .max = 3,
     .value = 1,
     .help = "Base division: all events are placed on a multiple of this division."},
    {.key = "divused",
     .label = "Divisions used|1|2|3|4|5|6|7|8",
     .kind = K::kToggles,
     .max = 255,
     .value = 30,
     .help = "Select note lengths to use in the rhythm. The more values you highlight, the more varied the "
             "pattern "
             "will be.\nWhen the division is 1/16, these lengths are 1/16, 2/16, 3/16 etc"},
    {.key = "longnote",
     .label = "Insert a single 'long' note|No|Beginning|Middle|End",
     .kind = K::kChoice,
     .max = 3,
     .value = 0,
     .help = "It is possible to use a single 'long' note in the rhythm,\nwhich is useful for chords."},
    {.key = "longlen",
     .label = "'Long' note length",
     .flags = kRhythmSliderFlags,
     .caps = 1,
     .min = 1,
     .max = 128,
     .value = 8,
     .format = "%.0f",
     .help = "Specify the length of the 'long' note used, in 'divisions'.",
     .text = "1",
     .text3 = "128"},
    {.key = "lengths",
     .label = "Note length|Random setting|Random for each note|Until next note|1|<=2|<=3|<=4|<=5|<=6|<=7|<=8",
     .kind = K::kWideChoice,
     .max = 9,
     .value = 2,
     .help = "Select note lengths to use in the rhythm. When the division is 1/16, these lengths are 1/16, "
             "maximum "
             "2/16, maximum 3/16 etc"},
};

// "complexity" and "notes" together set the size of the grid. The defaults, four quarter notes in
// 8ths, give 8 positions; eight quarter notes in 16ths give 32. The "shuffle" index equals the
// number of extra passes, so 0 means none.
const RhythmP kModernRandom[] = {
    {.key = "density",
     .label = "Density",
     .caps = 59,
     .min = 0,
     .max = 1,
     .value = 0.5f,
     .format = "%0F",
     .help = "Density is proportional to the number of events.\nThe actual number of events depends also on "
             "other "
             "parameters.",
     .text = "MIN",
     .text3 = "MAX"},
    {.key = "complexity",
     .label = "Rhythm|Simple (4/4)|Complex (8/4)",
     .kind = K::kChoice,
     .max = 1,
     .value = 0,
     .help = "Select if the pattern consists of 4 or 8 quarter notes."},
    {.key = "notes",
     .label = "Notes|8th|16th",
     .kind = K::kChoice,
     .max = 1,
     .value = 0,
     .help = "Select if the rhythm is based on 8th or 16th notes."},
    {.key = "shuffle",
     .label = "Shuffle|None|Once|Twice|3 Times",
     .kind = K::kChoice,
     .max = 3,
     .value = 2,
     .help = "Select if additional randomization is needed\n(e.g. when the notes are too regularly placed)."},
};

// Both entries match those in kModernRandom in key, options and default, but they are separate
// copies, so a change to one table does not reach the other.
const RhythmP kModernPatterns[] = {
    {.key = "complexity",
     .label = "Rhythm|Simple (4/4)|Complex (8/4)",
     .kind = K::kChoice,
     .max = 1,
     .value = 0,
     .help = "Select if the pattern consists of 4 or 8 quarter notes."},
    {.key = "notes",
     .label = "Notes|8th|16th",
     .kind = K::kChoice,
     .max = 1,
     .value = 0,
     .help = "Select if the rhythm is based on 8th or 16th notes."},
};

// "insert" is a bit mask with one bit for each of the five patterns. The value 31 has all five
// bits set, so every pattern starts out selected. A sixth pattern would need max raised to 63. The
// label is built from adjacent string literals that the compiler joins, so spaces and bars at the
// breaks must be kept.
const RhythmP kRetro[] = {
    {.key = "insert",
     .label =
         "Patterns|One note on beat|Two notes, 16th note before and after beat|Two notes, 8th note before "
         "and "
         "after beat|Two notes, 16th note before and a note on beat|Two notes, 8th note before and a note on "
         "beat",
     .kind = K::kMultiMenu,
     .max = 31,
     .value = 31,
     .help = "Specify the possible patterns to insert to each beat"},
    {.key = "length",
     .label = "Note Length|Short|Medium|Long",
     .kind = K::kChoice,
     .max = 2,
     .value = 1,
     .help = "Specify note length"},
};

// Some options are cut in the middle by a literal break, such as 1/32T; joining restores them, and
// a stray space there would show up in the menu. Default index 6 is 1/4, so inserting an option
// before it would shift the default and any value kept as an index. Accents range from -3 to 127
// and both defaults are negative, so they need a signed type. "accentevery" may be 0, meaning weak
// accents only, which must be tested before it is used as a divisor.
const RhythmP kSimpleDivisions[] = {
    {.key = "division",
     .label = "Division|4/4|3/4|4/4T|2/4|3/8|2/4T|1/4|3/16|1/4T|1/8|3/32|1/8T|1/16|3/64|1/16T|1/32|3/128|1/"
              "32T|1/64|"
              "1 Bar|2 Bars|3 Bars|4 Bars",
     .kind = K::kWideChoice,
     .max = 24,
     .value = 6,
     .help = "Division for inserting note events."},
    {.key = "weakaccent",
     .label = "Weak Accent",
     .kind = K::kAccentSelector,
     .min = -3,
     .max = 127,
     .value = -2,
     .help = "Note accent for other than strong accent events."},
    {.key = "strgaccent",
     .label = "Strong Accent",
     .kind = K::kAccentSelector,
     .min = -3,
     .max = 127,
     .value = -1,
     .help = "Note accent for strong accent events."},
    {.key = "accentevery",
     .label = "Strong Accent Every",
     .flags = kRhythmSliderFlags,
     .caps = 1,
     .min = 0,
     .max = 32,
     .value = 4,
     .format = "%.0f",
     .help = "Insert strong accent every Nth beat.\n0 means using only weak accented notes,\n1 places a "
             "strong accent on every beat...",
     .text = "OFF",
     .text3 = "32"},
};

// The value is a mask over eight options, not an index: the indices would end at 7, while 8 is a
// single set bit, so exactly one toggle starts out on.
const RhythmP kToggleDivisions[] = {
    {.key = "toggle",
     .label = "Toggle Every|4/4|3/4|2/4|1/4|1/4T|1/8|1/8T|1/16",
     .kind = K::kWideToggles,
     .max = 255,
     .value = 8,
     .format = "%.0f"},
};

// The label carries no option list, so the tracks to choose from do not come from this table. The
// default value is left to ParameterSpec.
const RhythmP kFollowTrack[] = {
    {.key = "trackid", .label = "Track", .kind = K::kTrackSelector, .caps = 0, .max = 255},
};
} // namespace

// Sets nothing itself: name, parameters and callback are not assigned here, so changes to this
// generator belong in SetupRhythmLab, which receives the controller by pointer.
void InitializeRhythmLab(PhraseController& controller)
{
    SetupRhythmLab(&controller);
}

void InitializeClaveRhythm(PhraseController& controller)
{
    Name(controller, "Clave Rhythm", 0x20000);
    // The table is passed as a whole, without a count, so entries can be added to it without
    // editing this call.
    AddParameters(controller, kClave);
    // Only the function's address is stored; nothing runs at this point. The Run function must fit
    // the callback's type, or this line does not compile.
    controller.callback = &RunClaveRhythm;
}

void InitializeSchillingersInterference(PhraseController& controller)
{
    // Zero leaves the controller with no flag set, unlike the generators that pass 0x20000.
    Name(controller, "Schillinger's Interference", 0);
    AddParameters(controller, kSchillinger);
    controller.callback = &RunSchillingersInterference;
}

void InitializeSubdivision(PhraseController& controller)
{
    Name(controller, "Subdivision", 0x20000);
    AddParameters(controller, kSubdivision);
    controller.callback = &RunSubdivision;
}

void InitializePolyrhythm(PhraseController& controller)
{
    Name(controller, "Polyrhythm", 0);
    AddParameters(controller, kPolyrhythm);
    controller.callback = &RunPolyrhythm;
}

void InitializeGenericRhythm(PhraseController& controller)
{
    Name(controller, "Generic Rhythm", 0x20000);
    AddParameters(controller, kGenericRhythm);
    controller.callback = &RunGenericRhythm;
}

void InitializeProbabilisticRhythm(PhraseController& controller)
{
    Name(controller, "Probabilistic Rhythm", 0x20000);
    AddParameters(controller, kProbabilisticRhythm);
    controller.callback = &RunProbabilisticRhythm;
}

void InitializeEuclideanRhythm(PhraseController& controller)
{
    Name(controller, "Euclidean Rhythm", 0);
    AddParameters(controller, kEuclidean);
    controller.callback = &RunEuclideanRhythm;
}

void InitializeSmoothRhythm(PhraseController& controller)
{
    Name(controller, "Smooth Rhythm", 0x20000);
    AddParameters(controller, kSmooth);
    controller.callback = &RunSmoothRhythm;
}

void InitializeModernRhythm(PhraseController& controller)
{
    Name(controller, "Modern Rhythm", 0x20000);
    AddParameters(controller, kModernRhythm);
    controller.callback = &RunModernRhythm;
}

// The table and callback must be chosen as a pair. The compiler does not link them, so passing the
// similarly named kModernRhythm here would still build but offer the user the wrong settings.
void InitializeModernRandomRhythm(PhraseController& controller)
{
    Name(controller, "Modern Random Rhythm", 0x20000);
    AddParameters(controller, kModernRandom);
    controller.callback = &RunModernRandomRhythm;
}

void InitializeModernIrregularRhythm(PhraseController& controller)
{
    Name(controller, "Modern Irregular Rhythm", 0x20000);
    AddParameters(controller, kModernIrregular);
    controller.callback = &RunModernIrregularRhythm;
}

// Uses kModernPatterns, the short table without density and shuffle, so its callback cannot count
// on those two settings being offered.
void InitializeModernRhythmPatterns(PhraseController& controller)
{
    Name(controller, "Modern Rhythm Patterns", 0x20000);
    AddParameters(controller, kModernPatterns);
    controller.callback = &RunModernRhythmPatterns;
}

void InitializeRetroRhythm(PhraseController& controller)
{
    Name(controller, "Retro Rhythm", 0x20000);
    AddParameters(controller, kRetro);
    controller.callback = &RunRetroRhythm;
}

void InitializeSimpleDivisions(PhraseController& controller)
{
    Name(controller, "Simple Divisions", 0);
    AddParameters(controller, kSimpleDivisions);
    controller.callback = &RunSimpleDivisions;
}

void InitializeToggleDivisions(PhraseController& controller)
{
    Name(controller, "Toggle Divisions", 0);
    AddParameters(controller, kToggleDivisions);
    controller.callback = &RunToggleDivisions;
}

// Unlike the other setups here that call Name, this one also gives the controller a help text of
// its own, since its single table entry has none. Name does not write help, so the order of those
// two statements is free.
void InitializeFollowTrack(PhraseController& controller)
{
    // The only setup in this group that passes 0x8000.
    Name(controller, "Follow Track", 0x8000);
    controller.help = PString("Specify track to copy rhythm from");
    AddParameters(controller, kFollowTrack);
    controller.callback = &RunFollowTrack;
}
