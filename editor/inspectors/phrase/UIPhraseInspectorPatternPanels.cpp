// The panels of the "Piano Chord Pattern Generator" and the "Strum Pattern Generator" on the Generator page:
// they write the edited copy's generator in place and ask the inspector to regenerate the copy.
#include "editor/inspectors/phrase/StrumPatternEdits.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/phrase/PhraseInstance.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "theory/PitchClass.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/ElementWindowLock.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementHider.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <utility>

namespace
{
// Parameters of the piano chord pattern generator.
constexpr int32_t kPianoHands = 0;
// The numbers are indices passed to ParameterAt, so they must match the order in which the
// generator lays out its parameters. With a wrong index the panel would read and overwrite a
// different setting without any error.
constexpr int32_t kPianoPosition = 1;
constexpr int32_t kPianoMode = 2;
constexpr int32_t kPianoBass = 11;
constexpr int32_t kPianoBassVelocity = 12;
constexpr int32_t kPianoRootless = 17;
// The hands parameter is a bit word stored as a float. 0x100 is 256 and 0x80 is 128, so both bits
// together give 384, which is kBothHands; 256 alone is the right hand and 0 is neither.
constexpr uint32_t kRightHand = 0x100;
constexpr uint32_t kLeftHand = 0x80;
constexpr int32_t kBothHands = 384;
constexpr int32_t kPlacementCount = 4;
// The 7th, 9th, 11th and 13th rows: their placement parameter (the drop parameter follows it).
constexpr std::array<int32_t, kPlacementCount> kPlacementParameters = {3, 5, 7, 9};
// Runs parallel to kPlacementParameters: row r takes title r and parameter r. Row 1 is "9th:",
// with its placement in parameter 5 and its drop in 6.
constexpr std::array<const char*, kPlacementCount> kPlacementTitles = {"7th:", "9th:", "11th:", "13th:"};

// Parameters of the strum pattern generator.
constexpr int32_t kHardVelocity = 1;
constexpr int32_t kNormalVelocity = 2;
constexpr int32_t kSoftVelocity = 3;
constexpr int32_t kMuteKeySwitch = 4;
constexpr int32_t kSoftAsMute = 6;
// Parameters 7 and 8 form a pair, as do 9 and 10: the first is the on/off switch and the second is
// the value that the switch makes editable in the options layer.
constexpr int32_t kUseNonMuteKeySwitch = 7;
constexpr int32_t kNonMuteKeySwitch = 8;
constexpr int32_t kUseAutoMute = 9;
constexpr int32_t kAutoMuteLength = 10;

constexpr uint32_t kRoundedFill = 0xA30000;
constexpr uint32_t kIconToken = 0xB00C00;
// The same three colours appear in decimal in StrumLegend: 0x077BFF is 7, 123, 255, 0x7CB9FF is
// 124, 185, 255 and 0xD8EAFF is 216, 234, 255. Change both places together, or the legend stops
// matching the cells.
constexpr uint32_t kHardColour = 0xFF077BFF;
constexpr uint32_t kNormalColour = 0xFF7CB9FF;
constexpr uint32_t kSoftColour = 0xFFD8EAFF;

// One menu entry: the text shown and the number written to the parameter when it is chosen. The
// value is independent of the entry's place in the list, so entries can be reordered without
// changing what saved patterns mean.
struct pattern_choice
{
    const char* label;
    int32_t value;
};
constexpr pattern_choice kPositions[] = {{"1 (Root Is Lowest, from C3)", 0},
                                         {"2 (3rd Is Lowest)", 1},
                                         {"3 (5th Is Lowest)", 2},
                                         {"4 (Root Is Lowest, from C4)", 3}};
// Here the place in the list is the stored value, so inserting or reordering entries would change
// the mode of existing patterns. Entry 0 matters to the panel as well: the N sliders of the
// extension rows are enabled only for modes above 0.
constexpr const char* kModes[] = {"Rhythmic Chords",
                                  "135",
                                  "153",
                                  "315",
                                  "351",
                                  "513",
                                  "531",
                                  "1353",
                                  "1535",
                                  "3151",
                                  "3515",
                                  "5131",
                                  "5313",
                                  "31531",
                                  "1357",
                                  "1537",
                                  "7531",
                                  "7351",
                                  "357",
                                  "375",
                                  "537",
                                  "573",
                                  "735",
                                  "753",
                                  "3575",
                                  "3757",
                                  "5373",
                                  "5737",
                                  "7353",
                                  "7535"};
// One parameter carries two kinds of setting. Zero and the negative numbers name a fixed choice,
// while a positive number is the N of "Every Nth Event:" itself. The 1 in the last entry therefore
// stands for any positive value: a stored 5 selects that entry and puts 5 on the slider.
constexpr pattern_choice kPlacements[] = {
    {"None", 0}, {"With Root", -1}, {"With 3rd", -2}, {"With 5th", -3}, {"Every Nth Event:", 1}};
// Same scheme as kPlacements, with more negative codes. The codes do not follow the menu order
// ("1+5+8 A" is -26 but comes before "Alberti", -19), so they have to be stored as listed and
// cannot be worked out from the row.
constexpr pattern_choice kBassPatterns[] = {
    {"None", 0},      {"With Root", -1},   {"With 3rd", -2}, {"With 5th", -3}, {"Every Nth Event:", 1},
    {"1", -10},       {"1+8", -11},        {"1+5+8 A", -26}, {"1+5+8 B", -27}, {"Alberti", -19},
    {"1-8 A", -12},   {"1-8 B", -20},      {"1-8 C", -16},   {"1-8 D", -21},   {"1-8 E", -22},
    {"1-5-8 A", -14}, {"1-5-8 B", -23},    {"1-5-8 C", -24}, {"1-5-8 D", -25}, {"1-8-5 A", -15},
    {"1-8-5 B", -18}, {"8-1-8-1...", -13}, {"8-5-1", -17},
};

// Reads a parameter for display. A missing parameter, a NaN or an infinity comes back as 0, so
// callers can clamp and cast the result without checking it first.
float PatternValue(const PhraseController& controller, int32_t index)
{
    const PhraseParameter* parameter = controller.ParameterAt(index);
    return parameter != nullptr && std::isfinite(parameter->value) ? parameter->value : 0.0f;
}

// A whole number of the value that a damaged record cannot push out of the int range.
int32_t PatternInt(const PhraseController& controller, int32_t index)
{
    // The clamp comes before the cast because converting a float that does not fit an int32_t is
    // undefined behaviour. The cast then drops the fraction towards zero: 2.9 becomes 2 and -2.9
    // becomes -2.
    return static_cast<int32_t>(std::clamp(PatternValue(controller, index), -1.0e6f, 1.0e6f));
}

// Writes straight into the generator and tells nobody. Handlers have to follow it with a
// regeneration request, or the phrase keeps the notes made from the old value. An index with no
// parameter is ignored.
void StorePattern(PhraseController& controller, int32_t index, float value)
{
    if (PhraseParameter* parameter = controller.ParameterAt(index)) parameter->value = value;
}

const char* PatternHelp(const PhraseController& controller, int32_t index)
{
    const PhraseParameter* parameter = controller.ParameterAt(index);
    return parameter != nullptr ? parameter->help.String() : "";
}

// Builds a selector from a table of label and value pairs. The value passed in should be one of
// the table's values, which is why callers fold a positive N down to 1 first.
UIUniversalController* PatternChoices(uint32_t style, std::span<const pattern_choice> choices, int32_t value)
{
    auto* control = new UIUniversalController(1, style);
    for (const pattern_choice& choice : choices)
        control->AddValue(choice.label, choice.value);
    // The value is set after the entries exist, and callers assign fAction only once they have the
    // control back, so filling in the stored value cannot run the panel's own handler.
    control->SetValue(value);
    control->SetSizeLimits(10, 64000, 10, -1, control->Weight(), -1);
    return control;
}

// A check box made from a two-value selector. GetValue gives 1 for ticked and 0 for unticked,
// which is what the handlers test before storing 1.0 or 0.0.
UIUniversalController* NoYes(const char* title, bool on)
{
    auto* control = new UIUniversalController(1, UIUniversalController::kLabelInCheckBox);
    control->fLabel = title;
    control->AddValue("No", 0);
    control->AddValue("Yes", 1);
    control->SetValue(on ? 1 : 0);
    return control;
}

UISliderControl* PatternNSlider(float width, float value)
{
    // The range is 1 to 16 and an outside value is clamped for display only. A stored 20 shows as
    // 16 and stays 20 in the generator until the slider or its menu is used.
    auto* slider = new UISliderControl(width, "N", "%.0f", 1, 16, "1", "16", nullptr, 0);
    slider->SetValue(std::clamp(value, 1.0f, 16.0f), 3);
    return slider;
}

// Kept with the font manager's sizes, as the generator controls' width is.
float PatternSliderWidth()
{
    // The 40 is a floor: a very small font can otherwise give a slider too narrow to drag.
    return static_cast<float>(
        std::max(PFontManager::Get()->KeptSampleSize("SliderSizeFrom0to100").width, 40));
}

UIElement* PanelGroup(int32_t kind, float left)
{
    auto* group = new UIElement(kind, nullptr, 0, 0);
    group->SetMargins(left, 0, 0, 0);
    return group;
}

// An almost invisible element that may grow very wide. Placed before the buttons of a row, it
// takes up the spare width and pushes them to the right edge.
UIElement* PanelSpacer()
{
    return new UIElement(PRect(0, 0, 1, 1), nullptr, 0, 1, 64000, 1, 1, 1, 0);
}

// The controls of the piano panel that another control's choice enables or disables.
struct piano_rows
{
    // Entries are indexed by row, 0 for the 7th up to 3 for the 13th, and stay null until that row
    // has been built. The pointers are borrowed: the controls belong to the panel's element tree.
    std::array<UIUniversalController*, kPlacementCount> placement{};
    std::array<UISliderControl*, kPlacementCount> n{};
    std::array<UIUniversalController*, kPlacementCount> drop{};
    UISliderControl* bassN = nullptr;
};

// ---- the strum pattern grid

const char* StrumStateHelp(uint32_t state)
{
    switch (state)
    {
    case strum_edit::kIgnored:
        return "String is ignored, it is left in the state it was";
    case strum_edit::kMuted:
        return "String is muted, the note is turned off";
    case strum_edit::kSoft:
        return "String is plucked softly (low velocity)";
    case strum_edit::kNormal:
        return "String is plucked normally (medium velocity)";
    case strum_edit::kHard:
        return "String is plucked hard (high velocity)";
    // An unknown state gives an empty text rather than null, so the result can go straight to
    // SetHelpText.
    default:
        return "";
    }
}

std::string StrumLegend()
{
    const auto colour = [](int r, int g, int b)
    {
        // Six hex digits and the terminating zero need seven bytes, which holds as long as each
        // component is at most 255. The padding to two digits matters: 7, 123, 255 has to become
        // "077BFF", not "77BFF".
        char text[8];
        std::snprintf(text, sizeof text, "%02X%02X%02X", r, g, b);
        return std::string(text);
    };
    return "[*1.2]['info'] [b]String Options:[/b][/*]\n\n[c:" + colour(7, 123, 255) +
           "]['pick'][/c]:            [d1]Hard strum (high velocity value)\n[c:" + colour(124, 185, 255) +
           "]['pick'][/c]:[t1]Normal strum (medium velocity value)\n[c:" + colour(216, 234, 255) +
           "]['pick'][/c]:[t1]Soft strum (low velocity value)\n" +
           "['clea']:[t1]Mute string\n[i]empty[/i]:[t1]Leave the string ringing" +
           "\n\nToggle Note:       [d1]Click on ['pick']\nToggle All:[t1]Alt-Click on ['pick']\nClear "
           "Note:[t1]Ctrl-Click on ['pick']\nClear All:[t1]Shift-Click on ['pick']\n";
}

// A cell shows its string's state: nothing, the mute icon or the pick in the colour of its strength; a
// state the panel cannot make keeps the "X".
bool StrumCellHasIcon(uint32_t state)
{
    // A single comparison is enough only while kHard is the largest of the five states that
    // ShowStrumCell draws. A new state with a picture needs a case there and has to be covered by
    // this test too.
    return state <= strum_edit::kHard;
}

// Gives a cell its look, both when the grid is built and right after a click, so the two cannot
// drift apart. Icon states also clear the label, since an "X" from an earlier state would
// otherwise stay with the icon.
void ShowStrumCell(UIButton* cell, uint32_t state, float side)
{
    const auto icon = [&](uint32_t code, uint32_t colour)
    {
        cell->SetLabel("");
        cell->SetupAsIconButton(code, code, true, nullptr, static_cast<int>(side), 0.9f, colour, colour);
    };
    switch (state)
    {
    case strum_edit::kIgnored:
        cell->SetupAsIconButton(0, 0, true, nullptr, static_cast<int>(side), 0.9f, kIconToken, kIconToken);
        cell->SetLabel("");
        break;
    case strum_edit::kMuted:
        icon(FourCC("clea"), kIconToken);
        break;
    case strum_edit::kSoft:
        icon(FourCC("pick"), kSoftColour);
        break;
    case strum_edit::kNormal:
        icon(FourCC("pick"), kNormalColour);
        break;
    case strum_edit::kHard:
        icon(FourCC("pick"), kHardColour);
        break;
    default:
        cell->SetLabel("X");
        break;
    }
    // The strength of a string is told by icon and colour alone, so the button itself goes back to
    // its unpressed state whatever the click did to it.
    cell->SetState(0);
}

// Minimum and maximum are equal in both directions, which fixes the button to a square. The string
// buttons and the step columns are separate vertical groups, and equal squares are what keep their
// rows level. The button is returned so the call can sit inside AddChild.
UIButton* StrumSquare(UIButton* button, float side)
{
    button->SetSizeLimits(side, side, side, side, NO_RESIZE, -1);
    return button;
}

// A keyswitch selector: the note's name with its octave and the number; typed text that names a note 0 to
// 127 takes that note, any other text is read as a number.
UIValueSelector<short>* KeySwitchSelector(float value)
{
    auto* selector = new UIValueSelector<short>(VALUESEL_EDIT_ON_DOUBLE_CLICK);
    selector->Setup(0, 127, 1, 1, " (%d)", nullptr);
    selector->SetTextConversion(
        // The number follows from the format.
        [](short note) { return GetNoteName(note, true, nullptr, false); },
        [](const PString& typed) -> short
        {
            // Names are tried before numbers and have to match exactly. "60" is no note name, so
            // it falls through to atoi and gives note 60.
            for (int note = 0; note < 128; ++note)
                if (GetNoteName(note, true, nullptr, false) == typed) return static_cast<short>(note);
            // The clamp keeps the result a valid note: "200" becomes 127 and "-5" becomes 0. Text
            // that does not start with a number makes atoi return 0, so it selects note 0.
            return static_cast<short>(std::clamp(std::atoi(typed.String()), 0, 127));
        });
    // The callers pass what PatternValue returned, which is finite, so after the clamp the cast is
    // well defined.
    selector->SetValue(static_cast<int32_t>(std::clamp(value, 0.0f, 127.0f)));
    return selector;
}

// Both limits are narrowed to short, so they have to fit one.
UIValueSelector<short>* NumberSelector(int32_t low, int32_t high, const char* format, float value)
{
    auto* selector = new UIValueSelector<short>(VALUESEL_EDIT_ON_DOUBLE_CLICK);
    selector->Setup(static_cast<short>(low), static_cast<short>(high), 1, 1, format, nullptr);
    // A NaN would pass through std::clamp unchanged and make the cast undefined, so a value that
    // is not finite falls back to the low end. A finite value out of range only moves to the
    // nearest limit: 0 in a 1 to 8 selector shows 1.
    const float shown = std::isfinite(value) ? value : static_cast<float>(low);
    selector->SetValue(
        static_cast<int32_t>(std::clamp(shown, static_cast<float>(low), static_cast<float>(high))));
    return selector;
}
} // namespace

// Sends the inspector a "regn" message whose "panel" field is 2 for a rebuild and 1 for plain
// regeneration. With a window it is queued, so the control whose handler called this is not
// replaced while that handler still runs. Without a window it is handled inside the call, so
// everything the regeneration reads has to be stored beforehand.
void UIPhraseInspector::PostPanelRegeneration(bool rebuild)
{
    PMessage regenerate(FourCC("regn"));
    regenerate.AddInt32("panel", rebuild ? 2 : 1);
    regenerate.target = this;
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (window != nullptr)
        window->PostToLooper(regenerate);
    else
        MessageReceived(&regenerate);
}

// Hands a message to the window's handler. With a window it is queued; with only an editor it is
// dispatched at once, on a copy because the dispatcher takes a message it may change; with no
// editor it is dropped.
void UIPhraseInspector::PostToWindowHandler(const PMessage& message)
{
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (window != nullptr)
    {
        window->PostToLooper(message);
        return;
    }
    if (fEditor == nullptr) return;
    PMessage copy(message);
    fEditor->DispatchWindowMessage(&copy);
}

// Announces an edit of the rhythm generator. The inspector's address goes in as a Context*,
// because a message pointer loses its type and a base class can sit at a different address than
// the whole object. The receiver has to compare it with a Context* as well, or equal objects could
// look different.
void UIPhraseInspector::PostRhythmEdited(PhraseController* rhythm, int32_t reason)
{
    PMessage edited(FourCC("pgR!"));
    edited.AddPointer("rhythm_gen", rhythm);
    // The relay compares this with the inspectors it finds by name; it never follows it.
    edited.AddPointer("phrase_inspector", static_cast<Context*>(this));
    edited.AddInt32("edit_reason", reason);
    PostToWindowHandler(edited);
}

void UIPhraseInspector::RebuildGeneratorPages()
{
    // The panel is re-fitted to the pages before the window lays it out again: a pass in between would lay
    // it out at its old size and leave the new preview squeezed.
    ElementWindowLock lock(GeneratorPage());
    // When the lock is refused nothing is rebuilt and the old pages stay as they are. When it is
    // granted it is held to the end of the function, so it covers both the update of the view and
    // the re-fit of the open panel.
    if (lock.Refused()) return;
    UpdatePhraseGeneratorView();
    if (displayer.IsOpen()) displayer.Go(displayer.window, PPoint(0, 0), 25);
}

// Builds the piano panel from the generator's current parameters. Each handler follows the same
// path: write the new value with StorePattern, adjust the controls that depend on it, then request
// a regeneration without a rebuild. The handlers keep the raw generator pointer, so the phrase
// must keep its note generator for as long as these controls exist.
void UIPhraseInspector::GeneratePianoChordPatternGeneratorUI(PhraseInstance* phrase, UIElement* host)
{
    if (phrase == nullptr || host == nullptr || phrase->definition.note_generator == nullptr) return;
    fPanelHost = host;
    PhraseController* generator = phrase->definition.note_generator.get();
    const float sliderWidth = PatternSliderWidth();
    int32_t hands = PatternInt(*generator, kPianoHands);
    // A generator that never met the panel holds 1: both hands play.
    if ((hands & 1) != 0)
    {
        // Bit 0 marks the old form. Writing 384 back at once clears that bit, so the conversion
        // happens once and a later choice is kept: unticking the left hand leaves 256, and
        // unticking both leaves 0, which is not mistaken for the old form.
        hands = kBothHands;
        StorePattern(*generator, kPianoHands, static_cast<float>(hands));
    }
    const auto request = [this] { PostPanelRegeneration(false); };
    // The captures by reference serve only while the panel is being built. The click handler
    // inside lives on with the box, so it captures by value.
    const auto handBox = [&](const char* title, uint32_t bit)
    {
        auto* box = new UICheckBox(title, static_cast<const PMessage*>(nullptr), nullptr, false);
        box->SetState((static_cast<uint32_t>(hands) & bit) != 0 ? 1 : 0);
        box->SetClickHandler(
            [generator, bit, request](UIButton* b)
            {
                // The word is read again at each click instead of using the value from build time;
                // otherwise ticking one hand would undo an earlier change to the other. Only this
                // box's bit is changed: 256 with the left bit added gives 384.
                auto word = static_cast<uint32_t>(PatternInt(*generator, kPianoHands));
                word = b->GetState() != 0 ? word | bit : word & ~bit;
                StorePattern(*generator, kPianoHands, static_cast<float>(word));
                request();
            });
        return box;
    };
    // Shared because the mode menu's handler is created before the extension rows exist. The
    // handler holds the same object, so it sees the controls that placementRow fills in
    // afterwards.
    auto rows = std::make_shared<piano_rows>();
    // A snapshot used for the initial enabled states. Handlers that need the mode later read it
    // from the generator again.
    const int32_t mode = PatternInt(*generator, kPianoMode);

    host->AddChild(handBox("Right Hand:", kRightHand));
    UIElement* right = PanelGroup(VERTICAL, 16);
    UIUniversalController* position = PatternChoices(6, kPositions, PatternInt(*generator, kPianoPosition));
    position->SetHelpText(PatternHelp(*generator, kPianoPosition));
    position->fAction = [generator, request](UIUniversalController* self, int32_t)
    {
        StorePattern(*generator, kPianoPosition, static_cast<float>(self->GetValue()));
        request();
    };
    right->AddChild(new UILabelGroup("Position:", -1, position));

    auto* modeRow = new UIElement(HORIZONTAL, "piano_mode_row", 0, 0);
    auto* modes = new UIUniversalController(1, UIUniversalController::kMenu);
    for (int32_t m = 0; m < static_cast<int32_t>(std::size(kModes)); ++m)
        modes->AddValue(kModes[m], m);
    modes->SetValue(mode);
    modes->SetHelpText(PatternHelp(*generator, kPianoMode));
    modes->fAction = [generator, rows, request](UIUniversalController* self, int32_t)
    {
        const int32_t chosen = self->GetValue();
        StorePattern(*generator, kPianoMode, static_cast<float>(chosen));
        for (int32_t r = 0; r < kPlacementCount; ++r)
        {
            // The null tests cover a row that has not been built.
            if (rows->drop[static_cast<size_t>(r)] != nullptr)
                rows->drop[static_cast<size_t>(r)]->SetEnabled(chosen > 0);
            if (UISliderControl* n = rows->n[static_cast<size_t>(r)])
            {
                // The N slider needs two things: a placement of "Every Nth Event:", stored as 1 or
                // more, and a mode other than "Rhythmic Chords". A placement of 4 in mode 3
                // enables it; "With Root" (-1) or mode 0 disables it.
                n->SetEnabled(PatternInt(*generator, kPlacementParameters[static_cast<size_t>(r)]) >= 1 &&
                              chosen > 0);
                n->Invalidate();
            }
        }
        request();
    };
    modeRow->AddChild(new UILabelGroup("Mode:", -1, modes));
    UIUniversalController* rootless = NoYes("Rootless", PatternValue(*generator, kPianoRootless) != 0);
    rootless->SetHelpText(PatternHelp(*generator, kPianoRootless));
    rootless->fAction = [generator, request](UIUniversalController* self, int32_t)
    {
        StorePattern(*generator, kPianoRootless, self->GetValue() != 0 ? 1.0f : 0.0f);
        request();
    };
    modeRow->AddChild(rootless);
    right->AddChild(modeRow);

    // Builds one extension row: placement menu, N slider and drop box. Row r uses parameter
    // kPlacementParameters[r] for the placement and the next one for the drop. Controls are filed
    // under r, so it does not matter that the 7th row is built after the others.
    const auto placementRow = [&](int32_t r)
    {
        const int32_t index = kPlacementParameters[static_cast<size_t>(r)];
        const int32_t value = PatternInt(*generator, index);
        auto* controls = new UIElement(HORIZONTAL, nullptr, 0, 0);
        // The min folds every positive N into the entry valued 1, as the menu has no entry for 5
        // or 12. Zero and the negative choices pass through unchanged.
        UIUniversalController* placement = PatternChoices(6, kPlacements, std::min(value, 1));
        placement->SetHelpText(PatternHelp(*generator, index));
        placement->SetEnabled(mode > 0);
        UISliderControl* n = PatternNSlider(sliderWidth, value >= 1 ? static_cast<float>(value) : 1.0f);
        n->SetEnabled(value >= 1 && mode > 0);
        UIUniversalController* drop = NoYes("Drop", PatternValue(*generator, index + 1) != 0);
        drop->SetHelpText(PatternHelp(*generator, index + 1));
        rows->placement[static_cast<size_t>(r)] = placement;
        rows->n[static_cast<size_t>(r)] = n;
        rows->drop[static_cast<size_t>(r)] = drop;
        placement->fAction = [generator, index, n, request](UIUniversalController* self, int32_t)
        {
            const int32_t chosen = self->GetValue();
            // "Every Nth Event:" takes the N the slider shows.
            StorePattern(*generator, index, chosen > 0 ? n->GetValue() : static_cast<float>(chosen));
            // Uses the mode stored now, not the one from build time, since the mode menu may have
            // been changed in between. The slider keeps its position while disabled, so going from
            // "Every Nth Event:" at 6 to "With 5th" and back stores 6 again.
            n->SetEnabled(chosen >= 1 && PatternInt(*generator, kPianoMode) > 0);
            n->Invalidate();
            request();
        };
        // Slider and menu write the same parameter, so the value stored here replaces whatever
        // placement was there. The mask keeps the low seven bits of the action, so a flag in a
        // higher bit does not hide the comparison. Skipping the changing steps avoids a
        // regeneration for each small movement of a drag.
        n->changeCallback = [generator, index, request](UISliderControl* self, ui_action action)
        {
            // The drag's steps store nothing; its press and release do.
            if ((action & 0x7F) == UI_ACTION_CHANGING) return;
            StorePattern(*generator, index, self->GetValue());
            request();
        };
        drop->fAction = [generator, index, request](UIUniversalController* self, int32_t)
        {
            StorePattern(*generator, index + 1, self->GetValue() != 0 ? 1.0f : 0.0f);
            request();
        };
        controls->AddChild(new UILabelGroup(kPlacementTitles[static_cast<size_t>(r)], -1, placement));
        controls->AddChild(n);
        controls->AddChild(drop);
        return controls;
    };
    // The extension rows are created first because the hider takes them as an argument, but they
    // are added to the panel after the 7th row, which puts them below it.
    auto* extensions = new UIElement(VERTICAL, "piano_extensions", 0, 0);
    extensions->SetMargins(PFontManager::Get()->GetFontHeight() + 8, 0, 0, 0);
    for (int32_t r = 1; r < kPlacementCount; ++r)
        extensions->AddChild(placementRow(r));
    auto* seventh = new UIElement(HORIZONTAL, "piano_7th_row", 0, 0);
    // The hider starts from fPianoExtensions and also gets its address. The member belongs to the
    // inspector and outlives the panel, so the next build can start with the rows open or closed
    // as they were left.
    seventh->AddChild(new UIElementHider(extensions, fPianoExtensions != 0, &fPianoExtensions, nullptr));
    seventh->AddChild(placementRow(0));
    right->AddChild(seventh);
    // Hidden once the page holds it: a hide made before the element joins its tree does not last.
    fPianoExtensionRows = extensions;
    right->AddChild(extensions);
    host->AddChild(right);

    host->AddChild(handBox("Left Hand:", kLeftHand));
    UIElement* left = PanelGroup(VERTICAL, 16);
    const int32_t bass = PatternInt(*generator, kPianoBass);
    auto* bassControls = new UIElement(HORIZONTAL, nullptr, 0, 0);
    // A stored -19 selects "Alberti". A stored 7 is folded to 1, which selects "Every Nth Event:",
    // and the slider beside it shows 7.
    UIUniversalController* bassMenu =
        PatternChoices(UIUniversalController::kMenu, kBassPatterns, std::min(bass, 1));
    bassMenu->SetHelpText(PatternHelp(*generator, kPianoBass));
    UISliderControl* bassN = PatternNSlider(sliderWidth, bass >= 1 ? static_cast<float>(bass) : 1.0f);
    // Unlike the extension rows, the bass does not depend on the mode; a positive bass value is
    // enough to enable its slider.
    bassN->SetEnabled(bass > 0);
    rows->bassN = bassN;
    // Choosing "Every Nth Event:" stores the slider's N rather than the menu's placeholder 1; any
    // other entry stores its own code. The slider is left where it was, so the last N comes back
    // when that entry is chosen again.
    bassMenu->fAction = [generator, bassN, request](UIUniversalController* self, int32_t)
    {
        const int32_t chosen = self->GetValue();
        StorePattern(*generator, kPianoBass, chosen > 0 ? bassN->GetValue() : static_cast<float>(chosen));
        bassN->SetEnabled(chosen > 0);
        bassN->Invalidate();
        request();
    };
    bassN->changeCallback = [generator, request](UISliderControl* self, ui_action action)
    {
        if ((action & 0x7F) == UI_ACTION_CHANGING) return;
        StorePattern(*generator, kPianoBass, self->GetValue());
        request();
    };
    bassControls->AddChild(new UILabelGroup("Bass:", -1, bassMenu));
    bassControls->AddChild(bassN);
    left->AddChild(bassControls);
    // A velocity of 0 would be no note: the slider stops at 1 whatever its caption says.
    auto* velocity = new UISliderControl(sliderWidth, "Velocity", "%.0f", 1, 127, "0", "127", nullptr, 0);
    // A stored 0 is shown as 1, but the generator keeps the 0 until the slider is moved.
    velocity->SetValue(std::clamp(PatternValue(*generator, kPianoBassVelocity), 1.0f, 127.0f), 3);
    velocity->SetHelpText(PatternHelp(*generator, kPianoBassVelocity));
    // There is no test of the action here, so each change the slider reports is stored and
    // requests a regeneration, including the steps of a drag, unlike the N sliders.
    velocity->changeCallback = [generator, request](UISliderControl* self, ui_action)
    {
        StorePattern(*generator, kPianoBassVelocity, self->GetValue());
        request();
    };
    left->AddChild(new UILabelGroup("Bass Velocity:", -1, velocity));
    host->AddChild(left);

    auto* commands = new UIElement(HORIZONTAL, nullptr, 0, 0);
    commands->AddChild(PanelSpacer());
    auto* randomize = new UIButton("Randomize!",
                                   [generator, request](UIButton*)
                                   {
                                       generator->RandomizePattern();
                                       request();
                                   });
    randomize->SetName("RANDOMIZEPARAMETERS");
    randomize->SetHelpText(
        "Randomize all parameters, except for the bass velocity\nand the 'Drop' settings for "
        "7th, 9th, 11th, 13th.\nThe enabled state of the left or right hand is respected.");
    commands->AddChild(randomize);
    host->AddChild(commands);
}

// Builds the strum panel: a header, a column of string buttons and one column per shown step.
// Handlers change the pattern through strum_edit and then ask for a rebuild, because one click can
// alter many cells and the number of columns is fixed when the grid is made. The handlers hold raw
// pointers into the phrase, which has to outlive the panel.
void UIPhraseInspector::GenerateStrumPatternGeneratorUI(PhraseInstance* phrase, UIElement* host)
{
    if (phrase == nullptr || host == nullptr || phrase->definition.note_generator == nullptr) return;
    fPanelHost = host;
    PhraseController* generator = phrase->definition.note_generator.get();
    PhraseDef* def = &phrase->definition;
    const float side = PFontManager::Get()->GetFontHeight();
    const float radius = PFontManager::Get()->GetLineHeight() / 2;
    const auto refresh = [this] { PostPanelRegeneration(true); };

    auto* header = new UIElement(HORIZONTAL, "strum_header", 0, 0);
    header->AddChild(new UIString("Strum Pattern:", false));
    header->AddChild(PanelSpacer());
    auto* randomize = new UIButton("Randomize!",
                                   [generator, def, refresh](UIButton*)
                                   {
                                       generator->RandomizePattern();
                                       def->flags |= PhraseDef::kRegenerate;
                                       refresh();
                                   });
    randomize->SetupAsIconButton(FourCC("dice"), FourCC("dice"), true, "Create a random pattern", 0, 0.85f,
                                 kRoundedFill, kRoundedFill);
    randomize->SetRounded(kRoundedFill, static_cast<int>(radius), false);
    randomize->SetName("RANDOMIZEPARAMETERS");
    header->AddChild(randomize);
    auto* options = new UIButton("Options", [this](UIButton*) { OpenStrumOptions(); });
    options->SetupAsIconButton(FourCC("menu"), FourCC("menu"), true, "Settings and options", 0, 0.9f,
                               kRoundedFill, kRoundedFill);
    options->SetRounded(kRoundedFill, static_cast<int>(radius), false);
    // OpenStrumOptions needs the button twice, to find the window and to place the layer by its
    // frame. Each build of the panel replaces this pointer with the new button.
    fStrumOptionsButton = options;
    header->AddChild(options);
    host->AddChild(header);

    const int32_t columns = strum_edit::ShownSteps(*generator);
    auto* grid = new UIElement(HORIZONTAL, "strum_grid", 0, 0);
    // More columns get less space between them: 16 or fewer keep the default, 18 get 2 and 24 get
    // 0. The larger limit has to be tested first, as 24 would also pass the test for 16.
    if (columns > 20)
        grid->SetSpacing(0);
    else if (columns > 16)
        grid->SetSpacing(2);
    auto* strings = new UIElement(VERTICAL, "strum_strings", 0, 0);
    strings->SetSpacing(1);
    static constexpr std::array<uint32_t, strum_edit::kStrings> kStringIcons = {
        FourCC("out1"), FourCC("out2"), FourCC("out3"), FourCC("out4"), FourCC("out5"), FourCC("out6")};
    for (int row = 0; row < strum_edit::kStrings; ++row)
    {
        // Strings are numbered from 1 and the highest is at the top: with six strings, row 0 is
        // string 6 and row 5 is string 1. The cells of each step use the same formula, and both
        // have to change together for a button to stay beside the string it acts on.
        const int string = strum_edit::kStrings - row;
        auto* button = new UIButton("",
                                    [generator, def, string, refresh](UIButton*)
                                    {
                                        strum_edit::CycleString(*generator, string);
                                        def->flags |= PhraseDef::kRegenerate;
                                        refresh();
                                    });
        button->SetupAsIconButton(kStringIcons[static_cast<size_t>(row)],
                                  kStringIcons[static_cast<size_t>(row)], true,
                                  "Click to set/reset this string for all events", static_cast<int>(side),
                                  0.9f, kIconToken, kIconToken);
        strings->AddChild(StrumSquare(button, side));
    }
    grid->AddChild(strings);
    // Built once, outside the loops, because each cell of the grid gets the same text.
    const std::string legend = StrumLegend();
    for (int32_t step = 0; step < columns; ++step)
    {
        auto* column = new UIElement(VERTICAL, "strum_step", 0, 0);
        column->SetSpacing(1);
        const uint32_t word = strum_edit::StepWord(*generator, step);
        for (int row = 0; row < strum_edit::kStrings; ++row)
        {
            const int string = strum_edit::kStrings - row;
            const uint32_t shown = strum_edit::Cell(word, string) & strum_edit::kCellMask;
            // Made with the label it keeps: a label put aside measures the cell once more.
            auto* cell =
                new UIButton(StrumCellHasIcon(shown) ? "" : "X",
                             [generator, step, string, side, refresh](UIButton* self)
                             {
                                 // The modifier keys are read at the moment of the click and
                                 // decide what it does. With a modifier the click can change more
                                 // than this cell; only this one is redrawn here, and the others
                                 // follow with the rebuild that refresh asks for.
                                 strum_edit::ClickCell(*generator, step, string, GetModifiers());
                                 // The new state is read back from the generator rather than
                                 // worked out from the old one, so the cell shows what was really
                                 // stored.
                                 const uint32_t state =
                                     strum_edit::Cell(strum_edit::StepWord(*generator, step), string) &
                                     strum_edit::kStateMask;
                                 ShowStrumCell(self, state, side);
                                 // After a click the help names the cell's new state; a newly
                                 // built cell starts with the full legend again.
                                 self->SetHelpText(StrumStateHelp(state));
                                 self->Invalidate();
                                 refresh();
                             });
            ShowStrumCell(cell, shown, side);
            cell->SetHelpText(legend.c_str());
            column->AddChild(StrumSquare(cell, side));
        }
        column->AddChild(new UIElement(PRect(0, 0, 1, 10), nullptr, 0, 1, 1, 10, 10, NO_RESIZE, 0));
        const uint8_t flags = strum_edit::StepFlags(*generator, step);
        auto* direction = new UIButton("",
                                       [generator, step, refresh](UIButton*)
                                       {
                                           strum_edit::ToggleDirection(*generator, step);
                                           refresh();
                                       });
        direction->SetupAsIconButton(FourCC("down"), FourCC("up!!"), false,
                                     "Strumming direction (up or down)", static_cast<int>(side), 0.9f,
                                     kIconToken, kIconToken);
        // State 0 shows the first icon, "down", and state 1 the second, "up!!", so the flag is
        // inverted here: a step with kDown set gets state 0.
        direction->SetState((flags & strum_edit::kDown) == 0 ? 1 : 0);
        column->AddChild(StrumSquare(direction, side));
        auto* mute = new UIButton("m",
                                  [generator, step, refresh](UIButton*)
                                  {
                                      strum_edit::ToggleMuteArticulation(*generator, step);
                                      refresh();
                                  });
        // The toggle bit is added to the existing behaviour so the button's other properties are
        // kept. The handler flips the stored flag without looking at the button; the two agree
        // because the button starts from that same flag.
        mute->SetBehaviour(mute->Behaviour() | UIB_TOGGLE);
        mute->SetHelpText("Mute articulation (keyswitch added)");
        mute->SetState((flags & strum_edit::kMuteArticulation) != 0 ? 1 : 0);
        column->AddChild(StrumSquare(mute, side));
        grid->AddChild(column);
    }
    host->AddChild(grid);
}

// Builds the content of the options layer and gives it to the caller, who owns it until it is
// handed on. Returns null when the phrase has no generator. The handlers keep raw pointers to the
// generator and the definition, so the phrase has to outlive the layer.
UIElement* UIPhraseInspector::BuildStrumOptions(PhraseInstance* phrase)
{
    if (phrase == nullptr || phrase->definition.note_generator == nullptr) return nullptr;
    PhraseController* generator = phrase->definition.note_generator.get();
    PhraseDef* def = &phrase->definition;
    // Every option ends alike: the copy is marked for regeneration and the inspector regenerates and shows
    // it.
    const auto apply = [this, def]
    {
        // The flag has to be set before the request: without a window the message is handled
        // inside the call, and a mark made afterwards would come too late for it.
        def->flags |= PhraseDef::kRegenerate;
        PostPanelRegeneration(true);
    };
    auto* content = new UIElement(VERTICAL, "strum_options", 0, 0);
    content->SetMargins(10, 10, 10, 10);
    // Adds the row to the content straight away and returns it, so the options appear in the order
    // in which the rows are requested, and the caller only fills in the buttons.
    const auto buttonRow = [&](const char* title)
    {
        auto* row = new UIElement(HORIZONTAL, nullptr, 0, 0);
        row->AddChild(new UIString(title, false));
        content->AddChild(row);
        return row;
    };
    const auto textButton = [](UIElement* row, const char* label, std::function<void()> action)
    {
        auto* button = new UIButton(label, [action = std::move(action)](UIButton*) { action(); });
        button->FixSizeToPreferred();
        row->AddChild(button);
        return button;
    };
    UIElement* velocities = buttonRow("Set All Velocities To");
    // The first pair spells out its type because a range-for cannot deduce one from nested braces;
    // the remaining entries then convert to it. The handler copies the state into a variable of
    // its own, since the loop's name is gone when the button is clicked.
    for (const auto& [label, state] : {std::pair<const char*, uint32_t>{"Hard", strum_edit::kHard},
                                       {"Normal", strum_edit::kNormal},
                                       {"Soft", strum_edit::kSoft}})
        textButton(velocities, label,
                   [generator, level = state, apply]
                   {
                       strum_edit::SetAllVelocities(*generator, level);
                       apply();
                   });
    // The two randomising rows differ only in their title and in the function passed as set, which
    // receives the code of the button pressed.
    const auto randomRow = [&](const char* title, void (*set)(PhraseController&, uint32_t))
    {
        UIElement* row = buttonRow(title);
        for (uint32_t code = 0; code < 4; ++code)
        {
            // The position in this list is the code given to set: 0 is "Reset", 1 is 20%, 2 is 30%
            // and 3 is 50%. The labels must stay in the order strum_edit expects.
            static constexpr std::array<const char*, 4> kLabels = {"Reset", "\u00B120%", "\u00B130%",
                                                                   "\u00B150%"};
            textButton(row, kLabels[code],
                       [generator, code, set, apply]
                       {
                           set(*generator, code);
                           // The percentages draw anew; "Reset" keeps the seeds.
                           if (code != 0) generator->PrepareForRun();
                           apply();
                       });
        }
    };
    randomRow("Randomize Note Velocities:", &strum_edit::SetNoteRandomisation);
    randomRow("Randomize Strum Velocities:", &strum_edit::SetStrumRandomisation);
    UIElement* directions = buttonRow("Set All Directions To");
    using D = strum_edit::Directions;
    // The quoted names in brackets are icon markup, as in the legend, so these buttons show the
    // same arrows as the direction buttons under the grid.
    for (const auto& [label, mode] : {std::pair<const char*, D>{"['up!!']", D::Up},
                                      {"['down']", D::Down},
                                      {"['up!!']['down']", D::UpDown},
                                      {"['down']['up!!']", D::DownUp},
                                      {"Auto", D::Auto}})
    {
        UIButton* button = textButton(directions, label,
                                      [generator, directionsMode = mode, apply]
                                      {
                                          strum_edit::SetDirections(*generator, directionsMode);
                                          apply();
                                      });
        if (mode == D::Auto)
            button->SetHelpText(
                "When the lowest string is strummed, the direction will be down,\notherwise it "
                "will be up");
    }

    int32_t w = 0, h = 0;
    // The width comes from the longest of the captions below, with two underscores as a margin.
    // Giving each label this width lines up the selectors in one column, so a longer caption has
    // to be measured here instead.
    PFontManager::Get()->StringWidth("Normal Strum Velocity:__", &w, &h, nullptr);
    const auto captionWidth = static_cast<float>(w);
    const auto labelled = [&](const char* title, UIElement* control)
    {
        auto* group = new UILabelGroup(title, captionWidth, control);
        content->AddChild(group);
        return group;
    };
    // The selector shows the delay of the first step, and the count is tested first because an
    // empty pattern has no step 0 to read; it shows kDefaultDelay then. A delay of 12 reads
    // "12/1024".
    UIValueSelector<short>* delay = NumberSelector(
        0, strum_edit::kMaxDelay, "%d/1024",
        static_cast<float>(strum_edit::CountSteps(*generator) > 0 ? strum_edit::StepDelay(*generator, 0)
                                                                  : strum_edit::kDefaultDelay));
    delay->SetName("strum_delay");
    delay->SetHelpText("Set strumming speed (delay between strings in 1024th notes)");
    delay->SetChangeCallback(
        [generator, apply](UIValueSelector<short>* self)
        {
            strum_edit::SetDelay(*generator, self->GetValue());
            apply();
        });
    labelled("String delay:", delay);
    // Connects a selector to one parameter: a change is stored as a float and then applied like
    // the other options. The index is captured by value, so one helper can serve several
    // selectors.
    const auto storeOnChange = [generator, apply](UIValueSelector<short>* selector, int32_t index)
    {
        selector->SetChangeCallback(
            [generator, index, apply](UIValueSelector<short>* self)
            {
                StorePattern(*generator, index, static_cast<float>(self->GetValue()));
                apply();
            });
    };
    for (const auto& [title, index, help] :
         {std::tuple<const char*, int32_t, const char*>{"Hard Strum Velocity:", kHardVelocity,
                                                        "Set hard strumming velocity"},
          {"Normal Strum Velocity:", kNormalVelocity, "Set normal strumming velocity"},
          {"Soft Strum Velocity:", kSoftVelocity, "Set soft strumming velocity"}})
    {
        // The range 0 to 127 is that of a MIDI velocity. A stored value outside it is shown at the
        // nearest limit and only rewritten when the selector is changed.
        UIValueSelector<short>* selector = NumberSelector(0, 127, "%d", PatternValue(*generator, index));
        selector->SetHelpText(help);
        storeOnChange(selector, index);
        labelled(title, selector);
    }
    UIValueSelector<short>* muteKey = KeySwitchSelector(PatternValue(*generator, kMuteKeySwitch));
    muteKey->SetName("strum_mute_keyswitch");
    muteKey->SetHelpText("Set mute keyswitch");
    storeOnChange(muteKey, kMuteKeySwitch);
    labelled("Palm Mute Keyswitch:", muteKey);
    // Ties a check box to the control it governs. The companion is enabled when the box's state
    // equals enabledWhenOn: with true it is editable while the box is ticked, with false while it
    // is not. The companion must already exist, so it is created before the box even where it is
    // shown after it.
    const auto companionBox = [&](const char* title, int32_t index, UIElement* companion, bool enabledWhenOn)
    {
        auto* box = new UICheckBox(title, static_cast<const PMessage*>(nullptr), nullptr, false);
        const bool on = PatternValue(*generator, index) > 0;
        box->SetState(on ? 1 : 0);
        companion->SetEnabled(on == enabledWhenOn);
        box->SetClickHandler(
            [generator, index, companion, enabledWhenOn, apply](UIButton* b)
            {
                const bool now = b->GetState() != 0;
                StorePattern(*generator, index, now ? 1.0f : 0.0f);
                apply();
                companion->SetEnabled(now == enabledWhenOn);
                companion->Invalidate();
            });
        return box;
    };
    // The one box that passes false: when soft strums stand in for muting the keyswitch is not
    // used, so ticking the box disables the mute key selector.
    UICheckBox* softAsMute = companionBox("Use Soft Strum As Mute Articulation", kSoftAsMute, muteKey, false);
    softAsMute->SetHelpText("When enabled, the keyswitch is not used.");
    content->AddChild(softAsMute);

    const char* nonMuteHelp = "If your virtual instrument requires a keyswitch to turn off\nthe effect of "
                              "the 'mute' keyswitch, use this "
                              "one.";
    UIValueSelector<short>* nonMuteKey = KeySwitchSelector(PatternValue(*generator, kNonMuteKeySwitch));
    nonMuteKey->SetName("strum_nonmute_keyswitch");
    nonMuteKey->SetHelpText(nonMuteHelp);
    storeOnChange(nonMuteKey, kNonMuteKeySwitch);
    auto* nonMuteRow = new UIElement(HORIZONTAL, nullptr, 0, 0);
    UICheckBox* nonMuteBox = companionBox("Use Non-Mute Keyswitch:", kUseNonMuteKeySwitch, nonMuteKey, true);
    nonMuteBox->SetHelpText(nonMuteHelp);
    nonMuteRow->AddChild(nonMuteBox);
    nonMuteRow->AddChild(nonMuteKey);
    content->AddChild(nonMuteRow);

    const char* autoMuteHelp =
        "You can automatically mute quick strums using this setting.\nNote: the 'mute' "
        "button is overridden only for quick strums.";
    // The length counts 32nd notes from 1 to 8, so 4 reads "4/32", an eighth note. A stored 0 is
    // shown as 1, the lowest choice.
    UIValueSelector<short>* autoMute =
        NumberSelector(1, 8, "%d/32", PatternValue(*generator, kAutoMuteLength));
    autoMute->SetName("strum_automute_length");
    autoMute->SetHelpText(autoMuteHelp);
    storeOnChange(autoMute, kAutoMuteLength);
    auto* autoMuteRow = new UIElement(HORIZONTAL, nullptr, 0, 0);
    UICheckBox* autoMuteBox = companionBox("Auto-Mute Notes Shorter Than:", kUseAutoMute, autoMute, true);
    autoMuteBox->SetHelpText(autoMuteHelp);
    autoMuteRow->AddChild(autoMuteBox);
    autoMuteRow->AddChild(autoMute);
    content->AddChild(autoMuteRow);
    return content;
}

// Opens the options for the phrase being edited, with the layer placed by the frame of the Options
// button. It does nothing when the panel has no such button, the button is in no window, or the
// phrase has no generator.
void UIPhraseInspector::OpenStrumOptions()
{
    auto* window =
        fStrumOptionsButton != nullptr ? dynamic_cast<UIWindowBase*>(fStrumOptionsButton->Window()) : nullptr;
    UIElement* content = BuildStrumOptions(EditedPhrase());
    if (window == nullptr || content == nullptr)
    {
        // The content is built before the window is checked, so on this path it may exist with
        // nobody to take it over and has to be deleted here. Deleting null is allowed, which
        // covers the case where nothing was built.
        delete content;
        return;
    }
    // A window can only have been found through the button, so the button pointer is not null
    // here.
    window->OpenStandardModalLayer(fStrumOptionsButton->GetFrame(), 1, content, nullptr, 0, 0, nullptr);
}
