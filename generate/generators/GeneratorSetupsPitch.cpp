#include "generate/generators/Arpeggiator.h"
#include "generate/generators/BassGenerator.h"
#include "generate/generators/ChordGenerator.h"
#include "generate/generators/DyadsRunGenerator.h"
#include "generate/generators/FingerpickingGenerator.h"
#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/GeneratorSetups.h"
#include "generate/generators/GenericGenerator.h"
#include "generate/generators/MarkovGenerators.h"
#include "generate/generators/MarkovState.h"
#include "generate/generators/MelodyGenerator.h"
#include "generate/generators/ModernChordPatternGenerator.h"
#include "generate/generators/MotiveGenerator.h"
#include "generate/generators/OstinatoGenerator.h"
#include "generate/generators/PercussionGenerator.h"
#include "generate/generators/PhraseContainer.h"
#include "generate/generators/PhraseMorpher.h"
#include "generate/generators/PianoChordPatternGenerator.h"
#include "generate/generators/PianoRunGenerator.h"
#include "generate/generators/RandomMelodyGenerator.h"
#include "generate/generators/RandomNoteGenerator.h"
#include "generate/generators/RestGenerator.h"
#include "generate/generators/RhythmMapper.h"
#include "generate/generators/StringsStaccatoGenerator.h"
#include "generate/generators/StrumPatternGenerator.h"

#include "model/controller/PhraseController.h"

#include <string>

namespace
{
namespace K = generator_parameter_kind;
namespace F = generator_parameter_flag;
using PitchP = ParameterSpec;
constexpr uint32_t kCV = F::kConstantValue;
constexpr uint32_t kSliderFlags = F::kConstantValue | F::kSliderMark;

PString Text(const std::string& text)
{
    return PString(text.c_str(), static_cast<int>(text.size()));
}

void Name(PhraseController& controller, const char* name)
{
    controller.name = PString(name, static_cast<int>(std::char_traits<char>::length(name)));
}

// Sharp note names with octave, "C0" being MIDI note 12.
std::string NoteName(int note)
{
    static constexpr const char* kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return std::string(kNames[note % 12]) + std::to_string(note / 12 - 1);
}

// "|C#0|D0|...|C7": one entry per semitone from MIDI note 13 to 96.
std::string NoteEntries()
{
    std::string entries;
    for (int note = 13; note <= 96; ++note)
        entries += "|" + NoteName(note);
    return entries;
}

const PitchP kChordGenerator[] = {
    {.key = "notesel",
     .label = "Notes to use:",
     .kind = K::kAllowedNotes,
     .max = 15,
     .value = 0,
     .format = "#1,#2,(#3),(#4),(#5),(#6),(#7)",
     .help = "Set which notes the phrase generator uses.\nBy default the [b]Chord Generator[/b] uses chord "
             "notes."},
    {.key = "addbass",
     .label = "Add bass note|-1 Octave|-2 Octaves|-3 Octaves|-4 Octaves",
     .kind = K::kToggles,
     .max = 15,
     .value = 0,
     .help = "You can add the bass note if necessary.\nWhen there is no slash note provided, the chord root "
             "is used."},
};

const PitchP kGenericGenerator[] = {
    {.key = "chordscalenotes",
     .label = "Note Usage",
     .kind = K::kProportionSlider,
     .min = 0,
     .max = 100,
     .value = 88,
     .format = "%.0f",
     .help =
         "Specify the proportion of chord (polyphonic) and 'other' (monophonic) notes.\n'Other' notes are "
         "scale notes by default, but\nit is possible to set up 'chord' and 'other' notes individually.",
     .text = "Chord Notes: %.0f %%",
     .text2 = "Other Notes: %.0f %%"},
    {.key = "partialpoly",
     .label = "Partial Polyphony",
     .min = 0,
     .max = 100,
     .value = 30,
     .format = "%.0f %%",
     .help = "Specify the percentage of using partial polyphony (a few chord notes but not all)",
     .text = "NONE",
     .text3 = "ALL"},
    {.key = "allowedpartialpoly",
     .label = "Allowed Partial Polyphony|1|2|3|4",
     .kind = K::kToggles,
     .max = 15,
     .value = 2,
     .help = "Specify the partial polyphony to be used.\nThis is an optional setting."},
    {.key = "noterepetition",
     .label = "Note Repetition",
     .kind = K::kSplitSlider,
     .max = 100,
     .value = 0,
     .value2 = 20,
     .value3 = 80,
     .format = "%.0f",
     .help =
         "Specify how notes or polyphonic note groups are repeated.\nIt is possible to repeat the last or "
         "second last note or note group."},
    {.key = "chdnotesel",
     .label = "'Chord' Notes:",
     .kind = K::kAllowedNotes,
     .max = 15,
     .value = 0,
     .format = "#1,#2,#3,(#4),(#5),(#6),(#7)",
     .help = "Set which notes the phrase generator uses as chord notes."},
    {.key = "othnotesel",
     .label = "'Other' Notes:",
     .kind = K::kAllowedNotes,
     .max = 15,
     .value = 0,
     .format = "I,II,III,IV,V,VI,VII",
     .help = "Set which notes the phrase generator uses as non-chord notes."},
};

const PitchP kBassGenerator[] = {
    {.key = "notesel",
     .label = "Allowed Notes:",
     .kind = K::kAllowedNotes,
     .max = 15,
     .value = 0,
     .format = "B,B+IV,B+VI,B+1oct",
     .help = "Set which notes the phrase generator uses as bass notes."},
    {.key = "gmove",
     .label = "Global Movement|Up|Down|Up-Down|Down-Up|Random",
     .kind = K::kChoice,
     .max = 5,
     .value = 0,
     .help = "Select global note movement that\nis valid for the whole phrase"},
    {.key = "lmove",
     .label = "Note Movement|None|Alternating",
     .kind = K::kChoice,
     .max = 2,
     .value = 0,
     .help = "Specify how the successive notes relate to each other"},
    {.key = "transpose",
     .label = "Transpose (Octaves)|None| -1 | -2 | -3 | -4 | -5 ",
     .kind = K::kChoice,
     .max = 5,
     .value = 2,
     .help = "Specify the number of octaves to transpose the notes."},
};

const PitchP kVidude[] = {
    {.key = "src", .label = "Source phrase", .kind = K::kSlider, .flags = F::kHidden, .caps = 0, .max = 1},
    {.key = "hsnap",
     .label = "Quantization|Disable Note Movement In Time|1/4|1/8|1/16|1/32|1/64|1/128",
     .kind = K::kMenu,
     .max = 6,
     .value = 0,
     .help =
         "Specify how horizontally moving notes are quantized.\nPlease note that allowing notes to move in "
         "time will\nchange the rhythm, so it is best to disable it if that is\nnot what you want."},
    {.key = "vsnap",
     .label = "Vertical Movement|Disable Vertical Note Movement|Snap To Semitones|Snap To Scale",
     .kind = K::kMenu,
     .max = 1,
     .value = 1,
     .help = "Specify if vertically moving notes are allowed.\nWhen snapped to scale the notes will "
             "guaranteed to "
             "be scale notes."},
    {.key = "pair",
     .label = "Pair Note Additions And Removals",
     .kind = K::kCheckBox,
     .max = 1,
     .value = 1,
     .help =
         "When checked adding a target note and removing a\nsource note will be paired to happen at the same "
         "time\n(as much as other conditions allow)\nThis results smoother transition."},
    {.key = "chord2gether",
     .label = "Handle Chord Notes Together",
     .kind = K::kCheckBox,
     .max = 1,
     .value = 0,
     .help = "When checked chord notes with no offset will be\nhandled (added or removed) together."},
    {.key = "xpose",
     .label = "Apply Automatic Transposition",
     .kind = K::kCheckBox,
     .max = 1,
     .value = 1,
     .help =
         "Specify if transposition is applied to the generated phrases.\nWhen applying transposition, the "
         "highest note of the source phrase\nwill approximate the highest note of the target phrase.\nThis "
         "setting is ignored when guitar chords are used."},
};

const PitchP kPhraseContainer[] = {
    {.key = "numphr",
     .label = "Number of phrases|1|2|3|4",
     .kind = K::kNumberButtons,
     .max = 3,
     .value = 1,
     .help = "Specify number of phrases to be used from the phrase list"},
    {.key = "arrangement",
     .label = "Arrangement|AAAA...|ABABAB...",
     .kind = K::kArrangementMenu,
     // The three-phrase menu numbers "ABCBAB..." 11.
     .max = 11,
     .value = 0,
     .help = "Specify arrangement of phrases.\nThe menu items depend on the number of phrases."},
    {.key = "list",
     .label = "Phrase List",
     .kind = K::kPhraseList,
     .min = 1,
     .max = 100,
     .value = 1,
     .help = "List of phrases to choose from."},
    {.key = "phrcont_inorder",
     .label = "Preserve phrase order (A: 1st, B: 2nd, C: 3rd...)",
     .kind = K::kCheckBox,
     .flags = kCV | F::kAffectsTrack,
     .max = 1,
     .value = 0,
     .format = "%.0f",
     .help =
         "The phrases will be selected in the order as they are in the list.\nBy default they are selected "
         "randomly from the list."},
};

const PitchP kFingerpicking[] = {
    {.key = "notesel",
     .label = "Notes to use:",
     .kind = K::kAllowedNotes,
     .max = 15,
     .value = 0,
     .format = "#1,#2,#3,#4,#5",
     .help = "Set which notes the phrase generator uses.\nBy default the [b]Fingerpicking Generator[/b] uses "
             "5 chord "
             "notes,\nbut any notes or voicing can be used"},
    {.key = "bass",
     .label = "Dedicated Bass|None|Bottom Note|Bottom Two Notes",
     .kind = K::kChoice,
     .max = 2,
     .value = 1,
     .help = "Bass notes are placed to whole bars (and restart positions).\nThey are treated differently "
             "from other "
             "notes"},
    {.key = "retrigger",
     .label = "Retrigger",
     .flags = kSliderFlags,
     .caps = 1,
     .min = 0,
     .max = 32,
     .value = 8,
     .format = "%.0f",
     .help = "Specify if/when the pattern is restarted in quarter note offset.\n0 means the pattern is "
             "continuous, "
             "and never restarts.",
     .text = "OFF",
     .text3 = "32"},
    {.key = "sustain",
     .label = "Sustain Notes|No|Yes",
     .kind = K::kChoice,
     .max = 1,
     .value = 1,
     .help = "When checked, each note will last until the next note on the same string."},
    {.key = "pattern",
     .label = "Custom pattern (optional):",
     .kind = K::kTextField,
     .max = 2,
     .value = 1,
     .help =
         "Enter string pattern, leave empty to use a random pattern.\nStrings are numbered 6 (lowest) to 1 "
         "(highest).\nUse space to separate the events, you can use multiple strings at once: e.g. 6 53 4 "
         "21  \n[b]Note[/b]: the above 'Dedicated bass' setting is ignored for custom patterns!"},
};

const PitchP kRandomMelody[] = {
    {.key = "options",
     .label =
         "Options|Wide Melody (Bigger Steps)|Last Note Is 'I'|Force Chord Note For Notes Longer Than 2/4",
     .kind = K::kMultiMenu,
     .max = 7,
     .value = 7,
     .help = "Specify melody options"},
    {.key = "harmonyprob",
     .label = "Harmony Note Probability",
     .min = 0,
     .max = 1,
     .value = 0.5f,
     .format = "%0F %%",
     .help =
         "Specify the probability when a note becomes chord note.\nThis is not an exact percentage of chord "
         "notes because a note can be chord note by chance.",
     .text = "0%",
     .text3 = "100%"},
    {.key = "noterange",
     .label = "Note Range",
     .kind = K::kRangeSlider,
     .min = 12,
     .max = 96,
     .value = 43,
     .value2 = 65,
     .value3 = 6,
     .format = "%s",
     .help = "Specify the melody note range",
     .text = "C0",
     .text3 = "C7"},
    {.key = "repetition",
     .label = "Note Repetition Probability",
     .min = 0,
     .max = 1,
     .value = 0.2f,
     .format = "%0F %%",
     .help = "Specify the probability of a note repeating.",
     .text = "0%",
     .text3 = "100%"},
};

const PitchP kDyadsRun[] = {
    {.key = "direction",
     .label = "Motion|Upwards|Downwards",
     .kind = K::kChoice,
     .max = 1,
     .value = 1,
     .help = "Specify motion direction."},
    {.key = "interval",
     .label = "Interval|Third|Fourth|Fifth|Sixth|Seventh|Octave",
     .kind = K::kChoice,
     .max = 5,
     .value = 0,
     .help = "Specify interval."},
    {.key = "poly",
     .label = "Polyphony",
     .flags = kSliderFlags,
     .caps = 1,
     .min = 2,
     .max = 12,
     .value = 2,
     .format = "%.0f",
     .help = "Specify polyphony.",
     .text = "2",
     .text3 = "12"},
};

const PitchP kPianoRun[] = {
    {.key = "tech",
     .label =
         "Technique|Straddle|Straddle Without Middle Note|2-1 Breakup|3-1 Breakup|Waterfall|Waterfall Using "
         "Inversions",
     .kind = K::kWideChoice,
     .max = 5,
     .value = 5,
     .help = "Specify technique to use."},
    {.key = "direction",
     .label = "Motion|Upwards|Downwards|Up-Down|Down-Up|Up-Down-Up-Down...|Down-Up-Down-Up...",
     .kind = K::kChoice,
     .max = 3,
     .value = 2,
     .help = "Specify motion direction."},
    {.key = "upmotion",
     .label = "Up Motion Range",
     .flags = kSliderFlags,
     .caps = 1,
     .min = 1,
     .max = 40,
     .value = 19,
     .format = "%.0f",
     .help = "Specify the number of events when moving up.",
     .text = "1",
     .text3 = "40"},
    {.key = "dnmotion",
     .label = "Down Motion Range",
     .flags = kSliderFlags,
     .caps = 1,
     .min = 1,
     .max = 40,
     .value = 22,
     .format = "%.0f",
     .help = "Specify the number of events when moving down.",
     .text = "1",
     .text3 = "40"},
};

const PitchP kStringsStaccato[] = {
    {.key = "poly",
     .label = "Polyphony",
     .flags = kSliderFlags,
     .caps = 1,
     .min = 3,
     .max = 12,
     .value = 9,
     .format = "%.0f",
     .help = "Specify polyphony.",
     .text = "3",
     .text3 = "12"},
    {.key = "density",
     .label = "Density|Low|Low+Medium|Low+Medium+High|Medium|Medium+High|High",
     .kind = K::kMenu,
     .max = 5,
     .value = 2,
     .help = "Specify note density:\n- Low: Patterns containing less than 4 events per 4 beats\n- Medium: "
             "Patterns "
             "containing exactly 4 events per 4 beats\n- High: Patterns containing more than 4 events per 4 "
             "beats"},
};

const PitchP kArpeggiator[] = {
    {.key = "notesel",
     .label = "Notes to use:",
     .kind = K::kAllowedNotes,
     .max = 15,
     .value = 0,
     .format = "#1,#2,#3,#4,#5,#6,#7",
     .help = "Set which notes the phrase generator uses.\nBy default the [b]Arpeggiator[/b] uses chord "
             "notes,\nbut "
             "any notes can be used"},
    {.key = "shape",
     .label = "Shape|Up|Down|Up-Down|Up&Down|Down-Up|Down&Up|Converge|Diverge|Con&Diverge|Pinky Up|Pinky "
              "Up-Down|Thumb Up|Thumb Up-Down|Random|Random Neighbor",
     .kind = K::kWideChoice,
     .max = 14,
     .value = 0,
     .help = "Specify ARP shape. 'Up&Down' and 'Down&Up' shapes repeat the top and bottom note."},
    {.key = "keyrange",
     .label = "Key Range",
     .flags = kSliderFlags,
     .caps = 1,
     .min = 1,
     .max = 16,
     .value = 3,
     .format = "%.0f",
     .help = "Specify the number of chord notes to use.",
     .text = "1",
     .text3 = "16"},
    {.key = "retrigger",
     .label = "Retrigger",
     .flags = kSliderFlags,
     .caps = 1,
     .min = 0,
     .max = 32,
     .value = 4,
     .format = "%.0f",
     .help = "Specify if/when the pattern is restarted in quarter note offset.\n0 means the pattern is "
             "continuous, "
             "and never restarts.",
     .text = "OFF",
     .text3 = "32"},
    {.key = "fill",
     .label = "Fill Between Notes",
     .kind = K::kCheckBox,
     .max = 1,
     .value = 0,
     .format = "%.0f"},
    {.key = "fillvelo",
     .label = "Velocity For Filled Notes",
     .flags = kSliderFlags,
     .caps = 1,
     .min = 0,
     .max = 127,
     .value = 100,
     .format = "%.0f",
     .help = "Specify the 'Note On' velocity used when the previous option is enabled. When 0, the default "
             "velocity is used.",
     .text = "0",
     .text3 = "127"},
};

const PitchP kOstinatoTail[] = {
    {.key = "repeat",
     .label = "Repeat Notes",
     .flags = kSliderFlags,
     .caps = 1,
     .min = 1,
     .max = 4,
     .value = 1,
     .format = "%.0fx",
     .help = "You can repeat individual notes upto 4 times if you want.",
     .text = "1x",
     .text3 = "4x"},
    {.key = "retrigger",
     .label = "Pattern Length (Retrigger)",
     .flags = kSliderFlags,
     .caps = 1,
     .min = 1,
     .max = 32,
     .value = 8,
     .format = "%.0f/4",
     .help = "Specify pattern length. The number of variations are set for the pattern length.",
     .text = "1/4",
     .text3 = "32/4"},
    {.key = "chdbase",
     .label = "Insert Chord Root Note Every",
     .flags = kSliderFlags,
     .caps = 1,
     .min = 0,
     .max = 32,
     .value = 8,
     .format = "%.0f",
     .help = "Insert chord root note one octave below every Nth event (not 1/4 note!).",
     .text = "OFF",
     .text3 = "32"},
    {.key = "numvaria",
     .label = "Changed Notes Count",
     .flags = kSliderFlags,
     .caps = 1,
     .min = 0,
     .max = 32,
     .value = 4,
     .format = "%.0f",
     .help =
         "Here set the number of notes to change randomly in 'pattern length' duration.\nDownbeats and the "
         "first 3 notes are never changed.",
     .text = "NONE",
     .text3 = "32"},
};

const PitchP kPitchRhythmMapper[] = {
    {.key = "mapping",
     .label = "Rhythm mapping|Direct 1:1 mapping|Preserve phrase shape",
     .kind = K::kChoice,
     .max = 1,
     .value = 1},
    {.key = "opt",
     .label =
         "Mapping options|Use rhythm note length (Direct 1:1 mapping)|Join notes before applying rhythm "
         "(Preserve phrase shape)|Remove unmatched notes (Preserve phrase shape)|Preserve original accents "
         "(Preserve phrase shape)",
     .kind = K::kToggles,
     .flags = kCV | F::kRowEnd,
     .max = 31,
     .value = 3,
     .help = "Specify options for the rhythm mapping."},
    {.key = "restore",
     .label = "Restore original phrase",
     .kind = K::kRestoreButton,
     .max = 1,
     .value = 0,
     .help = "Restore original phrase which is stored internally in Rhythm Mapper"},
};

const PitchP kRandomNote[] = {
    {.key = "noterange",
     .label = "Note Range",
     .kind = K::kRangeSlider,
     .min = 0,
     .max = 127,
     .value = 0,
     .value2 = 127,
     .value3 = 1.0f,
     .format = "%s",
     .help = "Specify note range where a random note is selected from",
     .text = "C-1",
     .text3 = "G9"},
    {.key = "velocity",
     .label = "Velocity Range",
     .kind = K::kRangeSlider,
     .min = 0,
     .max = 127,
     .value = 0,
     .value2 = 127,
     .value3 = 1.0f,
     .format = "%.0f",
     .help = "Specify velocity range",
     .text = "0",
     .text3 = "127"},
};

const PitchP kModernChordPattern[] = {
    {.key = "chordplacement",
     .label = "Chord Placement|None|Auto|All",
     .kind = K::kChoice,
     .max = 2,
     .value = 1,
     .help = "Select which events represent chord notes."},
    {.key = "chordnote",
     .label =
         "Chord Notes|Root|3rd|5th|7th|9th|Root -1 Octave|3rd -1 Octave|5th -1 Octave|7th -1 Octave|9th -1 "
         "Octave",
     .kind = K::kToggles,
     .max = 1023,
     .value = 7,
     .help = "Select the usable chord notes. You can select multiple values."},
    {.key = "chordpolyphony",
     .label = "Chord Polyphony|Full Polyphony|One Chord Note At A Time",
     .kind = K::kChoice,
     .max = 3,
     .value = 0,
     .help = "Chord notes usage: polyphonic or monophonic."},
    {.key = "chordnotelen",
     .label = "Chord Note Length|As In Rhythm|Until Next Chord|Until Next Chord-16th Note|16th Note",
     .kind = K::kChoice,
     .max = 3,
     .value = 2,
     .help = "Chord notes length option"},
    {.key = "bassplacement",
     .label = "Bass Placement|None|Auto|All",
     .kind = K::kChoice,
     .max = 2,
     .value = 1,
     .help = "Select which events represent bass notes."},
    {.key = "bassnote",
     .label = "Bass Note|Random|Chord Root|3rd|5th",
     .kind = K::kChoice,
     .max = 3,
     .value = 0,
     .help = "Select the bass note. You can specify octave offset below."},
    {.key = "bassoctave",
     .label = "Bass Note Octave|-1|-2|-3",
     .kind = K::kToggles,
     .max = 15,
     .value = 1,
     .help = "Select the bass note octave offset. You can select multiple values."},
    {.key = "bassnotelen",
     .label = "Bass Note Length|As In Rhythm|Until Next Bass|Until Next Bass-16th Note|16th Note",
     .kind = K::kChoice,
     .max = 3,
     .value = 3,
     .help = "Chord notes length option"},
};

// Rows of the piano pattern and strum pattern generators after their panel parameter: hidden choices.
struct HiddenChoice
{
    const char* key;
    const char* label;
    float min;
    float max;
    float value;
    const char* help;
};

constexpr HiddenChoice kPianoChordPattern[] = {
    {"position", "Position", 0, 3, 0, "Decide if the root note, the 3rd or 5th should be in the bass."},
    {"mode", "Mode", 0, 10, 8,
     "Decide between rhythmic chords or arpeggiated chords.\nThe rhythm generator will be used in both cases "
     "for the left hand."},
    {"7th", "7th note placement", 0, 1, -2,
     "7th note placement (if the chord includes the note, otherwise this is ignored)."},
    {"7thdrop", "7th note drop by one octavee", 0, 1, 1, "Drop the 7th note by one octave."},
    {"9th", "9th note placement", 0, 1, -1,
     "9th note placement (if the chord includes the note, otherwise this is ignored)."},
    {"9thdrop", "9th note drop by one octavee", 0, 1, 1, "Drop the 9th note by one octave."},
    {"11th", "11th note placement", 0, 1, -1,
     "11th note placement (if the chord includes the note, otherwise this is ignored)."},
    {"11thdrop", "11th note drop by one octavee", 0, 1, 1, "Drop the 11th note by one octave."},
    {"13th", "13th note placement", 0, 1, -1,
     "13th note placement (if the chord includes the note, otherwise this is ignored)."},
    {"13thdrop", "13th note drop by one octavee", 0, 1, 1, "Drop the 13th note by one octave."},
    {"bass", "Bass Pattern", 0, 1, -10, "Specify Bass Pattern."},
    {"bassvelo", "Bass Velocity", 0, 127, 90, "Specify Bass Velocity from 0 to 127 (max)."},
    {"humanstart", "Humanize Note Start Times", 0, 1, 0, "Humanize Note Start Times."},
    {"humanstart2", "Humanize Note Start Times For Simultaneous Notes", 0, 1, 0,
     "Humanize Simultaneous Note Start Times."},
    {"humanlength", "Humanize Note Length", 0, 1, 0, "Humanize Note Lengths."},
    {"humanvelo", "Humanize Note Velocities", 0, 1, 0, "Humanize Note Velocities."},
    {"rootless", "Rootless", 0, 1, 0,
     "Omit the root note.\nIgnored for patterns without the root note, e.g. 3-5-7"},
};

constexpr HiddenChoice kStrumPattern[] = {
    {"strongpluckvelo", "Hard Pluck Velocity", 0, 127, 120,
     "Specify Hard Pluck Velocity from 0 to 127 (max).\nDefault: 120"},
    {"medpluckvelo", "Normal Pluck Velocity", 0, 127, 100,
     "Specify Normal Pluck Velocity from 0 to 127 (max).\nDefault: 100"},
    {"softpluckvelo", "Soft Pluck Velocity", 0, 127, 80,
     "Specify Soft Pluck Velocity from 0 to 127 (max).\nDefault: 80"},
    {"muteks", "Mute Keyswitch", 0, 127, 26, "Specify Mute Keyswitch note from 0 to 127.\nDefault: D1 (26)"},
    {"lastusedstrm", "Last Used Strums", 0, 127, 0, ""},
    {"usesoftstrumasmute", "Use soft strum as mute", 0, 1, 0, ""},
    {"usenonmutedks", "Use keyswitch for non-muted notes", 0, 1, 0, ""},
    {"nonmuteks", "Non-mute Keyswitch", 0, 127, 27,
     "Specify Non-Mute Keyswitch note from 0 to 127.\nDefault: D#1 (27)"},
    {"useautomute", "Use auto-mute for short notes", 0, 1, 0, ""},
    {"automute", "Auto-mute Note Length", 1, 8, 2, "Specify note length for auto-muting short notes"},
};

void AddHiddenChoices(PhraseController& controller, std::span<const HiddenChoice> rows)
{
    for (const HiddenChoice& row : rows)
        AddParameter(controller, {.key = row.key,
                                  .label = row.label,
                                  .kind = K::kChoice,
                                  .flags = kCV | F::kHidden,
                                  .min = row.min,
                                  .max = row.max,
                                  .value = row.value,
                                  .help = row.help});
}

// The Markov movement categories, in parameter order; the first eight move to a new note and have a step set.
struct MarkovCategory
{
    const char* key;
    const char* label;
    bool rising; // step set of +1..+7, else -1..-7
};

constexpr MarkovCategory kMarkovCategories[] = {
    {"135", "Higher Than Both", true},
    {"132", "Between", false},
    {"130", "Lower Than Both", false},
    {"536", "Higher Than 2nd Last", true},
    {"534", "Between", true},
    {"532", "Lower Than Both", false},
    {"335", "Higher After Repetition", true},
    {"331", "Lower After Repetition", false},
    {"121", "Repeat 2nd Last", false},
    {"212", "Repeat 2nd Last", false},
    {"122", "Repeat Last", false},
    {"211", "Repeat Last", false},
    {"111", "Repeat Last", false},
};
constexpr int kMarkovMovingCategories = 8;
} // namespace

void InitializeChordGenerator(PhraseController& controller)
{
    Name(controller, "Chord Generator");
    AddParameters(controller, kChordGenerator);
    controller.callback = &RunChordGenerator;
}

void InitializeGenericGenerator(PhraseController& controller)
{
    Name(controller, "Generic Generator");
    AddParameters(controller, kGenericGenerator);
    PhraseParameter& repetition = *controller.ParameterAt(3);
    repetition.text_4 = PString("Repeat Last: %.0f %%");
    repetition.text_5 = PString("Other");
    repetition.text_6 = PString("Second Last: %.0f %%");
    repetition.text_7 = PString("Other");
    controller.callback = &RunGenericGenerator;
}

void InitializeBassGenerator(PhraseController& controller)
{
    Name(controller, "Bass Generator");
    AddParameters(controller, kBassGenerator);
    controller.callback = &RunBassGenerator;
}

void InitializeVidudeZazavev(PhraseController& controller)
{
    Name(controller, "Vidude Zazavev");
    AddParameters(controller, kVidude);
    // The "src" envelope's points stand for the two phrases the morpher bridges, the source first: the track
    // points them at its neighbours whenever it checks its phrase list. Ticks of their own keep tidying the
    // curve from merging them into one.
    MIDICCCurve& phrases = controller.ParameterAt(0)->curve;
    phrases.AddPoint(0, 0.0f);
    phrases.AddPoint(1, 0.0f);
    controller.callback = &RunPhraseMorpher;
}

void InitializePhraseContainer(PhraseController& controller)
{
    Name(controller, "Phrase Container");
    AddParameters(controller, kPhraseContainer);
    controller.callback = &RunPhraseContainer;
}

void InitializePercussionGenerator(PhraseController& controller)
{
    Name(controller, "Percussion Generator");
    AddParameter(
        controller,
        {.key = "complexui", .label = "UI", .kind = K::kCustomPanel, .min = 1, .max = 100, .value = 1});
    controller.callback = &RunPercussionGenerator;
}

void InitializeMotiveGenerator(PhraseController& controller)
{
    Name(controller, "Motive Generator");
    AddParameter(
        controller,
        {.key = "complexui", .label = "UI", .kind = K::kMelodyEditorLink, .min = 1, .max = 100, .value = 1});
    controller.callback = &RunMotiveGenerator;
    PrepareMotiveGeneratorSettings(controller);
}

void InitializeFingerpickingGenerator(PhraseController& controller)
{
    Name(controller, "Fingerpicking Generator");
    AddParameters(controller, kFingerpicking);
    controller.callback = &RunFingerpickingGenerator;
}

void InitializeRandomMelodyGenerator(PhraseController& controller)
{
    Name(controller, "Random Melody Generator");
    AddParameters(controller, kRandomMelody);
    controller.callback = &RunRandomMelodyGenerator;
}

void InitializeMelodyGenerator(PhraseController& controller)
{
    Name(controller, "Melody Generator");
    const std::string notes = NoteEntries();
    AddParameter(controller, {.key = "mode", .kind = K::kMenu, .max = 4, .value = 1});
    controller.ParameterAt(0)->label = PString(
        "Mode|Scale notes only (independent of harmony)|Downbeat is always a chord note|Downbeat and "
        "on-beat (1st and 3rd beat) is always a chord note|Chord notes only|Scale notes+chord notes (even if "
        "not all chords are on scale)");
    AddParameter(
        controller,
        {.key = "meloptions",
         .label = "Options|#  Penultimate note is step above chord root|#  Penultimate note is step above "
                  "tonic|#  Penultimate note is step below tonic|#Future3|#Future4|#Future5|#Future6|"
                  "-Conversion:|  Convert Notes To 'Chord Note+Scale Step' Form|#Future9|#Future10|"
                  "#Future11|-Allowed Notes (When Chord Notes Used):|  Allow 2nd to be a melody note|  "
                  "Allow 7th to be a melody note",
         .kind = K::kMultiMenu,
         .flags = kCV | F::kRowStart,
         .max = 1,
         .value = 0});
    AddParameter(
        controller,
        {.key = "allowedmotion",
         .label = "Allowed Motion|-Allowed Up-Motion:|  Minor Second|  Major Second|  Minor 3rd|  Major 3rd|"
                  "  Perfect 4th|  Perfect 5th|  Minor 6th|  Major 6th|  Octave|#FutureBit10|#FutureBit11|"
                  "-Allowed Down-Motion:|  Minor Second|  Major Second|  Minor 3rd|  Major 3rd|  Perfect "
                  "4th|  Perfect 5th|  Minor 6th|  Major 6th|  Octave",
         .kind = K::kMultiMenu,
         .flags = kCV | F::kRowEnd,
         .max = 4187134,
         .value = 516222});
    AddParameter(controller, {.key = "firstnote", .kind = K::kMenu, .max = 88, .value = 1});
    controller.ParameterAt(3)->label =
        Text("First Note|Chord Root Note|Any Chord Note|Any Scale Note In Note "
             "Range|Near To Middle Scale Note in Note Range" +
             notes);
    AddParameter(controller, {.key = "lastnote", .kind = K::kMenu, .max = 88, .value = 3, .value3 = 2});
    controller.ParameterAt(4)->label = Text(
        "Last Note|Tonic|Step Above Tonic|Step Below Tonic|Last Chord Root Note (Tonic If Chord Is I)|Any "
        "Chord Note|Any Scale Note In Note Range|Near To Middle Scale Note in Note Range" +
        notes);
    AddParameter(
        controller,
        {.key = "mel2ndlastnote",
         .label = "2nd Last Note|Unspecified|Tonic|Step Above Tonic|Step Below Tonic|Last Chord Root Note|"
                  "Step Above Last Chord Root Note|Step Below Last Chord Root Note",
         .kind = K::kMenu,
         .max = 88,
         .value = 0});
    AddParameter(
        controller,
        {.key = "climax",
         .label = "Climax|No Climax|First Note+Random Allowed Offset|First Note+Minor 3rd (3 Semitones)|"
                  "First Note+Major 3rd (4 Semitones)|First Note+Perfect 4th (5 Semitones)|First "
                  "Note+Perfect 5th (7 Semitones)|First Note+Minor 6th (8 Semitones)|First Note+Major 6th "
                  "(9 Semitones)|First Note+Octave|First Note+Octave+Minor 3rd (15 Semitones)|First "
                  "Note+Octave+Major 3rd (16 Semitones)",
         .kind = K::kMenu,
         .max = 10,
         .value = 3});
    AddParameter(
        controller,
        {.key = "afterleap",
         .label = "After Leap|Step in the opposite direction|Step in any directions|Step or smaller leap in "
                  "opposite direction|Leap in opposite direction|Any step or leap (Allow 2 leaps in the "
                  "same direction)",
         .kind = K::kMenu,
         .max = 4,
         .value = 4});
    AddParameter(controller, {.key = "stepleapprop",
                              .label = "Steps/Leaps Proportion",
                              .kind = K::kProportionSlider,
                              .min = 0,
                              .max = 100,
                              .value = 70,
                              .format = "%.0f",
                              .text = "Steps: %.0f %%",
                              .text2 = "Leaps: %.0f %%"});
    AddParameter(controller, {.key = "repetition",
                              .label = "Note Repetition",
                              .caps = 1,
                              .min = 0,
                              .max = 100,
                              .value = 10,
                              .format = "%.1f %%",
                              .text = "0",
                              .text3 = "100%"});
    AddParameter(controller, {.key = "noterange",
                              .label = "Note Range",
                              .kind = K::kRangeSlider,
                              .min = 12,
                              .max = 96,
                              .value = 43,
                              .value2 = 65,
                              .value3 = 6,
                              .format = "%s",
                              .text = "C0",
                              .text3 = "C7"});
    AddParameter(controller, {.key = "expectedmovemnt",
                              .label = "Movement",
                              .caps = 1,
                              .min = 0,
                              .max = 100,
                              .value = 0,
                              .format = "%.1f %%",
                              .text = "Random",
                              .text3 = "Expected"});
    controller.callback = &RunMelodyGenerator;
}

void InitializeMelodyGeneratorV2(PhraseController& controller)
{
    Name(controller, "Melody Generator v2");
    AddParameter(
        controller,
        {.key = "scaleprob",
         .label = "Scale tone usage|Tonic (I)|Supertonic (II)|Mediant (III)|Subdominant (IV)|Dominant (V)|"
                  "Submediant (VI)|Subtonic (VII)|-|Use the master track scale",
         .kind = K::kMultiMenu,
         .flags = kCV | F::kRowEnd,
         .max = 127,
         .value = 29});
    AddParameter(
        controller,
        {.key = "allowedmotion",
         .label = "Allowed motion|-Allowed up-motion:|  Minor Second|  Major Second|  Minor 3rd|  Major 3rd|"
                  "  Perfect 4th|  Perfect 5th|  Minor 6th|  Major 6th|  Octave|#FutureBit10|#FutureBit11|"
                  "-Allowed down-motion:|  Minor Second|  Major Second|  Minor 3rd|  Major 3rd|  Perfect "
                  "4th|  Perfect 5th|  Minor 6th|  Major 6th|  Octave",
         .kind = K::kMultiMenu,
         .flags = kCV | F::kRowEnd,
         .max = 4187134,
         .value = 2089470});
    AddParameter(controller,
                 {.key = "firstnote",
                  .label = "First note|Chord root note|Any chord note|Any scale note in note range|Near to "
                           "middle scale note in note range",
                  .kind = K::kMenu,
                  .max = 88,
                  .value = 0});
    AddParameter(
        controller,
        {.key = "lastnote",
         .label = "Last note|Tonic|Step above tonic|Step below tonic|Last chord root note (tonic if chord "
                  "is I)|Any chord note|Any scale note in note range|Near to middle scale note in note "
                  "range|Any note",
         .kind = K::kMenu,
         .max = 7,
         .value = 3,
         .value3 = 2});
    AddParameter(
        controller,
        {.key = "afterleap",
         .label = "After leap|Step in the opposite direction|Step in any directions|Step or smaller leap in "
                  "opposite direction|Leap in opposite direction|Any step or leap (allow 2 leaps in the "
                  "same direction)",
         .kind = K::kMenu,
         .max = 4,
         .value = 4});
    AddParameter(controller, {.key = "stepleapprop",
                              .label = "Steps/Leaps proportion",
                              .kind = K::kProportionSlider,
                              .min = 0,
                              .max = 100,
                              .value = 70,
                              .format = "%.0f",
                              .text = "Steps: %.0f %%",
                              .text2 = "Leaps: %.0f %%"});
    AddParameter(controller, {.key = "repetition",
                              .label = "Note repetition",
                              .caps = 1,
                              .min = 0,
                              .max = 100,
                              .value = 10,
                              .format = "%.1f %%",
                              .text = "0",
                              .text3 = "100%"});
    AddParameter(controller, {.key = "noterange",
                              .label = "Note range",
                              .kind = K::kRangeSlider,
                              .min = 12,
                              .max = 96,
                              .value = 43,
                              .value2 = 65,
                              .value3 = 6,
                              .format = "%s",
                              .text = "C0",
                              .text3 = "C7"});
    AddParameter(controller, {.key = "expectedmovemnt",
                              .label = "Movement",
                              .caps = 1,
                              .min = 0,
                              .max = 100,
                              .value = 0,
                              .format = "%.1f %%",
                              .text = "Random",
                              .text3 = "Expected"});
    controller.callback = &RunMelodyGeneratorV2;
}

void InitializeDyadsRunGenerator(PhraseController& controller)
{
    Name(controller, "Dyads Run Generator");
    AddParameters(controller, kDyadsRun);
    controller.callback = &RunDyadsRunGenerator;
}

void InitializePianoRunGenerator(PhraseController& controller)
{
    Name(controller, "Piano Run Generator");
    AddParameters(controller, kPianoRun);
    controller.callback = &RunPianoRunGenerator;
}

void InitializeStringsStaccatoGenerator(PhraseController& controller)
{
    Name(controller, "Strings Staccato Generator");
    AddParameters(controller, kStringsStaccato);
    controller.callback = &RunStringsStaccatoGenerator;
}

void InitializeArpeggiator(PhraseController& controller)
{
    Name(controller, "Arpeggiator");
    AddParameters(controller, kArpeggiator);
    controller.callback = &RunArpeggiator;
}

void InitializeRest(PhraseController& controller)
{
    Name(controller, "Rest");
    controller.callback = &RunRest;
}

void InitializeOstinatoGenerator(PhraseController& controller)
{
    Name(controller, "Ostinato Generator");
    AddParameter(controller,
                 {.key = "pattern",
                  .label =
                      "Pattern|1-3-5|5-3-1|1-3-5-3|5-3-1-3|1-5-3-5|5-1-3-1|1-3-1-5|5-3-5-1|1-3-5-1-5-3-1-5|"
                      "1-3-5-3-1-5-3-1-3-5|3-1|3-1-1-1|1-3-5-6|1-2-1-3-1-4-1-5|5-1-4-1-3-1-2-1|1-3-4-5-4-3|"
                      "1-3-4-5-4-3-1-3|5-1-4-1 V|5-1-5-1 V",
                  .kind = K::kWideChoice,
                  .max = 19,
                  .value = 2,
                  .help = "Specify pattern to use. 1=lowest chord note, 3=3rd, 5=5th, etc."});
    AddParameters(controller, kOstinatoTail);
    std::string motion = "Possible Intervals";
    for (int step = 1; step <= 7; ++step)
        motion += "|+" + std::to_string(step) + (step == 1 ? " Scale Step" : " Scale Steps");
    for (int step = 1; step <= 7; ++step)
        motion += "| -" + std::to_string(step) + (step == 1 ? " Scale Step" : " Scale Steps");
    AddParameter(controller, {.key = "allowedmotion",
                              .kind = K::kMultiMenu,
                              .max = 16383,
                              .value = 1927,
                              .help = "Specify allowed up-motion intervals"});
    controller.ParameterAt(5)->label = Text(motion);
    controller.callback = &RunOstinatoGenerator;
    controller.ParameterAt(5)->label = Text(motion);
}

void InitializeMarkovGenerator(PhraseController& controller)
{
    // Every setting but "learn" is a descriptor control whose default is the Markov state's.
    Name(controller, "DUVO Duvazozuriz");
    constexpr uint32_t kFlags = kCV | F::kRowEnd | F::kAffectsTrack;
    const PitchP rows[] = {
        {.key = "learn",
         .label = "MIDI file:",
         .kind = K::kMIDIFileDrop,
         .flags = kFlags,
         .value = 0,
         .text = "Empty"},
        {.key = "expectedness",
         .label = "Expectedness:",
         .kind = K::kDescriptorControl,
         .flags = kFlags,
         .min = 0,
         .max = 1,
         .value = 0.8f,
         .format = "%0F %%",
         .text = "Low",
         .text3 = "High"},
        {.key = "matchrhy",
         .label = "Matching rhythm priority:",
         .kind = K::kDescriptorControl,
         .flags = kFlags,
         .min = 0,
         .max = 1,
         .value = 0.75f,
         .format = "%0F %%",
         .text = "Low",
         .text3 = "High"},
        {.key = "matchmov",
         .label = "Matching melody priority:",
         .kind = K::kDescriptorControl,
         .flags = kFlags,
         .min = 0,
         .max = 1,
         .value = 0.5f,
         .format = "%0F %%",
         .text = "Low",
         .text3 = "High"},
        {.key = "matchscl",
         .label = "Matching scale note priority:",
         .kind = K::kDescriptorControl,
         .flags = kFlags,
         .min = 0,
         .max = 1,
         .value = 0.5f,
         .format = "%0F %%",
         .text = "Low",
         .text3 = "High"},
        {.key = "noterange",
         .label = "Note range:",
         .kind = K::kDescriptorControl,
         .flags = kFlags,
         .min = 0,
         .max = 127,
         .value = 24,
         .value2 = 84},
        {.key = "scaleopt",
         .label = "Scale option:|Use chromatic scale|Prepare a 7-degree scale from the notes|Find a suitable "
                  "major/minor scale",
         .kind = K::kDescriptorControl,
         .flags = kFlags,
         .min = 0,
         .max = 2,
         .value = 2},
        {.key = "chordnopt",
         .label = "Chord notes:|Keep original semitone intervals|Adjust chord notes to scale",
         .kind = K::kDescriptorControl,
         .flags = kFlags,
         .min = 0,
         .max = 1,
         .value = 1},
        {.key = "longestchain",
         .label = "Longest continuous chain:",
         .kind = K::kDescriptorControl,
         .flags = kFlags,
         .min = 1,
         .max = 20,
         .value = 4,
         .format = "%d"},
        {.key = "biggestjump",
         .label = "Biggest leap allowed:",
         .kind = K::kDescriptorControl,
         .flags = kFlags,
         .min = 4,
         .max = 24,
         .value = 12,
         .format = "%d"},
        {.key = "allowrep",
         .label = "Repetitions allowed:|Allow A > A|Allow AA > A|Allow ABA > B|Allow ABCAB > C",
         .kind = K::kDescriptorControl,
         .flags = kFlags,
         .min = 0,
         .max = 15,
         .value = 0},
        {.key = "structure",
         .label = "Structure:",
         .kind = K::kDescriptorControl,
         .flags = kFlags,
         .value = 0},
        {.key = "veloequal",
         .label = "Velocity equalization:",
         .kind = K::kDescriptorControl,
         .flags = kFlags,
         .min = 0,
         .max = 1,
         .value = 1},
    };
    AddParameters(controller, rows);
    InstallMarkovStateCompanion();
    controller.markov = NewMarkovCompanion();
    controller.callback = &RunMIDITransformer;
}

void InitializeMarkovMelodyGenerator(PhraseController& controller)
{
    Name(controller, "Markov Melody Generator");
    for (int i = 0; i < static_cast<int>(std::size(kMarkovCategories)); ++i)
    {
        const MarkovCategory& category = kMarkovCategories[i];
        const std::string key = category.key;
        const bool plainDisplay = key == "212" || key == "211";
        AddParameter(controller, {.key = "",
                                  .label = "",
                                  .kind = K::kMarkovGraph,
                                  .flags = plainDisplay ? 0u : F::kRowStart,
                                  .caps = 0,
                                  .value = 0,
                                  .help = "Movement based on last two notes."});
        PhraseParameter& display = controller.parameters.back();
        display.key = Text(key + "grf");
        display.label = Text("Markov" + key);

        const bool rowEnd = key == "212" || key == "211";
        AddParameter(controller,
                     {.key = "",
                      .label = category.label,
                      .kind = K::kSlider,
                      .flags = kCV | F::kExtraWideLabel | F::kSliderMark | (rowEnd ? F::kRowEnd : 0u),
                      .caps = 1,
                      .min = 0,
                      .max = 100,
                      .value = key == "111" ? 0.0f : 20.0f,
                      .format = "%.0f",
                      .help = "Weight for probability.",
                      .text = "0",
                      .text3 = "100"});
        controller.parameters.back().key = Text(key);

        if (i >= kMarkovMovingCategories) continue;
        const bool narrow = key == "135" || key == "532";
        const char* help =
            (key == "130" || key == "536")
                ? "Specify possible scale step offset for the next note compared to the second last note."
            : (key == "132" || key == "534")
                ? "Specify possible scale step offset for the next note compared to the last note.\nPlease "
                  "note that "
                  "the resulting note will be guaranteed between the last two notes,\neven if the required "
                  "note "
                  "offsets are unselected."
                : "Specify possible scale step offset for the next note compared to the last note.";
        AddParameter(controller,
                     {.key = "",
                      .label = category.rising
                                   ? "Next Note|+1|+2|+3|+4|+5|+6|+7"
                                   : "Next Note|\u22121|\u22122|\u22123|\u22124|\u22125|\u22126|\u22127",
                      .kind = K::kToggles,
                      .flags = kCV | F::kRowEnd | F::kCompactToggles,
                      .max = 127,
                      .value = narrow ? 3.0f : 7.0f,
                      .help = help});
        controller.parameters.back().key = Text("opt" + key);
    }
    AddParameter(controller, {.key = "rndprst",
                              .label = "['dice'] Randomize!",
                              .kind = K::kButton,
                              .caps = 0,
                              .value = 0,
                              .help = "Press this button to randomize parameters."});
    AddParameter(controller, {.key = "reset",
                              .label = "['clea'] Reset",
                              .kind = K::kButton,
                              .flags = F::kRowEnd,
                              .caps = 0,
                              .value = 0,
                              .help = "Press this button to reset parameters."});
    AddParameter(
        controller,
        {.key = "learn",
         .label = "Learn:",
         .kind = K::kPhraseDrop,
         .flags = kCV | F::kRowEnd | F::kAffectsTrack,
         .value = 0,
         .help = "Drop a monophonic phrase or MIDI file here.\nHold down Ctrl during dropping to replace the "
                 "rhythm too,\notherwise only the notes are analysed.",
         .text = "Empty"});
    AttachMarkovMelodyLearnedPhrase(controller);
    controller.callback = &RunMarkovMelodyGenerator;
}

void InitializePianoChordPatternGenerator(PhraseController& controller)
{
    Name(controller, "Piano Chord Pattern Generator");
    AddParameter(controller, {.key = "pianopattern",
                              .label = "UI",
                              .kind = K::kPianoPatternPanel,
                              .min = 1,
                              .max = 100,
                              .value = 1.0f});
    AddHiddenChoices(controller, kPianoChordPattern);
    controller.callback = &RunPianoChordPatternGenerator;
}

void InitializeStrumPatternGenerator(PhraseController& controller)
{
    Name(controller, "Strum Pattern Generator");
    AddParameter(controller, {.key = "strumpattern",
                              .label = "UI",
                              .kind = K::kStrumPatternPanel,
                              .min = 1,
                              .max = 100,
                              .value = 1.0f});
    controller.parameters.back().int_value = 0;
    AddHiddenChoices(controller, kStrumPattern);
    controller.callback = &RunStrumPatternGenerator;
}

void InitializeModernChordPatternGenerator(PhraseController& controller)
{
    Name(controller, "Modern Chord Pattern Generator");
    AddParameters(controller, kModernChordPattern);
    controller.callback = &RunModernChordPatternGenerator;
}

void InitializeRhythmMapper(PhraseController& controller)
{
    Name(controller, "Rhythm Mapper");
    AddParameters(controller, kPitchRhythmMapper);
    controller.callback = &RunRhythmMapper;
}

void InitializeRandomNoteGenerator(PhraseController& controller)
{
    Name(controller, "Random Note Generator");
    AddParameters(controller, kRandomNote);
    controller.callback = &RunRandomNoteGenerator;
}
