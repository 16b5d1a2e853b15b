/*
 * Edits a set of three combined rhythms through two controller lanes, operator buttons, presets
 * and sliders. The record holds the data, fEditing turns it into lane points and applies edits to
 * it, and this element copies those points into its own curves for the lanes to show. A lane edit
 * comes back through onChange, is matched against the points last shown and handed to fEditing,
 * after which the lanes are filled again. fFilling is set while code swaps a lane's curve, so that
 * this is not taken for a user's edit. Changed tells the owner about a new state.
 */
#include "editor/timeline/UISuperRhythm.h"

#include "editor/DragSources.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/FourCC.h"
#include "framework/LCHColor.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "generate/generators/RhythmLabModel.h"
#include "generate/generators/RhythmLabPresets.h"
#include "model/phrase/PhraseDef.h"
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIspec.h"
#include "ui/controls/ViewOptionDescriptors.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

namespace
{
constexpr uint32_t kRoundedFill = 0xa30000;
constexpr uint8_t kTimingController = 249;
constexpr uint8_t kLengthController = 248;
constexpr uint8_t kLevelController = 253;

struct operator_entry
{
    uint32_t icon;
    const char* label;
    const char* help;
};
// The position in this table is the operator value stored in the record, so the order must match
// the meaning of the values 0 to 4. Both the operator buttons and their menu index it directly.
const operator_entry kOperators[] = {
    {FourCC("op_0"), "['op_0'] Ignore", "No operation"},
    {FourCC("op_+"), "['op_+'] Add", "Add rhythm events to the previous pattern"},
    {FourCC("op_-"), "['op_-'] Subtract",
     "Remove events from the previous pattern that can be found in the next one"},
    {FourCC("op_*"), "['op_*'] Keep same", "Keep the same events in both patterns"},
    {FourCC("op_x"), "['op_x'] Add new/remove same", "Add new events but remove same events"},
};

constexpr const char* kOperatorHelp =
    "Select the way patterns are combined\n\n['op_+']: add rhythm events to the previous pattern\n['op_-']: "
    "remove events from the previous pattern that can be found in the next one\n['op_*']: keep the same "
    "events "
    "in both patterns\n['op_x']: add new events but remove same events";

constexpr const char* kExpectednessHelp =
    "The weights can be changed non-destructively.\nThis means the edited weight values are not affected but "
    "the\n'final weight' values will be used to create the rhythm pattern.\n\n[b]50%[/b] means using the "
    "original weights (no change).\n[b]>50%[/b]: will increase big weights and decrease small "
    "weights\n[b]25%[/b]: all weights are equal: all notes have an equal chance to participate in the "
    "rhythm\n[b]<25%[/b]: bigger weights decreased, smaller weights increased,\nthat is it will make less "
    "probable notes more probable,\nand more probable notes less probable.";

constexpr const char* kWarningText =
    "['warn']  [d1]The operations resulted in an empty rhythm pattern.\n[t1]Please "
    "try a different combination of operations and patterns.";

// Accents and weights share the level controller; only timing and length have their own.
uint8_t ControllerOf(int mode)
{
    switch (mode)
    {
    case SuperRhythmEditing::kTiming:
        return kTimingController;
    case SuperRhythmEditing::kLength:
        return kLengthController;
    default:
        return kLevelController;
    }
}

// The quantities of a note drawn anew in a lane: a medium level, a full weight, on time, as long as a hit.
void NewNoteAux(int mode, float* aux)
{
    // The three slots hold the quantities the lane does not draw itself. The weights lane gets
    // level, offset and length as they stand. In another lane the slot of the drawn quantity is
    // free and takes the weight, so a note drawn in the timing lane gets level, weight and length.
    const float level = 100.0f / 127.0f, weight = 1.0f, offset = 0.0f, length = 1.0f;
    aux[0] = mode == SuperRhythmEditing::kAccents ? weight : level;
    aux[1] = mode == SuperRhythmEditing::kTiming ? weight : offset;
    aux[2] = mode == SuperRhythmEditing::kLength ? weight : length;
}

// The shown point a lane point stands for: the one at its tick, else the nearest (a moved note keeps what
// it had); null when nothing was shown.
const rhythm_curve_point* Nearest(const std::vector<rhythm_curve_point>& shown, int32_t tick)
{
    const rhythm_curve_point* best = nullptr;
    // The comparison is strict, so at equal distance the earlier point wins: with points at 0 and
    // 128, tick 64 finds the one at 0.
    for (const rhythm_curve_point& point : shown)
        if (best == nullptr || std::abs(point.tick - tick) < std::abs(best->tick - tick)) best = &point;
    return best;
}

// The minimum and maximum width are the same, so layout can neither stretch nor shrink it.
UIElement* FixedSpacer(float width)
{
    auto* spacer = new UIElement(PRect(0, 0, width, 1), nullptr, 0, width, width, 1, 1, 0, 0);
    return spacer;
}

// The window lock when there is a window to lock; a refused lock does not stop the work.
struct WindowLock
{
    explicit WindowLock(UIElement* element)
    {
        // An element that is not in a window yet, as during the constructor, gives null here, and
        // the guarded work goes on without a lock.
        if (auto* window = dynamic_cast<UIWindowBase*>(element->Window()))
            locked = window->LockWindow() ? window : nullptr;
    }
    ~WindowLock()
    {
        // Unlocks only what the constructor really locked, so a refused lock is not released.
        if (locked != nullptr) locked->UnlockWindow();
    }
    UIWindowBase* locked = nullptr;
};
} // namespace

const std::array<uint32_t, 5>& UISuperRhythm::Colours()
{
    // One array serves all instances and stays zero until the first constructor fills it. It has
    // to be static, because the result lanes keep a pointer to its data.
    static std::array<uint32_t, 5> colours{};
    return colours;
}

int32_t& UISuperRhythm::SnapValue()
{
    // Shared by all instances, so a panel opened later starts with the snap chosen last. The start
    // value is the 1/16 entry of the selector.
    static int32_t snap = 64;
    return snap;
}

int32_t& UISuperRhythm::GridValue()
{
    static int32_t grid = 64;
    return grid;
}

// The children are made from top to bottom, and the two updates come last because they use both
// lanes, the warning and the note count slider without checking for null. The callback given to
// fEditing passes the changes it reports on to Changed.
UISuperRhythm::UISuperRhythm(SuperRhythm* record, std::function<void(UISuperRhythm*)> changed)
    : UIElement(2, nullptr, 0, 0), fRecord(record), fChanged(std::move(changed)),
      fEditing(record, [this](bool newSeed) { Changed(newSeed); })
{
    auto& colours = const_cast<std::array<uint32_t, 5>&>(Colours());
    const float hues[5] = {160, 240, 320, 0, 80};
    // All five colours are filled, but the three rhythm buttons and the result points use just the
    // first three.
    for (int i = 0; i < 5; ++i)
        colours[static_cast<size_t>(i)] = LCHColor{hues[i], 0.2f, 0.8f, 1.0f}.ToARGB();

    // The piano roll is never seen: it gives both lanes their time axis.
    pianoRoll = new PhraseEditorElement2(nullptr, 0, EM_DISPLAY);
    pianoRoll->SetName("sr_phrase_preview");
    pianoRoll->SetSizeLimits(64, 64000, 0, 0, 0, 0);
    // An empty record counts as one tick long, which keeps the zoom below from dividing by zero.
    const int32_t length = std::max(fRecord->length, 1);
    pianoRoll->SetTickRange(0, length);
    // The zoom falls as the length grows: 1024 ticks give 100 and 512 ticks give 200.
    pianoRoll->SetHorizontalZoom(400.0f * 256.0f / static_cast<float>(length));
    pianoRoll->SetSnap(SnapValue());
    // A stored grid of 0 stands for following the snap, so the roll gets the snap value instead
    // and is not handed a 0.
    pianoRoll->SetGrid(GridValue() != 0 ? GridValue() : SnapValue());
    AddChild(pianoRoll, -1);

    BuildTopRow();

    const float laneHeight = PFontManager::ScaleSize(3.0f);
    rhythmLane = new UIMIDICCEditor(false);
    rhythmLane->SetParent(pianoRoll);
    rhythmLane->SetSizeLimits(128, 64000, laneHeight, 64000, 1, 0.5f);
    rhythmLane->curveEditor->SetSizeLimits(128, 64000, laneHeight, 64000, 1, 0.5f);
    rhythmLane->onChange = [this](uint8_t, bool running) { RhythmCurveChanged(running); };
    rhythmLane->curveEditor->dropHook = [this](PMessage* message)
    {
        // Other messages are answered with false, which leaves them to the curve editor. A phrase
        // message is answered with true even when no phrase could be found in it.
        if (message == nullptr || message->what != FourCC("DRph")) return false;
        void* pointer = nullptr;
        const PhraseDef* def = nullptr;
        // Declared outside the branches, because a phrase taken by its ticket must stay alive
        // until DropPhrase below has read its notes. A phrase that comes as a pointer is only
        // borrowed.
        std::unique_ptr<PhraseDef> handedOver;
        int32_t ticket = 0;
        if (message->FindPointer("phrase", &pointer) == 0)
            def = static_cast<const PhraseDef*>(pointer);
        else if (message->FindInt32("phrase", &ticket) == 0 && (handedOver = DraggedPhrases().Take(ticket)))
            def = handedOver.get();
        if (def != nullptr) DropPhrase(def->notes);
        return true;
    };
    AddChild(rhythmLane, -1);

    BuildRhythmRow();

    resultLane = new UIMIDICCEditor(false);
    resultLane->SetParent(pianoRoll);
    resultLane->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    resultLane->SetSizeLimits(128, 64000, laneHeight, 64000, 1, 0.5f);
    resultLane->curveEditor->SetSizeLimits(128, 64000, laneHeight, 64000, 1, 0.5f);
    resultLane->curveEditor->title.SetTo("Result");
    // Each result point in the colour of the rhythm it came from, as the rhythm buttons show them.
    resultLane->curveEditor->flags |= curve_editor_flags::kColourEventsByTable;
    // The lane gets the address of the shared table and not a copy, so the table must outlive it.
    resultLane->curveEditor->eventColourTable = Colours().data();
    resultLane->curveEditor->eventColourCount = Colours().size();
    resultLane->onChange = [this](uint8_t, bool running) { ResultCurveChanged(running); };
    AddChild(resultLane, -1);
    // The same condition is checked again in UpdateResult, which shows or hides the lane when it
    // changes later.
    if (!fEditing.ShowsResultLane()) resultLane->Hide();

    warning = new UIString(kWarningText, nullptr, 0xFFFF8080, true);
    warning->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    AddChild(warning, -1);
    warning->Hide();

    BuildSliderRows();

    UpdateRhythmEditor();
    // With false, filling the panel for the first time does not go on to report a change to the
    // owner.
    UpdateResult(false);
}

UISuperRhythm::~UISuperRhythm()
{
    // The open menu is a layer of the window, not a child of this element, and its buttons hold a
    // pointer to this object. It has to go before the object does. The id is 0 once the menu has
    // closed.
    if (operatorMenuLayer != 0 && operatorMenuWindow != nullptr)
        if (UIWindowBase::layer_info* layer = operatorMenuWindow->FindLayer(operatorMenuLayer))
            operatorMenuWindow->RemoveLayer(layer, true, false);
}

void UISuperRhythm::BuildTopRow()
{
    auto* row = new UIElement(1, nullptr, 0, 0);
    row->SetSpacing(0);
    const float gap = std::floor(PFontManager::Get()->GetLineHeight() / 2);

    // The song view's snap and grid choices: the snap with "Off", the grid with "1/64" and "(Snap)" (0: the
    // grid follows the snap). Triplets are two thirds of the straight value, rounded down.
    auto makeSelector = [](bool snap)
    {
        auto* selector = new UIUniversalController2T<int>();
        // The values are ticks with 256 to a quarter note, so 3/8 is 384 and 1/4T is two thirds of
        // 256, cut to 170.
        selector->AddValue("2/4", 512)->AddValue("1/4", 256)->AddValue("1/8", 128)->AddValue("1/16", 64);
        selector->AddValue("1/32", 32);
        if (!snap) selector->AddValue("1/64", 16);
        selector->AddValue("3/4", 768)->AddValue("3/8", 384)->AddValue("3/16", 192)->AddValue("3/32", 96);
        selector->AddValue("1/4T", 170)->AddValue("1/8T", 85)->AddValue("1/16T", 42);
        if (snap)
        {
            // Off is a snap of one tick, so each tick is a valid position and the value is still
            // usable as a step.
            selector->AddValue("Off", 1);
            selector->SetHelpText(
                "Snap setting in the editor.\nHold down Shift during moving notes to disable snap.");
        }
        else
        {
            selector->AddValue("(Snap)", 0);
            selector->SetHelpText("Grid setting in the editor.");
        }
        return selector;
    };
    auto* snapIcon = new UIButton("Snap", std::function<void(UIButton*)>());
    snapIcon->SetupAsStaticIcon(FourCC("snap"), 0);
    row->AddChild(snapIcon, -1);
    snapSelector = makeSelector(true);
    snapSelector->SetValue(SnapValue());
    snapSelector->fOnChange = [this](UIUniversalController2T<int>* s)
    {
        // The choice is stored first, because SnapChanged reads it back from there.
        SnapValue() = s->GetValue();
        SnapChanged();
    };
    row->AddChild(snapSelector, -1);
    row->AddChild(FixedSpacer(gap), -1);
    auto* gridIcon = new UIButton("Grid", std::function<void(UIButton*)>());
    gridIcon->SetupAsStaticIcon(FourCC("grid"), 0);
    row->AddChild(gridIcon, -1);
    gridSelector = makeSelector(false);
    gridSelector->SetValue(GridValue());
    gridSelector->fOnChange = [this](UIUniversalController2T<int>* s)
    {
        GridValue() = s->GetValue();
        GridChanged();
    };
    row->AddChild(gridSelector, -1);
    row->AddChild(FixedSpacer(gap), -1);

    // Narrow buttons: half the base font size around each label, so that the row fits beside the selectors.
    UIspec displayModes = rhythmDisplayModeSpec();
    displayModes.style |= UNICTRL_WIDE_BUTTONS;
    // The control works directly on the field fDisplayMode, which must therefore live as long as
    // the control. The callback takes the choice from that field.
    UIElement* displayModeRow =
        CreateUIElementFor(fDisplayMode, displayModes, [this] { ChooseDisplayMode(fDisplayMode); });
    // The cast gives null if the factory made another kind of element, so later uses check the
    // pointer.
    displayModeControl = dynamic_cast<UIUniversalControllerT<signed char>*>(displayModeRow);
    row->AddChild(displayModeRow, -1);

    presetsButton = new UIButton(
        "preset",
        [this](UIButton* button)
        {
            button->Invalidate();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            UIPopUp popUp;
            FillPresetMenu(popUp);
            const std::span<const RhythmLabPreset> presets = RhythmLabPresets();
            const PRect frame = button->GetFrame();
            // The menu lives on the stack of this handler, and the chosen item belongs to it, so
            // the item's code is read before the handler ends.
            if (UIMenuItem* chosen = popUp.Go(PPoint(frame.right, frame.top), button->Window(), button))
            {
                const uint32_t index = chosen->Message() != nullptr ? chosen->Message()->what : 0;
                // Codes start at 1, so that 0 can stand for an item without a message. Code 3
                // picks presets[2], and a code past the table is ignored.
                if (index >= 1 && index <= presets.size()) ChoosePreset(presets[index - 1]);
            }
            button->SetState(0);
            button->Invalidate();
        });
    presetsButton->SetupAsIconButton(FourCC("hear"), FourCC("hear"), true, "Rhythm presets", 0, 1.0f, 0, 0);
    presetsButton->SetRounded(kRoundedFill, -1, false);
    row->AddChild(presetsButton, -1);
    AddChild(row, -1);
}

void UISuperRhythm::FillPresetMenu(UIPopUp& popUp)
{
    // In the table's order, each family of presets after a separator; an item's code is its table index + 1.
    PrepareRhythmPresetMenu(&popUp);
}

void UISuperRhythm::BuildRhythmRow()
{
    auto* row = new UIElement(1, nullptr, 0, 0);
    row->SetSpacing(0);
    // The indent is as wide as the default value axis of the lanes.
    row->AddChild(FixedSpacer(32), -1);
    const float gap = PFontManager::ScaleSize(1.0f);
    // Makes the button of one rhythm inside a group of its own and keeps a pointer to it, through
    // which SelectRhythm later sets its state. Labels count from 1, rhythms from 0.
    auto rhythmButton = [this](int rhythm)
    {
        char label[32];
        std::snprintf(label, sizeof label, "Rhythm #%d", rhythm + 1);
        auto* button = new UIButton(label, [this, rhythm](UIButton*) { SelectRhythm(rhythm); });
        button->AddFlags(UI_RADIO_BUTTON | UI_RADIO_BUTTON_IN_PARENT | UI_RADIO_BUTTON_CHECK_FIRST_CHILD);
        button->SetLabelStyle(Colours()[static_cast<size_t>(rhythm)], Colours()[static_cast<size_t>(rhythm)]);
        rhythmButtons[static_cast<size_t>(rhythm)] = button;
        auto* group = new UIElement(1, nullptr, 0, 0);
        group->AddChild(button, -1);
        return group;
    };
    row->AddChild(rhythmButton(0), -1);
    rhythmButtons[0]->SetState(1);
    row->AddChild(FixedSpacer(gap), -1);
    // Operator number which stands between rhythm which and rhythm which + 1, so each group holds
    // an operator and the rhythm that follows it: #1, operator 0, #2, operator 1, #3.
    for (int which = 0; which < 2; ++which)
    {
        auto* group = new UIElement(1, nullptr, 0, 0);
        auto* button = new UIButton("+",
                                    [this, which](UIButton* b)
                                    {
                                        auto* window = dynamic_cast<UIWindowBase*>(b->Window());
                                        if (window == nullptr) return;
                                        const PRect frame = b->GetFrame();
                                        const float middle = std::floor((frame.top + frame.bottom) / 2);
                                        // The anchor is a rectangle of no size at the middle of
                                        // the button's right edge.
                                        const uint32_t id = window->OpenPopUpLayer(
                                            PRect(frame.right, middle, frame.right, middle), 0,
                                            PrepareOperatorMenu(which, b), false);
                                        // The id and the window are kept so that the destructor
                                        // can find and remove a menu that is still open.
                                        operatorMenuLayer = id;
                                        operatorMenuWindow = window;
                                        if (UIWindowBase::layer_info* layer = window->FindLayer(id))
                                            layer->closeHandler = [this, id](uint32_t closed)
                                            {
                                                // The second check matters when a new menu has
                                                // opened before an older one reports its closing:
                                                // the older id must not clear the newer one.
                                                if (closed == id && operatorMenuLayer == id)
                                                    operatorMenuLayer = 0;
                                            };
                                    });
        button->SetStyle(1);
        UpdateOperatorButton(which, button);
        button->SetRounded(kRoundedFill, -1, false);
        operatorButtons[static_cast<size_t>(which)] = button;
        group->AddChild(button, -1);
        group->AddChild(FixedSpacer(gap), -1);
        group->AddChild(rhythmButton(which + 1), -1);
        group->AddChild(FixedSpacer(gap), -1);
        row->AddChild(group, -1);
    }
    AddChild(row, -1);
}

void UISuperRhythm::BuildSliderRows()
{
    const float width = PFontManager::ScaleSize(22.0f);
    auto sized = [width](UISliderControl2* slider)
    {
        slider->SetSizeLimits(width, width, 0, 64000, 0, 0);
        return slider;
    };
    auto* expectednessRow = new UIElement(1, nullptr, 0, 0);
    expectednessSlider =
        sized(new UISliderControl2("Expectedness", "%0F%%", 0, 1, "Unexpected", "Expected", 128));
    expectednessSlider->SetValue(fRecord->expectedness);
    expectednessSlider->SetHelpText(kExpectednessHelp);
    expectednessSlider->changeCallback = [this](UISliderControl2*, ui_action action)
    { ExpectednessChanged(action); };
    expectednessRow->AddChild(expectednessSlider, -1);
    auto* reset = new UIButton("Reset!", [this](UIButton*) { ResetExpectedness(); });
    reset->SetupAsIconButton(FourCC("clea"), FourCC("clea"), true, "Reset expectedness to normal", 0, 0.7f, 0,
                             0);
    reset->SetRounded(kRoundedFill, -1, false);
    expectednessRow->AddChild(reset, -1);
    AddChild(expectednessRow, -1);

    auto* countRow = new UIElement(1, nullptr, 0, 0);
    // This range is only a start. UpdateResult sets the real one from the number of notes in the
    // result.
    noteCountSlider = sized(new UISliderControl2("Note count", "%.0f", 1, 20, "1", "MAX", 0));
    noteCountSlider->SetHelpText("Select the number of notes in the pattern.\n[b]MAX[/b] is a special value, "
                                 "meaning always using all notes.");
    noteCountSlider->textCallback = [this](char* text, size_t size, float value)
    {
        // With 8 notes in the result the slider runs from 1 to 9. Values up to 8 return false and
        // keep the slider's own text, while 9 is shown as MAX.
        if (std::lround(value) <= fEditing.Result().CountEvents()) return false;
        std::snprintf(text, size, "Note count: MAX");
        return true;
    };
    noteCountSlider->changeCallback = [this](UISliderControl2*, ui_action action)
    { NoteCountChanged(action); };
    countRow->AddChild(noteCountSlider, -1);
    auto* regenerate = new UIButton("Regenerate!", [this](UIButton*) { fEditing.Regenerate(); });
    regenerate->SetupAsIconButton(FourCC("lght"), FourCC("lght"), true,
                                  "Regenerate rhythm (use new random seed)", 0, 0.7f, 0, 0);
    regenerate->SetRounded(kRoundedFill, -1, false);
    countRow->AddChild(regenerate, -1);
    AddChild(countRow, -1);
}

void UISuperRhythm::Changed(bool newSeed)
{
    // Stored before the call, so the flag is already right when the owner's callback looks at this
    // element.
    fNewSeed = newSeed;
    if (fChanged) fChanged(this);
}

void UISuperRhythm::FillCurve(MIDICCCurve& curve, const std::vector<rhythm_curve_point>& points,
                              bool boundToRhythm, int mode)
{
    // The curve is rebuilt from nothing each time, so points of the former mode or rhythm cannot
    // remain among the new ones.
    curve.RemoveAllPoints();
    curve.SetController(ControllerOf(mode));
    curve.SetChannel(2);
    // Event lanes, one bar per note: a rhythm's own notes (0x80), or notes of several rhythms (0xC0).
    curve.SetDensity(boundToRhythm ? 0x80 : 0xC0);
    for (const rhythm_curve_point& point : points)
    {
        MIDICCPoint added;
        added.tick = point.tick;
        added.value = point.value;
        if (point.selected) added.flags |= MIDICCPoint::kSelected;
        // An event's shape byte is its colour index: the result's points take their source rhythm's colour.
        if (!boundToRhythm) added.shape = static_cast<uint8_t>(std::clamp<int>(point.source, 0, 2));
        curve.InsertPoint(added);
    }
}

// Puts a curve into a lane and fits the lane to the mode. The lane keeps a pointer to the curve,
// so callers pass curves that are members of this class.
void UISuperRhythm::ShowCurve(UIMIDICCEditor* lane, MIDICCCurve* curve, int mode)
{
    // Both change handlers return at once while this is set, so a notification sent during the
    // swap does not write the points back into the record.
    fFilling = true;
    lane->SetCurve(curve);
    lane->controller = curve->Controller();
    // A timing offset can be early or late, so its axis runs from -1 to 1 with 0 in the middle.
    // The other quantities start at 0.
    lane->curveEditor->valueMin = mode == SuperRhythmEditing::kTiming ? -1.0f : 0.0f;
    lane->curveEditor->valueMax = 1.0f;
    fFilling = false;
}

// Fills the upper lane from the selected rhythm and the display mode, under the window lock.
void UISuperRhythm::UpdateRhythmEditor()
{
    WindowLock lock(this);
    const int mode = fEditing.DisplayModeValue();
    // Kept as the record of what the lane shows. RhythmCurveChanged compares the edited curve with
    // it to find the other quantities of each note.
    fRhythmPoints = fEditing.RhythmCurve();
    FillCurve(fRhythmCurve, fRhythmPoints, true, mode);
    ShowCurve(rhythmLane, &fRhythmCurve, mode);
    const int rhythm = fEditing.SelectedRhythm();
    rhythmLane->curveEditor->eventColour = Colours()[static_cast<size_t>(rhythm)];
    static const char* const kTitles[4] = {"Rhythm #%d accents", "Rhythm #%d weights", "Rhythm #%d timing",
                                           "Rhythm #%d note lengths"};
    char title[64];
    // The titles are in the order of the display modes, and the clamp keeps an unexpected mode
    // inside the table.
    std::snprintf(title, sizeof title, kTitles[std::clamp(mode, 0, 3)], rhythm + 1);
    rhythmLane->curveEditor->title.SetTo(title);
    rhythmLane->curveEditor->Invalidate();
}

// Brings the warning, the note count slider and the result lane in line with the record. The
// argument decides only whether Changed is called at the end; fEditing gets false either way.
void UISuperRhythm::UpdateResult(bool regenerate)
{
    {
        WindowLock lock(this);
        fEditing.UpdateResult(false);
        // Equality here means the two disagree: a warning that is needed but hidden, or shown but
        // not needed. When they agree nothing is touched.
        if (fEditing.ShowsWarning() == warning->IsHidden())
        {
            if (fEditing.ShowsWarning())
                warning->Show();
            else
                warning->Hide();
        }
        const int results = fEditing.Result().CountEvents();
        // The range goes one past the number of notes, and that extra place is MAX. It is set
        // before the value, so that the value is placed in the new range.
        noteCountSlider->SetRange(1, static_cast<float>(results + 1));
        noteCountSlider->SetValue(static_cast<float>(fEditing.NoteCountShown()));

        const int mode = fEditing.DisplayModeValue();
        fResultPoints = fEditing.ResultCurve();
        FillCurve(fResultCurve, fResultPoints, false, mode);
        ShowCurve(resultLane, &fResultCurve, mode);
        resultLane->curveEditor->title.SetTo("Result");
        const bool show = fEditing.ShowsResultLane();
        if (show == resultLane->IsHidden())
        {
            if (show)
                resultLane->Show();
            else
                resultLane->Hide();
            // Showing or hiding the lane alters the area around it, so the parent is repainted as
            // well.
            if (UIElement* parent = resultLane->Parent()) parent->Invalidate();
        }
    }
    if (regenerate) Changed(false);
}

void UISuperRhythm::UpdateOperatorButton(int which, UIButton* button)
{
    // Only two operators exist, between three rhythms; another number or a missing button is
    // ignored.
    if (button == nullptr || which < 0 || which > 1) return;
    const uint8_t value = fRecord->operators[static_cast<size_t>(which)];
    // A stored value beyond the table gets no icon instead of reading past the end.
    const uint32_t icon = value <= 4 ? kOperators[value].icon : 0;
    button->SetupAsIconButton(icon, icon, true, kOperatorHelp,
                              static_cast<int>(PFontManager::Get()->GetLineHeight()), 1.0f, 0, 0);
}

// Builds a new menu each time it is opened, with one button per operator. The buttons keep both
// this object and the operator button that opened the menu, so the menu may outlive neither.
UIElement* UISuperRhythm::PrepareOperatorMenu(int which, UIButton* button)
{
    auto* menu = new UIElement(2, nullptr, 0, 0);
    for (uint8_t value = 0; value <= 4; ++value)
    {
        auto* item = new UIButton(kOperators[value].label,
                                  [this, which, value, button](UIButton* pressed)
                                  {
                                      ChooseOperator(which, value);
                                      UpdateOperatorButton(which, button);
                                      // Closing comes last, because the layer being closed holds
                                      // the very button whose handler is running.
                                      if (auto* window = dynamic_cast<UIWindowBase*>(pressed->Window()))
                                          window->CloseTransientLayer();
                                  });
        item->SetupAsSmallTextButton(kOperators[value].help);
        menu->AddChild(item, -1);
    }
    return menu;
}

void UISuperRhythm::SelectRhythm(int rhythm)
{
    fEditing.SelectRhythm(rhythm);
    // The selection is read back from fEditing, so the buttons show what it accepted. All three
    // states are set, which also covers a selection made by code.
    for (int i = 0; i < 3; ++i)
        if (UIButton* button = rhythmButtons[static_cast<size_t>(i)])
            button->SetState(i == fEditing.SelectedRhythm());
    // The result does not depend on which rhythm is selected, so only the upper lane is filled
    // again.
    UpdateRhythmEditor();
}

void UISuperRhythm::ChooseDisplayMode(int mode)
{
    fEditing.SetDisplayMode(mode);
    // The field and the control take the mode that fEditing holds now. This matters when code
    // changes the mode, as ExpectednessChanged does.
    fDisplayMode = static_cast<signed char>(fEditing.DisplayModeValue());
    if (displayModeControl != nullptr) displayModeControl->SetValue(fDisplayMode);
    UpdateRhythmEditor();
    UpdateResult(false);
}

void UISuperRhythm::ChooseOperator(int which, uint8_t value)
{
    fEditing.SetOperator(which, value);
    // The clamp only protects the array index, while UpdateOperatorButton itself refuses a number
    // other than 0 or 1.
    UpdateOperatorButton(which, operatorButtons[static_cast<size_t>(std::clamp(which, 0, 1))]);
    UpdateResult(false);
}

void UISuperRhythm::ChoosePreset(const RhythmLabPreset& preset)
{
    // Goes straight into the record and not through fEditing, which has the Changed callback, so
    // UpdateResult is asked to report the change.
    fRecord->SelectPreset(fEditing.SelectedRhythm(), preset, 0);
    UpdateRhythmEditor();
    UpdateResult(true);
}

bool UISuperRhythm::DropPhrase(const PhraseNoteList& notes)
{
    // A phrase that fEditing refuses leaves the rhythms and both lanes as they were.
    if (!fEditing.DropPhrase(notes)) return false;
    UpdateRhythmEditor();
    UpdateResult(false);
    return true;
}

// Turns the edited curve back into notes. The curve holds only a tick and a value for each point,
// so the remaining quantities come from the points shown before the edit.
void UISuperRhythm::RhythmCurveChanged(bool running)
{
    if (fFilling) return;
    const int mode = fEditing.DisplayModeValue();
    std::vector<rhythm_curve_point> points;
    // A point at a shown note's tick keeps that note's other quantities; a point drawn anew gets a new
    // note's; a moved one keeps those of the nearest note.
    const bool added = static_cast<size_t>(fRhythmCurve.CountPoints()) > fRhythmPoints.size();
    for (const MIDICCPoint& shown : fRhythmCurve.Points())
    {
        rhythm_curve_point point;
        point.tick = shown.tick;
        point.value = shown.value;
        const rhythm_curve_point* nearest = Nearest(fRhythmPoints, shown.tick);
        // With notes at 0 and 64, a third point drawn at 96 has 64 as its nearest, but the tick
        // differs and the count has grown, so it gets new values. If instead the note at 64 moves
        // to 80, the count is the same and it keeps the values it had at 64.
        if (nearest != nullptr && (nearest->tick == shown.tick || !added))
            std::copy(std::begin(nearest->aux), std::end(nearest->aux), point.aux);
        else
            NewNoteAux(mode, point.aux);
        points.push_back(point);
    }
    fEditing.ApplyRhythmCurve(points);
    // The notes are made anew from the points; while the drag goes on, the lane keeps its points.
    fRhythmPoints = fEditing.RhythmCurve();
    // The result is worked out again only when the drag ends, not at each step of it.
    if (!running) UpdateResult(false);
}

// Carries edits in the result lane back to the notes the points came from. Only the value is taken
// from the curve; tick, source and the rest stay as they were shown.
void UISuperRhythm::ResultCurveChanged(bool running)
{
    if (fFilling) return;
    std::vector<rhythm_curve_point> points;
    const bool sameCount = static_cast<size_t>(fResultCurve.CountPoints()) == fResultPoints.size();
    int index = 0;
    for (const MIDICCPoint& shown : fResultCurve.Points())
    {
        // As long as the count is unchanged, points are paired by position, so a point dragged
        // sideways still finds its own note. After points were added or removed, position no
        // longer helps and the tick decides.
        const rhythm_curve_point* source =
            sameCount ? &fResultPoints[static_cast<size_t>(index)] : Nearest(fResultPoints, shown.tick);
        ++index;
        // With a changed count only points at exactly a shown tick are kept. A point newly drawn
        // in the result belongs to no rhythm and is left out.
        if (source == nullptr || (!sameCount && source->tick != shown.tick)) continue;
        rhythm_curve_point point = *source;
        point.value = shown.value;
        points.push_back(point);
    }
    fEditing.ApplyResultCurve(points);
    if (running) return;
    // Both lanes are filled again after the drag, since the edit can alter the selected rhythm
    // too. This also puts points that were moved sideways back on their ticks.
    UpdateRhythmEditor();
    UpdateResult(false);
}

UIMIDICCEditor* UISuperRhythm::FinalWeightsLane() const
{
    // The final weights are shown in the result lane when it is visible, else in the rhythm lane.
    return fEditing.ShowsResultLane() ? resultLane : rhythmLane;
}

void UISuperRhythm::FillFinalWeights()
{
    // The combination goes into a list of its own, so the notes behind the two lanes' normal
    // curves stay untouched.
    PhraseNoteList weighted{PhraseNoteList::kEmpty};
    fRecord->Combine(weighted, true);
    WindowLock lock(this);
    FillCurve(fFinalCurve, SuperRhythmEditing::FillCurve(weighted, SuperRhythmEditing::kWeights, -1), false,
              SuperRhythmEditing::kWeights);
    // During a drag the lane already shows fFinalCurve, whose points have just been replaced in
    // place, so a repaint is all it needs.
    FinalWeightsLane()->curveEditor->Invalidate();
}

// Shows the final weights in place of a lane's own curve while the slider is held. CHANGED puts
// the temporary curve in, CHANGING refills it and FINISHED brings the normal curve back.
void UISuperRhythm::ExpectednessChanged(ui_action action)
{
    // Written first, because FillFinalWeights combines the rhythms from the record and must see
    // the new value.
    fRecord->expectedness = std::clamp(expectednessSlider->GetValue(), 0.0f, 1.0f);
    switch (action)
    {
    case UI_ACTION_CHANGED:
    {
        // The mode is changed before the lane is picked and its curve remembered, because the
        // change fills both lanes again and can show or hide the result lane.
        if (fEditing.DisplayModeValue() != SuperRhythmEditing::kWeights)
            ChooseDisplayMode(SuperRhythmEditing::kWeights);
        UIMIDICCEditor* lane = FinalWeightsLane();
        FillFinalWeights();
        MIDICCCurve* before = lane->curveEditor->curve;
        fFilling = true;
        lane->curveEditor->SetCurve(&fFinalCurve, true, false, 0, 0);
        // The former curve is handed over as the overridden one, so the lane knows the edited
        // weights as well as the final ones.
        lane->curveEditor->SetOverriddenCurve(before);
        fFilling = false;
        lane->curveEditor->title.SetTo("Final weights");
        Changed(false);
        break;
    }
    case UI_ACTION_CHANGING:
        // The owner is not told about the steps in between, only about the start and the end of
        // the drag.
        FillFinalWeights();
        break;
    case UI_ACTION_FINISHED:
        if (fEditing.ShowsResultLane())
        {
            // Only the lane that took the temporary curve has to be restored. ShowCurve, called
            // inside the update, gives it back its own curve.
            UpdateResult(false);
            resultLane->curveEditor->title.SetTo("Result");
        }
        else
        {
            UpdateRhythmEditor();
        }
        Changed(false);
        break;
    default:
        Changed(false);
        break;
    }
}

void UISuperRhythm::NoteCountChanged(ui_action action)
{
    // While the slider moves only its text follows, through textCallback. The count is applied
    // once the movement is over.
    if (action == UI_ACTION_CHANGING) return;
    // The slider works with fractions, so the value is rounded to the nearest count: 7.6 becomes
    // 8. One more than the number of notes is passed on as it is and stands for MAX.
    fEditing.ReleaseNoteCount(static_cast<int>(std::lround(noteCountSlider->GetValue())));
}

void UISuperRhythm::ResetExpectedness()
{
    // The value is given to fEditing and to the slider separately, so that the record and the
    // shown position agree.
    fEditing.SetExpectedness(SuperRhythm::kNeutralExpectedness);
    expectednessSlider->SetValue(SuperRhythm::kNeutralExpectedness);
    expectednessSlider->Invalidate();
}

void UISuperRhythm::SnapChanged()
{
    pianoRoll->SetSnap(SnapValue());
    // A grid with its own value does not depend on the snap, so the lanes look the same and need
    // no repaint. With grid 0, a snap changed to 32 also makes the grid 32.
    if (GridValue() != 0) return;
    pianoRoll->SetGrid(SnapValue());
    rhythmLane->curveEditor->Invalidate();
    resultLane->curveEditor->Invalidate();
}

void UISuperRhythm::GridChanged()
{
    // Choosing (Snap) stores 0, and the roll then takes the current snap as its grid. The lanes
    // are repainted because they take their time axis from the roll.
    pianoRoll->SetGrid(GridValue() != 0 ? GridValue() : SnapValue());
    rhythmLane->curveEditor->Invalidate();
    resultLane->curveEditor->Invalidate();
}
