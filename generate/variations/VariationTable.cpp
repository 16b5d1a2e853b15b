// The built-in variations: names, flags, categories, help texts and parameter descriptors.
#include "generate/variations/AddedNoteVariations.h"
#include "generate/variations/ChordNoteVariations.h"
#include "generate/variations/ConnectingNoteVariations.h"
#include "generate/variations/DynamicsProcessors.h"
#include "generate/variations/EchoVariation.h"
#include "generate/variations/JoinNotes.h"
#include "generate/variations/MelodyTransferVariations.h"
#include "generate/variations/NoteLengthVariations.h"
#include "generate/variations/PhraseOperationVariations.h"
#include "generate/variations/PitchVariations.h"
#include "generate/variations/PlayingVariations.h"
#include "generate/variations/RestVariations.h"
#include "generate/variations/RhythmVariations.h"
#include "generate/variations/SelectedNoteVariations.h"
#include "generate/variations/TimingVariations.h"
#include "generate/variations/VariationTemplates.h"
#include "generate/variations/VelocityGenerator.h"
#include "generate/variations/VelocityVariations.h"
#include "model/phrase/PhraseDefCompanion.h"

#include <array>

namespace
{
using P = VariationParamSpec;
using C = VariationCategory;

// A slider's min and max do more than draw its scale: ReadVariationPreset brings loaded slider
// values into them. If a maximum were lowered from 100 to 50, a preset that stored 80 would load
// as 50. The scale texts text_min, text_mid and text_max are written by hand and are not derived
// from the numbers, so they have to be changed together with the range.
constexpr int32_t kSlider = parameter_kind::kSlider;
// A check box is an ordinary number from 0 to 1. ReadVariationSwitch truncates the value toward
// zero before testing it, so 0.9 still counts as off and 1 is the first value above zero that
// counts as on.
constexpr int32_t kCheckBox = parameter_kind::kCheckBox;
// The label of a menu packs the title and the entries into one text, separated by '|', and the
// value is the index of the chosen entry, counted from 0 after the title.
// "Snap|1/4|1/8|1/16|1/32|1/64|None" has six entries, so its max is 5 and the value 2 picks 1/16.
// An entry inserted in the middle moves all later ones up by one, and values stored earlier would
// then pick a different entry; new entries belong at the end.
constexpr int32_t kMenu = parameter_kind::kMenu;
constexpr int32_t kFunctionDisplay = parameter_kind::kFunctionDisplay;
// The label of a track menu holds a title and no entries, because the tracks of a song cannot be
// listed in a fixed table.
constexpr int32_t kTrackMenu = parameter_kind::kTrackMenu;
// Filled in like a menu, with the title first and then the entries: "Slice
// Notes|Never|Shorten|Split" has the indexes 0 to 2.
constexpr int32_t kChoices = parameter_kind::kChoices;
// The entries are switches that can be on together, so the value is a bit set and not an index.
// Adding an entry at the front would move the meaning of the bits that are already in use.
constexpr int32_t kToggles = parameter_kind::kToggles;
// A drop field has a range of 0 to 0, because what was dropped is not a number. The row only
// describes the field; its content is attached to the controller by the finishing function named
// in kVariations.
constexpr int32_t kRhythmDrop = parameter_kind::kRhythmDrop;
constexpr int32_t kHighlightSlider = parameter_kind::kHighlightSlider;
constexpr int32_t kNoteSelector = parameter_kind::kNoteSelector;
// For this kind the content is the controller's phrase_def, which FinishMelodyDrop fills. A row of
// this kind therefore needs that function, or one like it, in its VariationSpec if the field is to
// start with a melody.
constexpr int32_t kMelodyDrop = parameter_kind::kMelodyDrop;
// The formula is a list of entries kept as points in the parameter's curve, not in its value. That
// is why its row states no starting value and FinishSlicePhrase adds the first point.
constexpr int32_t kSliceFormula = parameter_kind::kSliceFormula;

// Two bits in one constant, 0x1000000 and 0x1. Rows that need more write the whole number out:
// 0x1000081 is kRegen with 0x80 added, 0x1000041 is kRegen with 0x40, and 0x9000001 is kRegen with
// 0x8000000. Those literals do not refer to the constant, so a change here does not reach them. A
// row that writes 0x1 or 0x41 leaves out the 0x1000000 bit.
constexpr uint32_t kRegen = 0x1000001; // single value, regenerates the track

// ---- note selection (Remove Note, Double Note, Remove Short Notes)

constexpr const char* kSelectionHelp = "Note selection\nThere are several ways\nnotes can be selected.";
// Used by the number rows of both kRemoveNote and kDoubleNote. The text cannot name one unit
// because the menu in front of the row decides it: the number is an index for "Nth note:" and a
// time for "Before time:".
constexpr const char* kSelectionParamHelp = "Index or time depending on the\nnote selection condition.";

// Rows are found by position as well as by key: the reading helpers of the callbacks take an
// index, so the menu has to stay row 0 and the number it refers to row 1. The title is followed by
// fifteen entries, which makes the indexes 0 to 14. The starting value 1 is "Nth note:", and
// together with the number 0 in the second row it forms the starting selection. An entry that ends
// in a colon leads on to that number.
constexpr std::array kRemoveNote{
    P{.key = "selection",
      .label =
          "Selection|All|Nth note:|Nth event:|Before time:|After time:|Even beats|Odd beats|Random notes:|"
          "Random times:|Shortest note|Longest note|All shortest notes|All longest notes|Notes on whole "
          "beats|"
          "Notes between beats",
      .format = "%.0f",
      .help = kSelectionHelp,
      .flags = 0x1000081,
      .envelope_flags = 1,
      .kind = kMenu,
      .max = 14,
      .value = 1},
    P{.key = "parameter",
      .label = "Value",
      .format = "%.0f",
      .help = kSelectionParamHelp,
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kSlider,
      .min = 0,
      .max = 99,
      .text_min = "0",
      .text_mid = "",
      .text_max = "99",
      .value = 0},
};

// The entries keep the order of kRemoveNote, so an index selects the same kind of condition in
// both tables. The two random entries differ: index 7 is "Random note" here, one note and no
// colon, and "Random notes:" there, where the number belongs to it. The number also stops at 32
// instead of 99, which is why the rows are written out again and not shared.
constexpr std::array kDoubleNote{
    P{.key = "selection",
      .label =
          "Selection|All|Nth note:|Nth event:|Before time:|After time:|Even beats|Odd beats|Random note|"
          "Random time|Shortest note|Longest note|All shortest notes|All longest notes|Notes on whole beats|"
          "Notes between beats",
      .format = "%.0f",
      .help = kSelectionHelp,
      .flags = 0x1000081,
      .envelope_flags = 1,
      .kind = kMenu,
      .max = 14,
      .value = 1},
    P{.key = "parameter",
      .label = "Parameter",
      .format = "%.0f",
      .help = kSelectionParamHelp,
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kSlider,
      .min = 0,
      .max = 32,
      .text_min = "0",
      .text_mid = "",
      .text_max = "32",
      .value = 0},
};

// Lengths are counted in 1/1024 of a whole note. The largest value, 128, is therefore 1/8, and the
// middle of the slider, 64, is 1/16, as the scale texts say. The format appends the unit to the
// number, so 96 is shown as "96/1024". Both rows start at 0: no note is shorter than a minimum of
// 0, and the check box is off, so a newly added variation asks for nothing until one of them is
// changed.
constexpr std::array kRemoveShortNotes{
    P{.key = "length",
      .label = "Min.Length",
      .format = "%.0f/1024",
      .help = "Minimum note length in 1/1024 increments.\n(1/8th = 128/1024)",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kSlider,
      .min = 0,
      .max = 128,
      .text_min = "0",
      .text_mid = "1/16",
      .text_max = "1/8",
      .value = 0},
    P{.key = "removesh",
      .label = "Remove Shortest Note At Identical Position",
      .format = "%.0f",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kCheckBox,
      .max = 1,
      .value = 0},
};

// ---- Join Notes

constexpr std::array kJoinNotes{
    P{.key = "inhibit",
      .label = "Do not join notes at line boundaries",
      .format = "%.0f",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kCheckBox,
      .max = 1,
      .value = 0},
    P{.key = "inhchrd",
      .label = "Do not join notes at chord boundaries",
      .format = "%.0f",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kCheckBox,
      .max = 1,
      .value = 0},
    P{.key = "tolerance",
      .label = "Tolerance",
      .format = "%.0f %%",
      .help = "The maximum distance between notes (the end of the previous and beginning of next note) to be "
              "joined.",
      .flags = kRegen,
      .envelope_flags = 3,
      .kind = kSlider,
      .min = 0,
      .max = 100,
      .text_min = "0",
      .text_mid = "",
      .text_max = "1/4",
      .value = 0,
      .int_value = 48},
};

// ---- chord notes and phrase operations built by the registry itself

constexpr std::array kSwapChordNotes{
    P{.key = "selection",
      .label = "Selection|First-Second|First-Third|First-Last|Second-Third|Second-Last|Third-Last",
      .format = "%.0f",
      .help = "Select the two chord notes to be swapped.",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kMenu,
      .max = 5,
      .value = 0},
};

constexpr std::array kPermuteChordNotes{
    P{.key = "unused",
      .label = "Selection|All",
      .format = "%.0f",
      .help = "Unused parameter.",
      .flags = 0x41,
      .envelope_flags = 1,
      .kind = kMenu,
      .max = 1,
      .value = 0},
};

// The box starts off. This is the only one of the two mirror variations with a parameter; "Mirror
// Vertically" passes an empty list in kVariations, since the notes themselves decide which kind of
// inversion it makes.
constexpr std::array kMirrorHorizontally{
    P{.key = "preserve",
      .label = "Preserve Start Times",
      .format = "%.0f",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kCheckBox,
      .max = 1,
      .value = 0},
};

// Starts at 1, so adding the variation already simplifies the phrase by one step. Unlike the
// change count in kRerhythmizePhrase, this one may go down to 0, which turns the effect off while
// the variation stays in the chain.
constexpr std::array kSimplifyPhrase{
    P{.key = "steps",
      .label = "Steps",
      .format = "%.0f",
      .help = "The number of simplification steps to execute.",
      .flags = kRegen,
      .envelope_flags = 3,
      .kind = kSlider,
      .min = 0,
      .max = 20,
      .text_min = "0",
      .text_mid = "",
      .text_max = "20",
      .value = 1,
      .int_value = 48},
};

// "None" is the first entry, so the number in an entry's name equals its index: 1 is "Extension 1"
// and 8 is "Extension 8". That only holds while "None" stays in front. The schemes in square
// brackets are part of the text shown to the user; they use commas and semicolons because '|'
// would start a new entry. The starting value 1 means that the variation adds notes as soon as it
// is put into a chain.
constexpr std::array kSpreadOutChordNotes{
    P{.key = "extension",
      .label = "Extension|None|Extension 1 [0,-1;1;0]|Extension 2 [0,-2;-1;0]|Extension 3 [-2;0;0,-1]|"
               "Extension 4 [-1,1;0;-1]|Extension 5 [-1,-2;0;0,1]|Extension 6 [1,0,-1,-2;0,-1;0]|"
               "Extension 7 [1;0,-1,-2,-3;0]|Extension 8 [0;0;-1,-2,-3]",
      .format = "",
      .help = "Specify the way chord notes are spread out.",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kMenu,
      .max = 8,
      .value = 1},
};

// The range begins at 1, so this variation cannot be set to do nothing; to silence it, it has to
// be muted or removed from the chain.
constexpr std::array kRerhythmizePhrase{
    P{.key = "count",
      .label = "Changes",
      .format = "%.0f",
      .help = "The number of rhythm changes",
      .flags = kRegen,
      .envelope_flags = 3,
      .kind = kSlider,
      .min = 1,
      .max = 20,
      .text_min = "1",
      .text_mid = "",
      .text_max = "20",
      .value = 1,
      .int_value = 48},
};

// ---- Quantize, Humanize, Delay Notes, Rotate Notes

constexpr std::array kQuantize{
    P{.key = "selection",
      .label =
          "Quantize To|1/4|1/8|1/16|1/32|1/64|Duplets|Triplets|Eighth Note Triplets|Sixteenth Note Triplets|"
          "Quadruplets|Quintuplets 5:3|Quintuplets 5:4|Septuplets 7:4|Septuplets 7:6",
      .format = "%.0f",
      .help = "Division to quantize to.",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kMenu,
      .max = 13,
      .value = 4},
    P{.key = "amount",
      .label = "Q Amount",
      .format = "%.0f",
      .help = "Amount of quantization applied to notes.",
      .flags = kRegen,
      .envelope_flags = 3,
      .kind = kSlider,
      .min = 0,
      .max = 100,
      .text_min = "NONE",
      .text_mid = "",
      .text_max = "FULL",
      .value = 100,
      .int_value = 48},
    P{.key = "qccs",
      .label = "Quantize MIDI CCs",
      .format = "%.0f",
      .help =
          "Track MIDI CC curves/events can be quantized together with notes.\nWhen 'Quantize' is added to a "
          "track, track MIDI CC is quantized.\nWhen it is added to a phrase, MIDI CC attached to the phrase "
          "is quantized\n(not the track CC's).\n\n[b]Important:[/b] before editing the quantized MIDI CC's, "
          "or disabling \nor removing the 'Quantize' variation, turn off this check-box.",
      .flags = kRegen,
      .envelope_flags = 3,
      .kind = kCheckBox,
      .max = 1,
      .value = 0,
      .int_value = 48},
};

constexpr std::array kHumanize{
    P{.key = "amount",
      .label = "Note Position",
      .format = "%.0f %%",
      .help = "Humanize note positions.\n100% means a new random position between -1/32 to +1/32.",
      .flags = kRegen,
      .envelope_flags = 3,
      .kind = kSlider,
      .min = 0,
      .max = 100,
      .text_min = "0",
      .text_mid = "",
      .text_max = "\u00b11/32",
      .value = 0,
      .int_value = 48},
    P{.key = "len",
      .label = "Note Length",
      .format = "%.0f %%",
      .help = "Humanize note lengths.\n100% means a new length between -50% and +50% of the original length.",
      .flags = kRegen,
      .envelope_flags = 3,
      .kind = kSlider,
      .min = 0,
      .max = 100,
      .text_min = "0",
      .text_mid = "",
      .text_max = "100%",
      .value = 0,
      .int_value = 48},
    P{.key = "velo",
      .label = "Velocity",
      .format = "%.0f %%",
      .help =
          "Humanize note velocities.\n100% means a new velocity value between -50% and +50% of the original "
          "velocity.",
      .flags = kRegen,
      .envelope_flags = 3,
      .kind = kSlider,
      .min = 0,
      .max = 100,
      .text_min = "0",
      .text_mid = "",
      .text_max = "100%",
      .value = 0,
      .int_value = 48},
};

// The amount is signed, with the scale texts giving -1/4 and +1/4 for -100 and 100. A quarter is
// 256 of the 1024 units of a whole note. The format prints the bare number, so the user sees 100
// and reads its meaning from the scale. "Truncate Phrase" starts off here, while the same key
// starts on in kRotateNotes; the two rows look alike but cannot be shared.
constexpr std::array kDelayNotes{
    P{.key = "amount",
      .label = "Delay",
      .format = "%.0f",
      .help = "The maximum offset that can be added\nto note positions.",
      .flags = kRegen,
      .envelope_flags = 3,
      .kind = kSlider,
      .min = -100,
      .max = 100,
      .text_min = "-1/4",
      .text_mid = "0",
      .text_max = "+1/4",
      .value = 0,
      .int_value = 48},
    P{.key = "truncate",
      .label = "Truncate Phrase",
      .format = "%.0f",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kCheckBox,
      .max = 1,
      .value = 0},
};

// "None" is the last of the six snap entries, index 5, and not the first. A value of 0 therefore
// means snapping to 1/4, and code that wants snapping off has to ask for 5. The starting value 2
// is 1/16. The offset is a percentage of either sign and starts at 0, so the notes are not rotated
// until the user moves it.
constexpr std::array kRotateNotes{
    P{.key = "amount",
      .label = "Offset",
      .format = "%.0f %%",
      .help = "The offset to be added to note positions.",
      .flags = kRegen,
      .envelope_flags = 3,
      .kind = kSlider,
      .min = -100,
      .max = 100,
      .text_min = "-100%",
      .text_mid = "0",
      .text_max = "+100%",
      .value = 0,
      .int_value = 48},
    P{.key = "truncate",
      .label = "Truncate Phrase",
      .format = "%.0f",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kCheckBox,
      .max = 1,
      .value = 1},
    P{.key = "snap",
      .label = "Snap|1/4|1/8|1/16|1/32|1/64|None",
      .format = "%.0f",
      .help = "Snap applied to notes.",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kMenu,
      .max = 5,
      .value = 2},
};

// ---- Strumming, Swing, Staccato-Legato, Make Monophonic

constexpr std::array kStrumming{
    P{.key = "direction",
      .label =
          "Direction|Downstroke|Upstroke|Down-Up Alternating Stroke|Up-Down Alternating Stroke|Automatic",
      .help = "Specify downstroke, upstroke or alternating stroke.\n'Automatic' means that short notes are "
              "strummed alternating\nbut it always begins with a downstroke.",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kMenu,
      .max = 4,
      .value = 0},
    P{.key = "strumming",
      .label = "Strumming Delay",
      .format = "%.0f",
      .help = "Strumming delay between strings, max. 1/4th beat",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 100,
      .text_min = "0",
      .text_max = "MAX",
      .value = 0,
      .int_value = 48},
    P{.key = "deltavelo",
      .label = "Velocity Change",
      .format = "%.0f",
      .help = "You can make the loudness ('note on' velocity) change for each string ",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = -30,
      .max = 30,
      .text_min = "-30",
      .text_max = "+30",
      .value = 0,
      .int_value = 48},
    P{.key = "firstvelo",
      .label = "First Note Velocity",
      .format = "%.0f",
      .help = "(Optional) specify velocity of the first strum note.\nLeave it on zero to not change any "
              "velocities.",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 127,
      .text_min = "0",
      .text_max = "127",
      .value = 0,
      .int_value = 48},
    P{.key = "restvelo",
      .label = "Unstrum Notes Velocity",
      .format = "%.0f",
      .help =
          "(Optional) specify velocity for unstrum notes.\nLeave it on zero to not change any velocities.",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 127,
      .text_min = "0",
      .text_max = "127",
      .value = 0,
      .int_value = 48},
};

// The swing amount is relative to the division chosen in the first row, so the two have to be read
// together. The largest delay is half the division: with 1/4, which is 256 of the 1024 units of a
// whole note, 100 stands for 128 units, and with 1/8 for 64. At the starting value 0 the division
// has no effect.
constexpr std::array kSwing{
    P{.key = "division",
      .label = "Division|1/4|1/4T|1/8|1/8T|1/16|1/16T|1/32|1/32T|1/64|1/64T",
      .format = "%.0f",
      .help = "Specify swing division.",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kMenu,
      .max = 4,
      .value = 0,
      .int_value = 48},
    P{.key = "swing",
      .label = "Swing",
      .format = "%.0f",
      .help =
          "Delays every 2nd and 4th interval\n(=division) with the amount specified.\nThe maximum delay is "
          "half the division.",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = -100,
      .max = 100,
      .text_min = "-100%",
      .text_mid = "0",
      .text_max = "100%",
      .value = 0,
      .int_value = 48},
};

// The range is deliberately lopsided: -100 to 100 runs from staccato to legato, and the last ten
// steps up to 110 make notes overlap. The centre of the slider is therefore 5 and not 0, so a "0"
// as the middle text would stand in the wrong place; the row has a single space there. A value of
// 0 leaves the lengths as they are.
constexpr std::array kStaccatoLegato{
    P{.key = "staccatolegato",
      .label = "Staccato-Legato",
      .format = "%.0f",
      .help =
          "Make the notes shorter (staccato) or\nlonger until the next event (legato).\nWhen using legato, "
          "notes that end\nafter the next event will be shortened.\nUsing values >100 will make overlapped "
          "notes (max 1/16).",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = -100,
      .max = 110,
      .text_min = "STAC.",
      .text_mid = " ",
      .text_max = "LEG.",
      .value = 0,
      .int_value = 48},
};

// The starting value 1 is "Use Highest", the second of three entries, which keeps the top note
// when several begin together. The order is lowest, highest, random, so 0 is not a neutral
// setting; there is none, because only one of the notes can remain. The row gives no format, so
// the default of VariationParamSpec applies.
constexpr std::array kMakeMonophonic{
    P{.key = "sametime",
      .label = "Concurrent Notes|Use Lowest|Use Highest|Use Random",
      .help = "Choose what to do with notes beginning at the same time. Only one note can remain, this can "
              "be the "
              "lowest, highest or random note.",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kMenu,
      .max = 2,
      .value = 1,
      .int_value = 48},
};

// ---- Transpose, Limit Note Range

constexpr std::array kTranspose{
    P{.key = "transpose",
      .label = "Semitone Transpose",
      .format = "%.0f",
      .help = "Transposes notes with the specified\nnumber of semitones.",
      .flags = kRegen,
      .envelope_flags = 59,
      .kind = kSlider,
      .min = -36,
      .max = 36,
      .text_min = "-36",
      .text_mid = "0",
      .text_max = "+36",
      .value = 0,
      .int_value = 48},
    P{.key = "octavexpose",
      .label = "Octave Transpose",
      .format = "%.0f",
      .help = "Transposes notes with the specified number of octaves.",
      .flags = kRegen,
      .envelope_flags = 59,
      .kind = kSlider,
      .min = -4,
      .max = 4,
      .text_min = "-4",
      .text_mid = "0",
      .text_max = "+4",
      .value = 0,
      .int_value = 48},
    P{.key = "stepsxpose",
      .label = "Scale Steps Transpose",
      .format = "%.0f",
      .help = "Transposes notes with the specified number of scale steps.",
      .flags = kRegen,
      .envelope_flags = 59,
      .kind = kSlider,
      .min = -14,
      .max = 14,
      .text_min = "-14",
      .text_mid = "0",
      .text_max = "+14",
      .value = 0,
      .int_value = 48},
};

// The two limits start at the ends of the MIDI range, 0 and 127, so a new variation lets all notes
// through until a limit is moved. The format is "%s" because the value is shown as text, as the
// scale texts C-1 and G9 suggest, and a number must not be printed with it. With C-1 as 0, C4 is
// (4 + 1) * 12 = 60. The last row starts at 1, "Transpose", so notes outside the limits are moved
// and not removed unless the user chooses 0.
constexpr std::array kLimitNoteRange{
    P{.key = "rangelow",
      .label = "Lowest Note",
      .format = "%s",
      .help = "Lowest note in the range.",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 127,
      .text_min = "C-1",
      .text_max = "G9",
      .value = 0,
      .int_value = 48},
    P{.key = "rangehi",
      .label = "Highest Note",
      .format = "%s",
      .help = "Highest note in the range.",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 127,
      .text_min = "C-1",
      .text_max = "G9",
      .value = 127,
      .int_value = 48},
    P{.key = "rangemode",
      .label = "Out-of-range Notes|Remove|Transpose",
      .format = "%.0f",
      .help = "Specify what to do with notes out of range.",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kMenu,
      .max = 1,
      .value = 1,
      .int_value = 48},
};

// ---- Expression, Audio Gain

constexpr std::array kExpression{
    P{.key = "expression",
      .label = "Expression",
      .format = "%.0f %%",
      .help =
          "Note on expression from 0 (silence) to 200%.\n200% means the velocity values are multiplied by 2.",
      .flags = 0x1000003,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 200,
      .text_min = "0",
      .text_max = "200%",
      .value = 100,
      .int_value = 48},
    P{.key = "strong",
      .label = "Strong Accent",
      .format = "%.0f %%",
      .help =
          "Expression used for strong accent notes.\nThe rhythm generators create strong/middle/weak\naccent "
          "notes.",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 100,
      .text_min = "0",
      .text_max = "100%",
      .value = 100,
      .int_value = 48},
    P{.key = "middle",
      .label = "Medium Accent",
      .format = "%.0f %%",
      .help =
          "Expression used for medium accent notes.\nThe rhythm generators create strong/medium/weak\naccent "
          "notes.",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 100,
      .text_min = "0",
      .text_max = "100%",
      .value = 80,
      .int_value = 48},
    P{.key = "weak",
      .label = "Weak Accent",
      .format = "%.0f %%",
      .help =
          "Expression used for weak accent notes.\nThe rhythm generators create strong/middle/weak\naccent "
          "notes.",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 100,
      .text_min = "0",
      .text_max = "100%",
      .value = 60,
      .int_value = 48},
    P{.key = "offbeat",
      .label = "Backbeat Emphasis",
      .format = "%.0f",
      .help = "Emphasis for 2nd and 4th beats when\n4 beats/measure is used ('1','2','3','4')",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 50,
      .text_min = "MIN",
      .text_max = "MAX",
      .value = 0,
      .int_value = 48},
};

// The gain is a factor and not a percentage: 1 leaves the samples as they are, 2 is the middle of
// the slider and 4 its end. Two decimals are shown because useful values lie between whole
// numbers. The flags are 0x1 without the 0x1000000 bit of kRegen: the gain is applied to audio
// samples, so the notes of the track need not be generated again when it changes.
constexpr std::array kAudioGain{
    P{.key = "gain",
      .label = "Gain",
      .format = "%.2f",
      .help = "Audio samples will be multiplied with the gain value.",
      .flags = 0x1,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 4,
      .text_min = "0",
      .text_mid = "2x",
      .text_max = "4x",
      .value = 1,
      .int_value = 48},
};

// ---- Rests, Adjust Note Lengths

constexpr std::array kRests{
    P{.key = "start",
      .label = "Start",
      .format = "+%8s",
      .help = "Start of the rest.\nFor phrases it is an offset from the phrase position.\nWhen applied to a "
              "track, this is an offset from each bar.",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 128,
      .text_min = "+0",
      .text_mid = "",
      .text_max = "+16",
      .value = 0,
      .int_value = 48},
    P{.key = "length",
      .label = "Length",
      .format = "%8s",
      .help = "Length of the rest in beats.",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 128,
      .text_min = "0",
      .text_mid = "",
      .text_max = "16",
      .value = 8,
      .int_value = 48},
    P{.key = "restart",
      .label = "Allow Notes To Restart After Rest",
      .format = "%.0f",
      .help = "When a note to be removed ends after the rest,\nit can be removed or restarted.",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kCheckBox,
      .min = 0,
      .max = 1,
      .value = 0},
};

// Shared by the menus of kAdjustNoteLengths and kAdjustNoteLengthsV2, so the wording has to fit
// both lists of entries.
constexpr const char* kNoteLengthsHelp =
    "Specify the note lengths in phrase or tracks.\nNotes can last until the next event,\nor can have equal "
    "lengths.";

// One menu covers two families: the entries that begin with "Sustain Notes" let a note last until
// the next event, some of them up to a maximum, and those that begin with "Equal Lengths" give all
// notes one length. The starting value 0 is "Sustain Notes" without a maximum. The format is empty
// because the entry text says everything there is to show.
constexpr std::array kAdjustNoteLengths{
    P{.key = "notelengths",
      .label =
          "Note Lengths|Sustain Notes|Sustain Notes - Maximum 4 Quarter Notes|Sustain Notes - Maximum 3/4|"
          "Sustain Notes - Maximum 2/4|Sustain Notes - Maximum 1/4|Equal Lengths - Shortest Division|"
          "Equal Lengths - 2/4|Equal Lengths - 3/8|Equal Lengths - 1/4|Equal Lengths - 1/8|"
          "Equal Lengths - 1/16|Equal Lengths - 1/32|Equal Lengths - 1/64",
      .format = "",
      .help = kNoteLengthsHelp,
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kMenu,
      .max = 15,
      .value = 0},
};

// Kept beside kAdjustNoteLengths as a variation of its own, since the values of the two menus mean
// different things: 0 is "Sustain Notes" there and "Set Equal Lengths:" here. Stored chains name
// the variation they use, so both names must stay findable. The slider runs from 0 to 1 for all
// three menu entries and its meaning changes with the entry, which is why the scale only shows "-"
// and "+" and the format is empty. It starts at 0.5, the middle.
constexpr std::array kAdjustNoteLengthsV2{
    P{.key = "notelengths",
      .label = "Note Lengths|Set Equal Lengths:|Change By Percentage:|Change By Offset:",
      .format = "",
      .help = kNoteLengthsHelp,
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kMenu,
      .min = 0,
      .max = 2,
      .value = 0},
    P{.key = "parameter",
      .label = "Length",
      .format = "",
      .help = "Length or percentage depending on the note length option.",
      .flags = kRegen,
      .envelope_flags = 3,
      .kind = kSlider,
      .min = 0,
      .max = 1,
      .text_min = "-",
      .text_mid = "",
      .text_max = "+",
      .value = 0.5f,
      .int_value = 48},
};

// ---- Add Chord Notes, Add Interval

constexpr std::array kAddChordNotes{
    P{.key = "numchnotes",
      .label =
          "Interval|1 Chord Note Interval Above|2 Chord Notes Interval Above|3 Chord Notes Interval Above|"
          "1 Chord Note Interval Below|2 Chord Notes Interval Below|3 Chord Notes Interval Below",
      .help = "Specify number of chord note interval to add.",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kMenu,
      .max = 5,
      .value = 3},
    P{.key = "poly",
      .label = "Polyphony",
      .format = "%.0f",
      .help = "Specify polyphony.",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kSlider,
      .min = 2,
      .max = 12,
      .text_min = "2",
      .text_max = "12",
      .value = 2},
    P{.key = "muteorig",
      .label = "Mute Original Notes",
      .format = "%.0f",
      .help = "The original notes will be removed, and only added chord notes will sound.",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kCheckBox,
      .max = 1,
      .value = 0},
};

// The fourteen entries are two runs of seven in the same order, first above and then below, so an
// interval below has the index of its counterpart above plus 7: "Third Above" is 1 and "Third
// Below" is 8. The starting value is 1. The smallest polyphony is 2, which leaves room for a note
// and the one added to it. The rows "poly" and "muteorig" have the same keys and positions as in
// kAddChordNotes; only the help text of the second differs.
constexpr std::array kAddInterval{
    P{.key = "interval",
      .label =
          "Interval|Second Above|Third Above|Fourth Above|Fifth Above|Sixth Above|Seventh Above|Octave Above|"
          "Second Below|Third Below|Fourth Below|Fifth Below|Sixth Below|Seventh Below|Octave Below",
      .help = "Specify interval.",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kMenu,
      .max = 13,
      .value = 1},
    P{.key = "poly",
      .label = "Polyphony",
      .format = "%.0f",
      .help = "Specify polyphony.",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kSlider,
      .min = 2,
      .max = 12,
      .text_min = "2",
      .text_max = "12",
      .value = 2},
    P{.key = "muteorig",
      .label = "Mute Original Notes",
      .format = "%.0f",
      .help = "The original notes will be removed, and only the newly added notes will sound.",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kCheckBox,
      .max = 1,
      .value = 0},
};

// ---- Extract Rhythm, Apply Rhythm, Rhythm Mapper, Follow Track Rhythm

constexpr std::array kExtractRhythm{
    P{.key = "setnote",
      .label = "Set All Notes To|Bass Note|Lowest Chord Note|Second Chord Note|Third Chord Note|Highest "
               "Chord Note|"
               "Absolute Note:",
      .format = "",
      .help = "Set all notes of a phrase to this value.",
      .flags = 0x1000081,
      .envelope_flags = 57,
      .kind = kMenu,
      .min = 0,
      .max = 5,
      .value = 1},
    P{.key = "notenum",
      .label = "MIDI Note",
      .format = "%.0f",
      .help = "Set to absolute note from C-1 (=0) to G9 (=127).",
      .flags = kRegen,
      .envelope_flags = 3,
      .kind = kSlider,
      .min = 0,
      .max = 127,
      .text_min = "C-1",
      .text_mid = "",
      .text_max = "G9",
      .value = 60,
      .int_value = 48},
};

// Shared by kApplyRhythm and kRhythmMapper, where it is the first row. The range is 0 to 0 because
// the pattern is not a number, and text_min holds the name "EighthNotes" in place of a scale text.
// Both variations name FinishRhythmDrop in kVariations; another variation that uses this field
// needs it there too.
constexpr P kRhythmDropField{.key = "rhythm",
                             .label = "Rhythm pattern:",
                             .help = "Drop a rhythm pattern here.",
                             .flags = kRegen,
                             .envelope_flags = 57,
                             .kind = kRhythmDrop,
                             .min = 0,
                             .max = 0,
                             .text_min = "EighthNotes",
                             .value = 0};

// The drop field is row 0 and the check boxes are rows 1 to 4. As set here, a new variation joins
// neighbouring notes first, removes the notes that do not match the rhythm, leaves lengths
// unsustained and takes the accents from the rhythm. Each option is a row of its own with its own
// help text, while the two mapper variations pack similar options into the single row
// kMappingOptions; the positions of the options are thus not interchangeable between them.
constexpr std::array kApplyRhythm{
    kRhythmDropField,
    P{.key = "joinnotes",
      .label = "Join notes before applying rhythm",
      .format = "%.0f",
      .help = "Before slicing notes you may join neighboring notes.",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kCheckBox,
      .max = 1,
      .value = 1},
    P{.key = "removebadnotes",
      .label = "Remove unmatched notes",
      .format = "%.0f",
      .help = "Notes are sliced with the new rhythm when you disable this setting.\nOtherwise unmatched "
              "notes are "
              "removed from the phrase.",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kCheckBox,
      .max = 1,
      .value = 1},
    P{.key = "sustainnotes",
      .label = "Sustain Notes",
      .format = "%.0f",
      .help = "Sustain notes until the next note for a legato effect.",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kCheckBox,
      .max = 1,
      .value = 0},
    P{.key = "preserverh",
      .label = "Preserve original accents",
      .format = "%.0f",
      .help = "Preserve original accents/velocities.\nBy default they are replaced from the rhythm.",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kCheckBox,
      .max = 1,
      .value = 0},
};

// Help for the mapping choice only; kRhythmMapperHelp and kFollowTrackRhythmHelp describe the
// variations as a whole and repeat the same explanation with small differences in capitals. A
// change to the wording has to be made in all three. The marks in square brackets belong to the
// layout of the help text, so they must be kept when a sentence is edited.
constexpr const char* kMappingHelp =
    "Specify how to apply the rhythm to the original phrase\n\n[b]Direct 1:1 mapping[/b]:\n    [d1]Each "
    "phrase "
    "event is mapped to the corresponding rhythm event.\n[t1]It is a good idea to use the same density for "
    "the "
    "rhythm as for the phrase.\n[t1]E.g. if the rhythm has more events, only the first few will be "
    "used\n[t1]and "
    "the phrase will be shorter.\n\n[b]Preserve phrase shape[/b]:\n [t1]The phrase length and shape is "
    "preserved, "
    "notes are split if needed.\n[t1]This works like the 'Apply Rhythm' variation.";

// Shared by kRhythmMapper and kFollowTrackRhythm, so a change here reaches both. The starting
// value 1 is "Preserve phrase shape", the mode that the help text compares with "Apply Rhythm"; a
// value of 0 is the direct mapping, which can shorten the phrase. As the choice decides which
// entries of kMappingOptions apply, the two rows belong together.
constexpr P kMappingChoice{.key = "mapping",
                           .label = "Rhythm mapping|Direct 1:1 mapping|Preserve phrase shape",
                           .format = "",
                           .help = kMappingHelp,
                           .flags = kRegen,
                           .envelope_flags = 57,
                           .kind = kChoices,
                           .max = 1,
                           .value = 1};

// The value is a bit set: 3 is 1 + 2, so the first two entries start switched on. Each entry names
// in parentheses the mapping it applies to. The first is for the direct mapping and the second for
// the one that preserves the shape, so with the starting value either mapping has one option in
// force. Turning the third entry on as well adds 4 and gives 7.
constexpr P kMappingOptions{
    .key = "opt",
    .label =
        "Mapping options|Use rhythm note length (Direct 1:1 mapping)|Join notes before applying rhythm "
        "(Preserve phrase shape)|Remove unmatched notes (Preserve phrase shape)|Preserve original accents "
        "(Preserve phrase shape)",
    .format = "",
    .help = "Specify options for the rhythm mapping.",
    .flags = kRegen,
    .envelope_flags = 57,
    .kind = kToggles,
    .max = 31,
    .value = 3};

// The order fixes the positions 0, 1 and 2 for the rhythm, the mapping and the options.
// kFollowTrackRhythm keeps the same order with another kind of rhythm source in front, so the
// mapping is row 1 and the options are row 2 in both.
constexpr std::array kRhythmMapper{kRhythmDropField, kMappingChoice, kMappingOptions};

// Row 0 has the key "rhythm", like the drop field of kRhythmMapper, but it holds a number that
// selects a track, from 0 to 255, and not a dropped pattern. Code that looks the parameter up by
// key must check its kind before it uses the content. As nothing has to be attached to the
// controller, the entry in kVariations names no finishing function.
constexpr std::array kFollowTrackRhythm{
    P{.key = "rhythm",
      .label = "Rhythm track:",
      .format = "",
      .help = "Specify track to copy rhythm from",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kTrackMenu,
      .max = 255,
      .value = 0},
    kMappingChoice,
    kMappingOptions,
};

// ---- Apply Melody, Apply Shape

constexpr P kMelodyDropField{.key = "rhythm",
                             .label = "Melody Phrase:",
                             .format = "",
                             .help = "Drop a melody phrase here.",
                             .flags = kRegen,
                             .envelope_flags = 57,
                             .kind = kMelodyDrop,
                             .min = 0,
                             .max = 0,
                             .text_min = "Empty",
                             .value = 0};

// The melody field is row 0 and its key is "rhythm", although it takes a melody; stored and shown
// names are separate, and only the label tells the user what to drop. Of the check boxes in rows 1
// to 3 only the first starts on, so all notes at a position move with the one closest to the
// melody. The transposition counts scale steps and not semitones, with 0 as its neutral value. The
// two expression sliders are percentages with 100 as the neutral value: at 200, a velocity of 60
// becomes 120.
constexpr std::array kApplyMelody{
    kMelodyDropField,
    P{.key = "allnotes",
      .label = "Affect All Notes Vertically At The Same Position",
      .format = "%.0f",
      .help =
          "Not just the closest note is adjusted to the melody\nbut all other notes that begin at the same "
          "position.",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kCheckBox,
      .min = 0,
      .max = 1,
      .value = 1},
    P{.key = "usemelacc",
      .label = "Use Accent From Melody",
      .format = "%.0f",
      .help = "The resulting phrase will use the 'note on' velocity values from the melody.",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kCheckBox,
      .min = 0,
      .max = 1,
      .value = 0},
    P{.key = "removehigher",
      .label = "Remove Notes Higher Than Melody",
      .format = "%.0f",
      .help = "The melody note will be on top.",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kCheckBox,
      .min = 0,
      .max = 1,
      .value = 0},
    P{.key = "mtranspose",
      .label = "Melody Transposition",
      .format = "%.0f",
      .help = "Specify scale steps to transpose the melody by.",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kSlider,
      .min = -36,
      .max = 36,
      .text_min = "-36",
      .text_mid = "",
      .text_max = "36",
      .value = 0},
    P{.key = "mexpr",
      .label = "Melody Expression",
      .format = "%.0f",
      .help = "Change the velocity of melody notes.",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kSlider,
      .min = 0,
      .max = 200,
      .text_min = "0",
      .text_mid = "",
      .text_max = "200%",
      .value = 100},
    P{.key = "bgexpr",
      .label = "Background Expression",
      .format = "%.0f",
      .help = "Change the velocity of the background phrase.",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kSlider,
      .min = 0,
      .max = 200,
      .text_min = "0",
      .text_mid = "",
      .text_max = "200%",
      .value = 100},
};

// The dropped phrase is the only setting. The variation uses the same field and the same finishing
// function as "Apply Melody", so both start with the same simple melody, each controller holding
// its own.
constexpr std::array kApplyShape{kMelodyDropField};

// ---- Slice Phrase

constexpr std::array kSlicePhrase{
    P{.key = "count",
      .label = "Slice Count",
      .format = "%.0f",
      .help =
          "The number of slices.\nNote that the maximum number of slices is limited\nby 'Slice Boundary' and "
          "'Slice Notes' options",
      .flags = 0x1000041,
      .envelope_flags = 3,
      .kind = kSlider,
      .min = 1,
      .max = 100,
      .text_min = "1",
      .text_mid = "",
      .text_max = "100",
      .value = 8,
      .int_value = 48},
    P{.key = "boundary",
      .label = "Slice Boundary|Notes|1/16|1/8|3/16|1/4|2/4|3/4|4/4|6/4|8/4",
      .format = "%.0f",
      .help = "Slice boundary: where the phrase can be sliced.",
      .flags = 0x1000041,
      .envelope_flags = 1,
      .kind = kMenu,
      .max = 9,
      .value = 4},
    P{.key = "nonoteslicing",
      .label = "Slice Notes|Never|Shorten|Split",
      .format = "%.0f",
      .help =
          "Note slice option\n\n[b]Never[/b]:     [d1]notes are reordered but not touched\n[b]Shorten[/b]: "
          "[t1]long notes are shortened to fit in the slice\n[b]Split[/b]: [t1]notes are split into two "
          "notes "
          "at slice positions",
      .flags = 0x1000041,
      .envelope_flags = 1,
      .kind = kChoices,
      .max = 2,
      .value = 0},
    P{.key = "perm",
      .label = "Permutation Steps",
      .format = "%.0f",
      .help = "The number of steps in rearranging the slices.\nIt makes no sense to make this a much bigger "
              "value "
              "than the number of slices.",
      .flags = 0x1000041,
      .envelope_flags = 3,
      .kind = kSlider,
      .min = 1,
      .max = 100,
      .text_min = "1",
      .text_mid = "",
      .text_max = "100",
      .value = 4,
      .int_value = 48},
    P{.key = "4mula",
      .label = "Formula",
      .format = "",
      .help = "Formula for the reordered slices.\nClick the buttons to edit them.",
      .flags = 0x1000000,
      .envelope_flags = 1,
      .kind = kSliceFormula,
      .max = 0},
    P{.key = "repeat",
      .label = "Repeat",
      .format = "%.0f %%",
      .help = "The percentage of repeated slices.\nNote: when the slices are not equal lengths,\nthe phrase "
              "length "
              "may change.",
      .flags = 0x1000041,
      .envelope_flags = 3,
      .kind = kSlider,
      .min = 0,
      .max = 100,
      .text_min = "0%",
      .text_mid = "",
      .text_max = "100%",
      .value = 0,
      .int_value = 48},
    P{.key = "rest",
      .label = "Silence",
      .format = "%.0f %%",
      .help = "The percentage of muted slices",
      .flags = 0x1000041,
      .envelope_flags = 3,
      .kind = kSlider,
      .min = 0,
      .max = 100,
      .text_min = "0%",
      .text_mid = "",
      .text_max = "100%",
      .value = 0,
      .int_value = 48},
};

// ---- velocity processors

constexpr std::array kVelocityGenerator{
    P{.key = "function",
      .label = "Function|Sine|Triangle|Sawtooth|Square|Linear",
      .format = "%.0f",
      .help = "Specify function. Not all parameter names are valid for all functions,\ne.g. for Linear "
              "'Frequency' is ignored.",
      .flags = 0x19000001,
      .envelope_flags = 1,
      .kind = kMenu,
      .min = 0,
      .max = 4,
      .value = 0,
      .int_value = 48},
    P{.key = "graf",
      .label = "Function",
      .format = "%.3f",
      .help = "Displays current function",
      .flags = 0x2,
      .envelope_flags = 66,
      .kind = kFunctionDisplay,
      .min = 0,
      .max = 1,
      .text_min = "",
      .text_mid = "",
      .text_max = "",
      .value = 0,
      .int_value = 48},
    P{.key = "p1",
      .label = "Frequency",
      .format = "%.3f",
      .help = "First parameter of function selected above,\ntypically frequency from 0 to 1/beat.",
      .flags = 0x9000001,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 1,
      .text_min = "0.0",
      .text_mid = "",
      .text_max = "1.0",
      .value = 0.1f,
      .int_value = 48},
    P{.key = "p2",
      .label = "Amplitude",
      .format = "%.3f",
      .help = "Second parameter of function selected above,\ntypically amplitude.",
      .flags = 0x9000001,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = -1,
      .max = 1,
      .text_min = "-1.0",
      .text_mid = "",
      .text_max = "1.0",
      .value = 1,
      .int_value = 48},
    P{.key = "p3",
      .label = "Phase",
      .format = "%.3f",
      .help = "Third parameter of function selected above,\ntypically phrase. This cannot be automated.",
      .flags = 0x9000001,
      .envelope_flags = 1,
      .kind = kSlider,
      .min = 0,
      .max = 1,
      .text_min = "0.0",
      .text_mid = "",
      .text_max = "1.0",
      .value = 0,
      .int_value = 48},
    P{.key = "p4",
      .label = "Offset",
      .format = "%.3f",
      .help = "Fourth parameter of function selected above,\ntypically vertical offset.",
      .flags = 0x9000001,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = -1,
      .max = 1,
      .text_min = "-1.0",
      .text_mid = "",
      .text_max = "1.0",
      .value = 0,
      .int_value = 48},
    P{.key = "linearity",
      .label = "Linearity",
      .format = "%.3f",
      .help = "Set linearity.",
      .flags = 0x9000001,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = -1,
      .max = 1,
      .text_min = "-1.0",
      .text_mid = "",
      .text_max = "1.0",
      .value = 0,
      .int_value = 48},
    P{.key = "rnd",
      .label = "Randomness",
      .format = "%.3f",
      .help = "Random value to be added or subtracted.",
      .flags = 0xd000001,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 1,
      .text_min = "0.0",
      .text_mid = "",
      .text_max = "1.0",
      .value = 0,
      .int_value = 48},
};

// One slider for the velocity that replaces the one each note had, so there is no neutral setting:
// at the starting value 100 the differences between the notes are already gone. The flags
// 0x9000001 are kRegen with 0x8000000 added, as in the rows of kVelocityRange and kAccents.
constexpr std::array kVelocity{
    P{.key = "velo",
      .label = "Velocity",
      .format = "%.0f",
      .help = "Velocity value from 0 to 127.",
      .flags = 0x9000001,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 127,
      .text_min = "0",
      .text_mid = "",
      .text_max = "127",
      .value = 100,
      .int_value = 48},
};

// Builds the lower limit of one kind of beat for kVelocityRange. It is constexpr so that the table
// can be a compile-time constant, which also means that the texts passed in have to be string
// literals or other constants that live as long as the program. Only the key, the texts and the
// starting value vary; range, format and flags are the same for all limits and are changed here
// once.
constexpr P VelocityMinimum(const char* key, const char* label, const char* help, float value)
{
    return P{.key = key,
             .label = label,
             .format = "%.0f",
             .help = help,
             .flags = 0x9000001,
             .envelope_flags = 31,
             .kind = kSlider,
             .min = 0,
             .max = 127,
             .text_min = "0",
             .text_mid = "",
             .text_max = "127",
             .value = value,
             .int_value = 48};
}

// Builds the companion row of a minimum: how far above it the random value may go. The scale texts
// read "+0" and "+127" because the value is an addition and not a velocity; otherwise the row
// equals that of VelocityMinimum. With a minimum of 60 and a range of 40, the velocities lie
// between 60 and 100.
constexpr P VelocityRandom(const char* key, const char* label, const char* help, float value)
{
    return P{.key = key,
             .label = label,
             .format = "%.0f",
             .help = help,
             .flags = 0x9000001,
             .envelope_flags = 31,
             .kind = kSlider,
             .min = 0,
             .max = 127,
             .text_min = "+0",
             .text_mid = "",
             .text_max = "+127",
             .value = value,
             .int_value = 48};
}

// Five pairs, each a minimum followed by its random range, so pair n is at the positions 2n and 2n
// + 1: the downbeat at 0 and 1, the 16th notes at 8 and 9. A row added or moved inside a pair
// would shift all later ones. The starting values give 100 to 127 for the downbeat, 80 to 110 on
// the beat, 60 to 90 off the beat, and 50 to 80 for both 8th and 16th notes, so a bar gets its
// accents without any setting.
constexpr std::array kVelocityRange{
    VelocityMinimum("downvelo", "Downbeat Minimum Vel.",
                    "Minimum velocity value from 0 to 127.\nDownbeat=1st beat of the bar", 100),
    VelocityRandom(
        "downrnd", "Downbeat Random Range",
        "Random range added to minimum velocity.\nDownbeat=1st beat of the bar\nE.g. if you need a "
        "random value between 60 and 100,\nset 60 as the 'minimum' and 40 as the 'random range'",
        27),
    VelocityMinimum(
        "onvelo", "On-beat Minimum Vel.",
        "Minimum velocity value from 0 to 127.\nOn-beat: 3rd beat of the bar (when there are 4 beats "
        "per bar)",
        80),
    VelocityRandom(
        "onrnd", "On-beat Random Range",
        "Random range added to minimum velocity.\nOn-beat: 3rd beat of the bar (when there are 4 beats "
        "per bar)\nE.g. if you need a random value between 60 and 100,\nset 60 as the 'minimum' and 40 "
        "as the 'random range'",
        30),
    VelocityMinimum("offvelo", "Off-beat Minimum Vel.",
                    "Minimum velocity value from 0 to 127.\nOff-beat: the 2nd and 4th beat of the bar", 60),
    VelocityRandom(
        "offrnd", "Off-beat Random Range",
        "Random range added to minimum velocity.\nOff-beat: the 2nd and 4th beat of the bar\nE.g. if "
        "you need a random value between 60 and 100,\nset 60 as the 'minimum' and 40 as the 'random "
        "range'",
        30),
    VelocityMinimum("eighthvelo", "8th Note Minimum Vel.",
                    "Minimum velocity value from 0 to 127 for 8th notes.", 50),
    VelocityRandom("eighthrnd", "8th Note Random Range",
                   "Random range added to minimum velocity.\nE.g. if you need a random value between 60 and "
                   "100,\nset 60 as the 'minimum' and 40 as the 'random range'",
                   30),
    VelocityMinimum("sixteenthvelo", "16th Note Minimum Vel.",
                    "Minimum velocity value from 0 to 127 for 16th notes.\n", 50),
    VelocityRandom("sixteenthrnd", "16th Note Random Range",
                   "Random range added to minimum velocity.\nE.g. if you need a random value between 60 and "
                   "100,\nset 60 as the 'minimum' and 40 as the 'random range'",
                   30),
};

// The first two rows each weigh one note value against the next smaller one, so a single slider
// changes two kinds of notes in opposite directions, and their ends are labelled with note names
// instead of numbers. The third covers the 16th notes and everything smaller; it has nothing finer
// to be weighed against and is a plain slider from -100% to 100%. All three start at 0, the
// balanced position. The second slider and the third both touch the 16th notes, so their effects
// have to be considered together.
constexpr std::array kAccents{
    P{.key = "accent1p4",
      .label = "4th vs 8th Accent",
      .format = "%.0f %%",
      .help = "Change of accent for 4th notes.\nIncreasing the accent will decrease the 8th note accents.",
      .flags = 0x9000001,
      .envelope_flags = 31,
      .kind = kHighlightSlider,
      .min = -100,
      .max = 100,
      .text_min = "4th",
      .text_mid = "",
      .text_max = "8th",
      .value = 0,
      .int_value = 48},
    P{.key = "accent1p8",
      .label = "8th vs 16th Accent",
      .format = "%.0f %%",
      .help =
          "Change of accent for 8th notes.\nIncreasing the accent will decrease the 16th (and smaller 32th, "
          "64th, etc) note accents.",
      .flags = 0x9000001,
      .envelope_flags = 31,
      .kind = kHighlightSlider,
      .min = -100,
      .max = 100,
      .text_min = "8th",
      .text_mid = "",
      .text_max = "16th",
      .value = 0,
      .int_value = 48},
    P{.key = "accent1p16",
      .label = "16th Notes Accent",
      .format = "%.0f %%",
      .help = "Change of accent for 16th (and smaller 32th, 64th, etc) notes",
      .flags = 0x9000001,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = -100,
      .max = 100,
      .text_min = "-100%",
      .text_mid = "",
      .text_max = "100%",
      .value = 0,
      .int_value = 48},
};

// ---- MIDI Echo

constexpr std::array kMidiEcho{
    P{.key = "delay",
      .label = "Delay|2/4|3/8|1/4|3/16|2/3 Quarter Note|1/8|1/3 Quarter Note|1/16|1/5 Quarter Note|"
               "1/6 Quarter Note|1/32|1/64|Use Slider:",
      .format = "%.0f",
      .help =
          "Specify note delay. Delay can be expressed in beats or\narbitrary values can be set by using the "
          "slider.",
      .flags = kRegen,
      .envelope_flags = 1,
      .kind = kMenu,
      .min = 0,
      .max = 13,
      .value = 5,
      .int_value = 48},
    P{.key = "sdelay",
      .label = "Delay",
      .format = "%.3f",
      .help = "Delay from 0 to 2 beats",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 2,
      .text_min = "None",
      .text_mid = "1",
      .text_max = "2 Beats",
      .value = 0.5f,
      .int_value = 48},
    P{.key = "numreps",
      .label = "Repetitions",
      .format = "%.0f",
      .help = "Note repetition count.",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 16,
      .text_min = "0",
      .text_mid = "",
      .text_max = "16",
      .value = 4,
      .int_value = 48},
    P{.key = "decay",
      .label = "Decay",
      .format = "%.0f %%",
      .help = "Change of note on velocity between each echo in percent.",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 200,
      .text_min = "0",
      .text_mid = "",
      .text_max = "200%",
      .value = 90,
      .int_value = 48},
    P{.key = "swing",
      .label = "Swing",
      .format = "%.0f",
      .help = "Delays every 2nd echo with the amount specified.",
      .flags = kRegen,
      .envelope_flags = 31,
      .kind = kSlider,
      .min = 0,
      .max = 100,
      .text_min = "0",
      .text_mid = "+1/4",
      .text_max = "+1/2",
      .value = 0,
      .int_value = 48},
};

// ---- chord-note filters

constexpr std::array kShowHide{
    P{.key = "showhide",
      .label = "Action|Show|Hide",
      .format = "",
      .help =
          "Hide or show 'non-existent' chord notes in phrases.\nThis affects notes that the chord does not "
          "include, \ne.g. when a note uses the 4th chord note (7th)\nbut the master track chord consists of "
          "only 3 notes.\nThese notes are either ignored or lower chord notes are tranposed up.",
      .flags = kRegen,
      .envelope_flags = 57,
      .kind = kMenu,
      .max = 1,
      .value = 0},
};

// The same text serves all the selectors built by PassThrough. Notes that no selector allows are
// removed, so the selectors add to each other: a further one can only let more notes through.
constexpr const char* kPassThroughHelp =
    "Specify allowed notes to pass through. All other notes will be removed from the phrase. ";

// Builds one note selector of kExtractNotes. The label is the same for each of them, so the user
// sees a list of equal fields, and the key is what tells them apart for code that looks a
// parameter up. The envelope flags are 56, where many other rows of this table have 57; the
// difference is the lowest bit.
constexpr P PassThrough(const char* key, float value)
{
    return P{.key = key,
             .label = "Pass Through",
             .format = "",
             .help = kPassThroughHelp,
             .flags = kRegen,
             .envelope_flags = 56,
             .kind = kNoteSelector,
             .max = 255,
             .value = value};
}

// The keys count from 1 and the positions from 0: "pass1" is row 0 and "pass4" is row 3. Code that
// goes through the selectors by index has to allow for that. The first two start with a note
// selection of their own, and the other two share one starting value.
constexpr std::array kExtractNotes{PassThrough("pass1", 150), PassThrough("pass2", 152),
                                   PassThrough("pass3", -1), PassThrough("pass4", -1)};

// ---- connecting notes

constexpr const char* kConnectingPositionHelp = "Specify where the connecting note is to be inserted notes.";
// Shared by the two variations that insert connecting notes, but at different positions: it is row
// 2 in kInsertConnectingNotes and row 1 in kInsertConnectionToNextPhrase. A callback must use the
// index of its own table. The starting value 1 is 1/8, which is 128 of the 1024 units of a whole
// note.
constexpr P kConnectingLength{.key = "length",
                              .label = "Note Length|1/4|1/8|1/16|1/32|1/64",
                              .format = "%.0f",
                              .help = "The length of connecting note.",
                              .flags = kRegen,
                              .envelope_flags = 1,
                              .kind = kMenu,
                              .max = 5,
                              .value = 1};

// The count starts at 0, so a newly added variation inserts nothing until the user raises it. The
// eight positions are two groups of four in the same order, single and double, so the double form
// has the index of the single one plus 4: "From Top" is 2 and "Double From Top" is 6. A new
// position added in the middle would break that relation as well as the stored values.
constexpr std::array kInsertConnectingNotes{
    P{.key = "numnotes",
      .label = "Note count",
      .format = "%.0f",
      .help = "Number of notes to be inserted.",
      .flags = kRegen,
      .envelope_flags = 3,
      .kind = kSlider,
      .min = 0,
      .max = 32,
      .text_min = "0",
      .text_mid = "",
      .text_max = "32",
      .value = 0,
      .int_value = 48},
    P{.key = "mode",
      .label =
          "Position|Approach|Opposite|From Top|From Bottom|Double Approach|Double Opposite|Double From Top|"
          "Double From Bottom",
      .format = "%.0f",
      .help = kConnectingPositionHelp,
      .flags = kRegen,
      .envelope_flags = 0,
      .kind = kMenu,
      .max = 7,
      .value = 0},
    kConnectingLength,
};

// There is no row for a count, because the menu entry itself says whether one or two notes are
// inserted: 0 to 2 are the single-note forms and 3 to 5 the double ones. The starting value 0 is
// "Single Note Approach", so unlike "Insert Connecting Notes" this variation has a note to insert
// from the start. Its menu key is "connectingnotes" where the other table uses "mode", so the two
// menus are not found by the same key.
constexpr std::array kInsertConnectionToNextPhrase{
    P{.key = "connectingnotes",
      .label = "Position|Single Note Approach|Single Note Opposite|Single Note Random|Double Note Approach|"
               "Double Note Opposite|Double Note Mixed+Random",
      .format = "%.0f",
      .help = kConnectingPositionHelp,
      .flags = kRegen,
      .envelope_flags = 0,
      .kind = kMenu,
      .max = 5,
      .value = 0},
    kConnectingLength,
};

// ---- what the table cannot hold

void FinishAudioGain(PhraseController& controller)
{
    // The colour belongs to the controller as a whole and none of the rows above describes it, so
    // it is set once the controller has been built.
    controller.colour = 0xFFFFFFFF;
}

void FinishSlicePhrase(PhraseController& controller)
{
    // The formula starts as one entry: slice 0.
    const int32_t formula = controller.FindParameter("4mula");
    // The check comes before the cast because a negative index turned into size_t becomes a huge
    // number and would reach far outside the vector. The point sits at position 0 and holds 0.0f:
    // the curve stores slice numbers as floats, and slices are counted from 0. Without this point
    // the formula would have no entry to begin with.
    if (formula >= 0) controller.parameters[static_cast<size_t>(formula)].curve.AddPoint(0, 0.0f);
}

void FinishVelocityGenerator(PhraseController& controller)
{
    // The display is looked up by key, so this part keeps working when rows are moved. The request
    // for the first drawing further down is different: it takes the parameter at position 0, which
    // has to be the "function" menu. Moving that menu away from the front of kVelocityGenerator
    // would set the changed flag on another parameter.
    const int32_t display = controller.FindParameter("graf");
    // Without the display row nothing is prepared, and the changed flag of the function menu is
    // not set either, as there is nothing to draw.
    if (display < 0) return;
    PhraseParameter& parameter = controller.parameters[static_cast<size_t>(display)];
    // A second pair of limits beside min and max, which the row gives as 0 and 1. The rows of this
    // table do not set it, so it is filled in on the finished controller; the lower limit has to
    // stay below the upper one.
    parameter.range2_lo = 4.0f;
    parameter.range2_hi = 16.0f;
    // The display is drawn on the first run.
    if (PhraseParameter* function = controller.ParameterAt(0)) function->flags |= PhraseParameter::kChanged;
}

// The melody a melody drop field starts with: chord notes 1-3-5-3 as strong quarter notes over one bar.
void FinishMelodyDrop(PhraseController& controller)
{
    // Built anew on each call, so "Apply Melody" and "Apply Shape" do not end up with one melody
    // in common. The list starts empty and is then given its length in ticks. A whole note has
    // 1024 ticks, which is also one bar of 4/4: BarStartTick computes 4 * 1024 / 4 = 1024.
    PhraseNoteList melody(PhraseNoteList::kEmpty);
    melody.Clear(1024);
    // Chord notes are counted from 0, so 0, 1, 2, 1 are the first, second, third and again second
    // note of the chord. On a triad these are its root, third and fifth, which gives the 1-3-5-3
    // of the name set below.
    constexpr int8_t kChordNotes[] = {0, 1, 2, 1};
    for (int i = 0; i < 4; ++i)
    {
        PhraseNoteEvent& note = melody.AddEvent();
        // The notes start at 0, 256, 512 and 768, and each lasts 256 ticks, so they touch without
        // a gap or an overlap and the last one ends at 1024, exactly the length of the list.
        note.start = i * 256;
        note.length = 256;
        // Marks the note as relative to the chord, which is what gives note_index its meaning as a
        // chord note number. The melody therefore follows the harmony and has no fixed pitches.
        note.flags = PhraseNoteEvent::kChordTone;
        note.note_index = kChordNotes[i];
        // The scale steps, semitones and octaves are shifts on top of the chord note. With all of
        // them at zero the note is the chord note itself.
        note.steps = 0;
        note.semi = 0;
        note.oct = 0;
        note.expr = 1.0f;
        // All four notes have the same accent, so the starting melody adds no rhythm of emphasis
        // of its own when its accents are used.
        note.level = PhraseNoteEvent::kStrongAccent;
        note.colour = 0xFFFFFF;
    }
    PhraseDef def;
    def.SetNotes(&melody);
    def.name = "Simple 1-3-5-3";
    // Has to agree with the 1024 ticks given to the note list and with the four notes of 256
    // ticks; a change to the number of notes or to their length must be made in all three places.
    def.length = 1024;
    // The controller owns the companion. Assigning it destroys a companion the controller may
    // already hold, so calling this function a second time resets the field to the starting
    // melody.
    controller.phrase_def = std::make_unique<PhraseDefCompanion>(def);
}

// Describes both "Adjust Note Lengths" and its v2, which differ in their parameters and callbacks
// but serve the same purpose.
constexpr const char* kAdjustNoteLengthsHelp =
    "You have great control over note lengths using this variation";
// Shown for the variation itself, while kMappingHelp belongs to its mapping row. The adjacent
// literals are joined into one text, so a space needed between two words has to be inside one of
// the quotes.
constexpr const char* kRhythmMapperHelp = "Maps the rhythm pattern to the phrase.\n\n[b]Direct 1:1 "
                                          "Mapping[/b]:\n    [d1]Each phrase event is mapped to "
                                          "the corresponding rhythm event.\n[t1]It is a good idea to use the "
                                          "same density for the rhythm as for the "
                                          "phrase.\n[t1]E.g. if the rhythm has more events, only the first "
                                          "few will be used\n[t1]and the phrase will be "
                                          "shorter.\n\n[b]Preserve Phrase Shape[/b]:\n [t1]The phrase length "
                                          "and shape is preserved, notes are split if "
                                          "needed.\n[t1]This works like the 'Apply Rhythm' variation.";
// The same explanation as kRhythmMapperHelp except for the first sentence, which names a rhythm
// track as the source of the pattern.
constexpr const char* kFollowTrackRhythmHelp =
    "Maps the rhythm pattern from a rhythm track to the phrase.\n\n[b]Direct 1:1 Mapping[/b]:\n    [d1]Each "
    "phrase "
    "event is mapped to the corresponding rhythm event.\n[t1]It is a good idea to use the same density for "
    "the "
    "rhythm as for the phrase.\n[t1]E.g. if the rhythm has more events, only the first few will be "
    "used\n[t1]and "
    "the phrase will be shorter.\n\n[b]Preserve Phrase Shape[/b]:\n [t1]The phrase length and shape is "
    "preserved, "
    "notes are split if needed.\n[t1]This works like the 'Apply Rhythm' variation.";

// Each entry gives name, help text, flags, category, parameters, callback and, where needed, a
// function that completes the controller. The name is the identity of a variation: FindVariation
// compares it byte for byte, and a preset whose name is not found cannot be loaded. Renaming an
// entry therefore needs a line in kAliases. The order here is free, because VariationDB sorts the
// templates by name. An entry without settings passes {} for its parameters. "Audio Gain" has the
// category None, so CollectByCategory does not return it for the categories of the other entries.
const std::array kVariations{
    VariationSpec{
        "Remove Note",
        "Removes note(s) from the phrase. Specify the\nselection criteria and parameter (note or time).",
        0x20001, C::RhythmAndTiming, kRemoveNote, RemoveNoteCallback},
    VariationSpec{"Double Note",
                  "Makes two notes of one. Specify the\nselection kind and parameter (note or time).",
                  0x20001, C::RhythmAndTiming, kDoubleNote, DoubleNoteCallback},
    VariationSpec{"Join Notes", "Join notes in the phrase.\nNotes must have the same pitch.", 0x200041,
                  C::RhythmAndTiming, kJoinNotes, JoinNotesCallback},
    VariationSpec{
        "Swap Chord Notes",
        "Swaps two chord notes. Specify the\nselection kind. 'First' is the lowest note\nof the chord, "
        "'Last' is the highest one.",
        0, C::NoteAndPitch, kSwapChordNotes, SwapChordNotesCallback},
    VariationSpec{"Permute Chord Notes",
                  "Randomly swaps chord notes.\nOnly chord relative notes are affected,\nscale relative or "
                  "absolute notes are untouched.",
                  0x20000, C::NoteAndPitch, kPermuteChordNotes, PermuteChordNotesCallback},
    VariationSpec{"Double Phrase",
                  "Double the phrase keeping the same length.",
                  0,
                  C::PhraseOperations,
                  {},
                  DoublePhraseCallback},
    VariationSpec{"Triple Phrase",
                  "Triple the phrase keeping the same length.",
                  0,
                  C::PhraseOperations,
                  {},
                  TriplePhraseCallback},
    VariationSpec{"Mirror Horizontally", "Retrograde inversion.\nThe phrase is mirrored horizontally.", 0,
                  C::PhraseOperations, kMirrorHorizontally, MirrorHorizontallyCallback},
    VariationSpec{
        "Mirror Vertically",
        "Melody inversion.\nThe phrase is mirrored vertically.\nThe inversion type depends on the notes "
        "contained in the phrase:\n- absolute notes: chromatic inversion\n- scale-relative notes: "
        "diatonic inversion\n- chord-relative notes: chord notes inversion",
        0,
        C::PhraseOperations,
        {},
        MirrorVerticallyCallback},
    VariationSpec{"Quantize", "Snaps the notes to the nearest division.", 0x1, C::RhythmAndTiming, kQuantize,
                  QuantizeCallback},
    VariationSpec{
        "Humanize",
        "Adds a small random offset to note positions.\nThe maximum offset is between -1/32 to +1/32.",
        0x20000, C::RhythmAndTiming, kHumanize, HumanizeCallback},
    VariationSpec{"Strumming", "Simulates guitar strumming by offseting\nnotes that begin at the same time.",
                  0, C::RhythmAndTiming, kStrumming, StrummingCallback},
    VariationSpec{"Swing",
                  "Delays every 2nd and 4th interval specified\nby 'division' with the amount specified.",
                  0x1, C::RhythmAndTiming, kSwing, SwingCallback},
    VariationSpec{"Staccato-Legato",
                  "Make notes shorter (staccato) or longer\n(legato) than the original length.", 0x1,
                  C::RhythmAndTiming, kStaccatoLegato, StaccatoLegatoCallback},
    VariationSpec{"Transpose",
                  "Transposes notes with the specified\nnumber of semitones, scale steps or octaves.",
                  0x80000001, C::NoteAndPitch, kTranspose, TransposeCallback},
    VariationSpec{"Expression", "Set strong/medium/weak accent note on velocities.", 0x400005,
                  C::ExpressionAndDynamics, kExpression, ExpressionCallback},
    VariationSpec{
        "Limit Note Range",
        "You can limit the rendered note range with this variation.\nNotes outside the range can be "
        "ignored, or transposed into the range ",
        0x80000021, C::NoteAndPitch, kLimitNoteRange, LimitNoteRangeCallback},
    VariationSpec{"Rests", "You can add rests to a phrase or track using this variation", 0x1,
                  C::RhythmAndTiming, kRests, RestsCallback},
    VariationSpec{"Adjust Note Lengths", kAdjustNoteLengthsHelp, 0x1, C::RhythmAndTiming, kAdjustNoteLengths,
                  AdjustNoteLengthsCallback},
    VariationSpec{"Adjust Note Lengths v2", kAdjustNoteLengthsHelp, 0x1, C::RhythmAndTiming,
                  kAdjustNoteLengthsV2, AdjustNoteLengthsV2Callback},
    VariationSpec{"Simplify Phrase",
                  "The rhythm can be simplified with this variation by omitting short, or less important "
                  "notes.\nEnter the number of simplification steps to execute.",
                  0x80000000, C::PhraseOperations, kSimplifyPhrase, SimplifyPhraseCallback},
    VariationSpec{"Add Chord Notes", "Add chord notes above or below the note.", 0x80002040, C::NoteAndPitch,
                  kAddChordNotes, AddChordNotesCallback},
    VariationSpec{"Extract Rhythm",
                  "Set all notes of a phrase to a certain value.\nOverlapped notes are shortened.",
                  0x80002000, C::RhythmAndTiming, kExtractRhythm, ExtractRhythmCallback},
    VariationSpec{
        "Apply Rhythm",
        "Slice notes according to the selected rhythm.\nIt is possible to join notes first.\nThe accents "
        "can be preserved or replaced from the rhythm.",
        0x80002000, C::RhythmAndTiming, kApplyRhythm, ApplyRhythmCallback, FinishRhythmDrop},
    VariationSpec{"Rhythm Mapper", kRhythmMapperHelp, 0x80002000, C::RhythmAndTiming, kRhythmMapper,
                  RhythmMapperCallback, FinishRhythmDrop},
    VariationSpec{"Follow Track Rhythm", kFollowTrackRhythmHelp, 0x80008000, C::RhythmAndTiming,
                  kFollowTrackRhythm, FollowTrackRhythmCallback},
    VariationSpec{"Apply Melody", "Move phrase notes according to a melody phrase", 0x80002000,
                  C::NoteAndPitch, kApplyMelody, ApplyMelodyCallback, FinishMelodyDrop},
    VariationSpec{"Apply Shape", "Use existing rhythm with the shape of another phrase", 0x80002000,
                  C::NoteAndPitch, kApplyShape, ApplyShapeCallback, FinishMelodyDrop},
    VariationSpec{"Add Interval", "Duplicate notes at the selected interval below the note.", 0x80002041,
                  C::NoteAndPitch, kAddInterval, AddIntervalCallback},
    VariationSpec{"Spread Out Chord Notes", "Duplicate certain chord notes according to the selected scheme.",
                  0x80002041, C::NoteAndPitch, kSpreadOutChordNotes, SpreadOutChordNotesCallback},
    VariationSpec{"Delay Notes",
                  "Adds positive or negative delay to each note.\nThe delay can be maximum 1/4.", 0x1,
                  C::RhythmAndTiming, kDelayNotes, DelayNotesCallback},
    VariationSpec{
        "Rotate Notes",
        "Rotates notes to left or right. Notes will appear at the opposite side when shifted out of the "
        "phrase.",
        0x1, C::PhraseOperations, kRotateNotes, RotateNotesCallback},
    VariationSpec{"Slice Phrase",
                  "Divides the phrase into slices and permutes the slices, thus making a new phrase.",
                  0x20001, C::PhraseOperations, kSlicePhrase, SlicePhraseCallback, FinishSlicePhrase},
    VariationSpec{"Re-rhythmize Phrase", "Makes rhythmic variations of a phrase.", 0x20001,
                  C::RhythmAndTiming, kRerhythmizePhrase, RerhythmizePhraseCallback},
    VariationSpec{
        "Velocity Generator",
        "Sets note on velocity values based on a function.\nThis is especially useful for electronic "
        "music. When\nadded to a track, parameters are automatable.",
        0x400001, C::ExpressionAndDynamics, kVelocityGenerator, VelocityGeneratorCallback,
        FinishVelocityGenerator},
    VariationSpec{
        "Velocity",
        "Sets note on velocity values overwriting the original values.\nIt is especially useful to use "
        "in envelope mode.",
        0x400001, C::ExpressionAndDynamics, kVelocity, VelocityCallback},
    VariationSpec{"MIDI Echo", "Repeat notes delayed", 0x80000001, C::MidiUtilities, kMidiEcho,
                  MidiEchoCallback},
    VariationSpec{"Audio Gain", "Set audio gain.", 0x14, C::None, kAudioGain, AudioGainCallback,
                  FinishAudioGain},
    VariationSpec{
        "Remove Short Notes",
        "Removes too short notes from the phrase.\nYou can specify the minimum length from zero to 1/8th "
        "note.",
        0x20001, C::RhythmAndTiming, kRemoveShortNotes, RemoveShortNotesCallback},
    VariationSpec{"Make Monophonic", "Make notes shorter if they overlap in time to make monophonic phrases.",
                  0x80000001, C::NoteAndPitch, kMakeMonophonic, MakeMonophonicCallback},
    VariationSpec{
        "Velocity Range",
        "Sets note on velocity values depending on the note position.\nDownbeat=1st beat of the "
        "bar\nOn-beat: 3rd beat of the bar (when there are 4 beats per bar)\nOff-beat: the 2nd and 4th "
        "beat of the bar and other subdivisions (e.g. 1/8)\nIt is especially useful to use in envelope "
        "mode.",
        0x400001, C::ExpressionAndDynamics, kVelocityRange, VelocityRangeCallback},
    VariationSpec{"Accents 4ths/8ths/16ths",
                  "Changes relative accents for 4th and 8th, and 8th and 16th notes.\nThese settings can be "
                  "automatized.",
                  0x400001, C::ExpressionAndDynamics, kAccents, AccentsCallback},
    VariationSpec{"Show/Hide Non-Existent Chord Notes",
                  "Sets or clears the 'hide non-existent chord note' flag for all phrase notes.", 0x80400001,
                  C::NoteAndPitch, kShowHide, ShowHideChordNotesCallback},
    VariationSpec{"Extract Notes",
                  "Pass through only allowed notes, and remove all other notes from the phrase.", 0x80400001,
                  C::RhythmAndTiming, kExtractNotes, ExtractNotesCallback},
    VariationSpec{"Insert Connecting Notes", "Adds connecting notes between long notes.", 0x20000,
                  C::NoteAndPitch, kInsertConnectingNotes, InsertConnectingNotesCallback},
    VariationSpec{"Insert Connection To Next Phrase",
                  "Adds one or two connecting notes to the next phrase (if it exists).", 0x24000,
                  C::RhythmAndTiming, kInsertConnectionToNextPhrase, InsertConnectionToNextPhraseCallback},
};

// Each line leads from an old name to the present one, and the second text must equal a name in
// kVariations exactly, or the lookup fails for stored data that uses the old name. CurrentName
// takes one step and does not follow chains: if "Follow Track Rhythm" were renamed again, the line
// for "Rhythm Mapper From Track" would have to be changed to the newest name, and a second line
// added for "Follow Track Rhythm". An old name must not be given to a new variation, because the
// alias is applied first and would hide it.
constexpr std::array kAliases{
    VariationAlias{"Drum Accents 8ths&16ths", "Accents 4ths/8ths/16ths"},
    VariationAlias{"Rhythm Mapper From Track", "Follow Track Rhythm"},
};
} // namespace

// Gives the entries in the order of the table, which is neither alphabetical nor grouped by
// category; a caller that needs an order has to sort for itself, as VariationDB does with the
// templates.
std::span<const VariationSpec> BuiltInVariationSpecs()
{
    // The span only points at the array. That array has static storage, so the view stays usable
    // until the program ends and nothing has to be freed.
    return kVariations;
}

// CurrentName goes through this list for each lookup by name, from the front, and stops at the
// first match; of two lines with the same old name only the first would count.
std::span<const VariationAlias> VariationAliases()
{
    // kAliases is a compile-time constant, so the list is complete even for code that runs while
    // other static objects are still being set up.
    return kAliases;
}
