/*
 * Supplies ready-made control descriptions for guitar preview, DAW view, Markov chain, structure
 * and rhythm settings. Small helpers fill a UIspec with kind, label, numbers, choices and help,
 * and each accessor wraps one such record in a function-local static. The record is therefore
 * built on the first call, with initialization that is thread-safe by the language, and later
 * calls return the same object. MarkovDescriptorForKey maps a text key to one of these accessors.
 */
#include "ui/controls/ViewOptionDescriptors.h"

#include "ui/controls/DescriptorTables.h"
#include "ui/controls/UIspec.h"

#include <array>

using namespace descriptor_tables;

namespace
{

// The label width is a parameter because rows without a caption pass -3, while captioned ones pass
// -2. The choice list is used up before the return, as an initializer_list must not outlive the
// call.
UIspec ButtonRowOf(const char* label, float labelWidth, std::initializer_list<Choice> choices,
                   const char* help)
{
    UIspec spec = Described(SPEC_BUTTON_ROW, label, labelWidth, help);
    WithChoices(spec, choices);
    return spec;
}

// The values are fixed at 0 for No and 1 for Yes, so all these rows share one meaning for the
// stored number.
UIspec YesNoRow(const char* label, const char* help)
{
    return ButtonRowOf(label, -2, {{"No", 0}, {"Yes", 1}}, help);
}

// The kind is a parameter because a flag menu is built the same way as a plain menu; only the
// meaning of the choice values differs.
UIspec MenuOf(uint8_t kind, const char* label, std::initializer_list<Choice> choices, const char* help)
{
    UIspec spec = Described(kind, label, -2, help);
    WithChoices(spec, choices);
    return spec;
}

// A Markov weight shown as a slider from "Low" to "High".
UIspec Priority(const char* label, const char* help)
{
    // The weight runs from 0.0 to 1.0, the same range PercentValue uses, so both controls can
    // describe one setting.
    UIspec spec = Slider(label, 0.0, 1.0, 0.0, 0.0, "%0F %%", "Low", "High", help);
    // Set after Slider returns, so it replaces whatever width that call left in the record.
    spec.labelWidth = -2;
    return spec;
}

// The same weight as a percentage value button, in an automatic caption column.
UIspec PercentValue(const char* label, double step, const char* help)
{
    // The one step argument fills both of the last two numbers. On the 0 to 1 range, 0.01 is one
    // percentage point and 0.1 is ten.
    UIspec spec = Described(SPEC_SELECTOR_MODERN, label, -1, help);
    WithNumbers(spec, SpecNumber(0.0), SpecNumber(1.0), SpecNumber(step), SpecNumber(step));
    WithTexts(spec, "%.0p", "%", "");
    return spec;
}

// Both of the last two numbers are 1, so the value moves in whole units. The unit is the text
// beside the number and may be empty.
UIspec IntegerValue(const char* label, int min, int max, const char* unit, const char* help)
{
    UIspec spec = Described(SPEC_SELECTOR_MODERN, label, -2, help);
    WithNumbers(spec, SpecNumber(min), SpecNumber(max), SpecNumber(1), SpecNumber(1));
    WithTexts(spec, "%d", unit, "");
    return spec;
}

// Used by both the slider and the value button of the same setting, as are the three texts below,
// so an edit here changes both controls.
constexpr const char* kExpectednessHelp =
    "The expectedness of the Markov chain. \n0% means that the chain will contain less likely "
    "decisions,\n100% "
    "means that the chain will be more deterministic, it follows the original sequence more closely.\nThe "
    "100% "
    "setting has no randomness, always the best note is chosen\nfrom the available options.";
constexpr const char* kScaleNoteHelp =
    "[m]Matching scale note priority[/m]\n\nSet if using the same scale note (as "
    "in the original sequence) has priority when selecting the next note";
constexpr const char* kRhythmHelp =
    "[m]Matching rhythm priority[/m]\n\nSet if using the same rhythm (as in the "
    "original sequence) has priority when selecting the next note";
constexpr const char* kMelodyHelp =
    "[m]Matching melody priority[/m]\n\nSet if using the same melody (as in the "
    "original sequence) has priority when selecting the next note";

} // namespace

// An empty label goes with width -3 here: the row shows no caption, only its three buttons.
const UIspec& guitarPreviewSpec()
{
    static const UIspec spec = ButtonRowOf(
        "", -3, {{"Slow strum", 0}, {"Fast strum", 1}, {"Slow+fast strum", 2}}, "Select guitar preview");
    return spec;
}

// Has three states instead of a yes/no pair: 1 asks for a single reset, 2 for one each time.
const UIspec& dawResetTrackSizesSpec()
{
    static const UIspec spec =
        ButtonRowOf("Reset track sizes:", -2, {{"No", 0}, {"Once", 1}, {"Always", 2}},
                    "When you enable DAW view, it is possible to reset track sizes, either once or always");
    return spec;
}

// The values start at 1, not 0, so a choice's value is its position in the row plus one.
const UIspec& dawInitialTrackSizeSpec()
{
    static const UIspec spec = ButtonRowOf(
        "Initial track size:", -2, {{"1 (smallest)", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5 (biggest)", 5}},
        "The track heights are set to this size when you enable 'DAW view'");
    return spec;
}

const UIspec& dawTrackColorsSpec()
{
    static const UIspec spec =
        YesNoRow("Use track colors for notes:",
                 "When you enable DAW view, the notes will be displayed using the track "
                 "colors (temporarily, until you disable 'DAW view')");
    return spec;
}

const UIspec& dawHideControllersSpec()
{
    static const UIspec spec =
        YesNoRow("Hide track controllers:",
                 "When you enable DAW view, the envelopes for variations and MIDI CC's will be hidden.");
    return spec;
}

const UIspec& dawMuteButtonSpec()
{
    static const UIspec spec =
        YesNoRow("Display phrase 'mute' button:",
                 "It is possible to show the 'mute' button for phrases in the DAW view");
    return spec;
}

const UIspec& dawPhraseNamesSpec()
{
    static const UIspec spec =
        YesNoRow("Display phrase names:", "It is possible to show the phrase names in the DAW view");
    return spec;
}

// The shortest chain offered is 1 and the longest 20. The empty unit leaves the number without a
// text beside it.
const UIspec& markovChainSpec()
{
    static const UIspec spec = IntegerValue("Longest continuous chain:", 1, 20, "",
                                            "Longest continuous chain of notes from the original sequence");
    return spec;
}

// The values 0, 1 and 2 identify the options, so reordering the entries is harmless to stored
// settings as long as each keeps its number.
const UIspec& markovScaleOptionSpec()
{
    static const UIspec spec = MenuOf(
        SPEC_MENU, "Scale option:",
        {{"Use chromatic scale", 0},
         {"Prepare a 7-degree scale from the notes", 1},
         {"Find a suitable major/minor scale", 2}},
        "[m]Scale option[/m]\n\nSelect the scale to use for the Markov chain, which works best\nwhen used "
        "with a "
        "diatonic scale.\n\nA 7-degree scale can be prepared from the notes of the input sequence (less used "
        "notes are ignored),\nor the best fitting major or minor scale can be found, including harmonic, "
        "melodic "
        "major/minor and church modes.");
    return spec;
}

const UIspec& markovChordNotesSpec()
{
    static const UIspec spec = MenuOf(
        SPEC_MENU,
        "Chord notes:", {{"Keep original semitone intervals", 0}, {"Adjust chord notes to scale", 1}},
        "[m]Chord notes option[/m]\n\nDecide if chord notes preserve their semitone intervals as in the\n"
        "original sequence, or the nearest scale note is used for them.");
    return spec;
}

const UIspec& markovExpectednessSpec()
{
    static const UIspec spec = Priority("Expectedness:", kExpectednessHelp);
    return spec;
}

// Steps by 0.1, ten percentage points, where the other percentage buttons here step by 0.01.
const UIspec& markovExpectednessValueSpec()
{
    static const UIspec spec = PercentValue("Expectedness:", 0.1, kExpectednessHelp);
    return spec;
}

const UIspec& markovNoteRangeSpec()
{
    // The lambda lets the record be filled in several steps and still initialize a const static. 0
    // to 127 is the full range of MIDI note numbers.
    static const UIspec spec = []
    {
        UIspec range = Described(SPEC_NOTE_RANGE, "Note range:", -2, "Allowed note range to generate");
        WithNumbers(range, SpecNumber(0), SpecNumber(127), SpecNumber(12), SpecNumber(0));
        return range;
    }();
    return spec;
}

// The range is 4 to 24 semitones, so the widest leap offered is two octaves.
const UIspec& markovLeapSpec()
{
    static const UIspec spec = IntegerValue("Biggest leap allowed:", 4, 24, "semitones",
                                            "Biggest leap allowed between notes (in semitones)");
    return spec;
}

// The values are single bits, since several entries can be enabled together: "Allow A > A" with
// "Allow ABA > B" is 1 + 4 = 5. A further entry needs an unused power of two, the next being 16.
const UIspec& markovRepetitionsSpec()
{
    static const UIspec spec = MenuOf(
        SPEC_FLAG_MENU, "Repetitions allowed:",
        {{"Allow A > A", 1}, {"Allow AA > A", 2}, {"Allow ABA > B", 4}, {"Allow ABCAB > C", 8}},
        "[m]Allowed repetitions[/m]\n\nCertain repetition can be enabled an disabled.\nFor a longer input "
        "sequence it is better to disable repetitions,\nfor a short one enabling them gives more variety.");
    return spec;
}

// A switch needs no choice list or numbers; kind, caption and help are the whole description.
const UIspec& markovVelocityEqualSpec()
{
    static const UIspec spec =
        Described(SPEC_SWITCH, "Velocity equalization:", -2,
                  "Make velocity changes smooth when combining notes from different places");
    return spec;
}

const UIspec& markovScaleNotePrioritySpec()
{
    static const UIspec spec = Priority("Matching scale note priority:", kScaleNoteHelp);
    return spec;
}

// Shares its help text and 0 to 1 range with markovScaleNotePrioritySpec, but has a shorter
// caption. The rhythm and melody pairs follow the same pattern.
const UIspec& markovScaleNoteValueSpec()
{
    static const UIspec spec = PercentValue("Matching scale note:", 0.01, kScaleNoteHelp);
    return spec;
}

const UIspec& markovRhythmPrioritySpec()
{
    static const UIspec spec = Priority("Matching rhythm priority:", kRhythmHelp);
    return spec;
}

const UIspec& markovRhythmValueSpec()
{
    static const UIspec spec = PercentValue("Matching rhythm:", 0.01, kRhythmHelp);
    return spec;
}

const UIspec& markovMelodyPrioritySpec()
{
    static const UIspec spec = Priority("Matching melody priority:", kMelodyHelp);
    return spec;
}

const UIspec& markovMelodyValueSpec()
{
    static const UIspec spec = PercentValue("Matching melody:", 0.01, kMelodyHelp);
    return spec;
}

const UIspec& structureSpec()
{
    // Built in a lambda because the choices are added after the record is described, while the
    // static itself stays const.
    static const UIspec spec = []
    {
        UIspec structure = Described(SPEC_MENU, "Structure:", -2,
                                     "[m]Structure[/m]\n\nThe numbers indicate the length of each unit.\nThe "
                                     "denominator is 4 if it is "
                                     "absent. E.g. [b]A:2[/b] or [b]A2[/b] means 2/4 length.\nThe length can "
                                     "be omitted when it is already "
                                     "present, e.g. [b]A4 A A A[/b].\n\nNote: repeating a few beats may make "
                                     "the pattern head up or down.");
        // These choices carry text values instead of numbers. The displayed text and the value are
        // separate: "A:4/4..." is shown, but "A:4/4" without the dots is the value.
        WithTextChoices(structure,
                        {{"None", ""},
                         {"A:4/4...", "A:4/4"},
                         {"A:6/4...", "A:6/4"},
                         {"A:8/4...", "A:8/4"},
                         {"A:4/4 A:4/4 B:4/4 B:4/4...", "A:4/4 A:4/4 B:4/4 B:4/4"},
                         {"A:4/4 A:4/4 B:4/4 A:4/4...", "A:4/4 A:4/4 B:4/4 A:4/4"},
                         {"-", "-"},
                         {"!Custom formula|Custom formula (%s)|Enter formula:", "A:2 B:4 A:2 C:4"}});
        return structure;
    }();
    return spec;
}

const UIspec& rhythmDisplayModeSpec()
{
    static const UIspec spec = []
    {
        // Length is 3 and Timing 2: the values are the editor's display codes, not the button order.
        UIspec mode = ButtonRowOf(
            "", -3,
            {{"['penc'] Accents", 0},
             {"['penc'] Weights", 1},
             {"['penc'] Length", 3},
             {"['penc'] Timing", 2}},
            "Select display for editing\n\n[m]Accents:[/m]   [d1]'note on' velocities\n[m]Weights:[/m] [t1]"
            "probabilities of notes.\n[m]Length:[/m] [t1]adjust note lengths. Zero means rest, maximum value "
            "means 'until the next note'\n[m]Timing:[/m] [t1]adjust timing of notes.\n\n[b]Important[/b]: "
            "when a weight is set to maximum value,\nthe note is guaranteed to be included in the "
            "pattern!\nOtherwise it is a relative probability.");
        // Replaces the style that ButtonRowOf left; the kind stays a button row. This later
        // assignment is why the record is built in a lambda.
        mode.style = STYLE_BUTTONGROUP;
        return mode;
    }();
    return spec;
}

// Returns a pointer to the accessor's static record, so the caller must not delete it and it stays
// valid until program exit. An unknown key gives null, which callers have to check.
const UIspec* MarkovDescriptorForKey(std::string_view key)
{
    // Holds the accessor's address, not the record, so a lookup builds only the descriptor that
    // was asked for and the table can be constexpr.
    struct Keyed
    {
        std::string_view key;
        const UIspec& (*descriptor)();
    };
    // The array size must match the number of rows. A larger size would compile but leave rows
    // with an empty key and a null function, and looking up an empty key would then call through
    // null.
    static constexpr std::array<Keyed, 12> kKeyed = {{
        {"longestchain", &markovChainSpec},
        {"scaleopt", &markovScaleOptionSpec},
        {"chordnopt", &markovChordNotesSpec},
        {"expectedness", &markovExpectednessSpec},
        {"noterange", &markovNoteRangeSpec},
        {"biggestjump", &markovLeapSpec},
        {"allowrep", &markovRepetitionsSpec},
        {"veloequal", &markovVelocityEqualSpec},
        {"matchscl", &markovScaleNotePrioritySpec},
        {"matchrhy", &markovRhythmPrioritySpec},
        {"matchmov", &markovMelodyPrioritySpec},
        {"structure", &structureSpec},
    }};
    // Keys are compared exactly, including case, and the first match wins, so a duplicate key
    // further down would never be reached.
    for (const Keyed& keyed : kKeyed)
        if (keyed.key == key) return &keyed.descriptor();
    return nullptr;
}
