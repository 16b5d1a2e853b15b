/*
 * Writes a rhythm pattern length as link text and builds the modal layer that edits it. The sign
 * of rhythm_length carries its meaning: zero follows the phrase, a positive value counts ticks, a
 * negative one counts bars. A click runs OpenEditor, which hands the content from
 * PrepareEditorLayer to the window. Handlers inside that content write straight into the
 * PhraseController, so there is no separate apply step. On closing, EditorClosed rebuilds the text
 * and calls the owner. The controller is held as a raw pointer, so it must outlive the link and an
 * open layer.
 */
#include "editor/inspectors/phrase/UIPhraseLengthSelector.h"

#include "editor/timeline/UILengthController.h"
#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "framework/PRandom.h"
#include "model/controller/PhraseController.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>
#include <memory>

namespace
{
constexpr uint32_t kLinkToken = 0xF10000;
constexpr uint32_t kHeadingToken = 0xF30000;
// Ticks in a quarter note, which makes a whole note 1024 ticks; the divisors in RhythmLengthText
// follow from this.
constexpr int32_t kQuarter = 256;
// Upper limit of the length control when no phrase length is known: 128 quarters.
constexpr int32_t kLongestPattern = 32768;
constexpr const char* kLengthHelp =
    "Set rhythm length.\nIt is possible (and recommended!) to use a shorter pattern than the phrase "
    "length,\nespecially for longer phrases (>4/4), using repetition with or without slightly changing the "
    "pattern.";

UIString* LengthHeading(const char* text)
{
    PFont* font = PFontManager::Get()->GetSystemMediumFont();
    auto* heading = new UIString(text, font, kHeadingToken, false);
    // The reference fetched above is given back once the string has been built; the manager may
    // return null, hence the check.
    if (font != nullptr) font->Release();
    return heading;
}

UIElement* LengthIndented()
{
    auto* group = new UIElement(VERTICAL, nullptr, 0, 0);
    const float unit = PFontManager::ScaleSize(1.0f);
    group->SetMargins(unit, 0, 0, 0);
    return group;
}

UIElement* LengthSpacer()
{
    // Twice the margin used by LengthIndented, so the operation and order rows sit deeper than the
    // choice they belong to.
    const float width = 2 * PFontManager::ScaleSize(1.0f);
    return new UIElement(PRect(0, 0, width, 1), nullptr, 0, width, width, 1, 1, NO_RESIZE, 0);
}

// The state the layer's controls share while it is open; owned by the layer's content.
struct length_editor_state
{
    PhraseController* controller = nullptr;
    UILengthController* length = nullptr;
    // Stays null when the selector was made without bars, so the handlers test it before use.
    UIValueSelector<int>* bars = nullptr;
    // Filled in the order of kOperations before a handler can run, so the loop that enables them
    // needs no null check.
    UICheckBox* operations[4] = {};
};
} // namespace

// Tries the coarsest unit first and stops at the first that divides the count evenly: 1024 gives
// "4/4", 384 gives "3/8" and 320 gives "5/16". Lengths that are no multiple of a sixteenth fall
// through to quarters plus a remainder.
PString RhythmLengthText(int32_t ticks)
{
    if (ticks % kQuarter == 0) return PString::Format("%d/4", ticks / kQuarter);
    if (ticks % 128 == 0) return PString::Format("%d/8", ticks / 128);
    if (ticks % 64 == 0) return PString::Format("%d/16", ticks / 64);
    const int32_t quarters = ticks / kQuarter;
    // The remainder is written in the coarsest fraction that divides it: 800 ticks are 3 quarters
    // and 32 ticks, so "3/4+1/32". An odd remainder needs 1024ths, where one tick is one unit;
    // what is left after that is even and fits 512ths.
    const int32_t rest = ticks % kQuarter;
    PString text = PString::Format("%d/4", quarters);
    if (rest % 32 == 0)
        text += PString::Format("+%d/32", rest / 32);
    else if (rest % 16 == 0)
        text += PString::Format("+%d/64", rest / 16);
    else if (rest % 8 == 0)
        text += PString::Format("+%d/128", rest / 8);
    else if (rest % 4 == 0)
        text += PString::Format("+%d/256", rest / 4);
    else if (rest % 2 != 0)
        text += PString::Format("+%d/1024", rest);
    else
        text += PString::Format("+%d/512", rest / 2);
    return text;
}

// The base is built with empty text because it is initialised before the members that
// GetLengthText reads; the real text is set in the body.
UIPhraseLengthSelector::UIPhraseLengthSelector(PhraseController* controller, int32_t phraseLength,
                                               bool withBars, std::function<void(PhraseController*)> onChange)
    : UIURLString("", nullptr, kLinkToken, false), fController(controller), fPhraseLength(phraseLength),
      fWithBars(withBars), fOnChange(std::move(onChange))
{
    PFont* font = PFontManager::Get()->GetChordFont();
    SetFont(font);
    if (font != nullptr) font->Release();
    SetText(GetLengthText().String());
    SetHelpText(kLengthHelp);
    onClick = [this](UIURLString*) { OpenEditor(); };
}

PString UIPhraseLengthSelector::GetLengthText() const
{
    // Without a controller the link reads like one that follows the phrase. A phrase of 2048 ticks
    // then shows as "Phrase (8/4)", and an unknown phrase length as plain "Phrase".
    const int32_t length = fController != nullptr ? fController->rhythm_length : 0;
    if (length == 0)
        return fPhraseLength > 0 ? PString::Format("Phrase (%s)", RhythmLengthText(fPhraseLength).String())
                                 : PString("Phrase");
    if (length == -1) return PString("1 bar");
    // A stored length of INT_MIN has no positive count: it is shown as the most bars there can be.
    if (length < 0) return PString::Format("%d bars", length == INT32_MIN ? INT32_MAX : -length);
    return RhythmLengthText(length);
}

void UIPhraseLengthSelector::OpenEditor()
{
    auto* window = dynamic_cast<UIWindowBase*>(Window());
    // Tested before the content is built, so nothing is allocated that no window would take over.
    if (window == nullptr || fController == nullptr) return;
    UIElement* content = PrepareEditorLayer();
    const PRect frame = GetFrame();
    const float y = std::floor(frame.top + frame.Height() / 2);
    // The layer is anchored to an empty rectangle, a single point halfway down the right edge of
    // the link.
    const layer_id layer = window->OpenStandardModalLayer(PRect(frame.right, y, frame.right, y), 0, content,
                                                          nullptr, 0, 0, nullptr);
    // The handler captures this, so the link has to exist until the layer has closed.
    window->SetHandlerById(layer, [this](layer_id) { EditorClosed(); });
}

// Runs on every close, whether or not a setting was changed. The controller already holds the new
// values by then, so the link text is refreshed first and the owner, if it gave a callback, is
// told afterwards.
void UIPhraseLengthSelector::EditorClosed()
{
    SetText(GetLengthText().String());
    if (fOnChange) fOnChange(fController);
}

UIElement* UIPhraseLengthSelector::PrepareEditorLayer()
{
    auto* content = new UIElement(VERTICAL, "rhythm_length_editor", 0, 0);
    // OpenEditor has already ruled this out, but the method is public; other callers get an empty
    // container instead of a null pointer.
    if (fController == nullptr) return content;
    // The handlers below hold this state by shared pointer and so keep it alive. It refers back to
    // the controls by raw pointer, which avoids an ownership cycle.
    auto state = std::make_shared<length_editor_state>();
    state->controller = fController;
    PhraseController* controller = fController;

    content->AddChild(LengthHeading("Rhythm length:"));
    UIElement* lengths = LengthIndented();
    auto* same =
        new UICheckBox("Same as phrase length", static_cast<const PMessage*>(nullptr), nullptr, true);
    // The three length choices split on the sign of rhythm_length, so at most one starts switched
    // on. A negative length without the bars row leaves them all off.
    same->SetState(controller->rhythm_length == 0 ? 1 : 0);
    lengths->AddChild(same);

    auto* ticksRadio = new UICheckBox("", static_cast<const PMessage*>(nullptr), nullptr, true);
    ticksRadio->SetState(controller->rhythm_length > 0 ? 1 : 0);
    state->length = new UILengthController(2);
    state->length->SetFinestUnit(16);
    state->length->minimumLength = 64;
    state->length->maximumLength = fPhraseLength > 0 ? fPhraseLength : kLongestPattern;
    // When the stored length is not a tick count, the disabled control still gets a starting value
    // of 1024 ticks, or 4/4.
    state->length->SetLength(controller->rhythm_length > 0 ? controller->rhythm_length : 1024, false, 0);
    state->length->SetEnabled(controller->rhythm_length > 0);
    auto* ticksRow = new UIElement(HORIZONTAL, nullptr, 0, 0);
    ticksRow->AddChildren(ticksRadio, state->length);
    lengths->AddChild(ticksRow);

    UICheckBox* barsRadio = nullptr;
    if (fWithBars)
    {
        barsRadio = new UICheckBox("", static_cast<const PMessage*>(nullptr), nullptr, true);
        barsRadio->SetState(controller->rhythm_length < 0 ? 1 : 0);
        state->bars = new UIValueSelector<int>(0);
        state->bars->Setup(1, 16, 1, 1, "%d", "bar");
        // Brings a stored bar count into the selector's range of 1 to 16: -3 shows 3 and -20 shows
        // 16, while a length that is not in bars starts at 1. This changes the display alone; -20
        // stays in the controller until a length handler writes a new value.
        const int32_t bars = controller->rhythm_length < 0 && controller->rhythm_length >= -16
                                 ? -controller->rhythm_length
                             : controller->rhythm_length < 0 ? 16
                                                             : 1;
        state->bars->SetValue(bars);
        state->bars->SetEnabled(controller->rhythm_length < 0);
        state->bars->SetHelpText("Specify rhythm length in bars (so it depends on the signature)");
        auto* barsRow = new UIElement(HORIZONTAL, nullptr, 0, 0);
        barsRow->AddChildren(barsRadio, state->bars);
        lengths->AddChild(barsRow);
    }
    content->AddChild(lengths);
    content->AddChild(new UIBorder(1, 1));
    content->AddChild(LengthHeading("When using a shorter pattern:"));

    UIElement* shorter = LengthIndented();
    auto* repeat = new UICheckBox("Repeat with or without variations", static_cast<const PMessage*>(nullptr),
                                  nullptr, true);
    repeat->SetHelpText("The rhythm pattern is repeated with optional rhythmic variations.");
    // Repeating stands for 0 in stretch_to_length and scaling for 1, so another stored value would
    // leave both choices off.
    repeat->SetState(controller->stretch_to_length == 0 ? 1 : 0);
    shorter->AddChild(repeat);

    struct operation_box
    {
        const char* label;
        const char* help;
        uint32_t on;
        uint32_t mask;
    };
    static constexpr operation_box kOperations[4] = {
        {"Change", "Select to change the position of a single event.", rhythm_variation::kChange,
         rhythm_variation::kChangeMask},
        {"Shift", "Select to shift multiple events to the left or right.", rhythm_variation::kShift,
         rhythm_variation::kShiftMask},
        {"Insert", "Select to insert a new event randomly.", rhythm_variation::kInsert,
         rhythm_variation::kInsertMask},
        {"Remove", "Select to remove a random event.", rhythm_variation::kRemove,
         rhythm_variation::kRemoveMask},
    };
    auto* operationRow = new UIElement(HORIZONTAL, nullptr, 0, 0);
    operationRow->AddChild(LengthSpacer());
    // The low byte stands for all four when the boxes are drawn. A set bit anywhere in an
    // operation's mask counts as on, so both 0x01 and 0x02 tick "Change".
    const uint32_t lowByte = static_cast<uint32_t>(controller->repeat_variations) & 0xFF;
    for (int i = 0; i < 4; ++i)
    {
        const operation_box& op = kOperations[i];
        auto* box = new UICheckBox(op.label, static_cast<const PMessage*>(nullptr), nullptr, false);
        box->SetHelpText(op.help);
        box->SetState((lowByte & (op.mask & 0xFF)) != 0 ? 1 : 0);
        box->SetEnabled(controller->stretch_to_length == 0);
        box->SetClickHandler(
            [controller, op](UIButton* b)
            {
                // Read afresh from the controller on each click, because the other boxes change
                // the same word.
                uint32_t ops = static_cast<uint32_t>(controller->repeat_variations);
                const bool on = (ops & (op.mask & 0xFF)) == 0;
                // Switching on sets the operation's bit in all four bytes; switching off clears
                // its whole mask. From 0, "Change" gives 0x01010101, adding "Shift" gives
                // 0x41414141, and removing "Change" leaves 0x40404040.
                ops = on ? (ops | op.on) : (ops & ~op.mask);
                controller->repeat_variations = static_cast<int32_t>(ops);
                b->SetState(on ? 1 : 0);
            });
        state->operations[i] = box;
        operationRow->AddChild(box);
    }
    shorter->AddChild(operationRow);

    auto* orderRow = new UIElement(HORIZONTAL, nullptr, 0, 0);
    orderRow->AddChild(LengthSpacer());
    auto* orders = new UIPopUp();
    for (const rhythm_order_choice& choice : kRhythmOrderChoices)
    {
        PMessage message(FourCC("ordr"));
        message.AddInt32("order", static_cast<int32_t>(choice.code));
        auto* item = new UIMenuItem(choice.label, &message, 0, 0);
        // A stored order that is not in kRhythmOrderChoices marks no item and stays as it is until
        // one is picked.
        item->SetMarked(choice.code == controller->repeat_variation_amount);
        orders->AddItem(item);
    }
    auto* orderMenu = new UIMenuField(nullptr, "Select", -1, orders, 3,
                                      [controller](UIMenuField*, UIMenuItem* item)
                                      {
                                          if (item == nullptr || item->Message() == nullptr) return;
                                          // The code travels in the item's message; 0x21, the "A
                                          // A1..." order, is the fallback if the field is missing.
                                          controller->repeat_variation_amount =
                                              static_cast<uint32_t>(item->Message()->GetInt32("order", 0x21));
                                      });
    orderMenu->UpdateLabel();
    orderMenu->SetHelpText(
        "Set the order of modified rhythm patterns\n\n[b]A[/b] means the original "
        "pattern\n[b]A1[/b] is A with variations applied\n[b]A11[/b] is A1 with variations "
        "applied");
    auto* seed =
        new UIButton("New random seed", [controller](UIButton*) { RandomSeed(&controller->random_state2); });
    seed->SetHelpText("Select a new random seed for the rhythm variations insert/remove/change/shift");
    orderRow->AddChildren(orderMenu, seed);
    shorter->AddChild(orderRow);

    auto* scale =
        new UICheckBox("Scale to phrase length", static_cast<const PMessage*>(nullptr), nullptr, true);
    scale->SetHelpText(
        "This is set automatically when a phrase is scaled.\nYou almost never have to set this "
        "option.");
    scale->SetState(controller->stretch_to_length == 1 ? 1 : 0);
    shorter->AddChild(scale);
    content->AddChild(shorter);

    // The radio buttons of a group: the chosen one on, the others off.
    const auto lengthChoice = [state, same, ticksRadio, barsRadio](int which)
    {
        same->SetState(which == 0 ? 1 : 0);
        ticksRadio->SetState(which == 1 ? 1 : 0);
        if (barsRadio != nullptr) barsRadio->SetState(which == 2 ? 1 : 0);
        state->length->SetEnabled(which == 1);
        if (state->bars != nullptr) state->bars->SetEnabled(which == 2);
        PhraseController* c = state->controller;
        // Picking a choice takes over what its control shows at that moment: 512 ticks are stored
        // as 512, 2 bars as -2. Since the controls keep their values while disabled, switching
        // back restores the earlier entry.
        c->rhythm_length = which == 0   ? 0
                           : which == 1 ? state->length->Length()
                                        : -(state->bars != nullptr ? state->bars->GetValue() : 1);
    };
    same->SetClickHandler([lengthChoice](UIButton*) { lengthChoice(0); });
    ticksRadio->SetClickHandler([lengthChoice](UIButton*) { lengthChoice(1); });
    if (barsRadio != nullptr) barsRadio->SetClickHandler([lengthChoice](UIButton*) { lengthChoice(2); });
    // Later edits of the value are written here, without going through lengthChoice.
    state->length->onChange = [state](UILengthController* l)
    { state->controller->rhythm_length = l->Length(); };
    if (state->bars != nullptr)
        state->bars->SetChangeCallback([state](UIValueSelector<int>* s)
                                       { state->controller->rhythm_length = -s->GetValue(); });
    const auto shorterChoice = [state, repeat, scale](bool scaled)
    {
        repeat->SetState(scaled ? 0 : 1);
        scale->SetState(scaled ? 1 : 0);
        // Scaling disables the four operation boxes but leaves repeat_variations alone, so the
        // ticked operations count again after a return to repeating.
        state->controller->stretch_to_length = scaled ? 1 : 0;
        for (UICheckBox* box : state->operations)
            box->SetEnabled(!scaled);
    };
    repeat->SetClickHandler([shorterChoice](UIButton*) { shorterChoice(false); });
    scale->SetClickHandler([shorterChoice](UIButton*) { shorterChoice(true); });
    return content;
}
