// The option pages of the "MIDI Recaster" page that drive the melody, accent, chord and shape operations of
// the recast engine. Each button runs one operation; an option of the operation that is current runs it
// again from its frozen input and draws, so that dragging an option shows its effect on the same notes.
#include "editor/recaster/MIDIRecasterContext.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "generate/generators/PhraseDB.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/DescriptorTables.h"
#include "ui/controls/NoteControls.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/controls/UIspec.h"
#include "ui/controls/ViewOptionDescriptors.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIWrappingLabel.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using namespace descriptor_tables;

// Tested against the modifiers a button hands to its click handler. The handlers that look at it
// pass the outcome as the engine's first argument: a plain click gives true, while a click with
// this bit held gives false and goes on from the current notes.
constexpr int kOptionPageCtrl = 0x2;
// The highest values of the chord note range's two ends.
constexpr int16_t kChordNoteLowMax = 73;
// The two maxima must stay 12 apart. A lowest note at its top value of 73 pushes the highest note
// to 73 + 12 = 85, which its selector can still show.
constexpr int16_t kChordNoteHighMax = 85;

// The same width is set as minimum and maximum, so a gap neither stretches nor shrinks when the
// row is laid out. The factor goes through PFontManager::ScaleSize and so is not a pixel count.
UIElement* OptionPageGap(float factor)
{
    const float width = PFontManager::ScaleSize(factor);
    return (new UIElement(0u, 0))->SetSizeLimits(width, width, 1, 1, -2, 0.5f);
}

// A narrow page breaks a row into further lines, each label staying with its control.
UIFlowRow* OptionPageRow(const char* name)
{
    auto* row = new UIFlowRow(name, -1, PFontManager::ScaleSize(0.2f));
    row->KeepLabelsWithNext();
    // In the narrowest page a label goes above a control too wide to share a line with it.
    row->BreakKeptWhenNarrow();
    return row;
}

// The page's plain action button; the handler gets the modifiers held at the click.
UIButton* OptionPageButton(const char* label, const char* help, std::function<void(int modifiers)> click)
{
    // The handler is called without a test for an empty function, so each caller has to supply
    // one. The modifiers come from the pressed button itself, which is why the inner callback
    // takes it as a parameter.
    auto* button = new UIButton(label, [click = std::move(click)](UIButton* pressed)
                                { click(pressed->LastModifiers()); });
    button->SetHelpText(help);
    button->SetRounded(0xA30000, PFontManager::Get()->GetLineHeight() / 2, false);
    // The label doubles as the element's name, glyph markup included, so rewording a button also
    // changes the name it can be looked up by.
    button->SetName(label);
    return button;
}

// Ties a choice field to a variable. The field keeps a reference to it, so the variable has to
// outlive the field; the options passed in here live in the engine, not on the stack of the page
// builder.
template <typename T>
UIUniversalController2T<T>* OptionPageChoice(const char* name, const char* help, T& bound,
                                             std::initializer_list<std::pair<const char*, T>> choices,
                                             std::function<void()> changed)
{
    auto* field = new UIUniversalController2T<T>();
    for (const auto& [label, value] : choices)
        field->AddValue(label, value);
    field->SetHelpText(help);
    field->SetName(name);
    // The starting value goes in before the change callback is attached, so filling the field
    // while the page is built cannot run an operation on the notes.
    field->SetValue(bound);
    field->fOnChange = [&bound, changed = std::move(changed)](UIUniversalController2T<T>* chosen)
    {
        // The variable is written before the callback runs, because the callbacks take no value
        // and the engine reads the new setting from its options.
        bound = chosen->GetValue();
        if (changed) changed();
    };
    return field;
}

// "For all notes", "For 1 note", "For %d notes" …
UIUniversalController2T<short>* OptionPageCountChoice(const char* name, const char* help, int16_t& bound,
                                                      const char* zero, const char* one, const char* many,
                                                      int first, std::function<void()> changed)
{
    auto* field = new UIUniversalController2T<short>();
    // A null text leaves out the entry for 0, for settings where no count at all makes no sense.
    // The connecting notes use it that way, while the pitch randomizer passes "For all notes" for
    // 0.
    if (zero != nullptr) field->AddValue(zero, 0);
    field->AddValue(one, 1);
    // The plural text is a format with one %d: for k = 3, "For %d notes" becomes "For 3 notes".
    // The singular has its own text and is added before the loop, so the loop starts at 2.
    for (int k = 2; k <= 49; ++k)
        field->AddValue(PString::Format(many, k).String(), static_cast<short>(k));
    (void)first;
    field->SetHelpText(help);
    field->SetName(name);
    field->SetValue(bound);
    field->fOnChange = [&bound, changed = std::move(changed)](UIUniversalController2T<short>* chosen)
    {
        bound = chosen->GetValue();
        if (changed) changed();
    };
    return field;
}

// The callback takes no value. Those passed in here read the bound variable or the engine's
// options, so they count on the variable being written before they are called. A null callback
// makes a slider that only stores its value.
UIElement* OptionPageSlider(float& bound, const char* label, double min, double max, double width,
                            const char* format, const char* left, const char* right, const char* help,
                            std::function<void()> changed)
{
    return CreateUIElementFor(bound, Slider(label, min, max, width, 0.0, format, left, right, help),
                              std::move(changed));
}

// A slider of a row that keeps its whole width wherever a line has room for it, and alone on a line of the
// narrowest page gives up some of it rather than widen the page.
UIElement* OptionPageShrinkingSlider(UIFlowRow* row, UIElement* slider)
{
    slider->SetSizeLimits(-1, -1, -1, -1, PROPORTIONAL_RESIZE, -1);
    // The lower limit that goes with the shrinking. The sliders given to this function are created
    // with a width of 20 and may go down to 14 scaled units, no further.
    slider->AddLayoutRule(UI_SET_MINW, PFontManager::ScaleSize(14.0f));
    row->AddChild(slider);
    // Has to follow AddChild, as the rule is about a slider that is already one of the row's
    // children.
    row->ShrinkOnlyAlone(slider);
    return slider;
}

// Ties a whole percentage from 0 to 100 to an int16_t option. What the percentage means, such as
// 100% standing for velocity 127 with the accents, is left to the engine. As with the choice
// fields, the value is set before the callback is attached.
UIValueSelector<short>* OptionPagePercent(int16_t& bound, const char* name, const char* help,
                                          std::function<void()> changed)
{
    auto* selector = new UIValueSelector<short>(0);
    selector->Setup(0, 100, 1, 1, "%d", "%");
    selector->SetHelpText(help);
    selector->SetName(name);
    selector->SetValue(bound);
    selector->SetChangeCallback(
        [&bound, changed = std::move(changed)](UIValueSelector<short>* field)
        {
            bound = field->GetValue();
            if (changed) changed();
        });
    return selector;
}

UIElement* OptionPageLine()
{
    return new UIBorder(1, 0.0f);
}
} // namespace

// Gathers the usable progressions of the chord library and hands them to the engine in one list.
// Without a library the list stays empty and the engine is still called, so it has to cope with
// having no formulas. Meant to run inside RunRecast, which reports the message and refreshes.
void MIDIRecasterContext::RandomizeProgression()
{
    // The library's progressions in scale degrees are the formulas, each for major or minor scales.
    std::vector<RecastEngine::ProgressionFormula> formulas;
    if (ChordProgressionDB* library = GetChordProgressionDB())
        library->ForEachProgression(
            [library, &formulas](DatabaseRecord& record, ChordProgression& progression)
            {
                PString kind;
                // Records whose "progkind" cannot be computed, or is neither "1" (major) nor "2",
                // are passed over. The callback returns false for these and for collected records
                // alike, so its result does not tell whether a record was used.
                if (!library->GetComputedField(&record, "progkind", &kind)) return false;
                const bool major = kind == "1";
                if (!major && kind != "2") return false;
                RecastEngine::ProgressionFormula formula;
                formula.major = major;
                // The chords are copied by value, because the formulas are used after the walk
                // through the library has ended and must not point into the progression lent to
                // this callback.
                for (int i = 0; i < progression.CountChords(); ++i)
                    formula.chords.push_back(*progression.GetChord(i));
                formulas.push_back(std::move(formula));
                return false;
            });
    fEngine.RandomizeProgression(formulas);
}

// The frame that the page's buttons and re-running options put around an engine call. The
// operation is called at once and not kept, so it may capture what is alive at the call. An
// operation started without this frame would miss the current selection and leave the view
// unrefreshed.
void MIDIRecasterContext::RunRecast(const std::function<void()>& operation)
{
    // Comes before the operation, so that the engine works on what is selected in the roll now and
    // not on the selection of an earlier run.
    TakeSelectionFromRoll();
    operation();
    // An empty message means there is nothing to report. The second argument tells an ordinary
    // message from one that the engine gave another colour. The refresh below happens in both
    // cases, since an operation with a message may still have changed notes.
    if (!fEngine.GetMessage().IsEmpty())
        Feedback(fEngine.GetMessage().String(), fEngine.GetMessageColour() == RecastEngine::kMessageColour);
    Refresh(true);
}

// Builds the melody page. The generator's settings in the first two rows have no re-run: they are
// stored and take effect with the next press of "Generate melody". Only the number of notes for
// random pitches acts at once, and only while that operation is current.
UIElement* MIDIRecasterContext::CreateRecasterMelodyOptions()
{
    RecastOptions& o = fEngine.options;
    o.fPitchRandomCount = std::clamp<int16_t>(o.fPitchRandomCount, 0, 50);
    // The range control works on int16_t values while the engine keeps these two as int, so it is
    // bound to a copy held in members. The copy is limited to the control's range: an engine value
    // of 20 is shown as 36.
    fMelodyRange[0] = static_cast<int16_t>(std::clamp(o.fMelodyLow, 36, 84));
    fMelodyRange[1] = static_cast<int16_t>(std::clamp(o.fMelodyHigh, 36, 84));
    auto* page = new UIElement(VERTICAL, "melodyoptions", 0, 0);

    UIFlowRow* melodyRow = OptionPageRow("melodyrow1");
    UIElement* row = melodyRow;
    row->AddChild(OptionPageButton("['flsh'] Generate melody",
                                   "Generate the melody.\nLocked notes will be preserved.",
                                   [this](int)
                                   {
                                       RunRecast(
                                           [this]
                                           {
                                               // The library is handed over before each generation
                                               // instead of once when the page is built, so one
                                               // that becomes available later is still picked up.
                                               // With no library the engine keeps what it has.
                                               if (GetPhraseDB() != nullptr)
                                                   fEngine.SetPhraseLibrary(GetPhraseDB());
                                               fEngine.GenerateMelodyV2();
                                           });
                                   }));
    row->AddChild(OptionPageGap(1));
    OptionPageShrinkingSlider(melodyRow, OptionPageSlider(o.fStepLeapRatio, "Steps/leaps:", 0.0, 1.0, 20.0,
                                                          "%0F %%", "Leaps", "Steps",
                                                          "The melody consist of steps (jump to previous or "
                                                          "next scale note)\nand leaps (bigger jumps on the "
                                                          "scale "
                                                          "up or down).\nYou can set the proportion of steps "
                                                          "and leaps.\n100% means only steps, 0% means only "
                                                          "leaps will be used.",
                                                          nullptr));
    row->AddChild(OptionPageGap(1));
    OptionPageShrinkingSlider(
        melodyRow,
        OptionPageSlider(o.fRepetitionProbability, "Repetition:", 0.0, 1.0, 20.0, "%0F %%", "Never", "Always",
                         "The probability of repeating the previous melody note.\nMelodies often have "
                         "repeated notes.",
                         nullptr));
    row->AddChild(OptionPageGap(1));
    UIspec range = Described(SPEC_NOTE_RANGE, "Note Range:", -2,
                             "Melody note range. The range should be at least one octave.");
    // The ends 36 and 84 are the same as in the clamp of fMelodyRange at the top of this method.
    // Change them together, or the control could start with a value outside its range.
    WithNumbers(range, SpecNumber(36), SpecNumber(84), SpecNumber(12), SpecNumber(0));
    row->AddChild(CreateUIElementFor(fMelodyRange[0], fMelodyRange[1], range,
                                     [this]
                                     {
                                         // Both ends are written back whichever one moved, so a
                                         // change in which the control shifts the other end too
                                         // reaches the engine complete.
                                         fEngine.options.fMelodyLow = fMelodyRange[0];
                                         fEngine.options.fMelodyHigh = fMelodyRange[1];
                                     }));
    page->AddChild(row);

    row = OptionPageRow("melodyrow2");
    row->AddChild(OptionPageGap(2));
    row->AddChild(new UIString("Chord notes: ", false));
    UIspec bits = Described(SPEC_FLAG_BUTTONS, "", -3, "Select allowed melody notes for the current chord");
    // One bit per chord degree. Root, 3rd and 5th together are 1 + 4 + 16 = 21, and all seven make
    // 127, the mask used for reading and for writing the option.
    WithChoices(bits, {{"Root", 1},
                       {"2nd/9th", 2},
                       {"3rd", 4},
                       {"4th/11th", 8},
                       {"5th", 16},
                       {"6th/13th", 32},
                       {"7th", 64}});
    // The buttons work on a member copy, which the callback narrows to int16_t. With the mask at
    // both ends the value stays within 0 to 127, so the cast loses nothing.
    fMelodyChordBits = o.fMelodyChordNotes & 127;
    row->AddChild(CreateUIElementFor(
        fMelodyChordBits, bits,
        [this] { fEngine.options.fMelodyChordNotes = static_cast<int16_t>(fMelodyChordBits & 127); }));
    row->AddChild(OptionPageGap(2));
    auto* more = new UIButton("", [this](UIButton* pressed) { OpenMoreMelodySettings(pressed); });
    more->SetupAsIconButton(FourCC("morh"), FourCC("morh"), true, "More melody settings", 0, 0.9f, 0, 0);
    more->SetRounded(0xA30000, -1, false);
    more->SetName("moremelodysettings");
    row->AddChild(more);
    page->AddChild(row);
    page->AddChild(OptionPageLine());

    row = OptionPageRow("melodyrow3");
    row->AddChild(OptionPageButton(
        "['flsh'] Randomize pitches",
        "Use one of the enabled pitch offsets on random notes.\nYou can use diatonic offsets (in scale "
        "steps) or "
        "chromatic offsets (in semitones).",
        [this](int modifiers) {
            // The button passes true as the second argument and the count choice below passes
            // false. That is the difference between a new press, which should give a new result,
            // and a re-run that shows another setting on the same draws.
            RunRecast([this, modifiers]
                      { fEngine.RandomizePitches((modifiers & kOptionPageCtrl) == 0, true); });
        }));
    row->AddChild(OptionPageCountChoice("pitchrandomcount",
                                        "The number of notes to apply random pitch transposition on",
                                        o.fPitchRandomCount, "For all notes", "For 1 note", "For %d notes", 2,
                                        [this]
                                        {
                                            // The check keeps the choice from starting an
                                            // operation that the user has not asked for. If
                                            // something else is current, the new count is just
                                            // stored and waits for the button.
                                            if (fEngine.GetAlgorithm() == recast_algorithm::kRandomPitches)
                                                RunRecast([this] { fEngine.RandomizePitches(true, false); });
                                        }));
    row->AddChild(OptionPageGap(1));
    auto* offsets = new UIButton("", [this](UIButton* pressed) { OpenPitchOffsetSettings(pressed); });
    offsets->SetupAsIconButton(FourCC("morh"), FourCC("morh"), true, "More pitch offset settings", 0, 0.9f, 0,
                               0);
    offsets->SetRounded(0xA30000, -1, false);
    offsets->SetName("morepitchoffsetsettings");
    row->AddChild(offsets);
    row->AddChild(OptionPageGap(1));
    page->AddChild(row);
    return page;
}

// Builds the content of the layer opened from the melody page. The controls are bound straight to
// the engine's options and have no callbacks, so a change is stored at once but the melody on
// screen stays as it is until it is generated again.
UIElement* MIDIRecasterContext::PrepareOtherMelodyOptions()
{
    RecastOptions& o = fEngine.options;
    // Limits the value to the five menu entries below, numbered 0 to 4, so that the menu has an
    // entry to show for it.
    o.fAfterLeap = std::clamp(o.fAfterLeap, 0, 4);
    auto* content = new UIElement(VERTICAL, "moremelodyoptions", 0, 0);
    const char* leapHelp = "The melody consist of steps(jump to previous or next scale note)\nand "
                           "leaps(bigger jumps on the scale up "
                           "or down).\nYou can set the proportion of steps and leaps.\n100% means only "
                           "steps, 0% means only leaps "
                           "will be used.";
    UIspec afterLeap = Described(SPEC_MENU, "After Leap:", -2, leapHelp);
    WithChoices(afterLeap, {{"Step in the opposite direction", 0},
                            {"Step anywhere", 1},
                            {"Step or small leap in the opposite direction", 2},
                            {"Leap in the opposite direction", 3},
                            {"Anything", 4}});
    content->AddChild(CreateUIElementFor(o.fAfterLeap, afterLeap, nullptr));
    UIspec motion = Described(SPEC_FLAG_MENU, "Allowed motion:", -2, "Allowed steps and leaps in semitones");
    // Upward and downward motion share one integer. Each downward interval lies 12 bits above its
    // upward twin: a major third is 16 going up and 16 << 12 = 0x10000 going down. The headings
    // have values of their own, 1 and 4096, so the intervals begin at 2 and 8192. Renumbering an
    // entry would change the meaning of values already held.
    WithChoices(motion, {{"-Allowed up-motion:", 1},
                         {"  Minor Second", 2},
                         {"  Major Second", 4},
                         {"  Minor 3rd", 8},
                         {"  Major 3rd", 16},
                         {"  Perfect 4th", 32},
                         {"  Perfect 5th", 64},
                         {"  Minor 6th", 128},
                         {"  Major 6th", 256},
                         {"  Octave", 512},
                         {"#FutureBit10", 1024},
                         {"#FutureBit11", 2048},
                         {"--", 2048},
                         {"-Allowed down-motion:", 4096},
                         {"  Minor Second", 8192},
                         {"  Major Second", 0x4000},
                         {"  Minor 3rd", 0x8000},
                         {"  Major 3rd", 0x10000},
                         {"  Perfect 4th", 0x20000},
                         {"  Perfect 5th", 0x40000},
                         {"  Minor 6th", 0x80000},
                         {"  Major 6th", 0x100000},
                         {"  Octave", 0x200000}});
    content->AddChild(CreateUIElementFor(o.fAllowedMotion, motion, nullptr));
    content->AddChild(OptionPageSlider(o.fExpectedMovement, "Movement:", 0.0, 1.0, 20.0, "%0F %%", "Random",
                                       "Expected",
                                       "Specify the probability of 'expected' movement.\nWhen set to 100%: 7 "
                                       "will move up to the root, \nand 4 "
                                       "will move down to the third (and other rules).\nPlease note that "
                                       "sometimes the 'expected' movement\nis "
                                       "not possible when other conditions do not allow it.",
                                       nullptr));
    return content;
}

void MIDIRecasterContext::OpenMoreMelodySettings(UIButton* button)
{
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    // Left before the content is built, so nothing is created that no window would take over. This
    // covers a null button as well as a button whose window is not a UIWindowBase.
    if (window == nullptr) return;
    const PRect frame = button->GetFrame();
    const float middle = std::floor((frame.left + frame.right) / 2);
    // The anchor is a point without width or height, at the middle of the button's lower edge.
    // With left 100 and right 131 the middle is 115.5, and floor makes it the whole coordinate
    // 115.
    const PRect anchor(middle, frame.bottom, middle, frame.bottom);
    const layer_id id = window->OpenStandardModalLayer(anchor, 1, PrepareOtherMelodyOptions(),
                                                       "More melody settings", 0, 0, {});
    // The opener can be set only now, because the layer's id does not exist before the layer has
    // been opened.
    window->SetLayerOpener(id, button);
}

// Builds the accent page. The first row reads as a sentence made of texts and controls, such as
// "strong accent: 90% at every 2nd beat", so the order of its children matters. The second row
// belongs to a separate operation that randomizes the velocities.
UIElement* MIDIRecasterContext::CreateRecasterAccentOptions()
{
    RecastOptions& o = fEngine.options;
    // These limits match the entries of the two choice fields below: 1 to 6 for "every" to "every
    // 6th", and 0 or 1 for beat or event. New entries need wider limits here, or the value falls
    // back the next time the page is built.
    o.fAccentEvery = std::clamp<int16_t>(o.fAccentEvery, 1, 6);
    o.fAccentUnit = std::clamp<int16_t>(o.fAccentUnit, 0, 1);
    auto* page = new UIElement(VERTICAL, "accentoptions", 0, 0);
    // Shared by the controls of the first row. Each keeps its own copy, which holds nothing but
    // the context pointer, so it stays valid after this method returns.
    const auto again = [this]
    {
        if (fEngine.GetAlgorithm() == recast_algorithm::kSetAccents)
            RunRecast([this] { fEngine.SetAccents(); });
    };

    UIElement* row = OptionPageRow("accentrow1");
    row->AddChild(
        OptionPageButton("Set accents:",
                         "Set 'note on' velocities\n\nThis is applied on unlocked selected notes, or all "
                         "unlocked notes if there is no selection.",
                         [this](int) { RunRecast([this] { fEngine.SetAccents(); }); }));
    row->AddChild(new UIString("strong accent: ", false));
    row->AddChild(OptionPagePercent(o.fStrongAccent, "strongaccent",
                                    "Strong accent. 100% means 'Note On' velocity 127.", again));
    row->AddChild(new UIString("  at  ", false));
    const char* everyHelp = "Place strong accent on every Nth beat (signature denominator) or rhythm event";
    row->AddChild(OptionPageChoice<short>("accentevery", everyHelp, o.fAccentEvery,
                                          {{"every", 1},
                                           {"every 2nd", 2},
                                           {"every 3rd", 3},
                                           {"every 4th", 4},
                                           {"every 5th", 5},
                                           {"every 6th", 6}},
                                          again));
    row->AddChild(OptionPageGap(0.5f));
    row->AddChild(
        OptionPageChoice<short>("accentunit", everyHelp, o.fAccentUnit, {{"beat", 0}, {"event", 1}}, again));
    row->AddChild(OptionPageGap(1));
    row->AddChild(new UIString("weak accent: ", false));
    row->AddChild(OptionPagePercent(
        o.fWeakAccent, "weakaccent",
        "Weak accent on all other (not strong) notes. 100% means 'Note On' velocity 127.", again));
    page->AddChild(row);

    const auto randomAgain = [this] { RunRecast([this] { fEngine.RandomizeAccents(true, false); }); };
    row = OptionPageRow("accentrow2");
    row->AddChild(OptionPageButton(
        "['flsh'] Randomize accents",
        "Randomize 'note on' velocities\nCtrl-click for successive randomization, that is applying this "
        "again on "
        "the current notes.\n\nThis is applied on unlocked selected notes, or all unlocked notes if there is "
        "no "
        "selection.",
        [this](int modifiers) {
            // The modifier test is turned round on purpose: without the key the first argument is
            // true and randomizing starts over from the original velocities; with the key it is
            // false and the change is put on top of the last result.
            RunRecast([this, modifiers]
                      { fEngine.RandomizeAccents((modifiers & kOptionPageCtrl) == 0, true); });
        }));
    row->AddChild(OptionPageChoice<short>("accentperevent",
                                          "Select notes or events.\nAn 'event' is multiple notes beginning "
                                          "at the same position (e.g. a chord).",
                                          o.fAccentRandomPerNote, {{"for events", 0}, {"for notes", 1}},
                                          randomAgain));
    row->AddChild(OptionPageGap(1));
    row->AddChild(OptionPageSlider(o.fAccentRandomAmount, "", 0.0, 1.0, 18.0, "Amount: %0F %%", "0%", "100%",
                                   "This value determines the percentage of random change", randomAgain));
    page->AddChild(row);
    return page;
}

// Builds the chord page from three kinds of parts. The notice is listed for monophonic phrases,
// the voicing, progression and "Make monophonic" rows for polyphonic ones, and the add/remove row
// is not listed, so it is there for both. UpdateControlLists does the actual hiding and showing.
UIElement* MIDIRecasterContext::CreateRecasterChordsOptions()
{
    RecastOptions& o = fEngine.options;
    auto* page = new UIElement(VERTICAL, "chordoptions", 0, 0);
    // In the narrowest window the notice breaks between its words.
    auto* notice = new UIWrappingLabel("Options displayed for polyphonic phrase only");
    notice->lineSpacing = false;
    notice->SetName("polyphoniconly");
    page->AddChild(OnlyWhen(notice, true));

    UIElement* row = OptionPageRow("voicingrow");
    OnlyWhen(row, false);
    row->AddChild(
        OptionPageButton("Extend voicing['down']",
                         "Add a voicing note below the lowest note\n(unless the lowest note is locked)",
                         [this](int) { RunRecast([this] { fEngine.ExtendVoicingDown(); }); }));
    row->AddChild(
        OptionPageButton("['flsh'] Widen voicing",
                         "Select the voicing with the biggest distance between pitches\nbased on 'density' "
                         "and 'note range' (only the unlocked notes)",
                         [this](int)
                         {
                             // Remembered before the run, so that a later change of density or
                             // note range repeats the kind of voicing made last, widened or
                             // random.
                             fVoicingWiden = true;
                             RunRecast([this] { fEngine.VoiceChords(true); });
                         }));
    row->AddChild(
        OptionPageButton("['flsh'] Randomize voicing",
                         "Create random chord voicing based on 'density' and 'note range'\n(only the "
                         "unlocked notes)",
                         [this](int)
                         {
                             fVoicingWiden = false;
                             RunRecast([this] { fEngine.VoiceChords(false); });
                         }));
    // A voicing option re-runs the voicing from the notes it started from.
    const auto revoice = [this]
    {
        if (fEngine.GetAlgorithm() == recast_algorithm::kVoicing)
            RunRecast(
                [this]
                {
                    // VoiceChords has no argument for starting over, so the restart is a call of
                    // its own and must come first. Without it, each step of a dragged slider would
                    // voice the result of the step before, and moving the slider back would not
                    // bring the earlier notes back.
                    fEngine.RestartAlgorithm(recast_algorithm::kVoicing);
                    fEngine.VoiceChords(fVoicingWiden);
                });
    };
    row->AddChild(OptionPageGap(1));
    row->AddChild(OptionPageSlider(o.fVoicingDensity, "", 0.0, 1.0, 14.0, "Density: %0F %%", "Min", "Max",
                                   "This value determines the number of voicing notes to use", revoice));
    row->AddChild(OptionPageGap(1));
    row->AddChild(OptionPageSlider(o.fVoicingRange, "", 0.0, 1.0, 14.0, "Note range: %0F %%", "Min", "Max",
                                   "The distance between the lowest and highest allowed chord note.",
                                   revoice));
    row->AddChild(OptionPageGap(1));
    auto* more = new UIButton("", [this](UIButton* pressed) { OpenMoreChordSettings(pressed); });
    more->SetupAsIconButton(FourCC("morh"), FourCC("morh"), true, "More chord settings", 0, 0.9f, 0, 0);
    more->SetRounded(0xA30000, -1, false);
    more->SetName("morechordsettings");
    row->AddChild(more);
    page->AddChild(row);

    row = OptionPageRow("newchordsrow");
    OnlyWhen(row, false);
    // 0 stands for "Same" and must survive, so it is kept out of the clamp, which would turn it
    // into 2. Other values are brought to the choices 2 to 5: 1 becomes 2 and 9 becomes 5.
    if (o.fProgressionChordCount != 0)
        o.fProgressionChordCount = std::clamp<int16_t>(o.fProgressionChordCount, 2, 5);
    row->AddChild(OptionPageButton("['flsh'] Randomize progression",
                                   "Use a random chord progression based on the 'chords count'.",
                                   [this](int) { RunRecast([this] { RandomizeProgression(); }); }));
    row->AddChild(new UIString("using chords:", false));
    row->AddChild(OptionPageGap(1));
    // The callback does nothing, so picking a count only stores it. The progression on screen
    // stays until "Randomize progression" is pressed again.
    row->AddChild(OptionPageChoice<short>(
        "progressionchordcount",
        "The number of chords to use for the progression.\n'Same' means keeping the harmonic rhythm.",
        o.fProgressionChordCount, {{"Same", 0}, {"2", 2}, {"3", 3}, {"4", 4}, {"5+", 5}}, [] {}));
    row->AddChild(OptionPageGap(2));
    row->AddChild(OptionPageButton(
        "['flsh'] Form new chords:",
        "Change some chord notes to form another chord.\nThis is not always possible, only when chords are "
        "repeated.",
        [this](int modifiers) {
            RunRecast([this, modifiers] { fEngine.FormNewChords((modifiers & kOptionPageCtrl) == 0, true); });
        }));
    row->AddChild(OptionPageGap(1));
    row->AddChild(OptionPageChoice<short>(
        "newchordcount", "The number of chords to add (where there are repeated chord notes).",
        o.fNewChordCount, {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}},
        [this]
        {
            // The option has already been written when this runs. The arguments true and false ask
            // for a start from the frozen input without new draws, against the button's second
            // argument of true.
            if (fEngine.GetAlgorithm() == recast_algorithm::kNewChords)
                RunRecast([this] { fEngine.FormNewChords(true, false); });
        }));
    page->AddChild(row);

    row = OptionPageRow("addremoverow");
    row->AddChild(new UIString("Add/remove notes:", false));
    // One row of the button table. An entry either adds or removes: a nonzero remove wins and
    // gives the side, -1 for the lowest and 1 for the highest notes. Otherwise interval counts
    // scale degrees, its sign giving the side, so -3 is a third below the lowest note. The scale
    // decides whether that third is major or minor.
    struct chord_note_button
    {
        const char* label;
        const char* help;
        int interval; // 0: remove, side in remove
        int remove;
    };
    static constexpr chord_note_button kButtons[] = {
        {"+3rd['down']", "Add a 3rd note below the lowest note\n(3 or b3 depending on the scale)", -3, 0},
        {"+5th['down']", "Add a 5th note below the lowest note\n(5, b5 or #5 depending on the scale)", -5, 0},
        {"+7th['down']", "Add a 7th note below the lowest note\n(7 or b7 depending on the scale)", -7, 0},
        {"[c:FF0000]['clea'][/c] Lowest", "Remove the lowest notes", 0, -1},
        {"+3rd['up!!']", "Add a 3rd note above the highest note\n(3 or b3 depending on the scale)", 3, 0},
        {"+5th['up!!']", "Add a 5th note above the highest note\n(5, b5 or #5 depending on the scale)", 5, 0},
        {"+7th['up!!']", "Add a 7th note above the highest note\n(7 or b7 depending on the scale)", 7, 0},
        {"[c:FF0000]['clea'][/c] Highest", "Remove the highest notes", 0, 1},
    };
    for (const chord_note_button& entry : kButtons)
    {
        // The two numbers are copied out of the entry so that the click handler, which runs long
        // after the loop, holds plain values and no reference to the loop variable.
        const int interval = entry.interval;
        const int remove = entry.remove;
        row->AddChild(OptionPageButton(entry.label, entry.help,
                                       [this, interval, remove](int)
                                       {
                                           RunRecast(
                                               [this, interval, remove]
                                               {
                                                   if (remove != 0)
                                                       fEngine.RemoveOuterNotes(remove);
                                                   else
                                                       fEngine.AddChordNote(interval);
                                               });
                                       }));
    }
    page->AddChild(row);

    row = OptionPageRow("monophonicrow");
    // The row has a use only while notes overlap. Once the phrase has become monophonic, the next
    // UpdateControlLists hides it together with the other polyphonic rows.
    OnlyWhen(row, false);
    row->AddChild(OptionPageButton("Make monophonic", "Remove parallel notes to make a monophonic phrase.",
                                   [this](int) { RunRecast([this] { fEngine.MakeMonophonic(); }); }));
    page->AddChild(row);
    return page;
}

// Builds the content of the "More chord settings" layer. Its controls store their values without
// running an operation, so the current voicing changes only when it is run again from the page.
// The timing tolerance is set on the engine itself and applies beyond chords.
UIElement* MIDIRecasterContext::PrepareChordMoreOptionMenu()
{
    RecastOptions& o = fEngine.options;
    // The same limits as the controls get further on, so a value from elsewhere is valid before a
    // control is bound to it.
    o.fChordNoteLow = std::clamp<int16_t>(o.fChordNoteLow, 0, kChordNoteLowMax);
    o.fChordNoteHigh = std::clamp<int16_t>(o.fChordNoteHigh, 0, kChordNoteHighMax);
    o.fMinChordNoteDistance = std::clamp<int16_t>(o.fMinChordNoteDistance, 1, 12);
    auto* content = new UIElement(VERTICAL, "morechordoptions", 0, 0);
    content->AddChild(ChordNoteRangeRow());
    UIspec repeat = Described(SPEC_BUTTON_ROW, "Allow same chord note repeating in voicing:", -2,
                              "Allow repeating the same chord note in the voicing,\ne.g. having C2 and C3 as "
                              "neighbouring notes in the voicing");
    WithChoices(repeat, {{"No", 0}, {"Yes", 1}});
    content->AddChild(CreateUIElementFor(o.fAllowRepeatedChordNote, repeat, nullptr));
    UIspec distance = Described(SPEC_SELECTOR_MODERN, "Minimum distance between chord notes:", -2,
                                "The minimum distance between voiced chord notes when they are generated");
    WithNumbers(distance, SpecNumber(1), SpecNumber(12), SpecNumber(1), SpecNumber(1));
    distance.format = "%d semitone";
    content->AddChild(CreateUIElementFor(o.fMinChordNoteDistance, distance, nullptr));
    // The slider needs a float while the engine keeps a whole number of 1024ths of a whole note,
    // hence the member copy, loaded afresh each time the content is built. The maximum of 64 is
    // 64/1024 = 1/16; a note 1/32 early is 32/1024 off and needs a tolerance of at least 32.
    fToleranceShown = static_cast<float>(fEngine.GetGroupTolerance());
    // The caption stands beside the slider, which shows the value alone.
    UIspec tolerance = Slider(
        "Allowed 'Note On' timing imprecision:", 0.0, 64.0, 14.0, 0.0, "%.0f/1024", "0", "1/16",
        "The largest imprecision of a note beginning that is still accepted: a note that begins 1/32 before "
        "a quarter note\nis still handled as on that quarter note when chords and rhythm events are "
        "found.\nThis applies to the whole MIDI Recaster. The maximum is 1/16 (64/1024).");
    tolerance.labelWidth = -2;
    content->AddChild(CreateUIElementFor(
        fToleranceShown, tolerance,
        [this] { fEngine.SetGroupTolerance(std::clamp(static_cast<int32_t>(fToleranceShown), 0, 64)); }));
    return content;
}

UIElement* MIDIRecasterContext::ChordNoteRangeRow()
{
    // Each end as a note name with a range of its own, at least an octave apart: the lowest note's range
    // ends an octave below the highest note's, so that pushing the high end along always keeps it in range.
    struct range_ends
    {
        UIValueSelector<short>* low = nullptr;
        UIValueSelector<short>* high = nullptr;
    };
    // Each change handler has to reach the other selector, but the lower one is built before the
    // upper one exists. Both handlers share this struct, which is filled in as the selectors are
    // made and stays alive as long as a handler does. It holds plain pointers, so it owns neither
    // selector and forms no ownership cycle.
    auto ends = std::make_shared<range_ends>();
    RecastOptions& o = fEngine.options;
    const auto end = [](short& bound, int16_t max, const char* name, const char* help,
                        std::function<void(UIElement*)> changed)
    {
        UIspec spec = Described(SPEC_NOTE_SELECTOR, "", -2, help);
        WithNumbers(spec, SpecNumber(0), SpecNumber(max), SpecNumber(0), SpecNumber(1));
        // The cast is not checked at run time: it relies on BuildNoteSelector<short> making a
        // UIValueSelector<short>. If that builder comes to return another control or a wrapper,
        // this line has to change with it.
        auto* selector = static_cast<UIValueSelector<short>*>(
            note_controls::BuildNoteSelector<short>(bound, spec, std::move(changed), false));
        selector->SetName(name);
        return selector;
    };
    ends->low = end(o.fChordNoteLow, kChordNoteLowMax, "chordnotelow", "Lowest allowed chord note",
                    [this, ends](UIElement*)
                    {
                        RecastOptions& held = fEngine.options;
                        // Nothing to do while the ends are an octave or more apart. Otherwise the
                        // highest note follows: with 75 on top, moving the lowest to 70 gives 75 -
                        // 12 = 63, which is below 70, so the highest becomes 82.
                        if (held.fChordNoteHigh - 12 >= held.fChordNoteLow) return;
                        held.fChordNoteHigh = static_cast<int16_t>(held.fChordNoteLow + 12);
                        // The option has been written directly above, so the engine already has
                        // the new end when the selector is made to show it.
                        ends->high->SetValue(held.fChordNoteHigh);
                    });
    ends->high = end(o.fChordNoteHigh, kChordNoteHighMax, "chordnotehigh", "Highest allowed chord note",
                     [this, ends](UIElement*)
                     {
                         RecastOptions& held = fEngine.options;
                         // The mirror of the other handler: here the lowest note gives way. With
                         // the lowest at 60, moving the highest to 65 makes the lowest 53. A
                         // highest note of 8 would give -4, which is raised to 0.
                         if (held.fChordNoteHigh - 12 >= held.fChordNoteLow) return;
                         // A highest note below the first octave leaves the lowest at the bottom note.
                         held.fChordNoteLow = static_cast<int16_t>(std::max(held.fChordNoteHigh - 12, 0));
                         ends->low->SetValue(held.fChordNoteLow);
                     });
    auto* pair = new UIElement(HORIZONTAL, "chordnoterange", 0, 0);
    pair->AddChild(ends->low);
    pair->AddChild(new UIString("-", nullptr, 0xFF0000, true));
    pair->AddChild(ends->high);
    return new UILabelGroup("Chord notes range:", -2, pair);
}

// Builds the content anew for each opening, so its controls start from the option values of that
// moment. As with the other layers, a missing window ends the call before anything is built.
void MIDIRecasterContext::OpenMoreChordSettings(UIButton* button)
{
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (window == nullptr) return;
    const PRect frame = button->GetFrame();
    const float middle = std::floor((frame.left + frame.right) / 2);
    const PRect anchor(middle, frame.bottom, middle, frame.bottom);
    const layer_id id = window->OpenStandardModalLayer(anchor, 1, PrepareChordMoreOptionMenu(),
                                                       "More chord settings", 0, 0, {});
    window->SetLayerOpener(id, button);
}

// Lists an element as shown for one kind of phrase only and returns it, so the call can be wrapped
// around an argument. Nothing is hidden yet. The lists hold plain pointers and do not own the
// elements, which therefore have to live as long as UpdateControlLists may run.
UIElement* MIDIRecasterContext::OnlyWhen(UIElement* element, bool monophonic)
{
    // Without this flag a hidden row would still take up its room and leave a blank strip on the
    // page.
    element->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    (monophonic ? fMonophonicControls : fPolyphonicControls).push_back(element);
    return element;
}

// Matches the listed controls to whether the notes overlap. The elements have to be listed before
// the first call: as long as the kind of phrase stays the same the method returns early, so one
// listed later would keep the state it was built with.
void MIDIRecasterContext::UpdateControlLists()
{
    // Hiding counts up through the tree (a hidden page hides its rows too), so the rows' own state is kept
    // here and only a change of the phrase's kind hides or shows them.
    const int monophonic =
        RecastEngine::NotesOverlap(fEngine.GetNotes(), fEngine.GetGroupTolerance()) ? 0 : 1;
    // Returning here also protects the hide count: hiding a row twice for the same kind of phrase
    // would need two Show calls to bring it back.
    if (monophonic == fShowingMonophonic) return;
    const int before = fShowingMonophonic;
    fShowingMonophonic = monophonic;
    std::vector<UIElement*>& shown = monophonic != 0 ? fMonophonicControls : fPolyphonicControls;
    std::vector<UIElement*>& hidden = monophonic != 0 ? fPolyphonicControls : fMonophonicControls;
    // A negative earlier value marks the first pass. The elements are then still visible as built,
    // so only the unsuitable list is hidden; a Show without a Hide before it would upset the
    // count. From then on, a phrase going from polyphonic to monophonic shows one list and hides
    // the other.
    if (before >= 0)
        for (UIElement* element : shown)
            element->Show();
    for (UIElement* element : hidden)
        element->Hide();
    if (fPanel != nullptr) fPanel->RequestRelayout();
}

// Builds the page of the operations that reshape the phrase. The contour and connecting-note rows
// are listed for monophonic phrases; the Markov rows and the removal of short notes stay for both
// kinds.
UIElement* MIDIRecasterContext::CreateRecasterShapeOptions()
{
    RecastOptions& o = fEngine.options;
    o.fConnectCount = std::clamp<int16_t>(o.fConnectCount, 1, 50);
    o.fConnectPosition = std::clamp<int16_t>(o.fConnectPosition, 0, 3);
    o.fShortNoteThreshold = std::clamp<int16_t>(o.fShortNoteThreshold, 1, 8);
    // A float copy for the slider, while the option is an int16_t counting 32nds. The clamp above
    // keeps it within the slider's range of 1 to 8.
    fShortNoteShown = o.fShortNoteThreshold;
    // A reference into the engine, not a copy. The Markov controls are bound to its fields, so
    // this object must not be replaced or moved while the page exists. None of them has a
    // callback: the values are stored and used at the next press of the generator button.
    MarkovState& markov = fEngine.Markov();
    auto* page = new UIElement(VERTICAL, "shapeoptions", 0, 0);

    UIElement* row = OptionPageRow("markovrow");
    row->AddChild(OptionPageButton("['flsh'] Markov generator",
                                   "Use Markov chains to regenerate notes.\nThe dropped MIDI file is "
                                   "analyzed first,\nthen different versions "
                                   "can be generated.\n\n[b]['lock'] Note:[/b] locked notes at the beginning "
                                   "will not change,\nbut other "
                                   "locked notes are not respected by the algorithm.",
                                   [this](int) { RunRecast([this] { fEngine.RegenerateWithMarkov(); }); }));
    row->AddChild(OptionPageGap(1));
    row->AddChild(CreateUIElementFor(markov.expectedness, markovExpectednessValueSpec(), nullptr));
    row->AddChild(OptionPageGap(1));
    row->AddChild(
        CreateUIElementFor(markov.noteRangeLow, markov.noteRangeHigh, markovNoteRangeSpec(), nullptr));
    row->AddChild(OptionPageGap(1));
    auto* more = new UIButton("", [this](UIButton* pressed) { OpenMoreMarkovSettings(pressed); });
    more->SetupAsIconButton(FourCC("morh"), FourCC("morh"), true, "More Markov generator settings", 0, 0.9f,
                            0, 0);
    more->SetRounded(0xA30000, -1, false);
    more->SetName("moremarkovsettings");
    row->AddChild(more);
    page->AddChild(row);

    row = OptionPageRow("matchingrow");
    row->AddChild(CreateUIElementFor(markov.matchRhythm, markovRhythmValueSpec(), nullptr));
    row->AddChild(OptionPageGap(1));
    row->AddChild(CreateUIElementFor(markov.matchMelody, markovMelodyValueSpec(), nullptr));
    row->AddChild(OptionPageGap(1));
    row->AddChild(CreateUIElementFor(markov.matchScale, markovScaleNoteValueSpec(), nullptr));
    page->AddChild(row);
    page->AddChild(OptionPageLine());

    row = OptionPageRow("contourrow");
    OnlyWhen(row, true);
    fContourShown = fEngine.GetContourFactor();
    // Kept in a member so that ResetContourControl can find the slider later and put it back to 1.
    fContourControl = OptionPageSlider(fContourShown, "", -4.0, 4.0, 18.0, "Contour: %.1fx", "-4x", "+4x",
                                       "Contour transformation.\n\nThis works on monophonic phrases only.",
                                       [this]
                                       {
                                           // The factor must be set first, because ChangeContour
                                           // takes no argument and reads it from the engine. There
                                           // is no check for the current operation here: this row
                                           // has no apply button, so moving the slider is itself
                                           // the way to start the contour change.
                                           fEngine.SetContourFactor(fContourShown);
                                           RunRecast([this] { fEngine.ChangeContour(); });
                                       });
    row->AddChild(fContourControl);
    row->AddChild(OptionPageGap(1));
    row->AddChild(OptionPageButton("Flatten contour", "Makes the notes shape smoother",
                                   [this](int) { RunRecast([this] { fEngine.FlattenContour(); }); }));
    page->AddChild(row);

    row = OptionPageRow("connectrow");
    OnlyWhen(row, true);
    row->AddChild(
        OptionPageButton("['flsh'] Add connecting notes",
                         "Insert 'connecting' notes between melody notes,\nto make a smoother transition "
                         "from one note to the other.\nYou can set connection direction too.",
                         [this](int) { RunRecast([this] { fEngine.AddConnectingNotes(true); }); }));
    // The connecting notes always start again from the input they froze: an option shows its own effect.
    const auto reconnect = [this]
    {
        // As with the other options, a change acts at once only while connecting notes are
        // current. The argument false marks the re-run, where the button above passes true.
        if (fEngine.GetAlgorithm() == recast_algorithm::kConnectingNotes)
            RunRecast([this] { fEngine.AddConnectingNotes(false); });
    };
    row->AddChild(OptionPageCountChoice("connectcount", "The number of connecting notes to insert",
                                        o.fConnectCount, nullptr, "1 note", "%d notes", 2, reconnect));
    row->AddChild(OptionPageGap(1));
    row->AddChild(OptionPageChoice<short>(
        "connectposition",
        "Select the position connecting notes are added.\n\n'Approach' and 'Opposite' depend on the previous "
        "note,\n'Top' adds a new note one scale step higher,\n'Bottom' inserts a note one scale step lower.",
        o.fConnectPosition, {{"Approach", 0}, {"Opposite", 1}, {"Top", 2}, {"Bottom", 3}}, reconnect));
    row->AddChild(OptionPageGap(1));
    // The values are lengths in 1024ths of a whole note, the unit of the timing tolerance too:
    // 1/16 is 64, 3/16 is 3 x 64 = 192 and 1/4 is 256.
    row->AddChild(OptionPageChoice<int>(
        "connectlength", "Select note length used for connecting notes.", o.fConnectLength,
        {{"1/16", 64}, {"1/8", 128}, {"3/16", 192}, {"1/4", 256}}, reconnect));
    page->AddChild(row);

    row = OptionPageRow("shortnotesrow");
    row->AddChild(OptionPageButton("Remove short notes", "Remove notes shorter than the threshold.",
                                   [this](int) { RunRecast([this] { fEngine.RemoveShortNotes(false); }); }));
    row->AddChild(OptionPageGap(1));
    row->AddChild(OptionPageSlider(fShortNoteShown, "", 1.0, 8.0, 16.0, "Length: %.0f/32", "1/32", "1/4",
                                   "All notes will be removed that are shorter than this length",
                                   [this]
                                   {
                                       // The slider moves without steps, so its value is rounded
                                       // to a whole number of 32nds: 3.6 becomes 4, the 4/32 that
                                       // its text shows. The limits are written as long because
                                       // std::clamp needs one type for all its arguments and
                                       // lround returns long.
                                       fEngine.options.fShortNoteThreshold = static_cast<int16_t>(
                                           std::clamp(std::lround(fShortNoteShown), 1L, 8L));
                                       // The threshold is stored in any case, and only a current
                                       // removal is repeated. Here true marks the re-run and the
                                       // button passes false, the other way round from
                                       // AddConnectingNotes.
                                       if (fEngine.GetAlgorithm() == recast_algorithm::kRemoveShortNotes)
                                           RunRecast([this] { fEngine.RemoveShortNotes(true); });
                                   }));
    page->AddChild(row);
    return page;
}

// Builds two blocks of offset buttons, one in scale steps and one in semitones, and a box that
// swaps them. Both blocks work on the same two bit sets, one for up and one for down, so a set bit
// means a number of steps or of semitones depending on the box.
UIElement* MIDIRecasterContext::PreparePitchOffsetMoreOptionMenu()
{
    RecastOptions& o = fEngine.options;
    // With no offset in either direction there would be nothing to transpose by, so both get 3,
    // the bits for the offsets 1 and 2. If just one direction is empty it is left alone, as
    // transposing only up or only down is a valid choice.
    if (o.fPitchOffsetsUp == 0 && o.fPitchOffsetsDown == 0)
    {
        o.fPitchOffsetsUp = 3;
        o.fPitchOffsetsDown = 3;
    }
    fPitchOffsetBits[0] = static_cast<uint16_t>(o.fPitchOffsetsUp);
    fPitchOffsetBits[1] = static_cast<uint16_t>(o.fPitchOffsetsDown);
    auto* content = new UIElement(VERTICAL, "pitchoffsetoptions", 0, 0);
    // Makes one block with a row of buttons for each direction. It reads the texts only while it
    // runs, and its callbacks keep just the context and the side.
    const auto block = [this](const char* name, const char* up, const char* down, int count)
    {
        auto* group = new UIElement(VERTICAL, name, 0, 0);
        group->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        for (int side = 0; side < 2; ++side)
        {
            UIspec bits = Described(SPEC_FLAG_BUTTONS, side == 0 ? up : down, -3,
                                    "The offsets random pitch transposition may use");
            // Bit k stands for the offset k + 1, so +3 is 1 << 2 = 4. The step block has 7 buttons
            // for bits 0 to 6; bits 7 to 11 have buttons in the semitone block only.
            for (int k = 0; k < count; ++k)
                bits.choices.Add(uispec_value::Integer(PString::Format(side == 0 ? "+%d" : "\u2212%d", k + 1),
                                                       int64_t{1} << k));
            // The side is captured by value, since the loop variable is gone by the time a button
            // is pressed. The context is captured as well because the bits are members, which
            // outlive the layer.
            group->AddChild(CreateUIElementFor(fPitchOffsetBits[side], bits,
                                               [this, side]
                                               {
                                                   const auto value =
                                                       static_cast<int16_t>(fPitchOffsetBits[side]);
                                                   if (side == 0)
                                                       fEngine.options.fPitchOffsetsUp = value;
                                                   else
                                                       fEngine.options.fPitchOffsetsDown = value;
                                               }));
        }
        return group;
    };
    UIElement* steps =
        block("scalestepoffsets", "Transpose up (scale steps):", "Transpose down (scale steps):", 7);
    UIElement* semitones =
        block("semitoneoffsets", "Transpose up (semitones):", "Transpose down (semitones):", 12);
    // Both blocks are added and one is hidden straight away, so exactly one is in view from the
    // start. The box then only has to swap them, and nothing is rebuilt while the layer is open.
    content->AddChild(steps);
    content->AddChild(semitones);
    (o.fPitchChromatic != 0 ? steps : semitones)->Hide();
    UIspec chromatic = Described(SPEC_CHECKBOX, "Chromatic transposition", -3,
                                 "Offsets in semitones instead of scale steps");
    // The blocks belong to the same layer as the box: they live as long as its callback can run.
    content->AddChild(CreateUIElementFor(o.fPitchChromatic, chromatic,
                                         [this, steps, semitones]
                                         {
                                             const bool semitone = fEngine.options.fPitchChromatic != 0;
                                             // When the box is on, the step block has to be the
                                             // hidden one. If that already holds, the call ends
                                             // here, because a second Hide on the same block would
                                             // need a second Show. With the box just turned on and
                                             // the steps still visible, the two values differ and
                                             // the blocks are swapped.
                                             if (semitone == steps->IsHidden()) return;
                                             (semitone ? steps : semitones)->Hide();
                                             (semitone ? semitones : steps)->Show();
                                         }));
    return content;
}

// Opening this layer can change settings by itself: when both offset sets are empty, the
// preparation of its content fills in the defaults.
void MIDIRecasterContext::OpenPitchOffsetSettings(UIButton* button)
{
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (window == nullptr) return;
    const PRect frame = button->GetFrame();
    const float middle = std::floor((frame.left + frame.right) / 2);
    const PRect anchor(middle, frame.bottom, middle, frame.bottom);
    const layer_id id = window->OpenStandardModalLayer(anchor, 1, PreparePitchOffsetMoreOptionMenu(),
                                                       "More pitch offset settings", 0, 0, {});
    window->SetLayerOpener(id, button);
}

// Builds the content of the Markov layer. Each control is bound directly to a field of the
// engine's MarkovState, with ranges and texts taken from the spec functions. There are no copies
// to write back and no callbacks, so a change waits for the next run of the generator.
UIElement* MIDIRecasterContext::PrepareMarkovMoreOptions()
{
    MarkovState& markov = fEngine.Markov();
    auto* content = new UIElement(VERTICAL, "moremarkovoptions", 0, 0);
    content->AddChild(CreateUIElementFor(markov.scaleOption, markovScaleOptionSpec(), nullptr));
    content->AddChild(CreateUIElementFor(markov.chordNotesOption, markovChordNotesSpec(), nullptr));
    content->AddChild(CreateUIElementFor(markov.longestChain, markovChainSpec(), nullptr));
    content->AddChild(CreateUIElementFor(markov.biggestLeap, markovLeapSpec(), nullptr));
    content->AddChild(CreateUIElementFor(markov.allowedRepetitions, markovRepetitionsSpec(), nullptr));
    content->AddChild(CreateUIElementFor(markov.structure, structureSpec(), nullptr));
    content->AddChild(CreateUIElementFor(markov.velocityEqualization, markovVelocityEqualSpec(), nullptr));
    return content;
}

void MIDIRecasterContext::OpenMoreMarkovSettings(UIButton* button)
{
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    // The same guard as in the other openers: the content must not be created unless there is a
    // window to give it to.
    if (window == nullptr) return;
    const PRect frame = button->GetFrame();
    const float middle = std::floor((frame.left + frame.right) / 2);
    const PRect anchor(middle, frame.bottom, middle, frame.bottom);
    const layer_id id = window->OpenStandardModalLayer(anchor, 1, PrepareMarkovMoreOptions(),
                                                       "More Markov generator settings", 0, 0, {});
    window->SetLayerOpener(id, button);
}

// Puts the contour slider back to its neutral place once another operation has taken over, because
// the factor it shows no longer describes the notes. The engine's own factor is not touched here;
// the slider's callback writes it before the next contour change.
void MIDIRecasterContext::ResetContourControl()
{
    // Another operation than the contour's has become current: the contour starts again from 1.
    if (fEngine.GetAlgorithm() == recast_algorithm::kContour || fContourShown == 1.0f) return;
    fContourShown = 1.0f;
    // The stored element may be the slider itself or a container around it, depending on what
    // CreateUIElementFor made, so the tree below it is searched with a stack. If the shape page
    // has not been built and the pointer is null, the null test below skips it and the loop ends.
    std::vector<UIElement*> open{fContourControl};
    while (!open.empty())
    {
        UIElement* element = open.back();
        open.pop_back();
        if (element == nullptr) continue;
        if (auto* slider = dynamic_cast<UISliderControl2*>(element))
        {
            slider->SetValue(1.0f);
            slider->Invalidate();
            // The control holds one slider, so the search stops at the first one found.
            return;
        }
        for (int i = 0; i < element->CountChildren(); ++i)
            open.push_back(element->ChildAt(i));
    }
}

// Shows one page of the section and hides the others, keeping the tab buttons in step. Calling it
// again with the same index changes no page but still sets the tabs, so a tab whose state was
// altered by a click is put right.
void MIDIRecasterContext::ShowSectionPage(int32_t index)
{
    if (fSectionPages.empty()) return;
    // An index out of range goes to the nearest page: with three pages, 7 gives 2 and -1 gives 0.
    // The empty list has to be ruled out first, as the upper limit would then be -1 and lie below
    // the lower one.
    fSectionPage = std::clamp<int32_t>(index, 0, static_cast<int32_t>(fSectionPages.size()) - 1);
    // Hiding counts up through the tree (the whole page may be hidden in its tab), so each page's own state
    // is kept here.
    if (fSectionPageHidden.size() != fSectionPages.size())
        fSectionPageHidden.assign(fSectionPages.size(), false);
    for (size_t i = 0; i < fSectionPages.size(); ++i)
    {
        const bool hide = static_cast<int32_t>(i) != fSectionPage;
        // Hide and Show are called only when a page's state changes, which keeps their count
        // balanced. The stored flags start as false because pages are built visible, so the first
        // pass hides every page but the chosen one and calls no Show.
        if (hide != fSectionPageHidden[i])
        {
            if (hide)
                fSectionPages[i]->Hide();
            else
                fSectionPages[i]->Show();
            fSectionPageHidden[i] = hide;
        }
        // The list of tabs may be shorter than the list of pages, for instance when the pages are
        // there before their tabs, so the index is checked for each.
        if (i < fSectionTabs.size()) fSectionTabs[i]->SetState(hide ? 0 : 1);
    }
    // The panel can still be null while the page is being put together. The state of pages and
    // tabs is kept all the same, and only the new layout and repaint are left out.
    if (fPanel != nullptr)
    {
        fPanel->RequestRelayout();
        fPanel->Invalidate();
    }
}
