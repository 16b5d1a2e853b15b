/*
 * Builds the descriptors as function-local statics, so callers of one function share a single
 * object through the returned reference. The helpers in the unnamed namespaces fix what a family
 * of controls has in common, such as kind, number format and choice values; the public functions
 * add label, range and help. Functions that differ only in label call the same helper, which keeps
 * their choices equal. Nothing here reads or writes the edited variables: a descriptor only says
 * which values a control offers.
 */
#include "ui/controls/NoteTransformDescriptors.h"

#include "ui/controls/DescriptorTables.h"
#include "ui/controls/UIspec.h"

using namespace descriptor_tables;

namespace
{

// Goes onto the help of both fret limits; the leading line break starts it on a line of its own.
constexpr const char* kFromToAdvice =
    "\nMake sure that there are at least 4-5 frets between 'from' and 'to' frets.";
constexpr const char* kCollectively = "\nChord notes are treated collectively.";

// A whole-number selector from min to max. The last two numbers are 1 for every limit, so only the
// range, label and help differ between them.
UIspec FretLimit(const char* label, int min, int max, const char* help)
{
    UIspec spec = Described(SPEC_SELECTOR_MODERN, label, -2, help);
    WithNumbers(spec, SpecNumber(min), SpecNumber(max), SpecNumber(1), SpecNumber(1));
    spec.format = "%d";
    return spec;
}

// A checkbox needs neither numbers nor choices, so label and help are its whole description.
UIspec Toggle(const char* label, const char* help)
{
    return Described(SPEC_CHECKBOX, label, -3, help);
}

// A menu with one number per entry. The callers here pass a labelWidth of -2 along with a visible
// label and -3 with an empty one.
UIspec Options(const char* label, float labelWidth, std::initializer_list<Choice> choices, const char* help)
{
    UIspec spec = Described(SPEC_OPTION_FIELD, label, labelWidth, help);
    WithChoices(spec, choices);
    return spec;
}

// The share of notes a transform touches, from "None" to "All".
UIspec Share(const char* label, const char* help)
{
    // The value is a fraction, not a percentage: 0.25 stands for a quarter of the notes.
    return Slider(label, 0.0, 1.0, 16.0, 0.0, "%0F %%", "None", "All", help);
}

// A shift in thirty-second notes, from -16/32 to +16/32.
UIspec ThirtySecondShift(const char* help)
{
    // A thirty-second note is 256 / 8 = 32 ticks, so the ends are 16 * 32 = 512 ticks, a half note
    // either way.
    return Slider("", -512.0, 512.0, 8.0, 32.0, "%+32S", "-16/32", "+16/32", help);
}

// Snap list A: the grid of positions and lengths, ending in "Off" unless asked not to.
UIspec Snap(const char* label, const char* help, bool withOff)
{
    // Dotted lengths are exact (3/8 is 256 * 1.5 = 384), but triplets are cut to whole ticks: two
    // thirds of 256 is 170.67, kept as 170. Three quarter triplets therefore add up to 510 ticks
    // and not to 512, which matters to code that sums or compares them.
    UIspec spec = Options(label, -2,
                          {{"1/4", 256},
                           {"1/8", 128},
                           {"1/16", 64},
                           {"1/32", 32},
                           {"1/64", 16},
                           {"1/128", 8},
                           {"3/8", 384},
                           {"3/16", 192},
                           {"3/32", 96},
                           {"1/4T", 170},
                           {"1/8T", 85},
                           {"1/16T", 42}},
                          help);
    // "Off" is appended after the lengths. Its 0 differs from every length above, so a reader can
    // tell it from a real grid, and must do so before dividing by the value.
    if (withOff) WithChoices(spec, {{"Off", 0}});
    return spec;
}

// Sixteen bits, bit k standing for k + 1 thirty-second notes.
UIspec ThirtySecondBits(const char* label, float labelWidth, const char* help)
{
    // The choices are single bits, so a whole selection fits in one number: buttons "1" and "4"
    // are 1 and 8, together 9.
    UIspec spec = Described(SPEC_FLAG_BUTTONS, label, labelWidth, help);
    for (int k = 0; k < 16; ++k)
    {
        // Only the last button spells out the unit; the others show the bare count, so k = 3 gives
        // "4" and k = 15 gives "16/32" with the value 32768.
        const PString text = k < 15 ? PString::Format("%d", k + 1) : PString("16/32");
        spec.choices.Add(uispec_value::Integer(text, int64_t{1} << k));
    }
    return spec;
}

// The value is a factor from 0 to 2 with 1.0 in the middle of the travel. The width is a parameter
// because the first slider of the accent set is wider than the rest.
UIspec Accent(const char* label, double width, const char* help)
{
    return Slider(label, 0.0, 2.0, width, 0.0, "%0F %%", "0", "2x", help);
}

} // namespace

const UIspec& capoSpec()
{
    static const UIspec spec = FretLimit("Capo:", 0, 20, "Capo position. Select 0 if unused.");
    return spec;
}

// With kFromToAdvice asking for a gap of 4 to 5 frets, the range stops at 20, which still leaves
// the "to" limit four frets above it.
const UIspec& fromFretSpec()
{
    // The joined text is a temporary that lives until this initialization ends, so a pointer to
    // its characters must not be kept beyond it.
    static const UIspec spec = FretLimit(
        "From fret:", 0, 20, (PString("Chords are looked up from this fret.") + kFromToAdvice).String());
    return spec;
}

// The range is that of fromFretSpec moved up by 4, at both ends.
const UIspec& toFretSpec()
{
    static const UIspec spec = FretLimit(
        "To fret:", 4, 24, (PString("Chords are looked up to this fret.") + kFromToAdvice).String());
    return spec;
}

// The default named in the help is text only; the descriptor carries no default, so a changed
// default has to be reworded here by hand. The same holds for the three limits that follow.
const UIspec& maxSpreadSpec()
{
    static const UIspec spec = FretLimit(
        "Max. spread:", 0, 5, "Maximum frets spread/extent between the notes of a chord (default: 3 frets).");
    return spec;
}

const UIspec& maxFingersSpec()
{
    static const UIspec spec = FretLimit(
        "Max. fingers:", 0, 5, "Maximum number of fingers needed to play a chord. (default: 4 fingers)");
    return spec;
}

// The lower end equals the default that the help names, so a user can raise this limit from there
// but not lower it.
const UIspec& minNotesSpec()
{
    static const UIspec spec =
        FretLimit("Min. notes:", 3, 6,
                  "Minimum chord notes count; find chords on top 3-4-5 strings (default: 3 notes).");
    return spec;
}

// Zero is a valid choice and puts no lower bound on the interval.
const UIspec& minIntervalSpec()
{
    static const UIspec spec =
        FretLimit("Min. interval:", 0, 4,
                  "Minimum interval between neighboring chord notes in semitones (default: 2 semitones).");
    return spec;
}

const UIspec& updateAllFingeringsSpec()
{
    static const UIspec spec =
        Toggle("Update fingerings in all chords", "Update fingerings in all master track chords");
    return spec;
}

namespace
{
// One text serves both the labelled and the unlabelled control.
constexpr const char* kNoteStartHelp = "Options when you change the note beginning position";

// The numbers identify the modes to whoever reads the edited variable. Entries may be reordered or
// relabelled, but a number must keep its meaning.
UIspec NoteStartMode(const char* label, float labelWidth)
{
    return Options(label, labelWidth, {{"Keep length", 0}, {"Keep length+rest", 1}, {"Keep end position", 2}},
                   kNoteStartHelp);
}

constexpr const char* kLengthModeHelp =
    "Select how to adjust the length of notes.\n\n[b]Legato[/b] will remove all rests between notes and "
    "ignores the 'keep rests' setting.";

// The numbering is not that of RestMode: "Legato" takes 1 here, which puts "Change" at 2 and
// "Randomize" at 3.
UIspec LengthMode(const char* label, float labelWidth)
{
    return Options(label, labelWidth, {{"Set", 0}, {"Legato", 1}, {"Change", 2}, {"Randomize", 3}},
                   kLengthModeHelp);
}

constexpr const char* kRestModeHelp = "Select how to adjust the rests between notes";

// Without a legato entry, "Change" is 1 and "Randomize" is 2, so a value must not be carried over
// from a length mode.
UIspec RestMode(const char* label, float labelWidth)
{
    return Options(label, labelWidth, {{"Set", 0}, {"Change", 1}, {"Randomize", 2}}, kRestModeHelp);
}

// Returns the joined text by value. Callers use String() on it within the same expression, because
// the characters go away with the temporary.
PString Collectively(const char* text)
{
    // The first operand has to become a PString, as two plain character pointers cannot be added.
    return PString(text) + kCollectively;
}
} // namespace

// Offers the same modes as noteStartModeLabelSpec, for places that need no "Mode:" in front.
const UIspec& noteStartModeSpec()
{
    static const UIspec spec = NoteStartMode("", -3);
    return spec;
}

const UIspec& noteStartModeLabelSpec()
{
    static const UIspec spec = NoteStartMode("Mode:", -2);
    return spec;
}

const UIspec& keepPreNoteRestSpec()
{
    static const UIspec spec =
        Toggle("Keep pre-note rest",
               "Option to preserve rest before the note (length of the previous note is changed)");
    return spec;
}

const UIspec& applyToFirstNoteSpec()
{
    static const UIspec spec = Toggle("Apply to 1st note", "Option to preserve first note position");
    return spec;
}

// Sets how many notes move; offsetAmountSpec says how far and offsetDirectionSpec which way.
const UIspec& offsetNotesSpec()
{
    static const UIspec spec =
        Share("Offset notes:", Collectively("Offset notes randomly to the left or right.").String());
    return spec;
}

// Every transform with a seed has a descriptor object of its own, though all of them come from the
// same SeedButton call.
const UIspec& offsetNotesSeedSpec()
{
    static const UIspec spec = SeedButton();
    return spec;
}

// Runs from 0 to 256 ticks, a quarter note. It has no negative half, unlike ThirtySecondShift,
// since the direction is a separate choice.
const UIspec& offsetAmountSpec()
{
    static const UIspec spec =
        Slider("", 0.0, 256.0, 8.0, 32.0, "%32S", "0", "1/4", "The offset applied to note positions");
    return spec;
}

const UIspec& offsetDirectionSpec()
{
    static const UIspec spec =
        Options("", -3, {{"\u25C0 Left", 0}, {"Right \u25B6", 1}, {"\u25C0 Random \u25B6", 2}},
                "Select the direction of moving notes");
    return spec;
}

const UIspec& offsetSnapSpec()
{
    static const UIspec spec = Snap("Snap:", "Snap applied to note positions", true);
    return spec;
}

// Carries the same label as offsetNotesSpec; the help is what tells the two apart.
const UIspec& durationOffsetSpec()
{
    static const UIspec spec =
        Share("Offset notes:", Collectively("Offset notes based on selected durations.").String());
    return spec;
}

const UIspec& durationOffsetSeedSpec()
{
    static const UIspec spec = SeedButton();
    return spec;
}

// The "Legato" length mode ignores this setting, as the help of LengthMode tells the user.
const UIspec& keepRestsSpec()
{
    static const UIspec spec = Toggle(
        "Keep rests",
        "Option to preserve rests between notes. When enabled, the pattern may become shorter or longer!");
    return spec;
}

const UIspec& adjustLengthsSpec()
{
    static const UIspec spec = Share(
        "Adjust lengths:", Collectively("Change note lengths randomly (increase or decrease).").String());
    return spec;
}

const UIspec& adjustLengthsSeedSpec()
{
    static const UIspec spec = SeedButton();
    return spec;
}

// Signed, so one slider covers both shortening and lengthening; there is no direction menu as
// there is for positions.
const UIspec& lengthOffsetSpec()
{
    static const UIspec spec = ThirtySecondShift("The offset applied to note lengths");
    return spec;
}

const UIspec& lengthSnapSpec()
{
    static const UIspec spec = Snap("Snap:", "Snap applied to note positions", true);
    return spec;
}

const UIspec& lengthModeSpec()
{
    static const UIspec spec = LengthMode("", -3);
    return spec;
}

const UIspec& lengthModeLabelSpec()
{
    static const UIspec spec = LengthMode("Mode:", -2);
    return spec;
}

// The choice also applies to setting rests, whose help refers back to it, so a new label here
// needs the same change in setRestsSpec.
const UIspec& adjustFollowingNotesSpec()
{
    static const UIspec spec = Toggle(
        "Adjust following notes", "When enabled, this will make the pattern shorter or longer.\nOtherwise "
                                  "the previous notes length is adjusted (notes do not move).");
    return spec;
}

const UIspec& adjustRestsSpec()
{
    static const UIspec spec =
        Share("Adjust rests:", Collectively("Change note lengths randomly (increase or decrease).").String());
    return spec;
}

const UIspec& adjustRestsSeedSpec()
{
    static const UIspec spec = SeedButton();
    return spec;
}

const UIspec& restOffsetSpec()
{
    static const UIspec spec = ThirtySecondShift("The offset applied to rests between notes");
    return spec;
}

const UIspec& restSnapSpec()
{
    static const UIspec spec = Snap("Snap:", "Snap applied to note rests", true);
    return spec;
}

const UIspec& restModeSpec()
{
    static const UIspec spec = RestMode("", -3);
    return spec;
}

const UIspec& restModeLabelSpec()
{
    static const UIspec spec = RestMode("Mode:", -2);
    return spec;
}

// Works together with possibleRestsSpec: this gives the share of rests to set, the bit row gives
// the durations to pick from.
const UIspec& setRestsSpec()
{
    static const UIspec spec = Share(
        "Set rests:", Collectively("Set rests randomly to selected durations\n\n[b]Note[/b]: the 'Adjust "
                                   "following notes' setting is used from above!")
                          .String());
    return spec;
}

const UIspec& setRestsSeedSpec()
{
    static const UIspec spec = SeedButton();
    return spec;
}

// The value is a bit set and not a tick count: bit 0 stands for 32 ticks and bit 3 for 128. With
// no button chosen it is 0, the case the help asks users to avoid.
const UIspec& possibleRestsSpec()
{
    static const UIspec spec = ThirtySecondBits("", -2, "Possible rests (select at least 1)");
    return spec;
}

const UIspec& breakNotesSpec()
{
    static const UIspec spec =
        Share("Break notes:", Collectively("Split/divide notes at the specified division.").String());
    return spec;
}

const UIspec& breakNotesSeedSpec()
{
    static const UIspec spec = SeedButton();
    return spec;
}

const UIspec& breakDivisionSpec()
{
    // Splitting at no division would split nothing, so this list has no "Off".
    static const UIspec spec = Snap("Division:", "Division used when splitting notes", false);
    return spec;
}

// Value 0 means "Longest" here but "Shortest" in joinOrderSpec, so the two orders cannot share one
// interpretation.
const UIspec& breakOrderSpec()
{
    static const UIspec spec = Options("", -3, {{"Longest", 0}, {"Random", 1}},
                                       "Select 'Longest' if the longest note should be split first");
    return spec;
}

const UIspec& joinNotesSpec()
{
    static const UIspec spec = Share("Join notes:", "Join notes into longer ones");
    return spec;
}

const UIspec& joinNotesSeedSpec()
{
    static const UIspec spec = SeedButton();
    return spec;
}

const UIspec& joinOrderSpec()
{
    static const UIspec spec = Options("", -3, {{"Shortest", 0}, {"Random", 1}},
                                       "Select 'Shortest' if the shortest notes should be glued first");
    return spec;
}

// The range is symmetric about 1.0, the straight rhythm. A dotted note is 1.5 and a double dotted
// one 1.75 times its plain length, which leaves 0.5 and 0.25 for its partner in the pair; hence
// the ends at 0.25 and 1.75.
const UIspec& swingSpec()
{
    static const UIspec spec = Slider(
        "Swing:", 0.25, 1.75, 16.0, 0.0, "%0F %%", "['2dot']", "['2dot']",
        Collectively("Apply swing to the notes by a percentage\n\n[b]100%[/b]: straight rhythm\n[b]50%, "
                     "150%[/b]: use dotted notes\n[b]25%, 175%[/b]: use double dotted notes.")
            .String());
    return spec;
}

// Has a list of its own instead of Snap's: it adds a half note, stops at sixteenths and has no
// "Off", so the value is never 0.
const UIspec& swingDivisionSpec()
{
    static const UIspec spec = Options("Division:", -2,
                                       {{"1/2", 512},
                                        {"1/4", 256},
                                        {"1/8", 128},
                                        {"1/16", 64},
                                        {"1/4T", 170},
                                        {"1/8T", 85},
                                        {"1/16T", 42},
                                        {"3/16", 192}},
                                       "Select swing division");
    return spec;
}

// The first accent slider, at width 16; the three that follow take 9.5 each.
const UIspec& accentQuarterSpec()
{
    static const UIspec spec = Accent("Accents 1/4:", 16.0, "Increase or decrease 4th note accents");
    return spec;
}

const UIspec& accentEighthSpec()
{
    static const UIspec spec = Accent("1/8:", 9.5, "Increase or decrease 8th note accents");
    return spec;
}

const UIspec& accentSixteenthSpec()
{
    static const UIspec spec = Accent("1/16:", 9.5, "Increase or decrease 16th note accents");
    return spec;
}

// Covers the notes that fall on none of the grids of the three accents above.
const UIspec& accentOtherSpec()
{
    static const UIspec spec =
        Accent("Other:", 9.5, "Increase or decrease accents for notes not on 1/4, 1/8 or 1/16 grid.");
    return spec;
}

// The right end reads "1/16" because it names the whole span: from -1/32 to +1/32 is 64 ticks, 32
// to either side.
const UIspec& humanizePositionSpec()
{
    static const UIspec spec = Slider(
        "Humanize:", 0.0, 1.0, 16.0, 0.0, "%0F %%", "0", "1/16",
        Collectively("Humanize note positions.\n100% means a new random position between -1/32 to +1/32.")
            .String());
    return spec;
}

// The percentage is twice the largest change: at 100% a note of 128 ticks may become 64 to 192
// ticks long.
const UIspec& humanizeLengthSpec()
{
    static const UIspec spec = Slider(
        "Len:", 0.0, 1.0, 9.5, 0.0, "%0F %%", "0%", "100%",
        "Humanize note lengths.\n100% means a new length between -50% and +50% of the original length.");
    return spec;
}

// Scaled like the length: at 100% a velocity of 80 may land between 40 and 120.
const UIspec& humanizeVelocitySpec()
{
    static const UIspec spec = Slider(
        "Velo:", 0.0, 1.0, 9.5, 0.0, "%0F %%", "0%", "100%",
        "Humanize note velocities.\n100% means a new velocity value between -50% and +50% of the original "
        "velocity.");
    return spec;
}

const UIspec& humanizeSeedSpec()
{
    static const UIspec spec = SeedButton();
    return spec;
}
